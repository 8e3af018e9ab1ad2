// imaging/raster/rasimscl.cpp — raster lines as rectangles of a scaled image.
//
// Source lines are read forward into a line buffer of 65,524 bytes and kept
// while later strips still need them, so a consumer asking for bands from
// top to bottom reads every source line once; a reduction by two or more
// reads only the lines its rows show.

#include "imaging/raster/imgcpy.h"
#include "imaging/raster/rasimscl.h"

#include <algorithm>
#include <cstring>

#undef VEXA_UNIT
#define VEXA_UNIT "rasimscl"

namespace vexa {

namespace {

constexpr std::uint32_t kLineBufferBytes = 0xFFF4;

Rect span(std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1)
{
    auto clamp = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
    };
    return Rect{clamp(x0), clamp(std::max<std::int64_t>(1, x1 - x0)), clamp(y0), clamp(std::max<std::int64_t>(1, y1 - y0))};
}

// The source pixels that the destination pixels of r show: first to last,
// both included.
Rect sourceOf(const Rect& r, const ImgScl::Axis& x, const ImgScl::Axis& y)
{
    return span(x.source(r.x), x.source(std::int64_t{r.x} + r.width - 1) + 1, y.source(r.y),
                y.source(std::int64_t{r.y} + r.height - 1) + 1);
}

// With the thin-line option every source pixel a destination pixel covers
// counts, not only the one it shows.
Rect coveredBy(const Rect& r, const ImgScl::Axis& x, const ImgScl::Axis& y)
{
    const std::int64_t right = std::int64_t{r.x} + r.width, bottom = std::int64_t{r.y} + r.height;
    return span(x.source(r.x), std::max(x.source(right), x.source(right - 1) + 1), y.source(r.y),
                std::max(y.source(bottom), y.source(bottom - 1) + 1));
}

} // namespace

RasImScl::RasImScl(RasFilt* upstream, const Map& mapping, std::uint32_t option)
    : map_(mapping), upstream_(upstream), option_(option)
{
    if (!upstream_ || map_.xScale().isZero() || map_.yScale().isZero() || option_ > kScaleKeepThinLines) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    if (Error e = upstream_->pendingError(); isError(e)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    if (map_.xScale() < Float(0.0) || map_.yScale() < Float(0.0)) {
        // Mirroring is the rotation stages' work; a negative scale has no
        // source order to read in.
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    scalingNeeded_ = !(map_.xScale() == Float(1.0) && map_.yScale() == Float(1.0));
    offsetNeeded_ = !(map_.xOffset().isZero() && map_.yOffset().isZero());
    if (VEXA_PASS(pending_, upstream_->getBitsPerPixel(depth_)) || VEXA_PASS(pending_, upstream_->getExtent(source_)) ||
        VEXA_PASS(pending_, upstream_->getBytesPerLine(bytesPerLine_)))
        return;
    // The engines and the copy lay source lines out 4-byte aligned. A line
    // longer than the line buffer holds keeps its own code, which the
    // toolkit reports as a line too long rather than as an unknown error.
    std::uint32_t aligned = 0;
    if (Error e = ImgUtl::bytesPerLine(depth_, static_cast<std::uint32_t>(std::max(source_.width, 0)), aligned, 4)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    if (aligned != bytesPerLine_) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    bool arrived = false;
    VEXA_PASS(pending_, seekTo(0, arrived));
}

RasImScl::~RasImScl()
{
    if (lines_) {
        void* memory = lines_;
        vexamem_Free(&memory, __LINE__, VEXA_UNIT);
    }
    delete upstream_;
}

Error RasImScl::getBitsPerPixel(std::uint16_t& depth)
{
    depth = depth_;
    return pending_;
}

Error RasImScl::getExtent(Rect& extent)
{
    if (isError(pending_)) {
        extent.clear();
        return pending_;
    }
    extent = map_.mapRect(source_);
    return pending_;
}

const ColInfo* RasImScl::getColInfo() { return upstream_ ? upstream_->getColInfo() : nullptr; }

Error RasImScl::seekTo(std::int32_t line, bool& arrived)
{
    std::uint32_t at = current_;
    Error chain = 0;
    if (VEXA_PASS(chain, upstream_->seekLine(line, kLineFromStart, at)))
        return chain;
    current_ = at;
    arrived = std::int64_t{at} == line;
    return chain;
}

Error RasImScl::readDirect(std::uint8_t* buffer, const Rect& bufferRect, const Rect& area, Rect& delivered)
{
    Error chain = 0;
    // A consumer going back up is served by seeking back; an upstream that
    // cannot return there gives nothing rather than other lines.
    if (std::int64_t{current_} != area.y) {
        bool arrived = false;
        if (VEXA_PASS(chain, seekTo(area.y, arrived)) || !arrived)
            return chain;
    }
    const std::int64_t left = std::int64_t{source_.height} - current_;
    const auto n = static_cast<std::uint32_t>(std::clamp<std::int64_t>(std::min<std::int64_t>(area.height, left), 0, area.height));
    if (n == 0)
        return chain;
    std::uint8_t* rows = buffer + std::size_t(area.y - bufferRect.y) * bytesPerLine_;
    // In a wider buffer (its rows as long, so at most the last four bytes
    // differ) the bits past the image's last pixel are the buffer's
    // pixels, not the lines' padding: they are kept as they were.
    const std::uint64_t used = std::uint64_t{static_cast<std::uint32_t>(std::max(source_.width, 0))} * depth_;
    const auto keptFrom = static_cast<std::uint32_t>(used / 8);
    const unsigned ownBits = static_cast<unsigned>(used % 8);
    const bool keepTail = bufferRect.width > source_.width && keptFrom < bytesPerLine_;
    const std::uint32_t tailBytes = keepTail ? bytesPerLine_ - keptFrom : 0;
    if (tailBytes > 8) {
        VEXA_DIAGNOSE();
        return chain;
    }
    constexpr std::uint32_t kRowsAStep = 256;
    std::uint8_t kept[kRowsAStep * 8];
    const std::uint32_t step = keepTail ? kRowsAStep : n;
    const auto ours = static_cast<std::uint8_t>(0xFF00u >> ownBits);
    std::uint32_t got = 0;
    for (std::uint32_t done = 0; done < n;) {
        const std::uint32_t want = std::min(step, n - done);
        std::uint8_t* at = rows + std::size_t{done} * bytesPerLine_;
        for (std::uint32_t j = 0; keepTail && j < want; ++j)
            std::memcpy(kept + 8 * j, at + std::size_t{j} * bytesPerLine_ + keptFrom, tailBytes);
        std::uint32_t now = 0;
        if (VEXA_PASS(chain, upstream_->readLines(at, want, now)))
            return chain;
        now = std::min(now, want);
        for (std::uint32_t j = 0; keepTail && j < now; ++j) {
            std::uint8_t* row = at + std::size_t{j} * bytesPerLine_ + keptFrom;
            const std::uint8_t* was = kept + 8 * j;
            const std::uint32_t from = ownBits ? 1 : 0;
            if (ownBits)
                row[0] = static_cast<std::uint8_t>((row[0] & ours) | (was[0] & ~ours));
            std::memcpy(row + from, was + from, tailBytes - from);
        }
        got += now;
        done += now;
        if (now < want)
            break;
    }
    got = std::min(got, n);
    current_ += got;
    if (got > 0)
        delivered = Rect{area.x, area.width, area.y, static_cast<std::int32_t>(got)};
    return chain;
}

// Brings every line of needed into the window, or as many as fit.
Error RasImScl::fill(const Rect& needed, bool& complete, bool& stop)
{
    Error chain = 0;
    const std::int64_t windowEnd = std::int64_t{window_.y} + window_.height;
    const std::int64_t neededEnd = std::int64_t{needed.y} + needed.height;
    if (!window_.isEmpty() && needed.y >= window_.y && needed.y < windowEnd) {
        if (neededEnd <= windowEnd)
            return chain;
        // Keep the lines from the first needed one on, then read behind them.
        const auto keep = static_cast<std::uint32_t>(windowEnd - needed.y);
        std::memmove(lines_, lines_ + std::size_t(needed.y - window_.y) * bytesPerLine_, std::size_t{keep} * bytesPerLine_);
        window_ = Rect{0, source_.width, needed.y, static_cast<std::int32_t>(keep)};
        if (std::int64_t{current_} != windowEnd) {
            bool arrived = false;
            if (VEXA_PASS(chain, seekTo(static_cast<std::int32_t>(windowEnd), arrived)))
                return chain;
            if (!arrived) {
                complete = false;
                return chain;
            }
        }
        const std::int64_t left = std::int64_t{source_.height} - current_;
        const auto ask = static_cast<std::uint32_t>(std::clamp<std::int64_t>(std::int64_t{capacity_} - keep, 0, left));
        std::uint32_t got = 0;
        if (ask > 0 && VEXA_PASS(chain, upstream_->readLines(lines_ + std::size_t{keep} * bytesPerLine_, ask, got)))
            return chain;
        got = std::min(got, ask);
        current_ += got;
        window_.height += static_cast<std::int32_t>(got);
        if (got < ask)
            complete = false;
        return chain;
    }
    window_.clear();
    // Lines above the upstream's position are sought back; one that cannot
    // get there ends the request with what was produced.
    if (std::int64_t{current_} != needed.y) {
        bool arrived = false;
        if (VEXA_PASS(chain, seekTo(needed.y, arrived)))
            return chain;
        if (!arrived) {
            stop = true;
            return chain;
        }
    }
    const auto ask = std::min<std::uint32_t>(capacity_, static_cast<std::uint32_t>(needed.height));
    std::uint32_t got = 0;
    if (VEXA_PASS(chain, upstream_->readLines(lines_, ask, got)))
        return chain;
    got = std::min(got, ask);
    current_ += got;
    if (got < ask)
        complete = false;
    window_ = Rect::make(0, source_.width, needed.y, static_cast<std::int32_t>(got));
    return chain;
}

// The line each row of area shows, gathered into the line buffer a strip
// of rows at a time, then scaled across as one strip: the gathered line j
// stands for row area.y + j, and the mapping across is the source's own.
Error RasImScl::readShownLines(std::uint8_t* out, const Rect& bufferRect, const Rect& area, const ImgScl::Axis& fx,
                               const ImgScl::Axis& fy, std::uint32_t mode, Rect& delivered)
{
    Error chain = 0;
    window_.clear();   // the line buffer holds no run of consecutive lines
    Rect remaining = area;
    while (!remaining.isEmpty()) {
        const auto strip = static_cast<std::uint32_t>(std::min<std::int64_t>(remaining.height, capacity_));
        std::uint32_t gathered = 0;
        for (; gathered < strip; ++gathered) {
            const std::int64_t line = fy.source(std::int64_t{remaining.y} + gathered);
            if (line < source_.y || line >= std::int64_t{source_.y} + source_.height)
                break;
            if (std::int64_t{current_} != line) {
                bool arrived = false;
                if (VEXA_PASS(chain, seekTo(static_cast<std::int32_t>(line), arrived)))
                    return chain;
                if (!arrived)
                    break;
            }
            std::uint32_t got = 0;
            if (VEXA_PASS(chain, upstream_->readLines(lines_ + std::size_t{gathered} * bytesPerLine_, 1, got)))
                return chain;
            current_ += std::min(got, 1u);
            if (got < 1)
                break;
        }
        if (gathered == 0)
            break;
        const Rect rows{remaining.x, remaining.width, remaining.y, static_cast<std::int32_t>(gathered)};
        const Rect lines{0, source_.width, 0, static_cast<std::int32_t>(gathered)};
        Rect from = sourceOf(rows, fx, fy);
        from = Rect{from.x, from.width, 0, rows.height}.intersect(lines);
        Map across(map_.xScale(), map_.xOffset(), Float(1.0), Float(remaining.y));
        if (from.isEmpty() ||
            VEXA_PASS(chain, ImgScl::scale(depth_, across, option_, lines, bufferRect, lines_, out, from, rows, 0, mode)))
            return chain;
        delivered.unite(rows);
        remaining = Rect::make(remaining.x, remaining.width, remaining.y + rows.height, remaining.height - rows.height);
        if (gathered < strip)
            break;
    }
    return chain;
}

Error RasImScl::readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t mode, Rect& delivered)
{
    delivered.clear();
    if (isError(pending_))
        return pending_;
    if (!buffer || mode > kCombineAverage)
        return VEXA_ERROR(kErrBadArgument);
    const Rect area = bufferRect.intersect(requested);
    if (area.isEmpty())
        return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    // Lines as they are, read straight into the caller's rows where those
    // rows are the lines' length: a buffer a little wider than the image
    // (a page whose edge lies past the image's) has rows as long.
    std::uint32_t bufferStride = 0;
    if (!scalingNeeded_ && !offsetNeeded_ && mode == kCombineReplace && bufferRect.width >= source_.width &&
        requested.width == source_.width && bufferRect.x == source_.x && requested.x == source_.x &&
        !ImgUtl::bytesPerLine(depth_, static_cast<std::uint32_t>(std::max(bufferRect.width, 0)), bufferStride, 4) &&
        bufferStride == bytesPerLine_)
    {
        const Rect lines = area.intersect(source_);
        return lines.isEmpty() ? 0 : readDirect(out, bufferRect, lines, delivered);
    }
    // The engines combine by store, AND, OR and XOR only.
    if (scalingNeeded_ && mode == kCombineAverage)
        return VEXA_ERROR(kErrBadArgument);

    Error chain = 0;
    ImgScl::Axis fx, fy;
    if (VEXA_PASS(chain, ImgScl::axes(map_, fx, fy)))
        return chain;
    if (!lines_) {
        void* memory = nullptr;
        if (VEXA_PASS(chain, vexamem_Allocate(kLineBufferBytes, &memory, __LINE__, VEXA_UNIT)))
            return chain;
        if (!memory)
            return VEXA_ERROR(kErrNoMemory);
        // A line a damaged image does not deliver is scaled as 0, not as
        // what the memory held.
        std::memset(memory, 0, kLineBufferBytes);
        lines_ = static_cast<std::uint8_t*>(memory);
        if (VEXA_PASS(chain, ImgUtl::linesPerBuffer(depth_, static_cast<std::uint32_t>(std::max(source_.width, 0)),
                                                    kLineBufferBytes, capacity_, 4)))
            return chain;
        window_.clear();
    }
    if (capacity_ == 0)
        return VEXA_ERROR(kErrLineTooLong);

    const bool covering = depth_ == 1 && option_ == kScaleKeepThinLines && scalingNeeded_;
    auto sourceFor = [&](const Rect& r) { return covering ? coveredBy(r, fx, fy) : sourceOf(r, fx, fy); };
    // A reduction that shows one source line of every two or more reads
    // only the lines it shows and seeks over the others: the stages below
    // then expand and convert none of the lines passed over (a thumbnail of
    // a page of millions of lines keeps a few dozen).
    if (!covering && scalingNeeded_ && fy.n >= 2 * fy.den)
        return readShownLines(out, bufferRect, area, fx, fy, mode, delivered);
    Rect remaining = area;
    bool complete = true;
    while (!remaining.isEmpty() && complete) {
        const Rect needed = sourceFor(remaining).intersect(source_);
        if (needed.isEmpty())
            break;
        bool stop = false;
        if (VEXA_PASS(chain, fill(needed, complete, stop)))
            return chain;
        if (stop || window_.isEmpty())
            break;
        const Rect have = window_.intersect(needed);
        if (have.isEmpty())
            break;
        Rect produce = span(fx.destination(have.x), fx.destination(std::int64_t{have.x} + have.width),
                            fy.destination(have.y), fy.destination(std::int64_t{have.y} + have.height))
                           .intersect(remaining);
        if (produce.isEmpty())
            break;
        // Only rows whose source lines are all at hand, unless the image
        // ends there anyway.
        const std::int64_t windowEnd = std::int64_t{window_.y} + window_.height;
        const bool lastLines = windowEnd >= std::int64_t{source_.y} + source_.height;
        Rect from = sourceFor(produce);
        while (produce.height > 1 && (covering ? !lastLines && std::int64_t{from.y} + from.height > windowEnd
                                               : from.height > window_.height)) {
            --produce.height;
            from = sourceFor(produce);
        }
        from.intersectWith(window_);
        if (from.isEmpty())
            break;
        if (scalingNeeded_) {
            if (VEXA_PASS(chain, ImgScl::scale(depth_, map_, option_, window_, bufferRect, lines_, out, from, produce, 0, mode)))
                return chain;
        } else if (VEXA_PASS(chain, ImgCpy::copy(depth_, lines_, out, window_, bufferRect, from,
                                                 Point{produce.x, produce.y}, mode))) {
            return chain;
        }
        remaining = Rect::make(remaining.x, remaining.width, remaining.y + produce.height, remaining.height - produce.height);
        delivered.unite(produce);
    }
    return chain;
}

} // namespace vexa
