// client/commands/supportimage.cpp — pictures kept among a library's support
// files, for the image lists of the document list and the XML tree.

#include "client/commands/supportimage.h"

#include "client/commands/clcmdinternal.h"
#include "client/commands/docwindow.h"
#include "core/util/safestring.h"
#include "core/util/vyxlist.h"

#include <fstream>
#include <iterator>

namespace clcmd {
namespace {

// An icon file holds a few small pictures; a larger file is no icon we show.
constexpr std::streamoff kMaxIconFileSize = 1 << 20;
// Side used when the image list reports a width of zero or less.
constexpr int kIconSide = 16;

std::string supportFilePath(const std::string& fileName, ClientLib* lib)
{
    // The list carries one item of kPathSize bytes: it goes in holding the bare file name, and the
    // same item is read back afterwards as the path. A failed fetch is not reported here; it shows
    // when the caller cannot read the file.
    utlVyxList names{};
    char path[kPathSize] = {};
    vyxutil_utlSafeStrcpy(path, sizeof path, fileName.c_str());
    vyxutil_utlVyxListAdd(&names, path, sizeof path);
    vyxutilcmd_cmdGetSupportFiles(&names, 0, {}, lib);
    // Taken into a string before the list that holds the item is freed.
    std::string file = fieldText(names.pArray.get(), 0, kPathSize);
    vyxutil_utlVyxListFree(&names, nullptr, sizeof path);
    return file;
}

std::optional<plat::Image> readIconFile(const std::string& path, int side)
{
    // Opened at the end, so that tellg gives the size; hence the seek back to 0 before reading.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return std::nullopt;
    const std::streamoff size = in.tellg();
    // Also catches the -1 that tellg returns on failure, before the size is cast to unsigned.
    if (size <= 0 || size > kMaxIconFileSize)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), size))
        return std::nullopt;
    return plat::readIcon(bytes, side);
}

bool hasExtension(const std::string& file, const char* extension)
{
    const std::size_t n = std::char_traits<char>::length(extension);
    // The length test comes first so that the subtraction cannot wrap. "a.ico" (5 > 4) compares
    // its last four characters; a file named just ".ico" does not count.
    return file.size() > n && equalsIgnoringCase(file.substr(file.size() - n), extension);
}

} // namespace

int supportImageAdd(plat::ImageListHandle images, const std::string& fileName, ClientLib* lib)
{
    int width = 0, height = 0;
    // Checked before the fetch, so a list without a size costs no library call.
    if (!lib || fileName.empty() || !plat::imageListSize(images, &width, &height))
        return -1;
    const bool icon = hasExtension(fileName, ".ico"), bitmap = hasExtension(fileName, ".bmp");
    if (!icon && !bitmap)
        return -1;
    const std::string file = supportFilePath(fileName, lib);
    if (icon) {
        // Only the list's width decides the side; the height is not used for icons.
        const std::optional<plat::Image> picture = readIconFile(file, width > 0 ? width : kIconSide);
        return picture ? plat::imageListAdd(images, *picture) : -1;
    }
    VyxDib dib;
    if (!dib.read(file))
        return -1;
    const plat::Image picture = dib.image();
    return picture.empty() ? -1 : plat::imageListAddMasked(images, picture, plat::kMaskFromCorner);
}

} // namespace clcmd
