// viewer/engines/thumbnails/thumbnailfile.h — the thumbnail file the viewer's
// engines write for an opened file: a compound file with one storage per page
// ("Page<n>", holding the stream "ThumbNail": a metafile picture of the page)
// and the picture of page 1 in the file's summary. Both engines write it
// through this one piece; each draws its own pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace plat::gdi {
class Bitmap;
}

namespace thumbs {

// The picture every page gets: text mapping mode, 96 by 124 pixels.
inline constexpr std::int32_t kMapMode = 1, kWidth = 96, kHeight = 124;

// The bitmap's (0, 0, cx, cy) copied unchanged into a metafile: its bytes,
// or none when the metafile cannot be made.
std::vector<std::uint8_t> bitmapMetafile(plat::gdi::Bitmap* bitmap, std::int32_t cx, std::int32_t cy);

// The "ThumbNail" record of a metafile: clipboard format 3, the size of
// what follows, mapping mode, width, height, 0, then the metafile's bytes.
inline constexpr std::size_t kThumbnailHeaderSize = 16;
std::vector<std::uint8_t> thumbnailRecord(const std::vector<std::uint8_t>& metafile, std::int32_t mapMode = kMapMode,
                                          std::int32_t width = kWidth, std::int32_t height = kHeight);

// How a build ended, and for a failure inside the page loop the page.
enum class Built {
    done,
    noPicture,       // a page's picture could not be made (its engine's error stands)
    noRoot,          // the compound file could be neither opened nor made
    noPageStorage,   // a page's storage could be neither opened nor made
    noStream,        // a page's stream could be neither opened nor made
    notWritten,      // a write or a commit failed
};

// Page n's picture (metafile bytes, from 1); empty when it cannot be made.
using PagePicture = std::function<std::vector<std::uint8_t>(std::uint32_t n)>;

// Writes the thumbnail file at target for pages 1 to count: the summary
// (what it held kept, page 1's picture in it), then each page's storage,
// committed one by one and the root last. Other elements of an existing
// file stay. A page whose picture fails keeps the pages before it; a
// storage error reverts the root.
Built writeThumbnailFile(const char* target, std::uint32_t count, const PagePicture& picture);

} // namespace thumbs
