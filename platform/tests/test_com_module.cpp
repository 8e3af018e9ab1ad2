// A module serving one class, for the activation and dispatch tests: the
// calculator of platform/tests/test_com_interface.h, registered with a
// ProgID, callable through its interface and by name, with error
// information, and with an IClientSecurity that records blankets as a proxy
// would.

#include "platform/tests/test_com_interface.h"

#include "platform/comserver.h"
#include "platform/dispatch.h"
#include "platform/errorinfo.h"

#include <map>
#include <string>
#include <utility>

namespace {

using namespace plattest;

// The table that lets callers reach the members by name or dispatch id. It is built on the first
// call and shared by all Calc objects. A property's get and put entries carry the same name and
// id. A new interface member needs an entry here to be callable by name.
const plat::DispatchTable& calcTable()
{
    using T = plat::DispatchTableOf<ITestCalc>;
    // VARIANT_BOOL is a short and DATE a double in COM, so the C++ signature alone cannot tell
    // them from plain numbers. The entries for Ready, RefuseBlankets and Due therefore name their
    // variant types.
    static const plat::DispatchTable table(IID_ITestCalc, {
        T::method<&ITestCalc::Add>("Add", kDispAdd, {.result = true}),
        T::propget<&ITestCalc::get_Name>("Name", kDispName),
        T::propput<&ITestCalc::put_Name>("Name", kDispName),
        T::method<&ITestCalc::Swap>("Swap", kDispSwap),
        T::method<&ITestCalc::Fail>("Fail", kDispFail),
        T::method<&ITestCalc::Join>("Join", kDispJoin, {.optional = 1, .result = true}),
        T::propget<&ITestCalc::get_Ready>("Ready", kDispReady, {.types = {VT_BOOL}}),
        T::propput<&ITestCalc::put_Ready>("Ready", kDispReady, {.types = {VT_BOOL}}),
        T::propget<&ITestCalc::get_Item>("Item", kDispItem),
        T::propput<&ITestCalc::put_Item>("Item", kDispItem),
        T::method<&ITestCalc::Increment>("Increment", kDispIncrement),
        T::method<&ITestCalc::Blanket>("Blanket", kDispBlanket),
        T::propput<&ITestCalc::put_RefuseBlankets>("RefuseBlankets", kDispRefuseBlankets, {.types = {VT_BOOL}}),
        T::propget<&ITestCalc::get_Count>("Count", kDispCount),
        T::propput<&ITestCalc::put_Count>("Count", kDispCount),
        T::propget<&ITestCalc::get_Self>("Self", kDispSelf),
        T::method<&ITestCalc::Pair>("Pair", kDispPair),
        T::propget<&ITestCalc::get_Due>("Due", kDispDue, {.types = {VT_DATE}}),
        T::propput<&ITestCalc::put_Due>("Due", kDispDue, {.types = {VT_DATE}}),
    });
    return table;
}

// The calculator object. Its state is in plain members without a lock, which fits its registration
// as "Apartment", the COM model in which an object's calls arrive on the thread it belongs to.
class Calc : public plat::DualDispatch<ITestCalc, calcTable>,
             public plat::ISupportErrorInfo,
             public plat::IClientSecurity {
public:
    void* findInterface(REFIID iid) noexcept
    {
        // Each base is a separate subobject with its own address, so every id needs the cast to
        // its own interface; a bare this would give callers the wrong function table. IDispatch is
        // served through ITestCalc, the same pointer get_Self returns.
        return plat::interfaceOf(iid, {{&IID_ITestCalc, static_cast<ITestCalc*>(this)},
                                       {&IID_IDispatch, static_cast<ITestCalc*>(this)},
                                       {&plat::IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)},
                                       {&plat::IID_IClientSecurity, static_cast<IClientSecurity*>(this)}});
    }

    HRESULT Add(LONG a, LONG b, LONG* sum) override
    {
        if (sum == nullptr)
            return E_POINTER;
        *sum = a + b;
        return S_OK;
    }
    // Allocates a new string on each call, which the caller owns and must free.
    HRESULT get_Name(BSTR* name) override
    {
        if (name == nullptr)
            return E_POINTER;
        *name = plat::SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
        return S_OK;
    }
    HRESULT put_Name(BSTR name) override
    {
        name_ = std::u16string(plat::bstrView(name));
        return S_OK;
    }
    HRESULT Swap(VARIANT* a, VARIANT* b) override
    {
        if (a == nullptr || b == nullptr)
            return E_POINTER;
        // Exchanges the structures whole. A string or object inside changes places with its
        // owner's slot, so nothing is copied, freed or counted again.
        std::swap(*a, *b);
        return S_OK;
    }
    HRESULT Fail(LONG code) override
    {
        // The error is reported under the interface id that InterfaceSupportsErrorInfo answers
        // S_OK for, which is how a caller knows that the error object belongs to this call.
        return plat::reportError(IID_ITestCalc, "QanTest.Calc", "failed on purpose", code);
    }
    HRESULT Join(BSTR a, VARIANT b, BSTR* joined) override
    {
        if (joined == nullptr)
            return E_POINTER;
        std::u16string text(plat::bstrView(a));
        // An omitted optional argument arrives as VT_ERROR holding DISP_E_PARAMNOTFOUND. Anything
        // else is converted to text, so "n" joined with the number 5 gives "n5".
        if (!(b.vt == VT_ERROR && b.scode == plat::DISP_E_PARAMNOTFOUND)) {
            // The conversion goes into a variant of its own, since the contents of b still belong
            // to the caller. Whatever the reason for a failure, the caller sees a type mismatch.
            plat::Variant asText;
            if (FAILED(plat::VariantChangeType(&asText, &b, 0, VT_BSTR)))
                return plat::DISP_E_TYPEMISMATCH;
            text += plat::bstrView(asText.bstrVal);
        }
        *joined = plat::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return S_OK;
    }
    HRESULT get_Ready(VARIANT_BOOL* ready) override
    {
        if (ready == nullptr)
            return E_POINTER;
        *ready = ready_;
        return S_OK;
    }
    HRESULT put_Ready(VARIANT_BOOL ready) override
    {
        ready_ = ready;
        return S_OK;
    }
    HRESULT get_Item(LONG index, LONG* value) override
    {
        if (value == nullptr)
            return E_POINTER;
        // Valid indexes are 0 to 3; -1 and 4 are refused and *value stays as it was. The bound
        // here and the one in put_Item must change together with the size of items_.
        if (index < 0 || index >= 4)
            return E_INVALIDARG;
        *value = items_[index];
        return S_OK;
    }
    HRESULT put_Item(LONG index, LONG value) override
    {
        if (index < 0 || index >= 4)
            return E_INVALIDARG;
        items_[index] = value;
        return S_OK;
    }
    HRESULT Increment(LONG* value) override
    {
        if (value == nullptr)
            return E_POINTER;
        // The argument goes in and comes out: 41 becomes 42, so the caller has to set it first.
        ++*value;
        return S_OK;
    }
    HRESULT Blanket(IUnknown* proxy, LONG* authnLevel, LONG* impLevel) override
    {
        if (authnLevel == nullptr || impLevel == nullptr)
            return E_POINTER;
        // Looks up by pointer value, so the caller must pass the very pointer given to SetBlanket.
        // S_FALSE counts as success in COM and leaves both levels unwritten, so callers have to
        // compare with S_OK.
        auto found = blankets_.find(proxy);
        if (found == blankets_.end())
            return S_FALSE;
        *authnLevel = static_cast<LONG>(found->second.first);
        *impLevel = static_cast<LONG>(found->second.second);
        return S_OK;
    }
    HRESULT put_RefuseBlankets(VARIANT_BOOL refuse) override
    {
        // Any nonzero value means true, not just VARIANT_TRUE, which is -1.
        refuseBlankets_ = refuse != VARIANT_FALSE;
        return S_OK;
    }

    HRESULT get_Count(LONG* count) override
    {
        if (count == nullptr)
            return E_POINTER;
        *count = count_;
        return S_OK;
    }
    HRESULT put_Count(LONG count) override
    {
        count_ = count;
        return S_OK;
    }
    HRESULT get_Self(plat::IDispatch** self) override
    {
        if (self == nullptr)
            return E_POINTER;
        *self = static_cast<ITestCalc*>(this);
        (*self)->AddRef();
        return S_OK;
    }

    HRESULT Pair(ITestCalc* other, ITestCalc** same) override
    {
        if (same == nullptr)
            return E_POINTER;
        // The slot is read before it is written: it must hold null or a reference the caller gives
        // up here.
        if (*same)
            (*same)->Release();
        *same = other;
        if (other == nullptr)
            return S_FALSE;
        other->AddRef();
        return S_OK;
    }
    HRESULT get_Due(DATE* due) override
    {
        if (due == nullptr)
            return E_POINTER;
        *due = due_;
        return S_OK;
    }
    HRESULT put_Due(DATE due) override
    {
        due_ = due;
        return S_OK;
    }

    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return iid == IID_ITestCalc ? S_OK : S_FALSE; }

    // As a proxy would: the blanket it was created with is what it reports.
    HRESULT QueryBlanket(IUnknown*, DWORD* authnSvc, DWORD* authzSvc, OLECHAR** principal, DWORD* authnLevel,
                         DWORD* impLevel, void** authInfo, DWORD* capabilities) override
    {
        // Each output is optional, and a null pointer skips it. The answers are fixed and do not
        // follow what SetBlanket recorded.
        if (authnSvc)
            *authnSvc = plat::RPC_C_AUTHN_WINNT;
        if (authzSvc)
            *authzSvc = plat::RPC_C_AUTHZ_NONE;
        if (principal) {
            // The array includes the terminating zero, five units for "calc", so both the
            // allocation and the copy cover it. The caller frees the copy with CoTaskMemFree.
            static constexpr char16_t kPrincipal[] = u"calc";
            *principal = static_cast<OLECHAR*>(plat::CoTaskMemAlloc(sizeof kPrincipal));
            if (*principal)
                std::char_traits<char16_t>::copy(*principal, kPrincipal, std::size(kPrincipal));
        }
        if (authnLevel)
            *authnLevel = plat::RPC_C_AUTHN_LEVEL_CONNECT;
        if (impLevel)
            *impLevel = plat::RPC_C_IMP_LEVEL_IDENTIFY;
        if (authInfo)
            *authInfo = nullptr;
        if (capabilities)
            *capabilities = plat::EOAC_NONE;
        return S_OK;
    }
    HRESULT SetBlanket(IUnknown* proxy, DWORD, DWORD, OLECHAR*, DWORD authnLevel, DWORD impLevel, void*,
                       DWORD) override
    {
        // Checked before the map is touched, so a refused call leaves the earlier blanket in
        // place.
        if (refuseBlankets_)
            return E_ACCESSDENIED;
        // A second blanket for the same proxy replaces the first. Only the two levels are kept,
        // which is what Blanket reports.
        blankets_[proxy] = {authnLevel, impLevel};
        return S_OK;
    }
    HRESULT CopyProxy(IUnknown*, IUnknown**) override { return E_NOTIMPL; }

private:
    std::u16string name_;
    VARIANT_BOOL ready_ = VARIANT_FALSE;
    LONG items_[4] = {};
    // The keys are bare pointers with no reference taken. A counted reference would keep the
    // object alive for good when it serves as its own proxy.
    std::map<IUnknown*, std::pair<DWORD, DWORD>> blankets_;
    bool refuseBlankets_ = false;
    LONG count_ = 0;
    // Zero is itself a date, midnight on 30 December 1899.
    DATE due_ = 0;
};

const plat::ComClassRegistration kCalcRegistration = {
    CLSID_TestCalc, "QanTest Calc", kTestCalcProgId, kTestCalcIndependentProgId, "Apartment", nullptr, true, true,
};

// Pairs the registration data with the function that creates the object. Both macros below take
// this table, so an entry added here reaches serving and registration alike.
const plat::ComClassEntry kClasses[] = {{kCalcRegistration, plat::createComObject<Calc>}};

} // namespace

QAN_COM_SERVER_ENTRY_POINTS(kClasses)
QAN_COM_SERVER_REGISTRATION(kClasses)
