// platform/script/scriptcom.cpp — the C entry through which scripts in other
// languages create objects by ProgID and call them by name: objects are
// opaque IDispatch pointers, values are VARIANTs the script allocates (see
// qancom_variantSize) and fills or reads with the functions below. Every
// function returns an HRESULT where it can fail; nothing throws.
//
// The Python module qancom.py, installed beside the modules, is the one
// caller; its functions mirror these.

#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/errorinfo.h"
#include "platform/export.h"
#include "platform/rot.h"
#include "platform/safearray.h"
#include "platform/unknown.h"
#include "platform/variant.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using plat::IDispatch;
using plat::VARIANT;

constexpr unsigned kMaxArguments = 32;

// Copies UTF-8 text into a caller's buffer (cut, always terminated); the
// bytes the whole text needs, terminator included.
std::size_t giveUtf8(const std::string& text, char* out, std::size_t size) noexcept
{
    if (out && size > 0) {
        const std::size_t n = text.size() < size ? text.size() : size - 1;
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }
    return text.size() + 1;
}

HRESULT dispatchOf(plat::IUnknown* object, IDispatch** out) noexcept
{
    *out = nullptr;
    if (!object)
        return E_POINTER;
    return object->QueryInterface(plat::IID_IDispatch, reinterpret_cast<void**>(out));
}

// The error text of a failed call: the exception record's, else the
// thread's error object's.
void describeFailure(const plat::EXCEPINFO& exception, char* description, std::size_t descriptionSize,
                     char* source, std::size_t sourceSize) noexcept
{
    std::string what, from;
    try {
        if (exception.bstrDescription || exception.bstrSource) {
            what = plat::bstrToUtf8(exception.bstrDescription);
            from = plat::bstrToUtf8(exception.bstrSource);
        } else {
            plat::IErrorInfo* info = nullptr;
            if (plat::GetErrorInfo(0, &info) == S_OK && info) {
                BSTR text = nullptr;
                if (SUCCEEDED(info->GetDescription(&text)))
                    what = plat::bstrToUtf8(text);
                plat::SysFreeString(text);
                text = nullptr;
                if (SUCCEEDED(info->GetSource(&text)))
                    from = plat::bstrToUtf8(text);
                plat::SysFreeString(text);
                info->Release();
            }
        }
    } catch (...) {
    }
    giveUtf8(what, description, descriptionSize);
    giveUtf8(from, source, sourceSize);
}

} // namespace

QAN_EXPORT_C std::size_t qancom_variantSize() { return sizeof(VARIANT); }

QAN_EXPORT_C HRESULT qancom_initialize() { return plat::CoInitializeEx(nullptr, plat::COINIT_APARTMENTTHREADED); }

// A new object of the class named by ProgID or "{clsid}", asked for IDispatch.
QAN_EXPORT_C HRESULT qancom_createObject(const char* name, void** object)
{
    if (!name || !object)
        return E_POINTER;
    *object = nullptr;
    try {
        CLSID clsid{};
        const plat::Bstr text = plat::Bstr::fromUtf8(name);
        if (const HRESULT hr = plat::CLSIDFromString(text.get(), &clsid); FAILED(hr))
            return hr;
        return plat::CoCreateInstance(clsid, nullptr, plat::CLSCTX_ALL, plat::IID_IDispatch, object);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// The running object of the class (from the running-object table), asked for IDispatch.
QAN_EXPORT_C HRESULT qancom_getActiveObject(const char* name, void** object)
{
    if (!name || !object)
        return E_POINTER;
    *object = nullptr;
    try {
        CLSID clsid{};
        const plat::Bstr text = plat::Bstr::fromUtf8(name);
        if (const HRESULT hr = plat::CLSIDFromString(text.get(), &clsid); FAILED(hr))
            return hr;
        plat::IUnknown* found = nullptr;
        if (const HRESULT hr = plat::GetActiveObject(clsid, nullptr, &found); FAILED(hr))
            return hr;
        const HRESULT hr = dispatchOf(found, reinterpret_cast<IDispatch**>(object));
        found->Release();
        return hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

QAN_EXPORT_C void qancom_addRef(void* object)
{
    if (object)
        static_cast<IDispatch*>(object)->AddRef();
}
QAN_EXPORT_C void qancom_release(void* object)
{
    if (object)
        static_cast<IDispatch*>(object)->Release();
}

// Calls the member by name with flags (1 method, 2 get, 4 put, 8 putref);
// arguments in the script's order. A failure gives its HRESULT (the
// exception's code for DISP_E_EXCEPTION) with the product's text and source.
QAN_EXPORT_C HRESULT qancom_invoke(void* object, const char* name, unsigned short flags, VARIANT* arguments,
                                   unsigned count, VARIANT* result, char* description, std::size_t descriptionSize,
                                   char* source, std::size_t sourceSize)
{
    giveUtf8({}, description, descriptionSize);
    giveUtf8({}, source, sourceSize);
    if (!object || !name || (count && !arguments))
        return E_POINTER;
    if (count > kMaxArguments)
        return E_INVALIDARG;
    try {
        auto* target = static_cast<IDispatch*>(object);
        plat::Bstr member = plat::Bstr::fromUtf8(name);
        LPOLESTR names[] = {member.get()};
        DISPID id = 0;
        if (const HRESULT hr = target->GetIDsOfNames(GUID_NULL, names, 1, 0, &id); FAILED(hr))
            return hr;
        std::vector<VARIANT> reversed(count);
        for (unsigned i = 0; i < count; ++i)
            reversed[i] = arguments[count - 1 - i];   // shallow: the caller keeps ownership
        DISPID putId = plat::DISPID_PROPERTYPUT;
        plat::DISPPARAMS params{reversed.data(), nullptr, count, 0};
        if (flags & (plat::DISPATCH_PROPERTYPUT | plat::DISPATCH_PROPERTYPUTREF)) {
            params.rgdispidNamedArgs = &putId;
            params.cNamedArgs = 1;
        }
        plat::EXCEPINFO exception{};
        UINT argumentError = 0;
        if (result)
            plat::VariantInit(result);
        HRESULT hr = target->Invoke(id, GUID_NULL, 0, flags, &params, result, &exception, &argumentError);
        if (hr == plat::DISP_E_EXCEPTION && exception.scode != 0)
            hr = exception.scode;
        if (FAILED(hr))
            describeFailure(exception, description, descriptionSize, source, sourceSize);
        plat::SysFreeString(exception.bstrSource);
        plat::SysFreeString(exception.bstrDescription);
        plat::SysFreeString(exception.bstrHelpFile);
        return hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// ---- Values ---------------------------------------------------------------------------------

QAN_EXPORT_C void qancom_variantInit(VARIANT* v)
{
    if (v)
        plat::VariantInit(v);
}
QAN_EXPORT_C HRESULT qancom_variantClear(VARIANT* v) { return v ? plat::VariantClear(v) : E_POINTER; }
QAN_EXPORT_C unsigned short qancom_variantType(const VARIANT* v) { return v ? v->vt : 0; }

QAN_EXPORT_C void qancom_setMissing(VARIANT* v)
{
    plat::VariantClear(v);
    v->vt = plat::VT_ERROR;
    v->scode = plat::DISP_E_PARAMNOTFOUND;
}
QAN_EXPORT_C void qancom_setInt(VARIANT* v, std::int64_t value)
{
    plat::VariantClear(v);
    if (value >= INT32_MIN && value <= INT32_MAX) {
        v->vt = plat::VT_I4;
        v->lVal = static_cast<LONG>(value);
    } else {
        v->vt = plat::VT_I8;
        v->llVal = value;
    }
}
QAN_EXPORT_C void qancom_setDouble(VARIANT* v, double value)
{
    plat::VariantClear(v);
    v->vt = plat::VT_R8;
    v->dblVal = value;
}
QAN_EXPORT_C void qancom_setBool(VARIANT* v, int value)
{
    plat::VariantClear(v);
    v->vt = plat::VT_BOOL;
    v->boolVal = value ? plat::VARIANT_TRUE : plat::VARIANT_FALSE;
}
QAN_EXPORT_C HRESULT qancom_setString(VARIANT* v, const char* utf8)
{
    plat::VariantClear(v);
    v->vt = plat::VT_BSTR;
    v->bstrVal = plat::bstrFromUtf8(utf8 ? utf8 : "");
    return v->bstrVal ? S_OK : E_OUTOFMEMORY;
}
QAN_EXPORT_C void qancom_setObject(VARIANT* v, void* object)
{
    plat::VariantClear(v);
    v->vt = plat::VT_DISPATCH;
    v->pdispVal = static_cast<IDispatch*>(object);
    if (object)
        v->pdispVal->AddRef();
}

// Numbers, Booleans and dates as the script's own kinds.
QAN_EXPORT_C HRESULT qancom_getInt(const VARIANT* v, std::int64_t* value)
{
    if (!v || !value)
        return E_POINTER;
    plat::Variant as;
    if (const HRESULT hr = plat::VariantChangeType(&as, v, 0, plat::VT_I8); FAILED(hr))
        return hr;
    *value = as.llVal;
    return S_OK;
}
QAN_EXPORT_C HRESULT qancom_getDouble(const VARIANT* v, double* value)
{
    if (!v || !value)
        return E_POINTER;
    if (v->vt == plat::VT_DATE) {
        *value = v->date;
        return S_OK;
    }
    plat::Variant as;
    if (const HRESULT hr = plat::VariantChangeType(&as, v, 0, plat::VT_R8); FAILED(hr))
        return hr;
    *value = as.dblVal;
    return S_OK;
}
// The text of a string value (or of any value that converts to one), cut to
// size; the bytes the whole text needs.
QAN_EXPORT_C std::size_t qancom_getString(const VARIANT* v, char* out, std::size_t size)
{
    if (!v)
        return giveUtf8({}, out, size);
    try {
        if (v->vt == plat::VT_BSTR)
            return giveUtf8(plat::bstrToUtf8(v->bstrVal), out, size);
        plat::Variant as;
        if (FAILED(plat::VariantChangeType(&as, v, 0, plat::VT_BSTR)))
            return giveUtf8({}, out, size);
        return giveUtf8(plat::bstrToUtf8(as.bstrVal), out, size);
    } catch (...) {
        return giveUtf8({}, out, size);
    }
}
// The object of a VT_DISPATCH or VT_UNKNOWN value, asked for IDispatch (one reference).
QAN_EXPORT_C HRESULT qancom_getObject(const VARIANT* v, void** object)
{
    if (!v || !object)
        return E_POINTER;
    *object = nullptr;
    if (v->vt == plat::VT_DISPATCH || v->vt == plat::VT_UNKNOWN) {
        if (!v->punkVal)
            return S_FALSE;
        return dispatchOf(v->punkVal, reinterpret_cast<IDispatch**>(object));
    }
    return plat::DISP_E_TYPEMISMATCH;
}

// A one-dimensional array: its element count, and an element as a new VARIANT.
QAN_EXPORT_C HRESULT qancom_arrayLength(const VARIANT* v, long* count)
{
    if (!v || !count || !(v->vt & plat::VT_ARRAY) || !v->parray)
        return plat::DISP_E_TYPEMISMATCH;
    LONG lower = 0, upper = -1;
    if (FAILED(plat::SafeArrayGetLBound(v->parray, 1, &lower)) || FAILED(plat::SafeArrayGetUBound(v->parray, 1, &upper)))
        return plat::DISP_E_BADINDEX;
    *count = upper - lower + 1;
    return S_OK;
}
QAN_EXPORT_C HRESULT qancom_arrayElement(const VARIANT* v, long index, VARIANT* out)
{
    if (!v || !out || !(v->vt & plat::VT_ARRAY) || !v->parray)
        return plat::DISP_E_TYPEMISMATCH;
    plat::VariantInit(out);
    LONG lower = 0;
    if (FAILED(plat::SafeArrayGetLBound(v->parray, 1, &lower)))
        return plat::DISP_E_BADINDEX;
    const LONG at = lower + static_cast<LONG>(index);
    const plat::VARTYPE element = v->vt & ~plat::VT_ARRAY;
    if (element == plat::VT_VARIANT)
        return plat::SafeArrayGetElement(v->parray, &at, out);
    // Typed arrays: the element into a VARIANT of that type.
    VARIANT value{};
    value.vt = element;
    if (const HRESULT hr = plat::SafeArrayGetElement(v->parray, &at, &value.llVal); FAILED(hr))
        return hr;
    *out = value;
    return S_OK;
}
