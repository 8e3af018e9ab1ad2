// platform/workfolder.cpp — working folders named after the process that
// made them, and their removal once it no longer runs.

#include "platform/workfolder.h"

#include "platform/asciitext.h"
#include "platform/file.h"
#include "platform/file_internal.h"
#include "platform/module.h"
#include "platform/processowner.h"
#include "platform/winerror.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace plat {

namespace {

namespace fs = std::filesystem;

constexpr const char* kWorkingRootName = "daveruva/tmp/";
constexpr int kMaxNameAttempts = 1000;
// Empty folders kept for reuse below one root: enough for the folders that
// a busy server's requests hold at once (with 64 clients more than 32 were,
// and every one beyond went and was made again: a folder's removal and
// making take the root's lock, and a file system without a journal passes
// over every inode freed lately when it looks for a free one), few enough to
// be nothing on disk (a block each).
constexpr std::size_t kMaxSpareFolders = 256;

// A fresh folder name of this process: "<pid>-<start>-<n>".
std::string newFolderName()
{
    static std::atomic<unsigned> serial{0};
    char name[64];
    std::snprintf(name, sizeof name, "%s-%x", processOwnerName().c_str(), serial.fetch_add(1));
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
    std::map<std::string, std::vector<unsigned>> byRoot;   // slots holding a kept folder
    std::map<std::string, std::vector<unsigned>> moving;   // slots being renamed to or from
};

SpareFolders& spareFolders()
{
    static auto* spares = new SpareFolders;   // outlives every static destructor
    return *spares;
}

std::string spareSlotPath(const std::string& root, unsigned slot)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s-%x", processOwnerName().c_str(), kSpareSerialBase + slot);
    return root + name;
}

// Removes the kept folders when the module goes (at the process's end);
// folders handed back later are removed at once.
struct SpareFolderSweep {
    ~SpareFolderSweep()
    {
        SpareFolders& spares = spareFolders();
        std::lock_guard guard(spares.m);
        spares.closed = true;
        if (spares.pid == processOwnerPid())
            for (const auto& [root, slots] : spares.byRoot)
                for (const unsigned slot : slots)
                    ::rmdir(spareSlotPath(root, slot).c_str());
        spares.byRoot.clear();
    }
};

// Marks a slot of root as being renamed to or from: nobody else picks it
// meanwhile. The renames themselves run outside the lock, so that threads
// making and handing back folders wait on the disk only for their own.
void beginMoving(SpareFolders& spares, const std::string& root, unsigned slot)
{
    spares.moving[root].push_back(slot);
}

void endMoving(SpareFolders& spares, const std::string& root, unsigned slot)
{
    auto& moving = spares.moving[root];
    if (const auto at = std::find(moving.begin(), moving.end(), slot); at != moving.end())
        moving.erase(at);   // (a forked child starts without its parent's)
}

// A kept folder below root, renamed to a fresh name; empty when there is none.
std::string takeSpareFolder(const std::string& root)
{
    SpareFolders& spares = spareFolders();
    for (;;) {
        unsigned slot = 0;
        {
            std::lock_guard guard(spares.m);
            if (spares.pid != processOwnerPid())
                return {};
            const auto it = spares.byRoot.find(root);
            if (it == spares.byRoot.end() || it->second.empty())
                return {};
            slot = it->second.back();
            it->second.pop_back();
            beginMoving(spares, root, slot);
        }
        const std::string kept = spareSlotPath(root, slot);
        std::string taken;
        for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
            std::string fresh = root + newFolderName();
            if (renameNoReplace(kept, fresh)) {
                struct stat st {};
                if (::lstat(fresh.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                    taken = std::move(fresh);
                break;   // else not the folder that was kept: leave it
            }
            if (errno != EEXIST)
                break;   // the slot is gone
        }
        std::lock_guard guard(spares.m);
        endMoving(spares, root, slot);
        if (!taken.empty())
            return taken;
    }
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

bool isInOwnWorkingFolder(std::string_view path, bool ignoreCase) noexcept
{
    try {
        std::string root = nativePath(workingFolderRoot());
        while (!root.empty() && root.back() == '/')
            root.pop_back();
        root += '/';
        if (path.size() <= root.size())
            return false;
        const std::string_view head = path.substr(0, root.size());
        if (ignoreCase ? !equalsIgnoringCase(head, root) : head != root)
            return false;
        const std::string_view rest = path.substr(root.size());
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos || !isPlainFileName(rest.substr(slash + 1)))
            return false;
        const std::string_view folder = rest.substr(0, slash);
        const std::string prefix = processOwnerName() + "-";   // digits, '-' and lower-case hex only
        return folder.size() > prefix.size() && folder.compare(0, prefix.size(), prefix) == 0 &&
               processOwnerOf(folder).has_value();
    } catch (...) {
        return false;
    }
}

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
        const std::string prefix = processOwnerName() + "-";
        if (cut == std::string::npos || cut == 0 || path.compare(cut + 1, prefix.size(), prefix) != 0 ||
            !processOwnerOf(std::string_view(path).substr(cut + 1)))
            return removeDirectory(path);
        // Two users of one folder may both hand it back: the second finds it gone.
        if (const FolderState state = folderState(path); state != FolderState::kEmpty)
            return state == FolderState::kGone ? 0 : removeDirectory(path);
        const std::string root = path.substr(0, cut + 1);

        SpareFolders& spares = spareFolders();
        static SpareFolderSweep sweep;
        unsigned slot = 0;
        bool full = false;
        {
            std::lock_guard guard(spares.m);
            const long self = processOwnerPid();
            if (spares.pid != self) {
                spares.byRoot.clear();
                spares.moving.clear();
                spares.pid = self;
            }
            const auto& kept = spares.byRoot[root];
            const auto& moving = spares.moving[root];
            full = spares.closed || kept.size() + moving.size() >= kMaxSpareFolders;
            while (!full && (std::find(kept.begin(), kept.end(), slot) != kept.end() ||
                             std::find(moving.begin(), moving.end(), slot) != moving.end()))
                ++slot;
            if (!full)
                beginMoving(spares, root, slot);
        }
        if (full)
            return removeDirectory(path);
        // Renaming makes no folder, as making one anew would; the old path is
        // gone for whoever still knows it.
        const bool kept = renameNoReplace(path, spareSlotPath(root, slot));
        {
            std::lock_guard guard(spares.m);
            endMoving(spares, root, slot);
            if (kept && spares.pid == processOwnerPid() && !spares.closed) {
                spares.byRoot[root].push_back(slot);
                return 0;
            }
        }
        if (kept)   // the process is ending: the folder goes after all
            return removeDirectory(spareSlotPath(root, slot));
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
            const auto owner = processOwnerOf(it->path().filename().string());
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
