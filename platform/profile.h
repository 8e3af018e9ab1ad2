// platform/profile.h — settings in INI files, with the behaviour of the
// Windows private-profile functions.
//
// An INI file holds "[section]" lines, each followed by "key=value" lines.
// Sections and keys are found ignoring the case of ASCII letters; the first
// of two sections or keys of the same name wins. Blanks around keys and
// values are dropped, and a value held in matching quotes ('…' or "…") is
// read without them. A line break (CR or LF) in a section name, key or value
// is written as a blank, so that nothing written can end its line and start
// a section or key of its own; names are looked up with their line breaks
// turned into blanks too. Lines starting with ';' are comments. Files are read
// with CRLF or LF line ends and always written with CRLF; lines a write does
// not change are kept as they were.
//
// A file name without a folder is taken from the data home (platform/module.h).
// Nothing is cached between calls: every call reads the file, and every write
// reaches the file before the call returns, so other readers see it at once.
// A reader of many keys reads the file once into a ProfileSnapshot. Reads and
// read-modify-writes take the file's share lock (platform/file.h), so a
// writer in another process never leaves a half-written file to a reader.
//
// A file is read whole, so one larger than kProfileFileLimit is refused
// before anything of it is read: readers see it as missing (defaults, empty
// lists; ProfileSnapshot::tooLarge says why), and writes answer
// ERROR_FILE_TOO_LARGE and leave it as it is, as they do a write that would
// take a file past the limit. A read takes memory of about twice the file's
// size (a ProfileSnapshot's index up to four times), whatever its lines hold.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plat {

// The largest INI file read or written: settings, definitions and exports
// are a few kilobytes to a few megabytes.
inline constexpr std::uint64_t kProfileFileLimit = 64ull << 20;

// Reads into out, of size characters with the terminator, and returns the
// number of characters written without the terminator:
//  - section and key given: the value, or defaultValue (null = "", trailing
//    blanks dropped) when the file, the section or the key is missing; a text
//    that does not fit is cut to size - 1 characters and size - 1 returned.
//  - key null: the section's key names; section null: the section names.
//    Names are written one after the other, each ending with a zero, with one
//    more zero at the end of the list. A list that does not fit is cut to
//    size - 2 characters, ended with two zeros, and size - 2 returned.
// Nothing is written when size is 0.
QAN_EXPORT DWORD profileGetString(const char* section, const char* key, const char* defaultValue, char* out,
                                  DWORD size, const char* file) noexcept;

// Writes "key=value" into the section, replacing the key's line when it is
// there, else adding it after the section's last entry, else adding the
// section at the end of the file. A null value removes the key, a null key
// removes the whole section. The file is made on the first write (its folder
// is not). Result: 0, or the Windows error number (ERROR_INVALID_PARAMETER
// for a null section or file name).
QAN_EXPORT DWORD profileWriteString(const char* section, const char* key, const char* value,
                                    const char* file) noexcept;

// One write of profileWriteStrings.
struct ProfileWrite {
    std::string section;
    std::string key;
    std::string value;
};

// Several writes in one read-modify-write of the file, with the effect of
// profileWriteString called for each in order (keys and values given; the
// file is made when missing). Files whose writers change many keys at once
// are rewritten once instead of once a key. Result as profileWriteString.
QAN_EXPORT DWORD profileWriteStrings(const std::vector<ProfileWrite>& writes, const char* file) noexcept;

// Appends text as one line at the end of the file, whatever section that
// is in (comments are written so), waiting for the file's share lock as the
// other writes do; the file is made when missing. Result as
// profileWriteString (ERROR_SHARING_VIOLATION when another writer kept the
// file too long).
QAN_EXPORT DWORD profileAppendLine(const char* file, std::string_view text) noexcept;

// The entries of a section as the value reader sees them (keys as written,
// values trimmed and unquoted), in file order; empty when the file or the
// section is missing. A reader of many keys parses the file once.
QAN_EXPORT std::vector<std::pair<std::string, std::string>> profileGetSection(const char* section,
                                                                              const char* file) noexcept;

// An INI file read once, for a series of lookups: each answers as the
// function of the same name answers from the file as it was read. The file's
// sections and keys are indexed as it is read (8 bytes a line that holds one),
// so that a lookup costs the same however long the file is.
class QAN_EXPORT ProfileSnapshot {
public:
    explicit ProfileSnapshot(const char* file) noexcept;

    // As profileGetString.
    DWORD getString(const char* section, const char* key, const char* defaultValue, char* out,
                    DWORD size) const noexcept;
    // As profileGetSection.
    std::vector<std::pair<std::string, std::string>> section(const char* section) const noexcept;
    // The file was there but larger than kProfileFileLimit, and was not read.
    bool tooLarge() const { return tooLarge_; }

private:
    friend DWORD profileGetString(const char*, const char*, const char*, char*, DWORD, const char*) noexcept;
    friend std::vector<std::pair<std::string, std::string>> profileGetSection(const char*, const char*) noexcept;
    ProfileSnapshot(const char* file, bool indexed) noexcept;
    void buildIndex();
    // Where the line of the first section of the name starts and where its
    // entries start; npos twice when there is none.
    std::pair<std::size_t, std::size_t> findSection(std::string_view name) const;
    // Where the line of that section's first key of the name starts; npos when none.
    std::size_t findEntry(std::pair<std::size_t, std::size_t> section, std::string_view sectionName,
                          std::string_view key) const;

    std::string content_;   // the file's bytes; empty when missing, unreadable or too large
    bool tooLarge_ = false;
    bool indexed_ = false;
    std::vector<std::uint32_t> headers_;    // where each section's line starts, in file order
    std::vector<std::uint64_t> sections_;   // name's hash << 32 | line start, sorted
    std::vector<std::uint64_t> entries_;    // section's and key's hash << 32 | line start, sorted
};

// One section of an INI file, read once: its values are found by key as
// profileGetString finds them (ignoring case, the first of two keys of one
// name wins), without reading the file again for every key. A missing file
// or section has no entries.
class QAN_EXPORT ProfileSection {
public:
    ProfileSection(const char* section, const char* file);
    ProfileSection(const char* section, const ProfileSnapshot& file);

    // The key's value, or null when the section has no such key.
    const std::string* find(std::string_view key) const;
    // The entries in file order, as profileGetSection gives them.
    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
    std::unordered_map<std::string, std::size_t> byKey_;   // folded key -> first entry
};

// The path an INI file name stands for (the rule above).
QAN_EXPORT std::string profilePath(const char* file);

} // namespace plat
