// The viewer's automation object in this process: member ids by position,
// the capture settings and their hand-over to the engine manager, the
// error texts, the profile-server and forms registrations, the held object
// list of a later repository document, and calls carried to another thread.

#include "viewer/automation/oleauto.h"

#include "platform/dispatchdriver.h"
#include "platform/slot.h"
#include "platform/utf16.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace viewer::automation;

// The order is what counts here: a member's id is its index plus one, so a name put in or taken
// out in the middle shifts the id of each one after it, and clients that kept a number would reach
// another member.
const char* const kMembers[] = {
    "ThumbnailRows", "LargeThumbnails", "ThumbnailsShowing", "GetErrorString", "GethWnd", "CreateDocument",
    "GetLastErrorNumber", "CreateCommentFile", "CreateFileNameParser", "RegisterProfileServer",
    "UnregisterProfileServer", "GetMenuManager", "CreateDBDocument", "AsyncCreateDBDocument", "UnloadDBDocuments",
    "Scan", "ScnGetFileName", "ScnSetFileName", "ScnGetDeviceID", "ScnSetDeviceID", "ScnGetNumPages",
    "ScnSetNumPages", "ScnGetFileNameIncMode", "ScnSetFileNameIncMode", "ScnGetFileType", "ScnSetFileType",
    "ScnGetNumFileTypes", "ScnGetEnumFileType", "ScnGetEnumFileTypeTitle", "ScnGetNumDevices", "ScnGetDeviceTitle",
    "ScnSetupDevice", "ScnGetNewDocFlag", "ScnSetNewDocFlag", "ScnGetSingleFileFlag", "ScnSetSingleFileFlag",
    "ScnGetAppendFileFlag", "ScnSetAppendFileFlag", "ScnGetDetectBatchesFlag", "ScnSetDetectBatchesFlag",
    "ScnGetStopOnBatchFlag", "ScnSetStopOnBatchFlag", "ScnExecute", "EnableMessageBoxes", "OvTLSetDefFileName",
    "CreateHiddenDocument", "HookForms"};
// Ties the table's length to the count that bounds the id test's loop, so that loop can't read
// past the table. It checks the length alone; the order is checked by the test.
static_assert(std::size(kMembers) == kViewerAutomationMembers);

// Builds an argument list in the order written, as the comma fold pushes from left to right. The
// values are moved, not copied as an initializer list would do, so a named variant passed here is
// left moved from.
template <class... V>
std::vector<plat::Variant> args(V&&... values)
{
    std::vector<plat::Variant> list;
    (list.push_back(std::move(values)), ...);
    return list;
}

// Wraps an object as an argument. The variant holds a reference of its own, hence the AddRef: a
// Counted at 1 stands at 2 while the argument lives and drops back when the variant goes. A null
// pointer still gives a VT_DISPATCH variant, one that names no object.
plat::Variant object(plat::IDispatch* p)
{
    plat::Variant v;
    v.vt = plat::VT_DISPATCH;
    v.pdispVal = p;
    if (p)
        p->AddRef();
    return v;
}

// A driver that calls by name.
struct Viewer : plat::DispatchDriver {
    // Each Viewer makes an automation object of its own, and the true hands its reference to the
    // driver. The host, by contrast, is shared by them all.
    Viewer() : plat::DispatchDriver(createViewerAutomation(), true) {}
    // Looks the name up anew on each call, so a test goes through both the name lookup and the
    // call by id, as a late-bound client does.
    plat::Variant call(const char* name, std::vector<plat::Variant> arguments = {})
    {
        return Invoke(IdOfName(name), std::move(arguments));
    }
    bool yes(const char* name, std::vector<plat::Variant> arguments = {})
    {
        return InvokeBool(IdOfName(name), std::move(arguments));
    }
    std::int32_t number(const char* name, std::vector<plat::Variant> arguments = {})
    {
        return InvokeLong(IdOfName(name), std::move(arguments));
    }
    // The marker keeps a result of another type apart from an empty text, which several tests
    // expect as a valid answer.
    std::string text(const char* name, std::vector<plat::Variant> arguments = {})
    {
        plat::Variant v = call(name, std::move(arguments));
        return v.vt == plat::VT_BSTR ? plat::bstrToUtf8(v.bstrVal) : std::string("<not a text>");
    }
};

// An object that only counts its references.
struct Counted final : plat::IDispatch {
    // Starts at 1 for the test that declares the object. Atomic because the thread test calls
    // through to an object of this type from a second thread.
    std::atomic<plat::ULONG> refs{1};
    plat::HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = this;
        AddRef();
        return plat::S_OK;
    }
    plat::ULONG AddRef() override { return ++refs; }
    // Reaching zero deletes nothing, so a Counted can be a local variable and its count can still
    // be read after the others have let go.
    plat::ULONG Release() override { return --refs; }
    plat::HRESULT GetTypeInfoCount(plat::UINT* n) override
    {
        *n = 0;
        return plat::S_OK;
    }
    plat::HRESULT GetTypeInfo(plat::UINT, plat::LCID, plat::ITypeInfo**) override { return plat::E_NOTIMPL; }
    // Gives id 1 for whatever name is asked and fills in just the first entry, which is enough for
    // a lookup of a single name.
    plat::HRESULT GetIDsOfNames(REFIID, plat::LPOLESTR*, plat::UINT, plat::LCID, plat::DISPID* ids) override
    {
        *ids = 1;
        return plat::S_OK;
    }
    // Answers whatever member is called with the number 7, which the thread test looks for. A
    // caller that wants no result may pass null, so the pointer is tested first.
    plat::HRESULT Invoke(plat::DISPID, REFIID, plat::LCID, plat::WORD, plat::DISPPARAMS*, plat::VARIANT* result,
                         plat::EXCEPINFO*, plat::UINT*) override
    {
        if (result) {
            result->vt = plat::VT_I4;
            result->lVal = 7;
        }
        return plat::S_OK;
    }
};

class AutomationTest : public ::testing::Test {
protected:
    // The host and the forms registration outlive a single test. The host's functions refer to
    // local variables of the test body, so they are dropped here before another test could call
    // into them.
    void TearDown() override
    {
        setViewerAutomationHost({});
        resetFormsRegistration();
    }
};

TEST_F(AutomationTest, EachMemberIsNumberedByItsPosition)
{
    Viewer viewer;
    for (int i = 0; i < kViewerAutomationMembers; ++i)
        EXPECT_EQ(viewer.IdOfName(kMembers[i]), i + 1) << kMembers[i];
    // Lookup ignores case: ScnGetNumPages is at index 20 in the table, so its lower-case spelling
    // gives 21.
    EXPECT_EQ(viewer.IdOfName("scngetnumpages"), 21);
    EXPECT_EQ(viewer.IdOfName("NoSuchMember"), plat::DISPID_UNKNOWN);
}

TEST_F(AutomationTest, CaptureSettingsStartEmptyAndKeepOnlyValidValues)
{
    Viewer viewer;
    EXPECT_EQ(viewer.number("ScnGetNumPages"), 0);
    EXPECT_EQ(viewer.text("ScnGetFileName"), "");
    EXPECT_EQ(viewer.number("GetLastErrorNumber"), 0);

    // The rows run in order on one object, so a refused value must leave what an earlier row
    // stored: mode 2 is taken, then 3 and -1 are refused and the getter still gives 2. A page
    // count of 0 is accepted but stored as -1, although a fresh object reads 0.
    const struct {
        const char* set;
        plat::SHORT value;
        bool accepted;
        const char* get;
        plat::SHORT stored;
    } cases[] = {
        {"ScnSetNumPages", 0, true, "ScnGetNumPages", -1},
        {"ScnSetNumPages", 4, true, "ScnGetNumPages", 4},
        {"ScnSetFileNameIncMode", 2, true, "ScnGetFileNameIncMode", 2},
        {"ScnSetFileNameIncMode", 3, false, "ScnGetFileNameIncMode", 2},
        {"ScnSetFileNameIncMode", -1, false, "ScnGetFileNameIncMode", 2},
        {"ScnSetDeviceID", -5, true, "ScnGetDeviceID", -5},
        {"ScnSetFileType", 0, false, "ScnGetFileType", 0},
        {"ScnSetFileType", 11, true, "ScnGetFileType", 11},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(viewer.yes(c.set, args(plat::Variant::ofI2(c.value))), c.accepted) << c.set << c.value;
        EXPECT_EQ(viewer.number(c.get), c.stored) << c.set << c.value;
    }
    for (const char* flag : {"NewDoc", "SingleFile", "AppendFile", "DetectBatches", "StopOnBatch"}) {
        const std::string set = std::string("ScnSet") + flag + "Flag", get = std::string("ScnGet") + flag + "Flag";
        viewer.call(set.c_str(), args(plat::Variant::ofBool(true)));
        EXPECT_TRUE(viewer.yes(get.c_str())) << flag;
    }
    // A fresh object has its own settings.
    Viewer other;
    EXPECT_FALSE(other.yes("ScnGetSingleFileFlag"));
}

TEST_F(AutomationTest, ACaptureHandsTheRecordOverAndKeepsTheStoredPageCount)
{
    std::vector<CaptureRequest> seen;
    std::vector<std::string> names;
    ViewerAutomationHost host;
    // Copies the record and resolves the name's slot id to text during the call, so the checks
    // further down don't depend on either lasting beyond it. The 1 returned is what makes
    // ScnExecute answer true.
    host.engineDo = [&](std::uint32_t code, std::intptr_t, void* data) -> std::intptr_t {
        EXPECT_EQ(code, 24003u);
        CaptureRequest r;
        std::memcpy(&r, data, sizeof r);
        seen.push_back(r);
        const char* name = plat::Slot<char>::fromId(r.fileName).get();
        names.push_back(name ? name : "<none>");
        return 1;
    };
    setViewerAutomationHost(host);
    Viewer viewer;
    EXPECT_FALSE(viewer.yes("ScnExecute"));   // no file name yet: the engines are not asked
    EXPECT_TRUE(seen.empty());

    ASSERT_TRUE(viewer.yes("ScnSetFileName", args(plat::Variant::ofText("/scans/in.tif"))));
    viewer.call("ScnSetNumPages", args(plat::Variant::ofI2(3)));
    viewer.call("ScnSetDetectBatchesFlag", args(plat::Variant::ofBool(true)));
    EXPECT_TRUE(viewer.yes("ScnExecute"));
    viewer.call("ScnSetStopOnBatchFlag", args(plat::Variant::ofBool(true)));
    EXPECT_TRUE(viewer.yes("ScnExecute"));

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].pages, -1);   // batches without a stop: every page
    EXPECT_EQ(seen[1].pages, 3);
    EXPECT_EQ(seen[0].handedOver, 1);
    EXPECT_EQ(seen[0].detectBatches, 1);
    EXPECT_NE(seen[0].notification, 0u);
    EXPECT_EQ(names, (std::vector<std::string>{"/scans/in.tif", "/scans/in.tif"}));
    // The -1 of the first capture went into the record alone. The setting stayed at 3, which is
    // why the second capture, with the stop flag on, could send 3.
    EXPECT_EQ(viewer.number("ScnGetNumPages"), 3);
}

TEST_F(AutomationTest, CaptureFileTypesComeFromTheCapturingEngine)
{
    ViewerAutomationHost host;
    // Plays the engine manager in steps: the first query names engine 2, and the next two answer
    // only for that engine, with the number of types and then the table.
    host.engineGet = [](std::uint32_t code, std::intptr_t value, void* data) -> std::intptr_t {
        if (code == 1004)
            return value == 1001 ? 2 : 0;   // engine 2 captures
        if (code == 4001)
            return value == 2 ? 2 : 0;
        if (code == 4002 && value == 2) {
            auto* table = static_cast<unsigned char*>(data);
            const std::int32_t codes[] = {5, 9};
            const char* titles[] = {"TIFF G4", "PDF"};
            // Entries are 112 bytes apart, with the code in the first 4 bytes and the zero-ended
            // title from byte 9. Entry 1 thus has its code at 112 and its title at 121.
            for (int i = 0; i < 2; ++i) {
                std::memcpy(table + 112 * i, &codes[i], 4);
                std::strcpy(reinterpret_cast<char*>(table + 112 * i + 9), titles[i]);
            }
            return 1;
        }
        return 0;
    };
    setViewerAutomationHost(host);
    Viewer viewer;
    EXPECT_EQ(viewer.number("ScnGetNumFileTypes"), 2);
    // Indexes count from zero, so 1 is the second type, code 9. Index 2 is one past the end and
    // gives 0, and a negative index gives an empty title.
    EXPECT_EQ(viewer.number("ScnGetEnumFileType", args(plat::Variant::ofI2(1))), 9);
    EXPECT_EQ(viewer.text("ScnGetEnumFileTypeTitle", args(plat::Variant::ofI2(0))), "TIFF G4");
    EXPECT_EQ(viewer.number("ScnGetEnumFileType", args(plat::Variant::ofI2(2))), 0);
    EXPECT_EQ(viewer.text("ScnGetEnumFileTypeTitle", args(plat::Variant::ofI2(-1))), "");
    EXPECT_FALSE(viewer.yes("ScnSetupDevice", args(plat::Variant::ofI2(0))));

    // The viewer made under the old host now finds no types: the object asks the host in place at
    // the time of the call and keeps no earlier answer.
    setViewerAutomationHost({});
    EXPECT_EQ(viewer.number("ScnGetNumFileTypes"), 0);
}

TEST_F(AutomationTest, ErrorTextsAndProfileServers)
{
    std::vector<plat::IDispatch*> servers;
    ViewerAutomationHost host;
    // Error 0 reads text 159, and 42 reads the text of its own number. For 9999 this returns an
    // empty text, and the viewer falls back to 160.
    host.loadString = [](plat::UINT id) -> std::string {
        return id == 159 ? "No error" : id == 160 ? "Unknown error" : id == 42 ? "Forty-two" : "";
    };
    // Holds one server at a time; a refusal here comes back to the client as false. The pointer is
    // kept without a reference, which will do as both objects outlive the list's use.
    host.registerProfileServer = [&](plat::IDispatch* s) {
        if (!servers.empty())
            return false;
        servers.push_back(s);
        return true;
    };
    host.profileServerCount = [&] { return servers.size(); };
    host.clearProfileServers = [&] { servers.clear(); };
    setViewerAutomationHost(host);
    Viewer viewer;
    EXPECT_EQ(viewer.text("GetErrorString", args(plat::Variant::ofI4(0))), "No error");
    EXPECT_EQ(viewer.text("GetErrorString", args(plat::Variant::ofI4(42))), "Forty-two");
    EXPECT_EQ(viewer.text("GetErrorString", args(plat::Variant::ofI4(9999))), "Unknown error");

    Counted a, b;
    EXPECT_TRUE(viewer.yes("RegisterProfileServer", args(object(&a))));
    EXPECT_FALSE(viewer.yes("RegisterProfileServer", args(object(&b))));
    // A null object is refused and the registration stays, whereas a real object succeeds even
    // when nothing is registered, as the last line shows.
    EXPECT_FALSE(viewer.yes("UnregisterProfileServer", args(object(nullptr))));
    EXPECT_EQ(servers.size(), 1u);
    // Any object ends the one registration.
    EXPECT_TRUE(viewer.yes("UnregisterProfileServer", args(object(&b))));
    EXPECT_TRUE(servers.empty());
    EXPECT_TRUE(viewer.yes("UnregisterProfileServer", args(object(&b))));
}

TEST_F(AutomationTest, FormsRegistrationsThatFindNoObjectLeaveNone)
{
    std::vector<std::int16_t> methods;
    ViewerAutomationHost host;
    host.setFormsApplication = [&](plat::IDispatch* driver, std::int16_t method) {
        EXPECT_EQ(driver, nullptr);
        methods.push_back(method);
    };
    setViewerAutomationHost(host);
    Viewer viewer;
    // An unregistration with nothing registered counts one, finds no object
    // for the empty name and ends with none.
    viewer.call("HookForms", args(plat::Variant::ofText(""), plat::Variant::ofI2(3)));
    EXPECT_EQ(formsRegistrationCount(), 0);
    viewer.call("HookForms", args(plat::Variant::ofText("No.Such.FormsApp"), plat::Variant::ofI2(3)));
    EXPECT_EQ(formsRegistrationCount(), 0);
    // Each of the two calls told the host once, with no driver and method -1; the 3 the client
    // passed is not handed on when no object is found.
    EXPECT_EQ(methods, (std::vector<std::int16_t>{-1, -1}));
}

TEST_F(AutomationTest, ALaterRepositoryDocumentHoldsItsListUntilItIsMade)
{
    std::vector<std::uint32_t> posted;
    std::vector<plat::IDispatch*> made;
    ViewerAutomationHost host;
    // The message carries 32 bits, too few for a pointer on a 64-bit system, so the list travels
    // as a slot id that the receiver turns back into the object.
    host.postToMainWindow = [&](plat::UINT message, std::uint32_t, std::uint32_t lParam) {
        EXPECT_EQ(message, kMsgAsyncRepositoryDocument);
        posted.push_back(lParam);
        return true;
    };
    host.createRepositoryDocument = [&](plat::IDispatch* list) -> plat::IDispatch* {
        made.push_back(list);
        return nullptr;
    };
    setViewerAutomationHost(host);
    Counted list;
    {
        // The viewer object ends with this block, so the reference counted afterwards belongs to
        // the pending list and not to the object that took the call.
        Viewer viewer;
        viewer.call("AsyncCreateDBDocument", args(object(&list)));
    }
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(made.empty());   // not before the message
    EXPECT_EQ(list.refs.load(), 2u);   // the client's and the viewer's
    plat::IDispatch* named = plat::Slot<plat::IDispatch>::fromId(posted[0]).get();
    ASSERT_EQ(named, &list);
    // Making the document ends the wait even though the host returns no document: the reference is
    // dropped, the list is no longer pending and its slot id resolves to nothing.
    runAsyncRepositoryDocument(named);
    EXPECT_EQ(made, (std::vector<plat::IDispatch*>{&list}));
    EXPECT_EQ(list.refs.load(), 1u);
    EXPECT_EQ(pendingRepositoryLists(), 0u);
    EXPECT_EQ(plat::Slot<plat::IDispatch>::fromId(posted[0]).get(), nullptr);
}

TEST_F(AutomationTest, CallsFromAnotherThreadRunWhereTheRunnerRunsThem)
{
    // The runner's thread stands for the user-interface thread.
    std::vector<std::thread::id> where;
    const std::thread::id here = std::this_thread::get_id();
    // Runs the call at once on whichever thread asks and notes that thread, so the record shows
    // that calls pass through the runner. The other thread writes it, and it is read only after
    // the join.
    ThreadRunner run = [&](const std::function<void()>& call) {
        where.push_back(std::this_thread::get_id());
        call();
        return true;
    };
    Counted inner;
    // The wrapper takes its own reference to the inner object, 1 to 2, and gives it back when it
    // is released itself.
    plat::IDispatch* wrapped = dispatchOnThread(&inner, run);
    EXPECT_EQ(inner.refs.load(), 2u);
    std::thread other([&] {
        // The false leaves the wrapper's reference with the test, which releases it after the
        // thread has ended.
        plat::DispatchDriver driver(wrapped, false);
        EXPECT_EQ(driver.InvokeLong(1), 7);
    });
    other.join();
    ASSERT_FALSE(where.empty());
    EXPECT_NE(where.front(), here);
    wrapped->Release();
    EXPECT_EQ(inner.refs.load(), 1u);
    // No object gives no wrapper, so a caller can still test the result for null.
    EXPECT_EQ(dispatchOnThread(nullptr, run), nullptr);
}

} // namespace
