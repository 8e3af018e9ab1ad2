// services/cache/tests/cachelibrary.h — what the cache-manager service's
// tests and benchmark make of a Holdfast library: its record with the login
// settings kept, and menus to be cached.
#pragma once

#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "platform/system.h"

#include <cstring>
#include <memory>
#include <string>

namespace cachetest {

inline constexpr const char* kAdmin = "admin";
inline constexpr const char* kPassword = "cache-admin-secret";

// The record of a Holdfast library with its login settings kept.
inline std::unique_ptr<ClientLib> libraryRecord(const std::string& name, const char* user = kAdmin,
                                                const char* password = kPassword)
{
    auto lib = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    for (LibSession* s : {&lib->login, &lib->session}) {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
        vyxutil_utlSafeStrcpy(s->hdr.achName, sizeof s->hdr.achName, name.c_str());
        vyxutil_utlSafeStrcpy(s->achVyxLibraryMachine, sizeof s->achVyxLibraryMachine, plat::computerName().c_str());
        vyxutil_utlSafeStrcpy(s->holdfast.achLibrarySystem, sizeof s->holdfast.achLibrarySystem, name.c_str());
    }
    vyxdmobj_SessionSetUserGroupPassword(&lib->login, user, nullptr, password, 0);
    lib->dwFlags = kClientLibSaveLogin | kClientLibAllowNetworkLogin;
    return lib;
}

// A menu with one command entry.
inline std::unique_ptr<MenuCfg> menuNamed(const std::string& name, const std::string& label)
{
    auto menu = std::make_unique<MenuCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(menu.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeMenuCfg, nullptr);
    vyxutil_utlSafeStrcpy(menu->hdr.achName, sizeof menu->hdr.achName, name.c_str());
    vyxutil_utlSafeStrcpy(menu->achName, sizeof menu->achName, label.c_str());
    menu->entries[0].lType = 1;
    vyxutil_utlSafeStrcpy(menu->entries[0].achText, sizeof menu->entries[0].achText, label.c_str());
    menu->entries[0].area.type1.lValue = 11;
    menu->lEntryCount = 1;
    return menu;
}

} // namespace cachetest
