// viewer/engines/manager/enginelist.h — the engine list of VUZozaro.ini as
// the manager reads it: section QZIMG with EnginesTotal, EnginesToLoad and
// Engine_k (the number n of the section Engine_n describing entry k), and
// FileName in each section Engine_n. The key and section names come from the
// language library, falling back to the ones the manager writes itself.
#pragma once

#include <string>

namespace qzimg {

// More engines than this are never read from a list: a count read from the
// file is not trusted to be small.
inline constexpr int kMaxEngines = 256;

struct EngineCounts {
    int blocked = 0;    // the key of string 20025
    int total = 0;      // EnginesTotal, at most kMaxEngines
    int toLoad = 0;     // EnginesToLoad, at most kMaxEngines
};
EngineCounts readEngineCounts();

struct EngineEntry {
    int section = 0;    // n of Engine_n
    std::string path;   // its FileName, at most 259 bytes
};
// Entry k. A missing or 0 Engine_k reads as section k and, with writeBack,
// is written back with the value k.
EngineEntry readEngineEntry(int k, bool writeBack);

} // namespace qzimg
