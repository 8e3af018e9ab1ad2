// imaging/model/ptext.cpp — presentation text: its size on the grid, its
// rendering into a bitmap, its copies.

#include "imaging/model/ptext.h"

#include "imaging/api/bedsem.h"
#include "imaging/api/bytesrc.h"
#include "imaging/api/colinfo.h"
#include "imaging/api/filesrc.h"
#include "imaging/api/imagesrc.h"
#include "imaging/foundation/str.h"
#include "imaging/model/image.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/moparr.h"
#include "imaging/raster/ptextprv.h"
#include "imaging/raster/ptextren.h"
#include "imaging/raster/ras2img.h"
#include "platform/textdc.h"

#include <climits>
#include <cstring>
#include <memory>

#undef VEXA_UNIT
// Wraps one text metaobject and derives from it grid sizes, a bilevel image source, a metaobject
// pipe and independent copies. For an image, createImgSrc takes the renderer's mutex and calls
// render, which fills state_ in a fixed order for the PTextPrv and PTextRen steps and then hands
// the finished bits to a source. Constructors cannot return a failure, so they leave it in error_,
// which createImgSrc checks before drawing and duplicateData asks for after building a copy.
#define VEXA_UNIT "ptext"

namespace vexa {

namespace {

// Also the test for the end of the text: copyText takes a read that returns fewer bytes than this
// as the last one.
constexpr std::int32_t kCopyBlock = 32768;

Error prepareRendering(Error& pending)
{
    if (PTextRen::initialized())
        return 0;
    Error chain = 0;
    VEXA_PASS(chain, PTextRen::initialize());
    // Any nonzero result is kept, not just what isError accepts, and createImgSrc later refuses to
    // draw because of it.
    if (chain)
        pending = chain;
    return chain;
}

// Scales by grid pixels per inch over units per inch and drops the fraction: with units half as
// fine as the grid, 100 becomes 200. Units that already match the grid, or have no positive
// resolution, leave the size as it is.
std::int32_t onGrid(std::int32_t size, const Resolution& units)
{
    const double perInch = units.convert(kUnitInch).value();
    if (perInch == static_cast<double>(kTextGridPerInch) || perInch <= 0)
        return size;
    const double pixels = static_cast<double>(size) * kTextGridPerInch / perInch;
    // Converting a double outside the range of int is undefined, so both ends are clamped before
    // the cast.
    if (pixels >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (pixels <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<std::int32_t>(pixels);
}

// The grid pixels of one text unit as a reduced fraction; false for units
// that give none.
bool ratioOf(const Resolution& units, std::int32_t& numerator, std::int32_t& denominator)
{
    const double perInch = units.convert(kUnitInch).value();
    // Written as a negation so that a NaN is refused too.
    if (!(perInch > 0))
        return false;
    const Ration r = Float(static_cast<double>(kTextGridPerInch) / perInch).toRation();
    numerator = r.numerator();
    denominator = r.denominator();
    // A fraction with a zero on either side is refused, and render then stops before it draws.
    return numerator != 0 && denominator != 0;
}

// The whole text data into memory: one block when it fits, else a store of
// blocks.
Error copyText(ByteSrc& from, ByteSrc*& copy)
{
    copy = nullptr;
    std::int32_t at = 0;
    if (Error e = from.seek(0, 0, at); isError(e))
        return VEXA_SITE(e);
    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[kCopyBlock]);
    if (!block)
        return VEXA_ERROR(kErrNoMemory);
    std::int32_t got = 0;
    if (Error e = from.read(block.get(), kCopyBlock, got); isError(e))
        return VEXA_SITE(e);
    // A text of exactly 32768 bytes fills the block and goes to the store: the next read gives 0
    // bytes, an empty write follows, and the loop ends.
    if (got < kCopyBlock) {
        void* exact = nullptr;
        // Asks for at least one byte, so an empty text also gets a real block, though its length
        // is still passed on as 0.
        if (vexamem_Allocate(static_cast<std::uint32_t>(got > 0 ? got : 1), &exact, __LINE__, VEXA_UNIT) || !exact)
            return VEXA_ERROR(kErrNoMemory);
        if (got > 0)
            std::memcpy(exact, block.get(), static_cast<std::size_t>(got));
        auto* buffered = new BuffSrc(exact, got > 0 ? got : 0, true);
        if (!buffered)
            return VEXA_ERROR(kErrNoMemory);
        if (Error e = buffered->pendingError(); isError(e)) {
            delete buffered;
            return VEXA_SITE(e);
        }
        copy = buffered;
        return 0;
    }
    auto* store = new VMSrc();
    if (!store)
        return VEXA_ERROR(kErrNoMemory);
    Error chain = 0;
    for (;;) {
        if (VEXA_PASS(chain, store->write(block.get(), got)))
            break;
        if (got < kCopyBlock)
            break;
        if (VEXA_PASS(chain, from.read(block.get(), kCopyBlock, got)))
            break;
    }
    if (isError(chain)) {
        delete store;
        return chain;
    }
    // Writing left the position at the end; readers of the copy expect the first byte.
    VEXA_PASS(chain, store->seek(0, 0, at));
    copy = store;
    return chain;
}

} // namespace

// Takes over the metaobject, which the destructor deletes.
PText::PText(PTextMetaobj* metaobject) : PData(kSimKindPresText), meta_(metaobject)
{
    prepareRendering(error_);
}

PText::PText(PtrList* fonts, ByteSrc* text, std::int32_t width, std::int32_t height, const Resolution& xUnits,
             const Resolution& yUnits)
    : PData(kSimKindPresText)
{
    prepareRendering(error_);
    meta_ = new PTextMetaobj(NLStr("", 850), text, fonts, width, height, xUnits, yUnits);
    // The metaobject has made its own copy of the list, so the one handed in ends here.
    delete fonts;
    if (!meta_) {
        delete text;
        error_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    // An error from preparing the renderer came first and is not overwritten.
    if (Error e = meta_->queryError(); e && !error_)
        VEXA_PASS(error_, e);
}

PText::~PText()
{
    if (drawing_) {
        // Both are plain pointers inside drawing_, so they must go before it does.
        delete drawing_->dc;
        delete[] drawing_->advances;
    }
    delete drawing_;
    delete[] state_.charWidths;
    delete meta_;
}

void PText::querySize(std::int32_t& width, std::int32_t& height) const
{
    width = height = 0;
    if (!meta_)
        return;
    width = onGrid(meta_->width(), meta_->xUnits());
    height = onGrid(meta_->height(), meta_->yUnits());
}

Error PText::queryExtents(std::int32_t unit, Ration& width, Ration& height) const
{
    std::int32_t w = 0, h = 0;
    querySize(w, h);
    // querySize has already converted to the grid, so the extents are worked out from the grid's
    // resolution and not from the metaobject's units.
    const Resolution grid(static_cast<double>(kTextGridPerInch), kUnitInch);
    width = pixelExtent(w, grid, unit);
    height = pixelExtent(h, grid, unit);
    return 0;
}

Error PText::queryName(Str& name) const
{
    if (!meta_)
        return error_ ? error_ : VEXA_ERROR(kErrBadValue);
    return VEXA_SITE(meta_->copyName(name));
}

Error PText::queryContentRect(Rect& rect) const
{
    std::int32_t w = 0, h = 0;
    querySize(w, h);
    rect = Rect{0, w, 0, h};
    return 0;
}

Error PText::createImgSrc(const RasterRequest& request, ImgSrc*& source)
{
    source = nullptr;
    if (error_)
        return error_;
    if (!meta_ || !request.map || !request.colour)
        return VEXA_ERROR(kErrBadArgument);
    BedSem* mutex = PTextRen::textMutex();
    if (!mutex)
        return VEXA_ERROR(kErrBadValue);
    // Waits without limit. render reports failures by its return value, so the single release
    // below covers each of its exits.
    if (Error e = mutex->request(BedSem::kNoLimit); isError(e))
        return VEXA_SITE(e);
    const Error e = render(request, source);
    mutex->release();
    return e;
}

// Runs with the text mutex held. Order matters: the map must be in state_ before the target area
// is computed, and drawing must be done before the bits are fetched.
Error PText::render(const RasterRequest& request, ImgSrc*& source)
{
    if (Error e = PTextPrv::prepare(*this))
        return VEXA_SITE(e);
    TextState& s = state_;
    s.naturalSize = request.targetOption == 1 && request.value4 == 1 ? 1 : 0;
    s.map = *request.map;
    if (!ratioOf(meta_->xUnits(), s.inlineNumerator, s.inlineDenominator) ||
        !ratioOf(meta_->yUnits(), s.baselineNumerator, s.baselineDenominator))
        return VEXA_ERROR(kErrBadValue);
    s.targetArea = s.map.mapRect(s.textArea);
    // An area that the map shrinks to nothing becomes one pixel, so there is still a bitmap to
    // make.
    if (s.targetArea.isEmpty())
        s.targetArea = Rect{0, 1, 0, 1};
    PTextPrv::selectFont(*this);
    if (s.verticalSize != 0)
        s.baselineIncrement = 240;
    Error chain = 0;
    void* block = nullptr;
    // Every exit from here on goes through this: it ends the bitmap, even if beginBitmap failed,
    // and frees the block unless that has been given away.
    auto finish = [&] {
        PTextRen::endBitmap(*this);
        if (block)
            vexamem_Free(&block, __LINE__, VEXA_UNIT);
        return chain;
    };
    if (VEXA_PASS(chain, PTextRen::beginBitmap(*this)))
        return finish();
    std::uint32_t bytesPerLine = 0;
    if (VEXA_PASS(chain, ImgUtl::bytesPerLine(1, static_cast<std::uint32_t>(s.targetArea.width), bytesPerLine, 4)))
        return finish();
    // Counted in 64 bits: a text area scaled by the map can pass what 32 bits hold.
    const std::uint64_t bytes = std::uint64_t{bytesPerLine} * static_cast<std::uint32_t>(s.targetArea.height);
    // The size is later passed as a signed 32-bit count, hence the limit: 40000 bytes a line times
    // 60000 lines is 2,400,000,000, above 2,147,483,647, and is reported as lack of memory.
    if (bytes == 0 || bytes > 0x7FFFFFFFu) {
        chain = VEXA_ERROR(kErrNoMemory);
        return finish();
    }
    if (vexamem_Allocate(static_cast<std::uint32_t>(bytes), &block, __LINE__, VEXA_UNIT) || !block) {
        // Keeps finish from freeing a block that was not allocated.
        block = nullptr;
        chain = VEXA_ERROR(kErrNoMemory);
        return finish();
    }
    if (VEXA_PASS(chain, PTextPrv::drawText(*this)))
        return finish();
    if (VEXA_PASS(chain, PTextRen::getBits(*this, block, static_cast<std::uint32_t>(bytes))))
        return finish();
    ColInfo bilevel(kColourBilevel);
    // The bitmap is at target scale already; only the map's offsets remain.
    const Map placed(1.0, s.map.xOffset(), 1.0, s.map.yOffset());
    // The request is const, so the changed map goes into a copy.
    RasterRequest target = request;
    target.map = &placed;
    const double unscaled[2] = {1.0, 1.0};
    auto* made = new BufImSrc(block, static_cast<std::int32_t>(bytes), 1, bilevel, s.targetArea, unscaled, &target);
    block = nullptr;   // the source has it, in every outcome
    if (!made) {
        chain = VEXA_ERROR(kErrNoMemory);
        return finish();
    }
    if (VEXA_PASS(chain, made->pendingError())) {
        delete made;
        return finish();
    }
    source = made;
    return finish();
}

Error PText::createMOSource(std::uint32_t, MOPipe*& pipe)
{
    pipe = nullptr;
    auto* made = new PTextMOS(this);
    if (!made)
        return VEXA_ERROR(kErrNoMemory);
    if (Error e = made->pendingError(); isError(e)) {
        delete made;
        return VEXA_SITE(e);
    }
    pipe = made;
    return 0;
}

Error PText::queryByteSize(std::uint32_t& bytes) const
{
    bytes = 0;
    // Without a text the answer is 0 bytes, together with whatever error is pending, which may be
    // none.
    if (!meta_ || !meta_->text())
        return error_;
    // Finding the length means seeking to the end; a clone does that so the text's own position is
    // not moved.
    std::unique_ptr<ByteSrc> copy(meta_->text()->clone());
    if (!copy)
        return VEXA_ERROR(kErrNoMemory);
    std::int32_t end = 0;
    if (Error e = copy->seek(0, 2, end); isError(e))
        return VEXA_SITE(e);
    bytes = static_cast<std::uint32_t>(end > 0 ? end : 0);
    return 0;
}

// Ownership moves outward as the copy is built: the text goes into the metaobject, and that into
// the new PText. Each failure therefore deletes only the outermost object made so far.
Error PText::duplicateData(PData*& copy) const
{
    copy = nullptr;
    if (!meta_)
        return error_ ? error_ : VEXA_ERROR(kErrBadValue);
    ByteSrc* text = nullptr;
    if (meta_->text()) {
        if (Error e = copyText(*meta_->text(), text); isError(e))
            return e;
    }
    NLStr name;
    if (Error e = meta_->copyName(name); isError(e)) {
        delete text;
        return VEXA_SITE(e);
    }
    // The metaobject copies the fonts entry by entry.
    auto* meta = new PTextMetaobj(name, text, meta_->fonts(), meta_->width(), meta_->height(), meta_->xUnits(),
                                  meta_->yUnits());
    if (!meta) {
        delete text;
        return VEXA_ERROR(kErrNoMemory);
    }
    Error chain = 0;
    if (VEXA_PASS(chain, meta->queryError())) {
        delete meta;
        return chain;
    }
    auto* made = new PText(meta);
    if (!made) {
        delete meta;
        return VEXA_ERROR(kErrNoMemory);
    }
    if (VEXA_PASS(chain, made->queryError())) {
        delete made;
        return chain;
    }
    copy = made;
    // Can be nonzero although the copy was made, if a step gave a result that does not count as an
    // error.
    return chain;
}

} // namespace vexa
