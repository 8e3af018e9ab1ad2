// library/cache/cacheserver.cpp — what the cache manager service calls to
// build the server cache: one writer per kind of content, the clean-ups that
// remove files of objects that are gone, and the folder queries.

#include "library/cache/cacheinternal.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/session/docid.h"
#include "core/objects/variants/objvariant.h"
#include "core/objects/variants/purgecfg.h"
#include "core/objects/session/session.h"
#include "core/util/filedir.h"
#include "core/util/safestring.h"
#include "platform/bytearray.h"
#include "platform/file.h"
#include "platform/find.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <span>
#include <vector>

using namespace vyxcache;

namespace {

constexpr const char* kListEnding = "_list.dat";
constexpr DWORD kUserGroupEntrySize = 76;
constexpr std::size_t kUserGroupNameOffset = 8;

std::string nameOf(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

// Writes serialised content as a server cache file; 0 for a non-negative
// write result.
HRESULT writeServerFile(const std::function<HRESULT(VARIANT*)>& serialise, const std::string& relative,
                        LONG payloadVersion, const ClientCheck* check, int attachedFile)
{
    plat::Variant bytes;
    if (const HRESULT hr = serialise(&bytes); FAILED(hr))
        return hr;
    const HRESULT hr = vyxcache_fileServerCacheFileWrite(&bytes, payloadVersion, check, relative.c_str(), 0,
                                                         attachedFile);
    return SUCCEEDED(hr) ? S_OK : hr;
}

// Traces entry, exit and status as every server operation does.
HRESULT traced(const char* function, const std::function<HRESULT()>& body)
{
    plat::TraceScope scope(serverTrace(), function);
    const HRESULT status = guarded(E_OUTOFMEMORY, body);
    plat::tracef(serverTrace(), plat::kTraceEntry, "iStatus:%d", static_cast<int>(status));
    return status;
}

std::string serverFolder(const std::string& relativeFolder)
{
    char path[1024];
    if (vyxcache_fileServerCacheFileBuildPath(path, sizeof path, relativeFolder.c_str()) != S_OK)
        return {};
    return path;
}

// Entries of a server folder (relative, with or without trailing separator).
std::vector<plat::FindData> listFolder(const std::string& folder)
{
    std::vector<plat::FindData> found;
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '/' && pattern.back() != '\\')
        pattern += '/';
    plat::findFiles(pattern + "*", &found);
    return found;
}

bool isFolder(const plat::FindData& entry) { return (entry.attributes & plat::kAttributeDirectory) != 0; }
bool isDots(const plat::FindData& entry) { return entry.name == "." || entry.name == ".."; }

// Whether the name starts with the kind in hexadecimal ("%x").
bool beginsWithKind(const std::string& name, LONG kind, LONG* read = nullptr)
{
    unsigned value = 0;
    if (std::sscanf(name.c_str(), "%x", &value) != 1)
        return false;
    if (read)
        *read = static_cast<LONG>(value);
    return kind == 0 || static_cast<LONG>(value) == kind;
}

void resetRemoved(utlVyxList* removed)
{
    if (!removed)
        return;
    vyxdmobj_PartialObjectListFree(removed);
    *removed = utlVyxList{};
}

void recordRemoved(utlVyxList* removed, const std::string& name)
{
    if (!removed)
        return;
    PartialObject entry{};
    vyxutil_utlSafeStrcpy(entry.hdr.achName, sizeof entry.hdr.achName, name.c_str());
    vyxdmobj_PartialObjectListAddObject(removed, &entry);
}

// Deletes a file under its lock: false when the lock is not had or the
// delete fails.
bool deleteLocked(const std::string& path)
{
    PathLock lock(path);
    return lock.held() && plat::deleteFile(path) == 0;
}

bool removeFolderLocked(const std::string& path)
{
    std::string folder = path;
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    PathLock lock(folder);
    return lock.held() && vyxutil_fileDeleteDirAndAllFiles(folder.c_str()) == S_OK;
}

std::string withoutExtension(const std::string& name)
{
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string relativeFileName(const std::string& relative) { return fileNameOf(relative); }

HRESULT objectName(std::string* out, const char* library, LONG kind, const char* name)
{
    char relative[1024];
    const HRESULT hr = vyxcache_dirGetObjectPath(relative, sizeof relative, library, kind, name);
    if (hr == S_OK)
        *out = relative;
    return hr;
}

} // namespace

namespace {

// A record of a library list as the server cache hands it out: its login
// settings and flags without the saved password or any token, and no live
// session.
ClientLib withoutLogin(const ClientLib& lib)
{
    ClientLib bare{};
    std::memcpy(static_cast<void*>(&bare.login), &lib.login, sizeof bare.login);
    bare.dwFlags = lib.dwFlags;
    bare.dwMaxLogFileSizeK = lib.dwMaxLogFileSizeK;
    LibSession& login = bare.login;
    std::memset(login.achSignOnUser, 0, sizeof login.achSignOnUser);
    std::memset(login.achServiceToken, 0, sizeof login.achServiceToken);
    switch (login.hdr.libType) {
    case vyxLibTypeBrixomDS:
        std::memset(login.brixom.achPassword, 0, sizeof login.brixom.achPassword);
        break;
    case vyxLibTypeVelcorDoc:
        std::memset(login.velcorDoc.achPassword, 0, sizeof login.velcorDoc.achPassword);
        break;
    case vyxLibTypeHoldfastMgr:
        std::memset(login.holdfast.achPassword, 0, sizeof login.holdfast.achPassword);
        break;
    default:
        break;
    }
    return bare;
}

} // namespace

// Any client reads the library lists, before it has logged in anywhere, so a
// list never carries a login into the server cache: a record's saved password
// would be handed to whoever asks. The user and group names stay, to be
// offered when the login is asked for.
HRESULT vyxcache_serverWriteLibList(const char* listName, const utlVyxList* libraries, const ClientCheck* check,
                                    DWORD unused)
{
    (void)unused;
    return traced("vyxcache_serverWriteLibList", [&]() -> HRESULT {
        char relative[1024];
        if (!vyxcache_dirGetLibListPath(relative, sizeof relative, listName))
            return VYXCACHE_E_PATH;
        if (!libraries)
            return E_FAIL;
        if (vyxutil_utlVyxListHeldCount(libraries, sizeof(ClientLib)) < libraries->dwNumInList)
            return E_FAIL;
        utlVyxList bare{};
        HRESULT hr = vyxdmobj_ClientLibListCreate(&bare, 0);
        const auto* libs = vyxutil_utlVyxListItems<ClientLib>(*libraries);
        for (DWORD i = 0; SUCCEEDED(hr) && i < libraries->dwNumInList; ++i) {
            const ClientLib record = withoutLogin(libs[i]);
            hr = vyxdmobj_ClientLibListAddLib(&bare, &record);
        }
        if (SUCCEEDED(hr))
            hr = writeServerFile([&](VARIANT* v) { return vyxdmobj_ClientLibListWriteToVariant(v, &bare); },
                                 relative, 1, check, 0);
        vyxdmobj_ClientLibListFree(&bare);
        return hr;
    });
}

HRESULT vyxcache_serverWriteObject(const DmObj* object, const char* library, const ClientCheck* check, DWORD unused)
{
    (void)unused;
    return traced("vyxcache_serverWriteObject", [&]() -> HRESULT {
        if (!object)
            return E_POINTER;
        std::string relative;
        if (const HRESULT hr = objectName(&relative, library, object->hdr.objType, object->hdr.achName); hr != S_OK)
            return hr;
        SHORT version = 0;
        vyxdmobj_ObjectGetVersion(&version, object->hdr.objType);
        return writeServerFile([&](VARIANT* v) { return vyxdmobj_ObjectWriteToVariant(v, object); }, relative,
                               version, check, (object->hdr.dwFlags & kDmObjFlagHasFile) ? 1 : 0);
    });
}

HRESULT vyxcache_serverWriteObjectList(const utlVyxList* objects, const char* library, LONG kind,
                                       const char* listName, const ClientCheck* check, DWORD unused)
{
    (void)unused;
    return traced("vyxcache_serverWriteObjectList", [&]() -> HRESULT {
        char relative[1024];
        if (const HRESULT hr = vyxcache_dirGetObjectListPath(relative, sizeof relative, library, kind, listName);
            hr != S_OK)
            return hr;
        return writeServerFile([&](VARIANT* v) { return vyxdmobj_ObjectListWriteToVariant(v, objects); }, relative,
                               1, check, 0);
    });
}

HRESULT vyxcache_serverWriteObjectNamesList(utlVyxList* removed, const utlVyxList* names, const char* library,
                                            LONG kind, const ClientCheck* check, DWORD unused)
{
    (void)unused;
    return traced("vyxcache_serverWriteObjectNamesList", [&]() -> HRESULT {
        char relative[1024];
        if (const HRESULT hr = vyxcache_dirGetObjectListPath(relative, sizeof relative, library, kind, nullptr);
            hr != S_OK)
            return hr;
        const HRESULT hr = writeServerFile(
            [&](VARIANT* v) { return vyxdmobj_PartialObjectListWriteToVariant(v, names); }, relative, 1, check, 0);
        if (hr != S_OK)
            return hr;
        const std::string folder = folderOf(relative);
        return vyxcache_serverCleanupListObjects(removed, names, folder.c_str(), fileNameOf(relative).c_str(), kind);
    });
}

HRESULT vyxcache_serverWriteNameList(const utlVyxList* names, const char* library, LONG kind, const char* listName,
                                     const ClientCheck* check, DWORD unused)
{
    (void)unused;
    return traced("vyxcache_serverWriteNameList", [&]() -> HRESULT {
        char relative[1024];
        if (const HRESULT hr = vyxcache_dirGetObjectListPath(relative, sizeof relative, library, kind, listName);
            hr != S_OK)
            return hr;
        return writeServerFile([&](VARIANT* v) { return vyxdmobj_NameListWriteToVariant(v, names); }, relative, 1,
                               check, 0);
    });
}

HRESULT vyxcache_serverWriteCfgLinksList(utlVyxList* removed, const utlVyxList* links, const char* library,
                                         const DmObj* link, LONG targetKind, const char* targetName,
                                         const ClientCheck* check, DWORD unused)
{
    (void)unused;
    return traced("vyxcache_serverWriteCfgLinksList", [&]() -> HRESULT {
        const std::string relative = cfgLinksListName(library, link, targetKind, targetName);
        if (countOf(links) > 0) {
            const HRESULT hr = writeServerFile(
                [&](VARIANT* v) { return vyxdmobj_PartialObjectListWriteToVariant(v, links); }, relative, 1, check, 0);
            if (hr != S_OK)
                return hr;
        } else if (targetKind == 0) {
            // No links left below the source: its folder goes with everything
            // in it (never the folder of every library).
            const std::string folder = empty(library) ? std::string() : serverFolder(relative);
            if (!folder.empty() && folderExists(folder))
                removeFolderLocked(folder);
            return S_OK;
        }
        if (removed) {
            const std::string folder = folderOf(relative) + linkNodePart(targetKind).substr(1) + "/";
            vyxcache_serverCleanupLinkNames(removed, links, folder.c_str(), targetKind);
        }
        return S_OK;
    });
}

HRESULT vyxcache_serverWriteCachePurgeCfg(const CachePurgeCfg* purge, const char* library)
{
    return traced("vyxcache_serverWriteCachePurgeCfg", [&]() -> HRESULT {
        char relative[1024];
        if (const HRESULT hr = vyxcache_dirGetLibraryCachePurgeCfgFilePath(relative, sizeof relative, library);
            hr != S_OK)
            return hr;
        const ClientCheck everyRead{0, 1, 0};   // every client read asks the server
        return writeServerFile([&](VARIANT* v) { return vyxdmobj_CachePurgeCfgWriteToVariant(v, purge); }, relative,
                               1, &everyRead, 0);
    });
}

HRESULT vyxcache_serverWriteCacheFolderList(const utlVyxList* folders, const char* library, const void* descriptor,
                                            const ClientCheck* check, DWORD unused)
{
    (void)unused;
    return traced("vyxcache_serverWriteCacheFolderList", [&]() -> HRESULT {
        char relative[1024] = "";
        if (const HRESULT hr = vyxcache_dirGetDesktopFolderListPath(relative, sizeof relative, library, descriptor);
            hr != S_OK)
            return hr;
        if (!*relative)
            return VYXCACHE_E_PATH;
        return writeServerFile([&](VARIANT* v) { return vyxdmobj_CacheFolderListWriteToVariant(v, folders); },
                               relative, 1, check, 0);
    });
}

HRESULT vyxcache_serverWriteViewPropDefList(const utlVyxList* objects, const char* library, const ClientCheck* check,
                                            DWORD unused)
{
    return vyxcache_serverWriteObjectList(objects, library, vyxDmObjTypeDocPropDef, "viewprops", check, unused);
}

HRESULT vyxcache_serverWriteLibPropCvlList(DmObj* object, const char* library, const ClientCheck* check,
                                           DWORD unused)
{
    return traced("vyxcache_serverWriteLibPropCvlList", [&]() -> HRESULT {
        if (!object)
            return E_POINTER;
        char original[kNameSize];
        std::memcpy(original, object->hdr.achName, sizeof original);
        const std::string prefixed = kPropertyValueListPrefix + nameOf(original, sizeof original);
        vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, prefixed.c_str());
        const HRESULT hr = vyxcache_serverWriteObject(object, library, check, unused);
        std::memcpy(object->hdr.achName, original, sizeof original);
        return hr;
    });
}

// ---- clean-ups -------------------------------------------------------------------------------

HRESULT vyxcache_serverCleanupLibLists(utlVyxList* removed, const utlVyxList* valid)
{
    return traced("vyxcache_serverCleanupLibLists", [&]() -> HRESULT {
        resetRemoved(removed);
        const std::string folder = serverFolder("liblists/");
        if (folder.empty())
            return S_OK;
        const PartialObject* entries = entriesOf<PartialObject>(valid);
        for (const plat::FindData& entry : listFolder(folder)) {
            if (isFolder(entry))
                continue;
            bool keep = false;
            for (DWORD i = 0; i < countOf(valid) && !keep; ++i) {
                char relative[1024];
                if (vyxcache_dirGetLibListPath(relative, sizeof relative, entries[i].hdr.achName))
                    keep = equalsIgnoringCase(entry.name, relativeFileName(relative));
            }
            if (keep || !deleteLocked(folder + entry.name))
                continue;
            const std::string stem = withoutExtension(entry.name);
            recordRemoved(removed, stem.size() < 3 ? stem : stem.substr(3));
        }
        return S_OK;
    });
}

HRESULT vyxcache_serverCleanupListObjects(utlVyxList* removed, const utlVyxList* valid, const char* folder,
                                          const char* listFile, LONG kind)
{
    return traced("vyxcache_serverCleanupListObjects", [&]() -> HRESULT {
        resetRemoved(removed);
        const std::string full = serverFolder(folder ? folder : "");
        if (full.empty())
            return S_OK;
        const std::string propertyValueLists =
            lowerCased(std::string(linkNameDir(kind, "")) + kPropertyValueListPrefix);
        const PartialObject* entries = entriesOf<PartialObject>(valid);
        for (const plat::FindData& entry : listFolder(full)) {
            if (isFolder(entry) || !beginsWithKind(entry.name, kind))
                continue;
            if (listFile && equalsIgnoringCase(entry.name, listFile))
                continue;
            if (kind == vyxDmObjTypeCvlListCfg && lowerCased(entry.name).rfind(propertyValueLists, 0) == 0)
                continue;   // property value lists are written and kept by their own writer
            bool keep = false;
            for (DWORD i = 0; i < countOf(valid) && !keep; ++i) {
                std::string relative;
                if (objectName(&relative, "x", kind, entries[i].hdr.achName) == S_OK)
                    keep = equalsIgnoringCase(entry.name, relativeFileName(relative));
            }
            if (keep)
                continue;
            const std::string path = full + entry.name;
            std::string removedName = withoutExtension(entry.name);
            if (removed) {
                plat::Variant bytes;
                if (vyxcache_fileCacheFileRead(&bytes, nullptr, path.c_str()) == S_OK) {
                    std::vector<BYTE> record(kDmObjLargestSize);
                    DmObj* object = reinterpret_cast<DmObj*>(record.data());
                    if (vyxdmobj_ObjectCreateFromVariant(object, &bytes) == S_OK) {
                        removedName = nameOf(object->hdr.achName, sizeof object->hdr.achName);
                        vyxdmobj_ObjectFree(object);
                    }
                }
            }
            if (deleteLocked(path))
                recordRemoved(removed, removedName);
            // The links stored under the object go with it.
            const std::string below = full + withoutExtension(entry.name);
            if (folderExists(below))
                vyxutil_fileDeleteDirAndAllFiles(below.c_str());
        }
        return S_OK;
    });
}

HRESULT vyxcache_serverCleanupLinkNames(utlVyxList* removed, const utlVyxList* valid, const char* folder,
                                        LONG targetKind)
{
    return traced("vyxcache_serverCleanupLinkNames", [&]() -> HRESULT {
        resetRemoved(removed);
        const std::string full = serverFolder(folder ? folder : "");
        if (full.empty())
            return S_OK;
        const PartialObject* entries = entriesOf<PartialObject>(valid);
        for (const plat::FindData& entry : listFolder(full)) {
            if (!isFolder(entry) || isDots(entry) || !beginsWithKind(entry.name, targetKind))
                continue;
            bool keep = false;
            for (DWORD i = 0; i < countOf(valid) && !keep; ++i)
                keep = equalsIgnoringCase(entry.name, linkNameDir(targetKind, entries[i].hdr.achName));
            if (keep || !removeFolderLocked(full + entry.name))
                continue;
            recordRemoved(removed, entry.name.size() < 3 ? entry.name : entry.name.substr(3));
        }
        return S_OK;
    });
}

HRESULT vyxcache_serverCleanupLinkLists(utlVyxList* removed, const utlVyxList* kinds, const char* library,
                                        const DmObj* link)
{
    return traced("vyxcache_serverCleanupLinkLists", [&]() -> HRESULT {
        resetRemoved(removed);
        const std::string full = serverFolder(cfgLinksListName(library, link, 0, nullptr) + "/");
        if (full.empty())
            return S_OK;
        const PartialObject* entries = entriesOf<PartialObject>(kinds);
        const std::string ending = kListEnding;
        for (const plat::FindData& entry : listFolder(full)) {
            const std::string lower = lowerCased(entry.name);
            LONG kind = 0;
            if (isFolder(entry) || lower.size() < ending.size() ||
                lower.compare(lower.size() - ending.size(), ending.size(), ending) != 0 ||
                !beginsWithKind(entry.name, 0, &kind))
                continue;
            bool keep = kind < vyxDmObjTypeFirst || kind > vyxDmObjTypeLast || kind == vyxDmObjTypeGroupCfg;
            for (DWORD i = 0; i < countOf(kinds) && !keep; ++i)
                keep = entries[i].hdr.objType == kind;
            if (keep || !deleteLocked(full + entry.name))
                continue;
            const std::string name = linkNodePart(kind);
            recordRemoved(removed, name.size() > 4 ? name.substr(4) : name);
            const std::string below = full + entry.name.substr(0, entry.name.size() - ending.size());
            if (folderExists(below))
                removeFolderLocked(below);
        }
        return S_OK;
    });
}

HRESULT vyxcache_serverCleanupUsersGroupsLinks(utlVyxList* removed, const utlVyxList* valid, const char* library,
                                               const DmObj* link, LONG targetKind)
{
    return traced("vyxcache_serverCleanupUsersGroupsLinks", [&]() -> HRESULT {
        resetRemoved(removed);
        const std::string folder = folderOf(cfgLinksListName(library, link, targetKind, "x"));
        const std::string full = serverFolder(folder);
        if (full.empty())
            return S_OK;
        const BYTE* entries = valid ? static_cast<const BYTE*>(valid->pArray.get()) : nullptr;
        const std::string ending = kListEnding;
        for (const plat::FindData& entry : listFolder(full)) {
            if (isFolder(entry) || !beginsWithKind(entry.name, targetKind))
                continue;
            bool keep = false;
            for (DWORD i = 0; i < countOf(valid) && !keep; ++i) {
                const char* name = reinterpret_cast<const char*>(entries + i * kUserGroupEntrySize +
                                                                 kUserGroupNameOffset);
                const std::string target = nameOf(name, kNameSize);
                keep = equalsIgnoringCase(entry.name,
                                          fileNameOf(cfgLinksListName(library, link, targetKind, target.c_str())));
            }
            if (keep || !deleteLocked(full + entry.name))
                continue;
            if (entry.name.size() >= ending.size() + 3)
                recordRemoved(removed, entry.name.substr(3, entry.name.size() - 3 - ending.size()));
        }
        return S_OK;
    });
}

// ---- the libraries the lists name -------------------------------------------------------------

HRESULT vyxcache_serverFindListedLibrary(utlVyxList* found, const char* library)
{
    return traced("vyxcache_serverFindListedLibrary", [&]() -> HRESULT {
        if (!found)
            return E_POINTER;
        *found = utlVyxList{};
        HRESULT hr = vyxdmobj_ClientLibListCreate(found, 0);
        const std::string folder = serverFolder("liblists/");
        if (FAILED(hr) || folder.empty() || empty(library))
            return hr;   // no list holds a library without a name
        HRESULT unreadable = S_OK;
        for (const plat::FindData& entry : listFolder(folder)) {
            if (isFolder(entry))
                continue;
            plat::Variant bytes;
            utlVyxList list{};
            HRESULT read = vyxcache_fileCacheFileRead(&bytes, nullptr, (folder + entry.name).c_str());
            if (read == VYXCACHE_E_NOT_AVAILABLE)
                continue;   // removed meanwhile, or a placeholder: it names no library
            if (read == S_OK && FAILED(vyxdmobj_ClientLibListCreateFromVariant(&list, &bytes)))
                read = VYXCACHE_E_FORMAT;
            if (read != S_OK) {
                // It may name the library as well as any other: what the
                // readable lists say of it is not the whole answer.
                VYXCACHE_SERVER_ERROR(("library list " + entry.name + " unreadable: no library is found").c_str());
                unreadable = FAILED(read) ? read : VYXCACHE_E_FORMAT;
                continue;
            }
            const DWORD count = vyxutil_utlVyxListHeldCount(&list, sizeof(ClientLib));
            const auto* libs = vyxutil_utlVyxListItems<ClientLib>(list);
            for (DWORD i = 0; SUCCEEDED(hr) && i < count; ++i)
                if (equalsIgnoringCase(nameOf(libs[i].login.hdr.achName, sizeof libs[i].login.hdr.achName), library))
                    hr = vyxdmobj_ClientLibListAddLib(found, &libs[i]);
            vyxdmobj_ClientLibListFree(&list);
            if (FAILED(hr))
                break;
        }
        if (SUCCEEDED(hr))
            hr = unreadable;
        if (FAILED(hr))
            vyxdmobj_ClientLibListFree(found);
        return hr;
    });
}

// ---- folder queries --------------------------------------------------------------------------

HRESULT vyxcache_serverGetCacheFileDir(char* folder, DWORD size, const DmObj* object, const char* library)
{
    return traced("vyxcache_serverGetCacheFileDir", [&]() -> HRESULT {
        if (!folder || !object)
            return E_POINTER;
        std::string relative;
        if (const HRESULT hr = objectName(&relative, library, object->hdr.objType, object->hdr.achName); hr != S_OK)
            return hr;
        char path[1024];
        if (const HRESULT hr = vyxcache_fileServerCacheFileBuildPath(path, sizeof path, relative.c_str()); hr != S_OK)
            return hr;
        return copyOut(folder, size, folderOf(path)) ? S_OK : VYXCACHE_E_PATH;
    });
}

int vyxcache_serverDoesCacheDirExist()
{
    return guarded(0, [] {
        char path[1024];
        if (!vyxcache_fileServerCacheBuildPath(path, sizeof path)) {
            VYXCACHE_SERVER_ERROR("vyxcache_fileServerCacheBuildPath call failed");
            return 0;
        }
        std::string folder = path;
        folder.pop_back();
        return folderExists(folder) ? 1 : 0;
    });
}

int vyxcache_serverDoesLibraryDirExist(const char* library)
{
    return guarded(0, [&] {
        char path[1024];
        if (!vyxcache_fileServerCacheBuildPath(path, sizeof path)) {
            VYXCACHE_SERVER_ERROR("vyxcache_fileServerCacheBuildPath call failed");
            return 0;
        }
        const std::string relative = std::string("libs/") + (library ? library : "");
        if (empty(library) || !plat::isConfinedRelativePath(relative))
            return 0;
        return folderExists(std::string(path) + lowerCased(relative)) ? 1 : 0;
    });
}

HRESULT vyxcache_serverCopyWithoutServicePassword(const char* path)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!path)
            return E_POINTER;
        const std::string name = lowerCased(fileNameOf(path));
        LONG kind = vyxDmObjTypeNone;
        for (const LONG keeper : {vyxDmObjTypeLibCfg, vyxDmObjTypeRenditionOutputCfg})
            if (name.rfind(fileKindPrefix(keeper), 0) == 0)
                kind = keeper;
        if (kind == vyxDmObjTypeNone)
            return S_FALSE;
        plat::Variant payload;
        CacheFileHeader header{};
        if (const HRESULT hr = vyxcache_fileCacheFileRead(&payload, &header, path); FAILED(hr))
            return hr;
        DmObj* object = nullptr;
        if (FAILED(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, kind, nullptr)))
            return E_OUTOFMEMORY;
        struct Freed {
            DmObj*& object;
            ~Freed() { vyxdmobj_ObjectAllocFree(&object); }
        } freed{object};
        if ((header.flags & kCacheFlagPlaceholder) ||
            FAILED(vyxdmobj_ObjectCreateFromVariantOfKind(object, &payload, kind)))
            return S_FALSE;
        if (kind == vyxDmObjTypeLibCfg) {
            auto* cfg = reinterpret_cast<LibCfg*>(object);
            if (!cfg->achAdminPassword[0])
                return S_FALSE;
            std::memset(cfg->achAdminPassword, 0, sizeof cfg->achAdminPassword);
        } else {
            RendOutputType1& output = reinterpret_cast<RenditionOutputCfg*>(object)->output.type1;
            const RendDestination before = output.destination;
            vyxdmobj_RendOutputClearPassword(&output);
            if (std::memcmp(&before, &output.destination, sizeof before) == 0)
                return S_FALSE;
        }
        plat::Variant rewritten;
        if (const HRESULT hr = vyxdmobj_ObjectWriteToVariant(&rewritten, object); FAILED(hr))
            return hr;
        const std::span<const BYTE> bytes = plat::bytesOf(&rewritten);
        header.payloadLength = static_cast<DWORD>(bytes.size());
        PathLock lock(path);
        if (!lock.held())
            return VYXCACHE_E_LOCK;
        plat::File file;
        DWORD error = file.open(path, plat::File::kWrite, plat::File::kShareNone,
                                plat::File::Disposition::kTruncateExisting);
        if (error == 0)
            error = file.write(&header, sizeof header);
        if (error == 0 && !bytes.empty())
            error = file.write(bytes.data(), bytes.size());
        if (error != 0) {
            file.close();
            plat::deleteFile(path);   // a copy half written goes nowhere
            return plat::hresultFromWin32(error);
        }
        return S_OK;
    });
}
