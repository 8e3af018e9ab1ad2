// viewer/overlays/qzoverlay.cpp — the manager's C interface.
//
// Each call first finds the manager of its handle and clears the error
// record that selects; failures record (code, detail identifier) there.

#include "viewer/overlays/qzoverlay.h"

#include "viewer/overlays/manager.h"
#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/tracker.h"

#include "viewer/engines/manager/devicecontext.h"

#include "platform/gdisurface.h"
#include "platform/messagebox.h"
#include "platform/slot.h"
#include "platform/winuser.h"
#include "platform/viewservices.h"
#include "platform/window.h"

#include <algorithm>
#include <cstring>
#include <exception>

using namespace qzov;

namespace {

// Where each call records its failures.
enum Detail : unsigned {
    // Where a failure passes 0 in place of one of these, the code alone tells what went wrong.
    kAtDeInit = 813,
    kAtCreate = 814,
    kAtCreateFactory = 815,
    kAtDestroySelected = 816,
    kAtInRectGetName = 817,
    kAtIsInRect = 818,
    kAtSelect = 819,
    kAtSelectNext = 820,
    kAtSelectPrev = 821,
    kAtZOrderUp = 822,
    kAtZOrderDown = 823,
    kAtIsZOrderTop = 824,
    kAtIsZOrderBottom = 825,
    kAtDraw = 826,
    kAtNumSelected = 827,
    kAtNumTotal = 828,
    kAtCanEdit = 829,
    kAtEdit = 830,
    kAtStopEdit = 831,
    kAtBeingEditedType = 832,
    kAtSetProperties = 833,
    kAtErase = 836,
    kAtBeingErasedType = 837,
    kAtObjInRectGetName = 874,
    // Shared by selecting an annotation by index and by asking for the selected index.
    kAtSelectedIndex = 875,
};

// Message boxes of the manager (texts of the language library).
constexpr unsigned kMayNotDeleteText = 26;
constexpr unsigned kMayNotMoveText = 39;

// These are the Win32 message numbers, so a host can pass its window messages to
// qzOverlayOnMessage as they come.
constexpr std::uint32_t kSetCursorMessage = 0x20;
constexpr std::uint32_t kKeyDownMessage = 0x100;
constexpr std::uint32_t kCharMessage = 0x102;
constexpr std::uint32_t kMouseMoveMessage = 0x200;
constexpr std::uint32_t kLButtonDownMessage = 0x201;
constexpr std::uint32_t kLButtonUpMessage = 0x202;

// One list serves all managers; it also holds the library's own record, used when there is no
// manager.
CqzOvErrorList& errors() { return ovApp().errors; }

// The annotation the last qzOverlayIsInRect hit, for the name calls after it.
CqzOvBase* lastHitAnnotation = nullptr;

// Error codes of the manager beside those of the library state.
enum ManagerError : std::int32_t {
    kErrNoWindow = 2,
    kErrUnreadableDisplayInfo = 4,
    kErrNothingThere = 5,
    kErrNoAnnotations = 7,
    kErrNothingSelected = 9,
    kErrNotEditing = 10,
    kErrIsEditing = 12,
    kErrBadImageSize = 23,
    kErrNotDeletable = 26,
    kErrIndexOutOfRange = 33,
    kErrNameNotLoaded = 35,
    kErrPointOutsideImage = 36,
    kErrNotEditable = 41,
    kErrNotVisible = 42,
};

// The manager of a handle, with its record (or the library's) cleared.
CqzOvManager* enter(QZOV_HANDLE handle)
{
    // An unknown handle gives null, and then it is the library's record that is cleared. Callers
    // must test the result before using it.
    CqzOvManager* m = CqzOvManager::fromHandle(handle);
    errors().clear(m);
    return m;
}

// The error is recorded in the manager's record, or the library's when the
// manager is null; the call's failure value is returned.
template <class T>
T fail(CqzOvManager* m, std::int32_t code, unsigned detail, T result)
{
    // The result only passes through, so a caller can record and return in one statement. Its type
    // fixes T, which is why a call returning a pointer or a narrow integer names T itself.
    errors().record(m, code, static_cast<int>(detail));
    return result;
}

void emptyRepaint(QzOvRepaint* repaint)
{
    // Done before the checks that can fail, so that a failing call does not leave the host with
    // the rectangles of an earlier one. A null record is allowed.
    if (repaint)
        *repaint = QzOvRepaint{};
}

void fillRepaint(CqzOvBase* a, QzOvRepaint* repaint)
{
    // Null on either side is ignored, so callers may pass the result of a lookup that found
    // nothing.
    if (a && repaint)
        a->FillRepaintRecord(repaint);
}

// After a selection goes, the window under the cursor is asked again which
// cursor it shows.
void refreshCursor()
{
    // The position itself is not used; only a failure to read it matters, and then no window is
    // asked.
    int x = 0, y = 0;
    if (!plat::cursorPosition(&x, &y))
        return;
    if (const plat::WindowHandle w = plat::activeWindow())
        plat::sendMessage(w, kSetCursorMessage, w.id, 1);
}

void showMessage(const QzOvDisplayInfo& info, unsigned textId)
{
    // The text comes from the language library by its number, and the box belongs to the window of
    // the display record given.
    plat::messageBox(info.window, ovApp().String(static_cast<int>(textId)), "", plat::MB_OK | plat::MB_ICONEXCLAMATION);
}

// Exceptions never cross the C interface.
template <class T, class F>
T guarded(T onError, F&& f) noexcept
{
    try {
        // A caught exception records no code here: the caller gets the failure value, and the
        // error record stays as the body left it.
        return f();
    } catch (...) {
        return onError;
    }
}

// Where the host draws: the surface of the record's device context.
plat::gdi::Dc* viewDcOf(const QzOvDisplayInfo& info)
{
    // A device context id that resolves to nothing gives null, which qzOverlayDraw accepts: it
    // then only leaves out the saving and restoring.
    const qzimg::DeviceContext* dc = plat::Slot<qzimg::DeviceContext>::fromId(info.deviceContext).get();
    return dc ? dc->surface : nullptr;
}

// The annotation hit at the record's working rectangle (prefer selected).
int hitAt(CqzOvManager& m, const QzOvDisplayInfo* info)
{
    // Without a record both the rectangle and the display information go in as null. A negative
    // answer means nothing was hit.
    return m.hitTest(info ? &info->working : nullptr, info, true);
}

} // namespace

extern "C" {

QZOV_HANDLE qzOverlayInitImage(std::int32_t width, std::int32_t height)
{
    return guarded<QZOV_HANDLE>(0, [&]() -> QZOV_HANDLE {
        // No manager exists yet, so failures of this call go to the library's record, which is
        // read with a handle that names no manager.
        errors().clear(nullptr);
        if (width <= 0 || height <= 0)
            return fail<QZOV_HANDLE>(nullptr, kErrBadImageSize, 0, 0);
        // Held by a unique_ptr until the end, so a failed preparation or an exception deletes the
        // half-made manager.
        auto m = std::make_unique<CqzOvManager>();
        m->width = width;
        m->height = height;
        if (!ovApp().PrepareForManager(m.get()))
            return 0;
        m->initialised = 1;
        // The manager needs its entry here before the handle goes out: qzOverlayGetLastError
        // answers -1 for a manager it cannot find in the list.
        errors().add(m.get());
        ovApp().BindObjectFileFunctions();
        // From here the handle stands for ownership; qzOverlayDeInitImage deletes the manager.
        return m.release()->handle();
    });
}

std::int32_t qzOverlayDeInitImage(QZOV_HANDLE handle)
{
    return guarded(0, [&] {
        CqzOvManager* m = enter(handle);
        if (!m)
            return fail(nullptr, kErrInvalidManager, kAtDeInit, 0);
        // Taken out of the error list first, so the list never holds a manager that is already
        // deleted.
        errors().remove(m);
        delete m;
        return 1;
    });
}

std::int32_t qzOverlayGetLastError(QZOV_HANDLE handle, std::uint16_t* severity)
{
    // Looks the manager up without enter(), which would clear the very record the caller is asking
    // for.
    CqzOvManager* m = CqzOvManager::fromHandle(handle);
    if (m && !errors().find(m))
        return -1;
    // For a handle without a manager m is null, and the library's record is read.
    const OvErrorRecord& r = errors().select(m);
    if (severity)
        *severity = r.severity;
    return r.code;
}

const char* qzOverlayGetErrorString(QZOV_HANDLE handle, std::int32_t code)
{
    return errors().errorString(CqzOvManager::fromHandle(handle), code);
}

std::int32_t qzOverlayCreate(QZOV_HANDLE handle, std::uint16_t type, const OvPoint* start,
                             const QzOvDisplayInfo* info, QzOvRepaint* repaint)
{
    return guarded(0, [&] {
        CqzOvManager* m = enter(handle);
        emptyRepaint(repaint);
        if (!m)
            return fail(nullptr, kErrInvalidManager, kAtCreate, 0);
        if (!info)
            return fail(m, kErrUnreadableDisplayInfo, kAtCreate, 0);
        if (!plat::isWindow(info->window))
            return fail(m, kErrNoWindow, kAtCreate, 0);
        // A start point given by the host is taken as it is; the cursor position is only asked for
        // when there is none.
        OvPoint at{};
        if (start) {
            at = *start;
        } else if (plat::cursorPosition(&at.x, &at.y)) {
            // The cursor in the view window's client pixels.
            if (const plat::Window* w = plat::windowFromHandle(info->window)) {
                at.x -= w->rect().x;
                at.y -= w->rect().y;
            }
        }
        // The far edges are outside: an image 640 wide takes x from 0 to 639.
        if (at.x < 0 || at.x >= m->width || at.y < 0 || at.y >= m->height)
            return fail(m, kErrPointOutsideImage, 0, 0);

        // The flag is up only while the factory runs.
        m->creatingNow = 1;
        int drag = 0;
        CqzOvBase* a = ovApp().MakeAnnotation(m, type, kAtCreateFactory, &drag);
        m->creatingNow = 0;
        if (!a) {
            // A null annotation is either a failure or a cancelled creation. The manager's flag
            // tells them apart and becomes the return value; it is reset so that the next creation
            // does not find it.
            const std::int32_t cancelled = m->cancelled;
            m->cancelled = 0;
            return cancelled;
        }
        a->SetDisplayInfo(*info);
        // Comes after SetDisplayInfo, which brings the host's own working rectangle: tracking has
        // to start from an empty rectangle at the creation point.
        a->display.working = OvRect{at.x, at.y, at.x, at.y};
        // The annotation is not in the list yet. While this pointer is set, qzOverlayDraw goes on
        // to draw even when the list is empty.
        m->inCreation = a;
        const int made = a->TrackCreate(drag, 0, repaint);
        m->inCreation = nullptr;
        // TrackCreate has three outcomes: -1 drops the annotation but the call still succeeds, 0
        // drops it and the call fails, and anything else keeps it.
        if (made == -1) {
            delete a;
            return 1;
        }
        if (made == 0) {
            delete a;
            return 0;
        }
        // The manager's list takes the annotation over; from here on this function no longer
        // deletes it.
        m->append(a);
        // The selection of before goes first, because only one annotation is selected at a time.
        const int before = m->currentSelection();
        if (before >= 0)
            m->selectIndex(before, false, true);
        // The new annotation is the last entry: with three already there its index is 3.
        const int last = m->count() - 1;
        m->selectIndex(last, true, false);
        // An annotation that cannot be edited counts as made; for one that can, the start of its
        // edit decides the result.
        std::int32_t result = 1;
        if (a->CanBeginEdit())
            result = a->BeginEdit();
        // The selection was only needed while the edit was started; a creation ends with nothing
        // selected.
        m->selectIndex(last, false, false);
        if (result)
            fillRepaint(a, repaint);
        return result;
    });
}

std::int32_t qzOverlayDestroySelected(QZOV_HANDLE handle, QzOvRepaint* repaint)
{
    return guarded(0, [&] {
        CqzOvManager* m = enter(handle);
        emptyRepaint(repaint);
        if (!m)
            return fail(nullptr, kErrInvalidManager, kAtDestroySelected, 0);
        if (m->annotations.empty())
            return fail(m, kErrNoAnnotations, kAtDestroySelected, 0);
        if (m->currentSelection() < 0)
            return fail(m, kErrNothingSelected, kAtDestroySelected, 0);
        CqzOvBase* refused = nullptr;
        // On refusal, refused names the annotation that may not be deleted, and the message opens
        // over that one's window. It is read only in this branch.
        if (!m->deleteSelected(repaint, &refused)) {
            showMessage(refused->display, kMayNotDeleteText);
            return 0;
        }
        refreshCursor();
        return 1;
    });
}

std::int32_t qzOverlayIsInRect(QZOV_HANDLE handle, const QzOvDisplayInfo* info)
{
    return guarded(0, [&] {
        CqzOvManager* m = enter(handle);
        // Forgotten before any check, so after a failing call the name functions and
        // qzOverlayIsInRectSelected find null and not an older hit.
        lastHitAnnotation = nullptr;
        if (!m)
            return fail(nullptr, kErrInvalidManager, kAtIsInRect, 0);
        if (m->annotations.empty())
            return fail(m, kErrNoAnnotations, kAtIsInRect, 0);
        // Unlike hitAt, this takes the preference for the selected annotation from the
        // application, where qzOverlayIsInRectSelected sets it for one call.
        const int i = m->hitTest(info ? &info->working : nullptr, info, ovApp().preferSelected != 0);
        CqzOvBase* a = m->at(i);
        if (!a)
            return fail(m, kErrNothingThere, kAtIsInRect, 0);
        if (!a->IsVisible())
            return fail(m, kErrNotVisible, 0, 0);
        // Set only for a visible annotation; a hit on a hidden one is recorded as an error and
        // leaves this null.
        lastHitAnnotation = a;
        return 1;
    });
}

std::int32_t qzOverlayIsInRectSelected(QZOV_HANDLE handle, const QzOvDisplayInfo* info, std::int32_t preferSelected)
{
    ovApp().preferSelected = preferSelected;
    const std::int32_t hit = qzOverlayIsInRect(handle, info);
    // Back to 1, the value that plain hit tests are to find.
    ovApp().preferSelected = 1;
    CqzOvBase* a = lastHitAnnotation;
    // The hit alone is not enough: the answer is 1 only when the annotation hit is also active. It
    // is checked to be an annotation before it is used.
    return hit && CqzOvManager::isAnnotation(a) && a->IsActive() ? 1 : 0;
}

namespace {

std::int32_t copyHitName(QZOV_HANDLE handle, const QzOvDisplayInfo* info, char* buffer, std::int32_t size,
                         unsigned detail, bool kindName)
{
    // No manager has been looked up at this point, so a bad buffer is recorded in the library's
    // record.
    if (size < 1 || !buffer)
        return fail(nullptr, kErrBadArgument, detail, 0);
    // The hit test records its own failures under its own detail; detail is used only for the
    // buffer check.
    if (!qzOverlayIsInRect(handle, info))
        return 0;
    CqzOvBase* a = lastHitAnnotation;
    if (!CqzOvManager::isAnnotation(a))
        return 0;
    const std::string name = kindName ? a->GetKindName() : a->GetName();
    // One byte is kept for the closing zero: with a size of 8, "annotation" is cut to "annotat". A
    // size of 1 gives an empty string.
    const std::size_t n = std::min(name.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return 1;
}

} // namespace

std::int32_t qzOverlayInRectGetName(QZOV_HANDLE handle, const QzOvDisplayInfo* info, char* buffer, std::int32_t size)
{
    return guarded(0, [&] { return copyHitName(handle, info, buffer, size, kAtInRectGetName, true); });
}

std::int32_t qzOverlayObjInRectGetName(QZOV_HANDLE handle, const QzOvDisplayInfo* info, char* buffer,
                                       std::int32_t size)
{
    // Gives the name of the annotation itself, where qzOverlayInRectGetName gives the name of its
    // kind.
    return guarded(0, [&] { return copyHitName(handle, info, buffer, size, kAtObjInRectGetName, false); });
}

std::int32_t qzOverlaySelect(QZOV_HANDLE handle, const QzOvDisplayInfo* info, QzOvRepaint* repaint, std::int32_t select,
                             std::int32_t track, std::int32_t all)
{
    return guarded(0, [&] {
        CqzOvManager* m = enter(handle);
        emptyRepaint(repaint);
        if (!m)
            return fail(nullptr, kErrInvalidManager, kAtSelect, 0);
        // Deselecting everything in an empty list is already done and succeeds; any other request
        // on it is an error.
        if (m->annotations.empty())
            return all && !select ? 1 : fail(m, kErrNoAnnotations, kAtSelect, 0);
        // filled is the annotation the repaint record will describe. With all, it is the one
        // selected before the loop changes anything, and negative if there was none.
        int first = 0, last = m->count() - 1, filled = m->currentSelection();
        if (!all) {
            // The current selection wins over the position: the hit test runs only when nothing is
            // selected.
            int target = m->currentSelection();
            if (target < 0)
                target = hitAt(*m, info);
            if (target < 0)
                return fail(m, kErrNothingThere, kAtSelect, 0);
            first = last = filled = target;
        }
        for (int i = first; i <= last; ++i) {
            CqzOvBase* entry = m->annotations[static_cast<std::size_t>(i)];
            // The list can hold empty entries. A pass over all skips them, while a request for
            // that single one fails.
            if (!entry) {
                if (all)
                    continue;
                return fail(m, kErrNameNotLoaded, 0, 0);
            }
            if (!CqzOvManager::isAnnotation(entry))
                return 0;
            CqzOvBase& a = *entry;
            if (!a.IsVisible())
                continue;
            // Depends on track alone. The message uses the caller's display record if there is
            // one, else the one the annotation holds.
            if (track && !a.IsMovable()) {
                showMessage(info ? *info : a.display, kMayNotMoveText);
                return 0;
            }
            // A call that comes while the annotation is being moved leaves that move alone and
            // counts as success.
            if (a.moving)
                return 1;
            if (info)
                a.SetDisplayInfo(*info);
            // The last argument is false only when a tracked move follows, since that branch
            // invalidates the area itself once the move is over.
            m->selectIndex(i, select != 0, !(select && track));
            if (track && select) {
                // The order matters: the font is fitted to the rectangle the move left, and only
                // then is the area to repaint worked out. For a text, GetUpdateRect lays out the
                // rows, so it needs the fitted font.
                a.TrackMove();
                a.FitFont(1);
                OvRect update;
                a.GetUpdateRect(&update);
                a.Invalidate(&update);
            }
        }
        fillRepaint(m->at(filled), repaint);
        // A new selection ends the memory of the last erase, so qzOverlayGetBeingErasedType
        // answers 0 again.
        if (select)
            m->lastErasedType = 0;
        else
            refreshCursor();
        return 1;
    });
}

std::int32_t qzOverlaySelectByIndex(QZOV_HANDLE handle, std::int32_t index)
{
    return guarded(0, [&] {
        CqzOvManager* m = enter(handle);
        if (!m)
            return fail(nullptr, kErrInvalidManager, kAtSelectedIndex, 0);
        if (m->annotations.empty())
            return fail(m, kErrNoAnnotations, kAtSelectedIndex, 0);
        if (index < 0 || index >= m->count())
            return fail(m, kErrIndexOutOfRange, kAtSelectedIndex, 0);
        // An index within range can still name an empty entry, which has its own error.
        if (!m->annotations[static_cast<std::size_t>(index)])
            return fail(m, kErrNameNotLoaded, 0, 0);
        const int current = m->currentSelection();
        // Already selected: it is not deselected and selected again, so nothing changes.
        if (current == index)
            return 1;
        // Deselected before the new one is selected, which keeps the selection to a single
        // annotation.
        if (current >= 0)
            m->selectIndex(current, false, true);
        return m->selectIndex(index, true, true) ? 1 : 0;
    });
}

std::int32_t qzOverlayGetSelectedIndex(QZOV_HANDLE handle)
{
    return guarded(-1, [&] {
        CqzOvManager* m = enter(handle);
        if (!m)
            return fail(nullptr, kErrInvalidManager, kAtSelectedIndex, -1);
        // No selection gives a negative index with no error recorded; a bad handle gives -1
        // together with an error.
        return m->currentSelection();
    });
}

namespace {

std::int32_t step(QZOV_HANDLE handle, bool forward)
{
    const unsigned detail = forward ? kAtSelectNext : kAtSelectPrev;
    CqzOvManager* m = enter(handle);
    if (!m)
        return fail(nullptr, kErrInvalidManager, detail, 0);
    if (m->annotations.empty())
        return fail(m, kErrNoAnnotations, detail, 0);
    // Negative when nothing is selected; the search for a visible neighbour is given that value
    // too.
    const int c = m->currentSelection();
    const int candidate = forward ? m->nextVisible(c) : m->previousVisible(c);
    if (candidate == c)
        return c;
    // Reached only when there is another annotation to go to, so a step that finds none keeps the
    // selection.
    if (c >= 0)
        m->selectIndex(c, false, true);
    return m->selectIndex(candidate, true, true) ? 1 : 0;
}

std::int32_t zOrder(QZOV_HANDLE handle, std::uint16_t steps, bool up)
{
    const unsigned detail = up ? kAtZOrderUp : kAtZOrderDown;
    CqzOvManager* m = enter(handle);
    if (!m)
        return fail(nullptr, kErrInvalidManager, detail, 0);
    if (m->annotations.empty())
        return fail(m, kErrNoAnnotations, detail, 0);
    // Moves the selected annotation by steps; a refusal is reported as nothing being selected.
    if (!m->zOrder(up, steps))
        return fail(m, kErrNothingSelected, detail, 0);
    return 1;
}

// Answers 1 or 0, and -1 for an error, so a caller must not test the result for nonzero alone.
std::int32_t atEnd(QZOV_HANDLE handle, bool top)
{
    const unsigned detail = top ? kAtIsZOrderTop : kAtIsZOrderBottom;
    CqzOvManager* m = enter(handle);
    if (!m)
        return fail(nullptr, kErrInvalidManager, detail, -1);
    if (m->annotations.empty())
        return fail(m, kErrNoAnnotations, detail, -1);
    const int s = m->currentSelection();
    if (s < 0)
        return fail(m, kErrNothingSelected, detail, -1);
    // The list runs from bottom to top: of three annotations, index 2 is the top and index 0 the
    // bottom.
    return s == (top ? m->count() - 1 : 0) ? 1 : 0;
}

} // namespace

std::int32_t qzOverlaySelectNext(QZOV_HANDLE handle)
{
    return guarded(0, [&] { return step(handle, true); });
}

std::int32_t qzOverlaySelectPrev(QZOV_HANDLE handle)
{
    return guarded(0, [&] { return step(handle, false); });
}

// The rectangle is ignored, here and in qzOverlayZOrderDown: both act on the selected annotation,
// not on one at a position.
std::int32_t qzOverlayZOrderUp(QZOV_HANDLE handle, const OvRect*, std::uint16_t steps)
{
    return guarded(0, [&] { return zOrder(handle, steps, true); });
}

std::int32_t qzOverlayZOrderDown(QZOV_HANDLE handle, const OvRect*, std::uint16_t steps)
{
    return guarded(0, [&] { return zOrder(handle, steps, false); });
}

std::int32_t qzOverlayIsZOrderTop(QZOV_HANDLE handle)
{
    return guarded(-1, [&] { return atEnd(handle, true); });
}

std::int32_t qzOverlayIsZOrderBottom(QZOV_HANDLE handle)
{
    return guarded(-1, [&] { return atEnd(handle, false); });
}

std::int32_t qzOverlayDraw(QZOV_HANDLE handle, const QzOvDisplayInfo* info)
{
    return guarded(0, [&] {
        CqzOvManager* m = enter(handle);
        if (!m)
            return fail(nullptr, kErrInvalidManager, kAtDraw, 0);
        // With nothing to draw the call succeeds even without a display record. An annotation
        // still being created is not in the list, so it is asked for separately.
        if (m->annotations.empty() && !m->inCreation)
            return 1;
        if (!info)
            return fail(m, kErrUnreadableDisplayInfo, kAtDraw, 0);
        // The annotations' drawing leaves the context as it found it.
        plat::gdi::Dc* dc = viewDcOf(*info);
        // A result of 0, from a missing surface or a failed save, only skips the restore; the
        // manager draws all the same.
        const int saved = dc ? dc->saveDC() : 0;
        const bool drawn = m->draw(*info);
        if (saved)
            dc->restoreDC(saved);
        return drawn ? 1 : 0;
    });
}

std::int32_t qzOverlayGetNumSelected(QZOV_HANDLE handle)
{
    return guarded(-1, [&] {
        CqzOvManager* m = enter(handle);
        if (!m)
            return fail(nullptr, kErrInvalidManager, kAtNumSelected, -1);
        // There is one selection at most, so the answer is 0 or 1.
        return m->currentSelection() >= 0 ? 1 : 0;
    });
}

std::int32_t qzOverlayGetNumTotal(QZOV_HANDLE handle)
{
    return guarded(-1, [&] {
        CqzOvManager* m = enter(handle);
        if (!m)
            return fail(nullptr, kErrInvalidManager, kAtNumTotal, -1);
        return m->count();
    });
}

namespace {

// The annotation a working rectangle names for editing: visible and
// editable, else the error is recorded and null returned.
CqzOvBase* editTarget(CqzOvManager& m, const OvRect* working, const QzOvDisplayInfo* info, unsigned detail)
{
    // The checks run from general to particular, and the first that fails decides the error code.
    // The type is named because a bare nullptr would not give T as a pointer to an annotation.
    if (m.annotations.empty())
        return fail<CqzOvBase*>(&m, kErrNoAnnotations, detail, nullptr);
    // Where annotations overlap, the selected one is preferred.
    CqzOvBase* a = m.at(m.hitTest(working, info, true));
    if (!a)
        return fail<CqzOvBase*>(&m, kErrNothingThere, detail, nullptr);
    if (!a->IsVisible())
        return fail<CqzOvBase*>(&m, kErrNotVisible, 0, nullptr);
    if (!a->IsEditable())
        return fail<CqzOvBase*>(&m, kErrNotEditable, 0, nullptr);
    return a;
}

} // namespace

std::int32_t qzOverlayCanEdit(QZOV_HANDLE handle, const OvRect* working)
{
    return guarded(0, [&] {
        CqzOvManager* m = enter(handle);
        if (!m)
            return fail(nullptr, kErrInvalidManager, kAtCanEdit, 0);
        // Only a rectangle is given here, so the hit test has no display record to work with.
        // Nothing is selected or started.
        CqzOvBase* a = editTarget(*m, working, nullptr, kAtCanEdit);
        return a ? a->CanBeginEdit() : 0;
    });
}

std::int32_t qzOverlayEdit(QZOV_HANDLE handle, const QzOvDisplayInfo* info)
{
    return guarded(0, [&] {
        CqzOvManager* m = enter(handle);
        if (!m)
            return fail(nullptr, kErrInvalidManager, kAtEdit, 0);
        CqzOvBase* a = editTarget(*m, info ? &info->working : nullptr, info, kAtEdit);
        if (!a)
            return 0;
        // The annotation gets the current view before its edit starts, because the edit works in
        // the window of that record.
        if (info)
            a->SetDisplayInfo(*info);
        // Noted before BeginEdit, so that it is the rectangle from before the edit.
        a->savedRect = a->objectRect;
        return a->BeginEdit();
    });
}

std::int32_t qzOverlayStopEdit(QZOV_HANDLE handle, std::int32_t keep, QzOvRepaint* repaint)
{
    return guarded(0, [&] {
        CqzOvManager* m = enter(handle);
        emptyRepaint(repaint);
        if (!m)
            return fail(nullptr, kErrInvalidManager, kAtStopEdit, 0);
        if (m->annotations.empty())
            return fail(m, kErrNoAnnotations, kAtStopEdit, 0);
        // The pointer is checked to be an annotation before any method is called through it.
        if (!m->editing || !CqzOvManager::isAnnotation(m->editing))
            return fail(m, kErrNotEditing, kAtStopEdit, 0);
        // Must stay the last use of the annotation: ending the edit can delete it, as a text left
        // with one empty row is.
        return m->editing->EndEdit(keep, repaint);
    });
}

std::uint16_t qzOverlayGetBeingEditedType(QZOV_HANDLE handle)
{
    return guarded<std::uint16_t>(0xFFFF, [&]() -> std::uint16_t {
        CqzOvManager* m = enter(handle);
        if (!m)
            return fail<std::uint16_t>(nullptr, kErrInvalidManager, kAtBeingEditedType, 0xFFFF);
        // 0 means that nothing is being edited; 0xFFFF is kept for a bad handle or an exception.
        return m->editing && CqzOvManager::isAnnotation(m->editing) ? m->editing->GetTypeCode() : 0;
    });
}

std::int32_t qzOverlaySetProperties(QZOV_HANDLE handle, const QzOvDisplayInfo* info, QzOvRepaint* repaint)
{
    return guarded(-1, [&] {
        CqzOvManager* m = enter(handle);
        emptyRepaint(repaint);
        if (!m)
            return fail(nullptr, kErrInvalidManager, kAtSetProperties, -1);
        CqzOvBase* a = editTarget(*m, info ? &info->working : nullptr, info, kAtSetProperties);
        if (!a)
            return -1;
        // An annotation under edit keeps its properties until the edit is stopped.
        if (a->editing)
            return fail(m, kErrIsEditing, kAtSetProperties, -1);
        if (info)
            a->SetDisplayInfo(*info);
        const std::int32_t result = a->EditProperties();
        // Only -1 is a failure; with any other result, 0 included, the repaint record is filled.
        if (result != -1)
            fillRepaint(a, repaint);
        return result;
    });
}

std::int32_t qzOverlayOnMessage(QZOV_HANDLE handle, const QzOvDisplayInfo* info, QzOvRepaint* repaint,
                                std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    return guarded(0, [&] {
        CqzOvManager* m = CqzOvManager::fromHandle(handle);
        // A bad handle just leaves the message unhandled: unlike most calls here, this one records
        // no error for it.
        if (!m)
            return 0;
        errors().clear(m);
        if (m->annotations.empty())
            return 0;
        // The annotation under edit gets the message first, wherever the mouse is; after it comes
        // the selected one, and last the one at the position.
        CqzOvBase* a = m->editing && CqzOvManager::isAnnotation(m->editing) ? m->editing : nullptr;
        if (!a)
            a = m->at(m->currentSelection());
        // A cursor message does no hit test, so with nothing edited or selected it is left
        // unhandled.
        if (!a && message != kSetCursorMessage)
            a = m->at(hitAt(*m, info));
        if (!a)
            return 0;
        if (!a->IsVisible())
            return fail(m, kErrNotVisible, 0, 0);
        if (info)
            a->SetDisplayInfo(*info);
        // Read after SetDisplayInfo, so the record passed with this very message decides whether
        // the view takes input.
        if (!a->display.interactive)
            return 0;
        // The message words keep their 32-bit meaning.
        const auto w = static_cast<std::uint32_t>(wParam);
        const auto l = static_cast<std::int32_t>(lParam);
        // Only the key, character and button-up handlers get the repaint record. A result of 0 is
        // also what a message not listed here gives.
        switch (message) {
        case kSetCursorMessage: return a->OnSetCursor(w, l);
        case kKeyDownMessage: return a->OnKeyDown(w, l, repaint);
        case kCharMessage: return a->OnChar(w, l, repaint);
        case kMouseMoveMessage: return a->OnMouseMove(w, l);
        case kLButtonDownMessage: return a->OnLButtonDown(w, l);
        case kLButtonUpMessage: return a->OnLButtonUp(w, l, repaint);
        default: return 0;
        }
    });
}

std::int32_t qzOverlayErase(QZOV_HANDLE handle, const QzOvDisplayInfo* info, QzOvRepaint* repaint)
{
    return guarded(0, [&] {
        CqzOvManager* m = enter(handle);
        emptyRepaint(repaint);
        if (!m)
            return fail(nullptr, kErrInvalidManager, kAtErase, 0);
        // Erasing prefers the selected annotation where several overlap, and works without a
        // selection.
        const int i = hitAt(*m, info);
        CqzOvBase* a = m->at(i);
        if (!a)
            return fail(m, kErrNothingThere, kAtErase, 0);
        if (!a->IsVisible())
            return fail(m, kErrNotVisible, 0, 0);
        if (!a->IsEditable())
            return fail(m, kErrNotEditable, 0, 0);
        // Checked besides being editable: an annotation may allow edits and still refuse to be
        // erased.
        if (!a->IsDeletable())
            return fail(m, kErrNotDeletable, 0, 0);
        // Taken before EraseAt, so the type is known without asking the annotation again after the
        // erase.
        m->lastErasedType = a->GetTypeCode();
        OvRect changed;
        // The erase happens at the top left of the working rectangle, or at 0,0 without a record.
        // The changed area goes into a local, so filling the repaint record does not touch the
        // annotation afterwards.
        const int result = a->EraseAt(OvPoint{info ? info->working.left : 0, info ? info->working.top : 0}, &changed);
        (void)i;
        // Normalised, so the host gets left and top no greater than right and bottom. The other
        // fields stay as emptyRepaint set them.
        if (repaint)
            repaint->newRect = changed.normalized();
        return result;
    });
}

std::uint16_t qzOverlayGetBeingErasedType(QZOV_HANDLE handle)
{
    return guarded<std::uint16_t>(0xFFFF, [&]() -> std::uint16_t {
        CqzOvManager* m = enter(handle);
        if (!m)
            return fail<std::uint16_t>(nullptr, kErrInvalidManager, kAtBeingErasedType, 0xFFFF);
        // The type outlasts the erased annotation; it stays until another erase or until
        // qzOverlaySelect selects something.
        return static_cast<std::uint16_t>(m->lastErasedType);
    });
}

std::int32_t qzOverlayKeepWithinImage(QZOV_HANDLE handle, std::int32_t keep)
{
    CqzOvManager* m = enter(handle);
    if (!m)
        return fail(nullptr, kErrInvalidManager, 0, 0);
    // Stored as passed; it holds for this manager only.
    m->keepWithin = keep;
    return 1;
}

std::int32_t qzOvTLSetImageResolution(QZOV_HANDLE handle, std::int32_t x, std::int32_t y)
{
    CqzOvManager* m = enter(handle);
    if (!m)
        return fail(nullptr, kErrInvalidManager, 0, 0);
    m->xResolution = x;
    m->yResolution = y;
    // Zero on either axis is reported as a bad size, after both values have been stored.
    if (x == 0 || y == 0)
        return fail(m, kErrBadImageSize, 0, 0);
    return 1;
}

} // extern "C"
