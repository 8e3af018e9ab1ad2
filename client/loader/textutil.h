// client/loader/textutil.h — the small text and file helpers the loader's
// modules share.
#pragma once

#include "core/util/safestring.h"

#include <filesystem>
#include <string>
#include <vector>

namespace loader {

inline std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Equal ignoring the case of ASCII letters.
inline bool sameText(const std::string& a, const std::string& b)
{
    return vyxutil_utlStricmp(a.c_str(), b.c_str()) == 0;
}

inline bool fileExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// The pieces between the separators (one piece for a text without any).
inline std::vector<std::string> splitAt(const std::string& text, char separator)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

} // namespace loader
