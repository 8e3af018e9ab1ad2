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

// The files of the window directory of the data home that name process pid
// ("<pid>-<start>.windows"), whatever its start.
inline std::vector<std::filesystem::path> windowFilesOf(const std::filesystem::path& home, pid_t pid)
{
    std::vector<std::filesystem::path> files;
    const std::string prefix = std::to_string(pid) + "-";
    std::error_code ec;
    const std::filesystem::path folder = home / "run" / "windows";
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(".windows"))
            files.push_back(it->path());
    }
    return files;
}

// The ids of the program's shown dialogs (top-level windows of no class of
// their own) with the title, top first, as its file in the window directory
// of the data home lists them.
inline std::vector<std::string> shownDialogs(const std::filesystem::path& home, pid_t pid, const std::string& title)
{
    std::vector<std::string> ids;
    for (const std::filesystem::path& file : windowFilesOf(home, pid)) {
        std::ifstream lines(file);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t tab = line.find('\t');
            if (tab != std::string::npos && line.compare(tab, std::string::npos, "\t1\t\t" + title) == 0)
                ids.push_back(line.substr(0, tab));
        }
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
    for (const fs::path& windows : windowFilesOf(home, pid))
        left.push_back("run/windows/" + windows.filename().string());
    return left;
}

} // namespace qantest
