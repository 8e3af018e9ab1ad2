// imaging/raster/tests/memras.h — raster lines held in memory, for the tests.
#pragma once

#include "imaging/raster/rasfilt.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vexa::test {

// Lines held in memory, as a decoder would hand them out.
class MemRas : public RasFilt {
public:
    MemRas(std::uint32_t colourSpace, std::uint16_t depth, std::uint32_t width, std::vector<std::vector<std::uint8_t>> rows,
           std::uint16_t alignment = 4)
        : colour_(colourSpace), depth_(depth), width_(width), rows_(std::move(rows))
    {
        // Rows are given without padding and must not be longer than this stride, since readLines
        // copies each one whole into a slot of that size.
        ImgUtl::bytesPerLine(depth_, width_, stride_, alignment);
    }
    Error getBitsPerPixel(std::uint16_t& d) override { d = depth_; return 0; }
    Error getBytesPerLine(std::uint32_t& b) override { b = stride_; return 0; }
    Error getExtent(Rect& e) override { e = Rect::make(0, int(width_), 0, int(rows_.size())); return 0; }
    std::uint32_t isNegative() override { return 0; }
    Error readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered) override
    {
        ++reads;
        delivered = 0;
        auto* out = static_cast<std::uint8_t*>(buffer);
        // At the end of the rows this delivers fewer lines, then 0, and still returns no error;
        // readAll relies on that to stop.
        for (; delivered < count && line_ < rows_.size(); ++delivered, ++line_) {
            // A row may be shorter than the stride, so the slot is cleared first and the padding
            // reads as zero instead of what the caller's buffer held.
            std::memset(out + delivered * stride_, 0, stride_);
            std::memcpy(out + delivered * stride_, rows_[line_].data(), rows_[line_].size());
        }
        linesRead += delivered;
        return 0;
    }
    Error seekLine(std::int32_t offset, std::int32_t origin, std::uint32_t& position) override
    {
        Error e = seekByRule(offset, origin, line_, std::uint32_t(rows_.size()), position);
        // A refused seek leaves the current line where it was, so reading can go on from there.
        if (!e)
            line_ = position;
        return e;
    }
    Error getScale(double& x, double& y) override { x = y = 1.0; return 0; }
    const ColInfo* getColInfo() override { return &colour_; }
    int reads = 0;
    std::size_t linesRead = 0;   // over all reads
    // If set, it must point to a flag that outlives this object; the destructor sets it, which
    // lets a test see when the object's owner lets go of it.
    bool* destroyed = nullptr;
    ~MemRas() override
    {
        if (destroyed)
            *destroyed = true;
    }

private:
    ColInfo colour_;
    std::uint16_t depth_;
    std::uint32_t width_;
    std::uint32_t stride_ = 0;
    std::vector<std::vector<std::uint8_t>> rows_;
    std::uint32_t line_ = 0;
};

// Every line a filter delivers, perRead lines a read, each cut to keep bytes.
inline std::vector<std::vector<std::uint8_t>> readAll(RasFilt& filter, std::uint32_t keep, std::uint32_t perRead = 1)
{
    std::uint32_t stride = 0;
    filter.getBytesPerLine(stride);
    std::vector<std::vector<std::uint8_t>> lines;
    std::vector<std::uint8_t> block(std::size_t(stride) * perRead);
    for (;;) {
        std::uint32_t got = 0;
        // An error ends the loop just as the end of the image does, so a failed read shows only as
        // missing lines in the result.
        if (filter.readLines(block.data(), perRead, got) || got == 0)
            break;
        // Lines lie a full stride apart in the block, but only the first keep bytes are taken,
        // which drops the padding: keep 5 of a stride of 8 gives 5 bytes a line.
        for (std::uint32_t j = 0; j < got; ++j)
            lines.emplace_back(block.begin() + j * stride, block.begin() + j * stride + std::min(keep, stride));
    }
    return lines;
}

} // namespace vexa::test
