// platform/dispatch.h — calling a dual interface's C++ methods by name.
//
// Type libraries have no place here: each dual interface has a dispatch
// table that lists its members (name, dispatch id, kind) and binds each to
// the C++ method that serves it. The table gives GetIDsOfNames and Invoke;
// DualDispatch<Dual, table> implements IDispatch's four methods with it.
//
//     const plat::DispatchTable& thingTable()
//     {
//         using T = plat::DispatchTableOf<IThing>;
//         static const plat::DispatchTable table(IID_IThing, {
//             T::method<&IThing::Add>("Add", 1, {.result = true}),      // last parameter is the result
//             T::propget<&IThing::get_Name>("Name", 2),
//             T::propput<&IThing::put_Name>("Name", 2),
//             T::method<&IThing::Login>("Login", 3, {.optional = 1}),   // its last argument may be left out
//             T::propget<&IThing::get_Ready>("Ready", 4, {.types = {VT_BOOL}}),
//         });
//         return table;
//     }
//     class Thing : public plat::DualDispatch<IThing, thingTable> { ... };
//
// Parameters the binding understands: numbers (SHORT, LONG, ULONG, BYTE,
// DOUBLE and the like), BSTR, VARIANT, IUnknown*, IDispatch* and pointers to
// other interfaces whose id is declared with QAN_INTERFACE_ID (they travel as
// VT_UNKNOWN and are asked for their interface), and a pointer to any of
// them (VARIANT* and const VARIANT* included) for by-reference and out
// parameters. VARIANT_BOOL and SHORT, DATE and DOUBLE
// are the same C++ types: `.types` names VT_BOOL or VT_DATE where the member
// means them (0 keeps the default).
//
// Invoke follows the automation rules:
// - arguments come last first; put and putref take their value as the named
//   argument DISPID_PROPERTYPUT (or, with no named argument, as the last
//   one); other named arguments are refused (DISP_E_NONAMEDARGS, or
//   DISP_E_PARAMNOTFOUND for a put);
// - an argument is converted to its parameter's type; one that cannot be
//   gives DISP_E_TYPEMISMATCH (DISP_E_OVERFLOW when it does not fit) with its
//   index in rgvarg in *argErr;
// - a by-reference argument of the parameter's own type is passed through; a
//   by-reference VARIANT is converted and written back after the call; a
//   by-value argument to a pointer parameter is converted and passed, and
//   what the method writes there is dropped;
// - more arguments than parameters give DISP_E_BADPARAMCOUNT, fewer than the
//   required ones DISP_E_PARAMNOTFOUND; an optional argument left out, or
//   passed as VT_ERROR DISP_E_PARAMNOTFOUND, reaches a VARIANT parameter as
//   that VT_ERROR value and any other parameter as 0 or null;
// - the result goes into *result (an empty VARIANT; null drops it);
// - a method that fails gives DISP_E_EXCEPTION with the exception record
//   filled (scode, and the error object's texts when the object supports
//   error information for the table's interface); with no record to fill,
//   Invoke returns the method's own result and leaves the error object for
//   the caller.
#pragma once

#include "platform/bstr.h"
#include "platform/export.h"
#include "platform/guid.h"
#include "platform/types.h"
#include "platform/unknown.h"
#include "platform/variant.h"

#include <cstring>
#include <initializer_list>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace plat {

inline constexpr UINT kMaxDispatchParameters = 16;

// The id of an interface, for parameters that take or give one; declared
// (at global scope) beside the interface: QAN_INTERFACE_ID(IThing, IID_IThing)
template <class I>
struct InterfaceId {};
template <>
struct InterfaceId<IUnknown> {
    static constexpr const IID& value = IID_IUnknown;
};
template <>
struct InterfaceId<IDispatch> {
    static constexpr const IID& value = IID_IDispatch;
};
template <class I>
concept HasInterfaceId = requires { InterfaceId<I>::value; };

class DispatchCall;

struct DispatchMember {
    const char* name;
    DISPID id;
    WORD kind;                // DISPATCH_METHOD, _PROPERTYGET, _PROPERTYPUT or _PROPERTYPUTREF
    UINT parameterCount;      // the C++ method's parameters, the result's included
    UINT optionalCount;       // trailing parameters (before the result) that may be left out
    bool hasResult;           // the last parameter receives the result
    VARTYPE types[kMaxDispatchParameters];
    HRESULT (*call)(void* object, DispatchCall& call);
};

// What a declaration may add to a member.
struct MemberOptions {
    UINT optional = 0;
    bool result = false;                       // methods: the last parameter is the result
    std::initializer_list<VARTYPE> types = {};  // per parameter; 0 keeps the default
};

class QAN_EXPORT DispatchTable {
public:
    DispatchTable(const IID& iid, std::initializer_list<DispatchMember> members);
    // For tables whose members are made at run time.
    DispatchTable(const IID& iid, std::vector<DispatchMember> members);

    const IID& iid() const noexcept { return iid_; }
    const std::vector<DispatchMember>& members() const noexcept { return members_; }

    // Finds names[0] ignoring case. Parameter names (names[1] on) are not
    // known: DISPID_UNKNOWN and DISP_E_UNKNOWNNAME.
    HRESULT getIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const noexcept;
    // Calls the member on object (the Dual* of the table's interface, as
    // void*); identity is the object's IUnknown, asked for ISupportErrorInfo.
    HRESULT invoke(void* object, IUnknown* identity, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argumentError) const noexcept;

private:
    IID iid_;
    std::vector<DispatchMember> members_;
};

// One call in progress, as the bound method's arguments see it.
class QAN_EXPORT DispatchCall {
public:
    // The argument for C++ parameter index; null when it was left out.
    VARIANT* argument(UINT index) const noexcept;
    VARTYPE type(UINT index) const noexcept { return member_->types[index]; }
    bool isResult(UINT index) const noexcept { return member_->hasResult && index + 1 == member_->parameterCount; }
    VARIANT* result() const noexcept { return result_; }
    // Records the argument that could not be converted; the call's result.
    HRESULT mismatch(UINT index, HRESULT conversion) noexcept;
    void markInvoked() noexcept { invoked_ = true; }

private:
    friend class DispatchTable;
    const DispatchMember* member_ = nullptr;
    DISPPARAMS* params_ = nullptr;
    VARIANT* value_ = nullptr;     // a put's value
    UINT positional_ = 0;
    VARIANT* result_ = nullptr;
    UINT* argumentError_ = nullptr;
    bool invoked_ = false;
};

namespace dispatch_detail {

template <class A>
inline constexpr bool isObject = std::is_same_v<A, IUnknown*> || std::is_same_v<A, IDispatch*>;
// A pointer to another interface that declares its id.
template <class A>
constexpr bool isOtherInterface()
{
    if constexpr (std::is_pointer_v<A>) {
        using I = std::remove_pointer_t<A>;
        return std::is_base_of_v<IUnknown, I> && !isObject<A> && HasInterfaceId<I>;
    } else {
        return false;
    }
}
template <class A>
inline constexpr bool isScalar = std::is_arithmetic_v<A> && !std::is_same_v<A, char16_t> && !std::is_same_v<A, bool>;
template <class A>
inline constexpr bool isValue = isScalar<A> || std::is_same_v<A, BSTR> || isObject<A>;

template <class A>
constexpr VARTYPE defaultType()
{
    if constexpr (std::is_same_v<A, BSTR>)
        return VT_BSTR;
    else if constexpr (std::is_same_v<A, IUnknown*>)
        return VT_UNKNOWN;
    else if constexpr (std::is_same_v<A, IDispatch*>)
        return VT_DISPATCH;
    else if constexpr (std::is_same_v<A, VARIANT>)
        return VT_VARIANT;
    else if constexpr (std::is_floating_point_v<A>)
        return sizeof(A) == 4 ? VT_R4 : VT_R8;
    else if constexpr (std::is_signed_v<A>)
        return sizeof(A) == 1 ? VT_I1 : sizeof(A) == 2 ? VT_I2 : sizeof(A) == 4 ? VT_I4 : VT_I8;
    else
        return sizeof(A) == 1 ? VT_UI1 : sizeof(A) == 2 ? VT_UI2 : sizeof(A) == 4 ? VT_UI4 : VT_UI8;
}

template <class A>
constexpr VARTYPE parameterType()
{
    using Bare = std::remove_cv_t<std::remove_pointer_t<A>>;
    if constexpr (isOtherInterface<A>() || isOtherInterface<Bare>())
        return VT_UNKNOWN;
    else if constexpr (std::is_same_v<A, BSTR> || !std::is_pointer_v<A> || isObject<A>)
        return defaultType<A>();
    else
        return defaultType<Bare>();
}

inline bool isMissing(const VARIANT* v) noexcept
{
    return v == nullptr || (v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND);
}

// Converts the argument into storage as type vt; a left-out one becomes 0.
QAN_EXPORT HRESULT convertArgument(DispatchCall& call, UINT index, const VARIANT* argument, Variant& storage) noexcept;

// A parameter taken by value.
template <class A>
struct ValueBinder {
    Variant storage;
    HRESULT bind(DispatchCall& call, UINT index) noexcept
    {
        return convertArgument(call, index, call.argument(index), storage);
    }
    A get() noexcept
    {
        A value;
        std::memcpy(&value, &storage.llVal, sizeof value);
        return value;
    }
    void finish(DispatchCall&, bool) noexcept {}
};

// A VARIANT parameter taken by value: the argument itself, dereferenced once.
struct VariantValueBinder {
    VARIANT missing{};
    const VARIANT* argument = nullptr;
    HRESULT bind(DispatchCall& call, UINT index) noexcept
    {
        argument = call.argument(index);
        if (argument && argument->vt == (VT_BYREF | VT_VARIANT) && argument->pvarVal)
            argument = argument->pvarVal;
        if (argument == nullptr) {
            missing.vt = VT_ERROR;
            missing.scode = DISP_E_PARAMNOTFOUND;
            argument = &missing;
        }
        return S_OK;
    }
    VARIANT get() noexcept { return *argument; }
    void finish(DispatchCall&, bool) noexcept {}
};

// The shared work of pointer parameters.
struct QAN_EXPORT ReferenceBinder {
    Variant storage;
    void* pointer = nullptr;
    VARIANT* writeBack = nullptr;
    bool result = false;
    HRESULT bind(DispatchCall& call, UINT index, bool isVariant) noexcept;
    void finish(DispatchCall& call, bool succeeded) noexcept;
};

template <class T>
struct PointerBinder : ReferenceBinder {
    HRESULT bind(DispatchCall& call, UINT index) noexcept
    {
        return ReferenceBinder::bind(call, index, std::is_same_v<std::remove_cv_t<T>, VARIANT>);
    }
    T* get() noexcept { return static_cast<T*>(pointer); }
};

// The shared work of parameters of other interfaces: the argument's object
// asked for the interface, and what the method leaves given back as
// VT_UNKNOWN.
struct QAN_EXPORT InterfaceBinder {
    IUnknown* held = nullptr;        // one reference, as the interface asked for
    VARIANT* writeBack = nullptr;    // the caller's by-reference VARIANT
    IUnknown** slotBack = nullptr;   // the caller's by-reference VT_UNKNOWN slot
    bool result = false;
    ~InterfaceBinder();
    HRESULT bind(DispatchCall& call, UINT index, const IID& iid, bool reference) noexcept;
    // Takes over what the method left in the slot (as the interface's own pointer).
    void finish(DispatchCall& call, bool succeeded, IUnknown* left) noexcept;
};

template <class I>
struct InterfaceValueBinder : InterfaceBinder {
    HRESULT bind(DispatchCall& call, UINT index) noexcept
    {
        return InterfaceBinder::bind(call, index, InterfaceId<I>::value, false);
    }
    I* get() noexcept { return static_cast<I*>(held); }
    void finish(DispatchCall&, bool) noexcept {}
};

template <class I>
struct InterfacePointerBinder : InterfaceBinder {
    I* slot = nullptr;
    HRESULT bind(DispatchCall& call, UINT index) noexcept
    {
        const HRESULT hr = InterfaceBinder::bind(call, index, InterfaceId<I>::value, true);
        slot = static_cast<I*>(held);
        return hr;
    }
    I** get() noexcept { return &slot; }
    void finish(DispatchCall& call, bool succeeded) noexcept
    {
        held = nullptr;   // the method owns what was in the slot now
        InterfaceBinder::finish(call, succeeded, slot);
    }
};

template <class A>
auto binderFor()
{
    if constexpr (isOtherInterface<A>())
        return InterfaceValueBinder<std::remove_pointer_t<A>>{};
    else if constexpr (std::is_pointer_v<A> && isOtherInterface<std::remove_pointer_t<A>>())
        return InterfacePointerBinder<std::remove_pointer_t<std::remove_pointer_t<A>>>{};
    else if constexpr (std::is_same_v<A, VARIANT>)
        return VariantValueBinder{};
    else if constexpr (isValue<A>)
        return ValueBinder<A>{};
    else {
        using T = std::remove_pointer_t<A>;
        static_assert(std::is_pointer_v<A> && (isValue<std::remove_cv_t<T>> || std::is_same_v<std::remove_cv_t<T>, VARIANT>),
                      "a dispatch parameter must be a number, BSTR, VARIANT, an interface pointer whose "
                      "QAN_INTERFACE_ID is declared, or a pointer to one");
        return PointerBinder<T>{};
    }
}
template <class A>
using Binder = decltype(binderFor<A>());

template <class M>
struct Signature;

template <class C, class... A>
struct Signature<HRESULT (C::*)(A...)> {
    using Class = C;
    static constexpr UINT count = sizeof...(A);
    static constexpr VARTYPE types[sizeof...(A) + 1] = {parameterType<A>()..., 0};

    template <class Dual, auto Method, std::size_t... I>
    static HRESULT invoke(void* object, DispatchCall& call, std::index_sequence<I...>) noexcept
    {
        std::tuple<Binder<A>...> binders;
        HRESULT hr = S_OK;
        ((hr = SUCCEEDED(hr) ? std::get<I>(binders).bind(call, I) : hr), ...);
        if (FAILED(hr))
            return hr;
        call.markInvoked();
        C* self = static_cast<C*>(static_cast<Dual*>(object));
        hr = (self->*Method)(std::get<I>(binders).get()...);
        (std::get<I>(binders).finish(call, SUCCEEDED(hr)), ...);
        return hr;
    }
};

template <class Dual, auto Method>
HRESULT invokeMember(void* object, DispatchCall& call) noexcept
{
    using S = Signature<decltype(Method)>;
    return S::template invoke<Dual, Method>(object, call, std::make_index_sequence<S::count>{});
}

QAN_EXPORT DispatchMember makeMember(const char* name, DISPID id, WORD kind, UINT count, const VARTYPE* types,
                                     const MemberOptions& options,
                                     HRESULT (*call)(void*, DispatchCall&) noexcept);

} // namespace dispatch_detail

// Declares the members of the dual interface Dual (see the top of this file).
template <class Dual>
struct DispatchTableOf {
    template <auto Method>
    static DispatchMember method(const char* name, DISPID id, MemberOptions options = {})
    {
        return make<Method>(name, id, DISPATCH_METHOD, options);
    }
    template <auto Method>
    static DispatchMember propget(const char* name, DISPID id, MemberOptions options = {})
    {
        options.result = true;
        return make<Method>(name, id, DISPATCH_PROPERTYGET, options);
    }
    template <auto Method>
    static DispatchMember propput(const char* name, DISPID id, MemberOptions options = {})
    {
        options.result = false;
        return make<Method>(name, id, DISPATCH_PROPERTYPUT, options);
    }
    template <auto Method>
    static DispatchMember propputref(const char* name, DISPID id, MemberOptions options = {})
    {
        options.result = false;
        return make<Method>(name, id, DISPATCH_PROPERTYPUTREF, options);
    }

private:
    template <auto Method>
    static DispatchMember make(const char* name, DISPID id, WORD kind, const MemberOptions& options)
    {
        using S = dispatch_detail::Signature<decltype(Method)>;
        static_assert(std::is_base_of_v<typename S::Class, Dual>, "the method must be a member of the interface");
        static_assert(S::count <= kMaxDispatchParameters, "too many parameters");
        return dispatch_detail::makeMember(name, id, kind, S::count, S::types, options,
                                           &dispatch_detail::invokeMember<Dual, Method>);
    }
};

// IDispatch for the dual interface Dual, from its table.
template <class Dual, const DispatchTable& (*Table)()>
class DualDispatch : public Dual {
public:
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (count == nullptr)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info)
            *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        return Table().getIDsOfNames(names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                   UINT* argumentError) override
    {
        Dual* self = this;
        return Table().invoke(self, static_cast<IUnknown*>(self), id, flags, params, result, exception,
                              argumentError);
    }
};

} // namespace plat

#define QAN_INTERFACE_ID(Interface, iid)                 \
    template <>                                          \
    struct plat::InterfaceId<Interface> {                \
        static constexpr const plat::IID& value = iid;   \
    };
