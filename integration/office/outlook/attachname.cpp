// integration/office/outlook/attachname.cpp — attachment names made safe to
// write.

#include "integration/office/outlook/attachname.h"

#include "integration/office/framework/filename.h"

#include <cctype>

namespace outlook {

namespace {
constexpr std::size_t kNameLimit = 200;

std::string folded(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
} // namespace

std::string cleanAttachmentName(std::string_view name)
{
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    // Nobody chose this name: what the library cannot carry in a name goes,
    // as does a drive's colon.
    std::string out = office::replaceUncarriedCharacters(name, "");
    std::erase(out, ':');
    // Leading dots would make "..", "." or a hidden file of it.
    const std::size_t first = out.find_first_not_of(". ");
    out.erase(0, first == std::string::npos ? out.size() : first);
    while (!out.empty() && (out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    if (out.size() > kNameLimit) {
        std::size_t cut = kNameLimit;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
    }
    return out.empty() ? "attachment" : out;
}

std::string numberedName(const std::string& name, std::set<std::string>& taken)
{
    std::string candidate = name;
    const std::size_t dot = name.find_last_of('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    for (int n = 2; taken.count(folded(candidate)); ++n)
        candidate = stem + " (" + std::to_string(n) + ")" + ext;
    taken.insert(folded(candidate));
    return candidate;
}

} // namespace outlook
