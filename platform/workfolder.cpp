// platform/workfolder.cpp — working folders named after the process that
// made them, and their removal once it no longer runs.

#include "platform/workfolder.h"

#include "platform/file.h"
#include "platform/module.h"
#include "platform/winerror.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace plat {

namespace {

namespace fs = std::filesystem;

constexpr const char* kWorkingRootName = "daveruva/tmp/";
constexpr int kMaxNameAttempts = 1000;

// The start time of a running process, in the system's clock ticks since
// boot (field 22 of its stat line); nullopt when there is no such process.
std::optional<unsigned long long> processStartTime(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return std::nullopt;
    // The command name (field 2) may hold blanks and parentheses: count
    // fields from the last ')'.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        if (!(fields >> field))
            return std::nullopt;
    unsigned long long start = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), start);
    if (ec != std::errc() || end != field.data() + field.size())
        return std::nullopt;
    return start;
}

// This process as it names its folders: "<pid>-<start>".
const std::string& ownerName()
{
    static const std::string name = [] {
        const long pid = static_cast<long>(::getpid());
        return std::to_string(pid) + "-" + std::to_string(processStartTime(pid).value_or(0));
    }();
    return name;
}

struct Owner {
    long pid = 0;
    unsigned long long start = 0;
};

// The maker named by a folder name "<pid>-<start>-<hex>"; nullopt for any
// other name.
std::optional<Owner> ownerOf(std::string_view name)
{
    Owner owner;
    const char* at = name.data();
    const char* end = name.data() + name.size();
    auto r = std::from_chars(at, end, owner.pid);
    if (r.ec != std::errc() || r.ptr == end || *r.ptr != '-' || owner.pid <= 0)
        return std::nullopt;
    r = std::from_chars(r.ptr + 1, end, owner.start);
    if (r.ec != std::errc() || r.ptr == end || *r.ptr != '-')
        return std::nullopt;
    unsigned long long serial = 0;
    r = std::from_chars(r.ptr + 1, end, serial, 16);
    if (r.ec != std::errc() || r.ptr != end)
        return std::nullopt;
    return owner;
}

bool isRunning(const Owner& owner)
{
    const auto start = processStartTime(owner.pid);
    return start && *start == owner.start;
}

} // namespace

std::string workingFolderRoot() { return dataHome() + "/" + kWorkingRootName; }

DWORD createWorkingFolder(const std::string& root, std::string* path) noexcept
{
    static std::atomic<unsigned> serial{0};
    try {
        if (path == nullptr || root.empty())
            return ERROR_INVALID_PARAMETER;
        path->clear();
        std::string folder = nativePath(root);
        if (folder.back() != '/')
            folder += '/';
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec)
            return errorFromErrno(ec.value());
        for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
            char name[64];
            std::snprintf(name, sizeof name, "%s-%x", ownerName().c_str(), serial.fetch_add(1));
            const DWORD error = createDirectory(folder + name);
            if (error == 0) {
                *path = folder + name + "/";
                return 0;
            }
            if (error != ERROR_ALREADY_EXISTS)
                return error;
        }
        return ERROR_ALREADY_EXISTS;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

std::size_t removeAbandonedWorkingFolders(const std::string& root) noexcept
{
    std::size_t removed = 0;
    try {
        std::error_code ec;
        for (fs::directory_iterator it(nativePath(root), ec), end; !ec && it != end; it.increment(ec)) {
            // A link is no folder of ours, whatever it points at.
            const fs::file_status status = it->symlink_status(ec);
            if (ec || !fs::is_directory(status))
                continue;
            const auto owner = ownerOf(it->path().filename().string());
            if (!owner || isRunning(*owner))
                continue;
            std::error_code removing;
            if (fs::remove_all(it->path(), removing) != static_cast<std::uintmax_t>(-1) && !removing)
                ++removed;
        }
    } catch (...) {
    }
    return removed;
}

} // namespace plat
