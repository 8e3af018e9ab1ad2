// core/util/tests/winutil_test.cpp — the window routines on the window model:
// message boxes, the message pump and delays, placement, minimising, the wait
// cursor, text measuring, the clipboard and the beep.

#include "core/util/sysutil.h"
#include "platform/headless.h"
#include "platform/module.h"
#include "platform/viewservices.h"
#include "platform/window.h"
#include "platform/windowview.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

namespace {

class CountingWindow : public plat::Window {
public:
    CountingWindow()
    {
        create();
        show(true);
    }
    int messages = 0;
    int ticks = 0;

protected:
    LRESULT onMessage(UINT, WPARAM, LPARAM) override { return ++messages; }
    void onTimer(UINT) override { ++ticks; }
};

TEST(WindowRoutines, PrintfMessageBoxShowsTheFormattedText)
{
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDNO);
    CountingWindow owner;
    EXPECT_EQ(vyxutil_utlPrintfMessageBox(owner.handle(), "Check", plat::MB_YESNO, "%d files in %s", 3, "docs"),
              plat::IDNO);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    const plat::SeenMessageBox box = ui.messageBoxes().front();
    EXPECT_EQ(box.text, "3 files in docs");
    EXPECT_EQ(box.caption, "Check");
    EXPECT_EQ(box.owner, owner.handle());
    EXPECT_EQ(box.type, plat::MB_YESNO);
}

TEST(WindowRoutines, PumpAndDelaysDispatchTheThreadsMessages)
{
    qantest::UiScript ui;
    CountingWindow w;
    plat::postMessage(w.handle(), plat::WM_USER + 1);
    plat::postMessage(w.handle(), plat::WM_USER + 2);
    vyxutil_utlPeekMessage();
    EXPECT_EQ(w.messages, 2);

    w.setTimer(1, 20);
    vyxutil_utlDelayByMilliseconds(150);
    EXPECT_GE(w.ticks, 2);
}

TEST(WindowRoutines, PlacementAndMinimising)
{
    qantest::UiScript ui;
    CountingWindow w;
    w.move({5, 5, 200, 100});
    vyxutil_utlLocateDialog(w.handle(), 30, 40, 999, 999);
    EXPECT_EQ(w.rect(), (plat::Rect{30, 40, 200, 100}));   // the size is not changed
    vyxutil_utlCenterDialog(w.handle());
    const plat::Rect screen = plat::windowView().screen();
    EXPECT_EQ(w.rect(), (plat::Rect{(screen.width - 200) / 2, (screen.height - 100) / 2, 200, 100}));

    vyxutil_utlMinimizeAppWindow("/some/where/another-program");
    EXPECT_FALSE(w.isMinimized());
    vyxutil_utlMinimizeAppWindow(plat::moduleFileName({}).c_str());
    EXPECT_TRUE(w.isMinimized());
}

TEST(WindowRoutines, WaitCursorCapturesTheMouseForTheWindow)
{
    qantest::UiScript ui;
    CountingWindow w;
    HCURSOR saved{99};
    vyxutil_utlSetWaitCursor(1, w.handle(), &saved);
    EXPECT_EQ(saved, plat::kArrowCursor) << "the cursor it replaced";
    EXPECT_EQ(plat::currentCursor(), plat::kWaitCursor);
    EXPECT_EQ(plat::captureWindow(), w.handle());
    vyxutil_utlSetWaitCursor(0, w.handle(), &saved);
    EXPECT_EQ(plat::currentCursor(), plat::kArrowCursor);
    EXPECT_EQ(plat::captureWindow(), HWND{});

    // Without a window the capture is left alone; without a saved cursor the
    // wait cursor stays.
    vyxutil_utlSetWaitCursor(1, {}, &saved);
    HCURSOR none{};
    vyxutil_utlSetWaitCursor(0, {}, &none);
    EXPECT_EQ(plat::currentCursor(), plat::kWaitCursor);
    vyxutil_utlSetWaitCursor(0, {}, &saved);
    EXPECT_EQ(ui.cursors(), (std::vector<HCURSOR>{plat::kWaitCursor, plat::kArrowCursor, plat::kWaitCursor,
                                                  plat::kArrowCursor}));
    EXPECT_EQ(ui.captures(), (std::vector<HWND>{w.handle(), HWND{}}));
}

TEST(WindowRoutines, TextSizeIsMeasuredInTheWindowsFont)
{
    qantest::UiScript ui;
    CountingWindow w;
    struct Case {
        const char* text;
        int padding;
        LONG cells;
    } cases[] = {{"Name", 0, 4}, {"Name", 1, 5}, {"", 1, 1}};
    for (const Case& c : cases) {
        SIZE size{};
        vyxutil_utlGetTextDisplaySize(&size, w.handle(), c.text, c.padding);
        EXPECT_EQ(size.cx, c.cells * plat::kHeadlessCharWidth) << c.text << " padding " << c.padding;
        EXPECT_EQ(size.cy, plat::kHeadlessCharHeight) << c.text;
    }
    const HWND stale = w.handle();
    w.destroy();
    SIZE untouched{-1, -1};
    vyxutil_utlGetTextDisplaySize(&untouched, stale, "Name", 1);
    EXPECT_EQ(untouched.cx, -1) << "no device context: nothing measured";
    EXPECT_EQ(untouched.cy, -1);
}

TEST(WindowRoutines, DebugTextGoesToTheClipboardAndBeepsAreHeard)
{
    qantest::UiScript ui;
    vyxutil_utlPrintfDebugMsgToClipboard("%d files in %s", 3, "docs");
    EXPECT_EQ(ui.clipboard(), "3 files in docs");
    vyxutil_utlPrintfDebugMsgToClipboard("%s", std::string(3000, 'x').c_str());
    EXPECT_EQ(ui.clipboard(), std::string(2055, 'x')) << "cut to 2055 characters";

    vyxutil_utlMsgDelay(1, 0);
    vyxutil_utlMsgDelay(2, 0);
    vyxutil_utlMsgDelay(1, -1);
    EXPECT_EQ(ui.beeps(), 2) << "only a flag of exactly 1 beeps";
}

} // namespace
