// platform/tests/fuzz/modulefiles_input.h — one input as a file beside the
// modules that the platform reads without loading it: the first byte picks a
// language library's string table file (even) or a module file whose version
// resource is asked for (odd: an ELF module's version section, or a module
// made for Windows and its version resource), the rest is the file.
//
// A string table loaded is one a writer of the format writes again to the
// same strings; one refused says which file. A version resource read
// answers every value its tables hold by its path, the text ended and
// well-formed, the same as the resource reader gives, and the fixed part and
// the translation as stored; a file read twice answers the same.
// Shared by modulefiles_fuzzer and the seed replay of platform_tests
// (ModuleFiles.EverySeedIsReadOrRefused).
#pragma once

#include "platform/langlib.h"
#include "platform/module.h"
#include "platform/peversion.h"
#include "platform/utf8check.h"
#include "platform/version.h"
#include "platform/winerror.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace modulefilesfuzz {

[[noreturn]] inline void wrong(const char* what, const std::string& about)
{
    std::fprintf(stderr, "module file: %s (%s)\n", what, about.c_str());
    std::abort();
}

inline void write(const std::filesystem::path& file, const char* bytes, std::size_t size)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes, static_cast<std::streamsize>(size));
}

using Table = std::map<std::uint32_t, std::string>;

// A table as its format writes it: each string's number, a TAB and its text
// with its tabs, line breaks and backslashes escaped.
inline std::string written(const Table& table)
{
    std::string out = "# written again\n";
    for (const auto& [id, text] : table) {
        out += std::to_string(id) + '\t';
        for (const char c : text)
            out += c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\\' ? "\\\\" : std::string(1, c);
        out += '\n';
    }
    return out;
}

// The strings of a language library, loaded as the suite loads one, for the
// numbers that begin a line of its file; none when it does not load.
inline std::optional<Table> loadedStrings(const std::filesystem::path& file, const std::string& bytes)
{
    const std::string library = (file.parent_path() / file.stem()).string() + ".dll";
    const plat::ModuleHandle module = plat::loadModule(library.c_str());
    if (!module) {
        if (std::string(plat::moduleErrorText()).find(file.string()) == std::string::npos)
            wrong("a refusal that does not name the file", plat::moduleErrorText());
        return std::nullopt;
    }
    Table table;
    for (std::size_t at = 0; at < bytes.size(); at = bytes.find('\n', at) + 1) {
        std::size_t end = at;
        std::uint32_t id = 0;
        while (end < bytes.size() && end - at < 6 && bytes[end] >= '0' && bytes[end] <= '9')
            id = id * 10 + static_cast<std::uint32_t>(bytes[end++] - '0');
        std::string text;
        if (end > at && plat::loadString(module, id, text) == plat::ERROR_SUCCESS) {
            if (id > 65535 || text.empty() || text.find('\0') != std::string::npos)
                wrong("a string the format cannot hold", std::to_string(id));
            table[id] = text;
        }
        if (bytes.find('\n', at) == std::string::npos)
            break;
    }
    plat::unloadModule(module);
    return table;
}

inline void readStringTable(const std::filesystem::path& folder, const std::string& bytes)
{
    const std::filesystem::path file = folder / "QanFuzzENU.strings";
    write(file, bytes.data(), bytes.size());
    const std::optional<Table> table = loadedStrings(file, bytes);
    if (!table)
        return;
    const std::string again = written(*table);
    const std::filesystem::path copy = folder / "QanFuzzDEU.strings";
    write(copy, again.data(), again.size());
    const std::optional<Table> reread = loadedStrings(copy, again);
    if (!reread || *reread != *table)
        wrong("a table written again reads otherwise", file.string());
}

inline std::string answerText(const plat::VersionResource& resource, const std::string& path)
{
    const void* data = nullptr;
    plat::UINT length = 0;
    if (!resource.query(path, &data, &length))
        return {};
    if (length == 0 || static_cast<const char*>(data)[length - 1] != '\0' ||
        std::strlen(static_cast<const char*>(data)) != length - 1)
        wrong("a text answer not ended where its length says", path);
    return std::string(static_cast<const char*>(data), length - 1);
}

inline std::string answerBytes(const plat::VersionResource& resource, const std::string& path)
{
    const void* data = nullptr;
    plat::UINT length = 0;
    if (!resource.query(path, &data, &length))
        return {};
    return std::string(static_cast<const char*>(data), length);
}

inline void readVersion(const std::filesystem::path& file, const std::string& bytes)
{
    plat::VersionResource resource;
    const plat::DWORD loaded = resource.load(file.string());
    if (loaded != plat::ERROR_SUCCESS) {
        if (loaded != plat::ERROR_RESOURCE_TYPE_NOT_FOUND)
            wrong("a file there read as no file", std::to_string(loaded));
        return;
    }
    const std::string fixed = answerBytes(resource, "\\");
    const std::string translation = answerBytes(resource, "\\VarFileInfo\\Translation");
    const auto pe = plat::readPeVersionResource(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (pe && bytes.compare(0, 4, "\x7f" "ELF") != 0) {
        if (pe->fixed.has_value() != !fixed.empty() ||
            (pe->fixed && std::memcmp(fixed.data(), &*pe->fixed, std::min(fixed.size(), sizeof *pe->fixed)) != 0))
            wrong("a fixed part other than the resource's", file.string());
        if (translation != std::string(pe->translation.begin(), pe->translation.end()))
            wrong("a translation other than the resource's", file.string());
        for (const auto& [table, values] : pe->strings)
            for (const auto& [name, text] : values) {
                if (plat::firstMalformedUtf8(text) != std::string::npos)
                    wrong("a value that is not well-formed UTF-8", table + "/" + name);
                if (table.size() != 8 || name.find('\0') != std::string::npos)
                    continue;
                // The first of two names alike holds: its text is the one answered.
                const std::string answer = answerText(resource, "\\StringFileInfo\\" + table + "\\" + name);
                if (answer != text.substr(0, text.find('\0')))
                    wrong("a value answered otherwise than the resource holds it", table + "/" + name);
            }
    } else {
        for (const char* name : {"FileVersion", "ProductVersion", "FileDescription", "Comments"})
            (void)answerText(resource, std::string("\\StringFileInfo\\040904e4\\") + name);
    }
    plat::VersionResource again;
    if (again.load(file.string()) != plat::ERROR_SUCCESS || answerBytes(again, "\\") != fixed ||
        answerBytes(again, "\\VarFileInfo\\Translation") != translation)
        wrong("a file read twice answering otherwise", file.string());
}

inline void readFile(const std::filesystem::path& folder, const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        readStringTable(folder, bytes);
    } else {
        const std::filesystem::path file = folder / "QanFuzz.dll";
        write(file, bytes.data(), bytes.size());
        readVersion(file, bytes);
    }
}

} // namespace modulefilesfuzz
