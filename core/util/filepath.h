// core/util/filepath.h — module folders and paths beside them, extension
// changes, file-name normalising, splitting a path into folder and name,
// trailing separators, unique file names and loading libraries.
//
// Paths are 8-bit strings of at most 260 characters (261-byte buffers); '\'
// and '/' both separate folders, and the paths built here use '/'. A Windows
// rule about a drive root ("C:\") holds for the file-system
// root "/" as well.
#pragma once

#include "platform/export.h"
#include "platform/module.h"
#include "platform/types.h"

// The folder of a module (the running program for the empty handle) with a
// trailing separator, into a 261-byte buffer. 0, or E_FAIL for a stale handle.
QAN_EXPORT_C HRESULT vyxutil_fileGetModulePath(char* folder, plat::ModuleHandle module);
// The module's folder followed by fileName, into a 261-byte buffer.
QAN_EXPORT_C HRESULT vyxutil_fileBuildPathUsingModule(char* path, const char* fileName, plat::ModuleHandle module);

// The source path with its extension replaced by (or, without one, followed
// by) extension, given with or without its '.'; cut to size. E_FAIL for a
// null output or a null or empty path or extension.
QAN_EXPORT_C HRESULT vyxutil_fileBuildPathFromFilePathAndExtension(char* path, DWORD size, const char* source,
                                                                    const char* extension);

// Replaces each of \ / : * ? " < > | in a file name by '_'.
QAN_EXPORT_C void vyxutil_fileNameNormalize(char* name);

// Loads a library by name; when that fails and a module is given, loads the
// file of that name from the module's folder. The empty handle on failure.
QAN_EXPORT_C plat::ModuleHandle vyxutil_fileLoadDLL(const char* name, plat::ModuleHandle module);

// Removes trailing separators, keeping the one of a root ("C:\" and "/").
QAN_EXPORT_C void vyxutil_filePathTrimTrailingDirSlash(char* path);
// Appends a separator unless the path ends with one. E_FAIL for a null or
// empty path or when length + 2 exceeds size.
QAN_EXPORT_C HRESULT vyxutil_filePathAppendTrailingDirSlash(char* path, DWORD size);

// Splits a path into its file name and its folder (each output of 261 bytes,
// or null). The folder keeps a trailing separator; a path that names an
// existing folder, without a dot in its last component, is all folder.
// 0, or E_FAIL for a null path.
QAN_EXPORT_C HRESULT vyxutil_utlParseFileName(char* name, char* folder, const char* path);

// Joins a folder (the temporary folder when null or empty) and a file name.
// 0, or E_FAIL for a null output or file name.
QAN_EXPORT_C HRESULT vyxutil_fileBuildPathSpec(char* path, DWORD size, const char* folder, const char* fileName);

// A path in folder (the temporary folder when null or empty) whose name is
// eight hexadecimal digits and the extension, and which does not exist yet.
QAN_EXPORT_C HRESULT vyxutil_utlGenerateUniqueFileName(char* path, DWORD size, const char* folder,
                                                       const char* extension);
