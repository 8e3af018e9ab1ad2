// server/commands/documents/tests/fuzz/csvlookup_input.h — one input through
// the attribute modification's CSV lookup: a segment's value looked up in a
// CSV file of the data home's "csv" folder by a property's value. The first
// byte gives the column of the keys (1 + its low three bits) and the second
// the column of the values; the third the segment's character range (start
// 1 + its low three bits, count 1 + the rest); then the key up to the first
// line end, and the rest is the CSV file. The value is built into the
// template "<%Seg1%>": the template's text stays about it, and what the file
// gives is a piece of one line, never longer than the range's count. The
// lookup goes to the handler here (lookupInProfile); the seed replay of
// server_commands_documents_tests sends the same lookup as a command.
#pragma once

#include "core/objects/records/cfgrecords.h"
#include "core/util/safestring.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace csvlookupfuzz {

inline constexpr const char* kFileName = "lookup.csv";
inline constexpr const char* kTemplate = "<%Seg1%>";
inline constexpr std::size_t kMostKeyBytes = 60;

[[noreturn]] inline void wrong(const char* what, const std::string& built)
{
    std::fprintf(stderr, "CSV lookup: %s (%s)\n", what, built.c_str());
    std::abort();
}

struct Lookup {
    LONG keyColumn = 1, valueColumn = 2, start = 1, count = 1;
    std::string key;    // the property's value
    std::string file;   // the CSV file's bytes
};

inline Lookup lookupOf(const std::uint8_t* data, std::size_t size)
{
    Lookup l;
    if (size < 3)
        return l;
    l.keyColumn = 1 + (data[0] & 7);
    l.valueColumn = 1 + (data[1] & 7);
    l.start = 1 + (data[2] & 7);
    l.count = 1 + (data[2] >> 3);
    std::size_t at = 3;
    while (at < size && data[at] != '\n' && data[at] != '\0' && l.key.size() < kMostKeyBytes)
        l.key += static_cast<char>(data[at++]);
    while (at < size && data[at] != '\n')
        ++at;
    if (at < size)
        ++at;
    l.file.assign(reinterpret_cast<const char*>(data + at), size - at);
    return l;
}

// The segment of the configuration: a CSV lookup by the property's value.
inline PropModEntry segmentOf(const Lookup& l, const char* property)
{
    PropModEntry e{};
    vyxutil_utlSafeStrcpy(e.achName, sizeof e.achName, "Seg1");
    e.dwFlags = 2;
    vyxutil_utlSafeStrcpy(e.achText33, sizeof e.achText33, property);
    vyxutil_utlSafeStrcpy(e.achText290, sizeof e.achText290, kFileName);
    e.lValue556 = l.start;
    e.lValue560 = l.count;
    e.lValue564 = l.keyColumn;
    e.lValue568 = l.valueColumn;
    return e;
}

inline void writeFile(const std::filesystem::path& home, const Lookup& l)
{
    std::filesystem::create_directories(home / "csv");
    std::ofstream out(home / "csv" / kFileName, std::ios::binary | std::ios::trunc);
    out.write(l.file.data(), static_cast<std::streamsize>(l.file.size()));
}

inline std::size_t characters(const std::string& text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// What the target holds after the modification.
inline void checkBuilt(const Lookup& l, const std::string& built)
{
    if (built.size() < 2 || built.front() != '<' || built.back() != '>')
        wrong("the template's text around the value is lost", built);
    const std::string value = built.substr(1, built.size() - 2);
    if (value.find('\n') != std::string::npos)
        wrong("a value holds a line end", built);
    if (characters(value) > static_cast<std::size_t>(l.count))
        wrong("a value longer than its range", built);
    if (!value.empty() && l.file.find(value.substr(0, 1)) == std::string::npos)
        wrong("a value the file does not hold", built);
}

} // namespace csvlookupfuzz
