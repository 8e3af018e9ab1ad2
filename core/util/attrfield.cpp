// core/util/attrfield.cpp — attribute-update fields: %TAG% and
// %TAG[start,length]% placeholders that callers replace by attribute values.

#include "core/util/textutil.h"

#include "core/util/safestring.h"
#include "core/util/textinternal.h"

#include <climits>
#include <cstring>
#include <string>
#include <string_view>

using namespace qanutil;

namespace {

constexpr std::size_t kLongestContent = kAttrUpdateFieldSize - 1;

// Where a field stands: the offsets of its opening and closing percent signs.
struct FieldPlace {
    std::size_t open = 0;
    std::size_t close = 0;
};

// Finds field number wanted. A doubled percent sign is text, even inside a
// field, and neither opens nor closes one.
bool findField(std::string_view text, int wanted, FieldPlace& place)
{
    if (wanted < 0)
        return false;
    int number = 0;
    bool isOpen = false;
    std::size_t openedAt = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        if (!isOpen) {
            isOpen = true;
            openedAt = i;
            continue;
        }
        if (number == wanted) {
            place = {openedAt, i};
            return true;
        }
        ++number;
        isOpen = false;
    }
    return false;
}

// A decimal number as the C run-time's atoi reads it (leading white space,
// a sign, digits), held within int; kAttrUpdateNoNumber when there are no
// digits.
int numberOrAbsent(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && isWhiteSpace(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    long long value = 0;
    bool anyDigit = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        anyDigit = true;
        if (value <= INT_MAX)
            value = value * 10 + (s[i] - '0');
    }
    if (!anyDigit)
        return kAttrUpdateNoNumber;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(negative ? -value : value);
}

struct FieldSpec {
    std::string_view tag;
    int start = kAttrUpdateNoNumber;
    int length = kAttrUpdateNoNumber;
};

FieldSpec parseContent(std::string_view content)
{
    content = content.substr(0, wholePrefix(content, kLongestContent));
    FieldSpec spec;
    const std::size_t bracket = content.find('[');
    spec.tag = trimmed(content.substr(0, bracket));
    if (bracket == std::string_view::npos)
        return spec;
    std::string_view inside = content.substr(bracket + 1);
    inside = inside.substr(0, inside.find_first_of("[]"));
    const std::size_t comma = inside.find(',');
    if (comma == std::string_view::npos)
        return spec;
    spec.start = numberOrAbsent(inside.substr(0, comma));
    spec.length = numberOrAbsent(inside.substr(comma + 1));
    return spec;
}

std::string_view contentOf(std::string_view text, const FieldPlace& place)
{
    return text.substr(place.open + 1, place.close - place.open - 1);
}

bool tagsEqual(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && vyxutil_utlStrnicmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

HRESULT vyxutil_utlAttrUpdateExtractSpecStringByIndex(char* tag, std::size_t tagSize, int* start, int* length,
                                                      const char* text, int index)
{
    FieldPlace place;
    if (!text || !*text || (tag && tagSize == 0) || !findField(text, index < 0 ? 0 : index, place))
        return E_FAIL;
    const FieldSpec spec = parseContent(contentOf(text, place));
    if (tag)
        storeBounded(tag, tagSize, spec.tag);
    if (start)
        *start = spec.start;
    if (length)
        *length = spec.length;
    return S_OK;
}

HRESULT vyxutil_utlAttrUpdateGetSpecIndexByTagName(int* index, const char* text, const char* tag)
{
    if (!index || !text || !tag)
        return E_FAIL;
    *index = kAttrUpdateNoNumber;
    const std::string_view wanted(tag);
    if (wanted.size() > kAttrUpdateTagMaxLength)
        return E_FAIL;   // cutting it could match another tag
    FieldPlace place;
    for (int number = 0; findField(text, number, place); ++number) {
        if (tagsEqual(parseContent(contentOf(text, place)).tag, wanted)) {
            *index = number;
            return S_OK;
        }
    }
    return E_FAIL;
}

HRESULT vyxutil_utlAttrUpdateBuildStringFromSpec(char* out, std::size_t size, const char* value, int start,
                                                 int length)
{
    if (!out || size == 0 || !value)
        return E_FAIL;
    // Only the first kLongestContent bytes of the value count; a few more are
    // read to see whether the last character there is whole.
    const std::string_view whole(value, strnlen(value, kLongestContent + 4));
    std::string_view rest = whole.substr(0, wholePrefix(whole, kLongestContent));

    const auto skip = static_cast<SHORT>(start);
    for (int k = 1; k < skip && !rest.empty(); ++k)
        rest.remove_prefix(charLength(rest, 0));
    const auto keep = static_cast<SHORT>(length);
    if (keep >= 1) {
        std::size_t end = 0;
        for (int k = 0; k < keep && end < rest.size(); ++k)
            end += charLength(rest, end);
        rest = rest.substr(0, end);
    }
    return storeBounded(out, size, rest) ? S_OK : plat::STRSAFE_E_INSUFFICIENT_BUFFER;
}

HRESULT vyxutil_utlAttrUpdateReplaceStringByIndex(char* text, std::size_t size, const char* replacement,
                                                  int index)
{
    return guarded(E_FAIL, [&]() -> HRESULT {
        std::string_view s;
        FieldPlace place;
        if (!replacement || !textWithin(text, size, s) || s.empty() || !findField(s, index, place))
            return E_FAIL;
        std::string result(s.substr(0, place.open));
        result += replacement;
        result += s.substr(place.close + 1);
        return storeBounded(text, size, result) ? S_OK : plat::STRSAFE_E_INSUFFICIENT_BUFFER;
    });
}

void vyxutil_utlAttrUpdateReplaceSpecWithValue(char* text, std::size_t size, const char* value, const char* tag,
                                               int start, int length)
{
    std::string_view s;
    int index = 0;
    if (!value || !textWithin(text, size, s) || FAILED(vyxutil_utlAttrUpdateGetSpecIndexByTagName(&index, text, tag)))
        return;
    char part[kAttrUpdateFieldSize];
    if (FAILED(vyxutil_utlAttrUpdateBuildStringFromSpec(part, sizeof part, value, start, length)))
        return;
    vyxutil_utlAttrUpdateReplaceStringByIndex(text, size, part, index);
}
