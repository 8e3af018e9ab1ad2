// viewer/automation/tests/fuzz/loadfiles_input.h — one input of the
// hand-over's readers: the bytes as the viewer profile whose "LOAD FILES"
// section a second start left, every file taken from it, and the bytes as a
// folder-and-names list, through the file-name parser.
#pragma once

#include "viewer/automation/filenameparser.h"
#include "viewer/automation/handover.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace loadfilesfuzz {

// The first, a middle and the last name, and one past the end: every name
// walks the list, so a list of thousands is not read whole.
inline void parseList(std::string_view list)
{
    viewer::automation::CFileNameParser parser;
    if (!parser.Parse(list))
        return;
    const std::int16_t count = parser.GetNumFileNames();
    if (count < 1)
        std::abort();
    for (const std::int16_t index : {std::int16_t(0), std::int16_t(count / 2), std::int16_t(count - 1), count})
        if (const std::string name = parser.GetFileName(index); index == count && !name.empty())
            std::abort();
}

inline void takeFiles(const std::uint8_t* data, std::size_t size, const std::string& profile)
{
    if (FILE* f = std::fopen(profile.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return;
    }
    for (const std::string& file : viewer::automation::takeLoadFiles(profile.c_str()))
        parseList(file);
    std::remove(profile.c_str());
    parseList(std::string_view(reinterpret_cast<const char*>(data), size));
}

// Valid inputs: a profile as a second start writes it among other settings,
// one a user wrote of several files, and a dialog's list.
inline std::vector<std::vector<std::uint8_t>> seeds()
{
    std::vector<std::vector<std::uint8_t>> bytes;
    for (const std::string_view text :
         {"[Open File]\r\nInitial Directory=/srv/scans\r\n[LOAD FILES]\r\nFILE 1=/srv/scans/plan.tif\r\nCOUNT=1\r\n",
          "[LOAD FILES]\r\nCOUNT=3\r\nFILE 1=\"/srv/a b.tif\"\r\nFILE 3=NO FILE\r\nFILE 2=C:\\scans\\b\r\n",
          "/srv/scans|plan.tif|notes|/else/where.tif"})
        bytes.emplace_back(text.begin(), text.end());
    return bytes;
}

} // namespace loadfilesfuzz
