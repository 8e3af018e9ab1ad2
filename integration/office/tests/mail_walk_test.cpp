// integration/office/tests/mail_walk_test.cpp — the mail client as a person
// uses it on the suite that `make run` starts: the desktop on a virtual
// display, logged in by the person's keys; the mail host started on a small
// mail store with the add-in; two mails saved from its "Library Tools" bar
// into the library (filed in its mail folder) and a library document attached to an open mail, every
// question answered by clicks and keys on the screen.

#include "integration/office/tests/officeprocess.h"
#include "tests/support/desktop_walk_steps.h"
#include "tests/support/virtual_screen.h"

#include "platform/module.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace mailwalk {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qantest::Child;

constexpr const char* kAdmin = "admin";
constexpr const char* kPassword = "walk-secret";
constexpr int kStartSeconds = 300;   // the server's first start makes the library
constexpr unsigned long kEnd = 0xff57, kBackSpace = 0xff08;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The display, the suite as scripts/run.sh starts it there (the desktop with
// it), and the mail host; started once, as they are slow to start.
struct Walk {
    qantest::VirtualScreen screen{kStartSeconds};
    fs::path home, store, copies;
    std::unique_ptr<Child> suite, host;
    std::string skip;
};
Walk* walk = nullptr;

class MailWalk : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        walk = new Walk;
        if (!walk->screen.keyboard()) {
            walk->skip = "no virtual display with the X test extension (scripts/deps.sh installs Xvfb)";
            return;
        }
        // A data home of the walk's own, new as on a new machine.
        walk->home = qantest::freshFolder("make-run-home");
        // Where the person puts the copies, a path typed without the shift key.
        walk->copies = fs::path("/tmp") / ("qan-walk-copies-" + std::to_string(::getpid()));
        fs::remove_all(walk->copies);
        fs::create_directories(walk->copies);
        walk->store = qantest::freshFolder("mail-store");
        for (const char* sub : {"cur", "new", "tmp"})
            fs::create_directories(walk->store / "Inbox" / sub);
        for (int n : {1, 2}) {
            std::ofstream mail(walk->store / "Inbox" / "cur" / ("100" + std::to_string(n) + ".walk:2,S"),
                               std::ios::binary);
            mail << "From: ann@example.com\r\nTo: bob@example.com\r\nSubject: Pump report " << n
                 << "\r\nDate: Thu, 31 Dec 2026 09:00:00 +0000\r\n\r\nPressure readings " << n << "\r\n";
        }
        walk->suite = std::make_unique<Child>(
            std::vector<std::string>{"/bin/bash", QAN_RUN_SCRIPT},
            qantest::environmentWith(qantest::servedLibrarySettings(
                walk->home.string(), kAdmin, kPassword,
                {{"QAN_BIN", plat::moduleFolder()}, {"DISPLAY", walk->screen.name()}, {"WAYLAND_DISPLAY", ""},
                 {"QT_QPA_PLATFORM", "xcb"}, {"QAN_UI", ""}})),
            Child::Reach::Tree);
        if (walk->suite->waitFor("listening on (http://[0-9.:]+)/ ", kStartSeconds).empty())
            ADD_FAILURE() << "scripts/run.sh did not start the server: " << walk->suite->output();
    }
    static void TearDownTestSuite()
    {
        if (walk->host)
            walk->host->end(SIGTERM);
        if (walk->suite) {
            EXPECT_EQ(walk->suite->end(SIGINT), 0) << walk->suite->output();
        }
        if (!walk->copies.empty())
            fs::remove_all(walk->copies);
        delete walk;
        walk = nullptr;
    }

protected:
    void SetUp() override
    {
        if (!walk->skip.empty())
            GTEST_SKIP() << walk->skip;
    }

    const qantest::VirtualScreen& screen() const { return walk->screen; }
    // What the script and the programs it started (the desktop's lines and
    // its end among them) and the mail host wrote so far.
    static std::string whatTheProgramsSaid()
    {
        std::string said = "\nscripts/run.sh and what it started wrote:\n" + walk->suite->output();
        if (walk->host)
            said += "\nthe mail host wrote:\n" + walk->host->output();
        return said;
    }

    qantest::Hand hand() const { return {screen(), "mail-walk", whatTheProgramsSaid}; }
    bool clickIn(const std::string& title, int x, int y) const { return hand().clickIn(title, x, y); }
    bool gone(const std::string& title) const { return hand().gone(title); }
    // The mail walk's library documents are the pump reports it saved.
    void chooseInLibrary(const std::string& window) const { hand().chooseInLibrary(window, "Pump", "library-choice"); }
    void type(const std::string& text) const { hand().type(text); }
    void retype(const std::string& text) const { hand().retype(text); }
    std::array<int, 4> shown(const std::string& title) const { return hand().shown(title); }
    // The library's stored contents that hold the text.
    int storedHolding(const std::string& text) const
    {
        int found = 0;
        std::error_code ec;
        for (const auto& f : fs::recursive_directory_iterator(walk->home / "repositories", ec))
            if (f.is_regular_file() && f.path().extension() == ".lob" &&
                readFile(f.path()).find(text) != std::string::npos)
                ++found;
        return found;
    }

    // The titles of the library's documents, as the library gives them.
    static std::multiset<std::string> titles()
    {
        const qantest::ScopedEnvironment home("QAN_HOME", walk->home.string());
        std::multiset<std::string> out;
        hf::Connection repository;
        repository.connect("Default", kAdmin, kPassword);
        for (const hf::ItemPtr& item : repository.evaluate("/Document", hf::kQueryLanguage, {})) {
            item->retrieve(hf::kRetrieveAttributes);
            out.insert(item->attribute("DcTitle").isNull() ? "" : item->attribute("DcTitle").asText());
        }
        return out;
    }

    // A folder's name, as its stored record's tag 42 holds it.
    static std::string folderName(const hf::ItemPtr& folder)
    {
        const hf::Value data = folder->attribute("VYXTextData");
        const std::string text = "\x04" + (data.isNull() ? std::string() : data.asText());
        const std::size_t at = text.find("\x04" "42\x05");
        if (at == std::string::npos)
            return {};
        const std::size_t from = at + 4;
        return text.substr(from, text.find('\x04', from) - from);
    }
    // The titles of the documents filed in each of the library's folders,
    // by the folder's name.
    static std::map<std::string, std::multiset<std::string>> filed()
    {
        const qantest::ScopedEnvironment home("QAN_HOME", walk->home.string());
        std::map<std::string, std::multiset<std::string>> out;
        hf::Connection repository;
        repository.connect("Default", kAdmin, kPassword);
        for (const hf::ItemPtr& folder : repository.evaluate("/VYXFolder", hf::kQueryLanguage, {})) {
            folder->retrieve(hf::kRetrieveAttributes | hf::kRetrieveLinks);
            std::multiset<std::string>& titles = out[folderName(folder)];
            for (const hf::ItemPtr& member : folder->folderMembers()) {
                member->retrieve(hf::kRetrieveAttributes);
                titles.insert(member->attribute("DcTitle").isNull() ? "" : member->attribute("DcTitle").asText());
            }
        }
        return out;
    }
    static std::string shownFiled()
    {
        std::string text;
        for (const auto& [key, titles] : filed()) {
            text += "\n" + key + ":";
            for (const std::string& t : titles)
                text += " [" + t + "]";
        }
        return text;
    }
    // The titles filed in the folder of that name.
    static std::multiset<std::string> filedIn(const std::string& name)
    {
        const auto all = filed();
        const auto found = all.find(name);
        return found == all.end() ? std::multiset<std::string>{} : found->second;
    }

    // The mail saved from the explorer's bar: the save options taken as
    // they come, the new document's class chosen; its title is the mail's
    // subject, filled in by the starter's exchange.
    void saveFromExplorer(int row) const
    {
        // The person clicks the mail's row until it shows chosen: on a busy
        // machine a click that came before the list had taken in its rows
        // chose nothing, and Save to Library answered "Select an item first."
        const int rowY = 71 + 30 * (row - 1);
        const std::array<int, 4> dateCell{480, rowY - 7, 300, 14};
        ASSERT_TRUE(qantest::waitUntil([&] {
            return clickIn("Inbox - Mail", 306, rowY) &&
                   qantest::waitUntil([&] { return hand().inkIn("Inbox - Mail", dateCell) > 0.5; }, 5s);
        }, 60s)) << "the mail's row does not show chosen:\n" << screen().windows();
        ASSERT_TRUE(clickIn("Inbox - Mail", 96, 19));   // Save to Library
        shown("Save to Library");
        screen().screenshot("mail-walk-save-options-" + std::to_string(row));
        ASSERT_TRUE(clickIn("Save to Library", 247, 380));   // OK
        // The list drops down over the box, its one class where the box's
        // text was; a click before it shows, or a key before it goes, would
        // land elsewhere on a busy machine.
        ASSERT_TRUE(clickIn("New Document", 103, 65));   // Class
        ASSERT_TRUE(qantest::waitUntil([&] { return screen().showsUntitledOf("qanmailhost"); }, 60s))
            << screen().windows();
        qantest::waitOutADroppedListsOpening();
        ASSERT_TRUE(clickIn("New Document", 103, 65));   // its one class
        ASSERT_TRUE(qantest::waitUntil([&] { return !screen().showsUntitledOf("qanmailhost"); }, 60s))
            << screen().windows();
        screen().screenshot("mail-walk-new-document-" + std::to_string(row));
        ASSERT_TRUE(clickIn("New Document", qantest::desktopwalk::kFormOkX, qantest::desktopwalk::formOkY(screen())));   // OK
        ASSERT_TRUE(gone("New Document"));
        // The host shows its list anew once the button's click has returned
        // and keeps the rows chosen, as a mail program does: the next row's
        // click holds whether it came before that or after.
    }
};

TEST_F(MailWalk, TwoMailsSavedFromTheToolbarAndALibraryDocumentAttachedToAnOpenMail)
{
    // The person logs in on the desktop that make run showed.
    hand().logInOnTheDesktop(kPassword);
    if (HasFatalFailure())
        return;

    // The mail host with the add-in, which asks whether to use the library.
    walk->host = std::make_unique<Child>(
        std::vector<std::string>{plat::moduleFolder() + "/qanmailhost", walk->store.string()},
        qantest::environmentWith({{"QAN_HOME", walk->home.string()}, {"DISPLAY", screen().name()},
                                  {"QT_QPA_PLATFORM", "xcb"}, {"QAN_UI", ""}}));
    ASSERT_TRUE(clickIn("Document Library", 270, 48)) << walk->host->output();   // Yes
    ASSERT_FALSE(walk->host->waitFor("add-in (loaded)", 60).empty()) << walk->host->output();
    // The explorer drawn with the add-in's bar: shown once the host has
    // caught up with the loading.
    ASSERT_GT(shown("Inbox - Mail")[2], 0);
    screen().screenshot("mail-walk-explorer");

    saveFromExplorer(1);
    EXPECT_TRUE(qantest::waitUntil([&] { return storedHolding("Subject: Pump report 1") == 1; }, 60s));
    saveFromExplorer(2);
    EXPECT_TRUE(qantest::waitUntil([&] { return storedHolding("Subject: Pump report 2") == 1; }, 60s));
    EXPECT_EQ(storedHolding("Subject: Pump report 1"), 1) << "two documents";
    EXPECT_TRUE(qantest::waitUntil([&] { return titles().size() == 2; }, 60s));
    EXPECT_EQ(titles(), (std::multiset<std::string>{"Pump report 1", "Pump report 2"})) << "titled by their subjects";
    // Filed together in the folder the starter's mail configuration names:
    // the save files each document once its add has been stored, so the
    // second may be stored a moment before it is filed.
    const std::multiset<std::string> both{"Pump report 1", "Pump report 2"};
    EXPECT_TRUE(qantest::waitUntil([&] { return filedIn("Mail") == both; }, 60s));
    EXPECT_EQ(filedIn("Mail"), both) << shownFiled();

    // The second mail opened; a library document attached as a copy.
    const std::string inspector = "Pump report 2 - Message";
    ASSERT_TRUE(qantest::waitUntil([&] {
        screen().click(306, 101);
        screen().click(306, 101);
        return screen().shows(inspector);
    }, 30s));
    // The mail host's bar, which does not fit beside the library's in the
    // inspector's width, has a row of its own: every button shows.
    screen().screenshot("mail-walk-inspector");
    ASSERT_TRUE(clickIn(inspector, 329, 58));   // Attach Library Documents
    shown("Document Library");
    screen().screenshot("mail-walk-attach-question");
    ASSERT_TRUE(clickIn("Document Library", 448, 62));   // No: copies
    chooseInLibrary("Select Documents");
    ASSERT_TRUE(clickIn("Browse for Folder", 183, 239));   // Folder
    retype(walk->copies.string());
    ASSERT_TRUE(clickIn("Browse for Folder", 183, 267));   // OK
    ASSERT_TRUE(gone("Browse for Folder"));
    // The copy attached once the host has taken the folder's OK in.
    ASSERT_GT(shown(inspector)[2], 0);
    screen().screenshot("mail-walk-attached");

    // Closed, the changes kept: the mail in the store carries the copy.
    ASSERT_TRUE(clickIn(inspector, 590, 459));   // Close
    ASSERT_TRUE(clickIn("Document Library", 404, 60));   // not into the library
    ASSERT_TRUE(clickIn("Mail", 45, 60));   // the changes saved
    ASSERT_TRUE(gone(inspector));
    const fs::path saved = walk->store / "Inbox" / "cur" / "1002.walk:2,S";
    const std::string parsed = qantest::run(
        "python3 -c 'import email,sys\n"
        "m=email.message_from_binary_file(open(sys.argv[1],\"rb\"))\n"
        "for p in m.walk():\n"
        "  if p.get_filename(): print(p.get_filename()); print(p.get_payload(decode=True).decode())' '" +
        saved.string() + "'");
    EXPECT_NE(parsed.find("Pump report 1.msg\n"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("Subject: Pump report 1"), std::string::npos) << parsed;
    EXPECT_TRUE(fs::is_empty(walk->copies)) << "the local copy is gone";
}

} // namespace mailwalk
