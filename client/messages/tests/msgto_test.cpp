// client/messages/tests/msgto_test.cpp — the message sender as the
// notification service starts it, with its debug file on.

#include "platform/module.h"
#include "platform/process.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

constexpr DWORD kFailed = 0x80004005u & 0xFF;   // E_FAIL as an exit status

std::string slurp(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

DWORD runSender(const std::vector<std::string>& arguments)
{
    plat::Process sender;
    std::vector<std::string> command{plat::moduleFolder() + "/QanMsgTo"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(sender.start(command), 0u);
    EXPECT_TRUE(sender.wait(30000));
    return sender.exitCode();
}

TEST(MessageSender, FailsWithoutTheMessengerAndLeavesTheControlFile)
{
    const fs::path folder = qantest::freshFolder("msgto");
    const fs::path debug = folder / "sender.dbg";
    {
        std::ofstream settings(qantest::dataHome() / "QANMSGTO.INI", std::ios::binary);
        settings << "[Control]\r\nProfile=notices\r\nDebug=yes\r\nDebugFile=" << debug.string() << "\r\n";
    }
    const fs::path control = folder / "request file.Ini";
    {
        std::ofstream file(control, std::ios::binary);
        file << "[Message]\r\nMessage=Released\r\nCompId=1\r\nCode=0\r\n"
                "[Recipients]\r\nRecipient_1=alice;Recipient_Specified;Address_None\r\n[System]\r\nExternalMsgs=0\r\n";
    }
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        bool reported;
    } const cases[] = {
        {"no command line", {}, false},
        {"a file that is not there", {(folder / "missing.Ini").string()}, false},
        // The service passes the path unquoted: its blank splits it in two.
        {"the control file", {(folder / "request").string(), "file.Ini"}, true},
    };
    for (const Case& c : cases) {
        fs::remove(debug);
        EXPECT_EQ(runSender(c.arguments), kFailed) << c.what;
        const std::string log = slurp(debug);
        if (c.reported)
            EXPECT_NE(log.find("the messenger component could not be created"), std::string::npos) << c.what << log;
        else
            EXPECT_TRUE(log.empty()) << c.what << log;
        EXPECT_TRUE(fs::exists(control)) << c.what;
    }
}

} // namespace
