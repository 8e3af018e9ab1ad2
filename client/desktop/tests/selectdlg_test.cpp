// client/desktop/tests/selectdlg_test.cpp — the document selection dialog
// as another program's user meets it: SelectDocuments called through the
// desktop's interface, the dialog answered through its controls, and what
// the caller gets back; its picture rendered by the Qt view.

#include "client/desktop/tests/desktoptest.h"
#include "client/desktop/tests/resultrows.h"
#include "core/objects/session/docid.h"
#include "core/util/msg/dmmsg.h"
#include "platform/filedialog.h"
#include "platform/gui/qtview.h"
#include "platform/windowview.h"
#include "tests/support/screen_check.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using namespace qandsk;
using namespace desktoptest;
namespace fs = std::filesystem;

// Runs the modal selection dialog inside the SelectDocuments call, so a test queues its handler in
// the UiScript first, the handler works the controls while the call is blocked, and the caller's
// results are checked after it returns. The fixture starts a desktop on two libraries, Pumps and
// Valves, and hands it prepared records and rows in place of what a server would supply. The
// handlers write what they see into locals captured by reference, which are still alive because
// the handler runs within the call. Several tests finish by checking the desktop's own list and
// tree, since the dialog works on copies of them.
constexpr UINT kSelectDialog = 14700;
constexpr int kSelectTree = 250;
// Some tests reach the dialog's controls through the ids of the desktop's own window, such as
// kDocList, kViewCombo and kRowEdit, so those ids have to mean the same control in both windows.
constexpr int kSelectList = 223;
constexpr int kSelectSearch = 14701;
constexpr int kSelectPowerSearch = 14702;
constexpr int kSelectFiles = 14703;
constexpr int kSelectGrip = 254;
constexpr int kListRefresh = 1024;   // the list toolbar's one button
constexpr UINT kSelectErrorDialog = 13760;
constexpr UINT kLoginDialog = 15200;   // the client commands' login of a Holdfast library
constexpr int kSelectErrorOk = 13766;

// Turns a library record into one that counts as logged in without any login taking place: the
// record's session is initialized, filled in and written to a variant for SetClientLibrary. The
// user name set here ends the caption of the home node, so the tree texts expected further down
// depend on it.
plat::Variant selectableRecord(Record lib)
{
    // A reference, so the fields set below land in the record itself, which is what gets written
    // to the variant.
    LibSession& s = lib->session;
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
    setText(s.hdr.achName, lib->login.hdr.achName);
    setText(s.holdfast.achUser, "jsmith");
    // This mark is the difference between a library that opens at once in the dialog and one that
    // brings up the login first.
    s.lLoggedIn = 1;
    plat::Variant v;
    vyxdmobj_ClientLibWriteToVariant(&v, lib.get());
    return v;
}

class SelectDocuments : public ::testing::Test {
protected:
    void SetUp() override
    {
        qantest::registerComServer("QanCaMgr");
        qantest::registerComServer("QanDsk");
        // No library server here: the desktop's reads of a library's
        // configuration fail, and are shown and dismissed.
        ui.answer(kSelectErrorDialog, [](plat::DialogDriver& d) { d.press(kSelectErrorOk); });
        writeMenuEntries("", "mainmenu", {submenuEntry("&Documents", "documents")});
        writeMenu("", "library", {{"Log &in", 23}, {"Log &out", 24}});
        // The name of the list has to match the one given to start() below. Its two entries are
        // the libraries the dialog's tree is expected to show, in this order.
        writeLibraryList("Select", {{"Pumps"}, {"Valves"}});
        writeLibrarySettings("Pumps");   // its view: Title and Status
        desktop = std::make_unique<Desktop>();
        // Held just for the length of the start and let go afterwards, so the input the tests
        // simulate is not made with the key down.
        plat::holdKey(0x10, true);
        ASSERT_EQ(desktop->start("Select"), S_OK);
        plat::holdKey(0x10, false);
    }
    // The desktop's current library Pumps, logged in, listing three drawings.
    void showPumpsDrawings()
    {
        // VARIANT_TRUE makes Pumps the current library. addValvesWithHomeSpecialFolders passes
        // VARIANT_FALSE instead, and Pumps stays current there.
        ASSERT_EQ(desktop->desktop->SetClientLibrary(selectableRecord(desktop->record("Pumps")), plat::VARIANT_TRUE), S_OK);
        // Anything the change of library has posted is worked off now, before the rows are loaded
        // rather than on top of them.
        plat::pumpMessages();
        plat::Variant search;
        DmObj* object = nullptr;
        // The search holds nothing beyond its initialized values. It is freed as soon as it is
        // written out, because the load below works from the variant alone.
        ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr), S_OK);
        vyxdmobj_ObjectWriteToVariant(&search, object);
        vyxdmobj_ObjectAllocFree(&object);
        plat::Variant rows;
        writeRows(&rows, {"P-100", "P-200", "P-300"}, {0x1, 0, 0});   // P-100 checked out
        ASSERT_EQ(desktop->desktop->LoadSearchAndResults(&search, &rows), S_OK);
        // The tests that follow address the rows by index, 0 for P-100 up to 2 for P-300.
        ASSERT_EQ(desktop->control(kDocList)->itemCount(), 3);
    }
    // Valves logged in, its tree not read by the desktop; its client
    // configuration asks for the home node's special folders and adds the
    // view "Engineering".
    void addValvesWithHomeSpecialFolders()
    {
        writeLibrarySettings("Valves");
        // The object is created with the client configuration type, which is what makes the cast
        // to ClientCfg below valid. The same pointer is then stored under the name Valves.
        DmObj* object = listObject(vyxDmObjTypeClientCfg, "Default Template");
        auto* cfg = reinterpret_cast<ClientCfg*>(object);
        cfg->dwFlags3 = 2;
        cfg->dwFlags6 = 0x1E;   // the home node's special folders
        // The count has to agree with the number of entries filled in: one here, entry 0.
        cfg->lText81Count = 1;
        setText(cfg->texts81[0].achText, "Engineering");
        // Stored before the library is handed to the desktop, so the configuration is already
        // there when the library is first read.
        storeObject(object, "Valves");
        ASSERT_EQ(desktop->desktop->SetClientLibrary(selectableRecord(desktop->record("Valves")), plat::VARIANT_FALSE),
                  S_OK);
        plat::pumpMessages();
    }
    // Forwards to SelectDocuments with the arguments the tests vary moved to the front, and
    // returns its HRESULT unchanged. A null status is passed on as null, and the library name is
    // asked for only when the test wants it.
    HRESULT select(VARIANT* docList, INT flags, LONG* status, std::string* library = nullptr, LONG maxDocs = 0,
                   INT docListType = 0)
    {
        BSTR name = nullptr;
        const HRESULT hr = desktop->desktop->SelectDocuments(docList, maxDocs, nullptr, nullptr, status, flags,
                                                            docListType, library ? &name : nullptr, 0);
        // The returned name belongs to the caller, so its text is copied before the string is
        // freed. When no name was asked for it is still null at that point.
        if (library && name)
            *library = plat::bstrToUtf8(name);
        plat::SysFreeString(name);
        return hr;
    }

    // Declared before the desktop and therefore destroyed after it, so the scripted answers are
    // still there while the desktop closes.
    qantest::UiScript ui;
    std::unique_ptr<Desktop> desktop;   // made once the classes are registered
};

// Neither helper is called, so no library is current when option 0x200 asks for the current one.
TEST_F(SelectDocuments, WithoutACurrentLibraryTheCurrentLibraryOptionIsRefusedBeforeTheDialog)
{
    ui.answerMessageBoxes(plat::IDOK);
    bool shown = false;
    // This handler is not expected to run. It is there so that a dialog opened against expectation
    // is cancelled and reported through the flag, instead of waiting for an answer.
    ui.answer(kSelectDialog, [&](plat::DialogDriver& d) {
        shown = true;
        d.press(plat::IDCANCEL);
    });
    plat::Variant list;
    // The tests preset -1 because it is none of the results they expect: 0 for OK, 2 for Cancel, 3
    // and 4 for the file button. A status that was not written is thus told apart from one that
    // was.
    LONG status = -1;
    EXPECT_EQ(select(&list, 0x200, &status), E_FAIL);
    EXPECT_FALSE(shown);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].text, "Please select a library in the desktop first.");
    EXPECT_EQ(status, -1) << "left as it was";
    EXPECT_EQ(desktop->desktop->SelectDocuments(nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, 0), E_POINTER);
}

// Four calls in a row on the same desktop rows: OK on two rows, Cancel, a limit of two rows, and a
// double click. Each call depends on the one before having left the desktop's list alone.
TEST_F(SelectDocuments, ChosenRowsGoBackAsDocumentIdsAndCancelLeavesTheListAlone)
{
    showPumpsDrawings();
    std::string title;
    ui.answerOnce(kSelectDialog, [&](plat::DialogDriver& d) {
        title = d.caption();
        EXPECT_EQ(d.items(kSelectList).size(), 3u) << "the desktop's rows, copied";
        // The view's columns after the state column, from the copy's list state.
        EXPECT_EQ(d.control(kSelectList)->itemText(1, 1), "Title P-200");
        // Three columns are the state column plus the two of the library's view. This is an ASSERT
        // because the next check dereferences column 1.
        ASSERT_EQ(d.control(kSelectList)->columnCount(), 3) << "the desktop's view, copied";
        EXPECT_EQ(d.control(kSelectList)->column(1)->text, "Document Title");
        // Drawn as the desktop draws them: the row's icon and state images.
        for (int row : {0, 1}) {
            // Both lists are live here, the desktop's standing behind the dialog, so the same cell
            // can be asked of each and compared.
            const plat::VirtualCell shown = d.control(kSelectList)->virtualCell(row, 0);
            const plat::VirtualCell desktops = desktop->control(kDocList)->virtualCell(row, 0);
            ASSERT_GE(shown.pictureCount, 2) << row << ": the icon and the check-out slot at least";
            // With equal counts, the loop below can use one bound for both picture arrays; the
            // check before it covers the direct access to picture 1.
            ASSERT_EQ(shown.pictureCount, desktops.pictureCount) << row;
            // P-100 was loaded with 0x1 and shows image 1 in the check-out slot. P-200 was loaded
            // with 0 and has -1, an empty slot.
            EXPECT_EQ(shown.pictures[1].index, row == 0 ? 1 : -1) << row << ": checked out";
            for (int p = 0; p < shown.pictureCount; ++p)
                EXPECT_EQ(shown.pictures[p].index, desktops.pictures[p].index) << row << " picture " << p;
        }
        // A row is skipped on purpose: getting P-100 and P-300 back shows that the selection
        // decides, not the first rows of the list.
        ASSERT_TRUE(d.selectItems(kSelectList, {0, 2}));
        d.press(plat::IDOK);
    });
    plat::Variant list;
    LONG status = -1;
    std::string library;
    // Option 0x1 lets several rows be chosen, which the plural caption reflects. The next call
    // passes 0 and gets the singular one.
    ASSERT_EQ(select(&list, 0x1, &status, &library), S_OK);
    EXPECT_EQ(title, "Select Documents");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(library, "Pumps");
    EXPECT_EQ(itemIds(&list), (std::vector<std::string>{"P-100", "P-300"}));
    EXPECT_EQ(desktop->control(kDocList)->selectedItems(), std::vector<int>{}) << "the desktop's own list is untouched";
    EXPECT_EQ(desktop->control(kDocList)->itemCount(), 3);
    EXPECT_EQ(desktop->control(kDocList)->itemText(2, 1), "Title P-300") << "its list state was not the dialog's";

    ui.answerOnce(kSelectDialog, [&](plat::DialogDriver& d) {
        title = d.caption();
        // A row is selected before the cancel, so an empty variant afterwards means the selection
        // was dropped and not that there was none.
        d.select(kSelectList, 1);
        d.press(plat::IDCANCEL);
    });
    plat::Variant untouched;
    status = -1;
    // Cancel is not a failure: the call still returns S_OK, and a caller can tell it from OK only
    // by status 2.
    ASSERT_EQ(select(&untouched, 0, &status), S_OK);
    EXPECT_EQ(title, "Select a Document");
    EXPECT_EQ(status, 2);
    EXPECT_EQ(untouched.vt, plat::VT_EMPTY);

    // No more rows than the caller takes.
    ui.answerOnce(kSelectDialog, [&](plat::DialogDriver& d) {
        d.selectItems(kSelectList, {0, 1, 2});
        d.press(plat::IDOK);
    });
    plat::Variant limited;
    // Three rows are selected against a limit of 2, so two ids come back. The first call passed 0
    // and got both its rows, so 0 does not mean that nothing may be returned.
    ASSERT_EQ(select(&limited, 0x1, &status, nullptr, 2), S_OK);
    EXPECT_EQ(itemIds(&limited).size(), 2u);

    // A double click on a document row chooses it, without status or name asked for.
    ui.answerOnce(kSelectDialog, [&](plat::DialogDriver& d) { d.doubleClick(kSelectList, 1); });
    plat::Variant picked;
    // The double click ends the dialog by itself, with no OK pressed, and the call has to cope
    // with null for both optional results.
    ASSERT_EQ(select(&picked, 0, nullptr), S_OK);
    EXPECT_EQ(itemIds(&picked), std::vector<std::string>{"P-200"});
}

TEST_F(SelectDocuments, TheOptionBitsShapeTheDialog)
{
    showPumpsDrawings();
    struct Shown {
        bool tree, search, powerSearch, files;
        std::vector<std::string> libraries;
    };
    // 0x2 shows the file button, but only with list type 0; type 1 hides it again. 0x800 removes
    // both search buttons, 0x400 hides the tree, and 0x200 cuts the tree down to the current
    // library, which works here because Pumps is current. The tree hidden by 0x400 is still
    // filled, so both libraries are expected in that row too.
    const struct {
        INT flags;
        INT docListType;
        Shown shown;
    } cases[] = {
        {0, 0, {true, true, true, false, {"Pumps", "Valves"}}},
        {0x2, 0, {true, true, true, true, {"Pumps", "Valves"}}},
        {0x2, 1, {true, true, true, false, {"Pumps", "Valves"}}},
        {0x2 | 0x800, 0, {true, false, false, true, {"Pumps", "Valves"}}},
        {0x400, 0, {false, true, true, false, {"Pumps", "Valves"}}},
        {0x200, 0, {true, true, true, false, {"Pumps"}}},
    };
    for (const auto& c : cases) {
        // Made anew in each round, so the library names of one case do not add to those of the
        // next.
        Shown seen;
        int filesLeft = -1;
        int searchLeft = -1;
        ui.answerOnce(kSelectDialog, [&](plat::DialogDriver& d) {
            seen.tree = d.visible(kSelectTree);
            seen.search = d.visible(kSelectSearch);
            seen.powerSearch = d.visible(kSelectPowerSearch);
            seen.files = d.visible(kSelectFiles);
            const plat::Control* tree = d.control(kSelectTree);
            // Goes exactly two levels down: the top nodes are passed through, and only the
            // captions of the nodes directly under them are collected.
            for (plat::TreeItem top : tree->treeChildren(0))
                for (plat::TreeItem library : tree->treeChildren(top))
                    seen.libraries.push_back(tree->treeItemText(library));
            // A hidden button still has a placement. The 0x800 case relies on that, comparing the
            // visible file button with the place of the hidden search button.
            filesLeft = d.control(kSelectFiles)->placement()->left;
            searchLeft = d.control(kSelectSearch)->placement()->left;
            d.press(plat::IDCANCEL);
        });
        plat::Variant list;
        LONG status = -1;
        ASSERT_EQ(select(&list, c.flags, &status, nullptr, 0, c.docListType), S_OK) << c.flags;
        EXPECT_EQ(status, 2);
        EXPECT_EQ(seen.tree, c.shown.tree) << std::hex << c.flags;
        EXPECT_EQ(seen.search, c.shown.search) << std::hex << c.flags;
        EXPECT_EQ(seen.powerSearch, c.shown.powerSearch) << std::hex << c.flags;
        EXPECT_EQ(seen.files, c.shown.files) << std::hex << c.flags << " type " << c.docListType;
        EXPECT_EQ(seen.libraries, c.shown.libraries) << std::hex << c.flags;
        if (c.flags & 0x800) {
            EXPECT_EQ(filesLeft, searchLeft) << "the file button takes the search button's place";
        }
    }
}

TEST_F(SelectDocuments, ADoubleClickOnASavedSearchRunsItInsideTheDialog)
{
    ASSERT_EQ(desktop->desktop->SetClientLibrary(selectableRecord(desktop->record("Pumps")), plat::VARIANT_TRUE), S_OK);
    plat::pumpMessages();
    plat::Variant search;
    DmObj* object = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr), S_OK);
    vyxdmobj_ObjectWriteToVariant(&search, object);
    vyxdmobj_ObjectAllocFree(&object);
    plat::Variant rows;
    // Nothing but the name given here sets the second row apart as a saved search; both rows are
    // built the same way.
    writeRows(&rows, {"P-100", "Open pumps.Vxl"});
    ASSERT_EQ(desktop->desktop->LoadSearchAndResults(&search, &rows), S_OK);
    bool stayed = false;
    ui.answerOnce(kSelectDialog, [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.doubleClick(kSelectList, 1));
        // Existence is tested first, so the dialog is asked whether it has ended only while its
        // window is still there. On a plain document the same double click would have ended it.
        stayed = d.window().exists() && !d.as<plat::Dialog>()->isEnded();
        // OK on the same row returns the saved search as a document.
        EXPECT_TRUE(d.select(kSelectList, 1));
        d.press(plat::IDOK);
    });
    plat::Variant list;
    LONG status = -1;
    ASSERT_EQ(select(&list, 0, &status), S_OK);
    EXPECT_TRUE(stayed) << "the saved search runs and the dialog stays open";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(itemIds(&list), std::vector<std::string>{"Open pumps.Vxl"});
}

TEST_F(SelectDocuments, OpeningALibraryThatIsNotLoggedInAsksForTheLoginThroughTheDesktop)
{
    showPumpsDrawings();
    std::string loginCaption;
    // The two handlers nest: opening Valves inside the selection dialog brings up the login, and
    // this one cancels it. Valves was never handed over as logged in, only named in the library
    // list.
    ui.answerOnce(kLoginDialog, [&](plat::DialogDriver& d) {
        loginCaption = d.caption();
        d.press(plat::IDCANCEL);
    });
    // Starts as true, so the final check holds only if the handler got as far as finding the
    // button disabled.
    bool searchEnabled = true;
    ui.answerOnce(kSelectDialog, [&](plat::DialogDriver& d) {
        const plat::TreeItem valves = d.treeItem(kSelectTree, {"Libraries", "Valves"});
        ASSERT_NE(valves, 0u);
        EXPECT_EQ(d.control(kSelectList)->itemCount(), 3);
        d.expandTreeItem(kSelectTree, valves);
        // The cancelled login does not undo the choice: Valves stays selected, and the list loses
        // both the rows and the columns of Pumps.
        EXPECT_EQ(d.control(kSelectTree)->treeSelection(), valves) << "the library opened becomes the selection";
        EXPECT_EQ(d.control(kSelectList)->itemCount(), 0) << "the rows of Pumps went with it";
        EXPECT_EQ(d.control(kSelectList)->columnCount(), 0);
        searchEnabled = d.enabled(kSelectSearch);
        d.press(plat::IDCANCEL);
    });
    plat::Variant list;
    LONG status = -1;
    ASSERT_EQ(select(&list, 0x2, &status), S_OK);
    EXPECT_EQ(loginCaption, "Log in to Valves");
    EXPECT_FALSE(searchEnabled) << "no search in a library that is not logged in";
    EXPECT_EQ(desktop->control(kTree)->treeSelection(), desktop->libraryNode("Pumps")) << "the desktop's tree stays";
}

TEST_F(SelectDocuments, TheListBarIsTheDesktopsOwnWorkingOnTheDialogsList)
{
    showPumpsDrawings();
    // Rows another program found: 4 listed, 3 more found than listed.
    plat::Variant rows = resultsVariant(4);
    // The numbers are the search's counters. Both the desktop and the dialog make their
    // "Documents: 4, 3 more found" from them.
    plat::Variant search = searchVariant("Engineering", 4, 5, 4);
    ASSERT_EQ(desktop->desktop->LoadSearchAndResults(&search, &rows), S_OK);
    // Kept from before the dialog opens, to show at the end that the row limits typed there did
    // not reach the desktop.
    const std::string desktopRowLimit = desktop->control(kRowEdit)->text();
    ui.answerOnce(kSelectDialog, [&](plat::DialogDriver& d) {
        const auto text = [&](int id) { return d.text(id); };
        // The library's views, the list's own chosen.
        EXPECT_EQ(d.items(kViewCombo), (std::vector<std::string>{"Default View", "Engineering View"}));
        EXPECT_EQ(text(kViewCombo), "Engineering View");
        for (int id : {kViewLabel, kViewCombo, kRowLabel, kRowEdit, kRowSpin, kListRefresh})
            EXPECT_TRUE(d.enabled(id)) << id << ": a library with views";
        // The counts of the copied rows, from the copied search's counters.
        EXPECT_EQ(text(kListLabel), "Documents: 4, 3 more found");
        EXPECT_EQ(text(kCountLabel), "Selected: 0");
        ASSERT_TRUE(d.selectItems(kDocList, {0, 2}));
        EXPECT_EQ(text(kCountLabel), "Selected: 2");
        // The list toolbar: the desktop's refresh button, its picture and tip.
        const plat::Control* refresh = d.control(kListRefresh);
        EXPECT_TRUE(d.visible(kListRefresh));
        EXPECT_EQ(refresh->text(), "&Refresh");
        EXPECT_EQ(refresh->toolTip(), "Refresh the document list");
        // An image index means something only together with a living image list, so both are
        // checked.
        EXPECT_GE(refresh->image(), 0);
        EXPECT_TRUE(plat::isImageList(refresh->imageList()));

        // Another view: its columns, and the list read again (the library
        // cannot be reached here, so no rows come back).
        ASSERT_TRUE(d.selectText(kViewCombo, "Default View"));
        plat::Control* list = const_cast<plat::Control*>(d.control(kDocList));
        std::vector<std::string> columns;
        for (int c = 0; c < list->columnCount(); ++c)
            columns.push_back(list->column(c)->text);
        // Four columns here against three in the Engineering view. The desktop is later expected
        // to have three still, so a change of view that leaked out of the dialog would show.
        EXPECT_EQ(columns, (std::vector<std::string>{"State", "Document Title", "File", "Version"}));
        EXPECT_EQ(list->itemCount(), 0);
        // rfind with position 0 tests how the text starts; whatever the label adds after the count
        // is left open.
        EXPECT_EQ(text(kListLabel).rfind("Documents: 0", 0), 0u) << text(kListLabel);

        // The row limit within the view's bounds (50 to 500 rows).
        ASSERT_TRUE(d.selectText(kViewCombo, "Engineering View"));
        EXPECT_EQ(d.control(kRowSpin)->rangeLow(), 50);
        EXPECT_EQ(d.control(kRowSpin)->rangeHigh(), 500);
        EXPECT_EQ(text(kRowEdit), "1") << "a number within the bounds stays";
        // The spin control's range starts at 50, but a typed number is bounded below by 1: 0 and
        // an empty field both become 1, 120 is kept, and 501 is cut to 500.
        const struct {
            const char* typed;
            const char* left;
        } limits[] = {{"0", "1"}, {"", "1"}, {"120", "120"}, {"501", "500"}};
        for (const auto& k : limits) {
            // The number is corrected when the field loses the focus, so each round enters the
            // field, sets the text, and moves on to the list before reading the result.
            ASSERT_TRUE(d.focus(kRowEdit));
            const_cast<plat::Control*>(d.control(kRowEdit))->setText(k.typed);
            ASSERT_TRUE(d.focus(kDocList));
            EXPECT_EQ(text(kRowEdit), k.left) << "typed '" << k.typed << "'";
        }
        ASSERT_TRUE(d.setValue(kRowSpin, 150));
        EXPECT_EQ(text(kRowEdit), "150");
        d.press(plat::IDCANCEL);
    });
    plat::Variant list;
    LONG status = -1;
    ASSERT_EQ(select(&list, 0x1, &status), S_OK);
    // The desktop's bar and list stay as they were.
    EXPECT_EQ(desktop->control(kViewCombo)->text(), "Engineering View");
    EXPECT_EQ(desktop->control(kRowEdit)->text(), desktopRowLimit);
    EXPECT_EQ(desktop->control(kDocList)->itemCount(), 4);
    EXPECT_EQ(desktop->control(kDocList)->columnCount(), 3);
    EXPECT_EQ(desktop->window->itemText(kListLabel), "Documents: 4, 3 more found");

    // The refresh button reads the dialog's list again, not the desktop's.
    ui.answerOnce(kSelectDialog, [&](plat::DialogDriver& d) {
        // Four rows again, although the previous dialog had emptied its list: every opening copies
        // from the desktop and keeps nothing of the last dialog.
        EXPECT_EQ(d.control(kDocList)->itemCount(), 4);
        ASSERT_TRUE(d.press(kListRefresh));
        EXPECT_EQ(d.control(kDocList)->itemCount(), 0);
        EXPECT_EQ(d.text(kListLabel).rfind("Documents: 0", 0), 0u) << d.text(kListLabel);
        d.press(plat::IDCANCEL);
    });
    ASSERT_EQ(select(&list, 0, &status), S_OK);
    EXPECT_EQ(desktop->control(kDocList)->itemCount(), 4);

    // Without views the bar is hidden, and the list takes its place.
    ui.answerOnce(kSelectDialog, [&](plat::DialogDriver& d) {
        EXPECT_FALSE(d.visible(kViewCombo));
        EXPECT_FALSE(d.visible(kViewLabel));
        // With the view's label and box gone, the row limit moves to the left end of the bar,
        // where its field starts less than 60 from the list's left edge.
        EXPECT_LT(d.control(kRowEdit)->placement()->left, d.control(kDocList)->placement()->left + 60);
        d.press(plat::IDCANCEL);
    });
    // 0x1000 is the option that leaves out the views.
    ASSERT_EQ(select(&list, 0x1000, &status), S_OK);
}

TEST_F(SelectDocuments, TheSizeGripResizesTheDialogAndEverythingFollows)
{
    showPumpsDrawings();
    ui.answerOnce(kSelectDialog, [&](plat::DialogDriver& d) {
        plat::Window& w = d.window();
        plat::UserInput user(w);
        const plat::Rect before = w.rect();
        // Reads the placement afresh on every call, so each check sees the layout after the latest
        // move. Values needed for comparison, such as the tree's width, are saved beforehand.
        const auto place = [&](int id) { return *d.control(id)->placement(); };
        const int treeWidth = place(kSelectTree).width();
        EXPECT_EQ(place(kSelectGrip).right, before.width);
        EXPECT_EQ(place(kSelectGrip).bottom, before.height);

        // The corner dragged 120 right and 80 down, in two moves.
        ASSERT_TRUE(user.mouse(kSelectGrip, plat::ControlEvent::kMouseDown, 5, 5, 1));
        // The positions are relative to the grip, which travels with the corner. From the press at
        // 5,5 a move to 65,45 adds 60 and 40; the grip is then under the mouse again, so the same
        // position adds 60 and 40 once more, 120 and 80 in all.
        ASSERT_TRUE(user.mouse(kSelectGrip, plat::ControlEvent::kMouseMove, 65, 45, 1));
        ASSERT_TRUE(user.mouse(kSelectGrip, plat::ControlEvent::kMouseMove, 65, 45, 1));
        ASSERT_TRUE(user.mouse(kSelectGrip, plat::ControlEvent::kMouseUp, 5, 5, 0));
        // A move after the release, with no button held, must not resize anything; the size is
        // read only after it.
        ASSERT_TRUE(user.mouse(kSelectGrip, plat::ControlEvent::kMouseMove, 50, 50, 0));
        const plat::Rect after = w.rect();
        EXPECT_EQ(after.width, before.width + 120);
        EXPECT_EQ(after.height, before.height + 80);
        EXPECT_EQ(place(kSelectGrip).right, after.width) << "the grip stays in the corner";
        EXPECT_EQ(place(kSelectGrip).bottom, after.height);
        EXPECT_EQ(place(plat::IDCANCEL).bottom, place(kSelectSearch).bottom) << "the buttons go down together";
        EXPECT_LE(place(plat::IDCANCEL).right, place(kSelectGrip).left);
        EXPECT_EQ(place(kSelectTree).width(), treeWidth) << "the tree's band keeps its width";
        EXPECT_EQ(place(kDocList).right, place(plat::IDCANCEL).right) << "the list takes the rest";
        EXPECT_LT(place(kDocList).bottom, place(kSelectSearch).top);

        // The border between the tree and the list moves along its row.
        ASSERT_TRUE(user.dragBar(kListBorder, 40));
        // What the tree gains the list gives up: its right edge stays in line with the Cancel
        // button while the tree grows by 40.
        EXPECT_EQ(place(kSelectTree).width(), treeWidth + 40);
        EXPECT_EQ(place(kDocList).right, place(plat::IDCANCEL).right);

        // Lower than the buttons: the bands have no height, never less.
        w.move({after.x, after.y, after.width, 30});
        EXPECT_EQ(place(kSelectTree).height(), 0);
        EXPECT_GE(place(kDocList).height(), 0);
        // Narrower than the buttons: OK keeps clear of the file button's place.
        w.move({after.x, after.y, 300, 300});
        EXPECT_GE(place(plat::IDOK).left, place(kSelectFiles).right + 12);
        d.press(plat::IDCANCEL);
    });
    plat::Variant list;
    LONG status = -1;
    // Option 0x2 brings in the file button, which the narrow case above measures the OK button
    // against.
    ASSERT_EQ(select(&list, 0x2, &status), S_OK);
    EXPECT_EQ(status, 2);
}

TEST_F(SelectDocuments, ALibraryOpenedInTheDialogShowsItsHomeNodeUnlessLeftOut)
{
    ASSERT_NO_FATAL_FAILURE(showPumpsDrawings());
    ASSERT_NO_FATAL_FAILURE(addValvesWithHomeSpecialFolders());
    // The expected texts are the home node followed by its special folders. With 0x100 the home
    // node itself is left out, and its folders with it, so nothing is expected under the library.
    const struct {
        INT flags;
        std::vector<std::string> children;
    } cases[] = {
        {0, {"Home of jsmith", "Checked-out Documents", "My Documents", "Work in Progress"}},
        {0x100, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> shown;
        ui.answerOnce(kSelectDialog, [&](plat::DialogDriver& d) {
            const plat::Control* tree = d.control(kSelectTree);
            const plat::TreeItem valves = d.treeItem(kSelectTree, {"Libraries", "Valves"});
            ASSERT_NE(valves, 0u);
            // No login answer is queued for this: Valves was handed over as logged in, so opening
            // it goes straight to its nodes.
            ASSERT_TRUE(d.expandTreeItem(kSelectTree, valves));
            for (plat::TreeItem home : tree->treeChildren(valves)) {
                shown.push_back(tree->treeItemText(home));
                for (plat::TreeItem special : tree->treeChildren(home))
                    shown.push_back(tree->treeItemText(special));
            }
            EXPECT_EQ(d.items(kViewCombo), (std::vector<std::string>{"Default View", "Engineering View"}))
                << "the library opened brings its views";
            d.press(plat::IDCANCEL);
        });
        plat::Variant list;
        LONG status = -1;
        ASSERT_EQ(select(&list, c.flags, &status), S_OK);
        EXPECT_EQ(shown, c.children) << std::hex << c.flags;
    }
    EXPECT_TRUE(desktop->control(kTree)->treeChildren(desktop->libraryNode("Valves")).empty())
        << "the desktop's tree stays as it was";
}

// A special folder chosen in the dialog is read again by the list's
// refresh button: the folder selected in the dialog's tree, whatever the
// desktop's own tree has selected (there, the library Pumps).
TEST_F(SelectDocuments, RefreshingASpecialFolderReadsTheFolderChosenInTheDialog)
{
    ASSERT_NO_FATAL_FAILURE(showPumpsDrawings());
    ASSERT_NO_FATAL_FAILURE(addValvesWithHomeSpecialFolders());
    // Each reading of a special folder shows the status window while it runs.
    const auto readings = [&] {
        // The script lists the windows seen so far, so this count only grows. The checks below
        // therefore compare differences and not totals.
        const std::vector<plat::SeenWindow> seen = ui.windows();
        return std::count_if(seen.begin(), seen.end(),
                             [](const plat::SeenWindow& w) { return w.templateId == VYXDMMSG_IDD_STATUS; });
    };
    ui.answerOnce(kSelectDialog, [&](plat::DialogDriver& d) {
        const std::vector<std::string> home{"Libraries", "Valves", "Home of jsmith"};
        // Valves is opened first because the opening is what puts the home node under it; only
        // then can the longer paths be found.
        ASSERT_TRUE(d.expandTreeItem(kSelectTree, d.treeItem(kSelectTree, {"Libraries", "Valves"})));
        ASSERT_TRUE(d.expandTreeItem(kSelectTree, d.treeItem(kSelectTree, home)));
        std::vector<std::string> path = home;
        path.push_back("Checked-out Documents");
        const plat::TreeItem checkedOut = d.treeItem(kSelectTree, path);
        ASSERT_NE(checkedOut, 0u);
        // Taken after the nodes are open, so a reading caused by opening them is not counted as
        // one caused by choosing the folder.
        const auto before = readings();
        ASSERT_TRUE(d.selectTreeItem(kSelectTree, checkedOut));
        // The messages are pumped before counting, so that a reading which was posted and not run
        // at once is included.
        plat::pumpMessages();
        const auto chosen = readings();
        EXPECT_EQ(chosen, before + 1) << "choosing the folder reads it";
        ASSERT_TRUE(d.press(kListRefresh));
        plat::pumpMessages();
        EXPECT_EQ(readings(), chosen + 1) << "the refresh reads it again";
        d.press(plat::IDCANCEL);
    });
    plat::Variant list;
    LONG status = -1;
    ASSERT_EQ(select(&list, 0, &status), S_OK);
}

TEST_F(SelectDocuments, TheFileButtonEndsForTheCallerOrAsksForFiles)
{
    showPumpsDrawings();
    ui.answerOnce(kSelectDialog, [&](plat::DialogDriver& d) { d.press(kSelectFiles); });
    plat::Variant list;
    LONG status = -1;
    ASSERT_EQ(select(&list, 0x2, &status), S_OK);
    EXPECT_EQ(status, 3) << "the caller chooses the files itself";

    const fs::path folder = qantest::freshFolder("chosen");
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before the file dialog is asked for it.
    std::ofstream(folder / "pump.dwg") << "x";
    ui.answerOnce(kSelectDialog, [&](plat::DialogDriver& d) { d.press(kSelectFiles); });
    ui.answerOnce(plat::kFileDialogTemplate, [&](plat::DialogDriver& d) {
        d.type(plat::kFileDialogName, (folder / "pump.dwg").string());
        d.press(plat::IDOK);
    });
    // 0x2 shows the button and 0x4 makes it open the file dialog, which runs nested in the
    // selection dialog. Without 0x4 the same press ended the dialog with status 3; now the status
    // is 4 and the full path comes back as the id.
    ASSERT_EQ(select(&list, 0x2 | 0x4, &status), S_OK);
    EXPECT_EQ(status, 4);
    EXPECT_EQ(itemIds(&list), std::vector<std::string>{(folder / "pump.dwg").string()});
}

// No scripted handler is queued here. A timer does the looking from within the dialog's own
// message loop, and also has to close the dialog, or the call would not return.
TEST_F(SelectDocuments, TheDialogIsDrawnWithEveryControlInPlace)
{
    showPumpsDrawings();
    ASSERT_TRUE(plat::gui::useQtView());
    int checked = 0;
    int resized = 0;
    // Looked at once the dialog is the active window (a busy machine may
    // take a while to show it).
    int waits = 0;
    std::function<void()> look = [&] {
        plat::Window* dialog = plat::windowFromHandle(plat::activeWindow());
        // Tries again every 100 ms and gives up on the 50th look, after about five seconds. The
        // checks below then fail on the missing dialog instead of waiting on.
        if ((dialog == nullptr || dialog->templateId() != kSelectDialog) && ++waits < 50) {
            QTimer::singleShot(100, look);
            return;
        }
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->templateId(), kSelectDialog);
        checked = qantest::checkWindowOnScreen(*dialog, QString(qantest::screenshotFolder()), "select-documents.png");
        // Dragged larger by its size grip, with the mouse on the drawn grip.
        QWidget* shown = plat::gui::widgetOfWindow(dialog->handle());
        // The view's widget is found by an object name built from the control's id, "control-254"
        // for the grip.
        QWidget* grip = shown ? shown->findChild<QWidget*>(QStringLiteral("control-%1").arg(kSelectGrip)) : nullptr;
        ASSERT_NE(grip, nullptr);
        EXPECT_TRUE(grip->isVisible());
        const QImage picture = grip->grab().toImage();
        EXPECT_NE(picture.pixel(picture.width() - 2, picture.height() - 2),
                  picture.pixel(1, 1)) << "the grip's dots are drawn in its corner";
        const plat::Rect before = dialog->rect();
        // The mouse at points of the screen: the grip moves under it.
        const QPoint start = grip->mapToGlobal(QPoint(6, 6));
        // The offset counts from the press, not from the last move. The local position is worked
        // out at every event, because the grip has moved with the corner since the one before.
        const auto mouse = [&](QEvent::Type type, QPoint moved, Qt::MouseButtons held) {
            const QPoint at = start + moved;
            QMouseEvent event(type, QPointF(grip->mapFromGlobal(at)), QPointF(at), Qt::LeftButton, held,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(grip, &event);
            // Lets the resize reach the widgets before the next event asks where the grip is.
            QCoreApplication::processEvents();
            plat::gui::refreshNow();
        };
        mouse(QEvent::MouseButtonPress, {0, 0}, Qt::LeftButton);
        mouse(QEvent::MouseMove, {100, 60}, Qt::LeftButton);
        mouse(QEvent::MouseMove, {140, 100}, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, {140, 100}, Qt::NoButton);
        plat::gui::refreshNow();
        // The offsets were 100,60 and then 140,100, both from the press, so the last one decides:
        // 140 and 100, not the sum of the two.
        EXPECT_EQ(dialog->rect().width, before.width + 140);
        EXPECT_EQ(dialog->rect().height, before.height + 100);
        EXPECT_EQ(shown->width(), before.width + 140);
        resized = qantest::checkWindowOnScreen(*dialog, QString(qantest::screenshotFolder()),
                                               "select-documents-resized.png");
        EXPECT_EQ(grip->geometry().bottomRight(), shown->rect().bottomRight()) << "the grip in the corner";
        // Posted and not sent, so the dialog ends only after this function has returned and the
        // widgets used above are no longer needed. It arrives as a cancel, hence status 2 below.
        plat::postMessage(dialog->handle(), plat::WM_COMMAND, plat::IDCANCEL);
    };
    // Has to be armed before the call, which does not return while the dialog is open.
    QTimer::singleShot(100, look);
    plat::Variant list;
    LONG status = -1;
    // An EXPECT where the other tests have an ASSERT: a failure here must not skip the line that
    // takes the view away again.
    EXPECT_EQ(select(&list, 0x2 | 0x4, &status), S_OK);
    plat::setWindowView(nullptr);
    EXPECT_GT(checked, 14) << "tree, list bar, list, the five buttons and the size grip";
    // The enlarged dialog must have as many controls on screen as the first picture, so none was
    // lost or pushed out by the resize.
    EXPECT_EQ(resized, checked);
    EXPECT_EQ(status, 2);
}

} // namespace
