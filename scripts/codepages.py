#!/usr/bin/env python3
"""Writes imaging/api/codepagetables.cpp: the imaging toolkit's built-in
single-byte code pages, taken from the C library's code-set conversion, and
the Arabic conversion tables used by the lam-alef expansion.

Each code page gets a source table (byte -> index in a common repertoire of
characters) and a target table (repertoire index -> byte; a character the
code page lacks becomes the code page's substitute, the byte of U+001A).
Run it again only to change the set of code pages; the output is kept in
the tree.
"""
import ctypes
import ctypes.util
import sys
import unicodedata

PAGES = [37, 273, 277, 278, 280, 284, 285, 297, 367, 437, 500, 850, 860, 861, 863, 865, 871]
REPERTOIRE_SIZE = 448
SUB = '\x1a'

libc = ctypes.CDLL(ctypes.util.find_library('c'), use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                       ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
libc.iconv.restype = ctypes.c_size_t
libc.iconv_close.argtypes = [ctypes.c_void_p]


def convert(to_code, from_code, data):
    cd = libc.iconv_open(to_code.encode(), from_code.encode())
    if cd is None or cd == ctypes.c_void_p(-1).value:
        raise SystemExit('no code set ' + from_code)
    try:
        inbuf = ctypes.create_string_buffer(data, len(data))
        outbuf = ctypes.create_string_buffer(64)
        ip = ctypes.c_char_p(ctypes.addressof(inbuf))
        op = ctypes.c_char_p(ctypes.addressof(outbuf))
        il = ctypes.c_size_t(len(data))
        ol = ctypes.c_size_t(64)
        r = libc.iconv(cd, ctypes.byref(ip), ctypes.byref(il), ctypes.byref(op), ctypes.byref(ol))
        if r == ctypes.c_size_t(-1).value or il.value != 0:
            return None
        return outbuf.raw[:64 - ol.value]
    finally:
        libc.iconv_close(cd)


def decode_page(page):
    chars = []
    for b in range(256):
        out = convert('UTF-32LE', 'IBM%03d' % page, bytes([b]))
        chars.append(out.decode('utf-32le') if out else None)
    return chars


def rows(values, indent):
    """The values as lines of 16, each ending in a comma."""
    return [indent + ', '.join(str(v) for v in values[i:i + 16]) + ',' for i in range(0, len(values), 16)]


def main(path):
    pages = {p: decode_page(p) for p in PAGES}
    repertoire = sorted({c for chars in pages.values() for c in chars if c} | {SUB})
    if len(repertoire) > REPERTOIRE_SIZE:
        raise SystemExit('repertoire of %d characters' % len(repertoire))
    index = {c: i for i, c in enumerate(repertoire)}
    out = []
    w = out.append
    w('// imaging/api/codepagetables.cpp — the built-in code pages, written by')
    w('// scripts/codepages.py from the C library\'s code-set conversion. Do not edit.')
    w('')
    w('#include "imaging/api/codepagetables.h"')
    w('')
    w('namespace vexa {')
    w('')
    w('const std::uint32_t kRepertoireSize = %d;' % len(repertoire))
    w('')
    w('const CodePageTables kBuiltInCodePages[] = {')
    for page in PAGES:
        chars = pages[page]
        source = [index[c] if c else index[SUB] for c in chars]
        encode = {}
        for b, c in enumerate(chars):
            if c and c not in encode:
                encode[c] = b
        substitute = encode[SUB]
        target = [encode.get(c, substitute) for c in repertoire] + [substitute] * (REPERTOIRE_SIZE - len(repertoire))
        w('    {%d,' % page)
        w('     {')
        out.extend(rows(source, '      '))
        w('     },')
        w('     {')
        out.extend(rows(target, '      '))
        w('     }},')
    w('};')
    w('')
    w('const std::size_t kBuiltInCodePageCount = sizeof kBuiltInCodePages / sizeof kBuiltInCodePages[0];')
    w('')
    # Arabic: each byte of 420 and 864 as the byte of the same letter in 1256
    # and 720 (presentation forms folded to their letters); 0x3F where none.
    w('const ArabicTable kArabicTables[] = {')
    for source_page, source_set in ((420, 'IBM420'), (864, 'IBM864')):
        for target_page, codec in ((1256, 'cp1256'), (720, 'cp720')):
            table = []
            for b in range(256):
                decoded = convert('UTF-32LE', source_set, bytes([b]))
                byte = 0x3F
                if decoded:
                    c = decoded.decode('utf-32le')
                    for candidate in (c, unicodedata.normalize('NFKC', c)):
                        try:
                            encoded = candidate.encode(codec)
                        except UnicodeEncodeError:
                            continue
                        if len(encoded) == 1:
                            byte = encoded[0]
                            break
                table.append(byte)
            w('    {%d, %d, {' % (source_page, target_page))
            out.extend(rows(table, '        '))
            w('    }},')
    w('};')
    w('')
    w('} // namespace vexa')
    with open(path, 'w') as f:
        f.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'imaging/api/codepagetables.cpp')
