// platform/namedlock.cpp — named locks over flock, with open-file-description
// record locks for "somebody still has this lock open".
//
// Each lock file carries two independent kinds of lock. The mutex itself is
// the file's flock. Presence is two OFD record locks: every process that has
// the file open holds byte 0 shared, and every process that has a handle of
// the name open holds byte 1 shared. A process that can take byte 1
// exclusively is the only one with the name open: any holder's mark left in
// the file is from a lock nobody had open any more and is wiped. A process
// that can take byte 0 exclusively is the only one with the file open and may
// remove it, as a mutex goes with its last handle. Linux keeps flock and
// record locks apart, so the two never interfere.
//
// In the process, one entry per lock file holds the descriptor and which
// thread owns the lock how many times; threads of the process queue on the
// entry, and only a thread that finds the entry free goes for the flock.
//
// Some names are taken again and again (every line of a log file takes the
// file's), and making and removing a file each time is dear on a busy disk.
// So once the last handle of a name closes, the process keeps the entry and
// its file open, withdrawn from byte 1 and so not counted as having the name
// open, for the next opening of the same name; the names let go of longest
// ago go when too many are kept, and all of them at the process's end. A kept
// file is never a stale lock: the flock goes with its descriptor, and a
// killed process's files only wait for the next process that lets go of them.
// A forked child leaves its parent's kept entries alone (their descriptors
// share the parent's locks) and opens its own.
//
// The process that removes a lock file keeps a few of them, emptied and
// renamed to a spare name of its own (".spare-<pid>-<start>-<n>", never the
// name of a lock), and the next lock file it makes is a spare renamed to the
// lock's name. Spares go with their process; those a killed process left are
// removed by the next process that keeps one.

#include "platform/namedlock.h"

#include "platform/file.h"
#include "platform/module.h"
#include "platform/processowner.h"
#include "platform/slot.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace plat {

namespace {

using Clock = std::chrono::steady_clock;

// Longest lock file name kept readable; longer names end in a hash.
constexpr std::size_t kReadableNameLength = 160;

struct LockEntry {
    std::mutex m;
    std::condition_variable freed;
    int fd = -1;
    dev_t device = 0;   // the lock file's, as opened
    ino_t inode = 0;
    long pid = 0;       // of the process that opened it
    std::string folder;
    std::thread::id owner;
    unsigned count = 0;
    unsigned handles = 0;
};

// Names whose last handle closed, their files kept open for the next opening.
constexpr std::size_t kMaxKeptLockNames = 32;

struct LockTable {
    std::mutex m;
    std::map<std::string, std::shared_ptr<LockEntry>> entries;
    std::vector<std::string> kept;   // paths, the longest let go of first
    long pid = 0;                    // whose entries are kept
    bool closed = false;             // the process is ending: nothing more is kept
};

LockTable& lockTable()
{
    static LockTable* r = new LockTable;   // outlives every static destructor
    return *r;
}

// Emptied lock files this process keeps for its next new ones.
constexpr std::size_t kMaxSpareLockFiles = 32;
constexpr std::string_view kSparePrefix = ".spare-";

struct SpareLockFiles {
    std::mutex m;
    long pid = 0;
    bool closed = false;
    bool swept = false;
    std::string folder;
    std::vector<unsigned> slots;   // in use
};

SpareLockFiles& spareLockFiles()
{
    static auto* spares = new SpareLockFiles;   // outlives every static destructor
    return *spares;
}

std::string spareLockPath(const std::string& folder, unsigned slot)
{
    char name[80];
    std::snprintf(name, sizeof name, "%s%s-%x", kSparePrefix.data(), processOwnerName().c_str(), slot);
    return folder + "/" + name;
}

// Removes the kept files when the module goes (at the process's end); files
// let go of later are removed at once.
struct SpareLockSweep {
    ~SpareLockSweep()
    {
        SpareLockFiles& spares = spareLockFiles();
        std::lock_guard guard(spares.m);
        spares.closed = true;
        if (spares.pid == processOwnerPid())
            for (const unsigned slot : spares.slots)
                ::unlink(spareLockPath(spares.folder, slot).c_str());
        spares.slots.clear();
    }
};

// Removes the spares of processes that no longer run.
void removeAbandonedSpares(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.substr(0, kSparePrefix.size()) != kSparePrefix)
            continue;
        const auto owner = processOwnerOf(name.substr(kSparePrefix.size()));
        if (owner && !isRunning(*owner))
            ::unlink((folder + "/" + std::string(name)).c_str());
    }
    ::closedir(dir);
}

// Puts a kept file at path when there is one and nothing is there yet.
void placeSpareLockFile(const std::string& folder, const std::string& path)
{
    SpareLockFiles& spares = spareLockFiles();
    std::lock_guard guard(spares.m);
    if (spares.pid != processOwnerPid() || spares.folder != folder)
        return;
    while (!spares.slots.empty()) {
        const std::string spare = spareLockPath(folder, spares.slots.back());
        if (renameNoReplace(spare, path)) {
            spares.slots.pop_back();
            return;
        }
        if (errno == EEXIST)
            return;   // the lock file is there already: the spare stays kept
        spares.slots.pop_back();   // the spare is gone
    }
}

// Keeps the lock file at path, which this process alone has open (as fd) and
// whose length is size, for a later lock; false when it is not kept.
bool keepSpareLockFile(const std::string& folder, const std::string& path, int fd, off_t size)
{
    SpareLockFiles& spares = spareLockFiles();
    static SpareLockSweep sweep;
    std::lock_guard guard(spares.m);
    const long self = processOwnerPid();
    if (spares.pid != self || spares.folder != folder) {
        if (spares.pid == self)   // the data home changed: the old folder's go
            for (const unsigned slot : spares.slots)
                ::unlink(spareLockPath(spares.folder, slot).c_str());
        spares.slots.clear();   // a forked child leaves its parent's alone
        spares.pid = self;
        spares.folder = folder;
        spares.swept = false;
    }
    if (!spares.swept) {
        spares.swept = true;
        removeAbandonedSpares(folder);
    }
    if (spares.closed || spares.slots.size() >= kMaxSpareLockFiles ||
        (size != 0 && ftruncate(fd, 0) != 0))   // a holder's mark goes with the name
        return false;
    unsigned slot = 0;
    while (std::find(spares.slots.begin(), spares.slots.end(), slot) != spares.slots.end())
        ++slot;
    if (!renameNoReplace(path, spareLockPath(folder, slot)))
        return false;
    spares.slots.push_back(slot);
    return true;
}

} // namespace

// What a handle id stands for (named outside the anonymous namespace so the
// Slot tag is the same for every translation unit of this module).
struct NamedLockHandleObject {
    std::string folder;
    std::string path;
    std::shared_ptr<LockEntry> entry;
};

namespace {

std::string encodeName(std::string_view name)
{
    std::string out;
    out.reserve(name.size() + 16);
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
            c == '-') {
            out.push_back(static_cast<char>(c));
        } else {
            constexpr char kHexDigits[] = "0123456789ABCDEF";
            const char escaped[3] = {'%', kHexDigits[c >> 4], kHexDigits[c & 0xF]};
            out.append(escaped, sizeof escaped);
        }
    }
    if (out.size() > kReadableNameLength) {
        std::uint64_t h = 14695981039346656037ull;   // FNV-1a over the whole name
        for (unsigned char c : name)
            h = (h ^ c) * 1099511628211ull;
        char tail[24];
        std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(h));
        out.resize(kReadableNameLength);
        out += tail;
    }
    if (out[0] == '.')   // never "." or ".." or a hidden name
        out.replace(0, 1, "%2E");
    return out + ".lock";
}

bool makeFolder(const std::string& folder)
{
    // Every account of the machine shares the locks, as every account shares
    // a named mutex made for all of them.
    std::size_t at = 1;
    while (at != std::string::npos) {
        at = folder.find('/', at + 1);
        const std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    chmod(folder.c_str(), 01777);
    struct stat st {};
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(folder.c_str(), W_OK | X_OK) == 0;
}

// The presence bytes of a lock file (see the top of this file).
constexpr off_t kFileOpenByte = 0;
constexpr off_t kNameOpenByte = 1;

int setRecordLock(int fd, short type, bool wait, off_t byte)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    int rc;
    do {
        rc = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// The holder's mark is the file's first byte, '1' while the lock is held
// and '0' once given back (an empty file is unmarked). It is written in
// place: changing the file's length instead costs a journalled change of the
// file on every use of the lock.
constexpr char kHeld = '1';
constexpr char kFree = '0';

bool isMarked(int fd)
{
    char mark = 0;
    return ::pread(fd, &mark, 1, 0) == 1 && mark == kHeld;
}

bool setMark(int fd, char mark) { return ::pwrite(fd, &mark, 1, 0) == 1; }

// Announces that this process has the name open, wiping a stale mark;
// *opened (when asked) receives the file's status.
bool announceNameOpen(int fd, struct stat* opened)
{
    struct stat st {};
    if (!opened)
        opened = &st;
    if (setRecordLock(fd, F_WRLCK, false, kNameOpenByte) == 0) {
        // Alone with the name: nobody holds it, whatever the file says.
        if (fstat(fd, opened) != 0)
            return false;
        if (opened->st_size > 0 && isMarked(fd) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (!setMark(fd, kFree)) {
                // A mark that stays only makes the next taker hear "abandoned".
            }
            flock(fd, LOCK_UN);
        }
        return setRecordLock(fd, F_RDLCK, false, kNameOpenByte) == 0;   // downgrades in one step
    }
    return setRecordLock(fd, F_RDLCK, true, kNameOpenByte) == 0 && fstat(fd, opened) == 0;
}


// Whether the file opened (device and inode) is still the file at path: a
// lock file is removed by the last process that had it open, and one opened
// just before that is left behind. *named (when asked) receives its status.
bool isCurrentFile(dev_t device, ino_t inode, const std::string& path, struct stat* named = nullptr)
{
    struct stat st {};
    if (!named)
        named = &st;
    return stat(path.c_str(), named) == 0 && named->st_dev == device && named->st_ino == inode;
}

constexpr mode_t kLockFileMode = 0666;

// Opens (or makes) the lock file and announces this process on it; *opened
// receives the file's status.
int openLockFile(const std::string& folder, const std::string& path, DWORD* error, struct stat* opened)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        placeSpareLockFile(folder, path);
        // Every account can put names in the folder: a link there (to a file
        // of this user's, which the lock would mark, cut and open to all) or
        // anything but a plain file is nobody's lock.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kLockFileMode);
        if (fd < 0) {
            *error = errno == ELOOP ? ERROR_ACCESS_DENIED : errorFromErrno(errno);
            return -1;
        }
        if (struct stat kind {}; fstat(fd, &kind) != 0 || !S_ISREG(kind.st_mode)) {
            *error = ERROR_ACCESS_DENIED;
            ::close(fd);
            return -1;
        }
        if (setRecordLock(fd, F_RDLCK, true, kFileOpenByte) != 0 || !announceNameOpen(fd, opened)) {
            *error = errorFromErrno(errno);
            ::close(fd);
            return -1;
        }
        if ((opened->st_mode & 07777) != kLockFileMode)
            fchmod(fd, kLockFileMode);   // not cut by this process's umask: all accounts share it
        // Once announced, nobody removes the file under us; before, somebody may have.
        if (isCurrentFile(opened->st_dev, opened->st_ino, path))
            return fd;
        ::close(fd);
    }
    *error = ERROR_SHARING_VIOLATION;
    return -1;
}

// Closes the lock file of an entry that no handle uses any more; the last
// process to have the file open removes it (or keeps it as a spare), as a
// mutex goes with its last handle. A forked child's copy of its parent's
// descriptor only closes: the parent's locks stay.
void letGoOfFile(LockEntry& entry, const std::string& path, bool spare)
{
    if (entry.fd < 0)
        return;
    if (entry.pid == processOwnerPid()) {
        // Alone with it, nobody else changes the file: its status at the path
        // is the open file's.
        struct stat named {};
        if (setRecordLock(entry.fd, F_WRLCK, false, kFileOpenByte) == 0 &&
            isCurrentFile(entry.device, entry.inode, path, &named) &&
            !(spare && keepSpareLockFile(entry.folder, path, entry.fd, named.st_size)))
            unlink(path.c_str());
    }
    ::close(entry.fd);   // ends its record locks as well
    entry.fd = -1;
}

// A forked child drops the names its parent kept: their descriptors share
// the parent's locks, so using them would not keep the two apart.
void forgetInheritedNames(LockTable& r)
{
    const long self = processOwnerPid();
    if (r.pid == self)
        return;
    for (const std::string& path : r.kept)
        if (auto it = r.entries.find(path); it != r.entries.end()) {
            letGoOfFile(*it->second, path, false);
            r.entries.erase(it);
        }
    r.kept.clear();
    r.pid = self;
}

// Lets go of every kept name when the module goes (at the process's end).
struct KeptLockNamesSweep {
    ~KeptLockNamesSweep()
    {
        LockTable& r = lockTable();
        std::lock_guard guard(r.m);
        r.closed = true;
        forgetInheritedNames(r);
        for (const std::string& path : r.kept)
            if (auto it = r.entries.find(path); it != r.entries.end()) {
                letGoOfFile(*it->second, path, false);
                r.entries.erase(it);
            }
        r.kept.clear();
    }
};

// Keeps the entry of a name whose last handle closed, with its file open,
// for the next opening; false when it is not kept. The table's mutex is held.
bool keepName(LockTable& r, const std::string& path, LockEntry& entry)
{
    static KeptLockNamesSweep sweep;
    if (entry.fd < 0 || r.closed || entry.pid != processOwnerPid() ||
        setRecordLock(entry.fd, F_UNLCK, false, kNameOpenByte) != 0)
        return false;
    r.kept.push_back(path);
    if (r.kept.size() > kMaxKeptLockNames) {
        const std::string oldest = r.kept.front();
        r.kept.erase(r.kept.begin());
        if (auto it = r.entries.find(oldest); it != r.entries.end()) {
            letGoOfFile(*it->second, oldest, true);
            r.entries.erase(it);
        }
    }
    return true;
}

NamedLockHandleObject* lookup(std::uint32_t handle)
{
    return Slot<NamedLockHandleObject>::fromId(handle).get();
}

} // namespace

std::string namedLockFolder()
{
    static std::mutex m;
    static std::string cachedHome, cachedFolder;
    std::lock_guard guard(m);
    const std::string home = dataHome();
    if (!cachedFolder.empty() && home == cachedHome)
        return cachedFolder;
    std::string folder;
    if (!home.empty() && makeFolder(home + "/run/locks")) {
        folder = home + "/run/locks";
    } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime &&
               makeFolder(std::string(runtime) + "/qan-locks")) {
        folder = std::string(runtime) + "/qan-locks";
    } else {
        folder = "/tmp/qan-locks-" + std::to_string(getuid());
        makeFolder(folder);
    }
    cachedHome = home;
    cachedFolder = folder;
    return folder;
}

namespace {

DWORD openNamedLock(std::string_view folder, std::string_view name, bool inProcessOnly, std::uint32_t* handle) noexcept
{
    if (!handle)
        return ERROR_INVALID_PARAMETER;
    *handle = 0;
    if (name.empty())
        return ERROR_INVALID_NAME;
    try {
        auto object = std::make_unique<NamedLockHandleObject>();
        object->folder = folder.empty() ? namedLockFolder() : std::string(folder);
        object->path = object->folder + "/" + encodeName(name);

        LockTable& r = lockTable();
        std::lock_guard guard(r.m);
        forgetInheritedNames(r);
        auto& entry = r.entries[object->path];
        if (entry && entry->handles == 0) {   // kept since its last handle closed
            if (const auto k = std::find(r.kept.begin(), r.kept.end(), object->path); k != r.kept.end())
                r.kept.erase(k);
            // Its file may have gone with its folder (a data home removed).
            if (inProcessOnly || !isCurrentFile(entry->device, entry->inode, object->path) ||
                !announceNameOpen(entry->fd, nullptr)) {
                letGoOfFile(*entry, object->path, true);
                entry.reset();
            }
        }
        if (!entry) {
            auto fresh = std::make_shared<LockEntry>();
            fresh->pid = processOwnerPid();
            fresh->folder = object->folder;
            DWORD e = ERROR_SUCCESS;
            if (!inProcessOnly) {
                struct stat opened {};
                fresh->fd = openLockFile(object->folder, object->path, &e, &opened);
                if (fresh->fd < 0) {
                    r.entries.erase(object->path);
                    return e;
                }
                fresh->device = opened.st_dev;
                fresh->inode = opened.st_ino;
            }
            entry = fresh;
        }
        {
            std::lock_guard entryGuard(entry->m);
            ++entry->handles;
        }
        object->entry = entry;
        const std::uint32_t id = slots::add(object.get(), slots::tagOf<NamedLockHandleObject>());
        if (id == 0) {
            std::lock_guard entryGuard(entry->m);
            --entry->handles;
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        object.release();
        *handle = id;
        return ERROR_SUCCESS;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace

DWORD namedLockOpen(std::string_view name, std::uint32_t* handle) noexcept
{
    return openNamedLock({}, name, false, handle);
}

DWORD namedLockOpenIn(std::string_view folder, std::string_view name, std::uint32_t* handle) noexcept
{
    struct stat st {};
    if (folder.empty() || ::stat(std::string(folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (handle)
            *handle = 0;
        return ERROR_PATH_NOT_FOUND;
    }
    return openNamedLock(folder, name, false, handle);
}

DWORD namedLockOpenInProcess(std::string_view name, std::uint32_t* handle) noexcept
{
    return openNamedLock({}, name, true, handle);
}

LockWait namedLockWait(std::uint32_t handle, DWORD timeoutMs) noexcept
{
    NamedLockHandleObject* object = lookup(handle);
    if (!object)
        return LockWait::kFailed;
    const std::shared_ptr<LockEntry> entry = object->entry;
    const bool forever = timeoutMs == kInfiniteWait;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
    const std::thread::id self = std::this_thread::get_id();
    auto pause = std::chrono::milliseconds(1);

    std::unique_lock guard(entry->m);
    if (entry->count > 0 && entry->owner == self) {
        ++entry->count;
        return LockWait::kAcquired;
    }
    for (;;) {
        while (entry->count > 0) {   // another thread of this process owns it
            if (forever)
                entry->freed.wait(guard);
            else if (entry->freed.wait_until(guard, deadline) == std::cv_status::timeout && entry->count > 0)
                return LockWait::kTimedOut;
        }
        if (entry->fd < 0) {   // this process's alone: free once no thread owns it
            entry->owner = self;
            entry->count = 1;
            return LockWait::kAcquired;
        }
        if (flock(entry->fd, LOCK_EX | LOCK_NB) == 0) {
            const bool abandoned = isMarked(entry->fd);
            setMark(entry->fd, kHeld);
            entry->owner = self;
            entry->count = 1;
            return abandoned ? LockWait::kAbandoned : LockWait::kAcquired;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return LockWait::kFailed;
        // Another process holds it; flock cannot time out, so look again shortly.
        const Clock::time_point now = Clock::now();
        if (!forever && now >= deadline)
            return LockWait::kTimedOut;
        auto nap = pause;
        if (!forever)
            nap = std::min(nap, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                    std::chrono::milliseconds(1));
        guard.unlock();
        std::this_thread::sleep_for(nap);
        guard.lock();
        pause = std::min(pause * 2, std::chrono::milliseconds(16));
    }
}

namespace {

// Drops the ownership; the entry's mutex is held.
void giveUp(LockEntry& entry, bool abandon)
{
    if (entry.fd >= 0) {
        if (!abandon && !setMark(entry.fd, kFree)) {
            // The mark stays; the next taker hears "abandoned", which is safe.
        }
        flock(entry.fd, LOCK_UN);
    }
    entry.count = 0;
    entry.owner = std::thread::id();
    entry.freed.notify_one();
}

} // namespace

DWORD namedLockRelease(std::uint32_t handle) noexcept
{
    NamedLockHandleObject* object = lookup(handle);
    if (!object)
        return ERROR_INVALID_HANDLE;
    LockEntry& entry = *object->entry;
    std::lock_guard guard(entry.m);
    if (entry.count == 0 || entry.owner != std::this_thread::get_id())
        return ERROR_NOT_OWNER;
    if (--entry.count == 0)
        giveUp(entry, false);
    return ERROR_SUCCESS;
}

DWORD namedLockClose(std::uint32_t handle) noexcept
{
    auto* object = static_cast<NamedLockHandleObject*>(
        slots::remove(handle, slots::tagOf<NamedLockHandleObject>()));
    if (!object)
        return ERROR_INVALID_HANDLE;
    std::unique_ptr<NamedLockHandleObject> owned(object);
    LockTable& r = lockTable();
    std::lock_guard guard(r.m);
    const std::shared_ptr<LockEntry> held = owned->entry;   // outlives its removal from the table
    LockEntry& entry = *held;
    std::lock_guard entryGuard(entry.m);
    if (--entry.handles == 0) {
        if (entry.count > 0)
            giveUp(entry, true);
        forgetInheritedNames(r);
        if (!keepName(r, owned->path, entry)) {
            letGoOfFile(entry, owned->path, true);
            r.entries.erase(owned->path);
        }
    }
    return ERROR_SUCCESS;
}

} // namespace plat
