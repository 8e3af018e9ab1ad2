// platform/file.h — files and folders: open with share modes, copy, delete,
// attributes, times, the temporary folder.
//
// Paths: every function takes '\' and '/' alike as separators; a path is
// used as the file system sees it once every '\' has become '/' (nativePath).
// Drive letters mean nothing here.
//
// Share modes: an open file holds an advisory lock (flock) on its file for as
// long as it stays open. An open that shares nothing takes the lock
// exclusively, any other open takes it shared; an open that cannot take its
// lock at once fails with ERROR_SHARING_VIOLATION. So a file "open elsewhere"
// (in this or another process of the suite) is one whose lock another open
// holds. Two modes are all flock has: opens that share something coexist
// whatever they share. Deleting a file, and copying over one, respect the
// same locks. Programs outside the suite take no such locks and are not seen.
//
// Read-only: a file without its owner's write permission carries
// kAttributeReadOnly, and deleteFile refuses it as Windows does.
//
// Results are Windows error numbers (platform/winerror.h); 0 is success.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace plat {

// File attribute bits, with the values the suite's records store.
inline constexpr DWORD kAttributeReadOnly = 0x01;
inline constexpr DWORD kAttributeDirectory = 0x10;
inline constexpr DWORD kAttributeNormal = 0x80;
// A symbolic link (listings only): what it names is not part of its folder.
inline constexpr DWORD kAttributeReparsePoint = 0x400;
inline constexpr DWORD kInvalidAttributes = 0xFFFFFFFF;

// The path with every '\' turned into '/'.
QAN_EXPORT std::string nativePath(std::string_view path);

// A name that, joined to a folder, stays in that folder: not empty, not "."
// or "..", and without '/', '\' or ':' (a drive or stream).
QAN_EXPORT bool isPlainFileName(std::string_view name) noexcept;

// A relative path that, joined to a folder, names that folder or something
// below it, and no other: it does not start with '/' or '\', holds no
// zero byte, and none of its components ('/' or '\' between them) is "."
// or "..". Empty components (doubled or trailing separators) are allowed.
QAN_EXPORT bool isConfinedRelativePath(std::string_view path) noexcept;

// The error number for a C library errno value.
QAN_EXPORT DWORD errorFromErrno(int error) noexcept;

// Writes all of data to the open descriptor fd, going on after interrupted
// or partial writes: 0, or the error of the write that failed.
QAN_EXPORT DWORD writeAll(int fd, std::string_view data) noexcept;

// FILETIME (100 ns since 1601) from and to seconds and nanoseconds since 1970.
QAN_EXPORT FILETIME fileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds) noexcept;
QAN_EXPORT void unixFromFileTime(const FILETIME& time, std::int64_t* seconds, std::uint32_t* nanoseconds) noexcept;

// What the file system knows of one file or folder.
struct FileStatus {
    DWORD attributes = 0;
    std::uint64_t size = 0;       // 0 for a folder
    FILETIME creationTime{};      // the birth time where the file system keeps one, else the last write
    FILETIME lastAccessTime{};
    FILETIME lastWriteTime{};
    std::int64_t lastAccessSeconds = 0;   // since 1970
    std::int64_t lastWriteSeconds = 0;
};

// Status of a file or folder (a symbolic link is followed).
QAN_EXPORT DWORD fileStatus(std::string_view path, FileStatus* status) noexcept;
// Attributes, or kInvalidAttributes with the error in *error (may be null).
QAN_EXPORT DWORD fileAttributes(std::string_view path, DWORD* error = nullptr) noexcept;

class QAN_EXPORT File {
public:
    // kNoFollow: for a path in a folder others may write to. A symbolic
    // link in the file's place is not followed, and nothing but a regular
    // file is opened (a pipe or a device in its place is refused without
    // waiting for a reader): ERROR_ACCESS_DENIED.
    enum Access : unsigned { kRead = 1, kWrite = 2, kNoFollow = 4 };
    enum Share : unsigned { kShareNone = 0, kShareRead = 1, kShareWrite = 2, kShareDelete = 4 };
    enum class Disposition {
        kCreateNew,          // fails with ERROR_FILE_EXISTS when the file exists
        kCreateAlways,       // made, or emptied when it exists
        kOpenExisting,       // fails with ERROR_FILE_NOT_FOUND when it does not exist
        kOpenAlways,         // opened, or made when missing
        kTruncateExisting,   // opened and emptied; fails when missing
        kAppend,             // opened or made, every write goes to the end
    };

    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens a file (a folder is refused with ERROR_ACCESS_DENIED). A file of
    // an open that failed is left as it was: nothing is made or emptied.
    DWORD open(std::string_view path, unsigned access, unsigned share, Disposition disposition) noexcept;
    void close() noexcept;
    bool isOpen() const noexcept { return fd_ >= 0; }
    // The descriptor of the open file (-1 when closed), still owned here.
    int descriptor() const noexcept { return fd_; }

    // Reads up to size bytes; *done is 0 at the end of the file.
    DWORD read(void* buffer, std::size_t size, std::size_t* done) noexcept;
    // Writes every byte or fails.
    DWORD write(const void* buffer, std::size_t size) noexcept;
    DWORD seek(std::uint64_t position) noexcept;
    DWORD size(std::uint64_t* bytes) const noexcept;
    // Any of the times may be null: not read, or left unchanged. The creation
    // time cannot be set on this platform and is ignored.
    DWORD times(FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) const noexcept;
    DWORD setTimes(const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite) noexcept;

private:
    int fd_ = -1;
};

// Deletes a file: ERROR_FILE_NOT_FOUND when missing, ERROR_ACCESS_DENIED for a
// folder or a read-only file, ERROR_SHARING_VIOLATION while it is open.
QAN_EXPORT DWORD deleteFile(std::string_view path) noexcept;
// Copies a file with its last-write time and permissions. An existing
// destination is replaced unless failIfExists (ERROR_FILE_EXISTS); one that is
// open or read-only is not touched.
QAN_EXPORT DWORD copyFile(std::string_view source, std::string_view destination, bool failIfExists) noexcept;
// As copyFile, with the destination opened File::kNoFollow: a link, pipe or
// device in the destination's place is left as it is (ERROR_ACCESS_DENIED).
QAN_EXPORT DWORD copyFileNoFollow(std::string_view source, std::string_view destination, bool failIfExists) noexcept;
// Makes one folder: ERROR_ALREADY_EXISTS when something of that name exists,
// ERROR_PATH_NOT_FOUND when its parent is missing.
QAN_EXPORT DWORD createDirectory(std::string_view path) noexcept;
// As createDirectory, the folder open to its owner only: a name another user
// took first, by a folder or a link, fails with ERROR_ALREADY_EXISTS.
QAN_EXPORT DWORD createOwnDirectory(std::string_view path) noexcept;
// Makes a folder open to its owner only, or takes the one of that name when
// it is a folder (not a link to one) of this user's, closed to others from
// then on. A name anyone can foresee in a shared folder thus never yields
// another user's folder: ERROR_ACCESS_DENIED for what is not this user's.
QAN_EXPORT DWORD makeOwnFolder(std::string_view path) noexcept;
// Removes an empty folder: ERROR_DIR_NOT_EMPTY otherwise.
QAN_EXPORT DWORD removeDirectory(std::string_view path) noexcept;

// Makes a file that holds a secret (a saved login) open to its owner only:
// a missing one is created empty with mode 0600 before anything is written
// to it, an existing one loses every right of its group and of others. A
// link in its place is not followed, and what is not a regular file of this
// user's is left as it is (ERROR_ACCESS_DENIED).
QAN_EXPORT DWORD keepFileOwnerOnly(std::string_view path) noexcept;
// Sets or clears the read-only attribute of a file.
QAN_EXPORT DWORD setReadOnly(std::string_view path, bool readOnly) noexcept;

// The folder for temporary files, ending with '/': $TMPDIR when that names a
// folder, else /tmp/; when other users can write to that folder, one of this
// user's own in it.
QAN_EXPORT std::string tempFolder();

// Makes a new empty file "<prefix><hex>.tmp" in folder (the first three
// characters of prefix are used) and gives its path.
QAN_EXPORT DWORD createTempFile(std::string_view folder, std::string_view prefix, std::string* path) noexcept;

// A C stream on a file, for the text files the suite writes line by line
// (fopen modes); null with errno set when it cannot be opened. Such streams
// take no share lock.
QAN_EXPORT std::FILE* openFileStream(std::string_view path, const char* mode) noexcept;

} // namespace plat
