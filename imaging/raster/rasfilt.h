// imaging/raster/rasfilt.h — the two pull interfaces all image data inside
// the toolkit flows through, their forwarding bases, and the line geometry
// every filter sizes its lines and buffers with.
//
// A `RasFilt` hands out whole raster lines top to bottom and can seek; an
// `ImgSrc` writes rectangles of an image into a caller's buffer. A consumer
// holds the last object of a chain; each object owns the one before it (its
// upstream) and asks it for data on demand. Constructors never fail: they
// keep their first failure as the pending error, which the builder of a
// chain checks once on its last object.
//
// Lines pack their pixels from the most significant bits of the first byte:
// the leftmost pixel of a 4-bit line is the high nibble of byte 0, of a 1-bit
// line bit 7 of byte 0. A buffer of a rectangle read holds that rectangle's
// lines 4-byte aligned, line j being image line bufferRect.y + j.
#pragma once

#include "imaging/api/colinfo.h"
#include "imaging/raster/rect.h"

#include <cstddef>
#include <cstdint>

namespace vexa {

// Chain objects take their memory from the toolkit's memory library; `new`
// yields null when there is none.
class RasterObject {
public:
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* memory) noexcept;
};

// Origins of seekLine.
enum : std::int32_t {
    kLineFromStart = 0,
    kLineFromCurrent = 1,
    kLineFromEnd = 2,
};

// Combine modes of a rectangle read: how new pixels meet what the buffer
// holds. The copy kernels also take 4, the average of old and new byte.
enum : std::uint32_t {
    kCombineReplace = 0,
    kCombineAnd = 1,
    kCombineOr = 2,
    kCombineXor = 3,
    kCombineAverage = 4,
};

class RasFilt : public RasterObject {
public:
    RasFilt() = default;
    virtual ~RasFilt() = default;
    RasFilt(const RasFilt&) = delete;
    RasFilt& operator=(const RasFilt&) = delete;

    virtual Error getBitsPerPixel(std::uint16_t& depth) = 0;
    virtual Error getBytesPerLine(std::uint32_t& bytes) = 0;
    virtual Error getExtent(Rect& extent) = 0;
    // Non-zero when the delivered samples are the inverse of the colour
    // description.
    virtual std::uint32_t isNegative() = 0;
    // Asks the filter to deliver every bit of its lines inverted, padding
    // included, from its next read on: true where it takes that on at no
    // cost of its own (its decoder writes each byte anyway), and the asker
    // then passes the lines on as they come.
    virtual bool invertFromHere() { return false; }
    // Up to count lines, back to back, into a buffer of count lines; fewer
    // (down to 0) at the end of the data, which is no error.
    virtual Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) = 0;
    virtual Error seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position) = 0;
    // The factors by which the chain scaled the decoded image.
    virtual Error getScale(double& x, double& y) = 0;
    // The filter's own description, valid while the filter lives.
    virtual const ColInfo* getColInfo() = 0;

    Error pendingError() const { return pending_; }

    // The seek every adapter and most converters follow: from the start with
    // a negative offset, or from the end with a positive one, is a bad
    // argument; otherwise the target is clamped to 0..height.
    static Error seekByRule(std::int32_t offset, std::int32_t origin, std::uint32_t current, std::uint32_t height,
                            std::uint32_t& position);
    // The seek of the plane filters: a target outside 0..height is a bad
    // argument and moves nothing, as does a positive offset from the end;
    // an origin no seek has moves nothing and is no failure.
    static Error seekWithin(std::int32_t offset, std::int32_t origin, std::uint32_t& current, std::uint32_t height,
                            std::uint32_t& position);

protected:
    Error pending_ = 0;
};

// A line filter that passes every operation it does not override to its
// upstream, which it owns.
class RasFiltForward : public RasFilt {
public:
    explicit RasFiltForward(RasFilt* upstream);
    ~RasFiltForward() override;

    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getBytesPerLine(std::uint32_t& bytes) override;
    Error getExtent(Rect& extent) override;
    std::uint32_t isNegative() override;
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override;
    Error seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position) override;
    Error getScale(double& x, double& y) override;
    const ColInfo* getColInfo() override;

    RasFilt* upstream() const { return upstream_; }
    // The upstream, no longer deleted with this filter.
    RasFilt* releaseUpstream()
    {
        RasFilt* released = upstream_;
        upstream_ = nullptr;
        return released;
    }

protected:
    RasFilt* upstream_;
};

class ImgSrc : public RasterObject {
public:
    ImgSrc() = default;
    virtual ~ImgSrc() = default;
    ImgSrc(const ImgSrc&) = delete;
    ImgSrc& operator=(const ImgSrc&) = delete;

    virtual Error getBitsPerPixel(std::uint16_t& depth) = 0;
    // The part of the image plane the source covers.
    virtual Error getExtent(Rect& extent) = 0;
    // Writes the pixels of requested (inside bufferRect) into buffer, laid
    // out as bufferRect, combined by mode; delivered is what was written
    // (cleared first), the request cut to the source's extent.
    virtual Error readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t mode,
                           Rect& delivered) = 0;
    virtual const ColInfo* getColInfo() = 0;

    Error pendingError() const { return pending_; }

protected:
    Error pending_ = 0;
};

// An image-rectangle stage over an upstream it owns; a null upstream is a
// bad argument kept as the pending error.
class ImgSrcFilter : public ImgSrc {
public:
    explicit ImgSrcFilter(ImgSrc* upstream);
    ~ImgSrcFilter() override;

    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getExtent(Rect& extent) override;
    Error readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t mode,
                   Rect& delivered) override;
    const ColInfo* getColInfo() override;

protected:
    ImgSrc* upstream_;
};

// Line geometry. Lines stay below 65,524 bytes and strips hold at most
// 65,523 bytes of whole lines.
namespace ImgUtl {

constexpr std::uint32_t kLineLimit = 0xFFF4;
constexpr std::uint32_t kStripLimit = 0xFFF3;

// Depths 1, 2, 4, 8, 16 and 24, rounded up to the alignment; other depths
// give 0 and a bad argument, a line of 65,524 bytes or more code 5.
Error bytesPerLine(std::uint16_t depth, std::uint32_t width, std::uint32_t& bytes, std::uint16_t alignment);
// The same without alignment, for depths 1, 4, 8, 16 and 24.
Error packedBytesPerLine(std::uint16_t depth, std::uint32_t width, std::uint32_t& bytes);
// Whole lines of that shape in a buffer; 0 for width 0 (no error) or when
// the line length fails.
Error linesPerBuffer(std::uint16_t depth, std::uint32_t width, std::uint32_t bufferSize, std::uint32_t& lines,
                     std::uint16_t alignment);
// The bytes of one strip: as many whole 4-byte aligned lines as fit into
// 65,523 bytes, and no more than the image has.
Error stripBytes(std::uint16_t depth, std::uint32_t width, std::uint32_t height, std::uint32_t& bytes);
Error stripLayout(std::uint16_t depth, std::uint32_t width, std::uint32_t height, std::uint32_t stripBytes,
                  std::uint32_t& linesPerStrip, std::uint16_t& stripCount);
// Plans the strips of an image and allocates one strip buffer (one byte
// more than a strip) through the memory library; the caller frees it with
// vexamem_Free. Zeros and no buffer for an image without extent.
Error imageSize(std::uint16_t depth, std::uint32_t width, std::uint32_t height, std::uint32_t& linesPerStrip,
                std::uint32_t& stripBytes, std::uint16_t& stripCount, std::uint8_t*& buffer);

} // namespace ImgUtl

// A check of a condition a correct caller never produces: an error record
// of code 14 is made for the diagnostics and dropped, and the caller goes on.
void diagnose(const char* unit, int line);

} // namespace vexa

#define VEXA_DIAGNOSE() ::vexa::diagnose(VEXA_UNIT, __LINE__)
