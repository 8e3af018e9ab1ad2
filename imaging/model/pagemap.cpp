// imaging/model/pagemap.cpp — a page composed from its objects: the scales
// the objects deliver natively, what they cover, the page's image source,
// and the page as one raster pipe of a target encoding.

#include "imaging/model/pagemap.h"

#include "imaging/api/imagesrc.h"
#include "imaging/codecs/codedsrc.h"
#include "imaging/model/image.h"
#include "imaging/model/objarea.h"
#include "imaging/model/page.h"
#include "imaging/model/pagebody.h"
#include "imaging/model/resref.h"
#include "imaging/raster/imgcpy.h"
#include "imaging/raster/ras2img.h"
#include "imaging/raster/rasfilters.h"
#include "imaging/raster/rasimscl.h"
#include "imaging/raster/raspipe.h"

#undef VEXA_UNIT
// Turns a page into one target-encoded byte source by composing maps from object to area to page
// to target and stacking image sources along them. Page::createImgSrc walks the entries, has
// ObjArea::createImgSrc make a source clipped to the area, and merges the results in entry order;
// buildRaster then clips, converts to a raster, turns and encodes. A page of one suitable image
// skips this when the caller permits, and a clone of its coded bytes goes out instead. Ownership
// moves upward: once a stage has taken its lower stage, deleting the upper one is enough. Entries
// answering kErrBadValue are passed over, so one unusable entry does not stop the page.
#define VEXA_UNIT "pagemap"

namespace vexa {

namespace {

// Code 14 from an entry: it paints nothing and the page goes on.
bool skipsEntry(Error e) { return e != 0 && codeOf(e) == kErrBadValue; }

// The warning of parsing on demand is not the caller's business here.
Error counted(const Page& page, std::uint32_t& count)
{
    // The count is filled in even when the warning is dropped, so callers can loop over the
    // entries read so far. Other warnings and errors go through unchanged.
    const Error e = page.queryNumPresObj(count);
    return !isError(e) && codeOf(e) == kErrIncomplete ? 0 : e;
}

// A map whose scales come from changed after undoing inner, with the offsets
// of kept.
Map rescaled(const Map& changed, const Map& inner, const Map& kept)
{
    // changed is an outer map after inner, so composing it with the inverse of inner leaves the
    // outer one. With a changed scale of 6 and an inner scale of 2, the outer scale becomes 3. The
    // offsets come from kept because new scales must not move the origin.
    Map undo = inner;
    undo.invert();
    const Map m(changed, undo);
    return Map(m.xScale(), kept.xOffset(), m.yScale(), kept.yOffset());
}

// The list stores sources as plain slots, so it needs this to give them back their type before
// deletion.
void disposeSource(ArraySlot slot) { delete reinterpret_cast<ImgSrc*>(slot); }

} // namespace

namespace ObjArea {

Error adjustMap(ObjEntry& entry, Map& areaToTarget, const double* xScale, const double* yScale)
{
    if (!entry.object)
        return VEXA_WARNING(kErrBadValue);
    Map objectMap;
    if (Error e = computeMap(entry, objectMap))
        return VEXA_SITE(e);
    // The object judges scales from its own pixels to the target, so it is shown the composed map.
    // before is the reference that tells whether it asked for a change; without one, areaToTarget
    // keeps its exact value and is spared the rounding of an inversion.
    Map composed(areaToTarget, objectMap);
    const Map before = composed;
    if (Error e = entry.object->adjustMap(composed, xScale, yScale); isError(e))
        return VEXA_SITE(e);
    if (composed != before)
        areaToTarget = rescaled(composed, objectMap, areaToTarget);
    return 0;
}

Error queryBounds(ObjEntry& entry, Rect& bounds)
{
    bounds.clear();
    if (!entry.object || !entry.area)
        return VEXA_WARNING(kErrBadValue);
    Map objectMap;
    if (Error e = computeMap(entry, objectMap))
        return VEXA_SITE(e);
    Rect content;
    const Error e = entry.object->queryContentRect(content);
    if (isError(e))
        return VEXA_SITE(e);
    const std::uint16_t turn = normalisedOrientation(entry.area->values().orientation);
    // A quarter turn exchanges the axes. Rect::make takes x, width, y, height, so content at x 10,
    // y 30, 200 wide and 100 high becomes x 30, y 10, 100 wide and 200 high.
    if (turn == 90 || turn == 270)
        content = Rect::make(content.y, content.height, content.x, content.width);
    // A warning with this code ends here with bounds still empty; warnings with other codes go on
    // and are returned together with real bounds.
    if (e != 0 && codeOf(e) == kErrSystem)
        return e;
    std::int32_t width = 0, height = 0;
    querySize(entry, width, height);
    bounds = objectMap.mapRect(content, Rect::make(0, width, 0, height), true);
    return e;
}

Error createImgSrc(ObjEntry& entry, const RasterRequest& request, ImgSrc*& source)
{
    source = nullptr;
    // A rotation is refused here: buildRaster clears it from the request and turns the finished
    // raster instead.
    if (request.reserved != 0 || !entry.area || !entry.object || !request.map) {
        VEXA_DIAGNOSE();
        return VEXA_WARNING(kErrBadValue);
    }
    Map objectMap;
    if (Error e = computeMap(entry, objectMap))
        return VEXA_SITE(e);
    if (request.filter) {
        bool listed = false;
        // The filter lists objects by address. An object that is not listed gives success with a
        // null source, which Page::createImgSrc takes as nothing to add.
        for (std::uint16_t i = 0; i < request.filter->count() && !listed; ++i)
            listed = reinterpret_cast<PData*>((*request.filter)[i]) == entry.object;
        if (!listed)
            return 0;
    }
    const Map toTarget(*request.map, objectMap);
    RasterRequest inner = request;
    // toTarget is local, so this pointer is good only until this function returns; a source that
    // needs the map later must have its own copy. The filter is dropped because this object has
    // already passed it, and the least target size because it concerns the whole page.
    inner.map = &toTarget;
    inner.filter = nullptr;
    inner.rect.clear();
    ImgSrc* made = nullptr;
    Error chain = 0;
    if (VEXA_PASS(chain, entry.object->createImgSrc(inner, made)) || !made) {
        delete made;
        return chain;
    }
    const std::uint16_t turn = normalisedOrientation(entry.area->values().orientation);
    if (turn != 0) {
        auto* turned = new ImgRot(made, turn);
        if (!turned) {
            delete made;
            return VEXA_ERROR(kErrNoMemory);
        }
        // The rotation now holds the earlier source, so from here on deleting made releases both.
        made = turned;
        if (VEXA_PASS(chain, made->pendingError())) {
            delete made;
            return chain;
        }
    }
    // An area without a mix of its own over a reference takes the referred
    // resource's.
    std::uint32_t mix = entry.area->values().mix;
    if (mix == 0 && entry.object->queryType() == kPresTypeResourceRef) {
        Resource* referred = nullptr;
        if (VEXA_PASS(chain, static_cast<ResRef*>(entry.object)->queryResource(referred))) {
            delete made;
            return chain;
        }
        mix = referred ? referred->queryMixOption() : 0;
    }
    std::int32_t width = 0, height = 0;
    querySize(entry, width, height);
    // The area's rectangle is in area pixels, so it goes through request.map and not through
    // toTarget, which starts from the object's pixels.
    const Rect area = request.map->mapRect(Rect::make(0, width, 0, height));
    auto* clipped = new OASrc(made, area, mix, request.bitsPerPixel, entry.object->queryType());
    if (!clipped) {
        delete made;
        return VEXA_ERROR(kErrNoMemory);
    }
    if (VEXA_PASS(chain, clipped->pendingError())) {
        delete clipped;
        return chain;
    }
    source = clipped;
    return chain;
}

} // namespace ObjArea

Error Page::adjustMap(Map& map, const double* xScale, const double* yScale)
{
    std::uint32_t count = 0;
    Error chain = 0;
    if (VEXA_PASS(chain, counted(*this, count)))
        return chain;
    for (std::uint32_t i = 0; i < count; ++i) {
        ObjEntry* entry = nullptr;
        if (VEXA_PASS(chain, queryObjEntry(i, entry)))
            return chain;
        if (!entry)
            continue;
        Map composed(map, entry->entryMap);
        const Map before = composed;
        const Error e = ObjArea::adjustMap(*entry, composed, xScale, yScale);
        if (skipsEntry(e))
            continue;
        if (VEXA_PASS(chain, e))
            return chain;
        // The first entry that changes the map decides the scales for the whole page, and later
        // entries are not asked. rescaled takes the entry's own scale out again, so that map still
        // leads from page pixels to the target.
        if (composed != before) {
            map = rescaled(composed, entry->entryMap, map);
            return chain;
        }
    }
    return chain;
}

Error Page::queryContentRect(Rect& rect) const
{
    rect.clear();
    std::uint32_t count = 0;
    Error chain = 0;
    if (VEXA_PASS(chain, counted(*this, count)))
        return chain;
    std::int32_t width = 0, height = 0;
    querySize(width, height);
    for (std::uint32_t i = 0; i < count; ++i) {
        ObjEntry* entry = nullptr;
        if (VEXA_PASS(chain, queryObjEntry(i, entry)))
            return chain;
        if (!entry)
            continue;
        Rect bounds;
        const Error e = ObjArea::queryBounds(*entry, bounds);
        if (skipsEntry(e))
            continue;
        if (VEXA_PASS(chain, e))
            return chain;
        // Bounds come in area pixels and are brought to page pixels before they are united. The
        // cut to the page follows after the loop, since an entry may reach over the edge.
        rect.unite(entry->entryMap.mapRect(bounds));
    }
    rect.intersectWith(Rect::make(0, width, 0, height));
    return chain;
}

Error Page::createImgSrc(const RasterRequest& request, ImgSrc*& source)
{
    source = nullptr;
    if (!request.map || !request.colour)
        return VEXA_ERROR(kErrBadArgument);
    const Map toTarget = *request.map;
    std::uint32_t count = 0;
    Error chain = 0;
    if (VEXA_PASS(chain, counted(*this, count)))
        return chain;
    std::int32_t width = 0, height = 0;
    querySize(width, height);
    const Rect page = toTarget.mapRect(Rect::make(0, width, 0, height));
    OwnArray* objects = nullptr;
    // A page without entries keeps a null list and still gets a PageSrc below.
    if (count > 0) {
        objects = new OwnArray(static_cast<std::uint16_t>(count), kPageListShift, true, disposeSource);
        if (!objects)
            return VEXA_ERROR(kErrNoMemory);
        if (VEXA_PASS(chain, objects->pendingError())) {
            delete objects;
            return chain;
        }
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        ObjEntry* entry = nullptr;
        Error e = queryObjEntry(i, entry);
        if (!isError(e) && entry) {
            const Map composed(toTarget, entry->entryMap);
            RasterRequest inner = request;
            inner.map = &composed;
            inner.rect.clear();
            ImgSrc* made = nullptr;
            e = ObjArea::createImgSrc(*entry, inner, made);
            if (made && !isError(e)) {
                // Sources are appended at the list's own count, not at i, because entries may give
                // none. If entry 1 of 0 to 3 is passed over, the others land at 0, 1 and 2, still
                // in page order.
                if (Error added = objects->insert(objects->count(), reinterpret_cast<ArraySlot>(made))) {
                    delete made;
                    e = added;
                }
            }
        }
        if (skipsEntry(e))
            continue;
        if (VEXA_PASS(chain, e)) {
            delete objects;
            return chain;
        }
    }
    auto* merged = new PageSrc(page, objects, queryMixOption(), 1, request.bitsPerPixel, *request.colour);
    if (!merged) {
        delete objects;
        return VEXA_ERROR(kErrNoMemory);
    }
    if (VEXA_PASS(chain, merged->pendingError())) {
        // merged has taken the list by now, so objects must not be deleted a second time here.
        delete merged;
        return chain;
    }
    source = merged;
    return chain;
}

namespace {

// Lines of a raster at depth with the target's alignment: whole pixels of a
// padded line (24-bit lines first rounded to the alignment in pixels).
std::int32_t paddedLength(std::int32_t length, std::uint16_t depth, std::uint8_t alignment)
{
    if (depth == 0 || length <= 0)
        return length;
    std::uint32_t pixels = static_cast<std::uint32_t>(length);
    // Pixels of three bytes need this step for the division below to come out even. Five pixels at
    // alignment 4 are 15 bytes, padded to 16, which is no whole number of pixels; rounded to 8
    // pixels first, the line is 24 bytes and gives 8 back.
    if (depth == 24 && alignment > 1)
        pixels = (pixels + alignment - 1) / alignment * alignment;
    std::uint32_t bytes = 0;
    if (isError(ImgUtl::bytesPerLine(depth, pixels, bytes, alignment ? alignment : 1)) || bytes == 0)
        return length;
    return static_cast<std::int32_t>(std::uint64_t{bytes} * 8 / depth);
}

// Whether the page's one object can go out as its own bytes.
Error passesThrough(Page& page, const Rect& region, const RasterRequest& request, const EncDesc& target,
                    Image*& image)
{
    // A null image with no error means the page has to be drawn; the tests below return that way
    // as soon as one condition does not hold.
    image = nullptr;
    ObjEntry* entry = nullptr;
    Error chain = 0;
    if (VEXA_PASS(chain, page.queryObjEntry(0, entry)) || !entry)
        return chain;
    Rect bounds;
    const Error e = ObjArea::queryBounds(*entry, bounds);
    if (skipsEntry(e))
        return 0;
    if (VEXA_PASS(chain, e))
        return chain;
    if (entry->entryMap.mapRect(bounds) != region || request.reserved % 360 != 0)
        return chain;
    if (entry->object->queryType() != kPresTypeImage || entry->area->values().orientation != 0)
        return chain;
    // The type says what the object presents, not what class it is: an
    // object of the image type that is not the toolkit's own image has no
    // bytes of ours to pass, and is drawn as every other object is.
    auto* candidate = dynamic_cast<Image*>(entry->object);
    if (!candidate)
        return chain;
    const EncDesc* own = candidate->queryEncoding();
    if (!own || !(*own == target))
        return chain;
    Map objectMap;
    if (VEXA_PASS(chain, ObjArea::apply(*entry, objectMap)))
        return chain;
    const Map composed(Map(*request.map, entry->entryMap), objectMap);
    // Coded bytes cannot be rescaled, so the three maps together must come to exactly 1 on both
    // axes.
    if (composed.xScale().value() != 1.0 || composed.yScale().value() != 1.0)
        return chain;
    std::int32_t width = 0, height = 0;
    candidate->querySize(width, height);
    const std::uint32_t depth = candidate->queryBitsPerPixel();
    const std::uint32_t alignment = target.lineAlignment() ? target.lineAlignment() : 1;
    // The coded lines must already end on the target's alignment, since nothing pads them later.
    // With 1-bit pixels and alignment 4 the width must be a multiple of 32: 64 passes, 70 does
    // not. Depths other than 24 and 1 to 8 are drawn.
    const bool aligned = depth == 24 ? (std::uint32_t(width) * 3) % alignment == 0
                         : depth == 0 || depth > 8 ? false
                                                   : std::uint32_t(width) % (alignment * (8 / depth)) == 0;
    if (aligned)
        image = candidate;
    return chain;
}

// Stacks a stage over last; the stage took last over whatever happens.
template <typename Stage, typename Lower, typename... Args>
Error stack(Lower*& last, RasFilt*& top, Args... args)
{
    auto* made = new Stage(last, args...);
    // Clearing the caller's pointer keeps it from deleting what the stage now holds. When the
    // stage fails, deleting it takes the lower stages along, and top is cleared too, so the caller
    // just returns.
    last = nullptr;
    if (!made)
        return VEXA_ERROR(kErrNoMemory);
    top = made;
    if (Error e = made->pendingError(); isError(e)) {
        delete made;
        top = nullptr;
        return VEXA_SITE(e);
    }
    return 0;
}

} // namespace

Error PageMap::buildRaster(Page& page, const Rect& region, const RasterRequest& request, EncDesc* target,
                           ByteSrc*& source, Rect& extent, std::uint32_t passThrough)
{
    source = nullptr;
    extent.clear();
    struct Release {
        // Holds a reference to the parameter, so target is deleted on each return below, early
        // ones included. Whatever is handed out must therefore not point at it.
        EncDesc*& target;
        ~Release() { delete target; }
    } release{target};
    if (!target) {
        VEXA_DIAGNOSE();
        return VEXA_ERROR(kErrBadValue);
    }
    if (!request.map)
        return VEXA_ERROR(kErrBadArgument);
    std::uint32_t count = 0;
    Error chain = 0;
    if (VEXA_PASS(chain, counted(page, count)))
        return chain;

    if (count == 1 && passThrough) {
        Image* image = nullptr;
        if (VEXA_PASS(chain, passesThrough(page, region, request, *target, image)))
            return chain;
        if (image) {
            // The image keeps its own coded source; the caller gets a clone to read and delete.
            ByteSrc* copy = image->metaobject()->coded()->clone();
            if (!copy)
                return VEXA_ERROR(kErrNoMemory);
            if (auto* coded = dynamic_cast<CodedSrc*>(copy); coded && isError(coded->pendingError())) {
                const Error e = coded->pendingError();
                delete copy;
                return VEXA_SITE(e);
            }
            extent = request.map->mapRect(region);
            source = copy;
            return chain;
        }
    }

    RasterRequest unturned = request;
    // The objects are drawn upright, because ObjArea::createImgSrc refuses a request with a
    // rotation.
    unturned.reserved = 0;
    ImgSrc* composed = nullptr;
    if (VEXA_PASS(chain, page.createImgSrc(unturned, composed)))
        return chain;
    Rect t = request.map->mapRect(region);
    // Brings the rotation into 0 to 359, negative values included: -90 becomes 270 and 450 becomes
    // 90.
    const std::int32_t angle = ((request.reserved % 360) + 360) % 360;
    const bool across = angle == 90 || angle == 270;
    std::uint16_t depth = 0;
    if (VEXA_PASS(chain, composed->getBitsPerPixel(depth))) {
        delete composed;
        return chain;
    }
    const std::uint8_t alignment = target->lineAlignment();
    // After a quarter turn the output lines run along the present height, so that is the side to
    // pad. With 1-bit pixels, alignment 4 and a region of 100 by 50, the height grows to 64 and
    // the width stays 100.
    if (across)
        t.height = paddedLength(t.height, depth, alignment);
    else
        t.width = paddedLength(t.width, depth, alignment);
    std::int32_t width = t.width, height = t.height;
    // The least size is compared along the axes before the turn. A side that grows is padded again
    // if it becomes the line length, as the larger value need not end on the alignment.
    if (request.rect.width > width)
        width = across ? request.rect.width : paddedLength(request.rect.width, depth, alignment);
    if (request.rect.height > height)
        height = across ? paddedLength(request.rect.height, depth, alignment) : request.rect.height;
    const Rect clip = Rect::make(t.x, width, t.y, height);

    RasFilt* top = nullptr;
    ImgSrc* filled = nullptr;
    {
        auto* clipped = new ImgClpFl(composed, clip, 1);
        if (!clipped) {
            delete composed;
            return VEXA_ERROR(kErrNoMemory);
        }
        if (VEXA_PASS(chain, clipped->pendingError())) {
            delete clipped;
            return chain;
        }
        filled = clipped;
    }
    if (VEXA_PASS(chain, stack<Img2Ras>(filled, top)))
        return chain;
    if (angle != 0) {
        RasFilt* lower = top;
        // The turn reads the page again where it cannot hold its result:
        // then the page's lines are kept for it rather than drawn again.
        if (!RasRot::readsUpstreamOnce(*top, static_cast<std::uint16_t>(angle)) &&
            VEXA_PASS(chain, stack<RasRep>(lower, top)))
            return chain;
        // If a RasRep was stacked, lower was cleared and top is that stage, so the rotation must
        // start from top as it is now.
        lower = top;
        if (VEXA_PASS(chain, stack<RasRot>(lower, top, static_cast<std::uint16_t>(angle))))
            return chain;
    }
    // The extent is asked before RasPipe::create takes the stages over. Up to that call a failure
    // has to delete top here; afterwards it must not.
    if (VEXA_PASS(chain, top->getExtent(extent))) {
        delete top;
        extent.clear();
        return chain;
    }
    if (VEXA_PASS(chain, RasPipe::create(top, *target, source, static_cast<std::uint32_t>(request.value4)))) {
        source = nullptr;
        extent.clear();
        return chain;
    }
    return chain;
}

} // namespace vexa
