/*
 * Checks that a connection point passes events to the sinks advised on it, and that a type library
 * writes its registry keys and takes them away again. A Source on the stack hands out its point,
 * the test advises Sinks there, and raise() calls their Invoke, which appends a line to a log they
 * share. That log shows the order of sinks and of arguments at once. Reference counts are compared
 * along the way, so Advise, Unadvise and Release have to balance. The registration test uses no
 * sinks and reads the keys back between registering and unregistering.
 */
#include "platform/connpoint.h"
#include "platform/registry.h"
#include "platform/typelib.h"
#include "platform/variant.h"
#include "platform/tests/counted_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace plat;

constexpr IID kEvents = guidLiteral("{6A1F0C10-3B2D-4E5F-9A8B-112233445566}");

// An object that offers one connection point.
class Source : public IConnectionPointContainer {
public:
    // Both pointers are to the Source itself while it is still being built; refs is declared
    // before point, so it already holds 1 when the point's constructor runs.
    Source() : point(kEvents, this, this) {}
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IConnectionPointContainer)
            return E_NOINTERFACE;
        *object = static_cast<IConnectionPointContainer*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    // Counts without deleting at zero, because the tests keep the Source on the stack.
    ULONG Release() override { return --refs; }
    HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** found) override
    {
        *found = nullptr;
        if (iid != kEvents)
            return CONNECT_E_NOCONNECTION;
        // The caller gets a counted pointer and must Release it; the point passes the count on, so
        // source.refs goes from 1 to 2.
        point.AddRef();
        *found = &point;
        return S_OK;
    }
    ULONG refs = 1;
    ConnectionPoint point;
};

// A sink that writes down each call: "name:dispid:arg,arg" with the
// arguments in the member's order.
class Sink : public plattest::CountedObject {
public:
    // The log is held by reference and must outlive the sink.
    Sink(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    HRESULT Invoke(DISPID id, REFIID, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   UINT*) override
    {
        std::string line = name_ + ":" + std::to_string(id) + ":";
        // DISPPARAMS holds arguments last first, so the walk goes down: with three, i runs 2, 1, 0
        // and a comma follows the first two. Testing before the decrement ends the loop at once
        // when cArgs is 0.
        for (UINT i = params->cArgs; i-- > 0;) {
            const VARIANT& v = params->rgvarg[i];
            line += v.vt == VT_BSTR ? bstrToUtf8(v.bstrVal) : v.vt == VT_I2 ? std::to_string(v.iVal) : "?";
            line += i ? "," : "";
        }
        if (locale != LOCALE_USER_DEFAULT || flags != DISPATCH_METHOD || result || params->cNamedArgs)
            line += " (bad call)";
        log_.push_back(line);
        // Leaves after logging, so this call still shows as heard.
        if (unadviseOnCall)
            unadviseOnCall->Unadvise(cookie);
        return fail ? E_FAIL : S_OK;
    }
    bool fail = false;
    IConnectionPoint* unadviseOnCall = nullptr;
    DWORD cookie = 0;

private:
    std::string name_;
    std::vector<std::string>& log_;
};

TEST(ConnectionPoints, EventsReachEverySinkInAdviseOrderWithArgumentsInTheirOrder)
{
    Source source;
    IConnectionPoint* point = nullptr;
    ASSERT_EQ(source.FindConnectionPoint(kEvents, &point), S_OK);
    IConnectionPoint* none = nullptr;
    EXPECT_EQ(source.FindConnectionPoint(IID_IDispatch, &none), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(source.refs, 2u);   // the point counts on its owner

    std::vector<std::string> log;
    auto* first = new Sink("first", log);
    auto* second = new Sink("second", log);
    auto* third = new Sink("third", log);
    first->fail = true;   // a failing sink does not stop the walk
    DWORD c1 = 0, c2 = 0, c3 = 0;
    ASSERT_EQ(point->Advise(first, &c1), S_OK);
    ASSERT_EQ(point->Advise(second, &c2), S_OK);
    ASSERT_EQ(point->Advise(third, &c3), S_OK);
    EXPECT_TRUE(c1 != 0 && c1 != c2 && c2 != c3 && c1 != c3);
    // One reference is the test's from new, the other the connection's.
    EXPECT_EQ(first->refs(), 2u);

    Variant args[] = {Variant::ofI2(7), Variant::ofText("hello"), Variant::ofI2(-1)};
    // raise() returns how many sinks were called, counting first although its Invoke returned
    // E_FAIL.
    EXPECT_EQ(source.point.raise(3, args, 3), 3u);
    EXPECT_EQ(log, (std::vector<std::string>{"first:3:7,hello,-1", "second:3:7,hello,-1", "third:3:7,hello,-1"}));
    EXPECT_EQ(bstrToUtf8(args[1].bstrVal), "hello");   // the caller's arguments are untouched

    // A sink that unadvises itself while called; the others still hear it.
    log.clear();
    second->unadviseOnCall = point;
    second->cookie = c2;
    // Still three, since second was reached before it left; the next raise finds two.
    EXPECT_EQ(source.point.raise(1), 3u);
    EXPECT_EQ(log, (std::vector<std::string>{"first:1:", "second:1:", "third:1:"}));
    log.clear();
    EXPECT_EQ(source.point.raise(1), 2u);
    EXPECT_EQ(log, (std::vector<std::string>{"first:1:", "third:1:"}));

    // second's cookie was spent by its own Unadvise inside the call.
    EXPECT_EQ(point->Unadvise(c2), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(c1), S_OK);
    EXPECT_EQ(first->refs(), 1u);
    EXPECT_EQ(source.point.sinkCount(), 1u);
    source.point.unadviseAll();
    EXPECT_EQ(third->refs(), 1u);
    for (Sink* s : {first, second, third})
        s->Release();
    point->Release();
    EXPECT_EQ(source.refs, 1u);
}

TEST(ConnectionPoints, RefusesSinksWithoutADispatchInterface)
{
    Source source;
    auto* plain = new plattest::CountedObject();
    plain->refuseDispatch();
    // Starts at a nonzero value so the check below shows that a refused Advise clears it.
    DWORD cookie = 5;
    EXPECT_EQ(source.point.Advise(plain, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(source.point.Advise(nullptr, &cookie), E_POINTER);
    EXPECT_EQ(plain->refs(), 1u);
    plain->Release();
    IID iid{};
    EXPECT_EQ(source.point.GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, kEvents);
}

TEST(TypeLibraryRegistration, WritesAndRemovesTheLibraryAndItsInterfaces)
{
    constexpr GUID lib = guidLiteral("{6A1F0C11-3B2D-4E5F-9A8B-112233445566}");
    const TypeLibraryInterface interfaces[] = {{kEvents, "_ITestEvents"}};
    const TypeLibraryRegistration reg{lib, "1.0", "Test Type Library", interfaces, 1};
    ASSERT_EQ(registerTypeLibrary("/opt/qan/bin/libQanTest.so", reg), S_OK);
    const std::string key = "TypeLib\\" + guidToString(lib) + "\\1.0";
    EXPECT_EQ(regReadText(HKEY_CLASSES_ROOT, key.c_str(), nullptr), "Test Type Library");
    EXPECT_EQ(regReadText(HKEY_CLASSES_ROOT, (key + "\\0\\win32").c_str(), nullptr), "/opt/qan/bin/libQanTest.so");
    // HELPDIR is the library's path without its file name.
    EXPECT_EQ(regReadText(HKEY_CLASSES_ROOT, (key + "\\HELPDIR").c_str(), nullptr), "/opt/qan/bin");
    const std::string itf = "Interface\\" + guidToString(kEvents);
    EXPECT_EQ(regReadText(HKEY_CLASSES_ROOT, itf.c_str(), nullptr), "_ITestEvents");
    EXPECT_EQ(regReadText(HKEY_CLASSES_ROOT, (itf + "\\TypeLib").c_str(), nullptr), guidToString(lib));
    EXPECT_EQ(regReadText(HKEY_CLASSES_ROOT, (itf + "\\TypeLib").c_str(), "Version"), "1.0");

    ASSERT_EQ(unregisterTypeLibrary(reg), S_OK);
    EXPECT_FALSE(regReadText(HKEY_CLASSES_ROOT, key.c_str(), nullptr));
    EXPECT_FALSE(regReadText(HKEY_CLASSES_ROOT, itf.c_str(), nullptr));
    RegistryKey gone;
    // The library's own key above the version must be gone too, as 1.0 was the one version written
    // here.
    EXPECT_NE(regOpenKey(HKEY_CLASSES_ROOT, ("TypeLib\\" + guidToString(lib)).c_str(), KEY_READ, &gone), 0u);
    EXPECT_EQ(unregisterTypeLibrary(reg), S_OK);   // already gone is no error
}

} // namespace
