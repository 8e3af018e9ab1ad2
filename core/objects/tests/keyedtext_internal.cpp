// The codec toolkit of QanObj, built into this program: appending and
// reading single fields, numbers, multi-line texts, the writer's refusals and
// the shared blocks.

#include "core/objects/keyed/keyedtext.h"
#include "core/util/vyxutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// A text buffer of the given size holding the given text.
std::vector<char> buffer(const std::string& text, std::size_t size)
{
    std::vector<char> b(size, '\0');
    std::memcpy(b.data(), text.c_str(), std::min(text.size() + 1, size));
    return b;
}

TEST(KeyedFieldAppend, WritesAndRefuses)
{
    struct Case {
        const char* what;
        std::string before;
        std::size_t size;
        LONG tag;
        std::string value;
        HRESULT result;
        std::string after;
    } cases[] = {
        {"first field", "", 100, 1, "Invoice", S_OK, "1\x05Invoice\x04"},
        {"empty value is one blank", "1\x05" "a\x04", 100, 2, "", S_OK, "1\x05" "a\x04" "2\x05 \x04"},
        {"last character becomes the field end", "1\x05" "ab", 100, 2, "c", S_OK, "1\x05" "a\x04" "2\x05" "c\x04"},
        {"a multibyte last character too", "1\x05" "a\xC3\xA9", 100, 2, "c", S_OK, "1\x05" "a\x04" "2\x05" "c\x04"},
        {"entry bytes are values", "", 100, 7, "\x06" "a\x07", S_OK, "7\x05\x06" "a\x07\x04"},
        {"exactly fills the buffer", "", 10, 12, "abcde", S_OK, "12\x05" "abcde\x04"},
        {"one byte too many", "", 10, 12, "abcdef", E_FAIL, ""},
        {"blank of an empty value counts", "12345", 10, 1, "", S_OK, "1234\x04" "1\x05 \x04"},
        {"blank of an empty value overflows", "123456", 10, 1, "", E_FAIL, "123456"},
        {"tag 0", "", 100, 0, "a", E_FAIL, ""},
        {"negative tag", "", 100, -4, "a", E_FAIL, ""},
        {"field end in the value", "", 100, 1, "a\x04" "b", kDataObjControlCharRefused, ""},
        {"tag end in the value", "x\x04", 100, 1, "a\x05", kDataObjControlCharRefused, "x\x04"},
    };
    for (const auto& c : cases) {
        auto text = buffer(c.before, c.size);
        EXPECT_EQ(dataObjFieldAppend(text.data(), c.size, c.tag, c.value), c.result) << c.what;
        EXPECT_EQ(std::string(text.data()), c.after) << c.what;
    }

    // A buffer without terminator is not a text to append to.
    std::vector<char> full(8, 'x');
    EXPECT_EQ(dataObjFieldAppend(full.data(), full.size(), 1, "a"), E_FAIL);
    EXPECT_EQ(dataObjFieldAppend(nullptr, 10, 1, "a"), E_FAIL);

    auto numbers = buffer("", 100);
    EXPECT_EQ(dataObjFieldAppendUnsigned(numbers.data(), 100, 21, 0xFFFFFFFFu), S_OK);
    EXPECT_EQ(dataObjFieldAppendReal(numbers.data(), 100, 22, 2.5), S_OK);
    EXPECT_EQ(std::string(numbers.data()), "21\x05" "4294967295\x04" "22\x05" "2.500000\x04");
}

TEST(KeyedFieldRead, ReadsOneFieldAndSaysWhereTheNextStarts)
{
    constexpr std::size_t none = std::string_view::npos;
    struct Case {
        const char* what;
        std::string text;
        std::size_t valueSize;
        LONG tag;
        std::string value;
        std::size_t next;
    } cases[] = {
        {"a field", "12\x05 v w \x04" "3\x05x\x04", 100, 12, "v w", 9},
        {"no final field end", "12\x05value", 100, 12, "value", none},
        {"nothing after the separator", "12\x05", 100, 12, "", none},
        {"no separator", "12 value\x04", 100, 0, "", none},
        {"empty tag", "\x05value\x04", 100, 0, "", none},
        {"tag 0", "0\x05value\x04", 100, 0, "", none},
        {"tag -1", "-1\x05value\x04", 100, 0, "", none},
        {"value cut before trimming", "5\x05" "abc def\x04", 5, 5, "abc", 10},
        {"blank value", "5\x05 \x04", 100, 5, "", 4},
        {"NUL ends the text", "5\x05" "ab\0" "cd\x04"s, 100, 5, "ab", none},
        {"empty text", "", 100, 0, "", none},
    };
    for (const auto& c : cases) {
        LONG tag = -1;
        std::vector<char> value(c.valueSize, 'z');
        EXPECT_EQ(dataObjFieldRead(&tag, value.data(), value.size(), c.text), c.next) << c.what;
        EXPECT_EQ(tag, c.tag) << c.what;
        EXPECT_EQ(std::string(value.data()), c.value) << c.what;
    }

    // Reading from a later position.
    const std::string text = "1\x05" "a\x04" "2\x05" "b\x04";
    LONG tag = 0;
    char value[8];
    EXPECT_EQ(dataObjFieldRead(&tag, value, sizeof value, text, 4), text.size());
    EXPECT_EQ(tag, 2);
    EXPECT_STREQ(value, "b");
}

TEST(KeyedFieldRead, ReaderWalksEveryFieldIncludingTheLast)
{
    std::vector<std::pair<LONG, std::string>> seen;
    dataObjForEachField("1\x05" "a\x04" "2\x05 \x04" "3\x05" "c", [&](LONG tag, std::string_view value) {
        seen.emplace_back(tag, std::string(value));
    });
    const std::vector<std::pair<LONG, std::string>> expected = {{1, "a"}, {2, ""}, {3, "c"}};
    EXPECT_EQ(seen, expected);

    seen.clear();
    dataObjForEachField("1\x05" "a\x04" "x\x05" "b\x04" "3\x05" "c\x04",
                        [&](LONG tag, std::string_view value) { seen.emplace_back(tag, std::string(value)); });
    EXPECT_EQ(seen.size(), 1u) << "a field without a tag ends the walk";
}

TEST(KeyedNumbers, DecimalReaderWrapsAt32Bits)
{
    struct Case {
        const char* text;
        DWORD value;
    } cases[] = {{"4294967295", 0xFFFFFFFFu}, {"-1", 0xFFFFFFFFu}, {"  +12x", 12}, {"4294967296", 0},
                 {"", 0}, {"abc", 0}, {"\t7", 7}, {"-2147483648", 0x80000000u}};
    for (const auto& c : cases)
        EXPECT_EQ(dataObjDecimal(c.text), c.value) << c.text;

    DWORD word = 0xFFFFFFFFu;
    dataObjSetBits(word, 4, 3, 0);
    EXPECT_EQ(word, 0xFFFFFF8Fu);
    dataObjSetBits(word, 4, 3, 0xFF);   // masked to the field
    EXPECT_EQ(word, 0xFFFFFFFFu);
    EXPECT_EQ(dataObjBits(0xA5u, 4, 4), 0xAu);
}

TEST(KeyedLines, LineBreaksTravelAsEntryBytes)
{
    EXPECT_EQ(dataObjLinesToKeyed("a\r\nb\n\rc\rd\ne\r\rf"), "a\x06" "b\x06" "c\x06" "d\x06" "e\x06\x06" "f");

    char field[8];
    dataObjStoreLines(field, "a\x06" "b");
    EXPECT_STREQ(field, "a\r\nb");
    dataObjStoreLines(field, "abcdef\x06" "g");   // a break that does not fit whole is left out
    EXPECT_STREQ(field, "abcdef");
    dataObjStoreText(field, "0123456789");
    EXPECT_STREQ(field, "0123456");
}

TEST(KeyedTextWriter, RefusesControlBytesAndGoesOn)
{
    std::vector<char> text(200, '\0');
    KeyedTextWriter out(text.data(), text.size());
    const char record[16] = "line 1\r\nline 2";
    out.lines(30, record);
    EXPECT_STREQ(record, "line 1\r\nline 2") << "the record is not changed";
    out.text(31, "bad\x07");
    out.lines(32, "bad\x06");
    out.number(33, LONG{-2});
    out.bits(34, 0x10u, 4);
    EXPECT_EQ(out.result(), kDataObjControlCharRefused);
    EXPECT_EQ(std::string(text.data()), "30\x05line 1\x06line 2\x04" "33\x05" "4294967294\x04" "34\x05" "1\x04");

    // A field that does not fit is dropped, and that is no refusal.
    std::vector<char> small(12, '\0');
    KeyedTextWriter tight(small.data(), small.size());
    tight.text(1, "a long value");
    tight.text(2, "ok");
    EXPECT_EQ(tight.result(), S_OK);
    EXPECT_EQ(std::string(small.data()), "2\x05ok\x04");

    KeyedTextWriter nowhere(nullptr, 0);
    nowhere.text(1, "a");
    EXPECT_EQ(nowhere.result(), S_OK);
}

TEST(KeyedBlocks, DocumentIdFieldsByLibraryType)
{
    DocId id{};
    vyxutil_utlSafeStrcpy(id.achDisplay2, "Two");
    vyxutil_utlSafeStrcpy(id.id.velcor.achDocId, "DOC-1");
    vyxutil_utlSafeStrcpy(id.id.velcor.achVersion, "3");
    vyxutil_utlSafeStrcpy(id.id.velcor.achDraft, "1");

    std::vector<char> text(300, '\0');
    KeyedTextWriter out(text.data(), text.size());
    dataObjDocIdFieldsAppend(out, id, vyxLibTypeVelcorDoc);
    EXPECT_EQ(std::string(text.data()),
              "30\x05" "1\x04" "31\x05Two\x04" "32\x05 \x04" "45\x05" "DOC-1\x04" "46\x05" "3\x04" "47\x05" "1\x04");

    DocId back{};
    dataObjForEachField(text.data(), [&](LONG tag, std::string_view value) {
        EXPECT_EQ(dataObjDocIdFieldSet(back, tag, value), S_OK) << tag;
    });
    EXPECT_EQ(back.lLibType, 1);
    EXPECT_STREQ(back.achDisplay2, "Two");
    EXPECT_STREQ(back.id.velcor.achDocId, "DOC-1");
    EXPECT_STREQ(back.id.velcor.achDraft, "1");
    EXPECT_EQ(dataObjDocIdFieldSet(back, 1, "x"), E_FAIL);

    DocId holdfast{};
    vyxutil_utlSafeStrcpy(holdfast.id.holdfast.achItemId, "A1001001A21B01B12345678901");
    std::vector<char> text3(300, '\0');
    KeyedTextWriter out3(text3.data(), text3.size());
    dataObjDocIdFieldsAppend(out3, holdfast, vyxLibTypeHoldfastMgr);
    EXPECT_EQ(std::string(text3.data()), "30\x05" "3\x04" "31\x05 \x04" "32\x05 \x04"
                                         "50\x05" "A1001001A21B01B12345678901\x04" "51\x05 \x04");
}

TEST(KeyedBlocks, HeaderAndCommonTagsOnly)
{
    DmObjHeader hdr{};
    DmObjCfgBlock cfg{};
    for (LONG tag : {3, 8, 15, 19, 22})
        EXPECT_EQ(dataObjHeaderFieldSet(hdr, tag, "1"), E_FAIL) << tag;
    for (LONG tag : {1, 2, 9, 10, 11, 12, 13, 14})
        EXPECT_EQ(dataObjHeaderFieldSet(hdr, tag, "1"), S_OK) << tag;
    EXPECT_EQ(hdr.dwFlags, 0x1Du);
    EXPECT_EQ(dataObjCommonFieldSet(cfg, 21, "4294967295"), S_OK);
    EXPECT_EQ(cfg.lReplicatedTime, -1);
    EXPECT_EQ(dataObjCommonFieldSet(cfg, 1, "x"), E_FAIL);
}

} // namespace
