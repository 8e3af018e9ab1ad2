// tests/support/stopped_clean.h — a window program's dialogs as it announces
// them in the window directory, and what it left, once ended, of what it
// keeps on disk while it runs.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace qantest {

// The ids of the program's shown dialogs (top-level windows of no class of
// their own) with the title, top first, as its file in the window directory
// of the data home lists them.
inline std::vector<std::string> shownDialogs(const std::filesystem::path& home, pid_t pid, const std::string& title)
{
    std::vector<std::string> ids;
    std::ifstream lines(home / "run" / "windows" / (std::to_string(pid) + ".windows"));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos && line.compare(tab, std::string::npos, "\t1\t\t" + title) == 0)
            ids.push_back(line.substr(0, tab));
    }
    return ids;
}

// The entries of the data home that the program (process id pid) keeps only
// while it runs and that are still there: the working folders below
// "daveruva/tmp" (its own and the kept ones; a program that ended leaves
// none) and its file in the window directory. Empty when it tidied up.
inline std::vector<std::string> leftAfterEnd(const std::filesystem::path& home, pid_t pid)
{
    namespace fs = std::filesystem;
    std::vector<std::string> left;
    std::error_code ec;
    for (fs::directory_iterator it(home / "daveruva" / "tmp", ec), end; !ec && it != end; it.increment(ec))
        left.push_back("daveruva/tmp/" + it->path().filename().string());
    const fs::path windows = home / "run" / "windows" / (std::to_string(pid) + ".windows");
    if (fs::exists(windows, ec))
        left.push_back("run/windows/" + windows.filename().string());
    return left;
}

} // namespace qantest
