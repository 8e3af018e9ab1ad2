// platform/crypto.h — the cryptographic provider: MD5 hashing, RC4 keys
// derived from a hash as the base provider derives them, and the RC4 cipher.
// Random bytes come from platform/entropy.h.
//
// The cipher library stays behind this header: callers see plain bytes only.
#pragma once

#include "platform/export.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace plat {

inline constexpr std::size_t kMd5DigestSize = 16;
using Md5Digest = std::array<std::uint8_t, kMd5DigestSize>;

// The base provider's default RC4 key is 40 bits long. Derived with no flags
// it also carries 88 bits of salt, all zero, so the cipher is keyed with
// sixteen bytes: the first five bytes of the hash and eleven zero bytes.
// Values stored by earlier installations can be read only with exactly this
// rule.
inline constexpr std::size_t kRc4KeyMaterialSize = 5;
inline constexpr std::size_t kRc4KeySize = 16;
using Rc4Key = std::array<std::uint8_t, kRc4KeySize>;

// The MD5 hash of the bytes; false only when the hash could not be computed.
QAN_EXPORT bool md5Digest(const void* bytes, std::size_t size, Md5Digest* digest) noexcept;

// The 40-bit RC4 key the base provider derives from a hash, with no flags.
QAN_EXPORT Rc4Key rc4KeyFromHash(const Md5Digest& hash) noexcept;

// Runs a fresh RC4 stream under the key over the bytes, in place, as one
// final block: encrypting and decrypting are the same operation. False only
// when the cipher could not be set up.
QAN_EXPORT bool rc4Transform(const Rc4Key& key, void* bytes, std::size_t size) noexcept;

} // namespace plat
