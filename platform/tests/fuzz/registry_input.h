// One input of the registry's readers of its stored records: the bytes are
// the store's database file as another program, a crash or a damaged disk
// left it. The store is opened on it, every key below the roots is
// enumerated and opened, every value listed, queried into buffers that fit
// and buffers that do not, and read as text; a sub-key's tree is deleted, and
// a value written and read back. Whatever the file holds, each call answers
// (an error for a store that cannot be read), nothing is written outside a
// caller's buffer and a written value reads back the same; a breach aborts,
// so libFuzzer and the seed replay of platform_tests report it alike.
#pragma once

#include "platform/module.h"
#include "platform/registry.h"
#include "platform/winerror.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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
        if (result == plat::ERROR_NO_MORE_ITEMS)
            return;
        if (result != plat::ERROR_SUCCESS)
            continue;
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
        if (result == plat::ERROR_NO_MORE_ITEMS)
            return;
        if (result != plat::ERROR_SUCCESS)
            continue;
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

// Opens the store on the input as its database file, in the data home the
// caller set (QAN_HOME), and reads it all.
inline void readStore(const std::uint8_t* data, std::size_t size)
{
    plat::registryCloseStore();
    const std::filesystem::path folder = plat::registryFolder();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "registry.db", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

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
