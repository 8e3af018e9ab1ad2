// designer/wfmap/wfmapmodel.h — the lifecycle map in memory: the states of a
// class as framed boxes and its routes as orthogonal legs between ports on
// the box edges, laid out and bent around the boxes by the model itself.
//
// Positions are in map window client pixels. The model keeps the order of
// states and legs as the map record has them, so that ports are taken and
// the record is written back in that order.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/records/entryrecords.h"
#include "core/objects/records/wfpublishrecords.h"
#include "core/objects/session/session.h"
#include "platform/control.h"
#include "platform/drawing.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wfmap {

struct MapPoint {
    LONG x = 0;
    LONG y = 0;
    bool operator==(const MapPoint&) const = default;
};

// A rectangle, right and bottom exclusive as a window rectangle is.
struct MapRect {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;

    bool empty() const noexcept { return right <= left || bottom <= top; }
    LONG width() const noexcept { return right - left; }
    LONG height() const noexcept { return bottom - top; }
    MapRect normalized() const noexcept;
    MapRect inflated(LONG dx, LONG dy) const noexcept { return {left - dx, top - dy, right + dx, bottom + dy}; }
    bool contains(MapPoint p) const noexcept { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    // The overlap; empty (all zero) when the two do not overlap.
    MapRect intersection(const MapRect& other) const noexcept;
    bool intersects(const MapRect& other) const noexcept { return !intersection(other).empty(); }
    // The smallest rectangle holding both; an empty one adds nothing.
    MapRect united(const MapRect& other) const noexcept;
    bool operator==(const MapRect&) const = default;
};

// Route types and legs.
inline constexpr DWORD kRouteTypeTransition = 0;
inline constexpr DWORD kRouteTypeVote = 1;
inline constexpr LONG kForwardLeg = 0;
inline constexpr LONG kBackwardLeg = 1;

inline DWORD routeType(const WorkflowRoute& r) noexcept { return r.dwFlags & 0x7u; }

// Field views of a route by its type (the three names at 2004, 2069 and
// 2134 change meaning with it).
inline const char* voteSourceState(const WorkflowRoute& r) noexcept { return r.achPrompt; }
inline const char* voteForwardState(const WorkflowRoute& r) noexcept { return r.achSourceState; }

// Limits of the model.
inline constexpr int kMaxStates = 100;
inline constexpr int kMaxLegs = 300;
inline constexpr int kMaxLegPoints = 30;

// Layout constants.
inline constexpr LONG kMinBoxWidth = 70;
inline constexpr LONG kMinBoxHeight = 35;
inline constexpr LONG kLabelPadding = 10;
inline constexpr LONG kPlacementGap = 15;

class CVyxWFMapModel;

class CVyxWFMapState {
public:
    CVyxWFMapState(CVyxWFMapModel& model, const WorkflowState& entry);
    ~CVyxWFMapState();
    CVyxWFMapState(const CVyxWFMapState&) = delete;
    CVyxWFMapState& operator=(const CVyxWFMapState&) = delete;

    // The box; false when the state has no size (no label or no owner window).
    bool GetRect(MapRect* out);
    bool HitTest(MapPoint p);
    void Refresh();
    MapPoint NextPort(bool outgoing);

    // The label: the state configuration's display name, else the entry's name.
    std::string label() const;

    CVyxWFMapModel& model;
    int outgoing = 0;
    int incoming = 0;
    int outgoingUsed = 0;
    int incomingUsed = 0;
    bool highlighted = false;
    WorkflowState entry{};
    DmObj* config = nullptr;              // the state configuration (kind 10), owned
    std::vector<std::string> roles;       // roles linked to the state under the class
    LONG width = 0;
    LONG height = 0;
};

class CVyxWFMapRoute {
public:
    CVyxWFMapRoute() { Reset(); }

    void Reset();
    // Inserts p before index; ignored at the point limit.
    void InsertPoint(MapPoint p, int index);
    bool HitTest(MapPoint p) const;
    MapRect GetSegmentRect(int first, int second, LONG dx, LONG dy) const;

    MapPoint points[kMaxLegPoints]{};
    MapRect bounds{};
    WorkflowRoute settings{};
    int count = 0;
    int source = -1;
    int destination = -1;
    LONG leg = kForwardLeg;
    bool highlighted = false;
};

// One line of the drawing: a leg or the rubber band, as drawn.
struct DrawnLeg {
    std::vector<MapPoint> points;   // the last one stops short of the box edge
    DWORD colour = 0;
    LONG style = 0;                 // a pen style (PS_… in the low four bits)
    LONG width = 1;
    MapPoint dot;                   // the end mark
    LONG dotWidth = 6;
};

// One box of the drawing.
struct DrawnBox {
    MapRect box;
    MapRect label;                  // the label's rectangle inside the box
    std::string text;
    DWORD textColour = 0;
    bool highlighted = false;
};

class CVyxWFMapModel {
public:
    CVyxWFMapModel();
    ~CVyxWFMapModel();
    CVyxWFMapModel(const CVyxWFMapModel&) = delete;
    CVyxWFMapModel& operator=(const CVyxWFMapModel&) = delete;

    // --- Operations of the map window, the viewer and the route dialog.
    int HitState(MapPoint p);
    int HitRoute(MapPoint p);
    void RefreshStates();
    void FreeStates();
    void AddState(const CVyxWFMapState& tpl);
    void CountPorts();
    HRESULT FindStates(int* source, int* destination, const char* sourceName, const char* destinationName);
    HRESULT FindRoute(int* leg, const char* sourceName, const char* destinationName);
    int FindPartnerLeg(int leg);
    HRESULT NewRoute(int source, int destination);
    void DrawRoutes();
    HRESULT RouteBetween(CVyxWFMapRoute& leg, int source, int destination);
    void DeleteRoute(int leg);
    void DeleteRouteAndPartner(int leg);
    HRESULT EditRoute(int leg, int source, int destination, LONG mode, LONG participantsEditable);
    void ClearHighlights();
    void FlashRoute(int leg);
    void FreeRoutes();
    void AddRoute(const CVyxWFMapRoute& tpl);
    void Relayout(bool repaint);
    void AvoidStates(CVyxWFMapRoute& leg);
    int FindOverlap(int state);
    void AutoPlace();
    void PushOutBend(CVyxWFMapRoute& leg, int segment, int state);
    void SetRubberBand(MapPoint start, MapPoint end);
    void Paint(const MapRect* area);
    MapRect GetBounds();
    void Shift(LONG dx, LONG dy);

    // --- The record: building from it and writing back into it.
    // Builds from a map record: the states (their configurations and role
    // lists read from the library when there is one; cache first with
    // fromCache), then the legs. The current state, when given, is highlighted.
    void Build(const WFMapCfg& map, ClientLib* lib, bool fromCache, const char* currentState = nullptr);
    // Replaces the record's state and route lists: every state's entry, then
    // every leg's settings except a vote's backward leg.
    HRESULT WriteBack(WFMapCfg& map) const;

    // --- What the views draw: every box and every leg, in model order.
    std::vector<DrawnBox> drawnBoxes();
    std::vector<DrawnLeg> drawnLegs();
    // The line of the route being drawn; empty unless a new route is started.
    std::vector<DrawnLeg> drawnRubberBand();
    DrawnLeg drawLeg(const CVyxWFMapRoute& leg) const;

    // --- Members.
    plat::WindowHandle owner;                  // measures the labels; none: no sizes
    std::vector<std::unique_ptr<CVyxWFMapState>> states;
    std::vector<std::unique_ptr<CVyxWFMapRoute>> legs;
    CVyxWFMapRoute rubberBand;
    const WFMapCfg* highlight = nullptr;       // the highlight colours of the map shown
    ClientLib* lib = nullptr;
    int draggedState = -1;
    int newRouteSource = -1;
    char className[65]{};

    // Hooks of the window and the dialogs; each may be empty.
    std::function<void()> redraw;                                   // the window is drawn again
    std::function<int(MapPoint, int hits)> chooseRoute;             // several legs under a click
    std::function<HRESULT(int, int, int, LONG, LONG)> routeDialog;  // EditRoute's dialog
    std::function<void(unsigned)> wait = [](unsigned) {};           // the flash's pause, in ms
};

// The picture of the map: the background, every box with its label, every
// leg with its end mark and the rubber band, over the model's bounds.
plat::Drawing drawingOf(CVyxWFMapModel& model);

// The route dialog's answer to EditRoute: the edited copy of the leg, laid
// out and stored by the model.
HRESULT storeEditedRoute(CVyxWFMapModel& model, CVyxWFMapRoute& edited, int legIndex, int partner, int source,
                         int destination, LONG mode);

} // namespace wfmap
