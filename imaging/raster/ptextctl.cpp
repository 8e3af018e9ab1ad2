// imaging/raster/ptextctl.cpp — the control sequences of presentation text,
// executed on a rendering's state.
//
// A sequence of a wrong length or with a parameter out of range is refused
// with 1344 and changes nothing, so the text never draws from bytes the
// sequence does not hold.

#include "imaging/model/metaobj.h"
#include "imaging/model/ptext.h"
#include "imaging/raster/ptextprv.h"
#include "imaging/raster/ptextren.h"

#include <algorithm>
#include <climits>
#include <new>
#include <vector>

#undef VEXA_UNIT
// Executes one control sequence at a time: dispatch reads length and type from the state's current
// item, checks the length and parameters for that type, and then changes the text state or draws.
// Distances arrive in the text's units and are scaled by the inline or baseline ratio before they
// reach the state, where positions are kept as saturating 32-bit values. Rules and runs go on to
// PTextRen and start from the positions that earlier sequences left, so sequences must be executed
// in the order of the text.
#define VEXA_UNIT "ptextctl"

namespace vexa {

namespace {

// The largest unsigned parameter accepted; a value with its top bit set is refused, not read as
// negative.
constexpr std::uint16_t kMaxValue = 0x7FFF;

// The line is passed in so that the error names the check that failed, not this helper.
Error refused(int line, std::uint32_t detail = 0) { return makeError(kErrBadSequence, VEXA_UNIT, line, detail); }

// High byte first: 0x01 0x2C gives 300. The caller must have checked that the sequence reaches
// byte at + 1.
std::uint16_t valueAt(const std::uint8_t* item, int at)
{
    return static_cast<std::uint16_t>((item[at] << 8) | item[at + 1]);
}

// Multiplies in 64 bits before dividing, so no precision is lost early; the quotient drops its
// fraction, as 7 by 3/2 gives 10. A ratio with a zero denominator turns every distance into 0.
std::int32_t convert(std::int64_t value, std::int32_t numerator, std::int32_t denominator)
{
    if (denominator == 0)
        return 0;
    const std::int64_t r = value * numerator / denominator;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(r, INT_MIN, INT_MAX));
}

std::int32_t inlineOf(const TextState& s, std::uint16_t value)
{
    return convert(value, s.inlineNumerator, s.inlineDenominator);
}

std::int32_t baselineOf(const TextState& s, std::uint16_t value)
{
    return convert(value, s.baselineNumerator, s.baselineDenominator);
}

// A signed value converted as its magnitude, then given its sign back.
std::int32_t signedOf(std::int16_t value, std::int32_t numerator, std::int32_t denominator)
{
    // Widened before the sign is changed, because 32768, the magnitude of -32768, does not fit in
    // 16 bits.
    const std::int32_t magnitude = convert(value < 0 ? -std::int32_t{value} : value, numerator, denominator);
    return value < 0 ? -magnitude : magnitude;
}

// Saturates, so a long series of moves stops at the limit and does not wrap to the other side.
std::int32_t added(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{a} + b, INT_MIN, INT_MAX));
}

bool lengthIn(std::uint8_t length, std::uint8_t low, std::uint8_t high) { return length >= low && length <= high; }

// Draws a rule from the current position without moving it. Only a length of 7 carries a width;
// lengths 4 to 6 draw a plain line. The length parameter runs along the rule's own direction and
// the width across it, so each is scaled by a different ratio.
Error rule(PText& text, const std::uint8_t* item, std::uint8_t length, bool inlineRule)
{
    TextState& s = text.state();
    if (!lengthIn(length, 4, 7))
        return refused(__LINE__);
    const auto raw = static_cast<std::int16_t>(valueAt(item, 2));
    if (raw == 0)
        return 0;
    const std::int32_t along = inlineRule ? signedOf(raw, s.inlineNumerator, s.inlineDenominator)
                                          : signedOf(raw, s.baselineNumerator, s.baselineDenominator);
    std::int32_t across = 0;
    if (length == 7) {
        const auto rawWidth = static_cast<std::int16_t>(valueAt(item, 4));
        if (rawWidth == 0)
            return 0;
        // The test below is signed, so a negative width also ends as a line when the device pixel
        // size is not negative.
        across = inlineRule ? signedOf(rawWidth, s.baselineNumerator, s.baselineDenominator)
                            : signedOf(rawWidth, s.inlineNumerator, s.inlineDenominator);
        // A width of no more than one device pixel is drawn as a line.
        if (across <= (inlineRule ? s.perDevicePixelDown : s.perDevicePixelAcross))
            across = 0;
    }
    const std::int32_t x = s.inlinePosition;
    // An active temporary baseline replaces the normal one for the rule's start.
    const std::int32_t y = s.tempBaselineActive ? s.tempBaseline : s.baselinePosition;
    if (inlineRule)
        PTextRen::drawRule(text, x, y, added(x, along), added(y, across));
    else
        PTextRen::drawRule(text, x, y, added(x, across), added(y, along));
    return 0;
}

// The repeat value counts the bytes to draw, not the copies: 3 data bytes A B C with a repeat of 8
// draw ABCABCAB.
Error repeatString(PText& text, const std::uint8_t* item, std::uint8_t length)
{
    if (length < 4)
        return makeError(kErrShortRepeat, VEXA_UNIT, __LINE__);
    const std::uint16_t repeat = valueAt(item, 2);
    if (repeat & 0x8000)
        return refused(__LINE__);
    if (repeat == 0 || length == 4)
        return 0;
    // Data beyond the repeat count is never used: a repeat of 2 with 3 data bytes takes the first
    // 2.
    const std::uint16_t dataLength = std::min<std::uint16_t>(static_cast<std::uint16_t>(length - 4), repeat);
    const std::uint8_t* data = item + 4;
    std::vector<std::uint8_t> buffer;
    try {
        buffer.assign(repeat, 0);
    } catch (const std::bad_alloc&) {
        return VEXA_ERROR(kErrNoMemory);
    }
    if (dataLength == 1) {
        std::fill(buffer.begin(), buffer.end(), data[0]);
    } else {
        // Each copy carries the data up to its first 0 byte, padded with 0
        // to the data's length.
        std::vector<std::uint8_t> copy(data, data + dataLength);
        // With data 41 00 42 and a repeat of 5, the copy becomes 41 00 00 and the buffer 41 00 00
        // 41 00.
        const auto zero = std::find(copy.begin(), copy.end(), 0);
        if (zero != copy.end())
            std::fill(zero + 1, copy.end(), 0);
        for (std::uint16_t i = 0; i < repeat; ++i)
            buffer[i] = copy[i % dataLength];
    }
    TextState& s = text.state();
    // The state points at the expanded bytes only while they are drawn. It is put back before the
    // error is looked at, as the buffer ends with this method.
    const std::uint8_t* kept = s.item;
    s.item = buffer.data();
    const Error e = PTextRen::drawRun(text, buffer.data(), repeat);
    s.item = kept;
    return e ? VEXA_SITE(e) : 0;
}

// The font fields a selection may change.
struct FontFields {
    std::uint32_t underline, italic, bit10, bold, bit04, bit02, euro;
    std::uint16_t increment;
    std::int16_t vertical;
    std::uint32_t kind;
    std::uint8_t weight;
    std::int16_t rotation, charSet;
    std::uint16_t codePage;

    // The initialisers are matched by position, so their order must follow the members above. A
    // field added to the struct belongs here and in the comparison too.
    static FontFields of(const TextState& s)
    {
        return {s.underline, s.italic,        s.bit10,        s.bold,     s.bit04,    s.bit02,  s.euroCodePage,
                s.charIncrement, s.verticalSize, s.typefaceKind, s.weightClass, s.rotation, s.charSet, s.codePage};
    }
    bool operator==(const FontFields& o) const
    {
        return underline == o.underline && italic == o.italic && bit10 == o.bit10 && bold == o.bold &&
               bit04 == o.bit04 && bit02 == o.bit02 && euro == o.euro && increment == o.increment &&
               vertical == o.vertical && kind == o.kind && weight == o.weight && rotation == o.rotation &&
               charSet == o.charSet && codePage == o.codePage;
    }
};

} // namespace

namespace PTextPrv {

// The item starts with a length byte that counts itself and the type byte, so 2 is the least. The
// caller must supply an item with as many readable bytes as its length says, and at least two.
Error dispatch(PText& text)
{
    TextState& s = text.state();
    const std::uint8_t* item = s.item;
    if (!item)
        return VEXA_ERROR(kErrBadValue);
    const std::uint8_t length = item[0];
    const std::uint8_t type = item[1];
    if (length < 2)
        return refused(__LINE__);
    // A value parameter at bytes 2 and 3, within the positive half.
    auto value = [&](std::uint16_t& out) {
        // Reads bytes 2 and 3 unchecked; the cases below test the length first and rely on || to
        // skip this call when it fails.
        out = valueAt(item, 2);
        return out <= kMaxValue;
    };
    std::uint16_t v = 0;
    // The lowest bit is ignored, so 0xC6 and 0xC7 run the same case.
    switch (type & 0xFE) {
    case 0x72:   // overstrike
        if (length != 5)
            return refused(__LINE__);
        s.overstrikeBypass = item[2];
        s.overstrikeChar = valueAt(item, 3);
        return 0;
    case 0x74:   // text colour: drawn black
        return lengthIn(length, 4, 5) ? 0 : refused(__LINE__);
    case 0x76:   // underscore
        if (length != 3 || item[2] > 14)
            return refused(__LINE__);
        s.underscore = item[2];
        return 0;
    case 0x78: {   // temporary baseline move
        if (!lengthIn(length, 3, 6))
            return refused(__LINE__);
        // 0 leaves the temporary baseline as it is, 1 ends it, 2 adds the increment and 3
        // subtracts it. The first two need no increment, so they may be as short as 3 bytes.
        const std::uint8_t direction = item[2];
        if (direction == 0)
            return 0;
        if (direction == 1) {
            s.tempBaselineActive = 0;
            return 0;
        }
        if (direction != 2 && direction != 3)
            return refused(__LINE__);
        // The increment is at bytes 4 and 5: a shorter sequence does not hold it.
        if (length < 6)
            return refused(__LINE__);
        const std::uint16_t increment = valueAt(item, 4);
        if (increment > kMaxValue)
            return refused(__LINE__);
        std::int32_t moved = baselineOf(s, increment);
        if (direction == 3)
            moved = -moved;
        // Counted from the normal baseline, so repeated moves do not add up: at 1000, two moves of
        // 50 both give 1050.
        s.tempBaseline = added(s.baselinePosition, moved);
        s.tempBaselineActive = 1;
        return 0;
    }
    case 0xC0:   // inline margin
        if (length != 4 || !value(v))
            return refused(__LINE__);
        s.inlineMargin = inlineOf(s, v);
        return 0;
    case 0xC2: {   // intercharacter adjustment
        if (!lengthIn(length, 4, 5) || !value(v))
            return refused(__LINE__);
        s.interCharAdjust = inlineOf(s, v);
        // A direction byte other than 0 or 1 is reported only after the adjustment has been stored
        // as positive and the spacing applied.
        bool wrongDirection = false;
        if (length == 5) {
            if (item[4] == 1)
                s.interCharAdjust = -s.interCharAdjust;
            else
                wrongDirection = item[4] != 0;
        }
        PTextRen::applySpacing(text);
        return wrongDirection ? refused(__LINE__) : 0;
    }
    case 0xC4:   // variable space increment
        if (length != 4 || !value(v))
            return refused(__LINE__);
        s.varSpaceIncrement = inlineOf(s, v);
        return 0;
    case 0xC6:   // absolute move inline
        if (length != 4 || !value(v))
            return refused(__LINE__);
        s.inlinePosition = inlineOf(s, v);
        return 0;
    case 0xC8:   // relative move inline
        if (length != 4)
            return refused(__LINE__);
        // Unlike the absolute move, this one accepts negative values and so can go back along the
        // line.
        s.inlinePosition =
            added(s.inlinePosition,
                  signedOf(static_cast<std::int16_t>(valueAt(item, 2)), s.inlineNumerator, s.inlineDenominator));
        return 0;
    case 0xD0:   // baseline increment
        if (length != 4 || !value(v))
            return refused(__LINE__);
        s.baselineIncrement = baselineOf(s, v);
        return 0;
    case 0xD2:   // absolute move baseline
        if (length != 4 || !value(v))
            return refused(__LINE__);
        s.baselinePosition = baselineOf(s, v);
        return 0;
    case 0xD4: {   // relative move baseline
        if (length != 4)
            return refused(__LINE__);
        const std::int32_t moved =
            signedOf(static_cast<std::int16_t>(valueAt(item, 2)), s.baselineNumerator, s.baselineDenominator);
        s.baselinePosition = added(s.baselinePosition, moved);
        // The temporary baseline moves along and keeps its distance from the normal one. While it
        // is inactive this has no effect, since starting one sets it afresh.
        s.tempBaseline = added(s.tempBaseline, moved);
        return 0;
    }
    case 0xD8:   // begin line
        if (length != 2)
            return refused(__LINE__);
        s.inlinePosition = s.inlineMargin;
        s.baselinePosition = added(s.baselinePosition, s.baselineIncrement);
        return 0;
    case 0xDA: {   // transparent data
        // Draws the bytes after the two-byte head, none for a length of 2. The item is restored
        // afterwards, so the state points at this sequence again whatever the run did to it.
        const std::uint8_t* kept = s.item;
        const Error e = PTextRen::drawRun(text, item + 2, length - 2u);
        s.item = kept;
        return e ? VEXA_SITE(e) : 0;
    }
    case 0xE4: return rule(text, item, length, true);
    case 0xE6: return rule(text, item, length, false);
    case 0xEE: return repeatString(text, item, length);
    case 0xF0: {   // set coded font local
        if (length != 3 || item[2] == 0xFF)
            return refused(__LINE__);
        s.localFontId = item[2];
        // Taken before the selection, which works on the state itself. A valid font loses that
        // mark only if one of the compared fields changed, so selecting an equal font again keeps
        // it.
        const FontFields before = FontFields::of(s);
        selectFontById(text);
        if (s.fontValid && !(FontFields::of(s) == before))
            s.fontValid = 0;
        return 0;
    }
    case 0xF2:   // begin suppression
        if (length != 3)
            return refused(__LINE__);
        // Suppressions do not nest: after begin 3, a begin 5 is ignored, end 5 does nothing, and
        // only end 3 stops it.
        if (!s.suppressionActive) {
            s.suppressionActive = 1;
            s.suppressionId = item[2];
        }
        return 0;
    case 0xF4:   // end suppression
        if (length != 3)
            return refused(__LINE__);
        if (s.suppressionActive && item[2] == s.suppressionId)
            s.suppressionActive = 0;
        return 0;
    case 0xF6:   // text orientation: drawn at 0
        return length == 6 ? 0 : refused(__LINE__);
    case 0xF8:   // no operation
        return 0;
    // The detail carries the type byte as read, lowest bit included.
    default: return refused(__LINE__, type);
    }
}

} // namespace PTextPrv

} // namespace vexa
