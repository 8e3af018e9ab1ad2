// integration/api/attrrefs.h — the attribute references of a text
// ("%name%", "%name[start,length]%", "%%" as text) and their values.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace apint {

// The longest text an attribute reference may make.
inline constexpr std::size_t kRefTextLongest = 2048;

// Bytes of the longest prefix of text within limit that ends on a whole
// UTF-8 character.
std::size_t wholeCharacterPrefix(std::string_view text, std::size_t limit) noexcept;

// The text with each specifier, from left to right, replaced by the part of
// its attribute's value that start and length select (empty for an attribute
// without a value). An inserted value is never read for specifiers, so a
// value that names itself cannot make the text grow without end. The result
// is cut at kRefTextLongest, on a whole character.
std::string buildValue(std::string_view text, const std::function<std::string(const std::string&)>& valueOf);

} // namespace apint
