// imaging/model/objarea.cpp — object areas and the page's entries.

#include "imaging/model/objarea.h"

#include "imaging/model/resource.h"
#include "imaging/api/bytesrc.h"
#include "imaging/codecs/codedsrc.h"
#include "imaging/model/image.h"
#include "imaging/raster/imgcpy.h"
#include "imaging/raster/ras2img.h"

#include <memory>
#include <new>
#include <utility>

#undef VEXA_UNIT
// Relates the pixel grid of a presentation object to the area that places it on a page, and turns,
// cuts and lists such pairs. Map and size are the base: querySize fills in an unknown size from
// the object and keeps it, so it can write to the entry. Turning and cutting build on these.
// Values stored in the area are in its own frame, while querySize, the page resolutions and the
// crop rectangle are page-aligned, with axes exchanged at 90 and 270.
#define VEXA_UNIT "objarea"

namespace vexa {

namespace ObjArea {

namespace {

// True when the axes change places on the page: -90 reads as 270, leaves 90 after % 180 and counts
// as across, while 0 and 180 leave 0.
bool turnedAcross(const AreaMetaobj& area) { return normalisedOrientation(area.values().orientation) % 180 != 0; }

bool complete(const ObjEntry& entry)
{
    if (entry.area && entry.object)
        return true;
    VEXA_DIAGNOSE();
    return false;
}

// The object's extents in inches.
void extentsInInches(const PData& object, double& width, double& height)
{
    Ration w, h;
    object.queryExtents(kUnitInch, w, h);
    width = w.denominator() ? Float::fromRationUnchecked(w).value() : 0.0;
    height = h.denominator() ? Float::fromRationUnchecked(h).value() : 0.0;
}

} // namespace

std::uint16_t normalisedOrientation(std::int16_t orientation)
{
    // The % operator keeps the sign of the dividend, so -90 stays -90 and becomes 270 only by the
    // added 360, while 450 gives 90 at once.
    int o = orientation % 360;
    if (o < 0)
        o += 360;
    return static_cast<std::uint16_t>(o);
}

ObjEntry* makeEntry(AreaMetaobj* area, PData* object)
{
    void* block = nullptr;
    if (vexamem_Allocate(sizeof(ObjEntry), &block, __LINE__, VEXA_UNIT) || !block)
        return nullptr;
    // Built by placement new in a library block, so plain delete must not be used on it;
    // disposeEntry runs the destructor by hand and then returns the block.
    auto* entry = new (block) ObjEntry();
    entry->area = area;
    entry->object = object;
    return entry;
}

void disposeEntry(ArraySlot slot)
{
    auto* entry = reinterpret_cast<ObjEntry*>(slot);
    if (!entry)
        return;
    delete entry->area;
    delete entry->object;
    entry->~ObjEntry();
    void* block = entry;
    vexamem_Free(&block, __LINE__, VEXA_UNIT);
}

Error computeMap(ObjEntry& entry, Map& out)
{
    if (!complete(entry))
        return VEXA_ERROR(kErrBadValue);
    const AreaValues& a = entry.area->values();
    const PData& object = *entry.object;
    Resolution objectX, objectY;
    object.queryXResolution(objectX);
    object.queryYResolution(objectY);
    if (objectX.isZero() || objectY.isZero()) {
        // A reference without a resolution is skipped by the composition.
        return object.queryType() == kPresTypeResourceRef ? VEXA_WARNING(kErrBadValue) : VEXA_ERROR(kErrBadValue);
    }
    std::int32_t width = 0, height = 0;
    object.querySize(width, height);
    if (width == 0 || height == 0)
        return VEXA_ERROR(kErrBadValue);
    const double objectWidth = width / perInch(objectX), objectHeight = height / perInch(objectY);
    const double areaWidth = a.width / perInch(a.xResolution), areaHeight = a.height / perInch(a.yResolution);
    switch (a.mapping) {
    case kMappingPosition:
    case kMappingPositionToo:
        out.setFromResolutions(a.contentX, a.contentY, objectX, objectY, a.xResolution, a.yResolution);
        return 0;
    case kMappingFit:
        out.setFit(Rect{0, width, 0, height}, objectX, objectY, Rect{0, a.width, 0, a.height}, a.xResolution,
                   a.yResolution);
        return 0;
    case kMappingCentre:
        // Half the space left over, in area units: an object 6 inches wide in an area of 8 at 300
        // per inch starts at (8 - 6) / 2 * 300 = 300. A larger object gets a negative start and
        // hangs over equally on both sides.
        out.setFromResolutions((areaWidth - objectWidth) / 2 * perInch(a.xResolution),
                               (areaHeight - objectHeight) / 2 * perInch(a.yResolution), objectX, objectY,
                               a.xResolution, a.yResolution);
        return 0;
    default:
        VEXA_DIAGNOSE();
        return 0;
    }
}

Error apply(ObjEntry& entry, Map& out) { return VEXA_SITE(computeMap(entry, out)); }

void querySize(ObjEntry& entry, std::int32_t& width, std::int32_t& height)
{
    width = height = 0;
    if (!complete(entry))
        return;
    AreaValues& a = entry.area->values();
    if (a.sizeKnown) {
        width = a.width;
        height = a.height;
    } else {
        Ration across, down;
        entry.object->queryExtents(a.xResolution.getUnit(), across, down);
        // Returns before sizeKnown is set, so the answer is 0 by 0 and the next call tries the
        // object again.
        if (across.numerator() == 0 || down.numerator() == 0 || across.denominator() == 0 || down.denominator() == 0)
            return;
        const double yInXUnit = a.yResolution.convert(a.xResolution.getUnit()).value();
        // Rounded up so that the area covers the whole object: 2.005 inches at 100 per inch make
        // 200.5 and are kept as 201.
        a.width = Float(a.xResolution.value().value() * Float::fromRationUnchecked(across).value()).ceil();
        a.height = Float(yInXUnit * Float::fromRationUnchecked(down).value()).ceil();
        a.sizeKnown = 1;
        width = a.width;
        height = a.height;
    }
    // Only the answer is exchanged; the size stored in the area stays in its own frame, otherwise
    // each further call would turn it again.
    if (turnedAcross(*entry.area))
        std::swap(width, height);
}

void queryPageXResolution(const ObjEntry& entry, Resolution& out)
{
    if (!entry.area) {
        VEXA_DIAGNOSE();
        return;
    }
    // A quarter turn lays the area's vertical axis along the page's horizontal one: an area of 300
    // by 600 per inch reads as 600 by 300.
    out = turnedAcross(*entry.area) ? entry.area->values().yResolution : entry.area->values().xResolution;
}

void queryPageYResolution(const ObjEntry& entry, Resolution& out)
{
    if (!entry.area) {
        VEXA_DIAGNOSE();
        return;
    }
    out = turnedAcross(*entry.area) ? entry.area->values().xResolution : entry.area->values().yResolution;
}

void rotatePoint(ObjEntry& entry, std::int32_t x, std::int32_t y, std::uint16_t angle, const Resolution& horizontal,
                 const Resolution& vertical, double& outX, double& outY)
{
    if (!complete(entry))
        return;
    if (angle != 90 && angle != 180 && angle != 270) {
        // outX and outY stay as they were passed in, which is why the callers start them at 0.
        VEXA_DIAGNOSE();
        return;
    }
    // After a quarter turn x runs along the vertical axis, so it is divided by the vertical
    // resolution, and y by the horizontal one.
    const bool quarter = angle != 180;
    const double a = x / perInch(quarter ? vertical : horizontal);
    const double b = y / perInch(quarter ? horizontal : vertical);
    double ex = 0, ey = 0;
    extentsInInches(*entry.object, ex, ey);
    std::int32_t width = 0, height = 0;
    querySize(entry, width, height);
    Resolution pageX, pageY;
    queryPageXResolution(entry, pageX);
    queryPageYResolution(entry, pageY);
    const double w = width / perInch(pageX), h = height / perInch(pageY);
    switch (angle) {
    // What lay behind the content becomes the offset before it. In an area turned by 90 that is 6
    // inches long, content 4 inches wide at x = 1 inch lands at y = 6 - (1 + 4) = 1.
    case 90: outX = b; outY = h - (a + ex); break;
    case 180: outX = w - (a + ex); outY = h - (b + ey); break;
    default: outX = w - (b + ey); outY = a; break;
    }
}

namespace {

// The page-aligned content offset in inches.
void offsetInInches(ObjEntry& entry, double& x, double& y)
{
    const AreaValues& a = entry.area->values();
    Resolution pageX, pageY;
    queryPageXResolution(entry, pageX);
    queryPageYResolution(entry, pageY);
    const std::uint16_t turn = normalisedOrientation(a.orientation);
    if (turn == 0) {
        x = a.contentX / perInch(pageX);
        y = a.contentY / perInch(pageY);
        return;
    }
    rotatePoint(entry, a.contentX, a.contentY, turn, pageX, pageY, x, y);
}

} // namespace

Error queryContentOffset(ObjEntry& entry, std::int32_t& x, std::int32_t& y)
{
    if (!complete(entry))
        return VEXA_ERROR(kErrBadValue);
    const AreaValues& a = entry.area->values();
    if (normalisedOrientation(a.orientation) == 0) {
        x = a.contentX;
        y = a.contentY;
        return 0;
    }
    Resolution pageX, pageY;
    queryPageXResolution(entry, pageX);
    queryPageYResolution(entry, pageY);
    double inchesX = 0, inchesY = 0;
    rotatePoint(entry, a.contentX, a.contentY, normalisedOrientation(a.orientation), pageX, pageY, inchesX, inchesY);
    x = Float(inchesX * perInch(pageX)).floor();
    y = Float(inchesY * perInch(pageY)).floor();
    return 0;
}

Error queryOffsetIn(ObjEntry& entry, std::int32_t unit, Ration& x, Ration& y)
{
    if (!complete(entry))
        return VEXA_ERROR(kErrBadValue);
    double inchesX = 0, inchesY = 0;
    offsetInInches(entry, inchesX, inchesY);
    double factor = 1.0;
    // A pixel here means a twip, hence the fixed factor. For other units the division yields units
    // per inch: with centimetres the resolution converts to kTwipsPerInch / 2.54, and the quotient
    // is 2.54.
    if (unit == kUnitPixel)
        factor = kTwipsPerInch;
    else if (unit != kUnitInch)
        factor = kTwipsPerInch / Resolution(kTwipsPerInch, kUnitInch).convert(unit).value();
    x = Float(inchesX * factor).toRation();
    y = Float(inchesY * factor).toRation();
    return 0;
}

Error rotate(ObjEntry& entry, std::uint16_t angle)
{
    if (!complete(entry))
        return VEXA_ERROR(kErrBadValue);
    const auto turn = static_cast<std::uint16_t>(angle % 360);
    if (turn == 0)
        return 0;
    std::int32_t width = 0, height = 0;
    // Taken before the object turns, because a size not known yet is derived from the object's
    // extents, which the turn may change.
    querySize(entry, width, height);
    const Error answer = entry.object->rotate(turn);
    if (codeOf(answer) == kErrBadValue) {
        // The object cannot turn its data: the area turns instead.
        return entry.area->rotate(static_cast<std::int16_t>(turn));
    }
    if (isError(answer))
        return VEXA_SITE(answer);
    const AreaValues& old = entry.area->values();
    AreaValues turned = old;
    if (turn != 180) {
        std::swap(turned.xResolution, turned.yResolution);
        turned.width = height;
        turned.height = width;
    } else {
        turned.width = width;
        turned.height = height;
    }
    double x = 0, y = 0;
    rotatePoint(entry, old.contentX, old.contentY, turn, turned.xResolution, turned.yResolution, x, y);
    turned.contentX = Float(x * perInch(turned.xResolution)).floor();
    turned.contentY = Float(y * perInch(turned.yResolution)).floor();
    turned.orientation = 0;
    turned.sizeKnown = 1;
    auto* area = new AreaMetaobj(turned);
    if (!area)
        return VEXA_ERROR(kErrNoMemory);
    // old refers into this area, so the area may go only now that the last value has been read
    // from it.
    delete entry.area;
    entry.area = area;
    return 0;
}

namespace {

// Uncompressed bilevel lines, 4-byte aligned.
EncDesc* bilevelUncompressed()
{
    const std::uint8_t depths[4] = {1, 0, 0, 0};
    return new EncDesc(makeCD(Compression::None), new ColInfo(kColourBilevel), 1, 0, 1, 0, 0, 4, 1, depths);
}

// A cut text is kept as a picture of what stays of it, at 100 per inch.
Error textAsImage(ObjEntry& entry, const Map& objectMap, const Rect& kept)
{
    Resolution areaX, areaY;
    queryPageXResolution(entry, areaX);
    queryPageYResolution(entry, areaY);
    // Takes object pixels by way of area units to 100 per inch: in an area of 300 per inch the
    // factor is 100 / 300, so 600 units become 200 pixels.
    const Map toHundred(Map(100.0 / perInch(areaX), 0.0, 100.0 / perInch(areaY), 0.0), objectMap);
    std::unique_ptr<ColInfo> bilevel(new ColInfo(kColourBilevel));
    if (!bilevel)
        return VEXA_ERROR(kErrNoMemory);
    RasterRequest request;
    request.map = &toHundred;
    request.colour = bilevel.get();
    request.bitsPerPixel = 1;
    request.targetOption = 1;
    std::int32_t width = 0, height = 0;
    entry.object->querySize(width, height);
    const Rect visible = toHundred.mapRect(Rect::make(0, width, 0, height).intersect(kept));
    Error result = 0;
    ImgSrc* text = nullptr;
    if (VEXA_PASS(result, entry.object->createImgSrc(request, text)))
        return result;
    if (!text)
        return VEXA_ERROR(kErrNoMemory);
    std::unique_ptr<ImgSrc> clipped(new ImgClpFl(text, visible, 1));
    if (!clipped) {
        delete text;
        return VEXA_ERROR(kErrNoMemory);
    }
    BuffSrc* buffer = nullptr;
    // The strips are filled now, while the text object behind the source still exists; it is
    // deleted at the end.
    if (VEXA_PASS(result, clipped->pendingError()) ||
        VEXA_PASS(result, storeInStrips(*clipped, visible, 1, buffer)))
        return result;
    NLStr name;
    if (VEXA_PASS(result, entry.object->queryName(name))) {
        delete buffer;
        return result;
    }
    EncDesc* data = bilevelUncompressed();
    EncDesc* shown = bilevelUncompressed();
    if (!data || !shown) {
        delete data;
        delete shown;
        delete buffer;
        return VEXA_ERROR(kErrNoMemory);
    }
    if (!data->isValid()) {
        delete data;
        delete shown;
        delete buffer;
        return VEXA_ERROR(0x601);
    }
    const Resolution hundred(100.0, kUnitInch);
    auto* image = new Image(visible.width, visible.height, visible.width, visible.height, hundred, hundred, hundred,
                            hundred, name, buffer, data, shown);
    if (!image)
        return VEXA_ERROR(kErrNoMemory);
    // The image has taken over buffer and both descriptions, so deleting it is all the cleaning up
    // a failure needs here.
    if (Error e = image->queryError(); isError(e)) {
        delete image;
        return VEXA_SITE(e);
    }
    image->setOwner(entry.object->queryOwner());
    entry.object->setOwner(nullptr);
    delete entry.object;
    entry.object = image;
    return result;
}

// A rectangle of the page-aligned frame in the area's own frame, for
// content that covers extent there and is turned counter-clockwise about
// the extent's corner, as the composition turns it.
Rect unturned(const Rect& r, const Rect& extent, std::uint16_t turn)
{
    // Worked out relative to the extent's corner. With an extent of 100 by 40 at 0, 0 and a turn
    // of 90, a rectangle at 10, 20 of 5 by 30 comes from x = 100 - (20 + 30) = 50 and y = 10, 30
    // wide and 5 high.
    const std::int32_t x = r.x - extent.x, y = r.y - extent.y;
    switch (turn) {
    case 90: return Rect::make(extent.x + extent.width - (y + r.height), r.height, extent.y + x, r.width);
    case 180:
        return Rect::make(extent.x + extent.width - (x + r.width), r.width, extent.y + extent.height - (y + r.height),
                          r.height);
    case 270: return Rect::make(extent.x + y, r.height, extent.y + extent.height - (x + r.width), r.width);
    default: return r;
    }
}

} // namespace

Error crop(ObjEntry& entry, const Rect& rect)
{
    if (!complete(entry))
        return VEXA_ERROR(kErrBadValue);
    std::int32_t width = 0, height = 0;
    querySize(entry, width, height);
    const Rect whole = Rect::make(0, width, 0, height);
    if (rect.contains(whole))
        return 0;
    const Rect kept = rect.intersect(whole);
    Map objectMap;
    Error result = 0;
    if (VEXA_PASS(result, computeMap(entry, objectMap)))
        return result;
    // The object first: when it cannot cut itself the area stays as it was.
    // The part kept is found in the object's own frame, where a turned
    // area's content lies before it is turned about its corner.
    std::int32_t objectWidth = 0, objectHeight = 0;
    entry.object->querySize(objectWidth, objectHeight);
    const Rect content = objectMap.mapRect(Rect::make(0, objectWidth, 0, objectHeight));
    const Rect pixels =
        objectMap.unmapRect(unturned(kept, content, normalisedOrientation(entry.area->values().orientation)));
    if (entry.object->queryType() == kPresTypeText) {
        if (VEXA_PASS(result, textAsImage(entry, objectMap, pixels)))
            return result;
    } else if (VEXA_PASS(result, entry.object->crop(pixels, 0))) {
        return result;
    }
    AreaValues& a = entry.area->values();
    const bool across = turnedAcross(*entry.area);
    // kept is page-aligned, the stored size is not: at 90 a rest of 200 by 100 is stored 100 wide
    // and 200 high.
    a.width = across ? kept.height : kept.width;
    a.height = across ? kept.width : kept.height;
    a.sizeKnown = 1;
    const Map shift(1.0, double(-kept.x), 1.0, double(-kept.y));
    const Point moved = shift.mapPoint(Point{a.contentX, a.contentY});
    // In an unturned area, content at 80 moves to 30 when 50 units are cut in front; content at 30
    // would land at -20 and is held at 0, as its first 20 units were cut away.
    a.contentX = std::max(moved.x, 0);
    a.contentY = std::max(moved.y, 0);
    return result;
}

Error removeEntry(OwnArray& entries, std::uint32_t index)
{
    if (index >= entries.capacity()) {
        VEXA_DIAGNOSE();
        return VEXA_ERROR(kErrBadArgument);
    }
    if (index >= entries.count())
        return VEXA_ERROR(kErrBadArgument);
    ArraySlot& slot = entries[index];
    disposeEntry(slot);
    // Zeroed so that a disposer run on this slot by remove finds null and returns; the entry would
    // otherwise be freed twice.
    slot = 0;
    return VEXA_SITE(entries.remove(index));
}

Error truncateEntries(OwnArray& entries, std::uint32_t first)
{
    if (first > entries.capacity()) {
        VEXA_DIAGNOSE();
        return VEXA_ERROR(kErrBadArgument);
    }
    // The tail is disposed and zeroed ahead of the shrinking, so that no slot given up still names
    // an entry.
    for (std::uint32_t i = first; i < entries.count(); ++i) {
        ArraySlot& slot = entries[i];
        disposeEntry(slot);
        slot = 0;
    }
    return VEXA_SITE(entries.setCapacity(static_cast<std::uint16_t>(first)));
}

Error copyEntries(OwnArray& entries, OwnArray*& copy)
{
    copy = nullptr;
    if (Error e = entries.pendingError())
        return VEXA_SITE(e);
    // The false makes the copy a mere list: both arrays name the same entries and the copy
    // disposes none of them, so it must not be read for an entry that has since been removed from
    // the original.
    auto* made = new (std::nothrow) OwnArray(entries.count(), entries.shift(), false, disposeEntry);
    if (!made)
        return VEXA_ERROR(kErrNoMemory);
    if (Error e = made->pendingError()) {
        delete made;
        return VEXA_SITE(e);
    }
    for (std::uint16_t i = 0; i < entries.count(); ++i)
        (*made)[i] = entries[i];
    copy = made;
    return 0;
}

} // namespace ObjArea

} // namespace vexa
