// imaging/model/pageedit.cpp — cropping and turning a page: objects outside
// the crop leave the page, the others are cut and moved with the corner; a
// turn turns every object and moves it to where its rectangle lands.

#include "imaging/foundation/numbers.h"
#include "imaging/model/objarea.h"
#include "imaging/model/page.h"
#include "imaging/model/pagebody.h"
#include "imaging/model/resref.h"

#include <cstring>
#include <new>

#undef VEXA_UNIT
// Cuts and turns a page by editing the body that its clones share, so a change made through one
// page object shows in the others. Both operations first have the object count complete the parse,
// then walk the entries, rewriting each remaining entry's area origin and recomputing its
// placement map from it. The crop works in page pixels and writes the new page size only after the
// loop. The turn replaces the page metaobject before the loop, because the new origins are worked
// out from the new page size and resolutions.
#define VEXA_UNIT "pageedit"

namespace vexa {

namespace {

// A coordinate that falls before the page's corner becomes 0: an origin of 40 shifted by -100
// gives -60, stored as 0.
std::int32_t notNegative(std::int64_t v) { return v < 0 ? 0 : static_cast<std::int32_t>(v); }

} // namespace

// Matches by name, not by pointer, so a resource from elsewhere finds the page's own one of that
// name. No match is not an error: the result is no failure and found stays null, so callers must
// test both.
Error PageEdit::findResource(const Page& page, const Resource* resource, Resource*& found)
{
    found = nullptr;
    if (!resource)
        return 0;
    NLStr wanted;
    Error result = 0;
    if (VEXA_PASS(result, resource->queryName(wanted)))
        return result;
    std::uint32_t count = 0;
    if (VEXA_PASS(result, page.queryNumResources(count)))
        return result;
    for (std::uint32_t i = 0; i < count; ++i) {
        Resource* candidate = nullptr;
        if (VEXA_PASS(result, page.queryResource(i, candidate)))
            return result;
        NLStr name;
        // An empty slot or a resource that cannot give its name is passed over and does not end
        // the search.
        if (!candidate || isError(candidate->queryName(name)))
            continue;
        if (name == wanted) {
            found = candidate;
            return result;
        }
    }
    return result;
}

Error PageEdit::crop(Page& page, std::int32_t unit, const Ration& x, const Ration& y, const Ration& width,
                     const Ration& height)
{
    // Refused here because the fractions are divided out below.
    if (x.denominator() == 0 || y.denominator() == 0 || width.denominator() == 0 || height.denominator() == 0)
        return VEXA_ERROR(kErrBadArgument);
    Resolution across, down;
    page.queryXResolution(across);
    page.queryYResolution(down);
    const double perUnitX = across.convert(unit).value(), perUnitY = down.convert(unit).value();
    // At 300 pixels to the unit, 3/2 becomes 450. Corner and size are rounded separately, each
    // with its own axis' resolution.
    auto pixels = [](const Ration& v, double perUnit) { return Float(v.toDouble() * perUnit).round(); };
    return VEXA_SITE(page.crop(Rect::make(pixels(x, perUnitX), pixels(width, perUnitX), pixels(y, perUnitY),
                                          pixels(height, perUnitY)),
                               0));
}

// Walks the entries once, dropping, cutting or shifting each. Whatever of area lies outside the
// page is ignored, and an area that covers the whole page returns before anything is touched.
Error Page::crop(const Rect& area, std::uint32_t)
{
    PageBody* body = soundBody();
    PageMetaobj* meta = body ? body->page() : nullptr;
    if (!meta)
        return error_ ? error_ : VEXA_ERROR(kErrBadValue);
    // The count itself is not used; asking for it reads the rest of the page, so that the loop
    // sees the entries.
    std::uint32_t count = 0;
    Error result = queryNumPresObj(count);
    if (isError(result))
        return VEXA_SITE(result);
    // Forgets a mere warning from the count, such as 12 for an incomplete page, so it is not
    // returned as the outcome of the crop.
    result = 0;
    const Rect whole = Rect::make(0, meta->page().width, 0, meta->page().height);
    const Rect kept = area.intersect(whole);
    if (kept == whole)
        return 0;
    // Nothing of the page would stay.
    if (kept.isEmpty())
        return VEXA_ERROR(kErrBadArgument);
    const Map shift(1.0, double(-kept.x), 1.0, double(-kept.y));
    // The index advances only past an entry that stays. A removal brings the next entry to the
    // same index.
    for (std::uint32_t i = 0; i < body->entryCount();) {
        ObjEntry* entry = body->entryAt(i);
        if (!entry || !entry->area || !entry->object) {
            VEXA_DIAGNOSE();
            ++i;
            continue;
        }
        Map objectMap;
        // The map must be current before the kept rectangle is taken back through it into the
        // object's own coordinates.
        if (VEXA_PASS(result, computePlacement(*body, *entry)))
            return result;
        if (Error e = ObjArea::apply(*entry, objectMap); isError(e))
            return VEXA_SITE(e);
        std::int32_t w = 0, h = 0;
        ObjArea::querySize(*entry, w, h);
        const Rect a = Rect::make(0, w, 0, h);
        // c is the kept part and a the whole object, both in object coordinates; no overlap means
        // the object goes.
        const Rect c = entry->entryMap.unmapRect(kept);
        const Rect x = c.intersect(a);
        bool keep = !x.isEmpty();
        if (keep && entry->object->queryType() == kPresTypeResourceRef) {
            auto* reference = dynamic_cast<ResRef*>(entry->object);
            Resource* target = nullptr;
            if (reference && !isError(reference->queryResource(target)) && target) {
                Resource* own = nullptr;
                if (VEXA_PASS(result, PageEdit::findResource(*this, target, own)))
                    return result;
                const bool inside = c.contains(a);
                // A reference of type 1 across the edge gets no copy of its target: it stays if it
                // only runs past the far edges, and goes if it starts before the kept part in x or
                // y.
                if (!inside && reference->referenceType() == 1) {
                    keep = !(a.x < c.x || a.y < c.y);
                } else if (!inside && !own) {
                    // The cut goes to a copy of the page's own.
                    Resource* copy = nullptr;
                    if (VEXA_PASS(result, target->duplicate(copy)))
                        return result;
                    if (VEXA_PASS(result, insertResource(body->resourceCount(), copy))) {
                        // A refused insertion leaves the copy with this method.
                        delete copy;
                        return result;
                    }
                    reference->forgetResource();
                }
            } else if (!reference || !target) {
                ++i;
                continue;
            }
        }
        if (keep) {
            if (VEXA_PASS(result, ObjArea::crop(*entry, c)))
                return result;
            AreaValues& values = entry->area->values();
            // With the kept part starting at 100, an origin of 150 moves to 50.
            const Point moved = shift.mapPoint(Point{values.originX, values.originY});
            values.originX = notNegative(moved.x);
            values.originY = notNegative(moved.y);
            if (VEXA_PASS(result, computePlacement(*body, *entry)))
                return result;
            ++i;
            continue;
        }
        // The page's copy of what a dropped reference names goes with it;
        // the reference finds it only while it is on the page.
        Resource* own = nullptr;
        if (auto* reference = dynamic_cast<ResRef*>(entry->object)) {
            Resource* target = nullptr;
            if (!isError(reference->queryResource(target)) && target &&
                VEXA_PASS(result, PageEdit::findResource(*this, target, own)))
                return result;
        }
        PData* object = nullptr;
        if (VEXA_PASS(result, removePresObjAt(i, object)))
            return result;
        if (auto* reference = dynamic_cast<ResRef*>(object)) {
            // The listener hears of it while the reference still exists. Both the array and the
            // reference are gone soon after the call, so it may not keep either pointer.
            void* told[2] = {this, reference};
            if (VEXA_PASS(result, tellListener(kPageReferenceDropped, kPageReferenceDropped, told, false))) {
                delete object;
                return result;
            }
            // Deleted only once the page has let go of it; until then the page still owns it.
            if (own && !isError(removeResource(own)))
                delete own;
        }
        delete object;
    }
    PageRecord* record = meta->editPage();
    if (!record)
        return VEXA_ERROR(kErrNoMemory);
    record->width = kept.width;
    record->height = kept.height;
    return result;
}

// Turns each object in place, then works out its new origin in inches, since the two axes may
// differ in resolution and a quarter turn exchanges them.
Error Page::rotate(std::uint16_t angle)
{
    PageBody* body = soundBody();
    PageMetaobj* meta = body ? body->page() : nullptr;
    if (!meta)
        return error_ ? error_ : VEXA_ERROR(kErrBadValue);
    std::uint32_t count = 0;
    Error result = queryNumPresObj(count);
    if (isError(result))
        return VEXA_SITE(result);
    result = 0;
    if (angle % 90 != 0)
        return VEXA_ERROR(kErrBadArgument);
    if (angle == 0)
        return 0;
    // A copy, not a reference: the metaobject it comes from may be deleted below while the old
    // resolutions are still needed.
    const PageRecord old = meta->page();
    if (angle == 90 || angle == 270) {
        void* data = nullptr;
        std::uint32_t length = 0;
        if (VEXA_PASS(result, PagePars::getData(*this, data, length)))
            return result;
        // Width and height change places, and so do the resolutions: 2400 by 3000 at 300 across
        // and 600 down becomes 3000 by 2400 at 600 across and 300 down.
        auto* turned = new PageMetaobj(meta->name(), old.height, old.width, old.yResolution, old.xResolution,
                                       old.attribute, data, length);
        if (!turned) {
            if (data)
                vexamem_Free(&data, __LINE__, VEXA_UNIT);
            return VEXA_ERROR(kErrNoMemory);
        }
        if (Error e = turned->queryError(); isError(e)) {
            delete turned;
            return VEXA_SITE(e);
        }
        // The old head goes only after the new one has proved sound, so a failure up to here
        // leaves the page as it was.
        delete body->head;
        body->head = turned;
        meta = turned;
    }
    const PageRecord now = meta->page();
    const double oldX = perInch(old.xResolution), oldY = perInch(old.yResolution);
    const double newX = perInch(now.xResolution), newY = perInch(now.yResolution);
    const double pageWidth = now.width / newX, pageHeight = now.height / newY;
    for (std::uint32_t i = 0; i < body->entryCount(); ++i) {
        ObjEntry* entry = body->entryAt(i);
        if (!entry || !entry->area || !entry->object) {
            VEXA_DIAGNOSE();
            continue;
        }
        // A reference of type 1 is not turned itself, but its origin still moves.
        auto* reference = dynamic_cast<ResRef*>(entry->object);
        if (!(reference && reference->referenceType() == 1) &&
            VEXA_PASS(result, ObjArea::rotate(*entry, angle)))
            return result;
        AreaValues& values = entry->area->values();
        // The stored origin still counts pixels of the page before the turn, hence the old
        // resolutions.
        const double ox = values.originX / oldX, oy = values.originY / oldY;
        std::int32_t w = 0, h = 0;
        // Asked after the turn, so for a turned object these are the new width and height, as the
        // formulas below expect.
        ObjArea::querySize(*entry, w, h);
        Resolution areaX, areaY;
        ObjArea::queryPageXResolution(*entry, areaX);
        ObjArea::queryPageYResolution(*entry, areaY);
        const double aw = w / perInch(areaX), ah = h / perInch(areaY);
        double nx = 0, ny = 0;
        // An 8 by 10 inch page with a 3 by 4 object at (1, 2): at 90 the page is 10 by 8 and the
        // object 4 by 3, landing at (2, 8 - (1 + 3)) = (2, 4); at 270 it lands at (10 - (2 + 4),
        // 1) = (4, 1).
        switch (angle) {
        case 90: nx = oy, ny = pageHeight - (ox + ah); break;
        case 180: nx = pageWidth - (ox + aw), ny = pageHeight - (oy + ah); break;
        case 270: nx = pageWidth - (oy + aw), ny = ox; break;
        default: VEXA_DIAGNOSE(); break;
        }
        // Back to pixels at the new resolutions, rounded down.
        values.originX = Float(nx * newX).floor();
        values.originY = Float(ny * newY).floor();
        if (VEXA_PASS(result, computePlacement(*body, *entry)))
            return result;
    }
    return result;
}

} // namespace vexa
