// library/cache/cacheclient.cpp — the client side of the cache: local copies
// of the cache server's files, checked and refreshed as their client check
// records ask, placeholders for files the server does not have, files sent
// back to the server, and purges.
//
// The cache server is reached only through COM: the cache manager created on
// the cache server machine, or the in-process cache SOAP client when the
// library names a SOAP URL; files arrive through the transfer component.

#include "library/cache/cacheinternal.h"

#include "core/objects/variants/purgecfg.h"
#include "core/util/cperm.h"
#include "core/util/filedir.h"
#include "platform/bytearray.h"
#include "platform/com.h"
#include "platform/errorinfo.h"
#include "platform/file.h"
#include "platform/winerror.h"
#include "interfaces/vyxdms.h"
#include "interfaces/vyxtransfer.h"

#include <cstring>
#include <vector>

using namespace vyxcache;

namespace {

// A placeholder is trusted for this long at most, even while the library's
// cache session stays the same: one "not found" (a server pass that had not
// written the file yet) must not hide the file from a long-running client
// until its next login.
constexpr DWORD kPlaceholderRetrySeconds = 600;

// Releases an interface at the end of the scope.
template <class Interface>
class ComRef {
public:
    ComRef() = default;
    ~ComRef()
    {
        if (p_)
            p_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    Interface* get() const { return p_; }
    Interface* operator->() const { return p_; }
    Interface** out() { return &p_; }
    void** outVoid() { return reinterpret_cast<void**>(&p_); }

private:
    Interface* p_ = nullptr;
};

HRESULT notFoundAsNotAvailable(HRESULT hr)
{
    if (hr == plat::hresultFromWin32(plat::ERROR_FILE_NOT_FOUND) ||
        hr == plat::hresultFromWin32(plat::ERROR_PATH_NOT_FOUND))
        return VYXCACHE_E_NOT_AVAILABLE;
    return hr;
}

// Whether a read result says the file itself is damaged (cut short or not a
// cache file), as opposed to the file being busy or missing.
bool isDamage(HRESULT hr)
{
    return hr == VYXCACHE_E_MAGIC || hr == VYXCACHE_E_FORMAT || hr == VYXCACHE_E_HEADER_SIZE ||
           hr == VYXCACHE_E_SHORT_DATA;
}

// Turns the local copy into a placeholder: the server does not have the file.
void writePlaceholder(const char* localPath)
{
    CacheFileHeader header{};
    const ClientCheck newSession{0, 2, 0};
    vyxcache_fileCacheFileHdrInitialize(&header, 0, 0, &newSession, 0, 0);
    header.flags |= kCacheFlagPlaceholder;
    vyxcache_fileCacheFileDelete(localPath);
    vyxcache_fileClientCacheFileHdrUpdate(&header, localPath);
}

// Steps 1 to 6 of an update; 0x80044C06 from any of them makes a placeholder.
HRESULT updateLocalCopy(const char* relative, const char* localPath, const char* cacheMachine, const char* soapUrl,
                        bool* placeholderHit)
{
    CacheFileHeader header{};
    bool exists = fileExists(localPath);
    bool placeholder = false;
    if (exists) {
        // A copy read before and unchanged since is not opened again to be
        // checked: the command reads the same few for every document.
        const HRESULT read = readCacheHeaderKept(&header, localPath);
        if (isDamage(read))
            exists = false;   // a damaged copy is fetched anew, not kept failing every read
        else if (read != S_OK)
            return read;
    }
    if (exists) {
        char library[261];
        vyxcache_dirGetLibFromCachePath(library, sizeof library, relative);
        int due = vyxcache_clientCheckForUpdate(&header.check, header.lastCheckTime, header.check.dwParameter,
                                                library);
        placeholder = (header.flags & kCacheFlagPlaceholder) != 0;
        if (placeholder && header.lastCheckTime + kPlaceholderRetrySeconds < nowSeconds())
            due = 1;
        if (!due) {
            *placeholderHit = placeholder;
            return placeholder ? VYXCACHE_E_NOT_AVAILABLE : S_OK;
        }
    }
    // The cache service forwards to the cache machine it is told: without
    // one there is no cache to ask (its client could only refuse with
    // E_INVALIDARG), and the caller reads the library instead. A copy held
    // here stays as it is.
    if (!empty(soapUrl) && empty(cacheMachine))
        return exists && !placeholder ? E_INVALIDARG : VYXCACHE_E_NOT_AVAILABLE;
    ComRef<IVyxDmsCache> cache;
    if (const HRESULT hr = vyxcache_fileCreateCacheObject(cache.out(), cacheMachine, soapUrl); FAILED(hr))
        return hr;
    bool current = false;
    // A placeholder has no content to be current: its write time may equal
    // the server file's only by chance.
    if (exists && !placeholder) {
        VARIANT_BOOL answer = VARIANT_FALSE;
        const plat::Bstr name = plat::Bstr::fromUtf8(relative);
        if (const HRESULT hr = cache->IsCacheFileCurrent(name.get(), static_cast<LONG>(header.writeTime), &answer);
            FAILED(hr))
            return hr;
        current = answer == VARIANT_TRUE;
    }
    if (!current) {
        if (const HRESULT hr = vyxcache_fileClientCacheFileGet(relative, localPath, cache.get(), cacheMachine, soapUrl);
            FAILED(hr))
            return hr;
        if (const HRESULT hr = readCacheHeader(&header, localPath); hr != S_OK)
            return hr;
    }
    return vyxcache_fileClientCacheFileHdrUpdate(&header, localPath);
}

} // namespace

HRESULT vyxcache_fileCreateCacheObject(IVyxDmsCache** cache, const char* cacheMachine, const char* soapUrl)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!cache)
            return E_POINTER;
        *cache = nullptr;
        if (!empty(soapUrl)) {
            IVyxDmsCache* created = nullptr;
            HRESULT hr = plat::CoCreateInstance(CLSID_QanCacheSoapClient, nullptr, plat::CLSCTX_INPROC_SERVER,
                                                IID_IVyxDmsCache, reinterpret_cast<void**>(&created));
            if (FAILED(hr)) {
                VYXCACHE_CLIENT_ERROR("CoCreateInstance call failed");
                return hr;
            }
            IQanCacheSoapClient* setup = nullptr;
            hr = created->QueryInterface(IID_IQanCacheSoapClient, reinterpret_cast<void**>(&setup));
            if (SUCCEEDED(hr)) {
                const plat::Bstr machine = plat::Bstr::fromUtf8(cacheMachine ? cacheMachine : "");
                const plat::Bstr url = plat::Bstr::fromUtf8(soapUrl);
                hr = setup->Initialize(machine.get(), url.get());
                setup->Release();
            }
            if (FAILED(hr)) {
                created->Release();
                return hr;
            }
            *cache = created;
            return S_OK;
        }
        MULTI_QI wanted{&IID_IVyxDmsCache, nullptr, S_OK};
        const HRESULT hr = vyxutil_cpermCreateRemoteInstanceAnonymous(&CLSID_VyxDmsCache, cacheMachine, 1, &wanted);
        if (FAILED(hr))
            return hr;
        // The entry holds the interface asked for, as an IUnknown pointer.
        *cache = reinterpret_cast<IVyxDmsCache*>(wanted.pItf);
        return S_OK;
    });
}

HRESULT vyxcache_fileClientCacheFileGet(const char* relative, const char* localPath, IVyxDmsCache* cache,
                                        const char* cacheMachine, const char* soapUrl)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!relative || !localPath)
            return E_POINTER;
        ComRef<IVyxDmsCache> created;
        if (!cache) {
            if (empty(cacheMachine))
                return E_FAIL;
            if (const HRESULT hr = vyxcache_fileCreateCacheObject(created.out(), cacheMachine, soapUrl); FAILED(hr))
                return hr;
            cache = created.get();
        }
        ComRef<IVyxDmsTransferMulti> serverTransfer;
        const plat::Bstr name = plat::Bstr::fromUtf8(relative);
        if (const HRESULT hr = cache->GetCacheFile(name.get(), serverTransfer.out()); FAILED(hr))
            return notFoundAsNotAvailable(hr);
        if (!serverTransfer.get())
            return VYXCACHE_E_NOT_AVAILABLE;
        vyxutil_cpermSetIdentityOnInterfaceAndProxyToAnonymous(serverTransfer.get());
        ComRef<IVyxDmsTransferMulti> localTransfer;
        if (const HRESULT hr = plat::CoCreateInstance(CLSID_VyxDmsTransferMulti, nullptr, plat::CLSCTX_INPROC_SERVER,
                                                      IID_IVyxDmsTransferMulti, localTransfer.outVoid());
            FAILED(hr)) {
            VYXCACHE_CLIENT_ERROR("CoCreateInstance call failed");
            return hr;
        }
        vyxutil_fileCreatePathDirs(localPath);
        const plat::Bstr folder = plat::Bstr::fromUtf8(folderOf(localPath));
        return notFoundAsNotAvailable(localTransfer->DownloadFiles(serverTransfer.get(), folder.get()));
    });
}

HRESULT vyxcache_fileClientCacheFileUpdate(const char* relative, const char* localPath, const char* cacheMachine,
                                           const char* soapUrl)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!relative || !localPath)
            return E_POINTER;
        bool placeholderHit = false;
        const HRESULT hr = updateLocalCopy(relative, localPath, cacheMachine, soapUrl, &placeholderHit);
        if (hr == VYXCACHE_E_NOT_AVAILABLE && !placeholderHit)
            writePlaceholder(localPath);
        return hr;
    });
}

HRESULT vyxcache_fileClientCacheFileRead(VARIANT* variant, DWORD expectedVersion, DWORD* payloadLength,
                                         char* localPath, DWORD localPathSize, const char* relative,
                                         const char* library, const char* cacheMachine, const char* soapUrl,
                                         LONG readMode)
{
    (void)expectedVersion;   // accepted; the payload's decoder checks what it reads
    (void)library;
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!variant)
            return E_POINTER;
        plat::VariantInit(variant);
        if (empty(relative)) {
            VYXCACHE_CLIENT_ERROR("_tcslen call failed");
            return VYXCACHE_E_NOT_AVAILABLE;
        }
        const auto giveOutPath = [&](const std::string& path) {
            if (localPath && localPathSize)
                copyOut(localPath, localPathSize, path.substr(0, localPathSize - 1));
        };
        CacheFileHeader header{};
        if (readMode != 1) {
            // A machine that is itself a cache server reads its own server cache.
            char serverPath[1024];
            if (vyxcache_fileServerCacheFileBuildPath(serverPath, sizeof serverPath, relative) == S_OK &&
                readCacheFileKept(variant, &header, serverPath) == S_OK) {
                if (payloadLength)
                    *payloadLength = header.payloadLength;
                giveOutPath(serverPath);
                return S_OK;
            }
            plat::VariantClear(variant);
        }
        char clientPath[1024];
        if (const HRESULT hr = vyxcache_fileClientCacheFileBuildPath(clientPath, sizeof clientPath, relative,
                                                                     cacheMachine);
            hr != S_OK)
            return hr;
        if (readMode == 0) {
            const std::string serverName = std::string("cache/") + relative;
            if (const HRESULT hr = vyxcache_fileClientCacheFileUpdate(serverName.c_str(), clientPath, cacheMachine,
                                                                      soapUrl);
                hr != S_OK) {
                plat::VariantClear(variant);
                giveOutPath(clientPath);
                return hr;
            }
        }
        HRESULT hr = readCacheFileKept(variant, &header, clientPath);
        if (hr == S_OK && (header.flags & kCacheFlagPlaceholder))
            hr = VYXCACHE_E_NOT_AVAILABLE;
        if (hr != S_OK) {
            plat::VariantClear(variant);
            if (isDamage(hr))
                plat::deleteFile(clientPath);   // the next read fetches it anew
        } else {
            if (payloadLength)
                *payloadLength = header.payloadLength;
            if (header.check.lDropAfterRead)
                vyxcache_fileCacheFileDelete(clientPath);
        }
        giveOutPath(clientPath);
        return hr;
    });
}

HRESULT vyxcache_fileClientCacheFileUpdateServer(const char* relative, const char* localPath,
                                                 const char* cacheMachine, const char* soapUrl)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!relative || !localPath || !cacheMachine)
            return E_POINTER;
        if (!*relative || !*localPath || !*cacheMachine) {
            VYXCACHE_CLIENT_ERROR("failure from vyxcache_fileClientCacheFileUpdateServer");
            return VYXCACHE_E_NOT_AVAILABLE;
        }
        PathLock lock(localPath);
        if (!lock.held()) {
            VYXCACHE_CLIENT_ERROR("vyxutil_fileGetLock call failed");
            return VYXCACHE_E_LOCK;
        }
        plat::File file;
        if (const DWORD error = file.open(localPath, plat::File::kRead, plat::File::kShareRead,
                                          plat::File::Disposition::kOpenExisting);
            error != 0)
            return plat::hresultFromWin32(error);
        std::uint64_t size = 0;
        if (const DWORD error = file.size(&size); error != 0)
            return plat::hresultFromWin32(error);
        if (size == 0 || size > plat::kSafeArrayMaxBytes)
            return E_FAIL;
        std::vector<BYTE> bytes(static_cast<std::size_t>(size));
        std::size_t done = 0;
        if (const DWORD error = file.read(bytes.data(), bytes.size(), &done); error != 0)
            return plat::hresultFromWin32(error);
        if (done != bytes.size())
            return E_FAIL;
        plat::Variant content;
        if (const HRESULT hr = plat::replaceWithByteArray(&content, bytes.data(), bytes.size()); FAILED(hr))
            return hr;
        ComRef<IVyxDmsCache> cache;
        if (const HRESULT hr = vyxcache_fileCreateCacheObject(cache.out(), cacheMachine, soapUrl); FAILED(hr))
            return hr;
        const plat::Bstr name = plat::Bstr::fromUtf8(relative);
        return cache->SetCacheFile(name.get(), &content);
    });
}

// ---- purges and the server's version -------------------------------------------------------

HRESULT vyxcache_clientReadCachePurgeCfg(CachePurgeCfg* purge, const char* library, const char* cacheMachine,
                                         const char* soapUrl, LONG readMode)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!purge)
            return E_POINTER;
        std::memset(purge, 0, sizeof *purge);
        char relative[1024];
        if (const HRESULT hr = vyxcache_dirGetLibraryCachePurgeCfgFilePath(relative, sizeof relative, library);
            hr != S_OK)
            return hr;
        plat::Variant bytes;
        if (const HRESULT hr = vyxcache_fileClientCacheFileRead(&bytes, kCacheFileFormat | 1, nullptr, nullptr, 0,
                                                                relative, library, cacheMachine, soapUrl, readMode);
            hr != S_OK) {
            // Purge settings not written yet (no local copy, or none from the
            // cache manager) read as the defaults: no error.
            if (notFoundAsNotAvailable(hr) != VYXCACHE_E_NOT_AVAILABLE)
                VYXCACHE_CLIENT_ERROR("vyxcache_fileClientCacheFileRead call failed");
            return hr;
        }
        return vyxdmobj_CachePurgeCfgCreateFromVariant(purge, &bytes);
    });
}

HRESULT vyxcache_clientWriteCachePurgeCfg(const CachePurgeCfg* purge, const char* library, const char* cacheMachine)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!purge)
            return E_POINTER;
        char relative[1024];
        if (const HRESULT hr = vyxcache_dirGetLibraryCachePurgeCfgFilePath(relative, sizeof relative, library);
            hr != S_OK)
            return hr;
        plat::Variant bytes;
        if (const HRESULT hr = vyxdmobj_CachePurgeCfgWriteToVariant(&bytes, purge); FAILED(hr))
            return hr;
        const ClientCheck everyRead{0, 1, 0};   // every read of the purge settings asks the cache server
        return vyxcache_fileClientCacheFileWrite(&bytes, 1, &everyRead, relative, cacheMachine, 0);
    });
}

HRESULT vyxcache_clientPurgeLibraryCache(const char* library, const char* cacheMachine, const char* soapUrl)
{
    guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        vyxcache_fileClientLibraryCacheFilesDeleteAll(library, cacheMachine);
        CachePurgeCfg purge{};
        vyxcache_clientReadCachePurgeCfg(&purge, library, cacheMachine, soapUrl, 0);
        if (purge.schedule.mode == 2) {
            DWORD session = 0;
            vyxcache_clientGetLibrarySessionId(&session, library);
            purge.schedule.dwParameter = session;
        }
        purge.lLastPurgeTime = static_cast<LONG>(nowSeconds());
        return vyxcache_clientWriteCachePurgeCfg(&purge, library, cacheMachine);
    });
    return S_OK;
}

HRESULT vyxcache_clientPurgeCache()
{
    return guarded(E_OUTOFMEMORY, []() -> HRESULT {
        if (!vyxcache_fileClientCacheFilesDeleteAll()) {
            VYXCACHE_CLIENT_ERROR("vyxcache_fileClientCacheFilesDeleteAll call failed");
            return E_FAIL;
        }
        char root[1024];
        if (!vyxcache_fileClientGetRootPath(root, sizeof root) ||
            vyxutil_fileDeleteDirAndAllFiles((std::string(root) + "support").c_str()) != S_OK) {
            VYXCACHE_CLIENT_ERROR("vyxutil_fileDeleteDirAndAllFiles call failed");
            return 1;
        }
        return S_OK;
    });
}

HRESULT vyxcache_clientGetCacheServerVersion(ULONG* major, ULONG* minor, ULONG* build, ULONG* patch, LONG unused,
                                             const char* cacheMachine, const char* soapUrl)
{
    (void)unused;
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        ComRef<IVyxDmsCache> cache;
        HRESULT hr = vyxcache_fileCreateCacheObject(cache.out(), cacheMachine, soapUrl);
        if (FAILED(hr))
            VYXCACHE_CLIENT_ERROR("vyxcache_fileCreateCacheObject call failed");
        else
            hr = cache->GetVersion(major, minor, build, patch);
        // The first call a desktop makes to its server: where none answers,
        // the error object says so, with the address, for the error shown.
        char words[512];
        if (FAILED(hr) && vyxcache_clientDescribeNoAnswer(words, sizeof words, hr, cacheMachine, soapUrl))
            plat::reportError(IID_IVyxDmsCache, "QanCache", words, hr);
        return hr;
    });
}
