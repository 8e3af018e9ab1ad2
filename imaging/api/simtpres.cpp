// imaging/api/simtpres.cpp — the exports over any presentation object: its
// owner, name, type, extents and resolution, scaling, and destruction.

#include "imaging/api/apiargs.h"
#include "imaging/api/frame.h"
#include "imaging/foundation/str.h"
#include "imaging/model/resource.h"

#undef VEXA_UNIT
#define VEXA_UNIT "simtpres"

namespace vexa {
namespace {

constexpr std::int32_t kSimBadScaleOption = 6324;

} // namespace
} // namespace vexa

using namespace vexa;

extern "C" {

std::int32_t SimTbsQueryPresObjOwner(SimHandle object, SimHandle* page, rcStruct* rc)
{
    if (page)
        *page = 0;
    ExportFrame call(VEXA_UNIT, 0x70a05, rc);
    PData* obj = nullptr;
    if (call.handle(object, kSimKindPresObject, obj) && call.output(page)) {
        ExportNfy* owner = obj->queryOwner();
        if (Export::isKindOf(owner, kSimKindPage))
            *page = owner->handle();
    }
    return call.finish();
}

std::int32_t SimTbsDestroyPresObj(SimHandle object, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70a00, rc);
    PData* obj = nullptr;
    if (call.handle(object, kSimKindPresObject, obj) &&
        call.require(obj->queryOwner() == nullptr, kSimStillOwned, __LINE__))
        delete obj;
    return call.finish();
}

std::int32_t SimTbsGetPresObjName(SimHandle object, SIMNLSNAME* name, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70a02, rc);
    PData* obj = nullptr;
    if (!call.handle(object, kSimKindPresObject, obj) || !call.require(name != nullptr, kSimBadName, __LINE__))
        return call.finish();
    NLStr text;
    if (call.run(obj->queryName(text), __LINE__))
        call.run(nameToBlock(text, *name, VEXA_UNIT), __LINE__);
    return call.finish();
}

std::int32_t SimTbsQueryPresObjType(SimHandle object, std::uint32_t* type, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70a0b, rc);
    PData* obj = nullptr;
    if (call.handle(object, kSimKindPresObject, obj) && call.output(type)) {
        const std::uint32_t t = obj->queryType();
        // A graphic has no type the interface can name.
        if (t == kPresTypeGraphic)
            call.run(VEXA_ERROR(kErrBadValue), __LINE__);
        else
            *type = t;
    }
    return call.finish();
}

std::int32_t SimTbsQueryPresObjExtents(SimHandle object, std::uint32_t unit, SimRationalPair* size, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70a07, rc);
    PData* obj = nullptr;
    if (!call.handle(object, kSimKindPresObject, obj) || !call.require(isApiUnit(unit), kSimBadUnit, __LINE__) ||
        !call.require(size != nullptr, kSimBadSize, __LINE__))
        return call.finish();
    if (unit == kApiUnitPixel) {
        std::int32_t width = 0, height = 0;
        obj->querySize(width, height);
        *size = SimRationalPair{{width, 1}, {height, 1}};
    } else {
        Ration width, height;
        if (call.run(obj->queryExtents(unitFromApi(static_cast<std::int32_t>(unit)), width, height), __LINE__))
            *size = SimRationalPair{fromRation(width), fromRation(height)};
    }
    return call.finish();
}

std::int32_t SimTbsQueryPresObjResolution(SimHandle object, std::uint32_t unit, SimRationalPair* resolution,
                                          rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70a09, rc);
    PData* obj = nullptr;
    if (call.handle(object, kSimKindPresObject, obj) &&
        call.require(isPhysicalApiUnit(unit), kSimBadUnit, __LINE__) &&
        call.require(resolution != nullptr, kSimBadResolution, __LINE__)) {
        const std::int32_t internal = unitFromApi(static_cast<std::int32_t>(unit));
        const Resolution x = obj->queryXResolution(), y = obj->queryYResolution();
        *resolution = SimRationalPair{fromRation(x.convert(internal).toRation()),
                                      fromRation(y.convert(internal).toRation())};
    }
    return call.finish();
}

std::int32_t SimTbsSetPresObjResolution(SimHandle object, std::uint32_t unit, const SimRationalPair* resolution,
                                        rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70a0f, rc);
    PData* obj = nullptr;
    if (call.handle(object, kSimKindPresObject, obj) &&
        call.require(isPhysicalApiUnit(unit), kSimBadUnit, __LINE__) &&
        call.require(resolution && isPositive(resolution->x) && isPositive(resolution->y), kSimBadResolution,
                     __LINE__)) {
        const std::int32_t internal = unitFromApi(static_cast<std::int32_t>(unit));
        obj->setXResolution(Resolution(toDouble(resolution->x), internal));
        obj->setYResolution(Resolution(toDouble(resolution->y), internal));
    }
    return call.finish();
}

std::int32_t SimTbsScalePresObj(SimHandle object, std::uint32_t unit, const SimRationalPair* size,
                                std::uint32_t option, std::uint32_t reserved, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70a0d, rc);
    PData* obj = nullptr;
    if (!call.handle(object, kSimKindPresObject, obj) || !call.require(isApiUnit(unit), kSimBadUnit, __LINE__) ||
        !call.require(size && !hasZeroDenominator(*size), kSimBadSize, __LINE__) ||
        !call.require(isPositive(size->x) && isPositive(size->y), kSimBadSize, __LINE__) ||
        !call.require(option == 0, kSimBadScaleOption, __LINE__) ||
        !call.require(reserved == 0, kSimReservedNotZero, __LINE__))
        return call.finish();
    // The requested measure in the unit of the object's own resolution,
    // times that resolution; pixels are taken as they are.
    auto pixels = [&](const SimRational& measure, const Resolution& resolution) {
        if (unit == kApiUnitPixel)
            return Float(toDouble(measure)).toLong();
        const double inches = UnitToInches(toDouble(measure), unitFromApi(static_cast<std::int32_t>(unit)));
        return Float(InchesToUnit(inches, resolution.getUnit()) * resolution.value().value()).toLong();
    };
    call.run(obj->scale(pixels(size->x, obj->queryXResolution()), pixels(size->y, obj->queryYResolution())),
             __LINE__);
    return call.finish();
}

} // extern "C"
