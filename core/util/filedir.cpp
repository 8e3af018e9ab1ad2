// core/util/filedir.cpp — folder chains, guarded recursive deletion and
// temporary folders.

#include "core/util/filedir.h"

#include "core/util/file.h"
#include "core/util/fileinternal.h"
#include "core/util/filepath.h"
#include "core/util/safestring.h"
#include "platform/entropy.h"
#include "platform/file.h"
#include "platform/find.h"
#include "platform/winerror.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace vyxutil_internal;

namespace {

constexpr std::size_t kMaxDeletablePath = 259;
// Candidates a temporary-folder search tries before it gives up.
constexpr DWORD kMaxTempDirCandidates = 4096;
// Room a temporary-folder name needs behind its base folder.
constexpr std::size_t kTempNameRoom = 8;

bool isFolder(const std::string& path)
{
    const DWORD attributes = plat::fileAttributes(path);
    return attributes != plat::kInvalidAttributes && (attributes & plat::kAttributeDirectory);
}

// Blanks become '_', and so does every character a file name cannot hold.
std::string serviceNamePart(const char* service, const char* library, DWORD thread, const char* suffix)
{
    char part[kPathBufferSize];
    std::snprintf(part, sizeof part, "%s_%s_%u%s", service ? service : "", library ? library : "", thread, suffix);
    for (char* p = part; *p; ++p)
        if (*p == ' ')
            *p = '_';
    vyxutil_fileNameNormalize(part);
    return part;
}

} // namespace

HRESULT vyxutil_fileVerifyDirectory(char* path)
{
    return verifyDirectory(path);
}

HRESULT vyxutil_fileCreatePathDirs(const char* path)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileCreatePathDirs");
        if (!path)
            return E_FAIL;
        char folderPart[kPathBufferSize];
        vyxutil_utlParseFileName(nullptr, folderPart, path);
        const std::string folder = folderPart;
        // A folder that is there already has every folder above it.
        if (!folder.empty() && isFolder(folder))
            return S_OK;

        // Server and share of a network path, and the root, are not made here.
        std::size_t at = 0;
        if (folder.size() >= 2 && isSeparator(folder[0]) && isSeparator(folder[1])) {
            at = folder.find_first_of("/\\", 2);
            at = at == std::string::npos ? folder.size() : folder.find_first_of("/\\", at + 1);
            at = at == std::string::npos ? folder.size() : at + 1;
        } else if (!folder.empty() && isSeparator(folder[0])) {
            at = 1;
        }
        for (; at <= folder.size(); ++at) {
            if (at < folder.size() && !isSeparator(folder[at]))
                continue;
            const std::string prefix = folder.substr(0, at);
            if (prefix.empty() || isSeparator(prefix.back()) || prefix.back() == ':' || isFolder(prefix))
                continue;
            if (plat::createDirectory(prefix) != 0 && !isFolder(prefix)) {
                VYX_FILE_ERROR("Failed to create directory %s", prefix.c_str());
                return E_FAIL;
            }
        }
        return S_OK;
    });
}

int vyxutil_fileValidateDeleteDir(const char* path)
{
    return guarded(0, [&]() -> int {
        const std::size_t n = path ? strnlen(path, kMaxDeletablePath + 1) : 0;
        const bool allowed = n >= 2 && n <= kMaxDeletablePath && isSeparator(path[0]) && !isSeparator(path[1]) &&
                             !std::strstr(path, "/.") && !std::strstr(path, "\\.");
        plat::tracef(fileTrace(), plat::kTraceData, allowed ? "Validation succeeded for directory %s"
                                                             : "Validation failed for directory %s",
                     path ? path : "(null)");
        return allowed ? 1 : 0;
    });
}

HRESULT vyxutil_fileDeleteAllContainedFilesAndDirs(const char* path)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileDeleteAllContainedFilesAndDirs");
        if (!vyxutil_fileValidateDeleteDir(path)) {
            plat::traceDetail(fileTrace(), "Returned error");
            return E_FAIL;
        }
        const std::string folder = trimmedCopy(path, kMaxDeletablePath);
        // What is no folder (or is gone) lists nothing: nothing to delete.
        std::vector<plat::FindData> entries;
        plat::findFiles(folder + "/*.*", &entries);
        HRESULT result = S_OK;
        auto note = [&result](HRESULT hr) {
            if (SUCCEEDED(result) && FAILED(hr))
                result = hr;
        };
        for (const plat::FindData& entry : entries) {
            if (entry.name == "." || entry.name == "..")
                continue;
            const std::string full = folder + "/" + entry.name;
            // A link is removed as a link: what it points to is not in this tree.
            const bool isTreeFolder = (entry.attributes & plat::kAttributeDirectory) &&
                                      !(entry.attributes & plat::kAttributeReparsePoint);
            if (isTreeFolder) {
                const HRESULT inner = vyxutil_fileDeleteAllContainedFilesAndDirs(full.c_str());
                note(inner);
                if (!vyxutil_fileValidateDeleteDir(full.c_str())) {
                    note(E_FAIL);
                } else if (plat::removeDirectory(full) != 0) {
                    VYX_FILE_ERROR("Failed to remove directory %s", full.c_str());
                    note(E_FAIL);
                }
            } else if (plat::deleteFile(full) != 0) {
                VYX_FILE_ERROR("Failed to delete file %s", full.c_str());
                note(E_FAIL);
            }
        }
        return result;
    });
}

HRESULT vyxutil_fileDeleteDirAndAllFiles(const char* path)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileDeleteDirAndAllFiles");
        if (!vyxutil_fileValidateDeleteDir(path)) {
            plat::traceDetail(fileTrace(), "Returned error");
            return E_FAIL;
        }
        const std::string folder = trimmedCopy(path, kMaxDeletablePath);
        if (!isFolder(folder))
            return S_OK;
        const HRESULT hr = vyxutil_fileDeleteAllContainedFilesAndDirs(folder.c_str());
        if (plat::removeDirectory(folder) != 0) {
            VYX_FILE_ERROR("Failed to remove directory %s", folder.c_str());
            return SUCCEEDED(hr) ? E_FAIL : hr;
        }
        return hr;
    });
}

HRESULT vyxutil_fileCreateUniqueTempDir(char* path, DWORD size, const char* base)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileCreateUniqueTempDir");
        if (!path || size == 0)
            return E_FAIL;
        path[0] = '\0';
        const std::string folder = (base && *base) ? std::string(base) : plat::tempFolder();
        if (folder.empty() || folder.size() + 1 > size)
            return E_FAIL;
        vyxutil_utlSafeStrcpy(path, size, folder.c_str());
        if (const HRESULT hr = vyxutil_filePathAppendTrailingDirSlash(path, size); FAILED(hr)) {
            path[0] = '\0';
            return hr;
        }
        const std::size_t length = std::strlen(path);
        if (length + kTempNameRoom + 1 > size) {
            path[0] = '\0';
            return E_FAIL;
        }

        // The base folder and those above it are made first; the new folder
        // itself is then made only where nothing is yet, open to this user
        // alone. A name someone else took first (a folder, or a link to one,
        // put there by another user) is passed over, never handed out, and
        // numbers counted from an unpredictable start leave nobody a run of
        // names to fill ahead. The lock of a name keeps two of our processes
        // off the same number.
        if (const HRESULT hr = vyxutil_fileCreatePathDirs(path); FAILED(hr)) {
            path[0] = '\0';
            return hr;
        }
        DWORD n = 0;
        if (!plat::fillRandomBytes(&n, sizeof n))
            n = static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count());
        DWORD lock = VYXUTIL_NO_LOCK;
        bool taken = false;
        for (DWORD attempt = 0; attempt < kMaxTempDirCandidates && !taken; ++attempt, ++n) {
            std::snprintf(path + length, size - length, "%x", n);
            vyxutil_fileReleaseLock(&lock);
            if (vyxutil_fileGetLockTimeout(&lock, path, 0) != S_OK)
                continue;
            const DWORD error = plat::createOwnDirectory(path);
            taken = error == plat::ERROR_SUCCESS;
            if (!taken && error != plat::ERROR_ALREADY_EXISTS) {
                vyxutil_fileReleaseLock(&lock);
                VYX_FILE_ERROR("Failed to create directory %s", path);
                path[0] = '\0';
                return E_FAIL;
            }
        }
        vyxutil_fileReleaseLock(&lock);
        if (!taken) {
            VYX_FILE_ERROR("No free temporary folder name after %u tries", kMaxTempDirCandidates);
            path[0] = '\0';
            return E_FAIL;
        }
        return S_OK;
    });
}

HRESULT vyxutil_fileCreateTempDir(char* path, DWORD size, const char* base)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileCreateTempDir");
        const HRESULT hr = vyxutil_fileCreateUniqueTempDir(path, size, base);
        plat::tracef(fileTrace(), plat::kTraceDetail, "Return: %d", hr);
        return hr;
    });
}

HRESULT vyxutil_fileGetServiceThreadWorkingDir(char* path, DWORD size, const char* service, const char* library,
                                               DWORD thread)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileGetServiceThreadWorkingDir");
        if (!path || size == 0)
            return E_FAIL;
        const std::string folder = plat::tempFolder() + serviceNamePart(service, library, thread, "");
        vyxutil_utlSafeStrcpy(path, size, folder.c_str());
        // The name is foreseeable in a folder every user shares: a folder (or
        // link) someone else put there first is not worked in.
        if (plat::makeOwnFolder(path) != plat::ERROR_SUCCESS) {
            VYX_FILE_ERROR("Failed to create directory");
            path[0] = '\0';
            return E_FAIL;
        }
        return S_OK;
    });
}

HRESULT vyxutil_fileGetServiceThreadLogFileName(char* path, const char* folder, const char* service,
                                                const char* library, DWORD thread)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileGetServiceThreadLogFileName");
        if (!path)
            return E_FAIL;
        const std::string name = std::string(folder ? folder : "") + serviceNamePart(service, library, thread, ".log");
        vyxutil_utlSafeStrcpy(path, kPathBufferSize, name.c_str());
        return S_OK;
    });
}
