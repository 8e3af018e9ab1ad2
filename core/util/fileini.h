// core/util/fileini.h — settings kept in INI files beside the installed
// modules.
//
// An INI file name without a folder stands for the file of that name in the
// folder of the utility library (the data home); a name with a folder is used
// as it stands. Every '=' in a key is written '_', as a key cannot hold it.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

// The path an INI file name stands for, into a 261-byte buffer. E_FAIL for a
// null or empty name, or, with mustExist set, for a file that is not there.
QAN_EXPORT_C HRESULT vyxutil_fileGetIniFilePath(char* path, const char* iniFile, int mustExist);

// Reads a value (cut to size). E_FAIL for a null key, a missing file, and a
// value that is missing or empty.
QAN_EXPORT_C HRESULT vyxutil_fileGetIniFileSetting(char* value, DWORD size, const char* section, const char* key,
                                                   const char* iniFile);
// Writes a value, making the file when it is missing. 0, or E_FAIL.
QAN_EXPORT_C HRESULT vyxutil_filePutIniFileSetting(const char* value, const char* section, const char* key,
                                                   const char* iniFile);

// Reads a "library, function" setting: the two parts trimmed of blanks, the
// function name upper-cased, into outputs of at least 256 bytes. E_FAIL for a
// null output, a missing value or one without ','.
QAN_EXPORT_C HRESULT vyxutil_fileGetCallbackFromIni(char* library, char* function, const char* section,
                                                    const char* key, const char* iniFile);
