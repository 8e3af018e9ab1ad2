// library/cadf/cadfinternal.h — small helpers shared by the sources of
// QanCadF: handles closed at the end of an operation, the name part of a
// path and the children of an external file entry.
#pragma once

#include "library/cadf/extfile.h"
#include "library/cadf/vyxcadf.h"

#include "core/util/memory.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace cadf {

// A design-file handle the operation opened itself, closed when it ends.
struct OwnedHandle {
    VyxCadfHandle id = 0;
    OwnedHandle() = default;
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { vyxcadf_closeHandle(&id); }
};

// The file name of a path, after its last '\' or '/'.
inline std::string_view namePart(std::string_view path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The children of an entry, bounded by what the child array really holds.
inline ExternalFileEntry* childrenOf(const ExternalFileEntry* entry, std::size_t* count)
{
    auto* array = static_cast<ExternalFileEntry*>(entry->children.pArray.get());
    const std::size_t held = array ? vyxutil_utlMemSize(array) / sizeof(ExternalFileEntry) : 0;
    *count = std::min<std::size_t>(entry->children.dwNumInList, held);
    return array;
}

// Copies text into a buffer of size bytes, cut to fit and ended with a zero.
inline void copyText(char* out, std::size_t size, std::string_view text)
{
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

} // namespace cadf
