// The dual interface of the class in the COM test module, shared by the
// module and the tests.
#pragma once

#include "platform/com.h"
#include "platform/dispatch.h"
#include "platform/unknown.h"
#include "platform/variant.h"

namespace plattest {

inline constexpr CLSID CLSID_TestCalc = plat::guidLiteral("{6B1D6B52-2B8E-4C8F-9E0A-7A1C3F0D4E21}");
inline constexpr IID IID_ITestCalc = plat::guidLiteral("{6B1D6B53-2B8E-4C8F-9E0A-7A1C3F0D4E21}");
inline constexpr const char* kTestCalcProgId = "QanTest.Calc.1";
inline constexpr const char* kTestCalcIndependentProgId = "QanTest.Calc";

// Dispatch ids of its members.
enum TestCalcDispid : DISPID {
    kDispAdd = 1,
    kDispName = 2,
    kDispSwap = 3,
    kDispFail = 4,
    kDispJoin = 5,
    kDispReady = 6,
    kDispItem = 7,
    kDispIncrement = 8,
    kDispBlanket = 9,
    kDispRefuseBlankets = 10,
    kDispCount = 11,
    kDispSelf = 12,
    kDispPair = 13,
    kDispDue = 14,
};

struct QAN_EXPORT ITestCalc : plat::IDispatch {
    virtual HRESULT Add(LONG a, LONG b, LONG* sum) = 0;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    // Exchanges the two values.
    virtual HRESULT Swap(VARIANT* a, VARIANT* b) = 0;
    // Fails with the code, leaving an error object whose description is
    // "failed on purpose".
    virtual HRESULT Fail(LONG code) = 0;
    // a, then b as text when it is given; b is optional.
    virtual HRESULT Join(BSTR a, VARIANT b, BSTR* joined) = 0;
    virtual HRESULT get_Ready(VARIANT_BOOL* ready) = 0;
    virtual HRESULT put_Ready(VARIANT_BOOL ready) = 0;
    // An indexed property of 4 numbers.
    virtual HRESULT get_Item(LONG index, LONG* value) = 0;
    virtual HRESULT put_Item(LONG index, LONG value) = 0;
    virtual HRESULT Increment(LONG* value) = 0;
    // The security blanket last set on proxy through the object's
    // IClientSecurity (it stands in for a proxy): S_FALSE when none was.
    virtual HRESULT Blanket(IUnknown* proxy, LONG* authnLevel, LONG* impLevel) = 0;
    // Makes the object's SetBlanket fail from now on.
    virtual HRESULT put_RefuseBlankets(VARIANT_BOOL refuse) = 0;
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT put_Count(LONG count) = 0;
    // The object itself, as IDispatch.
    virtual HRESULT get_Self(plat::IDispatch** self) = 0;
    // *same = other, with a reference of its own; S_FALSE for no other.
    virtual HRESULT Pair(ITestCalc* other, ITestCalc** same) = 0;
    // A date property (VT_DATE), 0 until set.
    virtual HRESULT get_Due(DATE* due) = 0;
    virtual HRESULT put_Due(DATE due) = 0;

protected:
    ~ITestCalc() = default;
};

} // namespace plattest

QAN_INTERFACE_ID(plattest::ITestCalc, plattest::IID_ITestCalc)
