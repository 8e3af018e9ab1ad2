// The in-place frame: its bars made with their default buttons, shown as the
// settings say and switched by their commands; the zoom box between the
// bar and the view; and, on a display of the test's own, the bars inside a
// container program's window.
#include "viewer/frames/customizedlg.h"
#include "viewer/frames/inplaceframe.h"
#include "viewer/frames/tests/incontainer.h"

#include "tests/support/childprocess.h"
#include "tests/support/screen_check.h"
#include "tests/support/virtual_display.h"

#include "platform/gui/qtview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>

namespace inplaceframe_test {

using viewer::CInPlaceFrame;
using viewer::CToolMaster;

using FakeContainer = viewer_test::InPlaceTestContainer;

std::vector<std::uint32_t> barIds(const viewer::CBaseBar& bar)
{
    std::vector<std::uint32_t> out;
    for (const viewer::CToolbarItem& item : bar.items())
        out.push_back(item.commandId);
    return out;
}

// The frame is declared last and so destroyed first, while the master, the settings and the lists
// that its host points to still exist. The callbacks capture this object's address, so it must
// stay where it was built.
struct Frame {
    CToolMaster master;
    viewer::ViewSettings settings;
    std::vector<std::int32_t> zooms;
    std::vector<unsigned> messages;
    // Scales count tenths of a percent: 1500 shows as "150%", and a typed "200" arrives as 2000.
    std::uint32_t scale = 1500;
    std::unique_ptr<CInPlaceFrame> frame;

    explicit Frame(bool documentBar = true)
    {
        settings.documentToolbarShown = documentBar ? 1 : 0;
        viewer::InPlaceFrameHost host;
        host.master = &master;
        host.settings = &settings;
        // A requested zoom is only recorded; the scale reported to the frame stays as set.
        host.zoom = [this](std::int32_t v) { zooms.push_back(v); };
        host.viewScale = [this] { return scale; };
        host.message = [this](unsigned id) { messages.push_back(id); };
        frame = std::make_unique<CInPlaceFrame>(host);
    }
};

TEST(InPlaceFrame, MakesBothBarsWithTheirDefaultButtonsAndSwitchesThem)
{
    // Only the document bar starts hidden; the comment bar keeps the settings' default, which is
    // shown.
    Frame f(false);
    FakeContainer container(0, 0);
    ASSERT_TRUE(f.frame->CreateControlBars(&container));
    // The zeros are separators.
    EXPECT_EQ(barIds(f.frame->documentBar()), (std::vector<std::uint32_t>{57600, 57601, 57603, 0, 32771, 32772, 32773,
                                                                          32774, 0, 32775, 32776, 0, 32844, 0, 57664}));
    EXPECT_EQ(barIds(f.frame->commentBar()).front(), 32787u);
    EXPECT_EQ(f.frame->documentBar().title(), "In Place Document Bar");
    EXPECT_EQ(f.frame->commentBar().barId(), 32766u);
    EXPECT_FALSE(f.frame->documentBar().contextMenuEnabled());
    EXPECT_TRUE(f.master.IsRegisteredBar(&f.frame->commentBar()));
    // Shown as the settings say; each command flips its bar and the setting.
    EXPECT_FALSE(f.frame->barVisible(viewer::kInPlaceDocumentBarId));
    EXPECT_TRUE(f.frame->barVisible(viewer::kInPlaceCommentBarId));
    const auto topOf = [&f](std::uint32_t id) { return f.frame->barWindow(id)->rect().y; };
    EXPECT_EQ(topOf(viewer::kInPlaceCommentBarId), 0) << "no gap where the hidden bar lies";
    // A bar's id is also the command that switches it. Showing the document bar puts it at the top
    // and moves the comment bar down by its height.
    EXPECT_TRUE(f.frame->runCommand(viewer::kInPlaceDocumentBarId));
    EXPECT_TRUE(f.frame->commandChecked(viewer::kInPlaceDocumentBarId));
    EXPECT_EQ(topOf(viewer::kInPlaceDocumentBarId), 0);
    EXPECT_EQ(topOf(viewer::kInPlaceCommentBarId), f.frame->barWindow(viewer::kInPlaceDocumentBarId)->rect().height);
    EXPECT_EQ(f.settings.documentToolbarShown, 1);
    EXPECT_TRUE(f.frame->runCommand(viewer::kInPlaceCommentBarId));
    EXPECT_FALSE(f.frame->barVisible(viewer::kInPlaceCommentBarId));
    EXPECT_EQ(f.settings.commentToolbarShown, 0);

    // The zoom box shows the view's scale; Enter hands its value to the view.
    auto* box = static_cast<viewer::CComboBox*>(f.frame->documentBar().findControl(viewer::kZoomBoxId));
    // A null result stays null through the static_cast, so this check still catches a missing box.
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "150%");
    box->setText("200");
    // Key 13 is Enter, given straight to the edit control; the input further down goes through the
    // bar's window instead.
    box->edit().onKeyUp(13);
    EXPECT_EQ(f.zooms, (std::vector<std::int32_t>{2000}));

    // Typed into the box's window and ended with Enter or Escape.
    plat::Window* window = f.frame->barWindow(viewer::kInPlaceDocumentBarId);
    ASSERT_NE(window, nullptr);
    plat::UserInput in(*window);
    ASSERT_TRUE(in.type(viewer::kZoomBoxId, "250%"));
    ASSERT_TRUE(in.pressEnter());
    EXPECT_EQ(f.zooms.back(), 2500);
    ASSERT_TRUE(in.type(viewer::kZoomBoxId, "2,5"));
    ASSERT_TRUE(in.pressEnter());
    // The refused "2,5" adds no third zoom. It causes one message, and the text stays in the box
    // until Escape brings the saved text back.
    EXPECT_EQ(f.zooms.size(), 2u);
    EXPECT_EQ(f.messages, (std::vector<unsigned>{viewer::kStringZoomRefused}));
    EXPECT_EQ(window->itemText(viewer::kZoomBoxId), "2,5");
    ASSERT_TRUE(in.pressEscape());
    EXPECT_EQ(box->text(), box->edit().savedText());
    EXPECT_EQ(window->itemText(viewer::kZoomBoxId), box->text());

    viewer::InPlaceFrameHost none;
    CInPlaceFrame orphan(none);
    EXPECT_FALSE(orphan.CreateControlBars(&container));   // no main frame's master
}

// The bar's picture as its window shows it.
plat::Image barPicture(const CInPlaceFrame& frame, std::uint32_t barId)
{
    const plat::Control* face = frame.barWindow(barId)->control(viewer::kInPlaceBarFace);
    // A missing face or image list gives an empty picture. Two empty pictures could compare equal,
    // so a test should first make sure that one is not empty.
    if (!face || !face->imageList())
        return {};
    return plat::imageListImage(face->imageList(), 0).value_or(plat::Image{});
}

TEST(InPlaceFrame, ABarsWindowShowsItsButtonsAnewAfterEachRebuild)
{
    Frame f;
    // The resources are set before the bars are created, so the first picture already has them to
    // draw from.
    f.master.setResources(plat::loadModule("lumovire.dll"));
    FakeContainer container(0, 0);
    ASSERT_TRUE(f.frame->CreateControlBars(&container));
    const plat::Image first = barPicture(*f.frame, viewer::kInPlaceDocumentBarId);
    ASSERT_FALSE(first.empty());
    // An item dropped off the bar: the picture loses its first button.
    ASSERT_TRUE(f.frame->documentBar().RemoveItem(0));
    // The picture is read only after the rebuild, which brings the window in line with the changed
    // item list.
    ASSERT_TRUE(f.frame->documentBar().RebuildButtons());
    const plat::Image dropped = barPicture(*f.frame, viewer::kInPlaceDocumentBarId);
    EXPECT_NE(dropped, first);
    EXPECT_LT(dropped.width, first.width);
    // The large buttons: both bars grow, as the window does.
    const plat::Image comments = barPicture(*f.frame, viewer::kInPlaceCommentBarId);
    // No rebuild is called here: changing the master's options must reach both bars by itself.
    f.master.SetButtonOptions(true, false);
    // What the bar adds to a height of 22 must stay the same at 30: a picture 28 high would become
    // 36 high.
    EXPECT_EQ(barPicture(*f.frame, viewer::kInPlaceDocumentBarId).height, 30 + (dropped.height - 22));
    EXPECT_GT(barPicture(*f.frame, viewer::kInPlaceCommentBarId).width, comments.width);
    EXPECT_EQ(f.frame->barWindow(viewer::kInPlaceCommentBarId)->rect().height,
              barPicture(*f.frame, viewer::kInPlaceCommentBarId).height);
}

TEST(InPlaceFrame, TheIdlePassGreysTheButtonsOfDisabledCommandsAndDrawsTheBarAgain)
{
    Frame f;
    f.master.setResources(plat::loadModule("lumovire.dll"));
    std::vector<std::uint32_t> off = {57603};
    // Replaces the fixture's frame with one whose host can disable commands. This host sets no
    // zoom, scale or message callback.
    f.frame = std::make_unique<CInPlaceFrame>([&] {
        viewer::InPlaceFrameHost host;
        host.master = &f.master;
        host.settings = &f.settings;
        // The list is captured by reference, so assigning to it later changes the answers without
        // a new frame.
        host.commandEnabled = [&off](std::uint32_t id) {
            return std::find(off.begin(), off.end(), id) == off.end();
        };
        return host;
    }());
    FakeContainer container(0, 0);
    ASSERT_TRUE(f.frame->CreateControlBars(&container));
    viewer::CBaseBar& bar = f.frame->documentBar();
    // Taken before any idle pass, so the disabled button must already be grey from creation.
    const plat::Image saveOff = barPicture(*f.frame, viewer::kInPlaceDocumentBarId);
    EXPECT_FALSE(bar.IsButtonEnabled(57603)) << "greyed from the start";
    EXPECT_TRUE(bar.IsButtonEnabled(57601));

    // Open switched off, Save on again: the next idle pass follows.
    off = {57601};
    viewer::idleUpdateInPlaceFrames();   // the program's idle pass
    EXPECT_TRUE(bar.IsButtonEnabled(57603));
    EXPECT_FALSE(bar.IsButtonEnabled(57601));
    const plat::Image openOff = barPicture(*f.frame, viewer::kInPlaceDocumentBarId);
    EXPECT_NE(openOff, saveOff) << "the bar's picture was drawn again";
    // Only the two buttons' places changed.
    const plat::gdi::RECT open = bar.GetItemRect(1), save = bar.GetItemRect(2);
    // With different widths the pixel by pixel comparison below would have no meaning.
    ASSERT_EQ(openOff.width, saveOff.width);
    for (int y = 0; y < openOff.height; ++y)
        for (int x = 0; x < openOff.width; ++x)
            if (openOff.pixel(x, y) != saveOff.pixel(x, y)) {
                // Only the column is tested, with the right edge excluded. The assertion ends the
                // test at the first stray pixel instead of reporting each one.
                ASSERT_TRUE((x >= open.left && x < open.right) || (x >= save.left && x < save.right)) << x << "," << y;
            }
    // Nothing changed: the picture stays as it is.
    plat::sendMessage(f.frame->handle(), viewer::kMsgInPlaceIdleUpdate);
    EXPECT_EQ(barPicture(*f.frame, viewer::kInPlaceDocumentBarId), openOff);
}

// Runs in a child on the virtual display, where the container's windows are real X windows.
void showInContainer()
{
    // Qt must be running before the first widget is made.
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start";
    {
        // The inner block destroys the frame and the widgets before the window view is taken away
        // at the end.
        QWidget container;
        container.setObjectName(QStringLiteral("container"));
        container.setStyleSheet(QStringLiteral("background: #2060a0"));
        container.setGeometry(40, 40, 720, 420);
        QWidget document(&container);
        // Gives the child widget an X window of its own, so that the frame gets a document window
        // distinct from the container's.
        document.setAttribute(Qt::WA_NativeWindow);
        document.setStyleSheet(QStringLiteral("background: white"));
        // The top 64 rows stay free for the bars; the document takes the other 356 of 420.
        document.setGeometry(0, 64, 720, 356);
        container.show();
        QApplication::processEvents();
        FakeContainer fake(container.winId(), document.winId());

        Frame f;
        f.master.setResources(plat::loadModule("lumovire.dll"));
        ASSERT_TRUE(f.frame->CreateControlBars(&fake));
        f.frame->move({0, 0, 720, 356});
        QElapsedTimer wait;
        wait.start();
        // Events must keep running while the windows are created and painted, so this loop handles
        // them for 1.5 seconds instead of sleeping.
        while (wait.elapsed() < 1500) {
            plat::gui::refreshNow();
            QApplication::processEvents();
        }
        for (std::uint32_t id : {viewer::kInPlaceDocumentBarId, viewer::kInPlaceCommentBarId}) {
            QWidget* bar = plat::gui::widgetOfWindow(f.frame->barWindow(id)->handle());
            ASSERT_NE(bar, nullptr);
            ASSERT_NE(bar->windowHandle(), nullptr);
            // The parent is checked before it is used in the next line, since a top-level window
            // has none.
            ASSERT_NE(bar->windowHandle()->parent(), nullptr) << id;
            EXPECT_EQ(bar->windowHandle()->parent()->winId(), container.winId()) << id;
            EXPECT_TRUE(bar->isVisible());
        }
        QWidget* frameWidget = plat::gui::widgetOfWindow(f.frame->handle());
        ASSERT_NE(frameWidget, nullptr);
        // The frame itself belongs in the document window, whereas its bars sit in the container's
        // window.
        EXPECT_EQ(frameWidget->windowHandle()->parent()->winId(), document.winId());
        QWidget* zoom = plat::gui::widgetOfControl(f.frame->barWindow(viewer::kInPlaceDocumentBarId)->handle(),
                                                   viewer::kZoomBoxId);
        ASSERT_NE(zoom, nullptr);
        EXPECT_TRUE(zoom->isVisible());

        // What the X server shows in the container's window: the bars' faces
        // and buttons over its own blue.
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(container.winId()).toImage();
        std::filesystem::create_directories(qantest::screenshotFolder());
        ASSERT_TRUE(shot.save(QString(qantest::screenshotFolder()) + "/viewer-inplace-frame.png"));
        const viewer::CBaseBar& bar = f.frame->documentBar();
        // Item rectangles are relative to their bar. The document bar lies at the container's
        // origin, so its coordinates fit the grab directly; those of the comment bar need its top
        // added.
        const plat::gdi::RECT first = bar.GetItemRect(0);
        const QColor face = shot.pixelColor(first.left + 4, first.top + 4);
        EXPECT_EQ(face, QColor(0xC0, 0xC0, 0xC0));
        const QColor blue = shot.pixelColor(700, 10);
        EXPECT_EQ(blue, QColor(0x20, 0x60, 0xA0));   // right of the bars, the container
        const int commentTop = f.frame->barWindow(viewer::kInPlaceCommentBarId)->rect().y;
        EXPECT_GT(commentTop, first.bottom);
        EXPECT_EQ(shot.pixelColor(first.left + 4, commentTop + first.top + 4), QColor(0xC0, 0xC0, 0xC0));
        // Each button of both bars shows its picture: pixels inside it differ from the face.
        for (const auto& [shown, top] : {std::pair<const viewer::CBaseBar*, int>{&bar, 0},
                                         std::pair<const viewer::CBaseBar*, int>{&f.frame->commentBar(), commentTop}}) {
            for (int i = 0; i < shown->buttonCount(); ++i) {
                const viewer::CToolbarItem& item = shown->items()[static_cast<std::size_t>(i)];
                // Separators and items that hold a control, such as the zoom box, have no button
                // picture to look for.
                if (item.isSeparator() || item.control)
                    continue;
                const plat::gdi::RECT r = shown->GetItemRect(i);
                int drawn = 0;
                // The margins keep the button's edges out of the count, which would otherwise pass
                // for a picture. A button 24 by 22 at the origin is searched in columns 2 to 20
                // and rows 3 to 18, 304 pixels, of which more than 8 must differ from the face.
                for (int y = r.top + 3; y < r.bottom - 3; ++y)
                    for (int x = r.left + 2; x < r.right - 3; ++x)
                        drawn += shot.pixelColor(x, top + y) != QColor(0xC0, 0xC0, 0xC0) ? 1 : 0;
                EXPECT_GT(drawn, 8) << "button " << item.commandId;
            }
        }

        // A person's hand on the zoom box: a click, everything selected,
        // "200" and Return give the view 200 %.
        const QPoint centre = zoom->mapToGlobal(zoom->rect().center());
        // The parent waits for exactly this line and reads the screen coordinates from it, so its
        // pattern must change along with this text.
        std::printf("zoom box at %d,%d\n", centre.x(), centre.y());
        // Output to a pipe is buffered; without the flush the parent would not see the line while
        // this process waits for its input.
        std::fflush(stdout);
        wait.restart();
        // Waits up to a minute for the parent's input and stops at the first zoom.
        while (wait.elapsed() < 60000 && f.zooms.empty()) {
            plat::gui::refreshNow();
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        // Exactly one value is expected, so the click and the selecting must not cause a zoom of
        // their own.
        EXPECT_EQ(f.zooms, (std::vector<std::int32_t>{2000}))
            << "the box holds \"" << f.frame->barWindow(viewer::kInPlaceDocumentBarId)->itemText(viewer::kZoomBoxId)
            << "\", focus " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");

        // The customize dialog, from the frame's command.
        ASSERT_TRUE(f.frame->runCommand(viewer::kCmdCustomize));
        ASSERT_NE(f.master.customizeDialog(), nullptr);
        EXPECT_GE(qantest::checkWindowOnScreen(*f.master.customizeDialog(), QString(qantest::screenshotFolder()),
                                               "viewer-inplace-customize.png"),
                  9);
        // Customizing ends while the master and the frame still exist.
        f.master.SetCustomizeMode(false);
    }
    plat::setWindowView(nullptr);
}

// What the X connection's D-Bus keeps for the process is no leak of ours.
std::string qtSuppressions()
{
    // The path is built from this source file's location, so the source tree must be present when
    // the test runs.
    return (std::filesystem::path(__FILE__).parent_path() / "../../app/tests/lsan.supp").lexically_normal().string();
}

TEST(InPlaceFrame, ShowsItsBarsInsideTheContainersWindow)
{
    // The variable marks the child. Without this branch the child would start another child, and
    // so on.
    if (std::getenv("QAN_INPLACE_CHILD")) {
        showInContainer();
        return;
    }
    qantest::VirtualDisplay display;
    if (display.name().empty())
        GTEST_SKIP() << "no virtual display here";
    // Starts the running test program again. The filter repeats this test's name, so renaming the
    // test means changing it here too; otherwise the child would run nothing and print no
    // position.
    qantest::Child child({"/proc/self/exe", "--gtest_filter=InPlaceFrame.ShowsItsBarsInsideTheContainersWindow"},
                         qantest::environmentWith({{"QAN_INPLACE_CHILD", "1"},
                                                   {"DISPLAY", display.name()},
                                                   {"WAYLAND_DISPLAY", ""},
                                                   {"QT_QPA_PLATFORM", "xcb"},
                                                   {"LSAN_OPTIONS", "suppressions=" + qtSuppressions()}}));
    // Yields the bracketed part of the line, such as "120,45", which is split at the comma into a
    // click at 120, 45.
    const std::string at = child.waitFor("zoom box at ([0-9]+,[0-9]+)\n", 120);
    if (!at.empty() && display.keyboard()) {
        const auto comma = at.find(',');
        display.click(std::stoi(at.substr(0, comma)), std::stoi(at.substr(comma + 1)));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));   // the box takes the focus
        display.key(0xFFE3, true);                                      // Control_L
        display.press('a');
        // Control must be released before the digits, or they would arrive as shortcuts instead of
        // text.
        display.key(0xFFE3, false);
        for (const char digit : {'2', '0', '0'})
            display.press(static_cast<unsigned long>(digit));
        display.press(0xFF0D);   // Return
    }
    EXPECT_FALSE(at.empty()) << child.output();
    // The limit leaves room for the child's own minute of waiting and the dialog check after it.
    const int code = child.endWithin(120, SIGKILL);
    EXPECT_EQ(code, 0) << child.output();
}

} // namespace inplaceframe_test
