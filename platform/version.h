// platform/version.h — the version record every module of the suite carries,
// and reading it back from a module file.
//
// Each deliverable holds one ModuleVersionRecord in its "qan_version" ELF
// section (the build adds it through QAN_MODULE_VERSION; see
// cmake/QanDeliverable.cmake). VersionResource reads that section from a file
// on disk, without loading it, and answers queries with the paths of the
// version resources on Windows:
//
//   "\"                                     the 52-byte FixedFileInfo
//   "\VarFileInfo\Translation"              language and code page, two words
//   "\StringFileInfo\<lang><cp>\<name>"     FileVersion, ProductVersion,
//                                           FileDescription (lang and cp as
//                                           four hexadecimal digits each)
//
// A module made for Windows (an outside application's plug-in) is read for
// its own version resource (platform/peversion.h) and answers the same
// queries, every "\StringFileInfo" table and value it holds included. Other
// files (programs and libraries of this system) have no version resource.
#pragma once

#include "platform/export.h"
#include "platform/types.h"
#include "platform/versionrecord.h"

#include <memory>

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

class QAN_EXPORT VersionResource {
public:
    // Reads the record of a module file. 0; ERROR_FILE_NOT_FOUND for a file
    // that is not there; ERROR_RESOURCE_TYPE_NOT_FOUND for a file without one.
    DWORD load(std::string_view file) noexcept;

    // Looks up a value by its path (above); false when there is none. The
    // data stays valid as long as this object.
    bool query(std::string_view path, const void** data, UINT* length) const noexcept;

    bool loaded() const noexcept { return loaded_; }

    VersionResource();
    ~VersionResource();
    VersionResource(VersionResource&&) noexcept;
    VersionResource& operator=(VersionResource&&) noexcept;

private:
    struct Windows;
    bool queryWindows(std::string_view path, const void** data, UINT* length) const noexcept;
    bool loaded_ = false;
    std::unique_ptr<Windows> windows_;   // the resource of a module made for Windows
    ModuleVersionRecord record_{};
    DWORD translation_ = 0;
};

} // namespace plat
