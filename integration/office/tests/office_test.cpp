// integration/office/tests/office_test.cpp — the add-in, the response-object
// framework and the word processor's object on the scripted host.

#include "integration/office/framework/comface.h"
#include "integration/office/framework/readers.h"
#include "integration/office/tests/fakehost.h"
#include "integration/office/word/word9.h"

#include "core/util/msg/dmmsg.h"
#include "platform/com.h"
#include "platform/headless.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/winuser.h"
#include "core/objects/dmobj.h"
#include "tests/support/starter_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

using namespace fake;
namespace fs = std::filesystem;

// ---- readers -------------------------------------------------------------------------

TEST(OfficeReaders, TagsRoundTripAndForeignTagsAreNotTheSuites)
{
    // The pair 0 and 0 matters most here: zero is a real menu and a real entry, so a tag built
    // from it must read as kMenuEntry and not be taken for an empty or foreign one.
    for (auto [menu, entry] : {std::pair{0, 0}, {3, 17}, {511, 63}}) {
        const TagReading r = readTag(buildTag(menu, entry));
        EXPECT_EQ(r.kind, TagReading::kMenuEntry) << menu;
        EXPECT_EQ(r.menu, menu);
        EXPECT_EQ(r.entry, entry);
    }
    // An empty tag has a kind of its own, apart from a foreign one. "3:4" lacks the third part,
    // "3:4:OTHER" has the wrong one, and the last two end in QANCMD but carry numbers out of
    // range: a negative menu, and twenty nines, more than 64 bits hold, which must be refused and
    // not wrapped round to some valid menu.
    struct Case {
        const char* tag;
        TagReading::Kind kind;
    } cases[] = {{"", TagReading::kEmpty},          {"3:4", TagReading::kNotSuite},
                 {"3:4:OTHER", TagReading::kNotSuite}, {"hello", TagReading::kNotSuite},
                 {"-1:2:QANCMD", TagReading::kNotSuite}, {"99999999999999999999:1:QANCMD", TagReading::kNotSuite}};
    for (const Case& c : cases)
        EXPECT_EQ(readTag(c.tag).kind, c.kind) << c.tag;
    // A negative number has to survive the trip. The bare "74" is refused although it is a number,
    // because readParameter accepts only the form that buildParameter writes.
    EXPECT_EQ(readParameter(buildParameter(-23)), -23);
    EXPECT_EQ(readParameter(buildParameter(74)), 74);
    EXPECT_FALSE(readParameter("74"));
    EXPECT_FALSE(readParameter("QANCMD"));
}

TEST(OfficeReaders, PropertySpecifiersAndFieldCodes)
{
    // The bracketed part is dropped along with the percent signs, so "%Title[2,3]%" names the same
    // property as "%Title%". Both signs are required, and a lone "%" cannot serve as the opening
    // and the closing one at once.
    EXPECT_EQ(trimAppPropString("%Title%"), "Title");
    EXPECT_EQ(trimAppPropString("%Title[2,3]%"), "Title");
    EXPECT_FALSE(trimAppPropString("Title"));
    EXPECT_FALSE(trimAppPropString("%Title"));
    EXPECT_FALSE(trimAppPropString("%"));
    // Keywords and property names compare without regard to case, so "Project" in the code matches
    // "project". The quoted name has to match whole: "ProjectNo" does not show Project. A code
    // that is empty or all blanks shows nothing.
    struct Case {
        const char* code;
        const char* property;
        bool shows;
    } cases[] = {
        {" TITLE \\* MERGEFORMAT ", "Title", true},
        {"DOCPROPERTY \"Project\" \\* MERGEFORMAT", "project", true},
        {"docproperty Project", "Project", false},   // the name must stand in quotes
        {"DOCPROPERTY \"ProjectNo\"", "Project", false},
        {"AUTHOR", "Title", false},
        {"", "Title", false},
        {"   ", "Title", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fieldShowsProperty(c.code, c.property), c.shows) << c.code;
    // Both sides hold the same 300 letters, so a plain comparison would call them equal. The word
    // read from the code ends early and no longer equals the full property name, which gives
    // false.
    const std::string longWord(300, 'A');
    EXPECT_FALSE(fieldShowsProperty(longWord, std::string(300, 'A')));   // only 255 characters are read
}

TEST(OfficeMenus, RoleValuesGiveTheBarsRoleAndPlace)
{
    // The first number picks the place and the additions flag picks between a role and its
    // additions form: 4 gives kRoleCmdBar at 1, and with the flag kRoleCmdBarAdditions, still at
    // 1. A popup stays kRolePopup with or without the flag. The values 3, 0 and 99 end at place 4,
    // so an unknown value still yields a usable bar.
    struct Case {
        int roleValue, additions, role, position;
    } cases[] = {{1, 0, kRoleMenuBar, 1},     {1, 1, kRoleActiveMenuAdditions, 1}, {2, 0, kRolePopup, 5},
                 {2, 1, kRolePopup, 5},       {4, 0, kRoleCmdBar, 1},              {4, 1, kRoleCmdBarAdditions, 1},
                 {5, 0, kRoleCmdBar, 3},      {6, 1, kRoleCmdBarAdditions, 0},     {7, 0, kRoleCmdBar, 2},
                 {3, 0, kRoleCmdBar, 4},      {0, 1, kRoleCmdBarAdditions, 4},     {99, 0, kRoleCmdBar, 4}};
    for (const Case& c : cases) {
        const RoleAndPosition r = roleOfMenuDefinition(c.roleValue, c.additions);
        EXPECT_EQ(r.role, c.role) << c.roleValue << "/" << c.additions;
        EXPECT_EQ(r.position, c.position) << c.roleValue << "/" << c.additions;
    }
    // Not interchangeable with roleOfMenuDefinition: for the arguments 0 and 1 that function gives
    // kRoleCmdBarAdditions at place 4, this one kRoleCmdBar at place 1. With 5 and 1 the two agree
    // on kRoleCmdBarAdditions at 3.
    EXPECT_EQ(roleOfAddOns(0, 1).role, kRoleCmdBar);
    EXPECT_EQ(roleOfAddOns(0, 1).position, 1);
    EXPECT_EQ(roleOfAddOns(5, 1).role, kRoleCmdBarAdditions);
    EXPECT_EQ(roleOfAddOns(5, 1).position, 3);
    EXPECT_EQ(roleOfAddOns(2, 0).position, 4);
}

// ---- the word processor's object on the scripted host -----------------------------------

struct WordOnFakeHost : ::testing::Test {
    plat::HeadlessUi ui;
    FakeClient client;
    FakeApplication app;
    // Declared after ui, client and app, because members are destroyed in reverse order: the
    // response object has to go while the objects it talks to still exist.
    std::unique_ptr<WordResponse> word;
    fs::path folder;

    void SetUp() override
    {
        // The process id and the test's name keep the folders of test runs going on at the same
        // time apart, so one run's TearDown cannot remove another's files.
        folder = fs::temp_directory_path() / ("qan-office-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        // Later tests lean on these contents: Report follows the separator and so begins a group,
        // and WordTools reaches WordMore through More, which the test of the menu that holds
        // itself extends. Changing a caption or a command number here breaks the checks that name
        // it.
        client.defineMenu(0, 4, 0, "WordTools", "Library Tools");
        client.addMenuItem("WordTools", kEntryCommand, "Add to Library", kCmdAdd, {}, 1);
        client.addMenuItem("WordTools", kEntryCommand, "Check In", kCmdCheckin, {}, 2);
        client.addMenuItem("WordTools", kEntrySeparator, "", 0, {}, 3);
        client.addMenuItem("WordTools", kEntryUserCommand, "Report", 4, {}, 4);
        client.addMenuItem("WordTools", kEntrySubmenu, "More", 0, "WordMore", 5);
        client.addMenuItem("WordMore", kEntryCommand, "Properties", 32, {}, 1);
        client.defineMenu(1, 2, 0, "WordPopup", "Library Popup");
        client.addMenuItem("WordPopup", kEntryCommand, "Check Out", 11, {}, 1);
        // Creating the object does not connect it. Menus that a test defines after SetUp but
        // before connect() still count, as the floating bar test shows.
        word = std::make_unique<WordResponse>(client.api());
    }
    void TearDown() override
    {
        // The response object goes first, while client and app are still there. The overload with
        // an error code keeps a failed removal from throwing out of TearDown.
        word.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    std::string file(const std::string& name)
    {
        // The file really exists on disk. The temporary stream is closed at the end of its
        // statement, so the content is written before the path is handed out. Asking for the same
        // name again rewrites the file and returns the same path.
        const fs::path p = folder / name;
        std::ofstream(p) << "content";
        return p.string();
    }
    // Behaviour 0 connects, and 4 with a null application, used throughout the tests, disconnects.
    // A failed ASSERT here leaves only this helper and not the calling test, and S_OK does not
    // mean that the menus were integrated, so tests check integrated() themselves.
    void connect() { ASSERT_EQ(word->doBehavior(&app, 0), S_OK); }
    // Needs an earlier connect() that integrated: the result of find is dereferenced unchecked,
    // and find gives null for a bar that does not exist.
    FakeBar& toolsBar() { return *app.bars.find("Library Tools"); }
    FakeControl& tool(const std::string& caption)
    {
        // The caption must be one that stands on the bar itself. Entries of a submenu, such as
        // Properties under More, are reached through the children of their parent control instead.
        return *static_cast<FakeControl*>(toolsBar().items.find(caption));
    }
    // Texts of the boxes shown so far in the test, oldest first. The list only grows, so a test
    // that looks at one step compares the count before and after or takes the last entry.
    std::vector<std::string> boxTexts()
    {
        std::vector<std::string> out;
        for (const auto& b : ui.messageBoxes())
            out.push_back(b.text);
        return out;
    }
    // Whether an add reached the client since the flows were cleared.
    bool addSent()
    {
        for (const SeenOperation& op : client.flows())
            if (op.opCmd == vyxAppIntOpCmdAddDocument)
                return true;
        return false;
    }
};

TEST_F(WordOnFakeHost, ConnectIntegratesAtOnceOnlyWithALibraryAndADocument)
{
    // With the client logged in but no document open, connecting succeeds and the event sink is
    // set, yet no menus are built. The two states are separate: the object has to listen in order
    // to integrate later.
    connect();
    EXPECT_FALSE(word->integrated()) << "no document open";
    EXPECT_EQ(app.sink, word.get());
    // Disconnecting has to clear the sink even when integration never took place; otherwise the
    // host would keep sending events to the object.
    word->doBehavior(nullptr, 4);
    EXPECT_EQ(app.sink, nullptr);

    app.addDocument("a.odt", file("a.odt"));
    connect();
    EXPECT_TRUE(word->integrated());
    EXPECT_TRUE(ui.messageBoxes().empty()) << "no question when a library is logged in";
    // For the order checked below: the separator gives no control of its own, so Add to Library,
    // Check In and Report make three. More asks for place 5, which is cut to 3, and so it lands
    // before Report.
    ASSERT_NE(app.bars.find("Library Tools"), nullptr);
    // A popup goes before the position cut to the control count.
    EXPECT_EQ(toolsBar().items.captions(), (std::vector<std::string>{"Add to Library", "Check In", "More", "Report"}));
    word->doBehavior(nullptr, 4);
    EXPECT_FALSE(word->integrated());
    // The bar outlives the disconnect, which is why tool() still finds the control: it is reset
    // and loses its handler, but is not removed.
    EXPECT_GT(tool("Check In").resets, 0) << "disconnect resets the controls";
    EXPECT_FALSE(tool("Check In").handler);
}

TEST_F(WordOnFakeHost, TheIntegrationQuestionIsAskedOncePerConnection)
{
    // This status stands for a desktop without a login, so the object cannot integrate silently
    // and has to ask.
    client.login = vyxAppIntOpStatusTimeOut;
    connect();
    ui.answerMessageBoxes(plat::IDNO);
    FakeDocument& a = app.addDocument("a.odt", file("a.odt"));
    app.documentsOf.open(a.fullName_);
    app.documentsOf.open(file("b.odt"));
    // Two documents were opened but one box was shown: the No is remembered until the object is
    // disconnected.
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].text, word->text(13503));
    EXPECT_FALSE(word->integrated());
    EXPECT_EQ(word->integratePromptCount(), 1);
    EXPECT_EQ(app.activations, 1) << "the word processor comes back to the front";
    // Declined: closing is left to the host.
    FakeDocument& b = *app.docs.back();
    // closeByUser returns the Cancel value of the close event. False means that the object did not
    // step in and the host closes the document itself.
    EXPECT_FALSE(app.closeByUser(b));
    EXPECT_TRUE(client.flows().empty());

    // The next connection asks again; Yes with a library after the wait integrates.
    word->doBehavior(nullptr, 4);
    connect();
    // Only the answer after the wait changes; client.login still says timed out. Integration can
    // therefore succeed only if the object waits for the desktop after the Yes and takes the
    // result of that wait.
    client.loginAfterWait = vyxAppIntOpStatusSuccess;
    ui.answerMessageBoxes(plat::IDYES);
    app.documentsOf.open(file("c.odt"));
    // Two in all, as boxes add up over the test: one from the first connection and one from this
    // one.
    EXPECT_EQ(ui.messageBoxes().size(), 2u);
    EXPECT_TRUE(word->integrated());
    EXPECT_NE(std::find(client.waits.begin(), client.waits.end(), std::pair<int, int>{45, 1}), client.waits.end());
}

TEST_F(WordOnFakeHost, EachFlowHandsTheClientItsRecord)
{
    const std::string untracked = file("new.odt"), tracked = file("lib.odt");
    // The client's record of library documents: a path listed here is tracked in the named
    // library, and a path left out is untracked. That alone decides between the check-in and the
    // add in the cases below.
    client.tracked[tracked] = "Default";
    // The button does not settle the operation. Check In on an untracked file has to give exactly
    // the record that Add to Library gives, ask-copy flag included. A check-in from the button
    // carries no flags, while the one at a document's close carries VYXAPPINT_OP_CHECKIN_OPTIONS.
    struct Case {
        const char* what;
        std::string file;
        const char* button;
        int32_t opCmd;
        uint32_t opFlags;
    } cases[] = {
        {"add an untracked document", untracked, "Add to Library", vyxAppIntOpCmdAddDocument, VYXAPPINT_OP_ASK_COPY},
        {"check in an untracked document adds it", untracked, "Check In", vyxAppIntOpCmdAddDocument,
         VYXAPPINT_OP_ASK_COPY},
        {"check in a tracked document", tracked, "Check In", vyxAppIntOpCmdCheckin, 0},
    };
    for (const Case& c : cases) {
        client.seen.clear();
        // Leaves the new document as the only one, so it is the one in front when the button is
        // clicked. Each case also connects and disconnects for itself.
        app.docs.clear();
        FakeDocument& d = app.addDocument(fs::path(c.file).filename().string(), c.file);
        // With unsaved changes the document must be saved before it is closed, or the client would
        // take an old file. The check that the first call is "save" depends on this.
        d.saved_ = false;
        connect();
        ASSERT_TRUE(word->integrated()) << c.what;
        tool(c.button).click();
        const auto flows = client.flows();
        ASSERT_FALSE(flows.empty()) << c.what;
        const SeenOperation& op = flows.back();
        EXPECT_EQ(op.opCmd, c.opCmd) << c.what;
        EXPECT_EQ(op.opFlags, c.opFlags) << c.what;
        EXPECT_EQ(op.appType, vyxAppIntAppTypeWordProcessor) << c.what;
        EXPECT_EQ(op.appName, "Microsoft Word") << c.what;
        ASSERT_EQ(op.docs.size(), 1u) << c.what;
        EXPECT_EQ(op.docs[0].file, c.file) << c.what;
        EXPECT_EQ(op.docs[0].hostDocCode, vyxAppIntHostDocWordProcessor) << c.what;
        EXPECT_EQ(op.docs[0].library, "Default") << c.what;
        // d can still be read here: the scripted application keeps a closed document in its list
        // and only marks it closed.
        EXPECT_TRUE(d.closed) << c.what << ": the client needs the file closed";
        EXPECT_EQ(d.calls.front(), "save") << c.what;
        word->doBehavior(nullptr, 4);
    }
}

// An add or check-in from the menu closes the document for the client; when
// the client does not take it (the person cancelled the form, the library
// could not be reached) the saved file is opened again, so the person's work
// stays in front of him. At the office's close of a document it stays closed.
TEST_F(WordOnFakeHost, AnAddOrCheckInTheClientDidNotTakeLeavesTheDocumentOpen)
{
    const std::string untracked = file("new.odt"), tracked = file("lib.odt");
    client.tracked[tracked] = "Default";
    struct Case {
        const char* what;
        std::string file;
        const char* button;
        // What the client returns when the document is handed over. A cancel and a failure are
        // treated alike: both lead to opening the file again.
        int32_t answer;
        bool openAgain;
    } cases[] = {
        {"the form cancelled", untracked, "Add to Library", vyxAppIntOpStatusCancel, true},
        {"an add the library failed", untracked, "Add to Library", plat::E_FAIL, true},
        {"a check-in the library failed", tracked, "Check In", plat::E_FAIL, true},
        {"an add taken", untracked, "Add to Library", S_OK, false},
        {"a check-in taken", tracked, "Check In", S_OK, false},
    };
    for (const Case& c : cases) {
        client.seen.clear();
        app.docs.clear();
        app.opened.clear();
        client.handOverAnswer = c.answer;
        app.addDocument(fs::path(c.file).filename().string(), c.file).saved_ = false;
        connect();
        ASSERT_TRUE(word->integrated()) << c.what;
        tool(c.button).click();
        EXPECT_EQ(app.opened, c.openAgain ? std::vector<std::string>{c.file} : std::vector<std::string>{}) << c.what;
        // Counts the documents that are not marked closed, since closed ones stay in the list.
        // After a refused add the first document is closed and the one opened again is open, which
        // gives 1; after an accepted one the count is 0.
        const int open = static_cast<int>(std::count_if(app.docs.begin(), app.docs.end(),
                                                         [](const auto& d) { return !d->closed; }));
        EXPECT_EQ(open, c.openAgain ? 1 : 0) << c.what;
        word->doBehavior(nullptr, 4);
    }

    // The office closing a tracked document whose check-in fails.
    client.seen.clear();
    app.docs.clear();
    app.opened.clear();
    client.handOverAnswer = plat::E_FAIL;
    // The same failure as in the third case above, but started by the close event instead of the
    // button. Opening the file again would here undo the close that the person asked for.
    FakeDocument& d = app.addDocument("lib.odt", tracked);
    connect();
    app.closeByUser(d);
    EXPECT_TRUE(app.opened.empty()) << "opened again at its close";
    word->doBehavior(nullptr, 4);
}

// After the desktop logged out a command asks for a login and, while none
// comes, says why it did nothing; a command on the document in front, with
// no document, says so.
TEST_F(WordOnFakeHost, ACommandWithoutALoginOrADocumentSaysWhyItDidNothing)
{
    FakeDocument& d = app.addDocument("a.odt", file("a.odt"));
    connect();
    ASSERT_TRUE(word->integrated());
    // The login is lost after integration, so the buttons are still there. Both values are set
    // because the wait for the desktop would otherwise bring the login back at once.
    client.login = client.loginAfterWait = vyxAppIntOpStatusTimeOut;   // logged out
    // Returns the boxes shown since its last call by remembering how many it has seen: with one
    // seen and three in the list it returns the last two. The count lives in the capture, hence
    // mutable, and std::min keeps the start within the list.
    auto newBoxes = [&, seen = std::size_t{0}]() mutable {
        std::vector<std::string> all = boxTexts();
        std::vector<std::string> out(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen, all.size())), all.end());
        seen = all.size();
        return out;
    };
    // Both buttons must behave alike: one explanation, one request for a login, no operation sent
    // and the document left open. Closing before the login is known would take the document from
    // the person for nothing.
    for (const char* button : {"Add to Library", "Check In"}) {
        client.waits.clear();
        tool(button).click();
        EXPECT_EQ(newBoxes(), (std::vector<std::string>{word->text(13172)})) << button;
        EXPECT_NE(std::find(client.waits.begin(), client.waits.end(), std::pair<int, int>{45, 1}), client.waits.end())
            << button << ": the desktop asks for the login";
        EXPECT_TRUE(client.flows().empty()) << button;
        EXPECT_FALSE(d.closed) << button;
    }
    // Logged in again while the desktop asked: the add goes on.
    client.loginAfterWait = vyxAppIntOpStatusSuccess;
    tool("Add to Library").click();
    const auto flows = client.flows();
    EXPECT_TRUE(std::any_of(flows.begin(), flows.end(),
                            [](const SeenOperation& op) { return op.opCmd == vyxAppIntOpCmdAddDocument; }));

    client.seen.clear();
    // Called only to move the marker past the boxes already shown, so that the next comparison
    // sees just the box of the click that follows.
    newBoxes();
    client.login = vyxAppIntOpStatusSuccess;
    // Takes the document away without disconnecting, so the button is still there to be clicked
    // with nothing in front.
    app.docs.clear();
    tool("Add to Library").click();
    EXPECT_EQ(newBoxes(), (std::vector<std::string>{word->text(13170)}));
    EXPECT_TRUE(client.flows().empty());
}

// A file name the library could not carry (a line break, a tab) is refused
// with the reason; the document stays open and nothing reaches the library.
TEST_F(WordOnFakeHost, AFileNameWithALineBreakIsRefusedWithTheReason)
{
    for (const char* name : {"two\nlines.odt", "tab\there.odt"}) {
        client.seen.clear();
        app.docs.clear();
        const std::string path = file(name);
        FakeDocument& d = app.addDocument(name, path);
        connect();
        ASSERT_TRUE(word->integrated()) << name;
        // Boxes of the first name are still in the list for the second, so the check is for
        // exactly one more than before.
        const std::size_t before = ui.messageBoxes().size();
        tool("Add to Library").click();
        std::string shown = name;
        // The message shows the name with a blank in place of the control character:
        // "two\nlines.odt" has to appear as "two lines.odt" in quotes, which keeps the name on one
        // line. The tab gets the same wording about a line break.
        std::replace_if(shown.begin(), shown.end(), [](char c) { return c == '\n' || c == '\t'; }, ' ');
        ASSERT_EQ(ui.messageBoxes().size(), before + 1) << name;
        EXPECT_NE(ui.messageBoxes().back().text.find("\"" + shown + "\""), std::string::npos)
            << ui.messageBoxes().back().text;
        EXPECT_NE(ui.messageBoxes().back().text.find("line break"), std::string::npos);
        EXPECT_TRUE(client.flows().empty()) << name;
        EXPECT_FALSE(d.closed) << name;
        word->doBehavior(nullptr, 4);
    }
}

// A library that takes no add from the person refuses it at the start:
// before a never-saved document asks where to save it and before the
// document is closed for the form; the document stays as it was. A library
// that takes it is asked once.
TEST_F(WordOnFakeHost, AnAddTheLibraryWouldRefuseIsRefusedBeforeTheSaveAndTheForm)
{
    // takes is the client's answer to whether it accepts an add: 0 accepts, E_ACCESSDENIED
    // refuses. The first two cases differ only in whether a file exists, as the refusal has to
    // come before both the save and the save-as.
    struct Case {
        const char* what;
        bool neverSaved;
        int32_t takes;
        bool added;
    } cases[] = {
        {"a document never saved, refused", true, E_ACCESSDENIED, false},
        {"a saved document, refused", false, E_ACCESSDENIED, false},
        {"a document never saved, taken", true, 0, true},
    };
    for (const Case& c : cases) {
        client.seen.clear();
        client.addsAsked.clear();
        client.takesAdds = c.takes;
        app.docs.clear();
        const std::string saved = file("letter.odt");
        // A document never saved has no path yet, so its full name is just its title, here "Letter
        // 1" for both.
        FakeDocument& d = c.neverSaved ? app.addDocument("Letter 1", "Letter 1") : app.addDocument("letter.odt", saved);
        d.saved_ = false;
        // The file that a save-as produces in the scripted document. It matters only to the
        // never-saved document that is accepted, the one case here that gets as far as choosing a
        // file.
        d.saveAsFile = saved;
        connect();
        ASSERT_TRUE(word->integrated()) << c.what;
        tool("Add to Library").click();
        // Exactly one entry also proves that an accepted add is not asked about a second time
        // further along.
        EXPECT_EQ(client.addsAsked, (std::vector<std::string>{"Default"})) << c.what;
        EXPECT_EQ(addSent(), c.added) << c.what;
        EXPECT_EQ(d.closed, c.added) << c.what;
        if (!c.added) {
            EXPECT_EQ(d.calls, std::vector<std::string>{}) << c.what << ": neither saved nor asked where to";
        }
        word->doBehavior(nullptr, 4);
    }
}

TEST_F(WordOnFakeHost, AddingATrackedDocumentAsksFirst)
{
    const std::string tracked = file("lib.odt");
    client.tracked[tracked] = "Default";
    FakeDocument& d = app.addDocument("lib.odt", tracked);
    connect();
    // The answer serves a single box, so the second click needs its own. No has to end the command
    // before anything is sent.
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDNO; });
    tool("Add to Library").click();
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{word->text(13150)}));
    EXPECT_TRUE(client.flows().empty());
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDYES; });
    tool("Add to Library").click();
    ASSERT_EQ(client.flows().size(), 1u);
    EXPECT_EQ(client.flows()[0].opCmd, vyxAppIntOpCmdAddDocument);
    // A document already in the library is saved under another name first, whereas an untracked
    // one is merely saved.
    EXPECT_EQ(d.calls.front(), "saveAs");
}

TEST_F(WordOnFakeHost, UserDefinedCommandsGetAButtonThatGoesToTheClient)
{
    const std::string f = file("a.odt");
    app.addDocument("a.odt", f);
    connect();
    FakeControl& report = tool("Report");
    // The separator is not a control: it shows up as the beginGroup mark on the control after it.
    EXPECT_TRUE(report.beginGroup) << "it follows a separator";
    EXPECT_FALSE(report.picture.empty()) << "the picture is set on the button";
    EXPECT_FALSE(ui.clipboard()) << "the clipboard stays the user's";
    report.click();
    ASSERT_FALSE(client.flows().empty());
    EXPECT_EQ(client.flows().back().opCmd, vyxAppIntOpCmdRunCommand);
    EXPECT_EQ(client.flows().back().cmdId, 4) << "its number is the client's, not the add command's";
    EXPECT_EQ(client.flows().back().docs.at(0).hostDocCode, vyxAppIntHostDocWordProcessor);
    // A submenu's command goes the general way too.
    FakeControl& more = tool("More");
    // The submenu's entries are children of the More control, and a click there must send the
    // command number it was defined with, 32.
    static_cast<FakeControl*>(more.children->find("Properties"))->click();
    EXPECT_EQ(client.flows().back().cmdId, 32);
    // A control whose tag is not the suite's is refused.
    report.tag_ = "7:7:OTHER";
    ui.answerMessageBoxes(plat::IDOK);
    // The tag is read at the click and not remembered from the connect, so changing it afterwards
    // is enough. Its third part is not QANCMD, so the click ends in a message instead of a command
    // with menu 7 and entry 7.
    report.click();
    EXPECT_EQ(boxTexts().back(), word->text(13105));
}

TEST_F(WordOnFakeHost, TheTakenOverFileOpenFollowsTheSelection)
{
    app.addDocument("a.odt", file("a.odt"));
    connect();
    // Open belongs to the host's own Standard bar; integration hooks its click instead of adding a
    // button.
    FakeControl& open = *static_cast<FakeControl*>(app.bars.find("Standard")->items.find("Open"));
    const std::string chosen = file("chosen.odt");
    // click() returns whether the host's own open is suppressed. Use-host-open lets it run, a
    // cancel suppresses it and opens nothing, and a success suppresses it because the object opens
    // the chosen file itself. Letting the default run after a cancel would show the person a
    // second dialog.
    struct Case {
        int32_t status;
        bool cancelDefault;
        bool opened;
    } cases[] = {{vyxAppIntOpStatusUseHostOpen, false, false},
                 {vyxAppIntOpStatusCancel, true, false},
                 {vyxAppIntOpStatusSuccess, true, true}};
    for (const Case& c : cases) {
        app.opened.clear();
        client.seen.clear();
        // One scripted answer for each request, made of a status and a file. Only a success,
        // status 0, names a file.
        client.openAnswers = {{c.status, c.status == 0 ? chosen : std::string()}};
        EXPECT_EQ(open.click(), c.cancelDefault) << c.status;
        EXPECT_EQ(!app.opened.empty(), c.opened) << c.status;
        const auto flows = client.flows();
        ASSERT_FALSE(flows.empty());
        EXPECT_EQ(flows[0].opCmd, vyxAppIntOpCmdCheckout);
        EXPECT_EQ(flows[0].opFlags, VYXAPPINT_OP_OPEN | VYXAPPINT_OP_SELECT | VYXAPPINT_OP_OTHER_FILES);
    }
}

TEST_F(WordOnFakeHost, AFloatingBarIsPutBackOnlyWhenBothEdgesAreAboveZero)
{
    client.defineMenu(0, 3, 0, "WordTools", "Floating Tools");
    app.addDocument("a.odt", file("a.odt"));
    // One bad edge discards both: with "120" and "-5" the good left edge is not used either, and
    // the bar stays at 0 and 0. Zero counts as bad as well.
    struct Case {
        const char* left;
        const char* top;
        int expectLeft, expectTop;
    } cases[] = {{"120", "80", 120, 80}, {"0", "80", 0, 0}, {"120", "-5", 0, 0}};
    for (const Case& c : cases) {
        plat::profileWriteString("Menus", "Left_Floating Tools", c.left, "QanDsktp.ini");
        plat::profileWriteString("Menus", "Top_Floating Tools", c.top, "QanDsktp.ini");
        // Removes the bar of the previous case so that connect() has to build it again. The old
        // one would still stand at 300 and 200 and hide whether the stored place was applied.
        app.bars.bars.erase(std::remove_if(app.bars.bars.begin(), app.bars.bars.end(),
                                           [](auto& b) { return b->name_ == "Floating Tools"; }),
                            app.bars.bars.end());
        connect();
        FakeBar& bar = *app.bars.find("Floating Tools");
        EXPECT_EQ(bar.left_, c.expectLeft) << c.left << "," << c.top;
        EXPECT_EQ(bar.top_, c.expectTop) << c.left << "," << c.top;
        // Plays the person moving the bar. The value read back after the disconnect must be this
        // new one, not the edge written to the profile at the start of the case.
        bar.left_ = 300;
        bar.top_ = 200;
        word->doBehavior(nullptr, 4);
        char saved[16] = {};
        plat::profileGetString("Menus", "Left_Floating Tools", "", saved, sizeof saved, "QanDsktp.ini");
        EXPECT_STREQ(saved, "300") << "disconnect keeps the place";
    }
}

TEST_F(WordOnFakeHost, ClosingANeverSavedChangedDocument)
{
    // cancel is what the object tells the host, closed is whether the object closed the document
    // itself. Under 11.0 it closes and then cancels the host's own close; under 9.0 it closes as
    // well but leaves cancel false. Only Cancel leaves the document open.
    struct Case {
        const char* what;
        int answer;
        const char* version;
        bool cancel;
        bool closed;
        bool offered;
    } cases[] = {
        {"Cancel keeps it open", plat::IDCANCEL, "11.0", true, false, false},
        {"No discards under version 11 and cancels the host's close", plat::IDNO, "11.0", true, true, false},
        {"No discards under version 9 and lets the host close", plat::IDNO, "9.0", false, true, false},
        {"Yes saves as and offers the new file", plat::IDYES, "11.0", true, true, true},
    };
    for (const Case& c : cases) {
        app.docs.clear();
        client.seen.clear();
        app.version_ = c.version;
        FakeDocument& d = app.addDocument("Letter 1", "Letter 1");
        d.saved_ = false;
        d.saveAsFile = (folder / "letter.odt").string();
        connect();
        ui.answerMessageBoxOnce([&](const plat::SeenMessageBox&) { return c.answer; });
        // Declines the add offered after the save-as, so the log shows the question to the client
        // but no add follows.
        client.closeChoice = VYXAPPINT_CLOSE_NOTHING;
        bool cancel = false;
        // The event is called directly instead of through closeByUser, so that the Cancel value
        // and the document's own state can be checked apart from what the host would do next.
        word->documentBeforeClose(d, cancel);
        EXPECT_EQ(cancel, c.cancel) << c.what;
        EXPECT_EQ(d.closed, c.closed) << c.what;
        EXPECT_EQ(ui.messageBoxes().back().text, "\"Letter 1\" was changed and never saved. Save it?") << c.what;
        bool offered = false;
        // Other operations may stand in the log, so the loop looks for one that matches in all
        // three: the question, the newly saved file and the reason. A question that names the old
        // title "Letter 1" would not count.
        for (const SeenOperation& op : client.flows())
            offered = offered || (op.opCmd == vyxAppIntOpCmdAskAddOption && op.fileSpec == d.saveAsFile &&
                                  op.closeReason == 11);
        EXPECT_EQ(offered, c.offered) << c.what;
        if (c.answer == plat::IDNO) {
            // The close has to say explicitly that changes are not kept; otherwise the host could
            // ask about saving again after the person has said No.
            EXPECT_EQ(d.calls.back(), "close(no)") << c.what;
        }
        word->doBehavior(nullptr, 4);
    }
}

// The add offered on close asks the library first, as the toolbar's does: a
// library that takes no add from the person refuses it and the document
// stays open; one that takes it gets the add and the document closes.
TEST_F(WordOnFakeHost, TheAddOfferedOnCloseAsksTheLibraryFirst)
{
    struct Case {
        const char* what;
        int32_t takes;
        bool added;
    } cases[] = {{"refused", E_ACCESSDENIED, false}, {"taken", 0, true}};
    for (const Case& c : cases) {
        app.docs.clear();
        client.seen.clear();
        client.addsAsked.clear();
        client.takesAdds = c.takes;
        // The client chooses the add when it is asked what to do with the closing document, which
        // leads to the same check of the library as the button.
        client.closeChoice = VYXAPPINT_CLOSE_ADD;
        FakeDocument& d = app.addDocument("letter.odt", file("letter.odt"));
        connect();
        bool cancel = false;
        word->documentBeforeClose(d, cancel);
        EXPECT_EQ(client.addsAsked, (std::vector<std::string>{"Default"})) << c.what;
        EXPECT_EQ(addSent(), c.added) << c.what;
        EXPECT_EQ(d.closed, c.added) << c.what;
        // True in both cases for different reasons: a refused document has to stay open, and an
        // accepted one has already been closed by the object.
        EXPECT_TRUE(cancel) << c.what << ": the host's close waits for the add";
        word->doBehavior(nullptr, 4);
    }
}

TEST_F(WordOnFakeHost, ClosingATrackedDocumentChecksItIn)
{
    const std::string tracked = file("lib.odt");
    client.tracked[tracked] = "Default";
    FakeDocument& d = app.addDocument("lib.odt", tracked);
    connect();
    EXPECT_TRUE(app.closeByUser(d)) << "version 11: the event's Cancel is set, the object closed it";
    EXPECT_TRUE(d.closed);
    const auto flows = client.flows();
    ASSERT_EQ(flows.size(), 1u);
    EXPECT_EQ(flows[0].opCmd, vyxAppIntOpCmdCheckin);
    EXPECT_EQ(flows[0].opFlags, VYXAPPINT_OP_CHECKIN_OPTIONS);
    EXPECT_EQ(flows[0].docs.at(0).hostDocCode, vyxAppIntHostDocWordProcessor);
    // The mark that a close is under way must be cleared again, or it would still stand when the
    // next document closes.
    EXPECT_FALSE(word->closingInProgress());

    FakeDocument& both = app.addDocument("master.odt", file("master.odt"));
    // A document that is master and subdocument at once is left to the host: the close sends the
    // client nothing, not even the question about adding it.
    both.master = both.sub = true;
    client.seen.clear();
    app.closeByUser(both);
    EXPECT_TRUE(client.flows().empty()) << "a master and subdocument is never handled";
}

TEST_F(WordOnFakeHost, InsertCommandsPutALibraryCopyAtTheInsertionPoint)
{
    client.defineMenu(0, 4, 0, "WordTools", "Library Tools");
    FakeDocument& d = app.addDocument("a.odt", file("a.odt"));
    connect();
    // The insert commands stand on a bar of their own, found by a caption from the object's text
    // table and not by a menu that the client defined.
    FakeBar& addOns = *app.bars.find(word->text(13151));
    const std::string chosen = file("drawing.odt");
    // objects is a running total, because the same document serves all three cases: one embedded,
    // then one linked, then still two after the cancel.
    struct Case {
        const char* button;
        int32_t status;
        bool link;
        std::size_t objects;
    } cases[] = {{"Insert Library Document", vyxAppIntOpStatusSuccess, false, 1},
                 {"Link Library Document", vyxAppIntOpStatusSuccess, true, 2},
                 {"Insert Library Document", vyxAppIntOpStatusCancel, false, 2}};
    for (const Case& c : cases) {
        client.seen.clear();
        // The first answer is a file type that cannot be inserted. The object has to ask again
        // instead of giving up, which makes two operations for one click.
        client.openAnswers = {{vyxAppIntOpStatusBadFileType, ""}, {c.status, c.status == 0 ? chosen : ""}};
        static_cast<FakeControl*>(addOns.items.find(c.button))->click();
        ASSERT_EQ(d.oleObjects.size(), c.objects) << c.button;
        // After the cancel this is still the object that the link case inserted, so the path
        // matches. That is also why the link flag is compared only when the status is a success.
        EXPECT_EQ(d.oleObjects.back().first, chosen) << c.button;
        if (c.status == 0) {
            EXPECT_EQ(d.oleObjects.back().second, c.link) << c.button;
        }
        const auto flows = client.flows();
        ASSERT_EQ(flows.size(), 2u) << "a bad file type asks again";
        EXPECT_EQ(flows[1].opCmd, vyxAppIntOpCmdCopy);
    }
    // Without a document the commands do nothing.
    d.closed = true;
    client.seen.clear();
    static_cast<FakeControl*>(addOns.items.find("Insert Library Document"))->click();
    EXPECT_TRUE(client.flows().empty());
}

TEST_F(WordOnFakeHost, AMenuThatHoldsItselfIsRefusedNotFollowedForever)
{
    // Makes WordMore contain itself. Following submenus without a check would never end, so the
    // object has to notice the loop while it reads the menus.
    client.addMenuItem("WordMore", kEntrySubmenu, "Again", 0, "WordMore", 2);
    app.addDocument("a.odt", file("a.odt"));
    ui.answerMessageBoxes(plat::IDOK);
    connect();
    // connect() has already checked for S_OK: a bad menu definition stops the integration and
    // shows a message, but does not make the connection itself fail.
    EXPECT_FALSE(word->integrated());
    ASSERT_FALSE(ui.messageBoxes().empty());
    EXPECT_EQ(ui.messageBoxes().back().text, word->text(13147));
    EXPECT_LE(word->menuCount(), kMenuCount);
}

// ---- property exchange ------------------------------------------------------------------

struct ExchangeOnFakeHost : WordOnFakeHost {
    std::string tracked;
    FakeDocument* doc = nullptr;
    void SetUp() override
    {
        WordOnFakeHost::SetUp();
        tracked = file("lib.odt");
        client.tracked[tracked] = "Default";
        client.profileValues = {{"Title", "Pump"}, {"Project", "P-7"}, {"Owner", "Ann"}};
        doc = &app.addDocument("lib.odt", tracked);
        doc->builtin.put("Title", "old");
        doc->builtin.put("Author", "Bob");
        doc->custom.put("Project", "");
    }
    // Turns an answer constant into the button of the question dialog; a value other than yes, all
    // or no counts as None.
    int yesAllNone(int button)
    {
        return button == kAnswerYes ? VYXDMMSG_IDC_YES
               : button == kAnswerAll ? VYXDMMSG_IDC_YES_TO_ALL
               : button == kAnswerNo  ? VYXDMMSG_IDC_NO
                                      : VYXDMMSG_IDC_NONE;
    }
    // Queues one answer per dialog, in the order given. A test that passes fewer answers than
    // there are entries thereby claims that the remaining ones are not asked about.
    void answerQuestions(std::vector<int> answers)
    {
        for (int a : answers) {
            const int button = yesAllNone(a);
            ui.answerOnce(1296, [button](plat::DialogDriver& d) { d.press(button); });
        }
    }
};

TEST_F(ExchangeOnFakeHost, AskedExchangesFollowYesAllNoAndNone)
{
    struct Case {
        const char* what;
        std::vector<int> answers;
        std::vector<std::string> entries;
    } cases[] = {
        {"Yes to each", {kAnswerYes, kAnswerYes, kAnswerYes}, {"%Title%", "%Project%", "%Owner%"}},
        {"All stops asking", {kAnswerAll}, {"%Title%", "%Project%", "%Owner%"}},
        {"No skips one", {kAnswerNo, kAnswerYes, kAnswerYes}, {"%Project%", "%Owner%"}},
        {"None skips the rest", {kAnswerYes, kAnswerNone}, {"%Title%"}},
    };
    // Ask mode puts a question before each entry. The second argument below is the direction: 2
    // and 3 count for filling the document, 1 does not, so %Comment% must neither be asked about
    // nor listed.
    ProfUpdateCfg& x = client.exchange("WordIn", kExchangeModeAsk);
    client.addExchangeEntry(x, 2, 0, 0, "%Title%", "%Title%");
    client.addExchangeEntry(x, 3, 0, 0, "%Project%", "%Project%");
    client.addExchangeEntry(x, 2, 0, 0, "%Owner%", "%Owner%");
    client.addExchangeEntry(x, 1, 0, 0, "%Comment%", "%Comment%");   // the other direction only
    for (const Case& c : cases) {
        answerQuestions(c.answers);
        // Called without a connect, and once per case on the same object. The exact comparison
        // below also shows that the list is built anew, as entries left from the previous case
        // would appear in it.
        word->queryExchanges(0, "Default");
        std::vector<std::string> got;
        for (int i = 0; i < word->exchangeCount(); ++i)
            got.push_back(word->exchange(i).appSpec);
        EXPECT_EQ(got, c.entries) << c.what;
        EXPECT_TRUE(ui.failures().empty()) << c.what;
    }
}

TEST_F(ExchangeOnFakeHost, OpeningATrackedDocumentFillsItsPropertiesAndRefreshesFields)
{
    ProfUpdateCfg& x = client.exchange("WordIn", kExchangeModeAlways);
    // Add option always (raw 2 in bits 3-5), refresh always (raw 2 in bits 0-2).
    client.addExchangeEntry(x, 2, 0, (2u << 3) | 2u, "%Title%", "%Title%");
    // The document has no Owner, so filling it depends on the add option. Bits 3 to 5 and bits 0
    // to 2 both hold 2, which makes the flags 18.
    client.addExchangeEntry(x, 2, 0, (2u << 3) | 2u, "%Owner%", "%Owner%");
    client.addExchangeEntry(x, 2, 0, 0, "%Missing%", "%Missing%");   // never added
    FakeField& title = doc->body.put(" TITLE ");
    FakeField& owner = doc->body.put("DOCPROPERTY \"Owner\" \\* MERGEFORMAT");
    FakeField& other = doc->body.put(" TITLE ", false, 1);   // a kind the host updates itself
    auto section = std::make_unique<FakeSection>();
    section->headers.push_back(std::make_unique<FakeFields>());
    FakeField& inHeader = section->headers[0]->put("TITLE");
    section->footers.push_back(std::make_unique<FakeFields>());
    // The lock stands on the first field of the first footer, with an unlocked one behind it and a
    // second footer after that. This order tells stopping one footer apart from stopping the whole
    // refresh.
    FakeField& lockedFooter = section->footers[0]->put("TITLE", true);
    FakeField& afterLocked = section->footers[0]->put("TITLE");
    section->footers.push_back(std::make_unique<FakeFields>());
    FakeField& secondFooter = section->footers[1]->put("TITLE");
    // Moving the pointer leaves the section itself where it is, so the field references taken
    // above stay valid for the checks.
    doc->sections.push_back(std::move(section));
    ui.answerMessageBoxes(plat::IDNO);   // the locked footer field: stop that footer
    word->doBehavior(&app, 0);   // integrates and runs the exchange of the open document
    EXPECT_EQ(doc->builtin.text("Title"), "Pump");
    EXPECT_EQ(doc->custom.text("Owner"), "Ann") << "added by the add option";
    EXPECT_EQ(doc->custom.text("Missing"), "<none>");
    EXPECT_EQ(title.updates, 1);
    EXPECT_EQ(owner.updates, 1);
    EXPECT_EQ(other.updates, 0) << "other kinds are never touched";
    EXPECT_EQ(inHeader.updates, 1);
    EXPECT_EQ(lockedFooter.updates, 0);
    EXPECT_EQ(afterLocked.updates, 0) << "No stops that one footer";
    EXPECT_EQ(secondFooter.updates, 1) << "the other footers are still refreshed";
    ASSERT_FALSE(ui.messageBoxes().empty());
    EXPECT_EQ(ui.messageBoxes()[0].text, "A field that shows \"Title\" is locked. Go on refreshing the other fields?");
}

TEST_F(ExchangeOnFakeHost, AMissingPropertyIsAskedForUntilAll)
{
    ProfUpdateCfg& x = client.exchange("WordIn", kExchangeModeAlways);
    for (const char* name : {"%A%", "%B%", "%C%", "%D%"})
        client.addExchangeEntry(x, 2, 0, 1u << 3, name, name);   // add option ask
    // One answer for A and one for B; C and D have none prepared, so they must be settled by the
    // All given for B.
    answerQuestions({kAnswerNo, kAnswerAll});
    VyxAppIntDoc entry{};
    word->appIntDocUtilSetFileData(entry, tracked);
    // Always mode asks nothing at this step, so the two dialogs counted at the end come from the
    // missing properties in exchangeProperties alone.
    word->queryExchanges(0, "Default");
    ASSERT_EQ(word->exchangeProperties(0, *doc, entry), S_OK);
    EXPECT_EQ(doc->custom.find("A"), nullptr);
    EXPECT_NE(doc->custom.find("B"), nullptr);
    EXPECT_NE(doc->custom.find("C"), nullptr) << "All adds the later ones without asking";
    EXPECT_NE(doc->custom.find("D"), nullptr);
    // Two dialogs for four missing properties: A was asked and declined, B was asked and answered
    // with All.
    EXPECT_EQ(ui.windows().size(), 2u);
}

TEST_F(ExchangeOnFakeHost, ReadingPropertiesLeavesTheDocumentUnchangedAndCarriesThemOnCheckIn)
{
    // put takes a text, so the number is set afterwards through the value itself. It lets the
    // check below cover a property that is not text and has to be written out as "12".
    doc->builtin.put("Pages", "", PropType::Number).value_ = [] {
        PropValue v;
        v.kind = PropValue::Kind::Number;
        v.number = 12;
        return v;
    }();
    doc->saved_ = true;
    // Text outside the percent signs is copied as it stands. "%title[1,2]%" finds Title in spite
    // of the case and takes the first two characters of "old", giving "ol". The unknown property
    // gives nothing, so the result ends in the slash.
    EXPECT_EQ(word->queryAppPropertyString(*doc, "%Author%/%Pages%/%title[1,2]%/%Nothing%"), "Bob/12/ol/");
    EXPECT_TRUE(doc->saved_) << "reading leaves the document unmodified";

    ProfUpdateCfg& x = client.exchange("WordOut", kExchangeModeAlways);
    // For check-in the roles turn round: the document's property is the source and the library's
    // the target. The last argument of the second entry is used because the document has no
    // property called Nothing.
    client.addExchangeEntry(x, 1, 0, 0, "%DocAuthor%", "%Author%");
    client.addExchangeEntry(x, 1, 0, 0, "%DocNote%", "%Nothing%", "none given");
    connect();
    tool("Check In").click();
    EXPECT_EQ(client.assigned, (std::vector<std::pair<std::string, std::string>>{{"%DocAuthor%", "Bob"},
                                                                               {"%DocNote%", "none given"}}));
    const auto flows = client.flows();
    ASSERT_FALSE(flows.empty());
    EXPECT_EQ(flows.back().opCmd, vyxAppIntOpCmdCheckin);
    EXPECT_TRUE(flows.back().docs.at(0).hasProfile) << "the values travel in the lent profile";
}

// The exchange a new library starts with, as the suite ships it: a document
// opened shows the library's title, author and description, the fields that
// show them refreshed; on check-in its title and author reach the library,
// its comments do not; no question asked.
TEST_F(ExchangeOnFakeHost, TheStarterLibrarysExchangeKeepsTitleAuthorAndDescriptionInStep)
{
    auto shipped = std::make_unique<ProfUpdateCfg>();
    // The structure is cleared before it is initialised as a library object, so members that the
    // starter file does not set are zero. The cast to void* marks the raw clearing of the object
    // as intended.
    std::memset(static_cast<void*>(shipped.get()), 0, sizeof *shipped);
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(shipped.get()), vyxLibTypeHoldfastMgr,
                              vyxDmObjTypeProfUpdateCfg, nullptr);
    ASSERT_TRUE(qantest::readStarterObject(reinterpret_cast<DmObj*>(shipped.get()), "06_Writer document properties"));
    // shipped is null after the move; the client owns the exchange from here on.
    client.exchanges.push_back(std::move(shipped));
    // The library's names differ from the document's: DcTitle fills Title and Description fills
    // Comments. Neither name may turn up as a new custom property in the document.
    client.profileValues = {{"DcTitle", "Pump station"}, {"Author", "admin"}, {"Description", "the new pump"}};
    doc->builtin.put("Comments", "his own notes");
    FakeField& title = doc->body.put(" TITLE ");
    auto section = std::make_unique<FakeSection>();
    section->footers.push_back(std::make_unique<FakeFields>());
    FakeField& comments = section->footers[0]->put("COMMENTS");
    FakeField& author = section->footers[0]->put("AUTHOR");
    doc->sections.push_back(std::move(section));

    connect();   // integrates and runs the exchange of the open document
    ASSERT_TRUE(word->integrated());
    EXPECT_EQ(doc->builtin.text("Title"), "Pump station");
    EXPECT_EQ(doc->builtin.text("Comments"), "the new pump");
    EXPECT_EQ(doc->builtin.text("Author"), "admin") << "the author the library was given";
    EXPECT_EQ(title.updates, 1);
    EXPECT_EQ(comments.updates, 1);
    EXPECT_EQ(author.updates, 1);
    EXPECT_EQ(doc->custom.find("DcTitle"), nullptr) << "nothing added";
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(ui.messageBoxes().empty()) << boxTexts().front();
    EXPECT_TRUE(ui.windows().empty()) << "no question";

    // Both properties change, but only the title may travel back. The exact list below would show
    // the comments if they were sent, and has "admin" as author because the exchange at opening
    // replaced "Bob".
    doc->builtin.find("Title")->setValue(PropValue::ofText("Pump station, rev. B"));
    doc->builtin.find("Comments")->setValue(PropValue::ofText("changed here"));
    tool("Check In").click();
    EXPECT_EQ(client.assigned, (std::vector<std::pair<std::string, std::string>>{{"%DcTitle%", "Pump station, rev. B"},
                                                                               {"%Author%", "admin"}}));
}

// ---- the add-in ----------------------------------------------------------------------------

struct AddinInHost : ::testing::Test {
    plat::HeadlessUi ui;
    // Shared, because the COM object made from it in SetUp and the tests both work on the same
    // application: tests change its name or version here and read its sink.
    std::shared_ptr<FakeApplication> app = std::make_shared<FakeApplication>();
    IDispatch* appObject = nullptr;
    office::IDTExtensibility2* addin = nullptr;

    void SetUp() override
    {
        // The classes must be registered before the lookup by ProgID below can find the add-in.
        ASSERT_EQ(plat::registerModuleClasses({"QanAddin", "QanWord9"}), 2);
        appObject = office::newHostApplicationObject(app, office::IID_WordApplication);
        CLSID clsid{};
        ASSERT_EQ(plat::clsidFromProgId("ORV.TLXQAN.Office.Addin", &clsid), S_OK);
        ASSERT_EQ(plat::CoCreateInstance(clsid, nullptr, plat::CLSCTX_INPROC_SERVER, office::IID_IDTExtensibility2,
                                         reinterpret_cast<void**>(&addin)),
                  S_OK);
    }
    void TearDown() override
    {
        // Null when SetUp stopped before the add-in was created; TearDown runs in that case too.
        if (addin)
            addin->Release();
        appObject->Release();
        // Has to come after the releases, since a module with living objects is not unused and
        // would stay loaded with its state.
        plat::CoFreeUnusedLibraries();   // the next case gets the add-in's module afresh
    }
    HRESULT connect(int connectMode, int startMethod)
    {
        SAFEARRAY* custom = office::newCustomArray(startMethod);
        const HRESULT hr = addin->OnConnection(appObject, connectMode, nullptr, &custom);
        // Follows the host's order of calls: an add-in loaded at startup gets OnStartupComplete
        // after OnConnection. For mode 0, where the host is already running, there is no such
        // call, so the add-in must start within OnConnection.
        if (connectMode == 1 && startMethod == 1)
            addin->OnStartupComplete(&custom);
        plat::SafeArrayDestroy(custom);
        return hr;
    }
    void disconnect(int removeMode)
    {
        SAFEARRAY* custom = office::newCustomArray(1);
        // Only the host's own shutdown, mode 0, announces itself first; an add-in that is unloaded
        // alone gets just the disconnection.
        if (removeMode == 0)
            addin->OnBeginShutdown(&custom);
        addin->OnDisconnection(removeMode, &custom);
        plat::SafeArrayDestroy(custom);
    }
};

TEST_F(AddinInHost, TheHostsNameAndVersionNameItsResponseObject)
{
    // A spreadsheet of version 11 reads "Excel.Application.11".
    app->name_ = "Microsoft Excel";
    app->version_ = "11.0";
    // The key is formed from name and version: "Microsoft Excel" loses its first word and "11.0"
    // its minor part, giving "Excel.Application.11". The entry names the word processor's response
    // object, which is enough to show that the registry and not the host's name decides what is
    // created.
    ASSERT_EQ(plat::regWriteText(plat::HKEY_CURRENT_USER, "Software\\ORV\\Tq5 Corvane\\Office Addin\\Excel.Application.11",
                                 "ProgID", "ORV.TLXQAN.Word.AppResponse"),
              0u);
    ASSERT_EQ(connect(1, 1), S_OK);
    EXPECT_NE(app->sink, nullptr) << "the response object was created and connected";
    EXPECT_TRUE(ui.messageBoxes().empty());
    disconnect(0);
    EXPECT_EQ(app->sink, nullptr) << "shutdown disconnects it";
}

TEST_F(AddinInHost, StartMethodsConnectAndRemoveModes)
{
    // Registration names the word processor for Word 9 to 11 and the office here.
    CLSID clsid{};
    ASSERT_EQ(plat::clsidFromProgId("ORV.TLXQAN.Word.AppResponse", &clsid), S_OK);
    HRESULT (*registerWord)() = nullptr;
    plat::ModuleHandle module = plat::loadModule("QanWord9");
    // Fetched by name from the loaded module, as a registration tool would do it. The pointer is
    // valid only while the module stays loaded, hence the unload at the very end.
    registerWord = reinterpret_cast<HRESULT (*)()>(plat::moduleSymbol(module, "DllRegisterServer"));
    ASSERT_NE(registerWord, nullptr);
    ASSERT_EQ(registerWord(), S_OK);
    EXPECT_EQ(plat::regReadDword(plat::HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\Word\\Addins\\ORV.TLXQAN.Office.Addin",
                                 "LoadBehavior"),
              3u);
    EXPECT_EQ(plat::regReadText(plat::HKEY_CURRENT_USER, "Software\\ORV\\Tq5 Corvane\\Office Addin\\Word.Application.10",
                                "ProgID"),
              "ORV.TLXQAN.Word.AppResponse");

    // Started for automation: nothing, no message.
    app->version_ = "10.0";
    ASSERT_EQ(connect(1, 2), S_OK);
    EXPECT_EQ(app->sink, nullptr);
    EXPECT_TRUE(ui.messageBoxes().empty());
    disconnect(0);

    // Loaded while the host runs (ConnectMode 0): started at once; unloaded (RemoveMode 1): disconnected.
    ASSERT_EQ(connect(0, 1), S_OK);
    // No OnStartupComplete was sent for mode 0, so the sink can only have been set within
    // OnConnection.
    EXPECT_NE(app->sink, nullptr);
    disconnect(1);
    EXPECT_EQ(app->sink, nullptr);
    plat::unloadModule(module);
}

TEST_F(AddinInHost, WithoutAResponseObjectTheAddinStaysPassive)
{
    app->version_ = "12.0";   // no key for this version
    ui.answerMessageBoxes(plat::IDOK);
    // A missing response object is reported to the person but not to the host, which still gets
    // S_OK.
    ASSERT_EQ(connect(0, 1), S_OK);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].caption, "Document Library");
    EXPECT_NE(ui.messageBoxes()[0].text.find("could not find"), std::string::npos);
    SAFEARRAY* custom = office::newCustomArray(1);
    // A later startup call must not search again: the add-in has settled on doing nothing, so the
    // message count stays at one.
    addin->OnStartupComplete(&custom);
    plat::SafeArrayDestroy(custom);
    EXPECT_EQ(ui.messageBoxes().size(), 1u) << "passive: asked once";
    disconnect(1);
    EXPECT_EQ(app->sink, nullptr);
    // Without an application there is nothing to connect to, and the call has to fail cleanly even
    // though the custom array is null as well.
    EXPECT_EQ(addin->OnConnection(nullptr, 1, nullptr, nullptr), E_POINTER);
}

} // namespace
