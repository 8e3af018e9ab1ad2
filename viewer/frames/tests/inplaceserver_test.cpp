// A viewer document activated in place by a container program on a display
// of the test's own: its page inside the container's document window at the
// item's rectangle, the two bars with their default buttons in the
// container's frame window, and everything gone again after deactivation.
#include "viewer/document/dochost.h"
#include "viewer/document/srvritem.h"
#include "viewer/document/tests/engines.h"
#include "viewer/document/viewdoc.h"
#include "viewer/frames/inplaceserver.h"
#include "viewer/frames/tests/incontainer.h"
#include "viewer/view/viewview.h"

#include "tests/support/childprocess.h"
#include "tests/support/testing.h"
#include "tests/support/virtual_display.h"

#include "platform/gdisurface.h"
#include "platform/gui/qtview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace inplaceserver_test {

namespace fs = std::filesystem;

using TestContainer = viewer_test::InPlaceTestContainer;

// Polls the Qt event loop for at least ms milliseconds. Each turn first brings the view up to date
// and then lets Qt handle what that caused, so a later screen grab sees finished drawing. With 0
// it returns without a single turn.
void settle(int ms)
{
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < ms) {
        plat::gui::refreshNow();
        QApplication::processEvents();
    }
}

// Runs in the child process only, on the virtual display. It returns void because the ASSERT
// macros leave a function with a plain return. The hosts and switches it sets belong to the whole
// process.
void activateInContainer()
{
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start";
    qantest::startDocumentEngines({QAN_ORVBR_ENGINE});
    // A fatal assertion inside a helper leaves only that helper, so its failure has to be asked
    // for here before the engines are used.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const fs::path folder = qantest::freshFolder();
    const std::string page = (folder / "colour.bmp").string();
    fs::copy_file(QAN_COLOUR_PAGE, page);
    viewer::documentHost().profile = (folder / "lumoview.ini").string();
    std::vector<std::string> boxes;
    // The callback holds a reference to the local boxes, so it must be taken off the host before
    // this function ends.
    viewer::documentHost().message = [&boxes](const std::string& text, plat::UINT) { boxes.push_back(text); };
    viewer::DocumentApp& app = viewer::documentApp();
    app.fileObjectSwitch = app.createCommentFile = app.plainThumbnails = app.thumbnailBarVisible = false;
    {
        QWidget container;
        container.setStyleSheet(QStringLiteral("background: #2060a0"));
        container.setGeometry(40, 40, 720, 420);
        QWidget documentWindow(&container);
        // A child widget normally shares its parent's native window. The attribute gives this one
        // its own, whose id the container hands to the server.
        documentWindow.setAttribute(Qt::WA_NativeWindow);
        documentWindow.setStyleSheet(QStringLiteral("background: white"));
        // The document window starts 64 pixels down and fills the rest (64 + 356 = 420). The band
        // above it belongs to the bars, and the same 64 returns in the pixel lookups below.
        documentWindow.setGeometry(0, 64, 720, 356);
        container.show();
        QApplication::processEvents();
        TestContainer fake(container.winId(), documentWindow.winId());

        // Declared before the server so that they outlive it: the host keeps plain pointers to
        // master and settings, and the server is built on the document and the host.
        viewer::CToolMaster master;
        viewer::ViewSettings settings;
        settings.documentToolbarShown = 1;
        viewer::InPlaceFrameHost host;
        host.master = &master;
        host.settings = &settings;
        viewer::CViewDoc document;
        // An embedding's document holds its file before any view shows it.
        document.AddFileToDocument(page.c_str(), nullptr);
        ASSERT_GE(document.TotalPages(), 1) << (boxes.empty() ? "" : boxes[0]);
        viewer::CInPlaceServer server(document, host);
        // In the document window's own coordinates: 430 - 30 = 400 wide and 320 - 20 = 300 high,
        // the size the item must report when it draws.
        const plat::gdi::RECT item{30, 20, 430, 320};
        ASSERT_TRUE(server.Activate(&fake, item));
        EXPECT_TRUE(viewer::documentHost().inPlace);
        ASSERT_NE(server.View(), nullptr);
        EXPECT_EQ(server.View()->CurrentPage(), 1u);
        ASSERT_NE(server.Item(), nullptr);
        EXPECT_EQ(server.Item()->GetDocument(), &document);
        // The server item draws at the item's size while in place.
        plat::gdi::Window drawn(400, 300, plat::gdi::DeviceKind::trueColour);
        viewer::ItemSize size;
        EXPECT_TRUE(server.Item()->OnDraw(drawn.dc(), size));
        EXPECT_EQ(size, (viewer::ItemSize{400, 300}));
        // Native windows and their painting reach the X server with a delay, so the grab below
        // waits one and a half seconds.
        settle(1500);

        viewer::CInPlaceFrame& frame = *server.Frame();
        QWidget* frameWidget = plat::gui::widgetOfWindow(frame.handle());
        ASSERT_NE(frameWidget, nullptr);
        ASSERT_NE(frameWidget->windowHandle()->parent(), nullptr);
        // The page's frame hangs from the document window, while the two bars below hang from the
        // container's frame window.
        EXPECT_EQ(frameWidget->windowHandle()->parent()->winId(), documentWindow.winId());
        for (std::uint32_t id : {viewer::kInPlaceDocumentBarId, viewer::kInPlaceCommentBarId}) {
            EXPECT_TRUE(frame.barVisible(id)) << id;
            QWidget* bar = plat::gui::widgetOfWindow(frame.barWindow(id)->handle());
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->windowHandle()->parent()->winId(), container.winId()) << id;
        }
        EXPECT_FALSE(frame.documentBar().items().empty());
        EXPECT_FALSE(frame.commentBar().items().empty());

        // What the X server shows: the bars' button faces at the top, the
        // page at the item's rectangle in the document window, white beside it.
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(container.winId()).toImage();
        // QImage::save does not create missing folders.
        fs::create_directories(qantest::screenshotFolder());
        ASSERT_TRUE(shot.save(QString(qantest::screenshotFolder()) + "/viewer-inplace-document.png"));
        const plat::gdi::RECT first = frame.documentBar().GetItemRect(0);
        // Four pixels in from the corner lies past the button's edge, on its plain face. The item
        // rectangle serves directly as container coordinates.
        EXPECT_EQ(shot.pixelColor(first.left + 4, first.top + 4), QColor(0xC0, 0xC0, 0xC0));
        const plat::Image shown = server.View()->Picture();
        // A picture larger than 60 each way gives the grid below at least 9 by 9 samples, so the
        // percentages are never taken of nothing.
        ASSERT_GT(shown.width, 60);
        ASSERT_GT(shown.height, 60);
        int same = 0, ink = 0, samples = 0;
        for (int y = 2; y < shown.height - 2; y += 7)
            for (int x = 2; x < shown.width - 2; x += 7) {
                // Picture pixel (x, y) lies at (30 + x, 64 + 20 + y) in the container's grab. The
                // masks in the comparisons drop the alpha byte.
                const QColor seen = shot.pixelColor(item.left + x, 64 + item.top + y);
                same += (seen.rgb() & 0xFFFFFFu) == (shown.pixel(x, y) & 0xFFFFFFu);
                ink += (shown.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu;
                ++samples;
            }
        // A blank page would match the white document window, so more than a fiftieth of the
        // samples must be something other than white. A 400 by 300 picture would give 57 * 43 =
        // 2451 samples, of which at least 50 need ink and 2328 must match.
        EXPECT_GT(ink, samples / 50) << server.View()->pageHandle << " " << shown.width << "x" << shown.height << " "
                                     << std::hex << shown.pixel(shown.width / 2, shown.height / 2);
        EXPECT_GE(same, samples * 95 / 100);
        EXPECT_EQ(shot.pixelColor(item.right + 20, 64 + item.top + 20), QColor(Qt::white));

        server.Deactivate();
        EXPECT_FALSE(server.IsInPlaceActive());
        EXPECT_FALSE(viewer::documentHost().inPlace);
        EXPECT_EQ(document.GetPageView(), nullptr);
        EXPECT_FALSE(server.Item()->inPlacePosition);
    }
    // The inner block has ended, so server, document and windows are gone before the engines stop.
    viewer::documentApp().ShutDownEngines();
    viewer::documentHost().profile = "lumoview.ini";
    viewer::documentHost().message = nullptr;
    plat::setWindowView(nullptr);
}

// Builds the path from this source file's own: up from viewer/frames/tests and down to
// viewer/app/tests/lsan.supp. It is normalised as text only, without looking at the disk.
std::string qtSuppressions()
{
    return (fs::path(__FILE__).parent_path() / "../../app/tests/lsan.supp").lexically_normal().string();
}

// Runs the test program a second time with the display's name in its environment, because Qt picks
// its platform and display when it starts.
TEST(InPlaceServer, ShowsTheDocumentsPageAndBothBarsInsideTheContainer)
{
    // The variable marks the child. Without this branch the child would run the parent's part and
    // start further children.
    if (std::getenv("QAN_INPLACE_SERVER_CHILD")) {
        activateInContainer();
        return;
    }
    qantest::VirtualDisplay display;
    if (display.name().empty())
        GTEST_SKIP() << "no virtual display here";
    qantest::Child child({"/proc/self/exe", "--gtest_filter=InPlaceServer.*"},
                         qantest::environmentWith({{"QAN_INPLACE_SERVER_CHILD", "1"},
                                                   {"DISPLAY", display.name()},
                                                   {"WAYLAND_DISPLAY", ""},
                                                   {"QT_QPA_PLATFORM", "xcb"},
                                                   {"LSAN_OPTIONS", "suppressions=" + qtSuppressions()}}));
    // The child's gtest exit code is 0 only if its assertions held, so a failure inside it fails
    // this test too, with its output as the message. It has 120 seconds to end.
    const int code = child.endWithin(120, SIGKILL);
    EXPECT_EQ(code, 0) << child.output();
}

} // namespace inplaceserver_test
