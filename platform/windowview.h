// platform/windowview.h — the view that shows windows to someone.
//
// The window model (platform/window.h) tells the current view what exists and
// what changed; the view shows it and reports the user's actions through
// UserInput. Two views exist:
//   - headless (platform/headless.h): tests' responders answer dialogs, message
//     boxes and menus, and everything shown is recorded. The default.
//   - Qt (QanPlatformGui, platform/gui/qtview.h): real widgets.
//
// Choosing the view: setWindowView() installs one explicitly. Until then the
// first use chooses: QAN_UI=headless forces the headless view; otherwise a
// view offered by a loaded module (offerWindowView; QanPlatformGui offers the
// Qt view when it is loaded) is used when its factory can start one (Qt: a
// display, or QT_QPA_PLATFORM set), else the headless view. Test programs run
// with QAN_UI=headless.
//
// Switch views only while no window exists: windows stay with the view that
// saw them created.
//
// Calls into a view come from the window's thread. A view implementation must
// not throw.
#pragma once

#include "platform/export.h"
#include "platform/imagelist.h"
#include "platform/types.h"
#include "platform/window.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

class Control;
class Dialog;
class Menu;
struct CaretState;
struct Drawing;
struct Image;
struct PrintTarget;
struct PrintJob;

struct MessageBoxRequest {
    WindowHandle owner;
    std::string text;
    std::string caption;
    UINT type = 0;
};

struct PopupMenuRequest {
    Menu* menu = nullptr;
    WindowHandle owner;
    int x = 0;
    int y = 0;
    UINT flags = 0;
};

class QAN_EXPORT WindowView {
public:
    virtual ~WindowView();

    virtual const char* name() const noexcept = 0;

    // The window exists with its controls (hidden until windowChanged shows it).
    virtual void windowCreated(Window& window) noexcept = 0;
    // The window is going; drop everything that refers to it.
    virtual void windowDestroyed(Window& window) noexcept = 0;
    // Title, visible, enabled, minimised, position, menu or the set of
    // controls changed.
    virtual void windowChanged(Window& window) noexcept = 0;
    // Anything of one control changed.
    virtual void controlChanged(Window& window, Control& control) noexcept = 0;
    // The window is to be painted again, whole (Window::invalidate).
    virtual void windowInvalidated(Window& window) noexcept { (void)window; }

    // Runs a created, shown modal dialog until it ends (Dialog::isEnded),
    // delivering the thread's messages and timers meanwhile
    // (dispatchThreadMessages). False when it cannot be run; the dialog then
    // ends with kDialogFailed.
    virtual bool runModal(Dialog& dialog) noexcept = 0;
    // The button pressed; 0 when the box cannot be shown.
    virtual int messageBox(const MessageBoxRequest& request) noexcept = 0;
    // The command chosen; 0 when the menu was dismissed or cannot be shown.
    virtual UINT popupMenu(const PopupMenuRequest& request) noexcept = 0;

    // Processes the view's own pending events (none for the headless view).
    virtual void processEvents() noexcept {}
    // Waits up to timeoutMs for the view's own input or for a message posted to
    // the thread (threadHasMessages): 1 when either arrived, 0 when the time
    // passed, -1 when the view has no input of its own (the platform then
    // waits for messages itself).
    virtual int waitEvents(DWORD timeoutMs) noexcept
    {
        (void)timeoutMs;
        return -1;
    }
    // Where a point of a list view's rows lies, and where one of its cells
    // is, as the view shows the list (the rows in sight, their height);
    // false when the view lays out no lists (Control::listHitTest then
    // answers from the headless layout).
    virtual bool listHitTest(const Control& list, int x, int y, ListHit* out) noexcept
    {
        (void)list, (void)x, (void)y, (void)out;
        return false;
    }
    virtual bool listCellRect(const Control& list, int row, int column, ControlRect* out) noexcept
    {
        (void)list, (void)row, (void)column, (void)out;
        return false;
    }
    // The screen's size, for centring.
    virtual Rect screen() const noexcept { return {0, 0, 1280, 1024}; }

    // --- Beside windows (platform/viewservices.h); these may be called from
    // any thread.
    // The process's cursor is now this one (kArrowCursor or kWaitCursor).
    virtual void cursorChanged(CursorHandle cursor) noexcept { (void)cursor; }
    // Where the mouse pointer is on the screen; false when the view has no
    // mouse (the model's last placed point is then taken).
    virtual bool cursorPosition(int* x, int* y) noexcept
    {
        (void)x, (void)y;
        return false;
    }
    // The program moved the pointer.
    virtual void cursorMoved(int x, int y) noexcept { (void)x, (void)y; }
    // This live window or control takes the mouse input; the empty handle:
    // nobody holds the capture any more.
    virtual void captureChanged(WindowHandle window) noexcept { (void)window; }
    // The caret moved, was shown or hidden, made or destroyed (an empty window).
    virtual void caretChanged(const CaretState& caret) noexcept { (void)caret; }
    // Plain text on the clipboard; false when the clipboard cannot be had.
    virtual bool setClipboardText(const std::string& text) noexcept
    {
        (void)text;
        return false;
    }
    virtual std::optional<std::string> clipboardText() { return std::nullopt; }
    virtual void beep() noexcept {}
    // Whether the keyboard holds the key down now (virtual-key codes).
    virtual bool keyHeld(int virtualKey) noexcept
    {
        (void)virtualKey;
        return false;
    }
    // One line of text in the font of a live window or control (the empty
    // handle: the default font); false when it cannot be measured.
    virtual bool measureText(WindowHandle window, std::string_view text, SIZE* size) noexcept
    {
        (void)window, (void)text, (void)size;
        return false;
    }
    // A picture a window draws itself, painted into width × height pixels;
    // false when this view does not paint.
    virtual bool renderDrawing(const Drawing& drawing, int width, int height, Image* out) noexcept
    {
        (void)drawing, (void)width, (void)height, (void)out;
        return false;
    }
    // Printing (platform/printing.h): a window's picture as shown, the
    // system's printers and one job.
    virtual std::optional<Image> windowPicture(WindowHandle window)
    {
        (void)window;
        return std::nullopt;
    }
    virtual std::vector<std::string> printerNames() { return {}; }
    // The faces of the screen's fonts (the font dialog's list); none when
    // this view has no fonts.
    virtual std::vector<std::string> fontFaces() { return {}; }
    virtual bool print(const PrintTarget& target, const PrintJob& job) noexcept
    {
        (void)target, (void)job;
        return false;
    }
};

// The current view, chosen on first use (see above).
QAN_EXPORT WindowView& windowView() noexcept;
// Installs a view (null: the headless view); the previous one, or null when
// none had been chosen yet.
QAN_EXPORT WindowView* setWindowView(WindowView* view) noexcept;
// A module offers a view; the first use of windowView() asks the factory,
// which returns null when it cannot start one here.
using WindowViewFactory = WindowView* (*)();
QAN_EXPORT void offerWindowView(WindowViewFactory factory) noexcept;

// A process whose windows serve another program's (an office that loaded
// the suite's add-in shows the suite's dialogs in its own process): the
// source names the native window of that program that a window without an
// owner opening now belongs to (an X window id; 0: none). A view keeps such
// a window above it, as an owned window stays above its owner. Set by the
// program's side; null: none.
using HostWindowSource = std::uint64_t (*)() noexcept;
QAN_EXPORT void setHostWindowSource(HostWindowSource source) noexcept;
QAN_EXPORT std::uint64_t hostWindow() noexcept;

// For views running a loop of their own: delivers the calling thread's posted
// messages and due timers (pumpMessages without the view's events).
QAN_EXPORT int dispatchThreadMessages() noexcept;
// Whether a message is posted to the calling thread or one of its timers is due.
QAN_EXPORT bool threadHasMessages() noexcept;

} // namespace plat
