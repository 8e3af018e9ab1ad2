/*
 * Exercises the system helpers against the running machine: random numbers, delays, version and
 * name queries, the service table, recursive key deletion and debugging output. Many tests first
 * put registry values, keys or the trace level into a known state, call the helper, and then
 * compare its result with what the plat layer or the trace log shows. Registry keys, the
 * environment and the log are shared by the whole process, so the order of the steps inside a test
 * matters. Timing tests use a steady clock with generous upper limits.
 */
#include "core/util/sysutil.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/winerror.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

long long millisecondsSince(Clock::time_point start)
{
    // The cast cuts to whole milliseconds, so a wait of 39.9 ms counts as 39 and fails a lower
    // limit of 40.
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Sets a registry value below HKEY_LOCAL_MACHINE, or deletes it (null data).
void setMachineValue(const char* path, const char* name, DWORD type, const void* data, DWORD size)
{
    // A failing ASSERT_EQ returns from this helper only. The failure is recorded, but the calling
    // test goes on.
    HKEY key{};
    ASSERT_EQ(plat::regCreateKey(HKEY_LOCAL_MACHINE, path, plat::KEY_ALL_ACCESS, &key, nullptr), plat::ERROR_SUCCESS);
    if (data)
        EXPECT_EQ(plat::regSetValue(key, name, type, data, size), plat::ERROR_SUCCESS);
    else
        plat::regDeleteValue(key, name);
    plat::regCloseKey(key);
}

TEST(RandomNumber, StaysWithinTheBoundsInEitherOrder)
{
    struct Case {
        DWORD a, b, low, high;
    } cases[] = {
        {5, 5, 5, 5},
        {10, 1, 1, 10},
        {1, 10, 1, 10},
        {0xFFFFFFF0u, 0xFFFFFFFFu, 0xFFFFFFF0u, 0xFFFFFFFFu},
    };
    // The bounds may come in either order and both belong to the range. The widest range here has
    // 16 values, so 3000 draws miss one of them only with a vanishing chance, which is what lets
    // the test demand the full set.
    for (const auto& c : cases) {
        std::set<DWORD> seen;
        for (int i = 0; i < 3000; ++i) {
            const DWORD r = vyxutil_utlGenerateRandomNumber(c.a, c.b);
            ASSERT_GE(r, c.low) << c.a << ".." << c.b;
            ASSERT_LE(r, c.high) << c.a << ".." << c.b;
            seen.insert(r);
        }
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(c.high - c.low) + 1) << "every value comes up";
    }
    // Calls within one tick go on drawing instead of seeding again.
    std::set<DWORD> burst;
    // Twenty calls take far less than a clock tick. A generator seeded from the tick on each call
    // would return the same number again and again, and the set would stay tiny.
    for (int i = 0; i < 20; ++i)
        burst.insert(vyxutil_utlGenerateRandomNumber(0, 0xFFFFFFFFu));
    EXPECT_GT(burst.size(), 10u);
}

TEST(Delay, WaitsAtLeastTheTimeAsked)
{
    // The lambdas capture nothing and so convert to plain function pointers. The random delay gets
    // its bounds reversed, 30 before 20, and must still wait at least 20 ms; a negative count must
    // return almost at once.
    struct Case {
        const char* what;
        void (*delay)();
        long long atLeast, below;
    } cases[] = {
        {"40 ms", [] { vyxutil_utlDelayByMilliseconds(40); }, 40, 1000},
        {"random 20..30 ms", [] { vyxutil_utlDelayByRandomMilliseconds(30, 20); }, 20, 1000},
        {"message delay, beep 2, count 1", [] { vyxutil_utlMsgDelay(2, 1); }, 750, 2000},
        {"message delay, count -3", [] { vyxutil_utlMsgDelay(1, -3); }, 0, 100},
    };
    for (const auto& c : cases) {
        const auto start = Clock::now();
        c.delay();
        const long long took = millisecondsSince(start);
        EXPECT_GE(took, c.atLeast) << c.what;
        EXPECT_LT(took, c.below) << c.what;
    }
}

TEST(SystemVersion, FillsWhatIsAskedAndReadsTheServicePack)
{
    DWORD platform = 0, major = 77, minor = 77, servicePack = 77;
    ASSERT_EQ(vyxutil_utlGetSystemVersion(&platform, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(platform, plat::VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(major, 77u);

    const char* windowsKey = "SYSTEM\\CurrentControlSet\\Control\\Windows";
    struct Case {
        bool present;
        DWORD csdVersion;
        DWORD expected;
    } cases[] = {{true, 0x0300, 3}, {true, 0x1F0201, 2}, {false, 0, 0}};
    // The service pack is the second-lowest byte of CSDVersion: 0x0300 gives 3, and 0x1F0201 gives
    // 2, with the bytes 0x1F and 0x01 ignored. A missing value reads as 0. The last case deletes
    // the value, so it is absent when the loop ends.
    for (const auto& c : cases) {
        setMachineValue(windowsKey, "CSDVersion", plat::REG_DWORD, c.present ? &c.csdVersion : nullptr, 4);
        // The service pack is asked without the platform pointer, too.
        ASSERT_EQ(vyxutil_utlGetSystemVersion(nullptr, &major, &minor, &servicePack), 1);
        EXPECT_EQ(servicePack, c.expected) << std::hex << c.csdVersion;
    }
    plat::SystemVersion version;
    ASSERT_TRUE(plat::systemVersion(&version));
    EXPECT_EQ(major, version.majorVersion);
    EXPECT_EQ(minor, version.minorVersion);
    // Any version after 4 is later than NT 4.0 with service pack 3.
    if (major > 4) {
        EXPECT_EQ(vyxutil_utlIsNT40SP3OrLater(), 1);
    }
}

TEST(SystemNames, UserAndMachineNamesAreSafeCopied)
{
    const std::string user = plat::loginUserName();
    ASSERT_FALSE(user.empty());
    char buffer[300];
    vyxutil_utlGetLoginUserName(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer), user);
    std::memset(buffer, 'x', sizeof buffer);
    vyxutil_utlGetLoginUserName(buffer, 2);
    // Size 2 holds one character and the terminator. Both bytes are compared, so a missing null
    // would show.
    EXPECT_EQ(std::string(buffer, 2), user.substr(0, 1) + '\0');
    std::memset(buffer, 'x', sizeof buffer);
    // The size claimed is far above the 300 bytes that exist, so it must be refused before the
    // buffer is touched.
    vyxutil_utlGetLoginUserName(buffer, 0x80000000u);
    EXPECT_EQ(buffer[0], 'x') << "a size above 2147483647 leaves the buffer";

    const char* nameKey = "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName";
    std::memset(buffer, 'x', sizeof buffer);
    vyxutil_utlGetLocalMachineName(buffer, 64);
    EXPECT_EQ(std::string(buffer), plat::computerName());
    // Byte 63 lies behind a name of ordinary length, so it can be null only when the whole 64
    // bytes were cleared.
    EXPECT_EQ(buffer[63], '\0') << "the buffer is cleared first";

    const DWORD notText = 1;
    setMachineValue(nameKey, "ComputerName", plat::REG_DWORD, &notText, 4);
    std::memset(buffer, 'x', sizeof buffer);
    vyxutil_utlGetLocalMachineName(buffer, 64);
    EXPECT_EQ(buffer[0], 'x') << "a value that is not a REG_SZ leaves the buffer";
    const std::string name = plat::computerName();
    // The name is written back as text, with its terminating null counted in the size.
    setMachineValue(nameKey, "ComputerName", plat::REG_SZ, name.c_str(), static_cast<DWORD>(name.size() + 1));
}

TEST(InstalledService, IsAKeyOfTheServiceTable)
{
    HKEY key{};
    ASSERT_EQ(plat::regCreateKey(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\QanTestService",
                                 plat::KEY_READ, &key, nullptr),
              plat::ERROR_SUCCESS);
    plat::regCloseKey(key);
    // The key's existence is enough; no value is set below it. Case does not matter, but a name
    // with a slash or backslash is refused, even where the path would lead back to the existing
    // key.
    struct Case {
        const char* name;
        int expected;
    } cases[] = {
        {"QanTestService", 1}, {"qantestservice", 1}, {"NoSuchService", 0}, {"", 0}, {nullptr, 0},
        {"QanTestService\\", 0}, {"..\\Services\\QanTestService", 0}, {"a/b", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vyxutil_utlIsServiceInstalledOnLocalMachine(c.name), c.expected) << (c.name ? c.name : "null");
}

TEST(RegDeleteKeyRecursive, DeletesEveryLevelAndReturnsTheLastResult)
{
    const char* base = "Software\\QanTests\\RecursiveDelete";
    // Removes what an earlier run may have left, so that the enumeration further down sees only
    // the keys made here.
    plat::regDeleteTree(HKEY_CURRENT_USER, base);
    HKEY parent{};
    ASSERT_EQ(plat::regCreateKey(HKEY_CURRENT_USER, base, plat::KEY_ALL_ACCESS, &parent, nullptr), plat::ERROR_SUCCESS);
    for (const char* path : {"Tree\\A\\A1", "Tree\\A\\A2", "Tree\\B\\B1", "Sibling"}) {
        HKEY k{};
        ASSERT_EQ(plat::regCreateKey(parent, path, plat::KEY_ALL_ACCESS, &k, nullptr), plat::ERROR_SUCCESS);
        EXPECT_EQ(plat::regSetValue(k, "v", plat::REG_SZ, "x", 2), plat::ERROR_SUCCESS);
        plat::regCloseKey(k);
    }

    // The order of the cases counts. "tree" deletes the branch whatever its case, and the
    // following "Tree" gets 2 because nothing is left. Empty names must be refused, or the
    // parent's own content would be at risk.
    struct Case {
        const char* subKey;
        LONG expected;
    } cases[] = {
        {"", 87},                // names no sub-key: nothing is deleted
        {"\\", 87},
        {nullptr, 87},
        {"tree", 0},
        {"Tree", 2},             // gone
        {"Missing\\Deeper", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vyxutil_utlRegDeleteKeyRecursive(parent, c.subKey), c.expected) << (c.subKey ? c.subKey : "null");

    char name[64];
    DWORD size = sizeof name;
    ASSERT_EQ(plat::regEnumKey(parent, 0, name, &size), plat::ERROR_SUCCESS);
    EXPECT_STREQ(name, "Sibling");
    // The size is passed by pointer, so it is set again before the next call. Index 1 having no
    // entry proves that Sibling is the only key left.
    size = sizeof name;
    EXPECT_EQ(plat::regEnumKey(parent, 1, name, &size), plat::ERROR_NO_MORE_ITEMS);

    // A key opened read-only refuses the deletion of its sub-key.
    HKEY readOnly{};
    ASSERT_EQ(plat::regOpenKey(HKEY_CURRENT_USER, base, plat::KEY_READ, &readOnly), plat::ERROR_SUCCESS);
    // Sibling is known to exist from the enumeration above, so the 5 comes from the access rights
    // and not from a missing key.
    EXPECT_EQ(vyxutil_utlRegDeleteKeyRecursive(readOnly, "Sibling"), 5);
    plat::regCloseKey(readOnly);
    plat::regCloseKey(parent);
}

// ---- debugging output -------------------------------------------------------

std::string traceLog()
{
    // The log is read afresh on each call. A file that cannot be opened gives an empty string.
    std::ifstream in(qantest::dataHome() / "logs" / "QanTraceLog.log", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The last line of the log that holds marker; empty when none does.
std::string lineWith(const std::string& log, const std::string& marker)
{
    const auto at = log.rfind(marker);
    if (at == std::string::npos)
        return {};
    const auto start = log.rfind('\n', at);
    const auto end = log.find('\n', at);
    // In "a\nm1\n" the marker "m1" is at 2, the line break before it at 1 and the one after it at
    // 4, so two characters are taken from 2. Without a closing line break the count becomes huge
    // and substr stops at the end of the log.
    return log.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

// Level 5 lets debugging output through. The variable is removed after each test, also when the
// test itself has changed it.
class DebugOutput : public ::testing::Test {
protected:
    void SetUp() override { setenv("QAN_TRACE_LEVEL", "5", 1); }
    void TearDown() override { unsetenv("QAN_TRACE_LEVEL"); }
};

TEST_F(DebugOutput, WritesFormattedTextCutTo1023Characters)
{
    vyxutil_utlPrintfDebug("marker-%d %s", 1, "plain");
    EXPECT_NE(lineWith(traceLog(), "marker-1 plain"), "");

    const std::string longText(2000, 'q');
    vyxutil_utlPrintfDebug("marker-2 %s", longText.c_str());
    const std::string line = lineWith(traceLog(), "marker-2 ");
    // Whatever the log puts before the message is cut off first. The 1023 characters are the 9 of
    // "marker-2 " and 1014 of the 2000 letters.
    const std::string text = line.substr(line.find("marker-2 "));
    EXPECT_EQ(text.size(), 1023u);

    // The level changes between two calls of one process, so the output routine has to notice the
    // new value and cannot rely on the first one it read.
    setenv("QAN_TRACE_LEVEL", "1", 1);
    vyxutil_utlPrintfDebug("marker-3");
    EXPECT_EQ(lineWith(traceLog(), "marker-3"), "") << "debugging output is written from level 5";
}

TEST_F(DebugOutput, TimedMessagesShowSecondsSinceThePreviousOne)
{
    // A first argument of 1 restarts the count and shows zero, while 0 shows the time since the
    // previous message. The sleep therefore has to sit between the first two calls.
    vyxutil_utlPrintfDebugTimeElapsedMsg(1, "timed-%s", "first");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    vyxutil_utlPrintfDebugTimeElapsedMsg(0, "timed-%s", "second");
    vyxutil_utlPrintfDebugTimeElapsedMsg(1, "timed-%s", "reset");
    const std::string log = traceLog();
    EXPECT_NE(lineWith(log, "[  0.0000] timed-first"), "");
    EXPECT_NE(lineWith(log, "[  0.0000] timed-reset"), "");
    const std::string second = lineWith(log, "] timed-second");
    // Searches backwards for the bracket, because the start of the log line may hold others. atof
    // then skips the padding blanks: "[  0.0300]" reads as 0.03.
    const auto open = second.rfind('[');
    ASSERT_NE(open, std::string::npos);
    const double seconds = std::atof(second.c_str() + open + 1);
    EXPECT_GE(seconds, 0.03);
    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ(second.substr(open, 3), "[  ") << "eight characters wide";
}

} // namespace
