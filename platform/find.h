// platform/find.h — listing the entries of a folder that match a wildcard.
//
// The pattern is a folder part and a last component. The last component may
// hold '*' (any run of characters) and '?' (one character); "*.*" matches
// every name, with a dot or without. Names are matched ignoring the case of
// ASCII letters, as the suite's names are compared everywhere. A last
// component without wildcards names one entry: the entry of exactly that name
// when there is one, else the first whose name differs only in case. The
// folder part is used as it stands; both separators are accepted.
//
// Entries are described by what they name; a symbolic link also carries
// kAttributeReparsePoint, so that a walk through a tree can leave it alone.
//
// As on the original system, "." and ".." are entries of every folder other
// than the root, and "*" lists them; callers skip them.
#pragma once

#include "platform/export.h"
#include "platform/file.h"
#include "platform/types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct FindData {
    DWORD attributes = 0;
    FILETIME creationTime{};
    FILETIME lastAccessTime{};
    FILETIME lastWriteTime{};
    std::uint64_t size = 0;
    std::string name;   // the entry's own name, without the folder
};

// The matching entries, in the order the folder gives them. ERROR_FILE_NOT_FOUND
// when nothing matches (out is then empty), ERROR_PATH_NOT_FOUND when the
// folder part names no folder.
QAN_EXPORT DWORD findFiles(std::string_view pattern, std::vector<FindData>* out) noexcept;

// Whether name matches a last component with '*' and '?', ignoring ASCII case.
QAN_EXPORT bool wildcardMatch(std::string_view pattern, std::string_view name) noexcept;

} // namespace plat
