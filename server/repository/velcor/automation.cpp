// server/repository/velcor/automation.cpp — the shared work of the store's
// automation objects.

#include "server/repository/velcor/automation.h"

#include "platform/asciitext.h"

#include <cmath>
#include <cstring>
#include <new>

namespace velcor::com {
namespace {

// Carries calls from automation clients into the store's C++ code and brings results and failures
// back. buildTable() fixes the member ids; for a call, collectArgs() gathers the arguments, the
// arg functions read them as C++ values, the give functions fill a result and finishCall() hands
// it to the caller. A C++ exception becomes an HRESULT in failureFromException(), which leaves its
// text in a thread-local string for completeException() to pick up. Those steps must therefore run
// on one thread, and collectArgs() comes first because it clears the text of the call before.
constexpr HRESULT kStoreFacilityBase = static_cast<HRESULT>(0x80040000);

// The text of the last failure of this thread, for the exception record.
thread_local std::string lastFailureText;

const VARIANT* followReference(const VARIANT* v) noexcept
{
    // Follows nested references to the value itself. A reference whose pointer is null ends the
    // walk and is returned as it is.
    while (v && v->vt == (plat::VT_BYREF | VT_VARIANT) && v->pvarVal)
        v = v->pvarVal;
    return v;
}

}  // namespace

HRESULT failureOf(ErrorCode code) noexcept
{
    // The code fills the low 16 bits: code 5 gives 0x80040005. completeException() takes it apart
    // again, so a code must fit in those bits.
    return static_cast<HRESULT>(static_cast<std::uint32_t>(kStoreFacilityBase) | code);
}

plat::DispatchTable buildTable(const plat::IID& iid, std::vector<plat::DispatchMember> members)
{
    // One id per name, whatever kinds share it.
    std::vector<std::string> names;
    // Ids start at 1 in the order names first appear, ignoring case: Name, name, Open get 1, 1, 2.
    // Putting a new name in front shifts the ids of those behind it.
    for (plat::DispatchMember& m : members) {
        std::size_t i = 0;
        while (i < names.size() && !plat::equalsIgnoringCase(names[i], m.name))
            ++i;
        if (i == names.size())
            names.push_back(m.name);
        m.id = static_cast<DISPID>(i + 1);
    }
    return plat::DispatchTable(iid, std::move(members));
}

Args collectArgs(plat::DispatchCall& call, UINT count)
{
    lastFailureText.clear();   // a call starts without the text of an earlier one
    Args out;
    for (UINT i = 0; i < count; ++i) {
        const VARIANT* v = followReference(call.argument(i));
        // Omitted arguments become null, so they keep their position and the readers treat them
        // like ones past the end. The pointers are borrowed from the call and must not outlive it.
        out.push_back(isMissing(v) ? nullptr : v);
    }
    return out;
}

HRESULT finishCall(plat::DispatchCall& call, HRESULT hr, Variant& result, bool hasResult) noexcept
{
    // A caller may pass no place for a result, and on failure its place is left as it was.
    if (SUCCEEDED(hr) && hasResult && call.result()) {
        // Whatever the caller's variant held is released before being overwritten; detach() then
        // passes ownership on, so the value is not freed twice.
        VariantClear(call.result());
        *call.result() = result.detach();
    }
    return hr;
}

HRESULT failureFromException() noexcept
{
    try {
        // Rethrows the exception being handled so that its type can be sorted out here. Call this
        // from within a catch block only: with no exception in flight, throw ends the process.
        throw;
    } catch (const Error& e) {
        lastFailureText = e.what();
        return failureOf(e.code());
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception, so its handler must stand before the general one
        // to give E_OUTOFMEMORY.
        lastFailureText.clear();
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        lastFailureText = e.what();
        return E_FAIL;
    } catch (...) {
        lastFailureText.clear();
        return E_FAIL;
    }
}

void completeException(HRESULT hr, EXCEPINFO* exception) noexcept
{
    if (hr != DISP_E_EXCEPTION || exception == nullptr)
        return;
    const auto scode = static_cast<std::uint32_t>(exception->scode);
    // Only codes made by failureOf() carry this upper half; for these the low 16 bits are the
    // store's own code, so 0x80040005 gives 5.
    if ((scode & 0xFFFF0000u) == static_cast<std::uint32_t>(kStoreFacilityBase))
        exception->wCode = static_cast<WORD>(scode & 0xFFFF);
    // A description already present is kept, and the new string is the receiver's to free.
    if (exception->bstrDescription == nullptr && !lastFailureText.empty())
        exception->bstrDescription = plat::bstrFromUtf8(lastFailureText);
}

HRESULT ObjectBase::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (iid == plat::IID_IUnknown || iid == plat::IID_IDispatch || iid == IID_IVelcorObject) {
        *object = static_cast<IDispatch*>(this);
        // The caller gets a reference of its own and must release it.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// ---- Arguments -----------------------------------------------------------------------

bool isMissing(const VARIANT* v) noexcept
{
    return v == nullptr || (v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND);
}

std::string argText(const Args& a, std::size_t i)
{
    // Absent, empty and null arguments all read as empty text; other types go through the system's
    // conversion, and a failed one throws.
    if (i >= a.size() || a[i] == nullptr || a[i]->vt == VT_EMPTY || a[i]->vt == VT_NULL)
        return {};
    if (a[i]->vt == VT_BSTR)
        return plat::bstrToUtf8(a[i]->bstrVal);
    Variant text;
    if (FAILED(VariantChangeType(&text, a[i], 0, VT_BSTR)))
        throw Error(kErrBadArgument, "an argument that is no text");
    return plat::bstrToUtf8(text.bstrVal);
}

double argNumber(const Args& a, std::size_t i)
{
    if (i >= a.size() || a[i] == nullptr || a[i]->vt == VT_EMPTY)
        return 0;
    Variant n;
    if (FAILED(VariantChangeType(&n, a[i], 0, VT_R8)))
        throw Error(kErrBadArgument, "an argument that is no number");
    return n.dblVal;
}

bool argBool(const Args& a, std::size_t i)
{
    // An automation True is -1 as a number, so the test is for anything but zero.
    return argNumber(a, i) != 0;
}

Value argValue(const Args& a, std::size_t i)
{
    // An absent argument becomes empty text, not the number 0. Dates keep their type below, as the
    // default branch would turn them into plain numbers.
    if (i >= a.size() || a[i] == nullptr)
        return Value::ofText("");
    switch (a[i]->vt) {
    case VT_BSTR:
    case VT_EMPTY:
    case VT_NULL:
        return Value::ofText(argText(a, i));
    case VT_DATE:
        return Value::ofDate(a[i]->date);
    default:
        return Value::ofNumber(argNumber(a, i));
    }
}

// The pointer returned is borrowed: a caller that keeps it beyond the call must add a reference.
IDispatch* argObject(const Args& a, std::size_t i)
{
    if (i >= a.size() || a[i] == nullptr)
        return nullptr;
    if (a[i]->vt == VT_DISPATCH)
        return a[i]->pdispVal;
    if (a[i]->vt == VT_UNKNOWN && a[i]->punkVal) {
        IDispatch* d = nullptr;
        if (SUCCEEDED(a[i]->punkVal->QueryInterface(plat::IID_IDispatch, reinterpret_cast<void**>(&d)))) {
            d->Release();   // the argument keeps it alive for the call
            return d;
        }
    }
    return nullptr;
}

// ---- Results -------------------------------------------------------------------------

HRESULT giveText(Variant& out, const std::string& text)
{
    out = Variant::ofText(text);
    // A variant that did not become a string means the text could not be allocated.
    return out.vt == VT_BSTR ? S_OK : E_OUTOFMEMORY;
}

HRESULT giveLong(Variant& out, long long n)
{
    out = Variant::ofI4(static_cast<LONG>(n));
    return S_OK;
}

HRESULT giveNumber(Variant& out, double n)
{
    out = Variant::ofR8(n);
    return S_OK;
}

HRESULT giveBool(Variant& out, bool b)
{
    out = Variant::ofBool(b);
    return S_OK;
}

HRESULT giveObject(Variant& out, ObjectBase* object)
{
    // Releases the old content before the fields are set by hand. No reference is added for the
    // object, so the caller's own passes to the variant.
    out.clear();
    out.vt = VT_DISPATCH;
    out.pdispVal = object;
    return S_OK;
}

}  // namespace velcor::com
