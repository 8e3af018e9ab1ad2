// integration/api/attrrefs.cpp — the reader of the attribute references in profile texts.
// A specifier's own words (name, start, length) and the part of a value it
// selects are read by the utilities, as every other text of specifiers is.

#include "integration/api/attrrefs.h"

#include "core/util/textutil.h"

namespace apint {

namespace {

// Where the next specifier stands from from on: its opening and closing
// percent signs. A doubled percent sign is text and neither opens nor closes
// one.
bool nextSpecifier(std::string_view text, std::size_t from, std::size_t* open, std::size_t* close)
{
    bool isOpen = false;
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        if (!isOpen) {
            isOpen = true;
            *open = i;
            continue;
        }
        *close = i;
        return true;
    }
    return false;
}

} // namespace

std::size_t wholeCharacterPrefix(std::string_view text, std::size_t limit) noexcept
{
    if (text.size() <= limit)
        return text.size();
    std::size_t end = limit;
    // Back over continuation bytes to the start of the character cut in two.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

std::string buildValue(std::string_view text, const std::function<std::string(const std::string&)>& valueOf)
{
    std::string out;
    std::size_t at = 0, open = 0, close = 0;
    while (nextSpecifier(text, at, &open, &close)) {
        const std::string specifier(text.substr(open, close - open + 1));
        char name[kAttrUpdateFieldSize] = {};
        int start = kAttrUpdateNoNumber, length = kAttrUpdateNoNumber;
        out.append(text.substr(at, open - at));
        if (vyxutil_utlAttrUpdateExtractSpecStringByIndex(name, sizeof name, &start, &length, specifier.c_str(), 0) ==
            S_OK) {
            const std::string value = *name ? valueOf(name) : std::string();
            char part[kAttrUpdateFieldSize] = {};
            // A part cut to the buffer is still the part.
            if (!value.empty() &&
                vyxutil_utlAttrUpdateBuildStringFromSpec(part, sizeof part, value.c_str(), start, length) != E_FAIL)
                out += part;
        }
        at = close + 1;
        if (out.size() >= kRefTextLongest)
            break;
    }
    if (at < text.size())
        out.append(text.substr(at));
    out.resize(wholeCharacterPrefix(out, kRefTextLongest));
    return out;
}

} // namespace apint
