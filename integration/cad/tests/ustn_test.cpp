// integration/cad/tests/ustn_test.cpp — the CAD editor's module in the
// editor's folder: its commands against the scripted integration API, and
// property exchange over real design files through the fake MDL library.

#include "integration/cad/tests/cadhost.h"
#include "integration/cad/tests/drawing.h"
#include "integration/cad/ustn/vyx3ustn.h"

#include "core/objects/dmobj.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "library/cadf/tests/designfixture.h"
#include "platform/process.h"
#include "platform/slot.h"
#include "integration/cad/ustn/mdl.h"
#include "platform/winuser.h"
#include "tests/support/starter_object.h"
#include "tests/support/ui_script.h"
#include "tests/support/textmatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using cadtest::Host;
using cadtest::touch;

// The module loaded and bound as the MDL application does it.
struct Editor {
    // The constructor makes the desktop count as running (0) both now and after a start, so a test
    // that wants it absent has to set both fields itself. host.api is tested for null first
    // because the host options can leave the scripted API out.
    explicit Editor(cadtest::HostOptions options = {}) : host("libQanUstn.so", options)
    {
        if (host.api)
            host.api->running = host.api->runningAfterStart = 0;
        // The result of the load is kept rather than checked here, so each test decides whether a
        // failed binding matters. The starting value of -1 can't be mistaken for success, which is
        // 0.
        loaded = CAD_CALL(host, vyx3ustn_dlmLoadLibraryCalls)();
    }
    // The destructor body runs before the members are destroyed, so the host is still there when
    // the module lets go of its libraries. It also runs after a test that unloaded the module
    // itself or whose second load failed.
    ~Editor() { CAD_CALL(host, vyx3ustn_dlmUnloadLibraryCalls)(); }

    // The codes come back in the order the requests were sent, so a test can compare a whole
    // sequence and not only which commands occurred.
    std::vector<int32_t> opCmds() const
    {
        std::vector<int32_t> cmds;
        for (const auto& r : host.api->requests)
            cmds.push_back(r.op.opCmd);
        return cmds;
    }
    const FakeApiRequest& last(int32_t opCmd) const { return cadtest::lastSent(host.api, opCmd); }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The scripted user interface and the main window thus exist before the host does and
    // outlast it.
    qantest::UiScript ui;
    cadtest::MainWindow window{"MstnTop"};
    Host host;
    int32_t loaded = -1;
};

// Turns a fixed character field into a string, so that == compares the characters. Comparing the
// fields directly would compare addresses.
std::string text(const char* field) { return field; }

TEST(UstnModule, InitializeTakesVersionsUpToSeven)
{
    // The limit is exact: 0x700 passes without a message, and 0x701, one step above, gives -1 and
    // the error box.
    Editor e;
    e.ui.answerMessageBoxes(plat::IDOK);
    EXPECT_EQ(CAD_CALL(e.host, initialize)(nullptr, nullptr, nullptr, 0x700), 0);
    EXPECT_TRUE(e.ui.messageBoxes().empty());
    EXPECT_EQ(CAD_CALL(e.host, initialize)(nullptr, nullptr, nullptr, 0x701), -1);
    ASSERT_EQ(e.ui.messageBoxes().size(), 1u);
    EXPECT_EQ(e.ui.messageBoxes()[0].text, "vyx3ustn lib: version must be 7.0.0");
    EXPECT_EQ(e.ui.messageBoxes()[0].caption, "ERROR");
    // The mask 0xF0 keeps only the icon bits of the box type, so the buttons the box offers don't
    // affect the check.
    EXPECT_EQ(e.ui.messageBoxes()[0].type & 0xF0, plat::MB_ICONERROR);
}

TEST(UstnModule, BindsEverythingAndGivesTheRequestsItsOwnFields)
{
    Editor e;
    ASSERT_EQ(e.loaded, 0);
    // Both fields are -2, so the module's attempt to start the desktop changes nothing. The start
    // counter goes to 1 on the first call and has to stay there on the second, while no request
    // goes out.
    e.host.api->running = e.host.api->runningAfterStart = -2;
    char buffer[VYX3USTN_PATH_SIZE] = {};
    EXPECT_EQ(CAD_CALL(e.host, vyx3ustn_dlmStartUpDo)(buffer), VYX3USTN_NOT_HANDLED) << "desktop not running";
    EXPECT_EQ(e.host.api->starts, 1);
    EXPECT_EQ(CAD_CALL(e.host, vyx3ustn_dlmStartUpDo)(buffer), VYX3USTN_NOT_HANDLED);
    EXPECT_EQ(e.host.api->starts, 1) << "the start-up prompt runs once per process";
    EXPECT_TRUE(e.host.api->requests.empty());

    // The desktop counts as running from here on, without a reload of the module. The first
    // request recorded must therefore be the one from the library selection, which is why at(0) is
    // read.
    e.host.api->running = 0;
    CAD_CALL(e.host, vyx3ustn_dlmLibrarySelect)(buffer);
    const VyxAppIntOperation& op = e.host.api->requests.at(0).op;
    EXPECT_EQ(op.callFlags & 1u, 1u);
    EXPECT_EQ(op.appType, 2);
    EXPECT_STREQ(op.achAppName, "MicroStation");
    EXPECT_EQ(op.hWndParent, e.window.handle().id);
}

TEST(UstnModule, AMissingEntryPointLeavesTheModuleUnbound)
{
    // A library of the suite's name without the suite's entry points.
    Editor e({.scriptedApi = true, .editorLibrary = true});
    // The module is bound by the Editor's constructor, so it has to be unloaded before the
    // replacement library can be tried. The next load then finds a file of the expected name whose
    // exports don't fit and returns E_FAIL.
    CAD_CALL(e.host, vyx3ustn_dlmUnloadLibraryCalls)();
    fs::copy_file(cadtest::fake("libUSTATION.so"), e.host.folder() / "libQanMsg.so");
    EXPECT_EQ(CAD_CALL(e.host, vyx3ustn_dlmLoadLibraryCalls)(), static_cast<int32_t>(E_FAIL));
    char buffer[VYX3USTN_PATH_SIZE] = "/x/plan.dgn";
    // Each command has its own quiet answer while unbound: not handled for the open, -2 for the
    // running check and 0 for the command dialog. The last differs from a bound module without a
    // desktop, which shows a message.
    EXPECT_EQ(CAD_CALL(e.host, vyx3ustn_dlmCmdFileOpen)(buffer, ""), VYX3USTN_NOT_HANDLED);
    EXPECT_EQ(CAD_CALL(e.host, vyx3ustn_dlmIsRunning)(), -2);
    EXPECT_EQ(CAD_CALL(e.host, vyx3ustn_dlmCmdVyxCommand)("/x/plan.dgn"), 0);
    EXPECT_TRUE(e.host.api->requests.empty());
    EXPECT_TRUE(e.ui.messageBoxes().empty()) << "an unbound module has nothing to say";
}

TEST(UstnModule, LibraryOpenCodes)
{
    // The two files are made once and shared by all rows, because none of the rows removes them.
    // gone.dgn is deliberately not created, which gives the row where the library names a file
    // that isn't on disk.
    const fs::path folder = qantest::freshFolder("open");
    const std::string fetched = touch(folder / "fetched.dgn").string();
    const std::string local = touch(folder / "local.dgn").string();
    // Each row scripts the replies to successive checkout requests. Code 5 is the not-handled
    // result, 11 means there is nothing to open, 12 a fetched file and 13 the given local file.
    // Status 3 gives 5 although a path came with it, so the status decides before the path does.
    // Option bit 1 stops the request altogether, and option bit 2 adds 0x20 to the request flags:
    // 0x0b becomes 0x2b.
    const struct Case {
        const char* what;
        int32_t running;
        uint32_t optFlags;
        std::vector<std::pair<int32_t, std::string>> answers;   // status and path of each request
        std::string given;
        int code;
        std::string buffer;
        uint32_t opFlags;
    } cases[] = {
        {"desktop not running", -2, 0, {}, "", 5, "", 0},
        {"open through the library off", 0, 1, {}, "", 5, "", 0},
        {"the host opens the file itself", 0, 0, {{3, fetched}}, "", 5, "", 0x0b},
        {"failed", 0, 0, {{-1, ""}}, "", 5, "", 0x0b},
        {"nothing chosen, the given file exists", 0, 0, {{0, ""}}, local, 13, local, 0x0b},
        {"nothing chosen, nothing given", 0, 0, {{0, ""}}, "", 11, "", 0x0b},
        {"fetched", 0, 2, {{0, fetched}}, "", 12, fetched, 0x2b},
        {"fetched but not there", 0, 0, {{0, (folder / "gone.dgn").string()}}, "", 5, "", 0x0b},
        {"wrong file type twice, then fetched", 0, 0, {{-5, ""}, {-5, ""}, {0, fetched}}, "", 12, fetched, 0x0b},
    };
    for (const Case& c : cases) {
        Editor e;
        // Both values are set so that a start of the desktop during the call can't turn the -2 row
        // into a running one.
        e.host.api->running = e.host.api->runningAfterStart = c.running;
        e.host.api->optFlags = c.optFlags;
        std::size_t n = 0;
        // Replies are used up one per checkout. In the row with two wrong types, status -5 makes
        // the module ask again, so three requests take n from 0 to 3. An empty path leaves the
        // document list of the request as the module sent it.
        e.host.api->answer = [&](VyxAppIntOperation& op) {
            if (op.opCmd != vyxAppIntOpCmdCheckout || n >= c.answers.size())
                return;
            const auto& [status, path] = c.answers[n++];
            op.opStatus = status;
            const std::vector<std::string> paths{path};
            if (!path.empty())
                e.host.replace(&op, &paths, nullptr);
        };
        char buffer[VYX3USTN_PATH_SIZE] = {};
        // The buffer is zeroed and at most its size minus one is copied, so the path is terminated
        // whatever its length.
        std::strncpy(buffer, c.given.c_str(), sizeof buffer - 1);
        EXPECT_EQ(CAD_CALL(e.host, vyx3ustn_dlmStartUpDo)(buffer), c.code) << c.what;
        // Only 12 and 13 name a file for the editor to open, so the buffer is compared for these
        // two alone.
        if (c.code == 12 || c.code == 13) {
            EXPECT_EQ(std::string(buffer), c.buffer) << c.what;
        }
        EXPECT_EQ(n, c.answers.size()) << c.what << ": asked again while the type was wrong";
        if (!c.answers.empty()) {
            // The last checkout is examined, so after the retries it is the third request whose
            // flags are checked. The file specification is empty even in the row where a local
            // file was given.
            const auto& r = e.last(vyxAppIntOpCmdCheckout);
            EXPECT_EQ(r.op.u.doc.opFlags, c.opFlags) << c.what;
            EXPECT_EQ(r.op.u.doc.maxDocs, 1u) << c.what;
            EXPECT_STREQ(r.op.u.doc.achFileSpec, "") << c.what;
        }
        if (c.code == 12) {
            EXPECT_EQ(e.host.api->settingsReadFor.back(), fetched + "||2") << "settings of the file's library";
        }
    }
}

TEST(UstnModule, CloseHandsTheFileOverByTrackingAndTheCloseOption)
{
    // The numbers in cmds are request codes in the order sent. 20 asks for the tracked library, 16
    // for the close option and 23 for a library; 7 checks the file in and 1 adds it. A known
    // library, tracked or given, skips the question. Option 2 still sends request 1, with an empty
    // library name, and the file is gone afterwards. Option bit 4 suppresses even the tracking
    // lookup.
    const struct Case {
        const char* what;
        std::string tracked;
        const char* library;
        int choice;
        const char* chosen;
        uint32_t optFlags;
        std::vector<int32_t> cmds;
        std::string addedTo;
        bool deleted;
    } cases[] = {
        {"a tracked file is checked in", "Drawings", "", 0, "", 0, {20, 7}, "", false},
        {"a library given: added there", "", "Plans", 0, "", 0, {20, 1}, "Plans", false},
        {"close option 1: the library chosen", "", "", 1, "Drawings", 0, {20, 16, 23, 1}, "Drawings", false},
        {"close option 2: deleted, nothing added", "", "", 2, "", 0, {20, 16, 1}, "", true},
        {"hand-over off", "Drawings", "", 0, "", 4, {}, "", false},
    };
    for (const Case& c : cases) {
        Editor e;
        e.host.api->optFlags = c.optFlags;
        // Every row gets a new folder and file, since the row with option 2 deletes its file and
        // would otherwise spoil the next one.
        const std::string file = touch(qantest::freshFolder("close") / "plan.dgn").string();
        // One function plays the client for all rows. It fills in only the field that belongs to
        // the request at hand, so a row that never asks for the close option isn't affected by its
        // choice value.
        e.host.api->answer = [&](VyxAppIntOperation& op) {
            if (op.opCmd == vyxAppIntOpCmdGetTrackingValue && text(op.u.tracking.achValueName) == "VYXLibraryName")
                vyxutil_utlSafeStrcpy(op.u.tracking.achValue, sizeof op.u.tracking.achValue, c.tracked.c_str());
            if (op.opCmd == vyxAppIntOpCmdAskAddOption)
                op.u.doc.closeChoice = c.choice;
            if (op.opCmd == vyxAppIntOpCmdLibrarySelect)
                vyxutil_utlSafeStrcpy(op.u.library.achLibrary, sizeof op.u.library.achLibrary, c.chosen);
        };
        char buffer[VYX3USTN_PATH_SIZE] = {};
        std::strcpy(buffer, file.c_str());
        // Then the library open, where nothing is chosen: the file stays open when it is there.
        EXPECT_EQ(CAD_CALL(e.host, vyx3ustn_dlmCmdCloseDesign)(buffer, c.library),
                  c.deleted ? VYX3USTN_NOTHING_TO_OPEN : VYX3USTN_OPEN_LOCAL)
            << c.what;
        std::vector<int32_t> cmds = e.opCmds();
        if (!cmds.empty() && cmds.back() == vyxAppIntOpCmdCheckout)
            cmds.pop_back();   // the library open that follows
        EXPECT_EQ(cmds, c.cmds) << c.what;
        // Both sides are booleans: the file must be missing exactly when the row says deleted, so
        // a file removed by mistake fails the test as well.
        EXPECT_EQ(!fs::exists(file), c.deleted) << c.what;
        // With the hand-over off there is no request to look up, and cmds.back() on an empty list
        // would be undefined.
        if (c.cmds.empty())
            continue;
        // The last code of the row is the request that hands the file over. An add carries the
        // library and flag 0x20, a check-in flag 0x10; both carry the one document with its full
        // path.
        const FakeApiRequest& handed = e.last(c.cmds.back());
        ASSERT_EQ(handed.documents.size(), 1u) << c.what;
        EXPECT_EQ(text(handed.documents[0].achFileSpec), file) << c.what;
        EXPECT_EQ(handed.documents[0].hostDocCode, 1) << c.what;
        if (c.cmds.back() == vyxAppIntOpCmdAddDocument) {
            EXPECT_EQ(text(handed.documents[0].achLibrary), c.addedTo) << c.what;
            EXPECT_EQ(handed.op.u.doc.opFlags, 0x20u) << c.what;
        } else {
            EXPECT_EQ(handed.op.u.doc.opFlags, 0x10u) << c.what;
        }
        if (c.choice) {
            const FakeApiRequest& asked = e.last(vyxAppIntOpCmdAskAddOption);
            EXPECT_EQ(asked.op.u.doc.closeReason, 1);
            EXPECT_EQ(asked.op.u.doc.opFlags, 0x02u) << "mode 1 asks";
        }
    }
}

TEST(UstnModule, CopyFromTheLibraryListsTheFilesThatCameEachMarked)
{
    Editor e;
    const fs::path folder = qantest::freshFolder("copy");
    const std::vector<std::string> paths{touch(folder / "a.dgn").string(), (folder / "missing.dgn").string(),
                                         touch(folder / "c.dgn").string()};
    e.host.api->answer = [&](VyxAppIntOperation& op) {
        if (op.opCmd == vyxAppIntOpCmdCopy)
            e.host.replace(&op, &paths, nullptr);
    };
    // There is room for three entries of 262 characters and a final terminator. The '?' filling
    // means the terminator that ends the list has to come from the module and not from memory that
    // was zero already.
    std::vector<char> list(3 * 262 + 1, '?');
    EXPECT_EQ(CAD_CALL(e.host, vyx3ustn_dlmCmdFileCopyFromLibrary)("/work/plans/main.dgn", list.data(), 3), 0);
    // The file that isn't on disk is left out, and 0x03 follows each path, the last one included.
    // Three paths in, of which two exist, give two marks.
    EXPECT_EQ(std::string(list.data()), paths[0] + "\x03" + paths[2] + "\x03");
    const FakeApiRequest& r = e.last(vyxAppIntOpCmdCopy);
    EXPECT_EQ(r.op.u.doc.opFlags, 0x08u);
    EXPECT_EQ(r.op.u.doc.maxDocs, 3u);
    // The prompt carries the folder of the open design with its closing slash:
    // /work/plans/main.dgn becomes /work/plans/.
    EXPECT_STREQ(r.op.u.doc.achPrompt, "/work/plans/");

    // The answer set above still serves, because placing a cell also sends a copy request. The old
    // content shows that the result really is written.
    char out[VYX3USTN_PATH_SIZE] = "old";
    EXPECT_EQ(CAD_CALL(e.host, vyx3ustn_dlmCmdPlaceCell)(out, "/work/cells/pipes.cel"), 0);
    EXPECT_EQ(std::string(out), paths[0]) << "the first local file that exists";
    EXPECT_STREQ(e.last(vyxAppIntOpCmdCopy).op.u.doc.achFileSpec, "CEL!");
    EXPECT_EQ(e.last(vyxAppIntOpCmdCopy).op.u.doc.opFlags, 0x0eu);
}

TEST(UstnModule, SwitchedOffCommandsSay16451AndRequestNothing)
{
    // Each row switches off a single command by its own bit and runs only that command. The runs
    // take the host as an argument, since each row has a fresh one. The result is 0 although
    // nothing was done, so the message box and the empty request list are what tell the
    // difference.
    const struct Case {
        const char* what;
        uint32_t bit;
        std::function<int(Host&)> run;
    } cases[] = {
        {"place cell", 1, [](Host& h) { char o[261]; return CAD_CALL(h, vyx3ustn_dlmCmdPlaceCell)(o, "/c/a.cel"); }},
        {"attach reference", 2,
         [](Host& h) { char o[261]; return CAD_CALL(h, vyx3ustn_dlmCmdAttachReference)(o, "/c/r.dgn"); }},
        {"copy", 4,
         [](Host& h) { char o[800]; return CAD_CALL(h, vyx3ustn_dlmCmdFileCopyFromLibrary)("/c/a.dgn", o, 2); }},
        {"update", 8, [](Host& h) { return CAD_CALL(h, vyx3ustn_dlmCmdVyxUpdate)("/c/a.dgn"); }},
    };
    for (const Case& c : cases) {
        Editor e;
        e.host.api->cmdFlags = c.bit;
        // The reply has to be scripted before the command runs, because the box opens inside the
        // call.
        e.ui.answerMessageBoxes(plat::IDOK);
        EXPECT_EQ(c.run(e.host), 0) << c.what;
        ASSERT_EQ(e.ui.messageBoxes().size(), 1u) << c.what;
        EXPECT_EQ(e.ui.messageBoxes()[0].text, "This command has been switched off for the library.") << c.what;
        EXPECT_EQ(e.ui.messageBoxes()[0].caption, "Document Management") << c.what;
        EXPECT_TRUE(e.host.api->requests.empty()) << c.what;
    }
    // The second half needs a new Editor: the commands are all switched on here, but the desktop
    // can't be reached, and that has a message of its own.
    Editor e;
    e.host.api->running = e.host.api->runningAfterStart = -2;
    e.ui.answerMessageBoxes(plat::IDOK);
    EXPECT_EQ(CAD_CALL(e.host, vyx3ustn_dlmCmdVyxCommand)("/c/a.dgn"), 0);
    ASSERT_EQ(e.ui.messageBoxes().size(), 1u);
    EXPECT_EQ(e.ui.messageBoxes()[0].text, "The document-management desktop is not running. Start it and try again.");
    EXPECT_EQ(CAD_CALL(e.host, vyx3ustn_dlmCmdVyxCommand)(""), 0) << "no file: nothing at all";
    EXPECT_EQ(e.ui.messageBoxes().size(), 1u);
}

TEST(UstnModule, ReadsItsCommandsFromTheSettingsFileBesideIt)
{
    Editor e;
    char out[257] = "x";
    // This call has to come before the settings file is written, as it checks the case without
    // one.
    EXPECT_EQ(CAD_CALL(e.host, vyx3ustn_dlmReadAutoCommandFromIni)(out, 0, 1), static_cast<int32_t>(E_FAIL))
        << "no settings file";
    e.host.write("qanustn.ini",
                 "[AutoCommands]\r\nStartup_1=mdl load qanustn\r\nExit_2=\r\n[MdlApp_plant.ma]\r\nOnOpen=keyin x\r\n");
    // Kind 0 with number 1 finds Startup_1; the other rows have no command to give. Their order
    // matters: out still holds the first row's text when the second starts, so the empty string
    // expected there shows that a failed read clears the buffer.
    const struct {
        int kind, n;
        int32_t result;
        const char* value;
    } cases[] = {{0, 1, 0, "mdl load qanustn"}, {2, 2, E_FAIL, ""}, {1, 1, E_FAIL, ""}, {3, 1, E_FAIL, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(CAD_CALL(e.host, vyx3ustn_dlmReadAutoCommandFromIni)(out, c.kind, c.n), c.result) << c.kind << c.n;
        EXPECT_STREQ(out, c.value);
    }
    // The section is found by the application's file name without its folder:
    // /opt/ustn/mdlapps/plant.ma leads to [MdlApp_plant.ma].
    EXPECT_EQ(CAD_CALL(e.host, vyx3ustn_dlmReadMdlAppCommandFromIni)(out, "/opt/ustn/mdlapps/plant.ma", "OnOpen"), 0);
    EXPECT_STREQ(out, "keyin x");
}

// ---- property exchange over design files ----------------------------------------------------

using cadftest::Bytes;
using cadtest::Drawing;
using cadtest::drawing;
using cadtest::kNodeNumberAt;
using cadtest::r50;
using cadtest::forEachElement;
using cadtest::tagValues;

// The text of every node of the file by its number, as the MDL library reads it back.
std::map<int, std::string> nodeTexts(const fs::path& file)
{
    std::map<int, std::string> texts;
    // The value -1 means that no node is open. Texts met in that state belong to no node and are
    // passed over.
    int number = -1;
    forEachElement(file, [&](const uint8_t* e) {
        if (cadf::elementType(e) == cadf::kTypeTextNode) {
            number = cadf::word(e + kNodeNumberAt);
            // Merely naming the key creates an entry with an empty string. A node without any text
            // thus still appears in the result, which the "empty" case of the tests relies on.
            texts[number];
        } else if (cadf::elementType(e) == cadf::kTypeText && (e[0] & cadf::kComponentBit) && number >= 0) {
            // A node may hold several text components, so their characters are joined in file
            // order. The length comes from the element's count byte, since the characters are not
            // read as a terminated string.
            texts[number] += std::string(reinterpret_cast<const char*>(e + cadf::kText2dCharacters),
                                         e[cadf::kText2dCount]);
        } else if (!(e[0] & cadf::kComponentBit)) {
            // An element that is neither a node nor a component ends the node, so a text further
            // on isn't credited to it.
            number = -1;
        }
    });
    return texts;
}

// A property-exchange configuration of the editor with its entries.
struct Mapping {
    uint32_t direction;   // 1 design to library, 2 library to design, 3 both
    uint32_t valueMode;
    bool textNodes;
    const char* valueSpec;
    const char* cellName;
    const char* tagSpec;
};

// Builds the record as raw bytes, the form in which the scripted API hands it out. The bytes start
// at zero, so entries beyond the given mappings stay empty. There must be no more mappings than
// the record has entries.
std::vector<unsigned char> exchangeRecord(uint32_t exchangeMode, std::initializer_list<Mapping> mappings)
{
    std::vector<unsigned char> record(sizeof(ProfUpdateCfg), 0);
    auto* cfg = reinterpret_cast<ProfUpdateCfg*>(record.data());
    // The mode sits above bit 5: mode 2 gives 2 | 64 = 66 and mode 1 gives 2 | 32 = 34. In these
    // tests mode 1 asks before each change and mode 2 works without questions.
    cfg->dwFlags = 2 | (exchangeMode << 5);
    std::size_t i = 0;
    for (const Mapping& m : mappings) {
        ProfileUpdateEntry& e = cfg->entries[i++];
        // The direction takes the low bits and the value mode starts at bit 3. Library to design
        // with appending is 2 | (1 << 3) = 10.
        e.dwFlags = m.direction | (m.valueMode << 3);
        e.dwFlags2 = m.textNodes ? 1 : 0;
        vyxutil_utlSafeStrcpy(e.achText1, sizeof e.achText1, m.valueSpec);
        vyxutil_utlSafeStrcpy(e.achText2, sizeof e.achText2, m.cellName);
        vyxutil_utlSafeStrcpy(e.achText3, sizeof e.achText3, m.tagSpec);
    }
    return record;
}

// The profile the client fills on request 19.
void fillProfile(VyxAppIntOperation& op, const std::map<std::string, std::string>& values, Host& host)
{
    // Other requests pass through untouched, so an answer function can call this first for every
    // request and then deal with its own.
    if (op.opCmd != vyxAppIntOpCmdGetProfile)
        return;
    (void)host;
    VyxAppIntDoc* entry = static_cast<VyxAppIntDoc*>(
        vyxutil_utlVyxListItem(reinterpret_cast<utlVyxList*>(&op.docList), 0, sizeof(VyxAppIntDoc)));
    ASSERT_TRUE(entry);
    // The entry carries the identifier of a slot and not an address, so the object has to be
    // looked up through the slot. ASSERT_TRUE leaves only this function on failure, which it can
    // do because the function returns void.
    DmObj* profile = plat::Slot<DmObj>::fromId(entry->pProfile).get();
    ASSERT_TRUE(profile);
    // The old content is freed before the object is set up again. Afterwards the profile holds
    // exactly the attributes given in values.
    vyxdmobj_ObjectFree(profile);
    vyxdmobj_ObjectInitialize(profile, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocProfile, nullptr);
    for (const auto& [name, value] : values) {
        ProfileAttr attr{};
        vyxutil_utlSafeStrcpy(attr.achName, sizeof attr.achName, name.c_str());
        // The size is set first because the next call uses it to allocate the value.
        attr.lValueSize = 64;
        vyxdmobj_ProfileAttrAllocAndAssignString(&attr.pchValue, attr.lValueSize, value.c_str());
        vyxdmobj_ProfileAttrListAddAttr(&reinterpret_cast<DocProfileHoldfast*>(profile)->attributes, &attr);
    }
}

// The counter is global because the callback is handed over as a plain function address and can
// carry no state. A test that compares it sets it to 0 first.
int g_tagReleases = 0;
// The module passes the address of the string pointer, not the string itself. That lets the
// callback free the text and also clear the caller's pointer.
intptr_t releaseTagString(intptr_t address, intptr_t)
{
    char** s = reinterpret_cast<char**>(address);
    std::free(*s);
    *s = nullptr;
    ++g_tagReleases;
    return 0;
}
// The text callback has nothing to do here; that it was called is seen in the fake editor's log.
intptr_t textHook(intptr_t, intptr_t) { return 0; }

// An Editor with a drawing open in it. The base is built first, so the host exists by the time the
// constructor enters the drawing's path as the active file.
struct Exchange : Editor {
    explicit Exchange(const Drawing& d) : drawing(d) { host.editor->activeFile = d.path.string(); }
    // Direction 1 writes the library's values into the design, 0 reads the design into a profile.
    // An entry takes part when its own direction allows it, so 3 works for both.
    int run(int direction)
    {
        return CAD_CALL(host, vyx3ustn_dlmPropertyExchange)(direction, 0, drawing.path.c_str(), "Drawings",
                                                             reinterpret_cast<void*>(&releaseTagString),
                                                             reinterpret_cast<void*>(&textHook));
    }
    Drawing drawing;
};

TEST(UstnExchange, TextNodesOfTheNodeListGetTheValueByItsMode)
{
    // The same value is applied in three modes. Replacing gives "P-100", appending puts it
    // directly after the old text ("first" becomes "firstP-100"), and the third mode clears the
    // node and ignores the value.
    const struct Case {
        const char* what;
        uint32_t mode;
        std::map<int, std::string> expected;
    } cases[] = {
        {"replace", 0, {{1, "P-100"}, {2, "second"}, {3, "P-100"}}},
        {"append", 1, {{1, "firstP-100"}, {2, "second"}, {3, "thirdP-100"}}},
        {"empty", 2, {{1, ""}, {2, "second"}, {3, ""}}},
    };
    for (const Case& c : cases) {
        Exchange x(drawing({{1, "first"}, {2, "second"}, {3, "third"}}));
        // The node list holds numbers between percent signs, separated by commas, so %1%,%3%
        // selects nodes 1 and 3.
        x.host.api->exchanges = {{"Title block", exchangeRecord(2, {{2, c.mode, true, "%Number%", "", "%1%,%3%"}})}};
        x.host.api->answer = [&](VyxAppIntOperation& op) { fillProfile(op, {{"Number", "P-100"}}, x.host); };
        EXPECT_EQ(x.run(1), 0) << c.what;
        EXPECT_EQ(nodeTexts(x.drawing.path), c.expected)
            << c.what << ": node 2 is not in the node list and is left as it was";
        const std::vector<int32_t> cmds = x.opCmds();
        // The profile is fetched once for the exchange, even though two nodes take their value
        // from it.
        EXPECT_EQ(std::count(cmds.begin(), cmds.end(), vyxAppIntOpCmdGetProfile), 1) << c.what;
        EXPECT_EQ(std::count(x.host.editor->log.begin(), x.host.editor->log.end(), std::string("call 1")), 2)
            << c.what << ": the text callback around each replacement";
    }
}

TEST(UstnExchange, ANodeOutsideTheNodeListDoesNotEndItsBatch)
{
    // More nodes than one scan batch holds: the scan comes back for the rest.
    std::map<int, std::string> nodes;
    for (int i = 1; i <= 60; ++i)
        nodes[i] = "n" + std::to_string(i);
    Exchange x(drawing(nodes));
    x.host.api->exchanges = {{"Numbers", exchangeRecord(2, {{3, 0, true, "%Number%", "", "%2%,%55%"}})}};
    x.host.api->answer = [&](VyxAppIntOperation& op) { fillProfile(op, {{"Number", "X"}}, x.host); };
    EXPECT_EQ(x.run(1), 0);
    const auto texts = nodeTexts(x.drawing.path);
    // Node 2 comes early and node 55 late, so a scan that stopped at the first batch or at an
    // unlisted node would miss the second. The neighbours 1 and 3 show that nothing else was
    // written.
    EXPECT_EQ(texts.at(2), "X");
    EXPECT_EQ(texts.at(55), "X");
    EXPECT_EQ(texts.at(1), "n1");
    EXPECT_EQ(texts.at(3), "n3");
    EXPECT_GE(x.host.editor->scans, 2);
}

TEST(UstnExchange, YesToAllStopsTheQuestionsAndNoneEndsTheExchange)
{
    // Three nodes are mapped. A plain yes is asked for each of them, while "yes to all" and "none"
    // settle the matter with the first question: the one changes all three, the other leaves all
    // three alone.
    const struct Case {
        const char* what;
        int answer;
        std::size_t questions;
        std::map<int, std::string> expected;
    } cases[] = {
        {"yes to all", VYXDMMSG_IDC_YES_TO_ALL, 1, {{1, "V"}, {2, "V"}, {3, "V"}}},
        {"none", VYXDMMSG_IDC_NONE, 1, {{1, "a"}, {2, "b"}, {3, "c"}}},
        {"yes", VYXDMMSG_IDC_YES, 3, {{1, "V"}, {2, "V"}, {3, "V"}}},
    };
    for (const Case& c : cases) {
        Exchange x(drawing({{1, "a"}, {2, "b"}, {3, "c"}}));
        // Mode 1 is what brings the questions; with mode 2 the dialog would not be expected at
        // all.
        x.host.api->exchanges = {{"Ask", exchangeRecord(1, {{2, 0, true, "%Title%", "", "%1%,%2%,%3%"}})}};
        x.host.api->answer = [&](VyxAppIntOperation& op) { fillProfile(op, {{"Title", "V"}}, x.host); };
        std::size_t questions = 0;
        x.ui.answer(1296, [&](plat::DialogDriver& d) {
            ++questions;
            d.press(c.answer);
        });
        // The result is 0 for "none" as well, so declining doesn't count as a failure.
        EXPECT_EQ(x.run(1), 0) << c.what;
        EXPECT_EQ(questions, c.questions) << c.what;
        EXPECT_EQ(nodeTexts(x.drawing.path), c.expected) << c.what;
    }
}

TEST(UstnExchange, ReadingFillsTheProfileThatTheCheckInCarries)
{
    Exchange x(drawing({{1, "Pump house"}, {2, "ignored"}}));
    x.host.api->exchanges = {{"Read", exchangeRecord(2, {{1, 0, true, "Title", "", "%1%"}})}};
    std::string assigned;
    x.host.api->answer = [&](VyxAppIntOperation& op) {
        // The profile starts with "old", so finding "Pump house" in it later can only come from
        // the drawing.
        fillProfile(op, {{"Title", "old"}}, x.host);
        // Every tracking question gets a library as its answer. The file then counts as tracked,
        // and the new-file command sends a check-in.
        if (op.opCmd == vyxAppIntOpCmdGetTrackingValue)
            vyxutil_utlSafeStrcpy(op.u.tracking.achValue, sizeof op.u.tracking.achValue, "Drawings");
        if (op.opCmd == vyxAppIntOpCmdCheckin) {
            auto* entry = static_cast<VyxAppIntDoc*>(
                vyxutil_utlVyxListItem(reinterpret_cast<utlVyxList*>(&op.docList), 0, sizeof(VyxAppIntDoc)));
            char value[64] = {};
            // The value is copied out while the request is being answered, because the profile is
            // reached only through the entry of this request.
            vyxdmobj_DocProfileGetAttrValue(value, sizeof value, "Title",
                                            plat::Slot<DmObj>::fromId(entry->pProfile).get());
            assigned = value;
        }
    };
    // The read has to come before the new-file command: the module holds the filled profile
    // between the two calls and attaches it to the next check-in.
    EXPECT_EQ(x.run(0), 0);
    EXPECT_EQ(nodeTexts(x.drawing.path).at(1), "Pump house") << "reading leaves the file as it was";
    EXPECT_EQ(CAD_CALL(x.host, vyx3ustn_dlmCmdNewFile)(x.drawing.path.c_str(), ""), 0);
    // This is checked before the second command, because each check-in writes assigned anew.
    EXPECT_EQ(assigned, "Pump house");
    EXPECT_EQ(x.last(vyxAppIntOpCmdCheckin).documents.at(0).pProfile != 0, true);
    EXPECT_EQ(CAD_CALL(x.host, vyx3ustn_dlmCmdNewFile)(x.drawing.path.c_str(), ""), 0);
    EXPECT_EQ(x.last(vyxAppIntOpCmdCheckin).documents.at(0).pProfile, 0u) << "handed over once";
}

TEST(UstnExchange, CellTagsAreWrittenAndReadByName)
{
    Exchange x(drawing({{1, "a"}}, {{"TITLE", "old title"}, {"OTHER", "kept"}}));
    // With textNodes off, the entry works on cells: the second text names the cell and the third
    // the tag in it.
    x.host.api->exchanges = {
        {"Cells", exchangeRecord(2, {{3, 0, false, "%Title%", "valve", "%TITLE%"}})}};
    x.host.api->answer = [&](VyxAppIntOperation& op) { fillProfile(op, {{"Title", "Valve 7"}}, x.host); };
    g_tagReleases = 0;
    EXPECT_EQ(x.run(1), 0);
    const auto tags = tagValues(x.drawing.path);
    EXPECT_EQ(tags.at("TITLE"), "Valve 7");
    EXPECT_EQ(tags.at("OTHER"), "kept");
    // Comparing with the number of strings the fake editor gave out catches both a string that was
    // kept and one that was released twice.
    EXPECT_EQ(g_tagReleases, x.host.editor->tagStringsOut) << "every tag string handed back for release";
}

TEST(UstnExchange, ReadingCellTagsFillsTheProfileThatTheCheckInCarries)
{
    Exchange x(drawing({{1, "a"}}, {{"TITLE", "Valve 9"}, {"OTHER", "not mapped"}}));
    x.host.api->exchanges = {
        {"Cells", exchangeRecord(2, {{1, 0, false, "%Title%", "valve", "%TITLE%"}})}};
    std::string assigned;
    x.host.api->answer = [&](VyxAppIntOperation& op) {
        // The library's value differs from the tag's, so the check-in shows which of the two won.
        fillProfile(op, {{"Title", "old"}}, x.host);
        if (op.opCmd == vyxAppIntOpCmdGetTrackingValue)
            vyxutil_utlSafeStrcpy(op.u.tracking.achValue, sizeof op.u.tracking.achValue, "Drawings");
        if (op.opCmd == vyxAppIntOpCmdCheckin) {
            auto* entry = static_cast<VyxAppIntDoc*>(
                vyxutil_utlVyxListItem(reinterpret_cast<utlVyxList*>(&op.docList), 0, sizeof(VyxAppIntDoc)));
            char value[64] = {};
            vyxdmobj_DocProfileGetAttrValue(value, sizeof value, "Title",
                                            plat::Slot<DmObj>::fromId(entry->pProfile).get());
            assigned = value;
        }
    };
    g_tagReleases = 0;
    EXPECT_EQ(x.run(0), 0);
    EXPECT_EQ(tagValues(x.drawing.path).at("TITLE"), "Valve 9") << "reading leaves the tags as they were";
    EXPECT_EQ(g_tagReleases, x.host.editor->tagStringsOut) << "every tag string handed back for release";
    EXPECT_EQ(CAD_CALL(x.host, vyx3ustn_dlmCmdNewFile)(x.drawing.path.c_str(), ""), 0);
    EXPECT_EQ(assigned, "Valve 9");
}

// The exchange a new library starts with, as the suite ships it: a drawing
// opened shows the library's title in its title block and keeps its
// drawer's name; on check-in title and drawer reach the library, no
// question asked.
TEST(UstnExchange, TheStarterLibrarysTitleBlockCarriesTitleAndDrawer)
{
    std::vector<unsigned char> shipped(sizeof(ProfUpdateCfg), 0);
    // The object is set up as an update configuration before the shipped definition is read into
    // it; the reader fills an object of a known type.
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(shipped.data()), vyxLibTypeHoldfastMgr,
                              vyxDmObjTypeProfUpdateCfg, nullptr);
    ASSERT_TRUE(qantest::readStarterObject(reinterpret_cast<DmObj*>(shipped.data()), "06_Drawing title block"));

    Exchange x(drawing({{1, "a"}}, {{"TITLE", "Pump house"}, {"DRAWN", "J. Keller"}}, "TITLE"));
    x.host.api->exchanges = {{"Drawing title block", shipped}};
    // The answer function refers to this map by reference, so changing it later changes what the
    // next profile request delivers.
    std::map<std::string, std::string> library = {{"DcTitle", "Pump house, rev. B"}, {"Author", "admin"}};
    std::map<std::string, std::string> checkedIn;
    x.host.api->answer = [&](VyxAppIntOperation& op) {
        fillProfile(op, library, x.host);
        if (op.opCmd == vyxAppIntOpCmdGetTrackingValue)
            vyxutil_utlSafeStrcpy(op.u.tracking.achValue, sizeof op.u.tracking.achValue, "Drawings");
        if (op.opCmd == vyxAppIntOpCmdCheckin) {
            auto* entry = static_cast<VyxAppIntDoc*>(
                vyxutil_utlVyxListItem(reinterpret_cast<utlVyxList*>(&op.docList), 0, sizeof(VyxAppIntDoc)));
            for (const char* name : {"DcTitle", "Author"}) {
                char value[64] = {};
                vyxdmobj_DocProfileGetAttrValue(value, sizeof value, name,
                                                plat::Slot<DmObj>::fromId(entry->pProfile).get());
                checkedIn[name] = value;
            }
        }
    };
    // Any question is a failure, but the dialog is still answered so that the test can go on to
    // its end and isn't left waiting.
    x.ui.answer(1296, [](plat::DialogDriver& d) { ADD_FAILURE() << "no question"; d.press(VYXDMMSG_IDC_NONE); });

    EXPECT_EQ(x.run(1), 0);
    auto tags = tagValues(x.drawing.path);
    EXPECT_EQ(tags.at("TITLE"), "Pump house, rev. B") << "the library's title in the drawing";
    EXPECT_EQ(tags.at("DRAWN"), "J. Keller") << "the drawer is the drawing's to say";

    // Both library values are now "old", so whatever reaches the check-in was read from the
    // drawing. The title expected there is the one the first exchange wrote into it, not the title
    // the drawing was made with.
    library = {{"DcTitle", "old"}, {"Author", "old"}};
    EXPECT_EQ(x.run(0), 0);
    EXPECT_EQ(CAD_CALL(x.host, vyx3ustn_dlmCmdNewFile)(x.drawing.path.c_str(), ""), 0);
    EXPECT_EQ(checkedIn, (std::map<std::string, std::string>{{"Author", "J. Keller"}, {"DcTitle", "Pump house, rev. B"}}));
}

TEST(UstnExchange, WithoutTheEditorsLibraryNothingIsExchanged)
{
    // A plain Editor is used because the constructor of Exchange writes through host.editor, which
    // belongs to the library left out here.
    Editor e({.scriptedApi = true, .editorLibrary = false});
    ASSERT_EQ(e.loaded, 0) << "the commands work without it";
    const Drawing d = drawing({{1, "a"}});
    e.host.api->exchanges = {{"T", exchangeRecord(2, {{2, 0, true, "x", "", "%1%"}})}};
    // The exchange returns 0 and asks for nothing, not even the profile, although a matching entry
    // is configured.
    EXPECT_EQ(CAD_CALL(e.host, vyx3ustn_dlmPropertyExchange)(1, 0, d.path.c_str(), "Drawings", nullptr, nullptr), 0);
    EXPECT_EQ(nodeTexts(d.path).at(1), "a");
    EXPECT_TRUE(e.host.api->requests.empty());
}

} // namespace

// ---- cross-checks ----------------------------------------------------------------------------

namespace crosscheck {

// What a command prints, run with an argument vector; the shell only sends
// the output to a file.
std::string outputOf(const std::vector<std::string>& argv, const fs::path& report)
{
    // The word "sh" fills $0, so the report path is $1; after the shift, "$@" is the command with
    // its arguments kept apart. Paths with spaces therefore need no quoting. exec puts the command
    // in the shell's place, so the exit code checked below is its own, and error output lands in
    // the same report.
    std::vector<std::string> shell{"/bin/sh", "-c", "out=\"$1\"; shift; exec \"$@\" > \"$out\" 2>&1", "sh",
                                   report.string()};
    shell.insert(shell.end(), argv.begin(), argv.end());
    plat::Process process;
    EXPECT_EQ(process.start(shell), 0u);
    EXPECT_TRUE(process.wait(30000));
    EXPECT_EQ(process.exitCode(), 0u) << argv.front();
    std::ifstream in(report, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace crosscheck

TEST(UstnCrossCheck, GdalReadsTheChangedTextNodes)
{
    // A missing tool fails the test instead of skipping it, and the message says how to get it.
    if (plat::searchPath("ogrinfo").empty())
        GTEST_FAIL() << "ogrinfo (gdal-bin) is not installed: run scripts/deps.sh";
    Exchange x(drawing({{1, "first"}, {2, "second"}, {3, "third"}}));
    x.host.api->exchanges = {{"Title block", exchangeRecord(2, {{2, 1, true, "%Number%", "", "%1%,%3%"}})}};
    x.host.api->answer = [&](VyxAppIntOperation& op) { fillProfile(op, {{"Number", "-rev B"}}, x.host); };
    ASSERT_EQ(x.run(1), 0);
    const std::string report = crosscheck::outputOf({"ogrinfo", "-ro", "-al", x.drawing.path.string()},
                                                    x.drawing.path.parent_path() / "ogrinfo.txt");
    std::vector<std::string> texts;
    for (const auto& m : qantest::allMatches(report, R"(Text \(String\) = (.*))"))
        texts.push_back(m[1]);
    // Sorting makes the comparison independent of the order in which the tool lists the elements.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"first-rev B", "second", "third-rev B"})) << report;
}

TEST(UstnCrossCheck, CellNamesInRadix50AsTheDecDefinitionHasThem)
{
    // The encoder of the fake editor library names the cells of the fixtures;
    // Python computes the same words from the character set of the definition.
    Editor e;
    // The encoder is fetched by name straight from the fake library in the host's folder, so the
    // module itself plays no part in this check.
    const auto toR50 = plat::moduleFunction<MDL_FN_cnvFromAsciiToR50>(
        plat::loadModule((e.host.folder() / "libUSTATION.so").c_str()), "mdlCnv_fromAsciiToR50");
    ASSERT_TRUE(toR50);
    const fs::path script = qantest::freshFolder("r50") / "r50.py";
    // The stream is a temporary that closes at the end of the statement, so the script is
    // completely written before Python starts.
    std::ofstream(script) << "import sys\n"
                             "SET = ' ABCDEFGHIJKLMNOPQRSTUVWXYZ$.%0123456789'\n"
                             "for name in sys.argv[1:]:\n"
                             "    name = name.ljust(6)[:6]\n"
                             "    words = [SET.index(name[i]) * 1600 + SET.index(name[i + 1]) * 40 + "
                             "SET.index(name[i + 2]) for i in (0, 3)]\n"
                             "    print(' '.join(str(w) for w in words))\n";
    // The names cover padding (five letters and one), the special characters, digits, and blanks
    // alone, which encode as 0 and 0. "A" gives 1 * 1600 = 1600 and 0.
    const std::vector<std::string> names{"VALVE", "A", "PIPE.1", "$%0.9Z", "      "};
    std::vector<std::string> argv{"python3", script.string()};
    argv.insert(argv.end(), names.begin(), names.end());
    std::istringstream python(crosscheck::outputOf(argv, script.parent_path() / "out.txt"));
    // Python prints two numbers for each name in the order of the arguments, so the names must be
    // walked in that same order.
    for (const std::string& name : names) {
        char padded[8];
        // The format pads to six characters and cuts after six, just as ljust(6)[:6] does in the
        // script. Six characters fill two words of three each.
        std::snprintf(padded, sizeof padded, "%-6.6s", name.c_str());
        uint16_t words[2] = {};
        toR50(6, padded, words);
        unsigned expected[2] = {};
        python >> expected[0] >> expected[1];
        EXPECT_EQ(words[0], expected[0]) << name;
        EXPECT_EQ(words[1], expected[1]) << name;
    }
    // Worked out by the definition: V is 22, A is 1 and L is 12, so 22 * 1600 + 1 * 40 + 12 =
    // 35252.
    EXPECT_EQ(r50("VAL"), 35252);   // the fixtures' own words agree with the definition
}
