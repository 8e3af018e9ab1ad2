// imaging/raster/dspoa.cpp — the object-area surface: one placed object of a
// page shown scaled to grey.

#include "imaging/api/colinfo.h"
#include "imaging/api/device.h"
#include "imaging/model/image.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/objarea.h"
#include "imaging/model/resref.h"
#include "imaging/raster/dsp.h"
#include "imaging/raster/dsplpage.h"
#include "imaging/raster/ras2img.h"
#include "imaging/raster/rasfilt.h"
#include "imaging/raster/s2gbuf.h"

#include <cstring>
#include <new>
#include <vector>

#undef VEXA_UNIT
// Turns one placed object into a surface that has at most one child, chosen by the object's type:
// a grey-scaling buffer for images and text, or a nested page surface for a reference. The
// constructor splits the combined map into a position and a pure scale, builds the child with them
// and then applies the area's orientation. Nested pages build further surfaces of this kind, so
// construction is recursive and depth limits it. Whatever goes wrong is left in error_, where the
// page surface looks to decide between leaving the object out and giving up.
#define VEXA_UNIT "dspoa"

namespace vexa {

DspOA::DspOA(SysRes* sysRes, DevInfo& devInfo, ObjEntry& entry, Point position, const Map& map,
             std::uint16_t value1, std::uint32_t targetOption, int depth)
    : ImgAcl(sysRes)
{
    std::int32_t width = 0, height = 0;
    ObjArea::querySize(entry, width, height);
    const Rect r = Rect::make(0, width, 0, height);
    // Without an area the default values apply; binding the temporary to a const reference keeps
    // it alive to the end of the constructor.
    const AreaValues& values = entry.area ? entry.area->values() : AreaValues{};
    const std::uint16_t angle = ObjArea::normalisedOrientation(values.orientation);
    area_ = map.mapRect(r);
    moveTo(position.x, position.y);
    mix_ = std::int32_t(values.mix);
    Map objectMap;
    if (Error e = ObjArea::computeMap(entry, objectMap); isError(e)) {
        error_ = VEXA_SITE(e);
        return;
    }
    // Object units go through the object's map first and then to the display. Mapping the origin
    // gives the child's position, and the scales alone go on to the child, so the offset is not
    // applied twice.
    const Map c(map, objectMap);
    const Point p = c.mapPoint(Point{0, 0});
    const Map s(c.xScale(), 0.0, c.yScale(), 0.0);
    Error made = 0;
    // A missing object gets a type value meant to match no case, so it ends as kErrBadValue in the
    // default branch.
    switch (entry.object ? entry.object->queryType() : 0xFFFFFFFFu) {
    case kPresTypeImage: made = makeImageChild(devInfo, entry, s, p, targetOption); break;
    // Text draws as soon as its object renders itself; until then it is
    // left out like any object that cannot.
    case kPresTypeText: made = makeRenderedChild(entry, s, p); break;
    case kPresTypeResourceRef: {
        auto* reference = dynamic_cast<ResRef*>(entry.object);
        Resource* resource = nullptr;
        // The nesting limit stops a resource that refers to itself, directly or through others,
        // from building surfaces without end.
        if (!reference || depth >= kMaxReferenceNesting) {
            made = VEXA_ERROR(kErrBadValue);
            break;
        }
        Error e = reference->queryResource(resource);
        // This code is tested before isError, so a missing resource is reported whether or not
        // isError counts it as an error. It is kept apart because the page surface leaves such an
        // object out instead of failing.
        if (e && codeOf(e) == kCodeMissing) {
            made = e;
            break;
        }
        if (isError(e)) {
            made = VEXA_SITE(e);
            break;
        }
        if (!resource) {
            made = VEXA_ERROR(kErrBadValue);
            break;
        }
        // The empty view asks for the whole resource, and neither filter nor overpaint is handed
        // down: all its included objects are considered and its own mix option decides on the
        // background. The depth grows by one with each reference followed.
        child_.reset(new (std::nothrow) DspLPage(sysRes, devInfo, *resource, s, Rect{}, p, value1, targetOption,
                                                 nullptr, false, depth + 1));
        if (!child_)
            made = VEXA_ERROR(kErrNoMemory);
        break;
    }
    default: made = VEXA_ERROR(kErrBadValue); break;
    }
    if (made) {
        error_ = made;
        return;
    }
    // A child can exist and still have failed while it was built, so its error is taken over
    // before anything else is done with it.
    if (child_ && child_->pendingError()) {
        error_ = VEXA_SITE(child_->pendingError());
        return;
    }
    if (child_ && angle)
        if (Error e = child_->rotate(angle))
            error_ = VEXA_SITE(e);
}

Error DspOA::makeImageChild(DevInfo& devInfo, ObjEntry& entry, const Map& scale, Point at,
                            std::uint32_t targetOption)
{
    auto* image = dynamic_cast<Image*>(entry.object);
    if (!image)
        return VEXA_ERROR(kErrBadValue);
    const std::uint32_t limit = devInfo.scaleToGrayOptions();
    // The scales are turned into fractions within the limit the device reports; the same fractions
    // give the size of the target below, so buffer and renderer agree on it.
    const Fraction fx = scaleFraction(scale.xScale().value(), limit);
    const Fraction fy = scaleFraction(scale.yScale().value(), limit);
    const Map identity;
    ColInfo bilevel(kColourBilevel);
    // The identity map asks for the image at its own resolution, since the reduction to display
    // size is left to the buffer made at the end.
    RasterRequest request{&identity, &bilevel, 1, 1};
    request.value2 = 255;
    request.targetOption = targetOption;
    RasFilt* raw = nullptr;
    if (Error e = image->openRaster(request, raw, 1); isError(e) || !raw) {   // packed lines
        // The call may fail and still have handed back a filter, so it is deleted on this path
        // too; deleting null does nothing.
        delete raw;
        return e ? VEXA_SITE(e) : VEXA_ERROR(kErrBadValue);
    }
    std::unique_ptr<RasFilt> lines(raw);
    Rect extent;
    std::uint32_t lineBytes = 0, position = 0;
    if (Error e = lines->getExtent(extent); isError(e))
        return VEXA_SITE(e);
    if (Error e = lines->getBytesPerLine(lineBytes); isError(e))
        return VEXA_SITE(e);
    if (Error e = lines->seekLine(0, 0, position); isError(e))
        return VEXA_SITE(e);
    // Bytes that hold pixels, without line padding: a width of 1001 gives 1008 / 8 = 126. The sum
    // is done in 64 bits so that a width near the limit cannot overflow.
    const std::uint32_t packed = std::uint32_t((std::int64_t(extent.width) + 7) / 8);
    // This check also guards later steps: lineBytes is at least 1 when it is used as a divisor,
    // and copying packed bytes stays within one source line.
    if (extent.isEmpty() || lineBytes < packed)
        return VEXA_ERROR(kErrBadValue);
    const std::uint64_t total = std::uint64_t(packed) * std::uint32_t(extent.height);
    if (total > kDspMaximumBytes)
        return VEXA_ERROR(kErrNoMemory);
    std::vector<std::uint8_t> data;
    try {
        // The new bytes are zero, so lines the filter does not deliver stay 0.
        data.resize(std::size_t(total));
    } catch (...) {
        return VEXA_ERROR(kErrNoMemory);
    }
    // At least one line is read at a time, even when a single line is longer than the limit.
    const std::uint32_t perRead = std::max<std::uint32_t>(1, ImgUtl::kLineLimit / lineBytes);
    std::vector<std::uint8_t> block(std::size_t(perRead) * lineBytes);
    for (std::int32_t y = 0; y < extent.height;) {
        std::uint32_t got = 0;
        const std::uint32_t want = std::min<std::uint32_t>(perRead, std::uint32_t(extent.height - y));
        if (Error e = lines->readLines(block.data(), want, got); isError(e))
            return VEXA_SITE(e);
        // A filter that delivers nothing more ends the loop, which would otherwise never finish.
        if (got == 0)
            break;
        for (std::uint32_t k = 0; k < got; ++k)
            std::memcpy(data.data() + std::size_t(y + std::int32_t(k)) * packed,
                        block.data() + std::size_t(k) * lineBytes, packed);
        y += std::int32_t(got);
    }
    // The size follows from the fractions and is rounded down: 1/3 of a width of 1000 gives 333.
    // The products are formed in 64 bits before the division.
    const Rect dest{at.x, std::int32_t(std::int64_t(fx.numerator) * extent.width / fx.denominator), at.y,
                    std::int32_t(std::int64_t(fy.numerator) * extent.height / fy.denominator)};
    child_.reset(new (std::nothrow) S2GBuffer(sysRes_, std::move(data), 0, Rect::make(0, extent.width, 0,
                                                                                       extent.height),
                                              dest, fx, fy, mix_));
    return child_ ? 0 : VEXA_ERROR(kErrNoMemory);
}

Error DspOA::makeRenderedChild(ObjEntry& entry, const Map& scale, Point at)
{
    ColInfo bilevel(kColourBilevel);
    // Unlike an image, the object gets the display scale here and renders itself at its final
    // size.
    RasterRequest request{&scale, &bilevel, 1, 1};
    request.value2 = 255;
    request.targetOption = 1;
    ImgSrc* raw = nullptr;
    const Error made = entry.object->createImgSrc(request, raw);
    // Ownership is taken before the result is checked, so a source handed back along with an error
    // is freed as well.
    std::unique_ptr<ImgSrc> source(raw);
    if (made || !source)
        return made ? VEXA_SITE(made) : VEXA_ERROR(kErrBadValue);
    Rect extent;
    if (Error e = source->getExtent(extent); isError(e))
        return VEXA_SITE(e);
    std::uint32_t lineBytes = 0;
    if (Error e = ImgUtl::bytesPerLine(1, std::uint32_t(std::max(extent.width, 0)), lineBytes, 4); isError(e))
        return VEXA_SITE(e);
    const std::uint64_t total = std::uint64_t(lineBytes) * std::uint32_t(std::max(extent.height, 0));
    if (total > kDspMaximumBytes)
        return VEXA_ERROR(kErrNoMemory);
    std::vector<std::uint8_t> data;
    try {
        data.resize(std::size_t(total));
    } catch (...) {
        return VEXA_ERROR(kErrNoMemory);
    }
    Rect delivered;
    // The buffer rectangle and the requested one are the same, so the top left pixel of the extent
    // lands at the first byte.
    if (Error e = source->readRect(data.data(), extent, extent, kCombineReplace, delivered); isError(e))
        return VEXA_SITE(e);
    std::int32_t w = 0, h = 0;
    entry.object->querySize(w, h);
    const Rect size = scale.mapRect(Rect::make(0, w, 0, h));
    // The source width is the full line in pixels, padding included: 16 bytes a line give 128. The
    // target takes its size from the object's own size under the scale, not from the extent.
    child_.reset(new (std::nothrow) S2GBuffer(sysRes_, std::move(data), 0,
                                              Rect::make(0, std::int32_t(lineBytes * 8), 0, extent.height),
                                              Rect{at.x, size.width, at.y, size.height}, Fraction{}, Fraction{},
                                              mix_));
    return child_ ? 0 : VEXA_ERROR(kErrNoMemory);
}

Error DspOA::draw(plat::gdi::Dc* dc, plat::gdi::Window* window, const Rect& destination, const Rect& source)
{
    if (mix_ == 1)
        paintBackground(dc, destination, negated_ != 0);
    if (!child_)
        return 0;
    const Map m(source, destination);
    const Rect& a = child_->area();
    // With a source 100 wide shown 200 wide, a child at x 10 and 50 wide lands at 20 and is 100
    // wide. Mapped back below, that is 0 to 50 in the child's own coordinates.
    const Rect childDest = m.mapRect(a).intersect(destination);
    if (childDest.isEmpty())
        return 0;
    const Rect childSource =
        Map(m, translation(a.x, a.y)).unmapRect(childDest).intersect(Rect::make(0, a.width, 0, a.height));
    if (Error e = child_->draw(dc, window, childDest, childSource))
        return VEXA_SITE(e);
    return 0;
}

Error DspOA::negate()
{
    // The child goes first, so when it fails the flag that selects the background keeps its old
    // value.
    if (child_)
        if (Error e = child_->negate())
            return VEXA_SITE(e);
    negated_ = !negated_;
    return 0;
}

Error DspOA::rotate(std::uint16_t angle)
{
    angle %= 360;
    const bool quarter = angle % 90 == 0;
    if (!quarter)
        VEXA_DIAGNOSE();
    if (child_) {
        if (Error e = child_->rotate(angle))
            return VEXA_SITE(e);
        if (quarter) {
            // The child is placed within area_ as it stands before the base class's rotate runs on
            // the last line. For other angles the child is still asked to rotate, but neither it
            // nor this surface is moved.
            const Rect turned = turnedWithin(child_->area(), area_.width, area_.height, angle);
            child_->moveTo(turned.x, turned.y);
        }
    }
    return quarter ? ImgAcl::rotate(angle) : 0;
}

} // namespace vexa
