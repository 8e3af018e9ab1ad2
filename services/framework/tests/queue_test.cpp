// services/framework/tests/queue_test.cpp — the request queue over a real
// Holdfast library: two service programs, each on a machine of its own and
// with two sessions, share one queue; one of them killed mid-pass; the
// errored pass and the holders it takes requests over from; the schedule
// rule.

#include "services/framework/vyxqueue.h"

#include "core/objects/records/records.h"
#include "core/objects/records/requestrecords.h"
#include "core/util/config.h"
#include "core/util/safestring.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/libmg.h"
#include "platform/namedlock.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kService = "QanQueueTestService";
constexpr const char* kAdmin = "admin";
constexpr const char* kPassword = "queue-admin-secret";
constexpr LONG kCmdRead = 1;
constexpr LONG kCmdNew = 3;
constexpr LONG kCmdModify = 5;

template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

std::vector<std::string> lines(const fs::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

// The library record of the repository, logged in settings kept.
std::unique_ptr<ClientLib> libraryOf(const std::string& repository, const char* password = kPassword)
{
    auto lib = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    for (LibSession* s : {&lib->login, &lib->session}) {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
        vyxutil_utlSafeStrcpy(s->hdr.achName, sizeof s->hdr.achName, repository.c_str());
        vyxutil_utlSafeStrcpy(s->achVyxLibraryMachine, sizeof s->achVyxLibraryMachine, plat::computerName().c_str());
        vyxutil_utlSafeStrcpy(s->holdfast.achLibrarySystem, sizeof s->holdfast.achLibrarySystem, repository.c_str());
    }
    vyxdmobj_SessionSetUserGroupPassword(&lib->login, kAdmin, nullptr, password, 0);
    lib->dwFlags = kClientLibSaveLogin | kClientLibEnableLogging;
    lib->dwMaxLogFileSizeK = 1024;
    return lib;
}

class QueueLibrary {
public:
    // The service logs in with servicePassword (the library's own unless
    // told another).
    explicit QueueLibrary(const std::string& repository, DWORD leaseSeconds = 300, const char* servicePassword = kPassword)
        : name_(repository)
    {
        qantest::registerComServer("QanTrans");
        qantest::registerComServer("QanLibHf");
        hf::CreateSettings settings;
        settings.adminUser = kAdmin;
        settings.adminPassword = kPassword;
        // Beside a PostgreSQL cluster (scripts/with-postgres.sh), the rows there.
        if (const char* database = std::getenv("QAN_TEST_HOLDFAST_DATABASE")) {
            settings.database = database;
            settings.databaseSchema = "q" + std::to_string(getpid()) + "_" + repository;
        }
        hf::Connection::createRepository(repository, settings);
        // The service's library.
        const std::string serviceKey = std::string("SOFTWARE\\ORV\\Tq5 Corvane\\") + kService;
        plat::regDeleteTree(HKEY_LOCAL_MACHINE, serviceKey.c_str());
        auto record = libraryOf(repository, servicePassword);
        utlVyxList list{};
        vyxutil_utlVyxListAdd(&list, record.get(), sizeof(ClientLib));
        EXPECT_EQ(vyxlibmg_libraryListWriteToRegistry(HKEY_LOCAL_MACHINE, serviceKey.c_str(), &list), S_OK);
        vyxutil_utlVyxListFree(&list, nullptr, sizeof(ClientLib));
        HKEY key{};
        const std::string libKey = serviceKey + "\\Libraries\\" + repository;
        EXPECT_EQ(plat::regCreateKey(HKEY_LOCAL_MACHINE, libKey.c_str(), plat::KEY_ALL_ACCESS, &key, nullptr), 0u);
        const DWORD two = 2, one = 1;
        plat::regSetValue(key, "Sessions", plat::REG_DWORD, &two, 4);
        plat::regSetValue(key, "CheckEverySecs", plat::REG_DWORD, &one, 4);
        plat::regSetValue(key, "RequestLeaseSecs", plat::REG_DWORD, &leaseSeconds, 4);
        // Nothing reads the status pipes here: the sessions start at once.
        const DWORD noDelay = 0;
        plat::regSetValue(key, "SessionStartDelayMs", plat::REG_DWORD, &noDelay, 4);
        plat::regCloseKey(key);
        // The test's own login, to fill and read the queue.
        lib_ = libraryOf(repository);
        EXPECT_EQ(vyxlibmg_libraryLogin(lib_.get(), 0, {}), S_OK);
        EXPECT_EQ(vyxlibmg_libraryObjectActivate(lib_.get(), 0, {}), S_OK);
    }
    ~QueueLibrary() { vyxlibmg_libraryLogout(lib_.get()); }

    // Sets a value of the service's key of the library.
    void setServiceValue(const char* name, DWORD value)
    {
        HKEY key{};
        const std::string libKey = std::string("SOFTWARE\\ORV\\Tq5 Corvane\\") + kService + "\\Libraries\\" + name_;
        ASSERT_EQ(plat::regOpenKey(HKEY_LOCAL_MACHINE, libKey.c_str(), plat::KEY_ALL_ACCESS, &key), 0u);
        plat::regSetValue(key, name, plat::REG_DWORD, &value, 4);
        plat::regCloseKey(key);
    }

    // Gives the service's key of the library that password, as the
    // console's Libraries saves it.
    void setServicePassword(const char* password)
    {
        const std::string libKey = std::string("SOFTWARE\\ORV\\Tq5 Corvane\\") + kService + "\\Libraries\\" + name_;
        CVyxConfigReg config(HKEY_LOCAL_MACHINE, libKey.c_str());
        ASSERT_TRUE(config.Open(0));
        auto record = libraryOf(name_, password);
        ASSERT_EQ(vyxlibmg_libraryWrite(record.get(), &config, 0), S_OK);
    }

    HRESULT command(DmObj* object, LONG code)
    {
        std::vector<BYTE> buffer(kDmObjLargestSize);
        auto* cmd = reinterpret_cast<DmObj*>(buffer.data());
        vyxdmobj_ObjectInitialize(cmd, vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd, nullptr);
        const LONG c = code;
        std::memcpy(buffer.data() + kCfgCmdOperation, &c, sizeof c);
        const HRESULT hr = vyxlbcmd_cmdProcessCfgCmd(object, reinterpret_cast<CfgCmd*>(cmd), {}, lib_.get());
        vyxdmobj_ObjectFree(cmd);
        return hr;
    }

    // The flags word of the library's notification service configuration;
    // nothing when the library has none.
    std::optional<DWORD> serviceCfgFlags()
    {
        std::vector<BYTE> buffer(kDmObjLargestSize);
        auto* config = reinterpret_cast<DmObj*>(buffer.data());
        LONG type = vyxServiceTypeNotification;
        vyxdmobj_ObjectInitialize(config, vyxLibTypeHoldfastMgr, vyxDmObjTypeServiceCfg, &type);
        std::optional<DWORD> flags;
        if (SUCCEEDED(command(config, kCmdRead))) {
            DWORD word = 0;
            std::memcpy(&word, reinterpret_cast<const ServiceCfg*>(config)->reserved, sizeof word);
            flags = word;
        }
        vyxdmobj_ObjectFree(config);
        return flags;
    }

    // Writes the notification service configuration with that flags word.
    void writeServiceCfg(DWORD flags)
    {
        std::vector<BYTE> buffer(kDmObjLargestSize);
        auto* config = reinterpret_cast<DmObj*>(buffer.data());
        LONG type = vyxServiceTypeNotification;
        vyxdmobj_ObjectInitialize(config, vyxLibTypeHoldfastMgr, vyxDmObjTypeServiceCfg, &type);
        std::memcpy(reinterpret_cast<ServiceCfg*>(config)->reserved, &flags, sizeof flags);
        EXPECT_EQ(command(config, kCmdNew), S_OK);
        vyxdmobj_ObjectFree(config);
    }

    // Queues a notification request in a state, held by a processor, with a
    // process-after time; its request id.
    std::string queue(int n, LONG state = kRequestStateNormal, const std::string& holder = {},
                      LONG processAfter = static_cast<LONG>(std::time(nullptr)) - 10, DWORD moreFlags = 0)
    {
        std::vector<BYTE> buffer(kDmObjLargestSize);
        auto* request = reinterpret_cast<DmObj*>(buffer.data());
        vyxdmobj_ObjectInitialize(request, vyxLibTypeHoldfastMgr, vyxDmObjTypeNotificationRequest, nullptr);
        auto* r = reinterpret_cast<NotifyRequest*>(request);
        vyxutil_utlSafeStrcpy(r->docId.achDisplay2, sizeof r->docId.achDisplay2, ("doc" + std::to_string(n)).c_str());
        vyxutil_utlSafeStrcpy(r->achText1, sizeof r->achText1, "Notices");
        r->dwFlags = static_cast<DWORD>(kRequestStateNormal) | moreFlags;
        r->lValue2 = processAfter;
        EXPECT_EQ(command(request, kCmdNew), S_OK) << n;
        std::string id(request->hdr.achShortId, strnlen(request->hdr.achShortId, sizeof request->hdr.achShortId));
        if (state != kRequestStateNormal || !holder.empty()) {
            r->dwFlags = static_cast<DWORD>(state);
            vyxutil_utlSafeStrcpy(r->achText2, sizeof r->achText2, holder.c_str());
            r->lValue2 = processAfter;
            EXPECT_EQ(command(request, kCmdModify), S_OK) << n;
        }
        vyxdmobj_ObjectFree(request);
        return id;
    }

    // The stored request of an id: its state and holder; nothing once deleted.
    std::optional<std::pair<LONG, std::string>> stored(const std::string& id, int n)
    {
        std::vector<BYTE> buffer(kDmObjLargestSize);
        auto* request = reinterpret_cast<DmObj*>(buffer.data());
        vyxdmobj_ObjectInitialize(request, vyxLibTypeHoldfastMgr, vyxDmObjTypeNotificationRequest, nullptr);
        auto* r = reinterpret_cast<NotifyRequest*>(request);
        vyxutil_utlSafeStrcpy(r->docId.achDisplay2, sizeof r->docId.achDisplay2, ("doc" + std::to_string(n)).c_str());
        vyxutil_utlSafeStrcpy(request->hdr.achShortId, sizeof request->hdr.achShortId, id.c_str());
        std::optional<std::pair<LONG, std::string>> out;
        if (SUCCEEDED(command(request, kCmdRead)))
            out = std::make_pair(static_cast<LONG>(r->dwFlags & 0xF),
                                 std::string(r->achText2, strnlen(r->achText2, sizeof r->achText2)));
        vyxdmobj_ObjectFree(request);
        return out;
    }

private:
    std::string name_;
    std::unique_ptr<ClientLib> lib_;
};

// A second machine: a data home of its own (its registry a copy of this
// one's), sharing this one's repositories.
fs::path secondMachineHome(const std::string& name)
{
    const fs::path home = qantest::dataHome() / ("machine-" + name);
    fs::remove_all(home);
    fs::create_directories(home);
    plat::registryCloseStore();
    fs::copy(qantest::dataHome() / "registry", home / "registry", fs::copy_options::recursive);
    fs::create_directory_symlink(qantest::dataHome() / "repositories", home / "repositories");
    fs::create_directories(home / "tmp");
    return home;
}

std::vector<std::string> machineEnvironment(const fs::path& home, const std::string& machine, const fs::path& done,
                                            int workMs)
{
    return qantest::environmentWith({{"QAN_HOME", home.string()},
                                     {"QAN_COMPUTER_NAME", machine},
                                     {"QAN_SERVICE_NAME", kService},
                                     {"TMPDIR", (home / "tmp").string()},
                                     {"QAN_TEST_DONE_FILE", done.string()},
                                     {"QAN_TEST_WORK_MS", std::to_string(workMs)}});
}

// The lock's settle time of a machine's library server (0: none).
void settleLocks(const fs::path& home, int ms)
{
    std::ofstream(home / "QanServer.ini") << "[Library Server]\r\nRequestLockSettleMs=" << ms << "\r\n";
}

// The requests done, by id: how often each was.
std::map<std::string, int> doneTimes(const fs::path& done)
{
    std::map<std::string, int> times;
    for (const std::string& line : lines(done))
        ++times[line.substr(0, line.find(' '))];
    return times;
}

// The session logs of a machine's data home for one repository.
std::vector<fs::path> sessionLogs(const fs::path& home, const std::string& repository)
{
    std::vector<fs::path> logs;
    for (int session = 1; session <= 2; ++session)
        logs.push_back(home / "logs" / (std::string(kService) + "_" + repository + "_" + std::to_string(session) + ".log"));
    return logs;
}

std::string textOf(const fs::path& file)
{
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Waits until every one of the sessions has ended a run that was under way
// or began after this call: its errored pass, a run's last, has told its
// pending count since. A request a session held or had listed by then was
// done within that run, so nothing more of the queue as it stands comes.
bool eachSessionEndsARun(const std::vector<fs::path>& logs)
{
    std::vector<std::size_t> from;
    for (const fs::path& log : logs)
        from.push_back(textOf(log).size());
    return eventually([&] {
        for (std::size_t i = 0; i < logs.size(); ++i) {
            const std::string text = textOf(logs[i]);
            const auto errored = text.find("Querying the library for errored requests.", from[i]);
            if (errored == std::string::npos || text.find("Requests pending: ", errored) == std::string::npos)
                return false;
        }
        return true;
    }, 60s);
}

std::vector<fs::path> operator+(std::vector<fs::path> a, const std::vector<fs::path>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The requests of a race, queued once every session of the machines is
// logged in and has looked at the queue, and due together a few seconds on,
// so that all are queued before any is taken: queued before the machines
// started, they were all taken by the sessions that logged in first, and a
// session that did so seconds after the others took none. The sessions look
// again on their one-second timer.
std::set<std::string> queueWhenAllLook(QueueLibrary& library, int count, const std::vector<fs::path>& logs)
{
    constexpr int kDueInSeconds = 4;
    std::set<std::string> ids;
    if (!eachSessionEndsARun(logs)) {
        ADD_FAILURE() << "a session never looked at the queue";
        return ids;
    }
    const auto due = static_cast<LONG>(std::time(nullptr)) + kDueInSeconds;
    for (int i = 0; i < count; ++i)
        ids.insert(library.queue(i, kRequestStateNormal, {}, due));
    return ids;
}

// With the lock's settle time off and on: 100 ms, the second look after a
// random 20 to 100 ms, as a store without conditional writes takes it (there
// 500 ms); how long it waits is not what these cases look at.
constexpr int kSettleTimes[] = {0, 100};

TEST(RequestQueue, TwoMachinesTwoSessionsEachTakeEveryRequestOnce)
{
    for (const int settle : kSettleTimes) {
        SCOPED_TRACE("settle " + std::to_string(settle));
        const std::string repository = "shared" + std::to_string(settle);
        QueueLibrary library(repository);
        const fs::path done = qantest::dataHome() / ("done-" + repository + ".txt");
        const fs::path homeA = secondMachineHome("a" + std::to_string(settle));
        const fs::path homeB = secondMachineHome("b" + std::to_string(settle));
        settleLocks(homeA, settle);
        settleLocks(homeB, settle);
        // Each request takes a session 100 ms: the queue lasts past every
        // session's next look.
        qantest::Child a({QAN_QUEUE_SERVICE}, machineEnvironment(homeA, "machA", done, 100));
        qantest::Child b({QAN_QUEUE_SERVICE}, machineEnvironment(homeB, "machB", done, 100));
        const std::set<std::string> ids =
            queueWhenAllLook(library, 100, sessionLogs(homeA, repository) + sessionLogs(homeB, repository));
        ASSERT_EQ(ids.size(), 100u);
        ASSERT_TRUE(eventually([&] { return lines(done).size() >= 100; }, 120s)) << lines(done).size();
        // Nothing more comes.
        ASSERT_TRUE(eachSessionEndsARun(sessionLogs(homeA, repository) + sessionLogs(homeB, repository)));
        EXPECT_EQ(a.end(SIGTERM), 0);
        EXPECT_EQ(b.end(SIGTERM), 0);
        std::set<std::string> processors;
        for (const std::string& line : lines(done))
            processors.insert(line.substr(line.find(' ') + 1));
        const auto times = doneTimes(done);
        EXPECT_EQ(times.size(), 100u);
        for (const auto& [id, n] : times) {
            EXPECT_EQ(n, 1) << id;
            EXPECT_TRUE(ids.count(id)) << id;
        }
        // All four sessions took part, and each said so in its log.
        EXPECT_EQ(processors, (std::set<std::string>{"machA_1", "machA_2", "machB_1", "machB_2"}));
        const std::string log = textOf(sessionLogs(homeA, repository)[0]);
        for (const char* text : {", Querying the library for requests.\n", ",      Requests pending: 10\n",
                                 ", Processing cycle complete.\n", ", Querying the library for errored requests.\n"})
            EXPECT_NE(log.find(text), std::string::npos) << text;
    }
}

// Without a settle time nothing but the lock's conditional write keeps the
// two machines apart: every one of the requests is done exactly once. With
// that write made unconditional, 300 requests come out with 16 to 33 of them
// done twice (200 with 8 to 17), so more would only make the run longer.
TEST(RequestQueue, TwoMachinesRaceForThreeHundredRequestsWithoutASettleTime)
{
    constexpr int kRequests = 300;
    QueueLibrary library("race");
    const fs::path done = qantest::dataHome() / "done-race.txt";
    const fs::path homeA = secondMachineHome("racea");
    const fs::path homeB = secondMachineHome("raceb");
    settleLocks(homeA, 0);
    settleLocks(homeB, 0);
    qantest::Child a({QAN_QUEUE_SERVICE}, machineEnvironment(homeA, "machA", done, 0));
    qantest::Child b({QAN_QUEUE_SERVICE}, machineEnvironment(homeB, "machB", done, 0));
    const std::set<std::string> ids =
        queueWhenAllLook(library, kRequests, sessionLogs(homeA, "race") + sessionLogs(homeB, "race"));
    ASSERT_EQ(ids.size(), std::size_t{kRequests});
    ASSERT_TRUE(eventually([&] { return lines(done).size() >= std::size_t{kRequests}; }, 240s)) << lines(done).size();
    // Nothing more comes.
    ASSERT_TRUE(eachSessionEndsARun(sessionLogs(homeA, "race") + sessionLogs(homeB, "race")));
    EXPECT_EQ(a.end(SIGTERM), 0);
    EXPECT_EQ(b.end(SIGTERM), 0);
    const auto times = doneTimes(done);
    EXPECT_EQ(times.size(), std::size_t{kRequests});
    int twice = 0;
    std::set<std::string> machines;
    for (const auto& [id, n] : times) {
        twice += n != 1;
        EXPECT_TRUE(ids.count(id)) << id;
    }
    EXPECT_EQ(twice, 0);
    for (const std::string& line : lines(done))
        machines.insert(line.substr(line.find(' ') + 1, 5));
    EXPECT_EQ(machines, (std::set<std::string>{"machA", "machB"})) << "both raced";
}

TEST(RequestQueue, AKilledProgramsRequestsAreTakenOverOnceTheirLeaseRunsOut)
{
    for (const int settle : kSettleTimes) {
        SCOPED_TRACE("settle " + std::to_string(settle));
        const std::string repository = "killed" + std::to_string(settle);
        QueueLibrary library(repository, 3);
        std::vector<std::string> ids;
        for (int i = 0; i < 60; ++i)
            ids.push_back(library.queue(i));
        const fs::path done = qantest::dataHome() / ("done-" + repository + ".txt");
        const fs::path homeA = secondMachineHome("ka" + std::to_string(settle));
        const fs::path homeB = secondMachineHome("kb" + std::to_string(settle));
        settleLocks(homeA, settle);
        settleLocks(homeB, settle);
        qantest::Child a({QAN_QUEUE_SERVICE}, machineEnvironment(homeA, "machA", done, 150));
        qantest::Child b({QAN_QUEUE_SERVICE}, machineEnvironment(homeB, "machB", done, 150));
        ASSERT_TRUE(eventually([&] { return lines(done).size() >= 10; }, 60s));
        // Killed mid-pass, while one of its sessions holds a request.
        ASSERT_TRUE(eventually([&] {
            for (int i = 0; i < 60; ++i)
                if (const auto s = library.stored(ids[static_cast<std::size_t>(i)], i);
                    s && s->first == kRequestStateInProcess && s->second.rfind("machA_", 0) == 0)
                    return true;
            return false;
        }, 30s));
        a.end(SIGKILL);
        // Every request goes: the killed program's ones once their lease ran out.
        ASSERT_TRUE(eventually([&] {
            for (int i = 0; i < 60; ++i)
                if (library.stored(ids[static_cast<std::size_t>(i)], i))
                    return false;
            return true;
        }, 120s));
        EXPECT_EQ(b.end(SIGTERM), 0);
        const auto times = doneTimes(done);
        for (const auto& [id, n] : times)
            EXPECT_EQ(n, 1) << id;   // none done twice
        // None lost: at most the two that were deleted as the kill came are
        // missing from the notes.
        EXPECT_GE(times.size(), 58u);
    }
}

TEST(RequestQueue, ALiveHolderOfAnotherMachineKeepsItsRequestPastTheLease)
{
    // A lease of 2 s and a request that takes 6 s: its holder renews the lease
    // while it works, so the other machine never takes the request over.
    QueueLibrary library("renewed", 2);
    const std::string id = library.queue(0);
    const fs::path done = qantest::dataHome() / "done-renewed.txt";
    const fs::path homeA = secondMachineHome("ra");
    const fs::path homeB = secondMachineHome("rb");
    // The guards are those of a loaded machine: each session's login checks
    // its password in full, which on loaded cores took longer than the half
    // minute these once gave the first machine to take the request.
    qantest::Child a({QAN_QUEUE_SERVICE}, machineEnvironment(homeA, "machA", done, 6000));
    ASSERT_TRUE(eventually([&] {
        const auto s = library.stored(id, 0);
        return s && s->first == kRequestStateInProcess && s->second.rfind("machA_", 0) == 0;
    }, 120s)) << textOf(sessionLogs(homeA, "renewed")[0]);
    qantest::Child b({QAN_QUEUE_SERVICE}, machineEnvironment(homeB, "machB", done, 6000));
    ASSERT_TRUE(eventually([&] { return !lines(done).empty(); }, 120s)) << textOf(sessionLogs(homeA, "renewed")[0]);
    ASSERT_TRUE(eachSessionEndsARun(sessionLogs(homeA, "renewed") + sessionLogs(homeB, "renewed")));
    EXPECT_EQ(a.end(SIGTERM), 0);
    EXPECT_EQ(b.end(SIGTERM), 0);
    ASSERT_EQ(lines(done).size(), 1u);
    EXPECT_EQ(lines(done)[0].rfind(id + " machA_", 0), 0u) << lines(done)[0];
    // The other machine never put it back into the queue.
    for (int session = 1; session <= 2; ++session) {
        const std::string log = textOf(sessionLogs(homeB, "renewed")[static_cast<std::size_t>(session - 1)]);
        EXPECT_NE(log.find("Querying the library for errored requests."), std::string::npos) << session;
        EXPECT_EQ(log.find("Setting a request back into the queue."), std::string::npos) << session;
    }
}

TEST(RequestQueue, TheErroredPassTakesOverOnlyFromHoldersThatAreGone)
{
    QueueLibrary library("holders", 300);
    const LONG now = static_cast<LONG>(std::time(nullptr));
    const std::string here = "herebox";
    // A live processor of this machine: its lock is held (here, by the test).
    std::uint32_t liveLock = 0;
    ASSERT_EQ(plat::namedLockOpen(std::string("QanProcessor.") + kService + ".holders." + here + "_9", &liveLock), 0u);
    ASSERT_EQ(plat::namedLockWait(liveLock, 0), plat::LockWait::kAcquired);
    struct Case {
        const char* what;
        LONG state;
        std::string holder;
        LONG stamp;
        bool reset;
    };
    const Case cases[] = {
        {"errored", kRequestStateErrored, "", now, true},
        {"gone processor of this machine, fresh lease", kRequestStateInProcess, here + "_7", now, true},
        {"live processor of this machine, old lease", kRequestStateInProcess, here + "_9", now - 3600, false},
        {"other machine, fresh lease", kRequestStateInProcess, "elsewhere_1", now, false},
        {"other machine, lease ran out", kRequestStateInProcess, "elsewhere_2", now - 400, true},
        {"inactive", kRequestStateInactive, "", now, false},
    };
    std::vector<std::string> ids;
    int n = 0;
    for (const Case& c : cases)
        ids.push_back(library.queue(n++, c.state, c.holder, c.stamp));
    const fs::path done = qantest::dataHome() / "done-holders.txt";
    qantest::Child service({QAN_QUEUE_SERVICE},
                           qantest::environmentWith({{"QAN_COMPUTER_NAME", here},
                                                     {"QAN_SERVICE_NAME", kService},
                                                     {"QAN_TEST_DONE_FILE", done.string()}}));
    // A request put back is then taken and done.
    ASSERT_TRUE(eventually([&] { return lines(done).size() >= 3; }, 60s)) << lines(done).size();
    // Each session's errored pass has looked at the requests left since.
    ASSERT_TRUE(eachSessionEndsARun(sessionLogs(qantest::dataHome(), "holders")));
    EXPECT_EQ(service.end(SIGTERM), 0);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto stored = library.stored(ids[i], static_cast<int>(i));
        EXPECT_EQ(!stored.has_value(), cases[i].reset) << cases[i].what;
        if (stored && !cases[i].reset) {
            EXPECT_EQ(stored->first, cases[i].state) << cases[i].what;
            EXPECT_EQ(stored->second, cases[i].holder) << cases[i].what;
        }
    }
    EXPECT_EQ(lines(done).size(), 3u);
    plat::namedLockRelease(liveLock);
    plat::namedLockClose(liveLock);
}

// The passes of one run, as one session's log tells them: the pending
// counts of the standard and errored passes in order, "S" for a scheduled
// pass.
std::vector<std::string> passesOf(const std::string& log)
{
    std::vector<std::string> passes;
    std::istringstream in(log);
    bool errored = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find("Querying the library for scheduled requests.") != std::string::npos)
            passes.push_back("S");
        errored = errored || line.find("Querying the library for errored requests.") != std::string::npos;
        if (const auto at = line.find("Requests pending: "); at != std::string::npos) {
            passes.push_back((errored ? "E" : "") + line.substr(at + 18));
            errored = false;
        }
    }
    return passes;
}

TEST(RequestQueue, ARunPassesOverTheQueueInBatches)
{
    struct Case {
        const char* what;
        int requests;
        std::vector<std::string> passes;   // of the first run
    };
    const Case cases[] = {
        // Three standard passes, one scheduled and one errored pass; the end.
        {"25 requests", 25, {"10", "10", "5", "S", "E0"}},
        // Three full passes, the scheduled pass, and the standard passes again
        // before the errored pass.
        {"35 requests", 35, {"10", "10", "10", "S", "5", "S", "E0"}},
    };
    for (const Case& c : cases) {
        const std::string repository = "batches" + std::to_string(c.requests);
        QueueLibrary library(repository);
        HKEY key{};
        const std::string libKey = std::string("SOFTWARE\\ORV\\Tq5 Corvane\\") + kService + "\\Libraries\\" + repository;
        ASSERT_EQ(plat::regOpenKey(HKEY_LOCAL_MACHINE, libKey.c_str(), plat::KEY_ALL_ACCESS, &key), 0u);
        const DWORD one = 1, longWait = 600;
        plat::regSetValue(key, "Sessions", plat::REG_DWORD, &one, 4);
        plat::regSetValue(key, "CheckEverySecs", plat::REG_DWORD, &longWait, 4);
        plat::regCloseKey(key);
        for (int i = 0; i < c.requests; ++i)
            library.queue(i);
        const fs::path done = qantest::dataHome() / ("done-" + repository + ".txt");
        qantest::Child service({QAN_QUEUE_SERVICE},
                               qantest::environmentWith({{"QAN_SERVICE_NAME", kService},
                                                         {"QAN_TEST_DONE_FILE", done.string()},
                                                         {"QAN_TEST_WORK_MS", "0"}}));
        const fs::path log = qantest::dataHome() / "logs" / (std::string(kService) + "_" + repository + "_1.log");
        const auto text = [&] {
            std::ifstream in(log);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        };
        // Until the errored pass, the run's last: then nothing more comes
        // for the next ten minutes.
        ASSERT_TRUE(eventually([&] {
            const auto passes = passesOf(text());
            return std::any_of(passes.begin(), passes.end(), [](const std::string& p) { return p[0] == 'E'; });
        }, 90s)) << c.what;
        EXPECT_EQ(service.end(SIGTERM), 0);
        EXPECT_EQ(passesOf(text()), c.passes) << c.what;
        EXPECT_EQ(lines(done).size(), static_cast<std::size_t>(c.requests)) << c.what;
    }
}

TEST(RequestQueue, ARequestQueuedBetweenLooksIsTakenWithoutWaitingForTheNextLook)
{
    const std::string repository = "between_looks";
    QueueLibrary library(repository);
    library.setServiceValue("CheckEverySecs", 600);
    const fs::path done = qantest::dataHome() / ("done-" + repository + ".txt");
    qantest::Child service({QAN_QUEUE_SERVICE}, qantest::environmentWith({{"QAN_SERVICE_NAME", kService},
                                                                          {"QAN_TEST_DONE_FILE", done.string()},
                                                                          {"QAN_TEST_WORK_MS", "0"}}));
    // Both sessions have looked at the empty queue and wait ten minutes for
    // their next look; requests stored now, one while the other is worked,
    // are taken long before that.
    ASSERT_TRUE(eachSessionEndsARun(sessionLogs(qantest::dataHome(), repository)));
    library.queue(1);
    EXPECT_TRUE(eventually([&] { return lines(done).size() == 1; }, 60s)) << service.output();
    library.queue(2);
    EXPECT_TRUE(eventually([&] { return lines(done).size() == 2; }, 60s)) << service.output();
    EXPECT_EQ(service.end(SIGTERM), 0);
}

// A library made before new libraries were given their services'
// configurations (as this fixture's is) is given the queue's, its queue
// running, at the service's first login, and its requests are done; one
// that is there, its queue stopped, is kept as it is, and the requests wait.
TEST(RequestQueue, ALibraryWithoutItsServiceConfigurationIsGivenOneAndOneThereIsKept)
{
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "missing");
        const std::string repository = stopped ? "cfg_stopped" : "cfg_missing";
        QueueLibrary library(repository);
        if (stopped)
            library.writeServiceCfg(0);
        else
            ASSERT_FALSE(library.serviceCfgFlags());
        library.queue(1);
        const fs::path done = qantest::dataHome() / ("done-" + repository + ".txt");
        qantest::Child service({QAN_QUEUE_SERVICE}, qantest::environmentWith({{"QAN_SERVICE_NAME", kService},
                                                                              {"QAN_TEST_DONE_FILE", done.string()},
                                                                              {"QAN_TEST_WORK_MS", "0"}}));
        if (stopped) {
            const auto logs = sessionLogs(qantest::dataHome(), repository);
            ASSERT_TRUE(eventually([&] { return textOf(logs[0]).find("The queue is stopped for this library.")
                                                != std::string::npos; }, 60s)) << service.output();
            EXPECT_TRUE(lines(done).empty());
            EXPECT_EQ(library.serviceCfgFlags(), DWORD{0});
        } else {
            EXPECT_TRUE(eventually([&] { return lines(done).size() == 1; }, 60s)) << service.output();
            EXPECT_EQ(library.serviceCfgFlags(), DWORD{1});
        }
        EXPECT_EQ(service.end(SIGTERM), 0);
    }
}

// A kept login the library refuses is told once in the service's event log,
// with the library's reason, and tried less and less often (after 1, 2, 4
// seconds …), not at every look a second: each try costs a full password
// check and a handful of log lines. The right password given to the
// service meanwhile is tried at the next look, not at the end of the wait.
TEST(RequestQueue, ALoginTheLibraryRefusesIsToldOnceAndTriedLessAndLessOften)
{
    const std::string repository = "refused_login";
    QueueLibrary library(repository, 300, "not-the-password");
    const fs::path events = qantest::dataHome() / "logs" / (std::string(kService) + ".events.log");
    fs::remove(events);
    // One session, whose tries the login's trace tells apart.
    library.setServiceValue("Sessions", 1);
    qantest::Child service({QAN_QUEUE_SERVICE}, qantest::environmentWith({{"QAN_SERVICE_NAME", kService}}));
    // When each of the first four tries is in the library's trace, seen from
    // here: the waits between them are 1, 2 and 4 seconds and each try's own
    // time (a look a second made them about a second apart).
    const fs::path trace = qantest::dataHome() / "logs" / "QanObjHf.log";
    const std::string mark = "pid " + std::to_string(service.pid()) + " ";
    const auto tries = [&] {
        std::size_t n = 0;
        for (const std::string& line : lines(trace))
            n += line.find(mark) != std::string::npos && line.find("Error logging in") != std::string::npos;
        return n;
    };
    std::vector<std::chrono::steady_clock::time_point> seen;
    ASSERT_TRUE(eventually([&] {
        while (seen.size() < tries())
            seen.push_back(std::chrono::steady_clock::now());
        return seen.size() >= 4;
    }, 120s)) << service.output();
    const auto gap = [&](std::size_t i) { return std::chrono::duration<double>(seen[i + 1] - seen[i]).count(); };
    EXPECT_GE(gap(2), 3.5) << gap(0) << " " << gap(1) << " " << gap(2);
    EXPECT_GT(gap(2), gap(0)) << gap(0) << " " << gap(1) << " " << gap(2);
    // The fifth try comes after 8 seconds, and then the session waits 16:
    // the password mended in its key is taken well within them.
    ASSERT_TRUE(eventually([&] { return tries() >= 5; }, 60s)) << service.output();
    const auto mended = std::chrono::steady_clock::now();
    library.setServicePassword(kPassword);
    const std::string again = "The library " + repository + " is logged in to again, after 5 failed tries.";
    ASSERT_TRUE(eventually([&] { return textOf(events).find(again) != std::string::npos; }, 60s)) << textOf(events);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - mended).count(), 10.0);
    EXPECT_EQ(tries(), 5u) << "no refused try after the mend";
    EXPECT_EQ(service.end(SIGTERM), 0);
    std::size_t told = 0;
    for (const std::string& line : lines(events))
        if (line.find("The library " + repository + " cannot be logged in to as \"admin\": ") != std::string::npos) {
            ++told;
            EXPECT_NE(line.find("then after waits twice as long each time, at most 30 seconds, and at once when the "
                                "service is given another login."),
                      std::string::npos) << line;
        }
    EXPECT_EQ(told, 1u) << textOf(events);
}

TEST(RequestQueue, TheScheduledPassReleasesDelayedRequests)
{
    constexpr DWORD kDelayed = 0x10;
    QueueLibrary library("scheduled");
    {
        std::vector<BYTE> buffer(kDmObjLargestSize);
        auto* config = reinterpret_cast<DmObj*>(buffer.data());
        vyxdmobj_ObjectInitialize(config, vyxLibTypeHoldfastMgr, vyxDmObjTypeNotification, nullptr);
        vyxutil_utlSafeStrcpy(config->hdr.achName, sizeof config->hdr.achName, "Notices");
        ASSERT_EQ(library.command(config, kCmdNew), S_OK);
        vyxdmobj_ObjectFree(config);
    }
    // Delayed: they wait for their configuration's schedule.
    for (int i = 0; i < 3; ++i)
        library.queue(i, kRequestStateNormal, {}, static_cast<LONG>(std::time(nullptr)) - 10, kDelayed);
    // An errored request of the configuration, not to be taken up for a day:
    // the release moves it back as well, so the errored pass then takes it.
    library.queue(3, kRequestStateErrored, {}, static_cast<LONG>(std::time(nullptr)) + 86400);
    // One its service settled for good (dated to the latest time): it stays.
    library.queue(4, kRequestStateErrored, {}, static_cast<LONG>(kProcessNeverAgain));
    const fs::path done = qantest::dataHome() / "done-scheduled.txt";
    qantest::Child service({QAN_QUEUE_SERVICE},
                           qantest::environmentWith({{"QAN_SERVICE_NAME", kService},
                                                     {"QAN_TEST_DONE_FILE", done.string()}}));
    ASSERT_TRUE(eventually([&] { return lines(done).size() >= 4; }, 60s)) << lines(done).size();
    // Nothing more comes: request 4 stays where it is.
    ASSERT_TRUE(eachSessionEndsARun(sessionLogs(qantest::dataHome(), "scheduled")));
    EXPECT_EQ(service.end(SIGTERM), 0);
    std::string logs;
    for (const fs::path& log : sessionLogs(qantest::dataHome(), "scheduled"))
        logs += textOf(log);
    EXPECT_NE(logs.find("Scheduled requests: 1\n"), std::string::npos);
    EXPECT_NE(logs.find("Requests of the configuration Notices: 5\n"), std::string::npos);
    EXPECT_EQ(lines(done).size(), 4u) << textOf(done) << logs;
}

TEST(RequestQueue, SchedulesAreDueByTheirMode)
{
    const LONG now = 1'700'000'000;
    struct Case {
        const char* what;
        ServiceQueueSchedule s;
        int dayOfWeek, dayOfMonth, hour;
        bool due;
    };
    const Case cases[] = {
        {"no schedule", {0, 0, 0, 0, 0, 0, 0, 0, 0}, 3, 10, 12, true},
        {"every 3 hours, released 2 h ago", {1, 2, 3, now - 7200, 0, 0, 0, 0, 0}, 3, 10, 12, false},
        {"every 3 hours, released 3 h ago", {1, 2, 3, now - 10800, 0, 0, 0, 0, 0}, 3, 10, 12, true},
        {"every 30 minutes, released 31 min ago", {1, 1, 30, now - 1860, 0, 0, 0, 0, 0}, 3, 10, 12, true},
        {"an interval unit of no length", {1, 3, 1, 0, 0, 0, 0, 0, 0}, 3, 10, 12, false},
        {"Sunday 22 for 2 h, Sunday 22", {2, 0, 0, 0, 1, 0, 22, 2, 0}, 0, 10, 22, true},
        {"Sunday 22 for 2 h, Sunday 23", {2, 0, 0, 0, 1, 0, 22, 2, 0}, 0, 10, 23, true},
        {"Sunday 22 for 2 h, Monday 22", {2, 0, 0, 0, 1, 0, 22, 2, 0}, 1, 11, 22, false},
        {"Sunday 22 for 2 h, Sunday 21", {2, 0, 0, 0, 1, 0, 22, 2, 0}, 0, 10, 21, false},
        {"weekday 7 is Sunday", {2, 0, 0, 0, 1, 7, 0, 23, 0}, 0, 10, 5, true},
        {"weekday 7 is not Saturday", {2, 0, 0, 0, 1, 7, 0, 23, 0}, 6, 10, 5, false},
        {"weekday 6 is Saturday", {2, 0, 0, 0, 1, 6, 0, 23, 0}, 6, 10, 5, true},
        {"monthly on the 10th, 9 to 10", {2, 0, 0, 0, 2, 10, 9, 1, 0}, 4, 10, 10, true},
        {"monthly on the 10th, the 11th", {2, 0, 0, 0, 2, 10, 9, 1, 0}, 5, 11, 10, false},
        {"every day 0 to 0", {2, 0, 0, 0, 0, 0, 0, 0, 0}, 2, 3, 0, true},
        {"an unknown mode", {5, 0, 0, 0, 0, 0, 0, 0, 0}, 2, 3, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vyxservc_queueScheduleIsDue(&c.s, now, c.dayOfWeek, c.dayOfMonth, c.hour) != 0, c.due) << c.what;
}

} // namespace
