/*
 * Runs a std::regex over a text and copies each match's groups into strings of their own through
 * groupsOf, so results outlive the text searched.
 */
#include "tests/support/textmatch.h"

#include <regex>

namespace qantest {

namespace {

std::vector<std::string> groupsOf(const std::smatch& m)
{
    std::vector<std::string> groups;
    for (const auto& group : m)
        groups.push_back(group.str());
    return groups;
}

} // namespace

std::vector<std::string> searchPattern(const std::string& text, const std::string& pattern)
{
    std::smatch m;
    // A successful match holds at least group 0, so an empty vector means no match even where the
    // pattern matched an empty string.
    return std::regex_search(text, m, std::regex(pattern)) ? groupsOf(m) : std::vector<std::string>{};
}

std::vector<std::string> matchPattern(const std::string& text, const std::string& pattern)
{
    std::smatch m;
    return std::regex_match(text, m, std::regex(pattern)) ? groupsOf(m) : std::vector<std::string>{};
}

std::vector<std::vector<std::string>> allMatches(const std::string& text, const std::string& pattern)
{
    const std::regex expression(pattern);
    std::vector<std::vector<std::string>> matches;
    // The iterator keeps a pointer to the regex, which must therefore be a named object outliving
    // the loop; "a(b)?" over "aba" gives {"ab", "b"}, then {"a", ""}.
    for (std::sregex_iterator it(text.begin(), text.end(), expression), end; it != end; ++it)
        matches.push_back(groupsOf(*it));
    return matches;
}

} // namespace qantest
