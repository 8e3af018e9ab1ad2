// imaging/raster/dsp2.cpp — building a display from a page: the map, the
// depth and colours of the rendering, and the rendering read in strips into
// a device bitmap.

#include "imaging/api/colinfo.h"
#include "imaging/api/device.h"
#include "imaging/foundation/array.h"
#include "imaging/model/resource.h"
#include "imaging/raster/dsp.h"
#include "imaging/raster/dspia.h"
#include "imaging/model/image.h"
#include "imaging/model/page.h"
#include "imaging/raster/psbmp.h"
#include "imaging/raster/psstrips.h"
#include "imaging/raster/ras2img.h"
#include "imaging/raster/rasfilt.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#undef VEXA_UNIT
// Turns a page into a display that owns a drawing surface. createFromPage makes the object and
// calls initFromPage, which settles the resolutions, builds pageMap_ and calls the virtual render.
// render derives extent_ and imageArea_ from that map, picks a depth and colours, tries
// buildShownStrips for a large rendering and otherwise fills one bitmap through buildSurface. Both
// builders read imageArea_ in the map's coordinates, so render moves it to the display's own
// origin only after they return.
#define VEXA_UNIT "dsp2"

namespace vexa {

namespace {

// The depth and colour description a page is rendered in, first rule that
// applies; null colour when out of memory.
struct Target {
    std::uint16_t depth = 0;
    ColInfo* colour = nullptr;
};

// The order settles overlapping cases: target option 1 wins over a bilevel device, and without it
// a one-bit page stays at one bit even on a 24-bit device. On a 24-bit device a 4-bit page gets 8
// bits with the 666 cube, while an 8-bit page gets 8 bits in its own colour space, or 24 bits when
// that space is custom. The caller owns the returned colour description.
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

// A copy of the page that a display may keep to render its rows from when
// they are drawn, or null: a page of images only, which holds no resources
// and names none of its document's, copied whole and answering as the page.
Resource* copyToRenderWhenShown(Resource& shown, const DspParams& params)
{
    // A filter rules the copy out because initFromPage destroys the filter once render has
    // returned, while the strips are rendered later than that.
    auto* page = dynamic_cast<Page*>(&shown);
    std::uint32_t resources = 0, objects = 0;
    if (!page || params.filter || isError(page->queryNumResources(resources)) || resources != 0 ||
        isError(page->queryNumPresObj(objects)) || objects == 0)
        return nullptr;
    for (std::uint32_t i = 0; i < objects; ++i) {
        PData* object = nullptr;
        if (isError(page->queryPresObj(i, object)) || !dynamic_cast<Image*>(object))
            return nullptr;
    }
    Resource* made = nullptr;
    if (isError(page->duplicate(made)) || !made) {
        delete made;
        return nullptr;
    }
    std::unique_ptr<Resource> copy(made);
    std::int32_t w = 0, h = 0, cw = 0, ch = 0;
    page->querySize(w, h);
    copy->querySize(cw, ch);
    Resolution x, y, cx, cy;
    page->queryXResolution(x);
    page->queryYResolution(y);
    copy->queryXResolution(cx);
    copy->queryYResolution(cy);
    Rect content, copied;
    std::uint16_t bits = 0, copiedBits = 0;
    // The map, depth and colours of the request were worked out from the original page. A copy
    // that differs in size, resolution, content area, depth or colour space would not match that
    // request, so it is dropped and the page is rendered whole.
    if (copy->queryError() || w != cw || h != ch || x.value().value() != cx.value().value() ||
        x.getUnit() != cx.getUnit() || y.value().value() != cy.value().value() || y.getUnit() != cy.getUnit() ||
        isError(page->queryContentRect(content)) || isError(copy->queryContentRect(copied)) || !(content == copied) ||
        isError(page->queryMaxBitsPerPixel(bits)) || isError(copy->queryMaxBitsPerPixel(copiedBits)) ||
        bits != copiedBits || page->queryMaxColorSpace() != copy->queryMaxColorSpace())
        return nullptr;
    return copy.release();
}

} // namespace

Error Dsp::buildMap(std::int32_t mode, const Rect& view, const Rect& dest, const Resolution& pageXRes,
                    const Resolution& pageYRes, const Resolution& targetXRes, const Resolution& targetYRes, Map& map)
{
    // The view's corner is negated so that it lands on the target's origin: a view at x = 100
    // gives an offset of -100 pixels. Only mapping by resolution uses these offsets; the other two
    // modes take the view itself. An unknown mode leaves the map as it was passed and still
    // returns 0.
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
    // The request keeps the addresses of the map and the colour description, so both must outlive
    // any source that is created from it.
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
    // A view that overhangs the page is cut to it: x = 900 and width 300 on a page 1000 wide
    // leaves a width of 100.
    Rect view = params.view.isEmpty() ? pageRect : params.view.intersect(pageRect);
    buildMap(params.mode, view, params.dest, pageXRes_, pageYRes_, xRes_, yRes_, pageMap_);
    const double factor1 = params.tolerance[0] / 100.0, factor2 = params.tolerance[1] / 100.0;
    VEXA_PASS(error_, render(devInfo, page, view, params, factor1, factor2));
    // From here on the display reports the resolution it really has, which tolerances or a fit may
    // have moved from the requested one. A page of 300 per inch at scale 0.32 gives 96 per inch.
    xRes_ = Resolution(pageXRes_.value() * pageMap_.xScale(), pageXRes_.getUnit());
    yRes_ = Resolution(pageYRes_.value() * pageMap_.yScale(), pageYRes_.getUnit());
    delete params.filter;
    params.filter = nullptr;
    return error_;
}

Error Dsp::render(DevInfo& devInfo, Resource& page, const Rect& view, const DspParams& params, double factor1,
                  double factor2)
{
    // adjustMap works on pageMap_ itself, so it has to run before the extent and the image area
    // are computed from the map. With both tolerances at zero the map stays exactly as built.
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
    // Content outside the extent is not rendered. When nothing is left, no surface is built and
    // the call still succeeds.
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
        // A rendering too large to make whole for a window that shows a
        // part of it is rendered a strip at a time as it is drawn.
        std::uint32_t lineBytes = 0;
        ImgUtl::bytesPerLine(target.depth, std::uint32_t(imageArea_.width), lineBytes, 4);
        const std::uint64_t total = std::uint64_t(lineBytes) * std::uint32_t(imageArea_.height);
        // With the default limit, 12,000 bytes a line over 4,000 rows make 48,000,000 bytes, which
        // is above 32 MiB and below 256 MiB, so strips are tried. A total above the maximum goes
        // on to buildSurface, which applies the same bound and returns out of memory.
        const bool shownStrips = total > params.wholeUpTo && total <= kDspMaximumBytes &&
                                 buildShownStrips(page, params, request, *colour);
        if (!shownStrips) {
            ImgSrc* raw = nullptr;
            Error made = page.createImgSrc(request, raw);
            std::unique_ptr<ImgSrc> source(raw);
            if (isError(made) || !source)
                return made ? VEXA_SITE(made) : VEXA_ERROR(kErrBadValue);
            // Ownership of the colour description passes to buildSurface whether it succeeds or
            // not. The request still points at that object, and buildSurface keeps it alive until
            // the last strip has been read.
            if (Error e = buildSurface(source.get(), colour.release()))
                VEXA_PASS(result, e);
        }
    }
    // The area becomes relative to the extent: an extent at x = 50 and an area at x = 70 give x =
    // 20. extent_ must keep its old origin until this is done.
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
    // The strip buffer goes back through vexamem_Free on each return below, including the error
    // returns inside the loop.
    std::unique_ptr<std::uint8_t, void (*)(std::uint8_t*)> stripOwner(strip,
                                                                      [](std::uint8_t* p) {
        void* block = p;
        vexamem_Free(&block, __LINE__, VEXA_UNIT);
    });
    // The image has a buffer of its own even when it fits the strip: a
    // source that delivers a strip in parts writes each at the strip
    // buffer's top.
    std::vector<std::uint8_t> image;
    try {
        image.resize(std::size_t(total));
    } catch (...) {
        return VEXA_ERROR(kErrNoMemory);
    }
    // The copy position follows the rows really delivered, not linesPerStrip. Deliveries of 300,
    // 300 and 200 rows for a height of 800 are placed at rows 0, 300 and 600.
    for (std::uint32_t done = 0; done < height;) {
        std::uint32_t rows = 0;
        if (Error e = readRenderedStrip(*source, imageArea_, linesPerStrip, strip, stripBytes, done, rows))
            return VEXA_SITE(e);
        std::memcpy(image.data() + std::size_t(done) * lineBytes, strip, std::size_t(rows) * lineBytes);
        done += rows;
    }
    const std::int32_t size[2] = {imageArea_.width, imageArea_.height};
    auto* surface = new (std::nothrow) PSBmp(sysRes_, 1, depth, colour.release(), image.data(), size,
                                             Rect{0, imageArea_.width, 0, imageArea_.height}, 4);
    if (!surface)
        return VEXA_ERROR(kErrNoMemory);
    // The new surface takes its place before its error is asked for, so after a failure surface()
    // returns the failed one and not its predecessor.
    delete surface_;
    surface_ = surface;
    if (Error e = surface->pendingError())
        return VEXA_SITE(e);
    return 0;
}

// Returning false is not an error: render then makes the whole bitmap. surface_ is replaced only
// after the first rendering has worked, so a false result leaves it untouched.
bool Dsp::buildShownStrips(Resource& page, const DspParams& params, const RasterRequest& request,
                           const ColInfo& colour)
{
    std::unique_ptr<Resource> copy(copyToRenderWhenShown(page, params));
    if (!copy)
        return false;
    // The surface's own colour description, which its source reads.
    std::unique_ptr<ColInfo> kept(colour.clone());
    if (!kept)
        return false;
    RasterRequest own = request;
    // The caller's colour description ends with render, but this source is read again on later
    // draws, so it gets a clone that lives as long as the surface. The clone and the page copy are
    // declared before the source and are therefore destroyed after it on an early return.
    own.colour = kept.get();
    ImgSrc* raw = nullptr;
    const Error made = copy->createImgSrc(own, raw);
    std::unique_ptr<ImgSrc> source(raw);
    std::uint16_t depth = 0;
    if (isError(made) || !source || isError(source->getBitsPerPixel(depth)) || depth != request.bitsPerPixel)
        return false;
    std::unique_ptr<PSStrips> surface(new (std::nothrow)
                                          PSStrips(sysRes_, copy.get(), source.get(), kept.get(), depth, imageArea_));
    if (!surface)
        return false;
    // The three objects are let go only once the surface exists. From here the surface alone
    // answers for them, also when the check below discards it.
    copy.release();
    source.release();
    kept.release();
    // A rendering that fails from its start fails whole, as it did.
    if (surface->pendingError() || surface->renderFirst())
        return false;
    delete surface_;
    surface_ = surface.release();
    return true;
}

namespace Dsp2 {

Error createFromPage(Dsp*& out, SysRes* sysRes, bool ownsSysRes, Resource& page, DspParams params)
{
    out = nullptr;
    // The filter is held here so that the early returns destroy it. It goes back into params only
    // when a display exists to take it over.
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
    // On failure the caller still receives the display and must destroy it. When out stays null,
    // no display has taken over sysRes.
    out = display;
    return e ? VEXA_SITE(e) : 0;
}

} // namespace Dsp2

} // namespace vexa
