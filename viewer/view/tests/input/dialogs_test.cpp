// The go-to-page and zoom dialogs answered as a user answers them, and shown
// by the Qt view as people see them.

#include "viewer/view/gotopagedlg.h"
#include "viewer/view/viewview.h"
#include "viewer/view/zoomdlg.h"

#include "platform/gui/qtview.h"
#include "platform/headless.h"
#include "platform/module.h"
#include "tests/support/childprocess.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"
#include "tests/support/x_input.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

using namespace viewer;

namespace {

// Loaded on the first call and shared by the tests after it; nothing here unloads it, so the
// handle can be passed to any number of dialogs.
plat::ModuleHandle viewerResources()
{
    static const plat::ModuleHandle module = plat::loadModule("lumovire.dll");
    return module;
}

} // namespace

// Each case opens the dialog on page 3 of 5, types a text and presses OK. The values sit on both
// sides of each limit: 0 and 6 are refused, 1 and 5 are taken.
TEST(GotoPageDialog, TakesOnlyAPageBetweenOneAndTheCount)
{
    struct Case {
        const char* typed;
        bool closes;
    } cases[] = {{"0", false}, {"6", false}, {"", false}, {"5", true}, {"1", true}};
    for (const Case& c : cases) {
        // A new script for each case starts with an empty list of message boxes, so the counts
        // below belong to this case alone.
        qantest::UiScript ui;
        // The refusal box opens inside the OK press, so its answer has to be arranged beforehand.
        ui.answerMessageBoxes(plat::IDOK);
        std::string shown;
        bool stayed = false;
        ui.answer(kGotoPageDialog, [&](plat::DialogDriver& d) {
            shown = d.text(kGotoPageCount);
            EXPECT_EQ(d.text(kGotoPageNumber), "3");
            d.type(kGotoPageNumber, c.typed);
            d.press(plat::IDOK);
            // A refused OK leaves the dialog open. It is then cancelled, since otherwise doModal
            // would not return.
            stayed = !static_cast<plat::Dialog&>(d.window()).isEnded();
            if (stayed)
                d.press(plat::IDCANCEL);
        });
        CGotoPageDialog dlg(viewerResources());
        dlg.m_page = 3;
        dlg.m_pageCount = 5;
        // The answering function runs inside doModal, so shown and stayed hold their results only
        // after this line.
        EXPECT_EQ(dlg.doModal(), c.closes ? plat::IDOK : plat::IDCANCEL) << c.typed;
        EXPECT_EQ(stayed, !c.closes) << c.typed;
        // These words come from the resources and differ from the fallback in onInitDialog, which
        // shows that the string was really loaded.
        EXPECT_EQ(shown, "Pages in the document: 5");
        if (c.closes) {
            EXPECT_EQ(dlg.m_page, static_cast<std::uint32_t>(std::stoul(c.typed)));
            EXPECT_TRUE(ui.messageBoxes().empty());
        } else {
            ASSERT_EQ(ui.messageBoxes().size(), 1u) << c.typed;
            // "0" and "6" are whole numbers out of range and get the message with the limits; the
            // empty text has no digits and gets the other one.
            EXPECT_EQ(ui.messageBoxes()[0].text,
                      *c.typed ? "Please enter an integer between 1 and 5." : "Please enter an integer.");
        }
    }
}

TEST(GotoPageDialog, TheViewsHookAnswersThePageOrNoneWhenCancelled)
{
    qantest::UiScript ui;
    ui.answerOnce(kGotoPageDialog, [](plat::DialogDriver& d) {
        d.type(kGotoPageNumber, "4");
        d.press(plat::IDOK);
    });
    EXPECT_EQ(askGotoPage({}, 2, 7, viewerResources()), 4u);
    // The current page is 2, yet cancelling must give 0 and not the page shown at the start.
    ui.answerOnce(kGotoPageDialog, [](plat::DialogDriver& d) { d.press(plat::IDCANCEL); });
    EXPECT_EQ(askGotoPage({}, 2, 7, viewerResources()), 0u);
}

TEST(GotoPageDialog, ShowsEveryControlInsideWithoutOverlapsOrCutText)
{
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    qantest::checkModalOnScreen(QString(qantest::screenshotFolder()), "viewer-go-to-page.png", kGotoPageDialog, [&] {
        CGotoPageDialog dlg(viewerResources());
        dlg.m_page = 1;
        dlg.m_pageCount = 120;
        dlg.doModal();
    });
    // Clears the window view set above, so that later tests do not open their dialogs through Qt.
    plat::setWindowView(nullptr);
}

// A sign after the number is optional, but a point or a leading sign is refused as no whole
// number. The last case is 2^32 + 100: cut to 32 bits it would be 100, which lies in the range and
// would wrongly close the dialog.
TEST(ZoomDialog, WithoutAViewItOffersOneToAThousandPercentAndChangesNothing)
{
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDOK);
    struct Case {
        const char* typed;
        bool closes;
        const char* box;
    } cases[] = {
        {"150%", true, nullptr},
        {"150", true, nullptr},
        {"15.0", false, "The zoom must be a whole number of per cent, such as 150 or 150%."},
        {"%50", false, "The zoom must be a whole number of per cent, such as 150 or 150%."},
        {"1001", false, "The zoom must lie between 1% and 1000%."},
        {"0", false, "The zoom must lie between 1% and 1000%."},
        // Longer than any 32-bit number: out of range, not wrapped round to a small one.
        {"4294967396", false, "The zoom must lie between 1% and 1000%."},
    };
    for (const Case& c : cases) {
        std::uint32_t percent = 0;
        bool stayed = false;
        ui.answerOnce(kZoomDialog, [&](plat::DialogDriver& d) {
            EXPECT_EQ(d.text(kZoomPercent), "3%");
            // Fails only if Zoom in is enabled while Zoom out is not, which at 3% would mean that
            // the lower limit of 1% was taken as reached.
            EXPECT_FALSE(d.enabled(kZoomUp) && !d.enabled(kZoomDown));
            d.type(kZoomPercent, c.typed);
            d.press(plat::IDOK);
            stayed = !static_cast<plat::Dialog&>(d.window()).isEnded();
            // Read inside the answering function, while the driver still has the dialog's window.
            // The value is checked only for the cases that close, where both spellings must give
            // 150.
            percent = d.as<CZoomDialog>()->percent();
            if (stayed)
                d.press(plat::IDCANCEL);
        });
        // One script serves all the cases here, so its list of boxes grows. The length before the
        // dialog opens tells whether this case added exactly one.
        const std::size_t boxes = ui.messageBoxes().size();
        CZoomDialog dlg(nullptr, viewerResources());
        EXPECT_EQ(dlg.doModal(), c.closes ? plat::IDOK : plat::IDCANCEL) << c.typed;
        EXPECT_EQ(stayed, !c.closes) << c.typed;
        if (c.closes) {
            EXPECT_EQ(percent, 150u);
        }
        if (c.box) {
            ASSERT_EQ(ui.messageBoxes().size(), boxes + 1) << c.typed;
            EXPECT_EQ(ui.messageBoxes().back().text, c.box) << c.typed;
        }
    }
}

TEST(ZoomDialog, OverAViewItOffersThreeToSixteenHundredPercentAndSetsTheScale)
{
    // A view of 400 × 300 on a page of 500 × 1000: the page's width fits at
    // 80 %, the whole page at 30 %.
    CViewView view(nullptr);
    view.move({0, 0, 400, 300});
    ASSERT_TRUE(view.create());
    view.pageWidth = 500;
    view.pageHeight = 1000;
    view.scale = 1234;
    // The scale counts tenths of a per cent: 30 is 3% and 16000 is 1600%. The cases below rest on
    // these limits, so the test stops if they differ.
    ASSERT_EQ(view.minScale, 30u);
    ASSERT_EQ(view.maxScale, 16000u);
    struct Case {
        const char* typed;
        bool closes;
        std::uint32_t scale;     // the view's scale afterwards
        std::uint16_t fit;       // and its fit mode
        const char* box;
    } cases[] = {
        {"1600", true, 16000, kFitNone, nullptr},
        {"3%", true, 30, kFitNone, nullptr},
        {"80", true, 800, kFitPageWidth, nullptr},
        {"30", true, 300, kFitPageWithin, nullptr},
        {"1601", false, 1234, kFitPageWithin, "The zoom must lie between 3% and 1600%."},
        {"2", false, 1234, kFitPageWithin, "The zoom must lie between 3% and 1600%."},
    };
    for (const Case& c : cases) {
        // An accepted case changes the view, so the scale and the fit are set anew each time. 1234
        // is 123.4%, shown as "123%", and a refused entry must leave exactly 1234 and not the 1230
        // that the shown text would give.
        view.scale = 1234;
        view.fitMode = kFitPageWithin;
        qantest::UiScript ui;
        ui.answerMessageBoxes(plat::IDOK);
        ui.answer(kZoomDialog, [&](plat::DialogDriver& d) {
            EXPECT_EQ(d.text(kZoomPercent), "123%");
            d.type(kZoomPercent, c.typed);
            d.press(plat::IDOK);
            if (!static_cast<plat::Dialog&>(d.window()).isEnded())
                d.press(plat::IDCANCEL);
        });
        CZoomDialog dlg(&view, viewerResources());
        EXPECT_EQ(dlg.doModal(), c.closes ? plat::IDOK : plat::IDCANCEL) << c.typed;
        EXPECT_EQ(dlg.fitWidthPercent(), 80u);
        EXPECT_EQ(dlg.fitPagePercent(), 30u);
        EXPECT_EQ(view.scale, c.scale) << c.typed;
        // A percentage equal to one of the fits selects that fit: 80 is 400/500 and gives the
        // page's width, 30 is 300/1000 and gives the whole page. Other values leave no fit mode.
        EXPECT_EQ(view.fitMode, c.fit) << c.typed;
        if (c.box) {
            ASSERT_EQ(ui.messageBoxes().size(), 1u) << c.typed;
            EXPECT_EQ(ui.messageBoxes()[0].text, c.box);
        }
    }
}

TEST(ZoomDialog, StepButtonsRepeatWhileHeldAndStopAtTheLimits)
{
    qantest::UiScript ui;
    ui.answer(kZoomDialog, [&](plat::DialogDriver& d) {
        plat::UserInput in(d.window());
        // 998 lies two steps below the limit of 1000: the click takes the first and the hold takes
        // the second.
        d.type(kZoomPercent, "998");
        // A click steps once.
        in.mouse(kZoomUp, plat::ControlEvent::kMouseDown, 2, 2, 1);
        in.mouse(kZoomUp, plat::ControlEvent::kMouseUp, 2, 2, 0);
        EXPECT_EQ(d.text(kZoomPercent), "999%");
        // Held: the repeat timer steps until the limit disables the button.
        in.mouse(kZoomUp, plat::ControlEvent::kMouseDown, 2, 2, 1);
        EXPECT_TRUE(d.window().hasTimer(kZoomRepeatTimer));
        // The timer is fired by hand, so the test waits for no real time.
        d.fireTimer(kZoomRepeatTimer);
        EXPECT_EQ(d.text(kZoomPercent), "1000%");
        EXPECT_FALSE(d.enabled(kZoomUp));
        EXPECT_TRUE(d.enabled(kZoomDown));
        // A timer left running would go on asking for steps past the limit after the button is
        // disabled.
        EXPECT_FALSE(d.window().hasTimer(kZoomRepeatTimer));
        // Typing past the limit shows the limit's state but leaves the text.
        d.type(kZoomPercent, "50%");
        // Typing alone checks the matching preset and enables Zoom in again, without a press of
        // any button.
        EXPECT_EQ(d.checked(kZoom50), 1);
        EXPECT_TRUE(d.enabled(kZoomUp));
        d.press(kZoom25);
        // A preset works the other way round too: it writes the field and takes the check from the
        // preset that had it.
        EXPECT_EQ(d.text(kZoomPercent), "25%");
        EXPECT_EQ(d.checked(kZoom25), 1);
        EXPECT_EQ(d.checked(kZoom50), 0);
        d.press(plat::IDCANCEL);
    });
    CZoomDialog dlg(nullptr, viewerResources());
    EXPECT_EQ(dlg.doModal(), plat::IDCANCEL);
}

TEST(ZoomDialog, ShowsEveryControlInsideWithoutOverlapsOrCutText)
{
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    qantest::checkModalOnScreen(QString(qantest::screenshotFolder()), "viewer-zoom.png", kZoomDialog, [&] {
        CZoomDialog dlg(nullptr, viewerResources());
        dlg.doModal();
    });
    plat::setWindowView(nullptr);
}

namespace {

// The zoom the dialog's field shows, as a number of per cent.
int shownPercent(QWidget* dialog)
{
    // The Qt widgets are found by object name, "control-" and the control's number. atoi stops at
    // the per cent sign, so "3%" gives 3; -1 stands for a missing field.
    const auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("control-%1").arg(kZoomPercent));
    return field ? std::atoi(field->text().toUtf8().constData()) : -1;
}

// On the display: Zoom in and Zoom out are buttons a person presses with the
// mouse (they once showed as two lines of text); a click steps the zoom by
// one, and Zoom in held down steps it again and again.
void stepButtonsByX()
{
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start on the display";
    CZoomDialog dlg(nullptr, viewerResources());
    bool walked = false;
    // doModal blocks, so the steps are queued first and run from its event loop, once the dialog
    // has a widget to find. An assertion that fails in here leaves only this function, before
    // endDialog; walked then stays false.
    QTimer::singleShot(0, [&] {
        QWidget* shown = plat::gui::widgetOfWindow(dlg.handle());
        ASSERT_NE(shown, nullptr);
        auto* up = shown->findChild<QAbstractButton*>(QStringLiteral("control-%1").arg(kZoomUp));
        auto* down = shown->findChild<QAbstractButton*>(QStringLiteral("control-%1").arg(kZoomDown));
        ASSERT_NE(up, nullptr) << "Zoom in is no button";
        ASSERT_NE(down, nullptr) << "Zoom out is no button";
        EXPECT_EQ(up->text().toStdString(), "Zoom in (+1%)");
        ASSERT_TRUE(qantest::clickByX(up));
        EXPECT_EQ(shownPercent(shown), 4) << "a click on Zoom in";
        ASSERT_TRUE(qantest::clickByX(down));
        EXPECT_EQ(shownPercent(shown), 3) << "a click on Zoom out";
        const QPoint at = up->mapToGlobal(up->rect().center());
        ASSERT_TRUE(qantest::xdotoolWhilePumping(qantest::pointerTo(at) + "mousedown 1 sleep 1.5 mouseup 1", 1));
        // Starting from 3, more than 6 means at least four steps. No exact number is asked for,
        // since it depends on the timing of the machine.
        EXPECT_GT(shownPercent(shown), 6) << "Zoom in held for a second and a half";
        walked = true;
        dlg.endDialog(plat::IDCANCEL);
    });
    dlg.doModal();
    plat::setWindowView(nullptr);
    EXPECT_TRUE(walked);
}

} // namespace

// The test runs its own program a second time, because Qt chooses its platform once per process
// and this check needs a real X display. The parent makes the display and judges the result; the
// child does the clicking.
TEST(ZoomDialogOnX, ItsStepButtonsStepOnceAClickAndAgainWhileHeld)
{
    // The variable marks the child. Without this branch the child would start a child of its own.
    if (std::getenv("QAN_ZOOM_X_CHILD")) {
        stepButtonsByX();
        return;
    }
    qantest::VirtualDisplay display;
    if (display.name().empty())
        GTEST_SKIP() << "no virtual display here";
    // Found from this source file's own path, so it does not depend on the folder the test is
    // started in.
    const std::string suppressions =
        (std::filesystem::path(__FILE__).parent_path() / "../../../../platform/gui/tests/lsan.supp")
            .lexically_normal()
            .string();
    qantest::Child child({"/proc/self/exe", "--gtest_filter=ZoomDialogOnX.*"},
                         qantest::environmentWith({{"QAN_ZOOM_X_CHILD", "1"},
                                                   {"DISPLAY", display.name()},
                                                   {"WAYLAND_DISPLAY", ""},
                                                   {"QT_QPA_PLATFORM", "xcb"},
                                                   {"LSAN_OPTIONS", "suppressions=" + suppressions}}));
    // The time limit also ends a child whose dialog was never closed because a step failed.
    const int code = child.endWithin(120, SIGKILL);
    EXPECT_EQ(code, 0) << child.output();
    // An exit code of 0 is not enough: a run that skips the test or whose filter matches nothing
    // ends with 0 too.
    EXPECT_NE(child.output().find("[  PASSED  ] 1 test"), std::string::npos) << child.output();
}
