// client/mailattach/tests/mdblk_test.cpp — the mail attachment handler: its
// command line, the registration it writes and removes (the registry store
// and the host desktop's MIME database, as the suite's own lookup reads
// them), and the operation it hands to the desktop.

#include "client/mailattach/mdblk.h"

#include "client/commands/macrocmd.h"
#include "platform/association.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "tests/support/childprocess.h"
#include "tests/support/hostdesktop.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string defaultValue(plat::RegistryKey root, const char* key)
{
    return plat::regReadText(root, key, "").value_or("<none>");
}

int runHandler(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{plat::moduleFolder() + "/QanMDblk"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    qantest::Child child(command, qantest::environmentWith({}));
    return child.end(0);
}

} // namespace

TEST(MailAttachmentCommandLine, FlagsAndTheFileAreTakenAsTheShellPassesThem)
{
    struct Case {
        std::vector<std::string> parameters;
        mdblk::Mode mode;
        std::string file;
    } cases[] = {
        {{}, mdblk::Mode::None, ""},
        {{"-i"}, mdblk::Mode::Install, ""},
        {{"/INSTALL"}, mdblk::Mode::Install, ""},
        {{"-Uninstall"}, mdblk::Mode::Uninstall, ""},
        {{"-x"}, mdblk::Mode::None, ""},
        {{"/home/jo/Mail/pump list.Vml"}, mdblk::Mode::Open, "/home/jo/Mail/pump list.Vml"},
        {{"one.Vml", "two.Vml"}, mdblk::Mode::Open, "two.Vml"},
    };
    for (const Case& c : cases) {
        const mdblk::CommandLine line = mdblk::parseCommandLine(c.parameters);
        EXPECT_EQ(line.mode, c.mode) << ::testing::PrintToString(c.parameters);
        EXPECT_EQ(line.file, c.file) << ::testing::PrintToString(c.parameters);
    }

    // The record for the desktop: operation 26, a pointer file, the path
    // without the quotes the shell put around it.
    for (const char* given : {"\"/tmp/mail/pump list.Vml\"", "/tmp/mail/pump list.Vml"}) {
        AppIntOperation op;
        mdblk::fillOpenOperation(&op, given);
        const auto* bytes = reinterpret_cast<const BYTE*>(&op);
        LONG code = 0, kind = 0;
        std::memcpy(&code, bytes + clcmd::appint::kOpId, sizeof code);
        std::memcpy(&kind, bytes + clcmd::appint::kFileKind, sizeof kind);
        EXPECT_EQ(code, 26) << given;
        EXPECT_EQ(kind, 1) << given;
        EXPECT_STREQ(reinterpret_cast<const char*>(bytes + clcmd::appint::kFileSpec), "/tmp/mail/pump list.Vml")
            << given;
    }
}

TEST(MailAttachmentRegistration, InstallRegistersTheTypeForTheStoreAndTheHostAndUninstallRemovesIt)
{
    qantest::HostDesktop desktop;
    // A per-user choice of another program, which the install removes.
    ASSERT_EQ(plat::regWriteText(HKEY_CURRENT_USER,
                                 "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.VML\\UserChoice",
                                 "Progid", "otherfile"),
              0u);
    for (const std::string& module : {std::string("/opt/qan/bin/QanMDblk"), std::string("/opt/my apps/QanMDblk")}) {
        ASSERT_EQ(mdblk::install(module), 0u) << module;
        EXPECT_EQ(defaultValue(HKEY_CLASSES_ROOT, ".Vml"), "vmlfile");
        EXPECT_EQ(defaultValue(HKEY_CLASSES_ROOT, "vmlfile\\DefaultIcon"), module + ",0");
        const std::string quoted = module.find(' ') == std::string::npos ? module : "\"" + module + "\"";
        EXPECT_EQ(defaultValue(HKEY_CLASSES_ROOT, "vmlfile\\shell\\open\\command"), quoted + " %1");
        std::string command;
        EXPECT_EQ(plat::associationOpenCommand(".vml", &command), 0u);
        EXPECT_EQ(command, quoted + " %1");
    }
    plat::RegistryKey gone{};
    EXPECT_NE(plat::regOpenKey(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.VML",
                               plat::KEY_READ, &gone),
              0u);

    // The program itself installs, and the host desktop opens ".Vml" with it.
    ASSERT_EQ(runHandler({"-install"}), 0);
    std::string program;
    ASSERT_EQ(plat::hostProgramForFile("/tmp/mail/pump.Vml", &program), 0u);
    EXPECT_EQ(fs::path(program).filename(), "QanMDblk");

    ASSERT_EQ(runHandler({"/u"}), 0);
    EXPECT_EQ(defaultValue(HKEY_CLASSES_ROOT, ".Vml"), "<none>");
    EXPECT_EQ(defaultValue(HKEY_CLASSES_ROOT, "vmlfile\\shell\\open\\command"), "<none>");
    EXPECT_FALSE(fs::exists(desktop.data() / "applications" / mdblk::kDesktopEntry));
    // Uninstalling what is not there succeeds.
    EXPECT_EQ(runHandler({"-uninstall"}), 0);
    EXPECT_EQ(runHandler({}), 0);
}
