// viewer/view/tests/viewscreen_test.cpp — a page view as people see it: the
// Qt view shows the window with its picture control filling it, and the
// picture is the page the view drew.

#include "viewer/app/viewregistry.h"
#include "viewer/view/viewframe.h"
#include "viewer/view/viewview.h"
#include "viewer/view/tests/viewtest.h"

#include "viewer/document/dochost.h"
#include "viewer/document/viewfileobject.h"

#include "platform/gui/qtview.h"
#include "platform/profile.h"
#include "tests/support/screen_check.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

using namespace viewer;

// Compares what Qt puts on screen with the pictures the page views draw. Qt and the engines are
// started once for the suite, while the document host is global, so the tests point its profile at
// a fresh folder and put the plain name back at the end. In between, a document is given a file,
// its view is updated, and pixels are counted. Documents and views live in an inner scope or loop
// body, so the closing check for an empty registry runs after they are gone.
class PageViewOnScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A failed assertion leaves this function at once, so no engine is started without a
        // working Qt.
        ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start";
        viewtest::startEngines();
    }
    static void TearDownTestSuite()
    {
        documentApp().ShutDownEngines();
        plat::setWindowView(nullptr);
    }
};

TEST_F(PageViewOnScreen, TheWindowShowsTheDrawnPage)
{
    const auto folder = qantest::freshFolder();
    documentHost().profile = (folder / "lumoview.ini").string();
    // Written before the view exists, so that the page opens fitted; the scale is later checked to
    // differ from 1000.
    plat::profileWriteString("View Options", "Initial Fit", "PAGE_WITHIN", documentHost().profile.c_str());
    {
        CViewDoc doc;
        auto view = std::make_shared<CViewView>(&doc);
        ASSERT_TRUE(view->create());
        view->move({40, 40, 344, 192});
        doc.AddView(view);
        // A colour picture, as the screen check wants more than two colours.
        const auto path = folder / "colour.bmp";
        std::filesystem::copy_file(QAN_COLOUR_PAGE, path);
        ASSERT_TRUE(doc.AddFileToDocument(path.string().c_str(), nullptr));
        view->OnInitialUpdate();
        view->ActivateView(false);
        view->show();
        ASSERT_NE(view->pageHandle, 0u);
        // The drawn picture must have the view's exact size and the widget must show it pixel for
        // pixel. An ASSERT that fails in here leaves just the lambda; the test body goes on after
        // the call.
        const auto expectShown = [&] {
            const plat::Image drawn = view->Picture();
            const int width = view->rect().width, height = view->rect().height;
            ASSERT_EQ(drawn.width, width);
            ASSERT_EQ(drawn.height, height);
            // Delivers the updates Qt has queued, or the grab could still hold the earlier
            // picture.
            QCoreApplication::sendPostedEvents();
            QWidget* picture = plat::gui::widgetOfControl(view->handle(), kViewPictureControl);
            ASSERT_NE(picture, nullptr);
            const QImage grabbed = picture->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(grabbed.width(), drawn.width);
            ASSERT_EQ(grabbed.height(), drawn.height);
            int differing = 0, ink = 0;
            for (int y = 0; y < drawn.height; ++y)
                for (int x = 0; x < drawn.width; ++x) {
                    // The grabbed alpha is forced to opaque, the drawn pixel is taken as it is: a
                    // grabbed 0x00FF0000 becomes 0xFFFF0000 and matches a drawn opaque red.
                    differing += (grabbed.pixel(x, y) | 0xFF000000u) != drawn.pixel(x, y);
                    // Two blank pictures would match as well, so pixels that are not white are
                    // counted too, leaving alpha out.
                    ink += (drawn.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu;
                }
            EXPECT_EQ(differing, 0) << width << " x " << height;
            EXPECT_GT(ink, 1000) << width << " x " << height;
        };
        expectShown();
        EXPECT_NE(view->scale, 1000u);   // fitted into the window
        qantest::checkWindowOnScreen(*view, QString(qantest::screenshotFolder()), "viewer-page-view.png");
        // Wider and taller than any picture read from a file, twice: the
        // second paint reuses the first one's memory.
        view->move({0, 0, 1300, 1100});
        // Unless the view really got its large size, the paints below would say nothing about wide
        // pictures.
        ASSERT_GT(view->rect().width, 1024);
        for (int paint = 0; paint < 2; ++paint) {
            view->Invalidate(true);
            expectShown();
        }
        view->ClosePage();
    }
    // The host outlives the test, so a path into this test's folder must not stay in it.
    documentHost().profile = "lumoview.ini";
    EXPECT_TRUE(CViewFileObject::Registry().empty());
}

// The view frame split side by side: two panes, each showing the page, next
// to each other inside the window.
TEST_F(PageViewOnScreen, TheFrameShowsItsTwoPanesSideBySide)
{
    const auto folder = qantest::freshFolder();
    documentHost().profile = (folder / "lumoview.ini").string();
    plat::profileWriteString("View Options", "Initial Fit", "PAGE_WITHIN", documentHost().profile.c_str());
    {
        CViewDoc doc;
        CViewFrame frame(&doc);
        frame.move({40, 40, 520, 240});
        ASSERT_TRUE(frame.create());
        frame.show();
        const auto path = folder / "colour.bmp";
        std::filesystem::copy_file(QAN_COLOUR_PAGE, path);
        ASSERT_TRUE(doc.AddFileToDocument(path.string().c_str(), nullptr));
        ASSERT_NE(frame.GetActiveView(), nullptr);
        // The frame made its pane before the document had a file, so the pane is updated by hand.
        frame.GetActiveView()->OnInitialUpdate();
        frame.GetActiveView()->ActivateView(true);
        // Flag 1 asks for a second column. When its place has no saved page, the new pane takes
        // over what the active one shows, hence page 1 in both.
        frame.SplitLayout(1);
        ASSERT_EQ(frame.splitter().GetColumnCount(), 2);
        frame.showPanePictures();
        EXPECT_EQ(qantest::checkWindowOnScreen(frame, QString(qantest::screenshotFolder()), "viewer-view-frame.png"), 2)
            << "the two panes";
        for (int column = 0; column < 2; ++column) {
            SCOPED_TRACE(column);
            CViewView* pane = frame.splitter().GetPane(0, column);
            ASSERT_NE(pane, nullptr);
            EXPECT_EQ(pane->CurrentPage(), 1u);
            // Panes of row 0 have the control numbers kFirstPaneId + column; row 1 would start 16
            // higher.
            QWidget* shown = plat::gui::widgetOfControl(frame.handle(), kFirstPaneId + column);
            ASSERT_NE(shown, nullptr);
            const QImage grabbed = shown->grab().toImage();
            int ink = 0;
            for (int y = 0; y < grabbed.height(); ++y)
                for (int x = 0; x < grabbed.width(); ++x)
                    ink += (grabbed.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu;
            EXPECT_GT(ink, 1000) << "the pane shows the page";
        }
        frame.GetActiveView()->ClosePage();
    }
    documentHost().profile = "lumoview.ini";
    EXPECT_TRUE(CViewFileObject::Registry().empty());
}

// Files of each type the engines list, as ImageMagick writes them: a page
// shows exactly for the types the viewer registers itself for.
TEST_F(PageViewOnScreen, TheTypesTheViewerRegistersAreTheTypesWhosePagesShow)
{
    const auto folder = qantest::freshFolder();
    documentHost().profile = (folder / "lumoview.ini").string();
    std::vector<std::string> said;
    // Both callbacks write into the local said, so they are taken out before the function ends.
    viewHost().messageBox = [&](const std::string& text, plat::UINT) {
        said.push_back(text);
        return 1;
    };
    documentHost().message = [&](const std::string& text, plat::UINT) { said.push_back(text); };
    struct Case {
        const char* name;
        const char* options;   // ImageMagick's
        bool shows;
    } cases[] = {
        {"plain.tif", "-compress none", true},   {"fax.tif", "-monochrome -compress Group4", true},
        {"packed.tif", "-compress RLE", true},   {"lzw.tif", "-compress LZW", false},
        {"jpeg.tif", "-compress JPEG", false},   {"colour.gif", "", true},
        {"colour.pcx", "", false},               {"bilevel.pcx", "-monochrome", false},
        {"pages.dcx", "", false},                {"photo.jpg", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / c.name).string();
        // The converter is expected to print nothing, and 2>&1 brings its errors into the compared
        // text, so a missing tool stops the test here.
        ASSERT_EQ(qantest::commandOutput(std::string("convert ") + QAN_COLOUR_PAGE + " " + c.options + " " + path + " 2>&1"), "");
        CViewDoc doc;
        auto view = std::make_shared<CViewView>(&doc);
        ASSERT_TRUE(view->create());
        view->move({40, 40, 344, 192});
        doc.AddView(view);
        // Emptied for the next file, so that the message expected below is not one left by an
        // earlier file.
        said.clear();
        const bool added = doc.AddFileToDocument(path.c_str(), nullptr);
        int ink = 0;
        if (added) {
            view->OnInitialUpdate();
            for (const std::uint32_t p : view->Picture().pixels)
                ink += (p & 0xFFFFFFu) != 0xFFFFFFu;
        }
        // The file must be added, a page be open, no error be noted and more than 500 pixels
        // differ from white.
        const bool shown = added && view->pageHandle != 0 && view->pageError.empty() && ink > 500;
        EXPECT_EQ(shown, c.shows) << (said.empty() ? std::string() : said.front());
        if (!c.shows) {
            EXPECT_FALSE(said.empty()) << "the viewer says why it shows nothing";
        }
        const std::string extension = std::filesystem::path(c.name).extension().string();
        // An extension cannot tell compressions apart: lzw.tif shows nothing, yet .tif is a
        // registered type because plain.tif shows. The check is skipped for the first, while
        // colour.pcx goes through it and expects false.
        if (c.shows || extension != ".tif") {   // a TIFF shows unless its compression is refused
            EXPECT_EQ(viewer::viewerShowsType(extension), c.shows);
        }
        if (added)
            view->ClosePage();
    }
    viewHost().messageBox = nullptr;
    documentHost().message = nullptr;
    documentHost().profile = "lumoview.ini";
    EXPECT_TRUE(CViewFileObject::Registry().empty());
}

} // namespace
