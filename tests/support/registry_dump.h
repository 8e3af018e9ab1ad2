// tests/support/registry_dump.h — the whole of a registry root as text, to
// check that a change was taken back completely.
#pragma once

#include "platform/registry.h"

#include <map>
#include <string>
#include <vector>

namespace qantest {

// "path|value name" → "type:bytes in hex" for every value, and "path|" → ""
// for every key, below root.
inline std::map<std::string, std::string> registryDump(HKEY root, const std::string& path = {})
{
    std::map<std::string, std::string> dump;
    HKEY key{};
    if (plat::regOpenKey(root, path.c_str(), plat::KEY_READ, &key) != 0)
        return dump;
    dump[path + "|"] = "";
    for (DWORD i = 0;; ++i) {
        char name[16384];
        DWORD nameSize = sizeof name, type = 0, dataSize = 0;
        if (plat::regEnumValue(key, i, name, &nameSize, &type, nullptr, &dataSize) != 0)
            break;
        std::vector<unsigned char> data(dataSize + 1);
        nameSize = sizeof name;
        plat::regEnumValue(key, i, name, &nameSize, &type, data.data(), &dataSize);
        std::string text = std::to_string(type) + ":";
        static const char* hex = "0123456789abcdef";
        for (DWORD b = 0; b < dataSize; ++b)
            text += hex[data[b] >> 4], text += hex[data[b] & 15];
        dump[path + "|" + name] = text;
    }
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD nameSize = sizeof name;
        if (plat::regEnumKey(key, i, name, &nameSize) != 0)
            break;
        auto below = registryDump(root, path.empty() ? std::string(name) : path + "\\" + name);
        dump.insert(below.begin(), below.end());
    }
    plat::regCloseKey(key);
    return dump;
}

} // namespace qantest
