// server/repository/common/contentfiles.cpp — durable content files.

#include "server/repository/common/contentfiles.h"

#include "server/repository/common/syncgroup.h"

#include "platform/keptfiles.h"

#include <sodium.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace repo {
namespace {

constexpr std::int64_t kMaxKeptText = 4 * 1024 * 1024;
constexpr std::size_t kCopyChunk = 1 << 20;

// errno is taken before anything else can change it.
[[noreturn]] void fileFailure(const ContentLayout& layout, const std::string& what, int error = errno)
{
    report(layout.fail, {Problem::file, what + ": " + std::strerror(error), error});
}

struct ContentFd {
    int fd = -1;
    ~ContentFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::string randomContentName()
{
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// The syncs of one folder, and the stores of this process on their way to
// renaming a file into it: its next sync waits briefly for those (SyncGroup
// says how), so that files stored together share one sync of their folder.
struct FolderSyncs {
    SyncGroup group;
    std::atomic<int> coming{0};
};

// The syncs of the folders being synced, by path: they live while someone
// stores or syncs through them.
std::shared_ptr<FolderSyncs> folderSyncs(const std::filesystem::path& folder)
{
    static std::mutex lock;
    static std::map<std::string, std::weak_ptr<FolderSyncs>> groups;
    const std::lock_guard<std::mutex> held(lock);
    std::erase_if(groups, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<FolderSyncs>& entry = groups[folder.string()];
    std::shared_ptr<FolderSyncs> group = entry.lock();
    if (!group) {
        group = std::make_shared<FolderSyncs>();
        entry = group;
    }
    return group;
}

std::atomic<std::uint64_t> folderSyncCount{0};

// A store on its way to its folder, from before its file is written until
// its rename has been numbered for the folder's sync.
class Coming {
public:
    explicit Coming(std::shared_ptr<FolderSyncs> syncs) : syncs_(std::move(syncs)) { ++syncs_->coming; }
    ~Coming() { arrived(); }
    Coming(const Coming&) = delete;
    Coming& operator=(const Coming&) = delete;
    void arrived()
    {
        if (!arrived_)
            --syncs_->coming;
        arrived_ = true;
    }
    FolderSyncs& syncs() { return *syncs_; }

private:
    std::shared_ptr<FolderSyncs> syncs_;
    bool arrived_ = false;
};

// Returns once the folder's entries made so far are on disk. The callers of
// this process that sync one folder at once share the syncs (SyncGroup);
// coming, when given, is the caller's own store into the folder, and the
// sync then gathers the others on their way.
void syncContentFolder(const std::filesystem::path& folder, const ContentLayout& layout, Coming* coming = nullptr)
{
    const std::shared_ptr<FolderSyncs> own = coming != nullptr ? nullptr : folderSyncs(folder);
    FolderSyncs& syncs = coming != nullptr ? coming->syncs() : *own;
    const std::uint64_t change = syncs.group.changed();
    if (coming != nullptr)
        coming->arrived();
    // errno of a folder that cannot be opened, negated; of a failed sync.
    const int rc = syncs.group.waitSynced(
        change,
        [&] {
            folderSyncCount.fetch_add(1, std::memory_order_relaxed);
            ContentFd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
            if (dir.fd < 0)
                return -errno;
            return ::fsync(dir.fd) == 0 ? 0 : errno;
        },
        [&] { return syncs.coming.load() > 0; });
    if (rc < 0)
        fileFailure(layout, (layout.folderOpenFailureSaysSync ? "sync " : "open ") + folder.string(), -rc);
    if (rc > 0)
        fileFailure(layout, "sync " + folder.string(), rc);
}

// The text of content kept beside its file, gathered chunk by chunk.
class ContentText {
public:
    explicit ContentText(KeepText keep) : keep_(keep), isText_(keep != KeepText::none) {}
    void add(const char* data, std::size_t n)
    {
        if (!isText_)
            return;
        if (static_cast<std::int64_t>(text_.size() + n) > kMaxKeptText ||
            (keep_ == KeepText::withoutNul && std::memchr(data, 0, n) != nullptr)) {
            isText_ = false;
            text_.clear();
            return;
        }
        text_.append(data, n);
    }
    bool wanted() const { return isText_; }
    std::optional<std::string> take()
    {
        if (!isText_)
            return std::nullopt;
        return std::move(text_);
    }

private:
    KeepText keep_;
    bool isText_;
    std::string text_;
};

// Moves source to final, synced, when it is a plain file with one name on
// the same file system as final; false (nothing changed) when it is not,
// and the caller copies it instead. A link is never followed and a file
// with a second name never moved: a later write through the other name
// would change the stored content.
//
// The file takes its stored name first and is synced there. Synced where
// it came from, it would also sync that folder and every new folder above
// it on a file system that syncs a new file's folder entry with the file
// (ext4 without a journal), and every other request making folders beside
// them would wait for those writes. A crash before the sync leaves at most
// a file that no transaction names, which cleaning removes, as it removes
// a partial copy.
bool moveContentSynced(const std::filesystem::path& source, const std::filesystem::path& final, ContentText& text,
                       std::int64_t& size)
{
    ContentFd in{::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    struct stat st;
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)
        return false;
    if (text.wanted()) {
        const std::unique_ptr<char[]> buffer(new char[kCopyChunk]);
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(in.fd, buffer.get(), kCopyChunk, at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0 || !text.wanted())
                break;
            text.add(buffer.get(), static_cast<std::size_t>(n));
            at += n;
        }
    }
    // As a copy would be: readable by the server alone.
    if (::fchmod(in.fd, 0600) != 0)
        return false;
    if (::rename(source.c_str(), final.c_str()) != 0)
        return false;   // another file system, most likely
    if (::fsync(in.fd) != 0) {
        ::rename(final.c_str(), source.c_str());
        return false;
    }
    size = st.st_size;
    return true;
}

// Copies in to a new file at temp, synced; onChunk sees each chunk. The
// caller removes temp when this throws.
template <class OnChunk>
std::int64_t copyContentSynced(int in, const std::filesystem::path& source, const std::filesystem::path& temp,
                               const ContentLayout& layout, OnChunk onChunk)
{
    ContentFd out{::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (out.fd < 0)
        fileFailure(layout, "create " + temp.string());
    // Not zeroed: every byte used is read first.
    const std::unique_ptr<char[]> buffer(new char[kCopyChunk]);
    std::int64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), kCopyChunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fileFailure(layout, layout.readFailureNamesSource ? "read " + source.string() : std::string("read"));
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.fd, buffer.get() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                fileFailure(layout, "write " + temp.string());
            done += w;
        }
        onChunk(buffer.get(), static_cast<std::size_t>(n));
        total += n;
    }
    if (::fsync(out.fd) != 0)
        fileFailure(layout, "sync " + temp.string());
    return total;
}

// Copies source to temp and renames it to final; temp never stays behind.
template <class OnChunk>
std::int64_t copyAndRename(const std::filesystem::path& source, const std::filesystem::path& temp,
                           const std::filesystem::path& final, const ContentLayout& layout, OnChunk onChunk)
{
    ContentFd in{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0)
        fileFailure(layout, "open " + source.string());
    try {
        const std::int64_t size = copyContentSynced(in.fd, source, temp, layout, onChunk);
        if (::rename(temp.c_str(), final.c_str()) != 0)
            fileFailure(layout, "rename " + temp.string());
        return size;
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        throw;
    }
}

// Descriptors on lock files that no lock of this process holds now, by the
// lock file's path, each with the file it was opened on and the process that
// opened it (a child of fork shares its parent's descriptors, and with them
// their locks: it opens its own).
struct IdleLockFile {
    int fd;
    dev_t device;
    ino_t inode;
    pid_t process;
};

std::mutex idleLockFilesGuard;
std::map<std::string, std::vector<IdleLockFile>, std::less<>> idleLockFiles;
constexpr std::size_t kMostIdleLockFiles = 64;

// An idle descriptor on path when one is still on the file that path names
// now (a file removed and made again is a new one: a descriptor on the old
// one would lock nothing another process sees), else -1. The stat looks the
// name up without the folder's exclusive lock that a create takes.
int takeIdleLockFile(const std::string& path)
{
    for (;;) {
        IdleLockFile f;
        {
            const std::lock_guard<std::mutex> held(idleLockFilesGuard);
            const auto found = idleLockFiles.find(path);
            if (found == idleLockFiles.end() || found->second.empty())
                return -1;
            f = found->second.back();
            found->second.pop_back();
        }
        struct stat now;
        if (f.process == ::getpid() && ::stat(path.c_str(), &now) == 0 && f.device == now.st_dev &&
            f.inode == now.st_ino)
            return f.fd;
        // A parent's descriptor closed here stays open, and locked, in the parent.
        ::close(f.fd);
    }
}

void keepIdleLockFile(const std::string& path, int fd)
{
    struct stat st;
    if (::flock(fd, LOCK_UN) != 0 || ::fstat(fd, &st) != 0) {
        ::close(fd);
        return;
    }
    {
        const std::lock_guard<std::mutex> held(idleLockFilesGuard);
        std::vector<IdleLockFile>& idle = idleLockFiles[path];
        if (idle.size() < kMostIdleLockFiles) {
            idle.push_back({fd, st.st_dev, st.st_ino, ::getpid()});
            return;
        }
    }
    ::close(fd);
}

}  // namespace

ContentLock::ContentLock(const std::filesystem::path& repositoryFolder, const ContentLayout& layout, bool exclusive)
    : path_((repositoryFolder / layout.lockName).string()), keep_(layout.keepsLockFileOpen)
{
    if (keep_)
        fd_ = takeIdleLockFile(path_);
    if (fd_ < 0)
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
        fileFailure(layout, std::string("open ") + layout.lockTitle + " lock");
    if (exclusive) {
        held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
        return;
    }
    while (::flock(fd_, LOCK_SH) != 0) {
        if (errno != EINTR) {
            const int error = errno;
            ::close(fd_);
            fileFailure(layout, std::string("lock ") + layout.lockTitle, error);
        }
    }
    held_ = true;
}

ContentLock::~ContentLock()
{
    if (fd_ < 0)
        return;
    if (keep_)
        keepIdleLockFile(path_, fd_);   // frees the lock first
    else
        ::close(fd_);   // frees the lock
}

namespace {

// The subfolder of the content folder that this process's next new file
// goes to, named by its two characters: the same for kMostTogether files in
// a row, so that stores running at once share one sync of their folder (and
// its first sync in its content folder), then the one the next file's
// random name gives.
std::string sharedSubfolder(const std::filesystem::path& contentFolder, const std::string& name)
{
    constexpr int kMostTogether = 16;
    struct Current {
        std::string prefix;
        int used = kMostTogether;
    };
    static std::mutex lock;
    static std::map<std::string, Current> current;
    const std::lock_guard<std::mutex> held(lock);
    Current& c = current[contentFolder.string()];
    if (c.used >= kMostTogether) {
        c.prefix = name.substr(0, 2);
        c.used = 0;
    }
    ++c.used;
    return c.prefix;
}

// The subfolder of the content folder that a new file named name goes to,
// made when it is not there. Its own entry is synced in its content folder
// the first time this process uses it (whoever made it), before any file of
// this process in it is named by a commit: a subfolder another process has
// just made may not be on disk yet.
std::filesystem::path spreadFolder(const std::filesystem::path& contentFolder, const std::string& name,
                                   const ContentLayout& layout)
{
    static std::mutex lock;
    static std::set<std::filesystem::path> synced;
    const std::filesystem::path folder = contentFolder / name.substr(0, 2);
    {
        const std::lock_guard<std::mutex> held(lock);
        if (synced.count(folder))
            return folder;
    }
    // First uses take turns, so that stores sharing a new subfolder find it
    // synced by the first of them rather than each syncing it again.
    static std::mutex firstUse;
    const std::lock_guard<std::mutex> turn(firstUse);
    {
        const std::lock_guard<std::mutex> held(lock);
        if (synced.count(folder))
            return folder;
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        fileFailure(layout, "create " + folder.string());
    syncContentFolder(contentFolder, layout);
    const std::lock_guard<std::mutex> held(lock);
    synced.insert(folder);
    return folder;
}

// Content stores of this process running now.
std::atomic<int> storesRunning{0};

// The empty files made ahead in each content folder by this process and
// not yet taken, by their names inside it. The next batch is made while
// the stores take the half left of the one before: at 32 clients on a busy
// disk a batch of 32 took 15 ms to make, in which the stores used more than
// the 16 left and most of them waited for it; a batch of 128 took about
// 20 ms, while some 40 of the 64 left were used.
constexpr int kMadeAhead = 128;
constexpr std::uintmax_t kCopiedRatherThanTaken = 1 << 20;

struct MadeFiles {
    std::mutex lock;
    std::map<std::string, std::vector<std::string>> names;   // by content folder
};

MadeFiles& madeFiles()
{
    static MadeFiles made;
    return made;
}

bool hasMadeFile(const std::filesystem::path& contentFolder)
{
    MadeFiles& made = madeFiles();
    const std::lock_guard<std::mutex> held(made.lock);
    const auto it = made.names.find(contentFolder.string());
    return it != made.names.end() && !it->second.empty();
}

// A file made ahead, if any is left, and how many are left after it.
std::optional<std::string> takeMadeFile(const std::filesystem::path& contentFolder, std::size_t* left = nullptr)
{
    MadeFiles& made = madeFiles();
    const std::lock_guard<std::mutex> held(made.lock);
    std::vector<std::string>& names = made.names[contentFolder.string()];
    std::optional<std::string> name;
    if (!names.empty()) {
        name = std::move(names.back());
        names.pop_back();
    }
    if (left)
        *left = names.size();
    return name;
}

void keepMadeFile(const std::filesystem::path& contentFolder, std::string name)
{
    MadeFiles& made = madeFiles();
    const std::lock_guard<std::mutex> held(made.lock);
    made.names[contentFolder.string()].push_back(std::move(name));
}

// Makes kMadeAhead empty files in one folder of the content folder and
// syncs the folder once for all; returns one of them and keeps the others
// for the stores to come.
std::string makeFilesAhead(const std::filesystem::path& contentFolder, const ContentLayout& layout)
{
    std::string first = randomContentName();
    std::filesystem::path folder = contentFolder;
    std::string prefix;
    if (layout.spreadOverFolders) {
        first.replace(0, 2, sharedSubfolder(contentFolder, first));
        prefix = first.substr(0, 2);
        folder = spreadFolder(contentFolder, first, layout);
    }
    std::vector<std::string> names;
    for (int i = 0; i < kMadeAhead; ++i) {
        std::string name = i == 0 ? first : randomContentName();
        if (!prefix.empty())
            name.replace(0, 2, prefix);
        name += layout.fileSuffix;
        const std::filesystem::path file = folder / name;
        ContentFd made{::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
        if (made.fd < 0)
            fileFailure(layout, "create " + file.string());
        names.push_back(prefix.empty() ? name : prefix + "/" + name);
    }
    syncContentFolder(folder, layout);
    std::string taken = std::move(names.back());
    names.pop_back();
    MadeFiles& made = madeFiles();
    const std::lock_guard<std::mutex> held(made.lock);
    std::vector<std::string>& kept = made.names[contentFolder.string()];
    kept.insert(kept.end(), names.begin(), names.end());
    return taken;
}

// Whoever makes a batch holds this, so that a store that finds none waits
// for the batch being made rather than making another beside it.
std::mutex& batchTurn()
{
    static std::mutex& turn = *new std::mutex;
    return turn;
}

// The thread that makes the next batch of a content folder once the stores
// have used half of the one before, so that no request waits the 20 ms or
// more that a batch takes (at 32 clients on a busy disk). It holds the
// content lock shared while it makes one, as a writer does, so that a
// cleaning never removes the files between their making and their keeping.
// A batch it cannot make is given up: the store that next finds none makes
// one itself and fails alone if that fails too. Its state is never freed
// and the process's exit waits for the batch it is making, so that it never
// works on what the exit has torn down.
class BatchMaker {
public:
    static BatchMaker& get()
    {
        static BatchMaker& maker = *new BatchMaker;
        return maker;
    }

    // Asks for a batch in contentFolder unless one is asked for already.
    void ask(const std::filesystem::path& contentFolder, const ContentLayout& layout)
    {
        const std::lock_guard<std::mutex> held(lock_);
        if (owner_ != ::getpid()) {
            // The first ask of this process, or of a child forked from one
            // whose thread it does not have: the parent's asks are not its.
            queue_.clear();
            asked_.clear();
            thread_ = nullptr;
        }
        if (stopped_ || !asked_.insert(contentFolder.string()).second)
            return;
        queue_.push_back({contentFolder, layout});
        if (thread_ == nullptr) {
            thread_ = new std::thread([this] { run(); });
            owner_ = ::getpid();
            if (!exitHooked_)
                std::atexit([] { get().stop(); });
            exitHooked_ = true;
        }
        wake_.notify_one();
    }

private:
    struct Request {
        std::filesystem::path contentFolder;
        ContentLayout layout;
    };

    void run()
    {
        std::unique_lock<std::mutex> held(lock_);
        for (;;) {
            wake_.wait(held, [this] { return stopped_ || !queue_.empty(); });
            if (stopped_)
                return;
            const Request request = std::move(queue_.front());
            queue_.pop_front();
            held.unlock();
            try {
                const ContentLock writing(request.contentFolder.parent_path(), request.layout, false);
                const std::lock_guard<std::mutex> turn(batchTurn());
                keepMadeFile(request.contentFolder, makeFilesAhead(request.contentFolder, request.layout));
            } catch (...) {
            }
            held.lock();
            asked_.erase(request.contentFolder.string());
        }
    }

    void stop()
    {
        std::thread* thread = nullptr;
        {
            const std::lock_guard<std::mutex> held(lock_);
            stopped_ = true;
            if (owner_ == ::getpid())
                std::swap(thread, thread_);
        }
        wake_.notify_one();
        if (thread != nullptr)
            thread->join();
        delete thread;
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Request> queue_;
    std::set<std::string> asked_;   // content folders in the queue or being made
    std::thread* thread_ = nullptr;
    pid_t owner_ = 0;   // the process whose thread thread_ is
    bool exitHooked_ = false;
    bool stopped_ = false;
};

// Copies source into a file made ahead, synced; none (nothing stored) when
// no made file could be opened, and the caller stores it as any other. A
// file given up (use take) that a move would take is removed once copied,
// as a move would leave it, and put back as a move's is when the store is
// undone.
std::optional<StoredContent> storeInMadeFile(const std::filesystem::path& contentFolder,
                                             const std::filesystem::path& source, const ContentLayout& layout,
                                             KeepText keepText, SourceUse use)
{
    ContentFd in;
    bool removable = false;
    if (use == SourceUse::take) {
        in.fd = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        removable = in.fd >= 0 && ::fstat(in.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
        if (!removable && in.fd >= 0) {
            ::close(in.fd);
            in.fd = -1;
        }
    }
    if (in.fd < 0)
        in.fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0)
        fileFailure(layout, "open " + source.string());
    // A made file that is gone was removed by a cleaning while nobody held
    // the content lock: the next one is taken (a batch made now is under
    // the content lock, the caller's or the maker's, and stays).
    for (int tries = 0; tries < 2 * kMadeAhead; ++tries) {
        std::size_t left = 0;
        std::optional<std::string> name = takeMadeFile(contentFolder, &left);
        // Half used, the maker's thread makes the next batch; a store that
        // still has its file does not wait for it. A store that finds none
        // waits for the batch being made and takes one of it, or makes one
        // itself when none is being made (the first of a process): the path
        // of a lone store would cost it as long (a file of its own and its
        // folder's sync) and another sync. A store alone asks for none:
        // nobody would share it.
        if (left < kMadeAhead / 2 && storesRunning.load() > 1) {
            if (name) {
                BatchMaker::get().ask(contentFolder, layout);
            } else {
                const std::lock_guard<std::mutex> turn(batchTurn());
                name = takeMadeFile(contentFolder);
                if (!name)
                    name = makeFilesAhead(contentFolder, layout);
            }
        }
        if (!name)
            return std::nullopt;
        const std::filesystem::path file = contentFolder / *name;
        ContentFd out{::open(file.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC)};
        struct stat st;
        if (out.fd < 0 && errno == ENOENT)
            continue;
        if (out.fd < 0 || ::fstat(out.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)
            return std::nullopt;
        StoredContent stored;
        stored.fileName = *name;
        ContentText text(keepText);
        try {
            const std::unique_ptr<char[]> buffer(new char[kCopyChunk]);
            for (;;) {
                const ssize_t n = ::read(in.fd, buffer.get(), kCopyChunk);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    fileFailure(layout, layout.readFailureNamesSource ? "read " + source.string() : std::string("read"));
                if (n == 0)
                    break;
                for (ssize_t done = 0; done < n;) {
                    const ssize_t w = ::write(out.fd, buffer.get() + done, static_cast<std::size_t>(n - done));
                    if (w < 0 && errno == EINTR)
                        continue;
                    if (w < 0)
                        fileFailure(layout, "write " + file.string());
                    done += w;
                }
                text.add(buffer.get(), static_cast<std::size_t>(n));
                stored.size += n;
            }
            if (::fsync(out.fd) != 0)
                fileFailure(layout, "sync " + file.string());
        } catch (...) {
            std::error_code ec;
            std::filesystem::remove(file, ec);
            throw;
        }
        stored.text = text.take();
        // The upload goes as a move would leave it, kept (where it lies in a
        // working folder of this process) for the next file made there
        // rather than removed: the next upload then takes it instead of a
        // new inode, and no inode is freed for the file system to pass over
        // when it looks for a free one.
        if (removable) {
            ::close(in.fd);
            in.fd = -1;
            if (plat::keepFileForReuse(source.string()) || ::unlink(source.c_str()) == 0)
                stored.takenFrom = source;
        }
        return stored;
    }
    return std::nullopt;
}


}  // namespace

StoredContent storeContentFile(const std::filesystem::path& contentFolder, const std::filesystem::path& source,
                               const ContentLayout& layout, KeepText keepText, SourceUse use)
{
    // Files are made ahead for stores that run together (or taken from
    // those made before): a lone store pays for its own folder sync, as
    // nobody would share it. A small file given up is copied rather than
    // moved: the copy costs less than the sync of a folder that a move into
    // it needs.
    struct Running {
        Running() { ++storesRunning; }
        ~Running() { --storesRunning; }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    } running;
    std::error_code sized;
    if (layout.namesMadeAhead && (storesRunning.load() > 1 || hasMadeFile(contentFolder)) &&
        (use == SourceUse::copy || std::filesystem::file_size(source, sized) <= kCopiedRatherThanTaken))
        if (std::optional<StoredContent> stored = storeInMadeFile(contentFolder, source, layout, keepText, use))
            return std::move(*stored);
    std::string name = randomContentName();
    if (layout.spreadOverFolders)
        name.replace(0, 2, sharedSubfolder(contentFolder, name));
    StoredContent out;
    std::filesystem::path folder = contentFolder;
    out.fileName = name + layout.fileSuffix;
    if (layout.spreadOverFolders) {
        folder = spreadFolder(contentFolder, name, layout);
        out.fileName = name.substr(0, 2) + "/" + out.fileName;
    }
    Coming coming(folderSyncs(folder));
    const std::filesystem::path final = contentFolder / out.fileName;
    ContentText text(keepText);
    if (use == SourceUse::take && moveContentSynced(source, final, text, out.size)) {
        out.takenFrom = source;
    } else {
        text = ContentText(keepText);
        out.size = copyAndRename(source, folder / (name + layout.partialSuffix), final, layout,
                                 [&](const char* data, std::size_t n) { text.add(data, n); });
    }
    try {
        syncContentFolder(folder, layout, &coming);
    } catch (...) {
        returnStoredContent(contentFolder, {out});
        throw;
    }
    out.text = text.take();
    return out;
}

std::uint64_t contentFolderSyncs()
{
    return folderSyncCount.load(std::memory_order_relaxed);
}

void returnStoredContent(const std::filesystem::path& contentFolder, const std::vector<StoredContent>& stored)
{
    std::error_code ec;
    for (const StoredContent& c : stored) {
        const std::filesystem::path file = contentFolder / c.fileName;
        if (c.takenFrom && ::rename(file.c_str(), c.takenFrom->c_str()) == 0)
            continue;
        std::filesystem::remove(file, ec);
    }
}

void copyContentFile(const std::filesystem::path& stored, const std::filesystem::path& target,
                     const ContentLayout& layout)
{
    const auto temp =
        target.parent_path() / (target.filename().string() + "." + randomContentName() + layout.partialSuffix);
    copyAndRename(stored, temp, target, layout, [](const char*, std::size_t) {});
    syncContentFolder(target.parent_path(), layout);
}

bool isContentFileName(std::string_view name)
{
    const auto isPart = [](std::string_view part) {
        return !part.empty() && part != "." && part != ".." && part.find('\0') == std::string_view::npos;
    };
    const std::size_t slash = name.find('/');
    if (slash == std::string_view::npos)
        return isPart(name);
    // The one subfolder level of the spread layout, named by two characters.
    const std::string_view folder = name.substr(0, slash);
    const std::string_view file = name.substr(slash + 1);
    return slash == 2 && isPart(folder) && isPart(file) && file.find('/') == std::string_view::npos;
}

std::filesystem::path storedContentPath(const std::filesystem::path& contentFolder, std::string_view name)
{
    if (!isContentFileName(name))
        return {};
    return contentFolder / name;
}

std::string contentFileDamage(const std::filesystem::path& contentFolder, std::string_view name, std::int64_t size)
{
    const std::filesystem::path file = storedContentPath(contentFolder, name);
    if (file.empty())
        return "the content file \"" + std::string(name) + "\" named by the repository is not a file of " +
               contentFolder.string();
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return "the content file " + file.string() + " cannot be read: " + std::strerror(errno);
    if (!S_ISREG(st.st_mode))
        return "the content file " + file.string() + " is damaged: it is not a file";
    if (st.st_size != size)
        return "the content file " + file.string() + " is damaged: it holds " + std::to_string(st.st_size) +
               " bytes where " + std::to_string(size) + " were stored";
    return {};
}

void removeContentFiles(const std::filesystem::path& contentFolder, const std::vector<std::string>& names)
{
    std::error_code ec;
    for (const auto& n : names)
        if (const std::filesystem::path file = storedContentPath(contentFolder, n); !file.empty())
            std::filesystem::remove(file, ec);
}

bool cleanContentFolder(const std::filesystem::path& repositoryFolder, const ContentLayout& layout,
                        const std::function<std::set<std::string>()>& keep)
{
    ContentLock lock(repositoryFolder, layout, true);
    if (!lock.held())
        return false;   // someone is storing content: clean next time
    const std::set<std::string> named = keep();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(repositoryFolder / layout.folderName, ec)) {
        const std::string name = entry.path().filename().string();
        if (layout.spreadOverFolders && name.size() == 2 && entry.is_directory(ec)) {
            std::error_code inner;
            for (const auto& file : std::filesystem::directory_iterator(entry.path(), inner))
                if (!named.count(name + "/" + file.path().filename().string()))
                    std::filesystem::remove(file.path(), inner);
            continue;
        }
        if (!named.count(name))
            std::filesystem::remove(entry.path(), ec);
    }
    return true;
}

}  // namespace repo
