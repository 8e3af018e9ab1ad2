// viewer/automation/filenameparser.h — splits a folder-and-names list, as a
// multiple-selection file dialog gives it ("folder|name|name"), into full
// paths, for scripts that drive the viewer.
#pragma once

#include "platform/dispatch.h"
#include "platform/unknown.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace viewer::automation {

class CFileNameParser {
public:
    // Takes the list; false (and every field cleared) for a text that is not
    // valid UTF-8 or holds a zero character.
    bool Parse(std::string_view list);

    // The number of names, at least 1 after a successful parse.
    std::int16_t GetNumFileNames() const noexcept { return count_; }
    // The full path of the name at index (0-based); empty outside the list.
    std::string GetFileName(std::int16_t index) const;

    const std::string& folder() const noexcept { return folder_; }
    const std::string& defaultExtension() const noexcept { return extension_; }

private:
    std::string extension_;
    std::string folder_;
    std::string list_;
    std::int16_t firstBar_ = 0;
    std::int16_t count_ = 0;
};

// The parser as scripts see it.
struct IFileNameParser : plat::IDispatch {
    virtual plat::HRESULT GetNumFileNames(plat::SHORT* count) = 0;
    virtual plat::HRESULT GetFileName(plat::SHORT index, plat::BSTR* path) = 0;
};

// A parser of the list as an automation object with one reference, or null
// when the list does not parse. It deletes itself with its last reference.
plat::IDispatch* createFileNameParser(std::string_view list);

} // namespace viewer::automation
