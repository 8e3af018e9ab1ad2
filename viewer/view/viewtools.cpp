// viewer/view/viewtools.cpp — the annotation tools of the page view.
#include "viewer/view/viewtools.h"

#include "viewer/document/docapp.h"
#include "viewer/document/pageobj.h"
#include "viewer/document/viewfileobject.h"

namespace viewer {
namespace {

using RECT = plat::gdi::RECT;

// The answer of toolOfCommand for a command that picks no drawing tool. It must stay different
// from every tool number, since callers compare against it.
constexpr std::uint16_t kEditsNothing = 0xFFFF;

// Passes the name of an overlay function to the host just before that function is called, when the
// host has set the hook.
void calling(const char* name)
{
    if (toolHost().overlayCall)
        toolHost().overlayCall(name);
}

bool hidden() { return viewHost().annotationsHidden; }

// Null without a document or without an open page, so callers must test the result before using
// it.
CPageObj* shownPage(const CViewView& view)
{
    CViewDoc* doc = view.GetDocument();
    return doc && view.pageHandle ? doc->GetPage(view.CurrentPage()) : nullptr;
}

void overlayError(CViewView& view)
{
    showOverlayError(view.overlay);
}

// The marked rectangle in page units (a point when the mouse just went down).
qzov::OvRect markedInPage(const CViewView& view)
{
    RECT r = view.markedRect;
    view.ClientToPageRect(r);
    return {r.left, r.top, r.right, r.bottom};
}

// Callers check that the view has an overlay before they ask for the count.
std::int32_t numSelected(const CViewView& view)
{
    calling("qzOverlayGetNumSelected");
    return qzOverlayGetNumSelected(view.overlay);
}

bool toolEnabled(CViewView& view)
{
    return view.pageHandle && !annotationsReadOnly(view) && !toolHost().browseMode && !hidden();
}

// Select and note are left out on purpose: runToolCommand handles them separately, because select
// toggles a mode and note depends on what the host offers.
std::uint16_t toolOfCommand(std::uint32_t id)
{
    switch (id) {
    case kCmdToolText: return kToolText;
    case kCmdToolLine: return kToolLine;
    case kCmdToolArrow: return kToolArrow;
    case kCmdToolRectangle: return kToolRectangle;
    case kCmdToolCircle: return kToolCircle;
    case kCmdToolHighlight: return kToolHighlight;
    case kCmdToolStamp: return kToolStamp;
    case kCmdToolPen: return kToolPenStroke;
    case kCmdToolErase: return kToolErase;
    default: return kEditsNothing;
    }
}

// The overlay gets a step count of 0 with Ctrl and 1 without. The page is marked changed only
// after the overlay reports success; a refusal shows its error and repaints nothing.
void zOrder(CViewView& view, bool up, bool ctrl)
{
    qzov::QzOvDisplayInfo record;
    if (!view.overlay || !BuildDisplayRecord(view, record))
        return;
    const std::uint16_t steps = ctrl ? 0 : 1;
    calling(up ? "qzOverlayZOrderUp" : "qzOverlayZOrderDown");
    const bool moved = up ? qzOverlayZOrderUp(view.overlay, &record.working, steps)
                          : qzOverlayZOrderDown(view.overlay, &record.working, steps);
    if (!moved) {
        overlayError(view);
        return;
    }
    DocumentChanged(view);
    view.Invalidate(true);
}

void properties(CViewView& view)
{
    // A selected item goes to the host's own properties, unless a context menu is pending: then
    // the place under the mouse decides first.
    if (!view.contextMenuPending && view.selectedItem) {
        if (toolHost().itemProperties)
            toolHost().itemProperties(view);
        return;
    }
    qzov::QzOvDisplayInfo record;
    if (!view.overlay || !BuildDisplayRecord(view, record))
        return;
    const RECT& m = view.lastMouseRect;
    // BuildDisplayRecord fills in the marked rectangle, but here the last mouse rectangle is what
    // counts, so it is replaced. The device context is also set here, because the builder leaves
    // it at 0.
    record.working = {m.left, m.top, m.right, m.bottom};
    record.deviceContext = view.ClientDcId();
    EndEditing(view);
    if (view.contextMenuPending) {
        calling("qzOverlayIsInRect");
        // The context menu was opened where no annotation lies, so the selected item, if there is
        // one, is meant. The pending flag is cleared so that the next properties command is not
        // taken for a menu's.
        if (!qzOverlayIsInRect(view.overlay, &record)) {
            if (view.selectedItem && toolHost().itemProperties)
                toolHost().itemProperties(view);
            view.contextMenuPending = false;
            return;
        }
    }
    qzov::QzOvRepaint repaint;
    calling("qzOverlaySetProperties");
    // Only -1 counts as failure; any other answer marks the page as changed.
    if (qzOverlaySetProperties(view.overlay, &record, &repaint) == -1)
        overlayError(view);
    else
        DocumentChanged(view);
    RepaintNotify(view, repaint);
    view.contextMenuPending = false;
}

void cancel(CViewView& view)
{
    if (!view.GetDocument() || !shownPage(view))
        return;
    if (toolHost().closeInPlaceItem)
        toolHost().closeInPlaceItem(view);
    qzov::QzOvRepaint repaint;
    if (view.overlay) {
        calling("qzOverlayStopEdit");
        // Stops the edit with 0, where EndEditing passes 1, and does not mark the page as changed.
        qzOverlayStopEdit(view.overlay, 0, &repaint);
    }
    RepaintNotify(view, repaint);
    viewTools(view).current = kToolSelect;
}

} // namespace

// One instance serves every view, so a change to it, such as browseMode, affects them all. Its
// hooks may be empty and are tested before each call.
ToolHost& toolHost() noexcept
{
    static ToolHost host;
    return host;
}

bool annotationsReadOnly(const CViewView& view)
{
    const CPageObj* page = shownPage(view);
    // With no page there is nothing to edit, so the answer is read-only. A page without a file
    // object, on the other hand, can be annotated.
    if (!page)
        return true;
    CViewFileObject* file = page->FileObject();
    if (!file)
        return false;
    // The comment file as it was opened: read-only when asked or when that
    // was all the file allowed.
    return file->ReadOnlyComment() || file->CommentFile().IsReadOnly();
}

// The client area is the destination, and the same area in page units is the source. The record is
// written only after LayoutQuery succeeds, so on false the caller's record is unchanged and must
// not be used.
bool BuildDisplayRecord(CViewView& view, qzov::QzOvDisplayInfo& record)
{
    RECT destination = view.ClientRect();
    RECT source = destination;
    view.ClientToPageRect(source);
    std::uint32_t scale = view.scale;
    if (!view.LayoutQuery(destination, source, scale, true))
        return false;
    record = {};
    record.working = markedInPage(view);
    record.source = {source.left, source.top, source.right, source.bottom};
    record.destination = {destination.left, destination.top, destination.right, destination.bottom};
    record.window = view.handle();
    // Left at 0 here; the callers that need the window's device context set it themselves.
    record.deviceContext = 0;
    record.rotation = view.rotation;
    // The scale counts in thousandths: 1500 over 1000 shows the page at one and a half times its
    // size.
    record.scaleNumerator = static_cast<std::int32_t>(scale);
    record.scaleDenominator = 1000;
    record.interactive = view.active ? 1 : 0;
    return true;
}

void RepaintNotify(CViewView& view, const qzov::QzOvRepaint& repaint)
{
    // The hint only points to the caller's repaint record, which is usually a local, so whoever
    // receives it must not keep it after the call.
    OverlayAreaHint hint{0, &repaint};
    if (view.GetDocument())
        updateAllViews(view.GetDocument(), &view, kHintOverlayArea, &hint);
    else
        view.OnUpdate(&view, kHintOverlayArea, &hint);
    view.Invalidate(true);
}

void DocumentChanged(CViewView& view)
{
    CPageObj* page = shownPage(view);
    // A page that is already modified is not notified again, so a series of edits reports only the
    // first one.
    if (!page || annotationsReadOnly(view) || page->IsModified())
        return;
    page->NotifyChanged();
}

void EndEditing(CViewView& view)
{
    qzov::QzOvRepaint repaint;
    if (view.overlay) {
        calling("qzOverlayStopEdit");
        if (qzOverlayStopEdit(view.overlay, 1, &repaint))
            DocumentChanged(view);
    }
    // Runs even when no edit was open or the view has no overlay; the repaint record then holds
    // its default values.
    RepaintNotify(view, repaint);
}

void SelectTool(CViewView& view, std::uint16_t tool)
{
    ViewTools& tools = viewTools(view);
    // Choosing the active tool again switches it off: with the line tool current, the line command
    // leads back to select. Select mode is cleared only when the tool really changes.
    if (tool == tools.current)
        tool = kToolSelect;
    else
        tools.selectMode = false;
    tools.current = tool;
    EndEditing(view);
    if (view.overlay) {
        calling("qzOverlaySelect");
        // The same arguments as in DeselectAll: the old selection must not carry over to the new
        // tool. The repaint follows below with an empty record.
        qzOverlaySelect(view.overlay, nullptr, nullptr, 0, 0, 1);
    }
    view.selectedItem = nullptr;
    RepaintNotify(view, qzov::QzOvRepaint{});
}

bool CreateAtMarked(CViewView& view)
{
    qzov::QzOvDisplayInfo record;
    if (!view.overlay || !BuildDisplayRecord(view, record))
        return false;
    // Shifts keep a rectangle past the left or top edge where it was drawn.
    RECT r = view.markedRect;
    std::int32_t xShift = 0, yShift = 0;
    view.ClientToPageRect(r, &xShift, &yShift);
    qzov::OvPoint start{r.left + xShift, r.top + yShift};
    record.deviceContext = view.ClientDcId();
    qzov::QzOvRepaint repaint;
    ViewTools& tools = viewTools(view);
    calling("qzOverlayCreate");
    const bool made = qzOverlayCreate(view.overlay, tools.current, &start, &record, &repaint) != 0;
    if (made)
        DocumentChanged(view);
    else
        overlayError(view);
    RepaintNotify(view, repaint);
    // The mark is used up whether or not the annotation was made, so a failed attempt does not
    // leave a rectangle behind.
    view.markedRect = view.markedRect2 = {};
    view.markedItem = nullptr;
    // A tool serves for one annotation unless the user asked to keep it. A pen stroke still being
    // edited is the exception: its tool stays current.
    if (made && !keepTool()) {
        calling("qzOverlayGetBeingEditedType");
        if (qzOverlayGetBeingEditedType(view.overlay) != kToolPenStroke)
            tools.current = kToolSelect;
    }
    return made;
}

// The record must already hold the click's place. With the eraser the click erases and returns;
// with any other tool it changes the selection.
void ClickWithTool(CViewView& view, qzov::QzOvDisplayInfo& record)
{
    if (!view.overlay)
        return;
    qzov::QzOvRepaint repaint;
    const ViewTools& tools = viewTools(view);
    if (tools.current == kToolErase) {
        calling("qzOverlayErase");
        if (qzOverlayErase(view.overlay, &record, &repaint)) {
            RepaintNotify(view, repaint);
            DocumentChanged(view);
        }
        calling("qzOverlayGetBeingErasedType");
        // Unless a pen stroke is being erased, the selection is first emptied and then made anew
        // at the click. The two calls must stay in this order, or the new selection would be
        // cleared at once.
        if (qzOverlayGetBeingErasedType(view.overlay) != kToolPenStroke) {
            calling("qzOverlaySelect");
            qzOverlaySelect(view.overlay, &record, nullptr, 0, 0, 1);
            calling("qzOverlaySelect");
            qzOverlaySelect(view.overlay, &record, nullptr, 1, 0, 0);
        }
        return;
    }
    calling("qzOverlayIsInRectSelected");
    // A click on an annotation that is already selected keeps the whole selection, so several can
    // be handled together. A click elsewhere ends the edit and clears the old selection first.
    if (!qzOverlayIsInRectSelected(view.overlay, &record, 1)) {
        // With the pen tool the open edit goes on across clicks.
        if (tools.current != kToolPenStroke)
            EndEditing(view);
        if (numSelected(view) > 0) {
            calling("qzOverlaySelect");
            if (!qzOverlaySelect(view.overlay, nullptr, &repaint, 0, 0, 1)) {
                overlayError(view);
                return;
            }
            RepaintNotify(view, repaint);
        }
    }
    calling("qzOverlaySelect");
    if (qzOverlaySelect(view.overlay, &record, &repaint, 1, 1, 0)) {
        DocumentChanged(view);
        RepaintNotify(view, repaint);
    } else {
        overlayError(view);
    }
}

// True also when there was nothing to deselect; false means only that the overlay refused, and its
// error has then been shown.
bool DeselectAll(CViewView& view)
{
    if (!view.overlay || numSelected(view) <= 0)
        return true;
    qzov::QzOvRepaint repaint;
    calling("qzOverlaySelect");
    if (!qzOverlaySelect(view.overlay, nullptr, &repaint, 0, 0, 1)) {
        overlayError(view);
        return false;
    }
    RepaintNotify(view, repaint);
    return true;
}

void DeleteSelected(CViewView& view)
{
    if (!view.overlay || numSelected(view) <= 0)
        return;
    qzov::QzOvRepaint repaint;
    calling("qzOverlayDestroySelected");
    if (qzOverlayDestroySelected(view.overlay, &repaint)) {
        DocumentChanged(view);
        RepaintNotify(view, repaint);
    }
    calling("qzOverlaySelectPrev");
    // Asks for the previous annotation whether or not the removal succeeded.
    qzOverlaySelectPrev(view.overlay);
}

void OnEnterKey(CViewView& view)
{
    if (!view.overlay)
        return;
    calling("qzOverlayGetBeingEditedType");
    const std::uint16_t edited = qzOverlayGetBeingEditedType(view.overlay);
    // Only text and note edits end on Enter; for other types the key does nothing here and the
    // current tool stays.
    if (edited != kToolText && edited != kToolNote)
        return;
    qzov::QzOvRepaint repaint;
    calling("qzOverlayStopEdit");
    qzOverlayStopEdit(view.overlay, 1, &repaint);
    RepaintNotify(view, repaint);
    viewTools(view).current = kToolSelect;
}

bool isToolCommand(std::uint32_t id) noexcept
{
    if (toolOfCommand(id) != kEditsNothing)
        return true;
    switch (id) {
    case kCmdToolSelect:
    case kCmdToolNote:
    case kCmdZOrderUp:
    case kCmdZOrderDown:
    case kCmdAnnotationProperties:
    case kCmdDeleteAnnotations:
    case kCmdKeepTool:
    case kCmdCancel: return true;
    default: return false;
    }
}

bool runToolCommand(CViewView& view, std::uint32_t id, bool ctrl)
{
    ViewTools& tools = viewTools(view);
    if (const std::uint16_t tool = toolOfCommand(id); tool != kEditsNothing) {
        SelectTool(view, tool);
        return true;
    }
    switch (id) {
    case kCmdToolSelect:
        EndEditing(view);
        // The command toggles select mode only when select was already the tool; coming from
        // another tool, it just returns to select.
        if (tools.current == kToolSelect)
            tools.selectMode = !tools.selectMode;
        tools.current = kToolSelect;
        return true;
    case kCmdToolNote:
        // Notes are either overlay annotations, chosen like any tool, or items that the host
        // inserts at once. With neither available the command is still taken as handled.
        if (toolHost().noteAnnotations)
            SelectTool(view, kToolNote);
        else if (toolHost().insertNoteItem)
            toolHost().insertNoteItem(view);
        return true;
    case kCmdZOrderUp:
    case kCmdZOrderDown: zOrder(view, id == kCmdZOrderUp, ctrl); return true;
    case kCmdAnnotationProperties: properties(view); return true;
    case kCmdDeleteAnnotations: DeleteSelected(view); return true;
    case kCmdKeepTool: keepTool() = !keepTool(); return true;
    case kCmdHideAnnotations:
        viewHost().annotationsHidden = !viewHost().annotationsHidden;
        // The flag is shared by all views, so the host is asked to update every one of them; it
        // gets -1 when the annotations are now hidden and 0 when they are shown.
        if (toolHost().updateEveryView)
            toolHost().updateEveryView(viewHost().annotationsHidden ? -1 : 0);
        return true;
    case kCmdCancel: cancel(view); return true;
    default: return false;
    }
}

// Asking for a state can change one: when the select tool is disabled, its select mode is switched
// off. That is why the view is not const.
CommandState toolCommandState(CViewView& view, std::uint32_t id)
{
    ViewTools& tools = viewTools(view);
    const auto toolState = [&](std::uint16_t tool) {
        CommandState s;
        s.enabled = toolEnabled(view);
        if (!s.enabled) {
            if (tool == kToolSelect)
                tools.selectMode = false;
            return s;
        }
        s.checked = tools.current == tool && (tool != kToolSelect || !tools.selectMode);
        return s;
    };
    // The eraser is left to the switch below, because it also needs something to erase.
    if (const std::uint16_t tool = toolOfCommand(id); tool != kEditsNothing && tool != kToolErase)
        return toolState(tool);
    switch (id) {
    case kCmdToolSelect: return toolState(kToolSelect);
    case kCmdToolErase: {
        CommandState s = toolState(kToolErase);
        // At least one annotation in the overlay or a selected item is required; otherwise the
        // eraser is neither enabled nor checked.
        const bool something = (view.overlay && qzOverlayGetNumTotal(view.overlay) > 0) || view.selectedItem;
        if (!something)
            s = {};
        return s;
    }
    case kCmdToolNote:
        if (toolHost().noteAnnotations)
            return toolState(kToolNote);
        return {toolHost().noteServerFound && view.CurrentPage() != 0 && !hidden() && !annotationsReadOnly(view), false};
    case kCmdZOrderUp:
    case kCmdZOrderDown: {
        if (toolHost().browseMode || !view.overlay)
            return {};
        const bool atEnd = id == kCmdZOrderUp ? qzOverlayIsZOrderTop(view.overlay) : qzOverlayIsZOrderBottom(view.overlay);
        // Disabled once the overlay reports that the end in that direction has been reached.
        return {!atEnd, false};
    }
    case kCmdAnnotationProperties: {
        if (view.selectedItem)
            return {true, false};
        if (toolHost().browseMode || !view.overlay)
            return {};
        // The cheap tests come first; only with nothing selected is a display record built to look
        // for an annotation under the last mouse position.
        if (qzOverlayGetNumSelected(view.overlay) > 0)
            return {true, false};
        qzov::QzOvDisplayInfo record;
        if (!BuildDisplayRecord(view, record))
            return {};
        const RECT& m = view.lastMouseRect;
        record.working = {m.left, m.top, m.right, m.bottom};
        return {qzOverlayIsInRect(view.overlay, &record) != 0, false};
    }
    case kCmdDeleteAnnotations: return {view.overlay && qzOverlayGetNumSelected(view.overlay) > 0, false};
    case kCmdKeepTool: return {!toolHost().browseMode, keepTool()};
    case kCmdHideAnnotations: return {true, hidden()};
    default: return {};
    }
}

bool annotationCommandState(CViewView* view, std::uint32_t id, bool browseMode, bool& enabled, bool& checked)
{
    enabled = checked = false;
    if (!isToolCommand(id))
        return false;
    // The command is known, so the answer is true, but without a view it stays disabled and
    // unchecked.
    if (!view)
        return true;
    // Must be stored before the state is asked for, as toolCommandState reads browse mode from the
    // shared host and not from an argument.
    toolHost().browseMode = browseMode;
    const CommandState s = toolCommandState(*view, id);
    enabled = s.enabled;
    checked = s.checked;
    return true;
}

bool runAnnotationCommand(CViewView& view, std::uint32_t id, bool ctrl)
{
    return isToolCommand(id) && runToolCommand(view, id, ctrl);
}

} // namespace viewer
