// designer/folders/tests/view/folders_view_test.cpp — the folder dialogs and
// the action editors as people see them: each opened on a Holdfast library
// on disk, shown by the Qt view under the offscreen platform, saved as a
// picture, its controls inside the dialog, apart from each other and with
// their texts whole.

#include "designer/folders/clfrinternal.h"

#include "designer/cfgutil/vyxcfgutil.h"
#include "designer/core/tests/holdfastlib.h"
#include "platform/gui/qtview.h"
#include "platform/window.h"
#include "platform/windowview.h"
#include "tests/support/screen_check.h"
#include "tests/support/x_controls.h"

#include <QApplication>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The display the dialogs show on, through which the person's clicks come.
const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new qantest::QtOnVirtualDisplay);

using designertest::LibraryList;

// Opens one modal dialog through open(); once it is on the screen, prepare
// runs on it, then it is checked, saved as file and cancelled.
void dialogOnScreen(const char* file, UINT templateId, const std::function<void()>& open,
                    const std::function<void(plat::Dialog&)>& prepare = {})
{
    // Stays false when the callback never runs or leaves early at its assert, so the check after
    // open() also catches a dialog that did not come up.
    bool checked = false;
    // Queued before open(), because a modal dialog holds the caller until it ends: the timer fires
    // from the dialog's own event loop. The captured references stay valid, as open() returns
    // before this function does.
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow()));
        ASSERT_NE(dialog, nullptr) << file;
        EXPECT_EQ(dialog->templateId(), templateId) << file;
        // An ASSERT that fails inside prepare leaves only prepare, so the dialog is still pictured
        // and cancelled afterwards.
        if (prepare)
            prepare(*dialog);
        EXPECT_GT(qantest::checkWindowOnScreen(*dialog, QString(qantest::screenshotFolder()), file), 1) << file;
        checked = true;
        // Ends the modal loop, which lets open() return. Whatever reads the controls has to run
        // before this.
        dialog->endDialog(plat::IDCANCEL);
    });
    open();
    EXPECT_TRUE(checked) << file << " never showed";
}

// The path of the library's suite root, below which the tests' folders go.
FolderLink suiteRoot()
{
    FolderLink root{};
    clfr::setPathFromBottomUp(&root, {clfr::suiteRootId(vyxLibTypeHoldfastMgr)});
    return root;
}

// Creates a folder below parent and returns its id, which callers append to a path or hand to the
// properties dialog. A failed command is recorded with EXPECT, since ASSERT cannot be used in a
// function that returns a value, so the object is still freed.
FolderId makeFolder(ClientLib* lib, const FolderLink& parent, const char* localId, const char* name)
{
    DmObj* object = nullptr;
    vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeFolder, nullptr);
    FolderId id{};
    id.lLibType = vyxLibTypeHoldfastMgr;
    // Gives 4: the value 2 placed from bit 1 up, with bit 0 left clear.
    id.dwFlags = 2u << 1;
    vyxutil_utlSafeStrcpy(id.achLocalId, sizeof id.achLocalId, localId);
    vyxutil_utlSafeStrcpy(id.achName, sizeof id.achName, name);
    // The offset counts bytes, hence the cast; on a DmObj pointer, 500 would step over 500 whole
    // objects. The id is copied as it is now, so its fields must be filled in before this line.
    std::memcpy(reinterpret_cast<BYTE*>(object) + 500, &id, sizeof id);
    // The header's name takes the local id, such as "9100"; the readable name travels inside the
    // id copied above.
    vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, localId);
    EXPECT_EQ(clfr::folderObjectCommand(lib, clfr::kFolderNew, parent, object, nullptr, {}), S_OK) << name;
    vyxdmobj_ObjectAllocFree(&object);
    return id;
}

// The dialogs share one library, so the order of the steps counts: folders and access entries made
// early are what later dialogs show and check.
TEST(FolderDialogsOnScreen, EveryDialogLaysOutItsControls)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start";
    static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");   // its trace logs live on
    ASSERT_TRUE(pinned);
    LibraryList libraries;
    designertest::holdfastLibrary(libraries, "folders_view_repository");
    ClientLib* lib = libraries.at(0);
    const FolderLink root = suiteRoot();
    const FolderId contracts = makeFolder(lib, root, "9100", "Contracts");
    makeFolder(lib, root, "9200", "Drawings");
    FolderLink below = root;
    // Appends to a copy of the root path: the node goes in at the old count, then the count grows
    // by one. root itself is unchanged, so folders made with it later still land beside Contracts.
    below.aNodes[below.lNodeCount++] = contracts;
    makeFolder(lib, below, "9110", "Suppliers");
    // The security tab checked further down needs this entry on Contracts.
    clfr::folderAccessCommand(lib, vyxDmCfgCmdAdd, contracts, vyxDmObjTypeGroupCfg, "Engineers", 2, {});

    // The path in below ends at Contracts, so that folder has to be selected, not its subfolder
    // Suppliers.
    dialogOnScreen("folders-admin.png", clfr::kFolderDialog, [&] { vyxFolderAdminCmd(&libraries.list, 0, &below, {}); },
                   [](plat::Dialog& d) {
                       auto* dialog = dynamic_cast<clfr::FolderDialog*>(&d);
                       ASSERT_NE(dialog, nullptr);
                       EXPECT_NE(dialog->tree()->treeSelection(), 0u) << "the caller's folder is opened";
                       EXPECT_EQ(dialog->tree()->treeItemText(dialog->tree()->treeSelection()), "Contracts");
                   });
    utlVyxList ids{};
    vyxdmobj_FolderIdListCreate(&ids, 0);
    dialogOnScreen("folders-choose.png", clfr::kFolderDialog,
                   [&] { vyxFolderSelectCmd(&ids, lib, nullptr, kFolderReadLibrary, 1, {}); },
                   [](plat::Dialog& d) {
                       auto* dialog = dynamic_cast<clfr::FolderDialog*>(&d);
                       // The tree has the library as first child of its root, and the folders one
                       // level below that.
                       const plat::TreeItem library = dialog->tree()->treeChild(dialog->tree()->treeRoot());
                       const std::vector<plat::TreeItem> folders = dialog->tree()->treeChildren(library);
                       ASSERT_FALSE(folders.empty());
                       dialog->tree()->selectTreeItem(folders[0]);
                       // Runs before the picture is taken, so the dialog is checked with a folder
                       // already added.
                       dialog->runCommand(clfr::kCmdAddToChoice, folders[0]);
                   });
    vyxdmobj_FolderIdListFree(&ids);

    // The results of File in folder name each folder whole: the folder
    // column once kept the width the view gives a column, and
    // "Correspondence" showed as "Corresponde...".
    makeFolder(lib, root, "9300", "Correspondence");
    utlVyxList docs{};
    vyxdmobj_DocIdListCreate(&docs, 0);
    dialogOnScreen("folders-assign-results.png", clfr::kFolderDialog,
                   [&] { vyxFolderAssignCmd(&docs, lib, 0, nullptr, kFolderReadLibrary, 5, {}); },
                   [](plat::Dialog& d) {
                       auto* dialog = dynamic_cast<clfr::FolderDialog*>(&d);
                       const plat::TreeItem library = dialog->tree()->treeChild(dialog->tree()->treeRoot());
                       int listed = 0;
                       // The first matching folder gets kCmdAssign and raises listed to 1, the
                       // second gets kCmdUnassign and raises it to 2. Others, such as Drawings,
                       // are passed over. Both commands should leave a row in the results, which
                       // gives the two rows expected below.
                       for (const plat::TreeItem folder : dialog->tree()->treeChildren(library))
                           if (const std::string name = dialog->tree()->treeItemText(folder);
                               name == "Correspondence" || name == "Contracts") {
                               dialog->runCommand(listed++ ? clfr::kCmdUnassign : clfr::kCmdAssign, folder);
                           }
                       ASSERT_EQ(listed, 2);
                       auto* results =
                           qobject_cast<QTreeView*>(plat::gui::widgetOfControl(d.handle(), clfr::kResultList));
                       ASSERT_NE(results, nullptr);
                       EXPECT_EQ(qantest::checkListTextsShown(results, "folders-assign-results.png"), 2);
                       // Nothing waits for it: the button only closes.
                       EXPECT_EQ(d.itemText(clfr::kOkButton), "Close");
                   });
    vyxdmobj_DocIdListFree(&docs);

    // No folder is passed, as it does not exist yet; root is the place it would go.
    dialogOnScreen("folders-new.png", 2330,
                   [&] { clfr::runFolderProperties(clfr::kPropertiesNew, lib, root, nullptr, false, {}); });
    dialogOnScreen("folders-view-security.png", 2330,
                   [&] { clfr::runFolderProperties(clfr::kPropertiesView, lib, root, &contracts, false, {}); },
                   [](plat::Dialog& d) {
                       EXPECT_TRUE(qantest::chooseTabAt(d, 2331, 1)) << "the security tab";
                       EXPECT_TRUE(d.control(2380)->isVisible());
                       // At least one, not exactly one: the test relies only on the Engineers
                       // entry it added.
                       EXPECT_GE(d.control(2380)->itemCount(), 1) << "the group's entry";
                   });
    // Contracts holds Suppliers, so the question is asked about a folder that has a subfolder.
    dialogOnScreen("folders-delete-question.png", 2300,
                   [&] { clfr::deleteWithSubfolders(lib, below, true, {}); });
    dialogOnScreen("folders-move-or-copy.png", 2310, [] { clfr::askMoveOrCopy({}); });

    // Only the first entry is filled, the others stay zeroed. The 5 passed to the dialog must
    // match this size, as must the 20 for the security actions.
    std::vector<CfgFolderAction> actions(5);
    actions[0].dwFlags = 2;
    vyxutil_utlSafeStrcpy(actions[0].achText, sizeof actions[0].achText, "Incoming");
    dialogOnScreen("action-folders.png", 20400,
                   [&] { vyxcfgutil_folderactionSet(1, 10, 5, actions.data(), lib, {}); });
    std::vector<CfgSecurityAction> security(20);
    // Packs three values into one word: 1 at the kind shift, 2 at the level shift, and 2 in the
    // low bits.
    security[0].dwFlags = (1u << kCfgSecurityKindShift) | 2u | (2u << kCfgSecurityLevelShift);
    vyxutil_utlSafeStrcpy(security[0].achName, sizeof security[0].achName, "Engineers");
    dialogOnScreen("action-security.png", 29700, [&] {
        vyxcfgutil_securityactionSet(1, kCfgActionContextFolderAction, 20, security.data(), lib, {});
    });
    // Comes after the last dialog, which still needs the Qt view, and keeps that view from staying
    // set for later tests.
    plat::setWindowView(nullptr);
}

// The folder's properties open with the keyboard on the name: what the
// person types at once, through the X server, is the name of a new folder,
// a copy or a rename. A delete keeps it off the name, which it does not
// change.
TEST(FolderDialogsOnScreen, TheNameTypedAsThePropertiesOpenIsTheFoldersName)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start";
    constexpr int kName = 2333;
    LibraryList libraries;
    // Uses a repository name of its own, apart from the other test's.
    designertest::holdfastLibrary(libraries, "folders_typed_repository");
    ClientLib* lib = libraries.at(0);
    const FolderLink root = suiteRoot();
    const FolderId contracts = makeFolder(lib, root, "9300", "Contracts");
    const struct Case {
        const char* what;
        LONG mode;
        const FolderId* folder;
        bool typedIntoName;
    } cases[] = {
        {"new", clfr::kPropertiesNew, nullptr, true},
        {"copy", clfr::kPropertiesCopy, &contracts, true},
        {"rename", clfr::kPropertiesView, &contracts, true},
        {"delete", clfr::kPropertiesDelete, &contracts, false},
    };
    for (const Case& c : cases) {
        // Keeps this text if the callback stops early; it does not contain "Archive", so the cases
        // that expect typing then fail below as well.
        std::string named = "(none)";
        // The temporary string behind c_str() lives until the whole call ends, so the name is
        // valid while the dialog is open.
        dialogOnScreen((std::string("folders-typed-") + c.what + ".png").c_str(), 2330,
                       [&] { clfr::runFolderProperties(c.mode, lib, root, c.folder, false, {}); },
                       [&](plat::Dialog& d) {
                           QWidget* name = plat::gui::widgetOfControl(d.handle(), kName);
                           ASSERT_NE(name, nullptr) << c.what;
                           // Keys sent through the X server go to whichever window has the
                           // keyboard, so typing waits for it to arrive.
                           qantest::waitFor([&] { return qantest::keyboardOnWindowByX(name); }, 10);
                           ASSERT_TRUE(qantest::typeByX("Archive")) << c.what;
                           // Read here because dialogOnScreen ends the dialog after this callback.
                           named = d.control(kName)->text();
                       });
        // Looks for the typed text anywhere, since a copy or rename may start with a name already
        // in the field. For delete, a text of "Contracts" gives false, which matches
        // typedIntoName.
        EXPECT_EQ(named.find("Archive") != std::string::npos, c.typedIntoName) << c.what << ": " << named;
    }
    plat::setWindowView(nullptr);
}

}  // namespace
