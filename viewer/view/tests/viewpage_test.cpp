// viewer/view/tests/viewpage_test.cpp — page views over real pages: a TIFF
// page read by the MO:DCA engine, drawn into the view's client surface and
// compared with what the engine draws itself; rotation about the window's
// centre; fits; the capability messages of an engine that has none (the
// manager's test engine); a page the engine cannot open, drawn as its error.

#include "viewer/view/viewview.h"
#include "viewer/view/tests/viewtest.h"

#include "viewer/document/docapp.h"
#include "viewer/document/dochost.h"
#include "viewer/document/pageobj.h"
#include "viewer/document/viewfileobject.h"

#include "platform/profile.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace viewer;
using plat::gdi::RECT;
namespace fs = std::filesystem;

using viewtest::Pane;

std::size_t inkOf(const plat::Image& image)
{
    std::size_t n = 0;
    for (std::uint32_t p : image.pixels)
        n += (p & 0xFFFFFFu) != 0xFFFFFFu;
    return n;
}

class PageView : public ::testing::Test {
protected:
    static void SetUpTestSuite() { viewtest::startEngines(); }
    static void TearDownTestSuite() { documentApp().ShutDownEngines(); }

    void SetUp() override
    {
        folder_ = qantest::freshFolder();
        documentHost().profile = (folder_ / "lumoview.ini").string();
        // The view starts at 100 % without fitting unless a test says otherwise.
        plat::profileWriteString("View Options", "Initial Fit", "NONE", documentHost().profile.c_str());
        documentHost().message = [this](const std::string& text, plat::UINT) { messages.push_back(text); };
        viewHost().messageBox = [this](const std::string& text, plat::UINT) {
            messages.push_back(text);
            return 1;
        };
        viewHost().beep = [this] { ++beeps; };
        viewHost().statusText = [this](const std::string& text) { status.push_back(text); };
    }
    void TearDown() override
    {
        viewHost() = {};
        documentHost().message = nullptr;
        documentHost().profile = "lumoview.ini";
        EXPECT_TRUE(CViewFileObject::Registry().empty());
    }

    std::string tiff(const std::string& name, int pages)
    {
        return viewtest::tiffOf(folder_ / name, pages);
    }
    std::string fake(const std::string& name, int pages)
    {
        const fs::path path = folder_ / name;
        std::ofstream(path) << pages << "\n";
        return path.string();
    }

    fs::path folder_;
    std::vector<std::string> messages, status;
    int beeps = 0;
};

TEST_F(PageView, TheDrawnPageIsTheEnginesOwnPictureAtThatScale)
{
    Pane pane(tiff("one.tif", 1), 120, 80);
    ASSERT_TRUE(pane.added);
    CViewView& v = *pane.view;
    ASSERT_EQ(v.CurrentPage(), 1u);
    EXPECT_EQ(v.pageWidth, 172);   // the engine's page units
    EXPECT_EQ(v.pageHeight, 96);
    v.ActivateView(false);
    v.scale = 500;
    ASSERT_TRUE(v.Relayout(nullptr, false));
    v.Invalidate(true);
    const plat::Image shown = v.Picture();
    ASSERT_EQ(shown.width, 120);
    EXPECT_GT(inkOf(shown), 50u);

    // The engine draws the same page at the same scale into a surface of our own.
    plat::gdi::Window reference(120, 80, plat::gdi::DeviceKind::trueColour);
    qzimg::DeviceContext context{120, 80, 0, v.handle().id, &reference.dc()};
    plat::Slot<qzimg::DeviceContext> slot = plat::Slot<qzimg::DeviceContext>::adopt(&context);
    const RECT client{0, 0, 120, 80};
    QzShowRecord record = makeShowRecord(v.handle().id, slot.id(), client, {0, 0, 172, 96}, 0, kFitNone, 500, false,
                                         v.enhance, false);
    ASSERT_EQ(qzImgDo(v.pageHandle, qzimg::QZDSP_DO_SHOW_PAGE, 0, &record), 1);
    slot.release();
    std::size_t differing = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) {
            const plat::gdi::COLORREF c = reference.dc().pixel(x, y);
            const std::uint32_t argb = 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
            differing += shown.pixel(x, y) != argb;
        }
    EXPECT_EQ(differing, 0u);
    fs::create_directories(qantest::screenshotFolder());
    EXPECT_TRUE(v.ClientDc().savePng(qantest::screenshotPath("viewpage-scale500.png")));
    // Half the page's 172 x 96 units fill 86 x 48 pixels; the rest stays white.
    EXPECT_EQ(v.lastPaintedDest.right - v.lastPaintedDest.left, 86);
    EXPECT_EQ(v.lastPaintedDest.bottom - v.lastPaintedDest.top, 48);
    EXPECT_EQ(shown.pixel(110, 70), 0xFFFFFFFFu);
}

TEST_F(PageView, ARotationKeepsThePointAtTheWindowsCentre)
{
    Pane pane(tiff("turn.tif", 1), 60, 40);
    CViewView& v = *pane.view;
    v.ActivateView(false);
    v.scale = 2000;   // the page is 346 x 194 pixels, the window shows a part
    ASSERT_TRUE(v.Relayout(nullptr, false));
    v.ScrollToPosition({120, 70});
    const auto centre = [&v] {
        RECT r{30, 20, 31, 21};
        v.ClientToPageRect(r);
        return std::make_pair(r.left, r.top);
    };
    const auto before = centre();
    for (std::uint16_t angle : {90, 180, 270, 0}) {
        ASSERT_TRUE(v.RotateIt(angle)) << angle;
        EXPECT_EQ(v.rotation, angle);
        const auto after = centre();
        EXPECT_NEAR(after.first, before.first, 2) << angle;
        EXPECT_NEAR(after.second, before.second, 2) << angle;
    }
    // The page keeps its rotation for the next opening.
    ASSERT_TRUE(v.RotateIt(180));
    EXPECT_EQ(pane.doc.GetPage(1)->Rotation(), 180u);
    EXPECT_TRUE(v.RotateIt(180));   // the same angle: nothing to do
}

TEST_F(PageView, ChoosingTheActiveFitAgainKeepsItsScaleWithoutFitting)
{
    Pane pane(tiff("fit.tif", 1), 200, 100);
    CViewView& v = *pane.view;
    v.ActivateView(false);
    ASSERT_TRUE(v.runCommand(kCmdFitWithin));
    EXPECT_EQ(v.fitMode, kFitPageWithin);
    const std::uint32_t fitted = v.scale;
    EXPECT_NE(fitted, 1000u);
    EXPECT_NEAR(v.pageHeight * fitted * 0.001, 100, 1) << fitted;   // the page's length fills the window
    ASSERT_TRUE(v.runCommand(kCmdFitWithin));
    EXPECT_EQ(v.fitMode, kFitNone);
    EXPECT_EQ(v.scale, fitted);
}

// A fit keeps fitting as the window's size changes; without one the scale
// stays.
TEST_F(PageView, AFitKeepsFittingTheWindowAsItsSizeChanges)
{
    Pane pane(tiff("refit.tif", 1), 200, 100);
    CViewView& v = *pane.view;
    v.ActivateView(false);
    ASSERT_TRUE(v.runCommand(kCmdFitWithin));
    v.move({0, 0, 200, 60});
    EXPECT_NEAR(v.pageHeight * v.scale * 0.001, 60, 1) << v.scale;
    v.move({0, 0, 300, 150});
    EXPECT_NEAR(v.pageHeight * v.scale * 0.001, 150, 1) << v.scale;
    ASSERT_TRUE(v.runCommand(kCmdFitWithin));   // the fit off
    const std::uint32_t kept = v.scale;
    v.move({0, 0, 200, 80});
    EXPECT_EQ(v.scale, kept);
}

TEST_F(PageView, AnEngineWithoutACapabilitySaysSoAndChangesNothing)
{
    struct Case {
        const char* file;
        std::uint32_t command;
        const char* message;   // null: none, the setting changes
    } cases[] = {
        {"bare.fka", kCmdRotate90, "cannot rotate"},
        {"bare.fka", kCmdEnhance, "cannot enhance"},
        {"bare.fka", kCmdInvert, "cannot invert"},
        {"able.tif", kCmdRotate90, nullptr},
        {"able.tif", kCmdInvert, nullptr},
    };
    for (const Case& c : cases) {
        messages.clear();
        const std::string path = std::string(c.file).ends_with(".tif") ? tiff(c.file, 1) : fake(c.file, 2);
        Pane pane(path, 100, 100);
        CViewView& v = *pane.view;
        ASSERT_NE(v.pageHandle, 0u) << c.file;
        ASSERT_TRUE(v.runCommand(c.command));
        if (c.message) {
            ASSERT_EQ(messages.size(), 1u) << c.file << " " << c.command;
            EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
            EXPECT_EQ(v.rotation, 0u);
            EXPECT_FALSE(v.invert);
        } else {
            EXPECT_TRUE(messages.empty()) << c.command;
            EXPECT_TRUE(v.rotation == 90 || v.invert) << c.command;
        }
    }
}

TEST_F(PageView, EnhancementFollowsTheProfileInEveryView)
{
    const std::string path = tiff("two.tif", 1);
    plat::profileWriteString("View Options", "Enhanced", "0", documentHost().profile.c_str());
    Pane first(path, 100, 100), second(path, 100, 100);
    char value[8] = {};
    const auto stored = [&] {
        plat::profileGetString("View Options", "Enhanced", "", value, sizeof value, documentHost().profile.c_str());
        return std::string(value);
    };
    first.view->runCommand(kCmdEnhance);
    EXPECT_TRUE(first.view->enhance);
    EXPECT_EQ(stored(), "1");
    second.view->runCommand(kCmdEnhance);   // from the stored 1, not from its own flag
    EXPECT_FALSE(second.view->enhance);
    EXPECT_EQ(stored(), "0");
}

TEST_F(PageView, APageTheEngineCannotOpenIsDrawnAsItsError)
{
    Pane pane(fake("broken.fkb", 2), 400, 120);
    CViewView& v = *pane.view;
    EXPECT_EQ(v.pageHandle, 0u);
    EXPECT_EQ(v.CurrentPage(), 0u);
    EXPECT_NE(v.pageError.find(" Error"), std::string::npos) << v.pageError;
    EXPECT_TRUE(v.pageError.ends_with(" Critical Error") || v.pageError.ends_with(" Informational Error"))
        << v.pageError;
    v.Invalidate(true);
    const plat::Image shown = v.Picture();
    EXPECT_GT(inkOf(shown), 30u);   // the text, not a blank page
    fs::create_directories(qantest::screenshotFolder());
    EXPECT_TRUE(v.ClientDc().savePng(qantest::screenshotPath("viewpage-error.png")));
}

// The engine's calls for pages, from the test engine's log: how often page n
// was opened, and the handles it closed.
struct EngineLog {
    fs::path path = qantest::dataHome() / "engines" / "bare.ENG.log";
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    // The handles of the opens of engine page n.
    std::vector<std::string> opens(int n) const
    {
        std::vector<std::string> handles;
        for (const std::string& line : lines()) {
            char doc[16] = {}, handle[16] = {};
            int page = 0;
            if (std::sscanf(line.c_str(), "InitPage %15s %d -> %15s", doc, &page, handle) == 3 && page == n)
                handles.push_back(handle);
        }
        return handles;
    }
    bool closed(const std::string& handle) const
    {
        const std::vector<std::string> all = lines();
        return std::find(all.begin(), all.end(), "DeInitPage " + handle) != all.end();
    }
};

TEST_F(PageView, TheNextPageIsOpenedOnceAheadAndATurnFindsItReady)
{
    EngineLog log;
    fs::remove(log.path);
    {
        Pane pane(fake("three.fka", 3), 120, 80);
        CViewView& v = *pane.view;
        const auto show = [&v] {
            v.Invalidate(true);
            v.Picture();
            plat::pumpMessages();
        };
        EXPECT_TRUE(log.opens(2).empty());   // nothing ahead before page 1 is on the screen
        show();
        show();   // a repaint asks nothing more
        ASSERT_EQ(log.opens(2).size(), 1u);
        v.ViewPage(2);
        EXPECT_EQ(v.CurrentPage(), 2u);
        EXPECT_EQ(log.opens(2).size(), 1u);   // the turn took the page opened ahead
        EXPECT_EQ(v.pageWidth, 100);
        EXPECT_EQ(v.pageHeight, 80);
        EXPECT_FALSE(log.closed(log.opens(2)[0]));
        show();
        ASSERT_EQ(log.opens(3).size(), 1u);
        // A turn back lets the unused page 3 go and opens page 1 anew.
        const std::size_t firstOpens = log.opens(1).size();
        v.ViewPage(1);
        EXPECT_TRUE(log.closed(log.opens(3)[0]));
        EXPECT_EQ(log.opens(1).size(), firstOpens + 1);
        v.ViewPage(3);
        show();   // the last page has none after it
        EXPECT_TRUE(log.opens(4).empty());
        v.ViewPage(2);
        show();
    }
    // Every page the view opened, ahead or shown, was closed again.
    std::size_t opened = 0, closed = 0;
    for (int n = 1; n <= 3; ++n)
        for (const std::string& handle : log.opens(n)) {
            ++opened;
            closed += log.closed(handle);
        }
    EXPECT_EQ(closed, opened);
    EXPECT_EQ(log.opens(3).size(), 3u);
}

TEST_F(PageView, APageOpenedAheadIsNotTakenOnceTheDocumentsFilesChange)
{
    EngineLog log;
    fs::remove(log.path);
    Pane pane(fake("two.fka", 2), 120, 80);
    CViewView& v = *pane.view;
    v.Invalidate(true);
    v.Picture();
    plat::pumpMessages();
    ASSERT_EQ(log.opens(2).size(), 1u);
    const std::string ahead = log.opens(2)[0];
    ASSERT_TRUE(pane.doc.AddFileToDocument(fake("more.fka", 3).c_str(), nullptr));
    EXPECT_TRUE(log.closed(ahead));
    v.ViewPage(1);
    v.ViewPage(2);
    EXPECT_EQ(v.CurrentPage(), 2u);
    EXPECT_EQ(log.opens(2).size(), 2u);   // opened anew for the turn
    EXPECT_EQ(pane.doc.TotalPages(), 5u);
}

TEST_F(PageView, PagesOutsideTheDocumentOnlyBeep)
{
    Pane pane(tiff("three.tif", 3), 100, 100);
    CViewView& v = *pane.view;
    for (std::uint16_t n : {0, 4}) {
        v.ViewPage(n);
        EXPECT_EQ(v.CurrentPage(), 1u);
    }
    EXPECT_EQ(beeps, 2);
    status.clear();
    v.ViewPage(1);   // the page shown: nothing, not even a status text
    EXPECT_TRUE(status.empty());
    std::vector<std::string> trace;
    viewHost().trace = [&trace](bool entering, const char* operation) {
        trace.push_back((entering ? ">" : "<") + std::string(operation));
    };
    v.runCommand(kCmdLastPage);
    EXPECT_EQ(v.CurrentPage(), 3u);
    // Each operation writes its entry and exit, the ones it calls between.
    ASSERT_GE(trace.size(), 4u);
    EXPECT_EQ(trace.front(), ">CViewView::ViewPage");
    EXPECT_EQ(trace.back(), "<CViewView::ViewPage");
    EXPECT_NE(std::find(trace.begin(), trace.end(), ">CViewView::OpenPage"), trace.end());
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(), [](const std::string& l) { return l[0] == '>'; }) * 2,
              std::ptrdiff_t(trace.size()));
    viewHost().trace = nullptr;
    v.runCommand(kCmdPreviousPage);
    EXPECT_EQ(v.CurrentPage(), 2u);
    v.runCommand(kCmdFirstPage);
    EXPECT_EQ(v.CurrentPage(), 1u);
    v.runCommand(kCmdPreviousPage);
    EXPECT_EQ(v.CurrentPage(), 1u);
    EXPECT_EQ(beeps, 3);
}

TEST_F(PageView, APassivePaneRepaintsAChangedAreaTurnedWithThePage)
{
    Pane pane(tiff("area.tif", 1), 100, 100);
    CViewView& v = *pane.view;
    v.rotation = 90;
    v.active = false;
    v.UpdateWindow();
    qzov::QzOvRepaint repaint{};
    repaint.newRect = {10, 50, 50, 60};   // 40 x 10 at (10, 50)
    repaint.oldRect = repaint.newRect;
    repaint.margin = 2;
    repaint.erase = 1;   // the area turns with the page
    OverlayAreaHint hint{0, &repaint};
    v.OnUpdate(nullptr, kHintOverlayArea, &hint);
    ASSERT_EQ(v.InvalidRects().size(), 2u);
    // (10, 10, 20, 50) on the page turned a quarter: 96 - 50 .. 96 - 10 across, 10 .. 20 down.
    const RECT r = v.InvalidRects()[0];
    EXPECT_EQ(r.left, 96 - 50 - 2);
    EXPECT_EQ(r.right, 96 - 10 + 2);
    EXPECT_EQ(r.top, 10 - 2);
    EXPECT_EQ(r.bottom, 20 + 2);
    // The active pane's change was drawn by the overlay library itself.
    v.UpdateWindow();
    v.active = true;
    v.OnUpdate(nullptr, kHintOverlayArea, &hint);
    EXPECT_TRUE(v.InvalidRects().empty());
}

TEST_F(PageView, APassivePaneAtItsFirstPositionShowsTheUnrotatedPagesTopLeft)
{
    Pane pane(tiff("corner.tif", 1), 50, 30);
    CViewView& v = *pane.view;
    v.active = false;
    v.scale = 1000;
    struct Case {
        std::uint16_t rotation;
        RECT shown;   // page units of the unrotated page
    } cases[] = {
        {0, {0, 0, 50, 30}},
        {90, {0, 0, 30, 50}},
        {180, {0, 0, 50, 30}},   // the bottom right of the turned picture
        {270, {0, 0, 30, 50}},
    };
    for (const Case& c : cases) {
        v.rotation = c.rotation;
        v.scrollX = v.scrollY = 0;
        RECT r = v.ClientRect();
        v.ClientToPageRect(r);
        EXPECT_EQ(std::memcmp(&r, &c.shown, sizeof r), 0)
            << c.rotation << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

TEST_F(PageView, SwitchingPanesKeepsTheScrollPosition)
{
    Pane pane(tiff("panes.tif", 1), 50, 30);
    CViewView& v = *pane.view;
    for (std::uint16_t rotation : {0, 90, 180, 270}) {
        v.DeActivateView();
        v.rotation = rotation;
        v.scale = 2000;
        v.scrollX = 40;
        v.scrollY = 20;
        RECT passive = v.ClientRect();
        v.ClientToPageRect(passive);
        v.ActivateView(false);
        RECT shown = v.ClientRect();
        v.ClientToPageRect(shown);
        EXPECT_EQ(std::memcmp(&shown, &passive, sizeof shown), 0) << rotation;
        v.DeActivateView();
        EXPECT_EQ(v.scrollX, 40) << rotation;
        EXPECT_EQ(v.scrollY, 20) << rotation;
    }
}

TEST_F(PageView, APictureOfThePageOrOfNoPage)
{
    Pane pane(tiff("picture.tif", 1), 50, 30);
    plat::gdi::Window target(86, 48, plat::gdi::DeviceKind::trueColour);
    ASSERT_TRUE(pane.view->DrawPagePicture(target.dc(), 86, 48, true));
    std::size_t ink = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 86; ++x)
            ink += target.dc().pixel(x, y) != 0xFFFFFFu;
    EXPECT_GT(ink, 500u);

    // Without a page (and without the icon of a resource library): the text.
    pane.view->ClosePage();
    plat::gdi::Window empty(300, 40, plat::gdi::DeviceKind::trueColour);
    ASSERT_TRUE(pane.view->DrawPagePicture(empty.dc(), 300, 40, true));
    ink = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 300; ++x)
            ink += empty.dc().pixel(x, y) != 0xFFFFFFu;
    EXPECT_GT(ink, 30u);
    EXPECT_FALSE(pane.view->DrawPagePicture(empty.dc(), 0, 40, true));
}

TEST_F(PageView, APaintMissingACapabilityResetsItAndSaysSoOnce)
{
    Pane pane(fake("bare.fka", 1), 100, 100);
    CViewView& v = *pane.view;
    ASSERT_EQ(v.pageWidth, 100);
    v.rotation = 90;
    v.invert = v.enhance = true;
    v.Invalidate(true);
    v.UpdateWindow();
    ASSERT_EQ(messages.size(), 1u);
    for (unsigned id : {kStrNoRotate, kStrNoInvert, kStrCannotShow})
        EXPECT_NE(messages[0].find(viewText(id)), std::string::npos) << id;
    EXPECT_EQ(messages[0].find(viewText(kStrNoEnhance)), std::string::npos);   // enhancement goes silently
    EXPECT_EQ(v.rotation, 0u);
    EXPECT_FALSE(v.invert);
    EXPECT_FALSE(v.enhance);
}

TEST_F(PageView, APaintThatFailsDrawsTheErrorInPlaceOfThePage)
{
    Pane pane(fake("blank.fkc", 1), 400, 100);
    CViewView& v = *pane.view;
    ASSERT_NE(v.pageHandle, 0u);
    v.Invalidate(true);
    const plat::Image shown = v.Picture();
    EXPECT_TRUE(v.pageError.ends_with(" Informational Error")) << v.pageError;   // the engine's error 9 is level 2
    EXPECT_GT(inkOf(shown), 30u);
}

TEST_F(PageView, ANewPaneTakesTheActivePanesSettings)
{
    Pane pane(tiff("sisters.tif", 2), 100, 60);
    CViewView& first = *pane.view;
    first.ActivateView(false);
    first.ViewPage(2);
    ASSERT_TRUE(first.RotateIt(90));
    first.scale = 1500;
    first.invert = true;
    CViewView second(&pane.doc);
    ASSERT_TRUE(second.create());
    second.move({0, 0, 100, 60});
    second.OnInitialUpdate();
    EXPECT_EQ(second.scale, 1500u);
    EXPECT_EQ(second.fitMode, first.fitMode);
    EXPECT_TRUE(second.invert);
    EXPECT_EQ(second.CurrentPage(), 1u);     // a new view opens page 1,
    EXPECT_EQ(second.rotation, 0u);          // with that page's own rotation
    // A passive pane hands nothing on.
    first.DeActivateView();
    CViewView third(&pane.doc);
    ASSERT_TRUE(third.create());
    third.OnInitialUpdate();
    EXPECT_EQ(third.scale, 1000u);
    EXPECT_FALSE(third.invert);
}

} // namespace
