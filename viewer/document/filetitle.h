// viewer/document/filetitle.h — the title the viewer shows for a file: its
// name without its folder.
#pragma once

#include <string>
#include <string_view>

namespace viewer {

// The part after the last separator ('/' or '\\'); the whole path when it
// has none.
inline std::string fileTitle(std::string_view path)
{
    const std::size_t cut = path.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

} // namespace viewer
