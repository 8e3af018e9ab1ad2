// platform/tests/base64_test.cpp — the suite's one base64 coder: OpenSSL's
// text for every length (across the coder's chunks too), MIME lines, and
// what each reading rule takes and refuses.

#include "platform/base64.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <random>
#include <string>

namespace {

// The seed fixes the bytes: std::mt19937 gives the same sequence for the same seed on every
// platform, so a failing length fails again with the same data.
std::string randomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

std::string openssl(const std::string& bytes)
{
    // EVP_EncodeBlock writes a NUL after its text and returns the length without it. The extra
    // byte makes room for that NUL and the resize cuts it off again.
    std::string text(plat::base64EncodedLength(bytes.size()) + 1, '\0');
    text.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                                         reinterpret_cast<const unsigned char*>(bytes.data()),
                                                         static_cast<int>(bytes.size()))));
    return text;
}

} // namespace

TEST(Base64, EveryLengthIsOpenSslsTextAndReadsBack)
{
    // Lengths 0 to 7 end a text with zero, one and two bytes over a group of three, and 57 bytes
    // fill one 76-character line. 3 << 20 bytes encode to exactly 4 MiB of text, so it is tried
    // with a byte less and a byte more, and the last length runs past twice that size.
    for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 57u, 58u, 1000u, (3u << 20) - 1, 3u << 20, (3u << 20) + 1,
                          (3u << 21) + 2}) {
        const std::string bytes = randomBytes(n, static_cast<unsigned>(n));
        const std::string text = plat::base64Encode(bytes);
        ASSERT_EQ(text, openssl(bytes)) << n;
        // The caller's buffer is written to its length and no further.
        std::string room(text.size() + 1, '#');
        EXPECT_EQ(plat::base64EncodeTo(room.data(), reinterpret_cast<const unsigned char*>(bytes.data()), n),
                  text.size());
        // The room is one character longer than the text, so a NUL or any other write past the
        // returned length would overwrite the '#'.
        EXPECT_EQ(room.back(), '#') << n;
        std::string back;
        ASSERT_TRUE(plat::base64Decode(text, &back)) << n;
        EXPECT_EQ(back, bytes) << n;
    }
}

TEST(Base64, MimeLinesEndEachLineAndTheText)
{
    // Even the empty text gets one line end.
    EXPECT_EQ(plat::base64EncodeLines(""), "\r\n");
    EXPECT_EQ(plat::base64EncodeLines("abc"), "YWJj\r\n");
    // A text of whole lines ends with an empty one.
    EXPECT_EQ(plat::base64EncodeLines(std::string(57, 'x')), plat::base64Encode(std::string(57, 'x')) + "\r\n\r\n");
    // 100 bytes encode to 136 characters, which is 17 full lines of 8. With its line end each line
    // takes 10 characters, so the loop checks positions 0 to 160 and stops before the closing
    // empty line.
    const std::string text = plat::base64EncodeLines(std::string(100, 'y'), 8);
    for (std::size_t at = 0; at + 10 <= text.size(); at += 10)
        EXPECT_EQ(text.substr(at + 8, 2), "\r\n") << at;
    std::string back;
    ASSERT_TRUE(plat::base64Decode(text, &back, plat::Base64Text::kSkipBlanks));
    EXPECT_EQ(back, std::string(100, 'y'));
}

TEST(Base64, EachRuleTakesWhatItSaysAndNothingElse)
{
    // One text and what each of the three rules makes of it. An empty string means accepted with
    // nothing decoded, which is not the same as nullptr. Where strangers are skipped, leftover
    // bits short of a byte are dropped: "YW=j" is read as "YWj", 18 bits, giving 'a' and 'h'.
    struct Case {
        const char* text;
        const char* strict;       // nullptr: refused
        const char* skipBlanks;
        const char* skipStrangers;
    } cases[] = {
        {"", "", "", ""},
        {"YWJj", "abc", "abc", "abc"},
        {"YQ==", "a", "a", "a"},
        {"YWI=", "ab", "ab", "ab"},
        {"YW\r\nJj", nullptr, "abc", "abc"},
        {" YWJj\t", nullptr, "abc", "abc"},
        {"YQ", nullptr, nullptr, "a"},
        {"YWJjZ", nullptr, nullptr, "abc"},
        {"Y===", nullptr, nullptr, ""},
        {"YQ==YQ==", nullptr, nullptr, "a\x06\x10"},   // "=" skipped: read as YQYQ
        {"YW=j", nullptr, nullptr, "ah"},
        {"!!!!", nullptr, nullptr, ""},
        {"YWJj\x80", nullptr, nullptr, "abc"},
        {"====", nullptr, nullptr, ""},
        {"YQ=", nullptr, nullptr, "a"},
    };
    for (const Case& c : cases) {
        const std::pair<plat::Base64Text, const char*> rules[] = {{plat::Base64Text::kStrict, c.strict},
                                                                  {plat::Base64Text::kSkipBlanks, c.skipBlanks},
                                                                  {plat::Base64Text::kSkipStrangers, c.skipStrangers}};
        for (const auto& [rule, expected] : rules) {
            // The old content shows that the decoder replaces the output and does not append, and
            // that a refused text leaves it empty.
            std::string out = "left over";
            EXPECT_EQ(plat::base64Decode(c.text, &out, rule), expected != nullptr) << c.text << " rule " << int(rule);
            EXPECT_EQ(out, expected ? expected : "") << c.text << " rule " << int(rule);
        }
    }
    // An alphabet of the caller's: "=" still pads, other characters map.
    unsigned char reverse[256];
    // 0xFF marks a character outside the alphabet; the loop below then gives each of the 64
    // characters its value.
    std::fill(std::begin(reverse), std::end(reverse), 0xFF);
    const std::string urlSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    for (std::size_t i = 0; i < urlSafe.size(); ++i)
        reverse[static_cast<unsigned char>(urlSafe[i])] = static_cast<unsigned char>(i);
    unsigned char out[8] = {};
    std::size_t written = 99;
    // '-', '_' and '8' are 62, 63 and 60. Their first 16 bits are 0xFB 0xFF, and the one "="
    // leaves two bytes instead of three.
    ASSERT_TRUE(plat::base64DecodeTo(out, &written, "-_8=", 4, reverse));
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(out[0], 0xFB);
    EXPECT_EQ(out[1], 0xFF);
    // '+' and '/' are still 0xFF in this table, so the text is refused and the count goes back to
    // 0.
    EXPECT_FALSE(plat::base64DecodeTo(out, &written, "+/8=", 4, reverse));
    EXPECT_EQ(written, 0u);
}
