// Running plug-ins: a test plug-in program and a test plug-in library answer
// request files and client files; file sets are fetched from a recording
// library driver through the command runner and the real transfer component.

#include "library/plugin/plginternal.h"

#include "core/objects/dmobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/tests/fake_driver.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "library/libmg.h"
#include "library/plugin/tests/plugin_test_support.h"
#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/rot.h"
#include "platform/statuswindow.h"
#include "library/transfer/tests/register_transfer.h"
#include "interfaces/vyxtransfer.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr DWORD kDownload = 1, kRun = 2, kProgram = 1u << 2, kNoWait = 1u << 4;
constexpr const char* kLibName = "PlgLib";

std::string iniValue(const fs::path& file, const char* section, const char* key)
{
    char value[1024] = {};
    plat::profileGetString(section, key, "", value, sizeof value, file.c_str());
    return value;
}

// A record of a kind, freed at the end of the scope.
template <class T>
struct Record {
    DmObj* obj = nullptr;
    Record(LONG kind, const char* name)
    {
        vyxdmobj_ObjectAllocInitialize(&obj, vyxLibTypeHoldfastMgr, kind, nullptr);
        vyxutil_utlSafeStrcpy(obj->hdr.achName, 65, name);
    }
    ~Record() { vyxdmobj_ObjectAllocFree(&obj); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    T* operator->() { return reinterpret_cast<T*>(obj); }
    T* get() { return reinterpret_cast<T*>(obj); }
};

PluginFileEntry fileEntry(DWORD flags, const std::string& spec, const char* entry = "",
                          const std::string& downloadFolder = "")
{
    PluginFileEntry file{};
    file.dwFlags = flags;
    vyxutil_utlSafeStrcpy(file.achText1, sizeof file.achText1, spec.c_str());
    vyxutil_utlSafeStrcpy(file.achText3, sizeof file.achText3, downloadFolder.c_str());
    vyxutil_utlSafeStrcpy(file.achName2, sizeof file.achName2, entry);
    return file;
}

// A plug-in configuration of a type with its file records.
struct Cfg : Record<PluginCfg> {
    Cfg(const char* name, DWORD type, std::initializer_list<PluginFileEntry> files, LONG version = 0)
        : Record(vyxDmObjTypePluginCfg, name)
    {
        get()->dwFlags = type;
        get()->dwValue = static_cast<DWORD>(version);
        setFiles(files);
    }
    void setFiles(std::initializer_list<PluginFileEntry> files)
    {
        vyxutil_utlVyxListFree(&get()->files, nullptr, sizeof(PluginFileEntry));
        for (const PluginFileEntry& f : files)
            vyxutil_utlVyxListAdd(&get()->files, &f, sizeof f);
    }
};

class PluginRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&lib->session), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession,
                                  nullptr);
        vyxutil_utlSafeStrcpy(lib->session.hdr.achName, 65, kLibName);
        vyxutil_utlSafeStrcpy(lib->session.holdfast.achUser, sizeof lib->session.holdfast.achUser, "jsmith");
        vyxutil_utlSafeStrcpy(lib->session.holdfast.achPassword, sizeof lib->session.holdfast.achPassword,
                              "Secret-Word");
        work = qantest::freshFolder() / "work dir";
        fs::create_directories(work);
    }

    // The files the request left in the working folder.
    std::vector<fs::path> left() const
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(work))
            files.push_back(entry.path());
        return files;
    }

    std::unique_ptr<ClientLib> lib = std::make_unique<ClientLib>();
    fs::path work;
};

TEST_F(PluginRun, ServicePluginsAnswerTheRequestFileAsProgramAndAsLibrary)
{
    Record<RendRequest> request(vyxDmObjTypeRendRequest, "R1");
    vyxutil_utlSafeStrcpy(request->achName1, sizeof request->achName1, "kdoe");   // RequestUser
    vyxutil_utlSafeStrcpy(request->achText2, sizeof request->achText2, "the printer jammed");
    Cfg program("Render hook", 3, {fileEntry(kRun | kProgram, QAN_PLG_TEST_PROGRAM)});
    char message[512] = {};
    char temp[261] = "out/page";

    EXPECT_EQ(vyxdmplg_servicePluginWriteIniFileAndProcess(message, sizeof message, program.get(), request.obj,
                                                           nullptr, temp, sizeof temp, work.c_str(), "run.log",
                                                           lib.get(), 0),
              7);
    // The program names no document: its message ends in the blank it wrote.
    EXPECT_STREQ(message, "program ran Render hook for ");
    EXPECT_STREQ(temp, "out/page.pdf");
    // The request file is gone; the program's copy shows what it was given.
    const std::vector<fs::path> files = left();
    ASSERT_EQ(files.size(), 1u);
    const fs::path seen = files.front();
    EXPECT_EQ(seen.extension(), ".seen");
    EXPECT_EQ(iniValue(seen, "Service", "ArgumentCount"), "1");
    EXPECT_EQ(iniValue(seen, "Service", "WorkingDir"), work.string());
    EXPECT_EQ(iniValue(seen, "Service", "LogFile"), "run.log");
    EXPECT_EQ(iniValue(seen, "Service", "ErrorMsg"), "the printer jammed");
    EXPECT_EQ(iniValue(seen, "RendRequest", "RequestUser"), "kdoe");
    EXPECT_EQ(iniValue(seen, "Library", "LibraryName"), kLibName);
    EXPECT_EQ(plugintest::readText(seen).find("Secret-Word"), std::string::npos) << "no password in a request file";
    fs::remove(seen);

    // The library answers through its entry point; a print request's
    // temporary file is not taken back.
    Cfg library("Print hook", 3, {fileEntry(kRun, QAN_PLG_TEST_LIBRARY, "PluginRequest")});
    Record<PrintRequest> print(vyxDmObjTypePrintRequest, "P1");
    EXPECT_EQ(vyxdmplg_servicePluginWriteIniFileAndProcess(message, sizeof message, library.get(), request.obj,
                                                           nullptr, temp, sizeof temp, work.c_str(), "", lib.get(),
                                                           0),
              5);
    EXPECT_STREQ(message, "library ran Print hook for kdoe");
    std::strcpy(temp, "keep");
    EXPECT_EQ(vyxdmplg_servicePluginWriteIniFileAndProcess(message, sizeof message, library.get(), print.obj, nullptr,
                                                           temp, sizeof temp, work.c_str(), "", lib.get(), 0),
              5);
    EXPECT_STREQ(temp, "keep");
    EXPECT_TRUE(left().empty());
}

// A plug-in library borrows the caller's live session through a token of
// this process that ends with the call; a program gets neither a token nor
// the password.
TEST_F(PluginRun, ServicePluginLibrariesAloneBorrowTheLiveSessionForTheCall)
{
    Record<RendRequest> request(vyxDmObjTypeRendRequest, "R1");
    Cfg library("Keeper", 3, {fileEntry(kRun, QAN_PLG_TEST_LIBRARY, "PluginKeepsRequest")});
    char message[64] = {};
    EXPECT_EQ(vyxdmplg_servicePluginWriteIniFileAndProcess(message, sizeof message, library.get(), request.obj,
                                                           nullptr, nullptr, 0, work.c_str(), "", lib.get(), 0),
              0);
    std::vector<fs::path> files = left();
    ASSERT_EQ(files.size(), 1u);
    const std::string token = iniValue(files.front(), "Library", "LiveSession");
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(plugintest::readText(files.front()).find("Secret-Word"), std::string::npos);
    EXPECT_EQ(vyxlibmg_librarySessionEndLoan(token.c_str()), E_FAIL) << "the loan ended with the call";
    fs::remove(files.front());

    Cfg program("Render hook", 3, {fileEntry(kRun | kProgram, QAN_PLG_TEST_PROGRAM)});
    char temp[261] = "out/page";
    vyxdmplg_servicePluginWriteIniFileAndProcess(message, sizeof message, program.get(), request.obj, nullptr, temp,
                                                 sizeof temp, work.c_str(), "", lib.get(), 0);
    files = left();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(iniValue(files.front(), "Library", "LibraryName"), kLibName);
    EXPECT_EQ(iniValue(files.front(), "Library", "LiveSession"), "");
}

// The caller's status window goes into the request file by its handle text,
// which the plug-in side reads back as the window's number here; other
// values stay numbers.
TEST_F(PluginRun, ServicePluginsGetTheStatusWindowByItsHandleText)
{
    plat::StatusWindowEndpoint window;
    ASSERT_EQ(window.create("plg", 520), 0u);
    ASSERT_NE(window.number(), 0u);
    EXPECT_EQ(plat::statusWindowNumber(window.handleText()), window.number());
    Record<RendRequest> request(vyxDmObjTypeRendRequest, "R1");
    Cfg library("Keeper", 3, {fileEntry(kRun, QAN_PLG_TEST_LIBRARY, "PluginKeepsRequest")});
    const struct {
        LONG given;
        std::string written;
        LONG readBack;
    } cases[] = {
        {static_cast<LONG>(window.number()), window.handleText(), static_cast<LONG>(window.number())},
        {0, "0", 0},
        {77, "77", 77},
    };
    for (const auto& c : cases) {
        char message[64] = {};
        vyxdmplg_servicePluginWriteIniFileAndProcess(message, sizeof message, library.get(), request.obj, nullptr,
                                                     nullptr, 0, work.c_str(), "", lib.get(), c.given);
        const std::vector<fs::path> files = left();
        ASSERT_EQ(files.size(), 1u) << c.given;
        EXPECT_EQ(iniValue(files.front(), "Service", "ExternalMsgs"), c.written) << c.given;
        LONG read = -1;
        EXPECT_EQ(vyxdmplg_servicePluginReadIniFile(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    &read, files.front().c_str()),
                  S_OK);
        EXPECT_EQ(read, c.readBack) << c.given;
        fs::remove(files.front());
    }
    const std::string handle = window.handleText();
    window.close();
    EXPECT_EQ(plat::statusWindowNumber(handle), 0u);
}

// A plug-in program sending records to the caller's status window while the
// caller waits for it has them taken as they come, in order, by the window's
// procedure on the caller's thread: neither waits for the other.
TEST_F(PluginRun, AProgramsStatusRecordsAreTakenWhileItIsWaitedFor)
{
    plat::StatusWindowEndpoint window;
    ASSERT_EQ(window.create("plgwait", 520), 0u);
    std::vector<std::string> texts;
    window.setProcedure([&](const void* record, std::size_t) {
        texts.emplace_back(static_cast<const char*>(record));
        return std::int32_t{1};
    });
    Record<RendRequest> request(vyxDmObjTypeRendRequest, "R1");
    Cfg program("Render hook", 3, {fileEntry(kRun | kProgram, QAN_PLG_TEST_PROGRAM)});
    char message[512] = {};
    EXPECT_EQ(vyxdmplg_servicePluginWriteIniFileAndProcess(message, sizeof message, program.get(), request.obj,
                                                           nullptr, nullptr, 0, work.c_str(), "", lib.get(),
                                                           static_cast<LONG>(window.number())),
              7);
    EXPECT_EQ(texts, (std::vector<std::string>{"step 1", "step 2"}));
    const std::vector<fs::path> files = left();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(iniValue(files.front(), "Service", "StatusSent"), "0 0 ");
}

TEST_F(PluginRun, ServicePluginsThatCannotRunGiveMinusOne)
{
    Record<RendRequest> request(vyxDmObjTypeRendRequest, "R1");
    char message[64] = "untouched";
    const struct {
        const char* what;
        PluginFileEntry file;
    } cases[] = {
        {"a program that is not there", fileEntry(kRun | kProgram, (work / "no such program").string())},
        {"a library that is not there", fileEntry(kRun, (work / "libnothing.so").string(), "PluginRequest")},
        {"an entry point that is not there", fileEntry(kRun, QAN_PLG_TEST_LIBRARY, "NoSuchEntry")},
        {"a library's failure status", fileEntry(kRun, QAN_PLG_TEST_LIBRARY, "PluginRefuses")},
    };
    for (const auto& c : cases) {
        Cfg cfg("Broken", 3, {c.file});
        EXPECT_EQ(vyxdmplg_servicePluginWriteIniFileAndProcess(message, sizeof message, cfg.get(), request.obj,
                                                               nullptr, nullptr, 0, work.c_str(), "", lib.get(), 0),
                  -1)
            << c.what;
        EXPECT_TRUE(left().empty()) << c.what;
    }
    EXPECT_STREQ(message, "untouched");
    // Only service plug-ins run on the service side.
    Cfg menu("Menu", 1, {fileEntry(kRun | kProgram, QAN_PLG_TEST_PROGRAM)});
    EXPECT_EQ(vyxdmplg_servicePluginWriteIniFileAndProcess(message, sizeof message, menu.get(), request.obj, nullptr,
                                                           nullptr, 0, work.c_str(), "", lib.get(), 0),
              0);
    EXPECT_TRUE(left().empty());
}

TEST_F(PluginRun, ProgramsGetTheirArgumentsAsTheyStand)
{
    // A request file whose path has blanks, quotes and a name in percent
    // signs is one argument.
    const fs::path request = work / "a \"b\" %HOME% c.ini";
    plat::profileWriteString("Service", "PluginCfgName", "Quoted", request.c_str());
    const PluginFileEntry file = fileEntry(kRun | kProgram, QAN_PLG_TEST_PROGRAM);
    ASSERT_EQ(vyxdmplg_processPluginFileEXE(&file, lib.get(), request.c_str(), {}), S_OK);
    const fs::path seen = request.string() + ".seen";
    EXPECT_EQ(iniValue(seen, "Service", "ArgumentCount"), "1");
    EXPECT_EQ(iniValue(seen, "Service", "ReturnStatus"), "7");

    const PluginFileEntry missing = fileEntry(kRun | kProgram | kNoWait, (work / "gone").string());
    EXPECT_TRUE(FAILED(vyxdmplg_processPluginFileEXE(&missing, lib.get(), request.c_str(), {})));
}

TEST_F(PluginRun, InServerModeAPluginFindsTheObjectMadeForIt)
{
    // The plug-in base object of these tests.
    const plat::ModuleHandle server = plat::loadModule(QAN_PLG_TEST_SERVER);
    ASSERT_TRUE(server) << plat::moduleErrorText();
    auto registerServer = plat::moduleFunction<HRESULT (*)()>(server, "DllRegisterServer");
    ASSERT_TRUE(registerServer);
    ASSERT_EQ(registerServer(), S_OK);

    IUnknown* object = nullptr;
    BSTR name = nullptr;
    ASSERT_EQ(vyxdmplg_createPluginServerObject(&object, &name), S_OK);
    IUnknown* found = nullptr;
    ASSERT_EQ(plat::getRunningObject(name, &found), S_OK);
    found->Release();
    object->Release();
    plat::SysFreeString(name);

    // A library gets the name of an object registered while it runs.
    const PluginFileEntry library = fileEntry(kRun, QAN_PLG_TEST_LIBRARY, "PluginServerName");
    EXPECT_EQ(vyxdmplg_processPluginFileDLL(&library, lib.get(), nullptr), S_OK);

    // A program gets its own arguments, each expanded on its own, then
    // "/PluginServer" and the name.
    const fs::path out = work / "server answer.ini";
    const qantest::ScopedEnvironment target("PLG_OUT", out.string());
    PluginFileEntry program = fileEntry(kRun | kProgram, QAN_PLG_TEST_PROGRAM);
    vyxutil_utlSafeStrcpy(program.achName1, sizeof program.achName1, "%PLG_OUT%");
    ASSERT_EQ(vyxdmplg_processPluginFileEXE(&program, lib.get(), nullptr, {}), S_OK);
    EXPECT_EQ(iniValue(out, "Server", "ArgumentCount"), "3");
    EXPECT_EQ(iniValue(out, "Server", "Found"), "1");
    EXPECT_EQ(iniValue(out, "Server", "Name").rfind(plat::moduleFolder(), 0), 0u);
}

TEST(PluginPaths, NamesInPercentSignsExpand)
{
    const qantest::ScopedEnvironment unset("NOSUCHVAR_PLG", std::nullopt);
    const qantest::ScopedEnvironment set("PLG_TOOLS", "/opt/tools/");
    const std::string install = plat::moduleFolder();
    char plugins[261] = {};
    vyxcache_fileClientGetPluginPath(plugins, sizeof plugins);
    const struct {
        const char* path;
        std::string expected;
    } cases[] = {
        {"%DMInstall%\\bin\\tool.exe", install + "\\bin\\tool.exe"},
        {"%NOSUCHVAR_PLG%\\x", "%NOSUCHVAR_PLG%\\x"},
        {"a%b", "a%b"},
        {"%PLG_TOOLS%/run", "/opt/tools/run"},
        {"%DMId%", "%DMId%"},   // a command-line name, not a path's
        {"", ""},
    };
    for (const auto& c : cases) {
        char path[261] = {};
        std::strcpy(path, c.path);
        EXPECT_EQ(vyxdmplg_expandEnvVariablesInPath(path, sizeof path, 0), S_OK);
        EXPECT_EQ(std::string(path), c.expected) << c.path;
    }

    // A downloaded file lies in its download folder under its own name; any
    // other file is its spec.
    char path[261] = {};
    const PluginFileEntry downloaded = fileEntry(kDownload, "srv\\bin\\tool.exe", "", "%DMPlugin%");
    ASSERT_EQ(vyxdmplg_buildPluginFilePath(path, &downloaded, 0), S_OK);
    EXPECT_EQ(fs::path(path), fs::path(plugins) / "tool.exe");
    const PluginFileEntry local = fileEntry(0, "%PLG_TOOLS%bin\\tool");
    ASSERT_EQ(vyxdmplg_buildPluginFilePath(path, &local, 0), S_OK);
    EXPECT_STREQ(path, "/opt/tools/bin/tool");
}

// ---- client callbacks, read through the client cache ------------------------------

class ClientCallbacks : public PluginRun {
protected:
    static void cache(Cfg& cfg)
    {
        const ClientCheck never{0, 0, 0};
        ASSERT_EQ(vyxcache_serverWriteObject(cfg.obj, kLibName, &never, 0), S_OK);
    }
};

TEST_F(ClientCallbacks, TheProgramsAnswerComesBackAndLaterPluginsSeeIt)
{
    // The client file goes to the temporary folder: one of this test's own.
    const fs::path temp = qantest::freshFolder("temp");
    const qantest::ScopedEnvironment tmpdir("TMPDIR", temp.string());
    Cfg veto("Veto", 2, {fileEntry(kRun | kProgram | kNoWait, QAN_PLG_TEST_PROGRAM)});
    Cfg quiet("Quiet", 2, {});
    cache(veto);
    cache(quiet);

    char names[3][65] = {"Veto", "Quiet", ""};
    PluginExitReturn answer{};
    answer.lStatus = 9;
    plugintest::Profile profile{{"Title", "old title"}, {"Number", "A-1"}};
    DocId id{};
    ASSERT_EQ(vyxdmobj_DocIdFromString(vyxLibTypeHoldfastMgr, &id, "ITEM5:2", ':'), S_OK);
    ASSERT_EQ(vyxdmplg_clientsideProcessPluginSet(&answer, &id, profile.object(), names[0], 3, {}, lib.get()), S_OK);
    EXPECT_EQ(answer.lRan, 1);
    EXPECT_EQ(answer.lStatus, 1);   // the second plug-in left the first one's answer alone
    EXPECT_STREQ(answer.achMessage, "vetoed by Veto");
    // The program changed property 1 only.
    EXPECT_STREQ(profile.attribute(0).pchValue.get(), "from the program");
    EXPECT_TRUE(profile.attribute(0).dwFlags & kProfileAttrApply);
    EXPECT_STREQ(profile.attribute(1).pchValue.get(), "A-1");
    EXPECT_FALSE(profile.attribute(1).dwFlags & kProfileAttrApply);

    // The client file the program was given: its control data, the library
    // without credentials, and the program waited for despite its record.
    std::vector<fs::path> seen;
    for (const auto& entry : fs::directory_iterator(temp))
        if (entry.path().extension() == ".seen")
            seen.push_back(entry.path());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(iniValue(seen[0], "ControlData", "NumberOfItems"), "1");
    EXPECT_EQ(iniValue(seen[0], "ControlData", "ArgumentCount"), "1");
    EXPECT_EQ(iniValue(seen[0], "LibraryInfo", "User Name"), "jsmith");
    EXPECT_EQ(iniValue(seen[0], "ItemData_1", "Id"), "ITEM5");
    EXPECT_EQ(iniValue(seen[0], "ItemData_1", "NumberOfProperties"), "2");
    EXPECT_EQ(iniValue(seen[0], "ItemData_1", "PropertyValue_2"), "A-1");
    EXPECT_EQ(plugintest::readText(seen[0]).find("Secret-Word"), std::string::npos);
    EXPECT_EQ(plugintest::readText(seen[0]).rfind(";", 0), 0u) << "the file starts with its comments";
    fs::remove(seen[0]);

    EXPECT_EQ(vyxdmplg_clientsideProcessPluginCfg(&answer, "", nullptr, nullptr, 0, {}, lib.get()), E_FAIL);
    EXPECT_TRUE(FAILED(vyxdmplg_clientsideProcessPluginCfg(&answer, "Not cached", nullptr, nullptr, 0, {}, lib.get())));
    EXPECT_TRUE(FAILED(vyxdmplg_clientProcessPluginCfg("Not cached", nullptr, 1, {}, lib.get())));
}

TEST_F(ClientCallbacks, MenuCommandsStartWithTheirArgumentsExpandedOneByOne)
{
    const fs::path temp = qantest::freshFolder("temp");
    const qantest::ScopedEnvironment tmpdir("TMPDIR", temp.string());
    // A value with blanks and quotes stays inside its one argument.
    const qantest::ScopedEnvironment extra("PLG_EXTRA", "x \"y\" --z");
    Cfg command("Send to tool", 1, {});
    command->dwSubFlags = 2;
    vyxutil_utlSafeStrcpy(command->achText1, sizeof command->achText1, QAN_PLG_TEST_PROGRAM);
    vyxutil_utlSafeStrcpy(command->achText2, sizeof command->achText2, "%DMPluginFile% %PLG_EXTRA%");
    cache(command);

    ASSERT_EQ(vyxdmplg_clientProcessPluginCfg("Send to tool", nullptr, 1, {}, lib.get()), S_OK);
    // The program is not waited for: its copy of the request file shows when it is done.
    fs::path seen;
    for (int i = 0; i < 200 && seen.empty(); ++i) {
        for (const auto& entry : fs::directory_iterator(temp))
            if (entry.path().extension() == ".seen" && !iniValue(entry.path(), "Service", "ReturnStatus").empty())
                seen = entry.path();
        if (seen.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(iniValue(seen, "Service", "ArgumentCount"), "2");
    EXPECT_EQ(iniValue(seen, "Service", "PluginCfgName"), "Send to tool");
    EXPECT_EQ(plugintest::readText(seen).find("Secret-Word"), std::string::npos);

    // A command that cannot be started is a failure.
    Cfg broken("Broken tool", 1, {});
    broken->dwSubFlags = 2;
    vyxutil_utlSafeStrcpy(broken->achText1, sizeof broken->achText1, (temp / "no such tool").c_str());
    cache(broken);
    EXPECT_TRUE(FAILED(vyxdmplg_clientProcessPluginCfg("Broken tool", nullptr, 1, {}, lib.get())));
}

// ---- file sets fetched from the library --------------------------------------------

using transfertest::registerTransfer;

// What the library was asked for and what it hands out.
struct Downloads {
    int calls = 0;
    LONG cmdId = 0;
    LONG subCommand = 0;
    std::string productId;
    LONG productNumber = 0;
    std::vector<std::string> nodes;   // the file names of the command's nodes
    std::vector<fs::path> serverFiles;
    LONG words[3] = {};   // the words at 3756, 3760 and 3764 as the library reads them
};

// The words of a download as the library gets them: nobody asked for folders,
// a compound tree, and nothing the add would read as "rename the file".
const std::vector<LONG> kDownloadWords = {0, 1, 0};

class DownloadDriver final : public objtest::FakeDriver {
public:
    explicit DownloadDriver(Downloads& seen) : seen_(seen) {}
    HRESULT DocIdCmd(VARIANT* command, VARIANT*, VARIANT*, IUnknown** transfer, BSTR) override
    {
        ++seen_.calls;
        auto cmd = std::make_unique<DmCmd>();
        std::memset(static_cast<void*>(cmd.get()), 0, sizeof *cmd);
        DmObj* obj = reinterpret_cast<DmObj*>(cmd.get());
        vyxdmobj_ObjectInitialize(obj, vyxLibTypeHoldfastMgr, vyxDmObjTypeDmCmd, nullptr);
        DmObj* tree = nullptr;   // a tree to read into: it stays only when one was sent
        vyxdmobj_ObjectAllocInitialize(&tree, vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink, nullptr);
        cmd->pCpDoc = plat::Slot<DmObj>::adopt(tree);
        if (FAILED(vyxdmobj_ObjectCreateFromVariant(obj, command)))
            return E_FAIL;
        const BYTE* at = reinterpret_cast<const BYTE*>(cmd.get());
        seen_.cmdId = cmd->cmdId;
        std::memcpy(&seen_.subCommand, at + kDmCmdSubCommand, 4);
        std::memcpy(&seen_.productNumber, at + 3832, 4);
        std::memcpy(seen_.words, at + 3756, sizeof seen_.words);
        seen_.productId.assign(reinterpret_cast<const char*>(at + 3832), strnlen(reinterpret_cast<const char*>(at + 3832), 65));
        seen_.nodes.clear();
        if (const auto* root = reinterpret_cast<const CpDoc*>(cmd->pCpDoc.get()))
            for (DWORD i = 0; i < root->children.dwNumInList; ++i)
                seen_.nodes.emplace_back(static_cast<const CpDoc*>(
                    vyxutil_utlVyxListItem(&root->children, i, sizeof(CpDoc)))->child.achFileName);
        vyxdmobj_ObjectFree(obj);
        if (!seen_.serverFiles.empty()) {
            IVyxDmsTransferMulti* multi = nullptr;
            if (FAILED(plat::CoCreateInstance(CLSID_VyxDmsTransferMulti, nullptr, plat::CLSCTX_INPROC_SERVER,
                                              IID_IVyxDmsTransferMulti, reinterpret_cast<void**>(&multi))))
                return E_FAIL;
            for (const fs::path& f : seen_.serverFiles) {
                plat::Bstr name = plat::Bstr::fromUtf8(f.string());
                multi->AddFile(name.get());
            }
            *transfer = multi;
        }
        return S_OK;
    }

private:
    Downloads& seen_;
};

class FileSets : public PluginRun {
protected:
    void SetUp() override
    {
        PluginRun::SetUp();
        registerTransfer();
        driver = new DownloadDriver(seen);
        lib->pIVyxDmsLibrary = VyxDmsLibrarySlot::adopt(driver);
        // The library holds the program as "plgtool".
        const fs::path server = qantest::freshFolder("server") / "plgtool";
        fs::copy_file(QAN_PLG_TEST_PROGRAM, server);
        seen.serverFiles = {server};
        char folder[261] = {};
        vyxcache_fileClientGetPluginPath(folder, sizeof folder);
        plugins = folder;
        std::error_code ignored;
        fs::remove(plugins / "plgtool", ignored);
        request = work / "request.ini";
        plat::profileWriteString("Service", "PluginCfgName", "Tools", request.c_str());
    }
    void TearDown() override
    {
        driver->Release();
        lib->pIVyxDmsLibrary.release();
    }
    HRESULT run(Cfg& cfg)
    {
        return vyxdmplg_processPluginCfg(nullptr, 0, cfg.get(), lib.get(), 1, request.c_str(), nullptr, {});
    }

    Downloads seen;
    DownloadDriver* driver = nullptr;
    fs::path plugins;
    fs::path request;
};

TEST_F(FileSets, FilesAreFetchedWhenMissingOrOfAnotherVersionAndThenRun)
{
    const PluginFileEntry tool = fileEntry(kDownload | kRun | kProgram, "srv/plgtool", "", "%DMPlugin%");
    Cfg cfg("Tools", 2, {tool}, 3);
    vyxdmplg_writeLocalPluginCfgVersion(0, "Tools");

    ASSERT_EQ(run(cfg), S_OK);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.cmdId, 229);
    EXPECT_EQ(seen.subCommand, 1);
    EXPECT_EQ(seen.productId, "Tools");
    EXPECT_EQ(std::vector<LONG>(std::begin(seen.words), std::end(seen.words)), kDownloadWords);
    EXPECT_EQ(seen.nodes, std::vector<std::string>{"plgtool"});
    EXPECT_TRUE(fs::exists(plugins / "plgtool"));
    LONG version = 0;
    EXPECT_EQ(vyxdmplg_readLocalPluginCfgVersion(&version, "Tools"), S_OK);
    EXPECT_EQ(version, 3);
    EXPECT_EQ(iniValue(request, "Service", "ReturnStatus"), "7") << "the downloaded program ran";

    // Current and present: nothing is fetched.
    plat::profileWriteString("Service", "ReturnStatus", "0", request.c_str());
    ASSERT_EQ(run(cfg), S_OK);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(iniValue(request, "Service", "ReturnStatus"), "7");

    // A new version fetches the file again and is recorded.
    cfg->dwValue = 4;
    ASSERT_EQ(run(cfg), S_OK);
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(vyxdmplg_compareLocalPluginCfgVersion(4, "Tools"), 0);

    // A file that did not arrive is not run and the version stays.
    fs::remove(plugins / "plgtool");
    seen.serverFiles.clear();
    cfg->dwValue = 5;
    plat::profileWriteString("Service", "ReturnStatus", "0", request.c_str());
    EXPECT_TRUE(FAILED(run(cfg)));
    EXPECT_EQ(vyxdmplg_compareLocalPluginCfgVersion(5, "Tools"), 1);
    EXPECT_EQ(iniValue(request, "Service", "ReturnStatus"), "0");
}

TEST_F(FileSets, DownloadedFilesStayInThePluginFolder)
{
    const struct {
        const char* what;
        PluginFileEntry file;
    } cases[] = {
        {"a folder elsewhere", fileEntry(kDownload | kRun | kProgram, "srv/plgtool", "", work.string())},
        {"a name that climbs out", fileEntry(kDownload | kRun | kProgram, "..", "", "%DMPlugin%/sub")},
        {"a folder that climbs out", fileEntry(kDownload | kRun | kProgram, "srv/plgtool", "", "%DMPlugin%/../..")},
    };
    for (const auto& c : cases) {
        Cfg cfg("Tools", 2, {c.file}, 1);
        EXPECT_EQ(run(cfg), E_ACCESSDENIED) << c.what;
        EXPECT_EQ(vyxdmplg_processPluginFileEXE(&c.file, lib.get(), request.c_str(), {}), E_ACCESSDENIED) << c.what;
    }
    EXPECT_EQ(seen.calls, 0);
    EXPECT_FALSE(fs::exists(work / "plgtool"));
}

TEST_F(FileSets, AProductWhoseFilesDoNotArriveFails)
{
    // Product 11's files are not in the install folder and the library
    // hands out none of them.
    seen.serverFiles.clear();
    EXPECT_EQ(vyxdmplg_processPluginProduct(11, lib.get(), 1, 0, 0, 0, 0, {}), qanplg::kProductFileMissing);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.cmdId, 229);
    EXPECT_EQ(seen.subCommand, 2);
    EXPECT_EQ(seen.productNumber, 11);
    EXPECT_EQ(std::vector<LONG>(std::begin(seen.words), std::end(seen.words)), kDownloadWords);
    EXPECT_EQ(seen.nodes, (std::vector<std::string>{"QanAcRen.arx", "QanAcRen4.arx", "QanAcRen.Ini"}));

    // A product without files asks the library nothing.
    EXPECT_EQ(vyxdmplg_processPluginProduct(4, lib.get(), 1, 1, 1, 0, 0, {}), S_OK);
    EXPECT_EQ(seen.calls, 1);
}

} // namespace
