// platform/spooler/tests/fuzz/printformat_input.h — a print file's first
// bytes through the spooler's reading of its type, as a job reads them (the
// first block of the file). The type named is the one its magic bytes say,
// and a file called text is text: every byte printable or layout, and
// well-formed UTF-8 but for a sequence the block's end cut short. glibc's
// converter judges the UTF-8 here, so the reader is checked against another
// reading. Each start of a file called text is text too. Shared by
// printformat_fuzzer and the seed replay of platform_spooler_tests.
#pragma once

#include "platform/spooler/printformat.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace printformatfuzz {

[[noreturn]] inline void wrong(const char* what, const std::string& format)
{
    std::fprintf(stderr, "print file type: %s (%s)\n", what, format.c_str());
    std::abort();
}

// Well-formed UTF-8 by iconv, a sequence cut short at the end allowed.
inline bool utf8ByIconv(const unsigned char* bytes, std::size_t size)
{
    static const iconv_t convert = iconv_open("UTF-32LE", "UTF-8");
    if (convert == reinterpret_cast<iconv_t>(-1))
        std::abort();
    iconv(convert, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
    std::size_t left = size;
    while (left > 0) {
        char wide[4096];
        char* out = wide;
        std::size_t room = sizeof wide;
        if (iconv(convert, &in, &left, &out, &room) != static_cast<std::size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        return errno == EINVAL;   // cut short at the end; EILSEQ: malformed
    }
    return true;
}

inline bool printableOrLayout(const unsigned char* bytes, std::size_t size)
{
    return std::all_of(bytes, bytes + size, [](unsigned char c) {
        return c >= 0x80 || (c >= 0x20 && c != 0x7f) || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    });
}

inline void readType(const std::uint8_t* data, std::size_t size)
{
    const std::size_t block = std::min(size, plat::printformat::kSniffBytes);
    const std::string format = plat::printformat::knownFormat(data, block);
    const auto starts = [&](const char* magic, std::size_t length) {
        return block >= length && std::memcmp(data, magic, length) == 0;
    };
    if (starts("%PDF-", 5) && format != "application/pdf")
        wrong("a PDF file named otherwise", format);
    if (format != "text/plain")
        return;
    if (!printableOrLayout(data, block) || !utf8ByIconv(data, block))
        wrong("bytes that are no text called text", format);
    for (std::size_t cut = 1; cut < block; cut += 1 + cut / 4)
        if (!plat::printformat::looksLikeText(data, cut))
            wrong("the start of a text file not called text", format);
}

} // namespace printformatfuzz
