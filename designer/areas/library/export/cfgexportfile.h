// designer/areas/library/export/cfgexportfile.h — the configuration export
// file: the INI file that carries configuration objects and links from one
// library to another.
//
//   [Object List]            Next Object Number, "Object n" = "%02d,%s"
//   [Link List]              Next Link Number, "Link n" = the link path
//   [%02d_%s]                one per object: TimeStamp, Name, AdminDomain,
//                            HeaderSettings, LastModified, Data
//   [<link path>]            one per link: ParentPath, ChildPath, SeqNumber,
//                            UserData
//
// Values are written as the profile functions read them back. A text that
// they would not give back unchanged (blanks at either end, a line break, a
// quote at its start) is written in double quotes with "\\", "\r" and "\n"
// standing for a backslash, CR and LF; an unquoted value is read as it
// stands, so files written elsewhere read as before. Section names, which
// hold object names, follow the same rule: a name that ends in a blank or
// holds a line break is sectioned under its quoted form.
#pragma once

#include "core/objects/dmobj.h"
#include "platform/profile.h"
#include "platform/types.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cfglb {

inline constexpr const char* kObjectListSection = "Object List";
inline constexpr const char* kLinkListSection = "Link List";
inline constexpr const char* kNextObjectNumberKey = "Next Object Number";
inline constexpr const char* kNextLinkNumberKey = "Next Link Number";
inline constexpr std::size_t kLinkPathElementMax = 99;
inline constexpr std::size_t kLinkPathMax = 255;
inline constexpr std::size_t kHeaderTextMax = 64;   // Name, AdminDomain
inline constexpr std::size_t kLinkTextMax = 256;    // ParentPath, ChildPath, UserData
// The largest file read: a whole library's configuration takes a few
// hundred bytes an object, and a file a stranger hands over is not read
// into memory at any size it claims. A larger file reads as one that lists
// nothing; an import refuses it first (ExportFile::tooLarge).
inline constexpr std::uintmax_t kMostExportFileBytes = 256u << 20;

// One entry of the object list or the link list (kind 3, name = link path).
struct ExportEntry {
    LONG kind = 0;
    std::string name;
    bool operator==(const ExportEntry&) const = default;
};

// A value as the file holds it, and back (the quoting rule above).
std::string exportFileValue(std::string_view text);
std::string exportFileText(std::string_view value);

// The name of a section as the file holds it (the quoting rule above).
std::string exportSectionName(std::string_view name);
// "%02d_%s": the section of an object, as the file holds it.
std::string exportObjectSection(LONG kind, std::string_view name);
// The link path of a link record (display name "_" name, joined by "->",
// parent first, up to the first element without a name): each element cut
// to 99 characters, the whole to 255, so a path never reaches past what a
// reader takes.
std::string exportLinkPath(const DmObj* link);

class ExportFile {
public:
    // The path as given; a name without a folder lives in the data home, as
    // the profile functions take it.
    explicit ExportFile(std::string path);

    const std::string& path() const { return path_; }
    bool exists() const;
    // Larger than kMostExportFileBytes: not read.
    bool tooLarge() const;

    // A missing file gets both list counters set to 1; an existing one is kept.
    HRESULT prepare() const;
    // Converts the object with the library type and adds its list entry and
    // its section in one write. A conversion failure writes nothing, and so
    // does an object whose name begins or ends with white space (E_INVALIDARG),
    // which its stored text cannot give back.
    HRESULT writeObject(DmObj* object, DWORD runStamp, LONG libType) const;
    HRESULT writeLink(DmObj* link, LONG libType) const;

    // The "TimeStamp" of the object's section; none when it has none.
    std::optional<DWORD> runStamp(LONG kind, std::string_view name) const;
    // The list entries in number order (repeats kept; callers keep one).
    std::vector<ExportEntry> objectList(const std::atomic<bool>* cancel = nullptr) const;
    std::vector<ExportEntry> linkList(const std::atomic<bool>* cancel = nullptr) const;

    // Fills the record, which holds the kind, the name and every field the
    // file does not carry, from the object's section, converting with the
    // target library's type. E_FAIL when the section is missing or names no
    // object: a list entry without a section is a failure of its item.
    HRESULT readObject(DmObj* object, LONG libType) const;
    // The link listed under the path: its content comes from the parent and
    // child paths of its section. E_FAIL when the section is missing.
    HRESULT readLink(DmObj* link, std::string_view linkPath, LONG libType) const;

    // The raw "Data" of a section as the data line reader finds it; none when
    // the section or the key is missing. Quoted values are unquoted.
    std::optional<std::string> readData(std::string_view section) const;
    // A key of a section as the profile functions read it, unquoted.
    std::optional<std::string> readValue(std::string_view section, std::string_view key) const;

private:
    HRESULT writeAll(const std::vector<plat::ProfileWrite>& writes) const;

    std::string path_;
};

} // namespace cfglb
