// viewer/engines/modca/render.cpp — a page rendered into rows of pixels by
// the toolkit, without a display: for printing, for bitmaps of the page and
// for thumbnail pictures.

#include "viewer/engines/modca/engine.h"

#include "platform/gdisurface.h"
#include "platform/profile.h"
#include "platform/slot.h"
#include "viewer/engines/manager/devicecontext.h"

#include <algorithm>
#include <cstring>
#include <memory>

#define ORVBR_EXPORT extern "C" __attribute__((visibility("default")))

namespace orvbr {
namespace {

namespace gdi = plat::gdi;

// The largest side of a rendering: the toolkit's pages are served up to it.
constexpr std::int32_t kLargestSide = 16000;
// About the bytes of rows held at a time while a bitmap of a page is drawn.
constexpr std::size_t kBandBytes = std::size_t{1} << 18;
// The failed-call text of a rendering.
constexpr const char* kRenderCall = "SimTbsCreateByteSrcFromPage( hPage, ... )";

struct DibHeader {
    gdi::BITMAPINFOHEADER header;
    gdi::RGBQUAD palette[2];
};

DibHeader dibHeader(std::uint16_t bits, std::int32_t width, std::int32_t height)
{
    DibHeader h{};
    h.header.biSize = sizeof(gdi::BITMAPINFOHEADER);
    h.header.biWidth = width;
    h.header.biHeight = -height;   // rows run top down
    h.header.biPlanes = 1;
    h.header.biBitCount = bits;
    h.palette[0] = {0, 0, 0, 0};
    h.palette[1] = {255, 255, 255, 0};
    return h;
}

struct FreeDc {
    void operator()(gdi::Dc* dc) const { delete dc; }
};
struct FreeBitmap {
    void operator()(gdi::Bitmap* b) const { gdi::deleteObject(b); }
};
using DcPtr = std::unique_ptr<gdi::Dc, FreeDc>;
using BitmapPtr = std::unique_ptr<gdi::Bitmap, FreeBitmap>;

// A device bitmap of the context's form holding the rows.
BitmapPtr bitmapOfRows(const gdi::Dc& compatible, const Rendering& rows, std::uint16_t bits)
{
    const DibHeader h = dibHeader(bits, rows.width, rows.height);
    BitmapPtr bitmap(gdi::createDIBitmap(compatible, h.header));
    if (!bitmap ||
        gdi::setDIBits(compatible, bitmap.get(), 0, static_cast<std::uint32_t>(rows.height), rows.bits.get(),
                       reinterpret_cast<const gdi::BITMAPINFO*>(&h), gdi::DIB_RGB_COLORS) != rows.height)
        return nullptr;
    return bitmap;
}

// Copies a bitmap onto the target at (x, y) with the size given.
bool copyBitmap(gdi::Dc& target, gdi::Bitmap* bitmap, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height)
{
    DcPtr memory(gdi::Dc::createMemory(target.kind()));
    if (!memory)
        return false;
    memory->select(bitmap);
    std::int32_t bw = 0, bh = 0;
    gdi::bitmapSize(bitmap, bw, bh);
    const bool ok = target.stretchBlt(x, y, width, height, *memory, 0, 0, bw, bh, gdi::SRCCOPY);
    memory->select(nullptr);
    return ok;
}

int printMode()
{
    static int mode = 0;
    if (mode == 0) {
        char value[16] = "";
        plat::profileGetString("PRINT", "New MODCA Print", "0", value, sizeof value, kViewerFile);
        const int n = std::atoi(value);
        mode = n == 1 ? 2 : n == 2 ? 3 : 1;
    }
    return mode;
}

} // namespace

void readPrintMode() { printMode(); }

PageRows::~PageRows()
{
    if (source_) {
        ReturnRecord rc;
        SimTbsDestroySrc(source_, rc.get());
    }
}

std::int32_t PageRows::open(SimHandle page, std::uint16_t bits, std::int32_t wantedWidth, std::int32_t wantedHeight,
                            std::int32_t rotation)
{
    ReturnRecord rc;
    SimRationalPair extents{};
    if (std::int32_t code = SimTbsQueryPageExtents(page, kUnitInch, &extents, rc.get()))
        return code;
    if (extents.x.numerator <= 0 || extents.y.numerator <= 0)
        return static_cast<std::int32_t>(kErrBadArgument);
    const auto perAxis = [](std::int32_t wanted, SimRational e) {
        return std::max<std::int64_t>(1, static_cast<std::int64_t>(wanted) * e.denominator / e.numerator);
    };
    const std::int64_t rx = perAxis(wantedWidth, extents.x), ry = perAxis(wantedHeight, extents.y);
    SimRegion whole{0, {0, 1}, {0, 1}, {0, 1}, {0, 1}};
    SimRationalPair resolution{{static_cast<std::int32_t>(rx), 1}, {static_cast<std::int32_t>(ry), 1}};
    const SimFidelity fid{12, 1, 0, 0};
    SimLevelSetting levels[3] = {{0, 254}, {2, 254}, {1, 0}};
    const SimProcessingOrder order{levels, nullptr, 3, 0};
    SimRationalPair size = extents;   // the call writes its own back
    if (std::int32_t code = SimTbsCreateByteSrcFromPage(page, &whole, 0, &size, 0, &resolution, 1, 0x4000, rotation, 1,
                                                        bits, 4, "SIMCOMP_UNCOMPRESSED", bits == 1 ? 0 : 10, 0, 1, &fid,
                                                        &order, &source_, &rowBytes, &rows, 0, rc.get()))
        return code;
    // The resolutions are along the page's own sides; a page turned a
    // quarter comes as rows across its height.
    const bool turned = rotation % 180 != 0;
    width = turned ? static_cast<std::int32_t>(std::int64_t{extents.y.numerator} * ry / extents.y.denominator)
                   : static_cast<std::int32_t>(std::int64_t{extents.x.numerator} * rx / extents.x.denominator);
    // The toolkit's rows are as long as its raster, whose width it pads (a
    // 1645-pixel page comes as rows of 1648 pixels); the rows of a
    // device-independent image are as long as its width needs. A rendering
    // wider than its rows is narrowed to them.
    const auto strideOf = [bits](std::int64_t w) { return std::uint32_t((w * bits + 31) / 32 * 4); };
    if (width > 0 && rowBytes > 0 && strideOf(width) > rowBytes)
        width = static_cast<std::int32_t>(std::int64_t{rowBytes / 4 * 4} * 8 / bits);
    stride = width > 0 && rowBytes > 0 ? strideOf(width) : rowBytes;
    return 0;
}

void PageRows::fit(std::uint8_t* buffer, std::uint32_t count) const
{
    // Each row moves up to its image length, so that row n starts where the
    // image's row n does.
    if (stride < rowBytes)
        for (std::uint32_t row = 1; row < count; ++row)
            std::memmove(buffer + std::size_t(row) * stride, buffer + std::size_t(row) * rowBytes, stride);
}

std::int32_t PageRows::read(std::uint8_t* buffer, std::size_t wanted)
{
    std::uint32_t delivered = 0;
    if (!exhausted_ && wanted > 0) {
        ReturnRecord rc;
        if (std::int32_t code = SimTbsReadByteSrc(source_, buffer, static_cast<std::uint32_t>(wanted), &delivered, 0,
                                                  rc.get()))
            return code;
        // A short read is the end of what the source holds.
        exhausted_ = delivered < wanted;
    }
    if (delivered < wanted)
        std::memset(buffer + delivered, 0, wanted - delivered);
    return 0;
}

std::int32_t renderPageBits(SimHandle page, std::uint16_t bits, std::int32_t width, std::int32_t height,
                            std::int32_t rotation, Rendering& out)
{
    PageRows rows;
    if (std::int32_t code = rows.open(page, bits, width, height, rotation))
        return code;
    out.size = static_cast<std::size_t>(rows.rowBytes) * rows.rows;
    out.bits.reset(new (std::nothrow) std::uint8_t[std::max<std::size_t>(out.size, 1)]);
    if (!out.bits)
        return static_cast<std::int32_t>(kErrNoMemory);
    if (std::int32_t code = rows.read(out.bits.get(), out.size))
        return code;
    rows.fit(out.bits.get(), rows.rows);
    out.rowBytes = rows.stride;
    out.width = rows.width;
    out.height = static_cast<std::int32_t>(rows.rows);
    return 0;
}

gdi::Bitmap* PageObject::renderToBitmap(std::int32_t width, std::int32_t height)
{
    Rendering rows;
    const std::uint16_t bits = renderedBits();
    if (failed(renderPageBits(page, bits, width, height, rotation, rows), kRenderCall, __LINE__, LineEnd::lf))
        return nullptr;
    DcPtr screen(gdi::Dc::createMemory(gdi::DeviceKind::trueColour));
    BitmapPtr bitmap = screen ? bitmapOfRows(*screen, rows, bits) : nullptr;
    if (!bitmap) {
        setLastError(kErrNoMemory);
        return nullptr;
    }
    return bitmap.release();
}

bool PageObject::print(const QzShowRecord& r, gdi::Dc& printer)
{
    const QzRect& d = r.destination;
    const std::int32_t dw = d.right - d.left, dh = d.bottom - d.top;
    const std::uint16_t bits = renderedBits();
    const int mode = printMode();
    // The newer print paths tell their steps in the level trace.
    const bool traced = mode != 1 && levelTraceOn();
    const auto trace = [&](int line, const std::string& text) {
        if (traced)
            levelTrace("render.cpp", line, text);
    };
    if (traced) {
        levelTraceStep("render.cpp", __LINE__, true, "printPageNew");
        trace(__LINE__, "Rect area: " + std::to_string(d.left) + ", " + std::to_string(d.top) + ", " +
                            std::to_string(width) + ", " + std::to_string(height));
        trace(__LINE__, "Bits per pixel: " + std::to_string(bits));
    }
    // The rendering's size along the page's own sides: a page turned a
    // quarter lies with its width down the sheet.
    const bool turned = rotation == 90 || rotation == 270;
    Rendering rows;
    if (failed(renderPageBits(page, bits, turned ? dh : dw, turned ? dw : dh, (360 - rotation) % 360, rows), kRenderCall,
               __LINE__, LineEnd::lf)) {
        if (traced)
            levelTraceStep("render.cpp", __LINE__, false, "printPageNew");
        return false;
    }
    trace(__LINE__, "Obtained imaged size, resolution, etc");
    trace(__LINE__, bits == 1 ? "Black and white image" : "Color image");
    BitmapPtr bitmap = bitmapOfRows(printer, rows, bits);
    bool ok = bitmap != nullptr;
    if (bits == 1)
        trace(__LINE__, ok ? "CreateDIBitmap was good" : "CreateDIBitmap returned error: 8");
    if (ok) {
        if (bits == 24)
            ok = copyBitmap(printer, bitmap.get(), 0, 0, rows.width, rows.height);
        else if (mode == 3)
            ok = copyBitmap(printer, bitmap.get(), d.left, d.top, width - d.left, height - d.top);
        else
            ok = copyBitmap(printer, bitmap.get(), d.left, d.top, rows.width, rows.height);
        if (bits == 1)
            trace(__LINE__, ok ? "Bit or StretchBlt was good" : "BitBlt failed: 8");
        else
            trace(__LINE__, ok ? "StretchDIBits was good" : "StretchDIBits returned: 0");
    }
    if (traced)
        levelTraceStep("render.cpp", __LINE__, false, "printPageNew");
    if (!ok) {
        traceFailedCall("lRC", static_cast<std::int32_t>(kErrNoMemory), __LINE__, LineEnd::lf);
        setLastError(kErrNoMemory);
    }
    return ok;
}

} // namespace orvbr

using namespace orvbr;

ORVBR_EXPORT std::uint32_t ImageEngRectOfPageToBitmap(std::uint32_t handle, QzRect* rect, QzSizeRecord size)
{
    PageObject* page = pageOf(handle);
    if (!page)
        return 0;
    if (!page->page || size.x <= 0 || size.y <= 0) {
        setLastError(kErrBadArgument);
        return 0;
    }
    // The rectangle is the part of the page, in page pixels, that the bitmap
    // shows; none is the whole page.
    QzRect area = rect ? *rect : QzRect{0, 0, page->width, page->height};
    area.left = std::max(area.left, 0);
    area.top = std::max(area.top, 0);
    area.right = std::min(area.right, page->width);
    area.bottom = std::min(area.bottom, page->height);
    const std::int64_t aw = area.right - area.left, ah = area.bottom - area.top;
    if (aw <= 0 || ah <= 0) {
        setLastError(kErrBadArgument);
        return 0;
    }
    const std::int64_t fullW = std::int64_t{size.x} * page->width / aw;
    const std::int64_t fullH = std::int64_t{size.y} * page->height / ah;
    if (fullW > kLargestSide || fullH > kLargestSide) {
        setLastError(kErrNoMemory);
        return 0;
    }
    PageRows rows;
    const std::uint16_t bits = page->renderedBits();
    if (failed(rows.open(page->page, bits, static_cast<std::int32_t>(fullW), static_cast<std::int32_t>(fullH),
                         page->rotation),
               kRenderCall, __LINE__, LineEnd::lf))
        return 0;
    const std::int32_t rw = rows.width, rh = static_cast<std::int32_t>(rows.rows);
    DcPtr target(gdi::Dc::createMemory(gdi::DeviceKind::trueColour));
    gdi::BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = size.x;
    header.biHeight = -size.y;
    header.biPlanes = 1;
    header.biBitCount = 24;
    BitmapPtr part(target && rw > 0 && rh > 0 && rows.rowBytes > 0 ? gdi::createDIBitmap(*target, header) : nullptr);
    // The rows are read in bands, each drawn as it comes: a page's rows are
    // megabytes, a band stays in the processor's cache.
    const auto band =
        static_cast<std::uint32_t>(std::max<std::size_t>(1, kBandBytes / std::max<std::uint32_t>(rows.rowBytes, 1)));
    std::unique_ptr<std::uint8_t[]> lines(part ? new (std::nothrow) std::uint8_t[std::size_t{band} * rows.rowBytes]
                                               : nullptr);
    if (!lines) {
        setLastError(kErrNoMemory);
        return 0;
    }
    target->select(part.get());
    // The toolkit renders at whole dots per inch, so the rendering may be a
    // little smaller than asked: the rectangle is taken from it in its own
    // size and stretched onto the bitmap, which it covers whole.
    const auto scaled = [](std::int64_t v, std::int32_t to, std::int32_t from) {
        return static_cast<std::int32_t>(v * to / from);
    };
    const std::int32_t sx = scaled(area.left, rw, page->width), sy = scaled(area.top, rh, page->height);
    const std::int32_t sw = std::max(1, scaled(aw, rw, page->width)), sh = std::max(1, scaled(ah, rh, page->height));
    const DibHeader h = dibHeader(bits, rw, rh);
    bool ok = true;
    for (std::uint32_t at = 0; ok && at < rows.rows; at += band) {
        const std::uint32_t n = std::min(band, rows.rows - at);
        if (failed(rows.read(lines.get(), std::size_t{n} * rows.rowBytes), kRenderCall, __LINE__, LineEnd::lf)) {
            target->select(nullptr);
            return 0;
        }
        rows.fit(lines.get(), n);
        ok = gdi::stretchDIBitsLines(*target, 0, 0, size.x, size.y, sx, sy, sw, sh, at, n, lines.get(),
                                     reinterpret_cast<const gdi::BITMAPINFO*>(&h), gdi::DIB_RGB_COLORS,
                                     gdi::SRCCOPY) == static_cast<std::int32_t>(n);
    }
    target->select(nullptr);
    if (!ok) {
        setLastError(kErrNoMemory);
        return 0;
    }
    const std::uint32_t id = plat::Slot<gdi::Bitmap>::adopt(part.get()).id();
    if (!id) {
        setLastError(kErrNoMemory);
        return 0;
    }
    part.release();
    return id;
}
