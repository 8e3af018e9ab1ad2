// imaging/api/simtpage.cpp — the exports that make, copy and destroy pages,
// register their notifications, answer their extents, size, depth and
// colours, hand out their names and place objects and resources on them.

#include "imaging/api/apiargs.h"
#include "imaging/api/bytesrc.h"
#include "imaging/api/colinfo.h"
#include "imaging/api/frame.h"
#include "imaging/api/pageapi.h"
#include "imaging/foundation/str.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/page.h"
#include "imaging/model/pagemap.h"
#include "imaging/codecs/cd.h"
#include "imaging/raster/ras2img.h"

#include <algorithm>
#include <cstring>
#include <memory>

#undef VEXA_UNIT
// Makes, copies and destroys pages for C callers, answers questions about them, places objects and
// resources on them, and renders a page area into a byte source. The exports share one pattern:
// resolve handles, check arguments, run the model call through the frame, finish. Helpers outside
// the unnamed namespace, such as checkArea and placeArgs, also serve the exports in simtpag2. The
// longest path is the rendering one: planSource picks the page pixels, a map to target pixels is
// chosen, PageMap::buildRaster makes a producer from the request and the encoding, and a pipe
// around that producer is handed out as a handle.
#define VEXA_UNIT "simtpage"

namespace vexa {
namespace {

// Equals the number of record types pageKindOf knows. Duplicates are not looked for, so two
// records of one type both reach setCallback, in array order.
constexpr std::uint32_t kMaxPageRecords = 3;
constexpr std::int32_t kSimBadMapping = 6322;

// The page callback kind of a registration record type; 0 for none.
std::uint32_t pageKindOf(std::uint32_t type)
{
    // checkPageRecords relies on 0 to refuse a type. Type 6 ends there too, since only the crop
    // export takes it.
    switch (type) {
    case 2: return kPageAdded;
    case 4: return kPageObjectInserted;
    case 5: return kPageLocate;
    default: return 0;
    }
}

// Uses mapping as a direct index, so it must be 0, 1 or 2; the exports make sure of that with
// checkMappingAndFlag. The order of the entries is the API numbering, which mappingToApi undoes.
std::uint32_t internalMapping(std::uint32_t mapping)
{
    constexpr std::uint32_t kInternal[] = {kMappingPositionToo, kMappingCentre, kMappingFit};
    return kInternal[mapping];
}

// --- rendering a page into bytes ---

enum : std::int32_t {
    kSimBadListCount = 6311,
    kSimBadColourSpace = 6331,
    kSimReservedSet = 6342,
    kSimBadComponents = 6343,
    kSimBadBilevelOption = 6344,
    kSimBadLevel = 6345,
    kSimBadSelection = 6346,
    // Unlike the other codes here, this one is reported together with a source handle.
    kSimEmptyArea = 3402,
};

enum : std::uint32_t {
    kFlagG3Option = 0x20,
    kFlagNegative = 0x40,
    kFlagContent = 0x80,
    kFlagBottomUp = 0x100,
    kFlagExactFrame = 0x200,
    kFlagKeepResolution = 0x1000,
    kFlagSnapWhole = 0x2000,
    kFlagPassThrough = 0x4000,
    // The union of the eight flags above: the low five add up to 0x3E0, the high three to 0x7000.
    // A new flag must be added here too, or the export refuses it with kSimBadOption.
    kFlagsAllowed = 0x73E0,
};

// Ties a caller's compression name to the encoder's scheme. bilevelOnly limits a name to 1-bit
// output, which leaves SIMCOMP_UNCOMPRESSED as the choice for 4, 8 and 24 bits.
struct OutputCompression {
    const char* name;
    Compression compression;
    bool bilevelOnly;
};
constexpr OutputCompression kOutputNames[] = {
    {"SIMCOMP_UNCOMPRESSED", Compression::None, false}, {"SIMCOMP_ORV_MMR", Compression::OrvMmr, true},
    {"SIMCOMP_G4_MMR", Compression::G4Mmr, true},       {"SIMCOMP_G3_MH", Compression::G3Mh, true},
    {"SIMCOMP_PCL_PACKBITS", Compression::PackBits, true},
};

// Compares names exactly, case included. Null stands for a missing name, an unknown name or a
// bilevel-only scheme at another depth, so SIMCOMP_G4_MMR is found with bits 1 and refused with
// bits 8. The result points into the static table and must not be freed.
const OutputCompression* outputCompression(const char* name, std::uint32_t bits)
{
    if (!name)
        return nullptr;
    for (const OutputCompression& c : kOutputNames) {
        if (std::strcmp(c.name, name) == 0)
            return bits == 1 || !c.bilevelOnly ? &c : nullptr;
    }
    return nullptr;
}

// Two zero numerators are a valid pair and mean that no size was given; a zero beside a non-zero
// value is refused. So 0/1 with 0/1 passes, while 0/1 with 5/1 fails.
bool badRationalPair(const SimRational& a, const SimRational& b)
{
    return a.denominator == 0 || b.denominator == 0 || ((a.numerator == 0) != (b.numerator == 0)) || isNegative(a) ||
           isNegative(b);
}

// levelsOf and selectionOf depend on these checks: the first uses the level type as an index into
// three entries, the second reads a single selection block. A null order is valid and means
// neither levels nor a selection.
bool checkRenderOrder(ExportFrame& call, const SimProcessingOrder* order)
{
    if (!order)
        return true;
    // A count needs its list, and a selection pointer needs a count of exactly 1. A level list
    // with count 0 passes and is ignored.
    if (!call.require(!(order->levelCount && !order->levels) && !(order->selectionCount && !order->selection) &&
                          !(order->selection && order->selectionCount != 1),
                      kSimBadListCount, __LINE__))
        return false;
    for (std::uint16_t i = 0; i < order->levelCount; ++i) {
        if (!call.require(order->levels[i].type <= 2 && order->levels[i].value <= 254, kSimBadLevel, __LINE__))
            return false;
    }
    return call.require(!order->selection || order->selection->type == 0, kSimBadSelection, __LINE__);
}

// The factor that turns a length in the unit into pixels by multiplication, and pixels into a
// length by division.
double pixelsPerUnit(const Resolution& resolution, std::int32_t unit) { return resolution.convert(unit).value(); }

// The area of the page to render, in page pixels.
struct SourcePlan {
    Rect rect{};
    // Set when the region came close enough to the page size to be taken as the whole page. It
    // later cancels the requested target size and makes the export write the region back.
    bool snapped = false;
};

// Tries four answers in order: the content rectangle, the whole page for a region without size,
// the whole page by snapping, and the region itself. p1 and p2 are the upper and lower tolerance
// as fractions.
Error planSource(const Page& page, const SimRegion& region, std::uint32_t flags, double p1, double p2,
                 SourcePlan& plan)
{
    std::int32_t pageWidth = 0, pageHeight = 0;
    page.querySize(pageWidth, pageHeight);
    // The content flag wins over the region, whose numbers are then not read.
    if (flags & kFlagContent)
        return VEXA_SITE(page.queryContentRect(plan.rect));
    if (region.width.numerator == 0 && region.height.numerator == 0) {
        // The arguments of Rect::make run left, width, top, height, here and in the other calls
        // below.
        plan.rect = Rect::make(0, pageWidth, 0, pageHeight);
        return 0;
    }
    const std::int32_t unit = unitFromApi(static_cast<std::int32_t>(region.unit));
    Ration extentX, extentY;
    if (Error e = page.queryExtents(unit, extentX, extentY); isError(e))
        return VEXA_SITE(e);
    const double pw = extentX.toDouble(), ph = extentY.toDouble();
    const double x = toDouble(region.x), y = toDouble(region.y);
    double w = toDouble(region.width), h = toDouble(region.height);
    const double x0 = x > 0 ? x : 0, y0 = y > 0 ? y : 0;
    // A region that reaches past the page is cut at its edge: on a page 8 wide, x = 2 and w = 10
    // give w = 6. With kFlagExactFrame the width and height stay as asked.
    if (!(flags & kFlagExactFrame)) {
        if (!(pw > x + w))
            w = pw - x;
        if (!(ph > y + h))
            h = ph - y;
    }
    // The tolerances apply to the region's size: with w = 8, p1 = 0.05 and p2 = 0.1 the page may
    // be 7.2 to 8.4 wide. The height must fit as well, while the region's position plays no part.
    // w and h are the values after the cut above.
    if ((flags & kFlagSnapWhole) && pw <= w + w * p1 && pw >= w - w * p2 && ph <= h + h * p1 && ph >= h - h * p2) {
        plan.rect = Rect::make(0, pageWidth, 0, pageHeight);
        plan.snapped = true;
        return 0;
    }
    const double rx = pixelsPerUnit(page.queryXResolution(), unit), ry = pixelsPerUnit(page.queryYResolution(), unit);
    // Position and size are rounded up separately, so a width of 2.1 pixels becomes 3.
    plan.rect = Rect::make(Float(x0 * rx).ceil(), Float(w * rx).ceil(), Float(y0 * ry).ceil(), Float(h * ry).ceil());
    return 0;
}

} // namespace

// The last setting of each level type, in type order.
void levelsOf(const SimProcessingOrder* order, std::uint32_t levels[3])
{
    // Types without a record stay 0. The records (1, 10) and (1, 20) give 0, 20, 0. The type must
    // be at most 2 already, which checkRenderOrder ensures.
    levels[0] = levels[1] = levels[2] = 0;
    for (std::uint16_t i = 0; order && i < order->levelCount; ++i)
        levels[order->levels[i].type] = order->levels[i].value;
}

// The selected objects, not owned; null without a selection.
Error selectionOf(const SimProcessingOrder* order, OwnArray*& out, bool& badHandle)
{
    // The caller has two results to test: the Error for failures of the array, and badHandle for a
    // handle of the wrong kind. badHandle is set but not cleared here, so it must start as false.
    // In both cases out stays null.
    out = nullptr;
    const SimObjectSelection* s = order ? order->selection : nullptr;
    if (!s || s->count == 0)
        return 0;
    // The array takes a 16-bit size, and the cast below would cut a larger count: 65537 would
    // become 1.
    if (s->count > 0xFFFF) {
        badHandle = true;
        return 0;
    }
    auto array = std::make_unique<OwnArray>(static_cast<std::uint16_t>(s->count), 1, false, nullptr);
    if (!array)
        return VEXA_ERROR(kErrNoMemory);
    // With a count of 1, reference is the handle itself; with more, it is the address of an array
    // of handles.
    const auto* handles = s->count == 1 ? nullptr : reinterpret_cast<const SimHandle*>(s->reference);
    for (std::uint32_t i = 0; i < s->count; ++i) {
        const SimHandle h = handles ? handles[i] : static_cast<SimHandle>(s->reference);
        Export* object = Export::fromHandle(h);
        if (!Export::isKindOf(object, kSimKindPresObject)) {
            badHandle = true;
            return 0;
        }
        // The cast to PData* comes before the reinterpret_cast so that the slot holds the address
        // of the PData part, which may differ from that of the Export.
        if (Error e = array->insert(i, reinterpret_cast<ArraySlot>(static_cast<PData*>(object))); isError(e))
            return VEXA_SITE(e);
    }
    // Only a completely filled array leaves the function; on the earlier returns the unique_ptr
    // frees it.
    out = array.release();
    return 0;
}

// A null list passes whatever count says, and installPageNotifiers skips it likewise. All records
// are judged before one is installed, so a bad second record does not leave the first registered.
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

// kind is a separate argument, not derived from record.type, so that the crop export can register
// kPageReferenceDropped, which pageKindOf does not know.
Error installPageNotifier(Page& page, const SimNotificationRecord& record, std::uint32_t kind)
{
    Notifier* notifier = Notifier::forPageEvent(kind, record.callback, record.userData, record.freeUserData != 0);
    if (!notifier)
        return VEXA_ERROR(kErrNoMemory);
    if (Error e = page.setCallback(notifier, kind, true); isError(e))
        return VEXA_SITE(e);
    return 0;
}

// Stops at the first failure, and notifiers installed before it stay on the page. SimTbsCreatePage
// deletes its new page in that case; SimTbsRegisterPageNotification leaves the page as it then is.
Error installPageNotifiers(Page& page, const SimNotificationRecord* records, std::uint16_t count)
{
    for (std::uint16_t i = 0; records && i < count; ++i) {
        if (Error e = installPageNotifier(page, records[i], pageKindOf(records[i].type)); isError(e))
            return VEXA_SITE(e);
    }
    return 0;
}

// Each part may be null and is then filled in by placeArgs. A given position or offset may be zero
// or negative; a given size must be above zero in both directions.
bool checkArea(ExportFrame& call, const SimRationalPair* position, const SimRationalPair* size,
               const SimRationalPair* offset)
{
    return call.require(!position || !hasZeroDenominator(*position), kSimBadPosition, __LINE__) &&
           call.require(!size || (!hasZeroDenominator(*size) && isPositive(size->x) && isPositive(size->y)),
                        kSimBadSize, __LINE__) &&
           call.require(!offset || !hasZeroDenominator(*offset), kSimBadOffset, __LINE__);
}

// unit is used only to ask for the object's own extents. Given values are not converted between
// units, so they must already be in the unit the caller goes on to use.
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

// Makes the table available to SimTbsSetPagePresObjArea; the range 0 to 2 holds here too.
std::uint32_t mappingFromApi(std::uint32_t mapping) { return internalMapping(mapping); }

// Must pass before internalMapping or mappingFromApi sees the same mapping, since neither checks
// its index.
bool checkMappingAndFlag(ExportFrame& call, std::uint32_t mapping, std::uint32_t flag)
{
    return call.require(mapping <= 2, kSimBadMapping, __LINE__) && call.require(flag <= 1, kSimBadFlag, __LINE__);
}

} // namespace vexa

using namespace vexa;

extern "C" {

// The page is built only after the arguments have been accepted, and its handle is written last,
// so a failure on the way hands out nothing.
std::int32_t SimTbsCreatePage(const SIMNLSNAME* name, std::uint32_t unit, const SimRationalPair* size,
                              std::uint32_t flag, const SimNotificationRecord* records, std::uint16_t count,
                              SimHandle* page, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x7090d, rc);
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
    // A constructor cannot return an Error, so it is fetched from the new page afterwards. Until
    // the handle is handed out the page belongs to this function, which deletes it when
    // construction or a notifier failed.
    if (!call.run(made->queryError(), __LINE__) || !call.run(installPageNotifiers(*made, records, count), __LINE__)) {
        delete made;
        return call.finish();
    }
    *page = made->handle();
    return call.finish();
}

std::int32_t SimTbsClonePage(SimHandle page, SimHandle* clone, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x7090b, rc);
    Page* pg = nullptr;
    if (!call.handle(page, kSimKindPage, pg) || !call.output(clone))
        return call.finish();
    // There are three outcomes: null is reported as lack of memory, a copy that carries an error
    // is deleted, and otherwise its handle goes to the caller.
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
    ExportFrame call(VEXA_UNIT, 0x70914, rc);
    Page* pg = nullptr;
    if (!call.handle(page, kSimKindPage, pg) || !call.output(copy) ||
        !call.require(reserved == 0, kSimReservedNotZero, __LINE__))
        return call.finish();
    // Starts as null so that the delete below does nothing when duplicate fails before making a
    // copy.
    Resource* made = nullptr;
    if (!call.run(pg->duplicate(made), __LINE__))
        delete made;
    else if (made)
        *copy = made->handle();
    return call.finish();
}

std::int32_t SimTbsDestroyPage(SimHandle page, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70912, rc);
    Page* pg = nullptr;
    // A page that still has an owner is refused with kSimStillOwned and stays alive; it has to be
    // detached first.
    if (call.handle(page, kSimKindPage, pg) && call.require(pg->queryOwner() == nullptr, kSimStillOwned, __LINE__))
        delete pg;
    return call.finish();
}

std::int32_t SimTbsQueryPageExtents(SimHandle page, std::uint32_t unit, SimRationalPair* size, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70922, rc);
    Page* pg = nullptr;
    if (call.handle(page, kSimKindPage, pg) && call.require(isApiUnit(unit), kSimBadUnit, __LINE__) &&
        call.require(size != nullptr, kSimBadSize, __LINE__)) {
        // The extents go into locals, so *size changes only when the query succeeds.
        Ration width(0, 1), height(0, 1);
        if (call.run(pg->queryExtents(unitFromApi(static_cast<std::int32_t>(unit)), width, height), __LINE__))
            *size = SimRationalPair{fromRation(width), fromRation(height)};
    }
    return call.finish();
}

std::int32_t SimTbsQueryPageByteSize(SimHandle page, std::uint32_t* bytes, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70920, rc);
    Page* pg = nullptr;
    if (call.handle(page, kSimKindPage, pg) && call.output(bytes))
        call.run(pg->queryByteSize(*bytes), __LINE__);
    return call.finish();
}

std::int32_t SimTbsQueryPageMaxBitsPerPixel(SimHandle page, std::uint32_t* bits, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70925, rc);
    Page* pg = nullptr;
    if (call.handle(page, kSimKindPage, pg) && call.output(bits)) {
        *bits = 0;
        // A query that succeeds without setting a depth is reported as 1 bit; a failing one leaves
        // the 0 written above.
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
    ExportFrame call(VEXA_UNIT, 0x70927, rc);
    Page* pg = nullptr;
    if (call.handle(page, kSimKindPage, pg) && call.output(colourSpace)) {
        *colourSpace = 1;
        // 0xFFFFFFFF is taken as having no API number for the space; the caller then keeps the
        // default 1 and does not see the marker.
        const std::uint32_t code = colourSpaceToApi(pg->queryMaxColorSpace());
        if (code != 0xFFFFFFFFu)
            *colourSpace = code;
    }
    return call.finish();
}

std::int32_t SimTbsRegisterPageNotification(SimHandle page, const SimNotificationRecord* records,
                                            std::uint16_t count, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70929, rc);
    Page* pg = nullptr;
    // A null list on a valid page succeeds and installs nothing.
    if (call.handle(page, kSimKindPage, pg) && checkPageRecords(call, records, count))
        call.run(installPageNotifiers(*pg, records, count), __LINE__);
    return call.finish();
}

std::int32_t SimTbsGetPageName(SimHandle page, SIMNLSNAME* name, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70916, rc);
    Page* pg = nullptr;
    if (!call.handle(page, kSimKindPage, pg) || !call.require(name != nullptr, kSimBadName, __LINE__))
        return call.finish();
    // The name passes through a local string, and the caller's block is filled only after the page
    // has delivered it.
    NLStr text;
    if (call.run(pg->queryName(text), __LINE__))
        call.run(nameToBlock(text, *name, VEXA_UNIT), __LINE__);
    return call.finish();
}

// index works both ways: the wished position goes in, the position actually used comes out.
std::int32_t SimTbsInsertPagePresObj(SimHandle page, SimHandle object, std::uint32_t unit,
                                     const SimRationalPair* position, const SimRationalPair* size,
                                     const SimRationalPair* offset, std::uint32_t mapping, std::uint32_t flag,
                                     std::uint32_t* index, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70919, rc);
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
    // A position past the end means append: with 5 objects, 9 becomes 5 while 2 stays 2. The count
    // has to be taken before the insertion for this to hold.
    const std::uint32_t at = *index < objects ? *index : objects;
    // The object goes in and *index is updated only on success, so a failure leaves the caller's
    // wish unchanged.
    if (call.run(pg->insertPresObj(at, obj, place.x, place.y, place.width, place.height, place.offsetX, place.offsetY,
                                   internal, internalMapping(mapping), flag),
                 __LINE__))
        *index = at;
    return call.finish();
}

// index is read before it is written, so it must point to an initialised wish.
std::int32_t SimTbsInsertPageResource(SimHandle page, SimHandle resource, std::uint32_t* index, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x7091e, rc);
    Page* pg = nullptr;
    Resource* res = nullptr;
    if (!call.handle(page, kSimKindPage, pg) || !call.handle(resource, kSimKindResource, res) ||
        !call.require(index != nullptr, 6304, __LINE__))
        return call.finish();
    std::uint32_t resources = 0;
    if (!call.run(pg->queryNumResources(resources), __LINE__))
        return call.finish();
    // The same limit as for objects; on a page without resources any wish becomes 0.
    const std::uint32_t at = *index < resources ? *index : resources;
    if (call.run(pg->insertResource(at, res), __LINE__))
        *index = at;
    return call.finish();
}

// Runs in stages: check the arguments, pick the source rectangle, pick map and resolution, build
// encoding and request, wrap the producer in a pipe. region, size and the first entry of
// resolutions are inputs that may also be overwritten with what was really used.
std::int32_t SimTbsCreateByteSrcFromPage(SimHandle page, SimRegion* region, std::uint32_t sizeUnit,
                                         SimRationalPair* size, std::uint32_t resolutionUnit,
                                         SimRationalPair* resolutions, std::uint16_t candidates, std::uint32_t flags,
                                         std::int32_t rotation, std::uint16_t components,
                                         std::uint16_t bitsPerComponent, std::uint16_t lineAlignment,
                                         const char* compression, std::uint32_t colourSpace, std::uint32_t reserved,
                                         std::uint32_t bilevelOption, const SimFidelity* fidelity,
                                         const SimProcessingOrder* order, SimHandle* source,
                                         std::uint32_t* bytesPerLine, std::uint32_t* lineCount,
                                         std::uint32_t reserved2, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70900, rc);
    Page* pg = nullptr;
    const bool inPixels = sizeUnit == kApiUnitPixel;
    // The depth of a whole pixel, which the later checks and the colour choice go by: 3 components
    // of 8 bits give 24.
    const auto bits = static_cast<std::uint16_t>(components * bitsPerComponent);
    const OutputCompression* output = nullptr;
    // Reads the array, so it may run only after resolutions and candidates are known to be
    // non-zero. A zero numerator is refused too, because a resolution of 0 would give no pixels.
    auto candidatesSound = [&] {
        for (std::uint16_t i = 0; i < candidates; ++i) {
            const SimRationalPair& c = resolutions[i];
            if (!c.x.numerator || !c.x.denominator || !c.y.numerator || !c.y.denominator)
                return false;
        }
        return true;
    };
    const std::uint32_t fidelityFlag = fidelity ? fidelity->flag : 1;
    // The order counts: region and size are tested for null before they are read, and the depth is
    // accepted before outputCompression uses it and sets output. Resolutions are not checked in
    // pixel mode, where they are not read either.
    if (!call.handle(page, kSimKindPage, pg) || !call.output(source) || !call.output(bytesPerLine) ||
        !call.output(lineCount) || !call.require(region != nullptr, kSimBadSize, __LINE__) ||
        !call.require(isApiUnit(region->unit), kSimBadUnit, __LINE__) ||
        !call.require(region->x.denominator && region->y.denominator && !badRationalPair(region->width, region->height),
                      kSimBadSize, __LINE__) ||
        !call.require(isApiUnit(sizeUnit), kSimBadUnit, __LINE__) ||
        // A pixel size is still written back: the caller supplies the block.
        !call.require(size && (inPixels || !badRationalPair(size->x, size->y)), kSimBadSize, __LINE__) ||
        !call.require(resolutionUnit != kApiUnitPixel, kSimPixelResolution, __LINE__) ||
        !call.require(isApiUnit(resolutionUnit), kSimBadUnit, __LINE__) ||
        !call.require(inPixels || (resolutions && candidates && candidatesSound()), kSimBadResolution, __LINE__) ||
        !call.require((flags & ~kFlagsAllowed) == 0, kSimBadOption, __LINE__) ||
        !call.require(rotation % 90 == 0, kSimBadAngle, __LINE__) ||
        !call.require(components == 1 || components == 3, kSimBadComponents, __LINE__) ||
        !call.require(bits == 1 || bits == 4 || bits == 8 || bits == 24, kSimBadDepth, __LINE__) ||
        !call.require(lineAlignment != 0, kSimBadAlignment, __LINE__) ||
        !call.require((output = outputCompression(compression, bits)) != nullptr, kSimBadCompression, __LINE__) ||
        !call.require(bits != 24 || colourSpace == 10 || colourSpace == 11, kSimBadColourSpace, __LINE__) ||
        !call.require(reserved == 0, kSimReservedSet, __LINE__) ||
        !call.require(bits != 1 || bilevelOption <= 3, kSimBadBilevelOption, __LINE__) ||
        !call.require(fidelityFlag <= 1, kSimBadFidelity, __LINE__) || !checkRenderOrder(call, order) ||
        !call.require(reserved2 == 0, kSimReservedNotZero, __LINE__))
        return call.finish();
    *source = 0;
    *bytesPerLine = 0;
    *lineCount = 0;

    const double p1 = fidelity ? fidelity->upperTolerance / 100.0 : 0.0;
    // Percent become fractions. The lower tolerance is capped at 100, so 150 gives 1.0 and the
    // lower bound of a positive size does not drop below 0.
    const double p2 = fidelity ? std::min<std::uint16_t>(fidelity->lowerTolerance, 100) / 100.0 : 0.0;
    const Resolution pageX = pg->queryXResolution(), pageY = pg->queryYResolution();
    SourcePlan plan;
    if (!call.run(planSource(*pg, *region, flags, p1, p2, plan), __LINE__))
        return call.finish();
    const Rect& from = plan.rect;
    const std::int32_t regionUnit = unitFromApi(static_cast<std::int32_t>(region->unit));
    const std::int32_t unit = unitFromApi(static_cast<std::int32_t>(sizeUnit));
    const std::int32_t resUnit = unitFromApi(static_cast<std::int32_t>(resolutionUnit));
    auto writeBackRegion = [&] {
        // The region is written back where the rectangle did not come from its own numbers: no
        // size given, content, or snapping. The zero-size test reads the same fields that are
        // overwritten, so it must come first. 1700 pixels at 200 per unit are reported as 8.5.
        if ((region->width.numerator == 0 && region->height.numerator == 0) || (flags & kFlagContent) || plan.snapped) {
            const double rx = pixelsPerUnit(pageX, regionUnit), ry = pixelsPerUnit(pageY, regionUnit);
            region->x = fromDouble(from.x / rx);
            region->width = fromDouble(from.width / rx);
            region->y = fromDouble(from.y / ry);
            region->height = fromDouble(from.height / ry);
        }
    };

    // An area that holds no pixel: an empty source, and 3402 beside it.
    if (from.isEmpty()) {
        auto* empty = new BuffSrc(nullptr, 0, false);
        if (!empty) {
            call.run(VEXA_ERROR(kErrNoMemory), __LINE__);
            return call.finish();
        }
        // The source is marked complete at once, as it gets no producer that would add bytes.
        empty->setComplete();
        writeBackRegion();
        *size = SimRationalPair{{0, 1}, {0, 1}};
        *source = empty->handle();
        // Puts the code into the frame although the outputs above are set, so a caller that gets
        // it still holds a source handle, with bytesPerLine and lineCount at 0.
        call.require(false, kSimEmptyArea, __LINE__);
        return call.finish();
    }

    // Source and target sizes in the size unit.
    const double sourceX = inPixels ? 1.0 : pixelsPerUnit(pageX, unit);
    const double sourceY = inPixels ? 1.0 : pixelsPerUnit(pageY, unit);
    // 1700 pixels at 200 per unit make ws = 8.5; in pixel mode the factor is 1 and ws stays 1700.
    const double ws = from.width / sourceX, hs = from.height / sourceY;
    // The denominators are tested here because pixel mode skips badRationalPair. After snapping
    // the requested size is ignored and the page keeps its own.
    const bool requested = size->x.numerator != 0 && size->y.numerator != 0 && size->x.denominator &&
                           size->y.denominator && !plan.snapped;
    const double wr = requested ? toDouble(size->x) : 0.0, hr = requested ? toDouble(size->y) : 0.0;
    double wt = ws, ht = hs;
    if (requested) {
        // sx and sy say how many times larger the source is than the request. A source of 8 by 10
        // and a request of 4 by 4 give 2 and 2.5; the larger one decides, so wt = 8 / 2.5 = 3.2
        // and ht = 4, and the proportions hold.
        const double sx = ws / wr, sy = hs / hr;
        if (sx <= 1 && sy <= 1) {
            wt = ws;   // never enlarged
            ht = hs;
        } else if (inPixels) {
            // Once one direction shrinks, a request in pixels is taken as it stands, each
            // direction with its own scale, so the proportions may change.
            wt = wr;
            ht = hr;
        } else if (sx >= sy) {
            wt = wr;
            ht = hs / sx;
        } else {
            wt = ws / sy;
            ht = hr;
        }
    }

    // The candidate loop: the first candidate whose resolution an object
    // of the page delivers at its own scale is taken, else the first.
    Map map;
    Rect frame{};
    Resolution chosenX(1.0, unit), chosenY(1.0, unit);
    if (inPixels) {
        // Pixel mode needs no resolution: the source rectangle is mapped straight onto a target
        // that starts at 0, 0, with part pixels rounded up.
        map.setRects(from, Rect::make(0, Float(wt).ceil(), 0, Float(ht).ceil()));
        if (flags & kFlagExactFrame)
            frame = Rect::make(0, Float(wr).ceil(), 0, Float(hr).ceil());
    } else {
        double objectX = pixelsPerUnit(pg->queryMaxResolution2(), unit);
        double objectY = pixelsPerUnit(pg->queryMaxResolution(), unit);
        std::uint16_t deepest = 1;
        // For 1-bit output from a page with deeper content the objects' resolution is tripled: 100
        // then asks for a candidate of at least 300. If the depth query fails, it stays as it is.
        if ((flags & kFlagKeepResolution) && bits == 1 && !isError(pg->queryMaxBitsPerPixel(deepest)) && deepest >= 2) {
            objectX *= 3.0;
            objectY *= 3.0;
        }
        const double tolerances[2] = {p1, p2};
        bool taken = false;
        for (std::uint16_t i = 0; i < candidates && !taken; ++i) {
            const Resolution cx(toDouble(resolutions[i].x), resUnit), cy(toDouble(resolutions[i].y), resUnit);
            const double rxi = pixelsPerUnit(cx, unit), ryi = pixelsPerUnit(cy, unit);
            // Candidate 0 is exempt so that map, frame and chosen resolution are set in any case.
            // Later ones that fall below the objects' resolution in either direction are passed
            // over.
            if ((flags & kFlagKeepResolution) && i > 0 && (objectX > rxi || objectY > ryi))
                continue;
            Rect candidateFrame{};
            // The frame has the full requested size even where the picture inside is smaller: 8.5
            // at 200 per unit gives 1700 pixels.
            if (flags & kFlagExactFrame)
                candidateFrame = Rect::make(0, std::max(1, Float(rxi * wr).ceil()), 0, std::max(1, Float(ryi * hr).ceil()));
            // Apart from rounding the two ratios are equal here, since only pixel mode gives up
            // the proportions, and they are not above 1.
            const double s = std::max(wt / ws, ht / hs);
            Map byResolution;
            byResolution.setFromResolutions(0.0, 0.0, pageX, pageY, cx, cy);
            // Joins the shift of the source corner to 0, 0, the scale s and the step from page to
            // candidate resolution. It stays unchanged as the measure for the comparison below.
            const Map candidate(byResolution, Map(Map(s, 0.0, s, 0.0), Map(1.0, -from.x, 1.0, -from.y)));
            if (i == 0) {
                map = candidate;
                frame = candidateFrame;
                chosenX = Resolution(rxi, unit);
                chosenY = Resolution(ryi, unit);
            }
            Map adjusted = candidate;
            // Nothing has been allocated by hand up to here, so a failure can return without
            // cleanup.
            if (!call.run(pg->adjustMap(adjusted, &tolerances[0], &tolerances[1]), __LINE__))
                return call.finish();
            if (adjusted != candidate) {
                map = adjusted;
                frame = candidateFrame;
                chosenX = Resolution(rxi, unit);
                chosenY = Resolution(ryi, unit);
                // The caller finds the candidate that was taken in the first entry, whose former
                // value is lost. If none is taken, the array stays as it was.
                resolutions[0] = resolutions[i];
                taken = true;
            }
        }
    }

    // The output encoding and what the page's composition is asked for.
    static const std::uint32_t kColourOfDepth[25] = {0, kColourBilevel, 0, 0, kColourGrey16, 0, 0, 0, kColourGrey256};
    // At 24 bits the argument picks the component order, 10 for kColourBgr and 11 for kColourRgb.
    // At other depths the table decides and the argument is not looked at; the depth check keeps
    // its unused slots out of reach.
    const std::uint32_t space = bits == 24 ? (colourSpace == 10 ? kColourBgr : kColourRgb) : kColourOfDepth[bits];
    CD* cd = makeCD(output->compression, output->compression == Compression::G3Mh ? ((flags & kFlagG3Option) ? 1 : 0)
                                         : output->compression == Compression::PackBits ? 1 : 0);
    auto* colour = new ColInfo(space);
    const std::uint8_t depth = static_cast<std::uint8_t>(bitsPerComponent);
    // Slots without a component are 0: three components of 8 bits give 8, 8, 8, 0, and one of 1
    // bit gives 1, 0, 0, 0.
    const std::uint8_t depths[4] = {depth, components == 3 ? depth : std::uint8_t{0},
                                    components == 3 ? depth : std::uint8_t{0}, 0};
    if (!cd || !colour) {
        // cd and colour do not belong to an encoding yet, so each is deleted by itself; delete on
        // null does nothing.
        delete cd;
        delete colour;
        call.run(VEXA_ERROR(kErrNoMemory), __LINE__);
        return call.finish();
    }
    // The request gets a copy of its own because colour goes into the encoding. The copy must be
    // made before that happens.
    std::unique_ptr<ColInfo> requestColour(colour->clone());
    auto* encoding = new EncDesc(cd, colour, (flags & kFlagBottomUp) ? 0 : 1, 0, 1, 0, (flags & kFlagNegative) ? 1 : 0,
                                 static_cast<std::uint8_t>(lineAlignment & 0xFF), static_cast<std::uint8_t>(components),
                                 depths);
    if (!encoding || !requestColour) {
        delete encoding;
        call.run(VEXA_ERROR(kErrNoMemory), __LINE__);
        return call.finish();
    }
    // From here on, cleanup deletes the encoding and no longer cd or colour.
    if (!call.run(encoding->pendingError(), __LINE__)) {
        delete encoding;
        return call.finish();
    }
    OwnArray* selection = nullptr;
    bool badHandle = false;
    // selectionOf leaves selection null in both failing cases, so only the encoding has to be
    // deleted.
    if (!call.run(selectionOf(order, selection, badHandle), __LINE__) ||
        !call.require(!badHandle, kSimBadHandle, __LINE__)) {
        delete encoding;
        return call.finish();
    }
    // Frees the array when the function ends; request.filter merely borrows it.
    std::unique_ptr<OwnArray> ownedSelection(selection);
    std::uint32_t levels[3];
    levelsOf(order, levels);
    // map, colour and filter are plain pointers to things that end with this function, so they
    // hold for the length of the buildRaster call.
    RasterRequest request;
    request.map = &map;
    request.colour = requestColour.get();
    request.bitsPerPixel = bits;
    // The option was checked for 1-bit output only; at other depths it is replaced by 0.
    request.value4 = bits == 1 ? static_cast<std::int32_t>(bilevelOption) : 0;
    // Full fidelity reaches the decoders: a JPEG picture is decoded from
    // every coefficient rather than the screen's quick few.
    request.targetOption = fidelityFlag;
    request.value1 = levels[0];
    request.value2 = levels[1];
    request.value3 = levels[2];
    // Brings the angle into 0 to 359: -90 gives 270 and 450 gives 90.
    request.reserved = ((rotation % 360) + 360) % 360;
    request.filter = selection;
    request.rect = frame;
    ByteSrc* producer = nullptr;
    Rect extent{};
    // The encoding passes to buildRaster here and is not deleted on the paths that follow.
    // producer starts as null, so deleting it after a failure that made nothing does no harm.
    if (!call.run(PageMap::buildRaster(*pg, from, request, encoding, producer, extent,
                                       (flags & kFlagPassThrough) ? 1 : 0),
                  __LINE__)) {
        delete producer;
        return call.finish();
    }
    // Success without a producer is turned into an error, so that the caller does not get a source
    // with nothing behind it.
    if (!producer) {
        call.run(VEXA_ERROR(kErrBadValue), __LINE__);
        return call.finish();
    }
    auto* pipe = new BytePipX(producer);
    if (!pipe) {
        delete producer;
        call.run(VEXA_ERROR(kErrNoMemory), __LINE__);
        return call.finish();
    }
    // The pipe has taken over the producer by now, so deleting the pipe is the whole cleanup.
    if (!call.run(pipe->pendingError(), __LINE__)) {
        delete pipe;
        return call.finish();
    }
    *source = pipe->handle();
    *bytesPerLine = static_cast<std::uint32_t>(bits) * static_cast<std::uint32_t>(extent.width) / 8;
    *lineCount = static_cast<std::uint32_t>(extent.height);
    // region and size are overwritten only now that the source exists, so a failure while building
    // leaves them as given.
    writeBackRegion();
    // Reports the size really produced, from the extent that buildRaster filled in. chosenX and
    // chosenY are already in pixels per size unit, so one division is enough: 1700 pixels at 200
    // give 8.5. In pixel mode the counts go out over a denominator of 1.
    if (inPixels)
        *size = SimRationalPair{{extent.width, 1}, {extent.height, 1}};
    else
        *size = SimRationalPair{fromDouble(extent.width / chosenX.value().value()),
                                fromDouble(extent.height / chosenY.value().value())};
    return call.finish();
}

} // extern "C"
