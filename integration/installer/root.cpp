// integration/installer/root.cpp — paths under the target root.

#include "integration/installer/root.h"

#include <cctype>
#include <string>

namespace integ {

namespace fs = std::filesystem;

std::optional<fs::path> underRoot(const fs::path& root, std::string_view given)
{
    std::string text(given);
    for (char& c : text)
        if (c == '\\')
            c = '/';
    if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0])))
        text.erase(0, 2);   // a drive names no folder of its own under the root
    // Read from the root's top: ".." may climb only as far as it.
    fs::path inside;
    for (const fs::path& part : fs::path(text).relative_path()) {
        if (part == "..") {
            if (inside.empty())
                return std::nullopt;
            inside = inside.parent_path();
        } else if (part != "." && !part.empty()) {
            inside /= part;
        }
    }
    std::error_code ec;
    const fs::path top = fs::canonical(root, ec);
    if (ec)
        return std::nullopt;
    const fs::path placed = top / inside;
    // Links on the way are followed as the applications would follow them.
    const fs::path resolved = fs::weakly_canonical(placed, ec);
    if (ec)
        return std::nullopt;
    const fs::path from = resolved.lexically_relative(top);
    if (from.empty() || *from.begin() == "..")
        return std::nullopt;
    return placed;
}

} // namespace integ
