// imaging/raster/ptx2asc.cpp — presentation text read back as plain text.
//
// Positions are kept wider than the stream's 16-bit values, so that no
// sequence of moves wraps them round; what would land beyond a line's 65,535
// columns, below 65,535 text units or past the converter's budget of line
// memory is dropped with a warning, and the conversion goes on.

#include "imaging/raster/ptx2asc.h"

#include "imaging/api/bytesrc.h"
#include "imaging/api/codepage.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/moparr.h"

#include <algorithm>
#include <cstring>
#include <new>

#undef VEXA_UNIT
// Turns a stream of text bytes and control sequences into lines of characters. setObject takes the
// stream's owner and the grid; getText then makes one pass, in which convert splits text from
// sequences, controlSequence decodes the sequences, act and its helpers move the position, and
// putChar stores each character where the position rounds to. The position is kept in text units
// in inline_ and baseline_, with current_ as the matching line index. A dropped character or a
// refused move only sets warning_, so getText can return text and a warning together. assembleText
// joins the lines at the end.
#define VEXA_UNIT "ptx2asc"

namespace vexa {

namespace {

constexpr std::uint8_t kControlEscape = 0x2B;        // with 0xD3, a control sequence follows
constexpr std::uint8_t kEscapeClass = 0xD3;
// The starting length of a line, not a limit: a character past column 131 makes putChar widen the
// line.
constexpr std::uint32_t kLineCapacity = 132;
constexpr std::uint32_t kLongestLine = 65535;
constexpr std::int64_t kDeepestBaseline = 65535;
// A spacing of at least 1 and a deepest baseline of 65,535 give at most 65,536 lines, or 8,650,752
// bytes at 132 each, so this budget is reached only once lines have been widened.
constexpr std::size_t kLineBudget = 16u << 20;   // bytes of lines one text may hold

// Control sequence types, their lowest (chaining) bit cleared.
enum : std::uint8_t {
    kSetInlineMargin = 0xC0,
    kSetIntercharacterAdjustment = 0xC2,
    kAbsoluteMoveInline = 0xC6,
    kRelativeMoveInline = 0xC8,
    kSetBaselineIncrement = 0xD0,
    kAbsoluteMoveBaseline = 0xD2,
    kRelativeMoveBaseline = 0xD4,
    kBeginLine = 0xD8,
    kTransparentData = 0xDA,
    kDrawInlineRule = 0xE4,
    kDrawBaselineRule = 0xE6,
    kRepeatString = 0xEE,
    kSetCodedFontLocal = 0xF0,
};

constexpr std::uint8_t kParameterTypes[] = {kSetInlineMargin,      kSetIntercharacterAdjustment, kAbsoluteMoveInline,
                                            kRelativeMoveInline,   kSetBaselineIncrement,        kAbsoluteMoveBaseline,
                                            kRelativeMoveBaseline, kDrawInlineRule,              kDrawBaselineRule,
                                            kRepeatString};

// These types start with a two-byte parameter, which controlSequence reads before it calls act. A
// type added to act must be listed here too, or its sequence is skipped without effect.
bool takesParameter(std::uint8_t type)
{
    return std::find(std::begin(kParameterTypes), std::end(kParameterTypes), type) != std::end(kParameterTypes);
}

// Rules are drawn with these; their code-page-500 forms when the text is
// translated.
constexpr std::uint8_t kUnderscore = 0x5F, kUnderscore500 = 0x6D;
constexpr std::uint8_t kBar = 0x7C, kBar500 = 0xBB;

// Takes the parameter as signed and turns negatives into 0: 0x0090 gives 144, while 0x8000 to
// 0xFFFF give 0.
std::int64_t nonNegative(std::uint16_t p) { return static_cast<std::int16_t>(p) < 0 ? 0 : p; }

} // namespace

PTX2ASC::~PTX2ASC()
{
    delete text_;
    if (output_) {
        void* block = output_;
        vexamem_Free(&block, __LINE__, VEXA_UNIT);
    }
}

Error PTX2ASC::setObject(PTextMetaobj* text, std::uint16_t lineSpacing, std::uint16_t columnWidth)
{
    if (!text)
        return VEXA_ERROR(kErrBadArgument);
    // Zero is refused because toLines and toColumns divide by these. Both checks come before
    // anything is deleted, so a refused call keeps the object held so far and leaves the new one
    // with the caller.
    if (lineSpacing == 0 || columnWidth == 0)
        return VEXA_ERROR(kErrBadArgument);
    // The object already held may be passed again, for instance with another grid; deleting it
    // then would leave text_ dangling.
    if (text != text_)
        delete text_;
    text_ = text;
    setGrid(lineSpacing, columnWidth);
    defaultLineSpacing_ = lineSpacing;
    defaultColumnWidth_ = columnWidth;
    source_ = text_->text();
    return 0;
}

Error PTX2ASC::getText(char*& text, std::uint32_t& length, bool omitRules, bool flowText)
{
    text = nullptr;
    length = 0;
    omitRules_ = omitRules;
    flowText_ = flowText;
    if (!text_)
        return VEXA_ERROR(kErrBadValue);
    clearLines();
    warning_ = 0;
    Error chain = 0;
    std::int32_t at = 0;
    if (!source_)
        return VEXA_ERROR(kErrBadValue);
    if (VEXA_PASS(chain, source_->seek(0, kSeekStart, at)))
        return chain;
    Error e = 0;
    // Growing the line list, a line or a repeat string can throw; the exception becomes an error
    // code here.
    try {
        e = convert();
    } catch (const std::bad_alloc&) {
        e = VEXA_ERROR(kErrNoMemory);
    }
    // Fonts and control sequences change the increments during a conversion. They are put back
    // before the error check, so that a failed conversion restores them too.
    setGrid(defaultLineSpacing_, defaultColumnWidth_);
    if (isError(e))
        return VEXA_SITE(e);
    text = output_;
    length = outputLength_;
    // The caller owns the buffer from here on; without this the destructor would free it a second
    // time.
    output_ = nullptr;
    outputLength_ = 0;
    return e ? e : warning_;
}

// --- the grid ---

std::int64_t PTX2ASC::toLines(std::int64_t units, bool rounding) const
{
    const std::int64_t magnitude = units < 0 ? -units : units;
    // Rounds to the nearest line with halves away from zero, on the magnitude so that both signs
    // behave alike: at a spacing of 240, 119 gives 0, 120 gives 1 and -120 gives -1.
    const std::int64_t n = rounding ? (2 * magnitude + lineSpacing_) / (2 * std::int64_t{lineSpacing_})
                                    : magnitude / lineSpacing_;
    return units < 0 ? -n : n;
}

std::int64_t PTX2ASC::toColumns(std::int64_t units, bool rounding) const
{
    const std::int64_t magnitude = units < 0 ? -units : units;
    const std::int64_t n = rounding ? (2 * magnitude + columnWidth_) / (2 * std::int64_t{columnWidth_})
                                    : magnitude / columnWidth_;
    return units < 0 ? -n : n;
}

void PTX2ASC::setGrid(std::uint16_t lineSpacing, std::uint16_t columnWidth)
{
    lineSpacing_ = lineSpacing;
    columnWidth_ = columnWidth;
    baselineIncrement_ = lineSpacing;
    setCharIncrement(columnWidth);
}

void PTX2ASC::setCharIncrement(std::int64_t value)
{
    increment_ = value;
    incrementColumns_ = toColumns(value, true);
    // A small increment still counts as one column in its own direction: -56 at a width of 144
    // rounds to 0 and becomes -1.
    if (incrementColumns_ == 0)
        incrementColumns_ = value < 0 ? -1 : 1;
}

void PTX2ASC::setAdjustment(std::int32_t adjustment)
{
    // The previous adjustment is taken out first, so that adjustments replace each other instead
    // of adding up: from 144, setting 20 gives 164, and setting 50 after that gives 194, not 214.
    std::int64_t base = increment_ - adjustment_;
    if (base <= 0)
        base = 0;
    setCharIncrement(std::min<std::int64_t>(base + adjustment, 65535));
    adjustment_ = adjustment;
}

void PTX2ASC::warn() { warning_ = makeWarning(kWarnTextOutOfBounds, VEXA_UNIT, __LINE__); }

// --- lines ---

Error PTX2ASC::appendLine()
{
    if (bytesHeld_ + kLineCapacity > kLineBudget) {
        warn();
        return warning_;
    }
    lines_.emplace_back(kLineCapacity);
    bytesHeld_ += kLineCapacity;
    return 0;
}

void PTX2ASC::clearLines()
{
    // inline_ is left alone here, because the first ensureLine or moveToBaseline on an empty list
    // sets it to the margin.
    lines_.clear();
    bytesHeld_ = 0;
    current_ = -1;
    savedLine_ = -1;
    baseline_ = 0;
}

Error PTX2ASC::ensureLine()
{
    if (current_ >= 0)
        return 0;
    if (lines_.empty()) {
        if (Error e = appendLine())
            return e;
    }
    current_ = 0;
    baseline_ = 0;
    inline_ = margin_;
    return 0;
}

Error PTX2ASC::moveToBaseline(std::int64_t position, bool rounding)
{
    const std::int64_t n = toLines(position, rounding);
    if (lines_.empty()) {
        if (Error e = appendLine())
            return e;
        inline_ = margin_;
    }
    // Lines are counted from the top on each move, and missing ones are added on the way: position
    // 480 at a spacing of 240 ends on index 2.
    current_ = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        if (current_ + 1 >= static_cast<std::int64_t>(lines_.size()) && appendLine())
            break;   // past the budget: the text stays on the last line it has
        ++current_;
    }
    baseline_ = position;
    return 0;
}

Error PTX2ASC::moveBaselineBy(std::int64_t delta)
{
    if (delta == 0)
        return 0;
    const std::int64_t target = baseline_ + delta;
    if (target < 0 || target > kDeepestBaseline) {
        warn();
        return warning_;
    }
    return moveToBaseline(target, true);
}

Error PTX2ASC::newLine()
{
    // Moves by one line spacing or more, so a smaller baseline increment cannot leave the text on
    // the same line. A refused move is only a warning, and the position still returns to the
    // margin.
    const Error e = moveBaselineBy(std::max<std::int64_t>(baselineIncrement_, lineSpacing_));
    if (!isError(e))
        inline_ = margin_;
    return e;
}

Error PTX2ASC::moveToInline(std::int64_t position)
{
    // Must come before the assignment: on an empty text ensureLine sets inline_ to the margin and
    // would overwrite the new position.
    if (Error e = ensureLine(); isError(e))
        return e;
    inline_ = position;
    return 0;
}

Error PTX2ASC::moveInlineBy(std::int64_t delta)
{
    if (delta == 0)
        return 0;
    if (Error e = ensureLine(); isError(e))
        return e;
    // Worked out after ensureLine, so that a first move in an empty text counts from the margin.
    const std::int64_t target = inline_ + delta;
    return moveToInline(target > 0 ? target : 0);
}

Error PTX2ASC::translated(std::uint8_t& byte)
{
    if (!tableMade_ || tableCodePage_ != codePage_) {
        std::uint32_t keyboard = 0;
        QueryKeyboardCodePage(keyboard);
        for (unsigned b = 0; b < 256; ++b) {
            char c = static_cast<char>(b);
            // A byte that cannot be translated does not stop the table from being built; its error
            // is stored and returned only when the text uses that byte.
            tableErrors_[b] = CodePage::translate(codePage_, keyboard, &c, 1);
            table_[b] = static_cast<std::uint8_t>(c);
        }
        tableCodePage_ = codePage_;
        tableMade_ = true;
    }
    if (Error e = tableErrors_[byte])
        return VEXA_SITE(e);
    byte = table_[byte];
    return 0;
}

Error PTX2ASC::putChar(std::uint8_t byte)
{
    Error chain = 0;
    if (VEXA_PASS(chain, ensureLine()))
        return chain;
    const std::int64_t column = toColumns(inline_, true);
    TextLine* line = current_ >= 0 && current_ < static_cast<std::int64_t>(lines_.size()) ? &lines_[current_] : nullptr;
    bool placed = line && column >= 0 && column < kLongestLine;
    if (placed && line->text.size() <= static_cast<std::size_t>(column)) {
        // Leaves room for the characters that follow: column 140 on a line of 132 bytes grows it
        // to 272. Since the column is below kLongestLine, a line cut to that length still holds
        // it.
        const std::size_t grown = std::min<std::size_t>(
            static_cast<std::size_t>(column + std::max<std::int64_t>(incrementColumns_, kLineCapacity)), kLongestLine);
        if (bytesHeld_ + (grown - line->text.size()) > kLineBudget) {
            placed = false;
        } else {
            bytesHeld_ += grown - line->text.size();
            line->text.resize(grown, ' ');
        }
    }
    if (!placed) {
        warn();   // beyond what a line or the text holds: the character is dropped
    } else {
        if (translate_ && VEXA_PASS(chain, translated(byte)))
            return chain;
        // A space does not erase a character already in place, and a zero byte is stored only in
        // flow mode. Both still count in used below, so trailing spaces reach the output.
        if (byte != ' ' && (byte != 0 || flowText_))
            line->text[static_cast<std::size_t>(column)] = static_cast<char>(byte);
        if (line->used <= column)
            line->used = static_cast<std::uint32_t>(column + 1);
    }
    // At least one column in the increment's direction.
    std::int64_t step = increment_ >= 0 ? std::max<std::int64_t>(increment_, columnWidth_)
                                        : std::min<std::int64_t>(increment_, -std::int64_t{columnWidth_});
    // The position also advances past a dropped character, so that what follows keeps its place.
    // An increment of 100 at a width of 144 advances by 144.
    inline_ += step;
    if (inline_ <= 0)
        inline_ = 0;
    return chain;
}

bool PTX2ASC::readByte(std::uint8_t& byte)
{
    std::int32_t got = 0;
    // A read error counts as the end of the data, and the conversion finishes with what came
    // before it.
    if (isError(source_->read(&byte, 1, got)))
        return false;
    return got == 1;
}

// --- the control sequences ---

Error PTX2ASC::selectFont(std::uint8_t id)
{
    PtrList* fonts = text_->fonts();
    if (!fonts || fonts->count() == 0)
        return 0;
    // Id 0xFF takes the first font of the list. An id that is not found leaves the code page and
    // the increment as they were.
    void* record = id == 0xFF ? fonts->at(0) : FindRecordById(*fonts, static_cast<std::int16_t>(id));
    if (!record)
        return 0;
    FontEntry font;
    std::memcpy(&font, record, sizeof font);
    // Bytes of a known code page are stored as they are; those of another go through the table in
    // translated, which is rebuilt when codePage_ changes.
    translate_ = !IsKnownCodePage(font.codePage);
    codePage_ = font.codePage;
    // The adjustment in force is added in, because setAdjustment later subtracts it from the
    // increment.
    if (!flowText_ && font.nominalIncrement != 0)
        setCharIncrement(std::int64_t{font.nominalIncrement} + adjustment_);
    return 0;
}

Error PTX2ASC::repeat(const std::vector<std::uint8_t>& string, std::uint16_t count)
{
    Error chain = 0;
    // count is a number of characters, not of copies: the string AB with a count of 5 gives ABABA.
    for (std::uint32_t i = 0; i < count && !string.empty(); ++i)
        if (VEXA_PASS(chain, putChar(string[i % string.size()])))
            return chain;
    return chain;
}

Error PTX2ASC::inlineRule(std::int16_t length)
{
    const std::int64_t n = toColumns(length, true);
    if (n == 0)
        return 0;
    Error chain = 0;
    if (VEXA_PASS(chain, ensureLine()))
        return chain;
    const std::int64_t saved = inline_;
    const std::uint8_t underscore = translate_ ? kUnderscore500 : kUnderscore;
    if (n > 0) {
        for (std::int64_t i = 0; i < n; ++i)
            if (VEXA_PASS(chain, putChar(underscore)))
                return chain;
    } else {
        // A rule to the left includes the current column: at 720 with length -432 and width 144,
        // start is 432 and count is 3, which fills columns 3, 4 and 5. When start is cut to 0,
        // count follows from the cut value, so the rule does not run past its origin.
        std::int64_t start = inline_ + length + columnWidth_;
        if (start <= 0)
            start = 0;
        const std::int64_t count = toColumns(inline_ + columnWidth_ - start, true);
        if (VEXA_PASS(chain, moveToInline(start)))
            return chain;
        if (!warning_)
            for (std::int64_t i = 0; i < count; ++i)
                if (VEXA_PASS(chain, putChar(underscore)))
                    return chain;
    }
    inline_ = saved;
    return chain;
}

Error PTX2ASC::baselineRule(std::int16_t length)
{
    const std::int64_t n = toLines(length, true);
    if (n == 0)
        return 0;
    const std::int64_t step = n < 0 ? -std::int64_t{lineSpacing_} : lineSpacing_;
    Error chain = 0;
    if (VEXA_PASS(chain, ensureLine()))
        return chain;
    savedLine_ = current_;
    savedBaseline_ = baseline_;
    const std::uint8_t bar = translate_ ? kBar500 : kBar;
    bool onFirstLine = false;
    for (std::int64_t i = 0; i < (n < 0 ? -n : n); ++i) {
        // putChar advances the position, so it is put back after each bar to keep the bars in one
        // column.
        const std::int64_t column = inline_;
        if (VEXA_PASS(chain, putChar(bar)))
            return chain;
        inline_ = column;
        // The first line gets its bar and the rule ends there, since a further move would go above
        // the text: from baseline 480 with length -1200 at a spacing of 240, three bars are drawn,
        // not five.
        if (onFirstLine)
            break;
        if (VEXA_PASS(chain, moveBaselineBy(step)))
            return chain;
        onFirstLine = current_ == 0;
    }
    current_ = savedLine_;
    baseline_ = savedBaseline_;
    return chain;
}

Error PTX2ASC::act(std::uint8_t type, std::uint16_t p, std::uint8_t direction, bool hasDirection)
{
    const auto signedP = static_cast<std::int16_t>(p);
    switch (type) {
    case kSetInlineMargin:
        if (!flowText_)
            margin_ = nonNegative(p);
        return 0;
    case kSetIntercharacterAdjustment: {
        const auto value = static_cast<std::int32_t>(nonNegative(p));
        // Direction 0 widens the increment and other values narrow it, except that a missing
        // direction and 0xFF both count as 0.
        const std::uint8_t d = hasDirection && direction != 0xFF ? direction : 0;
        setAdjustment(d == 0 ? value : -value);
        return 0;
    }
    case kAbsoluteMoveInline:
        if (!flowText_)
            return moveToInline(nonNegative(p));
        // In flow mode this is the one positioning move that has an effect: a move to the left of
        // the current position is taken as the end of a line.
        return nonNegative(p) < inline_ ? newLine() : 0;
    case kRelativeMoveInline:
        return flowText_ ? 0 : moveInlineBy(signedP);
    case kSetBaselineIncrement:
        // 0xFFFF keeps the present increment; without this test nonNegative would turn it into 0.
        if (!flowText_ && p != 0xFFFF)
            baselineIncrement_ = nonNegative(p);
        return 0;
    case kAbsoluteMoveBaseline:
        return flowText_ ? 0 : moveToBaseline(nonNegative(p), false);
    case kRelativeMoveBaseline:
        return flowText_ ? 0 : moveBaselineBy(signedP);
    case kDrawInlineRule:
        return omitRules_ ? 0 : inlineRule(signedP);
    case kDrawBaselineRule:
        return omitRules_ ? 0 : baselineRule(signedP);
    default:
        return 0;
    }
}

// One control sequence from its type byte on; ended is set when the data
// ran out inside it.
Error PTX2ASC::controlSequence(std::uint8_t typeByte, std::uint8_t length, bool& ended)
{
    const std::uint8_t type = typeByte & 0xFE;
    // The length counts its own byte and the type, so the caller must pass at least 2 or this
    // wraps round. The bytes 2B D3 04 C6 02 D0 leave 2 bytes and p = 720, which is column 5 at a
    // width of 144.
    std::uint32_t remaining = length - 2u;   // the bytes after the type
    std::uint8_t byte = 0;
    auto skip = [&](std::uint32_t n) {
        for (std::uint32_t i = 0; i < n; ++i)
            if (!readByte(byte)) {
                ended = true;
                return;
            }
    };
    Error chain = 0;
    if (takesParameter(type)) {
        if (remaining < 2) {
            // A sequence too short for its parameter has no effect, but its bytes are consumed so
            // that the next one is read from its true start.
            skip(remaining);
            return 0;
        }
        std::uint8_t high = 0, low = 0;
        if (!readByte(high) || !readByte(low)) {
            ended = true;
            return 0;
        }
        const auto p = static_cast<std::uint16_t>(high << 8 | low);
        remaining -= 2;
        if (type == kRepeatString) {
            if (remaining == 0)
                return 0;
            std::vector<std::uint8_t> string;
            string.reserve(remaining);
            // The whole string is read before any of it is placed, so a string cut off by the end
            // of the data places nothing.
            for (; remaining > 0; --remaining) {
                if (!readByte(byte)) {
                    ended = true;
                    return 0;
                }
                string.push_back(byte);
            }
            const auto count = static_cast<std::uint16_t>(nonNegative(p));
            return count ? repeat(string, count) : 0;
        }
        std::uint8_t direction = 0;
        bool hasDirection = false;
        if (type == kSetIntercharacterAdjustment && remaining > 0) {
            if (!readByte(direction)) {
                ended = true;
                return 0;
            }
            hasDirection = true;
            --remaining;
        }
        if (VEXA_PASS(chain, act(type, p, direction, hasDirection)))
            return chain;
        skip(remaining);
        return chain;
    }
    switch (type) {
    case kBeginLine:
        if (VEXA_PASS(chain, newLine()))
            return chain;
        skip(remaining);
        return chain;
    case kTransparentData:
        // These bytes go straight to putChar, so a 0x2B among them is a character and not an
        // escape.
        for (; remaining > 0; --remaining) {
            if (!readByte(byte)) {
                ended = true;
                return chain;
            }
            if (VEXA_PASS(chain, putChar(byte)))
                return chain;
        }
        return chain;
    case kSetCodedFontLocal:
        if (remaining == 0)
            return 0;
        if (!readByte(byte)) {
            ended = true;
            return 0;
        }
        selectFont(byte);
        skip(remaining - 1);
        return 0;
    default:
        skip(remaining);
        return 0;
    }
}

Error PTX2ASC::convert()
{
    Error chain = 0;
    std::uint8_t byte = 0;
    while (readByte(byte)) {
        if (byte != kControlEscape) {
            if (VEXA_PASS(chain, putChar(byte)))
                return chain;
            continue;
        }
        std::uint8_t next = 0;
        if (!readByte(next))
            break;   // a last 0x2B is dropped
        if (next != kEscapeClass) {
            if (VEXA_PASS(chain, putChar(kControlEscape)) || VEXA_PASS(chain, putChar(next)))
                return chain;
            continue;
        }
        // A chain of sequences: each odd type is followed by the next length byte.
        bool chained = false;
        bool ended = false;
        do {
            std::uint8_t length = 0, type = 0;
            if (!readByte(length)) {
                ended = true;
                break;
            }
            if (length < 2)
                continue;   // no type: the chain goes on as it was
            if (!readByte(type)) {
                ended = true;
                break;
            }
            chained = (type & 1) != 0;
            if (VEXA_PASS(chain, controlSequence(type, length, ended)))
                return chain;
        } while (chained && !ended);
        // Data that runs out inside a sequence is no error: the lines made so far are still
        // assembled.
        if (ended)
            break;
    }
    return assembleText();
}

Error PTX2ASC::assembleText()
{
    // An unused first line is left out together with its CR LF, as when a text opens with a
    // begin-line sequence. Later empty lines are kept.
    std::size_t first = !lines_.empty() && lines_[0].used == 0 ? 1 : 0;
    std::uint64_t total = 0;
    for (std::size_t i = first; i < lines_.size(); ++i)
        total += lines_[i].used + (i > first ? 2 : 0);
    // firstOutput_ is not touched here, so a text without characters does not cause a form feed
    // before the next one.
    if (total == 0)
        return 0;
    if (output_) {
        void* old = output_;
        vexamem_Free(&old, __LINE__, VEXA_UNIT);
        output_ = nullptr;
    }
    const bool formFeed = !firstOutput_;
    // Two lines of 5 and 3 characters take 5 + 2 + 3 = 10 bytes, or 11 with the form feed. No
    // terminating zero is added, so the length alone marks the end.
    total += formFeed ? 1 : 0;
    if (total > 0xFFFFFFF0u)
        return VEXA_ERROR(kErrNoMemory);
    void* block = nullptr;
    if (vexamem_Allocate(static_cast<std::uint32_t>(total), &block, __LINE__, VEXA_UNIT) || !block)
        return VEXA_ERROR(kErrNoMemory);
    char* out = static_cast<char*>(block);
    std::size_t at = 0;
    if (formFeed)
        out[at++] = '\f';
    for (std::size_t i = first; i < lines_.size(); ++i) {
        if (i > first) {
            out[at++] = '\r';
            out[at++] = '\n';
        }
        std::memcpy(out + at, lines_[i].text.data(), lines_[i].used);
        at += lines_[i].used;
    }
    output_ = out;
    outputLength_ = static_cast<std::uint32_t>(total);
    firstOutput_ = false;
    return 0;
}

} // namespace vexa
