// library/cache/defaultmenus.h — the menus of no library: "mainmenu" with
// the submenus "library" (log in, log out) and "help" (help topics, about),
// kept in the server cache's common area for every desktop to show before
// it logs in to a library, and whenever a library's client configuration
// names no menu of its own. The cache manager writes them on its passes and
// a new data home's first start writes the same, so that its passes change
// nothing there. Their labels are texts of the message library; whoever
// writes them links it.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"

#include <memory>

namespace vyxcache {

struct DefaultMenuEntry {
    LONG type;     // 1 command, 2 submenu, 4 separator
    UINT label;    // message id
    LONG command;
    const char* submenu;
};

struct DefaultMenu {
    const char* name;
    int count;
    DefaultMenuEntry entries[3];
};

inline constexpr UINT kMsgLabelLibrary = 11740;
inline constexpr UINT kMsgLabelLogin = 11741;
inline constexpr UINT kMsgLabelLogout = 11742;
inline constexpr UINT kMsgLabelHelp = 11743;
inline constexpr UINT kMsgLabelHelpTopics = 11744;
inline constexpr UINT kMsgLabelAbout = 11745;

inline constexpr DefaultMenu kDefaultMenus[] = {
    {"mainmenu", 2, {{2, kMsgLabelLibrary, 0, "library"}, {2, kMsgLabelHelp, 0, "help"}}},
    {"library", 2, {{1, kMsgLabelLogin, 23, nullptr}, {1, kMsgLabelLogout, 24, nullptr}}},
    {"help", 3, {{1, kMsgLabelHelpTopics, 21, nullptr}, {4, 0, 0, nullptr}, {1, kMsgLabelAbout, 3, nullptr}}},
};

// Clients check the menus again when their session changed.
inline constexpr ClientCheck kDefaultMenuPolicy{0, 2, 0};

// Writes the menu into the common area of the server cache.
inline HRESULT writeDefaultMenu(const DefaultMenu& m)
{
    constexpr LONG kSelectionRule = 3;
    auto menu = std::make_unique<MenuCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(menu.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeMenuCfg,
                              nullptr);
    vyxutil_utlSafeStrcpy(menu->hdr.achName, sizeof menu->hdr.achName, m.name);
    for (int i = 0; i < m.count; ++i) {
        MenuEntry& entry = menu->entries[i];
        const DefaultMenuEntry& e = m.entries[i];
        entry.lType = e.type;
        if (e.label)
            vyxdmmsg_messagesRscSNPrintf(entry.achText, sizeof entry.achText, e.label);
        if (e.type == 1) {
            entry.lValue1 = kSelectionRule;
            entry.area.type1.lValue = e.command;
        } else if (e.type == 2) {
            vyxutil_utlSafeStrcpy(entry.area.achText100, sizeof entry.area.achText100, e.submenu);
        }
    }
    menu->lEntryCount = m.count;
    const HRESULT hr = vyxcache_serverWriteObject(reinterpret_cast<DmObj*>(menu.get()), "", &kDefaultMenuPolicy, 0);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(menu.get()));
    return hr;
}

} // namespace vyxcache
