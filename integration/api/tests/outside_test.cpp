// integration/api/tests/outside_test.cpp — a program outside the suite (plain
// C, the public header only) loads the loader, the loader puts the client's
// libraries into it, and the program drives a desktop that runs in a process
// of its own, logged in to a library that qanserver serves.

#include "integration/api/vyxapint.h"

#include "client/commands/optiondlg.h"
#include "client/commands/vyxclcmd.h"
#include "core/objects/files/tracking.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "library/libmg.h"
#include "platform/com.h"
#include "platform/module.h"
#include "platform/system.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"
#include "tests/support/textmatch.h"
#include "tests/support/virtual_display.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace outsidetest {

namespace fs = std::filesystem;
using qantest::Child;
using qantest::environmentWith;

// The expectations below spell this name out again, as in "value Default" and "|Default|", so a
// new name has to be changed there too.
constexpr const char* kLibrary = "Default";   // the library qanserver's first start makes
constexpr const char* kAdmin = "admin";
// The server's settings, the client session and the direct repository connection all take this
// password; a change in one of them alone makes the logins fail.
constexpr const char* kPassword = "outside-admin-secret";
constexpr int kStartSeconds = 300;            // a first start makes the library
// The longest wait for the END line of one outside run, including the time the desktop needs to
// carry out its operations.
constexpr int kCallerSeconds = 180;

// The client's libraries in the loader's order (the first two are the platform layer's).
const std::vector<std::string> kSuiteFiles = {"libQanPlatform.so", "libQanUtil.so",  "libQanDUtl.so",
                                              "libQanMsg.so",      "libQanObj.so",   "libQanCadF.so",
                                              "libQanCache.so",    "libQanLibMg.so", "libQanLbCmd.so",
                                              "libQanPlg.so",      "libQanClDlg.so", "libQanClCmd.so",
                                              "libQanApInt.so"};

// What one run printed and how it exited. The outside program returns 0 at its end and 2 to 7 when
// it stops early: 3 when the loader does not open, 5 when loading fails in "run" mode, 7 when an
// export is missing.
struct CallerRun {
    std::string output;
    int status = -1;
};

// The outside program with the loader at that path, to its end.
CallerRun runCaller(const std::string& loader, const std::vector<std::string>& arguments,
              std::vector<std::pair<std::string, std::string>> settings = {})
{
    // The program reads the loader's path as its first argument and the mode, "load" or "run", as
    // its second, so the path goes in front of the caller's words.
    std::vector<std::string> argv{QAN_APINT_OUTSIDE_CALLER, loader};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The outside program gets the same data home as the server and the desktop, so that all of
    // them work on one set of data.
    settings.insert(settings.begin(), {"QAN_HOME", qantest::dataHome().string()});
    Child caller(argv, environmentWith(settings));
    // END has to fill a line of its own: a reported value such as "WEEKEND" does not end the wait.
    // The early exits print no END, so such a run counts as not ended.
    const bool ended = !caller.waitFor("(?:^|\n)END\n", kCallerSeconds).empty();
    CallerRun run;
    run.output = caller.output();
    // A program that never came to its end is stopped; its status is then -1.
    run.status = caller.end(ended ? 0 : SIGKILL);
    // The tests stream this output into their failure messages, so the added line tells a run that
    // was stopped from one that printed something wrong.
    if (!ended)
        run.output += "(stopped: it did not end)\n";
    return run;
}

// Reads the bytes as they are, without newline translation. A file that cannot be opened gives an
// empty string, so a comparison with expected content fails instead of throwing.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The loader as it was built, beside its libraries in the module folder. Tests that need another
// set of libraries take loaderFolder instead.
std::string binLoader() { return plat::moduleFolder() + "/libQanApLdr.so"; }

// The loader and the libraries in a folder of their own, as an outside
// program's folder holds them; none on the search path.
fs::path loaderFolder(const std::string& name, const std::vector<std::string>& without = {})
{
    // The caller gets a folder made for this name, so libraries left by an earlier run cannot hide
    // one that is missing on purpose.
    const fs::path folder = qantest::freshFolder(name);
    std::vector<std::string> files = kSuiteFiles;
    files.push_back("libQanApLdr.so");
    for (const std::string& file : files) {
        // A name in "without" is simply not placed in the folder, which is how a test produces the
        // loader's not-found case.
        if (std::find(without.begin(), without.end(), file) != without.end())
            continue;
        std::error_code linked;
        // A hard link gives the library a path in this folder without copying its data. Linking
        // fails across file systems, and then the file is copied; that call has no error argument,
        // so it throws rather than leave a gap in the folder.
        fs::create_hard_link(fs::path(plat::moduleFolder()) / file, folder / file, linked);
        if (linked)
            fs::copy_file(fs::path(plat::moduleFolder()) / file, folder / file);
    }
    return folder;
}

// Collects the paths the program lists between loading and unloading. The prefix "module " is 7
// characters long, so substr(7) leaves the full path, by which a test can tell from which folder a
// library came.
std::vector<std::string> modulesOf(const std::string& output)
{
    std::vector<std::string> modules;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("module ", 0) == 0)
            modules.push_back(line.substr(7));
    return modules;
}

// ---- The loader ----------------------------------------------------------------------

TEST(OutsideLoader, LoadsEveryLibraryFromItsOwnFolder)
{
    const fs::path folder = loaderFolder("all-beside");
    const CallerRun run = runCaller((folder / "libQanApLdr.so").string(), {"load"});
    // In "load" mode the program returns 0 whatever the loader answered, so the status shows that
    // it came to its end and the "load" line carries the loader's result.
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("load 0\n"), std::string::npos) << run.output;
    const std::vector<std::string> modules = modulesOf(run.output);
    // Full paths are compared, not file names: a library of the same name taken from another
    // folder does not satisfy this.
    for (const std::string& file : kSuiteFiles)
        EXPECT_NE(std::find(modules.begin(), modules.end(), (folder / file).string()), modules.end())
            << file << " from the loader's folder:\n" << run.output;
    // This line is printed after the unload call, so it shows that the call came back.
    EXPECT_NE(run.output.find("unloaded\n"), std::string::npos) << run.output;
}

// The loader takes the libraries in list order and stops at the first one it cannot find. What it
// loaded before that stays in the process, and nothing after it is tried.
TEST(OutsideLoader, AFolderWithoutTheFourthLibraryStopsWithTheNotFoundCode)
{
    const fs::path folder = loaderFolder("no-dutl", {"libQanDUtl.so"});
    const CallerRun run = runCaller((folder / "libQanApLdr.so").string(), {"load"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("load 126\n"), std::string::npos) << "the platform's module-not-found code:\n"
                                                                 << run.output;
    const std::vector<std::string> modules = modulesOf(run.output);
    // Both come before libQanDUtl.so in the list; a failed load does not give them back.
    for (const char* file : {"libQanPlatform.so", "libQanUtil.so"})
        EXPECT_NE(std::find(modules.begin(), modules.end(), (folder / file).string()), modules.end())
            << file << " stays loaded:\n" << run.output;
    // All three come after the missing library in the list, libQanApInt.so as its very last entry.
    for (const char* file : {"libQanMsg.so", "libQanObj.so", "libQanApInt.so"})
        EXPECT_EQ(std::find(modules.begin(), modules.end(), (folder / file).string()), modules.end())
            << file << " is not loaded:\n" << run.output;
}

TEST(OutsideLoader, UnloadsInReverseOrder)
{
    // The variable switches on the "unload <name>" lines of the dlclose that the outside program
    // defines; without it the list below would be empty.
    const CallerRun run = runCaller(binLoader(), {"load"}, {{"OUTSIDE_TRACE_UNLOAD", "1"}});
    EXPECT_NE(run.output.find("load 0\n"), std::string::npos) << run.output;
    // Output before this marker belongs to loading and listing. The assertion also guards the
    // substr below, which throws when it is given npos.
    const std::size_t from = run.output.find("unloading\n");
    ASSERT_NE(from, std::string::npos) << run.output;
    std::vector<std::string> unloaded;
    std::istringstream lines(run.output.substr(from));
    // Reading stops at "unloaded", so a library closed after the unload call returned is not
    // counted.
    for (std::string line; std::getline(lines, line) && line != "unloaded";)
        if (line.rfind("unload ", 0) == 0)
            unloaded.push_back(line.substr(7));
    // Libraries that another one of the list still holds are given back with
    // their last holder; those given back go in reverse list order.
    ASSERT_GE(unloaded.size(), 2u) << run.output;
    EXPECT_EQ(unloaded.front(), "libQanApInt.so") << "the integration API first:\n" << run.output;
    EXPECT_EQ(unloaded.back(), "libQanPlatform.so") << "the trace-log libraries last:\n" << run.output;
    // The search for each name starts where the last one was found, so names may be skipped but
    // not come out of turn. After libQanObj.so, libQanMsg.so is still ahead in the reversed list,
    // while libQanCadF.so is behind, so the search runs to the end and the test fails.
    const std::vector<std::string> reverse(kSuiteFiles.rbegin(), kSuiteFiles.rend());
    auto next = reverse.begin();
    for (const std::string& name : unloaded) {
        next = std::find(next, reverse.end(), name);
        ASSERT_NE(next, reverse.end()) << name << " out of order:\n" << run.output;
    }
}

// The lists are complete: an export with one of the two prefixes that is not named here fails the
// test just as a missing one does, so a new export has to be entered here.
TEST(OutsideLoader, BothLibrariesExportThePlainNames)
{
    const std::vector<std::pair<std::string, std::vector<std::string>>> libraries = {
        {"libQanApInt.so",
         {"vyxapint_appIntOperationProcess", "vyxapint_appIntOperationFree", "vyxapint_appIntDocFree",
          "vyxapint_appIntDocListCreate", "vyxapint_appIntDocListAddDoc", "vyxapint_appIntDocListFree",
          "vyxapint_desktopIsRunning", "vyxapint_desktopWaitForLogin", "vyxapint_desktopStart",
          "vyxapint_desktopGetDocList", "vyxapint_PropertyExchangeGetListByLibraryAndAppType",
          "vyxapint_PropertyExchangeGetCfg", "vyxapint_AppIntegrationGetCfg", "vyxapint_PartialObjectListFree",
          "vyxapint_ProfileFree", "vyxapint_BuildValueFromProfile", "vyxapint_ProfileDuplicate",
          "vyxapint_ProfileSetAttrValue", "vyxapint_ProfileGetAttrValue", "vyxapint_objectAllocInitialize",
          "vyxapint_objectAllocFree", "vyxapint_objectCopy", "vyxapint_DisplayError",
          "vyxapint_AssignValueToProfile"}},
        {"libQanApLdr.so", {"vyxapldr_AppIntLoad", "vyxapldr_AppIntUnload"}},
    };
    for (const auto& [library, names] : libraries) {
        // nm reads the dynamic symbol table, which is what dlsym searches; --defined-only leaves
        // out the names a library merely imports.
        Child nm({"/usr/bin/nm", "-D", "--defined-only", plat::moduleFolder() + "/" + library}, environmentWith({}));
        // The pattern holds control characters that nm does not print, so no line ends this wait
        // early; 60 seconds is its limit.
        nm.waitFor("\x01never\x01", 60);
        std::set<std::string> exported;
        std::istringstream lines(nm.output());
        for (std::string line; std::getline(lines, line);) {
            // "T" marks a global function. A line of an address, "T" and "vyxapldr_AppIntLoad"
            // gives that name, while a C++ function exported under its mangled name starts with
            // "_Z" and does not match.
            if (const auto m = qantest::matchPattern(line, "[0-9a-f]+ T (vyxap(int|ldr)_\\w+)"); !m.empty())
                exported.insert(m[1]);
        }
        EXPECT_EQ(exported, std::set<std::string>(names.begin(), names.end())) << library;
    }
}

// The loader's exports in this process.
struct LoaderExports {
    // Members are initialised in the order of their declaration, and the two lookups below read
    // this handle, so it has to stay first. If it is null, both pointers are null and nothing is
    // looked up.
    void* module = dlopen(binLoader().c_str(), RTLD_NOW);
    VYXAPLDR_FN_AppIntLoad load = module ? reinterpret_cast<VYXAPLDR_FN_AppIntLoad>(dlsym(module, "vyxapldr_AppIntLoad")) : nullptr;
    VYXAPLDR_FN_AppIntUnload unload =
        module ? reinterpret_cast<VYXAPLDR_FN_AppIntUnload>(dlsym(module, "vyxapldr_AppIntUnload")) : nullptr;
    ~LoaderExports()
    {
        // Closes the handle opened above. The function pointers must not be used afterwards, so
        // the object has to outlive the threads that call them.
        if (module)
            dlclose(module);
    }
};

// COM initialisation is counted per thread, so each case runs on a new thread that starts with
// none. The return value of a further CoInitialize shows what the loader left: S_OK for the first
// initialisation of a thread, S_FALSE when one already exists.
TEST(OutsideLoader, UndoesOnlyTheComInitialisationItMade)
{
    LoaderExports loader;
    ASSERT_TRUE(loader.load && loader.unload) << dlerror();
    std::thread([&] {
        EXPECT_EQ(loader.load(), 0);
        loader.unload();
        // If unload had left the loader's initialisation in place, this call would return S_FALSE.
        EXPECT_EQ(plat::CoInitialize(nullptr), S_OK) << "the loader's own initialisation was undone";
        plat::CoUninitialize();
    }).join();
    std::thread([&] {
        // The thread initialises COM before the loader does. A failure here returns from the
        // lambda alone; the join and the end of the test still follow.
        ASSERT_EQ(plat::CoInitialize(nullptr), S_OK);
        EXPECT_EQ(loader.load(), 0);
        loader.unload();
        // S_FALSE shows that the count did not fall to zero in unload; had the loader undone the
        // thread's own initialisation, this would be S_OK.
        EXPECT_EQ(plat::CoInitialize(nullptr), S_FALSE) << "the thread's own initialisation is left alone";
        // Two calls for two initialisations of this thread: the one before the load and the one
        // that has just been checked.
        plat::CoUninitialize();
        plat::CoUninitialize();
    }).join();
}

// ---- Operations against a running desktop -----------------------------------------------------

// A library server, and a desktop showing its library "Default" with the
// administrator logged in, both in processes of their own.
class ServedDesktop : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The servers are registered before the server and the desktop start.
        for (const char* module : {"QanPlatformSoap", "QanTrans", "QanLbSpC", "QanCaMgr", "QanCaSpC"})
            qantest::registerComServer(module);
        // One server serves the whole suite, because its first start makes the library. The tests
        // therefore share its contents, and each test goes by the id of the document it added
        // itself.
        server_ = new Child({plat::moduleFolder() + "/qanserver"},
                            environmentWith(qantest::servedLibrarySettings(qantest::dataHome().string(), kAdmin,
                                                                           kPassword)));
        // The group takes the address without its closing slash, the form handed to the desktop
        // and the session. It stays empty when the line does not come in time, which SetUp and
        // TearDownTestSuite take as "not started".
        url_ = server_->waitFor("listening on (http://[0-9.:]+)/ ", kStartSeconds);
    }
    static void TearDownTestSuite()
    {
        // A server that hangs on its way out is killed after the guard and
        // fails the suite, its output saying so.
        if (server_ && !url_.empty()) {
            // SIGINT asks for an orderly end, and an exit status other than 0 fails the suite. A
            // server that never reported its address is not asked; it is just deleted.
            EXPECT_EQ(server_->end(SIGINT), 0) << server_->output();
        }
        delete server_;
        server_ = nullptr;
    }

    // A fatal failure in SetUp keeps the test body from running, so a server that did not start
    // gives this message in each test rather than a series of login errors. TearDown still runs.
    void SetUp() override { ASSERT_FALSE(url_.empty()) << "qanserver did not start: " << server_->output(); }

    // The desktop, once it answers in the running-object table.
    std::unique_ptr<Child> startDesktop()
    {
        auto desktop = std::make_unique<Child>(
            std::vector<std::string>{plat::moduleFolder() + "/qandesktop", "--soap-server-url", url_,
                                     "--cache-server", plat::computerName()},
            environmentWith({{"QAN_HOME", qantest::dataHome().string()},
                             {"QAN_UI", "headless"},
                             {"QT_QPA_PLATFORM", "offscreen"}}));
        // Asks from this process whether the desktop runs: 0 means it does. 240 attempts 250 ms
        // apart give it about a minute.
        for (int attempt = 0; attempt < 240 && vyxapint_desktopIsRunning() != 0; ++attempt)
            ::usleep(250 * 1000);
        // A fatal assertion needs a function that returns void, so this one lets the test go on;
        // its later failures print the desktop's output as well.
        EXPECT_EQ(vyxapint_desktopIsRunning(), 0) << desktop->output();
        return desktop;
    }

    // The administrator logged in, the session handed to the desktop as its
    // active library, as the client commands hand over a login.
    void logInTheDesktop()
    {
        // The member is set before the login is tried, so TearDown logs out and frees the record
        // even when the login fails.
        lib_ = std::make_unique<ClientLib>();
        std::memset(static_cast<void*>(lib_.get()), 0, sizeof *lib_);
        // The record holds two sessions, and both are filled with the same values.
        for (LibSession* s : {&lib_->login, &lib_->session}) {
            vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
            vyxutil_utlSafeStrcpy(s->hdr.achName, sizeof s->hdr.achName, kLibrary);
            // This machine takes all three parts here: library machine, client cache and server
            // cache.
            vyxutil_utlSafeStrcpy(s->achVyxLibraryMachine, sizeof s->achVyxLibraryMachine, plat::computerName().c_str());
            vyxutil_utlSafeStrcpy(s->achClientCacheServer, sizeof s->achClientCacheServer, plat::computerName().c_str());
            vyxutil_utlSafeStrcpy(s->achServerCacheMachine, sizeof s->achServerCacheMachine, plat::computerName().c_str());
            vyxutil_utlSafeStrcpy(s->achSOAPServerURL, sizeof s->achSOAPServerURL, url_.c_str());
            vyxutil_utlSafeStrcpy(s->holdfast.achLibrarySystem, sizeof s->holdfast.achLibrarySystem, kLibrary);
            vyxdmobj_SessionSetUserGroupPassword(s, kAdmin, nullptr, kPassword, 0);
        }
        // The login comes first, since the session handed over next has to be a logged-in one.
        // Call this after startDesktop: the hand-over needs a desktop to receive it.
        ASSERT_EQ(vyxlibmg_libraryLogin(lib_.get(), 0, {}), S_OK);
        ASSERT_EQ(vyxdsktpcmd_librarySetClientLib(lib_.get(), 1, nullptr), S_OK);
    }
    // The desktop object is a local of the test body, so it is already destroyed when this runs.
    // Tests that did not log in have no record to give back.
    void TearDown() override
    {
        if (lib_) {
            // The logout still reads the record, so it has to come before the free.
            vyxlibmg_libraryLogout(lib_.get());
            vyxdmobj_ClientLibFree(lib_.get());
        }
    }

    // The outside program with the person in front of it.
    CallerRun runOperations(std::vector<std::string> arguments, const std::string& answers = {})
    {
        // The caller passes just the operations and their keys; "run" in front selects the
        // program's mode.
        arguments.insert(arguments.begin(), "run");
        // The address sanitizer's runtime has to come first among the loaded libraries, so it
        // stands before the one that answers the windows. Leak detection is off for this process.
        // Empty answers mean that no window is expected.
        return runCaller(binLoader(), arguments,
                         {{"LD_PRELOAD", qantest::sanitizerPreload() + ":" + QAN_APINT_PERSON},
                          {"QAN_APINT_ANSWERS", answers},
                          {"ASAN_OPTIONS", "detect_leaks=0"}});
    }

    // A document the outside program adds (operation 1), its new id.
    std::string addThroughTheForm(const fs::path& file, const std::string& title, std::string* output = nullptr);

    static Child* server_;
    static std::string url_;
    // Held per test: each test that calls logInTheDesktop logs in anew, and TearDown ends that
    // login.
    std::unique_ptr<ClientLib> lib_;
};

Child* ServedDesktop::server_ = nullptr;
std::string ServedDesktop::url_;

// The lines of one operation's report, from "op <n>" to the next.
std::string reportOf(const std::string& output, int op, int nth = 0)
{
    // Finds the report number nth, counted from 0. The newline in the search text keeps operation
    // 1 from matching "op 16". An operation that did not run gives an empty string, in which no
    // expected line is found.
    std::size_t at = 0;
    for (int i = 0; i <= nth; ++i) {
        at = output.find("op " + std::to_string(op) + "\n", i ? at + 1 : 0);
        if (at == std::string::npos)
            return {};
    }
    // The cut keeps the newline in front of the next "op": from "op 7\nresult 0\nop 42\n" it
    // returns "op 7\nresult 0\n", so a search for "result 0\n" also matches on the last line of a
    // report.
    const std::size_t next = output.find("\nop ", at + 1);
    return output.substr(at, next == std::string::npos ? std::string::npos : next - at + 1);
}

// Starts no desktop and relies on none running: one left over from another test would answer
// "running 0" and fail it.
TEST_F(ServedDesktop, WithTheDesktopClosedEveryOperationFailsAndChangesNothing)
{
    const fs::path file = qantest::freshFolder("closed") / "plan.dwg";
    std::ofstream(file) << "plan";
    // "running" and "wait=0" are handled one by one by the program's main loop; the operations
    // follow, with "then" between them. The entry has an empty id, the library and the file.
    const CallerRun run = runOperations({"running", "wait=0", "7", "caller=3", "doc=|" + std::string(kLibrary) + "|" +
                                                                           file.string(),
                                   "then", "42", "maxdocs=1"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("running -2\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("wait -2\n"), std::string::npos) << run.output;
    const std::string checkin = reportOf(run.output, 7);
    // The number is E_FAIL, 0x80004005, printed as a signed 32-bit value.
    EXPECT_NE(checkin.find("result -2147467259\n"), std::string::npos) << run.output;
    EXPECT_NE(checkin.find("status 0\n"), std::string::npos) << checkin;
    // The last field is the file size. The program clears the entry before filling it in, so 0
    // shows that the failed call did not complete it.
    EXPECT_NE(checkin.find("count 1\nentry " + file.string() + "|Default|0\n"), std::string::npos)
        << "the list as it was:\n" << checkin;
    EXPECT_NE(reportOf(run.output, 42).find("result -2147467259\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("headless view:"), std::string::npos) << "nothing was shown:\n" << run.output;
}

TEST_F(ServedDesktop, AnOutsideProgramRunsTheOperationsOfTheDesktop)
{
    auto desktop = startDesktop();
    logInTheDesktop();
    const fs::path host = qantest::freshFolder("host");
    const fs::path drawing = host / "pump.dwg";
    std::ofstream(drawing) << "pump drawing";
    // A local copy the client tracks for a document of the library.
    DocId id{};
    id.lLibType = vyxLibTypeHoldfastMgr;
    vyxutil_utlSafeStrcpy(id.id.holdfast.achItemId, sizeof id.id.holdfast.achItemId, "A1001");
    // The outside program names this file by path alone, so this record is what links the path to
    // the library and the document. It has to exist before the run.
    ASSERT_EQ(vyxtracking_objectAdd(drawing.string().c_str(), "Pump", &id, kLibrary, 11), S_OK);

    // Operation 20 reads a tracked value, 45 writes one, and the second 20 reads back what was
    // written. The entry of operation 19 becomes "||<path>", with both id and library left empty.
    const CallerRun run = runOperations(
        {"running", "wait=0",
         "16", "file=" + drawing.string(), "then",                                               // no question asked
         "20", "track=" + drawing.string(), "key=VYXLibraryName", "then",
         "45", "track=" + drawing.string(), "key=VYXNote", "value=from outside", "then",
         "20", "track=" + drawing.string(), "key=VYXNote", "then",
         "19", "caller=3", "doc=|" + std::string("|") + drawing.string(), "then",                // completed from tracking
         "27"},
        std::to_string(clcmd::kAddDialog) + ":" + std::to_string(clcmd::kAddNothing));
    EXPECT_EQ(run.status, 0) << run.output << desktop->output();
    EXPECT_NE(run.output.find("running 0\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("wait 0\n"), std::string::npos) << "a library is logged in:\n" << run.output;

    // Operation 16 is given a file that is tracked already; it succeeds with choice 0 and without
    // opening a window.
    const std::string question = reportOf(run.output, 16);
    EXPECT_NE(question.find("result 0\n"), std::string::npos) << question;
    EXPECT_NE(question.find("choice 0\n"), std::string::npos) << question;

    EXPECT_NE(reportOf(run.output, 20, 0).find("value Default\n"), std::string::npos) << run.output;
    EXPECT_NE(reportOf(run.output, 45).find("result 0\n"), std::string::npos) << run.output;
    // Index 1 picks the second report of operation 20, the one after the write.
    EXPECT_NE(reportOf(run.output, 20, 1).find("value from outside\n"), std::string::npos) << run.output;

    const std::string profiles = reportOf(run.output, 19);
    EXPECT_NE(profiles.find("result 0\n"), std::string::npos) << profiles;
    EXPECT_NE(profiles.find("entry " + drawing.string() + "|Default|"), std::string::npos)
        << "the library comes from the tracking record:\n" << profiles;

    // E_FAIL again, this time with the desktop running and a library logged in: operation 27 is
    // refused for itself, not for want of a desktop.
    EXPECT_NE(reportOf(run.output, 27).find("result -2147467259\n"), std::string::npos) << run.output;
    // The run carries an answer for the add dialog, so that window would have been closed and
    // reported as answered; this line rules that out, and the next one rules out windows without
    // an answer.
    EXPECT_EQ(run.output.find("person answered"), std::string::npos) << "no window was shown:\n" << run.output;
    EXPECT_EQ(run.output.find("headless view:"), std::string::npos) << "none unanswered:\n" << run.output;
}

// The id the outside program printed for the first entry of an operation.
std::string docIdOf(const std::string& report)
{
    // The program prints an id for the first entry of a report alone, so one match is enough.
    const auto m = qantest::searchPattern(report, "\ndocid ([0-9a-f]+)\n");
    return m.empty() ? std::string() : m[1];
}

// The item id within a document id in the outside program's hex form.
std::string itemIdOf(const std::string& hex)
{
    DocId id{};
    // Two hex digits make one byte of the id as it lies in memory: "4131" gives 'A' and '1'. The
    // record starts out zeroed, so an empty or short text leaves the rest zero, and an empty text
    // gives an empty item id.
    for (std::size_t i = 0; i + 1 < hex.size() && i / 2 < sizeof id; i += 2)
        reinterpret_cast<unsigned char*>(&id)[i / 2] =
            static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return std::string(id.id.holdfast.achItemId, ::strnlen(id.id.holdfast.achItemId, sizeof id.id.holdfast.achItemId));
}

// What the library's repository holds for the item: its title and the
// number and the content of its latest version.
struct StoredDocument {
    std::string title;
    std::string version;
    std::string content;
};
// Opens the repository directly, past the server, the desktop and the outside program, so what
// they report is checked against what was really stored.
StoredDocument storedDocument(const std::string& itemId)
{
    hf::Connection repository;
    repository.connect(kLibrary, kAdmin, kPassword);
    StoredDocument stored;
    // An unknown item gives an empty version, and title and content stay empty with it.
    stored.version = repository.latestVersionId(itemId).value_or("");
    if (!stored.version.empty()) {
        hf::ItemPtr item = repository.itemFromPid(itemId);
        // Attributes and part contents are fetched together, before the title and the parts are
        // read from the item.
        item->retrieve(hf::kRetrieveAttributes | hf::kRetrievePartsContent);
        stored.title = item->attribute("DcTitle").asText();
        // A document's file is the content of its first part.
        if (auto parts = item->attribute("YRParts").asItems(); parts && parts->size() > 0) {
            const fs::path out = qantest::freshFolder("stored") / "content";
            parts->at(0)->writeContentToFile(out);
            stored.content = readFile(out);
        }
    }
    return stored;
}

// The person in front of the outside program fills the client dialogs'
// new-document form: the first class, the title field the class's action
// builds first (12000), OK. The id as the program printed it; empty when
// none came back.
std::string ServedDesktop::addThroughTheForm(const fs::path& file, const std::string& title, std::string* output)
{
    // For the title "Valve body" the answer reads "13650:13691=0+12000~Valve body+13651": in
    // window 13650, entry 0 of control 13691, the text for field 12000, then the button 13651.
    const CallerRun add = runOperations({"1", "doc=|" + std::string(kLibrary) + "|" + file.string()},
                              "13650:13691=0+12000~" + title + "+13651");
    if (output)
        *output = add.output;
    // The id is handed on only when the operation itself reported success; otherwise the caller
    // sees an empty string and stops there.
    const std::string added = reportOf(add.output, 1);
    return added.find("result 0\n") != std::string::npos ? docIdOf(added) : std::string();
}

TEST_F(ServedDesktop, AnOutsideProgramAddsADocumentThenChecksItOutAndIn)
{
    auto desktop = startDesktop();
    logInTheDesktop();
    const fs::path file = qantest::freshFolder("added") / "valve.txt";
    std::ofstream(file) << "valve body";
    std::string output;
    const std::string docId = addThroughTheForm(file, "Valve body", &output);
    EXPECT_NE(output.find("person answered window 13650\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("headless view:"), std::string::npos) << "the form was ended:\n" << output;
    const std::string itemId = itemIdOf(docId);
    // The check-out, the check-in and the repository lookups all go by this id, so the test cannot
    // continue without it.
    ASSERT_FALSE(itemId.empty()) << "the entry carries the new document's id:\n" << output << desktop->output();
    StoredDocument stored = storedDocument(itemId);
    EXPECT_EQ(stored.version, "1") << output;
    EXPECT_EQ(stored.title, "Valve body");
    EXPECT_EQ(stored.content, "valve body");

    // Checked out into a folder of the host's, changed there, and checked
    // in by its path alone: the client's tracking of the local copy gives
    // the document and its library.
    const fs::path work = qantest::freshFolder("checked-out");
    // The target folder travels in "prompt". The entry ends after the library, so its file is
    // empty going in and the local copy's path comes back in it.
    const CallerRun checkout =
        runOperations({"8", "caller=3", "prompt=" + work.string(), "doc=" + docId + "|" + kLibrary});
    EXPECT_EQ(checkout.status, 0) << checkout.output << desktop->output();
    const std::string report = reportOf(checkout.output, 8);
    EXPECT_NE(report.find("result 0\n"), std::string::npos) << checkout.output;
    EXPECT_NE(report.find("opcmd 8\n"), std::string::npos) << report;
    const fs::path copy = work / "valve.txt";
    // Fatal, because the next steps read and overwrite this very file.
    ASSERT_NE(report.find("entry " + copy.string() + "|Default|"), std::string::npos) << "the local copy:\n" << report;
    EXPECT_EQ(readFile(copy), "valve body");
    EXPECT_EQ(storedDocument(itemId).version, "1") << "a check-out makes no version";
    // The temporary stream is closed at the end of the statement, so the new content is on disk
    // before the check-in starts.
    std::ofstream(copy, std::ios::trunc) << "valve body, machined";

    // Both id and library are empty in this entry, and no "caller" is given, so the program's
    // default call flags apply.
    const CallerRun checkin = runOperations({"7", "doc=||" + copy.string()});
    EXPECT_EQ(checkin.status, 0) << checkin.output << desktop->output();
    const std::string closed = reportOf(checkin.output, 7);
    EXPECT_NE(closed.find("result 0\n"), std::string::npos) << checkin.output;
    EXPECT_NE(closed.find("entry " + copy.string() + "|Default|"), std::string::npos)
        << "completed from the tracking record:\n" << closed;
    // Read again from the repository: the check-in has to add version 2 with the new content and
    // leave the title as it was.
    stored = storedDocument(itemId);
    EXPECT_EQ(stored.version, "2") << checkin.output;
    EXPECT_EQ(stored.title, "Valve body");
    EXPECT_EQ(stored.content, "valve body, machined");
    EXPECT_EQ(checkin.output.find("headless view:"), std::string::npos) << "none unanswered:\n" << checkin.output;
}

TEST_F(ServedDesktop, TheCheckOutQuestionAnsweredWithACopyTurnsTheOperationIntoACopy)
{
    auto desktop = startDesktop();
    logInTheDesktop();
    const fs::path file = qantest::freshFolder("to-copy") / "gasket.txt";
    std::ofstream(file) << "gasket";
    const std::string docId = addThroughTheForm(file, "Gasket");
    ASSERT_FALSE(docId.empty()) << desktop->output();
    const fs::path copies = qantest::freshFolder("copies");
    // The person in front of the outside program takes the copy (the
    // question's first button).
    const CallerRun run = runOperations({"8", "caller=3", "flags=0x21", "prompt=" + copies.string(),
                                         "doc=" + docId + "|Default"},
                                        "11200:11201");
    EXPECT_EQ(run.status, 0) << run.output << desktop->output();
    const std::string report = reportOf(run.output, 8);
    // The program prints "op 8" before the call and "opcmd" after it, so the report is still found
    // under 8 while the command in the record has become 10.
    EXPECT_NE(report.find("opcmd 10\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("person answered window 11200\n"), std::string::npos) << "the question was asked:\n"
                                                                                     << run.output;
    EXPECT_NE(report.find("result 0\n"), std::string::npos) << report;
    EXPECT_EQ(readFile(copies / "gasket.txt"), "gasket") << report;
    EXPECT_EQ(storedDocument(itemIdOf(docId)).version, "1") << "a copy checks nothing out";
}

// ---- The person at the desktop's screen ---------------------------------------------------

TEST_F(ServedDesktop, TheSelectionThePersonCancelsInTheDesktopComesBackEmpty)
{
    // Declared before the desktop and the caller, so it is destroyed after them and the display
    // outlasts the programs that use it.
    qantest::VirtualDisplay display(kStartSeconds);
    if (!display.keyboard())
        GTEST_SKIP() << "no virtual display with the X test extension (scripts/deps.sh installs Xvfb)";
    // startDesktop makes a headless desktop; this one needs real windows that take key presses,
    // hence the empty QAN_UI, the display's name and the xcb platform.
    auto desktop = std::make_unique<Child>(
        std::vector<std::string>{plat::moduleFolder() + "/qandesktop", "--soap-server-url", url_, "--cache-server",
                                 plat::computerName()},
        environmentWith({{"QAN_HOME", qantest::dataHome().string()},
                         {"QAN_UI", ""},
                         {"DISPLAY", display.name()},
                         {"QT_QPA_PLATFORM", "xcb"}}));
    for (int attempt = 0; attempt < 240 && vyxapint_desktopIsRunning() != 0; ++attempt)
        ::usleep(250 * 1000);
    ASSERT_EQ(vyxapint_desktopIsRunning(), 0) << desktop->output();
    logInTheDesktop();

    // Started directly rather than through runCaller, which would block until the program ends,
    // while the keys have to be pressed as it waits. The window belongs to the desktop, so no
    // answering library is preloaded.
    Child caller({QAN_APINT_OUTSIDE_CALLER, binLoader(), "run", "42", "maxdocs=1"},
                 environmentWith({{"QAN_HOME", qantest::dataHome().string()}, {"ASAN_OPTIONS", "detect_leaks=0"}}));
    // The selection window opens in the desktop; the person presses Escape.
    std::string ended;
    // When the window opens is not known, so Escape is pressed again before each one-second wait
    // until the program reports its end, 120 times at most.
    for (int attempt = 0; attempt < 120 && ended.empty(); ++attempt) {
        display.press(0xff1b);   // Escape
        ended = caller.waitFor("(?:^|\n)(END)\n", 1);
    }
    // A caller that said it ended is given a minute to be gone, not for ever.
    EXPECT_EQ(ended.empty() ? caller.end(SIGKILL) : caller.endWithin(60, SIGKILL), 0)
        << caller.output() << desktop->output();
    const std::string output = caller.output();
    const std::string selection = reportOf(output, 42);
    // A cancelled selection counts as a success: result 0, with the cancellation told by status 2
    // and an empty list.
    EXPECT_NE(selection.find("result 0\n"), std::string::npos) << output << desktop->output();
    EXPECT_NE(selection.find("status 2\n"), std::string::npos) << selection;
    EXPECT_NE(selection.find("count 0\n"), std::string::npos) << selection;
}

} // namespace outsidetest
