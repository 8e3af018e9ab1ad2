// designer/areas/application/tests/fuzz/valuelist_input.h — one input as a
// value-list import file, read as the editor's Import reads a file a person
// picks, the first line's values standing for those the list holds already.
// Each value is trimmed, at most a value's length, not held twice ignoring
// case nor held by the list, and found in the file; from a file of
// well-formed UTF-8 every value is well-formed too (a cut never halves a
// character). Reading the file again over its own values adds nothing.
// Shared by valuelist_fuzzer and the seed replay of designer_cfgtw_tests.
#pragma once

#include "designer/areas/application/valuelistdlg.h"

#include "platform/asciitext.h"
#include "platform/utf8check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace valuelistfuzz {

[[noreturn]] inline void wrong(const char* what, const std::string& value)
{
    std::fprintf(stderr, "value-list import: %s (%zu bytes)\n", what, value.size());
    std::abort();
}

inline void importFile(const std::filesystem::path& folder, const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = (folder / "values.txt").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::vector<std::string> present{bytes.substr(0, bytes.find('\n'))};
    const std::vector<std::string> added = cfgtw::importedValues(path, present);
    const bool wellFormed = plat::firstMalformedUtf8(bytes) == std::string_view::npos;
    std::set<std::string> folded;
    for (const std::string& p : present)
        folded.insert(plat::asciiLowered(p));
    constexpr std::string_view kBlank = " \t\r\n\f\v";
    for (const std::string& v : added) {
        if (v.empty() || v.size() > static_cast<std::size_t>(cfgtw::kVlValueMax))
            wrong("a value empty or too long", v);
        if (kBlank.find(v.front()) != std::string_view::npos || kBlank.find(v.back()) != std::string_view::npos)
            wrong("a value not trimmed", v);
        if (v.find('\n') != std::string::npos || bytes.find(v) == std::string::npos)
            wrong("a value the file does not hold", v);
        if (wellFormed && plat::firstMalformedUtf8(v) != std::string_view::npos)
            wrong("a value ending in half a character", v);
        if (!folded.insert(plat::asciiLowered(v)).second)
            wrong("a value held twice", v);
    }
    std::vector<std::string> held = present;
    held.insert(held.end(), added.begin(), added.end());
    if (!cfgtw::importedValues(path, held).empty())
        wrong("values added again over the list's own", {});
}

} // namespace valuelistfuzz
