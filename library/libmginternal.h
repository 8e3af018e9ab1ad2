// library/libmginternal.h — what the units of QanLibMg share and do not
// export: the outside services the login code depends on (the client cache,
// the clock, the driver classes, the client dialogs), kept in one table so
// that tests can stand in for them, and the library's own texts.
#pragma once

#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/session.h"
#include "platform/guid.h"
#include "platform/module.h"
#include "platform/msgformat.h"
#include "platform/types.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace libmg {

// How a driver is to be created.
enum class DriverCreation {
    kInProcess,      // the SOAP client driver, in the caller's process
    kImpersonated,   // on the library machine, with the caller's identity
    kAnonymous,      // on the library machine, without an identity
};

struct Services {
    // The library configuration (kind 1, "Library Configuration") of the
    // session's library from the client cache.
    std::function<HRESULT(LibCfg& config, const LibSession& session)> readLibraryConfiguration;
    // A value of the desktop INI file; empty when there is none.
    std::function<std::string(const char* section, const char* key)> desktopIniValue;
    // Milliseconds since an arbitrary start, 32 bits wide (GetTickCount).
    std::function<DWORD()> tickCount;
    // Seconds since 1970 UTC: the wall clock, which a restart does not reset.
    std::function<std::int64_t()> secondsNow;
    // A driver of a class, asked for IVyxDmsLibrary.
    std::function<HRESULT(const CLSID& clsid, DriverCreation how, const char* machine, IVyxDmsLibrary** driver)>
        createDriver;
    // 1 when major, minor and build are those of the library manager's own file.
    std::function<bool(LONG major, LONG minor, LONG build)> versionMatches;
    // The module names loaded for the error display and the desktop update.
    std::string clientDialogsModule = "QanClDlg";
    std::string clientCommandsModule = "QanClCmd";
};

// The services in force; a test may replace members and put them back.
Services& services();
// The services the library starts with.
Services defaultServices();

// The library configuration of the session through the services, zeroed
// first. False when it cannot be read.
bool readLibraryConfiguration(LibCfg& config, const LibSession& session);

// This library's module: its folder is searched for modules loaded by name.
plat::ModuleHandle ownModule() noexcept;
plat::ModuleHandle loadByName(const char* module) noexcept;

// Calls a function of a module loaded by name for the one call, then frees
// the module again; fallback when the module or the function is missing.
template <class Function, class Result, class Call>
Result callByName(const char* module, plat::ExportName<Function> function, Result fallback, Call&& call)
{
    const plat::ModuleHandle handle = loadByName(module);
    if (!handle)
        return fallback;
    Result result = fallback;
    if (const Function bound = plat::moduleFunction(handle, function))
        result = call(bound);
    plat::unloadModule(handle);
    return result;
}

// A string of the language library QanRscs formatted with the inserts; empty
// when it is missing.
std::string resourceText(UINT id, std::initializer_list<plat::MessageInsert> inserts = {});

// A password typed in clear into the encrypted text form of a 145-byte field
// (default key). False, with the field emptied, when it cannot be encrypted.
bool encryptPassword(char* field, std::size_t fieldSize, std::string_view clear);

// The user name of the session's library type.
std::string sessionUser(const LibSession& session);

// Forgets the failed logins of one user of a library.
void clearFailedLogins(const char* library, const std::string& user);

// Where a request file names a lent session: the key in section "Library".
inline constexpr const char* kLentSessionSection = "Library";
inline constexpr const char* kLentSessionKey = "LiveSession";

// Replaces the record by a copy of the session lent under the token, marked
// as borrowed. False, with the record as it was, when no such loan lasts.
bool borrowLentSession(ClientLib* lib, const char* token);

// Product codes of the library manager.
inline constexpr HRESULT kLockedOut = plat::hresult(0x80044820);
inline constexpr HRESULT kDriverUnavailable = plat::hresult(0x80044D01);
inline constexpr HRESULT kVersionUnavailable = plat::hresult(0x80044D02);
inline constexpr HRESULT kVersionMismatch = plat::hresult(0x80044D03);
inline constexpr HRESULT kNetworkLoginFailed = plat::hresult(0x80044D04);

// True for the product's own codes: facility 4, code part 0x4800 to 0x53FF.
constexpr bool isProductCode(HRESULT hr)
{
    const auto code = static_cast<std::uint32_t>(hr);
    return (code & 0xFFFF0000u) == 0x80040000u && (code & 0xFFFFu) >= 0x4800u && (code & 0xFFFFu) <= 0x53FFu;
}

} // namespace libmg
