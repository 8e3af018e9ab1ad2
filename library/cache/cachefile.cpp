// library/cache/cachefile.cpp — cache files: the 80-byte header, whole-file
// reads and writes under the file's named lock, deletes with the attached
// file, header updates on the client and removal of client cache folders.
//
// A write goes to a temporary file in the same folder that is then renamed
// over the cache file, so a reader in another process sees the old file or
// the new one, never a file half written.

#include "library/cache/cacheinternal.h"

#include "core/util/file.h"
#include "core/util/filedir.h"
#include "platform/bytearray.h"
#include "platform/file.h"
#include "platform/filestamp.h"
#include "platform/find.h"
#include "platform/winerror.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

using namespace vyxcache;

namespace {

HRESULT win32(DWORD error) { return plat::hresultFromWin32(error); }

DWORD versionWordOf(LONG payloadVersion)
{
    return kCacheFileFormat | (static_cast<DWORD>(payloadVersion) & 0xFFFFu);
}

// Reads and checks the header at the file's current position.
HRESULT readHeader(CacheFileHeader* header, DWORD expectedVersion, const DWORD* expectedLength, plat::File& file)
{
    std::size_t done = 0;
    if (const DWORD error = file.read(header, sizeof *header, &done); error != 0)
        return win32(error);
    if (done < sizeof *header)
        return VYXCACHE_E_HEADER_SIZE;
    if (std::memcmp(header->magic, kCacheFileMagic, sizeof kCacheFileMagic) != 0)
        return VYXCACHE_E_MAGIC;
    if (header->formatVersion != kCacheFileFormat)
        return VYXCACHE_E_FORMAT;
    if (header->headerSize != kCacheFileHeaderSize)
        return VYXCACHE_E_HEADER_SIZE;
    if (header->flags & kCacheFlagPlaceholder)
        return S_OK;   // a placeholder stands for any content
    if (expectedVersion != 0 && header->versionWord != expectedVersion)
        return VYXCACHE_E_VERSION;
    if (expectedLength && *expectedLength != 0 && header->payloadLength != *expectedLength)
        return VYXCACHE_E_LENGTH;
    return S_OK;
}

// Reads exactly length payload bytes into a new byte array; the variant is
// cleared on any failure. A length beyond what the file holds is short data
// and allocates nothing.
HRESULT readPayload(VARIANT* variant, DWORD length, plat::File& file)
{
    plat::VariantClear(variant);
    std::uint64_t size = 0;
    if (const DWORD error = file.size(&size); error != 0)
        return win32(error);
    if (size < kCacheFileHeaderSize || size - kCacheFileHeaderSize < length)
        return VYXCACHE_E_SHORT_DATA;
    std::vector<BYTE> bytes(length);
    std::size_t total = 0;
    while (total < length) {
        std::size_t done = 0;
        if (const DWORD error = file.read(bytes.data() + total, length - total, &done); error != 0)
            return win32(error);
        if (done == 0)
            return VYXCACHE_E_SHORT_DATA;
        total += done;
    }
    return plat::replaceWithByteArray(variant, bytes.data(), bytes.size());
}

// The stem that names the attached file of a cache file: its name without
// the leading kind digits, the separator and the extension ("0e_report.dat"
// gives "report"); empty when nothing is left.
std::string attachedStem(const std::string& cacheFileName)
{
    std::size_t i = 0;
    while (i < cacheFileName.size() && std::isxdigit(static_cast<unsigned char>(cacheFileName[i])))
        ++i;
    if (i >= cacheFileName.size())
        return {};
    std::string rest = cacheFileName.substr(i + 1);
    if (const std::size_t dot = rest.find_last_of('.'); dot != std::string::npos)
        rest.erase(dot);
    return rest;
}

} // namespace

namespace vyxcache {

// The attached file beside a cache file: the file whose name is exactly the
// stem followed by one extension. A wildcard "stem.*" would also take
// "stem.v2.zip", the attached file of the object "stem.v2".
std::string findAttachedFile(const std::string& cacheFilePath)
{
    const std::string folder = folderOf(cacheFilePath);
    const std::string stem = attachedStem(fileNameOf(cacheFilePath));
    if (stem.empty())
        return {};
    std::vector<plat::FindData> found;
    if (plat::findFiles(folder + stem + ".*", &found) != 0)
        return {};
    for (const plat::FindData& entry : found) {
        if (entry.attributes & plat::kAttributeDirectory)
            continue;
        const std::size_t dot = entry.name.find_last_of('.');
        if (dot != std::string::npos && equalsIgnoringCase(entry.name.substr(0, dot), stem))
            return folder + entry.name;
    }
    return {};
}

HRESULT readCacheHeader(CacheFileHeader* header, const std::string& path)
{
    plat::File file;
    if (const DWORD error = file.open(path, plat::File::kRead, plat::File::kShareRead,
                                      plat::File::Disposition::kOpenExisting);
        error != 0)
        return win32(error);
    return readHeader(header, 0, nullptr, file);
}

} // namespace vyxcache

void vyxcache_fileCacheFileHdrInitialize(CacheFileHeader* header, LONG payloadVersion, DWORD payloadLength,
                                         const ClientCheck* check, int flagBit0, int attachedFile)
{
    if (!header)
        return;
    std::memset(header, 0, sizeof *header);
    std::memcpy(header->magic, kCacheFileMagic, sizeof kCacheFileMagic);
    header->formatVersion = kCacheFileFormat;
    header->headerSize = kCacheFileHeaderSize;
    header->writeTime = nowSeconds();
    header->versionWord = versionWordOf(payloadVersion);
    header->payloadLength = payloadLength;
    if (check)
        header->check = *check;
    (void)flagBit0;   // always written 0
    if (attachedFile)
        header->flags |= kCacheFlagAttachedFile;
}

namespace {

// Reads the whole file under its named lock; stamp (may be null) is what the
// opened file was as it was read.
HRESULT readCacheFileLocked(VARIANT* variant, CacheFileHeader* header, const char* path, plat::FileStamp* stamp)
{
    CacheFileHeader local{};
    CacheFileHeader* target = header ? header : &local;
    PathLock lock(path);
    if (!lock.held())
        return VYXCACHE_E_LOCK;
    plat::File file;
    if (const DWORD error = file.open(path, plat::File::kRead, plat::File::kShareRead,
                                      plat::File::Disposition::kOpenExisting);
        error != 0)
        return win32(error);
    if (stamp)
        if (const DWORD error = plat::descriptorStamp(file.descriptor(), stamp); error != 0)
            return win32(error);
    HRESULT hr = readHeader(target, 0, nullptr, file);
    if (hr == S_OK && variant)
        hr = readPayload(variant, target->payloadLength, file);
    return hr;
}

// The cache files read through the client read, kept with the stamp the
// file had: a server's command reads the same few configuration files for
// every document it handles, and each read would take the file's named lock
// and read it whole again. A file that has not settled is read every time.
// A header read alone (a placeholder's, say, whose content is never read) is
// kept without its payload.
struct KeptCacheFile {
    plat::FileStamp stamp;
    CacheFileHeader header{};
    std::vector<BYTE> payload;
    bool whole = true;   // false: the header only
};

constexpr std::size_t kKeptCacheFilesMax = 256;
constexpr std::size_t kKeptCacheFileBytesMax = 1u << 20;

std::mutex keptCacheFilesMutex;

std::unordered_map<std::string, KeptCacheFile>& keptCacheFiles()
{
    static auto* kept = new std::unordered_map<std::string, KeptCacheFile>;   // left to the process's end
    return *kept;
}

} // namespace

HRESULT vyxcache_fileCacheFileRead(VARIANT* variant, CacheFileHeader* header, const char* path)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!path)
            return E_POINTER;
        return readCacheFileLocked(variant, header, path, nullptr);
    });
}

namespace vyxcache {

HRESULT readCacheFileKept(VARIANT* variant, CacheFileHeader* header, const std::string& path)
{
    CacheFileHeader local{};
    if (!header)
        header = &local;
    plat::FileStamp current;
    if (const DWORD error = plat::fileStamp(path, &current); error != 0)
        return win32(error);
    {
        const std::lock_guard<std::mutex> hold(keptCacheFilesMutex);
        const auto kept = keptCacheFiles().find(path);
        if (kept != keptCacheFiles().end() && kept->second.whole && kept->second.stamp == current) {
            *header = kept->second.header;
            return plat::replaceWithByteArray(variant, kept->second.payload.data(), kept->second.payload.size());
        }
    }
    plat::FileStamp read;
    const HRESULT hr = readCacheFileLocked(variant, header, path.c_str(), &read);
    const std::lock_guard<std::mutex> hold(keptCacheFilesMutex);
    auto& kept = keptCacheFiles();
    kept.erase(path);
    if (hr != S_OK || !plat::fileStampSettled(read, now()) || !plat::isByteArray(variant))
        return hr;
    const std::span<const BYTE> payload = plat::bytesOf(variant);
    if (payload.size() > kKeptCacheFileBytesMax)
        return hr;
    if (kept.size() >= kKeptCacheFilesMax)
        kept.clear();
    kept.emplace(path, KeptCacheFile{read, *header, std::vector<BYTE>(payload.begin(), payload.end())});
    return hr;
}

HRESULT readCacheHeaderKept(CacheFileHeader* header, const std::string& path)
{
    plat::FileStamp current;
    if (plat::fileStamp(path, &current) != 0)
        return readCacheHeader(header, path);
    {
        const std::lock_guard<std::mutex> hold(keptCacheFilesMutex);
        const auto kept = keptCacheFiles().find(path);
        if (kept != keptCacheFiles().end() && kept->second.stamp == current) {
            *header = kept->second.header;
            return S_OK;
        }
    }
    const HRESULT hr = readCacheHeader(header, path);
    // Kept only when the file was as it is now all through the read.
    plat::FileStamp after;
    if (hr != S_OK || plat::fileStamp(path, &after) != 0 || !(after == current) ||
        !plat::fileStampSettled(current, now()))
        return hr;
    const std::lock_guard<std::mutex> hold(keptCacheFilesMutex);
    auto& kept = keptCacheFiles();
    if (kept.size() >= kKeptCacheFilesMax)
        kept.clear();
    kept.insert_or_assign(path, KeptCacheFile{current, *header, {}, false});
    return hr;
}

} // namespace vyxcache

HRESULT vyxcache_fileCacheFileWrite(const char* path, const VARIANT* variant, LONG payloadVersion,
                                    const ClientCheck* check, DWORD unused, int attachedFile)
{
    (void)unused;
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!variant || !check)
            return E_POINTER;
        if (!path || !*path)
            return E_INVALIDARG;
        if (!plat::isByteArray(variant))
            return VYXCACHE_E_LENGTH;
        const std::span<const BYTE> payload = plat::bytesOf(variant);
        const DWORD length = static_cast<DWORD>(payload.size());

        PathLock lock(path);
        if (!lock.held())
            return VYXCACHE_E_LOCK;
        CacheFileHeader header{};
        vyxcache_fileCacheFileHdrInitialize(&header, payloadVersion, length, check, 0, attachedFile);

        // An unchanged file keeps its write time: clients asking whether
        // their copy is current are not sent the same content again.
        {
            plat::File old;
            CacheFileHeader existing{};
            if (old.open(path, plat::File::kRead, plat::File::kShareRead, plat::File::Disposition::kOpenExisting) == 0 &&
                readHeader(&existing, header.versionWord, nullptr, old) == S_OK) {
                existing.reserved1 = header.reserved1;
                existing.writeTime = header.writeTime;
                existing.lastCheckTime = header.lastCheckTime;
                plat::Variant oldPayload;
                if (std::memcmp(&existing, &header, sizeof header) == 0 &&
                    readPayload(&oldPayload, length, old) == S_OK) {
                    const std::span<const BYTE> before = plat::bytesOf(&oldPayload);
                    if (before.size() == payload.size() &&
                        (payload.empty() || std::memcmp(before.data(), payload.data(), payload.size()) == 0))
                        return S_OK;
                }
            }
        }

        std::string temporary;
        const std::string folder = folderOf(path);
        DWORD error = plat::createTempFile(folder, "vyx", &temporary);
        if (error == plat::ERROR_PATH_NOT_FOUND || error == plat::ERROR_FILE_NOT_FOUND) {
            vyxutil_fileCreatePathDirs(path);
            error = plat::createTempFile(folder, "vyx", &temporary);
        }
        if (error != 0)
            return win32(error);
        HRESULT hr = S_OK;
        {
            plat::File file;
            error = file.open(temporary, plat::File::kRead | plat::File::kWrite, plat::File::kShareNone,
                              plat::File::Disposition::kCreateAlways);
            if (error == 0)
                error = file.write(&header, sizeof header);
            if (error == 0 && !payload.empty())
                error = file.write(payload.data(), payload.size());
            if (error != 0)
                hr = win32(error);
        }
        if (hr == S_OK && std::rename(plat::nativePath(temporary).c_str(), plat::nativePath(path).c_str()) != 0)
            hr = win32(plat::errorFromErrno(errno));
        if (hr != S_OK)
            plat::deleteFile(temporary);
        return hr;
    });
}

HRESULT vyxcache_fileServerCacheFileWrite(const VARIANT* variant, LONG payloadVersion, const ClientCheck* check,
                                          const char* relative, DWORD unused, int attachedFile)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        char path[1024];
        if (const HRESULT hr = vyxcache_fileServerCacheFileBuildPath(path, sizeof path, relative); hr != S_OK)
            return hr;
        return vyxcache_fileCacheFileWrite(path, variant, payloadVersion, check, unused, attachedFile);
    });
}

HRESULT vyxcache_fileClientCacheFileWrite(const VARIANT* variant, LONG payloadVersion, const ClientCheck* check,
                                          const char* relative, const char* cacheServer, DWORD unused)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        char path[1024];
        if (const HRESULT hr = vyxcache_fileClientCacheFileBuildPath(path, sizeof path, relative, cacheServer);
            hr != S_OK)
            return hr;
        return vyxcache_fileCacheFileWrite(path, variant, payloadVersion, check, unused, 0);
    });
}

HRESULT vyxcache_fileCacheFileDelete(const char* path)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!path)
            return E_POINTER;
        CacheFileHeader header{};
        if (readCacheHeader(&header, path) != S_OK)
            header.flags = 0;   // an unreadable file has no attached file
        PathLock lock(path);
        if (!lock.held())
            return VYXCACHE_E_LOCK;
        if (const DWORD error = plat::deleteFile(path); error != 0)
            return win32(error);
        if (!(header.flags & kCacheFlagAttachedFile))
            return S_OK;
        const std::string attached = findAttachedFile(path);
        if (attached.empty())
            return S_OK;
        PathLock attachedLock(attached);
        if (!attachedLock.held())
            return VYXCACHE_E_LOCK;
        return win32(plat::deleteFile(attached));
    });
}

int vyxcache_fileFindAttachedFile(char* path, DWORD size, const char* cacheFilePath)
{
    return guarded(0, [&] {
        if (!cacheFilePath)
            return 0;
        const std::string attached = findAttachedFile(cacheFilePath);
        return !attached.empty() && copyOut(path, size, attached) ? 1 : 0;
    });
}

HRESULT vyxcache_fileClientCacheFileHdrGet(CacheFileHeader* header, const char* path)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!header || !path)
            return E_POINTER;
        return readCacheHeader(header, path);
    });
}

HRESULT vyxcache_fileClientCacheFileHdrUpdate(CacheFileHeader* header, const char* path)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!header || !path)
            return E_POINTER;
        header->lastCheckTime = nowSeconds();
        if (header->check.mode == 2) {
            header->check.dwParameter = 0;
            char library[261];
            vyxcache_dirGetLibFromCachePath(library, sizeof library, path);
            DWORD session = 0;
            if (vyxcache_clientGetLibrarySessionId(&session, library) == 0)
                header->check.dwParameter = session;
        }
        plat::File file;
        if (fileExists(path)) {
            if (const DWORD error = file.open(path, plat::File::kRead | plat::File::kWrite, plat::File::kShareNone,
                                              plat::File::Disposition::kOpenExisting);
                error != 0)
                return win32(error);
            FILETIME creation{}, access{}, write{};
            file.times(&creation, &access, &write);
            DWORD error = file.write(header, sizeof *header);
            file.setTimes(&creation, &access, &write);
            return error == 0 ? S_OK : win32(error);
        }
        DWORD error = file.open(path, plat::File::kRead | plat::File::kWrite, plat::File::kShareNone,
                                plat::File::Disposition::kCreateAlways);
        if (error == plat::ERROR_PATH_NOT_FOUND || error == plat::ERROR_FILE_NOT_FOUND) {
            vyxutil_fileCreatePathDirs(path);
            error = file.open(path, plat::File::kRead | plat::File::kWrite, plat::File::kShareNone,
                              plat::File::Disposition::kCreateAlways);
        }
        if (error == 0)
            error = file.write(header, sizeof *header);
        return error == 0 ? S_OK : win32(error);
    });
}

namespace {

int removeClientFolder(const std::string& relative)
{
    char root[1024];
    if (!plat::isConfinedRelativePath(relative) || !vyxcache_fileClientGetRootPath(root, sizeof root))
        return 0;
    const std::string folder = std::string(root) + lowerCased(relative);
    if (holdsParentStep(folder))
        return 0;
    std::string trimmed = folder;
    while (!trimmed.empty() && (trimmed.back() == '/' || trimmed.back() == '\\'))
        trimmed.pop_back();
    return vyxutil_fileDeleteDirAndAllFiles(trimmed.c_str()) == S_OK ? 1 : 0;
}

} // namespace

int vyxcache_fileClientCacheFilesDeleteAll()
{
    return guarded(0, [] { return removeClientFolder("cache/"); });
}

int vyxcache_fileClientLibraryCacheFilesDeleteAll(const char* library, const char* cacheServer)
{
    return guarded(0, [&] {
        // Without a library name the folder would be that of every library.
        if (empty(library))
            return 0;
        const std::string server = cacheServer && *cacheServer ? std::string(cacheServer) + "/" : std::string();
        return removeClientFolder("cache/" + server + "libs/" + library);
    });
}
