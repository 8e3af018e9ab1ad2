// integration/api/ldrpath.cpp — the folder part of a path, for the loader.

#include "integration/api/ldrpath.h"

#include "platform/file.h"

namespace apldr {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isExistingDirectory(const std::string& path)
{
    const DWORD attributes = plat::fileAttributes(plat::nativePath(path));
    return attributes != plat::kInvalidAttributes && (attributes & plat::kAttributeDirectory) != 0;
}

} // namespace

std::string folderOfPath(std::string_view path)
{
    // Blanks are single bytes that no byte of a multi-byte character equals.
    while (!path.empty() && isBlank(path.front()))
        path.remove_prefix(1);
    while (!path.empty() && isBlank(path.back()))
        path.remove_suffix(1);
    std::string s;
    s.reserve(path.size() + 1);
    for (char c : path) {
        if (c == '/')
            c = '\\';
        if (c == '\\' && !s.empty() && s.back() == '\\')
            continue;
        s += c;
    }
    const std::size_t end = s.find_last_of(":\\]");
    const std::string last = end == std::string::npos ? s : s.substr(end + 1);
    if (!last.empty() && (last.find('.') != std::string::npos || !isExistingDirectory(s)))
        return end == std::string::npos ? std::string() : s.substr(0, end + 1);
    if (!s.empty() && s.back() != '\\')
        s += '\\';
    return s;
}

} // namespace apldr
