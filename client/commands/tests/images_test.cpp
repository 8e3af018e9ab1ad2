// The pictures of the client commands: command images for buttons and
// image lists, the library tree's icons and the document list's images,
// all from the language library's icons.

#include "client/commands/tests/clcmdtest.h"

#include "platform/imagelist.h"
#include "platform/langlib.h"
#include "platform/window.h"

using namespace clcmdtest;

namespace {

// The icon as the language library holds it, at size × size.
plat::Image icon(const std::string& name, int size)
{
    const plat::ModuleHandle rscs = plat::openLanguageLibrary("QanRscs", "ENU");
    auto image = plat::loadIcon(rscs, name, size);
    plat::unloadModule(rscs);
    EXPECT_TRUE(image) << name;
    // A missing icon gives an empty image, so the test reports it and goes on, where dereferencing
    // the empty optional would be undefined.
    return image ? *image : plat::Image{};
}

} // namespace

TEST(CommandImages, AlternateFirstThenThePlainIconThenNone)
{
    // The command bitmaps are expected without transparency: the icon is laid over this colour
    // before the comparison.
    constexpr std::uint32_t kButtonFace = 0xF0F0F0;
    const struct {
        LONG cmdId;
        BOOL alternate;
        const char* shows;   // null: no bitmap
    } cases[] = {
        {10, 1, "VYXDMCMD_ICON_110"},
        {10, 0, "VYXDMCMD_ICON_10"},
        {11, 1, "VYXDMCMD_ICON_11"},   // no alternate: the plain icon
        {999, 1, nullptr},
        {999, 0, nullptr},
    };
    for (const auto& c : cases) {
        // Starts out nonzero, so that a result of 0 shows the call wrote it.
        DWORD bitmap = 0xFFFF;
        vyxDmCmdGetCommandImageById(&bitmap, c.cmdId, c.alternate);
        if (!c.shows) {
            EXPECT_EQ(bitmap, 0u) << c.cmdId;
            continue;
        }
        const auto image = plat::bitmapImage(plat::BitmapHandle{bitmap});
        ASSERT_TRUE(image) << c.cmdId;
        EXPECT_EQ(*image, plat::imageOverBackground(icon(c.shows, 23), kButtonFace)) << c.shows;
        EXPECT_TRUE(plat::deleteBitmap(plat::BitmapHandle{bitmap})) << "the caller owns the bitmap";
    }
    vyxDmCmdGetCommandImageById(nullptr, 10, 0);   // nothing to write to: nothing happens

    DWORD list = 0;
    EXPECT_EQ(vyxDmCmdAddCmdImageToImageListById(&list, 999, 16, 0), -1);
    ASSERT_NE(list, 0u) << "the list is made before the icon is looked for";
    // The failed add above took no place in the list, so this image gets index 0 and the next one
    // index 1.
    EXPECT_EQ(vyxDmCmdAddCmdImageToImageListById(&list, 10, 16, 1), 0);
    EXPECT_EQ(vyxDmCmdAddCmdImageToImageListById(&list, 38, 16, 0), 1);
    EXPECT_EQ(*plat::imageListImage(plat::ImageListHandle{list}, 0), icon("VYXDMCMD_ICON_110", 16));
    EXPECT_EQ(*plat::imageListImage(plat::ImageListHandle{list}, 1), icon("VYXDMCMD_ICON_38", 16));
    EXPECT_EQ(vyxDmCmdAddCmdImageToImageListById(nullptr, 10, 16, 0), -1);
    plat::destroyImageList(plat::ImageListHandle{list});
    // The variable still holds the old nonzero handle. A new list is made for a handle of 0, but
    // not for one that has gone stale.
    EXPECT_EQ(vyxDmCmdAddCmdImageToImageListById(&list, 10, 16, 0), -1) << "a destroyed list takes nothing";
}

TEST(LibraryTreeImages, ThirtySevenIconsInTheTreesOrderReplaceTheOldList)
{
    plat::Window w;
    w.addControl({1, plat::ControlKind::kTree});
    ASSERT_TRUE(w.create());
    const plat::ImageListHandle old = plat::createImageList(16, 16);
    // The tree gets a list beforehand, so that the call has one to replace; its handle is kept to
    // check that it is gone afterwards.
    w.control(1)->setImageList(old);

    vyxutilcmd_loadLibraryTreeViewImages(w.controlHandle(1));
    const plat::ImageListHandle images = w.control(1)->imageList();
    ASSERT_TRUE(images);
    EXPECT_FALSE(plat::isImageList(old)) << "the tree's earlier list is destroyed";
    EXPECT_EQ(plat::imageListCount(images), 37);
    // The index is a place in the tree's own order, not the icon's number. From 3 to 20 the
    // numbers go from 110 to 127 and from 21 to 32 they go from 132 to 143, so the ends of both
    // stretches are checked. The places around them follow no such step and are checked one by
    // one.
    const struct {
        int index;
        const char* icon;
    } order[] = {{0, "101"}, {1, "148"}, {2, "149"}, {3, "110"}, {20, "127"}, {21, "132"},
                 {32, "143"}, {33, "130"}, {34, "131"}, {35, "146"}, {36, "147"}};
    for (const auto& o : order)
        EXPECT_EQ(*plat::imageListImage(images, o.index), icon(o.icon, 16)) << o.index;

    vyxutilcmd_loadLibraryTreeViewImages({});   // no tree: nothing happens
    // The window goes first, so that no tree still uses the list when it is destroyed.
    w.destroy();
    plat::destroyImageList(images);
}

TEST(ListViewImages, ArrowsStatesAndNodesFromTheLanguageLibrary)
{
    // A reference to images kept elsewhere, so this test destroys none of them, unlike the lists
    // in the tests above.
    const clcmd::ListViewImages& images = clcmd::listViewImages();
    EXPECT_EQ(plat::bitmapImage(images.ascending), icon("105", 0));
    EXPECT_EQ(plat::bitmapImage(images.descending), icon("106", 0));
    int width = 0, height = 0;
    ASSERT_TRUE(plat::imageListSize(images.states, &width, &height));
    EXPECT_EQ(width, 13);
    // The icon is a strip cut into pictures 13 wide, so its width gives their number: a strip 39
    // wide would hold 3.
    EXPECT_EQ(plat::imageListCount(images.states), icon("9000", 0).width / 13);
    ASSERT_TRUE(plat::imageListSize(images.nodes, &width, &height));
    EXPECT_EQ(width, 16);
    EXPECT_EQ(plat::imageListCount(images.nodes), icon("9001", 0).width / 16);
    // The top byte of a pixel is its alpha, and 0 there means fully transparent.
    EXPECT_EQ(plat::imageListImage(images.states, 0)->pixel(0, 0) >> 24, 0u) << "the corner colour is transparent";
}
