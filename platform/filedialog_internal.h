// platform/filedialog_internal.h — path helpers the file dialog and the
// folder browser share. Not for use outside platform/.
#pragma once

#include "platform/file.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace plat::detail {

inline bool isFolder(const std::string& path)
{
    const DWORD a = fileAttributes(path);
    return a != kInvalidAttributes && (a & kAttributeDirectory);
}

// The path with '/' separators, "." and ".." resolved, without a trailing '/'.
inline std::string normalPath(std::string_view path)
{
    std::string p = std::filesystem::path(nativePath(path)).lexically_normal().generic_string();
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

// A name typed by the user: absolute, or relative to the folder.
inline std::string joinPath(const std::string& folder, std::string_view name)
{
    std::string native = nativePath(name);
    if (!native.empty() && native.front() == '/')
        return normalPath(native);
    return normalPath(folder == "/" ? "/" + native : folder + "/" + native);
}

inline std::string currentFolder()
{
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    return ec ? std::string("/") : normalPath(here.generic_string());
}

inline std::string trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

} // namespace plat::detail
