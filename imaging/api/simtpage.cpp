// imaging/api/simtpage.cpp — the exports that make, copy and destroy pages,
// register their notifications, answer their extents, size, depth and
// colours, hand out their names and place objects and resources on them.

#include "imaging/api/apiargs.h"
#include "imaging/api/colinfo.h"
#include "imaging/api/frame.h"
#include "imaging/api/pageapi.h"
#include "imaging/foundation/str.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/page.h"

namespace vexa {
namespace {

constexpr const char* kUnit = "simtpage";
constexpr std::uint32_t kMaxPageRecords = 3;
constexpr std::int32_t kSimBadMapping = 6322;

// The page callback kind of a registration record type; 0 for none.
std::uint32_t pageKindOf(std::uint32_t type)
{
    switch (type) {
    case 2: return kPageAdded;
    case 4: return kPageObjectInserted;
    case 5: return kPageLocate;
    default: return 0;
    }
}

std::uint32_t internalMapping(std::uint32_t mapping)
{
    constexpr std::uint32_t kInternal[] = {kMappingPositionToo, kMappingCentre, kMappingFit};
    return kInternal[mapping];
}

} // namespace

bool checkPageRecords(ExportFrame& call, const SimNotificationRecord* records, std::uint16_t count)
{
    if (!records)
        return true;
    if (!call.require(count <= kMaxPageRecords, kSimTooManyRecords, __LINE__))
        return false;
    for (std::uint16_t i = 0; i < count; ++i) {
        if (!call.require(pageKindOf(records[i].type) != 0, kSimBadRecordType, __LINE__))
            return false;
    }
    return true;
}

Error installPageNotifier(Page& page, const SimNotificationRecord& record, std::uint32_t kind)
{
    Notifier* notifier = Notifier::forPageEvent(kind, record.callback, record.userData, record.freeUserData != 0);
    if (!notifier)
        return VEXA_ERROR(kErrNoMemory);
    if (Error e = page.setCallback(notifier, kind, true); isError(e))
        return VEXA_SITE(e);
    return 0;
}

Error installPageNotifiers(Page& page, const SimNotificationRecord* records, std::uint16_t count)
{
    for (std::uint16_t i = 0; records && i < count; ++i) {
        if (Error e = installPageNotifier(page, records[i], pageKindOf(records[i].type)); isError(e))
            return VEXA_SITE(e);
    }
    return 0;
}

bool checkArea(ExportFrame& call, const SimRationalPair* position, const SimRationalPair* size,
               const SimRationalPair* offset)
{
    return call.require(!position || !hasZeroDenominator(*position), kSimBadPosition, __LINE__) &&
           call.require(!size || (!hasZeroDenominator(*size) && isPositive(size->x) && isPositive(size->y)),
                        kSimBadSize, __LINE__) &&
           call.require(!offset || !hasZeroDenominator(*offset), kSimBadOffset, __LINE__);
}

Error placeArgs(const PData& object, std::int32_t unit, const SimRationalPair* position, const SimRationalPair* size,
                const SimRationalPair* offset, PlaceArgs& out)
{
    out.x = position ? toRation(position->x) : Ration(0, 1);
    out.y = position ? toRation(position->y) : Ration(0, 1);
    out.offsetX = offset ? toRation(offset->x) : Ration(0, 1);
    out.offsetY = offset ? toRation(offset->y) : Ration(0, 1);
    if (size) {
        out.width = toRation(size->x);
        out.height = toRation(size->y);
        return 0;
    }
    // Without a size the object keeps its own extents.
    if (Error e = object.queryExtents(unit, out.width, out.height); isError(e))
        return VEXA_SITE(e);
    return 0;
}

std::uint32_t mappingFromApi(std::uint32_t mapping) { return internalMapping(mapping); }

bool checkMappingAndFlag(ExportFrame& call, std::uint32_t mapping, std::uint32_t flag)
{
    return call.require(mapping <= 2, kSimBadMapping, __LINE__) && call.require(flag <= 1, kSimBadFlag, __LINE__);
}

} // namespace vexa

using namespace vexa;

extern "C" {

std::int32_t SimTbsCreatePage(const SIMNLSNAME* name, std::uint32_t unit, const SimRationalPair* size,
                              std::uint32_t flag, const SimNotificationRecord* records, std::uint16_t count,
                              SimHandle* page, rcStruct* rc)
{
    ExportFrame call(kUnit, 0x7090d, rc);
    if (!call.output(page) || !call.require(isApiUnit(unit), kSimBadUnit, __LINE__) ||
        !call.require(size && !hasZeroDenominator(*size) && isPositive(size->x) && isPositive(size->y), kSimBadSize,
                      __LINE__) ||
        !call.require(flag <= 1, kSimBadFlag, __LINE__) || !checkPageRecords(call, records, count))
        return call.finish();
    NLStr text;
    if (!call.run(nameFromBlock(name, text), __LINE__))
        return call.finish();
    auto* made = new Page(text, toRation(size->x), toRation(size->y), unitFromApi(static_cast<std::int32_t>(unit)), flag);
    if (!made) {
        call.run(VEXA_ERROR(kErrNoMemory), __LINE__);
        return call.finish();
    }
    if (!call.run(made->queryError(), __LINE__) || !call.run(installPageNotifiers(*made, records, count), __LINE__)) {
        delete made;
        return call.finish();
    }
    *page = made->handle();
    return call.finish();
}

std::int32_t SimTbsClonePage(SimHandle page, SimHandle* clone, rcStruct* rc)
{
    ExportFrame call(kUnit, 0x7090b, rc);
    Page* pg = nullptr;
    if (!call.handle(page, kSimKindPage, pg) || !call.output(clone))
        return call.finish();
    Resource* made = pg->clone();
    if (!made)
        call.run(VEXA_ERROR(kErrNoMemory), __LINE__);
    else if (!call.run(made->queryError(), __LINE__))
        delete made;
    else
        *clone = made->handle();
    return call.finish();
}

std::int32_t SimTbsDuplicatePage(SimHandle page, SimHandle* copy, std::uint32_t reserved, rcStruct* rc)
{
    ExportFrame call(kUnit, 0x70914, rc);
    Page* pg = nullptr;
    if (!call.handle(page, kSimKindPage, pg) || !call.output(copy) ||
        !call.require(reserved == 0, kSimReservedNotZero, __LINE__))
        return call.finish();
    Resource* made = nullptr;
    if (!call.run(pg->duplicate(made), __LINE__))
        delete made;
    else if (made)
        *copy = made->handle();
    return call.finish();
}

std::int32_t SimTbsDestroyPage(SimHandle page, rcStruct* rc)
{
    ExportFrame call(kUnit, 0x70912, rc);
    Page* pg = nullptr;
    if (call.handle(page, kSimKindPage, pg) && call.require(pg->queryOwner() == nullptr, kSimStillOwned, __LINE__))
        delete pg;
    return call.finish();
}

std::int32_t SimTbsQueryPageExtents(SimHandle page, std::uint32_t unit, SimRationalPair* size, rcStruct* rc)
{
    ExportFrame call(kUnit, 0x70922, rc);
    Page* pg = nullptr;
    if (call.handle(page, kSimKindPage, pg) && call.require(isApiUnit(unit), kSimBadUnit, __LINE__) &&
        call.require(size != nullptr, kSimBadSize, __LINE__)) {
        Ration width(0, 1), height(0, 1);
        if (call.run(pg->queryExtents(unitFromApi(static_cast<std::int32_t>(unit)), width, height), __LINE__))
            *size = SimRationalPair{fromRation(width), fromRation(height)};
    }
    return call.finish();
}

std::int32_t SimTbsQueryPageByteSize(SimHandle page, std::uint32_t* bytes, rcStruct* rc)
{
    ExportFrame call(kUnit, 0x70920, rc);
    Page* pg = nullptr;
    if (call.handle(page, kSimKindPage, pg) && call.output(bytes))
        call.run(pg->queryByteSize(*bytes), __LINE__);
    return call.finish();
}

std::int32_t SimTbsQueryPageMaxBitsPerPixel(SimHandle page, std::uint32_t* bits, rcStruct* rc)
{
    ExportFrame call(kUnit, 0x70925, rc);
    Page* pg = nullptr;
    if (call.handle(page, kSimKindPage, pg) && call.output(bits)) {
        *bits = 0;
        std::uint16_t deepest = 1;
        Error e = pg->queryMaxBitsPerPixel(deepest);
        if (!isError(e) && codeOf(e) == kErrIncomplete)
            e = 0;   // what could be read counts
        if (call.run(e, __LINE__))
            *bits = deepest;
    }
    return call.finish();
}

std::int32_t SimTbsQueryPageMaxColorSpace(SimHandle page, std::uint32_t* colourSpace, rcStruct* rc)
{
    ExportFrame call(kUnit, 0x70927, rc);
    Page* pg = nullptr;
    if (call.handle(page, kSimKindPage, pg) && call.output(colourSpace)) {
        *colourSpace = 1;
        const std::uint32_t code = colourSpaceToApi(pg->queryMaxColorSpace());
        if (code != 0xFFFFFFFFu)
            *colourSpace = code;
    }
    return call.finish();
}

std::int32_t SimTbsRegisterPageNotification(SimHandle page, const SimNotificationRecord* records,
                                            std::uint16_t count, rcStruct* rc)
{
    ExportFrame call(kUnit, 0x70929, rc);
    Page* pg = nullptr;
    if (call.handle(page, kSimKindPage, pg) && checkPageRecords(call, records, count))
        call.run(installPageNotifiers(*pg, records, count), __LINE__);
    return call.finish();
}

std::int32_t SimTbsGetPageName(SimHandle page, SIMNLSNAME* name, rcStruct* rc)
{
    ExportFrame call(kUnit, 0x70916, rc);
    Page* pg = nullptr;
    if (!call.handle(page, kSimKindPage, pg) || !call.require(name != nullptr, kSimBadName, __LINE__))
        return call.finish();
    NLStr text;
    if (call.run(pg->queryName(text), __LINE__))
        call.run(nameToBlock(text, *name, kUnit), __LINE__);
    return call.finish();
}

std::int32_t SimTbsInsertPagePresObj(SimHandle page, SimHandle object, std::uint32_t unit,
                                     const SimRationalPair* position, const SimRationalPair* size,
                                     const SimRationalPair* offset, std::uint32_t mapping, std::uint32_t flag,
                                     std::uint32_t* index, rcStruct* rc)
{
    ExportFrame call(kUnit, 0x70919, rc);
    Page* pg = nullptr;
    PData* obj = nullptr;
    if (!call.handle(page, kSimKindPage, pg) || !call.handle(object, kSimKindPresObject, obj) ||
        !call.require(isApiUnit(unit), kSimBadUnit, __LINE__) || !checkMappingAndFlag(call, mapping, flag) ||
        !call.output(index) || !checkArea(call, position, size, offset))
        return call.finish();
    std::uint32_t objects = 0;
    if (!call.run(pg->queryNumPresObj(objects), __LINE__))
        return call.finish();
    const std::int32_t internal = unitFromApi(static_cast<std::int32_t>(unit));
    PlaceArgs place;
    if (!call.run(placeArgs(*obj, internal, position, size, offset, place), __LINE__))
        return call.finish();
    const std::uint32_t at = *index < objects ? *index : objects;
    if (call.run(pg->insertPresObj(at, obj, place.x, place.y, place.width, place.height, place.offsetX, place.offsetY,
                                   internal, internalMapping(mapping), flag),
                 __LINE__))
        *index = at;
    return call.finish();
}

std::int32_t SimTbsInsertPageResource(SimHandle page, SimHandle resource, std::uint32_t* index, rcStruct* rc)
{
    ExportFrame call(kUnit, 0x7091e, rc);
    Page* pg = nullptr;
    Resource* res = nullptr;
    if (!call.handle(page, kSimKindPage, pg) || !call.handle(resource, kSimKindResource, res) ||
        !call.require(index != nullptr, 6304, __LINE__))
        return call.finish();
    std::uint32_t resources = 0;
    if (!call.run(pg->queryNumResources(resources), __LINE__))
        return call.finish();
    const std::uint32_t at = *index < resources ? *index : resources;
    if (call.run(pg->insertResource(at, res), __LINE__))
        *index = at;
    return call.finish();
}

} // extern "C"
