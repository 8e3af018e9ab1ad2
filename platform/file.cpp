// platform/file.cpp — files over POSIX calls, share modes over flock.

#include "platform/file.h"
#include "platform/file_internal.h"
#include "platform/wholefile.h"
#include "platform/filestamp.h"
#include "platform/resolvedpath.h"

#include "platform/winerror.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochDifference = 11644473600LL;
// A FILETIME counts in steps of 100 nanoseconds, ten million to the second.
constexpr std::int64_t kTicksPerSecond = 10000000LL;

// The birth time is kept beside struct stat, which has no field for it; birth means something only
// when hasBirth is set.
struct StatResult {
    struct stat st {};
    bool hasBirth = false;
    struct timespec birth {};
};

// What fillStatus reads of a statx answer; without any of it stat is asked.
constexpr unsigned kStatxWanted = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME;

void takeStatx(const struct statx& sx, StatResult* out)
{
    // The mask says which fields the file system filled in. Without this bit hasBirth stays false
    // and fillStatus uses the last write time instead.
    if (sx.stx_mask & STATX_BTIME) {
        out->hasBirth = true;
        out->birth.tv_sec = sx.stx_btime.tv_sec;
        out->birth.tv_nsec = sx.stx_btime.tv_nsec;
    }
}

// One statx answers for stat where it carries the mode, size and times.
bool statFromStatx(const struct statx& sx, struct stat* st)
{
    // All the wanted bits must be there. A partial answer leaves st untouched and sends statPath
    // on to the stat calls.
    if ((sx.stx_mask & kStatxWanted) != kStatxWanted)
        return false;
    st->st_mode = sx.stx_mode;
    // Only the fields fillStatus reads are carried over. Device, inode, owner and link count stay
    // zero, so code that needs those must call stat or fstat itself.
    st->st_size = static_cast<off_t>(sx.stx_size);
    st->st_atim.tv_sec = sx.stx_atime.tv_sec;
    st->st_atim.tv_nsec = sx.stx_atime.tv_nsec;
    st->st_mtim.tv_sec = sx.stx_mtime.tv_sec;
    st->st_mtim.tv_nsec = sx.stx_mtime.tv_nsec;
    return true;
}

// flags: 0 follows a symbolic link, AT_SYMLINK_NOFOLLOW describes the link.
int statPath(const std::string& path, int fd, StatResult* out, int flags = 0)
{
    struct statx sx {};
    // A descriptor of 0 or more wins over the path: an empty name with AT_EMPTY_PATH describes the
    // open file itself.
    const int rc = fd >= 0 ? statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx)
                           : statx(AT_FDCWD, path.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &sx);
    if (rc == 0) {
        // Taken before the completeness check, so a birth time is kept even when the rest then
        // comes from stat.
        takeStatx(sx, out);
        if (statFromStatx(sx, &out->st))
            return 0;
    } else if (errno != ENOSYS && errno != EPERM) {
        // ENOSYS and EPERM can mean that statx itself is not to be had here, so those go on to
        // stat. Another error, such as ENOENT, is the answer about the path.
        return -1;
    }
    // A file system that leaves out the mode or times: stat gives them.
    if (fd >= 0)
        return fstat(fd, &out->st);
    return (flags & AT_SYMLINK_NOFOLLOW) ? lstat(path.c_str(), &out->st) : stat(path.c_str(), &out->st);
}

FILETIME fromTimespec(const struct timespec& t)
{
    return fileTimeFromUnix(t.tv_sec, static_cast<std::uint32_t>(t.tv_nsec));
}

void fillStatus(const StatResult& r, FileStatus* status)
{
    const struct stat& st = r.st;
    // The normal attribute stands only alone. A file of mode 0644 is normal, one of mode 0444
    // read-only, and a folder of mode 0555 both directory and read-only. Only the owner's write
    // bit counts.
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= kAttributeDirectory;
    if (!(st.st_mode & S_IWUSR))
        attributes |= kAttributeReadOnly;
    if (attributes == 0)
        attributes = kAttributeNormal;
    status->attributes = attributes;
    status->size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    status->lastAccessTime = fromTimespec(st.st_atim);
    status->lastWriteTime = fromTimespec(st.st_mtim);
    status->creationTime = r.hasBirth ? fromTimespec(r.birth) : status->lastWriteTime;
    status->lastAccessSeconds = st.st_atim.tv_sec;
    status->lastWriteSeconds = st.st_mtim.tv_sec;
}

DWORD lastError(DWORD fallback = ERROR_GEN_FAILURE)
{
    // errno must still be that of the failed call, so nothing that could change it may run in
    // between. The fallback is used only when errno is 0.
    const DWORD e = errorFromErrno(errno);
    return e ? e : fallback;
}

struct timespec toTimespec(const FILETIME* t)
{
    struct timespec ts {};
    if (!t) {
        // UTIME_OMIT tells futimens to leave that time as it is, which is how a null pointer in
        // setTimes means "do not change".
        ts.tv_nsec = UTIME_OMIT;
        return ts;
    }
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    unixFromFileTime(*t, &seconds, &nanoseconds);
    ts.tv_sec = seconds;
    ts.tv_nsec = nanoseconds;
    return ts;
}

} // namespace

bool isPlainFileName(std::string_view name) noexcept
{
    // The backslash counts as a separator because nativePath will turn it into one.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string_view::npos;
}

bool isConfinedRelativePath(std::string_view path) noexcept
{
    if (path.find('\0') != std::string_view::npos || (!path.empty() && (path.front() == '/' || path.front() == '\\')))
        return false;
    // Looks at the path part by part. "a/../b" gives "a", then "..", and is refused; "a//b" and
    // "a/" only give an empty part, which passes, as does an empty path. The bound is <= so that
    // the part after a final separator is looked at too.
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::string nativePath(std::string_view path)
{
    std::string out(path);
    // "dir\sub\f.txt" becomes "dir/sub/f.txt". Each backslash is replaced, so a file whose name
    // really holds one cannot be reached through these functions.
    for (std::size_t at = out.find('\\'); at != std::string::npos; at = out.find('\\', at + 1))
        out[at] = '/';
    return out;
}

DWORD errorFromErrno(int error) noexcept
{
    // Several errno values share one code, so the mapping cannot be turned round. An unlisted
    // value becomes ERROR_GEN_FAILURE, which keeps a failure from being taken for ERROR_SUCCESS.
    switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EBUSY: return ERROR_BUSY;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    default: return ERROR_GEN_FAILURE;
    }
}

DWORD writeAll(int fd, std::string_view data) noexcept
{
    while (!data.empty()) {
        // A write may take only part: of 10 bytes with 4 written, the next round sends the other
        // 6. A return of 0 is treated as a fault, since repeating it might never end.
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errorFromErrno(errno) : ERROR_WRITE_FAULT;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return ERROR_SUCCESS;
}

FILETIME fileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds) noexcept
{
    // Second 0 of 1970 becomes 11644473600 * 10000000 = 116444736000000000 ticks, high half
    // 019DB1DE and low half D53E8000. Times before 1601 become 0, as the tick count is unsigned.
    const std::int64_t since1601 = seconds + kEpochDifference;
    const std::uint64_t ticks =
        since1601 < 0 ? 0 : static_cast<std::uint64_t>(since1601) * kTicksPerSecond + nanoseconds / 100;
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

void unixFromFileTime(const FILETIME& time, std::int64_t* seconds, std::uint32_t* nanoseconds) noexcept
{
    // The reverse of fileTimeFromUnix: the quotient gives the seconds and the remainder the ticks
    // within that second, so nanoseconds come back in steps of 100. Dates before 1970 give
    // negative seconds with a remainder that still counts forward.
    const std::uint64_t ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    if (seconds)
        *seconds = static_cast<std::int64_t>(ticks / kTicksPerSecond) - kEpochDifference;
    if (nanoseconds)
        *nanoseconds = static_cast<std::uint32_t>(ticks % kTicksPerSecond) * 100;
}

DWORD fileStatus(std::string_view path, FileStatus* status) noexcept
{
    // The path copy may throw for want of memory, and an exception leaving a noexcept function
    // would end the program; it becomes an error code here, as in the other functions of this
    // kind.
    try {
        StatResult r;
        if (path.empty())
            return ERROR_PATH_NOT_FOUND;
        if (statPath(nativePath(path), -1, &r) != 0)
            return lastError();
        if (status)
            fillStatus(r, status);
        return ERROR_SUCCESS;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

namespace {

// A file changed less than this long ago may change again unseen.
constexpr std::int64_t kStampSettleNs = 2'000'000'000;

std::int64_t nanosecondsOf(const struct timespec& t)
{
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

void fillStamp(const struct stat& st, FileStamp* stamp)
{
    // Device and inode together tell which file it is, so a file replaced under the same name gets
    // another stamp even when size and modified time agree.
    stamp->device = static_cast<std::uint64_t>(st.st_dev);
    stamp->inode = static_cast<std::uint64_t>(st.st_ino);
    stamp->size = static_cast<std::uint64_t>(st.st_size);
    stamp->modifiedNs = nanosecondsOf(st.st_mtim);
    stamp->changedNs = nanosecondsOf(st.st_ctim);
}

} // namespace

DWORD fileStamp(std::string_view path, FileStamp* stamp) noexcept
{
    try {
        if (path.empty())
            return ERROR_PATH_NOT_FOUND;
        struct stat st {};
        // Follows a symbolic link, so the stamp is that of the file the link names.
        if (::stat(nativePath(path).c_str(), &st) != 0)
            return lastError();
        if (stamp)
            fillStamp(st, stamp);
        return ERROR_SUCCESS;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

// The same stamp for a file already open: it describes the file behind the descriptor even if the
// path has come to name another.
DWORD descriptorStamp(int fd, FileStamp* stamp) noexcept
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return lastError();
    if (stamp)
        fillStamp(st, stamp);
    return ERROR_SUCCESS;
}

bool fileStampSettled(const FileStamp& stamp, std::int64_t nowSeconds) noexcept
{
    // The later of the two: a write that keeps the modified time (as a
    // header written in place does) still moves the change time.
    return nowSeconds * 1'000'000'000 - std::max(stamp.modifiedNs, stamp.changedNs) > kStampSettleNs;
}

bool resolveExistingPath(const std::string& path, std::string* resolved) noexcept
{
    try {
        if (path.empty() || !resolved)
            return false;
        // One open and the descriptor's name, instead of a look at every part.
        const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
        // O_PATH needs no read permission on the file itself and does not wait on a pipe.
        if (fd < 0)
            return false;
        char link[32];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        char name[PATH_MAX];
        // readlink adds no terminating zero, so n is the only length there is; a result that fills
        // the whole buffer may have been cut short and is refused below.
        const ssize_t n = ::readlink(link, name, sizeof name);
        struct stat st {};
        // A file removed meanwhile has no name left to give.
        const bool named = n > 0 && static_cast<std::size_t>(n) < sizeof name && name[0] == '/' &&
                           ::fstat(fd, &st) == 0 && st.st_nlink > 0;
        ::close(fd);
        if (!named)
            return false;
        resolved->assign(name, static_cast<std::size_t>(n));
        return true;
    } catch (...) {
        return false;
    }
}

const char* FolderNames::next() noexcept
{
    // One system call brings many entries, and the following calls walk through them. The system
    // is asked again only when the last entry has been handed out.
    if (at_ >= filled_) {
        ssize_t n;
        do {
            n = ::getdents64(fd_, buffer_, sizeof buffer_);
        } while (n < 0 && errno == EINTR);
        // The end of the folder and an error both give null. Resetting the positions makes a
        // further call ask the system again.
        if (n <= 0) {
            filled_ = at_ = 0;
            return nullptr;
        }
        filled_ = n;
        at_ = 0;
    }
    const auto* entry = reinterpret_cast<const struct dirent64*>(buffer_ + at_);
    // Entries differ in length, so the step is the entry's own d_reclen. The name returned points
    // into the buffer and holds only until a later call refills it; "." and ".." are not filtered
    // out.
    at_ += entry->d_reclen;
    return entry->d_name;
}

DWORD entryStatus(const std::string& path, FileStatus* status, bool* isLink) noexcept
{
    try {
        *isLink = false;
        // One look is enough for an ordinary entry, and only a link costs a second. The status is
        // then that of the link's target, so a link to nothing sets isLink and still returns the
        // target's error.
        StatResult r;
        if (statPath(path, -1, &r, AT_SYMLINK_NOFOLLOW) != 0)
            return fileStatus(path, status);   // as the followed status says
        if (S_ISLNK(r.st.st_mode)) {
            *isLink = true;
            return fileStatus(path, status);
        }
        fillStatus(r, status);   // no link: the same as following it
        return ERROR_SUCCESS;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD fileAttributes(std::string_view path, DWORD* error) noexcept
{
    FileStatus status;
    const DWORD e = fileStatus(path, &status);
    if (error)
        *error = e;
    // kInvalidAttributes stands for any failure; the reason is found only through error.
    return e == ERROR_SUCCESS ? status.attributes : kInvalidAttributes;
}

// --- File ---------------------------------------------------------------------

File::~File() { close(); }

// The source is set to -1, or both destructors would close the same descriptor.
File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        // The file held so far is closed first, which also gives up its lock; the self-assignment
        // test keeps that from closing the very file to be taken over.
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void File::close() noexcept
{
    if (fd_ >= 0)
        ::close(fd_);   // ends the share lock with it
    fd_ = -1;
}

DWORD File::open(std::string_view path, unsigned access, unsigned share, Disposition disposition) noexcept
{
    // The old file goes first, so a failed open leaves this object closed and not on its former
    // file.
    close();
    std::string native;
    try {
        native = nativePath(path);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    if (native.empty())
        return ERROR_PATH_NOT_FOUND;
    const bool writing = (access & kWrite) != 0;
    const bool truncating =
        disposition == Disposition::kCreateAlways || disposition == Disposition::kTruncateExisting;
    // Refused before anything is opened: emptying a file needs a descriptor open for writing.
    if (truncating && !writing)
        return ERROR_INVALID_PARAMETER;

    int flags = O_CLOEXEC;
    if (writing)
        flags |= (access & kRead) ? O_RDWR : O_WRONLY;
    else
        flags |= O_RDONLY;
    if (disposition == Disposition::kAppend)
        flags |= O_APPEND;
    const bool noFollow = (access & kNoFollow) != 0;
    if (noFollow)
        flags |= O_NOFOLLOW | O_NONBLOCK;   // a pipe's open returns at once; cleared below

    const bool mayCreate = disposition == Disposition::kCreateAlways || disposition == Disposition::kOpenAlways ||
                           disposition == Disposition::kAppend;
    bool created = false;
    int fd = -1;
    if (disposition == Disposition::kCreateNew) {
        // O_EXCL makes the test and the creation one step: a name already taken, even by a link,
        // fails with EEXIST.
        fd = ::open(native.c_str(), flags | O_CREAT | O_EXCL, 0666);
        created = fd >= 0;
    } else {
        // Open first and create only when missing, so that a file made here
        // is known to be ours and can go again if its lock fails.
        for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
            fd = ::open(native.c_str(), flags);
            if (fd >= 0 || errno != ENOENT || !mayCreate)
                break;
            // O_EXCL again, so that created is true only when this call made the file. If another
            // process makes it between the two opens, EEXIST sends the loop back to the plain
            // open; three rounds bound this when the name keeps coming and going.
            fd = ::open(native.c_str(), flags | O_CREAT | O_EXCL, 0666);
            created = fd >= 0;
            if (fd < 0 && errno != EEXIST)
                break;
        }
    }
    // With kNoFollow, ELOOP means the last part of the path is a link, and ENXIO can mean a pipe
    // without a reader; both count as access denied, like the other things that are not regular
    // files.
    if (fd < 0)
        return noFollow && (errno == ELOOP || errno == ENXIO) ? ERROR_ACCESS_DENIED : lastError();

    // A file made just now is a plain empty file of ours: nothing to look at.
    struct stat st {};
    if (!created) {
        // Opening a folder for reading works in POSIX, so folders have to be turned away here.
        if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (noFollow && !S_ISREG(st.st_mode))) {
            ::close(fd);
            return ERROR_ACCESS_DENIED;
        }
        // A read-only file is not opened for writing, even by an account the
        // file system would let through.
        if (writing && !(st.st_mode & S_IWUSR)) {
            ::close(fd);
            return ERROR_ACCESS_DENIED;
        }
    }
    // Only two modes exist: kShareNone takes the exclusive lock, and any other share value the
    // shared one. A second open with kShareNone fails while another is held, in this process too,
    // because flock belongs to the open and not to the process. LOCK_NB makes it fail at once and
    // not wait.
    const int lockMode = (share == kShareNone ? LOCK_EX : LOCK_SH) | LOCK_NB;
    int rc;
    do {
        rc = flock(fd, lockMode);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // The error is read before unlink and close, which may change errno. A file made by this
        // call is removed again; one that was there before is left.
        const DWORD e = errno == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : lastError();
        if (created)
            unlink(native.c_str());
        ::close(fd);
        return e;
    }
    // An empty file (one made just now among them) needs no emptying.
    if (truncating && st.st_size != 0 && ftruncate(fd, 0) != 0) {
        // Emptying comes after the lock, so a file in use elsewhere keeps its contents when the
        // open is refused.
        const DWORD e = lastError();
        ::close(fd);
        return e;
    }
    if (noFollow)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Set only after the last step that can fail; until then each error path closes the local
    // descriptor itself.
    fd_ = fd;
    return ERROR_SUCCESS;
}

DWORD File::read(void* buffer, std::size_t size, std::size_t* done) noexcept
{
    if (done)
        *done = 0;
    if (fd_ < 0)
        return ERROR_INVALID_HANDLE;
    ssize_t n;
    do {
        n = ::read(fd_, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return lastError(ERROR_READ_FAULT);
    // At the end of the file this is success with 0 bytes. Fewer bytes than asked for are no error
    // either, so callers wanting more must read again.
    if (done)
        *done = static_cast<std::size_t>(n);
    return ERROR_SUCCESS;
}

DWORD File::write(const void* buffer, std::size_t size) noexcept
{
    if (fd_ < 0)
        return ERROR_INVALID_HANDLE;
    const auto* p = static_cast<const unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return lastError(ERROR_WRITE_FAULT);
        }
        // Goes on after a partial write until all is out. After an error, the part already written
        // stays in the file and the position has moved with it.
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return ERROR_SUCCESS;
}

DWORD File::seek(std::uint64_t position) noexcept
{
    if (fd_ < 0)
        return ERROR_INVALID_HANDLE;
    // Counted from the start of the file. A position past the end is allowed, and the file grows
    // only when something is written there.
    if (lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0)
        return lastError();
    return ERROR_SUCCESS;
}

DWORD File::size(std::uint64_t* bytes) const noexcept
{
    if (fd_ < 0)
        return ERROR_INVALID_HANDLE;
    struct stat st {};
    if (fstat(fd_, &st) != 0)
        return lastError();
    if (bytes)
        *bytes = static_cast<std::uint64_t>(st.st_size);
    return ERROR_SUCCESS;
}

DWORD File::times(FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) const noexcept
{
    if (fd_ < 0)
        return ERROR_INVALID_HANDLE;
    StatResult r;
    // The path is empty because the descriptor decides; the times are those of the open file even
    // if it has been renamed.
    if (statPath({}, fd_, &r) != 0)
        return lastError();
    FileStatus status;
    fillStatus(r, &status);
    if (creation)
        *creation = status.creationTime;
    if (lastAccess)
        *lastAccess = status.lastAccessTime;
    if (lastWrite)
        *lastWrite = status.lastWriteTime;
    return ERROR_SUCCESS;
}

DWORD File::setTimes(const FILETIME*, const FILETIME* lastAccess, const FILETIME* lastWrite) noexcept
{
    if (fd_ < 0)
        return ERROR_INVALID_HANDLE;
    // The order is the one futimens expects, access first and then write. The creation time is not
    // used, as futimens has no place for it.
    const struct timespec times[2] = {toTimespec(lastAccess), toTimespec(lastWrite)};
    if (futimens(fd_, times) != 0)
        return lastError();
    return ERROR_SUCCESS;
}

// --- whole files and folders ----------------------------------------------------

DWORD deleteFile(std::string_view path) noexcept
{
    try {
        const std::string native = nativePath(path);
        if (native.empty())
            return ERROR_PATH_NOT_FOUND;
        struct stat st {};
        // lstat and not stat, so that a link is seen as itself and its target's attributes do not
        // decide.
        if (lstat(native.c_str(), &st) != 0)
            return lastError();
        if (S_ISDIR(st.st_mode))
            return ERROR_ACCESS_DENIED;
        if (S_ISLNK(st.st_mode)) {   // the link goes, not what it names
            if (unlink(native.c_str()) != 0)
                return lastError();
            return ERROR_SUCCESS;
        }
        // unlink asks only for rights on the folder and would remove a read-only file, so the rule
        // is applied here.
        if (!(st.st_mode & S_IWUSR))
            return ERROR_ACCESS_DENIED;
        // An open elsewhere holds its share lock: the file is in use.
        const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        if (fd >= 0) {
            // The exclusive lock fails against a share lock of either kind. If the file could not
            // be opened for reading, this test is skipped and unlink decides alone.
            if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(fd);
                return ERROR_SHARING_VIOLATION;
            }
        }
        const int rc = unlink(native.c_str());
        // Kept because the close below may change errno. The descriptor stays open until after
        // unlink, so the lock covers the removal.
        const int savedErrno = errno;
        if (fd >= 0)
            ::close(fd);
        if (rc != 0)
            return errorFromErrno(savedErrno);
        return ERROR_SUCCESS;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

int copyFileBytes(int in, int out) noexcept
{
    // In the kernel where the file systems let it (no byte passes through
    // this process), else, from where that stopped, a block at a time.
    for (;;) {
        // Null offsets make the kernel use and advance both files' own positions, which is what
        // lets the loop below carry on at the right byte. Each call asks for at most 1 GiB.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1u << 30, 0);
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        // The listed errors say only that this way of copying does not work for these files, for
        // instance across file systems (EXDEV). Others, such as ENOSPC, are real failures and end
        // the copy.
        if (n < 0 && errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != EBADF &&
            errno != EPERM)
            return errno;
        break;   // the end of the file, or a copy this way cannot make
    }
    char buffer[64 * 1024];
    for (;;) {
        // Also reached after a copy that ended normally, where the first read returns 0. A file
        // for which the kernel call gave 0 although it has contents is still copied here.
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? errno : 0;
        for (ssize_t done = 0; done < got;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
            if (w < 0 && errno != EINTR)
                return errno;
            done += w > 0 ? w : 0;
        }
    }
}

namespace {

DWORD copyFileWith(std::string_view source, std::string_view destination, bool failIfExists,
                   unsigned destinationAccess) noexcept
{
    File in;
    // The source's shared lock also covers copying a file onto itself: opening the destination
    // then needs an exclusive lock on the same file and fails with ERROR_SHARING_VIOLATION before
    // anything is emptied.
    DWORD e = in.open(source, File::kRead, File::kShareRead, File::Disposition::kOpenExisting);
    if (e != ERROR_SUCCESS)
        return e;
    File out;
    e = out.open(destination, File::kWrite | destinationAccess, File::kShareNone,
                 failIfExists ? File::Disposition::kCreateNew : File::Disposition::kCreateAlways);
    if (e != ERROR_SUCCESS)
        return e;
    // A failure here leaves the destination with what was copied so far; it is not deleted.
    if (const int error = copyFileBytes(in.descriptor(), out.descriptor()); error != 0)
        return errorFromErrno(error);
    FILETIME access{}, write{};
    // Set after the bytes, because writing would move the last write time again. The copy counts
    // as done even if the times cannot be read or set.
    if (in.times(nullptr, &access, &write) == ERROR_SUCCESS)
        out.setTimes(nullptr, &access, &write);
    return ERROR_SUCCESS;
}

} // namespace

DWORD copyFile(std::string_view source, std::string_view destination, bool failIfExists) noexcept
{
    return copyFileWith(source, destination, failIfExists, 0);
}

DWORD copyFileNoFollow(std::string_view source, std::string_view destination, bool failIfExists) noexcept
{
    return copyFileWith(source, destination, failIfExists, File::kNoFollow);
}

namespace {

DWORD makeFolder(std::string_view path, mode_t mode) noexcept
{
    try {
        const std::string native = nativePath(path);
        if (native.empty())
            return ERROR_PATH_NOT_FOUND;
        if (mkdir(native.c_str(), mode) != 0) {
            // The general mapping would give ERROR_FILE_EXISTS; makeOwnFolder tells an existing
            // folder from a failure by this code. ENOENT here concerns a missing parent, hence the
            // path code.
            if (errno == EEXIST)
                return ERROR_ALREADY_EXISTS;
            if (errno == ENOENT)
                return ERROR_PATH_NOT_FOUND;
            return lastError();
        }
        return ERROR_SUCCESS;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace

DWORD createDirectory(std::string_view path) noexcept { return makeFolder(path, 0777); }

DWORD createOwnDirectory(std::string_view path) noexcept { return makeFolder(path, 0700); }

DWORD makeOwnFolder(std::string_view path) noexcept
{
    try {
        // A name already taken is no failure yet: the checks below decide whether what stands
        // there will do.
        const DWORD made = makeFolder(path, 0700);
        if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS)
            return made;
        // Without its trailing separators: with them, lstat would follow a link.
        std::string native = nativePath(path);
        while (native.size() > 1 && native.back() == '/')
            native.pop_back();
        struct stat st {};
        // It must be a real folder, not a link to one, and belong to the effective user; a folder
        // somebody else made under this name is refused.
        if (::lstat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            return ERROR_ACCESS_DENIED;
        // An existing folder may have other rights, and the umask may have cut those of a new one.
        // Mode 0755 is brought to 0700, and a folder that cannot be changed is refused.
        if ((st.st_mode & 0777) != 0700 && ::chmod(native.c_str(), 0700) != 0)
            return ERROR_ACCESS_DENIED;
        return ERROR_SUCCESS;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD removeDirectory(std::string_view path) noexcept
{
    try {
        const std::string native = nativePath(path);
        if (native.empty())
            return ERROR_PATH_NOT_FOUND;
        if (rmdir(native.c_str()) != 0) {
            if (errno == ENOTDIR)
                return ERROR_DIRECTORY;
            // POSIX lets rmdir report a folder with contents as EEXIST or as ENOTEMPTY; both end
            // as ERROR_DIR_NOT_EMPTY, the second through errorFromErrno.
            if (errno == EEXIST)
                return ERROR_DIR_NOT_EMPTY;
            return lastError();
        }
        return ERROR_SUCCESS;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD setReadOnly(std::string_view path, bool readOnly) noexcept
{
    try {
        const std::string native = nativePath(path);
        struct stat st {};
        if (stat(native.c_str(), &st) != 0)
            return lastError();
        const mode_t writeBits = S_IWUSR | S_IWGRP | S_IWOTH;
        mode_t mode = st.st_mode & 07777;
        // Setting takes the write bit from everybody, clearing gives it back to the owner alone:
        // 0664 becomes 0444 and then 0644, not 0664.
        mode = readOnly ? (mode & ~writeBits) : (mode | S_IWUSR);
        if (chmod(native.c_str(), mode) != 0)
            return lastError();
        return ERROR_SUCCESS;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD keepFileOwnerOnly(std::string_view path) noexcept
{
    try {
        const std::string native = nativePath(path);
        // Creates the file with mode 0600 when it is missing, so it has no moment with wider
        // rights. O_NOFOLLOW makes a link at this name an error, and O_NONBLOCK keeps a pipe from
        // holding up the open.
        const int fd = ::open(native.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0)
            return lastError();
        struct stat st {};
        DWORD error = ERROR_SUCCESS;
        // The checks and the change go through the descriptor, so they concern the file that was
        // opened even if the name is given to another meanwhile. Mode 0644 & 0700 leaves 0600; a
        // file without rights for others is not touched.
        if (::fstat(fd, &st) != 0)
            error = lastError();
        else if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            error = ERROR_ACCESS_DENIED;   // not a file of this user's to close
        else if ((st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 0700) != 0)
            error = lastError();
        ::close(fd);
        return error;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

namespace {

// A folder of this user's own in a shared temporary folder: "qan-<user id>",
// or, when somebody else holds that name, one made for this process alone.
// Empty when neither can be had.
std::string ownTempFolder(const std::string& shared)
{
    const std::string user = "qan-" + std::to_string(::geteuid());
    if (makeOwnFolder(shared + user) == ERROR_SUCCESS)
        return shared + user + "/";
    static std::mutex m;
    static std::map<std::string, std::string> madeFor;
    std::lock_guard guard(m);
    // Remembered for each shared folder, so that later calls in this process get the same folder
    // and not a new one each time. The lock covers both the lookup and the making.
    std::string& made = madeFor[shared];
    struct stat st {};
    // The remembered folder may have been deleted or replaced since, so it is looked at each time.
    // The final "/" is cut off for lstat, which would otherwise follow a link.
    if (made.empty() || ::lstat(made.substr(0, made.size() - 1).c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid()) {
        std::string pattern = shared + user + "-XXXXXX";
        // mkdtemp writes the chosen name into pattern itself and creates the folder with mode
        // 0700. A failure stores an empty string, so the next call tries again.
        made = ::mkdtemp(pattern.data()) ? pattern + "/" : std::string();
    }
    return made;
}

} // namespace

std::string tempFolder()
{
    std::string folder = "/tmp/";
    struct stat st {};
    // TMPDIR counts only when it is set, not empty and names an existing folder; otherwise /tmp/
    // stays.
    if (const char* env = std::getenv("TMPDIR"); env && *env) {
        if (stat(env, &st) == 0 && S_ISDIR(st.st_mode))
            folder = env;
    }
    if (folder.back() != '/')
        folder += '/';
    // Each user has a temporary folder of their own, as the suite's files in
    // it expect: in one that other users can write to as well (the system's
    // /tmp), names the suite foresees could be taken by them first, with a
    // link to a file of the user's or a file of their own.
    if (stat(folder.c_str(), &st) == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        if (std::string own = ownTempFolder(folder); !own.empty())
            return own;
    }
    return folder;
}

DWORD createTempFile(std::string_view folder, std::string_view prefix, std::string* path) noexcept
{
    // Shared by the threads of the process, so that two calls at the same moment begin at
    // different numbers.
    static std::atomic<std::uint32_t> counter{0};
    try {
        std::string base = nativePath(folder);
        if (base.empty())
            return ERROR_PATH_NOT_FOUND;
        if (base.back() != '/')
            base += '/';
        // Only the first three characters of the prefix are used: "report" with the number 1A2B
        // gives "rep1A2B.tmp".
        base += prefix.substr(0, 3);
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        // Clock and process id spread the starting points, so that processes seldom try the same
        // names. A clash costs only another round, since O_EXCL decides who gets a name.
        const std::uint32_t start = static_cast<std::uint32_t>(now) ^ static_cast<std::uint32_t>(getpid() << 8);
        // Names hold four hexadecimal digits, as on Windows: 65535 names per prefix.
        for (std::uint32_t i = 0; i < 0xFFFF; ++i) {
            const std::uint32_t n = (start + counter.fetch_add(1) + i) & 0xFFFF;
            if (n == 0)
                continue;
            char leaf[16];
            std::snprintf(leaf, sizeof leaf, "%X.tmp", n);
            const std::string candidate = base + leaf;
            const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
                if (path)
                    *path = candidate;
                return ERROR_SUCCESS;
            }
            // Only a name already taken is worth another try; a missing folder or a lack of rights
            // would fail for the next name too.
            if (errno != EEXIST)
                return lastError();
        }
        return ERROR_FILE_EXISTS;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

std::FILE* openFileStream(std::string_view path, const char* mode) noexcept
{
    try {
        // A whole file written: a file already empty is not emptied again.
        if (std::strcmp(mode, "w") == 0 || std::strcmp(mode, "wb") == 0) {
            // Only the exact modes "w" and "wb" come this way; others, "w+" among them, go to
            // fopen below. fdopen does not empty the file, so openForWholeWrite has to.
            const int fd = openForWholeWrite(path);
            if (fd < 0)
                return nullptr;
            std::FILE* stream = ::fdopen(fd, mode);
            if (stream == nullptr) {
                // The caller learns the reason from errno, which close might overwrite.
                const int saved = errno;
                ::close(fd);
                errno = saved;
            }
            return stream;
        }
        const std::string native = nativePath(path);
        if (native.empty()) {
            errno = ENOENT;
            return nullptr;
        }
        return std::fopen(native.c_str(), mode);
    } catch (...) {
        errno = ENOMEM;
        return nullptr;
    }
}

int openForWholeWrite(std::string_view path, unsigned mode) noexcept
{
    try {
        const std::string native = nativePath(path);
        if (native.empty()) {
            errno = ENOENT;
            return -1;
        }
        // Opened without O_TRUNC; the emptying is done below and only when there is something to
        // empty. mode matters only for a file created here, and the umask still applies to it.
        const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd < 0)
            return -1;
        struct stat st {};
        // Both failures leave through the same exit: the descriptor is closed and the errno of the
        // failed call is put back for the caller.
        if (::fstat(fd, &st) != 0 || (st.st_size != 0 && ::ftruncate(fd, 0) != 0)) {
            const int saved = errno;
            ::close(fd);
            errno = saved;
            return -1;
        }
        return fd;
    } catch (...) {
        errno = ENOMEM;
        return -1;
    }
}

// Returns 0 or an errno value, not one of the ERROR_ codes that copyFile gives, and takes no share
// locks. The target gets the source's permission bits but not its times.
int copyWholeFile(std::string_view source, std::string_view target) noexcept
{
    try {
        const std::string from = nativePath(source);
        const std::string to = nativePath(target);
        if (from.empty() || to.empty())
            return ENOENT;
        // Not waiting for a writer where source is a pipe: refused below.
        const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (in < 0)
            return errno;
        struct stat st {}, there {};
        // Follows links, so a target that is a link to the source is recognised below by its
        // device and inode, as is a hard link.
        const bool targetThere = ::stat(to.c_str(), &there) == 0;
        int error = 0;
        if (::fstat(in, &st) != 0)
            error = errno;
        else if (!S_ISREG(st.st_mode) || (targetThere && !S_ISREG(there.st_mode)))
            error = EINVAL;   // a pipe's open would wait for its reader
        else if (targetThere && there.st_dev == st.st_dev && there.st_ino == st.st_ino)
            error = EEXIST;   // emptied, it would be lost
        // Opening empties the target, so it comes only after the checks have passed. A source that
        // is a pipe or a folder leaves the target as it was.
        const int out = error == 0 ? openForWholeWrite(target, st.st_mode & 07777) : -1;
        if (error == 0 && out < 0)
            error = errno;
        if (out >= 0) {
            // The rights are set again on the open file, because the umask may have cut them at
            // creation and an existing target still has its own.
            error = ::fchmod(out, st.st_mode & 07777) == 0 ? copyFileBytes(in, out) : errno;
            // Some file systems report a failed write only at close, so its result counts, but it
            // does not replace an earlier error.
            if (::close(out) != 0 && error == 0)
                error = errno;
        }
        ::close(in);
        return error;
    } catch (...) {
        return ENOMEM;
    }
}

} // namespace plat
