#!/usr/bin/python3
"""The lookup exchanges' bodies written from their message tables alone, as
hexadecimal: big-endian numbers, strings as a 16-bit length and UTF-8 bytes,
string lists as a 32-bit count and strings, blocks as a 32-bit end offset
counted from the body's first byte."""
import struct
import sys


def string(text):
    data = text.encode("utf-8")
    return struct.pack(">H", len(data)) + data


def block(start, fields):
    # The end offset is where the block's last byte is followed, in the body.
    return struct.pack(">I", start + 4 + len(fields)) + fields


def match(ident, name, description, kind):
    return string(ident) + string(name) + string(description) + struct.pack(">I", kind)


def record(start, code, name, matches):
    fields = struct.pack(">I", code) + string(name) + struct.pack(">I", len(matches)) + b"".join(matches)
    return block(start, fields)


def request():
    names = [string("Smith"), string("Jones")]
    fields = struct.pack(">I", 0x11223344) + struct.pack(">I", len(names)) + b"".join(names)
    fields += struct.pack(">I", 0x01 | 0x08 | 0x10)
    return block(0, fields)


def answer():
    head = struct.pack(">III", 0x11223344, 5, 2)
    first = record(4 + len(head), 0, "Smith",
                   [match("smith", "Ann Smith", "", 1), match("smithg", "Smiths", "Smiths' group", 2)])
    second = record(4 + len(head) + len(first), 7, "Nobody", [])
    return block(0, head + first + second)


def entries():
    user = struct.pack(">H", 0) + string("alice") + string("Alice")
    group = struct.pack(">H", 1) + string("team") + string("Team")
    return user + group


def query():
    return struct.pack(">I", 9) + string("team") + string("Team") + string("")


def content():
    return struct.pack(">II", 9, 0) + string("team") + struct.pack(">I", 2) + entries()


def content_failure():
    return struct.pack(">II", 9, 0x80000001) + struct.pack(">H", 0) + string("")


FORMS = {"request": request, "answer": answer, "entries": entries, "query": query, "content": content,
         "content-failure": content_failure}

if __name__ == "__main__":
    sys.stdout.write(FORMS[sys.argv[1]]().hex() + "\n")
