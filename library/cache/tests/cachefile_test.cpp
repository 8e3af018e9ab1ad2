// Cache files: the header, whole-file writes and reads, deletes with the
// attached file, paths and relative names.

#include "library/cache/cacheinternal.h"
#include "library/cache/tests/fuzz/cachefile_input.h"

#include "core/objects/records/cfgrecords.h"
#include "platform/bytearray.h"
#include "platform/file.h"
#include "platform/filestamp.h"
#include "platform/winerror.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// A file that can't be opened yields an empty vector, because the iterator of a failed stream
// equals the end iterator from the start. Callers that need the file compare its size or bytes
// afterwards.
std::vector<BYTE> readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

// Makes the parent folders first, as an output stream creates a file but no folder. The old
// content is truncated, so a shorter vector leaves no tail of the previous file behind.
void writeAll(const fs::path& path, const std::vector<BYTE>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The tests rely on equal n and seed giving equal bytes: a second payload(300, 1) has to count as
// unchanged content, and another seed as changed content.
plat::Variant payload(std::size_t n, std::uint32_t seed)
{
    return plat::byteArrayVariant(qantest::randomBytes(n, seed));
}

// Uses EXPECT because a failed ASSERT returns without a value, which a function returning a string
// can't do. The relative name is streamed so that a failure tells which caller's path was refused.
std::string serverPath(const char* relative)
{
    char path[1024];
    EXPECT_EQ(vyxcache_fileServerCacheFileBuildPath(path, sizeof path, relative), S_OK) << relative;
    return path;
}

} // namespace

// Writes one file with a distinct value for each input, checks the raw bytes on disk field by
// field, then reads it back through the API. The raw check pins the disk layout; the read alone
// would also pass if writer and reader shared the same mistake.
TEST(CacheFile, RoundTripsEveryHeaderField)
{
    const std::string path = serverPath("libs/Lib1/09_classes/09_Drawing.dat");
    const ClientCheck check{1, 4, 0x1234};
    const plat::Variant bytes = payload(1000, 7);
    // A fixed clock makes the header's write time predictable. Setting it to 0 after the write
    // returns to the real clock, so that later tests aren't run with this time.
    vyxcache::setClockForTesting(1700000000);
    ASSERT_EQ(vyxcache_fileCacheFileWrite(path.c_str(), &bytes, 0x0107, &check, 0, 1), S_OK);
    vyxcache::setClockForTesting(0);

    const std::vector<BYTE> file = readAll(path);
    ASSERT_EQ(file.size(), 80u + 1000u);
    CacheFileHeader header{};
    std::memcpy(&header, file.data(), sizeof header);
    // Compared with memcmp over 16 bytes because the value contains a zero byte, at which a string
    // comparison would stop.
    EXPECT_EQ(0, std::memcmp(header.magic, "\x23\x58\x59\x56\x4B\x52\xD3\x11\xA4\x95\x00\x10\x4B\xF9\x4A\x28", 16));
    EXPECT_EQ(header.reserved1, 0u);
    EXPECT_EQ(header.formatVersion, 0x50000u);
    EXPECT_EQ(header.headerSize, 80u);
    EXPECT_EQ(header.writeTime, 1700000000u);
    // A plain write leaves the check time at zero; it is the client header update that fills it
    // in.
    EXPECT_EQ(header.lastCheckTime, 0u);
    // The word joins the format version and the caller's payload version: 0x50000 with 0x0107
    // gives 0x50107.
    EXPECT_EQ(header.versionWord, 0x50107u);
    EXPECT_EQ(header.payloadLength, 1000u);
    EXPECT_EQ(header.check.lDropAfterRead, 1);
    EXPECT_EQ(header.check.mode, 4);
    EXPECT_EQ(header.check.dwParameter, 0x1234u);
    // The flag comes from the last argument of the write, which is 1 here.
    EXPECT_EQ(header.flags, kCacheFlagAttachedFile);
    for (BYTE b : header.reserved2)
        EXPECT_EQ(b, 0);

    plat::Variant back;
    CacheFileHeader readBack{};
    ASSERT_EQ(vyxcache_fileCacheFileRead(&back, &readBack, path.c_str()), S_OK);
    EXPECT_EQ(0, std::memcmp(&readBack, &header, sizeof header));
    const auto original = plat::bytesOf(&bytes);
    const auto got = plat::bytesOf(&back);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), got.begin(), got.end()));
}

// A write whose payload version, check record and bytes all equal those on disk must leave the
// file alone, so both the time in the header and the file's own modification time stay. A change
// in any one of the three must rewrite it.
TEST(CacheFile, UnchangedRewriteKeepsItsWriteTime)
{
    const std::string path = serverPath("libs/Lib1/0d_actions/0d_Copy.dat");
    const ClientCheck check{0, 2, 0};
    const plat::Variant bytes = payload(300, 1);
    vyxcache::setClockForTesting(1000);
    ASSERT_EQ(vyxcache_fileCacheFileWrite(path.c_str(), &bytes, 5, &check, 0, 0), S_OK);
    const auto modified = fs::last_write_time(path);

    vyxcache::setClockForTesting(2000);
    ASSERT_EQ(vyxcache_fileCacheFileWrite(path.c_str(), &bytes, 5, &check, 0, 0), S_OK);
    CacheFileHeader header{};
    // A null variant asks for the header only, so the payload isn't handed back.
    ASSERT_EQ(vyxcache_fileCacheFileRead(nullptr, &header, path.c_str()), S_OK);
    EXPECT_EQ(header.writeTime, 1000u);
    EXPECT_EQ(fs::last_write_time(path), modified);

    // Another payload version, another check record or other bytes rewrite it.
    struct Case {
        const char* what;
        LONG version;
        ClientCheck check;
        std::uint32_t seed;
    } cases[] = {
        {"payload version", 6, {0, 2, 0}, 1},
        {"check record", 6, {0, 3, 60}, 1},
        {"payload bytes", 6, {0, 3, 60}, 2},
    };
    // Each case differs from the file the case before it left in exactly one respect: version 5 to
    // 6, then check {0, 2, 0} to {0, 3, 60}, then seed 1 to 2. Reordering or removing a case would
    // mix two changes. The clock reads 3000, 4000 and 5000, so a skipped rewrite shows as an older
    // time.
    DWORD time = 3000;
    for (const Case& c : cases) {
        vyxcache::setClockForTesting(time);
        const plat::Variant next = payload(300, c.seed);
        ASSERT_EQ(vyxcache_fileCacheFileWrite(path.c_str(), &next, c.version, &c.check, 0, 0), S_OK) << c.what;
        ASSERT_EQ(vyxcache_fileCacheFileRead(nullptr, &header, path.c_str()), S_OK) << c.what;
        EXPECT_EQ(header.writeTime, time) << c.what;
        time += 1000;
    }
    vyxcache::setClockForTesting(0);
}

// Damages a good file in one way at a time and checks which error the reader gives, and what it
// leaves in the caller's variant.
TEST(CacheFile, RefusesDamagedHeadersAndShortFiles)
{
    const std::string path = serverPath("libs/Lib1/09_classes/09_Damaged.dat");
    const ClientCheck check{0, 0, 0};
    const plat::Variant bytes = payload(64, 3);
    ASSERT_EQ(vyxcache_fileCacheFileWrite(path.c_str(), &bytes, 1, &check, 0, 0), S_OK);
    const std::vector<BYTE> good = readAll(path);

    struct Case {
        const char* what;
        // The indexes are byte offsets into the little-endian header. Byte 24 is the low byte of
        // the header size, 80 becoming 84. Byte 22 turns 0x50000 into 0x40000. Byte 43 is the top
        // byte of the payload length, so 64 becomes 0x7F000040, far more than the file holds.
        void (*damage)(std::vector<BYTE>&);
        HRESULT expected;
        // True where the header alone is enough to refuse the file, so that a read asking for no
        // payload has to fail with the same code.
        bool headerOnly;
    } cases[] = {
        {"79 bytes", [](std::vector<BYTE>& b) { b.resize(79); }, VYXCACHE_E_HEADER_SIZE, true},
        {"empty", [](std::vector<BYTE>& b) { b.clear(); }, VYXCACHE_E_HEADER_SIZE, true},
        {"header size 84", [](std::vector<BYTE>& b) { b[24] = 84; }, VYXCACHE_E_HEADER_SIZE, true},
        {"format 0x40000", [](std::vector<BYTE>& b) { b[22] = 4; }, VYXCACHE_E_FORMAT, true},
        {"magic", [](std::vector<BYTE>& b) { b[3] ^= 1; }, VYXCACHE_E_MAGIC, true},
        {"payload cut short", [](std::vector<BYTE>& b) { b.resize(b.size() - 1); }, VYXCACHE_E_SHORT_DATA, false},
        {"length beyond the file", [](std::vector<BYTE>& b) { b[43] = 0x7F; }, VYXCACHE_E_SHORT_DATA, false},
    };
    for (const Case& c : cases) {
        // Starts from the good bytes each time, so damage doesn't add up from case to case.
        std::vector<BYTE> damaged = good;
        c.damage(damaged);
        writeAll(path, damaged);
        // Filled with 4 bytes beforehand to tell the two outcomes apart: a refused header leaves
        // these 4 bytes in place, while a payload that comes up short empties the variant.
        plat::Variant out = payload(4, 9);
        CacheFileHeader header{};
        EXPECT_EQ(vyxcache_fileCacheFileRead(&out, &header, path.c_str()), c.expected) << c.what;
        if (!c.headerOnly)
            EXPECT_EQ(out.vt, plat::VT_EMPTY) << c.what << ": a payload read short leaves no bytes";
        else
            EXPECT_EQ(plat::bytesOf(&out).size(), 4u) << c.what << ": a refused header leaves the variant alone";
        if (c.headerOnly) {
            EXPECT_EQ(vyxcache_fileCacheFileRead(nullptr, nullptr, path.c_str()), c.expected) << c.what;
        }
    }
    // A missing file is reported as the Win32 error turned into an HRESULT, not as one of the
    // cache's own header errors.
    EXPECT_EQ(vyxcache_fileCacheFileRead(nullptr, nullptr, (path + ".missing").c_str()),
              plat::hresultFromWin32(plat::ERROR_FILE_NOT_FOUND));
}

// The attached file lies beside the cache file and carries the object's name with another
// extension: 0e_report.dat goes with report.zip. Deleting the cache file must take that one and no
// neighbour with a similar name.
TEST(CacheFile, DeleteTakesTheAttachedFileOfExactlyThatObject)
{
    const ClientCheck check{0, 0, 0};
    const plat::Variant bytes = payload(16, 4);
    const std::string report = serverPath("libs/Lib1/0e_plugins/0e_report.dat");
    const std::string reportV2 = serverPath("libs/Lib1/0e_plugins/0e_report.v2.dat");
    const fs::path folder = fs::path(report).parent_path();
    ASSERT_EQ(vyxcache_fileCacheFileWrite(report.c_str(), &bytes, 1, &check, 0, 1), S_OK);
    ASSERT_EQ(vyxcache_fileCacheFileWrite(reportV2.c_str(), &bytes, 1, &check, 0, 1), S_OK);
    // Both neighbours begin with "report", and report.v2.zip even with "report.", so a match by
    // prefix would delete them too. Only the name without its last extension tells them apart:
    // "report.v2" is not "report".
    writeAll(folder / "report.v2.zip", {1});   // another object's attached file, listed first or not
    writeAll(folder / "reporter.zip", {1});
    writeAll(folder / "report.zip", {1});

    ASSERT_EQ(vyxcache_fileCacheFileDelete(report.c_str()), S_OK);
    EXPECT_FALSE(fs::exists(report));
    EXPECT_FALSE(fs::exists(folder / "report.zip"));
    EXPECT_TRUE(fs::exists(folder / "report.v2.zip"));
    EXPECT_TRUE(fs::exists(folder / "reporter.zip"));

    // Now report.v2.zip goes, which shows that it survived the first delete because of its name
    // and not because dotted names are never matched.
    ASSERT_EQ(vyxcache_fileCacheFileDelete(reportV2.c_str()), S_OK);
    EXPECT_FALSE(fs::exists(folder / "report.v2.zip"));

    // A name of hexadecimal digits only has no attached file.
    const std::string digits = serverPath("libs/Lib1/0e_plugins/0e.dat");
    writeAll(folder / "e.zip", {1});
    // Written with the attached-file flag set, so the delete does have a reason to look for an
    // attached file and must still find none.
    ASSERT_EQ(vyxcache_fileCacheFileWrite(digits.c_str(), &bytes, 1, &check, 0, 1), S_OK);
    ASSERT_EQ(vyxcache_fileCacheFileDelete(digits.c_str()), S_OK);
    EXPECT_TRUE(fs::exists(folder / "e.zip"));
    EXPECT_TRUE(fs::exists(folder / "reporter.zip"));
}

// The update stamps the check time into the header in place. The payload must survive it, and the
// file's modification time must not show that anything was written.
TEST(CacheFile, ClientHeaderUpdateKeepsTheFileTimes)
{
    char path[1024];
    ASSERT_EQ(vyxcache_fileClientCacheFileBuildPath(path, sizeof path, "libs/Lib1/09_classes/09_A.dat", "srv"), S_OK);
    const ClientCheck check{0, 3, 60};
    const plat::Variant bytes = payload(40, 5);
    ASSERT_EQ(vyxcache_fileCacheFileWrite(path, &bytes, 1, &check, 0, 0), S_OK);
    // Taken before the update, as it is the time the update has to put back.
    const auto modified = fs::last_write_time(path);
    CacheFileHeader header{};
    ASSERT_EQ(vyxcache_fileClientCacheFileHdrGet(&header, path), S_OK);
    vyxcache::setClockForTesting(123456);
    ASSERT_EQ(vyxcache_fileClientCacheFileHdrUpdate(&header, path), S_OK);
    vyxcache::setClockForTesting(0);
    CacheFileHeader after{};
    plat::Variant back;
    ASSERT_EQ(vyxcache_fileCacheFileRead(&back, &after, path), S_OK);
    EXPECT_EQ(after.lastCheckTime, 123456u);
    EXPECT_EQ(plat::bytesOf(&back).size(), 40u);
    // File times are kept to the 100 ns of a file time.
    EXPECT_LT(std::chrono::abs(fs::last_write_time(path) - modified), std::chrono::microseconds(1));
}

// A file read through the client read is kept while it stays as it was; each
// way another writer changes it is seen by the next read, and a file too
// fresh to tell a change within one tick of its times is read every time.
TEST(CacheFile, AKeptReadSeesEveryChangeOfItsFile)
{
    const std::string path = serverPath("libs/Lib1/09_classes/09_Kept.dat");
    const ClientCheck check{0, 0, 0};
    // An ASSERT inside a lambda leaves only the lambda, so after a failed write the test records
    // the failure and goes on to the next read.
    const auto write = [&](std::uint32_t seed) {
        const plat::Variant bytes = payload(64, seed);
        ASSERT_EQ(vyxcache_fileCacheFileWrite(path.c_str(), &bytes, 1, &check, 0, 0), S_OK) << seed;
    };
    // Returns the result code and the bytes as a pair, so that one comparison checks both. A
    // caller that needs the header passes its own; otherwise a local one takes it.
    const auto readKept = [&](CacheFileHeader* header = nullptr) {
        plat::Variant back;
        CacheFileHeader local{};
        const HRESULT hr = vyxcache::readCacheFileKept(&back, header ? header : &local, path);
        const auto bytes = plat::bytesOf(&back);
        return std::make_pair(hr, std::vector<BYTE>(bytes.begin(), bytes.end()));
    };
    // Must use the same length and seed as the write above, since the reads are compared with it.
    const auto expected = [](std::uint32_t seed) { return qantest::randomBytes(64, seed); };
    // Until the file system's clock has moved past the file's last change,
    // so that a change made now shows in the file's times.
    const auto waitForTheNextTick = [&] {
        plat::FileStamp kept, scratch;
        ASSERT_EQ(plat::fileStamp(path, &kept), 0u);
        // The probe lies in the same folder as the file, so both get their times from the same
        // file system clock.
        const std::string probe = path + ".tick";
        do {
            // The temporary stream is closed at the end of this statement, so the write is done
            // before the probe's stamp is taken. An equal stamp still means the same tick, which
            // is why the loop goes on until the probe's is strictly later.
            std::ofstream(probe) << 'x';
            ASSERT_EQ(plat::fileStamp(probe, &scratch), 0u);
        } while (scratch.changedNs <= kept.changedNs);
        fs::remove(probe);
    };
    // Settled: the cache's clock stands well past the file's times.
    const auto settleAll = [] { vyxcache::setClockForTesting(std::time(nullptr) + 60); };

    struct Case {
        const char* what;
        std::function<void()> change;
        std::uint32_t seedAfter;
    } cases[] = {
        {"replaced by a write of the same size", [&] { write(2); }, 2},
        {"written in place by another program",
         [&] {
             // The new bytes leave the size as it was, so the change can show only in the file's
             // times. Written within the same tick, it would look like the file already kept.
             waitForTheNextTick();
             std::vector<BYTE> file = readAll(path);
             const std::vector<BYTE> bytes = expected(3);
             // The payload starts after the 80-byte header, which stays as it was.
             std::copy(bytes.begin(), bytes.end(), file.begin() + 80);
             // Opening for input as well as output keeps the existing content and writes over it.
             // With output alone the file would be truncated first.
             std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
             out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
         },
         3},
    };
    for (const Case& c : cases) {
        // Back to the real clock for the write, then ahead again for the reads. The write of seed
        // 1 also undoes the change the previous case made.
        vyxcache::setClockForTesting(0);
        write(1);
        settleAll();
        ASSERT_EQ(readKept(), std::make_pair(S_OK, expected(1))) << c.what;
        ASSERT_EQ(readKept(), std::make_pair(S_OK, expected(1))) << c.what;   // as kept
        c.change();
        EXPECT_EQ(readKept(), std::make_pair(S_OK, expected(c.seedAfter))) << c.what;
    }

    // The header written in place keeps the write time; the next read has it.
    settleAll();
    CacheFileHeader header{};
    ASSERT_EQ(readKept(&header).first, S_OK);
    waitForTheNextTick();
    // Later than the 60 seconds used for settling, so the expected check time can't be mistaken
    // for the time the cache's clock showed at the earlier read.
    const std::time_t checked = std::time(nullptr) + 120;
    vyxcache::setClockForTesting(checked);
    ASSERT_EQ(vyxcache_fileClientCacheFileHdrUpdate(&header, path.c_str()), S_OK);
    CacheFileHeader after{};
    ASSERT_EQ(readKept(&after).first, S_OK);
    EXPECT_EQ(after.lastCheckTime, static_cast<DWORD>(checked));

    // Gone: the read fails as a read of a missing file does.
    ASSERT_EQ(vyxcache_fileCacheFileDelete(path.c_str()), S_OK);
    EXPECT_EQ(readKept().first, plat::hresultFromWin32(plat::ERROR_FILE_NOT_FOUND));

    // By the real clock the file is fresh: a same-size change within the
    // tick of its write is seen, as nothing of it was kept.
    vyxcache::setClockForTesting(0);
    write(4);
    ASSERT_EQ(readKept(), std::make_pair(S_OK, expected(4)));
    write(5);
    EXPECT_EQ(readKept(), std::make_pair(S_OK, expected(5)));
    {
        // Replaces the payload within a file of the same 144 bytes, this time with no wait for the
        // next tick. A read kept from the line above could therefore go stale unnoticed.
        std::vector<BYTE> file = readAll(path);
        const std::vector<BYTE> bytes = expected(6);
        std::copy(bytes.begin(), bytes.end(), file.begin() + 80);
        writeAll(path, file);
    }
    EXPECT_EQ(readKept(), std::make_pair(S_OK, expected(6)));
    vyxcache::setClockForTesting(0);
}

// Checks the absolute paths built for client, server and user preferences. Names and servers come
// out in lower case while the data home keeps its own spelling.
TEST(CachePaths, FullPathsAndRefusedNames)
{
    char root[1024];
    // This call answers 1 for success, unlike the path builders, which return S_OK.
    ASSERT_EQ(vyxcache_fileClientGetRootPath(root, sizeof root), 1);
    // Appending an empty component gives the path a trailing separator, so the expected strings
    // can be joined directly.
    const std::string home = (qantest::dataHome() / "").string();
    EXPECT_EQ(std::string(root), home + "zevozizi/");

    char path[1024];
    ASSERT_EQ(vyxcache_fileClientCacheFileBuildPath(path, sizeof path, "Libs/Lib1/X.dat", "CacheSrv"), S_OK);
    EXPECT_EQ(std::string(path), home + "zevozizi/cache/cachesrv/libs/lib1/x.dat");
    // An empty server name leaves out the server's folder altogether, rather than an empty
    // component between two slashes.
    ASSERT_EQ(vyxcache_fileClientCacheFileBuildPath(path, sizeof path, "Libs/Lib1/X.dat", ""), S_OK);
    EXPECT_EQ(std::string(path), home + "zevozizi/cache/libs/lib1/x.dat");
    ASSERT_EQ(vyxcache_fileServerCacheFileBuildPath(path, sizeof path, "Libs/X.dat"), S_OK);
    EXPECT_EQ(std::string(path), home + "daveruva/cache/libs/x.dat");
    ASSERT_EQ(vyxcache_fileClientUserPrefsFileBuildPath(path, sizeof path, "libs/L/16_x/16_Js.dat", "S"), S_OK);
    EXPECT_EQ(std::string(path), home + "zevozizi/usrprefs/s/libs/l/16_x/16_js.dat");

    // Parent components are refused with either kind of slash.
    for (const char* bad : {"libs/../../etc/passwd", "libs\\..\\x.dat"}) {
        EXPECT_EQ(vyxcache_fileServerCacheFileBuildPath(path, sizeof path, bad), VYXCACHE_E_PATH) << bad;
        EXPECT_EQ(vyxcache_fileClientCacheFileBuildPath(path, sizeof path, bad, "s"), VYXCACHE_E_PATH) << bad;
    }
    EXPECT_EQ(vyxcache_fileClientCacheFileBuildPath(path, sizeof path, "x.dat", "../s"), VYXCACHE_E_PATH);
    // Ten bytes can't hold the full path. The builder reports this with the same error as a
    // refused name instead of returning a cut-off path.
    EXPECT_EQ(vyxcache_fileServerCacheFileBuildPath(path, 10, "libs/x.dat"), VYXCACHE_E_PATH);
}

TEST(CachePaths, NamesNeverLeaveOrWidenTheirFolder)
{
    // A "." or ".." component, last ones included, would name another folder
    // than the name's own.
    struct Case {
        const char* relative;
        const char* server;
    } cases[] = {
        {"libs/lib1/..", "s"}, {"libs\\lib1\\..", "s"}, {"libs/..", ""}, {"..", ""},
        {"libs/./09_x.dat", ""}, {"libs/lib1/.", "s"}, {"x.dat", "."}, {"x.dat", "s/.."},
    };
    char path[1024];
    for (const Case& c : cases) {
        const std::string what = std::string(c.relative) + " on " + c.server;
        EXPECT_EQ(vyxcache_fileClientCacheFileBuildPath(path, sizeof path, c.relative, c.server), VYXCACHE_E_PATH)
            << what;
        EXPECT_EQ(vyxcache_fileClientUserPrefsFileBuildPath(path, sizeof path, c.relative, c.server), VYXCACHE_E_PATH)
            << what;
        // In the cases named x.dat the fault lies in the server name alone. The server-side
        // builder takes no server name and would accept them.
        if (std::strcmp(c.relative, "x.dat") != 0) {
            EXPECT_EQ(vyxcache_fileServerCacheFileBuildPath(path, sizeof path, c.relative), VYXCACHE_E_PATH) << what;
        }
    }
    // This one answers 0 for a refused name and 1 for success. The next two calls show that dots
    // inside a longer component, as in "S..1" or "a..b", are allowed; only a component that is "."
    // or ".." as a whole is refused.
    EXPECT_EQ(vyxcache_fileClientGetCachePath(path, sizeof path, "."), 0);
    ASSERT_EQ(vyxcache_fileClientGetCachePath(path, sizeof path, "S..1"), 1);
    ASSERT_EQ(vyxcache_fileServerCacheFileBuildPath(path, sizeof path, "libs/a..b/09_...dat"), S_OK);

    // Removing and looking for one library's folder never reaches another's.
    const fs::path client = qantest::dataHome() / "zevozizi" / "cache" / "s" / "libs" / "kept" / "09_x.dat";
    const fs::path server = qantest::dataHome() / "daveruva" / "cache" / "libs" / "kept" / "09_x.dat";
    writeAll(client, {1});
    writeAll(server, {1});
    const ClientCheck never{0, 0, 0};
    const utlVyxList none{};
    // Each name would, if simply joined to the libs folder, lead to libs itself or to its parent:
    // "kept/.." resolves to libs, ".." to the folder above. A delete carried out there would take
    // the kept library with it.
    for (const char* library : {"..", ".", "", "kept/.."}) {
        EXPECT_EQ(vyxcache_fileClientLibraryCacheFilesDeleteAll(library, "s"), 0) << library;
        EXPECT_EQ(vyxcache_serverDoesLibraryDirExist(library), 0) << library;
        // The list write returns S_OK even for these names, so its result proves nothing; the two
        // files still being there does.
        EXPECT_EQ(vyxcache_serverWriteCfgLinksList(nullptr, &none, library, nullptr, 0, nullptr, &never, 0), S_OK)
            << library;
        EXPECT_TRUE(fs::exists(client)) << library;
        EXPECT_TRUE(fs::exists(server)) << library;
    }
    // The same calls with a plain name do find and delete the folder, so the zeros above come from
    // the names and not from a wrong path in the test.
    EXPECT_EQ(vyxcache_serverDoesLibraryDirExist("kept"), 1);
    EXPECT_EQ(vyxcache_fileClientLibraryCacheFilesDeleteAll("kept", "s"), 1);
    EXPECT_FALSE(fs::exists(client.parent_path()));
}

// Checks the names relative to the cache root. They keep the caller's upper and lower case, and
// object types appear as two hexadecimal digits: 9 is 09, 13 is 0d and 31 is 1f.
TEST(CachePaths, RelativeNames)
{
    char name[261];
    ASSERT_EQ(vyxcache_dirGetLibListPath(name, sizeof name, "List1"), 1);
    EXPECT_STREQ(name, "liblists/00_List1.dat");
    ASSERT_EQ(vyxcache_dirGetObjectPath(name, sizeof name, "Lib1", 9, "Drawing"), S_OK);
    EXPECT_STREQ(name, "libs/Lib1/09_classes/09_Drawing.dat");
    // Without a library the name starts at the type's folder, with no "libs" part.
    ASSERT_EQ(vyxcache_dirGetObjectPath(name, sizeof name, "", 9, "Drawing"), S_OK);
    EXPECT_STREQ(name, "classes/09_Drawing.dat");
    ASSERT_EQ(vyxcache_dirGetObjectListPath(name, sizeof name, "Lib1", 9, nullptr), S_OK);
    EXPECT_STREQ(name, "libs/Lib1/09_classes/09_classes_list.dat");
    ASSERT_EQ(vyxcache_dirGetLibraryCachePurgeCfgFilePath(name, sizeof name, "Lib1"), S_OK);
    EXPECT_STREQ(name, "libs/Lib1/clientpurge/clientpurge.dat");
    // An object type outside the known ones is refused rather than given a folder of its own.
    EXPECT_NE(vyxcache_dirGetObjectPath(name, sizeof name, "Lib1", 99, "X"), S_OK);

    CfgLink link{};
    link.lNodeCount = 2;
    link.aNodes[0].objType = 9;
    std::strcpy(link.aNodes[0].achName, "Drawing");
    // The name of this node stays empty from the zero initialisation, so it adds only its type
    // folder, 0d_actions. The first node adds both 09_classes and 09_Drawing.
    link.aNodes[1].objType = 13;
    ASSERT_EQ(vyxcache_dirGetCfgLinksListPath(name, sizeof name, "Lib1", asDmObj(&link), 31, "jsmith"), S_OK);
    EXPECT_STREQ(name, "libs/Lib1/09_classes/09_Drawing/0d_actions/1f_users/1f_jsmith_list.dat");
    ASSERT_EQ(vyxcache_dirGetCfgLinksListPath(name, sizeof name, "Lib1", asDmObj(&link), 31, nullptr), S_OK);
    EXPECT_STREQ(name, "libs/Lib1/09_classes/09_Drawing/0d_actions/1f_users_list.dat");
    // Characters that would separate folders or drives become underscores, so a user name remains
    // a single component.
    ASSERT_EQ(vyxcache_dirGetCfgLinksListPath(name, sizeof name, "Lib1", asDmObj(&link), 31, "a/b:c"), S_OK);
    EXPECT_STREQ(name, "libs/Lib1/09_classes/09_Drawing/0d_actions/1f_users/1f_a_b_c_list.dat");

    struct FolderCase {
        // When 0, the name gets the letter G and the other two fields play no part. When 1, the
        // library type picks the letter, and for type 1 the subtype does: 0 gives R, 1 gives C, 2
        // gives B, and 3 gives no letter, which leaves the double underscore in 07__F12.
        BYTE libraryFolder;
        LONG libType;
        DWORD subType;
        const char* expected;
    } folders[] = {
        {0, 0, 0, "libs/Lib1/07_folders/07_G_Projects.dat"},
        {1, 1, 0, "libs/Lib1/07_folders/07_R_F12.dat"},
        {1, 1, 1, "libs/Lib1/07_folders/07_C_F12.dat"},
        {1, 1, 2, "libs/Lib1/07_folders/07_B_F12.dat"},
        {1, 1, 3, "libs/Lib1/07_folders/07__F12.dat"},
        {1, 2, 3, "libs/Lib1/07_folders/07_P_F12.dat"},
        {1, 3, 0, "libs/Lib1/07_folders/07_C_F12.dat"},
        {1, 4, 0, "unchanged"},
    };
    for (const FolderCase& c : folders) {
        BYTE descriptor[828] = {};
        descriptor[0] = c.libraryFolder;
        // The fields are copied into a raw byte buffer at fixed offsets, so this test also pins
        // the layout the path builder reads.
        std::memcpy(descriptor + 344, &c.libType, 4);
        std::memcpy(descriptor + 348, &c.subType, 4);
        // Both names are set in every case, so the expected path shows which one was chosen: F12
        // for a library folder, Projects otherwise.
        std::strcpy(reinterpret_cast<char*>(descriptor + 352), "F12");
        std::strcpy(reinterpret_cast<char*>(descriptor + 492), "Projects");
        // Filled beforehand because library type 4 returns S_OK without writing a name, which only
        // a known earlier content can show.
        std::strcpy(name, "unchanged");
        ASSERT_EQ(vyxcache_dirGetDesktopFolderListPath(name, sizeof name, "Lib1", descriptor), S_OK) << c.expected;
        EXPECT_STREQ(name, c.expected);
    }

    // The library is the component after "libs". A path without that component gives an empty
    // string, and "liblists" doesn't count as one.
    vyxcache_dirGetLibFromCachePath(name, sizeof name, "/x/zevozizi/cache/s/libs/lib1/09_classes/09_a.dat");
    EXPECT_STREQ(name, "lib1");
    vyxcache_dirGetLibFromCachePath(name, sizeof name, "/x/liblists/00_a.dat");
    EXPECT_STREQ(name, "");
}

// The libFuzzer program's seeds (the writers' own files, which read back)
// and finds (which the readers answer).
TEST(CacheFile, EverySeedIsReadOrRefused)
{
    // Counts the files that bear a reader's name. Comparing the count with the number of readers
    // at the end catches a missing seed, which the loop alone would pass over in silence.
    int seeds = 0;
    for (const auto& entry : fs::directory_iterator(QAN_CACHEFILE_SEEDS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const HRESULT hr = cachefuzz::readCacheFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        const std::string name = entry.path().filename().string();
        // Files with other names are run as well, but with no result demanded: reading or refusing
        // them is equally fine as long as the call returns.
        if (std::find(std::begin(cachefuzz::kReaderNames), std::end(cachefuzz::kReaderNames), name) !=
            std::end(cachefuzz::kReaderNames)) {
            EXPECT_EQ(hr, S_OK) << name;
            ++seeds;
        }
    }
    cachefuzz::removeReaderFiles();
    EXPECT_EQ(seeds, cachefuzz::kReaders);
}
