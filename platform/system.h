// platform/system.h — facts about the machine and the running account.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

#include <string>

namespace plat {

// The platform ids of the Windows version record. The suite reports the
// platform it runs on as the NT family: the only one with the services,
// security and registry behaviour its code was written for.
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct SystemVersion {
    DWORD platformId = VER_PLATFORM_WIN32_NT;
    DWORD majorVersion = 0;
    DWORD minorVersion = 0;
};

// The running system's version: the kernel release's first two numbers.
// False when it cannot be read.
QAN_EXPORT bool systemVersion(SystemVersion* version) noexcept;

// The name of the account the process runs as; empty when it has none.
QAN_EXPORT std::string loginUserName();

// This machine's name: $QAN_COMPUTER_NAME when set, else the host name up
// to its first '.'; empty when the system gives none.
QAN_EXPORT std::string computerName();

} // namespace plat
