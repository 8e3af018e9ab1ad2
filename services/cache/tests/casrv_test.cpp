// services/cache/tests/casrv_test.cpp — the cache-manager service: its
// schedule rule, the library groups file with its stamp, the folder cache's
// access block and keys, build passes over a real Holdfast library, and the
// service program under the suite's service control, after whose pass a
// desktop reads a new menu from the rebuilt cache without the library; an
// output into another library cached without its login's password.

#include "services/cache/caprc.h"
#include "services/cache/tests/cachelibrary.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/session/foldersecurity.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/config.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/libmg.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "platform/system.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using cachetest::kAdmin;
using cachetest::kPassword;
using cachetest::libraryRecord;
using cachetest::menuNamed;
constexpr const char* kService = "ORVDMCacheManager";

template <class Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit = 25s)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// What a desktop reads of a menu: through the cache, as the desktop reads its menus.
HRESULT desktopReadsMenu(const std::string& library, const std::string& name, std::string* label = nullptr)
{
    auto menu = std::make_unique<MenuCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(menu.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeMenuCfg, nullptr);
    const HRESULT hr = vyxcache_clientReadObject(reinterpret_cast<DmObj*>(menu.get()), library.c_str(),
                                                 plat::computerName().c_str(), "", vyxDmObjTypeMenuCfg, name.c_str());
    if (SUCCEEDED(hr) && label)
        *label = menu->entries[0].achText;
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(menu.get()));
    return hr;
}

// One Holdfast library for the program, logged in as its administrator.
class CacheLibrary : public ::testing::Test {
public:
    static constexpr const char* kName = "CacheLib";
    static void SetUpTestSuite()
    {
        qantest::registerComServer("QanTrans");
        qantest::registerComServer("QanLibHf");
        hf::CreateSettings settings;
        settings.adminUser = kAdmin;
        settings.adminPassword = kPassword;
        hf::Connection::createRepository(kName, settings);
        lib_ = libraryRecord(kName).release();
        ASSERT_EQ(vyxlibmg_libraryLogin(lib_, 0, {}), S_OK);
        ASSERT_EQ(vyxlibmg_libraryObjectActivate(lib_, 0, {}), S_OK);
    }
    static void TearDownTestSuite()
    {
        vyxlibmg_libraryLogout(lib_);
        vyxdmobj_ClientLibFree(lib_);
        delete lib_;
    }

protected:
    static HRESULT store(DmObj* object)
    {
        utlVyxList list{};
        vyxdmobj_ObjectListCreate(&list, 0);
        vyxdmobj_ObjectListAddObject(&list, object);
        const HRESULT hr = casrv::libraryObjectsPut(&list, lib_);
        vyxdmobj_ObjectListFree(&list);
        return hr;
    }
    // A build pass with the items due at once (every item while the
    // library has no cache yet).
    static HRESULT passWithItemsDue(const std::vector<int>& items)
    {
        auto settings = std::make_unique<casrv::LibraryCacheSettings>();
        std::memset(static_cast<void*>(settings.get()), 0, sizeof *settings);
        casrv::initCacheCfg(&settings->cfg, vyxLibTypeHoldfastMgr);
        if (vyxcache_serverDoesLibraryDirExist(kName)) {
            auto cfg = std::make_unique<CacheCfg>();
            std::memset(static_cast<void*>(cfg.get()), 0, sizeof *cfg);
            casrv::libraryCacheCfgRead(cfg.get(), lib_, false);
            for (int item : items)
                cfg->aSchedule[item].lValue28 = casrv::kRebuildNow;
            if (const HRESULT hr = casrv::libraryCacheCfgWrite(cfg.get(), lib_, false); hr != S_OK)
                return hr;
        }
        return casrv::cacheFilesBuild(lib_, settings.get());
    }
    static ClientLib* lib_;
};
ClientLib* CacheLibrary::lib_ = nullptr;

} // namespace

// ---- the schedule --------------------------------------------------------------------------

TEST(CacheSchedule, DecidesAsTheTableSays)
{
    const std::int64_t now = 1'700'000'000;
    struct Case {
        const char* what;
        LONG inUse, count, unit, lastBuild;
        int rebuild;
    } cases[] = {
        {"asked for, never on schedule", 1, -100, 1, -1, 1},
        {"asked for, interval 0", 1, 0, 1, -1, 1},
        {"asked for, not in use", 0, 5, 2, -1, 1},
        {"never on schedule", 1, -100, 1, 100, 0},
        {"interval 0", 1, 0, 2, 100, 0},
        {"never built", 1, 5, 2, 0, 1},
        {"not in use", 0, 5, 2, static_cast<LONG>(now - 10000), 0},
        {"5 minutes, 299 s ago", 1, 5, 2, static_cast<LONG>(now - 299), 0},
        {"5 minutes, 300 s ago", 1, 5, 2, static_cast<LONG>(now - 300), 1},
        {"2 hours, 7199 s ago", 1, 2, 3, static_cast<LONG>(now - 7199), 0},
        {"1 day", 1, 1, 4, static_cast<LONG>(now - 86400), 1},
        {"1 week, a day short", 1, 1, 5, static_cast<LONG>(now - 6 * 86400), 0},
        {"1 month is 30 days", 1, 1, 6, static_cast<LONG>(now - 30 * 86400), 1},
        {"an unknown unit counts seconds", 1, 40, 9, static_cast<LONG>(now - 40), 1},
        {"an unknown unit, too early", 1, 40, 0, static_cast<LONG>(now - 39), 0},
    };
    for (const Case& c : cases) {
        CacheScheduleEntry item{};
        item.lEnabled = c.inUse;
        item.lValue8 = c.count;
        item.lValue12 = c.unit;
        item.lValue28 = c.lastBuild;
        EXPECT_EQ(casrv::cacheUpdateNeeded(item, now), c.rebuild) << c.what;
    }
}

TEST(CacheSchedule, TheItemTableNamesEveryItemInOrder)
{
    const casrv::CacheItemRow* rows = casrv::cacheItemTable();
    for (int i = 0; i < kCacheScheduleCount; ++i) {
        EXPECT_EQ(rows[i].item, i);
        EXPECT_GE(rows[i].count, 1) << i;
        for (int e = 0; e < rows[i].count; ++e)
            EXPECT_NE(rows[i].entries[e].procedure, nullptr) << i << "." << e;
    }
    EXPECT_EQ(rows[2].entries[0].objectType, 31);
    EXPECT_EQ(rows[2].entries[1].objectType, 30);
    EXPECT_EQ(rows[22].count, 7);
    EXPECT_EQ(rows[29].entries[4].objectType, 39);
}

// ---- the library groups file ----------------------------------------------------------------

namespace {

fs::path groupsFile() { return qantest::dataHome() / "QanCaSrv.ini"; }

void writeLibrarySection(const std::string& name, const char* user, const char* password)
{
    auto lib = libraryRecord(name, user, password);
    lib->dwFlags |= kClientLibAutoLogin | kClientLibDisabled;
    CVyxConfigIni ini(groupsFile().c_str());
    ini.SetSection(("Library_" + name).c_str());
    ASSERT_EQ(vyxlibmg_libraryWrite(lib.get(), &ini, 0), S_OK);
    vyxdmobj_ClientLibFree(lib.get());
}

void writeGroupsFile(const std::vector<std::pair<std::string, std::vector<std::string>>>& groups)
{
    fs::remove(groupsFile());
    std::ofstream(groupsFile()) << "";
    int g = 0;
    for (const auto& [group, libraries] : groups) {
        CVyxConfigIni ini(groupsFile().c_str());
        ini.SetSection("LibraryGroups");
        ini.Write(("Group" + std::to_string(g++)).c_str(), group.c_str());
        ini.SetSection(("LibraryGroup_" + group).c_str());
        int l = 0;
        for (const std::string& library : libraries)
            ini.Write(("Library" + std::to_string(l++)).c_str(), library.c_str());
    }
}

struct ListedLibrary {
    std::string name, user;
    DWORD flags = 0;
};

// The group's library list as a desktop reads it; nullopt when there is none.
std::optional<std::vector<ListedLibrary>> groupList(const std::string& group)
{
    utlVyxList libs{};
    if (FAILED(vyxcache_clientReadLibList(&libs, group.c_str(), plat::computerName().c_str(), "")))
        return std::nullopt;
    std::vector<ListedLibrary> out;
    for (DWORD i = 0; i < libs.dwNumInList; ++i) {
        const ClientLib& lib = vyxutil_utlVyxListItems<ClientLib>(libs)[i];
        char user[257] = {};
        vyxdmobj_SessionGetUserAndGroup(user, sizeof user, nullptr, 0, &lib.login);
        out.push_back({lib.login.hdr.achName, user, lib.dwFlags});
    }
    vyxdmobj_ClientLibListFree(&libs);
    return out;
}

// A group's library list, empty, in the server cache as another writer
// leaves it.
HRESULT writeEmptyGroup(const char* group)
{
    utlVyxList none{};
    vyxdmobj_ClientLibListCreate(&none, 0);
    const ClientCheck check{0, 2, 0};
    const HRESULT hr = vyxcache_serverWriteLibList(group, &none, &check, 0);
    vyxdmobj_ClientLibListFree(&none);
    return hr;
}

} // namespace

TEST(GroupsFile, ListsGroupsWithoutCredentialsAndStampsTheFile)
{
    writeGroupsFile({{"Eng", {"Pumps", "Missing"}}, {"Empty", {}}});
    writeLibrarySection("Pumps", "jsmith", "pump-secret-1");
    ASSERT_NE(fileText(groupsFile()).find("Library_Pumps"), std::string::npos);
    // A group that the file no longer names.
    ASSERT_EQ(writeEmptyGroup("Old"), S_OK);
    casrv::defaultFilesUpdate(false);
    auto eng = groupList("Eng");
    ASSERT_TRUE(eng);
    ASSERT_EQ(eng->size(), 1u) << "a library without a section is left out";
    EXPECT_EQ((*eng)[0].name, "Pumps");
    EXPECT_EQ((*eng)[0].user, "");
    EXPECT_EQ((*eng)[0].flags & (kClientLibAutoLogin | kClientLibSaveLogin | kClientLibDisabled), 0u);
    auto empty = groupList("Empty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(groupList("Old")) << "the list of a group no longer named is removed";
    EXPECT_EQ(desktopReadsMenu("", "mainmenu"), S_OK) << "the default menus";
    EXPECT_EQ(desktopReadsMenu("", "help"), S_OK);
    // The stamp is the file's own last-write time; credentials are gone from it.
    EXPECT_TRUE(casrv::groupsFileUnchanged(groupsFile().string()));
    EXPECT_EQ(fileText(groupsFile()).find("pump-secret-1"), std::string::npos);
    EXPECT_NE(fileText(groupsFile()).find("UpdateTimeLow"), std::string::npos);

    // Untouched: nothing is written, default menus included.
    const fs::path mainMenu = qantest::dataHome() / "daveruva" / "cache" / "menus" / "14_mainmenu.dat";
    ASSERT_TRUE(fs::exists(mainMenu));
    fs::remove(mainMenu);
    casrv::defaultFilesUpdate(false);
    EXPECT_FALSE(fs::exists(mainMenu));
    // Forced (the cache root was missing): everything again.
    casrv::defaultFilesUpdate(true);
    EXPECT_TRUE(fs::exists(mainMenu));

    // Edited: the next pass takes the change.
    std::this_thread::sleep_for(20ms);
    {
        CVyxConfigIni ini(groupsFile().c_str());
        ini.SetSection("LibraryGroups");
        ini.Write("Group2", "Late");
        ini.SetSection("LibraryGroup_Late");
        ini.Write("Library0", "Pumps");
    }
    EXPECT_FALSE(casrv::groupsFileUnchanged(groupsFile().string()));
    casrv::defaultFilesUpdate(false);
    auto late = groupList("Late");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->size(), 1u);
    EXPECT_TRUE(casrv::groupsFileUnchanged(groupsFile().string()));
}

// Without a groups file no group is known to be gone: the lists others
// wrote stay, and the default menus are written all the same.
TEST(GroupsFile, WithoutTheFileTheGroupsInTheCacheStay)
{
    fs::remove(groupsFile());
    ASSERT_EQ(writeEmptyGroup("Served"), S_OK);
    casrv::defaultFilesUpdate(false);
    EXPECT_TRUE(groupList("Served"));
    EXPECT_EQ(desktopReadsMenu("", "mainmenu"), S_OK);
}

// The library threads of the service share the file: their passes never
// leave it half written or lose a section.
TEST(GroupsFile, ConcurrentPassesKeepTheFileWhole)
{
    writeGroupsFile({{"A", {"LibA"}}, {"B", {"LibB"}}});
    writeLibrarySection("LibA", "ua", "secret-a");
    writeLibrarySection("LibB", "ub", "secret-b");
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([] {
            for (int n = 0; n < 5; ++n)
                casrv::defaultFilesUpdate(true);
        });
    for (std::thread& t : threads)
        t.join();
    const std::string text = fileText(groupsFile());
    for (const char* section : {"[LibraryGroups]", "[LibraryGroup_A]", "[LibraryGroup_B]", "[Library_LibA]",
                                "[Library_LibB]", "[Update]"})
        EXPECT_NE(text.find(section), std::string::npos) << section;
    EXPECT_TRUE(casrv::groupsFileUnchanged(groupsFile().string()));
    for (const char* group : {"A", "B"}) {
        auto list = groupList(group);
        ASSERT_TRUE(list) << group;
        EXPECT_EQ(list->size(), 1u) << group;
    }
    for (const auto& entry : fs::directory_iterator(qantest::dataHome()))
        EXPECT_NE(entry.path().extension(), ".tmp") << "a copy left behind: " << entry.path();
}

// ---- folders ---------------------------------------------------------------------------------

TEST(FolderCache, KeepsFortyAccessEntriesAndSendsTheRestToTheLibrary)
{
    for (DWORD n : {0u, 1u, 40u, 41u, 60u}) {
        utlVyxList access{};
        for (DWORD i = 0; i < n; ++i) {
            FolderAccessEntry entry{};
            entry.hdr.objType = i % 2 ? 30 : 31;
            std::snprintf(entry.hdr.achName, sizeof entry.hdr.achName, "user%u", i);
            entry.lLevel = 3;
            vyxutil_utlVyxListAdd(&access, &entry, sizeof entry);
        }
        auto folder = std::make_unique<CacheFolder>();
        std::memset(static_cast<void*>(folder.get()), 0, sizeof *folder);
        casrv::fillAccessBlock(folder.get(), &access);
        EXPECT_EQ(folder->dwAccessCount, std::min<DWORD>(n, 40)) << n;
        EXPECT_EQ((folder->bFlags & kCacheFolderAskLibrary) != 0, n > 40) << n;
        if (n > 1) {
            EXPECT_STREQ(folder->aAccess[0].achName, "user0");
            EXPECT_EQ(folder->aAccess[0].dwAccess, kAccessEntryKindUser | (3u << kAccessEntryLevelShift));
            EXPECT_EQ(folder->aAccess[1].dwAccess & kAccessEntryKindMask, kAccessEntryKindGroup);
        }
        vyxutil_utlVyxListFree(&access, nullptr, sizeof(FolderAccessEntry));
    }
}

TEST(FolderCache, AFolderLinkWithoutAKeyGetsOneFromTheTickCount)
{
    auto link = std::make_unique<FolderLink>();
    std::memset(static_cast<void*>(link.get()), 0, sizeof *link);
    bool made = false;
    const std::string key = casrv::folderLinkKey(link.get(), &made);
    EXPECT_TRUE(made);
    EXPECT_FALSE(key.empty());
    EXPECT_EQ(key.find_first_not_of("0123456789"), std::string::npos) << key;
    EXPECT_EQ(key, link->achText) << "kept in the link, to be written back";
    vyxutil_utlSafeStrcpy(link->achText, sizeof link->achText, "4711");
    EXPECT_EQ(casrv::folderLinkKey(link.get(), &made), "4711");
    EXPECT_FALSE(made);
}

// ---- passes over a real library ---------------------------------------------------------------

TEST_F(CacheLibrary, AFullPassThenAScheduledOneRebuildWhatChanged)
{
    auto tools = menuNamed("tools", "&Tools");
    ASSERT_EQ(store(reinterpret_cast<DmObj*>(tools.get())), S_OK);
    auto settings = std::make_unique<casrv::LibraryCacheSettings>();
    std::memset(static_cast<void*>(settings.get()), 0, sizeof *settings);
    casrv::initCacheCfg(&settings->cfg, vyxLibTypeHoldfastMgr);

    // The library's folder is missing: every item is rebuilt.
    ASSERT_FALSE(vyxcache_serverDoesLibraryDirExist(kName));
    EXPECT_EQ(casrv::cacheFilesBuild(lib_, settings.get()), S_OK);
    std::string label;
    EXPECT_EQ(desktopReadsMenu(kName, "tools", &label), S_OK);
    EXPECT_EQ(label, "&Tools");
    utlVyxList names{};
    ASSERT_EQ(vyxcache_clientReadObjectNamesList(&names, kName, plat::computerName().c_str(), "", vyxDmObjTypeMenuCfg),
              S_OK);
    ASSERT_EQ(names.dwNumInList, 1u);
    EXPECT_STREQ(vyxutil_utlVyxListItems<PartialObject>(names)[0].hdr.achName, "tools");
    EXPECT_STREQ(reinterpret_cast<const char*>(vyxutil_utlVyxListItems<PartialObject>(names)[0].summary), "&Tools")
        << "a menu's names list carries its display name";
    vyxdmobj_PartialObjectListFree(&names);

    // Every item, the skipped one too, is stamped in the library's copy.
    auto stamped = std::make_unique<CacheCfg>();
    std::memset(static_cast<void*>(stamped.get()), 0, sizeof *stamped);
    casrv::libraryCacheCfgRead(stamped.get(), lib_, false);
    const LONG firstPass = stamped->aSchedule[13].lValue28;
    EXPECT_GT(firstPass, 0);
    EXPECT_EQ(stamped->aSchedule[23].lValue28, firstPass);
    EXPECT_EQ(stamped->aSchedule[13].lValue32, firstPass);

    // An administrator asks for the menus at once; the property definitions
    // (an item in use) are due every second; another menu arrives.
    stamped->aSchedule[13].lValue28 = -1;
    stamped->aSchedule[0].lValue8 = 1;
    stamped->aSchedule[0].lValue12 = 1;
    ASSERT_EQ(casrv::libraryCacheCfgWrite(stamped.get(), lib_, false), S_OK);
    std::this_thread::sleep_for(1100ms);
    auto extra = menuNamed("extra", "E&xtra");
    ASSERT_EQ(store(reinterpret_cast<DmObj*>(extra.get())), S_OK);
    EXPECT_EQ(casrv::cacheFilesBuild(lib_, settings.get()), S_OK);
    EXPECT_EQ(desktopReadsMenu(kName, "extra", &label), S_OK);
    EXPECT_EQ(label, "E&xtra");
    casrv::libraryCacheCfgRead(stamped.get(), lib_, false);
    EXPECT_GT(stamped->aSchedule[13].lValue28, firstPass) << "the menus were rebuilt";
    EXPECT_GT(stamped->aSchedule[0].lValue28, firstPass) << "the property definitions were due";
    EXPECT_EQ(stamped->aSchedule[23].lValue28, firstPass) << "an item not due keeps its time";
    EXPECT_EQ(stamped->aSchedule[14].lValue28, firstPass) << "the views were not asked for";
}

// Saves that land while a pass runs are in the cache after the next pass:
// one that marks its item pending after the pass read the cache
// configuration it stamps another item in, and one made in the second the
// pass started, after the pass had read the objects (times are whole
// seconds).
TEST_F(CacheLibrary, ASaveMadeWhileAPassRunsReachesTheCacheAtTheNextPass)
{
    constexpr LONG kPut = 2;
    constexpr int kMenus = 13;
    std::vector<int> every(kCacheScheduleCount);
    for (int i = 0; i < kCacheScheduleCount; ++i)
        every[static_cast<std::size_t>(i)] = i;
    ASSERT_EQ(passWithItemsDue(every), S_OK);
    auto stored = [] {
        auto cfg = std::make_unique<CacheCfg>();
        std::memset(static_cast<void*>(cfg.get()), 0, sizeof *cfg);
        casrv::libraryCacheCfgRead(cfg.get(), lib_, false);
        return cfg;
    };

    // The pass reads its copy to stamp the item types; a menu is saved
    // through the configuration server meanwhile; the stamp is written.
    auto copy = stored();
    auto meanwhile = menuNamed("meanwhile", "&Meanwhile");
    ASSERT_EQ(casrv::cfgCommand(reinterpret_cast<DmObj*>(meanwhile.get()), lib_, kPut), S_OK);
    ASSERT_EQ(stored()->aSchedule[kMenus].lValue28, 0) << "the save marks the menus pending";
    copy->aSchedule[7].lValue28 = copy->aSchedule[7].lValue32 = static_cast<LONG>(std::time(nullptr));
    ASSERT_EQ(casrv::libraryCacheCfgWrite(copy.get(), lib_, false), S_OK);
    auto now = stored();
    EXPECT_EQ(now->aSchedule[kMenus].lValue28, 0) << "the stamp from the older copy keeps the mark";
    EXPECT_EQ(now->aSchedule[7].lValue32, copy->aSchedule[7].lValue32);
    ASSERT_EQ(passWithItemsDue({}), S_OK);
    EXPECT_EQ(desktopReadsMenu(kName, "meanwhile"), S_OK);

    // A menu whose store time is the menus' last build time.
    auto late = menuNamed("samesecond", "&Same second");
    ASSERT_EQ(casrv::cfgCommand(reinterpret_cast<DmObj*>(late.get()), lib_, kPut), S_OK);
    LONG storedAt = 0;
    casrv::ObjectSearch menus(lib_, vyxDmObjTypeMenuCfg, 100);
    while (menus.more() && storedAt == 0) {
        utlVyxList batch{};
        ASSERT_EQ(menus.next(&batch), S_OK);
        for (DWORD i = 0; i < batch.dwNumInList; ++i)
            if (std::string(vyxutil_utlVyxListItems<PartialObject>(batch)[i].hdr.achName) == "samesecond")
                storedAt = vyxutil_utlVyxListItems<PartialObject>(batch)[i].hdr.lStoreTime;
        vyxdmobj_PartialObjectListFree(&batch);
    }
    ASSERT_GT(storedAt, 0);
    auto cfg = stored();
    cfg->aSchedule[kMenus].lValue32 = storedAt;
    ASSERT_EQ(casrv::libraryCacheCfgWrite(cfg.get(), lib_, false), S_OK);
    ASSERT_EQ(stored()->aSchedule[kMenus].lValue28, 0);
    ASSERT_EQ(passWithItemsDue({}), S_OK);
    EXPECT_EQ(desktopReadsMenu(kName, "samesecond"), S_OK);
}

// A class linked to a state in the library: after the classes are rebuilt
// a desktop reads the states below the class from the cache.
TEST_F(CacheLibrary, TheStatesBelowAClassReachTheCacheWithIt)
{
    constexpr const char* kClass = "Ledger";
    constexpr const char* kState = "Booked";
    for (auto [kind, name] : {std::pair{vyxDmObjTypeClassCfg, kClass}, std::pair{vyxDmObjTypeStateCfg, kState}}) {
        DmObj* object = nullptr;
        ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, kind, nullptr), S_OK);
        vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, name);
        EXPECT_EQ(store(object), S_OK) << name;
        vyxdmobj_ObjectAllocFree(&object);
    }
    // The link, as the designer makes it: a link command (11, sub-code add).
    {
        constexpr LONG kCfgCmdLink = 11;
        constexpr LONG kLinkAdd = 3;
        constexpr std::size_t kCfgCmdSubCode = 1040;
        DmObj* link = nullptr;
        DmObj* command = nullptr;
        ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&link, vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgLink, nullptr), S_OK);
        ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&command, vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd, nullptr), S_OK);
        auto* path = reinterpret_cast<CfgLink*>(link);
        for (auto [kind, name] : {std::pair{vyxDmObjTypeClassCfg, kClass}, std::pair{vyxDmObjTypeStateCfg, kState}}) {
            DmObjHeader& node = path->aNodes[path->lNodeCount++];
            node.objType = kind;
            node.libType = vyxLibTypeHoldfastMgr;
            vyxutil_utlSafeStrcpy(node.achName, sizeof node.achName, name);
        }
        std::memcpy(reinterpret_cast<BYTE*>(command) + kCfgCmdOperation, &kCfgCmdLink, sizeof kCfgCmdLink);
        std::memcpy(reinterpret_cast<BYTE*>(command) + kCfgCmdSubCode, &kLinkAdd, sizeof kLinkAdd);
        EXPECT_EQ(vyxlbcmd_cmdProcessCfgCmd(link, reinterpret_cast<CfgCmd*>(command), {}, lib_), S_OK);
        vyxdmobj_ObjectAllocFree(&command);
        vyxdmobj_ObjectAllocFree(&link);
    }

    constexpr int kClassesItem = 7;
    EXPECT_EQ(passWithItemsDue({kClassesItem}), S_OK);

    auto below = std::make_unique<CfgLink>();
    std::memset(static_cast<void*>(below.get()), 0, sizeof *below);
    below->hdr.objType = vyxDmObjTypeCfgLink;
    below->aNodes[0].objType = vyxDmObjTypeClassCfg;
    vyxutil_utlSafeStrcpy(below->aNodes[0].achName, sizeof below->aNodes[0].achName, kClass);
    below->lNodeCount = 1;
    utlVyxList states{};
    ASSERT_EQ(vyxcache_clientReadCfgLinksList(&states, kName, plat::computerName().c_str(), "",
                                              reinterpret_cast<DmObj*>(below.get()), vyxDmObjTypeStateCfg, nullptr),
              S_OK);
    ASSERT_EQ(states.dwNumInList, 1u);
    EXPECT_STREQ(vyxutil_utlVyxListItems<PartialObject>(states)[0].hdr.achName, kState);
    vyxdmobj_PartialObjectListFree(&states);
}

fs::path sessionLog()
{
    return qantest::dataHome() / "logs" / (std::string(kService) + "_" + CacheLibrary::kName + "_1.log");
}

// The service program under the service control: after its pass a desktop
// reads the new menu from the rebuilt cache, the library not asked.
TEST_F(CacheLibrary, ADesktopReadsANewMenuFromTheRebuiltCache)
{
    auto fresh = menuNamed("freshmenu", "&Fresh");
    ASSERT_EQ(store(reinterpret_cast<DmObj*>(fresh.get())), S_OK);
    EXPECT_NE(desktopReadsMenu(kName, "freshmenu"), S_OK) << "not in the cache before the service's pass";

    // The service and its library, as an administrator sets them up.
    {
        qantest::Child install({QAN_CASRV, "-i"}, qantest::environmentWith({}));
        EXPECT_EQ(install.end(0), 0);
    }
    ASSERT_TRUE(plat::serviceExists(kService));
    const std::string serviceKey = std::string("SOFTWARE\\ORV\\Tq5 Corvane\\") + kService;
    // The record as qanserver gives it to the installed services: the
    // administrator's login kept, nothing more.
    auto record = libraryRecord(kName);
    record->dwFlags = kClientLibSaveLogin | kClientLibEnableLogging | kClientLibEnableVerboseLogging;
    record->dwMaxLogFileSizeK = 1024;
    utlVyxList list{};
    vyxutil_utlVyxListAdd(&list, record.get(), sizeof(ClientLib));
    ASSERT_EQ(vyxlibmg_libraryListWriteToRegistry(HKEY_LOCAL_MACHINE, serviceKey.c_str(), &list), S_OK);
    vyxutil_utlVyxListFree(&list, nullptr, sizeof(ClientLib));
    const DWORD checkEvery = 1;
    HKEY key{};
    ASSERT_EQ(plat::regCreateKey(HKEY_LOCAL_MACHINE, (serviceKey + "\\Libraries\\" + kName).c_str(),
                                 plat::KEY_ALL_ACCESS, &key, nullptr),
              0u);
    plat::regSetValue(key, "CheckEverySecs", plat::REG_DWORD, &checkEvery, sizeof checkEvery);
    // No reader of the status pipe waits for its first texts.
    const DWORD noStartDelay = 0;
    plat::regSetValue(key, "SessionStartDelayMs", plat::REG_DWORD, &noStartDelay, 4);
    plat::regCloseKey(key);

    // The designer's cache update asks for the menus at once.
    auto cfg = std::make_unique<CacheCfg>();
    std::memset(static_cast<void*>(cfg.get()), 0, sizeof *cfg);
    casrv::libraryCacheCfgRead(cfg.get(), lib_, false);
    cfg->aSchedule[13].lValue28 = -1;
    ASSERT_EQ(casrv::libraryCacheCfgWrite(cfg.get(), lib_, false), S_OK);

    {
        qantest::Child supervisor({QAN_SUPERVISOR, "run", kService}, qantest::environmentWith({}));
        EXPECT_TRUE(waitUntil([&] { return desktopReadsMenu(kName, "freshmenu") == S_OK; }))
            << supervisor.output() << fileText(sessionLog());
        ASSERT_EQ(plat::serviceControl(kService, plat::SERVICE_CONTROL_STOP, nullptr), 0u);
        EXPECT_FALSE(supervisor.waitFor("ended, exit 0", 30).empty()) << supervisor.output();
    }

    // The library cannot answer now; the desktop still reads the menu.
    const fs::path repository = qantest::dataHome() / "repositories" / kName;
    const fs::path away = repository.string() + ".away";
    ASSERT_TRUE(fs::exists(repository));
    fs::rename(repository, away);
    std::string label;
    EXPECT_EQ(desktopReadsMenu(kName, "freshmenu", &label), S_OK);
    EXPECT_EQ(label, "&Fresh");
    fs::rename(away, repository);

    const std::string log = fileText(sessionLog());
    EXPECT_EQ(log.find(kPassword), std::string::npos);
}

// An output into another library keeps its login's protected password in
// the library; the cache, which every client reads, holds none of it.
TEST_F(CacheLibrary, AnOutputIntoAnotherLibraryIsCachedWithoutItsPassword)
{
    auto output = std::make_unique<RenditionOutputCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(output.get()), vyxLibTypeHoldfastMgr,
                              vyxDmObjTypeRenditionOutputCfg, nullptr);
    vyxutil_utlSafeStrcpy(output->hdr.achName, sizeof output->hdr.achName, "ToArchive");
    output->dwFlags = 1;   // into a library
    RendOutputType1& out = output->output.type1;
    out.dwOptions = 1u << 1;   // another library, the source's profile values
    out.lDestinationKind = vyxLibTypeHoldfastMgr;
    vyxutil_utlSafeStrcpy(out.achName, sizeof out.achName, "Archive");
    vyxutil_utlSafeStrcpy(out.achText, sizeof out.achText, plat::computerName().c_str());
    LibSession login;
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&login), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
    vyxdmobj_SessionSetUserGroupPassword(&login, "archivist", nullptr, "archive-secret", 0);
    const std::string protectedPassword = login.holdfast.achPassword;
    ASSERT_FALSE(protectedPassword.empty());
    ASSERT_NE(protectedPassword, "archive-secret");
    vyxutil_utlSafeStrcpy(out.destination.kind3.achText1, sizeof out.destination.kind3.achText1, "archivist");
    vyxutil_utlSafeStrcpy(out.destination.kind3.achText2, sizeof out.destination.kind3.achText2,
                          protectedPassword.c_str());
    vyxutil_utlSafeStrcpy(out.destination.kind3.achName1, sizeof out.destination.kind3.achName1, "Archive");
    ASSERT_EQ(store(reinterpret_cast<DmObj*>(output.get())), S_OK);

    // The rendition configurations and their outputs rebuilt at once.
    ASSERT_EQ(passWithItemsDue({20}), S_OK);

    auto cached = std::make_unique<RenditionOutputCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(cached.get()), vyxLibTypeHoldfastMgr,
                              vyxDmObjTypeRenditionOutputCfg, nullptr);
    ASSERT_EQ(vyxcache_clientReadObject(reinterpret_cast<DmObj*>(cached.get()), kName, plat::computerName().c_str(), "",
                                        vyxDmObjTypeRenditionOutputCfg, "ToArchive"),
              S_OK);
    const RendDestination3& fromCache = cached->output.type1.destination.kind3;
    EXPECT_STREQ(fromCache.achText2, "") << "no password in the client cache";
    EXPECT_STREQ(fromCache.achText1, "archivist") << "the rest of the login is kept";
    EXPECT_STREQ(fromCache.achName1, "Archive");
    EXPECT_STREQ(cached->output.type1.achName, "Archive");
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(cached.get()));

    // The library itself still gives the password, in its protected form.
    utlVyxList list{};
    vyxdmobj_ObjectListCreate(&list, 0);
    auto wanted = std::make_unique<RenditionOutputCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(wanted.get()), vyxLibTypeHoldfastMgr,
                              vyxDmObjTypeRenditionOutputCfg, nullptr);
    vyxutil_utlSafeStrcpy(wanted->hdr.achName, sizeof wanted->hdr.achName, "ToArchive");
    vyxdmobj_ObjectListAddObject(&list, reinterpret_cast<DmObj*>(wanted.get()));
    ASSERT_EQ(casrv::libraryObjectsGet(&list, lib_), S_OK);
    ASSERT_EQ(list.dwNumInList, 1u);
    const auto* stored = static_cast<const RenditionOutputCfg*>(vyxutil_utlVyxListItem(&list, 0, kDmObjLargestSize));
    EXPECT_EQ(std::string(stored->output.type1.destination.kind3.achText2), protectedPassword);
    vyxdmobj_ObjectListFree(&list);
}

namespace {

// A configuration object of a kind with its name, for the library.
std::unique_ptr<BYTE[]> namedObject(LONG kind, const char* name)
{
    auto bytes = std::make_unique<BYTE[]>(kDmObjLargestSize);
    auto* object = reinterpret_cast<DmObj*>(bytes.get());
    vyxdmobj_ObjectInitialize(object, vyxLibTypeHoldfastMgr, kind, nullptr);
    vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, name);
    return bytes;
}

std::unique_ptr<CfgLink> linkAlong(std::initializer_list<std::pair<LONG, const char*>> path)
{
    auto link = std::make_unique<CfgLink>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(link.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgLink,
                              nullptr);
    for (const auto& [kind, name] : path) {
        DmObjHeader& node = link->aNodes[link->lNodeCount++];
        node.objType = kind;
        node.libType = vyxLibTypeHoldfastMgr;
        vyxutil_utlSafeStrcpy(node.achName, sizeof node.achName, name);
    }
    return link;
}

} // namespace

// A pass writes what the library links below each class: its states, and
// the action a user has for the class, which the client finds by command.
TEST_F(CacheLibrary, APassCachesTheLinksBelowAClassAndTheActionsOfItsUsers)
{
    auto state = namedObject(vyxDmObjTypeStateCfg, "Open");
    auto cls = namedObject(vyxDmObjTypeClassCfg, "Contract");
    auto action = namedObject(vyxDmObjTypeActionCfg, "Filing");
    reinterpret_cast<ActionCfg*>(action.get())->dwAction = 10;
    for (auto* object : {state.get(), cls.get(), action.get()})
        ASSERT_EQ(store(reinterpret_cast<DmObj*>(object)), S_OK);
    for (const auto& link : {linkAlong({{vyxDmObjTypeClassCfg, "Contract"}, {vyxDmObjTypeStateCfg, "Open"}}),
                             linkAlong({{vyxDmObjTypeClassCfg, "Contract"}, {vyxDmObjTypeActionCfg, "Filing"}}),
                             linkAlong({{vyxDmObjTypeClassCfg, "Contract"}, {vyxDmObjTypeActionCfg, "Filing"},
                                        {vyxDmObjTypeUserCfg, kAdmin}})})
        ASSERT_EQ(store(reinterpret_cast<DmObj*>(link.get())), S_OK);

    std::vector<int> every(kCacheScheduleCount);
    for (int i = 0; i < kCacheScheduleCount; ++i)
        every[static_cast<std::size_t>(i)] = i;
    ASSERT_EQ(passWithItemsDue(every), S_OK);

    const std::string machine = plat::computerName();
    auto classOnly = linkAlong({{vyxDmObjTypeClassCfg, "Contract"}});
    utlVyxList states{};
    ASSERT_EQ(vyxcache_clientReadCfgLinksList(&states, kName, machine.c_str(), "",
                                              reinterpret_cast<DmObj*>(classOnly.get()), vyxDmObjTypeStateCfg, nullptr),
              S_OK);
    ASSERT_EQ(states.dwNumInList, 1u);
    EXPECT_STREQ(vyxutil_utlVyxListItems<PartialObject>(states)[0].hdr.achName, "Open");
    vyxdmobj_PartialObjectListFree(&states);

    auto found = namedObject(vyxDmObjTypeActionCfg, "");
    ASSERT_EQ(vyxcache_clientReadGetActionCfg(reinterpret_cast<DmObj*>(found.get()), "Contract", kName, machine.c_str(),
                                              "", kAdmin, "", 10),
              S_OK);
    EXPECT_STREQ(reinterpret_cast<DmObj*>(found.get())->hdr.achName, "Filing");
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(found.get()));
}
