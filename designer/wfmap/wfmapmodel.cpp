// designer/wfmap/wfmapmodel.cpp — the lifecycle map model: states, legs,
// ports, the layout of a leg and its way around the boxes.

#include "designer/wfmap/wfmapmodel.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "core/util/vyxlist.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "designer/wfmap/wfmapinternal.h"
#include "platform/asciitext.h"
#include "platform/viewservices.h"

#include <algorithm>
#include <cstring>

namespace wfmap {

namespace {

// Keeps a lifecycle map as state boxes and legs between them, lays the legs out as right-angled
// lines around the boxes and turns the result into drawing data. Build fills the model from a
// class map record and WriteBack puts it back; in between, editing adds, replaces and deletes
// legs. Legs refer to states by index, so states must be in place before legs are laid out. Each
// box hands out its ports from counters, so CountPorts has to reset them before Relayout routes
// the legs afresh. Painting, waiting, the route dialog and the choice between crossing legs are
// left to callbacks of the owner.
constexpr LONG kPenGeometricSolid = 0x10000;
constexpr LONG kMaxPenWidth = 10;
constexpr LONG kPortBend = 5;         // a six-point leg turns this far from its boxes
constexpr LONG kNearDestination = 10;
constexpr LONG kAvoidMargin = 3;      // a box is this much larger for the first test
constexpr LONG kDetourGap = 5;        // a detour runs this far from the box
constexpr LONG kPushMargin = 5;
constexpr LONG kHitMargin = 5;
constexpr LONG kLabelHeight = 16;
constexpr unsigned kFlashPauseMs = 500;
constexpr int kFlashes = 5;

// A null name equals nothing, not even another null; case is ignored.
bool same(const char* a, const char* b) { return a && b && plat::equalsIgnoringCase(a, b); }

} // namespace

// ---- Rectangles ------------------------------------------------------------------------

MapRect MapRect::normalized() const noexcept
{
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

MapRect MapRect::intersection(const MapRect& other) const noexcept
{
    const MapRect r{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                    std::min(bottom, other.bottom)};
    // Rectangles that do not meet would give swapped edges, such as left 20 and right 10; callers
    // get a zero rectangle instead and can test it with empty().
    return r.empty() ? MapRect{} : r;
}

MapRect MapRect::united(const MapRect& other) const noexcept
{
    // An empty rectangle is left out, since its zero corner would otherwise stretch the union to
    // the origin.
    if (other.empty())
        return *this;
    if (empty())
        return other;
    return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom)};
}

// ---- States ----------------------------------------------------------------------------

CVyxWFMapState::CVyxWFMapState(CVyxWFMapModel& owner, const WorkflowState& e) : model(owner), entry(e) {}

// A state owns its configuration object, and so does a temporary state used as a template.
CVyxWFMapState::~CVyxWFMapState()
{
    if (config)
        vyxdmobj_ObjectAllocFree(&config);
}

// Prefers the state name in the configuration and falls back to the record's name when there is no
// state configuration or its name is blank.
std::string CVyxWFMapState::label() const
{
    if (config && config->hdr.objType == vyxDmObjTypeStateCfg) {
        const auto* state = reinterpret_cast<const StateCfg*>(config);
        std::string shown = textOf(state->achStateName, sizeof state->achStateName);
        if (!shown.empty())
            return shown;
    }
    return textOf(entry.achName, sizeof entry.achName);
}

// Measures the label on first use and keeps the size, so later calls need no window. The position
// is read from the entry each time, which lets a box move without being measured again. Fails
// while the size is unknown and there is no window or no label.
bool CVyxWFMapState::GetRect(MapRect* out)
{
    if (width <= 0 || height <= 0) {
        if (!model.owner)
            return false;
        const std::string text = label();
        if (text.empty())
            return false;
        plat::SIZE extent{0, 0};
        if (!plat::textExtent(model.owner, text, &extent))
            return false;
        width = extent.cx + kLabelPadding;
        height = extent.cy + kLabelPadding;
    }
    // A short label still gets a box of the minimum size.
    height = std::max(height, kMinBoxHeight);
    width = std::max(width, kMinBoxWidth);
    if (out)
        *out = MapRect{entry.lX, entry.lY, entry.lX + width, entry.lY + height}.normalized();
    return true;
}

bool CVyxWFMapState::HitTest(MapPoint p)
{
    MapRect r;
    return GetRect(&r) && r.contains(p);
}

void CVyxWFMapState::Refresh()
{
    // The boxes are drawn from the model's state by the view (drawnBoxes);
    // measuring here keeps the size current for that drawing.
    GetRect(nullptr);
}

// Hands out the next free port: on the right edge for outgoing legs, on the left edge for incoming
// ones. Every call uses one up, so a leg should ask once per layout.
MapPoint CVyxWFMapState::NextPort(bool outgoingPort)
{
    GetRect(nullptr);
    MapPoint p{entry.lX, entry.lY};
    if (outgoingPort) {
        // The legs divide the edge evenly. At height 40, one leg gives a step of 20 and a port in
        // the middle; three legs give a step of 10 and ports at 10, 20 and 30. The minimum of 2
        // puts the port in the middle as well when no leg has been counted yet.
        const LONG n = std::max(outgoing + 1, 2);
        const LONG step = height / n;
        ++outgoingUsed;
        p.y += step * outgoingUsed;
        p.x += width;
    } else {
        const LONG n = std::max(incoming + 1, 2);
        const LONG step = height / n;
        ++incomingUsed;
        p.y += step * incomingUsed;
    }
    return p;
}

// ---- Legs ------------------------------------------------------------------------------

void CVyxWFMapRoute::Reset()
{
    source = -1;
    destination = -1;
    std::fill(std::begin(points), std::end(points), MapPoint{});
    bounds = {};
}

// Inserts before the given index, and an index equal to count appends. A full leg or an index out
// of range leaves the leg as it is, without notice to the caller.
void CVyxWFMapRoute::InsertPoint(MapPoint p, int index)
{
    if (count >= kMaxLegPoints || index < 0 || index > count)
        return;
    // The tail moves up by one starting from its end, so no point is overwritten before it is
    // copied.
    std::copy_backward(points + index, points + count, points + count + 1);
    points[index] = p;
    ++count;
}

// A horizontal or vertical segment has no area of its own; dx and dy give it some, so it can be
// hit or intersected.
MapRect CVyxWFMapRoute::GetSegmentRect(int first, int second, LONG dx, LONG dy) const
{
    const MapPoint a = points[first];
    const MapPoint b = points[second];
    return MapRect{a.x, a.y, b.x, b.y}.normalized().inflated(dx, dy);
}

// A click counts within 5 units of any segment, which makes a thin line easy to pick.
bool CVyxWFMapRoute::HitTest(MapPoint p) const
{
    for (int k = 0; k + 1 < count; ++k)
        if (GetSegmentRect(k, k + 1, kHitMargin, kHitMargin).contains(p))
            return true;
    return false;
}

// ---- The model -------------------------------------------------------------------------

CVyxWFMapModel::CVyxWFMapModel() { rubberBand.count = 0; }

CVyxWFMapModel::~CVyxWFMapModel()
{
    FreeStates();
    FreeRoutes();
}

// Where boxes overlap, the one earlier in the list wins; -1 means no box was hit.
int CVyxWFMapModel::HitState(MapPoint p)
{
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i]->HitTest(p))
            return static_cast<int>(i);
    return -1;
}

// One leg under the point is returned directly. With several, chooseRoute decides from the point
// and the number of hits, and without that callback the answer is -1.
int CVyxWFMapModel::HitRoute(MapPoint p)
{
    int hits = 0;
    int first = -1;
    for (std::size_t i = 0; i < legs.size(); ++i) {
        if (legs[i]->HitTest(p)) {
            if (hits++ == 0)
                first = static_cast<int>(i);
        }
    }
    if (hits <= 1)
        return first;
    return chooseRoute ? chooseRoute(p, hits) : -1;
}

void CVyxWFMapModel::RefreshStates()
{
    for (auto& s : states)
        s->Refresh();
}

void CVyxWFMapModel::FreeStates() { states.clear(); }

void CVyxWFMapModel::AddState(const CVyxWFMapState& tpl)
{
    // Beyond kMaxStates a state is dropped without notice.
    if (static_cast<int>(states.size()) >= kMaxStates)
        return;
    auto state = std::make_unique<CVyxWFMapState>(*this, tpl.entry);
    state->highlighted = tpl.highlighted;
    state->roles = tpl.roles;
    if (tpl.config) {
        // The configuration is copied because the template and the new state each free their own;
        // sharing the pointer would free it twice.
        vyxdmobj_ObjectAllocInitialize(&state->config, tpl.config->hdr.libType, tpl.config->hdr.objType, nullptr);
        if (state->config)
            vyxdmobj_ObjectCopy(state->config, tpl.config);
    }
    state->GetRect(nullptr);
    states.push_back(std::move(state));
}

// Counts the legs at both sides of each box and starts the handing out of ports again from the
// top.
void CVyxWFMapModel::CountPorts()
{
    for (std::size_t i = 0; i < states.size(); ++i) {
        CVyxWFMapState& s = *states[i];
        s.outgoing = 0;
        s.incoming = 0;
        for (const auto& leg : legs) {
            if (leg->source == static_cast<int>(i))
                ++s.outgoing;
            else if (leg->destination == static_cast<int>(i))
                ++s.incoming;
        }
        s.outgoingUsed = 0;
        s.incomingUsed = 0;
    }
}

// Looks up both ends by record name or shown label. Identical names fail, because a state that
// matches the source is not also tried as the destination.
HRESULT CVyxWFMapModel::FindStates(int* source, int* destination, const char* sourceName,
                                   const char* destinationName)
{
    if (!source || !destination || !sourceName || !sourceName[0] || !destinationName || !destinationName[0]
        || states.empty())
        return E_FAIL;
    *source = -1;
    *destination = -1;
    for (std::size_t i = 0; i < states.size(); ++i) {
        const std::string name = textOf(states[i]->entry.achName, sizeof states[i]->entry.achName);
        const std::string shown = states[i]->label();
        // The loop does not stop at a match, so of several states with the same name the last one
        // is taken.
        if (same(name.c_str(), sourceName) || same(shown.c_str(), sourceName))
            *source = static_cast<int>(i);
        else if (same(name.c_str(), destinationName) || same(shown.c_str(), destinationName))
            *destination = static_cast<int>(i);
    }
    if (*source < 0 || *destination < 0 || *source == *destination)
        return E_FAIL;
    return S_OK;
}

// Finds the first leg whose end states carry the two names. It compares the states at the leg's
// ends and not the names in its settings, so the legs of a vote are found as well.
HRESULT CVyxWFMapModel::FindRoute(int* leg, const char* sourceName, const char* destinationName)
{
    if (!leg)
        return E_FAIL;
    *leg = -1;
    auto matches = [&](int state, const char* name) {
        // An index outside the list matches no name, which covers a leg not yet joined to states.
        if (state < 0 || state >= static_cast<int>(states.size()))
            return false;
        const CVyxWFMapState& s = *states[static_cast<std::size_t>(state)];
        return same(s.label().c_str(), name) || same(textOf(s.entry.achName, sizeof s.entry.achName).c_str(), name);
    };
    for (std::size_t i = 0; i < legs.size(); ++i) {
        if (matches(legs[i]->source, sourceName) && matches(legs[i]->destination, destinationName)) {
            *leg = static_cast<int>(i);
            return S_OK;
        }
    }
    return E_FAIL;
}

// A vote is drawn as two legs that carry the same settings. The partner starts at the same state,
// names the same two target states and is of the other kind, forward against backward.
int CVyxWFMapModel::FindPartnerLeg(int index)
{
    if (index < 0 || index >= static_cast<int>(legs.size()))
        return -1;
    const CVyxWFMapRoute& leg = *legs[static_cast<std::size_t>(index)];
    if (routeType(leg.settings) != kRouteTypeVote)
        return -1;
    for (std::size_t i = 0; i < legs.size(); ++i) {
        const CVyxWFMapRoute& other = *legs[i];
        if (static_cast<int>(i) == index || routeType(other.settings) != kRouteTypeVote)
            continue;
        if (other.source == leg.source && same(other.settings.achSourceState, leg.settings.achSourceState)
            && same(other.settings.achBackwardState, leg.settings.achBackwardState) && other.leg != leg.leg)
            return static_cast<int>(i);
    }
    return -1;
}

// Opens the route dialog for a leg that does not exist yet, hence index -1 and mode 3. S_OK says
// just that the two states differ, not that a route was made.
HRESULT CVyxWFMapModel::NewRoute(int source, int destination)
{
    if (source == destination)
        return E_FAIL;
    EditRoute(-1, source, destination, 3, 1);
    return S_OK;
}

void CVyxWFMapModel::DrawRoutes()
{
    CountPorts();
    if (redraw)
        redraw();
}

// Lays out one leg from scratch. A source or destination of -1 keeps the one the leg already has,
// which is how Relayout and Shift use it. On failure the leg is left without points, and drawnLegs
// then skips it.
HRESULT CVyxWFMapModel::RouteBetween(CVyxWFMapRoute& leg, int source, int destination)
{
    leg.count = 0;
    if (source >= 0)
        leg.source = source;
    if (destination >= 0)
        leg.destination = destination;
    const int n = static_cast<int>(states.size());
    if (leg.source < 0 || leg.destination < 0 || leg.source >= n || leg.destination >= n)
        return E_FAIL;
    const MapPoint p = states[static_cast<std::size_t>(leg.source)]->NextPort(true);
    const MapPoint q = states[static_cast<std::size_t>(leg.destination)]->NextPort(false);
    leg.InsertPoint(p, leg.count);
    // A destination less than about 10 units to the right counts as behind, as there is no room
    // for a bend. From x = 100, a port at 105 is behind and one at 120 is ahead.
    const bool backwards = p.x >= q.x - kNearDestination;
    // A destination to the left at the same height would make a straight
    // line through both boxes: that leg turns below them instead.
    if (p.y != q.y || backwards) {
        if (!backwards) {
            // Ahead but at another height, the leg crosses over halfway: from (100,20) to (200,60)
            // it runs through (150,20) and (150,60).
            const LONG m = p.x + (q.x - p.x) / 2;
            leg.InsertPoint({m, p.y}, leg.count);
            leg.InsertPoint({m, q.y}, leg.count);
        } else {
            // For a destination behind, the leg leaves to the right, crosses back at mid height
            // and enters from the left. From (300,20) to (100,60) it runs through (305,20),
            // (305,40), (95,40) and (95,60).
            LONG h = p.y + (q.y - p.y) / 2;
            if (p.y == q.y) {
                MapRect from;
                MapRect to;
                states[static_cast<std::size_t>(leg.source)]->GetRect(&from);
                states[static_cast<std::size_t>(leg.destination)]->GetRect(&to);
                h = std::max(from.bottom, to.bottom) + kDetourGap;
            }
            leg.InsertPoint({p.x + kPortBend, p.y}, leg.count);
            leg.InsertPoint({p.x + kPortBend, h}, leg.count);
            leg.InsertPoint({q.x - kPortBend, h}, leg.count);
            leg.InsertPoint({q.x - kPortBend, q.y}, leg.count);
        }
    }
    leg.InsertPoint(q, leg.count);
    // Comes before the bounds are taken, as it can add points outside the present ones.
    AvoidStates(leg);
    MapRect b{leg.points[0].x, leg.points[0].y, leg.points[0].x, leg.points[0].y};
    for (int i = 1; i < leg.count; ++i) {
        b.left = std::min(b.left, leg.points[i].x);
        b.top = std::min(b.top, leg.points[i].y);
        b.right = std::max(b.right, leg.points[i].x);
        b.bottom = std::max(b.bottom, leg.points[i].y);
    }
    // The extra unit gives a straight leg some height, so that the union in GetBounds does not
    // pass over it.
    leg.bounds = b.inflated(1, 1);
    return S_OK;
}

// Bends a leg around the boxes it crosses, one box after another. Points are inserted while the
// segments are walked, so the new segments are tested too; the fixed capacity of a leg keeps this
// from going on forever.
void CVyxWFMapModel::AvoidStates(CVyxWFMapRoute& leg)
{
    for (std::size_t si = 0; si < states.size(); ++si) {
        const int s = static_cast<int>(si);
        MapRect box;
        if (!states[si]->GetRect(&box))
            continue;
        MapRect r = box.inflated(kAvoidMargin, kAvoidMargin);
        const bool ownState = s == leg.source || s == leg.destination;
        for (int k = 0; k < leg.count - 1; ++k) {
            // The end segments touch the leg's own two boxes by design and would otherwise be
            // taken for crossings.
            if (ownState && (k == 0 || k == leg.count - 2))
                continue;
            const MapRect seg = leg.GetSegmentRect(k, k + 1, 1, 1);
            const MapRect overlap = r.intersection(seg);
            if (overlap.empty())
                continue;
            // After the first hit this box is tested at its true size, so segments that merely
            // pass through its 3-unit margin are not bent again.
            r = box;
            // A segment that ends inside the box cannot be led around it; its bend has to move
            // instead.
            if (overlap.contains(leg.points[k + 1])) {
                PushOutBend(leg, k, s);
                continue;
            }
            const MapPoint a = leg.points[k];
            const MapPoint first = leg.points[0];
            const MapPoint last = leg.points[leg.count - 1];
            // For a horizontal segment the detour takes the nearer of the upper and lower edges.
            // With the box (100,100)-(200,140) and a line at y = 110 going right, d is -15 and the
            // leg passes through (95,110), (95,95), (205,95) and (205,110).
            if (a.y == leg.points[k + 1].y) {
                const LONG y = a.y;
                const LONG d = (y - box.top <= box.bottom - y) ? box.top - y - kDetourGap : box.bottom - y + kDetourGap;
                const LONG half = (box.right - box.left) / 2;
                // The sign follows the direction from the leg's first point to its last, so the
                // detour starts at the side the leg comes from.
                const LONG t = first.x > last.x ? -(half + kDetourGap) : half + kDetourGap;
                const LONG cx = box.left + half;
                // The four points go in at the same index, so the one inserted last comes first
                // along the leg.
                leg.InsertPoint({cx + t, y}, k + 1);
                leg.InsertPoint({cx + t, y + d}, k + 1);
                leg.InsertPoint({cx - t, y + d}, k + 1);
                leg.InsertPoint({cx - t, y}, k + 1);
            } else {
                // The same detour turned by a quarter for a vertical segment. With that box and a
                // line at x = 180 going down, the right edge is nearer, d is 25 and the leg passes
                // through (180,95), (205,95), (205,145) and (180,145).
                const LONG x = a.x;
                const LONG d = (x - box.left <= box.right - x) ? box.left - x - kDetourGap : box.right - x + kDetourGap;
                const LONG half = (box.bottom - box.top) / 2;
                // The sign is the reverse of the horizontal case, because here the point at cy + t
                // comes first along the leg.
                const LONG t = first.y < last.y ? -(half + kDetourGap) : half + kDetourGap;
                const LONG cy = box.top + half;
                leg.InsertPoint({x, cy - t}, k + 1);
                leg.InsertPoint({x + d, cy - t}, k + 1);
                leg.InsertPoint({x + d, cy + t}, k + 1);
                leg.InsertPoint({x, cy + t}, k + 1);
            }
        }
    }
}

// Takes a bend that lies in a box out of it by replacing the one corner with three. The bend is
// point k + 1, so a point k + 2 must exist.
void CVyxWFMapModel::PushOutBend(CVyxWFMapRoute& leg, int k, int state)
{
    if (k >= leg.count - 2 || state < 0 || state >= static_cast<int>(states.size()))
        return;
    MapRect box;
    if (!states[static_cast<std::size_t>(state)]->GetRect(&box))
        return;
    const MapRect r = box.inflated(kPushMargin, kPushMargin);
    // The two segments at the bend span a rectangle with the bend at one corner; its overlap with
    // the widened box is the part to go around.
    const MapRect s = MapRect{leg.points[k].x, leg.points[k].y, leg.points[k + 2].x, leg.points[k + 2].y}.normalized();
    const MapRect i = r.intersection(s);
    if (i.empty())
        return;
    const MapPoint b = leg.points[k + 1];
    // Each offset leads from the bend to the opposite side of the overlap. With the box
    // (100,100)-(200,140) and points (50,120), (150,120), (150,200), the overlap is
    // (95,120)-(150,145), so dx is -55 and dy is 25.
    const LONG dx = b.x == i.right ? i.left - i.right : i.right - i.left;
    const LONG dy = b.y == i.bottom ? i.top - i.bottom : i.bottom - i.top;
    // A leg that arrives horizontally has to turn off vertically first. The example becomes
    // (50,120), (95,120), (95,145), (150,145), (150,200).
    if (leg.points[k].y == b.y) {
        leg.InsertPoint({b.x, b.y + dy}, k + 2);
        leg.InsertPoint({b.x + dx, b.y + dy}, k + 2);
        leg.points[k + 1] = {b.x + dx, b.y};
    } else {
        // Arriving vertically, the leg turns off sideways first, so that its segments stay at
        // right angles.
        leg.InsertPoint({b.x + dx, b.y}, k + 2);
        leg.InsertPoint({b.x + dx, b.y + dy}, k + 2);
        leg.points[k + 1] = {b.x, b.y + dy};
    }
}

// Later legs move down by one index, so indexes kept by a caller no longer fit. The remaining legs
// are not laid out again here.
void CVyxWFMapModel::DeleteRoute(int index)
{
    if (index < 0 || index >= static_cast<int>(legs.size()))
        return;
    legs.erase(legs.begin() + index);
}

void CVyxWFMapModel::DeleteRouteAndPartner(int index)
{
    if (index < 0 || index >= static_cast<int>(legs.size()))
        return;
    const int partner = FindPartnerLeg(index);
    if (partner >= 0) {
        // The higher index goes first so the lower one stays valid: with 2 and 5, erasing 2 first
        // would move the partner to 4.
        DeleteRoute(std::max(index, partner));
        DeleteRoute(std::min(index, partner));
    } else {
        DeleteRoute(index);
    }
    // The boxes have lost legs, so the remaining ones are spread over the ports again.
    Relayout(true);
}

// Passes the request to the owner's dialog; without that callback no route can be edited or
// created.
HRESULT CVyxWFMapModel::EditRoute(int leg, int source, int destination, LONG mode, LONG participantsEditable)
{
    if (!routeDialog)
        return E_FAIL;
    return routeDialog(leg, source, destination, mode, participantsEditable);
}

// Clears the legs alone; a highlighted state keeps its mark.
void CVyxWFMapModel::ClearHighlights()
{
    for (auto& leg : legs)
        leg->highlighted = false;
    Paint(nullptr);
}

// Blinks a leg and leaves it highlighted. The leg is held by reference across the pauses, so the
// legs must not be freed until this returns.
void CVyxWFMapModel::FlashRoute(int index)
{
    if (index < 0 || index >= static_cast<int>(legs.size()))
        return;
    CVyxWFMapRoute& leg = *legs[static_cast<std::size_t>(index)];
    leg.highlighted = true;
    // From highlighted, five changes give off, on, off, on, off, with a pause of 500 ms after
    // each; the line after the loop switches it on for good.
    for (int i = 0; i < kFlashes; ++i) {
        leg.highlighted = !leg.highlighted;
        Paint(nullptr);
        wait(kFlashPauseMs);
    }
    leg.highlighted = true;
    Paint(nullptr);
}

void CVyxWFMapModel::FreeRoutes() { legs.clear(); }

// Adds a copy of the leg, unless the map is full or another leg already joins the same two states
// in that direction.
void CVyxWFMapModel::AddRoute(const CVyxWFMapRoute& tpl)
{
    if (static_cast<int>(legs.size()) >= kMaxLegs)
        return;
    // The backward leg of a vote takes no part in the test for duplicates, neither as the new leg
    // nor as an existing one, so it can run beside a transition between the same states.
    const bool backward = routeType(tpl.settings) == kRouteTypeVote && tpl.leg == kBackwardLeg;
    if (!backward) {
        for (const auto& leg : legs) {
            const bool otherBackward = routeType(leg->settings) == kRouteTypeVote && leg->leg == kBackwardLeg;
            if (!otherBackward && leg->source == tpl.source && leg->destination == tpl.destination)
                return;
        }
    }
    legs.push_back(std::make_unique<CVyxWFMapRoute>(tpl));
    CountPorts();
}

// Lays out all legs again in list order, which is also the order in which they receive their ports
// from top to bottom.
void CVyxWFMapModel::Relayout(bool repaint)
{
    CountPorts();
    for (auto& leg : legs)
        RouteBetween(*leg, -1, -1);
    if (repaint && redraw)
        redraw();
}

// Returns the first other state that comes closer than kPlacementGap to this one, or -1 when there
// is none or the box cannot be measured.
int CVyxWFMapModel::FindOverlap(int index)
{
    if (index < 0 || index >= static_cast<int>(states.size()))
        return -1;
    MapRect mine;
    if (!states[static_cast<std::size_t>(index)]->GetRect(&mine))
        return -1;
    for (std::size_t i = 0; i < states.size(); ++i) {
        MapRect other;
        if (static_cast<int>(i) == index || !states[i]->GetRect(&other))
            continue;
        if (other.inflated(kPlacementGap, kPlacementGap).intersects(mine))
            return static_cast<int>(i);
    }
    return -1;
}

// Puts states without a place in a row below the rest of the map. It needs the window, as the
// widths of the labels decide the spacing.
void CVyxWFMapModel::AutoPlace()
{
    if (!owner || states.empty())
        return;
    for (auto& s : states)
        s->GetRect(nullptr);
    // Taken once before any box moves, so the whole row stays at one height.
    const MapRect b = GetBounds();
    LONG x = b.left;
    const LONG y = b.bottom + kPlacementGap;
    for (auto& s : states) {
        // A negative coordinate, in either direction, marks a state as not placed yet.
        if (s->entry.lX >= 0 && s->entry.lY >= 0)
            continue;
        s->entry.lX = x;
        s->entry.lY = y;
        MapRect r;
        if (s->GetRect(&r))
            x = r.right + kPlacementGap;
    }
}

// Replaces the line that follows the mouse. It shows only while newRouteSource names a state.
void CVyxWFMapModel::SetRubberBand(MapPoint start, MapPoint end)
{
    rubberBand = CVyxWFMapRoute{};
    rubberBand.points[0] = start;
    rubberBand.points[1] = end;
    rubberBand.count = 2;
    if (redraw)
        redraw();
}

void CVyxWFMapModel::Paint(const MapRect* area)
{
    CountPorts();
    (void)area;   // the views draw the whole picture; the model keeps nothing per area
    RefreshStates();
    if (redraw)
        redraw();
}

MapRect CVyxWFMapModel::GetBounds()
{
    if (states.empty())
        return {};
    MapRect b;
    states[0]->GetRect(&b);
    for (std::size_t i = 1; i < states.size(); ++i) {
        MapRect r;
        if (states[i]->GetRect(&r))
            b = b.united(r);
    }
    // Detours can run outside the boxes, so the legs count towards the bounds; they are as current
    // as the last layout.
    for (const auto& leg : legs)
        b = b.united(leg->bounds);
    return b.normalized();
}

void CVyxWFMapModel::Shift(LONG dx, LONG dy)
{
    // The boxes move before the legs, since the legs are laid out from the positions of the boxes.
    for (auto& s : states) {
        s->entry.lX += dx;
        s->entry.lY += dy;
    }
    for (auto& leg : legs)
        RouteBetween(*leg, -1, -1);
}

// ---- The record ------------------------------------------------------------------------

namespace {

// The roles linked to a state under the class, by name.
std::vector<std::string> stateRoles(ClientLib* lib, const char* className, const char* state)
{
    std::vector<std::string> names;
    if (!lib)
        return names;
    // The search takes a link of three nodes in the order class, state and role; the names of the
    // entries found are returned as the roles.
    CfgLink link{};
    link.hdr.objType = vyxDmObjTypeCfgLink;
    link.hdr.libType = lib->session.hdr.libType;
    link.lNodeCount = 3;
    const LONG types[] = {vyxDmObjTypeClassCfg, vyxDmObjTypeStateCfg, vyxDmObjTypeRole};
    const char* nodeNames[] = {className, state, ""};
    for (int i = 0; i < 3; ++i) {
        link.aNodes[i].objType = types[i];
        vyxutil_utlSafeStrcpy(link.aNodes[i].achName, sizeof link.aNodes[i].achName, nodeNames[i]);
    }
    utlVyxList found{};
    if (vyxcfgutil_cfgobjGetCfgLinkList(&found, reinterpret_cast<DmObj*>(&link), lib) == S_OK) {
        const DWORD n = vyxutil_utlVyxListHeldCount(&found, sizeof(PartialObject));
        const auto* entries = vyxutil_utlVyxListItems<PartialObject>(found);
        for (DWORD i = 0; i < n; ++i)
            names.emplace_back(textOf(entries[i].hdr.achName, sizeof entries[i].hdr.achName));
    }
    // Runs after a failed search too; the names were copied into strings before it.
    vyxdmobj_PartialObjectListFree(&found);
    return names;
}

} // namespace

// Replaces the whole model by the contents of the record. States come first, then their roles,
// then the routes, which need the states to find their ends.
void CVyxWFMapModel::Build(const WFMapCfg& map, ClientLib* library, bool fromCache, const char* currentState)
{
    FreeStates();
    FreeRoutes();
    lib = library;
    putText(className, textOf(map.hdr.achName));
    // The type of the open library goes before the one in the record, which serves when there is
    // no library.
    const LONG libType = library ? library->session.hdr.libType : map.hdr.libType;
    const DWORD stateCount = vyxutil_utlVyxListHeldCount(&map.states, sizeof(WorkflowState));
    const auto* entries = vyxutil_utlVyxListItems<WorkflowState>(map.states);
    for (DWORD i = 0; i < stateCount; ++i) {
        statusLine(owner, kStrStatusState, textOf(entries[i].achName));
        // A new template for every state: its destructor frees the configuration, and AddState has
        // made its own copy by then.
        CVyxWFMapState tpl(*this, entries[i]);
        vyxdmobj_ObjectAllocInitialize(&tpl.config, libType, vyxDmObjTypeStateCfg, nullptr);
        if (tpl.config) {
            putText(tpl.config->hdr.achName, textOf(entries[i].achName));
            if (library)
                vyxcfgutil_cfgRead(tpl.config, library, fromCache ? 1 : 0);
        }
        // The current state may be given by record name or by shown label, so both are compared.
        if (currentState && currentState[0])
            tpl.highlighted = same(tpl.label().c_str(), currentState) || same(entries[i].achName, currentState);
        AddState(tpl);
    }
    CountPorts();
    for (auto& s : states) {
        statusLine(owner, kStrStatusRoles, textOf(s->entry.achName));
        s->roles = stateRoles(library, className, s->entry.achName);
    }
    closeStatus();

    const DWORD routeCount = vyxutil_utlVyxListHeldCount(&map.routes, sizeof(WorkflowRoute));
    const auto* routes = vyxutil_utlVyxListItems<WorkflowRoute>(map.routes);
    // One template serves all routes; RouteBetween clears its points and sets its ends each time.
    CVyxWFMapRoute tpl;
    for (DWORD i = 0; i < routeCount; ++i) {
        tpl.settings = routes[i];
        int a = -1;
        int b = -1;
        if (routeType(routes[i]) == kRouteTypeTransition) {
            if (FindStates(&a, &b, routes[i].achSourceState, routes[i].achDestState) == S_OK
                && RouteBetween(tpl, a, b) == S_OK) {
                tpl.leg = kForwardLeg;
                AddRoute(tpl);
            }
        } else if (routeType(routes[i]) == kRouteTypeVote) {
            // In a vote, achPrompt names the state the legs start from, achSourceState the target
            // of the forward leg and achBackwardState that of the backward leg. With "Review",
            // "Approved" and "Draft" in these fields, the legs run from Review to Approved and
            // from Review to Draft.
            if (FindStates(&a, &b, routes[i].achPrompt, routes[i].achSourceState) != S_OK)
                continue;
            if (RouteBetween(tpl, a, b) == S_OK) {
                tpl.leg = kForwardLeg;
                AddRoute(tpl);
            }
            // An unknown backward state leaves the vote with its forward leg alone, while an
            // unknown forward state has skipped the vote altogether.
            if (FindStates(&a, &b, routes[i].achPrompt, routes[i].achBackwardState) == S_OK
                && RouteBetween(tpl, a, b) == S_OK) {
                tpl.leg = kBackwardLeg;
                AddRoute(tpl);
            }
        }
    }
    // The legs were laid out while the number of legs per box was still growing; now that it is
    // final, they are spread evenly.
    Relayout(false);
}

// Empties the record's lists before filling them, so after E_OUTOFMEMORY the record holds just the
// part written so far.
HRESULT CVyxWFMapModel::WriteBack(WFMapCfg& map) const
{
    vyxutil_utlVyxListFree(&map.states, nullptr, sizeof(WorkflowState));
    vyxutil_utlVyxListFree(&map.routes, nullptr, sizeof(WorkflowRoute));
    for (const auto& s : states)
        if (vyxutil_utlVyxListAdd(&map.states, &s->entry, sizeof(WorkflowState)) != S_OK)
            return E_OUTOFMEMORY;
    for (const auto& leg : legs) {
        // Both legs of a vote carry the same settings, so the forward leg stands for the whole
        // route; writing both would store the vote twice.
        if (routeType(leg->settings) == kRouteTypeVote && leg->leg == kBackwardLeg)
            continue;
        if (vyxutil_utlVyxListAdd(&map.routes, &leg->settings, sizeof(WorkflowRoute)) != S_OK)
            return E_OUTOFMEMORY;
    }
    return S_OK;
}

// ---- What is drawn ---------------------------------------------------------------------

DrawnLeg CVyxWFMapModel::drawLeg(const CVyxWFMapRoute& leg) const
{
    DrawnLeg d;
    if (leg.count <= 0)
        return d;
    const WorkflowRoute& s = leg.settings;
    // Highlighting takes both the mark on the leg and the highlight settings; without the settings
    // a marked leg keeps its own pen.
    if (leg.highlighted && highlight) {
        d.colour = static_cast<DWORD>(highlight->lHighlightRouteColor);
        d.style = highlight->lHighlightRouteStyle;
        d.width = highlight->lHighlightRouteWidth;
    } else if (routeType(s) == kRouteTypeVote && leg.leg == kBackwardLeg) {
        d.colour = static_cast<DWORD>(s.lBackwardColor);
        d.style = s.lBackwardStyle;
        d.width = s.lBackwardWidth;
    } else {
        d.colour = static_cast<DWORD>(s.lColor);
        d.style = s.lStyle;
        d.width = s.lWidth;
    }
    // A style that is not set is drawn as a solid line.
    if (d.style <= 0)
        d.style = kPenGeometricSolid;
    d.width = std::clamp<LONG>(d.width, 1, kMaxPenWidth);
    for (int i = 0; i < leg.count; ++i)
        d.points.push_back(leg.points[i]);
    MapPoint& last = d.points.back();
    // The line ends short of the port by its own width, so a thick pen does not run into the box.
    if (d.points.size() > 1)
        last.x -= d.width;
    // The dot is 6 wide for a line of width 1 and 15 for any thicker one, since width 2 already
    // gives 12. With the port at x = 200 and width 1, the line ends at 199 and the dot lies at
    // 196.
    LONG w = 6 * d.width;
    if (w >= 10)
        w = 15;
    d.dotWidth = w;
    d.dot = {last.x - w / 2, last.y};
    return d;
}

std::vector<DrawnLeg> CVyxWFMapModel::drawnLegs()
{
    CountPorts();
    std::vector<DrawnLeg> drawn;
    // Legs whose layout failed have no points and are left out.
    for (const auto& leg : legs)
        if (leg->count > 0)
            drawn.push_back(drawLeg(*leg));
    return drawn;
}

std::vector<DrawnLeg> CVyxWFMapModel::drawnRubberBand()
{
    if (newRouteSource < 0 || newRouteSource >= static_cast<int>(states.size()) || rubberBand.count < 2)
        return {};
    return {drawLeg(rubberBand)};
}

std::vector<DrawnBox> CVyxWFMapModel::drawnBoxes()
{
    std::vector<DrawnBox> drawn;
    for (auto& s : states) {
        MapRect r;
        // A box that cannot be measured is left out of the drawing.
        if (!s->GetRect(&r))
            continue;
        DrawnBox b;
        b.box = r;
        // The label fills the box less 2 pixels at each side, one line high,
        // centred from top to bottom.
        const LONG top = r.top + (r.height() - kLabelHeight) / 2;
        b.label = {r.left + 2, top, r.right - 2, top + kLabelHeight};
        b.text = s->label();
        b.highlighted = s->highlighted;
        b.textColour = static_cast<DWORD>(s->highlighted && highlight ? highlight->lHighlightTextColor
                                                                         : s->entry.lColor);
        drawn.push_back(std::move(b));
    }
    return drawn;
}

// ---- Storing an edited route -------------------------------------------------------------

HRESULT storeEditedRoute(CVyxWFMapModel& model, CVyxWFMapRoute& edited, int legIndex, int partner, int source,
                         int destination, LONG mode)
{
    // Taken before anything is added, so legIndex is checked against the legs the caller knew.
    const int legCount = static_cast<int>(model.legs.size());
    if (routeType(edited.settings) == kRouteTypeTransition) {
        // A new transition is laid out and added; an existing one is overwritten in place and
        // keeps its index.
        if (mode == 3 && legIndex < 0) {
            if (model.RouteBetween(edited, source, destination) == S_OK)
                model.AddRoute(edited);
        } else if (legIndex >= 0 && legIndex < legCount) {
            *model.legs[static_cast<std::size_t>(legIndex)] = edited;
        }
    } else {
        int a = -1;
        int b = -1;
        // Stores a vote as two legs from one set of settings, starting with the one from achPrompt
        // to achSourceState.
        if (model.FindStates(&a, &b, edited.settings.achPrompt, edited.settings.achSourceState) != S_OK)
            return E_FAIL;
        model.RouteBetween(edited, a, b);
        edited.leg = kForwardLeg;
        if (legIndex >= 0 && legIndex < legCount)
            *model.legs[static_cast<std::size_t>(legIndex)] = edited;
        else
            model.AddRoute(edited);
        if (model.FindStates(&a, &b, edited.settings.achPrompt, edited.settings.achBackwardState) != S_OK)
            return E_FAIL;
        // Sets the ends of the same object to the backward target, so the copy stored next differs
        // from the forward leg in its ends, points and kind.
        model.RouteBetween(edited, a, b);
        edited.leg = kBackwardLeg;
        // Without a partner, as for a new vote, the backward leg is added.
        if (partner >= 0 && partner < static_cast<int>(model.legs.size()))
            *model.legs[static_cast<std::size_t>(partner)] = edited;
        else
            model.AddRoute(edited);
    }
    // A new or changed leg can alter the port counts of its boxes, so all legs are laid out again.
    if (mode == 3 || mode == 5)
        model.Relayout(true);
    return S_OK;
}

} // namespace wfmap

namespace wfmap {

namespace {

// System colours of the map: the window's background (active border) and
// the face of a state box (button face).
constexpr DWORD kMapBackground = 0x00B4B4B4;
constexpr DWORD kBoxFace = 0x00F0F0F0;
constexpr LONG kDrawingMargin = 10;

} // namespace

// Translates the model into the platform's drawing. Positions stay in map units, and the drawing's
// edges carry the offset.
plat::Drawing drawingOf(CVyxWFMapModel& model)
{
    plat::Drawing d;
    d.background = kMapBackground;
    // The margin leaves room around the outermost boxes and legs.
    const MapRect bounds = model.GetBounds().inflated(kDrawingMargin, kDrawingMargin);
    d.left = bounds.left;
    d.top = bounds.top;
    d.right = bounds.right;
    d.bottom = bounds.bottom;
    for (const DrawnBox& b : model.drawnBoxes()) {
        plat::DrawBox box;
        box.left = b.box.left;
        box.top = b.box.top;
        box.right = b.box.right;
        box.bottom = b.box.bottom;
        box.face = kBoxFace;
        box.labelLeft = b.label.left;
        box.labelTop = b.label.top;
        box.labelRight = b.label.right;
        box.labelBottom = b.label.bottom;
        box.label = b.text;
        box.labelColour = b.textColour;
        d.boxes.push_back(std::move(box));
    }
    // Shared by the legs and the rubber band: every leg gives one line and one dot in the same
    // colour.
    auto addLegs = [&d](const std::vector<DrawnLeg>& legs) {
        for (const DrawnLeg& leg : legs) {
            plat::DrawLine line;
            for (const MapPoint& p : leg.points)
                line.points.push_back({p.x, p.y});
            line.pen = {leg.colour, static_cast<int>(leg.style), static_cast<int>(leg.width)};
            d.lines.push_back(std::move(line));
            d.dots.push_back({{leg.dot.x, leg.dot.y}, leg.colour, static_cast<int>(leg.dotWidth)});
        }
    };
    addLegs(model.drawnLegs());
    // Added last, behind the legs in the lists; nothing is added when no new route is being drawn.
    addLegs(model.drawnRubberBand());
    return d;
}

} // namespace wfmap
