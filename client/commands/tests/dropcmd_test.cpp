// The desktop's entry points: home folders, desktop searches, the text of a
// dropped item, and drops of files, folders and documents, with the paths
// of a drop confined to the user's folders and long drops cancellable.

#include "client/commands/dropcmd.h"
#include "client/commands/tests/clcmdtest.h"
#include "client/commands/tests/screentest.h"

#include "core/objects/files/ptrfile.h"
#include "core/util/msg/dmmsg.h"
#include "platform/gui/qtview.h"
#include "platform/viewservices.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

#include <QTimer>

#include <filesystem>
#include <fstream>

using namespace clcmdtest;
using namespace clcmd;
using namespace clcmd::drop;
namespace fs = std::filesystem;

namespace {

// Starts from a zeroed item. subKind depends on the kind: the library type for a document, 1 for a
// folder or 0 for a file in the file system, and 1 to 3 for the desktop folders. Ids are written
// by the caller afterwards, at their own offsets.
DragDropItem item(DWORD kind, const std::string& library = {}, DWORD subKind = 0, const std::string& path = {})
{
    DragDropItem i{};
    i.dwFlags = kind;
    setFieldText(&i, kItemLibraryName, 65, library);
    i.dwKind = subKind;
    setFieldText(&i, offsetof(DragDropItem, achPath), 261, path);
    return i;
}

// A drop event: the target entry and the dropped items.
struct Drop {
    VyxDragDropEvent event{};
    explicit Drop(const DragDropItem& target) { event.item = target; }
    // The item list belongs to this object, so the event must not be used after the Drop is gone.
    ~Drop() { vyxdmobj_DragDropItemListFree(&event.items); }
    // Returns the object itself, so that calls can be chained.
    Drop& add(const DragDropItem& i)
    {
        vyxdmobj_DragDropItemListAddItem(&event.items, &i);
        return *this;
    }
};

// Command 4 for a command without a drop list: the adds, recorded.
struct RecordedAdds {
    std::vector<std::string> files;
    // Decides the result of each add; when it is not set, every add succeeds. It runs after the
    // file was recorded, so files.size() already counts the file in hand.
    std::function<HRESULT(const std::string&)> answer;
    RecordedAdds()
    {
        // The handler holds this pointer, so the object must stay where it is while commands run,
        // and its destructor has to take the handler away.
        setHandler(4, [this](const HandlerCall& call) {
            EXPECT_EQ(wordAt(call.cmd, kCmdDropItems), 0u) << "the add sees no drop list";
            const std::string file = fieldText(call.cmd, kDmCmdLocalFile, kPathSize);
            // Keeps only the file name, so expected lists do not depend on where the test folder
            // lies.
            files.push_back(fs::path(file).filename().string());
            return answer ? answer(file) : S_OK;
        });
    }
    ~RecordedAdds() { setHandler(4, {}); }
};


} // namespace

TEST(DropEntries, TheTextOfADroppedItem)
{
    DragDropItem document = item(kItemDocument, "Plant", vyxLibTypeHoldfastMgr);
    setFieldText(&document, kItemDocIdText1, 65, "A1234");
    DragDropItem brixomDoc = item(kItemDocument, "Parts", vyxLibTypeBrixomDS);
    // The id's place depends on the library type: this type is read from the second text field,
    // the Holdfast type above from the first.
    setFieldText(&brixomDoc, kItemDocIdText2, 65, "B77");
    // The level matters for Velcor folders, where 0 is a room, 1 a cabinet and 2 a binder; the
    // other two types are tested with 0.
    const auto folder = [](LONG type, DWORD level, const char* id) {
        DragDropItem f = item(kItemFolder, "Lib", 1);
        setWordAt(&f, kItemFolderLibType, static_cast<DWORD>(type));
        setWordAt(&f, kItemFolderLevel, level);
        setFieldText(&f, kItemFolderId, 65, id);
        return f;
    };
    // An empty library and sub kind 0 make this a client folder, whose name has a field of its
    // own.
    DragDropItem clientFolder = item(kItemFolder, "", 0);
    setFieldText(&clientFolder, kItemClientFolder, 261, "Projects");
    DragDropItem command = item(kItemCommand, "Plant");
    // A command item keeps its number in the place where file items keep the path.
    setWordAt(&command, offsetof(DragDropItem, achPath), 38);
    struct Case {
        DragDropItem given;
        const char* text;
    } cases[] = {
        {document, "\tDocId: A1234, library: Plant\n"},
        {brixomDoc, "\tDocId: B77, library: Parts\n"},
        {folder(vyxLibTypeBrixomDS, 0, "F1"), "\tBrixom FolderId: F1, library: Lib\n"},
        {folder(vyxLibTypeVelcorDoc, 0, "R1"), "\nVelcor Room Id: R1, library: Lib\n"},
        {folder(vyxLibTypeVelcorDoc, 1, "C1"), "\nVelcor Cabinet Id: C1, library: Lib\n"},
        {folder(vyxLibTypeVelcorDoc, 2, "B1"), "\nVelcor Binder Id: B1, library: Lib\n"},
        {folder(vyxLibTypeHoldfastMgr, 0, "H1"), "\nHoldfast FolderId: H1, library: Lib\n"},
        {clientFolder, "\nVYX Folder: Projects\n"},
        {item(kItemDesktopFolder, "", 1), "\tDesktop folder: \"Checked Out\"\n\n"},
        {item(kItemDesktopFolder, "", 2), "\tDesktop folder: \"Favorites\"\n\n"},
        {item(kItemDesktopFolder, "", 3), "\tDesktop folder: \"Recent Files\"\n\n"},
        {item(kItemLibrary, "Plant"), "\tLibrary: Plant\n"},
        {item(kItemFileSystem, "", 1, "/home/u/in"), "\tFile system folder: /home/u/in\n"},
        {item(kItemFileSystem, "Plant", 0, "/home/u/a.dwg"), "\tFile system file: /home/u/a.dwg, library: Plant\n"},
        {command, "\tCmd: 38, library: Plant\n"},
    };
    for (const Case& c : cases) {
        // The buffer starts with text because DragDropItemMsg appends; a version that overwrote it
        // would lose the first line.
        char text[512] = "before\n";
        DragDropItemMsg(text, sizeof text, &c.given);
        EXPECT_EQ(std::string(text), std::string("before\n") + c.text) << c.text;
    }
    // Twelve bytes hold eleven characters and the terminator: the tab, the label with its colon
    // and space, and three characters of the id.
    char small[12] = "";
    DragDropItemMsg(small, sizeof small, &document);
    EXPECT_EQ(std::string(small), "\tDocId: A12") << "cut to the buffer";
}

TEST(DropEntries, HomeFoldersRunTheFixedViewOfTheirList)
{
    DesktopStandIn desktop;
    vyxdmobj_ClientLibCopy(&desktop.library, libraryRecord(true).get());
    qantest::UiScript ui;
    answerErrors(ui);
    std::vector<std::pair<LONG, std::string>> ran;
    for (LONG id : {210, 38})
        setHandler(id, [&ran, id](const HandlerCall& call) {
            std::string what = fieldText(call.cmd, kCmdData1, 65);
            if (id == 38) {
                const auto* search = reinterpret_cast<const VyxSearch*>(call.cmd->pVyxSearch.get());
                // Written as sub type, slash, lowest three criteria bits. Sub type 4 with flags
                // ending in binary 010 gives 4/2; higher bits are ignored.
                what = search ? std::to_string(search->lSubType) + "/" + std::to_string(search->dwCriteriaFlags & 0x7)
                              : "no search";
            }
            ran.emplace_back(id, what);
            return S_OK;
        });
    DocSearchResults rows{};
    EXPECT_EQ(vyxDmCmdHomeFolderCommand(207, &rows, "Recent", {}, nullptr), S_OK);
    EXPECT_EQ(vyxDmCmdHomeFolderCommand(209, &rows, "Recent", {}, nullptr), S_OK);
    // 204 is no home folder command, and 210, the view that gets run, is not accepted as one
    // either. Both are refused without reaching a handler.
    EXPECT_EQ(vyxDmCmdHomeFolderCommand(204, &rows, "Recent", {}, nullptr), E_FAIL);
    EXPECT_EQ(vyxDmCmdHomeFolderCommand(210, &rows, "Recent", {}, nullptr), E_FAIL);
    EXPECT_EQ(vyxDmCmdHomeFolderCommand(208, &rows, "", {}, nullptr), S_OK);
    // Five calls leave just two entries, and their order is checked too: command 210 with the name
    // of the view, then 38 with its search.
    EXPECT_EQ(ran, (std::vector<std::pair<LONG, std::string>>{{210, "Recent"}, {38, "4/2"}}))
        << "an empty list still runs the fixed view once; 208 searches by query";
    for (LONG id : {210, 38})
        setHandler(id, {});
}

TEST(DropFiles, AFolderDropAddsItsVisibleFilesOnly)
{
    auto lib = libraryRecord(true);
    DesktopStandIn desktop;
    qantest::UiScript ui;
    answerErrors(ui);
    const fs::path folder = qantest::freshFolder("dropped");
    // b.doc is written first on purpose, so the expected order shows that the listing is sorted by
    // name.
    for (const char* name : {"b.doc", "a.txt", ".hidden"})
        std::ofstream(folder / name) << name;
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "sub" / "c.txt") << "c";

    char buffer[64] = {};
    DWORD count = 0;
    ASSERT_EQ(vyxdropcmd_listFolderFiles(buffer, sizeof buffer, &count, folder.string().c_str(), "|"), S_OK);
    // The separator follows each name, the last one included. The hidden file is left out, and the
    // subfolder is neither listed nor entered.
    EXPECT_EQ(std::string(buffer), "a.txt|b.doc|");
    EXPECT_EQ(count, 2u);
    // A folder that does not exist is an error, not an empty list.
    EXPECT_EQ(vyxdropcmd_listFolderFiles(buffer, sizeof buffer, &count, (folder / "none").string().c_str(), "|"),
              E_FAIL);

    RecordedAdds adds;
    Drop drop(item(kItemLibrary, kLibrary));
    drop.add(item(kItemFileSystem, kLibrary, 1, folder.string()));
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 4);
    EXPECT_EQ(vyxdropcmd_cmdAddDropped(nullptr, cmd.get(), &drop.event, {}, lib.get()), S_OK);
    EXPECT_EQ(adds.files, (std::vector<std::string>{"a.txt", "b.doc"}));

    // Files dropped on a file-system target: nothing happens.
    adds.files.clear();
    Drop onFolder(item(kItemFileSystem, "", 1, folder.string()));
    onFolder.add(item(kItemFileSystem, kLibrary, 0, (folder / "a.txt").string()));
    // Still a success: with a file-system target, files are simply not a case for adding to a
    // library.
    EXPECT_EQ(vyxdropcmd_cmdAddDropped(nullptr, cmd.get(), &onFolder.event, {}, lib.get()), S_OK);
    EXPECT_TRUE(adds.files.empty());
}

// A file dropped on a folder of the tree is added and then filed in that
// folder; dropped on the library node it is only added.
TEST(DropFiles, AFileDroppedOnAFolderIsFiledThere)
{
    auto lib = libraryRecord(true);
    DesktopStandIn desktop;
    qantest::UiScript ui;
    answerErrors(ui);
    const fs::path folder = qantest::freshFolder("onfolder");
    std::ofstream(folder / "memo.txt") << "memo";

    RecordedAdds adds;
    // Takes the place of the handler that RecordedAdds set, because this one must also hand back
    // an id. The destructor of adds clears command 4 all the same.
    setHandler(4, [&](const HandlerCall& call) {
        adds.files.push_back(fs::path(fieldText(call.cmd, kDmCmdLocalFile, kPathSize)).filename().string());
        DocId added{};
        added.lLibType = vyxLibTypeHoldfastMgr;
        vyxutil_utlSafeStrcpy(added.id.holdfast.achItemId, sizeof added.id.holdfast.achItemId, "D42");
        // The new id goes back through the command record. That is where the drop finds the
        // document it has to file next.
        std::memcpy(textAt(call.cmd, kDmCmdDocId), &added, sizeof added);
        return S_OK;
    });
    struct Filed {
        std::string document, folder;
        DWORD mode;
        bool interactive;
    };
    std::vector<Filed> filed;
    // Command 20 gets the documents as a list, the mode in the second data field and the target
    // folder in the third, all of them recorded for the checks below.
    setHandler(20, [&](const HandlerCall& call) {
        const auto* into = reinterpret_cast<const FolderId*>(textAt(call.cmd, kCmdData3));
        // Without a list nothing is recorded, so a missing one shows up as a wrong count instead
        // of a crash.
        for (DWORD i = 0; call.docs && i < call.docs->dwNumInList; ++i)
            filed.push_back({static_cast<const DocId*>(call.docs->pArray.get())[i].id.holdfast.achItemId,
                             into->achRepositoryId, wordAt(call.cmd, kCmdData2), isInteractive(call.cmd)});
        return S_OK;
    });

    DragDropItem onFolder = item(kItemFolder, kLibrary);
    FolderId intake{};
    // Says which of the ids in the record is filled in, here the repository id.
    intake.dwFlags = kFolderIdRepository;
    vyxutil_utlSafeStrcpy(intake.achRepositoryId, sizeof intake.achRepositoryId, "F-Intake");
    // A folder item carries its FolderId at the same offset where a document item carries its
    // DocId.
    std::memcpy(textAt(&onFolder, kItemDocId), &intake, sizeof intake);
    Drop drop(onFolder);
    drop.add(item(kItemFileSystem, kLibrary, 0, (folder / "memo.txt").string()));
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 4);
    EXPECT_EQ(vyxdropcmd_cmdAddDropped(nullptr, cmd.get(), &drop.event, {}, lib.get()), S_OK);
    EXPECT_EQ(adds.files, (std::vector<std::string>{"memo.txt"}));
    // ASSERT rather than EXPECT, because the lines below read filed[0].
    ASSERT_EQ(filed.size(), 1u) << "the new document is filed in the folder it was dropped on";
    EXPECT_EQ(filed[0].document, "D42");
    EXPECT_EQ(filed[0].folder, "F-Intake");
    EXPECT_EQ(filed[0].mode, 3u) << "assign";
    EXPECT_FALSE(filed[0].interactive) << "no folder dialog: the folder is known";

    filed.clear();
    Drop onLibrary(item(kItemLibrary, kLibrary));
    onLibrary.add(item(kItemFileSystem, kLibrary, 0, (folder / "memo.txt").string()));
    EXPECT_EQ(vyxdropcmd_cmdAddDropped(nullptr, cmd.get(), &onLibrary.event, {}, lib.get()), S_OK);
    EXPECT_TRUE(filed.empty());
    // RecordedAdds clears only command 4. This handler refers to the local list filed and has to
    // go before that list does.
    setHandler(20, {});
}

// Files dropped by a user whom no class takes an add from: one message says
// so, and whom to ask, before any form; nothing is added.
TEST(DropFiles, AUserNoClassTakesAnAddFromIsToldOnceBeforeAnyForm)
{
    auto lib = libraryRecord(true);
    DesktopStandIn desktop;
    const fs::path folder = qantest::freshFolder("no-class");
    for (const char* name : {"1.txt", "2.txt"})
        std::ofstream(folder / name) << name;
    Object cycled(vyxDmObjTypeClassCfg, "Cycled");
    cycled.as<ClassCfg>()->dwMode = 1;   // a lifecycle, but no state documents may start in
    cycled.store();
    // Makes Cycled the only class on offer, so no class is left that would take the add.
    storeNames(vyxDmObjTypeClassCfg, {"Cycled"});
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDOK);
    RecordedAdds adds;
    Drop drop(item(kItemLibrary, kLibrary));
    for (const char* name : {"1.txt", "2.txt"})
        drop.add(item(kItemFileSystem, kLibrary, 0, (folder / name).string()));
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 4);
    EXPECT_EQ(vyxdropcmd_cmdAddDropped(nullptr, cmd.get(), &drop.event, {}, lib.get()), E_ACCESSDENIED);
    EXPECT_TRUE(adds.files.empty());
    // Two files were dropped, yet the refusal comes once for the whole drop.
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_NE(ui.messageBoxes()[0].text.find("log in again"), std::string::npos) << ui.messageBoxes()[0].text;
    // Empties the class list again, so later tests do not start with a class that takes no
    // documents.
    storeNames(vyxDmObjTypeClassCfg, {});
}

TEST(DropFiles, ACancelledFormAsksWhetherToStop)
{
    auto lib = libraryRecord(true);
    DesktopStandIn desktop;
    const fs::path folder = qantest::freshFolder("several");
    for (const char* name : {"1.txt", "2.txt", "3.txt"})
        std::ofstream(folder / name) << name;
    // Script, recorder and list of questions are made anew in each round, so both counts start
    // from zero.
    for (bool stop : {true, false}) {
        qantest::UiScript ui;
        answerErrors(ui);
        std::vector<std::string> asked;
        ui.answerMessageBox([&](const plat::SeenMessageBox& box) {
            asked.push_back(box.text);
            return stop ? plat::IDYES : plat::IDNO;
        });
        RecordedAdds adds;
        adds.answer = [](const std::string&) { return 2; };   // the profile form was cancelled
        Drop drop(item(kItemLibrary, kLibrary));
        for (const char* name : {"1.txt", "2.txt", "3.txt"})
            drop.add(item(kItemFileSystem, kLibrary, 0, (folder / name).string()));
        CommandRecord cmd(vyxLibTypeHoldfastMgr, 4);
        vyxdropcmd_cmdAddDropped(nullptr, cmd.get(), &drop.event, {}, lib.get());
        // Yes after the first cancelled form ends the drop: one add, one question. No each time
        // goes through all three files but asks only twice, since after the third there is nothing
        // left to stop.
        EXPECT_EQ(adds.files.size(), stop ? 1u : 3u) << stop;
        EXPECT_EQ(asked.size(), stop ? 1u : 2u) << "message 10001 after each cancelled form but the last";
    }
}

TEST(DropFiles, PathsOutsideTheUsersFoldersAreRefused)
{
    auto lib = libraryRecord(true);
    DesktopStandIn desktop;
    const fs::path folder = qantest::freshFolder("refused");
    std::ofstream(folder / "ok.txt") << "x";
    // One path of each kind: a file elsewhere, a path that climbs out through its parent folders,
    // a relative path, and a whole folder, which is passed with sub kind 1 below.
    for (const std::string& bad : {std::string("/etc/passwd"), (folder / ".." / ".." / "ok.txt").string(),
                                   std::string("relative.txt"), std::string("/etc")}) {
        qantest::UiScript ui;
        ui.answerMessageBoxes(plat::IDOK);
        RecordedAdds adds;
        Drop drop(item(kItemLibrary, kLibrary));
        // The good file comes first, so an empty list of adds shows that all paths are checked
        // before the first add.
        drop.add(item(kItemFileSystem, kLibrary, 0, (folder / "ok.txt").string()));
        drop.add(item(kItemFileSystem, kLibrary, bad == "/etc" ? 1 : 0, bad));
        CommandRecord cmd(vyxLibTypeHoldfastMgr, 4);
        EXPECT_EQ(vyxdropcmd_cmdAddDropped(nullptr, cmd.get(), &drop.event, {}, lib.get()), E_FAIL) << bad;
        EXPECT_TRUE(adds.files.empty()) << bad << ": the whole drop is refused";
        EXPECT_EQ(ui.messageBoxes().size(), 1u) << bad;
    }
}

TEST(DropFiles, TenThousandFilesShowProgressAndCancelStops)
{
    auto lib = libraryRecord(true);
    DesktopStandIn desktop;
    const fs::path folder = qantest::freshFolder("tenthousand");
    constexpr int kFiles = 10000;
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        // Five digits with leading zeros make the order by name the same as the order by number,
        // so the 2500th add is f02499.txt.
        std::snprintf(name, sizeof name, "f%05d.txt", i);
        std::ofstream(folder / name);
    }
    ParentWindow parent;
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(1);
    for (bool cancel : {false, true}) {
        qantest::UiScript ui;
        answerErrors(ui);
        RecordedAdds adds;
        std::string progress;
        adds.answer = [&](const std::string&) {
            // The count includes the file in hand, so this runs once, during the 2500th add, while
            // the status window is still open.
            if (adds.files.size() == 2500) {
                const plat::WindowHandle status = ui.liveWindow(VYXDMMSG_IDD_STATUS);
                EXPECT_TRUE(status) << "the status window shows the drop";
                if (auto d = ui.driver(status)) {
                    // Read before Cancel is pressed, so both rounds check the same text.
                    progress = d->text(VYXDMMSG_IDC_STATUS_HISTORY3);
                    if (cancel) {
                        EXPECT_TRUE(d->press(plat::IDCANCEL));
                    }
                }
            }
            return S_OK;
        };
        Drop drop(item(kItemLibrary, kLibrary));
        // A single folder item stands for all 10000 files; the drop lists them itself.
        drop.add(item(kItemFileSystem, kLibrary, 1, folder.string()));
        CommandRecord cmd(vyxLibTypeHoldfastMgr, 4);
        // A drop stopped by Cancel still returns S_OK, so the number of adds is what tells the two
        // rounds apart.
        EXPECT_EQ(vyxdropcmd_dropFiles(nullptr, cmd.get(), &drop.event, parent.handle(), lib.get()), S_OK);
        // The add during which Cancel was pressed is finished and counted; the stop comes before
        // the next one, hence 2500 and not 2499.
        EXPECT_EQ(adds.files.size(), cancel ? 2500u : static_cast<std::size_t>(kFiles)) << cancel;
        EXPECT_NE(progress.find("f02499.txt"), std::string::npos) << "the file in hand is shown: " << progress;
        // Closes the status window, so the second round starts with a new one that has not been
        // cancelled.
        vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, {}, kVyxStatusClose, 0, 0);
    }
}

TEST(DropDocuments, OntoAFolderAsOnePointerFile)
{
    auto lib = libraryRecord(true);
    DesktopStandIn desktop;
    const fs::path folder = qantest::freshFolder("pointer");
    qantest::UiScript ui;
    // Answers one dialog only; the second drop below needs an answer of its own.
    ui.answerOnce(kDropActionDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.checked(kDropActionCopy), 1) << "copy is offered first";
        d.press(kDropActionPointer);
        d.press(kDropActionOk);
    });
    Drop drop(item(kItemFileSystem, "", 1, folder.string()));
    for (const char* id : {"P1", "P2", "P3"}) {
        DragDropItem doc = item(kItemDocument, kLibrary);
        // The whole DocId is copied into the item, library type included, and not just its text.
        const DocId d = docId(id);
        std::memcpy(textAt(&doc, kItemDocId), &d, sizeof d);
        drop.add(doc);
    }
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 4);
    EXPECT_EQ(vyxdropcmd_cmdAddDropped(nullptr, cmd.get(), &drop.event, {}, lib.get()), S_OK);
    std::vector<fs::path> written;
    // The name of the pointer file is chosen by the drop, so the test looks at what the fresh
    // folder holds.
    for (const auto& entry : fs::directory_iterator(folder))
        written.push_back(entry.path());
    ASSERT_EQ(written.size(), 1u) << "one pointer file for all of them";
    EXPECT_EQ(written[0].extension().string(), ".Vml");
    DocList ids;
    auto read = std::make_unique<ClientLib>();
    // The record is cleared before the call fills it. The cast to void* avoids the warning some
    // compilers give for memset on a class type.
    std::memset(static_cast<void*>(read.get()), 0, sizeof *read);
    ASSERT_EQ(vyxdmobj_PtrFileReadDocIdListAndLibrary(&ids.list, read.get(), written[0].string().c_str()), S_OK);
    // The order of the drop is kept in the file.
    EXPECT_EQ(ids.items(), (std::vector<std::string>{"P1", "P2", "P3"}));
    // Frees what the record holds; the unique_ptr then frees the record itself.
    vyxdmobj_ClientLibFree(read.get());

    // The same event is dropped again, which works because the first drop left its item list in
    // place. Cancelling this question returns E_FAIL, unlike Cancel in the status window.
    ui.answerOnce(kDropActionDialog, [](plat::DialogDriver& d) { d.press(kDropActionCancel); });
    EXPECT_EQ(vyxdropcmd_cmdAddDropped(nullptr, cmd.get(), &drop.event, {}, lib.get()), E_FAIL) << "cancelled";
}

TEST(DropDialogsOnScreen, TheDropActionQuestion)
{
    // The dialog can be drawn on its own; it needs no library, command or dropped items.
    DropActionDialog dialog;
    renderAndCheck(dialog, "drop-action.png");
}
