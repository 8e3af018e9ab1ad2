// The annotation tools of the page view over a real document (TIFF pages
// through the MO:DCA engine, annotations in the overlay library): the tool
// states the commands lead through, the overlay calls each command makes,
// when the tool stays after drawing, Delete, the read-only rule of the
// comment file, and a rectangle drawn with the mouse that is saved and read
// back.

#include "viewer/view/viewframe.h"
#include "viewer/view/viewtools.h"

#include "viewer/document/docapp.h"
#include "viewer/document/dochost.h"
#include "viewer/document/pageobj.h"
#include "viewer/document/viewfileobject.h"

#include "platform/headless.h"
#include "platform/profile.h"
#include "tests/support/testing.h"
#include "viewer/document/tests/engines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace viewer {
// Both functions stand in namespace viewer because googletest finds them by the type of the
// argument; in another namespace an EXPECT_EQ on two states would not see them.
bool operator==(const CommandState& a, const CommandState& b) { return a.enabled == b.enabled && a.checked == b.checked; }
// Flags print as digits, so a failed check on an enabled but unchecked command shows {1, 0}
// instead of raw bytes.
void PrintTo(const CommandState& s, std::ostream* out) { *out << "{" << s.enabled << ", " << s.checked << "}"; }
} // namespace viewer

namespace fs = std::filesystem;
using namespace viewer;
using Calls = std::vector<std::string>;

namespace {

// The user's hand during a drag the overlay library tracks in its own loop:
// each step is posted here and reaches the view's picture as a mouse event
// when that loop pumps.
class Hand : public plat::Window {
public:
    // A message number in the window's private range, so that onMessage can tell a scripted step
    // from the window's other traffic.
    static constexpr plat::UINT kStep = plat::WM_USER + 9;
    struct Step {
        plat::ControlEvent::Kind kind;
        int x, y;
    };
    // The window is created at once because script() posts to its handle. The target is held by
    // reference and must outlive the hand.
    explicit Hand(plat::Window& target) : Window(plat::DialogTemplate{0, "hand", {}}), target_(target) { create(); }
    // Posts one message for each step, so queue and messages run in step. Nothing reaches the
    // target here; a step is played when some loop pumps its message.
    void script(std::vector<Step> steps)
    {
        for (const Step& s : steps) {
            steps_.push_back(s);
            plat::postMessage(handle(), kStep);
        }
    }

protected:
    plat::LRESULT onMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override
    {
        // A step message that finds the queue empty gets the default handling, so front() is not
        // called on an empty deque.
        if (message != kStep || steps_.empty())
            return Window::onMessage(message, wParam, lParam);
        // The step is copied and removed before the mouse event is sent. If handling that event
        // pumps again, the nested call takes the next step and does not repeat this one.
        const Step s = steps_.front();
        steps_.pop_front();
        plat::UserInput in(target_);
        // A release reports no button held, while the other steps report the left one, as a real
        // drag would.
        if (!in.mouse(kViewPictureControl, s.kind, s.x, s.y, s.kind == plat::ControlEvent::kMouseUp ? 0 : kMouseLeft))
            ADD_FAILURE() << in.error();
        return 0;
    }

private:
    plat::Window& target_;
    std::deque<Step> steps_;
};

// Shared ground of the tests. Message boxes are collected in boxes instead of being shown, and the
// names of overlay calls are collected in calls, so a test can compare both. A test sets the
// application switches it needs, calls open() and works through view().
class ViewTools_ : public ::testing::Test {
protected:
    // The engines start once for the whole suite and are shut down after its last test; documents
    // are opened afresh by each test.
    static void SetUpTestSuite()
    {
        qantest::startDocumentEngines({QAN_ORVBR_ENGINE});
    }
    static void TearDownTestSuite() { documentApp().ShutDownEngines(); }

    void SetUp() override
    {
        folder_ = qantest::freshFolder();
        // These hooks capture the fixture, which is destroyed after each test, so TearDown has to
        // remove them.
        documentHost().message = [this](const std::string& text, plat::UINT) { boxes.push_back(text); };
        viewHost().messageBox = [this](const std::string& text, plat::UINT) {
            boxes.push_back(text);
            return 1;
        };
        DocumentApp& app = documentApp();
        // The application object and the keep-tool switch are global and outlive a test, so they
        // are put back to a known state here. A test that wants a comment file turns
        // createCommentFile on before it calls open().
        app.fileObjectSwitch = app.plainThumbnails = app.thumbnailBarVisible = false;
        app.createCommentFile = false;
        keepTool() = false;
        // The host is cleared first, which drops a browse mode left on, and only then gets the
        // recording hook.
        toolHost() = {};
        toolHost().overlayCall = [this](const char* call) { calls.emplace_back(call); };
    }
    void TearDown() override
    {
        // The frame goes before the document because it was built on a plain pointer to it. The
        // hooks are cleared last, so whatever the teardown of either one reports still finds them
        // in place.
        frame.reset();
        document.reset();
        viewHost() = {};
        toolHost() = {};
        documentHost().message = nullptr;
        documentApp().createCommentFile = false;
    }

    // The path is the same throughout a test, which lets a later open() find the page and the
    // files saved beside it.
    std::string tiffPath() const { return (folder_ / "page.tif").string(); }

    // A one-page document in a frame of 400 × 300; annotated: the page has
    // one rectangle in its overlay file.
    void open(bool annotated = false, bool makeFile = true)
    {
        // A failed ASSERT leaves only this function, not the test, so callers check
        // HasFatalFailure() after each open(). With makeFile false the TIFF of an earlier open is
        // used again.
        const std::string path = tiffPath();
        if (makeFile) {
            // The suffix ",0" takes only the first page of the source. Error output is merged in,
            // so even a warning from the tool fails the check.
            ASSERT_EQ(qantest::commandOutput(std::string("tiffcp ") + QAN_TIFF_PAGE + ",0 " + path + " 2>&1"), "");
        }
        // The overlay file must be in place before the document loads the page. Overwriting
        // matters on a second open: a page whose annotation was deleted starts with one rectangle
        // again.
        if (annotated)
            fs::copy_file(QAN_OVFILE_SEEDS "/rectangle.ovl", CViewFileObject::MakeOverlayObjectFileName(path),
                          fs::copy_options::overwrite_existing);
        document = std::make_unique<CViewDoc>();
        frame = std::make_unique<CViewFrame>(document.get());
        frame->move({0, 0, 400, 300});
        ASSERT_TRUE(frame->create());
        frame->show();
        ASSERT_NE(view(), nullptr);
        ASSERT_TRUE(document->AddFileToDocument(path.c_str(), nullptr)) << engineErrorText();
        // The view is initialised and activated by hand once the document has its page; the two
        // checks below make sure that page 1 is current and has an overlay before a test uses it.
        view()->OnInitialUpdate();
        view()->ActivateView(true);
        ASSERT_EQ(view()->CurrentPage(), 1u);
        ASSERT_NE(view()->overlay, 0u);
    }
    // Takes frame and document down in the order TearDown uses. Following it with open() and
    // makeFile false reads the page back from disk.
    void close()
    {
        frame.reset();
        document.reset();
    }

    // Valid only between open() and close(), since the frame is used without a null check. Each
    // reopening gives a new view, so a reference kept from before is stale.
    CViewView* view() const { return frame->GetActiveView(); }

    // A point of the pane on the page's one annotation.
    std::pair<int, int> onAnnotation()
    {
        CViewView& v = *view();
        // Probes every fourth pixel, row by row, and returns the first hit, so the point lies on
        // the annotation's upper part. When nothing is hit the test is marked failed but goes on
        // with (0, 0).
        for (int y = 0; y < 300; y += 4)
            for (int x = 0; x < 400; x += 4)
                if (qzOverlayIsInRect(v.overlay, &pointAt(x, y)))
                    return {x, y};
        ADD_FAILURE() << "no annotation in the pane";
        return {0, 0};
    }
    qzov::QzOvDisplayInfo& pointAt(int x, int y)
    {
        // The view fills the whole record first; the point and the device context are then set
        // over it. The result is a reference to the fixture's single record, so the next call
        // overwrites it and it has to be used at once.
        view()->FillOverlayRecord(record_);
        // Both corners are the same pixel. Converting this empty rectangle turns a client point
        // into page coordinates, which the overlay calls expect.
        plat::gdi::RECT p{x, y, x, y};
        view()->ClientToPageRect(p);
        record_.working = {p.left, p.top, p.right, p.bottom};
        record_.deviceContext = view()->ClientDcId();
        return record_;
    }

    // Drags a new annotation from (x0, y0) to (x1, y1) with the current tool.
    void drag(int x0, int y0, int x1, int y1)
    {
        // The tracker follows the view's own window, shown here as the
        // frame's pane shows it.
        view()->show();
        // The moves and the release are queued before the button goes down, because the press can
        // enter the library's tracking loop and return only after the release. Queued later, they
        // would come too late for that loop.
        Hand hand(*view());
        // A drag from (40, 40) to (140, 110) becomes a move to the midpoint (90, 75), a move to
        // (140, 110) and a release there.
        hand.script({{plat::ControlEvent::kMouseMove, (x0 + x1) / 2, (y0 + y1) / 2},
                     {plat::ControlEvent::kMouseMove, x1, y1},
                     {plat::ControlEvent::kMouseUp, x1, y1}});
        plat::UserInput in(*frame);
        ASSERT_TRUE(in.mouse(kFirstPaneId, plat::ControlEvent::kMouseDown, x0, y0, kMouseLeft)) << in.error();
        // Plays whatever is still queued while the hand exists. If the press started no tracking
        // loop, the scripted steps are used up here.
        plat::pumpMessages();
    }

    fs::path folder_;
    std::unique_ptr<CViewDoc> document;
    std::unique_ptr<CViewFrame> frame;
    std::vector<std::string> boxes;
    // Names of the overlay calls in the order made. Tests clear it just before the action they
    // examine.
    Calls calls;
    // The one record behind pointAt(), reused for each point.
    qzov::QzOvDisplayInfo record_;
};

} // namespace

// The rows form one walk: each starts from the state the row before left, so moving or removing a
// row changes what the later ones should expect.
TEST_F(ViewTools_, CommandsLeadThroughTheToolStates)
{
    open();
    ASSERT_FALSE(HasFatalFailure());
    CViewView& v = *view();
    struct Step {
        std::uint32_t command;
        std::uint16_t tool;
        bool selectMode, keepTool;
    } steps[] = {
        {kCmdToolRectangle, kToolRectangle, false, false},
        {kCmdToolRectangle, kToolSelect, false, false},   // the same tool again: back to select
        {kCmdToolPen, kToolPenStroke, false, false},
        {kCmdToolErase, kToolErase, false, false},
        {kCmdToolSelect, kToolSelect, false, false},       // from another tool: select, no mode change
        {kCmdToolSelect, kToolSelect, true, false},        // select again toggles select mode
        {kCmdToolText, kToolText, false, false},           // another tool ends select mode
        {kCmdToolSelect, kToolSelect, false, false},
        {kCmdToolSelect, kToolSelect, true, false},
        {kCmdToolSelect, kToolSelect, false, false},
        {kCmdToolNote, kToolNote, false, false},
        {kCmdKeepTool, kToolNote, false, true},
        {kCmdToolArrow, kToolArrow, false, true},
        {kCmdCancel, kToolSelect, false, true},
        {kCmdKeepTool, kToolSelect, false, false},
    };
    int i = 0;
    for (const Step& s : steps) {
        ASSERT_TRUE(runToolCommand(v, s.command)) << i;
        EXPECT_EQ(viewTools(v).current, s.tool) << "step " << i;
        EXPECT_EQ(viewTools(v).selectMode, s.selectMode) << "step " << i;
        EXPECT_EQ(keepTool(), s.keepTool) << "step " << i;
        // The state asked for is that of the command just run. In the row that turns keep tool on,
        // this reads the check mark of keep tool itself, while the note tool stays current.
        if (s.tool != kToolSelect && s.tool != kToolErase) {   // erasing needs something on the page
            EXPECT_EQ(toolCommandState(v, s.command), (CommandState{true, true})) << "step " << i;
        }
        ++i;
    }

    // What the states show: tool 0 checked only out of select mode, and with
    // annotations hidden, or while browsing, no tool is enabled.
    viewTools(v) = {};
    EXPECT_EQ(toolCommandState(v, kCmdToolSelect), (CommandState{true, true}));
    // Set directly, without a command, and left on for the hidden-annotations check further down.
    viewTools(v).selectMode = true;
    EXPECT_EQ(toolCommandState(v, kCmdToolSelect), (CommandState{true, false}));
    EXPECT_EQ(toolCommandState(v, kCmdToolErase), (CommandState{})) << "nothing on the page to erase";
    EXPECT_EQ(toolCommandState(v, kCmdDeleteAnnotations), (CommandState{}));
    ASSERT_TRUE(runToolCommand(v, kCmdHideAnnotations));
    for (std::uint32_t id : {kCmdToolText, kCmdToolLine, kCmdToolArrow, kCmdToolRectangle, kCmdToolCircle,
                             kCmdToolHighlight, kCmdToolStamp, kCmdToolPen, kCmdToolSelect, kCmdToolNote, kCmdToolErase})
        EXPECT_FALSE(toolCommandState(v, id).enabled) << id;
    // The mode set above is dropped by the loop's query for the select command, so asking for a
    // command's state can itself change the tool state.
    EXPECT_FALSE(viewTools(v).selectMode) << "a disabled select command clears select mode";
    EXPECT_EQ(toolCommandState(v, kCmdHideAnnotations), (CommandState{true, true}));
    // Shows the annotations again, so that browsing alone accounts for the disabled commands
    // below.
    ASSERT_TRUE(runToolCommand(v, kCmdHideAnnotations));
    toolHost().browseMode = true;
    EXPECT_FALSE(toolCommandState(v, kCmdToolRectangle).enabled);
    EXPECT_FALSE(toolCommandState(v, kCmdKeepTool).enabled);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ViewTools_, EachCommandMakesItsOverlayCalls)
{
    // This first open only serves to find a point on the annotation. The cases reopen the same
    // page at the same frame size, so the point holds for all of them.
    open(true);
    ASSERT_FALSE(HasFatalFailure());
    const std::pair<int, int> annotation = onAnnotation();
    const int ax = annotation.first, ay = annotation.second;
    // Asks for view() at each call because every case replaces the view.
    const auto select = [&] { ASSERT_TRUE(qzOverlaySelect(view()->overlay, &pointAt(ax, ay), nullptr, 1, 1, 0)); };
    struct Case {
        const char* what;
        std::uint16_t tool;
        bool selected;
        std::uint32_t command;   // 0: a click on the annotation with the tool
        Calls made;
        std::int32_t total;      // annotations left
    } cases[] = {
        {"a tool", kToolSelect, true, kCmdToolCircle, {"qzOverlayStopEdit", "qzOverlaySelect"}, 1},
        {"the select tool", kToolSelect, false, kCmdToolSelect, {"qzOverlayStopEdit"}, 1},
        {"z-order up", kToolSelect, true, kCmdZOrderUp, {"qzOverlayZOrderUp"}, 1},
        {"z-order down", kToolSelect, true, kCmdZOrderDown, {"qzOverlayZOrderDown"}, 1},
        {"cancel", kToolRectangle, false, kCmdCancel, {"qzOverlayStopEdit"}, 1},
        {"delete, nothing selected", kToolSelect, false, kCmdDeleteAnnotations, {"qzOverlayGetNumSelected"}, 1},
        {"delete the selection", kToolSelect, true, kCmdDeleteAnnotations,
         {"qzOverlayGetNumSelected", "qzOverlayDestroySelected", "qzOverlaySelectPrev"}, 0},
        {"a click with the select tool", kToolSelect, false, 0,
         {"qzOverlayIsInRectSelected", "qzOverlayStopEdit", "qzOverlayGetNumSelected", "qzOverlaySelect"}, 1},
        {"a click on the selection", kToolSelect, true, 0, {"qzOverlayIsInRectSelected", "qzOverlaySelect"}, 1},
        // The eraser takes a pen's ink; a rectangle under it stays.
        {"a click with the eraser", kToolErase, false, 0,
         {"qzOverlayErase", "qzOverlayGetBeingErasedType", "qzOverlaySelect", "qzOverlaySelect"}, 1},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh view and a fresh copy of the overlay file, so the rectangle
        // removed by the delete case is back for the next one.
        close();
        open(true, false);
        ASSERT_FALSE(HasFatalFailure()) << c.what;
        CViewView& w = *view();
        if (c.selected)
            select();
        // The tool is set directly, as choosing it by command would make overlay calls of its own.
        viewTools(w).current = c.tool;
        // Drops what opening and selecting recorded, leaving only the calls of the action under
        // test.
        calls.clear();
        if (c.command)
            runToolCommand(w, c.command);
        else
            ClickWithTool(w, pointAt(ax, ay));
        // Order and repeats count: the eraser case passes only with both qzOverlaySelect calls at
        // the end.
        EXPECT_EQ(calls, c.made) << c.what;
        EXPECT_EQ(qzOverlayGetNumTotal(w.overlay), c.total) << c.what;
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ViewTools_, ARectangleDrawnWithTheMouseIsSavedAndReadBack)
{
    // Must be on before open(), which is when the comment file is made.
    documentApp().createCommentFile = true;
    open();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(annotationsReadOnly(*view()));
    ASSERT_TRUE(runToolCommand(*view(), kCmdToolRectangle));
    // Choosing the rectangle tool also reaches the overlay; clearing here leaves the calls of the
    // drawing alone.
    calls.clear();
    drag(40, 40, 140, 110);
    EXPECT_EQ(calls, (Calls{"qzOverlayStopEdit", "qzOverlayCreate", "qzOverlayGetBeingEditedType"}));
    ASSERT_EQ(qzOverlayGetNumTotal(view()->overlay), 1) << (boxes.empty() ? "" : boxes.front());
    EXPECT_EQ(viewTools(*view()).current, kToolSelect) << "after drawing the tool returns to select";
    EXPECT_TRUE(document->IsModified());
    ASSERT_TRUE(document->OnSaveDocument(nullptr));
    close();

    // Opened without the sample overlay file and without a new TIFF, so a rectangle found now can
    // only have come from the save.
    open(false, false);
    ASSERT_FALSE(HasFatalFailure());
    CViewView& v = *view();
    ASSERT_EQ(qzOverlayGetNumTotal(v.overlay), 1) << "the rectangle came back";
    // (90, 75) is the centre of the drawn rectangle: (40 + 140) / 2 and (40 + 110) / 2. The point
    // (200, 200) lies beyond its right and bottom edges.
    EXPECT_TRUE(qzOverlayIsInRect(v.overlay, &pointAt(90, 75))) << "where it was drawn";
    EXPECT_FALSE(qzOverlayIsInRect(v.overlay, &pointAt(200, 200)));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ViewTools_, TheToolStaysWithKeepToolAndAfterAPenStroke)
{
    open();
    ASSERT_FALSE(HasFatalFailure());
    struct Case {
        const char* what;
        std::uint32_t command;
        bool keep;
        std::uint16_t after;
    } cases[] = {
        {"rectangle", kCmdToolRectangle, false, kToolSelect},
        {"rectangle, keep tool", kCmdToolRectangle, true, kToolRectangle},
        {"circle, keep tool", kCmdToolCircle, true, kToolCircle},
        {"pen", kCmdToolPen, false, kToolPenStroke},
    };
    std::int32_t made = 0;
    int at = 20;
    for (const Case& c : cases) {
        // A kept tool would still be current here, and choosing the current tool again returns to
        // select, so each case starts from a cleared state.
        viewTools(*view()) = {};
        keepTool() = c.keep;
        ASSERT_TRUE(runToolCommand(*view(), c.command)) << c.what;
        // The drags start at x = 20, 100, 180 and 260 and are 60 wide. The gap of 20 keeps a press
        // off the previous annotation, and the last drag ends at 320, inside the 400-wide frame.
        drag(at, 30, at + 60, 80);
        at += 80;
        EXPECT_EQ(qzOverlayGetNumTotal(view()->overlay), ++made) << c.what;
        EXPECT_EQ(viewTools(*view()).current, c.after) << c.what;
        // Ends the edit of the new annotation so that the next drag does not begin with it still
        // open.
        EndEditing(*view());
    }
    EXPECT_TRUE(boxes.empty());
}

// A right click on an annotation shows the annotation's menu with its
// states and marks the menu pending for the properties; off it, the page
// view's menu.
TEST_F(ViewTools_, ARightClickOnAnAnnotationShowsItsMenu)
{
    open(true);
    ASSERT_FALSE(HasFatalFailure());
    CViewView& v = *view();
    const auto [ax, ay] = onAnnotation();
    plat::HeadlessUi ui;
    std::vector<plat::Menu> shown;
    // The answer is set up before the click because the menu appears while the click is handled.
    // It keeps a copy of the menu for later checks and returns 0, which chooses nothing.
    const auto rightClick = [&](int x, int y) {
        ui.answerMenuOnce([&](const plat::Menu& menu) -> plat::UINT {
            shown.push_back(menu);
            return 0;
        });
        ASSERT_TRUE(plat::UserInput(*frame).mouse(kFirstPaneId, plat::ControlEvent::kRightMouseUp, x, y, 0));
    };
    rightClick(ax, ay);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(v.contextMenuPending);
    EXPECT_TRUE(shown[0].isEnabled(kCmdAnnotationProperties));
    // The rotate command tells the two menus apart: it is missing from the annotation's menu and
    // present in the page view's.
    EXPECT_EQ(shown[0].find(kCmdRotate90), nullptr);
    ASSERT_EQ(ui.menus().size(), 1u);
    // The click went to the frame's pane, yet the menu belongs to the view's own window.
    EXPECT_EQ(ui.menus()[0].owner, v.handle());
    const std::vector<std::string> items = ui.menus()[0].items;
    EXPECT_NE(std::find(items.begin(), items.end(), "&Properties..."), items.end());

    // Choosing nothing left the mark set. It is cleared by hand so that the last check shows the
    // second click did not set it.
    v.contextMenuPending = false;
    rightClick(2, 2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[1].find(kCmdRotate90), nullptr);
    EXPECT_EQ(shown[1].find(kCmdAnnotationProperties), nullptr);
    EXPECT_FALSE(v.contextMenuPending);
    EXPECT_TRUE(ui.failures().empty());
}

TEST_F(ViewTools_, DeleteTakesOnlyASelection)
{
    open(true);
    ASSERT_FALSE(HasFatalFailure());
    CViewView& v = *view();
    const auto [ax, ay] = onAnnotation();
    // Called directly, past the command that is disabled without a selection, to show that the
    // function itself leaves page and document untouched.
    DeleteSelected(v);
    EXPECT_EQ(qzOverlayGetNumTotal(v.overlay), 1) << "nothing selected: nothing deleted";
    EXPECT_FALSE(document->IsModified());
    EXPECT_EQ(toolCommandState(v, kCmdDeleteAnnotations), (CommandState{}));
    // No tool was chosen, so this click works with the select tool and selects the annotation.
    ClickWithTool(v, pointAt(ax, ay));
    ASSERT_EQ(qzOverlayGetNumSelected(v.overlay), 1);
    EXPECT_EQ(toolCommandState(v, kCmdDeleteAnnotations), (CommandState{true, false}));
    ASSERT_TRUE(runToolCommand(v, kCmdDeleteAnnotations));
    EXPECT_EQ(qzOverlayGetNumTotal(v.overlay), 0);
    EXPECT_TRUE(document->IsModified());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ViewTools_, ToolsFollowTheCommentFilesAccess)
{
    documentApp().createCommentFile = true;
    struct Case {
        const char* what;
        bool readOnly;
    } cases[] = {{"writable comment file", false}, {"read-only comment file", true}};
    for (const Case& c : cases) {
        // Does nothing on the first pass, when no frame or document exists yet. On the second it
        // lets go of the files before they are opened again.
        close();
        // The comment file is made by the first open, then opened as asked.
        open(false, !fs::exists(tiffPath()));
        ASSERT_FALSE(HasFatalFailure()) << c.what;
        CViewFileObject* file = document->GetPage(1)->FileObject();
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(fs::exists(CViewFileObject::MakeCommentName(tiffPath()))) << c.what;
        if (c.readOnly) {
            file->SetReadOnlyComment(true);
            // Access is settled when the storage is opened, so it is closed and opened again for
            // the read-only setting to show in IsReadOnly().
            file->CommentFile().CloseCommentStorage(false);
            ASSERT_TRUE(file->CommentFile().OpenCommentStorage(false)) << c.what;
            ASSERT_TRUE(file->CommentFile().IsReadOnly()) << c.what;
        }
        CViewView& v = *view();
        EXPECT_EQ(annotationsReadOnly(v), c.readOnly) << c.what;
        EXPECT_EQ(toolCommandState(v, kCmdToolRectangle).enabled, !c.readOnly) << c.what;
        EXPECT_EQ(toolCommandState(v, kCmdToolSelect).enabled, !c.readOnly) << c.what;
        // A change on a read-only page leaves the document unmodified.
        viewTools(v).current = kToolRectangle;
        drag(40, 40, 140, 110);
        EXPECT_EQ(document->IsModified(), !c.readOnly) << c.what;
    }
    EXPECT_TRUE(boxes.empty());
}

// The tool is the document's: another view of it shows the same tool, a
// view of another document its own.
TEST_F(ViewTools_, TheToolIsSharedByTheViewsOfADocument)
{
    open();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(runToolCommand(*view(), kCmdToolRectangle));
    // This view has no frame and no window; the document alone is enough to find the tool. It is
    // destroyed at the end of the test, before TearDown releases the document.
    CViewView second(document.get());
    EXPECT_EQ(viewTools(second).current, kToolRectangle);
    // Declared before its view, so it is destroyed after it.
    CViewDoc other;
    CViewView elsewhere(&other);
    EXPECT_EQ(viewTools(elsewhere).current, kToolSelect);
    // Run through the second view, but the first one sees the change.
    ASSERT_TRUE(runToolCommand(second, kCmdToolRectangle));
    EXPECT_EQ(viewTools(*view()).current, kToolSelect) << "choosing the current tool again returns to select";
}

// Alt+Enter ends editing a text annotation and returns to select; after a
// line it changes nothing.
TEST_F(ViewTools_, AltEnterEndsATextEditOnly)
{
    open();
    ASSERT_FALSE(HasFatalFailure());
    // Without keep tool, finishing the drawing would already return to select, and the text case
    // could not show that the key did it.
    keepTool() = true;
    const struct {
        std::uint32_t command;
        std::uint16_t after;
    } cases[] = {{kCmdToolText, kToolSelect}, {kCmdToolLine, kToolLine}};
    int at = 20;
    for (const auto& c : cases) {
        viewTools(*view()) = {};
        ASSERT_TRUE(runToolCommand(*view(), c.command));
        // The drags cover x = 20 to 100 and 140 to 220, so the line starts clear of the text.
        drag(at, 30, at + 80, 80);
        at += 120;
        const bool text = c.command == kCmdToolText;
        if (text) {
            ASSERT_EQ(qzOverlayGetBeingEditedType(view()->overlay), kToolText);
        }
        EXPECT_FALSE(viewInputMessage(*view(), 0x0106, 13, 1)) << "the character goes on to its default handling";
        EXPECT_EQ(viewTools(*view()).current, c.after) << c.command;
        if (text) {
            EXPECT_NE(qzOverlayGetBeingEditedType(view()->overlay), kToolText) << "the edit ended";
        }
        EndEditing(*view());
    }
}

// The program's comment bar and Annotate menu show the view's tool states
// and run the tools on it; the program's own switches are not among them.
TEST_F(ViewTools_, TheProgramsBarAndMenuRunTheToolsOnTheView)
{
    open();
    ASSERT_FALSE(HasFatalFailure());
    CViewView& v = *view();
    struct Case {
        const char* what;
        std::uint32_t id;
        bool withView, browsing;
        // carried is the function's return value, whether the command is among those the view
        // handles; enabled and checked are what it writes to its output arguments.
        bool carried, enabled, checked;
    } cases[] = {
        {"rectangle, no view", kCmdToolRectangle, false, false, true, false, false},
        {"rectangle", kCmdToolRectangle, true, false, true, true, false},
        {"rectangle while browsing", kCmdToolRectangle, true, true, true, false, false},
        {"select, current", kCmdToolSelect, true, false, true, true, true},
        {"keep tool", kCmdKeepTool, true, false, true, true, false},
        {"the program's hide switch", kCmdHideAnnotations, true, false, false, false, false},
        {"save", 57603, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        // Both start as true, so a false in the table proves that the function wrote it, even for
        // a command it does not carry or when there is no view.
        bool enabled = true, checked = true;
        EXPECT_EQ(annotationCommandState(c.withView ? &v : nullptr, c.id, c.browsing, enabled, checked), c.carried)
            << c.what;
        EXPECT_EQ(enabled, c.enabled) << c.what;
        EXPECT_EQ(checked, c.checked) << c.what;
    }
    ASSERT_TRUE(runAnnotationCommand(v, kCmdToolRectangle, false));
    // Here they start as false, so true has to come from the call.
    bool enabled = false, checked = false;
    ASSERT_TRUE(annotationCommandState(&v, kCmdToolRectangle, false, enabled, checked));
    EXPECT_TRUE(enabled && checked) << "the picked tool shows checked";
    // runToolCommand accepts this same command, but this entry point refuses it and must leave the
    // host's hidden switch as it was.
    EXPECT_FALSE(runAnnotationCommand(v, kCmdHideAnnotations, false));
    EXPECT_FALSE(viewHost().annotationsHidden);
}
