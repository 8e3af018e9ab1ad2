// platform/base64.h — base64 (standard alphabet, "=" padding) through
// OpenSSL's block coder: the one coder every part of the suite uses.
//
// Decoding is strict unless a caller says otherwise: the text must be whole
// groups of four characters of the alphabet, and "=" may only pad the last
// group ("xx==" or "xxx="). Anything else is refused, never read as zeros.
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// Characters written for n bytes: 4 × ceil(n ÷ 3).
constexpr std::size_t base64EncodedLength(std::size_t n) { return (n + 2) / 3 * 4; }

// Writes the encoded text of n bytes to out (base64EncodedLength(n)
// characters, no terminator) and returns that length.
QAN_EXPORT std::size_t base64EncodeTo(char* out, const unsigned char* in, std::size_t n);
QAN_EXPORT std::string base64Encode(std::string_view bytes);
// MIME's form: lines of at most lineLength characters, each ended by CRLF;
// the text always ends with a line end of its own, after the last (possibly
// empty) line.
QAN_EXPORT std::string base64EncodeLines(std::string_view bytes, std::size_t lineLength = 76);

// How a decoder treats what is not base64.
enum class Base64Text {
    kStrict,         // refused
    kSkipBlanks,     // blanks, tabs and line ends anywhere are skipped first
    kSkipStrangers,  // every character outside the alphabet ("=" too) is
                     // skipped and a cut last group is read as far as it goes
};

// Decodes into out (room for 3 bytes per 4 characters) and stores the bytes
// written in *written; false (nothing written, *written = 0) for text that
// is not base64. reverse: 256 entries giving each character's 6-bit value
// (entries above 63 refuse the character; "=" always pads), or null for the
// standard alphabet.
QAN_EXPORT bool base64DecodeTo(unsigned char* out, std::size_t* written, const char* in, std::size_t n,
                               const unsigned char* reverse = nullptr);
// The bytes of a text; false (bytes cleared) for one that is not base64.
QAN_EXPORT bool base64Decode(std::string_view text, std::string* bytes, Base64Text rule = Base64Text::kStrict);

} // namespace plat
