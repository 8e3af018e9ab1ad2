// server/soap/camgr/cachename.h — which library a cache file's name belongs
// to, as the cache manager judges a caller by it and the cache SOAP client
// picks the login it presents for it.
//
// A library's files lie below a "libs/<library>/" folder: "cache/libs/Lib1/…"
// for its cache, "usrprefs/[<cache server>/]libs/Lib1/…" for its users'
// preferences. The name is read as the file system will read it (either
// separator, empty and "." steps dropped), so that no spelling reaches a
// library's folder while naming another; a name with more than one "libs"
// step, or one that stops at "libs/", names no single library and is
// reported as such. A file lying directly in "libs/" (no folder below it) is
// no library's.
#pragma once

#include "platform/asciitext.h"

#include <string>
#include <string_view>
#include <vector>

namespace qancamgr {

struct CacheNameOwner {
    enum Kind { kNoLibrary, kLibrary, kUnclear } kind = kNoLibrary;
    std::string library;   // as the name spells it, for kLibrary
};

inline CacheNameOwner cacheNameOwner(std::string_view name)
{
    std::vector<std::string_view> steps;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view step = name.substr(start, end - start);
        if (!step.empty() && step != ".")
            steps.push_back(step);
        start = end + 1;
    }
    CacheNameOwner owner;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (!plat::equalsIgnoringCase(steps[i], "libs"))
            continue;
        if (i + 1 == steps.size())
            return {CacheNameOwner::kUnclear, {}};
        if (i + 2 == steps.size() && owner.kind == CacheNameOwner::kNoLibrary)
            continue;   // a file directly in "libs/"
        if (owner.kind == CacheNameOwner::kLibrary)
            return {CacheNameOwner::kUnclear, {}};
        owner = {CacheNameOwner::kLibrary, std::string(steps[i + 1])};
        ++i;
    }
    return owner;
}

}  // namespace qancamgr
