// integration/groupware/tests/groupware_walk_test.cpp — the groupware user's
// work on the suite that `make run` starts, with a groupware server beside
// the library: the desktop on a virtual display, logged in by the person's
// keys; the stand-in's window on his mail database with the suite's entries
// in its Actions menu; mails saved into the library, one sent after its save
// to an SMTP server of the test's own, a library document attached to an
// open mail and one brought back, a form's button saving its document and a
// mail handed to the archive store, every question answered by clicks and
// keys on the screen.

#include "integration/groupware/tests/gwfixture.h"

#include "platform/module.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"
#include "tests/support/desktop_walk_steps.h"
#include "tests/support/make_run_walk.h"
#include "tests/support/virtual_screen.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace gwwalk {

using namespace std::chrono_literals;
using qantest::Child;

constexpr const char* kAdmin = "admin";
constexpr const char* kPassword = "walk-secret";
constexpr const char* kServer = "walkware";
constexpr const char* kUser = "alee";
constexpr const char* kUserPassword = "walk-gw-secret";
constexpr const char* kMailWindow = "Kesto - mail/alee.znq";
// Where the starter's archive rule puts the jobs of mails; the archive
// store's administrator makes it.
constexpr const char* kJobDatabase = "jobs/archive.znq";
constexpr unsigned long kControl = 0xffe3;

std::vector<std::pair<std::string, std::string>> groupwareSettings()
{
    return {{"QAN_VELCOR_SERVER", kServer},
            {"QAN_VELCOR_USER", "Ann Lee/Acme"},
            {"QAN_VELCOR_SHORT_NAME", kUser},
            {"QAN_VELCOR_PASSWORD", kUserPassword}};
}

// The suite as scripts/run.sh starts it on a display of its own, with a
// groupware server beside the library; the SMTP server and the stand-in's
// window; started once, as they are slow to start.
struct Walk {
    qantest::MakeRunWalk run{"groupware-walk", kAdmin, kPassword, groupwareSettings()};
    // The walk's settings in the test's own environment, put back after.
    std::vector<std::unique_ptr<qantest::ScopedEnvironment>> settings;
    std::unique_ptr<gwtest::SmtpServer> smtp;
    std::unique_ptr<Child> client;
    kesto::ConnectionPtr connection;
    gwtest::Ref mail, jobs;
    uint32_t report = 0;  // the note handed to the archive store
    uint32_t order = 0;   // the note a library document is attached to
    std::string skip;
};
Walk* walk = nullptr;

class GroupwareWalk : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        walk = new Walk;
        if (!walk->run.skip.empty() || !walk->run.suite || ::testing::Test::HasFailure())
            return;
        walk->run.moreSaid = [] { return walk->client ? "\nqankesto wrote:\n" + walk->client->output() : std::string(); };
        // The test reads the library and the groupware store on the suite's
        // data home too.
        walk->settings.push_back(std::make_unique<qantest::ScopedEnvironment>("QAN_HOME", walk->run.home.string()));
        walk->smtp = std::make_unique<gwtest::SmtpServer>(qantest::freshFolder("walk-smtp"));
        if (walk->smtp->port().empty())
            ADD_FAILURE() << "the SMTP server did not start";
        // The person's mail database: a report with its plan, an order, a
        // drawing to send, and a form that places the suite's button.
        for (const char* module : {"velcorstore", "kestoclient"})
            if (auto reg = plat::moduleFunction<HRESULT (*)()>(plat::loadModule(module), "DllRegisterServer"))
                reg();
        auto client = groupwareSettings();
        client.insert(client.end(), {{"QAN_KESTO_SERVER", kServer}, {"QAN_KESTO_USER", kUser},
                                     {"QAN_KESTO_PASSWORD", kUserPassword}});
        for (const auto& [name, value] : client)
            walk->settings.push_back(std::make_unique<qantest::ScopedEnvironment>(name, value));
        walk->connection = kesto::connectTo(kServer);
        std::vector<plat::Variant> args;
        args.push_back(plat::Variant::ofText(""));
        args.push_back(plat::Variant::ofText(gwtest::kMailPath));
        args.push_back(plat::Variant::ofBool(true));
        walk->mail = kesto::callObject(walk->connection->session, "getDatabase", std::move(args));
        std::vector<plat::Variant> jobArgs;
        jobArgs.push_back(plat::Variant::ofText(""));
        jobArgs.push_back(plat::Variant::ofText(kJobDatabase));
        jobArgs.push_back(plat::Variant::ofBool(true));
        walk->jobs = kesto::callObject(walk->connection->session, "getDatabase", std::move(jobArgs));
        gwtest::MailSpec mail;
        mail.items = {{"Form", {"Memo"}}, {"Subject", {"Pump station weekly report"}}, {"From", {"CN=Ann Lee/O=Acme"}},
                      {"SendTo", {"CN=John Smith/O=Acme"}}};
        mail.dates["PostedDate"] = 1767000000;
        mail.body = "The pumps ran.";
        mail.files = {{"plan.txt", "the plan"}};
        walk->report = gwtest::makeDocument(mail, walk->connection, walk->mail);
        mail.items["Subject"] = {"Valve order"};
        mail.files.clear();
        walk->order = gwtest::makeDocument(mail, walk->connection, walk->mail);
        mail.items["Subject"] = {"Gasket drawing"};
        mail.files = {{"gasket.txt", "the gasket"}};
        gwtest::makeDocument(mail, walk->connection, walk->mail);
        mail.items["Subject"] = {"Weekly checklist"};
        mail.items["$Control"] = {"ORV.TLXQAN.Kesto.Control"};
        mail.items["$ControlProperties"] = {"Caption=Save in Library\nType=1\nItemApplied=Body\n"};
        mail.files.clear();
        gwtest::makeDocument(mail, walk->connection, walk->mail);
    }
    static void TearDownTestSuite()
    {
        if (walk->client)
            walk->client->end(SIGTERM);
        EXPECT_EQ(walk->run.end(), 0) << walk->run.said();
        delete walk;
        walk = nullptr;
    }

protected:
    void SetUp() override
    {
        if (!walk->run.skip.empty())
            GTEST_SKIP() << walk->run.skip;
        if (!walk->run.suite || !walk->mail)
            FAIL() << "the walk's suite did not start" << walk->run.said();
    }

    const qantest::VirtualScreen& screen() const { return walk->run.screen; }
    static std::string whatTheProgramsSaid() { return walk->run.said(); }
    qantest::Hand hand() const { return walk->run.hand(); }
    void picture(const std::string& name) const { hand().picture(name); }
    std::array<int, 4> shown(const std::string& title) const { return hand().shown(title); }
    bool clickIn(const std::string& title, int x, int y) const { return hand().clickIn(title, x, y); }
    bool gone(const std::string& title) const { return hand().gone(title); }

    // The desktop's new-document form for a file of the save: its one
    // class chosen; the title and author come from the exchange.
    void fileNewDocument(const std::string& name) const
    {
        ASSERT_NO_FATAL_FAILURE(qantest::desktopwalk::chooseTheOneClass(hand(), "qankesto"));
        picture("new-document-" + name);
        // The next file's form has the same title and may show as soon as
        // this one goes, before a look by title finds none: the walk waits
        // for this form's own window to go.
        const std::string form = screen().shownId("New Document");
        ASSERT_FALSE(form.empty()) << screen().windows();
        ASSERT_TRUE(clickIn("New Document", qantest::desktopwalk::kFormOkX, qantest::desktopwalk::formOkY(screen())));   // OK
        if (!qantest::waitUntil([&] { return !screen().viewable(form); }, 120s)) {
            picture("stays-" + name);
            FAIL() << "the form of " << name << " stays:\n" << screen().windows() << whatTheProgramsSaid();
        }
    }
    // The file names attached to the mail's body.
    static std::vector<std::string> attachedTo(uint32_t noteId)
    {
        std::vector<std::string> names;
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", noteId);
        std::vector<plat::Variant> id;
        id.push_back(plat::Variant::ofText(hex));
        kesto::Ref doc = kesto::callObject(walk->mail, "getDocumentByID", std::move(id));
        for (const kesto::Ref& item : kesto::elementsOf(kesto::callObject(doc, "getItems")))
            for (const kesto::Ref& f : kesto::elementsOf(kesto::callObject(item, "getEmbeddedObjects")))
                names.push_back(kesto::callText(f, "getSource"));
        return names;
    }
    // A menu of the window's bar dropped down (a click on its item before
    // it shows would land on the window below). A click that lands while
    // the window is busy can be lost on a loaded machine: while no menu
    // shows within 15 seconds the bar is clicked again, after looking once
    // more for a menu that showed late.
    void openMenu(const std::string& title, int x) const
    {
        const auto menuShown = [&] { return screen().showsUntitledOf("qankesto"); };
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (menuShown())
                return;
            ASSERT_TRUE(clickIn(title, x, 8));
            if (qantest::waitUntil(menuShown, 15s))
                return;
        }
        FAIL() << "no menu dropped down from " << title << "'s bar" << screen().windows();
    }
    // The suite's message box answered by its one button.
    void answerMessage(const std::string& step) const
    {
        const auto [left, top, width, height] = shown("Save Options");
        ASSERT_GT(width, 0);
        picture(step);
        screen().click(left + width - 51, top + 61);   // OK
        ASSERT_TRUE(gone("Save Options"));
    }
    // The titles of the library's documents.
    static std::multiset<std::string> titles()
    {
        std::multiset<std::string> out;
        hf::Connection repository;
        repository.connect("Default", kAdmin, kPassword);
        for (const hf::ItemPtr& item : repository.evaluate("/Document", hf::kQueryLanguage, {})) {
            item->retrieve(hf::kRetrieveAttributes);
            out.insert(item->attribute("DcTitle").asText());
        }
        return out;
    }
};

TEST_F(GroupwareWalk, MailsSavedSentAttachedAndAFormButtonFromTheSuitesMenu)
{
    // The person logs in on the desktop that make run showed.
    hand().logInOnTheDesktop(kPassword);
    if (HasFatalFailure())
        return;

    // The stand-in's window on the person's mail database, the suite's
    // entries in its Actions menu.
    walk->client = std::make_unique<Child>(
        std::vector<std::string>{plat::moduleFolder() + "/qankesto"},
        walk->run.programEnvironment({{"QAN_KESTO_SMTP_SERVER", "127.0.0.1:" + walk->smtp->port()},
                                      {"QAN_KESTO_MAIL_DOMAIN", "acme.test"}}));
    ASSERT_FALSE(walk->client->waitFor("menu add-ins", 120).empty()) << walk->client->output();
    shown(kMailWindow);
    picture("mail");

    // The report and the order saved together: each mail's text and the
    // report's plan filed by the person, the order said to have no
    // attachments; titles from the exchange.
    ASSERT_TRUE(clickIn(kMailWindow, 100, 57));
    screen().key(kControl, true);
    ASSERT_TRUE(clickIn(kMailWindow, 100, 74));
    screen().key(kControl, false);
    openMenu(kMailWindow, 66);   // Actions
    picture("actions");
    ASSERT_TRUE(clickIn(kMailWindow, 110, 30));   // Save in Library
    fileNewDocument("report");
    fileNewDocument("plan");
    fileNewDocument("order");
    answerMessage("no-attachments");
    EXPECT_TRUE(qantest::waitUntil([&] { return titles().size() == 3; }, 60s));
    EXPECT_EQ(titles(), (std::multiset<std::string>{"Pump station weekly report", "Pump station weekly report", "Valve order"}));

    // The drawing sent after its save.
    ASSERT_TRUE(clickIn(kMailWindow, 100, 91));
    openMenu(kMailWindow, 66);   // Actions
    ASSERT_TRUE(clickIn(kMailWindow, 110, 51));   // Send and Save in Library
    fileNewDocument("drawing");
    fileNewDocument("gasket");
    ASSERT_TRUE(qantest::waitUntil([&] { return walk->smtp->messages().size() == 1; }, 60s)) << whatTheProgramsSaid();
    picture("sent");
    const gwtest::ReadMail received = gwtest::readMail(walk->smtp->messages()[0]);
    EXPECT_EQ(received.subject, "Gasket drawing");
    EXPECT_EQ(received.fileNames(), (std::vector<std::string>{"gasket.txt", "Gasket drawing.Vml"}));
    EXPECT_NE(received.body.find("[gasket.txt]"), std::string::npos) << received.body;

    // The order opened; a library document attached.
    ASSERT_TRUE(qantest::waitUntil([&] {
        screen().click(100, 74);
        screen().click(100, 74);
        return screen().shows("Valve order");
    }, 30s));
    picture("order");
    openMenu("Valve order", 66);   // Actions
    ASSERT_TRUE(clickIn("Valve order", 110, 73));   // Attach from Library
    shown("Attach Library Documents");
    picture("attach-as");
    ASSERT_TRUE(clickIn("Attach Library Documents", 174, 120));   // OK: one link file
    ASSERT_TRUE(gone("Attach Library Documents"));
    hand().chooseInLibrary("Select Documents", "Valve order", "attach-choice");
    openMenu("Valve order", 19);   // File
    ASSERT_TRUE(clickIn("Valve order", 50, 30));   // Save
    EXPECT_TRUE(qantest::waitUntil([&] { return !attachedTo(walk->order).empty(); }, 60s));
    EXPECT_EQ(attachedTo(walk->order), (std::vector<std::string>{"Valve order.Vml"}));
    picture("attached");
    openMenu("Valve order", 19);   // File
    ASSERT_TRUE(clickIn("Valve order", 50, 52));   // Close
    ASSERT_TRUE(gone("Valve order"));

    // A form's button saves its document.
    ASSERT_TRUE(qantest::waitUntil([&] {
        screen().click(100, 108);
        screen().click(100, 108);
        return screen().shows("Weekly checklist");
    }, 30s));
    picture("form-button");
    ASSERT_TRUE(clickIn("Weekly checklist", 520, 417));   // Save in Library
    fileNewDocument("checklist");
    answerMessage("checklist-no-attachments");
    EXPECT_TRUE(qantest::waitUntil([&] { return titles().count("Weekly checklist") == 1; }, 60s));
    openMenu("Weekly checklist", 19);   // File
    ASSERT_TRUE(clickIn("Weekly checklist", 50, 52));   // Close
    ASSERT_TRUE(gone("Weekly checklist"));

    // Only a groupware document comes back from the library: the person
    // picks a mail's text and is told so, and the database stays as it was.
    openMenu(kMailWindow, 66);   // Actions
    ASSERT_TRUE(clickIn(kMailWindow, 110, 95));   // Import from Library
    hand().chooseInLibrary("Select a Document", "Valve order", "import-choice");
    answerMessage("import-refused");
    const int notes = static_cast<int>(kesto::callNumber(kesto::callObject(walk->mail, "getAllDocuments"), "getCount"));
    EXPECT_EQ(notes, 4);

    EXPECT_EQ(titles(), (std::multiset<std::string>{"Pump station weekly report", "Pump station weekly report",
                                                   "Valve order", "Gasket drawing", "Gasket drawing",
                                                   "Weekly checklist"}));

    // The report handed to the archive store: one job document in the job
    // database of the starter's rule for mails, naming the report.
    ASSERT_TRUE(clickIn(kMailWindow, 100, 57));
    openMenu(kMailWindow, 66);   // Actions
    picture("archive-menu");
    ASSERT_TRUE(clickIn(kMailWindow, 110, 117));   // Archive
    const auto jobs = [] {
        std::vector<kesto::Ref> out;
        const kesto::Ref all = kesto::callObject(walk->jobs, "getAllDocuments");
        const int count = static_cast<int>(kesto::callNumber(all, "getCount"));
        for (int n = 1; n <= count; ++n) {
            std::vector<plat::Variant> at;
            at.push_back(plat::Variant::ofI4(n));
            out.push_back(kesto::callObject(all, "getNthDocument", std::move(at)));
        }
        return out;
    };
    EXPECT_TRUE(qantest::waitUntil([&] { return jobs().size() == 1; }, 60s)) << whatTheProgramsSaid();
    picture("archived");
    const std::vector<kesto::Ref> written = jobs();
    ASSERT_EQ(written.size(), 1u);
    const auto item = [&](const char* name) {
        std::vector<plat::Variant> a;
        a.push_back(plat::Variant::ofText(name));
        return kesto::callText(written[0], "getItemValueString", std::move(a));
    };
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", walk->report);
    std::vector<plat::Variant> id;
    id.push_back(plat::Variant::ofText(hex));
    const kesto::Ref report = kesto::callObject(walk->mail, "getDocumentByID", std::move(id));
    EXPECT_EQ(item("docUNID"), kesto::callText(report, "getUniversalID"));
    EXPECT_EQ(item("sourceDB"), gwtest::kMailPath);
    EXPECT_EQ(item("deleteOriginal"), "No");

    // A memo of the person's own, made from the File menu: it is in the
    // database as a memo from the person, ready to be saved in the library.
    openMenu(kMailWindow, 19);   // File
    picture("file-menu");
    ASSERT_TRUE(clickIn(kMailWindow, 50, 30));   // New Memo...
    shown("New Memo");
    hand().type("bob");
    screen().press(0xff09);   // Tab
    hand().type("Site visit");
    picture("new-memo");
    screen().press(0xff0d);   // Return: OK
    ASSERT_TRUE(gone("New Memo"));
    const auto memoSubjects = [] {
        std::multiset<std::string> out;
        const kesto::Ref all = kesto::callObject(walk->mail, "getAllDocuments");
        const int count = static_cast<int>(kesto::callNumber(all, "getCount"));
        for (int n = 1; n <= count; ++n) {
            std::vector<plat::Variant> at;
            at.push_back(plat::Variant::ofI4(n));
            const kesto::Ref doc = kesto::callObject(all, "getNthDocument", std::move(at));
            const auto value = [&](const char* name) {
                std::vector<plat::Variant> a;
                a.push_back(plat::Variant::ofText(name));
                return kesto::callText(doc, "getItemValueString", std::move(a));
            };
            if (value("Form") == "Memo" && value("SendTo") == "bob" && !value("From").empty())
                out.insert(value("Subject"));
        }
        return out;
    };
    EXPECT_TRUE(qantest::waitUntil([&] { return memoSubjects().count("Site visit") == 1; }, 30s)) << whatTheProgramsSaid();
    picture("memo-listed");
}

}  // namespace gwwalk
