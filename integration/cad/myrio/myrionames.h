// integration/cad/myrio/myrionames.h — the raster viewer bridge's readers and
// writers of the viewer's buffers: the multiple-selection form of the open
// dialog and image titles. Pure functions, fuzzed on their own.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace myrio {

enum class Selection { kWritten, kTooSmall, kSeveralFolders, kNothing };

// The open dialog's multiple-selection form of the files: the folder without
// its trailing separator, then each file name, each ended by a zero byte,
// and a final zero byte. Files of more than one folder are refused (the form
// has one folder); a path without a file name (one ending in a separator) is
// left out, and kNothing said when no file is left; a form that does not fit
// size bytes is not written, and
// the buffer gets the size it needs in its first two bytes, as the system's
// dialog does. Nothing is ever written past size.
Selection writeSelection(char* buffer, std::size_t size, const std::vector<std::string>& files);

// The names of a multiple-selection buffer of size bytes (folder first),
// read only as far as the buffer holds; empty when it is not of that form.
std::vector<std::string> readSelection(const char* buffer, std::size_t size);

// "title [name]", or the name alone without a title, cut at a whole
// character to fit size bytes with its zero.
std::string imageTitle(const std::string& title, const std::string& path, std::size_t size);

} // namespace myrio
