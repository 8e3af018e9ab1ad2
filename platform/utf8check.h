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

} // namespace plat
