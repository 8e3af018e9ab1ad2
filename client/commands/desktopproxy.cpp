// client/commands/desktopproxy.cpp — the running desktop as seen from another
// process. The running-object table hands a caller outside the desktop's
// process an object that answers by name only (IDispatch); the client
// commands speak IVyxDmsDesktop, so this adapter turns each member into a
// call by name, arguments last first, by-reference ones coming back updated.

#include "client/commands/clcmdinternal.h"

#include "platform/bstr.h"
#include "platform/variant.h"

#include <atomic>
#include <vector>

namespace {

// One argument of a call, in the member's parameter order.
VARIANT byValue(LONG value)
{
    VARIANT v{};
    v.vt = plat::VT_I4;
    v.lVal = value;
    return v;
}
VARIANT byValueBool(VARIANT_BOOL value)
{
    VARIANT v{};
    v.vt = plat::VT_BOOL;
    v.boolVal = value;
    return v;
}
VARIANT byValue(BSTR text)
{
    VARIANT v{};
    v.vt = plat::VT_BSTR;
    v.bstrVal = text;   // borrowed: the caller keeps it
    return v;
}
VARIANT byReference(VARIANT* target)
{
    VARIANT v{};
    v.vt = plat::VT_BYREF | plat::VT_VARIANT;
    v.pvarVal = target;
    return v;
}
VARIANT byReference(LONG* target)
{
    VARIANT v{};
    v.vt = plat::VT_BYREF | plat::VT_I4;
    v.plVal = target;
    return v;
}
VARIANT byReference(BSTR* target)
{
    VARIANT v{};
    v.vt = plat::VT_BYREF | plat::VT_BSTR;
    v.pbstrVal = target;
    return v;
}

class DesktopOverDispatch final : public IVyxDmsDesktop {
public:
    explicit DesktopOverDispatch(plat::IDispatch* target) noexcept : target_(target) { target_->AddRef(); }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return plat::E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != plat::IID_IDispatch && iid != IID_IVyxDmsDesktop)
            return plat::E_NOINTERFACE;
        AddRef();
        *object = static_cast<IVyxDmsDesktop*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override
    {
        const ULONG left = --references_;
        if (left == 0) {
            target_->Release();
            delete this;
        }
        return left;
    }
    HRESULT GetTypeInfoCount(UINT* count) override { return target_->GetTypeInfoCount(count); }
    HRESULT GetTypeInfo(UINT index, plat::LCID lcid, plat::ITypeInfo** info) override
    {
        return target_->GetTypeInfo(index, lcid, info);
    }
    HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, plat::LCID lcid, DISPID* ids) override
    {
        return target_->GetIDsOfNames(iid, names, count, lcid, ids);
    }
    HRESULT Invoke(DISPID id, REFIID iid, plat::LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argumentError) override
    {
        return target_->Invoke(id, iid, lcid, flags, params, result, exception, argumentError);
    }

    HRESULT put_BackColor(OLE_COLOR color) override
    {
        return put("BackColor", byValue(static_cast<LONG>(color)));
    }
    HRESULT get_BackColor(OLE_COLOR* color) override
    {
        LONG value = 0;
        const HRESULT hr = getLong("BackColor", &value);
        if (color && hr == S_OK)
            *color = static_cast<OLE_COLOR>(value);
        return hr;
    }
    HRESULT get_CacheServer(BSTR* value) override { return getText("CacheServer", value); }
    HRESULT put_CacheServer(BSTR value) override { return put("CacheServer", byValue(value)); }
    HRESULT get_LibraryGroup(BSTR* value) override { return getText("LibraryGroup", value); }
    HRESULT put_LibraryGroup(BSTR value) override { return put("LibraryGroup", byValue(value)); }
    HRESULT GetDesktopDocList(VARIANT* list, INT flags, VARIANT* parents, INT childType, BSTR componentCfg,
                              INT listType) override
    {
        VARIANT noParents{};
        return method("GetDesktopDocList", {byReference(list), byValue(flags), byReference(parents ? parents : &noParents),
                                            byValue(childType), byValue(componentCfg), byValue(listType)});
    }
    HRESULT LoadSearchAndResults(VARIANT* search, VARIANT* results) override
    {
        return method("LoadSearchAndResults", {byReference(search), byReference(results)});
    }
    HRESULT RefreshDesktopDocList(VARIANT* list, INT flags) override
    {
        VARIANT none{};
        return method("RefreshDesktopDocList", {byReference(list ? list : &none), byValue(flags)});
    }
    HRESULT get_hWnd(LONG* window) override { return getLong("hWnd", window); }
    HRESULT SelectDocuments(VARIANT* list, LONG maxDocs, VARIANT* search, BSTR filter, LONG* status, INT flags,
                            INT listType, BSTR* libraryName, INT parent) override
    {
        VARIANT noSearch{};
        LONG noStatus = 0;
        BSTR noName = nullptr;
        const HRESULT hr = method("SelectDocuments",
                                  {byReference(list), byValue(maxDocs), byReference(search ? search : &noSearch),
                                   byValue(filter), byReference(status ? status : &noStatus), byValue(flags),
                                   byValue(listType), byReference(libraryName ? libraryName : &noName),
                                   byValue(parent)});
        plat::SysFreeString(noName);
        return hr;
    }
    HRESULT AppIntOperation(VARIANT* operation) override
    {
        return method("AppIntOperation", {byReference(operation)});
    }
    HRESULT ChangeGroup(BSTR group, VARIANT_BOOL showMessages, VARIANT library) override
    {
        VARIANT copy = library;
        return method("ChangeGroup", {byValue(group), byValueBool(showMessages), copy});
    }
    HRESULT GetClientLibrary(BSTR name, VARIANT* library) override
    {
        return method("GetClientLibrary", {byValue(name), byReference(library)});
    }
    HRESULT SetClientLibrary(VARIANT library, VARIANT_BOOL makeActive) override
    {
        return method("SetClientLibrary", {library, byValueBool(makeActive)});
    }
    HRESULT get_DesktopURL(BSTR* value) override { return getText("DesktopURL", value); }
    HRESULT get_HelpURL(BSTR* value) override { return getText("HelpURL", value); }
    HRESULT GetDesktopLibList(VARIANT* list, INT flags) override
    {
        return method("GetDesktopLibList", {byReference(list), byValue(flags)});
    }
    HRESULT GetDesktopFolderList(VARIANT* list, INT flags) override
    {
        return method("GetDesktopFolderList", {byReference(list), byValue(flags)});
    }
    HRESULT RefreshDesktopFolderList(VARIANT* list) override
    {
        return method("RefreshDesktopFolderList", {byReference(list)});
    }
    HRESULT PostStatusMsg(BSTR text) override { return method("PostStatusMsg", {byValue(text)}); }
    HRESULT GetLibraryCfgData(BSTR name, VARIANT* libraryCfg, VARIANT* clientCfg) override
    {
        return method("GetLibraryCfgData", {byValue(name), byReference(libraryCfg), byReference(clientCfg)});
    }
    HRESULT GetLibraryViewData(BSTR name, VARIANT* viewCfg, VARIANT* userSort, VARIANT* displayProperties,
                               LONG* listWindow) override
    {
        LONG noWindow = 0;
        return method("GetLibraryViewData", {byValue(name), byReference(viewCfg), byReference(userSort),
                                             byReference(displayProperties),
                                             byReference(listWindow ? listWindow : &noWindow)});
    }
    HRESULT GetSelectedFolderLink(VARIANT* link) override
    {
        return method("GetSelectedFolderLink", {byReference(link)});
    }
    HRESULT get_HideBrowserToolbar(BSTR* value) override { return getText("HideBrowserToolbar", value); }
    HRESULT put_HideBrowserToolbar(BSTR value) override { return put("HideBrowserToolbar", byValue(value)); }
    HRESULT get_HideBrowserStatusBar(BSTR* value) override { return getText("HideBrowserStatusBar", value); }
    HRESULT put_HideBrowserStatusBar(BSTR value) override { return put("HideBrowserStatusBar", byValue(value)); }
    HRESULT get_SOAPServerURL(BSTR* value) override { return getText("SOAPServerURL", value); }
    HRESULT put_SOAPServerURL(BSTR value) override { return put("SOAPServerURL", byValue(value)); }
    HRESULT get__Cookie(BSTR* value) override { return getText("_Cookie", value); }
    HRESULT get_IsReady(VARIANT_BOOL* ready) override
    {
        plat::Variant result;
        const HRESULT hr = invoke("IsReady", plat::DISPATCH_PROPERTYGET, {}, &result);
        if (ready && hr == S_OK)
            *ready = result.vt == plat::VT_BOOL ? result.boolVal : VARIANT_FALSE;
        return hr;
    }
    HRESULT HighlightDesktopDocList(VARIANT* list, INT* highlighted) override
    {
        LONG count = 0;
        const HRESULT hr = method("HighlightDesktopDocList", {byReference(list), byReference(&count)});
        if (highlighted)
            *highlighted = count;
        return hr;
    }

private:
    ~DesktopOverDispatch() = default;

    // Arguments in parameter order; they travel last first.
    HRESULT invoke(const char* name, WORD flags, std::initializer_list<VARIANT> arguments, VARIANT* result)
    {
        plat::Bstr wide = plat::Bstr::fromUtf8(name);
        LPOLESTR names[] = {wide.get()};
        DISPID id = 0;
        if (const HRESULT hr = target_->GetIDsOfNames(plat::GUID_NULL, names, 1, 0, &id); FAILED(hr))
            return hr;
        std::vector<VARIANT> reversed(arguments.size());
        std::size_t i = arguments.size();
        for (const VARIANT& a : arguments)
            reversed[--i] = a;
        DISPID putId = plat::DISPID_PROPERTYPUT;
        const bool isPut = flags == plat::DISPATCH_PROPERTYPUT;
        DISPPARAMS params{reversed.data(), isPut ? &putId : nullptr, static_cast<UINT>(reversed.size()),
                          isPut ? 1u : 0u};
        EXCEPINFO exception{};
        const HRESULT hr = target_->Invoke(id, plat::GUID_NULL, 0, flags, &params, result, &exception, nullptr);
        plat::SysFreeString(exception.bstrSource);
        plat::SysFreeString(exception.bstrDescription);
        plat::SysFreeString(exception.bstrHelpFile);
        // A member that failed answers with its own code, as a local call would.
        return hr == plat::DISP_E_EXCEPTION && FAILED(exception.scode) ? exception.scode : hr;
    }
    HRESULT method(const char* name, std::initializer_list<VARIANT> arguments)
    {
        return invoke(name, plat::DISPATCH_METHOD, arguments, nullptr);
    }
    HRESULT put(const char* name, VARIANT value) { return invoke(name, plat::DISPATCH_PROPERTYPUT, {value}, nullptr); }
    HRESULT getText(const char* name, BSTR* value)
    {
        if (!value)
            return plat::E_POINTER;
        *value = nullptr;
        plat::Variant result;
        const HRESULT hr = invoke(name, plat::DISPATCH_PROPERTYGET, {}, &result);
        if (hr == S_OK && result.vt == plat::VT_BSTR) {
            *value = result.bstrVal;
            result.vt = plat::VT_EMPTY;
            result.bstrVal = nullptr;
        }
        return hr;
    }
    HRESULT getLong(const char* name, LONG* value)
    {
        if (!value)
            return plat::E_POINTER;
        plat::Variant result;
        const HRESULT hr = invoke(name, plat::DISPATCH_PROPERTYGET, {}, &result);
        if (hr == S_OK)
            *value = result.vt == plat::VT_I4 ? result.lVal : 0;
        return hr;
    }

    plat::IDispatch* target_;
    std::atomic<ULONG> references_{1};
};

} // namespace

namespace clcmd {

IVyxDmsDesktop* desktopOverDispatch(plat::IDispatch* target)
{
    return target ? new DesktopOverDispatch(target) : nullptr;
}

} // namespace clcmd
