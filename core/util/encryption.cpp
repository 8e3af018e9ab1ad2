// core/util/encryption.cpp — encrypted strings.

#include "core/util/encryption.h"
#include "platform/asciitext.h"

#include "platform/crypto.h"
#include "platform/entropy.h"
#include "platform/environment.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using Salt = std::array<BYTE, kEncryptionSaltSize>;

// What the provider reports when one of its calls fails (NTE_FAIL).
constexpr HRESULT kProviderFailure = plat::hresult(0x80090020);

constexpr std::size_t kDefaultKeySize = 16;
using DefaultKey = std::array<BYTE, kDefaultKeySize>;

// The setting that holds the deployment's default key, as 32 hex digits.
constexpr char kDefaultKeySetting[] = "QAN_ENCRYPTION_KEY";
// The default key of a deployment that sets none.
constexpr DefaultKey kLibraryDefaultKey = {0x43, 0xd9, 0xa7, 0xd3, 0x31, 0xc7, 0xf3, 0xce,
                                           0xf5, 0x52, 0xaa, 0x98, 0xce, 0x9a, 0xa8, 0x8c};

// Serialises every buffer encryption in the process; it lives as long as the
// library is loaded.
std::mutex encryptionLock;

constexpr char kLowerHexDigits[] = "0123456789abcdef";


// The byte written as two hex digits at pair; false when either is not one.
bool readHexPair(const char* pair, BYTE* value)
{
    const int high = plat::hexDigitValue(pair[0]);
    const int low = plat::hexDigitValue(pair[1]);
    if (high < 0 || low < 0)
        return false;
    *value = static_cast<BYTE>(high << 4 | low);
    return true;
}

// The deployment's default key. Kept behind this one function so that the
// setting can move to another store without touching its callers.
std::optional<DefaultKey> defaultKey()
{
    const auto setting = plat::environmentVariable(kDefaultKeySetting);
    if (!setting)
        return kLibraryDefaultKey;
    if (setting->size() != 2 * kDefaultKeySize)
        return std::nullopt;
    DefaultKey key{};
    for (std::size_t i = 0; i < kDefaultKeySize; ++i)
        if (!readHexPair(setting->data() + 2 * i, &key[i]))
            return std::nullopt;
    return key;
}

// The RC4 key for a run of key bytes: MD5, then the provider's derivation.
bool deriveKey(const void* bytes, std::size_t size, plat::Rc4Key* key)
{
    plat::Md5Digest hash{};
    if (!plat::md5Digest(bytes, size, &hash))
        return false;
    *key = plat::rc4KeyFromHash(hash);
    return true;
}

// Every key is computed before the output is touched, so a failing provider
// call leaves it as it was.
HRESULT encryptInto(BYTE* output, const BYTE* input, DWORD inputLength, const void* key, DWORD keyLength)
{
    plat::Rc4Key saltKey{};
    plat::Rc4Key dataKey{};
    Salt salt{};
    if (!deriveKey(key, keyLength, &saltKey) || !plat::fillRandomBytes(salt.data(), salt.size()) ||
        !deriveKey(salt.data(), salt.size(), &dataKey))
        return kProviderFailure;
    Salt sealedSalt = salt;
    if (!plat::rc4Transform(saltKey, sealedSalt.data(), sealedSalt.size()))
        return kProviderFailure;

    if (inputLength > 0)
        std::memmove(output + kEncryptionSaltSize, input, inputLength);
    std::memcpy(output, sealedSalt.data(), sealedSalt.size());
    if (!plat::rc4Transform(dataKey, output + kEncryptionSaltSize, inputLength))
        return kProviderFailure;
    return S_OK;
}

// The salt is recovered in a copy: the caller's input stays as it was.
HRESULT decryptInto(BYTE* output, const BYTE* input, DWORD inputLength, const void* key, DWORD keyLength)
{
    plat::Rc4Key saltKey{};
    plat::Rc4Key dataKey{};
    Salt salt{};
    std::memcpy(salt.data(), input, salt.size());
    if (!deriveKey(key, keyLength, &saltKey) || !plat::rc4Transform(saltKey, salt.data(), salt.size()) ||
        !deriveKey(salt.data(), salt.size(), &dataKey))
        return kProviderFailure;

    const DWORD plainLength = inputLength - kEncryptionSaltSize;
    if (plainLength > 0)
        std::memmove(output, input + kEncryptionSaltSize, plainLength);
    if (!plat::rc4Transform(dataKey, output, plainLength))
        return kProviderFailure;
    return S_OK;
}

} // namespace

HRESULT vyxutil_utlEncryptBuffer(BYTE* output, DWORD* length, const void* input, DWORD inputLength,
                                 const void* key, DWORD keyLength, BOOL encrypt)
{
    if (!length || (!input && inputLength > 0) || (!key && keyLength > 0))
        return E_FAIL;
    try {
        const std::lock_guard<std::mutex> hold(encryptionLock);
        // A decryption input must hold at least the salt, and an encryption
        // result must still be countable.
        if (encrypt ? inputLength > std::numeric_limits<DWORD>::max() - kEncryptionSaltSize
                    : inputLength < kEncryptionSaltSize)
            return E_FAIL;
        const DWORD needed = encrypt ? inputLength + kEncryptionSaltSize : inputLength - kEncryptionSaltSize;
        if (!output || *length < needed) {
            *length = needed;
            return E_FAIL;
        }
        const auto* bytes = static_cast<const BYTE*>(input);
        const HRESULT hr = encrypt ? encryptInto(output, bytes, inputLength, key, keyLength)
                                   : decryptInto(output, bytes, inputLength, key, keyLength);
        if (SUCCEEDED(hr))
            *length = needed;
        return hr;
    } catch (...) {
        return E_FAIL;
    }
}

BOOL vyxutil_utlStringEncrypt(char* output, DWORD* size, const void* input, DWORD inputLength, const void* key,
                              DWORD keyLength)
{
    if (!input || !size || !output)
        return 0;
    if (*size > 0)
        std::memset(output, 0, *size);
    try {
        std::optional<DefaultKey> fallback;
        if (!key) {
            fallback = defaultKey();
            if (!fallback)
                return 0;
            key = fallback->data();
            keyLength = static_cast<DWORD>(fallback->size());
        }

        DWORD binaryLength = 0;
        vyxutil_utlEncryptBuffer(nullptr, &binaryLength, input, inputLength, key, keyLength, 1);
        if (binaryLength == 0)
            return 0;
        // The caller sizes a text buffer, so the figure it gets back is the
        // text's, terminator included.
        const std::uint64_t textSize = 2 * std::uint64_t{binaryLength} + 1;
        if (textSize > std::numeric_limits<DWORD>::max())
            return 0;
        if (*size < textSize) {
            *size = static_cast<DWORD>(textSize);
            return 0;
        }

        std::vector<BYTE> block(binaryLength);
        DWORD written = binaryLength;
        if (FAILED(vyxutil_utlEncryptBuffer(block.data(), &written, input, inputLength, key, keyLength, 1)))
            return 0;
        for (DWORD i = 0; i < written; ++i) {
            output[2 * i] = kLowerHexDigits[block[i] >> 4];
            output[2 * i + 1] = kLowerHexDigits[block[i] & 0x0F];
        }
        output[2 * std::size_t{written}] = '\0';
        return 1;
    } catch (...) {
        return 0;
    }
}

BOOL vyxutil_utlStringDecrypt(void* output, DWORD* size, const char* text, const void* key, DWORD keyLength)
{
    if (!text || !size || !output)
        return 0;
    auto* bytes = static_cast<BYTE*>(output);
    if (*size > 0)
        std::memset(bytes, 0, *size);
    if (*text == '\0')
        return 0;
    try {
        std::optional<DefaultKey> fallback;
        if (!key) {
            fallback = defaultKey();
            if (!fallback)
                return 0;
            key = fallback->data();
            keyLength = static_cast<DWORD>(fallback->size());
        }

        const std::size_t textLength = std::strlen(text);
        if (textLength / 2 > std::numeric_limits<DWORD>::max())
            return 0;
        std::vector<BYTE> block(textLength / 2);
        for (std::size_t i = 0; i + 1 < textLength; i += 2)
            if (!readHexPair(text + i, &block[i / 2]))
                return 0;

        DWORD length = *size;
        if (FAILED(vyxutil_utlEncryptBuffer(bytes, &length, block.data(), static_cast<DWORD>(block.size()), key,
                                            keyLength, 0))) {
            std::memset(bytes, 0, *size);
            return 0;
        }
        std::memset(bytes + length, 0, *size - length);
        *size = length;
        return 1;
    } catch (...) {
        return 0;
    }
}
