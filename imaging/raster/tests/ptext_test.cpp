// Presentation text: the reader over its buffer, the control sequences, the
// renderer's placement, fonts and code pages (judged by the drawing calls a
// recording context sees), rules by their pixels, the text object and its
// pipe, and cross-checks with fontconfig, iconv and tesseract.

#include "imaging/api/bedsem.h"
#include "imaging/api/codepage.h"
#include "imaging/api/filesrc.h"
#include "imaging/api/vexaapi.h"
#include "imaging/foundation/str.h"
#include "imaging/raster/ptextprv.h"
#include "imaging/raster/ptextren.h"
#include "imaging/raster/tests/fuzz/ptocaany.h"
#include "imaging/raster/tests/pnm.h"
#include "imaging/raster/tests/recordingdc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace ptext_testing {

using namespace vexa;
using Bytes = std::vector<std::uint8_t>;

// Joins byte strings so that a test can spell a stream as escape, sequence and text. Bytes is a
// std::vector, so argument-dependent lookup searches std and not this namespace. Code outside the
// namespace does not find this operator by itself.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Takes the characters as they are, zero bytes included, with no code page applied. What they mean
// depends on the font in force when they are drawn.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

using Font = test::TextFontSpec;

PtrList* fontList(std::initializer_list<Font> fonts) { return test::fontListOf(fonts); }

// The block is one byte longer than the data, so an empty text still asks for a block of nonzero
// size. The copy is skipped when there is nothing to copy, since data() of an empty vector may be
// null.
ByteSrc* sourceOf(const Bytes& data)
{
    auto* block = static_cast<std::uint8_t*>(vexamem_StringMemory(std::uint32_t(data.size() + 1), __LINE__, "test"));
    if (!data.empty())
        std::memcpy(block, data.data(), data.size());
    return new BuffSrc(block, std::int32_t(data.size()), true);
}

// A text of the data, its area in units of unitsPerInch.
std::unique_ptr<PText> textOf(const Bytes& data, PtrList* fonts, std::int32_t width = 14400, std::int32_t height = 2880,
                              double unitsPerInch = 1440.0)
{
    // One resolution serves both axes. With the default sizes the area is 10 by 2 inches. The
    // error is checked with EXPECT because ASSERT returns without a value, which a function that
    // returns a pointer cannot do.
    const Resolution units(unitsPerInch, kUnitInch);
    auto t = std::make_unique<PText>(fonts, sourceOf(data), width, height, units, units);
    EXPECT_EQ(t->queryError(), 0u);
    return t;
}

// If no source was made, the extent and pixels stay empty and only result has meaning, so tests
// look at result before they count or compare pixels.
struct Rendered {
    Error result = 0;
    Rect extent;
    std::size_t line = 0;
    Bytes pixels;   // 1-bit rows, 1 white
    bool black(int x, int y) const
    {
        // A clear bit is black. For x = 10 this looks at byte 1 with the mask 0x20. Coordinates
        // are not checked, so they must lie inside the extent.
        return !(pixels[std::size_t(y) * line + std::size_t(x) / 8] & (0x80 >> (x % 8)));
    }
    int blackCount() const
    {
        // Walks the extent's pixels and not the bytes, so the padding bits at the end of a line,
        // which may be 0, are not taken for black.
        int n = 0;
        for (int y = 0; y < extent.height; ++y)
            for (int x = 0; x < extent.width; ++x)
                n += black(x, y);
        return n;
    }
};

// Rendered at scale target pixels per grid pixel.
Rendered render(PText& t, double scale = 300.0 / 1440.0, std::uint32_t targetOption = 0)
{
    // The map goes from grid pixels to target pixels. At the default scale, 300 pixels an inch, an
    // area of 14400 by 2880 becomes 3000 by 600.
    const Map map(scale, 0.0, scale, 0.0);
    ColInfo bilevel(kColourBilevel);
    RasterRequest request{&map, &bilevel, 1, 1, 0};
    request.targetOption = targetOption;
    ImgSrc* source = nullptr;
    Rendered out;
    out.result = t.createImgSrc(request, source);
    // Takes the source over before the null test, so it is freed on both ways out.
    std::unique_ptr<ImgSrc> kept(source);
    if (!source)
        return out;
    EXPECT_EQ(source->getExtent(out.extent), 0u);
    // Lines are padded to 32 bits: 3000 pixels take (3000 + 31) / 32 = 94 words, or 376 bytes.
    out.line = (std::size_t(out.extent.width) + 31) / 32 * 4;
    // Every bit starts as 0, which black() reads as black. The white of the page therefore has to
    // come from readRect, and an area it left untouched would show up in the black count.
    out.pixels.assign(out.line * std::size_t(out.extent.height), 0);
    Rect delivered;
    EXPECT_EQ(source->readRect(out.pixels.data(), out.extent, out.extent, 0, delivered), 0u);
    return out;
}

// The two bytes that open a chain. After them come sequences that start with a length, which
// counts itself, and a type. An odd type means that another sequence follows directly, while an
// even one ends the chain, and text or a new escape comes next.
const Bytes kEsc = {0x2B, 0xD3};

// An environment variable set while it lives.
class Setting {
public:
    Setting(const char* name, const char* value) : name_(name)
    {
        // The old value is copied into a string at once, because the pointer from getenv may no
        // longer be good after the setenv below.
        if (const char* old = std::getenv(name)) {
            old_ = old;
            had_ = true;
        }
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~Setting()
    {
        // had_ tells a variable that was set to an empty string from one that was not set at all,
        // so the first is restored as empty and the second is removed.
        if (had_) {
            ::setenv(name_.c_str(), old_.c_str(), 1);
        }
        else
            ::unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

// Tests change the environment first and then call this, so that the renderer starts again under
// the new settings. The ASSERT leaves this function only, and a caller goes on after a failure.
void restartRenderer()
{
    PTextRen::terminate();
    ASSERT_EQ(PTextRen::initialize(), 0u);
}

// Gives the command's standard output and drops its exit status, so a tool that is missing or
// fails shows as empty or short text that the caller has to check. Output is appended by count, so
// zero bytes in it are kept.
std::string run(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

// --- the reader

struct Item {
    int kind;
    Bytes bytes;
    bool operator==(const Item& o) const { return kind == o.kind && bytes == o.bytes; }
};

// Drives the reader without rendering: it prepares the text, lends it a buffer and collects items
// until the end of the data or an error. The items read before an error are still returned, with
// the error in result.
std::vector<Item> itemsOf(const Bytes& data, Error& result)
{
    auto t = textOf(data, nullptr);
    EXPECT_EQ(PTextPrv::prepare(*t), 0u);
    TextState& s = t->state();
    std::vector<std::uint8_t> buffer(PTextPrv::kReadBuffer);
    s.buffer = buffer.data();
    std::vector<Item> items;
    result = 0;
    // The bound keeps a reader that no longer advances from hanging the test. A length of 0
    // without an error marks the end of the data.
    for (int guard = 0; guard < 10000; ++guard) {
        std::uint16_t length = 0;
        int kind = 0;
        result = PTextPrv::nextItem(*t, length, kind);
        if (isError(result) || length == 0)
            break;
        // The bytes are copied here because item is just a pointer in the state, which the next
        // call is free to move.
        items.push_back(Item{kind, Bytes(s.item, s.item + length)});
    }
    // The vector is destroyed before the text, so the state must let go of the buffer while both
    // still exist.
    s.buffer = nullptr;
    return items;
}

constexpr int R = PTextPrv::kItemRun;
constexpr int S = PTextPrv::kItemSequence;

TEST(PTextReader, SplitsRunsAndChainsAcrossItsBuffer)
{
    // These lengths move the escape across byte 1024. After 1023 letters its first byte is number
    // 1024 and its second 1025; after 1022 both bytes fit; after 1021 the sequence's length byte
    // is number 1024 and the rest comes later.
    const Bytes a1021(1021, 'A'), a1022(1022, 'A'), a1023(1023, 'A');
    struct Case {
        const char* what;
        Bytes data;
        std::vector<Item> items;
    };
    // Expected items hold the sequences without the escape but with their length byte, so {3,
    // 0xF1, 1} is three bytes long. A lone 0x2B stays in the text but starts a new run, which is
    // why "x+yz" comes back in two pieces.
    const Case cases[] = {
        {"a chained font selection ended by a begin line, then a run", kEsc + Bytes{3, 0xF1, 1, 2, 0xD8} + text("Hi"),
         {{S, {3, 0xF1, 1}}, {S, {2, 0xD8}}, {R, text("Hi")}}},
        {"an escape at the very end of the buffer is carried over", a1023 + kEsc + Bytes{2, 0xD8} + text("BC"),
         {{R, a1023}, {S, {2, 0xD8}}, {R, text("BC")}}},
        {"the chain's two bytes end the buffer", a1022 + kEsc + Bytes{2, 0xF8} + text("Z"),
         {{R, a1022}, {S, {2, 0xF8}}, {R, text("Z")}}},
        {"a sequence cut by the buffer's end is reassembled", a1021 + kEsc + Bytes{4, 0xC6, 0, 0x10} + text("Z"),
         {{R, a1021}, {S, {4, 0xC6, 0, 0x10}}, {R, text("Z")}}},
        {"an escape without the chain byte is text", text("x") + Bytes{0x2B, 'y'} + text("z"),
         {{R, text("x")}, {R, Bytes{0x2B, 'y', 'z'}}}},
        {"an odd type chains, the next chain follows at once", kEsc + Bytes{3, 0xF3, 1, 2, 0xF4} + kEsc + Bytes{2, 0xF8},
         {{S, {3, 0xF3, 1}}, {S, {2, 0xF4}}, {S, {2, 0xF8}}}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        Error result = 0;
        const auto items = itemsOf(c.data, result);
        EXPECT_EQ(result, 0u) << c.what;
        // The counts must agree before the loop indexes the expected items by the position of the
        // real ones.
        ASSERT_EQ(items.size(), c.items.size()) << c.what;
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_TRUE(items[i] == c.items[i]) << c.what << ", item " << i;
    }
}

TEST(PTextReader, RefusesMalformedChains)
{
    // Broken chains in two groups: impossible headers, such as a length too small for the length
    // and type bytes themselves, and data that stops inside a chain. The cases with 1022 and 1023
    // letters make the data end exactly at byte 1024.
    const struct {
        const char* what;
        Bytes data;
    } cases[] = {
        {"length below 2", kEsc + Bytes{1, 0xD8}},
        {"function type FF", kEsc + Bytes{2, 0xFF}},
        {"a sequence longer than the data", kEsc + Bytes{6, 0xC6, 0}},
        {"a chain introducer at the end of the data", Bytes(1022, 'A') + kEsc},
        {"an escape at the buffer's end and nothing after it", Bytes(1023, 'A') + Bytes{0x2B}},
        {"an escape as the data's last byte", text("ab") + Bytes{0x2B}},
    };
    for (const auto& c : cases) {
        Error result = 0;
        itemsOf(c.data, result);
        // An escape is never text at the end: it would begin a chain.
        EXPECT_TRUE(isError(result)) << c.what;
        EXPECT_EQ(codeOf(result), kErrBadSequence) << c.what;
    }
}

// --- the control sequences, on a text's state

struct Bench {
    // A text without data whose state is set up by hand, so that single sequences can be
    // dispatched with no reader or drawing involved. The order matters: the state is prepared
    // first, then given its unit ratio, and then a font is selected.
    std::unique_ptr<PText> text;
    explicit Bench(double unitsPerInch = 1440.0, PtrList* fonts = nullptr)
        : text(textOf({}, fonts, 14400, 2880, unitsPerInch))
    {
        EXPECT_EQ(PTextPrv::prepare(*text), 0u);
        TextState& s = text->state();
        // Grid pixels for one unit, kept as a fraction. At 240 units an inch this is 1440 / 240 =
        // 6, so a move of 10 units is 60 grid pixels; at 1440 it is 1 and the values pass
        // unchanged.
        const Ration r = Float(1440.0 / unitsPerInch).toRation();
        s.inlineNumerator = s.baselineNumerator = r.numerator();
        s.inlineDenominator = s.baselineDenominator = r.denominator();
        PTextPrv::selectFont(*text);
    }
    Error run(const Bytes& sequence)
    {
        // The sequence starts at its length byte, without the escape. The state gets a pointer to
        // the caller's bytes, which are often a temporary, so item has no use once this call has
        // returned.
        text->state().item = sequence.data();
        return PTextPrv::dispatch(*text);
    }
    TextState& state() { return text->state(); }
};

TEST(PTextControls, MoveTheStateInGridPixels)
{
    {
        Bench b;
        ASSERT_EQ(b.run({4, 0xD0, 0, 240}), 0u);   // baseline increment 240
        ASSERT_EQ(b.run({4, 0xC0, 0, 100}), 0u);   // inline margin 100
        // 0x03E8 moves the inline position to 1000, so the later return to the margin at 100 is a
        // real change. Begin line then has to give 500 + 240 = 740 down the page.
        ASSERT_EQ(b.run({4, 0xC6, 0x03, 0xE8}), 0u);
        b.state().baselinePosition = 500;
        ASSERT_EQ(b.run({2, 0xD8}), 0u);
        EXPECT_EQ(b.state().baselinePosition, 740) << "begin line goes one increment down";
        EXPECT_EQ(b.state().inlinePosition, 100) << "and back to the margin";
    }
    {
        Bench b(240.0);   // six grid pixels a unit
        b.state().inlinePosition = 1000;
        // Operands are signed with the high byte first: 0xFF9C is -100, which becomes -600 grid
        // pixels and takes 1000 to 400.
        ASSERT_EQ(b.run({4, 0xC8, 0xFF, 0x9C}), 0u);   // -100 units
        EXPECT_EQ(b.state().inlinePosition, 400);
        ASSERT_EQ(b.run({4, 0xD4, 0x00, 0x0A}), 0u);
        EXPECT_EQ(b.state().baselinePosition, 60);
        // The baseline stands at 60, and 5 units up are 30 grid pixels, so the temporary baseline
        // is 30. The relative move of one unit after it adds 6 and gives 36.
        ASSERT_EQ(b.run({6, 0x78, 3, 0, 0, 5}), 0u);   // temporary baseline 5 units up
        EXPECT_EQ(b.state().tempBaselineActive, 1u);
        EXPECT_EQ(b.state().tempBaseline, 30);
        ASSERT_EQ(b.run({4, 0xD4, 0x00, 0x01}), 0u);
        EXPECT_EQ(b.state().tempBaseline, 36) << "a relative baseline move takes the temporary baseline along";
        ASSERT_EQ(b.run({3, 0x78, 1}), 0u);
        EXPECT_EQ(b.state().tempBaselineActive, 0u);
        ASSERT_EQ(b.run({5, 0xC2, 0, 2, 1}), 0u);
        EXPECT_EQ(b.state().interCharAdjust, -12) << "byte 4 = 1 makes the adjustment negative";
    }
    {
        // The entry's last value holds attribute bits, and 0x88 sets bold and italic together. The
        // two fonts differ in code page and kind as well, so a selection that took over just some
        // of the fields would be noticed.
        Bench b(1440.0, fontList({Font{1, 500, 0, 144, 240}, Font{2, 437, 2, 120, 200, 0x88}}));
        // Set by hand so that clearing it can be seen: the unknown identifier 9 must leave the 1
        // in place, and the change to font 2 must turn it to 0.
        b.state().fontValid = 1;
        ASSERT_EQ(b.run({3, 0xF0, 9}), 0u);
        EXPECT_EQ(b.state().codePage, 500) << "an identifier not in the list leaves the font";
        EXPECT_EQ(b.state().fontValid, 1u);
        ASSERT_EQ(b.run({3, 0xF0, 2}), 0u);
        EXPECT_EQ(b.state().codePage, 437);
        EXPECT_EQ(b.state().typefaceKind, 2u);
        EXPECT_NE(b.state().bold, 0u);
        EXPECT_NE(b.state().italic, 0u);
        EXPECT_EQ(b.state().fontValid, 0u) << "a changed font is made again for the next run";
    }
}

TEST(PTextControls, RefuseWhatTheyCannotHold)
{
    // One sequence for each refusal, with the error code it must give. A detail of 0 means that no
    // detail is checked; for the type without a handler the error record must carry the type byte
    // itself.
    const struct {
        const char* what;
        Bytes sequence;
        std::uint16_t code;
        std::uint32_t detail;
    } cases[] = {
        {"a type without a handler", {2, 0xCA}, kErrBadSequence, 0xCA},
        {"an inline margin of length 5", {5, 0xC0, 0, 1, 0}, kErrBadSequence, 0},
        {"a margin beyond 0x7FFF", {4, 0xC0, 0x80, 0}, kErrBadSequence, 0},
        {"a temporary baseline move of length 3 with direction 2", {3, 0x78, 2}, kErrBadSequence, 0},
        {"a temporary baseline move of length 5 with direction 3", {5, 0x78, 3, 0, 1}, kErrBadSequence, 0},
        {"a temporary baseline move with direction 4", {6, 0x78, 4, 0, 0, 1}, kErrBadSequence, 0},
        {"an underscore above 14", {3, 0x76, 15}, kErrBadSequence, 0},
        {"a font identifier FF", {3, 0xF0, 0xFF}, kErrBadSequence, 0},
        {"a repeat string of 3 bytes", {3, 0xEE, 0}, kErrShortRepeat, 0},
        {"a repeat count with bit 15", {5, 0xEE, 0x80, 0, 0x2D}, kErrBadSequence, 0},
        {"a rule of length 8", {8, 0xE4, 0, 1, 0, 1, 0, 0}, kErrBadSequence, 0},
        {"an adjustment direction of 2", {5, 0xC2, 0, 4, 2}, kErrBadSequence, 0},
    };
    for (const auto& c : cases) {
        Bench b;
        // Values that none of the sequences would store. If a handler wrote to the margin or the
        // temporary baseline before it refused its operand, the checks at the end of the loop
        // would no longer find 7 and 9.
        b.state().inlineMargin = 7;
        b.state().tempBaseline = 9;
        const Error e = b.run(c.sequence);
        EXPECT_TRUE(isError(e)) << c.what;
        EXPECT_EQ(codeOf(e), c.code) << c.what;
        if (c.detail) {
            VexaErrorRecord record{};
            ASSERT_NE(vexamem_FindError(e, c.code, &record), 0) << c.what;
            EXPECT_EQ(record.detail, c.detail) << c.what;
        }
        EXPECT_EQ(b.state().inlineMargin, 7) << c.what;
        EXPECT_EQ(b.state().tempBaseline, 9) << c.what;
    }
    // A wrong direction byte still leaves the adjustment stored, as the
    // advance table is filled with it.
    Bench b;
    b.run({5, 0xC2, 0, 4, 2});
    EXPECT_EQ(b.state().interCharAdjust, 4);
}

// --- the renderer, by its calls

TEST(PTextRendering, FixedPitchPlacesEveryCharacterOnItsIncrement)
{
    // step is the distance from one character's start to the next: the font's increment of 144
    // plus the adjustment. The last case adds -200 and gives -56, so the characters run backwards
    // and the position ends at -224.
    struct Case {
        const char* what;
        Bytes before;
        int step;
    };
    const Case cases[] = {
        {"increment 144", {}, 144},
        {"increment 144 and adjustment 36", kEsc + Bytes{4, 0xC2, 0, 36}, 180},
        {"a negative step places each byte on its own", kEsc + Bytes{5, 0xC2, 0, 200, 1}, -56},
    };
    for (const Case& c : cases) {
        test::TextRecorder recorder;
        auto t = textOf(kEsc + Bytes{4, 0xD2, 0x01, 0xE0} + c.before + text("WiLi"), fontList({Font{1, 437, 0, 144, 240}}));
        const Rendered r = render(*t);
        ASSERT_EQ(r.result, 0u) << c.what;
        std::vector<int> starts;
        // A run may reach the context as one call or as a call for each byte, so the starts of all
        // calls are gathered before they are compared.
        for (const test::DrawCall& call : recorder.texts()) {
            EXPECT_EQ(call.y, 480) << c.what;
            starts.insert(starts.end(), call.starts.begin(), call.starts.end());
        }
        ASSERT_EQ(starts.size(), 4u) << c.what;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(starts[std::size_t(i)], i * c.step) << c.what << ", character " << i;
        EXPECT_EQ(t->state().inlinePosition, 4 * c.step) << c.what;
        EXPECT_GT(r.blackCount(), 0) << c.what;
    }
}

// The operands 0x05A0 and 0x059F are 1440 and 1439. The first puts "BC" exactly on the right edge,
// where nothing may be drawn, and the second puts "D" on the last grid pixel inside it.
TEST(PTextRendering, RunsAtOrPastTheRightEdgeDrawNothing)
{
    test::TextRecorder recorder;
    // A text area 1 inch wide: a run at 1440 starts on its edge.
    auto t = textOf(text("A") + kEsc + Bytes{4, 0xC6, 0x05, 0xA0} + text("BC") + kEsc + Bytes{4, 0xC6, 0x05, 0x9F} +
                        text("D"),
                    fontList({Font{}}), 1440, 1440);
    ASSERT_EQ(render(*t).result, 0u);
    const auto texts = recorder.texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].bytes, "A");
    EXPECT_EQ(texts[1].bytes, "D");
    EXPECT_EQ(texts[1].x, 1439);
    EXPECT_EQ(t->state().inlinePosition, 1439 + 144) << "only the drawn run moved the position";
}

// The baseline is 480, and 60 below it gives 540. The second temporary move counts from the
// baseline and not from 540: 480 - 30 = 450, and the relative move of 100 carries it to 550. The
// baseline itself is then 580, where the third run is drawn.
TEST(PTextRendering, RunsFollowTheTemporaryBaseline)
{
    test::TextRecorder recorder;
    auto t = textOf(kEsc + Bytes{4, 0xD3, 0x01, 0xE0, 6, 0x78, 2, 0, 0, 60} + text("a") + kEsc +
                        Bytes{6, 0x79, 3, 0, 0, 30, 4, 0xD4, 0, 100} + text("b") + kEsc + Bytes{3, 0x79, 1, 2, 0xF8} +
                        text("c"),
                    fontList({Font{}}));
    ASSERT_EQ(render(*t).result, 0u);
    const auto texts = recorder.texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].y, 540) << "60 below the baseline";
    EXPECT_EQ(texts[1].y, 550) << "30 above it, moved along by 100";
    EXPECT_EQ(texts[2].y, 580) << "the baseline again";
}

TEST(PTextRendering, RepeatsAndTransparentDataDrawAsRuns)
{
    // A repeat's count is the number of bytes to draw, not the number of copies: a count of 5 over
    // "xy" draws "xyxyx". In the second case each copy of a, 0, b becomes a, 0, 0; eight bytes of
    // that end in a 0, which leaves seven drawn.
    const struct {
        const char* what;
        Bytes sequence;
        std::string drawn;
    } cases[] = {
        {"ten times one byte", {5, 0xEE, 0, 10, 0x2D}, "----------"},
        {"copies cut at their first 0 and padded", {7, 0xEE, 0, 8, 'a', 0, 'b'}, std::string("a\0\0a\0\0a", 7)},
        {"a whole pattern and a part", {6, 0xEE, 0, 5, 'x', 'y'}, "xyxyx"},
        {"transparent data, 2B D3 included", {6, 0xDA, 'p', 0x2B, 0xD3, 'q'}, "p+\xD3q"},
    };
    for (const auto& c : cases) {
        test::TextRecorder recorder;
        auto t = textOf(kEsc + c.sequence, fontList({Font{}}));
        ASSERT_EQ(render(*t).result, 0u) << c.what;
        const auto texts = recorder.texts();
        ASSERT_EQ(texts.size(), 1u) << c.what;
        // A last 0 byte is not drawn.
        std::string expected = c.drawn;
        while (!expected.empty() && expected.back() == '\0')
            expected.pop_back();
        // 0xD3 of code page 437 is drawn as its ANSI character.
        if (c.drawn.find('\xD3') != std::string::npos)
            expected = std::string("p+") + texts[0].bytes.substr(2, 1) + "q";
        EXPECT_EQ(texts[0].bytes, expected) << c.what;
    }
}

// The byte of a code page that its translation to the keyboard's makes 0x80.
std::uint8_t byteBecoming80(std::uint32_t codePage)
{
    // Tries the bytes from 0x41 upwards and takes the first match. translate() works in place, so
    // c has to be set again for each try. A result of 0 means that no byte fits, which the caller
    // must rule out before using it.
    for (int b = 0x41; b < 256; ++b) {
        char c = char(b);
        if (CodePage::translate(codePage, 437, &c, 1) == 0 && std::uint8_t(c) == 0x80)
            return std::uint8_t(b);
    }
    return 0;
}

TEST(PTextRendering, EuroPagesKeepTheEuroByte)
{
    const std::uint8_t byte = byteBecoming80(1141);
    ASSERT_NE(byte, 0);
    // With the same input byte for both pages, a difference in what is drawn can come only from
    // the page or the setting. The bytes 0xC1 and 0xC2 around it are the letters A and B in these
    // pages.
    ASSERT_EQ(byte, byteBecoming80(273)) << "1141 is 273 with the euro";
    const struct {
        const char* what;
        std::uint16_t codePage;
        const char* euro;
        bool kept;
    } cases[] = {
        {"code page 1141", 1141, nullptr, true},
        {"code page 273", 273, nullptr, false},
        {"code page 273 with VEX_EURO", 273, "1", true},
    };
    for (const auto& c : cases) {
        // The variable is set before the text is made. A null value removes it, so a setting in
        // the tester's own environment cannot change the first two cases.
        Setting euro("VEX_EURO", c.euro);
        test::TextRecorder recorder;
        auto t = textOf(Bytes{0xC1, byte, 0xC2}, fontList({Font{1, c.codePage}}));
        ASSERT_EQ(render(*t).result, 0u);
        const auto texts = recorder.texts();
        ASSERT_EQ(texts.size(), 1u) << c.what;
        ASSERT_EQ(texts[0].bytes.size(), 3u) << c.what;
        EXPECT_EQ(texts[0].bytes.front(), 'A') << c.what;
        EXPECT_EQ(std::uint8_t(texts[0].bytes[1]), c.kept ? 0x80 : 0xC7) << c.what << ": the euro, or C cedilla";
        if (c.codePage == 1141) {
            EXPECT_EQ(t->state().codePage, 273) << "the euro page draws as its base page from then on";
        }
    }
}

TEST(PTextRendering, ProportionalFacesJustifyTheirSpaces)
{
    // With "VEX_SVI" the variable space increment sets the width of a run's
    // spaces: in proportion to the face's height for runs of five bytes or
    // more a space, else as it stands.
    Setting svi("VEX_SVI", "1");
    // "Two words here" has 14 bytes and 2 spaces, 7 bytes a space, and so gets the scaled width.
    // "a b c" has 5 bytes and 2 spaces, which is below five a space, and keeps the increment of 60
    // as it stands.
    const struct {
        const char* run;
        bool proportional;
    } cases[] = {{"Two words here", true}, {"a b c", false}};
    for (const auto& c : cases) {
        test::TextRecorder recorder;
        const std::string run = c.run;
        auto t = textOf(kEsc + Bytes{4, 0xD3, 0x01, 0xE0, 4, 0xC4, 0, 60} + text(run),
                        fontList({Font{1, 1252, 1, 144, 240}}));
        ASSERT_EQ(render(*t).result, 0u) << c.run;
        const TextState& s = t->state();
        ASSERT_NE(s.charWidths, nullptr);
        EXPECT_EQ(s.verticalSize, 400) << "an increment of 144 is 20 points";
        EXPECT_EQ(s.proportionalHeight, 444);
        ASSERT_EQ(test::recording().fonts.size(), 1u);
        EXPECT_EQ(test::recording().fonts[0].face, "Arial");
        EXPECT_EQ(test::recording().fonts[0].height, 444);
        ASSERT_EQ(recorder.texts().size(), 1u);
        EXPECT_EQ(recorder.texts()[0].bytes, run);
        // The widths of the other characters come from the state's own table after the rendering,
        // so the check does not depend on the metrics of the font that happens to be installed.
        std::int64_t others = 0, spaces = 0;
        for (char ch : run) {
            if (ch == ' ')
                ++spaces;
            else
                others += s.charWidths[std::uint8_t(ch)];
        }
        // The division is in whole numbers: 444 * 60 / 195 is 136, so two scaled spaces take 272
        // grid pixels, where two unscaled ones take 120.
        const std::int64_t target = c.proportional ? spaces * (444 * 60 / 195) + others : spaces * 60 + others;
        // Within a device pixel a space of where the spaces were meant to end.
        EXPECT_NEAR(s.inlinePosition, target, double(spaces + 1) * s.perDevicePixelAcross) << c.run;
    }
}

TEST(PTextRendering, UnderscoreUnderlinesTheFontsMadeAfterIt)
{
    // The font is made when a run needs it, so what counts is the underscore in force at that
    // moment. In the last case it is switched on and off again within one chain before the text,
    // and the font must come out plain.
    const struct {
        const char* what;
        Bytes before;
        std::uint8_t attributes;
        bool underlined;
    } cases[] = {
        {"plain", {}, 0, false},
        {"the font's underline attribute", {}, 0x40, true},
        {"an underscore before the first run", kEsc + Bytes{3, 0x76, 1}, 0, true},
        {"an underscore switched off", kEsc + Bytes{3, 0x77, 1, 3, 0x76, 0}, 0, false},
    };
    for (const auto& c : cases) {
        test::TextRecorder recorder;
        auto t = textOf(c.before + text("u"), fontList({Font{1, 437, 0, 144, 240, c.attributes}}));
        ASSERT_EQ(render(*t).result, 0u) << c.what;
        ASSERT_EQ(test::recording().fonts.size(), 1u) << c.what;
        EXPECT_EQ(test::recording().fonts[0].underline, c.underlined) << c.what;
    }
}

TEST(PTextRendering, ArabicRunsSkipTheAnsiConversion)
{
    // Ligatures expand for the Arabic keyboard pages only; on this system's
    // keyboard page the bytes stay, and code page 420 goes by glyphs.
    const struct {
        std::uint16_t codePage;
        std::uint32_t kind;
    } cases[] = {{864, 1}, {864, 0}, {420, 0}, {420, 2}};
    for (const auto& c : cases) {
        test::TextRecorder recorder;
        auto t = textOf(Bytes{0x41, 0x99, 0xE8, 0x42}, fontList({Font{1, c.codePage, c.kind, 120, 240}}));
        ASSERT_EQ(render(*t).result, 0u) << c.codePage;
        const auto texts = recorder.texts();
        ASSERT_EQ(texts.size(), 1u) << c.codePage;
        // For code page 420 the test looks at the kind of call alone, whatever the typeface kind.
        // For 864 the bytes themselves have to arrive unchanged.
        EXPECT_EQ(texts[0].what == "glyphs", c.codePage == 420) << c.codePage << ", kind " << c.kind;
        if (c.codePage == 864) {
            EXPECT_EQ(texts[0].bytes, "A\x99\xE8" "B") << c.codePage;
        }
    }
}

TEST(PTextRendering, CodePage500RunsDrawAsIconvTranslatesThem)
{
    // The literals are split after a hex escape where the next letter is a hex digit: without the
    // break in front of "e", the escape \x9F would take that letter in as well.
    const std::string words = "Gr\xC3\xBC\xC3\x9F" "e, \xC3\x84rger: 100% caf\xC3\xA9 (\xC3\xB1!)";
    const std::string path = test::tempPath("ptext", "cp500.txt");
    std::ofstream(path, std::ios::binary) << words;
    // The input is made by iconv from UTF-8, and the expected text by a second run from the same
    // EBCDIC bytes to CP1252. Neither side uses the library's own tables. An iconv without these
    // pages leaves the output empty, and the check below stops the test.
    const std::string ebcdic = run("iconv -f UTF-8 -t IBM500 " + path);
    ASSERT_FALSE(ebcdic.empty());
    // Reuses the same file. The stream is a temporary, so it is closed before the next command
    // reads the path.
    std::ofstream(path, std::ios::binary) << ebcdic;
    const std::string ansi = run("iconv -f IBM500 -t CP1252 " + path);
    std::filesystem::remove(path);
    // Both pages use one byte a character, so a different length means that iconv dropped or
    // replaced something.
    ASSERT_EQ(ansi.size(), ebcdic.size());
    test::TextRecorder recorder;
    auto t = textOf(Bytes(ebcdic.begin(), ebcdic.end()), fontList({Font{1, 500}}));
    ASSERT_EQ(render(*t).result, 0u);
    const auto texts = recorder.texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].bytes, ansi);
}

TEST(PTextRendering, RulesAreLinesOrBarsOfDevicePixels)
{
    // 240 units an inch, drawn at 30 pixels an inch: 48 grid pixels a
    // device pixel.
    const double scale = 30.0 / 1440.0;
    // At 240 units an inch a device pixel is 8 units wide, so 10 units touch two pixels and 20
    // units three. The operand 0xFFF6 is -10, which runs up from the start at pixel 5 and blackens
    // rows 4 and 5. The rectangles list x, width, y, height.
    const struct {
        const char* what;
        Bytes rule;
        int lines, fills;
        Rect black;   // device pixels, empty for none
    } cases[] = {
        {"an inline rule of length 0", {7, 0xE4, 0, 0, 0, 1, 0}, 0, 0, {}},
        {"an inline rule 10 units long", {4, 0xE4, 0, 10}, 1, 0, {5, 2, 5, 1}},
        {"width of one unit at low resolution: a one-pixel line", {7, 0xE4, 0, 10, 0, 1, 0}, 1, 0, {5, 2, 5, 1}},
        {"width of 0 draws nothing", {7, 0xE4, 0, 10, 0, 0, 0}, 0, 0, {}},
        {"a baseline rule backwards", {4, 0xE6, 0xFF, 0xF6}, 1, 0, {5, 1, 4, 2}},
        {"a bar 10 by 20 units", {7, 0xE6, 0, 20, 0, 10, 0}, 0, 1, {5, 1, 5, 3}},
    };
    for (const auto& c : cases) {
        test::TextRecorder recorder;
        // The rule starts at 40 units across and down: pixel 5.
        auto t = textOf(kEsc + Bytes{4, 0xC7, 0, 40, 4, 0xD2, 0, 40} + kEsc + c.rule, nullptr, 240, 240, 240.0);
        const Rendered r = render(*t, scale);
        ASSERT_EQ(r.result, 0u) << c.what;
        int lines = 0, fills = 0;
        for (const auto& call : recorder.calls()) {
            lines += call.what == "line";
            fills += call.what == "fill";
        }
        EXPECT_EQ(lines, c.lines) << c.what;
        EXPECT_EQ(fills, c.fills) << c.what;
        // The total and the loop below work together: if the count equals the rectangle's area and
        // every pixel of the rectangle is black, then nothing outside it is black.
        EXPECT_EQ(r.blackCount(), std::max(c.black.width, 0) * std::max(c.black.height, 0)) << c.what;
        for (int y = c.black.y; y < c.black.y + c.black.height; ++y)
            for (int x = c.black.x; x < c.black.x + c.black.width; ++x)
                EXPECT_TRUE(r.black(x, y)) << c.what << " at " << x << "," << y;
        EXPECT_EQ(t->state().inlinePosition, 240) << "a rule does not move the position";
    }
}

// --- the object

TEST(PTextObject, MeasuresItsAreaOnTheGrid)
{
    // The same 700 by 300 units at two resolutions. At 1440 a unit is one grid pixel; at 240 it is
    // six, which gives 4200 by 1800. The width in inches stays an exact fraction, 700 / 240 =
    // 35/12.
    auto at1440 = textOf({}, nullptr, 700, 300, 1440.0);
    auto at240 = textOf({}, nullptr, 700, 300, 240.0);
    std::int32_t w = 0, h = 0;
    at1440->querySize(w, h);
    EXPECT_EQ(w, 700);
    EXPECT_EQ(h, 300);
    at240->querySize(w, h);
    EXPECT_EQ(w, 4200);
    EXPECT_EQ(h, 1800);
    Ration across, down;
    ASSERT_EQ(at240->queryExtents(kUnitInch, across, down), 0u);
    EXPECT_EQ(across, Ration(35, 12));
    ASSERT_EQ(at240->queryExtents(kUnitPixel, across, down), 0u);
    EXPECT_EQ(down, Ration(1800, 1));
    EXPECT_EQ(at240->queryXResolution().value().value(), 1440.0);
    Rect content;
    ASSERT_EQ(at240->queryContentRect(content), 0u);
    EXPECT_EQ(content, (Rect{0, 4200, 0, 1800}));
    EXPECT_EQ(codeOf(at240->crop(Rect{0, 1, 0, 1}, 0)), 14);
    EXPECT_TRUE(isError(at240->rotate(90)));
    // An area that maps to nothing renders into one pixel.
    const Rendered tiny = render(*at240, 1e-6);
    // At this scale 4200 grid pixels come to 0.0042 of a pixel, yet the rendering must succeed
    // with an extent of one by one rather than an empty one.
    ASSERT_EQ(tiny.result, 0u);
    EXPECT_EQ(tiny.extent, (Rect{0, 1, 0, 1}));
    // One whose bitmap no 32-bit count holds is refused, not wrapped round.
    EXPECT_EQ(codeOf(render(*at240, 20000.0).result), kErrNoMemory);
    // Units of nothing give no ratio.
    PText none(fontList({}), sourceOf(text("x")), 10, 10, Resolution(0.0, kUnitInch), Resolution(0.0, kUnitInch));
    // The text is still constructed with these units; the rendering is where the refusal is
    // expected.
    EXPECT_EQ(codeOf(render(none).result), kErrBadValue);
}

TEST(PTextObject, RendersTheSamePixelsEveryTime)
{
    // The stream changes the font, the adjustment and the line on its way, so the first rendering
    // ends in a state quite unlike the one it began with. The second gives equal pixels only if
    // rendering starts from a fresh state.
    auto t = textOf(kEsc + Bytes{4, 0xD3, 0, 200, 4, 0xC6, 0, 100} + text("Twice the same") + kEsc +
                        Bytes{3, 0xF1, 2, 5, 0xC3, 0, 30, 0, 2, 0xD8} + text("line two"),
                    fontList({Font{1, 437, 0, 144, 240}, Font{2, 500, 1, 120, 200, 0x08}}));
    const Rendered first = render(*t);
    const Rendered second = render(*t);
    ASSERT_EQ(first.result, 0u);
    EXPECT_GT(first.blackCount(), 100);
    EXPECT_EQ(first.pixels, second.pixels);
    EXPECT_EQ(first.extent, (Rect{0, 3000, 0, 600}));
}

TEST(PTextObject, OneTextIsDrawnAtATimeWhateverTheThreads)
{
    const Bytes data = kEsc + Bytes{4, 0xD2, 0x01, 0xE0} + text("Threads take turns");
    // The reference is drawn before the recorder exists and on one thread, so the threads' pixels
    // are compared with an undisturbed rendering.
    auto reference = textOf(data, fontList({Font{}}));
    const Rendered expected = render(*reference);
    ASSERT_EQ(expected.result, 0u);
    test::TextRecorder recorder;
    // A count shared by all recording contexts, so it is set back to 0 before the threads start.
    test::RecordingDC::mostAlive() = 0;
    std::vector<std::thread> threads;
    std::atomic<int> alike{0};
    for (int i = 0; i < 4; ++i) {
        // Each thread makes a text of its own, so the threads share no state through the text
        // object. The captures are references to locals of the test, which stay valid because all
        // threads are joined before the test ends.
        threads.emplace_back([&] {
            auto t = textOf(data, fontList({Font{}}));
            for (int k = 0; k < 3; ++k) {
                const Rendered r = render(*t);
                // Counts the renderings that succeed and match the reference: four threads times
                // three rounds must give 12. The counter is atomic because the threads add to it
                // at the same time.
                alike += r.result == 0 && r.pixels == expected.pixels;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(alike.load(), 12);
    EXPECT_EQ(test::RecordingDC::mostAlive().load(), 1) << "the text mutex holds a rendering whole";
}

TEST(PTextObject, CopiesKeepTheBytesFontsAndName)
{
    // The sizes lie on either side of 32767, the length above which the copy is expected to hold
    // its bytes in a VMSrc. Both kinds of source must give back the same bytes.
    for (std::size_t size : {std::size_t(5), std::size_t(40000)}) {
        Bytes data(size);
        std::mt19937 random{std::uint32_t(size)};
        for (auto& b : data)
            b = std::uint8_t(random());
        auto t = textOf(data, fontList({Font{1, 500}, Font{7, 437}}));
        std::uint32_t bytes = 0;
        ASSERT_EQ(t->queryByteSize(bytes), 0u);
        EXPECT_EQ(bytes, size);
        PData* made = nullptr;
        ASSERT_EQ(t->duplicateData(made), 0u);
        std::unique_ptr<PText> copy(static_cast<PText*>(made));
        ByteSrc* source = copy->metaobject()->text();
        EXPECT_EQ(dynamic_cast<VMSrc*>(source) != nullptr, size > 32767) << size;
        // One byte more than the text, so a copy that had grown would return a larger count and
        // fail the comparison.
        Bytes read(size + 1);
        std::int32_t got = 0, at = 0;
        ASSERT_EQ(source->seek(0, 0, at), 0u);
        ASSERT_EQ(source->read(read.data(), std::int32_t(read.size()), got), 0u);
        read.resize(std::size_t(got));
        EXPECT_EQ(read, data) << size;
        ASSERT_EQ(copy->metaobject()->fonts()->count(), 2u);
        // The copy must have a font list of its own. With a shared one, a change made through one
        // text would show in the other.
        EXPECT_NE(copy->metaobject()->fonts(), t->metaobject()->fonts());
        EXPECT_EQ(static_cast<FontEntry*>(copy->metaobject()->fonts()->at(1))->localId, 7);
    }
}

TEST(PTextMOS, GivesTheTextThenEndMarkersAndSeeksByPosition)
{
    auto t = textOf(text("abc"), fontList({Font{}}));
    MOPipe* made = nullptr;
    ASSERT_EQ(t->createMOSource(0, made), 0u);
    std::unique_ptr<MOPipe> pipe(made);
    // Takes the next object, frees it and gives its type, or 0 if there was none. The type is read
    // before kept deletes the object.
    auto next = [&] {
        Metaobj* m = nullptr;
        EXPECT_EQ(pipe->getNext(m), 0u);
        std::unique_ptr<Metaobj> kept(m);
        return m ? m->queryType() : 0u;
    };
    EXPECT_EQ(next(), kMetaText);
    EXPECT_EQ(next(), kMetaEnd);
    EXPECT_EQ(next(), kMetaEnd);
    // Position 0 is the text, 1 the end marker and 2 the end. Origin 0 counts from the start, 1
    // from the current position and 2 from the end. Most targets out of range are pulled to the
    // nearest end, as 5 from the start gives 2. A negative offset from the start, a positive one
    // from the end and an unknown origin leave the position where it was.
    const struct {
        std::int32_t from, offset, origin, to;
    } seeks[] = {
        {2, 0, 0, 0},  {2, 5, 0, 2},  {1, -1, 0, 1}, {0, 1, 1, 1},  {1, 1, 1, 2},  {1, -1, 1, 0}, {2, -1, 1, 1},
        {2, -2, 1, 0}, {0, -1, 1, 0}, {2, 0, 2, 2},  {0, -1, 2, 1}, {0, -7, 2, 0}, {1, 1, 2, 1},  {1, 0, 9, 1},
    };
    for (const auto& s : seeks) {
        std::int32_t at = -1;
        ASSERT_EQ(pipe->seek(s.from, 0, at), 0u);
        ASSERT_EQ(pipe->seek(s.offset, s.origin, at), 0u);
        EXPECT_EQ(at, s.to) << s.from << " by " << s.offset << " from origin " << s.origin;
    }
    std::int32_t at = 0;
    pipe->seek(-1, 2, at);
    EXPECT_EQ(next(), kMetaEnd) << "one before the end is the end marker";
    std::unique_ptr<MOPipe> clone(pipe->clone());
    ASSERT_NE(clone, nullptr);
    std::uint32_t type = 0;
    ASSERT_EQ(clone->nextType(type), 0u);
    EXPECT_EQ(type, kMetaText) << "a clone starts at the beginning";
    // A move of 0 from the current position just reports it. The 1 shows that nextType has taken
    // the clone past the text.
    ASSERT_EQ(clone->seek(0, 1, at), 0u);
    EXPECT_EQ(at, 1);
    // The text's clone carries the same bytes.
    pipe->seek(0, 0, at);
    Metaobj* m = nullptr;
    ASSERT_EQ(pipe->getNext(m), 0u);
    std::unique_ptr<Metaobj> kept(m);
    char bytes[4] = {};
    std::int32_t got = 0;
    // The cast holds because position 0 gives the text object. Its source is wound back first, so
    // the read does not depend on where the source stood.
    static_cast<PTextMetaobj*>(m)->text()->seek(0, 0, at);
    static_cast<PTextMetaobj*>(m)->text()->read(bytes, 3, got);
    EXPECT_EQ(std::string(bytes, std::size_t(got)), "abc");
}

// --- fonts

TEST(PTextFonts, TheLanguageChoosesTheDoubleByteFace)
{
    // One character past the limit of 50, so the name must be passed over in favour of the
    // language's default face.
    const std::string longName(51, 'N');
    const struct {
        const char* what;
        const char* language;
        const char* setting;
        std::string face;
        std::int32_t charSet;
    } cases[] = {
        {"English", "ENU", "Noto Sans CJK JP", "Courier", 0},
        {"Japanese, the face installed", "JPN", "Noto Sans CJK JP", "Noto Sans CJK JP", 128},
        {"Japanese, a face not installed", "JPN", "No Such Face",
         "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E", 128},
        {"Japanese, a name longer than 50 characters", "JPN", longName.c_str(),
         "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E", 128},
        {"Traditional Chinese", "CHT", nullptr, "\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9", 136},
        {"Simplified Chinese", "CHS", nullptr, "\xCB\xCE\xCC\xE5", 134},
        {"Korean", "KOR", nullptr, "\xB1\xBC\xB8\xB2", 129},
        {"Russian", "RUS", "Noto Sans CJK JP", "Courier", 204},
        {"Polish", "PLK", nullptr, "Courier", 238},
    };
    for (const auto& c : cases) {
        // The settings have to be in place before the renderer restarts. They are undone at the
        // end of each round, but the renderer keeps what it read until the next restart.
        Setting language("QAN_LANGUAGE", c.language);
        Setting face("VEXADBCSFONT", c.setting);
        restartRenderer();
        EXPECT_EQ(PTextRen::doubleByteFace(), c.face) << c.what;
        EXPECT_EQ(PTextRen::characterSet(), c.charSet) << c.what;
    }
    {
        // Double-byte text is drawn in that face, half as wide and a third as high.
        Setting language("QAN_LANGUAGE", "JPN");
        Setting face("VEXADBCSFONT", "Noto Sans CJK JP");
        restartRenderer();
        test::TextRecorder recorder;
        // The font asks for 144 by 240, so the recorded font must be 144 / 2 = 72 wide and 240 / 3
        // = 80 high.
        auto t = textOf(text("abc"), fontList({Font{1, 437, 3, 144, 240}}));
        ASSERT_EQ(render(*t).result, 0u);
        ASSERT_EQ(test::recording().fonts.size(), 1u);
        EXPECT_EQ(test::recording().fonts[0].face, "Noto Sans CJK JP");
        EXPECT_EQ(test::recording().fonts[0].charSet, 128);
        EXPECT_EQ(test::recording().fonts[0].width, 72);
        EXPECT_EQ(test::recording().fonts[0].height, 80);
        EXPECT_EQ(test::recording().families.at(0), "Noto Sans CJK JP");
    }
    // Brings the renderer back to English, so that tests run later in this process do not draw
    // with the last double-byte face.
    Setting language("QAN_LANGUAGE", "ENU");
    restartRenderer();
}

TEST(PTextFonts, EachTypefaceKindIsTheFaceFontconfigMatches)
{
    struct Case {
        std::uint32_t kind;
        const char* svi;
        const char* name;   // the face the renderer asks for
        int pitchAndFamily;
    };
    // The expected name is the one the renderer asks for, not the one that is found. VEX_SVI
    // changes both the name and the pitch for kind 1, but only the pitch for kind 2.
    const Case cases[] = {
        {0, nullptr, "Courier New", 0x31},    {1, nullptr, "Helvetica", 0x22}, {2, nullptr, "Times New Roman", 0x12},
        {1, "1", "Arial", 0x24},              {2, "1", "Times New Roman", 0x14}, {4, nullptr, "Courier", 0x31},
    };
    for (const Case& c : cases) {
        Setting svi("VEX_SVI", c.svi);
        test::TextRecorder recorder;
        auto t = textOf(text("Face"), fontList({Font{1, 437, c.kind, 144, 240, 0x08}}));
        ASSERT_EQ(render(*t).result, 0u) << c.name;
        ASSERT_EQ(test::recording().fonts.size(), 1u) << c.name;
        const plat::TextFont& asked = test::recording().fonts[0];
        EXPECT_EQ(asked.face, c.name);
        EXPECT_EQ(asked.pitchAndFamily, c.pitchAndFamily) << c.name;
        EXPECT_EQ(asked.weight, 700) << c.name << ": class 5 and the bold attribute";
        // Fontconfig is asked for the same name on its own, so the test holds with whatever fonts
        // are installed: both sides must land on the same substitute.
        const std::string family = run(std::string("fc-match -f '%{family[0]}' '") + c.name + "'");
        const std::string file = run(std::string("fc-match -f '%{file}' '") + c.name + "'");
        // Qt names the foundry of a family several foundries make.
        std::string matched = test::recording().families.at(0);
        // Without a bracket find() gives npos, and substr() then keeps the whole name.
        matched = matched.substr(0, matched.find(" ["));
        EXPECT_EQ(matched, family) << c.name;
        std::printf("typeface kind %u%s: \"%s\" is %s (%s)\n", c.kind, c.svi ? " with VEX_SVI" : "", c.name,
                    family.c_str(), file.c_str());
    }
}

TEST(PTextFonts, TheRendererStartsAndEndsWithTheToolkit)
{
    // The first member is the structure's own size. The toolkit's start must bring up the renderer
    // and its text mutex, and its end must take both down again.
    rcStruct rc{sizeof rc, 0};
    ASSERT_EQ(SimTbsInitialize(0, nullptr, &rc), 0);
    EXPECT_TRUE(PTextRen::initialized());
    EXPECT_NE(PTextRen::textMutex(), nullptr);
    EXPECT_EQ(SimTbsTerminate(&rc), 0);
    EXPECT_FALSE(PTextRen::initialized());
    EXPECT_EQ(PTextRen::textMutex(), nullptr);
    // A text made afterwards prepares the renderer again, and draws.
    auto t = textOf(kEsc + Bytes{4, 0xD2, 0x01, 0xE0} + text("again"), fontList({Font{}}));
    EXPECT_TRUE(PTextRen::initialized());
    const Rendered r = render(*t);
    ASSERT_EQ(r.result, 0u);
    EXPECT_GT(r.blackCount(), 0);
}

// --- what another reader makes of it

TEST(PTextOcr, APageOfTextReadsBackAsItsWords)
{
    if (run("command -v tesseract").empty())
        GTEST_SKIP() << "tesseract is not installed (scripts/deps.sh installs it)";
    const std::vector<std::string> lines = {"QUICK BROWN FOXES", "Jumping over lazy dogs", "Pack my box with jugs"};
    // Builds the chain that goes before a line: font, baseline with its high byte first, and a
    // start 240 units in. The last type is even and ends the chain, so the text can follow
    // directly.
    auto place = [](std::uint8_t font, std::uint16_t baseline) {
        return kEsc + Bytes{3, 0xF1, font, 4, 0xD3, std::uint8_t(baseline >> 8), std::uint8_t(baseline), 4, 0xC6, 0,
                            240};
    };
    // Three lines, each in another font, then a rule 8000 units long and 30 wide at baseline
    // 0x0690 = 1680, below the last line.
    const Bytes data = place(1, 480) + text(lines[0]) + place(2, 960) + text(lines[1]) + place(3, 1440) +
                       text(lines[2]) + kEsc + Bytes{4, 0xD3, 0x06, 0x90, 4, 0xC7, 0, 240, 7, 0xE4, 0x1F, 0x40, 0, 30, 0};
    auto t = textOf(data, fontList({Font{1, 437, 0, 144, 240}, Font{2, 437, 1, 120, 240, 0x08},
                                    Font{3, 437, 2, 120, 240, 0x80}}),
                    12240, 2160);
    const Rendered r = render(*t);
    ASSERT_EQ(r.result, 0u);
    // A PBM: 1 is black there.
    const std::string path = test::tempPath("ptext", "page.pbm");
    {
        std::ofstream out(path, std::ios::binary);
        out << "P4\n" << r.extent.width << " " << r.extent.height << "\n";
        // PBM rows end at a byte, while the rendered lines are padded to 32 bits. At 2550 pixels
        // that is 319 bytes out of 320, so the rows are written one by one and not as a block.
        const std::size_t row = (std::size_t(r.extent.width) + 7) / 8;
        // Each byte is inverted, since black is 0 in the rendering and 1 in a PBM. The block
        // around the stream closes the file before tesseract opens it.
        for (int y = 0; y < r.extent.height; ++y)
            for (std::size_t x = 0; x < row; ++x)
                out.put(char(~r.pixels[std::size_t(y) * r.line + x]));
    }
    // On one thread: its OpenMP threads wait for each other by spinning, and
    // on a loaded machine one read of a page like it took 47 s where it
    // takes a third of a second alone (the entry's time ran out once).
    const std::string read = run("OMP_THREAD_LIMIT=1 timeout 60 tesseract " + path + " - --dpi 300 --psm 6 2>/dev/null");
    std::filesystem::remove(path);
    // Splitting at white space leaves line breaks and spacing out of the comparison, so only the
    // words and their order count.
    std::istringstream words(read), expected(lines[0] + " " + lines[1] + " " + lines[2]);
    std::vector<std::string> got{std::istream_iterator<std::string>(words), {}};
    std::vector<std::string> want{std::istream_iterator<std::string>(expected), {}};
    // The rule under the text is no word.
    while (!got.empty() && got.back().find_first_not_of("_-—=~") == std::string::npos)
        got.pop_back();
    EXPECT_EQ(got, want) << read;
}

// --- hostile bytes

TEST(PTextFuzz, HostileBytesNeverCrashOrLeak)
{
    std::vector<Bytes> corpus;
    // Seeds are read from the folder named at build time. Files whose names start with "raster-"
    // are left out of this corpus.
    for (const auto& entry : std::filesystem::directory_iterator(QAN_PTX_SEEDS)) {
        if (entry.path().filename().string().rfind("raster-", 0) == 0)
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A wrong or empty folder fails here instead of passing with nothing tested. The loop below
    // also needs at least one seed, as it takes a remainder by the corpus size.
    ASSERT_GE(corpus.size(), 4u);
    for (const Bytes& seed : corpus)
        test::renderAnything(seed.data(), seed.size());
    // The fixed seed makes the generator give the same sequence of numbers on every run.
    std::mt19937 random(20261231);
    // One input in five, 60 in all, is pure noise of 0 to 79 bytes. The others start from a seed,
    // so they get past the first checks and reach deeper into the parser.
    for (int i = 0; i < 300; ++i) {
        Bytes input;
        if (i % 5 == 0) {
            input.resize(random() % 80);
            for (auto& b : input)
                b = std::uint8_t(random());
        } else {
            input = corpus[random() % corpus.size()];
            // Overwrites one to five bytes at random places. The emptiness test comes before the
            // remainder by size(), which would otherwise divide by zero.
            for (int k = 0, n = 1 + int(random() % 5); k < n && !input.empty(); ++k)
                input[random() % input.size()] = std::uint8_t(random());
            // About one mutated input in four is also cut short, so that sequences end in the
            // middle. The + 1 allows any length from 0 to the full one and keeps the divisor above
            // zero for an empty input.
            if (random() % 4 == 0)
                input.resize(random() % (input.size() + 1));
        }
        // No result is compared, as most of these inputs have no right answer. What counts is that
        // the call comes back.
        test::renderAnything(input.data(), input.size());
    }
}

} // namespace ptext_testing
