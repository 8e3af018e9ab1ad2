// library/errordisplay.cpp — failures of the library manager shown through
// the error display of the client dialogs, which is loaded by name for each
// call; without it nothing is shown.

#include "library/libmg.h"

#include "core/objects/records/records.h"
#include "core/util/vyxutil.h"
#include "library/libmginternal.h"
#include "library/libmgtrace.h"
#include "interfaces/clientdlgexports.h"
#include "platform/module.h"

#include <cstring>
#include <memory>

using libmg::TracedCall;
using libmg::guarded;

namespace {

// Stands for "not called" (no function answers with it).
constexpr HRESULT kNotThere = plat::hresult(0x8000FFFE);

// Calls a function of the client dialogs; E_FAIL when the library or the
// function is missing.
template <class Function, class Call>
HRESULT callClientDialogs(plat::ExportName<Function> function, Call&& call)
{
    const HRESULT hr =
        libmg::callByName(libmg::services().clientDialogsModule.c_str(), function, kNotThere, call);
    if (hr == kNotThere) {
        LIBMG_ERROR("The error display of the client dialogs is not available");
        return E_FAIL;
    }
    return hr;
}

} // namespace

HRESULT vyxlibmg_DisplayError(const void* errorDesc, ClientLib* lib, plat::HWND parent)
{
    TracedCall call("vyxlibmg_DisplayError");
    (void)lib;
    (void)parent;
    return call.result(guarded([&]() -> HRESULT {
        auto display = std::make_unique<ErrorDisplay>();
        std::memset(static_cast<void*>(display.get()), 0, sizeof *display);
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(display.get()), vyxLibTypeNone, vyxDmObjTypeErrorDisplay,
                                  nullptr);
        if (errorDesc)
            std::memcpy(&display->errorDesc, errorDesc, sizeof display->errorDesc);
        return callClientDialogs(QAN_EXPORT_NAME(vyxclientdlg_DisplayError),
                                 [&](auto show) -> HRESULT { return show(display.get(), nullptr, 0); });
    }));
}

HRESULT vyxlibmg_FillOutAndDisplayError(HRESULT code, HRESULT secondCode, ClientLib* lib, plat::HWND parent,
                                        const char* arg1, const char* arg2, const char* arg3, const char* arg4,
                                        const char* arg5)
{
    TracedCall call("vyxlibmg_FillOutAndDisplayError");
    return call.result(guarded([&]() -> HRESULT {
        return callClientDialogs(QAN_EXPORT_NAME(vyxclientdlg_FillOutAndDisplayError), [&](auto show) -> HRESULT {
            return show(code, secondCode, lib, parent, arg1, arg2, arg3, arg4, arg5);
        });
    }));
}
