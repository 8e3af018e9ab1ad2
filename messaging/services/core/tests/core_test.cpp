// The services' values: the byte stream (beside Java's DataOutputStream and
// Float.floatToIntBits), the community objects, and attributes with their
// wire forms (beside an encoder written from the attribute form with
// Python's struct).

#include "messaging/services/core/plynobj.h"
#include "messaging/toolkit/tests/support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace prly;

// Checks the byte stream, the community objects and the attributes against fixed hex strings and
// against encoders written in Java and Python, so that a mistake shared by our writer and reader
// still shows. Round trips cover what the fixed bytes do not: defaults, truncation, failure states
// and the key rule for attributes held in a table. The hex helper here prints a stream's whole
// buffer for comparison, whatever its read position. The Java comparison is skipped where there is
// no compiler, while the Python one has to run for its test to pass.
std::string hexOf(const PLYNStream& s)
{
    return test::hex(reinterpret_cast<const std::uint8_t*>(s.bytes().data()), s.size());
}

TEST(PLYNStream, NumbersStringsAndStreams)
{
    struct Case { const char* what; PLYNStream stream; const char* bytes; };
    // Expected bytes are in hex. The float shows the machine's order, so that row holds on a
    // little-endian machine; the accented letter is one wide character but two UTF-8 bytes, hence
    // its length of 2.
    Case cases[] = {
        {"short", PLYNStream().writeShort(0x1234), "1234"},
        {"long", PLYNStream().writeLong(0x12345678), "12345678"},
        {"float as it lies", PLYNStream().writeFloat(1.0f), "0000803f"},
        {"e acute", PLYNStream().writeWideString(u"\u00e9"), "0002c3a9"},
        {"empty string", PLYNStream().writeString(OzmiRcString()), "0000"},
        {"empty stream", PLYNStream().writeStream(PLYNStream()), "00000000"},
        {"byte and bool", PLYNStream().writeByte(7).writeBool(true), "0701"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hexOf(c.stream), c.bytes) << c.what;

    // An empty string read leaves the target as it was; bytes given read back first.
    PLYNStream empty("\x00\x00" "\x00\x00\x00\x03" "abc", 9);
    // Nine bytes: a string length of 0 in two, a stream length of 3 in four, then the three
    // letters. They are read below in just that order.
    EXPECT_EQ(empty.size(), 9u);
    OzmiRcString kept("kept");
    empty.readString(kept);
    EXPECT_EQ(kept, "kept");
    PLYNStream inner;
    empty.readStream(inner);
    EXPECT_TRUE(empty.good());
    EXPECT_EQ(inner.bytes(), "abc");
    std::uint8_t b = 0;
    EXPECT_FALSE(empty.readByte(b).good());   // past the end: failed from now on
    // The second read fails on the flag left by the first.
    EXPECT_FALSE(empty.readByte(b).good());

    // 65,536 bytes go out as 65,535, as the marshalling buffer writes them.
    const std::string big(65536, 'x');
    PLYNStream capped;
    capped.writeString(OzmiRcString(big.c_str()));
    // Two bytes of length and the 65,535 that fit. The letters are one byte each, so no character
    // has to be dropped whole.
    EXPECT_EQ(capped.size(), 2u + 65535u);
    OzmiRcString back;
    capped.readString(back);
    EXPECT_EQ(back.length(), 65535u);
}

TEST(PLYNStream, TheFormsJavaWritesAndReads)
{
    // The shell prints nothing when the command is not found, and the test is then skipped instead
    // of failed.
    if (test::output("command -v javac").empty())
        GTEST_SKIP() << "no javac";
    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("stream-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The inner scope closes the file, which flushes it to disk before javac reads it.
        std::ofstream java(dir / "Forms.java");
        java << "import java.io.*;\n"
                "public class Forms { public static void main(String[] a) throws Exception {\n"
                "  ByteArrayOutputStream o = new ByteArrayOutputStream(); DataOutputStream d = new DataOutputStream(o);\n"
                "  d.writeShort(0x1234); d.writeInt(0x12345678); d.writeUTF(\"\\u00e9\\u20ac!\");\n"
                "  d.writeInt(Integer.reverseBytes(Float.floatToIntBits(1.5f)));\n"
                "  for (byte b : o.toByteArray()) System.out.printf(\"%02x\", b & 255); System.out.println(); } }\n";
    }
    ASSERT_EQ(std::system(("javac -d '" + dir.string() + "' '" + (dir / "Forms.java").string() + "'").c_str()), 0);
    PLYNStream ours;
    // The same values in the same order as the Java program. Its writeUTF also puts a 16-bit byte
    // count before the text, here 2 + 3 + 1 = 6, and its modified UTF-8 equals plain UTF-8 for
    // these characters. Java swaps the float's bytes because ours go out in memory order.
    ours.writeShort(0x1234).writeLong(0x12345678).writeWideString(u"\u00e9\u20ac!").writeFloat(1.5f);
    EXPECT_EQ(test::output("java -cp '" + dir.string() + "' Forms"), hexOf(ours));
}

TEST(CommunityObjects, IdsNamesAndTheLoggedInUser)
{
    const ObjectIdRef anna(u"anna", u"main");
    // Same id and community but different names and descriptions: these two must compare equal,
    // while the one below differs in community alone and must not.
    const PLYNUser a(anna, u"Anna", u"one"), b(anna, u"Other name", u"two");
    const PLYNUser elsewhere(ObjectIdRef(u"anna", u"other"), u"Anna", u"");
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == elsewhere);

    // The rows cover a cut in the middle, no delimiters, a delimiter that does not occur, one in
    // first place, which leaves nothing, and a login name that wins over the name and is cut at
    // index 6.
    struct Nick { const char* name; const char* login; const char* delimiters; const char* nick; };
    for (const Nick& n : {Nick{"Anna Berg/Sales", "", "/", "Anna Berg"}, Nick{"Anna", "", "", "Anna"},
                          Nick{"Anna", "", "/", "Anna"}, Nick{"/Anna", "", "/", ""},
                          Nick{"Anna", "anna.b@x", "@", "anna.b"}}) {
        PLYNUser u(anna, OzmiRcString(n.name).toWide(), u"");
        u.setLoginName(OzmiRcString(n.login).toWide());
        u.setNameDelimiters(OzmiRcString(n.delimiters).toWide());
        EXPECT_EQ(OzmiRcString(u.getNickName()), n.nick) << n.name;
    }
    const PLYNUser four(anna, u"Anna", u"d", u"ignored");
    // The fourth constructor text must not turn up as the login name.
    EXPECT_TRUE(four.getLoginName().empty());
    const UserStatusRef none;
    // A default status is not all zeros: its type starts at 0x20, its time at 0.
    EXPECT_EQ(none.getStatusType(), 0x20);
    EXPECT_EQ(none.getTime(), 0u);

    WdqkLoginInfo info;
    info.loginId = OzmiRcString("@L 1 2");
    // Differs from the type that sets the last byte of the stream form, so that byte goes out as 0
    // below.
    info.loginType = 0x1000;
    info.userId = OzmiRcString("anna");
    info.userName = OzmiRcString("Anna \xC3\xA9");
    info.community = OzmiRcString("main");
    info.hasExtra = true;
    info.extraHost = OzmiRcString("server1");
    info.address = 0x0100007F;
    info.extraName = OzmiRcString("desc");
    const PLYNUserInstance me(info);
    // The two UTF-8 bytes C3 A9 in the record come back as the single wide character U+00E9.
    EXPECT_EQ(me.getName(), u"Anna \u00e9");
    EXPECT_EQ(me.getServer().getId().getIdText(), u"server1");
    const WdqkLoginInfo back = me.toLoginInfo();
    // Each text field gets a value of its own above, so two fields swapped on the way in or out
    // would show here.
    for (auto [ours, theirs] : {std::pair{back.loginId, info.loginId}, {back.userId, info.userId},
                                {back.userName, info.userName}, {back.community, info.community},
                                {back.extraHost, info.extraHost}, {back.extraName, info.extraName}})
        EXPECT_EQ(ours, theirs);
    EXPECT_EQ(back.address, info.address);
    EXPECT_EQ(back.loginType, info.loginType);

    // Written and read back: the user and the user instance.
    PLYNUser named(anna, u"Anna", u"Sales");
    named.setLoginName(u"anna.b");
    named.setNameDelimiters(u".");
    // Three objects go into one stream with nothing between them. If a reader takes one field too
    // few or too many, the objects after it come out wrong or the stream fails.
    PLYNStream s;
    write(s, named);
    write(s, me);
    write(s, UserStatusRef(0x40, u"away", 9));
    PLYNUser readUser;
    PLYNUserInstance readMe;
    UserStatusRef readStatus;
    read(s, readUser);
    read(s, readMe);
    read(s, readStatus);
    // The readers return nothing, so this is where a short read would be noticed. The checks below
    // mean little without it.
    ASSERT_TRUE(s.good());
    // Equality looks at id and community only, so the description, login name and delimiters need
    // checks of their own.
    EXPECT_TRUE(readUser == named);
    EXPECT_EQ(readUser.getDescription(), u"Sales");
    EXPECT_EQ(readUser.getLoginName(), u"anna.b");
    EXPECT_EQ(readUser.getNameDelimiters(), u".");
    EXPECT_EQ(readMe.getLoginType(), 0x1000);
    EXPECT_EQ(readMe.getLoginId().getIdText(), u"@L 1 2");
    EXPECT_EQ(readStatus.getDescription(), u"away");
}

TEST(Attributes, ValueFormsAndTheirReaders)
{
    // A short is stored in two bytes and a long needs four, so the reader gives its marker. The
    // next line goes the other way and gets the upper half, since the high bytes come first.
    EXPECT_EQ(PLYNAttribute(1, std::int16_t(5)).getLong(), 0x80000000u);
    EXPECT_EQ(PLYNAttribute(1, std::int32_t(0x12345678)).getShort(), 0x1234u);
    // An attribute with only a key has an empty value: the readers give an empty text and false.
    EXPECT_TRUE(PLYNAttribute(1).getString().empty());
    EXPECT_FALSE(PLYNAttribute(1).getBoolean());
    EXPECT_TRUE(PLYNAttribute(1, true).getBoolean());
    EXPECT_EQ(PLYNAttribute(1, std::u16string(u"\u20ac")).getString(), u"\u20ac");
    PLYNStream stream;
    stream.writeLong(7);
    EXPECT_EQ(PLYNAttribute(9004, stream).getStream().size(), 4u);
    const std::u16string long16(65536, u'x');
    const PLYNExtendedAttribute longText(3, long16);
    // The stored value counts the two length bytes as well as the text, while the string read back
    // has only the 65,535 characters.
    EXPECT_EQ(longText.getValueLength(), 2u + 65535u);
    EXPECT_EQ(longText.getString().size(), 65535u);

    // Two attributes made apart with equal values are not "the same".
    const PLYNExtendedAttribute x(5, std::int32_t(1)), y(5, std::int32_t(1));
    EXPECT_FALSE(x == y);
    // Both values are empty, and that case is equal without shared bytes.
    EXPECT_TRUE(PLYNExtendedAttribute(5) == PLYNExtendedAttribute(5));
    const PLYNExtendedAttribute copy(x);
    // The copy is checked by its number, not with the equality operator, which looks at where the
    // bytes lie.
    EXPECT_EQ(copy.getLong(), 1u);

    // An attribute held by a table keeps its key when given another's.
    OzmiLongTable table;
    PLYNAttribute held(1, std::int32_t(10));
    // attribute() gives out a const reference and the table takes a plain pointer, hence the cast.
    // The attribute still belongs to held.
    table.insert(const_cast<OzmiAttribute*>(&held.attribute()), true);
    held.assign(PLYNAttribute(2, std::int32_t(20)));
    EXPECT_EQ(held.getKey(), 1u);
    EXPECT_EQ(held.getLong(), 20u);
    // Taken out before the end of the test, because held is declared after the table and so is
    // destroyed before it.
    table.remove(const_cast<OzmiAttribute*>(&held.attribute()));
    PLYNAttribute free(1, std::int32_t(10));
    free.assign(PLYNAttribute(2, std::int32_t(20)));
    EXPECT_EQ(free.getKey(), 2u);
}

TEST(Attributes, TheWireFormAsTheFormGivesIt)
{
    struct Case { const char* name; std::string ours; };
    std::vector<Case> cases;
    // Runs one marshalling step on a fresh buffer, so the offsets inside each form count from 0,
    // and returns the written bytes as hex.
    auto marshalled = [](auto&& write) {
        OzmiNdr w;
        write(w);
        return test::hex(w.data(), w.offset());
    };
    cases.push_back({"key-only-ex", marshalled([](OzmiNdr& w) { OzmiAttributeEx(7, std::uint32_t{0}).marshal(w, true); })});
    cases.push_back({"ten-bytes-ex-without-value", marshalled([](OzmiNdr& w) {
                         OzmiAttributeEx(7, OzmiOpaque(10, "0123456789")).marshal(w, false);
                     })});
    cases.push_back({"ten-bytes-ex", marshalled([](OzmiNdr& w) {
                         OzmiAttributeEx(7, OzmiOpaque(10, "0123456789")).marshal(w, true);
                     })});
    // The second attribute has no value, so the list also covers a length field of 0 and a block
    // that starts at a position other than 0.
    cases.push_back({"list", marshalled([](OzmiNdr& w) {
                         const OzmiAttribute a(1, OzmiOpaque(2, "ab")), b(0x2329, OzmiOpaque());
                         marshalAttributes(w, {&a, &b});
                     })});
    // A block opens with the absolute position of its end, not its length, so the script passes
    // along where each block starts. In the list, the count takes bytes 0 to 3; the first block
    // starts at 4 with a body of 4 + 4 + 2 = 10 bytes and ends at 18; the second starts there with
    // a body of 8 and ends at 30. In the extended form the inner block starts 8 bytes in, after
    // the outer end and the value's length.
    const std::string script = test::python() + " -c \"\n"
        "import struct\n"
        "def attr(key, value, use_value=True, own=True):\n"
        "  body = struct.pack('>I', key)\n"
        "  if use_value: body += struct.pack('>I', len(value) if own else 0) + (value if own else b'')\n"
        "  return body\n"
        "def block(at, body): return struct.pack('>I', at + 4 + len(body)) + body\n"
        "def ex(at, key, value, own):\n"
        "  inner = block(at + 8, attr(key, value, len(value) != 0, own))\n"
        "  return block(at, struct.pack('>I', len(value)) + inner)\n"
        "print('key-only-ex', ex(0, 7, b'', True).hex())\n"
        "print('ten-bytes-ex-without-value', ex(0, 7, b'0123456789', False).hex())\n"
        "print('ten-bytes-ex', ex(0, 7, b'0123456789', True).hex())\n"
        "a = block(4, attr(1, b'ab'))\n"
        "print('list', (struct.pack('>I', 2) + a + block(4 + len(a), attr(0x2329, b''))).hex())\n"
        "\"";
    std::istringstream theirs(test::output(script));
    std::size_t n = 0;
    for (std::string name, bytes; theirs >> name >> bytes; ++n) {
        // Matched by name, so the script may print its lines in another order than the cases were
        // added.
        const auto it = std::find_if(cases.begin(), cases.end(), [&](const Case& c) { return c.name == name; });
        ASSERT_NE(it, cases.end()) << name;
        EXPECT_EQ(it->ours, bytes) << name;
    }
    // Without this count, a script that failed and printed nothing would let the test pass with no
    // comparison made.
    EXPECT_EQ(n, cases.size());

    // A has-value of 0 reads no length, whatever the block holds, and the
    // reader goes on after the outer block.
    OzmiNdr w;
    w.beginBlock();
    w.putLong(0);
    w.beginBlock();
    w.putLong(7);
    w.putLong(99);   // no length field is read here
    // Closes the inner and the outer block at the same place, byte 20: two end fields, the
    // has-value, the key and the 99, four bytes each.
    w.endBlocks(2);
    w.putLong(0xABCD);
    OzmiNdr r(w.offset(), w.data());
    OzmiAttributeEx read;
    ASSERT_EQ(read.unmarshal(r), 1);
    EXPECT_EQ(read.key(), 7u);
    EXPECT_EQ(read.hasValue(), 0u);
    std::uint32_t after = 0;
    // The next number is found only if the reader jumped to the end of the outer block, over the
    // unread 99.
    ASSERT_TRUE(r.getLong(after));
    EXPECT_EQ(after, 0xABCDu);
    // Cut short: 0, and still past the block.
    OzmiNdr cut(w.offset() - 12, w.data());
    // 24 bytes less 12 leaves the outer end, the has-value and the inner end, so the data stops
    // just before the key.
    EXPECT_EQ(OzmiAttributeEx().unmarshal(cut), 0);
    std::vector<OzmiAttribute> list;
    // Index 3 is the list, the fourth case added; a case put in before it would shift this.
    const std::string listBytes = cases[3].ours;
    const auto raw = test::unhex(listBytes);
    OzmiNdr lr(std::uint32_t(raw.size()), raw.data());
    ASSERT_TRUE(unmarshalAttributes(lr, list));
    ASSERT_EQ(list.size(), 2u);
    // The attribute with the empty value must come back as an entry of its own, with its key
    // intact.
    EXPECT_EQ(list[1].key(), 0x2329u);
}

} // namespace
