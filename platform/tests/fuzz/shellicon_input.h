// platform/tests/fuzz/shellicon_input.h — one input as the desktop's icon
// theme, looked up through as a list asks a file's picture: the input up to
// a line "%%" is the index ("index.theme") of the user's theme, the rest an
// XPM picture of the theme's "16x16/mimetypes" folder; its "scalable/mimetypes"
// folder holds a small picture of its own. The desktop (XDG folders and home
// under folder) is the lookup's alone, its icon name lists giving the text
// type a name of the fuzzer's, which no folder outside it holds.
//
// A picture answered is size × size, and only comes from a folder the index
// lists; asked again, the same answer. The index rewritten at once, its
// folders no longer listed and its time in the same second, gives no
// picture: a theme's index is read again whenever it changed.
// Shared by shellicon_fuzzer and the seed replay of platform_tests
// (ShellIconThemes.EverySeedIsLookedUpAsItsIndexSays).
#pragma once

#include "platform/freedesktop_internal.h"
#include "platform/shellicon.h"
#include "platform/tests/fuzz/own_desktop.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace shelliconfuzz {

inline constexpr const char* kPictureFolders[] = {"16x16/mimetypes", "scalable/mimetypes"};

[[noreturn]] inline void wrong(const char* what, const std::string& index)
{
    std::fprintf(stderr, "icon theme: %s (index of %zu bytes)\n", what, index.size());
    std::abort();
}

inline void write(const std::filesystem::path& file, const std::string& bytes)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The file's times set to a second and a nanosecond of the caller's.
inline void stamp(const std::filesystem::path& file, std::time_t second, long nanoseconds)
{
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = second;
    times[0].tv_nsec = times[1].tv_nsec = nanoseconds;
    utimensat(AT_FDCWD, file.c_str(), times, 0);
}

inline bool listsAPictureFolder(const std::filesystem::path& index)
{
    const plat::detail::KeyFile file = plat::detail::readKeyFile(index.string());
    const std::string* list = plat::detail::keyValue(file, "Icon Theme", "Directories");
    if (!list)
        return false;
    return std::any_of(std::begin(kPictureFolders), std::end(kPictureFolders),
                       [&](const char* folder) { return list->find(folder) != std::string::npos; });
}

inline void lookUp(const std::filesystem::path& folder, const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find("\n%%\n");
    const std::string index = input.substr(0, split);
    const std::string picture = split == std::string::npos ? std::string() : input.substr(split + 4);

    const fuzzdesktop::OwnDesktop desktop(folder, {{"HOME", (folder / "home").string()}});
    const std::filesystem::path theme = folder / "data" / "icons" / "QanFuzz";
    if (!std::filesystem::exists(theme / "scalable")) {
        write(folder / "data" / "mime" / "globs2", "50:text/plain:*.txt\n50:image/x-qanfuzz:*.qfz\n");
        write(folder / "data" / "mime" / "icons", "text/plain:qanfuzz-text\n");
        write(folder / "data" / "mime" / "generic-icons", "text/plain:qanfuzz-generic\n");
        write(folder / "config" / "gtk-3.0" / "settings.ini", "[Settings]\ngtk-icon-theme-name=QanFuzz\n");
        write(theme / "scalable" / "mimetypes" / "qanfuzz-generic.xpm",
              "static char* x[] = {\"2 2 2 1\", \"r c #FF0000\", \"g c #00FF00\", \"rg\", \"gr\"};\n");
    }
    write(theme / "16x16" / "mimetypes" / "qanfuzz-text.xpm", picture);
    write(theme / "index.theme", index);
    // Each input's index in a second of its own, as an index changed
    // between two lookups a second apart.
    static std::time_t second = 1'000'000'000;
    second += 2;
    stamp(theme / "index.theme", second, 0);
    const bool listed = listsAPictureFolder(theme / "index.theme");

    for (const int side : {16, 24, 48}) {
        for (const char* name : {"notes.txt", "/a/b/picture.qfz"}) {
            const std::optional<plat::Image> icon = plat::shellSmallIcon(name, side);
            if (icon && (icon->width != side || icon->height != side ||
                         icon->pixels.size() != static_cast<std::size_t>(side) * static_cast<std::size_t>(side)))
                wrong("a picture not of the size asked for", index);
            if (icon && !listed)
                wrong("a picture from a folder the index does not list", index);
            const std::optional<plat::Image> again = plat::shellSmallIcon(name, side);
            if (icon.has_value() != again.has_value() || (icon && icon->pixels != again->pixels))
                wrong("another answer when asked again", index);
        }
    }

    // The same index with its folder list named otherwise, in the same
    // second: no folder is listed any more.
    std::string unlisted = index;
    for (std::size_t at = 0; (at = unlisted.find("Directories", at)) != std::string::npos; ++at)
        unlisted[at] = 'X';
    write(theme / "index.theme", unlisted);
    stamp(theme / "index.theme", second, 1);
    if (!listsAPictureFolder(theme / "index.theme") && plat::shellSmallIcon("notes.txt", 16))
        wrong("a picture from the index as it was before it changed", index);
}

} // namespace shelliconfuzz
