// client/commands/menucmd.cpp — menu entries and command ids from the desktop,
// the add-ins and the command dialogs: the selection rule of an entry, popup
// menus built from menu configurations, and the system command that builds
// the command record for the processor.

#include "client/commands/clcmdinternal.h"

#include "core/objects/commands/dmcmd.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/imagelist.h"
#include "platform/menu.h"
#include "platform/viewservices.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace clcmd;

namespace clcmd {

// The most entries a menu tree shows; an entry's menu command is its
// 1-based place among them.
inline constexpr std::size_t kMenuEntryLimit = 125;

bool menuItemIsEnabled(LONG rule, DWORD documents, DWORD folders) noexcept
{
    switch (rule) {
    case 0: return folders == 1;
    case 1: return documents == 1;
    case 2: return documents > 0;
    case 3: return true;
    default: return false;
    }
}

bool menuItemIsFiltered(LONG cmdId, LONG filter) noexcept
{
    if (filter == 0)
        return false;
    if (cmdId == 26 || cmdId == 38 || cmdId == 56 || cmdId == 57 || cmdId == 58 || cmdId == filter)
        return true;
    if ((filter == 8 || filter == 10) && (cmdId == 11 || cmdId == 12))
        return true;
    if (filter == 11 && cmdId == 12)
        return true;
    if (filter == 12 && cmdId == 11)
        return true;
    if (filter == 46 && (cmdId == 44 || cmdId == 47 || cmdId == 48 || cmdId == 49))
        return true;
    return false;
}

namespace {

// The menus open on the way from the top to the one being built, by name.
using MenuPath = std::vector<std::string>;

bool onPath(const MenuPath& path, std::string_view name) noexcept
{
    return std::any_of(path.begin(), path.end(), [name](const std::string& open) { return equalsIgnoringCase(open, name); });
}

// menuBuild's walk. A submenu already open on the way to it is left out: a
// configuration naming itself, or one above it, as its submenu was built
// again inside itself until the stack ran out.
void buildMenu(plat::Menu& target, std::vector<MenuItem>& entries, const MenuCfg& menu, const CacheKeys& keys,
               LONG filter, DWORD documents, DWORD folders, MenuPath& path)
{
    for (const MenuItem& entry : menu.entries) {
        if (entries.size() >= kMenuEntryLimit)
            return;
        UINT menuFlags = 0;
        switch (entry.lType) {
        case vyxMenuItemTypeMenu: {
            ObjectRecord sub(menu.hdr.libType, vyxDmObjTypeMenuCfg);
            const std::string name = fieldText(&entry, offsetof(MenuItem, area.achText100), 65);
            if (!sub || onPath(path, name) ||
                vyxcache_clientReadObject(sub.get(), keys.library, keys.cacheMachine, keys.soapUrl,
                                          vyxDmObjTypeMenuCfg, name.c_str()) != S_OK)
                continue;
            plat::Menu& popup = target.appendPopup(fieldText(&entry, offsetof(MenuItem, achText), 100));
            path.push_back(name);
            buildMenu(popup, entries, *reinterpret_cast<const MenuCfg*>(sub.get()), keys, filter, documents, folders,
                      path);
            path.pop_back();
            continue;
        }
        case vyxMenuItemTypeSeperator:
            menuFlags = plat::MF_SEPARATOR;
            break;
        case vyxMenuItemTypeUserDefined:
            break;
        default:
            if (entry.area.type1.lValue == 0 || entry.achText[0] == '\0' ||
                menuItemIsFiltered(entry.area.type1.lValue, filter))
                continue;
        }
        if (!menuItemIsEnabled(entry.lValue1, documents, folders))
            menuFlags |= plat::MF_GRAYED;
        entries.push_back(entry);
        const UINT command = static_cast<UINT>(entries.size());
        if (menuFlags & plat::MF_SEPARATOR) {
            target.appendSeparator();
            if (menuFlags & plat::MF_GRAYED)
                target.item(target.count() - 1).flags |= plat::MF_GRAYED;
            target.item(target.count() - 1).id = command;
        } else {
            target.append(command, fieldText(&entry, offsetof(MenuItem, achText), 100), menuFlags);
        }
    }
}

}  // namespace

// Fills target from the menu configuration (submenus read from the cache),
// appending each shown entry to entries.
void menuBuild(plat::Menu& target, std::vector<MenuItem>& entries, const MenuCfg& menu, const CacheKeys& keys,
               LONG filter, DWORD documents, DWORD folders)
{
    MenuPath path{fieldText(&menu.hdr, offsetof(DmObjHeader, achName), sizeof menu.hdr.achName)};
    buildMenu(target, entries, menu, keys, filter, documents, folders, path);
}

// Shows the menu and answers the chosen entry; null when none was chosen.
std::unique_ptr<MenuItem> trackMenu(plat::Menu& menu, const std::vector<MenuItem>& entries, const VyxPoint* point,
                                    HWND owner)
{
    if (menu.count() == 0)
        return nullptr;
    constexpr UINT kTrackFlags = 0x142;   // return the command, vertical, right button
    int x = point ? point->x : 0, y = point ? point->y : 0;
    if (!point)
        plat::cursorPosition(&x, &y);   // where the user's pointer is
    const UINT chosen = plat::trackPopupMenu(menu, kTrackFlags, x, y, owner);
    if (chosen == 0 || chosen > entries.size())
        return nullptr;
    return std::make_unique<MenuItem>(entries[chosen - 1]);
}

bool readMenu(DmObj* menu, const CacheKeys& keys, const char* name)
{
    return vyxcache_clientReadObject(menu, keys.library, keys.cacheMachine, keys.soapUrl, vyxDmObjTypeMenuCfg,
                                     name) == S_OK;
}

} // namespace clcmd

namespace {

constexpr UINT kMenuCaption = 101;
constexpr UINT kNoDocumentText = 10140;
constexpr UINT kOneDocumentText = 10141;
constexpr UINT kDocumentsText = 10142;
constexpr UINT kFolderText = 10143;
constexpr UINT kMenuNotReadText = 10144;
constexpr LONG kFlagsOfMenuCommands = flag::kPerDocument | flag::kRefresh | flag::kInteractive | flag::kFromMenu |
                                      flag::kValidate | flag::kStatusWindow | flag::kShowErrors;
constexpr LONG kFlagsClearedForMenuCommands = flag::kWholeList | flag::kHandBackLibrary | flag::kAfterCommand |
                                              flag::kLibraryOption1 | flag::kLibraryOption2 |
                                              flag::kLibraryOption3;

HWND parentOf(HWND given, IVyxDmsDesktop* desktop)
{
    if (given)
        return given;
    LONG handle = 0;
    if (desktop && desktop->get_hWnd(&handle) == S_OK && handle != 0)
        return HWND{static_cast<std::uint32_t>(handle)};
    return plat::activeWindow();
}

void sayMenu(HWND window, UINT text)
{
    vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_ICONEXCLAMATION, kMenuCaption, text);
}

DWORD countOf(const utlVyxList* list) noexcept
{
    return list ? list->dwNumInList : 0;
}

int commandDispatch(const MenuItem* entry, utlVyxList* docs, HWND window, DmCmd* cmd, ClientLib* lib,
                    IVyxDmsDesktop* desktop);

// About (3) and Help topics (21) need no library: the processor runs them
// without a session. Before the person has chosen a library in the desktop
// (its tree's "Libraries" selected, as at the start) they run on an empty
// library record, where the desktop's current library is asked for the rest.
bool runsWithoutLibrary(LONG cmdId) noexcept
{
    return cmdId == 3 || cmdId == 21;
}

int systemCommand(const MenuItem* entry, utlVyxList* docs, HWND window, DmCmd* given, ClientLib* givenLib,
                  IVyxDmsDesktop* desktop)
{
    auto own = std::make_unique<ClientLib>();
    ClientLib* lib = givenLib;
    if (!lib) {
        if (!desktop)
            return E_FAIL;
        // A failed read leaves the record cleared.
        if (vyxdsktpcmd_libraryGetClientLib(own.get(), nullptr, desktop) != S_OK &&
            !runsWithoutLibrary(entry->area.type1.lValue))
            return E_FAIL;
        lib = own.get();
    }
    CommandRecord made(libraryType(lib), entry->area.type1.lValue);
    DmCmd* cmd = given;
    int result = E_FAIL;
    if (!cmd && made) {
        cmd = made.get();
        setCmdFlags(cmd, kFlagsOfMenuCommands, kFlagsClearedForMenuCommands);
        setWordAt(cmd, kCmdDocsPerBatch, static_cast<DWORD>(entry->lValue3));
        setFieldText(cmd, kCmdArgument1, kCmdArgumentSize,
                     fieldText(entry, offsetof(MenuItem, area.type1.achText1), 65));
        setFieldText(cmd, kCmdArgument2, kCmdArgumentSize,
                     fieldText(entry, offsetof(MenuItem, area.type1.achText2), 65));
    }
    if (cmd)
        vyxutilcmd_dmcmdSetVyxCommandData(cmd, docs, lib);
    if (cmd)
        result = vyxmaincmd_cmdProcess(docs, cmd, nullptr, window, lib);
    if (!givenLib)
        vyxdmobj_ClientLibFree(own.get());
    return result;
}

int commandDispatch(const MenuItem* entry, utlVyxList* docs, HWND window, DmCmd* cmd, ClientLib* lib,
                    IVyxDmsDesktop* desktop)
{
    if (entry->lType == vyxMenuItemTypeCommand)
        return systemCommand(entry, docs, window, cmd, lib, desktop);
    return vyxusercmd_cmdUserDefined(entry, docs, window, cmd, lib, desktop);
}

int menuItemRun(const MenuItem* entry, utlVyxList* docs, const utlVyxList* folders, HWND window,
                IVyxDmsDesktop* desktop)
{
    const DWORD documents = countOf(docs);
    switch (entry->lValue1) {
    case 1:
        if (documents == 0) {
            sayMenu(window, kNoDocumentText);
            return E_FAIL;
        }
        if (documents > 1) {
            sayMenu(window, kOneDocumentText);
            return E_FAIL;
        }
        return commandDispatch(entry, docs, window, nullptr, nullptr, desktop);
    case 2:
        if (documents == 0) {
            sayMenu(window, kDocumentsText);
            return E_FAIL;
        }
        return commandDispatch(entry, docs, window, nullptr, nullptr, desktop);
    case 0:
        if (countOf(folders) == 0) {
            sayMenu(window, kFolderText);
            return E_FAIL;
        }
        return entry->lType == vyxMenuItemTypeCommand ? S_OK : E_FAIL;
    case 3:
        return commandDispatch(entry, docs, window, nullptr, nullptr, desktop);
    default:
        return E_FAIL;
    }
}

// The selected documents and folders of the desktop, freed with the object.
struct Selection {
    utlVyxList docs{};
    utlVyxList folders{};
    ~Selection()
    {
        vyxdmobj_DocIdListFree(&docs);
        vyxdmobj_DesktopFolderListFree(&folders);
    }
    HRESULT read(IVyxDmsDesktop* desktop)
    {
        if (const HRESULT hr = vyxdsktpcmd_documentGetDesktopDocList(&docs, 2, nullptr, 0, nullptr, desktop); hr)
            return hr;
        return vyxdsktpcmd_folderGetDesktopFolderList(&folders, 0, desktop);
    }
};

} // namespace

int vyxDmMenuCmd(IVyxDmsDesktop* given, const MenuItem* item, HWND parent)
{
    if (!item)
        return E_FAIL;
    IVyxDmsDesktop* desktop = given;
    if (!desktop)
        vyxdsktpcmd_getDesktop(&desktop);
    const HWND window = parentOf(parent, desktop);
    Selection selection;
    HRESULT result = selection.read(desktop);
    if (result == S_OK)
        result = menuItemRun(item, &selection.docs, &selection.folders, window, desktop);
    if (!given && desktop)
        desktop->Release();
    return result;
}

int vyxDmCmdCommand(LONG cmdId, HWND parent, DmCmd* cmd, ClientLib* lib, IVyxDmsDesktop* given)
{
    IVyxDmsDesktop* desktop = given;
    if (!desktop)
        vyxdsktpcmd_getDesktop(&desktop);
    const HWND window = parentOf(parent, desktop);
    MenuItem entry{};
    entry.lType = vyxMenuItemTypeCommand;
    entry.area.type1.lValue = cmdId;
    const int result = commandDispatch(&entry, nullptr, window, cmd, lib, desktop);
    if (!given && desktop)
        desktop->Release();
    return result;
}

int vyxDmCmdPopupMenu(IVyxDmsDesktop* desktop, const VyxPoint* point, const void* /*tpmParams*/,
                      const char* library, const char* cacheMachine, const char* soapUrl, const char* menuName,
                      BOOL runDefault, BOOL rowHit, LONG rowKind, const DocId* rowDocId, HWND parent)
{
    const HWND window = parentOf(parent, desktop);
    ObjectRecord menuRecord(vyxLibTypeNone, vyxDmObjTypeMenuCfg);
    if (!menuRecord)
        return S_OK;
    auto* menu = reinterpret_cast<MenuCfg*>(menuRecord.get());
    const CacheKeys keys{library ? library : "", cacheMachine ? cacheMachine : "", soapUrl ? soapUrl : ""};
    Selection selection;
    if (rowKind >= 1 && rowKind <= 4) {
        if (rowDocId)
            vyxdmobj_DocIdListAddObject(&selection.docs, rowDocId);
    } else {
        if (selection.read(desktop) != S_OK)
            return S_OK;
        if (menuName && *menuName && !readMenu(menuRecord.get(), keys, menuName) &&
            !readMenu(menuRecord.get(), {"", keys.cacheMachine, keys.soapUrl}, menuName)) {
            // The person asked for the menu: he is told it could not be
            // read, where his click once showed nothing at all.
            vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_ICONEXCLAMATION, kMenuCaption, kMenuNotReadText,
                                       menuName);
            return S_OK;
        }
        if (runDefault && menu->lEntryCount > 0)
            return menuItemRun(&menu->entries[0], &selection.docs, &selection.folders, window, desktop);
    }
    if (menu->lEntryCount == 0) {
        if (!rowHit)
            return S_OK;
        LONG command = 0;
        if (rowKind == 1)
            command = 51;
        else if (rowKind == 2 || rowKind == 3)
            command = 16;
        else if (rowKind == 4)
            command = 67;
        if (command == 0)
            return S_OK;
        MenuItem& entry = menu->entries[0];
        entry = MenuItem{};
        entry.lType = vyxMenuItemTypeCommand;
        entry.lValue1 = 1;
        entry.area.type1.lValue = command;
        if (runDefault)
            return menuItemRun(&entry, &selection.docs, nullptr, window, desktop);
        vyxdmobj_DmCmdGetNameFromVyxCmdId(entry.achText, command);
        menu->entries[1] = MenuItem{};
        menu->entries[1].lType = vyxMenuItemTypeCommand;
        menu->lEntryCount = 1;
        vyxdmobj_DesktopFolderListFree(&selection.folders);
    }
    plat::Menu popup;
    std::vector<MenuItem> entries;
    menuBuild(popup, entries, *menu, keys, 0, countOf(&selection.docs), countOf(&selection.folders));
    const auto chosen = trackMenu(popup, entries, point, window);
    if (!chosen)
        return S_OK;
    return menuItemRun(chosen.get(), &selection.docs, &selection.folders, window, desktop);
}

void vyxDmDialogPopupMenu(const VyxPoint* point, const char* menuName, LONG filterCmdId, utlVyxList* docIds,
                          HWND parent, ClientLib* lib)
{
    if (!menuName || !*menuName || !lib)
        return;
    ObjectRecord menu(libraryType(lib), vyxDmObjTypeMenuCfg);
    const CacheKeys keys = cacheKeys(lib);
    if (!menu || !readMenu(menu.get(), keys, menuName))
        return;
    const HWND window = ownerOr(parent);
    plat::Menu popup;
    std::vector<MenuItem> entries;
    menuBuild(popup, entries, *reinterpret_cast<const MenuCfg*>(menu.get()), keys, filterCmdId, countOf(docIds), 0);
    if (const auto chosen = trackMenu(popup, entries, point, window))
        commandDispatch(chosen.get(), docIds, window, nullptr, lib, nullptr);
}

void vyxDmDocumentRightMouseMenu(const VyxPoint* point, utlVyxList* docIds, const ClientLib* reference,
                                 HWND parent)
{
    IVyxDmsDesktop* desktop = nullptr;
    if (!reference || vyxdsktpcmd_getDesktop(&desktop) != S_OK || !desktop)
        return;
    utlVyxList libraries{};
    auto lib = std::make_unique<ClientLib>();
    bool found = false;
    if (vyxdsktpcmd_libraryGetList(&libraries, 1, desktop) == S_OK) {
        const auto* all = static_cast<const ClientLib*>(libraries.pArray.get());
        const LONG type = libraryType(reference);
        const auto same = [&](const ClientLib& l, std::size_t offset, std::size_t size) {
            return equalsIgnoringCase(fieldText(&l, offset, size), fieldText(reference, offset, size));
        };
        for (DWORD i = 0; i < libraries.dwNumInList && !found; ++i) {
            const ClientLib& l = all[i];
            if (libraryType(&l) != type)
                continue;
            if ((type == 1 && same(l, 5812, 65) && same(l, 5877, 65)) ||
                (type == 2 && same(l, 5284, 65) && same(l, 5219, 65)) || (type == 3 && same(l, 5734, 65)))
                found = vyxdmobj_ClientLibCopy(lib.get(), &l) == S_OK;
        }
    }
    vyxdmobj_ClientLibListFree(&libraries);
    if (found) {
        vyxdsktpcmd_librarySetClientLib(lib.get(), 0, desktop);
        ObjectRecord library(libraryType(lib.get()), vyxDmObjTypeLibCfg);
        ObjectRecord client(libraryType(lib.get()), vyxDmObjTypeClientCfg);
        std::string user, group;
        sessionUserAndGroup(lib.get(), 256, user, group);
        const CacheKeys keys = cacheKeys(lib.get());
        const HWND window = ownerOr(parent);
        if (library && client &&
            vyxdsktpcmd_libraryGetLibAndClientCfgFromCache(library.get(), client.get(), keys.library,
                                                           keys.cacheMachine, keys.soapUrl, user.c_str(),
                                                           group.c_str()) == S_OK) {
            CommandRecord validate(libraryType(lib.get()), 53);
            if (validate) {
                setFieldText(validate.get(), kCmdData1, 65, fieldText(library.get(), 508, 33));
                setFieldText(validate.get(), 3893, 65, fieldText(library.get(), 541, 33));
                for (std::size_t offset = 3960; offset <= 3976; offset += 4)
                    setWordAt(validate.get(), offset, 1);
                vyxlbcmd_cmdProcessDocumentCmd(docIds, validate.get(), nullptr, 1, window, lib.get());
            }
            ObjectRecord menu(libraryType(lib.get()), vyxDmObjTypeMenuCfg);
            if (menu && readMenu(menu.get(), keys, fieldText(client.get(), 959, 65).c_str())) {
                plat::Menu popup;
                std::vector<MenuItem> entries;
                menuBuild(popup, entries, *reinterpret_cast<const MenuCfg*>(menu.get()), keys, 0, countOf(docIds),
                          0);
                if (const auto chosen = trackMenu(popup, entries, point, window))
                    commandDispatch(chosen.get(), docIds, window, nullptr, lib.get(), nullptr);
            }
        }
        vyxdmobj_ClientLibFree(lib.get());
    }
    desktop->Release();
}

namespace {

constexpr int kButtonImageSize = 23;
constexpr LONG kAlternateImageOffset = 100;
// The button face of the platform's standard colours: the ground of a
// command's picture on a button.
constexpr std::uint32_t kButtonFaceColour = 0xF0F0F0;

// A command's icon at size × size: its alternate (id + 100) first when asked
// for, then its own.
std::optional<plat::Image> commandIcon(LONG cmdId, int size, BOOL alternate)
{
    auto load = [size](LONG id) {
        return plat::loadIcon(resources(), "VYXDMCMD_ICON_" + std::to_string(id), size);
    };
    if (alternate)
        if (auto icon = load(cmdId + kAlternateImageOffset))
            return icon;
    return load(cmdId);
}

} // namespace

void vyxDmCmdGetCommandImageById(DWORD* bitmap, LONG cmdId, BOOL alternate)
{
    if (!bitmap)
        return;
    *bitmap = 0;
    const auto icon = commandIcon(cmdId, kButtonImageSize, alternate);
    if (!icon)
        return;
    // The caller owns the bitmap and deletes it (plat::deleteBitmap).
    *bitmap = plat::createBitmap(plat::imageOverBackground(*icon, kButtonFaceColour)).id;
}

int vyxDmCmdAddCmdImageToImageListById(DWORD* imageList, LONG cmdId, int size, BOOL alternate)
{
    if (!imageList)
        return -1;
    if (*imageList == 0)
        *imageList = plat::createImageList(size, size, 10).id;
    const auto icon = commandIcon(cmdId, size, alternate);
    if (!icon)
        return -1;
    return plat::imageListAdd(plat::ImageListHandle{*imageList}, *icon);
}
