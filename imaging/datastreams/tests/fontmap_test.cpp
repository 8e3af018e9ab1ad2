// The font-mapping file as a table of lines and what they map; the code-page
// tables beside glibc's code sets; the recognition and font-map readers
// over hostile bytes.

#include "imaging/api/codepage.h"
#include "imaging/codecs/tests/memcoded.h"
#include "imaging/datastreams/cptables.h"
#include "imaging/datastreams/tests/dstesting.h"
#include "imaging/datastreams/tests/fuzz/dsany.h"

#include <iconv.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>

namespace {

using namespace vexa;
using namespace vexa::test;

// `out` starts at 0, so the -1 that the cases expect for an unmapped page is written by the lookup
// and not left over from here. The returned code is dropped; the helpers below work the same way.
std::int32_t codePageOf(std::int32_t cp)
{
    std::int32_t out = 0;
    DSMgr::mapCodePage(cp, out);
    return out;
}
std::int32_t codePageNamed(const char* name)
{
    std::int32_t out = 0;
    DSMgr::mapCodePageName(Str(name), out);
    return out;
}
std::pair<std::int32_t, std::int32_t> fontNamed(const char* name)
{
    std::int32_t fgid = 0, fw = 0;
    DSMgr::mapFontName(Str(name), fgid, fw);
    return {fgid, fw};
}
// mapFont takes each input next to its output, typeface first and then width, so the arguments are
// not in the order of this helper's own.
std::pair<std::int32_t, std::int32_t> font(std::int32_t fgid, std::int32_t fw)
{
    std::int32_t g = 0, w = 0;
    DSMgr::mapFont(fgid, g, fw, w);
    return {g, w};
}
// Gives the four numbers in the order of the GRID digits, four hexadecimal digits each: 01F4 01F4
// 0000 00A0 becomes 500, 500, 0, 160. Nothing is preset here, so the four -1s expected without a
// valid GRID come from the query itself.
std::vector<std::int32_t> grid()
{
    std::int32_t a, b, c, d;
    DSMgr::queryDefaultGrid(a, b, c, d);
    return {a, b, c, d};
}

using Pair = std::pair<std::int32_t, std::int32_t>;

TEST(FontMappingFile, EachLineMapsOrIsRefusedWithItsLineNumber)
{
    const std::string longLine = "*" + std::string(299, 'x') + "\n";
    struct Case {
        const char* what;
        std::string text;
        // Compared with the detail of the warning record, which carries the number of the refused
        // line, counted from 1.
        std::uint32_t warnedLine;   // 0: no warning
        std::function<void()> check;
    } cases[] = {
        {"keywords in any case", "cp 850 = cp 1252\n", 0, [] { EXPECT_EQ(codePageOf(850), 1252); }},
        {"'=' must stand apart", "CP 850=CP 1252\n", 1, [] { EXPECT_EQ(codePageOf(850), -1); }},
        {"five digits", "* two\nCP 12345 = CP 1\n", 2, [] { EXPECT_EQ(codePageOf(12345), -1); }},
        {"a pattern", "CPN T1V10??? = CP 500\n", 0,
         [] {
             // Each '?' stands for exactly one character: T1V1050 has two after T1V10 where the
             // pattern asks for three, so it stays unmapped.
             EXPECT_EQ(codePageNamed("T1V10500"), 500);
             EXPECT_EQ(codePageNamed("T1V10037"), 500);
             EXPECT_EQ(codePageNamed("T1V1050"), -1);
         }},
        {"plain names before patterns", "CPN T1V10??? = CP 500\nCPN T1V10500 = CP 37\n", 0,
         [] {
             // The exact name wins although its line comes after the pattern; T1V10850 has no line
             // of its own and falls back to the pattern's 500.
             EXPECT_EQ(codePageNamed("T1V10500"), 37);
             EXPECT_EQ(codePageNamed("T1V10850"), 500);
         }},
        {"a font by name", "FN C0H20000 = FGID 416 FW 144\nFN C0H30000 = FW 120 FGID 2\n", 0,
         [] {
             // FGID and FW may come in either order, and the result is still typeface first.
             EXPECT_EQ(fontNamed("C0H20000"), Pair(416, 144));
             EXPECT_EQ(fontNamed("C0H30000"), Pair(2, 120));
             EXPECT_EQ(fontNamed("C0H40000"), Pair(-1, -1));
         }},
        {"a word after the short form", "FN C0H20000 = FGID 416 bold\n", 1,
         [] { EXPECT_EQ(fontNamed("C0H20000"), Pair(-1, -1)); }},
        {"a comment after the short form", "FN C0H20000 = FGID 416 * courier\n", 0,
         [] { EXPECT_EQ(fontNamed("C0H20000"), Pair(416, -1)); }},
        {"typeface and width pairs", "FGID 416 = FGID 2\nFGID_FW 416 144 = FGID_FW 2304 120\n", 0,
         [] {
             // The line for typeface and width together wins over the earlier one for the typeface
             // alone. With width 120 only the latter fits, so the typeface becomes 2 and the width
             // is reported as -1, not mapped.
             EXPECT_EQ(font(416, 144), Pair(2304, 120));
             EXPECT_EQ(font(416, 120), Pair(2, -1));
             EXPECT_EQ(font(417, -1), Pair(-1, -1));
         }},
        {"the default GRID", "DEFAULT = GRID 01F401F4000000A0\n", 0,
         [] { EXPECT_EQ(grid(), (std::vector<std::int32_t>{500, 500, 0, 160})); }},
        {"a GRID of 15 digits", "DEFAULT = GRID 01F401F4000000A\n", 1,
         [] { EXPECT_EQ(grid(), (std::vector<std::int32_t>{-1, -1, -1, -1})); }},
        {"comments only", "* one\n*two\n", 0,
         [] {
             EXPECT_EQ(codePageOf(850), -1);
             EXPECT_EQ(fontNamed("C0H20000"), Pair(-1, -1));
             EXPECT_EQ(font(416, 144), Pair(-1, -1));
         }},
        {"an empty line does not warn, a line of blanks does", "\n  \t \nCP 1 = CP 2\n", 2,
         [] { EXPECT_EQ(codePageOf(1), 2); }},
        {"a 300-byte line reads as two", longLine + "CP 1 = CP 2\n", 2, [] { EXPECT_EQ(codePageOf(1), 2); }},
        {"the first of two entries counts", "CP 1 = CP 2\nCP 1 = CP 3\nbad line\nCP 4 = CP 5\n", 3,
         [] {
             EXPECT_EQ(codePageOf(1), 2);
             EXPECT_EQ(codePageOf(4), 5);
         }},
    };
    for (const Case& c : cases) {
        const std::string path = scratchPath("fontmap.flt");
        // The temporary stream is closed at the end of this statement, so the whole text is on
        // disk before the tables are built from it.
        std::ofstream(path, std::ios::binary) << c.text;
        FreshTables fresh(nullptr, path.c_str());
        EXPECT_FALSE(isError(fresh.status)) << c.what;
        if (c.warnedLine) {
            // A refused line is a warning: the status is not 0, yet isError is false and the
            // tables are usable.
            EXPECT_EQ(codeOf(fresh.status), 1027) << c.what;
            EXPECT_EQ(detailOf(fresh.status, 1027), c.warnedLine) << c.what;
        } else {
            EXPECT_EQ(fresh.status, 0u) << c.what;
        }
        // Has to run while `fresh` lives, since its destructor shuts the manager down and releases
        // the tables these lookups use.
        c.check();
    }
    FreshTables missing(nullptr, "/no/such/VEXAFONT.FLT");
    EXPECT_EQ(codeOf(missing.status), 515) << "a file that cannot be opened ends the start";
    EXPECT_FALSE(DSMgr::initialised());
}

// The characters a code set holds, as glibc converts its 256 bytes. glibc
// gives one code page's overline as U+203E and another's as U+00AF; the
// character sets know one character there.
std::set<std::uint32_t> repertoire(const char* codeSet)
{
    std::set<std::uint32_t> out;
    iconv_t cd = iconv_open("UTF-32LE", codeSet);
    // An unknown code set gives an empty result, which callers must tell apart from a real
    // mismatch: the test below asserts on the four it needs and skips the others.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return out;
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        std::uint32_t ch = 0;
        char* inp = &in;
        // UTF-32LE writes no byte order mark, so one character fills exactly these four bytes,
        // which a little-endian machine reads directly as the number.
        char* outp = reinterpret_cast<char*>(&ch);
        std::size_t inLeft = 1, outLeft = 4;
        // Puts the converter back in its initial state, so that a byte refused before cannot
        // affect this one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // Bytes without a character fail to convert and are left out, as are the control
        // characters below 0x20 and from 0x7F to 0x9F, so only graphic characters are compared.
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<std::size_t>(-1) && ch >= 0x20 &&
            !(ch >= 0x7F && ch < 0xA0))
            out.insert(ch == 0x203E ? 0xAF : ch);
    }
    iconv_close(cd);
    return out;
}

TEST(CodePageTables, CharacterSetsAgreeWithGlibcsCodeSets)
{
    // Code pages the table gives one character set hold the same graphic
    // characters; those it gives different sets do not.
    const auto ibm500 = repertoire("IBM500");
    const auto ibm037 = repertoire("IBM037");
    const auto ibm850 = repertoire("IBM850");
    const auto ibm437 = repertoire("IBM437");
    ASSERT_FALSE(ibm500.empty() || ibm037.empty() || ibm850.empty() || ibm437.empty()) << "glibc's IBM code sets";
    EXPECT_EQ(CharacterSetOfCodePage(500), 697);
    EXPECT_EQ(CharacterSetOfCodePage(37), 697);
    EXPECT_EQ(ibm500, ibm037);
    EXPECT_EQ(CharacterSetOfCodePage(850), 980);
    EXPECT_EQ(CharacterSetOfCodePage(437), 919);
    EXPECT_NE(ibm850, ibm437);
    EXPECT_NE(ibm850, ibm500);
    for (std::uint16_t cp : {273, 277, 278, 280, 284, 285, 297, 871, 1047}) {
        const auto set = repertoire(("IBM" + std::to_string(cp)).c_str());
        if (set.empty())
            continue;
        EXPECT_EQ(CharacterSetOfCodePage(cp), 697) << cp;
        EXPECT_EQ(set, ibm500) << cp << " holds the characters of 500";
    }
    struct Case {
        std::uint16_t codePage, characterSet;
    } rules[] = {{37, 697}, {273, 697}, {276, 277}, {385, 1145}, {1075, 1220}, {2106, 697}, {2050, 0},
                 {65535, 65535}, {1250, 697}, {1, 1}, {1303, 1453}};
    // The table does not only group pages: 1 and 65535 give their own number back, while 2050
    // gives 0.
    for (const Case& c : rules)
        EXPECT_EQ(CharacterSetOfCodePage(c.codePage), c.characterSet) << c.codePage;
}

TEST(CodePageTables, TheAsciiFamilyIsExactlyTheListedCodePages)
{
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> listed = {
        {301, 301},   {367, 367},   {371, 371},   {437, 437},   {813, 813},   {819, 819},   {850, 853},
        {855, 857},   {860, 866},   {868, 869},   {874, 874},   {876, 877},   {891, 891},   {895, 899},
        {903, 904},   {906, 907},   {909, 916},   {920, 920},   {926, 929},   {932, 932},   {934, 934},
        {936, 936},   {938, 938},   {942, 944},   {947, 951},   {1004, 1004}, {1006, 1006}, {1008, 1021},
        {1023, 1023}, {1029, 1029}, {1034, 1034}, {1036, 1036}, {1038, 1038}, {1040, 1044}, {1046, 1046},
        {1050, 1058}, {1086, 1086}, {1088, 1090}, {1092, 1092}, {1098, 1098}, {1100, 1109}, {1111, 1111},
        {1114, 1115}, {1251, 1251}, {1363, 1363}, {1380, 1381}, {1386, 1386}};
    std::uint32_t count = 0;
    // Runs past 65535 so that an argument cut to 16 bits would show: 65536 + 437 = 65973 would
    // then pass for 437.
    for (std::uint32_t cp = 0; cp < 70000; ++cp) {
        bool inList = false;
        for (auto [first, last] : listed)
            inList = inList || (cp >= first && cp <= last);
        EXPECT_EQ(IsKnownCodePage(cp), inList) << cp;
        count += inList;
    }
    // Checks the list itself as well, as both ends of a range count: 850 to 853 adds four.
    EXPECT_EQ(count, 120u);
    EXPECT_TRUE(IsKnownCodePage(1251));
    EXPECT_FALSE(IsKnownCodePage(1250));
    EXPECT_FALSE(IsKnownCodePage(1252));
}

TEST(FormatRecognition, HostileBytesNeitherCrashNorMoveTheSource)
{
    std::vector<Bytes> corpus;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_DS_SEEDS))
        corpus.push_back(slurp(entry.path().string()));
    // Also keeps the remainder by corpus.size() below from dividing by zero.
    ASSERT_FALSE(corpus.empty());
    // The fixed seed repeats the same numbers, but the directory's order is unspecified, so the
    // inputs built from them can differ between machines.
    std::mt19937 random(20261231);
    for (const Bytes& seed : corpus) {
        recogniseAnything(seed.data(), seed.size());
        readFontMapAnything(seed.data(), seed.size());
    }
    for (int i = 0; i < 2000; ++i) {
        Bytes input = corpus[random() % corpus.size()];
        // Changes one to six bytes. Odd rounds write any value; even rounds write 0xEE two times
        // in three and otherwise 0xD3, values that occur in MO:DCA field identifiers.
        for (int k = 0, n = 1 + int(random() % 6); k < n && !input.empty(); ++k)
            input[random() % input.size()] = std::uint8_t(i % 2 ? random() : (random() % 3 ? 0xEE : 0xD3));
        // One input in four is cut to a length from 0 to its full size, so empty input and fields
        // that stop halfway occur too.
        if (random() % 4 == 0)
            input.resize(random() % (input.size() + 1));
        // A moved source aborts the whole test program instead of failing one expectation.
        recogniseAnything(input.data(), input.size());
        if (i % 4 == 0)
            readFontMapAnything(input.data(), input.size());
    }
}

} // namespace
