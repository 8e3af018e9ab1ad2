// The view frame over a real document (TIFF pages through the MO:DCA
// engine): keys and clicks reach the active pane as the window's own
// messages and mouse events, scrolling stops at the page's edges, and a pane
// made anew shows what the pane at its place showed before.

#include "viewer/view/viewframe.h"
#include "viewer/view/viewinput.h"
#include "viewer/view/viewmenu.h"
#include "viewer/view/viewscroll.h"

#include "viewer/document/docapp.h"
#include "viewer/document/dochost.h"
#include "viewer/document/viewfileobject.h"

#include "platform/comserver.h"
#include "platform/dataobject.h"
#include "platform/headless.h"
#include "platform/profile.h"
#include "platform/viewservices.h"
#include "platform/winuser.h"
#include "tests/support/testing.h"
#include "viewer/document/tests/engines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using namespace viewer;

namespace {

// Gives each test a fresh folder, message hooks that collect texts in boxes, and open(), which
// builds a document, a frame and its first view. The engines are started once for the whole suite.
// The hosts and the application object outlive a test, so SetUp puts their settings in a known
// state and TearDown takes the hooks away.
class ViewFrame : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qantest::startDocumentEngines({QAN_ORVBR_ENGINE});
    }
    static void TearDownTestSuite() { documentApp().ShutDownEngines(); }

    void SetUp() override
    {
        folder_ = qantest::freshFolder();
        // The hooks capture this fixture, so they must not stay set after the test. Both kinds of
        // message end in boxes, and most tests finish by checking that it is empty.
        documentHost().message = [this](const std::string& text, plat::UINT) { boxes.push_back(text); };
        viewHost().messageBox = [this](const std::string& text, plat::UINT) {
            boxes.push_back(text);
            return 1;
        };
        DocumentApp& app = documentApp();
        // These switches belong to the one application object, so a value left by another test
        // would otherwise carry over.
        app.fileObjectSwitch = app.createCommentFile = app.plainThumbnails = app.thumbnailBarVisible = false;
        keepTool() = false;
    }
    void TearDown() override
    {
        // The frame was given a plain pointer to the document, so it has to go first.
        frame.reset();
        document.reset();
        // Resets every view hook and flag at once, including annotationsHidden and the functions
        // with which some tests capture their own local variables.
        viewHost() = {};
        documentHost().message = nullptr;
    }

    // A TIFF file of pages copies of one page.
    std::string tiff(const std::string& name, int pages)
    {
        // tiffcp joins the pages it is given into one file, and ",0" picks the first image of the
        // source. For three pages the source is named three times. Error output is merged in, so
        // an empty result means that tiffcp had nothing to complain about.
        const std::string path = (folder_ / name).string();
        std::string command = "tiffcp";
        for (int i = 0; i < pages; ++i)
            command += std::string(" ") + QAN_TIFF_PAGE + ",0";
        EXPECT_EQ(qantest::commandOutput(command + " " + path + " 2>&1"), "");
        return path;
    }

    // A document of such a file, in a frame of 400 × 300.
    void open(int pages, bool annotated = false)
    {
        // A failed assertion in here returns only from open, not from the test. That is why each
        // test asks HasFatalFailure straight afterwards, before it uses the view.
        const std::string path = tiff("pages.tif", pages);
        // The overlay is put in place before the document opens the file, under the name the
        // document code derives from the picture's path.
        if (annotated)
            fs::copy_file(QAN_OVFILE_SEEDS "/rectangle.ovl", CViewFileObject::MakeOverlayObjectFileName(path),
                          fs::copy_options::overwrite_existing);
        // The order matters: the frame needs the document, the view exists only once the frame is
        // created, and the first update needs the pages that were just added.
        document = std::make_unique<CViewDoc>();
        frame = std::make_unique<CViewFrame>(document.get());
        frame->move({0, 0, 400, 300});
        ASSERT_TRUE(frame->create());
        frame->show();
        ASSERT_NE(view(), nullptr);
        ASSERT_TRUE(document->AddFileToDocument(path.c_str(), nullptr)) << engineErrorText();
        view()->OnInitialUpdate();
        view()->ActivateView(true);
        ASSERT_EQ(view()->CurrentPage(), 1u);
    }

    // Asked for anew each time, because changing the layout can destroy panes and make another one
    // active.
    CViewView* view() const { return frame->GetActiveView(); }
    void key(int vk, std::uint32_t repeat = 1, bool ctrl = false)
    {
        // Ctrl is not part of the key message, so its held state is set around the messages and
        // released at the end. The low part of the last parameter is the repeat count:
        // key(kVkDown, 500, true) acts like Ctrl+Down held for 500 repeats.
        plat::holdKey(plat::VK_CONTROL, ctrl);
        plat::sendMessage(frame->handle(), kMsgKeyDown, static_cast<plat::WPARAM>(vk), static_cast<plat::LPARAM>(repeat));
        plat::sendMessage(frame->handle(), kMsgKeyUp, static_cast<plat::WPARAM>(vk), 1);
        plat::holdKey(plat::VK_CONTROL, false);
    }

    fs::path folder_;
    std::unique_ptr<CViewDoc> document;
    // Declared after the document, so it is also destroyed before it when TearDown has not done so
    // already.
    std::unique_ptr<CViewFrame> frame;
    std::vector<std::string> boxes;
};

} // namespace

TEST_F(ViewFrame, KeysTurnPagesAndScrollUpToThePageEdges)
{
    open(3);
    ASSERT_FALSE(HasFatalFailure());
    CViewView& v = *view();
    key(kVkEnd);
    EXPECT_EQ(v.CurrentPage(), 3u);
    key(kVkHome);
    EXPECT_EQ(v.CurrentPage(), 1u);

    // At full size the page is larger than the pane: it scrolls.
    SetScale(v, 8000);
    v.ActivateView(true);
    const CViewView::POINT total = v.GetTotalSize();
    const plat::gdi::RECT c = v.ClientRect();
    // If the page did not outgrow the pane, the steps below would stop at the edge and prove
    // nothing.
    ASSERT_GT(total.y, c.bottom);
    // The step sizes are read at the scale in use, and the positions below are sums of them: a
    // page down, a line down, then a page up leaves exactly one line.
    const std::int32_t page = ScrollPageSize(v, true), line = ScrollLineSize(v, true);
    key(kVkDown, 1, true);   // Ctrl+Down: a page down
    EXPECT_EQ(v.GetScrollPosition().y, page);
    key(kVkDown);            // a line down
    EXPECT_EQ(v.GetScrollPosition().y, page + line);
    key(kVkUp, 1, true);     // Ctrl+Up: a page up
    EXPECT_EQ(v.GetScrollPosition().y, line);
    EXPECT_EQ(v.scrollY, v.toPage(line));   // kept in page units too

    // Held down (a repeat count) it stops at the bottom (of the pane the
    // frame's scroll bars leave), and at the top again.
    key(kVkDown, 500, true);
    // The total height less the pane's height is the furthest position. The pane is measured again
    // because its size may have changed since c was read.
    EXPECT_EQ(v.GetScrollPosition().y, total.y - v.ClientRect().bottom);
    key(kVkUp, 500, true);
    EXPECT_EQ(v.GetScrollPosition().y, 0);
    key(kVkLeft, 3);
    // The position is already 0, so three steps to the left must not make it negative.
    EXPECT_EQ(v.GetScrollPosition().x, 0);

    // + and - on the number pad step the zoom.
    key(kVkAdd, 2);
    // Each step multiplies the scale by 1.1: 8000 becomes 8800 and then 9680.
    EXPECT_EQ(v.scale, 9680u);
    EXPECT_EQ(v.fitMode, kFitNone);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ViewFrame, AClickOnAnAnnotationSelectsItAndAClickBesideItMarks)
{
    open(1, true);
    ASSERT_FALSE(HasFatalFailure());
    CViewView& v = *view();
    ASSERT_NE(v.overlay, 0u);
    // The seed overlay holds a single annotation, so the counts of selected and remaining ones
    // below can be exact.
    ASSERT_EQ(qzOverlayGetNumTotal(v.overlay), 1);
    // Where the annotation lies in the pane.
    int hitX = -1, hitY = -1;
    // Tries every fourth pixel of the 400 × 300 pane. hitX doubles as the stop sign: once it is no
    // longer negative, both loops end.
    for (int y = 0; y < 300 && hitX < 0; y += 4)
        for (int x = 0; x < 400 && hitX < 0; x += 4) {
            qzov::QzOvDisplayInfo record;
            v.FillOverlayRecord(record);
            plat::gdi::RECT p{x, y, x, y};
            // The overlay is asked in page units, so the pane's point is converted first, as a
            // rectangle without extent.
            v.ClientToPageRect(p);
            record.working = {p.left, p.top, p.right, p.bottom};
            if (qzOverlayIsInRect(v.overlay, &record)) {
                hitX = x;
                hitY = y;
            }
        }
    ASSERT_GE(hitX, 0) << "no annotation in the pane";
    plat::UserInput in(*frame);
    // Button down and up at the same point make a click; the drag further down uses different
    // points.
    ASSERT_TRUE(in.mouse(kFirstPaneId, plat::ControlEvent::kMouseDown, hitX, hitY, kMouseLeft)) << in.error();
    ASSERT_TRUE(in.mouse(kFirstPaneId, plat::ControlEvent::kMouseUp, hitX, hitY, 0));
    EXPECT_EQ(qzOverlayGetNumSelected(v.overlay), 1);
    // A press that hits an annotation must not start a marking as well.
    EXPECT_FALSE(v.marking);

    // Delete removes the selected annotation.
    key(kVkDelete);
    EXPECT_EQ(qzOverlayGetNumTotal(v.overlay), 0);

    // With annotations hidden a drag marks a rectangle on the page.
    viewHost().annotationsHidden = true;
    ASSERT_TRUE(in.mouse(kFirstPaneId, plat::ControlEvent::kMouseDown, 20, 20, kMouseLeft));
    EXPECT_TRUE(v.marking);
    ASSERT_TRUE(in.mouse(kFirstPaneId, plat::ControlEvent::kMouseMove, 60, 50, kMouseLeft));
    ASSERT_TRUE(in.mouse(kFirstPaneId, plat::ControlEvent::kMouseUp, 60, 50, 0));
    EXPECT_FALSE(v.marking);
    // The rectangle runs from the press at (20, 20) to the release at (60, 50) and is kept in the
    // pane's pixels.
    EXPECT_EQ(v.markedRect.left, 20);
    EXPECT_EQ(v.markedRect.bottom, 50);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ViewFrame, APaneMadeAnewShowsWhatThePaneAtItsPlaceShowed)
{
    open(3);
    ASSERT_FALSE(HasFatalFailure());
    frame->SplitLayout(1);   // side by side
    ASSERT_EQ(frame->splitter().GetColumnCount(), 2);
    // Half of the frame's width of 400.
    EXPECT_EQ(frame->splitter().ColumnWidth(0), 200);
    CViewView* right = frame->splitter().GetPane(0, 1);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->CurrentPage(), 1u);   // a new place shows the active pane's page
    // The page, rotation, scale and position are all set to values the left pane does not have, so
    // a copy of the active pane could not pass the checks below.
    right->OpenPage(2);
    right->RotateIt(90);
    SetScale(*right, 1500);
    right->scrollX = 40;
    right->scrollY = 30;

    frame->SplitLayout(0);   // one pane
    EXPECT_EQ(frame->splitter().GetColumnCount(), 1);
    // The pane is gone by now; what it showed is kept by the number of its place, here the second
    // one.
    EXPECT_EQ(frame->savedPane(1).page, 2u);
    frame->SplitLayout(1);
    // The old pointer belonged to the destroyed pane and must be fetched again.
    right = frame->splitter().GetPane(0, 1);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->CurrentPage(), 2u);
    EXPECT_EQ(right->rotation, 90u);
    EXPECT_EQ(right->scale, 1500u);
    EXPECT_EQ(right->scrollX, 40);
    EXPECT_EQ(right->scrollY, 30);
    // The restored state must not leak into the first pane, which has stayed on page 1.
    EXPECT_EQ(frame->splitter().GetPane(0, 0)->CurrentPage(), 1u);

    // Resized to half its width, the first pane halves and the second
    // takes the rest.
    frame->move({0, 0, 200, 300});
    EXPECT_EQ(frame->splitter().ColumnWidth(0), 100);
    // The first pane's share falls from 200 to 100 with the frame. The second gets what is left
    // after the splitter bar, so the two widths and the bar add up to 200.
    EXPECT_EQ(frame->splitter().ColumnWidth(1), 200 - 100 - kSplitterBar);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ViewFrame, ARightClickInsideTheMarkedRectangleZoomsToItAndBackComesBack)
{
    open(1);
    ASSERT_FALSE(HasFatalFailure());
    CViewView& v = *view();
    viewHost().annotationsHidden = true;
    const std::uint32_t before = v.scale;
    plat::UserInput in(*frame);
    ASSERT_TRUE(in.mouse(kFirstPaneId, plat::ControlEvent::kMouseDown, 10, 10, kMouseLeft));
    // No move is sent between press and release, so the corner at (40, 30) has to come from the
    // release itself.
    ASSERT_TRUE(in.mouse(kFirstPaneId, plat::ControlEvent::kMouseUp, 40, 30, 0));
    ASSERT_EQ(v.markedRect.right, 40);
    // (20, 20) lies inside the rectangle from (10, 10) to (40, 30), which makes this a zoom and
    // not the menu.
    ASSERT_TRUE(in.mouse(kFirstPaneId, plat::ControlEvent::kRightMouseUp, 20, 20, 0));
    EXPECT_GT(v.scale, before);
    EXPECT_EQ(v.fitMode, kFitNone);
    // The marking is used up by the zoom; a second right click there would find no rectangle.
    EXPECT_EQ(v.markedRect.right, 0);
    // The zoom has stored one earlier state. Going back takes it out again, so the list is empty
    // at the end.
    ASSERT_EQ(v.zoomBack.size(), 1u);
    EXPECT_TRUE(zoomScrollCommandEnabled(v, kCmdZoomBack));
    plat::sendMessage(frame->handle(), plat::WM_COMMAND, kCmdZoomBack);
    EXPECT_EQ(v.scale, before);
    EXPECT_TRUE(v.zoomBack.empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ViewFrame, FourPanesShareTheFrameWithoutOverlapping)
{
    open(2);
    ASSERT_FALSE(HasFatalFailure());
    frame->SplitLayout(3);
    ASSERT_EQ(frame->splitter().GetRowCount(), 2);
    ASSERT_EQ(frame->splitter().GetColumnCount(), 2);
    std::vector<plat::ControlRect> panes;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            // The limits are those of the whole frame, so no pane may reach outside 400 × 300, and
            // each must keep the smallest size allowed.
            const plat::ControlRect p = frame->splitter().PaneRect(r, c);
            EXPECT_GE(p.left, 0);
            EXPECT_GE(p.top, 0);
            EXPECT_LE(p.right, 400);
            EXPECT_LE(p.bottom, 300);
            EXPECT_GE(p.width(), kMinimumPane);
            EXPECT_GE(p.height(), kMinimumPane);
            // Each pane is compared with those placed before it, which covers every pair once.
            // Panes that merely share an edge pass, because the comparisons are strict.
            for (const plat::ControlRect& q : panes)
                EXPECT_FALSE(p.left < q.right && q.left < p.right && p.top < q.bottom && q.top < p.bottom);
            panes.push_back(p);
            // Each pane shows its own view's picture.
            EXPECT_EQ(frame->control(kFirstPaneId + r * 16 + c)->image(), 0);
            // A pane's control number is kFirstPaneId plus 16 for each row and 1 for each column,
            // so the one at the bottom right has kFirstPaneId + 17.
            EXPECT_EQ(frame->splitter().GetPane(r, c)->CurrentPage(), 1u);
        }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ViewFrame, FilesDroppedOnTheFrameJoinTheDocumentAndItsFirstNewPageShows)
{
    open(2);
    ASSERT_FALSE(HasFatalFailure());
    const std::string three = tiff("three.tif", 3);
    const std::string one = tiff("one.tif", 1);
    const std::string missing = (folder_ / "missing.tif").string();
    // The name alone has 304 characters, so it is over the limit whatever the folder is.
    const std::string tooLong = (folder_ / (std::string(300, 'x') + ".tif")).string();
    // A path as long as the main window opens (260 characters) is added on
    // a page too.
    constexpr std::size_t kLongestOpened = 260;
    // Measured with an empty stem, so the folder, the separator and the ending are all counted. If
    // they take 25 characters, the stem gets 235 and the path has exactly 260.
    const std::size_t stem = kLongestOpened - (folder_ / ".tif").string().size();
    const std::string longest = tiff(std::string(stem, 'l') + ".tif", 1);
    ASSERT_EQ(longest.size(), kLongestOpened);
    plat::DropPoint at;
    at.x = 5;
    at.y = 5;
    // The order is part of the test: the name too long stands first, to show that it does not stop
    // the others, and a good file stands behind the missing one, to show that nothing after that
    // is added.
    plat::IDataObject* data = plat::createFileDropData({tooLong, three, longest, missing, one});
    DWORD effect = 0;
    EXPECT_TRUE(plat::UserInput(*frame).dragDataOver(data, at, &effect));
    EXPECT_EQ(effect, plat::DROPEFFECT_COPY);
    EXPECT_TRUE(plat::UserInput(*frame).dropData(data, at, &effect));
    // The test holds the reference it got from createFileDropData and gives it up only after the
    // drop has read the data.
    data->Release();
    // The name too long is left out; the missing file stops the drop after
    // the four pages before it.
    EXPECT_EQ(document->TotalPages(), 6u);
    // Pages 1 and 2 were there before, so the first new one is page 3.
    EXPECT_EQ(view()->CurrentPage(), 3u);
    EXPECT_EQ(view(), frame->splitter().GetPane(0, 0));
}

// An object dragged from another program (anything but files) is refused
// over the frame and does nothing when dropped.
class ObjectDragData : public plat::IDataObject {
public:
    void* findInterface(plat::REFIID iid) noexcept
    {
        return plat::interfaceOf(iid, {{&plat::IID_IDataObject, static_cast<plat::IDataObject*>(this)}});
    }
    plat::HRESULT GetData(plat::FORMATETC* format, plat::STGMEDIUM* medium) override
    {
        if (!format || !medium)
            return plat::E_POINTER;
        *medium = plat::STGMEDIUM{};
        // Only this one format is offered, so a request for a file list fails as it would with a
        // real object. The medium is cleared beforehand, so a refused request does not leave old
        // contents in it.
        if (format->cfFormat != plat::RegisterClipboardFormat("Embedded Object"))
            return plat::DV_E_FORMATETC;
        // The contents are a list with a path that does not exist: a frame that took them for
        // files would have something to act on, and the test would notice.
        medium->hGlobal = plat::makeDropFiles({"/nowhere/not-a-file.tif"});
        medium->tymed = plat::TYMED_HGLOBAL;
        return plat::S_OK;
    }
};

TEST_F(ViewFrame, AnObjectDroppedOnTheFrameIsRefusedAndChangesNothing)
{
    open(2);
    ASSERT_FALSE(HasFatalFailure());
    void* made = nullptr;
    // Created with one reference, which the test releases after the last event.
    ASSERT_EQ(plat::ComObject<ObjectDragData>::create(nullptr, plat::IID_IDataObject, &made), plat::S_OK);
    auto* data = static_cast<plat::IDataObject*>(made);
    plat::DropPoint at;
    at.x = 5;
    at.y = 5;
    // Preset to copy, so that none afterwards can only have been written by the frame. It is set
    // again before the drop for the same reason.
    DWORD effect = plat::DROPEFFECT_COPY;
    // True says that the event was delivered; whether the object is accepted is told by the effect
    // alone.
    EXPECT_TRUE(plat::UserInput(*frame).dragDataOver(data, at, &effect));
    EXPECT_EQ(effect, plat::DROPEFFECT_NONE);
    effect = plat::DROPEFFECT_COPY;
    EXPECT_TRUE(plat::UserInput(*frame).dropData(data, at, &effect));
    EXPECT_EQ(effect, plat::DROPEFFECT_NONE);
    EXPECT_TRUE(plat::UserInput(*frame).dragDataLeave());
    data->Release();
    EXPECT_EQ(document->TotalPages(), 2u);
    EXPECT_EQ(view()->CurrentPage(), 1u);
    EXPECT_TRUE(boxes.empty());
}

// A right click beside any marked rectangle pops up the view menu with the
// view's states; the rotation and the fit chosen there turn and fit the pane,
// and the thumbnail bar's switch goes to the main frame.
TEST_F(ViewFrame, TheRightButtonMenuShowsTheViewsStatesAndRunsTheChoice)
{
    open(1);
    ASSERT_FALSE(HasFatalFailure());
    CViewView& v = *view();
    viewHost().annotationsHidden = true;
    std::vector<std::uint32_t> toFrame;
    // Collects the commands the view passes on. It refers to a local variable, and TearDown
    // removes it with the other view hooks.
    viewHost().frameCommand = [&](std::uint32_t id) { toFrame.push_back(id); };
    viewHost().thumbnailBarShown = [] { return true; };
    // Stands in for the menu manager and refuses two commands. TearDown does not reset this one,
    // so the test sets it back to null itself.
    commandAvailable() = [](std::uint32_t id) { return id != kCmdZoomBack && id != kCmdRotate180; };
    plat::HeadlessUi ui;
    // The answer is arranged before the click, because the menu opens and is answered within it.
    // look examines the menu as shown, and the returned id is the user's choice.
    const auto choose = [&](std::uint32_t id, const std::function<void(const plat::Menu&)>& look) {
        ui.answerMenuOnce([&](const plat::Menu& shown) -> plat::UINT {
            look(shown);
            return id;
        });
        ASSERT_TRUE(plat::UserInput(*frame).mouse(kFirstPaneId, plat::ControlEvent::kRightMouseUp, 30, 30, 0));
    };
    // The first menu shows the state after opening: no rotation, the whole page fitted, and the
    // thumbnail bar checked because the hook above says it is shown.
    choose(kCmdRotate90, [](const plat::Menu& shown) {
        EXPECT_TRUE(shown.isChecked(kCmdRotate0));
        EXPECT_TRUE(shown.isEnabled(kCmdRotate90));
        EXPECT_FALSE(shown.isEnabled(kCmdRotate180)) << "switched off by the menu manager";
        EXPECT_FALSE(shown.isEnabled(kCmdZoomBack));
        EXPECT_TRUE(shown.isChecked(kCmdFitWithin));
        EXPECT_TRUE(shown.isChecked(kCmdViewThumbnailBar));
    });
    EXPECT_EQ(v.rotation, 90u);
    // The second menu must show the effect of the first choice: the check has moved from 0 to 90
    // degrees.
    choose(kCmdFitImageWidth, [](const plat::Menu& shown) {
        EXPECT_TRUE(shown.isChecked(kCmdRotate90));
        EXPECT_FALSE(shown.isChecked(kCmdRotate0));
    });
    EXPECT_EQ(v.fitMode, kFitPageWidth);
    choose(kCmdViewThumbnailBar, [](const plat::Menu& shown) { EXPECT_TRUE(shown.isChecked(kCmdFitImageWidth)); });
    // The rotation and the fit were carried out by the view itself; only the thumbnail bar's
    // command may appear here.
    EXPECT_EQ(toFrame, std::vector<std::uint32_t>{kCmdViewThumbnailBar});
    commandAvailable() = nullptr;
    ASSERT_EQ(ui.menus().size(), 3u);
    EXPECT_EQ(ui.menus()[0].owner, v.handle());
    EXPECT_TRUE(boxes.empty());

    // In place in a container the menu ends before the thumbnail bar.
    const plat::Menu inPlace = pageViewMenu(true);
    EXPECT_EQ(inPlace.find(kCmdViewThumbnailBar), nullptr);
    // Leaving out the last entry must not leave its separator dangling at the end.
    EXPECT_FALSE(inPlace.item(inPlace.count() - 1).isSeparator());
}

TEST_F(ViewFrame, CommandStatesFollowThePageTheScaleAndTheMenuManager)
{
    open(3);
    ASSERT_FALSE(HasFatalFailure());
    CViewView& v = *view();
    // Gives enabled first and checked second, the order of the pairs in the table. It also expects
    // the command to be known, so a missing one shows up by its number.
    const auto state = [&](std::uint32_t id) {
        CommandState s;
        EXPECT_TRUE(viewCommandState(v, id, s)) << id;
        return std::pair<bool, bool>{s.enabled, s.checked};
    };
    using P = std::pair<bool, bool>;
    // The states are compared twice, on page 1 and on page 3 of three. Next and last are open on
    // the first page, previous and first on the last one; the other commands in the table do not
    // depend on the page.
    struct Case {
        std::uint32_t id;
        P onFirst, onLast;
    } cases[] = {
        {kCmdNextPage, {true, false}, {false, false}},   {kCmdPreviousPage, {false, false}, {true, false}},
        {kCmdFirstPage, {false, false}, {true, false}},  {kCmdLastPage, {true, false}, {false, false}},
        {kCmdGoToPage, {true, false}, {true, false}},    {kCmdRotate0, {true, true}, {true, true}},
        {kCmdZoomBack, {false, false}, {false, false}},  {kCmdZoomToMarked, {true, false}, {true, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(state(c.id), c.onFirst) << c.id;
    key(kVkEnd);
    for (const Case& c : cases)
        EXPECT_EQ(state(c.id), c.onLast) << c.id;
    SetScale(v, v.maxScale);
    // At the largest scale only the way in is closed.
    EXPECT_EQ(state(kCmdZoomIn), P(false, false));
    EXPECT_EQ(state(kCmdZoomOut), P(true, false));
    EXPECT_EQ(state(kCmdFitNormal), P(true, true));
    commandAvailable() = [](std::uint32_t id) { return id != kCmdZoomOut; };
    // Zooming out is possible at this scale, as the check above showed, but the menu manager can
    // still switch it off.
    EXPECT_EQ(state(kCmdZoomOut), P(false, false));
    commandAvailable() = nullptr;
    CommandState none;
    // A number that belongs to no view command is reported by the return value, so the caller can
    // ask elsewhere.
    EXPECT_FALSE(viewCommandState(v, 12345, none));
}

TEST_F(ViewFrame, ScrollBarsDriveTheActivePaneAndEndScrollOnlyRepaints)
{
    open(3);
    ASSERT_FALSE(HasFatalFailure());
    CViewView& v = *view();
    SetScale(v, 8000);
    v.ActivateView(true);
    const auto scroll = [&](int code, int position = 0) {
        // The message packs two values: the scroll code in the low 16 bits and the thumb's
        // position in the high 16. A drag to 120 is sent as 120 << 16 with the thumb code below
        // it.
        plat::sendMessage(frame->handle(), kMsgVScroll,
                          static_cast<plat::WPARAM>(static_cast<std::uint32_t>(position) << 16 | static_cast<std::uint32_t>(code)));
    };
    scroll(kScrollThumbTrack, 120);
    EXPECT_EQ(v.GetScrollPosition().y, 120);
    scroll(kScrollEnd);
    // The end of a scroll carries position 0, which must not be taken as a place to scroll to.
    EXPECT_EQ(v.GetScrollPosition().y, 120);
    EXPECT_TRUE(v.NeedsPaint());
    scroll(kScrollBottom);
    EXPECT_EQ(v.GetScrollPosition().y, v.GetTotalSize().y - v.ClientRect().bottom);
    scroll(kScrollTop);
    EXPECT_EQ(v.GetScrollPosition().y, 0);

    // Pages the document adds or removes before the page shown move its number.
    struct Case {
        // A page put in or taken out before the one shown shifts its number by one: from page 2,
        // inserting at 1 gives 3 and removing 1 gives 1. A change behind it has no effect,
        // removing the shown page keeps the number, and inserting at 0 is refused.
        std::uint16_t current;
        bool inserted;
        std::uint16_t n;
        bool result;
        std::uint16_t after;
    } cases[] = {
        {2, true, 1, true, 3}, {2, true, 3, true, 2}, {2, true, 0, false, 2},
        {2, false, 1, true, 1}, {2, false, 3, true, 2}, {2, false, 2, true, 2}, {3, false, 3, true, 3},
    };
    for (const Case& c : cases) {
        // Only the view is told of the change; the document keeps its three pages, so each case
        // can open its starting page again.
        ASSERT_TRUE(v.OpenPage(c.current));
        EXPECT_EQ(c.inserted ? PageInserted(v, c.n) : PageRemoved(v, c.n), c.result) << c.current << " " << c.n;
        EXPECT_EQ(v.CurrentPage(), c.after) << c.current << " " << c.n;
    }
    EXPECT_TRUE(boxes.empty());
}

// The frame's own scroll bars: each shows while the active pane's page is
// larger than the pane that way, beside the panes and not over them; their
// range, page and value follow the pane; a click, a thumb's drag and the
// wheel over the pane scroll it; a fit that shows the whole page lets them go.
TEST_F(ViewFrame, TheFramesScrollBarsShowWhileThePageOutgrowsThePaneAndScrollIt)
{
    open(2);
    ASSERT_FALSE(HasFatalFailure());
    CViewView& v = *view();
    // The bars exist for as long as the frame does and are only shown and hidden, so these
    // references stay good through the test.
    const plat::Control& down = *frame->control(kFrameVScrollId);
    const plat::Control& across = *frame->control(kFrameHScrollId);
    EXPECT_FALSE(down.isVisible());
    EXPECT_FALSE(across.isVisible());
    EXPECT_EQ(frame->splitter().PaneRect(0, 0), (plat::ControlRect{0, 0, 400, 300}));

    for (int step = 0; step < 8; ++step)
        plat::sendMessage(frame->handle(), plat::WM_COMMAND, kCmdZoomIn);
    const CViewView::POINT total = v.GetTotalSize();
    // Both directions have to outgrow the full frame, or only one of the bars would be needed.
    ASSERT_GT(total.x, 400);
    ASSERT_GT(total.y, 300);
    ASSERT_TRUE(down.isVisible());
    ASSERT_TRUE(across.isVisible());
    const plat::ControlRect pane = frame->splitter().PaneRect(0, 0);
    // Each bar takes its thickness from the pane, and both stop short of the corner where they
    // would meet.
    EXPECT_EQ(pane, (plat::ControlRect{0, 0, 400 - kFrameScrollBar, 300 - kFrameScrollBar}));
    EXPECT_EQ(*down.placement(), (plat::ControlRect{400 - kFrameScrollBar, 0, 400, 300 - kFrameScrollBar}));
    EXPECT_EQ(*across.placement(), (plat::ControlRect{0, 300 - kFrameScrollBar, 400 - kFrameScrollBar, 300}));
    // The upper end of the range is the furthest scroll position and not the page's full size, so
    // the bar's value can equal the pane's position directly.
    EXPECT_EQ(down.rangeHigh(), total.y - pane.height());
    EXPECT_EQ(down.page(), pane.height());
    EXPECT_EQ(across.rangeHigh(), total.x - pane.width());
    EXPECT_EQ(across.page(), pane.width());

    plat::UserInput in(*frame);
    const std::int32_t line = ScrollLineSize(v, true);
    // The steps build on each other, so each expected position includes all the moves before it
    // and the order cannot be changed. One notch of the wheel moves three lines: from 60 + line to
    // 60 + 4 * line. Half a notch moves nothing but is remembered, and the second half completes
    // the three lines. With Shift the same turn moves sideways.
    const struct {
        const char* what;
        bool wheel;
        int id;
        plat::UINT code;   // or the wheel's keys
        int position;      // or the wheel's turn
        CViewView::POINT at;
    } steps[] = {
        {"thumb dragged", false, kFrameVScrollId, plat::kScrollThumbTrack, 50, {0, 50}},
        {"thumb let go", false, kFrameVScrollId, plat::kScrollThumbPosition, 60, {0, 60}},
        {"arrow", false, kFrameVScrollId, plat::kScrollLineDown, 0, {0, 60 + line}},
        {"wheel towards the user", true, kFirstPaneId, 0, -plat::kWheelDelta, {0, 60 + 4 * line}},
        {"wheel away", true, kFirstPaneId, 0, plat::kWheelDelta, {0, 60 + line}},
        {"half a notch: nothing yet", true, kFirstPaneId, 0, -plat::kWheelDelta / 2, {0, 60 + line}},
        {"the other half", true, kFirstPaneId, 0, -plat::kWheelDelta / 2, {0, 60 + 4 * line}},
        {"wheel with Shift", true, kFirstPaneId, plat::kWheelShift, -plat::kWheelDelta,
         {3 * ScrollLineSize(v, false), 60 + 4 * line}},
        {"to the bottom", false, kFrameVScrollId, plat::kScrollBottom, 0,
         {3 * ScrollLineSize(v, false), total.y - pane.height()}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(s.wheel ? in.wheel(s.id, 10, 10, s.position, s.code) : in.scroll(s.id, s.code, s.position))
            << in.error();
        EXPECT_EQ(v.GetScrollPosition(), s.at);
        // The bars must follow however the pane was scrolled, by the wheel as well as by the bars
        // themselves.
        EXPECT_EQ(down.value(), s.at.y);
        EXPECT_EQ(across.value(), s.at.x);
    }

    plat::sendMessage(frame->handle(), plat::WM_COMMAND, kCmdFitWithin);
    EXPECT_FALSE(down.isVisible());
    EXPECT_FALSE(across.isVisible());
    // With both bars gone the pane gets their strips back and fills the frame again.
    EXPECT_EQ(frame->splitter().PaneRect(0, 0), (plat::ControlRect{0, 0, 400, 300}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ViewFrame, ClosingWithItsCloseSwitchedOffLeavesTheFrameOpen)
{
    open(1);
    ASSERT_FALSE(HasFatalFailure());
    frame->systemMenu().enable(kFrameSysClose, false);
    // True only says that the close request was delivered; whether the frame obeyed it is seen
    // from exists().
    EXPECT_TRUE(plat::UserInput(*frame).close());
    EXPECT_TRUE(frame->exists());
    frame->systemMenu().enable(kFrameSysClose, true);
    EXPECT_TRUE(plat::UserInput(*frame).close());
    // The window is gone, while the frame object itself lives on until TearDown.
    EXPECT_FALSE(frame->exists());
}
