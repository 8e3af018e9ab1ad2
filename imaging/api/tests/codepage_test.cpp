// Code pages against the C library's code-set conversion, and files.

#include "imaging/api/codepage.h"
#include "imaging/api/codepagetables.h"
#include "imaging/api/file.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace {

using namespace vexa;

// Each byte of a code page as a character (UTF-32), by the C library; -1
// where the code page has no character.
std::array<long, 256> decodePage(std::uint32_t page)
{
    std::array<long, 256> chars{};
    // Page numbers below 100 get one leading zero, because the library's names for these pages
    // have three digits: 37 becomes "IBM037", while 437 becomes "IBM437".
    const std::string name = "IBM" + std::string(page < 100 ? "0" : "") + std::to_string(page);
    iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << name;
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        char* ip = &in;
        std::size_t il = 1;
        std::uint32_t out = 0;
        char* op = reinterpret_cast<char*>(&out);
        std::size_t ol = sizeof out;
        // With null buffers iconv only puts the descriptor back into its initial state, so a byte
        // that failed to convert cannot influence the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
        // A byte counts as a character only if all four output bytes were filled, which leaves ol
        // at 0. UTF-32LE writes no byte-order mark, so on a little-endian machine the value can be
        // taken from out as it stands.
        chars[b] = (r == static_cast<std::size_t>(-1) || ol != 0) ? -1 : static_cast<long>(out);
    }
    iconv_close(cd);
    return chars;
}

// Every built-in table translates every byte as the C library's tables do:
// to the same character where the target has it, else to the target's
// substitute (its byte for U+001A).
TEST(CodePage, EveryTableEqualsTheCLibrarysForEveryByte)
{
    std::map<std::uint32_t, std::array<long, 256>> pages;
    for (std::size_t i = 0; i < kBuiltInCodePageCount; ++i)
        pages[kBuiltInCodePages[i].codePage] = decodePage(kBuiltInCodePages[i].codePage);
    // The map is keyed by page number, so a number listed twice in the built-in array would shrink
    // it and fail here. With 17 pages the loops below check 17 x 16 = 272 directions.
    ASSERT_EQ(pages.size(), 17u);
    for (const auto& [from, fromChars] : pages) {
        for (const auto& [to, toChars] : pages) {
            if (from == to)
                continue;   // nothing to translate
            std::map<long, int> encode;
            // Counting down makes the lowest byte win when a page holds one character at several
            // bytes, because the last assignment stays. Bytes without a character (-1) are left
            // out, so they can never be a target.
            for (int b = 255; b >= 0; --b)
                if (toChars[b] >= 0)
                    encode[toChars[b]] = b;
            // A target page without U+001A would make at() throw and so fail the test, since
            // nothing could then stand for a missing character.
            const int substitute = encode.at(0x1A);
            char bytes[256];
            for (int b = 0; b < 256; ++b)
                bytes[b] = static_cast<char>(b);
            // The translation works in place and takes a byte count, so byte 0 is data here and
            // does not end the text.
            ASSERT_EQ(CodePage::translate(from, to, bytes, 256), 0u) << from << "->" << to;
            for (int b = 0; b < 256; ++b) {
                // A source byte that has no character is treated as U+001A, and therefore comes
                // out as the target's substitute too.
                const long c = fromChars[b] >= 0 ? fromChars[b] : 0x1A;
                const auto hit = encode.find(c);
                const int expected = hit == encode.end() ? substitute : hit->second;
                // The cast is needed where char is signed: 0xC1 would otherwise compare as -63 and
                // not as 193.
                ASSERT_EQ(static_cast<std::uint8_t>(bytes[b]), expected) << from << "->" << to << " byte " << b;
            }
        }
    }
}

TEST(CodePage, AliasesFallbacksAndTheRunTime)
{
    char a[] = "A";
    EXPECT_EQ(CodePage::translate(437, 500, a, 1), 0u);
    EXPECT_EQ(static_cast<std::uint8_t>(a[0]), 0xC1);
    // Equal pages must leave the bytes alone. The array ends in a terminator that is not part of
    // the count of 2, so EXPECT_STREQ can compare it.
    char same[] = "\x80\xFF";
    EXPECT_EQ(CodePage::translate(850, 850, same, 2), 0u);
    EXPECT_STREQ(same, "\x80\xFF");
    // Aliases are resolved before pages are compared: 932 and 942 both stand for 943, so
    // translating between them changes nothing.
    EXPECT_EQ(CodePage::alias(932), 943u);
    char kanji[] = "\x88\x9F";
    EXPECT_EQ(CodePage::translate(932, 942, kanji, 2), 0u) << "both are 943";
    EXPECT_STREQ(kanji, "\x88\x9F");

    // 1047 has no table here but the run time knows it.
    char host[] = "\xC1\xAD";
    // 0xAD is the left bracket in 1047 but not in 500, so this result also shows that 1047 was not
    // replaced by the fallback page used below.
    EXPECT_EQ(CodePage::translate(1047, 437, host, 2), 0u);
    EXPECT_STREQ(host, "A[");
    // An unknown page falls back to its family's base page.
    char ascii[] = "AB";
    EXPECT_EQ(CodePage::translate(4242, 437, ascii, 2), 0u) << "treated as 500";
    // In 500 the bytes 0x41 and 0x42 are not the letters A and B, so the text has to change.
    // Unchanged text would mean that 4242 had been taken for a PC page.
    EXPECT_STRNE(ascii, "AB");
    char pc[] = "AB";
    EXPECT_EQ(CodePage::translate(1252, 500, pc, 2), 0u);
    EXPECT_STREQ(pc, "\xC1\xC2") << "1252 is a Windows page, not a host one";
    // The Windows pages go through the run time both ways (é and £).
    char accents[] = "\x82\x9C";
    EXPECT_EQ(CodePage::translate(437, 1252, accents, 2), 0u);
    EXPECT_STREQ(accents, "\xE9\xA3");
    // This call takes the previous call's output as its input: 0x82 0x9C in 437 became 0xE9 0xA3
    // in 1252, and 850 has the two characters at 0x82 and 0x9C again.
    EXPECT_EQ(CodePage::translate(1252, 850, accents, 2), 0u);
    EXPECT_STREQ(accents, "\x82\x9C");
    char cyrillic[] = "\xC0";
    EXPECT_EQ(CodePage::translate(1251, 866, cyrillic, 1), 0u);
    EXPECT_STREQ(cyrillic, "\x80") << "А";

    EXPECT_TRUE(IsDoubleByteCodePage(835));
    EXPECT_FALSE(IsDoubleByteCodePage(850));
    EXPECT_TRUE(IsMixedByteCodePage(933));
    EXPECT_FALSE(IsMixedByteCodePage(936));
    EXPECT_TRUE(IsKnownCodePage(862));
    EXPECT_FALSE(IsKnownCodePage(37));
    std::uint32_t keyboard = 0;
    QueryKeyboardCodePage(keyboard);
    // The keyboard's page depends on the machine, so the test only asks that the call replaced the
    // initial 0.
    EXPECT_NE(keyboard, 0u);
}

// The length goes in as the number of bytes used and comes back as the new number, while the size
// argument is the room in the buffer. The return value is 0 on success or when there is nothing to
// do, and negative on refusal.
TEST(CodePage, ExpandsLamAlefLigaturesWithinTheCallersBuffer)
{
    char text[8] = {0x41, static_cast<char>(0x99)};
    std::uint16_t length = 2;
    // One ligature byte becomes two letters, so the length grows from 2 to 3: 0x41 stays, and 0x99
    // turns into 225 and 195, which are already codes of the target page 1256.
    EXPECT_EQ(CodePage::expandArabicLigatures(864, 1256, text, sizeof text, length), 0);
    ASSERT_EQ(length, 3);
    EXPECT_EQ(text[0], 'A');
    EXPECT_EQ(static_cast<std::uint8_t>(text[1]), 225);
    EXPECT_EQ(static_cast<std::uint8_t>(text[2]), 195);

    std::uint16_t one = 1;
    char other[2] = {0x41};
    EXPECT_EQ(CodePage::expandArabicLigatures(864, 437, other, 2, one), 0) << "another target: nothing to do";
    // The source page is checked as well: 437 is refused with -1, whereas the unsuited target
    // above was accepted without a change.
    EXPECT_EQ(CodePage::expandArabicLigatures(437, 1256, other, 2, one), -1);

    // Every byte a ligature: twice the length, refused when it does not fit.
    std::string ligatures(600, static_cast<char>(0xF9));
    std::string buffer = ligatures + std::string(600, '\0');
    std::uint16_t n = 600;
    // 600 ligatures need 1200 bytes and 1000 are offered. The refusal must come before the first
    // write, because the translation is in place and a partial result would have destroyed the
    // input.
    EXPECT_EQ(CodePage::expandArabicLigatures(864, 720, buffer.data(), 1000, n), -2);
    EXPECT_EQ(n, 600);
    EXPECT_EQ(buffer.substr(0, 600), ligatures) << "the buffer is unchanged";
    // The size 1201 covers the 1200 characters of the string and the terminator that std::string
    // keeps behind them.
    EXPECT_EQ(CodePage::expandArabicLigatures(864, 720, buffer.data(), 1201, n), 0);
    EXPECT_EQ(n, 1200) << "no fixed work area limits the text";
}

std::string writeFixture(const std::string& name, const std::string& bytes)
{
    const std::string path = ::testing::TempDir() + "/" + name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a caller opens the path. Binary mode keeps CR, LF and 0x1A as given, and an older
    // file of that name is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(File, ReadsLinesAsTheToolkitDoes)
{
    // The rows show the rules for a line. CR LF comes back as a single newline; the size includes
    // the terminator, so size 3 cuts "abcd" into "ab" and "cd"; 0x1A ends a line, is dropped, and
    // does not stop the reading of what follows.
    struct Case {
        const char* bytes;
        std::uint32_t size;
        std::vector<std::string> lines;   // then the end of the file
    } cases[] = {
        {"ab\r\ncd", 10, {"ab\n", "cd"}},
        {"abcd", 3, {"ab", "cd"}},
        {"x\x1Ay", 10, {"x", "y"}},
        {"x\x1A", 10, {"x"}},
    };
    for (const Case& c : cases) {
        File file(writeFixture("lines.txt", c.bytes).c_str());
        std::uint16_t result = 0;
        ASSERT_EQ(file.open(result, 0, kOpenExisting, kAccessReadShareRead), 0u);
        EXPECT_EQ(result, 1);
        char line[16];
        bool end = false;
        for (const std::string& expected : c.lines) {
            ASSERT_EQ(file.readLine(line, c.size, end), 0u);
            EXPECT_EQ(line, expected) << c.bytes;
            // The end is not reported together with the last text, even when no newline closes it.
            // It takes one more call, which gives an empty line and sets the flag.
            EXPECT_FALSE(end);
        }
        ASSERT_EQ(file.readLine(line, c.size, end), 0u);
        EXPECT_STREQ(line, "");
        EXPECT_TRUE(end) << c.bytes;
    }
}

TEST(File, OpenWordsAndErrors)
{
    const std::string missing = ::testing::TempDir() + "/no-such-file";
    // A file left by an earlier run would break the not-found check and the create-new below, so
    // it is removed first. It does not matter if there is none.
    std::remove(missing.c_str());
    std::uint16_t result = 0;
    File absent(missing.c_str());
    EXPECT_EQ(codeOf(absent.open(result, 0, kOpenExisting, kAccessReadShareRead)), kErrFileNotFound);
    const std::string plain = writeFixture("plain.txt", "x");
    // The parent of this path is a plain file and not a directory, which gives the path error and
    // not the file error.
    EXPECT_EQ(codeOf(File((plain + "/below").c_str()).open(result, 0, kOpenExisting, kAccessReadShareRead)),
              kErrPathNotFound);
    struct Bad {
        std::uint16_t attributes, openWord, accessWord;
    } bad[] = {{0, 0x00, 0x20}, {0x08, 0x01, 0x20}, {0, 0x101, 0x20}, {0, 0x03, 0x20},
               {0, 0x21, 0x20}, {0, 0x01, 0x08}, {0, 0x01, 0x03}, {0, 0x01, 0x00}, {0, 0x01, 0x50}};
    // The file does not exist during these calls, so the argument error has to come before the
    // file is looked for. None of the nine rows may create it either, since the create-new below
    // needs the name to be free.
    for (const Bad& b : bad) {
        File file(missing.c_str());
        EXPECT_EQ(codeOf(file.open(result, b.attributes, b.openWord, b.accessWord)), kErrBadArgument)
            << std::hex << b.openWord << " " << b.accessWord;
    }

    File made(missing.c_str());
    ASSERT_EQ(made.open(result, 0, 0x10, 0x21), 0u) << "create a new file, write, no sharing";
    // The result tells what open did: 2 for a file it created, 1 for an existing file it opened,
    // as in the line test.
    EXPECT_EQ(result, 2);
    std::int32_t done = 0;
    EXPECT_EQ(made.write("hello", 5, done), 0u);
    EXPECT_EQ(done, 5);
    std::int32_t position = 0;
    // Origin 2 is the end of the file: 5 bytes written, minus 2, gives position 3.
    EXPECT_EQ(made.seek(-2, 2, position), 0u);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(codeOf(made.remove()), kErrFileStillOpen);
    EXPECT_EQ(made.close(), 0u);
    EXPECT_EQ(codeOf(made.close()), kErrFileNotOpen);
    char buffer[4];
    EXPECT_EQ(codeOf(made.read(buffer, 4, done)), kErrFileNotOpen);
    // done still held 5 from the write, so this shows that a failed read sets the count to 0.
    EXPECT_EQ(done, 0);

    File again(missing.c_str());
    EXPECT_EQ(codeOf(again.open(result, 0, 0x10, 0x20)), kErrFileSystem) << "create-new of an existing file";
    // The failed create-new leaves the object closed, so the same object can be opened again with
    // other words.
    ASSERT_EQ(again.open(result, 0, kOpenExisting, kAccessReadShareAll), 0u);
    EXPECT_EQ(again.seek(1, 0, position), 0u);
    EXPECT_EQ(again.read(buffer, 4, done), 0u);
    // From position 1 there are 4 bytes left, which fill the buffer without a terminator. The
    // string is therefore built from the count.
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(done)), "ello");
    EXPECT_EQ(codeOf(again.read(nullptr, 4, done)), kErrBadArgument);
    // The file has to be closed before remove, which refuses an open one.
    again.close();
    EXPECT_EQ(again.remove(), 0u);
    EXPECT_EQ(codeOf(again.remove()), kErrFileNotFound);
}

} // namespace
