// platform/imagelist.h — pictures, icons, bitmaps and image lists.
//
// An Image is a picture in memory, 32-bit pixels 0xAARRGGBB, rows top down;
// an alpha of 0 is transparent. Pictures are kept as XPM (X PixMap, the text
// form of X11 and Qt): diff-friendly in the source tree and read by other
// tools, so tests can compare our reader with theirs.
//
// Icons and bitmaps belong to a resource module (a language library, see
// platform/langlib.h). They are the XPM files of the folder that carries the
// module's file name with ".icons" in place of its extension, beside it
// (QanRscsENU.strings → QanRscsENU.icons/), named by number ("101.xpm") or by
// name ("VYXDMCMD_ICON_12.xpm"), found ignoring case. A module without such a
// folder (code only) holds no pictures.
//
// An image list holds pictures of one size, addressed by 0-based index, as
// trees, list views, tool buttons and menus draw their items from (the
// controls hold the list's handle: Control::setImageList, Menu::setImageList).
// Its handle (HIMAGELIST) and a bitmap's (HBITMAP) are 32-bit ids of the
// process-wide Slot table: four bytes in a record, refused once destroyed.
// Lists and bitmaps are used on one thread at a time.
#pragma once

#include "platform/export.h"
#include "platform/module.h"
#include "platform/types.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace plat {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;   // width * height, 0xAARRGGBB

    bool empty() const noexcept { return width <= 0 || height <= 0; }
    std::uint32_t pixel(int x, int y) const noexcept
    {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
    bool operator==(const Image&) const = default;
};

// The largest side of a picture the readers accept.
inline constexpr int kMaxImageSide = 1024;
// The largest side of an image list's pictures: a window's surface fits.
inline constexpr int kMaxListSide = 8192;

// Reads an XPM picture: the C source form ("static char* x[] = {...};") or
// its quoted strings alone. Colours "#RRGGBB", "#RGB", "None" (transparent)
// and the basic colour names; the "c" key is used. Nothing for a damaged
// picture (short rows, unknown pixel codes, sizes beyond kMaxImageSide).
QAN_EXPORT std::optional<Image> readXpm(std::string_view text) noexcept;
// The picture scaled to width × height (nearest pixel); the same picture
// when it has that size already.
QAN_EXPORT Image scaleImage(const Image& image, int width, int height);

// An icon of a resource module, by name or number, scaled to size × size
// (0: as stored). Nothing when the module holds no such icon.
QAN_EXPORT std::optional<Image> loadIcon(ModuleHandle module, std::string_view name, int size = 0) noexcept;
QAN_EXPORT std::optional<Image> loadIcon(ModuleHandle module, UINT id, int size = 0) noexcept;
// A bitmap of a resource module by number, as stored. Bitmaps and icons are
// numbered apart: the picture "BITMAP_<id>" is the bitmap when the module
// has one, else the picture numbered id serves for both.
QAN_EXPORT std::optional<Image> loadBitmap(ModuleHandle module, UINT id) noexcept;

// An icon file (".ico") held in memory: of its pictures the one whose width
// is nearest to size (0: the first). Nothing for bytes that are no icon this
// reads (damaged, truncated, a picture beyond kMaxImageSide), or when no
// icon reader is offered: the reader is Qt's, offered by QanPlatformGui once
// it is loaded, so a program without it reads no icon files.
QAN_EXPORT std::optional<Image> readIcon(std::string_view bytes, int size = 0) noexcept;
// The reader readIcon uses: true with *out filled for an icon it reads.
using IconReader = bool (*)(std::string_view bytes, int size, Image* out) noexcept;
QAN_EXPORT void offerIconReader(IconReader reader) noexcept;

// --- Image lists (HIMAGELIST)

struct ImageListHandle {
    std::uint32_t id = 0;

    explicit operator bool() const noexcept { return id != 0; }
    bool operator==(const ImageListHandle&) const = default;
};
static_assert(sizeof(ImageListHandle) == 4);
using HIMAGELIST = ImageListHandle;

// The mask colour that takes each picture's upper-left pixel as transparent.
inline constexpr std::uint32_t kMaskFromCorner = 0xFF000000u;
// No colour is transparent (only what the picture itself leaves so).
inline constexpr std::uint32_t kNoMask = 0xFFFFFFFFu;

// A list of width × height pictures; grow is kept for callers that size
// records by it (the list grows as needed). Empty for a size outside
// 1..kMaxListSide.
QAN_EXPORT ImageListHandle createImageList(int width, int height, int grow = 4) noexcept;
// A list from a strip of pictures side by side, each width wide and as high
// as the strip: every picture's pixels of the mask colour (0xRRGGBB, or
// kMaskFromCorner) become transparent. Empty when the strip is narrower than
// one picture.
QAN_EXPORT ImageListHandle createImageListFromStrip(const Image& strip, int width,
                                                    std::uint32_t maskColour = kMaskFromCorner) noexcept;
// False for a stale handle.
QAN_EXPORT bool destroyImageList(ImageListHandle list) noexcept;
QAN_EXPORT bool isImageList(ImageListHandle list) noexcept;
// -1 for a stale handle.
QAN_EXPORT int imageListCount(ImageListHandle list) noexcept;
QAN_EXPORT bool imageListSize(ImageListHandle list, int* width, int* height) noexcept;
// Appends a picture, scaled to the list's size; its index, or -1 for a stale
// handle or an empty picture.
QAN_EXPORT int imageListAdd(ImageListHandle list, const Image& image) noexcept;
// The same, a picture of the list's size taken over, not copied.
QAN_EXPORT int imageListAdd(ImageListHandle list, Image&& image) noexcept;
// Appends a picture with the pixels of the mask colour (0xRRGGBB, or
// kMaskFromCorner) made transparent; as imageListAdd otherwise.
QAN_EXPORT int imageListAddMasked(ImageListHandle list, const Image& image, std::uint32_t maskColour) noexcept;
// Puts a picture in place of the one at index; false outside the list.
QAN_EXPORT bool imageListReplace(ImageListHandle list, int index, const Image& image) noexcept;
// The picture at index; nothing outside the list or for a stale handle.
QAN_EXPORT std::optional<Image> imageListImage(ImageListHandle list, int index) noexcept;
// The list's own picture at index, not copied: null outside the list or for
// a stale handle; it stays valid until the list is changed.
QAN_EXPORT const Image* imageListPicture(ImageListHandle list, int index) noexcept;
// Puts a picture of the list's size in place of the one at index, and hands
// the one it held back in image (a caller drawing picture after picture reuses
// the two): false, image untouched, outside the list or for another size.
QAN_EXPORT bool imageListExchange(ImageListHandle list, int index, Image& image) noexcept;

// --- Bitmaps (HBITMAP): one picture with a handle, owned by whoever holds it.

struct BitmapHandle {
    std::uint32_t id = 0;

    explicit operator bool() const noexcept { return id != 0; }
    bool operator==(const BitmapHandle&) const = default;
};
static_assert(sizeof(BitmapHandle) == 4);
using HBITMAP = BitmapHandle;

QAN_EXPORT BitmapHandle createBitmap(const Image& image) noexcept;
QAN_EXPORT bool deleteBitmap(BitmapHandle bitmap) noexcept;
QAN_EXPORT std::optional<Image> bitmapImage(BitmapHandle bitmap) noexcept;

// The picture drawn over a background colour (0xRRGGBB): what a bitmap of a
// button face shows where the picture is transparent.
QAN_EXPORT Image imageOverBackground(const Image& image, std::uint32_t background);

} // namespace plat
