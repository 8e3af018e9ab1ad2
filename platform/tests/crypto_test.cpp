/*
 * Checks the MD5, key derivation and RC4 helpers by turning their output bytes into lowercase hex
 * and comparing it with known digests and key streams. RC4 is observed by transforming zero bytes,
 * which leaves the bare key stream in the buffer. The tests share only the hex helper, so they can
 * run in any order.
 */
#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string hex(const unsigned char* bytes, std::size_t n)
{
    std::string text;
    // Two digits and the terminating null; the zero padding in the format keeps every byte at two
    // digits, so 0x0a gives "0a".
    char pair[3];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

TEST(CryptoProvider, Md5MatchesTheReferenceDigests)
{
    struct Case {
        const char* message;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        plat::Md5Digest digest{};
        ASSERT_TRUE(plat::md5Digest(c.message, std::strlen(c.message), &digest)) << c.message;
        EXPECT_EQ(hex(digest.data(), digest.size()), c.digest) << c.message;
    }
}

TEST(CryptoProvider, FortyBitKeyIsFiveHashBytesAndElevenZeroBytes)
{
    plat::Md5Digest hash{};
    // Bytes a0 to af are distinct and nonzero, so the expected text shows which five were kept, in
    // what order, and that the rest were cleared.
    for (std::size_t i = 0; i < hash.size(); ++i)
        hash[i] = static_cast<std::uint8_t>(0xA0 + i);
    EXPECT_EQ(hex(plat::rc4KeyFromHash(hash).data(), plat::kRc4KeySize), "a0a1a2a3a40000000000000000000000");
}

TEST(CryptoProvider, Rc4RunsAFreshStreamEachCall)
{
    // Key streams beside the published test vector (a 128-bit key) and a
    // derived 40-bit key with its zero salt, as pycryptodome's ARC4 gives it.
    struct Case {
        // The five-value initializer below leaves the other eleven key bytes zero.
        plat::Rc4Key key;
        const char* stream;
    } cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, "9ac7cc9a609d1ef7b2932899cde41b97"},
        {{1, 2, 3, 4, 5}, "ee5441e6b38c2d5a75a6db590a1cbd2a"},
    };
    for (const Case& c : cases) {
        unsigned char zeros[16] = {};
        ASSERT_TRUE(plat::rc4Transform(c.key, zeros, sizeof zeros));
        EXPECT_EQ(hex(zeros, sizeof zeros), c.stream);
    }

    const plat::Rc4Key key = {1, 2, 3, 4, 5};
    std::vector<unsigned char> data(40, 0);
    ASSERT_TRUE(plat::rc4Transform(key, data.data(), data.size()));
    const auto keystream = data;
    // Rules out a transform that does nothing, which would pass both checks below.
    EXPECT_NE(keystream, std::vector<unsigned char>(40, 0));

    std::vector<unsigned char> again(40, 0);
    ASSERT_TRUE(plat::rc4Transform(key, again.data(), again.size()));
    EXPECT_EQ(again, keystream) << "a second call starts the stream over";
    // XOR with the same stream cancels out, so the key stream turns back into zeros.
    ASSERT_TRUE(plat::rc4Transform(key, data.data(), data.size()));
    EXPECT_EQ(data, std::vector<unsigned char>(40, 0)) << "the same call decrypts";
}

} // namespace
