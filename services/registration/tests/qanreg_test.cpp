// services/registration/tests/qanreg_test.cpp — the registration tool: the
// command line, the account step on a real system user, its removal beside
// the COM+ catalog, and a registration run over the real server libraries.

#include "services/registration/qanreg.h"

#include "platform/registry.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {

std::string currentUser()
{
    const passwd* entry = getpwuid(geteuid());
    return entry ? entry->pw_name : "";
}

std::string rightsOf(uid_t uid)
{
    HKEY key{};
    const std::string name = "SECURITY\\Policy\\Accounts\\S-1-22-1-" + std::to_string(uid);
    if (plat::regOpenKey(HKEY_LOCAL_MACHINE, name.c_str(), plat::KEY_READ, &key) != 0)
        return {};
    char data[1024] = {};
    DWORD type = 0, size = sizeof data;
    plat::regQueryValue(key, "Rights", &type, data, &size);
    plat::regCloseKey(key);
    std::string text(data, size);
    for (char& c : text)
        if (c == '\0')
            c = ' ';
    return text;
}

int count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

bool accountRecorded()
{
    return plat::regReadText(HKEY_LOCAL_MACHINE, "SAM\\Accounts\\RZ_User", "SID").has_value();
}

} // namespace

TEST(Registration, TheCommandLineChoosesTheStep)
{
    struct Case {
        const char* line;
        qanreg::Action action;
    } cases[] = {
        {"", qanreg::Action::kRegister},           {"-a", qanreg::Action::kAccount},
        {"-d", qanreg::Action::kRemoveAccount},    {"-d -a", qanreg::Action::kAccount},
        {"x-ay", qanreg::Action::kAccount},        {"-A", qanreg::Action::kRegister},
        {"/d", qanreg::Action::kRegister},         {"--dry", qanreg::Action::kRemoveAccount},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qanreg::actionOf(c.line), c.action) << c.line;
}

// Without the first library registered there is no server folder: nothing is
// registered and the result is empty.
TEST(Registration, NothingWithoutTheTransferComponentRegistered)
{
    qantest::ScopedEnvironment account("QAN_SERVICE_ACCOUNT", currentUser());
    EXPECT_EQ(qanreg::registerServerLibraries(), "");
}

TEST(Registration, TheAccountStepRunsBeforeFiveLibrariesAndGrantsItsRights)
{
    qantest::registerComServer("QanTrans");
    {
        qantest::ScopedEnvironment account("QAN_SERVICE_ACCOUNT", currentUser());
        const std::string result = qanreg::registerServerLibraries();
        EXPECT_EQ(count(result, "service account RZ_User is ready"), 5) << result;
        EXPECT_EQ(count(result, "server library was registered"), 5) << "the five libraries of this system" << result;
        EXPECT_EQ(count(result, "could not be registered"), 0) << result;
        EXPECT_EQ(count(result, "qanlibhf.dll: A server library was registered"), 1) << result;
        EXPECT_TRUE(accountRecorded());
        const std::string rights = rightsOf(geteuid());
        EXPECT_NE(rights.find("SeBatchLogonRight"), std::string::npos) << rights;
        EXPECT_NE(rights.find("SeTakeOwnershipPrivilege"), std::string::npos) << rights;
        // Their classes are registered (the Holdfast driver's, for one).
        EXPECT_TRUE(plat::regReadText(HKEY_CLASSES_ROOT, "AppID\\qanlibhf.dll", "AppId").has_value());
    }
    {
        // A service account the machine does not have: the libraries are
        // registered all the same, without the account's lines.
        qantest::ScopedEnvironment account("QAN_SERVICE_ACCOUNT", "no-such-user-qanreg");
        const std::string result = qanreg::registerServerLibraries();
        EXPECT_EQ(count(result, "is ready"), 0) << result;
        EXPECT_EQ(count(result, "server library was registered"), 5) << result;
    }
}

// "-a" and "-d" as the program runs them: silent, exit code 0; the account
// stays while the suite's COM+ application exists.
TEST(Registration, TheProgramRemovesTheAccountOnlyWithoutTheApplication)
{
    const auto run = [](const char* option, const std::string& user) {
        qantest::Child tool({QAN_QANREG, option}, qantest::environmentWith({{"QAN_SERVICE_ACCOUNT", user}}));
        const int code = tool.end(0);
        return std::make_pair(code, tool.output());
    };
    plat::regDeleteTree(HKEY_LOCAL_MACHINE, "SAM\\Accounts\\RZ_User");
    auto [code, output] = run("-a", currentUser());
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(accountRecorded());
    ASSERT_EQ(plat::regWriteText(HKEY_LOCAL_MACHINE,
                                 "SOFTWARE\\COMPlus\\Applications\\{51414EB0-524B-11D3-A495-00104BF94A28}", "Name",
                                 "Orv Tq5 Corvane"),
              0u);
    EXPECT_EQ(run("-d", currentUser()).first, 0);
    EXPECT_TRUE(accountRecorded()) << "kept while the application exists";
    plat::regDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\COMPlus\\Applications\\{51414EB0-524B-11D3-A495-00104BF94A28}");
    EXPECT_EQ(run("-d", currentUser()).first, 0);
    EXPECT_FALSE(accountRecorded());
    EXPECT_EQ(run("-a", "no-such-user-qanreg").first, 0) << "a missing account ends silently too";
    EXPECT_FALSE(accountRecorded());
}
