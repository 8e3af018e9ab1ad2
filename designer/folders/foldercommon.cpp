// designer/folders/foldercommon.cpp — folder ids, filters, paths, the client
// commands bound by name and the refusal of a command for want of access.

#include "designer/folders/clfrinternal.h"

#include "core/objects/errors/dmerror.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/session/session.h"
#include "core/util/filepath.h"
#include "core/util/langdll.h"
#include "core/util/safestring.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/asciitext.h"
#include "platform/langlib.h"

#include <algorithm>
#include <cstring>

namespace clfr {

namespace {

constexpr std::size_t kKindWord = 4;            // a suite folder's kind: bits 0 and 1
constexpr DWORD kKindMask = 0x3;
// Same value as kNativeCabinet, so the number alone cannot tell the two apart. isSmartFolder
// insists on an id without the repository flag and isCabinet on one with it.
constexpr DWORD kSmartFolderKind = 1;
constexpr DWORD kNativeCabinet = 1;
constexpr DWORD kNativeBinder = 2;
constexpr HRESULT kAccessRefused = plat::hresult(0x80044819);

// Strings of the level names: 2343 for level 0 up to 2340 for level 3.
constexpr UINT kLevelNameFirst = 2340;

// Reads the word by offset through memcpy, which avoids aliasing and alignment trouble. The result
// means a suite folder's kind, so isSmartFolder rules out native ids before it asks.
DWORD kindWord(const FolderId& id)
{
    DWORD word = 0;
    std::memcpy(&word, reinterpret_cast<const BYTE*>(&id) + kKindWord, sizeof word);
    return word;
}

}  // namespace

// Id of the root on the suite side: the repository flag stays clear and the root id stands in the
// local id. nativeRootId builds the counterpart with the flag set and the root id in the
// repository id. Both put it in the name too, so that displayName is not empty.
FolderId suiteRootId(LONG libType)
{
    FolderId id{};
    id.lLibType = libType;
    vyxutil_utlSafeStrcpy(id.achLocalId, sizeof id.achLocalId, kFolderRootId);
    vyxutil_utlSafeStrcpy(id.achName, sizeof id.achName, kFolderRootId);
    return id;
}

FolderId nativeRootId(LONG libType)
{
    FolderId id{};
    id.dwFlags = kFolderIdRepository;
    id.lLibType = libType;
    vyxutil_utlSafeStrcpy(id.achRepositoryId, sizeof id.achRepositoryId, kFolderRootId);
    vyxutil_utlSafeStrcpy(id.achName, sizeof id.achName, kFolderRootId);
    return id;
}

bool isNative(const FolderId& id) { return (id.dwFlags & kFolderIdRepository) != 0; }

bool isSmartFolder(const FolderId& id) { return !isNative(id) && (kindWord(id) & kKindMask) == kSmartFolderKind; }

// The comparison ignores case and looks at the local id, not the name. A native root is not
// matched, because its id is kept in the other field.
bool isSuiteRoot(const FolderId& id)
{
    return !isNative(id) && plat::equalsIgnoringCase(fieldText(id.achLocalId, sizeof id.achLocalId), kFolderRootId);
}

bool isCabinet(const FolderId& id)
{
    return isNative(id) && id.lLibType == vyxLibTypeVelcorDoc && (id.dwKind & kFolderIdKindMask) == kNativeCabinet;
}

bool isBinder(const FolderId& id)
{
    return isNative(id) && id.lLibType == vyxLibTypeVelcorDoc && (id.dwKind & kFolderIdKindMask) == kNativeBinder;
}

LONG accessLevelOf(const DesktopFolder& folder)
{
    return static_cast<LONG>((folder.dwAccess & kDesktopFolderLevelMask) >> kDesktopFolderLevelShift);
}

// Replaces the level bits and leaves the rest of dwAccess alone. The second mask cuts off a level
// too large for the field, so it cannot spill into neighbouring flags.
void setAccessLevel(DesktopFolder& folder, LONG level)
{
    folder.dwAccess = (folder.dwAccess & ~kDesktopFolderLevelMask) |
                      ((static_cast<DWORD>(level) << kDesktopFolderLevelShift) & kDesktopFolderLevelMask);
}

std::string displayName(const FolderId& id) { return fieldText(id.achName, sizeof id.achName); }

// Folders without a name or with access level 0 stay hidden under each filter. Otherwise 0 shows
// everything, 1 the suite folders including smart ones, 2 native folders, 3 suite folders without
// smart ones, 4 smart folders, and 5 native folders plus suite folders without smart ones.
bool filterShows(const DesktopFolder& folder, LONG filter)
{
    const FolderId& id = folder.folder;
    if (displayName(id).empty() || accessLevelOf(folder) == 0)
        return false;
    if (isNative(id))
        return filter == 0 || filter == 2 || filter == 5;
    if (isSmartFolder(id))
        return filter != 2 && filter != 3 && filter != 5;
    return filter != 2 && filter != 4;
}

// Has to accept the same filters as the native branch of filterShows. If it accepted fewer, native
// folders would be missing from the tree; if more, they would be read and then thrown away.
bool filterReadsRepository(LONG filter) { return filter == 0 || filter == 2 || filter == 5; }

bool filterReadsSuite(LONG filter) { return filter != 2; }

int containerImage(const FolderId& id)
{
    if (isNative(id) && id.lLibType == vyxLibTypeVelcorDoc) {
        switch (id.dwKind & kFolderIdKindMask) {
        case 0: return 23;
        case kNativeCabinet: return 25;
        case kNativeBinder: return 29;
        default: break;
        }
    }
    // A native folder of another library type, or of an unlisted kind, ends here too and gets 3,
    // since isSmartFolder is false for native ids.
    return isSmartFolder(id) ? 5 : 3;
}

int libraryImage(const ClientLib* lib)
{
    const bool in = lib && lib->session.lLoggedIn == 1;
    switch (lib ? lib->session.hdr.libType : 0) {
    case vyxLibTypeBrixomDS: return in ? 2 : 1;
    case vyxLibTypeVelcorDoc: return in ? 22 : 21;
    case vyxLibTypeHoldfastMgr: return in ? 34 : 33;
    default: return 0;
    }
}

// How many children to announce before they are read. A folder that has not been counted reports
// 1, so that it can be opened at all; loadChildren corrects the mark once the real children are
// known. A negative count is taken as 0.
DWORD announcedChildren(const DesktopFolder& folder)
{
    if (isBinder(folder.folder))
        return 0;
    if (folder.dwAccess & kDesktopFolderCounted)
        return folder.lSubfolders > 0 ? static_cast<DWORD>(folder.lSubfolders) : 0;
    return 1;
}

// ---- Paths -------------------------------------------------------------------------------------

void setPathFromBottomUp(FolderLink* path, const std::vector<FolderId>& nearestFirst)
{
    // The input runs from the item upwards while a path runs from the root down, so {C, B, A}
    // becomes A, B, C. When there are more ids than a path holds, the ones nearest the item are
    // kept and the outermost are dropped.
    const std::size_t n = std::min<std::size_t>(nearestFirst.size(), kFolderLinkMaxNodes);
    std::memset(path->aNodes, 0, sizeof path->aNodes);
    for (std::size_t i = 0; i < n; ++i)
        path->aNodes[i] = nearestFirst[n - 1 - i];
    path->lNodeCount = static_cast<LONG>(n);
}

// Depth that can be used as an index limit: a negative count becomes 0 and one that is too large
// becomes the capacity of aNodes. Loops and copies over a path should take this and not
// lNodeCount.
LONG pathDepth(const FolderLink& path) { return std::clamp<LONG>(path.lNodeCount, 0, kFolderLinkMaxNodes); }

// Path the source folder would have below the target: a target root, A and a source root, B, C
// give root, A, C. It returns false, with the result untouched, when the source is empty or the
// target has no room for one more node. The result's header and the nodes past the new count are
// left as they were.
bool dropPath(FolderLink* result, const FolderLink& target, const FolderLink& source)
{
    const LONG targetDepth = pathDepth(target);
    const LONG sourceDepth = pathDepth(source);
    if (sourceDepth == 0 || target.lNodeCount >= kFolderLinkMaxNodes)
        return false;
    std::memcpy(result->aNodes, target.aNodes, sizeof(FolderId) * static_cast<std::size_t>(targetDepth));
    result->aNodes[targetDepth] = source.aNodes[sourceDepth - 1];
    result->lNodeCount = targetDepth + 1;
    return true;
}

// ---- Resources and client commands ----------------------------------------------------------------

plat::ModuleHandle resources() { return vyxutil_utilGetLanguageDllHandle("QanRscs"); }

std::string resourceString(UINT id)
{
    std::string text;
    plat::loadString(resources(), id, text);
    return text;
}

plat::ModuleHandle loadClientCommands() { return vyxutil_fileLoadDLL("QanClCmd", resources()); }

namespace {


// The client configuration's folder word; false when it cannot be read.
bool clientFolderWord(const ClientLib* lib, DWORD* word)
{
    if (!lib)
        return false;
    const LONG libType = lib->session.hdr.libType;
    DmObj* libraryCfg = nullptr;
    DmObj* clientCfg = nullptr;
    // Turns true only inside the callback, so the function also reports failure when the client
    // command is not run at all.
    bool read = false;
    if (SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&libraryCfg, libType, vyxDmObjTypeLibCfg, nullptr)) &&
        SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&clientCfg, libType, vyxDmObjTypeClientCfg, nullptr))) {
        callClientCommands(QAN_EXPORT_NAME(vyxdsktpcmd_clientLibraryGetLibAndClientCfg), [&](auto fn) {
            read = SUCCEEDED(fn(libraryCfg, clientCfg, lib, nullptr));
        });
        // Copied out before the configuration object is freed. On failure the caller's word keeps
        // its old value.
        if (read)
            *word = reinterpret_cast<const ClientCfg*>(clientCfg)->dwFlags3;
    }
    vyxdmobj_ObjectAllocFree(&libraryCfg);
    vyxdmobj_ObjectAllocFree(&clientCfg);
    return read;
}

}  // namespace

// Fills in the settings the caller left open, marked by a negative value, and leaves given ones
// alone. Bits 0 and 1 hold the read source, bits 2 to 4 the filter: 0x16 gives read source 2 and
// filter 5. If the word cannot be read, the library is the source and fallbackFilter the filter.
void clientFolderSettings(const ClientLib* lib, LONG* readSource, LONG* filter, LONG fallbackFilter)
{
    if (*readSource >= 0 && *filter >= 0)
        return;
    DWORD word = 0;
    const bool read = clientFolderWord(lib, &word);
    if (*readSource < 0)
        *readSource = read ? static_cast<LONG>(word & 0x3u) : kFolderReadLibrary;
    if (*filter < 0)
        *filter = read ? static_cast<LONG>((word >> 2) & 0x7u) : fallbackFilter;
}

// Takes the levels from bits 5 and 6 for groups and bits 7 and 8 for users: 0x120 gives group
// level 1 and user level 2. An unreadable configuration gives 0 for both.
void clientAccessDefaults(const ClientLib* lib, LONG* groupLevel, LONG* userLevel)
{
    DWORD word = 0;
    if (!clientFolderWord(lib, &word))
        word = 0;
    *groupLevel = static_cast<LONG>((word >> 5) & 0x3u);
    *userLevel = static_cast<LONG>((word >> 7) & 0x3u);
}

std::string levelName(LONG level)
{
    if (level < 0 || level > kLevelFull)
        return {};
    // The strings run against the levels, so level 1 is found at 2340 + (3 - 1) = 2342.
    return resourceString(kLevelNameFirst + static_cast<UINT>(kLevelFull - level));
}

void showAccessRefusal(LONG needed, LONG have, plat::HWND owner, ClientLib* lib)
{
    VyxErrorBlock block{};
    // The names are held in local strings because formatArgs receives bare pointers into them.
    const std::string neededName = levelName(needed);
    const std::string haveName = levelName(have);
    vyxdmerror_formatArgs(&block, kAccessRefused, neededName.c_str(), haveName.c_str());
    vyxlbcmd_cmdProcessDocumentCmdDisplayError(&block, owner, lib);
}

}  // namespace clfr
