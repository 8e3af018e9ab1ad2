// library/cache/cacheinternal.h — the inner layer of QanCache: roots and
// full paths, relative cache names, cache file operations and the file-level
// steps of the client cache. Not exported; the exported operations of
// vyxcache.h are built on them.
#pragma once

#include "library/cache/vyxcache.h"

#include "core/util/guarded.h"
#include "platform/tracelog.h"

#include <ctime>
#include <string>

#define VYXCACHE_INTERNAL extern "C"

VYXCACHE_INTERNAL int vyxcache_fileClientGetRootPath(char* path, DWORD size);

VYXCACHE_INTERNAL int vyxcache_fileServerGetRootPath(char* path, DWORD size);

// The client cache folder of one cache server (no server level for an empty name).
VYXCACHE_INTERNAL int vyxcache_fileClientGetCachePath(char* path, DWORD size, const char* cacheServer);

VYXCACHE_INTERNAL int vyxcache_fileServerCacheBuildPath(char* path, DWORD size);

// "cache/" + server + "/" + relative name, lower-cased; 0 for a parent step.
VYXCACHE_INTERNAL int vyxcache_fileCacheFileBuildPath(char* path, DWORD size, const char* relative, const char* cacheServer);

// Full paths: S_OK, VYXCACHE_E_PATH or VYXCACHE_E_PARENT_STEP.
VYXCACHE_INTERNAL HRESULT vyxcache_fileServerCacheFileBuildPath(char* path, DWORD size, const char* relative);

VYXCACHE_INTERNAL HRESULT vyxcache_fileClientCacheFileBuildPath(char* path, DWORD size, const char* relative,
                                                           const char* cacheServer);

VYXCACHE_INTERNAL int vyxcache_fileUserPrefsFileBuildPath(char* path, DWORD size, const char* relative,
                                                     const char* cacheServer);

VYXCACHE_INTERNAL HRESULT vyxcache_fileClientUserPrefsFileBuildPath(char* path, DWORD size, const char* relative,
                                                               const char* cacheServer);

VYXCACHE_INTERNAL int vyxcache_dirGetLibListPath(char* name, DWORD size, const char* listName);

VYXCACHE_INTERNAL int vyxcache_dirGetLibDir(char* name, DWORD size, const char* library);

// 0, the kind-lookup error, or VYXCACHE_E_PATH when the name does not fit.
VYXCACHE_INTERNAL HRESULT vyxcache_dirGetObjectListPath(char* name, DWORD size, const char* library, LONG kind,
                                                   const char* listName);

VYXCACHE_INTERNAL HRESULT vyxcache_dirGetObjectPath(char* name, DWORD size, const char* library, LONG kind,
                                               const char* objectName);

VYXCACHE_INTERNAL void vyxcache_dirGetCfgLinksNodeDir(char* name, DWORD size, LONG kind);

VYXCACHE_INTERNAL void vyxcache_dirGetCfgLinksNameDir(char* name, DWORD size, LONG kind, const char* objectName);

VYXCACHE_INTERNAL HRESULT vyxcache_dirGetCfgLinksListPath(char* name, DWORD size, const char* library, const DmObj* link,
                                                     LONG targetKind, const char* targetName);

VYXCACHE_INTERNAL HRESULT vyxcache_dirGetLibraryCachePurgeCfgFilePath(char* name, DWORD size, const char* library);

// descriptor: the desktop's folder record (library-folder bit 0 of byte 0,
// folder text at 8, library type at 344, sub-type at 348, repository id at
// 352, name at 492). The buffer is left as it was when no name applies.
VYXCACHE_INTERNAL HRESULT vyxcache_dirGetDesktopFolderListPath(char* name, DWORD size, const char* library,
                                                          const void* descriptor);

VYXCACHE_INTERNAL void vyxcache_dirGetLibFromCachePath(char* library, DWORD size, const char* path);

VYXCACHE_INTERNAL void vyxcache_fileCacheFileHdrInitialize(CacheFileHeader* header, LONG payloadVersion,
                                                      DWORD payloadLength, const ClientCheck* check, int flagBit0,
                                                      int attachedFile);

// Writes header and payload unless the file holds them already.
VYXCACHE_INTERNAL HRESULT vyxcache_fileCacheFileWrite(const char* path, const VARIANT* variant, LONG payloadVersion,
                                                 const ClientCheck* check, DWORD unused, int attachedFile);

VYXCACHE_INTERNAL HRESULT vyxcache_fileServerCacheFileWrite(const VARIANT* variant, LONG payloadVersion,
                                                       const ClientCheck* check, const char* relative,
                                                       DWORD unused, int attachedFile);

VYXCACHE_INTERNAL HRESULT vyxcache_fileClientCacheFileWrite(const VARIANT* variant, LONG payloadVersion,
                                                       const ClientCheck* check, const char* relative,
                                                       const char* cacheServer, DWORD unused);

// 0, the deletion's Windows error as an HRESULT, or VYXCACHE_E_LOCK.
VYXCACHE_INTERNAL HRESULT vyxcache_fileCacheFileDelete(const char* path);

VYXCACHE_INTERNAL HRESULT vyxcache_fileClientCacheFileHdrGet(CacheFileHeader* header, const char* path);

// Stamps the last check time (and the session id of a mode-2 file) and
// writes the header over the file's first 80 bytes, keeping its times.
VYXCACHE_INTERNAL HRESULT vyxcache_fileClientCacheFileHdrUpdate(CacheFileHeader* header, const char* path);

VYXCACHE_INTERNAL int vyxcache_fileClientCacheFilesDeleteAll();

VYXCACHE_INTERNAL int vyxcache_fileClientLibraryCacheFilesDeleteAll(const char* library, const char* cacheServer);

VYXCACHE_INTERNAL HRESULT vyxcache_fileCreateCacheObject(IVyxDmsCache** cache, const char* cacheMachine,
                                                    const char* soapUrl);

VYXCACHE_INTERNAL HRESULT vyxcache_fileClientCacheFileGet(const char* relative, const char* localPath, IVyxDmsCache* cache,
                                                     const char* cacheMachine, const char* soapUrl);

VYXCACHE_INTERNAL HRESULT vyxcache_fileClientCacheFileUpdate(const char* relative, const char* localPath,
                                                        const char* cacheMachine, const char* soapUrl);

VYXCACHE_INTERNAL HRESULT vyxcache_fileClientCacheFileRead(VARIANT* variant, DWORD expectedVersion, DWORD* payloadLength,
                                                      char* localPath, DWORD localPathSize, const char* relative,
                                                      const char* library, const char* cacheMachine,
                                                      const char* soapUrl, LONG readMode);

VYXCACHE_INTERNAL HRESULT vyxcache_fileClientCacheFileUpdateServer(const char* relative, const char* localPath,
                                                              const char* cacheMachine, const char* soapUrl);

// ---- helpers shared by the modules of the library -----------------------------------

namespace vyxcache {

// The trace logs of the file, client and server layers and of the reads.
QanTraceLog& fileTrace() noexcept;
QanTraceLog& clientTrace() noexcept;
QanTraceLog& serverTrace() noexcept;

// Runs an exported function's body; nothing thrown leaves it.
using vyxutil_internal::guarded;

// A cache file read whole, as vyxcache_fileCacheFileRead reads it, or as it
// was last read while the file is as it was then (same stamp, settled).
HRESULT readCacheFileKept(VARIANT* variant, CacheFileHeader* header, const std::string& path);
// A cache file's header as readCacheHeader reads it, or as it was kept by
// either kept read while the file is as it was then.
HRESULT readCacheHeaderKept(CacheFileHeader* header, const std::string& path);

// The folder that stands for the module's folder (the data home), with a
// trailing '/'.
std::string moduleFolder();
// ASCII letters lower-cased; the bytes of multi-byte characters are left alone.
std::string lowerCased(std::string text);
inline bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && lowerCased(a) == lowerCased(b);
}
// Whether a text is missing or has no characters.
inline bool empty(const char* text) { return !text || !*text; }
// True when the text holds a parent step in either separator form.
bool holdsParentStep(const std::string& text);
// Copies text into a buffer of size bytes: false (buffer untouched) when it
// does not fit.
bool copyOut(char* buffer, DWORD size, const std::string& text);
// The folder part of a path, with its trailing separator ("" when none).
std::string folderOf(const std::string& path);
// The file name part of a path.
std::string fileNameOf(const std::string& path);
// What the name of a cache file of one object of the kind begins with.
std::string fileKindPrefix(LONG kind);
// The current time; a test may fix it (0 lets the real clock run again).
std::time_t now();
void setClockForTesting(std::time_t fixed);
// Seconds since 1970 as the header's 32-bit word.
DWORD nowSeconds();
// Whether a file (not a folder) exists at the path.
bool fileExists(const std::string& path);
bool folderExists(const std::string& path);

// Name fields of the cached records, and the prefix of a property's value
// list file.
inline constexpr std::size_t kNameSize = 65;
inline constexpr const char* kPropertyValueListPrefix = "{lp}_";

// The entries of a list of fixed-size records, and how many it holds.
template <class Entry>
Entry* entriesOf(const utlVyxList* list)
{
    return list ? static_cast<Entry*>(list->pArray.get()) : nullptr;
}
inline DWORD countOf(const utlVyxList* list) { return list && list->pArray.get() ? list->dwNumInList : 0; }

// Holds the named lock of a path for the life of the object.
class PathLock {
public:
    explicit PathLock(const std::string& path);
    ~PathLock();
    PathLock(const PathLock&) = delete;
    PathLock& operator=(const PathLock&) = delete;
    bool held() const { return held_; }

private:
    DWORD lock_;
    bool held_;
};

} // namespace vyxcache

#define VYXCACHE_FILE_ERROR(text) QAN_TRACE_ERROR(::vyxcache::fileTrace(), (text))
#define VYXCACHE_CLIENT_ERROR(text) QAN_TRACE_ERROR(::vyxcache::clientTrace(), (text))
#define VYXCACHE_SERVER_ERROR(text) QAN_TRACE_ERROR(::vyxcache::serverTrace(), (text))

namespace vyxcache {

// Pieces of the configuration-link names.
std::string linkNodePart(LONG kind);                         // "/<kk>_<cache name>", or "" for an unknown kind
std::string linkNameDir(LONG kind, const char* objectName);  // "<kk>_<normalised name>"
std::string cfgLinksListName(const char* library, const DmObj* link, LONG targetKind, const char* targetName);
// The folder text (offset 8) of the desktop's folder record.
std::string desktopFolderText(const void* descriptor);

} // namespace vyxcache

namespace vyxcache {

// The attached file of a cache file, or "" when it has none on disk.
std::string findAttachedFile(const std::string& cacheFilePath);
// The header of a file, read without its lock and checked without expectations.
HRESULT readCacheHeader(CacheFileHeader* header, const std::string& path);

} // namespace vyxcache
