// imaging/api/codepagetables.h — the data of the built-in code pages
// (codepagetables.cpp is written by scripts/codepages.py).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexa {

constexpr std::uint32_t kRepertoireCapacity = 448;

struct CodePageTables {
    std::uint32_t codePage;
    std::uint16_t source[256];                  // byte -> repertoire index
    std::uint8_t target[kRepertoireCapacity];   // repertoire index -> byte (or the substitute)
};

// Arabic text of a host code page as bytes of a PC or Windows code page.
struct ArabicTable {
    std::uint32_t from;
    std::uint32_t to;
    std::uint8_t bytes[256];
};

extern const std::uint32_t kRepertoireSize;
extern const CodePageTables kBuiltInCodePages[];
extern const std::size_t kBuiltInCodePageCount;
extern const ArabicTable kArabicTables[4];

} // namespace vexa
