// Classes served by a program: activation starts the program of
// LocalServer32 with /Embedding, or reaches the one running, and creates its
// objects across the process boundary; a class object this process
// registers is the factory itself.
#include "platform/com.h"
#include "platform/registry.h"
#include "platform/rot.h"
#include "platform/tests/counted_object.h"
#include "platform/variant.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace classobject_test {

using namespace plat;

// Each class has one role. The last two never get a LocalServer32 key here, so activating them
// without a registered class object has to report REGDB_E_CLASSNOTREG.
constexpr CLSID kServedClass = guidLiteral("{5E0C4A71-2B9D-4F36-8C15-7A3E9D0B6C21}");
constexpr CLSID kMissingProgramClass = guidLiteral("{5E0C4A71-2B9D-4F36-8C15-7A3E9D0B6C22}");
constexpr CLSID kOwnClass = guidLiteral("{5E0C4A71-2B9D-4F36-8C15-7A3E9D0B6C23}");
constexpr CLSID kUnregisteredClass = guidLiteral("{5E0C4A71-2B9D-4F36-8C15-7A3E9D0B6C24}");

// Writes the command as the default value of the class's LocalServer32 key, which the null value
// name selects. A failed ASSERT leaves only this helper; the calling test goes on.
void registerProgram(const CLSID& clsid, const std::string& command)
{
    const std::string key = "CLSID\\" + guidToString(clsid) + "\\LocalServer32";
    ASSERT_EQ(regWriteText(HKEY_CLASSES_ROOT, key.c_str(), nullptr, command), 0u);
}

// A member of a dispatch object called by name without arguments but one.
HRESULT call(IDispatch* object, const char16_t* name, Variant* result, const VARIANT* argument = nullptr)
{
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    // The name is turned into an id first, as a script does it, and an unknown name ends the call
    // with the error of the lookup.
    if (const HRESULT hr = object->GetIDsOfNames(GUID_NULL, names, 1, 0, &id); FAILED(hr))
        return hr;
    VARIANT args[1];
    DISPPARAMS params{};
    if (argument) {
        // A plain copy of the structure: any string or pointer in it still belongs to the caller
        // and must not be cleared here.
        args[0] = *argument;
        params = {args, nullptr, 1, 0};
    }
    // Whether there is an argument decides the kind of call: Echo goes out as a method,
    // LiveChildren as a property get.
    const WORD kind = argument ? DISPATCH_METHOD : DISPATCH_PROPERTYGET;
    return object->Invoke(id, GUID_NULL, 0, kind, &params, result, nullptr, nullptr);
}

TEST(ServedClass, ActivationStartsTheProgramOnceAndItsObjectsAnswerFromThere)
{
    // The path is quoted so that a space in it does not split the command. The class id goes along
    // as an argument of the program.
    registerProgram(kServedClass, "\"" QAN_ROT_PEER "\" factory " + guidToString(kServedClass));
    IDispatch* first = nullptr;
    ASSERT_EQ(CoCreateInstance(kServedClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&first)),
              S_OK);
    Variant value;
    value.vt = VT_I4;
    value.lVal = 42;
    Variant echoed;
    ASSERT_EQ(call(first, u"Echo", &echoed, &value), S_OK);
    EXPECT_EQ(echoed.vt, VT_I4);
    EXPECT_EQ(echoed.lVal, 42);

    // The second object comes from the same running program: it counts both.
    IDispatch* second = nullptr;
    ASSERT_EQ(CoCreateInstance(kServedClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&second)),
              S_OK);
    Variant live;
    // A program started anew for the second object would count only 1.
    ASSERT_EQ(call(second, u"LiveChildren", &live), S_OK);
    EXPECT_EQ(live.lVal, 2);
    // Its other interfaces stay in the program; no aggregation across processes.
    IUnknown* outer = first;
    IUnknown* inner = nullptr;
    // The outer object is only offered here. The call is refused, so inner gets no object that
    // would need a release.
    EXPECT_EQ(CoCreateInstance(kServedClass, outer, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&inner)),
              CLASS_E_NOAGGREGATION);
    // Both objects have to go before the wait below, since the program ends only with its last
    // one.
    first->Release();
    second->Release();

    // With its last object gone the program ends and its registration with it.
    IUnknown* found = nullptr;
    // The running class object is looked up under this name: the words "class object", a space and
    // the class id in braces.
    const std::u16string name = u"class object " + toUtf16(guidToString(kServedClass));
    HRESULT hr = S_OK;
    // The program needs time to end, so the name is asked for up to 200 times, 50 ms apart, about
    // ten seconds at most. A found object is released at once, so that the probe itself keeps no
    // reference.
    for (int i = 0; i < 200 && hr == S_OK; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        found = nullptr;
        hr = getRunningObject(name.c_str(), &found);
        if (found)
            found->Release();
    }
    EXPECT_EQ(hr, MK_E_UNAVAILABLE);
}

TEST(ServedClass, AClassObjectOfThisProcessIsTheFactoryItselfUntilRevoked)
{
    // A factory that lives on the stack of the test. Its reference counts are constants and
    // nothing deletes it, so it has to be revoked before the test returns. The made counter shows
    // whether activation came through here.
    struct Factory final : IClassFactory {
        int made = 0;
        HRESULT QueryInterface(REFIID iid, void** object) override
        {
            // The comma expression clears the caller's pointer and then returns the error.
            if (iid != IID_IUnknown && iid != IID_IClassFactory)
                return *object = nullptr, E_NOINTERFACE;
            *object = this;
            return S_OK;
        }
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
        HRESULT CreateInstance(IUnknown*, REFIID iid, void** object) override
        {
            ++made;
            // The new object starts with one reference, held here. QueryInterface adds the
            // caller's and Release drops this one, so an object that lacks the interface is
            // destroyed at once.
            auto* o = new plattest::CountedObject();
            const HRESULT hr = o->QueryInterface(iid, object);
            o->Release();
            return hr;
        }
        HRESULT LockServer(BOOL) override { return S_OK; }
    } factory;
    DWORD cookie = 0;
    // Registering without a class object is refused.
    EXPECT_EQ(CoRegisterClassObject(kOwnClass, nullptr, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              E_INVALIDARG);
    ASSERT_EQ(CoRegisterClassObject(kOwnClass, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    IUnknown* object = nullptr;
    ASSERT_EQ(CoCreateInstance(kOwnClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    // One call on this very factory shows that the object was made in this process.
    EXPECT_EQ(factory.made, 1);
    object->Release();
    ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
    // No program is registered for this class, so once the class object is revoked nothing is left
    // to activate.
    EXPECT_EQ(CoCreateInstance(kOwnClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
}

TEST(ServedClass, ReportsAClassWithoutAProgramAndAProgramThatCannotStart)
{
    registerProgram(kMissingProgramClass, "\"/nonexistent/qan-no-such-server\" /x");
    // The last row asks for the class in process only. Its LocalServer32 entry does not count
    // there, so it reports an unregistered class and not a program that failed to start.
    struct Case {
        const char* what;
        CLSID clsid;
        DWORD context;
        HRESULT expected;
    } cases[] = {
        {"no registration at all", kUnregisteredClass, CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
        {"a program that is not there", kMissingProgramClass, CLSCTX_LOCAL_SERVER, CO_E_SERVER_EXEC_FAILURE},
        {"a program asked for in process only", kMissingProgramClass, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
    };
    for (const Case& c : cases) {
        // A value that is neither null nor a real object: it is never used, and finding null
        // afterwards proves that a failed activation clears the pointer.
        IUnknown* object = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, c.context, IID_IUnknown, reinterpret_cast<void**>(&object)),
                  c.expected)
            << c.what;
        EXPECT_EQ(object, nullptr) << c.what;
    }
}

} // namespace classobject_test
