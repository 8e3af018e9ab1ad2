// imaging/raster/psbmp.cpp — the device-bitmap surface.

#include "imaging/raster/psbmp.h"

#include "imaging/api/bytesrc.h"
#include "imaging/api/colinfo.h"
#include "imaging/api/device.h"
#include "imaging/api/toolkitenv.h"
#include "imaging/codecs/cd.h"
#include "imaging/raster/rasfilt.h"
#include "imaging/raster/rasfilters.h"
#include "platform/gdisurface.h"

#include <algorithm>
#include <cstring>
#include <new>

#undef VEXA_UNIT
// Holds a rectangle of pixel data as a device bitmap that can be drawn, negated, turned and read
// back. The constructor cuts and repacks the pixels, builds a header with colour table in info_,
// and lets createBitmap make the bitmap from both. Later operations rely on info_ to describe
// bitmap_, so size changes must reach both. Each step that needs the shared memory context takes
// it for that step alone and gives it back. Bilevel pixels are read and written top-down, deeper
// ones bottom-up once the bitmap exists, and rotate depends on that difference.
#define VEXA_UNIT "psbmp"

namespace vexa {

namespace {

namespace gdi = plat::gdi;

constexpr std::size_t kHeaderBytes = sizeof(gdi::BITMAPINFOHEADER);

// The reference points into the vector's storage, so it is valid only until the vector is
// reassigned or resized.
gdi::BITMAPINFOHEADER& headerOf(std::vector<std::uint8_t>& info)
{
    return *reinterpret_cast<gdi::BITMAPINFOHEADER*>(info.data());
}

const gdi::BITMAPINFO* asInfo(const std::vector<std::uint8_t>& info)
{
    return reinterpret_cast<const gdi::BITMAPINFO*>(info.data());
}

gdi::RGBQUAD* tableOf(std::vector<std::uint8_t>& info)
{
    return reinterpret_cast<gdi::RGBQUAD*>(info.data() + kHeaderBytes);
}

// A header and a table of 2^depth entries (none above 8 bits), all zero.
std::vector<std::uint8_t> makeInfo(std::int32_t width, std::int32_t height, std::uint16_t depth)
{
    // Depth 4 gives 16 entries and 104 bytes in all, depth 8 gives 1,064. Above 8 bits one unused
    // entry is kept, so a table pointer still points at memory.
    const std::size_t entries = depth <= 8 ? std::size_t{1} << depth : 0;
    std::vector<std::uint8_t> info(kHeaderBytes + 4 * std::max<std::size_t>(entries, 1), 0);
    gdi::BITMAPINFOHEADER& h = headerOf(info);
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = depth;
    h.biCompression = gdi::BI_RGB;
    return info;
}

// Held for one step: the shared memory context, released on every way out.
class Acquired {
public:
    explicit Acquired(SysRes* sysRes) : sysRes_(sysRes) { error_ = sysRes_->acquire(context_); }
    ~Acquired()
    {
        if (context_)
            sysRes_->release(context_);
    }
    // The shared memory context, or the error of taking it.
    Error memory(gdi::Dc*& memory) const
    {
        // Two failures are told apart: the context could not be taken, or it was taken but has no
        // drawing context behind it.
        memory = context_ ? context_->gdi() : nullptr;
        if (error_)
            return withSite(error_, VEXA_UNIT, __LINE__);
        return memory ? 0 : makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    }
    // The release's own error, for a caller that has none of its own.
    Error release()
    {
        Error e = context_ ? sysRes_->release(context_) : 0;
        // Cleared so that the destructor does not release the context a second time.
        context_ = nullptr;
        return e;
    }

private:
    SysRes* sysRes_;
    DeviceContext* context_ = nullptr;
    Error error_ = 0;
};

// The first entries of the device palette as a colour table.
void devicePalette(const DevInfo& devInfo, gdi::RGBQUAD* table, std::size_t entries)
{
    // The call below is given no length, so the vector must have room for the device's full number
    // of colours. The lower bound of 256 covers the tables built here.
    std::vector<PaletteEntry> palette(std::max<std::uint32_t>(devInfo.colours(), 256));
    devInfo.getPaletteEntries(palette.data());
    for (std::size_t i = 0; i < entries && i < palette.size(); ++i)
        table[i] = gdi::RGBQUAD{palette[i].blue, palette[i].green, palette[i].red, 0};
}

} // namespace

// draw masks its index with 15, so the table has to keep 16 entries.
const std::uint32_t kBilevelColours[16] = {
    0xFFFFFF, 0x000000, 0xFF0000, 0x0000FF, 0xFF00FF, 0x00FF00, 0xFFFF00, 0x00FFFF,
    0x808080, 0x800000, 0x000080, 0x800080, 0x008000, 0x808000, 0x008080, 0xC0C0C0,
};

PSBmp::PSBmp(SysRes* sysRes, std::uint16_t planes, std::uint16_t depth, ColInfo* colInfo, const std::uint8_t* data,
             const std::int32_t size[2], const Rect& rect, std::uint16_t lineAlignment)
    : ImgAcl(sysRes), colInfo_(colInfo)
{
    if (!sysRes || sysRes->pendingError())
        VEXA_DIAGNOSE();
    if (planes != 1)
        VEXA_DIAGNOSE();
    if (lineAlignment != 1 && lineAlignment != 4)
        VEXA_DIAGNOSE();
    const std::uint32_t bits = std::uint32_t{planes} * depth;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        VEXA_DIAGNOSE();
    if (!sysRes || !data || !size || !colInfo || planes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 24)) {
        error_ = VEXA_ERROR(kErrBadArgument);
        return;
    }

    // The part of the data that becomes the surface.
    if (rect.x > size[0] || rect.y > size[1] || rect.x < 0 || rect.y < 0) {
        error_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    // With data 100 pixels wide, a rectangle from 90 with width 20 is cut to width 10.
    Rect clipped = rect;
    clipped.width = std::min(clipped.width, size[0] - clipped.x);
    clipped.height = std::min(clipped.height, size[1] - clipped.y);
    if (clipped.isEmpty()) {
        error_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    area_ = clipped;
    // 1- and 4-bit lines start on a whole byte.
    Rect bitmapRect = clipped;
    // At depth 1, x 13 and width 20 become x 8 and width 25. The width must be changed first,
    // because x % step is 0 once x has been moved. area_ keeps the rectangle as it was before this
    // widening.
    const std::int32_t step = depth == 1 ? 8 : depth == 4 ? 2 : 1;
    bitmapRect.width += bitmapRect.x % step;
    bitmapRect.x -= bitmapRect.x % step;

    std::uint32_t lineBytes = 0, dataLineBytes = 0;
    if (Error e = ImgUtl::bytesPerLine(depth, std::uint32_t(bitmapRect.width), lineBytes, 4); isError(e)) {
        error_ = VEXA_SITE(e);
        return;
    }
    if (Error e = ImgUtl::bytesPerLine(depth, std::uint32_t(size[0]), dataLineBytes, 4); isError(e)) {
        error_ = VEXA_SITE(e);
        return;
    }
    // Height times line length is bounded before anything is taken.
    const std::uint64_t total = std::uint64_t(bitmapRect.height) * lineBytes;
    std::vector<std::uint8_t> pixels;
    try {
        pixels.resize(std::size_t(total));
    } catch (...) {
        error_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    // Exact, since x now lies on a byte boundary: x 8 at depth 1 skips 1 byte, x 6 at depth 4
    // skips 3, x 5 at depth 24 skips 15.
    const std::size_t skip = std::size_t(bitmapRect.x) * depth / 8;
    // The new line's padding can reach beyond the data's line. With 10 pixels at 24 bits a data
    // line has 32 bytes; from x 7 only 11 remain, while the new line of 3 pixels has 12. Copying
    // 11 still takes all 9 pixel bytes and stays inside the line.
    for (std::int32_t y = 0; y < bitmapRect.height; ++y)
        std::memcpy(pixels.data() + std::size_t(y) * lineBytes,
                    data + std::size_t(bitmapRect.y + y) * dataLineBytes + skip,
                    std::min<std::size_t>(lineBytes, dataLineBytes - skip));

    info_ = makeInfo(bitmapRect.width, bitmapRect.height, depth);

    // The colour table.
    colourUse_ = gdi::DIB_RGB_COLORS;
    if (depth <= 8) {
        DevInfo devInfo(*sysRes_);
        if (Error e = devInfo.pendingError(); isError(e)) {
            error_ = VEXA_SITE(e);
            return;
        }
        gdi::RGBQUAD* table = tableOf(info_);
        const std::size_t entries = std::size_t{1} << depth;
        const ColInfo* device = devInfo.colourDescription();
        if (device && *colInfo_ == *device) {
            if (devInfo.paletteDevice()) {
                // With DIB_PAL_COLORS the table is read as 16-bit palette indexes instead of
                // 4-byte colours. Entry i names palette colour i, so pixel values pass through
                // unchanged, and the indexes fill only half of the table's bytes.
                auto* indices = reinterpret_cast<std::uint16_t*>(table);
                for (std::size_t i = 0; i < entries; ++i)
                    indices[i] = std::uint16_t(i);
                colourUse_ = gdi::DIB_PAL_COLORS;
            } else {
                devicePalette(devInfo, table, entries);
            }
        } else {
            const std::uint8_t* rgb = nullptr;
            std::uint32_t n = 0;
            Error e = colInfo_->getRGBPalette(rgb, n);
            // A description without a palette leaves the table zero and the build goes on; any
            // other nonzero answer ends it before a bitmap is made.
            if (e && codeOf(e) == kWarnNoPalette) {
                if (colInfo_->colourSpace() != kColourBgr)
                    VEXA_DIAGNOSE();
            } else if (e) {
                error_ = makeError(0, VEXA_UNIT, __LINE__, 0, e);
                return;
            } else {
                // The palette has red first, the table blue first. Entries beyond the palette's n
                // stay zero.
                for (std::size_t i = 0; i < entries && i < n; ++i)
                    table[i] = gdi::RGBQUAD{rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 0};
            }
        }
    }
    if (Error e = createBitmap(pixels.data()); e)
        buildError_ = e;
    error_ = buildError_;
}

Error PSBmp::createBitmap(const std::uint8_t* pixels)
{
    gdi::BITMAPINFOHEADER& h = headerOf(info_);
    Acquired held(sysRes_);
    gdi::Dc* memory = nullptr;
    if (Error e = held.memory(memory))
        return e;
    std::uint32_t lineBytes = 0;
    ImgUtl::bytesPerLine(h.biBitCount, std::uint32_t(h.biWidth), lineBytes, 4);
    if (h.biBitCount == 1) {
        // The bitmap is made as wide as the padded line, because setBitmapBits expects lines
        // padded to 2 bytes. 9 pixels packed into 4 bytes need a 32-pixel bitmap; a 9-pixel one
        // would have 2-byte lines and the rows would drift. info_ keeps the true width.
        bitmap_ = gdi::createBitmap(std::int32_t(lineBytes * 8), h.biHeight, 1, 1, nullptr);
        if (!bitmap_)
            return VEXA_ERROR(kErrNoMemory);
        gdi::setBitmapBits(bitmap_, std::uint32_t(h.biHeight) * lineBytes, pixels);
    } else {
        h.biHeight = -h.biHeight;   // the pixels run from the top down
        bitmap_ = gdi::createDIBitmap(*memory, h);
        if (bitmap_)
            gdi::setDIBits(*memory, bitmap_, 0, std::uint32_t(-h.biHeight), pixels, asInfo(info_), colourUse_);
        // The sign is put back before the failure test, since negate, getBits and rotate use the
        // height as a positive line count.
        h.biHeight = -h.biHeight;
        if (!bitmap_)
            return VEXA_ERROR(kErrNoMemory);
    }
    // The bitmap is kept even if the release reports an error; the constructor then records that
    // error.
    return held.release();
}

PSBmp::~PSBmp() { gdi::deleteObject(bitmap_); }

const gdi::BITMAPINFO* PSBmp::info() const { return asInfo(info_); }

// The depth at which pixels are read back, not the one they were given in: 4-bit pixels come back
// as 8-bit. An empty header counts as depth 0 and gives 24.
std::uint16_t PSBmp::readDepth() const
{
    const std::uint16_t depth = info_.empty() ? 0 : asInfo(info_)->bmiHeader.biBitCount;
    return depth == 1 ? 1 : depth == 4 || depth == 8 ? 8 : 24;
}

Error PSBmp::draw(gdi::Dc* dc, gdi::Window*, const Rect& destination, const Rect& source)
{
    if (!dc)
        return VEXA_ERROR(kErrBadArgument);
    if (!bitmap_)
        return error_ ? error_ : VEXA_ERROR(kErrBadValue);
    DevInfo devInfo(*sysRes_);
    if (Error e = devInfo.pendingError(); isError(e))
        return VEXA_SITE(e);
    std::uint32_t rop = gdi::SRCCOPY;
    // When a monochrome bitmap is drawn in colour, GDI paints 0 bits in the text colour and 1 bits
    // in the background colour. Swapping the two shows the negative without touching the pixels.
    if (asInfo(info_)->bmiHeader.biBitCount == 1) {
        std::uint32_t text = kBilevelColours[bilevelForegroundIndex() & 15];
        std::uint32_t background = kBilevelColours[bilevelBackgroundIndex() & 15];
        if (blitNegated_)
            std::swap(text, background);
        dc->setTextColor(text);
        dc->setBkColor(background);
    } else {
        dc->setTextColor(0x000000);
        dc->setBkColor(0xFFFFFF);
        // NOTSRCCOPY inverts the stored values. With a palette these are indexes, whose inverses
        // name unrelated colours, so the copy then stays plain.
        if (blitNegated_ && !DevInfoPaletteActive())
            rop = gdi::NOTSRCCOPY;
    }
    dc->setBkMode(gdi::OPAQUE);

    Acquired held(sysRes_);
    gdi::Dc* memory = nullptr;
    if (Error e = held.memory(memory))
        return e;
    DevInfoRealizePalette(dc);
    gdi::Bitmap* before = memory->select(bitmap_);
    memory->setStretchBltMode(gdi::COLORONCOLOR);
    dc->setStretchBltMode(gdi::COLORONCOLOR);
    // Signed coordinates: a scrolled origin is negative.
    const bool copied = dc->stretchBlt(destination.x, destination.y, destination.width, destination.height, *memory,
                                       source.x, source.y, source.width, source.height, rop);
    // The bitmap must leave the shared context before it is released: GDI does not delete a bitmap
    // that is still selected, and rotate and the destructor delete this one.
    memory->select(before);
    Error result = copied ? 0 : VEXA_ERROR(kErrNoMemory);
    // A failed blit keeps its own error; the release's error is reported only when the copy
    // succeeded.
    if (Error e = held.release(); e && !result)
        result = VEXA_SITE(e);
    return result;
}

Error PSBmp::negate()
{
    DevInfo devInfo(*sysRes_);
    if (Error e = devInfo.pendingError(); isError(e))
        return VEXA_SITE(e);
    const std::uint32_t space = colInfo_ ? colInfo_->colourSpace() : 0;
    // On palette devices the pixels themselves are rewritten. They are read as indexes into the
    // device's colours, the table is then complemented, and the same indexes are written back
    // through it: a pixel read as 255, 255, 0 is written as 0, 0, 255, for which GDI takes the
    // nearest device colour.
    if (bitmap_ && devInfo.paletteDevice() && space >= kColourGrey256 && space <= kColourCustom &&
        asInfo(info_)->bmiHeader.biBitCount > 1) {
        // The pixels take the device colours nearest to their complements.
        const gdi::BITMAPINFOHEADER& h = asInfo(info_)->bmiHeader;
        std::uint32_t lineBytes = 0;
        if (Error e = ImgUtl::bytesPerLine(8, std::uint32_t(h.biWidth), lineBytes, 4); isError(e))
            return VEXA_SITE(e);
        std::vector<std::uint8_t> pixels;
        try {
            pixels.resize(std::size_t(std::uint64_t(lineBytes) * std::uint32_t(h.biHeight)));
        } catch (...) {
            return VEXA_ERROR(kErrNoMemory);
        }
        std::vector<std::uint8_t> info = makeInfo(h.biWidth, h.biHeight, 8);
        gdi::RGBQUAD* table = tableOf(info);
        devicePalette(devInfo, table, 256);
        Acquired held(sysRes_);
        gdi::Dc* memory = nullptr;
        if (Error e = held.memory(memory))
            return e;
        gdi::getDIBits(*memory, bitmap_, 0, std::uint32_t(h.biHeight), pixels.data(), asInfo(info),
                       gdi::DIB_RGB_COLORS);
        // The indexes stay as they are and only their meaning changes: a component of 200 becomes
        // 55. Doing this before getDIBits would change what the pixels are matched against.
        for (std::size_t i = 0; i < 256; ++i)
            table[i] = gdi::RGBQUAD{std::uint8_t(~table[i].rgbBlue), std::uint8_t(~table[i].rgbGreen),
                                    std::uint8_t(~table[i].rgbRed), 0};
        gdi::setDIBits(*memory, bitmap_, 0, std::uint32_t(h.biHeight), pixels.data(), asInfo(info),
                       gdi::DIB_RGB_COLORS);
        if (Error e = held.release())
            return VEXA_SITE(e);
    }
    // Both flags flip whether or not pixels were rewritten, so for bilevel bitmaps the negative
    // exists only as this state, which draw applies.
    negated_ = !negated_;
    blitNegated_ = !blitNegated_;
    return 0;
}

Error PSBmp::getBits(std::vector<std::uint8_t>& buffer, std::uint32_t& lineBytes, std::uint32_t& size)
{
    if (!bitmap_)
        return VEXA_ERROR(kErrBadValue);
    const std::uint16_t r = readDepth();
    const gdi::BITMAPINFOHEADER& h = asInfo(info_)->bmiHeader;
    // Measured at the read depth: 5 pixels stored at 4 bits come back as 8 bytes a line.
    if (Error e = ImgUtl::bytesPerLine(r, std::uint32_t(h.biWidth), lineBytes, 4); isError(e))
        return VEXA_SITE(e);
    const std::uint64_t total = std::uint64_t(lineBytes) * std::uint32_t(h.biHeight);
    if (total > 0xFFFFFFFFu)
        return VEXA_ERROR(kErrNoMemory);
    size = std::uint32_t(total);
    try {
        buffer.assign(size, 0);
    } catch (...) {
        return VEXA_ERROR(kErrNoMemory);
    }
    Acquired held(sysRes_);
    gdi::Dc* memory = nullptr;
    if (Error e = held.memory(memory))
        return e;
    if (r == 1) {
        // The full size can be expected because bilevel bitmaps are made as wide as their padded
        // lines, so GDI's line length equals lineBytes.
        if (gdi::getBitmapBits(bitmap_, size, buffer.data()) != std::int32_t(size))
            return VEXA_ERROR(kErrNoMemory);
    } else {
        const std::vector<std::uint8_t> readInfo = readingInfo();
        gdi::getDIBits(*memory, bitmap_, 0, std::uint32_t(h.biHeight), buffer.data(), asInfo(readInfo),
                       gdi::DIB_RGB_COLORS);
    }
    return held.release();
}

// The bitmap's header at the read depth with a table of colours (the
// device palette's where the table holds palette indices).
std::vector<std::uint8_t> PSBmp::readingInfo() const
{
    const gdi::BITMAPINFOHEADER& h = asInfo(info_)->bmiHeader;
    const std::uint16_t r = readDepth();
    std::vector<std::uint8_t> info = makeInfo(h.biWidth, h.biHeight, r);
    if (r != 8)
        return info;
    gdi::RGBQUAD* table = tableOf(info);
    // A 4-bit bitmap fills 16 of the 256 entries; the rest stay zero.
    const std::size_t own = h.biBitCount <= 8 ? std::size_t{1} << h.biBitCount : 0;
    // info_ then holds 16-bit indexes, which would be nonsense as colours, and callers pass this
    // header with DIB_RGB_COLORS. The device palette supplies the colours those indexes stand for.
    if (colourUse_ == gdi::DIB_PAL_COLORS) {
        DevInfo devInfo(*sysRes_);
        devicePalette(devInfo, table, own);
    } else {
        std::memcpy(table, info_.data() + kHeaderBytes, own * 4);
    }
    return info;
}

Error PSBmp::rotate(std::uint16_t angle)
{
    angle %= 360;
    if (angle == 0)
        return 0;
    if (angle % 90)
        return VEXA_ERROR(kErrBadArgument);
    if (!bitmap_)
        return VEXA_ERROR(kErrBadValue);
    const std::uint16_t r = readDepth();
    // Rows above 1 bit are read bottom-up: a quarter turn of the buffer the
    // other way round is the wanted turn of the picture.
    const std::uint16_t bufferAngle = r == 1 || angle == 180 ? angle : std::uint16_t(360 - angle);

    std::vector<std::uint8_t> pixels;
    std::uint32_t lineBytes = 0, size = 0;
    if (Error e = getBits(pixels, lineBytes, size))
        return VEXA_SITE(e);
    gdi::BITMAPINFOHEADER& h = headerOf(info_);
    // Copied by value, because h refers to info_, whose width and height are swapped further down.
    const std::int32_t width = h.biWidth;
    const std::int32_t height = h.biHeight;

    CD* none = makeCD(Compression::None);
    // 8-bit pixels are table indexes here and are called grey only for the pipe; their colours
    // come back from readingInfo when the turned rows are written.
    ColInfo* colour = colInfo_->colourSpace() == kColourBilevel ? colInfo_->clone()
                      : new (std::nothrow) ColInfo(r == 8 ? kColourGrey256 : kColourBgr);
    if (!none || !colour) {
        delete none;
        delete colour;
        return VEXA_ERROR(kErrNoMemory);
    }
    const std::uint8_t depths[4] = {std::uint8_t(r), 0, 0, 0};
    EncDesc encoding(none, colour, 1, 0, 1, 0, 0, 4, 1, depths);
    auto* bytes = new BuffSrc(pixels.data(), std::int32_t(size), false);
    if (!bytes)
        return VEXA_ERROR(kErrNoMemory);
    const std::uint32_t extent[2] = {std::uint32_t(width), std::uint32_t(height)};
    auto* lines = new By2Ras(bytes, extent, encoding);
    if (!lines) {
        delete bytes;
        return VEXA_ERROR(kErrNoMemory);
    }
    // pixels is declared before this pointer, so the buffer the pipe was built on outlives it on
    // every return.
    std::unique_ptr<RasFilt> turned(new RasRot(lines, bufferAngle));
    if (!turned) {
        delete lines;
        return VEXA_ERROR(kErrNoMemory);
    }
    if (Error e = turned->pendingError(); isError(e))
        return VEXA_SITE(e);
    const bool quarter = angle != 180;
    // A picture of 100 by 40 becomes 40 by 100; a half turn keeps its measures.
    const std::int32_t newWidth = quarter ? height : width, newHeight = quarter ? width : height;
    std::uint32_t newLineBytes = 0, position = 0, filterLineBytes = 0;
    if (Error e = ImgUtl::bytesPerLine(r, std::uint32_t(newWidth), newLineBytes, 4); isError(e))
        return VEXA_SITE(e);
    if (Error e = turned->getBytesPerLine(filterLineBytes); isError(e))
        return VEXA_SITE(e);
    if (Error e = turned->seekLine(0, 0, position); isError(e))
        return VEXA_SITE(e);
    std::vector<std::uint8_t> result;
    try {
        result.assign(std::size_t(std::uint64_t(newLineBytes) * std::uint32_t(newHeight)), 0);
    } catch (...) {
        return VEXA_ERROR(kErrNoMemory);
    }
    // In strips of at most 65,523 bytes, each line laid out as the bitmap's.
    const std::uint32_t perStrip = std::max<std::uint32_t>(1, ImgUtl::kStripLimit / std::max(filterLineBytes, 1u));
    std::vector<std::uint8_t> strip(std::size_t(perStrip) * filterLineBytes);
    for (std::int32_t done = 0; done < newHeight;) {
        std::uint32_t delivered = 0;
        const std::uint32_t want = std::min<std::uint32_t>(perStrip, std::uint32_t(newHeight - done));
        if (Error e = turned->readLines(strip.data(), want, delivered); isError(e))
            return VEXA_SITE(e);
        // Without this stop a filter that runs dry would loop forever; lines it did not deliver
        // stay zero.
        if (delivered == 0)
            break;
        for (std::uint32_t k = 0; k < delivered; ++k)
            std::memcpy(result.data() + std::size_t(done + std::int32_t(k)) * newLineBytes,
                        strip.data() + std::size_t(k) * filterLineBytes, std::min(filterLineBytes, newLineBytes));
        done += std::int32_t(delivered);
    }
    turned.reset();

    // Taken before the swap below, so it carries the old measures: right as it is for a half turn,
    // while a quarter turn sets new ones in a copy.
    const std::vector<std::uint8_t> readInfo = readingInfo();
    Acquired held(sysRes_);
    gdi::Dc* memory = nullptr;
    if (Error e = held.memory(memory))
        return e;
    if (quarter) {
        // The old bitmap goes first, so if the new one cannot be made none is left, and draw,
        // getBits and rotate then answer with an error.
        gdi::deleteObject(bitmap_);
        bitmap_ = nullptr;
        std::swap(h.biWidth, h.biHeight);
        if (r == 1) {
            h.biWidth = newWidth;
            bitmap_ = gdi::createBitmap(std::int32_t(newLineBytes * 8), newHeight, 1, 1, result.data());
        } else {
            std::vector<std::uint8_t> turnedInfo = readInfo;
            gdi::BITMAPINFOHEADER& t = headerOf(turnedInfo);
            t.biWidth = newWidth;
            t.biHeight = newHeight;   // the turned rows are bottom-up too
            bitmap_ = gdi::createDIBitmap(*memory, t);
            if (bitmap_)
                gdi::setDIBits(*memory, bitmap_, 0, std::uint32_t(newHeight), result.data(), asInfo(turnedInfo),
                               gdi::DIB_RGB_COLORS);
        }
        if (!bitmap_)
            return VEXA_ERROR(kErrNoMemory);
    } else if (r == 1) {
        // A half turn keeps size and line length, so the existing bitmap is overwritten in place.
        gdi::setBitmapBits(bitmap_, std::uint32_t(result.size()), result.data());
    } else {
        gdi::setDIBits(*memory, bitmap_, 0, std::uint32_t(newHeight), result.data(), asInfo(readInfo),
                       gdi::DIB_RGB_COLORS);
    }
    if (Error e = held.release())
        return VEXA_SITE(e);
    // The base class learns of the turn only after the pixels have been turned, and gets the
    // reduced angle: 450 arrives as 90.
    return ImgAcl::rotate(angle);
}

} // namespace vexa
