// tests/support/stopped_clean.h — what a window program that ended left of
// what it keeps on disk while it runs.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace qantest {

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
