// core/util/msg/tests/msgstatus_test.cpp — the status window: display modes,
// opening and closing, history lines, progress, Cancel, and the desktop's
// status bar.

#include "core/util/msg/dmmsg.h"
#include "core/util/msg/vyxdesktop.h"
#include "platform/callwait.h"
#include "platform/headless.h"
#include "platform/rot.h"
#include "platform/variant.h"
#include "platform/window.h"
#include "platform/windowlist.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr UINT kStatusFileNotFoundText = 19201;   // "The file %1!s! could not be found."

// A visible top-level window to own the status window.
class Parent : public plat::Window {
public:
    explicit Parent(bool visible = true)
    {
        create();
        show(visible);
    }
};

// The status window's settings and window are process-wide: every test
// starts and ends with the window closed and the defaults in force.
class StatusWindow : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        vyxdmmsg_dialogsStatusMsgSetDisplayMode(4);
        vyxdmmsg_dialogsStatusMsgSetCancelOption(nullptr, 0);
        vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, {}, kVyxStatusClose, 0, 0);
    }

    std::unique_ptr<plat::DialogDriver> window() const
    {
        const HWND live = ui.liveWindow(VYXDMMSG_IDD_STATUS);
        return live ? ui.driver(live) : nullptr;
    }
    std::vector<std::string> history() const
    {
        auto w = window();
        return {w->text(VYXDMMSG_IDC_STATUS_HISTORY1), w->text(VYXDMMSG_IDC_STATUS_HISTORY2),
                w->text(VYXDMMSG_IDC_STATUS_HISTORY3)};
    }

    qantest::UiScript ui;
};

TEST_F(StatusWindow, DisplayModesDecideWhetherAnythingShows)
{
    Parent parent;
    struct Step {
        SHORT mode;
        bool shows;
    } steps[] = {
        {0, false}, {1, true}, {3, false}, {0, false},   // 3 hides and is locked
        {1, false}, {4, true},                            // 4 unlocks to 1
        {2, true},  {0, true},                            // 2 shows and is locked
        {4, true},  {0, false},
    };
    for (const Step& s : steps) {
        vyxdmmsg_dialogsStatusMsgSetDisplayMode(s.mode);
        vyxdmmsg_dialogsStatusMsgDisplay(parent.handle(), nullptr, {}, kVyxStatusSetText, 0, kStatusFileNotFoundText, "m");
        EXPECT_EQ(window() != nullptr, s.shows) << "after mode " << s.mode;
        vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, {}, kVyxStatusClose, 0, 0);   // closes what showed
    }
}

TEST_F(StatusWindow, TextHistoryAndProgress)
{
    Parent parent;
    // Clearing and bringing to the top make no window.
    vyxdmmsg_dialogsStatusMsgDisplay(parent.handle(), nullptr, {}, kVyxStatusClear, 0, 0);
    vyxdmmsg_dialogsStatusMsgDisplay(parent.handle(), nullptr, {}, kVyxStatusToTop, 0, 0);
    EXPECT_EQ(window(), nullptr);

    LONG opened = 0;
    vyxdmmsg_dialogsStatusMsgDisplay(parent.handle(), &opened, {}, kVyxStatusSetText, 0, kStatusFileNotFoundText, "a.txt");
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(window()->window().owner(), parent.handle());
    EXPECT_EQ(window()->caption(), "Status");
    EXPECT_EQ(window()->text(VYXDMMSG_IDC_STATUS_TEXT), "The file a.txt could not be found.");
    EXPECT_FALSE(window()->visible(plat::IDCANCEL));

    for (const char* line : {"one", "two", "three", "four"})
        vyxdmmsg_dialogsStatusMsgDisplay(parent.handle(), &opened, {}, kVyxStatusAddLine, 0, kStatusFileNotFoundText, line);
    EXPECT_EQ(history(), (std::vector<std::string>{"The file two could not be found.", "The file three could not be found.",
                                                   "The file four could not be found."}));
    const std::string longName(300, 'x');
    vyxdmmsg_dialogsStatusMsgDisplay(parent.handle(), &opened, {}, kVyxStatusAddLine, 0, kStatusFileNotFoundText,
                                     longName.c_str());
    EXPECT_EQ(history().back().size(), 149u);

    std::vector<std::string> marks;
    for (int i = 0; i < 5; ++i) {
        vyxdmmsg_dialogsStatusMsgDisplay(parent.handle(), &opened, {}, kVyxStatusProgress, 0, 0);
        marks.push_back(window()->text(VYXDMMSG_IDC_STATUS_PROGRESS));
    }
    EXPECT_EQ(marks, (std::vector<std::string>{"|", "/", "---", "|", "|"}));

    vyxdmmsg_dialogsStatusMsgDisplay(parent.handle(), &opened, {}, kVyxStatusClear, 0, 0);
    EXPECT_EQ(window()->text(VYXDMMSG_IDC_STATUS_TEXT), "");
    EXPECT_EQ(history(), (std::vector<std::string>{"", "", ""}));
    vyxdmmsg_dialogsStatusMsgDisplay(parent.handle(), &opened, {}, kVyxStatusClose, 0, 0);
    EXPECT_EQ(window(), nullptr);
}

TEST_F(StatusWindow, OnlyTheOpenerClosesAndAHiddenParentOwnsNothing)
{
    Parent hidden(false);
    LONG opener = 0;
    vyxdmmsg_dialogsStatusMsgDisplay(hidden.handle(), &opener, {}, kVyxStatusSetText, 0, 0);
    ASSERT_NE(window(), nullptr);
    EXPECT_FALSE(window()->window().owner());   // unowned
    EXPECT_EQ(opener, 1);

    LONG other = 0;   // a second caller: the window is there, so its flag stays 0
    vyxdmmsg_dialogsStatusMsgDisplay(hidden.handle(), &other, {}, kVyxStatusAddLine, 0, 0);
    EXPECT_EQ(other, 0);
    vyxdmmsg_dialogsStatusMsgDisplay({}, &other, {}, kVyxStatusClose, 0, 0);
    EXPECT_NE(window(), nullptr);
    vyxdmmsg_dialogsStatusMsgDisplay({}, &opener, {}, kVyxStatusClose, 0, 0);
    EXPECT_EQ(window(), nullptr);
}

// Handed a control of a window (the folder dialog's tree, as a command run
// from that modal dialog hands it), the status window is owned by the
// control's window: unowned, the modal dialog took its clicks, and its
// Cancel could not be pressed while a call to a stopped server waited.
TEST_F(StatusWindow, AControlsWindowOwnsTheWindowOpenedForTheControl)
{
    constexpr int kTree = 2321;
    plat::Window dialog(plat::DialogTemplate{2320, "Folders", {{kTree, plat::ControlKind::kTree}}}, {});
    ASSERT_TRUE(dialog.create());
    dialog.show(true);
    ASSERT_TRUE(dialog.controlHandle(kTree));
    EXPECT_EQ(plat::windowHoldingControl(dialog.controlHandle(kTree)), dialog.handle());
    EXPECT_EQ(plat::windowHoldingControl(dialog.handle()), dialog.handle());
    LONG opened = 0;
    vyxdmmsg_dialogsStatusMsgDisplay(dialog.controlHandle(kTree), &opened, {}, kVyxStatusSetText, 0,
                                     kStatusFileNotFoundText, "a.txt");
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->window().owner(), dialog.handle());
    vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, {}, kVyxStatusClose, 0, 0);
}

TEST_F(StatusWindow, CancelSetsTheCallersFlagAndHidesTheWindow)
{
    Parent parent;
    SHORT cancelled = 0;
    vyxdmmsg_dialogsStatusMsgSetCancelOption(&cancelled, 1);
    vyxdmmsg_dialogsStatusMsgDisplay(parent.handle(), nullptr, {}, kVyxStatusSetText, 0, 0);
    auto w = window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->visible(plat::IDCANCEL));
    EXPECT_TRUE(w->press(plat::IDCANCEL));
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(w->window().isVisible());
    EXPECT_TRUE(w->window().exists());   // kept until it is closed

    // The option withdrawn: the next operation hides Cancel.
    vyxdmmsg_dialogsStatusMsgSetCancelOption(nullptr, 0);
    vyxdmmsg_dialogsStatusMsgDisplay(parent.handle(), nullptr, {}, kVyxStatusAddLine, 0, 0);
    EXPECT_FALSE(w->visible(plat::IDCANCEL));
}

TEST_F(StatusWindow, ACallToAServerShowsItsBytesAndMayBeCancelledAfterASecond)
{
    Parent parent;
    vyxdmmsg_dialogsStatusMsgDisplay(parent.handle(), nullptr, {}, kVyxStatusSetText, 0, kStatusFileNotFoundText, "a");
    void* context = nullptr;
    const plat::CallWaiter wait = plat::callWaiter(&context);
    ASSERT_NE(wait, nullptr) << "the thread that shows the window waits for its servers with it";
    auto w = window();
    ASSERT_NE(w, nullptr);

    plat::CallProgress p;
    p.toSend = 4096 * 1024;
    EXPECT_TRUE(wait(p, context));
    p.phase = plat::CallProgress::kWaiting;
    p.elapsedMs = 500;
    p.sent = 100 * 1024;
    EXPECT_TRUE(wait(p, context));
    EXPECT_FALSE(w->visible(plat::IDCANCEL)) << "a short call offers nothing";
    EXPECT_EQ(w->text(VYXDMMSG_IDC_STATUS_PROGRESS), "");

    p.elapsedMs = 1200;
    p.sent = 1024 * 1024;
    EXPECT_TRUE(wait(p, context));
    EXPECT_TRUE(w->visible(plat::IDCANCEL));
    EXPECT_EQ(w->text(VYXDMMSG_IDC_STATUS_PROGRESS), "|  1024 of 4096 KB sent");
    p.elapsedMs = 1300;   // within a quarter second: the same text
    p.sent = 2048 * 1024;
    EXPECT_TRUE(wait(p, context));
    EXPECT_EQ(w->text(VYXDMMSG_IDC_STATUS_PROGRESS), "|  1024 of 4096 KB sent");
    p.elapsedMs = 1500;
    p.sent = p.toSend;
    p.received = 3 * 1024;
    EXPECT_TRUE(wait(p, context));
    EXPECT_EQ(w->text(VYXDMMSG_IDC_STATUS_PROGRESS), "/  3 KB received");

    EXPECT_TRUE(w->press(plat::IDCANCEL));
    p.elapsedMs = 1600;
    EXPECT_FALSE(wait(p, context)) << "Cancel abandons the call";
    p.phase = plat::CallProgress::kEnded;
    wait(p, context);
    EXPECT_FALSE(w->visible(plat::IDCANCEL)) << "the command offers no Cancel of its own";
    EXPECT_EQ(w->text(VYXDMMSG_IDC_STATUS_PROGRESS), "");

    // No window: the call goes on.
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, {}, kVyxStatusClose, 0, 0);
    p.phase = plat::CallProgress::kWaiting;
    EXPECT_TRUE(wait(p, context));
}

// A call that lasts a second opens the window itself when none is open,
// whatever the display mode (the status messages may be off): its progress
// and Cancel show over the window of the process that takes input, and it
// goes with the call. Cancel shows only while it still stops the call. No
// call opens it while the mode is 3 (hidden by the caller) or calls are
// quiet (a silent command), and a caller's flag given for an earlier command
// is not set by its Cancel.
TEST_F(StatusWindow, ALongCallOpensTheWindowItselfWhateverTheDisplayMode)
{
    Parent parent;
    SHORT earlier = 0;
    vyxdmmsg_dialogsStatusMsgSetCancelOption(&earlier, 1);   // an earlier command's, long gone
    vyxdmmsg_dialogsStatusMsgSetCancelOption(nullptr, 0);
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(0);
    void* context = nullptr;
    const plat::CallWaiter wait = plat::callWaiter(&context);
    ASSERT_NE(wait, nullptr);

    plat::CallProgress p;
    p.toSend = 8192 * 1024;
    EXPECT_TRUE(wait(p, context));
    p.phase = plat::CallProgress::kWaiting;
    p.elapsedMs = 600;
    EXPECT_TRUE(wait(p, context));
    EXPECT_EQ(window(), nullptr) << "a short call opens nothing";

    p.elapsedMs = 1100;
    p.sent = 2048 * 1024;
    EXPECT_TRUE(wait(p, context));
    auto w = window();
    ASSERT_NE(w, nullptr) << "a long call opens the window";
    EXPECT_EQ(w->text(VYXDMMSG_IDC_STATUS_TEXT), "Working with the library's server...");
    EXPECT_TRUE(w->visible(plat::IDCANCEL));
    EXPECT_EQ(w->text(VYXDMMSG_IDC_STATUS_PROGRESS), "|  2048 of 8192 KB sent");

    // Sent whole, a call that must then be waited for offers no Cancel.
    p.elapsedMs = 1400;
    p.sent = p.toSend;
    p.mayAbandon = false;
    EXPECT_TRUE(wait(p, context));
    EXPECT_FALSE(w->visible(plat::IDCANCEL));
    p.mayAbandon = true;
    p.elapsedMs = 1500;
    EXPECT_TRUE(wait(p, context));
    EXPECT_TRUE(w->visible(plat::IDCANCEL));

    EXPECT_TRUE(w->press(plat::IDCANCEL));
    p.elapsedMs = 1600;
    EXPECT_FALSE(wait(p, context)) << "Cancel abandons the call";
    EXPECT_EQ(earlier, 0) << "no flag of a command gone";
    p.phase = plat::CallProgress::kEnded;
    wait(p, context);
    EXPECT_EQ(window(), nullptr) << "the window goes with the call that opened it";

    // Quiet calls, and mode 3, open nothing.
    for (const bool quiet : {true, false}) {
        if (quiet)
            vyxdmmsg_dialogsStatusMsgQuietCalls(1);
        else
            vyxdmmsg_dialogsStatusMsgSetDisplayMode(3);
        p.phase = plat::CallProgress::kStarted;
        p.elapsedMs = 0;
        EXPECT_TRUE(wait(p, context));
        p.phase = plat::CallProgress::kWaiting;
        p.elapsedMs = 3000;
        EXPECT_TRUE(wait(p, context));
        EXPECT_EQ(window(), nullptr) << (quiet ? "quiet" : "mode 3");
        p.phase = plat::CallProgress::kEnded;
        wait(p, context);
        if (quiet)
            vyxdmmsg_dialogsStatusMsgQuietCalls(0);
        else
            vyxdmmsg_dialogsStatusMsgSetDisplayMode(4);
    }

    // A window a command opened stays when the call ends.
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(1);
    vyxdmmsg_dialogsStatusMsgDisplay(parent.handle(), nullptr, {}, kVyxStatusSetText, 0, kStatusFileNotFoundText, "b");
    p.phase = plat::CallProgress::kStarted;
    p.elapsedMs = 0;
    EXPECT_TRUE(wait(p, context));
    p.phase = plat::CallProgress::kWaiting;
    p.elapsedMs = 1200;
    EXPECT_TRUE(wait(p, context));
    p.phase = plat::CallProgress::kEnded;
    wait(p, context);
    EXPECT_NE(window(), nullptr);
}

// A desktop that keeps what its status bar was given; it answers by name, as
// the control and a proxy of another process's desktop do.
class FakeDesktop : public IDispatch {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid != IID_IUnknown && iid != IID_IDispatch) {
            *object = nullptr;
            return plat::E_NOINTERFACE;
        }
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, plat::LCID, plat::ITypeInfo**) override { return plat::E_NOTIMPL; }
    // PostStatusMsg by name, as a proxy of another process's desktop offers it.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, plat::LCID, DISPID* ids) override
    {
        if (count != 1 || std::u16string_view(names[0]) != u"PostStatusMsg")
            return DISP_E_UNKNOWNNAME;
        ids[0] = kPostStatusMsg;
        return S_OK;
    }
    HRESULT Invoke(DISPID id, REFIID, plat::LCID, WORD flags, DISPPARAMS* params, plat::VARIANT*, EXCEPINFO*,
                   UINT*) override
    {
        if (id != kPostStatusMsg || flags != plat::DISPATCH_METHOD)
            return DISP_E_MEMBERNOTFOUND;
        if (params->cArgs != 1 || params->rgvarg[0].vt != plat::VT_BSTR)
            return DISP_E_BADPARAMCOUNT;
        return PostStatusMsg(params->rgvarg[0].bstrVal);
    }
    HRESULT PostStatusMsg(BSTR text)
    {
        posted.push_back(plat::bstrToUtf8(text));
        return S_OK;
    }

    static constexpr DISPID kPostStatusMsg = 1;
    std::atomic<ULONG> references{1};
    std::vector<std::string> posted;
};

TEST_F(StatusWindow, LinesGoToTheRunningDesktopsStatusBar)
{
    Parent parent;
    // No desktop: nothing happens.
    vyxdmmsg_dialogsStatusMsgDisplay(parent.handle(), nullptr, {}, kVyxStatusAddLine, 0, kStatusFileNotFoundText, "a");

    FakeDesktop desktop;
    struct Disconnect {
        ~Disconnect() { vyxdmmsg_desktopConnectStatusBar(nullptr); }
    } disconnect;
    EXPECT_EQ(vyxdmmsg_desktopConnectStatusBar(&desktop), 0);
    EXPECT_EQ(desktop.references, 2u);
    vyxdmmsg_dialogsStatusMsgDisplay(parent.handle(), nullptr, {}, kVyxStatusSetText, 0, kStatusFileNotFoundText, "b");
    vyxdmmsg_dialogsStatusMsgDisplay(parent.handle(), nullptr, {}, kVyxStatusAddLine, 0, kStatusFileNotFoundText, "c");
    vyxdmmsg_dialogsStatusMsgDisplay(parent.handle(), nullptr, {}, kVyxStatusClear, 0, 0);
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, {}, kVyxStatusClose, 0, 0);
    EXPECT_EQ(desktop.posted, (std::vector<std::string>{"The file c could not be found.", "", ""}));
    EXPECT_EQ(desktop.references, 2u);   // each post gives its interface back

    EXPECT_EQ(vyxdmmsg_desktopConnectStatusBar(nullptr), 1);
    EXPECT_EQ(desktop.references, 1u);
}

TEST_F(StatusWindow, LinesGoToTheActiveDesktopWhenNoneConnected)
{
    Parent parent;
    for (int round : {1, 2}) {
        FakeDesktop desktop;
        DWORD cookie = 0;
        ASSERT_EQ(plat::RegisterActiveObject(&desktop, CLSID_VyxDmsDesktop, plat::ACTIVEOBJECT_WEAK, &cookie), S_OK);
        vyxdmmsg_dialogsStatusMsgDisplay(parent.handle(), nullptr, {}, kVyxStatusAddLine, 0, kStatusFileNotFoundText, "d");
        vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, {}, kVyxStatusClose, 0, 0);
        ASSERT_EQ(plat::RevokeActiveObject(cookie, nullptr), S_OK);
        vyxdmmsg_dialogsStatusMsgDisplay(parent.handle(), nullptr, {}, kVyxStatusAddLine, 0, kStatusFileNotFoundText, "e");
        EXPECT_EQ(desktop.posted, (std::vector<std::string>{"The file d could not be found.", ""})) << round;
        EXPECT_EQ(desktop.references, 1u) << round;   // every lookup gave its reference back
        vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, {}, kVyxStatusClose, 0, 0);
    }
}

} // namespace
