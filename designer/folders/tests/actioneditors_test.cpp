// designer/folders/tests/actioneditors_test.cpp — the folder-action and
// security-action editors of the configuration utilities on a Holdfast
// library on disk: the kinds each owner offers, folders chosen through the
// folder dialog, entries replaced rather than doubled, apply then cancel,
// and access lists that push user and group entries out.

#include "designer/folders/clfrinternal.h"

#include "designer/cfgutil/vyxcfgutil.h"
#include "designer/core/tests/holdfastlib.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using designertest::LibraryList;

// The scripts find each dialog and its controls by these numbers, so they have to match the
// numbers the two editors use.
constexpr UINT kFolderEditor = 20400;
constexpr int kFolList = 20401;
constexpr int kFolAdd = 20402;
constexpr int kFolKind = 20407;
constexpr int kFolText = 20409;
constexpr int kFolFolder = 20410;
constexpr int kFolOk = 20416;
constexpr int kFolCancel = 20415;
constexpr UINT kSecurityEditor = 29700;
constexpr int kSecList = 29701;
constexpr int kSecAdd = 29702;
constexpr int kSecKind = 29707;
constexpr int kSecName = 29709;
constexpr int kSecUser = 29710;
constexpr int kSecAccessList = 29712;
constexpr int kSecLevel = 29714;
constexpr int kSecCancel = 29715;
constexpr int kSecApply = 29716;
constexpr int kSecOk = 29717;

// The kind is a bit field inside dwFlags, moved down first and masked afterwards, so the mask is
// the unshifted one. Flags of (1 << kCfgSecurityKindShift) | 1 give kind 1, with the low 1
// belonging to the user kind. Kind 0 marks an empty record.
LONG securityKind(const CfgSecurityAction& a) { return static_cast<LONG>((a.dwFlags >> kCfgSecurityKindShift) & kCfgSecurityKindMask); }
LONG levelOf(const CfgSecurityAction& a) { return static_cast<LONG>((a.dwFlags >> kCfgSecurityLevelShift) & kCfgSecurityLevelMask); }

class ActionEditors : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int repositories = 0;
        // A static handle is taken once, on the first test, and is kept while fixtures come and
        // go.
        static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");   // its trace logs live on
        ASSERT_TRUE(pinned);
        // The counter gives each test its own repository, actions_repository_1 and so on, so a
        // folder stored by one test cannot turn up in the list of another.
        designertest::holdfastLibrary(libraries, "actions_repository_" + std::to_string(++repositories));
        lib = libraries.at(0);
    }
    LibraryList libraries;
    ClientLib* lib = nullptr;
    qantest::UiScript ui;
};

TEST_F(ActionEditors, EachOwnerOffersItsFolderActionKinds)
{
    // Each pair is an action context and the number of kinds its owner offers: context 10 offers
    // five, 83 a single one. Context 7 offers none, yet the editor still opens.
    struct Case {
        LONG context;
        std::size_t kinds;
    } cases[] = {{10, 5}, {48, 5}, {15, 2}, {34, 2}, {83, 1}, {7, 0}};
    for (const Case& c : cases) {
        std::vector<CfgFolderAction> records(3);
        // One record has a kind and two are all zeroes, so the list is expected to show a single
        // row.
        records[0].dwFlags = 4;
        const std::vector<CfgFolderAction> before = records;
        // No case expects 99, so an editor that failed to open would fail the count check, even
        // for the context that expects 0.
        std::size_t offered = 99;
        ui.answerOnce(kFolderEditor, [&](plat::DialogDriver& d) {
            offered = d.items(kFolKind).size();
            EXPECT_EQ(d.items(kFolList).size(), 1u);
            d.press(kFolCancel);
        });
        EXPECT_EQ(vyxcfgutil_folderactionSet(1, c.context, 3, records.data(), lib, {}), E_FAIL) << c.context;
        EXPECT_EQ(offered, c.kinds) << "context " << c.context;
        EXPECT_EQ(std::memcmp(records.data(), before.data(), sizeof(CfgFolderAction) * 3), 0) << "cancel keeps the array";
    }
}

TEST_F(ActionEditors, FoldersChosenInTheFolderDialogBecomeActionsAndEmptyRecordsStayAsTheyWere)
{
    // A folder of the library to choose.
    DmObj* object = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeFolder, nullptr), S_OK);
    FolderId id{};
    vyxutil_utlSafeStrcpy(id.achLocalId, sizeof id.achLocalId, "8100");
    vyxutil_utlSafeStrcpy(id.achName, sizeof id.achName, "Released drawings");
    id.dwFlags = 2u << 1;
    // The folder's id record lies at byte 500 of the object and is copied there as raw bytes. The
    // object's header takes the local id as its name, while the name people see stays inside the
    // id record.
    std::memcpy(reinterpret_cast<BYTE*>(object) + 500, &id, sizeof id);
    vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, "8100");
    FolderLink root{};
    clfr::setPathFromBottomUp(&root, {clfr::suiteRootId(vyxLibTypeHoldfastMgr)});
    ASSERT_EQ(clfr::folderObjectCommand(lib, clfr::kFolderNew, root, object, nullptr, {}), S_OK);
    vyxdmobj_ObjectAllocFree(&object);

    // The vector holds three records but the call below passes a count of 2. The third lies behind
    // the end the editor is told about and shows whether it writes too far.
    std::vector<CfgFolderAction> records(3);
    records[0].dwFlags = 2;
    vyxutil_utlSafeStrcpy(records[0].achText, sizeof records[0].achText, "Incoming");
    records[2].dwReserved = 0x77;   // an empty record keeps what it holds
    // Both answers are queued before the editor is opened, because pressing kFolFolder brings up
    // the folder dialog while the editor's own script is still running.
    ui.answerOnce(clfr::kFolderDialog, [](plat::DialogDriver& d) {
        auto* dialog = d.as<clfr::FolderDialog>();
        const plat::TreeItem library = dialog->tree()->treeChild(dialog->tree()->treeRoot());
        dialog->loadChildren(library);
        const std::vector<plat::TreeItem> folders = dialog->tree()->treeChildren(library);
        ASSERT_EQ(folders.size(), 1u);
        dialog->runCommand(clfr::kCmdAddToChoice, folders[0]);
        d.press(clfr::kOkButton);
    });
    ui.answerOnce(kFolderEditor, [](plat::DialogDriver& d) {
        d.select(kFolKind, 0);   // file in folder
        d.press(kFolFolder);
        d.press(kFolAdd);
        // "Incoming" and the chosen folder make two rows, which fills the count of 2 passed to the
        // editor, so Add goes grey.
        EXPECT_EQ(d.items(kFolList).size(), 2u);
        EXPECT_FALSE(d.enabled(kFolAdd)) << "no room for a fourth";
        d.press(kFolOk);
    });
    ASSERT_EQ(vyxcfgutil_folderactionSet(1, 10, 2, records.data(), lib, {}), S_OK);
    // The first row of the kind list is stored as kind 1: row numbers start at 0, kinds at 1,
    // because 0 means an empty record.
    EXPECT_EQ(records[1].dwFlags & kCfgFolderActionKindMask, 1u);
    EXPECT_STREQ(records[1].achFolderId, "8100");
    EXPECT_STREQ(records[1].achText, "Released drawings");
    EXPECT_STREQ(records[0].achText, "Incoming");
    EXPECT_EQ(records[2].dwReserved, 0x77u) << "beyond the count nothing is written";
}

TEST_F(ActionEditors, AnActionAddedBetweenGapsTakesAFreeRecordAndOverwritesNone)
{
    std::vector<CfgFolderAction> records(3);
    records[0].dwFlags = 2;
    vyxutil_utlSafeStrcpy(records[0].achText, sizeof records[0].achText, "First");
    // Records 0 and 2 are in use and record 1 is the gap. Adding at the index given by the number
    // of rows, 2, would overwrite "Third"; the new action has to go to record 1.
    records[2].dwFlags = 2;
    vyxutil_utlSafeStrcpy(records[2].achText, sizeof records[2].achText, "Third");
    ui.answerOnce(kFolderEditor, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(kFolList).size(), 2u) << "the empty record is not shown";
        d.select(kFolKind, 1);   // file in a new folder
        d.type(kFolText, "Second");
        d.press(kFolAdd);
        EXPECT_EQ(d.items(kFolList).size(), 3u);
        d.press(kFolOk);
    });
    ASSERT_EQ(vyxcfgutil_folderactionSet(1, 10, 3, records.data(), lib, {}), S_OK);
    EXPECT_STREQ(records[0].achText, "First");
    EXPECT_STREQ(records[1].achText, "Second");
    EXPECT_STREQ(records[2].achText, "Third") << "the record after the gap is kept";
}

TEST_F(ActionEditors, AnotherLevelReplacesTheEntryAndApplyThenCancelKeepsTheApplied)
{
    std::vector<CfgSecurityAction> records(20);
    ui.answerOnce(kSecurityEditor, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(kSecKind).size(), 2u) << "a folder action's security offers kinds 1 and 2";
        EXPECT_EQ(d.items(kSecLevel).size(), 4u) << "levels 0 to 3";
        EXPECT_FALSE(d.visible(kSecAccessList));
        d.type(kSecName, "Engineers");
        d.select(kSecLevel, 1);
        d.press(kSecAdd);
        // Names are compared without regard to case, so this is the same group as "Engineers". The
        // replacement brings its own spelling and level, which is why the record later reads
        // "engineers" at level 3.
        d.type(kSecName, "engineers");
        d.select(kSecLevel, 3);
        d.press(kSecAdd);
        EXPECT_EQ(d.items(kSecList).size(), 1u) << "the same group at another level replaces its entry";
        d.press(kSecApply);
        d.press(kSecCancel);
    });
    // Apply writes into the caller's array at once and the Cancel after it still returns E_FAIL. A
    // caller must therefore not take E_FAIL to mean that the array is unchanged.
    EXPECT_EQ(vyxcfgutil_securityactionSet(1, kCfgActionContextFolderAction, 20, records.data(), lib, {}), E_FAIL);
    EXPECT_EQ(securityKind(records[0]), 1);
    EXPECT_STREQ(records[0].achName, "engineers");
    EXPECT_EQ(levelOf(records[0]), 3);
    // The script presses no user or access list button, so the entries are groups, stored as user
    // kind 2.
    EXPECT_EQ(records[0].dwFlags & kCfgSecurityUserKindMask, 2u);
    EXPECT_EQ(securityKind(records[1]), 0);
}

TEST_F(ActionEditors, AnAccessListInAHoldfastLibraryPushesUserEntriesOut)
{
    std::vector<CfgSecurityAction> records(4);
    // A user entry: action kind 1 in the shifted field and user kind 1 in the low bits.
    records[0].dwFlags = (1u << kCfgSecurityKindShift) | 1u;
    vyxutil_utlSafeStrcpy(records[0].achName, sizeof records[0].achName, "alice");
    // Other bits stay set while the kind is cleared, so the record counts as empty although
    // dwFlags is not zero. The list shows alice alone, and OK later writes this record back as
    // zero.
    records[2].dwFlags = 0x1234u & ~(kCfgSecurityKindMask << kCfgSecurityKindShift);   // empty: no kind
    ui.answerOnce(kSecurityEditor, [](plat::DialogDriver& d) {
        EXPECT_TRUE(d.visible(kSecAccessList));
        // Access lists are already the choice when the editor opens, yet alice is still listed. It
        // is the act of choosing them that takes user entries out, so the script goes to users
        // first and then back.
        EXPECT_EQ(d.checked(kSecAccessList), plat::BST_CHECKED);
        EXPECT_EQ(d.items(kSecList).size(), 1u);
        d.press(kSecUser);
        EXPECT_EQ(d.items(kSecList).size(), 1u) << "user entries stay while users are chosen";
        d.press(kSecAccessList);
        EXPECT_TRUE(d.items(kSecList).empty()) << "choosing access lists takes the user entries out";
        d.type(kSecName, "Managers");
        d.press(kSecAdd);
        d.press(kSecOk);
    });
    ASSERT_EQ(vyxcfgutil_securityactionSet(1, 10, 4, records.data(), lib, {}), S_OK);
    // With alice gone record 0 is free again, and the access list entry takes it with user kind 3.
    EXPECT_STREQ(records[0].achName, "Managers");
    EXPECT_EQ(records[0].dwFlags & kCfgSecurityUserKindMask, 3u);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(records[static_cast<std::size_t>(i)].dwFlags, 0u) << "written back as zeroes: " << i;
}

TEST(ActionDisplayTexts, KindsOutsideTheirRangeHaveNoText)
{
    char text[256] = "unchanged";
    // The two functions treat a refused kind differently: this one leaves the buffer as it was,
    // while the security one empties it. A caller cannot count on the old text surviving an
    // E_FAIL.
    EXPECT_EQ(vyxcfgutil_folderactionGetDisplayString(text, 6), E_FAIL);
    EXPECT_STREQ(text, "unchanged");
    EXPECT_EQ(vyxcfgutil_securityactionGetDisplayString(text, 18), E_FAIL);
    EXPECT_STREQ(text, "");
    // S_OK does not promise a text: here and for user type 9 below the call succeeds and the
    // buffer is empty.
    EXPECT_EQ(vyxcfgutil_securityactionGetAccessLevelDisplayString(text, 2, vyxLibTypeHoldfastMgr, 10), S_OK);
    EXPECT_STREQ(text, "") << "Holdfast names its levels itself outside folder actions";
    EXPECT_EQ(vyxcfgutil_securityactionGetUserTypeDisplayString(text, 9), S_OK);
    EXPECT_STREQ(text, "");
}

}  // namespace
