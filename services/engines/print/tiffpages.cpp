// services/engines/print/tiffpages.cpp — QanPrEng: whether a TIFF holds more
// than one page, read from the file's header and first image directory.

#include "services/engines/print/prenginternal.h"

#include <cstdint>
#include <fstream>

namespace preng {

// Follows the header to the first directory, steps over its entries and tests the link behind
// them: a non-zero link means another page. Any failed read or unknown header answers false, the
// same as a single page.
bool tiffOfSeveralPages(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char head[16] = {};
    if (!in.read(reinterpret_cast<char*>(head), 8))
        return false;
    const bool little = head[0] == 'I' && head[1] == 'I';
    if (!little && !(head[0] == 'M' && head[1] == 'M'))
        return false;
    // Puts the lowest byte first in either order: for "MM" the bytes 00 2A give 0x2A from b[1], so
    // 42.
    const auto number = [little](const unsigned char* b, int size) {
        std::uint64_t v = 0;
        for (int i = 0; i < size; ++i)
            v |= static_cast<std::uint64_t>(b[little ? i : size - 1 - i]) << (8 * i);
        return v;
    };
    const std::uint64_t version = number(head + 2, 2);
    if (version != 42 && version != 43)
        return false;
    // BigTIFF widens the offsets and the entry count to 8 bytes, and its first offset sits at byte
    // 8, hence the second read.
    const bool big = version == 43;
    if (big && !in.read(reinterpret_cast<char*>(head + 8), 8))
        return false;
    const int offsetSize = big ? 8 : 4;
    const int countSize = big ? 8 : 2;
    const int entrySize = big ? 20 : 12;
    const std::uint64_t first = number(head + (big ? 8 : 4), offsetSize);
    unsigned char b[8] = {};
    if (first == 0 || !in.seekg(static_cast<std::streamoff>(first)) || !in.read(reinterpret_cast<char*>(b), countSize))
        return false;
    // The cap matters for BigTIFF's 64-bit count, which could otherwise wrap the product below.
    const std::uint64_t entries = number(b, countSize);
    if (entries > 0xFFFF)
        return false;
    // Classic example: first 8 with 10 entries gives 8 + 2 + 120 = 130.
    const std::uint64_t next = first + countSize + entries * entrySize;
    if (!in.seekg(static_cast<std::streamoff>(next)) || !in.read(reinterpret_cast<char*>(b), offsetSize))
        return false;
    return number(b, offsetSize) != 0;
}

} // namespace preng
