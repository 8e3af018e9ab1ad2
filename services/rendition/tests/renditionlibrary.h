// services/rendition/tests/renditionlibrary.h — what the rendition
// service's end-to-end tests share: a qanserver serving the test's
// libraries, the configurations they fill in, the service's library and the
// supervisor that runs it, and the looks into the queue and the session log.
#pragma once

#include "services/plugins/tests/xmllibrary.h"

#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/session/session.h"
#include "platform/registry.h"
#include "tests/support/childprocess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <thread>

namespace rendtest {

using namespace xmltest;
using namespace std::chrono_literals;


inline constexpr const char* kService = "ORVDMRenditionManager";
inline constexpr LONG kRender = 35, kCheckout = 11, kCheckin = 10, kDelete = 18;
inline constexpr std::size_t kArgs = 3828;

// Waits for what the service does, as long as a loaded machine may take: a
// request the service meets again is tried at its next cycle over the
// queue, and a cycle over a test's few requests, each read, locked and
// written through the library server, took some 4 s on two loaded cores,
// and a wait of 25 s for the next cycle ran out at a load of 77.
template <class Condition>
inline bool eventually(Condition condition, std::chrono::milliseconds limit = 120s)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

inline std::string fileText(const fs::path& p) { return fs::is_regular_file(p) ? readAll(p) : std::string("<none>"); }

// A program file that runs a shell script.
inline fs::path writeScript(const std::string& name, const std::string& body)
{
    const fs::path path = qantest::freshFolder("rendition-plugin-" + name) / (name + ".sh");
    writeText(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
}

// A rendition configuration of a type, its plug-in callbacks by slot.
inline void addRendition(XmlLibrary& l, const std::string& name, LONG type, const std::string& processingPlugin = {},
                  const std::function<void(RenditionCfg&)>& more = {})
{
    Cfg c(vyxDmObjTypeRenditionCfg, name);
    auto& r = c.as<RenditionCfg>();
    r.dwType = static_cast<DWORD>(type);
    put(r.names2[0], processingPlugin);
    if (more)
        more(r);
    l.store(c);
}

inline void addFolderOutput(XmlLibrary& l, const std::string& name, const std::string& folder)
{
    Cfg c(vyxDmObjTypeRenditionOutputCfg, name);
    auto& o = c.as<RenditionOutputCfg>();
    o.dwFlags = 2;
    put(o.output.achPath, folder);
    l.store(c);
}

// A library output: this library (as a rendition of the source) or another
// one of this machine with its login, cached without the login's password.
inline void addLibraryOutput(XmlLibrary& l, const std::string& name, const std::string& otherLibrary = {},
                             const std::function<void(RenditionOutputCfg&)>& more = {})
{
    Cfg c(vyxDmObjTypeRenditionOutputCfg, name);
    auto& o = c.as<RenditionOutputCfg>();
    o.dwFlags = 1;
    auto& out = o.output.type1;
    out.dwOptions = 1u << 1;   // the source's profile values
    if (more)
        more(o);
    if (otherLibrary.empty()) {
        out.dwOptions |= 1u;
    } else {
        out.lDestinationKind = vyxLibTypeHoldfastMgr;
        put(out.achName, otherLibrary);
        put(out.achText, plat::computerName());
        LibSession login;
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&login), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
        vyxdmobj_SessionSetUserGroupPassword(&login, kAdmin, nullptr, kPassword, 0);
        put(out.destination.kind3.achText1, kAdmin);
        put(out.destination.kind3.achText2, std::string(login.holdfast.achPassword));
        put(out.destination.kind3.achName1, otherLibrary);
    }
    l.store(c);
    if (!otherLibrary.empty()) {
        // The cache holds it as the cache service writes it, without the
        // login's password: the service has to read it from the library.
        vyxdmobj_RendOutputClearPassword(&out);
        ASSERT_EQ(vyxcache_serverWriteObject(c.object, l.name().c_str(), &kNeverCheck, 0), S_OK);
    }
}

// A configuration link down the path of kinds and names, stored in the library.
inline void linkPath(XmlLibrary& l, std::initializer_list<std::pair<LONG, std::string>> path)
{
    std::string name;
    for (const auto& node : path)
        name += (name.empty() ? "" : ".") + node.second;
    Cfg c(vyxDmObjTypeCfgLink, name);
    auto& link = c.as<CfgLink>();
    for (const auto& [kind, nodeName] : path) {
        link.aNodes[link.lNodeCount].objType = kind;
        link.aNodes[link.lNodeCount].libType = vyxLibTypeHoldfastMgr;
        put(link.aNodes[link.lNodeCount++].achName, nodeName);
    }
    cdtwstest::writeObject(l.driver(), c.object);
}

inline void link(XmlLibrary& l, LONG parentKind, const std::string& parent, LONG childKind, const std::string& child)
{
    linkPath(l, {{parentKind, parent}, {childKind, child}});
}

// A service plug-in run as a program (with its request file).
inline void addSleeperPlugin(XmlLibrary& l, const std::string& name, const fs::path& program)
{
    Cfg c(vyxDmObjTypePluginCfg, name);
    auto& p = c.as<PluginCfg>();
    p.dwFlags = 3;
    PluginFileEntry file{};
    file.dwFlags = (1u << 1) | (1u << 2);   // run it, as a program
    put(file.achText1, program.string());
    vyxutil_utlVyxListAdd(&p.files, &file, sizeof file);
    l.store(c);
}

// The render command (35) for the documents, as a check-in whose action
// asks for a rendition runs it.
inline HRESULT render(XmlLibrary& l, const DocId& id, const std::string& cfgName, LONG processAfter = 0)
{
    cdtwstest::Command cmd(kRender);
    RendRequest request{};
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&request), vyxLibTypeHoldfastMgr, vyxDmObjTypeRendRequest,
                              nullptr);
    request.lValue3 = 5;
    put(request.achName3, cfgName);
    request.lValue2 = processAfter;
    request.lValue1 = static_cast<LONG>(std::time(nullptr));
    std::memcpy(cmd.text(kArgs), &request, sizeof request);
    utlVyxList ids{};
    vyxdmobj_DocIdListAddObject(&ids, &id);
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(&ids, cmd.cmd(), nullptr, 0, {}, l.lib());
    vyxdmobj_DocIdListFree(&ids);
    return hr;
}

inline HRESULT runCmd(XmlLibrary& l, cdtwstest::Command& cmd, utlVyxList* ids = nullptr)
{
    return vyxlbcmd_cmdProcessDocumentCmd(ids, cmd.cmd(), nullptr, 0, {}, l.lib());
}


// The session log of a service (the rendition service unless named) for the library.
inline std::string sessionLog(const std::string& library, const std::string& service = kService)
{
    return fileText(qantest::dataHome() / "logs" / (service + "_" + library + "_1.log"));
}

// The library in a service's list (the rendition service unless named),
// reached through the library server at the address.
inline void serveLibrary(const XmlLibrary& l, const std::string& url, const std::string& service = kService)
{
    const std::string serviceKey = std::string("SOFTWARE\\ORV\\Tq5 Corvane\\") + service;
    plat::regDeleteTree(HKEY_LOCAL_MACHINE, serviceKey.c_str());
    ClientLib record;
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    for (LibSession* s : {&record.login, &record.session}) {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
        put(s->hdr.achName, l.name());
        put(s->achVyxLibraryMachine, plat::computerName());
        put(s->holdfast.achLibrarySystem, l.name());
        put(s->achSOAPServerURL, url);
    }
    vyxdmobj_SessionSetUserGroupPassword(&record.login, kAdmin, nullptr, kPassword, 0);
    record.dwFlags = kClientLibSaveLogin | kClientLibEnableLogging | kClientLibEnableVerboseLogging;
    record.dwMaxLogFileSizeK = 4096;
    utlVyxList list{};
    vyxutil_utlVyxListAdd(&list, &record, sizeof record);
    ASSERT_EQ(vyxlibmg_libraryListWriteToRegistry(HKEY_LOCAL_MACHINE, serviceKey.c_str(), &list), S_OK);
    vyxutil_utlVyxListFree(&list, nullptr, sizeof(ClientLib));
    HKEY key{};
    const std::string libKey = serviceKey + "\\Libraries\\" + l.name();
    ASSERT_EQ(plat::regCreateKey(HKEY_LOCAL_MACHINE, libKey.c_str(), plat::KEY_ALL_ACCESS, &key, nullptr), 0u);
    const DWORD one = 1;
    plat::regSetValue(key, "Sessions", plat::REG_DWORD, &one, 4);
    plat::regSetValue(key, "CheckEverySecs", plat::REG_DWORD, &one, 4);
    // No reader of the status pipe waits for its first texts.
    const DWORD noStartDelay = 0;
    plat::regSetValue(key, "SessionStartDelayMs", plat::REG_DWORD, &noStartDelay, 4);
    plat::regCloseKey(key);
}


// The library server on the test's data home: its address.
class Server {
public:
    Server()
        : child_({plat::moduleFolder() + "/qanserver"},
                 qantest::environmentWith({{"QAN_HOME", qantest::dataHome().string()},
                                           {"QAN_LISTENER_PORT", "0"},
                                           {"QAN_LISTENER_ADDRESS", "127.0.0.1"},
                                           {"QAN_HOLDFAST_ADMIN_USER", kAdmin},
                                           {"QAN_HOLDFAST_ADMIN_PASSWORD", kPassword}}))
    {
        url_ = child_.waitFor("listening on (http://[0-9.:]+)/ ", 240);
        for (const char* module : {"QanPlatformSoap", "QanTrans", "QanLbSpC", "QanCaMgr", "QanCaSpC"})
            qantest::registerComServer(module);
    }
    const std::string& url() const { return url_; }
    std::string output() { return child_.output(); }

private:
    qantest::Child child_;
    std::string url_;
};

// The service installed and run by the supervisor; its process id.
class Supervised {
public:
    explicit Supervised(const std::vector<std::pair<std::string, std::string>>& environment = {})
        : child_({plat::moduleFolder() + "/qansvc", "run", kService}, qantest::environmentWith(environment))
    {
        pid_ = child_.waitFor(std::string(kService) + " started, pid ([0-9]+)");
    }
    ~Supervised()
    {
        child_.signal(SIGINT);
        child_.end(0);
    }
    static void install()
    {
        qantest::Child install({plat::moduleFolder() + "/QanRnSrv", "-i"}, qantest::environmentWith({}));
        EXPECT_EQ(install.end(0), 0) << install.output();
    }
    int pid() const { return pid_.empty() ? 0 : std::stoi(pid_); }
    qantest::Child& child() { return child_; }
    std::string output() { return child_.output(); }

private:
    qantest::Child child_;
    std::string pid_;
};

// The requests of a kind in the library.
inline DWORD requestsOf(XmlLibrary& l, LONG kind, LONG selector, LONG member)
{
    DWORD n = 0;
    for (const LONG pass : {3}) {   // every request, whatever its state and time
        Cfg search(vyxDmObjTypeVyxSearch, "");
        auto& s = search.as<VyxSearch>();
        s.lSearchType = 1;
        s.lSubType = selector;
        s.lObjKind = kind;
        s.lLimit2 = 100;
        s.dwCriteriaFlags = static_cast<DWORD>(member);
        std::memcpy(reinterpret_cast<BYTE*>(&s) + 1844, &pass, sizeof pass);
        utlVyxList found{};
        vyxlbcmd_cmdProcessCfgSearch(&found, &s, {}, l.lib());
        n += vyxutil_utlVyxListHeldCount(&found, 912);
        vyxutil_utlVyxListFree(&found, nullptr, 912);
    }
    return n;
}

// The rendition requests of the library.
inline DWORD queuedRequests(XmlLibrary& l) { return requestsOf(l, vyxDmObjTypeRendRequest, 6, 3); }

// The requests of a kind (records of that size) as stored.
inline std::vector<std::vector<BYTE>> storedRequestsOf(XmlLibrary& l, LONG kind, std::size_t size, LONG selector,
                                                      LONG member)
{
    std::vector<std::vector<BYTE>> out;
    Cfg search(vyxDmObjTypeVyxSearch, "");
    auto& s = search.as<VyxSearch>();
    s.lSearchType = 1;
    s.lSubType = selector;
    s.lObjKind = kind;
    s.lLimit2 = 100;
    s.dwCriteriaFlags = static_cast<DWORD>(member);
    const LONG every = 3;   // every request, whatever its state and time
    std::memcpy(reinterpret_cast<BYTE*>(&s) + 1844, &every, sizeof every);
    utlVyxList found{};
    vyxlbcmd_cmdProcessCfgSearch(&found, &s, {}, l.lib());
    for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&found, 912); ++i) {
        const auto* entry = static_cast<const BYTE*>(vyxutil_utlVyxListItem(&found, i, 912));
        Cfg request(kind, "");
        std::memcpy(reinterpret_cast<BYTE*>(request.object) + 500, entry + 160, sizeof(DocId));
        put(request.object->hdr.achShortId, std::string(reinterpret_cast<const char*>(entry) + 65));
        Cfg command(vyxDmObjTypeCfgCmd, "");
        const LONG read = 1;
        std::memcpy(reinterpret_cast<BYTE*>(command.object) + kCfgCmdOperation, &read, sizeof read);
        if (vyxlbcmd_cmdProcessCfgCmd(request.object, reinterpret_cast<CfgCmd*>(command.object), {}, l.lib()) == S_OK) {
            const auto* bytes = reinterpret_cast<const BYTE*>(request.object);
            out.emplace_back(bytes, bytes + size);
        }
    }
    vyxutil_utlVyxListFree(&found, nullptr, 912);
    return out;
}

// The rendition requests of the library as stored.
inline std::vector<RendRequest> storedRequests(XmlLibrary& l)
{
    std::vector<RendRequest> out;
    for (const auto& bytes : storedRequestsOf(l, vyxDmObjTypeRendRequest, sizeof(RendRequest), 6, 3))
        out.push_back(*reinterpret_cast<const RendRequest*>(bytes.data()));
    return out;
}

} // namespace rendtest
