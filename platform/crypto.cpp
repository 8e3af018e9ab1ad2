// platform/crypto.cpp — MD5 and RC4 through Crypto++.

#include "platform/crypto.h"

// MD5 and RC4 are in Crypto++'s namespace of weak algorithms; the stored
// format needs exactly them.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/arc4.h>
#include <cryptopp/md5.h>

#include <algorithm>

namespace plat {

static_assert(CryptoPP::Weak1::MD5::DIGESTSIZE == kMd5DigestSize);
static_assert(kRc4KeyMaterialSize <= kMd5DigestSize && kRc4KeyMaterialSize <= kRc4KeySize);

bool md5Digest(const void* bytes, std::size_t size, Md5Digest* digest) noexcept
{
    if (!digest || (!bytes && size > 0))
        return false;
    try {
        CryptoPP::Weak1::MD5 md5;
        md5.Update(static_cast<const CryptoPP::byte*>(bytes), size);
        md5.Final(digest->data());
        return true;
    } catch (...) {
        return false;
    }
}

Rc4Key rc4KeyFromHash(const Md5Digest& hash) noexcept
{
    Rc4Key key{};   // the salt part stays zero
    std::copy_n(hash.begin(), kRc4KeyMaterialSize, key.begin());
    return key;
}

bool rc4Transform(const Rc4Key& key, void* bytes, std::size_t size) noexcept
{
    if (!bytes && size > 0)
        return false;
    try {
        CryptoPP::Weak1::ARC4 rc4(key.data(), key.size());
        auto* data = static_cast<CryptoPP::byte*>(bytes);
        rc4.ProcessString(data, size);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace plat
