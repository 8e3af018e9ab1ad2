// services/plugins/acx/tests/fuzz/acxcsv_input.h — one input as the import
// command's CSV list, read into the working CSV as the command reads it. A
// line starting with '@' names, from there, a file in the run's folder
// (a.dwg and "b c.dwg" are there), so inputs reach the lines that are kept.
// The working CSV is the header line and the kept lines, each trimmed, at
// most a line's length and without a line break; a kept line's path (its
// text before the first comma) is a file that exists, its NULs and all; from
// a list of well-formed UTF-8 every line is well-formed too (a cut never
// halves a character); each line looked at is told once. Shared by
// acxcsv_fuzzer and the seed replay of services_plugins_acx.
#pragma once

#include "services/plugins/acx/acxcommands.h"

#include "platform/utf8check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace acxcsvfuzz {

[[noreturn]] inline void wrong(const char* what, const std::string& line)
{
    std::fprintf(stderr, "import CSV: %s (%zu bytes)\n", what, line.size());
    std::abort();
}

inline std::string blankTrimmed(std::string_view text)
{
    constexpr std::string_view kBlank = " \t\r\n";
    const auto first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(kBlank) - first + 1));
}

inline void readList(const std::filesystem::path& folder, const std::uint8_t* data, std::size_t size)
{
    for (const char* name : {"a.dwg", "b c.dwg"})
        if (!std::filesystem::exists(folder / name))
            std::ofstream(folder / name) << name;
    std::string list;
    const std::string prefix = folder.string() + "/";
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '@' && (i == 0 || data[i - 1] == '\n'))
            list += prefix;
        else
            list += static_cast<char>(data[i]);
    }
    std::istringstream in(list);
    std::ostringstream out;
    std::vector<std::string> looked;
    const long count = acx::workingCsv(in, out, [&](const std::string& path) { looked.push_back(path); });

    const std::string working = out.str();
    if (count < 0) {
        if (!working.empty())
            wrong("a list refused with lines written", working);
        // A character the line's length would cut is left to the cut.
        if (!blankTrimmed(list.substr(0, std::min<std::size_t>(list.find('\n'), 3998 - 3))).empty())
            wrong("a header line refused", list);
        return;
    }
    const bool wellFormed = plat::firstMalformedUtf8(list) == std::string_view::npos;
    std::size_t lines = 0;
    for (std::size_t at = 0; at < working.size(); ++lines) {
        const std::size_t end = working.find('\n', at);
        if (end == std::string::npos)
            wrong("a line not ended", working.substr(at));
        const std::string line = working.substr(at, end - at);
        at = end + 1;
        if (line.empty() || line.size() > 3998 || blankTrimmed(line) != line)
            wrong("a line empty, too long or not trimmed", line);
        if (wellFormed && plat::firstMalformedUtf8(line) != std::string_view::npos)
            wrong("a line ending in half a character", line);
        if (lines == 0)
            continue;
        const std::string path = blankTrimmed(line.substr(0, line.find(',')));
        struct stat st {};
        if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            wrong("a line kept whose file is not there", line);
    }
    if (lines != static_cast<std::size_t>(count) + 1)
        wrong("a count that is not the lines kept", working);
    if (looked.size() < static_cast<std::size_t>(count))
        wrong("lines kept that were not looked at", working);
}

} // namespace acxcsvfuzz
