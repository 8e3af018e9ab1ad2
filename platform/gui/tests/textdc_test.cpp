// The memory text context Qt draws: characters land on whole pixels the
// same wherever they are drawn, cut cleanly by the bitmap's edges.

#include "platform/textdc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plat {
namespace {

constexpr int kWidth = 400, kHeight = 120;

struct Drawn {
    std::vector<std::uint8_t> bits;
    bool dark(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
            return false;
        const std::size_t row = std::size_t((kWidth + 15) / 16 * 2);
        return !((bits[std::size_t(y) * row + std::size_t(x >> 3)] >> (7 - (x & 7))) & 1);
    }
};

// The text drawn with its reference point at (x, y) in a fresh bitmap, with
// a black bar first where one is asked for.
Drawn draw(const TextFont& font, const std::string& text, int x, int y, bool bar = false)
{
    std::unique_ptr<TextDC> dc = createQtTextDC();
    EXPECT_TRUE(dc);
    Drawn d;
    if (!dc)
        return d;
    EXPECT_TRUE(dc->createBitmap(kWidth, kHeight));
    dc->setExtents(kWidth, kHeight, kWidth, kHeight);
    const TextFontId id = font.height ? dc->createFont(font) : 0;
    if (font.height) {
        EXPECT_NE(id, 0u);
    }
    dc->selectFont(id);
    if (bar)
        dc->fillRect(x, y - 6, x + 40, y + 2);
    EXPECT_TRUE(dc->textOut(x, y, text.data(), int(text.size())));
    d.bits.resize(std::size_t((kWidth + 15) / 16 * 2) * kHeight);
    EXPECT_TRUE(dc->bits(d.bits.data(), std::uint32_t(d.bits.size())));
    return d;
}

TEST(QtTextDC, TextCutByTheEdgesIsTheWholeTextMoved)
{
    TextFont serif;
    serif.height = 22;
    serif.pitchAndFamily = 0x10;
    TextFont decorated;
    decorated.height = 17;
    decorated.weight = 700;
    decorated.italic = true;
    decorated.underline = true;
    decorated.strikeOut = true;
    decorated.pitchAndFamily = 0x20;
    const struct Font {
        const char* what;
        TextFont font;
    } fonts[] = {{"the default font", TextFont{}}, {"a serif face", serif}, {"bold italic, lined", decorated}};
    const std::string text = "Wg|j_Q@ pump, fl";
    // The whole text lies well inside the bitmap at (150, 60); each move
    // puts part of it past an edge.
    const struct Move {
        int dx, dy;
    } moves[] = {{-160, 0}, {-151, -3}, {170, 0}, {0, -55}, {0, 52}, {-157, -58}, {190, 45}};
    for (const Font& f : fonts) {
        SCOPED_TRACE(f.what);
        const Drawn whole = draw(f.font, text, 150, 60);
        int inked = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                inked += whole.dark(x, y);
                if (x < 2 || y < 2 || x >= kWidth - 2 || y >= kHeight - 2) {
                    ASSERT_FALSE(whole.dark(x, y)) << "the whole text reaches the edge at " << x << ", " << y;
                }
            }
        ASSERT_GT(inked, 100);
        for (const Move& m : moves) {
            SCOPED_TRACE(std::to_string(m.dx) + ", " + std::to_string(m.dy));
            const Drawn moved = draw(f.font, text, 150 + m.dx, 60 + m.dy);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    ASSERT_EQ(moved.dark(x, y), whole.dark(x - m.dx, y - m.dy)) << x << ", " << y;
        }
        // Characters only darken: a black bar under the text stays black.
        const Drawn over = draw(f.font, text, 150, 60, true);
        for (int y = 54; y < 62; ++y)
            for (int x = 150; x < 190; ++x)
                ASSERT_TRUE(over.dark(x, y)) << x << ", " << y;
    }
}

} // namespace
} // namespace plat
