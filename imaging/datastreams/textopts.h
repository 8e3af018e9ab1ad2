// imaging/datastreams/textopts.h — the option block a caller passes with a
// plain-text or PPDS stream: page, margins, font and code page.
//
// Lengths are in 1/1440 inch. A block is 52 to 56 bytes long (its first
// word); the flags word is read only from a block of 56 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexa {

struct TextFormatOptions {
    std::uint32_t size;
    std::uint32_t leftMargin;
    std::uint32_t rightMargin;
    std::uint32_t topMargin;      // the first baseline is this plus the line spacing
    std::uint32_t bottomMargin;   // the last usable baseline
    std::uint32_t pageWidth;      // at most 32767
    std::uint32_t pageLength;     // at most 32767
    std::uint32_t lineSpacing;    // 0: 20 times the point size
    std::uint32_t fontFamily;     // 1 Courier, 2 Helvetica, 3 Times New Roman, 4 double-byte
    std::uint32_t attributes;     // bit 0 bold, bit 1 italic
    std::uint32_t characterWidth;   // nominal width: chooses the point size
    std::uint32_t codePage;       // CPGID; 0 the keyboard's
    std::uint32_t characterSet;   // GCSGID; 0 derived from the code page
    std::uint32_t flags;          // bit 0: a frame between margins and page edges
};
static_assert(sizeof(TextFormatOptions) == 56);
static_assert(offsetof(TextFormatOptions, pageWidth) == 20);
static_assert(offsetof(TextFormatOptions, lineSpacing) == 28);
static_assert(offsetof(TextFormatOptions, codePage) == 44);
static_assert(offsetof(TextFormatOptions, flags) == 52);

enum : std::uint32_t {
    kTextOptionsMinSize = 52,
    kTextOptionsSize = 56,
    kTextFrameFlag = 1,
    kFontCourier = 1,
    kFontHelvetica = 2,
    kFontTimes = 3,
    kFontDoubleByte = 4,
};

// The flags word, where the block is long enough to hold it.
inline std::uint32_t textOptionFlags(const TextFormatOptions& o) { return o.size > 55 ? o.flags : 0; }

} // namespace vexa
