// integration/cad/av15/avnames.cpp — the viewer bridge's readers of names
// and requests.

#include "integration/cad/av15/avnames.h"

#include <strings.h>

#include <cstring>

namespace av15 {

namespace {

bool equalsIgnoringCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Base (path without extension) and extension (with its dot).
void split(const std::string& file, std::string& base, std::string& extension)
{
    const std::size_t name = file.find_last_of("\\/");
    const std::size_t dot = file.rfind('.');
    if (dot == std::string::npos || (name != std::string::npos && dot < name)) {
        base = file;
        extension.clear();
        return;
    }
    base = file.substr(0, dot);
    extension = file.substr(dot);
}

// The first existing spelling of base + extension: as written, upper, lower.
bool existing(const std::string& base, const char* extension, const Exists& exists, std::string& found)
{
    std::string lower = extension;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (const std::string& e : {std::string(extension), lower}) {
        if (exists(base + e)) {
            found = base + e;
            return true;
        }
    }
    return false;
}

} // namespace

std::string withoutDocumentPrefix(const std::string& name)
{
    static constexpr const char* kPrefix = "::ODMA";
    return name.size() >= 6 && equalsIgnoringCase(name.substr(0, 6), kPrefix) ? name.substr(6) : name;
}

bool isQuotablePath(const std::string& path)
{
    if (path.empty())
        return false;
    for (const char c : path)
        if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

std::string drawingToRaster(const std::string& file, const Exists& exists)
{
    std::string base, extension, found, reference;
    split(file, base, extension);
    if (!equalsIgnoringCase(extension, ".DWG"))
        return file;
    if (existing(base, ".TIF", exists, found))
        return existing(base, ".REF", exists, reference) || existing(base, ".RES", exists, reference) ? found : file;
    if (existing(base, ".RLC", exists, found))
        return found;
    return file;
}

std::string rasterToDrawing(const std::string& file, const Exists& exists)
{
    std::string base, extension, found, reference;
    split(file, base, extension);
    if (equalsIgnoringCase(extension, ".TIF") && !existing(base, ".REF", exists, reference) &&
        !existing(base, ".RES", exists, reference))
        return file;
    if (!equalsIgnoringCase(extension, ".DWG") && existing(base, ".DWG", exists, found))
        return found;
    return file;
}

bool readViewRequest(const void* data, std::size_t size, std::string& path)
{
    path.clear();
    if (!data || size == 0)
        return false;
    const std::size_t taken = size < kViewDataLongest ? size : kViewDataLongest;
    const char* text = static_cast<const char*>(data);
    const std::size_t length = strnlen(text, taken);
    if (length == kViewDataLongest)
        return false;   // cut there, it would name another file
    std::string candidate(text, length);
    if (!isQuotablePath(candidate))
        return false;
    path = std::move(candidate);
    return true;
}

} // namespace av15
