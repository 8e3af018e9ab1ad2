// tests/e2e/commandline_test.cpp — the programs a person types at a terminal,
// run as typed: each answers --help with its usage and exit 0, refuses an
// option it does not know by its name and a code other than 0, and a service
// program started from the terminal says what starts it instead of ending
// with a bare code.

#include "tests/support/childprocess.h"
#include "tests/support/testing.h"
#include "tests/support/virtual_display.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

struct Ran {
    int code = -1;
    std::string output;
};

// The program run as from a terminal without a display (as make run's first
// session may be): none of the marks the service control or systemd give the
// programs they start, and no display.
Ran run(const std::vector<std::string>& arguments, const std::vector<std::string>& more = {})
{
    std::vector<std::string> command = arguments;
    command[0] = std::string(QAN_PROGRAM_DIR) + "/" + command[0];
    std::vector<std::string> environment;
    for (const std::string& entry : qantest::environmentWith({})) {
        const std::string name = entry.substr(0, entry.find('='));
        static const std::set<std::string> kLeftOut = {"QAN_SERVICE_NAME", "NOTIFY_SOCKET", "INVOCATION_ID",
                                                       "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
        if (!kLeftOut.contains(name))
            environment.push_back(entry);
    }
    environment.insert(environment.end(), more.begin(), more.end());
    qantest::Child child(command, environment);
    Ran result;
    // A program that serves instead of answering is ended, and fails the case.
    result.code = child.endWithin(60, SIGKILL);
    result.output = child.output();
    return result;
}

bool says(const std::string& output, const std::string& pattern)
{
    return std::regex_search(output, std::regex(pattern, std::regex::icase));
}

// The service programs, each with the service name it runs as.
const std::vector<std::pair<std::string, std::string>> kServices = {
    {"QanPrSrv", "ORVDMPrintPlotManager"}, {"QanRnSrv", "ORVDMRenditionManager"},
    {"QanWpSrv", "ORVDMLifeCycleManager"}, {"QanPcSrv", "ORVDMProcessManager"},
    {"QanNtSrv", "ORVDMNotificationManager"}, {"QanCaSrv", "ORVDMCacheManager"},
    {"QanSvMon", "ORVDMServiceMonitor"},
};

// The programs whose work is a window of their own.
std::vector<std::string> windowed()
{
    return {"qandesktop", "lumoview", "qanmailhost", "QanCfgSv", "QanInteg"};
}

std::vector<std::string> programs()
{
    std::vector<std::string> all;
    for (const auto& [program, service] : kServices)
        all.push_back(program);
    for (const char* program : {"qanserver", "qansvc", "qancommunity", "qanconnagent", "QanSmtp", "QanMsgTo", "qanpdffile",
                                "qanxslt", "qankesto", "QanConfig", "QanLoader", "QanAdobeDriver", "QanPScrn",
                                "QanExtr"})
        all.push_back(program);
    for (const std::string& program : windowed())
        all.push_back(program);
    return all;
}

} // namespace

TEST(CommandLine, HelpShowsTheUsageAndEndsWithZero)
{
    for (const std::string& program : programs())
        for (const char* option : {"--help", "-h"}) {
            const Ran r = run({program, option});
            EXPECT_EQ(r.code, 0) << program << " " << option << ": " << r.output;
            EXPECT_TRUE(says(r.output, "usage:\\s*" + program + "\\b")) << program << " " << option << ": " << r.output;
        }
}

TEST(CommandLine, HelpWithADisplayShowsTheUsageWithoutAWindow)
{
    qantest::VirtualDisplay display;
    ASSERT_FALSE(display.name().empty());
    for (const std::string& program : windowed()) {
        const Ran r = run({program, "--help"}, {"DISPLAY=" + display.name()});
        EXPECT_EQ(r.code, 0) << program << ": " << r.output;
        EXPECT_TRUE(says(r.output, "usage:\\s*" + program + "\\b")) << program << ": " << r.output;
    }
}

TEST(CommandLine, AnUnknownOptionIsNamedAndFails)
{
    for (const std::string& program : programs()) {
        const Ran r = run({program, "--no-such-option"});
        EXPECT_NE(r.code, 0) << program << ": " << r.output;
        EXPECT_TRUE(says(r.output, "unknown (option|command) --no-such-option")) << program << ": " << r.output;
    }
}

TEST(CommandLine, ARequestFileThatIsNotThereIsNamed)
{
    for (const char* program : {"QanSmtp", "QanMsgTo", "qanpdffile", "QanAdobeDriver", "QanPScrn", "QanExtr"}) {
        const Ran r = run({program, "/nonexistent/request.txt"});
        EXPECT_NE(r.code, 0) << program << ": " << r.output;
        EXPECT_TRUE(says(r.output, "file /nonexistent/request.txt cannot be read\n")) << program << ": " << r.output;
        EXPECT_FALSE(says(r.output, "cannot open")) << program << ": " << r.output;
    }
}

TEST(CommandLine, AServiceStartedFromATerminalSaysWhatStartsIt)
{
    for (const auto& [program, service] : kServices) {
        const Ran r = run({program});
        EXPECT_NE(r.code, 0) << program << ": " << r.output;
        EXPECT_TRUE(says(r.output, "qansvc start " + service)) << program << ": " << r.output;
    }
}

TEST(CommandLine, AFailureIsToldInWords)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* said;
        std::vector<std::string> environment = {};
    } cases[] = {
        {{"qansvc", "start", "QanPrSrv"}, "no service of that name is installed"},
        {{"qansvc", "status", "QanPrSrv"}, "qansvc status QanPrSrv: no service of that name is installed"},
        {{"qansvc", "restart-policy", "QanPrSrv", "3", "1"},
         "qansvc restart-policy QanPrSrv: no service of that name is installed"},
        {{"qansvc", "status"}, "give one service name, as in: qansvc status ORVDMPrintPlotManager"},
        {{"qankesto"}, "qankesto: no display"},
        {{"qandesktop"}, "qandesktop: no display"},
        {{"qanmailhost", "/nonexistent/store"}, "qanmailhost: no display"},
        {{"qanmailhost", "/nonexistent/store", "--bogus", "x"}, "qanmailhost: unknown option --bogus"},
        {{"lumoview", "/nonexistent/page.tif"}, "lumoview: the file /nonexistent/page.tif does not exist"},
        {{"QanInteg", "install"}, "QanInteg: install is neither -i nor -u"},
        {{"QanCfgSv", "library.ini"}, "QanCfgSv: no argument is taken, and library.ini was given"},
        {{"QanPrSrv", "-i"},
         "the service ORVDMPrintPlotManager could not be installed",
         {"QAN_SYSTEMD_UNIT_DIR=/proc/none"}},
        {{"QanLoader", "/nonexistent/session.ini", "/nonexistent/items.csv", "/nonexistent/load.vld"},
         "the session file /nonexistent/session.ini does not exist"},
    };
    for (const Case& c : cases) {
        const Ran r = run(c.arguments, c.environment);
        EXPECT_NE(r.code, 0) << c.said << ": " << r.output;
        EXPECT_TRUE(says(r.output, c.said)) << c.said << ": " << r.output;
    }
}

// The library server's user administration: its usage names the options,
// and a command line it cannot act on is refused in words with 2, a
// library that is not there with 1, before any password is read.
TEST(CommandLine, QanServersUserOptionsAreInItsUsageAndRefuseWhatTheyCannotDo)
{
    const Ran help = run({"qanserver", "--help"});
    for (const char* option : {"--add-user NAME [--library NAME]", "--set-password NAME", "--remove-user NAME"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option << ": " << help.output;
    const std::string nowhere = "QAN_HOME=" + qantest::freshFolder("no-library").string();
    struct Case {
        std::vector<std::string> arguments;
        int code;
        const char* said;
    } cases[] = {
        {{"qanserver", "--add-user"}, 2, "qanserver: --add-user needs the user's name, as in: qanserver --add-user bob\n"},
        {{"qanserver", "--remove-user", "--library"}, 2, "--remove-user needs the user's name"},
        {{"qanserver", "--add-user", "two words"}, 2, "not a usable user name: \"two words\" (1 to 128 characters"},
        {{"qanserver", "--add-user", std::string(129, 'b')}, 2, "not a usable user name"},
        {{"qanserver", "--add-user", "bob", "carol"}, 2, "--add-user takes one user's name, and carol was given too"},
        {{"qanserver", "--add-user", "bob", "--bogus"}, 2, "unknown option --bogus"},
        {{"qanserver", "--set-password", "bob", "--library"}, 2, "--library needs the library's name"},
        {{"qanserver", "--add-user", "bob"}, 1, "there is no Holdfast library \"Default\" in the data home"},
        {{"qanserver", "--set-password", "bob", "--library", "Other"}, 1, "there is no Holdfast library \"Other\""},
        {{"qanserver", "--remove-user", "bob", "--library", "../Default"}, 1, "there is no Holdfast library"},
    };
    for (const Case& c : cases) {
        const Ran r = run(c.arguments, {nowhere});
        EXPECT_EQ(r.code, c.code) << c.said << ": " << r.output;
        EXPECT_NE(r.output.find(c.said), std::string::npos) << c.said << ": " << r.output;
    }
}

// The messaging server's account added as the README has it typed, then
// added again: the second line says the account was there and its password
// is replaced, not that it was added.
TEST(CommandLine, AnAccountAddedTwiceIsSaidToHaveItsPasswordReplaced)
{
    const std::string home = qantest::freshFolder("community-accounts").string();
    const auto add = [&](const char* name) {
        return qantest::commandOutput("printf '%s\\n' 'first-password' | QAN_HOME='" + home +
                                      "' QAN_PASSWORD_HASH_COST=minimal " QAN_PROGRAM_DIR "/qancommunity --add-user " +
                                      name + " 2>&1");
    };
    EXPECT_EQ(add("bob"), "user bob added\n");
    EXPECT_EQ(add("Bob"), "user bob was there already: its password is replaced\n");
}
