// designer/cmdline/tests/qanconfig_test.cpp — QanConfig as a script runs
// it: usage errors, a missing parameter file or library, the default log
// file in the data home's own log folder, exit codes as a shell sees them.

#include "core/objects/dmobj.h"
#include "core/objects/records/records.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "designer/areas/library/export/cfgexportfile.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "library/libmg.h"
#include "platform/system.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program's exit code as a shell sees it, with its console output.
int runConfig(const std::string& arguments, std::string* console = nullptr)
{
    const fs::path out = qantest::freshFolder() / "console.txt";
    const std::string command = std::string(QAN_CONFIG_PROGRAM) + " " + arguments + " > '" + out.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    if (console)
        *console = readText(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(QanConfig, UsageErrorsLogTheUsageAndFail)
{
    const fs::path log = fs::path(std::getenv("QAN_HOME")) / "log" / "QanConfig.log";
    for (const char* arguments : {"", "export Default out.ini", "EXPORT a b c d e f", "frobnicate a b c"}) {
        fs::remove(log);
        std::string console;
        EXPECT_EQ(runConfig(arguments, &console), 255) << arguments;
        EXPECT_NE(console.find("Usage:"), std::string::npos) << console;
        EXPECT_NE(console.find(log.string()), std::string::npos) << console;
        const std::string logged = readText(log);
        EXPECT_NE(logged.find("Usage:"), std::string::npos) << logged;
        EXPECT_NE(logged.find("QanConfig ended."), std::string::npos) << logged;
    }
    struct stat st {};
    ASSERT_EQ(::stat(log.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(QanConfig, AMissingParameterFileOrLibraryFailsWithItsReason)
{
    const fs::path folder = qantest::freshFolder();
    const fs::path log = folder / "deep" / "er" / "run.log";
    struct Case {
        std::string arguments;
        const char* logged;
    } cases[] = {
        {"Import '" + (folder / "none.ini").string() + "'", "The parameter file"},
        {"analyse Nowhere '" + (folder / "none.ini").string() + "' '" + log.string() + "'", "does not exist"},
        {"export Nowhere '" + (folder / "o" / "out.ini").string() + "' 'Menu' '" + log.string() + "'",
         "cannot be found or logged in"},
    };
    for (const Case& c : cases) {
        std::string console;
        EXPECT_EQ(runConfig(c.arguments, &console), 255) << c.arguments;
        EXPECT_TRUE(fs::exists(log) || c.arguments.rfind("Import", 0) == 0) << "made with its folders";
        const fs::path used = c.arguments.rfind("Import", 0) == 0
                                  ? fs::path(std::getenv("QAN_HOME")) / "log" / "QanConfig.log"
                                  : log;
        EXPECT_NE(readText(used).find(c.logged), std::string::npos) << c.arguments << "\n" << readText(used);
    }
}

// The library "Default" in the designer's library list, with two
// notifications; the driver exports from it as a script would.
TEST(QanConfig, ExportsWhatTheSelectionNamesAndEndsWithZero)
{
    qantest::registerComServer("QanTrans");
    qantest::registerComServer("QanLibHf");
    hf::Connection::createRepository("Default", {"admin", "config-admin-secret"});
    ClientLib lib;
    std::memset(static_cast<void*>(&lib), 0, sizeof lib);
    for (LibSession* s : {&lib.login, &lib.session}) {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
        vyxutil_utlSafeStrcpy(s->hdr.achName, sizeof s->hdr.achName, "Default");
        vyxutil_utlSafeStrcpy(s->achVyxLibraryMachine, sizeof s->achVyxLibraryMachine, plat::computerName().c_str());
        vyxutil_utlSafeStrcpy(s->holdfast.achLibrarySystem, sizeof s->holdfast.achLibrarySystem, "Default");
        vyxdmobj_SessionSetUserGroupPassword(s, "admin", nullptr, "config-admin-secret", 0);
    }
    ASSERT_EQ(vyxlibmg_libraryLogin(&lib, 0, {}), S_OK);
    for (const char* name : {"Daily", "Weekly"}) {
        DmObj* notification = nullptr;
        vyxdmobj_ObjectAllocInitialize(&notification, vyxLibTypeHoldfastMgr, vyxDmObjTypeNotification, nullptr);
        vyxutil_utlSafeStrcpy(notification->hdr.achName, sizeof notification->hdr.achName, name);
        DmObj* command = nullptr;
        vyxdmobj_ObjectAllocInitialize(&command, vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd, nullptr);
        const LONG add = vyxDmCfgCmdAdd;
        std::memcpy(reinterpret_cast<BYTE*>(command) + kCfgCmdCode, &add, sizeof add);
        EXPECT_EQ(vyxcfgutil_cfgobjCmd(nullptr, notification, reinterpret_cast<CfgCmd*>(command), &lib, {}), S_OK);
        vyxdmobj_ObjectAllocFree(&command);
        vyxdmobj_ObjectAllocFree(&notification);
    }
    const fs::path home(std::getenv("QAN_HOME"));
    lib.dwFlags |= kClientLibSaveLogin;
    ASSERT_EQ(vyxlibmg_librarySessionWriteToIni((home / "one.ini").c_str(), &lib), S_OK);
    vyxlibmg_libraryLogout(&lib);
    vyxdmobj_ClientLibFree(&lib);
    std::string list = readText(home / "one.ini");
    list.replace(list.find("[Library]"), 9, "[Library_Default]");
    std::ofstream(home / "QanCfgSv.ini", std::ios::binary) << list;

    const fs::path folder = qantest::freshFolder();
    const fs::path out = folder / "out.ini";
    const fs::path log = folder / "log";
    EXPECT_EQ(runConfig("export Default '" + out.string() + "' 'Notification, Daily' '" + log.string() + "'"), 0)
        << readText(log);
    EXPECT_EQ(cfglb::ExportFile(out.string()).objectList(), (std::vector<cfglb::ExportEntry>{{11, "Daily"}}));
    EXPECT_NE(readText(log).find("Exported"), std::string::npos) << readText(log);

    const fs::path all = folder / "all.ini";
    std::string console;
    EXPECT_EQ(runConfig("EXPORT Default '" + all.string() + "' notification", &console), 0) << console;
    EXPECT_EQ(cfglb::ExportFile(all.string()).objectList().size(), 2u);

    // An analysis of the file against the library changes nothing and ends with 0.
    EXPECT_EQ(runConfig("Analyse Default '" + out.string() + "' '" + log.string() + "'"), 0) << readText(log);
    EXPECT_NE(readText(log).find("Identical"), std::string::npos) << readText(log);
}

TEST(QanConfig, ALogWhoseFoldersCannotBeMadeFallsBackToTheDefault)
{
    const fs::path folder = qantest::freshFolder();
    std::ofstream(folder / "plain-file") << "not a folder";
    const fs::path fallback = fs::path(std::getenv("QAN_HOME")) / "log" / "QanConfig.log";
    fs::remove(fallback);
    EXPECT_EQ(runConfig("analyse Nowhere '" + (folder / "none.ini").string() + "' '" +
                        (folder / "plain-file" / "run.log").string() + "'"),
              255);
    EXPECT_NE(readText(fallback).find("does not exist"), std::string::npos) << readText(fallback);
}

} // namespace
