// platform/crypto.cpp — MD5 and RC4 through OpenSSL's libcrypto.

#include "platform/crypto.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace plat {

static_assert(kRc4KeyMaterialSize <= kMd5DigestSize && kRc4KeyMaterialSize <= kRc4KeySize);

namespace {

// RC4 lives in OpenSSL's legacy provider, which the process's default
// library context does not load. The stored format needs exactly RC4, so it
// is fetched from a library context of our own holding the legacy provider
// (and the default one beside it), leaving the process's context untouched.
struct LegacyCiphers {
    OSSL_LIB_CTX* context = nullptr;
    OSSL_PROVIDER* legacy = nullptr;
    OSSL_PROVIDER* base = nullptr;
    EVP_CIPHER* rc4 = nullptr;

    LegacyCiphers()
    {
        context = OSSL_LIB_CTX_new();
        legacy = context ? OSSL_PROVIDER_load(context, "legacy") : nullptr;
        base = legacy ? OSSL_PROVIDER_load(context, "default") : nullptr;
        rc4 = base ? EVP_CIPHER_fetch(context, "RC4", nullptr) : nullptr;
    }
    ~LegacyCiphers()
    {
        EVP_CIPHER_free(rc4);
        if (base)
            OSSL_PROVIDER_unload(base);
        if (legacy)
            OSSL_PROVIDER_unload(legacy);
        OSSL_LIB_CTX_free(context);
    }
};

const EVP_CIPHER* rc4Cipher() noexcept
{
    static const LegacyCiphers ciphers;
    return ciphers.rc4;
}

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* c) const noexcept { EVP_CIPHER_CTX_free(c); }
};

} // namespace

bool md5Digest(const void* bytes, std::size_t size, Md5Digest* digest) noexcept
{
    if (!digest || (!bytes && size > 0))
        return false;
    static const unsigned char nothing = 0;
    unsigned int length = 0;
    return EVP_Digest(size > 0 ? bytes : &nothing, size, digest->data(), &length, EVP_md5(), nullptr) == 1 &&
           length == kMd5DigestSize;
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
    const EVP_CIPHER* rc4 = rc4Cipher();
    const std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> c(EVP_CIPHER_CTX_new());
    if (!rc4 || !c || EVP_EncryptInit_ex2(c.get(), rc4, nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_key_length(c.get(), static_cast<int>(key.size())) != 1 ||
        EVP_EncryptInit_ex2(c.get(), nullptr, key.data(), nullptr, nullptr) != 1)
        return false;
    // A stream cipher: the output is as long as the input, so it runs in place.
    auto* data = static_cast<unsigned char*>(bytes);
    while (size > 0) {
        const int piece = static_cast<int>(std::min<std::size_t>(size, INT_MAX / 2));
        int written = 0;
        if (EVP_EncryptUpdate(c.get(), data, &written, data, piece) != 1 || written != piece)
            return false;
        data += piece;
        size -= static_cast<std::size_t>(piece);
    }
    return true;
}

} // namespace plat
