// client/commands/dropcmd.cpp — what the desktop starts outside its menus:
// the home-folder nodes (the user's document lists and a search), a search
// defined in the desktop, and drops of files, folders and documents: files
// added to a library (local copies of checked-out documents returned
// instead), documents copied to another library or fetched into a folder.

#include "client/commands/dropcmd.h"
#include "client/commands/doccmdinternal.h"
#include "client/commands/searchcmd.h"

#include "core/objects/files/ptrfile.h"
#include "core/objects/files/tracking.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/session/searchresults.h"
#include "core/util/file.h"
#include "core/util/filedir.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/sysutil.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"

#include <algorithm>
#include <filesystem>

using namespace clcmd;
using namespace clcmd::drop;
namespace fs = std::filesystem;

namespace {

constexpr LONG kHomeFavourites = 205;
constexpr LONG kHomeFavouriteSearches = 206;
constexpr LONG kHomeRecent = 207;
constexpr LONG kHomeSearch = 208;
constexpr LONG kHomeNothing = 209;
constexpr std::size_t kPrefsRecent = 1356;
constexpr std::size_t kPrefsFavourites = 1364;
constexpr std::size_t kPrefsFavouriteSearches = 1372;
constexpr std::size_t kClientStatusOption = 6020;
constexpr std::size_t kClientOpenOptions = 6036;
constexpr std::size_t kLibCfgOptions = 500;
constexpr std::size_t kSearchViewFlag = 2104;
constexpr std::size_t kSearchViewMax = 2180;
constexpr std::size_t kSearchViewSecond = 2184;
constexpr std::size_t kSearchMaxResultsField = 1556;
constexpr std::size_t kSearchSecondCountField = 1560;
constexpr UINT kStopDropText = 10001;
constexpr UINT kStopDropCaption = 102;
constexpr UINT kDropStatusText = 10002;
constexpr UINT kDropFileLine = 10004;
constexpr UINT kRefusedPathText = 10003;
constexpr DWORD kDropBatch = 10;
constexpr int kProfileCancelled = 2;
constexpr std::size_t kCmdErrorArea = 10552;
constexpr std::size_t kCmdErrorAreaSize = 860;
constexpr std::size_t kCmdConfirmWord = 2248;
constexpr std::size_t kCmdActionWord3 = 2252;
constexpr DWORD kNoContentFile = 0x2;   // a document's settings word: a profile without a file

struct DropList {
    const VyxDragDropEvent* event;
    const DragDropItem& target() const { return event->item; }
    DWORD count() const { return event->items.pArray.get() ? event->items.dwNumInList : 0; }
    const DragDropItem& item(DWORD i) const { return static_cast<const DragDropItem*>(event->items.pArray.get())[i]; }
};

// The status option of the client configuration: status messages shown.
void applyStatusOption(DmCmd* cmd, ClientLib* lib)
{
    ObjectRecord client(libraryType(lib), vyxDmObjTypeClientCfg);
    if (client && vyxdsktpcmd_clientLibraryGetLibAndClientCfg(nullptr, client.get(), lib, nullptr) == S_OK)
        assignCmdFlag(cmd, flag::kStatusWindow, (wordAt(client.get(), kClientStatusOption) & 0x1) != 0);
}

std::unique_ptr<ClientLib> emptyLibrary()
{
    auto lib = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    return lib;
}

// The file names of a folder: plain visible files only.
std::vector<std::string> visibleFiles(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.' || !entry.is_regular_file(error))
            continue;   // hidden, a folder, or no plain file
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A new document dropped on a folder of the tree is filed there.
HRESULT fileIntoDropFolder(utlVyxList* refresh, const DocId* added, const DragDropItem& target, HWND window,
                           ClientLib* lib)
{
    if ((target.dwFlags & kItemKindMask) != kItemFolder)
        return S_OK;
    FolderId folder{};
    std::memcpy(&folder, textAt(&target, kItemDocId), sizeof folder);
    return fileIntoFolder(refresh, added, folder, window, lib);
}

void stopQuestion(bool* stop, HWND window)
{
    *stop = vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_YESNO | plat::MB_ICONQUESTION, kStopDropCaption,
                                       kStopDropText) == plat::IDYES;
}

// A new document's confirmation (command 4) when the action asks for one.
void confirmAdd(DmCmd* cmd, HWND window)
{
    if (wordAt(cmd, kCmdConfirmWord) & 0x1)
        vyxutilcmd_cmdDisplayDmCmdConfirmation(reinterpret_cast<const DocId*>(textAt(cmd, kDmCmdDocId)), 4, window);
}

} // namespace

// ---- Home folders and desktop searches --------------------------------------------------------

int vyxDmCmdDocSearch(DmObj* search, DocSearchResults* rows, utlVyxList* docIds, HWND parent, ClientLib* given,
                      IVyxDmsDesktop* desktop)
{
    if (!search)
        return E_FAIL;
    std::unique_ptr<ClientLib> own;
    ClientLib* lib = given;
    if (!lib) {
        own = emptyLibrary();
        if (const HRESULT hr = vyxdsktpcmd_libraryGetClientLib(own.get(), nullptr, desktop); hr != S_OK)
            return hr;
        lib = own.get();
    }
    HRESULT result = E_FAIL;
    {
        CommandRecord cmd(libraryType(lib), 38);
        if (cmd) {
            DmCmd* c = cmd.get();
            setCmdFlags(c, flag::kInteractive);
            applyStatusOption(c, lib);
            setCmdFlags(c, flag::kFromMenu | flag::kValidate | flag::kShowErrors,
                        flag::kPerDocument | flag::kHandBackLibrary | flag::kAfterCommand | flag::kRefresh |
                            flag::kLibraryOption1 | flag::kLibraryOption2 | flag::kLibraryOption3);
            c->pVyxSearch = plat::Slot<DmObj>::adopt(search);
            auto* s = reinterpret_cast<VyxSearch*>(search);
            if (s->lSubType == 4 && rows)
                c->pResults = plat::Slot<DocSearchResults>::adopt(rows);
            if (s->lSubType == 21 && docIds)
                c->pDocIds = plat::Slot<utlVyxList>::adopt(docIds);
            setWordAt(c, kCmdData2, wordAt(c, kCmdData2) & ~0x4u);
            if (textAt(search, kSearchViewFlag)[0] != '\0') {
                setWordAt(search, kSearchMaxResultsField, wordAt(search, kSearchViewMax));
                setWordAt(search, kSearchSecondCountField, wordAt(search, kSearchViewSecond));
                setWordAt(c, kCmdData2, wordAt(c, kCmdData2) | 0x1);
            }
            HWND window = parent;
            if (!window)
                vyxdsktpcmd_getDesktopWindow(&window);
            result = vyxmaincmd_cmdProcess(nullptr, c, nullptr, window, lib);
            c->pVyxSearch.release();
            c->pResults.release();
            c->pDocIds.release();
        }
    }
    if (own)
        vyxdmobj_ClientLibFree(own.get());
    return result;
}

int vyxDmCmdHomeFolderCommand(LONG homeCmdId, DocSearchResults* rows, const char* viewName, HWND parent,
                              IVyxDmsDesktop* desktop)
{
    auto lib = emptyLibrary();
    if (const HRESULT hr = vyxdsktpcmd_libraryGetClientLib(lib.get(), nullptr, desktop); hr != S_OK)
        return hr;
    const LONG type = libraryType(lib.get());
    ObjectRecord prefs(type, vyxDmObjTypeClientPrefsCfg);
    HRESULT result = prefs ? S_OK : E_FAIL;
    std::string user, group;
    sessionUserAndGroup(lib.get(), 256, user, group);
    const CacheKeys keys = cacheKeys(lib.get());
    if (result == S_OK)
        result = vyxcache_clientReadUserPrefs(prefs.get(), keys.library, keys.cacheMachine, keys.soapUrl, type,
                                              user.c_str(), 0);
    if (result == S_OK) {
        std::size_t listAt = 0;
        switch (homeCmdId) {
        case kHomeFavourites: listAt = kPrefsFavourites; break;
        case kHomeFavouriteSearches: listAt = kPrefsFavouriteSearches; break;
        case kHomeRecent: listAt = kPrefsRecent; break;
        case kHomeSearch: break;
        case kHomeNothing: break;
        default: result = E_FAIL; break;
        }
        if (listAt != 0) {
            CommandRecord cmd(type, 210);
            DmCmd* c = cmd.get();
            setCmdFlags(c, flag::kPerDocument | flag::kWholeList | flag::kInteractive);
            applyStatusOption(c, lib.get());
            setCmdFlags(c, flag::kShowErrors,
                        flag::kFromMenu | flag::kValidate | flag::kLibraryOption1 | flag::kLibraryOption2 |
                            flag::kLibraryOption3);
            setWordAt(c, kCmdDocsPerBatch, 1000);
            setFieldText(c, kCmdData1, 65, viewName ? viewName : "");
            // The list is the preferences record's own: a 32-bit count and the ids.
            utlVyxList list{};
            list.dwNumInList = wordAt(prefs.get(), listAt);
            list.pArray = *reinterpret_cast<const plat::Slot<void>*>(textAt(prefs.get(), listAt + 4));
            utlVyxList copy{};
            vyxdmobj_DocIdListAppend(&copy, &list);
            plat::Variant answer;
            result = vyxmaincmd_cmdProcess(&copy, c, &answer, parent, lib.get());
            vyxdmobj_DocIdListFree(&copy);
            if (result == S_OK && rows) {
                vyxdmobj_DocSearchResultsFree(rows);
                vyxdmobj_DocSearchResultsCreateFromVariant(rows, &answer);
            }
        } else if (homeCmdId == kHomeSearch) {
            ObjectRecord search(type, vyxDmObjTypeVyxSearch);
            if (!search) {
                result = E_FAIL;
            } else {
                auto* s = reinterpret_cast<VyxSearch*>(search.get());
                s->lSearchType = kVyxSearchByCriteria;
                s->lSubType = 4;
                s->dwCriteriaFlags = (s->dwCriteriaFlags & ~0x5u) | 0x2;
                result = vyxDmCmdDocSearch(search.get(), rows, nullptr, parent, lib.get(), desktop);
            }
        }
    }
    vyxdmobj_ClientLibFree(lib.get());
    return result;
}

// ---- Drops ------------------------------------------------------------------------------------------

void vyxDmCmdDragDrop(VyxDragDropEvent* event)
{
    if (!event || event->items.dwNumInList == 0)
        return;
    vyxmaincmd_dragDropAdd(event);
}

void vyxmaincmd_dragDropAdd(VyxDragDropEvent* event)
{
    auto lib = emptyLibrary();
    HWND desktop{};
    vyxdsktpcmd_getDesktopWindow(&desktop);
    if (plat::Window* window = plat::windowFromHandle(desktop)) {
        window->bringToTop();
    }
    vyxutil_utlPeekMessage();
    const std::string libraryName = fieldText(&event->item, kItemLibraryName, appint::kLibraryNameSize);
    if (vyxdsktpcmd_libraryGetClientLib(lib.get(), libraryName.c_str(), nullptr) != S_OK)
        return;
    {
        CommandRecord cmd(libraryType(lib.get()), 4);
        if (!cmd) {
            vyxdmobj_ClientLibFree(lib.get());
            return;
        }
        DmCmd* c = cmd.get();
        setCmdFlags(c, flag::kInteractive);
        applyStatusOption(c, lib.get());
        setCmdFlags(c, flag::kRefresh | flag::kFromMenu | flag::kValidate | flag::kShowErrors,
                    flag::kPerDocument | flag::kHandBackLibrary | flag::kAfterCommand | flag::kLibraryOption1 |
                        flag::kLibraryOption2 | flag::kLibraryOption3);
        auto* attached = reinterpret_cast<plat::Slot<VyxDragDropEvent>*>(textAt(c, kCmdDropItems));
        *attached = plat::Slot<VyxDragDropEvent>::adopt(event);
        setWordAt(c, kCmdDocsPerBatch, kDropBatch);
        IdList refresh;
        vyxdropcmd_cmdAddDropped(&refresh.list, c, event, desktop, lib.get());
        attached->release();
        // The dropped files are new documents: the list is read again, as
        // after the add command, so that they show in the folder they went
        // into (a refresh of the given rows only updates rows already shown).
        if (refresh.list.dwNumInList > 0)
            vyxdsktpcmd_refreshDocList(nullptr, 1, nullptr);
    }
    vyxdmobj_ClientLibFree(lib.get());
}

void DragDropItemMsg(char* text, DWORD size, const DragDropItem* item)
{
    if (!text || size == 0 || !item)
        return;
    std::string line;
    const DWORD kind = item->dwFlags & kItemKindMask;
    const std::string library = fieldText(item, kItemLibraryName, appint::kLibraryNameSize);
    char number[16];
    switch (kind) {
    case kItemDocument: {
        const LONG type = static_cast<LONG>(item->dwKind);
        line = "\tDocId: " + fieldText(item, type == vyxLibTypeBrixomDS ? kItemDocIdText2 : kItemDocIdText1, 65);
        break;
    }
    case kItemFolder:
        if (item->dwKind & 0x1) {
            const LONG type = static_cast<LONG>(wordAt(item, kItemFolderLibType));
            const std::string id = fieldText(item, kItemFolderId, 65);
            if (type == vyxLibTypeBrixomDS) {
                line = "\tBrixom FolderId: " + id;
            } else if (type == vyxLibTypeVelcorDoc) {
                const DWORD level = wordAt(item, kItemFolderLevel) & 0x3;
                line = std::string("\nVelcor ") +
                       (level == 0 ? "Room Id: " : level == 1 ? "Cabinet Id: " : "Binder Id: ") + id;
            } else if (type == vyxLibTypeHoldfastMgr) {
                line = "\nHoldfast FolderId: " + id;
            }
        } else {
            line = "\nVYX Folder: " + fieldText(item, kItemClientFolder, 261);
        }
        break;
    case kItemDesktopFolder: {
        const DWORD which = item->dwKind & 0x7;
        line = which == 1   ? "\tDesktop folder: \"Checked Out\"\n"
               : which == 2 ? "\tDesktop folder: \"Favorites\"\n"
               : which == 3 ? "\tDesktop folder: \"Recent Files\"\n"
                            : "";
        break;
    }
    case kItemLibrary: line = "\tLibrary: " + library; break;
    case kItemFileSystem:
        line = std::string((item->dwKind & 0x1) ? "\tFile system folder: " : "\tFile system file: ") +
               fieldText(item, offsetof(DragDropItem, achPath), 261);
        break;
    case kItemCommand:
        std::snprintf(number, sizeof number, "%d", static_cast<int>(wordAt(item, offsetof(DragDropItem, achPath))));
        line = std::string("\tCmd: ") + number;
        break;
    default: break;
    }
    if (kind != kItemLibrary && !library.empty())
        line += ", library: " + library;
    line += "\n";
    const std::size_t used = strnlen(text, size);
    if (used < size)
        vyxutil_utlSafeStrcpy(text + used, size - used, line.c_str());   // cut to what the buffer holds
}

HRESULT vyxdropcmd_listFolderFiles(char* buffer, DWORD size, DWORD* count, const char* folder, const char* separator)
{
    if (!buffer || !count || !folder || !separator)
        return E_FAIL;
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return E_FAIL;
    std::size_t used = strnlen(buffer, size);
    for (const std::string& name : visibleFiles(folder)) {
        const std::size_t needed = name.size() + std::strlen(separator);
        if (used + needed + 1 > size)
            break;
        std::memcpy(buffer + used, name.data(), name.size());
        std::memcpy(buffer + used + name.size(), separator, std::strlen(separator));
        used += needed;
        buffer[used] = '\0';
        ++*count;
    }
    return S_OK;
}

HRESULT vyxdropcmd_addDroppedFile(utlVyxList* refresh, DmCmd* cmd, DmObj* profile, HWND window, ClientLib* lib)
{
    setWordAt(cmd, kCmdData1, (wordAt(cmd, kCmdData1) & ~0x5u) | 0xA);
    if (profile)
        cmd->pProfile = plat::Slot<DmObj>::adopt(profile);
    // The add itself is command 4's, for a command without a drop list.
    const DWORD list = wordAt(cmd, kCmdDropItems);
    setWordAt(cmd, kCmdDropItems, 0);
    const HRESULT hr = runHandler(4, {refresh, nullptr, 0, cmd, nullptr, window, lib});
    setWordAt(cmd, kCmdDropItems, list);
    cmd->pProfile.release();
    return hr;
}

HRESULT vyxdropcmd_returnTrackedFile(utlVyxList* refresh, const char* path, HWND window, ClientLib* current)
{
    AppIntDoc entry{};
    setFieldText(&entry, appint::kDocFileSpec, kPathSize, path);
    entryFromTracking(&entry);
    OperationLibrary other;
    ClientLib* lib = current;
    const std::string tracked = entryLibrary(&entry);
    if (!equalsIgnoringCase(tracked, fieldText(&current->session.hdr, offsetof(DmObjHeader, achName), 65))) {
        if (const HRESULT hr = other.change(tracked, true, window); hr != S_OK)
            return hr;
        lib = other.get();
    } else if (const HRESULT hr = logInWhenNeeded(lib, window); hr != S_OK) {
        return hr;
    }
    ObjectRecord profile(libraryType(lib), vyxDmObjTypeDocProfile);
    CommandRecord cmd(libraryType(lib), 10);
    if (!profile || !cmd)
        return E_OUTOFMEMORY;
    if (const HRESULT hr = readCurrentData(&entry, profile.get(), window, lib); hr != S_OK)
        return hr;
    if (!(entryDocId(&entry)->dwRowFlags & kDocIdSettingCheckedOut))
        return S_OK;   // no longer checked out: nothing to return
    copyActionConfiguration(cmd.get(), fieldText(entryDocId(&entry), kDocClass, 65).c_str(), 10, lib);
    setCmdFlags(cmd.get(), flag::kInteractive);
    setFieldText(cmd.get(), kDmCmdLocalFile, kPathSize, path);
    std::memcpy(textAt(cmd.get(), kDmCmdDocId), entry.docId, sizeof entry.docId);
    const CheckedOutCopy copy{entryDocId(&entry), path, static_cast<LONG>(wordAt(&entry, appint::kDocFileSize)),
                              static_cast<LONG>(wordAt(&entry, appint::kDocFileDate)), profile.get()};
    bool returned = false;
    const HRESULT hr = returnCheckedOutCopy(cmd.get(), copy, true, window, lib, &returned);
    if (returned && refresh)
        vyxdmobj_DocIdListAddObject(refresh, entryDocId(&entry));
    return hr;
}

HRESULT vyxdropcmd_dropFiles(utlVyxList* refresh, DmCmd* cmd, const VyxDragDropEvent* event, HWND window,
                             ClientLib* lib)
{
    ObjectRecord profile(libraryType(lib), vyxDmObjTypeDocProfile);
    if (!profile)
        return E_OUTOFMEMORY;
    setWordAt(cmd, kCmdData1, (wordAt(cmd, kCmdData1) & ~0x5u) | 0xA);
    const DropList drop{event};

    // Every path of the drop first: a drop naming anything outside the
    // user's own folders is refused whole, before a file is added.
    std::vector<std::pair<std::string, std::string>> files;   // path, folder remembered
    for (DWORD i = 0; i < drop.count(); ++i) {
        const DragDropItem& item = drop.item(i);
        if ((item.dwFlags & kItemKindMask) != kItemFileSystem)
            continue;
        const std::string path = fieldText(&item, offsetof(DragDropItem, achPath), 261);
        if (!isUserFile(path)) {
            plat::tracef(trace(), plat::kTraceError, "dropped path outside the user's folders refused");
            vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_ICONSTOP, kStopDropCaption, kRefusedPathText,
                                       path.c_str());
            return E_FAIL;
        }
        if (item.dwKind & 0x1) {
            for (const std::string& name : visibleFiles(path))
                files.emplace_back((fs::path(path) / name).string(), path);
        } else {
            files.emplace_back(path, fs::path(path).parent_path().string());
        }
    }

    SHORT cancelled = 0;
    const bool many = files.size() > 1;
    if (many)
        vyxdmmsg_dialogsStatusMsgSetCancelOption(&cancelled, 1);
    vyxdmmsg_dialogsStatusMsgDisplay(window, nullptr, resources(), kVyxStatusSetText, 0, kDropStatusText,
                                     static_cast<int>(files.size()));
    HRESULT result = S_OK;
    bool profileRead = false;
    std::string remembered;
    for (std::size_t n = 0; n < files.size(); ++n) {
        vyxutil_utlPeekMessage();
        if (cancelled == 1)
            break;
        const auto& [path, folder] = files[n];
        vyxdmmsg_dialogsStatusMsgDisplay(window, nullptr, resources(), kVyxStatusAddLine, 0, kDropFileLine,
                                         path.c_str());
        vyxdmmsg_dialogsStatusMsgDisplay(window, nullptr, resources(), kVyxStatusProgress, 0, 0);
        setFieldText(cmd, kDmCmdLocalFile, kPathSize, path);
        DocId tracked{};
        vyxtracking_objectGetDataByFileSpec(nullptr, 0, &tracked, nullptr, 0, nullptr, nullptr, nullptr,
                                            path.c_str());
        std::memcpy(textAt(cmd, kDmCmdDocId), &tracked, sizeof tracked);
        if (hasDocumentId(&tracked)) {
            result = vyxdropcmd_returnTrackedFile(refresh, path.c_str(), window, lib);
        } else {
            if (const HRESULT hr = logInWhenNeeded(lib, window); hr != S_OK) {
                result = hr;
                break;
            }
            // Told once, before the first form, that no class would take them.
            if (!profileRead && noClassTakesAnAdd(lib, window)) {
                result = E_ACCESSDENIED;
                break;
            }
            if (!profileRead) {
                const DragDropItem& target = drop.target();
                if ((target.dwFlags & kItemKindMask) == kItemDocument) {
                    result = vyxutilcmd_getDocumentData(reinterpret_cast<const DocId*>(textAt(&target, kItemDocId)),
                                                        nullptr, nullptr, profile.get(), nullptr, window, lib);
                    if (result != S_OK)
                        break;
                } else {
                    vyxcache_clientCreateBlankDocProfile(profile.get(), 0, lib);
                }
                profileRead = true;
            }
            result = vyxdropcmd_addDroppedFile(refresh, cmd, profile.get(), window, lib);
            if (result == S_OK)
                fileIntoDropFolder(refresh, reinterpret_cast<const DocId*>(textAt(cmd, kDmCmdDocId)), drop.target(),
                                   window, lib);
        }
        if (result == kProfileCancelled && n + 1 < files.size()) {
            bool stop = false;
            stopQuestion(&stop, window);
            if (stop)
                break;
        } else if (result == S_OK) {
            confirmAdd(cmd, window);
        }
        setWordAt(cmd, kCmdData1, (wordAt(cmd, kCmdData1) & ~0x4u) | 0xA);
        remembered = folder;
    }
    if (!remembered.empty()) {
        char last[kPathSize] = {};
        vyxutil_utlSafeStrcpy(last, sizeof last, remembered.c_str());
        vyxutilcmd_inifileGetLastDirectoryByCmdId(last, 4, 0);
    }
    if (many)
        vyxdmmsg_dialogsStatusMsgSetCancelOption(nullptr, 0);
    if (refresh && refresh->dwNumInList > 0)
        vyxdsktpcmd_refreshDocList(refresh, 1, nullptr);
    return cancelled == 1 ? S_OK : result;
}

HRESULT vyxdropcmd_chooseDropAction(LONG* cmdId, HWND window)
{
    if (!cmdId)
        return E_FAIL;
    *cmdId = 0;
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
    DropActionDialog dialog;
    if (dialog.doModal(ownerOr(window)) != plat::IDOK || dialog.chosen == 0)
        return E_FAIL;
    *cmdId = dialog.chosen;
    return S_OK;
}

HRESULT vyxdropcmd_fetchDocumentsToFolder(utlVyxList* refresh, DmCmd* given, const VyxDragDropEvent* event,
                                          HWND window, ClientLib* lib)
{
    const DropList drop{event};
    const DragDropItem& target = drop.target();
    if ((target.dwFlags & kItemKindMask) != kItemFileSystem || !(target.dwKind & 0x1))
        return E_FAIL;
    const std::string folder = fieldText(&target, offsetof(DragDropItem, achPath), 261);
    if (!isUserFile(folder))
        return E_FAIL;
    LONG action = 0;
    if (vyxdropcmd_chooseDropAction(&action, window) != S_OK)
        return E_FAIL;
    const LONG type = drop.count() > 0 ? static_cast<LONG>(drop.item(0).dwKind) : libraryType(lib);
    CommandRecord cmd(type, action);
    if (!cmd)
        return E_OUTOFMEMORY;
    ObjectRecord libraryCfg(type, vyxDmObjTypeLibCfg), clientCfg(type, vyxDmObjTypeClientCfg);
    if (action == 11 && libraryCfg && clientCfg)
        vyxdsktpcmd_clientLibraryGetLibAndClientCfg(libraryCfg.get(), clientCfg.get(), lib, nullptr);
    char pointerFile[kPathSize] = {};
    for (DWORD i = 0; i < drop.count(); ++i) {
        const DragDropItem& item = drop.item(i);
        if ((item.dwFlags & kItemKindMask) != kItemDocument)
            continue;
        const auto* id = reinterpret_cast<const DocId*>(textAt(&item, kItemDocId));
        DmCmd* c = cmd.get();
        std::memset(textAt(c, kCmdErrorArea), 0, kCmdErrorAreaSize);
        if (action == 25) {
            if (!pointerFile[0]) {
                vyxdmobj_PtrFileBuildFileName(pointerFile, sizeof pointerFile, folder.c_str(), nullptr, nullptr, lib);
                vyxdmobj_PtrFileWriteLibrary(lib, pointerFile);
                vyxdmobj_PtrFileWriteDocReferenceCount(static_cast<LONG>(drop.count()), pointerFile);
            }
            vyxdmobj_PtrFileWriteDocReference(id, nullptr, static_cast<LONG>(i), lib, pointerFile);
            continue;
        }
        setCmdFlags(c, flag::kPerDocument | flag::kInteractive | flag::kFromMenu | flag::kValidate |
                           flag::kStatusWindow | flag::kShowErrors,
                    flag::kWholeList | flag::kHandBackLibrary | flag::kAfterCommand | flag::kRefresh |
                        flag::kLibraryOption1 | flag::kLibraryOption2 | flag::kLibraryOption3);
        if (action == 11) {
            assignCmdFlag(c, flag::kValidate, (wordAt(clientCfg.get(), kClientOpenOptions) & 0x2) == 0);
            const DWORD options = wordAt(libraryCfg.get(), kLibCfgOptions);
            assignCmdFlag(c, flag::kLibraryOption1, (options & 0x4) != 0);
            assignCmdFlag(c, flag::kLibraryOption2, (options & 0x8) != 0);
        }
        setWordAt(c, kCmdDocsPerBatch, 1);
        setWordAt(c, kCmdData2, static_cast<DWORD>(-2));
        setWordAt(c, kCmdData1, 0);
        setWordAt(c, kCmdData3, 0);
        setFieldText(c, kDmCmdWorkingFolder, kPathSize, folder);
        setWordAt(c, kCmdOptionsBlock, wordAt(c, kCmdOptionsBlock) & ~0x1u);
        if (given)
            setWordAt(given, kCmdActionWord3, wordAt(given, kCmdActionWord3) & ~0x40u);
        IdList one(id);
        runHandler(action, {refresh, &one.list, 0, c, nullptr, window, lib});
    }
    return S_OK;
}

HRESULT vyxdropcmd_copyDocumentsToLibrary(utlVyxList* refresh, DmCmd* cmd, const VyxDragDropEvent* event, HWND window,
                                          ClientLib* /*lib*/)
{
    const DropList drop{event};
    if (drop.count() == 0)
        return S_OK;
    OperationLibrary target, source;
    if (target.change(fieldText(&drop.target(), kItemLibraryName, appint::kLibraryNameSize), false, window) != S_OK ||
        source.change(fieldText(&drop.item(0), kItemLibraryName, appint::kLibraryNameSize), false, window) != S_OK)
        return E_FAIL;
    char temporary[kPathSize] = {};
    if (vyxutil_fileCreateUniqueTempDir(temporary, sizeof temporary, nullptr) != S_OK)
        return E_FAIL;
    HRESULT result = logInWhenNeeded(target.get(), window);
    ObjectRecord sourceProfile(libraryType(source.get()), vyxDmObjTypeDocProfile);
    ObjectRecord targetProfile(libraryType(target.get()), vyxDmObjTypeDocProfile);
    for (DWORD i = 0; result == S_OK && i < drop.count(); ++i) {
        const DragDropItem& item = drop.item(i);
        if ((item.dwFlags & kItemKindMask) != kItemDocument)
            continue;
        const auto* id = reinterpret_cast<const DocId*>(textAt(&item, kItemDocId));
        vyxcache_clientCreateBlankDocProfile(sourceProfile.get(), 0, source.get());
        vyxcache_clientCreateBlankDocProfile(targetProfile.get(), 0, target.get());
        vyxdsktpcmd_librarySetClientLib(source.get(), 1, nullptr);
        if (vyxutilcmd_getDocumentData(id, nullptr, nullptr, sourceProfile.get(), nullptr, window, source.get()) != S_OK)
            continue;
        const bool hasContent = !(id->dwRowFlags & kNoContentFile);
        std::string copied;
        if (hasContent) {
            CommandRecord copy(libraryType(source.get()), 13);
            setCmdFlags(copy.get(), flag::kInteractive, flag::kValidate);
            setWordAt(copy.get(), kCmdData1, 0);
            setFieldText(copy.get(), kDmCmdWorkingFolder, kPathSize, temporary);
            setWordAt(copy.get(), kCmdActionWord3, wordAt(copy.get(), kCmdActionWord3) & ~0x147u);
            IdList one(id);
            if (runHandler(13, {refresh, &one.list, 0, copy.get(), nullptr, window, source.get()}) != S_OK)
                continue;
            copied = fieldText(copy.get(), kDmCmdLocalFile, kPathSize);
        }
        vyxdmobj_DocProfileUpdateFromProfile(targetProfile.get(), sourceProfile.get(), 2);
        vyxdsktpcmd_librarySetClientLib(target.get(), 1, nullptr);
        cmd->cmdId = 4;
        setCmdFlags(cmd, flag::kInteractive);
        setWordAt(cmd, kCmdData1, (wordAt(cmd, kCmdData1) & ~0x4u) | 0xA | (hasContent ? 0 : 0x1));
        setWordAt(cmd, kCmdData2, hasContent ? wordAt(cmd, kCmdData2) : 1);
        setFieldText(cmd, kDmCmdLocalFile, kPathSize, copied);
        result = vyxdropcmd_addDroppedFile(refresh, cmd, targetProfile.get(), window, target.get());
        if (hasContent)
            vyxutil_fileDeleteAllContainedFilesAndDirs(temporary);
        if (result == kProfileCancelled && i + 1 < drop.count()) {
            bool stop = false;
            stopQuestion(&stop, window);
            if (stop)
                break;
            result = S_OK;
        } else if (result == S_OK) {
            confirmAdd(cmd, window);
        }
    }
    vyxdsktpcmd_librarySetClientLib(source.get(), 1, nullptr);
    vyxutil_fileDeleteDirAndAllFiles(temporary);
    return result;
}

HRESULT vyxdropcmd_cmdAddDropped(utlVyxList* refresh, DmCmd* cmd, const VyxDragDropEvent* event, HWND window,
                                 ClientLib* lib)
{
    if (!lib || !event || !cmd)
        return E_FAIL;
    const DropList drop{event};
    HRESULT result = S_OK;
    if (drop.count() > 0) {
        const DWORD dropped = drop.item(0).dwFlags & kItemKindMask;
        const DWORD target = drop.target().dwFlags & kItemKindMask;
        if (dropped == kItemFileSystem && target != kItemFileSystem && target != 7)
            result = vyxdropcmd_dropFiles(refresh, cmd, event, window, lib);
        else if (dropped == kItemDocument && target == kItemLibrary)
            result = vyxdropcmd_copyDocumentsToLibrary(refresh, cmd, event, window, lib);
        else if (dropped == kItemDocument && target == kItemFileSystem && (drop.target().dwKind & 0x1))
            result = vyxdropcmd_fetchDocumentsToFolder(refresh, cmd, event, window, lib);
    }
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
    return result;
}

// ---- The drop action question -------------------------------------------------------------------

namespace clcmd {

const plat::DialogTemplate& dropActionTemplate()
{
    using plat::ControlKind;
    static const plat::DialogTemplate tpl{
        kDropActionDialog,
        "Documents Dropped on a Folder",
        {
            {kDropActionCheckout, ControlKind::kRadio, "Check out", plat::style::kGroup},
            {kDropActionCopy, ControlKind::kRadio, "Copy"},
            {kDropActionPointer, ControlKind::kRadio, "Pointer file"},
            {kDropActionOk, ControlKind::kButton, "OK", plat::style::kDefaultButton},
            {kDropActionCancel, ControlKind::kButton, "Cancel"},
        }};
    return tpl;
}

DropActionDialog::DropActionDialog() : Dialog(dropActionTemplate(), resources()) {}

bool DropActionDialog::onInitDialog()
{
    centerOn(owner());
    setChecked(kDropActionCopy, 1);
    return true;
}

void DropActionDialog::onCommand(UINT id)
{
    if (id == kDropActionOk) {
        chosen = isChecked(kDropActionCheckout) ? 11 : isChecked(kDropActionCopy) ? 13 : 25;
        endDialog(plat::IDOK);
        return;
    }
    if (id == kDropActionCancel || id == plat::IDCANCEL) {
        chosen = 0;
        endDialog(plat::IDCANCEL);
        return;
    }
    Dialog::onCommand(id);
}

} // namespace clcmd

namespace clcmd {

namespace {
constexpr LONG kFolderAssignCmd = 20;
constexpr DWORD kFolderAssignModeAssign = 3;
} // namespace

HRESULT fileIntoFolder(utlVyxList* refresh, const DocId* added, const FolderId& folder, HWND window, ClientLib* lib)
{
    if (!hasDocumentId(added) || (!folder.achLocalId[0] && !folder.achRepositoryId[0]))
        return S_OK;
    CommandRecord assign(libraryType(lib), kFolderAssignCmd);
    if (!assign)
        return E_OUTOFMEMORY;
    DmCmd* c = assign.get();
    // A library whose top level is no folder keeps the document unfiled
    // there, as it always did: no message for that.
    const bool top = std::strncmp(folder.achLocalId, kFolderRootId, sizeof folder.achLocalId) == 0;
    setCmdFlags(c, flag::kPerDocument | flag::kWholeList | (top ? 0 : flag::kShowErrors),
                flag::kInteractive | flag::kFromMenu | (top ? flag::kShowErrors : 0));
    setWordAt(c, kCmdDocsPerBatch, 1);
    setWordAt(c, kCmdData1, 0);
    setWordAt(c, kCmdData2, kFolderAssignModeAssign);
    std::memcpy(textAt(c, kCmdData3), &folder, sizeof folder);
    IdList one(added);
    return runHandler(kFolderAssignCmd, {refresh, &one.list, 0, c, nullptr, window, lib});
}

namespace {
// The folder action carried by a command 20 whose "create first" flag is set:
// its action word, then at this offset the folder's path.
constexpr DWORD kFolderActionCreateAndAssign = 2;
constexpr std::size_t kFolderActionPath = 2739;
constexpr std::size_t kFolderActionPathSize = 257;
constexpr std::size_t kFolderActionSize = 2996;
} // namespace

HRESULT fileIntoFolderPath(utlVyxList* refresh, const DocId* added, const std::string& path, HWND window,
                           ClientLib* lib)
{
    if (!hasDocumentId(added) || path.empty())
        return S_OK;
    if (path.size() >= kFolderActionPathSize)
        return E_INVALIDARG;
    CommandRecord assign(libraryType(lib), kFolderAssignCmd);
    if (!assign)
        return E_OUTOFMEMORY;
    DmCmd* c = assign.get();
    setCmdFlags(c, flag::kPerDocument | flag::kWholeList | flag::kShowErrors, flag::kInteractive | flag::kFromMenu);
    setWordAt(c, kCmdDocsPerBatch, 1);
    setWordAt(c, kCmdData1, 1);   // the folders of the path made first
    setWordAt(c, kCmdData2, kFolderAssignModeAssign);
    std::memset(textAt(c, kCmdData3), 0, kFolderActionSize);
    setWordAt(c, kCmdData3, kFolderActionCreateAndAssign);
    setFieldText(c, kCmdData3 + kFolderActionPath, kFolderActionPathSize, path);
    IdList one(added);
    return runHandler(kFolderAssignCmd, {refresh, &one.list, 0, c, nullptr, window, lib});
}

HRESULT fileIntoSelectedFolder(utlVyxList* refresh, const DocId* added, HWND window, ClientLib* lib)
{
    ObjectRecord link(libraryType(lib), vyxDmObjTypeFolderLink);
    if (!link || vyxdsktpcmd_folderGetSelectedFolderLink(link.get(), nullptr) != S_OK)
        return S_OK;   // no desktop, or nothing selected in it
    const auto* path = reinterpret_cast<const FolderLink*>(link.get());
    if (path->lNodeCount < 1 || path->lNodeCount > kFolderLinkMaxNodes)
        return S_OK;
    return fileIntoFolder(refresh, added, path->aNodes[path->lNodeCount - 1], window, lib);
}

} // namespace clcmd

int vyxmacrocmd_fileIntoFolderPath(const char* library, const DocId* document, const char* path, HWND parent)
{
    if (!document || !path || !path[0])
        return S_OK;
    clcmd::OperationLibrary lib;
    if (const HRESULT hr = lib.change(library ? library : "", false, parent); hr != S_OK)
        return hr;
    return clcmd::fileIntoFolderPath(nullptr, document, path, parent, lib.get());
}
