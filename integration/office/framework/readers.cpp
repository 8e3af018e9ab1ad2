// integration/office/framework/readers.cpp — tags, parameters, property
// specifiers and field codes.

#include "integration/office/framework/readers.h"

#include <charconv>
#include <cstring>

namespace office {

namespace {

constexpr std::size_t kWordLongest = 255;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A signed decimal number at the start of text; its end in *used.
std::optional<long long> leadingNumber(std::string_view text, std::size_t* used)
{
    std::size_t at = 0;
    while (at < text.size() && isBlank(text[at]))
        ++at;
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (ec != std::errc())
        return std::nullopt;
    *used = static_cast<std::size_t>(end - text.data());
    return value;
}

} // namespace

std::string buildTag(int menu, int entry)
{
    return std::to_string(menu) + ":" + std::to_string(entry) + ":" + kControlMarker;
}

std::string buildParameter(LONG cmdId) { return std::string(kControlMarker) + std::to_string(cmdId); }

TagReading readTag(std::string_view tag)
{
    TagReading reading;
    if (tag.empty())
        return reading;
    std::size_t used = 0;
    const auto menu = leadingNumber(tag, &used);
    if (menu && used < tag.size() && tag[used] == ':') {
        std::size_t more = 0;
        const auto entry = leadingNumber(tag.substr(used + 1), &more);
        if (entry) {
            const bool marked = tag.find(kControlMarker) != std::string_view::npos;
            const bool fits = *menu >= 0 && *menu <= 0xFFFF && *entry >= 0 && *entry <= 0xFFFF;
            if (!marked || !fits) {
                reading.kind = TagReading::kNotSuite;
                return reading;
            }
            reading.kind = TagReading::kMenuEntry;
            reading.menu = static_cast<int>(*menu);
            reading.entry = static_cast<int>(*entry);
            return reading;
        }
    }
    reading.kind = TagReading::kNotSuite;
    return reading;
}

std::optional<LONG> readParameter(std::string_view parameter)
{
    const std::string_view marker(kControlMarker);
    if (parameter.substr(0, marker.size()) != marker)
        return std::nullopt;
    std::size_t used = 0;
    const auto value = leadingNumber(parameter.substr(marker.size()), &used);
    if (!value || *value < INT32_MIN || *value > INT32_MAX)
        return std::nullopt;
    return static_cast<LONG>(*value);
}

std::optional<std::string> trimAppPropString(std::string_view spec)
{
    if (spec.size() < 2 || spec.front() != '%' || spec.back() != '%')
        return std::nullopt;
    const std::string_view inner = spec.substr(1, spec.size() - 2);
    const std::size_t end = inner.find_first_of("[%");
    return std::string(inner.substr(0, end));
}

bool fieldShowsProperty(std::string_view code, std::string_view property)
{
    // Two words of at most 255 characters, as the code's scan reads them.
    std::string_view words[2];
    int count = 0;
    std::size_t at = 0;
    while (count < 2) {
        while (at < code.size() && isBlank(code[at]))
            ++at;
        if (at >= code.size())
            break;
        const std::size_t start = at;
        while (at < code.size() && !isBlank(code[at]) && at - start < kWordLongest)
            ++at;
        words[count++] = code.substr(start, at - start);
        while (at < code.size() && !isBlank(code[at]))
            ++at;   // the rest of a longer word is not read
    }
    if (count == 0 || property.empty())
        return false;
    if (equalIgnoringCase(words[0], property))
        return true;
    if (!equalIgnoringCase(words[0], kFieldKeyword))
        return false;
    std::string quoted = "\"";
    quoted += property;
    quoted += '"';
    std::string upperCode(code);
    for (char& c : upperCode)
        c = upper(c);
    for (char& c : quoted)
        c = upper(c);
    return upperCode.find(quoted) != std::string::npos;
}

} // namespace office
