// The toolkit's texts and byte blocks: copy on write, the shared empty
// string, parts and searches, comparisons, and the wire's UTF-8 beside
// Java's modified UTF-8 (DataOutputStream.writeUTF and readUTF).

#include "messaging/toolkit/ozmindr.h"
#include "messaging/toolkit/ozmistr.h"
#include "messaging/toolkit/tests/support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

using namespace prly;

TEST(OzmiRcString, SharesBodiesAndCopiesOnWrite)
{
    const OzmiRcString empty;
    const OzmiRcString copy(empty);
    EXPECT_EQ(copy.references(), 0u);   // the empty body is never counted
    EXPECT_TRUE(copy.sharesBodyWith(OzmiRcString("")));
    EXPECT_TRUE(OzmiRcString(nullptr).isEmpty());

    OzmiRcString a("shared");
    OzmiRcString b(a);
    EXPECT_EQ(a.references(), 2u);
    b.makeUpper();
    EXPECT_EQ(a, "shared");
    EXPECT_EQ(b, "SHARED");
    EXPECT_EQ(a.references(), 1u);
    const OzmiRcString& same = a;
    a = same;   // itself: no change
    EXPECT_EQ(a, "shared");
    b = a;
    b.setAt(0, 'S');
    EXPECT_EQ(a, "shared");
    b.setAt(0, '\0');   // never a zero byte
    b.setAt(99, 'x');   // never past the end
    EXPECT_EQ(b, "Shared");

    OzmiRcString grown("ab");
    grown += grown;
    grown += 'c';
    grown += "de";
    EXPECT_EQ(grown, "ababcde");
    EXPECT_EQ(OzmiRcString("x") + 'y' + "z" + OzmiRcString("w"), "xyzw");
    EXPECT_EQ('a' + OzmiRcString("b"), "ab");
    EXPECT_EQ(OzmiRcString::repeated('-', 3), "---");
    EXPECT_TRUE(OzmiRcString::repeated('\0', 3).isEmpty());
    EXPECT_EQ(OzmiRcString("abcdef", 3), "abc");
    EXPECT_EQ(OzmiRcString("ab", 10), "ab");
}

// Copies of one text live on several threads at once, as a session's own
// login does on the connection's thread and on the event thread: no copy
// made or dropped there may be lost from the count.
TEST(OzmiRcString, CopiesOnOtherThreadsKeepTheCountWhole)
{
    const OzmiRcString original("@L 42 own login");
    constexpr int kThreads = 4;
    constexpr int kCopies = 200000;
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, held = original] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
            }
            for (int i = 0; i < kCopies; ++i) {
                OzmiRcString copy(held);
                OzmiRcString other;
                other = copy;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(original.references(), 1u);
    EXPECT_EQ(original, "@L 42 own login");
}

TEST(OzmiRcString, PartsSearchesAndComparisons)
{
    const OzmiRcString s("abcdef");
    struct Part { std::int64_t start, count; const char* text; };
    for (const Part& p : {Part{-3, 2, "ab"}, Part{10, 2, ""}, Part{2, 100, "cdef"}, Part{1, 0, ""}})
        EXPECT_EQ(s.mid(p.start, p.count), p.text) << p.start << "," << p.count;
    EXPECT_EQ(OzmiRcString("abc").right(10), "abc");
    EXPECT_EQ(s.left(2), "ab");
    EXPECT_EQ(s.mid(4), "ef");
    EXPECT_EQ(s.find('c'), 2);
    EXPECT_EQ(OzmiRcString("abca").reverseFind('a'), 3);
    EXPECT_EQ(s.findOneOf("xyzd"), 3);
    EXPECT_EQ(s.find("cd"), 2);
    EXPECT_EQ(s.find('z'), -1);
    EXPECT_EQ(OzmiRcString(" \t a b \n").trimLeft(), "a b \n");
    EXPECT_EQ(OzmiRcString(" a b \n").trimRight(), " a b");
    EXPECT_EQ(OzmiRcString(" a b ").removeWhiteSpace(), "ab");
    EXPECT_EQ(OzmiRcString("abc").reverse(), "cba");
    EXPECT_EQ(OzmiRcString("MiXed").makeLower(), "mixed");

    // A null text equals nothing and orders before every string.
    const char* none = nullptr;
    EXPECT_FALSE(OzmiRcString() == none);
    EXPECT_TRUE(OzmiRcString() > none);
    EXPECT_TRUE(OzmiRcString("a") < OzmiRcString("b"));
    EXPECT_TRUE(OzmiRcString("\xE9") > OzmiRcString("z"));   // unsigned byte order
    EXPECT_TRUE(OzmiRcString("ab") != OzmiRcString("abc"));

    OzmiRcString buffer;
    std::strcpy(buffer.getBuffer(10), "hello");
    buffer.releaseBuffer();
    EXPECT_EQ(buffer, "hello");
    buffer.setLength(2);
    EXPECT_EQ(buffer, "he");
    buffer.freeExtra();
    EXPECT_EQ(buffer, "he");
}

TEST(OzmiUtf8, TextUnitsBothWays)
{
    const std::u16string units = {0x0041, 0x0000, 0x20AC};
    const std::string bytes = utf8::encode(units);
    EXPECT_EQ(test::hex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "41c080e282ac");
    std::u16string back;
    ASSERT_TRUE(utf8::decode(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back, units);
    // Surrogates each on their own, three bytes apiece.
    EXPECT_EQ(utf8::encode(std::u16string{0xD83D, 0xDE00}).size(), 6u);
    struct Bad { const char* what; std::string bytes; };
    for (const Bad& b : {Bad{"a cut 3-byte form", "\xE2\x82"}, Bad{"a lone continuation", "\x82"},
                         Bad{"a 4-byte lead", "\xF0\x9F\x98\x80"}, Bad{"a bad continuation", "\xC3\x41"}}) {
        std::u16string out;
        EXPECT_FALSE(utf8::decode(b.bytes.data(), b.bytes.size(), out)) << b.what;
        EXPECT_TRUE(OzmiRcString(b.bytes.c_str()).toWide().empty()) << b.what;
    }
    EXPECT_EQ(OzmiRcString(units).length(), 6u);
}

TEST(OzmiOpaque, CopiesPointsAndTypes)
{
    const std::uint8_t bytes[] = {1, 2, 3};
    OzmiOpaque copied(3, bytes, true), pointed(3, bytes, false);
    EXPECT_TRUE(copied.owned());
    EXPECT_NE(copied.data(), bytes);
    EXPECT_FALSE(pointed.owned());
    EXPECT_EQ(pointed.data(), bytes);
    const OzmiOpaque typed = OzmiOpaque::typed(7, 9, 3, bytes);
    std::uint8_t type = 0, subtype = 0;
    const std::uint8_t* data = nullptr;
    std::uint32_t n = 0;
    typed.splitTyped(type, subtype, data, n);
    EXPECT_EQ(type, 7);
    EXPECT_EQ(subtype, 9);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(data[2], 3);
    OzmiOpaque(1, bytes).splitTyped(type, subtype, data, n);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(data, nullptr);
}

// Java's writeUTF writes a u16 length and its modified UTF-8, which is the
// toolkit's string on the wire.
TEST(OzmiUtf8, TheWireFormIsJavasModifiedUtf8)
{
    if (test::output("command -v javac").empty())
        GTEST_SKIP() << "no javac";
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("utf-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream java(dir / "Utf.java");
        java << "import java.io.*;\n"
                "public class Utf { public static void main(String[] a) throws Exception {\n"
                "  if (a[0].equals(\"write\")) { StringBuilder s = new StringBuilder();\n"
                "    for (int i = 1; i < a.length; ++i) s.append((char) Integer.parseInt(a[i], 16));\n"
                "    ByteArrayOutputStream o = new ByteArrayOutputStream(); new DataOutputStream(o).writeUTF(s.toString());\n"
                "    for (byte b : o.toByteArray()) System.out.printf(\"%02x\", b & 255); System.out.println(); }\n"
                "  else { byte[] b = new byte[a[1].length() / 2];\n"
                "    for (int i = 0; i < b.length; ++i) b[i] = (byte) Integer.parseInt(a[1].substring(2 * i, 2 * i + 2), 16);\n"
                "    String s = new DataInputStream(new ByteArrayInputStream(b)).readUTF();\n"
                "    for (char c : s.toCharArray()) System.out.printf(\"%04x \", (int) c); System.out.println(); } } }\n";
    }
    ASSERT_EQ(std::system(("javac -d '" + dir.string() + "' '" + (dir / "Utf.java").string() + "'").c_str()), 0);
    const std::u16string cases[] = {{0x41, 0x00, 0x20AC}, {0xE9, 0x7FF, 0x800, 0xFFFF}, {0xD83D, 0xDE00, 0x31}};
    for (const std::u16string& units : cases) {
        OzmiNdr ours;
        ours.putString(OzmiRcString(units));
        const std::string mine = test::hex(ours.data(), ours.offset());
        std::string args;
        std::string expectUnits;
        for (char16_t u : units) {
            char t[8];
            std::snprintf(t, sizeof t, "%x ", unsigned(u));
            args += t;
            std::snprintf(t, sizeof t, "%04x ", unsigned(u));
            expectUnits += t;
        }
        EXPECT_EQ(test::output("java -cp '" + dir.string() + "' Utf write " + args), mine);
        expectUnits.pop_back();
        EXPECT_EQ(test::output("java -cp '" + dir.string() + "' Utf read " + mine), expectUnits);
    }
}

} // namespace
