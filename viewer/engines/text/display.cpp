// viewer/engines/text/display.cpp — a page laid onto the caller's device
// context: the fit codes that choose the part of the page, the part of the
// device and the scale, and the page copied into bitmaps and metafiles.

#include "viewer/engines/text/docview.h"
#include "viewer/engines/text/engine.h"
#include "viewer/engines/text/fit.h"

#include "viewer/engines/manager/devicecontext.h"
#include "viewer/engines/thumbnails/thumbnailfile.h"

#include "platform/gdisurface.h"
#include "platform/slot.h"

#include <memory>

// C linkage keeps the names unmangled and default visibility keeps them exported, so a host can
// look them up by name.
#define LUMOTEXT_EXPORT extern "C" __attribute__((visibility("default")))

namespace lumotext {
namespace {

namespace gdi = plat::gdi;

// Both limits are handed out by the exports below, but show() itself applies only the upper one.
constexpr std::int32_t kMinScale = 50, kMaxScale = 5000;
// The screen's logical pixels per inch.
constexpr std::int32_t kScreenDpi = 96;

using BitmapPtr = std::unique_ptr<gdi::Bitmap, void (*)(gdi::Bitmap*)>;

} // namespace

// The record works both ways: the caller's fit, scale and rectangles go in, and the fitted values
// come back in it. An answer of 1 does not mean that something was painted, since an empty fit,
// noPaint and a missing surface also give 1.
std::int32_t PageObject::show(QzShowRecord& r)
{
    std::int32_t W = 0, H = 0;
    if (r.extra != 0) {
        if (!getSize(W, H))
            return 0;
        // The caller's destination becomes the part of the page to show, and the new destination
        // is the full page size. The source must be copied first, because the next assignment
        // overwrites the rectangle it comes from.
        r.scale = 1000;
        r.fit = 100;
        r.source = r.destination;
        r.destination = {0, 0, W, H};
    }
    if (r.fit < 100 || r.fit > 107) {
        setLastError(kErrNotSupported);
        return 0;
    }
    // Fit 100 works with the caller's own scale, so zero is refused here; the other codes pass
    // this check with any scale.
    if (r.fit == 100 && r.scale == 0) {
        setLastError(kErrBadArgument);
        return 0;
    }
    if (!getSize(W, H))
        return 0;
    switch (fitPage(r, W, H)) {
    case Fit::draw: break;
    case Fit::nothingToDraw: return 1;
    case Fit::zeroExtent: setDetail(kDetailZeroExtent); return 0;
    case Fit::unknownCode: setLastError(kErrNotSupported); return 0;
    case Fit::outside: return 0;
    }
    // The cap comes after the fit and changes the scale alone: a fitted 8000 goes back as 5000,
    // while both rectangles stay as fitPage left them.
    if (r.scale > kMaxScale)
        r.scale = kMaxScale;
    // The return sits after the fit, so a caller can ask for the resulting rectangles and scale
    // without drawing.
    if (r.noPaint)
        return 1;
    qzimg::DeviceContext* dc = plat::Slot<qzimg::DeviceContext>::fromId(r.dc).get();
    if (!dc || !dc->surface)
        return 1;
    return file->view->showPage(*dc->surface, pageHandle, r.source, r.destination) ? 1 : 0;
}

// Returns a bitmap the caller owns and must free with gdi::deleteObject, or null with nothing left
// to free. cx and cy are not checked here, so callers pass positive sizes.
gdi::Bitmap* PageObject::renderToBitmap(const QzRect& source, std::int32_t cx, std::int32_t cy)
{
    if (!file) {
        setDetail(kDetailNoFile);
        return nullptr;
    }
    if (!pageHandle) {
        setDetail(kDetailPageNotOpen);
        return nullptr;
    }
    // The rectangle is a part of the page in page pixels, all four sides
    // alike, stretched onto the whole bitmap.
    if (source.right <= source.left || source.bottom <= source.top) {
        setDetail(kDetailZeroExtent);
        return nullptr;
    }
    std::unique_ptr<gdi::Dc> memory(gdi::Dc::createMemory(gdi::DeviceKind::trueColour));
    // Without a memory context the bitmap is null too, so the one check below covers both
    // failures.
    BitmapPtr bitmap(memory ? screenBitmap(*memory, cx, cy) : nullptr, gdi::deleteObject);
    if (!bitmap) {
        setLastError(kErrNoMemory);
        return nullptr;
    }
    memory->select(bitmap.get());
    // Whatever showPage leaves untouched stays white.
    memory->fillRect({0, 0, cx, cy}, gdi::WHITE_BRUSH);
    const bool drawn = file->view->showPage(*memory, pageHandle, source, QzRect{0, 0, cx, cy});
    // The bitmap is taken out of the context before either goes away. If drawing failed, the
    // bitmap is destroyed first, being declared last, and must not still be selected then.
    memory->select(nullptr);
    return drawn ? bitmap.release() : nullptr;
}

// The whole page is stretched over the full cx by cy without keeping its proportions: a 600 x 1200
// page asked for at 96 x 124 fills all of it.
std::vector<std::uint8_t> PageObject::renderToMetafile(std::int32_t cx, std::int32_t cy)
{
    std::int32_t W = 0, H = 0;
    if (!getSize(W, H))
        return {};
    BitmapPtr bitmap(renderToBitmap({0, 0, W, H}, cx, cy), gdi::deleteObject);
    if (!bitmap)
        return {};
    std::vector<std::uint8_t> bytes = thumbs::bitmapMetafile(bitmap.get(), cx, cy);
    if (bytes.empty())
        setLastError(kErrNoMemory);
    return bytes;
}

} // namespace lumotext

using namespace lumotext;

namespace {

// Records the error for an unknown handle, so the exports below need only return their zero value.
PageObject* checkedPage(std::uint32_t handle)
{
    PageObject* page = pageOf(handle);
    if (!page)
        setLastError(kErrBadArgument);
    return page;
}

} // namespace

LUMOTEXT_EXPORT QzSizeRecord ImageEngGetPageSize(std::uint32_t handle)
{
    return guarded([&]() -> QzSizeRecord {
        PageObject* page = checkedPage(handle);
        QzSizeRecord size{0, 0};
        // A failed getSize may have set one side already, so both are put back to zero.
        if (page && !page->getSize(size.x, size.y))
            size = {0, 0};
        return size;
    });
}

LUMOTEXT_EXPORT std::int32_t ImageEngShowPage(std::uint32_t handle, QzShowRecord* record)
{
    return guarded([&]() -> std::int32_t {
        PageObject* page = checkedPage(handle);
        if (!page)
            return 0;
        if (!record) {
            setLastError(kErrBadArgument);
            return 0;
        }
        return page->show(*record);
    });
}

LUMOTEXT_EXPORT std::int32_t ImageEngGetPageMinScale(std::uint32_t handle)
{
    return guarded([&]() -> std::int32_t { return checkedPage(handle) ? kMinScale : 0; });
}

LUMOTEXT_EXPORT std::int32_t ImageEngGetPageMaxScale(std::uint32_t handle)
{
    return guarded([&]() -> std::int32_t { return checkedPage(handle) ? kMaxScale : 0; });
}

// The answer is the same 96 by 96 for every valid page; 0 by 0 means the handle was refused.
LUMOTEXT_EXPORT QzSizeRecord ImageEngPageResolution(std::uint32_t handle)
{
    return guarded([&]() -> QzSizeRecord {
        return checkedPage(handle) ? QzSizeRecord{kScreenDpi, kScreenDpi} : QzSizeRecord{0, 0};
    });
}

LUMOTEXT_EXPORT std::int32_t ImageEngQueryNewPalette(std::uint32_t handle, QzPaletteRecord* record)
{
    return guarded([&]() -> std::int32_t {
        if (!checkedPage(handle))
            return 0;
        if (!record) {
            setLastError(kErrBadArgument);
            return 0;
        }
        record->value = 1;
        return 1;
    });
}

LUMOTEXT_EXPORT std::int32_t ImageEngPaletteChanged(std::uint32_t handle, QzPaletteRecord* record)
{
    // The callee does the handle and record checks and has its own guarded(), so none is needed
    // here.
    return ImageEngQueryNewPalette(handle, record);
}

// On success the answer is the slot id of a new bitmap, not a pointer, and 0 means failure.
LUMOTEXT_EXPORT std::int32_t ImageEngRectOfPageToBitmap(std::uint32_t handle, QzRect* rect, QzSizeRecord size)
{
    return guarded([&]() -> std::int32_t {
        PageObject* page = checkedPage(handle);
        if (!page)
            return 0;
        if (!rect || size.x <= 0 || size.y <= 0) {
            setLastError(kErrBadArgument);
            return 0;
        }
        const QzRect area = *rect;
        BitmapPtr bitmap(page->renderToBitmap(area, size.x, size.y), gdi::deleteObject);
        if (!bitmap)
            return 0;
        // The local pointer keeps the bitmap until the slot has given an id. With no id it still
        // frees the bitmap on return; with one, release() leaves the slot as the only owner and
        // prevents a second delete.
        const std::uint32_t id = plat::Slot<gdi::Bitmap>::adopt(bitmap.get()).id();
        if (!id) {
            setLastError(kErrNoMemory);
            return 0;
        }
        bitmap.release();
        return static_cast<std::int32_t>(id);
    });
}

LUMOTEXT_EXPORT std::uint16_t ImageEngPageWhiteValue(std::uint32_t handle)
{
    return guarded([&]() -> std::uint16_t { return checkedPage(handle) ? 1 : 0; });
}
