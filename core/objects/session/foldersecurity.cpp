// core/objects/session/foldersecurity.cpp — the desktop folder security filter.

#include "core/objects/session/foldersecurity.h"

#include "core/objects/lists/listcore.h"
#include "core/objects/objmodule.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/variants/objvariant.h"
#include "interfaces/libmgexports.h"
#include "platform/control.h"
#include "platform/module.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

using typedlists::fieldEqualsIgnoringCase;

namespace {

constexpr std::size_t kFolderUserChars = 100;   // 99 characters and the terminator
// Given to sessions whose full access flag is set, for library types 2 and 3, in place of any
// level found in the access entries.
constexpr LONG kFullAccessLevel = 4;
constexpr LONG kRepositoryFolderLevel = 1;       // library type 1
constexpr LONG kFolderAccessSearchLimit = 2000;
constexpr char kLibraryManager[] = "QanLibMg";


struct Identity {
    char user[kFolderUserChars] = "";
    char group[kFolderUserChars] = "";
};

// QanLibMg by name, or from the folder of this module.
plat::ModuleHandle loadLibraryManager()
{
    // The plain name is tried first and the module's own folder only when that fails, so a copy
    // found by the loader's normal search takes precedence.
    if (const plat::ModuleHandle module = plat::loadModule(kLibraryManager))
        return module;
    std::string own = plat::moduleFileName(objmodule::self());
    const std::size_t slash = own.find_last_of('/');
    // With no slash in the path there is no folder to build a second name from, so the caller gets
    // an empty handle.
    if (own.empty() || slash == std::string::npos)
        return {};
    // The slash is kept so the name can be appended directly: "/opt/app/objects.so" becomes
    // "/opt/app/".
    own.resize(slash + 1);
    return plat::loadModule((own + kLibraryManager).c_str());
}

// The driver the filter asks: the caller's, or one QanLibMg makes for the
// call on first need; given back and unloaded at the end.
class DriverForCall {
public:
    DriverForCall(const LibSession& session, IVyxDmsLibrary* given) : session_(session), driver_(given) {}
    DriverForCall(const DriverForCall&) = delete;
    DriverForCall& operator=(const DriverForCall&) = delete;

    ~DriverForCall()
    {
        // library_ is set only after get() has loaded the module, so a driver passed in by the
        // caller is left alone here.
        if (!library_)
            return;
        // The order matters: the release function lives in the module, so the record is released
        // and freed before the module is unloaded.
        if (const auto release = QAN_MODULE_FUNCTION(module_, vyxlibmg_libraryObjectRelease))
            release(library_.get());
        vyxdmobj_ClientLibFree(library_.get());
        plat::unloadModule(module_);
    }

    IVyxDmsLibrary* get()
    {
        // tried_ makes a failed attempt final. Without it, every folder that needs the library
        // would repeat the load and activation.
        if (driver_ || tried_)
            return driver_;
        tried_ = true;
        module_ = loadLibraryManager();
        if (!module_)
            return nullptr;
        const auto activate = QAN_MODULE_FUNCTION(module_, vyxlibmg_libraryObjectActivate);
        library_ = std::make_unique<ClientLib>();
        // The destructor releases and frees this record even when the copy or the activation below
        // fails, so it starts out zeroed.
        std::memset(static_cast<void*>(library_.get()), 0, sizeof(ClientLib));
        if (!activate || FAILED(vyxdmobj_ObjectCopy(reinterpret_cast<DmObj*>(&library_->session),
                                                    reinterpret_cast<const DmObj*>(&session_))))
            return nullptr;
        // The pointer is borrowed from library_, which stays the owner, and is valid until the
        // destructor runs.
        if (SUCCEEDED(activate(library_.get(), 1, plat::HWND{})))
            driver_ = library_->pIVyxDmsLibrary.get();
        return driver_;
    }

private:
    const LibSession& session_;
    IVyxDmsLibrary* driver_;
    bool tried_ = false;
    plat::ModuleHandle module_;
    std::unique_ptr<ClientLib> library_;
};

// The folder's access entries as the library holds them (empty on failure).
struct LibraryEntries {
    utlVyxList list{};
    ~LibraryEntries() { vyxdmobj_FolderAccessListFree(&list); }
};

// Asks the driver for the folder's access entries by a search command sent as a variant. Each
// failure just returns with the list empty, so the caller goes on with what the cached entries
// gave it.
void askLibrary(LibraryEntries& entries, IVyxDmsLibrary* driver, const FolderId& folder)
{
    LONG libType = 0;
    if (FAILED(driver->get_LibraryType(&libType)))
        return;
    auto search = std::make_unique<VyxSearch>();
    std::memset(static_cast<void*>(search.get()), 0, sizeof(VyxSearch));
    DmObj* object = reinterpret_cast<DmObj*>(search.get());
    if (FAILED(vyxdmobj_ObjectInitialize(object, libType, vyxDmObjTypeVyxSearch, nullptr)))
        return;
    search->lSearchType = kVyxSearchConfigObjects;
    search->lSubType = kVyxSearchSubFolderAccess;
    search->lObjKind = vyxDmObjTypeFolderAccess;
    search->lLimit1 = 0;
    search->lLimit2 = kFolderAccessSearchLimit;
    // The whole folder id is laid over the record from dwCriteriaFlags onward, so the criteria
    // fields there must keep the same layout as FolderId.
    std::memcpy(reinterpret_cast<BYTE*>(search.get()) + offsetof(VyxSearch, dwCriteriaFlags), &folder,
                sizeof folder);
    plat::Variant request;
    plat::Variant answer;
    const HRESULT written = vyxdmobj_ObjectWriteToVariant(&request, object);
    // Freed before the result is tested, so the failing path releases the search record too.
    vyxdmobj_ObjectFree(object);
    if (FAILED(written) || FAILED(driver->VyxSearchCmd(&request, &answer)))
        return;
    if (FAILED(vyxdmobj_FolderAccessListCreateFromVariant(&entries.list, &answer)))
        entries.list = {};
}

DWORD entryKind(const AccessEntry& entry) { return entry.dwAccess & kAccessEntryKindMask; }
LONG entryLevel(const AccessEntry& entry)
{
    return static_cast<LONG>((entry.dwAccess & kAccessEntryLevelMask) >> kAccessEntryLevelShift);
}
bool named(const AccessEntry& entry, const char* name)
{
    return fieldEqualsIgnoringCase(entry.achName, sizeof entry.achName, name);
}

// The highest level of the group entries named in the session's group list.
std::optional<LONG> bestListedGroupLevel(const CacheFolder& folder, DWORD entryCount, const LibSession& session)
{
    const utlVyxList* groups = vyxdmobj_SessionGroupList(&session);
    const DWORD groupCount = vyxutil_utlVyxListHeldCount(groups, sizeof(NameEntry));
    // Stays empty when nothing matches, which the caller must be able to tell from a match at
    // level 0.
    std::optional<LONG> best;
    for (DWORD i = 0; i < entryCount; ++i) {
        const AccessEntry& entry = folder.aAccess[i];
        if (entryKind(entry) != kAccessEntryKindGroup)
            continue;
        for (DWORD g = 0; g < groupCount; ++g) {
            const auto* group = static_cast<const NameEntry*>(vyxutil_utlVyxListItem(groups, g, sizeof(NameEntry)));
            // One byte longer than the field and zeroed, so a name that fills the whole field
            // still ends in a terminator.
            char name[sizeof group->achName + 1] = "";
            std::memcpy(name, group->achName, sizeof group->achName);
            if (named(entry, name)) {
                // The first match is compared with itself, later ones with the best so far: levels
                // 2, 4 and 1 give 4.
                best = std::max(best.value_or(entryLevel(entry)), entryLevel(entry));
                break;
            }
        }
    }
    return best;
}

// Works out one folder's level. A user entry beats a group entry, and either beats the folder's
// default, even when it is lower: a user entry at 1 with a group entry at 4 gives 1. The rules of
// the library type are applied last and can override that result.
LONG folderLevel(CacheFolder& folder, const LibSession& session, const Identity& who, DriverForCall& driver)
{
    const LONG libType = session.hdr.libType;
    const FolderId& id = folder.desktop.folder;
    // The stored count is capped at the array's capacity, so a larger value cannot lead the loops
    // past aAccess.
    const DWORD entryCount = std::min(folder.dwAccessCount, kCacheFolderMaxAccessEntries);
    const LONG defaultLevel = (libType == vyxLibTypeVelcorDoc && (id.dwFlags & kFolderIdRepository))
                                  ? kRepositoryFolderLevel
                                  : static_cast<LONG>((id.dwFlags & kFolderIdLevelMask) >> kFolderIdLevelShift);

    std::optional<LONG> userLevel;
    std::optional<LONG> groupLevel;
    for (DWORD i = 0; i < entryCount && !userLevel; ++i)
        if (entryKind(folder.aAccess[i]) == kAccessEntryKindUser && named(folder.aAccess[i], who.user))
            userLevel = entryLevel(folder.aAccess[i]);
    for (DWORD i = 0; i < entryCount && !userLevel && !groupLevel; ++i)
        if (entryKind(folder.aAccess[i]) == kAccessEntryKindGroup && named(folder.aAccess[i], who.group))
            groupLevel = entryLevel(folder.aAccess[i]);

    // A group entry found in the cache does not prevent the query, because the library may hold a
    // user entry, which takes precedence. The library's group entry counts only if the cache had
    // none.
    if (!userLevel && (folder.bFlags & kCacheFolderAskLibrary)) {
        // The driver is requested only here, so nothing is loaded while the cached entries
        // suffice. With no driver, the cached result stands.
        if (IVyxDmsLibrary* library = driver.get()) {
            LibraryEntries entries;
            askLibrary(entries, library, id);
            const DWORD count = vyxutil_utlVyxListHeldCount(&entries.list, sizeof(FolderAccessEntry));
            const auto* answered = static_cast<const FolderAccessEntry*>(entries.list.pArray.get());
            for (DWORD i = 0; i < count && !userLevel; ++i)
                if (answered[i].hdr.objType == vyxDmObjTypeUserCfg &&
                    fieldEqualsIgnoringCase(answered[i].hdr.achName, sizeof answered[i].hdr.achName, who.user))
                    userLevel = answered[i].lLevel;
            for (DWORD i = 0; i < count && !userLevel && !groupLevel; ++i)
                if (answered[i].hdr.objType == vyxDmObjTypeGroupCfg &&
                    fieldEqualsIgnoringCase(answered[i].hdr.achName, sizeof answered[i].hdr.achName, who.group))
                    groupLevel = answered[i].lLevel;
        }
    }
    LONG level = userLevel ? *userLevel : groupLevel.value_or(defaultLevel);

    if (libType == vyxLibTypeBrixomDS) {
        // Full access is tested first and skips the group rules, so even an explicit lower user
        // entry does not limit the session.
        if (session.brixom.lFullAccess == 1) {
            level = kFullAccessLevel;
        } else {
            // The session's folder group replaces only the default level. The loop does not stop
            // at a match, so the last matching entry decides, and it may lower the level as well
            // as raise it.
            if (!userLevel && !groupLevel) {
                char folderGroup[sizeof session.brixom.achFolderGroup + 1] = "";
                std::memcpy(folderGroup, session.brixom.achFolderGroup, sizeof session.brixom.achFolderGroup);
                for (DWORD i = 0; i < entryCount; ++i)
                    if (entryKind(folder.aAccess[i]) == kAccessEntryKindGroup && named(folder.aAccess[i], folderGroup))
                        level = entryLevel(folder.aAccess[i]);
            }
            // The group list can only raise the level, including one from a user entry: level 2
            // with a best group of 3 becomes 3, while a best group of 1 leaves it at 2.
            if (session.brixom.lGroupListAccess == 1)
                if (const std::optional<LONG> best = bestListedGroupLevel(folder, entryCount, session);
                    best && *best > level)
                    level = *best;
        }
    } else if (libType == vyxLibTypeHoldfastMgr && session.holdfast.lFullAccess == 1) {
        level = kFullAccessLevel;
    }
    return level;
}

// Makes the list's array hold exactly its count, through its transport form.
HRESULT fitToCount(utlVyxList* folders)
{
    if (folders->dwNumInList == 0)
        return vyxdmobj_DesktopFolderListFree(folders);
    plat::Variant form;
    if (const HRESULT hr = vyxdmobj_DesktopFolderListWriteToVariant(&form, folders); FAILED(hr))
        return hr;
    // The old array is released before the new one is built from the variant, so if that fails the
    // original entries are gone and the caller can only report the error.
    vyxdmobj_DesktopFolderListFree(folders);
    return vyxdmobj_DesktopFolderListCreateFromVariant(folders, &form);
}

} // namespace

// Fills folders with the cached folders whose level for this session is at least minimumLevel, in
// cached order. The output list is reset without being freed, so it must not own an array on
// entry; on failure it is freed again.
HRESULT vyxdmobj_DesktopFolderApplySecurity(utlVyxList* folders, const utlVyxList* cached, LONG minimumLevel,
                                            const LibSession* session, IVyxDmsLibrary* driver)
{
    if (!folders || !cached || !session)
        return E_FAIL;
    try {
        *folders = {};
        Identity who;
        vyxdmobj_SessionGetFolderUserAndGroup(who.user, sizeof who.user, who.group, sizeof who.group, session);
        const DWORD count = vyxutil_utlVyxListHeldCount(cached, sizeof(CacheFolder));
        if (const HRESULT hr = vyxdmobj_DesktopFolderListCreate(folders, count); FAILED(hr))
            return hr;
        // The list is created with room for every cached folder, then the count restarts at zero
        // because it serves as the write index below.
        folders->dwNumInList = 0;
        // Declared outside the loop so that all folders share one driver and the module is loaded
        // at most once per call.
        DriverForCall library(*session, driver);
        auto* out = static_cast<DesktopFolder*>(folders->pArray.get());
        for (DWORD i = 0; i < count; ++i) {
            auto* folder = static_cast<CacheFolder*>(vyxutil_utlVyxListItem(cached, i, sizeof(CacheFolder)));
            const LONG level = folderLevel(*folder, *session, who, library);
            // The level is written into the cached entry itself, also for folders that are then
            // left out. The other access bits are kept, and the copy below carries the new level.
            folder->desktop.dwAccess = (folder->desktop.dwAccess & ~kDesktopFolderLevelMask) |
                                       ((static_cast<DWORD>(level) << kDesktopFolderLevelShift) &
                                        kDesktopFolderLevelMask);
            if (level >= minimumLevel)
                std::memcpy(static_cast<void*>(&out[folders->dwNumInList++]), &folder->desktop,
                            sizeof(DesktopFolder));
        }
        // If 3 of 5 folders pass, the array is rebuilt to hold 3; when all pass it already fits
        // and is left as it is.
        if (folders->dwNumInList < count)
            if (const HRESULT hr = fitToCount(folders); FAILED(hr)) {
                vyxdmobj_DesktopFolderListFree(folders);
                return hr;
            }
        return S_OK;
    } catch (...) {
        // Exceptions, such as those from make_unique or the string work, must not leave this
        // exported function, so they end as an error code with the partial list freed.
        vyxdmobj_DesktopFolderListFree(folders);
        return E_OUTOFMEMORY;
    }
}
