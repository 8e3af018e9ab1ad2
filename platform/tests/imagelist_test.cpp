// platform/tests/imagelist_test.cpp — XPM pictures, the icons of the
// language library, image lists and bitmaps, the pointer's place.

#include "platform/imagelist.h"
#include "platform/langlib.h"
#include "platform/menu.h"
#include "platform/viewservices.h"
#include "platform/window.h"

#include <gtest/gtest.h>

namespace {

// Pixels are 0xAARRGGBB, so both colours are fully opaque and a pixel value of 0 is fully
// transparent.
constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;

plat::Image filled(int width, int height, std::uint32_t colour)
{
    plat::Image image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), colour);
    return image;
}

TEST(XpmPicture, ReadsCodesColoursAndTransparency)
{
    // Codes are two characters wide and a space may be part of one: "..#ab " splits into "..",
    // "#a" and "b ", giving transparent, red, blue. The "#a" entry has both a colour and a
    // monochrome value, and the expected red shows that the "c" value is taken.
    const char* source = R"(/* XPM */
static const char* two[] = {
/* width height colours characters per pixel */
"3 2 3 2",
".. c None",
"#a c #FF0000 m black",
"b  c blue",
"..#ab ",
"b b #a"
};)";
    const auto image = plat::readXpm(source);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->pixels, (std::vector<std::uint32_t>{0, kRed, kBlue, kBlue, kBlue, kRed}));
}

TEST(XpmPicture, RefusesDamagedPictures)
{
    // Most entries are bare quoted strings without the surrounding C declaration. The reader's
    // answer is an empty optional for each, never a partly filled picture.
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"no strings", "static char* x[] = {};"},
        {"short header", R"("1 1 1")"},
        {"row too short", R"("2 1 1 1", "a c #000000", "a")"},
        {"unknown pixel code", R"("1 1 1 1", "a c #000000", "b")"},
        {"unknown colour", R"("1 1 1 1", "a c chartreuse-ish", "a")"},
        {"missing rows", R"("1 2 1 1", "a c #000000", "a")"},
        {"too wide", R"("5000 1 1 1", "a c #000000", "a")"},
        {"unterminated string", R"("1 1 1 1", "a c #000000", "a)"},
        {"unterminated comment", R"(/* "1 1 1 1")"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(plat::readXpm(c.text)) << c.what;
}

TEST(ImageList, StripsMasksAndStaleHandles)
{
    // Two 2 × 2 pictures side by side; the corner colour (blue) is the mask.
    plat::Image strip = filled(4, 2, kBlue);
    // Pixels run row by row over the whole strip, four to a row: index 1 is column 1 of row 0, and
    // index 6 is column 2 of row 1, which is column 0 of the second picture.
    strip.pixels[1] = kRed;   // picture 0, upper right
    strip.pixels[6] = kRed;   // picture 1, lower left
    const plat::ImageListHandle list = plat::createImageListFromStrip(strip, 2);
    ASSERT_TRUE(list);
    EXPECT_EQ(plat::imageListCount(list), 2);
    EXPECT_EQ(plat::imageListImage(list, 0)->pixels, (std::vector<std::uint32_t>{0, kRed, 0, 0}));
    EXPECT_EQ(plat::imageListImage(list, 1)->pixels, (std::vector<std::uint32_t>{0, 0, kRed, 0}));

    // A picture of another size is scaled to the list's.
    EXPECT_EQ(plat::imageListAdd(list, filled(4, 4, kRed)), 2);
    EXPECT_EQ(plat::imageListImage(list, 2)->width, 2);
    EXPECT_EQ(plat::imageListAdd(list, plat::Image{}), -1);
    EXPECT_FALSE(plat::imageListImage(list, 3));
    EXPECT_FALSE(plat::imageListImage(list, -1));

    // After destruction the handle stays refused by every call: the count and an add give -1, and
    // a second destroy gives false instead of touching freed state.
    EXPECT_TRUE(plat::destroyImageList(list));
    EXPECT_FALSE(plat::isImageList(list));
    EXPECT_EQ(plat::imageListCount(list), -1);
    EXPECT_EQ(plat::imageListAdd(list, filled(2, 2, kRed)), -1);
    EXPECT_FALSE(plat::destroyImageList(list));
    EXPECT_FALSE(plat::createImageListFromStrip(strip, 5)) << "narrower than one picture";
    EXPECT_FALSE(plat::createImageList(0, 16));

    const plat::BitmapHandle bitmap = plat::createBitmap(filled(1, 1, kRed));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(plat::bitmapImage(bitmap)->pixels.front(), kRed);
    EXPECT_TRUE(plat::deleteBitmap(bitmap));
    EXPECT_FALSE(plat::bitmapImage(bitmap));
    EXPECT_FALSE(plat::deleteBitmap(bitmap));

    // Transparent pixels take the background, half-transparent ones blend.
    plat::Image glass = filled(2, 1, 0);
    glass.pixels[1] = 0x80FF0000u;
    // Alpha 0x80 is 128 of 255, so red keeps 128 (0x80) and the blue background contributes the
    // remaining 127 (0x7F). The result is opaque, and the background is given as 0xRRGGBB without
    // alpha.
    EXPECT_EQ(plat::imageOverBackground(glass, 0x0000FF).pixels,
              (std::vector<std::uint32_t>{kBlue, 0xFF80007Fu}));
}

TEST(ImageList, AddedMaskedTheCornerOrAGivenColourTurnsTransparent)
{
    const plat::ImageListHandle list = plat::createImageList(2, 2);
    plat::Image picture = filled(2, 2, kBlue);
    // Index 3 is the lower right pixel. Making it the odd one out shows that the mask colour is
    // not taken from that corner, since blue is what turns transparent for kMaskFromCorner.
    picture.pixels[3] = kRed;
    EXPECT_EQ(plat::imageListAddMasked(list, picture, plat::kMaskFromCorner), 0);
    // The mask has no alpha byte yet matches the opaque pixel 0xFFFF0000, so only the colour part
    // is compared.
    EXPECT_EQ(plat::imageListAddMasked(list, picture, 0xFF0000), 1);   // 0xRRGGBB: red
    EXPECT_EQ(plat::imageListAddMasked(list, picture, plat::kNoMask), 2);
    EXPECT_EQ(plat::imageListImage(list, 0)->pixels, (std::vector<std::uint32_t>{0, 0, 0, kRed}));
    EXPECT_EQ(plat::imageListImage(list, 1)->pixels, (std::vector<std::uint32_t>{kBlue, kBlue, kBlue, 0}));
    EXPECT_EQ(plat::imageListImage(list, 2)->pixels, picture.pixels);
    EXPECT_EQ(plat::imageListAddMasked(list, plat::Image{}, plat::kMaskFromCorner), -1);
    plat::destroyImageList(list);
    EXPECT_EQ(plat::imageListAddMasked(list, picture, plat::kMaskFromCorner), -1) << "a stale list";
}

// A window's surface, shown picture after picture: the list takes each one
// over and hands the one it held back, for the next to be drawn into.
TEST(ImageList, ExchangesWindowSizedPicturesWithoutCopying)
{
    constexpr int kWide = 1900, kHigh = 1100;   // larger than any picture read from a file
    const plat::ImageListHandle list = plat::createImageList(kWide, kHigh, 1);
    ASSERT_TRUE(list);
    EXPECT_FALSE(plat::createImageList(plat::kMaxListSide + 1, 16));

    plat::Image first = filled(kWide, kHigh, kRed);
    // The address of the pixel storage is remembered before the move; comparing it later tells a
    // transfer of the buffer from a copy with equal contents.
    const std::uint32_t* firstPixels = first.pixels.data();
    ASSERT_EQ(plat::imageListAdd(list, std::move(first)), 0);
    const plat::Image* held = plat::imageListPicture(list, 0);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->pixels.data(), firstPixels) << "taken over, not copied";
    EXPECT_EQ(held->pixel(kWide - 1, kHigh - 1), kRed);

    plat::Image next = filled(kWide, kHigh, kBlue);
    // The exchange works in place on the caller's picture: after success, next holds the red
    // buffer that the list held until now. A caller drawing into it must expect the old contents,
    // not a blank picture.
    ASSERT_TRUE(plat::imageListExchange(list, 0, next));
    EXPECT_EQ(plat::imageListPicture(list, 0)->pixel(0, 0), kBlue);
    EXPECT_EQ(next.pixels.data(), firstPixels) << "the one held before comes back";
    EXPECT_EQ(next.pixel(0, 0), kRed);

    // Another size, a place outside the list, a stale list: nothing changes.
    plat::Image small = filled(2, 2, kRed);
    // Unlike an add, an exchange does not scale: a picture of another size is refused and left
    // with the caller, which is why small can still be added below.
    EXPECT_FALSE(plat::imageListExchange(list, 0, small));
    EXPECT_EQ(small.width, 2);
    EXPECT_FALSE(plat::imageListExchange(list, 1, next));
    EXPECT_EQ(plat::imageListAdd(list, std::move(small)), 1) << "scaled as a copy";
    EXPECT_EQ(plat::imageListPicture(list, 1)->width, kWide);
    EXPECT_EQ(plat::imageListPicture(list, 2), nullptr);
    EXPECT_EQ(plat::imageListPicture(list, -1), nullptr);
    plat::destroyImageList(list);
    EXPECT_FALSE(plat::imageListExchange(list, 0, next));
    EXPECT_EQ(plat::imageListPicture(list, 0), nullptr);
}

// Icon files are read by the GUI library's reader; a program without it
// reads none.
TEST(ImageList, NoIconReaderWithoutTheGuiLibrary)
{
    // The length must be given, because a string built from the literal alone would end at its
    // first NUL and be empty.
    const std::string header("\0\0\1\0\1\0", 6);
    EXPECT_FALSE(plat::readIcon(header + std::string(100, '\0')));
    EXPECT_FALSE(plat::readIcon({}));
}

TEST(ImageList, IconsComeFromTheLanguageLibrarysFolder)
{
    const plat::ModuleHandle rscs = plat::openLanguageLibrary("QanRscs", "ENU");
    ASSERT_TRUE(rscs);
    // An icon can be asked for by number or by name, and comes back at the side length requested,
    // even an unusual one such as 23.
    const auto tree = plat::loadIcon(rscs, 101u, 16);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->width, 16);
    const auto large = plat::loadIcon(rscs, "vyxdmcmd_icon_10", 23);
    ASSERT_TRUE(large) << "names are found ignoring case";
    EXPECT_EQ(large->height, 23);
    const auto strip = plat::loadBitmap(rscs, 9001);
    ASSERT_TRUE(strip);
    // Only the width is checked, as a strip of 16-pixel pictures must divide evenly into cells.
    EXPECT_EQ(strip->width % 16, 0);
    // Bitmaps are numbered apart from icons: "BITMAP_100" is bitmap 100
    // while icon 100 stays the picture numbered 100.
    const auto bitmap = plat::loadBitmap(rscs, 100);
    const auto icon = plat::loadIcon(rscs, 100u);
    ASSERT_TRUE(bitmap && icon);
    EXPECT_EQ(bitmap, plat::loadIcon(rscs, "BITMAP_100"));
    EXPECT_NE(bitmap, icon);
    EXPECT_EQ(plat::loadBitmap(rscs, 105), plat::loadIcon(rscs, 105u)) << "one picture serves both without a bitmap";
    EXPECT_FALSE(plat::loadBitmap(rscs, 99999));
    // Besides unknown names, the empty name and one with a path in it are refused, so a name
    // cannot lead out of the library's picture folder.
    for (const char* missing : {"99999", "", "../QanRscsENU", "VYXDMCMD_ICON_0"})
        EXPECT_FALSE(plat::loadIcon(rscs, missing, 16)) << missing;
    EXPECT_FALSE(plat::loadIcon(plat::ModuleHandle{}, 101u, 16)) << "no module, no pictures";
    // The module is unloaded last, since the look-ups above need its handle.
    plat::unloadModule(rscs);
}

TEST(ImageList, ControlsAndMenusHoldAListAndImages)
{
    plat::Window w;
    plat::Control* tool = w.addControl({10, plat::ControlKind::kButton, "", plat::style::kToolButton});
    plat::Control* tree = w.addControl({11, plat::ControlKind::kTree});
    const plat::ImageListHandle list = plat::createImageList(16, 16);
    EXPECT_FALSE(tree->setImageList(list)) << "no list before";
    // Passing an empty handle detaches the list without destroying it; the caller gets it back and
    // remains responsible for it, so the same list can go on to the tool button and the menu
    // below.
    EXPECT_EQ(tree->setImageList({}), list) << "the replaced list goes back to the caller";
    // The button has no image list yet, so the index is stored without being checked against one.
    EXPECT_TRUE(tool->setImage(3));
    EXPECT_EQ(tool->image(), 3);
    EXPECT_FALSE(tree->setImage(3)) << "only buttons and pictures have an image of their own";
    plat::Control* picture = w.addControl({12, plat::ControlKind::kStatic});
    plat::Control* edit = w.addControl({13, plat::ControlKind::kEdit});
    EXPECT_TRUE(picture->setImage(0));
    EXPECT_EQ(picture->image(), 0);
    EXPECT_FALSE(edit->setImage(0));
    // A refused index leaves the earlier one in place, as the next line confirms.
    EXPECT_FALSE(picture->setImage(-2));
    EXPECT_EQ(picture->image(), 0);
    tool->setToolTip("Check in");
    EXPECT_EQ(tool->toolTip(), "Check in");
    // A tool button's disabled and hot forms, and its hot text colour.
    const plat::ImageListHandle other = plat::createImageList(16, 16);
    EXPECT_FALSE(tool->setDisabledImageList(list));
    EXPECT_EQ(tool->setDisabledImageList(other), list) << "each form gives back the list it replaces";
    EXPECT_FALSE(tool->setHotImageList(list));
    EXPECT_EQ(tool->hotImageList(), list);
    EXPECT_EQ(tool->disabledImageList(), other);
    EXPECT_EQ(tool->imageList(), plat::ImageListHandle{}) << "the normal list is apart";
    EXPECT_EQ(tool->hotTextColour(), plat::Control::kNoHotColour);
    tool->setHotTextColour(0x00A000);
    EXPECT_EQ(tool->hotTextColour(), 0x00A000u);
    // Only the disabled form's list is destroyed here; list must stay alive for the menu part that
    // follows.
    plat::destroyImageList(other);

    plat::Menu menu;
    menu.setImageList(list);
    menu.appendPopup("File").append(7, "Open");
    // The command sits inside the "File" popup, so the menu finds it by number through its
    // submenus. Number 8 exists nowhere and is refused.
    EXPECT_TRUE(menu.setImage(7, 2));
    EXPECT_FALSE(menu.setImage(8, 2));
    // A copied menu carries the same list handle and its items' image indexes; the pictures
    // themselves are not duplicated, so the list is destroyed once, after both menus are checked.
    const plat::Menu copy = menu;
    EXPECT_EQ(copy.imageList(), list);
    EXPECT_EQ(copy.find(7)->image, 2);
    plat::destroyImageList(list);
}

TEST(CursorPosition, TheHeadlessPointerIsWhereTheProgramPutIt)
{
    plat::setCursorPosition(120, 45);
    int x = 0, y = 0;
    ASSERT_TRUE(plat::cursorPosition(&x, &y));
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 45);
    // Both outputs are required: a null x makes the call fail even though y is valid.
    EXPECT_FALSE(plat::cursorPosition(nullptr, &y));
}

} // namespace
