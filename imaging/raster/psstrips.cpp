// imaging/raster/psstrips.cpp — the surface whose rows are rendered when
// first drawn.

#include "imaging/raster/psstrips.h"

#include "imaging/api/colinfo.h"
#include "imaging/model/resource.h"
#include "imaging/raster/psbmp.h"
#include "imaging/raster/rasfilt.h"

#include <algorithm>
#include <cstring>
#include <new>

#undef VEXA_UNIT
// Serves repaints of a tall image from rows rendered on demand: a draw works out which rows it
// needs, has them read strip by strip down to the last of them, and builds a short-lived device
// bitmap from the stored rows. Those rows stay in chunks that run without gaps from row 0, so a
// later read goes on where the last one stopped. Negation is only a flag until a bitmap is built.
// The first quarter or half turn replaces chunks, source and page by one whole bitmap, which then
// takes the draws, negations and turns.
#define VEXA_UNIT "psstrips"

namespace vexa {

// row must not exceed the area's height, since the rows left are an unsigned difference. With an
// area of 250 rows and strips of 100, the read at row 200 is cut to the area and reports at most
// 50 rows.
Error readRenderedStrip(ImgSrc& source, const Rect& area, std::uint32_t linesPerStrip, std::uint8_t* strip,
                        std::uint32_t stripBytes, std::uint32_t row, std::uint32_t& rows)
{
    rows = 0;
    if (linesPerStrip == 0)
        return VEXA_ERROR(kErrBadValue);
    // What a damaged image leaves out of its lines is 0, not the bytes of a
    // strip before or of the memory the buffer was.
    std::memset(strip, 0, stripBytes);
    const Rect stripRect{area.x, area.width, area.y + std::int32_t(row), std::int32_t(linesPerStrip)};
    Rect delivered;
    if (Error e = source.readRect(strip, stripRect, stripRect.intersect(area), kCombineReplace, delivered);
        isError(e))
        return VEXA_SITE(e);
    // A source that delivers nothing would never reach the bottom.
    if (delivered.height < 1)
        return VEXA_ERROR(kErrBadValue);
    rows = std::min(std::uint32_t(delivered.height), std::uint32_t(area.height) - row);
    return 0;
}

PSStrips::PSStrips(SysRes* sysRes, Resource* page, ImgSrc* source, ColInfo* colInfo, std::uint16_t depth,
                   const Rect& imageArea)
    : ImgAcl(sysRes), page_(page), source_(source), colInfo_(colInfo), depth_(depth), imageArea_(imageArea)
{
    // The owning members already hold page, source and colour description here, so an early return
    // still leaves them to be freed with the surface.
    if (!sysRes || !page || !source || !colInfo || imageArea.isEmpty()) {
        error_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    area_ = Rect{0, imageArea.width, 0, imageArea.height};
    std::uint16_t stripCount = 0;
    std::uint8_t* strip = nullptr;
    if (Error e = ImgUtl::bytesPerLine(depth, std::uint32_t(imageArea.width), lineBytes_, 4); isError(e)) {
        error_ = VEXA_SITE(e);
        return;
    }
    // The strips the whole display is read in.
    if (Error e = ImgUtl::imageSize(depth, std::uint32_t(imageArea.width), std::uint32_t(imageArea.height),
                                    linesPerStrip_, stripBytes_, stripCount, strip);
        isError(e)) {
        error_ = VEXA_SITE(e);
        return;
    }
    // Only the strip's measures are wanted from imageSize; the strip it hands back is freed at
    // once and stripBuffer_ serves instead.
    void* block = strip;
    vexamem_Free(&block, __LINE__, VEXA_UNIT);
    if (linesPerStrip_ == 0) {
        error_ = VEXA_ERROR(kErrBadValue);
        return;
    }
    try {
        // The larger of the two sizes, so that linesPerStrip_ full lines fit whatever stripBytes_
        // says.
        stripBuffer_.assign(std::max<std::size_t>(stripBytes_, std::size_t(linesPerStrip_) * lineBytes_), 0);
    } catch (...) {
        error_ = VEXA_ERROR(kErrNoMemory);
    }
}

// Defined here because the header only declares the owned classes, and unique_ptr needs them
// complete to delete them.
PSStrips::~PSStrips() = default;

std::uint32_t PSStrips::rowsRendered() const
{
    if (whole_)
        return std::uint32_t(imageArea_.height);
    return rendered_;
}

Error PSStrips::renderRows(std::uint32_t to)
{
    to = std::min(to, std::uint32_t(imageArea_.height));
    // Read on from the rows rendered, as the whole bitmap is read from the
    // top: a coded image is decoded from its start, and a damaged one
    // decodes the same only when it is read the same way.
    while (rendered_ < to) {
        std::uint32_t rows = 0;
        if (Error e = readRenderedStrip(*source_, imageArea_, linesPerStrip_, stripBuffer_.data(),
                                        std::uint32_t(stripBuffer_.size()), rendered_, rows))
            return VEXA_SITE(e);
        try {
            chunks_.push_back({rendered_, std::vector<std::uint8_t>(stripBuffer_.begin(),
                                                                     stripBuffer_.begin() +
                                                                         std::ptrdiff_t(std::size_t(rows) * lineBytes_))});
        } catch (...) {
            return VEXA_ERROR(kErrNoMemory);
        }
        // Advanced by the rows delivered, not by linesPerStrip_, and only once the chunk is
        // stored, so the chunks cover exactly the rows below rendered_ even after a failure.
        rendered_ += rows;
    }
    return 0;
}

// Asking for one row renders a full strip, as reads are made in whole strips.
Error PSStrips::renderFirst() { return renderRows(1); }

PSBmp* PSStrips::bitmapOfRows(std::uint32_t from, std::uint32_t to, Error& error)
{
    error = 0;
    std::vector<std::uint8_t> pixels;
    try {
        pixels.resize(std::size_t(to - from) * lineBytes_);
    } catch (...) {
        error = VEXA_ERROR(kErrNoMemory);
        return nullptr;
    }
    // The chunk holding row from, then the ones after it.
    auto chunk = std::upper_bound(chunks_.begin(), chunks_.end(), from,
                                  [](std::uint32_t row, const Chunk& c) { return row < c.first; });
    // upper_bound gives the first chunk that starts after from, so the one before it holds the
    // row: with chunks at 0, 100 and 200, row 150 finds 200 and steps back to 100. The step back
    // needs rows up to to rendered beforehand, which puts a chunk at row 0.
    for (--chunk; chunk != chunks_.end() && chunk->first < to; ++chunk) {
        const std::uint32_t last = chunk->first + std::uint32_t(chunk->rows.size() / lineBytes_);
        const std::uint32_t a = std::max(from, chunk->first), b = std::min(to, last);
        if (a < b)
            std::memcpy(pixels.data() + std::size_t(a - from) * lineBytes_,
                        chunk->rows.data() + std::size_t(a - chunk->first) * lineBytes_,
                        std::size_t(b - a) * lineBytes_);
    }
    // The bitmap takes over its colour description, so it gets a copy and colInfo_ stays for the
    // next one.
    ColInfo* colour = colInfo_->clone();
    if (!colour) {
        error = VEXA_ERROR(kErrNoMemory);
        return nullptr;
    }
    const std::int32_t size[2] = {imageArea_.width, std::int32_t(to - from)};
    auto* bitmap = new (std::nothrow)
        PSBmp(sysRes_, 1, depth_, colour, pixels.data(), size, Rect{0, size[0], 0, size[1]}, 4);
    if (!bitmap) {
        // The constructor never ran, so the copy still belongs to this method.
        delete colour;
        error = VEXA_ERROR(kErrNoMemory);
        return nullptr;
    }
    if (Error e = bitmap->pendingError()) {
        delete bitmap;
        error = VEXA_SITE(e);
        return nullptr;
    }
    // The chunks keep the pixels as rendered; the negation is made on each new bitmap.
    if (negated_) {
        if (Error e = bitmap->negate()) {
            delete bitmap;
            error = VEXA_SITE(e);
            return nullptr;
        }
    }
    return bitmap;
}

Error PSStrips::makeWhole()
{
    if (whole_)
        return 0;
    const auto height = std::uint32_t(imageArea_.height);
    if (Error e = renderRows(height))
        return VEXA_SITE(e);
    Error error = 0;
    whole_.reset(bitmapOfRows(0, height, error));
    if (!whole_)
        return error;
    // The bitmap holds every row now.
    chunks_.clear();
    // The source goes before the page it was made from. Neither is needed again, as the later
    // calls find whole_ set.
    source_.reset();
    page_.reset();
    return 0;
}

Error PSStrips::draw(plat::gdi::Dc* dc, plat::gdi::Window* window, const Rect& destination, const Rect& source)
{
    if (!dc)
        return VEXA_ERROR(kErrBadArgument);
    if (error_)
        return error_;
    if (whole_)
        return whole_->draw(dc, window, destination, source);
    // The rows the source reaches; one that lies beyond them all reaches
    // as far beyond a single row at that end.
    const std::int64_t height = imageArea_.height;
    // In 1000 rows, a source at y 1200 gives rows 999 to 1000, and one at -50 of height 20 gives 0
    // to 1, so at least one row is built. The 64-bit sum keeps y plus height from overflowing.
    const std::int64_t top = std::clamp<std::int64_t>(source.y, 0, height - 1);
    const std::int64_t bottom = std::clamp<std::int64_t>(std::int64_t{source.y} + source.height, top + 1, height);
    const auto from = std::uint32_t(top), to = std::uint32_t(bottom);
    if (Error e = renderRows(to))
        return VEXA_SITE(e);
    Error error = 0;
    std::unique_ptr<PSBmp> rows(bitmapOfRows(from, to, error));
    if (!rows)
        return error;
    // Row from is row 0 of the small bitmap. The source's height stays unclamped, so the stretch
    // keeps its scale.
    const Rect shifted{source.x, source.width, source.y - std::int32_t(from), source.height};
    if (Error e = rows->draw(dc, window, destination, shifted))
        return VEXA_SITE(e);
    return 0;
}

Error PSStrips::negate()
{
    // A whole bitmap is negated in place; without one, the flag alone changes and the next bitmap
    // built follows it.
    if (whole_) {
        if (Error e = whole_->negate())
            return VEXA_SITE(e);
    }
    negated_ = !negated_;
    return 0;
}

Error PSStrips::rotate(std::uint16_t angle)
{
    angle %= 360;
    if (angle == 0)
        return 0;
    if (angle % 90)
        return VEXA_ERROR(kErrBadArgument);
    if (Error e = makeWhole())
        return VEXA_SITE(e);
    // The base class learns of the turn only after the bitmap has turned, so a failure leaves its
    // state alone.
    if (Error e = whole_->rotate(angle))
        return VEXA_SITE(e);
    return ImgAcl::rotate(angle);
}

} // namespace vexa
