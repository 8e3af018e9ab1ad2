// imaging/raster/ras2img.h — decoded raster lines as an image-rectangle
// source of the colour space, depth and scale a display asks for.
#pragma once

#include "imaging/foundation/map.h"
#include "imaging/raster/rasfilt.h"

#include <cstdint>

namespace vexa {

class Array;

// What a consumer asks an object's pixels to be.
struct RasterRequest {
    const Map* map = nullptr;          // the receiver's pixels to target pixels
    const ColInfo* colour = nullptr;   // the target colour description
    std::uint16_t bitsPerPixel = 0;    // the target depth
    std::uint16_t flag = 1;            // always 1
    std::int32_t value4 = 0;           // the dither type of a grey-to-bilevel stage
    // The display's drawing values, carried along unread.
    std::uint32_t value1 = 0, value2 = 0, value3 = 0;
    std::uint32_t targetOption = 0;    // handed to the image decoders
    // The page rotation for a page's raster; 0 once it reaches an area.
    std::int32_t reserved = 0;
    // When set, only the presentation objects it holds are painted.
    Array* filter = nullptr;
    Rect rect{};                       // the least target size of a page's raster
};

// The stages a conversion can build, in the order they are built: raster
// filters first, then the scaling source, then rectangle stages.
enum : std::uint32_t {
    kStagePal2Y = 0x4,
    kStagePal2YRB = 0x8,
    kStagePal2RGB = 0x4000,
    kStageYRB2RGB = 0x1,
    kStageSwapRB = 0x2000,
    kStageRGB2Gray = 0x2,
    kStageC81241 = 0x1000,
    kStageScale = 0x10,
    kStageBilevelTo8 = 0x20,
    kStageBilevelTo4 = 0x40,
    kStageGrey16To8 = 0x80,
    kStageGray2Pal = 0x100,
    kStageGray2Bi = 0x200,
    kStageYRB2Pal = 0x400,
    kStageRGB2Pal = 0x800,
};

// The stages that turn a source of one colour space and depth into a
// request's; 0 for a pair that is refused (colour space 10 among them).
std::uint32_t rasterToImageStages(std::uint32_t sourceSpace, std::uint16_t sourceDepth, std::uint32_t targetSpace,
                                  std::uint16_t targetDepth);

class Ras2Img : public ImgSrc {
public:
    // Takes over the source in every case; the request is read here only.
    // A refused pair leaves a bad argument pending.
    Ras2Img(RasFilt* source, const RasterRequest& request, std::int32_t x, std::int32_t width, std::int32_t y,
            std::int32_t height);
    ~Ras2Img() override;

    Error getBitsPerPixel(std::uint16_t& depth) override;
    Error getExtent(Rect& extent) override;
    // The request cut to the target rectangle.
    Error readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t mode,
                   Rect& delivered) override;
    const ColInfo* getColInfo() override;

    std::uint32_t stages() const { return stages_; }

private:
    ImgSrc* last_ = nullptr;
    Rect target_;
    std::uint32_t stages_ = 0;
    std::int32_t ditherType_ = 0;
};

} // namespace vexa
