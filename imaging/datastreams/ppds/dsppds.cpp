// imaging/datastreams/ppds/dsppds.cpp — the PPDS parser over the converter,
// the option checks and the converter's set-up.

#include "imaging/datastreams/ppds/dsppds.h"

#include "imaging/api/bytesrc.h"
#include "imaging/api/codepage.h"
#include "imaging/datastreams/dsmodule.h"
#include "imaging/datastreams/ppds/fontmetrics.h"
#include "imaging/datastreams/ppds/ppdsconv.h"
#include "imaging/model/metaobj.h"

#include <algorithm>
#include <cstring>
#include <new>

#undef VEXA_UNIT
// Sets up the PPDS parser and turns each scan by its converter into page objects or an error. The
// parser's constructor copies and checks the caller's text options, then builds the converter from
// that copy. parseNext lets the converter scan, with the parser itself as its argument, and
// compares the parser's index before and after to see whether anything was stored. Options and
// converter live in one state block that copies of a parser share.
#define VEXA_UNIT "dsppds"

namespace vexa {

// Every check runs, and each failure overwrites the detail, so the last one is reported: equal
// side margins give 2, but together with a font family of 9 they give 6. Font family and page size
// are also put right in the block, yet still reported as errors; bad margins and attributes are
// left as they are.
Error CheckTextOptions(TextFormatOptions& o)
{
    std::uint32_t detail = 0;
    if (o.size < kTextOptionsMinSize || o.size > kTextOptionsSize)
        detail = 1;
    if (o.leftMargin >= o.rightMargin)
        detail = 2;
    if (o.pageWidth < o.rightMargin)
        detail = 3;
    if (o.topMargin >= o.bottomMargin)
        detail = 4;
    if (o.pageLength < o.bottomMargin)
        detail = 5;
    if (o.fontFamily < 1 || o.fontFamily > 4) {
        detail = 6;
        o.fontFamily = 1;
    }
    if (o.attributes > 3)
        detail = 7;
    if (o.pageWidth > 32767) {
        detail = 9;
        o.pageWidth = 32767;
    }
    if (o.pageLength > 32767) {
        detail = 10;
        o.pageLength = 32767;
    }
    // Flags are looked at only in a block of more than 55 bytes. Ones other than the frame flag
    // are cleared with a warning, which does not affect the result.
    if (o.size > 55 && (o.flags & ~kTextFrameFlag)) {
        makeWarning(kErrBadOptionBlock, VEXA_UNIT, __LINE__, 9);
        o.flags &= kTextFrameFlag;
    }
    return detail ? makeError(kErrBadOptionBlock, VEXA_UNIT, __LINE__, detail) : 0;
}

namespace ppds {

// If the window cannot be allocated, the converter is marked unusable and the rest of the set-up
// is skipped; the caller has to ask usable() before scanning. Without options, margins and page
// size keep their initial values.
Converter::Converter(const TextFormatOptions* options, FontMetrics* metrics, std::uint32_t keyboardCodePage)
    : metrics_(metrics)
{
    usable_ = true;
    window_.buffer.reset(new (std::nothrow) std::uint8_t[kWindowCapacity]);
    if (!window_.buffer) {
        makeWarning(kErrMalformed, VEXA_UNIT, __LINE__, 260);
        usable_ = false;
        return;
    }
    window_.capacity = kWindowCapacity;
    initialFont(options, keyboardCodePage);
    if (options) {
        leftMargin_ = static_cast<std::int32_t>(options->leftMargin);
        rightMargin_ = static_cast<std::int32_t>(options->rightMargin);
        pageWidth_ = static_cast<std::int32_t>(options->pageWidth);
        pageLength_ = static_cast<std::int32_t>(options->pageLength);
        bottomMargin_ = static_cast<std::int32_t>(options->bottomMargin);
        // The first line stands one line spacing below the top margin, but no further down than
        // kMaxPosition.
        firstBaseline_ = std::min<std::int32_t>(lineSpacing_ + static_cast<std::int32_t>(options->topMargin), kMaxPosition);
        frame_ = (textOptionFlags(*options) & kTextFrameFlag) != 0;
    }
    // The stops are 9, 17, 25 and so on, eight apart.
    for (std::size_t k = 0; k < tabs_.size(); ++k)
        tabs_[k] = static_cast<std::uint8_t>(9 + 8 * k);
    // Done last, because the options may have replaced both values.
    i_ = leftMargin_;
    b_ = firstBaseline_;
}

Converter::~Converter()
{
    if (text_) {
        // The free call takes the address of a void pointer, hence the local copy.
        void* block = text_;
        vexamem_Free(&block, __LINE__, VEXA_UNIT);
    }
}

} // namespace ppds

// Held by shared pointer, so the converter goes when the last parser using it does.
struct DsPPDS::State {
    TextFormatOptions options{};
    bool hasOptions = false;
    std::unique_ptr<ppds::Converter> converter;
};

DsPPDS::DsPPDS(ByteSrc* source, const TextFormatOptions* options, FontMetrics* metrics) : DsSkel(source, 3)
{
    // A source the base class has refused leaves no state at all, which is why the accessors test
    // for it.
    if (isError(pending_))
        return;
    state_ = std::make_shared<State>();
    if (options && options->size > 0) {
        // Copies no more than the caller's block says it has and no more than this one holds;
        // members past a shorter block keep their initial values. The checks then change this
        // copy, not the caller's block.
        std::memcpy(&state_->options, options, std::min<std::uint32_t>(options->size, kTextOptionsSize));
        state_->hasOptions = true;
        // Stopping here leaves a state without a converter, and parseNext then fails.
        if (Error e = CheckTextOptions(state_->options); e && passOn(pending_, e, VEXA_UNIT, __LINE__))
            return;
    }
    // 437 stands unless the query replaces it.
    std::uint32_t keyboard = 437;
    QueryKeyboardCodePage(keyboard);
    state_->converter = std::make_unique<ppds::Converter>(state_->hasOptions ? &state_->options : nullptr,
                                                          metrics ? metrics : &FontMetrics::system(), keyboard);
}

// The copy uses the same converter, so a scan through either parser moves the converter's state
// for both.
DsPPDS::DsPPDS(const DsPPDS& other) : DsSkel(other), state_(other.state_) {}

DsPPDS::~DsPPDS() = default;

MOPipe* DsPPDS::clone()
{
    auto* copy = new DsPPDS(*this);
    if (!copy)
        makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    return copy;
}

const TextFormatOptions* DsPPDS::options() const
{
    return state_ && state_->hasOptions ? &state_->options : nullptr;
}

ppds::Converter* DsPPDS::converter() const
{
    return state_ ? state_->converter.get() : nullptr;
}

// On failure, next stays null. A fatal or incomplete scan also goes back to the page the call
// began at, while any lesser status becomes a warning and the stored objects are still delivered.
Error DsPPDS::parseNext(Metaobj*& next)
{
    next = nullptr;
    ppds::Converter* converter = this->converter();
    // Without its context or window the converter has nothing to work with.
    if (!converter || !converter->usable())
        return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    // Serves as the page to return to, as the measure of whether the scan stored anything, and as
    // the place to deliver from.
    const std::uint32_t remembered = index();
    const std::uint16_t status = converter->scan(*this);
    std::int32_t position = 0;
    Error result = 0;
    if (status >= ppds::kStatusFatal) {
        seekPage(static_cast<std::int32_t>(remembered), kSeekStart, position);
        return makeError(kErrMalformed, VEXA_UNIT, __LINE__, status);
    }
    if (status == ppds::kStatusIncomplete) {
        seekPage(static_cast<std::int32_t>(remembered), kSeekStart, position);
        return makeError(kErrDataEndedEarly, VEXA_UNIT, __LINE__, ppds::kStatusIncomplete);
    }
    if (status)
        result = makeWarning(kErrMalformed, VEXA_UNIT, __LINE__, status);
    if (index() == remembered) {
        // Nothing was stored although the input is read to its end: the
        // skeleton would ask for ever.
        return makeError(kErrBadValue, VEXA_UNIT, __LINE__);
    }
    passOn(result, deliverStored(remembered, next), VEXA_UNIT, __LINE__);
    return result;
}

} // namespace vexa
