// core/util/msg/msgdesktop.cpp — status texts to the running desktop's status bar.

#include "core/util/msg/vyxdesktop.h"

#include "platform/desktopstatus.h"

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

void postTo(IUnknown* object, std::string_view text)
{
    IVyxDmsDesktop* desktop = nullptr;
    if (FAILED(object->QueryInterface(IID_IVyxDmsDesktop, reinterpret_cast<void**>(&desktop))) || !desktop)
        return;
    BSTR message = plat::bstrFromUtf8(text);
    desktop->PostStatusMsg(message);   // its result does not matter to the caller
    plat::SysFreeString(message);
    desktop->Release();
}

} // namespace

int vyxdmmsg_desktopConnectStatusBar(IUnknown* desktop)
{
    try {
        plat::DesktopStatusHook hook;
        if (desktop) {
            auto reference = std::make_shared<DesktopReference>(desktop);
            hook = [reference](std::string_view text) { postTo(reference->desktop, text); };
        }
        const plat::DesktopStatusHook previous = plat::setDesktopStatusHook(std::move(hook));
        return previous ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
