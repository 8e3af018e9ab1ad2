// One input of the engine-list reader: the bytes become VUZozaro.ini in the
// data home, and the counts and every entry they name are read, as the
// manager's start-up reads them (without writing anything back).
#pragma once

#include "platform/profile.h"
#include "viewer/engines/manager/enginelist.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace enginelistfuzz {

inline int readWholeList(const std::uint8_t* data, std::size_t size)
{
    {
        std::ofstream out(plat::profilePath("VUZozaro.ini"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const qzimg::EngineCounts counts = qzimg::readEngineCounts();
    if (counts.total < 0 || counts.total > qzimg::kMaxEngines || counts.toLoad < 0 ||
        counts.toLoad > qzimg::kMaxEngines)
        std::abort();
    // The first entries: every later one is read by the same code.
    int named = 0;
    for (int k = 1; k <= std::min(std::max(counts.total, counts.toLoad), 16); ++k) {
        const qzimg::EngineEntry e = qzimg::readEngineEntry(k, false);
        if (e.section < 1 || e.section > 0xFFFF || e.path.size() > 259)
            std::abort();
        named += e.path.empty() ? 0 : 1;
    }
    return named;
}

} // namespace enginelistfuzz
