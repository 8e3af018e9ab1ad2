// services/cache/bench/cache_bench.cpp — first build passes of the
// cache-manager service (QanCaSrv), which gives each library a thread of its
// own: one library's pass alone, then ten libraries' passes at once in one
// service, each library new and alike (a Holdfast library with its menus),
// in one run. A program of figures, not in ctest:
//
//   QAN_CACHE_BENCH_MENUS=200 QAN_CACHE_BENCH_LIBRARIES=10 QAN_CACHE_BENCH_ROUNDS=3
//   build/release/bench/cache_bench
//
// (the settings given to the program's environment; their defaults shown).
// Each case writes the service's library list, starts the service and waits
// until every library's session log says its pass is done. Its figures:
// passes a second from the first pass started to the last done (without
// the service's start), the seconds from the start, the
// service's processor time over that time (the cores it used), with the load
// average of that moment; and the libraries' passes a second beside the one
// library's. Every library's menus must then be read from its cache.

#include "services/cache/caprc.h"
#include "services/cache/tests/cachelibrary.h"

#include "core/objects/variants/objvariant.h"
#include "library/cache/vyxcache.h"
#include "library/libmg.h"
#include "platform/registry.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/benchload.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kService = "ORVDMCacheManager";
constexpr const char* kPassStarted = "Cache build pass started.";
constexpr const char* kPassDone = "Cache build pass done.";

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

int setting(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// The processor seconds (user and system) a running process used so far.
double processorSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    double ticks = 0;
    // utime and stime: the 12th and 13th fields after the name.
    for (int n = 1; n <= 13 && fields >> field; ++n)
        if (n >= 12)
            ticks += std::stod(field);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Whether the library's session log tells of the pass's step.
bool logSays(const std::string& library, const char* step)
{
    std::ifstream in(qantest::dataHome() / "logs" / (std::string(kService) + "_" + library + "_1.log"));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find(step) != std::string::npos;
}

// New libraries, each with its menus, logged out again.
std::vector<std::string> makeLibraries(const std::string& prefix, int count, int menus)
{
    std::vector<std::string> names;
    for (int l = 0; l < count; ++l) {
        const std::string name = prefix + std::to_string(l);
        hf::CreateSettings settings;
        settings.adminUser = cachetest::kAdmin;
        settings.adminPassword = cachetest::kPassword;
        hf::Connection::createRepository(name, settings);
        auto lib = cachetest::libraryRecord(name);
        EXPECT_EQ(vyxlibmg_libraryLogin(lib.get(), 0, {}), S_OK) << name;
        EXPECT_EQ(vyxlibmg_libraryObjectActivate(lib.get(), 0, {}), S_OK) << name;
        utlVyxList list{};
        vyxdmobj_ObjectListCreate(&list, 0);
        for (int m = 0; m < menus; ++m) {
            auto menu = cachetest::menuNamed("menu" + std::to_string(m), "&Menu " + std::to_string(m));
            vyxdmobj_ObjectListAddObject(&list, reinterpret_cast<DmObj*>(menu.get()));
        }
        EXPECT_EQ(casrv::libraryObjectsPut(&list, lib.get()), S_OK) << name;
        vyxdmobj_ObjectListFree(&list);
        vyxlibmg_libraryLogout(lib.get());
        vyxdmobj_ClientLibFree(lib.get());
        names.push_back(name);
    }
    return names;
}

// The service's libraries, as qanserver gives them to the installed services.
void registerLibraries(const std::vector<std::string>& names)
{
    const std::string serviceKey = std::string("SOFTWARE\\ORV\\Tq5 Corvane\\") + kService;
    plat::regDeleteTree(HKEY_LOCAL_MACHINE, serviceKey.c_str());
    utlVyxList list{};
    std::vector<std::unique_ptr<ClientLib>> records;
    for (const std::string& name : names) {
        records.push_back(cachetest::libraryRecord(name));
        records.back()->dwFlags = kClientLibSaveLogin | kClientLibEnableLogging | kClientLibEnableVerboseLogging;
        records.back()->dwMaxLogFileSizeK = 4096;
        vyxutil_utlVyxListAdd(&list, records.back().get(), sizeof(ClientLib));
    }
    ASSERT_EQ(vyxlibmg_libraryListWriteToRegistry(HKEY_LOCAL_MACHINE, serviceKey.c_str(), &list), S_OK);
    vyxutil_utlVyxListFree(&list, nullptr, sizeof(ClientLib));
    for (const std::string& name : names) {
        HKEY key{};
        ASSERT_EQ(plat::regCreateKey(HKEY_LOCAL_MACHINE, (serviceKey + "\\Libraries\\" + name).c_str(),
                                     plat::KEY_ALL_ACCESS, &key, nullptr),
                  0u);
        const DWORD checkEvery = 1, noStartDelay = 0;
        plat::regSetValue(key, "CheckEverySecs", plat::REG_DWORD, &checkEvery, sizeof checkEvery);
        plat::regSetValue(key, "SessionStartDelayMs", plat::REG_DWORD, &noStartDelay, 4);
        plat::regCloseKey(key);
    }
}

struct CaseFigures {
    double seconds = 0;   // from the service's start to the last pass done
    double work = 0;      // from the first pass started to the last done
    double cores = 0;     // the service's processor time over seconds
};

CaseFigures runCase(const std::vector<std::string>& libraries, int menus)
{
    CaseFigures f;
    registerLibraries(libraries);
    if (::testing::Test::HasFatalFailure())
        return f;
    const auto start = Clock::now();
    qantest::Child service({QAN_CASRV}, qantest::environmentWith({{"QAN_SERVICE_NAME", kService}}));
    double firstStarted = -1;
    for (;;) {
        bool all = true;
        for (const std::string& name : libraries) {
            if (firstStarted < 0 && logSays(name, kPassStarted))
                firstStarted = secondsSince(start);
            all = all && logSays(name, kPassDone);
        }
        if (all)
            break;
        if (!service.endedHow().empty() || secondsSince(start) > 600) {
            ADD_FAILURE() << "the passes did not end; the service: " << service.endedHow() << "\n" << service.output();
            return f;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    f.seconds = secondsSince(start);
    f.work = f.seconds - std::max(0.0, firstStarted);
    f.cores = processorSeconds(service.pid()) / f.seconds;
    EXPECT_EQ(service.end(SIGTERM), 0);
    // What a desktop reads: every library's last menu, from its cache.
    for (const std::string& name : libraries) {
        auto menu = std::make_unique<MenuCfg>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(menu.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeMenuCfg,
                                  nullptr);
        const std::string last = "menu" + std::to_string(menus - 1);
        EXPECT_EQ(vyxcache_clientReadObject(reinterpret_cast<DmObj*>(menu.get()), name.c_str(),
                                            plat::computerName().c_str(), "", vyxDmObjTypeMenuCfg, last.c_str()),
                  S_OK)
            << name;
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(menu.get()));
    }
    return f;
}

TEST(CacheBench, TenLibrariesBesideOne)
{
    qantest::registerComServer("QanTrans");
    qantest::registerComServer("QanLibHf");
    const int menus = setting("QAN_CACHE_BENCH_MENUS", 200);
    const int libraries = setting("QAN_CACHE_BENCH_LIBRARIES", 10);
    const int rounds = setting("QAN_CACHE_BENCH_ROUNDS", 3);
    std::printf("a first build pass of libraries of %d menus each; each round runs the service on 1 new library, "
                "then on %d at once (a thread each); %ld processors online\n",
                menus, libraries, ::sysconf(_SC_NPROCESSORS_ONLN));
    for (int round = 1; round <= rounds; ++round) {
        const std::string prefix = "Bench" + std::to_string(round) + "_";
        const CaseFigures one = runCase(makeLibraries(prefix + "one", 1, menus), menus);
        ASSERT_FALSE(HasFailure());
        const CaseFigures many = runCase(makeLibraries(prefix + "many", libraries, menus), menus);
        ASSERT_FALSE(HasFailure());
        const double oneRate = 1 / one.work, manyRate = libraries / many.work;
        std::printf("round %d, %s: 1 library's pass %.2f s (%.2f s from the start, %.2f cores); %d libraries' "
                    "%.2f s (%.2f s, %.2f cores); %d libraries beside one: %.2fx the passes a second\n",
                    round, qantest::loadAverageText().c_str(), one.work, one.seconds, one.cores, libraries, many.work,
                    many.seconds, many.cores, libraries, manyRate / oneRate);
        std::fflush(stdout);
    }
}

} // namespace
