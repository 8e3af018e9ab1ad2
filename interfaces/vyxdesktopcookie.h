// interfaces/vyxdesktopcookie.h — the cookie of the page that shows the
// running desktop, which the library and cache SOAP clients send with each
// request ("Cookie:" header), so that the web server in front of the
// services sees the browser session of the desktop's page.
#pragma once

#include "interfaces/vyxdesktop.h"
#include "platform/bstr.h"
#include "platform/rot.h"
#include "platform/variant.h"

#include <string>

// The "_Cookie" of the desktop registered in the running-object table, asked
// by name (a desktop of another process answers by name only); empty when no
// desktop runs, it has no cookie, or the call fails. Control characters are
// dropped: the cookie goes into a header block, where a line break would
// start a header of the page's choosing.
inline std::string vyxRunningDesktopCookie()
{
    plat::IUnknown* object = nullptr;
    if (FAILED(plat::GetActiveObject(CLSID_VyxDmsDesktop, nullptr, &object)) || object == nullptr)
        return {};
    plat::IDispatch* desktop = nullptr;
    object->QueryInterface(plat::IID_IDispatch, reinterpret_cast<void**>(&desktop));
    object->Release();
    if (desktop == nullptr)
        return {};
    std::string cookie;
    OLECHAR member[] = u"_Cookie";
    LPOLESTR names[] = {member};
    plat::DISPID id = 0;
    if (SUCCEEDED(desktop->GetIDsOfNames(GUID_NULL, names, 1, 0, &id))) {
        plat::DISPPARAMS none{nullptr, nullptr, 0, 0};
        plat::Variant value;
        if (SUCCEEDED(desktop->Invoke(id, GUID_NULL, 0, plat::DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr)) &&
            value.vt == plat::VT_BSTR && value.bstrVal)
            cookie = plat::bstrToUtf8(value.bstrVal);
    }
    desktop->Release();
    std::string clean;
    for (char c : cookie)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            clean += c;
    return clean;
}
