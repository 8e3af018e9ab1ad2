// core/util/sysutil.cpp — delays, random numbers, the system version, user
// and computer names, the installed-service check and registry tree deletion.

#include "core/util/sysutil.h"

#include "core/util/safestring.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/viewservices.h"
#include "platform/window.h"
#include "platform/winerror.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>

namespace {

constexpr DWORD kMillisecondsPerMsgDelay = 750;
constexpr std::size_t kMaxUserName = 256;
constexpr std::size_t kMaxComputerName = 256;
constexpr DWORD kLargestBufferSize = 2147483647;
constexpr std::size_t kMaxSubKeyName = 260;

constexpr const char* kWindowsKey = "System\\CurrentControlSet\\Control\\Windows";
constexpr const char* kServicePackValue = "CSDVersion";
constexpr const char* kComputerNameKey = "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName";
constexpr const char* kComputerNameValue = "ComputerName";
constexpr const char* kServicesKey = "SYSTEM\\CurrentControlSet\\Services\\";

// The millisecond tick count (GetTickCount): wraps after 49.7 days.
DWORD tickCount()
{
    using namespace std::chrono;
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The C run-time's generator: seeded state, outputs 0 to 32767. Shared by the
// process without a lock; a lost update under contention only draws a number
// twice.
struct RandomGenerator {
    std::atomic<bool> seeded{false};
    std::atomic<DWORD> seedTime{0};
    std::atomic<DWORD> state{1};

    void seed(DWORD value) { state.store(value, std::memory_order_relaxed); }
    DWORD next()
    {
        const DWORD s = state.load(std::memory_order_relaxed) * 214013u + 2531011u;
        state.store(s, std::memory_order_relaxed);
        return (s >> 16) & 0x7FFF;
    }
};

RandomGenerator& generator()
{
    static RandomGenerator g;
    return g;
}

DWORD randomInRange(DWORD low, DWORD high) { return vyxutil_utlGenerateRandomNumber(low, high); }

} // namespace

// ---- delays and random numbers ----------------------------------------------

void vyxutil_utlDelayByMilliseconds(DWORD milliseconds)
{
    // Each wait is for the full delay again, so a thread that keeps getting
    // messages waits up to about twice as long, as it always has.
    const auto start = std::chrono::steady_clock::now();
    const auto delay = std::chrono::milliseconds(milliseconds);
    while (plat::waitForMessages(milliseconds)) {
        vyxutil_utlPeekMessage();
        if (std::chrono::steady_clock::now() - start > delay)
            break;
    }
}

void vyxutil_utlDelayBySeconds(DWORD seconds) { vyxutil_utlDelayByMilliseconds(seconds * 1000); }

void vyxutil_utlDelayByRandomMilliseconds(DWORD low, DWORD high)
{
    vyxutil_utlDelayByMilliseconds(randomInRange(low, high));
}

void vyxutil_utlDelayByRandomSeconds(DWORD low, DWORD high)
{
    vyxutil_utlDelayByMilliseconds(randomInRange(low, high) * 1000);
}

void vyxutil_utlMsgDelay(WORD beep, SHORT count)
{
    if (beep == 1)
        plat::messageBeep();
    // A negative count would make a wait of about 49 days.
    if (count > 0)
        vyxutil_utlDelayByMilliseconds(static_cast<DWORD>(count) * kMillisecondsPerMsgDelay);
}

DWORD vyxutil_utlGenerateRandomNumber(DWORD a, DWORD b)
{
    RandomGenerator& g = generator();
    const DWORD tick = tickCount();
    if (!g.seeded.load(std::memory_order_relaxed) || g.seedTime.load(std::memory_order_relaxed) != tick) {
        g.seed((((tick >> 16) ^ tick) << 16) | (tick & 0xFFFF));
        g.seedTime.store(tick, std::memory_order_relaxed);
        g.seeded.store(true, std::memory_order_relaxed);
    }
    const DWORD low = a < b ? a : b;
    const DWORD high = a < b ? b : a;
    const DWORD r = g.next();
    const DWORD span = high - low;
    const DWORD m = span == 0xFFFFFFFF ? span : span + 1;
    return low + static_cast<DWORD>(static_cast<double>(r) * m / 32768.0);
}

// ---- system information -----------------------------------------------------

int vyxutil_utlGetSystemVersion(DWORD* platform, DWORD* major, DWORD* minor, DWORD* servicePack)
{
    plat::SystemVersion version;
    if (!plat::systemVersion(&version))
        return 0;
    if (platform)
        *platform = version.platformId;
    if (major)
        *major = version.majorVersion;
    if (minor)
        *minor = version.minorVersion;
    if (servicePack) {
        *servicePack = 0;
        HKEY key{};
        if (version.platformId == plat::VER_PLATFORM_WIN32_NT &&
            plat::regOpenKey(HKEY_LOCAL_MACHINE, kWindowsKey, plat::KEY_QUERY_VALUE, &key) == plat::ERROR_SUCCESS) {
            DWORD value = 0;
            DWORD size = sizeof value;
            if (plat::regQueryValue(key, kServicePackValue, nullptr, &value, &size) == plat::ERROR_SUCCESS)
                *servicePack = (value >> 8) & 0xFF;
            plat::regCloseKey(key);
        }
    }
    return 1;
}

int vyxutil_utlIsNT40SP3OrLater()
{
    DWORD platform = 0, major = 0, servicePack = 0;
    if (!vyxutil_utlGetSystemVersion(&platform, &major, nullptr, &servicePack))
        return 0;
    if (platform != plat::VER_PLATFORM_WIN32_NT)
        return 0;
    // Every version after 4 is later, whatever its service pack.
    return major > 4 || (major == 4 && servicePack >= 3) ? 1 : 0;
}

int vyxutil_utlIsServiceInstalledOnLocalMachine(const char* service)
{
    // The name becomes one key name: anything that would reach another key is
    // no service name.
    if (!service || !*service || std::strpbrk(service, "\\/"))
        return 0;
    HKEY key{};
    const std::string path = std::string(kServicesKey) + service;
    if (plat::regOpenKey(HKEY_LOCAL_MACHINE, path.c_str(), plat::KEY_READ, &key) != plat::ERROR_SUCCESS)
        return 0;
    plat::regCloseKey(key);
    return 1;
}

void vyxutil_utlGetLoginUserName(char* name, DWORD size)
{
    if (size > kLargestBufferSize)
        return;
    std::string user;
    try {
        user = plat::loginUserName();
    } catch (...) {
        return;
    }
    if (user.size() > kMaxUserName)
        user.resize(kMaxUserName);
    vyxutil_utlSafeStrcpy(name, size, user.c_str());
}

void vyxutil_utlGetLocalMachineName(char* name, DWORD size)
{
    HKEY key{};
    if (plat::regOpenKey(HKEY_LOCAL_MACHINE, kComputerNameKey, plat::KEY_QUERY_VALUE, &key) != plat::ERROR_SUCCESS)
        return;
    char found[kMaxComputerName + 1] = {};
    DWORD type = 0;
    DWORD length = kMaxComputerName;   // the last zero stays
    const DWORD e = plat::regQueryValue(key, kComputerNameValue, &type, found, &length);
    plat::regCloseKey(key);
    if (e != plat::ERROR_SUCCESS || type != plat::REG_SZ || !name || size == 0 || size > kLargestBufferSize)
        return;
    std::memset(name, 0, size);
    vyxutil_utlSafeStrcpy(name, size, found);
}

LONG vyxutil_utlRegDeleteKeyRecursive(HKEY key, const char* subKey)
{
    // "" and "\" open the key itself: deleting "below" it would empty the
    // caller's own key.
    if (!subKey || !*subKey || std::strcmp(subKey, "\\") == 0)
        return static_cast<LONG>(plat::ERROR_INVALID_PARAMETER);
    HKEY sub{};
    if (plat::regOpenKey(key, subKey, plat::KEY_ENUMERATE_SUB_KEYS | plat::DELETE, &sub) == plat::ERROR_SUCCESS) {
        char name[kMaxSubKeyName + 1];
        for (;;) {
            DWORD length = sizeof name;
            if (plat::regEnumKey(sub, 0, name, &length) != plat::ERROR_SUCCESS)
                break;
            if (vyxutil_utlRegDeleteKeyRecursive(sub, name) != 0)
                break;
        }
        plat::regCloseKey(sub);
    }
    return static_cast<LONG>(plat::regDeleteKey(key, subKey));
}
