// client/desktop/tests/desktop_peer.cpp — another program that finds the
// running desktop through the running-object table and asks it by name for
// its readiness and its library list; it prints "ready <0|1>" and one line
// "library <name>" per library. Exit code 0; 3 when no desktop runs; 4 when
// a call fails.

#include "core/objects/session/session.h"
#include "interfaces/vyxdesktop.h"
#include "platform/rot.h"
#include "platform/variant.h"

#include <cstdio>

namespace {

HRESULT call(IDispatch* desktop, const char16_t* member, WORD flags, VARIANT* arguments, UINT count,
             VARIANT* result)
{
    OLECHAR name[64] = {};
    for (int i = 0; member[i] && i < 63; ++i)
        name[i] = member[i];
    LPOLESTR names[] = {name};
    DISPID id = 0;
    if (const HRESULT hr = desktop->GetIDsOfNames(GUID_NULL, names, 1, 0, &id); FAILED(hr))
        return hr;
    DISPPARAMS params{arguments, nullptr, count, 0};
    return desktop->Invoke(id, GUID_NULL, 0, flags, &params, result, nullptr, nullptr);
}

} // namespace

int main()
{
    IUnknown* object = nullptr;
    if (FAILED(plat::GetActiveObject(CLSID_VyxDmsDesktop, nullptr, &object)) || !object)
        return 3;
    IDispatch* desktop = nullptr;
    object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&desktop));
    object->Release();
    if (!desktop)
        return 4;

    plat::Variant ready;
    if (FAILED(call(desktop, u"IsReady", plat::DISPATCH_PROPERTYGET, nullptr, 0, &ready)))
        return 4;
    std::printf("ready %d\n", ready.vt == plat::VT_BOOL && ready.boolVal ? 1 : 0);

    // GetDesktopLibList(VARIANT* list, INT flags): arguments last first.
    plat::Variant list;
    VARIANT arguments[2]{};
    arguments[0].vt = plat::VT_I4;
    arguments[0].lVal = 0;
    arguments[1].vt = plat::VT_BYREF | plat::VT_VARIANT;
    arguments[1].pvarVal = &list;
    if (FAILED(call(desktop, u"GetDesktopLibList", plat::DISPATCH_METHOD, arguments, 2, nullptr)))
        return 4;
    utlVyxList libraries{};
    if (FAILED(vyxdmobj_ClientLibListCreateFromVariant(&libraries, &list)))
        return 4;
    const auto* records = static_cast<const ClientLib*>(libraries.pArray.get());
    for (DWORD i = 0; i < libraries.dwNumInList; ++i)
        std::printf("library %s\n", records[i].login.hdr.achName);
    vyxdmobj_ClientLibListFree(&libraries);
    desktop->Release();
    std::fflush(stdout);
    return 0;
}
