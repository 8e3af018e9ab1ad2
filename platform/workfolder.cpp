// platform/workfolder.cpp — working folders named after the process that
// made them, and their removal once it no longer runs.

#include "platform/workfolder.h"

#include "platform/file.h"
#include "platform/file_internal.h"
#include "platform/module.h"
#include "platform/winerror.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

namespace plat {

namespace {

namespace fs = std::filesystem;

constexpr const char* kWorkingRootName = "daveruva/tmp/";
constexpr int kMaxNameAttempts = 1000;
// Empty folders kept for reuse below one root: enough for every thread of a
// busy server, few enough to be nothing on disk.
constexpr std::size_t kMaxSpareFolders = 32;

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

// This process's id, asked of the system once and again after a fork.
std::atomic<long> cachedWorkingFolderPid{0};

long workingFolderPid()
{
    static const bool watched = [] {
        ::pthread_atfork(nullptr, nullptr, [] { cachedWorkingFolderPid.store(0); });
        return true;
    }();
    (void)watched;
    long pid = cachedWorkingFolderPid.load(std::memory_order_relaxed);
    if (pid == 0) {
        pid = static_cast<long>(::getpid());
        cachedWorkingFolderPid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

// This process as it names its folders: "<pid>-<start>" (a forked child
// names its own after itself, not after its parent).
std::string ownerName()
{
    static std::mutex m;
    static long pid = 0;
    static std::string name;
    const long self = workingFolderPid();
    std::lock_guard guard(m);
    if (pid != self) {
        name = std::to_string(self) + "-" + std::to_string(processStartTime(self).value_or(0));
        pid = self;
    }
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

// A fresh folder name of this process: "<pid>-<start>-<n>".
std::string newFolderName()
{
    static std::atomic<unsigned> serial{0};
    char name[64];
    std::snprintf(name, sizeof name, "%s-%x", ownerName().c_str(), serial.fetch_add(1));
    return name;
}

// The emptied working folders this process keeps, by root (with its '/').
// A kept folder waits under the name of its slot ("<pid>-<start>-<n>" with n
// from kSpareSerialBase on), so that handing out and taking back leaves the
// root as it was; it is handed out under a fresh name. A forked child does
// not take its parent's: they belong to the process id.
constexpr unsigned kSpareSerialBase = 0xFFFFF000u;

struct SpareFolders {
    std::mutex m;
    long pid = 0;
    bool closed = false;
    std::map<std::string, std::vector<unsigned>> byRoot;   // slots in use
};

SpareFolders& spareFolders()
{
    static auto* spares = new SpareFolders;   // outlives every static destructor
    return *spares;
}

std::string spareSlotPath(const std::string& root, unsigned slot)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s-%x", ownerName().c_str(), kSpareSerialBase + slot);
    return root + name;
}

bool renameNoReplace(const std::string& from, const std::string& to)
{
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

// Removes the kept folders when the module goes (at the process's end);
// folders handed back later are removed at once.
struct SpareFolderSweep {
    ~SpareFolderSweep()
    {
        SpareFolders& spares = spareFolders();
        std::lock_guard guard(spares.m);
        spares.closed = true;
        if (spares.pid == workingFolderPid())
            for (const auto& [root, slots] : spares.byRoot)
                for (const unsigned slot : slots)
                    ::rmdir(spareSlotPath(root, slot).c_str());
        spares.byRoot.clear();
    }
};

// A kept folder below root, renamed to a fresh name; empty when there is none.
std::string takeSpareFolder(const std::string& root)
{
    SpareFolders& spares = spareFolders();
    std::lock_guard guard(spares.m);
    if (spares.pid != workingFolderPid())
        return {};
    const auto it = spares.byRoot.find(root);
    while (it != spares.byRoot.end() && !it->second.empty()) {
        const std::string slot = spareSlotPath(root, it->second.back());
        it->second.pop_back();
        for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
            std::string fresh = root + newFolderName();
            if (renameNoReplace(slot, fresh)) {
                struct stat st {};
                if (::lstat(fresh.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                    return fresh;
                break;   // not the folder that was kept: leave it
            }
            if (errno != EEXIST)
                break;   // the slot is gone
        }
    }
    return {};
}

enum class FolderState { kEmpty, kGone, kOther };

// Whether path is a folder (not a link to one) with nothing in it, is gone,
// or is anything else.
FolderState folderState(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? FolderState::kGone : FolderState::kOther;
    FolderState state = FolderState::kEmpty;
    FolderNames names(fd);
    while (const char* listed = names.next()) {
        const std::string_view name = listed;
        if (name != "." && name != "..") {
            state = FolderState::kOther;
            break;
        }
    }
    ::close(fd);
    return state;
}

} // namespace

std::string workingFolderRoot() { return dataHome() + "/" + kWorkingRootName; }

DWORD createWorkingFolder(const std::string& root, std::string* path) noexcept
{
    try {
        if (path == nullptr || root.empty())
            return ERROR_INVALID_PARAMETER;
        path->clear();
        std::string folder = nativePath(root);
        if (folder.back() != '/')
            folder += '/';
        if (std::string spare = takeSpareFolder(folder); !spare.empty()) {
            *path = std::move(spare) + "/";
            return 0;
        }
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec)
            return errorFromErrno(ec.value());
        for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
            const std::string name = newFolderName();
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

DWORD recycleWorkingFolder(const std::string& folder) noexcept
{
    try {
        std::string path = nativePath(folder);
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        const std::size_t cut = path.rfind('/');
        const std::string prefix = ownerName() + "-";
        if (cut == std::string::npos || cut == 0 || path.compare(cut + 1, prefix.size(), prefix) != 0 ||
            !ownerOf(std::string_view(path).substr(cut + 1)))
            return removeDirectory(path);
        // Two users of one folder may both hand it back: the second finds it gone.
        if (const FolderState state = folderState(path); state != FolderState::kEmpty)
            return state == FolderState::kGone ? 0 : removeDirectory(path);
        const std::string root = path.substr(0, cut + 1);

        SpareFolders& spares = spareFolders();
        static SpareFolderSweep sweep;
        {
            std::lock_guard guard(spares.m);
            const long self = workingFolderPid();
            if (spares.pid != self) {
                spares.byRoot.clear();
                spares.pid = self;
            }
            auto& slots = spares.byRoot[root];
            if (!spares.closed && slots.size() < kMaxSpareFolders) {
                unsigned slot = 0;
                while (std::find(slots.begin(), slots.end(), slot) != slots.end())
                    ++slot;
                // Renaming makes no folder, as making one anew would; the old
                // path is gone for whoever still knows it.
                if (renameNoReplace(path, spareSlotPath(root, slot))) {
                    slots.push_back(slot);
                    return 0;
                }
            }
        }
        return removeDirectory(path);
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
