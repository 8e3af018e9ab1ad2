// viewer/engines/text/words.cpp — the search words of an opened file, found
// in each piece of text the outside viewer reports and highlighted there.

#include "viewer/engines/text/docview.h"
#include "viewer/engines/text/engine.h"

#include <string_view>

namespace lumotext {
namespace {

// Upper case in the plain C manner: only a to z change.
constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

} // namespace

void WordList::setWords(const char* text)
{
    std::string_view rest = text ? text : "";
    while (!rest.empty()) {
        const std::size_t bar = rest.find('|');
        const std::string_view word = rest.substr(0, bar);
        if (!word.empty())
            words_.emplace_back(word);
        rest = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
    }
}

bool WordList::scan(const char* chars, std::int32_t count, std::int32_t base)
{
    if (!chars)
        return false;
    for (const std::string& word : words_) {
        const std::int32_t n = static_cast<std::int32_t>(word.size());
        // Matches do not overlap; a partial match that breaks is tried again
        // from its next character, so "ab" is found in "aab".
        for (std::int32_t start = 0; start + n <= count;) {
            std::int32_t i = 0;
            while (i < n && upper(word[static_cast<std::size_t>(i)]) == upper(chars[start + i]))
                ++i;
            if (i == n) {
                onMatch(base, start, start + n);
                start += n;
            } else {
                ++start;
            }
        }
    }
    return true;
}

void HighlightWordList::onMatch(std::int32_t base, std::int32_t start, std::int32_t end)
{
    if (view_)
        view_->highlightText(base, start, end - start);
}

} // namespace lumotext
