// tests/support/textmatch.h — regular expressions (ECMAScript, as std::regex
// reads them) for the tests' checks on what programs write. They are built in
// one unit of the test library: each unit that builds a std::regex itself
// spends seconds compiling it.
#pragma once

#include <string>
#include <vector>

namespace qantest {

// The first match of the pattern in the text: the whole match, then its
// groups (empty for one that took no part); empty when nothing matches.
std::vector<std::string> searchPattern(const std::string& text, const std::string& pattern);

// The match of the pattern with the whole text, as searchPattern gives it.
std::vector<std::string> matchPattern(const std::string& text, const std::string& pattern);

// Whether the pattern matches somewhere in the text; the whole text.
inline bool containsPattern(const std::string& text, const std::string& pattern)
{
    return !searchPattern(text, pattern).empty();
}
inline bool matchesPattern(const std::string& text, const std::string& pattern)
{
    return !matchPattern(text, pattern).empty();
}

// Every match of the pattern in the text, in order, each as searchPattern
// gives it.
std::vector<std::vector<std::string>> allMatches(const std::string& text, const std::string& pattern);

} // namespace qantest
