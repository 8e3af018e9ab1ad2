// platform/system.cpp — machine and account facts from the POSIX calls.

#include "platform/system.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace plat {
namespace {

// Reads a decimal number at *p and steps past it; false when none is there.
bool readNumber(const char*& p, DWORD* value)
{
    if (*p < '0' || *p > '9')
        return false;
    unsigned long long n = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (n <= 0xFFFFFFFFull)
            n = n * 10 + static_cast<unsigned>(*p - '0');
    *value = n > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(n);
    return true;
}

} // namespace

bool systemVersion(SystemVersion* version) noexcept
{
    utsname names{};
    if (!version || uname(&names) != 0)
        return false;
    SystemVersion found;
    const char* p = names.release;
    if (!readNumber(p, &found.majorVersion))
        return false;
    if (*p == '.') {
        ++p;
        readNumber(p, &found.minorVersion);
    }
    *version = found;
    return true;
}

std::string loginUserName()
{
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    // An account without a password entry (a container's numeric user).
    if (const char* name = std::getenv("USER"); name && *name)
        return name;
    return {};
}

std::string computerName()
{
    // Set where several installations share one host and must not share a
    // name (containers and tests that play several machines).
    if (const char* own = std::getenv("QAN_COMPUTER_NAME"); own && *own)
        return own;
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    std::string result(name);
    if (const auto dot = result.find('.'); dot != std::string::npos)
        result.resize(dot);
    return result;
}

} // namespace plat
