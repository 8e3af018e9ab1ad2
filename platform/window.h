// platform/window.h — windows and dialogs: the model every window of the
// suite is built on.
//
// A window is a model class: a template id plus controls by id
// (platform/control.h), a title, an owner, visible and enabled states, a menu
// and timers. Its logic lives in handlers that a derived class overrides; the
// view (platform/windowview.h: headless for tests, Qt for people) only shows
// the state and reports what the user did, through UserInput. So a dialog's
// behaviour is the same, and tested the same, with or without a screen.
//
// A dialog of the suite is written like this:
//
//     const plat::DialogTemplate kRenameTemplate{
//         8360, "Rename", {
//             {8361, plat::ControlKind::kStatic, "New name:"},
//             {8362, plat::ControlKind::kEdit},
//             {plat::IDOK, plat::ControlKind::kButton, "OK", plat::style::kDefaultButton},
//             {plat::IDCANCEL, plat::ControlKind::kButton, "Cancel"},
//         }};
//
//     class RenameDialog : public plat::Dialog {
//     public:
//         RenameDialog() : Dialog(kRenameTemplate) {}
//         std::string name;
//     protected:
//         bool onInitDialog() override { setItemText(8362, name); return true; }
//         void onEvent(const plat::ControlEvent& e) override {
//             if (e.controlId == 8362 && e.kind == e.kTextChanged)
//                 enableControl(plat::IDOK, !itemText(8362).empty());
//             Dialog::onEvent(e);   // clicks become onCommand
//         }
//         void onOK() override { name = itemText(8362); endDialog(plat::IDOK); }
//     };
//
//     RenameDialog dlg; dlg.name = old;
//     if (dlg.doModal(owner) == plat::IDOK) use(dlg.name);
//
// Templates: the controls, in the order the generic layout places them (a
// static followed by an input control makes one labelled row; buttons go into
// the button row). A text or caption with a string id is loaded from the
// window's resource module when the window is created, falling back to the
// literal text when the string cannot be loaded.
//
// Lifetime: the C++ object belongs to its creator; the window exists (has a
// handle, controls and widgets) from create() or doModal() until destroy(),
// the end of doModal(), or the object's destruction. Controls are rebuilt
// from the template at each create() and stay readable after destroy(). A
// class that overrides onDestroy destroys the window in its own destructor,
// as the base destructor no longer reaches the override.
//
// Handles: a WindowHandle is a 32-bit id in the process-wide Slot table, four
// bytes wide in a record. Windows and, while their window exists, controls
// have one (controlHandle, controlFromHandle), for callers that take "a combo
// box window". A stale handle (of a destroyed window) is refused:
// windowFromHandle gives null, isWindow false, postMessage false.
//
// Threads: a window belongs to the thread that created it; its methods and its
// handlers run on that thread only. isWindow, windowTitle and the other
// handle functions, postMessage and sendMessage may be called from any thread.
// Messages posted to a window, and its timers, are delivered when its thread
// pumps (pumpMessages, a modal loop, waitForMessages).
//
// Handlers are called by the platform; an exception leaving one is caught,
// traced and otherwise ignored, as a window procedure cannot report it.
#pragma once

#include "platform/control.h"
#include "platform/export.h"
#include "platform/module.h"
#include "platform/types.h"
#include "platform/winuser.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

// WindowHandle (HWND), CursorHandle (HCURSOR) and SIZE are declared in
// platform/control.h, as controls have handles too.

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const Rect&) const = default;
};

struct DialogTemplate {
    DialogTemplate() = default;
    DialogTemplate(UINT id, std::string caption, std::vector<ControlTemplate> controls, UINT captionId = 0,
                   bool startsHidden = false)
        : id(id), caption(std::move(caption)), captionId(captionId), controls(std::move(controls)),
          startsHidden(startsHidden)
    {
    }

    UINT id = 0;           // the template id; 0 for a window built in code
    std::string caption;
    UINT captionId = 0;    // a string of the resource module; the caption when it loads
    std::vector<ControlTemplate> controls;
    bool startsHidden = false;   // a modeless dialog is shown at creation unless set
};

class Menu;
class UserInput;
struct IDataObject;

// Where data dragged from another program is held over a window: the point
// in the window's client pixels, the control under it (0: none), and for a
// tree the item, for a list view the row under it; the mouse buttons and
// keys held (MK_ bits); and the point in the control's rows area (a tree's
// or a list's pixels below any header and inside its border), by which a
// tree scrolls itself when the mouse comes near its edges.
struct DropPoint {
    int x = 0;
    int y = 0;
    int controlId = 0;
    TreeItem treeItem = 0;
    int row = -1;
    UINT keys = 0;
    int inX = 0;
    int inY = 0;
};

// A key that runs a command wherever the focus is in its window, before any
// control sees the key (an entry of an accelerator table).
inline constexpr DWORD kAcceleratorShift = 0x04;
inline constexpr DWORD kAcceleratorControl = 0x08;
inline constexpr DWORD kAcceleratorAlt = 0x10;

struct Accelerator {
    int virtualKey = 0;    // 'A' to 'Z', '0' to '9', VK_F1 ... (platform/winuser.h)
    DWORD modifiers = 0;   // kAcceleratorShift | kAcceleratorControl | kAcceleratorAlt
    UINT command = 0;      // reaches onCommand
};

// The result of doModal when the dialog could not be run: it could not be
// created, or (headless) nobody answered it.
inline constexpr int kDialogFailed = -1;

// The height of the caption band the view draws above a child window.
inline constexpr int kChildCaptionHeight = 22;

class QAN_EXPORT Window {
public:
    // A window built in code: addControl, before or after create().
    Window();
    // A window from a template; texts with string ids come from resources.
    explicit Window(const DialogTemplate& tpl, ModuleHandle resources = {});
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // --- Lifetime
    // Makes the window exist: a handle, the template's controls, the view's
    // widgets; then onCreate(). It starts hidden (see show()). Owned by owner
    // when that names a live window. False when it exists already.
    bool create(WindowHandle owner = {}) noexcept;
    // The windows it owns go first; then onDestroy(), and the view's widgets,
    // the handles of the window and its controls, its posted messages and its
    // timers go. False when it does not exist.
    bool destroy() noexcept;
    bool exists() const noexcept { return handle_.id != 0; }
    WindowHandle handle() const noexcept { return handle_; }
    UINT templateId() const noexcept { return template_.id; }
    const DialogTemplate& dialogTemplate() const noexcept { return template_; }
    ModuleHandle resourceModule() const noexcept { return resources_; }
    WindowHandle owner() const noexcept { return owner_; }

    // --- State
    const std::string& title() const noexcept { return title_; }
    void setTitle(std::string_view title) noexcept;
    // A class name, as other programs look windows up by class and title.
    const std::string& className() const noexcept { return className_; }
    void setClassName(std::string_view name) noexcept;
    bool isVisible() const noexcept { return visible_; }
    // Showing brings the window to the top of the window list.
    void show(bool on = true) noexcept;
    bool isEnabled() const noexcept { return enabled_; }
    // A disabled window takes no input (the owner of a modal dialog is).
    void enable(bool on) noexcept;
    bool isMinimized() const noexcept { return minimized_; }
    void minimize(bool on) noexcept;
    // Position and size in screen pixels; the view keeps the size it lays out.
    Rect rect() const noexcept { return rect_; }
    // Never smaller than the minimum size (the user's resizing neither).
    void move(const Rect& rect) noexcept;
    // A window the user may make no smaller than this (0: no limit that
    // way); the view gives it a frame with a size grip.
    SIZE minimumSize() const noexcept { return minimum_; }
    void setMinimumSize(int width, int height) noexcept;
    // Centres the window on a visible, not minimised window, else on the screen.
    void centerOn(WindowHandle parent = {}) noexcept;
    void bringToTop() noexcept;
    // Queues a paint of the whole window, its controls with it, for when
    // its thread next pumps. False when it does not exist.
    bool invalidate() noexcept;
    // A window that places its own controls (Control::setPlacement) gets no
    // generic layout from the view; its rectangle is then its client area,
    // and onSize tells it of every change of size, the user's too.
    bool placesControls() const noexcept { return placesControls_; }
    void setPlacesControls(bool on) noexcept { placesControls_ = on; }
    // A window that takes data dropped from other programs (the file
    // manager's files); others are never offered a drop.
    bool acceptsDrops() const noexcept { return acceptsDrops_; }
    void setAcceptDrops(bool on) noexcept;
    // A window for a language read right to left: the view mirrors it (text,
    // trees and lists run from the right, and the placements of a window that
    // places its own controls count from its right edge). Set before create().
    bool rightToLeft() const noexcept { return rightToLeft_; }
    void setRightToLeft(bool on) noexcept { rightToLeft_ = on; }
    // A window shown inside a control of another window of its thread (an
    // in-place control in its container's host window): the view puts it
    // there, filling the control, and it moves and sizes with it. Set before
    // create(); the empty handle (the default) makes a window of its own.
    void setHost(WindowHandle window, int controlId) noexcept
    {
        hostWindow_ = window;
        hostControl_ = controlId;
        child_ = false;
    }
    // A child window: shown inside a control of another window of its
    // thread (a frame's documents' area; control 0: that window's own client
    // area), clipped to it and moving with it, its rectangle counted in the
    // control's pixels. The view stacks the top one of the window list above
    // its siblings, and with captioned draws a caption band of
    // kChildCaptionHeight pixels above the rectangle: the title and a close
    // box (onClose); a press on the band brings the window to the top and
    // sends it WM_CHILDACTIVATE. Set before create(); the empty handle makes
    // a window of its own again.
    void setChildOf(WindowHandle parent, int controlId, bool captioned = true) noexcept
    {
        hostWindow_ = parent;
        hostControl_ = controlId;
        child_ = parent.id != 0;
        captioned_ = captioned;
    }
    WindowHandle hostWindow() const noexcept { return hostWindow_; }
    int hostControl() const noexcept { return hostControl_; }
    bool isChild() const noexcept { return child_; }
    // The rectangle on the screen: a child's counted from its parent's.
    Rect rectOnScreen() const noexcept;
    bool hasCaption() const noexcept { return child_ && captioned_; }

    // --- Controls
    Control* control(int id) noexcept;
    const Control* control(int id) const noexcept;
    // The handle of a control (the dialog item's window); empty when none.
    WindowHandle controlHandle(int id) const noexcept;
    // In template order, then in the order added.
    int controlCount() const noexcept { return static_cast<int>(controls_.size()); }
    Control& controlAt(int index) const noexcept { return *controls_[static_cast<std::size_t>(index)]; }
    // The controls' indexes in the order Tab goes through them: template
    // order, then the order added, with a window that places its controls
    // taking those of style::kLastInTabOrder last.
    std::vector<int> tabOrder() const;
    // Adds a control to a window built in code. Null when the id is taken.
    Control* addControl(const ControlTemplate& tpl) noexcept;
    // Shortcuts that do nothing (empty, 0 or false) for an id with no control.
    std::string itemText(int id) const;
    bool setItemText(int id, std::string_view text) noexcept;
    int isChecked(int id) const noexcept;
    bool setChecked(int id, int state) noexcept;
    bool enableControl(int id, bool on) noexcept;
    bool showControl(int id, bool on) noexcept;
    // The control holding the focus; 0 when none.
    int focus() const noexcept { return focus_; }
    // Moves the focus (kFocusLost to the old control, kFocusGained to the new).
    bool setFocus(int id) noexcept;

    // --- Menu bar; null when the window has none.
    Menu* menu() noexcept { return menu_.get(); }
    void setMenu(const Menu& menu) noexcept;
    void removeMenu() noexcept;

    // --- Accelerators: keys that become commands (onCommand).
    void setAccelerators(std::vector<Accelerator> table) noexcept { accelerators_ = std::move(table); }
    const std::vector<Accelerator>& accelerators() const noexcept { return accelerators_; }
    // The command of a key with exactly these modifiers; 0 when none.
    UINT acceleratorCommand(int virtualKey, DWORD modifiers) const noexcept;

    // --- Timers: onTimer(id) every ms milliseconds while the thread pumps.
    // Setting an id again restarts it. False when the window does not exist.
    bool setTimer(UINT id, UINT ms) noexcept;
    bool killTimer(UINT id) noexcept;
    bool hasTimer(UINT id) const noexcept;

protected:
    // --- Handlers
    // The window exists, with its controls; it is not shown yet.
    virtual void onCreate() {}
    // Every control notification. The default turns kClicked into onCommand.
    virtual void onEvent(const ControlEvent& event);
    // A button pressed, a menu command chosen, or a posted WM_COMMAND.
    virtual void onCommand(UINT id);
    virtual void onTimer(UINT id);
    // Any other message sent or posted to the window (WM_USER + n ...).
    virtual LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // A menu (the menu bar's drop-down or a pop-up) is about to open: the
    // place to enable and check its items.
    virtual void onInitMenuPopup(Menu& menu);
    // The close box, or WM_CLOSE. The default destroys the window.
    virtual void onClose();
    virtual void onDestroy() {}
    // The window's size changed (move() with another width or height).
    virtual void onSize(int width, int height) { (void)width, (void)height; }
    // A right click on the window's own background (or on a child that has no
    // menu of its own), at (x, y) in screen pixels: the place for a pop-up menu.
    virtual void onContextMenu(int x, int y) { (void)x, (void)y; }
    // Data of another program dragged over the window (each move): the
    // effect a drop at the point would have (DROPEFFECT_NONE refuses it).
    virtual DWORD onDragOver(IDataObject* data, const DropPoint& at);
    // The drag left the window, or was given up.
    virtual void onDragLeave() {}
    // The data dropped at the point: the effect the drop had.
    virtual DWORD onDrop(IDataObject* data, const DropPoint& at);

private:
    friend class Control;
    friend class UserInput;
    friend class Dialog;
    friend struct WindowDispatch;
    friend struct MenuDispatch;

    void controlChanged(Control& control) noexcept;
    void deliver(const ControlEvent& event) noexcept;
    LRESULT deliverMessage(UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    void deliverInitMenu(Menu& menu) noexcept;
    void buildControls() noexcept;
    void windowChanged() noexcept;
    void giveHandle(Control& control) noexcept;
    void takeHandle(Control& control) noexcept;

    WindowHandle handle_;
    DialogTemplate template_;
    ModuleHandle resources_;
    WindowHandle owner_;
    std::string title_;
    std::string className_;
    bool visible_ = false;
    bool enabled_ = true;
    bool minimized_ = false;
    Rect rect_{0, 0, 400, 300};
    SIZE minimum_{0, 0};
    bool placesControls_ = false;
    bool rightToLeft_ = false;
    bool acceptsDrops_ = false;
    WindowHandle hostWindow_;
    int hostControl_ = 0;
    bool child_ = false;
    bool captioned_ = false;
    std::vector<std::unique_ptr<Control>> controls_;
    int focus_ = 0;
    std::unique_ptr<Menu> menu_;
    std::vector<Accelerator> accelerators_;
};

// A dialog: a window from a template that runs modal (doModal) or modeless
// (createModeless) and ends with a result code (endDialog).
class QAN_EXPORT Dialog : public Window {
public:
    explicit Dialog(const DialogTemplate& tpl, ModuleHandle resources = {});

    // Creates the dialog owned by owner, runs onInitDialog, shows it and lets
    // the user work with it until a handler calls endDialog; then destroys it
    // and returns the end code. The owner is disabled meanwhile. Returns
    // kDialogFailed when the dialog cannot run (it exists already, or the
    // view cannot show it: headless, nobody answers it).
    int doModal(WindowHandle owner = {}) noexcept;
    // Creates the dialog, runs onInitDialog and shows it (unless the template
    // starts hidden); it lives until destroy().
    bool createModeless(WindowHandle owner = {}) noexcept;
    // Ends the dialog with a result: a modal loop returns it; a modeless
    // dialog is hidden and stays until destroyed.
    void endDialog(int result) noexcept;
    bool isModal() const noexcept { return modal_; }
    bool isEnded() const noexcept { return ended_; }
    int result() const noexcept { return result_; }

protected:
    // The controls exist and the dialog is about to be shown. Return true to
    // put the focus on the first enabled, visible input control or button (a
    // tab strip passed by for the first one of its page), false when the
    // handler placed the focus itself.
    virtual bool onInitDialog() { return true; }
    // The default button handlers end the dialog with IDOK and IDCANCEL.
    virtual void onOK();
    virtual void onCancel();
    // IDOK goes to onOK, IDCANCEL (also Esc) to onCancel.
    void onCommand(UINT id) override;
    // The close box is IDCANCEL, as on the original.
    void onClose() override;

private:
    bool prepare(WindowHandle owner) noexcept;

    bool modal_ = false;
    bool ended_ = false;
    int result_ = 0;
};

// --- Handles (any thread)

// The window of a live handle of this thread; null for a stale or empty
// handle, a control's handle, and a window of another thread or process.
QAN_EXPORT Window* windowFromHandle(WindowHandle handle) noexcept;
// The control of a live control handle of this thread; null otherwise.
QAN_EXPORT Control* controlFromHandle(WindowHandle handle) noexcept;
// A live window or control of this process, or a window another process
// announces (platform/windowlist.h) that is still there.
QAN_EXPORT bool isWindow(WindowHandle handle) noexcept;
QAN_EXPORT std::string windowTitle(WindowHandle handle);
QAN_EXPORT std::string windowClassName(WindowHandle handle);
QAN_EXPORT bool isWindowVisible(WindowHandle handle) noexcept;
QAN_EXPORT bool isWindowEnabled(WindowHandle handle) noexcept;
// The process that owns the window; 0 for a stale handle.
QAN_EXPORT std::uint32_t windowProcessId(WindowHandle handle) noexcept;
// The top visible window of this process (the last shown or brought to top,
// a running modal dialog above all), a child window without a caption (a bar
// docked in its frame) left out; the empty handle when none is visible.
QAN_EXPORT WindowHandle activeWindow() noexcept;
// The window whose control has the keyboard focus: here the active window.
QAN_EXPORT WindowHandle focusWindow() noexcept;

// --- Messages (any thread)

// Queues a message for the window's thread. WM_COMMAND reaches onCommand
// (command id in the low word of wParam), WM_TIMER onTimer, WM_CLOSE onClose,
// every other number onMessage. False for a stale handle.
QAN_EXPORT bool postMessage(WindowHandle window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) noexcept;
// Calls the window's handler and returns its result: at once on the window's
// thread; from another thread it waits until that thread pumps. 0 for a stale
// handle.
QAN_EXPORT LRESULT sendMessage(WindowHandle window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) noexcept;

// Delivers the calling thread's posted messages and due timers, and lets the
// view process its own events. Returns the number of messages and timers
// delivered.
QAN_EXPORT int pumpMessages() noexcept;
// Waits until a message is posted to the calling thread, one of its timers is
// due, the view has input, or timeoutMs passed; delivers nothing. True when
// something is waiting.
QAN_EXPORT bool waitForMessages(DWORD timeoutMs) noexcept;

// --- What a user does (for the views and for tests)

// The user's actions on one window. Each checks that a user could do it
// (the window exists and is enabled; the control exists, is visible, enabled,
// of a kind that takes the action; the index is in range), moves the focus to
// the control as a click would, changes the control as it would change, and
// notifies the window's handlers. When the user could not do it, nothing
// changes, the call returns false and error() says why.
class QAN_EXPORT UserInput {
public:
    explicit UserInput(Window& window) noexcept : window_(window) {}

    // Replaces an edit's (or editable combo's) text, cut at its limit; a
    // kNumber edit refuses other characters than digits. kTextChanged.
    bool type(int id, std::string_view text) noexcept;
    // A button (kClicked), a check box (toggled, then kClicked), a radio
    // (checked, the rest of its group cleared, then kClicked).
    bool click(int id) noexcept;
    // Selects one item of a combo, list box, list view or tab (-1 clears a
    // list box or list view). kSelectionChanged when it changed, with the
    // cause given (a click unless the keyboard moved the selection).
    bool select(int id, int index, ControlEvent::Cause cause = ControlEvent::kByMouse) noexcept;
    // Selects exactly these items of a kMultiSelect list box or list view.
    bool selectItems(int id, const std::vector<int>& indexes,
                     ControlEvent::Cause cause = ControlEvent::kByMouse) noexcept;
    bool selectTreeItem(int id, TreeItem item, ControlEvent::Cause cause = ControlEvent::kByMouse) noexcept;
    // Opens or closes a tree item: kExpanding first, then the change.
    bool expandTreeItem(int id, TreeItem item, bool expand = true) noexcept;
    // A row of a list box or list view: selects it, then kDoubleClicked.
    bool doubleClick(int id, int index) noexcept;
    bool doubleClickTreeItem(int id, TreeItem item) noexcept;
    // A right click on a row (-1: empty space) of a list view or list box, or
    // on a tree item (0: empty space); kRightClicked, with the point (x, y)
    // of the control's pixels where the view saw it (-1, -1: not told).
    bool rightClick(int id, int index, int x = -1, int y = -1) noexcept;
    bool rightClickTreeItem(int id, TreeItem item, int x = -1, int y = -1) noexcept;
    // The keyboard's context-menu key in a list view or tree: kRightClicked
    // for the selected row or item, cause kByKeyboard, at (x, y) where the
    // view shows it (-1, -1: not told).
    bool contextMenuKey(int id, int x = -1, int y = -1) noexcept;
    // A right click on the window's background at (x, y) of its client area
    // (refused outside it); onContextMenu gets the point on the screen.
    bool rightClickWindow(int x, int y) noexcept;
    bool clickColumn(int id, int column) noexcept;
    // The left button pressed at (x, y) of a list view's rows, before the
    // list itself acts on it: the window gets kMouseDown with the hit
    // (Control::listHitTest); taken tells whether its handler used the
    // click (Control::takeClick). A click that is not taken goes on to
    // select as usual (the Qt view's list; headless: select()).
    bool clickList(int id, int x, int y, UINT keys = 0, bool* taken = nullptr) noexcept;
    // The mouse over a kMouseInput static or button (kind: one of the kMouse… events),
    // at (x, y) inside it, with the buttons held.
    bool mouse(int id, ControlEvent::Kind kind, int x, int y, UINT keys = 0) noexcept;
    // The mouse wheel turned by delta (kWheelDelta a notch) over a
    // kMouseInput static at (x, y), with the buttons and keys held. kMouseWheel.
    bool wheel(int id, int x, int y, int delta, UINT keys = 0) noexcept;
    // The mouse rests on a list view's cell whose tip is at place (the row
    // and column must exist): the place is noted, the window gets
    // kTipShowing, and tip gets the owner's text to show (empty: none).
    bool showListTip(int id, const Control::TipPlace& place, std::string* tip = nullptr) noexcept;
    // A list view row's check box; kItemChecked when it changed.
    bool checkItem(int id, int index, bool on) noexcept;
    // A spin's value (refused outside its range). kValueChanged.
    bool setValue(int id, int value) noexcept;
    // A scroll bar (kScrollBar spin) clicked or its thumb dragged: kScrolled
    // with the code; the thumb's codes refuse a position outside the range,
    // the others go with the bar's value.
    bool scroll(int id, UINT code, int position = 0) noexcept;
    // The spin's arrows, steps times (negative: down). A step past an end
    // goes to the other end with kWrap, and stops at the end otherwise.
    bool stepSpin(int id, int steps) noexcept;
    // A date control (null: "no date", only with kShowNone). kValueChanged.
    bool setDate(int id, const SYSTEMTIME* date) noexcept;
    bool focus(int id) noexcept;
    // Enter presses the default button (IDOK when none is marked); Esc is
    // the IDCANCEL command; the close box is onClose.
    bool pressEnter() noexcept;
    bool pressEscape() noexcept;
    bool close() noexcept;
    // A command of the window's menu bar; the menus on its path get
    // onInitMenuPopup first, and a disabled item is refused.
    bool chooseMenu(UINT commandId) noexcept;
    // The user opens a drop-down of the menu bar (or one of its sub-menus):
    // onInitMenuPopup gets it, to enable and check its items.
    bool openMenu(Menu& menu) noexcept;
    // A key with modifiers (kAccelerator*): the window's accelerator for it
    // runs its command. False when the window has none for the key.
    bool pressKey(int virtualKey, DWORD modifiers = 0) noexcept;
    // A key of the keyboard reaching the window that holds the focus, as no
    // control or accelerator took it: WM_KEYDOWN (repeated: held down, the
    // keyboard repeating it), then WM_CHAR for each character it types
    // (UTF-16 units); WM_KEYUP when it is let go. Return, Esc and Tab act
    // as they do when posted (see deliverMessage). The state of Shift and
    // Control comes from keyHeld (platform/viewservices.h).
    bool keyDown(int virtualKey, std::u16string_view typed = {}, bool repeated = false) noexcept;
    bool keyUp(int virtualKey) noexcept;

    // Dragging a tree item with the mouse: kBeginDrag; false when the window
    // did not take the drag (Control::startTreeDrag).
    bool beginTreeDrag(int id, TreeItem item) noexcept;
    // The dragged item held over another (0: over no item) at (x, y) of the
    // tree's rows area: the drop highlight moves there, kDragOver with the
    // point (the window's handler may move the highlight elsewhere).
    bool dragTreeItemOver(int id, TreeItem item, int x = 0, int y = 0) noexcept;
    // The mouse released over target (0: over no item): kDrop, and the drag ends.
    bool dropTreeItem(int id, TreeItem target) noexcept;
    // The drag given up (Esc, the capture lost): kDrop with on false.
    bool cancelTreeDrag(int id) noexcept;

    // Data of another program (files of the file manager) dragged over the
    // window, left, or dropped, at a point of its client area; effect gets
    // what the window answers. Refused when the window takes no drops, the
    // point lies outside it, or the control named there is not visible.
    bool dragDataOver(IDataObject* data, const DropPoint& at, DWORD* effect = nullptr) noexcept;
    bool dragDataLeave() noexcept;
    bool dropData(IDataObject* data, const DropPoint& at, DWORD* effect = nullptr) noexcept;
    // The user starts to drag rows of a list view from row index (which is
    // selected first, as the press on it selects it): kBeginDrag with the row.
    bool beginListDrag(int id, int index) noexcept;

    // A kSizeBar static dragged by offset pixels, right or down positive:
    // kValueChanged with item = the offset (nothing for 0).
    bool dragBar(int id, int offset) noexcept;
    // A double click on a kSizeBar static: kDoubleClicked.
    bool doubleClickBar(int id) noexcept;

    const std::string& error() const noexcept { return error_; }

private:
    Control* usable(int id, std::initializer_list<ControlKind> kinds) noexcept;
    bool windowUsable() noexcept;
    bool dropUsable(IDataObject* data, const DropPoint& at) noexcept;
    bool fail(std::string reason) noexcept;

    Window& window_;
    std::string error_;
};

} // namespace plat

using plat::HWND;
using plat::HCURSOR;
using plat::SIZE;
