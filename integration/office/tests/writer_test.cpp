// integration/office/tests/writer_test.cpp — the word processor's object on a
// real Writer: a headless office of the test program's own, reached over
// UNO's remote bridge, with the client scripted.

#include "integration/office/framework/readers.h"
#include "integration/office/tests/fakehost.h"
#include "integration/office/tests/officeprocess.h"
#include "integration/office/tests/officewait.h"
#include "integration/office/unohost/unohost.h"
#include "integration/office/word/word9.h"

#include "platform/com.h"
#include "platform/filedialog.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/headless.h"
#include "platform/winuser.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <thread>

#ifndef QAN_OFFICE_TEST_DATA
// Must be a string literal: the commands below join it to script names by literal concatenation,
// as in "python3 " QAN_OFFICE_TEST_DATA "/make_odt.py '", so the name has to be defined for the
// tests to compile.
#define QAN_OFFICE_TEST_DATA ""
#endif

namespace {

namespace fs = std::filesystem;
using namespace fake;

// One office for the whole program: a start takes seconds.
struct SharedOffice {
    qantest::OfficeProcess process;
    std::shared_ptr<office::Application> writer;
    fs::path folder;
    // Set when the cases have to be skipped. While it is empty, a null writer counts as a failure
    // and not as a skip.
    std::string skipReason;
};

// Made in SetUpTestSuite and deleted in TearDownTestSuite. The static helpers and each case's
// SetUp go through it, so it has to be there before the first case runs.
SharedOffice* shared = nullptr;

using qantest::keyValues;
using qantest::run;

// The suite starts one office and keeps it in shared, while each case gets its own scripted
// client, its own WordResponse and its own folder. As the office outlives a case, TearDown has to
// bring it back to a state with no open documents. A case scripts the client first, then calls
// connect(), then opens documents.
class WriterOverUno : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        // Comes before the early returns below, since SetUp and TearDownTestSuite read shared even
        // when no office was started.
        shared = new SharedOffice;
        if (qantest::OfficeProcess::program().empty()) {
            shared->skipReason = "LibreOffice (soffice) is not installed: the tests against real Writer are skipped";
            return;
        }
        shared->folder = qantest::freshFolder("writer");
        if (!shared->process.start((shared->folder / "profile").string(), preload())) {
            // A start that failed is no reason to skip: with the reason empty, each case goes on
            // to the writer check in SetUp and fails there.
            shared->skipReason.clear();
            ADD_FAILURE() << "the office did not start: " << shared->process.error();
            return;
        }
        reach();
    }
    static std::string preload()
    {
#ifdef QAN_OFFICE_PRELOAD
        return QAN_OFFICE_PRELOAD;
#else
        return {};
#endif
    }
    // Fills shared->writer from the port of the running process. On failure the writer is null and
    // a test failure is recorded, so a caller that goes on has to look at the pointer, as
    // restart() does.
    static void reach()
    {
        std::string error;
        shared->writer = qantest::reachHost(unohost::Host::Writer, shared->process.port(), &error);
        if (!shared->writer)
            ADD_FAILURE() << "the office could not be reached: " << error;
    }
    // The same profile, a new office process.
    static bool restart()
    {
        // The office is asked to end through the application object, so this comes before the
        // reset. The object goes before the process is stopped. A case that kept a plain pointer
        // to the old writer has to take the new one from shared afterwards.
        unohost::terminateOffice(*shared->writer);
        shared->writer.reset();
        shared->process.stop(true);
        if (!shared->process.start((shared->folder / "profile").string(), preload()))
            return false;
        reach();
        return shared->writer != nullptr;
    }
    static void TearDownTestSuite()
    {
        // The order of the operands matters: with no writer there is nobody to ask, the right side
        // is not evaluated, and stop() is told that no termination was asked for.
        const bool asked = shared->writer && unohost::terminateOffice(*shared->writer);
        shared->writer.reset();
        shared->process.stop(asked);
        delete shared;
        shared = nullptr;
    }

protected:
    plat::HeadlessUi ui;
    FakeClient client;
    // Declared after ui and client, so it is destroyed before them: members go in reverse order,
    // and this object is built on the client's api().
    std::unique_ptr<WordResponse> word;
    // Stays null when SetUp skips or fails early. GoogleTest calls TearDown even then, which is
    // why TearDown tests both pointers.
    office::Application* writer = nullptr;
    fs::path folder;

    void SetUp() override
    {
        // A skip leaves SetUp at once, so a machine without the office creates neither a case
        // folder nor a WordResponse.
        if (!shared->skipReason.empty())
            GTEST_SKIP() << shared->skipReason;
        ASSERT_TRUE(shared->writer) << "no office";
        writer = shared->writer.get();
        folder = qantest::freshFolder("writer-case");
        word = std::make_unique<WordResponse>(client.api());
    }
    void TearDown() override
    {
        // Also null after a case that made this call itself and then reset the object, as
        // AFloatingBarKeepsItsPlaceInTheDesktopIni does.
        if (word)
            word->doBehavior(nullptr, 4);
        if (writer) {
            // Nothing is left open for the next case.
            ui.answerMessageBoxes(plat::IDNO);
            // Later cases compare documents().count() with fixed numbers such as 0, so one
            // document left open here would fail a case that has nothing to do with it. The
            // standing No above answers what the office or the add-in asks while closing.
            qantest::closeEveryDocument(*writer);
        }
    }
    // Has make_odt.py write a fresh document into the case's folder and returns its path, which is
    // also the key that cases use for client.tracked. The path stands in single quotes on the
    // command line, so it may hold spaces but no single quote.
    std::string fixture(const std::string& name)
    {
        const std::string path = (folder / name).string();
        run("python3 " QAN_OFFICE_TEST_DATA "/make_odt.py '" + path + "'");
        return path;
    }
    // Waits for the office's events that an action of the test raised.
    void waitForEvents(int before, int count = 1)
    {
        // The count in before has to be read ahead of the action. With before = 7 and count = 1
        // this waits for a total of 8; read after the action, before could already be 8 and the
        // wait would be for a ninth event. The ASSERT leaves only this helper, and the calling
        // case runs on.
        ASSERT_TRUE(qantest::waitForOfficeEvents(*writer, before + count)) << "the office's event did not come";
    }
    // Takes a file path or a URL such as private:factory/swriter, which gives a new, empty text
    // document. It waits for the office's open event, so what a case checks next comes after that
    // event.
    office::Document& open(const std::string& file)
    {
        office::Document* d = nullptr;
        EXPECT_TRUE(qantest::openInOffice(*writer, file, d)) << "the office's open event did not come: " << file;
        return *d;
    }
    void connect()
    {
        // The type has to be in the client's configuration before doBehavior. For the same reason
        // cases define their menus, tracked files and exchange entries ahead of connect().
        client.cfg->dwType = vyxAppIntAppTypeWordProcessor;
        ASSERT_EQ(word->doBehavior(writer, 0), S_OK);
    }
};

TEST_F(WriterOverUno, NameAndVersionOfTheOffice)
{
    EXPECT_EQ(writer->name(), "LibreOffice Writer");
    int major = 0;
    // One converted number is enough: from a version such as 7.4.2 the scan takes 7, and the text
    // after the first dot is not looked at.
    ASSERT_EQ(std::sscanf(writer->version().c_str(), "%d.", &major), 1) << writer->version();
    EXPECT_GE(major, 6);
}

TEST_F(WriterOverUno, OpeningATrackedDocumentRefreshesItsFieldsInTextHeadersAndFooters)
{
    const std::string file = fixture("tracked.odt");
    client.tracked[file] = "Default";
    client.profileValues = {{"Title", "Pump"}, {"Project", "P-7"}};
    ProfUpdateCfg& x = client.exchange("WordIn", kExchangeModeAlways);
    // Both entries carry the same kind, (2 << 3) | 2 = 18, and differ in their names alone. The
    // checks below find Title among the built-in properties and Project among the custom ones, so
    // the name settles where a value goes.
    client.addExchangeEntry(x, 2, 0, (2u << 3) | 2u, "%Title%", "%Title%");
    client.addExchangeEntry(x, 2, 0, (2u << 3) | 2u, "%Project%", "%Project%");
    connect();
    ui.answerMessageBoxes(plat::IDYES);   // use the library; the fixed field: keep it, go on
    office::Document& d = open(file);
    EXPECT_TRUE(word->integrated());
    EXPECT_EQ(d.builtinProperties().find("Title")->value().text, "Pump");
    EXPECT_EQ(d.customProperties().find("Project")->value().text, "P-7");
    // An ASSERT, since the next two lines index the list. The order counts too: the question about
    // the library comes before the one about the locked field.
    ASSERT_EQ(ui.messageBoxes().size(), 2u);
    EXPECT_EQ(ui.messageBoxes()[0].text, word->text(13503));
    EXPECT_EQ(ui.messageBoxes()[1].text, "A field that shows \"Title\" is locked. Go on refreshing the other fields?");

    // Reading the properties leaves the document as it was.
    d.setSaved(true);
    EXPECT_EQ(word->queryAppPropertyString(d, "%Title%-%Project%"), "Pump-P-7");
    // The document was marked as saved just before the query, so any write made while expanding
    // the pattern would show here as false.
    EXPECT_TRUE(d.saved());

    // Others read what the office saved: Python UNO the .odt, python-docx the .docx.
    d.save();
    const auto odt = keyValues(run("/usr/bin/python3 " QAN_OFFICE_TEST_DATA "/read_document.py " +
                                   std::to_string(shared->process.port()) + " '" + file + "'"));
    // The count() test lets a missing key show up as a mismatch with the expected text. Calling
    // at() alone would throw and end the case without the checks that follow.
    EXPECT_EQ(odt.count("title") ? odt.at("title") : "", "Pump");
    EXPECT_EQ(odt.count("custom.Project") ? odt.at("custom.Project") : "", "P-7");
    const std::string body = odt.count("body") ? odt.at("body") : "";
    EXPECT_NE(body.find("Title: Pump"), std::string::npos) << body;
    EXPECT_NE(body.find("Project: P-7"), std::string::npos) << body;
    EXPECT_NE(body.find("Fixed: old"), std::string::npos) << "the locked field is kept: " << body;
    EXPECT_NE(body.find("Date: 2/3/01"), std::string::npos) << "other kinds are untouched: " << body;
    EXPECT_EQ(odt.count("header") ? odt.at("header") : "", "Head: Pump");
    EXPECT_EQ(odt.count("footer") ? odt.at("footer") : "", "Foot: Pump");

    const std::string docx = (folder / "tracked.docx").string();
    // Scripted before save(), because saving a document that has no file yet opens the file
    // dialog, and that dialog needs an answer waiting for it.
    ui.answer(plat::kFileDialogTemplate, [&](plat::DialogDriver& dlg) {
        dlg.type(plat::kFileDialogName, docx);
        dlg.press(plat::IDOK);
    });
    office::Document& fresh = open("private:factory/swriter");
    // A new document already has the built-in Title, so it is found and set. Project is a custom
    // property and has to be added before it can take a value.
    fresh.builtinProperties().find("Title")->setValue(office::PropValue::ofText("Valve"));
    fresh.customProperties().add("Project", office::PropType::String).setValue(office::PropValue::ofText("P-9"));
    fresh.save();
    // The word docx stands where the other call passes the office's port: this reading goes to the
    // saved file and not through the running office.
    const auto words = keyValues(run("/usr/bin/python3 " QAN_OFFICE_TEST_DATA "/read_document.py docx '" + docx + "'"));
    EXPECT_EQ(words.count("title") ? words.at("title") : "", "Valve");
    EXPECT_EQ(words.count("custom.Project") ? words.at("custom.Project") : "", "P-9");
}

TEST_F(WriterOverUno, ANeverSavedChangedDocumentOnClose)
{
    connect();
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDYES; });
    // No tracked document is opened in this case, so the question about using the library is
    // raised directly. The one-time Yes set above answers it.
    word->queryIntegrate();
    ASSERT_TRUE(word->integrated());
    // Each row gives the answer to the question on close and its two results: stays means that the
    // close is refused, offered means that the saved file goes to the library for adding.
    struct Case {
        const char* what;
        int answer;
        bool stays;
        bool offered;
    } cases[] = {{"Cancel keeps it open", plat::IDCANCEL, true, false},
                 {"No closes it without the library", plat::IDNO, false, false},
                 {"Yes saves it as a file and offers it for adding", plat::IDYES, false, true}};
    for (const Case& c : cases) {
        client.seen.clear();
        client.closeChoice = VYXAPPINT_CLOSE_ADD;
        office::Document& d = open("private:factory/swriter");
        d.setSaved(false);
        // The answer is part of the name, so each row has a file of its own and the fs::exists
        // check cannot be met by a file from another row.
        const std::string saveAs = (folder / ("new-" + std::to_string(c.answer) + ".odt")).string();
        ui.answerMessageBoxOnce([&](const plat::SeenMessageBox&) { return c.answer; });
        ui.answerOnce(plat::kFileDialogTemplate, [&](plat::DialogDriver& dlg) {
            dlg.type(plat::kFileDialogName, saveAs);
            dlg.press(plat::IDOK);
        });
        // Counted after the new document was opened, so a close that goes through must leave
        // exactly one less.
        const int open = writer->documents().count();
        const int before = unohost::eventsDelivered(*writer);
        bool vetoed = false;
        // A refused close reaches the caller as a HostError. It is the expected result of the
        // Cancel row, so it is noted here and compared with stays below.
        try {
            d.close();
        } catch (const office::HostError&) {
            vetoed = true;
        }
        waitForEvents(before);
        EXPECT_EQ(vetoed, c.stays) << c.what;
        EXPECT_EQ(writer->documents().count(), c.stays ? open : open - 1) << c.what;
        ASSERT_FALSE(ui.messageBoxes().empty()) << c.what;
        EXPECT_NE(ui.messageBoxes().back().text.find("was changed and never saved"), std::string::npos) << c.what;
        bool offered = false, added = false;
        // The offer is two operations: the question about the options names the file in fileSpec,
        // the adding itself names it in docs[0]. The flags are compared as a whole, so an extra
        // flag fails the check as much as a missing one.
        for (const SeenOperation& op : client.flows()) {
            offered = offered || (op.opCmd == vyxAppIntOpCmdAskAddOption && op.fileSpec == saveAs);
            added = added || (op.opCmd == vyxAppIntOpCmdAddDocument && !op.docs.empty() && op.docs[0].file == saveAs &&
                              op.docs[0].hostDocCode == vyxAppIntHostDocWordProcessor &&
                              op.opFlags == (VYXAPPINT_OP_CHECKIN_OPTIONS | VYXAPPINT_OP_ASK_COPY));
        }
        EXPECT_EQ(offered, c.offered) << c.what;
        EXPECT_EQ(added, c.offered) << c.what;
        if (c.offered) {
            EXPECT_TRUE(fs::exists(saveAs)) << c.what;
        }
        // The Cancel row leaves its document open. Marked as saved, it can be closed without the
        // question, and the next row starts from a clean count. The standing No stays in force, so
        // the later rows rely on their one-time answers coming first.
        if (c.stays) {
            d.setSaved(true);
            ui.answerMessageBoxes(plat::IDNO);
            d.close(false);
        }
    }
}

TEST_F(WriterOverUno, ATrackedDocumentIsCheckedInOnCloseAndAddingItAsksFirst)
{
    const std::string file = fixture("checkin.odt");
    client.tracked[file] = "Default";
    connect();
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDYES; });
    office::Document& d = open(file);
    ASSERT_TRUE(word->integrated());

    // Adding a tracked document asks 13150; No leaves it.
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDNO; });
    // Cleared after the document was opened, so that the flows checked below come from the attempt
    // to add and from the close.
    client.seen.clear();
    EXPECT_FALSE(word->fileSave(d, vyxAppIntOpCmdAddDocument));
    EXPECT_EQ(ui.messageBoxes().back().text, word->text(13150));
    EXPECT_TRUE(client.flows().empty());

    const int before = unohost::eventsDelivered(*writer);
    d.close();
    waitForEvents(before);
    const auto flows = client.flows();
    // Exactly one flow: the refused adding above left nothing behind, and the close makes a single
    // check-in for the tracked file.
    ASSERT_EQ(flows.size(), 1u);
    EXPECT_EQ(flows[0].opCmd, vyxAppIntOpCmdCheckin);
    EXPECT_EQ(flows[0].opFlags, VYXAPPINT_OP_CHECKIN_OPTIONS);
    EXPECT_EQ(flows[0].docs.at(0).file, file);
    EXPECT_EQ(writer->documents().count(), 0);
}

TEST_F(WriterOverUno, TheLibrarysBarsAreInWritersFrameAndTheirClicksRunTheFlows)
{
    // The three menus end up in three places: WordTools as a toolbar, WordMenu as a menu in the
    // menu bar, WordPopup as the bar that popupBar() returns. The toolbar's caption also makes its
    // resource name, so "Library Tools" is looked for as custom_qan_Library_Tools.
    client.defineMenu(0, 4, 0, "WordTools", "Library Tools");
    client.addMenuItem("WordTools", kEntryCommand, "Check In", kCmdCheckin, {}, 1);
    client.addMenuItem("WordTools", kEntryCommand, "Add to Library", kCmdAdd, {}, 2);
    client.addMenuItem("WordTools", kEntrySeparator, "", 0, {}, 3);
    client.addMenuItem("WordTools", kEntryUserCommand, "Report", 77, {}, 4);
    client.defineMenu(1, 1, 0, "WordMenu", "Library");
    client.addMenuItem("WordMenu", kEntryCommand, "Properties", 32, {}, 1);
    client.defineMenu(2, 2, 0, "WordPopup", "Library Popup");
    client.addMenuItem("WordPopup", kEntryCommand, "Check Out", 11, {}, 1);
    const std::string file = fixture("bars.odt");
    client.tracked[file] = "Default";
    connect();
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDYES; });
    open(file);
    ASSERT_TRUE(word->integrated());
    ASSERT_NE(word->popupBar(), nullptr);

    // What a user of the office sees, and the clicks on it.
    client.openAnswers = {{vyxAppIntOpStatusCancel, ""}};
    // The script clicks in the order given. Check In has to be last, since it closes the document
    // whose window carries the bars.
    const std::string seen = run("/usr/bin/python3 " QAN_OFFICE_TEST_DATA "/bars.py " +
                                 std::to_string(shared->process.port()) + " Report .uno:Open 'Check In'");
    EXPECT_NE(seen.find("toolbar=private:resource/toolbar/custom_qan_Library_Tools:Check In|Add to Library|-|Report\n"),
              std::string::npos)
        << "the toolbar with its buttons, a separator before the group:\n" << seen;
    EXPECT_NE(seen.find("|Library\nmenu.Library=Properties\n"), std::string::npos)
        << "the menu bar ends with the library's menu:\n" << seen;
    // Only the text from module-menu= to the end of that line is searched. The word Library stands
    // rightly in other lines of the output, so a search of the whole text would prove nothing.
    const std::size_t module = seen.find("module-menu=");
    ASSERT_NE(module, std::string::npos) << seen;
    EXPECT_EQ(seen.substr(module, seen.find('\n', module) - module).find("Library"), std::string::npos)
        << "the suite's menu stays out of the menu bar Writer gives its next windows:\n" << seen;
    EXPECT_NE(seen.find("toolbar=private:resource/toolbar/custom_qan_Library:Insert Library Document|Link Library Document"),
              std::string::npos)
        << "the add-ons bar:\n" << seen;
    for (const char* click : {"clicked=Report", "clicked=.uno:Open", "clicked=Check In"})
        EXPECT_NE(seen.find(click), std::string::npos) << seen;
    const auto flows = client.flows();
    std::vector<int32_t> ops;
    for (const SeenOperation& op : flows)
        ops.push_back(op.opCmd);
    // The clicks arrive in the script's order, and the office's own Open shows up as a check-out.
    EXPECT_EQ(ops, (std::vector<int32_t>{vyxAppIntOpCmdRunCommand, vyxAppIntOpCmdCheckout, vyxAppIntOpCmdCheckin}));
    // The comparison above does not stop the case, so the size is tested before the operations are
    // indexed.
    if (flows.size() == 3) {
        EXPECT_EQ(flows[0].cmdId, 77);
        EXPECT_EQ(flows[1].opFlags, VYXAPPINT_OP_OPEN | VYXAPPINT_OP_SELECT | VYXAPPINT_OP_OTHER_FILES)
            << "the office's Open went to the library's selection, which was cancelled";
        EXPECT_EQ(flows[2].docs.at(0).file, file);
    }
    EXPECT_EQ(writer->documents().count(), 0) << "the check-in closed the document";
}

// The library's command URL sent to the office's desktop by a program beside
// it, after the last document closed: no window's dispatch is there to take
// it, and the command still says why it did nothing.
TEST_F(WriterOverUno, ACommandUrlSentWithNoDocumentSaysWhyItDidNothing)
{
    client.defineMenu(0, 4, 0, "WordTools", "Library Tools");
    client.addMenuItem("WordTools", kEntryCommand, "Add to Library", kCmdAdd, {}, 1);
    client.addMenuItem("WordTools", kEntryCommand, "Check In", kCmdCheckin, {}, 2);
    connect();
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDYES; });
    // The document is opened only to get the library integrated and the bars made. It is closed
    // again before the commands are sent.
    open(fixture("sent.odt"));
    ASSERT_TRUE(word->integrated());
    ui.answerMessageBoxes(plat::IDNO);
    qantest::closeEveryDocument(*writer);
    ASSERT_EQ(writer->documents().count(), 0);
    ui.answerMessageBoxes(plat::IDOK);
    client.seen.clear();
    office::Controls& tools = writer->commandBars().item("Library Tools").controls();
    for (const auto& [caption, message] : {std::pair{"Add to Library", 13170}, std::pair{"Check In", 13171}}) {
        office::Control* control = tools.find(caption);
        ASSERT_NE(control, nullptr) << caption;
        // The list of boxes grows through the whole case, so each command is judged by the one box
        // it adds to this number.
        const std::size_t before = ui.messageBoxes().size();
        // The same URL that UnoControl::commandUrl() builds: the scheme followed by the control's
        // number.
        const std::string url = "vnd.qan.office:control?" + std::to_string(control->id());
        const std::string sent = run("/usr/bin/python3 " QAN_OFFICE_TEST_DATA "/dispatch.py " +
                                     std::to_string(shared->process.port()) + " '" + url + "'");
        ASSERT_NE(sent.find("dispatched=" + url), std::string::npos) << sent;
        ASSERT_EQ(ui.messageBoxes().size(), before + 1) << caption << ": nothing said";
        EXPECT_EQ(ui.messageBoxes().back().text, word->text(message)) << caption;
    }
    EXPECT_TRUE(client.flows().empty());
}

TEST_F(WriterOverUno, AFloatingBarKeepsItsPlaceInTheDesktopIni)
{
    client.defineMenu(0, 3, 0, "WordTools", "Floating Tools");
    client.addMenuItem("WordTools", kEntryCommand, "Check In", kCmdCheckin, {}, 1);
    // The place is written before the connection is made, under Left_ and Top_ followed by the
    // bar's caption.
    plat::profileWriteString("Menus", "Left_Floating Tools", "120", "QanDsktp.ini");
    plat::profileWriteString("Menus", "Top_Floating Tools", "80", "QanDsktp.ini");
    const std::string file = fixture("floating.odt");
    connect();
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDYES; });
    open(file);
    ASSERT_TRUE(word->integrated());
    office::CommandBar& bar = writer->commandBars().item("Floating Tools");
    EXPECT_EQ(bar.left(), 120);
    EXPECT_EQ(bar.top(), 80);
    // The place is read back from the ini only after this call, so what the object writes while it
    // lets go of the office is part of the check. The empty default below makes a lost key fail
    // the comparison.
    word->doBehavior(nullptr, 4);
    char left[16] = {}, top[16] = {};
    plat::profileGetString("Menus", "Left_Floating Tools", "", left, sizeof left, "QanDsktp.ini");
    plat::profileGetString("Menus", "Top_Floating Tools", "", top, sizeof top, "QanDsktp.ini");
    EXPECT_STREQ(left, "120");
    EXPECT_STREQ(top, "80");
    // The object has had its last call above. Without the reset, TearDown would make that call a
    // second time.
    word.reset();
}

#ifdef QAN_ADDIN_OXT
// Last of the suite: it leaves the extension in the office.
TEST_F(WriterOverUno, TheExtensionConnectsTheAddinInsideTheOffice)
{
    // The word processor, the spreadsheet and the presentation program, each
    // with its add-in key: the office's one process connects an add-in for each.
    ASSERT_EQ(plat::registerModuleClasses({"QanAddin", "QanWord9", "QanExcl9", "QanPpnt9"}), 4);
    // The handles stay open until the end of the case and are given back in the last loop.
    std::vector<plat::ModuleHandle> modules;
    for (const char* host : {"QanWord9", "QanExcl9", "QanPpnt9"}) {
        modules.push_back(plat::loadModule(host));
        auto registerHost = reinterpret_cast<HRESULT (*)()>(plat::moduleSymbol(modules.back(), "DllRegisterServer"));
        ASSERT_NE(registerHost, nullptr) << host;
        ASSERT_EQ(registerHost(), S_OK) << host;
    }
    const std::string installed = run("/usr/bin/python3 " QAN_OFFICE_TEST_DATA "/add_extension.py " +
                                      std::to_string(shared->process.port()) + " " QAN_ADDIN_OXT);
    ASSERT_NE(installed.find("added=org.qan.office.addin"), std::string::npos) << installed;

    // Added while the office runs, the extension's code runs outside the
    // office's process until the office starts again; from then on the
    // office's start connects the add-in (ConnectMode 1), and as the office
    // shows no windows the add-in stays out of the way (start method 2).
    // Only what the add-in writes from this start on counts: offices started
    // by earlier cases of the program wrote into the same log.
    const fs::path trace = fs::path(std::getenv("QAN_HOME")) / "logs" / "QanAddin.log";
    std::error_code absent;
    // The log's size at this moment, or 0 when there is no log yet. The reading loop starts at
    // this offset and so passes over older lines.
    const std::uintmax_t before = fs::exists(trace) ? fs::file_size(trace, absent) : 0;
    ASSERT_TRUE(restart()) << shared->process.error();
    // restart() replaced the application object, and the pointer taken in SetUp went with the old
    // one. TearDown uses this member, so it has to be renewed here.
    writer = shared->writer.get();
    const std::string inOffice = "soffice.bin L1 MyAddin";
    std::string text;
    // Counts the lines that hold both the office process's mark and the given text. It captures
    // text by reference, so each call counts in what was read last.
    auto inOfficeSaid = [&](const std::string& what) {
        int times = 0;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (line.find(inOffice) != std::string::npos && line.find(what) != std::string::npos)
                ++times;
        return times;
    };
    // Up to 400 rounds with a pause of 25 ms, so about ten seconds for the office to start the
    // add-ins. Each round reads the log again from the offset.
    for (int i = 0; i < 400; ++i) {
        std::ifstream in(trace);
        in.seekg(static_cast<std::streamoff>(before));
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (inOfficeSaid("g_iStartMethod != 1") >= 3)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // The loop ends at three or more, while this wants exactly three, so an add-in that connected
    // twice within the text read fails here. The two checks for 0 show that the add-ins went no
    // further.
    EXPECT_EQ(inOfficeSaid("g_iStartMethod != 1"), 3) << "one add-in for each host:\n" << text;
    EXPECT_EQ(inOfficeSaid("Call DoBehaviour"), 0) << text;
    EXPECT_EQ(inOfficeSaid("could not get supporting application object"), 0) << text;
    for (plat::ModuleHandle module : modules)
        plat::unloadModule(module);
}
#endif

} // namespace
