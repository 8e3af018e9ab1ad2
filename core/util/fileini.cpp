// core/util/fileini.cpp — INI settings beside the modules.

#include "core/util/fileini.h"

#include "core/util/file.h"
#include "core/util/fileinternal.h"
#include "core/util/safestring.h"
#include "platform/module.h"
#include "platform/profile.h"

#include <cstring>
#include <string>
#include <string_view>

using namespace vyxutil_internal;

namespace {

// Turns INI file names into paths and reads or writes one setting at a time through the platform's
// profile calls. Reading and writing take the same two steps, storedKey for the key and
// vyxutil_fileGetIniFilePath for the file, so a value written under a key is found again under the
// same spelling. The callback reader sits on the plain reader and splits the text it gets at a
// comma. Nothing is kept between calls.
constexpr std::size_t kKeyBufferSize = 513;
// Serves as the size of the value buffer and as the room assumed in both outputs: a part cut from
// the value is never longer than the value, so it fits.
constexpr std::size_t kCallbackValueSize = 256;

// The key as it is stored: every '=' written '_'.
std::string storedKey(const char* key)
{
    // At most 512 characters of the key count. Keys that differ only behind that, or only in '='
    // against '_' ("a=b" and "a_b"), name the same setting.
    std::string k(key, strnlen(key, kKeyBufferSize - 1));
    for (char& c : k)
        if (c == '=')
            c = '_';
    return k;
}

// The result points into the characters of s, so it has to be copied before they change. A text of
// blanks alone gives an empty view.
std::string_view trimBlanks(std::string_view s)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

HRESULT vyxutil_fileGetIniFilePath(char* path, const char* iniFile, int mustExist)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileGetIniFilePath");
        if (!path)
            return E_FAIL;
        // Emptied before the name is looked at, so a caller can tell from path[0] whether a
        // failure came before or after the path was worked out.
        path[0] = '\0';
        if (!iniFile || !*iniFile)
            return E_FAIL;
        std::string full = iniFile;
        if (full.find_first_of("/\\") == std::string::npos)
            full = plat::dataHome() + "/" + full;
        // Stored before the existence test: when a required file is missing, path still names it,
        // and the reader puts that name in its trace.
        vyxutil_utlSafeStrcpy(path, kPathBufferSize, full.c_str());
        if (mustExist && !vyxutil_fileDoesFileExist(path))
            return E_FAIL;
        return S_OK;
    });
}

HRESULT vyxutil_fileGetIniFileSetting(char* value, DWORD size, const char* section, const char* key,
                                      const char* iniFile)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileGetIniFileSetting");
        if (!key) {
            VYX_FILE_ERROR("Specified INI variable is NULL");
            return E_FAIL;
        }
        if (!value || size == 0)
            return E_FAIL;
        // Later failures find value emptied. A null key returns earlier and leaves it as it was.
        value[0] = '\0';
        const std::string k = storedKey(key);
        char path[kPathBufferSize];
        if (FAILED(vyxutil_fileGetIniFilePath(path, iniFile, 1))) {
            // Settings files are there only where someone wrote one: without
            // it the caller takes its default, which is no failure to log at
            // every read (a server reads some at every login).
            plat::tracef(fileTrace(), plat::kTraceDetail, "No settings file %s", path[0] ? path : (iniFile ? iniFile : ""));
            return E_FAIL;
        }
        // With an empty default, an absent key and an empty value both come back as length 0, so
        // one test covers the two.
        if (plat::profileGetString(section, k.c_str(), "", value, size, path) == 0) {
            // Nor is a key the file does not hold (or holds empty): the
            // desktop's preferences read some fifteen at every login.
            plat::tracef(fileTrace(), plat::kTraceDetail, "GetPrivateProfileString failed: no %s in [%s] of %s",
                         k.c_str(), section ? section : "", path);
            return E_FAIL;
        }
        return S_OK;
    });
}

HRESULT vyxutil_filePutIniFileSetting(const char* value, const char* section, const char* key, const char* iniFile)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_filePutIniFileSetting");
        if (!key) {
            VYX_FILE_ERROR("Specified INI variable is NULL");
            return E_FAIL;
        }
        const std::string k = storedKey(key);
        char path[kPathBufferSize];
        // mustExist is 0 here, unlike in the reader, because the first write may come before there
        // is a file.
        if (const HRESULT hr = vyxutil_fileGetIniFilePath(path, iniFile, 0); FAILED(hr))
            return hr;
        if (plat::profileWriteString(section, k.c_str(), value, path) != 0) {
            VYX_FILE_ERROR("WritePrivateProfileString failed");
            return E_FAIL;
        }
        return S_OK;
    });
}

HRESULT vyxutil_fileGetCallbackFromIni(char* library, char* function, const char* section, const char* key,
                                       const char* iniFile)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileGetCallbackFromIni");
        if (library)
            library[0] = '\0';
        if (function)
            function[0] = '\0';
        char value[kCallbackValueSize];
        const char* comma = nullptr;
        // With either output null the value is not read at all; comma then stays null and every
        // failure ends in the one test below.
        if (library && function && SUCCEEDED(vyxutil_fileGetIniFileSetting(value, sizeof value, section, key, iniFile)))
            comma = std::strchr(value, ',');
        if (!comma) {
            plat::traceDetail(fileTrace(), "Returned error");
            return E_FAIL;
        }
        const std::string_view text(value);
        // The first comma splits: "tools, run,fast" gives the library "tools" and the function
        // "RUN,FAST".
        const std::size_t at = static_cast<std::size_t>(comma - value);
        const std::string libraryName(trimBlanks(text.substr(0, at)));
        std::string functionName(trimBlanks(text.substr(at + 1)));
        for (char& c : functionName)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        vyxutil_utlSafeStrcpy(library, kCallbackValueSize, libraryName.c_str());
        vyxutil_utlSafeStrcpy(function, kCallbackValueSize, functionName.c_str());
        return S_OK;
    });
}
