// core/util/filedir.h — folder tests, folder chains, guarded recursive
// deletion, unique temporary folders and the working folders and log names
// of service threads.
//
// The recursive deletes work only on a "deletable" folder: an absolute path
// of 2 to 259 characters below the file-system root ('/' or '\' followed by
// a name), holding no "/." or "\." anywhere. The root, drive names, network
// paths (two leading separators), relative paths, doubled separators after the
// root and paths with a component that starts with '.' are refused.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

// Removes blanks around the path (in place): 0 for an existing folder,
// 0x80044A01 when nothing of that name exists, E_FAIL for an empty path or
// something that is not a folder.
QAN_EXPORT_C HRESULT vyxutil_fileVerifyDirectory(char* path);

// Makes every missing folder of the path's folder part. The last component
// counts as a folder only when the path ends with a separator, or when it
// has no dot and exists already. 0, or E_FAIL.
QAN_EXPORT_C HRESULT vyxutil_fileCreatePathDirs(const char* path);

// 1 when the folder may be emptied or removed (the rule above), else 0.
QAN_EXPORT_C int vyxutil_fileValidateDeleteDir(const char* path);
// Removes everything inside the folder; every entry is tried. 0, or the first
// failure. A refused folder is E_FAIL; a missing one is 0.
QAN_EXPORT_C HRESULT vyxutil_fileDeleteAllContainedFilesAndDirs(const char* path);
// The same, then the folder itself.
QAN_EXPORT_C HRESULT vyxutil_fileDeleteDirAndAllFiles(const char* path);

// Makes a new folder with a unique name (hexadecimal digits) in base (the
// temporary folder when null or empty) and writes its path, without a trailing
// separator, to the output. 0, or E_FAIL.
QAN_EXPORT_C HRESULT vyxutil_fileCreateUniqueTempDir(char* path, DWORD size, const char* base);
QAN_EXPORT_C HRESULT vyxutil_fileCreateTempDir(char* path, DWORD size, const char* base);

// The folder "<service>_<library>_<thread>" in the temporary folder, made
// when missing. 0, or E_FAIL.
QAN_EXPORT_C HRESULT vyxutil_fileGetServiceThreadWorkingDir(char* path, DWORD size, const char* service,
                                                            const char* library, DWORD thread);
// "<folder><service>_<library>_<thread>.log" into a 261-byte buffer; folder
// ends with its separator.
QAN_EXPORT_C HRESULT vyxutil_fileGetServiceThreadLogFileName(char* path, const char* folder, const char* service,
                                                             const char* library, DWORD thread);
