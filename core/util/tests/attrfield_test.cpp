#include "core/util/vyxutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const char kLetter[] = "Dear %NAME[1,3]%, 100%% %CITY%";

TEST(AttrField, ParsesTagStartAndLength)
{
    struct Case {
        const char* text;
        int index;
        const char* tag;
        int start;
        int length;
    } cases[] = {
        {kLetter, 0, "NAME", 1, 3},
        {kLetter, 1, "CITY", 65535, 65535},
        {kLetter, -4, "NAME", 1, 3},
        {"%A[5]%", 0, "A", 65535, 65535},
        {"%A[2,]%", 0, "A", 2, 65535},
        {"%A[,4]%", 0, "A", 65535, 4},
        {"% A B [ 2 , 7 ] %", 0, "A B", 2, 7},
        {"%A[2]3,4]%", 0, "A", 65535, 65535},
        {"%A[2,3[4]%", 0, "A", 2, 3},
        {"%A[1,2%", 0, "A", 1, 2},
        {"%A[-1,x]%", 0, "A", -1, 65535},
        {"%%%X%", 0, "X", 65535, 65535},
        {"%A%%B%", 0, "A%%B", 65535, 65535},   // a doubled sign inside a field is text
        {"%%%", 0, nullptr, 0, 0},
        {"abc %X", 0, nullptr, 0, 0},
        {"%X%", 1, nullptr, 0, 0},
        {kLetter, 2, nullptr, 0, 0},
        {"", 0, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        char tag[kAttrUpdateFieldSize] = "untouched";
        int start = -7, length = -7;
        const HRESULT hr = vyxutil_utlAttrUpdateExtractSpecStringByIndex(tag, sizeof tag, &start, &length, c.text,
                                                                        c.index);
        if (!c.tag) {
            EXPECT_EQ(hr, E_FAIL) << c.text << " #" << c.index;
            EXPECT_STREQ(tag, "untouched");
            EXPECT_EQ(start, -7);
            continue;
        }
        ASSERT_EQ(hr, S_OK) << c.text << " #" << c.index;
        EXPECT_STREQ(tag, c.tag) << c.text;
        EXPECT_EQ(start, c.start) << c.text;
        EXPECT_EQ(length, c.length) << c.text;
    }

    EXPECT_EQ(vyxutil_utlAttrUpdateExtractSpecStringByIndex(nullptr, 0, nullptr, nullptr, kLetter, 1), S_OK);
    EXPECT_EQ(vyxutil_utlAttrUpdateExtractSpecStringByIndex(nullptr, 0, nullptr, nullptr, nullptr, 0), E_FAIL);
    char small[4];
    ASSERT_EQ(vyxutil_utlAttrUpdateExtractSpecStringByIndex(small, sizeof small, nullptr, nullptr, kLetter, 0), S_OK);
    EXPECT_STREQ(small, "NAM");
}

TEST(AttrField, FindsTheFirstFieldByTagIgnoringCase)
{
    int index = -1;
    EXPECT_EQ(vyxutil_utlAttrUpdateGetSpecIndexByTagName(&index, kLetter, "city"), S_OK);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(vyxutil_utlAttrUpdateGetSpecIndexByTagName(&index, "%A% %b[1,2]% %B%", "B"), S_OK);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(vyxutil_utlAttrUpdateGetSpecIndexByTagName(&index, kLetter, "ZIP"), E_FAIL);
    EXPECT_EQ(index, 65535);

    index = -1;
    EXPECT_EQ(vyxutil_utlAttrUpdateGetSpecIndexByTagName(&index, kLetter, nullptr), E_FAIL);
    EXPECT_EQ(index, -1) << "left alone when the tag is missing";
    EXPECT_EQ(vyxutil_utlAttrUpdateGetSpecIndexByTagName(nullptr, kLetter, "CITY"), E_FAIL);

    const std::string longTag(100, 'T');
    const std::string text = "%" + longTag + "%";
    EXPECT_EQ(vyxutil_utlAttrUpdateGetSpecIndexByTagName(&index, text.c_str(), longTag.c_str()), E_FAIL);
    EXPECT_EQ(vyxutil_utlAttrUpdateGetSpecIndexByTagName(&index, ("%" + longTag.substr(1) + "%").c_str(),
                                                         longTag.substr(1).c_str()),
              S_OK);
}

TEST(AttrField, BuildsThePartOfAValue)
{
    struct Case {
        const char* value;
        int start;
        int length;
        const char* part;
    } cases[] = {
        {"Johnson", 2, 3, "ohn"},
        {"Johnson", 65535, 0, "Johnson"},
        {"Johnson", 1, 65535, "Johnson"},
        {"Johnson", 0, 2, "Jo"},
        {"Johnson", 6, 10, "on"},
        {"Johnson", 10, 2, ""},
        {"Johnson", 3, -1, "hnson"},
        {"J\xC3\xB6rg", 2, 2, "\xC3\xB6r"},
        {"", 1, 1, ""},
    };
    for (const auto& c : cases) {
        char out[kAttrUpdateFieldSize];
        ASSERT_EQ(vyxutil_utlAttrUpdateBuildStringFromSpec(out, sizeof out, c.value, c.start, c.length), S_OK);
        EXPECT_STREQ(out, c.part) << c.value << " " << c.start << "," << c.length;
    }

    char small[4];
    EXPECT_EQ(vyxutil_utlAttrUpdateBuildStringFromSpec(small, sizeof small, "Johnson", 1, 5),
              plat::STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_STREQ(small, "Joh");
    EXPECT_EQ(vyxutil_utlAttrUpdateBuildStringFromSpec(nullptr, 4, "x", 1, 1), E_FAIL);
    EXPECT_EQ(vyxutil_utlAttrUpdateBuildStringFromSpec(small, sizeof small, nullptr, 1, 1), E_FAIL);

    // Values count only up to their first 2048 bytes.
    const std::string longValue(3000, 'v');
    std::string out(3000, '\0');
    ASSERT_EQ(vyxutil_utlAttrUpdateBuildStringFromSpec(out.data(), out.size(), longValue.c_str(), 1, 0), S_OK);
    EXPECT_EQ(std::strlen(out.c_str()), 2048u);
}

TEST(AttrField, ReplacesAFieldWithinTheBuffer)
{
    char text[64];
    std::strcpy(text, kLetter);
    ASSERT_EQ(vyxutil_utlAttrUpdateReplaceStringByIndex(text, sizeof text, "Paris", 1), S_OK);
    EXPECT_STREQ(text, "Dear %NAME[1,3]%, 100%% Paris");
    ASSERT_EQ(vyxutil_utlAttrUpdateReplaceStringByIndex(text, sizeof text, "", 0), S_OK);
    EXPECT_STREQ(text, "Dear , 100%% Paris");
    EXPECT_EQ(vyxutil_utlAttrUpdateReplaceStringByIndex(text, sizeof text, "x", 0), E_FAIL);
    EXPECT_STREQ(text, "Dear , 100%% Paris");
    EXPECT_EQ(vyxutil_utlAttrUpdateReplaceStringByIndex(text, sizeof text, nullptr, 0), E_FAIL);

    char tight[16];
    std::memset(tight, '#', sizeof tight);
    std::strcpy(tight, "ab %X% cd");
    EXPECT_EQ(vyxutil_utlAttrUpdateReplaceStringByIndex(tight, 12, "0123456789", 0),
              plat::STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_STREQ(tight, "ab 01234567");
    EXPECT_EQ(tight[12], '#');
}

TEST(AttrField, PutsTheValueInPlaceOfTheTaggedField)
{
    char text[64];
    std::strcpy(text, "Dear %name[1,3]%, see %CITY%");
    vyxutil_utlAttrUpdateReplaceSpecWithValue(text, sizeof text, "Johnson", "NAME", 2, 3);
    EXPECT_STREQ(text, "Dear ohn, see %CITY%");
    vyxutil_utlAttrUpdateReplaceSpecWithValue(text, sizeof text, "Paris", "ZIP", 1, 1);
    vyxutil_utlAttrUpdateReplaceSpecWithValue(text, sizeof text, nullptr, "CITY", 1, 1);
    EXPECT_STREQ(text, "Dear ohn, see %CITY%");
    vyxutil_utlAttrUpdateReplaceSpecWithValue(text, sizeof text, "Paris", "city", 65535, 65535);
    EXPECT_STREQ(text, "Dear ohn, see Paris");
}

} // namespace
