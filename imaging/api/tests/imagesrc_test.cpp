// Image sources of a page and of an object area: the rules they choose, the
// white they paint around what their objects cover.

#include "imaging/api/imagesrc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace vexa;

// An 8-bit object painting one value over its extent by the rule it was
// asked with, which it keeps.
class Patch : public ImgSrc {
public:
    Patch(const Rect& extent, std::uint8_t value, std::uint32_t colourSpace = kColourGrey256)
        : extent_(extent), value_(value), colour_(colourSpace)
    {
    }
    Error getBitsPerPixel(std::uint16_t& d) override { d = 8; return 0; }
    Error getExtent(Rect& e) override { e = extent_; return 0; }
    Error readRect(void* buffer, const Rect& bufferRect, const Rect& requested, std::uint32_t rule, Rect& delivered) override
    {
        // Recorded before any clipping, so the list shows every read that reached the object, even
        // one that painted nothing.
        rules.push_back(rule);
        delivered = extent_;
        // Only the part actually painted is reported; whatever lies around it is left to the
        // source that asked.
        delivered.intersectWith(requested);
        // Rows are padded to a multiple of four bytes: a width of 5 gives a stride of 8.
        const std::uint32_t stride = (std::uint32_t(bufferRect.width) + 3) & ~3u;
        for (int y = delivered.y; y < delivered.y + delivered.height; ++y) {
            // The buffer's first byte belongs to the corner of bufferRect, not to the origin,
            // hence the subtraction here and for x.
            std::uint8_t* row = static_cast<std::uint8_t*>(buffer) + std::size_t(y - bufferRect.y) * stride;
            for (int x = delivered.x; x < delivered.x + delivered.width; ++x) {
                std::uint8_t& b = row[x - bufferRect.x];
                // The average halves both values before adding, so the sum fits a byte: 255 and 9
                // give 127 + 4 = 131. A rule not named here replaces.
                b = rule == kCombineAnd ? b & value_ : rule == kCombineOr ? b | value_ : rule == kCombineXor ? b ^ value_
                    : rule == kCombineAverage ? std::uint8_t((b >> 1) + (value_ >> 1)) : value_;
            }
        }
        return 0;
    }
    const ColInfo* getColInfo() override { return &colour_; }
    std::vector<std::uint32_t> rules;

private:
    Rect extent_;
    std::uint8_t value_;
    ColInfo colour_;
};

// The array gets disposeObject as its disposer, which is why the tests pass in objects made with
// new and never delete them.
OwnArray* objects(std::initializer_list<ImgSrc*> sources)
{
    auto* array = new OwnArray(4, 2, true, disposeObject<ImgSrc>);
    // Inserting at count() appends, so the objects keep the order of the list, and the first one
    // is the object whose rule the page treats specially.
    for (ImgSrc* s : sources)
        array->insert(array->count(), reinterpret_cast<ArraySlot>(s));
    return array;
}

TEST(PageSrc, TheFirstObjectReplacesAndTheRestIsWhite)
{
    // An 8 × 4 area; the object covers its left half, a second object a corner.
    auto* left = new Patch(Rect::make(0, 4, 0, 4), 0);
    // Rect::make takes x, width, y, height: this covers columns 6 and 7 of the top row.
    auto* corner = new Patch(Rect::make(6, 2, 0, 1), 0x0F);
    PageSrc page(Rect::make(0, 8, 0, 4), objects({left, corner}), 0, 1, 8, ColInfo(kColourGrey256));
    std::uint16_t depth = 0;
    EXPECT_EQ(page.getBitsPerPixel(depth), 0u);
    EXPECT_EQ(depth, 8);

    // The 0x55 is neither white nor a value the objects paint, so a byte the page left alone
    // stands out.
    std::vector<std::uint8_t> buffer(8 * 4, 0x55);
    Rect delivered;
    ASSERT_EQ(page.readRect(buffer.data(), Rect::make(0, 8, 0, 4), Rect::make(0, 8, 0, 4), kCombineReplace, delivered), 0u);
    EXPECT_EQ(delivered, Rect::make(0, 8, 0, 4));
    // The corner shows 0x0F only because white was there before it was combined: 255 & 0x0F is
    // 0x0F, while the old 0x55 would have given 0x05.
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 8),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 255, 255, 0x0F, 0x0F}));   // the corner painted as it was asked
    // Bytes 24 to 31 are the last row, below the corner's single row, so its right half is plain
    // white.
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin() + 24, buffer.end()),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 255, 255, 255, 255}));
    EXPECT_EQ(left->rules, std::vector<std::uint32_t>{kCombineReplace});
    EXPECT_EQ(corner->rules, std::vector<std::uint32_t>{kCombineAnd});

    // Outside the area nothing is read.
    ASSERT_EQ(page.readRect(buffer.data(), Rect::make(0, 8, 0, 4), Rect::make(20, 8, 0, 4), kCombineReplace, delivered), 0u);
    EXPECT_TRUE(delivered.isEmpty());
    // The count is still 1, so the page settled this request without asking its object.
    EXPECT_EQ(left->rules.size(), 1u);
}

TEST(PageSrc, MixingModeChoosesTheFirstObjectsRule)
{
    struct Case { std::uint32_t mode; std::uint32_t space; std::uint32_t rule; std::uint32_t first; bool white; };
    // With a read by rule 2, mode 0 hands the rule on, mode 1 turns it into a replace, and mode 2
    // picks by colour space: exclusive or for bilevel, average for RGB, and for the colour cube.
    // White is expected only where the first object replaces.
    for (const Case& c : {Case{1, kColourGrey256, 2, kCombineReplace, true}, Case{2, kColourBilevel, 2, kCombineXor, false},
                          Case{2, kColourRgb, 2, kCombineAverage, false}, Case{2, kColourCube666, 2, kCombineAnd, false},
                          Case{0, kColourGrey256, 2, kCombineOr, false}, Case{0, kColourGrey256, 0, kCombineReplace, true}}) {
        auto* object = new Patch(Rect::make(0, 2, 0, 1), 9);
        PageSrc page(Rect::make(0, 4, 0, 1), objects({object}), c.mode, 1, 8, ColInfo(c.space));
        std::vector<std::uint8_t> buffer(4, 0x55);
        Rect delivered;
        ASSERT_EQ(page.readRect(buffer.data(), Rect::make(0, 4, 0, 1), Rect::make(0, 4, 0, 1), c.rule, delivered), 0u);
        EXPECT_EQ(object->rules, std::vector<std::uint32_t>{c.first}) << c.mode << "/" << c.space;
        // Column 3 lies outside the two-column object, so it shows whether the page painted its
        // own white.
        EXPECT_EQ(buffer[3], c.white ? 255 : 0x55) << c.mode << "/" << c.space;
        // Without white the page may claim only the object's two columns, as the other bytes are
        // still the caller's.
        EXPECT_EQ(delivered, c.white ? Rect::make(0, 4, 0, 1) : Rect::make(0, 2, 0, 1)) << c.mode << "/" << c.space;
    }
}

// A page read to replace what the buffer holds starts from its white: a
// first object that mixes (the page's mixing, or its area's, as a
// highlight's) mixes with that white, whatever the buffer held; a read that
// mixes itself mixes with the buffer's bytes, which are the caller's.
TEST(PageSrc, AReadThatReplacesMixesTheFirstObjectOntoThePagesWhite)
{
    // Equals 92, the object's 9 combined with the bytes held, for the one case where the read
    // itself mixes.
    constexpr std::uint8_t kOver = 9 ^ 0x55;
    const struct {
        const char* what;
        std::uint32_t mode;
        bool mixingArea;
        std::uint32_t rule;
        std::uint8_t held;
        std::vector<std::uint8_t> shown;
    } cases[] = {
        {"the page mixes by colour", 2, false, kCombineReplace, 0x55, {246, 246, 255, 255}},
        {"the page mixes by colour, other bytes held", 2, false, kCombineReplace, 0x00, {246, 246, 255, 255}},
        {"the first area mixes by colour", 0, true, kCombineReplace, 0x55, {246, 246, 255, 255}},
        {"the first area mixes by colour, other bytes held", 0, true, kCombineReplace, 0xFF, {246, 246, 255, 255}},
        {"the read mixes itself", 0, true, kCombineXor, 0x55, {kOver, kOver, 0x55, 0x55}},
    };
    for (const auto& c : cases) {
        ImgSrc* object = new Patch(Rect::make(0, 2, 0, 1), 9);
        // The area takes over the Patch and the page's array takes the area, so the mixing is now
        // chosen one level below the page.
        if (c.mixingArea)
            object = new OASrc(object, Rect::make(0, 4, 0, 1), kMixByColour, 8, 2);
        PageSrc page(Rect::make(0, 4, 0, 1), objects({object}), c.mode, 1, 8, ColInfo(kColourGrey256));
        std::vector<std::uint8_t> buffer(4, c.held);
        Rect delivered;
        ASSERT_EQ(page.readRect(buffer.data(), Rect::make(0, 4, 0, 1), Rect::make(0, 4, 0, 1), c.rule, delivered), 0u)
            << c.what;
        // The 246 is 255 ^ 9, the object on white. Getting it with different bytes held proves
        // that the old content has no influence; 0x55 ^ 9 would be 92.
        EXPECT_EQ(buffer, c.shown) << c.what;
    }
}

TEST(OASrc, RulesByAreaOptionAndFillMode)
{
    struct Case { std::uint32_t option; std::uint32_t fill; std::uint32_t space; std::uint32_t rule; std::uint32_t chosen; };
    // Fill 1 replaces whatever the rule, fill 2 picks by colour space, and fill 7 passes the
    // read's rule on. Option 2 changes the pick for RGB from average to and, but leaves grey at
    // exclusive or.
    for (const Case& c : {Case{0, 1, kColourRgb, 3, kCombineReplace}, Case{1, 2, kColourBilevel, 0, kCombineXor},
                          Case{3, 2, kColourBgr, 0, kCombineAverage}, Case{0, 2, kColourCube784, 0, kCombineAnd},
                          Case{2, 2, kColourRgb, 0, kCombineAnd}, Case{2, 2, kColourGrey16, 0, kCombineXor},
                          Case{2, 1, kColourRgb, 3, kCombineReplace}, Case{3, 7, kColourRgb, 2, kCombineOr}}) {
        // The area's constructor takes no colour space, so the choice has to come from the
        // object's own colour information.
        auto* object = new Patch(Rect::make(0, 2, 0, 1), 9, c.space);
        OASrc area(object, Rect::make(0, 4, 0, 1), c.fill, 8, c.option);
        std::vector<std::uint8_t> buffer(4, 0x55);
        Rect delivered;
        // The request is 8 wide but the area only 4, so what is delivered must be cut to the area
        // even when it is filled.
        ASSERT_EQ(area.readRect(buffer.data(), Rect::make(0, 4, 0, 1), Rect::make(0, 8, 0, 1), c.rule, delivered), 0u);
        EXPECT_EQ(object->rules, std::vector<std::uint32_t>{c.chosen}) << c.option << "/" << c.fill << "/" << c.space;
        const bool filled = c.fill == 1;
        EXPECT_EQ(buffer[2], filled ? 255 : 0x55);
        EXPECT_EQ(delivered, filled ? Rect::make(0, 4, 0, 1) : Rect::make(0, 2, 0, 1));
    }

    OASrc area(new Patch(Rect::make(0, 2, 0, 1), 9), Rect::make(0, 4, 0, 1), 1, 8, 0);
    std::uint8_t buffer[4];
    Rect delivered;
    // An unknown rule, a null buffer and an unknown area option all give code 2. The option is
    // reported by the read, since the constructor returns no status.
    EXPECT_EQ(codeOf(area.readRect(buffer, Rect::make(0, 4, 0, 1), Rect::make(0, 4, 0, 1), 5, delivered)), 2);
    EXPECT_EQ(codeOf(area.readRect(nullptr, Rect::make(0, 4, 0, 1), Rect::make(0, 4, 0, 1), 0, delivered)), 2);
    OASrc badOption(new Patch(Rect::make(0, 2, 0, 1), 9), Rect::make(0, 4, 0, 1), 1, 8, 4);
    EXPECT_EQ(codeOf(badOption.readRect(buffer, Rect::make(0, 4, 0, 1), Rect::make(0, 4, 0, 1), 0, delivered)), 2);
}

} // namespace
