// services/notification/tests/e2e/notify_idle_test.cpp — the notification
// service idle on a local library whose administrator's password is hashed
// at the cost a real library has: each look at the empty queue logs in and
// out again, and costs the service less processor time than one login that
// verifies the password in full (it cost two of them and more: the login,
// and the driver's connection after it); and ten sessions starting together,
// each of which goes on to look at the queue.

#include "core/util/safestring.h"
#include "library/libmg.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kIdleService = "ORVDMNotificationManager";
constexpr const char* kIdleLibrary = "Quiet";
constexpr const char* kIdleAdmin = "admin";
constexpr const char* kIdlePassword = "quiet-admin-secret";
constexpr const char* kLookLine = "Querying the library for requests.";

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The processor time a process has used so far (user and system).
double processCpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    // After the name: state is the 1st field, utime the 12th and stime the 13th.
    for (int n = 1; n <= 13 && fields >> field; ++n) {
        if (n == 12)
            user = std::stoull(field);
        if (n == 13)
            system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::size_t looksLogged(const char* library = kIdleLibrary, int session = 1)
{
    const std::string log = qantest::fileContent(qantest::dataHome() / "logs"
                                                 / (std::string(kIdleService) + "_" + library + "_"
                                                    + std::to_string(session) + ".log"));
    std::size_t n = 0;
    for (auto at = log.find(kLookLine); at != std::string::npos; at = log.find(kLookLine, at + 1))
        ++n;
    return n;
}

bool waitForLooks(std::size_t looks, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (looksLogged() < looks) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

void setLibraryDword(const std::string& key, const char* name, DWORD value)
{
    plat::RegistryKey k{};
    ASSERT_EQ(plat::regCreateKey(HKEY_LOCAL_MACHINE, key.c_str(), plat::KEY_ALL_ACCESS, &k, nullptr), 0u);
    plat::regSetValue(k, name, plat::REG_DWORD, &value, sizeof value);
    plat::regCloseKey(k);
}

// A library whose administrator's password is hashed at the cost a real
// library has; the processor time of one login that verifies it in full.
double libraryWithRealPassword(const char* library)
{
    const qantest::ScopedEnvironment realCost("QAN_PASSWORD_HASH_COST", "interactive");
    hf::Connection::createRepository(library, {kIdleAdmin, kIdlePassword});
    hf::Connection first;
    const double started = threadCpuSeconds();
    first.connect(library, kIdleAdmin, kIdlePassword);
    return threadCpuSeconds() - started;
}

// The service's only library, as the server's first start gives it, with
// the sessions given and their session logs on to count the looks.
void serviceLibrary(const char* library, DWORD sessions)
{
    const std::string serviceKey = std::string("SOFTWARE\\ORV\\Tq5 Corvane\\") + kIdleService;
    plat::regDeleteTree(HKEY_LOCAL_MACHINE, serviceKey.c_str());
    ClientLib lib{};
    for (LibSession* s : {&lib.login, &lib.session}) {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
        vyxutil_utlSafeStrcpy(s->hdr.achName, sizeof s->hdr.achName, library);
        vyxutil_utlSafeStrcpy(s->achVyxLibraryMachine, sizeof s->achVyxLibraryMachine, plat::computerName().c_str());
        vyxutil_utlSafeStrcpy(s->holdfast.achLibrarySystem, sizeof s->holdfast.achLibrarySystem, library);
    }
    vyxdmobj_SessionSetUserGroupPassword(&lib.login, kIdleAdmin, nullptr, kIdlePassword, 0);
    lib.dwFlags = kClientLibSaveLogin | kClientLibEnableLogging;
    lib.dwMaxLogFileSizeK = 1024;
    utlVyxList list{};
    vyxutil_utlVyxListAdd(&list, &lib, sizeof lib);
    ASSERT_EQ(vyxlibmg_libraryListWriteToRegistry(HKEY_LOCAL_MACHINE, serviceKey.c_str(), &list), S_OK);
    vyxutil_utlVyxListFree(&list, nullptr, sizeof(ClientLib));
    vyxdmobj_ClientLibFree(&lib);
    const std::string libraryKey = serviceKey + "\\Libraries\\" + library;
    setLibraryDword(libraryKey, "Sessions", sessions);
    setLibraryDword(libraryKey, "CheckEverySecs", 1);
    setLibraryDword(libraryKey, "SessionStartDelayMs", 0);   // nothing reads its pipe
    plat::registryCloseStore();
}

qantest::Child startService()
{
    return qantest::Child({plat::moduleFolder() + "/QanNtSrv"},
                          qantest::environmentWith({{"QAN_HOME", qantest::dataHome().string()},
                                                    {"QAN_SERVICE_NAME", kIdleService}}));
}

} // namespace

TEST(IdleService, ALookAtAnEmptyQueueCostsLessThanOneFullLogin)
{
    qantest::registerComServer("QanTrans");
    qantest::registerComServer("QanLibHf");
    const double oneLogin = libraryWithRealPassword(kIdleLibrary);
    serviceLibrary(kIdleLibrary, 1);
    qantest::Child service = startService();
    // The first looks start the process up and verify the password once.
    ASSERT_TRUE(waitForLooks(3, 120s)) << service.output();
    const std::size_t looksBefore = looksLogged();
    const double cpuBefore = processCpuSeconds(service.pid());
    ASSERT_TRUE(waitForLooks(looksBefore + 6, 120s)) << service.output();
    const std::size_t looks = looksLogged() - looksBefore;
    const double perLook = (processCpuSeconds(service.pid()) - cpuBefore) / static_cast<double>(looks);
    std::printf("one full login %.1f ms; the idle service %.1f ms a look over %zu looks\n", oneLogin * 1000,
                perLook * 1000, looks);
    EXPECT_LT(perLook, oneLogin) << looks << " looks";
    EXPECT_EQ(service.end(SIGTERM), 0) << service.output();
}

// Ten sessions start together and log in as one user; the first login goes
// alone and the others wait for it (the library then knows the password):
// every one of them goes on to look at the queue.
TEST(IdleService, TenSessionsStartingTogetherEachLookAtTheQueue)
{
    constexpr const char* kCrowd = "Crowd";
    constexpr DWORD kSessions = 10;
    qantest::registerComServer("QanTrans");
    qantest::registerComServer("QanLibHf");
    libraryWithRealPassword(kCrowd);
    serviceLibrary(kCrowd, kSessions);
    qantest::Child service = startService();
    const auto until = std::chrono::steady_clock::now() + 120s;
    for (DWORD s = 1; s <= kSessions; ++s) {
        while (looksLogged(kCrowd, static_cast<int>(s)) == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(20ms);
        EXPECT_GT(looksLogged(kCrowd, static_cast<int>(s)), 0u) << "session " << s;
    }
    EXPECT_EQ(service.end(SIGTERM), 0) << service.output();
}
