// library/cadf/tests/entryfixture.h — an external file entry for a file,
// whose tree of children is freed at the end.
#pragma once

#include "library/cadf/extfile.h"

#include "core/objects/lists/typedlists.h"

#include <cstring>
#include <filesystem>
#include <memory>

namespace cadftest {

struct Entry {
    explicit Entry(const std::filesystem::path& path)
    {
        std::memset(static_cast<void*>(entry.get()), 0, sizeof *entry);
        std::strcpy(entry->fullPath, path.c_str());
    }
    ~Entry()
    {
        vyxcadf_extFileReleaseLinks(entry.get());
        vyxdmobj_ExternalFileListFree(&entry->children);
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    std::size_t count() const { return entry->children.dwNumInList; }
    const ExternalFileEntry& child(std::size_t i) const
    {
        return static_cast<const ExternalFileEntry*>(entry->children.pArray.get())[i];
    }

    std::unique_ptr<ExternalFileEntry> entry = std::make_unique<ExternalFileEntry>();
};

} // namespace cadftest
