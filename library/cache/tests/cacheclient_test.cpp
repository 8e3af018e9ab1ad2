// The client cache: when a local copy is checked, fetches through the cache
// manager and the transfer component (test doubles activated through the COM
// stand-in), placeholders, drop-after-read copies, write-back and purges.

#include "library/cache/cacheinternal.h"

#include "core/objects/variants/purgecfg.h"
#include "platform/bytearray.h"
#include "platform/module.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Runs the client cache against the test doubles and checks both what a read returns and how often
// it asked the server. The fixture loads and registers the doubles, points them at a fresh folder
// and offers helpers to put files there and read them through the client. Call counts tell a kept
// copy from a fetched one, and inotify shows whether a copy was even opened. The clock is moved by
// hand, so that periods of minutes and calendar days can be tested at once.
constexpr const char* kMachine = "localhost";

// 2026-03-05 10:20:30 UTC, a Thursday.
constexpr std::time_t kThursday = 1772706030;
// 10:20:30 is 37230 seconds into the day, and 1772706030 - 37230 = 1772668800.
constexpr std::time_t kThursdayMidnight = 1772668800;
constexpr std::time_t kDay = 86400;

// Sets up the other machine's server cache. The client cache is not emptied here, so each test
// uses library names of its own to keep its copies and session ids apart.
class CacheClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loading comes first, then registration, since the classes can be activated only after
        // DllRegisterServer has run.
        doubles_ = plat::loadModule("QanCacheTestDoubles");
        ASSERT_TRUE(doubles_);
        auto registerServer = plat::moduleFunction<HRESULT (*)()>(doubles_, "DllRegisterServer");
        ASSERT_NE(registerServer, nullptr);
        ASSERT_EQ(registerServer(), S_OK);
        calls_ = plat::moduleFunction<int (*)()>(doubles_, "cachetest_callCount");
        other_ = qantest::freshFolder("other-server");
        // Set once the folder exists. The doubles read the variable on every call, so it reaches
        // the module although that is already loaded.
        server_.emplace("QAN_CACHE_TEST_SERVER", other_.string());
    }
    void TearDown() override
    {
        // The clock set by a test belongs to the whole process and would otherwise carry over into
        // the next test.
        vyxcache::setClockForTesting(0);
        // calls_ points into the module, so it must not be called after this.
        plat::unloadModule(doubles_);
    }

    int calls() const { return calls_(); }

    // A cache file on the other machine's server cache.
    void serve(const std::string& relative, const std::vector<BYTE>& bytes, ClientCheck check, LONG version = 1)
    {
        // The name is given without the leading "cache/" and lower-cased, because the double
        // lower-cases each name it is asked for before it looks in the folder.
        const std::string path = (other_ / "cache").string() + "/" + vyxcache::lowerCased(relative);
        const plat::Variant content = plat::byteArrayVariant(bytes);
        // Uses the real file writer, so the file has the true header in which the double finds the
        // write time. A failure here ends only this helper; the test itself goes on.
        ASSERT_EQ(vyxcache_fileCacheFileWrite(path.c_str(), &content, version, &check, 0, 0), S_OK);
    }
    void unserve(const std::string& relative)
    {
        fs::remove((other_ / "cache").string() + "/" + vyxcache::lowerCased(relative));
    }

    HRESULT read(const std::string& relative, const char* library, std::vector<BYTE>* bytes = nullptr,
                 LONG mode = 0, const char* url = "")
    {
        plat::Variant content;
        char path[261];
        const HRESULT hr = vyxcache_fileClientCacheFileRead(&content, 0, nullptr, path, sizeof path,
                                                            relative.c_str(), library, kMachine, url, mode);
        // Assigned whatever the result, so that the bytes of an earlier read cannot pass for those
        // of a failed one.
        if (bytes) {
            const auto got = plat::bytesOf(&content);
            bytes->assign(got.begin(), got.end());
        }
        return hr;
    }

    std::string clientCopy(const std::string& relative)
    {
        char path[1024];
        EXPECT_EQ(vyxcache_fileClientCacheFileBuildPath(path, sizeof path, relative.c_str(), kMachine), S_OK);
        return path;
    }

    // How often the file at path is opened while reads run.
    static int opensOf(const std::string& path, const std::function<void()>& reads)
    {
        // Non-blocking, so that the loop below ends when no events are left instead of waiting for
        // more.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(watch, 0);
        // Watches the folder and not the file: events then carry the file name, and a copy
        // replaced by a new file is still noticed. The folder must therefore exist already.
        EXPECT_GE(::inotify_add_watch(watch, fs::path(path).parent_path().c_str(), IN_OPEN), 0);
        // Events queue up in the kernel while the reads run and are collected only afterwards.
        reads();
        int opens = 0;
        // The events are read in place as inotify_event structures, so the buffer needs their
        // alignment.
        alignas(inotify_event) char events[16 * 1024];
        for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
            for (char* at = events; at < events + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(at);
                // Events for the folder itself have no name and a len of 0, so they are passed
                // over, as are those for other files.
                opens += e->len > 0 && fs::path(path).filename() == e->name;
                // Records vary in length: len covers the name with its padding, so the next record
                // starts right behind it.
                at += sizeof(inotify_event) + e->len;
            }
        ::close(watch);
        return opens;
    }

    plat::ModuleHandle doubles_;
    int (*calls_)() = nullptr;
    fs::path other_;
    // Optional because the folder is known only in SetUp. It lives until the fixture is destroyed,
    // after TearDown.
    std::optional<qantest::ScopedEnvironment> server_;
};

struct UtcZone {
    // The member zone is built before this body runs, so tzset already sees UTC.
    UtcZone() { tzset(); }
    ~UtcZone() { tzset(); }
    qantest::ScopedEnvironment zone{"TZ", "UTC0"};
};

} // namespace

TEST(CacheUpdateDecision, ModesOverClockCheckRecordAndSessionId)
{
    // Schedules are worked out in local time, so the expected midnights hold only with the zone
    // fixed to UTC.
    UtcZone utc;
    vyxcache::setClockForTesting(kThursday);
    ASSERT_EQ(vyxcache_clientSetLibrarySessionId("DecideLib", 1), 0);
    DWORD session = 0;
    ASSERT_EQ(vyxcache_clientGetLibrarySessionId(&session, "DecideLib"), 0);
    // An id of 0 means no session and would make the case "mode 2, same session" check.
    ASSERT_NE(session, 0u);

    const DWORD now = static_cast<DWORD>(kThursday);
    const DWORD midnight = static_cast<DWORD>(kThursdayMidnight);
    // Five days before Thursday 5 March. It is both the last Saturday and the last day of
    // February, so it serves the weekly cases and the monthly 31st alike.
    const DWORD saturday = static_cast<DWORD>(kThursdayMidnight - 5 * kDay);   // 2026-02-28
    // Period values for the low two bits of the parameter; the day is shifted in above them.
    const DWORD weekly = 1, monthly = 2, everyCheck = 3;
    struct Case {
        const char* what;
        ClientCheck check;
        DWORD lastCheck;
        DWORD storedSession;
        const char* library;
        int expected;
    } cases[] = {
        {"mode 0", {0, 0, 0}, 0, 0, "DecideLib", 0},
        {"mode above 4", {0, 5, 0}, 0, 0, "DecideLib", 0},
        {"mode 1", {0, 1, 0}, now, 0, "DecideLib", 1},
        {"mode 2, same session", {0, 2, 0}, 0, session, "DecideLib", 0},
        {"mode 2, other session", {0, 2, 0}, now, session + 1, "DecideLib", 1},
        {"mode 2, no session in the registry", {0, 2, 0}, now, 0, "NoSuchLib", 1},
        {"mode 3, 3600 s ago", {0, 3, 3600}, now - 3600, 0, "", 0},
        {"mode 3, 3601 s ago", {0, 3, 3600}, now - 3601, 0, "", 1},
        {"daily, checked since midnight", {0, 4, 0}, midnight, 0, "", 0},
        {"daily, checked before midnight", {0, 4, 0}, midnight - 1, 0, "", 1},
        {"weekly Thursday, checked this morning", {0, 4, weekly | (4u << 2)}, midnight, 0, "", 0},
        {"weekly Thursday, checked yesterday", {0, 4, weekly | (4u << 2)}, midnight - 1, 0, "", 1},
        {"weekly day 9 is Saturday", {0, 4, weekly | (9u << 2)}, saturday, 0, "", 0},
        {"weekly day 9 is Saturday, before it", {0, 4, weekly | (9u << 2)}, saturday - 1, 0, "", 1},
        {"monthly 31st on 5 March: 28 Feb", {0, 4, monthly | (31u << 2)}, saturday, 0, "", 0},
        {"monthly 31st on 5 March: before 28 Feb", {0, 4, monthly | (31u << 2)}, saturday - 1, 0, "", 1},
        {"monthly 5th, checked today", {0, 4, monthly | (5u << 2)}, midnight, 0, "", 0},
        {"monthly 5th, checked on the 4th", {0, 4, monthly | (5u << 2)}, midnight - 1, 0, "", 1},
        {"every check, this second", {0, 4, everyCheck}, now, 0, "", 0},
        {"every check, a second ago", {0, 4, everyCheck}, now - 1, 0, "", 1},
    };
    // Not const, because the check may rewrite the record: the two cases with day 9 come back with
    // day 6.
    for (Case& c : cases)
        EXPECT_EQ(vyxcache_clientCheckForUpdate(&c.check, c.lastCheck, c.storedSession, c.library), c.expected)
            << c.what;

    // Bit 7 lies above the day field and must survive: 1 + 36 + 128 = 165 becomes 1 + 24 + 128 =
    // 153.
    ClientCheck nine{0, 4, weekly | (9u << 2) | (1u << 7)};
    vyxcache_clientCheckForUpdate(&nine, 0, 0, "");
    EXPECT_EQ(nine.dwParameter, weekly | (6u << 2) | (1u << 7)) << "the day is rewritten to Saturday, other bits kept";

    ASSERT_EQ(vyxcache_clientSetLibrarySessionId("DecideLib", 0), 0);
    // The stored id is 0 as well, so a plain comparison would find the two equal; the missing
    // session has to be tested first.
    ClientCheck sessionCheck{0, 2, 0};
    EXPECT_EQ(vyxcache_clientCheckForUpdate(&sessionCheck, now, 0, "DecideLib"), 1) << "a session id of 0 checks";
}

TEST_F(CacheClient, FetchesChecksAndKeepsACurrentCopy)
{
    const std::string relative = "libs/FetchLib/09_classes/09_Drawing.dat";
    // Mode 1 has the copy checked at every read, so each later read shows up in the call count.
    serve(relative, {1, 2, 3}, {0, 1, 0});
    ASSERT_EQ(vyxcache_clientSetLibrarySessionId("FetchLib", 1), 0);

    std::vector<BYTE> bytes;
    const int before = calls();
    ASSERT_EQ(read(relative, "FetchLib", &bytes), S_OK);
    EXPECT_EQ(bytes, (std::vector<BYTE>{1, 2, 3}));
    EXPECT_EQ(calls(), before + 1) << "no local copy: fetched without asking whether it is current";
    CacheFileHeader header{};
    ASSERT_EQ(vyxcache_fileClientCacheFileHdrGet(&header, clientCopy(relative).c_str()), S_OK);
    EXPECT_NE(header.lastCheckTime, 0u);

    // Mode 1: every read asks; a current copy is not fetched again.
    ASSERT_EQ(read(relative, "FetchLib", &bytes), S_OK);
    EXPECT_EQ(calls(), before + 2);
    // Currency is decided by equal write times in whole seconds. Without the step, the second
    // version could get the same time as the first and pass as current.
    vyxcache::setClockForTesting(std::time(nullptr) + 5);
    serve(relative, {4, 5}, {0, 1, 0});
    ASSERT_EQ(read(relative, "FetchLib", &bytes), S_OK);
    EXPECT_EQ(bytes, (std::vector<BYTE>{4, 5}));
    // Two more calls than after the previous read: one for the question whether the copy is
    // current, one for the file.
    EXPECT_EQ(calls(), before + 4) << "asked, then fetched";

    // Read mode 1 takes the local copy as it is, without asking.
    serve(relative, {6}, {0, 0, 0});
    // The copy's own mode 1 would make this read ask, so the unchanged count shows that the read
    // mode wins over the record.
    ASSERT_EQ(read(relative, "FetchLib", &bytes, 1), S_OK);
    EXPECT_EQ(bytes, (std::vector<BYTE>{4, 5}));
    EXPECT_EQ(calls(), before + 4);
}

// A copy checked once a session and read before is not opened again while it
// stays as it was; a new session with new content on the server is still
// seen by the next read.
TEST_F(CacheClient, ACurrentCopyIsNotOpenedAgainAndANewSessionsContentIsSeen)
{
    const std::string relative = "libs/KeptLib/09_classes/09_Kept.dat";
    // Mode 2 ties the copy to the session id, so within one session no read has a reason to ask
    // the server.
    serve(relative, {1, 2, 3}, {0, 2, 0});
    ASSERT_EQ(vyxcache_clientSetLibrarySessionId("KeptLib", 1), 0);
    std::vector<BYTE> bytes;
    ASSERT_EQ(read(relative, "KeptLib", &bytes), S_OK);
    vyxcache::setClockForTesting(std::time(nullptr) + 60);   // the copy's times have settled
    // This read may still open the copy, so it is done before the counting starts.
    ASSERT_EQ(read(relative, "KeptLib", &bytes), S_OK);
    const int before = calls();
    // The folder watch counts every opening of the copy in these three reads, which the call count
    // alone would not show.
    const int opens = opensOf(clientCopy(relative), [&] {
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(read(relative, "KeptLib", &bytes), S_OK);
            EXPECT_EQ(bytes, (std::vector<BYTE>{1, 2, 3}));
        }
    });
    EXPECT_EQ(calls(), before) << "a copy of this session is not checked";
    EXPECT_EQ(opens, 0) << "the copy opened again to be read";

    // Written with the clock 60 seconds on, so its write time differs from the copy's and the
    // server reports a change.
    serve(relative, {7, 8}, {0, 2, 0});
    // Session ids are milliseconds of a steady clock. Two set within the same millisecond would be
    // equal, and the copy would still seem to belong to the current session.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(vyxcache_clientSetLibrarySessionId("KeptLib", 1), 0);   // a new session begins
    ASSERT_EQ(read(relative, "KeptLib", &bytes), S_OK);
    EXPECT_EQ(bytes, (std::vector<BYTE>{7, 8}));
}

TEST_F(CacheClient, ADamagedLocalCopyIsFetchedAnew)
{
    const std::string relative = "libs/DamageLib/09_classes/09_Cut.dat";
    serve(relative, {1, 2, 3, 4}, {0, 0, 0});
    ASSERT_EQ(read(relative, "DamageLib"), S_OK);
    const std::string local = clientCopy(relative);

    // The header takes 80 bytes, so 40 leave no usable one and the read must act as if there were
    // no copy.
    fs::resize_file(local, 40);   // the header cut short
    std::vector<BYTE> bytes;
    ASSERT_EQ(read(relative, "DamageLib", &bytes), S_OK);
    EXPECT_EQ(bytes, (std::vector<BYTE>{1, 2, 3, 4}));

    // 82 bytes are the full header and 2 of the 4 payload bytes. Mode 0 never checks by itself, so
    // only reading the payload can reveal the damage.
    fs::resize_file(local, 82);   // the payload cut short, under a good header of a mode-0 copy
    EXPECT_EQ(read(relative, "DamageLib", &bytes), VYXCACHE_E_SHORT_DATA);
    // The failed read must not leave the cut copy in use: the next one fetches the file again,
    // although its mode never asks.
    ASSERT_EQ(read(relative, "DamageLib", &bytes), S_OK);
    EXPECT_EQ(bytes, (std::vector<BYTE>{1, 2, 3, 4}));
}

TEST_F(CacheClient, NotFoundLeavesAPlaceholderUntilTheNextSessionOrAWhile)
{
    const std::string relative = "libs/PhLib/0d_actions/0d_Missing.dat";
    ASSERT_EQ(vyxcache_clientSetLibrarySessionId("PhLib", 1), 0);
    const std::time_t start = std::time(nullptr);
    // Fixes the clock, so that the age of the placeholder is known to the second in the steps
    // below.
    vyxcache::setClockForTesting(start);

    int before = calls();
    EXPECT_EQ(read(relative, "PhLib"), VYXCACHE_E_NOT_AVAILABLE);
    // A missing file costs a single call, because without a local copy there is nothing to ask
    // about first.
    EXPECT_EQ(calls(), before + 1);
    CacheFileHeader header{};
    ASSERT_EQ(vyxcache_fileClientCacheFileHdrGet(&header, clientCopy(relative).c_str()), S_OK);
    EXPECT_EQ(header.flags, kCacheFlagPlaceholder);
    EXPECT_EQ(header.payloadLength, 0u);
    EXPECT_EQ(header.versionWord, 0x50000u);
    // The placeholder is a bare 80-byte header without payload; its flag tells it from a cached
    // file that is empty.
    EXPECT_EQ(fs::file_size(clientCopy(relative)), 80u);

    // Not asked again in the same session, even once the server has it; the
    // settled placeholder is not opened again to be looked at.
    serve(relative, {9}, {0, 2, 0});
    vyxcache::setClockForTesting(start + 60);
    EXPECT_EQ(read(relative, "PhLib"), VYXCACHE_E_NOT_AVAILABLE);
    EXPECT_EQ(opensOf(clientCopy(relative), [&] {
                  for (int i = 0; i < 3; ++i)
                      EXPECT_EQ(read(relative, "PhLib"), VYXCACHE_E_NOT_AVAILABLE);
              }),
              0)
        << "the placeholder opened again to be read";
    // None of the four reads since the file appeared on the server has asked for it.
    EXPECT_EQ(calls(), before + 1);

    // A new login asks again.
    ASSERT_EQ(vyxcache_clientSetLibrarySessionId("PhLib", 1), 0);
    std::vector<BYTE> bytes;
    ASSERT_EQ(read(relative, "PhLib", &bytes), S_OK);
    EXPECT_EQ(bytes, (std::vector<BYTE>{9}));

    // One "not found" does not hide the file for the rest of a long session:
    // the placeholder is asked about again after a while.
    unserve(relative);
    vyxcache::setClockForTesting(start + 100);
    ASSERT_EQ(vyxcache_clientSetLibrarySessionId("PhLib", 1), 0);
    // The new session makes the mode-2 copy check. The server no longer has the file, so the read
    // fails although good bytes were cached a moment ago.
    EXPECT_EQ(read(relative, "PhLib"), VYXCACHE_E_NOT_AVAILABLE);
    // The file and the placeholder have the same write time, so a comparison of times would call
    // the placeholder current. The file must be fetched in spite of that.
    serve(relative, {10}, {0, 2, 0});   // written in the placeholder's second
    vyxcache::setClockForTesting(start + 100 + 300);
    before = calls();
    EXPECT_EQ(read(relative, "PhLib"), VYXCACHE_E_NOT_AVAILABLE);
    EXPECT_EQ(calls(), before) << "reads within the while do not ask, nor extend the while";
    // 601 seconds after the placeholder was written, but only 301 after the last read. Had that
    // read started the wait anew, this one would still find nothing.
    vyxcache::setClockForTesting(start + 100 + 601);
    ASSERT_EQ(read(relative, "PhLib", &bytes), S_OK);
    EXPECT_EQ(bytes, (std::vector<BYTE>{10}));
}

TEST_F(CacheClient, DropAfterReadOwnServerCacheAndEmptyNames)
{
    const std::string dropped = "libs/DropLib/10_cvls/10_Status.dat";
    // The first field of the record asks for the copy to be dropped after the read. Mode 0 never
    // checks, so the second read goes to the server only because the copy is gone.
    serve(dropped, {7, 7}, {1, 0, 0});
    for (int i = 0; i < 2; ++i) {
        const int before = calls();
        std::vector<BYTE> bytes;
        ASSERT_EQ(read(dropped, "DropLib", &bytes), S_OK) << i;
        EXPECT_EQ(bytes, (std::vector<BYTE>{7, 7})) << i;
        // Asks only for more calls, not for a certain number, as what matters here is that the
        // server was used at all.
        EXPECT_GT(calls(), before) << "fetched on every read: " << i;
        EXPECT_FALSE(fs::exists(clientCopy(dropped))) << i;
    }

    // This machine is a cache server: its own server cache is read, the
    // client cache is left alone.
    const std::string own = "libs/OwnLib/09_classes/09_Local.dat";
    char serverPath[1024];
    ASSERT_EQ(vyxcache_fileServerCacheFileBuildPath(serverPath, sizeof serverPath, own.c_str()), S_OK);
    const plat::Variant content = plat::byteArrayVariant(std::vector<BYTE>{5});
    // Mode 1 would ask the server at every read of a client copy, so the unchanged call count
    // below shows that the file was taken straight from this machine's server cache.
    const ClientCheck everyRead{0, 1, 0};
    ASSERT_EQ(vyxcache_fileCacheFileWrite(serverPath, &content, 1, &everyRead, 0, 0), S_OK);
    const int before = calls();
    std::vector<BYTE> bytes;
    ASSERT_EQ(read(own, "OwnLib", &bytes), S_OK);
    EXPECT_EQ(bytes, (std::vector<BYTE>{5}));
    EXPECT_EQ(calls(), before);
    EXPECT_FALSE(fs::exists(clientCopy(own)));

    // An empty name counts as a file that is not available, while a missing result variant is an
    // error of the caller and gives E_POINTER.
    EXPECT_EQ(read("", "OwnLib"), VYXCACHE_E_NOT_AVAILABLE);
    EXPECT_EQ(vyxcache_fileClientCacheFileRead(nullptr, 0, nullptr, nullptr, 0, own.c_str(), "", kMachine, "", 0),
              E_POINTER);
}

TEST_F(CacheClient, SoapPathWriteBackVersionAndPurges)
{
    const std::string relative = "libs/SoapLib/16_clientprefs/16_jsmith.dat";
    serve(relative, {3}, {0, 0, 0});
    std::vector<BYTE> bytes;
    // The url is the only difference from the other reads; the double records it in Initialize,
    // which shows that the SOAP client was used.
    ASSERT_EQ(read(relative, "SoapLib", &bytes, 0, "http://cache.example/soap"), S_OK);
    auto lastUrl = plat::moduleFunction<const char* (*)()>(doubles_, "cachetest_lastSoapUrl");
    EXPECT_STREQ(lastUrl(), "http://cache.example/soap");

    // A locally written file goes back whole, header included.
    const std::string local = clientCopy(relative);
    // Unlike the names given to serve, this one starts with "cache/", since the double resolves it
    // directly against the server folder.
    const std::string sent = "cache/libs/soaplib/sent.dat";
    ASSERT_EQ(vyxcache_fileClientCacheFileUpdateServer(sent.c_str(), local.c_str(), kMachine, ""), S_OK);
    // Both files are compared byte for byte from the start, so a header that was rebuilt or left
    // out on the way would show.
    std::ifstream a(local, std::ios::binary), b(other_ / sent, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}));
    EXPECT_EQ(vyxcache_fileClientCacheFileUpdateServer("", local.c_str(), kMachine, ""), VYXCACHE_E_NOT_AVAILABLE);
    EXPECT_EQ(vyxcache_fileClientCacheFileUpdateServer(sent.c_str(), nullptr, kMachine, ""), E_POINTER);

    ULONG major = 0, minor = 0, build = 0, patch = 0;
    ASSERT_EQ(vyxcache_clientGetCacheServerVersion(&major, &minor, &build, &patch, 0, kMachine, ""), S_OK);
    EXPECT_EQ((std::vector<ULONG>{major, minor, build, patch}), (std::vector<ULONG>{8, 3, 61, 7}));

    // A library purge empties the library's copies and stamps the settings.
    CachePurgeCfg purge{};
    purge.lGeneration = 4;
    // With mode 2 the parameter of the schedule holds a session id, which the purge is expected to
    // fill in.
    purge.schedule.mode = 2;
    plat::Variant settings;
    ASSERT_EQ(vyxdmobj_CachePurgeCfgWriteToVariant(&settings, &purge), S_OK);
    // Both calls to bytesOf view the same variant, so begin and end belong to one range; settings
    // has to live until the vector is built.
    serve("libs/SoapLib/clientpurge/clientpurge.dat", std::vector<BYTE>(plat::bytesOf(&settings).begin(),
                                                                       plat::bytesOf(&settings).end()),
          {0, 1, 0});
    // The session needs an id before the purge, because the purge stamps that id into the
    // settings.
    ASSERT_EQ(vyxcache_clientSetLibrarySessionId("SoapLib", 1), 0);
    // A fixed time makes the stamp predictable, and 1800000000 still fits a signed 32-bit field.
    vyxcache::setClockForTesting(1800000000);
    ASSERT_EQ(vyxcache_clientPurgeLibraryCache("SoapLib", kMachine, ""), S_OK);
    EXPECT_FALSE(fs::exists(local));
    CachePurgeCfg stamped{};
    // The settings can be read after the purge with generation 4 kept, so only the purge time and
    // the session id are new.
    ASSERT_EQ(vyxcache_clientReadCachePurgeCfg(&stamped, "SoapLib", kMachine, "", 1), S_OK);
    DWORD session = 0;
    ASSERT_EQ(vyxcache_clientGetLibrarySessionId(&session, "SoapLib"), 0);
    EXPECT_EQ(stamped.lGeneration, 4);
    EXPECT_EQ(stamped.lLastPurgeTime, 1800000000);
    // The stamp equals the current session id, which marks the purge as done for this session.
    EXPECT_EQ(stamped.schedule.dwParameter, session);

    ASSERT_EQ(vyxcache_clientPurgeCache(), S_OK);
    char cacheFolder[1024];
    ASSERT_TRUE(vyxcache_fileClientGetCachePath(cacheFolder, sizeof cacheFolder, ""));
    // The purge of the whole cache removes the folder itself, not just the files in it.
    EXPECT_FALSE(fs::exists(cacheFolder));
}
