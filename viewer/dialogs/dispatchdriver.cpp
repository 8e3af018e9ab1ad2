// viewer/dialogs/dispatchdriver.cpp — calls into another program's automation object.
#include "viewer/dialogs/dispatchdriver.h"

#include "platform/bstr.h"
#include "platform/utf16.h"

#include <algorithm>
#include <cstdio>

namespace viewer {
namespace {

// Drives an automation object through calls bound at run time: a member's name is turned into an
// id, and calls then go by that id. Invoke is the one path to a member; InvokeBool, InvokeLong and
// InvokeObject convert what it returns. Failed calls and conversions meet in throwDispatch, which
// builds the message and throws DispatchError. An object has to be attached or created first, or
// looking up a name and calling a member both throw.
std::string utf8Of(BSTR text)
{
    if (!text)
        return {};
    char buffer[512] = "";
    plat::bstrToUtf8(buffer, sizeof buffer, text);
    return buffer;
}

// Frees the three strings of info, which the called object leaves to its caller, once the
// description is copied. The message shows hr, for example 80020009 for DISP_E_EXCEPTION, while
// the error's code is the object's own scode when it gave one.
[[noreturn]] void throwDispatch(HRESULT hr, const char* what, plat::EXCEPINFO* info)
{
    char code[16];
    std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(hr));
    std::string text = std::string(what) + " failed (" + code + ")";
    if (info) {
        const std::string description = utf8Of(info->bstrDescription);
        if (!description.empty())
            text += ": " + description;
        plat::SysFreeString(info->bstrSource);
        plat::SysFreeString(info->bstrDescription);
        plat::SysFreeString(info->bstrHelpFile);
    }
    throw DispatchError(info && info->scode ? info->scode : hr, text);
}

} // namespace

// Adds no reference. With autoRelease the caller's reference passes to the driver; without it the
// caller keeps the object alive for as long as the driver uses it.
void DispatchDriver::AttachDispatch(IDispatch* dispatch, bool autoRelease) noexcept
{
    ReleaseDispatch();
    dispatch_ = dispatch;
    autoRelease_ = autoRelease;
}

void DispatchDriver::ReleaseDispatch() noexcept
{
    if (dispatch_ && autoRelease_)
        dispatch_->Release();
    // Cleared even when the object is not owned, so a second call, or the destructor after this
    // one, finds nothing to release.
    dispatch_ = nullptr;
}

// On failure an object attached earlier stays in place; only success replaces it.
HRESULT DispatchDriver::CreateDispatch(const char* progId) noexcept
{
    CLSID clsid{};
    HRESULT hr = plat::clsidFromProgId(progId, &clsid);
    if (FAILED(hr))
        return hr;
    void* object = nullptr;
    hr = plat::CoCreateInstance(clsid, nullptr, plat::CLSCTX_ALL, IID_IDispatch, &object);
    if (FAILED(hr))
        return hr;
    AttachDispatch(static_cast<IDispatch*>(object), true);
    return S_OK;
}

DISPID DispatchDriver::IdOfName(const char* name) const
{
    if (!dispatch_)
        throw DispatchError(plat::E_POINTER, std::string("No object to ask for ") + name);
    std::u16string wide = plat::toUtf16(name);
    LPOLESTR names[] = {wide.data()};
    // Preset because the HRESULT is not looked at: when the object leaves id alone, the answer is
    // DISPID_UNKNOWN.
    DISPID id = DISPID_UNKNOWN;
    dispatch_->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
    return id;
}

plat::Variant DispatchDriver::Invoke(DISPID id, std::vector<plat::Variant> arguments) const
{
    if (!dispatch_)
        throw DispatchError(plat::E_POINTER, "A call without an object");
    // Automation takes the arguments last first.
    std::vector<VARIANT> reversed;
    reversed.reserve(arguments.size());
    // Shallow copies: {a, b} becomes [b, a], while arguments still owns the strings and objects
    // and outlives the call.
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it)
        reversed.push_back(static_cast<VARIANT&>(*it));
    plat::DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr,
                            static_cast<plat::UINT>(reversed.size()), 0};
    plat::Variant result;
    plat::EXCEPINFO info{};
    plat::UINT argumentError = 0;
    const HRESULT hr = dispatch_->Invoke(id, GUID_NULL, 0, plat::DISPATCH_METHOD, &params, &result, &info, &argumentError);
    // Only DISP_E_EXCEPTION says that the object filled info in, so other failures report their
    // code alone.
    if (FAILED(hr))
        throwDispatch(hr, "The automation call", hr == plat::DISP_E_EXCEPTION ? &info : nullptr);
    return result;
}

bool DispatchDriver::InvokeBool(DISPID id, std::vector<plat::Variant> arguments) const
{
    plat::Variant result = Invoke(id, std::move(arguments));
    plat::Variant converted;
    const HRESULT hr = plat::VariantChangeType(&converted, &result, 0, plat::VT_BOOL);
    if (FAILED(hr))
        throwDispatch(hr, "Reading a yes-or-no result", nullptr);
    // VARIANT_TRUE is -1, so the test is against 0 and not 1.
    return converted.boolVal != 0;
}

std::int32_t DispatchDriver::InvokeLong(DISPID id, std::vector<plat::Variant> arguments) const
{
    plat::Variant result = Invoke(id, std::move(arguments));
    plat::Variant converted;
    const HRESULT hr = plat::VariantChangeType(&converted, &result, 0, plat::VT_I4);
    if (FAILED(hr))
        throwDispatch(hr, "Reading a number result", nullptr);
    return converted.lVal;
}

IDispatch* DispatchDriver::InvokeObject(DISPID id, std::vector<plat::Variant> arguments) const
{
    plat::Variant result = Invoke(id, std::move(arguments));
    if (result.vt == plat::VT_DISPATCH) {
        IDispatch* object = result.pdispVal;
        // result gives up its own reference when it goes out of scope, so the caller needs
        // another.
        if (object)
            object->AddRef();
        return object;
    }
    if (result.vt == plat::VT_UNKNOWN && result.punkVal) {
        void* object = nullptr;
        // QueryInterface already returns a counted reference; an AddRef here would leak the
        // object.
        if (SUCCEEDED(result.punkVal->QueryInterface(IID_IDispatch, &object)))
            return static_cast<IDispatch*>(object);
        throwDispatch(plat::E_NOINTERFACE, "Reading an object result", nullptr);
    }
    // An empty or null result, or an unknown pointer that is null, means no object; anything else,
    // such as a number, is a type mismatch.
    if (result.vt == plat::VT_EMPTY || result.vt == plat::VT_NULL || result.vt == plat::VT_DISPATCH ||
        result.vt == plat::VT_UNKNOWN)
        return nullptr;
    throwDispatch(plat::DISP_E_TYPEMISMATCH, "Reading an object result", nullptr);
}

void bindDispatchNames(const DispatchDriver& driver, const std::vector<DispatchName>& names)
{
    // Ids already bound cost no lookup. A name the object does not know stays at -1 and is asked
    // for again next time.
    for (const DispatchName& n : names)
        if (*n.id == DISPID_UNKNOWN)
            *n.id = driver.IdOfName(n.name);
}

} // namespace viewer
