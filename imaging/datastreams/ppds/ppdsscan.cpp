// imaging/datastreams/ppds/ppdsscan.cpp — the converter's scanner: the input
// window, the byte classes, the control characters and the ESC sequences.
//
// Every handler works in place on the window: a sequence is handled only
// when it lies whole in it, so the window is refilled (the unread rest moved
// to its front) when fewer than 100 bytes remain.

#include "imaging/datastreams/ppds/ppdsconv.h"

#include "imaging/api/bytesrc.h"
#include "imaging/datastreams/dsskel.h"

#include <algorithm>
#include <cstring>

#undef VEXA_UNIT
#define VEXA_UNIT "pp2ptscn"

namespace vexa::ppds {

namespace {

// scan() refills below this mark so that a short sequence seldom straddles the end of the window.
// A longer one can still do so, and handleByte() then reports it as incomplete.
constexpr std::uint32_t kRefillBelow = 100;

// Tells printable() whether a byte takes the following one with it. Under code page 301 any byte
// leads a pair. Under the others listed only the given ranges do, and an unlisted code page has
// single bytes only.
bool isLeadByte(std::uint16_t codePage, std::uint8_t b)
{
    switch (codePage) {
    case 301: return true;
    case 932:
    case 942:
    case 1041: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 1040: return b >= 0x81 && b <= 0xBF;
    case 1043: return b >= 0x81 && b <= 0xFC;
    default: return false;
    }
}

// Warnings sent through here share this function's __LINE__, so the status is what tells them
// apart.
void warnScanned(std::uint16_t status)
{
    makeWarning(1107, VEXA_UNIT, __LINE__, status);
}

// A list of tab stops up to its 0: ascending values kept (one below its
// predecessor dropped with outOfOrder), the endsAt-th value ending the
// command with tooMany, itself kept or not.
template <std::size_t N>
std::uint16_t readStops(const std::uint8_t* p, std::uint32_t length, std::uint32_t endsAt, bool keepsLast,
                        std::uint16_t outOfOrder, std::uint16_t tooMany, std::array<std::uint8_t, N>& stops)
{
    // Starts at 2 because p points at the ESC. Dropped values still count towards endsAt: 5, 3,
    // 10, 0 keeps 5 and 10 and returns outOfOrder, with three values counted. A value equal to its
    // predecessor is kept.
    std::uint16_t status = 0;
    std::size_t kept = 0;
    std::uint32_t nonZero = 0;
    for (std::uint32_t k = 2; k < length; ++k) {
        const std::uint8_t v = p[k];
        if (v == 0)
            break;
        const bool last = ++nonZero == endsAt;
        if (last && !keepsLast)
            return std::max(status, tooMany);
        if (kept > 0 && v < stops[kept - 1])
            status = std::max(status, outOfOrder);
        else if (kept < N)
            stops[kept++] = v;
        if (last)
            return std::max(status, tooMany);
    }
    return status;
}

} // namespace

// Takes 64 bits so that callers can add or multiply before the range check. Too large a value
// gives kMaxPosition and raises status, but a negative one becomes 0 with no status. An earlier,
// higher status is left as it was.
std::int32_t Converter::clampPosition(std::int64_t value, std::uint16_t& status) const
{
    if (value > kMaxPosition) {
        status = std::max<std::uint16_t>(status, kStatusClamped);
        return kMaxPosition;
    }
    if (value < 0)
        return 0;
    return static_cast<std::int32_t>(value);
}

// Moves the unread rest to the front and appends one read. Offsets and pointers into the window
// taken before the call no longer match it afterwards. parser_ must be set first, since the source
// comes from it.
void Converter::fill()
{
    Window& w = window_;
    w.status = 0;
    const std::uint32_t rest = w.valid - std::min(w.position, w.valid);
    if (rest > w.capacity) {
        warnScanned(202);
        w.position = w.valid = 0;
    } else {
        // The two ranges can overlap, which memmove allows and memcpy does not.
        std::memmove(w.buffer.get(), w.buffer.get() + w.position, rest);
        w.position = 0;
        w.valid = rest;
    }
    const std::uint32_t room = w.capacity - w.valid;
    // With no room nothing is read, and shortReads keeps the value of the last real read.
    if (room == 0)
        return;
    std::int32_t got = 0;
    ByteSrc* source = parser_->source();
    // On a failed read valid is not raised, so the window holds just the old rest and scan() stops
    // on the status.
    if (!source || isError(source->read(w.buffer.get() + w.valid, static_cast<std::int32_t>(room), got)) || got < 0) {
        w.status = kStatusReadFailed;
        return;
    }
    w.valid += static_cast<std::uint32_t>(got);
    // A read that fills the room suggests more input is waiting, so the count goes back to 0. A
    // shorter one raises it, which stops further refills in this scan() call, and one of no bytes
    // also marks the end of the input.
    if (static_cast<std::uint32_t>(got) == room) {
        w.shortReads = 0;
    } else {
        ++w.shortReads;
        if (got == 0)
            w.status = kStatusEndOfInput;
    }
}

// One call fills the window, handles what it can and returns the highest status met. Bytes left
// over stay in the window for the next call, whose fill() moves them to the front. write(1) comes
// before the first byte is handled, and write(2) once, after the source is complete.
std::uint16_t Converter::scan(DsSkel& parser)
{
    if (!usable_)
        return kStatusFatal;
    parser_ = &parser;
    fill();
    if (window_.status)
        warnScanned(window_.status);
    std::uint16_t highest = 0;
    if (firstCall_) {
        firstCall_ = false;
        if (window_.status != kStatusReadFailed && window_.status != kStatusEndOfInput)
            if (std::uint16_t s = write(1)) {
                warnScanned(s);
                highest = s;
            }
    }
    // The end of the input stops the refills, not the bytes already read.
    while (window_.status != kStatusReadFailed && window_.remaining() > 0 && highest < 244) {
        if (window_.remaining() < kRefillBelow && window_.shortReads == 0 && window_.status != kStatusEndOfInput) {
            fill();
            if (window_.status == kStatusReadFailed)
                warnScanned(kStatusReadFailed);
            if (window_.status == kStatusReadFailed || window_.remaining() == 0)
                break;
        }
        // For an incomplete sequence handleByte() leaves the position on its ESC, so the next
        // fill() puts that ESC at the front with more bytes behind it.
        const std::uint16_t s = handleByte(parser);
        if (s == kStatusIncomplete)
            break;   // a sequence waits for the next refill
        if (s == kStatusEndOfInput || s == 0)
            continue;
        // Unknown commands and control characters carry their byte as detail.
        if (s != 237 && s != 239)
            warnScanned(s);
        highest = std::max(highest, s);
    }
    parser_ = nullptr;
    if (highest > 243)
        return highest;
    // The last read was full, so the loop stopped for a sequence that needs more bytes. The caller
    // gets the status so far, and the end of the input is not yet considered.
    if (window_.shortReads == 0 && window_.status != kStatusEndOfInput && window_.status != kStatusReadFailed)
        return highest;
    if (window_.status == kStatusReadFailed)
        return std::max<std::uint16_t>(highest, kStatusReadFailed);
    // A short read alone does not prove the end. While the source says it is not complete,
    // write(2) is held back and the caller is told to come again.
    ByteSrc* source = parser.source();
    if (source && !source->isComplete())
        return kStatusIncomplete;
    if (endSeen_)
        return highest;
    // Set before the write, so that a further call at the end does not send write(2) again.
    endSeen_ = true;
    parser_ = &parser;
    const std::uint16_t s = write(2);
    parser_ = nullptr;
    if (s)
        warnScanned(s);
    return std::max(highest, s);
}

// Sorts one byte into text, control character or ESC sequence. The position is advanced by
// printable(), control() or escape(), not here, except when an unfinished sequence is dropped.
std::uint16_t Converter::handleByte(DsSkel& parser)
{
    (void)parser;
    Window& w = window_;
    const std::uint8_t* p = w.at();
    const std::uint8_t byte = p[0];
    if (printCount_ > 0) {
        --printCount_;
        return printable(byte);
    }
    const bool controlSet1 = characterSet_ == 1;
    if (byte == 0x00 || (byte >= 0x08 && byte <= 0x0F) || (byte >= 0x11 && byte <= 0x14))
        return control(byte);
    // These bytes have two meanings: control characters in character set 1, printable ones
    // otherwise. In set 1 the byte 0x8A, for example, reaches control() and works as 0x0A.
    if ((byte >= 0x03 && byte <= 0x06) || byte == 0x15 || (byte >= 0x80 && byte <= 0x9F))
        return controlSet1 ? control(byte) : printable(byte);
    if (byte != 0x1B)
        return printable(byte);

    const std::uint32_t available = w.remaining();
    bool complete = false;
    const std::uint32_t length = escapeLength(p, available, complete);
    if (!complete) {
        // With the sequence already at the front, a full window or a length above the capacity
        // means that no refill can complete it. Waiting would repeat forever, so it is reported as
        // too long.
        if (w.position == 0 && (w.valid == w.capacity || length > w.capacity))
            return kStatusTooLong;
        if (w.shortReads > 0 || w.status == kStatusEndOfInput) {
            // The input ended inside the sequence: it is dropped.
            w.position = w.valid;
            return 0;
        }
        return kStatusIncomplete;
    }
    return escape(p, length);
}

// How many bytes the sequence at p takes, and whether they are in the window.
std::uint32_t Converter::escapeLength(const std::uint8_t* p, std::uint32_t available, bool& complete) const
{
    // Until a length field has arrived, the result is the number of bytes needed to read that
    // field, with complete left false. It never looks at p[k] for k at or above available.
    complete = false;
    if (available < 2)
        return 2;
    const std::uint8_t c = p[1];
    std::uint32_t length = 2;
    switch (c) {
    case '[':
        if (available < 5)
            return 5;
        // Five bytes of header and then the data: ESC [ T with length bytes 04 00 gives 5 + 4 = 9.
        length = 5u + low16(p + 3);
        break;
    case '-': case '3': case '5': case 'A': case 'I': case 'J': case 'N': case 'P': case 'Q': case 'S':
    case 'W': case '_': case 'n':
        length = 3;
        break;
    case 'C':
        if (available < 3)
            return 3;
        // ESC C n counts lines and takes three bytes. A zero there announces a fourth byte, the
        // length in inches.
        length = p[2] == 0 ? 4 : 3;
        break;
    case 'X': case 'd': case 'e':
        length = 4;
        break;
    case '^':
        if (available < 3)
            return 3;
        // Three bytes must be present but two are consumed, so the byte to print stays at the
        // position for the next handleByte().
        length = 2;
        complete = true;
        return length;
    case '=': case 'K': case 'L': case 'Y': case 'Z': case '\\':
        if (available < 4)
            return 4;
        length = 4u + low16(p + 2);
        break;
    case 'B':
    case 'D': {
        // These limits must agree with the endsAt values escape() passes to readStops(). Otherwise
        // the list would be cut at one place and read up to another.
        const std::uint32_t most = c == 'B' ? 17 : 28;
        std::uint32_t nonZero = 0;
        for (std::uint32_t k = 2; k < available; ++k) {
            if (p[k] == 0)
                return complete = true, k + 1;
            if (++nonZero == most)
                return complete = true, k + 1;
        }
        // No end of the list in sight: the true length is unknown, so one more than available is
        // asked for.
        return available + 1;
    }
    default: length = 2; break;
    }
    complete = length <= available;
    return length;
}

// Advances the window and the tracked position i_, then hands the bytes to write(4). By then i_
// already lies behind the character, and lastAdvance_ holds the distance moved.
std::uint16_t Converter::printable(std::uint8_t byte)
{
    Window& w = window_;
    const bool last = w.remaining() == 1;
    // A 0x1A as the very last byte of a complete source is taken as an end mark and swallowed.
    // Anywhere else it is printed like other bytes.
    if (byte == 0x1A && last && (w.shortReads > 0 || w.status == kStatusEndOfInput) && parser_->source() &&
        parser_->source()->isComplete()) {
        ++w.position;
        return 0;
    }
    std::uint8_t bytes[2] = {byte, 0};
    std::uint32_t count = 1;
    std::int32_t advance = widths_[byte];
    // A lead byte with nothing after it in the window goes out alone, with its single-byte width.
    if (isLeadByte(codePage_, byte) && w.remaining() >= 2) {
        bytes[1] = w.at()[1];
        count = 2;
        advance = doubleByteAdvance_;
    }
    w.position += count;
    lastAdvance_ = advance;
    std::uint16_t clamp = 0;
    i_ = clampPosition(std::int64_t{i_} + advance, clamp);
    const std::uint16_t s = write(4, bytes, count);
    return std::max(s, clamp);
}

// With lineFeedReturns_ set the line ends with BLN, twice for double height. Otherwise only the
// baseline moves, by AMB: at a spacing of 240, double height moves it by 480.
void Converter::lineFeed()
{
    const std::int32_t step = doubleHeight_ ? 2 * lineSpacing_ : lineSpacing_;
    if (lineFeedReturns_) {
        put0(kBLN);
        if (doubleHeight_)
            put0(kBLN);
        return;
    }
    closeUnderline();
    std::uint16_t clamp = 0;
    b_ = clampPosition(std::int64_t{b_} + step, clamp);
    put16(kAMB, b_);
    if (clamp)
        warnScanned(clamp);
    // The bookkeeping takes the line's start as the left margin from here on.
    i_ = leftMargin_;
    restartUnderline();
}

// Called with true when control() has swallowed a line feed behind the return, so one call covers
// both. A lone return starts a new line only with autoLineFeed_; otherwise it goes back to the
// left margin on the same baseline.
void Converter::carriageReturn(bool followedByLineFeed)
{
    if (followedByLineFeed) {
        put0(kBLN);
        if (doubleHeight_ || autoLineFeed_)
            put0(kBLN);
        return;
    }
    if (autoLineFeed_) {
        put0(kBLN);
        if (doubleHeight_)
            put0(kBLN);
        return;
    }
    closeUnderline();
    i_ = leftMargin_;
    put16(kAMI, i_);
    restartUnderline();
}

// Stops are line numbers, turned into positions with the line spacing in force now, not when they
// were set. Stop 10 at a spacing of 240 is 2400. The first stop below the current baseline wins;
// with none above the bottom margin, the tab acts as a line feed.
void Converter::verticalTab()
{
    for (std::uint8_t stop : verticalTabs_) {
        if (stop == 0)
            break;
        const std::int32_t at = std::int32_t{stop} * lineSpacing_;
        if (at > b_ && at >= firstBaseline_) {
            if (at >= bottomMargin_)
                break;
            closeUnderline();
            b_ = std::min(at, kMaxPosition);
            put16(kAMB, b_);
            if (lineFeedReturns_)
                carriageReturn(false);
            restartUnderline();
            return;
        }
    }
    lineFeed();
}

std::uint16_t Converter::control(std::uint8_t byte)
{
    Window& w = window_;
    const std::uint8_t* p = w.at();
    // Advanced before the switch, so that w.at() in the carriage return case is the byte after it.
    ++w.position;
    // Dropping the top bit lets 0x80 to 0x9F share the cases of 0x00 to 0x1F.
    switch (byte & 0x7F) {
    case 0x00: return 0;
    case 0x08:
        // A backspace that would cross the left margin is refused as a whole with 214, not
        // shortened.
        if (i_ - spaceWidth_ < leftMargin_)
            return 214;
        closeUnderline();
        i_ -= spaceWidth_;
        put16(kRMI, -spaceWidth_);
        restartUnderline();
        return 0;
    case 0x09: {
        for (std::uint8_t column : tabs_) {
            if (column == 0)
                break;
            // Stops are kept as columns and scaled here, so they follow a change of column width.
            // A stop at or left of the position, or left of the margin, is passed over.
            const std::int32_t at = std::int32_t{column} * columnWidth_;
            if (at <= i_ || at < leftMargin_)
                continue;
            if (at > rightMargin_)
                break;
            // A stop with less than a space's width before the right margin leaves no room to
            // print, so a new line begins instead. With no usable stop the tab does nothing.
            if (rightMargin_ - at >= spaceWidth_) {
                closeUnderline();
                i_ = at;
                put16(kAMI, at);
                restartUnderline();
            } else {
                put0(kBLN);
            }
            return 0;
        }
        return 0;
    }
    case 0x0A: lineFeed(); return 0;
    case 0x0B: verticalTab(); return 0;
    case 0x0C: return write(3);
    case 0x0D: {
        const bool lf = w.remaining() > 0 && (w.at()[0] == 0x0A || w.at()[0] == 0x8A);
        if (lf)
            ++w.position;
        carriageReturn(lf);
        return 0;
    }
    case 0x0E:
    case 0x14: return 0;
    case 0x0F:
    case 0x12: return condensed(byte);
    case 0x11:
    case 0x13: return 0;
    default:
        (void)p;
        makeWarning(1107, VEXA_UNIT, __LINE__, byte);
        return 239;
    }
}

// The data bytes have already been stepped over by escape(); only the position moves, by the width
// the image would take. 480 columns at a density of 120 give 480 * 1440 / 120 = 5760.
std::uint16_t Converter::bitImage(std::uint32_t count, std::uint32_t density)
{
    closeUnderline();
    const std::int32_t oldI = i_, oldB = b_;
    std::int64_t i = std::int64_t{i_} + std::int64_t{count} * 1440 / density;
    std::int64_t b = b_;
    if (i > rightMargin_) {
        // Each wrap takes one line's width off what passed the right margin
        // and moves down a line; counted, not stepped, since the image may
        // cross many lines. Margins with no room between them (the left one
        // at or right of the right one) take one line down to the left margin.
        const std::int64_t width = std::int64_t{rightMargin_} - leftMargin_;
        if (width > 0) {
            // Division rounded up. With margins 360 and 11880 the width is 11520; i = 24000 is
            // 12120 too far, so there are 2 wraps, i becomes 960 and b grows by two lines. Ending
            // exactly on the right margin costs no extra wrap.
            const std::int64_t wraps = (i - rightMargin_ + width - 1) / width;
            i -= wraps * width;
            b += wraps * lineSpacing_;
        } else {
            i = leftMargin_;
            b += lineSpacing_;
        }
    }
    std::uint16_t clamp = 0;
    i_ = clampPosition(i, clamp);
    b_ = clampPosition(b, clamp);
    if (b_ != oldB)
        put16(kAMB, b_);
    if (i_ != oldI)
        put16(kAMI, i_);
    restartUnderline();
    return clamp;
}

// Raises or lowers the baseline by half a line and picks a smaller font of the same family; the
// call with on false undoes both. While one script is active a second start is ignored, so the
// saved values are not overwritten.
std::uint16_t Converter::script(bool on, std::uint8_t n)
{
    if (on) {
        if (scriptState_ != 0)
            return 0;
        // An even n is superscript and moves up, an odd one subscript and moves down: 120 units at
        // a spacing of 240.
        const bool superscript = (n & 1) == 0;
        const std::int32_t shift = (superscript ? -1 : 1) * (lineSpacing_ / 2);
        scriptState_ = superscript ? 2 : 1;
        std::uint16_t clamp = 0;
        b_ = clampPosition(std::int64_t{b_} + shift, clamp);
        put16(kRMB, shift);
        // Kept as a number, since the line spacing may change before the script ends and half of
        // the new one would not lead back.
        scriptUndo_ = -shift;
        const int family = familyOf(font_);
        const int low = family == kCourier ? 1 : family == kHelvetica ? 30 : 86;
        const int size = table_[static_cast<std::size_t>(font_)].pointSize;
        int index = font_;
        // Goes down the table four entries at a time, staying in the family, and stops at the
        // first size of half or less. From size 12 that is 6 or below; if there is none, the last
        // entry reached is used.
        for (int next = font_ - 4; next >= low && familyOf(next) == family; next -= 4) {
            index = next;
            if (table_[static_cast<std::size_t>(next)].pointSize * 2 <= size)
                break;
        }
        scriptFontBefore_ = font_;
        std::uint16_t status = clamp;
        if (table_[static_cast<std::size_t>(index)].pointSize < size) {
            scriptFontAfter_ = index;
            size_ = table_[static_cast<std::size_t>(index)].pointSize;
            status = std::max(status, changeFont(index, true, true));
        } else {
            scriptFontAfter_ = font_;
        }
        return status;
    }
    if (scriptState_ == 0)
        return 0;
    put16(kRMB, scriptUndo_);
    std::uint16_t clamp = 0;
    b_ = clampPosition(std::int64_t{b_} + scriptUndo_, clamp);
    scriptState_ = 0;
    scriptUndo_ = 0;
    // The old font comes back only if the script's own font is still current. A font chosen in
    // between stays.
    if (font_ == scriptFontAfter_ && scriptFontBefore_ != scriptFontAfter_) {
        size_ = table_[static_cast<std::size_t>(scriptFontBefore_)].pointSize;
        return std::max(clamp, changeFont(scriptFontBefore_, true, true));
    }
    return clamp;
}

// The position moves past the whole sequence first, so an early return still consumes it.
// Parameters are read through p, which keeps pointing at the ESC.
std::uint16_t Converter::escape(const std::uint8_t* p, std::uint32_t length)
{
    Window& w = window_;
    w.position += length;
    const std::uint8_t c = p[1];
    const std::uint8_t n = length > 2 ? p[2] : 0;
    std::uint16_t status = 0;
    switch (c) {
    case '[': return bracket(p, length - 5);
    case '-':
        if (n & 1) {
            if (!underline_) {
                underline_ = true;
                underlineStart_ = i_;
                // The end of the underline is not known yet, so the rule is first drawn to the
                // right margin. Switching off patches it to the real width: from 1440 to 2880
                // gives 1440.
                put16(kDIR, rightMargin_ - i_);
            }
        } else if (underline_) {
            patchRule(i_ - underlineStart_);
            underline_ = false;
        }
        return 0;
    case '0': lineSpacing_ = 180; put16(kSBI, lineSpacing_); return 0;
    case '1': lineSpacing_ = 140; put16(kSBI, lineSpacing_); return 0;
    case '2':
        // ESC A merely stores a spacing; it takes effect here. Without one the spacing is 240, six
        // lines to the inch.
        lineSpacing_ = escASpacing_ ? escASpacing_ : 240;
        put16(kSBI, lineSpacing_);
        return 0;
    case '3':
        if (n) {
            // n counts fractions of an inch set by verticalUnit_: 36 at 216 gives 36 * 1440 / 216
            // = 240. Zero leaves the spacing alone.
            lineSpacing_ = clampPosition(std::int64_t{n} * 1440 / verticalUnit_, status);
            put16(kSBI, lineSpacing_);
        }
        return status;
    case '4':
        // Makes the current baseline the first one of the page, unless it has reached the bottom
        // margin.
        if (b_ < bottomMargin_) {
            firstBaseline_ = b_;
            return 0;
        }
        return 210;
    case '5': autoLineFeed_ = n & 1; return 0;
    case '6': characterSet_ = 2; return 0;
    case '7': characterSet_ = 1; return 0;
    case ':': return condensed(':');
    case '=': return 0;
    case 'A':
        if (n)
            escASpacing_ = clampPosition(std::int64_t{n} * 1440 / escAUnit_, status);
        return status;
    case 'B': {
        // The 17th stop ends the list (16 are kept), the bytes after it are input.
        std::array<std::uint8_t, 16> stops{};
        status = readStops(p, length, 17, false, 14, 136, stops);
        // The array is replaced as a whole, so an empty list clears the old stops. Unused entries
        // are 0, which ends the loop in verticalTab().
        verticalTabs_ = stops;
        return status;
    }
    case 'C':
        if (n != 0) {
            // Lines are converted with the present spacing, 66 * 240 = 15840, and later spacing
            // changes leave the page length alone. Both forms also move the bottom margin to the
            // page end, undoing an earlier ESC N.
            pageLength_ = clampPosition(std::int64_t{n} * lineSpacing_, status);
            bottomMargin_ = pageLength_;
        } else if (p[3] < 43) {
            pageLength_ = clampPosition(std::int64_t{p[3]} * 1440, status);
            bottomMargin_ = pageLength_;
        } else {
            return 209;
        }
        return status;
    case 'D': {
        // The 28th stop is kept and ends the list.
        std::array<std::uint8_t, 28> stops{};
        status = readStops(p, length, 28, true, 15, 134, stops);
        tabs_ = stops;
        return status;
    }
    case 'E':
    case 'G': return emphasis(true);
    case 'F':
    case 'H': return emphasis(false);
    case 'I': return printMode(n);
    case 'J': {
        if (n == 0)
            return 0;
        std::int64_t b = std::int64_t{b_} + std::int64_t{n} * 1440 / verticalUnit_;
        if (b > pageLength_) {
            const std::int64_t overflow = b - pageLength_;
            status = write(3);
            if (status >= kStatusFatal)
                return status;
            if (firstBaseline_ <= overflow)
                return status;
            b = overflow;
        }
        closeUnderline();
        b_ = clampPosition(b, status);
        if (lineFeedReturns_)
            carriageReturn(false);
        put16(kAMB, b_);
        restartUnderline();
        return status;
    }
    case 'K': return bitImage(low16(p + 2), 60);
    case 'L':
    case 'Y': return bitImage(low16(p + 2), 120);
    case 'Z': return bitImage(low16(p + 2), 240);
    case 'N':
        if (n) {
            // Keeps n lines free at the foot: 15840 - 6 * 240 = 14400. If that does not lie below
            // the first baseline, the whole page is used.
            const std::int64_t bottom = std::int64_t{pageLength_} - std::int64_t{n} * lineSpacing_;
            bottomMargin_ = bottom > firstBaseline_ ? static_cast<std::int32_t>(bottom) : pageLength_;
        }
        return 0;
    case 'O': bottomMargin_ = pageLength_; return 0;
    case 'P': return proportional(n);
    case 'Q': return 0;
    case 'R':
        // Default stops at columns 9, 17, 25 and so on; the last, 9 + 8 * 27 = 225, still fits a
        // byte.
        for (std::size_t k = 0; k < tabs_.size(); ++k)
            tabs_[k] = static_cast<std::uint8_t>(9 + 8 * k);
        verticalTabs_ = {};
        return 0;
    case 'S': return script(true, n);
    case 'T': return script(false, 0);
    case 'W':
    case '_': return 0;
    case 'X': {
        const std::uint8_t l = p[2], r = p[3];
        // A zero leaves that margin unchanged. The left one is settled first, because the right
        // one is checked against it.
        if (l) {
            leftMargin_ = clampPosition(std::int64_t{l} * columnWidth_, status);
            if (i_ < leftMargin_)
                i_ = leftMargin_;
            put16(kSIM, leftMargin_);
        }
        if (r) {
            rightMargin_ = clampPosition(std::int64_t{r} * columnWidth_, status);
            if (rightMargin_ < leftMargin_ || rightMargin_ > pageWidth_)
                rightMargin_ = pageWidth_;
            // An open rule was drawn to the old right margin, so its length follows the new one.
            if (underline_)
                patchRule(rightMargin_ - underlineStart_);
        }
        return status;
    }
    // Steps back over the text, leaving four bytes consumed; handleByte() then prints it from the
    // window, counted by printCount_.
    case '\\': printCount_ = low16(p + 2); w.position -= length - 4; return 0;
    case '^': printCount_ = 1; return 0;
    case ']': {
        const std::int32_t b = b_ - lineSpacing_;
        if (b < 1 || b < firstBaseline_)
            return 11;   // above the first baseline
        closeUnderline();
        b_ = b;
        put16(kAMB, b_);
        restartUnderline();
        return 0;
    }
    case 'd': {
        // The distance is in 1/120 inch, hence 1440 / 120 = 12.
        const std::int64_t move = std::int64_t{low16(p + 2)} * 12;
        if (i_ + move > rightMargin_)
            put0(kBLN);
        i_ = clampPosition(std::int64_t{i_} + move, status);
        put16(kRMI, static_cast<std::int32_t>(std::min<std::int64_t>(move, kMaxPosition)));
        return status;
    }
    case 'e': {
        const std::int64_t move = std::int64_t{low16(p + 2)} * 12;
        closeUnderline();
        // A move past the left margin stops there and is sent as an absolute position; otherwise a
        // negative relative move is enough.
        if (i_ - move < leftMargin_) {
            i_ = leftMargin_;
            put16(kAMI, i_);
        } else {
            i_ -= static_cast<std::int32_t>(move);
            put16(kRMI, static_cast<std::int32_t>(-move));
        }
        restartUnderline();
        return 0;
    }
    case 'j': return 0;
    // The orientation is just noted here; no command is sent.
    case 'k': requestedOrientation_ = 0; return 0;
    case 'l': requestedOrientation_ = 1; return 0;
    case 'n': return 0;
    default: makeWarning(1107, VEXA_UNIT, __LINE__, c); return 237;
    }
}

} // namespace vexa::ppds
