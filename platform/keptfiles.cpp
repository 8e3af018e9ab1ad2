// platform/keptfiles.cpp — kept files, in a working folder of their own.

#include "platform/keptfiles.h"

#include "platform/file.h"
#include "platform/processowner.h"
#include "platform/workfolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string_view>
#include <vector>

namespace plat {

namespace {

// Files kept for each use at most: as many as a busy server's requests
// hold at once (beyond them a file done with goes, and its inode is passed
// over by the next ones made).
constexpr std::size_t kMaxKeptFiles = 128;
constexpr std::size_t kKeptFileUses = 2;

// The working folders' root as a native path with one trailing '/'.
std::string rootFolder()
{
    std::string root = nativePath(workingFolderRoot());
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    return root + '/';
}

// Whether the file open as fd is open nowhere else: a write lease is granted
// only then. It is given up at once.
bool openNowhereElse(int fd)
{
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) != 0)
        return false;
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return true;
}

class KeptFiles {
public:
    static KeptFiles& instance()
    {
        static auto* kept = new KeptFiles;   // outlives every static destructor
        static const Sweep sweep{kept};
        return *kept;
    }

    bool keep(const std::string& given, KeptFileUse use)
    {
        const std::string path = nativePath(given);
        const std::string root = rootFolder();
        if (!isInOwnWorkingFolder(path))
            return false;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)
            return false;
        std::string slot;
        {
            std::lock_guard guard(m_);
            if (!usable(root) || keptFor(use).size() + moving_[index(use)] >= kMaxKeptFiles)
                return false;
            ++moving_[index(use)];
            slot = folder_ + "kept-" + std::to_string(++serial_);
        }
        // Moved first: nobody opens it by its name any more, and whoever had
        // it open before is seen below.
        bool kept = renameNoReplace(path, slot);
        if (kept) {
            const int fd = ::open(slot.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            kept = fd >= 0 && openNowhereElse(fd) && ::ftruncate(fd, 0) == 0 && ::fchmod(fd, freshFileMode()) == 0;
            if (fd >= 0)
                ::close(fd);
            if (!kept && !renameNoReplace(slot, path))
                ::unlink(slot.c_str());   // cannot go back: it goes, as it was going to
        }
        std::lock_guard guard(m_);
        --moving_[index(use)];
        if (kept && !ended_ && slot.compare(0, folder_.size(), folder_) == 0) {
            keptFor(use).push_back(slot);
            return true;
        }
        if (kept)
            ::unlink(slot.c_str());   // the process is ending, or the folder went
        return kept;
    }

    bool place(const std::string& given, KeptFileUse use)
    {
        const std::string path = nativePath(given);
        if (!isInOwnWorkingFolder(path))
            return false;
        for (;;) {
            std::string file;
            {
                std::lock_guard guard(m_);
                if (pid_ != processOwnerPid() || keptFor(use).empty())
                    return false;
                file = keptFor(use).back();
                keptFor(use).pop_back();
            }
            if (renameNoReplace(file, path))
                return true;
            if (errno != EEXIST)
                continue;   // that one is gone: the next
            std::lock_guard guard(m_);
            keptFor(use).push_back(file);
            return false;
        }
    }

private:
    struct Sweep {
        KeptFiles* kept;
        ~Sweep()
        {
            std::lock_guard guard(kept->m_);
            kept->ended_ = true;
            if (kept->pid_ == processOwnerPid())
                kept->removeFolder();
        }
    };

    // Under the lock: the kept files and their folder go.
    void removeFolder()
    {
        for (std::vector<std::string>& files : kept_) {
            for (const std::string& file : files)
                ::unlink(file.c_str());
            files.clear();
        }
        if (!folder_.empty())
            ::rmdir(folder_.c_str());
        folder_.clear();
    }

    // Under the lock: whether files can be kept in a folder below root, made
    // at first use. Another root's (a data home of earlier) go; a forked
    // child leaves its parent's alone.
    bool usable(const std::string& root)
    {
        if (ended_)
            return false;
        if (pid_ != processOwnerPid()) {
            pid_ = processOwnerPid();
            for (std::vector<std::string>& files : kept_)
                files.clear();
            folder_.clear();
            root_.clear();
        }
        if (root == root_)
            return !folder_.empty();
        removeFolder();
        root_ = root;   // tried once for each root
        std::string folder;
        if (createWorkingFolder(root, &folder) != 0)
            return false;
        folder_ = nativePath(folder);
        return true;
    }

    std::mutex m_;
    long pid_ = 0;
    bool ended_ = false;
    std::string root_;        // the root the folder was made below
    std::string folder_;      // with its trailing '/'; empty until made
    static std::size_t index(KeptFileUse use) { return use == KeptFileUse::kReceived ? 1 : 0; }
    std::vector<std::string>& keptFor(KeptFileUse use) { return kept_[index(use)]; }

    std::vector<std::string> kept_[kKeptFileUses];   // by use
    std::size_t moving_[kKeptFileUses] = {};         // files on their way in, by use
    unsigned serial_ = 0;
};

} // namespace

bool keepFileForReuse(const std::string& path, KeptFileUse use) noexcept
{
    try {
        return KeptFiles::instance().keep(path, use);
    } catch (...) {
        return false;
    }
}

bool placeKeptFile(const std::string& path, KeptFileUse use) noexcept
{
    try {
        return KeptFiles::instance().place(path, use);
    } catch (...) {
        return false;
    }
}

mode_t freshFileMode() noexcept
{
    static const mode_t mode = [] {
        try {
            std::ifstream status("/proc/self/status");
            std::string line;
            while (std::getline(status, line))
                if (line.rfind("Umask:", 0) == 0)
                    return static_cast<mode_t>(0666 & ~std::stoul(line.substr(6), nullptr, 8));
        } catch (...) {
        }
        return static_cast<mode_t>(0644);
    }();
    return mode;
}

} // namespace plat
