// platform/headless.h — the headless view: dialogs answered by script.
//
// Without a screen, a test plays the user. It registers a responder per
// template id; when a modal dialog of that template runs, its responder gets a
// DialogDriver that reads the controls and acts as a user would (types, clicks,
// selects, presses a button). Message boxes and pop-up menus are answered the
// same way. Everything shown is recorded with its texts, so a test asserts on
// what a user would have seen:
//
//     plat::HeadlessUi ui;   // installs the headless view, fresh
//     ui.answer(8360, [](plat::DialogDriver& d) {
//         EXPECT_EQ(d.text(8362), "old.txt");
//         d.type(8362, "new.txt");
//         d.press(plat::IDOK);
//     });
//     ui.answerMessageBoxes(plat::IDYES);
//     ... run the code under test ...
//     EXPECT_EQ(ui.messageBoxes().at(0).text, "Replace the file?");
//     EXPECT_TRUE(ui.failures().empty());
//
// Nothing ever waits for a person. A modal dialog without a responder, or
// whose responder returns without ending it, ends at once with kDialogFailed;
// a message box without an answer returns 0; a pop-up menu without an answer
// is dismissed (0). Each such case, and every user action the driver refuses
// (a disabled button, a hidden control, an index out of range ...), is added
// to failures() and written to stderr, so the test sees it.
// tests/support/ui_script.h turns failures into test failures.
//
// The cursor, the mouse capture, the clipboard and beeps are recorded too, and
// text is measured in a fixed character cell (platform/viewservices.h).
//
// Modeless windows are shown without a responder and recorded as they look
// when first shown; read and drive a live one with driver(handle), found with
// liveWindow(templateId).
//
// The recorder is process-wide and guarded, so dialogs may run on any thread;
// responders run on the thread that shows the dialog.
#pragma once

#include "platform/control.h"
#include "platform/export.h"
#include "platform/types.h"
#include "platform/window.h"
#include "platform/windowview.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {

class Menu;

// What a user saw of one control when the window was shown.
struct SeenControl {
    int id = 0;
    ControlKind kind = ControlKind::kStatic;
    std::string text;
    bool enabled = true;
    bool visible = true;
    int checked = 0;
    std::vector<std::string> items;   // item texts (first column); tree items depth first
    int selection = -1;
};

// One window shown: a modal dialog, or a modeless window made visible.
struct QAN_EXPORT SeenWindow {
    UINT templateId = 0;
    WindowHandle handle;
    std::string caption;
    bool modal = false;
    std::vector<SeenControl> controls;
    bool answered = false;   // modal: a responder ended it
    int result = 0;          // modal: the end code

    // The control's text as shown; empty when there is no such control.
    std::string text(int id) const;
    const SeenControl* control(int id) const noexcept;
};

struct SeenMessageBox {
    WindowHandle owner;
    std::string caption;
    std::string text;
    UINT type = 0;
    int answer = 0;
    bool answered = false;
};

struct SeenMenu {
    WindowHandle owner;
    std::vector<std::string> items;   // texts of the top-level items; "-" for separators
    int x = 0;                        // where it was shown, in screen pixels
    int y = 0;
    UINT chosen = 0;
    bool answered = false;
};

// Plays the user on one live window. Reading never fails; every action
// returns false when a user could not do it (see UserInput) and records why.
class QAN_EXPORT DialogDriver {
public:
    explicit DialogDriver(Window& window) noexcept : window_(window), input_(window) {}

    Window& window() const noexcept { return window_; }
    // The model behind the window, for asserting on its members.
    template <class T>
    T* as() const noexcept
    {
        return dynamic_cast<T*>(&window_);
    }
    UINT templateId() const noexcept { return window_.templateId(); }
    std::string caption() const { return window_.title(); }

    // --- Reading what the user sees
    const Control* control(int id) const noexcept { return window_.control(id); }
    std::string text(int id) const;
    int checked(int id) const noexcept;
    bool enabled(int id) const noexcept;
    bool visible(int id) const noexcept;
    std::vector<std::string> items(int id) const;   // first column
    int selection(int id) const noexcept;
    // A tree item by the texts on its path from the top ("Parts", "Bolts");
    // 0 when there is none.
    TreeItem treeItem(int id, const std::vector<std::string>& path) const noexcept;

    // --- Acting as the user
    bool type(int id, std::string_view text) noexcept;
    bool press(int id) noexcept;   // buttons, check boxes, radios
    // Sets a check box to a state by clicking it as often as needed.
    bool setCheck(int id, bool on) noexcept;
    bool select(int id, int index) noexcept;
    // Selects the item with this text (ignoring case).
    bool selectText(int id, std::string_view text) noexcept;
    bool selectItems(int id, const std::vector<int>& indexes) noexcept;
    bool selectTreeItem(int id, TreeItem item, ControlEvent::Cause cause = ControlEvent::kByMouse) noexcept;
    bool expandTreeItem(int id, TreeItem item, bool expand = true) noexcept;
    bool doubleClick(int id, int index) noexcept;
    bool doubleClickTreeItem(int id, TreeItem item) noexcept;
    bool rightClick(int id, int index) noexcept;
    bool rightClickWindow(int x, int y) noexcept;
    bool clickColumn(int id, int column) noexcept;
    bool checkItem(int id, int index, bool on) noexcept;
    bool setValue(int id, int value) noexcept;
    bool setDate(int id, const SYSTEMTIME* date) noexcept;
    bool focus(int id) noexcept;
    bool pressEnter() noexcept;
    bool pressEscape() noexcept;
    bool close() noexcept;
    bool chooseMenu(UINT commandId) noexcept;
    bool pressKey(int virtualKey, DWORD modifiers = 0) noexcept;
    bool stepSpin(int id, int steps) noexcept;
    // A whole mouse drag of a tree item: taken, held over the target, dropped there.
    bool dragTreeItem(int id, TreeItem item, TreeItem target) noexcept;
    // Delivers one timer tick now, as if it were due (false when not set).
    bool fireTimer(UINT timerId) noexcept;
    // Delivers the thread's posted messages and due timers.
    int pump() noexcept;

private:
    bool check(bool ok) noexcept;

    Window& window_;
    UserInput input_;
};

using DialogResponder = std::function<void(DialogDriver&)>;
using MessageBoxResponder = std::function<int(const SeenMessageBox&)>;
using MenuResponder = std::function<UINT(const Menu&)>;

// The character cell in which the headless view measures text: every
// character (UTF-8 sequence) is this wide, every line this high, whatever
// the window.
inline constexpr LONG kHeadlessCharWidth = 8;
inline constexpr LONG kHeadlessCharHeight = 16;

// The headless view. Use it through HeadlessUi.
class QAN_EXPORT HeadlessView final : public WindowView {
public:
    const char* name() const noexcept override { return "headless"; }
    void windowCreated(Window& window) noexcept override;
    void windowDestroyed(Window& window) noexcept override;
    void windowChanged(Window& window) noexcept override;
    void controlChanged(Window& window, Control& control) noexcept override;
    void windowInvalidated(Window& window) noexcept override;
    bool runModal(Dialog& dialog) noexcept override;
    int messageBox(const MessageBoxRequest& request) noexcept override;
    UINT popupMenu(const PopupMenuRequest& request) noexcept override;
    void cursorChanged(CursorHandle cursor) noexcept override;
    void captureChanged(WindowHandle window) noexcept override;
    bool setClipboardText(const std::string& text) noexcept override;
    std::optional<std::string> clipboardText() override;
    void beep() noexcept override;
    bool measureText(WindowHandle window, std::string_view text, SIZE* size) noexcept override;
};

QAN_EXPORT HeadlessView& headlessView() noexcept;

// A script for the headless view. Making one installs the headless view and
// clears every responder and record; its end clears them again and puts back
// the view that was there. One at a time.
class QAN_EXPORT HeadlessUi {
public:
    HeadlessUi() noexcept;
    ~HeadlessUi();
    HeadlessUi(const HeadlessUi&) = delete;
    HeadlessUi& operator=(const HeadlessUi&) = delete;

    // Answers every modal dialog of the template (the latest registration wins).
    void answer(UINT templateId, DialogResponder responder);
    // Answers the next one only; one-time answers are used in the order given,
    // before the standing answer.
    void answerOnce(UINT templateId, DialogResponder responder);
    void answerMessageBox(MessageBoxResponder responder);
    void answerMessageBoxOnce(MessageBoxResponder responder);
    // Every message box gets this button.
    void answerMessageBoxes(int button);
    void answerMenu(MenuResponder responder);
    void answerMenuOnce(MenuResponder responder);

    // What was shown, in order.
    std::vector<SeenWindow> windows() const;
    std::vector<SeenMessageBox> messageBoxes() const;
    std::vector<SeenMenu> menus() const;
    // The last window shown of a template; an empty record (template 0) when none.
    SeenWindow lastWindow(UINT templateId) const;

    // Beside windows: the cursors shown and the windows given the mouse
    // capture (the empty handle for a release), in order; the clipboard's
    // text (nothing until something is put there); the number of beeps;
    // the windows whose paint was queued (Window::invalidate), in order.
    std::vector<CursorHandle> cursors() const;
    std::vector<WindowHandle> captures() const;
    std::vector<WindowHandle> paints() const;
    std::optional<std::string> clipboard() const;
    int beeps() const;

    // Unanswered dialogs, boxes and menus, refused user actions.
    std::vector<std::string> failures() const;
    // The failures so far, cleared (for tests that expect some).
    std::vector<std::string> takeFailures();

    // A live window of this thread with this template (the topmost when
    // several); the empty handle when none.
    WindowHandle liveWindow(UINT templateId) const noexcept;
    // A driver for a live window of this thread; null for another handle.
    std::unique_ptr<DialogDriver> driver(WindowHandle window) const;

private:
    WindowView* previous_ = nullptr;
};

} // namespace plat
