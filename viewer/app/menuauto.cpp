// viewer/app/menuauto.cpp — the menu manager's automation object.
#include "viewer/app/menuauto.h"

#include "viewer/app/menumanager.h"

#include "platform/bstr.h"

#include <atomic>

namespace viewer {

namespace {

// {5B8E2F41-9C3A-4D17-A2E6-0F4B7C1D93A8}: the members' interface.
constexpr plat::IID kIidMenuManagerAutomation = {
    0x5B8E2F41, 0x9C3A, 0x4D17, {0xA2, 0xE6, 0x0F, 0x4B, 0x7C, 0x1D, 0x93, 0xA8}};

// Results go out as Automation's own true and false constants, not as a C++ bool converted to a
// number.
plat::VARIANT_BOOL menuBool(bool on) { return on ? plat::VARIANT_TRUE : plat::VARIANT_FALSE; }

// Declared ahead because the class below takes the function as a template argument of its base.
const plat::DispatchTable& menuAutomationTable();

} // namespace

// Turns each Automation call into a call of the menu manager: texts go from BSTR to UTF-8 and
// back, yes-or-no answers become VARIANT_BOOL. The HRESULT tells only that the call was carried
// out; whether the command was found or changed is in the last argument.
class MenuAutomation final : public plat::DualDispatch<IMenuManagerAutomation, menuAutomationTable> {
public:
    explicit MenuAutomation(CMenuManager& manager) : menus_(manager) {}

    plat::HRESULT QueryInterface(plat::REFIID iid, void** object) override
    {
        if (!object)
            return plat::E_POINTER;
        *object = nullptr;
        // IUnknown, IDispatch and the members' own interface are all answered with the same
        // pointer, so a client sees one identity whichever it asks for.
        if (iid != plat::IID_IUnknown && iid != plat::IID_IDispatch && iid != kIidMenuManagerAutomation)
            return plat::E_NOINTERFACE;
        AddRef();
        *object = static_cast<IMenuManagerAutomation*>(this);
        return plat::S_OK;
    }
    // The application keeps the object until exit; references only count.
    plat::ULONG AddRef() override { return ++refs_; }
    plat::ULONG Release() override
    {
        // Counts down but stops at 0, so one release too many cannot wrap the unsigned count. A
        // failed exchange reloads now, and the loop tries again with the fresh value. From 1, the
        // count becomes 0 while now still holds 1, and the answer is 0; from 0, nothing changes
        // and the answer is 0.
        plat::ULONG now = refs_.load();
        while (now > 0 && !refs_.compare_exchange_weak(now, now - 1)) {
        }
        return now > 0 ? now - 1 : 0;
    }

    plat::HRESULT SaveSettings(plat::BSTR name, plat::VARIANT_BOOL* done) override
    {
        *done = menuBool(menus_.SaveSettings(plat::bstrToUtf8(name)));
        return plat::S_OK;
    }
    plat::HRESULT LoadSettings(plat::BSTR name, plat::VARIANT_BOOL* done) override
    {
        *done = menuBool(menus_.LoadSettings(plat::bstrToUtf8(name)));
        return plat::S_OK;
    }
    plat::HRESULT IsMenuIDEnabled(plat::SHORT id, plat::VARIANT_BOOL* enabled) override
    {
        *enabled = menuBool(menus_.IsMenuIDEnabled(id));
        return plat::S_OK;
    }
    plat::HRESULT GetMenuItemCount(plat::SHORT* count) override
    {
        *count = menus_.GetMenuItemCount();
        return plat::S_OK;
    }
    plat::HRESULT GetMenuItem(plat::SHORT index, plat::BSTR* path) override
    {
        *path = plat::bstrFromUtf8(menus_.GetMenuItem(index));
        // A null text here means it could not be allocated. An index out of range is no failure of
        // the manager's: it answers with an empty text.
        return *path ? plat::S_OK : plat::E_OUTOFMEMORY;
    }
    plat::HRESULT IsEnabled(plat::BSTR path, plat::SHORT* state) override
    {
        *state = menus_.IsEnabled(plat::bstrToUtf8(path));
        return plat::S_OK;
    }
    // The result is the new state (0 or 1), -1 for a path not found, or -2 for a state other than
    // 0 and 1.
    plat::HRESULT Enable(plat::BSTR path, plat::SHORT state, plat::SHORT* result) override
    {
        *result = menus_.Enable(plat::bstrToUtf8(path), state);
        return plat::S_OK;
    }
    plat::HRESULT Execute(plat::BSTR path, plat::VARIANT_BOOL* done) override
    {
        *done = menuBool(menus_.Execute(plat::bstrToUtf8(path)));
        return plat::S_OK;
    }
    plat::HRESULT SysEnable(plat::LONG id, plat::VARIANT_BOOL enable, plat::SHORT menus,
                            plat::VARIANT_BOOL* done) override
    {
        *done = menuBool(menus_.SysEnable(id, enable != 0, menus));
        return plat::S_OK;
    }
    plat::HRESULT SysIsEnabled(plat::LONG id, plat::SHORT menus, plat::LONG* state) override
    {
        *state = menus_.SysIsEnabled(id, menus);
        return plat::S_OK;
    }
    plat::HRESULT IsEnabledID(plat::LONG id, plat::LONG* state) override
    {
        *state = menus_.IsEnabledID(id);
        return plat::S_OK;
    }
    plat::HRESULT EnableID(plat::LONG id, plat::LONG state, plat::VARIANT_BOOL* done) override
    {
        *done = menuBool(menus_.EnableID(id, state));
        return plat::S_OK;
    }
    plat::HRESULT ExecuteID(plat::LONG id, plat::VARIANT_BOOL* done) override
    {
        *done = menuBool(menus_.ExecuteID(id));
        return plat::S_OK;
    }

private:
    // Held by reference: the manager must outlive this object.
    CMenuManager& menus_;
    // Starts at 0, since the owner's MenuAutomationPtr holds no reference. The count never decides
    // the object's life.
    std::atomic<plat::ULONG> refs_{0};
};

namespace {

// Each member's dispatch id is its position.
const plat::DispatchTable& menuAutomationTable()
{
    using T = plat::DispatchTableOf<IMenuManagerAutomation>;
    using I = IMenuManagerAutomation;
    const plat::MemberOptions r{.result = true};
    // The types go by parameter position, with 0 where none is named. In Automation VARIANT_BOOL
    // is a 16-bit integer just as SHORT is, so the booleans are named here. SysEnable needs a list
    // of its own: its second and fourth parameters are booleans, its id and menus are numbers.
    const plat::MemberOptions rb{.result = true, .types = {0, plat::VT_BOOL}};
    // A client may keep a dispatch id it looked up once, so the numbers must stay as they are; a
    // new member takes the next free one.
    static const plat::DispatchTable table(kIidMenuManagerAutomation, {
        T::method<&I::SaveSettings>("SaveSettings", 1, rb),
        T::method<&I::LoadSettings>("LoadSettings", 2, rb),
        T::method<&I::IsMenuIDEnabled>("IsMenuIDEnabled", 3, rb),
        T::method<&I::GetMenuItemCount>("GetMenuItemCount", 4, r),
        T::method<&I::GetMenuItem>("GetMenuItem", 5, r),
        T::method<&I::IsEnabled>("IsEnabled", 6, r),
        T::method<&I::Enable>("Enable", 7, r),
        T::method<&I::Execute>("Execute", 8, rb),
        T::method<&I::SysEnable>("SysEnable", 9, {.result = true, .types = {0, plat::VT_BOOL, 0, plat::VT_BOOL}}),
        T::method<&I::SysIsEnabled>("SysIsEnabled", 10, r),
        T::method<&I::IsEnabledID>("IsEnabledID", 11, r),
        T::method<&I::EnableID>("EnableID", 12, {.result = true, .types = {0, 0, plat::VT_BOOL}}),
        T::method<&I::ExecuteID>("ExecuteID", 13, rb),
    });
    return table;
}

} // namespace

// Defined here, where the class is complete: the header only declares it, and a delete there would
// not know its destructor.
void MenuAutomationDeleter::operator()(MenuAutomation* object) const noexcept { delete object; }

MenuAutomationPtr makeMenuAutomation(CMenuManager& manager) { return MenuAutomationPtr(new MenuAutomation(manager)); }

// Goes through the same interface as QueryInterface does, so both give the same IDispatch.
plat::IDispatch* dispatchOf(MenuAutomation& object) noexcept { return static_cast<IMenuManagerAutomation*>(&object); }

} // namespace viewer
