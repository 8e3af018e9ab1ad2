// core/util/implodecodes.h — the fixed codes of the implode stream, shared by
// the compressor and the expander.
//
// The format defines each code by its bit lengths only. Codes are assigned
// canonically (shorter codes first, symbols in order within a length), every
// bit is then inverted, and the code goes into the stream first bit first
// while the stream itself fills bytes from the least significant bit. Emitting
// a code therefore means writing its bit-reversed, inverted canonical value as
// an ordinary LSB-first field; that value is what the tables below hold.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace dcl::codes {

inline constexpr unsigned kMinMatch = 2;
inline constexpr unsigned kMaxMatch = 518;
inline constexpr unsigned kEndOfStream = 519;   // a length that ends the stream
inline constexpr unsigned kMaxDictBits = 6;     // 4096-byte dictionary
inline constexpr unsigned kMaxDictionary = 64u << kMaxDictBits;

// Eight bytes as one word, for the word-wide compares and copies of the codecs.
inline std::uint64_t load64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline constexpr unsigned kLengthTwoLowBits = 2;   // distances of 2-byte matches reach 256 only

// Length symbols: base length, extra bits, code length.
inline constexpr unsigned kLengthSymbols = 16;
inline constexpr std::array<std::uint16_t, kLengthSymbols> kLengthBase = {
    3, 2, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264};
inline constexpr std::array<std::uint8_t, kLengthSymbols> kLengthExtra = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
inline constexpr std::array<std::uint8_t, kLengthSymbols> kLengthCodeBits = {
    2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7};

// High six bits of distance - 1 (low bits follow as a plain field).
inline constexpr unsigned kDistanceSymbols = 64;
inline constexpr std::array<std::uint8_t, kDistanceSymbols> kDistanceCodeBits = {
    2, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};

// Literal bytes in ASCII mode (binary mode writes them as plain 8-bit fields).
inline constexpr std::array<std::uint8_t, 256> kAsciiCodeBits = {
    11, 12, 12, 12, 12, 12, 12, 12, 12,  8,  7, 12, 12,  7, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 13, 12, 12, 12, 12, 12,
     4, 10,  8, 12, 10, 12, 10,  8,  7,  7,  8,  9,  7,  6,  7,  8,
     7,  6,  7,  7,  7,  7,  8,  7,  7,  8,  8, 12, 11,  7,  9, 11,
    12,  6,  7,  6,  6,  5,  7,  8,  8,  6, 11,  9,  6,  7,  6,  6,
     7, 11,  6,  6,  6,  7,  9,  8,  9,  9, 11,  8, 11,  9, 12,  8,
    12,  5,  6,  6,  6,  5,  6,  6,  6,  5, 11,  7,  5,  6,  5,  5,
     6, 10,  5,  5,  5,  5,  8,  7,  8,  8, 10, 11, 11, 12, 12, 12,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    13, 12, 13, 13, 13, 12, 13, 13, 13, 12, 13, 13, 13, 13, 12, 13,
    13, 13, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13};
inline constexpr unsigned kMaxAsciiCodeBits = 13;

// The stream value of every symbol of a code given by its bit lengths.
template <std::size_t N>
constexpr std::array<std::uint16_t, N> streamCodes(const std::array<std::uint8_t, N>& bits)
{
    std::array<std::uint16_t, N> out{};
    unsigned code = 0;
    unsigned length = 1;
    for (unsigned len = 1; len <= 16; ++len) {
        for (std::size_t sym = 0; sym < N; ++sym) {
            if (bits[sym] != len)
                continue;
            code <<= (len - length);
            length = len;
            const unsigned inverted = ~code & ((1u << len) - 1);
            unsigned reversed = 0;
            for (unsigned i = 0; i < len; ++i)
                reversed |= ((inverted >> i) & 1u) << (len - 1 - i);
            out[sym] = static_cast<std::uint16_t>(reversed);
            ++code;
        }
    }
    return out;
}

// True when the lengths describe a complete prefix code (every bit pattern
// decodes), which lets the expander's tables have no holes.
template <std::size_t N>
constexpr bool isCompleteCode(const std::array<std::uint8_t, N>& bits)
{
    std::uint32_t sum = 0;   // in units of 2^-16
    for (auto b : bits)
        sum += 1u << (16 - b);
    return sum == (1u << 16);
}

static_assert(isCompleteCode(kLengthCodeBits));
static_assert(isCompleteCode(kDistanceCodeBits));
static_assert(isCompleteCode(kAsciiCodeBits));

inline constexpr auto kLengthCodes = streamCodes(kLengthCodeBits);
inline constexpr auto kDistanceCodes = streamCodes(kDistanceCodeBits);
inline constexpr auto kAsciiCodes = streamCodes(kAsciiCodeBits);

} // namespace dcl::codes
