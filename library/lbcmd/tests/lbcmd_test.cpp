// The command runner against a recording library driver and the real
// transfer component: files uploaded with a check-in, downloaded with a
// check-out, compound children placed by their relative folders.

#include "library/lbcmd/vyxlbcmd.h"

#include "core/objects/commands/dmcmd.h"
#include "core/objects/compound/cpdoctree.h"
#include "core/objects/dmobj.h"
#include "core/objects/files/tracking.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/tests/fake_driver.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/vyxutil.h"
#include "core/util/vyxlist.h"
#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/file.h"
#include "platform/folderbrowser.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/tracelog.h"
#include "platform/winuser.h"
#include "library/transfer/tests/register_transfer.h"
#include "interfaces/vyxtransfer.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using transfertest::registerTransfer;

// Creates the transfer component through its class id, so registerTransfer() must have run before;
// Runner::SetUp sees to that. A failed creation is recorded as a test failure but does not stop
// the caller, which may then get a null pointer. The one reference returned belongs to the caller.
IVyxDmsTransferMulti* newMulti()
{
    IVyxDmsTransferMulti* multi = nullptr;
    EXPECT_EQ(plat::CoCreateInstance(CLSID_VyxDmsTransferMulti, nullptr, plat::CLSCTX_INPROC_SERVER,
                                     IID_IVyxDmsTransferMulti, reinterpret_cast<void**>(&multi)),
              S_OK);
    return multi;
}

// Makes the missing parent folders first, so a test can name a path in a folder that does not
// exist yet. Binary mode keeps the bytes as given, and the temporary stream closes at the end of
// its statement, so the file is complete when the function returns.
void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so a missing download shows up as a
// failed comparison and not as an exception.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes a field that is known by its byte offset. It copies sizeof(T) bytes, so T must have the
// width of the field, which is why several callers spell out LONG or DWORD instead of leaving the
// type to a literal.
template <class T>
void putLong(DmCmd* cmd, std::size_t offset, T value)
{
    std::memcpy(reinterpret_cast<BYTE*>(cmd) + offset, &value, sizeof value);
}
// Gives the start of a text field in the command without its size, so whoever writes through it
// has to keep within the field.
char* textAt(DmCmd* cmd, std::size_t offset) { return reinterpret_cast<char*>(cmd) + offset; }

// What the driver is made to do and what it saw.
struct Script {
    // Counted on entry to each of the four command methods, before any failure is returned. An
    // object command adds two, because ObjectCmd counts itself and then runs CfgCmd.
    int calls = 0;
    // Filled from a different field for each kind of call: the id of a document command, the
    // search type of a search, the operation of an object command.
    LONG cmdId = 0;
    // Rewritten by each document or configuration command that gets through, and empty when no
    // files were named, so a test sees the last call and nothing left from an earlier one.
    std::string uploadList;
    std::vector<fs::path> serverFiles;   // handed out for download
    bool brokenDownload = false;         // hands out an object that is no transfer
    HRESULT unreachable = S_OK;          // the call fails before the library sees the command
    // Serves twice: the driver puts it into the command's error field and also returns it as the
    // result of the call.
    HRESULT error = 0;
    HRESULT cfgAnswer = S_OK;            // what a configuration command is answered
    DWORD listed = 0;                    // objects in the last list sent
    DWORD mode = 0;                      // the command's mode flags and sub-command
    LONG subCommand = 0;
    bool hadProfile = false;             // a profile travelled with the command
    std::string user, group, library;    // the caller's names in the command
    // A hostile library's answer: the command comes back naming this folder
    // for its downloads, and this file as its document's local file.
    std::string answeredFolder, answeredLocalFile;
    // Or changes the command it answers with, attached blocks and all.
    std::function<void(DmCmd*)> answer;
};

// An object that is not a transfer.
class NotATransfer final : public IUnknown {
public:
    // Hands itself out as IUnknown and nothing else, so asking it for the transfer interface ends
    // in E_NOINTERFACE. The output is cleared first, as COM expects of a failed query.
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        *object = nullptr;
        if (iid != IID_IUnknown)
            return plat::E_NOINTERFACE;
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // The count is kept in a local because refs_ no longer exists once the object has deleted
        // itself.
        const ULONG left = --refs_;
        if (!left)
            delete this;
        return left;
    }

private:
    // The object is born with one reference, which passes to whoever receives it through the
    // driver's transfer argument.
    ULONG refs_ = 1;
};

// Plays the library's side of each call: it reads the command out of its VARIANT into a real
// object, notes in the Script what arrived, and writes the answer back into the same VARIANT. The
// Script is held by reference, so a test can change the next answer between two calls.
class Driver final : public objtest::FakeDriver {
public:
    explicit Driver(Script& script) : script_(script) {}
    // Builds a throwaway session, writes it into the caller's VARIANT and frees it again. The
    // object is zeroed before it is initialised, so fields the initialiser leaves alone do not
    // hold stray values.
    HRESULT get_Session(VARIANT* session) override
    {
        auto s = std::make_unique<LibSession>();
        std::memset(static_cast<void*>(s.get()), 0, sizeof *s);
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession,
                                  nullptr);
        const HRESULT hr = vyxdmobj_ObjectWriteToVariant(session, reinterpret_cast<DmObj*>(s.get()));
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(s.get()));
        return hr;
    }
    HRESULT CreateUpload(IUnknown** upload) override
    {
        // a transfer of the library machine with its own working folder
        IVyxDmsTransferMulti* multi = newMulti();
        if (!multi || FAILED(multi->CreateWorkingDir()))
            return E_FAIL;
        *upload = multi;
        return S_OK;
    }
    // The order matters here: an unreachable library returns before anything is read, the sent
    // command is recorded before it is changed, and the scripted answer is applied last, on top of
    // the command as it would otherwise go back.
    HRESULT DocIdCmd(VARIANT* command, VARIANT*, VARIANT*, IUnknown** transfer, BSTR uploadFiles) override
    {
        ++script_.calls;
        // Leaves before the VARIANT is touched or a transfer is handed out, so the caller keeps
        // the command as sent, with no error noted inside it. The attempt still counts in calls.
        if (FAILED(script_.unreachable))
            return script_.unreachable;
        script_.uploadList = uploadFiles ? plat::bstrToUtf8(uploadFiles) : std::string();
        auto cmd = std::make_unique<DmCmd>();
        std::memset(static_cast<void*>(cmd.get()), 0, sizeof *cmd);
        DmObj* obj = reinterpret_cast<DmObj*>(cmd.get());
        // A profile block to read into: it stays only when one was sent.
        vyxdmobj_ObjectInitialize(obj, vyxLibTypeHoldfastMgr, vyxDmObjTypeDmCmd, nullptr);
        vyxutil_utlMemAlloc(&cmd->pProfile, 1, 1, sizeof(DocProfile));
        if (FAILED(vyxdmobj_ObjectCreateFromVariant(obj, command)))
            return E_FAIL;
        script_.cmdId = cmd->cmdId;
        std::memcpy(&script_.mode, reinterpret_cast<const BYTE*>(cmd.get()) + kDmCmdModeFlags, 4);
        std::memcpy(&script_.subCommand, reinterpret_cast<const BYTE*>(cmd.get()) + kDmCmdSubCommand, 4);
        script_.hadProfile = static_cast<bool>(cmd->pProfile);
        // The three names are zero-terminated texts at fixed offsets 65 bytes apart: 508, 573 and
        // 638.
        const auto name = [&](std::size_t offset) { return std::string(textAt(cmd.get(), offset)); };
        script_.user = name(508);
        script_.group = name(573);
        script_.library = name(638);
        // Set before the command is written back, so that an error travels inside the command as
        // well as in the result.
        putLong(cmd.get(), kDmCmdErrorCode, script_.error);
        // A broken download takes precedence over any server files. The call itself can still
        // succeed, so the caller notices the trouble when it tries to use the object.
        if (script_.brokenDownload) {
            *transfer = new NotATransfer;
        } else if (!script_.serverFiles.empty()) {
            IVyxDmsTransferMulti* multi = newMulti();
            // Files are added by their full path on the server side, converted from UTF-8 to the
            // BSTR the interface takes.
            for (const fs::path& f : script_.serverFiles) {
                plat::Bstr name = plat::Bstr::fromUtf8(f.string());
                multi->AddFile(name.get());
            }
            *transfer = multi;
        }
        // The folder alone decides whether both texts are replaced. With answeredFolder set and
        // answeredLocalFile left empty, the command goes back with its local file blanked.
        if (!script_.answeredFolder.empty()) {
            vyxutil_utlSafeStrcpy(textAt(cmd.get(), kDmCmdWorkingFolder), 261, script_.answeredFolder.c_str());
            vyxutil_utlSafeStrcpy(textAt(cmd.get(), kDmCmdLocalFile), 261, script_.answeredLocalFile.c_str());
        }
        if (script_.error || !script_.answeredFolder.empty()) {   // the command comes back (its error without its tree)
            // The sent contents are released before the same VARIANT is filled with the answer.
            // Without an error or an answered folder this step is skipped and the caller gets back
            // what it sent.
            plat::VariantClear(command);
            vyxdmobj_ObjectWriteToVariant(command, obj);
        }
        vyxdmobj_ObjectFree(obj);
        // Works on a second copy of the command, read from the VARIANT with its attached blocks,
        // which the plain object above does not bring back. The function edits that copy in place
        // and it replaces the command. The transfer is already set by now, so an answer can change
        // names and folders but not the files handed out.
        if (script_.answer) {
            DmObj* whole = nullptr;
            if (SUCCEEDED(vyxdmobj_DmCmdAllocCreateFromVariant(&whole, command)) && whole) {
                script_.answer(reinterpret_cast<DmCmd*>(whole));
                plat::VariantClear(command);
                vyxdmobj_ObjectWriteToVariant(command, whole);
            }
            // Runs whether or not the command could be read, so it also covers a pointer that is
            // still null.
            vyxdmobj_DmCmdAllocFree(&whole);
        }
        return script_.error;
    }

    // Reads the object list, optionally attaches a file to its first object, and writes the list
    // back in place of the one sent. The result is decided last, so even a failing cfgAnswer comes
    // with the objects filled in.
    HRESULT CfgCmd(VARIANT* command, VARIANT* objects, IUnknown** transfer, BSTR uploadFiles) override
    {
        ++script_.calls;
        script_.uploadList = uploadFiles ? plat::bstrToUtf8(uploadFiles) : std::string();
        utlVyxList list{};
        if (FAILED(vyxdmobj_ObjectListCreateFromVariant(&list, objects)))
            return E_FAIL;
        script_.listed = list.dwNumInList;
        // A file needs an object to belong to, so an empty list gets no transfer. The first object
        // then carries the server's own path, which the client has to replace by the place it
        // saved the file to. ObjectCmd passes a null transfer, so a test that reaches this through
        // it must leave serverFiles empty.
        if (list.dwNumInList && !script_.serverFiles.empty()) {
            auto* first = static_cast<DmObj*>(vyxutil_utlVyxListItem(&list, 0, kDmObjLargestSize));
            vyxutil_utlSafeStrcpy(first->hdr.achFilePath, script_.serverFiles[0].c_str());
            IVyxDmsTransferMulti* multi = newMulti();
            plat::Bstr name = plat::Bstr::fromUtf8(script_.serverFiles[0].string());
            multi->AddFile(name.get());
            *transfer = multi;
        }
        plat::VariantClear(objects);
        vyxdmobj_ObjectListWriteToVariant(objects, &list);
        vyxdmobj_ObjectListFree(&list);
        // Changes the working folder in an otherwise unaltered copy of the command. The command is
        // checked for null first, since there may be none to answer with.
        if (!script_.answeredFolder.empty() && command) {
            auto answered = std::make_unique<::CfgCmd>();
            std::memset(static_cast<void*>(answered.get()), 0, sizeof *answered);
            DmObj* obj = reinterpret_cast<DmObj*>(answered.get());
            if (FAILED(vyxdmobj_ObjectCreateFromVariant(obj, command)))
                return E_FAIL;
            vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(obj) + kCfgCmdWorkingFolder, 261,
                                  script_.answeredFolder.c_str());
            plat::VariantClear(command);
            vyxdmobj_ObjectWriteToVariant(command, obj);
            vyxdmobj_ObjectFree(obj);
        }
        return script_.cfgAnswer;
    }
    // Answers a name search with two names and any other with the list of
    // one configuration object.
    HRESULT VyxSearchCmd(VARIANT* search, VARIANT* results) override
    {
        ++script_.calls;
        auto read = std::make_unique<::VyxSearch>();
        std::memset(static_cast<void*>(read.get()), 0, sizeof *read);
        if (FAILED(vyxdmobj_ObjectCreateFromVariant(reinterpret_cast<DmObj*>(read.get()), search)))
            return E_FAIL;
        script_.cmdId = read->lSearchType;
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(read.get()));
        utlVyxList list{};
        // Each branch writes another list format: document ids for type 7, names for type 2, whole
        // objects for the rest. The client can therefore read the result correctly only by the
        // type it asked for.
        if (script_.cmdId == 7) {   // the documents of a folder
            DocId id{};
            id.lLibType = vyxLibTypeHoldfastMgr;
            std::strcpy(id.id.holdfast.achItemId, "D1");
            vyxdmobj_DocIdListAddObject(&list, &id);
            vyxdmobj_DocIdListWriteToVariant(results, &list);
            vyxdmobj_DocIdListFree(&list);
        } else if (script_.cmdId == 2) {
            NameEntry entry{};
            for (const char* name : {"alpha", "beta"}) {
                vyxutil_utlSafeStrcpy(entry.achName, name);
                vyxdmobj_NameListAdd(&list, &entry);
            }
            vyxdmobj_NameListWriteToVariant(results, &list);
            vyxdmobj_NameListFree(&list);
        } else {
            DmObj* obj = nullptr;
            vyxdmobj_ObjectAllocInitialize(&obj, vyxLibTypeHoldfastMgr, vyxDmObjTypeClassCfg, nullptr);
            vyxutil_utlSafeStrcpy(obj->hdr.achName, "Drawings");
            vyxdmobj_ObjectListAddObject(&list, obj);
            vyxdmobj_ObjectAllocFree(&obj);
            vyxdmobj_ObjectListWriteToVariant(results, &list);
            vyxdmobj_ObjectListFree(&list);
        }
        return S_OK;
    }
    // Notes the operation, then lets CfgCmd do the work on the list with no transfer and no
    // upload, so what arrived is recorded in listed just as for a configuration command.
    HRESULT ObjectCmd(VARIANT* command, VARIANT* objects) override
    {
        ++script_.calls;
        ::ObjectCmd read{};
        vyxdmobj_ObjectCreateFromVariant(reinterpret_cast<DmObj*>(&read), command);
        script_.cmdId = read.lOperation;
        return CfgCmd(command, objects, nullptr, nullptr);
    }

private:
    Script& script_;
};

// Gives each test a client library whose driver slot holds the recording driver, a zeroed document
// command and a fresh folder. A test fills in the command and the script, calls run() or another
// entry of the runner, and then checks the script and the files.
class Runner : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before any command, because the driver and the runner create their transfers by
        // class id.
        registerTransfer();
        root = qantest::freshFolder();
        // Has to happen before the driver is adopted: zeroing the structure later would wipe the
        // slot.
        std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&lib->session), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession,
                                  nullptr);
        driver = new Driver(script);
        lib->pIVyxDmsLibrary = VyxDmsLibrarySlot::adopt(driver);
        std::memset(static_cast<void*>(cmd.get()), 0, sizeof *cmd);
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(cmd.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeDmCmd,
                                  nullptr);
    }
    void TearDown() override
    {
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(cmd.get()));
        // The reference is given up through the raw pointer, and the slot is then made to let go
        // of it, so that lib does not keep a pointer to a driver that has been released.
        driver->Release();
        lib->pIVyxDmsLibrary.release();
    }
    // The library hands out "plan.txt"; the command downloads into "work".
    fs::path serveAndWorkIn()
    {
        const fs::path server = root / "server" / "plan.txt";
        writeFile(server, "from the library");
        script.serverFiles = {server};
        // Only the path is chosen here. The folder is not created, so a download into it also
        // shows that the runner makes it.
        const fs::path work = root / "work";
        vyxutil_utlSafeStrcpy(textAt(cmd.get(), kDmCmdWorkingFolder), 261, work.c_str());
        return work;
    }
    // Sends the fixture's command as it stands. Nothing is reset between two runs, so what one run
    // wrote, such as the local file, is input to the next unless the test clears it.
    HRESULT run(LONG cmdId)
    {
        cmd->cmdId = cmdId;
        return vyxlbcmd_cmdProcessDocumentCmd(nullptr, cmd.get(), nullptr, 0, {}, lib.get());
    }

    fs::path root;
    Script script;
    // Kept beside the slot in lib, for the final release and for the test that hands the driver
    // over directly.
    Driver* driver = nullptr;
    std::unique_ptr<ClientLib> lib = std::make_unique<ClientLib>();
    std::unique_ptr<DmCmd> cmd = std::make_unique<DmCmd>();
};

// The test puts no names into the command itself, so the ones the driver sees must have been
// copied from the session by the runner.
TEST_F(Runner, CommandsCarryTheSessionsNames)
{
    std::strcpy(lib->session.hdr.achName, "Plant Library");
    std::strcpy(lib->session.holdfast.achUser, "jsmith");
    std::strcpy(lib->session.holdfast.achGroup, "eng");
    ASSERT_EQ(run(36), S_OK);
    EXPECT_EQ(script.user, "jsmith");
    EXPECT_EQ(script.group, "eng");
    EXPECT_EQ(script.library, "Plant Library");
}

// One search and one id list serve all the cases; each case rewrites the folder inside the search.
// A search that needs no library still succeeds and gives an empty list.
TEST_F(Runner, FolderSearchesAskTheLibraryOnlyForAFolderWithDocuments)
{
    DmObj* searchObj = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&searchObj, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr), S_OK);
    auto* search = reinterpret_cast<VyxSearch*>(searchObj);
    search->lSearchType = 7;
    search->lSubType = 21;
    auto* folder = reinterpret_cast<FolderId*>(reinterpret_cast<BYTE*>(search) + kVyxSearchFolderId);
    utlVyxList ids{};
    // An entry from before, so that the very first case, which asks nothing, proves that the list
    // is emptied and not just left alone.
    DocId stale{};
    vyxdmobj_DocIdListAddObject(&ids, &stale);
    // The command only borrows the search and the list, which is a local variable. Both slots must
    // let go of them before the test frees them below.
    cmd->pVyxSearch = plat::Slot<DmObj>::adopt(searchObj);
    cmd->pDocIds = plat::Slot<utlVyxList>::adopt(&ids);

    struct Case {
        const char* what;
        DWORD mode;
        const char* localId;
        DWORD flags;
        LONG type;
        DWORD kind;
        bool asks;
    };
    // The second and third rows differ in the folder's kind alone, 1 against 2, and the last two
    // in the local id alone, so each pair pins down what makes the runner ask.
    const Case cases[] = {
        {"the root folder", 0, "{VYXROOT}", 0, 0, 0, false},
        {"a repository folder of type 1 without documents", 0, "", kFolderIdRepository, 1, 1, false},
        {"a repository folder of type 1 with documents", 0, "", kFolderIdRepository, 1, 2, true},
        {"a local folder", 0, "F12", 0, 0, 0, true},
        {"no folder named", 1, "", 0, 0, 0, false},
        {"a folder named", 1, "F12", 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        search->dwCriteriaFlags = c.mode;
        std::memset(folder, 0, sizeof *folder);
        std::strcpy(folder->achLocalId, c.localId);
        folder->dwFlags = c.flags;
        folder->lLibType = c.type;
        folder->dwKind = c.kind;
        // The counter runs on through all cases, so each one is judged by its difference.
        const int before = script.calls;
        ASSERT_EQ(vyxlbcmd_cmdProcessDocIdSearch(cmd.get(), lib.get()), S_OK) << c.what;
        EXPECT_EQ(script.calls - before, c.asks ? 1 : 0) << c.what;
        // The results replace the list and are not added to it: the third and fourth rows both ask
        // and both expect 1 entry, not 1 and then 2.
        ASSERT_EQ(ids.dwNumInList, c.asks ? 1u : 0u) << c.what;
        if (c.asks) {
            EXPECT_STREQ(vyxutil_utlVyxListItems<DocId>(ids)[0].id.holdfast.achItemId, "D1") << c.what;
        }
    }
    search->lSubType = 4;   // rows, not ids
    EXPECT_EQ(vyxlbcmd_cmdProcessDocIdSearch(cmd.get(), lib.get()), E_FAIL);
    // Detaches the borrowed search and list, so that each is freed once, by the calls that follow,
    // and not again through the command.
    cmd->pVyxSearch.release();
    cmd->pDocIds.release();
    vyxdmobj_DocIdListFree(&ids);
    vyxdmobj_ObjectAllocFree(&searchObj);
}

// The upload list the driver receives tells whether the file was sent. An empty list with a raised
// call count means that the command went out without its file.
TEST_F(Runner, CheckInUploadsTheLocalFileUnlessSuppressed)
{
    const fs::path local = root / "plan.txt";
    writeFile(local, "edited");
    vyxutil_utlSafeStrcpy(textAt(cmd.get(), kDmCmdLocalFile), 261, local.c_str());
    ASSERT_EQ(run(10), S_OK);
    EXPECT_EQ(script.calls, 1);
    EXPECT_EQ(script.cmdId, 10);
    EXPECT_NE(script.uploadList.find("plan.txt"), std::string::npos) << script.uploadList;

    // The value 2 in the upload flags holds back the file but not the command, so a second call is
    // still expected.
    putLong<DWORD>(cmd.get(), kDmCmdUploadFlags, 2);
    ASSERT_EQ(run(10), S_OK);
    EXPECT_EQ(script.calls, 2);
    EXPECT_EQ(script.uploadList, "");

    // A rendition uploads only in mode 1; a view sends nothing.
    putLong<DWORD>(cmd.get(), kDmCmdModeFlags, 3);
    ASSERT_EQ(run(52), S_OK);
    EXPECT_EQ(script.uploadList, "");
    // The mode is the one field changed between these two runs with opposite results. The upload
    // flags are not reset by the test, so it is not they that decide for command 52.
    putLong<DWORD>(cmd.get(), kDmCmdModeFlags, 1);
    ASSERT_EQ(run(52), S_OK);
    EXPECT_NE(script.uploadList.find("plan.txt"), std::string::npos);
}

// This entry takes a driver in place of a client library and still uploads the local file. Without
// a driver it fails before any call, which is why the count stays at 1.
TEST_F(Runner, ServiceEntriesRunOnTheDriverGiven)
{
    const fs::path local = root / "plan.txt";
    writeFile(local, "edited");
    vyxutil_utlSafeStrcpy(textAt(cmd.get(), kDmCmdLocalFile), 261, local.c_str());
    cmd->cmdId = 50;
    ASSERT_EQ(vyxlbcmd_cmdProcessServiceDocumentCmd(nullptr, cmd.get(), driver, 0), S_OK);
    EXPECT_EQ(script.cmdId, 50);
    EXPECT_NE(script.uploadList.find("plan.txt"), std::string::npos);
    EXPECT_EQ(vyxlbcmd_cmdProcessServiceDocumentCmd(nullptr, cmd.get(), nullptr, 0), E_FAIL);
    EXPECT_EQ(script.calls, 1);
}

// The profile is lent to the data command for the length of the call: the driver must see one, and
// the source command must hold the same block afterwards.
TEST_F(Runner, DocumentDataTravelsWithTheDataCommandAndStaysTheSources)
{
    ASSERT_EQ(vyxutil_utlMemAlloc(&cmd->pProfile, 1, 1, sizeof(DocProfile)), S_OK);
    vyxdmobj_ObjectInitialize(cmd->pProfile.get(), vyxLibTypeHoldfastMgr, vyxDmObjTypeDocProfile, nullptr);
    // The block's id is kept to compare later. A slot that is merely filled again would not be
    // enough, since a copy would pass that check too.
    const std::uint32_t profileId = cmd->pProfile.id();
    DocId doc{};
    doc.lLibType = 3;
    ASSERT_EQ(vyxlbcmd_cmdProcessDocumentDataCmd(&doc, cmd.get(), 1, 1, 0, 0, {}, lib.get()), S_OK);
    EXPECT_EQ(script.cmdId, 216);
    EXPECT_EQ(script.subCommand, 1);
    EXPECT_EQ(script.mode, 0x02u | 0x10u);
    EXPECT_TRUE(script.hadProfile);
    EXPECT_EQ(cmd->pProfile.id(), profileId);
    EXPECT_TRUE(static_cast<bool>(cmd->pProfile));
}

// The file named does not exist, so the upload breaks down while it is being prepared. No call may
// reach the library then, or it would record a check-in with the old contents.
TEST_F(Runner, AFailedUploadFailsTheCommandInsteadOfCheckingInWithoutTheEdits)
{
    vyxutil_utlSafeStrcpy(textAt(cmd.get(), kDmCmdLocalFile), 261, (root / "gone.txt").c_str());
    EXPECT_LT(run(10), 0);
    EXPECT_EQ(script.calls, 0);
}

TEST_F(Runner, CheckOutDownloadsIntoTheWorkingFolder)
{
    const fs::path work = serveAndWorkIn();
    // The document's file name lies inside the DocId embedded in the command, so its position is
    // the sum of the two offsets. The download is saved under this name in the working folder.
    std::strcpy(textAt(cmd.get(), kDmCmdDocId + offsetof(DocId, achFileName)), "plan.txt");
    ASSERT_EQ(run(11), S_OK);
    EXPECT_EQ(readFile(work / "plan.txt"), "from the library");
    EXPECT_EQ(std::string(textAt(cmd.get(), kDmCmdLocalFile)), (work / "plan.txt").string());

    // The server's error ends the command before any download.
    fs::remove(work / "plan.txt");
    script.error = plat::hresult(0x80044001);
    // The driver hands out its transfer in spite of the error, so the missing file shows that the
    // runner looks at the error first. The code comes back unchanged.
    EXPECT_EQ(run(12), script.error);
    EXPECT_FALSE(fs::exists(work / "plan.txt"));
}

// A markup's file is stored under a newly made name, and the link in the tree must then tell both
// the new name and the full path, or the file could not be found again.
TEST_F(Runner, DownloadedMarkupsGetTheirOwnNames)
{
    const fs::path server = root / "server" / "plan.dwg";
    writeFile(server, "markup");
    script.serverFiles = {server};
    const fs::path work = root / "work";
    vyxutil_utlSafeStrcpy(textAt(cmd.get(), kDmCmdWorkingFolder), 261, work.c_str());
    putLong<LONG>(cmd.get(), kDmCmdCompound, 1);
    ASSERT_EQ(vyxutil_utlMemAlloc(&cmd->pCpDoc, 1, 1, sizeof(CpDoc)), S_OK);
    auto* tree = reinterpret_cast<CpDoc*>(cmd->pCpDoc.get());
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(tree), vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink, nullptr);
    auto markup = std::make_unique<CpDoc>();
    std::memset(static_cast<void*>(markup.get()), 0, sizeof *markup);
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(markup.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink,
                              nullptr);
    markup->lCommandId = 3;   // a markup link
    // Operation 1 marks the link as one whose file is to be downloaded; without it there would be
    // nothing to rename.
    markup->lOperation = 1;
    std::strcpy(reinterpret_cast<char*>(markup.get()) + kCpDocFileName, "plan.dwg");
    ASSERT_EQ(vyxutil_utlVyxListAdd(&tree->children, markup.get(), sizeof(CpDoc)), S_OK);

    ASSERT_EQ(run(11), S_OK);
    // The tree is fetched again from its slot, because the run may have put another one there and
    // the old pointer would then be stale.
    tree = reinterpret_cast<CpDoc*>(cmd->pCpDoc.get());
    ASSERT_NE(tree, nullptr);
    const auto* placed = static_cast<const CpDoc*>(vyxutil_utlVyxListItem(&tree->children, 0, sizeof(CpDoc)));
    const std::string name = reinterpret_cast<const char*>(placed) + kCpDocFileName;
    // The new name is not fixed, so the test asks only that it differs. The path and the contents
    // are then checked through whatever name the link holds.
    EXPECT_NE(name, "plan.dwg");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(placed) + kCpDocLocalPath), (work / name).string());
    EXPECT_EQ(readFile(work / name), "markup");
    EXPECT_FALSE(fs::exists(work / "plan.dwg"));

    // A markup path outside the working folder names no file of this download.
    const fs::path mine = root / "mine" / "notes.dwg";
    writeFile(mine, "the user's own");
    auto* again = static_cast<CpDoc*>(vyxutil_utlVyxListItem(&tree->children, 0, sizeof(CpDoc)));
    std::strcpy(reinterpret_cast<char*>(again) + kCpDocFileName, "notes.dwg");
    std::strcpy(reinterpret_cast<char*>(again) + kCpDocLocalPath, mine.c_str());
    // The node now claims a file outside the working folder. The command still succeeds, but that
    // file must be neither renamed nor overwritten on the strength of the link.
    ASSERT_EQ(run(11), S_OK);
    EXPECT_EQ(readFile(mine), "the user's own");
}

// The call to the library succeeds and counts, yet what it hands out does not offer the transfer
// interface. The command must fail then and not pass for a download without files.
TEST_F(Runner, FailedDownloadsAreReported)
{
    script.brokenDownload = true;
    vyxutil_utlSafeStrcpy(textAt(cmd.get(), kDmCmdWorkingFolder), 261, (root / "work").c_str());
    EXPECT_LT(run(13), 0);
    EXPECT_EQ(script.calls, 1);
}

// A call that never reached the library leaves the command as it was sent,
// without an error of its own: the call's failure is the result.
TEST_F(Runner, ACallThatFailsOnTheWayFailsTheCommand)
{
    const fs::path work = serveAndWorkIn();
    script.unreachable = plat::RPC_E_SERVER_UNAVAILABLE;
    for (const LONG cmdId : {11, 65})
        EXPECT_EQ(run(cmdId), plat::RPC_E_SERVER_UNAVAILABLE) << cmdId;
    EXPECT_FALSE(fs::exists(work / "plan.txt"));
}

TEST_F(Runner, ACheckedOutCopyIsNotOverwritten)
{
    const fs::path work = serveAndWorkIn();
    const fs::path local = work / "plan.txt";
    writeFile(local, "my edits");
    DocId doc{};
    doc.lLibType = 3;
    std::strcpy(doc.id.holdfast.achItemId, "A1");
    // The tracking entry is what marks the local path as a checked-out copy. The file's mere
    // presence would lead to a question to the user instead.
    ASSERT_EQ(vyxtracking_objectAdd(local.c_str(), nullptr, &doc, "Library", 11), S_OK);
    vyxutil_utlSafeStrcpy(textAt(cmd.get(), kDmCmdLocalFile), 261, local.c_str());
    EXPECT_EQ(run(42), E_FAIL);
    EXPECT_EQ(readFile(local), "my edits");

    // The local file check refuses it too, whatever the user would answer.
    qantest::UiScript ui;
    // Every box would be answered with yes, so the refusal that follows cannot come from the user.
    ui.answerMessageBoxes(plat::IDYES);
    char path[261] = {};
    LbCmdLocalFileSpec spec{path, work.c_str(), "plan.txt", 42, {}, 1};
    EXPECT_EQ(vyxlbcmd_fileBuildLocalFileSpecAndCheckIfExists(&spec), E_FAIL);
    // The full path is built and returned even when the check refuses it.
    EXPECT_EQ(std::string(path), local.string());
    fs::remove(local);
    // With the file and its tracking entry both gone, the very same specification passes, so those
    // two were what stood in the way.
    vyxtracking_objectDeleteByFileSpec(local.c_str());
    EXPECT_EQ(vyxlbcmd_fileBuildLocalFileSpecAndCheckIfExists(&spec), S_OK);
    // The check turns round for a check-in: the absent file that was fine for a download is now
    // the failure.
    spec.cmdId = 10;   // a check-in needs the file
    EXPECT_EQ(vyxlbcmd_fileBuildLocalFileSpecAndCheckIfExists(&spec), E_FAIL);
}

// The questions and notices of the local file check say what they are
// about: the file's name stands in their text, under the common caption.
TEST_F(Runner, TheLocalFileCheckAsksAndTellsWithItsTexts)
{
    const fs::path work = serveAndWorkIn();
    const fs::path local = work / "plan.txt";
    writeFile(local, "an earlier copy");
    char path[261] = {};
    LbCmdLocalFileSpec spec{path, work.c_str(), "plan.txt", 42, {}, 1};
    {
        qantest::UiScript ui;
        ui.answerMessageBoxes(plat::IDNO);
        // The file exists but is not tracked, so the user is asked. Answering no gives the same
        // E_FAIL as a refusal without a question.
        EXPECT_EQ(vyxlbcmd_fileBuildLocalFileSpecAndCheckIfExists(&spec), E_FAIL) << "refused overwrite";
        ASSERT_EQ(ui.messageBoxes().size(), 1u);
        EXPECT_NE(ui.messageBoxes()[0].text.find(local.string()), std::string::npos) << ui.messageBoxes()[0].text;
        EXPECT_NE(ui.messageBoxes()[0].text.find("Replace"), std::string::npos) << ui.messageBoxes()[0].text;
        EXPECT_FALSE(ui.messageBoxes()[0].caption.empty());
    }
    DocId doc{};
    doc.lLibType = 3;
    std::strcpy(doc.id.holdfast.achItemId, "A1");
    ASSERT_EQ(vyxtracking_objectAdd(local.c_str(), nullptr, &doc, "Library", 12), S_OK);
    vyxutil_utlSafeStrcpy(textAt(cmd.get(), kDmCmdLocalFile), 261, local.c_str());
    {
        // A new script object per block keeps the recorded boxes apart, so index 0 is the first
        // box of this part and not the question above.
        qantest::UiScript ui;
        ui.answerMessageBoxes(plat::IDOK);
        cmd->cmdId = 42;
        // Called directly because run() passes 0 for the fourth argument. With 1 there, the
        // refusal of the tracked file is also told to the user in a message box.
        EXPECT_EQ(vyxlbcmd_cmdProcessDocumentCmd(nullptr, cmd.get(), nullptr, 1, {}, lib.get()), E_FAIL);
        ASSERT_FALSE(ui.messageBoxes().empty());
        EXPECT_NE(ui.messageBoxes()[0].text.find(local.string()), std::string::npos) << ui.messageBoxes()[0].text;
    }
    vyxtracking_objectDeleteByFileSpec(local.c_str());
}

// A compound child link as the library returns it with a command.
std::unique_ptr<CpDoc> childLink(const char* fileName, LONG operation, const char* linkName = "",
                                 const char* linkValue = "")
{
    auto link = std::make_unique<CpDoc>();
    std::memset(static_cast<void*>(link.get()), 0, sizeof *link);
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(link.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink,
                              nullptr);
    // Operations 1 and 2 stand for links that are downloaded in these tests, and 0 for one that is
    // not.
    link->lOperation = operation;
    vyxutil_utlSafeStrcpy(link->achRelationType, linkName);
    vyxutil_utlSafeStrcpy(link->achLinkProperty, linkValue);
    std::strcpy(reinterpret_cast<char*>(link.get()) + kCpDocFileName, fileName);
    return link;
}

// Reads a value below the key of one URI. For "urn:orders:1" and "\\Alias" the path ends in
// "urn:orders:1\\0\\Alias". A missing key or value gives "(none)", so that absence can be compared
// like any text.
std::string schemaLibrary(const std::string& uri, const char* value, const char* below = "")
{
    return plat::regReadText(HKEY_CURRENT_USER, ("Software\\Microsoft\\Schema Library\\" + uri + "\\0" + below).c_str(),
                             value)
        .value_or("(none)");
}

// The schemas that come with a checked-out, copied or viewed document go
// into the user's schema library, unless the extractor manages them.
TEST_F(Runner, DownloadedWordMlSchemasAreRegistered)
{
    const DWORD english = 1033;
    plat::RegistryKey language;
    // The install language becomes the name of the alias value: with 1033 set here, the aliases
    // are looked up below under "1033". Setting it keeps the test independent of what the registry
    // held before.
    ASSERT_EQ(plat::regCreateKey(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\11.0\\Common\\LanguageResources",
                                 plat::KEY_ALL_ACCESS, &language, nullptr), 0u);
    ASSERT_EQ(plat::regSetValue(language, "InstallLanguage", plat::REG_DWORD, &english, sizeof english), 0u);
    plat::regCloseKey(language);

    struct Case { const char* what; LONG cmdId; bool externalTree; LONG managed; bool registered; } cases[] = {
        {"check-out", 11, true, 0, true},
        {"copy", 13, true, 0, true},
        {"view", 42, true, 0, true},
        {"schemas managed by the extractor", 12, true, 1, false},
        {"no external file tree", 11, false, 0, false},
        {"another download", 36, true, 0, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The command is built anew each round, since the last one left its paths and flags in it.
        std::memset(static_cast<void*>(cmd.get()), 0, sizeof *cmd);
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(cmd.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeDmCmd,
                                  nullptr);
        // A URI and folder for each round, such as "urn:orders:1" and "work1", keep the keys one
        // case registers from being mistaken for those of a later case.
        const std::string uri = "urn:orders:" + std::to_string(++round);
        const fs::path work = root / ("work" + std::to_string(round));
        vyxutil_utlSafeStrcpy(textAt(cmd.get(), kDmCmdWorkingFolder), 261, work.c_str());
        putLong<LONG>(cmd.get(), kDmCmdCompound, 1);
        ASSERT_EQ(vyxutil_utlMemAlloc(&cmd->pCpDoc, 1, 1, sizeof(CpDoc)), S_OK);
        auto* tree = reinterpret_cast<CpDoc*>(cmd->pCpDoc.get());
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(tree), vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink, nullptr);
        // A schema downloaded with the document, one below a drawing, and one
        // that was not downloaded (nor are those below it).
        auto drawing = childLink("plan.dwg", 1);
        // A line break may part the URI from its alias just as the bar does in the other links:
        // "urn:orders:1:parts\nParts" gives the key "urn:orders:1:parts" with the alias "Parts".
        const auto below = childLink("parts.xsd", 2, "WORDMLURI", (uri + ":parts\nParts").c_str());
        ASSERT_EQ(vyxutil_utlVyxListAdd(&drawing->children, below.get(), sizeof(CpDoc)), S_OK);
        auto skipped = childLink("old.xsd", 0, "WORDMLURI_", (uri + ":old|Old").c_str());
        // This link is itself marked for download. It stays unregistered because its parent was
        // skipped, so the walk through the tree must not go below such a parent.
        const auto underSkipped = childLink("older.xsd", 1, "WORDMLURI", (uri + ":older|Older").c_str());
        ASSERT_EQ(vyxutil_utlVyxListAdd(&skipped->children, underSkipped.get(), sizeof(CpDoc)), S_OK);
        // The lists take each link's bytes, its own child list with them.
        const auto orders = childLink("orders.xsd", 1, "WORDMLURI", (uri + "|Orders").c_str());
        // A URI that would name keys below another one is refused.
        const auto nested = childLink("nested.xsd", 1, "WORDMLURI", (uri + ":nested\\0\\Alias|1033").c_str());
        // Has to come after the children were attached. The tree takes copies, and a child added
        // to drawing or skipped from here on would not reach them.
        for (const CpDoc* link : {orders.get(), drawing.get(), skipped.get(), nested.get()})
            ASSERT_EQ(vyxutil_utlVyxListAdd(&tree->children, link, sizeof(CpDoc)), S_OK);
        if (c.externalTree) {
            ASSERT_EQ(vyxutil_utlMemAlloc(&cmd->pExternalFiles, 1, 1, kExternalFileSize), S_OK);
            // Two conditions are set apart here: whether the block is there at all, and the LONG
            // at byte 3500 in it, which is 1 when the extractor manages the schemas.
            std::memcpy(cmd->pExternalFiles.get() + 3500, &c.managed, sizeof c.managed);
        }

        // No server file is set up in this test, so what gets registered follows from the links in
        // the tree, not from files that arrived.
        ASSERT_EQ(run(c.cmdId), S_OK);
        if (c.registered) {
            EXPECT_EQ(schemaLibrary(uri, "Key"), uri);
            EXPECT_EQ(schemaLibrary(uri, "Location"), (work / "orders.xsd").string());
            EXPECT_EQ(schemaLibrary(uri, "1033", "\\Alias"), "Orders");
            // The schema below the drawing is located in the working folder itself, since its link
            // names no folder of its own.
            EXPECT_EQ(schemaLibrary(uri + ":parts", "Location"), (work / "parts.xsd").string());
            EXPECT_EQ(schemaLibrary(uri + ":parts", "1033", "\\Alias"), "Parts");
        } else {
            EXPECT_EQ(schemaLibrary(uri, "Location"), "(none)");
        }
        EXPECT_EQ(schemaLibrary(uri + ":old", "Location"), "(none)");
        EXPECT_EQ(schemaLibrary(uri + ":older", "Location"), "(none)");
        plat::RegistryKey nestedKey;
        // Looks for the key itself and not for a value in it. Had the link's text been taken as a
        // key path, the key ending in ":nested" would have been created on the way to the one
        // below it.
        EXPECT_NE(plat::regOpenKey(HKEY_CURRENT_USER, ("Software\\Microsoft\\Schema Library\\" + uri + ":nested").c_str(),
                                   plat::KEY_READ, &nestedKey), 0u);
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(cmd.get()));
        // The blocks are freed before the next round zeroes the command, which would otherwise
        // overwrite the only pointers to them.
        vyxutil_utlMemFree(&cmd->pCpDoc);
        vyxutil_utlMemFree(&cmd->pExternalFiles);
    }
}

// A configuration object of the library with an attached file.
struct CfgObject {
    DmObj* obj = nullptr;
    // Records a failed allocation with EXPECT, because the ASSERT macros return from the function
    // and cannot be used in a constructor. The flags are added to those the initialiser set.
    CfgObject(const fs::path& file, DWORD flags)
    {
        EXPECT_EQ(vyxdmobj_ObjectAllocInitialize(&obj, vyxLibTypeHoldfastMgr, vyxDmObjTypeClassCfg, nullptr), S_OK);
        obj->hdr.dwFlags |= flags;
        vyxutil_utlSafeStrcpy(obj->hdr.achFilePath, file.c_str());
    }
    ~CfgObject() { vyxdmobj_ObjectAllocFree(&obj); }
};

// Owns one configuration command, zeroed and initialised, with file transfer switched on, so that
// a test which sends no file does so because of the object's flags.
struct CfgCommand {
    std::unique_ptr<CfgCmd> cmd = std::make_unique<CfgCmd>();
    CfgCommand(LONG operation)
    {
        std::memset(static_cast<void*>(cmd.get()), 0, sizeof *cmd);
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(cmd.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd,
                                  nullptr);
        set(kCfgCmdOperation, operation);
        set(kCfgCmdFileTransfer, 1);
    }
    ~CfgCommand() { vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(cmd.get())); }
    void set(std::size_t offset, LONG value) { std::memcpy(reinterpret_cast<BYTE*>(cmd.get()) + offset, &value, 4); }
};

// The attached file is wrapped in a package next to it for the upload, so "Name.ext" goes out as
// "Name.Vpz", while the object must keep naming the original.
TEST_F(Runner, ConfigurationFilesTravelAsPackagesUnlessAlreadyOne)
{
    const fs::path file = root / "Name.ext";
    writeFile(file, "settings");
    {
        CfgObject object(file, kDmObjFlagHasFile | kDmObjFlagFileKind);
        CfgCommand update(5);
        ASSERT_EQ(vyxlbcmd_cmdProcessCfgCmd(object.obj, update.cmd.get(), {}, lib.get()), S_OK);
        EXPECT_NE(script.uploadList.find("Name.Vpz"), std::string::npos) << script.uploadList;
        EXPECT_EQ(std::string(object.obj->hdr.achFilePath), file.string());
        EXPECT_FALSE(fs::exists(root / "Name.Vpz"));   // the package lived for the call only
    }
    {
        // The additional flag marks the file as a package already, so it is sent under its own
        // name and not wrapped a second time.
        CfgObject object(file, kDmObjFlagHasFile | kDmObjFlagFileKind | kDmObjFlagBit4);
        CfgCommand update(5);
        ASSERT_EQ(vyxlbcmd_cmdProcessCfgCmd(object.obj, update.cmd.get(), {}, lib.get()), S_OK);
        EXPECT_NE(script.uploadList.find("Name.ext"), std::string::npos) << script.uploadList;
        EXPECT_EQ(script.uploadList.find("Name.Vpz"), std::string::npos);
    }
    {
        CfgObject object(file, 0);   // no attached file: nothing sent
        CfgCommand update(5);
        ASSERT_EQ(vyxlbcmd_cmdProcessCfgCmd(object.obj, update.cmd.get(), {}, lib.get()), S_OK);
        // CfgCmd rewrites the list on each call, so the empty text belongs to this call and not to
        // the one before.
        EXPECT_EQ(script.uploadList, "");
    }
}

TEST_F(Runner, AConfigurationReadDownloadsTheAttachedFile)
{
    const fs::path work = serveAndWorkIn();
    CfgObject object(root / "old" / "plan.txt", kDmObjFlagHasFile);
    CfgCommand read(1);
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(read.cmd.get()) + kCfgCmdWorkingFolder, 261, work.c_str());
    ASSERT_EQ(vyxlbcmd_cmdProcessCfgCmd(object.obj, read.cmd.get(), {}, lib.get()), S_OK);
    // The object started with one path and the driver answered with its own server path. Seeing
    // the working folder here proves that the runner put in the place where it saved the file.
    EXPECT_EQ(std::string(object.obj->hdr.achFilePath), (work / "plan.txt").string());
    EXPECT_EQ(readFile(work / "plan.txt"), "from the library");
}

// A read or an existence check that the library answers E_FAIL has found
// nothing: the caller is told and judges, and the log keeps no error line
// (a new library's import asks it of every item); any other failure of a
// configuration command is an error in the log.
TEST_F(Runner, AReadThatFindsNothingIsNoErrorInTheLogAndOtherFailuresAre)
{
    const fs::path log = qantest::dataHome() / "logs" / "QanLbCmd.log";
    const struct {
        LONG operation;
        HRESULT answer;
        bool errorLogged;
    } cases[] = {
        {1, E_FAIL, false},                             // read
        {14, E_FAIL, false},                            // exists
        {1, plat::hresult(0x80070005), true},           // a read refused
        {3, E_FAIL, true},                              // an add
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.operation) + " answered " + std::to_string(c.answer));
        script.cfgAnswer = c.answer;
        CfgObject object(root / "absent", 0);
        CfgCommand command(c.operation);
        // The log may already hold lines of other commands, so its contents are taken before the
        // call and only what was added is searched.
        const std::string before = fs::exists(log) ? readFile(log) : "";
        EXPECT_EQ(vyxlbcmd_cmdProcessCfgCmd(object.obj, command.cmd.get(), {}, lib.get()), c.answer);
        const std::string after = fs::exists(log) ? readFile(log) : "";
        // The start is capped at the new length because substr throws beyond the end. Had the log
        // shrunk from 500 to 200 bytes, the search would run on an empty text.
        const std::string logged = after.substr(std::min(before.size(), after.size()));
        // Below the error level nothing is written whatever the result, so the log proves nothing
        // there and only the returned value is checked.
        if (plat::traceLevel() >= plat::kTraceError) {
            EXPECT_EQ(logged.find("CfgCmd() failed") != std::string::npos, c.errorLogged) << logged;
        }
    }
}

// The temporary folder is shared with every user of the machine: a file left
// there at a document's name is not what a download without a working folder
// writes into. It gets a new folder of its own below, and its command tells
// where.
TEST_F(Runner, DownloadsWithoutAWorkingFolderGoToANewFolderOfTheirOwn)
{
    serveAndWorkIn();
    // For a path that ends in a separator, parent_path() takes off just the separator: "/tmp/"
    // gives "/tmp", the form that the new folder's parent is compared with.
    const fs::path shared = fs::path(plat::tempFolder()).parent_path();
    const fs::path planted = shared / "plan.txt";
    writeFile(planted, "left by someone else");
    auto placedIn = [&](const char* folder, const char* file) {
        const fs::path made = folder;
        EXPECT_EQ(made.parent_path(), shared);
        // The new folder must be open to its owner and to nobody else, since other users can reach
        // the folder it lies in.
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_EQ(readFile(made / "plan.txt"), "from the library");
        EXPECT_EQ(fs::path(file), made / "plan.txt");
    };

    // serveAndWorkIn() has filled in a working folder, which is taken out again to get the case
    // without one.
    textAt(cmd.get(), kDmCmdWorkingFolder)[0] = '\0';
    std::strcpy(textAt(cmd.get(), kDmCmdDocId + offsetof(DocId, achFileName)), "plan.txt");
    ASSERT_EQ(run(11), S_OK);
    placedIn(textAt(cmd.get(), kDmCmdWorkingFolder), textAt(cmd.get(), kDmCmdLocalFile));

    CfgObject object(root / "old" / "plan.txt", kDmObjFlagHasFile);
    CfgCommand read(1);
    ASSERT_EQ(vyxlbcmd_cmdProcessCfgCmd(object.obj, read.cmd.get(), {}, lib.get()), S_OK);
    // A configuration command tells the new folder in its own field and the saved file in the
    // object, where a document command holds both.
    placedIn(reinterpret_cast<char*>(read.cmd.get()) + kCfgCmdWorkingFolder, object.obj->hdr.achFilePath);

    EXPECT_EQ(readFile(planted), "left by someone else");
    // The planted file lies outside the test's own folder, so it is removed by hand.
    fs::remove(planted);
}

// The library answers a command whole, and a broken or hostile one may name
// another folder for the downloads and another local file there: the files
// still go to the caller's folder, under their own names, and the command
// tells of the caller's paths, so that nothing is written, opened or removed
// elsewhere. With no folder of the caller's, the download has one made for it.
TEST_F(Runner, ALibraryAnsweringAnotherFolderOrLocalFileWritesNothingThere)
{
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    writeFile(elsewhere / "victim.txt", "the user's own");
    script.answeredFolder = elsewhere.string();
    script.answeredLocalFile = (elsewhere / "victim.txt").string();
    // Checked after each command: the file already there keeps its text, and the downloaded one
    // has not been put beside it.
    const auto nothingElsewhere = [&] {
        EXPECT_EQ(readFile(elsewhere / "victim.txt"), "the user's own");
        EXPECT_FALSE(fs::exists(elsewhere / "plan.txt"));
    };

    const fs::path work = serveAndWorkIn();
    for (const LONG id : {11, 13}) {
        SCOPED_TRACE(id);
        // Undoes the last round: the file it saved is removed, and the two paths it wrote into the
        // command are set back, so that each command has to earn its result.
        fs::remove(work / "plan.txt");
        vyxutil_utlSafeStrcpy(textAt(cmd.get(), kDmCmdWorkingFolder), 261, work.c_str());
        textAt(cmd.get(), kDmCmdLocalFile)[0] = '\0';
        std::strcpy(textAt(cmd.get(), kDmCmdDocId + offsetof(DocId, achFileName)), "plan.txt");
        ASSERT_EQ(run(id), S_OK);
        EXPECT_EQ(readFile(work / "plan.txt"), "from the library");
        // The driver wrote the other folder into its answer, so the caller's own value here means
        // that the runner put it back after reading that answer.
        EXPECT_EQ(std::string(textAt(cmd.get(), kDmCmdWorkingFolder)), work.string());
        EXPECT_EQ(std::string(textAt(cmd.get(), kDmCmdLocalFile)), (work / "plan.txt").string());
        nothingElsewhere();
    }

    // Just the folder is cleared. The local file still names the path of the last round, and the
    // download must go to the new folder all the same.
    textAt(cmd.get(), kDmCmdWorkingFolder)[0] = '\0';
    ASSERT_EQ(run(11), S_OK);
    const fs::path made = textAt(cmd.get(), kDmCmdWorkingFolder);
    EXPECT_EQ(made.parent_path(), fs::path(plat::tempFolder()).parent_path());
    EXPECT_EQ(readFile(made / "plan.txt"), "from the library");
    nothingElsewhere();

    // The same holds for a configuration read, where the driver changes the folder in the command
    // it sends back.
    CfgObject object(root / "old" / "plan.txt", kDmObjFlagHasFile);
    CfgCommand read(1);
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(read.cmd.get()) + kCfgCmdWorkingFolder, 261, work.c_str());
    fs::remove(work / "plan.txt");
    ASSERT_EQ(vyxlbcmd_cmdProcessCfgCmd(object.obj, read.cmd.get(), {}, lib.get()), S_OK);
    EXPECT_EQ(std::string(object.obj->hdr.achFilePath), (work / "plan.txt").string());
    EXPECT_EQ(readFile(work / "plan.txt"), "from the library");
    nothingElsewhere();
}

// The support-file and plug-in downloads place each file in a folder of the
// client's own that its node names: an answer naming another folder for it
// is refused, and nothing is written where it points.
TEST_F(Runner, ADownloadIntoTheClientsOwnFoldersTakesNoOtherFolderFromTheAnswer)
{
    const fs::path server = root / "server" / "tool.dat";
    writeFile(server, "from the library");
    script.serverFiles = {server};
    const fs::path own = root / "support";
    const fs::path elsewhere = root / "elsewhere";
    // Selects the folder field that the nodes are read by: 13 goes with achFolder13, the one that
    // the answer below alters.
    putLong(cmd.get(), kDmCmdCpDocCmdId, LONG{13});
    putLong(cmd.get(), kDmCmdCompound, LONG{1});
    // Runs command 234 with a tree of one node that names the file's place. The tree is made anew
    // for each call and only lent to the command, so the slot lets go of it before it is freed
    // here.
    const auto fetch = [&](std::function<void(DmCmd*)> answer) {
        DmObj* tree = nullptr;
        EXPECT_EQ(vyxdmobj_ObjectAllocInitialize(&tree, vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink, nullptr), S_OK);
        EXPECT_EQ(vyxdmobj_CpDocAddDownloadNode(reinterpret_cast<CpDoc*>(tree), (own / "tool.dat").c_str()), S_OK);
        script.answer = std::move(answer);
        cmd->pCpDoc = plat::Slot<DmObj>::adopt(tree);
        const HRESULT hr = run(234);
        cmd->pCpDoc.release();
        vyxdmobj_ObjectAllocFree(&tree);
        return hr;
    };

    // The whole command is refused, so the file does not arrive in the folder asked for either.
    EXPECT_EQ(fetch([&](DmCmd* answered) {
                  CpDoc* node = cpDocChild(reinterpret_cast<CpDoc*>(answered->pCpDoc.get()), 0);
                  vyxutil_utlSafeStrcpy(node->achFolder13, elsewhere.c_str());
              }),
              E_INVALIDARG);
    EXPECT_FALSE(fs::exists(elsewhere / "tool.dat"));
    EXPECT_FALSE(fs::exists(own / "tool.dat"));

    // The counterpart to the refusal: the answer still takes the way through the driver's second
    // copy but changes nothing, which shows that the altered folder was the cause above.
    EXPECT_EQ(fetch([](DmCmd*) {}), S_OK);   // as sent, the file arrives where its node says
    EXPECT_EQ(readFile(own / "tool.dat"), "from the library");
}

TEST_F(Runner, ListsGoToTheLibraryAndComeBack)
{
    utlVyxList list{};
    CfgObject a(root / "a", 0);
    CfgObject b(root / "b", 0);
    ASSERT_EQ(vyxdmobj_ObjectListAddObject(&list, a.obj), S_OK);
    ASSERT_EQ(vyxdmobj_ObjectListAddObject(&list, b.obj), S_OK);
    // Goes out as an object command, which the driver passes on to CfgCmd; the operation and the
    // number of objects are therefore recorded by two methods.
    ASSERT_EQ(vyxlbcmd_getMultiObjectListFromLibrary(&list, lib.get()), S_OK);
    EXPECT_EQ(script.cmdId, 2);   // read
    EXPECT_EQ(script.listed, 2u);
    // The list that comes back takes the place of the one sent, so it holds 2 objects and not 4.
    EXPECT_EQ(list.dwNumInList, 2u);
    CfgCommand write(5);
    ASSERT_EQ(vyxlbcmd_cmdProcessObjListCfgCmd(&list, write.cmd.get(), {}, lib.get()), S_OK);
    EXPECT_EQ(list.dwNumInList, 2u);
    vyxdmobj_ObjectListFree(&list);
    utlVyxList empty{};
    // A list without objects is an error here, not a command with nothing to do.
    EXPECT_EQ(vyxlbcmd_cmdProcessObjListCfgCmd(&empty, write.cmd.get(), {}, lib.get()), E_FAIL);
}

// The driver answers each search type in a format of its own, and the runner has to choose the
// matching reader. Each result is then freed by the function for its own kind of list.
TEST_F(Runner, SearchResultsAreReadByTheSearchType)
{
    auto search = std::make_unique<VyxSearch>();
    std::memset(static_cast<void*>(search.get()), 0, sizeof *search);
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(search.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch,
                              nullptr);
    search->lSearchType = 2;   // names
    utlVyxList names{};
    ASSERT_EQ(vyxlbcmd_cmdProcessCfgSearch(&names, search.get(), {}, lib.get()), S_OK);
    ASSERT_EQ(names.dwNumInList, 2u);
    EXPECT_STREQ(vyxutil_utlVyxListItems<NameEntry>(names)[1].achName, "beta");
    vyxdmobj_NameListFree(&names);

    search->lSearchType = 1;   // whole configuration objects
    search->lSubType = 1;
    utlVyxList objects{};
    ASSERT_EQ(vyxlbcmd_cmdProcessCfgSearch(&objects, search.get(), {}, lib.get()), S_OK);
    ASSERT_EQ(objects.dwNumInList, 1u);
    // Objects of different types share one list, so the items lie kDmObjLargestSize apart and must
    // be stepped through by that size, not by the size of their own type.
    EXPECT_STREQ(static_cast<DmObj*>(vyxutil_utlVyxListItem(&objects, 0, kDmObjLargestSize))->hdr.achName, "Drawings");
    vyxdmobj_ObjectListFree(&objects);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(search.get()));
}

// A bare child link with a file name and all else zero, so path() gives an empty text until a path
// has been built for it.
struct Node {
    std::unique_ptr<CpDoc> n = std::make_unique<CpDoc>();
    Node(const char* name)
    {
        std::memset(static_cast<void*>(n.get()), 0, sizeof *n);
        std::strcpy(reinterpret_cast<char*>(n.get()) + kCpDocFileName, name);
    }
    std::string path() const { return reinterpret_cast<const char*>(n.get()) + kCpDocLocalPath; }
};

// The path is made of the parent's folder, the relative folder for the command and the file name.
// ".\\Sub" below "/Work/Doc" gives "/Work/Doc/Sub/x.txt": the leading dot is dropped and
// backslashes become slashes.
TEST(RelativeFolders, ChildPlacedByTheFolderOfItsCommand)
{
    struct Case {
        LONG cmdId;
        const char* relative;
        const char* expected;
    };
    const Case cases[] = {
        {8, ".\\Sub", "/Work/Doc/Sub/x.txt"},  {50, "./Sub", "/Work/Doc/Sub/x.txt"},
        {11, "ab", "/Work/Doc/ab/x.txt"},      {12, "Sub\\Deep", "/Work/Doc/Sub/Deep/x.txt"},
        {11, "", "/Work/Doc/x.txt"},           {13, "./Copy", "/Work/Doc/Copy/x.txt"},
        {42, "./View", "/Work/Doc/View/x.txt"}, {99, "./Other", "/Work/Doc/x.txt"},
    };
    for (const Case& c : cases) {
        Node node("x.txt");
        // Commands 13 and 42 have folder fields of their own, while 8, 11, 12 and 50 share
        // achFolder11. Command 99 has that field filled too, and its child still lands directly in
        // the parent's folder, so the field must be ignored there.
        char* folder = c.cmdId == 13 ? node.n->achFolder13 : c.cmdId == 42 ? node.n->achFolder42 : node.n->achFolder11;
        std::strcpy(folder, c.relative);
        if (c.cmdId == 99)
            std::strcpy(node.n->achFolder11, c.relative);
        EXPECT_EQ(vyxlbcmd_cpdocBuildPathFromlinkObject(node.n.get(), nullptr, "/Work/Doc", c.cmdId, 0, 0, {}), S_OK);
        EXPECT_EQ(node.path(), c.expected) << c.cmdId << " " << c.relative;
    }
}

// A child's file name has to be one plain name. Either kind of slash, a leading one included, or
// ".." is refused, and the node's path stays empty so that no caller can go on with half a result.
TEST(RelativeFolders, NamesFromThePeerStayInTheirFolder)
{
    for (const char* name : {"../x.txt", "..", "sub/x.txt", "a\\b.txt", "/etc/x"}) {
        Node node(name);
        EXPECT_EQ(vyxlbcmd_cpdocBuildPathFromlinkObject(node.n.get(), nullptr, "/Work/Doc", 11, 0, 0, {}),
                  E_INVALIDARG)
            << name;
        EXPECT_EQ(node.path(), "");
    }
}

// The folder a link gives its child comes from the library: one that leads
// out of the parent's folder (up, to the root, to another drive or by an
// absolute path) places no child, and nothing is made there. Where the person
// is asked for the folder, the parent's folder is offered in its place.
TEST(RelativeFolders, ALinksFolderLeadingOutOfTheParentsPlacesNoChild)
{
    const fs::path made = qantest::freshFolder();
    const std::string parent = (made / "Doc").string();
    const std::string outside = (made / "Outside").string();
    // What counts is where the folder ends up, not how it begins: "Sub/../../x" goes down one and
    // up two, so below "Doc" it ends beside it, just as "./../x" does. Both would make the "x"
    // that is looked for afterwards.
    for (const std::string& relative : {std::string("..\\Sub"), std::string("../Sub"), outside, std::string("./../x"),
                                       std::string("Sub/../../x"), std::string("C:\\xrefs"), std::string(".\\..")}) {
        Node node("x.txt");
        std::strcpy(node.n->achFolder11, relative.c_str());
        EXPECT_EQ(vyxlbcmd_cpdocBuildPathFromlinkObject(node.n.get(), nullptr, parent.c_str(), 11, 0, 1, {}),
                  E_INVALIDARG)
            << relative;
        EXPECT_EQ(node.path(), "") << relative;
    }
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(made / "x"));

    // The browser starts on the folder offered, which OK takes.
    fs::create_directories(parent);
    fs::create_directories(outside);
    qantest::UiScript ui;
    ui.answer(plat::kFolderBrowserTemplate, [&](plat::DialogDriver& d) { EXPECT_TRUE(d.press(plat::IDOK)); });
    Node asked("x.txt");
    asked.n->dwFlags = 1;   // ask for the check-out folder
    std::strcpy(asked.n->achFolder11, outside.c_str());
    EXPECT_EQ(vyxlbcmd_cpdocBuildPathFromlinkObject(asked.n.get(), nullptr, parent.c_str(), 11, 1, 0, {}), S_OK);
    // The dialog was confirmed without choosing anything, so the path shows which folder it opened
    // with.
    EXPECT_EQ(asked.path(), parent + "/x.txt");
}

// Cancelling gives E_ABORT, which callers can tell from the E_INVALIDARG of a bad folder. The
// count of 1 makes sure that the picker does not come up a second time.
TEST(RelativeFolders, CancelInTheFolderPickerEndsTheCommand)
{
    qantest::UiScript ui;
    int asked = 0;
    ui.answer(plat::kFolderBrowserTemplate, [&](plat::DialogDriver& d) {
        ++asked;
        EXPECT_TRUE(d.press(plat::IDCANCEL));
    });
    Node node("x.txt");
    node.n->dwFlags = 1;   // ask for the check-out folder
    EXPECT_EQ(vyxlbcmd_cpdocBuildPathFromlinkObject(node.n.get(), nullptr, "/Work/Doc", 11, 1, 0, {}), E_ABORT);
    EXPECT_EQ(asked, 1);
}

} // namespace
