#include "platform/shellicon.h"
#include "platform/tests/fuzz/shellicon_input.h"
#include "tests/support/hostdesktop.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kGreen = 0xFF00FF00u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;
constexpr std::uint32_t kGrey = 0xFF808080u;

void writePng(const fs::path& path, int side, std::uint32_t colour)
{
    fs::create_directories(path.parent_path());
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(side * side), colour);
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(side);
    png.height = static_cast<png_uint_32>(side);
    png.format = PNG_FORMAT_BGRA;
    ASSERT_TRUE(png_image_write_to_file(&png, path.c_str(), 0, pixels.data(), 0, nullptr)) << path;
}

void writeXpm(const fs::path& path, const char* colour)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "static char* x[] = {\"2 2 1 1\", \"g c " << colour << "\", \"gg\", \"gg\"};\n";
}

void writeIndex(const fs::path& theme, const std::string& inherits, const std::string& directories)
{
    fs::create_directories(theme);
    std::ofstream out(theme / "index.theme");
    out << "[Icon Theme]\nName=" << theme.filename().string() << "\n";
    if (!inherits.empty())
        out << "Inherits=" << inherits << "\n";
    out << "Directories=" << directories << "\n\n";
    for (const char* size : {"16", "32"})
        out << "[" << size << "x" << size << "/mimetypes]\nSize=" << size << "\nType=Fixed\n\n";
}

// A desktop of the test's own: the user's theme "Plain" inherits "Parent";
// "hicolor" is the last resort, as on every desktop.
class ShellIcon : public ::testing::Test {
protected:
    void SetUp() override
    {
        desktop.addGlob(50, "text/html", "*.htm");
        desktop.addGlob(50, "text/plain", "*.txt");
        desktop.addGlob(50, "image/png", "*.png");
        desktop.addGlob(50, "video/x-odd", "*.odd");
        desktop.addGlob(50, "application/x-named", "*.named");
        std::ofstream(desktop.data() / "mime" / "icons") << "application/x-named:named-picture\n";

        fs::create_directories(desktop.config() / "gtk-3.0");
        std::ofstream(desktop.config() / "gtk-3.0" / "settings.ini") << "[Settings]\ngtk-icon-theme-name=Plain\n";
        const fs::path icons = desktop.shared() / "icons";
        const std::string dirs = "16x16/mimetypes,32x32/mimetypes";
        writeIndex(icons / "Plain", "Parent", dirs);
        writeIndex(icons / "Parent", "", dirs);
        writeIndex(icons / "hicolor", "", dirs);
        writePng(icons / "Plain" / "16x16/mimetypes/text-html.png", 16, kRed);
        writePng(icons / "Plain" / "32x32/mimetypes/image-png.png", 32, kBlue);
        writeXpm(icons / "Parent" / "16x16/mimetypes/text-x-generic.xpm", "#00FF00");
        writePng(icons / "hicolor" / "16x16/mimetypes/application-x-generic.png", 16, kGrey);
        writePng(icons / "hicolor" / "16x16/mimetypes/named-picture.png", 16, kBlue);
    }

    qantest::HostDesktop desktop;
};

TEST_F(ShellIcon, FindsTheTypesPictureThroughTheThemes)
{
    struct Case {
        const char* name;
        int size;
        std::optional<std::uint32_t> colour;   // nothing: no picture
    } cases[] = {
        {"*.htm", 16, kRed},              // the type's own picture in the user's theme
        {"/some/where/page.htm", 16, kRed},
        {"*.htm", 48, kRed},              // scaled to the size asked for
        {"notes.txt", 16, kGreen},        // no own picture: the group's generic one, from the parent theme (XPM)
        {"photo.png", 16, kBlue},         // only a larger one: the nearest size, scaled down
        {"thing.named", 16, kBlue},       // the icon name the MIME lists give, in hicolor
        {"file.zzzq", 16, kGrey},         // unknown to the desktop: the plain document
        {"clip.odd", 16, std::nullopt},   // neither its own nor its group's picture anywhere
        {"", 16, std::nullopt},
        {"folder/", 16, std::nullopt},
        {"*.htm", 0, std::nullopt},
        {"*.htm", plat::kMaxImageSide + 1, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<plat::Image> icon = plat::shellSmallIcon(c.name, c.size);
        const std::string what = std::string(c.name) + " at " + std::to_string(c.size);
        ASSERT_EQ(icon.has_value(), c.colour.has_value()) << what;
        if (!icon)
            continue;
        EXPECT_EQ(icon->width, c.size) << what;
        EXPECT_EQ(icon->height, c.size) << what;
        EXPECT_EQ(icon->pixel(0, 0), *c.colour) << what;
        EXPECT_EQ(icon->pixel(c.size - 1, c.size - 1), *c.colour) << what;
    }
}

TEST_F(ShellIcon, SkipsDamagedPicturesAndThemesThatLeaveTheirFolder)
{
    const fs::path icons = desktop.shared() / "icons";
    // A damaged picture in the user's theme does not hide the generic one.
    std::ofstream(icons / "Plain" / "16x16/mimetypes/text-plain.png") << "not a picture";
    std::optional<plat::Image> icon = plat::shellSmallIcon("notes.txt");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pixel(0, 0), kGreen);

    // A theme name that climbs out of the icon folders is not followed.
    writeIndex(desktop.root() / "outside", "", "16x16/mimetypes");
    writePng(desktop.root() / "outside" / "16x16/mimetypes/text-html.png", 16, kBlue);
    std::ofstream(desktop.config() / "gtk-3.0" / "settings.ini", std::ios::trunc)
        << "[Settings]\ngtk-icon-theme-name=../../outside\n";
    icon = plat::shellSmallIcon("*.htm");
    EXPECT_FALSE(icon && icon->pixel(0, 0) == kBlue);
}

// Answers are kept between calls, but a change of the MIME lists, the
// user's settings or a theme's index is seen at the next call.
TEST_F(ShellIcon, AnswersFollowChangesOfTheDesktopsFiles)
{
    const fs::path icons = desktop.shared() / "icons";
    const std::string dirs = "16x16/mimetypes,32x32/mimetypes";
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* name;
        std::uint32_t colour;
    } steps[] = {
        {"as the desktop was", [] {}, "notes.txt", kGreen},
        {"asked again", [] {}, "notes.txt", kGreen},
        {"a theme gains the type's own picture",
         [&] {
             writePng(icons / "Plain" / "16x16/mimetypes/text-plain.png", 16, kBlue);
             writeIndex(icons / "Plain", "Parent", dirs);   // its index written again, as an install does
         },
         "notes.txt", kBlue},
        {"the glob list gives the name another type", [&] { desktop.addGlob(60, "text/html", "*.txt"); }, "notes.txt",
         kRed},
        {"the user picks another theme",
         [&] {
             std::ofstream(desktop.config() / "gtk-3.0" / "settings.ini", std::ios::trunc)
                 << "[Settings]\ngtk-icon-theme-name=Parent\n";
         },
         "*.htm", kGreen},
    };
    for (const Step& step : steps) {
        step.change();
        const std::optional<plat::Image> icon = plat::shellSmallIcon(step.name);
        ASSERT_TRUE(icon) << step.what;
        EXPECT_EQ(icon->pixel(8, 8), step.colour) << step.what;
    }
}

// The desktop this machine has (the Adwaita and hicolor themes): the page
// picture that the file manager shows for web pages.
TEST(ShellIconOfThisMachine, WebPagesHaveAPicture)
{
    if (!fs::exists("/usr/share/icons/Adwaita/16x16/mimetypes/text-html.png") ||
        !fs::exists("/usr/share/mime/globs2"))
        GTEST_SKIP() << "no desktop icon theme installed";
    const std::optional<plat::Image> icon = plat::shellSmallIcon("*.htm");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 16);
    EXPECT_TRUE(std::any_of(icon->pixels.begin(), icon->pixels.end(), [](std::uint32_t p) { return p >> 24 != 0; }))
        << "a picture, not a transparent square";
}

} // namespace

// The fuzzer's seeds and finds, each an icon theme's index and a picture of
// it (tests/fuzz/shellicon_input.h aborts on a wrong answer).
TEST(ShellIconThemes, EverySeedIsLookedUpAsItsIndexSays)
{
    const fs::path folder = qantest::freshFolder("shellicon-seeds");
    std::size_t seeds = 0;
    for (const auto& entry : fs::directory_iterator(QAN_SHELLICON_SEEDS)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream f(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        shelliconfuzz::lookUp(folder, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 4u);
}
