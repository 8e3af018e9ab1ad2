// platform/dispatchdriver.cpp — calls into another program's automation object.
#include "platform/dispatchdriver.h"

#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/guid.h"
#include "platform/utf16.h"

#include <cstdio>
#include <iterator>

namespace plat {
namespace {

// Our own text for a failure the object gave no description of.
std::string failureText(const char* name, DISPID id, HRESULT hr, const char* what = "the call of ")
{
    // With a name the text reads "the call of Ready failed (80020009)"; with a null name and id 3
    // it reads "the call of member 3 failed (80020009)". The cast to unsigned is there because
    // %08X prints an HRESULT's bits, and a failure code is negative.
    char code[48];
    std::snprintf(code, sizeof code, " failed (%08X)", static_cast<unsigned>(hr));
    if (name)
        return what + std::string(name) + code;
    return what + std::string("member ") + std::to_string(id) + code;
}

} // namespace

// No AddRef happens here: with autoRelease the caller's reference passes to the driver. The
// interface held so far is released before the new one is stored, so passing the same pointer
// again needs a further reference behind it.
void DispatchDriver::AttachDispatch(IDispatch* dispatch, bool autoRelease) noexcept
{
    ReleaseDispatch();
    dispatch_ = dispatch;
    autoRelease_ = autoRelease;
}

// Clearing the pointer makes a second call do nothing, which matters because the destructor ends
// here too.
void DispatchDriver::ReleaseDispatch() noexcept
{
    if (dispatch_ && autoRelease_)
        dispatch_->Release();
    dispatch_ = nullptr;
}

HRESULT DispatchDriver::CreateDispatch(const char* progId) noexcept
{
    CLSID clsid{};
    HRESULT hr = clsidFromProgId(progId, &clsid);
    if (FAILED(hr))
        return hr;
    void* object = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, &object);
    if (FAILED(hr))
        return hr;
    // Reached only on success, so a failed creation leaves the interface already held in place.
    // The reference CoCreateInstance returned becomes the driver's.
    AttachDispatch(static_cast<IDispatch*>(object), true);
    return S_OK;
}

DISPID DispatchDriver::IdOfName(const char* name) const
{
    if (!dispatch_)
        throw DispatchError(E_POINTER, std::string("no object to ask for ") + name);
    std::u16string wide = toUtf16(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    // Any failure, not just a name the object does not know, ends as DISPID_UNKNOWN.
    if (FAILED(dispatch_->GetIDsOfNames(GUID_NULL, names, 1, locale_, &id)))
        id = DISPID_UNKNOWN;
    return id;
}

// The cache is the caller's and attaching another interface does not reset it: an id found on one
// object is then used on the next.
void DispatchDriver::bind(DISPID& cache, const char* name) const
{
    if (cache == DISPID_UNKNOWN)
        cache = IdOfName(name);
}

void DispatchDriver::invoke(DISPID id, const char* name, VARIANT* lastFirst, UINT count, VARIANT* result) const
{
    if (!dispatch_)
        throw DispatchError(E_POINTER, name ? std::string("no object to call ") + name : "a call without an object");
    // All arguments are positional, hence no named-argument ids and a named count of 0.
    DISPPARAMS params{count ? lastFirst : nullptr, nullptr, count, 0};
    EXCEPINFO exception{};
    UINT argumentError = 0;
    const HRESULT hr =
        dispatch_->Invoke(id, GUID_NULL, locale_, DISPATCH_METHOD, &params, result, &exception, &argumentError);
    // Only an exception result fills the description; what else the object
    // left there is freed all the same.
    std::string description = bstrToUtf8(exception.bstrDescription);
    // These are freed before the result is tested, so success and failure both pass here;
    // SysFreeString accepts the null of a field left unset.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    if (SUCCEEDED(hr))
        return;
    // An exception may come without an scode, and then DISP_E_EXCEPTION itself is reported. With
    // an scode of 80070005 the thrown code is 80070005.
    const HRESULT code = hr == DISP_E_EXCEPTION && exception.scode ? exception.scode : hr;
    throw DispatchError(code, description.empty() ? failureText(name, id, code) : description);
}

Variant DispatchDriver::call(DISPID& cache, const char* name, VARTYPE resultType,
                             std::initializer_list<VARIANT*> arguments)
{
    if (!dispatch_)
        throw DispatchError(E_POINTER, std::string("no object to call ") + name);
    bind(cache, name);
    // Plain copies of the VARIANT structures: nothing here clears them, so what they point to
    // stays the caller's.
    std::vector<VARIANT> reversed;
    reversed.reserve(arguments.size());
    // Arguments (a, b, c) become c, b, a. After the call, reversed[0] therefore belongs to index 3
    // - 1 - 0 = 2, which is c.
    for (auto it = std::rbegin(arguments); it != std::rend(arguments); ++it)
        reversed.push_back(**it);
    Variant result;
    invoke(cache, name, reversed.data(), static_cast<UINT>(reversed.size()),
           resultType == VT_EMPTY ? nullptr : &result);
    // By-reference arguments the object changed are the caller's again.
    for (std::size_t i = 0; i < reversed.size(); ++i)
        if (reversed[i].vt & VT_BYREF)
            *std::data(arguments)[reversed.size() - 1 - i] = reversed[i];
    if (resultType == VT_EMPTY || result.vt == resultType)
        return result;
    // Handled before the conversion below, so that "no object" reaches the caller as a null
    // pointer and not as a type mismatch.
    if (resultType == VT_DISPATCH && (result.vt == VT_EMPTY || result.vt == VT_NULL)) {
        result.vt = VT_DISPATCH;
        result.pdispVal = nullptr;
        return result;
    }
    if (FAILED(VariantChangeType(&result, &result, 0, resultType)))
        throw DispatchError(DISP_E_TYPEMISMATCH, std::string("the result of ") + name + " has another type");
    return result;
}

Variant DispatchDriver::Invoke(DISPID id, std::vector<Variant> arguments) const
{
    // Automation takes the arguments last first.
    std::vector<VARIANT> reversed;
    reversed.reserve(arguments.size());
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it)
        reversed.push_back(static_cast<VARIANT&>(*it));
    Variant result;
    // Unlike call, this copies no by-reference argument back; the vector is this method's own and
    // lives until the call is over.
    invoke(id, nullptr, reversed.data(), static_cast<UINT>(reversed.size()), &result);
    return result;
}

bool DispatchDriver::InvokeBool(DISPID id, std::vector<Variant> arguments) const
{
    Variant result = Invoke(id, std::move(arguments));
    Variant converted;
    if (const HRESULT hr = VariantChangeType(&converted, &result, 0, VT_BOOL); FAILED(hr))
        throw DispatchError(hr, failureText(nullptr, id, hr, "reading the yes-or-no result of "));
    // VARIANT_TRUE is -1, so the test is against 0 and not for 1.
    return converted.boolVal != 0;
}

std::int32_t DispatchDriver::InvokeLong(DISPID id, std::vector<Variant> arguments) const
{
    Variant result = Invoke(id, std::move(arguments));
    Variant converted;
    if (const HRESULT hr = VariantChangeType(&converted, &result, 0, VT_I4); FAILED(hr))
        throw DispatchError(hr, failureText(nullptr, id, hr, "reading the number result of "));
    return converted.lVal;
}

IDispatch* DispatchDriver::InvokeObject(DISPID id, std::vector<Variant> arguments) const
{
    Variant result = Invoke(id, std::move(arguments));
    if (result.vt == VT_DISPATCH) {
        IDispatch* object = result.pdispVal;
        // The result keeps its own reference, so the caller's needs an AddRef; the QueryInterface
        // further down already adds one.
        if (object)
            object->AddRef();
        return object;
    }
    if (result.vt == VT_UNKNOWN && result.punkVal) {
        void* object = nullptr;
        if (SUCCEEDED(result.punkVal->QueryInterface(IID_IDispatch, &object)))
            return static_cast<IDispatch*>(object);
        throw DispatchError(E_NOINTERFACE, failureText(nullptr, id, E_NOINTERFACE, "reading the object result of "));
    }
    // VT_UNKNOWN gets this far only with a null pointer.
    if (result.vt == VT_EMPTY || result.vt == VT_NULL || result.vt == VT_UNKNOWN)
        return nullptr;
    throw DispatchError(DISP_E_TYPEMISMATCH,
                        failureText(nullptr, id, DISP_E_TYPEMISMATCH, "reading the object result of "));
}

void bindDispatchNames(const DispatchDriver& driver, const std::vector<DispatchName>& names)
{
    // When a lookup throws, the ids bound before it stay bound.
    for (const DispatchName& n : names)
        driver.bind(*n.id, n.name);
}

} // namespace plat
