// services/engines/snapshot/tests/textpage_test.cpp — the text pages a
// snapshot is drawn from: codes that stand for no character, and the
// fuzzer's seeds.

#include "services/engines/snapshot/tests/fuzz/textpage_input.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The page drawn legibly, as 0xFFRRGGBB pixels.
std::vector<std::uint32_t> pictureOf(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
    const pctl::TextApi* api = pctl_TextApi();
    pctl::TextPage* page = api->open(file.c_str(), nullptr, nullptr);
    EXPECT_NE(page, nullptr) << file;
    if (!page)
        return {};
    constexpr int kWidth = 612, kHeight = 792;
    std::vector<std::uint32_t> canvas(std::size_t(kWidth) * kHeight, 0xFFFFFFFFu);
    const double whole[4] = {0, 0, kWidth, kHeight};
    api->draw(page, canvas.data(), kWidth, kHeight, whole, whole, 0x000000);
    api->close(page);
    return canvas;
}

// A code that is no character (half of a UTF-16 pair alone, or a UTF-8
// sequence for one, or past the last character) is drawn as the replacement
// character: once the drawing refused it, nothing after it on the page was
// drawn.
TEST(TextPages, ACodeThatIsNoCharacterDrawsAsTheReplacementAndTheRestOfThePageToo)
{
    const fs::path folder = qantest::freshFolder();
    const std::string after = "\r\nThe lines after it.\r\nAnd more of them.\r\n";
    const std::vector<std::uint32_t> reference = pictureOf(folder / "reference.txt", "Before \xEF\xBF\xBD" + after);
    ASSERT_FALSE(reference.empty());
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("Before "))
        utf16 += std::string{c, '\0'};
    utf16 += std::string("\x00\xD8", 2);   // a high half without its low one
    for (char c : after)
        utf16 += std::string{c, '\0'};
    const struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"UTF-16 half pair", utf16},
        {"UTF-8 of a half pair", "Before \xED\xA0\x80" + after},
        {"UTF-8 past the last character", "Before \xF7\xBF\xBF\xBF" + after},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(pictureOf(folder / "case.txt", c.bytes) == reference) << c.what;
}

// The fuzzer's seeds and the inputs it found wrong, through the same reader.
TEST(TextPages, EverySeedOpensAndDraws)
{
    const fs::path file = qantest::freshFolder() / "seed.txt";
    int seeds = 0, drawn = 0;
    for (const auto& entry : fs::directory_iterator(QAN_TEXT_SEEDS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        drawn += textpagefuzz::drawTextBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), file);
        ++seeds;
    }
    EXPECT_GE(seeds, 6);
    EXPECT_GE(drawn, 6);
}

} // namespace
