// core/util/filepath.cpp — path building and splitting, module folders and
// library loading.

#include "core/util/filepath.h"

#include "core/util/fileinternal.h"
#include "core/util/file.h"
#include "core/util/safestring.h"
#include "platform/file.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

using namespace vyxutil_internal;

namespace {

// The folder of a module file name, with its trailing separator.
std::string folderOf(const std::string& file)
{
    const std::size_t slash = file.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

} // namespace

HRESULT vyxutil_fileGetModulePath(char* folder, plat::ModuleHandle module)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileGetModulePath");
        if (!folder)
            return E_FAIL;
        folder[0] = '\0';
        const std::string file = plat::moduleFileName(module);
        if (file.empty())
            return E_FAIL;
        char name[kPathBufferSize];
        char path[kPathBufferSize];
        vyxutil_utlSafeStrcpy(path, file.c_str());
        return vyxutil_utlParseFileName(name, folder, path);
    });
}

HRESULT vyxutil_fileBuildPathUsingModule(char* path, const char* fileName, plat::ModuleHandle module)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileBuildPathUsingModule");
        if (!path)
            return E_FAIL;
        const HRESULT hr = vyxutil_fileGetModulePath(path, module);
        if (FAILED(hr))
            return hr;
        vyxutil_utlSafeStrcat(path, kPathBufferSize, fileName ? fileName : "");
        return S_OK;
    });
}

HRESULT vyxutil_fileBuildPathFromFilePathAndExtension(char* path, DWORD size, const char* source,
                                                      const char* extension)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileBuildPathFromFilePathAndExtension");
        if (!path || size == 0 || !source || !*source || !extension || !*extension) {
            VYX_FILE_ERROR("Invalid arguments");
            return E_FAIL;
        }
        vyxutil_utlSafeStrcpy(path, size, source);
        if (char* dot = std::strrchr(path + lastComponent(path), '.'))
            *dot = '\0';
        if (extension[0] != '.')
            vyxutil_utlSafeStrcat(path, size, ".");
        vyxutil_utlSafeStrcat(path, size, extension);
        return S_OK;
    });
}

void vyxutil_fileNameNormalize(char* name)
{
    guardedVoid([&] {
        if (!name)
            return;
        for (char* p = name; *p; ++p)
            if (std::strchr("\\/:*?\"<>|", *p))
                *p = '_';
    });
}

plat::ModuleHandle vyxutil_fileLoadDLL(const char* name, plat::ModuleHandle module)
{
    return guarded(plat::ModuleHandle{}, [&]() -> plat::ModuleHandle {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileLoadDLL");
        if (!name || !*name)
            return {};
        if (const plat::ModuleHandle loaded = plat::loadModule(name))
            return loaded;
        if (!module)
            return {};
        const std::string beside = folderOf(plat::moduleFileName(module));
        if (beside.empty())
            return {};
        return plat::loadModule((beside + (name + lastComponent(name))).c_str());
    });
}

void vyxutil_filePathTrimTrailingDirSlash(char* path)
{
    guardedVoid([&] {
        if (path)
            trimTrailingSeparators(path);
    });
}

HRESULT vyxutil_filePathAppendTrailingDirSlash(char* path, DWORD size)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!path || !*path)
            return E_FAIL;
        const std::size_t n = std::strlen(path);
        if (isSeparator(path[n - 1]))
            return S_OK;
        if (n + 2 > size)
            return E_FAIL;
        path[n] = '/';
        path[n + 1] = '\0';
        return S_OK;
    });
}

HRESULT vyxutil_utlParseFileName(char* name, char* folder, const char* path)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_utlParseFileName");
        if (name)
            name[0] = '\0';
        if (folder)
            folder[0] = '\0';
        if (!path)
            return E_FAIL;

        std::string_view text(path, strnlen(path, kMaxPath));
        while (!text.empty() && isBlank(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && isBlank(text.back()))
            text.remove_suffix(1);
        if (text.empty())
            return S_OK;

        // Separators are written '/'; a pair of '/' is one.
        std::string p;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '/') {
                p += '/';
                if (i + 1 < text.size() && text[i + 1] == '/')
                    ++i;
            } else {
                p += text[i] == '\\' ? '/' : text[i];
            }
        }

        const std::size_t separator = p.find_last_of("/:]");
        const std::size_t afterSeparator = separator == std::string::npos ? 0 : separator + 1;
        const bool dotInLast = p.find('.', afterSeparator) != std::string::npos;
        char probe[kPathBufferSize];
        vyxutil_utlSafeStrcpy(probe, p.c_str());
        const bool wholeIsFolder = !dotInLast && verifyDirectory(probe) == S_OK;

        if (name && !wholeIsFolder)
            vyxutil_utlSafeStrcpy(name, kPathBufferSize, p.c_str() + afterSeparator);
        if (folder) {
            std::string f = wholeIsFolder ? p : p.substr(0, afterSeparator);
            if (!f.empty() && f.back() != '/')
                f += '/';
            vyxutil_utlSafeStrcpy(folder, kPathBufferSize, f.c_str());
        }
        return S_OK;
    });
}

HRESULT vyxutil_fileBuildPathSpec(char* path, DWORD size, const char* folder, const char* fileName)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileBuildPathSpec");
        if (!path || size == 0) {
            VYX_FILE_ERROR("pchFileSpec is NULL, returning error");
            return E_FAIL;
        }
        path[0] = '\0';
        if (!fileName) {
            VYX_FILE_ERROR("pchFileName is NULL, returning error");
            return E_FAIL;
        }
        const std::string base = (folder && *folder) ? std::string(folder) : plat::tempFolder();
        vyxutil_utlSafeStrcpy(path, size, base.c_str());
        if (FAILED(vyxutil_filePathAppendTrailingDirSlash(path, size))) {
            VYX_FILE_ERROR("Failed to add trailing slash to path");
            path[0] = '\0';
            return E_FAIL;
        }
        vyxutil_utlSafeStrcat(path, size, fileName);
        return S_OK;
    });
}

HRESULT vyxutil_utlGenerateUniqueFileName(char* path, DWORD size, const char* folder, const char* extension)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_utlGenerateUniqueFileName");
        if (!path || size == 0)
            return E_FAIL;
        path[0] = '\0';
        std::string dottedExtension;
        if (extension && *extension && *extension != '.')
            dottedExtension += '.';
        dottedExtension += extension ? extension : "";

        char candidate[kPathBufferSize] = {};
        for (DWORD n = static_cast<DWORD>(std::time(nullptr));; --n) {
            char leaf[kPathBufferSize];
            std::snprintf(leaf, sizeof leaf, "%08X%s", n, dottedExtension.c_str());
            if (FAILED(vyxutil_fileBuildPathSpec(candidate, sizeof candidate, folder, leaf)))
                return E_FAIL;
            if (!vyxutil_fileDoesFileExist(candidate) || n == 0)
                break;
        }
        vyxutil_utlSafeStrcpy(path, size, candidate);
        return S_OK;
    });
}
