// server/host/tests/qanserver_test.cpp — qanserver run as a real process on
// a free port against a scratch data home: the first start, a later one, the
// WSDL it serves, its stop on SIGINT and its refusal of unusable settings.

#include "core/objects/dmobj.h"
#include "core/objects/session/clientlib.h"
#include "core/objects/session/session.h"
#include "library/cache/vyxcache.h"
#include "core/util/config.h"
#include "library/libmg.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "platform/bytearray.h"
#include "platform/com.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "platform/servingthreads.h"
#include "platform/soap/soap.h"
#include "platform/system.h"
#include "platform/utf16.h"
#include "platform/variant.h"
#include "platform/winerror.h"
#include "platform/workfolder.h"
#include "server/drivers/libp/tests/brixomlife.h"
#include "server/soap/soapservices.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/queries/query.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/wfpublishrecords.h"
#include "core/objects/session/searchresults.h"
#include "server/drivers/libd/tests/velcorprofile.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/smalldisk.h"
#include "tests/support/testing.h"
#include "tests/support/textmatch.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Environment = std::map<std::string, std::optional<std::string>>;

// qanserver started with the test's environment changed by the given
// variables (nullopt: unset); its standard output and error in one pipe.
class Server {
public:
    explicit Server(const Environment& changes)
    {
        std::vector<std::string> variables;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!changes.count(entry.substr(0, entry.find('='))))
                variables.push_back(entry);
        }
        for (const auto& [name, value] : changes)
            if (value)
                variables.push_back(name + "=" + *value);
        std::vector<char*> envp;
        for (auto& v : variables)
            envp.push_back(v.data());
        envp.push_back(nullptr);

        int out[2];
        if (::pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string program = plat::moduleFolder() + "/qanserver";
        char* argv[] = {program.data(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
    }
    ~Server()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            ::close(out_);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Reads its output until it holds the text, it ends or the seconds pass.
    bool waitFor(const std::string& text, int seconds = 60)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (output_.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd wait{out_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char buffer[4096];
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            output_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    // The base address it serves ("http://127.0.0.1:<port>"), once it listens.
    // A first start makes and fills the library under the sanitizers, with a
    // durable write of the registry store for each of its some 1,300 values:
    // 45 to 65 s on two loaded cores.
    std::string baseUrl()
    {
        if (!started() || !waitFor("(Ctrl-C stops)", 120))
            return {};
        const auto m = qantest::searchPattern(output_, "listening on (\\S+)/ ");
        return m.empty() ? std::string() : m[1];
    }

    // Sends the signal (none: only waits) and its exit code once it ended;
    // -1 when it did not end by itself.
    int end(int signal = 0)
    {
        if (pid_ <= 0)
            return -1;   // never started: no process to signal (kill(-1) would reach every one)
        if (signal)
            ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        waitFor("\x01");   // the rest of its output
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& output() const { return output_; }
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

// The environment of a start in the data home: any port, settings of the
// machine this test runs on left out.
Environment startIn(const fs::path& home)
{
    return {{"QAN_HOME", home.string()},
            {"QAN_LISTENER_PORT", "0"},
            {"QAN_LISTENER_ADDRESS", std::nullopt},
            {"QAN_LISTENER_CERTIFICATE", std::nullopt},
            {"QAN_LISTENER_PRIVATE_KEY", std::nullopt},
            {"QAN_LISTENER_HEADER_TIMEOUT", std::nullopt},
            {"QAN_LISTENER_BODY_TIMEOUT", std::nullopt},
            {"QAN_LISTENER_IDLE_TIMEOUT", std::nullopt},
            {"QAN_LISTENER_MAX_CONNECTIONS", std::nullopt},
            {"QAN_LISTENER_SPOOL_THRESHOLD", std::nullopt},
            {"QAN_LISTENER_REQUEST_MEMORY_MB", std::nullopt},
            {"QAN_HOLDFAST_ADMIN_USER", std::nullopt},
            {"QAN_HOLDFAST_ADMIN_PASSWORD", std::nullopt}};
}

// A data home whose library a first start has made, for the tests of what
// any start does: the first start, which makes and fills the library (most
// of a start's time), comes once for them all. Each ends its server, so the
// next finds the home as a stopped server leaves it.
const fs::path& startedHome()
{
    static const fs::path home = [] {
        const fs::path made = qantest::freshFolder("started-home");
        Server first(startIn(made));
        EXPECT_FALSE(first.baseUrl().empty()) << first.output();
        EXPECT_EQ(first.end(SIGINT), 0) << first.output();
        return made;
    }();
    return home;
}

// A connection to the server of the base address ("http://<ip>:<port>");
// -1 when none can be made.
int connectTo(const std::string& baseUrl)
{
    const auto m = qantest::matchPattern(baseUrl, "http://([0-9.]+):([0-9]+)");
    if (m.empty())
        return -1;
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(m[2])));
    inet_pton(AF_INET, m[1].c_str(), &address.sin_addr);
    if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(sock);
        return -1;
    }
    return sock;
}

// A plain HTTP GET; the status line and the body.
// The answer to the request, sent whole on a connection of its own, as it
// came until the server closed the connection.
std::string httpExchange(const std::string& baseUrl, const std::string& request)
{
    const int sock = connectTo(baseUrl);
    std::string answer;
    if (sock < 0)
        return answer;
    std::size_t sent = 0;
    for (ssize_t n = 0; sent < request.size(); sent += static_cast<std::size_t>(n))
        if ((n = ::write(sock, request.data() + sent, request.size() - sent)) <= 0)
            break;
    if (sent == request.size()) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(sock, buffer, sizeof buffer)) > 0)
            answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(sock);
    return answer;
}

std::string httpGet(const std::string& baseUrl, const std::string& path)
{
    const auto m = qantest::matchPattern(baseUrl, "http://([0-9.]+):([0-9]+)");
    if (m.empty())
        return {};
    return httpExchange(baseUrl, "GET " + path + " HTTP/1.1\r\nHost: " + m[1] + ":" + m[2] +
                                     "\r\nConnection: close\r\n\r\n");
}

int count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

bool userOnly(const fs::path& path)
{
    struct stat s{};
    return ::stat(path.c_str(), &s) == 0 && (s.st_mode & 077) == 0;
}

// Whether any file under the folder holds the text as it stands.
bool anyFileHolds(const fs::path& folder, const std::string& text)
{
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (bytes.str().find(text) != std::string::npos)
            return true;
    }
    return false;
}

// The session record of a login to the library "Default" of this machine.
plat::Variant sessionOf(const std::string& user, const std::string& password, const std::string& brixom = {})
{
    LibSession s{};
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&s), brixom.empty() ? vyxLibTypeHoldfastMgr : vyxLibTypeBrixomDS,
                              vyxDmObjTypeSession, nullptr);
    vyxutil_utlSafeStrcpy(s.achVyxLibraryMachine, plat::computerName().c_str());
    if (brixom.empty()) {
        vyxutil_utlSafeStrcpy(s.holdfast.achLibrarySystem, "Default");
    } else {
        vyxutil_utlSafeStrcpy(s.hdr.achName, brixom.c_str());
        vyxutil_utlSafeStrcpy(s.brixom.achLibrarySystem, brixom.c_str());
        vyxutil_utlSafeStrcpy(s.brixom.achSystemAndMachine, brixom.c_str());
    }
    vyxdmobj_SessionSetUserGroupPassword(&s, user.c_str(), nullptr, password.c_str(), 0);
    plat::Variant v;
    vyxdmobj_ObjectWriteToVariant(&v, reinterpret_cast<DmObj*>(&s));
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&s));
    return v;
}

// Calls an operation of the library service with every argument by
// reference, through the toolkit's client object.
HRESULT callLibrary(const std::string& baseUrl, const char* operation, std::vector<VARIANT*> arguments)
{
    plat::soap::ISoapClient* client = nullptr;
    HRESULT hr = plat::CoCreateInstance(plat::soap::CLSID_SoapClient, nullptr, plat::CLSCTX_INPROC_SERVER,
                                        plat::soap::IID_ISoapClient, reinterpret_cast<void**>(&client));
    if (FAILED(hr))
        return hr;
    hr = client->Init(plat::Variant::ofText(baseUrl + "/" + qansoap::kLibraryWsdlFile), plat::Variant::ofText(""),
                      plat::Variant::ofText(qansoap::kLibraryService), plat::Variant::ofText(qansoap::kLibraryPort),
                      plat::Variant::ofText(qansoap::kLibraryNamespace));
    std::u16string name = plat::toUtf16(operation);
    LPOLESTR names[] = {name.data()};
    DISPID id = plat::DISPID_UNKNOWN;
    if (SUCCEEDED(hr))
        hr = client->GetIDsOfNames(GUID_NULL, names, 1, 0x400, &id);
    if (SUCCEEDED(hr)) {
        std::vector<VARIANT> references;
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) {
            VARIANT reference;
            plat::VariantInit(&reference);
            reference.vt = plat::VT_BYREF | plat::VT_VARIANT;
            reference.pvarVal = *it;
            references.push_back(reference);
        }
        plat::DISPPARAMS params{references.data(), nullptr, static_cast<UINT>(references.size()), 0};
        hr = client->Invoke(id, GUID_NULL, 0x400, plat::DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    }
    client->Release();
    return hr;
}

// The session as answered: logged in, and the failure of its error block.
struct LoginResult {
    LONG loggedIn = -1;
    HRESULT failure = E_UNEXPECTED;
    std::string error;   // the bytes of the error the server described
};

LoginResult loginResultOf(const VARIANT& answered)
{
    LibSession s{};
    LoginResult result;
    if (SUCCEEDED(vyxdmobj_ObjectCreateFromVariant(reinterpret_cast<DmObj*>(&s), &answered))) {
        result.loggedIn = s.lLoggedIn;
        std::memcpy(&result.failure, reinterpret_cast<const BYTE*>(&s) + 2596, sizeof result.failure);
        result.error.assign(reinterpret_cast<const char*>(s.errorDesc), sizeof s.errorDesc);
    }
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&s));
    return result;
}

bool libraryServiceInstalled() { return fs::exists(plat::moduleFolder() + "/libQanLbSpS.so"); }

}  // namespace

// First start: the library with its administrator and a password shown once,
// listed in the desktop's group "Default"; everything made is the user's only
// and holds the password nowhere in the clear. A second start reuses the library and shows no password. SIGINT
// ends each with 0.
static void expectTheStarterLifecycle(const fs::path& home, const char* administrator);
static void expectTheStarterPrintsAndRenditions(const fs::path& home);
static void expectTheStarterGroupwareConfiguration(const fs::path& home, const ClientCfg& client);

TEST(QanServer, CreatesTheLibraryOnceAndShowsItsPasswordOnce)
{
    const fs::path home = qantest::freshFolder("home") / "data";
    std::string password;
    std::string firstUrl;
    constexpr const char* kInstalledService = "QanTestPrintService";
    {
        // A background service installed on the machine before the first
        // start (the data home made for the user alone, as qanserver makes it).
        fs::create_directories(home);
        fs::permissions(home, fs::perms::owner_all);
        qantest::ScopedEnvironment inHome("QAN_HOME", home.string());
        plat::ServiceConfig config;
        config.displayName = "A print service";
        config.binaryPath = "/bin/true";
        ASSERT_EQ(plat::serviceCreate(kInstalledService, config), 0u);
    }
    {
        Server server(startIn(home));
        firstUrl = server.baseUrl();
        ASSERT_EQ(firstUrl.rfind("http://127.0.0.1:", 0), 0u) << server.output();
        const auto m = qantest::searchPattern(server.output(), "password, shown only this once: ([A-Za-z0-9]+)\n");
        ASSERT_FALSE(m.empty()) << server.output();
        password = m[1];
        EXPECT_EQ(password.size(), 20u);
        EXPECT_NE(server.output().find("administrator \"admin\""), std::string::npos) << server.output();
        EXPECT_EQ(server.end(SIGINT), 0) << server.output();
        EXPECT_EQ(count(server.output(), password), 1) << "shown once";
        EXPECT_NE(server.output().find("stopped"), std::string::npos) << server.output();
        EXPECT_NE(server.output().find("come from starter.ini"), std::string::npos) << server.output();
    }
    {
        // The first start leaves no error line for a person to act on: the
        // starter import's look for each item not in the new library yet,
        // the installed service's and the designer's library lists not
        // written yet are answers, not faults (they once left some two
        // hundred error lines).
        std::string errors;
        std::error_code none;   // a start that logged nothing made no logs folder
        for (const auto& entry : fs::directory_iterator(home / "logs", none)) {
            std::istringstream lines(qantest::fileContent(entry.path()));
            for (std::string line; std::getline(lines, line);)
                if (line.find(" L1 ") != std::string::npos)
                    errors += entry.path().filename().string() + ": " + line + "\n";
        }
        EXPECT_EQ(errors, "");
    }
    {
        // The desktop's group "Default" lists the library at the address served.
        qantest::ScopedEnvironment inHome("QAN_HOME", home.string());
        utlVyxList libs{};
        ASSERT_EQ(vyxcache_clientReadLibList(&libs, "Default", plat::computerName().c_str(), ""), S_OK);
        ASSERT_EQ(libs.dwNumInList, 1u);
        const ClientLib& lib = *vyxutil_utlVyxListItems<ClientLib>(libs);
        EXPECT_STREQ(lib.login.hdr.achName, "Default");
        EXPECT_STREQ(lib.login.achSOAPServerURL, firstUrl.c_str());
        EXPECT_STREQ(lib.login.holdfast.achLibrarySystem, "Default");
        // It names no user: a desktop of another data home, given the
        // server's address, offers no one's name at its login.
        EXPECT_STREQ(lib.login.holdfast.achUser, "");
        EXPECT_STREQ(lib.session.holdfast.achUser, "");
        vyxdmobj_ClientLibListFree(&libs);
        // The cache manager's groups file names the group, so that its passes
        // keep the group in the cache: the library at the same address.
        {
            const std::string groups = (home / "QanCaSrv.ini").string();
            CVyxConfigIni ini(groups.c_str());
            ini.SetSection("LibraryGroups");
            char name[257] = {};
            ini.Read("Group0", name, sizeof name, "");
            EXPECT_STREQ(name, "Default") << groups;
            ini.SetSection("LibraryGroup_Default");
            ini.Read("Library0", name, sizeof name, "");
            EXPECT_STREQ(name, "Default");
            ini.SetSection("Library_Default");
            auto listed = std::make_unique<ClientLib>();
            std::memset(static_cast<void*>(listed.get()), 0, sizeof *listed);
            ASSERT_EQ(vyxlibmg_libraryRead(listed.get(), &ini), S_OK);
            EXPECT_STREQ(listed->login.achSOAPServerURL, firstUrl.c_str());
            EXPECT_STREQ(listed->login.holdfast.achLibrarySystem, "Default");
            vyxdmobj_ClientLibFree(listed.get());
        }
        // The desktop offers the user of the last login.
        {
            char remember[8] = {};
            EXPECT_EQ(vyxcache_clientGetDesktopIniValue(remember, sizeof remember, "Library", "RememberLastUser"),
                      S_OK);
            EXPECT_STREQ(remember, "yes");
        }
        // The installed service serves the library, logged in as its
        // administrator.
        ASSERT_EQ(vyxlibmg_libraryListReadFromRegistry(&libs, HKEY_LOCAL_MACHINE,
                                                       (std::string("SOFTWARE\\ORV\\Tq5 Corvane\\") +
                                                        kInstalledService).c_str()),
                  S_OK);
        ASSERT_EQ(libs.dwNumInList, 1u);
        const ClientLib& served = *vyxutil_utlVyxListItems<ClientLib>(libs);
        EXPECT_STREQ(served.login.hdr.achName, "Default");
        char user[65] = {}, group[65] = {};
        vyxdmobj_SessionGetUserAndGroup(user, sizeof user, group, sizeof group, &served.login);
        EXPECT_STREQ(user, "admin");
        vyxdmobj_ClientLibListFree(&libs);
        // The designer's library list names it at the address served, logged
        // in to at the designer's start as its administrator, in a file
        // only its owner reads (it holds that saved login).
        ASSERT_EQ(vyxlibmg_libraryListReadFromIni(&libs, (home / "QanCfgSv.ini").c_str(), nullptr), S_OK);
        EXPECT_EQ(fs::status(home / "QanCfgSv.ini").permissions() & fs::perms::mask,
                  fs::perms::owner_read | fs::perms::owner_write);
        ASSERT_EQ(libs.dwNumInList, 1u);
        const ClientLib& designed = *vyxutil_utlVyxListItems<ClientLib>(libs);
        EXPECT_STREQ(designed.login.hdr.achName, "Default");
        EXPECT_STREQ(designed.login.achSOAPServerURL, firstUrl.c_str());
        EXPECT_EQ(designed.dwFlags & (kClientLibAutoLogin | kClientLibSaveLogin), kClientLibAutoLogin | kClientLibSaveLogin);
        vyxdmobj_SessionGetUserAndGroup(user, sizeof user, group, sizeof group, &designed.login);
        EXPECT_STREQ(user, "admin");
        vyxdmobj_ClientLibListFree(&libs);
        // A person can search it: the client configuration offers a search
        // form on the file name and title and a view of the results.
        const std::string machine = plat::computerName();
        const auto read = [&](DmObj* object, LONG kind, const char* name) {
            return vyxcache_clientReadObject(object, "Default", machine.c_str(), "", kind, name);
        };
        auto client = std::make_unique<ClientCfg>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(client.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeClientCfg,
                                  nullptr);
        ASSERT_EQ(read(reinterpret_cast<DmObj*>(client.get()), vyxDmObjTypeClientCfg, "Default Template"), S_OK);
        EXPECT_STREQ(client->achText90, client->texts91[0].achText);
        EXPECT_STREQ(client->achText80, client->texts81[0].achText);
        EXPECT_EQ(client->mainTool.dwFlags & 1u, 1u) << "the starter's configuration, with its default viewer";
        auto search = std::make_unique<SearchCfg>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(search.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeSearchCfg,
                                  nullptr);
        ASSERT_EQ(read(reinterpret_cast<DmObj*>(search.get()), vyxDmObjTypeSearchCfg, client->achText90), S_OK)
            << client->achText90;
        EXPECT_STREQ(search->aFields[0].achName, "FileName");
        EXPECT_STREQ(search->aFields[1].achName, "DcTitle");
        auto view = std::make_unique<ViewCfg>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(view.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeViewCfg,
                                  nullptr);
        ASSERT_EQ(read(reinterpret_cast<DmObj*>(view.get()), vyxDmObjTypeViewCfg, client->achText80), S_OK)
            << client->achText80;
        ASSERT_EQ(view->lTextCount, 4);
        EXPECT_STREQ(view->achTexts[0], "FileName");
        EXPECT_STREQ(view->achTexts[1], "DcTitle");
        EXPECT_STREQ(view->achTexts[2], "VERSIONID");
        EXPECT_STREQ(view->achTexts[3], "State");
        // Its documents have a lifecycle: the class "Document", its states
        // and map in the cache, new documents starting as drafts.
        expectTheStarterLifecycle(home, "admin");
        // The menus a logged-in desktop shows are the library's, from the
        // starter file, named by its client configuration: the main menu's
        // document menu carries the commands of a document's whole life.
        // Before a login it shows the menus of no library, as the cache
        // manager writes them.
        auto menu = std::make_unique<MenuCfg>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(menu.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeMenuCfg,
                                  nullptr);
        const auto submenus = [&](const char* library, const char* name) {
            std::vector<std::string> names;
            if (vyxcache_clientReadObject(reinterpret_cast<DmObj*>(menu.get()), library, machine.c_str(), "",
                                          vyxDmObjTypeMenuCfg, name) == S_OK)
                for (LONG i = 0; i < menu->lEntryCount; ++i)
                    names.emplace_back(menu->entries[i].area.achText100);
            vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(menu.get()));
            return names;
        };
        EXPECT_STREQ(client->achText40, "mainmenu");
        // The library's bar keeps the Library and Help menus of the desktop
        // before its login, and the library has both.
        EXPECT_EQ(submenus("Default", client->achText40),
                  (std::vector<std::string>{"documents", "folders", "library", "help"}));
        ASSERT_EQ(read(reinterpret_cast<DmObj*>(menu.get()), vyxDmObjTypeMenuCfg, "help"), S_OK);
        EXPECT_EQ(menu->lEntryCount, 3);
        EXPECT_EQ(menu->entries[2].area.type1.lValue, 3);   // About
        EXPECT_EQ(submenus("", "mainmenu"), (std::vector<std::string>{"library", "help"}));
        ASSERT_EQ(read(reinterpret_cast<DmObj*>(menu.get()), vyxDmObjTypeMenuCfg, "documents"), S_OK);
        std::vector<LONG> commands;
        for (LONG i = 0; i < menu->lEntryCount; ++i)
            commands.push_back(menu->entries[i].area.type1.lValue);
        for (LONG needed : {4, 30, 11, 10, 8, 42, 13, 18, 37, 46, 16, 40, 39, 28, 35, 25, 20, 38})
            EXPECT_NE(std::find(commands.begin(), commands.end(), needed), commands.end()) << needed;
        // Restoring from an archive (44) is not offered: the starter library keeps none.
        EXPECT_EQ(std::find(commands.begin(), commands.end(), 44), commands.end());
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(menu.get()));
        expectTheStarterPrintsAndRenditions(home);
        expectTheStarterGroupwareConfiguration(home, *client);
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(view.get()));
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(search.get()));
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(client.get()));
    }
    for (const fs::path& made : {home, home / "repositories" / "Default", home / "registry" / "registry.db",
                                 home / "log"})
        EXPECT_TRUE(userOnly(made)) << made;
    EXPECT_FALSE(anyFileHolds(home, password)) << "the password is kept only as its hash";
    {
        qantest::ScopedEnvironment inHome("QAN_HOME", home.string());
        hf::Connection repository;
        EXPECT_NO_THROW(repository.connect("Default", "admin", password));
    }

    Server again(startIn(home));
    ASSERT_FALSE(again.baseUrl().empty()) << again.output();
    EXPECT_EQ(again.output().find("password, shown"), std::string::npos) << again.output();
    EXPECT_NE(again.output().find("library \"Default\": the Holdfast repository"), std::string::npos)
        << again.output();
    EXPECT_EQ(again.end(SIGINT), 0) << again.output();
}

// What a machine without a printer prints and renders with, as the Print
// and Render dialogs and the services read it from the cache: the print
// configuration "PDF file" (its submit command qanpdffile beside the
// programs), the renditions "PDF" (printed by "PDF file", into the folder
// of its output) and "Thumbnail".
// The groupware client's entries work in a new library: the client
// configuration names the groupware configuration, whose form mappings save
// mails with their attachments (sent mails saved first) and whose menu holds
// the four actions, and its property exchange takes title and author from
// the mail's items without asking.
static void expectTheStarterGroupwareConfiguration(const fs::path& home, const ClientCfg& client)
{
    qantest::ScopedEnvironment inHome("QAN_HOME", home.string());
    const std::string machine = plat::computerName();
    std::string name;
    for (const ClientNameEntry& entry : client.names)
        if (entry.lValue == 10)
            name = entry.achName;
    ASSERT_FALSE(name.empty()) << "no configuration of application type 10";
    auto cfg = std::make_unique<AppIntegrationCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(cfg.get()), vyxLibTypeHoldfastMgr,
                              vyxDmObjTypeAppIntegrationCfg, nullptr);
    ASSERT_EQ(vyxcache_clientReadObject(reinterpret_cast<DmObj*>(cfg.get()), "Default", machine.c_str(), "",
                                        vyxDmObjTypeAppIntegrationCfg, name.c_str()),
              S_OK)
        << name;
    EXPECT_EQ(cfg->dwType & 0xF, 10u);
    const AppIntSettingsA& mail = cfg->area.settings.settingsA[0];
    EXPECT_STREQ(mail.achText1, "Mail");
    EXPECT_EQ(std::string(mail.achText2).substr(0, 5), "Memo|");
    EXPECT_EQ(mail.dwFlags & 0xF, 1u) << "a memo";
    EXPECT_EQ((mail.dwFlags >> 13) & 0x7, 3u) << "the document and its attachments";
    EXPECT_EQ((mail.dwFlags >> 19) & 0x3, 2u) << "a sent mail is saved first";
    EXPECT_STREQ(mail.achText3, "%Subject%");
    std::vector<DWORD> actions;
    for (const AppIntSettingsC& entry : cfg->area.settings.settingsC)
        if (entry.dwFlags & 0xF) {
            actions.push_back(entry.dwFlags & 0xF);
            EXPECT_NE(entry.achName[0], '\0') << "a labelled entry";
        }
    EXPECT_EQ(actions, (std::vector<DWORD>{2, 3, 1, 4, 5}));

    CfgLink link{};
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&link), vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgLink, nullptr);
    link.lNodeCount = 1;
    link.aNodes[0].objType = vyxDmObjTypeAppIntegrationCfg;
    vyxutil_utlSafeStrcpy(link.aNodes[0].achName, sizeof link.aNodes[0].achName, name.c_str());
    utlVyxList exchanges{};
    ASSERT_EQ(vyxcache_clientReadCfgLinksList(&exchanges, "Default", machine.c_str(), "",
                                              reinterpret_cast<const DmObj*>(&link), vyxDmObjTypeProfUpdateCfg, nullptr),
              S_OK);
    ASSERT_EQ(exchanges.dwNumInList, 1u);
    const std::string exchangeName = vyxutil_utlVyxListItems<PartialObject>(exchanges)->hdr.achName;
    vyxdmobj_PartialObjectListFree(&exchanges);
    auto exchange = std::make_unique<ProfUpdateCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(exchange.get()), vyxLibTypeHoldfastMgr,
                              vyxDmObjTypeProfUpdateCfg, nullptr);
    ASSERT_EQ(vyxcache_clientReadObject(reinterpret_cast<DmObj*>(exchange.get()), "Default", machine.c_str(), "",
                                        vyxDmObjTypeProfUpdateCfg, exchangeName.c_str()),
              S_OK)
        << exchangeName;
    EXPECT_EQ(exchange->dwFlags & 0x1F, 10u);
    EXPECT_EQ((exchange->dwFlags >> 5) & 0x3, 2u) << "no question";
    EXPECT_STREQ(exchange->entries[0].achText1, "DcTitle");
    EXPECT_STREQ(exchange->entries[0].achText2, "%Subject%");
    EXPECT_STREQ(exchange->entries[1].achText1, "Author");
    EXPECT_STREQ(exchange->entries[1].achText2, "%From%");
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(exchange.get()));
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(cfg.get()));
}

static void expectTheStarterPrintsAndRenditions(const fs::path& home)
{
    qantest::ScopedEnvironment inHome("QAN_HOME", home.string());
    const std::string machine = plat::computerName();
    const auto cached = [&](auto& record, LONG kind, const char* name) {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&record), vyxLibTypeHoldfastMgr, kind, nullptr);
        return vyxcache_clientReadObject(reinterpret_cast<DmObj*>(&record), "Default", machine.c_str(), "", kind,
                                         name) == S_OK;
    };
    auto print = std::make_unique<PrintCfg>();
    ASSERT_TRUE(cached(*print, vyxDmObjTypePrintCfg, "PDF file"));
    EXPECT_EQ(print->dwType, 3u);
    EXPECT_EQ(std::string(print->print.type3.achText), plat::moduleFolder() + "/qanpdffile");
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(print.get()));

    auto pdf = std::make_unique<RenditionCfg>();
    ASSERT_TRUE(cached(*pdf, vyxDmObjTypeRenditionCfg, "PDF"));
    EXPECT_EQ(pdf->dwType & 0xF, 0u);
    EXPECT_EQ(pdf->rendition.type0.dwOptions, 1u | 8u | 32u) << "to a file, by a print configuration, as PDF";
    EXPECT_STREQ(pdf->rendition.type0.achName, "PDF file");
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(pdf.get()));
    auto thumbnail = std::make_unique<RenditionCfg>();
    ASSERT_TRUE(cached(*thumbnail, vyxDmObjTypeRenditionCfg, "Thumbnail"));
    EXPECT_EQ(thumbnail->dwType & 0xF, 2u);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(thumbnail.get()));

    auto below = std::make_unique<CfgLink>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(below.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgLink, nullptr);
    below->aNodes[0].objType = vyxDmObjTypeRenditionCfg;
    vyxutil_utlSafeStrcpy(below->aNodes[0].achName, "PDF");
    below->lNodeCount = 1;
    utlVyxList outputs{};
    ASSERT_EQ(vyxcache_clientReadCfgLinksList(&outputs, "Default", machine.c_str(), "",
                                              reinterpret_cast<DmObj*>(below.get()), vyxDmObjTypeRenditionOutputCfg,
                                              nullptr),
              S_OK);
    ASSERT_EQ(outputs.dwNumInList, 1u);
    EXPECT_STREQ(vyxutil_utlVyxListItems<PartialObject>(outputs)[0].hdr.achName, "Rendition folder");
    vyxdmobj_PartialObjectListFree(&outputs);
    auto output = std::make_unique<RenditionOutputCfg>();
    ASSERT_TRUE(cached(*output, vyxDmObjTypeRenditionOutputCfg, "Rendition folder"));
    EXPECT_EQ(std::string(output->output.achPath), (home / "renditions").string());
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(output.get()));
}

// The starter's lifecycle as the desktop reads it from the cache: the class
// "Document" with its three states, the first offered to new documents, and
// its map of two routes; the administrator's role in each state.
static void expectTheStarterLifecycle(const fs::path& home, const char* administrator)
{
    qantest::ScopedEnvironment inHome("QAN_HOME", home.string());
    const std::string machine = plat::computerName();
    auto cls = std::make_unique<ClassCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(cls.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeClassCfg, nullptr);
    ASSERT_EQ(vyxcache_clientReadObject(reinterpret_cast<DmObj*>(cls.get()), "Default", machine.c_str(), "",
                                        vyxDmObjTypeClassCfg, "Document"),
              S_OK);
    EXPECT_EQ(cls->dwMode & 0x7, 0u) << "its documents start in a state of the class";
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(cls.get()));

    auto below = std::make_unique<CfgLink>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(below.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgLink, nullptr);
    below->aNodes[0].objType = vyxDmObjTypeClassCfg;
    vyxutil_utlSafeStrcpy(below->aNodes[0].achName, "Document");
    below->lNodeCount = 1;
    utlVyxList states{};
    ASSERT_EQ(vyxcache_clientReadCfgLinksList(&states, "Default", machine.c_str(), "",
                                              reinterpret_cast<DmObj*>(below.get()), vyxDmObjTypeStateCfg, nullptr),
              S_OK);
    std::vector<std::string> names;
    for (DWORD i = 0; i < states.dwNumInList; ++i)
        names.emplace_back(vyxutil_utlVyxListItems<PartialObject>(states)[i].hdr.achName);
    vyxdmobj_PartialObjectListFree(&states);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Draft", "In Review", "Released"}));

    auto draft = std::make_unique<StateCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(draft.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeStateCfg, nullptr);
    ASSERT_EQ(vyxcache_clientReadObject(reinterpret_cast<DmObj*>(draft.get()), "Default", machine.c_str(), "",
                                        vyxDmObjTypeStateCfg, "Draft"),
              S_OK);
    EXPECT_EQ(draft->dwFlags968 & 0x1, 0x1u) << "offered to new documents";
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(draft.get()));

    auto map = std::make_unique<WFMapCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(map.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeWFMapCfg, nullptr);
    ASSERT_EQ(vyxcache_clientReadObject(reinterpret_cast<DmObj*>(map.get()), "Default", machine.c_str(), "",
                                        vyxDmObjTypeWFMapCfg, "Document"),
              S_OK);
    EXPECT_EQ(map->routes.dwNumInList, 2u);
    EXPECT_EQ(map->states.dwNumInList, 3u);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(map.get()));

    struct Held {
        const char* state;
        const char* role;
    };
    for (const Held& h : {Held{"Draft", "Author"}, Held{"In Review", "Approver"}, Held{"Released", "Approver"}}) {
        utlVyxList roles{};
        ASSERT_EQ(vyxcache_clientReadClassUserGroupRoleList(&roles, "Default", machine.c_str(), "", "Document", h.state,
                                                            administrator, ""),
                  S_OK);
        ASSERT_EQ(roles.dwNumInList, 1u) << h.state;
        EXPECT_STREQ(vyxutil_utlVyxListItems<PartialObject>(roles)[0].hdr.achName, h.role) << h.state;
        vyxdmobj_PartialObjectListFree(&roles);
    }
}

// Right after the first start, QanConfig exports the new library with the
// login the designer's library list keeps: nothing to set up before.
// A background service of the data home's service table, installed as
// `<program> -i` installs one (its program does not matter here).
void installService(const fs::path& home, const char* name)
{
    fs::create_directories(home);
    fs::permissions(home, fs::perms::owner_all);
    // This process's registry store is opened again in the new home.
    plat::registryCloseStore();
    qantest::ScopedEnvironment inHome("QAN_HOME", home.string());
    plat::ServiceConfig config;
    config.displayName = std::string("The service ") + name;
    config.binaryPath = "/bin/true";
    ASSERT_EQ(plat::serviceCreate(name, config), 0u);
    plat::registryCloseStore();
}

// Whether the one library the service serves logs in with the login it
// keeps; this process's registry store is left open in the home.
bool keptLoginLogsIn(const fs::path& home, const std::string& serviceKey)
{
    plat::registryCloseStore();
    qantest::ScopedEnvironment inHome("QAN_HOME", home.string());
    qantest::registerComServer("QanTrans");
    qantest::registerComServer("QanLibHf");
    utlVyxList libs{};
    if (vyxlibmg_libraryListReadFromRegistry(&libs, HKEY_LOCAL_MACHINE, serviceKey.c_str()) != S_OK
        || libs.dwNumInList != 1) {
        ADD_FAILURE() << serviceKey << " serves " << libs.dwNumInList << " libraries";
        vyxdmobj_ClientLibListFree(&libs);
        return false;
    }
    ClientLib& served = *vyxutil_utlVyxListItems<ClientLib>(libs);
    const bool in = vyxlibmg_libraryLogin(&served, 0, {}) == S_OK;
    vyxlibmg_libraryLogout(&served);
    vyxdmobj_ClientLibListFree(&libs);
    return in;
}

// A library made again (its folder gone) has a new password: a service that
// served a library of that name is given the new login, as one that served
// none is, its other settings kept, so that it logs in instead of failing
// with the old one at every try.
TEST(QanServer, ALibraryMadeAgainIsGivenToTheServicesThatServedItsName)
{
    const fs::path home = qantest::freshFolder("home") / "data";
    constexpr const char* kInstalledService = "QanTestRenditionService";
    const std::string serviceKey = std::string("SOFTWARE\\ORV\\Tq5 Corvane\\") + kInstalledService;
    installService(home, kInstalledService);
    const auto start = [&] {
        Server server(startIn(home));
        EXPECT_FALSE(server.baseUrl().empty()) << server.output();
        const auto m = qantest::searchPattern(server.output(), "password, shown only this once: ([A-Za-z0-9]+)\n");
        EXPECT_EQ(server.end(SIGINT), 0) << server.output();
        EXPECT_NE(server.output().find(std::string("the services ") + kInstalledService + " serve the library"),
                  std::string::npos) << server.output();
        return m.empty() ? std::string() : m[1];
    };
    const std::string first = start();
    ASSERT_FALSE(first.empty());
    {
        qantest::ScopedEnvironment inHome("QAN_HOME", home.string());
        HKEY key{};
        ASSERT_EQ(plat::regOpenKey(HKEY_LOCAL_MACHINE, (serviceKey + "\\Libraries\\Default").c_str(),
                                   plat::KEY_ALL_ACCESS, &key), 0u);
        const DWORD three = 3;
        plat::regSetValue(key, "Sessions", plat::REG_DWORD, &three, 4);
        plat::regCloseKey(key);
        plat::registryCloseStore();
    }
    fs::remove_all(home / "repositories" / "Default");
    const std::string second = start();
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second, first);

    EXPECT_TRUE(keptLoginLogsIn(home, serviceKey)) << "the kept login is the new library's";
    qantest::ScopedEnvironment inHome("QAN_HOME", home.string());
    HKEY key{};
    ASSERT_EQ(plat::regOpenKey(HKEY_LOCAL_MACHINE, (serviceKey + "\\Libraries\\Default").c_str(), plat::KEY_READ,
                               &key), 0u);
    DWORD sessions = 0, size = sizeof sessions, type = 0;
    EXPECT_EQ(plat::regQueryValue(key, "Sessions", &type, &sessions, &size), 0u);
    plat::regCloseKey(key);
    EXPECT_EQ(sessions, 3u);
    plat::registryCloseStore();
}

TEST(QanServer, QanConfigExportsTheNewLibraryAtOnce)
{
    if (!libraryServiceInstalled())
        GTEST_SKIP() << "the library service (QanLbSpS) is not installed";
    const fs::path home = qantest::freshFolder("home") / "data";
    Server server(startIn(home));
    ASSERT_FALSE(server.baseUrl().empty()) << server.output();
    const fs::path out = qantest::freshFolder() / "menus.ini";
    // The program's own leak check is its tests' (run on a library of
    // their own): with the SOAP clients loaded, the sanitizer's check at its
    // exit stumbles now and then over the thread storage of ended threads.
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 QAN_HOME='" + home.string() + "' '" + plat::moduleFolder() +
                                "/QanConfig' export Default '" +
                                out.string() + "' 'Menu, documents' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::ifstream log(home / "log" / "QanConfig.log");
        ADD_FAILURE() << command << "\n" << std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    }
    std::ifstream exported(out);
    const std::string text((std::istreambuf_iterator<char>(exported)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("documents"), std::string::npos) << text;
    EXPECT_EQ(server.end(SIGINT), 0) << server.output();
}

// The administrator of the settings; his password is not shown.
TEST(QanServer, TakesTheAdministratorFromTheSettings)
{
    const fs::path home = qantest::freshFolder("home");
    Environment environment = startIn(home);
    environment["QAN_HOLDFAST_ADMIN_USER"] = "keeper";
    environment["QAN_HOLDFAST_ADMIN_PASSWORD"] = "set-in-the-environment";
    Server server(environment);
    ASSERT_FALSE(server.baseUrl().empty()) << server.output();
    EXPECT_EQ(server.end(SIGTERM), 0) << server.output();
    EXPECT_EQ(server.output().find("set-in-the-environment"), std::string::npos) << server.output();
    qantest::ScopedEnvironment inHome("QAN_HOME", home.string());
    hf::Connection repository;
    EXPECT_NO_THROW(repository.connect("Default", "keeper", "set-in-the-environment"));
    // He holds the starter's roles, whatever his name.
    expectTheStarterLifecycle(home, "keeper");
    // The desktop's login offers him until someone else logs in, also once
    // the cache manager has written the group without user names.
    char last[65] = {};
    vyxcache_clientGetDesktopIniValue(last, sizeof last, "Library", "LastUser_Default");
    EXPECT_STREQ(last, "keeper");
}

// The library service and its WSDL, with the listener's own address in it;
// services whose modules are absent are named as left out.
TEST(QanServer, ServesTheWsdlOfTheInstalledServices)
{
    Server server(startIn(startedHome()));
    const std::string base = server.baseUrl();
    ASSERT_FALSE(base.empty()) << server.output();
    if (!fs::exists(plat::moduleFolder() + "/libQanCaSpS.so")) {
        EXPECT_NE(server.output().find("QANCache is not served: QanCaSpS is not installed"), std::string::npos)
            << server.output();
    }
    if (libraryServiceInstalled()) {
        const std::string wsdl = httpGet(base, "/QANLibrary.wsdl");
        EXPECT_EQ(wsdl.rfind("HTTP/1.1 200", 0), 0u) << wsdl.substr(0, 200);
        EXPECT_NE(wsdl.find("QanLibrarySoapServerSoapPort"), std::string::npos);
        EXPECT_NE(wsdl.find(base + "/QANLibrary"), std::string::npos) << "the address served";
    } else {
        EXPECT_NE(server.output().find("QANLibrary is not served: QanLbSpS is not installed"), std::string::npos)
            << server.output();
        EXPECT_EQ(httpGet(base, "/QANLibrary.wsdl").rfind("HTTP/1.1 404", 0), 0u);
    }
    EXPECT_EQ(server.end(SIGINT), 0) << server.output();
}

// Settings it cannot use end it at once with a message naming the problem.
TEST(QanServer, RefusesUnusableSettings)
{
    // A port held by another program.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string heldPort = std::to_string(ntohs(address.sin_port));

    const fs::path home = qantest::freshFolder("home");
    const std::string missing = (qantest::freshFolder("certs") / "absent.pem").string();
    struct Case {
        const char* what;
        const char* variable;
        std::string value;
        int exitCode;
        std::string message;
    } cases[] = {
        {"port in use", "QAN_LISTENER_PORT", heldPort, 1, "port " + heldPort + ": the port is in use"},
        {"port no number", "QAN_LISTENER_PORT", "80a", 2, "QAN_LISTENER_PORT \"80a\" is no port number"},
        {"port too large", "QAN_LISTENER_PORT", "65536", 2, "is no port number from 0 to 65535"},
        {"certificate missing", "QAN_LISTENER_CERTIFICATE", missing, 2,
         "the certificate file " + missing + " (QAN_LISTENER_CERTIFICATE) cannot be read"},
        {"address foreign", "QAN_LISTENER_ADDRESS", "192.0.2.1", 1, "cannot serve on 192.0.2.1"},
        {"idle time-out zero", "QAN_LISTENER_IDLE_TIMEOUT", "0", 2,
         "QAN_LISTENER_IDLE_TIMEOUT \"0\" is no number of seconds from 1 to 3600"},
        {"body rate negative", "QAN_LISTENER_MIN_BODY_RATE", "-1", 2,
         "QAN_LISTENER_MIN_BODY_RATE \"-1\" is no number of bytes a second"},
        {"connections no number", "QAN_LISTENER_MAX_CONNECTIONS", "many", 2,
         "QAN_LISTENER_MAX_CONNECTIONS \"many\" is no number of connections"},
        {"request memory zero", "QAN_LISTENER_REQUEST_MEMORY_MB", "0", 2,
         "QAN_LISTENER_REQUEST_MEMORY_MB \"0\" is no number of megabytes from 1 to 1048576"},
        {"groupware server a path", "QAN_VELCOR_SERVER", "../elsewhere", 2,
         "(QAN_VELCOR_SERVER) is no plain folder name"},
        {"database unreachable", "QAN_HOLDFAST_DATABASE", "host=/nonexistent/socket/folder dbname=x user=y", 1,
         "cannot connect to the repository's database"},
        {"database password in the settings", "QAN_HOLDFAST_DATABASE", "host=/tmp dbname=x user=y password=p", 1,
         "give it in PGPASSWORD or a password file"},
    };
    for (const Case& c : cases) {
        Environment environment = startIn(home);
        environment[c.variable] = c.value;
        Server server(environment);
        const bool listening = server.waitFor("listening on");   // else it ended: its output closed
        EXPECT_FALSE(listening) << c.what << "\n" << server.output();
        EXPECT_EQ(server.end(listening ? SIGINT : 0), c.exitCode) << c.what << "\n" << server.output();
        EXPECT_NE(server.output().find(c.message), std::string::npos) << c.what << "\n" << server.output();
    }
    ::close(holder);
    EXPECT_FALSE(fs::exists(home / "repositories" / "Default")) << "a start that cannot serve makes no library";
}

// A start on a data home whose stored files are damaged names the file and
// what is wrong, and ends without serving (it makes no library in place of
// the one it cannot read, and serves no library answering 404 to all).
TEST(QanServer, AStartOnDamagedStoredFilesNamesThemAndServesNothingElse)
{
    const auto overwriteStart = [](const fs::path& file) {
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out << std::string(100, 'Z');
    };
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
        std::string says;   // after the home's path
    } cases[] = {
        {"the registry store written over",
         [&](const fs::path& home) {
             for (const char* log : {"registry.db-wal", "registry.db-shm"})
                 fs::remove(home / "registry" / log);
             overwriteStart(home / "registry" / "registry.db");
         },
         "/registry/registry.db is damaged"},
        {"the library's database written over",
         [&](const fs::path& home) { overwriteStart(home / "repositories/Default/repository.db"); },
         "/repositories/Default/repository.db is damaged"},
        {"the library's database gone from beside its content",
         [&](const fs::path& home) {
             fs::create_directories(home / "repositories/Default/content/ab");
             std::ofstream(home / "repositories/Default/content/ab/kept.lob") << "a stored document";
             for (const char* file : {"repository.db", "repository.db-wal", "repository.db-shm"})
                 fs::remove(home / "repositories/Default" / file);
         },
         "/repositories/Default/repository.db, but its content folder holds stored files"},
    };
    for (const Case& c : cases) {
        const fs::path home = qantest::freshFolder("damaged") / "data";
        fs::copy(startedHome(), home, fs::copy_options::recursive);
        c.damage(home);
        Server server(startIn(home));
        const bool listening = server.waitFor("listening on");
        EXPECT_FALSE(listening) << c.what << "\n" << server.output();
        EXPECT_EQ(server.end(listening ? SIGINT : 0), 1) << c.what << "\n" << server.output();
        EXPECT_NE(server.output().find(home.string() + c.says), std::string::npos) << c.what << "\n" << server.output();
        EXPECT_EQ(server.output().find("created the library"), std::string::npos) << c.what << "\n" << server.output();
    }
}

// A setting makes it serve a type-1 library as well: the groupware server,
// its library and first user are made once; later starts keep them.
TEST(QanServer, MakesTheTypeOneLibraryOfTheSettings)
{
    const fs::path home = qantest::freshFolder("home");
    Environment environment = startIn(home);
    environment["QAN_VELCOR_SERVER"] = "groupware";
    environment["QAN_VELCOR_USER"] = "Ann Lee/Acme";
    environment["QAN_VELCOR_SHORT_NAME"] = "alee";
    environment["QAN_VELCOR_PASSWORD"] = "web-secret-1";
    for (int start = 0; start < 2; ++start) {
        Server server(environment);
        ASSERT_FALSE(server.baseUrl().empty()) << server.output();
        EXPECT_NE(server.output().find("type-1 library: the groupware server \"groupware\""), std::string::npos)
            << server.output();
        EXPECT_NE(server.output().find(" QanLibD"), std::string::npos) << server.output();
        EXPECT_EQ(server.output().find("web-secret-1"), std::string::npos) << server.output();
        EXPECT_EQ(server.end(SIGINT), 0) << server.output();
    }
    EXPECT_TRUE(fs::exists(home / "repositories" / "groupware" / "velcor.db"));
}

namespace {

// A login to the type-1 library of the groupware server "groupware".
plat::Variant velcorSession(const std::string& user, const std::string& password)
{
    LibSession s{};
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&s), vyxLibTypeVelcorDoc, vyxDmObjTypeSession, nullptr);
    vyxutil_utlSafeStrcpy(s.hdr.achName, "Velcor Library");
    vyxutil_utlSafeStrcpy(s.achVyxLibraryMachine, plat::computerName().c_str());
    vyxutil_utlSafeStrcpy(s.velcorDoc.achLibraryMachine, "groupware");
    vyxutil_utlSafeStrcpy(s.velcorDoc.achLibrarySystem, "Eng");
    vyxdmobj_SessionSetUserGroupPassword(&s, user.c_str(), nullptr, password.c_str(), 0);
    vyxutil_utlSafeStrcpy(s.velcorDoc.achUser, user.c_str());
    plat::Variant v;
    vyxdmobj_ObjectWriteToVariant(&v, reinterpret_cast<DmObj*>(&s));
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&s));
    return v;
}

std::string fileText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The item ids a criteria search over the service finds: by a property, or
// (no property) by content.
std::vector<std::string> velcorSearch(const std::string& base, plat::Variant& session, const char* property,
                                      const char* value)
{
    plat::Variant v = drvtest::velcorCriteriaSearch(property, value);
    plat::Variant found;
    EXPECT_EQ(callLibrary(base, "VyxSearch", {&session, &v, &found}), S_OK);
    return drvtest::velcorRowIds(found);
}

HRESULT commandFailure(const VARIANT& command)
{
    DmObj* record = nullptr;
    HRESULT failure = E_UNEXPECTED;
    if (SUCCEEDED(vyxdmobj_DocCmdAllocCreateFromVariant(&record, &command)))
        failure = reinterpret_cast<const VyxErrorBlock*>(reinterpret_cast<::DocCmd*>(record)->errorDesc)->hrCode;
    vyxdmobj_DocCmdAllocFree(&record);
    return failure;
}

}  // namespace

// The type-1 library served beside the Holdfast one: a user of the groupware
// server logs in over SOAP, adds a document with its file, checks it out and
// in again, finds it by property and by content, files it in a folder,
// deletes it and logs out; every step runs in qanserver on the real
// document-library driver.
TEST(QanServer, ServesTheTypeOneLibraryBesideTheHoldfastOne)
{
    if (!libraryServiceInstalled())
        GTEST_SKIP() << "the library service (QanLbSpS) is not installed";
    qantest::registerComServer("QanPlatformSoap");
    const fs::path home = qantest::freshFolder("home");
    Environment environment = startIn(home);
    environment["QAN_HOLDFAST_ADMIN_PASSWORD"] = "both-libraries-secret";
    environment["QAN_VELCOR_SERVER"] = "groupware";
    environment["QAN_VELCOR_USER"] = "Ann Lee/Acme";
    environment["QAN_VELCOR_SHORT_NAME"] = "alee";
    environment["QAN_VELCOR_PASSWORD"] = "web-secret-1";
    Server server(environment);
    const std::string base = server.baseUrl();
    ASSERT_FALSE(base.empty()) << server.output();
    const auto m = qantest::searchPattern(server.output(), "binder \"General\" \\(([0-9A-Za-z]+)\\)");
    ASSERT_FALSE(m.empty()) << server.output();
    const std::string binder = m[1];

    // The Holdfast library answers beside it.
    plat::Variant holdfast = sessionOf("admin", "both-libraries-secret");
    ASSERT_EQ(callLibrary(base, "Login", {&holdfast}), S_OK);
    EXPECT_EQ(loginResultOf(holdfast).loggedIn, 1);

    plat::Variant wrong = velcorSession("alee", "not-the-password");
    ASSERT_EQ(callLibrary(base, "Login", {&wrong}), S_OK);
    EXPECT_TRUE(FAILED(loginResultOf(wrong).failure));
    plat::Variant session = velcorSession("alee", "web-secret-1");
    ASSERT_EQ(callLibrary(base, "Login", {&session}), S_OK);
    ASSERT_EQ(loginResultOf(session).loggedIn, 1) << server.output();

    // This machine is the server: the content paths are its own.
    const fs::path in = qantest::freshFolder("in");
    std::ofstream(in / "pump.txt") << "impeller casing first";
    plat::Variant add = drvtest::velcorDocCmd(vyxDmDocCmdAdd, "", (in / "pump.txt").string(), "",
                                              {{"BinderId", binder}, {"Title", "Pump"}});
    plat::Variant results;
    ASSERT_EQ(callLibrary(base, "DocCmd", {&session, &add, &results}), S_OK);
    ASSERT_EQ(commandFailure(add), S_OK);
    const std::string id = drvtest::velcorDocIdOf(add);
    ASSERT_EQ(id.size(), 64u);

    const fs::path work = qantest::freshFolder("work");
    plat::Variant out = drvtest::velcorDocCmd(vyxDmDocCmdCheckout, id, "", work.string());
    ASSERT_EQ(callLibrary(base, "DocCmd", {&session, &out, &results}), S_OK);
    ASSERT_EQ(commandFailure(out), S_OK);
    EXPECT_EQ(fileText(work / "pump.txt"), "impeller casing first");

    std::ofstream(work / "pump.txt", std::ios::trunc) << "impeller casing second";
    plat::Variant back = drvtest::velcorDocCmd(vyxDmDocCmdCheckin, id, (work / "pump.txt").string(), work.string());
    ASSERT_EQ(callLibrary(base, "DocCmd", {&session, &back, &results}), S_OK);
    ASSERT_EQ(commandFailure(back), S_OK);
    // The history of the version the check-in made.
    plat::Variant versions;
    {
        DmObj* record = nullptr;
        ASSERT_EQ(vyxdmobj_DocCmdAllocCreateFromVariant(&record, &back), S_OK);
        auto* cmd = reinterpret_cast<::DocCmd*>(record);
        cmd->docCmd = vyxDmDocCmdVersionHistory;
        cmd->args.lCmdFlags = 10;   // at most ten entries
        ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&versions, record), S_OK);
        vyxdmobj_DocCmdAllocFree(&record);
    }
    plat::Variant history;
    ASSERT_EQ(callLibrary(base, "DocCmd", {&session, &versions, &history}), S_OK);
    ASSERT_EQ(commandFailure(versions), S_OK);
    utlVyxList ids{};
    ASSERT_EQ(vyxdmobj_DocIdListCreateFromVariant(&ids, &history), S_OK);
    EXPECT_EQ(ids.dwNumInList, 2u);
    vyxdmobj_DocIdListFree(&ids);

    const fs::path again = qantest::freshFolder("again");
    plat::Variant copy = drvtest::velcorDocCmd(vyxDmDocCmdCopy, id, "", again.string());
    ASSERT_EQ(callLibrary(base, "DocCmd", {&session, &copy, &results}), S_OK);
    EXPECT_EQ(fileText(again / "pump.txt"), "impeller casing second");

    EXPECT_EQ(velcorSearch(base, session, "Title", "Pump"), std::vector<std::string>{id});
    EXPECT_EQ(velcorSearch(base, session, "", "second"), std::vector<std::string>{id});

    // Filing: a folder below the root and the document as its member, then
    // the folder's members as the folder actions ask for them (no result
    // kind: the list comes in the form of folder members all the same).
    {
        drvtest::Record<vyxLibTypeVelcorDoc> link(vyxDmObjTypeFolderLink);
        auto* folderLink = link.as<FolderLink>();
        folderLink->lNodeCount = 2;
        for (int n = 0; n < 2; ++n) {
            folderLink->aNodes[n].lLibType = vyxLibTypeVelcorDoc;
            vyxutil_utlSafeStrcpy(folderLink->aNodes[n].achLocalId, n == 0 ? kFolderRootId : "F000000001");
        }
        drvtest::Record<vyxLibTypeVelcorDoc> member(vyxDmObjTypeFolderMember);
        auto* filed = member.as<FolderMember>();
        filed->folder.lLibType = vyxLibTypeVelcorDoc;
        vyxutil_utlSafeStrcpy(filed->folder.achLocalId, "F000000001");
        filed->member.lLibType = vyxLibTypeVelcorDoc;
        vyxutil_utlSafeStrcpy(filed->member.id.velcor.achDocId, id.c_str());
        for (DmObj* object : {link.obj(), member.obj()}) {
            utlVyxList list{};
            vyxdmobj_ObjectListCreate(&list, 0);
            vyxdmobj_ObjectListAddObject(&list, object);
            plat::Variant objects;
            vyxdmobj_ObjectListWriteToVariant(&objects, &list);
            vyxdmobj_ObjectListFree(&list);
            drvtest::Record<vyxLibTypeVelcorDoc> write(vyxDmObjTypeObjectCmd);
            write.as<::ObjectCmd>()->lOperation = 1;
            plat::Variant command = write.variant();
            ASSERT_EQ(callLibrary(base, "ObjectCmd", {&session, &command, &objects}), S_OK);
        }
        drvtest::Record<vyxLibTypeVelcorDoc> search(vyxDmObjTypeVyxSearch);
        search.as<::VyxSearch>()->lSearchType = 11;
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(search.obj()) + 1844, 65, "F000000001");
        plat::Variant v = search.variant();
        plat::Variant found;
        ASSERT_EQ(callLibrary(base, "SearchForObjects", {&session, &v, &found}), S_OK);
        utlVyxList members{};
        ASSERT_EQ(vyxdmobj_FolderMemberListCreateFromVariant(&members, &found), S_OK);
        ASSERT_EQ(members.dwNumInList, 1u);
        EXPECT_EQ(std::string(static_cast<FolderMemberEntry*>(members.pArray.get())->achItemId), id);
        vyxdmobj_FolderMemberListFree(&members);
    }

    plat::Variant gone = drvtest::velcorDocCmd(vyxDmDocCmdDelete, id, "", "");
    ASSERT_EQ(callLibrary(base, "DocCmd", {&session, &gone, &results}), S_OK);
    EXPECT_EQ(commandFailure(gone), S_OK);
    EXPECT_TRUE(velcorSearch(base, session, "Title", "Pump").empty());

    EXPECT_EQ(callLibrary(base, "Logout", {&session}), S_OK);
    EXPECT_EQ(callLibrary(base, "Logout", {&holdfast}), S_OK);
    EXPECT_EQ(server.end(SIGINT), 0) << server.output();
}

// A certificate makes it serve HTTPS.
TEST(QanServer, ServesHttpsWithACertificate)
{
    const fs::path folder = qantest::freshFolder("tls");
    const std::string cert = (folder / "cert.pem").string(), key = (folder / "key.pem").string();
    const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                             "-subj /CN=localhost -keyout '" + key + "' -out '" + cert + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0)
        GTEST_SKIP() << "openssl cannot make a certificate here";
    Environment environment = startIn(startedHome());
    environment["QAN_LISTENER_CERTIFICATE"] = cert;
    environment["QAN_LISTENER_PRIVATE_KEY"] = key;
    Server server(environment);
    EXPECT_EQ(server.baseUrl().rfind("https://127.0.0.1:", 0), 0u) << server.output();
    EXPECT_EQ(server.end(SIGINT), 0) << server.output();
}

// The first session: the administrator logs in to the library made at the
// first start with the password shown then, and out again; another
// password is refused inside the answered session.
TEST(QanServer, TheAdministratorLogsInWithThePasswordShown)
{
    if (!libraryServiceInstalled())
        GTEST_SKIP() << "the library service (QanLbSpS) is not installed";
    qantest::registerComServer("QanPlatformSoap");
    Server server(startIn(qantest::freshFolder("home")));
    const std::string base = server.baseUrl();
    ASSERT_FALSE(base.empty()) << server.output();
    const auto m = qantest::searchPattern(server.output(), "password, shown only this once: ([A-Za-z0-9]+)\n");
    ASSERT_FALSE(m.empty()) << server.output();

    plat::Variant session = sessionOf("admin", m[1]);
    ASSERT_EQ(callLibrary(base, "Login", {&session}), S_OK);
    const LoginResult in = loginResultOf(session);
    EXPECT_EQ(in.failure, S_OK);
    EXPECT_EQ(in.loggedIn, 1);
    EXPECT_EQ(callLibrary(base, "Logout", {&session}), S_OK);

    plat::Variant wrong = sessionOf("admin", "not-the-password");
    ASSERT_EQ(callLibrary(base, "Login", {&wrong}), S_OK);
    EXPECT_TRUE(FAILED(loginResultOf(wrong).failure));
    EXPECT_EQ(server.end(SIGINT), 0) << server.output();
}

// What `qanserver --add-user` and its sister options say and end with, run
// on the data home with the text on standard input.
struct Administered {
    int code = -1;
    std::string said;
};

Administered administer(const fs::path& home, const std::string& arguments, const std::string& input)
{
    const std::string said = qantest::commandOutput(
        "printf '%s' '" + input + "' | QAN_HOME='" + home.string() + "' QAN_PASSWORD_HASH_COST=minimal '" +
        plat::moduleFolder() + "/qanserver' " + arguments + " 2>&1; echo \"exit $?\"");
    const auto m = qantest::searchPattern(said, "exit ([0-9]+)\n$");
    return {m.empty() ? -1 : std::stoi(m[1]), said.substr(0, said.rfind("exit "))};
}

// Whether the user logs in to "Default" through the server with the password.
bool logsIn(const std::string& base, const std::string& user, const std::string& password)
{
    plat::Variant session = sessionOf(user, password);
    if (callLibrary(base, "Login", {&session}) != S_OK)
        return false;
    const LoginResult in = loginResultOf(session);
    if (in.failure != S_OK || in.loggedIn != 1)
        return false;
    return callLibrary(base, "Logout", {&session}) == S_OK;
}

// A second person's user, added with the program while the server serves
// the library, logs in through it at once; a name there already and an
// empty password are refused and change nothing; a new password takes the
// old one's place, and a user removed logs in no more.
TEST(QanServer, AUserAddedWhileTheServerServesLogsInThroughItAtOnce)
{
    if (!libraryServiceInstalled())
        GTEST_SKIP() << "the library service (QanLbSpS) is not installed";
    qantest::registerComServer("QanPlatformSoap");
    const fs::path home = qantest::freshFolder("users-home");
    Server server(startIn(home));
    const std::string base = server.baseUrl();
    ASSERT_FALSE(base.empty()) << server.output();

    Administered added = administer(home, "--add-user bob", "bobs-password\n");
    EXPECT_EQ(added.code, 0) << added.said;
    EXPECT_EQ(added.said, "qanserver: user bob added to the library \"Default\": it logs in at once\n");
    EXPECT_TRUE(logsIn(base, "bob", "bobs-password"));
    EXPECT_FALSE(logsIn(base, "bob", "another-password"));

    struct Refusal {
        std::string arguments, input;
        int code;
        std::string said;
    } refusals[] = {
        {"--add-user bob", "another-password\n", 1,
         "qanserver: the library \"Default\" has a user bob already: qanserver --set-password bob gives it a new "
         "password\n"},
        {"--add-user admin", "taken-over\n", 1, "has a user admin already"},
        {"--add-user carol", "", 2, "no password on standard input"},
        {"--add-user carol", "\n", 2, "no password on standard input"},
        {"--set-password bob", "", 2, "no password on standard input"},
        // A login carries 63 characters of a password: a longer one would never log in.
        {"--set-password bob", std::string(64, 'p') + "\n", 2, "longer than the 63 characters a login carries"},
        {"--remove-user carol", "", 1, "qanserver: the library \"Default\" has no user carol\n"},
        {"--remove-user admin", "", 1, "admin is the administrator of the library \"Default\""},
    };
    for (const Refusal& r : refusals) {
        const Administered refused = administer(home, r.arguments, r.input);
        EXPECT_EQ(refused.code, r.code) << r.arguments << ": " << refused.said;
        EXPECT_NE(refused.said.find(r.said), std::string::npos) << r.arguments << ": " << refused.said;
    }
    EXPECT_TRUE(logsIn(base, "bob", "bobs-password")) << "bob's password kept";

    const Administered changed = administer(home, "--set-password bob", "bobs-new-password\n");
    EXPECT_EQ(changed.code, 0) << changed.said;
    EXPECT_TRUE(logsIn(base, "bob", "bobs-new-password"));
    EXPECT_FALSE(logsIn(base, "bob", "bobs-password"));
    const Administered removed = administer(home, "--remove-user bob", "");
    EXPECT_EQ(removed.said, "qanserver: user bob removed from the library \"Default\"\n");
    EXPECT_FALSE(logsIn(base, "bob", "bobs-new-password"));
    EXPECT_EQ(server.end(SIGINT), 0) << server.output();
}

// The administrator's new password reaches the services that keep its
// login, which the first start gave them: without it each is refused at
// every look from then on, and says so only in its event log.
TEST(QanServer, TheAdministratorsNewPasswordIsGivenToTheServicesThatLogInAsIt)
{
    const fs::path home = qantest::freshFolder("renewed") / "data";
    constexpr const char* kInstalledService = "QanTestPrintService";
    const std::string serviceKey = std::string("SOFTWARE\\ORV\\Tq5 Corvane\\") + kInstalledService;
    installService(home, kInstalledService);
    {
        Server server(startIn(home));
        ASSERT_FALSE(server.baseUrl().empty()) << server.output();
        EXPECT_EQ(server.end(SIGINT), 0) << server.output();
    }
    const Administered bob = administer(home, "--add-user bob", "bobs-password\n");
    ASSERT_EQ(bob.code, 0) << bob.said;
    const Administered bobs = administer(home, "--set-password bob", "bobs-new-password\n");
    EXPECT_EQ(bobs.said, "qanserver: user bob of the library \"Default\" has its new password\n")
        << "no service logs in as bob";
    const Administered changed = administer(home, "--set-password admin", "admins-new-password\n");
    EXPECT_EQ(changed.code, 0) << changed.said;
    EXPECT_NE(changed.said.find(std::string("the services ") + kInstalledService + " log in as admin and are given it"),
              std::string::npos) << changed.said;
    EXPECT_EQ(changed.said.find("admins-new-password"), std::string::npos) << changed.said;

    EXPECT_TRUE(keptLoginLogsIn(home, serviceKey)) << "the kept login has the new password";
    plat::registryCloseStore();
}

// Told to, it makes a Brixom library (type 2) beside the Holdfast one and
// serves both; a name it cannot use ends it before it makes any.
TEST(QanServer, ServesABrixomLibraryBesideTheHoldfastOne)
{
    if (!libraryServiceInstalled())
        GTEST_SKIP() << "the library service (QanLbSpS) is not installed";
    qantest::registerComServer("QanPlatformSoap");
    {
        Environment bad = startIn(qantest::freshFolder("bad"));
        bad["QAN_BRIXOM_LIBRARY"] = "../outside";
        Server refused(bad);
        EXPECT_EQ(refused.end(0), 2) << refused.output();
        EXPECT_NE(refused.output().find("QAN_BRIXOM_LIBRARY"), std::string::npos) << refused.output();
    }
    const fs::path home = qantest::freshFolder("home");
    Environment environment = startIn(home);
    environment["QAN_HOLDFAST_ADMIN_PASSWORD"] = "both-libraries-secret";
    environment["QAN_BRIXOM_LIBRARY"] = "Plant";
    Server server(environment);
    const std::string base = server.baseUrl();
    ASSERT_FALSE(base.empty()) << server.output();
    EXPECT_NE(server.output().find("created the library \"Plant\" (Brixom repository"), std::string::npos)
        << server.output();
    EXPECT_TRUE(fs::exists(home / "repositories" / "Plant"));

    for (const std::string library : {"Plant", ""}) {
        SCOPED_TRACE(library.empty() ? "Default" : library);
        plat::Variant session = sessionOf("admin", "both-libraries-secret", library);
        ASSERT_EQ(callLibrary(base, "Login", {&session}), S_OK);
        const LoginResult in = loginResultOf(session);
        EXPECT_EQ(in.failure, S_OK);
        EXPECT_EQ(in.loggedIn, 1);
        EXPECT_EQ(callLibrary(base, "Logout", {&session}), S_OK);
    }
    plat::Variant wrong = sessionOf("admin", "not-the-password", "Plant");
    ASSERT_EQ(callLibrary(base, "Login", {&wrong}), S_OK);
    EXPECT_TRUE(FAILED(loginResultOf(wrong).failure));

    // A client's library list names the type-2 library of this server; one
    // document lives its whole life through the client driver and the server.
    qantest::registerComServer("QanLbSpC");
    ClientLib record{};
    LibSession& s = record.login;
    vyxdmobj_ObjectInitialize(asDmObj(&s), vyxLibTypeBrixomDS, vyxDmObjTypeSession, nullptr);
    vyxutil_utlSafeStrcpy(s.hdr.achName, sizeof s.hdr.achName, "Plant");
    vyxutil_utlSafeStrcpy(s.achSOAPServerURL, sizeof s.achSOAPServerURL, base.c_str());
    vyxutil_utlSafeStrcpy(s.brixom.achSystemAndMachine, sizeof s.brixom.achSystemAndMachine, "Plant");
    vyxutil_utlSafeStrcpy(s.brixom.achLibrarySystem, sizeof s.brixom.achLibrarySystem, "Plant");
    ASSERT_EQ(vyxdmobj_SessionSetUserGroupPassword(&s, "admin", nullptr, "both-libraries-secret", 0), S_OK);
    vyxdmobj_ObjectCopy(asDmObj(&record.session), asDmObj(&s));
    utlVyxList libraries{};
    vyxdmobj_ClientLibListAddLib(&libraries, &record);
    vyxdmobj_ClientLibFree(&record);
    ClientLib* lib = nullptr;
    ASSERT_EQ(vyxlibmg_libraryListGetLibByName(&lib, &libraries, "Plant"), S_OK);
    ASSERT_EQ(vyxlibmg_libraryLogin(lib, 0, {}), S_OK) << server.output();
    EXPECT_EQ(lib->session.lLoggedIn, 1);
    ASSERT_EQ(vyxlibmg_libraryObjectActivate(lib, 0, {}), S_OK);
    ASSERT_NE(lib->pIVyxDmsLibrary.get(), nullptr);
    brixomlife::documentLife(lib->pIVyxDmsLibrary.get());
    EXPECT_EQ(vyxlibmg_libraryLogout(lib), S_OK);
    EXPECT_EQ(lib->session.lLoggedIn, 0);
    vyxdmobj_ClientLibListFree(&libraries);
    EXPECT_EQ(server.end(SIGINT), 0) << server.output();
}

namespace {

// The working folders below "daveruva/tmp/" of the data home, by name.
std::vector<std::string> workingFolders(const fs::path& home)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(home / "daveruva" / "tmp", ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool processRuns(const std::string& folderName)
{
    return fs::exists("/proc/" + folderName.substr(0, folderName.find('-')));
}

}  // namespace

namespace {

// The addresses of the library "Default" in the records its clients read:
// the desktop's group in the cache, the cache manager's groups file and the
// designer's list.
struct ListedAddresses {
    std::string desktop, cacheManager, designer;
};

ListedAddresses listedAddresses(const fs::path& home)
{
    qantest::ScopedEnvironment inHome("QAN_HOME", home.string());
    ListedAddresses listed;
    utlVyxList libs{};
    if (vyxcache_clientReadLibList(&libs, "Default", plat::computerName().c_str(), "") == S_OK && libs.dwNumInList == 1)
        listed.desktop = vyxutil_utlVyxListItems<ClientLib>(libs)->login.achSOAPServerURL;
    vyxdmobj_ClientLibListFree(&libs);
    CVyxConfigIni ini((home / "QanCaSrv.ini").c_str());
    ini.SetSection("Library_Default");
    auto lib = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    if (vyxlibmg_libraryRead(lib.get(), &ini) == S_OK)
        listed.cacheManager = lib->login.achSOAPServerURL;
    vyxdmobj_ClientLibFree(lib.get());
    if (vyxlibmg_libraryListReadFromIni(&libs, (home / "QanCfgSv.ini").c_str(), nullptr) == S_OK && libs.dwNumInList == 1)
        listed.designer = vyxutil_utlVyxListItems<ClientLib>(libs)->login.achSOAPServerURL;
    vyxdmobj_ClientLibListFree(&libs);
    return listed;
}

}  // namespace

// A start on another port than the one the library's records were written
// with moves those that still name the old address to the one served, and
// says so; a record a person pointed at another server stays as he left it,
// and the designer's kept login comes through the move.
TEST(QanServer, AStartOnAnotherPortMovesTheLibrarysRecordsThatNameTheOldOne)
{
    const fs::path home = qantest::freshFolder("moved-home") / "data";
    fs::copy(startedHome(), home, fs::copy_options::recursive);
    const ListedAddresses before = listedAddresses(home);
    ASSERT_FALSE(before.desktop.empty());
    ASSERT_EQ(before.cacheManager, before.desktop);
    ASSERT_EQ(before.designer, before.desktop);
    std::string url;
    {
        Server server(startIn(home));
        url = server.baseUrl();
        ASSERT_FALSE(url.empty()) << server.output();
        ASSERT_NE(url, before.desktop) << "a start on another port";
        EXPECT_NE(server.output().find("the library \"Default\" moved from " + before.desktop + " to " + url +
                                       " in the desktop's library group \"Default\", the cache manager's groups "
                                       "QanCaSrv.ini and the designer's library list QanCfgSv.ini\n"),
                  std::string::npos)
            << server.output();
        EXPECT_EQ(server.end(SIGINT), 0) << server.output();
    }
    const ListedAddresses after = listedAddresses(home);
    EXPECT_EQ(after.desktop, url);
    EXPECT_EQ(after.cacheManager, url);
    EXPECT_EQ(after.designer, url);
    {
        // The designer still logs in by itself as the administrator.
        qantest::ScopedEnvironment inHome("QAN_HOME", home.string());
        utlVyxList libs{};
        ASSERT_EQ(vyxlibmg_libraryListReadFromIni(&libs, (home / "QanCfgSv.ini").c_str(), nullptr), S_OK);
        ASSERT_EQ(libs.dwNumInList, 1u);
        const ClientLib& designed = *vyxutil_utlVyxListItems<ClientLib>(libs);
        EXPECT_EQ(designed.dwFlags & (kClientLibAutoLogin | kClientLibSaveLogin), kClientLibAutoLogin | kClientLibSaveLogin);
        char user[65] = {}, group[65] = {};
        vyxdmobj_SessionGetUserAndGroup(user, sizeof user, group, sizeof group, &designed.login);
        EXPECT_STREQ(user, "admin");
        // A person points the designer at another server.
        ClientLib* listed = vyxutil_utlVyxListItems<ClientLib>(libs);
        vyxutil_utlSafeStrcpy(listed->login.achSOAPServerURL, "http://192.0.2.7:8080");
        vyxutil_utlSafeStrcpy(listed->session.achSOAPServerURL, "http://192.0.2.7:8080");
        ASSERT_EQ(vyxlibmg_libraryListWriteToIni((home / "QanCfgSv.ini").c_str(), nullptr, &libs), S_OK);
        vyxdmobj_ClientLibListFree(&libs);
    }
    Server again(startIn(home));
    const std::string next = again.baseUrl();
    ASSERT_FALSE(next.empty()) << again.output();
    EXPECT_NE(again.output().find("moved from " + url + " to " + next +
                                  " in the desktop's library group \"Default\" and the cache manager's groups "
                                  "QanCaSrv.ini\n"),
              std::string::npos)
        << again.output();
    EXPECT_EQ(again.end(SIGINT), 0) << again.output();
    const ListedAddresses last = listedAddresses(home);
    EXPECT_EQ(last.desktop, next);
    EXPECT_EQ(last.cacheManager, next);
    EXPECT_EQ(last.designer, "http://192.0.2.7:8080");
}

// A server killed while a user uploads leaves the request's working folder
// with the user's bytes; the next start removes it, and keeps the folders of
// processes that still run.
TEST(QanServer, AStartRemovesTheWorkingFoldersOfAKilledServer)
{
    const fs::path home = startedHome();
    std::string live;
    {
        qantest::ScopedEnvironment inHome("QAN_HOME", home.string());
        ASSERT_EQ(plat::createWorkingFolder(plat::workingFolderRoot(), &live), 0u);
    }
    Server killed(startIn(home));
    const std::string base = killed.baseUrl();
    ASSERT_FALSE(base.empty()) << killed.output();
    const int upload = connectTo(base);
    ASSERT_GE(upload, 0);
    const std::string head = "POST /QANLibrary HTTP/1.1\r\nHost: x\r\nContent-Type: text/xml\r\n"
                             "Content-Length: 8388608\r\n\r\n";
    const std::string part(4u << 20, 'u');
    ASSERT_EQ(::send(upload, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(::send(upload, part.data(), part.size(), MSG_NOSIGNAL), static_cast<ssize_t>(part.size()));
    std::string uploading;
    for (int i = 0; i < 500 && uploading.empty(); ++i) {
        for (const std::string& name : workingFolders(home)) {
            std::error_code ec;
            const auto size = fs::file_size(home / "daveruva" / "tmp" / name / "body", ec);
            if (!ec && size >= part.size())
                uploading = name;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(uploading.empty()) << "the upload is kept in a working folder of the request";
    killed.end(SIGKILL);
    ::close(upload);
    ASSERT_TRUE(fs::exists(home / "daveruva" / "tmp" / uploading)) << "left behind by the kill";

    Server again(startIn(home));
    ASSERT_FALSE(again.baseUrl().empty()) << again.output();
    EXPECT_NE(again.output().find("removed 1 working folder(s)"), std::string::npos) << again.output();
    EXPECT_FALSE(fs::exists(home / "daveruva" / "tmp" / uploading));
    EXPECT_TRUE(fs::is_directory(live)) << "this test's own, alive";
    for (const std::string& name : workingFolders(home))
        EXPECT_TRUE(processRuns(name)) << name;
    EXPECT_EQ(again.end(SIGINT), 0) << again.output();
}

// What a library's first start made in its repository, a line each: its
// configuration objects by their keys, its folders and their links (the
// folders' ids are made anew by every library, so a folder counts by its
// line), its item types and properties.
std::vector<std::string> madeInLibrary(const fs::path& home)
{
    static constexpr const char* kMade = R"(
        WITH made AS (
            SELECT i.id AS row, t.name || ' ' ||
                   CASE WHEN t.name = 'VYXFolder' THEN 'folder'
                        WHEN k.tval LIKE 'VYXFolderLink%' THEN 'folder link'
                        ELSE coalesce(k.tval, '') END AS what
            FROM hf_item i JOIN hf_item_type t ON t.id = i.type_id
            JOIN hf_version v ON v.item_row = i.id AND v.is_latest
            LEFT JOIN hf_value k ON k.version_id = v.id AND k.attr_id = (SELECT id FROM hf_attr_def WHERE name = 'VYXObjKey'))
        SELECT what FROM made
        UNION ALL SELECT 'link ' || s.what || ' -> ' || d.what
                  FROM hf_link l JOIN made s ON s.row = l.source_item_row JOIN made d ON d.row = l.target_item_row
        UNION ALL SELECT 'item type ' || name FROM hf_item_type
        UNION ALL SELECT 'property ' || name FROM hf_attr_def
        ORDER BY 1)";
    std::vector<std::string> lines;
    sqlite3* db = nullptr;
    const fs::path file = home / "repositories" / "Default" / "repository.db";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        const auto keep = [](void* out, int, char** values, char**) {
            static_cast<std::vector<std::string>*>(out)->emplace_back(values[0] ? values[0] : "");
            return 0;
        };
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, kMade, keep, &lines, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
    }
    sqlite3_close(db);
    return lines;
}

// A first start cut short is finished by the next start, which says so: the
// library then holds what a clean first start makes in it, nothing of it
// twice, also when a start is cut short after all of its steps (its record
// of the unfinished start still there); a start after that sets nothing up.
TEST(QanServer, AFirstStartCutShortIsFinishedByTheNextStart)
{
    const fs::path clean = qantest::freshFolder("clean-home") / "data";
    {
        Server first(startIn(clean));
        ASSERT_FALSE(first.baseUrl().empty()) << first.output();
        ASSERT_EQ(first.end(SIGINT), 0) << first.output();
    }
    const std::vector<std::string> made = madeInLibrary(clean);
    ASSERT_GT(made.size(), 50u);
    const fs::path importLog = fs::path("log") / "starter-import.log";
    const int imported = count(qantest::fileContent(clean / importLog), "Imported ");

    const fs::path home = qantest::freshFolder("cut-home") / "data";
    {
        // Killed while it imports the starter configuration: a few of its
        // objects in the library, most not.
        Server cut(startIn(home));
        int importedWhenKilled = 0;
        for (int i = 0; i < 12000 && importedWhenKilled < 5 && cut.started(); ++i) {
            std::error_code none;
            if (fs::exists(home / importLog, none))
                importedWhenKilled = count(qantest::fileContent(home / importLog), "Imported ");
            if (importedWhenKilled < 5)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        cut.end(SIGKILL);
        ASSERT_GE(importedWhenKilled, 5) << cut.output();
        EXPECT_LT(count(qantest::fileContent(home / importLog), "Imported "), imported);
        EXPECT_EQ(cut.output().find("come from starter.ini"), std::string::npos) << cut.output();
    }
    const fs::path registry = home / "registry";
    const fs::path registryOfTheCut = home.parent_path() / "registry-of-the-cut";
    fs::copy(registry, registryOfTheCut, fs::copy_options::recursive);
    const auto finishingStart = [&](const char* what) {
        SCOPED_TRACE(what);
        Server next(startIn(home));
        ASSERT_FALSE(next.baseUrl().empty()) << next.output();
        EXPECT_NE(next.output().find("did not finish setting it up: this start finishes it"), std::string::npos)
            << next.output();
        EXPECT_NE(next.output().find("come from starter.ini"), std::string::npos) << next.output();
        EXPECT_EQ(next.output().find("password, shown"), std::string::npos) << next.output();
        EXPECT_EQ(next.end(SIGINT), 0) << next.output();
        EXPECT_EQ(madeInLibrary(home), made);
    };
    finishingStart("after the kill");
    // The same start again over all it made: the registry store as the kill
    // left it, so that the unfinished start is still recorded.
    fs::remove_all(registry);
    fs::copy(registryOfTheCut, registry, fs::copy_options::recursive);
    finishingStart("over a finished set-up");

    const std::string logBefore = qantest::fileContent(home / importLog);
    Server later(startIn(home));
    ASSERT_FALSE(later.baseUrl().empty()) << later.output();
    EXPECT_EQ(later.end(SIGINT), 0) << later.output();
    EXPECT_EQ(later.output().find("finished now"), std::string::npos) << later.output();
    EXPECT_EQ(later.output().find("come from starter.ini"), std::string::npos) << later.output();
    EXPECT_EQ(qantest::fileContent(home / importLog), logBefore) << "nothing imported";
    EXPECT_EQ(madeInLibrary(home), made);
}

// A first start on a disk that is full for real (a small filesystem of its
// own), from the first write on or at later steps of the set-up: each says
// that the disk of the data home is full, in words rather than a bare code
// (the starter import's line too, which names its log for the detail and
// says whole what its first item refused met: the library's database on a
// full disk), and
// a start once there is room makes the library whole, as a start on an
// empty disk does; no half-made library is ever taken for a whole one.
TEST(QanServer, AFirstStartOnAFullDiskSaysSoAndAStartWithRoomMakesTheLibraryWhole)
{
    const std::vector<std::string> made = madeInLibrary(startedHome());
    ASSERT_GT(made.size(), 50u);
    const qantest::SmallDiskRun run = qantest::SmallDiskRun::of(8 << 20, [&](qantest::SmallDisk& disk) {
        // What a whole first start takes of the disk.
        const std::uintmax_t empty = disk.freeBytes();
        {
            Server whole(startIn(disk.folder() / "whole"));
            ASSERT_FALSE(whole.baseUrl().empty()) << whole.output();
            EXPECT_EQ(whole.end(SIGINT), 0) << whole.output();
        }
        const std::uintmax_t needed = empty - disk.freeBytes();
        fs::remove_all(disk.folder() / "whole");
        int failed = 0, importRefused = 0;
        for (const std::uintmax_t room : {std::uintmax_t{0}, needed / 3, needed * 2 / 3, needed * 9 / 10}) {
            SCOPED_TRACE("room " + std::to_string(room / 1024) + " KiB of the " + std::to_string(needed / 1024) +
                         " KiB a first start takes");
            const fs::path home = disk.folder() / ("home-" + std::to_string(room));
            disk.fill(room);
            {
                Server first(startIn(home));
                const bool listening = first.waitFor("listening on");
                const int code = first.end(listening ? SIGINT : 0);
                const std::string& said = first.output();
                EXPECT_TRUE(qantest::searchPattern(said, "\\((0x)?[0-9A-Fa-f]{8}[;)]").empty()) << "a bare code\n" << said;
                if (said.find("cannot be imported") != std::string::npos) {
                    EXPECT_NE(said.find("is full; the detail is in " + (home / "log" / "starter-import.log").string()),
                              std::string::npos)
                        << said;
                    // What the import met first, whole: the library's database and its disk.
                    EXPECT_NE(said.find("cannot be imported (the first item failed: "), std::string::npos) << said;
                    EXPECT_NE(said.find("(the database " + (home / "repositories" / "Default").string()),
                              std::string::npos)
                        << said;
                    EXPECT_NE(said.find("the disk is full); "), std::string::npos) << said;
                    ++importRefused;
                }
                if (said.find("cannot") != std::string::npos || code != 0) {
                    ++failed;
                    EXPECT_NE(said.find("the disk of the data home " + home.string() + " is full"), std::string::npos)
                        << said;
                    EXPECT_NE(said.find(code == 0 ? "and the next start finishes setting up the library"
                                                  : "make room on it, and "),
                              std::string::npos)
                        << said;
                }
            }
            disk.makeRoom();
            Server next(startIn(home));
            ASSERT_FALSE(next.baseUrl().empty()) << next.output();
            EXPECT_EQ(next.end(SIGINT), 0) << next.output();
            EXPECT_EQ(next.output().find("cannot"), std::string::npos) << next.output();
            EXPECT_EQ(madeInLibrary(home), made);
            fs::remove_all(home);
        }
        EXPECT_GE(failed, 2) << "the disk never filled during a first start";
        EXPECT_GE(importRefused, 1) << "the disk never filled during the starter's import";
    });
    if (run.mountRefused)
        GTEST_SKIP() << run.whyNot;
    EXPECT_TRUE(run.ran) << run.whyNot;
}

// An upload that finds the library's disk full is answered as any failed
// call is, a fault in the server's words, and nothing of it is kept: the
// client's call fails with the disk's code rather than with an answer it
// cannot read. With room again the same upload reaches the service.
TEST(QanServer, AnUploadOnAFullDiskIsAnsweredThatTheLibrarysDiskIsFull)
{
    if (!libraryServiceInstalled())
        GTEST_SKIP() << "the library service is not built";
    qantest::registerComServer("QanPlatformSoap");
    const fs::path started = startedHome();
    const qantest::SmallDiskRun run = qantest::SmallDiskRun::of(32 << 20, [&](qantest::SmallDisk& disk) {
        const fs::path home = disk.folder() / "data";
        fs::copy(started, home, fs::copy_options::recursive);
        Server server(startIn(home));
        const std::string base = server.baseUrl();
        ASSERT_FALSE(base.empty()) << server.output();
        const std::vector<BYTE> bytes(4u << 20, 'u');
        const std::vector<std::string> kept = workingFolders(home);   // the test program's own, say
        disk.fill(256 << 10);
        {
            // On the wire, as a peer reads it.
            const int upload = connectTo(base);
            ASSERT_GE(upload, 0);
            const std::string head = "POST /QANLibrary HTTP/1.1\r\nHost: x\r\nContent-Type: text/xml\r\n"
                                     "Content-Length: " + std::to_string(bytes.size()) + "\r\n\r\n";
            ::send(upload, head.data(), head.size(), MSG_NOSIGNAL);
            ::send(upload, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            std::string answer;
            char buffer[4096];
            for (ssize_t n; (n = ::read(upload, buffer, sizeof buffer)) > 0;)
                answer.append(buffer, static_cast<std::size_t>(n));
            ::close(upload);
            EXPECT_EQ(answer.rfind("HTTP/1.1 500 ", 0), 0u) << answer;
            EXPECT_NE(answer.find("The disk of the server is full: nothing of the request is stored. Try again when "
                                  "there is room."),
                      std::string::npos)
                << answer;
        }
        // Through the client, as a document's command with its files.
        plat::Variant session = sessionOf("admin", "not asked"), results;
        plat::Variant upload = plat::byteArrayVariant(bytes);
        EXPECT_EQ(callLibrary(base, "DocCmd", {&session, &upload, &results}), plat::hresultFromWin32(plat::ERROR_DISK_FULL));
        // The request's folder goes with its file's last holder, which may
        // let go of it just after the answer.
        for (int i = 0; i < 200 && workingFolders(home) != kept; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(workingFolders(home), kept) << "nothing of the uploads kept";
        disk.makeRoom();
        plat::Variant again = plat::byteArrayVariant(bytes);
        const HRESULT roomy = callLibrary(base, "DocCmd", {&session, &again, &results});
        EXPECT_NE(roomy, plat::hresultFromWin32(plat::ERROR_DISK_FULL));
        EXPECT_NE(roomy, plat::soap::SOAP_E_BADRESPONSE);
        EXPECT_EQ(server.end(SIGINT), 0) << server.output();
    });
    if (run.mountRefused)
        GTEST_SKIP() << run.whyNot;
    EXPECT_TRUE(run.ran) << run.whyNot;
}

// The listener's limits come from the settings: a connection beyond the
// bound closes the oldest silent one with 503 to make room; a head that does
// not come in time is answered 408.
TEST(QanServer, TakesTheListenersLimitsFromTheSettings)
{
    Environment environment = startIn(startedHome());
    environment["QAN_LISTENER_MAX_CONNECTIONS"] = "2";
    environment["QAN_LISTENER_HEADER_TIMEOUT"] = "3";   // long past the third connection's coming
    Server server(environment);
    const std::string base = server.baseUrl();
    ASSERT_FALSE(base.empty()) << server.output();
    std::vector<int> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(connectTo(base));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (std::size_t i = 0; i < held.size(); ++i) {
        const timeval wait{30, 0};
        ::setsockopt(held[i], SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        std::string answer(64, '\0');
        const ssize_t n = ::recv(held[i], answer.data(), answer.size(), 0);   // within the head's time-out
        answer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        EXPECT_EQ(answer.rfind(i == 0 ? "HTTP/1.1 503" : "HTTP/1.1 408", 0), 0u) << i << ": " << answer;
        ::close(held[i]);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(httpGet(base, "/QANLibrary.wsdl").rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(server.end(SIGINT), 0) << server.output();
}

// The port of this side of a connection.
static int localPortOf(int sock)
{
    sockaddr_in own{};
    socklen_t length = sizeof own;
    return ::getsockname(sock, reinterpret_cast<sockaddr*>(&own), &length) == 0 ? ntohs(own.sin_port) : 0;
}

// What the connection receives until the server closes it or 30 s pass.
static std::string receivedUntilClosed(int sock)
{
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (char buffer[4096]; std::chrono::steady_clock::now() < until;) {
        pollfd wait{sock, POLLIN, 0};
        if (::poll(&wait, 1, 200) <= 0)
            continue;
        const ssize_t n = ::recv(sock, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

// The descriptors the process has open.
static int openDescriptors(pid_t pid)
{
    int n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        ++n;
    return n;
}

// Clients that hold on: one sending its head a byte at a time, one that never
// reads the answers it asked for, one with a head larger than a head may be,
// one whose body is longer than it declared, and then a peer that opens a
// thousand connections and sends nothing. Others are served meanwhile, each
// holder is told of once in the server's output, the flood in a few lines,
// and what they held is given back once they are gone.
TEST(QanServer, ClientsThatHoldOnLeaveOthersServedAndAreToldOfOnce)
{
    if (!libraryServiceInstalled())
        GTEST_SKIP() << "the library service (QanLbSpS) is not installed";
    qantest::registerComServer("QanPlatformSoap");
    Environment environment = startIn(qantest::freshFolder("held-on-home"));
    environment["QAN_HOLDFAST_ADMIN_PASSWORD"] = "held-on-secret";
    environment["QAN_LISTENER_HEADER_TIMEOUT"] = "2";
    environment["QAN_LISTENER_BODY_TIMEOUT"] = "2";
    Server server(environment);
    const std::string base = server.baseUrl();
    ASSERT_FALSE(base.empty()) << server.output();
    const auto othersServed = [&](const char* when) {
        EXPECT_EQ(httpGet(base, "/QANLibrary.wsdl").rfind("HTTP/1.1 200", 0), 0u) << when;
        EXPECT_TRUE(logsIn(base, "admin", "held-on-secret")) << when;
    };
    othersServed("before");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));   // their connections closed
    const int descriptorsBefore = openDescriptors(server.pid());

    struct Holder {
        const char* what;
        std::string sends;
        const char* answer;   // what the server answers last, before it closes; null: nothing is read
        std::string line;     // the line it is told of with, after its address
        bool drips = false;
    };
    std::string pipelined;
    for (int i = 0; i < 3000; ++i)
        pipelined += "GET /QANLibrary.wsdl HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const Holder holders[] = {
        {"a byte at a time", "GET /QANLibrary.wsdl HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(64, 's'),
         "HTTP/1.1 408", "the head of its request did not come within 2000 ms: answered 408 and closed", true},
        {"answers never read", pipelined, nullptr, "closed, as it took nothing of its answer for 2000 ms"},
        {"a head too large", "GET /QANLibrary.wsdl HTTP/1.1\r\nX-Large: " + std::string(20000, 'h'), "HTTP/1.1 431",
         "a request whose head is larger than 16384 bytes or has more than 100 fields: answered 431 and closed"},
        {"a body longer than declared",
         "POST /QANLibrary HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: 4\r\n\r\n<a/>"
         "and more than it said\r\n\r\n",
         "HTTP/1.1 400", "a request that is no HTTP/1 request: answered 400 and closed"},
    };
    std::vector<std::thread> running;
    std::vector<int> socks, ports;
    std::vector<std::string> answers(std::size(holders));
    for (std::size_t h = 0; h < std::size(holders); ++h) {
        const int sock = connectTo(base);
        ASSERT_GE(sock, 0);
        if (!holders[h].answer) {   // a small window, soon full
            const int small = 4096;
            ::setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
        socks.push_back(sock);
        ports.push_back(localPortOf(sock));
        running.emplace_back([&, h, sock] {
            const Holder& holder = holders[h];
            if (holder.drips) {
                for (char byte : holder.sends) {
                    pollfd answered{sock, POLLIN, 0};
                    if (::poll(&answered, 1, 250) > 0)
                        break;
                    ::send(sock, &byte, 1, MSG_NOSIGNAL);
                }
            } else {
                // Stops once the server takes no more: the pipelined
                // requests wait behind the answers not read.
                for (std::size_t sent = 0; sent < holder.sends.size();) {
                    const ssize_t n = ::send(sock, holder.sends.data() + sent, holder.sends.size() - sent,
                                             MSG_NOSIGNAL | (holder.answer ? 0 : MSG_DONTWAIT));
                    if (n <= 0)
                        break;
                    sent += static_cast<std::size_t>(n);
                }
            }
            if (holder.answer)
                answers[h] = receivedUntilClosed(sock);
        });
    }
    othersServed("beside the holders");
    for (std::thread& holder : running)
        holder.join();
    for (std::size_t h = 0; h < std::size(holders); ++h) {
        const Holder& holder = holders[h];
        if (holder.answer) {
            EXPECT_NE(answers[h].find(holder.answer), std::string::npos) << holder.what << ": " << answers[h].substr(0, 300);
        }
        const std::string address = "127.0.0.1:" + std::to_string(ports[h]) + ": ";
        EXPECT_TRUE(server.waitFor("qanserver: the connection from " + address + holder.line + "\n"))
            << holder.what << ": " << server.output();
        ::close(socks[h]);
        EXPECT_EQ(count(server.output(), address), 1) << holder.what;
    }

    // The flood: a thousand silent connections, of which the server keeps its
    // bound's number, closing the oldest for each newcomer.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    const int kFlood = static_cast<int>(std::min<rlim_t>(1000, files.rlim_cur > 200 ? files.rlim_cur - 200 : 0));
    std::vector<int> flood;
    for (int i = 0; i < kFlood; ++i)
        if (const int sock = connectTo(base); sock >= 0)
            flood.push_back(sock);
    EXPECT_EQ(static_cast<int>(flood.size()), kFlood);
    othersServed("beside the flood");
    for (int sock : flood)
        ::close(sock);

    // Given back: the connections' descriptors, and what they held with them.
    bool givenBack = false;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !givenBack && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(50)))
        givenBack = openDescriptors(server.pid()) <= descriptorsBefore;
    EXPECT_TRUE(givenBack) << openDescriptors(server.pid()) << " descriptors open, " << descriptorsBefore << " before";
    othersServed("after");
    EXPECT_EQ(server.end(SIGINT), 0) << server.output();
    // The flood in a few lines, the last of each second's saying how many it stands for.
    const int lines = count(server.output(), ": closed to make room at the bound of 256 connections");
    std::printf("%zu silent connections: %d lines of those closed to make room\n", flood.size(), lines);
    EXPECT_GT(lines, 0);
    EXPECT_LT(lines, 100);
    EXPECT_TRUE(qantest::containsPattern(server.output(), ": closed to make room at the bound of 256 connections, its "
                                                          "first request not come whole \\(the last of [0-9]+ such in a "
                                                          "second, the others not told one by one\\)\n"))
        << server.output();
}

// The most memory the process has held, in bytes (its VmHWM).
static std::size_t peakBytes(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoul(line.substr(6)) * 1024;
    return 0;
}

// A call of a million elements, sent with no login, is refused before it is
// parsed: the tree the XML parser made of its 24 MB took the server some
// 500 MB more, and a worker for each such call would take every gigabyte of
// the machine. The server serves on.
TEST(QanServer, ACallOfAMillionElementsIsRefusedBeforeItIsParsed)
{
    if (!libraryServiceInstalled())
        GTEST_SKIP() << "the library service (QanLbSpS) is not installed";
    Server server(startIn(startedHome()));
    const std::string base = server.baseUrl();
    ASSERT_FALSE(base.empty()) << server.output();
    std::string xml = std::string("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>") +
                      "<m:ObjectCmd xmlns:m=\"" + qansoap::kLibraryNamespace + "\">";
    for (int i = 0; i < 1000000; ++i)
        xml += "<Session>QQ==</Session>";
    xml += "</m:ObjectCmd></s:Body></s:Envelope>";
    const std::size_t before = peakBytes(server.pid());
    const std::string answer = httpExchange(
        base, "POST /QANLibrary HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml; charset=utf-8\r\nSOAPAction: \"" +
                  std::string(qansoap::kLibraryNamespace) + "action/QANLibrary.ObjectCmd\"\r\nContent-Length: " +
                  std::to_string(xml.size()) + "\r\nConnection: close\r\n\r\n" + xml);
    const std::size_t grown = peakBytes(server.pid()) - before;
    std::printf("a call of %zu MB, a million elements: the server's peak grew by %zu MB\n", xml.size() >> 20,
                grown >> 20);
    EXPECT_EQ(answer.rfind("HTTP/1.1 500", 0), 0u) << answer.substr(0, 300);
    EXPECT_NE(answer.find("The request is no call of this service"), std::string::npos) << answer.substr(0, 600);
    EXPECT_LT(grown, 150u << 20);
    EXPECT_EQ(httpGet(base, "/QANLibrary.wsdl").rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(server.end(SIGINT), 0) << server.output();
}

// The middle of the times, in milliseconds.
static double medianMs(std::vector<double> times)
{
    if (times.empty())
        return 0;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Milliseconds the call takes.
template <typename Call>
static double msOf(Call&& call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The environment of a server whose passwords are hashed at the cost people's
// are, not at the tests' minimal one.
static Environment atFullCost(const fs::path& home)
{
    Environment environment = startIn(home);
    environment["QAN_PASSWORD_HASH_COST"] = std::nullopt;
    return environment;
}

// A copy of the started home with people added, each password hashed at the
// cost people's are: the tests of logins start no first start of their own,
// which makes and fills a library (over a minute on two loaded cores, longer
// than a start is waited for).
static fs::path startedHomeWithPeople(const char* name, int people)
{
    const fs::path home = qantest::freshFolder(name) / "data";
    fs::copy(startedHome(), home, fs::copy_options::recursive);
    for (int i = 0; i < people; ++i) {
        const std::string said = qantest::commandOutput(
            "printf 'password-of-%d\\n' " + std::to_string(i) + " | env -u QAN_PASSWORD_HASH_COST QAN_HOME='" +
            home.string() + "' '" + plat::moduleFolder() + "/qanserver' --add-user person" + std::to_string(i) +
            " 2>&1");
        EXPECT_NE(said.find("added"), std::string::npos) << said;
    }
    return home;
}

// Peers sending a person's name with wrong passwords as fast as they are
// answered, each password check a full one, once took every thread of the
// server (a known login went from 39 ms to seconds, a WSDL from 3 ms to half a
// second) and made it a gigabyte larger, 64 checks at once. Only a few checks
// now run at once, the logins beyond those the server can soon check are
// answered busy at once, and a login whose password the server knows and the
// requests of others are served as if the peers were not there.
TEST(QanServer, LoginsWithWrongPasswordsOverAndOverLeaveOthersServedAndTheServerItsSize)
{
    if (!libraryServiceInstalled())
        GTEST_SKIP() << "the library service (QanLbSpS) is not installed";
    qantest::registerComServer("QanPlatformSoap");
    const fs::path home = startedHomeWithPeople("flooded-home", 1);
    if (HasFailure())
        return;
    Server server(atFullCost(home));
    const std::string base = server.baseUrl();
    ASSERT_FALSE(base.empty()) << server.output();
    const std::string name = "person0", password = "password-of-0";
    ASSERT_TRUE(logsIn(base, name, password));

    // A known login and a request of the WSDL, a few times each.
    const auto measure = [&](std::vector<double>& logins, std::vector<double>& gets) {
        for (int i = 0; i < 8; ++i) {
            bool in = false;
            logins.push_back(msOf([&] { in = logsIn(base, name, password); }));
            EXPECT_TRUE(in) << i;
            std::string answer;
            gets.push_back(msOf([&] { answer = httpGet(base, "/QANLibrary.wsdl"); }));
            EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << i;
        }
    };
    std::vector<double> loginsAlone, getsAlone, loginsFlooded, getsFlooded;
    measure(loginsAlone, getsAlone);

    const std::size_t before = peakBytes(server.pid());
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0}, busy{0}, passed{0};
    std::vector<std::thread> peers;
    for (int p = 0; p < 64; ++p)
        peers.emplace_back([&, p] {
            for (int i = 0; !stop; ++i) {
                plat::Variant guess = sessionOf(name, "guess-" + std::to_string(p) + "-" + std::to_string(i));
                if (callLibrary(base, "Login", {&guess}) != S_OK)
                    continue;
                const LoginResult in = loginResultOf(guess);
                if (SUCCEEDED(in.failure))
                    ++passed;
                else if (in.error.find("The server is busy with other logins; try again.") != std::string::npos)
                    ++busy;
                else
                    ++refused;
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(2));   // every peer at it
    measure(loginsFlooded, getsFlooded);
    stop = true;
    for (std::thread& peer : peers)
        peer.join();
    const std::size_t grown = peakBytes(server.pid()) - before;
    std::printf("alone: a known login %.1f ms, a WSDL %.1f ms (medians); beside 64 peers guessing: %.1f ms, %.1f ms; "
                "%d guesses refused, %d answered busy; the server's peak grew by %zu MB\n",
                medianMs(loginsAlone), medianMs(getsAlone), medianMs(loginsFlooded), medianMs(getsFlooded),
                refused.load(), busy.load(), grown >> 20);
    EXPECT_EQ(passed, 0);
    EXPECT_GT(refused, 0);
    EXPECT_GT(busy, 0);
    EXPECT_LT(medianMs(loginsFlooded), 2500.0);   // 11 s when every guess was checked at once
    EXPECT_LT(grown, 600u << 20);                 // 2 GB then
    EXPECT_TRUE(logsIn(base, name, password));
    EXPECT_EQ(server.end(SIGINT), 0) << server.output();
}

// Thirty-two people logging in at once for the first time (as a load's
// clients do at its start), each password checked in full, all log in: none
// is answered busy for want of a place, which is answered at once. On a
// loaded machine the last of them may wait out a login's longest wait for
// its check (15 s, where two checks at once took a second each) and be
// answered busy then: they log in as they try again.
TEST(QanServer, ThirtyTwoFirstLoginsAtOnceAllLogIn)
{
    if (!libraryServiceInstalled())
        GTEST_SKIP() << "the library service (QanLbSpS) is not installed";
    qantest::registerComServer("QanPlatformSoap");
    // Thirty-two, or as many as a smaller machine's threads let wait for
    // their check at once in one library's lane.
    const int kPeople = std::min(32, plat::waitingPlacesOfALane());
    const fs::path home = startedHomeWithPeople("storm-home", kPeople);
    if (HasFailure())
        return;
    Server server(atFullCost(home));
    const std::string base = server.baseUrl();
    ASSERT_FALSE(base.empty()) << server.output();
    std::atomic<int> in{0}, busyAtOnce{0};
    std::vector<std::thread> people;
    for (int i = 0; i < kPeople; ++i)
        people.emplace_back([&, i] {
            for (int attempt = 0; attempt < 8; ++attempt) {
                plat::Variant session = sessionOf("person" + std::to_string(i), "password-of-" + std::to_string(i));
                const auto asked = std::chrono::steady_clock::now();
                if (callLibrary(base, "Login", {&session}) != S_OK)
                    return;
                const LoginResult answer = loginResultOf(session);
                if (answer.failure == S_OK && answer.loggedIn == 1) {
                    if (callLibrary(base, "Logout", {&session}) == S_OK)
                        ++in;
                    return;
                }
                if (answer.error.find("The server is busy with other logins; try again.") == std::string::npos)
                    return;   // refused
                if (std::chrono::steady_clock::now() - asked < std::chrono::seconds(10)) {
                    ++busyAtOnce;
                    return;
                }
            }
        });
    for (std::thread& person : people)
        person.join();
    EXPECT_EQ(busyAtOnce, 0) << "answered busy for want of a place";
    EXPECT_EQ(in, kPeople);
    EXPECT_EQ(server.end(SIGINT), 0) << server.output();
}

// Peers guessing passwords of the type-1 library's user and of the Holdfast
// administrator at once: the type-1 logins waited for their turn without end,
// so that they and the Holdfast ones held every thread of the server, and a
// WSDL, a known login and the first login to the Brixom library beside them
// waited for seconds. Every library's logins beyond those checked soon are
// answered busy now, all of them together hold no more than the places the
// server keeps for them, and two libraries' floods leave room for the login
// of the third (which places shared without a part kept answered busy).
TEST(QanServer, FloodsOfLoginsToTwoLibrariesLeaveTheThirdAndOthersServed)
{
    if (!libraryServiceInstalled())
        GTEST_SKIP() << "the library service (QanLbSpS) is not installed";
    qantest::registerComServer("QanPlatformSoap");
    Environment environment = atFullCost(qantest::freshFolder("flooded-libraries-home"));
    environment["QAN_HOLDFAST_ADMIN_PASSWORD"] = "three-libraries-secret";
    environment["QAN_BRIXOM_LIBRARY"] = "Plant";
    environment["QAN_VELCOR_SERVER"] = "groupware";
    environment["QAN_VELCOR_USER"] = "Ann Lee/Acme";
    environment["QAN_VELCOR_SHORT_NAME"] = "alee";
    environment["QAN_VELCOR_PASSWORD"] = "web-secret-1";
    Server server(environment);
    const std::string base = server.baseUrl();
    ASSERT_FALSE(base.empty()) << server.output();
    ASSERT_TRUE(logsIn(base, "admin", "three-libraries-secret"));

    const std::size_t before = peakBytes(server.pid());
    std::atomic<bool> stop{false};
    struct Flood {
        std::atomic<int> refused{0}, busy{0}, passed{0};
    } holdfast, velcor;
    std::vector<std::thread> peers;
    // More peers than the server has workers, three in four of them at the
    // type-1 library.
    const int kPeers = 2 * plat::defaultServingThreads();
    for (int p = 0; p < kPeers; ++p)
        peers.emplace_back([&, p] {
            const bool typeOne = p % 4 != 0;
            Flood& flood = typeOne ? velcor : holdfast;
            for (int i = 0; !stop; ++i) {
                const std::string guess = "guess-" + std::to_string(p) + "-" + std::to_string(i);
                plat::Variant session = typeOne ? velcorSession("alee", guess) : sessionOf("admin", guess);
                if (callLibrary(base, "Login", {&session}) != S_OK)
                    continue;
                const LoginResult in = loginResultOf(session);
                if (SUCCEEDED(in.failure))
                    ++flood.passed;
                else if (in.error.find("The server is busy with other logins; try again.") != std::string::npos)
                    ++flood.busy;
                else
                    ++flood.refused;
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(2));   // every peer at it
    std::vector<double> gets, known;
    for (int i = 0; i < 8; ++i) {
        std::string answer;
        gets.push_back(msOf([&] { answer = httpGet(base, "/QANLibrary.wsdl"); }));
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << i;
        bool in = false;
        known.push_back(msOf([&] { in = logsIn(base, "admin", "three-libraries-secret"); }));
        EXPECT_TRUE(in) << i;
    }
    // The Brixom library's first login, its password checked in full.
    plat::Variant plant = sessionOf("admin", "three-libraries-secret", "Plant");
    HRESULT called = E_FAIL;
    const double firstLogin = msOf([&] { called = callLibrary(base, "Login", {&plant}); });
    stop = true;
    for (std::thread& peer : peers)
        peer.join();
    const std::size_t grown = peakBytes(server.pid()) - before;
    std::printf("beside %d peers guessing the passwords of two libraries: a WSDL %.1f ms, a known login %.1f ms "
                "(medians), the third library's first login %.1f ms; Holdfast guesses %d refused, %d busy; type-1 "
                "guesses %d refused, %d busy; the server's peak grew by %zu MB\n",
                kPeers, medianMs(gets), medianMs(known), firstLogin, holdfast.refused.load(), holdfast.busy.load(),
                velcor.refused.load(), velcor.busy.load(), grown >> 20);
    ASSERT_EQ(called, S_OK);
    const LoginResult in = loginResultOf(plant);
    EXPECT_EQ(in.failure, S_OK) << (in.error.find("The server is busy") != std::string::npos ? "answered busy" : "refused");
    EXPECT_EQ(in.loggedIn, 1);
    for (const Flood* flood : {&holdfast, &velcor}) {
        EXPECT_EQ(flood->passed, 0);
        EXPECT_GT(flood->refused, 0);
        EXPECT_GT(flood->busy, 0);
    }
    // The times are the peers' volume of requests as much as the lanes' (with
    // every worker taken, at a load average of 50 on 15 cores, a WSDL took
    // 2.8 s, a known login 8 s and the third library's first login 4.4 s;
    // now 0.4 to 1.6 s, 3 to 6 s and 1 to 2.3 s): they are shown, not judged.
    EXPECT_LT(grown, 800u << 20);
    plat::Variant session = velcorSession("alee", "web-secret-1");
    ASSERT_EQ(callLibrary(base, "Login", {&session}), S_OK);
    EXPECT_EQ(loginResultOf(session).loggedIn, 1) << server.output();
    EXPECT_EQ(server.end(SIGINT), 0) << server.output();
}
