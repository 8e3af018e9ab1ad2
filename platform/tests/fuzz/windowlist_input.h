// platform/tests/fuzz/windowlist_input.h — one input as another process's
// file of the window directory (<data home>/run/windows/<pid>-<start>.windows, the
// process being the reader's parent, which runs, and "$PID" in the input
// its number), read as a list of the
// top-level windows reads it. The windows listed for that process have a
// handle each (one a window id of the file), their class without a tab or a line break and their title
// and program without a line break, at most one a line of the file; as
// the writer writes them again (each field flattened) they read back the
// same, and a second listing gives the same as the first.
// Shared by windowlist_fuzzer and the seed replay of platform_tests
// (WindowDirectory.EverySeedIsListedAsItsLinesSay).
#pragma once

#include "platform/procstat.h"
#include "platform/windowlist.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace windowlistfuzz {

[[noreturn]] inline void wrong(const char* what, std::size_t windows)
{
    std::fprintf(stderr, "window directory: %s (%zu windows)\n", what, windows);
    std::abort();
}

// The data home pointed at folder while the input is read.
class OwnHome {
public:
    explicit OwnHome(const std::filesystem::path& folder)
    {
        if (const char* home = std::getenv("QAN_HOME"))
            kept_ = home;
        setenv("QAN_HOME", folder.c_str(), 1);
    }
    ~OwnHome()
    {
        if (kept_)
            setenv("QAN_HOME", kept_->c_str(), 1);
        else
            unsetenv("QAN_HOME");
    }
    OwnHome(const OwnHome&) = delete;
    OwnHome& operator=(const OwnHome&) = delete;

private:
    std::optional<std::string> kept_;
};

struct Seen {
    std::string program, className, title;
    bool visible = false;
    bool operator==(const Seen&) const = default;
};

inline std::vector<Seen> windowsOf(std::uint32_t pid, std::vector<plat::WindowHandle>* handles = nullptr)
{
    std::vector<Seen> out;
    for (const plat::TopLevelWindow& w : plat::listTopLevelWindows()) {
        if (w.local || w.processId != pid)
            continue;
        out.push_back({w.program, w.className, w.title, w.visible});
        if (handles)
            handles->push_back(w.handle);
    }
    return out;
}

inline std::string flattened(std::string text)
{
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// The file of a running process (pid) in the window directory.
inline std::filesystem::path announcedFile(const std::filesystem::path& directory, std::uint32_t pid)
{
    const std::optional<plat::ProcStat> stat = plat::readProcStat(static_cast<long>(pid));
    return directory / (std::to_string(pid) + "-" + std::to_string(stat ? stat->start : 0) + ".windows");
}

inline void write(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void listWindows(const std::filesystem::path& folder, const std::uint8_t* data, std::size_t size)
{
    const OwnHome home(folder);
    const std::uint32_t pid = static_cast<std::uint32_t>(getppid());
    const std::filesystem::path directory = folder / "run" / "windows";
    std::filesystem::create_directories(directory);
    const std::filesystem::path file = announcedFile(directory, pid);
    // "$PID" stands for the process's number, which the file must name.
    std::string input(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = 0; (at = input.find("$PID", at)) != std::string::npos;)
        input.replace(at, 4, std::to_string(pid));
    write(file, input);

    std::vector<plat::WindowHandle> handles;
    const std::vector<Seen> windows = windowsOf(pid, &handles);
    if (windows.size() > static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n')))
        wrong("more windows than lines", windows.size());
    for (const plat::WindowHandle& h : handles)
        if (!h)
            wrong("a window without a handle", windows.size());
    for (const Seen& w : windows)
        if (w.className.find_first_of("\t\n") != std::string::npos || w.title.find('\n') != std::string::npos ||
            w.program.find('\n') != std::string::npos)
            wrong("a field holding a line break or a tab", windows.size());
    if (windowsOf(pid) != windows)
        wrong("a second listing otherwise", windows.size());
    if (windows.empty())
        return;

    // Written again as the process would write them.
    std::string again = "QANWINDOWS 1\n" + std::to_string(pid) + "\t" + flattened(windows.front().program) + "\n";
    std::vector<Seen> expected;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        again += std::to_string(i + 1) + "\t" + (windows[i].visible ? "1" : "0") + "\t" +
                 flattened(windows[i].className) + "\t" + flattened(windows[i].title) + "\n";
        expected.push_back({flattened(windows.front().program), flattened(windows[i].className),
                            flattened(windows[i].title), windows[i].visible});
    }
    write(file, again);
    if (windowsOf(pid) != expected)
        wrong("windows written again read otherwise", windows.size());
}

} // namespace windowlistfuzz
