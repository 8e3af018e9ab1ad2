// server/repository/holdfast/objhf/tests/fuzz/mimemap_input.h — one input as
// the MIME map file ("mimemap.ini" in the data home), damaged by a disk or
// written by another tool, looked up through as the document module looks
// content types and extensions up. The repository knows a few types of its
// own and the types the input's "MIME Types" section names (those of a MIME
// type's length), each with the section's value as its suffix list, so that hits are checked and misses
// rebuild the map.
//
// Each lookup's answer lies inside its buffer, and says S_OK exactly when it
// holds something. A type found for an extension is one the repository
// knows, and it is the map's own value for the extension as the file reads
// after the lookup (cut where it does not fit before a character that would
// not fit whole); once the map is old enough to be rebuilt, an extension
// the repository lists is always found, with the type listed last for it
// (ignoring case, as the map's keys do) unless the input's map held a known
// type for it. An extension found for a type the repository knows is the map's value,
// and a file name made from it is a hexadecimal stem, a dot and that
// extension, cut before a character that does not fit whole. Shared by mimemap_fuzzer and the
// seed replay of objhf_tests (MimeMapFile.EverySeedIsLookedUpAsItsLinesSay).
#pragma once

#include "server/repository/holdfast/objhf/mimemap.h"

#include "platform/profile.h"
#include "platform/utf8check.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace mimemapfuzz {

inline constexpr const char* kExtensions = "Extensions";
inline constexpr const char* kMimeTypes = "MIME Types";

[[noreturn]] inline void wrong(const char* what, const std::string& about)
{
    std::fprintf(stderr, "MIME map: %s (%s)\n", what, about.c_str());
    std::abort();
}

inline std::string folded(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A key as the map stores it and finds it: "=" written as "_", case ignored.
inline std::string mapKey(std::string text)
{
    std::replace(text.begin(), text.end(), '=', '_');
    return folded(std::move(text));
}

inline std::vector<std::string> words(const std::string& list)
{
    std::vector<std::string> out;
    std::string word;
    for (const char c : list.substr(0, 512)) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty())
                out.push_back(word);
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty())
        out.push_back(word);
    return out;
}

// The repository's definitions: fixed ones and the input's.
class Definitions : public HfMimeTypeManagement {
public:
    std::vector<HfMimeTypeDef> defs{{"application/pdf", "pdf"}, {"image/tiff", "tif tiff"}, {"image/x-tiff", "TIF"}};
    std::vector<HfMimeTypeDef> all() override { return defs; }
    std::optional<HfMimeTypeDef> find(const std::string& name) override
    {
        for (const auto& d : defs)
            if (d.name == name)
                return d;
        return std::nullopt;
    }
    // The type a rebuilt map gives the extension: the last listing it.
    std::optional<std::string> lastListing(const std::string& extension) const
    {
        std::optional<std::string> type;
        for (const auto& d : defs)
            for (const auto& word : words(d.suffixes))
                if (mapKey(word) == mapKey(extension))
                    type = d.name;
        return type;
    }
};

inline std::string fileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeMap(const std::filesystem::path& file, const std::string& bytes, std::time_t age)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A time of its own for each writing, as a file written in another
    // second has: the map's reading is kept while the file's state stays.
    static long writings = 0;
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - age;
    times[0].tv_nsec = times[1].tv_nsec = (++writings * 7919) % 1000000000;
    utimensat(AT_FDCWD, file.c_str(), times, 0);
}

// The map's value for a key as the file holds it now, cut as lookups cut it
// (whole characters).
inline std::string mapValue(const std::filesystem::path& file, const char* section, const std::string& key)
{
    std::string stored = key;
    std::replace(stored.begin(), stored.end(), '=', '_');
    const plat::ProfileSection entries(section, file.c_str());
    const std::string* value = entries.find(stored);
    if (!value)
        return {};
    const std::string text = value->substr(0, value->find('\0'));
    return text.substr(0, plat::wholeUtf8Prefix(text, 260));
}

// Whether an answer in a buffer of size bytes is the text as far as it
// fits: all of it up to a zero byte, or a cut within a character of the
// buffer's end that leaves no character of a well-formed text halved.
inline bool fitted(const std::string& answer, const std::string& text, std::size_t size)
{
    const std::string_view whole = std::string_view(text).substr(0, text.find('\0'));
    if (answer == whole)
        return true;
    if (answer.size() >= whole.size() || whole.substr(0, answer.size()) != answer)
        return false;
    return plat::firstMalformedUtf8(whole) != std::string_view::npos ||
           (answer.size() + 4 > size - 1 && plat::firstMalformedUtf8(answer) == std::string_view::npos);
}

// An extension a file name can carry and a map key can hold whole.
inline bool plainExtension(const std::string& key)
{
    return !key.empty() && key.size() <= 200 && key.find_first_of("./\\", 0, 3) == std::string::npos &&
           std::none_of(key.begin(), key.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }) &&
           key.front() != ';' && key.front() != '[' && key.front() != '"' && key.front() != '\'';
}

// One answer in a buffer of its own size: inside it, ended, S_OK when not empty.
inline std::string answerOf(HRESULT hr, const std::vector<char>& buffer, const std::string& about)
{
    const auto end = std::find(buffer.begin(), buffer.end(), '\0');
    if (end == buffer.end())
        wrong("an answer not ended inside its buffer", about);
    const std::string answer(buffer.begin(), end);
    if ((hr == S_OK) != !answer.empty())
        wrong(hr == S_OK ? "S_OK with nothing found" : "a failure with an answer", about);
    return answer;
}

inline void typesOfExtensions(const std::filesystem::path& file, Definitions& definitions,
                              const std::vector<std::string>& keys, const std::string& input, bool mayRebuild)
{
    for (const std::string& key : keys) {
        if (!plainExtension(key))
            continue;
        const std::string name = "/work/in/report." + key;
        for (const std::size_t size : {256u, 9u}) {
            std::vector<char> buffer(size, '\x7f');
            const std::string before = mapValue(file, kExtensions, key);
            const bool inputsMap = fileBytes(file) == input;
            const HRESULT hr = vyxdocumenthf_GetValidMimeTypeFromExtension(buffer.data(), size, name.c_str(), nullptr);
            const std::string type = answerOf(hr, buffer, name);
            const std::string held = mapValue(file, kExtensions, key);
            if (!type.empty()) {
                if (!fitted(type, held, size))
                    wrong("a type that is not the map's", name + " -> " + type);
                if (!definitions.find(held))
                    wrong("a type the repository does not know", name + " -> " + type);
            }
            if (!mayRebuild || size != 256)
                continue;
            if (inputsMap && definitions.find(before))
                continue;   // a hit in the input's map; a rebuilt map is the definitions' own
            if (const auto listed = definitions.lastListing(key)) {
                if (type.empty())
                    wrong("an extension the repository lists not found in a rebuilt map", name);
                if (type != *listed)
                    wrong("a rebuilt map not giving the type listed last", name + " -> " + type + ", not " + *listed);
            }
        }
    }
}

inline void extensionsOfTypes(const std::filesystem::path& file, Definitions& definitions,
                              const std::vector<std::string>& types)
{
    for (const std::string& type : types) {
        std::vector<char> buffer(256, '\x7f');
        const HRESULT hr = vyxdocumenthf_GetExtensionFromMimeType(buffer.data(), buffer.size(), type.c_str(), nullptr);
        const std::string extension = answerOf(hr, buffer, type);
        const std::string held = mapValue(file, kMimeTypes, type);
        if (!extension.empty() && !fitted(extension, held, buffer.size()))
            wrong("an extension that is not the map's", type + " -> " + extension);
        const auto def = definitions.find(type);
        if (def && !words(def->suffixes).empty() && extension.empty() && type.find('\0') == std::string::npos)
            wrong("a type the repository knows without an extension", type);

        std::vector<char> name(64, '\x7f');
        if (vyxdocumenthf_CreateFileNameFromMimeType(name.data(), name.size(), true, type.c_str(), nullptr) != S_OK)
            wrong("no file name made", type);
        const std::string made = answerOf(S_OK, name, type);
        const std::size_t dot = made.find('.');
        if (dot == 0 || dot == std::string::npos ||
            !std::all_of(made.begin(), made.begin() + static_cast<long>(dot),
                         [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
            wrong("a file name without its hexadecimal stem", made);
        const std::string expected = extension.empty() ? "bin" : extension;
        if (!fitted(made, made.substr(0, dot + 1) + expected, name.size()))
            wrong("a file name whose extension is not the type's", type + " -> " + made);
    }
}

inline void lookUp(const std::filesystem::path& home, const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path file = home / kMimeMapFile;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    writeMap(file, bytes, 0);

    Definitions definitions;
    std::vector<std::string> keys{"pdf", "TIF", "tiff", "xyz"}, types{"application/pdf", "image/tiff", "text/none"};
    {
        const plat::ProfileSection listed(kMimeTypes, file.c_str());
        for (const auto& entry : listed.entries()) {
            const std::string& name = entry.first;
            const std::string& suffixes = entry.second;
            if (types.size() >= 24)
                break;
            // A MIME type's name is at most 255 bytes (127 a part), and
            // the lookups take names as C texts.
            if (name.empty() || name.size() > 255 || name.find('\0') != std::string::npos ||
                suffixes.find('\0') != std::string::npos)
                continue;
            // The repository has one definition of a name.
            if (std::any_of(definitions.defs.begin(), definitions.defs.end(),
                            [&](const HfMimeTypeDef& d) { return folded(d.name) == folded(name); }))
                continue;
            definitions.defs.push_back({name, suffixes});
            types.push_back(name);
        }
        const plat::ProfileSection extensions(kExtensions, file.c_str());
        for (const auto& entry : extensions.entries())
            if (keys.size() < 24)
                keys.push_back(entry.first);
        for (const auto& def : definitions.defs)
            for (const auto& word : words(def.suffixes))
                if (keys.size() < 40)
                    keys.push_back(word);
        std::erase_if(keys, [](const std::string& key) { return key.find('\0') != std::string::npos; });
    }
    vyxdocumenthf_SetMimeTypeProvider([&](HfConnection*) { return &definitions; });
    // A young map answers from what it holds; an old one is rebuilt on a miss.
    typesOfExtensions(file, definitions, keys, bytes, false);
    extensionsOfTypes(file, definitions, types);
    writeMap(file, bytes, 3600);
    typesOfExtensions(file, definitions, keys, bytes, true);
    vyxdocumenthf_SetMimeTypeProvider({});
}

} // namespace mimemapfuzz
