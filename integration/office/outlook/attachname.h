// integration/office/outlook/attachname.h — the file name an attachment is
// written under: what a sender put into the name is cut to a plain file name
// inside the folder it is saved to, and equal names are told apart.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace outlook {

// A plain file name: the last part after any separator, what the library
// cannot carry in a name (integration/office/framework/filename.h) and
// colons dropped, no "." or ".." and at most 200 bytes (cut on a UTF-8 boundary);
// "attachment" when nothing is left.
std::string cleanAttachmentName(std::string_view name);

// name, or "stem (2).ext", "stem (3).ext" ... when taken holds it (ignoring
// ASCII case); the result is added to taken.
std::string numberedName(const std::string& name, std::set<std::string>& taken);

} // namespace outlook
