// core/util/msg/msgdesktop.cpp — status texts to the running desktop's status bar.

#include "core/util/msg/vyxdesktop.h"

#include "core/util/msg/msginternal.h"
#include "platform/desktopstatus.h"
#include "platform/rot.h"
#include "platform/variant.h"

#include <atomic>
#include <memory>
#include <string>

namespace {

// Holds one reference to the desktop for as long as the hook is installed.
struct DesktopReference {
    explicit DesktopReference(IUnknown* object) : desktop(object) { desktop->AddRef(); }
    ~DesktopReference() { desktop->Release(); }
    DesktopReference(const DesktopReference&) = delete;
    DesktopReference& operator=(const DesktopReference&) = delete;

    IUnknown* desktop;
};

// Whether a desktop of this process connected its status bar.
std::atomic<bool> g_desktopConnected{false};

// By name: a desktop of another process is reached through a proxy that
// answers by name only, and the control answers the same way.
void postByName(IUnknown* object, BSTR message)
{
    IDispatch* dispatch = nullptr;
    if (FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch)
        return;
    OLECHAR member[] = u"PostStatusMsg";
    LPOLESTR names[] = {member};
    DISPID id = plat::DISPID_UNKNOWN;
    if (SUCCEEDED(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id))) {
        plat::VARIANT argument{};
        argument.vt = plat::VT_BSTR;
        argument.bstrVal = message;   // still owned by the caller
        DISPPARAMS params{&argument, nullptr, 1, 0};
        dispatch->Invoke(id, GUID_NULL, 0, plat::DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    }
    dispatch->Release();
}

void postTo(IUnknown* object, std::string_view text)
{
    BSTR message = plat::bstrFromUtf8(text);
    postByName(object, message);
    plat::SysFreeString(message);
}

// The desktop registered as the active object of its class, in this process
// or another one.
void postToActiveDesktop(std::string_view text)
{
    IUnknown* object = nullptr;
    if (FAILED(plat::GetActiveObject(CLSID_VyxDmsDesktop, nullptr, &object)) || !object)
        return;
    postTo(object, text);
    object->Release();
}

} // namespace

namespace qanmsg {

void postDesktopStatus(std::string_view text) noexcept
{
    try {
        if (g_desktopConnected)
            plat::postDesktopStatus(text);
        else
            postToActiveDesktop(text);
    } catch (...) {
        // a status text is a courtesy: nothing reaches the caller
    }
}

} // namespace qanmsg

int vyxdmmsg_desktopConnectStatusBar(IUnknown* desktop)
{
    try {
        plat::DesktopStatusHook hook;
        if (desktop) {
            auto reference = std::make_shared<DesktopReference>(desktop);
            hook = [reference](std::string_view text) { postTo(reference->desktop, text); };
        }
        g_desktopConnected = desktop != nullptr;
        const plat::DesktopStatusHook previous = plat::setDesktopStatusHook(std::move(hook));
        return previous ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
