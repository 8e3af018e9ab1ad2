// platform/dispatch.cpp — GetIDsOfNames and Invoke from a dispatch table.

#include "platform/dispatch.h"

#include "platform/asciitext.h"
#include "platform/errorinfo.h"
#include "platform/utf16.h"

#include <algorithm>

namespace plat {
namespace {

// Turns a late-bound call into a call of a C++ method and carries its results back to the caller's
// VARIANTs. A name is first resolved to an id; invoke then picks the table entry by id and kind,
// checks the argument count and hands a DispatchCall to the entry's call function. There the
// binders convert the arguments, the method runs, and the binders' finish steps store results and
// written-back values. The DispatchCall is the state they share: it points into the caller's
// argument array, so it is good only during that one call.
constexpr WORD kPutKinds = DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF;

// The result parameter is filled through *result, not passed by the caller: a getter with the
// single parameter BSTR* has parameterCount 1 and takes 0 inputs.
UINT inputCount(const DispatchMember& m) { return m.parameterCount - (m.hasResult ? 1 : 0); }

} // namespace

DispatchTable::DispatchTable(const IID& iid, std::initializer_list<DispatchMember> members)
    : iid_(iid), members_(members)
{
}

DispatchTable::DispatchTable(const IID& iid, std::vector<DispatchMember> members)
    : iid_(iid), members_(std::move(members))
{
}

HRESULT DispatchTable::getIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const noexcept
{
    if (count == 0)
        return S_OK;
    if (names == nullptr || ids == nullptr)
        return E_INVALIDARG;
    // Set before the lookup, so that a failure on any path below leaves no stale id in the array.
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    try {
        if (names[0]) {
            const std::string wanted = toUtf8(std::u16string_view(names[0]));
            // The first match wins. A getter and a putter of one property share name and id, so
            // either entry gives the right answer.
            for (const DispatchMember& m : members_)
                if (equalsIgnoringCase(wanted, m.name)) {
                    ids[0] = m.id;
                    break;
                }
        }
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    // With count above 1 the answer is DISP_E_UNKNOWNNAME even if ids[0] was found, because
    // parameter names are never resolved.
    return ids[0] != DISPID_UNKNOWN && count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT DispatchTable::invoke(void* object, IUnknown* identity, DISPID id, WORD flags, DISPPARAMS* params,
                              VARIANT* result, EXCEPINFO* exception, UINT* argumentError) const noexcept
{
    // Stands in for null params, so the code below can read the counts without testing the pointer
    // again.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (params == nullptr)
        params = &none;
    if ((params->cArgs && !params->rgvarg) || (params->cNamedArgs && !params->rgdispidNamedArgs) ||
        params->cNamedArgs > params->cArgs)
        return E_INVALIDARG;

    // The member of that id whose kind the flags ask for, methods first.
    const DispatchMember* member = nullptr;
    // Callers may set several flags at once, such as method and property get together, when their
    // syntax cannot tell the two apart. The id alone does not decide either: a getter and a putter
    // with id 2 differ only in kind.
    for (WORD kind : {DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT, DISPATCH_PROPERTYPUTREF}) {
        if (!(flags & kind))
            continue;
        auto found = std::find_if(members_.begin(), members_.end(),
                                  [&](const DispatchMember& m) { return m.id == id && m.kind == kind; });
        if (found != members_.end()) {
            member = &*found;
            break;
        }
    }
    if (member == nullptr)
        return DISP_E_MEMBERNOTFOUND;

    DispatchCall call;
    call.member_ = member;
    call.params_ = params;
    call.result_ = result;
    call.argumentError_ = argumentError;
    UINT wanted = inputCount(*member);
    if (member->kind & kPutKinds) {
        if (wanted == 0)
            return DISP_E_BADPARAMCOUNT;
        // A put's value lies at rgvarg[0] whether named or not, since arguments come last first.
        // For Item(i) = v, cArgs is 2: the value is rgvarg[0], positional_ becomes 1 and wanted
        // drops from 2 to 1.
        const bool named = params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
        if (!(named || params->cNamedArgs == 0) || params->cArgs == 0)
            return DISP_E_PARAMNOTFOUND;
        call.value_ = &params->rgvarg[0];
        call.positional_ = params->cArgs - 1;
        --wanted;
    } else {
        if (params->cNamedArgs != 0)
            return DISP_E_NONAMEDARGS;
        call.positional_ = params->cArgs;
    }
    if (call.positional_ > wanted)
        return DISP_E_BADPARAMCOUNT;
    // With three inputs of which one is optional, two arguments pass (2 + 1 is not below 3) and
    // one argument fails.
    if (call.positional_ + member->optionalCount < wanted)
        return DISP_E_PARAMNOTFOUND;

    const HRESULT hr = member->call(object, call);
    // If invoked_ is still false, a binder refused an argument and the method never ran. That code
    // goes back as it is, with the argument's index, not as an exception.
    if (SUCCEEDED(hr) || !call.invoked_)
        return hr;
    if (exception == nullptr)
        return hr;   // the caller reads the error object itself

    IErrorInfo* info = nullptr;
    ISupportErrorInfo* support = nullptr;
    // The error object is taken only if the object vouches for this interface; otherwise it could
    // be left over from some unrelated call.
    if (identity &&
        SUCCEEDED(identity->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)))) {
        if (support->InterfaceSupportsErrorInfo(iid_) == S_OK)
            GetErrorInfo(0, &info);
        support->Release();
    }
    fillExceptionInfo(exception, hr, info);
    if (info)
        info->Release();
    return DISP_E_EXCEPTION;
}

// Maps a parameter index to the reversed array. With cArgs 3 and no put value, index 0 is
// rgvarg[2] and index 2 is rgvarg[0]. A put's value answers for the last parameter, wherever the
// positional ones end, so optional indexes left out between them give null.
VARIANT* DispatchCall::argument(UINT index) const noexcept
{
    if (value_ && index + 1 == member_->parameterCount)
        return value_;
    if (index < positional_)
        return &params_->rgvarg[params_->cArgs - 1 - index];
    return nullptr;
}

HRESULT DispatchCall::mismatch(UINT index, HRESULT conversion) noexcept
{
    if (argumentError_) {
        const VARIANT* argument = this->argument(index);
        // The reported index is the place in rgvarg, not the parameter number: parameter 0 of
        // three arguments reports 2.
        if (argument)
            *argumentError_ = static_cast<UINT>(argument - params_->rgvarg);
    }
    return conversion == DISP_E_OVERFLOW || conversion == E_OUTOFMEMORY ? conversion : DISP_E_TYPEMISMATCH;
}

namespace dispatch_detail {

HRESULT convertArgument(DispatchCall& call, UINT index, const VARIANT* argument, Variant& storage) noexcept
{
    const VARTYPE vt = call.type(index);
    if (isMissing(argument)) {
        storage.clear();
        storage.vt = vt;
        // Clears all eight bytes of the value, so whatever type is read from it later comes out as
        // 0 or a null pointer.
        storage.llVal = 0;
        return S_OK;
    }
    const HRESULT hr = VariantChangeType(&storage, argument, 0, vt);
    return FAILED(hr) ? call.mismatch(index, hr) : S_OK;
}

// Chooses what the method's pointer parameter points at: the caller's own variable, or storage,
// which lives until the binder is destroyed.
HRESULT ReferenceBinder::bind(DispatchCall& call, UINT index, bool isVariant) noexcept
{
    const VARTYPE vt = call.type(index);
    if (call.isResult(index)) {
        result = true;
        storage.vt = isVariant ? VT_EMPTY : vt;
        storage.llVal = 0;
        // A VARIANT* result needs the whole record; for other types the method writes just the
        // value, behind the vt already set. A LONG* result thus ends up as a complete VT_I4.
        pointer = isVariant ? static_cast<void*>(static_cast<VARIANT*>(&storage)) : &storage.llVal;
        return S_OK;
    }
    VARIANT* argument = call.argument(index);
    if (isVariant) {
        if (argument == nullptr) {
            storage.vt = VT_ERROR;
            storage.scode = DISP_E_PARAMNOTFOUND;
            pointer = static_cast<VARIANT*>(&storage);
        } else if (argument->vt == (VT_BYREF | VT_VARIANT) && argument->pvarVal) {
            pointer = argument->pvarVal;
        } else {
            pointer = argument;
        }
        return S_OK;
    }
    const VARIANT* source = argument;
    if (!isMissing(argument) && argument->vt == (VT_BYREF | vt)) {
        pointer = argument->byref;
        return S_OK;
    }
    if (!isMissing(argument) && (argument->vt & VT_BYREF)) {
        if (argument->vt != (VT_BYREF | VT_VARIANT) || argument->pvarVal == nullptr)
            return call.mismatch(index, DISP_E_TYPEMISMATCH);
        writeBack = argument->pvarVal;
        // An Empty variable is a usual out argument, so it counts as left out and starts as 0 of
        // the parameter's type.
        source = writeBack->vt == VT_EMPTY ? nullptr : writeBack;
    }
    if (const HRESULT hr = convertArgument(call, index, source, storage); FAILED(hr)) {
        writeBack = nullptr;
        return hr;
    }
    // For a by-value argument writeBack is null here, so what the method writes stays in storage
    // and is dropped with it.
    pointer = &storage.llVal;
    return S_OK;
}

void ReferenceBinder::finish(DispatchCall& call, bool succeeded) noexcept
{
    if (result) {
        // After a failure, or without a place for the result, storage keeps the value and its
        // destructor frees it.
        if (succeeded && call.result())
            *call.result() = storage.detach();
        return;
    }
    // Runs after a failed call too. The old content is cleared first because detach moves
    // ownership into the caller's VARIANT.
    if (writeBack) {
        VariantClear(writeBack);
        *writeBack = storage.detach();
    }
}

InterfaceBinder::~InterfaceBinder()
{
    if (held)
        held->Release();
}

// Leaves in held one reference to the requested interface, or null for a missing, Empty or Null
// argument. If a later step fails, the destructor releases it.
HRESULT InterfaceBinder::bind(DispatchCall& call, UINT index, const IID& iid, bool reference) noexcept
{
    if (reference && call.isResult(index)) {
        result = true;
        return S_OK;
    }
    VARIANT* argument = call.argument(index);
    if (isMissing(argument))
        return S_OK;
    const VARIANT* source = argument;
    if (reference && (argument->vt == (VT_BYREF | VT_UNKNOWN) || argument->vt == (VT_BYREF | VT_DISPATCH))) {
        if (argument->ppunkVal == nullptr)
            return call.mismatch(index, DISP_E_TYPEMISMATCH);
        slotBack = argument->ppunkVal;
        // The caller's slot keeps its own reference until finish replaces it; held is a second
        // one, which the method may release or replace.
        if (*slotBack && FAILED((*slotBack)->QueryInterface(iid, reinterpret_cast<void**>(&held))))
            return call.mismatch(index, DISP_E_TYPEMISMATCH);
        return S_OK;
    }
    if (argument->vt == (VT_BYREF | VT_VARIANT)) {
        if (argument->pvarVal == nullptr)
            return call.mismatch(index, DISP_E_TYPEMISMATCH);
        source = argument->pvarVal;
        if (reference)
            writeBack = argument->pvarVal;
    }
    if (source->vt == VT_EMPTY || source->vt == VT_NULL)
        return S_OK;
    Variant object;
    if (FAILED(VariantChangeType(&object, source, 0, VT_UNKNOWN)))
        return call.mismatch(index, DISP_E_TYPEMISMATCH);
    if (object.punkVal && FAILED(object.punkVal->QueryInterface(iid, reinterpret_cast<void**>(&held))))
        return call.mismatch(index, DISP_E_TYPEMISMATCH);
    return S_OK;
}

// Hands the single reference in left to exactly one place: the result, the caller's slot or the
// caller's VARIANT. With none of these, or for a result of a failed call, it is released.
void InterfaceBinder::finish(DispatchCall& call, bool succeeded, IUnknown* left) noexcept
{
    VARIANT given{};
    given.vt = VT_UNKNOWN;
    given.punkVal = left;
    if (result && succeeded && call.result()) {
        *call.result() = given;
    } else if (slotBack) {
        if (*slotBack)
            (*slotBack)->Release();
        *slotBack = left;
    } else if (writeBack) {
        VariantClear(writeBack);
        *writeBack = given;
    } else if (left) {
        left->Release();
    }
}

DispatchMember makeMember(const char* name, DISPID id, WORD kind, UINT count, const VARTYPE* types,
                          const MemberOptions& options, HRESULT (*call)(void*, DispatchCall&) noexcept)
{
    DispatchMember m{};
    m.name = name;
    m.id = id;
    m.kind = kind;
    m.parameterCount = count;
    m.hasResult = options.result && count > 0;
    // Capped at the number of inputs, so the result parameter can never count as optional.
    m.optionalCount = std::min(options.optional, count - (m.hasResult ? 1 : 0));
    std::copy(types, types + count, m.types);
    UINT i = 0;
    // Overrides go by position: {0, VT_DATE} keeps the first parameter's default and changes the
    // second. Entries beyond count are ignored.
    for (VARTYPE vt : options.types) {
        if (i < count && vt != 0)
            m.types[i] = vt;
        ++i;
    }
    m.call = call;
    return m;
}

} // namespace dispatch_detail
} // namespace plat
