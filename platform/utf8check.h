// platform/utf8check.h — is an 8-bit text well-formed UTF-8?
//
// For readers that must refuse text that is not text rather than repair it
// (the conversions of utf16.h replace what is malformed): malformed means
// what those conversions would replace — a stray continuation byte, an
// overlong form, an encoded surrogate, a value above U+10FFFF, a sequence
// cut short.
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <string_view>

namespace plat {

// Offset of the first byte of the first malformed sequence; npos when the
// whole text is well formed.
QAN_EXPORT std::size_t firstMalformedUtf8(std::string_view text) noexcept;

// The bytes of text, at most limit, that end on a whole character: a
// sequence the limit would cut is left out whole (for the next piece, where
// a text is cut into pieces). Bytes that are no well-formed sequence are
// cut where the limit falls, and so is a character longer than the limit at
// the text's start: a prefix is empty only for a limit of 0.
QAN_EXPORT std::size_t wholeUtf8Prefix(std::string_view text, std::size_t limit) noexcept;

} // namespace plat
