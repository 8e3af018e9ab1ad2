// imaging/raster/dsp2.cpp — building a display from a page: the map, the
// depth and colours of the rendering, and the rendering read in strips into
// a device bitmap.

#include "imaging/api/colinfo.h"
#include "imaging/api/device.h"
#include "imaging/foundation/array.h"
#include "imaging/model/resource.h"
#include "imaging/raster/dsp.h"
#include "imaging/raster/dspia.h"
#include "imaging/raster/psbmp.h"
#include "imaging/raster/ras2img.h"
#include "imaging/raster/rasfilt.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#undef VEXA_UNIT
#define VEXA_UNIT "dsp2"

namespace vexa {

namespace {

// The depth and colour description a page is rendered in, first rule that
// applies; null colour when out of memory.
struct Target {
    std::uint16_t depth = 0;
    ColInfo* colour = nullptr;
};

Target chooseTarget(std::uint16_t pageBits, std::uint32_t deviceBits, std::uint32_t targetOption,
                    const Resource& page, const DevInfo& devInfo)
{
    auto cloneDevice = [&]() -> ColInfo* {
        const ColInfo* device = devInfo.colourDescription();
        return device ? device->clone() : new (std::nothrow) ColInfo(kColourBgr);
    };
    if (targetOption == 1 && pageBits <= 1)
        return {8, new (std::nothrow) ColInfo(kColourGrey256)};
    if (pageBits <= 1 || deviceBits == 1)
        return {1, new (std::nothrow) ColInfo(kColourBilevel)};
    if (pageBits <= 4 || deviceBits == 4)
        return {8, new (std::nothrow) ColInfo(kColourCube666)};
    if (pageBits <= 8 || deviceBits == 8) {
        if (deviceBits == 8)
            return {8, cloneDevice()};
        const std::uint32_t space = page.queryMaxColorSpace();
        if (space != kColourCustom)
            return {8, new (std::nothrow) ColInfo(space)};
        if (deviceBits == 16)
            return {24, new (std::nothrow) ColInfo(kColourBgr)};
        return {24, cloneDevice()};
    }
    return {24, new (std::nothrow) ColInfo(kColourBgr)};
}

} // namespace

Error Dsp::buildMap(std::int32_t mode, const Rect& view, const Rect& dest, const Resolution& pageXRes,
                    const Resolution& pageYRes, const Resolution& targetXRes, const Resolution& targetYRes, Map& map)
{
    const Float ox = Resolution(-double(view.x), kUnitPixel).convert(targetXRes.getUnit());
    const Float oy = Resolution(-double(view.y), kUnitPixel).convert(targetYRes.getUnit());
    switch (mode) {
    case kDspMapByResolution: map.setFromResolutions(ox, oy, pageXRes, pageYRes, targetXRes, targetYRes); break;
    case kDspStretch: map.setRects(view, dest); break;
    case kDspFit: map.setFit(view, pageXRes, pageYRes, dest, targetXRes, targetYRes); break;
    default: break;
    }
    return 0;
}

RasterRequest Dsp::requestFor(const Map& map, const ColInfo& colour, std::uint16_t depth, const DspParams& params)
{
    RasterRequest request{&map, &colour, depth, 1};
    request.value1 = params.value1;
    request.value2 = params.value2;
    request.value3 = params.value3;
    request.targetOption = params.targetOption;
    request.filter = params.filter;
    return request;
}

Error Dsp::initFromPage(DevInfo& devInfo, Resource& page, DspParams& params)
{
    deviceXRes_ = devInfo.xResolution();
    deviceYRes_ = devInfo.yResolution();
    if (xRes_.isZero())
        xRes_ = deviceXRes_;
    if (yRes_.isZero())
        yRes_ = deviceYRes_;
    page.queryXResolution(pageXRes_);
    page.queryYResolution(pageYRes_);
    std::int32_t width = 0, height = 0;
    page.querySize(width, height);
    const Rect pageRect = Rect::make(0, width, 0, height);
    Rect view = params.view.isEmpty() ? pageRect : params.view.intersect(pageRect);
    buildMap(params.mode, view, params.dest, pageXRes_, pageYRes_, xRes_, yRes_, pageMap_);
    const double factor1 = params.tolerance[0] / 100.0, factor2 = params.tolerance[1] / 100.0;
    VEXA_PASS(error_, render(devInfo, page, view, params, factor1, factor2));
    xRes_ = Resolution(pageXRes_.value() * pageMap_.xScale(), pageXRes_.getUnit());
    yRes_ = Resolution(pageYRes_.value() * pageMap_.yScale(), pageYRes_.getUnit());
    delete params.filter;
    params.filter = nullptr;
    return error_;
}

Error Dsp::render(DevInfo& devInfo, Resource& page, const Rect& view, const DspParams& params, double factor1,
                  double factor2)
{
    if (factor1 > 0 || factor2 > 0) {
        if (Error e = page.adjustMap(pageMap_, &factor1, &factor2); isError(e))
            return VEXA_SITE(e);
    }
    extent_ = pageMap_.mapRect(view);
    if (extent_.width < kDspMinimumSize)
        extent_.width = kDspMinimumSize;
    if (extent_.height < kDspMinimumSize)
        extent_.height = kDspMinimumSize;
    Rect content;
    if (Error e = page.queryContentRect(content); isError(e))
        return VEXA_SITE(e);
    imageArea_ = pageMap_.mapRect(content).intersect(extent_);
    Error result = 0;
    if (!imageArea_.isEmpty()) {
        std::uint16_t pageBits = 0;
        if (Error e = page.queryMaxBitsPerPixel(pageBits); isError(e))
            return VEXA_SITE(e);
        const std::uint32_t deviceBits = std::uint32_t{devInfo.planes()} * devInfo.bitsPerPixel();
        const Target target = chooseTarget(pageBits, deviceBits, params.targetOption, page, devInfo);
        std::unique_ptr<ColInfo> colour(target.colour);
        if (!colour)
            return VEXA_ERROR(kErrNoMemory);
        if (Error e = colour->pendingError(); isError(e))
            return VEXA_SITE(e);
        const RasterRequest request = requestFor(pageMap_, *colour, target.depth, params);
        ImgSrc* raw = nullptr;
        Error made = page.createImgSrc(request, raw);
        std::unique_ptr<ImgSrc> source(raw);
        if (isError(made) || !source)
            return made ? VEXA_SITE(made) : VEXA_ERROR(kErrBadValue);
        if (Error e = buildSurface(source.get(), colour.release()))
            VEXA_PASS(result, e);
    }
    imageArea_ = Rect{imageArea_.x - extent_.x, imageArea_.width, imageArea_.y - extent_.y, imageArea_.height};
    if (imageArea_.isEmpty())
        imageArea_ = Rect{};
    extent_ = Rect{0, extent_.width, 0, extent_.height};
    return result;
}

Error Dsp::buildSurface(ImgSrc* source, ColInfo* colInfo)
{
    std::unique_ptr<ColInfo> colour(colInfo);
    std::uint16_t depth = 0;
    if (Error e = source->getBitsPerPixel(depth); isError(e))
        return VEXA_SITE(e);
    const std::uint32_t width = std::uint32_t(imageArea_.width), height = std::uint32_t(imageArea_.height);
    std::uint32_t linesPerStrip = 0, stripBytes = 0, lineBytes = 0;
    std::uint16_t stripCount = 0;
    std::uint8_t* strip = nullptr;
    if (Error e = ImgUtl::bytesPerLine(depth, width, lineBytes, 4); isError(e))
        return VEXA_SITE(e);
    // The whole bitmap's size is bounded before anything is taken.
    const std::uint64_t total = std::uint64_t(lineBytes) * height;
    if (total > kDspMaximumBytes)
        return VEXA_ERROR(kErrNoMemory);
    if (Error e = ImgUtl::imageSize(depth, width, height, linesPerStrip, stripBytes, stripCount, strip); isError(e))
        return VEXA_SITE(e);
    std::unique_ptr<std::uint8_t, void (*)(std::uint8_t*)> stripOwner(strip,
                                                                      [](std::uint8_t* p) {
        void* block = p;
        vexamem_Free(&block, __LINE__, VEXA_UNIT);
    });
    std::vector<std::uint8_t> image;
    const bool separate = stripBytes < total;
    if (separate) {
        try {
            image.resize(std::size_t(total));
        } catch (...) {
            return VEXA_ERROR(kErrNoMemory);
        }
    }
    if (linesPerStrip == 0)
        return VEXA_ERROR(kErrBadValue);
    Rect stripRect{imageArea_.x, imageArea_.width, imageArea_.y, std::int32_t(linesPerStrip)};
    std::uint32_t done = 0;
    while (done < height) {
        Rect delivered;
        if (Error e = source->readRect(strip, stripRect, stripRect.intersect(imageArea_), kCombineReplace, delivered);
            isError(e))
            return VEXA_SITE(e);
        // A source that delivers nothing would never reach the bottom.
        if (delivered.height < 1)
            return VEXA_ERROR(kErrBadValue);
        const std::uint32_t lines = std::min<std::uint32_t>(std::uint32_t(delivered.height), height - done);
        if (separate)
            std::memcpy(image.data() + std::size_t(done) * lineBytes, strip, std::size_t(lines) * lineBytes);
        stripRect.y += delivered.height;
        done += lines;
    }
    const std::int32_t size[2] = {imageArea_.width, imageArea_.height};
    auto* surface = new (std::nothrow)
        PSBmp(sysRes_, 1, depth, colour.release(), separate ? image.data() : strip, size,
              Rect{0, imageArea_.width, 0, imageArea_.height}, 4);
    if (!surface)
        return VEXA_ERROR(kErrNoMemory);
    delete surface_;
    surface_ = surface;
    if (Error e = surface->pendingError())
        return VEXA_SITE(e);
    return 0;
}

namespace Dsp2 {

Error createFromPage(Dsp*& out, SysRes* sysRes, bool ownsSysRes, Resource& page, DspParams params)
{
    out = nullptr;
    std::unique_ptr<Array> filter(params.filter);
    params.filter = nullptr;
    if (!sysRes)
        return VEXA_ERROR(kErrBadArgument);
    DevInfo devInfo(*sysRes);
    if (Error e = devInfo.pendingError(); isError(e))
        return VEXA_SITE(e);
    // A device that scales bilevel pages to grey gets the image-area display.
    Dsp* display = devInfo.pixelScaleToGray() ? new DspIA(sysRes, ownsSysRes, params.targetX, params.targetY)
                                              : new Dsp(sysRes, ownsSysRes, params.targetX, params.targetY);
    if (!display)
        return VEXA_ERROR(kErrNoMemory);
    params.filter = filter.release();
    Error e = display->initFromPage(devInfo, page, params);
    out = display;
    return e ? VEXA_SITE(e) : 0;
}

} // namespace Dsp2

} // namespace vexa
