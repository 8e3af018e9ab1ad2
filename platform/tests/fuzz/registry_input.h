// One input of the registry's readers of its stored records, in either of
// two forms. An input that starts as a SQLite database does is the store's
// database file as another program, a crash or a damaged disk left it. Any
// other input is a list of records (below) written into a store the registry
// made itself, so that the readers meet keys and values of any name, parent,
// type and data rather than a file SQLite refuses at its first page. The
// store is opened on it, every key below the roots is enumerated and opened,
// every value listed, queried into buffers that fit and buffers that do not,
// and read as text; a sub-key's tree is deleted, and a value written and read
// back. Whatever the file holds, each call answers (an error for a store that
// cannot be read), nothing is written outside a caller's buffer and a written
// value reads back the same; a breach aborts, so libFuzzer and the seed
// replay of platform_tests report it alike.
//
// Records: each starts with a flags byte. Bit 0 clear: a key, then its id and
// its parent's id (a byte each: 1 to 3 are the roots), its name and, with bit
// 6, a folded name of its own (else the name folded as the store folds it).
// Bit 0 set: a value, then its key's id, its name, its type (a byte; 255 is
// followed by four bytes of a type of any number) and its data. A name or
// data is a length byte and that many bytes, or with bit 7 a length of two
// bytes (little-endian). Bit 5 replaces a row of the same id or name (a root
// made another key's child, say) where the others leave the row there.
#pragma once

#include "platform/module.h"
#include "platform/registry.h"
#include "platform/winerror.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace registryfuzz {

inline void must(bool holds)
{
    if (!holds)
        std::abort();
}

constexpr char kGuard = '\x5a';
constexpr int kMaxDepth = 6;
constexpr int kMaxKeys = 400;
constexpr DWORD kMaxEntries = 64;

struct Walk {
    int keys = 0;
    plat::RegistryKey root;
    std::string firstSubKey;   // of the first root that has one
};

inline void readValues(plat::RegistryKey key)
{
    for (DWORD index = 0; index < kMaxEntries; ++index) {
        char name[300];
        DWORD nameSize = sizeof name;
        DWORD type = 0, size = 0;
        // First the sizes, then the data into a buffer one byte short and
        // one that fits, each with guard bytes after it.
        DWORD result = plat::regEnumValue(key, index, name, &nameSize, &type, nullptr, nullptr);
        if (result == plat::ERROR_MORE_DATA)
            continue;
        // The end, or a store that cannot be read, which the next index
        // cannot be either: callers stop at it.
        if (result != plat::ERROR_SUCCESS)
            return;
        must(nameSize < sizeof name && name[nameSize] == '\0');
        const std::string valueName(name, nameSize);
        if (regQueryValue(key, valueName.c_str(), &type, nullptr, &size) != plat::ERROR_SUCCESS)
            continue;
        for (const DWORD room : {size ? size - 1 : 0, size}) {
            std::vector<char> buffer(room + 8, kGuard);
            DWORD given = room;
            const DWORD read = plat::regQueryValue(key, valueName.c_str(), &type, buffer.data(), &given);
            for (std::size_t i = room; i < buffer.size(); ++i)
                must(buffer[i] == kGuard);
            must(read == plat::ERROR_SUCCESS ? given <= room : read == plat::ERROR_MORE_DATA ? given > room : true);
        }
        if (type == plat::REG_SZ || type == plat::REG_EXPAND_SZ)
            (void)plat::regReadText(key, nullptr, valueName.c_str());
    }
}

inline void walkKey(plat::RegistryKey key, int depth, Walk& walk)
{
    readValues(key);
    if (depth >= kMaxDepth)
        return;
    for (DWORD index = 0; index < kMaxEntries && walk.keys < kMaxKeys; ++index) {
        char name[300];
        DWORD nameSize = sizeof name;
        const DWORD result = plat::regEnumKey(key, index, name, &nameSize);
        if (result == plat::ERROR_MORE_DATA)
            continue;
        if (result != plat::ERROR_SUCCESS)
            return;
        must(nameSize < sizeof name && name[nameSize] == '\0');
        ++walk.keys;
        const std::string sub(name, nameSize);
        if (walk.firstSubKey.empty() && depth == 0 && !sub.empty() && sub.find('\\') == std::string::npos) {
            walk.root = key;
            walk.firstSubKey = sub;
        }
        plat::RegistryKey child;
        if (plat::regOpenKey(key, sub.c_str(), plat::KEY_READ, &child) == plat::ERROR_SUCCESS) {
            walkKey(child, depth + 1, walk);
            plat::regCloseKey(child);
        }
    }
}

inline bool isDatabaseFile(const std::uint8_t* data, std::size_t size)
{
    static constexpr char kHeader[] = "SQLite format 3";   // with its zero byte
    return size >= sizeof kHeader && std::memcmp(data, kHeader, sizeof kHeader) == 0;
}

inline void writeFile(const std::filesystem::path& path, const void* data, std::size_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The bytes of a store the registry made in an empty folder, its roots and
// the values it sets at each opening in it.
inline const std::string& freshStore(const std::filesystem::path& folder)
{
    static const std::string bytes = [&] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        plat::RegistryKey key;
        must(plat::regOpenKey(plat::HKEY_LOCAL_MACHINE, "SYSTEM", plat::KEY_READ, &key) == plat::ERROR_SUCCESS);
        plat::regCloseKey(key);
        plat::registryCloseStore();   // the last connection takes its log back into the file
        std::ifstream in(folder / "registry.db", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }();
    return bytes;
}

// Reads the records of the input (see the head of the file).
class Records {
public:
    Records(const std::uint8_t* data, std::size_t size) : at_(data), end_(data + size) {}
    bool more() const { return at_ < end_; }
    std::uint8_t byte() { return at_ < end_ ? *at_++ : 0; }
    std::string bytes(bool wide)
    {
        std::size_t length = byte();
        if (wide)
            length |= std::size_t{byte()} << 8;
        length = std::min<std::size_t>(length, static_cast<std::size_t>(end_ - at_));
        std::string out(reinterpret_cast<const char*>(at_), length);
        at_ += length;
        return out;
    }

private:
    const std::uint8_t* at_;
    const std::uint8_t* end_;
};

inline std::string foldedAsTheStore(std::string name)
{
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return name;
}

inline void bindName(sqlite3_stmt* s, int column, const std::string& name, bool asBlob)
{
    if (asBlob)
        sqlite3_bind_blob(s, column, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    else
        sqlite3_bind_text(s, column, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
}

// Writes the input's records into the store's file, as another program of
// the suite could have written them, with SQLite alone.
inline void writeRecords(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size)
{
    sqlite3* db = nullptr;
    must(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK);
    sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* statements[4] = {};
    const char* const sql[4] = {
        "INSERT OR IGNORE INTO registry_keys(id, parent, name, folded) VALUES(?1, ?2, ?3, ?4)",
        "INSERT OR REPLACE INTO registry_keys(id, parent, name, folded) VALUES(?1, ?2, ?3, ?4)",
        "INSERT OR IGNORE INTO registry_values(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5)",
        "INSERT OR REPLACE INTO registry_values(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"};
    for (int i = 0; i < 4; ++i)
        must(sqlite3_prepare_v2(db, sql[i], -1, &statements[i], nullptr) == SQLITE_OK);
    Records in(data, size);
    for (int rows = 0; in.more() && rows < 512; ++rows) {
        const std::uint8_t flags = in.byte();
        const bool isValue = flags & 1, replaces = flags & 0x20, asBlob = flags & 0x10, wide = flags & 0x80;
        sqlite3_stmt* s = statements[(isValue ? 2 : 0) + (replaces ? 1 : 0)];
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        if (!isValue) {
            sqlite3_bind_int64(s, 1, in.byte());
            sqlite3_bind_int64(s, 2, in.byte());
            const std::string name = in.bytes(wide);
            bindName(s, 3, name, asBlob);
            bindName(s, 4, (flags & 0x40) ? in.bytes(wide) : foldedAsTheStore(name), asBlob);
        } else {
            sqlite3_bind_int64(s, 1, in.byte());
            const std::string name = in.bytes(wide);
            bindName(s, 2, name, asBlob);
            bindName(s, 3, (flags & 0x40) ? in.bytes(wide) : foldedAsTheStore(name), asBlob);
            std::int64_t type = in.byte();
            if (type == 255) {
                type = 0;
                for (int i = 0; i < 4; ++i)
                    type |= std::int64_t{in.byte()} << (8 * i);
                type = static_cast<std::int32_t>(type);
            }
            sqlite3_bind_int64(s, 4, type);
            const std::string value = in.bytes(wide);
            sqlite3_bind_blob(s, 5, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        }
        (void)sqlite3_step(s);
    }
    for (sqlite3_stmt* s : statements)
        sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    must(sqlite3_close(db) == SQLITE_OK);
}

// Opens the store on the input, in the data home the caller set (QAN_HOME),
// and reads it all.
inline void readStore(const std::uint8_t* data, std::size_t size)
{
    plat::registryCloseStore();
    const std::filesystem::path folder = plat::registryFolder();
    const bool databaseFile = isDatabaseFile(data, size);
    const std::string& fresh = freshStore(folder);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    if (databaseFile) {
        writeFile(folder / "registry.db", data, size);
    } else {
        writeFile(folder / "registry.db", fresh.data(), fresh.size());
        writeRecords(folder / "registry.db", data, size);
    }

    Walk walk;
    for (const plat::RegistryKey root : {plat::HKEY_CURRENT_USER, plat::HKEY_LOCAL_MACHINE, plat::HKEY_CLASSES_ROOT})
        walkKey(root, 0, walk);
    if (!walk.firstSubKey.empty())
        (void)plat::regDeleteTree(walk.root, walk.firstSubKey.c_str());

    // What the store takes it gives back.
    plat::RegistryKey key;
    DWORD disposition = 0;
    if (plat::regCreateKey(plat::HKEY_CURRENT_USER, "Software\\Fuzz", plat::KEY_ALL_ACCESS, &key, &disposition) ==
        plat::ERROR_SUCCESS) {
        const char written[] = "written value";
        if (plat::regSetValue(key, "Fuzz", plat::REG_SZ, written, sizeof written) == plat::ERROR_SUCCESS) {
            char read[sizeof written + 8] = {};
            DWORD type = 0, readSize = sizeof read;
            must(plat::regQueryValue(key, "Fuzz", &type, read, &readSize) == plat::ERROR_SUCCESS);
            must(type == plat::REG_SZ && readSize == sizeof written && std::memcmp(read, written, sizeof written) == 0);
        }
        plat::regCloseKey(key);
    }
    plat::registryCloseStore();
}

} // namespace registryfuzz
