// platform/imagelist.cpp — XPM pictures, the icons of resource modules,
// image lists and bitmaps.

#include "platform/imagelist.h"

#include "platform/asciitext.h"
#include "platform/slot.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>
#include <memory>
#include <sstream>
#include <string>

namespace plat {
namespace {

// Reads XPM text into pixel images and keeps images in lists and bitmaps that callers reach by
// handle. A load runs from the module's picture folder through the file reader to the XPM parser,
// and the result is scaled if a size was asked for. The list and bitmap calls turn the handle's id
// back into its object through a Slot on each call, so an object lives from its create call to its
// destroy or delete call. Pixels are 32 bits with alpha in the top byte, and a pixel of 0 is fully
// transparent. Failures come back as an empty result, false or -1.
constexpr std::uintmax_t kMaxPictureFile = 1u << 20;
// Bounds for the counts in an XPM header; readXpm tests them before it uses the numbers in any
// size or index.
constexpr int kMaxXpmColours = 4096;
constexpr int kMaxXpmCodeWidth = 4;
// Set on each colour that is read, so that black (0xFF000000) stays distinct from transparent (0).
constexpr std::uint32_t kOpaquePixel = 0xFF000000u;

struct NamedColour {
    const char* name;
    std::uint32_t rgb;
};
// Matched ignoring case and stored without alpha. A name outside this table is an unreadable
// colour, which makes readXpm give up the whole picture.
constexpr std::array<NamedColour, 12> kXpmColourNames{{
    {"black", 0x000000}, {"white", 0xFFFFFF}, {"red", 0xFF0000},   {"green", 0x00FF00},
    {"blue", 0x0000FF},  {"yellow", 0xFFFF00}, {"gray", 0xBEBEBE}, {"grey", 0xBEBEBE},
    {"navy", 0x000080},  {"cyan", 0x00FFFF},  {"magenta", 0xFF00FF}, {"orange", 0xFFA500},
}};

// The quoted strings of an XPM text, comments skipped.
std::optional<std::vector<std::string>> xpmStrings(std::string_view text)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "/*") == 0) {
            const std::size_t end = text.find("*/", i + 2);
            if (end == std::string_view::npos)
                return std::nullopt;
            i = end + 2;
        } else if (text[i] == '"') {
            const std::size_t end = text.find('"', i + 1);
            if (end == std::string_view::npos)
                return std::nullopt;
            out.emplace_back(text.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            // The C text around the strings (declaration, braces, commas) is passed over
            // unchecked.
            ++i;
        }
    }
    return out;
}

// Splits at runs of blanks and tabs, so no word is empty. The words are views into the text and
// must not outlive it.
std::vector<std::string_view> xpmWords(std::string_view text)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        std::size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t')
            ++end;
        if (end > i)
            out.push_back(text.substr(i, end - i));
        i = end;
    }
    return out;
}

// The whole word must be a number: "16x", "+16" and an empty word are refused. "-3" is read as it
// stands, and the range checks in readXpm reject it.
std::optional<int> xpmNumber(std::string_view word)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return value;
}

std::optional<std::uint32_t> xpmColour(std::string_view value)
{
    if (equalsIgnoringCase(value, "None"))
        return 0u;
    if (!value.empty() && value[0] == '#') {
        const std::string_view hex = value.substr(1);
        // Besides sorting the three notations, this keeps the value within 48 bits, so the parse
        // below cannot overflow.
        if (hex.size() != 3 && hex.size() != 6 && hex.size() != 12)
            return std::nullopt;
        std::uint64_t v = 0;
        const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
        if (ec != std::errc() || end != hex.data() + hex.size())
            return std::nullopt;
        std::uint32_t r = 0, g = 0, b = 0;
        if (hex.size() == 3) {
            // Multiplying by 0x11 doubles a hex digit: "#F80" gives FF, 88 and 00, hence the pixel
            // 0xFFFF8800.
            r = static_cast<std::uint32_t>((v >> 8) & 0xF) * 0x11;
            g = static_cast<std::uint32_t>((v >> 4) & 0xF) * 0x11;
            b = static_cast<std::uint32_t>(v & 0xF) * 0x11;
        } else if (hex.size() == 6) {
            r = static_cast<std::uint32_t>((v >> 16) & 0xFF);
            g = static_cast<std::uint32_t>((v >> 8) & 0xFF);
            b = static_cast<std::uint32_t>(v & 0xFF);
        } else {
            // Twelve digits are 16 bits a channel, of which the high byte is kept: "#FFFF80000000"
            // gives FF, 80 and 00.
            r = static_cast<std::uint32_t>((v >> 40) & 0xFF);
            g = static_cast<std::uint32_t>((v >> 24) & 0xFF);
            b = static_cast<std::uint32_t>((v >> 8) & 0xFF);
        }
        return kOpaquePixel | (r << 16) | (g << 8) | b;
    }
    for (const NamedColour& c : kXpmColourNames)
        if (equalsIgnoringCase(value, c.name))
            return kOpaquePixel | c.rgb;
    return std::nullopt;
}

// These words end the value of a "c" key in colourOfLine.
bool isXpmKey(std::string_view word)
{
    return word == "c" || word == "m" || word == "s" || word == "g" || word == "g4";
}

// The colour of an XPM colour line's "c" key (the key's value may be several words).
std::optional<std::uint32_t> colourOfLine(std::string_view rest)
{
    const std::vector<std::string_view> w = xpmWords(rest);
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (w[i] != "c")
            continue;
        std::string value;
        // Words up to the next key are joined with single spaces: "s edge c light gray m white"
        // gives "light gray". With nothing after the "c" the value is empty, and xpmColour refuses
        // it.
        for (std::size_t k = i + 1; k < w.size() && !isXpmKey(w[k]); ++k)
            value += (value.empty() ? "" : " ") + std::string(w[k]);
        // The first "c" decides: if its colour can't be read, no other key is tried.
        return xpmColour(value);
    }
    return std::nullopt;
}

std::optional<std::string> readPictureFile(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // The size is tested before anything is read, so a file above 1,048,576 bytes costs no memory.
    // A missing file shows up in ec instead of as an exception.
    if (ec || size > kMaxPictureFile)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    // An empty file leaves the text empty, which readXpm then refuses for having no strings.
    text << in.rdbuf();
    return text.str();
}

// The picture file of a resource module, its name found ignoring case.
std::optional<Image> modulePicture(ModuleHandle module, std::string_view name)
{
    if (name.empty() || name.find_first_of("/\\") != std::string_view::npos || name == "." || name == "..")
        return std::nullopt;
    const std::string file = moduleFileName(module);
    if (file.empty())
        return std::nullopt;
    std::filesystem::path folder(file);
    // Only the last extension is exchanged: "/lib/app.so" leads to the folder "/lib/app.icons".
    folder.replace_extension(".icons");
    const std::string wanted = std::string(name) + ".xpm";
    std::error_code ec;
    // With the error code forms, a folder that is missing or stops being readable ends the loop
    // without throwing.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!equalsIgnoringCase(it->path().filename().string(), wanted))
            continue;
        // The first entry that matches settles the search; if it can't be read, another one
        // differing only in case is not tried.
        const std::optional<std::string> text = readPictureFile(it->path());
        return text ? readXpm(*text) : std::nullopt;
    }
    return std::nullopt;
}

// Each image in the list has this width and height: adding and replacing scale to it, exchanging
// refuses another size. It doesn't change after creation.
struct ImageListData {
    int width = 0;
    int height = 0;
    int grow = 0;
    std::vector<Image> images;
};

struct BitmapData {
    Image image;
};

// The pointer is borrowed: the slot's object is still owned by the list's handle and ends with
// destroyImageList. A null handle gives null, which callers must test for.
ImageListData* imageListOf(ImageListHandle list) noexcept
{
    return list ? Slot<ImageListData>::fromId(list.id).get() : nullptr;
}

Image maskedPicture(Image image, std::uint32_t maskColour)
{
    if (image.empty() || maskColour == kNoMask)
        return image;
    // The corner colour is taken before the loop, because the loop clears the corner pixel too.
    const std::uint32_t mask = maskColour == kMaskFromCorner ? (image.pixels.front() & 0xFFFFFFu) : maskColour;
    // Only colour is compared, not alpha: a mask of 0xFF00FF turns 0xFFFF00FF into 0 and leaves
    // 0xFF00FF00 alone.
    for (std::uint32_t& p : image.pixels)
        if ((p & kOpaquePixel) != 0 && (p & 0xFFFFFFu) == (mask & 0xFFFFFFu))
            p = 0;
    return image;
}

} // namespace

// Expects the strings in the order header, colours, rows. Anything malformed, and running out of
// memory, gives no picture at all, never a partial one.
std::optional<Image> readXpm(std::string_view text) noexcept
{
    try {
        const auto strings = xpmStrings(text);
        if (!strings || strings->empty())
            return std::nullopt;
        const std::vector<std::string_view> head = xpmWords((*strings)[0]);
        // Words after the first four are ignored.
        if (head.size() < 4)
            return std::nullopt;
        const auto width = xpmNumber(head[0]), height = xpmNumber(head[1]), colours = xpmNumber(head[2]),
                   codeWidth = xpmNumber(head[3]);
        if (!width || !height || !colours || !codeWidth || *width < 1 || *height < 1 || *width > kMaxImageSide ||
            *height > kMaxImageSide || *colours < 1 || *colours > kMaxXpmColours || *codeWidth < 1 ||
            *codeWidth > kMaxXpmCodeWidth)
            return std::nullopt;
        const std::size_t cpp = static_cast<std::size_t>(*codeWidth);
        // A header of "2 1 2 1" needs 1 + 2 + 1 = 4 strings. Later indexing relies on this check;
        // surplus strings are ignored.
        if (strings->size() < 1 + static_cast<std::size_t>(*colours) + static_cast<std::size_t>(*height))
            return std::nullopt;
        // The transparent comparator lets the lookup take a string_view, without building a string
        // for each pixel.
        std::map<std::string, std::uint32_t, std::less<>> palette;
        for (int i = 0; i < *colours; ++i) {
            const std::string& line = (*strings)[1 + static_cast<std::size_t>(i)];
            if (line.size() < cpp)
                return std::nullopt;
            // The code is cut off by position and not as a word, since a blank may itself be a
            // code character.
            const auto colour = colourOfLine(std::string_view(line).substr(cpp));
            if (!colour)
                return std::nullopt;
            // A code defined twice keeps its last colour.
            palette[line.substr(0, cpp)] = *colour;
        }
        Image image;
        image.width = *width;
        image.height = *height;
        image.pixels.reserve(static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height));
        for (int y = 0; y < *height; ++y) {
            const std::string_view row = (*strings)[1 + static_cast<std::size_t>(*colours) + static_cast<std::size_t>(y)];
            if (row.size() < cpp * static_cast<std::size_t>(*width))
                return std::nullopt;
            for (int x = 0; x < *width; ++x) {
                // With codes two characters wide, pixel 3 of a row is read from characters 6 and
                // 7. A code missing from the palette fails the picture.
                const auto found = palette.find(row.substr(static_cast<std::size_t>(x) * cpp, cpp));
                if (found == palette.end())
                    return std::nullopt;
                image.pixels.push_back(found->second);
            }
        }
        return image;
    } catch (...) {
        return std::nullopt;
    }
}

// Takes the nearest source pixel without blending. An empty image, a size of zero or less, or an
// unchanged size gives back a plain copy.
Image scaleImage(const Image& image, int width, int height)
{
    if (image.empty() || width <= 0 || height <= 0 || (image.width == width && image.height == height))
        return image;
    Image out;
    out.width = width;
    out.height = height;
    out.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.pixels.push_back(image.pixel(x * image.width / width, y * image.height / height));
    return out;
}

// A size of 0 or less keeps the picture's own size; any other makes it a square of that side,
// whatever its proportions.
std::optional<Image> loadIcon(ModuleHandle module, std::string_view name, int size) noexcept
{
    try {
        std::optional<Image> icon = modulePicture(module, name);
        if (icon && size > 0)
            *icon = scaleImage(*icon, size, size);
        return icon;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<Image> loadIcon(ModuleHandle module, UINT id, int size) noexcept
{
    try {
        return loadIcon(module, std::to_string(id), size);
    } catch (...) {
        return std::nullopt;
    }
}

// For id 7 this tries "BITMAP_7.xpm" first and then "7.xpm", both at their own size.
std::optional<Image> loadBitmap(ModuleHandle module, UINT id) noexcept
{
    try {
        if (std::optional<Image> bitmap = loadIcon(module, "BITMAP_" + std::to_string(id), 0))
            return bitmap;
    } catch (...) {
        return std::nullopt;
    }
    return loadIcon(module, id, 0);
}

namespace {
// Atomic, so that one thread may offer a reader while another reads an icon. There is one at a
// time: a later offer replaces it, and null withdraws it.
std::atomic<IconReader> offeredIconReader{nullptr};
} // namespace

void offerIconReader(IconReader reader) noexcept
{
    offeredIconReader.store(reader);
}

std::optional<Image> readIcon(std::string_view bytes, int size) noexcept
{
    // Loaded once, so the pointer tested is the one called even if another is offered meanwhile.
    // The reader must not let an exception out, as this function is noexcept and catches none.
    const IconReader reader = offeredIconReader.load();
    Image picture;
    if (!reader || bytes.empty() || !reader(bytes, size, &picture))
        return std::nullopt;
    // What a reader hands back is checked as any picture from outside.
    if (picture.empty() || picture.width > kMaxImageSide || picture.height > kMaxImageSide ||
        picture.pixels.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height))
        return std::nullopt;
    return picture;
}

ImageListHandle createImageList(int width, int height, int grow) noexcept
{
    if (width < 1 || height < 1 || width > kMaxListSide || height > kMaxListSide)
        return {};
    try {
        auto list = std::make_unique<ImageListData>();
        list->width = width;
        list->height = height;
        list->grow = grow;
        const Slot<ImageListData> slot = Slot<ImageListData>::adopt(list.get());
        if (slot.empty())
            return {};
        // Ownership is given up only once the slot holds the list; until then each early return or
        // exception frees it.
        list.release();
        return ImageListHandle{slot.id()};
    } catch (...) {
        return {};
    }
}

// Cuts only whole tiles: a strip 50 wide with tiles of 16 gives images from columns 0, 16 and 32,
// and the last 2 columns are dropped.
ImageListHandle createImageListFromStrip(const Image& strip, int width, std::uint32_t maskColour) noexcept
{
    if (strip.empty() || width < 1 || strip.width < width)
        return {};
    const ImageListHandle list = createImageList(width, strip.height);
    try {
        for (int left = 0; list && left + width <= strip.width; left += width) {
            Image one;
            one.width = width;
            one.height = strip.height;
            for (int y = 0; y < strip.height; ++y)
                for (int x = 0; x < width; ++x)
                    one.pixels.push_back(strip.pixel(left + x, y));
            // Masking comes after cutting, so kMaskFromCorner uses each tile's own top left pixel.
            // The temporary goes to the moving overload, which takes its pixels without a copy.
            imageListAdd(list, maskedPicture(std::move(one), maskColour));
        }
    } catch (...) {
        // Reached when memory runs out while a tile is built; the partly filled list is not handed
        // out.
        destroyImageList(list);
        return {};
    }
    return list;
}

// Pointers obtained from imageListPicture end with the list. False means there was no list to
// destroy.
bool destroyImageList(ImageListHandle list) noexcept
{
    if (!list)
        return false;
    Slot<ImageListData> slot = Slot<ImageListData>::fromId(list.id);
    ImageListData* p = slot.release();
    delete p;
    return p != nullptr;
}

bool isImageList(ImageListHandle list) noexcept
{
    return imageListOf(list) != nullptr;
}

// -1 means no such list, as distinct from 0 for an empty one.
int imageListCount(ImageListHandle list) noexcept
{
    const ImageListData* p = imageListOf(list);
    return p ? static_cast<int>(p->images.size()) : -1;
}

// Either pointer may be null; both targets stay untouched when there is no list.
bool imageListSize(ImageListHandle list, int* width, int* height) noexcept
{
    const ImageListData* p = imageListOf(list);
    if (!p)
        return false;
    if (width)
        *width = p->width;
    if (height)
        *height = p->height;
    return true;
}

int imageListAdd(ImageListHandle list, const Image& image) noexcept
{
    ImageListData* p = imageListOf(list);
    if (!p || image.empty())
        return -1;
    try {
        // The scaled copy is complete before the vector grows, so the image passed may be one from
        // this same list.
        p->images.push_back(scaleImage(image, p->width, p->height));
        return static_cast<int>(p->images.size()) - 1;
    } catch (...) {
        return -1;
    }
}

int imageListAdd(ImageListHandle list, Image&& image) noexcept
{
    ImageListData* p = imageListOf(list);
    // Only an image that already fits can be moved in. For others, as_const selects the copying
    // overload, which scales; without it this overload would call itself.
    if (!p || image.width != p->width || image.height != p->height ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        return imageListAdd(list, std::as_const(image));
    try {
        p->images.push_back(std::move(image));
        return static_cast<int>(p->images.size()) - 1;
    } catch (...) {
        return -1;
    }
}

// Works on a copy, so the caller's image keeps its colours. The mask is applied before scaling,
// and the corner is that of the original picture.
int imageListAddMasked(ImageListHandle list, const Image& image, std::uint32_t maskColour) noexcept
{
    if (!imageListOf(list) || image.empty())
        return -1;
    try {
        return imageListAdd(list, maskedPicture(image, maskColour));
    } catch (...) {
        return -1;
    }
}

// Replaces an existing image only; an index equal to the count is refused and does not append.
bool imageListReplace(ImageListHandle list, int index, const Image& image) noexcept
{
    ImageListData* p = imageListOf(list);
    if (!p || image.empty() || index < 0 || index >= static_cast<int>(p->images.size()))
        return false;
    try {
        p->images[static_cast<std::size_t>(index)] = scaleImage(image, p->width, p->height);
        return true;
    } catch (...) {
        return false;
    }
}

// Gives a copy, which stays valid whatever happens to the list afterwards.
std::optional<Image> imageListImage(ImageListHandle list, int index) noexcept
{
    const ImageListData* p = imageListOf(list);
    if (!p || index < 0 || index >= static_cast<int>(p->images.size()))
        return std::nullopt;
    try {
        return p->images[static_cast<std::size_t>(index)];
    } catch (...) {
        return std::nullopt;
    }
}

// Gives the list's own image without copying. Adding to the list may move its images, so the
// pointer must not be kept across an add, nor past the list's destruction.
const Image* imageListPicture(ImageListHandle list, int index) noexcept
{
    const ImageListData* p = imageListOf(list);
    if (!p || index < 0 || index >= static_cast<int>(p->images.size()))
        return nullptr;
    return &p->images[static_cast<std::size_t>(index)];
}

// The caller's image goes in and the old one comes out, swapped without copying pixels. The size
// checks come first because nothing here scales, and a refused image is left as it was.
bool imageListExchange(ImageListHandle list, int index, Image& image) noexcept
{
    ImageListData* p = imageListOf(list);
    if (!p || index < 0 || index >= static_cast<int>(p->images.size()) || image.width != p->width ||
        image.height != p->height ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        return false;
    std::swap(p->images[static_cast<std::size_t>(index)], image);
    return true;
}

// The bitmap keeps its own copy of the image, until deleteBitmap is called with the handle.
BitmapHandle createBitmap(const Image& image) noexcept
{
    if (image.empty())
        return {};
    try {
        auto bitmap = std::make_unique<BitmapData>();
        bitmap->image = image;
        const Slot<BitmapData> slot = Slot<BitmapData>::adopt(bitmap.get());
        if (slot.empty())
            return {};
        bitmap.release();
        return BitmapHandle{slot.id()};
    } catch (...) {
        return {};
    }
}

bool deleteBitmap(BitmapHandle bitmap) noexcept
{
    if (!bitmap)
        return false;
    Slot<BitmapData> slot = Slot<BitmapData>::fromId(bitmap.id);
    BitmapData* p = slot.release();
    delete p;
    return p != nullptr;
}

std::optional<Image> bitmapImage(BitmapHandle bitmap) noexcept
{
    const BitmapData* p = bitmap ? Slot<BitmapData>::fromId(bitmap.id).get() : nullptr;
    if (!p)
        return std::nullopt;
    try {
        return p->image;
    } catch (...) {
        return std::nullopt;
    }
}

// Blends each pixel by its alpha and makes the result opaque; the top byte of the background is
// ignored.
Image imageOverBackground(const Image& image, std::uint32_t background)
{
    Image out = image;
    const std::uint32_t bg = background & 0xFFFFFFu;
    for (std::uint32_t& p : out.pixels) {
        const std::uint32_t a = p >> 24;
        std::uint32_t rgb = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const std::uint32_t fg = (p >> shift) & 0xFF, back = (bg >> shift) & 0xFF;
            // For 0x80FF0000 over white, alpha is 128: red is (255*128 + 255*127)/255 = 255, green
            // and blue are 255*127/255 = 127, giving 0xFFFF7F7F. Alpha 0 yields exactly the
            // background and 255 exactly the picture.
            rgb |= ((fg * a + back * (255 - a)) / 255) << shift;
        }
        p = kOpaquePixel | rgb;
    }
    return out;
}

} // namespace plat
