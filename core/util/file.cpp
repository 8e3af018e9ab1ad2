// core/util/file.cpp — file tests, copies, lock files, named locks and log
// trimming of the utility library.

#include "core/util/file.h"

#include "core/util/fileinternal.h"
#include "core/util/safestring.h"
#include "platform/file.h"
#include "platform/find.h"
#include "platform/namedlock.h"
#include "platform/winerror.h"
#include "platform/workfolder.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace vyxutil_internal;
using plat::File;

namespace {

// Tests, copies, renames, deletes and time-stamps files by 8-bit path, and builds side-file
// handling, named locks and log trimming on top of those steps. The exported functions run their
// work inside guarded or guardedVoid, and most turn platform error numbers into logged messages
// plus a simple result. Rename, lock-file and trim code call the public existence test and copy,
// so a change there reaches them too. A lock runs from vyxutil_fileGetLock through the timeout
// form to vyxutil_fileCreateMutex, and its handle lives in the caller's variable until
// vyxutil_fileReleaseLock.
constexpr DWORD kDefaultLockTimeoutMs = 120000;
// Must hold the 8-character prefix, up to 259 characters of name and the final zero, 268 bytes in
// all.
constexpr std::size_t kLockNameSize = 520;
constexpr std::size_t kLockTextMax = 256;
// Log lines are copied in pieces of at most this many characters.
constexpr std::size_t kLogPieceSize = 256;

// The copy of a path that the file routines work on: at most 260
// characters, as every path buffer of the suite holds.
std::string workingCopy(const char* path)
{
    // strnlen stops at kMaxPath, so a longer path is cut and never read further. The path must not
    // be null.
    return std::string(path, strnlen(path, kMaxPath));
}

// The format must take exactly one int, since result is the only argument passed along.
void traceReturn(const char* form, int result)
{
    plat::tracef(fileTrace(), plat::kTraceDetail, form, result);
}

// Deletes a side file of a drawing when it is there.
void deleteSideFile(const char* drawing, const char* extension)
{
    if (isEmpty(drawing))
        return;
    const std::string side = replaceExtension(drawing, extension);
    // The test comes first so that a missing side file, the usual case, logs no error. A failed
    // delete is only logged, which is why the callers have nothing to report.
    if (vyxutil_fileDoesFileExist(side.c_str())) {
        const DWORD e = plat::deleteFile(side);
        if (e != 0)
            VYX_FILE_ERROR("Failed to delete file %s (%u)", side.c_str(), e);
    }
}

} // namespace

// The answer comes from a file search rather than from opening the file, and any search error
// counts as not found.
int vyxutil_fileDoesFileExist(const char* path)
{
    return guarded(0, [&]() -> int {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileDoesFileExist");
        if (isEmpty(path))
            return 0;
        // Asked with '\' separators; a pair of '/' is one separator.
        std::string copy;
        const std::string source = workingCopy(path);
        for (std::size_t i = 0; i < source.size(); ++i) {
            if (source[i] == '/') {
                copy += '\\';
                // Skips just one extra slash: "a//b" becomes "a\b", but in "a///b" the third slash
                // starts a new separator and gives "a\\b". Backslashes are copied as they are, so
                // the leading pair of a network path survives.
                if (i + 1 < source.size() && source[i + 1] == '/')
                    ++i;
            } else {
                copy += source[i];
            }
        }
        // The null second argument asks for no details of the match, and a result of 0 means
        // something was found.
        const int found = plat::findFiles(copy, nullptr) == 0 ? 1 : 0;
        traceReturn("Return: %d", found);
        return found;
    });
}

int vyxutil_fileIsDirectory(const char* path)
{
    return guarded(0, [&]() -> int {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileIsDirectory");
        if (isEmpty(path))
            return 0;
        const DWORD attributes = plat::fileAttributes(path);
        // The failure value has to be ruled out before the bit test, because on Windows it has
        // every bit set and would pass for a folder.
        return attributes != plat::kInvalidAttributes && (attributes & plat::kAttributeDirectory) ? 1 : 0;
    });
}

DWORD vyxutil_fileDeleteFile(const char* path)
{
    return guarded(plat::ERROR_NOT_ENOUGH_MEMORY, [&]() -> DWORD {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileDeleteFile");
        if (!path)
            return plat::ERROR_INVALID_PARAMETER;
        // The error number goes back unchanged, so the caller can tell a missing file from one
        // that is in use.
        const DWORD e = plat::deleteFile(path);
        if (e != 0)
            VYX_FILE_ERROR("Failed to delete file %s", path);
        traceReturn("Returned: %d", static_cast<int>(e));
        return e;
    });
}

HRESULT vyxutil_fileCopyFile(const char* destination, const char* source)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileCopyFile");
        if (isEmpty(destination) || isEmpty(source))
            return E_FAIL;
        // The order of arguments turns round here: this library names the destination first, the
        // platform call the source. Passing false lets an existing destination be overwritten.
        const DWORD e = plat::copyFile(source, destination, false);
        if (e != 0) {
            VYX_FILE_ERROR("Failed to copy file %s to %s (%u)", source, destination, e);
            traceReturn("Returned: %d", E_FAIL);
            return E_FAIL;
        }
        plat::traceDetail(fileTrace(), "Returned successfully");
        return S_OK;
    });
}

// Renames by copying and then deleting, so both files exist for a while, and the source is not
// touched until the copy has succeeded.
HRESULT vyxutil_fileRenameFile(const char* destination, const char* source)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileRenameFile");
        if (isEmpty(source) || !vyxutil_fileDoesFileExist(source)) {
            VYX_FILE_ERROR("File %s does not exist", source ? source : "(null)");
            return E_FAIL;
        }
        HRESULT hr = vyxutil_fileCopyFile(destination, source);
        if (FAILED(hr))
            return hr;
        // A source that stays behind is a rename that did not happen: say so.
        const DWORD e = plat::deleteFile(source);
        if (e != 0) {
            VYX_FILE_ERROR("Failed to delete file %s after copying it (%u)", source, e);
            // The destination is already complete at this point, so a failed result does not mean
            // that nothing was written.
            hr = plat::hresultFromWin32(e);
        }
        traceReturn("Returned: %d", hr);
        return hr;
    });
}

DWORD vyxutil_fileGetFileAccessTimes(FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite,
                                     const char* path)
{
    return guarded(plat::ERROR_NOT_ENOUGH_MEMORY, [&]() -> DWORD {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileGetFileAccessTimes");
        File f;
        // Only an existing file is opened, for reading. No explicit close follows on any path; the
        // File object's lifetime covers that.
        DWORD e = f.open(path ? path : "", File::kRead, File::kShareRead, File::Disposition::kOpenExisting);
        if (e != 0) {
            VYX_FILE_ERROR("Invalid file handle");
            return e;
        }
        e = f.times(creation, lastAccess, lastWrite);
        if (e != 0)
            VYX_FILE_ERROR("Unable to get file time");
        return e;
    });
}

DWORD vyxutil_fileSetFileAccessTimes(const char* path, const FILETIME* creation, const FILETIME* lastAccess,
                                     const FILETIME* lastWrite)
{
    return guarded(plat::ERROR_NOT_ENOUGH_MEMORY, [&]() -> DWORD {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileSetFileAccessTimes");
        File f;
        // Changing times needs write access, unlike reading them. kOpenExisting keeps a mistyped
        // path from creating an empty file.
        DWORD e = f.open(path ? path : "", File::kWrite, File::kShareRead, File::Disposition::kOpenExisting);
        if (e != 0) {
            VYX_FILE_ERROR("Invalid file handle");
            return e;
        }
        e = f.setTimes(creation, lastAccess, lastWrite);
        if (e != 0)
            VYX_FILE_ERROR("Failed to set file time");
        return e;
    });
}

HRESULT vyxutil_fileGetFileStats(DWORD* size, LONG* lastAccess, const char* path)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileGetFileStats");
        plat::FileStatus status;
        // On failure neither output is written, so the caller's variables keep their former
        // values.
        if (isEmpty(path) || plat::fileStatus(workingCopy(path), &status) != 0) {
            VYX_FILE_ERROR("Unable to read the status of %s", path ? path : "(null)");
            return kFileStatusUnreadable;
        }
        // A file of 5 GB would otherwise wrap round and report about 1 GB; capping keeps a huge
        // file looking huge.
        if (size)
            *size = status.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(status.size);
        if (lastAccess)
            *lastAccess = static_cast<LONG>(status.lastAccessSeconds);
        return S_OK;
    });
}

int vyxutil_fileCanFileBeCopiedOver(const char* path)
{
    return guarded(0, [&]() -> int {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileCanFileBeCopiedOver");
        if (isEmpty(path))
            return 0;
        File f;
        // Sharing nothing makes the open fail while another handle to the file is in use. The
        // handle lasts only for this call, so the answer describes this moment and reserves
        // nothing.
        const DWORD e = f.open(path, File::kWrite, File::kShareNone, File::Disposition::kOpenExisting);
        if (e == 0)
            return 1;
        VYX_FILE_ERROR("CreateFile failed");
        // A missing file is no obstacle to a copy and counts as 1. Other errors give 0, including
        // a missing folder, which Windows reports under a different number.
        return e == plat::ERROR_FILE_NOT_FOUND ? 1 : 0;
    });
}

HRESULT vyxutil_fileExistsAndHaveExclusive(const char* path)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileExistsAndHaveExclusive");
        if (isEmpty(path))
            return E_FAIL;
        File f;
        // The exclusive handle ends with this function, so S_OK says that exclusive access was
        // possible, not that the caller now has it.
        return f.open(path, File::kRead, File::kShareNone, File::Disposition::kOpenExisting) == 0 ? S_OK : E_FAIL;
    });
}

HRESULT vyxutil_fileAddUniqueDirectoryLock(const char* path, int mode)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileAddUniqueDirectoryLock");
        if (isEmpty(path)) {
            VYX_FILE_ERROR("Specified parameter pchFullFileSpec is NULL or empty");
            return E_FAIL;
        }
        const std::string lockFile = replaceExtension(path, ".VWL");
        if (mode == 1) {
            // Append mode creates the file when needed and otherwise adds to it, so locking twice
            // leaves the text in it twice.
            if (std::FILE* f = plat::openFileStream(lockFile, "ab")) {
                std::string text = resourceString(152);
                if (text.size() > kLockTextMax)
                    text.resize(kLockTextMax);
                std::fputs(text.c_str(), f);
                std::fclose(f);
            }
            plat::traceDetail(fileTrace(), "Returning successfully");
            return S_OK;
        }
        if (!vyxutil_fileDoesFileExist(lockFile.c_str())) {
            VYX_FILE_ERROR("File %s does not exist", lockFile.c_str());
            return E_FAIL;
        }
        plat::tracef(fileTrace(), plat::kTraceDetail, "Deleting file %s", lockFile.c_str());
        // A lock file that stays marks the folder as in use: that is no success.
        if (const DWORD e = plat::deleteFile(lockFile); e != 0) {
            VYX_FILE_ERROR("Failed to delete file %s (%u)", lockFile.c_str(), e);
            return E_FAIL;
        }
        return S_OK;
    });
}

HRESULT vyxutil_fileCheckForAcadLockFile(const char* drawing)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileCheckForAcadLockFile");
        // Removes the file rather than reporting on it. An empty drawing name, a missing file and
        // a failed delete all end in the same S_OK.
        deleteSideFile(drawing, ".DWK");
        return S_OK;
    });
}

HRESULT vyxutil_fileDeleteAcadBakFile(const char* drawing)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileDeleteAcadBakFile");
        deleteSideFile(drawing, ".BAK");
        return S_OK;
    });
}

void vyxutil_fileMakeRedlineNameUnique(char* name, int mode)
{
    guardedVoid([&] {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileMakeRedlineNameUnique");
        if (!name)
            return;
        // The candidates are built from this copy, because name is overwritten as soon as one
        // fits.
        const std::string original = workingCopy(name);
        const std::size_t dot = extensionDot(original.c_str());
        // The letter is the first one of the present extension, or 'm' when there is no dot or
        // nothing follows it. "plan.dwg" therefore tries "plan.d01", then "plan.d02", and in mode
        // 1 "plan.d01_S".
        const char letter = (dot == std::string::npos || original[dot + 1] == '\0') ? 'm' : original[dot + 1];
        for (short n = 1; n <= 99; ++n) {
            char extension[16];
            std::snprintf(extension, sizeof extension, mode == 1 ? ".%c%.2hd_S" : ".%c%.2hd", letter, n);
            const std::string candidate = replaceExtension(original.c_str(), extension);
            // The lowest free number wins, so a gap is filled: with 01 and 03 taken the result is
            // 02. The name is not reserved; it stays free until the caller creates the file.
            if (!vyxutil_fileDoesFileExist(candidate.c_str())) {
                vyxutil_utlSafeStrcpy(name, kPathBufferSize, candidate.c_str());
                return;
            }
        }
        // Every number is taken: the name stays as it was.
    });
}

HRESULT vyxutil_fileCreateMutex(DWORD* lock, const char* name)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileCreateMutex");
        if (!lock || !name) {
            traceReturn("Returned: %d", E_FAIL);
            return E_FAIL;
        }
        char lockName[kLockNameSize];
        // Names that differ only after their 259th character end up with the same lock.
        std::snprintf(lockName, sizeof lockName, "VYXFMTX_%.259s", name);
        // The prefix is folded along with the name: "C:\Jobs\A.dwg" gives "vyxfmtx_c:/jobs/a.dwg".
        // Only A to Z are lowered, other bytes stay as they are. Every process must fold alike, or
        // two of them would hold different locks for one file.
        for (char* p = lockName; *p; ++p) {
            if (*p >= 'A' && *p <= 'Z')
                *p = static_cast<char>(*p - 'A' + 'a');
            else if (*p == '\\')
                *p = '/';
        }
        // A file of this process's own working folder is one no other process
        // uses: its lock need only keep the process's threads apart.
        constexpr std::size_t kLockPrefixLength = sizeof "VYXFMTX_" - 1;
        // Stepping over the 8 prefix characters leaves the path itself. It has been lowercased by
        // now, so the comparison has to ignore case.
        const bool ownFile = plat::isInOwnWorkingFolder(lockName + kLockPrefixLength, /*ignoreCase*/ true);
        std::uint32_t handle = 0;
        // On failure the caller's variable is left unwritten, so the timeout form sets it to
        // VYXUTIL_NO_LOCK itself.
        if (const DWORD e = ownFile ? plat::namedLockOpenInProcess(lockName, &handle)
                                    : plat::namedLockOpen(lockName, &handle);
            e != 0) {
            VYX_FILE_ERROR("Failed to create the lock %s (%u)", lockName, e);
            traceReturn("Returned: %d", E_FAIL);
            return E_FAIL;
        }
        *lock = handle;
        return S_OK;
    });
}

HRESULT vyxutil_fileGetLockTimeout(DWORD* lock, const char* name, DWORD timeoutMs)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileGetLockTimeout");
        HRESULT hr = vyxutil_fileCreateMutex(lock, name);
        if (FAILED(hr)) {
            // A null lock is one of the reasons the creation fails, so it must be checked here.
            // Past this block it is known to be valid.
            if (lock)
                *lock = VYXUTIL_NO_LOCK;
            return hr;
        }
        const plat::LockWait w = plat::namedLockWait(*lock, timeoutMs);
        if (w == plat::LockWait::kAcquired) {
            plat::traceDetail(fileTrace(), "Returned successfully");
            return S_OK;
        }
        // A caller that is told "no lock" must not be left owning one (an
        // abandoned lock is owned by its new taker) nor holding a handle it
        // does not know to close.
        if (w == plat::LockWait::kAbandoned) {
            VYX_FILE_ERROR("The lock %s was abandoned by its holder", name);
            // Only the abandoned case releases, because there the wait did hand over ownership.
            // After a time-out or a failed wait this thread owns nothing, and closing the handle
            // is enough.
            plat::namedLockRelease(*lock);
        } else if (w == plat::LockWait::kTimedOut) {
            VYX_FILE_ERROR("Timed out waiting for the lock %s", name);
        } else {
            VYX_FILE_ERROR("Waiting for the lock %s failed", name);
        }
        plat::namedLockClose(*lock);
        *lock = VYXUTIL_NO_LOCK;
        plat::traceDetail(fileTrace(), "Returned error");
        return E_FAIL;
    });
}

HRESULT vyxutil_fileGetLock(DWORD* lock, const char* name)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileGetLock");
        return vyxutil_fileGetLockTimeout(lock, name, kDefaultLockTimeoutMs);
    });
}

void vyxutil_fileReleaseLock(DWORD* lock)
{
    guardedVoid([&] {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileReleaseLock");
        // Since the variable is reset below, releasing the same variable twice does nothing the
        // second time.
        if (!lock || *lock == VYXUTIL_NO_LOCK)
            return;
        // Release comes before close, because it needs the handle that closing gives up.
        plat::namedLockRelease(*lock);
        plat::namedLockClose(*lock);
        *lock = VYXUTIL_NO_LOCK;
    });
}

HRESULT vyxutil_fileLogFileTrim(const char* log, DWORD limitKB, DWORD percent)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileLogFileTrim");
        if (isEmpty(log))
            return E_FAIL;
        // Widened before multiplying, since limits from 4194304 KB up would overflow 32 bits.
        const std::uint64_t limit = std::uint64_t{limitKB} * 1024;
        plat::FileStatus status;
        // A log whose status cannot be read counts as size 0, so with any limit above zero a
        // missing log is a success with nothing to do.
        const std::uint64_t size = plat::fileStatus(log, &status) == 0 ? status.size : 0;
        if (size < limit)
            return S_OK;

        const std::string backup = replaceExtension(log, ".000");
        plat::deleteFile(backup);
        // The whole log is first copied to the backup and then written anew from it. Until the
        // last step the backup is the full copy, so the failure exits below leave it in place.
        if (vyxutil_fileCopyFile(backup.c_str(), log) != S_OK) {
            VYX_FILE_ERROR("Failed to copy file");
            return E_FAIL;
        }
        plat::deleteFile(log);

        // Binary mode makes ftell count real bytes, to be compared with the threshold, and carries
        // line ends over unchanged.
        std::FILE* in = plat::openFileStream(backup, "rb");
        if (!in) {
            VYX_FILE_ERROR("Failed to open file %s", backup.c_str());
            return E_FAIL;
        }
        std::FILE* out = plat::openFileStream(log, "wb");
        if (!out) {
            VYX_FILE_ERROR("Failed to open file %s", log);
            std::fclose(in);
            return E_FAIL;
        }
        // The oldest part goes: pieces that end within the first T bytes.
        const auto threshold = static_cast<std::uint64_t>(static_cast<double>(percent) * 0.01 * static_cast<double>(limit));
        char piece[kLogPieceSize];
        bool written = true;
        while (std::fgets(piece, sizeof piece, in)) {
            // This is the position after the piece, so its end decides. With limitKB 100 and
            // percent 50 the threshold is 51200: a piece ending at 51200 is dropped, one ending at
            // 51201 is kept whole. The share is taken of the limit, not of the actual size, so a
            // log far over its limit stays larger.
            const long position = std::ftell(in);
            if (position < 0 || static_cast<std::uint64_t>(position) <= threshold)
                continue;
            const std::size_t n = std::strlen(piece);
            // The write stands before "&& written" so that it is still tried after an earlier
            // failure, while that failure stays recorded.
            written = std::fputs(piece, out) >= 0 && written;
            // A piece without a line end gets one: a line of 300 characters comes out as 255 and
            // 45. The test for n == 0 covers a piece that starts with a zero byte, where n - 1
            // would fall outside the array.
            if (n == 0 || piece[n - 1] != '\n')
                written = std::fputc('\n', out) != EOF && written;
        }
        // Closing flushes buffered text, so a full disk may show only here. The result therefore
        // counts as much as the writes do.
        const bool closed = std::fclose(out) == 0;
        // Closed before the backup is deleted below, as Windows normally refuses to delete a file
        // that is open.
        std::fclose(in);
        if (!written || !closed) {
            // The old log stays in the backup rather than being lost.
            VYX_FILE_ERROR("Failed to write file %s", log);
            return E_FAIL;
        }
        plat::deleteFile(backup);
        return S_OK;
    });
}
