// library/cache/cachepath.cpp — the client and server roots, the folders
// and full paths of cache files, and the relative names of every kind of
// cached content.
//
// Relative names are the same on client and server: "libs/<library>/…" for
// what belongs to a library, "liblists/…" for library lists. Full paths
// are the root followed by the lower-cased relative part; the data home
// itself is used as it stands, since this file system tells letter cases
// apart.

#include "library/cache/cacheinternal.h"

#include "core/util/filepath.h"
#include "core/util/safestring.h"
#include "platform/file.h"

#include <cstdio>
#include <cstring>

using namespace vyxcache;

namespace {

// Builds the names and places of cache files as plain strings; the code here reads and writes no
// files. A name starts as a relative one made from library, kind, object or link, keeping the
// caller's letter case. The full-path functions then put a cache or preferences folder and an
// optional server level before it, check it for confinement, lower-case it and append it to the
// client or server root. Folder constants end in '/', so parts join without further separators.
// Results leave through copyOut, which leaves the caller's buffer untouched when the text does not
// fit.
constexpr const char* kClientRoot = "zevozizi/";
constexpr const char* kServerRoot = "daveruva/";
constexpr const char* kCacheFolder = "cache/";
constexpr const char* kUserPrefsFolder = "usrprefs/";
constexpr const char* kPluginFolder = "plugins/";
constexpr const char* kLibsFolder = "libs/";
constexpr const char* kLibListsFolder = "liblists/";
constexpr const char* kCacheExtension = ".dat";
constexpr const char* kListSuffix = "_list";

std::string clientRoot() { return moduleFolder() + kClientRoot; }
std::string serverRoot() { return moduleFolder() + kServerRoot; }

// Turns null into an empty string, since building a std::string from a null pointer is undefined.
std::string text(const char* value) { return value ? std::string(value) : std::string(); }

// "<kk>_" for a kind: two lower-case hexadecimal digits.
std::string kindPrefix(LONG kind)
{
    // Two digits are a minimum: kind 5 gives "05_", 31 gives "1f_" and 300 gives "12c_". A
    // negative kind prints as its unsigned value, at most eight digits for 32 bits, so 16 bytes
    // are enough.
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02x_", static_cast<unsigned>(kind));
    return prefix;
}

// The kind's cache folder name; empty for an unknown kind or one not cached.
std::string cacheName(LONG kind)
{
    const DmObjKind* row = nullptr;
    // The row's cacheName may be null for a kind the lookup knows, so success of the lookup alone
    // does not prove that there is a folder name.
    if (vyxdmobj_ObjectKindLookup(&row, kind) != S_OK || !row || !row->cacheName)
        return {};
    return row->cacheName;
}

// Works on a local copy because vyxutil_fileNameNormalize changes its buffer in place. The buffer
// has room for 260 characters and the terminator; a null name is treated as empty.
std::string normalized(const char* name)
{
    char buffer[261];
    vyxutil_utlSafeStrcpy(buffer, sizeof buffer, name ? name : "");
    vyxutil_fileNameNormalize(buffer);
    return buffer;
}

// "<server>/" for a non-empty server name.
std::string serverLevel(const char* cacheServer)
{
    return cacheServer && *cacheServer ? std::string(cacheServer) + "/" : std::string();
}

// Hands back the lookup's own result so that callers can pass an unknown kind's error on
// unchanged. cacheName cannot do this, as it answers an empty string for several cases.
HRESULT kindError(LONG kind)
{
    const DmObjKind* row = nullptr;
    return vyxdmobj_ObjectKindLookup(&row, kind);
}

// Maps the yes-or-no result of copyOut to the HRESULT that the name builders return.
HRESULT putName(char* buffer, DWORD size, const std::string& name)
{
    return copyOut(buffer, size, name) ? S_OK : VYXCACHE_E_PATH;
}

// Bytes of the desktop's folder record that name its list.
struct FolderDescriptorView {
    bool libraryFolder;
    std::string folderText;
    LONG libType;
    DWORD subType;
    std::string repositoryId;
    std::string name;
};

// Reads at most size - 1 bytes, so a field that is filled to its end without a terminator does not
// run into the next one. A size of 11 gives at most 10 characters.
std::string boundedText(const BYTE* bytes, std::size_t offset, std::size_t size)
{
    const char* start = reinterpret_cast<const char*>(bytes + offset);
    return std::string(start, strnlen(start, size - 1));
}

// The descriptor must not be null and must have at least 556 readable bytes: the last field starts
// at 492 and up to 64 bytes of it are read.
FolderDescriptorView viewOf(const void* descriptor)
{
    const BYTE* bytes = static_cast<const BYTE*>(descriptor);
    FolderDescriptorView view{};
    view.libraryFolder = (bytes[0] & 1) != 0;
    view.folderText = boundedText(bytes, 8, 11);
    // Copied with memcpy because the record is raw bytes, with no promise about alignment or type.
    std::memcpy(&view.libType, bytes + 344, sizeof view.libType);
    std::memcpy(&view.subType, bytes + 348, sizeof view.subType);
    // Keeps the two low bits, so the value is 0 to 3 and can index the four-letter table in
    // vyxcache_dirGetDesktopFolderListPath. A stored 6 becomes 2.
    view.subType &= 0x3;
    view.repositoryId = boundedText(bytes, 352, 65);
    view.name = boundedText(bytes, 492, 65);
    return view;
}

} // namespace

namespace vyxcache {

std::string desktopFolderText(const void* descriptor) { return viewOf(descriptor).folderText; }

std::string fileKindPrefix(LONG kind) { return kindPrefix(kind); }

} // namespace vyxcache

// ---- roots and folders ------------------------------------------------------------------

int vyxcache_fileClientGetRootPath(char* path, DWORD size)
{
    return guarded(0, [&] { return copyOut(path, size, clientRoot()) ? 1 : 0; });
}

int vyxcache_fileServerGetRootPath(char* path, DWORD size)
{
    return guarded(0, [&] { return copyOut(path, size, serverRoot()) ? 1 : 0; });
}

int vyxcache_fileClientGetCachePath(char* path, DWORD size, const char* cacheServer)
{
    return guarded(0, [&] {
        const std::string level = serverLevel(cacheServer);
        // The server name becomes a folder level of the path, so it must pass the confinement
        // check before it is joined to the root.
        if (!plat::isConfinedRelativePath(level))
            return 0;
        const std::string relative = lowerCased(kCacheFolder + level);
        return copyOut(path, size, clientRoot() + relative) ? 1 : 0;
    });
}

int vyxcache_fileServerCacheBuildPath(char* path, DWORD size)
{
    return guarded(0, [&] { return copyOut(path, size, serverRoot() + kCacheFolder) ? 1 : 0; });
}

int vyxcache_fileClientGetPluginPath(char* path, DWORD size)
{
    return guarded(0, [&] { return copyOut(path, size, clientRoot() + kPluginFolder) ? 1 : 0; });
}

int vyxcache_fileServerPluginRootGet(char* path, DWORD size)
{
    return guarded(0, [&] { return copyOut(path, size, serverRoot() + kPluginFolder) ? 1 : 0; });
}

// ---- full paths of cache files -------------------------------------------------------------

namespace {

// "<folder><server>/<relative>", lower-cased; 0 when the names would lead
// out of the folder or to another of its files or folders.
int relativeUnder(const char* folder, char* path, DWORD size, const char* relative, const char* cacheServer)
{
    if (!path || !relative)
        return 0;
    // Server and relative name are checked as one text, so neither can lead out of the folder. For
    // folder "cache/", server "SRV1" and relative "libs/Main/a.dat" the result is
    // "cache/srv1/libs/main/a.dat".
    const std::string named = serverLevel(cacheServer) + relative;
    if (!plat::isConfinedRelativePath(named))
        return 0;
    return copyOut(path, size, lowerCased(folder + named)) ? 1 : 0;
}

} // namespace

int vyxcache_fileCacheFileBuildPath(char* path, DWORD size, const char* relative, const char* cacheServer)
{
    return guarded(0, [&] { return relativeUnder(kCacheFolder, path, size, relative, cacheServer); });
}

int vyxcache_fileUserPrefsFileBuildPath(char* path, DWORD size, const char* relative, const char* cacheServer)
{
    return guarded(0, [&] { return relativeUnder(kUserPrefsFolder, path, size, relative, cacheServer); });
}

namespace {

// Root + relative part built by one of the two builders above.
HRESULT fullPath(char* path, DWORD size, const std::string& root,
                 int (*build)(char*, DWORD, const char*, const char*), const char* relative,
                 const char* cacheServer)
{
    // Limits the relative part to 1023 characters; a longer one makes the builder return 0 and
    // ends as VYXCACHE_E_PATH, however large the caller's buffer is.
    char name[1024];
    if (root.empty() || !build(name, sizeof name, relative, cacheServer))
        return VYXCACHE_E_PATH;
    const std::string full = root + name;
    // Looks at the whole path, so a parent step in the data home's own path is refused too. The
    // root is not lower-cased here; the builder has done that for the relative part alone.
    if (holdsParentStep(full))
        return VYXCACHE_E_PARENT_STEP;
    return copyOut(path, size, full) ? S_OK : VYXCACHE_E_PATH;
}

} // namespace

HRESULT vyxcache_fileServerCacheFileBuildPath(char* path, DWORD size, const char* relative)
{
    return guarded(VYXCACHE_E_PATH, [&] {
        // The server's own cache has no server level, hence the null server name.
        return fullPath(path, size, serverRoot(), vyxcache_fileCacheFileBuildPath, relative, nullptr);
    });
}

HRESULT vyxcache_fileClientCacheFileBuildPath(char* path, DWORD size, const char* relative, const char* cacheServer)
{
    return guarded(VYXCACHE_E_PATH, [&] {
        return fullPath(path, size, clientRoot(), vyxcache_fileCacheFileBuildPath, relative, cacheServer);
    });
}

HRESULT vyxcache_fileClientUserPrefsFileBuildPath(char* path, DWORD size, const char* relative,
                                                  const char* cacheServer)
{
    return guarded(VYXCACHE_E_PATH, [&] {
        return fullPath(path, size, clientRoot(), vyxcache_fileUserPrefsFileBuildPath, relative, cacheServer);
    });
}

// ---- relative names ---------------------------------------------------------------------------

int vyxcache_dirGetLibListPath(char* name, DWORD size, const char* listName)
{
    return guarded(0, [&] {
        return copyOut(name, size, std::string(kLibListsFolder) + "00_" + text(listName) + kCacheExtension) ? 1 : 0;
    });
}

int vyxcache_dirGetLibDir(char* name, DWORD size, const char* library)
{
    // The result has no trailing '/': library "Main" gives "libs/Main".
    return guarded(0, [&] { return copyOut(name, size, kLibsFolder + text(library)) ? 1 : 0; });
}

HRESULT vyxcache_dirGetObjectListPath(char* name, DWORD size, const char* library, LONG kind, const char* listName)
{
    return guarded(E_OUTOFMEMORY, [&] {
        if (const HRESULT hr = kindError(kind); hr != S_OK)
            return hr;
        const std::string cache = cacheName(kind);
        // Without a list name the kind's cache name stands in. For library "Main" and a kind 18
        // with cache name "docs" that gives "libs/Main/12_docs/12_docs_list.dat"; list name "Open"
        // gives "libs/Main/12_docs/12_Open_list.dat".
        const std::string list = listName && *listName ? std::string(listName) : cache;
        return putName(name, size,
                       kLibsFolder + text(library) + "/" + kindPrefix(kind) + cache + "/" + kindPrefix(kind) + list +
                           kListSuffix + kCacheExtension);
    });
}

HRESULT vyxcache_dirGetObjectPath(char* name, DWORD size, const char* library, LONG kind, const char* objectName)
{
    return guarded(E_OUTOFMEMORY, [&] {
        if (const HRESULT hr = kindError(kind); hr != S_OK)
            return hr;
        const std::string cache = cacheName(kind);
        const std::string file = kindPrefix(kind) + text(objectName) + kCacheExtension;
        // An object without a library goes directly under the kind's folder, which then has no
        // kind prefix: "docs/12_A.dat" instead of "libs/Main/12_docs/12_A.dat". The object name is
        // used as given, unlike the names in link paths, which are normalised.
        if (!library || !*library)
            return putName(name, size, cache + "/" + file);
        return putName(name, size, kLibsFolder + std::string(library) + "/" + kindPrefix(kind) + cache + "/" + file);
    });
}

void vyxcache_dirGetCfgLinksNodeDir(char* name, DWORD size, LONG kind)
{
    guarded(0, [&] {
        // There is no result to report a failure with, so a name that does not fit becomes an
        // empty string rather than leaving old text in the buffer.
        if (!copyOut(name, size, linkNodePart(kind)) && name && size)
            name[0] = '\0';
        return 0;
    });
}

void vyxcache_dirGetCfgLinksNameDir(char* name, DWORD size, LONG kind, const char* objectName)
{
    guarded(0, [&] {
        if (!copyOut(name, size, kindPrefix(kind) + normalized(objectName)) && name && size)
            name[0] = '\0';
        return 0;
    });
}

namespace vyxcache {

// The part brings its own leading '/', so callers append it directly, and an unknown or uncached
// kind adds nothing, not even a stray separator.
std::string linkNodePart(LONG kind)
{
    const std::string cache = cacheName(kind);
    std::string part;
    if (!cache.empty()) {
        part += '/';
        part += kindPrefix(kind);
        part += cache;
    }
    return part;
}

std::string linkNameDir(LONG kind, const char* objectName) { return kindPrefix(kind) + normalized(objectName); }

// Walks the link's nodes from first to last, adding a kind folder and a name folder for each, then
// the target's list file. With library "L", one node "A" of kind 18 ("docs") and target kind 19
// ("parts"), the result is "libs/L/12_docs/12_A/13_parts_list.dat"; with target name "B" it ends
// in "/13_parts/13_B_list.dat". Target kind 0 adds no file, which leaves the folder path.
std::string cfgLinksListName(const char* library, const DmObj* link, LONG targetKind, const char* targetName)
{
    std::string name = kLibsFolder + text(library);
    if (link) {
        // The link must point to a complete CfgLink, as its node array is read through this cast.
        const CfgLink* record = reinterpret_cast<const CfgLink*>(link);
        // The stored count is capped at the array's size; a zero or negative count skips the loop.
        const LONG count = std::min<LONG>(record->lNodeCount, kCfgLinkMaxNodes);
        for (LONG i = 0; i < count; ++i) {
            const DmObjHeader& node = record->aNodes[i];
            // A node of type 0 ends the chain early, even when the count promises more.
            if (node.objType == 0)
                break;
            name += linkNodePart(node.objType);
            // The name field may be full without a terminator, so its length is bounded by the
            // field.
            const std::string nodeName(node.achName, strnlen(node.achName, sizeof node.achName));
            if (!nodeName.empty())
                name += "/" + linkNameDir(node.objType, nodeName.c_str());
        }
    }
    if (targetKind != 0) {
        if (targetName && *targetName)
            name += linkNodePart(targetKind) + "/" + linkNameDir(targetKind, targetName) + kListSuffix +
                    kCacheExtension;
        else
            name += linkNodePart(targetKind) + kListSuffix + kCacheExtension;
    }
    return name;
}

} // namespace vyxcache

HRESULT vyxcache_dirGetCfgLinksListPath(char* name, DWORD size, const char* library, const DmObj* link,
                                        LONG targetKind, const char* targetName)
{
    return guarded(E_OUTOFMEMORY, [&] {
        return putName(name, size, cfgLinksListName(library, link, targetKind, targetName));
    });
}

HRESULT vyxcache_dirGetLibraryCachePurgeCfgFilePath(char* name, DWORD size, const char* library)
{
    return guarded(E_OUTOFMEMORY, [&] {
        return putName(name, size, kLibsFolder + text(library) + "/clientpurge/clientpurge" + kCacheExtension);
    });
}

HRESULT vyxcache_dirGetDesktopFolderListPath(char* name, DWORD size, const char* library, const void* descriptor)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!descriptor)
            return E_INVALIDARG;
        const FolderDescriptorView view = viewOf(descriptor);
        std::string letter;
        std::string folderText;
        // Letter and text together name the list: a plain folder takes "G" and its own name, a
        // library folder a letter for its type and its repository id. A plain folder "Team" in
        // library "Main" ends in "G_Team.dat"; a Velcor library of sub-type 1 ends in "C_" and the
        // id.
        if (!view.libraryFolder) {
            letter = "G";
            folderText = view.name;
        } else {
            static constexpr const char* kVelcorLetters[4] = {"R", "C", "B", ""};
            switch (view.libType) {
            case vyxLibTypeVelcorDoc: letter = kVelcorLetters[view.subType]; break;
            case vyxLibTypeBrixomDS: letter = "P"; break;
            case vyxLibTypeHoldfastMgr: letter = "C"; break;
            default: return S_OK;   // no name: the read finds no file
            }
            folderText = view.repositoryId;
        }
        // Success here does not mean that a name was written. A caller that must tell the
        // difference has to empty the buffer before the call.
        if (folderText.empty())
            return S_OK;
        const std::string list = kLibsFolder + text(library) + "/" + kindPrefix(vyxDmObjTypeFolder) + "folders/" +
                                 kindPrefix(vyxDmObjTypeFolder) + letter + "_" + folderText + kCacheExtension;
        return putName(name, size, list);
    });
}

void vyxcache_dirGetLibFromCachePath(char* library, DWORD size, const char* path)
{
    guarded(0, [&] {
        if (!library || size == 0)
            return 0;
        // Emptied first, so a path without a library folder, such as one under "liblists/", yields
        // an empty name.
        library[0] = '\0';
        const std::string full = text(path);
        std::size_t at = full.find("libs/");
        // Either separator form may occur, and the earlier match wins when both do.
        if (const std::size_t back = full.find("libs\\"); back != std::string::npos && (at == std::string::npos || back < at))
            at = back;
        if (at == std::string::npos)
            return 0;
        // Skips the five characters of "libs/" and keeps the text up to the next separator, or to
        // the end if there is none: ".../libs/main/12_docs/x.dat" gives "main".
        std::string rest = full.substr(at + 5);
        rest = rest.substr(0, rest.find_first_of("/\\"));
        vyxutil_utlSafeStrcpy(library, size, rest.c_str());
        return 0;
    });
}
