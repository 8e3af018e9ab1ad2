// platform/shellicon.h — the desktop's picture for a kind of file, as a file
// manager shows it beside the file's name.
//
// The kind comes from the name alone (the host's MIME glob lists, as the
// association lookup reads them); its picture from the desktop's icon theme
// (the user's theme, the themes it inherits from, then "hicolor"), falling
// back to the generic picture of the type's group ("text-x-generic" for a
// text type) where the theme has no picture of the type itself. Pictures
// are PNG or XPM files of the theme; drawings (SVG) are not read.
#pragma once

#include "platform/export.h"
#include "platform/imagelist.h"

#include <optional>
#include <string_view>

namespace plat {

// The desktop's small picture, size × size pixels, for files of that name: a
// pattern such as "*.htm" or a plain file name (its last path component
// counts). A name whose type the desktop does not know gets the picture of
// an unknown file ("application/octet-stream", a plain document). Nothing
// for an empty name or a size outside 1..kMaxImageSide, or when the theme
// holds no picture for it. Works without a display; any thread may call.
// Answers are kept while the MIME lists, the desktop's settings and the
// themes' folders and indexes stay as they were, so asking again is cheap.
QAN_EXPORT std::optional<Image> shellSmallIcon(std::string_view fileName, int size = 16) noexcept;

} // namespace plat
