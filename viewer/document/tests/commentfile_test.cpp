// viewer/document/tests/commentfile_test.cpp — comment files as the viewer
// makes, opens, commits and reverts them, and as other readers see them.
#include "viewer/document/commentfile.h"
#include "viewer/document/storagetree.h"

#include "platform/comref.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace commentfile_test {

// The host every test here starts from: the viewer's resources, messages
// kept instead of shown, a profile of the test's own.
struct HostFixture : ::testing::Test {
    // Filled by the host's message callback in order of arrival; tests with several cases clear it
    // at the start of each case.
    std::vector<std::string> messages;
    fs::path folder;
    void SetUp() override
    {
        folder = qantest::freshFolder();
        viewer::DocumentHost& host = viewer::documentHost();
        // The host is global, so it goes back to its defaults before the test's own values are
        // set; a switch such as buildThumbnails cannot carry over from an earlier test.
        host = viewer::DocumentHost{};
        host.resources = plat::loadModule("lumovire.dll");
        host.profile = (folder / "lumoview.ini").string();
        // The callback holds this fixture's address, so it must not stay in the global host after
        // the fixture is gone; TearDown replaces the host.
        host.message = [this](const std::string& text, plat::UINT) { messages.push_back(text); };
        viewer::commentStorageCalls() = viewer::CommentStorageCalls{};
        viewer::CCommentFile::resetTraceSwitch();
    }
    void TearDown() override
    {
        // Takes out the injected open and create functions, so the next test starts with the
        // default calls.
        viewer::commentStorageCalls() = viewer::CommentStorageCalls{};
        viewer::documentHost() = viewer::DocumentHost{};
    }
    std::string path(const char* name) const { return (folder / name).string(); }
    // The text the viewer shows for a message id.
    std::string message(plat::UINT id, const std::string& name, const char* code = nullptr) const
    {
        // Fills the resource text as the viewer is expected to: the first "%s" becomes the name
        // and, when a code is given, the first "%lx" becomes its hex digits, such as "80030070".
        // With a null code a "%lx" would stay in the text.
        std::string text = viewer::documentString(id);
        if (const std::size_t at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, name);
        if (const std::size_t at = text.find("%lx"); code && at != std::string::npos)
            text.replace(at, 3, code);
        return text;
    }
};

// A file object as far as the comment file asks it.
struct Owner : viewer::CommentOwner {
    // Set by the test before the comment file is opened; in the new-file test the last name of
    // this path becomes the summary's title.
    std::string path;
    bool readOnly = false;
    std::string FilePath() const override { return path; }
    bool ReadOnlyComment() const override { return readOnly; }
    bool HasEngineFile() const override { return false; }
    bool BuildEngineThumbnails(const std::string&) override { return false; }
};

// Reads the summary with an independent library, so an error shared by the viewer's own reader and
// writer would still show. Fields are printed on one line, the two times only as present or not,
// because their values change from run to run.
std::string olefileMetadata(const std::string& path)
{
    // The script is put between double quotes on a shell command line, so it may hold no double
    // quote itself. The stricter defect level makes olefile raise on incorrect structures and not
    // just on fatal ones.
    const std::string script =
        "import olefile,sys\n"
        "o=olefile.OleFileIO(sys.argv[1],raise_defects=olefile.DEFECT_INCORRECT)\n"
        "m=o.get_metadata()\n"
        "print(m.title.decode(), m.revision_number.decode(), m.num_pages, m.creating_application.decode(),"
        " m.create_time is not None, m.last_saved_time is not None)\n";
    // Error output joins the result, so a Python failure appears in the failed comparison instead
    // of an empty string.
    return qantest::commandOutput("/usr/bin/python3 -c \"" + script + "\" '" + path + "' 2>&1");
}

using CommentFile = HostFixture;

// The page count given to SetBeingAdded and the owner's file name have to arrive in the summary:
// "Letter.tif", revision 1 and 1 page, read back by two outside programs.
TEST_F(CommentFile, NewFileHasRevisionOneItsTitleAndPageCountAsOtherReadersSeeThem)
{
    Owner owner;
    owner.path = "/docs/Letter.tif";
    const std::string comment = path("Letter.cmt");
    {
        // The inner scope destroys the file object before the other programs open the file.
        viewer::CCommentFile file(&owner);
        file.SetFileName(comment);
        file.SetBeingAdded(true, 1);
        ASSERT_TRUE(file.OpenCommentStorage(true));
        EXPECT_TRUE(file.Created());
        EXPECT_TRUE(file.IsWritable());
        EXPECT_EQ(file.Summary().text(viewer::SummaryInfo::revision), "1");
        EXPECT_TRUE(file.CloseCommentStorage(true));
    }
    EXPECT_EQ(olefileMetadata(comment), "Letter.tif 1 1 lumoview True True\n");
    // A second outside reader with its own property names; it must agree with the first on title,
    // revision, page count and application.
    EXPECT_EQ(qantest::commandOutput("gsf props '" + comment +
                                     "' dc:title meta:editing-cycles gsf:page-count meta:generator 2>&1"),
              "dc:title: \t= \"Letter.tif\"\nmeta:editing-cycles: \t= \"1\"\ngsf:page-count: \t= 1\n"
              "meta:generator: \t= \"lumoview\"\n");
    EXPECT_TRUE(viewer::IsCommentFile(comment));
    EXPECT_TRUE(messages.empty());
}

// A real root storage whose commit answers a chosen failure: the storage
// error a full disk or another writer gives, which this machine cannot be
// made to give at will.
struct FailingCommit final : IStorage {
    // Owned: the constructor takes over the caller's reference without an AddRef, and the last
    // Release gives it back.
    IStorage* real;
    HRESULT commitResult;
    // Starts at 1, the reference held by whoever receives the wrapper from the open call.
    ULONG refs = 1;
    FailingCommit(IStorage* r, HRESULT failure) : real(r), commitResult(failure) {}
    // Answers "no interface" for every request, so nobody can reach the real storage, and its
    // working commit, by way of the wrapper.
    HRESULT QueryInterface(REFIID, void**) override { return plat::hresult(0x80004002); }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        // The real storage is released once, with the wrapper's last reference; earlier releases
        // only count down.
        if (--refs)
            return refs;
        real->Release();
        delete this;
        return 0;
    }
    HRESULT CreateStream(LPCOLESTR n, DWORD m, DWORD a, DWORD b, plat::IStream** s) override
    {
        return real->CreateStream(n, m, a, b, s);
    }
    HRESULT OpenStream(LPCOLESTR n, void* a, DWORD m, DWORD b, plat::IStream** s) override
    {
        return real->OpenStream(n, a, m, b, s);
    }
    HRESULT CreateStorage(LPCOLESTR n, DWORD m, DWORD a, DWORD b, IStorage** s) override
    {
        return real->CreateStorage(n, m, a, b, s);
    }
    // Child storages come from the real root unwrapped, so a page's commit still works. It only
    // reaches the root's open transaction, and the failure appears where the root itself is
    // committed.
    HRESULT OpenStorage(LPCOLESTR n, IStorage* p, DWORD m, plat::SNB x, DWORD r, IStorage** s) override
    {
        return real->OpenStorage(n, p, m, x, r, s);
    }
    HRESULT CopyTo(DWORD c, const IID* i, plat::SNB x, IStorage* t) override { return real->CopyTo(c, i, x, t); }
    HRESULT MoveElementTo(LPCOLESTR n, IStorage* t, LPCOLESTR nn, DWORD f) override
    {
        return real->MoveElementTo(n, t, nn, f);
    }
    // The real commit is never called, so the changes stay pending in the real root until they are
    // reverted or released.
    HRESULT Commit(DWORD) override { return commitResult; }
    // Passed on, so that the cleanup after a failed commit works on the real transaction.
    HRESULT Revert() override { return real->Revert(); }
    HRESULT EnumElements(DWORD a, void* b, DWORD c, IEnumSTATSTG** e) override { return real->EnumElements(a, b, c, e); }
    HRESULT DestroyElement(LPCOLESTR n) override { return real->DestroyElement(n); }
    HRESULT RenameElement(LPCOLESTR a, LPCOLESTR b) override { return real->RenameElement(a, b); }
    HRESULT SetElementTimes(LPCOLESTR n, const FILETIME* a, const FILETIME* b, const FILETIME* c) override
    {
        return real->SetElementTimes(n, a, b, c);
    }
    HRESULT SetClass(REFCLSID c) override { return real->SetClass(c); }
    HRESULT SetStateBits(DWORD b, DWORD m) override { return real->SetStateBits(b, m); }
    HRESULT Stat(STATSTG* s, DWORD f) override { return real->Stat(s, f); }
};

// What the injected calls answer: a failure for read-write opens, for
// read-only opens, for creates and for commits (0: the real call).
struct Injected {
    // The order of the members counts, as tests fill them by position: {0, 0, 0, code} fails only
    // the commit, {code} only the read-write open.
    HRESULT openWrite = 0, openRead = 0, create = 0, commit = 0;
};
// Global because the storage calls are replaced by plain functions, which have no object to keep
// the chosen failures in.
Injected gInjected;

HRESULT injectedOpen(const char* path, DWORD mode, IStorage** storage) noexcept
{
    // STGM_READ is 0 and has no bit to test, so any mode without the read-write bit counts as a
    // read-only open.
    const HRESULT failure = (mode & plat::STGM_READWRITE) ? gInjected.openWrite : gInjected.openRead;
    if (failure)
        return failure;
    const HRESULT hr = plat::openDocfile(path, mode, storage);
    // Wraps only a storage that was really opened; the wrapper takes over the reference that the
    // open returned.
    if (SUCCEEDED(hr) && gInjected.commit)
        *storage = new FailingCommit(*storage, gInjected.commit);
    return hr;
}
HRESULT injectedCreate(const char* path, DWORD mode, IStorage** storage) noexcept
{
    // A created storage is not wrapped, so a commit failure needs a file that exists already and
    // is opened.
    return gInjected.create ? gInjected.create : plat::createDocfile(path, mode, storage);
}

// Installs both replacements and sets what they answer. Empty failures leave the replacements in
// place but let each call through to the platform.
void inject(const Injected& failures)
{
    gInjected = failures;
    viewer::commentStorageCalls().open = injectedOpen;
    viewer::commentStorageCalls().create = injectedCreate;
}

// Makes a comment file with one page storage holding a stream of text.
void makeCommentFile(const std::string& path, const std::string& annotations)
{
    // No owner is given, so the title comes from the comment file's own name and no page count is
    // written. The helper returns void because the ASSERT macros need that.
    viewer::CCommentFile file;
    file.SetFileName(path);
    ASSERT_TRUE(file.OpenCommentStorage(true));
    plat::ComRef<IStorage> page;
    ASSERT_EQ(viewer::openPageStorage(file.GetStorage(), 1, true, &page.p), S_OK);
    plat::ComRef<plat::IStream> stream;
    ASSERT_EQ(page->CreateStream(u"Notes", plat::STGM_SHARE_EXCLUSIVE | plat::STGM_READWRITE | plat::STGM_CREATE, 0,
                                 0, &stream.p),
              S_OK);
    ASSERT_EQ(stream->Write(annotations.data(), ULONG(annotations.size()), nullptr), S_OK);
    // Closing goes from the inside out: the stream is released, the page committed and released,
    // and then the root is committed by the close. The page is transacted, so without its own
    // commit the notes would be lost.
    stream.release()->Release();
    ASSERT_EQ(page->Commit(0), S_OK);
    page.release()->Release();
    // The notes were written straight into the storage, past the file object, so it is told of the
    // change here.
    file.SetChanged(true);
    ASSERT_TRUE(file.CloseCommentStorage(true));
}

// Opens the file anew through the platform and not through the replaced calls, so it sees just
// what the last successful root commit left. Failures come back as text in parentheses, which then
// shows up in the comparison.
std::string readNotes(const std::string& path)
{
    plat::ComRef<IStorage> root;
    if (FAILED(plat::openDocfile(path.c_str(), plat::STGM_READ | plat::STGM_SHARE_DENY_WRITE, &root.p)))
        return "(no file)";
    plat::ComRef<IStorage> page;
    plat::ComRef<plat::IStream> stream;
    // Compound storage requires elements inside a root to be opened exclusively, even for reading.
    if (FAILED(root->OpenStorage(u"Page1", nullptr, plat::STGM_READ | plat::STGM_SHARE_EXCLUSIVE, nullptr, 0, &page.p)) ||
        FAILED(page->OpenStream(u"Notes", nullptr, plat::STGM_READ | plat::STGM_SHARE_EXCLUSIVE, 0, &stream.p)))
        return "(no notes)";
    // At most 63 bytes are read. That is enough for the comparisons: the 100002-byte text starting
    // with "v2" would be cut but would still differ from "v1".
    char text[64] = {};
    ULONG done = 0;
    stream->Read(text, sizeof text - 1, &done);
    return std::string(text, done);
}

// Overwrites the notes of an existing page from the start without setting the stream's size, so
// the new text must be at least as long as the old one or the old tail remains. The page is
// committed but the root is not: the caller's close decides whether the change is kept.
void rewriteNotes(viewer::CCommentFile& file, const std::string& annotations)
{
    plat::ComRef<IStorage> page;
    ASSERT_EQ(viewer::openPageStorage(file.GetStorage(), 1, false, &page.p), S_OK);
    plat::ComRef<plat::IStream> stream;
    ASSERT_EQ(page->OpenStream(u"Notes", nullptr, plat::STGM_SHARE_EXCLUSIVE | plat::STGM_READWRITE, 0, &stream.p),
              S_OK);
    ASSERT_EQ(stream->Write(annotations.data(), ULONG(annotations.size()), nullptr), S_OK);
    stream.release()->Release();
    ASSERT_EQ(page->Commit(0), S_OK);
    file.SetChanged(true);
}

// Each row makes one step fail and expects exactly the message of that step, or none. The same
// code can mean different messages: a share violation gives 1290 at the open but the general 1283
// at the commit.
TEST_F(CommentFile, StorageErrorsShowTheMessageOfTheirStep)
{
    using viewer::StorageStep;
    struct Case {
        const char* what;
        // Two codes in a row fail the read-write open and then the read-only retry. With access
        // denied followed by too many open files, the retry's code picks the message, 1282. Rows
        // for the create step need "file not found" first, as that is what leads to a create.
        Injected failures;
        // Goes into the profile as "1" or "0". With "1" a denied create stays silent; with "0" it
        // shows message 1279.
        bool warnAccessDenied;
        plat::UINT shown;          // 0: no message
        // The error's hex digits, given only in rows that expect the general message 1283, whose
        // text includes the code.
        const char* code = nullptr;
    } cases[] = {
        {"open, no interface", {plat::hresult(0x80004002)}, true, 1286},
        {"open, share violation", {plat::STG_E_SHAREVIOLATION}, true, 1290},
        {"open, medium full is not an open's", {plat::STG_E_MEDIUMFULL}, true, 1283, "80030070"},
        {"open denied, retry: too many files", {plat::STG_E_ACCESSDENIED, plat::STG_E_TOOMANYOPENFILES}, true, 1282},
        {"open locked, retry: write-protected is not a retry's",
         {plat::STG_E_LOCKVIOLATION, plat::STG_E_DISKISWRITEPROTECTED}, true, 1283, "80030013"},
        {"create, lock violation", {plat::STG_E_FILENOTFOUND, 0, plat::STG_E_LOCKVIOLATION}, true, 1290},
        {"create, medium full", {plat::STG_E_FILENOTFOUND, 0, plat::STG_E_MEDIUMFULL}, true, 1281},
        {"create, denied, not warned", {plat::STG_E_FILENOTFOUND, 0, plat::STG_E_ACCESSDENIED}, true, 0},
        {"create, denied, warned", {plat::STG_E_FILENOTFOUND, 0, plat::STG_E_ACCESSDENIED}, false, 1279},
        {"commit, not current", {0, 0, 0, plat::STG_E_NOTCURRENT}, true, 1284},
        {"commit, reverted", {0, 0, 0, plat::STG_E_REVERTED}, true, 1285},
        {"commit, write-protected", {0, 0, 0, plat::STG_E_DISKISWRITEPROTECTED}, true, 1280},
        {"commit, share violation is not a commit's", {0, 0, 0, plat::STG_E_SHAREVIOLATION}, true, 1283, "80030020"},
    };
    const std::string comment = path("errors.cmt");
    // Made before the first injection, so it goes through the real calls; the commit rows need
    // this file in order to open it.
    makeCommentFile(comment, "v1");
    for (const Case& c : cases) {
        messages.clear();
        plat::profileWriteString("Storage Errors", "Warn Access Denied", c.warnAccessDenied ? "1" : "0",
                                 viewer::documentHost().profile.c_str());
        inject(c.failures);
        viewer::CCommentFile file;
        file.SetFileName(comment);
        const bool opened = file.OpenCommentStorage(true);
        // Closing is tried even when the open failed. With nothing open it must succeed, so the
        // two results are opposites: an open failure gives false and true, a commit failure true
        // and false.
        const bool closed = file.CloseCommentStorage(true);
        const bool commitCase = c.failures.commit != 0;
        EXPECT_EQ(opened, commitCase) << c.what;
        EXPECT_EQ(closed, !commitCase) << c.what;
        EXPECT_TRUE(file.IsReadOnly()) << c.what;
        // No storage is kept after either kind of failure, so a failed commit cannot be tried
        // again on the same open storage.
        EXPECT_EQ(file.GetStorage(), nullptr) << c.what;
        const std::vector<std::string> expected =
            c.shown ? std::vector<std::string>{message(c.shown, comment, c.code)} : std::vector<std::string>{};
        EXPECT_EQ(messages, expected) << c.what;
    }
    // The "no interface" code has its own message 1286 at the open, but at the commit it falls to
    // the general one.
    EXPECT_EQ(viewer::storageMessageId(StorageStep::commit, plat::hresult(0x80004002)), 1283u);
}

// Two ways lead to a read-only file, a refused read-write open and an owner that asks for it. In
// both, changes are dropped on closing without a message.
TEST_F(CommentFile, ADeniedOpenFallsBackToReadOnlyAndClosesWithARevert)
{
    const std::string comment = path("denied.cmt");
    makeCommentFile(comment, "v1");
    const std::string before = olefileMetadata(comment);
    ASSERT_EQ(before, "denied.cmt 1 None lumoview True True\n");   // made and written in one save
    struct Case {
        const char* what;
        bool denied;            // the read-write open is refused
        bool requested;         // the file object asks for read-only
    } cases[] = {{"refused read-write open", true, false}, {"read-only asked for", false, true}};
    for (const Case& c : cases) {
        messages.clear();
        // Only the read-write open fails; the read-only code stays 0, so the second attempt
        // reaches the real file.
        inject({c.denied ? plat::STG_E_ACCESSDENIED : 0});
        Owner owner;
        owner.readOnly = c.requested;
        viewer::CCommentFile file(&owner);
        file.SetFileName(comment);
        ASSERT_TRUE(file.OpenCommentStorage(false)) << c.what;
        EXPECT_TRUE(file.IsReadOnly()) << c.what;
        EXPECT_FALSE(file.IsWritable()) << c.what;
        // The refusal remains readable even though the open as a whole succeeded; when read-only
        // was asked for there is no error to keep.
        EXPECT_EQ(file.LastError(), c.denied ? plat::STG_E_ACCESSDENIED : 0) << c.what;
        // The summary in memory can still be edited and marked changed; the checks below show that
        // none of it reaches the file.
        file.Summary().text(viewer::SummaryInfo::title) = "CHANGED";
        file.SetChanged(true);
        EXPECT_TRUE(file.CloseCommentStorage(true)) << c.what;
        // The close answers true although the edit was dropped, so a caller learns only from
        // ChangesWritten whether the file was updated.
        EXPECT_FALSE(file.ChangesWritten()) << c.what;
        EXPECT_TRUE(messages.empty()) << c.what;
        EXPECT_EQ(olefileMetadata(comment), before) << c.what;
    }
}

// Compares an injected commit failure with a real one. Either way the close fails, one message is
// shown, and the file still reads as it did after its last good commit.
TEST_F(CommentFile, AFailedCommitIsReportedAndTheFileKeepsItsLastCommit)
{
    struct Case {
        const char* what;
        // Also chooses the branch below: any other value than 0 closes at once, 0 closes under a
        // file size limit.
        HRESULT injected;        // 0: the real commit, on a disk that cannot hold the change
        HRESULT error;
        plat::UINT shown;
        const char* code;
    } cases[] = {
        {"another program's commit", plat::STG_E_NOTCURRENT, plat::STG_E_NOTCURRENT, 1284, nullptr},
        {"a disk that cannot hold the change", 0, plat::STG_E_WRITEFAULT, 1283, "8003001d"},
    };
    const std::string comment = path("kept.cmt");
    makeCommentFile(comment, "v1");
    const std::string before = olefileMetadata(comment);
    for (const Case& c : cases) {
        messages.clear();
        inject({0, 0, 0, c.injected});
        viewer::CCommentFile file;
        file.SetFileName(comment);
        ASSERT_TRUE(file.OpenCommentStorage(false)) << c.what;
        // 100002 bytes are far more than the 1024 bytes of growth that the limit allows, so the
        // real commit cannot fit them.
        rewriteNotes(file, "v2" + std::string(100000, 'x'));
        bool closed = false;
        if (c.injected) {
            closed = file.CloseCommentStorage(true);
        } else {
            // Files may grow by a kilobyte only, as on a disk that is nearly full.
            struct rlimit limit {};
            ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
            const struct rlimit old = limit;
            // Going over the size limit raises SIGXFSZ, which ends the process by default.
            // Ignored, it turns into a failed write that the commit can report.
            const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
            // Only the soft limit is lowered; the hard limit is kept, so the old value can be put
            // back without special rights.
            limit.rlim_cur = fs::file_size(comment) + 1024;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
            closed = file.CloseCommentStorage(true);
            // The limit holds for the whole process, so it is lifted right after the close, before
            // the checks or any other code writes a file.
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldSignal);
        }
        EXPECT_FALSE(closed) << c.what;
        EXPECT_EQ(file.GetStorage(), nullptr) << c.what;
        EXPECT_TRUE(file.IsReadOnly()) << c.what;
        EXPECT_FALSE(file.ChangesWritten()) << c.what;
        EXPECT_EQ(file.LastError(), c.error) << c.what;
        EXPECT_EQ(messages, std::vector<std::string>{message(c.shown, comment, c.code)}) << c.what;
        // Still "v1" after both rows, which also means the second row starts from the same content
        // as the first.
        EXPECT_EQ(readNotes(comment), "v1") << c.what;
        EXPECT_EQ(olefileMetadata(comment), before) << c.what;
    }

    // The same change through a commit that works is kept.
    inject({});
    viewer::CCommentFile again;
    again.SetFileName(comment);
    ASSERT_TRUE(again.OpenCommentStorage(false));
    rewriteNotes(again, "v2");
    EXPECT_TRUE(again.CloseCommentStorage(true));
    // The counterpart of the failed rows: the replaced open is still installed but wraps nothing,
    // so the root really commits.
    EXPECT_TRUE(again.ChangesWritten());
    EXPECT_EQ(readNotes(comment), "v2");
}

// Opens a missing file with the trace off and then on. The open must fail the same way in both,
// and only the second may leave a trace file.
TEST_F(CommentFile, TracesOnlyWhenTheTraceIsOn)
{
    const std::string trace = viewer::commentTracePath();
    for (const char* action : {"0", "1"}) {
        // A trace left from an earlier run would make the "off" check fail and could make the "on"
        // check pass wrongly.
        fs::remove(trace);
        // The switch is reset in each round, before a new file object asks for it, so the second
        // round follows the new profile value.
        viewer::CCommentFile::resetTraceSwitch();
        plat::profileWriteString("Trace Comment", "Action", action, viewer::documentHost().profile.c_str());
        viewer::CCommentFile file;
        file.SetFileName(path("missing.cmt"));
        EXPECT_FALSE(file.OpenCommentStorage(false));
        // A missing file that was not to be created does not count as read-only, unlike the
        // storage errors tested above.
        EXPECT_FALSE(file.IsReadOnly());
        const std::string written = qantest::fileContent(trace);
        if (std::string(action) == "0") {
            EXPECT_FALSE(fs::exists(trace)) << written;
        } else {
            // Searching backwards from position 0 can match only at the very start, so this tests
            // how the trace begins.
            EXPECT_EQ(written.rfind("Logged on ", 0), 0u) << written;
            EXPECT_NE(written.find("\r\nCommentFile: " + viewer::documentString(40011) + " " + path("missing.cmt")),
                      std::string::npos)
                << written;
            EXPECT_NE(written.find(" not found\r\n"), std::string::npos) << written;
        }
    }
}

// A summary without a revision gets one on opening. If it carries a last-saved time it was saved
// before and becomes "1"; otherwise it gets the default text from the resources.
TEST_F(CommentFile, ASummaryWithoutRevisionReadsTheDefaultOrOneAfterASave)
{
    const std::string comment = path("norev.cmt");
    for (const bool saved : {false, true}) {
        viewer::SummaryInfo bare;
        bare.text(viewer::SummaryInfo::title) = "T";
        bare.text(viewer::SummaryInfo::application) = "lumoview";
        bare.classId = viewer::classIdBytes(viewer::kViewerDocumentClassId);
        // Any time other than 0 marks the summary as saved; the test does not depend on the exact
        // moment.
        bare.times[viewer::SummaryInfo::lastSaved] = saved ? 0x01D0000000000000ull : 0;
        // Removed so that the second round writes a new file and no element of the first is left
        // in it.
        fs::remove(comment);
        ASSERT_EQ(bare.WriteToFile(comment.c_str()), S_OK);
        viewer::CCommentFile file;
        file.SetFileName(comment);
        ASSERT_TRUE(file.OpenCommentStorage(false));
        EXPECT_EQ(file.Summary().text(viewer::SummaryInfo::revision), saved ? "1" : viewer::documentString(529));
        // The "1" given to a saved file counts as a change to be written, while the default text
        // does not.
        EXPECT_EQ(file.Changed(), saved);
        file.CloseCommentStorage(false);
    }
}

// The repository document of a file: what the comment file asks of it.
struct Item : viewer::CommentRepositoryItem {
    // With 0 the repository does not want the file, and the test expects no call to add it.
    int canAdd = 1;
    // Decides the result of adding and of releasing as well as the error code, so a refusal always
    // comes with an error other than 0.
    bool answer = true;
    // Every add and release in order, with its argument, so a row can check that exactly one call,
    // or none, was made.
    std::vector<std::string> calls;
    std::string Title() override { return "Doc"; }
    int CanAddCommentFile() override { return canAdd; }
    bool AddCommentFile(const std::string& path) override
    {
        // Only the file name is kept, because the folder differs from run to run.
        calls.push_back("add " + fs::path(path).filename().string());
        return answer;
    }
    bool ReleaseCommentFile(bool changesWritten) override
    {
        calls.push_back(std::string("release ") + (changesWritten ? "changed" : "unchanged"));
        return answer;
    }
    std::int32_t GetError() override { return answer ? 0 : 0x1234; }
    std::string GetErrorString(std::int32_t) override { return "refused"; }
};

struct RepositoryOwner : Owner {
    Item* item = nullptr;
    // Only notes that the item was given up. The item itself is a local of the test and must not
    // be freed here.
    bool deleted = false;
    viewer::CommentRepositoryItem* RepositoryItem() override { return item; }
    void DeleteRepositoryItem() override { deleted = true; }
};

// What happens at the end depends on where the file came from: a new one is added if the
// repository wants it, and a held one is released with word of whether it changed. A refusal shows
// one message.
TEST_F(CommentFile, GoesBackToTheRepositoryItCameFrom)
{
    const std::string trace = viewer::commentTracePath();
    struct Case {
        const char* what;
        bool create, held, changed;
        int canAdd;
        bool answer;
        std::vector<std::string> calls;
        std::size_t shown;            // messages
    } cases[] = {
        {"made here: handed to the repository", true, false, false, 1, true, {"add repo.cmt"}, 0},
        {"made here, the repository refuses: its error shown", true, false, false, 1, false, {"add repo.cmt"}, 1},
        {"made here, not wanted: kept", true, false, false, 0, true, {}, 0},
        {"held, unchanged", false, true, false, 1, true, {"release unchanged"}, 0},
        {"held, changed", false, true, true, 1, true, {"release changed"}, 0},
    };
    for (const Case& c : cases) {
        messages.clear();
        fs::remove(trace);
        const std::string comment = path("repo.cmt");
        fs::remove(comment);
        // Made by a file object without an owner, so this preparation leaves no calls in the
        // item's list.
        if (!c.create)
            makeCommentFile(comment, "v1");
        Item item;
        item.canAdd = c.canAdd;
        item.answer = c.answer;
        RepositoryOwner owner;
        owner.item = &item;
        {
            // The item and the owner are declared outside this scope and so outlive the file
            // object, which may still use them while it is destroyed.
            viewer::CCommentFile file(&owner);
            file.SetFileName(comment);
            file.SetHeldInRepository(c.held);
            ASSERT_TRUE(file.OpenCommentStorage(c.create)) << c.what;
            if (c.changed)
                file.SetChanged(true);
            file.CloseCommentStorage(true);
        }
        EXPECT_EQ(item.calls, c.calls) << c.what;
        EXPECT_EQ(messages.size(), c.shown) << c.what;
        EXPECT_FALSE(fs::exists(trace)) << c.what << ": the trace is off";
        // True in every row, also when the repository refused the file or did not want it.
        EXPECT_TRUE(owner.deleted) << c.what;
    }
}

// A file object whose engine writes the page pictures.
struct EngineOwner : Owner {
    // Counts the requests, so the test can tell one build from none or from a repeated one.
    int builds = 0;
    bool HasEngineFile() const override { return true; }
    bool BuildEngineThumbnails(const std::string& commentFile) override
    {
        ++builds;
        // Reads the file by its path, as an engine would. The comparison is with S_OK because a
        // file without a summary stream answers S_FALSE, which is not a failure code.
        viewer::SummaryInfo summary;
        return summary.ReadFromFile(commentFile.c_str()) == S_OK;   // the summary was committed first
    }
};

// Creates "built.cmt" in the normal way and expects one build, then "added.cmt" while it is being
// added and expects none.
TEST_F(CommentFile, ANewFileGetsTheEnginesThumbnailsUnlessItIsBeingAdded)
{
    // Needed since the fixture resets the host before each test; the next SetUp clears it again.
    viewer::documentHost().buildThumbnails = true;
    for (const bool adding : {false, true}) {
        const std::string comment = path(adding ? "added.cmt" : "built.cmt");
        EngineOwner owner;
        viewer::CCommentFile file(&owner);
        file.SetFileName(comment);
        file.SetBeingAdded(adding, adding ? 1 : 0);
        ASSERT_TRUE(file.OpenCommentStorage(true)) << adding;
        EXPECT_EQ(owner.builds, adding ? 0 : 1) << adding;
        EXPECT_EQ(file.ThumbnailsBuilt(), !adding) << adding;
        // Handing the file to the engine must not make the object forget that it created it.
        EXPECT_TRUE(file.Created()) << adding;
        // After the build the storage has to be open, ready for the caller to go on writing.
        EXPECT_NE(file.GetStorage(), nullptr) << adding;
        EXPECT_TRUE(file.CloseCommentStorage(true)) << adding;
    }
    EXPECT_TRUE(messages.empty());
}

} // namespace commentfile_test
