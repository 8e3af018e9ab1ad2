// designer/cmdline/tests/qanconfig_test.cpp — QanConfig as a script runs
// it: usage errors, a missing parameter file or library, the default log
// file in the data home's own log folder, exit codes as a shell sees them.

#include "core/objects/dmobj.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/records/entryrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/session/session.h"
#include "core/util/fileini.h"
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

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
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
// notifications; the driver works on it as a script would. Made once for
// the program's data home.
void listLibraryWithNotifications()
{
    static bool made = false;
    if (made)
        return;
    made = true;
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
}

TEST(QanConfig, ExportsWhatTheSelectionNamesAndEndsWithZero)
{
    listLibraryWithNotifications();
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

// The console says what a run did before the closing line: what was written
// where (a file named without a folder lands in the data home), or why
// nothing was; a person at a terminal need not open the log for it.
TEST(QanConfig, TheConsoleSaysWhatWasWrittenWhereOrWhyNot)
{
    listLibraryWithNotifications();
    const fs::path home(std::getenv("QAN_HOME"));
    const fs::path folder = qantest::freshFolder();
    fs::remove(home / "said.ini");
    struct Case {
        const char* what;
        std::string arguments;
        int exit;
        std::string said;
    } cases[] = {
        {"an export into a bare name", "export Default said.ini 'Notification, Daily'", 0,
         "Exported \"Notification, Daily\" of the library \"Default\" into " + (home / "said.ini").string() + "."},
        {"an analysis", "analyse Default said.ini", 0,
         "Analysed " + (home / "said.ini").string() + " against the library \"Default\"; the library is unchanged."},
        {"a library not listed", "export Nowhere '" + (folder / "o.ini").string() + "' Menu", 255,
         "The library cannot be found or logged in to."},
        {"an input file not there", "import Default '" + (folder / "none.ini").string() + "'", 255,
         "The input file " + (folder / "none.ini").string() + " does not exist."},
        // 2 GiB of one line: refused before a byte of it is read.
        {"an input file larger than an export file may be", "import Default '" + (folder / "huge.ini").string() + "'",
         255,
         "The input file " + (folder / "huge.ini").string() +
             " is larger than the 256 MiB a configuration export file may hold; nothing of it was read."},
    };
    std::ofstream(folder / "huge.ini", std::ios::binary) << "[Object List]\r\nNext Object Number=2\r\nObject 1=21,";
    fs::resize_file(folder / "huge.ini", std::uintmax_t{2} << 30);   // sparse: no disk taken
    for (const Case& c : cases) {
        std::string console;
        EXPECT_EQ(runConfig(c.arguments, &console), c.exit) << c.what << "\n" << console;
        const std::size_t closing = console.find("See the log file");
        EXPECT_NE(closing, std::string::npos) << c.what << "\n" << console;
        EXPECT_EQ(console.substr(0, closing), c.said + "\n\n") << c.what;
    }
    EXPECT_TRUE(fs::exists(home / "said.ini"));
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

namespace {

// The exported file with the notification "Daily" named "Broken" and its
// Data value changed.
std::string renamed(std::string text, const std::function<std::string(std::string)>& data)
{
    for (std::size_t at; (at = text.find("Daily")) != std::string::npos;)
        text.replace(at, 5, "Broken");
    const auto at = text.find("\nData=");
    if (at != std::string::npos) {
        const auto begin = at + 6;
        const auto end = text.find("\r\n", begin);
        text.replace(begin, end - begin, data(text.substr(begin, end - begin)));
    }
    return text;
}

} // namespace

// An export file damaged on its way (cut short, bytes overwritten) must not
// import as an object of whatever fields still parse.
TEST(QanConfig, ADamagedDataValueFailsItsObjectAndWritesNothingOfIt)
{
    listLibraryWithNotifications();
    const fs::path folder = qantest::freshFolder();
    const fs::path out = folder / "out.ini";
    const fs::path log = folder / "log";
    ASSERT_EQ(runConfig("export Default '" + out.string() + "' 'Notification, Daily' '" + log.string() + "'"), 0)
        << readText(log);
    const std::string exported = readText(out);
    struct Case {
        const char* what;
        std::function<std::string(std::string)> data;
    } cases[] = {
        {"cut short", [](std::string d) {
             d.resize(d.size() / 2);
             while (!d.empty() && d.back() == '\x04')
                 d.pop_back();
             return d;
         }},
        {"cut after its name", [](std::string d) {
             d.erase(std::find(d.begin(), d.end(), '\x04'), d.end());
             return d;
         }},
        {"separators overwritten", [](std::string d) {
             std::replace(std::find(d.begin(), d.end(), '\x04'), d.end(), '\x05', '#');
             return d;
         }},
        {"empty", [](std::string) { return std::string(); }},
        {"as exported", [](std::string d) { return d; }},   // and the same file whole imports
    };
    for (const Case& c : cases) {
        const bool whole = std::string(c.what) == "as exported";
        const fs::path damaged = folder / "damaged.ini";
        std::ofstream(damaged, std::ios::binary) << renamed(exported, c.data);
        fs::remove(log);
        EXPECT_EQ(runConfig("import Default '" + damaged.string() + "' '" + log.string() + "'"), whole ? 0 : 255)
            << c.what << "\n" << readText(log);
        if (!whole) {
            EXPECT_NE(readText(log).find("Reading Notification Broken"), std::string::npos)
                << "the failed step, named in its log line: " << c.what << "\n" << readText(log);
        }
        // Nothing of it reached the library, and the object of its first name is as it was.
        const fs::path check = folder / "check.ini";
        fs::remove(check);
        runConfig("export Default '" + check.string() + "' 'Notification, Broken' '" + log.string() + "'");
        EXPECT_EQ(cfglb::ExportFile(check.string()).objectList().size(), whole ? 1u : 0u) << c.what;
        if (whole) {
            EXPECT_EQ(runConfig("import Default '" + damaged.string() + "' '" + log.string() + "'"), 0);
        }
    }
    EXPECT_EQ(runConfig("Analyse Default '" + out.string() + "' '" + log.string() + "'"), 0) << readText(log);
    EXPECT_NE(readText(log).find("Identical"), std::string::npos) << "Daily untouched\n" << readText(log);
}

// A client configuration that the import reports imported is in the library:
// exported and analysed again, it is found. (The starter's, with the menus,
// view and search it names.)
TEST(QanConfig, AnImportedClientConfigurationReadsBack)
{
    listLibraryWithNotifications();
    const fs::path folder = qantest::freshFolder();
    const fs::path log = folder / "log";
    const std::string starter = plat::moduleFolder() + "/starter.ini";
    // (Its document class fails: this bare repository has no item type for it.)
    runConfig("import Default '" + starter + "' '" + log.string() + "'");
    const std::string imported = readText(log);
    EXPECT_NE(imported.find("Imported                      : Client Configuration, Default Template"),
              std::string::npos)
        << imported;

    const fs::path again = folder / "again.ini";
    EXPECT_EQ(runConfig("export Default '" + again.string() + "' 'Client Configuration, Default Template' '" +
                        log.string() + "'"),
              0)
        << readText(log);
    ASSERT_FALSE(cfglb::ExportFile(again.string()).objectList().empty()) << readText(log);
    EXPECT_EQ(cfglb::ExportFile(again.string()).objectList().front(), (cfglb::ExportEntry{21, "Default Template"}))
        << "with the objects it names";
    // Among them the office hosts' configurations, one for each host's
    // application type, and the menus they put into the hosts.
    const auto named = cfglb::ExportFile(again.string()).objectList();
    for (const cfglb::ExportEntry& wanted :
         {cfglb::ExportEntry{33, "Writer"}, cfglb::ExportEntry{33, "Calc"}, cfglb::ExportEntry{33, "Impress"},
          cfglb::ExportEntry{20, "office"}, cfglb::ExportEntry{20, "officetools"}, cfglb::ExportEntry{20, "officepopup"},
          cfglb::ExportEntry{33, "Mail"}, cfglb::ExportEntry{20, "mailtools"}})
        EXPECT_NE(std::find(named.begin(), named.end(), wanted), named.end())
            << wanted.kind << "," << wanted.name << " " << ::testing::PrintToString(named);
    // The mail client's, through the library and back: the client names it
    // for the mail client's application type, its bars name their menus, and
    // each kind of item keeps its saving rule (type code, format, naming,
    // attachments) where the mail client reads it.
    {
        DmObj* client = nullptr;
        DmObj* mail = nullptr;
        vyxdmobj_ObjectAllocInitialize(&client, vyxLibTypeHoldfastMgr, vyxDmObjTypeClientCfg, nullptr);
        vyxdmobj_ObjectAllocInitialize(&mail, vyxLibTypeHoldfastMgr, vyxDmObjTypeAppIntegrationCfg, nullptr);
        vyxutil_utlSafeStrcpy(client->hdr.achName, sizeof client->hdr.achName, "Default Template");
        vyxutil_utlSafeStrcpy(mail->hdr.achName, sizeof mail->hdr.achName, "Mail");
        const cfglb::ExportFile file(again.string());
        EXPECT_EQ(file.readObject(client, vyxLibTypeHoldfastMgr), S_OK);
        EXPECT_EQ(file.readObject(mail, vyxLibTypeHoldfastMgr), S_OK);
        const auto& names = reinterpret_cast<const ClientCfg*>(client)->names;
        EXPECT_NE(std::find_if(std::begin(names), std::end(names),
                               [](const ClientNameEntry& n) {
                                   return n.lValue == 7 && std::string(n.achName) == "Mail";
                               }),
                  std::end(names));
        const auto* c = reinterpret_cast<const AppIntegrationCfg*>(mail);
        EXPECT_EQ(c->dwType & 0xF, 7u);
        const AppLinkEntry& toolbar = c->area.many.links[0];
        EXPECT_EQ(std::string(toolbar.achText1) + "/" + toolbar.achText2 + "/" + std::to_string(toolbar.lValue1),
                  "mailtools/Library Tools/4");
        EXPECT_EQ(c->area.many.links[1].achText1[0], '\0') << "no further bars";
        const struct {
            DWORD typeCode, format, attachments;
        } rules[] = {{1, 4, 1}, {2, 5, 2}, {3, 4, 2}, {4, 6, 2}, {5, 4, 2}, {6, 4, 2}, {7, 4, 1}};
        for (std::size_t i = 0; i < std::size(rules); ++i) {
            const DWORD word = c->area.many.settings[i].dwFlags;
            EXPECT_EQ(word & 0xF, rules[i].typeCode) << i;
            EXPECT_EQ(word >> 4 & 0xF, rules[i].format) << i;
            EXPECT_EQ(word >> 8 & 0x7, 1u) << "named by its subject, editable: " << i;
            EXPECT_EQ(word >> 11 & 0x3, 0u) << "nothing deleted from the mail store: " << i;
            EXPECT_EQ(word >> 13 & 0x7, rules[i].attachments) << i;
            EXPECT_EQ(word >> 19 & 0xF, 0u) << "sending never held up: " << i;
        }
        EXPECT_EQ(c->area.many.dwFlags2 & 0x7, 0u) << "attached as copies or a pointer file, asked each time";
        vyxdmobj_ObjectAllocFree(&mail);
        vyxdmobj_ObjectAllocFree(&client);
    }
    fs::remove(log);
    EXPECT_EQ(runConfig("analyse Default '" + again.string() + "' '" + log.string() + "'"), 0) << readText(log);
    EXPECT_NE(readText(log).find("Identical"), std::string::npos) << readText(log);

    // The same configuration under another name, alone in its file: listed,
    // sectioned and named "Bench" (its stored text still carries the name it
    // was exported under).
    std::string text = readText(again);
    for (const char* listed : {"21,", "[21_", "\nName="}) {
        const auto at = text.find(std::string(listed) + "Default Template");
        ASSERT_NE(at, std::string::npos) << listed;
        text.replace(at + std::strlen(listed), 16, "Bench");
    }
    const fs::path bench = folder / "bench.ini";
    std::ofstream(bench, std::ios::binary) << text;
    fs::remove(log);
    EXPECT_EQ(runConfig("import Default '" + bench.string() + "' '" + log.string() + "'"), 0) << readText(log);
    const fs::path back = folder / "back.ini";
    EXPECT_EQ(runConfig("export Default '" + back.string() + "' 'Client Configuration, Bench' '" + log.string() + "'"),
              0)
        << readText(log);
    ASSERT_FALSE(cfglb::ExportFile(back.string()).objectList().empty()) << readText(log);
    EXPECT_EQ(cfglb::ExportFile(back.string()).objectList().front(), (cfglb::ExportEntry{21, "Bench"}));
    fs::remove(log);
    EXPECT_EQ(runConfig("analyse Default '" + bench.string() + "' '" + log.string() + "'"), 0) << readText(log);
    EXPECT_NE(readText(log).find("Identical                     : Client Configuration, Bench"), std::string::npos) << readText(log);
}

// A kind the program does not know fails its item with a message that names
// the kind; the other objects of the file are imported.
TEST(QanConfig, AnUnknownKindIsNamedInItsItemsFailure)
{
    listLibraryWithNotifications();
    const fs::path folder = qantest::freshFolder();
    const fs::path file = folder / "unknown.ini";
    const fs::path log = folder / "log";
    ASSERT_EQ(runConfig("export Default '" + file.string() + "' 'Notification, Weekly' '" + log.string() + "'"), 0)
        << readText(log);
    std::string text = readText(file);
    text.replace(text.find("Next Object Number=2"), 20, "Next Object Number=3");
    text.replace(text.find("[Link List]"), 0, "Object 2=99,Gadget\r\n");
    text += "[99_Gadget]\r\nTimeStamp=1\r\nName=Gadget\r\nAdminDomain=\r\nHeaderSettings=0\r\nLastModified=0\r\n"
            "Data=1\x05Gadget\x04\r\n";
    std::ofstream(file, std::ios::binary) << text;
    EXPECT_EQ(runConfig("import Default '" + file.string() + "' '" + log.string() + "'"), 255) << readText(log);
    const std::string logged = readText(log);
    EXPECT_NE(logged.find("99"), std::string::npos) << "the kind is named\n" << logged;
    EXPECT_EQ(logged.find("0x8007000E"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Notification, Weekly"), std::string::npos) << logged;
}
