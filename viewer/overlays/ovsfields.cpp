// viewer/overlays/ovsfields.cpp — shared encodings of the structured fields
// and the presentation text of a note.
#include "viewer/overlays/ovsfields.h"

#include <algorithm>
#include <cstring>

namespace qzov::sf {

// Converts points, rectangles, fonts and note text to and from their bytes in the file. Each put
// function has a get function that relies on the same offsets, and callers must supply buffers of
// full size. Note text becomes a chain of control sequences between a fixed opening and a closing
// frame; the parser rebuilds the lines from that chain and ignores the layout numbers.
void putPoint(Byte* p, OvPoint point) noexcept
{
    putBe32(p, std::uint32_t(point.x));
    putBe32(p + 4, std::uint32_t(point.y));
}

OvPoint getPoint(const Byte* p) noexcept
{
    return {std::int32_t(getBe32(p)), std::int32_t(getBe32(p + 4))};
}

void putRect(Byte* p, const OvRect& rect) noexcept
{
    // Corners are stored as they stand, without sorting: 10, 20, 110, 70 land at offsets 0, 4, 8
    // and 12.
    putPoint(p, {rect.left, rect.top});
    putPoint(p + 8, {rect.right, rect.bottom});
}

OvRect getRect(const Byte* p) noexcept
{
    const OvPoint a = getPoint(p);
    const OvPoint b = getPoint(p + 8);
    return {a.x, a.y, b.x, b.y};
}

void putFont(Byte* p, const OvLogFont& font) noexcept
{
    putBe32(p, std::uint32_t(font.height));
    putBe32(p + 4, std::uint32_t(font.width));
    putBe32(p + 8, std::uint32_t(font.escapement));
    putBe32(p + 12, std::uint32_t(font.orientation));
    putBe32(p + 16, std::uint32_t(font.weight));
    // This order is the one getFont expects at bytes 20 to 27.
    const Byte flags[8] = {font.italic,        font.underline,     font.strikeOut, font.charSet,
                           font.outPrecision,  font.clipPrecision, font.quality,   font.pitchAndFamily};
    std::memcpy(p + 20, flags, sizeof flags);
    // Clearing first zero-fills the field behind a short name and keeps its last byte zero for a
    // long one.
    std::memset(p + 28, 0, sizeof font.faceName);
    std::memcpy(p + 28, font.faceName, strnlen(font.faceName, sizeof font.faceName - 1));
}

OvLogFont getFont(const Byte* p) noexcept
{
    OvLogFont font;
    font.height = std::int32_t(getBe32(p));
    font.width = std::int32_t(getBe32(p + 4));
    font.escapement = std::int32_t(getBe32(p + 8));
    font.orientation = std::int32_t(getBe32(p + 12));
    font.weight = std::int32_t(getBe32(p + 16));
    font.italic = p[20];
    font.underline = p[21];
    font.strikeOut = p[22];
    font.charSet = p[23];
    font.outPrecision = p[24];
    font.clipPrecision = p[25];
    font.quality = p[26];
    font.pitchAndFamily = p[27];
    std::memcpy(font.faceName, p + 28, sizeof font.faceName - 1);   // always terminated
    return font;
}

namespace {

constexpr Byte kEscape[2] = {0x2B, 0xD3};
constexpr Byte kTransparentData = 0xDA;
constexpr Byte kBeginLine = 0xD8;
constexpr std::size_t kTextStart = kIntroducerSize + sizeof(kTextControlSequence);

// Drops the fraction, then keeps the low 16 bits: 313.6 gives 313.
std::uint16_t truncate16(double v) noexcept { return std::uint16_t(std::int32_t(v)); }

} // namespace

std::vector<Byte> presentationTextRecord(const std::vector<std::string>& lines, std::uint16_t sizeCode,
                                         bool fixedPitch, std::int32_t areaWidth, std::int32_t areaHeight)
{
    std::vector<Byte> out(kIntroducerSize);
    out[2] = kClassCode;
    putBe16(out.data() + 3, kPresentationTextData);
    out.insert(out.end(), std::begin(kTextControlSequence), std::end(kTextControlSequence));

    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A line longer than one sequence holds goes out as several
        // sequences in a row, which read back as the same line.
        std::string_view rest = lines[i];
        // An empty line writes no text sequence; only the line break marks it.
        while (!rest.empty()) {
            const std::size_t n = std::min(rest.size(), kMaxTextLine);
            out.insert(out.end(), std::begin(kEscape), std::end(kEscape));
            // The length byte counts itself and the type. A line of 300 bytes goes out as 253 and
            // 47, with length bytes 255 and 49.
            out.push_back(Byte(n + 2));
            out.push_back(kTransparentData);
            out.insert(out.end(), rest.begin(), rest.begin() + std::ptrdiff_t(n));
            rest.remove_prefix(n);
        }
        if (i + 1 < lines.size())
            out.insert(out.end(), {kEscape[0], kEscape[1], 0x02, kBeginLine});
    }
    // The frame's start is kept because the text before it varies in length and the sizes are
    // patched relative to it.
    const std::size_t frame = out.size();
    out.insert(out.end(), std::begin(kTextFrameSequence), std::end(kTextFrameSequence));
    // Checked before the length is stored, since putBe16 would keep only its low 16 bits.
    if (out.size() > kMaxRecordLength)
        return {};
    putBe16(out.data(), std::uint32_t(out.size()));

    const double s = sizeCode;
    std::uint16_t increment = 0;
    std::int32_t t = 0;
    if (fixedPitch) {
        increment = truncate16(s * 1.4);
        t = sizeCode;
    } else {
        // With sizeCode 100, proportional text gives 357, then 232, and a move of (232 + 160) *
        // 0.8 = 313. Fixed pitch gives 140 and 176.
        increment = truncate16(double(truncate16(s * 3.57)) * 0.65);
        t = 2 * sizeCode;
    }
    const std::uint16_t move = truncate16(double(increment + t * 4 / 5) * 0.8);
    // Offsets 15 and 23 fall on operands inside kTextControlSequence, and those below on operands
    // of kTextFrameSequence; editing either table means moving them.
    putBe16(out.data() + 15, increment);
    putBe16(out.data() + 23, move);

    const std::uint32_t w = std::uint32_t(areaWidth - 160);
    const std::uint32_t h = std::uint32_t(areaHeight - 160);
    for (std::size_t at : {12u, 20u, 36u})
        putBe16(out.data() + frame + at, w);
    for (std::size_t at : {16u, 24u, 32u})
        putBe16(out.data() + frame + at, h);
    return out;
}

bool presentationTextLines(const Byte* record, std::size_t size, std::vector<std::string>& lines)
{
    // The size test comes first so that the header bytes can be read.
    if (size < kTextStart || size != getBe16(record) || recordIdOf(record) != kPresentationTextData)
        return false;
    std::vector<std::string> found;
    bool textSinceBreak = false;
    std::size_t at = kTextStart;
    while (at + 4 <= size && record[at] == kEscape[0] && record[at + 1] == kEscape[1]) {
        const std::size_t length = record[at + 2];
        const Byte type = record[at + 3];
        // A length under 2 would make length - 2 wrap, and one past the end would read outside the
        // record. Lines found so far are kept.
        if (length < 2 || at + 2 + length > size)
            break;
        if (type == kTransparentData) {
            const char* text = reinterpret_cast<const char*>(record + at + 4);
            // Text sequences with no break between them are one line, which joins the 253 and 47
            // bytes again.
            if (textSinceBreak)
                found.back().append(text, length - 2);
            else
                found.emplace_back(text, length - 2);
            textSinceBreak = true;
        } else if (type == kBeginLine && length == 2) {
            // A break with no text since the last one stands for an empty line: "a", break, break,
            // "b" reads as three lines.
            if (!textSinceBreak)
                found.emplace_back();
            textSinceBreak = false;
        } else {
            // The closing frame normally ends the loop here, as its first type is neither text nor
            // break.
            break;
        }
        // The length leaves out the two escape bytes, hence the extra 2.
        at += 2 + length;
    }
    lines = std::move(found);
    return true;
}

} // namespace qzov::sf
