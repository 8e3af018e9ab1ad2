// services/plugins/xmlstore/contentpath.h — the content file a resource
// value of an imported XML file names.
#pragma once

#include "platform/xml/xmldom.h"

#include <cstddef>
#include <string>

namespace xmlstr {

// The file a resource value names, relative to the folder of the XML file
// (either slash), as the store command's file field of fieldChars characters
// carries it; empty for none. The value comes from the file a person
// imports: a file outside that folder (by "..", an absolute path or a link
// leading out), a folder or a missing file name none. So does a path longer
// than the field: cut to fit, it would name another file (or a folder's
// prefix beyond the input folder) and store that as the item's content.
inline std::string contentFileInFolder(const std::string& value, const std::string& folder, std::size_t fieldChars)
{
    if (value.empty() || folder.empty())
        return {};
    std::string name = value;
    for (char& c : name)
        if (c == '\\')
            c = '/';
    std::string path = plat::xmlPathInsideFolders(name, {folder});
    if (path.size() > fieldChars)
        return {};
    return path;
}

} // namespace xmlstr
