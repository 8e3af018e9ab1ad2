/*
 * Checks the GUID code in three directions: text to binary, binary to text, and creation of new
 * values. One sample, built by guidLiteral, serves as the reference for the parser, the formatters
 * and the refusal cases, so a fault in its layout would show up first in the byte comparison. The
 * last test feeds created GUIDs back through guidToString and guidParse, tying both directions
 * together.
 */
#include "platform/guid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <unordered_set>

namespace {

constexpr GUID kSample = plat::guidLiteral("{56595842-524B-11D3-A495-00104BF94A28}");

TEST(Guid, ParsesBracedAndPlainFormsIntoTheBinaryLayout)
{
    // Being a static_assert, this fails the build rather than the run if guidLiteral stops being
    // usable in constant expressions.
    static_assert(kSample.Data1 == 0x56595842 && kSample.Data2 == 0x524B && kSample.Data3 == 0x11D3);
    // The first three fields are stored low byte first, so Data1 0x56595842 lies in memory as 42
    // 58 59 56, while the last eight bytes keep the order of the text.
    const unsigned char layout[16] = {0x42, 0x58, 0x59, 0x56, 0x4B, 0x52, 0xD3, 0x11,
                                      0xA4, 0x95, 0x00, 0x10, 0x4B, 0xF9, 0x4A, 0x28};
    EXPECT_EQ(std::memcmp(&kSample, layout, 16), 0) << "records carry the little-endian binary form";

    for (const char* text : {"{56595842-524B-11D3-A495-00104BF94A28}", "56595842-524b-11d3-a495-00104bf94a28",
                             "{56595842-524b-11D3-a495-00104BF94a28}"}) {
        GUID g{};
        ASSERT_TRUE(plat::guidParse(text, &g)) << text;
        EXPECT_EQ(g, kSample) << text;
    }
}

TEST(Guid, RefusesMalformedTextAndLeavesTheOutputAlone)
{
    const char* cases[] = {
        "",
        "{}",
        "{56595842-524B-11D3-A495-00104BF94A28",      // no closing brace
        "56595842-524B-11D3-A495-00104BF94A28}",      // no opening brace
        "(56595842-524B-11D3-A495-00104BF94A28)",
        "{56595842-524B-11D3-A495-00104BF94A2}",      // one digit short
        "{56595842-524B-11D3-A495-00104BF94A28A}",    // one digit long
        "56595842-524B-11D3-A495-00104BF94A2",
        "56595842524B11D3A49500104BF94A28",           // no hyphens
        "{56595842-524B-11D3A-495-00104BF94A28}",     // hyphen moved
        "{5659584G-524B-11D3-A495-00104BF94A28}",     // not hex
        "{56595842-524B-11D3-A495-00104BF94A2 }",
        " {56595842-524B-11D3-A495-00104BF94A28}",
        "{56595842-524B-11D3-A495-00104BF94A28} ",
        "{+6595842-524B-11D3-A495-00104BF94A28}",     // a sign a number reader would take
        "{0x595842-524B-11D3-A495-00104BF94A28}",
    };
    for (const char* text : cases) {
        // Starting from a valid value rather than zeros makes a partial write by a failed parse
        // visible.
        GUID g = kSample;
        EXPECT_FALSE(plat::guidParse(text, &g)) << '"' << text << '"';
        EXPECT_EQ(g, kSample) << '"' << text << '"';
    }
    EXPECT_FALSE(plat::guidParse(std::string_view("{56595842-524B-11D3-A495-00104BF94A28}\0", 39), nullptr));
    // The explicit length 36 keeps the embedded NUL: 32 characters, the NUL, then "A28". The
    // length fits the plain form, so only the character itself can cause the refusal.
    const std::string withNul("56595842-524B-11D3-A495-00104BF9\0A28", 36);
    GUID g{};
    EXPECT_FALSE(plat::guidParse(withNul, &g));
}

TEST(Guid, FormatsRegistryAndPlainFormsAndRoundTrips)
{
    EXPECT_EQ(plat::guidToString(kSample), "{56595842-524B-11D3-A495-00104BF94A28}");
    EXPECT_EQ(plat::guidToString(kSample, plat::GuidForm::Plain), "56595842-524b-11d3-a495-00104bf94a28");
    EXPECT_EQ(plat::guidToString(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");

    // The registry form is 38 characters and needs 39 with its terminator; the plain form's 36 fit
    // exactly in 37.
    char small[38];
    EXPECT_FALSE(plat::guidFormat(small, sizeof small, kSample, plat::GuidForm::Registry));
    EXPECT_STREQ(small, "") << "a buffer too small is left empty, never unterminated";
    char exact[37];
    EXPECT_TRUE(plat::guidFormat(exact, sizeof exact, kSample, plat::GuidForm::Plain));

    OLECHAR wide[39];
    EXPECT_EQ(plat::StringFromGUID2(kSample, wide, 39), 39);
    EXPECT_EQ(std::u16string(wide), u"{56595842-524B-11D3-A495-00104BF94A28}");
    EXPECT_EQ(plat::StringFromGUID2(kSample, wide, 38), 0);
}

TEST(Guid, NewGuidsAreRandomVersion4AndDistinct)
{
    std::unordered_set<GUID> seen;
    for (int i = 0; i < 200; ++i) {
        GUID g{};
        ASSERT_EQ(plat::CoCreateGuid(&g), S_OK);
        // The top four bits of Data3 hold the version, and the top two bits of Data4[0] must be
        // binary 10, the RFC variant.
        EXPECT_EQ(g.Data3 >> 12, 4);
        EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
        EXPECT_TRUE(seen.insert(g).second);
        GUID back{};
        ASSERT_TRUE(plat::guidParse(plat::guidToString(g), &back));
        EXPECT_TRUE(IsEqualGUID(back, g));
    }
    EXPECT_EQ(plat::CoCreateGuid(nullptr), E_POINTER);
}

} // namespace
