// Presentation text read back as plain text: the layout on the grid, the
// control sequences, rules and repeats, fonts and code pages (beside iconv),
// the form feed between texts, and hostile bytes.

#include "imaging/api/codepage.h"
#include "imaging/raster/tests/fuzz/ptx2ascany.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

using namespace vexa;
using Bytes = std::vector<std::uint8_t>;

struct Converted {
    std::string text;
    Error result = 0;
};

// One text through a converter (a fresh one unless given), with the two
// fonts of the fuzz entry: local id 1 in code page 500, 2 in code page 437.
Converted convert(const Bytes& data, bool omitRules = false, bool flow = false, PTX2ASC* kept = nullptr,
                  std::uint16_t lines = 240, std::uint16_t columns = 144)
{
    PTX2ASC fresh;
    PTX2ASC& converter = kept ? *kept : fresh;
    EXPECT_EQ(converter.setObject(test::textOf(data.data(), data.size()), lines, columns), 0u);
    char* text = nullptr;
    std::uint32_t length = 0;
    Converted out;
    out.result = converter.getText(text, length, omitRules, flow);
    if (text) {
        out.text.assign(text, length);
        void* block = text;
        vexamem_Free(&block, __LINE__, "test");
    } else {
        EXPECT_EQ(length, 0u);
    }
    return out;
}

Bytes seq(std::initializer_list<std::uint8_t> b) { return Bytes(b); }
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(PTX2ASC, LaysTextOutByItsControlSequences)
{
    const Bytes esc = {0x2B, 0xD3};
    struct Case { const char* what; Bytes data; std::string text; bool omitRules = false; bool flow = false; };
    const Case cases[] = {
        {"code page 500 text", {0xC8, 0x85, 0x93, 0x93, 0x96}, "Hello"},
        // Absolute baseline 480 (chained), absolute inline 0, then A: line 0 empty and dropped.
        {"absolute moves", esc + seq({0x04, 0xD3, 0x01, 0xE0, 0x04, 0xC7, 0x00, 0x00, 0x02, 0xF8, 0xC1}), "\r\nA"},
        {"a space never erases", seq({0xC1}) + esc + seq({0x04, 0xC6, 0x00, 0x00, 0x40}), "A"},
        {"the second of two at one column", seq({0xC1}) + esc + seq({0x04, 0xC6, 0x00, 0x00, 0xC2}), "B"},
        {"repeat string", esc + seq({0x06, 0xEE, 0x00, 0x05, 0xC1, 0xC2}), "ABABA"},
        {"inline rule of 720 units", esc + seq({0x04, 0xE4, 0x02, 0xD0, 0xC1}), "A____"},
        {"inline rule omitted", esc + seq({0x04, 0xE4, 0x02, 0xD0, 0xC1}), "A", true},
        {"a backwards inline rule", seq({0xC1, 0xC1, 0xC1}) + esc + seq({0x04, 0xE4, 0xFE, 0xE0, 0xC2}), "AA_B"},
        // Baseline increment 100, begin line: still one whole line down.
        {"begin line", seq({0xC1}) + esc + seq({0x04, 0xD1, 0x00, 0x64, 0x02, 0xD8, 0xC2}), "A\r\nB"},
        {"baseline rule", esc + seq({0x04, 0xE6, 0x01, 0xE0, 0xC1}), "A\r\n|\r\n"},
        {"flow: a move left starts a line", seq({0xC1, 0xC2}) + esc + seq({0x04, 0xC6, 0x00, 0x00, 0xC3}), "AB\r\nC", false, true},
        {"flow: a move right is ignored", seq({0xC1}) + esc + seq({0x04, 0xC6, 0x05, 0xA0, 0xC2}), "AB", false, true},
        {"a font in code page 437 is not translated", esc + seq({0x03, 0xF0, 0x02, 0x48, 0x69}), "Hi"},
        {"length 2 ends after the type", esc + seq({0x02, 0xC6, 0xC1}), "A"},
        {"length 2 in a chain", esc + seq({0x02, 0xC7, 0x04, 0xC6, 0x00, 0x90, 0xC1}), " A"},
        {"transparent data", esc + seq({0x04, 0xDA, 0xC1, 0xC2, 0xC3}), "ABC"},
        {"a last 2B is dropped", seq({0xC1, 0x2B}), "A"},
        {"data ending inside a sequence", esc + seq({0x06, 0xEE, 0x00}), ""},
    };
    for (const Case& c : cases) {
        const Converted got = convert(c.data, c.omitRules, c.flow);
        EXPECT_EQ(got.text, c.text) << c.what;
        EXPECT_FALSE(isError(got.result)) << c.what;
    }
    // An escape byte without its class is text, translated as the rest.
    char escape = 0x2B;
    CodePage::translate(500, 437, &escape, 1);
    EXPECT_EQ(convert(seq({0x2B, 0xC1})).text, std::string(1, escape) + "A");
}

TEST(PTX2ASC, WarningsFormFeedsAndEmptyTexts)
{
    // A move above the top: warning 17, nothing moves, the text is still given.
    const Converted above = convert(seq({0xC1, 0x2B, 0xD3, 0x04, 0xD4, 0xFF, 0x10, 0xC2}));
    EXPECT_EQ(codeOf(above.result), kWarnTextOutOfBounds);
    EXPECT_FALSE(isError(above.result));
    EXPECT_EQ(above.text, "AB");

    // One converter over several texts: a form feed before each after the
    // first that gave text; an empty text gives nothing and counts for nothing.
    PTX2ASC converter;
    EXPECT_EQ(convert(seq({}), false, false, &converter).text, "");
    EXPECT_EQ(convert(seq({0xC1}), false, false, &converter).text, "A");
    EXPECT_EQ(convert(seq({}), false, false, &converter).text, "");
    EXPECT_EQ(convert(seq({0xC2}), false, false, &converter).text, "\fB");

    PTX2ASC none;
    char* text = reinterpret_cast<char*>(1);
    std::uint32_t length = 9;
    EXPECT_EQ(codeOf(none.getText(text, length, false, false)), 14);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(codeOf(none.setObject(nullptr, 240, 144)), 2);
}

TEST(PTX2ASC, TextBeyondALinesLastColumnIsDroppedNotWrittenPastIt)
{
    // One text unit a column: two relative moves of 32,767 reach column
    // 65,534, the last a line holds; the character after it is dropped.
    const Bytes far = seq({0x2B, 0xD3, 0x04, 0xC9, 0x7F, 0xFF, 0x04, 0xC8, 0x7F, 0xFF, 0xC1, 0xC2, 0xC3});
    const Converted got = convert(far, false, false, nullptr, 240, 1);
    EXPECT_EQ(codeOf(got.result), kWarnTextOutOfBounds);
    ASSERT_EQ(got.text.size(), 65535u);
    EXPECT_EQ(got.text.back(), 'A');
    EXPECT_EQ(got.text.find_first_not_of(' '), 65534u);
}

std::string run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

TEST(PTX2ASC, CodePagesTranslateAsIconvDoes)
{
    // Every printable character of code pages 500 and 273 that code page 437
    // has, laid on one line, equals iconv's translation of the same bytes.
    for (std::uint16_t codePage : {500, 273}) {
        const std::string file = (std::filesystem::path(::testing::TempDir()) /
                                  ("ptx-" + std::to_string(::getpid()) + "-" + std::to_string(codePage))).string();
        Bytes text;
        for (unsigned b = 0x41; b < 0xFF; ++b) {
            // Only bytes iconv maps into 437 one to one, without the space.
            const std::string one = "printf '\\" + std::to_string(b / 64) + std::to_string(b / 8 % 8) +
                                    std::to_string(b % 8) + "' | iconv -f IBM" + std::to_string(codePage) +
                                    " -t IBM437 2>/dev/null";
            const std::string mapped = run(one);
            if (mapped.size() == 1 && mapped[0] != ' ' && static_cast<unsigned char>(mapped[0]) >= 0x20)
                text.push_back(std::uint8_t(b));
        }
        ASSERT_GT(text.size(), 80u) << codePage;
        {
            std::ofstream out(file, std::ios::binary);
            out.write(reinterpret_cast<const char*>(text.data()), std::streamsize(text.size()));
        }
        const std::string theirs = run("iconv -f IBM" + std::to_string(codePage) + " -t IBM437 '" + file + "'");
        // Font 3 of the list below carries the code page.
        PtrList fonts;
        void* block = nullptr;
        vexamem_Allocate(sizeof(FontEntry), &block, __LINE__, "test");
        auto* font = new (block) FontEntry();
        font->localId = 3;
        font->codePage = codePage;
        fonts.append(font);
        const Bytes data = seq({0x2B, 0xD3, 0x03, 0xF0, 0x03}) + text;
        auto* block2 = static_cast<std::uint8_t*>(vexamem_StringMemory(std::uint32_t(data.size() + 1), __LINE__, "t"));
        std::memcpy(block2, data.data(), data.size());
        PTX2ASC converter;
        ASSERT_EQ(converter.setObject(new PTextMetaobj(NLStr("", 850), new BuffSrc(block2, std::int32_t(data.size()), true),
                                                       &fonts, 0, 0, Resolution(1440.0, kUnitInch),
                                                       Resolution(1440.0, kUnitInch)),
                                      240, 144),
                  0u);
        char* ours = nullptr;
        std::uint32_t length = 0;
        ASSERT_EQ(converter.getText(ours, length, false, false), 0u);
        EXPECT_EQ(std::string(ours, length), theirs) << codePage;
        void* free = ours;
        vexamem_Free(&free, __LINE__, "test");
    }
}

TEST(PTX2ASC, HostileBytesAtSeveralGrids)
{
    std::vector<Bytes> corpus;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_PTX_SEEDS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(corpus.empty());
    std::mt19937 random(20261231);
    for (const Bytes& seed : corpus)
        test::convertAnything(seed.data(), seed.size());
    for (int i = 0; i < 3000; ++i) {
        Bytes input;
        if (i % 3 == 0) {
            input.resize(random() % 300);
            for (auto& b : input)
                b = std::uint8_t(i % 2 ? random() : (random() % 4 == 0 ? 0x2B : random() % 3 == 0 ? 0xD3 : random()));
        } else {
            input = corpus[random() % corpus.size()];
            for (int k = 0, n = 1 + int(random() % 6); k < n && !input.empty(); ++k)
                input[random() % input.size()] = std::uint8_t(random());
            if (random() % 4 == 0)
                input.resize(random() % (input.size() + 1));
        }
        test::convertAnything(input.data(), input.size());
    }
}

} // namespace
