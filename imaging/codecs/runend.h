// imaging/codecs/runend.h — drawing run-end lines: a stream of run-end
// records (a RunSrc) as rectangles of an image at any scale, in one bit a
// pixel or as eight-bit grey levels.
//
// The first colour of the records is drawn as pixel value 0, the second as
// 1; in eight bits every first-colour sample of the four an output pixel
// gathers halves its level, giving 255, 112, 48, 16 and 0. The source is
// read once from top to bottom, so requests come in increasing line order.
#pragma once

#include "imaging/codecs/bilevel.h"
#include "imaging/foundation/map.h"
#include "imaging/raster/imgfill.h"

#include <vector>

namespace vexa {

class RunEnd : public ImgSrc {
public:
    static constexpr std::uint32_t kRunBuffer = 0xFFF2;
    static constexpr std::int32_t kWidthLimit = 0x40000;

    // Takes the run source over in every outcome. Depth 1 or 8.
    RunEnd(RunSrc* runs, std::uint16_t depth, const Map& map);
    ~RunEnd() override;

    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getExtent(Rect& extent) override;
    Error readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t mode,
                   Rect& delivered) override;
    const ColInfo* getColInfo() override { return colour_; }

private:
    struct Line {
        std::int64_t number = -1;
        std::vector<std::uint16_t> positions;
    };
    Error lineAt(std::int64_t number, const Line*& line);
    Error refill(bool& exhausted);
    std::int64_t sourceLine(std::int64_t row, std::int64_t base, double scale) const;
    void drawBits(std::uint8_t* row, std::int32_t left, std::int32_t right, std::int32_t origin, const Line& line,
                  std::uint32_t mode) const;
    void drawGrey(std::uint8_t* row, std::int32_t left, std::int32_t right, std::int32_t origin, const Line* lines[2],
                  std::uint32_t mode) const;

    RunSrc* runs_;
    Map map_;
    std::uint16_t depth_;
    ColInfo* colour_ = nullptr;
    Rect source_;
    Rect target_;
    std::uint8_t* buffer_ = nullptr;
    std::uint32_t held_ = 0;
    std::uint32_t used_ = 0;
    std::int64_t nextLine_ = 0;   // the line of the record at buffer_ + used_
    bool ended_ = false;
    Line cache_[2];
    mutable std::vector<std::uint8_t> scratch_;   // one row of bits being drawn
    bool greyConfigured_ = false;
    std::uint8_t grey_[5] = {};
    bool fastPath_ = false;
};

// A RunEnd clipped to a rectangle of the target.
class Run2Img : public ImgSrc {
public:
    Run2Img(RunSrc* runs, const Map* map, std::uint16_t depth, std::uint16_t planes, const Rect& clip);
    ~Run2Img() override;

    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getExtent(Rect& extent) override;
    Error readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t mode,
                   Rect& delivered) override;
    const ColInfo* getColInfo() override;

private:
    RunEnd* image_ = nullptr;
    Rect clip_;
};

} // namespace vexa
