// viewer/app/menuauto.h — the menu manager's automation object: scripts list
// the viewer's commands by path, switch them off and on, run them, and switch
// the system menus' entries. Each member's dispatch id is its position (1 to
// 13). The object lives as long as its manager: a client's last release
// leaves it alone.
#pragma once

#include "platform/dispatch.h"

#include <memory>

namespace viewer {

class CMenuManager;

// The members, in dispatch order; each returns S_OK.
struct IMenuManagerAutomation : plat::IDispatch {
    virtual plat::HRESULT SaveSettings(plat::BSTR name, plat::VARIANT_BOOL* done) = 0;
    virtual plat::HRESULT LoadSettings(plat::BSTR name, plat::VARIANT_BOOL* done) = 0;
    virtual plat::HRESULT IsMenuIDEnabled(plat::SHORT id, plat::VARIANT_BOOL* enabled) = 0;
    virtual plat::HRESULT GetMenuItemCount(plat::SHORT* count) = 0;
    virtual plat::HRESULT GetMenuItem(plat::SHORT index, plat::BSTR* path) = 0;
    virtual plat::HRESULT IsEnabled(plat::BSTR path, plat::SHORT* state) = 0;
    virtual plat::HRESULT Enable(plat::BSTR path, plat::SHORT state, plat::SHORT* result) = 0;
    virtual plat::HRESULT Execute(plat::BSTR path, plat::VARIANT_BOOL* done) = 0;
    virtual plat::HRESULT SysEnable(plat::LONG id, plat::VARIANT_BOOL enable, plat::SHORT menus,
                                    plat::VARIANT_BOOL* done) = 0;
    virtual plat::HRESULT SysIsEnabled(plat::LONG id, plat::SHORT menus, plat::LONG* state) = 0;
    virtual plat::HRESULT IsEnabledID(plat::LONG id, plat::LONG* state) = 0;
    virtual plat::HRESULT EnableID(plat::LONG id, plat::LONG state, plat::VARIANT_BOOL* done) = 0;
    virtual plat::HRESULT ExecuteID(plat::LONG id, plat::VARIANT_BOOL* done) = 0;
};

// The automation object over manager; its Release never deletes it.
class MenuAutomation;
struct MenuAutomationDeleter {
    void operator()(MenuAutomation* object) const noexcept;
};
using MenuAutomationPtr = std::unique_ptr<MenuAutomation, MenuAutomationDeleter>;
MenuAutomationPtr makeMenuAutomation(CMenuManager& manager);
// The object's IDispatch; no reference is added.
plat::IDispatch* dispatchOf(MenuAutomation& object) noexcept;

} // namespace viewer
