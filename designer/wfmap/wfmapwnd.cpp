// designer/wfmap/wfmapwnd.cpp — the map window: mouse input, the state and
// route menus by the viewer's permissions, dragging, new routes, scrolling,
// the state colour dialog and the route choice dialog.

#include "designer/wfmap/wfmapwnd.h"

#include "interfaces/cfgtwexports.h"

#include "core/util/filepath.h"
#include "designer/wfmap/wfmapinternal.h"
#include "platform/viewservices.h"
#include "platform/winuser.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace wfmap {

namespace {

constexpr int kStateColourSwatch = 31765;
constexpr int kStateColourOk = 31762;
constexpr int kStateColourCancel = 31761;
constexpr int kPickCombo = 31773;
constexpr int kPickOk = 31771;


// The plain module name is tried first. If that fails, the address of this very function tells the
// loader which module the code runs in, and the editor is looked for beside it. The result may
// still be null: the menus then leave out the view entry and ViewState returns at once.
plat::ModuleHandle loadStateEditor()
{
    plat::ModuleHandle editor = plat::loadModule("QanCfgTw");
    if (!editor)
        editor = plat::loadModuleBeside(reinterpret_cast<const void*>(&loadStateEditor), "QanCfgTw");
    return editor;
}

// The colour of one state.
class CVyxStateColorDlg : public plat::Dialog {
public:
    explicit CVyxStateColorDlg(const WorkflowState& state)
        : Dialog(plat::DialogTemplate{kStateColourDialog, "State colour",
                                      {
                                          {31764, plat::ControlKind::kStatic, "Label colour:"},
                                          {kStateColourSwatch, plat::ControlKind::kButton, "#000000"},
                                          {kStateColourOk, plat::ControlKind::kButton, "OK", plat::style::kDefaultButton},
                                          {kStateColourCancel, plat::ControlKind::kButton, "Cancel"},
                                      }},
                 rscModule()),
          colour(static_cast<DWORD>(state.lColor)), x(state.lX), y(state.lY), z(state.lZ)
    {
    }
    // The four values start as the state's own and are read back by EditStateColour after OK. No
    // control writes x, y or z, so they come back as they went in.
    DWORD colour;
    LONG x;
    LONG y;
    LONG z;

protected:
    bool onInitDialog() override
    {
        setSwatch(*this, kStateColourSwatch, colour);
        return true;
    }
    void onCommand(UINT id) override
    {
        if (id == kStateColourSwatch) {
            // Picking changes the swatch alone. The colour member takes it over only under OK, so
            // Cancel drops whatever was picked.
            pickSwatchColour(*this, kStateColourSwatch);
        } else if (id == kStateColourOk) {
            colour = swatchColour(*this, kStateColourSwatch);
            endDialog(plat::IDOK);
        } else if (id == kStateColourCancel) {
            endDialog(plat::IDCANCEL);
        } else {
            Dialog::onCommand(id);
        }
    }
};

// Which of several legs under one click is meant.
class CVyxRoutePickDlg : public plat::Dialog {
public:
    CVyxRoutePickDlg(CVyxWFMapModel& model, MapPoint p)
        : Dialog(plat::DialogTemplate{kRoutePickDialog, "Choose the route",
                                      {
                                          {31772, plat::ControlKind::kStatic, "Route:"},
                                          {kPickCombo, plat::ControlKind::kCombo},
                                          {kPickOk, plat::ControlKind::kButton, "OK", plat::style::kDefaultButton},
                                          {plat::IDCANCEL, plat::ControlKind::kButton, "Cancel"},
                                      }},
                 rscModule()),
          model_(model), point_(p)
    {
    }
    // An index into model.legs, not a row of the combo. It stays -1 when the dialog is cancelled
    // or OK is pressed with nothing selected.
    int chosen = -1;

protected:
    bool onInitDialog() override
    {
        plat::Control* combo = control(kPickCombo);
        // Every leg is tested against the clicked point and only the hits are listed. The leg's
        // index travels as item data because rows and legs number differently: if legs 2 and 5 are
        // hit, they become rows 0 and 1, and choosing row 1 must give 5.
        for (std::size_t i = 0; i < model_.legs.size(); ++i) {
            const CVyxWFMapRoute& leg = *model_.legs[i];
            if (!leg.HitTest(point_))
                continue;
            const WorkflowRoute& s = leg.settings;
            // A vote route is listed by its prompt and the state it starts from, any other route
            // by its source and destination states.
            const std::string text = routeType(s) == kRouteTypeVote
                ? textOf(s.achPrompt) + " --> " + textOf(s.achSourceState)
                : textOf(s.achSourceState) + " --> " + textOf(s.achDestState);
            // The found row counts as a duplicate only when its whole text equals the new one. A
            // duplicate is skipped, so the row keeps the index of the leg that came first.
            if (combo->findItemText(text) < 0 || combo->itemText(combo->findItemText(text)) != text)
                combo->addItem(text, static_cast<DWORD>(i));
        }
        // The first hit is preselected, so OK without a further choice returns it.
        combo->setSelection(0);
        return true;
    }
    void onCommand(UINT id) override
    {
        if (id == kPickOk) {
            const plat::Control* combo = control(kPickCombo);
            if (combo->selection() >= 0)
                chosen = static_cast<int>(combo->itemData(combo->selection()));
            endDialog(plat::IDOK);
            return;
        }
        Dialog::onCommand(id);
    }

private:
    CVyxWFMapModel& model_;
    MapPoint point_;
};

} // namespace

// The hooks set here give the model its dialog, its redraw and its pause. Two of them capture
// this, so the window must stay at one address, which the deleted copy operations ensure.
CVyxWFMapWnd::CVyxWFMapWnd() : stateEditor(loadStateEditor())
{
    model.chooseRoute = [this](MapPoint p, int) {
        CVyxRoutePickDlg pick(model, p);
        pick.doModal(ownerHandle());
        // The model gets the leg index, or -1 when the user chose none.
        return pick.chosen;
    };
    model.redraw = [this] { refreshPicture(); };
    // The pause of a flash lets the view draw the picture meanwhile.
    model.wait = [](unsigned ms) {
        // The end is fixed once on the steady clock, so messages that take long to handle shorten
        // the remaining wait instead of adding to it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
            plat::pumpMessages();
            // The cast to milliseconds cuts off fractions. Without the added 1, a remainder of 0.4
            // ms would become a wait of 0 and the loop would spin until the end came.
            plat::waitForMessages(static_cast<DWORD>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count() + 1));
        }
    };
}

CVyxWFMapWnd::~CVyxWFMapWnd()
{
    // The redraw hook goes first, so that nothing done while the states and routes are freed can
    // call refreshPicture on a window that is being torn down.
    model.redraw = nullptr;
    model.FreeStates();
    model.FreeRoutes();
    if (picture_)
        plat::destroyImageList(picture_);
    if (stateEditor)
        plat::unloadModule(stateEditor);
}

void CVyxWFMapWnd::attach(plat::Window* dialog, int control)
{
    dialog_ = dialog;
    control_ = control;
    // The model keeps the handle as it is at this moment, while ownerHandle asks the dialog anew
    // each time. Attach again if the dialog is created later.
    model.owner = dialog && dialog->exists() ? dialog->handle() : plat::WindowHandle{};
}

void CVyxWFMapWnd::setClientSize(LONG width, LONG height)
{
    // An unchanged size does nothing. A new one goes through UpdateScrollBars, which also shifts
    // the model to suit the new room.
    if (client_.width() == width && client_.height() == height)
        return;
    client_ = {0, 0, width, height};
    UpdateScrollBars();
}

plat::WindowHandle CVyxWFMapWnd::ownerHandle() const
{
    // A dialog that is missing or already closed gives the null handle, so menus and dialogs then
    // open without an owner.
    return dialog_ && dialog_->exists() ? dialog_->handle() : plat::WindowHandle{};
}

// Renders the model at client size and puts the result into the map control. The scale and offsets
// are stored only after rendering succeeded, so toMap and toPicture go on matching the last
// picture made when an attempt gives up early.
void CVyxWFMapWnd::refreshPicture()
{
    if (!dialog_ || !dialog_->exists())
        return;
    plat::Control* shown = dialog_->control(control_);
    if (!shown)
        return;
    const plat::Drawing drawing = drawingOf(model);
    const auto picture = plat::renderDrawing(drawing, client_.width(), client_.height());
    if (!picture)
        return;
    // An empty or flat drawing counts as one unit wide or high, which keeps the divisions below
    // from dividing by zero.
    const double extentX = std::max(drawing.right - drawing.left, 1);
    const double extentY = std::max(drawing.bottom - drawing.top, 1);
    // The smaller ratio wins so that both sides fit, and 1.0 caps it so that a small map is not
    // enlarged. A drawing of 1120 by 300 in a client of 560 by 300 gives 0.5; it then fills the
    // width, and offsetY_ becomes (300 - 150) / 2 = 75.
    scale_ = std::min({1.0, client_.width() / extentX, client_.height() / extentY});
    offsetX_ = (client_.width() - extentX * scale_) / 2.0;
    offsetY_ = (client_.height() - extentY * scale_) / 2.0;
    drawingLeft_ = drawing.left;
    drawingTop_ = drawing.top;
    if (!picture_)
        picture_ = plat::createImageList(client_.width(), client_.height(), 1);
    int w = 0;
    int h = 0;
    plat::imageListSize(picture_, &w, &h);
    // An image list has one fixed image size, so a changed client size needs a new list. The
    // control lets go of the old one before it is destroyed.
    if (w != client_.width() || h != client_.height()) {
        shown->setImageList({});
        plat::destroyImageList(picture_);
        picture_ = plat::createImageList(client_.width(), client_.height(), 1);
    }
    // The list holds a single image at index 0: added the first time, replaced from then on.
    if (plat::imageListCount(picture_) == 0)
        plat::imageListAdd(picture_, *picture);
    else
        plat::imageListReplace(picture_, 0, *picture);
    shown->setImageList(picture_);
    // The new picture has the same index as the old one. Going through -1 makes the second call a
    // real change of image.
    shown->setImage(-1);
    shown->setImage(0);
}

MapPoint CVyxWFMapWnd::toMap(int x, int y) const
{
    // Undoes the centring, then the scale, then the drawing's origin. With scale 0.5, offsets 0
    // and 75 and an origin of 0, pixel (100, 125) becomes map point (200, 100). On a reduced
    // picture one pixel covers several map units, so a trip through toPicture and back need not
    // return the exact point.
    return {static_cast<LONG>(std::lround((x - offsetX_) / scale_)) + drawingLeft_,
            static_cast<LONG>(std::lround((y - offsetY_) / scale_)) + drawingTop_};
}

MapPoint CVyxWFMapWnd::toPicture(MapPoint p) const
{
    return {static_cast<LONG>(std::lround((p.x - drawingLeft_) * scale_ + offsetX_)),
            static_cast<LONG>(std::lround((p.y - drawingTop_) * scale_ + offsetY_))};
}

void CVyxWFMapWnd::mouseOnPicture(int kind, int x, int y, UINT keys)
{
    const MapPoint p = toMap(x, y);
    // Hit tests need map coordinates but a popup menu needs screen pixels, so both are worked out
    // here. The menu position holds for this one event and is cleared at the end; handlers called
    // directly open their menus at the map point.
    menuAtScreen_ = false;
    if (dialog_ && dialog_->exists()) {
        if (const plat::Control* shown = dialog_->control(control_); shown && shown->placement()) {
            menuAtScreen_ = true;
            // Screen position is the dialog's origin plus the control's place in the dialog plus
            // the unscaled pixel.
            menuX_ = dialog_->rect().x + shown->placement()->left + x;
            menuY_ = dialog_->rect().y + shown->placement()->top + y;
        }
    }
    switch (kind) {
    case plat::ControlEvent::kMouseDown: OnLButtonDown(p); break;
    case plat::ControlEvent::kMouseMove: OnMouseMove(keys, p); break;
    case plat::ControlEvent::kMouseUp: OnLButtonUp(p); break;
    case plat::ControlEvent::kRightMouseUp: OnRButtonUp(p); break;
    case plat::ControlEvent::kMouseDoubleClick: OnLButtonDblClk(p); break;
    default: break;
    }
    menuAtScreen_ = false;
}

// ---- Operations ------------------------------------------------------------------------

void CVyxWFMapWnd::Scroll(LONG dx, LONG dy)
{
    // Scrolling moves the model's own coordinates. No separate view offset is kept, so hit tests
    // need no correction afterwards.
    model.Shift(dx, dy);
    model.Paint(nullptr);
}

// Sets both bars from the model's bounds and then shifts the model so that no room is wasted. The
// lambda handles one axis and returns the shift it needs.
void CVyxWFMapWnd::UpdateScrollBars()
{
    const MapRect b = model.GetBounds();
    const MapRect c = client_;
    auto update = [](ScrollBar& bar, LONG low, LONG high, LONG room, LONG clientEnd) {
        const LONG oldMinimum = bar.minimum;
        const LONG oldPosition = bar.position;
        bar.minimum = low;
        bar.maximum = high;
        bar.page = room;
        const bool larger = high - low > room;
        // The distance from the minimum is kept when the bounds move: a bar at 30 with minimum 0
        // goes to 20 when the new minimum is -10. A map that fits has position 0.
        bar.position = larger ? low + oldPosition - oldMinimum : 0;
        // A map that fits is moved so that its low edge lies at 0: with bounds 40 to 300 in a room
        // of 560, the shift is -40.
        if (!larger)
            return -low;
        // A larger map is pulled back only if its far end leaves a gap. Bounds -100 to 500 with a
        // client end of 560 give a shift of 60, which puts the far end at 560; an end beyond the
        // client gives 0.
        return high <= clientEnd ? clientEnd - high : 0;
    };
    const LONG dx = update(horizontal, b.left, b.right, c.width(), c.right);
    const LONG dy = update(vertical, b.top, b.bottom, c.height(), c.bottom);
    Scroll(dx, dy);
}

void CVyxWFMapWnd::ViewState(int state)
{
    if (!stateEditor || state < 0 || state >= static_cast<int>(model.states.size()))
        return;
    // The function is looked up by name at each call, and a module without it leaves the command
    // without effect.
    const auto view = QAN_MODULE_FUNCTION(stateEditor, vyxstatecfg_cmdCfgViewByName);
    if (view)
        view(model.states[static_cast<std::size_t>(state)]->entry.achName, lib, ownerHandle(),
             permissions && permissions->documentMode ? 1 : 0);
}

void CVyxWFMapWnd::EditStateColour(int state)
{
    if (state < 0 || state >= static_cast<int>(model.states.size()))
        return;
    CVyxWFMapState& s = *model.states[static_cast<std::size_t>(state)];
    CVyxStateColorDlg dialog(s.entry);
    if (dialog.doModal(ownerHandle()) != plat::IDOK)
        return;
    s.entry.lColor = static_cast<LONG>(dialog.colour);
    s.entry.lX = dialog.x;
    s.entry.lY = dialog.y;
    s.entry.lZ = dialog.z;
    s.Refresh();
    refreshPicture();
}

// This only arms the mode. OnMouseMove then draws the rubber band from the state, and the next
// release of either button ends it; a negative source means that no route is being drawn.
void CVyxWFMapWnd::StartNewRoute(int state) { model.newRouteSource = state; }

void CVyxWFMapWnd::OpenRoute(int leg)
{
    LONG mode = 10;
    LONG participants = 0;
    // Without permissions the defaults apply, which leave mode 10 and participants 0.
    const MapPermissions p = permissions ? *permissions : MapPermissions{};
    if (p.documentMode && p.mayAct) {
        // In document mode the document-changes bit gates the other two, and these act separately:
        // with the participant bit but not the route bit, mode stays 10 while participants becomes
        // 1.
        if (p.options & kOptDocumentChanges) {
            if (p.options & kOptRouteChanges)
                mode = 5;
            if (p.options & kOptParticipantChanges)
                participants = 1;
        }
    } else if (p.editFlag) {
        mode = 5;
        participants = 1;
    }
    model.EditRoute(leg, -1, -1, mode, participants);
}

void CVyxWFMapWnd::RemoveRoute(int leg) { model.DeleteRouteAndPartner(leg); }

// The view entry depends on the editor module alone and the rest on the permissions, so the menu
// can come out empty. A document-mode user who may not act is judged by editFlag, as in OpenRoute.
plat::Menu CVyxWFMapWnd::stateMenu() const
{
    plat::Menu menu;
    const MapPermissions p = permissions ? *permissions : MapPermissions{};
    if (stateEditor)
        menu.append(kStrViewState, rscString(kStrViewState));
    if (p.documentMode && p.mayAct) {
        if (p.options & kOptDocumentChanges) {
            menu.append(kStrStateColour, rscString(kStrStateColour));
            if (p.options & kOptRouteChanges) {
                menu.appendSeparator();
                menu.append(kStrNewRoute, rscString(kStrNewRoute));
            }
        }
    } else if (p.editFlag) {
        menu.append(kStrStateColour, rscString(kStrStateColour));
        menu.appendSeparator();
        menu.append(kStrNewRoute, rscString(kStrNewRoute));
    }
    return menu;
}

plat::Menu CVyxWFMapWnd::routeMenu() const
{
    plat::Menu menu;
    const MapPermissions p = permissions ? *permissions : MapPermissions{};
    menu.append(kStrOpenRoute, rscString(kStrOpenRoute));
    // For a document-mode user who may act, both option bits must be set and editFlag is not
    // consulted.
    const bool mayDelete = (p.documentMode && p.mayAct)
        ? (p.options & kOptDocumentChanges) && (p.options & kOptRouteChanges)
        : p.editFlag;
    if (mayDelete) {
        menu.appendSeparator();
        menu.append(kStrDeleteRoute, rscString(kStrDeleteRoute));
    }
    return menu;
}

void CVyxWFMapWnd::StateMenu(int x, int y, int state)
{
    plat::Menu menu = stateMenu();
    if (menu.count() == 0)
        return;
    // TPM_RETURNCMD makes the call return the chosen entry instead of sending a command. The
    // entries use their string numbers as ids, and a dismissed menu falls to the default case.
    switch (plat::trackPopupMenu(menu, plat::TPM_RETURNCMD, x, y, ownerHandle())) {
    case kStrViewState: ViewState(state); break;
    case kStrStateColour: EditStateColour(state); break;
    case kStrNewRoute: StartNewRoute(state); break;
    default: break;
    }
}

void CVyxWFMapWnd::RouteMenu(int x, int y, int leg)
{
    plat::Menu menu = routeMenu();
    switch (plat::trackPopupMenu(menu, plat::TPM_RETURNCMD, x, y, ownerHandle())) {
    case kStrOpenRoute: OpenRoute(leg); break;
    case kStrDeleteRoute: RemoveRoute(leg); break;
    default: break;
    }
}

// ---- Mouse -----------------------------------------------------------------------------

void CVyxWFMapWnd::OnLButtonDown(MapPoint p) { model.draggedState = model.HitState(p); }

void CVyxWFMapWnd::OnMouseMove(UINT keys, MapPoint p)
{
    // Drawing a new route comes before dragging and needs no button held.
    const int source = model.newRouteSource;
    if (source >= 0 && source < static_cast<int>(model.states.size())) {
        CVyxWFMapState& s = *model.states[static_cast<std::size_t>(source)];
        // The count is reset so that each mouse move asks for a port from the same start instead
        // of going on from the previous move.
        s.outgoingUsed = 0;
        model.SetRubberBand(s.NextPort(true), p);
        return;
    }
    const int dragged = model.draggedState;
    // The comparison is exact, so holding Shift or Ctrl as well stops the drag.
    if (keys != kLeftButton || dragged < 0 || dragged >= static_cast<int>(model.states.size()))
        return;
    WorkflowState& e = model.states[static_cast<std::size_t>(dragged)]->entry;
    const LONG oldX = e.lX;
    const LONG oldY = e.lY;
    // The full move is tried first, then the sideways part, then the vertical part, so a blocked
    // state slides along its neighbour. From (100, 100) with the mouse at (150, 130) the tries are
    // (150, 130), (150, 100) and (100, 130).
    const MapPoint tries[] = {{p.x, p.y}, {p.x, oldY}, {oldX, p.y}};
    for (const MapPoint& t : tries) {
        // FindOverlap takes only the state's index, so the trial position has to be in the entry
        // before the test.
        e.lX = t.x;
        e.lY = t.y;
        if (model.FindOverlap(dragged) < 0) {
            model.Relayout(true);
            return;
        }
    }
    // All three positions overlap another state, so the old place is restored.
    e.lX = oldX;
    e.lY = oldY;
}

void CVyxWFMapWnd::OnLButtonUp(MapPoint p)
{
    if (model.newRouteSource >= 0) {
        const int source = model.newRouteSource;
        const int destination = model.HitState(p);
        // Cleared whatever lies under the mouse, so a release over empty ground or over the source
        // state itself ends the mode without a route.
        model.newRouteSource = -1;
        if (destination >= 0 && destination != source)
            model.NewRoute(source, destination);
        // Needed without a new route too, since the picture may still show the rubber band.
        refreshPicture();
    } else {
        model.draggedState = -1;
    }
    // A drag or a new route can change the map's bounds, so the bars are set anew after each
    // release.
    UpdateScrollBars();
}

void CVyxWFMapWnd::OnRButtonUp(MapPoint p)
{
    // While a route is being drawn the right button finishes it like the left one, and no menu
    // opens.
    if (model.newRouteSource >= 0) {
        OnLButtonUp(p);
        return;
    }
    contextMenu(p);
}

void CVyxWFMapWnd::OnLButtonDblClk(MapPoint p) { contextMenu(p); }

void CVyxWFMapWnd::contextMenu(MapPoint p)
{
    const int x = menuAtScreen_ ? menuX_ : p.x;
    const int y = menuAtScreen_ ? menuY_ : p.y;
    // States are asked before routes, so where a state covers a leg, the state's menu opens.
    const int state = model.HitState(p);
    if (state >= 0) {
        StateMenu(x, y, state);
        return;
    }
    const int leg = model.HitRoute(p);
    if (leg >= 0)
        RouteMenu(x, y, leg);
}

void CVyxWFMapWnd::scrollBy(ScrollBar& bar, int code, LONG position, bool horizontalBar)
{
    LONG p = bar.position;
    const LONG limit = bar.maximum;
    // A line step is one unit and a page step is cut off at the ends: at 700 with maximum 1000 and
    // page 560, page down stops at 1000. Codes without a case leave the position as it is.
    switch (code) {
    case kLineUp: if (p > bar.minimum) --p; break;
    case kLineDown: if (p < limit) ++p; break;
    case kPageUp: if (p > bar.minimum) p = std::max(bar.minimum, p - bar.page); break;
    case kPageDown: if (p < limit) p = std::min(limit, p + bar.page); break;
    case kTop: p = bar.minimum; break;
    case kBottom: p = limit; break;
    case kThumbPosition:
    case kThumbTrack: p = position; break;
    default: break;
    }
    // The map moves against the bar: going from 0 to 10 gives -10.
    const LONG moved = bar.position - p;
    bar.position = p;
    if (horizontalBar)
        Scroll(moved, 0);
    else
        Scroll(0, moved);
}

void CVyxWFMapWnd::OnHScroll(int code, LONG position) { scrollBy(horizontal, code, position, true); }
void CVyxWFMapWnd::OnVScroll(int code, LONG position) { scrollBy(vertical, code, position, false); }

} // namespace wfmap
