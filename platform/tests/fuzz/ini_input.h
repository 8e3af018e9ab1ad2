// One input of the INI file readers: the bytes are a settings file read
// through every reader (the section list, each section's key list, every
// value by key, a section read whole and read once), each into buffers that
// fit and buffers that cut, then a key written and the file read again, and
// written once more with a value of the file between blanks.
// Whatever the bytes: nothing is written outside the caller's buffer, a cut
// list still ends with its two zeros, the readers agree on every value, and
// a write changes its own key alone; a breach aborts, so libFuzzer and the
// seed replay of platform_tests report it alike. A snapshot of the file, read
// once and indexed, answers every lookup as the readers above do.
#pragma once

#include "platform/profile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace inifuzz {

inline void must(bool holds, int line = __builtin_LINE())
{
    if (!holds) {
        std::fprintf(stderr, "ini_input.h:%d: a reader broke its promise\n", line);
        std::abort();
    }
}

constexpr DWORD kWide = 1u << 16;
constexpr char kGuard = '\x5a';

// profileGetString into a buffer of size with guard bytes after it.
inline std::string get(const char* section, const char* key, DWORD size, const std::string& file)
{
    std::vector<char> buffer(size + 8, kGuard);
    const DWORD n = plat::profileGetString(section, key, "", buffer.data(), size, file.c_str());
    for (std::size_t i = size; i < buffer.size(); ++i)
        must(buffer[i] == kGuard);
    if (size == 0)
        return {};
    must(n < size);
    const bool list = !section || !key;
    if (list) {
        // A whole list ends with its last name's zero and one more; a cut
        // one with two zeros.
        must(buffer[n] == '\0' && (n == 0 || buffer[n - 1] == '\0' || (n + 1 < size && buffer[n + 1] == '\0')));
        return std::string(buffer.data(), n);
    }
    must(buffer[n] == '\0');
    return std::string(buffer.data(), n);
}

// The names of a double-zero list.
inline std::vector<std::string> names(const std::string& list)
{
    std::vector<std::string> out;
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = list.find('\0', at);
        out.push_back(list.substr(at, end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return out;
}

// Every section's values as the readers give them: section -> key -> value.
using Values = std::map<std::string, std::map<std::string, std::string>>;

// What the file read once answers, as get() reads it.
inline std::string fromSnapshot(const plat::ProfileSnapshot& snapshot, const char* section, const char* key,
                                DWORD size)
{
    std::vector<char> buffer(size + 8, kGuard);
    const DWORD n = snapshot.getString(section, key, "", buffer.data(), size);
    for (std::size_t i = size; i < buffer.size(); ++i)
        must(buffer[i] == kGuard);
    return size == 0 ? std::string() : std::string(buffer.data(), n);
}

inline Values readAll(const std::string& file, DWORD cut)
{
    Values values;
    const plat::ProfileSnapshot snapshot(file.c_str());
    must(fromSnapshot(snapshot, nullptr, nullptr, kWide) == get(nullptr, nullptr, kWide, file));
    (void)get(nullptr, nullptr, cut, file);
    for (const std::string& section : names(get(nullptr, nullptr, kWide, file))) {
        if (values.count(section))
            continue;   // the first of two sections of one name is the one read
        auto& keys = values[section];
        (void)get(section.c_str(), nullptr, cut, file);
        const plat::ProfileSection once(section.c_str(), file.c_str());
        const auto whole = plat::profileGetSection(section.c_str(), file.c_str());
        must(whole == once.entries());
        must(snapshot.section(section.c_str()) == whole);
        must(fromSnapshot(snapshot, section.c_str(), nullptr, kWide) == get(section.c_str(), nullptr, kWide, file));
        for (const std::string& key : names(get(section.c_str(), nullptr, kWide, file))) {
            if (keys.count(key))
                continue;
            const std::string value = get(section.c_str(), key.c_str(), kWide, file);
            const std::string cutValue = get(section.c_str(), key.c_str(), cut, file);
            must(cut == 0 || value.compare(0, cutValue.size(), cutValue) == 0);
            if (const std::string* found = once.find(key))
                must(*found == value);
            must(fromSnapshot(snapshot, section.c_str(), key.c_str(), kWide) == value);
            must(fromSnapshot(snapshot, section.c_str(), key.c_str(), cut) == cutValue);
            keys[key] = value;
        }
    }
    return values;
}

constexpr const char* kWritten = "FuzzWritten";

// Whether a key of the list is looked up as the written key: a name that
// held a zero byte reaches the list as two names, and the second, its blanks
// trimmed as every lookup trims them, may be that key.
inline bool looksUpAsWritten(const std::string& key)
{
    const char* blanks = " \t\r\n\v\f";
    const std::size_t first = key.find_first_not_of(blanks);
    if (first == std::string::npos)
        return false;
    const std::string trimmed = key.substr(first, key.find_last_not_of(blanks) - first + 1);
    return strcasecmp(trimmed.c_str(), kWritten) == 0;
}

// The values without the key the write names (in any case), and without the
// sections left empty.
inline Values withoutTheWrittenKey(Values values)
{
    for (auto section = values.begin(); section != values.end();) {
        auto& keys = section->second;
        for (auto key = keys.begin(); key != keys.end();)
            key = looksUpAsWritten(key->first) ? keys.erase(key) : std::next(key);
        section = keys.empty() ? values.erase(section) : std::next(section);
    }
    return values;
}

// Reads the input as the file settings.ini inside folder, which the caller owns.
inline void readSettings(const std::filesystem::path& folder, const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    const DWORD cut = data[0] % 24;   // a buffer that cuts most lists and values
    const std::string file = (folder / "settings.ini").string();
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    const Values before = readAll(file, cut);

    // A key written into the first section (or a new one) changes that key alone.
    const std::string section = before.empty() ? std::string("Fuzz") : before.begin()->first;
    must(plat::profileWriteString(section.c_str(), kWritten, "value", file.c_str()) == 0);
    must(get(section.c_str(), kWritten, kWide, file) == "value");
    must(withoutTheWrittenKey(readAll(file, cut)) == withoutTheWrittenKey(before));

    // A value the file held, written again with blanks at its ends, reads
    // back as it was written, and the other keys as they were.
    if (before.empty() || before.begin()->second.empty())
        return;
    const std::string& held = before.begin()->second.begin()->second;
    const std::string blanked = " " + held.substr(0, held.find('\0')) + "\t";
    must(plat::profileWriteString(section.c_str(), kWritten, blanked.c_str(), file.c_str()) == 0);
    if (get(section.c_str(), kWritten, kWide, file) != blanked) {
        std::fprintf(stderr, "wrote [%s], read [%s]\n", blanked.c_str(), get(section.c_str(), kWritten, kWide, file).c_str());
        must(false);
    }
    must(withoutTheWrittenKey(readAll(file, cut)) == withoutTheWrittenKey(before));
}

} // namespace inifuzz
