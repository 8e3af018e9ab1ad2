// client/desktop/menus.cpp — the toolbars' menus (the default ones while no
// logged-in library is current, else those the library's client
// configuration names), the Alt-letter accelerators of their labels, the
// pictures and colours of the toolbars' buttons, and the message pane.
//
// A command button shows its command's picture from the client commands'
// images (the alternate picture while it is disabled), or the default
// picture (bitmap 103) when the command has none. A button of a menu
// plug-in shows the desktop's picture of web pages for a link, the icon of
// its library for a plug-in library, and the desktop's picture of its
// program for a program (a program file here carries no pictures of its
// own). The main toolbar's drop-down buttons show bitmap 100, and bitmap
// 101 while the mouse is over them. Each toolbar's lists are made anew whenever it is filled; the lists
// they replace are destroyed.

#include "client/desktop/desktop.h"

#include "client/commands/vyxclcmd.h"
#include "core/util/filepath.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/langdll.h"
#include "library/cache/vyxcache.h"
#include "library/plugin/vyxdmplg.h"
#include "platform/asciitext.h"
#include "platform/com.h"
#include "platform/control.h"
#include "platform/file.h"
#include "platform/imagelist.h"
#include "platform/module.h"
#include "platform/shellicon.h"
#include "platform/viewservices.h"
#include "platform/winuser.h"

#include <algorithm>
#include <cstring>

namespace qandsk {
namespace {

constexpr const char* kDefaultMainMenu = "mainmenu";
constexpr const char* kDefaultLibraryMenu = "library";
constexpr DWORD kLibraryToolbarText = 1u << 0;
constexpr DWORD kLowerToolbarText = 1u << 2;

constexpr UINT kMainToolbarBitmap = 100;
constexpr UINT kMainToolbarHotBitmap = 101;
constexpr UINT kDefaultCommandBitmap = 103;
constexpr int kMainToolbarImageWidth = 11;
constexpr int kMainToolbarImageHeight = 16;
constexpr int kCommandImageSize = 23;
constexpr std::uint32_t kToolbarMaskColour = 0x808000;   // drawn transparent

// A list of the language library's bitmap cut into pictures width wide, or
// an empty list of width × height pictures when the library has no such
// bitmap.
plat::ImageListHandle toolbarImageList(UINT bitmap, int width, int height)
{
    const std::optional<plat::Image> strip =
        plat::loadBitmap(vyxutil_utilGetLanguageDllHandle("QanRscs"), bitmap);
    if (strip)
        if (const plat::ImageListHandle list = plat::createImageListFromStrip(*strip, width, kToolbarMaskColour))
            return list;
    return plat::createImageList(width, height);
}

struct ToolbarLists {
    plat::ImageListHandle normal;
    plat::ImageListHandle disabled;
    plat::ImageListHandle hot;
};

// ---- Pictures of plug-in buttons

constexpr DWORD kMenuPluginType = 1;   // plug-in type in the low four bits of its flags
constexpr DWORD kPluginMenuFileBased = 0;
constexpr DWORD kPluginMenuLink = 1;
constexpr const char* kWebPagePattern = "*.htm";

// A text field of a record, which need not end within it.
std::string menuSettingName(const char* text, std::size_t size)
{
    return std::string(text, strnlen(text, size));
}

// The icon a plug-in library names, at button size: by name, or by number
// for "#<number>" (the icon, else the bitmap of that number, whose mask
// colour is clear). The library is unloaded again.
std::optional<plat::Image> pluginLibraryPicture(const std::string& path, const std::string& iconName)
{
    if (iconName.empty())
        return std::nullopt;
    const plat::ModuleHandle module = vyxutil_fileLoadDLL(path.c_str(), {});
    if (!module)
        return std::nullopt;
    std::optional<plat::Image> picture;
    if (iconName.size() > 1 && iconName[0] == '#' &&
        iconName.find_first_not_of("0123456789", 1) == std::string::npos && iconName.size() < 8) {
        const UINT id = static_cast<UINT>(std::stoul(iconName.substr(1)));
        picture = plat::loadIcon(module, id, kCommandImageSize);
        if (!picture)
            if (std::optional<plat::Image> bitmap = plat::loadBitmap(module, id))
                picture = plat::scaleImage(*bitmap, kCommandImageSize, kCommandImageSize);
    } else {
        // A picture of that name is the icon and the bitmap alike.
        picture = plat::loadIcon(module, iconName, kCommandImageSize);
    }
    plat::unloadModule(module);
    if (picture)
        for (std::uint32_t& pixel : picture->pixels)
            if ((pixel & 0xFFFFFFu) == kToolbarMaskColour)
                pixel = 0;
    return picture;
}

// The picture of a menu plug-in's button; nothing leaves the default one.
std::optional<plat::Image> pluginMenuPicture(PluginCfg& cfg)
{
    const DWORD menuType = cfg.dwSubFlags & 0x7u;
    if (menuType == kPluginMenuLink)
        return plat::shellSmallIcon(kWebPagePattern, kCommandImageSize);
    if (menuType != kPluginMenuFileBased || vyxutil_utlVyxListHeldCount(&cfg.files, sizeof(PluginFileEntry)) == 0)
        return std::nullopt;
    const auto* first = static_cast<const PluginFileEntry*>(vyxutil_utlVyxListItem(&cfg.files, 0, sizeof(PluginFileEntry)));
    char path[261] = {};
    if (first == nullptr || FAILED(vyxdmplg_buildPluginFilePath(path, first, 0)) || path[0] == '\0')
        return std::nullopt;
    // A plug-in library is asked for its icon; the loader finds a ".dll"
    // name as the module of this system it stands for.
    if (plat::endsWithIgnoringCase(path, ".dll") || plat::endsWithIgnoringCase(path, ".so"))
        return pluginLibraryPicture(path, menuSettingName(first->achName2, sizeof first->achName2));
    // A program file holds no pictures here: it shows the desktop's picture
    // of that program, as the file manager shows it.
    if (plat::endsWithIgnoringCase(path, ".exe") && plat::fileAttributes(path) != plat::kInvalidAttributes)
        return plat::shellSmallIcon(path, kCommandImageSize);
    return std::nullopt;
}

} // namespace

std::optional<plat::Image> DesktopControl::pluginButtonPicture(const MenuEntry& entry, HWND owner)
{
    DesktopLib* lib = entryInUse();
    if (lib == nullptr || lib->lib == nullptr)
        return std::nullopt;
    ClientLib& record = *lib->lib;
    DmObj* object = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&object, record.login.hdr.libType, vyxDmObjTypePluginCfg, nullptr)))
        return std::nullopt;
    std::optional<plat::Image> picture;
    const std::string name = menuSettingName(entry.area.achText65, sizeof entry.area.achText65);
    auto* cfg = reinterpret_cast<PluginCfg*>(object);
    const std::string library = menuSettingName(record.login.hdr.achName, sizeof record.login.hdr.achName);
    if (SUCCEEDED(vyxcache_clientReadObject(object, library.c_str(), record.login.achClientCacheServer,
                                            record.login.achSOAPServerURL, vyxDmObjTypePluginCfg, name.c_str())) &&
        (cfg->dwFlags & 0xFu) == kMenuPluginType) {
        // Handed over without the run flag: the plug-in is made ready, not started.
        vyxdmplg_processPluginCfg(nullptr, 0, cfg, &record, 0, nullptr, nullptr, owner);
        picture = pluginMenuPicture(*cfg);
    }
    vyxdmobj_ObjectAllocFree(&object);
    return picture;
}

void DesktopControl::loadMenus()
{
    const bool libraryMode = currentLib && currentLib->loggedIn();
    if (!libraryMode)
        hideMessagePaneWithoutLogin();
    if (libraryMode) {
        defaultMenus = false;
    } else if (defaultMenus) {
        fillViewCombo(currentLib, &paneHandles, true);
        showCurrentLibraryInStatusBar();
        return;
    } else {
        defaultMenus = true;
    }

    LONG opened = 0;
    vyxdmmsg_dialogsStatusMsgDisplay(hwnd(), &opened, {}, kVyxStatusSetText, 0, msg::kLoadingMenus);
    const plat::CursorHandle cursor = plat::setCursor(plat::kWaitCursor);
    accelerators_.clear();
    resetToolbar(kMenuMain);
    resetToolbar(kMenuLibrary);
    resetToolbar(kMenuLower);

    auto readMenu = [&](int m, const char* library, const char* cacheMachine, const char* soapUrl, const char* name,
                        UINT statusText) {
        vyxdmmsg_dialogsStatusMsgDisplay(hwnd(), &opened, {}, kVyxStatusAddLine, 0, statusText, name);
        DmObj* object = menus_[static_cast<std::size_t>(m)];
        const HRESULT hr = vyxcache_clientReadObject(object, library, cacheMachine, soapUrl, vyxDmObjTypeMenuCfg, name);
        if (FAILED(hr)) {
            char cacheName[65] = {};
            vyxdmobj_ObjectGetCacheName(cacheName, sizeof cacheName, vyxDmObjTypeMenuCfg);
            showError(hr, S_OK, libraryMode ? currentLib->lib : nullptr, hwnd(), name, cacheName);
            vyxdmobj_ObjectFree(object);
            vyxdmobj_ObjectInitialize(object, vyxLibTypeHoldfastMgr, vyxDmObjTypeMenuCfg, nullptr);
        }
        return hr;
    };
    auto readDefault = [&](int m) {
        const bool main = m == kMenuMain;
        readMenu(m, "", cacheServer.c_str(), soapServerUrl.c_str(), main ? kDefaultMainMenu : kDefaultLibraryMenu,
                 main ? msg::kReadingMainMenu : msg::kReadingLibraryMenu);
    };

    bool libraryText = true;
    bool lowerText = true;
    if (!libraryMode) {
        readDefault(kMenuMain);
        readDefault(kMenuLibrary);
    } else {
        const ClientMenuSettings settings = clientMenuSettings(currentLib->client());
        const ClientLib& lib = *currentLib->lib;
        const char* library = lib.login.hdr.achName;
        const char* cacheMachine = lib.login.achClientCacheServer;
        const char* soapUrl = lib.login.achSOAPServerURL;
        const std::pair<int, const std::string*> named[] = {{kMenuMain, &settings.mainMenu},
                                                            {kMenuLibrary, &settings.libraryMenu}};
        bool configuredLibraryMenu = false;
        for (const auto& [m, name] : named) {
            const bool configured =
                !name->empty() &&
                SUCCEEDED(readMenu(m, library, cacheMachine, soapUrl, name->c_str(),
                                   m == kMenuMain ? msg::kReadingConfiguredMain : msg::kReadingConfiguredLibrary));
            if (!configured)
                readDefault(m);
            if (m == kMenuLibrary)
                configuredLibraryMenu = configured;
        }
        setUpMessagePane(settings.messagePane);
        if (!settings.lowerMenu.empty())
            readMenu(kMenuLower, library, cacheMachine, soapUrl, settings.lowerMenu.c_str(),
                     msg::kReadingConfiguredLibrary);
        // The labels flag goes with the configuration's own library menu; the
        // default menu keeps its labels, as before the login.
        libraryText = !configuredLibraryMenu || (settings.toolbarFlags & kLibraryToolbarText) != 0;
        lowerText = (settings.toolbarFlags & kLowerToolbarText) != 0;
    }
    fillToolbar(kMenuMain, true);
    fillToolbar(kMenuLibrary, libraryText);
    fillToolbar(kMenuLower, lowerText);

    // Alt and the letter of a label presses its button wherever the focus is.
    std::vector<plat::Accelerator> table;
    for (int m = 0; m < kMenuCount; ++m) {
        const MenuCfg* items = menu(m);
        const int count = items ? std::min<int>(items->lEntryCount, static_cast<int>(kMenuEntryCount)) : 0;
        for (int k = 0; k < count; ++k) {
            const UINT key = acceleratorKey(items->entries[k].achText);
            if (key == 0)
                continue;
            accelerators_.push_back({key, menuCommandId(m, k)});
            if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
                table.push_back({static_cast<int>(key), plat::kAcceleratorAlt, menuCommandId(m, k)});
        }
    }
    window_->setAccelerators(std::move(table));

    fillViewCombo(currentLib, &paneHandles, true);
    showCurrentLibraryInStatusBar();
    vyxdmmsg_dialogsStatusMsgDisplay(hwnd(), &opened, {}, kVyxStatusClose, 0, 0);
    plat::setCursor(cursor);
}

void DesktopControl::setUpMessagePane(bool wanted)
{
    DesktopWindow& w = *window_;
    if (wanted && !messageHost) {
        // The host window, made once below the tree, takes the control; a
        // control that cannot be made leaves no pane and is said so.
        if (!w.control(kMessageHost))
            w.addControl({kMessageHost, plat::ControlKind::kStatic, {}, plat::style::kHidden});
        CLSID viewClass{};
        plat::ComRef<IUnknown> control;
        if (w.control(kMessageHost) != nullptr) {
            if (FAILED(plat::clsidFromProgId(kMsgVwProgId, &viewClass)) ||
                FAILED(plat::CoCreateInstance(viewClass, nullptr, plat::CLSCTX_INPROC_SERVER, IID_IUnknown,
                                              control.out())) ||
                control.p == nullptr) {
                vyxdmmsg_dialogsDisplayMsg(hwnd(), {}, plat::MB_ICONSTOP, msg::kDesktopCaption,
                                           static_cast<UINT>(kErrMessageView) & 0xFFFFu);
            } else {
                messageHost = true;
                layout.treeShare = -1;   // the new pane starts at the lower third
                // A control without the interface, or whose session cannot
                // start, takes its host with it; E_INVALIDARG keeps the pane.
                HRESULT hr = control->QueryInterface(IID_IMsgVw, messageView.out());
                // A control that makes its window in place does so inside
                // the host before its session starts.
                plat::ComRef<IMsgVwInPlace> inPlace;
                if (SUCCEEDED(hr) && SUCCEEDED(control->QueryInterface(IID_IMsgVwInPlace, inPlace.out())) &&
                    inPlace.p != nullptr)
                    hr = inPlace->CreateInHost(hwnd().id, kMessageHost);
                if (SUCCEEDED(hr) && messageView.p != nullptr)
                    hr = messageView->StartSession();
                else
                    hr = E_NOINTERFACE;
                if (FAILED(hr) && hr != plat::E_INVALIDARG)
                    destroyMessageHost();
            }
        }
    }
    // The splitter shows the pane below the tree only while a library that
    // asks for it is current; a host stays, hidden, otherwise.
    if (w.control(kMessageHost))
        w.showControl(kMessageHost, wanted && messageHost);
    relayOut();
}

// With no library logged in the pane below the tree goes with the rest of
// the sessions' contents, so that the messages of the person who logged out
// stay out of sight until the next login shows the pane again.
void DesktopControl::hideMessagePaneWithoutLogin()
{
    DesktopWindow& w = *window_;
    if (!w.control(kMessageHost) || !w.control(kMessageHost)->isVisible())
        return;
    for (const auto& entry : libEntries)
        if (entry->loggedIn())
            return;
    w.showControl(kMessageHost, false);
    relayOut();
}

void DesktopControl::destroyMessageHost()
{
    if (messageView.p != nullptr)
        messageView.release()->Release();
    messageHost = false;
    if (window_->exists() && window_->control(kMessageHost)) {
        window_->showControl(kMessageHost, false);
        relayOut();
    }
}

void DesktopControl::fillToolbarImages(int m, plat::Window* on)
{
    plat::Window& w = on ? *on : *window_;
    const MenuCfg* items = menu(m);
    const int buttons = m == kMenuList ? 1 : static_cast<int>(kMenuEntryCount);
    const int count = items ? std::min<int>(items->lEntryCount, buttons) : 0;
    if (count <= 0)
        return;   // the toolbar keeps what it had; its buttons are hidden

    ToolbarLists lists;
    std::vector<int> images(static_cast<std::size_t>(count), -1);
    if (m == kMenuMain) {
        // Every drop-down button shows the first picture of bitmap 100.
        lists.normal = toolbarImageList(kMainToolbarBitmap, kMainToolbarImageWidth, kMainToolbarImageHeight);
        lists.hot = toolbarImageList(kMainToolbarHotBitmap, kMainToolbarImageWidth, kMainToolbarImageHeight);
        for (int k = 0; k < count; ++k)
            if (items->entries[k].lType == 2)
                images[static_cast<std::size_t>(k)] = 0;
    } else {
        lists.normal = toolbarImageList(kDefaultCommandBitmap, kCommandImageSize, kCommandImageSize);
        lists.disabled = toolbarImageList(kDefaultCommandBitmap, kCommandImageSize, kCommandImageSize);
        for (int k = 0; k < count; ++k) {
            const MenuEntry& entry = items->entries[k];
            if (entry.lType == 0 || entry.lType == 2 || entry.lType == 4)
                continue;   // no button, or a gap
            int image = 0;
            if (entry.lType == 1) {
                // Both lists grow together: a command without an alternate
                // picture shows its own one disabled too.
                image = vyxDmCmdAddCmdImageToImageListById(&lists.normal.id, entry.area.type1.lValue,
                                                           kCommandImageSize, 0);
                vyxDmCmdAddCmdImageToImageListById(&lists.disabled.id, entry.area.type1.lValue, kCommandImageSize,
                                                   1);
            } else if (entry.lType == 3) {
                if (const std::optional<plat::Image> picture = pluginButtonPicture(entry, w.handle())) {
                    image = plat::imageListAdd(lists.normal, *picture);
                    plat::imageListAdd(lists.disabled, *picture);
                }
            }
            images[static_cast<std::size_t>(k)] = image < 0 ? 0 : image;
        }
    }

    // Every button of the toolbar holds the new lists; the old ones go.
    ToolbarLists previous;
    for (int k = 0; k < buttons; ++k) {
        plat::Control* button = w.control(static_cast<int>(menuCommandId(m, k)));
        if (!button)
            continue;
        previous.normal = button->setImageList(lists.normal);
        previous.disabled = button->setDisabledImageList(lists.disabled);
        previous.hot = button->setHotImageList(lists.hot);
        button->setImage(k < count ? images[static_cast<std::size_t>(k)] : -1);
        if (m == kMenuMain) {
            DWORD hotText = plat::Control::kNoHotColour;
            mainToolbarDraw(kDrawItemPrePaint, kItemHot, &hotText);
            button->setHotTextColour(hotText);
        }
    }
    for (const plat::ImageListHandle old : {previous.normal, previous.disabled, previous.hot})
        if (old && old != lists.normal && old != lists.disabled && old != lists.hot)
            plat::destroyImageList(old);
}

void DesktopControl::destroyToolbarImages(plat::Window* on)
{
    plat::Window& w = on ? *on : *window_;
    for (int m = 0; m < kMenuCount; ++m) {
        ToolbarLists held;
        const int buttons = m == kMenuList ? 1 : static_cast<int>(kMenuEntryCount);
        for (int k = 0; k < buttons; ++k) {
            if (plat::Control* button = w.control(static_cast<int>(menuCommandId(m, k)))) {
                held.normal = button->setImageList({});
                held.disabled = button->setDisabledImageList({});
                held.hot = button->setHotImageList({});
            }
        }
        for (const plat::ImageListHandle old : {held.normal, held.disabled, held.hot})
            if (old)
                plat::destroyImageList(old);
    }
}

// ---- Toolbar commands and context menus -------------------------------------------------------

void DesktopControl::toolbarCommand(int kind, int index)
{
    constexpr int kMenuOfKind[] = {-1, kMenuMain, kMenuLibrary, kMenuLower, kMenuList};
    if (kind < 1 || kind > 4 || index < 0)
        return;
    const int m = kMenuOfKind[kind];
    if (m == kMenuMain && !menusOpen()) {
        // While a command runs its menus may be read anew (a login's): the
        // submenu opens once it has ended, from the menu read by then.
        deferredDropDown = index;
        return;
    }
    const MenuCfg* items = menu(m);
    if (items == nullptr || index >= std::min<int>(items->lEntryCount, static_cast<int>(kMenuEntryCount)))
        return;   // beyond the menu: nothing
    if (m == kMenuMain) {
        // The main toolbar's buttons open their submenus, under the button.
        plat::postMessage(hwnd(), kDropDownMessage, static_cast<WPARAM>(index));
        return;
    }
    if (m == kMenuList && index != 0)
        return;   // the list toolbar has its refresh button only
    pendingEntry = items->entries[index];
    plat::postMessage(hwnd(), kCommandMessage, 0, 0);
}

plat::Rect DesktopControl::controlScreenRect(int id) const
{
    const plat::Control* c = window_->control(id);
    const plat::ControlRect* at = c ? c->placement() : nullptr;
    if (at == nullptr)
        return {};
    const plat::Rect frame = window_->rect();
    // A mirrored window counts its placements from its right edge.
    const int left = window_->rightToLeft() ? frame.x + frame.width - at->right : frame.x + at->left;
    return {left, frame.y + at->top, at->width(), at->height()};
}

namespace {

// Where a context menu opens: a point the mouse gave, or (from the
// keyboard) the control's corner where no better place is known. Nothing
// for a mouse point outside the control.
bool contextMenuPoint(LPARAM at, const plat::Rect& control, VyxPoint& point)
{
    if (at == kKeyboardPoint) {
        point = {control.x, control.y};
        return true;
    }
    point = {pointX(at), pointY(at)};
    return point.x >= control.x && point.x < control.x + control.width && point.y >= control.y &&
           point.y < control.y + control.height;
}

} // namespace

void DesktopControl::showTreeContextMenu(LPARAM at)
{
    VyxPoint point{};
    if (!menusOpen() || !contextMenuPoint(at, controlScreenRect(kTree), point))
        return;
    const TreeNode* n = node(tree()->treeSelection());
    if (n == nullptr || n->entry == nullptr)
        return;
    std::string name;
    MenuContext context{{}, cacheServer, soapServerUrl};
    if (n->kind == kNodeLibrary) {
        prepareSignOnLogin();
        // The library menu its client configuration names, once logged in;
        // else the global one.
        name = "library";
        if (currentLib && currentLib->loggedIn()) {
            const ClientMenuSettings settings = clientMenuSettings(currentLib->client());
            if (!settings.libraryMenu.empty()) {
                name = settings.libraryMenu;
                context = menuContext();
            }
        }
    } else if (n->kind == kNodeFolder && currentLib) {
        name = clientMenuSettings(currentLib->client()).folderMenu;
        context = menuContext();
    }
    if (name.empty())
        return;
    vyxDmCmdPopupMenu(this, &point, nullptr, context.library.c_str(), context.cacheMachine.c_str(),
                      context.soapUrl.c_str(), name.c_str(), 0, 0, 0, nullptr, hwnd());
}

void DesktopControl::showListContextMenu(LPARAM at)
{
    plat::Control* list = window_->control(kDocList);
    if (!menusOpen() || currentLib == nullptr || currentLib->lib == nullptr || list == nullptr ||
        list->selectedItems().empty())
        return;
    VyxPoint point{};
    if (!contextMenuPoint(at, controlScreenRect(kDocList), point))
        return;
    RowContext row;
    if (!docListRowContext(row))
        return;
    const ClientLib& lib = *currentLib->lib;
    const std::string name = clientMenuSettings(currentLib->client()).listMenu;
    const int ran = vyxDmCmdPopupMenu(
        this, &point, nullptr, menuSettingName(lib.login.hdr.achName, sizeof lib.login.hdr.achName).c_str(),
        lib.login.achClientCacheServer, lib.login.achSOAPServerURL, name.c_str(), 0, row.found, row.rowKind,
        row.hasParent ? &row.parent : nullptr, hwnd());
    documentCommandEnded(ran, true);
}

} // namespace qandsk
