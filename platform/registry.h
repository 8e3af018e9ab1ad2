// platform/registry.h — the registry store: the suite's HKEY_LOCAL_MACHINE,
// HKEY_CURRENT_USER and HKEY_CLASSES_ROOT, with the Windows semantics that
// the suite's code relies on.
//
// Each root is a tree of keys; a key holds sub-keys and named values. A value
// has a type (REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_BINARY, REG_MULTI_SZ or
// any other number) and data, stored byte for byte as given: a REG_SZ holds
// its terminator only when the writer gave it one, as on Windows.
//
// Names: key paths are '\'-separated (a single trailing '\' is ignored; an
// empty part is ERROR_BAD_PATHNAME); '/' is an ordinary character, as in
// "text/html". Key and value names are found ignoring the case of ASCII
// letters and keep the spelling they were created with. The empty or null
// value name is the key's default value. A key name part is at most 255
// bytes, a value name at most 16383 (ERROR_INVALID_PARAMETER beyond).
//
// Order: sub-keys enumerate in name order ignoring case, values in the order
// they were first set (setting a value again keeps its place).
//
// Rights: a handle carries the rights it was opened with. Reading values
// needs KEY_QUERY_VALUE, enumerating sub-keys KEY_ENUMERATE_SUB_KEYS, setting
// or deleting values KEY_SET_VALUE, making a sub-key that does not exist yet
// KEY_CREATE_SUB_KEY, and deleting a key or tree below a handle any of
// KEY_SET_VALUE, KEY_CREATE_SUB_KEY or DELETE; otherwise ERROR_ACCESS_DENIED.
// So a key opened with KEY_READ refuses every change. The three roots carry
// every right. Opening a key below a handle needs no right on that handle.
//
// Storage: one SQLite database, <dataHome>/registry/registry.db (data home:
// platform/module.h), opened at the first call. Every call is one transaction
// and every change is on disk when the call returns (inside a
// plat::SharedSyncs scope of the caller's: when the scope ends), so several
// processes may use the store at once: each sees the others' changes at its
// next call.
// A writer waits up to kRegistryBusyWaitMs for another process's transaction
// (ERROR_BUSY after that); so does the first call of a process, which opens
// the store and makes it when it is not there yet. The store also keeps the values that the operating
// system keeps on Windows: on each opening, HKEY_LOCAL_MACHINE
// "SYSTEM\CurrentControlSet\Control\ComputerName\ActiveComputerName" value
// "ComputerName" (REG_SZ) is set to this machine's name (platform/system.h).
//
// Handles are 32-bit ids in the process-wide Slot table: closing a handle
// twice or using a closed one gives ERROR_INVALID_HANDLE. A handle whose key
// was deleted (by this or another process) gives ERROR_KEY_DELETED; a key made
// again under the same name is a new key.
//
// Results are Windows error numbers (platform/winerror.h); 0 is success. A
// call that fails changes neither the store nor the caller's buffers, except
// that a too-short buffer is told the size it needs. Every call is
// thread-safe.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// An open registry key (HKEY). The empty key (id 0) names no key.
struct RegistryKey {
    std::uint32_t id = 0;

    explicit operator bool() const noexcept { return id != 0; }
    bool operator==(const RegistryKey&) const = default;
};
static_assert(sizeof(RegistryKey) == 4);

inline constexpr RegistryKey HKEY_CLASSES_ROOT{0x80000000u};
inline constexpr RegistryKey HKEY_CURRENT_USER{0x80000001u};
inline constexpr RegistryKey HKEY_LOCAL_MACHINE{0x80000002u};

using REGSAM = DWORD;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM DELETE = 0x00010000;
inline constexpr REGSAM READ_CONTROL = 0x00020000;
inline constexpr REGSAM KEY_READ = READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
inline constexpr REGSAM KEY_WRITE = READ_CONTROL | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

// Dispositions of regCreateKey.
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

inline constexpr int kRegistryBusyWaitMs = 10000;

// Opens an existing key below parent (a root or an open key). A null or
// empty subKey opens parent itself again. ERROR_FILE_NOT_FOUND when a key on
// the path does not exist.
QAN_EXPORT DWORD regOpenKey(RegistryKey parent, const char* subKey, REGSAM access, RegistryKey* result) noexcept;

// Opens the key, making it and every missing key on its path first.
// disposition (may be null) tells REG_CREATED_NEW_KEY or
// REG_OPENED_EXISTING_KEY.
QAN_EXPORT DWORD regCreateKey(RegistryKey parent, const char* subKey, REGSAM access, RegistryKey* result,
                              DWORD* disposition) noexcept;

// A second handle to the same key with the same rights, closed on its own.
QAN_EXPORT DWORD regDuplicateKey(RegistryKey key, RegistryKey* result) noexcept;

// Ends a handle. Closing a root does nothing and succeeds.
QAN_EXPORT DWORD regCloseKey(RegistryKey key) noexcept;

// A value's type and data. type, data and size may each be null; data needs
// size, which holds the buffer's size in bytes and becomes the data's size.
// ERROR_MORE_DATA, with the size needed in *size and the buffer untouched,
// when the data does not fit. ERROR_FILE_NOT_FOUND when there is no such
// value.
QAN_EXPORT DWORD regQueryValue(RegistryKey key, const char* name, DWORD* type, void* data, DWORD* size) noexcept;

// Makes or replaces a value; size bytes of data (data may be null for 0).
QAN_EXPORT DWORD regSetValue(RegistryKey key, const char* name, DWORD type, const void* data, DWORD size) noexcept;

// ERROR_FILE_NOT_FOUND when there is no such value.
QAN_EXPORT DWORD regDeleteValue(RegistryKey key, const char* name) noexcept;

// The name of the sub-key at index (from 0), ERROR_NO_MORE_ITEMS past the
// last. *nameSize holds the buffer's size in characters with the terminator
// and becomes the name's length without it; when the name does not fit,
// ERROR_MORE_DATA and *nameSize becomes the size needed, terminator included.
QAN_EXPORT DWORD regEnumKey(RegistryKey key, DWORD index, char* name, DWORD* nameSize) noexcept;

// The value at index (from 0): its name as regEnumKey gives a sub-key's, and
// type, data and size as regQueryValue gives them. ERROR_NO_MORE_ITEMS past
// the last.
QAN_EXPORT DWORD regEnumValue(RegistryKey key, DWORD index, char* name, DWORD* nameSize, DWORD* type, void* data,
                              DWORD* dataSize) noexcept;

// Deletes a key that has no sub-keys, with its values; ERROR_ACCESS_DENIED
// when it has sub-keys, ERROR_FILE_NOT_FOUND when it does not exist. A null
// or empty subKey names no key to delete: ERROR_INVALID_PARAMETER.
QAN_EXPORT DWORD regDeleteKey(RegistryKey parent, const char* subKey) noexcept;

// Deletes a key with everything below it. A null subKey deletes everything
// below parent (its sub-keys and values) and keeps parent.
QAN_EXPORT DWORD regDeleteTree(RegistryKey parent, const char* subKey) noexcept;

// The folder of the store: <dataHome>/registry.
QAN_EXPORT std::string registryFolder();

// Closes the store's database; the next call opens it again (from the data
// home in force then). Open handles keep naming their keys. For programs
// that end their use of the store, and for tests that restart it.
QAN_EXPORT void registryCloseStore() noexcept;

// ---- texts, for callers that keep REG_SZ values ------------------------------

// The REG_SZ or REG_EXPAND_SZ value `name` of the key below root, without its
// terminator; nothing when the key or value is missing or of another type.
QAN_EXPORT std::optional<std::string> regReadText(RegistryKey root, const char* subKey, const char* name);
// How many calls that may change the store this process has made: a reader
// that keeps what it read can tell that this process changed it since.
QAN_EXPORT std::uint64_t regChangeCount() noexcept;
// A mark of the store's state: it differs from an earlier one whenever any
// process changed the store in between (this one's calls, another's commits,
// the store opened again). A reader that keeps a value with the mark taken
// before it read it can use it again while the mark stays. Nothing when the
// store cannot be read.
struct RegistryVersion {
    std::uint64_t opening = 0, changes = 0;
    std::int64_t others = 0;
    bool operator==(const RegistryVersion&) const = default;
};
QAN_EXPORT std::optional<RegistryVersion> regStoreVersion() noexcept;
// The REG_DWORD value `name` of the key below root; nothing when the key or
// value is missing or of another type or size.
QAN_EXPORT std::optional<DWORD> regReadDword(RegistryKey root, const char* subKey, const char* name);
// Makes the key below root when missing and sets the value as REG_SZ with
// its terminator. A Windows error number.
QAN_EXPORT DWORD regWriteText(RegistryKey root, const char* subKey, const char* name, std::string_view value) noexcept;

} // namespace plat

using HKEY = plat::RegistryKey;
using plat::HKEY_CLASSES_ROOT;
using plat::HKEY_CURRENT_USER;
using plat::HKEY_LOCAL_MACHINE;
using plat::REGSAM;
