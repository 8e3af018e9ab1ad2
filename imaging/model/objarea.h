// imaging/model/objarea.h — object areas: where a presentation object lies on
// its page, how large, how its pixels fill the area, and how it is turned.
//
// Three spaces meet here: object pixels (the object's own grid), area units
// (the area's resolution, from its origin) and page pixels. An entry's map
// takes area units, in the page-aligned frame (axes swapped when the area is
// turned by 90 or 270), onto page pixels; the page keeps it current.
#pragma once

#include "imaging/foundation/array.h"
#include "imaging/foundation/map.h"
#include "imaging/model/metaobj.h"

#include <cstdint>

namespace vexa {

class ImgSrc;
class PData;
struct RasterRequest;

// The page's record of one placed object; both parts are owned.
struct ObjEntry {
    AreaMetaobj* area = nullptr;
    PData* object = nullptr;
    Map entryMap;
};

namespace ObjArea {

// A new entry (a block of the memory library) taking over both parts; null
// when out of memory (the parts are then the caller's still).
ObjEntry* makeEntry(AreaMetaobj* area, PData* object);
// The disposer of an array of entries: area, object and record.
void disposeEntry(ArraySlot slot);

// The object map: object pixels onto area units.
Error computeMap(ObjEntry& entry, Map& out);
Error apply(ObjEntry& entry, Map& out);
// The area's size in area units, page-aligned; a size derived from the
// object is kept in the area.
void querySize(ObjEntry& entry, std::int32_t& width, std::int32_t& height);
void queryPageXResolution(const ObjEntry& entry, Resolution& out);
void queryPageYResolution(const ObjEntry& entry, Resolution& out);
// Where a content offset lands when the content turns by 90, 180 or 270, in
// inches of the turned frame.
void rotatePoint(ObjEntry& entry, std::int32_t x, std::int32_t y, std::uint16_t angle, const Resolution& horizontal,
                 const Resolution& vertical, double& outX, double& outY);
// The content offset in the page-aligned frame, in area units.
Error queryContentOffset(ObjEntry& entry, std::int32_t& x, std::int32_t& y);
// The same in a measurement unit (code 7: 1/1440 inch).
Error queryOffsetIn(ObjEntry& entry, std::int32_t unit, Ration& x, Ration& y);
// Turns the object on its page: the object turns its data, or the area turns.
Error rotate(ObjEntry& entry, std::uint16_t angle);
// Cuts the area, and the object with it, to rect (area units of the
// page-aligned frame).
Error crop(ObjEntry& entry, const Rect& rect);

Error removeEntry(OwnArray& entries, std::uint32_t index);
Error truncateEntries(OwnArray& entries, std::uint32_t first);
// An array that does not own them, holding the same entries in order.
Error copyEntries(OwnArray& entries, OwnArray*& copy);

// What the entry's object asks of the composition. Code 14 from any of them
// means the entry paints nothing.
// The object's own scales, when it delivers others more cheaply, onto the
// area-to-target map (offsets kept).
Error adjustMap(ObjEntry& entry, Map& areaToTarget, const double* xScale, const double* yScale);
// The part of the area the object's content covers, in area units of the
// page-aligned frame.
Error queryBounds(ObjEntry& entry, Rect& bounds);
// The object's pixels turned and cut to the area, for a request whose map
// takes area units to target pixels; null when the entry paints nothing.
Error createImgSrc(ObjEntry& entry, const RasterRequest& request, ImgSrc*& source);

// Orientation read modulo 360, never negative.
std::uint16_t normalisedOrientation(std::int16_t orientation);

} // namespace ObjArea

} // namespace vexa
