// viewer/view/viewinput.cpp — mouse and keys of the page view.
#include "viewer/view/viewinput.h"

#include "viewer/document/docapp.h"
#include "viewer/document/dochost.h"
#include "viewer/view/viewitems.h"
#include "viewer/view/viewmenu.h"
#include "viewer/view/viewpress.h"
#include "viewer/view/viewscroll.h"
#include "viewer/view/viewtools.h"

#include "platform/menu.h"
#include "platform/messagebox.h"
#include "platform/viewservices.h"
#include "platform/winuser.h"

#include <algorithm>
#include <array>
#include <string>

namespace viewer {
namespace {

using RECT = plat::gdi::RECT;

// Both values are compared with tools.current, and the pen's also with the types the overlay
// library reports as edited or erased, so tool numbers and annotation types share one numbering
// here.
constexpr std::uint16_t kToolPen = 8, kToolEraser = 500;
// A character typed with Alt held.
constexpr plat::UINT kMsgSysChar = 0x0106;
// Stands for no edit in progress. editedType gives it when the view has no overlay, and the
// library's own answer is tested against the same value. Several callers treat an edited type of 0
// the same way.
constexpr std::uint16_t kNothingEdited = 0xFFFF;

bool annotationsShown() { return !viewHost().annotationsHidden; }

// Orders two corners so that left <= right and top <= bottom whichever way the mouse was dragged.
// Anchor (50, 40) with the pointer at (20, 70) gives {20, 40, 50, 70}; a click without a drag
// gives a rectangle of no size.
RECT spanned(std::int32_t ax, std::int32_t ay, std::int32_t x, std::int32_t y)
{
    return {std::min(ax, x), std::min(ay, y), std::max(ax, x), std::max(ay, y)};
}

// The overlay record of the view with the point, in page units, as the
// rectangle of interest.
qzov::QzOvDisplayInfo pointRecord(CViewView& view, std::int32_t x, std::int32_t y)
{
    qzov::QzOvDisplayInfo record;
    view.FillOverlayRecord(record);
    record.deviceContext = view.ClientDcId();
    // The point goes in as a rectangle of no size in client pixels and is converted in place. The
    // result is also left in view.lastMouseRect, so building a record changes the view even when
    // the caller only wants a hit test.
    RECT point{x, y, x, y};
    view.ClientToPageRect(point);
    record.working = {point.left, point.top, point.right, point.bottom};
    view.lastMouseRect = point;
    return record;
}

// The area the overlay library asks to repaint, in every view of the page.
void repaintArea(CViewView& view, const qzov::QzOvRepaint& repaint)
{
    // The hint is a local that points at the caller's repaint, so both are good for this one call
    // of OnUpdate only.
    OverlayAreaHint hint{0, &repaint};
    view.OnUpdate(&view, kHintOverlayArea, &hint);
    view.Invalidate(true);
}

std::uint16_t editedType(const CViewView& view)
{
    return view.overlay ? qzOverlayGetBeingEditedType(view.overlay) : kNothingEdited;
}

// Does nothing unless an annotation is being edited, so callers may run it unconditionally before
// a hit test or a new selection.
void endAnnotationEditing(CViewView& view)
{
    if (!view.overlay || editedType(view) == kNothingEdited)
        return;
    qzov::QzOvRepaint repaint;
    if (qzOverlayStopEdit(view.overlay, 1, &repaint))
        repaintArea(view, repaint);
}

// Selects with no record, which clears the selection. A view without an overlay counts as success,
// so a caller testing the result goes on as if nothing had been selected; false means that the
// library refused.
bool deselectAnnotations(CViewView& view)
{
    if (!view.overlay)
        return true;
    qzov::QzOvRepaint repaint;
    if (!qzOverlaySelect(view.overlay, nullptr, &repaint, 0, 0, 1))
        return false;
    view.Invalidate(true);
    return true;
}

// Offers the current message to the overlay library; true when it took it.
bool toOverlay(CViewView& view, qzov::QzOvDisplayInfo& record, plat::UINT message, std::uintptr_t wParam,
               std::intptr_t lParam)
{
    if (!view.overlay)
        return false;
    // The area is repainted only when the library took the message. On false nothing was drawn
    // again, and the caller may handle the message itself.
    qzov::QzOvRepaint repaint;
    if (!qzOverlayOnMessage(view.overlay, &record, &repaint, message, wParam, lParam))
        return false;
    repaintArea(view, repaint);
    return true;
}

// Packs a point as mouse messages carry it, x in the low word and y in the high word. The masks
// keep a negative x from spilling into y: (-1, 5) gives 0x0005FFFF, and viewInputMessage would
// read that back as -1 and 5.
std::intptr_t pointParam(std::int32_t x, std::int32_t y)
{
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(y) & 0xFFFFu) << 16 |
                                      (static_cast<std::uint32_t>(x) & 0xFFFFu));
}

// A pen stroke begins where the button went down: the pen takes its points
// from mouse moves alone, so the press is handed to it as the stroke's first
// move. Without it the stroke began at the first move the mouse reported,
// and a quick stroke lost its first stretch.
void penStrokeStartsAt(CViewView& view, std::int32_t x, std::int32_t y)
{
    if (!view.overlay || editedType(view) != kToolPen)
        return;
    qzov::QzOvDisplayInfo record = pointRecord(view, x, y);
    qzOverlayOnMessage(view.overlay, &record, nullptr, kMsgMouseMove, kMouseLeft, pointParam(x, y));
}

// The presses running on the user-interface thread (a press's loop may
// dispatch another view's press), and what waits for the last one's end.
struct Presses {
    // The depth of nested presses, not a flag: a press dispatched from another's loop makes it 2,
    // and the waiting messages stay put until it is back at 0.
    int running = 0;
    struct After {
        plat::WindowHandle window;
        plat::UINT message;
        plat::WPARAM wParam;
        // Lets postAfterPress find a duplicate; window, message and wParam must all match for two
        // entries to count as one.
        bool operator==(const After&) const = default;
    };
    std::vector<After> after;
};

Presses& presses() noexcept
{
    static Presses p;
    return p;
}

class PressScope {
public:
    PressScope() noexcept { ++presses().running; }
    ~PressScope()
    {
        Presses& p = presses();
        if (--p.running > 0)
            return;
        // The list is taken out of the shared state before the first message is posted, so the
        // loop runs over its own copy and the next press starts with an empty list. The messages
        // go out in the order they were asked for, with an lParam of 0.
        const std::vector<Presses::After> after = std::move(p.after);
        p.after.clear();
        for (const Presses::After& a : after)
            plat::postMessage(a.window, a.message, a.wParam, 0);
    }
    PressScope(const PressScope&) = delete;
    PressScope& operator=(const PressScope&) = delete;
};

} // namespace

// False means that no press is running and nothing was kept, so the caller has to act itself. True
// means that the message will be posted when the outermost press ends, also when the same one was
// already waiting.
bool postAfterPress(plat::WindowHandle window, plat::UINT message, plat::WPARAM wParam)
{
    Presses& p = presses();
    if (p.running == 0)
        return false;
    const Presses::After a{window, message, wParam};
    // A close asked twice during one press asks once.
    if (std::find(p.after.begin(), p.after.end(), a) == p.after.end())
        p.after.push_back(a);
    return true;
}

// The tool state belongs to the document, so all views of one document share the current tool.
// Views without a document share one static state, which lets callers use the reference without a
// null test.
ViewTools& viewTools(const CViewView& view) noexcept
{
    static ViewTools withoutDocument;
    return view.GetDocument() ? view.GetDocument()->toolState : withoutDocument;
}

bool& keepTool() noexcept
{
    static bool keep = false;
    return keep;
}

// The cases are tried in order: another stroke of the pen annotation being edited, a new
// annotation for a drawing tool, the annotation under the pointer, and last the start of a marking
// rectangle. Each earlier case returns, so marking starts only when none of them took the press.
void OnLButtonDown(CViewView& view, std::int32_t x, std::int32_t y)
{
    if (!view.pageHandle)
        return;
    ViewTools& tools = viewTools(view);
    qzov::QzOvDisplayInfo record = pointRecord(view, x, y);
    const bool shown = annotationsShown();
    // The pen is still editing its annotation, so the stroke is added to that one and no new
    // annotation is made. The press goes to the library before the first move.
    if (shown && tools.current == kToolPen && editedType(view) == kToolPen) {
        view.penCapture = true;
        toOverlay(view, record, kMsgLButtonDown, kMouseLeft, pointParam(x, y));
        penStrokeStartsAt(view, x, y);
        return;
    }
    if (shown && view.overlay && tools.current != 0 && tools.current != kToolEraser) {
        // A drawing tool starts a new annotation at the point.
        if (!isEmptyRect(view.markedRect))
            view.ToggleMarkedRect();
        if (tools.current == kToolPen)
            view.penCapture = true;
        EndEditing(view);
        // CreateAtMarked is given the press as a rectangle of no size. It is cleared straight
        // after, whether or not the annotation was made, so that no mark is left on the page.
        view.markedRect = {x, y, x, y};
        const bool made = CreateAtMarked(view);
        view.markedRect = {};
        if (made && tools.current == kToolPen)
            penStrokeStartsAt(view, x, y);
        return;
    }
    if (!isEmptyRect(view.markedRect))
        view.ToggleMarkedRect();
    // The anchor stays fixed for the whole drag; OnMouseMove and EndMarking span the rectangle
    // from it to the pointer.
    view.markAnchorX = x;
    view.markAnchorY = y;
    view.markedRect = {x, y, x, y};
    if (!tools.selectMode && shown && view.overlay) {
        if (qzOverlayIsInRect(view.overlay, &record)) {
            qzov::QzOvRepaint repaint;
            const bool done = tools.current == kToolEraser ? qzOverlayErase(view.overlay, &record, &repaint) != 0
                                                           : qzOverlaySelect(view.overlay, &record, &repaint, 1, 1, 0) != 0;
            // The annotation selected (and moved, when the mouse dragged it)
            // or erased is a change of the document, to be saved.
            if (done) {
                repaintArea(view, repaint);
                DocumentChanged(view);
            }
            return;
        }
        if (tools.current != kToolPen)
            endAnnotationEditing(view);
        // A refused deselection or a tool other than 0 ends the press here. The eraser pressed on
        // an empty spot therefore does not start a marking rectangle.
        if (!deselectAnnotations(view) || tools.current != 0)
            return;
    }
    view.marking = true;
}

void OnMouseMove(CViewView& view, std::uint32_t flags, std::int32_t x, std::int32_t y)
{
    ViewTools& tools = viewTools(view);
    if (annotationsShown() && view.overlay) {
        // With the button held the eraser takes the move even when it hits nothing, so the move
        // never reaches the marking code below.
        if (tools.current == kToolEraser && (flags & kMouseLeft)) {
            qzov::QzOvDisplayInfo record = pointRecord(view, x, y);
            qzov::QzOvRepaint repaint;
            if (qzOverlayErase(view.overlay, &record, &repaint))
                repaintArea(view, repaint);
            return;
        }
        if (view.penCapture && tools.current == kToolPen) {
            // The right and bottom edges are outside: in a client area 400 wide, x = 399 still
            // draws and x = 400 does not. Leaving the area ends the stroke as a release would,
            // which clears penCapture, so coming back with the button still down does not resume
            // it.
            const RECT c = view.ClientRect();
            if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) {
                qzov::QzOvDisplayInfo record = pointRecord(view, x, y);
                qzOverlayOnMessage(view.overlay, &record, nullptr, kMsgMouseMove, flags, pointParam(x, y));
            } else {
                OnLButtonUp(view, x, y);
            }
            return;
        }
    }
    if (view.marking) {
        // The rectangle is toggled once with its old corners and once with the new ones. The calls
        // must stay on either side of the assignment, or the old outline would not be the one
        // toggled back.
        view.ToggleMarkedRect();
        view.markedRect = spanned(view.markAnchorX, view.markAnchorY, x, y);
        view.ToggleMarkedRect();
    }
}

void OnLButtonUp(CViewView& view, std::int32_t x, std::int32_t y)
{
    ViewTools& tools = viewTools(view);
    if (!annotationsShown() || (tools.current != kToolPen && tools.current != kToolEraser)) {
        EndMarking(view, x, y);
        return;
    }
    if (tools.current == kToolPen) {
        // The stroke has already ended, for instance because the pointer left the client area, so
        // this release must not reach the library as a second end.
        if (!view.penCapture)
            return;
        view.penCapture = false;
    }
    qzov::QzOvDisplayInfo record = pointRecord(view, x, y);
    toOverlay(view, record, kMsgLButtonUp, 0, pointParam(x, y));
    if (tools.current == kToolPen)
        return;
    // Only the eraser gets this far. A selected annotation under the pointer is destroyed on
    // release, except when the type being erased is the pen's, which is left as the erasing moves
    // made it.
    if (view.overlay && qzOverlayIsInRectSelected(view.overlay, &record, 1)) {
        if (qzOverlayGetBeingErasedType(view.overlay) == kToolPen)
            return;
        qzov::QzOvRepaint repaint;
        if (qzOverlayDestroySelected(view.overlay, &repaint))
            repaintArea(view, repaint);
        return;
    }
    EndMarking(view, x, y);
}

// Does nothing when no marking is running, so the release and the right click can both call it.
// The marking becomes the view's marked rectangle if it overlaps the page's place in the client
// area, and is dropped otherwise.
void EndMarking(CViewView& view, std::int32_t x, std::int32_t y)
{
    if (!view.marking)
        return;
    view.marking = false;
    view.markedRect2 = view.markedRect;
    const RECT r = spanned(view.markAnchorX, view.markAnchorY, x, y);
    RECT destination = view.ClientRect();
    RECT source = destination;
    view.ClientToPageRect(source);
    std::uint32_t scale = view.scale;
    const bool laidOut = view.LayoutQuery(destination, source, scale, false);
    // Rectangles that merely share an edge do not touch: with the page ending at 400, a marking
    // from 400 to 450 fails 400 < 400 and is dropped.
    const bool touches = laidOut && r.left < destination.right && destination.left < r.right &&
                         r.top < destination.bottom && destination.top < r.bottom;
    if (touches) {
        view.markedRect = r;
    } else {
        // Toggled before it is cleared, since the toggle needs the corners of the outline it is to
        // act on.
        view.ToggleMarkedRect();
        view.markedRect = {};
    }
}

// The menu of the annotation under the pointer, its properties item named
// after the annotation when it has a name.
plat::Menu annotationContextMenu(const CViewView& view, const std::string& name)
{
    plat::Menu menu;
    menu.append(kCmdZOrderUp, "Bring &Forward");
    menu.append(kCmdZOrderDown, "Send &Backward");
    menu.appendSeparator();
    menu.append(kCmdDeleteAnnotations, "&Delete");
    std::string properties = "&Properties...";
    if (!name.empty()) {
        // The name takes the place of the text's %s.
        properties = documentText(kStrNamedAnnotationProperties, "%s &Properties...");
        // Only the first %s is replaced: the name Stamp gives "Stamp &Properties..." with the
        // default text. A text without %s is used as it stands, without the name.
        if (const std::size_t at = properties.find("%s"); at != std::string::npos)
            properties.replace(at, 2, name);
    }
    menu.append(kCmdAnnotationProperties, properties);
    updatePageMenu(&view, menu);
    return menu;
}

void OnRButtonDown(CViewView& view, std::int32_t x, std::int32_t y)
{
    CloseInPlaceItem(view);
    // A marking still being dragged is finished first, so that the test below sees its final
    // rectangle and a right click inside it can zoom to it.
    EndMarking(view, x, y);
    const RECT& m = view.markedRect;
    if (!isEmptyRect(m) && x >= m.left && x < m.right && y >= m.top && y < m.bottom) {
        // The marked rectangle stays set while the zoom command runs and is cleared only
        // afterwards. Note that m refers to the view's own field, not to a copy.
        runZoomScrollCommand(view, kCmdZoomToMarked);
        view.markedRect = {};
        return;
    }
    // The menu needs screen coordinates. The real cursor position is preferred; if it cannot be
    // had, the click is offset by the view's place.
    int sx = x, sy = y;
    if (!plat::cursorPosition(&sx, &sy)) {
        const plat::Rect at = view.rect();
        sx = at.x + x;
        sy = at.y + y;
    }
    const auto track = [&](plat::Menu& menu) {
        // TPM_RETURNCMD makes the call return the chosen command instead of sending it to the
        // window. Closing the menu without a choice gives 0, which the callers test for.
        return plat::trackPopupMenu(menu, plat::TPM_RIGHTBUTTON | plat::TPM_RETURNCMD, sx, sy, view.handle());
    };
    if (annotationsShown()) {
        qzov::QzOvDisplayInfo record = pointRecord(view, x, y);
        // A right click ends the annotation being edited (a pen stroke too)
        // and goes back to tool 0.
        if (const std::uint16_t edited = editedType(view); edited != 0 && edited != kNothingEdited) {
            // Without this, later mouse moves could still be taken for parts of the stroke that is
            // ended here.
            if (edited == kToolPen)
                view.penCapture = false;
            viewTools(view).current = 0;
        }
        endAnnotationEditing(view);
        if (view.overlay && qzOverlayIsInRect(view.overlay, &record)) {
            // The menu's commands act on the selection: the annotation
            // clicked is selected first (not dragged, as a left press would).
            if (!qzOverlayIsInRectSelected(view.overlay, &record, 1) && deselectAnnotations(view)) {
                qzov::QzOvRepaint repaint;
                if (qzOverlaySelect(view.overlay, &record, &repaint, 1, 0, 0))
                    repaintArea(view, repaint);
            }
            // The array is zeroed and one byte longer than the limit passed, so a name of 50
            // characters still ends in a zero.
            std::array<char, 51> name{};
            if (!qzOverlayInRectGetName(view.overlay, &record, name.data(), 50))
                name[0] = '\0';
            plat::Menu menu = annotationContextMenu(view, name.data());
            view.contextMenuPending = true;
            // Its own commands (order, delete, properties) are the
            // Annotate menu's; the rest are the page menu's.
            if (const plat::UINT chosen = track(menu); chosen && !runToolCommand(view, chosen))
                runPageMenuCommand(view, chosen);
            return;
        }
        if (ItemContextMenu(view, x, y, sx, sy))
            return;
    }
    // The view menu at the pointer, its items as the view's states say (the
    // owner's menu update); the command chosen runs on this view.
    plat::Menu menu = pageViewMenu(documentHost().inPlace);
    if (const plat::UINT chosen = track(menu))
        runPageMenuCommand(view, chosen);
}

void OnLButtonDblClk(CViewView& view, std::int32_t x, std::int32_t y)
{
    view.markedRect = {};
    ViewTools& tools = viewTools(view);
    if (tools.selectMode || !annotationsShown() || !view.overlay)
        return;
    qzov::QzOvDisplayInfo record = pointRecord(view, x, y);
    // Only an annotation already selected under the pointer can be opened for editing, and only if
    // the library allows it; otherwise the double click does no more than clear the marked
    // rectangle.
    if (!qzOverlayIsInRectSelected(view.overlay, &record, 1) || !qzOverlayCanEdit(view.overlay, &record.working))
        return;
    if (!qzOverlayEdit(view.overlay, &record)) {
        std::uint16_t level = 0;
        const std::int32_t code = qzOverlayGetLastError(view.overlay, &level);
        const char* text = code ? qzOverlayGetErrorString(view.overlay, code) : nullptr;
        if (text && viewHost().messageBox)
            viewHost().messageBox(text, plat::MB_ICONEXCLAMATION);
        return;
    }
    // The current tool follows the annotation now being edited. For a pen annotation it becomes 8,
    // so the next press in OnLButtonDown adds a stroke to it.
    tools.current = qzOverlayGetBeingEditedType(view.overlay);
}

void OnKeyDown(CViewView& view, int key, std::uint32_t repeat, bool ctrl)
{
    if (view.overlay) {
        qzov::QzOvDisplayInfo record;
        view.FillOverlayRecord(record);
        record.deviceContext = view.ClientDcId();
        // Read before the key is offered to the library, since handling the key may change what is
        // being edited, and the test below needs the earlier state.
        const std::uint16_t edited = editedType(view);
        if (toOverlay(view, record, kMsgKeyDown, static_cast<std::uintptr_t>(key), static_cast<std::intptr_t>(repeat)))
            return;
        // While type 1 or 10 is being edited, plus and minus must not zoom the page, even when the
        // library did not take the key.
        if ((key == kVkAdd || key == kVkSubtract) && (edited == 1 || edited == 10))
            return;
    }
    const bool several = repeat >= 2;
    const auto repeated = [&](std::uint32_t line, std::uint32_t page) {
        if (several)
            view.SetRedraw(false);
        // A repeat count of 0 still scrolls once. From 2 on, redrawing is switched off first so
        // that the steps do not each paint; OnKeyUp switches it on again when the arrow key is
        // released.
        for (std::uint32_t i = 0; i < std::max<std::uint32_t>(repeat, 1); ++i)
            runZoomScrollCommand(view, ctrl ? page : line);
    };
    switch (key) {
    case kVkEnd: view.runCommand(kCmdLastPage); break;
    case kVkHome: view.runCommand(kCmdFirstPage); break;
    case kVkLeft: repeated(kCmdScrollLineLeft, kCmdScrollPageLeft); break;
    case kVkUp: repeated(kCmdScrollLineUp, kCmdScrollPageUp); break;
    case kVkRight: repeated(kCmdScrollLineRight, kCmdScrollPageRight); break;
    case kVkDown: repeated(kCmdScrollLineDown, kCmdScrollPageDown); break;
    case kVkDelete: DeleteSelected(view); break;
    case kVkAdd: ZoomIn(view, std::max<std::uint32_t>(repeat, 1)); break;
    case kVkSubtract: ZoomOut(view, std::max<std::uint32_t>(repeat, 1)); break;
    default: break;
    }
}

void OnKeyUp(CViewView& view, int key)
{
    // Arrow keys that served an edit did not scroll the page, so the scroll is ended, in both
    // directions, only when nothing is being edited.
    const std::uint16_t edited = editedType(view);
    if ((edited == 0 || edited == kNothingEdited) &&
        (key == kVkLeft || key == kVkUp || key == kVkRight || key == kVkDown)) {
        view.SetRedraw(true);
        OnScroll(view, false, kScrollEnd, 0);
        OnScroll(view, true, kScrollEnd, 0);
    }
}

// Returns how many files were added. Names that are empty or too long are skipped, while the first
// file the document refuses ends the loop; those added before it stay and are counted.
int OnDropFiles(CViewView& view, const std::vector<std::string>& files)
{
    CViewDoc* doc = view.GetDocument();
    if (!doc)
        return 0;
    const std::uint16_t before = doc->TotalPages();
    int added = 0;
    for (const std::string& path : files) {
        if (path.empty() || path.size() > kDroppedPathLimit)
            continue;   // a name cut to the limit would open another file
        if (!doc->AddFileToDocument(path.c_str(), nullptr)) {
            const std::string text = engineErrorText();
            if (!text.empty() && viewHost().messageBox)
                viewHost().messageBox(text, plat::MB_ICONEXCLAMATION);
            break;
        }
        ++added;
    }
    if (static_cast<std::uint32_t>(before) + 1 < doc->TotalPages())
        view.OpenPage(static_cast<std::uint16_t>(before + 1));
    return added;
}

bool viewInputMessage(CViewView& view, plat::UINT message, std::uintptr_t wParam, std::intptr_t lParam)
{
    // The cast to 16 bits restores the sign: a low word of 0xFFFF is -1, a point just left of the
    // view, not 65535.
    const std::int32_t x = static_cast<std::int16_t>(lParam & 0xFFFF);
    const std::int32_t y = static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
    switch (message) {
    case kMsgLButtonDown: {
        // Lives until OnLButtonDown has returned, so whatever postAfterPress collected meanwhile
        // is posted only after the view is no longer in use by the press.
        const PressScope press;
        OnLButtonDown(view, x, y);
        return true;
    }
    case kMsgLButtonUp: OnLButtonUp(view, x, y); return true;
    case kMsgMouseMove: OnMouseMove(view, static_cast<std::uint32_t>(wParam), x, y); return true;
    case kMsgRButtonDown: OnRButtonDown(view, x, y); return true;
    case kMsgLButtonDblClk: OnLButtonDblClk(view, x, y); return true;
    case kMsgKeyDown:
        // The repeat count in lParam's low word.
        OnKeyDown(view, static_cast<int>(wParam & 0xFFFF), static_cast<std::uint32_t>(lParam & 0xFFFF),
                  plat::keyHeld(plat::VK_CONTROL));
        return true;
    case kMsgKeyUp: OnKeyUp(view, static_cast<int>(wParam & 0xFFFF)); return true;
    case kMsgSysChar:
        // Alt+Enter ends a text or note edit; the character then goes on.
        if (wParam == 13)
            OnEnterKey(view);
        return false;
    case kMsgChar: {
        // The platform hands Alt+Enter over as the character with Alt held.
        if (wParam == 13 && plat::keyHeld(plat::VK_MENU)) {
            OnEnterKey(view);
            return false;
        }
        qzov::QzOvDisplayInfo record;
        view.FillOverlayRecord(record);
        record.deviceContext = view.ClientDcId();
        // The result is not used: a character counts as handled here whether or not the overlay
        // library took it.
        toOverlay(view, record, kMsgChar, wParam, lParam);
        return true;
    }
    case kMsgHScroll:
    case kMsgVScroll:
        // The scroll code is the low word of wParam and the position is what lies above it, as the
        // Windows scroll messages pack them.
        OnScroll(view, message == kMsgVScroll, static_cast<int>(wParam & 0xFFFF),
                 static_cast<std::int32_t>(wParam >> 16));
        return true;
    default: return false;
    }
}

} // namespace viewer
