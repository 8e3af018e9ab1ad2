// One input of the store stage's reading of a resource value: the bytes are
// the value an imported XML file gives (cut at a NUL, which XML cannot
// carry), read against a folder of the XML file that holds files, a
// subfolder, a link inside, a link out to a file beside the folder and a
// file whose path is longer than the store command's file field. What the
// reader gives is no file, or a plain file inside the folder, reached by no
// link out, whole in the field. A breach aborts, so libFuzzer and the seed
// replay of services_plugins_tests report it alike.
#pragma once

#include "services/plugins/xmlcommon/xmlcommon.h"
#include "services/plugins/xmlstore/contentpath.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace contentpathfuzz {

inline void must(bool holds)
{
    if (!holds)
        std::abort();
}

// The folder "in" (the XML file's) and the file "outside.tif" beside it,
// made inside root, which the caller owns.
inline std::filesystem::path makeFixture(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    const fs::path in = root / "in";
    const std::string longName(90, 'd');
    fs::create_directories(in / "sub");
    fs::create_directories(in / longName / longName / longName);
    for (const fs::path& file : {in / "a.tif", in / "sub" / "b.tif", root / "outside.tif",
                                 in / longName / longName / longName / "long.tif"})
        std::ofstream(file) << "x";
    std::error_code ec;
    fs::create_symlink("../outside.tif", in / "out.tif", ec);
    fs::create_symlink("a.tif", in / "same.tif", ec);
    return fs::canonical(in);
}

inline void readValue(const std::filesystem::path& in, const std::uint8_t* data, std::size_t size)
{
    namespace fs = std::filesystem;
    std::string value(reinterpret_cast<const char*>(data), size);
    value.resize(value.find('\0') == std::string::npos ? value.size() : value.find('\0'));
    const std::string path = xmlstr::contentFileInFolder(value, in.string(), xmlplg::kPathChars);
    if (path.empty())
        return;
    must(path.size() <= xmlplg::kPathChars);
    const std::string inside = in.string() + "/";
    must(path.compare(0, inside.size(), inside) == 0);
    std::error_code ec;
    must(fs::is_regular_file(path, ec));
    const fs::path resolved = fs::canonical(path, ec);
    must(!ec && resolved.string().compare(0, inside.size(), inside) == 0);
    must(resolved.filename() != "outside.tif");
}

} // namespace contentpathfuzz
