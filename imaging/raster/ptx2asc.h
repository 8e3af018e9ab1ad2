// imaging/raster/ptx2asc.h — presentation text read back as plain text.
//
// The PTOCA bytes of one text metaobject are read once, front to back; every
// character lands on a grid of lines and columns by the positioning control
// sequences, rules become rows of underscores or columns of bars, and the
// lines are joined by CR LF. A converter kept across the texts of a document
// starts every text after the first with a form feed.
#pragma once

#include "imaging/foundation/vexaerr.h"
#include "imaging/raster/rasfilt.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vexa {

class ByteSrc;
class PTextMetaobj;

// A move above the top of the text, or text beyond what a line or the text
// can hold: the warning the conversion goes on with.
constexpr std::uint16_t kWarnTextOutOfBounds = 17;

class PTX2ASC : public RasterObject {
public:
    static constexpr std::uint16_t kDefaultLineSpacing = 240;
    static constexpr std::uint16_t kDefaultColumnWidth = 144;

    PTX2ASC() = default;
    ~PTX2ASC();
    PTX2ASC(const PTX2ASC&) = delete;
    PTX2ASC& operator=(const PTX2ASC&) = delete;

    // Takes over the metaobject (the one held before is destroyed) and sets
    // the grid, in text units per line and per column; both non-zero.
    Error setObject(PTextMetaobj* text, std::uint16_t lineSpacing, std::uint16_t columnWidth);
    // Converts the metaobject; the caller then owns the text, a buffer of the
    // memory library (freed with vexamem_Free). No characters: null and 0.
    Error getText(char*& text, std::uint32_t& length, bool omitRules, bool flowText);

private:
    struct TextLine {
        // Made in its place in the list, never moved from a temporary: the
        // optimiser followed a temporary's move into the short-string copy
        // and warned of bytes past the temporary that copy never reads.
        explicit TextLine(std::size_t capacity) : text(capacity, ' ') {}
        std::string text;   // capacity bytes, spaces where nothing stands
        std::uint32_t used = 0;
    };

    Error convert();
    Error controlSequence(std::uint8_t type, std::uint8_t length, bool& ended);
    Error act(std::uint8_t type, std::uint16_t parameter, std::uint8_t direction, bool hasDirection);
    Error selectFont(std::uint8_t id);
    Error repeat(const std::vector<std::uint8_t>& string, std::uint16_t count);
    Error inlineRule(std::int16_t length);
    Error baselineRule(std::int16_t length);

    std::int64_t toLines(std::int64_t units, bool rounding) const;
    std::int64_t toColumns(std::int64_t units, bool rounding) const;
    void setGrid(std::uint16_t lineSpacing, std::uint16_t columnWidth);
    void setCharIncrement(std::int64_t value);
    void setAdjustment(std::int32_t adjustment);
    Error appendLine();
    void clearLines();
    Error ensureLine();
    Error moveToBaseline(std::int64_t position, bool rounding);
    Error moveBaselineBy(std::int64_t delta);
    Error newLine();
    Error moveToInline(std::int64_t position);
    Error moveInlineBy(std::int64_t delta);
    Error putChar(std::uint8_t byte);
    Error translated(std::uint8_t& byte);
    bool readByte(std::uint8_t& byte);
    Error assembleText();
    void warn();

    Error pending_ = 0;
    PTextMetaobj* text_ = nullptr;
    ByteSrc* source_ = nullptr;
    char* output_ = nullptr;
    std::uint32_t outputLength_ = 0;
    bool firstOutput_ = true;
    std::vector<TextLine> lines_;
    std::int64_t current_ = -1;   // index of the current line; -1 before the first
    std::int64_t savedLine_ = -1;
    std::size_t bytesHeld_ = 0;
    std::int64_t margin_ = 0;
    std::int64_t inline_ = 0;
    std::int64_t baseline_ = 0;
    std::int64_t savedInline_ = 0;
    std::int64_t savedBaseline_ = 0;
    std::uint16_t lineSpacing_ = kDefaultLineSpacing;
    std::uint16_t columnWidth_ = kDefaultColumnWidth;
    std::int64_t baselineIncrement_ = kDefaultLineSpacing;
    std::int64_t incrementColumns_ = 1;
    std::int64_t increment_ = kDefaultColumnWidth;
    std::int32_t adjustment_ = 0;
    bool translate_ = true;
    std::uint32_t codePage_ = 500;
    bool omitRules_ = false;
    bool flowText_ = false;
    std::uint16_t defaultLineSpacing_ = kDefaultLineSpacing;
    std::uint16_t defaultColumnWidth_ = kDefaultColumnWidth;
    Error warning_ = 0;   // the last warning of this conversion

    // The translation of every byte from the text's code page to the
    // keyboard's, made when first needed for a code page.
    std::uint32_t tableCodePage_ = 0;
    bool tableMade_ = false;
    std::array<std::uint8_t, 256> table_{};
    std::array<Error, 256> tableErrors_{};
};

} // namespace vexa
