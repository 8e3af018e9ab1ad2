// imaging/api/simtpag2.cpp — the exports that edit a page (extents, name,
// data, rotation, crop, mix option, object areas, removal of objects and
// resources) and hand out its owner, objects and resources.

#include "imaging/api/apiargs.h"
#include "imaging/api/frame.h"
#include "imaging/api/pageapi.h"
#include "imaging/foundation/str.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/page.h"

#undef VEXA_UNIT
// Gives C callers a flat set of functions that edit a page and read its owner, objects and
// resources through handles. Each function opens an ExportFrame with its own number and the
// caller's rcStruct, turns handles into typed pointers, checks the arguments and passes the
// results of model calls to the frame; it returns what call.finish() gives. The checks are chained
// with && or ||, so the first failure stops the rest and a bad argument ends the call before the
// page is edited. Units, mappings and rationals are converted at this border, so the model sees
// only its own forms.
#define VEXA_UNIT "simtpag2"

namespace vexa {
namespace {

// The one record type that SimTbsCropPage accepts; types 2, 4 and 5 belong to page registration
// and are refused there.
constexpr std::uint32_t kCropRecordType = 6;

// The counts and lists a page hands out after a parse; a stream the parser
// did not recognise counts what was read.
Error countedAfterParse(Error e) { return !isError(e) && codeOf(e) == kErrIncomplete ? 0 : e; }

// Turns the model's mapping into the API number, the reverse of mappingFromApi. Whatever is
// neither centre nor fit comes back as 0, so a mapping added to the model needs its own case here
// or callers will read it as 0.
std::uint32_t mappingToApi(std::uint32_t internal)
{
    switch (internal) {
    case kMappingCentre: return 1;
    case kMappingFit: return 2;
    default: return 0;
    }
}

// Every resource reference on the page of the resource's name goes, in
// index order; the index stays after a removal so that neighbours are seen.
Error dropReferencesTo(Page& page, const Resource& resource)
{
    NLStr name;
    // The name is the link between a reference object and the resource: the scan compares names,
    // not pointers.
    if (Error e = resource.queryName(name); isError(e))
        return VEXA_SITE(e);
    std::uint32_t count = 0;
    if (Error e = page.queryNumPresObj(count); isError(e))
        return VEXA_SITE(e);
    // count is taken once and kept in step by hand. With references at 1 and 2 among four objects,
    // removing index 1 moves the second reference to index 1, where it is tested next; the loop
    // then ends with i = 2 and count = 2.
    for (std::uint32_t i = 0; i < count;) {
        PData* object = nullptr;
        if (Error e = page.queryPresObj(i, object); isError(e))
            return VEXA_SITE(e);
        NLStr objectName;
        // An object whose name cannot be read counts as no match and stays on the page. A failing
        // lookup or removal does end the scan, and references removed before it stay removed.
        if (object && object->queryType() == kPresTypeResourceRef && !isError(object->queryName(objectName)) &&
            objectName == name) {
            PData* removed = nullptr;
            if (Error e = page.removePresObjAt(i, removed); isError(e))
                return VEXA_SITE(e);
            // removePresObjAt hands the object back, and deleting it is then up to this function.
            delete removed;
            --count;
        } else {
            ++i;
        }
    }
    return 0;
}

} // namespace
} // namespace vexa

using namespace vexa;

extern "C" {

// size is required and is tested for null before its denominators are read. unitFromApi is called
// only after isApiUnit has accepted the unit, an order the other exports keep as well.
std::int32_t SimTbsSetPageExtents(SimHandle page, std::uint32_t unit, const SimRationalPair* size, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x7081b, rc);
    Page* pg = nullptr;
    if (call.handle(page, kSimKindPage, pg) && call.require(isApiUnit(unit), kSimBadUnit, __LINE__) &&
        call.require(size && !hasZeroDenominator(*size), kSimBadSize, __LINE__))
        call.run(PagePars::setExtents(*pg, unitFromApi(static_cast<std::int32_t>(unit)), toRation(size->x),
                                      toRation(size->y)),
                 __LINE__);
    return call.finish();
}

// A null name block passes the length check and goes on to nameFromBlock; a given block must be
// shorter than kMaxNameLength. The text is converted into a local string first, so a failed
// conversion leaves the page's name as it was.
std::int32_t SimTbsSetPageName(SimHandle page, const SIMNLSNAME* name, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x7081f, rc);
    Page* pg = nullptr;
    if (!call.handle(page, kSimKindPage, pg) ||
        !call.require(!name || name->length < kMaxNameLength, kSimBadName, __LINE__))
        return call.finish();
    NLStr text;
    if (call.run(nameFromBlock(name, text), __LINE__))
        call.run(PagePars::setName(*pg, text), __LINE__);
    return call.finish();
}

// Both outputs are cleared once they are known to be usable, so a getData that fails without
// writing leaves null and 0 instead of the caller's old values.
std::int32_t SimTbsGetPageData(SimHandle page, void** data, std::uint32_t* length, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70829, rc);
    Page* pg = nullptr;
    if (call.handle(page, kSimKindPage, pg) && call.output(data) && call.output(length)) {
        *data = nullptr;
        *length = 0;
        call.run(PagePars::getData(*pg, *data, *length), __LINE__);
    }
    return call.finish();
}

// Null data is accepted and is passed on as length 0 without adoption, whatever length and adopt
// say. With data given, length must lie between 1 and kDataLimit - 1.
std::int32_t SimTbsSetPageData(SimHandle page, void* data, std::uint32_t length, std::uint32_t adopt, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70827, rc);
    Page* pg = nullptr;
    if (call.handle(page, kSimKindPage, pg) &&
        call.require(!data || (length != 0 && length < kDataLimit), kSimBadDataLength, __LINE__))
        call.run(PagePars::setData(*pg, data, data ? length : 0, data && adopt != 0), __LINE__);
    return call.finish();
}

// option is a two-state switch: a value above 1 is refused with kSimBadFlag before the page is
// changed.
std::int32_t SimTbsSetPageMixOption(SimHandle page, std::uint32_t option, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x7081d, rc);
    Page* pg = nullptr;
    if (call.handle(page, kSimKindPage, pg) && call.require(option <= 1, kSimBadFlag, __LINE__))
        pg->setMixOption(option);
    return call.finish();
}

// Accepts multiples of 90 in either direction; in C++ the remainder of -90 by 90 is also 0, so
// negative angles pass the check.
std::int32_t SimTbsRotatePage(SimHandle page, std::int32_t degrees, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70815, rc);
    Page* pg = nullptr;
    if (!call.handle(page, kSimKindPage, pg) || !call.require(degrees % 90 == 0, kSimBadAngle, __LINE__))
        return call.finish();
    std::uint32_t objects = 0;
    // Only the status of this query matters, not the number. kErrIncomplete needs its own test
    // because it can arrive as a non-error, which call.run alone would not stop.
    const Error parsed = pg->queryNumPresObj(objects);
    if (!call.run(parsed, __LINE__) || codeOf(parsed) == kErrIncomplete)
        return call.finish();   // a page not read whole is not turned
    // Brings the angle into the range 0 to 359 that the unsigned argument of rotate can hold: -90
    // becomes 270, 450 becomes 90, and -720 becomes 0, which leaves the page untouched.
    std::int32_t d = degrees % 360;
    if (d < 0)
        d += 360;
    if (d != 0)
        call.run(pg->rotate(static_cast<std::uint16_t>(d)), __LINE__);
    return call.finish();
}

std::int32_t SimTbsRotatePagePresObj(SimHandle page, SimHandle object, std::int32_t degrees, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70817, rc);
    Page* pg = nullptr;
    PData* obj = nullptr;
    if (call.handle(page, kSimKindPage, pg) && call.handle(object, kSimKindPresObject, obj))
        call.require(degrees % 90 == 0, kSimBadAngle, __LINE__);
    return call.finish();
}

std::int32_t SimTbsCropPage(SimHandle page, std::uint32_t unit, const SimRationalPair* position,
                            const SimRationalPair* size, const SimNotificationRecord* notification, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70800, rc);
    Page* pg = nullptr;
    // The null checks of position and size must stay ahead of the denominator checks, which
    // dereference them. The notification may be left out, but a given one must carry type 6.
    if (!call.handle(page, kSimKindPage, pg) || !call.require(isApiUnit(unit), kSimBadUnit, __LINE__) ||
        !call.require(position != nullptr, kSimBadPosition, __LINE__) ||
        !call.require(size != nullptr, kSimBadSize, __LINE__) ||
        !call.require(!hasZeroDenominator(*position), kSimBadPosition, __LINE__) ||
        !call.require(!hasZeroDenominator(*size), kSimBadSize, __LINE__) ||
        !call.require(!notification || notification->type == kCropRecordType, kSimBadRecordType, __LINE__))
        return call.finish();
    // The notifier goes in first so that it is registered while the crop runs; if it cannot be
    // installed, the page is not cropped. It is not taken out again when the crop itself fails.
    if (notification && !call.run(installPageNotifier(*pg, *notification, kPageReferenceDropped), __LINE__))
        return call.finish();
    call.run(PageEdit::crop(*pg, unitFromApi(static_cast<std::int32_t>(unit)), toRation(position->x),
                            toRation(position->y), toRation(size->x), toRation(size->y)),
             __LINE__);
    return call.finish();
}

// Takes the object off the page by pointer, without an index lookup. Unlike dropReferencesTo, it
// does not delete the object afterwards.
std::int32_t SimTbsRemovePagePresObj(SimHandle page, SimHandle object, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70811, rc);
    Page* pg = nullptr;
    PData* obj = nullptr;
    if (call.handle(page, kSimKindPage, pg) && call.handle(object, kSimKindPresObject, obj))
        call.run(pg->removeObj(obj), __LINE__);
    return call.finish();
}

std::int32_t SimTbsQueryPagePresObjArea(SimHandle page, SimHandle object, std::uint32_t unit,
                                        SimRationalPair* position, SimRationalPair* size, SimRationalPair* offset,
                                        std::uint32_t* mapping, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x7080c, rc);
    Page* pg = nullptr;
    PData* obj = nullptr;
    if (!call.handle(page, kSimKindPage, pg) || !call.handle(object, kSimKindPresObject, obj) ||
        !call.require(isApiUnit(unit), kSimBadUnit, __LINE__) ||
        !call.require(position != nullptr, kSimBadPosition, __LINE__) ||
        !call.require(size != nullptr, kSimBadSize, __LINE__) ||
        !call.require(offset != nullptr, kSimBadOffset, __LINE__) || !call.output(mapping))
        return call.finish();
    // The model addresses areas by position, so the object is first turned into its index on this
    // page; if that fails, no area is read.
    std::uint16_t index = 0;
    if (!call.run(pg->indexOfObj(obj, index), __LINE__))
        return call.finish();
    // The area is collected in locals and copied out only on success, so a failing query leaves
    // position, size and offset as the caller had them.
    PlaceArgs area;
    std::uint32_t internal = 0;
    if (call.run(pg->queryPresObjArea(index, unitFromApi(static_cast<std::int32_t>(unit)), area.x, area.y, area.width,
                                      area.height, area.offsetX, area.offsetY, internal),
                 __LINE__)) {
        *position = SimRationalPair{fromRation(area.x), fromRation(area.y)};
        *size = SimRationalPair{fromRation(area.width), fromRation(area.height)};
        *offset = SimRationalPair{fromRation(area.offsetX), fromRation(area.offsetY)};
        *mapping = mappingToApi(internal);
    }
    return call.finish();
}

std::int32_t SimTbsSetPagePresObjArea(SimHandle page, SimHandle object, std::uint32_t unit,
                                      const SimRationalPair* position, const SimRationalPair* size,
                                      const SimRationalPair* offset, std::uint32_t mapping, std::uint32_t flag,
                                      rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70822, rc);
    Page* pg = nullptr;
    PData* obj = nullptr;
    // checkMappingAndFlag has to pass before mappingFromApi runs, since that function uses the
    // value as a table index.
    if (!call.handle(page, kSimKindPage, pg) || !call.handle(object, kSimKindPresObject, obj) ||
        !call.require(isApiUnit(unit), kSimBadUnit, __LINE__) || !checkArea(call, position, size, offset) ||
        !checkMappingAndFlag(call, mapping, flag))
        return call.finish();
    std::uint16_t index = 0;
    if (!call.run(pg->indexOfObj(obj, index), __LINE__))
        return call.finish();
    const std::int32_t internal = unitFromApi(static_cast<std::int32_t>(unit));
    PlaceArgs area;
    // placeArgs fills in what the caller left null: position and offset become 0, a missing size
    // becomes the object's own extents. Both this call and the next use the same internal unit, so
    // given and filled-in values agree.
    if (call.run(placeArgs(*obj, internal, position, size, offset, area), __LINE__))
        call.run(PagePars::setPresObjArea(*pg, index, area.x, area.y, area.width, area.height, area.offsetX,
                                          area.offsetY, internal, mappingFromApi(mapping), flag),
                 __LINE__);
    return call.finish();
}

// flags chooses between removing the resource alone (0) and also removing the page's reference
// objects of the same name (1). The references go only after the resource was removed without
// error, and the name is still read from res at that point.
std::int32_t SimTbsRemovePageResource(SimHandle page, SimHandle resource, std::uint32_t flags, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70813, rc);
    Page* pg = nullptr;
    Resource* res = nullptr;
    if (call.handle(page, kSimKindPage, pg) && call.handle(resource, kSimKindResource, res) &&
        call.require(flags <= 1, kSimBadOption, __LINE__) && call.run(pg->removeResource(res), __LINE__) && flags == 1)
        call.run(dropReferencesTo(*pg, *res), __LINE__);
    return call.finish();
}

std::int32_t SimTbsQueryPageOwner(SimHandle page, SimHandle* document, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x7080a, rc);
    Page* pg = nullptr;
    if (call.handle(page, kSimKindPage, pg) && call.output(document)) {
        *document = 0;
        // Only an owner of the document kind is reported; with another kind the handle stays 0,
        // and that is not an error.
        ExportNfy* owner = pg->queryOwner();
        if (Export::isKindOf(owner, kSimKindDocument))
            *document = owner->handle();
    }
    return call.finish();
}

// The query's status goes to the frame unchanged, so kErrIncomplete is not dropped here as it is
// in the lookup by index.
std::int32_t SimTbsQueryNumPagePresObj(SimHandle page, std::uint32_t* count, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70804, rc);
    Page* pg = nullptr;
    if (call.handle(page, kSimKindPage, pg) && call.output(count))
        call.run(pg->queryNumPresObj(*count), __LINE__);
    return call.finish();
}

std::int32_t SimTbsQueryPagePresObj(SimHandle page, std::uint32_t index, SimHandle* object, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70802, rc);
    Page* pg = nullptr;
    if (call.handle(page, kSimKindPage, pg) && call.output(object)) {
        *object = 0;
        // The count is asked for its status, with kErrIncomplete taken as success so that objects
        // already read stay reachable. index is not compared with it: queryPresObj judges the
        // index, and a null result leaves the handle at 0.
        std::uint32_t count = 0;
        PData* found = nullptr;
        if (call.run(countedAfterParse(pg->queryNumPresObj(count)), __LINE__) &&
            call.run(pg->queryPresObj(index, found), __LINE__) && found)
            *object = found->handle();
    }
    return call.finish();
}

std::int32_t SimTbsQueryNumPageResources(SimHandle page, std::uint32_t* count, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70806, rc);
    Page* pg = nullptr;
    if (call.handle(page, kSimKindPage, pg) && call.output(count))
        call.run(pg->queryNumResources(*count), __LINE__);
    return call.finish();
}

std::int32_t SimTbsQueryPageResource(SimHandle page, std::uint32_t index, SimHandle* resource, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70808, rc);
    Page* pg = nullptr;
    if (call.handle(page, kSimKindPage, pg) && call.output(resource)) {
        *resource = 0;
        // Follows the object lookup: a partly read page still hands out the resources it has, and
        // a null result leaves the handle at 0.
        std::uint32_t count = 0;
        Resource* found = nullptr;
        if (call.run(countedAfterParse(pg->queryNumResources(count)), __LINE__) &&
            call.run(pg->queryResource(index, found), __LINE__) && found)
            *resource = found->handle();
    }
    return call.finish();
}

} // extern "C"
