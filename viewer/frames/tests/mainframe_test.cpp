// viewer/frames/tests/mainframe_test.cpp — the main frame's command rules,
// its settings at creation and destruction, its close while an annotation is
// typed, the menu-items dialog, and both as the Qt view shows them.
#include "viewer/frames/mainframe.h"
#include "viewer/frames/menuitemsdlg.h"

#include "tests/support/screen_check.h"
#include "tests/support/testing.h"

#include "platform/tests/counted_object.h"

#include "platform/comref.h"
#include "platform/dataobject.h"
#include "platform/slot.h"
#include "platform/viewservices.h"
#include "platform/gui/qtview.h"
#include "platform/headless.h"
#include "platform/profile.h"
#include "platform/menu.h"
#include "platform/storage.h"

#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QPixmap>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The function's static loads the module at the first call, and later calls hand out the same
// handle.
plat::ModuleHandle viewerResources()
{
    static const plat::ModuleHandle module = plat::loadModule("lumovire.dll");
    return module;
}

// A settings host with nothing but the resources, for writing and reading a settings file
// directly, beside the frame under test. It has no profile and no message callback.
viewer::SettingsHost plainHost()
{
    viewer::SettingsHost h;
    h.resources = viewerResources();
    return h;
}

// The state behind a frame's callbacks. The lambdas made by host() capture this fixture's address,
// so it must stay where it is and outlive the frame; the tests therefore declare it before the
// frame.
struct FrameFixture {
    viewer::ViewSettings settings;
    std::uint16_t edited = 0xFFFF;   // the type being edited; 0xFFFF: none
    int editsEnded = 0;
    int deactivated = 0;
    bool activeView = false;
    // One entry for each request to update all documents, holding the flag that came with it. An
    // empty vector shows that a command changed nothing.
    std::vector<bool> updates;
    // Owns the text that the settings host points to with c_str().
    std::string profile;

    // Makes callbacks that read and write this fixture, and a fresh profile path. Tests that need
    // other callbacks change the returned copy before they build the frame. Call it once for a
    // fixture: a second call replaces the profile string that the first host points into.
    viewer::FrameHost host(viewer::CMenuManager* menus = nullptr)
    {
        viewer::FrameHost h;
        h.settings = &settings;
        h.menus = menus;
        h.settingsHost.resources = viewerResources();
        profile = (qantest::freshFolder("profile") / "v.ini").string();
        h.settingsHost.profile = profile.c_str();
        h.hasActiveView = [this] { return activeView; };
        h.annotationBeingEdited = [this] { return edited; };
        // Clearing the type matters as much as counting: the next close then finds nothing being
        // edited and can go through.
        h.endAnnotationEditing = [this] {
            ++editsEnded;
            edited = 0xFFFF;
        };
        h.deactivateView = [this] { ++deactivated; };
        h.updateAllDocuments = [this](bool all) { updates.push_back(all); };
        return h;
    }
};

// Turns a command state into text, so that a table row can state it whole and a failure reads
// clearly. An unhandled command gives "passed on" whatever its other flags say.
std::string stateText(const viewer::CommandState& s)
{
    if (!s.handled)
        return "passed on";
    return std::string(s.enabled ? "enabled" : "disabled") + (s.checked ? ", checked" : "");
}

} // namespace

// All rows share one frame and one menu manager, so their order counts. The three print rows at
// the end are a sequence: switched off by the client, given back once by the frame, and then left
// to the command's other targets.
TEST(ViewerMainFrame, UpdatesFollowTheMenuManagerFirstAndThenTheirOwnRules)
{
    FrameFixture f;
    // The manager gets a pointer to this menu, so the menu is declared first and outlives it.
    const plat::Menu menu = viewer::viewerFrameMenu();
    viewer::CMenuManager menus({}, &menu);
    viewer::CMainFrame frame(f.host(&menus));
    ASSERT_TRUE(frame.create());
    // Set after the frame is made, because making a frame reads the settings and could replace
    // these values.
    f.settings.thumbnailAnnotations = 1;
    f.settings.plainThumbnails = 1;

    struct Case {
        const char* what;
        std::uint32_t id;
        bool barShown;
        bool disabledByClient;
        const char* expected;
    } cases[] = {
        {"toolbar shown", 59392, false, false, "enabled, checked"},
        {"toolbar, client disabled it", 59392, false, true, "disabled"},
        {"comment bar shown", 32766, false, false, "enabled, checked"},
        {"page pane without a view", 625, false, false, "disabled"},
        {"plain thumbnails, bar hidden", 32909, false, false, "disabled, checked"},
        {"plain thumbnails, bar shown", 32909, true, false, "enabled, checked"},
        {"plain thumbnails, client disabled it", 32909, true, true, "disabled"},
        {"large thumbnails", 32907, true, false, "enabled"},
        {"thumbnail bar", 32920, true, false, "enabled, checked"},
        {"thumbnail annotations ignore the client", 32908, true, true, "enabled, checked"},
        {"hide annotations while shown", 32887, true, false, "enabled"},
        {"menu items", 32899, false, false, "enabled"},
        {"menu items, client disabled it", 32899, false, true, "disabled"},
        {"help index", 57666, false, false, "disabled"},
        {"using help", 57668, false, false, "disabled"},
        {"recent file: no list kept", 57616, false, false, "disabled"},
        {"the empty option", 32815, false, false, "enabled"},
        {"exit, client disabled it", 57665, false, true, "disabled"},
        {"thumbnail bar window: not here yet", 32767, false, false, "passed on"},
        {"a command of the documents", 57601, false, false, "passed on"},
        {"print, client disabled it", 57607, false, true, "disabled"},
        {"print, switched on again: given back once", 57607, false, false, "enabled"},
        {"print, then its own targets' again", 57607, false, false, "passed on"},
    };
    for (const Case& c : cases) {
        frame.showThumbnailBar(c.barShown);
        // The client's switch is set before the state is asked for and set back on afterwards, so
        // that one row's switch does not carry over to the next. What the frame itself remembers,
        // as for print, does carry over.
        menus.EnableID(static_cast<std::int32_t>(c.id), c.disabledByClient ? 0 : 1);
        EXPECT_EQ(stateText(frame.updateCommand(c.id)), c.expected) << c.what;
        menus.EnableID(static_cast<std::int32_t>(c.id), 1);
    }
    // The page pane command was disabled in the table while no view was active. With one, this
    // view command is enabled.
    f.activeView = true;
    EXPECT_EQ(stateText(frame.updateCommand(635)), "enabled");
    // The view area is the client area less the status bar; the toolbar stays in it.
    const plat::ControlRect* pane = frame.control(viewer::kPagePaneId)->placement();
    EXPECT_EQ(frame.viewArea().top, 0);
    EXPECT_LE(frame.viewArea().bottom, pane->top);

    // Hiding annotations everywhere flips both switches and is checked afterwards.
    frame.showThumbnailBar(true);
    // annotationsHidden goes from 0 to 1 and thumbnailAnnotations from 1 to 0, with one update of
    // all documents. Since the list holds just that entry, none of the rows above caused an
    // update. The second run turns both switches back.
    ASSERT_TRUE(frame.runCommand(32887));
    EXPECT_EQ(f.settings.annotationsHidden, 1);
    EXPECT_EQ(f.settings.thumbnailAnnotations, 0);
    EXPECT_EQ(stateText(frame.updateCommand(32887)), "enabled, checked");
    EXPECT_EQ(f.updates, std::vector<bool>{true});
    ASSERT_TRUE(frame.runCommand(32887));
    EXPECT_EQ(f.settings.annotationsHidden, 0);
    EXPECT_EQ(f.settings.thumbnailAnnotations, 1);
}

// A row command is enabled only while the thumbnail bar is shown and has room for that many rows.
// The check mark follows the current count even when the command is disabled, as in the row with
// the hidden bar and 4 rows.
TEST(ViewerMainFrame, RowCommandsAboveTheRoomAreDisabledAndTheCurrentOneChangesNothing)
{
    struct Case {
        const char* what;
        bool barShown;
        int maxRows;
        int rows;
        const char* enabled;   // of the ten row commands, 1 for enabled
    } cases[] = {
        {"room for three", true, 3, 2, "1110000000"},
        {"room for all ten", true, 10, 10, "1111111111"},
        {"more room than commands", true, 12, 1, "1111111111"},
        {"the smallest frame", true, 2, 1, "1100000000"},
        {"bar hidden", false, 10, 4, "0000000000"},
    };
    // The room is the bar's: the frame is made as high as that many rows need.
    auto sizeFor = [](viewer::CMainFrame& frame, int rows) {
        frame.thumbnailBar()->SetLarge(true);   // the least frame has room for two rows of these
        const int h = viewer::thumbnailSize(true).h;
        // Grows the room one pixel at a time until the wanted number of rows fits, which finds the
        // least height for them without repeating the bar's own arithmetic.
        int room = 1;
        while (viewer::thumbRowsThatFit(room, h) < rows)
            ++room;
        const plat::gdi::RECT area = frame.viewArea();
        // What the frame needs besides the view area and the thumbnail bar. For example, a frame
        // 600 high with a view area from 0 to 480 and a bar of 100 leaves 20. A hidden bar takes
        // nothing, so nothing is subtracted for it.
        const int bars = frame.rect().height - area.bottom + area.top -
                         (frame.thumbnailBarVisible() ? frame.thumbnailBar()->height() : 0);
        frame.move({0, 0, 800, room + bars});
        // The assertion leaves only the lambda. It guards against a frame that did not take the
        // height asked for, which would make the row's expectations meaningless.
        ASSERT_EQ(frame.thumbnailBar()->MaxRows(), rows);
    };
    for (const Case& c : cases) {
        FrameFixture f;
        viewer::CMainFrame frame(f.host());
        ASSERT_TRUE(frame.create());
        frame.showThumbnailBar(c.barShown);
        sizeFor(frame, c.maxRows);
        f.settings.thumbnailRows = c.rows;
        std::string enabled;
        for (int k = 0; k < 10; ++k) {
            // Command k stands for k + 1 rows. With room for three and 2 rows set, k = 0, 1 and 2
            // are enabled and only k = 1 is checked.
            const viewer::CommandState s = frame.updateCommand(viewer::kCmdThumbnailRows1 + static_cast<unsigned>(k));
            enabled += s.enabled ? '1' : '0';
            EXPECT_EQ(s.checked, k + 1 == c.rows) << c.what << ", " << k + 1 << " rows";
        }
        EXPECT_EQ(enabled, c.enabled) << c.what;
        // Choosing the count that is already set must neither update the documents nor touch the
        // setting, not even when the bar is hidden.
        frame.runCommand(viewer::kCmdThumbnailRows1 + static_cast<unsigned>(c.rows - 1));   // the current count
        EXPECT_TRUE(f.updates.empty()) << c.what;
        EXPECT_EQ(f.settings.thumbnailRows, c.rows) << c.what;
    }

    FrameFixture f;
    viewer::CMainFrame frame(f.host());
    ASSERT_TRUE(frame.create());
    frame.showThumbnailBar(true);
    sizeFor(frame, 3);
    f.settings.thumbnailRows = 2;
    // Offset 2 is the command for three rows. The count changes from 2 to 3, so this time the
    // documents are updated once.
    frame.runCommand(viewer::kCmdThumbnailRows1 + 2);
    EXPECT_EQ(f.settings.thumbnailRows, 3);
    EXPECT_EQ(f.updates, std::vector<bool>{true});
    // Hiding the bar disables even the command for a single row, which any room would allow.
    frame.showThumbnailBar(false);
    EXPECT_FALSE(frame.updateCommand(viewer::kCmdThumbnailRows1).enabled);
}

TEST(ViewerMainFrame, ClosingWhileAnAnnotationIsTypedEndsTheTypingFirst)
{
    FrameFixture f;
    f.edited = 1;
    viewer::CMainFrame frame(f.host());
    ASSERT_TRUE(frame.create());
    // The first close only ends the typing. The fixture then reports no edit, so the second close
    // destroys the frame.
    plat::sendMessage(frame.handle(), plat::WM_CLOSE);
    EXPECT_TRUE(frame.exists());
    plat::sendMessage(frame.handle(), plat::WM_CLOSE);
    EXPECT_FALSE(frame.exists());
}

// Two checks stand before closing, and their order shows in the last row: a close item switched
// off stops the close before the edit is looked at, so the typing goes on. Only after that does an
// edit get ended, and that too keeps the frame open.
TEST(ViewerMainFrame, CloseEndsAnEditFirstAndHeedsTheSystemMenu)
{
    struct Case {
        const char* what;
        // As the frame sees it, 0xFFFF and 0 mean that no edit holds up the close, while the types
        // 1 and 10 do.
        std::uint16_t edited;
        bool closeItemOn;
        bool closes;
        int editsEnded;
    } cases[] = {
        {"nothing edited", 0xFFFF, true, true, 0},
        {"a text being typed", 1, true, false, 1},
        {"a note being placed", 10, true, false, 1},
        {"an edited annotation without an object", 0, true, true, 0},
        {"the close item switched off", 0xFFFF, false, false, 0},
        {"switched off while typing", 1, false, false, 0},
    };
    for (const Case& c : cases) {
        FrameFixture f;
        f.edited = c.edited;
        viewer::CMainFrame frame(f.host());
        viewer::MenuHost menuHost;
        // The callbacks ask the frame for its menu when they are called, so they can be set before
        // create().
        menuHost.mainSystemMenu = [&frame] { return frame.systemMenu(); };
        menuHost.frameSystemMenu = [&frame] { return frame.systemMenu(); };   // no child frame is active
        // No menu tree is given, since this test needs the manager only for the system menu. The
        // frame's own host knows nothing of this manager; they meet in the system menu alone.
        viewer::CMenuManager menus(menuHost, nullptr);
        ASSERT_TRUE(frame.create());
        if (!c.closeItemOn) {
            ASSERT_TRUE(menus.SysEnable(static_cast<std::int32_t>(viewer::kSysCommandClose), false, 0)) << c.what;
        }
        plat::sendMessage(frame.handle(), plat::WM_CLOSE);
        EXPECT_EQ(frame.exists(), !c.closes) << c.what;
        EXPECT_EQ(f.editsEnded, c.editsEnded) << c.what;
        EXPECT_EQ(f.deactivated, c.closes ? 1 : 0) << c.what;   // the view is let go only when closing
    }
}

TEST(ViewerMainFrame, TheSystemMenuIsGreyedAsTheMenuManagerSaysAndKeepsItsOtherStates)
{
    // A small tree whose ids are those of system commands. The manager keeps its states in this
    // tree, and the frame carries them over to its system menu.
    plat::Menu tree;
    plat::Menu& window = tree.appendPopup("Window");
    window.append(61488, "Maximize");
    window.append(61472, "Minimize");
    viewer::CMenuManager menus({}, &tree);
    FrameFixture f;
    viewer::CMainFrame frame(f.host(&menus));
    plat::HeadlessUi ui;
    ASSERT_TRUE(frame.create());
    frame.show();
    ASSERT_TRUE(menus.EnableID(61488, 0));
    // The tree has no entry for close, so the manager has no say over it. Setting the flag by hand
    // shows that opening the menu leaves such an item exactly as it was: off, but not grey.
    frame.systemMenu()->find(viewer::kSysCommandClose)->flags |= plat::MF_DISABLED;   // off without greying
    // The states are carried over when the menu opens, so it has to be opened before they can be
    // checked.
    ASSERT_TRUE(plat::UserInput(frame).openMenu(*frame.systemMenu()));
    const plat::Menu& shown = *frame.systemMenu();
    EXPECT_NE(shown.find(61488)->flags & plat::MF_GRAYED, 0u);
    EXPECT_TRUE(shown.isEnabled(61472));
    EXPECT_FALSE(shown.isEnabled(viewer::kSysCommandClose));   // still off
    EXPECT_EQ(shown.find(viewer::kSysCommandClose)->flags & plat::MF_GRAYED, 0u);
    // Greying must not stick: switched on again in the manager, the item is enabled at the next
    // opening.
    ASSERT_TRUE(menus.EnableID(61488, 1));
    ASSERT_TRUE(plat::UserInput(frame).openMenu(*frame.systemMenu()));
    EXPECT_TRUE(frame.systemMenu()->isEnabled(61488));
}

// Files dropped on the documents' area are offered to the view there first. If none takes them, or
// they fall elsewhere, the first file that opens becomes the document and the files after it are
// added to it.
TEST(ViewerMainFrame, DroppedFilesOpenAsOneDocumentUnlessAViewTakesThem)
{
    // 5 + 300 + 4 = 309 characters. The path is left out without ending the drop, so the next file
    // becomes the document.
    const std::string longPath = "/tmp/" + std::string(300, 'x') + ".tif";
    struct Case {
        const char* what;
        int controlId;
        // Whether the view callback accepts the files. In the status bar row it would accept, yet
        // toView stays empty, which shows that it is not asked there.
        bool viewThere;
        bool opens;   // the first file opens
        std::vector<std::string> files;
        std::vector<std::string> opened, added, toView;
    } cases[] = {
        {"on the status bar", viewer::kFilePaneId, true, true, {"/d/a.tif", "/d/b.tif", "/d/c.tif"},
         {"/d/a.tif"}, {"/d/b.tif", "/d/c.tif"}, {}},
        {"on a page view", viewer::kDocumentAreaId, true, true, {"/d/a.tif", "/d/b.tif"}, {}, {},
         {"/d/a.tif", "/d/b.tif"}},
        {"on the empty documents' area", viewer::kDocumentAreaId, false, true, {"/d/a.tif", "/d/b.tif"},
         {"/d/a.tif"}, {"/d/b.tif"}, {}},
        {"a path too long is left out", viewer::kFilePaneId, false, true, {longPath, "/d/a.tif", "/d/b.tif"},
         {"/d/a.tif"}, {"/d/b.tif"}, {}},
        {"a file that does not open leaves the next to open", viewer::kFilePaneId, false, false,
         {"/d/a.tif", "/d/b.tif"}, {"/d/a.tif", "/d/b.tif"}, {}, {}},
    };
    plat::HeadlessUi ui;
    for (const Case& c : cases) {
        FrameFixture f;
        viewer::FrameHost host = f.host();
        std::vector<std::string> opened, added, toView;
        host.dropOnView = [&](int, int, const std::vector<std::string>& files) {
            if (c.viewThere)
                toView = files;
            return c.viewThere;
        };
        // A nonzero result names the opened document and 0 means that it did not open. After a 0
        // the next file is tried as a document, so in the last row both paths are in opened and
        // none in added.
        host.openDocumentFile = [&](const std::string& path) -> std::uintptr_t {
            opened.push_back(path);
            return c.opens ? 7 : 0;
        };
        host.addFileToDocument = [&](std::uintptr_t document, const std::string& path) {
            // The added files must go to the document that the first one opened, not to a new one.
            EXPECT_EQ(document, 7u);
            added.push_back(path);
            return true;
        };
        viewer::CMainFrame frame(host);
        ASSERT_TRUE(frame.create());
        frame.show();
        // The drop point is taken from the control's real place, two pixels inside its corner, so
        // the test does not depend on the layout's numbers.
        const plat::ControlRect* place = frame.control(c.controlId)->placement();
        ASSERT_NE(place, nullptr);
        plat::DropPoint at;
        at.x = place->left + 2;
        at.y = place->top + 2;
        at.controlId = c.controlId;
        // The test owns this reference. The same object serves the drag and the drop, and is
        // released only after both.
        plat::IDataObject* data = plat::createFileDropData(c.files);
        DWORD effect = 0;
        EXPECT_TRUE(plat::UserInput(frame).dragDataOver(data, at, &effect)) << c.what;
        EXPECT_EQ(effect, plat::DROPEFFECT_COPY) << c.what;   // files are taken
        EXPECT_TRUE(plat::UserInput(frame).dropData(data, at, &effect)) << c.what;
        data->Release();
        EXPECT_EQ(effect, plat::DROPEFFECT_COPY) << c.what;
        EXPECT_EQ(opened, c.opened) << c.what;
        EXPECT_EQ(added, c.added) << c.what;
        EXPECT_EQ(toView, c.toView) << c.what;
    }
}

TEST(ViewerMainFrame, TheToolCursorFollowsTheDocumentsTool)
{
    constexpr plat::WindowHandle kView{4242};
    // As in the Windows set-cursor message, the high word is the mouse message and the low word
    // the hit-test code.
    constexpr LPARAM kOverClient = (0x0201 << 16) | 1;   // a button press over the client area
    // 0xFFFE is -2 in 16 bits, the hit-test code for an error. The row with a plain 1 has a zero
    // high word, so no mouse message caused it.
    constexpr LPARAM kOverError = (0x0201 << 16) | 0xFFFE;
    struct Case {
        const char* what;
        int tool;
        // The frame sets a cursor only if a mouse message caused the request, the point is not a
        // hit-test error, the window is a page view and the tool has a cursor. The last rows each
        // break one of these and expect no change.
        LPARAM hit;
        bool overView;
        bool noteDone;
        std::uint32_t cursor;   // 0: the platform's (unchanged)
        int notesStopped;
    } cases[] = {
        {"select", 0, kOverClient, true, false, plat::kArrowCursor.id, 0},
        {"text", 1, kOverClient, true, false, viewer::viewerCursor(139).id, 0},
        {"pen", 8, kOverClient, true, false, viewer::viewerCursor(133).id, 0},
        {"stamp", 7, kOverClient, true, false, viewer::viewerCursor(142).id, 0},
        {"erase", 500, kOverClient, true, false, viewer::viewerCursor(143).id, 0},
        {"note", 10, kOverClient, true, false, viewer::viewerCursor(175).id, 0},
        {"note placed: the placing ends", 10, kOverClient, true, true, plat::kArrowCursor.id, 1},
        {"a tool without a cursor", 9, kOverClient, true, false, 0, 0},
        {"no document", -1, kOverClient, true, false, 0, 0},
        {"over a hit-test error", 1, kOverError, true, false, 0, 0},
        {"no mouse message", 1, 1, true, false, 0, 0},
        {"not over a page view", 1, kOverClient, false, false, 0, 0},
    };
    plat::HeadlessUi ui;
    for (const Case& c : cases) {
        FrameFixture f;
        viewer::FrameHost host = f.host();
        int stopped = 0;
        host.activeTool = [&] { return c.tool; };
        host.isPageView = [&](plat::WindowHandle w) { return c.overView && w == kView; };
        // With the note tool and a note already placed, the frame stops the placing and shows the
        // arrow instead of the note cursor. In the other rows the placing is not stopped.
        host.notePlacingDone = [&] { return c.noteDone; };
        host.stopPlacingNote = [&] { ++stopped; };
        viewer::CMainFrame frame(host);
        ASSERT_TRUE(frame.create());
        // A cursor that no row expects from the frame, so that an untouched cursor can be told
        // from one set to the arrow.
        plat::setCursor(plat::kWaitCursor);
        const LRESULT answer = plat::sendMessage(frame.handle(), viewer::kMsgSetCursor, kView.id, c.hit);
        // The view keeps the cursor as its own; the platform shows the ones it has.
        EXPECT_EQ(frame.classCursor(kView).id, c.cursor) << c.what;
        EXPECT_EQ(plat::currentCursor().id, c.cursor ? plat::kArrowCursor.id : plat::kWaitCursor.id) << c.what;
        // 1 tells the sender that the cursor is dealt with; 0 leaves it to the default handling.
        EXPECT_EQ(answer, c.cursor ? 1 : 0) << c.what;
        EXPECT_EQ(stopped, c.notesStopped) << c.what;
    }
    // The current cursor is shared by the whole process, so later tests get the arrow back.
    plat::setCursor(plat::kArrowCursor);
}

// The message carries a slot's number instead of a pointer. The frame looks up the object behind
// it and answers 0 when it has passed it on, or -1 without calling the host when the number is
// stale or zero.
TEST(ViewerMainFrame, TheRepositoryDocumentRequestNeedsALiveObject)
{
    FrameFixture f;
    viewer::FrameHost host = f.host();
    std::vector<plat::IDispatch*> made;
    host.createRepositoryDocument = [&](plat::IDispatch* request) { made.push_back(request); };
    viewer::CMainFrame frame(host);
    ASSERT_TRUE(frame.create());
    auto* request = new plattest::CountedObject;
    plat::Slot<plat::IDispatch> slot = plat::Slot<plat::IDispatch>::adopt(request);
    EXPECT_EQ(plat::sendMessage(frame.handle(), viewer::kMsgRepositoryDocument, 0, slot.id()), 0);
    EXPECT_EQ(made, std::vector<plat::IDispatch*>{request});
    // Kept before the release, because the test needs the number after the slot has given up its
    // object.
    const std::uint32_t stale = slot.id();
    slot.release();
    request->Release();
    EXPECT_EQ(plat::sendMessage(frame.handle(), viewer::kMsgRepositoryDocument, 0, stale), -1);
    EXPECT_EQ(plat::sendMessage(frame.handle(), viewer::kMsgRepositoryDocument, 0, 0), -1);
    EXPECT_EQ(made.size(), 1u);
}

TEST(ViewerMainFrame, PaletteChangesReachTheActiveView)
{
    FrameFixture f;
    viewer::FrameHost host = f.host();
    int changed = 0;
    bool realizes = false;
    host.viewPaletteChanged = [&] { ++changed; };
    host.realizeViewPalette = [&] { return realizes; };
    viewer::CMainFrame frame(host);
    ASSERT_TRUE(frame.create());
    plat::sendMessage(frame.handle(), viewer::kMsgPaletteChanged, 4242);
    // The frame's own handle as the sender is ignored. Reacting to its own palette change would
    // realise the palette again and could go on without end.
    plat::sendMessage(frame.handle(), viewer::kMsgPaletteChanged, frame.handle().id);   // its own change
    EXPECT_EQ(changed, 1);
    // The answer is what the view's realising returned, first 0 and then 1 once the callback
    // reports a change.
    EXPECT_EQ(plat::sendMessage(frame.handle(), viewer::kMsgQueryNewPalette), 0);
    realizes = true;
    EXPECT_EQ(plat::sendMessage(frame.handle(), viewer::kMsgQueryNewPalette), 1);
}

TEST(ViewerMainFrame, TheDocumentsAreaMenuShowsTheFramesStatesAndRunsTheChoice)
{
    FrameFixture f;
    const plat::Menu menu = viewer::viewerFrameMenu();
    viewer::CMenuManager menus({}, &menu);
    menus.EnableID(static_cast<std::int32_t>(viewer::kCmdMenuItems), 0);
    viewer::CMainFrame frame(f.host(&menus));
    plat::HeadlessUi ui;
    ASSERT_TRUE(frame.create());
    frame.show();
    bool looked = false;
    // Plays the user: it runs while the menu is open, looks at the states and returns the id of
    // the chosen item. The thumbnail bar is hidden at this point, so choosing its command must
    // show it.
    ui.answerMenuOnce([&](const plat::Menu& shown) -> UINT {
        EXPECT_FALSE(shown.isEnabled(viewer::kCmdMenuItems));   // switched off by a client
        EXPECT_TRUE(shown.isChecked(static_cast<UINT>(viewer::kToolbarId)));
        EXPECT_FALSE(shown.isChecked(viewer::kCmdThumbnailBar));
        looked = true;
        return viewer::kCmdThumbnailBar;
    });
    const plat::ControlRect* area = frame.control(viewer::kDocumentAreaId)->placement();
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(plat::UserInput(frame).rightClickWindow(area->left + 40, area->top + 40));
    EXPECT_TRUE(looked);
    // Pending messages are handled first, so that the chosen command has run before its effect is
    // checked.
    plat::pumpMessages();
    EXPECT_TRUE(frame.thumbnailBarVisible());   // the chosen command ran

    const plat::ControlRect* pane = frame.control(viewer::kPagePaneId)->placement();
    ASSERT_TRUE(plat::UserInput(frame).rightClickWindow(pane->left + 2, pane->top + 2));
    // The count is still the one menu from the documents' area, so the second right click opened
    // none.
    EXPECT_EQ(ui.menus().size(), 1u);   // none over the status bar
}

// The idle message settles a waiting layout in either case: the pending mark is cleared even when
// an item active in place keeps the frame from laying out.
TEST(ViewerMainFrame, TheIdleUpdateLaysOutUnlessAnItemInPlaceHoldsTheLayout)
{
    struct Case {
        const char* what;
        bool pending;
        bool itemSettled;
        bool laidOut;
    } cases[] = {
        {"a layout waits", true, false, true},
        {"an item active in place keeps its layout", true, true, false},
        {"nothing waits", false, false, false},
    };
    for (const Case& c : cases) {
        FrameFixture f;
        viewer::FrameHost host = f.host();
        host.inPlaceItemSettled = [&] { return c.itemSettled; };
        viewer::CMainFrame frame(host);
        ASSERT_TRUE(frame.create());
        // A rectangle of one pixel that no real layout gives. If its right edge is still 1 after
        // the idle message, the controls were not laid out.
        frame.control(viewer::kDocumentAreaId)->setPlacement({0, 0, 1, 1});
        if (c.pending)
            frame.delayLayout();
        plat::sendMessage(frame.handle(), viewer::kMsgIdleUpdate);
        EXPECT_FALSE(frame.layoutPending()) << c.what;
        EXPECT_EQ(frame.control(viewer::kDocumentAreaId)->placement()->right == 1, !c.laidOut) << c.what;
    }

    // The page and file panes draw no text without a view.
    FrameFixture f;
    viewer::CMainFrame frame(f.host());
    ASSERT_TRUE(frame.create());
    // The text appears at once, and the idle update then blanks it because there is no view. The
    // frame remembers the numbers, so the same text returns with the view, without a second call
    // here.
    frame.setPageIndicator(3, 12);
    EXPECT_EQ(frame.itemText(viewer::kPagePaneId), " 3 of 12");
    plat::sendMessage(frame.handle(), viewer::kMsgIdleUpdate);
    EXPECT_EQ(frame.itemText(viewer::kPagePaneId), "");
    f.activeView = true;
    plat::sendMessage(frame.handle(), viewer::kMsgIdleUpdate);
    EXPECT_EQ(frame.itemText(viewer::kPagePaneId), " 3 of 12");
    // The status bar's own panes, reached by index, must hold the same text as the frame's item.
    EXPECT_EQ(frame.statusBar().GetPaneText(frame.statusBar().CommandToIndex(viewer::kPagePaneId)), " 3 of 12");
}

// Making the frame loads the settings file named in the profile, and destroying it writes the
// settings back. The inner block exists to make that moment come before the file is read again.
TEST(ViewerMainFrame, ReadsTheSettingsWhenMadeAndWritesThemWhenGone)
{
    FrameFixture f;
    const fs::path file = qantest::freshFolder() / "frame.stg";
    {
        viewer::ViewSettings stored;
        stored.thumbnailRows = 6;
        stored.thumbnailBarShown = 1;
        stored.statusBarShown = 0;
        ASSERT_TRUE(viewer::settingsSave(plainHost(), file.string(), stored));
    }
    // host() chooses the profile path, so it has to come before the entry is written into that
    // profile.
    viewer::FrameHost host = f.host();
    plat::profileWriteString("Settings File", "Path", file.c_str(), f.profile.c_str());
    {
        viewer::CMainFrame frame(host);
        ASSERT_TRUE(frame.create());
        EXPECT_EQ(frame.settingsPath(), file.string());
        EXPECT_EQ(f.settings.thumbnailRows, 6);
        EXPECT_TRUE(frame.thumbnailBarVisible());
        EXPECT_FALSE(frame.control(viewer::kStatusBarId)->isVisible());
        // No status bar to take off: the view area ends where the bar's band begins.
        EXPECT_EQ(frame.viewArea().bottom, frame.rect().height - frame.thumbnailBar()->height());
        frame.runCommand(viewer::kCmdThumbnailBar);   // hidden now
        // Changed in the settings alone, without telling the frame. The 9 in the file shows that
        // the values are taken when the frame goes, not from the 6 that it loaded.
        f.settings.thumbnailRows = 9;
    }
    viewer::ViewSettings read;
    viewer::settingsLoad(plainHost(), file.string(), read);
    EXPECT_EQ(read.thumbnailRows, 9);
    EXPECT_EQ(read.thumbnailBarShown, 0);   // as the bar was at the end
    plat::ComRef<plat::IStorage> storage;
    // The settings file is a compound file, and the toolbars have a stream of their own beside the
    // settings. The exclusive open also needs the frame to have let go of the file.
    ASSERT_EQ(plat::openDocfile(file.c_str(), plat::STGM_READ | plat::STGM_SHARE_EXCLUSIVE, &storage.p), plat::S_OK);
    plat::ComRef<plat::IStream> toolbars;
    EXPECT_EQ(storage->OpenStream(u"Toolbars", nullptr, plat::STGM_READ | plat::STGM_SHARE_EXCLUSIVE, 0, &toolbars.p),
              plat::S_OK);
}

TEST(ViewerMenuItemsDialog, ShowsTheTreeAndSwitchesTheSelectedCommands)
{
    const plat::Menu menu = viewer::viewerFrameMenu();
    viewer::CMenuManager menus({}, &menu);
    menus.EnableID(57607, 0);   // File|Print... off
    viewer::CMenuItemsDialog dialog(menus);
    bool looked = false;
    plat::HeadlessUi ui;
    // The answer is registered beforehand and runs when doModal() opens the dialog. Without it
    // nothing would press OK and end the dialog.
    ui.answer(viewer::kMenuItemsDialog, [&](plat::DialogDriver& d) {
        const std::vector<std::string> rows = d.items(viewer::kMenuItemsList);
        ASSERT_GE(rows.size(), 4u);
        EXPECT_EQ(rows[0], "File");
        // Entries of a submenu are indented by three spaces under its title.
        EXPECT_EQ(rows[1], "   New");
        EXPECT_EQ(rows[2], "   Open...");
        EXPECT_EQ(rows[3], "   Print...");
        EXPECT_EQ(static_cast<int>(rows.size()), menus.GetMenuItemCount());
        // Rows are selected by index, so 2 is Open... and 3 is Print.... The box shows 1 when the
        // selected commands are on and 2, the mixed state, when they differ.
        d.selectItems(viewer::kMenuItemsList, {2});   // Open..., on
        EXPECT_EQ(d.checked(viewer::kMenuItemsEnabledBox), 1);
        d.selectItems(viewer::kMenuItemsList, {2, 3});   // and Print..., off
        EXPECT_EQ(d.checked(viewer::kMenuItemsEnabledBox), 2);
        d.press(viewer::kMenuItemsEnabledBox);   // from the mixed state the box reads off
        // The check does not rest on which way the mixed box turns. Whatever it shows after the
        // press, both selected commands must have followed it.
        const int now = d.checked(viewer::kMenuItemsEnabledBox);
        EXPECT_EQ(menus.IsEnabledID(57601), now == 1 ? 1 : 0);
        EXPECT_EQ(menus.IsEnabledID(57607), now == 1 ? 1 : 0);
        d.setCheck(viewer::kMenuItemsEnabledBox, true);
        EXPECT_EQ(menus.IsEnabledID(57601), 1);
        EXPECT_EQ(menus.IsEnabledID(57607), 1);
        looked = true;
        d.press(plat::IDOK);
    });
    dialog.doModal({});
    // The checks above sit in a callback, so this makes sure that it ran to its end.
    EXPECT_TRUE(looked);
}

// Three frames in turn use one settings file: the first changes the toolbar and stores it as it
// goes, the second must show the change, and the third meets a damaged stream and must fall back.
TEST(ViewerMainFrame, StoresTheToolbarConfigurationInTheSettingsFileAndReadsItBack)
{
    FrameFixture f;
    const fs::path file = qantest::freshFolder() / "frame.stg";
    ASSERT_TRUE(viewer::settingsSave(plainHost(), file.string(), f.settings));
    viewer::FrameHost host = f.host();
    std::vector<std::string> said;
    // Collects the messages about the settings file. The first two frames must cause none.
    host.settingsHost.message = [&](const std::string& text) { said.push_back(text); };
    plat::profileWriteString("Settings File", "Path", file.c_str(), f.profile.c_str());
    std::vector<viewer::CToolbarItem> defaults, customised;
    {
        viewer::CMainFrame frame(host);
        ASSERT_TRUE(frame.create());
        defaults = frame.toolbar().items();
        ASSERT_GE(defaults.size(), 3u);
        EXPECT_EQ(defaults.front().commandId, 57601u);
        frame.toolMaster().SetButtonOptions(true, false);
        // The removal changes the list of items and the rebuild brings the buttons in line with
        // it. The list is copied before the frame is destroyed, for comparison with the second
        // frame.
        ASSERT_TRUE(frame.toolbar().RemoveItem(0));
        ASSERT_TRUE(frame.toolbar().RebuildButtons());
        customised = frame.toolbar().items();
    }
    {
        viewer::CMainFrame frame(host);
        ASSERT_TRUE(frame.create());
        EXPECT_EQ(frame.toolbar().items(), customised);
        EXPECT_TRUE(frame.toolMaster().largeButtons());
        EXPECT_FALSE(frame.toolMaster().alternateImages());
    }
    EXPECT_TRUE(said.empty());

    // A damaged configuration: said once, and the bar keeps its default items.
    {
        plat::ComRef<plat::IStorage> storage;
        ASSERT_EQ(plat::openDocfile(file.c_str(), plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE, &storage.p),
                  plat::S_OK);
        plat::ComRef<plat::IStream> out;
        // STGM_CREATE replaces the stream that the frames wrote; the rest of the settings file
        // stays as it is.
        ASSERT_EQ(storage->CreateStream(u"Toolbars", plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE | plat::STGM_CREATE,
                                        0, 0, &out.p),
                  plat::S_OK);
        const plat::BYTE damaged[] = {7, 0, 1, 0, 1, 0};
        ASSERT_EQ(out.p->Write(damaged, sizeof damaged, nullptr), plat::S_OK);
        // The block ends after the commit, which releases stream and storage. Both were opened for
        // exclusive use, so this has to happen before the next frame reads the file.
        ASSERT_EQ(storage->Commit(plat::STGC_DEFAULT), plat::S_OK);
    }
    viewer::CMainFrame frame(host);
    ASSERT_TRUE(frame.create());
    EXPECT_EQ(frame.toolbar().items(), defaults);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("toolbar configuration"), std::string::npos) << said[0];
}

TEST(ViewerMainFrame, TheHandedOverFilesOpenAsDocuments)
{
    FrameFixture f;
    viewer::FrameHost host = f.host();
    std::vector<std::string> opened;
    host.openDocumentFile = [&](const std::string& path) {
        opened.push_back(path);
        return std::uintptr_t{1};
    };
    viewer::CMainFrame frame(host);
    ASSERT_TRUE(frame.create());
    // The section holds a count and entries numbered from 1. The blank in the first path shows
    // that a value is taken whole and not split into words.
    plat::profileWriteStrings({{"LOAD FILES", "COUNT", "2"}, {"LOAD FILES", "FILE 1", "/docs/a one.tif"},
                               {"LOAD FILES", "FILE 2", "/docs/b.tif"}},
                              f.profile.c_str());
    EXPECT_TRUE(frame.runCommand(32842));
    EXPECT_EQ(opened, (std::vector<std::string>{"/docs/a one.tif", "/docs/b.tif"}));
    // Reading the list also removes it, so running the command again would not open the same files
    // twice.
    EXPECT_TRUE(plat::profileGetSection("LOAD FILES", f.profile.c_str()).empty()) << "the section is taken";
}

// ---- as people see them ---------------------------------------------------

class ViewerOnScreen : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests can rely on the Qt view
    // being in place.
    void SetUp() override { ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start"; }
    // The window view is set for the whole process. Taking it off lets the tests that follow run
    // without Qt's.
    void TearDown() override { plat::setWindowView(nullptr); }
};

TEST_F(ViewerOnScreen, TheMainFrameAndTheMenuItemsDialog)
{
    FrameFixture f;
    const plat::Menu menu = viewer::viewerFrameMenu();
    viewer::CMenuManager menus({}, &menu);
    viewer::CMainFrame frame(f.host(&menus));
    ASSERT_TRUE(frame.create());
    frame.setStatusText("Ready");
    frame.setPageIndicator(3, 12);
    frame.show();
    EXPECT_GE(qantest::checkWindowOnScreen(frame, QString(qantest::screenshotFolder()), "viewer-main-frame.png"), 10);
    // The menu bar has its band above the toolbar, whole.
    QWidget* shown = plat::gui::widgetOfWindow(frame.handle());
    // The lookup allows for a missing frame widget, so that case ends in the assertion below and
    // not in a null access.
    auto* bar = shown ? shown->findChild<QMenuBar*>() : nullptr;
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    QWidget* open = plat::gui::widgetOfControl(frame.handle(), 57601);
    ASSERT_NE(open, nullptr);
    EXPECT_LE(bar->geometry().bottom(), open->geometry().top());
    // At least the height that Qt asks for, so that the menu titles are not cut off.
    EXPECT_GE(bar->height(), bar->sizeHint().height());
    EXPECT_EQ(bar->actions().size(), 6);   // File, Edit, Annotate, View, Options, Help
    // The comment bar's row lies below the toolbar's, above the documents' area.
    QWidget* rectangle = plat::gui::widgetOfControl(frame.handle(), 32794);
    QWidget* area = plat::gui::widgetOfControl(frame.handle(), viewer::kDocumentAreaId);
    ASSERT_NE(rectangle, nullptr);
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(rectangle->isVisible());
    EXPECT_LE(open->geometry().bottom(), rectangle->geometry().top());
    EXPECT_LE(rectangle->geometry().bottom(), area->geometry().top());
    // Open, Print and Annotations show their pictures left of their text,
    // the comment bar's tools (pen, rectangle) their pictures alone:
    // pixels there differ from the button's own ground.
    for (const int id : {57601, 57607, static_cast<int>(viewer::kCmdHideAnnotations), 32787, 32794}) {
        QWidget* button = plat::gui::widgetOfControl(frame.handle(), id);
        ASSERT_NE(button, nullptr) << id;
        const QImage picture = button->grab().toImage();
        // One pixel in from the left edge at half height, where the button shows its bare ground.
        // Pixels in the first 24 columns that differ from it are counted, and more than 20 of them
        // mean that a picture is there.
        const QRgb ground = picture.pixel(1, picture.height() / 2);
        int drawn = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < std::min(picture.width(), 24); ++x)
                drawn += picture.pixel(x, y) != ground ? 1 : 0;
        EXPECT_GT(drawn, 20) << id;
    }

    // The idle update leaves the page pane blank while no view is there.
    plat::sendMessage(frame.handle(), viewer::kMsgIdleUpdate);
    // Brings the widgets in line with the frame after the idle message, before their state is
    // looked at.
    plat::gui::refreshNow();
    QWidget* page = plat::gui::widgetOfControl(frame.handle(), viewer::kPagePaneId);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());

    viewer::CMenuItemsDialog dialog(menus);
    qantest::checkModalOnScreen(QString(qantest::screenshotFolder()), "viewer-menu-items.png", viewer::kMenuItemsDialog,
                                [&] { dialog.doModal(frame.handle()); });
}

TEST_F(ViewerOnScreen, TheThumbnailBarLiesInItsBandAboveTheStatusBar)
{
    FrameFixture f;
    viewer::FrameHost host = f.host();
    int drawn = 0;
    // Nine pages with the second as the current one are enough to fill more than one cell. The
    // thumbnails come from the callback below, so no document is needed.
    host.thumbnails.pageCount = [] { return 9; };
    host.thumbnails.currentPage = [] { return 2; };
    host.thumbnails.drawPage = [&](int, plat::gdi::Dc& dc, const plat::gdi::RECT& r) {
        ++drawn;
        dc.selectBrush({plat::gdi::BS_SOLID, 0x806040});
        dc.rectangle(r.left, r.top, r.right, r.bottom);
        return true;
    };
    viewer::CMainFrame frame(host);
    ASSERT_TRUE(frame.create());
    frame.show();
    // Plain thumbnails would not need the pages drawn, and the test counts the calls of drawPage.
    f.settings.plainThumbnails = 0;
    frame.showThumbnailBar(true);
    ASSERT_TRUE(frame.runCommand(viewer::kCmdThumbnailRows1 + 1));   // two rows, drawn
    ASSERT_TRUE(frame.thumbnailBarVisible());
    EXPECT_EQ(f.settings.thumbnailRows, 2);
    viewer::CThumbBar& bar = *frame.thumbnailBar();
    EXPECT_GT(drawn, 0) << "the pages drew their thumbnails";
    EXPECT_GT(bar.visibleCount(), 1);
    // The band: below the view area, above the status bar, the frame's
    // width; the bar a child of the frame, placed in its pixels.
    const plat::Rect placed = bar.window().rect();
    // These two point to the controls' current placement, not to copies. After the bar is hidden
    // further down, area therefore shows the new layout.
    const plat::ControlRect* pane = frame.control(viewer::kPagePaneId)->placement();
    const plat::ControlRect* area = frame.control(viewer::kDocumentAreaId)->placement();
    EXPECT_EQ(placed.height, bar.height());
    EXPECT_EQ(placed.width, frame.rect().width);
    EXPECT_EQ(placed.y, frame.viewArea().bottom);
    EXPECT_LE(placed.y + placed.height, pane->top);
    EXPECT_EQ(area->bottom, frame.viewArea().bottom);
    // The cells lie inside the bar and apart (their face lies under them all).
    plat::gui::refreshNow();
    QWidget* shown = plat::gui::widgetOfWindow(bar.window().handle());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->window(), plat::gui::widgetOfWindow(frame.handle()));
    // The bar's window coordinates and the widget's place in the frame must agree: the left edge,
    // and the row where the view area ends.
    EXPECT_EQ(shown->mapTo(shown->window(), QPoint(0, 0)), QPoint(0, placed.y));
    std::vector<qantest::ShownControl> cells;
    for (int i = 0; i < bar.visibleCount(); ++i)
        if (QWidget* w = plat::gui::widgetOfControl(bar.window().handle(), viewer::kThumbCellControl + i))
            cells.push_back({"cell " + std::to_string(i + 1), w});
    EXPECT_EQ(static_cast<int>(cells.size()), bar.visibleCount());
    EXPECT_EQ(qantest::checkControlsOnScreen(shown, cells, QString(qantest::screenshotFolder()),
                                             "viewer-frame-thumbnail-bar.png"),
              bar.visibleCount());
    // Hidden, the band goes back to the documents' area and the rows stay.
    const int rows = f.settings.thumbnailRows;
    // The area must now reach below the old top of the band, while the number of rows is kept for
    // the next time the bar is shown.
    frame.showThumbnailBar(false);
    EXPECT_EQ(area->bottom, frame.viewArea().bottom);
    EXPECT_GT(area->bottom, placed.y);
    EXPECT_EQ(f.settings.thumbnailRows, rows);
}

TEST_F(ViewerOnScreen, TheMainFrameReadsRightToLeftForAHebrewOrArabicMenu)
{
    FrameFixture f;
    viewer::FrameHost host = f.host();
    // Set before the frame is made from this host, since the frame lays out its controls from
    // there on.
    host.rightToLeft = true;
    viewer::CMainFrame frame(host);
    ASSERT_TRUE(frame.create());
    frame.setStatusText("Ready");
    frame.show();
    EXPECT_GE(qantest::checkWindowOnScreen(frame, QString(qantest::screenshotFolder()), "viewer-main-frame-rtl.png"), 10);
    QWidget* shown = plat::gui::widgetOfWindow(frame.handle());
    QWidget* open = plat::gui::widgetOfControl(frame.handle(), 57601);
    ASSERT_NE(open, nullptr);
    EXPECT_GT(open->geometry().left(), shown->width() / 2);   // the first button at the right
}

TEST(ViewerMainFrame, APrintPreviewHidesTheShownBarsAndGivesBackOnlyThose)
{
    FrameFixture f;
    viewer::CMainFrame frame(f.host());
    ASSERT_TRUE(frame.create());
    frame.showThumbnailBar(true);
    // The toolbar's state is read from the check mark of its command, as a user would see it in
    // the menu.
    const auto toolbarShown = [&frame] { return frame.updateCommand(viewer::kToolbarId).checked; };
    ASSERT_TRUE(toolbarShown());
    ASSERT_TRUE(frame.thumbnailBarVisible());

    // The result records which bars were visible and are now hidden. showBarsAfterPreview() needs
    // this same record, because the frame's state alone no longer tells them from bars that were
    // hidden before.
    viewer::CMainFrame::PreviewBars hidden = frame.hideBarsForPreview();
    EXPECT_TRUE(hidden.thumbnails && hidden.toolbar && hidden.comments);
    EXPECT_FALSE(toolbarShown());
    EXPECT_FALSE(frame.thumbnailBarVisible());
    EXPECT_FALSE(frame.barVisible(viewer::kCommentBarId));
    frame.showBarsAfterPreview(hidden);
    EXPECT_TRUE(toolbarShown());
    EXPECT_TRUE(frame.thumbnailBarVisible());
    EXPECT_TRUE(frame.barVisible(viewer::kCommentBarId));

    // A bar hidden before the preview stays hidden after it.
    frame.showToolbar(false);
    // The record now says false for the toolbar, so giving the bars back leaves it hidden and
    // shows the others.
    hidden = frame.hideBarsForPreview();
    EXPECT_FALSE(hidden.toolbar);
    frame.showBarsAfterPreview(hidden);
    EXPECT_FALSE(toolbarShown());
    EXPECT_TRUE(frame.thumbnailBarVisible());
}

TEST(ViewerMainFrame, AHiddenToolbarGivesItsBandToTheDocumentsAreaAndTheOpenWindows)
{
    FrameFixture f;
    viewer::FrameHost host = f.host();
    // The documents' area before and after, for each time the frame reports that it has moved.
    std::vector<std::pair<plat::ControlRect, plat::ControlRect>> moves;
    host.documentAreaMoved = [&](const plat::ControlRect& before, const plat::ControlRect& after) {
        moves.emplace_back(before, after);
    };
    viewer::CMainFrame frame(host);
    ASSERT_TRUE(frame.create());
    frame.move({0, 0, 640, 480});
    ASSERT_EQ(frame.rect().height, 480);
    frame.showThumbnailBar(false);   // the documents' area reaches down to the status bar
    frame.showToolbar(true);         // laid out at that size
    ASSERT_GT(frame.control(viewer::kDocumentAreaId)->placement()->height(), 200);
    // A copy, because the placement behind the pointer changes with the next layout.
    const plat::ControlRect shown = *frame.control(viewer::kDocumentAreaId)->placement();
    // Setting up the frame may have moved the area already. From here on, each entry belongs to a
    // step of the test.
    moves.clear();

    // The top moves up by the toolbar's 30 pixels and the bottom stays, so the area grows by the
    // band. The one report must hold exactly these two tops.
    frame.showToolbar(false);
    const plat::ControlRect hidden = *frame.control(viewer::kDocumentAreaId)->placement();
    EXPECT_EQ(hidden.bottom, shown.bottom);
    EXPECT_EQ(shown.top - hidden.top, 30) << "the toolbar's band";
    ASSERT_EQ(moves.size(), 1u) << "the open document windows are told";
    EXPECT_EQ(moves[0].first.top, shown.top);
    EXPECT_EQ(moves[0].second.top, hidden.top);

    frame.showToolbar(true);
    EXPECT_EQ(frame.control(viewer::kDocumentAreaId)->placement()->top, shown.top);
    ASSERT_EQ(moves.size(), 2u);
    // A layout that leaves the area where it is tells nobody.
    frame.showToolbar(true);
    EXPECT_EQ(moves.size(), 2u);
}

TEST(ViewerMainFrame, TheIdlePassGreysTheToolbarsButtonsOfDisabledCommands)
{
    constexpr std::uint32_t kOpen = 57601, kPrint = 57607;
    FrameFixture f;
    const plat::Menu menu = viewer::viewerFrameMenu();
    viewer::CMenuManager menus({}, &menu);
    viewer::CMainFrame frame(f.host(&menus));
    ASSERT_TRUE(frame.create());
    // Pairs the toolbar's own button state with that of the control in the frame, since the idle
    // pass has to keep the two alike.
    const auto shows = [&frame](std::uint32_t id) {
        return std::make_pair(frame.toolbar().IsButtonEnabled(id), frame.control(static_cast<int>(id))->isEnabled());
    };
    plat::sendMessage(frame.handle(), viewer::kMsgIdleUpdate);
    ASSERT_EQ(shows(kPrint), std::make_pair(true, true));
    // A client switches Print and the menu-items command off, then Print on again.
    menus.EnableID(static_cast<std::int32_t>(kPrint), 0);
    menus.EnableID(static_cast<std::int32_t>(viewer::kCmdMenuItems), 0);
    EXPECT_EQ(shows(kPrint), std::make_pair(true, true)) << "only the idle pass changes them";
    plat::sendMessage(frame.handle(), viewer::kMsgIdleUpdate);
    EXPECT_EQ(shows(kPrint), std::make_pair(false, false));
    EXPECT_EQ(shows(viewer::kCmdMenuItems), std::make_pair(false, false));
    EXPECT_EQ(shows(kOpen), std::make_pair(true, true));
    // Only Print is switched on again. The menu-items button staying grey shows that each button
    // follows its own command.
    menus.EnableID(static_cast<std::int32_t>(kPrint), 1);
    plat::sendMessage(frame.handle(), viewer::kMsgIdleUpdate);
    EXPECT_EQ(shows(kPrint), std::make_pair(true, true));
    EXPECT_EQ(shows(viewer::kCmdMenuItems), std::make_pair(false, false));
}
