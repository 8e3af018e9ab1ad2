// platform/tests/window_test.cpp — handles, messages and timers, menus,
// message boxes, the cursor, capture, clipboard, beep and text measuring of
// the headless view, the window list across processes, the desktop status
// hook.

#include "platform/desktopstatus.h"
#include "platform/headless.h"
#include "platform/menu.h"
#include "platform/messagebox.h"
#include "platform/module.h"
#include "platform/procstat.h"
#include "platform/slot.h"
#include "platform/viewservices.h"
#include "platform/window.h"
#include "platform/windowlist.h"
#include "platform/tests/fuzz/windowlist_input.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <poll.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace plat;

// Writes each callback down as a line of text, in order of arrival, so a test can compare a whole
// sequence of events with one list.
class Receiver : public Window {
public:
    std::vector<std::string> got;

protected:
    void onCommand(UINT id) override { got.push_back("command " + std::to_string(id)); }
    void onTimer(UINT id) override { got.push_back("timer " + std::to_string(id)); }
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM) override
    {
        // The number is taken relative to WM_USER: WM_USER + 3 is recorded as "message 3".
        got.push_back("message " + std::to_string(message - WM_USER));
        // Answering with twice wParam lets a sender tell a real answer from the 0 it gets when
        // nobody handled the message.
        return static_cast<LRESULT>(wParam * 2);
    }
    // Changes the menu just before a pop-up opens. The menu test relies on this to see that a
    // choice is judged after the window had its say.
    void onInitMenuPopup(Menu& menu) override { menu.enable(202, false); }
};

TEST(WindowHandles, StaleHandlesAreRefused)
{
    qantest::UiScript ui;
    Receiver w;
    EXPECT_FALSE(w.handle());
    ASSERT_TRUE(w.create());
    EXPECT_FALSE(w.create()) << "it exists already";
    const WindowHandle h = w.handle();
    w.setTitle("Receiver");
    EXPECT_TRUE(isWindow(h));
    EXPECT_EQ(windowFromHandle(h), &w);
    EXPECT_EQ(windowTitle(h), "Receiver");
    EXPECT_EQ(windowProcessId(h), static_cast<std::uint32_t>(getpid()));
    EXPECT_TRUE(w.destroy());
    EXPECT_FALSE(w.destroy());
    EXPECT_FALSE(isWindow(h));
    EXPECT_EQ(windowFromHandle(h), nullptr);
    EXPECT_EQ(windowTitle(h), "");
    EXPECT_FALSE(postMessage(h, WM_USER));
    // A live Receiver would answer 1 * 2 = 2, so 0 shows that the message did not reach the
    // object, which still exists but has no window.
    EXPECT_EQ(sendMessage(h, WM_USER, 1), 0);
    EXPECT_FALSE(isWindow(WindowHandle{0x12345678}));

    // Another thread can ask about a window but not reach its object.
    ASSERT_TRUE(w.create());
    // The thread is joined at once, so w is not used from two threads at the same time. The same
    // Receiver has been created again by now, which is allowed after destroy().
    std::thread([&] {
        EXPECT_TRUE(isWindow(w.handle()));
        EXPECT_EQ(windowFromHandle(w.handle()), nullptr);
    }).join();

    // Controls have handles of their own for as long as their window exists.
    Control* combo = w.addControl({5, ControlKind::kCombo});
    const WindowHandle comboHandle = w.controlHandle(5);
    ASSERT_TRUE(comboHandle);
    EXPECT_EQ(combo->handle(), comboHandle);
    EXPECT_EQ(controlFromHandle(comboHandle), combo);
    // Windows and controls are looked up separately: each lookup gives null for a handle of the
    // other kind, though isWindow accepts both.
    EXPECT_EQ(windowFromHandle(comboHandle), nullptr);
    EXPECT_EQ(controlFromHandle(w.handle()), nullptr);
    EXPECT_TRUE(isWindow(comboHandle));
    w.destroy();
    EXPECT_FALSE(isWindow(comboHandle));
    EXPECT_EQ(controlFromHandle(comboHandle), nullptr);
    // combo is still read here, after its window was destroyed: destroy() takes away the control's
    // handle but must leave the Control object in place.
    EXPECT_FALSE(combo->handle());
}

TEST(WindowMessages, PostedAndSentMessagesReachTheOwningThread)
{
    qantest::UiScript ui;
    Receiver w;
    ASSERT_TRUE(w.create());
    EXPECT_EQ(sendMessage(w.handle(), WM_USER + 1, 21), 42);   // same thread: at once
    // onCommand gets just the low word: 0x00010007 arrives as "command 7".
    EXPECT_TRUE(postMessage(w.handle(), WM_COMMAND, 0x00010000u | 7));   // notify code in the high word
    EXPECT_TRUE(postMessage(w.handle(), WM_USER + 2));
    EXPECT_EQ(w.got.size(), 1u) << "posted messages wait for the pump";
    EXPECT_EQ(pumpMessages(), 2);
    EXPECT_EQ(w.got, (std::vector<std::string>{"message 1", "command 7", "message 2"}));

    // From another thread: the sender waits until this thread pumps.
    LRESULT answer = 0;
    // sendMessage blocks in the other thread until this one pumps. answer is read only after
    // join(), since both threads use the variable.
    std::thread sender([&] { answer = sendMessage(w.handle(), WM_USER + 3, 5); });
    while (!waitForMessages(1000)) {
    }
    // Pumping has to come before join(). The other way round, each thread would wait for the
    // other. The answer is 5 * 2 = 10.
    pumpMessages();
    sender.join();
    EXPECT_EQ(answer, 10);
    EXPECT_EQ(w.got.back(), "message 3");

    // Messages of a window destroyed before the pump are dropped; a waiting
    // sender gets 0.
    std::thread late([&] { answer = sendMessage(w.handle(), WM_USER + 4, 5); });
    // Leaves the loop once the sent message is waiting here, so that destroy() below meets a
    // sender that is already blocked.
    while (!waitForMessages(1000)) {
    }
    postMessage(w.handle(), WM_USER + 5);
    w.destroy();
    // join() returns although nothing has been pumped since the send, so it is destroy() that
    // releases the sender. answer was 10 before, which makes the 0 a new result.
    late.join();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(pumpMessages(), 0);
}

TEST(WindowMessages, ThreadsSendingToEachOtherDoNotLockUp)
{
    qantest::UiScript ui;
    Receiver here;
    ASSERT_TRUE(here.create());
    const WindowHandle back = here.handle();
    std::atomic<bool> stop{false};
    std::promise<WindowHandle> relayReady;
    std::thread other([&] {
        // Answers by asking the first thread, which is itself waiting for the answer.
        struct Relay : Window {
            WindowHandle back;
            LRESULT onMessage(UINT message, WPARAM wParam, LPARAM) override
            {
                // Runs on the second thread while the first is still inside its own sendMessage.
                // That first thread has to serve incoming sends while it waits, or neither call
                // would return.
                return sendMessage(back, message, wParam) + 1;
            }
        } relay;
        relay.back = back;
        // Created inside the thread, so this thread owns the window and handles its messages. The
        // handle is handed over only after that.
        relay.create();
        relayReady.set_value(relay.handle());
        while (!stop) {
            // Waits at most 20 ms a round, so the loop soon notices stop even when no message
            // comes.
            waitForMessages(20);
            pumpMessages();
        }
    });
    const WindowHandle relay = relayReady.get_future().get();
    // 4 goes to the relay, which passes it on to here; the Receiver answers 4 * 2 = 8 and the
    // relay adds 1, giving 9.
    EXPECT_EQ(sendMessage(relay, WM_USER + 7, 4), 9);
    stop = true;
    // The thread uses stop and relayReady by reference, so it has to end before they go out of
    // scope.
    other.join();
    EXPECT_EQ(here.got, std::vector<std::string>{"message 7"});
}

TEST(WindowMessages, TimersFireWhileTheThreadPumps)
{
    qantest::UiScript ui;
    Receiver w;
    ASSERT_TRUE(w.create());
    EXPECT_TRUE(w.setTimer(9, 15));
    EXPECT_TRUE(w.hasTimer(9));
    EXPECT_EQ(pumpMessages(), 0) << "not due yet";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(waitForMessages(2000));
    // The bound is below the timer's 15 ms because the clock is read after setTimer, when part of
    // the interval may already have passed.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10));
    EXPECT_EQ(pumpMessages(), 1);
    EXPECT_EQ(w.got, std::vector<std::string>{"timer 9"});
    EXPECT_TRUE(w.killTimer(9));
    EXPECT_FALSE(w.killTimer(9));
    // 30 ms is twice the interval, so a timer that survived killTimer would have shown up.
    EXPECT_FALSE(waitForMessages(30));
}

TEST(WindowMessages, DriverFiresTimersAtOnce)
{
    const DialogTemplate tpl{77, "Clock", {{IDOK, ControlKind::kButton, "OK"}}};
    struct Clock : Dialog {
        Clock(const DialogTemplate& t) : Dialog(t) {}
        int ticks = 0;
        // A minute is far longer than the test should take: the ticks have to come from the
        // driver's fireTimer and not from the clock.
        bool onInitDialog() override { return setTimer(1, 60000); }
        void onTimer(UINT) override
        {
            // The second tick closes the dialog with 2, the value doModal() returns below.
            if (++ticks == 2)
                endDialog(ticks);
        }
    };
    qantest::UiScript ui;
    ui.answer(77, [](DialogDriver& d) {
        // Timer 2 was never set. The call returns false and also leaves a failure text, which the
        // test collects with takeFailures().
        EXPECT_FALSE(d.fireTimer(2));
        d.fireTimer(1);
        d.fireTimer(1);
    });
    Clock clock(tpl);
    EXPECT_EQ(clock.doModal(), 2);
    EXPECT_EQ(ui.takeFailures(), std::vector<std::string>{"dialog 77 has no timer 2"});
}

TEST(Menus, MenuBarAndPopupMenus)
{
    qantest::UiScript ui;
    Receiver w;
    ASSERT_TRUE(w.create());
    w.show();
    Menu bar;
    // appendPopup returns a reference to the pop-up inside bar, so the entries appended to file
    // become part of the bar.
    Menu& file = bar.appendPopup("&File");
    file.append(201, "&Open");
    file.append(202, "&Save");
    file.appendSeparator();
    file.append(203, "E&xit", MF_GRAYED);
    bar.append(300, "&Help");
    w.setMenu(bar);
    EXPECT_EQ(w.menu()->find(201)->text, "&Open");
    EXPECT_TRUE(bar.isEnabled(202)) << "the window holds its own copy";

    UserInput user(w);
    EXPECT_TRUE(user.chooseMenu(201));
    EXPECT_FALSE(user.chooseMenu(202)) << "onInitMenuPopup disabled it";
    // 203 is refused because it was appended grayed, and 999 because no menu has it. Neither
    // leaves a line in w.got.
    EXPECT_FALSE(user.chooseMenu(203));
    EXPECT_FALSE(user.chooseMenu(999));
    // 300 sits on the bar itself, without a pop-up, and can be chosen like any other command.
    EXPECT_TRUE(user.chooseMenu(300));
    EXPECT_EQ(w.got, (std::vector<std::string>{"command 201", "command 300"}));

    Menu popup;
    popup.append(1, "Copy");
    popup.append(2, "Paste");
    popup.append(3, "Delete");
    // Queued answers are used up in order, one for each pop-up. item() counts from 0, so item(1)
    // is "Paste" with id 2.
    ui.answerMenuOnce([](const Menu& m) { return m.item(1).id; });
    ui.answerMenuOnce([](const Menu&) { return 3u; });
    ui.answerMenuOnce([](const Menu&) { return 0u; });
    EXPECT_EQ(trackPopupMenu(popup, TPM_RETURNCMD, 10, 10, w.handle()), 2u);
    // Without TPM_RETURNCMD the result says only that something was chosen. The command itself, 3,
    // is posted to the window and arrives with the pump below.
    EXPECT_EQ(trackPopupMenu(popup, 0, 10, 10, w.handle()), 1u);   // chosen, posted
    EXPECT_EQ(trackPopupMenu(popup, TPM_RETURNCMD, 10, 10, w.handle()), 0u);   // dismissed
    pumpMessages();
    EXPECT_EQ(w.got.back(), "command 3");
    EXPECT_EQ(ui.menus().size(), 3u);
    EXPECT_EQ(ui.menus()[0].items, (std::vector<std::string>{"Copy", "Paste", "Delete"}));

    popup.enable(1, false);
    // An answer naming a disabled entry counts as no choice: the call gives 0 and the script notes
    // a failure.
    ui.answerMenuOnce([](const Menu&) { return 1u; });
    EXPECT_EQ(trackPopupMenu(popup, TPM_RETURNCMD, 0, 0, w.handle()), 0u);
    EXPECT_EQ(ui.takeFailures(), std::vector<std::string>{"a pop-up menu was answered 1, a disabled command"});
}

TEST(MessageBoxes, ButtonSetsAndAnswers)
{
    struct Case {
        UINT type;
        std::vector<int> buttons;
        // MB_DEFBUTTON2 to MB_DEFBUTTON4 name a button by position. If the box has fewer buttons
        // the first one is the default: MB_RETRYCANCEL with MB_DEFBUTTON4 gives IDRETRY.
        int byDefault;
        // What Escape answers: IDCANCEL where there is a Cancel button, IDOK for a lone OK, and 0
        // where the box offers neither, as with Yes and No.
        int escape;
    } cases[] = {
        {MB_OK, {IDOK}, IDOK, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, {IDYES, IDNO}, IDYES, 0},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, IDCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, IDABORT, 0},
        {MB_RETRYCANCEL | MB_DEFBUTTON4, {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageBoxButtons(c.type), c.buttons) << c.type;
        EXPECT_EQ(messageBoxDefaultButton(c.type), c.byDefault) << c.type;
        EXPECT_EQ(messageBoxEscapeAnswer(c.type), c.escape) << c.type;
    }

    qantest::UiScript ui;
    ui.answerMessageBoxOnce([](const SeenMessageBox&) { return IDYES; });
    ui.answerMessageBoxOnce([](const SeenMessageBox&) { return IDOK; });   // not offered
    EXPECT_EQ(messageBox({}, "Delete it?", "Delete", MB_YESNO), IDYES);
    // The second queued answer is IDOK, which a Yes/No box does not have, so the call gives 0 and
    // the box is recorded as unanswered. The third box finds the queue empty and gives 0 too.
    EXPECT_EQ(messageBox({}, "Delete it?", "Delete", MB_YESNO), 0);
    EXPECT_EQ(messageBox({}, "Nobody answers", "Lost", MB_OK), 0);
    const std::vector<SeenMessageBox> boxes = ui.messageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_TRUE(boxes[0].answered);
    EXPECT_FALSE(boxes[1].answered);
    EXPECT_EQ(boxes[2].caption, "Lost");
    EXPECT_EQ(ui.takeFailures(),
              (std::vector<std::string>{
                  "the message box \"Delete\": \"Delete it?\" was answered 1, a button it does not have",
                  "nobody answers the message box \"Lost\": \"Nobody answers\""}));
}

TEST(ViewServices, CursorAndCaptureAreRecordedAndFollowTheirWindows)
{
    qantest::UiScript ui;
    EXPECT_EQ(setCursor(kWaitCursor), kArrowCursor);
    // setCursor returns the cursor shown before. The unknown handle is replaced by the arrow, and
    // it is the arrow that the script records, not 77.
    EXPECT_EQ(setCursor(CursorHandle{77}), kWaitCursor) << "an unknown cursor shows the arrow";
    EXPECT_EQ(currentCursor(), kArrowCursor);
    EXPECT_EQ(ui.cursors(), (std::vector<CursorHandle>{kWaitCursor, kArrowCursor}));

    auto w = std::make_unique<Receiver>();
    ASSERT_TRUE(w->create());
    // Kept because the object is gone after w.reset(), while the test still needs its stale
    // handle.
    const WindowHandle handle = w->handle();
    Control* edit = w->addControl({5, ControlKind::kEdit});
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(setCapture(handle), WindowHandle{});
    EXPECT_EQ(setCapture(w->controlHandle(5)), handle) << "a control takes it over";
    EXPECT_EQ(captureWindow(), w->controlHandle(5));
    w.reset();
    EXPECT_EQ(captureWindow(), WindowHandle{}) << "the window is gone";
    EXPECT_EQ(setCapture(handle), WindowHandle{}) << "a stale handle is refused";
    releaseCapture();
    // The count also shows what is not recorded: neither losing the capture along with the window
    // nor the refused stale handle adds an entry.
    EXPECT_EQ(ui.captures().size(), 3u) << "two captures and the release";
    EXPECT_EQ(ui.captures().back(), WindowHandle{});
}

TEST(ViewServices, TheCaretBelongsToOneLiveWindowAtATime)
{
    qantest::UiScript ui;
    auto w = std::make_unique<Receiver>();
    ASSERT_TRUE(w->create());
    EXPECT_FALSE(createCaret(WindowHandle{}, 0, 12)) << "no window, no caret";
    EXPECT_FALSE(setCaretPos(1, 2)) << "nothing to place";
    ASSERT_TRUE(createCaret(w->handle(), 0, 12));
    EXPECT_TRUE(setCaretPos(30, 4));
    // The fields are window, x, y, width, height and shown. A new caret stays hidden until
    // showCaret().
    EXPECT_EQ(caretState(), (CaretState{w->handle(), 30, 4, 0, 12, false}));
    EXPECT_TRUE(showCaret());
    EXPECT_TRUE(caretState().shown);
    EXPECT_TRUE(hideCaret());
    EXPECT_FALSE(caretState().shown);
    // Made anew, it starts again; gone with its window.
    ASSERT_TRUE(createCaret(w->handle(), 2, 20));
    EXPECT_EQ(caretState(), (CaretState{w->handle(), 0, 0, 2, 20, false}));
    w.reset();
    EXPECT_EQ(caretState(), CaretState{});
    // With its window gone, caretState() reads as empty, yet the caret still has to be destroyed
    // once: the first call succeeds and the second finds nothing.
    EXPECT_TRUE(destroyCaret());
    EXPECT_FALSE(destroyCaret());
}

TEST(ViewServices, HeadlessClipboardBeepAndCharacterCell)
{
    qantest::UiScript ui;
    EXPECT_FALSE(clipboardText().has_value());
    ASSERT_TRUE(setClipboardText("first"));
    ASSERT_TRUE(setClipboardText("line 1\r\nline 2"));
    EXPECT_EQ(clipboardText(), "line 1\r\nline 2") << "the last text replaces the one before";
    EXPECT_EQ(ui.clipboard(), "line 1\r\nline 2");
    messageBeep();
    messageBeep();
    EXPECT_EQ(ui.beeps(), 2);

    Receiver w;
    ASSERT_TRUE(w.create());
    w.addControl({5, ControlKind::kStatic, "x"});
    struct Case {
        WindowHandle window;
        const char* text;
        // Counts characters and not bytes, and is multiplied by the fixed headless character width
        // when compared. The empty text has width 0 but still the height of a full cell.
        LONG width;   // in cells
    } cases[] = {
        {{}, "abc", 3},                          // the screen's font
        {w.handle(), "", 0},
        {w.handle(), "Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC", 5},   // UTF-8: one cell a character
        {w.controlHandle(5), "abcd", 4},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that both fields are really written. Further down, the same start
        // value shows that a refused call leaves the size alone.
        SIZE size{-1, -1};
        ASSERT_TRUE(textExtent(c.window, c.text, &size)) << c.text;
        EXPECT_EQ(size.cx, c.width * kHeadlessCharWidth) << c.text;
        EXPECT_EQ(size.cy, kHeadlessCharHeight) << c.text;
    }
    const WindowHandle stale = w.handle();
    w.destroy();
    SIZE untouched{-1, -1};
    EXPECT_FALSE(textExtent(stale, "abc", &untouched));
    EXPECT_EQ(untouched.cx, -1);
    EXPECT_FALSE(textExtent({}, "abc", nullptr));
}

// A child process that shows a window with the title and, once the window
// is announced, waits to be ended or ends at once, without tidying up, as
// a killed program does; -1 when there is none.
pid_t childShowing(const char* title, bool stays)
{
    // The child writes one byte once its window is shown and the parent blocks on reading it, so
    // the window is announced by the time this function returns.
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        Window viewer;
        viewer.setTitle(title);
        viewer.create();
        viewer.show();
        char c = 1;
        (void)!write(ready[1], &c, 1);
        if (stays)
            pause();
        // _exit runs no destructors, so viewer is not destroyed and its announcement file stays
        // behind. It also keeps the forked copy from going on into the rest of the test program.
        _exit(0);
    }
    char c = 0;
    const bool announced = child > 0 && read(ready[0], &c, 1) == 1;
    close(ready[0]);
    close(ready[1]);
    return announced ? child : -1;
}

TEST(WindowList, ThisProcessAnnouncesItsWindows)
{
    qantest::UiScript ui;
    const std::string file = windowlistfuzz::announcedFile(windowDirectoryFolder(), getpid());
    Window a, b;
    a.setTitle("Alpha\tTab");
    a.setClassName("QanTestClass");
    ASSERT_TRUE(a.create());
    ASSERT_TRUE(b.create());
    b.setTitle("Beta");
    a.show();
    b.show();
    // b was shown last, so without this call a would not be expected at the head of the list.
    a.bringToTop();

    const std::vector<TopLevelWindow> list = listTopLevelWindows();
    // At least two and not exactly two, since other processes may have announced windows as well.
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0].handle, a.handle());
    EXPECT_EQ(list[0].title, "Alpha\tTab");
    EXPECT_EQ(list[0].program, moduleFileName({}));
    EXPECT_TRUE(list[0].local);
    EXPECT_EQ(list[1].handle, b.handle());
    EXPECT_EQ(activeWindow(), a.handle());
    a.show(false);
    EXPECT_EQ(activeWindow(), b.handle());

    std::ifstream in(file);
    std::string magic, owner, first;
    std::getline(in, magic);
    std::getline(in, owner);
    std::getline(in, first);
    EXPECT_EQ(magic, "QANWINDOWS 1");
    EXPECT_EQ(owner, std::to_string(getpid()) + "\t" + moduleFileName({}));
    // The fields are handle id, visible flag, class and title, separated by tabs. The flag is 0
    // because a was hidden just above, and the tab in the title is written as a space, while the
    // listing inside this process keeps it.
    EXPECT_EQ(first, std::to_string(a.handle().id) + "\t0\tQanTestClass\tAlpha Tab");

    a.destroy();
    b.destroy();
    EXPECT_FALSE(std::ifstream(file).good()) << "the file goes with the last window";
}

TEST(WindowList, WindowsOfOtherProcessesComeFromTheDirectory)
{
    qantest::UiScript ui;
    const std::string folder = windowDirectoryFolder();
    std::filesystem::create_directories(folder);
    // The stream is a temporary, so the file is closed and complete when the call returns and can
    // be listed at once.
    auto writeFile = [&](pid_t pid, const std::string& content) {
        std::ofstream(windowlistfuzz::announcedFile(folder, pid), std::ios::binary) << content;
    };
    auto titlesOf = [](pid_t pid) {
        std::vector<std::string> titles;
        for (const TopLevelWindow& w : listTopLevelWindows())
            if (w.processId == static_cast<std::uint32_t>(pid))
                titles.push_back(w.title);
        return titles;
    };

    // A real process announces a window.
    const pid_t child = childShowing("Drawing viewer - PLAN.DWG", true);
    ASSERT_GT(child, 0);
    WindowHandle remote;
    for (const TopLevelWindow& w : listTopLevelWindows())
        if (w.processId == static_cast<std::uint32_t>(child))
            remote = w.handle;
    ASSERT_TRUE(remote);
    EXPECT_TRUE(isWindow(remote));
    EXPECT_TRUE(isWindowVisible(remote));
    EXPECT_EQ(windowTitle(remote), "Drawing viewer - PLAN.DWG");
    EXPECT_EQ(windowProcessId(remote), static_cast<std::uint32_t>(child));
    // The handle of another process's window can be asked for title, visibility and process id,
    // but there is no object behind it here and no message can be posted to it.
    EXPECT_EQ(windowFromHandle(remote), nullptr);
    EXPECT_FALSE(postMessage(remote, WM_USER));

    // Damaged files of a running process give nothing or only their sound lines.
    const pid_t parent = getppid();
    struct Case {
        const char* what;
        // The layout is the magic line, then process id and program, then one window a line. The
        // title is whatever follows the third tab, so "Two\tTabbed" keeps its tab.
        std::string content;
        // A wrong magic or owner line discards the whole file, but a bad window line costs just
        // itself: an id that is no number or 0, a flag other than 0 or 1, a missing field, or a
        // last line without its newline.
        std::vector<std::string> titles;
    } cases[] = {
        {"sound", "QANWINDOWS 1\n" + std::to_string(parent) + "\t/bin/x\n5\t1\tC\tOne\n6\t0\tC\tTwo\tTabbed\n",
         {"One", "Two\tTabbed"}},
        {"wrong magic", "QANWINDOWS 2\n" + std::to_string(parent) + "\t/bin/x\n5\t1\tC\tOne\n", {}},
        {"other pid", "QANWINDOWS 1\n1\t/bin/x\n5\t1\tC\tOne\n", {}},
        {"bad lines skipped", "QANWINDOWS 1\n" + std::to_string(parent) + "\t/bin/x\nx\t1\tC\tBad id\n0\t1\tC\tZero\n"
                              "7\t2\tC\tBad flag\n8\t1\tShort\n9\t1\tC\tGood\n", {"Good"}},
        {"cut last line", "QANWINDOWS 1\n" + std::to_string(parent) + "\t/bin/x\n5\t1\tC\tOne\n6\t1\tC\tTw", {"One"}},
        {"empty", "", {}},
    };
    for (const Case& k : cases) {
        writeFile(parent, k.content);
        EXPECT_EQ(titlesOf(parent), k.titles) << k.what;
    }
    std::filesystem::remove(windowlistfuzz::announcedFile(folder, parent));

    // When the process ends, its window and its file go.
    const std::filesystem::path childFile = windowlistfuzz::announcedFile(folder, child);
    ASSERT_TRUE(std::filesystem::exists(childFile));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(isWindow(remote));
    EXPECT_TRUE(titlesOf(child).empty());
    EXPECT_FALSE(std::filesystem::exists(childFile));
}

// Process ids come round within a minute on a busy machine: the file a
// killed program left is never read as the windows of the process given its
// id since (nor of this one, which may have it), and goes; nor are the
// windows of a program that has ended but is not reaped yet.
TEST(WindowList, AnEndedProgramsWindowsAreNotTakenForThoseOfItsIdsNextProcess)
{
    qantest::UiScript ui;
    const std::filesystem::path folder = windowDirectoryFolder();
    std::filesystem::create_directories(folder);
    const auto listed = [](const std::string& title) {
        for (const TopLevelWindow& w : listTopLevelWindows())
            if (w.title == title)
                return true;
        return false;
    };
    struct Case {
        const char* what;
        pid_t pid;
    } cases[] = {
        {"another process has the id now", getppid()},
        {"this process has the id now", getpid()},
    };
    for (const Case& c : cases) {
        // The file name carries the process's start time besides its id. Taking 1 from it gives
        // the name an earlier process with the same id would have left: for a start of 5000, the
        // file ends in "-4999.windows".
        const std::optional<ProcStat> now = readProcStat(c.pid);
        ASSERT_TRUE(now) << c.what;
        const std::filesystem::path left =
            folder / (std::to_string(c.pid) + "-" + std::to_string(now->start - 1) + ".windows");
        // The content is sound and names the right id, so only the start time in the file name can
        // give it away.
        std::ofstream(left, std::ios::binary) << "QANWINDOWS 1\n" << c.pid << "\t/bin/x\n5\t1\tC\tLeft behind\n";
        EXPECT_FALSE(listed("Left behind")) << c.what;
        // Checked after the listing above, because it is the listing that removes the stale file.
        EXPECT_FALSE(std::filesystem::exists(left)) << c.what;
    }

    const pid_t child = childShowing("Ended, not reaped", false);
    ASSERT_GT(child, 0);
    const std::filesystem::path file = windowlistfuzz::announcedFile(folder, child);
    siginfo_t ended{};
    // WNOWAIT waits for the child to end but leaves it unreaped, so its id is still taken during
    // the checks. The waitpid at the end reaps it.
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT), 0);
    // Shows that the ended child left its file, so its absence two lines on is the work of the
    // listing.
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(listed("Ended, not reaped"));
    EXPECT_FALSE(std::filesystem::exists(file));
    waitpid(child, nullptr, 0);
}

// Windows of another process come and go for as long as this one runs: a
// window that stays keeps its handle, and the handles of those gone are let
// go, where every window ever listed once kept a handle for ever.
TEST(WindowList, HandlesOfWindowsThatWentAreLetGo)
{
    qantest::UiScript ui;
    const std::string folder = windowDirectoryFolder();
    std::filesystem::create_directories(folder);
    const pid_t parent = getppid();
    const std::filesystem::path file = windowlistfuzz::announcedFile(folder, parent);
    // Rewrites the parent's file with two windows and lists them: id 1 is the same in each round,
    // the other is new. Round 7 has id 107 and "Dialog 7", and the dialog of round 6 is gone.
    const auto listRound = [&](int round) {
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            << "QANWINDOWS 1\n" << parent << "\t/bin/x\n1\t1\tC\tStays\n"
            << 100 + round << "\t1\tC\tDialog " << round << "\n";
        std::map<std::string, WindowHandle> handles;
        for (const TopLevelWindow& w : listTopLevelWindows())
            if (w.processId == static_cast<std::uint32_t>(parent))
                handles[w.title] = w.handle;
        return handles;
    };
    std::map<std::string, WindowHandle> first = listRound(0);
    ASSERT_EQ(first.size(), 2u);
    const WindowHandle stays = first["Stays"];
    // Taken after the first round, when handles for both windows are already held, so later rounds
    // should not raise it.
    const std::uint32_t live = slots::liveCount();
    for (int round = 1; round <= 300; ++round) {
        std::map<std::string, WindowHandle> handles = listRound(round);
        ASSERT_EQ(handles.size(), 2u) << round;
        ASSERT_EQ(handles["Stays"], stays) << round;
    }
    // A handle kept for each vanished dialog would add about 300 here.
    EXPECT_LE(slots::liveCount(), live) << "handles of windows long gone are still held";
    EXPECT_TRUE(isWindow(stays));
    std::filesystem::remove(file);
}

TEST(WindowList, AWindowOfAnotherProcessIsBroughtForwardWhenItPumps)
{
    qantest::UiScript ui;
    // Through ready the child says that its windows are up; through forward it later reports
    // whether the frame came to the front.
    int ready[2];
    int forward[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(forward), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Window frame;
        frame.setClassName("FirstInstanceWnd");
        frame.create();
        frame.show();
        Window dialog;   // the running modal dialog above it
        dialog.create(frame.handle());
        dialog.show();
        // Shown last, so it is above the frame and its dialog, and being active later cannot
        // simply be left over from the start.
        Window other;
        other.create();
        other.show();
        frame.minimize(true);
        char c = 1;
        (void)!write(ready[1], &c, 1);
        // Up to 200 rounds of at most 50 ms make 10 seconds, the same time the parent allows in
        // poll().
        for (int i = 0; i < 200 && frame.isMinimized(); ++i) {
            pumpMessages();
            waitForMessages(50);
        }
        // Needs both: the frame restored, and the dialog active rather than the frame that was
        // asked for.
        c = !frame.isMinimized() && activeWindow() == dialog.handle() ? 1 : 0;
        (void)!write(forward[1], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    WindowHandle first;
    for (const TopLevelWindow& w : listTopLevelWindows())
        if (w.processId == static_cast<std::uint32_t>(child) && w.className == "FirstInstanceWnd")
            first = w.handle;
    ASSERT_TRUE(first);
    EXPECT_FALSE(bringWindowForward(WindowHandle{0x7FFFFFF0u})) << "no such window";
    // Success here means the request was accepted. The window moves only when its own process
    // pumps, so the outcome is awaited through the pipe.
    EXPECT_TRUE(bringWindowForward(first));
    pollfd answer{forward[0], POLLIN, 0};
    // The time limit turns a silent child into a failed test, where a bare read would block.
    ASSERT_EQ(poll(&answer, 1, 10000), 1) << "the other process never came forward";
    ASSERT_EQ(read(forward[0], &c, 1), 1);
    EXPECT_EQ(c, 1) << "restored, with its dialog on top";
    waitpid(child, nullptr, 0);
    for (int fd : {ready[0], ready[1], forward[0], forward[1]})
        close(fd);
}

TEST(DesktopStatus, PostsOnlyWhenADesktopListens)
{
    postDesktopStatus("nobody listens");   // no hook: nothing happens
    std::vector<std::string> shown;
    setDesktopStatusHook([&](std::string_view text) { shown.emplace_back(text); });
    postDesktopStatus("Copying");
    // An empty text is passed on like any other, as the second entry of shown confirms.
    postDesktopStatus("");
    // Takes the place of the recording hook, so "swallowed" does not reach shown. The exception
    // must not leave postDesktopStatus, or the test would end here.
    setDesktopStatusHook([](std::string_view) { throw std::runtime_error("desktop gone"); });
    postDesktopStatus("swallowed");
    // Setting a hook returns the one before it, here the throwing one. Passing null removes it, so
    // none is left for whatever runs next in this process.
    const DesktopStatusHook previous = setDesktopStatusHook(nullptr);
    EXPECT_TRUE(static_cast<bool>(previous));
    postDesktopStatus("after removal");
    EXPECT_EQ(shown, (std::vector<std::string>{"Copying", ""}));
}

} // namespace

// The seeds and finds of windowlist_fuzzer, each another process's file of
// the window directory (tests/fuzz/windowlist_input.h aborts on a wrong
// listing).
TEST(WindowDirectory, EverySeedIsListedAsItsLinesSay)
{
    const std::filesystem::path folder = qantest::freshFolder("windowlist-seeds");
    std::size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_WINDOWLIST_SEEDS)) {
        // Adds the seed's file name to any failure reported during this round.
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream f(entry.path(), std::ios::binary);
        // The extra parentheses around the first argument keep this from being parsed as a
        // function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        windowlistfuzz::listWindows(folder, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    // Keeps the test from passing when the seed folder is empty or nearly so.
    EXPECT_GE(seeds, 3u);
}
