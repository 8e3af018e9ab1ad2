// core/util/file.h — file tests, copies, renames and deletes, file times,
// directory lock files, the named lock on a file or folder name, CAD side
// files, unique markup names and log trimming.
//
// Paths are 8-bit strings of at most 260 characters; '\' and '/' both
// separate folders. Functions that work on a copy of the path cut a longer
// one to 260 characters.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

// The value of a lock variable that holds no lock.
inline constexpr DWORD VYXUTIL_NO_LOCK = 0xFFFFFFFF;

// 1 when a file or folder of that name, or matching that wildcard, exists.
QAN_EXPORT_C int vyxutil_fileDoesFileExist(const char* path);
// 1 when the path names a folder (0 for a path that does not exist).
QAN_EXPORT_C int vyxutil_fileIsDirectory(const char* path);

// 0, or the Windows error number.
QAN_EXPORT_C DWORD vyxutil_fileDeleteFile(const char* path);
// 0 or E_FAIL; an existing destination is overwritten.
QAN_EXPORT_C HRESULT vyxutil_fileCopyFile(const char* destination, const char* source);
// Copies the source over the destination, then deletes the source. E_FAIL
// when the source does not exist or cannot be copied; the Windows error of
// the delete as an HRESULT when the source stays behind.
QAN_EXPORT_C HRESULT vyxutil_fileRenameFile(const char* destination, const char* source);

// Each time may be null. 0, or the Windows error number.
QAN_EXPORT_C DWORD vyxutil_fileGetFileAccessTimes(FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite,
                                                  const char* path);
// A null time is left unchanged. 0, or the Windows error number.
QAN_EXPORT_C DWORD vyxutil_fileSetFileAccessTimes(const char* path, const FILETIME* creation,
                                                  const FILETIME* lastAccess, const FILETIME* lastWrite);
// Size (cut to 0xFFFFFFFF) and last-access time in seconds since 1970; both
// may be null. 0, or 0x80044A01 when the status cannot be read.
QAN_EXPORT_C HRESULT vyxutil_fileGetFileStats(DWORD* size, LONG* lastAccess, const char* path);

// 1 when the file could be opened for writing with nothing shared, or does
// not exist; 0 otherwise and for an empty path.
QAN_EXPORT_C int vyxutil_fileCanFileBeCopiedOver(const char* path);
// 0 when the file exists and could be opened for reading with nothing shared.
QAN_EXPORT_C HRESULT vyxutil_fileExistsAndHaveExclusive(const char* path);

// Mode 1 appends the lock text to "<path without extension>.VWL"; any other
// mode deletes that file (E_FAIL when it is not there or stays).
QAN_EXPORT_C HRESULT vyxutil_fileAddUniqueDirectoryLock(const char* path, int mode);
// Delete the drawing's ".DWK" lock file and ".BAK" backup; both return 0.
QAN_EXPORT_C HRESULT vyxutil_fileCheckForAcadLockFile(const char* drawing);
QAN_EXPORT_C HRESULT vyxutil_fileDeleteAcadBakFile(const char* drawing);

// Gives the file name (a buffer of at least 261 bytes) the first free markup
// extension ".<letter><01..99>", or ".<letter><nn>_S" in mode 1.
QAN_EXPORT_C void vyxutil_fileMakeRedlineNameUnique(char* name, int mode);

// The named lock of a file or folder name is "VYXFMTX_" and the name, lower-
// cased, with '\' written as '/', so every spelling of a path takes the same
// lock. CreateMutex makes or opens it, not owned, and puts its handle in the
// lock variable; 0 or E_FAIL.
QAN_EXPORT_C HRESULT vyxutil_fileCreateMutex(DWORD* lock, const char* name);
// Makes the lock and waits for it: 0 once it is held; E_FAIL when it cannot
// be made, the wait times out, or its last holder ended without releasing it.
// On failure the handle is closed and the variable holds VYXUTIL_NO_LOCK.
QAN_EXPORT_C HRESULT vyxutil_fileGetLockTimeout(DWORD* lock, const char* name, DWORD timeoutMs);
// The same with a time-out of 120000 ms.
QAN_EXPORT_C HRESULT vyxutil_fileGetLock(DWORD* lock, const char* name);
// Releases and closes the lock; nothing for a null variable or VYXUTIL_NO_LOCK.
QAN_EXPORT_C void vyxutil_fileReleaseLock(DWORD* lock);

// When the log has reached limitKB kilobytes, drops its oldest percent
// per cent and keeps the rest. 0 or E_FAIL.
QAN_EXPORT_C HRESULT vyxutil_fileLogFileTrim(const char* log, DWORD limitKB, DWORD percent);
