// imaging/api/simtdisp.cpp — the exports over displays: a page prepared for
// a device, drawn into a window's context, negated, turned, asked for its
// extents and resolution, and destroyed.

#include "imaging/api/apiargs.h"
#include "imaging/api/device.h"
#include "imaging/api/frame.h"
#include "imaging/api/pageapi.h"
#include "imaging/foundation/array.h"
#include "imaging/model/page.h"
#include "imaging/raster/dsp.h"

#include <algorithm>
#include <new>

#undef VEXA_UNIT
#define VEXA_UNIT "simtdisp"

namespace vexa {
namespace {

enum : std::int32_t {
    kSimBadOrder = 6341,
    kSimNarrowTarget = 6333,
    kSimLowTarget = 6334,
    kSimBadScale = 6335,
    kSimNoContext = 6336,
    kSimNoWindow = 6337,
    kSimNoBlockOutput = 6312,
};

// A unit with a physical resolution: 0, 1 and 3 to 6.
bool isResolutionUnit(std::uint32_t unit) { return unit <= 6 && unit != kApiUnitPixel; }

bool checkDisplayOrder(ExportFrame& call, const SimProcessingOrder* order)
{
    if (!order)
        return true;
    if (!call.require(order->selectionCount <= 1, kSimBadOrder, __LINE__) ||
        !call.require(order->levelCount == 0 || order->levels, kSimNoOutput, __LINE__))
        return false;
    for (std::uint16_t i = 0; i < order->levelCount; ++i) {
        if (!call.require(order->levels[i].type <= 2, kSimBadOrder, __LINE__))
            return false;
    }
    const SimObjectSelection* s = order->selection;
    return call.require(!s || s->count == 0 || s->reference, kSimNoOutput, __LINE__);
}

Rect rectOf(const SimRect* r) { return r ? Rect::make(r->x, r->width, r->y, r->height) : Rect{}; }

// The page area in page pixels, truncated; empty for the whole page.
Rect viewOf(const Page& page, const SimRegion* region)
{
    if (!region || (region->width.numerator == 0 || region->height.numerator == 0))
        return Rect{};
    const std::int32_t unit = unitFromApi(static_cast<std::int32_t>(region->unit));
    const double rx = page.queryXResolution().convert(unit).value();
    const double ry = page.queryYResolution().convert(unit).value();
    auto side = [](double v) { return v == 0 ? 0 : std::max(1, static_cast<std::int32_t>(v)); };
    const double w = region->width.denominator ? toDouble(region->width) * rx : 0;
    const double h = region->height.denominator ? toDouble(region->height) * ry : 0;
    Rect view;
    view.x = static_cast<std::int32_t>(toDouble(region->x) * rx);
    view.y = static_cast<std::int32_t>(toDouble(region->y) * ry);
    view.width = side(w);
    view.height = side(h);
    return view;
}

} // namespace
} // namespace vexa

using namespace vexa;

extern "C" {

std::int32_t SimTbsCreateDspFromPage(std::uint32_t, SimHandle page, const SimRegion* region,
                                     std::uint32_t resolutionUnit, const SimRationalPair* resolution,
                                     std::int32_t width, std::int32_t height, std::uint32_t scaleOption,
                                     const SimFidelity* fidelity, const SimProcessingOrder* order, SimHandle* display,
                                     std::uint32_t reserved, rcStruct* rc)
{
    // The output comes first, before the return record.
    if (!display) {
        if (rc)
            rc->returnCode = kSimNoOutput;
        return kSimNoOutput;
    }
    *display = 0;
    ExportFrame call(VEXA_UNIT, 0x70200, rc);
    Page* pg = nullptr;
    if (!call.handle(page, kSimKindPage, pg) || !call.output(fidelity) || !checkDisplayOrder(call, order) ||
        !call.require(!region || isPhysicalApiUnit(region->unit), kSimBadUnit, __LINE__) ||
        !call.require(isPhysicalApiUnit(resolutionUnit), kSimPixelResolution, __LINE__) ||
        !call.require(resolution && !hasZeroDenominator(*resolution), kSimBadResolution, __LINE__) ||
        !call.require(!region || (region->x.denominator && region->y.denominator), kSimBadPosition, __LINE__) ||
        !call.require(scaleOption == 0 || width >= kDspMinimumSize, kSimNarrowTarget, __LINE__) ||
        !call.require(scaleOption == 0 || height >= kDspMinimumSize, kSimLowTarget, __LINE__) ||
        !call.require(scaleOption <= 2, kSimBadScale, __LINE__) ||
        !call.require(fidelity->flag <= 1, kSimBadFidelity, __LINE__) ||
        !call.require(reserved == 0, kSimReservedNotZero, __LINE__))
        return call.finish();
    const std::int32_t unit = unitFromApi(static_cast<std::int32_t>(resolutionUnit));
    DspParams params;
    params.view = viewOf(*pg, region);
    params.targetX = Resolution(toDouble(resolution->x), unit);
    params.targetY = Resolution(toDouble(resolution->y), unit);
    params.dest = Rect::make(0, width, 0, height);
    params.mode = static_cast<std::int32_t>(scaleOption);
    std::uint32_t levels[3];
    levelsOf(order, levels);
    params.value1 = static_cast<std::uint16_t>(levels[0]);
    params.value2 = static_cast<std::uint16_t>(levels[1]);
    params.value3 = static_cast<std::uint16_t>(levels[2]);
    // The fidelity flag asks for a bilevel page in 256 greys.
    params.targetOption = fidelity->flag;
    params.tolerance[0] = fidelity->upperTolerance;
    params.tolerance[1] = fidelity->lowerTolerance;
    OwnArray* selection = nullptr;
    bool badHandle = false;
    if (!call.run(selectionOf(order, selection, badHandle), __LINE__) ||
        !call.require(!badHandle, kSimBadHandle, __LINE__))
        return call.finish();
    params.filter = selection;
    auto* holder = new (std::nothrow) SysRes;
    if (!holder) {
        delete selection;
        call.run(VEXA_ERROR(kErrNoMemory), __LINE__);
        return call.finish();
    }
    if (!call.run(holder->pendingError(), __LINE__)) {
        delete holder;
        delete selection;
        return call.finish();
    }
    // The display takes the holder and the selection over.
    Dsp* made = nullptr;
    if (!call.run(Dsp2::createFromPage(made, holder, true, *pg, params), __LINE__) || !made ||
        !call.run(made->pendingError(), __LINE__)) {
        delete made;
        return call.finish();
    }
    *display = made->handle();
    return call.finish();
}

std::int32_t SimTbsCreateDspFromPresObj(std::uint32_t, SimHandle object, const SimRegion*,
                                        std::uint32_t resolutionUnit, const SimRationalPair* resolution,
                                        std::int32_t width, std::int32_t height, std::uint32_t scaleOption,
                                        const SimFidelity* fidelity, const SimProcessingOrder*, SimHandle* display,
                                        std::uint32_t reserved, rcStruct* rc)
{
    // Checked only: a display of one object is built by placing it on a page.
    ExportFrame call(VEXA_UNIT, 0x70208, rc);
    if (call.require(object != 0, kSimBadHandle, __LINE__) && call.output(display) &&
        call.require(isResolutionUnit(resolutionUnit), kSimPixelResolution, __LINE__) &&
        call.require(resolution != nullptr, kSimBadResolution, __LINE__) &&
        call.require(scaleOption == 0 || width >= kDspMinimumSize, kSimNarrowTarget, __LINE__) &&
        call.require(scaleOption == 0 || height >= kDspMinimumSize, kSimLowTarget, __LINE__) &&
        call.require(scaleOption <= 2, kSimBadScale, __LINE__) && call.output(fidelity) &&
        call.require(fidelity->flag <= 1, kSimBadFidelity, __LINE__))
        call.require(reserved == 0, kSimReservedNotZero, __LINE__);
    return call.finish();
}

std::int32_t SimTbsDestroyDsp(SimHandle display, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x7020c, rc);
    Dsp* dsp = nullptr;
    if (call.handle(display, kSimKindDisplay, dsp))
        delete dsp;
    return call.finish();
}

std::int32_t SimTbsDisplayDsp(SimHandle display, void* deviceContext, void* window, const SimRect* destination,
                              const SimPoint* position, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x7020e, rc);
    Dsp* dsp = nullptr;
    if (call.handle(display, kSimKindDisplay, dsp) && call.require(deviceContext != nullptr, kSimNoContext, __LINE__) &&
        call.require(window != nullptr, kSimNoWindow, __LINE__)) {
        const Point at = position ? Point{position->x, position->y} : Point{};
        call.run(dsp->display(static_cast<plat::gdi::Dc*>(deviceContext), static_cast<plat::gdi::Window*>(window),
                              rectOf(destination), at),
                 __LINE__);
    }
    return call.finish();
}

std::int32_t SimTbsDisplayDsp2(SimHandle display, void* deviceContext, void* window, const SimRect* destination,
                               const SimRect* source, rcStruct* rc)
{
    // The one export without trace events.
    if (!rc)
        return kSimNoReturnRecord;
    Export* found = Export::fromHandle(display);
    std::int32_t code = 0;
    if (!Export::isKindOf(found, kSimKindDisplay))
        code = kSimBadHandle;
    else if (!deviceContext)
        code = kSimNoContext;
    else
        code = ReturnCodeFromError(static_cast<Dsp*>(found)->display2(
            static_cast<plat::gdi::Dc*>(deviceContext), static_cast<plat::gdi::Window*>(window), rectOf(destination),
            rectOf(source)));
    rc->returnCode = code;
    return code;
}

std::int32_t SimTbsRealizePalette(std::uint32_t, void* deviceContext, std::uint32_t, rcStruct* rc)
{
    // No check, not even of the return record.
    SysRes holder;
    std::int32_t code = ReturnCodeFromError(holder.pendingError());
    if (code == 0)
        code = ReturnCodeFromError(Dsp::realizePalette(&holder, static_cast<plat::gdi::Dc*>(deviceContext)));
    if (rc)
        rc->returnCode = code;
    return code;
}

std::int32_t SimTbsNegateDsp(SimHandle display, std::uint32_t reserved, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70214, rc);
    Dsp* dsp = nullptr;
    if (call.handle(display, kSimKindDisplay, dsp) && call.require(reserved == 0, kSimReservedNotZero, __LINE__))
        call.run(dsp->negate(), __LINE__);
    return call.finish();
}

std::int32_t SimTbsRotateDsp(SimHandle display, std::int32_t degrees, std::uint32_t reserved, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70216, rc);
    Dsp* dsp = nullptr;
    if (call.handle(display, kSimKindDisplay, dsp) && call.require(degrees % 90 == 0, kSimBadAngle, __LINE__) &&
        call.require(reserved == 0, kSimReservedNotZero, __LINE__)) {
        std::int32_t d = degrees % 360;
        if (d < 0)
            d += 360;
        call.run(dsp->rotate(static_cast<std::uint16_t>(d)), __LINE__);
    }
    return call.finish();
}

std::int32_t SimTbsQueryDspExtents(SimHandle display, std::uint32_t unit, SimRationalPair* size, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70210, rc);
    Dsp* dsp = nullptr;
    if (!call.handle(display, kSimKindDisplay, dsp) || !call.require(unit <= 6, kSimBadUnit, __LINE__) ||
        !call.require(size != nullptr, kSimNoBlockOutput, __LINE__))
        return call.finish();
    std::int32_t width = 0, height = 0;
    dsp->querySize(width, height);
    if (unit == kApiUnitPixel) {
        *size = SimRationalPair{{width, 1}, {height, 1}};
    } else {
        const std::int32_t internal = unitFromApi(static_cast<std::int32_t>(unit));
        const double dx = dsp->queryDeviceXResolution()->convert(internal).value();
        const double dy = dsp->queryDeviceYResolution()->convert(internal).value();
        *size = SimRationalPair{fromDouble(width / dx), fromDouble(height / dy)};
    }
    return call.finish();
}

std::int32_t SimTbsQueryDspResolution(SimHandle display, std::uint32_t unit, SimRationalPair* resolution,
                                      rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70212, rc);
    Dsp* dsp = nullptr;
    if (call.handle(display, kSimKindDisplay, dsp) && call.require(isResolutionUnit(unit), kSimBadUnit, __LINE__) &&
        call.require(resolution != nullptr, kSimNoBlockOutput, __LINE__)) {
        const std::int32_t internal = unitFromApi(static_cast<std::int32_t>(unit));
        *resolution = SimRationalPair{fromRation(dsp->queryXResolution()->convert(internal).toRation()),
                                      fromRation(dsp->queryYResolution()->convert(internal).toRation())};
    }
    return call.finish();
}

} // extern "C"
