// client/commands/supportimage.h — pictures kept among a library's support
// files (the icons of classes, components and format rules), added to the
// image lists that lists and trees draw from.
#pragma once

#include "core/objects/session/session.h"
#include "platform/imagelist.h"

#include <string>

namespace clcmd {

// Fetches the support file of the library and adds its picture to the image
// list, scaled to the list's size: an icon file (".ico") as an icon, a
// bitmap (".bmp") with the colour of its upper-left pixel transparent; the
// extension is compared ignoring case. The new image's index; -1 for another
// kind of file, a file that cannot be had, or one that does not read.
int supportImageAdd(plat::ImageListHandle images, const std::string& fileName, ClientLib* lib);

} // namespace clcmd
