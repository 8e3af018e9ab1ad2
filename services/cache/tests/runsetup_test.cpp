// services/cache/tests/runsetup_test.cpp — the cache manager as `make run`
// sets it up on a new machine: installed before qanserver's first start,
// which gives it the new library, and run under the suite's service
// control with no other settings. Its first pass rebuilds the whole cache
// of the library; what a desktop reads from it afterwards is what the first
// start gave it: the library group, the menus before and after a login,
// the client configuration, the search forms and the views it names.

#include "services/cache/caprc.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "library/libmg.h"
#include "platform/module.h"
#include "platform/service.h"
#include "platform/system.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kService = "ORVDMCacheManager";
constexpr const char* kLibrary = "Default";
constexpr const char* kAdmin = "admin";
constexpr const char* kPassword = "run-setup-secret";

std::string field(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

// What a desktop reads of the server cache, object by object: the bytes of
// each record, keyed by where the desktop finds it.
class DesktopReads {
public:
    explicit DesktopReads(const std::string& url) : url_(url)
    {
        readLibraryGroup();
        for (const char* menu : {"mainmenu", "library", "help"})
            readMenu("", menu);
        std::vector<BYTE> client = read(kLibrary, vyxDmObjTypeClientCfg, "Default Template", sizeof(ClientCfg));
        if (client.empty())
            return;
        const auto* c = reinterpret_cast<const ClientCfg*>(client.data());
        for (const auto* slot : {c->achText40, c->achText41, c->achText42, c->achText47, c->achText48})
            if (const std::string name = field(slot, 65); !name.empty())
                readMenu(kLibrary, name);
        read(kLibrary, vyxDmObjTypeSearchCfg, field(c->achText90, sizeof c->achText90), sizeof(SearchCfg));
        read(kLibrary, vyxDmObjTypeViewCfg, field(c->achText80, sizeof c->achText80), sizeof(ViewCfg));
        for (const ClientTextEntry& e : c->texts91)
            if (e.achText[0])
                read(kLibrary, vyxDmObjTypeSearchCfg, field(e.achText, sizeof e.achText), sizeof(SearchCfg));
        for (const ClientTextEntry& e : c->texts81)
            if (e.achText[0])
                read(kLibrary, vyxDmObjTypeViewCfg, field(e.achText, sizeof e.achText), sizeof(ViewCfg));
    }

    // Where each record was found; "missing" for what could not be read.
    std::map<std::string, std::vector<BYTE>> records;

    // The labels of the menu's entries.
    std::vector<std::string> labels(const std::string& key) const
    {
        std::vector<std::string> out;
        const auto at = records.find(key);
        if (at == records.end() || at->second.size() < sizeof(MenuCfg))
            return out;
        const auto* menu = reinterpret_cast<const MenuCfg*>(at->second.data());
        for (LONG i = 0; i < menu->lEntryCount && i < static_cast<LONG>(kMenuEntryCount); ++i)
            out.push_back(field(menu->entries[i].achText, sizeof menu->entries[i].achText));
        return out;
    }

private:
    std::vector<BYTE> read(const std::string& library, LONG kind, const std::string& name, std::size_t size)
    {
        const std::string key = (library.empty() ? std::string("(no library)") : library) + " " +
                                std::to_string(kind) + " " + name;
        auto bytes = std::make_unique<BYTE[]>(kDmObjLargestSize);
        std::memset(bytes.get(), 0, kDmObjLargestSize);
        auto* object = reinterpret_cast<DmObj*>(bytes.get());
        vyxdmobj_ObjectInitialize(object, vyxLibTypeHoldfastMgr, kind, nullptr);
        const HRESULT hr = vyxcache_clientReadObject(object, library.c_str(), plat::computerName().c_str(),
                                                     url_.c_str(), kind, name.c_str());
        std::vector<BYTE> out;
        if (hr == S_OK)
            out.assign(bytes.get(), bytes.get() + size);
        records[key] = out.empty() ? std::vector<BYTE>{'m', 'i', 's', 's', 'i', 'n', 'g'} : out;
        vyxdmobj_ObjectFree(object);
        return out;
    }
    // The menu and, below it, its submenus, where the desktop reads them.
    void readMenu(const std::string& library, const std::string& name, int depth = 0)
    {
        const std::vector<BYTE> bytes = read(library, vyxDmObjTypeMenuCfg, name, sizeof(MenuCfg));
        if (bytes.empty() || depth > 2)
            return;
        const auto* menu = reinterpret_cast<const MenuCfg*>(bytes.data());
        for (LONG i = 0; i < menu->lEntryCount && i < static_cast<LONG>(kMenuEntryCount); ++i)
            if (menu->entries[i].lType == 2)
                readMenu(library, field(menu->entries[i].area.achText100, sizeof menu->entries[i].area.achText100),
                         depth + 1);
    }
    void readLibraryGroup()
    {
        utlVyxList libs{};
        std::string listed;
        if (vyxcache_clientReadLibList(&libs, kLibrary, plat::computerName().c_str(), "") == S_OK)
            for (DWORD i = 0; i < libs.dwNumInList; ++i) {
                const ClientLib& lib = vyxutil_utlVyxListItems<ClientLib>(libs)[i];
                listed += field(lib.login.hdr.achName, sizeof lib.login.hdr.achName) + " at " +
                          field(lib.login.achSOAPServerURL, sizeof lib.login.achSOAPServerURL) + ";";
            }
        vyxdmobj_ClientLibListFree(&libs);
        records["library group"] = std::vector<BYTE>(listed.begin(), listed.end());
    }

    std::string url_;
};

// The library's cache configuration of this machine, as the cache manager
// stamps it, read with the administrator's login; null when it cannot be.
std::unique_ptr<CacheCfg> stampedCacheCfg()
{
    auto lib = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    for (LibSession* s : {&lib->login, &lib->session}) {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
        vyxutil_utlSafeStrcpy(s->hdr.achName, sizeof s->hdr.achName, kLibrary);
        vyxutil_utlSafeStrcpy(s->achVyxLibraryMachine, sizeof s->achVyxLibraryMachine, plat::computerName().c_str());
        vyxutil_utlSafeStrcpy(s->holdfast.achLibrarySystem, sizeof s->holdfast.achLibrarySystem, kLibrary);
    }
    vyxdmobj_SessionSetUserGroupPassword(&lib->login, kAdmin, nullptr, kPassword, 0);
    std::unique_ptr<CacheCfg> cfg;
    if (vyxlibmg_libraryLogin(lib.get(), 0, {}) == S_OK && vyxlibmg_libraryObjectActivate(lib.get(), 0, {}) == S_OK) {
        cfg = std::make_unique<CacheCfg>();
        std::memset(static_cast<void*>(cfg.get()), 0, sizeof *cfg);
        casrv::libraryCacheCfgRead(cfg.get(), lib.get(), false);
    }
    vyxlibmg_libraryLogout(lib.get());
    vyxdmobj_ClientLibFree(lib.get());
    return cfg;
}

// The offset of the first byte in which the records differ; -1 when equal.
long firstDifference(const std::vector<BYTE>& a, const std::vector<BYTE>& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(n);
}

bool passDone()
{
    const std::unique_ptr<CacheCfg> cfg = stampedCacheCfg();
    return cfg && cfg->aSchedule[kCacheScheduleCount - 1].lValue28 > 0;
}

} // namespace

TEST(RunSetUp, TheCacheManagersFirstPassKeepsWhatTheDesktopHad)
{
    qantest::registerComServer("QanTrans");
    qantest::registerComServer("QanLibHf");
    const auto environment = qantest::environmentWith({{"QAN_HOME", qantest::dataHome().string()}});
    {
        qantest::Child install({QAN_CASRV, "-i"}, environment);
        ASSERT_EQ(install.end(0), 0) << install.output();
    }
    qantest::Child server({plat::moduleFolder() + "/qanserver"},
                          qantest::environmentWith(
                              qantest::servedLibrarySettings(qantest::dataHome().string(), kAdmin, kPassword)));
    const std::string url = server.waitFor("listening on (http://[0-9.:]+)/ ", 300);
    ASSERT_FALSE(url.empty()) << server.output();
    EXPECT_NE(server.output().find(std::string("the services ") + kService), std::string::npos)
        << "the first start gives the installed cache manager the library:\n"
        << server.output();

    const DesktopReads before(url);
    EXPECT_EQ(before.labels("Default 20 mainmenu"), (std::vector<std::string>{"&Documents", "&Folders", "&Library", "&Help"}))
        << "a logged-in desktop shows the library's menus";
    EXPECT_EQ(before.labels("(no library) 20 mainmenu").size(), 2u) << "the menus before a login";
    ASSERT_FALSE(passDone());

    {
        qantest::Child supervisor({plat::moduleFolder() + "/qansvc", "run", kService}, environment);
        EXPECT_TRUE([&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!passDone()) {
                if (std::chrono::steady_clock::now() > until)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
            return true;
        }()) << supervisor.output();
        ASSERT_EQ(plat::serviceControl(kService, plat::SERVICE_CONTROL_STOP, nullptr), 0u);
        EXPECT_FALSE(supervisor.waitFor("ended, exit 0", 60).empty()) << supervisor.output();
    }

    const DesktopReads after(url);
    for (const auto& [where, bytes] : before.records) {
        const auto found = after.records.find(where);
        ASSERT_NE(found, after.records.end()) << where;
        EXPECT_NE(bytes, std::vector<BYTE>({'m', 'i', 's', 's', 'i', 'n', 'g'})) << where << " after the first start";
        EXPECT_EQ(firstDifference(found->second, bytes), -1) << where << " after the pass";
    }
    EXPECT_EQ(after.records.size(), before.records.size());
    EXPECT_EQ(server.end(SIGINT), 0) << server.output();
}
