// platform/module.h — the module folder, the data home and the module loader.
//
// All modules of an installation sit in one folder (build/<config>/bin/),
// as the suite's modules sit in one installation folder on Windows.
//
// Data home rule: data that the suite keeps "beside the modules" (INI files,
// cache folders, trace logs) lives in dataHome(), which is $QAN_HOME when that
// variable is set and not empty, and the module folder otherwise. Tests give
// every run its own QAN_HOME, so they never write into the build tree.
//
// Module names: a module is asked for by its Windows name. A bare name
// ("QanClCmd"), a ".dll" name ("QanClCmd.dll") or either in another case
// ("qanclcmd.DLL") finds libQanClCmd.so in the module folder, matched ignoring
// case. A name with a folder in it ('/' or '\'), absolute or relative to the
// working folder, is looked up the same way in that folder only. A language
// library has no code, only strings: where no lib<Name>.so exists, the same
// name finds the string table <Name>.strings (see platform/langlib.h). A name
// with another extension ("libfoo.so", "QanRscsENU.strings") is the file name
// itself, still matched ignoring case.
//
// Handles are 32-bit ids in the process-wide Slot table: four bytes wide in a
// record, and a stale or freed handle is refused instead of reaching a module
// that is gone. Loading a module that is already loaded returns the same
// handle and counts one more reference; unloadModule drops one, and the last
// one unloads it.
//
// Every call is thread-safe. A failed call leaves a Windows error number and a
// readable text (the loader's own message where it gave one) for the calling
// thread: moduleErrorCode() and moduleErrorText().
#pragma once

#include "platform/export.h"
#include "platform/types.h"

#include <cstdint>
#include <string>

namespace plat {

// The folder holding the built modules (the folder of libQanPlatform.so),
// without a trailing '/'; empty only if the platform library cannot be found.
QAN_EXPORT std::string moduleFolder() noexcept;

// $QAN_HOME when set and not empty, else moduleFolder(); no trailing '/'.
QAN_EXPORT std::string dataHome() noexcept;

// An opaque module handle (HMODULE). The empty handle (id 0) names no module.
struct ModuleHandle {
    std::uint32_t id = 0;

    explicit operator bool() const noexcept { return id != 0; }
    bool operator==(const ModuleHandle&) const = default;
};
static_assert(sizeof(ModuleHandle) == 4);

// Loads a module by name or path (rules above). Empty handle on failure:
// ERROR_MOD_NOT_FOUND when no file matches, ERROR_BAD_EXE_FORMAT or
// ERROR_BAD_FORMAT when the file cannot be loaded.
QAN_EXPORT ModuleHandle loadModule(const char* name) noexcept;

// The address of an exported symbol; null with ERROR_PROC_NOT_FOUND, or with
// ERROR_INVALID_HANDLE for a stale handle.
QAN_EXPORT void* moduleSymbol(ModuleHandle module, const char* name) noexcept;

// A symbol as a function pointer type: moduleFunction<int (*)(int)>(m, "f").
template <class Function>
Function moduleFunction(ModuleHandle module, const char* name) noexcept
{
    return reinterpret_cast<Function>(moduleSymbol(module, name));
}

// The name of an export together with the type of its declaration, so that
// a lookup gives a pointer of exactly that type: QAN_EXPORT_NAME(vyxfoo_Bar).
// The declaration must be in sight; a caller below the exporting module
// includes it from the header both share (interfaces/), whose declarations
// the module defines its functions from. A caller's pointer then cannot
// differ from the function the module defines.
template <class Function>
struct ExportName {
    const char* name;
};
#define QAN_EXPORT_NAME(name) (::plat::ExportName<decltype(&name)>{#name})

template <class Function>
Function moduleFunction(ModuleHandle module, ExportName<Function> function) noexcept
{
    return moduleFunction<Function>(module, function.name);
}

// The export of a module, as a pointer of its declaration's type:
// QAN_MODULE_FUNCTION(module, vyxfoo_Bar) looks "vyxfoo_Bar" up.
#define QAN_MODULE_FUNCTION(module, name) (::plat::moduleFunction((module), QAN_EXPORT_NAME(name)))

// Drops one reference; the last one unloads the module and ends the handle.
// False with ERROR_INVALID_HANDLE for a stale or empty handle. Modules that
// were in the process before the loader knew them (linked ones) stay loaded.
QAN_EXPORT bool unloadModule(ModuleHandle module) noexcept;

// The module whose code or data holds the address, without taking a
// reference; empty with ERROR_MOD_NOT_FOUND when no module holds it.
QAN_EXPORT ModuleHandle moduleOfAddress(const void* address) noexcept;

// The full path of a module's file; of the running program for the empty
// handle. Empty, with ERROR_INVALID_HANDLE, for a stale handle.
QAN_EXPORT std::string moduleFileName(ModuleHandle module) noexcept;

// A module from the folder of the module that holds anchor (an address in
// the caller's own module), by its Windows name: a library of that name
// elsewhere is never reached. Empty handle, with the loader's error, when it
// is not there.
QAN_EXPORT ModuleHandle loadModuleBeside(const void* anchor, const char* name) noexcept;

// The failure of the last module call that failed on this thread.
QAN_EXPORT DWORD moduleErrorCode() noexcept;
// Its text; valid until the next failing module call on this thread.
QAN_EXPORT const char* moduleErrorText() noexcept;

} // namespace plat
