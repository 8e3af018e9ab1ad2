// imaging/datastreams/ppds/ppdsseq.cpp — the ESC [ sequences: double height,
// paper and envelopes, initial conditions, positions, margins, the code
// page, the vertical units and the position stack.
//
// A sequence is ESC [ command L(2, low byte first) and L data bytes, and lies
// whole in the window when it gets here; p points at its ESC, so the data
// begin at p[5]. Values inside the data are high byte first unless noted.

#include "imaging/datastreams/ppds/ppdsconv.h"

#include <algorithm>

namespace vexa::ppds {

namespace {

// Sheet dimensions in 1/1440 inch, length first: 15840 by 12240 is 11 by 8.5 inches.
struct Size {
    std::int32_t length, width;
};
// Both tables are indexed by the size code less one, so codes must be checked to be 1 to 6 before
// use.
constexpr Size kPaper[6] = {{15840, 12240}, {20160, 12240}, {14544, 10368}, {16848, 11908}, {15120, 10440}, {11908, 8395}};
constexpr Size kEnvelope[6] = {{10800, 5577}, {12787, 5580}, {13680, 5932}, {12470, 6235}, {12988, 9187}, {14169, 9979}};

// Counterpart of low16() for data with the high byte first.
std::uint16_t high16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

// Accepts the divisions of an inch that bracketUnits() may store. Zero is not among them, which
// matters because ESC A, ESC 3 and ESC J divide by the stored values.
bool acceptedUnit(std::uint32_t v)
{
    for (std::uint32_t u : {48u, 72u, 96u, 120u, 144u, 180u, 216u, 240u, 300u, 720u, 1200u, 1440u})
        if (v == u)
            return true;
    return false;
}

} // namespace

// Gives the distances that margins and some absolute positions are counted from. Mode 1 has the
// two values of mode 0 exchanged, and mode 3 counts from the edge itself.
void Converter::offsets(std::int32_t& horizontal, std::int32_t& vertical) const
{
    switch (offsetMode_) {
    case 0: horizontal = 360; vertical = 90; break;
    case 3: horizontal = vertical = 0; break;
    default: horizontal = 90; vertical = 360; break;
    }
}

// AMI and AMB for what moved; an underline closed when the baseline changed
// or the position went left of its start, and started again after.
void Converter::moveTo(bool setI, std::int32_t i, bool setB, std::int32_t b)
{
    // Worked out before i_ and b_ are overwritten, since it compares with the old values. A move
    // to the right on the same baseline leaves the rule open, so it spans the gap.
    const bool breakRule = underline_ && ((setB && b != b_) || (setI && i < underlineStart_));
    if (breakRule)
        closeUnderline();
    if (setI) {
        i_ = i;
        put16(kAMI, i_);
    }
    if (setB) {
        b_ = b;
        put16(kAMB, b_);
    }
    if (breakRule)
        restartUnderline();
}

// Picks the handler by the command byte. l counts the data bytes alone, and a handler must test it
// before reading one, as bytes past it belong to the next input.
std::uint16_t Converter::bracket(const std::uint8_t* p, std::uint32_t l)
{
    switch (p[2]) {
    case '@':
        if (l != 3 && l != 4)
            return 133;
        switch (p[7]) {
        case 0: case 1: case 2: return 0;
        case 16: case 17: case 18: doubleHeight_ = false; return 0;
        case 32: case 33: case 34: doubleHeight_ = true; return 0;
        default: return 132;
        }
    case 'F': return bracketPaper(p, l);
    case 'I': return fontById(p, l);
    case 'K': return bracketInitial(p, l);
    case 'Q': return bracketPosition(p, l);
    case 'S': return bracketMargins(p, l);
    case 'T':
        // The code page is in the third and fourth data bytes, so at least four are needed. The
        // 244 for a shorter sequence is high enough to end the loop in scan().
        if (l > 3) {
            codePage_ = high16(p + 7);
            return 0;
        }
        return 244;
    case '\\': return bracketUnits(p, l);
    case 'h': case 'i': case 'l': case 'm': case 'w': return 0;
    case 'j': return bracketStack(p, l);
    default: makeWarning(1107, "pp2ptseq", __LINE__, p[2]); return 238;
    }
}

// Changes the page size and then repairs the margins that no longer fit, each repair raising its
// own status; the highest is returned. With three data bytes or fewer only the envelope flag is
// set.
std::uint16_t Converter::bracketPaper(const std::uint8_t* p, std::uint32_t l)
{
    if (l < 2)
        return 0;
    const std::uint8_t kind = p[6];
    if (kind == 0)
        return 0;
    if (kind > 2)
        return 217;
    envelope_ = kind == 2;
    if (l <= 3)
        return 0;
    const std::uint8_t code = p[8];
    if (code < 1 || code > 6)
        return 208;
    Size size = (kind == 1 ? kPaper : kEnvelope)[code - 1];
    // Paper is turned for orientation 1, while envelopes keep the dimensions of the table.
    if (kind == 1 && orientation_ == 1)
        std::swap(size.length, size.width);
    std::uint16_t status = 0;
    std::int32_t horizontal = 0, vertical = 0;
    offsets(horizontal, vertical);
    // The bottom margin keeps its distance from the page end: 14400 on a page of 15840 is 1440
    // away, so a page of 20160 gives 18720.
    const std::int32_t fromEnd = pageLength_ - bottomMargin_;
    pageLength_ = size.length;
    pageWidth_ = size.width;
    if (pageLength_ - fromEnd < firstBaseline_ || fromEnd < 0) {
        bottomMargin_ = pageLength_ - vertical;
        status = std::max<std::uint16_t>(status, 131);
    } else {
        bottomMargin_ = pageLength_ - fromEnd;
    }
    // Comes before the right margin, which is tested against the left one.
    if (leftMargin_ > pageWidth_) {
        leftMargin_ = horizontal;
        put16(kSIM, leftMargin_);
        status = std::max<std::uint16_t>(status, 179);
    }
    if (rightMargin_ > pageWidth_ || rightMargin_ <= leftMargin_) {
        rightMargin_ = pageWidth_ - horizontal;
        status = std::max<std::uint16_t>(status, 178);
    }
    if (firstBaseline_ > bottomMargin_) {
        firstBaseline_ = vertical;
        status = std::max<std::uint16_t>(status, 130);
    }
    return status;
}

// Resets the modes to defaults and then lets the optional data bytes override them, as far as l
// reaches. The refusals stand first, so a rejected sequence changes nothing.
std::uint16_t Converter::bracketInitial(const std::uint8_t* p, std::uint32_t l)
{
    if (l > 2 && p[7] > 1)
        return kStatusFatal;
    // Without data the id counts as 0. Ids 0, 1, 4 to 7, 254 and 255 are accepted.
    const std::uint8_t id = l > 0 ? p[5] : 0;
    if (id == 2 || id == 3 || (id >= 8 && id <= 253))
        return 138;
    std::uint16_t status = 0;
    lineFeedReturns_ = false;
    autoLineFeed_ = id == 0 || id == 1 || id == 6 || id == 254;
    characterSet_ = 2;
    offsetMode_ = 0;
    keepFont_ = false;
    initialFontCode_ = 1;
    requestedOrientation_ = 0;
    defaultCodePage_ = 437;
    if (autoLineFeed_)
        defaultFont_ = 13;
    // The top bit says that the flags count. With 0x92 line feeds return, automatic line feed is
    // off, the character set is 1 and the spacing 180.
    if (l >= 4 && (p[8] & 0x80)) {
        const std::uint8_t b = p[8];
        offsetMode_ = (b & 0x20) ? 3 : orientation_ == 1 ? 1 : 0;
        lineFeedReturns_ = (b & 0x10) != 0;
        autoLineFeed_ = (b & 0x08) != 0;
        characterSet_ = (b & 0x04) ? 2 : 1;
        lineSpacing_ = (b & 0x02) ? 180 : 240;
        put16(kSBI, lineSpacing_);
    }
    if (l >= 5 && (p[9] & 0x80))
        keepFont_ = ((p[9] >> 5) & 3) != 1;
    if (l > 5) {
        // Codes from 100 up are treated as 0, which like other unlisted codes chooses font 13 and
        // code page 437.
        initialFontCode_ = p[10] >= 100 ? 0 : p[10];
        if (!keepFont_) {
            struct Choice {
                int index;
                std::uint16_t codePage;
            };
            Choice c{13, 437};
            switch (initialFontCode_) {
            case 2: c = {9, 437}; break;
            case 3: c = {1, 437}; break;
            case 4: c = {55, 437}; break;
            case 6: c = {9, 850}; break;
            case 7: c = {1, 850}; break;
            case 8: c = {55, 850}; break;
            case 9: c = {14, 437}; break;
            case 10: c = {14, 850}; break;
            default: break;
            }
            defaultFont_ = c.index;
            defaultFamily_ = c.index == 55 ? kHelvetica : kCourier;
            defaultCodePage_ = c.codePage;
        }
    }
    if (l >= 7 && (p[11] & 0x80)) {
        // Bits 3 to 5 give the number of bytes before the size code. For 0x88 k is 1, so the code
        // is at p[13] and l must be at least 9. k also selects the table: up to 2 paper, above
        // that envelopes.
        const std::uint32_t k = (p[11] >> 3) & 7;
        if (l >= k + 8) {
            const std::uint8_t code = p[12 + k];
            if (code != 0) {
                if (code > 6) {
                    status = std::max<std::uint16_t>(status, 180);
                } else {
                    const Size size = (k <= 2 ? kPaper : kEnvelope)[code - 1];
                    pageLength_ = size.length;
                    pageWidth_ = size.width;
                    // The margins are opened to the full new page, unlike in bracketPaper(), which
                    // tries to keep them.
                    bottomMargin_ = pageLength_;
                    rightMargin_ = pageWidth_;
                }
            }
        }
        requestedOrientation_ = p[11] & 1;
    }
    return status;
}

// Reads a mode, a unit and up to two values, scales them to 1/1440 inch and lets moveTo() go
// there. Unknown modes count as 0, a move relative to the current position.
std::uint16_t Converter::bracketPosition(const std::uint8_t* p, std::uint32_t l)
{
    std::uint8_t mode = l > 0 ? p[5] : 0;
    if ((mode >= 5 && mode <= 7) || mode > 11)
        mode = 0;
    const std::uint8_t unit = l > 1 ? p[6] : 0;
    std::int64_t h = 0, v = 0;
    if (mode <= 4) {
        if (l < 6)
            return 213;
        // Modes 3 and 4 are the signed forms of 0 and 1, so they can also move left or up.
        const bool signedValues = mode == 3 || mode == 4;
        h = signedValues ? static_cast<std::int16_t>(high16(p + 7)) : high16(p + 7);
        v = signedValues ? static_cast<std::int16_t>(high16(p + 9)) : high16(p + 9);
    } else if (mode >= 9) {
        if (l < 4)
            return 213;
        // Modes 9 to 11 carry one value. It is put in both variables, and the mode decides which
        // one is used.
        h = v = high16(p + 7);
    }
    auto scale = [&](std::int64_t value, bool vertical) -> std::int64_t {
        switch (unit) {
        case 1: return value;
        // Unit 2 is 1/1200 inch: 600 becomes 720. Units not listed count columns across and lines
        // down, at the present width and spacing.
        case 2: return value * 1440 / 1200;
        case 3: return value * 1440 / 720;
        case 4: return value * 1440 / 300;
        default: return value * (vertical ? lineSpacing_ : columnWidth_);
        }
    };
    h = scale(h, false);
    v = scale(v, true);
    std::int32_t horizontal = 0, vertical = 0;
    offsets(horizontal, vertical);
    std::int64_t i = i_, b = b_;
    bool setI = false, setB = false;
    switch (mode) {
    case 0: case 3: i += h; b += v; setI = setB = true; break;
    case 1: case 4: i = leftMargin_ + h; b = firstBaseline_ + v; setI = setB = true; break;
    case 2: i = horizontal + h; b = vertical + v; setI = setB = true; break;
    case 8: i = leftMargin_; setI = true; break;
    case 9: b = firstBaseline_ + v; setB = true; break;
    case 10: i = horizontal + h; setI = true; break;
    case 11: b = vertical + v; setB = true; break;
    default: break;
    }
    // A signed move that ends off the page is refused with 213 and nothing moves; clampPosition()
    // would have turned it into 0 unnoticed.
    if ((mode == 3 || mode == 4) && (i < 0 || b < 0))
        return 213;
    std::uint16_t status = 0;
    moveTo(setI, clampPosition(i, status), setB, clampPosition(b, status));
    return status;
}

// Up to four values, first baseline, bottom, left and right, each taken only if l covers it, so a
// short sequence leaves the later margins alone. With offset mode 0 a left value of 1080 gives 360
// + 1080 = 1440.
std::uint16_t Converter::bracketMargins(const std::uint8_t* p, std::uint32_t l)
{
    std::int32_t horizontal = 0, vertical = 0;
    offsets(horizontal, vertical);
    std::uint16_t status = 0;
    if (l > 1)
        firstBaseline_ = clampPosition(std::int64_t{vertical} + high16(p + 5), status);
    if (l > 3)
        bottomMargin_ = clampPosition(std::int64_t{vertical} + high16(p + 7), status);
    if (l > 5)
        leftMargin_ = clampPosition(std::int64_t{horizontal} + high16(p + 9), status);
    if (l > 7)
        rightMargin_ = clampPosition(std::int64_t{horizontal} + high16(p + 11), status);
    if (bottomMargin_ > pageLength_) {
        bottomMargin_ = pageLength_;
        status = std::max<std::uint16_t>(status, 129);
    }
    if (leftMargin_ > pageWidth_) {
        leftMargin_ = horizontal;
        status = std::max<std::uint16_t>(status, 176);
    }
    // Sent after the check above, so that the output gets the corrected margin.
    if (l > 5)
        put16(kSIM, leftMargin_);
    if (rightMargin_ > pageWidth_ || rightMargin_ <= leftMargin_) {
        rightMargin_ = pageWidth_;
        status = std::max<std::uint16_t>(status, 175);
    }
    if (firstBaseline_ > bottomMargin_) {
        firstBaseline_ = vertical;
        status = std::max<std::uint16_t>(status, 128);
    }
    // A position above or left of the new margins is pulled to them; one already inside stays
    // where it is.
    const bool moveB = b_ < firstBaseline_, moveI = i_ < leftMargin_;
    moveTo(moveI, leftMargin_, moveB, firstBaseline_);
    return status;
}

// Sets the fractions of an inch used by later ESC A, ESC 3 and ESC J; spacings already computed
// stay. These values are low byte first. Zero keeps the old unit, and a value not accepted falls
// back to 216 or 72 with a status.
std::uint16_t Converter::bracketUnits(const std::uint8_t* p, std::uint32_t l)
{
    std::uint16_t status = 0;
    if (l >= 4) {
        const std::uint32_t v = low16(p + 7);
        if (v != 0) {
            if (acceptedUnit(v)) {
                verticalUnit_ = v;
            } else {
                status = 220;
                verticalUnit_ = 216;
            }
        }
    }
    // The first value is the unit of ESC A.
    if (l >= 2) {
        const std::uint32_t v = low16(p + 5);
        if (v != 0) {
            if (acceptedUnit(v)) {
                escAUnit_ = v;
            } else {
                status = std::max<std::uint16_t>(status, 219);
                escAUnit_ = 72;
            }
        }
    }
    return status;
}

// Codes 0 to 3 work on a stack and 4 to 127 on numbered slots, both in the same arrays. A push to
// depth 5 therefore overwrites slot 5.
std::uint16_t Converter::bracketStack(const std::uint8_t* p, std::uint32_t l)
{
    const std::uint8_t c = l > 0 ? p[5] : 0;
    bool restoreI = false, restoreB = false;
    std::int32_t i = i_, b = b_;
    if (c > 3) {
        if (c >= 128)
            return 139;
        // The upper bits are the slot, 1 to 31, and the low two the action: code 22 is slot 5 and
        // action 2, restoring the baseline alone.
        const std::size_t slot = c / 4;
        switch (c & 3) {
        case 0: savedI_[slot] = i_; savedB_[slot] = b_; return 0;
        case 1: restoreI = true; break;
        case 2: restoreB = true; break;
        default: restoreI = restoreB = true; break;
        }
        i = savedI_[slot];
        b = savedB_[slot];
    } else {
        if (c == 0) {
            // The depth reaches 31 at most, the highest index used by the slots too. A push onto a
            // full stack is ignored without a status.
            if (stackDepth_ <= 30) {
                ++stackDepth_;
                savedI_[stackDepth_] = i_;
                savedB_[stackDepth_] = b_;
            }
            return 0;
        }
        if (stackDepth_ == 0)
            return 218;
        i = savedI_[stackDepth_];
        b = savedB_[stackDepth_];
        restoreI = c == 1 || c == 3;
        restoreB = c == 2 || c == 3;
        // Codes 1 and 2 restore one coordinate and leave the entry on the stack; restoring both
        // with 3 removes it.
        if (c == 3)
            --stackDepth_;
    }
    moveTo(restoreI, i, restoreB, b);
    return 0;
}

} // namespace vexa::ppds
