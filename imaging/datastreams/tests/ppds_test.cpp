// Printer data and plain text read as pages of presentation text, and a
// document's text written back as plain text: the PTOCA bytes the
// converter writes, its fonts and printer commands, the option checks, the
// widths of the proportional faces against fontTools, the ready-text parser
// and the ASCII generator.

#include "imaging/datastreams/ascii/dsascii.h"
#include "imaging/datastreams/ppds/dsppds.h"
#include "imaging/datastreams/ppds/fontmetrics.h"
#include "imaging/datastreams/ppds/ppdsconv.h"
#include "imaging/datastreams/tests/dstesting.h"
#include "imaging/datastreams/tests/fuzz/textany.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/moparr.h"
#include "imaging/raster/ptx2asc.h"

#include <fstream>
#include <memory>
#include <random>
#include <sstream>

// A namespace of its own: the test sources are compiled in batches.
namespace ppdstest {

using namespace vexa;
using namespace vexa::test;

// Taking the left operand by value lets a chain such as prologue() + trn("A") + cs(0xD8) append
// piece after piece in writing order, while the named operands stay unchanged.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A literal passed here first becomes a std::string and so ends at its first zero byte. Input that
// contains a 0 is therefore built as Bytes{...} and joined with +.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The bytes as a whole file: a source that will not grow.
ByteSrc* whole(const Bytes& bytes)
{
    // The tests hand the source to a parser as a raw pointer and never delete it themselves.
    auto* source = new TrackedSrc(bytes, nullptr);
    source->setComplete();
    return source;
}

// A control sequence as the writer writes it: unchained, with its prefix.
Bytes cs(std::uint8_t type, std::initializer_list<std::uint8_t> parameters = {})
{
    // The length byte counts itself, the type and the parameters, but not the two prefix bytes:
    // cs(0xD8) is 2B D3 02 D8. It is one byte wide, so there is room for at most 253 parameters.
    Bytes b{0x2B, 0xD3, static_cast<std::uint8_t>(2 + parameters.size()), type};
    b.insert(b.end(), parameters);
    return b;
}
Bytes cs16(std::uint8_t type, int value)
{
    // Going through uint16_t gives negative moves their two's complement form, high byte first:
    // 480 becomes 01 E0, and -144 becomes FF 70.
    const auto v = static_cast<std::uint16_t>(value);
    return cs(type, {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}
Bytes trn(const std::string& characters)
{
    // Same length rule as in cs(): trn("A") is 2B D3 03 DA 41. Callers must split anything over
    // 253 characters into several runs themselves.
    Bytes b{0x2B, 0xD3, static_cast<std::uint8_t>(2 + characters.size()), 0xDA};
    return b + text(characters);
}

// The prologue of a text object with the printer's defaults.
Bytes prologue(int font = 16)
{
    // The tests compare bytes exactly, so this order matters: font, inline margin, baseline
    // increment, inline position, baseline position. Positions are in 1/1440 inch, so 360 is a
    // quarter inch and 240 is one line at six lines per inch.
    return cs(0xF0, {static_cast<std::uint8_t>(font)}) + cs16(0xC0, 360) + cs16(0xD0, 240) + cs16(0xC6, 360) +
           cs16(0xD2, 240);
}

// Rewinds first, so the same source can be read repeatedly with the same outcome. A read error
// ends the loop just as the end of the data does, so a caller sees it only as a shorter result.
Bytes bytesOf(ByteSrc& source)
{
    Bytes all;
    std::int32_t at = 0;
    source.seek(0, kSeekStart, at);
    std::uint8_t chunk[4096];
    for (;;) {
        std::int32_t got = 0;
        if (isError(source.read(chunk, sizeof chunk, got)) || got <= 0)
            break;
        all.insert(all.end(), chunk, chunk + got);
    }
    return all;
}

// What one pass over a pipe delivered, copied out so that it outlives the metaobjects. texts and
// fonts run in parallel: fonts[i] is the font list of texts[i]. types holds every metaobject in
// order, including the closing kMetaEnd.
struct Parsed {
    std::vector<std::uint32_t> types;
    std::vector<Bytes> texts;
    std::vector<std::vector<FontEntry>> fonts;
    std::vector<std::pair<std::int32_t, std::int32_t>> pageSizes;
    // The result of the final getNext; results before it are overwritten, warnings included.
    Error last = 0;
};

// Drains the pipe until kMetaEnd, an error or a null metaobject. Warnings do not stop it, because
// isError is false for them.
Parsed readAll(MOPipe& pipe)
{
    Parsed p;
    // The bound turns a pipe that never delivers its end into a failed comparison instead of a
    // hanging test.
    for (int guard = 0; guard < 10000; ++guard) {
        Metaobj* m = nullptr;
        p.last = pipe.getNext(m);
        if (isError(p.last) || !m) {
            break;
        }
        // Kept in a local because m is already deleted when the check for the end needs the type.
        const std::uint32_t type = m->queryType();
        p.types.push_back(type);
        if (type == kMetaText) {
            auto* t = static_cast<PTextMetaobj*>(m);
            p.texts.push_back(bytesOf(*t->text()));
            // Pushed even when the text has no font list, so that the indexes of fonts and texts
            // stay in step.
            std::vector<FontEntry> fonts;
            for (std::uint16_t k = 0; t->fonts() && k < t->fonts()->count(); ++k)
                fonts.push_back(*static_cast<FontEntry*>(t->fonts()->at(k)));
            p.fonts.push_back(fonts);
        }
        if (type == kMetaPage)
            p.pageSizes.emplace_back(static_cast<PageMetaobj*>(m)->page().width, static_cast<PageMetaobj*>(m)->page().height);
        // The caller owns what getNext hands out. Everything needed from it has been copied by
        // now, and the end metaobject is freed here too, before the loop is left.
        delete m;
        if (type == kMetaEnd)
            break;
    }
    return p;
}

// Null options select the printer's defaults, whose text begins with prologue(). With
// asciiDefaults() the left margin is 0 instead, so the opening bytes differ.
Parsed parsePpds(const Bytes& input, const TextFormatOptions* options = nullptr)
{
    DsPPDS parser(whole(input), options);
    EXPECT_EQ(parser.pendingError(), 0u);
    return readAll(parser);
}

TextFormatOptions asciiDefaults()
{
    return defaultTextOptions(437);
}

TEST(PpdsConversion, WritesThePtocaTheCommandsAskFor)
{
    struct Case {
        const char* what;
        Bytes input;
        Bytes expected;   // the page's text
    };
    const Bytes esc{0x1B};
    std::vector<Case> cases = {
        {"a character after the prologue", text("A"), prologue() + trn("A")},
        {"carriage return and line feed begin a line", text("A\r\nB"), prologue() + trn("A") + cs(0xD8) + trn("B")},
        {"a line feed alone moves the baseline only", text("A\nB"), prologue() + trn("A") + cs16(0xD2, 480) + trn("B")},
        {"with automatic line feed CR LF gives two lines", esc + text("51") + text("A\r\nB"),
         prologue() + trn("A") + cs(0xD8) + cs(0xD8) + trn("B")},
        {"ESC J moves by units of 1/216 inch, even below one", esc + text("J") + Bytes{10} + text("A"),
         prologue() + cs16(0xD2, 240 + 66) + trn("A")},
        {"the underline's rule covers what was underlined", esc + text("-1") + text("AB") + esc + text("-0") + text("C"),
         prologue() + cs16(0xE4, 288) + trn("ABC")},
        {"a backspace moves back a space", text("AB\b_"), prologue() + trn("AB") + cs16(0xC8, -144) + trn("_")},
        {"a tab goes to column 9", text("A\tB"), prologue() + trn("A") + cs16(0xC6, 9 * 144) + trn("B")},
        {"ESC 0 sets an eighth of an inch", esc + text("0A"), prologue() + cs16(0xD0, 180) + trn("A")},
        {"a 0x1A at the end is no character", text("AB\x1A"), prologue() + trn("AB")},
        {"a 0x1A elsewhere is", text("A\x1A" "B"), prologue() + trn("A\x1A" "B")},
        {"ESC \\ prints control bytes", esc + text("\\") + Bytes{2, 0, 0x0C, 0x0D} + text("A"),
         prologue() + trn("\x0C\x0D" "A")},
    };
    // The count is asserted before texts[0] is touched; a case that yields no page ends the test
    // with its description instead of indexing an empty vector.
    for (const Case& c : cases) {
        const Parsed p = parsePpds(c.input);
        ASSERT_EQ(p.texts.size(), 1u) << c.what;
        EXPECT_EQ(p.texts[0], c.expected) << c.what;
    }
}

TEST(PpdsConversion, StoresEachPageAsPageAreaTextAndEnd)
{
    const Parsed p = parsePpds(text("one\fthree"));
    // A page is closed by kMetaEndDocument as well, the same type that closes the document, so the
    // expected list has three of them for two pages.
    const std::vector<std::uint32_t> page = {kMetaPage, kMetaArea, kMetaText, kMetaEndDocument};
    std::vector<std::uint32_t> expected = {kMetaDocument};
    expected.insert(expected.end(), page.begin(), page.end());
    expected.insert(expected.end(), page.begin(), page.end());
    expected.push_back(kMetaEndDocument);   // the document closed
    expected.push_back(kMetaEnd);
    EXPECT_EQ(p.types, expected);
    ASSERT_FALSE(p.pageSizes.empty());
    // 8.5 by 11 inches in 1/1440 inch: 8.5 * 1440 = 12240 and 11 * 1440 = 15840.
    EXPECT_EQ(p.pageSizes.front(), std::make_pair(12240, 15840));
    ASSERT_EQ(p.fonts.size(), 2u);
    ASSERT_EQ(p.fonts[0].size(), 1u);
    // The local identifier is the one the 0xF0 sequence in prologue() names; if the two differed,
    // the text would refer to a font its list does not contain.
    EXPECT_EQ(p.fonts[0][0].localId, 16);
    EXPECT_EQ(p.fonts[0][0].typeface, 416);
    EXPECT_EQ(p.fonts[0][0].increment, 144);
    EXPECT_EQ(p.fonts[0][0].codePage, 437);

    // Form feeds on an empty page make no page; an empty input only the end.
    EXPECT_EQ(parsePpds(text("\f\f\fA")).texts.size(), 1u);
    const Parsed empty = parsePpds({});
    // Not even the document metaobject appears when there is nothing to print.
    EXPECT_EQ(empty.types, std::vector<std::uint32_t>{kMetaEnd});
}

TEST(PpdsConversion, LongRunsAndLinesBreakWhereThePageEnds)
{
    // 300 characters of 7 points on a wide page: TRN runs of at most 253.
    TextFormatOptions wide = asciiDefaults();
    // Both limits are raised together so that neither breaks the line: at 84 units each, 300
    // characters need 25200, well below 32000. Only the run limit is left to split the text.
    wide.pageWidth = wide.rightMargin = 32000;
    wide.characterWidth = 84;
    const Parsed runs = parsePpds(Bytes(300, 'x'), &wide);
    ASSERT_EQ(runs.texts.size(), 1u);
    const Bytes& t = runs.texts[0];
    std::vector<int> lengths;
    // A match skips the whole sequence, so that printed characters are not searched for prefixes.
    // With a length byte of 255 the sequence is 257 bytes: k grows by 256 here and by one more in
    // the loop header.
    for (std::size_t k = 0; k + 3 < t.size(); ++k)
        if (t[k] == 0x2B && t[k + 1] == 0xD3 && t[k + 3] == 0xDA) {
            lengths.push_back(t[k + 2]);
            k += t[k + 2] + 1;
        }
    // Length bytes include the two bytes of length and type: 253 + 2 and 47 + 2, together 300
    // characters.
    EXPECT_EQ(lengths, (std::vector<int>{255, 49}));

    // 200 characters read as "ASCII" without options: lines of 84, 84, 32.
    MOPipe* pipe = nullptr;
    const Str ascii("ASCII");
    ASSERT_EQ(BuiltinDsParse(whole(Bytes(200, 'y')), &ascii, nullptr, 0, &pipe), 0u);
    // The pipe that BuiltinDsParse returns belongs to the caller.
    std::unique_ptr<MOPipe> owned(pipe);
    const Parsed lines = readAll(*pipe);
    ASSERT_EQ(lines.texts.size(), 1u);
    // Spelled out instead of calling prologue(), because the margin and the starting inline
    // position are 0 here, not 360. The three runs add up to the 200 characters read.
    const Bytes expected = cs(0xF0, {16}) + cs16(0xC0, 0) + cs16(0xD0, 240) + cs16(0xC6, 0) + cs16(0xD2, 240) +
                           trn(std::string(84, 'y')) + cs(0xD8) + trn(std::string(84, 'y')) + cs(0xD8) +
                           trn(std::string(32, 'y'));
    EXPECT_EQ(lines.texts[0], expected);

    // 67 lines: the 67th opens the second page, the overflowing character first.
    std::string page;
    // A page holds 15840 / 240 = 66 lines. The 67th has k = 66 and so reads "L6", the text
    // expected at the head of the second page.
    for (int k = 0; k < 67; ++k)
        page += "L" + std::to_string(k % 10) + "\r\n";
    const TextFormatOptions a = asciiDefaults();
    const Parsed two = parsePpds(text(page), &a);
    ASSERT_EQ(two.texts.size(), 2u);
    const Bytes& second = two.texts[1];
    const Bytes head = cs(0xF0, {16}) + cs16(0xC0, 0) + cs16(0xD0, 240) + cs16(0xC6, 0) + cs16(0xD2, 240) + trn("L6");
    // The length is capped by std::min so that a page shorter than the head fails the comparison
    // instead of being read past its end.
    EXPECT_EQ(Bytes(second.begin(), second.begin() + std::min(second.size(), head.size())), head);
}

TEST(PpdsConversion, UnderlinedTextThatWrapsIsCoveredOnEveryLine)
{
    TextFormatOptions o = asciiDefaults();
    // 576 units hold exactly four characters of 144, so "abcdef" wraps into lines of four and two.
    o.rightMargin = 144 * 4;   // four characters a line
    const Parsed p = parsePpds(Bytes{0x1B, '-', 1} + text("abcdef"), &o);
    ASSERT_EQ(p.texts.size(), 1u);
    std::vector<int> rules;
    const Bytes& t = p.texts[0];
    for (std::size_t k = 0; k + 5 < t.size(); ++k)
        if (t[k] == 0x2B && t[k + 1] == 0xD3 && t[k + 3] == 0xE4)
            rules.push_back(static_cast<std::int16_t>(t[k + 4] << 8 | t[k + 5]));
    // The first line's four characters, the wrapped one, and the rest of the second line.
    ASSERT_GE(rules.size(), 2u);
    EXPECT_EQ(rules[0], 4 * 144);
    int covered = 0;
    // The second line may be covered by one rule or by several, so only their sum is fixed: 2 *
    // 144 = 288.
    for (std::size_t k = 1; k < rules.size(); ++k)
        covered += rules[k];
    EXPECT_EQ(covered, 2 * 144) << "the second line's rules cover its two characters";
}

TEST(PpdsConversion, NothingIsLostAtTheWindowsEdgesOrBeyondTheFirstBuffer)
{
    // Input that ends exactly where a window ends: its last bytes are converted too.
    Bytes exact;
    // Every 50th byte is a line feed, at indexes 49, 99 and so on, which makes 4096 / 50 = 81 of
    // them. The other 4015 bytes are printable and must all turn up in text runs.
    while (exact.size() < 4096)
        exact.push_back(exact.size() % 50 == 49 ? '\n' : static_cast<std::uint8_t>('a' + exact.size() % 26));
    exact.resize(4096);
    const Parsed p = parsePpds(exact);
    std::size_t printed = 0;
    for (const Bytes& t : p.texts)
        for (std::size_t k = 0; k + 3 < t.size(); ++k)
            if (t[k] == 0x2B && t[k + 1] == 0xD3 && t[k + 3] == 0xDA) {
                // The length byte counts itself and the type, hence the 2 taken off. The sum runs
                // over all pages, since 81 line feeds are more than one page holds.
                printed += t[k + 2] - 2u;
                k += t[k + 2] + 1;
            }
    EXPECT_EQ(printed, 4096u - 4096u / 50) << "every character of the input";

    // A page whose text outgrows the first buffer: a character struck over
    // in place 12,000 times, all on one page.
    Bytes overstrike;
    // Each backspace undoes the advance of its x, so neither the line nor the page ever fills. A
    // pair costs 5 bytes for the run and 6 for the move: 12000 * 11 = 132000 bytes, well over the
    // 66560 checked below.
    for (int k = 0; k < 12000; ++k)
        overstrike.insert(overstrike.end(), {'x', '\b'});
    const Parsed big = parsePpds(overstrike);
    ASSERT_EQ(big.texts.size(), 1u);
    EXPECT_GT(big.texts[0].size(), 66560u);
    std::size_t moves = 0;
    for (std::size_t k = 0; k + 3 < big.texts[0].size(); ++k)
        if (big.texts[0][k] == 0x2B && big.texts[0][k + 1] == 0xD3 && big.texts[0][k + 3] == 0xC8)
            ++moves;
    EXPECT_EQ(moves, 12000u);

    // A form length beyond the range of the positions is clamped, and said so.
    DsPPDS parser(whole(Bytes{0x1B, 'C', 0, 42, 'z'}), nullptr);
    Metaobj* m = nullptr;
    const Error e = parser.getNext(m);
    delete m;
    // 42 inches would be 42 * 1440 = 60480 units, more than a signed 16-bit position can hold. The
    // command still takes effect with the largest value, and the status reports the change.
    EXPECT_EQ(parser.converter()->pageLength(), 32767);
    EXPECT_EQ(detailOf(e, 1107), 221u);
}

TEST(PpdsCommands, FontsEmphasisAndSequences)
{
    // Returns the parser itself, not what was read, so that the tests can look at the state the
    // converter is left in after the whole input. The unique_ptr keeps it alive until the end of
    // the expression that asks.
    auto convert = [](const Bytes& input, const TextFormatOptions* options = nullptr) {
        auto parser = std::make_unique<DsPPDS>(whole(input), options);
        readAll(*parser);
        return parser;
    };
    // Emphasis nests: on, on, off keeps bold; a second off ends it.
    EXPECT_EQ(convert(text("\x1B" "E" "\x1B" "E" "\x1B" "F"))->converter()->fontIndex(), 14);
    // "\x1B" and "E" or "F" are separate literals because both letters are hex digits and would
    // otherwise join the escape.
    EXPECT_EQ(convert(text("\x1B" "E" "\x1B" "E" "\x1B" "F" "\x1B" "F"))->converter()->fontIndex(), 13);
    // Proportional spacing from Courier 10 bold with emphasis, and back.
    EXPECT_EQ(convert(text("\x1B:" "\x1B" "E" "\x1BP1"))->converter()->fontIndex(), 55);
    // ESC P 0 returns to the font that was in use before ESC P 1, emphasis included: 10, then 55,
    // then 10 again.
    EXPECT_EQ(convert(text("\x1B:" "\x1B" "E" "\x1BP1" "\x1BP0"))->converter()->fontIndex(), 10);
    EXPECT_EQ(convert(text("\x1BP0"))->converter()->fontIndex(), 13) << "no earlier ESC P 1";
    // ESC [ I: FGID 85 is Courier 10 whatever the size; 32773 at 240/20 points is Helvetica 12.
    const Bytes fgid85{0x1B, '[', 'I', 8, 0, 0, 85, 0, 99, 1, 0, 0, 0};
    // The count after the letter has its low byte first, {8, 0}, but the font identifier has its
    // high byte first, {0, 85}. The size of 99 must have no influence.
    EXPECT_EQ(convert(fgid85)->converter()->fontIndex(), 9);
    const Bytes fgid32773{0x1B, '[', 'I', 8, 0, 0x80, 0x05, 0, 240, 3, 0, 0, 0};
    // {0x80, 0x05} is 32773, and {0, 240} is the size, which gives 240 / 20 = 12 points.
    EXPECT_EQ(convert(fgid32773)->converter()->fontIndex(), 54);
    // The initial font from the options.
    TextFormatOptions o = asciiDefaults();
    o.fontFamily = kFontHelvetica;
    o.characterWidth = 80;
    EXPECT_EQ(convert({}, &o)->converter()->fontIndex(), 54);
    o.attributes = 1;
    EXPECT_EQ(convert({}, &o)->converter()->fontIndex(), 55);
    // Paper: A4 on a portrait page, exchanged on a landscape one.
    const Bytes a4{0x1B, '[', 'F', 4, 0, 0, 1, 0, 4};
    auto portrait = convert(a4);
    EXPECT_EQ(portrait->converter()->pageLength(), 16848);
    EXPECT_EQ(portrait->converter()->pageWidth(), 11908);
    // ESC [ \ with 180 as the vertical unit: ESC 3 n sets 8n.
    auto units = convert(Bytes{0x1B, '[', '\\', 4, 0, 0, 0, 180, 0, 0x1B, '3', 5});
    EXPECT_EQ(units->converter()->verticalUnit(), 180u);
    // At 180 units per inch one unit is 1440 / 180 = 8, so ESC 3 with 5 gives 5 * 8 = 40.
    EXPECT_EQ(units->converter()->lineSpacing(), 40);
    // The position stack: four pushes, then restore and pop.
    Bytes pushes;
    // Each push follows one more character, so the saved positions differ: 360 + 144 up to 360 + 4
    // * 144. A restore that took the wrong entry would show.
    for (int k = 0; k < 4; ++k)
        pushes = pushes + text("x") + Bytes{0x1B, '[', 'j', 1, 0, 0};
    auto stack = convert(pushes + text("yy") + Bytes{0x1B, '[', 'j', 1, 0, 3});
    EXPECT_EQ(stack->converter()->positionDepth(), 3);
    // The two characters after the last push had moved the position to 360 + 6 * 144; the restore
    // brings it back to the fourth entry and leaves three on the stack.
    EXPECT_EQ(stack->converter()->inlinePosition(), 360 + 4 * 144);
    // ESC [ K with identifier 6 alone: automatic line feed and font 13.
    auto initial = convert(Bytes{0x1B, '[', 'K', 1, 0, 6} + text("A\rB"));
    EXPECT_EQ(initial->converter()->fontIndex(), 13);
}

TEST(PpdsCommands, WarningsCarryTheirStatus)
{
    struct Case {
        const char* what;
        Bytes input;
        std::uint32_t status;
    };
    const std::vector<Case> cases = {
        {"a vertical tab stop out of order", Bytes{0x1B, 'B', 3, 2, 5, 0}, 14},
        {"28 horizontal tab stops", [] {
             Bytes b{0x1B, 'D'};
             // The stops rise from 2 to 56, so their order is correct and their number alone
             // causes the status. The 0 after them ends the list.
             for (int k = 1; k <= 28; ++k)
                 b.push_back(static_cast<std::uint8_t>(2 * k));
             b.push_back(0);
             return b;
         }(), 134},
        {"a backspace at the left margin", text("\b"), 214},
        {"an unknown print mode", Bytes{0x1B, 'I', 0x77}, 123},
        {"an unknown ESC [ command", Bytes{0x1B, '[', 'z', 0, 0}, 238},
        {"a form length of 43 inches", Bytes{0x1B, 'C', 0, 43}, 209},
        {"an empty position stack", Bytes{0x1B, '[', 'j', 1, 0, 3}, 218},
    };
    // Each command is followed by a printable character, and the warning is expected in the result
    // of the very first getNext.
    for (const Case& c : cases) {
        DsPPDS parser(whole(c.input + text("z")), nullptr);
        Metaobj* m = nullptr;
        const Error e = parser.getNext(m);
        delete m;
        // A warning is a non-zero result that still does not count as an error, so its status has
        // to be taken out with detailOf.
        EXPECT_FALSE(isError(e)) << c.what;
        EXPECT_EQ(detailOf(e, 1107), c.status) << c.what;
    }
    // A sequence longer than the window ends the parse.
    Bytes huge{0x1B, '=', 0x00, 0x20};
    // {0x00, 0x20} is the count 0x2000, low byte first, and all 8192 bytes are supplied. The parse
    // therefore ends because of the sequence's size, not because input is short.
    huge.resize(huge.size() + 0x2000, 'q');
    DsPPDS parser(whole(huge), nullptr);
    Metaobj* m = nullptr;
    const Error e = parser.getNext(m);
    delete m;
    EXPECT_TRUE(isError(e));
    EXPECT_EQ(codeOf(e), 1107);
    EXPECT_EQ(detailOf(e, 1107), 260);
}

TEST(PpdsOptions, ChecksAndCorrections)
{
    TextFormatOptions o = asciiDefaults();
    o.size = 51;
    DsPPDS shortBlock(whole({}), &o);
    // The options are checked in the constructor, so the error is there before anything has been
    // read.
    EXPECT_EQ(codeOf(shortBlock.pendingError()), 1109);
    EXPECT_EQ(detailOf(shortBlock.pendingError(), 1109), 1);

    o = asciiDefaults();
    o.pageWidth = 40000;
    o.fontFamily = 9;
    // Two rules are broken at once. Only one detail can be reported, yet both fields are
    // corrected: 40000 becomes 32767, and family 9 becomes 1.
    DsPPDS two(whole({}), &o);
    EXPECT_EQ(codeOf(two.pendingError()), 1109);
    EXPECT_EQ(detailOf(two.pendingError(), 1109), 9) << "the last rule broken";
    ASSERT_TRUE(two.options());
    EXPECT_EQ(two.options()->pageWidth, 32767u);
    EXPECT_EQ(two.options()->fontFamily, 1u);
}

TEST(PpdsParser, AnIncompleteSourceAnswers1105AndGoesOnWhenItGrows)
{
    auto* source = new NfyBufSrc();
    DsPPDS parser(source, nullptr);
    const std::string first = "Hello";
    auto* block = static_cast<char*>(vexamem_StringMemory(16, __LINE__, "test"));
    // Copied without a terminating zero; append is told the length.
    std::memcpy(block, first.data(), first.size());
    ASSERT_EQ(source->append(block, std::int32_t(first.size()), true), 0u);
    Metaobj* m = nullptr;
    Error e = parser.getNext(m);
    // The document metaobject may come first; the page waits for the rest.
    std::vector<std::uint32_t> types;
    // Takes whatever is already available until the parser answers with an error. m is reset
    // before every call so that a stale pointer is never deleted twice.
    while (!isError(e) && m) {
        types.push_back(m->queryType());
        delete m;
        m = nullptr;
        e = parser.getNext(m);
    }
    // Here 1105 means that more input is needed: the same parser is used again below and must
    // carry on where it stopped.
    EXPECT_EQ(codeOf(e), 1105);
    auto* more = static_cast<char*>(vexamem_StringMemory(16, __LINE__, "test"));
    std::memcpy(more, " world", 6);
    ASSERT_EQ(source->append(more, 6, true), 0u);
    // Without this the source would still count as growing, and readAll would stop at 1105 before
    // the page arrives.
    ASSERT_EQ(source->setComplete(), 0u);
    const Parsed rest = readAll(parser);
    ASSERT_EQ(rest.texts.size(), 1u);
    // One run for both blocks: the place where the input was split must leave no trace in the
    // text.
    EXPECT_EQ(rest.texts[0], prologue() + trn("Hello world"));
    EXPECT_EQ(rest.types.back(), kMetaEnd);
}

TEST(PpdsParser, ClonesShareOneConverter)
{
    DsPPDS parser(whole(text("a\fb\fc")), nullptr);
    // Cloned before anything is read. The original is then drained to its end, and the clone must
    // still begin at the first page, so the two keep separate reading positions.
    std::unique_ptr<MOPipe> clone(parser.clone());
    const Parsed first = readAll(parser);
    EXPECT_EQ(first.texts.size(), 3u);
    const Parsed second = readAll(*clone);
    EXPECT_EQ(second.texts, first.texts) << "the clone reads the stored pages";
}

TEST(PpdsFonts, WidthsAreTheLiberationFacesAdvancesAsFontToolsReadsThem)
{
    // A missing fontTools makes the test fail, not skip, so the widths cannot go unchecked
    // unnoticed.
    if (std::system("/usr/bin/python3 -c 'import fontTools' 2>/dev/null") != 0)
        GTEST_FAIL() << "python3-fonttools is not installed: run scripts/deps.sh";
    const std::string script = scratchPath("widths.py");
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before it is run. It scales each advance by 8 * points over the face's average width and
    // rounds halves up in integers; at 12 points, an advance equal to the average gives 96. Bytes
    // that cp1252 does not define take the width of .notdef.
    std::ofstream(script) << R"(import sys, subprocess
from fontTools.ttLib import TTFont
family, bold, italic, points = sys.argv[1], sys.argv[2] == '1', sys.argv[3] == '1', int(sys.argv[4])
pattern = family + (':bold' if bold else '') + (':italic' if italic else '')
path = subprocess.check_output(['fc-match', '-f', '%{file}', pattern]).decode()
font = TTFont(path)
cmap, hmtx, avg = font.getBestCmap(), font['hmtx'], font['OS/2'].xAvgCharWidth
w = 8 * points
out = []
for b in range(256):
    try:
        code = ord(bytes([b]).decode('cp1252'))
    except UnicodeDecodeError:
        code = None
    glyph = cmap.get(code, '.notdef') if code is not None else '.notdef'
    advance = hmtx[glyph][0]
    out.append(str((2 * advance * w + avg) // (2 * avg)))
print(' '.join(out))
)";
    struct Face {
        const char* face;
        const char* family;
    };
    for (const Face& f : {Face{"Helvetica", "Liberation Sans"}, Face{"Times New Roman", "Liberation Serif"},
                          Face{"Courier New", "Liberation Mono"}})
        for (int points : {10, 12})
            for (int style = 0; style < 4; ++style) {
                // style counts through the four combinations: bit 0 is bold, bit 1 italic.
                const bool bold = style & 1, italic = style & 2;
                FaceWidths ours;
                ASSERT_EQ(FontMetrics::system().widths(f.face, points, bold, italic, ours), 0) << f.face;
                EXPECT_EQ(ours.average, 8 * points);
                std::ostringstream command;
                // The family is quoted because its name contains a space. The flags print as 0 or
                // 1, which is what the script compares with.
                command << "/usr/bin/python3 " << script << " '" << f.family << "' " << bold << ' ' << italic << ' ' << points;
                FILE* pipe = ::popen(command.str().c_str(), "r");
                ASSERT_TRUE(pipe);
                std::string theirs;
                char chunk[512];
                while (std::fgets(chunk, sizeof chunk, pipe))
                    theirs += chunk;
                ::pclose(pipe);
                std::ostringstream mine;
                // Laid out as the script prints it, one space between numbers and none at the end,
                // so the two strings can be compared directly.
                for (int c = 0; c < 256; ++c)
                    mine << (c ? " " : "") << ours.widths[static_cast<std::size_t>(c)];
                EXPECT_EQ(mine.str() + "\n", theirs) << f.face << ' ' << points << ' ' << style;
            }
    FaceWidths none;
    // A family that is not known must be reported as such, not answered with the widths of a
    // substitute face.
    EXPECT_EQ(FontMetrics::system().widths("Garamond", 12, false, false, none), FontMetrics::kUnknownFamily);
}

TEST(PpdsFonts, ProportionalTextAdvancesByTheFacesWidths)
{
    // Helvetica 12: the line breaks where the measured widths say.
    TextFormatOptions o = asciiDefaults();
    o.fontFamily = kFontHelvetica;
    o.characterWidth = 80;
    o.rightMargin = o.pageWidth = 2000;
    auto parser = std::make_unique<DsPPDS>(whole(Bytes(60, 'i')), &o);
    const Parsed p = readAll(*parser);
    FaceWidths w;
    ASSERT_EQ(FontMetrics::system().widths("Helvetica", 12, false, false, w), 0);
    // Rounded down: a character that would cross the margin goes to the next line. The comparison
    // needs this to be at most 60, as the first run cannot be longer than the input.
    const int perLine = static_cast<int>(2000 / w.widths['i']);
    ASSERT_EQ(p.texts.size(), 1u);
    const Bytes& t = p.texts[0];
    std::size_t firstRun = 0;
    for (std::size_t k = 0; k + 3 < t.size(); ++k)
        if (t[k] == 0x2B && t[k + 1] == 0xD3 && t[k + 3] == 0xDA) {
            firstRun = t[k + 2] - 2u;
            break;
        }
    EXPECT_EQ(firstRun, static_cast<std::size_t>(perLine));
    ASSERT_EQ(p.fonts.size(), 1u);
    EXPECT_EQ(p.fonts[0][0].typeface, 2304);
}

TEST(AsciiFormat, ReadyTextAndTheGeneratorsRoundTrip)
{
    // All margins 0: the bytes are the text object's PTOCA as they stand.
    TextFormatOptions ready{};
    ready.size = kTextOptionsSize;
    ready.pageWidth = 12240;
    ready.pageLength = 15840;
    ready.fontFamily = kFontTimes;
    ready.attributes = 3;
    ready.characterWidth = 120;
    ready.codePage = 850;
    const Bytes ptoca = cs16(0xD2, 240) + trn("ready");
    MOPipe* pipe = nullptr;
    const Str ascii("ASCII");
    ASSERT_EQ(BuiltinDsParse(whole(ptoca), &ascii, &ready, 0, &pipe), 0u);
    std::unique_ptr<MOPipe> owned(pipe);
    const Parsed p = readAll(*pipe);
    // No document, page or area surrounds ready text; the pipe delivers the text object and the
    // end.
    EXPECT_EQ(p.types, (std::vector<std::uint32_t>{kMetaText, kMetaEnd}));
    ASSERT_EQ(p.texts.size(), 1u);
    EXPECT_EQ(p.texts[0], ptoca);
    ASSERT_EQ(p.fonts[0].size(), 1u);
    EXPECT_EQ(p.fonts[0][0].typeface, 2311) << "Times New Roman bold italic";
    EXPECT_EQ(p.fonts[0][0].attributes, 136);
    EXPECT_EQ(p.fonts[0][0].codePage, 850);

    // A text file in, through the converter and the generator, comes back
    // with the lines the layout gave it, CR LF between them.
    const std::string file = "First line\r\nSecond line\r\n\r\nFourth";
    MOPipe* read = nullptr;
    ASSERT_EQ(BuiltinDsParse(whole(text(file)), &ascii, nullptr, 0, &read), 0u);
    DsAscGen generator(read);
    ASSERT_EQ(generator.pendingError(), 0u);
    const Bytes out = bytesOf(generator);
    // The empty third line survives, and nothing is added after "Fourth", which had no line end in
    // the input.
    EXPECT_EQ(std::string(out.begin(), out.end()), file);
    std::int32_t at = 0;
    ASSERT_EQ(generator.seek(0, kSeekStart, at), 0u);
    EXPECT_EQ(bytesOf(generator), out) << "a replay gives the same bytes";
    // Starts at -1 so that the 0 expected below proves that the call set it.
    std::int32_t got = -1;
    char none[4];
    EXPECT_EQ(generator.read(none, 0, got), 0u);
    EXPECT_EQ(got, 0);
    // The generator can be rewound to its start, as above, but a jump to position 3 must be
    // refused.
    EXPECT_TRUE(isError(generator.seek(3, kSeekStart, at)));
}

TEST(AsciiFormat, DefaultLayoutForSingleAndDoubleByteKeyboards)
{
    // 437 is a single-byte code page and 932 a double-byte one. For the first, 240 is six lines
    // per inch and 144 is ten characters per inch.
    const TextFormatOptions single = defaultTextOptions(437), mixed = defaultTextOptions(932);
    EXPECT_EQ(single.lineSpacing, 240u);
    EXPECT_EQ(single.fontFamily, kFontCourier);
    EXPECT_EQ(single.characterWidth, 144u);
    EXPECT_EQ(mixed.lineSpacing, 260u);
    EXPECT_EQ(mixed.fontFamily, kFontDoubleByte);
    EXPECT_EQ(mixed.characterWidth, 240u);
}

TEST(PpdsParser, HostileBytesEndCleanly)
{
    std::vector<Bytes> seeds;
    // The order in which a directory is listed is unspecified, so which seed gets which edits can
    // differ between machines.
    for (const auto& entry : std::filesystem::directory_iterator(QAN_TEXT_SEEDS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Also protects the modulo by seeds.size() below from an empty directory.
    ASSERT_GE(seeds.size(), 5u);
    // A fixed seed gives the same sequence of random numbers on every run.
    std::mt19937 random(20261231);
    for (int round = 0; round < 1200; ++round) {
        Bytes input = seeds[static_cast<std::size_t>(round) % seeds.size()];
        // The first rounds pass each seed through unchanged; later ones make one to eight edits.
        const int edits = round < static_cast<int>(seeds.size()) ? 0 : 1 + static_cast<int>(random() % 8);
        for (int k = 0; k < edits; ++k) {
            // Drawn anew for every edit because insertions and deletions change the size. An empty
            // input yields 0, which is a valid place to insert, while the other two edits are
            // skipped.
            const std::size_t at = input.empty() ? 0 : random() % input.size();
            switch (random() % 3) {
            case 0: if (!input.empty()) input[at] = static_cast<std::uint8_t>(random()); break;
            case 1: input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random())); break;
            default: if (!input.empty()) input.erase(input.begin() + static_cast<std::ptrdiff_t>(at)); break;
            }
        }
        // Nothing is compared: the round passes if the call returns.
        readTextAnything(input.data(), input.size());
    }
}

} // namespace ppdstest
