/*
 * Checks the length-prefixed UTF-16 strings of the platform layer: their memory layout, their
 * conversion to and from UTF-8, and the holder that owns one. The early tests work on raw BSTRs
 * and free each one by hand, while the later ones mostly use plat::Bstr, which frees its text
 * itself. Null and empty are kept apart throughout: both have length 0, but an empty text is a
 * real allocation. The conversion tests take valid text, malformed text and buffers that are too
 * small in turn.
 */
#include "platform/bstr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Bstr, NullIsTheEmptyTextAndEmptyIsNotNull)
{
    EXPECT_EQ(plat::SysStringLen(nullptr), 0u);
    EXPECT_EQ(plat::SysStringByteLen(nullptr), 0u);
    plat::SysFreeString(nullptr);
    EXPECT_EQ(plat::SysAllocString(nullptr), nullptr);

    BSTR empty = plat::SysAllocString(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(plat::SysStringLen(empty), 0u);
    EXPECT_EQ(empty[0], u'\0');
    plat::SysFreeString(empty);

    BSTR fromNullText = plat::bstrFromUtf8(static_cast<const char*>(nullptr));
    EXPECT_EQ(fromNullText, nullptr);
    BSTR fromEmptyText = plat::bstrFromUtf8("");
    ASSERT_NE(fromEmptyText, nullptr) << "the empty text is a real, empty BSTR";
    plat::SysFreeString(fromEmptyText);
}

TEST(Bstr, CarriesItsByteLengthKeepsInnerNulsAndEndsWithNul)
{
    // The literal holds five characters with a NUL among them, so the length is passed explicitly;
    // a scan for the end would stop after "ab".
    const char16_t text[] = u"ab\0cd";
    BSTR s = plat::SysAllocStringLen(text, 5);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(plat::SysStringLen(s), 5u);
    EXPECT_EQ(plat::SysStringByteLen(s), 10u);
    DWORD prefix;
    // The count is copied out with memcpy, which needs no DWORD object at that address. It counts
    // bytes, so five characters give 10, and the closing NUL is not included.
    std::memcpy(&prefix, reinterpret_cast<char*>(s) - 4, 4);
    EXPECT_EQ(prefix, 10u) << "the 32-bit byte count sits just before the text";
    EXPECT_EQ(plat::bstrView(s), std::u16string_view(text, 5));
    EXPECT_EQ(s[5], u'\0');
    plat::SysFreeString(s);

    // With no source text the characters are zeroed, so the caller gets a defined buffer to fill.
    BSTR zeroed = plat::SysAllocStringLen(nullptr, 3);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(plat::bstrView(zeroed), std::u16string_view(u"\0\0\0", 3));
    plat::SysFreeString(zeroed);

    // Three bytes hold one whole character, so the character length rounds down to 1 while the
    // byte length stays 3. The comparison takes in the two zero bytes behind the text.
    BSTR odd = plat::SysAllocStringByteLen("abc", 3);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(plat::SysStringByteLen(odd), 3u);
    EXPECT_EQ(plat::SysStringLen(odd), 1u);
    EXPECT_EQ(std::memcmp(odd, "abc\0\0", 5), 0) << "bytes kept and a full NUL character after them";
    plat::SysFreeString(odd);

    // 0x40000000 characters would take 0x80000000 bytes. The second call asks for the largest
    // 32-bit count, where adding the prefix alone would wrap a 32-bit size.
    EXPECT_EQ(plat::SysAllocStringLen(nullptr, 0x40000000u), nullptr) << "over the limit fails, not wraps";
    EXPECT_EQ(plat::SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);
}

// A peer may send a BSTR of any byte length; read a character at a time to
// its NUL, as names are, an odd one ends inside its block (ASan checks).
TEST(Bstr, AnOddLengthTextReadToItsNulStaysInsideItsBlock)
{
    for (const char* bytes : {"a", "abc", "\x01\x02\x03\x04\x05"}) {
        BSTR odd = plat::SysAllocStringByteLen(bytes, static_cast<UINT>(std::strlen(bytes)));
        ASSERT_NE(odd, nullptr);
        // The last odd byte pairs with a zero byte to form one more character before the NUL. Five
        // bytes read as three characters, 5 / 2 + 1, so the block needs three zero bytes after the
        // text.
        EXPECT_EQ(std::u16string_view(odd).size(), std::strlen(bytes) / 2 + 1) << bytes;
        plat::SysFreeString(odd);
    }
}

TEST(Bstr, Utf8RoundTripsEveryPlane)
{
    // The last text holds the code points at the edges of the UTF-8 lengths: U+007F, U+0080,
    // U+07FF, U+0800, U+FFFF, U+10000 and U+10FFFF.
    const char* texts[] = {"", "plain ascii", "Grüße, Ærø", "日本語テキスト", "emoji 😀 and 𝄞 clef",
                           "mixed \x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"};
    for (const char* text : texts) {
        plat::Bstr s = plat::Bstr::fromUtf8(text);
        ASSERT_NE(s.get(), nullptr) << text;
        EXPECT_EQ(s.utf8(), text);
        EXPECT_EQ(plat::toUtf8(plat::toUtf16(text)), text);
    }
    plat::Bstr clef = plat::Bstr::fromUtf8("\xF0\x9D\x84\x9E");
    EXPECT_EQ(clef.view(), u"\U0001D11E");
    EXPECT_EQ(clef.length(), 2u) << "a character beyond the BMP is a surrogate pair";
}

TEST(Bstr, MalformedUtf8BecomesReplacementCharacters)
{
    // Bytes that begin a valid character but are cut short become one U+FFFD together, and reading
    // goes on at the byte that broke them: F0 9F 98 then 'z' gives one mark and the 'z'. A byte
    // that cannot begin or continue a character gets its own, so the encoded surrogate ED A0 80
    // gives three.
    struct Case {
        const char* what;
        std::string in;
        std::u16string out;
    } cases[] = {
        {"stray continuation", "a\x80z", u"a\uFFFDz"},
        {"lead without continuation", "a\xC3z", u"a\uFFFDz"},
        {"cut at the end", "a\xE6\x97", u"a\uFFFD"},
        {"overlong two-byte", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"invalid bytes", "\xFE\xFF", u"\uFFFD\uFFFD"},
        {"inner NUL kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"valid prefix is one error", "\xF0\x9F\x98z", u"\uFFFDz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plat::toUtf16(c.in), c.out) << c.what;
        plat::Bstr s = plat::Bstr::fromUtf8(c.in);
        EXPECT_EQ(s.view(), c.out) << c.what;
    }
    // A surrogate without its partner has no UTF-8 form, so it is written as EF BF BD, the
    // encoding of U+FFFD.
    EXPECT_EQ(plat::toUtf8(u"x\xD800y"), "x\xEF\xBF\xBDy") << "a lone high surrogate";
    EXPECT_EQ(plat::toUtf8(u"x\xDC00"), "x\xEF\xBF\xBD") << "a lone low surrogate";
}

TEST(Bstr, CopyIntoABufferCutsOnlyAtCharacterBoundaries)
{
    plat::Bstr s = plat::Bstr::fromUtf8("ab€😀");   // 1 + 1 + 3 + 4 bytes
    char buf[16];
    EXPECT_EQ(plat::bstrToUtf8(buf, sizeof buf, s.get()), S_OK);
    EXPECT_STREQ(buf, "ab€😀");
    // The size includes the closing NUL. The whole text needs 9 + 1 bytes; with 9 there is room
    // for 8, the four-byte emoji no longer fits, and the cut falls back to 5 bytes. With 5 the
    // euro sign goes too.
    struct Case {
        std::size_t size;
        const char* expect;
    } cases[] = {{10, "ab€😀"}, {9, "ab€"}, {6, "ab€"}, {5, "ab"}, {3, "ab"}, {2, "a"}, {1, ""}};
    for (const auto& c : cases) {
        // Filling the buffer first means that the NUL found below was written by this call.
        std::memset(buf, 'X', sizeof buf);
        const HRESULT hr = plat::bstrToUtf8(buf, c.size, s.get());
        EXPECT_EQ(hr, c.size == 10 ? S_OK : plat::STRSAFE_E_INSUFFICIENT_BUFFER) << c.size;
        EXPECT_STREQ(buf, c.expect) << c.size;
    }
    EXPECT_EQ(plat::bstrToUtf8(buf, sizeof buf, nullptr), S_OK);
    EXPECT_STREQ(buf, "");
    // A buffer of size 0 cannot even take the NUL, so it is reported as a bad argument and not as
    // a short buffer.
    EXPECT_EQ(plat::bstrToUtf8(buf, 0, s.get()), E_INVALIDARG);
    EXPECT_EQ(plat::bstrToUtf8(nullptr, 4, s.get()), E_INVALIDARG);
}

TEST(Bstr, HolderFreesAndHandsOver)
{
    plat::Bstr a = plat::Bstr::fromUtf8("first");
    // The move leaves the source null, so only one holder frees the text.
    plat::Bstr b = std::move(a);
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(b.utf8(), "first");
    *b.out() = plat::SysAllocString(u"second");   // the old text is freed first
    EXPECT_EQ(b.utf8(), "second");
    // After release the caller owns the raw string; handing it to c gives it an owner again.
    BSTR raw = b.release();
    EXPECT_EQ(b.get(), nullptr);
    plat::Bstr c(raw);
    c = plat::Bstr::copyOf(u"third");
    EXPECT_EQ(c.view(), u"third");
}

} // namespace
