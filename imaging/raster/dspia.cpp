// imaging/raster/dspia.cpp — the image-area display.

#include "imaging/raster/dspia.h"

#include "imaging/raster/dsplpage.h"

#include "imaging/api/colinfo.h"
#include "imaging/api/device.h"
#include "imaging/foundation/array.h"
#include "imaging/model/page.h"
#include "imaging/model/resref.h"
#include "imaging/raster/ras2img.h"
#include "imaging/raster/rasfilt.h"
#include "imaging/raster/s2gbuf.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#undef VEXA_UNIT
// Shows bilevel pages by scaling one-bit pixels with whole-number fractions instead of rendering
// them at the display's size. render first surveys the objects that will be painted, then picks
// the single-image path, the scaled path or the plain Dsp::render. The single-image path hands
// over to the scaled one when its fractions stray too far from the wanted scale. Both start from
// the pageMap_ that initFromPage built and replace it, extent_, imageArea_ and surface_ with
// values that fit the fractions.
#define VEXA_UNIT "dspia"

namespace vexa {

namespace {

// The code surveyObject looks for when a reference's resource cannot be found; such a reference
// adds nothing more to the survey and is no failure.
constexpr std::uint16_t kWarnResourceMissing = 4;

Error surveyObject(PData& object, std::uint16_t v1, std::uint16_t v2, std::uint16_t v3, DspIA::Survey& out,
                   int depth);

// A page's objects in order; depth bounds references within references.
Error surveyPage(Resource& resource, std::uint16_t v1, std::uint16_t v2, std::uint16_t v3, DspIA::Survey& out,
                 int depth)
{
    // A resource that is itself a presentation object is surveyed as one object at the same depth.
    // One that is neither page nor object adds nothing.
    auto* page = dynamic_cast<Page*>(&resource);
    if (!page) {
        if (auto* object = dynamic_cast<PData*>(&resource))
            return surveyObject(*object, v1, v2, v3, out, depth);
        return 0;
    }
    std::uint32_t count = 0;
    if (Error e = page->queryNumPresObj(count); isError(e))
        return VEXA_SITE(e);
    for (std::uint32_t i = 0; i < count; ++i) {
        PData* object = nullptr;
        if (Error e = page->queryPresObj(i, object); isError(e))
            return VEXA_SITE(e);
        if (object)
            if (Error e = surveyObject(*object, v1, v2, v3, out, depth); isError(e))
                return e;
    }
    return 0;
}

// Calls surveyPage for the resource behind a reference, which calls back here for each object, so
// out gathers totals across all the levels. Objects excluded by the three values count for
// nothing.
Error surveyObject(PData& object, std::uint16_t v1, std::uint16_t v2, std::uint16_t v3, DspIA::Survey& out,
                   int depth)
{
    if (!object.isIncluded(v1, v2, v3))
        return 0;
    // The depth is taken before the type is looked at, so an included object that is no image
    // counts as well: one 8-bit object beside a bilevel image makes maxBits 8 and sends the page
    // to Dsp::render.
    out.maxBits = std::max(out.maxBits, object.queryBitsPerPixel());
    if (object.queryType() == kPresTypeImage) {
        ++out.images;
        return 0;
    }
    if (object.queryType() != kPresTypeResourceRef)
        return 0;
    auto* reference = dynamic_cast<ResRef*>(&object);
    if (!reference)
        return 0;
    // Types 2 and 3 only set a flag and type 4 sets none; their resources are not opened.
    // References of other types are followed, and the images inside them are counted.
    switch (reference->referenceType()) {
    case 2: out.plainRefs = true; return 0;
    case 3: out.boxRefs = true; return 0;
    case 4: return 0;
    default: break;
    }
    // An overlay that names itself, directly or through others, ends here.
    if (depth >= kMaxReferenceNesting)
        return 0;
    Resource* resource = nullptr;
    Error e = reference->queryResource(resource);
    // This has to come before the isError test, since a missing resource should be passed over
    // however its code is classed.
    if (e && codeOf(e) == kWarnResourceMissing)
        return 0;
    if (isError(e))
        return VEXA_SITE(e);
    return resource ? surveyPage(*resource, v1, v2, v3, out, depth + 1) : 0;
}

// The first image of the page in painting order, as image pixels to page
// pixels; false when there is none.
bool findImageMap(Resource& resource, Map& out, int depth)
{
    auto* page = dynamic_cast<Page*>(&resource);
    if (!page || depth > kMaxReferenceNesting)
        return false;
    std::uint32_t count = 0;
    if (isError(page->queryNumPresObj(count)))
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        PData* object = nullptr;
        if (isError(page->queryPresObj(i, object)) || !object)
            continue;
        const std::uint32_t type = object->queryType();
        if (type != kPresTypeImage && type != kPresTypeResourceRef)
            continue;
        Map entry, placed;
        page->queryObjAreaInfo(i, entry);
        if (isError(page->queryObjArea(i, placed)))
            continue;
        // The right-hand map is applied first and the left-hand one after it. An image at scale
        // 0.5 inside an overlay placed at scale 2 therefore comes out at scale 1 on the outer
        // page.
        const Map onPage(entry, placed);
        if (type == kPresTypeImage) {
            out = onPage;
            return true;
        }
        auto* reference = dynamic_cast<ResRef*>(object);
        Resource* inner = nullptr;
        if (!reference || reference->queryResource(inner) || !inner)
            continue;
        Map found;
        if (findImageMap(*inner, found, depth + 1)) {
            out = Map(onPage, found);
            return true;
        }
    }
    return false;
}

} // namespace

Error DspIA::survey(Resource& page, Array* filter, std::uint16_t value1, std::uint16_t value2, std::uint16_t value3,
                    Survey& out)
{
    out = Survey{};
    // A filter with entries replaces the page's own object list, so just its objects are surveyed
    // and null entries are skipped. An empty filter counts as none.
    if (filter && filter->count()) {
        for (std::uint32_t i = 0; i < filter->count(); ++i)
            if (auto* object = reinterpret_cast<PData*>((*filter)[i]))
                if (Error e = surveyObject(*object, value1, value2, value3, out, 0); isError(e))
                    return e;
        return 0;
    }
    return surveyPage(page, value1, value2, value3, out, 0);
}

Error DspIA::render(DevInfo& devInfo, Resource& page, const Rect& view, const DspParams& params, double factor1,
                    double factor2)
{
    Survey found;
    if (Error e = survey(page, params.filter, params.value1, params.value2, params.value3, found); isError(e))
        return VEXA_SITE(e);
    // One bilevel image alone takes the single-image path, and the same image beside a type 2 or 3
    // reference takes the scaled one. Two bilevel images are scaled only with target option 1;
    // without it they go to Dsp::render, as does a page with any deeper object.
    if (found.maxBits == 1 && found.images != 0 && (found.images == 1 || params.targetOption == 1)) {
        // Without the renderer the page is shown from a device bitmap.
        if (ScaleToGray::available()) {
            if (found.images > 1 || found.plainRefs || found.boxRefs)
                return renderScaled(devInfo, page, view, params, factor1, factor2);
            return renderSingleImage(devInfo, page, view, params, factor1, factor2, found.images);
        }
    }
    return Dsp::render(devInfo, page, view, params, factor1, factor2);
}

Error DspIA::renderSingleImage(DevInfo& devInfo, Resource& page, const Rect& view, const DspParams& params,
                               double factor1, double factor2, std::uint32_t images)
{
    std::int32_t pageWidth = 0, pageHeight = 0;
    page.querySize(pageWidth, pageHeight);
    // The work is done on a copy because renderScaled, called further down, needs pageMap_ as it
    // was given.
    Map copy = pageMap_;
    Map imageMap;
    if (images != 0 && findImageMap(page, imageMap, 0)) {
        const Map s(copy, imageMap);
        const std::uint32_t limit = devInfo.scaleToGrayOptions();
        const Fraction fx = scaleFraction(s.xScale().value(), limit);
        const Fraction fy = scaleFraction(s.yScale().value(), limit);
        // Resolutions at which the image's pixels map by exactly the fractions.
        const double perInchX = pageXRes_.convert(kUnitInch).value() / imageMap.xScale().value();
        const double perInchY = pageYRes_.convert(kUnitInch).value() / imageMap.yScale().value();
        const Resolution targetX(perInchX * fx.numerator / fx.denominator, kUnitInch);
        const Resolution targetY(perInchY * fy.numerator / fy.denominator, kUnitInch);
        Map adjusted;
        buildMap(kDspMapByResolution, Rect::make(0, pageWidth, 0, pageHeight), Rect{}, pageXRes_, pageYRes_, targetX,
                 targetY, adjusted);
        // An enlargement is weighed against the second tolerance, a reduction
        // against the first.
        auto strays = [&](double now, double old) {
            return now > old ? (now - old) / old > factor2 : (old - now) / old > factor1;
        };
        const bool givenUp = strays(adjusted.xScale().value(), copy.xScale().value()) ||
                             strays(adjusted.yScale().value(), copy.yScale().value());
        copy = adjusted;
        if (givenUp)
            return renderScaled(devInfo, page, view, params, factor1, factor2);
    }
    pageMap_ = copy;
    extent_ = Rect{0, Float(pageWidth * copy.xScale().value()).toLong(), 0,
                   Float(pageHeight * copy.yScale().value()).toLong()};
    imageArea_ = extent_;
    auto* surface = new (std::nothrow) DspLPage(sysRes_, devInfo, page, pageMap_, view, Point{0, 0}, params.value1,
                                                params.targetOption, params.filter, true);
    if (!surface)
        return VEXA_ERROR(kErrNoMemory);
    delete surface_;
    surface_ = surface;
    if (Error e = surface->pendingError())
        return VEXA_SITE(e);
    return 0;
}

Error DspIA::renderScaled(DevInfo& devInfo, Resource& page, const Rect& view, const DspParams& params,
                          double factor1, double factor2)
{
    std::int32_t pageWidth = 0, pageHeight = 0;
    page.querySize(pageWidth, pageHeight);
    const std::uint32_t limit = devInfo.scaleToGrayOptions();

    // The intermediate map: the image's own grid, unless the fractions of
    // the display's scale stray too far from it.
    Map intermediate = pageMap_;
    Fraction fx, fy;
    Map imageMap;
    if (findImageMap(page, imageMap, 0)) {
        const Map s(pageMap_, imageMap);
        const double sx = s.xScale().value(), sy = s.yScale().value();
        fx = scaleFraction(sx, limit);
        fy = scaleFraction(sy, limit);
        // The relative error of the fraction, positive when it is larger than the wanted scale:
        // 1/4 for a scale of 0.24 gives about 0.042.
        const double rx = (double(fx.numerator) / fx.denominator - sx) / sx;
        const double ry = (double(fy.numerator) / fy.denominator - sy) / sy;
        // The inverse of the image's scale renders each image pixel as one pixel, so the fraction
        // alone does the reduction.
        double xs = 1.0 / imageMap.xScale().value(), ys = 1.0 / imageMap.yScale().value();
        if (rx > factor1 || rx < -factor2 || ry > factor1 || ry < -factor2) {
            const Rect m = pageMap_.mapRect(Rect::make(0, pageWidth, 0, pageHeight));
            // Chooses a grid that the fraction brings back to the wanted size. For a page 1000
            // wide shown at 300 with a fraction of 1/4, the grid is 1200 wide and the scale is
            // 1.2. The lower bound of 1 keeps an empty page from dividing by zero.
            xs = std::ceil(m.width * double(fx.denominator) / fx.numerator) / std::max(pageWidth, 1);
            ys = std::ceil(m.height * double(fy.denominator) / fy.numerator) / std::max(pageHeight, 1);
        }
        intermediate = Map(xs, 0.0, ys, 0.0);
    }

    ColInfo bilevel(kColourBilevel);
    // The request points at two locals, intermediate and bilevel. Both are declared before the
    // source, so they outlive it.
    const RasterRequest request = requestFor(intermediate, bilevel, 1, params);
    ImgSrc* raw = nullptr;
    const Error made = page.createImgSrc(request, raw);
    std::unique_ptr<ImgSrc> source(raw);
    if (isError(made) || !source)
        return made ? VEXA_SITE(made) : VEXA_ERROR(kErrBadValue);

    // Page pixels go through the intermediate grid first and the fractions second, so pageMap_
    // again leads from the page to the display.
    pageMap_ = Map(Map(double(fx.numerator) / fx.denominator, 0.0, double(fy.numerator) / fy.denominator, 0.0),
                   intermediate);
    const Rect v = intermediate.mapRect(view);
    // The product is formed in 64 bits because a width times a numerator can exceed 32. The
    // division drops the remainder: 1000 pixels at 1/6 give 166.
    extent_ = Rect{0, std::max(std::int32_t(std::int64_t(v.width) * fx.numerator / fx.denominator), kDspMinimumSize),
                   0, std::max(std::int32_t(std::int64_t(v.height) * fy.numerator / fy.denominator), kDspMinimumSize)};
    Rect content;
    if (Error e = page.queryContentRect(content); isError(e))
        return VEXA_SITE(e);
    const Rect c = intermediate.mapRect(content.intersect(view));
    auto scaled = [](std::int32_t value, const Fraction& f) {
        return std::int32_t(std::int64_t(value) * f.numerator / f.denominator);
    };
    imageArea_ = Rect::make(scaled(c.x, fx), scaled(c.width, fx), scaled(c.y, fy), scaled(c.height, fy))
                     .intersect(extent_);
    Error result = 0;
    // Both areas are tested because a narrow one can vanish in scaling: 2 pixels at 1/3 give a
    // width of 0. Then no surface is built and the call still succeeds.
    if (!imageArea_.isEmpty() && !c.isEmpty()) {
        std::uint32_t linesPerStrip = 0, stripBytes = 0, lineBytes = 0;
        std::uint16_t stripCount = 0;
        std::uint8_t* strip = nullptr;
        if (Error e = ImgUtl::bytesPerLine(1, std::uint32_t(c.width), lineBytes, 4); isError(e))
            return VEXA_SITE(e);
        // Bounded before anything is taken.
        const std::uint64_t total = std::uint64_t(lineBytes) * std::uint32_t(c.height);
        if (total > kDspMaximumBytes)
            return VEXA_ERROR(kErrNoMemory);
        if (Error e = ImgUtl::imageSize(1, std::uint32_t(c.width), std::uint32_t(c.height), linesPerStrip,
                                        stripBytes, stripCount, strip);
            isError(e))
            return VEXA_SITE(e);
        std::unique_ptr<std::uint8_t, void (*)(std::uint8_t*)> stripOwner(strip, [](std::uint8_t* p) {
            void* block = p;
            vexamem_Free(&block, __LINE__, VEXA_UNIT);
        });
        std::vector<std::uint8_t> image;
        try {
            image.resize(std::size_t(total));
        } catch (...) {
            return VEXA_ERROR(kErrNoMemory);
        }
        // The strip is as wide as its padded line, so that rows in the buffer lie exactly
        // lineBytes apart. The intersection with c keeps the padding out of what is asked for.
        Rect stripRect{c.x, std::int32_t(lineBytes * 8), c.y, std::int32_t(linesPerStrip)};
        std::size_t at = 0;
        while (at < image.size()) {
            const Rect wanted = stripRect.intersect(c);
            if (wanted.isEmpty())
                break;
            Rect delivered;
            if (Error e = source->readRect(strip, stripRect, wanted, kCombineReplace, delivered); isError(e))
                return VEXA_SITE(e);
            // A delivery without rows would leave the position where it is and the loop would
            // never end, so it counts as an error.
            if (delivered.height < 1)
                return VEXA_ERROR(kErrBadValue);
            // All the wanted rows are copied, but the position moves on only by those delivered.
            // If 40 of 64 rows arrive, the next read starts at row 40 and its copy overwrites the
            // other 24. The minimum keeps the copy inside the image.
            const std::size_t bytes = std::min(std::size_t(wanted.height) * lineBytes, image.size() - at);
            std::memcpy(image.data() + at, strip, bytes);
            stripRect.y += delivered.height;
            at += std::size_t(delivered.height) * lineBytes;
        }
        // The pixels are moved into the surface, not copied. They remain one-bit data on the
        // intermediate grid; the surface receives the fractions and the display area along with
        // them.
        auto* surface = new (std::nothrow) S2GBuffer(sysRes_, std::move(image), 0,
                                                     Rect::make(0, std::int32_t(lineBytes * 8), 0, c.height),
                                                     imageArea_, fx, fy, 1);
        if (!surface)
            return VEXA_ERROR(kErrNoMemory);
        delete surface_;
        surface_ = surface;
        VEXA_PASS(result, surface->pendingError());
    }
    imageArea_ = Rect{imageArea_.x - extent_.x, imageArea_.width, imageArea_.y - extent_.y, imageArea_.height};
    if (imageArea_.isEmpty())
        imageArea_ = Rect{};
    extent_ = Rect{0, extent_.width, 0, extent_.height};
    return result;
}

} // namespace vexa
