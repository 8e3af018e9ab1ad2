// designer/wfmap/wfmapwnd.h — the map window of the viewer: it owns the map
// model, turns the mouse into model operations (dragging states, drawing new
// routes, the state and route menus), scrolls by moving the model and shows
// the model's picture in the viewer's map control.
#pragma once

#include "designer/wfmap/wfmapmodel.h"
#include "platform/menu.h"
#include "platform/module.h"

namespace wfmap {

// What the viewer lets the user do with the map.
struct MapPermissions {
    bool documentMode = false;
    bool mayAct = true;
    bool editFlag = false;     // the class map is opened for editing
    DWORD options = 0;         // dwOptions of the class map
};

// Bits of dwOptions (the map record's).
inline constexpr DWORD kOptCompressEvents = kWFMapCompressEvents;
inline constexpr DWORD kOptDocumentChanges = kWFMapDocumentChanges;
inline constexpr DWORD kOptRouteChanges = kWFMapRouteChanges;
inline constexpr DWORD kOptParticipantChanges = kWFMapParticipantChanges;
inline constexpr DWORD kOptDocumentAuthors = kWFMapDocumentAuthors;
inline constexpr DWORD kOptCreatorIsAuthor = kWFMapCreatorIsAuthor;
inline constexpr DWORD kOptClassAuthors = kWFMapClassAuthors;

// Mouse key state of a move (MK_LBUTTON).
inline constexpr UINT kLeftButton = 0x0001;

// Scroll codes.
enum ScrollCode : int {
    kLineUp = 0, kLineDown = 1, kPageUp = 2, kPageDown = 3, kThumbPosition = 4, kThumbTrack = 5,
    kTop = 6, kBottom = 7, kEndScroll = 8,
};

struct ScrollBar {
    LONG minimum = 0;
    LONG maximum = 0;
    LONG page = 0;
    LONG position = 0;
};

class CVyxWFMapWnd {
public:
    CVyxWFMapWnd();
    ~CVyxWFMapWnd();
    CVyxWFMapWnd(const CVyxWFMapWnd&) = delete;
    CVyxWFMapWnd& operator=(const CVyxWFMapWnd&) = delete;

    // The viewer's dialog window and its map control; the picture is shown
    // in that control, sized to the client rectangle.
    void attach(plat::Window* dialog, int control);
    void setClientSize(LONG width, LONG height);
    MapRect clientRect() const { return client_; }

    // Operations.
    void Scroll(LONG dx, LONG dy);
    void UpdateScrollBars();
    void ViewState(int state);
    void EditStateColour(int state);
    void StartNewRoute(int state);
    void OpenRoute(int leg);
    void RemoveRoute(int leg);
    void StateMenu(int x, int y, int state);
    void RouteMenu(int x, int y, int leg);
    // The entries of the two menus as the permissions give them.
    plat::Menu stateMenu() const;
    plat::Menu routeMenu() const;

    // Mouse input, in client pixels.
    void OnLButtonDown(MapPoint p);
    void OnMouseMove(UINT keys, MapPoint p);
    void OnLButtonUp(MapPoint p);
    void OnRButtonUp(MapPoint p);
    void OnLButtonDblClk(MapPoint p);
    void OnHScroll(int code, LONG position);
    void OnVScroll(int code, LONG position);

    // Draws the model's picture into the map control now.
    void refreshPicture();
    // The mouse over the picture (a kMouse… event of the map control, at a
    // pixel of the picture): to the handlers above in map coordinates.
    void mouseOnPicture(int kind, int x, int y, UINT keys);
    // A pixel of the picture in map coordinates: the picture shows the
    // drawing scaled to fit and centred.
    MapPoint toMap(int x, int y) const;
    MapPoint toPicture(MapPoint p) const;

    CVyxWFMapModel model;
    ClientLib* lib = nullptr;
    const MapPermissions* permissions = nullptr;
    ScrollBar horizontal;
    ScrollBar vertical;
    plat::ModuleHandle stateEditor;   // QanCfgTw, when it loads

private:
    void contextMenu(MapPoint p);
    void scrollBy(ScrollBar& bar, int code, LONG position, bool horizontalBar);
    plat::WindowHandle ownerHandle() const;

    plat::Window* dialog_ = nullptr;
    int control_ = 0;
    MapRect client_{0, 0, 560, 300};
    plat::ImageListHandle picture_;
    // How the last picture shows the drawing.
    double scale_ = 1.0;
    double offsetX_ = 0.0;
    double offsetY_ = 0.0;
    LONG drawingLeft_ = 0;
    LONG drawingTop_ = 0;
    // Where a menu opens, in screen pixels; none: at the map point.
    bool menuAtScreen_ = false;
    int menuX_ = 0;
    int menuY_ = 0;
};

} // namespace wfmap
