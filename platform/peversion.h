// platform/peversion.h — the version resource of a Windows module image
// (a program or library made for Windows, such as an outside application's
// plug-in), read from its bytes without loading it.
//
// The bytes come from outside: every offset, count and length in them is
// checked against what the buffer holds before it is followed.
#pragma once

#include "platform/export.h"
#include "platform/types.h"
#include "platform/versionrecord.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace plat {

struct PeVersionInfo {
    std::optional<FixedFileInfo> fixed;           // the block's 52-byte value, when it has one
    std::vector<unsigned char> translation;       // "\VarFileInfo\Translation" as stored: words of language, code page
    // The string tables by their key in lower case ("040904e4"), each value
    // by its name in lower case, its text in UTF-8.
    std::map<std::string, std::map<std::string, std::string>> strings;
};

// The version resource (resource type 16, its first name and language) of
// a PE32 or PE32+ image. None when the bytes are no such image or hold no
// well-formed version resource.
QAN_EXPORT std::optional<PeVersionInfo> readPeVersionResource(const unsigned char* bytes, std::size_t size) noexcept;

} // namespace plat
