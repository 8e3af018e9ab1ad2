// platform/tests/fuzz/desktopentry_input.h — one input through the readers of
// the host desktop's files that decide what a document is opened with: the
// first line is the document (a path or an address, from the library), the
// rest a desktop entry, installed as the default application of a type in a
// desktop of its own (XDG folders under folder), and the same bytes as the
// desktop's glob list. The entry is read as the association reads it, and the
// command made for the document: the program it runs is the entry's own,
// never the document, and the document is one argument or inside one, once;
// no argument is empty that the entry does not give empty.
// Shared by desktopentry_fuzzer and the seed replay of platform_tests.
#pragma once

#include "platform/freedesktop_internal.h"
#include "platform/tests/fuzz/own_desktop.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace desktopentryfuzz {

inline constexpr const char* kType = "application/x-qan-fuzz";

[[noreturn]] inline void wrong(const char* what, const std::string& exec)
{
    std::fprintf(stderr, "desktop entry: %s (Exec %s)\n", what, exec.c_str());
    std::abort();
}

inline void write(const std::filesystem::path& file, const char* bytes, std::size_t size)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes, static_cast<std::streamsize>(size));
}

inline void openWith(const std::filesystem::path& folder, const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t end = std::min(input.find('\n'), input.size());
    std::string target = input.substr(0, end);
    std::erase(target, '\0');
    const std::string entry = end < input.size() ? input.substr(end + 1) : std::string();

    const fuzzdesktop::OwnDesktop desktop(folder, {{"XDG_CURRENT_DESKTOP", std::nullopt}});
    write(folder / "data" / "applications" / "qan-fuzz.desktop", entry.data(), entry.size());
    write(folder / "data" / "mime" / "globs2", entry.data(), entry.size());
    const std::string defaults = std::string("[Default Applications]\n") + kType + "=qan-fuzz.desktop\n";
    write(folder / "config" / "mimeapps.list", defaults.data(), defaults.size());

    (void)plat::detail::mimeTypeOfFileName(target);
    const std::optional<plat::detail::DesktopApplication> application = plat::detail::defaultApplication(kType);
    if (!application)
        return;
    const std::vector<std::string> command = plat::detail::applicationCommand(*application, target);
    if (command.empty())
        return;
    if (command.front().empty())
        wrong("a command without a program", application->exec);
    // Where the entry's own texts hold the document's, an argument holding it
    // says nothing of where it came from.
    const auto holds = [&](const std::string& text) { return text.find(target) != std::string::npos; };
    if (!target.empty() && !holds(application->exec) && !holds(application->name) && !holds(application->icon) &&
        !holds(application->entryPath)) {
        if (command.front().find(target) != std::string::npos)
            wrong("the document became the program run", application->exec);
        const auto holding = std::count_if(command.begin(), command.end(), [&](const std::string& argument) {
            return argument.find(target) != std::string::npos;
        });
        if (holding != 1)
            wrong("the document is not in one argument", application->exec);
        if (application->exec.find("\"\"") == std::string::npos &&
            std::find(command.begin(), command.end(), std::string()) != command.end())
            wrong("an empty argument the Exec line does not give", application->exec);
    }
}

} // namespace desktopentryfuzz
