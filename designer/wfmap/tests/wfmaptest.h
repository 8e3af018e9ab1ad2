// designer/wfmap/tests/wfmaptest.h — what the map tests share: a map record
// built state by state and route by route, a window that measures the
// labels, and the check that a leg keeps out of a box.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/records/wfpublishrecords.h"
#include "core/util/safestring.h"
#include "core/util/vyxlist.h"
#include "designer/wfmap/wfmapmodel.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace wfmaptest {

// Owns one map object and fills its two lists. The state, transition and vote calls append and
// return the record itself, so they can be chained, and the order of the calls gives the indexes
// the tests use.
class MapRecord {
public:
    explicit MapRecord(const char* className = "Contract", LONG libType = vyxLibTypeHoldfastMgr)
    {
        vyxdmobj_ObjectAllocInitialize(&object_, libType, vyxDmObjTypeWFMapCfg, nullptr);
        vyxutil_utlSafeStrcpy(object_->hdr.achName, sizeof object_->hdr.achName, className);
    }
    ~MapRecord() { vyxdmobj_ObjectAllocFree(&object_); }
    // The destructor frees object_, so a copy holding the same pointer would free it a second
    // time.
    MapRecord(const MapRecord&) = delete;
    MapRecord& operator=(const MapRecord&) = delete;

    // The cast holds because the constructor allocates the object with the type
    // vyxDmObjTypeWFMapCfg.
    WFMapCfg* get() { return reinterpret_cast<WFMapCfg*>(object_); }
    DmObj* object() { return object_; }

    MapRecord& state(const char* name, LONG x, LONG y, LONG colour = 0)
    {
        // Starting from zeros gives unset fields and the unused ends of the name buffers known
        // contents, which the memcmp checks on records need.
        WorkflowState s{};
        vyxutil_utlSafeStrcpy(s.achName, sizeof s.achName, name);
        s.lColor = colour;
        s.lX = x;
        s.lY = y;
        vyxutil_utlVyxListAdd(&get()->states, &s, sizeof s);
        return *this;
    }
    MapRecord& transition(const char* from, const char* to, LONG colour = 0x800000, LONG width = 1)
    {
        WorkflowRoute r{};
        // The route type shares dwFlags with a second value placed three bits up: 5 << 3 adds 40
        // to the type.
        r.dwFlags = wfmap::kRouteTypeTransition | (5u << 3);
        vyxutil_utlSafeStrcpy(r.achPrompt, sizeof r.achPrompt, to);
        vyxutil_utlSafeStrcpy(r.achSourceState, sizeof r.achSourceState, from);
        vyxutil_utlSafeStrcpy(r.achDestState, sizeof r.achDestState, to);
        r.lColor = colour;
        r.lWidth = width;
        vyxutil_utlVyxListAdd(&get()->routes, &r, sizeof r);
        return *this;
    }
    MapRecord& vote(const char* from, const char* forward, const char* backward)
    {
        WorkflowRoute r{};
        r.dwFlags = wfmap::kRouteTypeVote | (5u << 3);
        vyxutil_utlSafeStrcpy(r.achPrompt, sizeof r.achPrompt, from);
        vyxutil_utlSafeStrcpy(r.achSourceState, sizeof r.achSourceState, forward);
        vyxutil_utlSafeStrcpy(r.achDestState, sizeof r.achDestState, forward);
        // An empty backward name makes a vote with a forward leg alone; the backward colour and
        // width are filled in regardless.
        vyxutil_utlSafeStrcpy(r.achBackwardState, sizeof r.achBackwardState, backward);
        vyxutil_utlSafeStrcpy(r.achBackwardPrompt, sizeof r.achBackwardPrompt, backward);
        r.lColor = 0x008000;
        r.lWidth = 2;
        r.lBackwardColor = 0x0000C0;
        r.lBackwardWidth = 2;
        // One role is set so that the comparison after writing back covers the roles array with
        // something other than zeros.
        vyxutil_utlSafeStrcpy(r.roles[0].achName, sizeof r.roles[0].achName, "Checker");
        r.roles[0].lObjType = 8;
        vyxutil_utlVyxListAdd(&get()->routes, &r, sizeof r);
        return *this;
    }

    DWORD stateCount() { return vyxutil_utlVyxListHeldCount(&get()->states, sizeof(WorkflowState)); }
    DWORD routeCount() { return vyxutil_utlVyxListHeldCount(&get()->routes, sizeof(WorkflowRoute)); }
    // Gives access to the entry itself and not a copy. The index is not checked here, so compare
    // it with stateCount() first; the same goes for routeAt.
    WorkflowState* stateAt(DWORD i)
    {
        return static_cast<WorkflowState*>(vyxutil_utlVyxListItem(&get()->states, i, sizeof(WorkflowState)));
    }
    WorkflowRoute* routeAt(DWORD i)
    {
        return static_cast<WorkflowRoute*>(vyxutil_utlVyxListItem(&get()->routes, i, sizeof(WorkflowRoute)));
    }

private:
    DmObj* object_ = nullptr;
};

// A window whose font measures the labels.
class OwnerWindow {
public:
    // The window is created at once, so handle() can be passed on as soon as the object exists.
    OwnerWindow() { window_.create(); }
    plat::WindowHandle handle() const { return window_.handle(); }

private:
    plat::Window window_;
};

// Whether a segment of the leg runs through the inside of the box.
inline bool legCrossesBox(const wfmap::CVyxWFMapRoute& leg, const wfmap::MapRect& box)
{
    // Takes the points in pairs; a leg of fewer than two points has no segment and crosses
    // nothing.
    for (int k = 0; k + 1 < leg.count; ++k) {
        const wfmap::MapPoint a = leg.points[k];
        const wfmap::MapPoint b = leg.points[k + 1];
        // Sorting the ends makes the test independent of the direction of travel. The rectangle
        // spanned equals the segment as long as it is horizontal or vertical, as the legs are; a
        // slanting one would be judged by its bounding rectangle.
        const LONG left = std::min(a.x, b.x);
        const LONG right = std::max(a.x, b.x);
        const LONG top = std::min(a.y, b.y);
        const LONG bottom = std::max(a.y, b.y);
        // Touching an edge does not count, otherwise each leg would cross the boxes it joins. For
        // a box from 10 to 80, a leg starting at x = 80 fails left < 79, and one arriving at x =
        // 10 fails right > 10.
        if (right > box.left && left < box.right - 1 && bottom > box.top && top < box.bottom - 1)
            return true;
    }
    return false;
}

} // namespace wfmaptest
