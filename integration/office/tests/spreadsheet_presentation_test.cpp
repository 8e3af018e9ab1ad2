// integration/office/tests/spreadsheet_presentation_test.cpp — the
// spreadsheet's and the presentation program's response objects on the
// scripted host: registration, their connect and close rules, their inserts.

#include "integration/office/excel/excel9.h"
#include "integration/office/framework/readers.h"
#include "integration/office/framework/responseobject.h"
#include "integration/office/powerpoint/ppnt9.h"
#include "integration/office/word/word9.h"
#include "integration/office/tests/fakehost.h"

#include "platform/headless.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/winuser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <utility>

namespace {

using namespace fake;
namespace fs = std::filesystem;

using Strings = std::vector<std::string>;

// One host's object on the scripted host, with a tools bar of add and
// check in, and a right-click menu.
struct HostOnFake : ::testing::Test {
    // Boxes collect here for the whole test. freshHost() leaves them alone, so a test that runs
    // several hosts or cases takes a count first and compares against that.
    plat::HeadlessUi ui;
    FakeClient client;
    // Held by pointer so that freshHost() can swap in an empty application in the middle of a
    // test. A reference from app() or document() taken before the swap dangles after it.
    std::unique_ptr<FakeApplication> hostApp = std::make_unique<FakeApplication>();
    FakeApplication& app() { return *hostApp; }
    // A new host and no object yet, for the next host of a table.
    void freshHost()
    {
        // The object goes first, so that it is destroyed while the application it was connected to
        // still exists.
        response.reset();
        hostApp = std::make_unique<FakeApplication>();
        // Only the recorded operations are dropped. Menus, tracked files, queued answers and
        // earlier message boxes stay in place for the next host.
        client.seen.clear();
    }
    // Declared after the client and the host, so it is destroyed before them even when nothing
    // resets it.
    std::unique_ptr<AppResponse> response;
    fs::path folder;

    void SetUp() override
    {
        // The process id and the test's name keep test processes that run side by side out of each
        // other's files.
        folder = fs::temp_directory_path() / ("qan-office-hosts-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        // The menus have to stand before connect(), which turns them into bars on the host. Tests
        // then find a bar by its caption, "Library Tools", and not by the short name "Tools".
        client.defineMenu(0, 4, 0, "Tools", "Library Tools");
        client.addMenuItem("Tools", kEntryCommand, "Add to Library", kCmdAdd, {}, 1);
        client.addMenuItem("Tools", kEntryCommand, "Check In", kCmdCheckin, {}, 2);
        client.defineMenu(1, 2, 0, "Popup", "Library Popup");
        client.addMenuItem("Popup", kEntryCommand, "Check Out", 11, {}, 1);
    }
    void TearDown() override
    {
        // The object is dropped before its files are deleted. The error code overload keeps a
        // failed delete from throwing out of the teardown.
        response.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    void makeWordProcessor()
    {
        // The name is set on the fake host, not on the object: the object gets only the client's
        // interface here and meets the host in connect(). Tests later compare an operation's
        // appName with this name and also use it to tell the hosts apart.
        app().name_ = "Microsoft Word";
        response = std::make_unique<WordResponse>(client.api());
    }
    void makeSpreadsheet()
    {
        app().name_ = "Microsoft Excel";
        response = std::make_unique<ExcelResponse>(client.api());
    }
    void makePresentation()
    {
        app().name_ = "Microsoft PowerPoint";
        response = std::make_unique<PowerPointResponse>(client.api());
    }
    // Writes a real file, replacing one of the same name, and returns its full path. The stream is
    // a temporary that closes at the end of its statement, so the content is on disk before the
    // path is handed out.
    std::string file(const std::string& name)
    {
        const fs::path p = folder / name;
        std::ofstream(p) << "content";
        return p.string();
    }
    // Puts a document that has a file behind it into the host's list. A test that needs the host's
    // open event calls documentsOf.open() instead.
    FakeDocument& document(const std::string& name) { return app().addDocument(name, file(name)); }
    // A failed ASSERT leaves only this helper, not the test that called it. S_OK also says only
    // that the connection was accepted: with a login that times out it still comes back while
    // integrated() is false. Tests that need the bars therefore check integrated() themselves.
    void connect() { ASSERT_EQ(response->doBehavior(&app(), 0), S_OK); }
    // Ends the connection but keeps the object, so a test can call connect() again on the same one
    // and check what carries over.
    void disconnect() { response->doBehavior(nullptr, 4); }
    // Finds a button by the captions a person would see. A missing bar or button throws with its
    // name, which fails the test with a readable message instead of a null access.
    FakeControl& button(const std::string& bar, const std::string& caption)
    {
        FakeBar* b = app().bars.find(bar);
        if (!b)
            throw std::runtime_error("no bar " + bar);
        // The cast trusts that the item under this caption is a button and not another kind of
        // item. A null result stays null through the cast, so the check that follows still works.
        auto* c = static_cast<FakeControl*>(b->items.find(caption));
        if (!c)
            throw std::runtime_error("no button " + caption);
        return *c;
    }
    FakeControl& tool(const std::string& caption) { return button("Library Tools", caption); }
    // Bar and button are named by the numbers of the object's own texts, so these tests do not
    // repeat the wording. The object must exist before this is called.
    FakeControl& addOn(UINT text) { return button(response->text(13151), response->text(text)); }
    // Returns the texts of all boxes since the test began, oldest first, not only those of the
    // latest step.
    Strings boxTexts()
    {
        Strings out;
        for (const auto& b : ui.messageBoxes())
            out.push_back(b.text);
        return out;
    }
};

// ---- both hosts ----------------------------------------------------------------------------

TEST(HostRegistration, EachLibraryWritesItsKeysAndRemovesThem)
{
    const std::string root = "Software\\ORV\\Tq5 Corvane\\Office Addin\\";
    // Read once, before the loop, because the expected key name for the second host word depends
    // on the office found on this machine.
    const int major = office::installedOfficeMajor();
    struct Case {
        const char* module;
        const char* hostWord;
        const char* officeWord;
        const char* progId;
    } cases[] = {{"QanExcl9", "Excel", "Calc", "ORV.TLXQAN.Excel.AppResponse"},
                 {"QanPpnt9", "PowerPoint", "Impress", "ORV.TLXQAN.PowerPoint.AppResponse"}};
    for (const Case& c : cases) {
        // The library is loaded by name and driven through its two exported functions, the way a
        // registration tool would do it, rather than by calling its classes.
        plat::ModuleHandle module = plat::loadModule(c.module);
        ASSERT_TRUE(module) << c.module;
        auto registerServer = reinterpret_cast<HRESULT (*)()>(plat::moduleSymbol(module, "DllRegisterServer"));
        auto unregisterServer = reinterpret_cast<HRESULT (*)()>(plat::moduleSymbol(module, "DllUnregisterServer"));
        ASSERT_TRUE(registerServer && unregisterServer) << c.module;
        ASSERT_EQ(registerServer(), S_OK) << c.module;

        const std::string addinKey = std::string("Software\\Microsoft\\Office\\") + c.hostWord +
                                     "\\Addins\\ORV.TLXQAN.Office.Addin";
        EXPECT_EQ(plat::regReadDword(plat::HKEY_CURRENT_USER, addinKey.c_str(), "LoadBehavior"), 3u) << c.module;
        EXPECT_EQ(plat::regReadDword(plat::HKEY_CURRENT_USER, addinKey.c_str(), "CommandLineSafe"), 0u) << c.module;
        EXPECT_EQ(plat::regReadText(plat::HKEY_CURRENT_USER, addinKey.c_str(), "FriendlyName"),
                  "ORV TLXQAN Office Addin");
        // Four host names are expected per library. For the first row they are
        // Excel.Application.9, .10 and .11, and with an installed major version of 24 also
        // Calc.Application.24.
        Strings hosts;
        for (int v = 9; v <= 11; ++v)
            hosts.push_back(std::string(c.hostWord) + ".Application." + std::to_string(v));
        // A zero here would make the fourth name end in ".0", so the test stops before it looks
        // for a key that has no meaning.
        ASSERT_GT(major, 0) << "the installed office names its version";
        hosts.push_back(std::string(c.officeWord) + ".Application." + std::to_string(major));
        for (const std::string& h : hosts)
            EXPECT_EQ(plat::regReadText(plat::HKEY_CURRENT_USER, (root + h).c_str(), "ProgID"), c.progId) << h;
        // The program id must lead to a class, not merely stand as text under the host keys. The
        // same lookup must fail after the removal.
        CLSID clsid{};
        EXPECT_EQ(plat::clsidFromProgId(c.progId, &clsid), S_OK) << c.progId;

        // The reads that gave values above are repeated after the removal and must now find
        // nothing, over the same list of host names.
        ASSERT_EQ(unregisterServer(), S_OK) << c.module;
        EXPECT_FALSE(plat::regReadDword(plat::HKEY_CURRENT_USER, addinKey.c_str(), "LoadBehavior")) << c.module;
        for (const std::string& h : hosts)
            EXPECT_FALSE(plat::regReadText(plat::HKEY_CURRENT_USER, (root + h).c_str(), "ProgID")) << h;
        EXPECT_NE(plat::clsidFromProgId(c.progId, &clsid), S_OK) << c.progId << " is gone with its class";
        // Comes last because both function pointers point into the module and are invalid once it
        // is unloaded.
        plat::unloadModule(module);
    }
}

TEST_F(HostOnFake, EachFlowCarriesTheHostsTypeAndDocumentCode)
{
    struct Case {
        const char* host;
        // A pointer to the fixture's own setup method lets one loop body run for each host. It is
        // called on this test object with the ->* operator.
        void (HostOnFake::*make)();
        int32_t appType, docCode;
    } cases[] = {{"spreadsheet", &HostOnFake::makeSpreadsheet, vyxAppIntAppTypeSpreadsheet,
                  vyxAppIntHostDocSpreadsheet},
                 {"presentation", &HostOnFake::makePresentation, vyxAppIntAppTypePresentation,
                  vyxAppIntHostDocPresentation}};
    for (const Case& c : cases) {
        freshHost();
        (this->*c.make)();
        const std::string tracked = file("lib.x");
        client.tracked = {{tracked, "Default"}};
        // The presentation program integrates at connection only with no presentation open.
        FakeDocument* d = nullptr;
        // The order differs by host: the spreadsheet needs its workbook open before connect() in
        // order to integrate, while the presentation must be added afterwards. The pointer stays
        // null to mark the second case.
        if (c.appType == vyxAppIntAppTypeSpreadsheet)
            d = &app().addDocument("lib.x", tracked);
        connect();
        ASSERT_TRUE(response->integrated()) << c.host;
        if (!d)
            d = &app().addDocument("lib.x", tracked);
        // An unsaved change makes the check-in save the document before it writes the properties,
        // which is why two saves are expected before the close.
        d->saved_ = false;
        tool("Check In").click();
        const auto flows = client.flows();
        ASSERT_EQ(flows.size(), 1u) << c.host;
        EXPECT_EQ(flows[0].opCmd, vyxAppIntOpCmdCheckin) << c.host;
        EXPECT_EQ(flows[0].appType, c.appType) << c.host;
        EXPECT_EQ(flows[0].appName, app().name_) << c.host;
        EXPECT_EQ(flows[0].opFlags, 0u) << c.host << ": no check-in options";
        ASSERT_EQ(flows[0].docs.size(), 1u) << c.host;
        EXPECT_EQ(flows[0].docs[0].hostDocCode, c.docCode) << c.host;
        EXPECT_EQ(flows[0].docs[0].file, tracked) << c.host;
        EXPECT_EQ(d->calls, (Strings{"save", "save", "close"})) << c.host << ": changed, then the properties";
        disconnect();
    }
}

// The exchanges an add reads fill the new-document form from the document: a
// list that cannot be read leaves the form without them, and the host's log
// says so, where it once said nothing. (The word processor keeps no log of
// its own; the client's says why its read failed.)
TEST_F(HostOnFake, AnExchangeListThatCannotBeReadIsSaidInTheLog)
{
    constexpr std::string_view kSaid = "Failed to get the property exchange list of library [Default]";
    // Counts occurrences over all log files instead of looking for one. The logs outlive a single
    // host's pass, so the line from the first host is still there when the second runs, and only a
    // difference proves anything. If the log folder does not exist, the error code overload gives
    // an empty iteration and the count is 0.
    const auto timesSaid = [&] {
        std::size_t n = 0;
        std::error_code ec;
        for (const auto& f : fs::directory_iterator(plat::dataHome() + "/logs", ec)) {
            std::ifstream in(f.path());
            const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            for (std::size_t at = text.find(kSaid); at != std::string::npos; at = text.find(kSaid, at + 1))
                ++n;
        }
        return n;
    };
    // Deducing std::pair from its arguments turns both literals into const char*, so the two
    // entries have one type although the strings differ in length. The loop over a braced list
    // needs that.
    for (const auto& [host, make] : {std::pair{"spreadsheet", &HostOnFake::makeSpreadsheet},
                                     std::pair{"presentation", &HostOnFake::makePresentation}}) {
        freshHost();
        (this->*make)();
        // The successful read comes first as a control: it shows that the line is tied to the
        // failure and not written on each query. No connection is made, as queryExchanges() is
        // called on the bare object.
        client.exchangeListResult = 0;
        const std::size_t before = timesSaid();
        response->queryExchanges(2, "Default");
        EXPECT_EQ(timesSaid(), before) << host << ": a list read is no failure";
        client.exchangeListResult = static_cast<int32_t>(plat::E_FAIL);
        response->queryExchanges(2, "Default");
        // A failed read must leave an empty list, not what an earlier read left behind.
        EXPECT_EQ(response->exchangeCount(), 0) << host;
        EXPECT_EQ(timesSaid(), before + 1) << host << ": the failed read not in the log";
    }
}

// The name a person saved a document under goes to the library as it is or
// not at all: a line break or another control character in it is refused
// alike in every office host, and spaces and accents are the name's own.
TEST_F(HostOnFake, EveryOfficeHostRefusesANameTheLibraryCannotCarry)
{
    // Some literals are split in two because a hex escape takes in every hex digit that follows.
    // Unsplit, the "be" of "bersicht", the "b" of "break" and the "d" of "dash" would become part
    // of the escape before them. The accepted names sit close to refused ones on purpose: U+2013
    // is E2 80 93 and U+2028 is E2 80 A8, so a check of the first two bytes alone would refuse
    // both.
    const struct {
        const char* name;
        bool refused;
    } names[] = {{"two\nlines.odt", true},
                 {"carriage\rreturn.odt", true},
                 {"a\ttab.odt", true},
                 {"bell\x07.odt", true},
                 {"escape\x1b.odt", true},
                 {"delete\x7f.odt", true},
                 {"next\xC2\x85line.odt", true},           // U+0085, a control character and a line break
                 {"line\xE2\x80\xA8separator.odt", true},  // U+2028
                 {"para\xE2\x80\xA9graph.odt", true},      // U+2029
                 {"two words.odt", false},
                 {"\xC3\x9C" "bersicht caf\xC3\xA9.odt", false},
                 {"no\xC2\xA0" "break.odt", false},         // U+00A0 follows the control characters
                 {"en\xE2\x80\x93" "dash.odt", false}};     // U+2013 shares the separators' first bytes
    const struct {
        const char* host;
        void (HostOnFake::*make)();
    } hosts[] = {{"word processor", &HostOnFake::makeWordProcessor},
                 {"spreadsheet", &HostOnFake::makeSpreadsheet},
                 {"presentation", &HostOnFake::makePresentation}};
    // Three hosts times thirteen names gives 39 passes, each with a new host and a new object, so
    // no name can be affected by the one before it.
    for (const auto& h : hosts)
        for (const auto& n : names) {
            freshHost();
            (this->*h.make)();
            // The presentation program integrates at connection only with
            // nothing open; the others only with a document.
            const bool presentation = h.make == &HostOnFake::makePresentation;
            FakeDocument* d = presentation ? nullptr : &document(n.name);
            connect();
            ASSERT_TRUE(response->integrated()) << h.host;
            if (!d)
                d = &document(n.name);
            // Boxes from earlier passes are still in the list, so a refusal is measured as exactly
            // one box more than this count.
            const std::size_t boxes = ui.messageBoxes().size();
            tool("Add to Library").click();
            const auto flows = client.flows();
            // The add is searched for by command and file rather than expected at a fixed place,
            // because choosing the library is recorded as an operation of its own ahead of it. The
            // check for empty docs protects the access to the first document.
            const bool added = std::any_of(flows.begin(), flows.end(), [&](const SeenOperation& op) {
                return op.opCmd == vyxAppIntOpCmdAddDocument && !op.docs.empty() &&
                       op.docs[0].file == (folder / n.name).string();
            });
            EXPECT_EQ(added, !n.refused) << h.host << ": " << n.name;
            if (n.refused) {
                // This has to be an ASSERT, since the next statement reads the last box and needs
                // one to exist.
                ASSERT_EQ(ui.messageBoxes().size(), boxes + 1) << h.host << ": " << n.name;
                EXPECT_NE(ui.messageBoxes().back().text.find("holds a line break or another control character"),
                          std::string::npos)
                    << ui.messageBoxes().back().text;
                // The refusal comes before anything is sent: not even the library choice is
                // recorded, and the document stays open for the person to rename.
                EXPECT_TRUE(flows.empty()) << h.host << ": " << n.name;
                EXPECT_FALSE(d->closed) << h.host << ": " << n.name;
            }
            disconnect();
        }
}

TEST_F(HostOnFake, TheTakenOverFileOpenShowsTheHostsDialogOnlyForOtherFiles)
{
    for (void (HostOnFake::*make)() : {&HostOnFake::makeSpreadsheet, &HostOnFake::makePresentation}) {
        freshHost();
        (this->*make)();
        if (app().name_ == "Microsoft Excel")
            document("book.xlsx");   // the spreadsheet integrates with a workbook open
        connect();
        ASSERT_TRUE(response->integrated()) << app().name_;
        // This is a button on the host's own Standard bar, not on one that the menus define. Its
        // click() returns true when the host's default action was cancelled.
        FakeControl& open = button("Standard", "Open");
        const std::string chosen = file("chosen.x");
        // The two flags are independent. Cancel suppresses the host's dialog and still opens
        // nothing; success suppresses it and opens the file the library delivered; only the answer
        // to use the host's open lets the dialog through.
        struct Case {
            int32_t status;
            bool cancelDefault;   // false: the host's own dialog opens
            bool opened;
        } cases[] = {{vyxAppIntOpStatusUseHostOpen, false, false},
                     {vyxAppIntOpStatusCancel, true, false},
                     {vyxAppIntOpStatusSuccess, true, true}};
        for (const Case& c : cases) {
            app().opened.clear();
            client.seen.clear();
            // A path is supplied only with the success status, which is the value 0. The other
            // answers carry an empty one.
            client.openAnswers = {{c.status, c.status == 0 ? chosen : std::string()}};
            EXPECT_EQ(open.click(), c.cancelDefault) << app().name_ << " " << c.status;
            EXPECT_EQ(app().opened, c.opened ? Strings{chosen} : Strings{}) << app().name_ << " " << c.status;
            // One operation is recorded for each answer, also when the host's dialog is shown in
            // the end: the library is asked first.
            ASSERT_EQ(client.flows().size(), 1u);
            EXPECT_EQ(client.flows()[0].opCmd, vyxAppIntOpCmdCheckout);
            EXPECT_EQ(client.flows()[0].opFlags,
                      VYXAPPINT_OP_OPEN | VYXAPPINT_OP_SELECT | VYXAPPINT_OP_OTHER_FILES);
        }
        disconnect();
    }
}

// ---- the spreadsheet ------------------------------------------------------------------------

TEST_F(HostOnFake, AnAddinWorkbookIsNeverAskedAbout)
{
    makeSpreadsheet();
    // An ordinary workbook has to be open, or the spreadsheet would not integrate at connection
    // and the first half would test nothing.
    FakeDocument& user = document("book.xlsx");
    connect();
    ASSERT_TRUE(response->integrated());
    FakeDocument& addin = document("tools.xlam");
    addin.addin = true;
    addin.saved_ = false;
    addin.fullName_ = addin.name_;   // never saved, changed: would be asked about
    // False means that the close was not cancelled. The add-in workbook is changed and has no
    // folder in its full name, the state in which another workbook would bring up a question.
    EXPECT_FALSE(app().closeByUser(addin));
    EXPECT_TRUE(ui.messageBoxes().empty());
    EXPECT_TRUE(client.flows().empty());
    EXPECT_EQ(addin.calls, (Strings{"close"})) << "the host closes it as always";

    // Not integrated and never asked yet: still no question for an add-in.
    disconnect();
    // The login now times out, so connect() succeeds without integrating. That is the state in
    // which closing a workbook could bring up the question whether to integrate.
    client.login = vyxAppIntOpStatusTimeOut;
    connect();
    ASSERT_FALSE(response->integrated());
    FakeDocument& second = document("more.xlam");
    second.addin = true;
    app().closeByUser(second);
    EXPECT_TRUE(ui.messageBoxes().empty()) << "no integration question from an add-in's close";
    // The count stays at zero, so the add-in's close has not used up a question meant for a real
    // workbook.
    EXPECT_EQ(response->integratePromptCount(), 0);
    (void)user;
}

TEST_F(HostOnFake, ANeverSavedWorkbookIsSavedBeforeItIsAdded)
{
    makeSpreadsheet();
    // A saved workbook is opened only to let the object integrate. The cases add their own unsaved
    // ones later.
    document("other.xlsx");
    connect();
    struct Case {
        const char* what;
        bool saveFails;
        // The path the host's save ends up with. An empty string stands for a person who cancels
        // the file choice.
        std::string saveAsFile;
        bool added;
        // Defaults to true, so only the row for an untouched workbook has to name it.
        bool changed = true;
    } cases[] = {{"saved under a name", false, file("Book1.xlsx"), true},
                 {"never changed: still saved under a name first", false, file("Book1.xlsx"), true, false},
                 {"the save fails", true, "", false},
                 {"the file choice is cancelled", false, "", false}};
    for (const Case& c : cases) {
        client.seen.clear();
        // Name and full name are the same, without a folder, which is how a workbook that was
        // never saved looks.
        FakeDocument& d = app().addDocument("Book1", "Book1");
        d.saved_ = !c.changed;
        d.saveFails = c.saveFails;
        d.saveAsFile = c.saveAsFile;
        tool("Add to Library").click();
        const auto flows = client.flows();
        if (!c.added) {
            // The library is chosen (and asked whether it takes the add)
            // before the save asks where; nothing reaches it.
            ASSERT_EQ(flows.size(), 1u) << c.what;
            EXPECT_EQ(flows[0].opCmd, vyxAppIntOpCmdLibrarySelect) << c.what;
            EXPECT_EQ(d.calls, (Strings{"save"})) << c.what;
            // A failed add leaves the workbook open, as its only call is the save. It is closed by
            // hand here so that it is out of the way when the next row adds its own Book1.
            d.closed = true;
            continue;
        }
        ASSERT_EQ(flows.size(), 2u) << c.what << ": the library choice, then the add";
        EXPECT_EQ(flows[0].opCmd, vyxAppIntOpCmdLibrarySelect);
        EXPECT_EQ(flows[1].opCmd, vyxAppIntOpCmdAddDocument);
        // The library must get the path chosen in the save, not the name "Book1" the workbook had
        // when the button was clicked.
        EXPECT_EQ(flows[1].docs.at(0).file, c.saveAsFile) << c.what;
        EXPECT_EQ(d.calls.front(), "save") << c.what;
    }
}

TEST_F(HostOnFake, TheSheetInsertIsOneAddAndTheLinkedOneReplacesItsEmbeddedObject)
{
    makeSpreadsheet();
    FakeDocument& book = document("book.xlsx");
    connect();
    const std::string chosen = file("plan.xlsx");
    // The second row is the long one: the file is embedded, then added again as a link, and the
    // first object is invoked to remove it, which leaves only the link. In the third row the
    // embedding fails, so the calls stop there and no link is tried.
    struct Case {
        UINT button;
        int32_t status;
        bool addFails;
        Strings calls;
    } cases[] = {
        {13152, vyxAppIntOpStatusSuccess, false, {"OLEObjects", "Add(" + chosen + ",embed)"}},
        {13153, vyxAppIntOpStatusSuccess, false,
         {"OLEObjects", "Add(" + chosen + ",embed)", "Add(" + chosen + ",link)", "#1.Invoke(0x80010075)"}},
        {13153, vyxAppIntOpStatusSuccess, true, {"OLEObjects", "Add(" + chosen + ",embed)"}},
        {13152, vyxAppIntOpStatusCancel, false, {}},
    };
    for (const Case& c : cases) {
        app().sheet.calls.clear();
        // Emptying the list makes the numbering start over, so "#1" in the expected calls means
        // the object embedded in this pass.
        app().sheet.objects.clear();
        app().sheet.addFails = c.addFails;
        client.seen.clear();
        // Two answers are queued. The first reports a bad file type, which must lead to another
        // request instead of an insert; the second is the row's own. That is why two operations
        // are expected even in the cancelled row.
        client.openAnswers = {{vyxAppIntOpStatusBadFileType, ""}, {c.status, c.status == 0 ? chosen : ""}};
        addOn(c.button).click();
        EXPECT_EQ(app().sheet.calls, c.calls) << c.button;
        const auto flows = client.flows();
        ASSERT_EQ(flows.size(), 2u) << "a bad file type asks again";
        EXPECT_EQ(flows[1].opCmd, vyxAppIntOpCmdCopy);
        EXPECT_EQ(flows[1].prompt, "") << "a workbook's name has no folder";
        EXPECT_TRUE(ui.messageBoxes().empty()) << c.button;
    }
    // A chart sheet has no OLE objects: the host's error is shown.
    app().sheet.worksheet = false;
    // One answer is enough here, because the file is accepted at once and the failure comes from
    // the sheet.
    client.openAnswers = {{vyxAppIntOpStatusSuccess, chosen}};
    ui.answerMessageBoxes(plat::IDOK);
    addOn(13152).click();
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].caption, response->text(13146));
    (void)book;
}

// ---- the presentation program ----------------------------------------------------------

TEST_F(HostOnFake, ThePresentationProgramIntegratesAtConnectionOnlyWithNothingOpen)
{
    makePresentation();
    // Nothing open and a library logged in: the bars at once, no question.
    connect();
    EXPECT_TRUE(response->integrated());
    EXPECT_NE(app().bars.find("Library Tools"), nullptr);
    EXPECT_TRUE(ui.messageBoxes().empty());
    disconnect();
    EXPECT_FALSE(response->integrated());

    // Presentations open: no bars until the next open, which asks.
    FakeDocument& before = document("before.pptx");
    // A value to recognize later: were the exchange to run on this presentation as well, "old"
    // would be replaced.
    before.builtin.put("Title", "old");
    const std::string next = file("next.pptx");
    client.tracked = {{before.fullName_, "Default"}, {next, "Default"}};
    ProfUpdateCfg& x = client.exchange("In", kExchangeModeAlways);
    // The application type takes the low bits of the flags and the mode starts at bit 5, so both
    // fit into one value. The type is set to the presentation program for the entry to count for
    // this host.
    x.dwFlags = vyxAppIntAppTypePresentation | (kExchangeModeAlways << 5);
    client.addExchangeEntry(x, 2, 0, 2, "%Title%", "%Title%");
    client.profileValues = {{"Title", "Pump"}};
    connect();
    EXPECT_FALSE(response->integrated());
    EXPECT_TRUE(ui.messageBoxes().empty());
    // The answer has to be in place before the open, since the question comes up inside that call
    // and nothing could answer it afterwards.
    ui.answerMessageBoxes(plat::IDYES);
    app().documentsOf.open(next);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].text, response->text(13403));
    EXPECT_EQ(ui.messageBoxes()[0].type, plat::MB_YESNO | plat::MB_ICONQUESTION);
    EXPECT_TRUE(response->integrated());
    EXPECT_EQ(app().activations, 1);
    // The opened file is the last in the list. Its value arrives among the custom properties,
    // while the earlier presentation is checked through its built-in Title.
    EXPECT_EQ(app().docs.back()->custom.text("Title"), "Pump") << "the opened presentation gets the library's values";
    EXPECT_EQ(before.builtin.text("Title"), "old") << "a presentation open at connection gets no exchange";
}

TEST_F(HostOnFake, ThePresentationProgramAsksOnceWhateverTheAnswer)
{
    makePresentation();
    // A presentation open at connection keeps the object from integrating right away, which leaves
    // the decision to the next open. Each row depends on that.
    document("open.pptx");
    struct Case {
        const char* what;
        int32_t running;
        bool startBringsDesktop;
        int answer;
        bool asked;
        bool integrated;
    } cases[] = {
        {"No to the question", vyxAppIntOpStatusSuccess, true, plat::IDNO, true, false},
        {"the desktop does not run and is not started", vyxAppIntOpStatusNotRunning, false, plat::IDYES, false,
         false},
        {"the desktop is started", vyxAppIntOpStatusNotRunning, true, plat::IDYES, false, true},
    };
    for (const Case& c : cases) {
        // One object and one list of boxes serve all rows, so the boxes of earlier rows have to be
        // left out of the comparison.
        const std::size_t seenBefore = ui.messageBoxes().size();
        // The desktop runs while the object connects and gets the row's state only afterwards.
        // What the row observes is then caused by the open and not by the connection.
        client.running = vyxAppIntOpStatusSuccess;
        connect();
        client.running = c.running;
        client.startBringsDesktop = c.startBringsDesktop;
        client.starts = 0;
        app().activations = 0;
        ui.answerMessageBoxes(c.answer);
        app().documentsOf.open(file("a.pptx"));
        const Strings all = boxTexts();
        // Copies only the boxes this row added: with one box from the first row, the second row
        // starts at index 1.
        const Strings texts(all.begin() + static_cast<std::ptrdiff_t>(seenBefore), all.end());
        EXPECT_EQ(texts, c.asked ? Strings{response->text(13403)} : Strings{}) << c.what;
        // A start is tried once, and only when the desktop is not running. In that case no
        // question is shown, whether the start works or not.
        EXPECT_EQ(client.starts, c.running == vyxAppIntOpStatusSuccess ? 0 : 1) << c.what;
        EXPECT_EQ(response->integrated(), c.integrated) << c.what;
        EXPECT_EQ(app().activations, 1) << c.what << ": the program comes back to the front";
        // The second open shows that the decision holds for the rest of the connection: no further
        // box and no further start, even after a start that failed.
        app().documentsOf.open(file("b.pptx"));
        EXPECT_EQ(ui.messageBoxes().size() - seenBefore, c.asked ? 1u : 0u) << c.what << ": no second question";
        EXPECT_EQ(client.starts, c.running == vyxAppIntOpStatusSuccess ? 0 : 1) << c.what;
        // The next connection may decide afresh. The second row expects a start although the first
        // row was answered with No on this same object.
        disconnect();
    }
}

TEST_F(HostOnFake, PresentationAddAndCheckInFollowTheirRules)
{
    makePresentation();
    connect();
    ASSERT_TRUE(response->integrated());
    const std::string tracked = file("lib.pptx");
    client.tracked[tracked] = "Default";

    // Add of a tracked presentation asks 13150 under the program's caption.
    FakeDocument& t = app().addDocument("lib.pptx", tracked);
    // The answer counts for one box, so the No here cannot leak into the second click, which gets
    // its own Yes.
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDNO; });
    tool("Add to Library").click();
    ASSERT_EQ(boxTexts(), Strings{response->text(13150)});
    EXPECT_EQ(ui.messageBoxes()[0].caption, response->text(13400));
    EXPECT_TRUE(client.flows().empty());
    EXPECT_FALSE(t.closed);
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDYES; });
    tool("Add to Library").click();
    // A tracked presentation goes to the add in one operation. The untracked one further down
    // takes two, as its library is chosen first.
    ASSERT_EQ(client.flows().size(), 1u);
    EXPECT_EQ(client.flows()[0].opCmd, vyxAppIntOpCmdAddDocument);
    EXPECT_EQ(t.calls, (Strings{"saveAs", "save", "close"}));

    // Check-in of an untracked one adds it; the properties go into the
    // file and the presentation is closed before the client sees it.
    client.seen.clear();
    ProfUpdateCfg& x = client.exchange("Out", kExchangeModeAlways);
    x.dwFlags = vyxAppIntAppTypePresentation | (kExchangeModeAlways << 5);
    client.addExchangeEntry(x, 1, 0, 0, "%Owner%", "%Author%");
    FakeDocument& u = document("new.pptx");
    u.builtin.put("Author", "Ann");
    // Set from inside the client's callback because the order matters: after the click the
    // presentation would be closed either way, and nothing would show whether that came before the
    // add.
    bool closedFirst = false;
    // The callback holds references to locals of this test, so nothing may start another operation
    // on the client once the test body has ended.
    client.onFlow = [&](const SeenOperation& op) {
        if (op.opCmd == vyxAppIntOpCmdAddDocument)
            closedFirst = u.closed && u.saves == 1;
    };
    tool("Check In").click();
    const auto flows = client.flows();
    ASSERT_EQ(flows.size(), 2u);
    EXPECT_EQ(flows[0].opCmd, vyxAppIntOpCmdLibrarySelect);
    EXPECT_EQ(flows[1].opCmd, vyxAppIntOpCmdAddDocument);
    EXPECT_TRUE(closedFirst) << "saved and closed before the client runs the add";
    // The built-in Author reaches the library's Owner field, which shows that the exchange ran in
    // the outward direction as part of the add.
    EXPECT_EQ(client.assigned, (std::vector<std::pair<std::string, std::string>>{{"%Owner%", "Ann"}}));

    // Nothing open: neither command does anything.
    client.seen.clear();
    // The fake keeps closed documents in its list, so marking each one as closed is enough for the
    // host to count as having nothing open.
    for (auto& d : app().docs)
        d->closed = true;
    tool("Add to Library").click();
    tool("Check In").click();
    EXPECT_TRUE(client.flows().empty());
}

TEST_F(HostOnFake, ThePresentationProgramsOwnCloseIsLeftAlone)
{
    makePresentation();
    connect();
    // Both presentations are added after the connection, as one open earlier would keep the object
    // from integrating.
    FakeDocument& tracked = document("lib.pptx");
    client.tracked[tracked.fullName_] = "Default";
    tracked.saved_ = false;
    FakeDocument& fresh = app().addDocument("Presentation1", "Presentation1");
    fresh.saved_ = false;
    // Covers two unsaved documents, one tracked and one that never had a file. The spreadsheet has
    // questions of its own at a close; here the host's handling must go through uncancelled.
    EXPECT_FALSE(app().closeByUser(tracked));
    EXPECT_FALSE(app().closeByUser(fresh));
    EXPECT_TRUE(ui.messageBoxes().empty());
    EXPECT_TRUE(client.flows().empty()) << "no check-in, no add offer";
}

TEST_F(HostOnFake, TheSlideInsertGoesToTheFirstSlidesCorner)
{
    makePresentation();
    connect();
    FakeDocument& deck = document("deck.pptx");
    // Five slides, so that an insert on the wrong slide can be told from one on the first.
    deck.withSlides(5);
    const std::string chosen = file("chart.xlsx");
    // Linking takes a single call here, with the link given in the add itself, unlike the
    // spreadsheet, which embeds first and then replaces the object.
    struct Case {
        UINT button;
        int32_t status;
        Strings onFirst;
    } cases[] = {{13152, vyxAppIntOpStatusSuccess, {"AddOLEObject(0,0,0,0," + chosen + ",embed)"}},
                 {13153, vyxAppIntOpStatusSuccess, {"AddOLEObject(0,0,0,0," + chosen + ",link)"}},
                 {13152, vyxAppIntOpStatusCancel, {}}};
    for (const Case& c : cases) {
        // The recorded calls are cleared on each slide, otherwise an insert from the row before
        // would still be counted.
        for (auto& s : deck.slideList.list)
            s->shapesOf.calls.clear();
        client.seen.clear();
        client.openAnswers = {{c.status, c.status == 0 ? chosen : ""}};
        addOn(c.button).click();
        EXPECT_EQ(deck.slideList.list[0]->shapesOf.calls, c.onFirst) << c.button;
        // Slides are counted from 0 in the list and from 1 in the failure message.
        for (int s = 1; s < 5; ++s)
            EXPECT_TRUE(deck.slideList.list[s]->shapesOf.calls.empty()) << c.button << " slide " << s + 1;
        ASSERT_EQ(client.flows().size(), 1u);
        EXPECT_EQ(client.flows()[0].opCmd, vyxAppIntOpCmdCopy);
        EXPECT_EQ(client.flows()[0].prompt, folder.string()) << "the presentation's folder";
    }
    // A failing add and a missing presentation: nothing shown, nothing added.
    deck.slideList.list[0]->shapesOf.fails = true;
    // The library delivers a file, so what fails is the insert alone. Unlike on a chart sheet in
    // the spreadsheet, the failure stays silent.
    client.openAnswers = {{vyxAppIntOpStatusSuccess, chosen}};
    addOn(13152).click();
    EXPECT_TRUE(ui.messageBoxes().empty());
    deck.closed = true;
    client.seen.clear();
    // With no presentation open the person is not even asked for a file: the command ends before
    // any operation starts.
    addOn(13153).click();
    EXPECT_TRUE(client.flows().empty());
}

TEST_F(HostOnFake, RightClickShowsTheConfiguredMenuInPlaceOfTheHosts)
{
    for (void (HostOnFake::*make)() : {&HostOnFake::makeSpreadsheet, &HostOnFake::makePresentation}) {
        freshHost();
        (this->*make)();
        if (app().name_ == "Microsoft Excel")
            document("book.xlsx");
        bool cancel = false;
        connect();
        ASSERT_TRUE(response->integrated()) << app().name_;
        FakeBar* popup = app().bars.find("Library Popup");
        ASSERT_NE(popup, nullptr) << app().name_;
        // The object must point at the very bar the host holds, not at another with the same
        // caption.
        ASSERT_EQ(response->popupBar(), popup);
        // Goes through the sink the host got at connection, so this also proves that the object is
        // listening to the host's events.
        app().sink->windowBeforeRightClick(cancel);
        EXPECT_TRUE(cancel) << app().name_ << ": the host's own menu is suppressed";
        EXPECT_EQ(popup->popups, 1) << app().name_;
        disconnect();
        // The first event left this true, so it has to be reset for the check after the disconnect
        // to mean anything. The late event is passed to the object directly instead of through the
        // host's sink.
        cancel = false;
        // An event still on its way after the disconnect.
        response->windowBeforeRightClick(cancel);
        EXPECT_FALSE(cancel) << app().name_ << ": not integrated, the host's menu shows";
    }
}

} // namespace
