// Application-integration operations: the operation codes and their
// commands, the refusals, the fetch into the host's folder, the return of
// viewed and checked-out copies, the document selection, the commands an
// operation runs (and the command chooser), pointer files, the desktop start
// and login wait, and an add-in in a process of its own that reaches the
// desktop through the running-object table.

#include "client/commands/macrocmd.h"
#include "client/commands/vyxclcmd.h"
#include "client/commands/tests/clcmdtest.h"
#include "client/commands/tests/doclibrary.h"
#include "client/commands/tests/screentest.h"

#include "core/objects/commands/dmcmd.h"
#include "core/objects/files/ptrfile.h"
#include "core/objects/files/tracking.h"
#include "core/objects/session/searchresults.h"
#include "core/util/file.h"
#include "core/util/filedir.h"
#include "platform/filedialog.h"
#include "platform/folderbrowser.h"
#include "platform/registry.h"
#include "platform/gui/qtview.h"
#include "platform/viewservices.h"
#include "tests/support/hostdesktop.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

#include <QTimer>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include <sys/wait.h>

using namespace clcmdtest;
using namespace clcmd;
using namespace clcmd::appint;
namespace fs = std::filesystem;

namespace {

// An operation record, freed at the end.
class Operation {
public:
    // The record is cleared as raw bytes and only the operation code is set, so a word or text
    // that a test does not fill in reads as 0 or empty.
    explicit Operation(LONG opId) : op_(std::make_unique<AppIntOperation>())
    {
        std::memset(static_cast<void*>(op_.get()), 0, sizeof *op_);
        setWordAt(op_.get(), kOpId, static_cast<DWORD>(opId));
    }
    // The call releases what hangs on the record, such as the document list; the memory of the
    // record itself is released afterwards by the unique_ptr.
    ~Operation() { vyxdmobj_AppIntOperationFree(op_.get()); }
    AppIntOperation* get() const { return op_.get(); }
    // Fields are addressed by byte offset into the record, as with the setters below, so a wrong
    // offset is not caught by the compiler.
    void set(std::size_t offset, DWORD value) { setWordAt(op_.get(), offset, value); }
    void text(std::size_t offset, std::size_t size, const std::string& value)
    {
        setFieldText(op_.get(), offset, size, value);
    }
    // The library defaults to the test library. Tests that want the operation to find it through
    // the tracking record pass an empty text for it.
    void add(const std::string& item, const std::string& file = {}, const std::string& library = kLibrary,
             DWORD rowFlags = 0)
    {
        AppIntDoc entry{};
        // Without an item the document id stays all zero, and the entry is known by its file
        // alone.
        if (!item.empty()) {
            DocId id = docId(item);
            id.dwRowFlags = rowFlags;
            std::memcpy(entry.docId, &id, sizeof id);
        }
        setFieldText(&entry, kDocFileSpec, kPathSize, file);
        setFieldText(&entry, kDocLibrary, kLibraryNameSize, library);
        vyxdmobj_AppIntDocListAddDoc(&op_->documents, &entry);
    }
    AppIntDoc* entry(DWORD i) const { return entryAt(op_.get(), i); }
    DWORD count() const { return op_->documents.dwNumInList; }
    int run() const { return vyxmacrocmd_appIntOpProcess(op_.get()); }

private:
    std::unique_ptr<AppIntOperation> op_;
};

// A running desktop whose current library is the test library, logged in.
struct RunningDesktop {
    DesktopStandIn desktop;
    RunningDesktop()
    {
        auto lib = libraryRecord(true);
        // Both the login and the session data name machine host1 and system PlantSys. The pointer
        // file tests depend on these names when libraries are compared.
        for (LibSession* s : {&lib->login, &lib->session}) {
            vyxutil_utlSafeStrcpy(s->achVyxLibraryMachine, sizeof s->achVyxLibraryMachine, "host1");
            vyxutil_utlSafeStrcpy(s->holdfast.achLibrarySystem, sizeof s->holdfast.achLibrarySystem, "PlantSys");
        }
        // The record goes in twice, as the current library and as the one entry of the list, so a
        // test that changes the library has to replace both.
        vyxdmobj_ClientLibCopy(&desktop.library, lib.get());
        vyxdmobj_ClientLibListAddLib(&desktop.libraries, lib.get());
    }
    ~RunningDesktop() { vyxdmobj_ClientLibListFree(&desktop.libraries); }
};

// What a command handler of the table was given, recorded by a stand-in
// handler for the life of the scope.
struct SeenCommand {
    // Everything is copied out of the command, because the record is looked at after the handler
    // has returned.
    LONG handlerId = 0;
    LONG cmdId = 0;
    DWORD flags = 0;
    DWORD data1 = 0;
    DWORD data2 = 0;
    DWORD data3 = 0;
    DWORD folderOptions = 0;
    std::string workingFolder;
    std::string defaultFolder;
    std::string folder;   // of a folder command: the local id of the folder in its data
    std::vector<std::string> items;
};

class RecordedHandlers {
public:
    using Step = std::function<HRESULT(const HandlerCall&)>;
    // Each handler keeps a pointer to this object, so it must stay where it was built and live
    // until the last command has run.
    explicit RecordedHandlers(std::initializer_list<LONG> ids, Step step = {}) : ids_(ids)
    {
        for (LONG id : ids_)
            setHandler(id, [this, id, step](const HandlerCall& call) {
                SeenCommand seen;
                seen.handlerId = id;
                seen.cmdId = call.cmd->cmdId;
                seen.flags = cmdFlags(call.cmd);
                seen.data1 = wordAt(call.cmd, kCmdData1);
                seen.data2 = wordAt(call.cmd, kCmdData2);
                seen.data3 = wordAt(call.cmd, kCmdData3);
                seen.folderOptions = wordAt(call.cmd, kCmdOptionsBlock);
                seen.workingFolder = fieldText(call.cmd, kDmCmdWorkingFolder, kPathSize);
                seen.defaultFolder = fieldText(call.cmd, kCmdDefaultFolder, kPathSize);
                // This text lies inside the bytes that also begin at the third data word. It makes
                // sense only for folder commands; for the others it is whatever those bytes spell.
                seen.folder = fieldText(call.cmd, kCmdData3 + offsetof(FolderId, achLocalId), 11);
                // A command may come without a document list, in which case items stays empty.
                for (DWORD i = 0; call.docs && i < call.docs->dwNumInList; ++i)
                    seen.items.emplace_back(
                        static_cast<const DocId*>(call.docs->pArray.get())[i].id.holdfast.achItemId);
                // Recorded before the step runs, so a command whose step fails is still counted.
                commands.push_back(seen);
                return step ? step(call) : S_OK;
            });
    }
    // Puts an empty handler in place of each recorded one, so none is left holding a pointer to a
    // destroyed object.
    ~RecordedHandlers()
    {
        for (LONG id : ids_)
            setHandler(id, {});
    }
    std::vector<SeenCommand> commands;

private:
    std::vector<LONG> ids_;
};

// Error boxes and the client error dialog are answered OK: the test
// library's record reaches no driver.
void answerLibraryErrors(plat::HeadlessUi& ui)
{
    constexpr UINT kErrorDialog = 13760;
    constexpr int kErrorDialogOk = 13766;
    ui.answer(kErrorDialog, [](plat::DialogDriver& d) { d.press(kErrorDialogOk); });
}

} // namespace

// ---- The dispatcher ---------------------------------------------------------------------------------

TEST(AppIntOperations, OperationCodesMapToCommandIds)
{
    // There are 42 pairs and the loop tries 73 codes, so the other 31 must give 0. The numbers do
    // not run in step: operation 8 is command 11 and operation 55 is command 42, while 5 has no
    // command.
    const std::map<LONG, LONG> expected{
        {1, 4},   {2, 6},   {3, 7},   {4, 8},   {6, 9},   {7, 10},  {8, 11},  {9, 12},  {10, 13}, {11, 14},
        {12, 16}, {13, 18}, {14, 19}, {15, 20}, {22, 51}, {24, 23}, {25, 24}, {26, 25}, {28, 26}, {29, 27},
        {30, 28}, {32, 30}, {33, 54}, {34, 31}, {35, 35}, {36, 36}, {37, 37}, {39, 38}, {40, 39}, {46, 40},
        {48, 41}, {49, 44}, {50, 45}, {51, 46}, {52, 47}, {53, 48}, {54, 49}, {55, 42}, {57, 43}, {61, 60},
        {62, 50}, {64, 233}};
    // Starts below zero and ends above the highest known code, so the edges of the table are tried
    // as well as the gaps in it.
    for (LONG op = -2; op <= 70; ++op) {
        const auto found = expected.find(op);
        EXPECT_EQ(vyxmacrocmd_opIdToCmdId(op), found == expected.end() ? 0 : found->second) << op;
    }
}

TEST(AppIntOperations, RefusedCodesAndAMissingDesktopLeaveTheRecordAlone)
{
    // Has to come before RunningDesktop is built, as it needs a process with no desktop in it.
    // Code 8 itself is valid, so only the missing desktop can refuse it.
    Operation noDesktop(8);
    noDesktop.add("A");
    EXPECT_EQ(noDesktop.run(), E_FAIL) << "no desktop runs";

    RunningDesktop running;
    for (LONG code : {0, -3, 17, 27, 58, 59, 60, 65, 1000}) {
        Operation op(code);
        // With this flag a valid code without documents would open the selection. It is set so
        // that a refused code that got that far would leave a filter behind.
        op.set(kOpFlags, kOpSelectWhenNone);
        op.set(kParent, 77);
        op.add("A", "/nowhere/a.dwg");
        // A snapshot of the first 6656 bytes. Comparing bytes catches a change to any word in
        // them, not only to the fields the tests know.
        std::vector<BYTE> before(reinterpret_cast<BYTE*>(op.get()), reinterpret_cast<BYTE*>(op.get()) + 6656);
        EXPECT_EQ(op.run(), E_FAIL) << code;
        EXPECT_EQ(std::memcmp(before.data(), op.get(), 6656), 0) << code;
        EXPECT_TRUE(running.desktop.filters.empty()) << code << ": nothing was selected";
    }
}

TEST(AppIntOperations, TheMessageFilterIsReplacedExceptForGroupware)
{
    RunningDesktop running;
    qantest::UiScript ui;
    answerLibraryErrors(ui);
    std::vector<bool> seen;
    // Operation 57 runs command 43, so this step looks at the filter while the operation is under
    // way and not before or after it.
    RecordedHandlers handlers({43}, [&](const HandlerCall&) {
        seen.push_back(messageFilterReplaced());
        return S_OK;
    });
    for (LONG appType : {4, kAppTypeGroupware}) {
        Operation refresh(57);
        refresh.set(kAppType, static_cast<DWORD>(appType));
        EXPECT_EQ(refresh.run(), S_OK);
    }
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(messageFilterReplaced()) << "put back after the operation";
}

// ---- Fetch ---------------------------------------------------------------------------------------

TEST(AppIntOperations, FetchWritesIntoTheHostsFolderWithoutAsking)
{
    RunningDesktop running;
    qantest::UiScript ui;
    answerLibraryErrors(ui);
    const fs::path host = qantest::freshFolder("host");
    const fs::path markup = host / "D1-redline.rml";
    std::ofstream(markup) << "m";
    // Plays the part of the download: writes the copy into the working folder the command names,
    // reports its path and records the copy and one markup in the tracking file. The same is done
    // for every operation, so differences in the results come from the operation.
    RecordedHandlers handlers({11, 13, 42, 233}, [&](const HandlerCall& call) {
        const std::string copy =
            (fs::path(fieldText(call.cmd, kDmCmdWorkingFolder, kPathSize)) / (std::string(call.current()->id.holdfast.achItemId) + ".dwg")).string();
        std::ofstream(copy) << "copy";
        setFieldText(call.cmd, kDmCmdLocalFile, kPathSize, copy);
        DocId id = *call.current();
        vyxtracking_objectAdd(copy.c_str(), "Title", &id, kLibrary, call.cmd->cmdId);
        DocId markupId = docId("M1");
        vyxtracking_markupAddByParentFileSpec(markup.string().c_str(), "Redline", &markupId, &id, "jsmith",
                                              copy.c_str());
        return S_OK;
    });

    // One row per operation: its flags, the answer to the copy question, and the handler, open
    // word, operation code and number of children expected afterwards.
    struct Case {
        LONG opId;
        DWORD opFlags;
        bool answerCopy;
        LONG handler;
        DWORD openAfterwards;
        LONG opIdAfter;
        DWORD children;
    } cases[] = {
        {8, 0, false, 11, 0, 8, 0},
        {9, 0, false, 11, 1, 9, 0},
        {9, kOpAskCopy, true, 13, 1, 11, 0},
        {8, kOpAskCopy, false, 11, 0, 8, 0},
        {10, 0, false, 13, 0, 10, 0},
        {55, 0, false, 42, 1, 55, 1},
        {64, 0, false, 233, 0, 64, 1},
    };
    // Operations 8 and 9 both reach handler 11 and differ in the first data word, 0 against 1.
    // When operation 9 may ask and the answer is yes, it turns into operation 11 and runs handler
    // 13; operation 8 answered with no stays as it was.
    for (const Case& c : cases) {
        handlers.commands.clear();
        // The dialog is scripted only for the rows that allow the question, so the others run with
        // no answer prepared for it.
        if (c.opFlags & kOpAskCopy)
            ui.answerOnce(kCheckoutOrCopyDialog, [&](plat::DialogDriver& d) {
                d.press(c.answerCopy ? kCheckoutOrCopyYes : kCheckoutOrCopyNo);
            });
        Operation op(c.opId);
        op.set(kCallerFlags, kCallerDocumentsGiven);
        op.set(kOpFlags, c.opFlags);
        // Comes back as the third data word of the command, checked below as 3.
        op.set(kMaxDocs, 3);
        op.text(kTargetDir, kTargetDirSize, host.string());
        op.add("D1");
        EXPECT_EQ(op.run(), S_OK) << c.opId;
        ASSERT_EQ(handlers.commands.size(), 1u) << c.opId;
        const SeenCommand& seen = handlers.commands[0];
        EXPECT_EQ(seen.handlerId, c.handler) << c.opId;
        EXPECT_EQ(seen.data1, c.openAfterwards) << c.opId;
        EXPECT_EQ(seen.data2, static_cast<DWORD>(-2)) << c.opId;
        EXPECT_EQ(seen.data3, 3u) << c.opId << ": the caller's document count";
        EXPECT_EQ(seen.workingFolder, host.string()) << c.opId;
        EXPECT_EQ(seen.defaultFolder, host.string()) << c.opId;
        // Only the lowest bit of the folder options is looked at; the other bits are free to
        // change.
        EXPECT_EQ(seen.folderOptions & 0x1, 0u) << c.opId << ": no question for the folder";
        EXPECT_EQ(seen.items, std::vector<std::string>{"D1"}) << c.opId;
        EXPECT_EQ(opWord(op.get(), kOpId), c.opIdAfter) << c.opId;
        EXPECT_EQ(entryFile(op.entry(0)), (host / "D1.dwg").string()) << c.opId << ": the copy comes back";
        // The step records a markup in every case, yet only the two view operations, 55 and 64,
        // return it as a child of the entry.
        EXPECT_EQ(op.entry(0)->children.dwNumInList, c.children) << c.opId << ": markups of a view";
        if (c.children) {
            const auto* child = static_cast<const AppIntDoc*>(op.entry(0)->children.pArray.get());
            EXPECT_EQ(fieldText(child, kDocFileSpec, kPathSize), markup.string()) << c.opId;
            EXPECT_EQ(fieldText(child, kDocFileName, kDocFileNameSize), "D1-redline.rml") << c.opId;
        }
        // The tracking record of D1.dwg has to go, or the next row would start with the copy
        // already known from this one.
        vyxtracking_objectDeleteByFileSpec((host / "D1.dwg").string().c_str());
    }
}

TEST(AppIntOperations, FetchWithoutDocumentsSelectsQuitsOrFails)
{
    RunningDesktop running;
    qantest::UiScript ui;
    answerLibraryErrors(ui);
    RecordedHandlers handlers({11});
    {
        // Neither documents nor permission to select, so the operation fails. The same with the
        // quiet flag ends with S_OK and does nothing.
        Operation refused(8);
        EXPECT_EQ(refused.run(), E_FAIL) << "nothing given, nothing to select";
        Operation quiet(8);
        quiet.set(kOpFlags, kOpQuiet);
        EXPECT_EQ(quiet.run(), S_OK);
    }
    {
        // Three documents are chosen but the caller takes two: S3 is dropped, and S1 and S2 are
        // fetched by one command each.
        running.desktop.selected.assign({docId("S1"), docId("S2"), docId("S3")});
        Operation op(8);
        op.set(kOpFlags, kOpSelectWhenNone);
        op.set(kMaxDocs, 2);
        // The caller's list of bare extensions reaches the desktop with a dot before each, as the
        // filter check shows.
        op.text(kFileSpec, kPathSize, "dwg;dxf");
        EXPECT_EQ(op.run(), S_OK);
        EXPECT_EQ(running.desktop.filters, std::vector<std::string>{".dwg;.dxf"});
        ASSERT_EQ(op.count(), 2u) << "no more than the caller takes";
        EXPECT_EQ(opText(op.get(), kLibraryName, kLibraryNameSize), kLibrary);
        EXPECT_EQ(entryLibrary(op.entry(1)), kLibrary);
        ASSERT_EQ(handlers.commands.size(), 2u);
        EXPECT_EQ(handlers.commands[1].items, std::vector<std::string>{"S2"});
    }
    {
        handlers.commands.clear();
        // A document with no item id but a file name stands for a file chosen from disk. The
        // status set below tells the operation to read it that way.
        DocId local = docId("");
        vyxutil_utlSafeStrcpy(local.achFileName, sizeof local.achFileName, "/home/u/plan.dwg");
        running.desktop.selected.assign({local});
        running.desktop.selectionStatus = kSelectionLocalFiles;
        Operation op(8);
        op.set(kOpFlags, kOpSelectWhenNone);
        // The path is copied into the entry and the result word is 0. No command runs, since the
        // file is already local.
        EXPECT_EQ(op.run(), S_OK);
        EXPECT_EQ(opWord(op.get(), kResult), 0);
        ASSERT_EQ(op.count(), 1u);
        EXPECT_EQ(entryFile(op.entry(0)), "/home/u/plan.dwg") << "the chosen local file";
        EXPECT_TRUE(handlers.commands.empty()) << "nothing fetched";
    }
    {
        // Cancelling is not an error: the call returns S_OK, the status goes into the result word,
        // and the list stays empty although the desktop still holds the earlier selection.
        running.desktop.selectionStatus = kSelectionCancelled;
        Operation op(42);
        EXPECT_EQ(op.run(), S_OK);
        EXPECT_EQ(opWord(op.get(), kResult), kSelectionCancelled);
        EXPECT_EQ(op.count(), 0u);
    }
}

// ---- Return -----------------------------------------------------------------------------------------

namespace {

// A viewed copy in a folder of its own (with the lock file beside it), its
// tracking record and one markup file recorded for it.
struct ViewedCopy {
    fs::path folder;
    fs::path copy;
    fs::path markup;
    // Uses EXPECT throughout, because googletest does not allow the fatal ASSERT forms in a
    // constructor.
    explicit ViewedCopy(const fs::path& under)
    {
        char unique[kPathSize] = {};
        EXPECT_EQ(vyxutil_fileCreateUniqueTempDir(unique, sizeof unique, under.string().c_str()), S_OK);
        folder = unique;
        copy = folder / "plan.dwg";
        markup = folder / "plan-redline.rml";
        std::ofstream(copy) << "copy";
        std::ofstream(markup) << "markup";
        // The lock is a file beside the copy with the same base name, plan.VWL. It marks the
        // folder as one made for this view.
        EXPECT_EQ(vyxutil_fileAddUniqueDirectoryLock(copy.string().c_str(), 1), S_OK);
        EXPECT_TRUE(fs::exists(folder / "plan.VWL"));
        DocId id = docId("V1");
        // Recorded under command 42, a view. The checked-out copy in a later test is recorded
        // under 11, and that difference decides what returning the file does.
        EXPECT_EQ(vyxtracking_objectAdd(copy.string().c_str(), "Plan", &id, kLibrary, 42), S_OK);
        DocId markupId = docId("M1");
        EXPECT_EQ(vyxtracking_markupAddByParentFileSpec(markup.string().c_str(), "Redline", &markupId, &id, "jsmith",
                                                        copy.string().c_str()),
                  S_OK);
    }
    // Only the status matters here, so every output but the document id is passed as null with
    // size 0.
    bool tracked() const
    {
        DocId id{};
        return vyxtracking_objectGetDataByFileSpec(nullptr, 0, &id, nullptr, 0, nullptr, nullptr, nullptr,
                                                   copy.string().c_str()) == S_OK;
    }
};

} // namespace

TEST(AppIntOperations, ReturnOfAViewedFileEndsTheViewAndOffersToKeepMarkups)
{
    RunningDesktop running;
    // Check-in would arrive at one of these handlers, so an empty record afterwards shows that
    // none was attempted.
    RecordedHandlers checkin({10, 8, 50});
    const fs::path base = qantest::freshFolder("views");
    const fs::path keep = qantest::freshFolder("kept");
    // One round with the markup kept and one with it dropped. In both the view's folder and its
    // tracking record must be gone.
    for (bool keepMarkups : {true, false}) {
        ViewedCopy viewed(base);
        qantest::UiScript ui;
        answerLibraryErrors(ui);
        ui.answerMessageBoxes(keepMarkups ? plat::IDYES : plat::IDNO);
        // The folder browser appears only after a yes, so the answer is registered for that round
        // alone.
        if (keepMarkups)
            ui.answerOnce(plat::kFolderBrowserTemplate, [&](plat::DialogDriver& d) {
                EXPECT_TRUE(d.as<plat::FolderBrowser>()->selectFolder(keep.string()));
                d.press(plat::IDOK);
            });
        Operation op(7);
        // Neither item nor library is given: the operation has to recognise the view from the path
        // alone.
        op.add("", viewed.copy.string(), "");
        EXPECT_EQ(op.run(), S_OK) << keepMarkups;
        EXPECT_TRUE(checkin.commands.empty()) << "a viewed copy is not checked in";
        EXPECT_FALSE(fs::exists(viewed.folder)) << keepMarkups << ": the view's folder goes";
        EXPECT_FALSE(viewed.tracked()) << keepMarkups;
        EXPECT_EQ(fs::exists(keep / "plan-redline.rml"), keepMarkups);
        // Clears the first round's file, or the second round, which expects none, would find it
        // there.
        fs::remove(keep / "plan-redline.rml");
        // Other message boxes may appear as well, so the list is searched for one with the caption
        // "Question" instead of being counted.
        bool asked = false;
        for (const auto& box : ui.messageBoxes())
            asked = asked || box.caption == "Question";
        EXPECT_TRUE(asked) << keepMarkups << ": the user was asked about the markup";
    }
}

// Markups kept in a folder that holds a file of the same name (one kept
// from an earlier view) leave that file as it was and take the next free
// markup name beside it.
TEST(AppIntOperations, MarkupsKeptInAFolderLeaveItsFileOfTheSameNameAsItWas)
{
    RunningDesktop running;
    RecordedHandlers checkin({10, 8, 50});
    ViewedCopy viewed(qantest::freshFolder("views-again"));
    const fs::path keep = qantest::freshFolder("kept-before");
    // Same name as the view's markup but another content, so the checks below can tell which of
    // the two files survived under which name.
    std::ofstream(keep / "plan-redline.rml") << "earlier markup";
    qantest::UiScript ui;
    answerLibraryErrors(ui);
    ui.answerMessageBoxes(plat::IDYES);
    ui.answerOnce(plat::kFolderBrowserTemplate, [&](plat::DialogDriver& d) {
        EXPECT_TRUE(d.as<plat::FolderBrowser>()->selectFolder(keep.string()));
        d.press(plat::IDOK);
    });
    Operation op(7);
    op.add("", viewed.copy.string(), "");
    EXPECT_EQ(op.run(), S_OK);
    EXPECT_EQ(readText(keep / "plan-redline.rml"), "earlier markup");
    // The existing .rml file blocks the name, and the incoming markup takes the same base name
    // with the extension .r01.
    EXPECT_EQ(readText(keep / "plan-redline.r01"), "markup");
    EXPECT_FALSE(fs::exists(viewed.folder)) << "the markup moved, so the view's folder goes";
}

TEST(AppIntOperations, ACheckedOutCopyWhoseDocumentCannotBeReadIsKept)
{
    RunningDesktop running;   // its library record reaches no driver
    qantest::UiScript ui;
    answerLibraryErrors(ui);
    RecordedHandlers handlers({10, 8, 50});
    const fs::path copy = qantest::freshFolder("work") / "D7.dwg";
    std::ofstream(copy) << "edited";
    DocId id = docId("D7");
    // Command 11 makes this a checked-out copy, so returning it needs the document from the
    // library, and the library record here has no driver.
    ASSERT_EQ(vyxtracking_objectAdd(copy.string().c_str(), "D7", &id, kLibrary, 11), S_OK);
    Operation op(4);
    op.add("", copy.string(), "");
    // The exact error is left open. What matters follows: no command has run, and both the file
    // and its tracking record are still there.
    EXPECT_NE(op.run(), S_OK);
    EXPECT_TRUE(handlers.commands.empty());
    EXPECT_TRUE(fs::exists(copy)) << "the user's edited copy stays";
    DocId tracked{};
    EXPECT_EQ(vyxtracking_objectGetDataByFileSpec(nullptr, 0, &tracked, nullptr, 0, nullptr, nullptr, nullptr,
                                                  copy.string().c_str()),
              S_OK);
}

TEST(AppIntOperations, UntrackedFilesAreIgnoredOrOfferedForAdding)
{
    RunningDesktop running;
    RecordedHandlers handlers({4, 10});
    const fs::path file = qantest::freshFolder("untracked") / "new.doc";
    std::ofstream(file) << "x";
    {
        // Operation 56 passes over a file it does not know without any question, so no dialog
        // answer is prepared in this block.
        Operation op(56);
        op.add("", file.string(), "");
        EXPECT_EQ(op.run(), S_OK);
        EXPECT_TRUE(handlers.commands.empty());
    }
    {
        qantest::UiScript ui;
        constexpr UINT kAddOptionDialog = 3420;
        ui.answerOnce(kAddOptionDialog, [](plat::DialogDriver& d) { d.press(3421); });   // do nothing
        // Operation 7 with the same unknown file offers to add it. The answer "do nothing" still
        // counts as success and leaves the file where it is.
        Operation op(7);
        op.add("", file.string(), "");
        EXPECT_EQ(op.run(), S_OK);
        EXPECT_TRUE(handlers.commands.empty());
        EXPECT_TRUE(fs::exists(file));
    }
    {
        // The add option of operation 16 deletes the file when asked to.
        qantest::UiScript ui;
        ui.answerOnce(3420, [](plat::DialogDriver& d) { d.press(3423); });   // delete
        Operation op(16);
        op.set(kOpFlags, kOpQuiet | kOpSelectOption4 | kOpSelectWhenNone);
        op.text(kFileSpec, kPathSize, file.string());
        EXPECT_EQ(op.run(), S_OK);
        // The user's choice is returned in the record as 2, besides the file being deleted.
        EXPECT_EQ(opWord(op.get(), kAddOption), 2);
        EXPECT_FALSE(fs::exists(file));
    }
}

// A document the word processor, the spreadsheet or the presentation
// program adds goes into the folder selected in the desktop's tree, as one
// added on the desktop does; the mail client's and the groupware's adds file
// their items themselves, and a folder of another library than the add's is
// not the add's.
TEST(AppIntOperations, AnOfficeAddGoesIntoTheFolderSelectedOnTheDesktop)
{
    RunningDesktop running;
    qantest::UiScript ui;
    answerLibraryErrors(ui);
    // Handler 4 is the add and 20 the command that files the document. The step writes D5 into the
    // add's document area, as a finished add would, and the filing command must then carry that
    // id.
    RecordedHandlers handlers({4, 20}, [](const HandlerCall& call) {
        if (call.cmd->cmdId == 4) {
            const DocId added = docId("D5");
            std::memcpy(textAt(call.cmd, kCmdDocArea), &added, sizeof added);
        }
        return S_OK;
    });
    const fs::path file = qantest::freshFolder("office-add") / "letter.odt";
    std::ofstream(file) << "x";
    // The rows vary one condition at a time from the first one: the application, whether a folder
    // is selected, and the library. Only the word processor and the presentation program with a
    // selected folder in the desktop's own library end in a filing.
    struct Case {
        const char* what;
        LONG appType;
        bool selected;
        const char* library;
        bool filed;
    } cases[] = {
        {"the word processor", 4, true, kLibrary, true},
        {"the presentation program", 6, true, kLibrary, true},
        {"nothing selected on the desktop", 4, false, kLibrary, false},
        {"the mail client", 7, true, kLibrary, false},
        {"another library than the desktop's", 5, true, "Other", false},
    };
    for (const Case& c : cases) {
        handlers.commands.clear();
        // Removes the selection of the row before, so a row without one really runs without one.
        running.desktop.selectedFolder.reset();
        if (c.selected) {
            running.desktop.selectedFolder = std::make_unique<FolderLink>();
            vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(running.desktop.selectedFolder.get()),
                                      vyxLibTypeHoldfastMgr, vyxDmObjTypeFolderLink, nullptr);
            FolderLink& link = *running.desktop.selectedFolder;
            // The link is a path of two nodes, F1 and below it F2. The last node is the folder
            // selected, so filing into F1 would mean the wrong end was read.
            link.lNodeCount = 2;
            vyxutil_utlSafeStrcpy(link.aNodes[0].achLocalId, sizeof link.aNodes[0].achLocalId, "F1");
            vyxutil_utlSafeStrcpy(link.aNodes[1].achLocalId, sizeof link.aNodes[1].achLocalId, "F2");
        }
        Operation op(1);
        op.set(kAppType, static_cast<DWORD>(c.appType));
        op.add("", file.string(), c.library);
        // The result is not checked, as one row names a library that cannot be read; the handlers
        // that ran are what is compared.
        op.run();
        std::vector<LONG> run;
        for (const SeenCommand& seen : handlers.commands)
            run.push_back(seen.handlerId);
        // For the other library only one thing is certain, that nothing was filed, so the row ends
        // before the exact list of commands is compared.
        if (std::string(c.library) != kLibrary) {
            EXPECT_EQ(std::count(run.begin(), run.end(), 20), 0) << c.what;
            continue;   // the test library only is readable
        }
        EXPECT_EQ(run, c.filed ? (std::vector<LONG>{4, 20}) : (std::vector<LONG>{4})) << c.what;
        // The size is tested again because the EXPECT above does not stop the test, and the next
        // lines read the second command.
        if (c.filed && run.size() == 2) {
            EXPECT_EQ(handlers.commands[1].data2, 3u) << c.what << ": assigned";
            EXPECT_EQ(handlers.commands[1].folder, "F2") << c.what << ": the folder selected, not its parent";
            EXPECT_EQ(handlers.commands[1].items, (std::vector<std::string>{"D5"})) << c.what;
        }
    }
}

// Whether a library takes an add at all is known before any form: a class
// the user's roles let him add to. A library of only classes whose adds
// nobody may start is refused with the user's name and the library's; one
// class offered is enough, and a list that cannot be had refuses nothing.
TEST(AppIntOperations, ALibraryTakesAnAddOnlyWhenAClassIsOfferedForIt)
{
    RunningDesktop running;
    Object cycled(vyxDmObjTypeClassCfg, "Cycled");
    cycled.as<ClassCfg>()->dwMode = 1;   // a lifecycle, but no state documents may start in
    cycled.store();
    Object plain(vyxDmObjTypeClassCfg, "Plain");   // no lifecycle: nothing to refuse
    plain.store();
    // Sets the names of the classes the library offers; each call below puts a new list in place
    // for the check that follows it.
    const auto classes = [](std::initializer_list<const char*> names) { storeNames(vyxDmObjTypeClassCfg, names); };
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDOK);
    classes({"Cycled"});
    EXPECT_EQ(vyxmacrocmd_libraryTakesAdds(kLibrary, {}), E_ACCESSDENIED);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    const std::string told = ui.messageBoxes()[0].text;
    EXPECT_NE(told.find(std::string("library ") + kLibrary), std::string::npos) << told;
    EXPECT_NE(told.find("may add no document"), std::string::npos) << told;
    // A null name means the desktop's current library. This is the second of the three refusals
    // counted at the end.
    EXPECT_EQ(vyxmacrocmd_libraryTakesAdds(nullptr, {}), E_ACCESSDENIED) << "the desktop's library";

    classes({"Cycled", "Plain"});
    // Plain has no lifecycle and so accepts an add, which is enough even though Cycled still would
    // not. No message is shown.
    EXPECT_EQ(vyxmacrocmd_libraryTakesAdds(kLibrary, {}), S_OK);

    // A class whose documents start in a state of its own: the user's roles
    // in that state decide, as they decide the add after the form.
    Object ruled(vyxDmObjTypeClassCfg, "Ruled");
    ruled.store();
    Object start(vyxDmObjTypeStateCfg, "S-Start");
    start.setWord(968, 0x1);   // new documents start here
    start.setText(3804, 65, "Start");
    start.store();
    Object later(vyxDmObjTypeStateCfg, "S-Later");
    later.setText(3804, 65, "Later");
    later.store();
    // S-Later is listed before S-Start, so a lookup that simply took the first state would pick
    // the wrong one; the start flag has to decide.
    storeLinks({{vyxDmObjTypeClassCfg, "Ruled"}}, vyxDmObjTypeStateCfg, nullptr,
               {partial(10, "S-Later"), partial(10, "S-Start")});
    Object adder(vyxDmObjTypeRole, "Adder");
    adder.setWord(760, 0x1);   // add
    adder.store();
    Object viewer(vyxDmObjTypeRole, "Viewer");
    viewer.setWord(760, 0x200);   // view
    viewer.store();
    // Sets which roles the user jsmith holds in one state of the class Ruled, so each state can be
    // given rights of its own.
    const auto roles = [](const char* state, std::initializer_list<PartialObject> held) {
        storeLinks({{vyxDmObjTypeClassCfg, "Ruled"}, {vyxDmObjTypeStateCfg, state}, {vyxDmObjTypeRole, nullptr}},
                   vyxDmObjTypeUserCfg, "jsmith", held);
    };
    classes({"Ruled"});
    // The add right sits only in the later state and the start state gives no more than viewing,
    // so the check must refuse.
    roles("S-Start", {partial(8, "Viewer")});
    roles("S-Later", {partial(8, "Adder")});
    EXPECT_EQ(vyxmacrocmd_libraryTakesAdds(kLibrary, {}), E_ACCESSDENIED) << "the add right only where none starts";
    // Now the start state holds both roles. One role with the add right is enough; the viewing
    // role beside it takes nothing away.
    roles("S-Start", {partial(8, "Viewer"), partial(8, "Adder")});
    EXPECT_EQ(vyxmacrocmd_libraryTakesAdds(kLibrary, {}), S_OK);
    classes({});
    EXPECT_EQ(vyxmacrocmd_libraryTakesAdds(kLibrary, {}), S_OK) << "no class: the add says what it lacks";
    EXPECT_EQ(vyxmacrocmd_libraryTakesAdds("Nowhere", {}), S_OK) << "a library that cannot be read";
    // One box for each refusal: the named library, the null name and the class Ruled. The four
    // calls that returned S_OK added none.
    EXPECT_EQ(ui.messageBoxes().size(), 3u);
}

// The desktop's own adds, Add (which asks for the files) and Create, tell a
// user whom no class takes an add from so, and whom to ask, before the file
// dialog or the new-document form: a form whose class box offers nothing
// could not be filled. A class offered opens the file dialog as before.
TEST(AppIntOperations, TheDesktopsAddTellsAUserNoClassTakesBeforeAskingForAFile)
{
    RunningDesktop running;
    // Points into the desktop's own list, so it stays valid only while that list is not freed or
    // rebuilt.
    ClientLib* lib = static_cast<ClientLib*>(running.desktop.libraries.pArray.get());
    Object cycled(vyxDmObjTypeClassCfg, "Cycled");
    cycled.as<ClassCfg>()->dwMode = 1;   // a lifecycle, but no state documents may start in
    cycled.store();
    storeNames(vyxDmObjTypeClassCfg, {"Cycled"});
    // Command 4 adds files and command 6 creates a document. Both must refuse in the same way,
    // although one would open a file dialog and the other a form.
    for (const LONG cmdId : {4, 6}) {
        // A new script for each command, so the counts below start from zero each time.
        qantest::UiScript ui;
        ui.answerMessageBoxes(plat::IDOK);
        clcmd::CommandRecord add(vyxLibTypeHoldfastMgr, cmdId);
        const HRESULT hr = cmdId == 4 ? vyxaddcmd_cmdAddFiles(nullptr, add.get(), nullptr, {}, lib)
                                      : vyxaddcmd_cmdCreate(nullptr, add.get(), nullptr, {}, lib);
        EXPECT_EQ(hr, E_ACCESSDENIED) << cmdId;
        // Message boxes are kept apart from windows here: the window list is empty while exactly
        // one box was shown.
        EXPECT_TRUE(ui.windows().empty()) << cmdId << ": no file dialog, no form";
        ASSERT_EQ(ui.messageBoxes().size(), 1u) << cmdId;
        const std::string told = ui.messageBoxes()[0].text;
        for (const char* says : {"may add no document", "administrator", "log in again"})
            EXPECT_NE(told.find(says), std::string::npos) << cmdId << ": " << told;
    }

    Object plain(vyxDmObjTypeClassCfg, "Plain");
    plain.store();
    // One class that accepts an add is enough to reach the file dialog. Cancelling it is a success
    // and brings no message.
    storeNames(vyxDmObjTypeClassCfg, {"Cycled", "Plain"});
    qantest::UiScript ui;
    ui.answer(plat::kFileDialogTemplate, [](plat::DialogDriver& d) { EXPECT_TRUE(d.press(plat::IDCANCEL)); });
    clcmd::CommandRecord add(vyxLibTypeHoldfastMgr, 4);
    EXPECT_EQ(vyxaddcmd_cmdAddFiles(nullptr, add.get(), nullptr, {}, lib), S_OK);
    EXPECT_TRUE(ui.messageBoxes().empty());
    EXPECT_EQ(ui.lastWindow(plat::kFileDialogTemplate).templateId, plat::kFileDialogTemplate) << "the files asked for";
}

// ---- Commands run by operations -------------------------------------------------------------------

TEST(AppIntOperations, TheChooserListsCommandsUpToItsLimitWithoutTheTypesExclusions)
{
    // The two flags say which kinds of command are wanted, those that work without documents and
    // those that work on documents; excluded holds ids that must be missing for the library type.
    struct Case {
        LONG libType;
        bool withoutDocuments;
        bool onDocuments;
        std::vector<LONG> excluded;
    } cases[] = {
        {vyxLibTypeVelcorDoc, true, true, {6, 44, 45, 46, 47, 48, 49}},
        {vyxLibTypeBrixomDS, true, true, {32, 33}},
        {vyxLibTypeHoldfastMgr, true, false, {32, 33}},
    };
    for (const Case& c : cases) {
        qantest::UiScript ui;
        std::vector<LONG> listed;
        // The rows are read first, then OK is pressed with nothing selected, which must not close
        // the dialog. Only after row 0 is selected does OK end it, so the chosen id has to be the
        // first one listed.
        ui.answerOnce(kCmdChooseDialog, [&](plat::DialogDriver& d) {
            const plat::Control* list = d.control(kCmdChooseList);
            for (int row = 0; row < list->itemCount(); ++row)
                listed.push_back(static_cast<LONG>(list->itemData(row)));
            d.press(plat::IDOK);   // nothing selected: stays open
            d.select(kCmdChooseList, 0);
            d.press(plat::IDOK);
        });
        CmdChooseDialog dialog(c.libType, c.withoutDocuments, c.onDocuments);
        ASSERT_EQ(dialog.doModal(), plat::IDOK);
        ASSERT_FALSE(listed.empty()) << c.libType;
        EXPECT_EQ(dialog.chosen, listed[0]) << c.libType;
        EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end())) << c.libType;
        for (LONG id : listed) {
            EXPECT_LE(id, kChooserHighestId) << c.libType;
            EXPECT_EQ(std::count(c.excluded.begin(), c.excluded.end(), id), 0) << c.libType << " lists " << id;
            DmCmdTypeData data{};
            vyxdmobj_DmCmdGetDataByCmdType(&data, id);
            // A listed command must fit at least one kind that was asked for. In the Holdfast row
            // onDocuments is false, so every command listed there must be one that works without
            // documents.
            EXPECT_TRUE((data.settings[0] == 1 && c.withoutDocuments) || (data.settings[1] == 1 && c.onDocuments))
                << c.libType << " lists " << id;
        }
    }
}

TEST(AppIntOperations, OperationsRunTheirCommandOrTheOneTheUserChooses)
{
    RunningDesktop running;
    qantest::UiScript ui;
    answerLibraryErrors(ui);
    // One handler set serves all the blocks; each later block clears the recorded commands first,
    // so its counts are its own.
    RecordedHandlers handlers({23, 31, 43, 10, 30, 28});
    {
        Operation login(24);
        EXPECT_EQ(login.run(), S_OK);
        ASSERT_EQ(handlers.commands.size(), 1u);
        EXPECT_EQ(handlers.commands[0].handlerId, 23) << "once, for the desktop's current library";
    }
    {
        handlers.commands.clear();
        LONG offered = 0;
        // The row is found by its item data, the command id, and not by its position or text,
        // which may change with the list.
        ui.answerOnce(kCmdChooseDialog, [&](plat::DialogDriver& d) {
            const plat::Control* list = d.control(kCmdChooseList);
            for (int row = 0; row < list->itemCount(); ++row)
                if (list->itemData(row) == 43)
                    d.select(kCmdChooseList, row);
            offered = static_cast<LONG>(list->itemCount());
            d.press(plat::IDOK);
        });
        // Operation 41 has no command of its own in the code table, so the command run is the one
        // picked in the dialog, here 43.
        Operation choose(41);
        EXPECT_EQ(choose.run(), S_OK);
        EXPECT_GT(offered, 0);
        ASSERT_EQ(handlers.commands.size(), 1u);
        EXPECT_EQ(handlers.commands[0].handlerId, 43);
    }
    {
        // Operation 21 names the command and its texts; check-in finds the
        // local file through the tracking record of the check-out.
        handlers.commands.clear();
        const fs::path copy = qantest::freshFolder("given") / "D9.dwg";
        std::ofstream(copy) << "x";
        DocId id = docId("D9");
        ASSERT_EQ(vyxtracking_objectAdd(copy.string().c_str(), "D9", &id, kLibrary, 11), S_OK);
        Operation given(21);
        given.set(kCommandBlock, 10);
        given.text(kCommandText1, 65, "first");
        // Item only, with file and library left empty. After the run both are filled in from the
        // tracking record, which is how the caller learns them.
        given.add("D9", "", "");
        EXPECT_EQ(given.run(), S_OK);
        ASSERT_EQ(handlers.commands.size(), 1u);
        EXPECT_EQ(handlers.commands[0].handlerId, 10);
        EXPECT_EQ(entryFile(given.entry(0)), copy.string());
        EXPECT_EQ(entryLibrary(given.entry(0)), kLibrary);
    }
    {
        handlers.commands.clear();
        ui.answerOnce(kCmdChooseDialog, [](plat::DialogDriver& d) { d.press(plat::IDCANCEL); });
        Operation cancelled(5);
        // Cancelling the chooser is a success that runs nothing.
        EXPECT_EQ(cancelled.run(), S_OK);
        EXPECT_TRUE(handlers.commands.empty());
    }
}

// ---- Pointer files -----------------------------------------------------------------------------------

namespace {

// The fixed view answers each document's title as the first field of its row.
} // namespace

TEST(PointerFiles, WrittenNamedAndOpenedAgain)
{
    RunningDesktop running;
    qantest::UiScript ui;
    answerLibraryErrors(ui);
    // Command 210 is answered with rows whose first field is the title; the pointer file takes its
    // name from it.
    RecordedHandlers titles({210}, answerViewRows);
    RecordedHandlers views({42});
    const fs::path folder = qantest::freshFolder("vml");
    char one[kPathSize] = {}, two[kPathSize] = {};
    DocList single({docId("P1")});
    DocList pair({docId("P1"), docId("P2")});
    ASSERT_EQ(vyxmacrocmd_writePointerFile(one, folder.string().c_str(), &single.list, {}, &running.desktop.library),
              S_OK);
    ASSERT_EQ(vyxmacrocmd_writePointerFile(two, folder.string().c_str(), &pair.list, {}, &running.desktop.library),
              S_OK);
    DocList none;
    char nothing[kPathSize] = {};
    // An empty list gives no pointer file, even with the rest of the arguments valid.
    EXPECT_EQ(vyxmacrocmd_writePointerFile(nothing, nullptr, &none.list, {}, &running.desktop.library), E_FAIL);
    EXPECT_EQ(fs::path(one).filename().string(), "Title of P1.Vml") << "named after the only document's title";
    // rfind with position 0 tests only the start of the name, and any result but 0 means it does
    // not begin with "Title of".
    EXPECT_NE(fs::path(two).filename().string().rfind("Title of", 0), 0u) << "several documents: a generated name";
    EXPECT_EQ(fs::path(two).extension().string(), ".Vml");

    // Read back by the operation that opens a mailed pointer file.
    std::vector<std::string> rows;
    // The rows are copied while the dialog is open. View leaves it open, so Cancel is needed to
    // end it and let the operation return.
    ui.answerOnce(kPtrFileDocsDialog, [&](plat::DialogDriver& d) {
        rows = d.items(kPtrFileDocsList);
        d.press(kPtrFileDocsView);
        d.press(plat::IDCANCEL);
    });
    Operation open(26);
    open.set(kFileKind, 1);
    open.text(kFileSpec, kPathSize, two);
    EXPECT_EQ(open.run(), S_OK);
    EXPECT_EQ(rows.size(), 2u);
    ASSERT_EQ(views.commands.size(), 2u) << "View runs command 42 for each selected row";
    // Both commands receive the whole list of two documents, not one each.
    EXPECT_EQ(views.commands[0].items, (std::vector<std::string>{"P1", "P2"}));
    EXPECT_EQ(views.commands[0].data1, 1u);

    // The same file with kind 2 fails, so it is the kind and not the content that is refused here.
    Operation wrongKind(26);
    wrongKind.set(kFileKind, 2);
    wrongKind.text(kFileSpec, kPathSize, two);
    EXPECT_EQ(wrongKind.run(), E_FAIL);
}

TEST(PointerFiles, LibrariesMatchByTypeMachineAndSystem)
{
    RunningDesktop running;
    qantest::UiScript ui;
    answerLibraryErrors(ui);
    RecordedHandlers titles({210}, answerViewRows);
    const fs::path folder = qantest::freshFolder("match");
    // The desktop's library always has machine host1 and system PlantSys. Names match in any case;
    // the Holdfast rows ignore the machine, the Brixom rows need both.
    struct Case {
        const char* what;
        LONG type;
        const char* machine;
        const char* system;
        bool matches;
    } cases[] = {
        {"Holdfast: the system alone", vyxLibTypeHoldfastMgr, "OTHERHOST", "plantsys", true},
        {"Holdfast: another system", vyxLibTypeHoldfastMgr, "host1", "Other", false},
        {"Brixom: machine and system", vyxLibTypeBrixomDS, "HOST1", "PLANTSYS", true},
        {"Brixom: another machine", vyxLibTypeBrixomDS, "host2", "PlantSys", false},
        {"Velcor: machine and system", vyxLibTypeVelcorDoc, "Host1", "plantSys", true},
    };
    for (const Case& c : cases) {
        // The desktop's one library, of the case's type.
        auto lib = libraryRecord(true);
        for (LibSession* s : {&lib->login, &lib->session}) {
            s->hdr.libType = c.type;
            // Where the machine and system names are stored depends on the library type, so each
            // is written through the member the type selects.
            vyxutil_utlSafeStrcpy(c.type == vyxLibTypeBrixomDS ? s->brixom.achLibraryMachine : s->velcorDoc.achLibraryMachine,
                                  65, "host1");
            char* system = c.type == vyxLibTypeHoldfastMgr ? s->holdfast.achLibrarySystem
                           : c.type == vyxLibTypeBrixomDS  ? s->brixom.achLibrarySystem
                                                           : s->velcorDoc.achLibrarySystem;
            vyxutil_utlSafeStrcpy(system, 65, "PlantSys");
        }
        // The desktop keeps the library twice, in its list and as the current one, and both are
        // replaced so that none of the last row's type remains.
        vyxdmobj_ClientLibListFree(&running.desktop.libraries);
        vyxdmobj_ClientLibListAddLib(&running.desktop.libraries, lib.get());
        vyxdmobj_ClientLibFree(&running.desktop.library);
        vyxdmobj_ClientLibCopy(&running.desktop.library, lib.get());
        // A pointer file naming the case's library.
        auto named = libraryRecord(true);
        for (LibSession* s : {&named->login, &named->session}) {
            s->hdr.libType = c.type;
            vyxutil_utlSafeStrcpy(c.type == vyxLibTypeBrixomDS ? s->brixom.achLibraryMachine : s->velcorDoc.achLibraryMachine,
                                  65, c.machine);
            char* system = c.type == vyxLibTypeHoldfastMgr ? s->holdfast.achLibrarySystem
                           : c.type == vyxLibTypeBrixomDS  ? s->brixom.achLibrarySystem
                                                           : s->velcorDoc.achLibrarySystem;
            vyxutil_utlSafeStrcpy(system, 65, c.system);
        }
        // The row's index in the array names the file, 0.Vml, 1.Vml and so on, so no row reads the
        // file of another.
        const std::string file = (folder / (std::to_string(&c - cases) + ".Vml")).string();
        DocId id = docId("X1");
        id.lLibType = c.type;
        // The library is written first, then the number of references, then the single reference,
        // so the count given has to agree with what follows it.
        ASSERT_EQ(vyxdmobj_PtrFileWriteLibrary(named.get(), file.c_str()), S_OK);
        vyxdmobj_PtrFileWriteDocReferenceCount(1, file.c_str());
        vyxdmobj_PtrFileWriteDocReference(&id, "X", 0, named.get(), file.c_str());
        bool shown = false;
        ui.answerOnce(kPtrFileDocsDialog, [&](plat::DialogDriver& d) {
            shown = true;
            d.press(plat::IDCANCEL);
        });
        Operation open(26);
        open.set(kFileKind, 1);
        open.text(kFileSpec, kPathSize, file);
        // A library that does not match is no failure of the operation: the result is S_OK either
        // way, and only the dialog tells the two apart.
        EXPECT_EQ(open.run(), S_OK) << c.what;
        EXPECT_EQ(shown, c.matches) << c.what;
        // Takes out the failure the unused answer would otherwise be reported as, which is
        // expected for a row without a match.
        if (!c.matches)
            ui.takeFailures();   // the one-time answer stays unused
    }
}

TEST(PointerFiles, PathsFromOutsideTheUsersFoldersAreRefused)
{
    RunningDesktop running;
    qantest::UiScript ui;
    const fs::path folder = qantest::freshFolder("outside");
    std::ofstream(folder / "ok.Vml") << "[Library]\r\n";
    // A system file, a path that leaves the folder through "..", a relative path and an empty one.
    // Each is refused by the check itself and again by the operation, with no window opened.
    for (const std::string& path : {std::string("/etc/passwd"), (folder / ".." / ".." / "x.Vml").string(),
                                    std::string("relative/x.Vml"), std::string()}) {
        EXPECT_FALSE(isUserFile(path)) << path;
        Operation open(26);
        open.set(kFileKind, 1);
        open.text(kFileSpec, kPathSize, path);
        EXPECT_EQ(open.run(), E_FAIL) << path;
    }
    // The counterpart to the refusals: a file within the test folder passes, so the check does not
    // simply refuse everything.
    EXPECT_TRUE(isUserFile((folder / "ok.Vml").string()));
    EXPECT_TRUE(ui.windows().empty()) << "nothing was shown";
}

TEST(PointerFiles, FetchAsPointerFilesOnePerRunOfALibrary)
{
    RunningDesktop running;
    qantest::UiScript ui;
    answerLibraryErrors(ui);
    RecordedHandlers titles({210}, answerViewRows);
    RecordedHandlers fetches({11});
    Operation op(8);
    op.set(kCallerFlags, kCallerDocumentsGiven);
    // With this flag the fetch writes pointer files in place of downloads, so the download handler
    // 11 must stay unused.
    op.set(kOpFlags, kOpPointerFile);
    op.add("A1");
    op.add("A2");
    // A1 and A2 share a library and stand together, B1 names another: two runs, hence two files
    // and two title lookups. The three entries given become two on return.
    op.add("B1", "", "Second");   // the desktop answers every name with its library
    EXPECT_EQ(op.run(), S_OK);
    EXPECT_TRUE(fetches.commands.empty()) << "nothing is downloaded";
    EXPECT_EQ(titles.commands.size(), 2u) << "one pointer file per run of one library";
    // Every library's file comes back, the last one written first: a caller
    // that reads one entry finds the file it always found there.
    ASSERT_EQ(op.count(), 2u);
    EXPECT_EQ(fs::path(entryFile(op.entry(0))).filename().string().rfind("Title of B1", 0), 0u)
        << "the last file written first: " << entryFile(op.entry(0));
    // The files come back in the reverse of the order written, while the documents within a file
    // keep their order.
    const std::vector<std::vector<std::string>> expected{{"B1"}, {"A1", "A2"}};
    for (DWORD i = 0; i < 2; ++i) {
        const std::string file = entryFile(op.entry(i));
        DocList ids;
        auto lib = std::make_unique<ClientLib>();
        // The library record is cleared before it is read into, and freed at the end of each
        // round.
        std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
        ASSERT_EQ(vyxdmobj_PtrFileReadDocIdListAndLibrary(&ids.list, lib.get(), file.c_str()), S_OK) << i;
        EXPECT_EQ(ids.items(), expected[i]) << i;
        vyxdmobj_ClientLibFree(lib.get());
    }
}

TEST(AppIntOperations, TrackingValuesAreReadAndWritten)
{
    RunningDesktop running;
    const fs::path file = qantest::freshFolder("track") / "t.dwg";
    std::ofstream(file) << "x";
    DocId id = docId("T1");
    ASSERT_EQ(vyxtracking_objectAdd(file.string().c_str(), "T", &id, kLibrary, 11), S_OK);
    // Operation 45 stores a value under a key in the file's tracking record, and operation 20
    // below reads one back.
    Operation set(45);
    set.text(kTrackFile, kPathSize, file.string());
    set.text(kTrackKey, kTrackKeySize, "VYXNote");
    set.text(kTrackValue, kTrackValueSize, "checked by host");
    EXPECT_EQ(set.run(), S_OK);
    Operation get(20);
    get.text(kTrackFile, kPathSize, file.string());
    // This key was never set by the test: its value comes from the library name given when the
    // file was recorded.
    get.text(kTrackKey, kTrackKeySize, "VYXLibraryName");
    EXPECT_EQ(get.run(), S_OK);
    EXPECT_EQ(opText(get.get(), kTrackValue, kTrackValueSize), kLibrary);
    // The record is used a second time with only the key replaced, so the value from the first
    // read has to be overwritten by the second.
    get.text(kTrackKey, kTrackKeySize, "VYXNote");
    EXPECT_EQ(get.run(), S_OK);
    EXPECT_EQ(opText(get.get(), kTrackValue, kTrackValueSize), "checked by host");
}

// ---- An add-in in a process of its own ----------------------------------------------------------------

namespace {

// Runs the caller program; the desktop stand-in answers it from the
// running-object table's server thread meanwhile.
std::pair<std::string, int> runCaller(const std::vector<std::string>& arguments)
{
    // The program's path is a text fixed when the test is built. Each argument is put in single
    // quotes so that blanks survive the shell; an argument must not hold a quote itself.
    std::string command = QAN_CLCMD_APPINT_CALLER;
    for (const std::string& a : arguments)
        command += " '" + a + "'";
    std::string output;
    // Stays -1 when the program could not be started at all, which no exit status can equal.
    int status = -1;
    if (FILE* caller = popen(command.c_str(), "r")) {
        char buffer[512];
        // The output is read to its end before pclose, which waits for the program; the caller
        // could otherwise block on a full pipe.
        while (std::fgets(buffer, sizeof buffer, caller))
            output += buffer;
        status = WEXITSTATUS(pclose(caller));
    }
    return {output, status};
}

} // namespace

TEST(AppIntOperations, AnAddInInAnotherProcessReachesTheDesktop)
{
    {
        // Runs before the desktop exists. The number is E_FAIL, 0x80004005, printed as a signed
        // value, and the program itself still exits with 0.
        const auto [output, status] = runCaller({"42"});
        EXPECT_EQ(status, 0);
        EXPECT_NE(output.find("result -2147467259\n"), std::string::npos) << "no desktop runs:\n" << output;
    }
    RunningDesktop running;
    running.desktop.selected.assign({docId("R1"), docId("R2")});
    {
        const auto [output, status] = runCaller({"42", "maxdocs=5", "file=dwg"});
        EXPECT_EQ(status, 0);
        // Each entry line gives item, file and library with bars between them. The file is empty
        // because operation 42 only selects and fetches nothing.
        EXPECT_EQ(output, "result 0\nlresult 0\nlibrary Plant\nvalue \nentry R1||Plant\nentry R2||Plant\n");
        EXPECT_EQ(running.desktop.filters, std::vector<std::string>{".dwg"});
    }
    {
        const fs::path file = qantest::freshFolder("remote") / "r.dwg";
        std::ofstream(file) << "x";
        DocId id = docId("R1");
        ASSERT_EQ(vyxtracking_objectAdd(file.string().c_str(), "R", &id, kLibrary, 42), S_OK);
        // One process writes the value and a second reads it, so it must have been kept in the
        // tracking record and not in the caller.
        EXPECT_EQ(runCaller({"45", "track=" + file.string(), "key=VYXNote", "value=from the add-in"}).second, 0);
        const auto [output, status] = runCaller({"20", "track=" + file.string(), "key=VYXNote"});
        EXPECT_NE(output.find("value from the add-in\n"), std::string::npos) << output;
    }
    {
        const auto [output, status] = runCaller({"17"});
        EXPECT_NE(output.find("result -2147467259\n"), std::string::npos) << "refused:\n" << output;
    }
}

// ---- Desktop start and login wait ------------------------------------------------------------------------

namespace {

// A clock that moves only when waited on.
struct TestClock {
    // Only waiting moves the time, so a wait of two minutes passes at once and its length can be
    // checked exactly.
    std::uint64_t now = 5000;
    std::uint64_t waited = 0;
    TestClock()
    {
        // Both functions hold a pointer to this object; the destructor takes them out again, so
        // the clock must not be copied or outlived by a wait.
        setDesktopClock({[this] { return now; }, [this](DWORD ms) {
                             now += ms;
                             waited += ms;
                         }});
    }
    ~TestClock() { setDesktopClock({}); }
};

void registerDefault(plat::RegistryKey root, const std::string& key, const std::string& value)
{
    plat::RegistryKey k;
    ASSERT_EQ(plat::regCreateKey(root, key.c_str(), plat::KEY_ALL_ACCESS, &k, nullptr), 0u) << key;
    // A null value name writes the key's default value. The size counts the terminating zero as
    // well, as the registry expects for text.
    ASSERT_EQ(plat::regSetValue(k, nullptr, plat::REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1)), 0u);
    plat::regCloseKey(k);
}

// A browser program that writes its arguments into a file beside it.
fs::path fakeBrowser(const fs::path& folder, const std::string& name)
{
    const fs::path program = folder / name;
    // Written under another name and moved in, so that a reader never finds
    // the file before its line.
    const std::string arguments = (folder / "arguments").string();
    // echo joins the arguments with blanks, so the file holds one line however many there were.
    // The move follows only if the write succeeded.
    std::ofstream(program) << "#!/bin/sh\necho \"$@\" > \"" << arguments << ".part\" && /bin/mv \"" << arguments
                           << ".part\" \"" << arguments << "\"\n";
    fs::permissions(program, fs::perms::owner_all);
    return program;
}

// Waits up to 200 times 25 ms and returns the first line, or an empty text if the file never
// appears.
std::string waitForFile(const fs::path& file)
{
    for (int i = 0; i < 200 && !fs::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

TEST(DesktopStart, ANewBrowserProcessOpensThePageAndTheStartWaits120Seconds)
{
    qantest::HostDesktop nothingOnTheHost;
    const fs::path folder = qantest::freshFolder("browser");
    // The name is what matters: a program called IEXPLORE.EXE gets "-new" before the page, while
    // the one named firefox further down gets the page alone.
    const fs::path browser = fakeBrowser(folder, "IEXPLORE.EXE");
    // The browser is found in two steps, from the extension to the type htmlfile and from there to
    // its open command, in which %1 stands for the page.
    registerDefault(plat::HKEY_CLASSES_ROOT, ".htm", "htmlfile");
    registerDefault(plat::HKEY_CLASSES_ROOT, "htmlfile\\shell\\open\\command", browser.string() + " %1");
    qantest::UiScript ui;

    // No page remembered: nothing to start, nothing asked.
    ASSERT_EQ(vyxcache_clientSetDesktopIniValue("", "Startup", "DefaultPage"), S_OK);
    EXPECT_EQ(vyxmacrocmd_desktopStart({}), -2);
    EXPECT_TRUE(ui.windows().empty());

    // The blank in the page's name would show a command line that was cut at blanks.
    const std::string page = "file:///srv/qan/desktop page.htm";
    ASSERT_EQ(vyxcache_clientSetDesktopIniValue(page.c_str(), "Startup", "DefaultPage"), S_OK);
    ui.answerOnce(kDesktopStartDialog, [](plat::DialogDriver& d) { d.press(plat::IDCANCEL); });
    EXPECT_EQ(vyxmacrocmd_desktopStart({}), -2) << "the user said no";
    EXPECT_FALSE(fs::exists(folder / "arguments"));

    // Set up only now, as this is the first call that gets as far as waiting. With the real clock
    // it would take two minutes.
    TestClock clock;
    ui.answerOnce(kDesktopStartDialog, [](plat::DialogDriver& d) { d.press(plat::IDOK); });
    EXPECT_EQ(vyxmacrocmd_desktopStart({}), -2) << "no desktop appeared";
    EXPECT_EQ(waitForFile(folder / "arguments"), "-new " + page);
    // The 120000 ms are 1200 polls of 100 ms, and no desktop ever appears to end them early.
    EXPECT_EQ(clock.waited, 120000u) << "polled every 100 ms for 120 seconds";

    // Another browser gets the page through its open command.
    const fs::path other = fakeBrowser(folder, "firefox");
    registerDefault(plat::HKEY_CLASSES_ROOT, "htmlfile\\shell\\open\\command", other.string() + " %1");
    // The first browser's file has to go, or the wait below would return its line at once.
    fs::remove(folder / "arguments");
    EXPECT_EQ(vyxmacrocmd_desktopOpenPage(page.c_str(), 0, 0), 0);
    EXPECT_EQ(waitForFile(folder / "arguments"), page);

    // A desktop that runs already: at once, without a question.
    RunningDesktop running;
    EXPECT_EQ(vyxmacrocmd_desktopStart({}), 0);
    EXPECT_EQ(vyxmacrocmd_desktopIsRunning(), 0);
}

// The children of this process named comm: those that still run, or those
// that have ended and are not reaped.
int childrenNamed(const std::string& comm, bool ended)
{
    int children = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        // Entries of /proc that are not processes, and processes that end during the scan, give no
        // readable line and are passed over.
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        if (!std::getline(in, stat))
            continue;
        // pid (comm) state ppid ...: the name may hold blanks, so read after its ')'.
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        int parent = 0;
        rest >> state >> parent;
        // The letter Z is the state of a process that has ended but was not yet waited for.
        // Comparing it with the flag lets one function count either group.
        if (parent == ::getpid() && (state == 'Z') == ended && stat.substr(open + 1, close - open - 1) == comm)
            ++children;
    }
    return children;
}

// A browser (or the desktop program) started for the page and closed while
// the program that started it runs on is reaped: the office that asked for
// the desktop once kept each one it had started as a zombie.
TEST(DesktopStart, AProgramStartedForThePageLeavesNoZombieWhenItEnds)
{
    qantest::HostDesktop nothingOnTheHost;
    const fs::path folder = qantest::freshFolder("browser-ends");
    // Linux keeps only the first 15 characters of a process name. This one has 12, so it can be
    // compared in full.
    const std::string name = "ends-at-once";
    const fs::path browser = fakeBrowser(folder, name);
    registerDefault(plat::HKEY_CLASSES_ROOT, ".htm", "htmlfile");
    registerDefault(plat::HKEY_CLASSES_ROOT, "htmlfile\\shell\\open\\command", browser.string() + " %1");
    const std::string page = "file:///srv/qan/desktop page.htm";
    // Both ways of starting are tried, without and with a wait, since either could leave the ended
    // program behind.
    for (const BOOL wait : {0, 1}) {
        fs::remove(folder / "arguments");
        EXPECT_EQ(vyxmacrocmd_desktopOpenPage(page.c_str(), wait, 50), 0) << wait;
        EXPECT_EQ(waitForFile(folder / "arguments"), page) << wait;
    }
    // Each has written its line; its end follows at once. Reaped, it is
    // gone from the process table; a zombie would stay there.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits until no browser is running and none is left as a zombie. The two counts are then
    // checked apart, so a failure tells a program that hangs from one that was not reaped.
    while ((childrenNamed(name, false) > 0 || childrenNamed(name, true) > 0) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(childrenNamed(name, false), 0) << "the browsers have not ended";
    EXPECT_EQ(childrenNamed(name, true), 0) << "the browsers that ended are left unreaped";
}

TEST(DesktopStart, TheLoginWaitPollsUntilALibraryIsLoggedIn)
{
    {
        TestClock clock;
        // Without a desktop the result is -2 even though a limit of 5 is given; a desktop with no
        // login gives -3 further down.
        EXPECT_EQ(vyxmacrocmd_desktopWaitForLogin(0, 5, 0), -2) << "no desktop";
    }
    RunningDesktop running;
    running.desktop.libraries.dwNumInList = 1;
    // The session in the desktop's own list is changed, since that is where the wait looks for a
    // login.
    static_cast<ClientLib*>(running.desktop.libraries.pArray.get())->session.lLoggedIn = 0;
    {
        TestClock clock;
        EXPECT_EQ(vyxmacrocmd_desktopWaitForLogin(0, 0, 0), -3);
        EXPECT_EQ(clock.waited, 100u) << "a limit of 0 checks once";
    }
    {
        TestClock clock;
        qantest::UiScript ui;
        ui.answerMessageBoxes(plat::IDOK);
        // The last argument, 1, brings the message to the user. The limit of 3 is in seconds: 30
        // polls of 100 ms make the 3000 checked below.
        EXPECT_EQ(vyxmacrocmd_desktopWaitForLogin(0, 3, 1), -3);
        EXPECT_EQ(clock.waited, 3000u);
        ASSERT_EQ(ui.messageBoxes().size(), 1u) << "the user is asked to log in";
    }
    static_cast<ClientLib*>(running.desktop.libraries.pArray.get())->session.lLoggedIn = 1;
    TestClock clock;
    EXPECT_EQ(vyxmacrocmd_desktopWaitForLogin(0, 30, 0), 0);
    // One poll is enough once a library is logged in, so 100 ms pass and not the 30 seconds
    // allowed.
    EXPECT_EQ(clock.waited, 100u);
}

// ---- What people see --------------------------------------------------------------------------------------

TEST(AppIntDialogsOnScreen, EveryDialogLaysOutItsControls)
{
    // The pointer file's documents are read through a driver (the fixed view answered here).
    DocumentLibrary library("appint_onscreen");
    ViewRowsAnswered rows;
    auto lib = libraryRecord(true);
    library.lendDriver(lib.get());
    DocList documents({docId("P1"), docId("P2")});
    // The table holds functions that build the dialogs, not the dialogs, so each one is made just
    // before it is drawn and destroyed before the next.
    std::vector<std::pair<const char*, std::function<std::unique_ptr<plat::Dialog>()>>> dialogs = {
        {"desktop-start.png", [] { return std::make_unique<DesktopStartDialog>(); }},
        {"command-choice.png",
         [] { return std::make_unique<CmdChooseDialog>(vyxLibTypeHoldfastMgr, true, true); }},
        {"checkout-or-copy.png", [] { return std::make_unique<CheckoutOrCopyDialog>(); }},
        {"pointer-file-documents.png",
         [&] { return std::make_unique<PtrFileDocsDialog>(&documents.list, lib.get()); }},
    };
    for (auto& [name, make] : dialogs) {
        std::unique_ptr<plat::Dialog> dialog = make();
        renderAndCheck(*dialog, name);
        // Only the pointer file dialog has a document list, so the cast picks it out and the other
        // dialogs skip this check.
        if (auto* documents = dynamic_cast<PtrFileDocsDialog*>(dialog.get())) {
            EXPECT_EQ(documents->list().rowCount(), 2) << "a row per document of the pointer file";
        }
    }
    // The driver was lent to this record and has to be released before the record is destroyed at
    // the end of the test.
    vyxdmobj_ClientLibReleaseDriver(lib.get());
}

TEST(AppIntLookups, PropertyExchangeAndErrorsNeedALibrary)
{
    Object cfg(vyxDmObjTypeProfUpdateCfg, "Exchange");
    // An empty library and an empty name are each refused on their own, with the other argument
    // valid.
    EXPECT_EQ(vyxmacrocmd_propertyexchangeGetCfg(cfg.object, "", "Exchange"), E_FAIL);
    EXPECT_EQ(vyxmacrocmd_propertyexchangeGetCfg(cfg.object, kLibrary, ""), E_FAIL);
    EXPECT_NE(vyxmacrocmd_DisplayError(nullptr, kLibrary, 0), S_OK) << "no desktop to name the library";
    // Starts empty and must still be empty after the failure, so a caller that ignores the result
    // finds no links.
    utlVyxList links{};
    EXPECT_NE(vyxmacrocmd_propertyexchangeGetListByLibraryAndAppType(&links, kLibrary, 4), S_OK);
    EXPECT_EQ(links.dwNumInList, 0u);
    // The add that asked gets no exchanges, and the client's log says why.
    {
        std::ifstream in(plat::dataHome() + "/logs/QanClCmd.log");
        const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_NE(log.find(std::string("the property exchanges of ") + kLibrary + ": no library record"),
                  std::string::npos)
            << log;
    }

    // From here a desktop supplies the library record, and the same lookup that needs one can
    // succeed.
    RunningDesktop running;
    Object stored(vyxDmObjTypeProfUpdateCfg, "Exchange");
    stored.store();
    qantest::UiScript ui;
    answerLibraryErrors(ui);
    ui.answerMessageBoxes(plat::IDOK);
    EXPECT_EQ(vyxmacrocmd_propertyexchangeGetCfg(cfg.object, kLibrary, "Exchange"), S_OK);
    EXPECT_STREQ(cfg.object->hdr.achName, "Exchange");
    EXPECT_NE(vyxmacrocmd_propertyexchangeGetCfg(cfg.object, kLibrary, "Missing"), S_OK);
    // The failure may be shown as a dialog or as a message box, so the two are added up. The total
    // of 1 also shows that the successful lookup before it displayed nothing.
    EXPECT_EQ(ui.windows().size() + ui.messageBoxes().size(), 1u) << "the failure is shown";
}
