// integration/office/framework/filename.h — the one rule of every office and
// mail host on what a file name handed to the library may hold. A library
// document's file name comes back in every list, path, mail and export: a
// line break or another control character in it would split or garble each
// of them. The characters are the control characters (U+0000 to U+001F,
// U+007F, U+0080 to U+009F) and the line and paragraph separators (U+2028,
// U+2029), read from UTF-8 text; anything else, spaces and accents
// included, is a name's own.
//
// A name the person gave (the file a document was saved under, a name typed
// into a dialog) is refused with the reason, since changing it behind the
// person's back would store a file they cannot find under the name they
// know. A name the host makes itself from an item's text (a mail's subject,
// an attachment's name from a sender) drops the characters instead: nobody
// chose that name, and refusing it would make the item unsavable.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace office {

// The length in bytes of the character at name[at] when the library cannot
// carry it in a file name; 0 when it can.
inline std::size_t uncarriedCharacterAt(std::string_view name, std::size_t at) noexcept
{
    const auto byte = [&](std::size_t i) { return i < name.size() ? static_cast<unsigned char>(name[i]) : 0u; };
    const unsigned first = byte(at);
    if (first < 0x20 || first == 0x7F)
        return 1;
    if (first == 0xC2 && byte(at + 1) >= 0x80 && byte(at + 1) <= 0x9F)
        return 2;   // U+0080 to U+009F, the second set of control characters
    if (first == 0xE2 && byte(at + 1) == 0x80 && (byte(at + 2) == 0xA8 || byte(at + 2) == 0xA9))
        return 3;   // U+2028 LINE SEPARATOR, U+2029 PARAGRAPH SEPARATOR
    return 0;
}

// name with each character the library cannot carry replaced by `with`
// (empty: dropped).
inline std::string replaceUncarriedCharacters(std::string_view name, std::string_view with)
{
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        if (const std::size_t n = uncarriedCharacterAt(name, i)) {
            out.append(with);
            i += n;
        } else {
            out.push_back(name[i++]);
        }
    }
    return out;
}

// Whether the library can carry name as a file name as it is.
inline bool libraryCarriesName(std::string_view name) noexcept
{
    for (std::size_t i = 0; i < name.size(); ++i)
        if (uncarriedCharacterAt(name, i))
            return false;
    return true;
}

} // namespace office
