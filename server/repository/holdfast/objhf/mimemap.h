// server/repository/holdfast/objhf/mimemap.h — the local copy of the
// repository's MIME type definitions, "mimemap.ini" in the data home, and the
// lookups through it.
//
// The map has two sections: "Extensions" (suffix = MIME type; a suffix listed
// for several types, in any case, keeps the type listed last, as its keys
// are found ignoring case) and "MIME Types" (type = its first suffix). A
// suffix or type that would start a section (or a comment) as a key is left
// out of the map. Answers that do not fit their buffer are cut before the
// character the cut would halve. Each lookup holds the file lock on the map's path from its
// first read until it returns. A miss regenerates the whole map only when the
// map is missing or older than kMimeMapMinimumAge; a type unknown to the map
// is asked of the repository by name and added alone; a hit whose type the
// repository no longer knows makes the map stale and regenerates it.
#pragma once

#include "server/repository/holdfast/objhf/objhfinternal.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kMimeMapFile = "mimemap.ini";
inline constexpr int kMimeMapMinimumAge = 60;   // seconds

struct HfMimeTypeDef {
    std::string name;
    std::string suffixes;   // separated by white space
};

// The repository's MIME type management: all definitions in the repository's
// order, and one by name (none when unknown). Its calls may throw hf::Exception.
class HfMimeTypeManagement {
public:
    virtual ~HfMimeTypeManagement() = default;
    virtual std::vector<HfMimeTypeDef> all() = 0;
    virtual std::optional<HfMimeTypeDef> find(const std::string& name) = 0;
};

// The MIME type management of a connection is the repository's own (its
// datastore definition's MIME types). A provider installed here takes its
// place (tests that need a fault or a definition list of their own); an
// empty function restores the repository's.
using HfMimeTypeProvider = std::function<HfMimeTypeManagement*(HfConnection*)>;
void vyxdocumenthf_SetMimeTypeProvider(HfMimeTypeProvider provider);

HRESULT vyxdocumenthf_GetValidMimeTypeFromExtension(char* mimeType, std::size_t size, const char* fileName,
                                                    HfConnection* connection);
HRESULT vyxdocumenthf_GetExtensionFromMimeType(char* extension, std::size_t size, const char* mimeType,
                                               HfConnection* connection);
// A name for content without one: the tick count in hexadecimal, a dot and
// the extension of the MIME type ("bin" when it has none); empty, with 0,
// when hasContent is false.
HRESULT vyxdocumenthf_CreateFileNameFromMimeType(char* fileName, std::size_t size, bool hasContent,
                                                 const char* mimeType, HfConnection* connection);
// The MIME type for a file's extension, or kMimeTypeOfAnyBytes when none is known.
inline constexpr const char* kMimeTypeOfAnyBytes = "application/octet-stream";
std::string vyxobjhf_MimeTypeOrDefault(const char* path, HfConnection* connection);
// Rewrites the map at path from the management; called under the map's lock.
void vyxdocumenthf_RegenerateMimeMapIni(const char* path, HfMimeTypeManagement* management);
