// integration/installer/addinmenus.cpp — the groupware client's menu
// add-ins list.

#include "integration/installer/addinmenus.h"
#include "integration/installer/targets.h"

namespace integ {

std::string addInMenusWith(std::string_view value, std::string_view entry)
{
    if (entry.empty() || lowerCase(value).find(lowerCase(entry)) != std::string::npos)
        return std::string(value);
    if (value.empty())
        return std::string(entry);
    return std::string(value) + "," + std::string(entry);
}

std::string addInMenusWithout(std::string_view value, std::string_view entry)
{
    std::string out(value);
    if (entry.empty())
        return out;
    const std::string wanted = lowerCase(entry);
    // Found in a lower-case copy, cut from the value itself: the other
    // entries keep their case.
    for (std::size_t at; (at = lowerCase(out).find(wanted)) != std::string::npos;) {
        std::size_t from = at, to = at + wanted.size();
        if (at == 0 && to < out.size() && out[to] == ',')
            ++to;
        else if (at > 0 && out[at - 1] == ',')
            --from;
        out.erase(from, to - from);
    }
    return out;
}

} // namespace integ
