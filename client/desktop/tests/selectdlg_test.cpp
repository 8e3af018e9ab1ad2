// client/desktop/tests/selectdlg_test.cpp — the document selection dialog
// as another program's user meets it: SelectDocuments called through the
// desktop's interface, the dialog answered through its controls, and what
// the caller gets back; its picture rendered by the Qt view.

#include "client/desktop/tests/desktoptest.h"
#include "client/desktop/tests/resultrows.h"
#include "core/objects/session/docid.h"
#include "platform/filedialog.h"
#include "platform/gui/qtview.h"
#include "platform/windowview.h"
#include "tests/support/screen_check.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using namespace qandsk;
using namespace desktoptest;
namespace fs = std::filesystem;

constexpr UINT kSelectDialog = 14700;
constexpr int kSelectTree = 250;
constexpr int kSelectList = 223;
constexpr int kSelectSearch = 14701;
constexpr int kSelectPowerSearch = 14702;
constexpr int kSelectFiles = 14703;
constexpr UINT kSelectErrorDialog = 13760;
constexpr UINT kLoginDialog = 15200;   // the client commands' login of a Holdfast library
constexpr int kSelectErrorOk = 13766;

plat::Variant selectableRecord(Record lib)
{
    LibSession& s = lib->session;
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
    setText(s.hdr.achName, lib->login.hdr.achName);
    setText(s.holdfast.achUser, "jsmith");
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
        writeLibraryList("Select", {{"Pumps"}, {"Valves"}});
        writeLibrarySettings("Pumps");   // its view: Title and Status
        desktop = std::make_unique<Desktop>();
        plat::holdKey(0x10, true);
        ASSERT_EQ(desktop->start("Select"), S_OK);
        plat::holdKey(0x10, false);
    }
    // The desktop's current library Pumps, logged in, listing three drawings.
    void showPumpsDrawings()
    {
        ASSERT_EQ(desktop->desktop->SetClientLibrary(selectableRecord(desktop->record("Pumps")), plat::VARIANT_TRUE), S_OK);
        plat::pumpMessages();
        plat::Variant search;
        DmObj* object = nullptr;
        ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr), S_OK);
        vyxdmobj_ObjectWriteToVariant(&search, object);
        vyxdmobj_ObjectAllocFree(&object);
        plat::Variant rows;
        writeRows(&rows, {"P-100", "P-200", "P-300"});
        ASSERT_EQ(desktop->desktop->LoadSearchAndResults(&search, &rows), S_OK);
        ASSERT_EQ(desktop->control(kDocList)->itemCount(), 3);
    }
    HRESULT select(VARIANT* docList, INT flags, LONG* status, std::string* library = nullptr, LONG maxDocs = 0,
                   INT docListType = 0)
    {
        BSTR name = nullptr;
        const HRESULT hr = desktop->desktop->SelectDocuments(docList, maxDocs, nullptr, nullptr, status, flags,
                                                            docListType, library ? &name : nullptr, 0);
        if (library && name)
            *library = plat::bstrToUtf8(name);
        plat::SysFreeString(name);
        return hr;
    }

    qantest::UiScript ui;
    std::unique_ptr<Desktop> desktop;   // made once the classes are registered
};

TEST_F(SelectDocuments, WithoutACurrentLibraryTheCurrentLibraryOptionIsRefusedBeforeTheDialog)
{
    ui.answerMessageBoxes(plat::IDOK);
    bool shown = false;
    ui.answer(kSelectDialog, [&](plat::DialogDriver& d) {
        shown = true;
        d.press(plat::IDCANCEL);
    });
    plat::Variant list;
    LONG status = -1;
    EXPECT_EQ(select(&list, 0x200, &status), E_FAIL);
    EXPECT_FALSE(shown);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].text, "Please select a library in the desktop first.");
    EXPECT_EQ(status, -1) << "left as it was";
    EXPECT_EQ(desktop->desktop->SelectDocuments(nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, 0), E_POINTER);
}

TEST_F(SelectDocuments, ChosenRowsGoBackAsDocumentIdsAndCancelLeavesTheListAlone)
{
    showPumpsDrawings();
    std::string title;
    ui.answerOnce(kSelectDialog, [&](plat::DialogDriver& d) {
        title = d.caption();
        EXPECT_EQ(d.items(kSelectList).size(), 3u) << "the desktop's rows, copied";
        // The view's columns after the state column, from the copy's list state.
        EXPECT_EQ(d.control(kSelectList)->itemText(1, 1), "Title P-200");
        ASSERT_EQ(d.control(kSelectList)->columnCount(), 3) << "the desktop's view, copied";
        EXPECT_EQ(d.control(kSelectList)->column(1)->text, "Document Title");
        ASSERT_TRUE(d.selectItems(kSelectList, {0, 2}));
        d.press(plat::IDOK);
    });
    plat::Variant list;
    LONG status = -1;
    std::string library;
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
        d.select(kSelectList, 1);
        d.press(plat::IDCANCEL);
    });
    plat::Variant untouched;
    status = -1;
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
    ASSERT_EQ(select(&limited, 0x1, &status, nullptr, 2), S_OK);
    EXPECT_EQ(itemIds(&limited).size(), 2u);

    // A double click on a document row chooses it, without status or name asked for.
    ui.answerOnce(kSelectDialog, [&](plat::DialogDriver& d) { d.doubleClick(kSelectList, 1); });
    plat::Variant picked;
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
        Shown seen;
        int filesLeft = -1;
        int searchLeft = -1;
        ui.answerOnce(kSelectDialog, [&](plat::DialogDriver& d) {
            seen.tree = d.visible(kSelectTree);
            seen.search = d.visible(kSelectSearch);
            seen.powerSearch = d.visible(kSelectPowerSearch);
            seen.files = d.visible(kSelectFiles);
            const plat::Control* tree = d.control(kSelectTree);
            for (plat::TreeItem top : tree->treeChildren(0))
                for (plat::TreeItem library : tree->treeChildren(top))
                    seen.libraries.push_back(tree->treeItemText(library));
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
    writeRows(&rows, {"P-100", "Open pumps.Vxl"});
    ASSERT_EQ(desktop->desktop->LoadSearchAndResults(&search, &rows), S_OK);
    bool stayed = false;
    ui.answerOnce(kSelectDialog, [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.doubleClick(kSelectList, 1));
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
    ui.answerOnce(kLoginDialog, [&](plat::DialogDriver& d) {
        loginCaption = d.caption();
        d.press(plat::IDCANCEL);
    });
    bool searchEnabled = true;
    ui.answerOnce(kSelectDialog, [&](plat::DialogDriver& d) {
        const plat::TreeItem valves = d.treeItem(kSelectTree, {"Libraries", "Valves"});
        ASSERT_NE(valves, 0u);
        EXPECT_EQ(d.control(kSelectList)->itemCount(), 3);
        d.expandTreeItem(kSelectTree, valves);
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

TEST_F(SelectDocuments, TheFileButtonEndsForTheCallerOrAsksForFiles)
{
    showPumpsDrawings();
    ui.answerOnce(kSelectDialog, [&](plat::DialogDriver& d) { d.press(kSelectFiles); });
    plat::Variant list;
    LONG status = -1;
    ASSERT_EQ(select(&list, 0x2, &status), S_OK);
    EXPECT_EQ(status, 3) << "the caller chooses the files itself";

    const fs::path folder = qantest::freshFolder("chosen");
    std::ofstream(folder / "pump.dwg") << "x";
    ui.answerOnce(kSelectDialog, [&](plat::DialogDriver& d) { d.press(kSelectFiles); });
    ui.answerOnce(plat::kFileDialogTemplate, [&](plat::DialogDriver& d) {
        d.type(plat::kFileDialogName, (folder / "pump.dwg").string());
        d.press(plat::IDOK);
    });
    ASSERT_EQ(select(&list, 0x2 | 0x4, &status), S_OK);
    EXPECT_EQ(status, 4);
    EXPECT_EQ(itemIds(&list), std::vector<std::string>{(folder / "pump.dwg").string()});
}

TEST_F(SelectDocuments, TheDialogIsDrawnWithEveryControlInPlace)
{
    showPumpsDrawings();
    ASSERT_TRUE(plat::gui::useQtView());
    int checked = 0;
    // Looked at once the dialog is the active window (a busy machine may
    // take a while to show it).
    int waits = 0;
    std::function<void()> look = [&] {
        plat::Window* dialog = plat::windowFromHandle(plat::activeWindow());
        if ((dialog == nullptr || dialog->templateId() != kSelectDialog) && ++waits < 50) {
            QTimer::singleShot(100, look);
            return;
        }
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->templateId(), kSelectDialog);
        checked = qantest::checkWindowOnScreen(*dialog, QStringLiteral(QAN_SCREENSHOT_DIR), "select-documents.png");
        plat::postMessage(dialog->handle(), plat::WM_COMMAND, plat::IDCANCEL);
    };
    QTimer::singleShot(100, look);
    plat::Variant list;
    LONG status = -1;
    EXPECT_EQ(select(&list, 0x2 | 0x4, &status), S_OK);
    plat::setWindowView(nullptr);
    EXPECT_GT(checked, 8) << "tree, view bar, labels, list and the five buttons";
    EXPECT_EQ(status, 2);
}

} // namespace
