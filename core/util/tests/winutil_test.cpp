// core/util/tests/winutil_test.cpp — the window routines on the window model:
// message boxes, the message pump and delays, placement, minimising.

#include "core/util/sysutil.h"
#include "platform/module.h"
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

} // namespace
