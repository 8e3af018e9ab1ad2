// server/repository/velcor/automation.h — the store's objects as automation
// objects: each class lists its members once (name, kind, argument counts,
// handler) and the platform's dispatch table resolves names and checks
// argument counts; handlers see their arguments as VARIANTs in call order.
//
// A handler that throws velcor::Error fails with 0x8004xxxx, xxxx the
// error's code, which Invoke also hands back as the exception's 16-bit code.
#pragma once

#include "platform/comserver.h"
#include "platform/dispatch.h"
#include "platform/unknown.h"
#include "platform/variant.h"
#include "server/repository/velcor/records.h"

#include <atomic>
#include <string>
#include <vector>

namespace velcor::com {

using plat::Variant;

// The arguments of one call in call order; null for one left out.
using Args = std::vector<const VARIANT*>;

enum class MemberKind { Method, Get, Put };

template <class T>
struct Member {
    const char* name;
    MemberKind kind;
    UINT minArgs;
    UINT maxArgs;   // a put's value included
    HRESULT (*handler)(T& self, const Args& args, Variant& result);
};

HRESULT failureOf(ErrorCode code) noexcept;
// The member table of a class from its members (ids by name, from 1).
plat::DispatchTable buildTable(const plat::IID& iid, std::vector<plat::DispatchMember> members);
// The call's arguments in call order, by-reference VARIANTs followed.
Args collectArgs(plat::DispatchCall& call, UINT count);
// Hands the result to the caller on success.
HRESULT finishCall(plat::DispatchCall& call, HRESULT hr, Variant& result, bool hasResult) noexcept;
// Inside a catch: the HRESULT of what was thrown, its text kept for Invoke.
HRESULT failureFromException() noexcept;
// After Invoke: the exception's 16-bit code and text for the store's errors.
void completeException(HRESULT hr, EXCEPINFO* exception) noexcept;

inline constexpr plat::IID IID_IVelcorObject = plat::guidLiteral("{5A3E0C71-7D4B-4E55-9C1B-2D0F6E7A8B90}");

// The common base: reference counting, IDispatch from the members of T.
class ObjectBase : public IDispatch {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (count == nullptr)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, plat::LCID, plat::ITypeInfo** info) override
    {
        if (info)
            *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, plat::LCID, plat::DISPID* ids) override
    {
        return table().getIDsOfNames(names, count, ids);
    }
    HRESULT Invoke(plat::DISPID id, REFIID, plat::LCID, WORD flags, plat::DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                   UINT* argumentError) override
    {
        const HRESULT hr = table().invoke(this, this, id, flags, params, result, exception, argumentError);
        completeException(hr, exception);
        return hr;
    }
    ObjectBase() { plat::comModuleLock(); }
    virtual ~ObjectBase() { plat::comModuleUnlock(); }
    ObjectBase(const ObjectBase&) = delete;
    ObjectBase& operator=(const ObjectBase&) = delete;

protected:
    virtual const plat::DispatchTable& table() const = 0;

private:
    std::atomic<ULONG> refs_{1};
};

inline constexpr std::size_t kMaxMembers = 64;

// A class T : Object<T> defines static const std::vector<Member<T>>& members().
template <class T>
class Object : public ObjectBase {
public:
    // A new object with one reference, handed to the caller.
    template <class... A>
    static T* make(A&&... args)
    {
        return new T(std::forward<A>(args)...);
    }

protected:
    const plat::DispatchTable& table() const override
    {
        static const plat::DispatchTable t = makeTable();
        return t;
    }

private:
    template <std::size_t I>
    static HRESULT trampoline(void* self, plat::DispatchCall& call) noexcept
    {
        const Member<T>& m = T::members()[I];
        try {
            const Args args = collectArgs(call, m.maxArgs);
            call.markInvoked();
            Variant result;
            const HRESULT hr = m.handler(*static_cast<T*>(static_cast<ObjectBase*>(self)), args, result);
            return finishCall(call, hr, result, m.kind != MemberKind::Put);
        } catch (...) {
            call.markInvoked();
            return failureFromException();
        }
    }
    template <std::size_t... I>
    static std::vector<plat::DispatchMember> entries(std::index_sequence<I...>)
    {
        std::vector<plat::DispatchMember> out;
        const std::size_t count = T::members().size();
        ((I < count ? append(out, T::members()[I], &trampoline<I>) : void()), ...);
        return out;
    }
    static void append(std::vector<plat::DispatchMember>& out, const Member<T>& m,
                       HRESULT (*call)(void*, plat::DispatchCall&) noexcept)
    {
        static const VARTYPE kTypes[plat::kMaxDispatchParameters] = {
            VT_VARIANT, VT_VARIANT, VT_VARIANT, VT_VARIANT, VT_VARIANT, VT_VARIANT, VT_VARIANT, VT_VARIANT,
            VT_VARIANT, VT_VARIANT, VT_VARIANT, VT_VARIANT, VT_VARIANT, VT_VARIANT, VT_VARIANT, VT_VARIANT};
        const bool put = m.kind == MemberKind::Put;
        plat::MemberOptions options;
        options.optional = m.maxArgs - m.minArgs;
        options.result = !put;
        const UINT count = m.maxArgs + (put ? 0 : 1);
        using plat::dispatch_detail::makeMember;
        if (put) {
            out.push_back(makeMember(m.name, 0, plat::DISPATCH_PROPERTYPUT, count, kTypes, options, call));
            out.push_back(makeMember(m.name, 0, plat::DISPATCH_PROPERTYPUTREF, count, kTypes, options, call));
        } else {
            // Callers ask for members as methods or as properties.
            out.push_back(makeMember(m.name, 0, plat::DISPATCH_METHOD, count, kTypes, options, call));
            out.push_back(makeMember(m.name, 0, plat::DISPATCH_PROPERTYGET, count, kTypes, options, call));
        }
    }
    static plat::DispatchTable makeTable()
    {
        if (T::members().size() > kMaxMembers)
            throw Error(kErrStorage, "a class with more members than its table takes");
        return buildTable(IID_IVelcorObject, entries(std::make_index_sequence<kMaxMembers>{}));
    }
};

// One reference held while an object is filled; handed out with release().
template <class T>
class Owned {
public:
    explicit Owned(T* p) : p_(p) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned()
    {
        if (p_)
            p_->Release();
    }
    T* operator->() const { return p_; }
    T* release() { return std::exchange(p_, nullptr); }

private:
    T* p_;
};

// ---- Arguments and results ------------------------------------------------------

bool isMissing(const VARIANT* v) noexcept;
std::string argText(const Args& a, std::size_t i);
double argNumber(const Args& a, std::size_t i);
bool argBool(const Args& a, std::size_t i);
// A value as the groupware client library gives one: text, number, or a
// date VARIANT holding seconds since 1970.
Value argValue(const Args& a, std::size_t i);
IDispatch* argObject(const Args& a, std::size_t i);   // not AddRef'd
template <class T>
T* argObjectOf(const Args& a, std::size_t i)
{
    return dynamic_cast<T*>(argObject(a, i));
}

HRESULT giveText(Variant& out, const std::string& text);
HRESULT giveLong(Variant& out, long long n);
HRESULT giveNumber(Variant& out, double n);
HRESULT giveBool(Variant& out, bool b);
// Takes over the object's reference; null gives a null object.
HRESULT giveObject(Variant& out, ObjectBase* object);

}  // namespace velcor::com
