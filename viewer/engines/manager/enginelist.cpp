// viewer/engines/manager/enginelist.cpp — reading the engine list.

#include "viewer/engines/manager/enginelist.h"

#include "platform/profile.h"
#include "viewer/engines/manager/manager.h"

#include <algorithm>
#include <cstdlib>

namespace qzimg {

namespace {

long readLong(const std::string& section, const std::string& key, const std::string& file)
{
    char text[32] = {};
    plat::profileGetString(section.c_str(), key.c_str(), "0", text, sizeof text, file.c_str());
    return std::strtol(text, nullptr, 10);
}

} // namespace

EngineCounts readEngineCounts()
{
    const IniNames names = iniNames();
    EngineCounts c;
    c.blocked = readLong(names.section, names.blockKey, names.file) != 0 ? 1 : 0;
    c.total = static_cast<int>(std::clamp<long>(readLong(names.section, names.total, names.file), 0, kMaxEngines));
    c.toLoad = static_cast<int>(std::clamp<long>(readLong(names.section, names.toLoad, names.file), 0, kMaxEngines));
    return c;
}

EngineEntry readEngineEntry(int k, bool writeBack)
{
    const IniNames names = iniNames();
    const std::string key = formatNumber(names.engineKey, k);
    EngineEntry e;
    const long n = readLong(names.section, key, names.file);
    if (n <= 0 || n > 0xFFFF) {
        e.section = k;
        if (writeBack)
            plat::profileWriteString(names.section.c_str(), key.c_str(), std::to_string(k).c_str(), names.file.c_str());
    } else {
        e.section = static_cast<int>(n);
    }
    char path[260] = {};
    plat::profileGetString(formatNumber(names.engineSection, e.section).c_str(), names.fileName.c_str(), "", path,
                           sizeof path, names.file.c_str());
    e.path = path;
    return e;
}

} // namespace qzimg
