// designer/folders/tests/folders_test.cpp — the folder dialog: its filters,
// paths and assignment record; and on a Holdfast library on disk, folders
// made, copied and moved through the dialog, a move whose copy fails, a
// drop that would make a path of 16 folders, the choices of modes 218 to
// 220, and access entries replaced rather than doubled.

#include "designer/folders/clfrinternal.h"

#include "designer/core/tests/holdfastlib.h"
#include "platform/viewservices.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace clfr;
using designertest::LibraryList;

// Numbers of the dialogs and controls the scripts answer; they have to agree with those of the
// folder dialogs.
constexpr UINT kPropertiesDialog = 2330;
constexpr UINT kDropQuestion = 2310;
constexpr int kDropMove = 2312;
constexpr int kDropCopy = 2313;
constexpr int kName = 2333;
constexpr int kApply = 2341;
constexpr int kClose = 2340;
constexpr int kDescription = 2339;
constexpr int kAccessList = 2380;
constexpr int kAccessLevel = 2387;
constexpr int kAddAccess = 2388;

// Everything not passed in stays zero, so the result has no flags, no kind and no access level
// until a test sets them. Empty strings are allowed and are used for a folder without a name or a
// container without a local id.
FolderId plainId(const char* localId, const char* name, LONG libType = vyxLibTypeHoldfastMgr)
{
    FolderId id{};
    id.lLibType = libType;
    vyxutil_utlSafeStrcpy(id.achLocalId, sizeof id.achLocalId, localId);
    vyxutil_utlSafeStrcpy(id.achName, sizeof id.achName, name);
    return id;
}

// Wraps an id as the tree holds it, together with the user's access level. Level 0 means no
// access, which hides the folder under every filter tested here.
DesktopFolder entry(const FolderId& id, LONG level)
{
    DesktopFolder f{};
    f.folder = id;
    setAccessLevel(f, level);
    return f;
}

// ---- Rules without a library ---------------------------------------------------------------

TEST(FolderFilters, EachFilterShowsItsKindsOfContainer)
{
    // A container of the repository itself, told apart from a suite folder by the
    // kFolderIdRepository flag, with its kind in dwKind.
    FolderId native = plainId("", "Cabinet", vyxLibTypeVelcorDoc);
    native.dwFlags = kFolderIdRepository;
    native.dwKind = 1;
    FolderId smart = plainId("200", "Smart");
    const DWORD smartKind = 1;
    // For a suite folder the kind is the word at byte 4 of the id record, where 1 makes it a smart
    // folder. It is written as bytes at that offset.
    std::memcpy(reinterpret_cast<BYTE*>(&smart) + 4, &smartKind, sizeof smartKind);
    const FolderId plain = plainId("100", "Plain");
    // The position in shown is the filter number. The smart folder's row is true at 0, 1 and 4, so
    // filters 2, 3 and 5 hide it; filter 5 shows the plain folder and the native container
    // instead.
    struct Case {
        const char* what;
        DesktopFolder folder;
        bool shown[6];   // filters 0 to 5
    } cases[] = {
        {"native container", entry(native, 2), {true, false, true, false, false, true}},
        {"smart folder", entry(smart, 2), {true, true, false, false, true, false}},
        {"plain folder", entry(plain, 2), {true, true, false, true, false, true}},
        {"no access", entry(plain, 0), {false, false, false, false, false, false}},
        {"no name", entry(plainId("101", ""), 3), {false, false, false, false, false, false}},
    };
    for (const Case& c : cases)
        for (LONG filter = 0; filter <= 5; ++filter)
            EXPECT_EQ(filterShows(c.folder, filter), c.shown[filter]) << c.what << ", filter " << filter;
    // Which sources a filter reads must fit what it shows. Filters 0 and 5 read both the
    // repository and the suite, 2 reads the repository alone, and 1, 3 and 4 read the suite alone.
    // That agrees with the table, where no suite folder shows under filter 2.
    for (LONG filter = 0; filter <= 5; ++filter) {
        EXPECT_EQ(filterReadsRepository(filter), filter == 0 || filter == 2 || filter == 5) << filter;
        EXPECT_EQ(filterReadsSuite(filter), filter != 2) << filter;
    }
}

TEST(FolderPaths, KeepTheFifteenNearestAndRefuseASixteenthLevel)
{
    // The ids run from "16" down to "1", nearest folder first, while a stored path has its root
    // first. Turning the list round and keeping the 15 nearest puts "2" in slot 0 and "16" in slot
    // 14; "1" is dropped.
    std::vector<FolderId> nearestFirst;
    for (int i = 16; i >= 1; --i)
        nearestFirst.push_back(plainId(std::to_string(i).c_str(), ("F" + std::to_string(i)).c_str()));
    FolderLink path{};
    setPathFromBottomUp(&path, nearestFirst);
    ASSERT_EQ(path.lNodeCount, 15);
    EXPECT_STREQ(path.aNodes[0].achLocalId, "2") << "the root falls off a path deeper than 15";
    EXPECT_STREQ(path.aNodes[14].achLocalId, "16") << "the node itself is last";

    FolderLink source{};
    // The list is given bottom up, so "Moved" becomes the last node of the path, and the last node
    // is what a drop carries to its new place.
    setPathFromBottomUp(&source, {plainId("77", "Moved"), suiteRootId(vyxLibTypeHoldfastMgr)});
    FolderLink made{};
    EXPECT_FALSE(dropPath(&made, path, source)) << "a drop below a full path would make 16 levels";
    // Lowering the count by one makes the node in slot 13 the target. The moved folder then takes
    // slot 14, the last that a path of 15 has.
    path.lNodeCount = 14;
    ASSERT_TRUE(dropPath(&made, path, source));
    EXPECT_EQ(made.lNodeCount, 15);
    EXPECT_STREQ(made.aNodes[14].achLocalId, "77");
    FolderLink empty{};
    // A source path without nodes names no folder to drop, so it is refused even though the target
    // has room.
    EXPECT_FALSE(dropPath(&made, path, empty));
}

TEST(FolderAssignment, TheCommandRecordCarriesCommandTwentyAndTheFolder)
{
    // The library record is zeroed except for its type. Building the command needs no session, so
    // the record can be examined without a repository.
    ClientLib lib{};
    lib.session.hdr.libType = vyxLibTypeHoldfastMgr;
    const FolderId folder = plainId("123", "Contracts");
    for (bool assign : {true, false}) {
        CommandPtr cmd = assignmentCommand(&lib, assign, folder);
        ASSERT_TRUE(cmd);
        // The words are read at their byte offsets in the record. The code at 3832 takes four
        // bytes and the folder id follows it directly at 3836.
        const auto* bytes = reinterpret_cast<const BYTE*>(cmd.get());
        DWORD flags = 0, action = 0;
        LONG code = 0;
        std::memcpy(&flags, bytes + 504, 4);
        std::memcpy(&action, bytes + 1264, 4);
        std::memcpy(&code, bytes + 3832, 4);
        EXPECT_EQ(cmd->cmdId, 20);
        EXPECT_EQ(action & 0xFF, 20u) << "the action word names the command too";
        // The mask 0x1823 picks out bits 0, 1, 5, 11 and 12. Bits outside it are not checked and
        // may change without failing this test.
        EXPECT_EQ(flags & 0x1823u, 0x1803u) << "bits 0, 1, 11 and 12 set, bit 5 clear";
        // Assigning and removing share command 20 and differ in this code: 3 files the document in
        // the folder, 9 takes it out.
        EXPECT_EQ(code, assign ? 3 : 9);
        EXPECT_EQ(std::memcmp(bytes + 3836, &folder, sizeof folder), 0);
    }
}

TEST(FolderAccessRows, AnotherLevelForTheSameNameReplacesTheEntry)
{
    // Each row is a name, a kind of holder and a level. Here 30 stands for a group and 31 for a
    // user.
    std::vector<AccessRow> rows{{"Engineers", 30, 1}, {"alice", 31, 2}};
    // Rows match when the kind is equal and the names are equal without regard to case. The old
    // row is removed and handed back with its level 1, and the new one is added, so there are
    // still two rows.
    AccessChange change = addAccessRow(rows, {"ENGINEERS", 30, 3});
    ASSERT_EQ(change.replaced.size(), 1u);
    EXPECT_EQ(change.replaced[0].level, 1);
    EXPECT_TRUE(change.added);
    change = addAccessRow(rows, {"engineers", 30, 3});
    EXPECT_TRUE(change.replaced.empty());
    EXPECT_FALSE(change.added) << "the same entry is not added twice";
    // The kind is part of the match, so a group called alice goes in beside the user alice. The
    // row count was 2 after both earlier calls and becomes 3 here.
    change = addAccessRow(rows, {"alice", 30, 1});
    EXPECT_TRUE(change.replaced.empty()) << "a group does not replace a user of the same name";
    EXPECT_TRUE(change.added);
    EXPECT_EQ(rows.size(), 3u);
}

// ---- On a library ---------------------------------------------------------------------------

class FolderLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int repositories = 0;
        static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");   // its trace logs live on
        ASSERT_TRUE(pinned);
        // The name is kept in a member because makeDocument opens a connection of its own to the
        // same repository. The counter keeps the repositories of the tests apart.
        repository = "folders_repository_" + std::to_string(++repositories);
        designertest::holdfastLibrary(libraries, repository);
        lib = libraries.at(0);
    }

    // A document item of the repository, as the library's add stores one; its id.
    DocId makeDocument()
    {
        // Works on the store directly, beside the client session that the dialogs use.
        hf::Connection store;
        store.connect(repository, designertest::kAdmin, designertest::kPassword);
        // A definition is added when it is missing, so the helper can be called again on one
        // repository. The attribute comes before the item type because the type refers to it by
        // name.
        auto defs = store.definitions();
        if (!defs.attribute("FileName"))
            defs.addAttribute({"FileName", "FileName", hf::kAttrVarChar, 260});
        if (!defs.itemType("Plan")) {
            hf::ItemTypeDef type;
            type.name = "Plan";
            type.classification = 2;
            type.attributes = {{"FileName"}};
            defs.addItemType(type);
        }
        auto item = store.createItem("Plan", hf::kSemanticDocument);
        // The item is added before its ids are read, so the DocId returned names a document the
        // repository holds.
        item->add();
        DocId id{};
        vyxdmobj_DocIdSetIdAndVersion(&id, vyxLibTypeHoldfastMgr, item->pid().itemId.c_str(),
                                      item->pid().versionId.c_str());
        return id;
    }

    // A folder made below a path, as the properties dialog makes it; its id.
    FolderId makeFolder(const FolderLink& parent, const char* localId, const char* name)
    {
        DmObj* object = nullptr;
        EXPECT_EQ(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeFolder, nullptr), S_OK);
        FolderId id = plainId(localId, name);
        // The access level is stored one bit up in the flags word, hence the shift. Bit 0 is left
        // clear.
        id.dwFlags = static_cast<DWORD>(kLevelChange) << 1;
        std::memcpy(reinterpret_cast<BYTE*>(object) + 500, &id, sizeof id);
        vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, localId);
        // This is an EXPECT because the fatal ASSERT macros cannot be used in a function that
        // returns a value. A failure is reported with the folder's name, and the helper goes on to
        // free the object.
        EXPECT_EQ(folderObjectCommand(lib, kFolderNew, parent, object, nullptr, {}), S_OK) << name;
        // The id is copied back after the command, so that it includes whatever the command
        // changed in it, and before the object is freed.
        std::memcpy(&id, reinterpret_cast<BYTE*>(object) + 500, sizeof id);
        vyxdmobj_ObjectAllocFree(&object);
        return id;
    }
    FolderLink rootPath()
    {
        // The root of the suite is the single node, so a folder made with this path lies directly
        // below the library.
        FolderLink path{};
        setPathFromBottomUp(&path, {suiteRootId(vyxLibTypeHoldfastMgr)});
        return path;
    }
    // The path is passed by value, so the caller's own stays as it was and can serve as parent for
    // further folders. The path must have fewer than 15 nodes on entry, as there is no check here.
    static FolderLink below(FolderLink path, const FolderId& id)
    {
        path.aNodes[path.lNodeCount++] = id;
        return path;
    }

    // Runs the folder dialog of a mode; test() gets the dialog once it is up.
    // ids are the folders chosen, or for an assignment (filter 5) the
    // documents assigned.
    void withDialog(LONG mode, const std::function<void(plat::DialogDriver&, FolderDialog&)>& test,
                    utlVyxList* ids = nullptr, FolderLink* path = nullptr)
    {
        bool ran = false;
        ui.answerOnce(kFolderDialog, [&](plat::DialogDriver& d) {
            ran = true;
            test(d, *d.as<FolderDialog>());
            // The commands below return when their dialog ends, so a script that leaves it open
            // has it cancelled here. The window is checked first because the test may already have
            // closed it with OK or Cancel.
            if (d.window().exists() && !d.as<FolderDialog>()->isEnded())
                d.as<FolderDialog>()->endDialog(plat::IDCANCEL);
        });
        // Each mode goes through its own entry point; the admin command takes the whole library
        // list and the others a single library. All are expected to return 1 even when the dialog
        // was cancelled, so tests judge a choice by the ids or the path and not by the return
        // value.
        if (mode == kFolderModeAdmin)
            EXPECT_EQ(vyxFolderAdminCmd(&libraries.list, 0, path, {}), 1);
        else if (mode == kFolderModeChoose)
            EXPECT_EQ(vyxFolderSelectCmd(ids, lib, path, kFolderReadLibrary, 1, {}), 1);
        else if (mode == kFolderModeAssign)
            EXPECT_EQ(vyxFolderAssignCmd(ids, lib, 0, path, kFolderReadLibrary, 5, {}), 1);
        else
            EXPECT_EQ(vyxFolderCabinetBinderSelectCmd(path, lib, kFolderReadLibrary, 2, mode, {}), 1);
        // The checks of a test live inside the script. Without this line a command that returned 1
        // without opening its dialog would skip them all and pass.
        EXPECT_TRUE(ran);
    }

    static plat::TreeItem libraryItem(FolderDialog& dialog)
    {
        // Takes the first library below the tree's root, so a test with two library records has to
        // pick the items itself.
        return dialog.tree()->treeChild(dialog.tree()->treeRoot());
    }
    static plat::TreeItem childNamed(FolderDialog& dialog, plat::TreeItem parent, const std::string& name)
    {
        // The children are loaded before the search, so a folder that was not yet opened in the
        // tree can be found. The first match wins, and 0 means that no child has the name.
        dialog.loadChildren(parent);
        for (plat::TreeItem child : dialog.tree()->treeChildren(parent))
            if (dialog.tree()->treeItemText(child) == name)
                return child;
        return 0;
    }
    static std::vector<std::string> childNames(FolderDialog& dialog, plat::TreeItem parent)
    {
        // The names come back in the order of the tree, which is by name and not by creation:
        // folders made as Reports, Scratch and Archive are listed as Archive, Reports, Scratch.
        // Expected lists have to be written in that order.
        dialog.loadChildren(parent);
        std::vector<std::string> names;
        for (plat::TreeItem child : dialog.tree()->treeChildren(parent))
            names.push_back(dialog.tree()->treeItemText(child));
        return names;
    }

    std::string repository;
    LibraryList libraries;
    // Borrowed from libraries and not owned. It has to be fetched again after a library is added
    // to the list.
    ClientLib* lib = nullptr;
    qantest::UiScript ui;
};

// The name typed and Enter make the folder, as Apply does (Enter once
// pressed Close, and the name typed was dropped without a word); a rename
// goes the same way (below).
TEST_F(FolderLibrary, ANewFolderMadeInThePropertiesDialogAppearsBelowTheLibrary)
{
    // The answer is queued first because the press on the toolbar button further down opens the
    // properties dialog. The blanks around the name must be gone in the tree, which lists plain
    // "Contracts".
    ui.answerOnce(kPropertiesDialog, [](plat::DialogDriver& d) {
        d.type(kName, "  Contracts  ");
        d.pressEnter();
    });
    withDialog(kFolderModeAdmin, [&](plat::DialogDriver& d, FolderDialog& dialog) {
        const plat::TreeItem library = libraryItem(dialog);
        ASSERT_TRUE(library);
        EXPECT_EQ(dialog.tree()->treeSelection(), library);
        // A library offers New folder and nothing else, while the folder made below it offers five
        // commands.
        EXPECT_EQ(dialog.toolbarCommands(library), std::vector<UINT>{kCmdNewFolder});
        EXPECT_EQ(d.text(kFirstToolbarButton), resourceString(kCmdNewFolder));
        d.press(kFirstToolbarButton);
        // Lets the dialog handle its waiting messages before the tree is read.
        d.pump();
        EXPECT_EQ(childNames(dialog, library), std::vector<std::string>{"Contracts"});
        const plat::TreeItem made = childNamed(dialog, library, "Contracts");
        EXPECT_EQ(dialog.toolbarCommands(made).size(), 5u);
        const FolderLink path = dialog.pathOf(made);
        // The path is the suite's root followed by the new folder, hence two nodes.
        ASSERT_EQ(path.lNodeCount, 2);
        EXPECT_TRUE(isSuiteRoot(path.aNodes[0]));
    });
}

TEST_F(FolderLibrary, CopyDeleteAndDeleteWithSubfoldersChangeTheLibrary)
{
    const FolderId reports = makeFolder(rootPath(), "4500", "Reports");
    // Monthly gives Reports a sub-folder, which the delete with sub-folders at the end has to take
    // along.
    makeFolder(below(rootPath(), reports), "4510", "Monthly");
    makeFolder(rootPath(), "4600", "Scratch");
    makeFolder(rootPath(), "4700", "Archive");
    withDialog(kFolderModeAdmin, [&](plat::DialogDriver&, FolderDialog& dialog) {
        const plat::TreeItem library = libraryItem(dialog);
        // Copy: a new folder beside the source, under the name typed.
        ui.answerOnce(kPropertiesDialog, [](plat::DialogDriver& d) {
            d.type(kName, "Reports 2");
            d.press(kApply);
            d.press(kClose);
        });
        dialog.runCommand(kCmdCopyFolder, childNamed(dialog, library, "Reports"));
        EXPECT_EQ(childNames(dialog, library), (std::vector<std::string>{"Archive", "Reports", "Reports 2", "Scratch"}));

        // Delete in the properties dialog: the folder shown, nothing of it
        // to be changed, under a button that says what it does; a "No" to
        // the question keeps it, a "Yes" deletes it and closes the form.
        bool asked = false;
        // The scripts are nested: while the properties dialog is open its own script queues the
        // answers to the message boxes. Each answer serves one box, so the first Delete gets a No
        // and the second a Yes.
        ui.answerOnce(kPropertiesDialog, [&](plat::DialogDriver& d) {
            EXPECT_EQ(d.text(kName), "Scratch");
            for (int field : {kName, 2335, kDescription, 2351, 2353})
                EXPECT_FALSE(d.enabled(field)) << "field " << field << " can be changed in a delete";
            EXPECT_EQ(d.text(kApply), "Delete");
            ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDNO; });
            d.press(kApply);
            EXPECT_EQ(childNames(dialog, library).size(), 4u) << "a No deletes nothing";
            ui.answerMessageBoxOnce([&](const plat::SeenMessageBox& box) {
                // The result goes out through asked and is checked after the command, so a
                // question that did not appear fails the test as well.
                asked = box.text.find("Scratch") != std::string::npos;
                return plat::IDYES;
            });
            d.press(kApply);
        });
        dialog.runCommand(kCmdDeleteFolder, childNamed(dialog, library, "Scratch"));
        EXPECT_TRUE(asked) << "the question names the folder";
        EXPECT_EQ(childNames(dialog, library), (std::vector<std::string>{"Archive", "Reports", "Reports 2"}));

        // Delete with sub-folders, answered "all"; a cancel first changes nothing.
        ui.answerOnce(2300, [](plat::DialogDriver& d) { d.press(2301); });
        dialog.runCommand(kCmdDeleteWithSubfolders, childNamed(dialog, library, "Reports"));
        // Archive, Reports and "Reports 2" are still there after the cancel.
        EXPECT_EQ(childNames(dialog, library).size(), 3u);
        // Presses 2304 if that button is visible and 2305 otherwise: 2305 - 1 = 2304. The script
        // thus works with either set of buttons the question shows.
        ui.answerOnce(2300, [](plat::DialogDriver& d) { d.press(2305 - (d.visible(2304) ? 1 : 0)); });
        dialog.runCommand(kCmdDeleteWithSubfolders, childNamed(dialog, library, "Reports"));
        EXPECT_EQ(childNames(dialog, library), (std::vector<std::string>{"Archive", "Reports 2"}));
    });
}

// A rename is the name typed in the folder's properties: the tree shows the
// new name at once, and the library keeps it for the next listing.
TEST_F(FolderLibrary, TheNameTypedInThePropertiesRenamesTheFolder)
{
    makeFolder(rootPath(), "4800", "Drafts");
    withDialog(kFolderModeAdmin, [&](plat::DialogDriver&, FolderDialog& dialog) {
        const plat::TreeItem library = libraryItem(dialog);
        ui.answerOnce(kPropertiesDialog, [](plat::DialogDriver& d) {
            EXPECT_EQ(d.text(kName), "Drafts");
            EXPECT_FALSE(d.enabled(2335)) << "the kind is shown, not changed";
            d.type(kName, "Proposals");
            d.pressEnter();
            d.press(kClose);
        });
        dialog.runCommand(kCmdProperties, childNamed(dialog, library, "Drafts"));
        EXPECT_EQ(childNames(dialog, library), std::vector<std::string>{"Proposals"});
    });
    // A second dialog builds its tree afresh from the library, so the new name cannot come from an
    // item the first dialog merely relabelled.
    withDialog(kFolderModeAdmin, [&](plat::DialogDriver&, FolderDialog& dialog) {
        EXPECT_EQ(childNames(dialog, libraryItem(dialog)), std::vector<std::string>{"Proposals"});
    });
}

TEST_F(FolderLibrary, AMoveCopiesFirstAndLeavesTheSourceWhenTheCopyFails)
{
    const FolderId a = makeFolder(rootPath(), "4100", "Alpha");
    makeFolder(rootPath(), "4200", "Beta");
    makeFolder(below(rootPath(), a), "4110", "Alpha child");
    // The same library a second time, as another record: a copy between two
    // records fails without reaching the library.
    ASSERT_EQ(vyxdmobj_ClientLibListAddLib(&libraries.list, libraries.at(0)), S_OK);
    // The list has just grown, so the pointer taken in SetUp is replaced by a fresh one.
    lib = libraries.at(0);
    withDialog(kFolderModeAdmin, [&](plat::DialogDriver&, FolderDialog& dialog) {
        const std::vector<plat::TreeItem> records = dialog.tree()->treeChildren(dialog.tree()->treeRoot());
        // Both records stand for the same repository, so Alpha and Beta appear below each of them.
        // The test tells the two apart by their place in the tree.
        ASSERT_EQ(records.size(), 2u);
        const plat::TreeItem library = records[0];
        const plat::TreeItem other = records[1];
        ASSERT_EQ(childNames(dialog, library), (std::vector<std::string>{"Alpha", "Beta"}));

        // A copy of Alpha into Beta: Alpha stays, Beta holds it with its child.
        ui.answerOnce(kDropQuestion, [](plat::DialogDriver& q) { q.press(kDropCopy); });
        EXPECT_EQ(dialog.drop(childNamed(dialog, library, "Alpha"), childNamed(dialog, library, "Beta")),
                  DropOutcome::kCopied);
        // Beta is looked up again and its children loaded after the copy. The child of the copied
        // Alpha shows that the whole branch was copied, not just the folder dropped.
        const plat::TreeItem beta = childNamed(dialog, library, "Beta");
        ASSERT_EQ(childNames(dialog, beta), std::vector<std::string>{"Alpha"});
        EXPECT_EQ(childNames(dialog, childNamed(dialog, beta, "Alpha")), std::vector<std::string>{"Alpha child"});

        // Moving Alpha onto Beta of the other record: the copy fails, so
        // nothing is deleted.
        ui.answerOnce(kDropQuestion, [](plat::DialogDriver& q) { q.press(kDropMove); });
        EXPECT_EQ(dialog.drop(childNamed(dialog, library, "Alpha"), childNamed(dialog, other, "Beta")),
                  DropOutcome::kFailed);
        // The library is read again before the check, so the names show what it still holds and
        // not what the tree had before the failed move. Alpha child must be there too, since a
        // move that deleted early would lose it.
        dialog.reload(library);
        EXPECT_EQ(childNames(dialog, library), (std::vector<std::string>{"Alpha", "Beta"}));
        EXPECT_EQ(childNames(dialog, childNamed(dialog, library, "Alpha")), std::vector<std::string>{"Alpha child"});
    });
}

TEST_F(FolderLibrary, AMoveDeletesTheSourceOnlyAfterTheCopy)
{
    makeFolder(rootPath(), "4300", "Gamma");
    makeFolder(rootPath(), "4400", "Delta");
    withDialog(kFolderModeAdmin, [&](plat::DialogDriver&, FolderDialog& dialog) {
        const plat::TreeItem library = libraryItem(dialog);
        ui.answerOnce(kDropQuestion, [](plat::DialogDriver& q) { q.press(kDropMove); });
        EXPECT_EQ(dialog.drop(childNamed(dialog, library, "Gamma"), childNamed(dialog, library, "Delta")),
                  DropOutcome::kMoved);
        // Gamma has left the top level and lies below Delta: the copy was made and the source then
        // deleted, which is what kMoved reports.
        EXPECT_EQ(childNames(dialog, library), std::vector<std::string>{"Delta"});
        EXPECT_EQ(childNames(dialog, childNamed(dialog, library, "Delta")), std::vector<std::string>{"Gamma"});
        // Onto its own parent, itself or below itself: a beep and nothing sent.
        const plat::TreeItem delta = childNamed(dialog, library, "Delta");
        const plat::TreeItem gamma = childNamed(dialog, delta, "Gamma");
        // The count is taken here and compared at the end, so earlier beeps do not matter. Each of
        // the three refused drops adds one.
        const int beeps = ui.beeps();
        EXPECT_EQ(dialog.drop(gamma, delta), DropOutcome::kRefused);
        EXPECT_EQ(dialog.drop(delta, gamma), DropOutcome::kRefused);
        EXPECT_EQ(dialog.drop(delta, delta), DropOutcome::kRefused);
        EXPECT_EQ(ui.beeps(), beeps + 3);
    });
}

TEST_F(FolderLibrary, ADropThatWouldMakeSixteenLevelsIsRefusedBeforeAnythingIsAsked)
{
    // The root is the first node and the loop adds 14 folders, one inside the other, which gives a
    // full path of 15. Their local ids run from 5001 to 5014, clear of the 5100 used for Loose.
    FolderLink path = rootPath();
    std::vector<std::string> chain;
    for (int level = 1; level <= 14; ++level) {
        const std::string name = "Level " + std::to_string(level);
        const FolderId id = makeFolder(path, std::to_string(5000 + level).c_str(), name.c_str());
        path = below(path, id);
        chain.push_back(name);
    }
    ASSERT_EQ(path.lNodeCount, 15);
    makeFolder(rootPath(), "5100", "Loose");
    withDialog(kFolderModeAdmin, [&](plat::DialogDriver&, FolderDialog& dialog) {
        plat::TreeItem deepest = libraryItem(dialog);
        // The walk goes down one level at a time, because childNamed loads the children of a
        // single parent. A missing level stops the script at once, before 0 is used as a parent.
        for (const std::string& name : chain) {
            deepest = childNamed(dialog, deepest, name);
            ASSERT_TRUE(deepest) << name;
        }
        // With 15 nodes in the target's path, Loose would become the 16th, so dropPath has no room
        // for it.
        EXPECT_EQ(dialog.pathOf(deepest).lNodeCount, 15);
        // No question is answered: asking one would fail the test.
        EXPECT_EQ(dialog.drop(childNamed(dialog, libraryItem(dialog), "Loose"), deepest), DropOutcome::kRefused);
        EXPECT_TRUE(childNames(dialog, deepest).empty());
    });
}

TEST_F(FolderLibrary, ChoosingAFolderTwiceKeepsItOnceAndRecordsEachStep)
{
    // The id that makeFolder read back is kept for comparison with the one the dialog puts in the
    // list.
    const FolderId chosen = makeFolder(rootPath(), "6100", "Invoices");
    utlVyxList ids{};
    vyxdmobj_FolderIdListCreate(&ids, 0);
    withDialog(kFolderModeChoose, [&](plat::DialogDriver& d, FolderDialog& dialog) {
        const plat::TreeItem folder = childNamed(dialog, libraryItem(dialog), "Invoices");
        ASSERT_TRUE(folder);
        EXPECT_EQ(dialog.toolbarCommands(libraryItem(dialog)), std::vector<UINT>{}) << "a library is no choice";
        EXPECT_EQ(dialog.toolbarCommands(folder), (std::vector<UINT>{kCmdAddToChoice, kCmdRemoveFromChoice}));
        dialog.runCommand(kCmdAddToChoice, folder);
        dialog.runCommand(kCmdAddToChoice, folder);
        // The result list records steps, so the repeated choice gets a row of its own, while the
        // id list gets the folder once.
        EXPECT_EQ(d.items(kResultList).size(), 2u);
    }, &ids);
    // The script does not press OK, so withDialog cancelled the dialog, and the chosen folder is
    // in the list all the same. The count is asserted before the first element is read.
    ASSERT_EQ(ids.dwNumInList, 1u);
    EXPECT_TRUE(vyxdmobj_FolderIdsAreSame(static_cast<const FolderId*>(ids.pArray.get()), &chosen));
    vyxdmobj_FolderIdListFree(&ids);
}

TEST_F(FolderLibrary, ABinderChoiceClosesOnlyOnABinderAndACancelKeepsThePath)
{
    // A container of the repository is identified by achRepositoryId and has no local id. In
    // dwKind 1 is a cabinet and 2 a binder; the binder is a copy of the cabinet with its own id,
    // name and kind.
    FolderId cabinet = plainId("", "Cabinet 7", vyxLibTypeVelcorDoc);
    cabinet.dwFlags = kFolderIdRepository;
    vyxutil_utlSafeStrcpy(cabinet.achRepositoryId, sizeof cabinet.achRepositoryId, "C7");
    cabinet.dwKind = 1;
    FolderId binder = cabinet;
    vyxutil_utlSafeStrcpy(binder.achRepositoryId, sizeof binder.achRepositoryId, "B9");
    vyxutil_utlSafeStrcpy(binder.achName, sizeof binder.achName, "Binder 9");
    binder.dwKind = 2;

    // The path starts with a node of its own, so the checks can tell a path that was replaced from
    // one that was left alone or added to.
    FolderLink path{};
    path.lNodeCount = 1;
    path.aNodes[0] = plainId("x", "Before");
    // The containers of a document library are placed in the tree as its
    // repository would list them.
    withDialog(kFolderModeBinder, [&](plat::DialogDriver& d, FolderDialog& dialog) {
        const plat::TreeItem c = dialog.insertContainer(libraryItem(dialog), entry(cabinet, 3));
        const plat::TreeItem b = dialog.insertContainer(c, entry(binder, 3));
        // The library and the cabinet are opened from the top down, so that the binder's item
        // shows in the tree before the script selects it.
        dialog.tree()->expandTreeItem(libraryItem(dialog), true);
        dialog.tree()->expandTreeItem(c, true);
        EXPECT_TRUE(dialog.toolbarCommands(c).empty());
        EXPECT_EQ(dialog.toolbarCommands(b), std::vector<UINT>{kCmdChooseBinder});
        d.selectTreeItem(kTree, c);
        d.press(kOkButton);
        EXPECT_FALSE(dialog.isEnded()) << "OK on a cabinet keeps the binder choice open";
        d.selectTreeItem(kTree, b);
        d.press(kOkButton);
        EXPECT_TRUE(dialog.isEnded());
    }, nullptr, &path);
    // Library root, cabinet and binder make three nodes, with the binder last. The earlier
    // "Before" node is gone.
    ASSERT_EQ(path.lNodeCount, 3);
    EXPECT_STREQ(path.aNodes[2].achRepositoryId, "B9");
    EXPECT_TRUE(isSuiteRoot(path.aNodes[0])) << "the library's root leads the path";

    const FolderLink before = path;
    withDialog(kFolderModeCabinet, [&](plat::DialogDriver& d, FolderDialog& dialog) {
        // This dialog has a new tree, so the cabinet has to be placed in it again.
        const plat::TreeItem c = dialog.insertContainer(libraryItem(dialog), entry(cabinet, 3));
        dialog.tree()->expandTreeItem(libraryItem(dialog), true);
        d.selectTreeItem(kTree, c);
        EXPECT_TRUE(d.visible(plat::IDCANCEL));
        d.press(plat::IDCANCEL);
    }, nullptr, &path);
    // The whole record is compared, including the nodes beyond the count, so a cancel may not
    // leave traces there either.
    EXPECT_EQ(std::memcmp(&before, &path, sizeof path), 0) << "a cancelled choice leaves the path";
}

TEST_F(FolderLibrary, AssignmentWithFilterFiveShowsNoSmartFolderAndNeedsChangeAccess)
{
    makeFolder(rootPath(), "6200", "Orders");
    // A smart folder: kind 1 in the folder's flags word.
    DmObj* object = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeFolder, nullptr), S_OK);
    FolderId smart = plainId("6300", "Open orders");
    smart.dwFlags = static_cast<DWORD>(kLevelChange) << 1;
    const DWORD smartKind = 1;
    std::memcpy(reinterpret_cast<BYTE*>(&smart) + 4, &smartKind, sizeof smartKind);
    std::memcpy(reinterpret_cast<BYTE*>(object) + 500, &smart, sizeof smart);
    vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, "6300");
    ASSERT_EQ(folderObjectCommand(lib, kFolderNew, rootPath(), object, nullptr, {}), S_OK);
    vyxdmobj_ObjectAllocFree(&object);

    // The list of documents is empty. The refusal tested below rests on the access level of the
    // folder and is expected without any document.
    utlVyxList docs{};
    vyxdmobj_DocIdListCreate(&docs, 0);
    ui.answerMessageBoxes(plat::IDOK);
    withDialog(kFolderModeAssign, [&](plat::DialogDriver& d, FolderDialog& dialog) {
        const plat::TreeItem library = libraryItem(dialog);
        EXPECT_EQ(childNames(dialog, library), std::vector<std::string>{"Orders"}) << "filter 5 shows no smart folder";
        // This folder is placed in the tree alone and is not stored in the library. Its entry
        // carries read access, one that does not suffice for an assignment.
        FolderId readOnly = plainId("6400", "Read only");
        const plat::TreeItem item = dialog.insertContainer(library, entry(readOnly, kLevelRead));
        std::string shown;
        ui.answerOnce(13760, [&](plat::DialogDriver& error) {   // the client's error dialog
            // The texts of all the controls are gathered, so the check does not depend on which
            // control of the error dialog holds the message.
            for (int i = 0; i < error.window().controlCount(); ++i)
                shown += error.window().controlAt(i).text() + "\n";
            error.close();
        });
        dialog.runCommand(kCmdAssign, item);
        EXPECT_NE(shown.find("needs Change access to the folder; you have Read access"), std::string::npos) << shown;
        EXPECT_TRUE(d.items(kResultList).empty()) << "nothing was assigned";
        d.press(kOkButton);
    }, &docs);
    // Without a library the command fails before a dialog comes up; no answer is queued for one.
    // The document list still belongs to the caller and is freed afterwards.
    EXPECT_EQ(vyxFolderAssignCmd(&docs, nullptr, 0, nullptr, kFolderReadLibrary, 5, {}), E_FAIL);
    vyxdmobj_DocIdListFree(&docs);
}

// Assign and Remove on a document: each row says what the library did. A
// removal from a folder the document is not filed in sends nothing and says
// so (it said "Removed", for a folder the document had never been in), and
// an Assign the library could not carry out (of a document it does not
// hold) says the document is not assigned (it said "Assigned").
TEST_F(FolderLibrary, EachRowOfFileInFolderSaysWhatTheLibraryHolds)
{
    makeFolder(rootPath(), "6500", "Orders");
    makeFolder(rootPath(), "6600", "Invoices");
    // One command on one folder and the outcome expected in the second column of its row.
    struct Step {
        UINT command;
        const char* folder;
        const char* shown;
    };
    DocId gone{};
    // Setting the id succeeds because it does not look the document up. That the library does not
    // hold it comes out when Assign is carried out.
    ASSERT_EQ(vyxdmobj_DocIdSetIdAndVersion(&gone, vyxLibTypeHoldfastMgr, "01NOSUCHITEM", "1"), S_OK);
    // The steps run in order on one document. Filing it in Orders must not change the answer for
    // Invoices, and the second removal from Orders finds nothing left to remove, so it reads "Not
    // filed there" where the first reads "Removed".
    const struct Case {
        const char* what;
        DocId document;
        std::vector<Step> steps;
    } cases[] = {
        {"a document of the library", makeDocument(),
         {{kCmdUnassign, "Invoices", "Not filed there"},
          {kCmdAssign, "Orders", "Assigned"},
          {kCmdUnassign, "Invoices", "Not filed there"},
          {kCmdUnassign, "Orders", "Removed"},
          {kCmdUnassign, "Orders", "Not filed there"}}},
        {"a document the library does not hold", gone,
         {{kCmdAssign, "Orders", "Not assigned"}, {kCmdUnassign, "Orders", "Not filed there"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        utlVyxList docs{};
        // Each case gets a list of its own with one document, so every step is expected to add one
        // row.
        ASSERT_EQ(vyxdmobj_DocIdListCreate(&docs, 0), S_OK);
        ASSERT_EQ(vyxdmobj_DocIdListAddObject(&docs, &c.document), S_OK);
        ui.answerMessageBoxes(plat::IDOK);
        withDialog(kFolderModeAssign, [&](plat::DialogDriver& d, FolderDialog& dialog) {
            const plat::TreeItem library = libraryItem(dialog);
            std::vector<std::string> expected;
            for (const Step& step : c.steps) {
                const plat::TreeItem folder = childNamed(dialog, library, step.folder);
                // An ASSERT inside the script leaves the lambda and not the test, so the dialog is
                // still closed by withDialog and the list is freed.
                ASSERT_TRUE(folder) << c.what << ": " << step.folder;
                dialog.runCommand(step.command, folder);
                expected.push_back(std::string(step.folder) + " " + step.shown);
            }
            const plat::Control* list = d.control(kResultList);
            std::vector<std::string> rows;
            // Column 0 is the folder and column 1 the outcome, joined as in "Orders Assigned".
            // Comparing the whole vector checks the order and the number of rows too: five for the
            // first case and two for the second.
            for (int i = 0; i < list->itemCount(); ++i)
                rows.push_back(list->itemText(i) + " " + list->itemText(i, 1));
            EXPECT_EQ(rows, expected) << c.what;
            d.press(kOkButton);
        }, &docs);
        vyxdmobj_DocIdListFree(&docs);
    }
}

TEST_F(FolderLibrary, ARightClickedFolderOpensItsMenuAtThePointer)
{
    makeFolder(rootPath(), "6500", "Letters");
    withDialog(kFolderModeAdmin, [&](plat::DialogDriver&, FolderDialog& dialog) {
        const plat::TreeItem letters = childNamed(dialog, libraryItem(dialog), "Letters");
        ASSERT_TRUE(letters);
        // Returning 0 picks no command, so the menu closes without changing the folder.
        ui.answerMenuOnce([](const plat::Menu&) { return 0u; });
        plat::setCursorPosition(37, 641);   // far from the dialog's middle
        ASSERT_TRUE(plat::UserInput(dialog).rightClickTreeItem(kTree, letters));
        // The number of menus is asserted before the first is read. One right click must open one
        // menu, placed at the pointer's own coordinates.
        ASSERT_EQ(ui.menus().size(), 1u);
        EXPECT_EQ(ui.menus()[0].x, 37);
        EXPECT_EQ(ui.menus()[0].y, 641);
    });
}

TEST_F(FolderLibrary, AnotherLevelForAGroupReplacesItsEntryInTheLibrary)
{
    const FolderId folder = makeFolder(rootPath(), "7100", "Drawings");
    // The group starts at level 1 in the library itself, so the dialog finds an entry there to
    // replace.
    ASSERT_EQ(folderAccessCommand(lib, vyxDmCfgCmdAdd, folder, vyxDmObjTypeGroupCfg, "Engineers", 1, {}), S_OK);
    std::vector<FolderAccessEntry> entries;
    ASSERT_EQ(readFolderAccess(lib, folder, &entries, {}), S_OK);
    ui.answerOnce(kPropertiesDialog, [](plat::DialogDriver& d) {
        const std::vector<std::string> names = d.items(kAccessList);
        // The row is searched by name because the folder may have other entries. It stays -1 when
        // Engineers is missing, and the ASSERT then stops before a selection is made with it.
        int row = -1;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == "Engineers")
                row = static_cast<int>(i);
        ASSERT_GE(row, 0);
        d.select(2331, 1);   // the security tab
        // No name is typed: selecting the row supplies the one that Add uses, together with the
        // level picked next.
        d.select(kAccessList, row);
        d.select(kAccessLevel, 0);   // full access
        d.press(kAddAccess);
        d.press(kClose);
    });
    withDialog(kFolderModeAdmin, [&](plat::DialogDriver&, FolderDialog& dialog) {
        const plat::TreeItem item = childNamed(dialog, libraryItem(dialog), "Drawings");
        ASSERT_TRUE(item);
        // The delete form of the properties shows the access tab and changes
        // entries at once; closing it deletes nothing.
        runFolderProperties(kPropertiesDelete, lib, dialog.pathOf(dialog.tree()->treeParent(item)), &folder, false,
                            dialog.handle());
    });
    // The entries are read from the library once more after the dialogs have closed, taking the
    // place of those read before.
    ASSERT_EQ(readFolderAccess(lib, folder, &entries, {}), S_OK);
    int engineers = 0;
    // Counting the matches shows a doubled entry, which a search that stopped at the first would
    // miss. The level is checked on each match, so an old entry at level 1 would fail as well.
    for (const FolderAccessEntry& e : entries)
        if (std::string(e.hdr.achName) == "Engineers") {
            ++engineers;
            EXPECT_EQ(e.lLevel, kLevelFull);
        }
    EXPECT_EQ(engineers, 1);
}

}  // namespace
