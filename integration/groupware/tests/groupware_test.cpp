// integration/groupware/tests/groupware_test.cpp — the groupware integration
// server on the stand-in client over a real groupware server folder, with a
// recording desktop behind the integration API; the menu add-in on the
// client's packed records; the whole-note file.

#include "integration/groupware/tests/gwfixture.h"

#include "integration/groupware/client/kesto.h"
#include "integration/groupware/client/nkesto.h"
#include "integration/groupware/client/notefile.h"
#include "integration/groupware/kaddin/kaddin.h"
#include "integration/groupware/kaddin/menuconfig.h"
#include "integration/groupware/kestoi/savedoc.h"
#include "integration/groupware/kestoint.h"
#include "integration/groupware/ordinals.h"

#include "core/util/memory.h"
#include "core/util/vyxtime.h"
#include "platform/errorinfo.h"
#include "platform/menu.h"
#include "platform/registry.h"
#include "platform/safearray.h"
#include "platform/slot.h"
#include "platform/utf8check.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <sys/inotify.h>
#include <unistd.h>

namespace gwtest {
namespace {

namespace fs = std::filesystem;
using namespace kestoi;

// Menu configuration text is a run of fields, each closed by this byte: an action number, then a
// name. An unused entry is therefore "0" and two separators, three bytes in all, which is the
// length the menu test below counts with.
const std::string kSep(1, '\x04');

// The sender, recipients, date and body are the same for every mail, so a test states only what it
// is about: the subject and the files. Callers that need another form or more items overwrite
// entries in the returned copy before handing it to makeDocument. The files are taken by value and
// moved in.
MailSpec memo(const std::string& subject, std::vector<FileAttachment> files = {})
{
    MailSpec m;
    m.items["Form"] = {"Memo"};
    m.items["Subject"] = {subject};
    m.items["From"] = {"CN=Ann Lee/O=Acme"};
    m.items["SendTo"] = {"CN=John Smith/O=Acme", "Bob Doe/Acme"};
    m.dates["PostedDate"] = 1700000000;
    m.body = "First line\nSecond line";
    m.files = std::move(files);
    return m;
}

class GroupwareIntegration : public ::testing::Test {
protected:
    // The server folder is asked for before the mail database is opened on it. The module folder
    // is set with a closing slash; the test that points it at an empty folder passes the same
    // shape.
    void SetUp() override
    {
        gwtest::GroupwareServer::get();
        setModuleFolder(plat::moduleFolder() + "/");
        openDatabase(kMailPath);
    }
    // The module folder is state outside the fixture object and would outlast the test. Resetting
    // it here lets a test redirect it, as the one without the helper library does, and still leave
    // nothing behind when an ASSERT returns early.
    void TearDown() override { setModuleFolder({}); }
    // The test framework builds a new fixture for every test, so prepared answers and the lists of
    // windows and message boxes start fresh each time. The tests compare those lists with exact
    // sizes.
    plat::HeadlessUi ui;
};

// ---- The integration object ---------------------------------------------------------------

TEST_F(GroupwareIntegration, TheMenuConfigurationHoldsAllSevenEntriesAndNothingWithoutADesktop)
{
    Desktop desktop;
    groupware::IVyxDmKestoInt* object = nullptr;
    ASSERT_EQ(createIntegrationObject(groupware::IID_IVyxDmKestoInt, reinterpret_cast<void**>(&object)), S_OK);
    BSTR menu = nullptr;
    ASSERT_EQ(object->GetMenuConfig(&menu, 0), S_OK);
    std::string unused;
    // Seven unused entries of three bytes make 21 bytes. After two entries are set below,
    // unused.substr(6) skips the first two and supplies the remaining five, so the expected text
    // still covers all seven places.
    for (int i = 0; i < 7; ++i)
        unused += "0" + kSep + kSep;
    EXPECT_EQ(plat::bstrToUtf8(menu), unused);
    plat::SysFreeString(menu);

    desktop.setMenuEntry(0, 0x12, "Save in Library");   // only the low four bits are the action
    desktop.setMenuEntry(1, 1, "Attach from Library");
    ASSERT_EQ(object->GetMenuConfig(&menu, 0), S_OK);
    EXPECT_EQ(plat::bstrToUtf8(menu), "2" + kSep + "Save in Library" + kSep + "1" + kSep + "Attach from Library" + kSep +
                                          unused.substr(6));
    plat::SysFreeString(menu);

    desktop.running = false;
    // A pointer value that no allocation would give. If the failing call wrote anything to the
    // output, even null, the comparison after it would notice. It must never be passed to
    // SysFreeString.
    BSTR untouched = reinterpret_cast<BSTR>(0x1);
    EXPECT_EQ(object->GetMenuConfig(&untouched, 0), static_cast<HRESULT>(0xFFFFFFFE));
    EXPECT_EQ(untouched, reinterpret_cast<BSTR>(0x1)) << "no string is written on failure";
    EXPECT_EQ(desktop.starts, 0) << "the menu configuration never starts a desktop";

    plat::ISupportErrorInfo* info = nullptr;
    ASSERT_EQ(object->QueryInterface(plat::IID_ISupportErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(groupware::IID_IVyxDmKestoInt), S_OK);
    // The object claims rich error information for its own interface only. S_FALSE is a success
    // code, so a caller has to compare it with S_OK and not merely test for failure.
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(plat::IID_IDispatch), S_FALSE);
    info->Release();
    object->Release();
}

TEST_F(GroupwareIntegration, WithoutADesktopOrWithAnEmptyIdListTheSaveDoesNothing)
{
    Desktop desktop;
    // An array that is present but holds no ids differs from the empty VARIANT used for the open
    // document further down: the first means that nothing was selected, the second means the
    // current document is to be taken.
    IdArray none({});
    EXPECT_EQ(saveDoc({}, none.v, missing()), S_OK);
    EXPECT_TRUE(desktop.operations.empty()) << "not even a library is asked for";

    desktop.running = false;
    IdArray one({1});
    EXPECT_EQ(saveDoc({}, one.v, missing()), S_OK);
    EXPECT_EQ(desktop.starts, 1) << "the desktop is started once";
    EXPECT_TRUE(desktop.operations.empty());
    EXPECT_TRUE(desktop.errors.empty()) << "nothing is shown";

    desktop.running = true;
    // The library is chosen before any document is fetched, so a cancel leaves the library
    // selection as the single recorded operation. The earlier calls in this test recorded none,
    // which is why the whole list can be compared.
    desktop.cancelLibrarySelection = true;
    EXPECT_EQ(saveDoc({}, one.v, missing()), S_OK) << "a cancelled library choice ends the save quietly";
    EXPECT_EQ(desktop.operations, std::vector<int32_t>{vyxAppIntOpCmdLibrarySelect});
}

TEST_F(GroupwareIntegration, TheClientsFolderJoinsThePathOnlyWhenTheRegistryOrAnAssociationNamesIt)
{
    // A fixed PATH makes the exact comparisons possible. The first call finds no source for the
    // folder and must leave the variable byte for byte as it was; the second adds one colon and
    // the folder at the end.
    qantest::ScopedEnvironment path("PATH", std::string("/usr/bin:/bin"));
    appendClientFolderToPath();
    EXPECT_STREQ(std::getenv("PATH"), "/usr/bin:/bin") << "no registry value, no program for the database files";

    ASSERT_EQ(plat::regWriteText(plat::HKEY_LOCAL_MACHINE, "SOFTWARE\\Nerin\\Kesto", "Path", "/opt/kesto"), 0u);
    appendClientFolderToPath();
    EXPECT_STREQ(std::getenv("PATH"), "/usr/bin:/bin:/opt/kesto");
    // The whole vendor key goes, not just the value, because the other tests of this program read
    // the same registry store.
    plat::regDeleteTree(plat::HKEY_LOCAL_MACHINE, "SOFTWARE\\Nerin");
}

// ---- Document access ------------------------------------------------------------------------

// A document that answers only its note id, as another client may spell it.
class NoteIdOnly : public IDispatch {
public:
    explicit NoteIdOnly(const char* id) : id_(id) {}
    // No other interface is offered, so code that reads the id must work through the IDispatch it
    // was handed and cannot count on a richer document interface.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The object lives on the test's stack. The fixed counts keep it from ever reporting a last
    // release, and Release deletes nothing, so unbalanced reference counting by the callee cannot
    // destroy it.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, plat::LCID, plat::ITypeInfo**) override { return E_NOTIMPL; }
    // Any name but "NoteID" is refused, so a lookup under another property name or in another case
    // fails the test. The id slot is filled either way; the return value alone tells whether it
    // counts.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, plat::LCID, plat::DISPID* ids) override
    {
        ids[0] = 1;
        return plat::bstrToUtf8(names[0]) == "NoteID" ? S_OK : DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(plat::DISPID, REFIID, plat::LCID, WORD, plat::DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        // The text is built in an owning Variant and then detached, so the caller's result becomes
        // the only owner. Without detach, the local destructor and the caller would both free the
        // same string.
        Variant v = Variant::ofText(id_);
        *result = v.detach();
        return S_OK;
    }

private:
    const char* id_;
};

TEST_F(GroupwareIntegration, NoteIdsTravelAsLowerCaseHexadecimalText)
{
    EXPECT_EQ(noteIdText(255), "ff");
    EXPECT_EQ(noteIdText(4096), "1000");
    // Ids are written in lower case but must be read in either: "1A2b" gives 0x1A2B, and the same
    // number goes out again as "1a2b" in the logged GetDocumentByID call below.
    NoteIdOnly mixed("1A2b");
    uint32_t id = 0;
    ASSERT_EQ(noteIdOf(&mixed, &id), S_OK);
    EXPECT_EQ(id, 0x1A2Bu);

    Desktop desktop;
    // Logging is switched on just before the save and off again afterwards, so the log holds this
    // call's client traffic and later tests are not recorded.
    callLog(true);
    IdArray ids({0x1A2B});
    EXPECT_EQ(saveDoc({}, ids.v, missing()), S_OK) << "an id without a document is skipped";
    EXPECT_NE(callLogText().find("GetDocumentByID(1a2b)\n"), std::string::npos);
    callLog(false);
}

TEST_F(GroupwareIntegration, ItemValuesAndNameTemplatesComeFromTheDocumentsItems)
{
    MailSpec spec = memo("Pump station");
    // The items cover both branches of the value reader. SendTo and CopyTo are names items: a
    // value with a comma or quotes is wrapped in quotes, and each inner quote is doubled, so Say
    // "hi" becomes "Say ""hi""". Comment is plain text and is joined with ", " as it stands.
    spec.items["SendTo"] = {"Smith, John", "Doe"};
    spec.items["CopyTo"] = {"Say \"hi\"", "Ann"};
    spec.items["Comment"] = {"one", "two"};
    const uint32_t id = makeDocument(spec);
    Dispatch doc = standInDocument(id);
    ASSERT_TRUE(doc.get());
    const struct {
        const char* item;
        const char* expected;
    } values[] = {
        {"SendTo", "\"Smith, John\", Doe"},      // a names value with a comma is quoted
        {"CopyTo", "\"Say \"\"hi\"\"\", Ann"},  // its quotes doubled
        {"Comment", "one, two"},                 // no names item: its text
        {"Subject", "Pump station"},
    };
    for (const auto& v : values) {
        char out[256] = {};
        EXPECT_EQ(getItemValue(out, sizeof out, v.item, doc.get()), S_OK) << v.item;
        EXPECT_STREQ(out, v.expected) << v.item;
    }
    char date[64] = {};
    ASSERT_EQ(getItemValue(date, sizeof date, "PostedDate", doc.get()), S_OK);
    SYSTEMTIME utc{};
    Variant ole;
    ole.vt = VT_DATE;
    // The expected text is made from the same instant, 1700000000 seconds, through the product's
    // own conversion functions. The test thus compares the instant and the format without a
    // literal time string written here.
    ole.date = kesto::oleDateOfSeconds(1700000000);
    ASSERT_EQ(vyxutil_oleGetSystemTimeFromDateVariant(&utc, &ole), S_OK);
    char expected[64] = {};
    vyxutil_timeGetVyxTimeStringFromSystemTime(expected, sizeof expected, &utc);
    EXPECT_STREQ(date, expected) << "a date as the product's time string";

    // A field is replaced only when a pair of percent signs encloses the name of an item the
    // document has. Everything else is copied unchanged, including a lone percent sign, an empty
    // pair and an unknown name with its signs. There is no escape form: "%%" stays two characters.
    const struct {
        const char* templ;
        const char* expected;
    } names[] = {
        {"Report %Subject% of %Nothing%", "Report Pump station of %Nothing%"},
        {"50% off", "50% off"},
        {"%", "%"},
        {"a %% b", "a %% b"},
        {"%Subject%-%Subject%", "Pump station-Pump station"},
        {"", ""},
    };
    for (const auto& n : names) {
        char out[256] = {};
        EXPECT_EQ(translateDocName(out, sizeof out, n.templ, doc.get()), S_OK) << n.templ;
        EXPECT_STREQ(out, n.expected) << n.templ;
    }
    // Eight bytes leave room for seven characters and the closing zero, so "Pump station" becomes
    // "Pump st". The call still answers S_OK, so a caller that must know about the cut has to
    // compare lengths itself.
    char small[8] = {};
    EXPECT_EQ(translateDocName(small, sizeof small, "%Subject%", doc.get()), S_OK);
    EXPECT_STREQ(small, "Pump st") << "cut at the output's size";
}

TEST_F(GroupwareIntegration, WithoutTheHelperLibraryItsStepsFailWithTheSystemError)
{
    // An existing but empty module folder makes the load of the helper library fail while the
    // document and the workspace still work. Each failure below therefore comes from the missing
    // library and not from the arguments.
    const fs::path empty = qantest::freshFolder("nohelper");
    setModuleFolder(empty.string() + "/");
    const uint32_t id = makeDocument(memo("Kept"));
    Dispatch doc = standInDocument(id);
    Dispatch workspace;
    ASSERT_EQ(getDispatchFromProgId(workspace.out(), "Kesto.KestoUIWorkspace"), S_OK);
    // This is the system error "module not found" (126) wrapped as an HRESULT. Each of the three
    // steps passes it through unchanged and pairs it with its own message, so the caller can tell
    // the user which step failed.
    const HRESULT notFound = static_cast<HRESULT>(0x8007007E);
    char err[512] = {};
    EXPECT_EQ(deleteKestoDocument(err, sizeof err, doc.get(), workspace.get(), nullptr, {}), notFound);
    EXPECT_EQ(std::string(err), rscText(14160));
    // The buffer is emptied between the steps. Otherwise a step that wrote no message could pass
    // on the text left by the one before it, and the last check, that the clean-up writes nothing,
    // would have no meaning.
    err[0] = '\0';
    EXPECT_EQ(saveKestoDocument(err, sizeof err, (empty / "x.Vnd").c_str(), doc.get(), true, workspace.get(), {}), notFound);
    EXPECT_EQ(std::string(err), rscText(14161));
    err[0] = '\0';
    uint32_t made = 0;
    EXPECT_EQ(restoreKestoDocument(err, sizeof err, (empty / "x.Vnd").c_str(), &made, workspace.get(), {}), notFound);
    EXPECT_EQ(std::string(err), rscText(14162));
    err[0] = '\0';
    cleanSupportDatabase(err, sizeof err);
    EXPECT_STREQ(err, "") << "the clean-up does nothing";
    EXPECT_TRUE(documentExists(id));
}

// The path is note to file, file to a new note, then deletion of that new note. The restored copy
// is checked through the same readers as any other document, so its items and its embedded file
// must both have survived the file.
TEST_F(GroupwareIntegration, TheHelperLibraryMovesAWholeNoteThroughAFileAndDeletesIt)
{
    const uint32_t id = makeDocument(memo("Round trip", {{"plan.txt", "plan body"}}));
    Dispatch doc = standInDocument(id);
    Dispatch workspace;
    ASSERT_EQ(getDispatchFromProgId(workspace.out(), "Kesto.KestoUIWorkspace"), S_OK);
    const fs::path file = qantest::freshFolder("note") / "memo.Vnd";
    char err[512] = {};
    ASSERT_EQ(saveKestoDocument(err, sizeof err, file.c_str(), doc.get(), true, workspace.get(), {}), S_OK) << err;
    const auto note = kesto::readNote(readFile(file));
    ASSERT_TRUE(note);
    uint32_t copy = 0;
    ASSERT_EQ(restoreKestoDocument(err, sizeof err, file.c_str(), &copy, workspace.get(), {}), S_OK) << err;
    // A restore makes a new document and must not answer with the one that was saved. The original
    // still exists here, and the deletion below is meant for the copy alone.
    ASSERT_NE(copy, id);
    Dispatch restored = standInDocument(copy);
    char subject[64] = {};
    ASSERT_EQ(getItemValue(subject, sizeof subject, "Subject", restored.get()), S_OK);
    EXPECT_STREQ(subject, "Round trip");
    SaveOptions files;
    setField(files.flags, kSaveType, kSaveBoth);
    ASSERT_EQ(getDocAttachments(files, restored.get(), missing()), S_OK);
    ASSERT_EQ(files.attachments.size(), 1u) << "the whole note brings its files";

    ASSERT_EQ(deleteKestoDocument(err, sizeof err, restored.get(), workspace.get(), nullptr, {}), S_OK) << err;
    EXPECT_FALSE(documentExists(copy));
    // A readable file with the wrong content is a case of its own: the restore answers the system
    // error "invalid data" (13) as an HRESULT and says so in its message, unlike the "module not
    // found" of a missing helper.
    const fs::path notANote = file.parent_path() / "text.Vnd";
    std::ofstream(notANote) << "plain text";
    EXPECT_EQ(restoreKestoDocument(err, sizeof err, notANote.c_str(), &copy, workspace.get(), {}), static_cast<HRESULT>(0x8007000D));
    EXPECT_NE(std::string(err).find("no whole-note file"), std::string::npos) << err;
}

// In a temporary folder every user shares, a note's embedded file would lie
// open to others' reading, under a name they could take first with a link:
// whatever the save and the restore make there is the user's own folder.
TEST_F(GroupwareIntegration, AWholeNotesFilesPassOnlyThroughTheUsersOwnTemporaryFolder)
{
    const uint32_t id = makeDocument(memo("Private", {{"salaries.txt", "not for others"}}));
    const fs::path note = qantest::freshFolder("note") / "memo.Vnd";
    const fs::path shared = qantest::freshFolder("shared");
    // Everyone may write here and the sticky bit keeps users from removing each other's entries,
    // which is how a system's shared temporary folder is usually set up. The TMPDIR set next sends
    // the save and the restore to it.
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    qantest::ScopedEnvironment tmpdir("TMPDIR", shared.string());
    // The watch starts before the save so that entries which exist only for a moment are seen too;
    // a listing afterwards would miss them. Non-blocking mode lets the read loop below end with an
    // error once the queue is empty instead of waiting for ever.
    const int watcher = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watcher, 0);
    ASSERT_GE(inotify_add_watch(watcher, shared.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    Dispatch doc = standInDocument(id);
    Dispatch workspace;
    ASSERT_EQ(getDispatchFromProgId(workspace.out(), "Kesto.KestoUIWorkspace"), S_OK);
    char err[512] = {};
    ASSERT_EQ(saveKestoDocument(err, sizeof err, note.c_str(), doc.get(), true, workspace.get(), {}), S_OK) << err;
    uint32_t copy = 0;
    ASSERT_EQ(restoreKestoDocument(err, sizeof err, note.c_str(), &copy, workspace.get(), {}), S_OK) << err;

    std::vector<std::string> made;
    alignas(inotify_event) char buffer[64 * 1024];
    // One read returns several packed events of different lengths. Each is a fixed header followed
    // by event->len bytes of name, padding included, so the next one starts at header plus len.
    // The buffer is aligned for the header because the bytes are read in place as inotify_event.
    for (ssize_t got; (got = read(watcher, buffer, sizeof buffer)) > 0;)
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len)
                made.push_back(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    close(watcher);
    for (const std::string& name : made) {
        const fs::path path = shared / name;
        // symlink_status does not follow links, so a link to a folder is not accepted as a folder.
        // An entry that was made and has gone again fails as well, since it is no directory by
        // then.
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(path))) << name << " lies in the shared folder";
        // The mode must be exactly 0700: the owner has every right, and group and others have
        // none, not even listing.
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all) << name;
    }
    fs::permissions(shared, fs::perms::owner_all);
    SaveOptions files;
    setField(files.flags, kSaveType, kSaveBoth);
    // The temporary document lives until the end of the whole statement, so the raw pointer from
    // get() stays valid during the call. Storing that pointer for later use would not work.
    ASSERT_EQ(getDocAttachments(files, standInDocument(copy).get(), missing()), S_OK);
    EXPECT_EQ(files.attachments.size(), 1u) << "the restored note still brings its file";
}

// The UI workspace and the Body item of a saved document, as an export of
// the field takes them.
bool workspaceAndBody(uint32_t id, Dispatch* workspace, Dispatch* body)
{
    // The document itself is released when this function returns, while the body item in the
    // caller's Dispatch stays in use. The workspace is fetched first; if that fails, the && skips
    // the call for the item and the caller's ASSERT_TRUE stops the test.
    Dispatch doc = standInDocument(id);
    std::vector<Variant> a;
    a.push_back(textArg("Body"));
    return getDispatchFromProgId(workspace->out(), "Kesto.KestoUIWorkspace") == S_OK &&
           callObject(doc.get(), "GetFirstItem", body, std::move(a)) == S_OK;
}

TEST_F(GroupwareIntegration, TheExportFormIsFilledInOrderAndWritesTheRichTextByItsFilter)
{
    MailSpec spec = memo("Export");
    spec.body = "Pressure {high} \\ valve\nZürich plant";
    Dispatch workspace, body;
    ASSERT_TRUE(workspaceAndBody(makeDocument(spec), &workspace, &body));
    const fs::path folder = qantest::freshFolder("export");

    // The log pins the order of the export: the form's fields are appended before the rich text is
    // copied in and the document is opened for editing. A change that reorders these steps shows
    // here even when the output file still looks right.
    callLog(true);
    ASSERT_EQ(exportDocField((folder / "body.rtf").c_str(), supportDatabasePath().c_str(), body.get(), 8, workspace.get()), S_OK);
    EXPECT_EQ(callLogText(), "GetDatabase()\nCreateDocument\nAppendItemValue(Form)\nAppendItemValue(fWinTitle)\n"
                             "AppendItemValue(fFullFile)\nAppendItemValue(fExportType)\nCopyItem\nEditDocument\nClose\n");
    callLog(false);
    // Another reader of RTF gives the text back.
    const std::string text = qantest::commandOutput("unrtf --text '" + (folder / "body.rtf").string() + "' 2>/dev/null");
    EXPECT_NE(text.find("Pressure {high} \\ valve"), std::string::npos) << text;
    const std::string html = qantest::commandOutput("unrtf --html '" + (folder / "body.rtf").string() + "' 2>/dev/null");
    EXPECT_NE(html.find("Z&uuml;rich plant"), std::string::npos) << html;

    // The same field through filter 4 is plain text: nothing is escaped, the letters stay UTF-8,
    // and the body's line break is written as carriage return and line feed.
    ASSERT_EQ(exportDocField((folder / "body.txt").c_str(), supportDatabasePath().c_str(), body.get(), 4, workspace.get()), S_OK);
    EXPECT_EQ(readFile(folder / "body.txt"), "Pressure {high} \\ valve\r\nZürich plant");
    EXPECT_EQ(exportDocField((folder / "body.doc").c_str(), supportDatabasePath().c_str(), body.get(), 9, workspace.get()),
              E_NOTIMPL) << "a filter the client lacks fails";
    EXPECT_FALSE(fs::exists(folder / "body.doc"));
}

// A rich text copied with its embedded files passes them through a folder of
// the process's own: not one of a name others can foresee in the folder of
// temporary files, which anyone may make first (here a link to a folder of
// the user's) so that the mail's files land where he chose.
TEST_F(GroupwareIntegration, EmbeddedFilesCopyThroughAFolderOfTheProcesssOwn)
{
    // The name is put together from a fixed stem and this process's number, so it can be worked
    // out before the copy runs. A link placed under it leads to the victim folder, and that folder
    // must still be empty after the export.
    const fs::path foreseen = fs::temp_directory_path() / ("kesto-copy-" + std::to_string(::getpid()));
    const fs::path victim = qantest::freshFolder("autostart");
    std::error_code ec;
    fs::remove_all(foreseen, ec);
    fs::create_directory_symlink(victim, foreseen);
    // The guard removes the link however the test ends, including an early return from an ASSERT.
    // fs::remove takes away the link itself and not the folder it points to, and the error code
    // form keeps the destructor from throwing.
    struct Removed {
        fs::path path;
        ~Removed() { std::error_code ignored; fs::remove(path, ignored); }
    } removed{foreseen};

    MailSpec spec = memo("Export", {{"evil.desktop", "[Desktop Entry]"}});
    spec.body = "See the files";
    Dispatch workspace, body;
    ASSERT_TRUE(workspaceAndBody(makeDocument(spec), &workspace, &body));
    const fs::path folder = qantest::freshFolder("export");
    ASSERT_EQ(exportDocField((folder / "body.txt").c_str(), supportDatabasePath().c_str(), body.get(), 4, workspace.get()),
              S_OK);
    EXPECT_TRUE(fs::is_empty(victim)) << "nothing of the mail's in the user's folder";
}

// ---- Save options ------------------------------------------------------------------------

TEST(GroupwareSaveOptions, AFormNameMatchesWhenItsFirstOccurrenceEndsAName)
{
    // Only the first place where the name occurs is looked at. In "Memos|Memo" that place is the
    // start of "Memos", where an "s" follows, so the answer is false although a full "Memo" comes
    // later. In "Reply|Memo" the first occurrence runs to the end of the list and counts. An empty
    // form matches nothing.
    const struct {
        const char* forms;
        const char* form;
        bool covered;
    } cases[] = {
        {"Reply|Memo", "Memo", true}, {"Memo", "Memo", true},     {"Memos|Memo", "Memo", false},
        {"Memo|Reply", "Memo", true}, {"Reply|Memo", "", false},  {"", "Memo", false},
        {"Task", "Memo", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mappingCoversForm(c.forms, c.form), c.covered) << c.forms << " / " << c.form;
}

TEST(GroupwareSaveOptions, TheMappingsWordsGiveTheSaveFlags)
{
    FormMapping m;
    // Distinct values show that the fields do not spill into one another: item kind 3, naming 2
    // and save type 4 must come back as they were given. The extra bits set 1 at bit 19 and 3 at
    // bit 21, places mappingFlags is not asked to fill here.
    m.flags1 = mappingFlags(3, 1, 2, 1, 4, true, 2) | (1u << 19) | (3u << 21);
    m.flags2 = 1;
    const DWORD f = flagsOfMapping(m);
    // Apply-to-all is no property of a mapping. It starts at 0 and is set by the user's answer in
    // the dialog, as the test of reused options shows.
    EXPECT_EQ(field(f, kApplyToAll), 0u);
    EXPECT_EQ(field(f, kItemKind), 3u);
    EXPECT_EQ(field(f, kFormat), 1u);
    EXPECT_EQ(field(f, kNaming), 2u);
    EXPECT_EQ(field(f, kWholeDocument), 1u);
    EXPECT_EQ(field(f, kDeleteAfter), 1u);
    EXPECT_EQ(field(f, kSaveType), 4u);
    EXPECT_EQ(field(f, kNoAttachmentsOnly), 1u);
    EXPECT_EQ(field(f, kSaveBeforeSend), 1u);
    EXPECT_EQ(field(f, kSentAttachments), 3u);
    EXPECT_EQ(field(f, kPromptDetails), 2u);
}

TEST_F(GroupwareIntegration, PointerFilesAreNeverListedAmongTheAttachments)
{
    // Only the last extension decides, in either case: "plan.Vml" and "x.vml" are pointers, while
    // "a.Vml.txt" is an ordinary text file and stays in the list.
    const uint32_t id = makeDocument(memo("Files", {{"plan.Vml", "pointer"}, {"notes.txt", "n"}, {"x.vml", "p"}, {"a.Vml.txt", "t"}}));
    Dispatch doc = standInDocument(id);
    SaveOptions o;
    setField(o.flags, kSaveType, kSaveBoth);
    ASSERT_EQ(getDocAttachments(o, doc.get(), missing()), S_OK);
    std::vector<std::string> listed;
    for (const AttachmentEntry& a : o.attachments) {
        listed.push_back(a.source);
        EXPECT_EQ(a.itemName, "Body");
        EXPECT_TRUE(a.selected);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"notes.txt", "a.Vml.txt"}));
    // The options object still holds the two entries from the first call. The second call has to
    // clear them, or a save of the document alone would carry attachments over from an earlier
    // choice.
    setField(o.flags, kSaveType, kSaveDocumentOnly);
    ASSERT_EQ(getDocAttachments(o, doc.get(), missing()), S_OK);
    EXPECT_TRUE(o.attachments.empty()) << "the document alone needs none";
}

// getSaveOpts runs once per document with one shared options array. The first call asks and stores
// an entry, the later ones find that entry again. What the user answered is kept, whereas the
// attachment list is read anew from each document, down to an empty list for the third.
TEST_F(GroupwareIntegration, OptionsAnsweredForAllAreReusedForTheRestOfTheCall)
{
    Desktop desktop;
    desktop.setMapping(2, "Mail", "Reply|Memo", mappingFlags(1, 0, 2, 0, 1));
    const uint32_t ids[] = {makeDocument(memo("One", {{"a.txt", "a"}})), makeDocument(memo("Two", {{"b.txt", "b"}})),
                            makeDocument(memo("Three"))};
    ui.answerOnce(kSaveOptionsDialog, [](plat::DialogDriver& d) {
        EXPECT_TRUE(d.visible(kApplyAllCheck));
        EXPECT_TRUE(d.visible(kSaveTypeCombo));
        d.press(kApplyAllCheck);
        d.selectText(kSaveTypeCombo, rscText(14207));
        d.press(kOptionsOk);
    });
    OptionsArray options;
    std::vector<std::vector<std::string>> sources;
    for (uint32_t id : ids) {
        Dispatch doc = standInDocument(id);
        // Both outputs start with values the call must not leave behind, -2 and true, so a path
        // that forgets to write them is caught. Index 0 for all three documents shows that the
        // array gains no second entry.
        int index = -2;
        bool cancelled = true;
        ASSERT_EQ(getSaveOpts(&index, options, *desktop.cfg, doc.get(), kModeSave, {}, missing(), true, false, &cancelled), S_OK);
        EXPECT_FALSE(cancelled);
        EXPECT_EQ(index, 0);
        std::vector<std::string> s;
        for (const AttachmentEntry& a : options[0].attachments)
            s.push_back(a.source);
        sources.push_back(s);
    }
    EXPECT_EQ(ui.windows().size(), 1u) << "one dialog for the three";
    EXPECT_EQ(field(options[0].flags, kSaveType), kSaveBoth);
    EXPECT_EQ(field(options[0].flags, kApplyToAll), 1u);
    EXPECT_EQ(sources, (std::vector<std::vector<std::string>>{{"a.txt"}, {"b.txt"}, {}}));

    // A form no mapping covers is told and counts as a cancel.
    MailSpec task = memo("Task");
    task.items["Form"] = {"Task"};
    Dispatch other = standInDocument(makeDocument(task));
    ui.answerMessageBoxes(plat::IDOK);
    int index = 0;
    bool cancelled = false;
    ASSERT_EQ(getSaveOpts(&index, options, *desktop.cfg, other.get(), kModeSave, {}, missing(), false, false, &cancelled), S_OK);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(index, -1);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_NE(ui.messageBoxes()[0].text.find("\"Task\""), std::string::npos) << ui.messageBoxes()[0].text;
}

TEST_F(GroupwareIntegration, TheDialogShowsOnlyWhatTheOptionsAskAndStoresTheAnswers)
{
    const uint32_t id = makeDocument(memo("Dialog", {{"a.txt", "a"}, {"b.txt", "b"}}));
    Dispatch doc = standInDocument(id);
    SaveOptions o;
    o.mappingName = "Mail";
    o.flags = flagsOfMapping({mappingFlags(1, 1, 1, 1, 1, true, 2), 0, "Mail", "Memo", "Report", ""});
    o.nameText = "Report";
    setField(o.flags, kSaveType, kSaveBoth);   // not asked: the combo shows it chosen
    setField(o.flags, kSaveType, kAsk);
    ASSERT_EQ(getDocAttachments(o, doc.get(), missing()), S_OK);
    // The driver acts as the user while doModal runs, and options are read back only after it has
    // returned. Checks inside cover what is shown at the start; checks after it cover what was
    // stored.
    ui.answerOnce(kSaveOptionsDialog, [](plat::DialogDriver& d) {
        EXPECT_FALSE(d.visible(kSaveBeforeSendCheck)) << "send only";
        EXPECT_TRUE(d.visible(kDeleteCheck));
        EXPECT_EQ(d.items(kSaveTypeCombo).size(), 3u) << "attachments only is forbidden";
        EXPECT_EQ(d.items(kFormatCombo).size(), 10u);
        EXPECT_EQ(d.text(kNameEdit), "Report");
        EXPECT_EQ(d.items(kAttachList), (std::vector<std::string>{"a.txt", "b.txt"}));
        // A name of blanks only counts as empty, so the first OK brings one message and leaves the
        // dialog open for the second attempt. A name with text loses its outer blanks: "  Pump
        // report " is stored as "Pump report".
        d.type(kNameEdit, "   ");
        d.press(kOptionsOk);   // an empty name: told, the dialog stays
        d.type(kNameEdit, "  Pump report ");
        d.press(kDeleteCheck);
        d.selectText(kSaveTypeCombo, rscText(14207));
        d.selectText(kFormatCombo, rscText(14192));
        EXPECT_TRUE(d.enabled(kWholeCheck) || !d.visible(kWholeCheck));
        // Selection is by position in the list, so choosing only index 1 must switch off the first
        // attachment, which getDocAttachments had marked as selected. Unselected entries stay in
        // the list with their flag cleared.
        d.selectItems(kAttachList, {1});
        d.press(kOptionsOk);
    });
    ui.answerMessageBoxes(plat::IDOK);
    SaveOptionsDialog dialog(kModeSave, false, false, o);
    EXPECT_EQ(dialog.doModal(), kOptionsOk);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].text, rscText(14170));
    EXPECT_EQ(o.nameText, "Pump report");
    EXPECT_EQ(field(o.flags, kDeleteAfter), kYes);
    EXPECT_EQ(field(o.flags, kSaveType), kSaveBoth);
    EXPECT_EQ(field(o.flags, kFormat), kFormatWhole);
    ASSERT_EQ(o.attachments.size(), 2u);
    EXPECT_FALSE(o.attachments[0].selected);
    EXPECT_TRUE(o.attachments[1].selected);
}

// When the user sends without saving, the save questions no longer apply. The save-before-send
// field goes from "ask" to 0, while the delete field keeps "ask" and every other bit stays as it
// was before the dialog.
TEST_F(GroupwareIntegration, SendOptionsLeftUnsavedStoreNothingElse)
{
    SaveOptions o;
    o.mappingName = "Mail";
    setField(o.flags, kSaveBeforeSend, kAsk);
    setField(o.flags, kDeleteAfter, kAsk);
    setField(o.flags, kSaveType, kSaveDocumentOnly);
    const DWORD before = o.flags;
    ui.answerOnce(kSaveOptionsDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.caption(), rscText(14187));
        EXPECT_EQ(d.checked(kSaveBeforeSendCheck), 0);
        EXPECT_FALSE(d.enabled(kDeleteCheck)) << "nothing to save: the save's own options rest";
        d.press(kOptionsOk);
    });
    SaveOptionsDialog dialog(kModeSend, false, false, o);
    EXPECT_EQ(dialog.doModal(), kOptionsOk);
    // The expected word is the old one with a single field changed, so the comparison covers all
    // other bits at once, including any that the dialog might touch by mistake.
    DWORD expected = before;
    setField(expected, kSaveBeforeSend, 0);
    EXPECT_EQ(o.flags, expected) << "the delete question is not stored";
}

// ---- Saving ----------------------------------------------------------------------------------

TEST(GroupwareSaveNames, NamesAreCleanedAndGetTheirFormatsExtension)
{
    // Characters a file name cannot hold become "_", though "|" is left alone. The extension rule
    // depends on the format: text adds ".txt" only to a name without an extension, so "notes.v2"
    // stays; a whole note replaces the last extension, so "report.final.doc" becomes
    // "report.final.Vnd"; format 8 adds none.
    const struct {
        DWORD naming, format;
        const char* text;
        const char* expected;
    } cases[] = {
        {kNamingGiven, kFormatText, "Invoice: 5/7", "Invoice_ 5_7.txt"},
        {kNamingGiven, kFormatText, "notes.v2", "notes.v2"},
        {kNamingGiven, kFormatWhole, "report.final.doc", "report.final.Vnd"},
        {kNamingGiven, kFormatWhole, "report", "report.Vnd"},
        {kNamingGiven, kFormatNoWriter, "a*b?c\"d<e>f|g", "a_b_c_d_e_f|g.pdf"},
        {kNamingGiven, 8, "body", "body"},
    };
    for (const auto& c : cases) {
        SaveOptions o;
        setField(o.flags, kNaming, c.naming);
        setField(o.flags, kFormat, c.format);
        o.nameText = c.text;
        HRESULT hr = E_FAIL;
        EXPECT_EQ(saveFileName(o, nullptr, &hr), c.expected) << c.text;
        EXPECT_EQ(hr, S_OK);
    }
    SaveOptions o;
    setField(o.flags, kNaming, kNamingSeconds);
    o.nameText = "ignored";
    HRESULT hr = E_FAIL;
    // The clock is read before the call, which gives a lower bound, and five seconds are allowed
    // for a slow run. stoll stops at the dot, so the digits before the extension are compared as a
    // number, and the full name is checked afterwards.
    const long long before = std::time(nullptr);
    const std::string name = saveFileName(o, nullptr, &hr);
    const long long seconds = std::stoll(name);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, before + 5);
    EXPECT_EQ(name, std::to_string(seconds) + ".txt");
    SaveOptions longName;
    setField(longName.flags, kNaming, kNamingGiven);
    setField(longName.flags, kFormat, 8);
    // Format 8 adds no extension, so the limit applies to the text alone: 300 bytes are cut to
    // 255.
    longName.nameText = std::string(300, 'n');
    EXPECT_EQ(saveFileName(longName, nullptr, &hr).size(), 255u);
    // A name cut to size keeps whole characters only.
    longName.nameText = std::string(254, 'n') + "\xC3\xA9";
    // The text is 254 bytes and one two-byte letter, 256 in all. A cut at 255 would leave half of
    // that letter, so the whole letter goes and 254 bytes remain.
    EXPECT_EQ(saveFileName(longName, nullptr, &hr), std::string(254, 'n'));

    // A name that names the folder itself (a subject of "." or "..") is no
    // name: the file is named by the seconds, as without one.
    for (const char* folderName : {".", ".."}) {
        SaveOptions dots;
        setField(dots.flags, kNaming, kNamingGiven);
        setField(dots.flags, kFormat, kFormatText);
        dots.nameText = folderName;
        const std::string saved = saveFileName(dots, nullptr, &hr);
        // If the first character that is not a digit stands four places before the end, everything
        // ahead of ".txt" is digits, which is the form of a name made from the seconds.
        EXPECT_EQ(saved.find_first_not_of("0123456789"), saved.size() - 4) << folderName << ": " << saved;
        EXPECT_EQ(saved.substr(saved.size() - 4), ".txt") << folderName;
    }
}

// Two kinds of empty are kept apart. An item that exists but is empty leaves its field in the
// name, so the text is not empty and is used. Only a template that expands to nothing falls back
// to the seconds.
TEST_F(GroupwareIntegration, AnEmptyTemplateExpansionNamesTheFileBySeconds)
{
    Dispatch doc = standInDocument(makeDocument(memo("")));
    SaveOptions o;
    setField(o.flags, kNaming, kNamingTemplate);
    o.nameText = "%Subject%";
    HRESULT hr = E_FAIL;
    const std::string name = saveFileName(o, doc.get(), &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(name, "%Subject%.txt") << "an empty item keeps the field as it stands";
    o.nameText = "";
    const std::string seconds = saveFileName(o, doc.get(), &hr);
    EXPECT_EQ(seconds.substr(seconds.size() - 4), ".txt");
    EXPECT_EQ(seconds.find_first_not_of("0123456789"), seconds.size() - 4) << seconds;
}

// Mails saved by the menu's ids: the document as text and its attachments,
// with the profile the exchange fills; save type 4 links them under it.
TEST_F(GroupwareIntegration, SaveTypesThreeAndFourAddTheAttachmentsLinkedOnlyForFour)
{
    for (DWORD saveType : {kSaveBoth, kSaveAsChildren}) {
        // A new desktop in each pass starts with empty lists, so the exact counts below hold for
        // one save type alone and a link from type 4 cannot be mistaken for one of type 3.
        Desktop desktop;
        desktop.setMapping(0, "Mail", "Memo", mappingFlags(1, 0, 2, 0, saveType), 0, "%Subject%");
        desktop.exchange.push_back({"Mail properties", 10, 2, {{1, "Title", "%Subject%", ""}, {1, "Kind", "", "Mail"}}});
        const uint32_t id = makeDocument(memo("Pump: week 5", {{"plan.txt", "plan body"}}));
        IdArray ids({id});
        ASSERT_EQ(saveDoc({}, ids.v, missing()), S_OK) << saveType;
        ASSERT_EQ(desktop.added.size(), 2u) << saveType;
        EXPECT_EQ(desktop.added[0].fileName, "Pump_ week 5.txt");
        EXPECT_EQ(desktop.added[0].mapping, "Mail");
        EXPECT_EQ(desktop.added[0].opFlags, 1u | 0x20u);
        EXPECT_EQ(desktop.added[0].library, "Default");
        // The cleaning belongs to the file name only. The colon in "Pump: week 5" becomes "_" in
        // the file's name, but the profile's title keeps the subject as written.
        EXPECT_EQ(desktop.added[0].attributes["Title"], "Pump: week 5");
        EXPECT_EQ(desktop.added[0].attributes["Kind"], "Mail");
        EXPECT_EQ(desktop.added[1].fileName, "plan.txt");
        EXPECT_EQ(desktop.added[1].content, "plan body");
        EXPECT_EQ(desktop.added[1].attributes["Title"], "Pump: week 5") << "the same profile for the attachment";
        // Two documents are added but the profile is fetched once: the exchange runs per mail and
        // its result serves the attachments too, so the user is not asked again for each file.
        EXPECT_EQ(desktop.profilesFetched, 1);
        if (saveType == kSaveAsChildren) {
            ASSERT_EQ(desktop.links.size(), 1u);
            EXPECT_EQ(desktop.links[0].parent, desktop.added[0].itemId);
            EXPECT_EQ(desktop.links[0].child, desktop.added[1].itemId);
            EXPECT_EQ(desktop.links[0].library, "Default");
        } else {
            EXPECT_TRUE(desktop.links.empty());
        }
        // The streamed part is evaluated only when the expectation fails. front() is therefore
        // never called on an empty list here.
        EXPECT_TRUE(desktop.errors.empty()) << desktop.errors.front();
        EXPECT_TRUE(documentExists(id)) << "kept: bits 15-16 are 0";
    }
}

// An empty VARIANT in place of an id list tells saveDoc to take the document open in the client.
// The open document's number, its "new" state and its current field come from openDocument, so
// each save below is prepared by one such call.
TEST_F(GroupwareIntegration, TheOpenDocumentIsSavedWithItsCurrentFieldAndDeletedWhenAsked)
{
    Desktop desktop;
    desktop.setMapping(0, "Mail", "Memo", mappingFlags(1, 8, 1, 2, 2), 0, "body");
    const uint32_t id = makeDocument(memo("Open"));
    openDocument(0, true, "Body");
    ui.answerMessageBoxes(plat::IDOK);
    EXPECT_EQ(saveDoc({}, VARIANT{}, missing()), S_OK);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].text, rscText(14113)) << "a new document is saved in the client first";
    EXPECT_TRUE(desktop.added.empty());

    // This time the document has an id. The mapping's format 8 exports the field the cursor is in,
    // "Body", and the fourth mapping argument, 2, deletes without asking, so no answer is prepared
    // for a question.
    openDocument(id, false, "Body");
    EXPECT_EQ(saveDoc({}, VARIANT{}, missing()), S_OK);
    ASSERT_EQ(desktop.added.size(), 1u);
    EXPECT_EQ(desktop.added[0].fileName, "body");
    EXPECT_EQ(desktop.added[0].content.substr(0, 6), "{\\rtf1") << "the current field exported as RTF";
    EXPECT_FALSE(documentExists(id)) << "deleted after saving";
    openDocument(0, false, nullptr);
}

// Formats 1 and 2 and unknown item kinds have no writer: a save of them
// stores nothing, so it must fail and leave the groupware document.
TEST_F(GroupwareIntegration, ASaveThatStoredNothingFailsAndDeletesNothing)
{
    const struct {
        const char* what;
        DWORD kind, format;
    } cases[] = {{"format 1", 1, 1}, {"format 2", 1, 2}, {"item kind 6", 6, 0}};
    for (const auto& c : cases) {
        Desktop desktop;
        // Every case asks for deletion after the save, so a save that wrongly reported success
        // would lose the mail, and documentExists below would show it.
        desktop.setMapping(0, "Mail", "Memo", mappingFlags(c.kind, c.format, 1, 2, 2), 0, "name");
        const uint32_t id = makeDocument(memo(c.what));
        IdArray ids({id});
        EXPECT_NE(saveDoc({}, ids.v, missing()), S_OK) << c.what;
        EXPECT_TRUE(desktop.added.empty()) << c.what;
        ASSERT_EQ(desktop.errors.size(), 1u) << c.what;
        EXPECT_EQ(desktop.errors[0], rscText(14164)) << c.what;
        EXPECT_TRUE(documentExists(id)) << c.what << ": nothing was stored, nothing is deleted";
    }
}

TEST_F(GroupwareIntegration, AttachmentNamesFromOutsideStayInsideTheSaveFolder)
{
    Desktop desktop;
    // Save type 0 stores the attachments without the mail's own text, so added holds exactly the
    // three files, in the order the mail gives them.
    desktop.setMapping(0, "Mail", "Memo", mappingFlags(1, 0, 1, 0, 0), 0, "x");
    const fs::path outside = qantest::dataHome() / "escaped.txt";
    // Both slash and backslash count as separators and only the last part of a name is kept. The
    // first name would otherwise lead three folders up; the other two shrink to the same "a.txt",
    // and the later one becomes "a (2).txt" instead of overwriting the earlier.
    const uint32_t id = makeDocument(
        memo("Hostile", {{"../../../escaped.txt", "evil"}, {"dir1/a.txt", "one"}, {"dir2\\a.txt", "two"}}));
    IdArray ids({id});
    ASSERT_EQ(saveDoc({}, ids.v, missing()), S_OK);
    ASSERT_EQ(desktop.added.size(), 3u);
    EXPECT_EQ(desktop.added[0].fileName, "escaped.txt");
    EXPECT_EQ(desktop.added[1].fileName, "a.txt");
    EXPECT_EQ(desktop.added[2].fileName, "a (2).txt") << "equal names are numbered";
    EXPECT_EQ(desktop.added[2].content, "two");
    EXPECT_FALSE(fs::exists(outside));
}

// A stranger's mail may name its files longer than the add's file field
// takes with the save folder: each is stored with its own bytes under its
// name cut on a whole character, its extension kept, never under a path cut
// by the field to another file's name or to none.
TEST_F(GroupwareIntegration, AttachmentNamesLongerThanTheAddsFieldTakesAreCutToTheirOwnFile)
{
    Desktop desktop;
    desktop.setMapping(0, "Mail", "Memo", mappingFlags(1, 0, 1, 0, 0), 0, "x");
    // The first two names share 230 bytes and differ only in the letter after them, so shortening
    // alone could make them equal. The accented name is 240 bytes of two-byte letters before its
    // extension, so a cut at an odd byte would split one.
    const std::string stem(230, 'x');
    std::string accented;
    for (int i = 0; i < 120; ++i)
        accented += "\xC3\xA9";   // "é", two bytes
    const std::vector<gwtest::FileAttachment> files = {
        {stem + "a.txt", "first"}, {stem + "b.txt", "second"}, {std::string(250, 'y') + ".pdf", "third"},
        {accented + ".doc", "fourth"}};
    const uint32_t id = makeDocument(memo("Long names", files));
    IdArray ids({id});
    ASSERT_EQ(saveDoc({}, ids.v, missing()), S_OK);
    ASSERT_EQ(desktop.added.size(), files.size());
    std::set<std::string> names;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const AddedDocument& a = desktop.added[i];
        EXPECT_EQ(a.content, files[i].content) << i;
        EXPECT_LE(a.fileName.size(), 255u) << i;
        EXPECT_EQ(fs::path(a.fileName).extension(), fs::path(files[i].source).extension()) << i;
        // A position of npos means that no malformed byte was found, so the shortened name is
        // still whole UTF-8.
        EXPECT_EQ(plat::firstMalformedUtf8(a.fileName), std::string::npos) << i;
        // The set drops repeats. Its size equals the number of files only if every shortened name
        // is different.
        names.insert(a.fileName);
    }
    EXPECT_EQ(names.size(), files.size()) << "each file under a name of its own";
}

// ---- Text files ----------------------------------------------------------------------------

// A date as the client reads it: the product's time string.
std::string timeText(double seconds)
{
    // The conversion goes from seconds to the OLE date and from there through the product's own
    // functions, the same path the item test takes, so the values file for the independent writer
    // carries dates in the form the product prints.
    SYSTEMTIME utc{};
    Variant ole;
    ole.vt = VT_DATE;
    ole.date = kesto::oleDateOfSeconds(seconds);
    vyxutil_oleGetSystemTimeFromDateVariant(&utc, &ole);
    char text[64] = {};
    vyxutil_timeGetVyxTimeStringFromSystemTime(text, sizeof text, &utc);
    return text;
}

// One document for each item kind, with the number that both writers are given and a short name
// used for the output and values files.
struct KindFixture {
    const char* name;
    int kind;
    MailSpec spec;
};

// The fixtures also carry the thin cases: a to-do with an empty body, a contact with a web address
// item that is present but empty, and a copy list with two names in one value. A writer has to
// handle these alike on both sides.
std::vector<KindFixture> kindFixtures()
{
    std::vector<KindFixture> out;
    MailSpec m = memo("Weekly report");
    m.items["CopyTo"] = {"CN=Carl Berg/O=Acme, Dana Fox"};
    out.push_back({"memo", 1, m});
    MailSpec cal;
    cal.items = {{"Form", {"Appointment"}}, {"Subject", {"Design review"}}, {"StartDateTime", {"2026-01-05 10:00"}},
                 {"EndDateTime", {"2026-01-05 11:00"}}, {"Location", {"Room 4"}}, {"Chair", {"CN=Ann Lee/O=Acme"}},
                 {"Importance", {"1"}}};
    cal.body = "Agenda";
    out.push_back({"calendar", 2, cal});
    MailSpec todo;
    todo.items = {{"Form", {"Task"}}, {"Subject", {"Order valves"}}, {"StartDate", {"2026-01-02"}}, {"Status", {"open"}}};
    todo.body = "";
    out.push_back({"todo", 4, todo});
    MailSpec contact;
    contact.items = {{"Form", {"Person"}}, {"FullName", {"John Smith"}}, {"MailAddress", {"js@example.com"}},
                     {"OfficeCountry", {"Sweden"}}, {"Comment", {"met at fair"}}, {"WebSite", {""}}};
    contact.body = "Notes\non two lines";
    out.push_back({"contact", 3, contact});
    return out;
}

// Each document is written by the product and, from the same items, by a separate script; the two
// files must agree byte for byte. The script gets its input as "item=value" lines, so this loop
// has to join and encode the values just as the product reads them.
TEST_F(GroupwareIntegration, TheTextFilesOfTheItemKindsMatchAnIndependentWriter)
{
    const fs::path folder = qantest::freshFolder("kinds");
    for (const KindFixture& k : kindFixtures()) {
        Dispatch doc = standInDocument(makeDocument(k.spec));
        const fs::path out = folder / (std::string(k.name) + ".txt");
        ASSERT_EQ(saveItemKindAsText(k.kind, out.c_str(), doc.get()), S_OK) << k.name;
        // The writer of tests/data/textfile.py works from the same tables and values.
        std::string values;
        for (const auto& [item, v] : k.spec.items) {
            std::string joined;
            for (const std::string& one : v)
                joined += (joined.empty() ? "" : ", ") + one;
            values += item + "=" + joined + "\n";
        }
        for (const auto& [item, seconds] : k.spec.dates)
            values += item + "=" + timeText(seconds) + "\n";
        std::string body = k.spec.body;
        // The values file holds one item per line, so a line break inside the body would start a
        // false item. It travels as the byte 1 instead: "Notes\non two lines" stays on one line.
        for (char& c : body)
            if (c == '\n')
                c = '\x01';
        values += k.spec.bodyItem + "=" + body + "\n";
        const fs::path valuesFile = folder / (std::string(k.name) + ".values");
        // The unnamed stream is closed at the end of this statement, so all bytes are in the file
        // before the script started below reads it.
        std::ofstream(valuesFile, std::ios::binary) << values;
        const std::string expected = qantest::commandOutput("python3 '" + std::string(QAN_GROUPWARE_TEST_DATA) +
                                                            "/textfile.py' " + std::to_string(k.kind) + " '" +
                                                            stringsFile() + "' '" + valuesFile.string() + "'");
        EXPECT_EQ(readFile(out), expected) << k.name;
    }
    // The memo's file as it was first written, kept.
    Dispatch doc = standInDocument(makeDocument(kindFixtures()[0].spec));
    const fs::path memoFile = folder / "golden.txt";
    ASSERT_EQ(saveItemKindAsText(1, memoFile.c_str(), doc.get()), S_OK);
    // The comparison with a stored file catches a change that the product and the script might
    // share, which the loop above cannot see.
    EXPECT_EQ(readFile(memoFile), readFile(std::string(QAN_GROUPWARE_TEST_DATA) + "/memo.txt"));
    // The folder "missing" was never made. The writer must report that it cannot open its output
    // and not create folders on the way.
    EXPECT_EQ(saveItemKindAsText(1, (folder / "missing" / "x.txt").c_str(), doc.get()), E_FAIL);
}

// ---- Property exchange ------------------------------------------------------------------------

TEST_F(GroupwareIntegration, TheExchangeAsksUntilYesToAllAndSkipsWhatTheDocumentLacks)
{
    Desktop desktop;
    desktop.exchange.push_back({"Asked", 10, 1,
                                {{1, "Title", "%Subject%", ""},
                                 {1, "Author", "%Missing%", ""},
                                 {2, "Sender", "%From%", ""},   // groupware-only pairs are left out
                                 {1, "Kind", "", "Mail"}}});
    desktop.exchange.push_back({"Also asked", 10, 1, {{1, "Subject", "Re: %Subject%", ""}}});
    desktop.exchange.push_back({"Off", 10, 0, {{1, "Author", "", "never"}}});
    desktop.exchange.push_back({"Other type", 4, 2, {{1, "Author", "", "never"}}});
    Dispatch doc = standInDocument(makeDocument(memo("Pumps")));
    int questions = 0;
    // This handler stays in place for every later question, unlike answerOnce, so questions would
    // rise above 1 if "yes to all" were forgotten between pairs or between the two exchange
    // entries.
    ui.answer(1296, [&](plat::DialogDriver& d) {
        ++questions;
        d.press(1303);
    });
    DmObj* profile = nullptr;
    // Of the four entries, the one switched off (0) and the one for type 4 must not contribute,
    // which is why "Author" has to stay empty although both would set it to "never". A pair whose
    // item is missing is skipped alone; the pairs after it still run.
    ASSERT_EQ(exchangeProperties(&profile, doc.get(), "Default", {}), S_OK);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(questions, 1) << "yes to all answers every later pair";
    const auto value = [&](const char* name) {
        char v[300] = {};
        vyxapint_ProfileGetAttrValue(v, sizeof v, name, profile);
        return std::string(v);
    };
    EXPECT_EQ(value("Title"), "Pumps");
    EXPECT_EQ(value("Author"), "") << "a missing item skips its pair";
    EXPECT_EQ(value("Sender"), "");
    EXPECT_EQ(value("Kind"), "Mail") << "a pair without an item takes the constant";
    EXPECT_EQ(value("Subject"), "Re: Pumps");
    // Releasing a profile takes two steps in this order: ProfileFree deals with what the object
    // holds and needs it intact, then the block itself goes back to the product's allocator. The
    // caller of exchangeProperties owns the profile and has to do both.
    vyxapint_ProfileFree(profile);
    void* block = profile;
    vyxutil_utlMemFree(&block);

    Desktop none;
    DmObj* nothing = nullptr;
    EXPECT_EQ(exchangeProperties(&nothing, doc.get(), "Default", {}), S_OK);
    EXPECT_EQ(nothing, nullptr) << "no configuration: no profile";
    EXPECT_EQ(none.profilesFetched, 0);

    Desktop stopped;
    stopped.exchange.push_back({"Asked", 10, 1, {{1, "Title", "%Subject%", ""}, {1, "Kind", "", "Mail"}}});
    ui.answer(1296, [](plat::DialogDriver& d) { d.press(1305); });   // None
    // A successful answer does not promise a profile. It stays null both without a configuration
    // and when the user stops the exchange, so a caller must check the pointer and not only the
    // result.
    DmObj* partial = nullptr;
    EXPECT_EQ(exchangeProperties(&partial, doc.get(), "Default", {}), S_OK) << "None ends the exchange, successfully";
    EXPECT_EQ(partial, nullptr);
}

// ---- The whole-note file -----------------------------------------------------------------------

TEST(GroupwareNoteFile, ReadsWhatItWritesAndRefusesEveryDamagedCopy)
{
    kesto::Note note;
    note.items.push_back({"Subject", 1280, true, {{kesto::NoteValueKind::Text, "Pumps", 0}}, {}});
    note.items.push_back({"PostedDate", 1024, false, {{kesto::NoteValueKind::Date, {}, 1700000000}}, {}});
    // The file content has a zero byte in the middle, so the string is built with its length of 3;
    // from the bare literal it would end after "a". The second file has no bytes at all, and that
    // must read back as different from an empty file.
    note.items.push_back({"Body", 1, false, {{kesto::NoteValueKind::Text, "text", 0}},
                          {{"plan.txt", true, std::string("a\0b", 3)}, {"link.Vml", false, {}}}});
    const std::string bytes = kesto::writeNote(note);
    const auto read = kesto::readNote(bytes);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->items.size(), 3u);
    EXPECT_EQ(read->items[1].values[0].number, 1700000000);
    EXPECT_EQ(read->items[2].files[0].bytes, std::string("a\0b", 3));
    EXPECT_FALSE(read->items[2].files[1].hasBytes);
    // Every shorter prefix must be refused, beginning with the empty one. The format therefore
    // leaves no point at which a partly written file could pass for a smaller whole note.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(kesto::readNote(bytes.substr(0, cut))) << "cut at " << cut;
    EXPECT_FALSE(kesto::readNote(bytes + "x")) << "trailing bytes";
    // The fixed seed repeats the same damage in each run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        std::string damaged = bytes;
        // The mask is between 1 and 255, never 0, so the chosen byte really changes. Nothing is
        // asserted about the result, because a changed letter in a text value can still leave a
        // readable note.
        damaged[random() % damaged.size()] ^= static_cast<char>(1 + random() % 255);
        (void)kesto::readNote(damaged);   // under the sanitizers: no read past the bytes
    }
}

// ---- The menu add-in ----------------------------------------------------------------------------

class MenuAddIn : public ::testing::Test {
protected:
    // The library that stands in for the integration object is registered first, so that the
    // add-in, loaded after it, finds a class to create. This runs once for the suite. A failed
    // ASSERT only leaves this function early, hence the check of proc_ again in SetUp.
    static void SetUpTestSuite()
    {
        const plat::ModuleHandle fake = plat::loadModule(QAN_GROUPWARE_FAKE_INTEGRATION);
        ASSERT_TRUE(fake);
        ASSERT_EQ(plat::moduleFunction<HRESULT (*)()>(fake, "DllRegisterServer")(), S_OK);
        setMenu_ = plat::moduleFunction<void (*)(const char*, int32_t)>(fake, "fakeintegration_setMenu");
        takeCalls_ = plat::moduleFunction<const char* (*)()>(fake, "fakeintegration_takeCalls");
        addIn_ = plat::loadModule("QanKAddIn");
        ASSERT_TRUE(addIn_);
        proc_ = reinterpret_cast<KADDIN_FN_DTMenuProc>(groupware::moduleOrdinal(addIn_, 1));
    }
    void SetUp() override
    {
        ASSERT_TRUE(proc_);
        ASSERT_EQ(reinterpret_cast<void*>(proc_), plat::moduleSymbol(addIn_, "DTMenuProc")) << "by name and ordinal 1";
        // Taking the calls also empties the list, so each test begins without the calls of the one
        // before it.
        takeCalls_();
    }

    // What the add-in returns for one menu request: its answer, the item id it wrote, and the
    // name, or a marker when the name field was not written.
    struct Added {
        uint16_t answer;
        uint16_t id;
        std::string name;
    };
    Added add(uint16_t n, uint16_t firstCommand = 500)
    {
        // The record is packed: first command at byte 0, requested item at 2, then the answer's id
        // at 4 and its name from 6. memcpy places the fields without relying on struct alignment.
        std::uint8_t record[KADDIN_ADD_RECORD_SIZE];
        // The fill pattern shows whether the add-in wrote a name at all. Its first byte stays 0xAB
        // when untouched, while an empty name puts a zero there, so the two cases can be told
        // apart.
        std::memset(record, 0xAB, sizeof record);
        std::memcpy(record, &firstCommand, 2);
        std::memcpy(record + 2, &n, 2);
        Added a;
        a.answer = proc_(KADDIN_ADD_ITEMS, record);
        std::memcpy(&a.id, record + 4, 2);
        a.name = record[6] == 0xAB ? "<untouched>" : std::string(reinterpret_cast<char*>(record + 6), ::strnlen(reinterpret_cast<char*>(record + 6), 64));
        return a;
    }
    // Requests are made the way the client makes them, counting up from 0 until the answer 2 marks
    // the last item. The configuration must be set before the first request.
    std::vector<Added> addAll(const std::string& menu)
    {
        setMenu_(menu.c_str(), S_OK);
        std::vector<Added> out;
        for (uint16_t n = 0; n < 7; ++n) {
            out.push_back(add(n));
            if (out.back().answer == 2)
                break;
        }
        return out;
    }
    // Only the fields the add-in needs are filled: window at byte 0, item at 4, context at 6,
    // selection flag at 18 and id table at 60. The window number 77 comes back in the recorded
    // calls, which proves it was passed on.
    void command(uint16_t itemId, uint32_t context, uint32_t table, uint32_t selected = 1)
    {
        std::uint8_t record[KADDIN_COMMAND_RECORD_SIZE] = {};
        const uint32_t window = 77;
        std::memcpy(record, &window, 4);
        std::memcpy(record + 4, &itemId, 2);
        std::memcpy(record + 6, &context, 4);
        std::memcpy(record + 18, &selected, 4);
        std::memcpy(record + 60, &table, 4);
        EXPECT_EQ(proc_(KADDIN_COMMAND, record), 0);
    }
    static std::string entry(int action, const std::string& name) { return std::to_string(action) + "\x04" + name + "\x04"; }

    // These are static because SetUpTestSuite runs without a fixture object, and the loaded
    // libraries serve all tests of the suite. Only the user interface below is new for each test.
    static inline plat::ModuleHandle addIn_;
    static inline KADDIN_FN_DTMenuProc proc_ = nullptr;
    static inline void (*setMenu_)(const char*, int32_t) = nullptr;
    static inline const char* (*takeCalls_)() = nullptr;
    plat::HeadlessUi ui;
};

TEST_F(MenuAddIn, ItemsComeFromTheConfigurationAndTheLastIsAnsweredTwo)
{
    std::string seven;
    for (int k = 1; k <= 7; ++k)
        seven += entry(k, "Item " + std::to_string(k));
    const auto items = addAll(seven);
    ASSERT_EQ(items.size(), 7u);
    for (uint16_t k = 0; k < 7; ++k) {
        // Item ids count from 0 while the names made above count from 1. The id is what a later
        // command sends back, so it has to be the position in the configuration.
        EXPECT_EQ(items[k].id, k);
        EXPECT_EQ(items[k].name, "Item " + std::to_string(k + 1));
        EXPECT_EQ(items[k].answer, k < 6 ? 1 : 2) << k;
    }
    EXPECT_EQ(add(7).name, "<untouched>") << "a request past the seven entries reads nothing";
    EXPECT_EQ(add(7).answer, 2);

    // An empty text and a text of unused entries must look the same to the client: one request,
    // answered as the last, with an empty name. This differs from an unreadable configuration
    // below, where the name is not written.
    for (const std::string& empty : {std::string(), entry(0, "") + entry(0, "") + entry(0, "")}) {
        const auto none = addAll(empty);
        ASSERT_EQ(none.size(), 1u);
        EXPECT_EQ(none[0].id, 0);
        EXPECT_EQ(none[0].name, "");
        EXPECT_EQ(none[0].answer, 2);
    }
    setMenu_("", static_cast<int32_t>(0xFFFFFFFE));
    const Added unreadable = add(0);
    EXPECT_EQ(unreadable.answer, 2);
    EXPECT_EQ(unreadable.name, "<untouched>") << "nothing is written when the configuration cannot be read";

    // The name of 70 letters is cut to 63 so that its closing zero still fits in the 64-byte
    // field. The entry after it must be unaffected, even though its own name runs to the end of
    // the text.
    const auto cut = addAll(entry(2, std::string(70, 'n')) + "3" + "\x04" + "Last");
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].name, std::string(64, 'n').substr(0, 63)) << "the record holds 64 bytes with the zero";
    EXPECT_EQ(cut[1].name, "Last") << "the last separator may be missing";
}

TEST_F(MenuAddIn, ThePreparedMenuFollowsTheEnableTable)
{
    // The prepare record carries the menu, the context and a state, but no actions. Those come
    // from the configuration, so the items are added first, with entry k belonging to command 500
    // + k.
    addAll(entry(1, "Attach") + entry(2, "Save") + entry(3, "Send") + entry(4, "Import") + entry(5, "Archive") + entry(9, "Nine"));
    plat::Menu menu;
    // All items start greyed, and the same menu then serves every case in turn. Since each case
    // inherits the state left by the last, the add-in has to grey as well as enable; doing only
    // one of the two would fail.
    for (UINT id = 500; id < 507; ++id)
        menu.append(id, "item", plat::MF_GRAYED);
    auto handle = plat::Slot<plat::Menu>::adopt(&menu);
    // The low bits of the context give the kind of view and 0x10 and 0x08 are switches. Attach
    // needs 0x10, and in an open document (4) state 3 as well; save and send need 0x08. Import and
    // archive are open everywhere except in kind 2, and kind 3 ignores both switches.
    const struct {
        uint32_t context;
        uint16_t state;
        bool attach, save, send, import, archive;
    } cases[] = {
        {1 | 0x10, 0, true, false, false, true, true},   // list, bit 4
        {1 | 0x08, 0, false, true, true, true, true},    // list, bit 3
        {4 | 0x10, 3, true, false, false, true, true},   // open document, state 3
        {4 | 0x10, 2, false, false, false, true, true},
        {4 | 0x08, 0, false, true, true, true, true},
        {3 | 0x18, 0, false, false, false, true, true},
        {2 | 0x18, 0, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        std::uint8_t record[KADDIN_PREPARE_RECORD_SIZE] = {};
        const uint32_t id = handle.id();
        std::memcpy(record, &id, 4);
        std::memcpy(record + 4, &c.context, 4);
        std::memcpy(record + 880, &c.state, 2);
        menu.enable(505, true);
        EXPECT_EQ(proc_(KADDIN_PREPARE_MENU, record), 0);
        const bool expected[] = {c.attach, c.save, c.send, c.import, c.archive};
        for (UINT k = 0; k < 5; ++k)
            EXPECT_EQ(menu.isEnabled(500 + k), expected[k]) << "context " << c.context << " item " << k;
        EXPECT_TRUE(menu.isEnabled(505)) << "action 9 is never enabled or greyed";
    }
    // The menu lives on the stack, so its slot is given up before the menu goes out of scope and
    // no id is left that leads to a dead object.
    handle.release();
}

TEST_F(MenuAddIn, CommandsPassTheSelectedIdsInTableOrderOrNoneFromAnOpenDocument)
{
    addAll(entry(2, "Save") + entry(5, "Archive") + entry(9, "Nine") + entry(4, "Import"));
    const plat::ModuleHandle client = plat::loadModule("nKESTO");
    auto create = plat::moduleFunction<uint32_t (*)(const uint32_t*, uint32_t)>(client, "nkesto_idTableCreate");
    auto release = plat::moduleFunction<void (*)(uint32_t)>(client, "nkesto_idTableFree");
    // The ids are deliberately unsorted: 0x2c, 0x7 and 0x1a2b must arrive as 44 7 6699. Sorted ids
    // would hide an add-in that changes the order.
    const uint32_t ids[] = {0x2c, 0x7, 0x1a2b};
    const uint32_t table = create(ids, 3);
    // Adding the items may already have called the integration object. Emptying the list here
    // leaves only the calls made by the commands.
    takeCalls_();

    command(1, 1, table);
    EXPECT_STREQ(takeCalls_(), "ArchiveDoc 77 VT_ARRAY|VT_UI4 44 7 6699\n");
    command(0, 1, table);
    EXPECT_STREQ(takeCalls_(), "SaveDoc 77 VT_ARRAY|VT_UI4 44 7 6699 missing\n");
    command(0, 4, table);
    EXPECT_STREQ(takeCalls_(), "SaveDoc 77 VT_EMPTY missing\n") << "an open document: the object takes the current one";
    // Three ways of having nothing selected are sent one after another: the flag at 0, no table,
    // and a table without ids. The calls are taken only once at the end, so any one of them
    // reaching the object would show.
    command(0, 1, table, 0);
    command(0, 1, 0);
    const uint32_t empty = create(nullptr, 0);
    command(0, 1, empty);
    EXPECT_STREQ(takeCalls_(), "") << "no selection flag, no table or no ids: nothing is called";
    command(2, 1, table);
    command(6, 1, table);
    EXPECT_STREQ(takeCalls_(), "") << "action 9 and unknown items do nothing";
    // Import needs no selection, so it works in context 3 and without a table, where a save from a
    // list would do nothing.
    command(3, 3, 0);
    EXPECT_STREQ(takeCalls_(), "ImportDoc 77\n");
    release(table);
    release(empty);

    // No integration object: told once, with the failure.
    plat::regDeleteTree(plat::HKEY_CLASSES_ROOT, "CLSID\\{51414EE7-524B-11D3-A495-00104BF94A28}");
    ui.answerMessageBoxes(plat::IDOK);
    command(1, 4, 0);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    // The code is the system's "class not registered", which follows from deleting the class key
    // above. That deletion stands last because the registration is made once for the suite and
    // every command before it needs the object.
    EXPECT_NE(ui.messageBoxes()[0].text.find("0x80040154"), std::string::npos) << ui.messageBoxes()[0].text;
}

// The program's registry is its run's own store. Code of the integration
// built into the program runs before main gives the run its data home (its
// module-load object reads the registry); a store opened then lies in the
// module folder, shared by every program of the build, and the entries of
// this program, run at once, would register and delete the same classes
// there under each other's feet.
TEST(GroupwareTestRun, TheRegistryIsTheRunsOwnStore)
{
    // The process number makes the mark differ between runs at the same time, so reading back
    // another run's value is seen as a difference.
    const std::string mark = "run " + std::to_string(::getpid());
    ASSERT_EQ(plat::regWriteText(plat::HKEY_CURRENT_USER, "Software\\GroupwareTestRun", "Mark", mark), 0u);
    // Without closing, the read could be answered from the store that is already open. Reopening
    // makes it look in the place that counts now.
    plat::registryCloseStore();   // opened again from the data home in force
    EXPECT_EQ(plat::regReadText(plat::HKEY_CURRENT_USER, "Software\\GroupwareTestRun", "Mark"), mark)
        << "the value went to a store other than the run's";
    plat::regDeleteTree(plat::HKEY_CURRENT_USER, "Software\\GroupwareTestRun");
}

TEST(GroupwareAddInRecords, ShortRecordsAndOddConfigurationsAreReadSafely)
{
    std::uint8_t bytes[900] = {};
    kaddin::CommandRecord c;
    kaddin::PrepareRecord p;
    // The smallest accepted sizes follow from each record's last field: the table at byte 60 takes
    // four bytes, which gives 64, and the state at 880 takes two, which gives 882. One byte less
    // must be refused, although the buffer here is longer.
    EXPECT_FALSE(kaddin::readCommandRecord(bytes, 63, &c));
    EXPECT_TRUE(kaddin::readCommandRecord(bytes, 64, &c));
    EXPECT_FALSE(kaddin::readPrepareRecord(bytes, 881, &p));
    EXPECT_TRUE(kaddin::readPrepareRecord(bytes, 882, &p));
    // The literals are split after each separator because a hexadecimal escape takes in every hex
    // digit that follows: "\x04A" in one piece would be read as a single character, not as the
    // separator and an "A".
    const auto t = kaddin::readMenuConfig("x\x04" "A\x04" "99999\x04" "B\x04" "3");
    EXPECT_EQ(t[0].action, 0) << "a non-number reads 0";
    // Actions are 16 bits wide. 99999 does not fit and is held at 65535; wrapping round would give
    // 34463, a different action.
    EXPECT_EQ(t[1].action, 0xFFFF);
    EXPECT_STREQ(t[1].name, "B");
    EXPECT_EQ(t[2].action, 3) << "an action without its name";
    EXPECT_STREQ(t[2].name, "");
}

}  // namespace
}  // namespace gwtest

// Declared at global scope because the function is no member of gwtest; inside the namespace the
// declaration would name another function, and the call below would not link.
int groupwareFuzzInput(const std::uint8_t* data, std::size_t size);

namespace gwtest {
namespace {

// The server set-up program answers a person asking for help, or giving an
// option it does not know, with its usage, and makes no server of it.
TEST(GroupwareServerSetup, AnOptionIsAnsweredWithTheUsageAndMakesNoServer)
{
    const fs::path home = qantest::freshFolder("velcorsetup-home");
    // Asking for help ends with 0, an unknown option with 2. The last case puts a server name
    // before the option: the help must still win, or a server called "Local" would be made.
    const struct {
        const char* arguments;
        const char* exitCode;
    } cases[] = {{"--help", "0"}, {"-h", "0"}, {"--server=x", "2"}, {"Local --help", "0"}};
    for (const auto& c : cases) {
        // Error output is joined to normal output, since the usage may go to either, and the
        // shell's echo adds the exit code to the same text so that one string can be checked for
        // both.
        const std::string out = qantest::commandOutput("QAN_HOME='" + home.string() + "' '" + plat::moduleFolder() +
                                                       "/velcorsetup' " + c.arguments + " 2>&1; echo \"exit $?\"");
        EXPECT_NE(out.find("usage: velcorsetup <server>"), std::string::npos) << c.arguments << ": " << out;
        EXPECT_NE(out.find(std::string("exit ") + c.exitCode), std::string::npos) << c.arguments << ": " << out;
    }
    EXPECT_FALSE(fs::exists(home / "repositories")) << "a server was made";
}

TEST(GroupwareFuzzSeeds, EverySeedAndItsMutationsPassTheReaders)
{
    std::mt19937 random(11);
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_GROUPWARE_SEEDS)) {
        const std::string bytes = readFile(entry.path());
        ASSERT_FALSE(bytes.empty()) << entry.path();
        ++seeds;
        for (int i = 0; i < 300; ++i) {
            std::string mutated = bytes;
            // Round 0 leaves the seed as it is, so each one also passes unchanged. The byte at
            // position 0 is never altered; in the note seed below, the note itself begins after
            // that byte, so changes fall on the content behind it.
            if (i > 0 && mutated.size() > 1)
                mutated[1 + random() % (mutated.size() - 1)] ^= static_cast<char>(1 + random() % 255);
            // Every seventh round, beginning with round 3, also shortens the input, to at least
            // one byte, so that changed bytes and early ends are met together.
            if (i % 7 == 3)
                mutated.resize(1 + random() % mutated.size());
            groupwareFuzzInput(reinterpret_cast<const std::uint8_t*>(mutated.data()), mutated.size());
        }
    }
    // The loop would pass over an empty folder without a check, so the count makes sure that seeds
    // were really read.
    EXPECT_GE(seeds, 8);
    // A seed that no longer parses would exercise only the reader's first refusal. Reading this
    // one in full, with its three items, shows that the mutations start from a valid note.
    const auto memo = kesto::readNote(readFile(std::string(QAN_GROUPWARE_SEEDS) + "/note-memo").substr(1));
    ASSERT_TRUE(memo) << "the seed is a whole-note file";
    EXPECT_EQ(memo->items.size(), 3u);
}

}  // namespace
}  // namespace gwtest
