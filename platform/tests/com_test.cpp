/*
 * Drives in-process COM activation end to end with a small test class, then the thread's error
 * object on its own. Most tests build on the RegisteredCalc fixture: they create the calculator
 * through the registry, call it through its interface or by id with Invoke, and check results,
 * reference counts and the loading of its module. The registration and the loaded module are
 * shared state, so tests that change them put them in a known state first or bring them back by
 * steps whose order matters. One test starts this same program again as a second process to change
 * the registration from outside.
 */
#include "platform/com.h"
#include "platform/dispatch.h"
#include "platform/errorinfo.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/tests/counted_object.h"
#include "platform/tests/test_com_support.h"
#include "tests/support/registry_dump.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace plat;
using namespace plattest;

// Arguments in the order a caller writes them; Invoke gets them last first.
struct Call {
    // The member to call, as an id and not as a name.
    DISPID id;
    WORD flags;
    std::vector<VARIANT> args;
    // Marks the last argument as the value of a property put, passed under the name
    // DISPID_PROPERTYPUT.
    bool namedPut = false;
};

// Turns a Call into the DISPPARAMS that Invoke expects. The variants are copied as plain
// structures, so strings and pointers in them stay with the caller, who clears them after the
// call.
HRESULT invoke(IDispatch* object, Call call, VARIANT* result = nullptr, EXCEPINFO* exception = nullptr,
               UINT* argErr = nullptr)
{
    std::vector<VARIANT> reversed(call.args.rbegin(), call.args.rend());
    DISPID named = DISPID_PROPERTYPUT;
    // Named arguments come first in the reversed array, so the one name belongs to the last
    // argument written. A put of {2, 9} is passed as {9, 2}: 9 is the value and 2 the index.
    DISPPARAMS params{reversed.data(), call.namedPut ? &named : nullptr, static_cast<UINT>(reversed.size()),
                      call.namedPut ? 1u : 0u};
    return object->Invoke(call.id, GUID_NULL, 0x400, call.flags, &params, result, exception, argErr);
}

// These two give up ownership of the variant they build. A text made this way holds a BSTR that
// someone has to clear, here mostly clearAll.
VARIANT comI4(LONG v) { return Variant::ofI4(v).detach(); }
VARIANT comText(const char* t) { return Variant::ofText(t).detach(); }
// Points at the caller's variant without owning it, so the target has to outlive the call.
// Clearing the reference leaves the target alone.
VARIANT byRef(VARIANT* target)
{
    VARIANT v{};
    v.vt = VT_BYREF | VT_VARIANT;
    v.pvarVal = target;
    return v;
}
// Frees the originals once the call is over; the copies that invoke made share the same strings
// and must not be cleared as well.
void clearAll(std::vector<VARIANT>& args)
{
    for (VARIANT& v : args)
        VariantClear(&v);
}

TEST_F(RegisteredCalc, RegistrationIsLaidOutAsARegistryScriptAndUndoneWhole)
{
    const std::string id = guidToString(CLSID_TestCalc);
    // A missing value reads as empty text, so the check below fails with a message and no empty
    // optional is touched.
    const std::string modulePath = regReadText(HKEY_CLASSES_ROOT, ("CLSID\\" + id + "\\InprocServer32").c_str(),
                                               nullptr).value_or("");
    EXPECT_NE(modulePath.find("libQanTestComModule.so"), std::string::npos) << modulePath;
    // A null value name stands for the default value of the key.
    struct Expect {
        std::string key;
        const char* value;
        std::string text;
    } expected[] = {
        {"CLSID\\" + id, nullptr, "QanTest Calc"},
        {"CLSID\\" + id, "AppID", id},
        {"CLSID\\" + id + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {"CLSID\\" + id + "\\ProgID", nullptr, "QanTest.Calc.1"},
        {"CLSID\\" + id + "\\VersionIndependentProgID", nullptr, "QanTest.Calc"},
        {"QanTest.Calc.1\\CLSID", nullptr, id},
        {"QanTest.Calc\\CLSID", nullptr, id},
        {"QanTest.Calc\\CurVer", nullptr, "QanTest.Calc.1"},
        {"AppID\\" + id, nullptr, "QanTest Calc"},
        {"AppID\\qantestcommodule.dll", "AppID", id},
    };
    for (const Expect& e : expected)
        EXPECT_EQ(regReadText(HKEY_CLASSES_ROOT, e.key.c_str(), e.value).value_or("<missing>"), e.text) << e.key;

    // Unregistering takes back exactly what registering wrote, leaving what
    // other classes registered.
    ASSERT_EQ(runRegistrationEntry("DllUnregisterServer"), S_OK);
    // A foreign class is written before the dump, so that an unregistration which removes too much
    // shows up as a difference.
    ASSERT_EQ(regWriteText(HKEY_CLASSES_ROOT, "CLSID\\{00000000-0000-0000-0000-0000000000AA}", nullptr, "other"), 0u);
    const auto before = qantest::registryDump(HKEY_CLASSES_ROOT);
    ASSERT_EQ(runRegistrationEntry("DllRegisterServer"), S_OK);
    // Without this check the comparison after unregistering would also pass if neither entry point
    // did anything.
    EXPECT_NE(qantest::registryDump(HKEY_CLASSES_ROOT), before);
    ASSERT_EQ(runRegistrationEntry("DllUnregisterServer"), S_OK);
    EXPECT_EQ(qantest::registryDump(HKEY_CLASSES_ROOT), before);
    EXPECT_EQ(runRegistrationEntry("DllUnregisterServer"), S_OK) << "unregistering twice is no error";
    // Leaves the class registered, as the test found it.
    ASSERT_EQ(runRegistrationEntry("DllRegisterServer"), S_OK);
}

TEST_F(RegisteredCalc, CreatesByClassIdAndProgIdCallsByInterfaceAndNameAndUnloadsAfterTheLastObject)
{
    // Anything still loaded without objects goes first, so that the load seen below comes from
    // this test's own activation.
    CoFreeUnusedLibraries();
    ASSERT_FALSE(comModuleIsLoaded());

    ITestCalc* byClassId = createCalc();
    ASSERT_NE(byClassId, nullptr);
    EXPECT_TRUE(comModuleIsLoaded());
    LONG sum = 0;
    EXPECT_EQ(byClassId->Add(2, 3, &sum), S_OK);
    EXPECT_EQ(sum, 5);

    // The name with a version, the one without and one in lower case all lead to the same class:
    // case does not matter.
    for (const char16_t* progId : {u"QanTest.Calc", u"QanTest.Calc.1", u"qantest.calc"}) {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_TestCalc);
    }
    CLSID clsid{};
    // CLSIDFromString takes a ProgID as well as an id in braces.
    ASSERT_EQ(CLSIDFromString(u"QanTest.Calc", &clsid), S_OK);
    IDispatch* byProgId = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, reinterpret_cast<void**>(&byProgId)),
              S_OK);

    // The odd case shows that member names are matched without regard to it. The cast is needed
    // because GetIDsOfNames takes pointers to non-const text.
    LPOLESTR name = const_cast<LPOLESTR>(u"aDD");
    DISPID id = 0;
    ASSERT_EQ(byProgId->GetIDsOfNames(GUID_NULL, &name, 1, 0x400, &id), S_OK);
    EXPECT_EQ(id, kDispAdd);
    Variant result;
    ASSERT_EQ(invoke(byProgId, {id, DISPATCH_METHOD, {comI4(40), comI4(2)}}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 42);

    // The module has to stay while the second object lives. Only after that one is released may
    // CoFreeUnusedLibraries unload it.
    byClassId->Release();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(comModuleIsLoaded()) << "one object is still alive";
    byProgId->Release();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(comModuleIsLoaded());
}

TEST_F(RegisteredCalc, InvokeConvertsChecksAndWritesBackArguments)
{
    ITestCalc* calc = createCalc();
    ASSERT_NE(calc, nullptr);

    // One call with its expected outcome. argErr counts in Invoke's reversed order: of two
    // arguments the first written has index 1 and the second index 0. The default ~0u means that
    // Invoke must leave the index untouched.
    struct Case {
        const char* what;
        Call call;
        HRESULT hr;
        const char* result;   // the result as text, or null for no check
        UINT argErr = ~0u;
    } cases[] = {
        {"text converted to a number", {kDispAdd, DISPATCH_METHOD, {comText("40"), comI4(2)}}, S_OK, "42"},
        {"method asked for as method or get", {kDispAdd, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {comI4(1), comI4(1)}}, S_OK, "2"},
        {"too many arguments", {kDispAdd, DISPATCH_METHOD, {comI4(1), comI4(2), comI4(3)}}, DISP_E_BADPARAMCOUNT, nullptr},
        {"a required argument missing", {kDispAdd, DISPATCH_METHOD, {comI4(1)}}, DISP_E_PARAMNOTFOUND, nullptr},
        {"not a number: index of the argument", {kDispAdd, DISPATCH_METHOD, {comText("abc"), comI4(1)}}, DISP_E_TYPEMISMATCH, nullptr, 1},
        {"second argument does not convert", {kDispAdd, DISPATCH_METHOD, {comI4(1), comText("x")}}, DISP_E_TYPEMISMATCH, nullptr, 0},
        {"optional argument left out", {kDispJoin, DISPATCH_METHOD, {comText("a")}}, S_OK, "a"},
        {"optional argument given", {kDispJoin, DISPATCH_METHOD, {comText("a"), comI4(7)}}, S_OK, "a7"},
        {"get of a method only", {kDispAdd, DISPATCH_PROPERTYGET, {comI4(1), comI4(1)}}, DISP_E_MEMBERNOTFOUND, nullptr},
        {"unknown member", {99, DISPATCH_METHOD, {}}, DISP_E_MEMBERNOTFOUND, nullptr},
        {"named argument to a method", {kDispAdd, DISPATCH_METHOD, {comI4(1), comI4(1)}, true}, DISP_E_NONAMEDARGS, nullptr},
        {"put without a value", {kDispName, DISPATCH_PROPERTYPUT, {}}, DISP_E_PARAMNOTFOUND, nullptr},
    };
    for (Case& c : cases) {
        Variant result;
        // Starts at a value no real index has, so an index written without need is noticed.
        UINT argErr = ~0u;
        EXPECT_EQ(invoke(calc, c.call, &result, nullptr, &argErr), c.hr) << c.what;
        if (c.result) {
            // The result is turned into text, which lets one column of the table hold both the
            // number 42 and the text "a7".
            Variant asText;
            ASSERT_EQ(VariantChangeType(&asText, &result, 0, VT_BSTR), S_OK) << c.what;
            EXPECT_EQ(bstrToUtf8(asText.bstrVal), c.result) << c.what;
        }
        EXPECT_EQ(argErr, c.argErr) << c.what;
        // The table owns the argument texts; this is why the loop takes each case by non-const
        // reference.
        clearAll(c.call.args);
    }

    // Properties: put as the named value (or the last argument), with indexes.
    std::vector<VARIANT> args = {comText("calc")};
    EXPECT_EQ(invoke(calc, {kDispName, DISPATCH_PROPERTYPUT, args, true}), S_OK);
    clearAll(args);
    Variant name;
    EXPECT_EQ(invoke(calc, {kDispName, DISPATCH_PROPERTYGET, {}}, &name), S_OK);
    EXPECT_EQ(name.vt, VT_BSTR);
    EXPECT_EQ(bstrToUtf8(name.bstrVal), "calc");
    // Index 2 first, then the value 9, which is the named one. The get that follows passes the
    // index alone.
    EXPECT_EQ(invoke(calc, {kDispItem, DISPATCH_PROPERTYPUT, {comI4(2), comI4(9)}, true}), S_OK);
    Variant item;
    EXPECT_EQ(invoke(calc, {kDispItem, DISPATCH_PROPERTYGET, {comI4(2)}}, &item), S_OK);
    EXPECT_EQ(item.lVal, 9);
    // Here the value is passed without a name: for a put the last argument is then taken as the
    // value. The text "True" is converted to a boolean.
    args = {comText("True")};
    EXPECT_EQ(invoke(calc, {kDispReady, DISPATCH_PROPERTYPUT, args}), S_OK);
    clearAll(args);
    Variant ready;
    EXPECT_EQ(invoke(calc, {kDispReady, DISPATCH_PROPERTYGET, {}}, &ready), S_OK);
    EXPECT_EQ(ready.vt, VT_BOOL) << "declared as a boolean, not a short";
    EXPECT_EQ(ready.boolVal, VARIANT_TRUE);

    // By reference: the caller's own slot, or a VARIANT converted and written back.
    LONG counter = 1;
    VARIANT ref{};
    // The type matches what the member wants, so it works on counter itself and the caller sees 2
    // without any copying back.
    ref.vt = VT_BYREF | VT_I4;
    ref.plVal = &counter;
    EXPECT_EQ(invoke(calc, {kDispIncrement, DISPATCH_METHOD, {ref}}), S_OK);
    EXPECT_EQ(counter, 2);
    // A short of 5 is converted to a long for the call and the result is written back, so the
    // variant changes its type as well as its value.
    Variant holder = Variant::ofI2(5);
    EXPECT_EQ(invoke(calc, {kDispIncrement, DISPATCH_METHOD, {byRef(&holder)}}), S_OK);
    EXPECT_EQ(holder.vt, VT_I4);
    EXPECT_EQ(holder.lVal, 6);
    // A reference to a BSTR cannot stand in for a reference to a number, and the only argument has
    // index 0.
    VARIANT wrongRef{};
    wrongRef.vt = VT_BYREF | VT_BSTR;
    BSTR none = nullptr;
    wrongRef.pbstrVal = &none;
    UINT argErr = ~0u;
    EXPECT_EQ(invoke(calc, {kDispIncrement, DISPATCH_METHOD, {wrongRef}}, nullptr, nullptr, &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
    // Both variants come back with the type of the other: the number lands in left and the text in
    // right.
    Variant left = Variant::ofText("left"), right = Variant::ofI4(7);
    EXPECT_EQ(invoke(calc, {kDispSwap, DISPATCH_METHOD, {byRef(&left), byRef(&right)}}), S_OK);
    EXPECT_EQ(left.vt, VT_I4);
    EXPECT_EQ(bstrToUtf8(right.bstrVal), "left");

    // Interface pointers: asked for the interface, given back as VT_UNKNOWN.
    ITestCalc* other = createCalc();
    Variant otherArg;
    otherArg.vt = VT_DISPATCH;
    otherArg.pdispVal = other;
    // otherArg releases its pointer when it is destroyed, so it needs a reference of its own next
    // to the one held by other.
    other->AddRef();
    Variant same;
    EXPECT_EQ(invoke(calc, {kDispPair, DISPATCH_METHOD, {otherArg, byRef(&same)}}), S_OK);
    ASSERT_EQ(same.vt, VT_UNKNOWN);
    EXPECT_EQ(same.punkVal, static_cast<IUnknown*>(other));
    // Drops the reference that the call handed back and empties the variant before it is used
    // again.
    same.clear();
    // An object without the ITestCalc interface. strangerArg takes over its first reference, so
    // nothing here releases it by hand.
    auto* stranger = new CountedObject();
    Variant strangerArg;
    strangerArg.vt = VT_DISPATCH;
    strangerArg.pdispVal = stranger;
    argErr = ~0u;
    EXPECT_EQ(invoke(calc, {kDispPair, DISPATCH_METHOD, {strangerArg, byRef(&same)}}, nullptr, nullptr, &argErr),
              DISP_E_TYPEMISMATCH);
    // The stranger is the first of two arguments, so it has index 1.
    EXPECT_EQ(argErr, 1u);
    // The failed request for the interface must not leave a reference behind.
    EXPECT_EQ(stranger->refs(), 1u);
    other->Release();

    calc->Release();
}

TEST_F(RegisteredCalc, AFailingMemberReportsItsErrorObject)
{
    ITestCalc* calc = createCalc();
    ASSERT_NE(calc, nullptr);

    // Through the interface: the error object is the thread's.
    EXPECT_EQ(calc->Fail(E_ACCESSDENIED), E_ACCESSDENIED);
    // A caller may trust the error object only if the object says that this interface fills it in:
    // S_OK for ITestCalc, S_FALSE for IDispatch.
    ISupportErrorInfo* support = nullptr;
    ASSERT_EQ(calc->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ITestCalc), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    support->Release();
    IErrorInfo* info = nullptr;
    // Taking the error object moves it to the caller, who has to release it. The second call
    // further down finds the thread without one and sets the pointer to null.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    Bstr description, source;
    GUID guid{};
    info->GetDescription(description.out());
    info->GetSource(source.out());
    info->GetGUID(&guid);
    EXPECT_EQ(description.utf8(), "failed on purpose");
    EXPECT_EQ(source.utf8(), "QanTest.Calc");
    EXPECT_EQ(guid, IID_ITestCalc);
    info->Release();
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE) << "taking the error object leaves none";
    EXPECT_EQ(info, nullptr);

    // By name: DISP_E_EXCEPTION with the record filled from it.
    EXCEPINFO exception{};
    // The member's own code is no longer the return value; it moves into scode, next to the
    // description and source.
    EXPECT_EQ(invoke(calc, {kDispFail, DISPATCH_METHOD, {comI4(E_ACCESSDENIED)}}, nullptr, &exception),
              DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, E_ACCESSDENIED);
    EXPECT_EQ(bstrToUtf8(exception.bstrDescription), "failed on purpose");
    EXPECT_EQ(bstrToUtf8(exception.bstrSource), "QanTest.Calc");
    // The strings of the record belong to the caller. SysFreeString accepts null, so the help file
    // can be freed without looking at it.
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrHelpFile);
    // Without a record the member's own result, and the error object stays.
    EXPECT_EQ(invoke(calc, {kDispFail, DISPATCH_METHOD, {comI4(E_INVALIDARG)}}), E_INVALIDARG);
    // The error object is taken here so that it does not stay behind on the thread.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    info->Release();

    calc->Release();
}

TEST_F(RegisteredCalc, AggregatesOnlyWhenIUnknownIsAskedFor)
{
    auto* outer = new CountedObject();
    void* object = nullptr;
    // With an outer object only IUnknown may be asked for, because the creator needs the inner
    // object's own IUnknown to control its life. Any other interface is refused and the pointer is
    // null.
    EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, outer, CLSCTX_INPROC_SERVER, IID_ITestCalc, &object),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);

    IUnknown* inner = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TestCalc, outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&inner)),
              S_OK);
    ITestCalc* calc = nullptr;
    // Asked through its own IUnknown, the inner object answers for itself, but the interface it
    // returns counts on the outer object: 1 becomes 2.
    ASSERT_EQ(inner->QueryInterface(IID_ITestCalc, reinterpret_cast<void**>(&calc)), S_OK);
    EXPECT_EQ(outer->refs(), 2u) << "the inner object's interfaces count on the outer one";
    IDispatch* dispatch = nullptr;
    // Asked through calc, the request goes to the outer object, which answers with its own
    // IDispatch and not with the calculator's.
    ASSERT_EQ(calc->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    EXPECT_EQ(dispatch, static_cast<IDispatch*>(outer)) << "and ask it for interfaces";
    dispatch->Release();
    calc->Release();
    EXPECT_EQ(outer->refs(), 1u);
    // The outer object goes last: the interfaces released above counted on it, and the inner
    // object was created inside it.
    inner->Release();
    outer->Release();
}

TEST_F(RegisteredCalc, ActivatesOnThisMachineOnlyAndRecordsTheSecurityAskedFor)
{
    const std::string host = computerName();
    std::u16string upperHost;
    // Only the letters a to z are raised, by 32 each. The upper-case name shows that the host is
    // compared without regard to case.
    for (char c : host)
        upperHost += static_cast<char16_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
    // The local activations succeed with these settings; what the test checks is that they are
    // recorded as given.
    COAUTHINFO auth{RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CONNECT,
                    RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE};
    struct Case {
        std::u16string machine;
        HRESULT hr;
    } cases[] = {
        {u"", S_OK}, {u"LocalHost", S_OK}, {upperHost, S_OK}, {u"127.0.0.1", S_OK}, {u"::1", S_OK},
        {u"fileserver.example.com", RPC_E_SERVER_UNAVAILABLE}, {u"10.1.2.3", RPC_E_SERVER_UNAVAILABLE},
    };
    for (Case& c : cases) {
        const std::string machine = toUtf8(c.machine);
        // The server name is a pointer to writable text, so the loop takes each case by non-const
        // reference.
        COSERVERINFO server{0, c.machine.data(), &auth, 0};
        // One interface the object has and one it lacks. A successful activation therefore reports
        // CO_S_NOTALLINTERFACES, with S_OK for the first entry and E_NOINTERFACE for the second; a
        // machine out of reach gives its error to both.
        MULTI_QI wanted[2] = {{&IID_ITestCalc, nullptr, 0}, {&IID_IClassFactory, nullptr, 0}};
        const HRESULT expected = c.hr == S_OK ? CO_S_NOTALLINTERFACES : c.hr;
        EXPECT_EQ(CoCreateInstanceEx(CLSID_TestCalc, nullptr, CLSCTX_REMOTE_SERVER, &server, 2, wanted), expected)
            << machine;
        EXPECT_EQ(wanted[0].hr, c.hr) << machine;
        EXPECT_EQ(wanted[1].hr, c.hr == S_OK ? E_NOINTERFACE : c.hr) << machine;
        EXPECT_EQ(wanted[1].pItf, nullptr) << machine;
        if (wanted[0].pItf)
            wanted[0].pItf->Release();
        // The record is checked for refused machines too, so it is written whether or not the
        // activation succeeds.
        const ActivationRecord record = lastActivation();
        EXPECT_EQ(record.serverName, machine);
        EXPECT_TRUE(record.authInfoGiven);
        EXPECT_EQ(record.authInfo.dwAuthnLevel, RPC_C_AUTHN_LEVEL_CONNECT);
        EXPECT_EQ(record.authInfo.dwImpersonationLevel, RPC_C_IMP_LEVEL_IMPERSONATE);
    }
}

TEST_F(RegisteredCalc, ReportsMissingClassesModulesAndEntryPoints)
{
    const CLSID unknown = guidLiteral("{00000000-0000-0000-0000-0000000000BB}");
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_ALL, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    // The class is registered as an in-process server, which does not serve a request for an
    // in-process handler.
    EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_INPROC_HANDLER, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);

    const std::string key = "CLSID\\" + guidToString(unknown) + "\\InprocServer32";
    ASSERT_EQ(regWriteText(HKEY_CLASSES_ROOT, key.c_str(), nullptr, moduleFolder() + "/libQanNoSuchModule.so"), 0u);
    // 0x8007007E is Win32 error 126, module not found, in the form of an HRESULT.
    EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_ALL, IID_IUnknown, &object), hresult(0x8007007E));
    // This module can be loaded but serves no classes, which is a different error from a file that
    // is missing.
    ASSERT_EQ(regWriteText(HKEY_CLASSES_ROOT, key.c_str(), nullptr, "QanTestModule"), 0u);
    EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_ALL, IID_IUnknown, &object), CO_E_ERRORINDLL);
    EXPECT_EQ(object, nullptr);
    // Removes the made-up class again, so that the registry does not keep it.
    regDeleteTree(HKEY_CLASSES_ROOT, ("CLSID\\" + guidToString(unknown)).c_str());

    CLSID clsid{};
    // A ProgID has to name a key with a CLSID below it. The empty name and a path into the CLSID
    // branch are refused like an unknown name.
    for (const char16_t* progId : {u"QanTest.Nothing", u"", u"CLSID\\{6B1D6B52-2B8E-4C8F-9E0A-7A1C3F0D4E21}"})
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), CO_E_CLASSSTRING) << toUtf8(progId);
    // The last group has 11 digits instead of 12, so the text is no valid id.
    EXPECT_EQ(CLSIDFromString(u"{6B1D6B52-2B8E-4C8F-9E0A-7A1C3F0D4E2}", &clsid), CO_E_CLASSSTRING);
}

// Activation keeps what it found for a class; each change below must show at
// the very next activation.
TEST_F(RegisteredCalc, FollowsItsRegistrationAndModuleAtOnceAfterAFirstActivation)
{
    const std::string key = "CLSID\\" + guidToString(CLSID_TestCalc) + "\\InprocServer32";
    // Kept for the later step that moves the class back to its real module.
    const std::string path = regReadText(HKEY_CLASSES_ROOT, key.c_str(), nullptr).value_or("");
    ASSERT_FALSE(path.empty());
    // The first activation fills in what is kept for the class; without it the steps would have
    // nothing stale to run into.
    ITestCalc* first = createCalc();
    ASSERT_NE(first, nullptr);
    first->Release();

    const auto moveTo = [&key](const std::string& module) {
        ASSERT_EQ(regWriteText(HKEY_CLASSES_ROOT, key.c_str(), nullptr, module), 0u);
    };
    // The steps run in order and each starts from the state the one before left. The last two end
    // with the class registered and pointing at its own module, so the order must not be changed
    // lightly.
    struct Step {
        const char* what;
        std::function<void()> change;
        HRESULT hr;
    } steps[] = {
        {"unregistered", [] { ASSERT_EQ(runRegistrationEntry("DllUnregisterServer"), S_OK); }, REGDB_E_CLASSNOTREG},
        {"registered again", [] { ASSERT_EQ(runRegistrationEntry("DllRegisterServer"), S_OK); }, S_OK},
        {"moved to a missing module", [&] { moveTo(moduleFolder() + "/libQanNoSuchModule.so"); }, hresult(0x8007007E)},
        {"moved to a module serving no class", [&] { moveTo("QanTestModule"); }, CO_E_ERRORINDLL},
        {"moved back", [&] { moveTo(path); }, S_OK},
        {"its module unloaded", [] {
             // The module can go only because each object of the earlier steps has been released.
             CoFreeUnusedLibraries();
             ASSERT_FALSE(comModuleIsLoaded());
         }, S_OK},
    };
    for (const Step& step : steps) {
        step.change();
        void* object = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCalc, &object), step.hr)
            << step.what;
        if (object) {
            // Calling the object shows that it comes from a module that is loaded now, and not
            // from an address kept from before.
            LONG sum = 0;
            EXPECT_EQ(static_cast<ITestCalc*>(object)->Add(2, 3, &sum), S_OK) << step.what;
            EXPECT_EQ(sum, 5) << step.what;
            static_cast<ITestCalc*>(object)->Release();
        }
    }
}

// Runs only as the other process of SeesAnotherProcessUnregisterIt.
TEST(ComRegistrationPeer, UnregistersWhenStarted)
{
    const char* home = std::getenv("QAN_COM_TEST_PEER_HOME");
    // In a normal run the variable is not set and the test skips itself, so it does not unregister
    // the class for the others.
    if (!home)
        GTEST_SKIP() << "runs as a second process only";
    // Points this process at the data folder of the one that started it, so both work on the same
    // registry. It has to happen before the registration entry is run.
    setenv("QAN_HOME", home, 1);
    EXPECT_EQ(runRegistrationEntry("DllUnregisterServer"), S_OK);
}

// A change written by another process is not counted in this one: what
// activation keeps for a class lapses after a moment, so it is seen then.
TEST_F(RegisteredCalc, SeesAnotherProcessUnregisterIt)
{
    ITestCalc* first = createCalc();
    ASSERT_NE(first, nullptr);
    first->Release();

    // The child inherits the environment, so this is how it learns the folder. The variable is
    // removed right after the start and before the first check, so a failed ASSERT cannot leave it
    // set.
    setenv("QAN_COM_TEST_PEER_HOME", qantest::dataHome().c_str(), 1);
    Process peer;
    // Starts this same test program; the filter limits it to the one test meant for the second
    // process.
    const DWORD started = peer.start({moduleFileName(ModuleHandle{}), "--gtest_filter=ComRegistrationPeer.*"});
    unsetenv("QAN_COM_TEST_PEER_HOME");
    ASSERT_EQ(started, 0u);
    ASSERT_TRUE(peer.wait(60000));
    // A failed expectation in the child ends it with a code other than 0, so a failed
    // unregistration is reported here.
    ASSERT_EQ(peer.exitCode(), 0u);

    HRESULT hr = S_OK;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Until what is kept lapses, activation may still succeed, so any object is released and the
    // request repeated every 50 ms. The limit of 20 seconds keeps the test from hanging;
    // steady_clock is not affected by changes to the system time.
    while (hr != REGDB_E_CLASSNOTREG && std::chrono::steady_clock::now() < giveUp) {
        void* object = nullptr;
        hr = CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCalc, &object);
        if (object)
            static_cast<ITestCalc*>(object)->Release();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
}

TEST(ErrorInfo, TheThreadKeepsOneErrorObjectUntilItIsTaken)
{
    // reportError hands back the code it was given, so a member can report and return in one
    // statement.
    EXPECT_EQ(reportError(IID_IDispatch, "first", "one", E_FAIL), E_FAIL);
    EXPECT_EQ(reportError(IID_IDispatch, "second", "two", E_ABORT), E_ABORT);
    IErrorInfo* info = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    Bstr source;
    info->GetSource(source.out());
    EXPECT_EQ(source.utf8(), "second") << "a new error object replaces the old one";
    // Handed back, it is the thread's again; cleared with null.
    EXPECT_EQ(SetErrorInfo(0, info), S_OK);
    // The thread holds a reference of its own after SetErrorInfo, so the one taken above is
    // released here.
    info->Release();
    EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);
    // Setting null has dropped the thread's error object, so there is nothing left to take.
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
}

} // namespace
