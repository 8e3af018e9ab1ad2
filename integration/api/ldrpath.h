// integration/api/ldrpath.h — the loader's own path helper: it may use no
// library of the suite but the platform layer.
#pragma once

#include <string>
#include <string_view>

namespace apldr {

// The folder part of a path, with a trailing backslash: blanks trimmed at
// both ends, slashes turned into backslashes and doubled separators folded;
// scanning back from the end, a colon, backslash or "]" ends the folder.
// A last part that holds a "." or is no existing directory is a file name;
// otherwise the whole path is the folder. Empty for a file name alone.
std::string folderOfPath(std::string_view path);

} // namespace apldr
