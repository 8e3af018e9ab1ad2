// imaging/raster/dsplpage.cpp — the page surface of a page shown scaled to
// grey.

#include "imaging/raster/dsplpage.h"

#include "imaging/foundation/array.h"
#include "imaging/model/objarea.h"
#include "imaging/model/page.h"
#include "imaging/model/resref.h"
#include "imaging/raster/rasfilt.h"

#include <new>

#undef VEXA_UNIT
// Builds the surface of a page by walking its objects once, in the constructor, and giving each
// object that passes the filters a child surface with its own display position. draw, negate and
// rotate then go down to the children in that same order and stop at the first one that fails. A
// constructor cannot return an error, so a failure that ends the walk is kept in error_.
#define VEXA_UNIT "dsplpage"

namespace vexa {

Rect turnedWithin(const Rect& r, std::int32_t w, std::int32_t h, std::uint16_t angle)
{
    // Rectangles are listed as x, width, y, height. In a parent of 100 by 50, x 10, width 20, y 5,
    // height 8 becomes x 5, width 8, y 70, height 20 at 90 degrees. An angle that is not a quarter
    // turn returns the rectangle unchanged.
    switch (angle % 360) {
    case 90: return Rect{r.y, r.height, w - r.x - r.width, r.width};
    case 180: return Rect{w - r.x - r.width, r.width, h - r.y - r.height, r.height};
    case 270: return Rect{h - r.y - r.height, r.height, r.x, r.width};
    default: return r;
    }
}

DspLPage::DspLPage(SysRes* sysRes, DevInfo& devInfo, Resource& page, const Map& map, Rect view, Point position,
                   std::uint16_t value1, std::uint32_t targetOption, Array* filter, bool overpaint, int depth)
    : ImgAcl(sysRes)
{
    std::int32_t width = 0, height = 0;
    page.querySize(width, height);
    const Rect pageRect = Rect::make(0, width, 0, height);
    if (view.isEmpty())
        view = pageRect;
    area_ = map.mapRect(pageRect);
    moveTo(position.x, position.y);
    visible_ = map.mapRect(view).intersect(area_);
    // The shift has to be taken from visible_ before the next line sets its offsets to 0.
    toVisible_ = translation(-visible_.x, -visible_.y);
    visible_ = Rect{0, visible_.width, 0, visible_.height};
    mix_ = overpaint ? 1 : std::int32_t(page.queryMixOption());

    auto* body = dynamic_cast<Page*>(&page);
    // A resource that is not a Page is no error: the surface just has no children, and draw paints
    // at most its background.
    if (!body)
        return;
    std::uint32_t count = 0;
    if (Error e = body->queryNumPresObj(count); isError(e)) {
        error_ = VEXA_SITE(e);
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        ObjEntry* entry = nullptr;
        if (Error e = body->queryObjEntry(i, entry); isError(e) || !entry) {
            error_ = e ? VEXA_SITE(e) : VEXA_ERROR(kErrBadValue);
            return;
        }
        // Only the first entry of the filter counts, compared by address; a null or empty filter
        // lets every object through.
        if (filter && filter->count() && reinterpret_cast<PData*>((*filter)[0]) != entry->object)
            continue;
        if (!entry->object || !entry->object->isIncluded(value1, 255, 0))
            continue;
        Map entryMap;
        body->queryObjAreaInfo(i, entryMap);
        const Map c(map, entryMap);
        // The child's map keeps the scales only; the offsets reach it as p, the display position
        // of the area's origin.
        const Map m(c.xScale(), 0.0, c.yScale(), 0.0);
        const Point p = c.mapPoint(Point{0, 0});
        auto child = std::unique_ptr<DspOA>(new (std::nothrow)
                                                DspOA(sysRes, devInfo, *entry, p, m, value1, targetOption, depth));
        if (!child) {
            error_ = VEXA_ERROR(kErrNoMemory);
            return;
        }
        if (Error e = child->pendingError()) {
            // What cannot be shown is left out; the rest of the page stays.
            if (codeOf(e) == kCodeMissing || codeOf(e) == kErrBadValue)
                continue;
            error_ = VEXA_SITE(e);
            return;
        }
        children_.push_back(std::move(child));
    }
}

Error DspLPage::draw(plat::gdi::Dc* dc, plat::gdi::Window* window, const Rect& destination, const Rect& source)
{
    const Map m(Map(source, destination), toVisible_);
    const Rect clipped = visible_.intersect(source);
    // The background comes before the test for an empty clip, so it is painted even when no child
    // is drawn.
    if (mix_ == 1)
        paintBackground(dc, destination, negated_ != 0);
    if (clipped.isEmpty() || children_.empty())
        return 0;
    for (auto& child : children_) {
        const Rect& a = child->area();
        const Map childMap(m, translation(a.x, a.y));
        const Rect childDest = m.mapRect(a.intersect(clipped));
        if (childDest.isEmpty())
            continue;
        // The clipped target is mapped back into the child's own coordinates, so that source and
        // target still match after clipping.
        const Rect childSource = childMap.unmapRect(childDest).intersect(Rect::make(0, a.width, 0, a.height));
        if (Error e = child->draw(dc, window, childDest, childSource))
            return VEXA_SITE(e);
    }
    return 0;
}

Error DspLPage::negate()
{
    negated_ = !negated_;
    for (auto& child : children_)
        if (Error e = child->negate())
            return VEXA_SITE(e);
    return 0;
}

Error DspLPage::rotate(std::uint16_t angle)
{
    angle %= 360;
    const bool quarter = angle % 90 == 0;
    if (!quarter)
        VEXA_DIAGNOSE();
    for (auto& child : children_) {
        if (Error e = child->rotate(angle))
            return VEXA_SITE(e);
        if (quarter) {
            // The parent's size is read from area_ here and for visible_ below, so the base class
            // gets its turn only at the end.
            const Rect turned = turnedWithin(child->area(), area_.width, area_.height, angle);
            child->moveTo(turned.x, turned.y);
        }
    }
    if (!quarter)
        return 0;
    visible_ = turnedWithin(visible_, area_.width, area_.height, angle);
    return ImgAcl::rotate(angle);
}

} // namespace vexa
