// Check-out, check-in and cancel check-out run through the processor against
// a Holdfast library on disk: the working file and its tracking record, the
// upload of the edited file, the follow-up commands, compound documents, and
// the refusals that leave the library and the disk as they were.

#include "client/commands/tests/doclibrary.h"

#include "core/objects/commands/dmcmd.h"
#include "core/objects/files/tracking.h"
#include "platform/filedialog.h"
#include "platform/messagebox.h"
#include "tests/support/ui_script.h"

#include <filesystem>

using namespace clcmdtest;

namespace {

// Each run in these tests passes kOneByOne together with either kAsking or kQuiet. The choice of
// the second changes the result. With the local file gone, a kQuiet check-in returns
// kLocalFileNotFound, while a kAsking one opens a file dialog and can end with S_OK.
constexpr DWORD kOneByOne = clcmd::flag::kPerDocument;
constexpr DWORD kAsking = clcmd::flag::kInteractive;
constexpr DWORD kQuiet = clcmd::flag::kSilent;
// Links carried on to the parent's new versions, following the child's latest version.
constexpr DWORD kCarriedOnToLatest = clcmd::kLinkCarriedOn | clcmd::kLinkFollowsLatest;

// Runs one command over docs through the processor and returns its result. The ids used here are
// 11 for a check-out, 10 for a check-in and 8 for a cancel. The folder can stay empty for a
// check-in or a cancel when the tracking record written by the earlier check-out tells where the
// file is.
HRESULT runTransfer(DocumentLibrary& library, DocList& docs, LONG cmdId, DWORD flags,
                   const std::filesystem::path& folder = {},
                   const std::function<void(DmCmd*)>& more = {})
{
    clcmd::CommandRecord record(vyxLibTypeHoldfastMgr, cmdId);
    prepare(record.get(), flags, folder);
    // Runs after prepare, so that a test can add to or replace what prepare put in the record. The
    // test for an empty function is needed because calling an empty std::function throws.
    if (more)
        more(record.get());
    return vyxmaincmd_cmdProcess(&docs.list, record.get(), nullptr, {}, library.lib.get());
}

// Lists regular files by their path relative to folder, for comparison with a literal list.
// Directories are left out, so an emptied subfolder does not count as something left behind. A
// folder that does not exist gives an empty list, because the overload with an error code then
// yields the end iterator instead of throwing.
std::vector<std::string> filesUnder(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code none;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, none))
        if (entry.is_regular_file())
            names.push_back(std::filesystem::relative(entry.path(), folder).string());
    // Directory iteration has no defined order, so without the sort the comparisons with fixed
    // lists could fail by chance.
    std::sort(names.begin(), names.end());
    return names;
}

// A library that answers as the library it stands before does, except that
// each document command comes back changed as the test says: a broken or
// hostile server as the client meets it.
class AnsweringLibrary final : public IVyxDmsLibrary {
public:
    // Takes over the reference to real.
    AnsweringLibrary(IVyxDmsLibrary* real, std::function<void(DmCmd*)> change)
        : real_(real), change_(std::move(change)) {}
    // Hands out this object, not real_, for each interface it knows. Passing the query on to real_
    // would give the caller the inner library, and its commands would then come back unchanged.
    // The out pointer is cleared first so that a refusal leaves it null, as COM requires.
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        *object = nullptr;
        if (iid != IID_IUnknown && iid != plat::IID_IDispatch && iid != IID_IVyxDmsLibrary)
            return plat::E_NOINTERFACE;
        *object = static_cast<IVyxDmsLibrary*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // The count is copied to a local because refs_ no longer exists after delete this. The
        // last release also gives back the one reference to real_ that the constructor took over.
        const ULONG left = --refs_;
        if (left == 0) {
            real_->Release();
            delete this;
        }
        return left;
    }
    HRESULT GetTypeInfoCount(UINT* n) override { return real_->GetTypeInfoCount(n); }
    HRESULT GetTypeInfo(UINT i, plat::LCID l, plat::ITypeInfo** t) override { return real_->GetTypeInfo(i, l, t); }
    HRESULT GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, plat::LCID l, DISPID* d) override
    {
        return real_->GetIDsOfNames(r, n, c, l, d);
    }
    HRESULT Invoke(DISPID d, REFIID r, plat::LCID l, WORD f, DISPPARAMS* p, VARIANT* v, EXCEPINFO* e, UINT* a) override
    {
        return real_->Invoke(d, r, l, f, p, v, e, a);
    }
    HRESULT get_Session(VARIANT* s) override { return real_->get_Session(s); }
    HRESULT put_Session(const VARIANT* s) override { return real_->put_Session(s); }
    HRESULT get_LibraryType(LONG* t) override { return real_->get_LibraryType(t); }
    HRESULT GetVersion(LONG* a, LONG* b, LONG* c, LONG* d) override { return real_->GetVersion(a, b, c, d); }
    HRESULT SessionLogin(VARIANT* s) override { return real_->SessionLogin(s); }
    HRESULT SessionLogout() override { return real_->SessionLogout(); }
    HRESULT ObjectCmd(VARIANT* c, VARIANT* o) override { return real_->ObjectCmd(c, o); }
    HRESULT SearchForObjects(VARIANT* s, VARIANT* r) override { return real_->SearchForObjects(s, r); }
    HRESULT CfgCmd(VARIANT* c, VARIANT* o, IUnknown** d, BSTR u) override { return real_->CfgCmd(c, o, d, u); }
    HRESULT VyxSearch(VARIANT* s, VARIANT* r) override { return real_->VyxSearch(s, r); }
    HRESULT CfgArchive(VARIANT* c, VARIANT* o) override { return real_->CfgArchive(c, o); }
    // The one call that is altered; the others go straight to real_. The real library carries out
    // the command first, so its own state is genuine and just the answer is changed. The result
    // returned is the real one, even when the answer could not be read and so stays as it was.
    HRESULT DocIdCmd(VARIANT* command, VARIANT* ids, VARIANT* extra, IUnknown** transfer, BSTR upload) override
    {
        const HRESULT hr = real_->DocIdCmd(command, ids, extra, transfer, upload);
        // Read with blocks of its own for what it carries, so that it goes
        // back whole.
        DmObj* obj = nullptr;
        if (SUCCEEDED(vyxdmobj_DmCmdAllocCreateFromVariant(&obj, command)) && obj) {
            change_(reinterpret_cast<DmCmd*>(obj));
            // The old contents are released before the changed command is written into the same
            // variant; writing over them without this would leak them.
            plat::VariantClear(command);
            vyxdmobj_ObjectWriteToVariant(command, obj);
        }
        vyxdmobj_DmCmdAllocFree(&obj);
        return hr;
    }
    HRESULT CfgReplicate(VARIANT* c, VARIANT* o, IVyxDmsLibrary* d) override { return real_->CfgReplicate(c, o, d); }
    HRESULT DocCmd(VARIANT* c, VARIANT* s) override { return real_->DocCmd(c, s); }
    HRESULT FolderCmd(VARIANT* c, VARIANT* r) override { return real_->FolderCmd(c, r); }
    HRESULT VyxSearchCmd(VARIANT* s, VARIANT* r) override { return real_->VyxSearchCmd(s, r); }
    HRESULT CreateUpload(IUnknown** u) override { return real_->CreateUpload(u); }
    HRESULT get_AdminEnabled(VARIANT_BOOL* e) override { return real_->get_AdminEnabled(e); }
    HRESULT put_AdminEnabled(VARIANT_BOOL e) override { return real_->put_AdminEnabled(e); }
    HRESULT get_LoggingEnabled(VARIANT_BOOL* e) override { return real_->get_LoggingEnabled(e); }
    HRESULT get_LogFileName(BSTR* f) override { return real_->get_LogFileName(f); }

private:
    IVyxDmsLibrary* real_;
    std::function<void(DmCmd*)> change_;
    // Starts at one for the reference held by whoever creates the object. The tests pass that
    // reference on with the driver and do not release it themselves.
    ULONG refs_ = 1;
};

} // namespace

// A library that answers a check-out or its cancel naming another folder, or
// a file name leading out of the working folder, leaves the user's files
// there alone: the copy the client removes after a cancel is the one in the
// folder it asked for, and a name leading out is refused before a fetch.
TEST(Checkout, ALibraryAnsweringAnotherFolderOrAFileNameLeadingOutTouchesNoFileThere)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    DocumentLibrary library("checkout_answering");
    DocList docs({library.add("plan.txt", "first edition")});
    const auto work = qantest::freshFolder("work");
    const auto elsewhere = qantest::freshFolder("elsewhere");
    // Has the same name as the document, so a client that followed the answered folder would
    // overwrite or delete exactly this file, and the text comparison below would show it.
    writeText(elsewhere / "plan.txt", "the user's own");
    IVyxDmsLibrary* real = library.driver();
    // The wrapper releases real when it goes, so it must be given a reference of its own. Without
    // this line it would give back one that belongs to somebody else.
    real->AddRef();
    vyxdmobj_ClientLibSetDriver(library.lib.get(), new AnsweringLibrary(real, [&](DmCmd* cmd) {
        // Both folder fields and the full local path are changed, so the client cannot come out
        // right by falling back from one answered field to another. It has to hold on to the
        // folder it asked for.
        for (const std::size_t field : {clcmd::kCmdCheckinFolder, clcmd::kCmdLocalFolder})
            clcmd::setFieldText(cmd, field, clcmd::kPathSize, elsewhere.string());
        clcmd::setFieldText(cmd, clcmd::kCmdLocalPath, clcmd::kPathSize, (elsewhere / "plan.txt").string());
    }));

    ASSERT_EQ(runTransfer(library, docs, 11, kOneByOne | kQuiet, work), S_OK);
    EXPECT_EQ(readText(work / "plan.txt"), "first edition");
    EXPECT_EQ(trackedFile(docs[0]), (work / "plan.txt").string());
    // Without its tracking record the cancel finds the copy by the folder.
    vyxtracking_objectDeleteByDocId(&docs[0], 11);
    // The folder is also put into kCmdCheckinFolder, which the wrapper overwrites with elsewhere
    // in the answer. The cancel passes only if the copy it removes is chosen from the value that
    // was sent.
    ASSERT_EQ(runTransfer(library, docs, 8, kOneByOne | kQuiet, work, [&](DmCmd* cmd) {
        clcmd::setFieldText(cmd, clcmd::kCmdCheckinFolder, clcmd::kPathSize, work.string());
    }), S_OK);
    EXPECT_FALSE(library.checkedOut(docs[0]));
    EXPECT_EQ(readText(elsewhere / "plan.txt"), "the user's own");
    EXPECT_FALSE(std::filesystem::exists(work / "plan.txt")) << "the copy asked for goes";

    // A file name that leads out of the folder would be tracked there as the
    // checked-out copy, and sent and removed at the check-in: it is refused.
    real->AddRef();
    // Wraps real directly and not the first wrapper, so this time the folders come back as sent
    // and just the file name is false. The reference was taken before the driver is replaced, so
    // real stays alive even if the first wrapper is released in that call. The offset reaches the
    // file name inside the DocId that the command carries.
    vyxdmobj_ClientLibSetDriver(library.lib.get(), new AnsweringLibrary(real, [&](DmCmd* cmd) {
        clcmd::setFieldText(cmd, clcmd::kCmdDocArea + offsetof(DocId, achFileName), clcmd::kPathSize,
                            "../elsewhere/plan.txt");
    }));
    EXPECT_EQ(runTransfer(library, docs, 11, kOneByOne | kQuiet, work), E_INVALIDARG);
    EXPECT_EQ(trackedFile(docs[0]), "");
    EXPECT_FALSE(std::filesystem::exists(work / "plan.txt"));
    EXPECT_EQ(readText(elsewhere / "plan.txt"), "the user's own");
}

// Takes one document through 11, 10, 11 and 8. The second check-out proves that the edit reached
// the library, since its text can come from nowhere else: the first local copy is gone by then and
// the new folder starts empty.
TEST(Checkout, WritesTheFileAndItsTrackingAndCheckInUploadsThenDeletesBoth)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    DocumentLibrary library("checkout_roundtrip");
    DocList docs({library.add("plan.txt", "first edition")});
    const auto work = qantest::freshFolder("work");

    ASSERT_EQ(runTransfer(library, docs, 11, kOneByOne | kAsking, work), S_OK);
    const auto local = work / "plan.txt";
    EXPECT_EQ(readText(local), "first edition");
    EXPECT_EQ(trackedFile(docs[0]), local.string()) << "tracking record of operation 11";
    EXPECT_TRUE(library.checkedOut(docs[0]));

    // The user edits the file; the check-in asks for every follow-up.
    writeText(local, "second edition");
    std::vector<LONG> order;
    std::vector<bool> markedOut;
    std::vector<std::unique_ptr<HandlerOverride>> followUps;
    // Each handler is replaced by a recorder that notes its id and whether the document is marked
    // checked out at that moment. 65 is replaced as well although it is not expected, so that a
    // stray run of it would show in order. The overrides live until the end of the test and so
    // also watch the later check-out and cancel.
    for (LONG id : {20, 39, 28, 35, 40, 72, 65})
        followUps.push_back(std::make_unique<HandlerOverride>(id, [&](const clcmd::HandlerCall& c) {
            order.push_back(c.cmd->cmdId);
            markedOut.push_back((clcmd::wordAt(&static_cast<DocId*>(c.docs->pArray.get())[0], clcmd::kDocSettings) &
                                 clcmd::kDocCheckedOut) != 0);
            return S_OK;
        }));
    // No folder is passed: the check-in finds the edited file through the tracking record that
    // operation 11 wrote.
    const HRESULT in = runTransfer(library, docs, 10, kOneByOne | kAsking, {}, [](DmCmd* cmd) {
        // Six bits ask for six follow-ups: 0x1450 in the first word and 0x18000 in the third. The
        // bit 0x4, which keeps the local file, is not part of 0x1450, and therefore the copy is
        // expected to be gone afterwards.
        clcmd::setWordAt(cmd, clcmd::kCmdActionOptions1, (1u << 6) | (1u << 4) | (1u << 12) | (1u << 10));
        clcmd::setWordAt(cmd, clcmd::kCmdActionOptions3, (1u << 15) | (1u << 16));
    });
    ASSERT_EQ(in, S_OK);
    EXPECT_FALSE(std::filesystem::exists(local)) << "the local copy is deleted";
    EXPECT_EQ(trackedFile(docs[0]), "") << "and its tracking record";
    EXPECT_FALSE(library.checkedOut(docs[0]));
    // The order in which follow-ups run is part of what is checked. It is not the order in which
    // the bits are written above.
    EXPECT_EQ(order, (std::vector<LONG>{20, 39, 28, 35, 40, 72}));
    EXPECT_EQ(markedOut, (std::vector<bool>{true, true, true, true, false, false}))
        << "transition and declaration see the document as not checked out";

    // The library holds the edit: a new check-out brings it, a cancel removes it.
    const auto again = qantest::freshFolder("again");
    // Emptied so that the final check covers just the second check-out and the cancel, not the
    // follow-ups of the check-in before them.
    order.clear();
    ASSERT_EQ(runTransfer(library, docs, 11, kOneByOne | kAsking, again), S_OK);
    EXPECT_EQ(readText(again / "plan.txt"), "second edition");
    ASSERT_EQ(runTransfer(library, docs, 8, kOneByOne | kAsking), S_OK);
    EXPECT_FALSE(std::filesystem::exists(again / "plan.txt"));
    EXPECT_EQ(trackedFile(docs[0]), "");
    EXPECT_FALSE(library.checkedOut(docs[0]));
    EXPECT_TRUE(order.empty()) << "a cancel runs no follow-up";
}

TEST(Checkout, KeepLocalFileAndFollowUpsOnlyAfterSuccess)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    DocumentLibrary library("checkout_keep");
    DocList docs({library.add("keep.txt", "kept")});
    const auto work = qantest::freshFolder("keep");
    ASSERT_EQ(runTransfer(library, docs, 11, kOneByOne | kQuiet, work), S_OK);
    EXPECT_EQ(trackedFile(docs[0]), (work / "keep.txt").string()) << "a silent check-out is tracked too";

    // Both check-ins below use the same options, so the count going from 0 to 1 depends on the
    // result of the check-in alone and not on what was asked for.
    int followed = 0;
    HandlerOverride folders(20, [&](const clcmd::HandlerCall&) {
        ++followed;
        return S_OK;
    });
    // A refused check-in (the file has gone) runs no follow-up.
    std::filesystem::rename(work / "keep.txt", work / "moved.txt");
    const auto options = [](DmCmd* cmd) {
        // The value is 0x44: bit 6 asks for follow-up 20, and 0x4 keeps the local file.
        clcmd::setWordAt(cmd, clcmd::kCmdActionOptions1, (1u << 6) | 0x4);
    };
    EXPECT_EQ(runTransfer(library, docs, 10, kOneByOne | kQuiet, {}, options), clcmd::kLocalFileNotFound);
    EXPECT_EQ(followed, 0);
    EXPECT_TRUE(library.checkedOut(docs[0]));
    std::filesystem::rename(work / "moved.txt", work / "keep.txt");
    EXPECT_EQ(runTransfer(library, docs, 10, kOneByOne | kQuiet, {}, options), S_OK);
    EXPECT_TRUE(std::filesystem::exists(work / "keep.txt")) << "option: keep the local file";
    // The file stays but its record goes. A record left behind would still name the kept file as
    // the checked-out copy after the document is back in.
    EXPECT_EQ(trackedFile(docs[0]), "");
    EXPECT_EQ(followed, 1);
}

// The working copy deleted: the check-in asks where the file is, and a name
// that is not there either is told and checks nothing in, so the document
// stays checked out until the file is named.
TEST(Checkout, ACheckInOfADeletedCopyAsksForItAndTellsANameThatIsNotThere)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    DocumentLibrary library("checkout_deleted");
    DocList docs({library.add("notes.txt", "first")});
    const auto work = qantest::freshFolder("deleted");
    ASSERT_EQ(runTransfer(library, docs, 11, kOneByOne | kAsking, work), S_OK);
    std::filesystem::remove(work / "notes.txt");

    // Sets up the answer to one file dialog, to be given later while runTransfer runs. The path is
    // captured by value because the callers pass a temporary, which no longer exists by the time
    // the dialog opens.
    const auto named = [&](const std::filesystem::path& path) {
        ui.answerOnce(plat::kFileDialogTemplate, [path](plat::DialogDriver& d) {
            d.type(plat::kFileDialogName, path.string());
            d.press(plat::IDOK);
        });
    };
    named(work / "notes.txt");
    // The command ends with S_OK although nothing was checked in, since the user has been told.
    // The result alone therefore does not show that a check-in took place; the state of the
    // document, checked below, does.
    EXPECT_EQ(runTransfer(library, docs, 10, kOneByOne | kAsking), S_OK);
    const auto boxes = ui.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << "the missing file is told";
    EXPECT_EQ(boxes[0].text, (work / "notes.txt").string() +
                                 " is not there: nothing was checked in, and the document stays checked out to you. "
                                 "Choose the file you changed, or cancel the check-out.");
    EXPECT_TRUE(library.checkedOut(docs[0]));
    EXPECT_EQ(trackedFile(docs[0]), (work / "notes.txt").string());

    writeText(work / "found.txt", "second");
    named(work / "found.txt");
    EXPECT_EQ(runTransfer(library, docs, 10, kOneByOne | kAsking), S_OK);
    // The boxes add up over the whole test, so a count that is still 1 means that the second
    // check-in showed none.
    EXPECT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_FALSE(library.checkedOut(docs[0]));
    const auto again = qantest::freshFolder("deleted-again");
    ASSERT_EQ(runTransfer(library, docs, 11, kOneByOne | kAsking, again), S_OK);
    // The document went in as notes.txt and comes out as found.txt: the check-in takes over the
    // name of the chosen file along with its content.
    EXPECT_EQ(filesUnder(again), (std::vector<std::string>{"found.txt"})) << "the named file was checked in";
    EXPECT_EQ(readText(again / "found.txt"), "second");
}

TEST(Checkout, BadInputIsRefusedAndChangesNothing)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    DocumentLibrary library("checkout_refusals");

    // File names from the library that would leave the working folder.
    for (const char* name : {"../escape.txt", "sub/inner.txt", "..", "/tmp/absolute.txt"}) {
        // A new document for each name, so that a mark or tracking record left by one case cannot
        // influence the next. The name is changed in the library after the id was made, so the
        // refusal has to rest on what the library answers.
        DocList docs({library.add("named.txt", "content")});
        {
            auto item = library.item(docs[0]);
            item->setAttribute("FileName", hf::Value::text(name));
            item->update();
        }
        // The working folder lies one level below root, so "../escape.txt" would land in root and
        // show up in the listing. An absolute name would end up outside both; for that one the
        // returned code and the empty tracking record are what tell. "sub/inner.txt" would stay
        // inside the folder and is refused all the same.
        const auto root = qantest::freshFolder("refusal");
        const auto work = root / "work";
        std::filesystem::create_directories(work);
        EXPECT_EQ(runTransfer(library, docs, 11, kOneByOne | kAsking, work), E_INVALIDARG) << name;
        EXPECT_EQ(filesUnder(root), std::vector<std::string>{}) << name;
        EXPECT_FALSE(library.checkedOut(docs[0])) << name;
        EXPECT_EQ(trackedFile(docs[0]), "") << name;
    }

    // A check-in whose local file is missing.
    DocList missing({library.add("missing.txt", "library copy")});
    const auto work = qantest::freshFolder("missing");
    ASSERT_EQ(runTransfer(library, missing, 11, kOneByOne | kQuiet, work), S_OK);
    std::filesystem::remove(work / "missing.txt");
    EXPECT_EQ(runTransfer(library, missing, 10, kOneByOne | kQuiet), clcmd::kLocalFileNotFound);
    EXPECT_TRUE(library.checkedOut(missing[0]));
    EXPECT_EQ(trackedFile(missing[0]), (work / "missing.txt").string()) << "the tracking record stays";

    // A check-in of a document another user has checked out.
    DocList others({library.add("others.txt", "theirs")});
    library.item(others[0], kOtherUser, kOtherPassword)->checkOut();
    const auto mine = qantest::freshFolder("mine");
    writeText(mine / "others.txt", "my edit");
    // This user never checked the document out, so there is no tracking record, and the file has
    // to be named in the command for the check-in to have something to send.
    const HRESULT refused = runTransfer(library, others, 10, kOneByOne | kQuiet, {}, [&](DmCmd* cmd) {
        clcmd::setFieldText(cmd, clcmd::kCmdLocalPath, clcmd::kPathSize, (mine / "others.txt").string());
    });
    // Just the failure is required, not a particular code. What matters is that the other user's
    // check-out and the local edit both survive.
    EXPECT_NE(refused, S_OK);
    EXPECT_EQ(library.checkedOutBy(others[0]), kOtherUser);
    EXPECT_EQ(readText(mine / "others.txt"), "my edit") << "the local file stays";
}

TEST(Checkout, CompoundDocumentWithTwoChildrenOutAndInThroughTheCommands)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    DocumentLibrary library("checkout_compound");
    // The ids of the children are kept apart from docs. The commands below are given the parent
    // alone, so whatever happens to bolt and nut happens through the links.
    const DocId bolt = library.add("bolt.txt", "bolt 1");
    const DocId nut = library.add("nut.txt", "nut 1");
    DocList docs({library.add("assembly.txt", "assembly 1")});
    ASSERT_EQ(library.link(docs[0], bolt, 0, "./bolts", kCarriedOnToLatest), S_OK);
    ASSERT_EQ(library.link(docs[0], nut, 0, "./nuts", kCarriedOnToLatest), S_OK);
    std::vector<std::string> children{bolt.id.holdfast.achItemId, nut.id.holdfast.achItemId};
    // The library assigns the ids, so their order is not known beforehand; sorting gives a fixed
    // order to compare with.
    std::sort(children.begin(), children.end());
    ASSERT_EQ(library.linkedChildren(docs[0]), children);

    const auto work = qantest::freshFolder("assembly");
    // Bit 0 of the third options word makes the check-out take the linked children along, each
    // into the folder named by its link: "./bolts" gives bolts/bolt.txt. The check-in and the
    // cancel below do not set it and still handle the children that are checked out.
    const auto withChildren = [](DmCmd* cmd) { clcmd::setWordAt(cmd, clcmd::kCmdActionOptions3, 1); };
    ASSERT_EQ(runTransfer(library, docs, 11, kOneByOne | kAsking, work, withChildren), S_OK);
    EXPECT_EQ(filesUnder(work), (std::vector<std::string>{"assembly.txt", "bolts/bolt.txt", "nuts/nut.txt"}));
    EXPECT_TRUE(library.checkedOut(docs[0]));
    EXPECT_TRUE(library.checkedOut(bolt));
    EXPECT_TRUE(library.checkedOut(nut));
    EXPECT_EQ(trackedFile(bolt), (work / "bolts" / "bolt.txt").string());
    EXPECT_EQ(trackedFile(nut), (work / "nuts" / "nut.txt").string());

    writeText(work / "assembly.txt", "assembly 2");
    writeText(work / "bolts" / "bolt.txt", "bolt 2");
    ASSERT_EQ(runTransfer(library, docs, 10, kOneByOne | kAsking), S_OK);
    EXPECT_FALSE(library.checkedOut(docs[0]));
    EXPECT_FALSE(library.checkedOut(bolt)) << "the checked-out children go in with the parent";
    EXPECT_FALSE(library.checkedOut(nut));
    EXPECT_EQ(filesUnder(work), std::vector<std::string>{});
    EXPECT_EQ(library.linkedChildren(docs[0]), children) << "the links are kept in the library";

    const auto again = qantest::freshFolder("assembly-again");
    ASSERT_EQ(runTransfer(library, docs, 11, kOneByOne | kAsking, again, withChildren), S_OK);
    EXPECT_EQ(filesUnder(again), (std::vector<std::string>{"assembly.txt", "bolts/bolt.txt", "nuts/nut.txt"}));
    EXPECT_EQ(readText(again / "assembly.txt"), "assembly 2");
    // The new text arrives because the links were carried on to the parent's new version and
    // follow the child's latest one. The nut was not edited, so its text is still the first.
    EXPECT_EQ(readText(again / "bolts" / "bolt.txt"), "bolt 2");
    EXPECT_EQ(readText(again / "nuts" / "nut.txt"), "nut 1");
    ASSERT_EQ(runTransfer(library, docs, 8, kOneByOne | kAsking), S_OK);
    EXPECT_FALSE(library.checkedOut(docs[0]));
    EXPECT_FALSE(library.checkedOut(bolt)) << "a cancel cancels the checked-out children too";
    EXPECT_EQ(filesUnder(again), std::vector<std::string>{});
}

TEST(Checkout, AnExistingLocalFileAndADocumentCheckedOutAlready)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    DocumentLibrary library("checkout_existing");
    DocList docs({library.add("sheet.txt", "from the library")});
    const auto work = qantest::freshFolder("existing");
    writeText(work / "sheet.txt", "the user's own file");

    // With nobody to ask, an existing file counts as one to keep. The command fails before the
    // document is checked out, so the library and the disk still agree.
    EXPECT_EQ(runTransfer(library, docs, 11, kOneByOne | kQuiet, work), E_FAIL) << "kept: nothing is replaced";
    EXPECT_EQ(readText(work / "sheet.txt"), "the user's own file");
    EXPECT_FALSE(library.checkedOut(docs[0]));

    // Asked whether to replace it, Enter answers No and keeps the file.
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox& box) { return plat::messageBoxDefaultButton(box.type); });
    EXPECT_NE(runTransfer(library, docs, 11, kOneByOne | kAsking, work), S_OK);
    ASSERT_FALSE(ui.messageBoxes().empty());
    const plat::SeenMessageBox asked = ui.messageBoxes().back();
    EXPECT_NE(asked.text.find("Replace it?"), std::string::npos) << asked.text;
    EXPECT_EQ(plat::messageBoxButtons(asked.type), (std::vector<int>{plat::IDYES, plat::IDNO}));
    EXPECT_EQ(asked.answer, plat::IDNO);
    EXPECT_EQ(readText(work / "sheet.txt"), "the user's own file");
    EXPECT_FALSE(library.checkedOut(docs[0]));

    // Bit 6 of the third options word, value 64, allows the replacement without a question. The
    // same bit of the first word has another meaning: there it asks for follow-up 20.
    const auto replacing = [](DmCmd* cmd) { clcmd::setWordAt(cmd, clcmd::kCmdActionOptions3, 1u << 6); };
    EXPECT_EQ(runTransfer(library, docs, 11, kOneByOne | kQuiet, work, replacing), S_OK);
    EXPECT_EQ(readText(work / "sheet.txt"), "from the library") << "the action lets the file be replaced";
    EXPECT_TRUE(library.checkedOut(docs[0]));

    // Checked out already (as the desktop's row shows it): the refreshed
    // state ends a second check-out without doing anything.
    const auto elsewhere = qantest::freshFolder("elsewhere");
    // Sets the mark in the caller's copy of the id and leaves its other settings alone. The second
    // check-out then has to leave the new folder empty and the record pointing at the first copy,
    // or the user would have two working files for one document.
    clcmd::setWordAt(&docs[0], clcmd::kDocSettings, clcmd::wordAt(&docs[0], clcmd::kDocSettings) | clcmd::kDocCheckedOut);
    EXPECT_EQ(runTransfer(library, docs, 11, kOneByOne | kQuiet, elsewhere), S_OK);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_EQ(trackedFile(docs[0]), (work / "sheet.txt").string());
}

// A silent caller (a script) checks a document out without its file and
// asks for a check-in without one by marking its copy of the id as having
// no content and naming no file: the library's state read on the way must
// not undo that request.
TEST(Checkout, ASilentCheckInWithoutAFileWhenTheCallerAsksForNone)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    DocumentLibrary library("checkin_without_file");
    // Clears the mark first and then sets it if wanted, so that both directions leave the other
    // settings bits as they are.
    const auto noContent = [](DocId& id, bool on) {
        const DWORD settings = clcmd::wordAt(&id, clcmd::kDocSettings) & ~clcmd::kDocNoContent;
        clcmd::setWordAt(&id, clcmd::kDocSettings, on ? settings | clcmd::kDocNoContent : settings);
    };
    struct Case {
        const char* what;
        bool askNoContent;
        bool nameFile;
        HRESULT expected;
    };
    // The two requests are needed together. Asking for no content while the id still names a file
    // leads to a search for that file, and so does an empty name without the mark; both end in
    // kLocalFileNotFound because the copy has been removed.
    const Case cases[] = {
        {"no content asked, no file named: checked in as it stands", true, false, S_OK},
        {"no content asked but a file named: that file is looked for", true, true, clcmd::kLocalFileNotFound},
        {"nothing asked: the document's own file is looked for", false, false, clcmd::kLocalFileNotFound},
    };
    for (const Case& c : cases) {
        DocList docs({library.add("memo.txt", "as added")});
        // Noted before the check-out, so that a changed version id at the end shows that a
        // check-in really made a new version.
        const std::string added = library.item(docs[0])->pid().versionId;
        // Checked out, and no local file left to check in.
        const auto out = qantest::freshFolder("memo-out");
        ASSERT_EQ(runTransfer(library, docs, 11, kOneByOne | kQuiet, out), S_OK) << c.what;
        ASSERT_TRUE(library.checkedOut(docs[0])) << c.what;
        std::filesystem::remove(out / "memo.txt");

        // Done after the check-out, so that the check-out itself runs with the id as the library
        // gave it and just the check-in sees the request.
        noContent(docs[0], c.askNoContent);
        if (!c.nameFile)
            docs[0].achFileName[0] = '\0';
        EXPECT_EQ(runTransfer(library, docs, 10, kOneByOne | kQuiet), c.expected) << c.what;
        // The document must stay checked out exactly when the check-in failed, which ties the
        // returned code to the state in the library.
        EXPECT_EQ(library.checkedOut(docs[0]), c.expected != S_OK) << c.what;
        if (c.expected != S_OK) {
            EXPECT_EQ(library.item(docs[0])->pid().versionId, added) << c.what;
            // After a failure there is no new version to fetch. The document is left checked out,
            // which does not disturb the next round because that one adds its own.
            continue;
        }
        EXPECT_NE(library.item(docs[0])->pid().versionId, added) << "a new version: " << c.what;
        // The new version holds the content the library had.
        noContent(docs[0], false);
        // The mark has been taken off the id again, since this check-out is meant to bring the
        // file. Its text shows that a check-in without a file carried the earlier content over
        // instead of storing an empty version.
        const auto back = qantest::freshFolder("without-file");
        ASSERT_EQ(runTransfer(library, docs, 11, kOneByOne | kQuiet, back), S_OK) << c.what;
        EXPECT_EQ(readText(back / "memo.txt"), "as added") << c.what;
    }
}
