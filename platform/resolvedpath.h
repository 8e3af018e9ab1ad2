// platform/resolvedpath.h — the path the system reaches when it opens a path.
#pragma once

#include "platform/export.h"

#include <string>

namespace plat {

// The absolute path, without links, of the file or folder that path names,
// as the system resolves it when opening path (a link is followed; ".." steps
// are taken after the links before them). False, with *resolved untouched,
// when there is nothing there or it cannot be told.
QAN_EXPORT bool resolveExistingPath(const std::string& path, std::string* resolved) noexcept;

} // namespace plat
