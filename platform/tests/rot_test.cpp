#include "platform/bytearray.h"
#include "platform/process.h"
#include "platform/rot.h"
#include "platform/safearray.h"
#include "platform/tests/counted_object.h"
#include "platform/tests/fuzz/rotentry_input.h"
#include "platform/tests/fuzz/rotframes_input.h"
#include "platform/variant.h"
#include "platform/variantwire.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using plat::Bstr;
using plat::Variant;

// Class ids of the tests' active objects, one per test so that no test sees
// another's.
constexpr CLSID kLocalClass = plat::guidLiteral("{7D1C0001-3B1A-4C55-8E10-6A7E2B9C0D11}");
constexpr CLSID kCalledClass = plat::guidLiteral("{7D1C0002-3B1A-4C55-8E10-6A7E2B9C0D11}");
constexpr CLSID kKilledClass = plat::guidLiteral("{7D1C0003-3B1A-4C55-8E10-6A7E2B9C0D11}");
constexpr CLSID kHostileClass = plat::guidLiteral("{7D1C0004-3B1A-4C55-8E10-6A7E2B9C0D11}");
constexpr CLSID kReleasedClass = plat::guidLiteral("{7D1C0005-3B1A-4C55-8E10-6A7E2B9C0D11}");
constexpr CLSID kLateClass = plat::guidLiteral("{7D1C0006-3B1A-4C55-8E10-6A7E2B9C0D11}");
constexpr CLSID kSameTickClass = plat::guidLiteral("{7D1C0007-3B1A-4C55-8E10-6A7E2B9C0D11}");
constexpr CLSID kOtherUserClass = plat::guidLiteral("{7D1C0008-3B1A-4C55-8E10-6A7E2B9C0D11}");
constexpr CLSID kSweptClass = plat::guidLiteral("{7D1C0009-3B1A-4C55-8E10-6A7E2B9C0D11}");
constexpr CLSID kSweepingClass = plat::guidLiteral("{7D1C000A-3B1A-4C55-8E10-6A7E2B9C0D11}");
constexpr CLSID kStoppedClass = plat::guidLiteral("{7D1C000B-3B1A-4C55-8E10-6A7E2B9C0D11}");

// Starts the peer serving its object as the active object of the class (or,
// with "hold", holding a child of that object) and waits until it has. A
// peer the test stops runs in a process group of its own: see
// AStoppedProcessIsPassedOverAndFoundOnceItRunsAgain.
plat::Process startPeer(const CLSID& clsid, const char* what = "serve", bool ownGroup = false)
{
    const std::string ready = (qantest::freshFolder() / "ready").string();
    plat::Process p;
    EXPECT_EQ(p.start({QAN_ROT_PEER, what, plat::guidToString(clsid), ready}, nullptr, false, ownGroup), 0u);
    for (int i = 0; i < 1000 && !fs::exists(ready); ++i)
        if (p.wait(10))
            break;
    EXPECT_TRUE(fs::exists(ready)) << "the peer did not " << what;
    return p;
}

// The active object of the class as IDispatch, or null.
IDispatch* activeDispatch(const CLSID& clsid)
{
    IUnknown* unknown = nullptr;
    if (FAILED(GetActiveObject(clsid, nullptr, &unknown)))
        return nullptr;
    IDispatch* dispatch = nullptr;
    unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    unknown->Release();
    return dispatch;
}

struct RotCall {
    HRESULT hr = S_OK;
    Variant result;
    EXCEPINFO exception{};
    UINT argumentError = 0;
    ~RotCall()
    {
        plat::SysFreeString(exception.bstrSource);
        plat::SysFreeString(exception.bstrDescription);
        plat::SysFreeString(exception.bstrHelpFile);
    }
};

// Calls the member by name with the arguments given last first.
void call(RotCall& c, IDispatch* object, const char16_t* name, std::vector<VARIANT> lastFirst = {},
          WORD flags = plat::DISPATCH_METHOD)
{
    std::u16string text(name);
    LPOLESTR names[] = {text.data()};
    DISPID id = 0;
    c.hr = object->GetIDsOfNames(plat::GUID_NULL, names, 1, 0, &id);
    if (FAILED(c.hr))
        return;
    DISPPARAMS params{lastFirst.data(), nullptr, static_cast<UINT>(lastFirst.size()), 0};
    c.hr = object->Invoke(id, plat::GUID_NULL, 0, flags, &params, &c.result, &c.exception, &c.argumentError);
}

TEST(RunningObjects, TheRegisteringProcessGetsTheObjectItself)
{
    auto* object = new plattest::CountedObject();
    DWORD strong = 0, weak = 0;
    ASSERT_EQ(RegisterActiveObject(object, kLocalClass, ACTIVEOBJECT_STRONG, &strong), S_OK);
    EXPECT_EQ(object->refs(), 2u) << "a strong registration holds a reference";

    IUnknown* found = nullptr;
    ASSERT_EQ(GetActiveObject(kLocalClass, nullptr, &found), S_OK);
    EXPECT_EQ(found, static_cast<IUnknown*>(object));
    found->Release();

    ASSERT_EQ(plat::registerRunningObject(object, u"/somewhere/PLUGIN_{1}", ACTIVEOBJECT_WEAK, &weak), S_OK);
    EXPECT_EQ(object->refs(), 2u) << "a weak one does not";
    ASSERT_EQ(plat::getRunningObject(u"/somewhere/PLUGIN_{1}", &found), S_OK);
    EXPECT_EQ(found, static_cast<IUnknown*>(object));
    found->Release();
    EXPECT_EQ(plat::getRunningObject(u"/somewhere/PLUGIN_{2}", &found), MK_E_UNAVAILABLE);
    EXPECT_EQ(plat::getRunningObject(u"two\nlines", &found), E_INVALIDARG);

    EXPECT_EQ(RevokeActiveObject(strong, nullptr), S_OK);
    EXPECT_EQ(RevokeActiveObject(weak, nullptr), S_OK);
    EXPECT_EQ(RevokeActiveObject(strong, nullptr), E_INVALIDARG);
    EXPECT_EQ(GetActiveObject(kLocalClass, nullptr, &found), MK_E_UNAVAILABLE);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(object->refs(), 1u);
    object->Release();

    struct stat folder {}, socket {};
    ASSERT_EQ(::stat(plat::runningObjectFolder().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    for (const auto& e : fs::directory_iterator(plat::runningObjectFolder()))
        if (e.path().extension() == ".sock") {
            ASSERT_EQ(::stat(e.path().c_str(), &socket), 0);
            EXPECT_EQ(socket.st_mode & 0777, 0600u) << e.path();
        }
}

// Every look-up prepares the table's folder; one that someone removed,
// opened to others or put a link in place of after the first look-up is
// seen at the next one: made again, closed again, or refused untouched.
TEST(RunningObjects, EachLookUpFindsTheFolderAsItMustBe)
{
    const qantest::ScopedEnvironment home("QAN_HOME", qantest::freshFolder().string());
    const fs::path folder = plat::runningObjectFolder();
    const fs::path elsewhere = qantest::freshFolder();
    fs::permissions(elsewhere, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    IUnknown* found = nullptr;
    ASSERT_EQ(plat::getRunningObject(u"/somewhere/PLUGIN_{3}", &found), MK_E_UNAVAILABLE);
    ASSERT_TRUE(fs::is_directory(folder));

    struct Case {
        const char* change;
        std::function<void()> make;
        bool linkStays;
    };
    const Case cases[] = {
        {"removed", [&] { fs::remove_all(folder); }, false},
        {"opened to others", [&] { fs::permissions(folder, fs::perms::all); }, false},
        {"a link to another folder",
         [&] {
             fs::remove_all(folder);
             fs::create_directory_symlink(elsewhere, folder);
         },
         true},
        {"made again after the link", [&] { fs::remove(folder); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        c.make();
        EXPECT_EQ(plat::getRunningObject(u"/somewhere/PLUGIN_{3}", &found), MK_E_UNAVAILABLE);
        EXPECT_EQ(found, nullptr);
        struct stat st {};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        if (c.linkStays) {
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is left as it is";
            ASSERT_EQ(::stat(elsewhere.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0750u) << "the folder it names is not touched";
        } else {
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
    }
}

// A look-up that found nothing finds an object registered since by another
// process: when the folder had long been left alone, and when the
// registration left the folder's time as it was (a change within one tick
// of the file system's coarse clock, shortly after the last one).
TEST(RunningObjects, ALookUpThatFoundNothingFindsAnObjectRegisteredSince)
{
    struct Case {
        const char* folder;
        CLSID clsid;
        std::chrono::seconds age;   // of the folder's time before the first look-up
        bool timeKept;              // the registration leaves that time as it was
    };
    const Case cases[] = {
        {"left alone for an hour", kLateClass, std::chrono::hours(1), false},
        {"changed in the same tick", kSameTickClass, std::chrono::seconds(0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const qantest::ScopedEnvironment home("QAN_HOME", qantest::freshFolder().string());
        const std::string folder = plat::runningObjectFolder();
        IUnknown* found = nullptr;
        ASSERT_EQ(GetActiveObject(c.clsid, nullptr, &found), MK_E_UNAVAILABLE);
        timespec times[2] = {{0, UTIME_OMIT}, {}};
        ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &times[1]), 0);
        times[1].tv_sec -= c.age.count();
        ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
        EXPECT_EQ(GetActiveObject(c.clsid, nullptr, &found), MK_E_UNAVAILABLE);
        EXPECT_EQ(GetActiveObject(c.clsid, nullptr, &found), MK_E_UNAVAILABLE);

        plat::Process peer = startPeer(c.clsid);
        if (c.timeKept) {
            ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
        }
        IDispatch* remote = activeDispatch(c.clsid);
        EXPECT_NE(remote, nullptr);
        if (remote)
            remote->Release();
        peer.terminate(9);
        EXPECT_TRUE(peer.wait(5000));
    }
}

TEST(RunningObjects, AnotherProcessCallsTheObjectThroughAProxy)
{
    plat::Process peer = startPeer(kCalledClass);
    IDispatch* remote = activeDispatch(kCalledClass);
    ASSERT_NE(remote, nullptr);
    void* other = nullptr;
    EXPECT_EQ(remote->QueryInterface(kCalledClass, &other), E_NOINTERFACE);

    // Values come back as they went; the byte array spans many reads.
    const qantest::Bytes bytes = qantest::randomBytes(300000, 7);
    const std::u16string text = u"Gr\u00FC\u00DFe\0und mehr";
    SAFEARRAY* list = plat::SafeArrayCreateVector(VT_VARIANT, 1, 2);
    {
        LONG i = 1;
        Variant first = Variant::ofText("one"), second = Variant::ofR8(2.5);
        plat::SafeArrayPutElement(list, &i, &first);
        ++i;
        plat::SafeArrayPutElement(list, &i, &second);
    }
    Variant values[7];
    values[0] = plat::byteArrayVariant(bytes);
    values[1].vt = VT_BSTR;
    values[1].bstrVal = Bstr::copyOf(text).release();
    values[2].vt = VT_DATE;
    values[2].date = 45000.75;
    values[3].vt = VT_ERROR;
    values[3].scode = plat::hresult(0x80020004);
    values[4] = Variant::ofBool(true);
    values[5].vt = VT_NULL;
    values[6].vt = VT_ARRAY | VT_VARIANT;
    values[6].parray = list;
    for (auto& v : values) {
        RotCall c;
        call(c, remote, u"Echo", {v});
        ASSERT_EQ(c.hr, S_OK) << v.vt;
        ASSERT_EQ(c.result.vt, v.vt);
    }
    {
        RotCall c;
        call(c, remote, u"Echo", {values[0]});
        EXPECT_TRUE(std::ranges::equal(plat::bytesOf(&c.result), bytes));
        RotCall t;
        call(t, remote, u"Echo", {values[1]});
        EXPECT_EQ(plat::bstrView(t.result.bstrVal), text);
        RotCall d;
        call(d, remote, u"Echo", {values[2]});
        EXPECT_EQ(d.result.date, 45000.75);
        RotCall l;
        call(l, remote, u"Echo", {values[6]});
        LONG i = 2;
        Variant second;
        ASSERT_EQ(plat::SafeArrayGetElement(l.result.parray, &i, &second), S_OK);
        EXPECT_EQ(second.dblVal, 2.5);
    }

    // By-reference arguments come back updated.
    {
        Bstr word = Bstr::fromUtf8("ab");
        BSTR wordSlot = word.release();
        LONG number = 21;
        Variant holder = plat::byteArrayVariant(qantest::Bytes{1, 2, 3});
        VARIANT args[3]{};
        args[2].vt = VT_BYREF | VT_BSTR;
        args[2].pbstrVal = &wordSlot;
        args[1].vt = VT_BYREF | VT_I4;
        args[1].plVal = &number;
        args[0].vt = VT_BYREF | VT_VARIANT;
        args[0].pvarVal = &holder;
        RotCall c;
        call(c, remote, u"Double", {args[0], args[1], args[2]});
        ASSERT_EQ(c.hr, S_OK);
        EXPECT_EQ(plat::bstrToUtf8(wordSlot), "abab");
        EXPECT_EQ(number, 42);
        EXPECT_TRUE(std::ranges::equal(plat::bytesOf(&holder), qantest::Bytes{1, 2, 3, 1, 2, 3}));

        // A failure names the argument, and by-reference values still return.
        args[0].pvarVal = &values[4];
        RotCall bad;
        call(bad, remote, u"Double", {args[0], args[1], args[2]});
        EXPECT_EQ(bad.hr, DISP_E_TYPEMISMATCH);
        EXPECT_EQ(bad.argumentError, 0u);
        EXPECT_EQ(number, 84);
        word.reset(wordSlot);
    }

    // Failures keep their HRESULT and exception record.
    {
        RotCall c;
        call(c, remote, u"Fail");
        EXPECT_EQ(c.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(plat::bstrToUtf8(c.exception.bstrSource), "RotPeer");
        EXPECT_EQ(plat::bstrToUtf8(c.exception.bstrDescription), "The peer refuses.");
        EXPECT_EQ(c.exception.scode, plat::hresult(0x80044F04));
        RotCall missing;
        call(missing, remote, u"NoSuchMember");
        EXPECT_EQ(missing.hr, DISP_E_UNKNOWNNAME);
    }

    // Objects the peer hands out are further proxies, alive while held.
    {
        RotCall child;
        call(child, remote, u"Child", {}, plat::DISPATCH_PROPERTYGET);
        ASSERT_EQ(child.hr, S_OK);
        ASSERT_EQ(child.result.vt, VT_DISPATCH);
        RotCall live;
        call(live, remote, u"LiveChildren", {}, plat::DISPATCH_PROPERTYGET);
        EXPECT_EQ(live.result.lVal, 1);
        RotCall echo;
        call(echo, child.result.pdispVal, u"Echo", {values[2]});
        EXPECT_EQ(echo.result.date, 45000.75) << "the child is called in its process";
        RotCall back;
        call(back, remote, u"IsChild", {child.result});
        EXPECT_EQ(back.result.boolVal, VARIANT_TRUE) << "a proxy sent back is the object itself";
        child.result.clear();
        RotCall after;
        call(after, remote, u"LiveChildren", {}, plat::DISPATCH_PROPERTYGET);
        EXPECT_EQ(after.result.lVal, 0) << "releasing the proxy released the object";
    }

    // Objects of this process do not travel.
    {
        auto* mine = new plattest::CountedObject();
        VARIANT arg{};
        arg.vt = VT_DISPATCH;
        arg.pdispVal = mine;
        RotCall c;
        call(c, remote, u"IsChild", {arg});
        EXPECT_EQ(c.hr, DISP_E_TYPEMISMATCH);
        mine->Release();
    }

    // After revoking, the object is not found, but the proxy held still works.
    RotCall revoke;
    call(revoke, remote, u"Revoke");
    EXPECT_EQ(revoke.hr, S_OK);
    IUnknown* again = nullptr;
    EXPECT_EQ(GetActiveObject(kCalledClass, nullptr, &again), MK_E_UNAVAILABLE);
    RotCall still;
    call(still, remote, u"Echo", {values[4]});
    EXPECT_EQ(still.hr, S_OK);
    remote->Release();
    peer.terminate(1);
}

// The entry fuzzer's seeds and finds (tests/fuzz/rotentry_input.h aborts
// when a look-up finds an object nobody serves, keeps a stale entry, drops a
// held one, or removes another entry or a file beside the folder).
TEST(RunningObjects, EverySeedEntryIsFoundOrPassedOver)
{
    int seeds = 0;
    for (const auto& entry : fs::directory_iterator(QAN_ROTENTRY_SEEDS)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), {});
        rotentryfuzz::lookUp(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 8);
}

// The names of the files of the process in the table's folder: entries are
// "<tag>.<pid>.<cookie>.<nonce>.entry", sockets "<pid>.<nonce>.sock".
std::vector<std::string> filesOfProcess(DWORD id)
{
    const std::string pid = std::to_string(id) + ".";
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(plat::runningObjectFolder())) {
        const std::string name = e.path().filename().string();
        if (name.starts_with(pid) || name.find("." + pid) != std::string::npos)
            names.push_back(name);
    }
    return names;
}

TEST(RunningObjects, AKilledProcessLeavesNothingToFind)
{
    plat::Process peer = startPeer(kKilledClass);
    IDispatch* remote = activeDispatch(kKilledClass);
    ASSERT_NE(remote, nullptr);
    peer.terminate(9);
    ASSERT_TRUE(peer.wait(5000));

    IUnknown* found = nullptr;
    EXPECT_EQ(GetActiveObject(kKilledClass, nullptr, &found), MK_E_UNAVAILABLE);
    EXPECT_EQ(filesOfProcess(peer.id()), std::vector<std::string>{}) << "left behind";
    RotCall c;
    call(c, remote, u"Echo");
    EXPECT_EQ(c.hr, RPC_E_DISCONNECTED);
    remote->Release();
}

// Nobody looks up the class a killed process registered; the next process
// that registers anything clears what it left, which stayed for good when
// only a look-up of the same key cleared it.
TEST(RunningObjects, WhatAKilledProcessRegisteredGoesWithTheNextRegistration)
{
    plat::Process peer = startPeer(kSweptClass);
    peer.terminate(9);
    ASSERT_TRUE(peer.wait(5000));
    ASSERT_EQ(filesOfProcess(peer.id()).size(), 2u) << "an entry and a socket";

    auto* object = new plattest::CountedObject();
    DWORD cookie = 0;
    ASSERT_EQ(RegisterActiveObject(object, kSweepingClass, ACTIVEOBJECT_WEAK, &cookie), S_OK);
    EXPECT_EQ(filesOfProcess(peer.id()), std::vector<std::string>{});
    EXPECT_EQ(RevokeActiveObject(cookie, nullptr), S_OK);
    object->Release();
}

// A stopped process answers no look-up: it is passed over once the wait for
// its answer has passed, where the look-up once waited for good, and found
// again on a connection of its own once it runs. The stopped peer is the
// only member of its process group, whose parent, the test program, keeps it
// tied to the session: in the test program's group it died when that group
// was left without a tie (the shell that started the run in the background
// ended), as the system then sends a group holding a stopped process SIGHUP
// and SIGCONT, and the look-up after it found nothing.
TEST(RunningObjects, AStoppedProcessIsPassedOverAndFoundOnceItRunsAgain)
{
    plat::Process peer = startPeer(kStoppedClass, "serve", true);
    ASSERT_TRUE(qantest::stopProcess(static_cast<int>(peer.id())));
    const auto began = std::chrono::steady_clock::now();
    IUnknown* found = nullptr;
    EXPECT_EQ(GetActiveObject(kStoppedClass, nullptr, &found), MK_E_UNAVAILABLE);
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_GE(took, std::chrono::seconds(9));
    EXPECT_LT(took, std::chrono::seconds(30));

    ASSERT_EQ(::kill(static_cast<pid_t>(peer.id()), SIGCONT), 0);
    IDispatch* remote = activeDispatch(kStoppedClass);
    ASSERT_NE(remote, nullptr);
    RotCall c;
    call(c, remote, u"Echo", {Variant::ofText("again")});
    EXPECT_EQ(c.hr, S_OK);
    remote->Release();
    peer.terminate(9);
    ASSERT_TRUE(peer.wait(5000));
}

TEST(RunningObjects, ObjectsHandedToAProcessThatEndsAreReleased)
{
    plat::Process server = startPeer(kReleasedClass);
    IDispatch* remote = activeDispatch(kReleasedClass);
    ASSERT_NE(remote, nullptr);
    plat::Process holder = startPeer(kReleasedClass, "hold");
    RotCall held;
    call(held, remote, u"LiveChildren", {}, plat::DISPATCH_PROPERTYGET);
    EXPECT_EQ(held.result.lVal, 1);

    holder.terminate(9);
    ASSERT_TRUE(holder.wait(5000));
    LONG live = -1;
    for (int i = 0; i < 6000 && live != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        RotCall c;
        call(c, remote, u"LiveChildren", {}, plat::DISPATCH_PROPERTYGET);
        live = c.result.lVal;
    }
    EXPECT_EQ(live, 0);
    remote->Release();
    server.terminate(1);
}

// A raw connection to a peer's socket.
int connectRaw(const fs::path& socketPath)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath.string();
    EXPECT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), std::min(path.size() + 1, sizeof address.sun_path - 1));
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    return fd;
}

// True when the server closes the connection within a second.
bool closedByServer(int fd)
{
    pollfd p{fd, POLLIN, 0};
    char byte;
    return ::poll(&p, 1, 1000) == 1 && ::recv(fd, &byte, 1, 0) == 0;
}

// The socket of the peer's table.
fs::path socketOf(const plat::Process& peer)
{
    for (const auto& e : fs::directory_iterator(plat::runningObjectFolder())) {
        const std::string leaf = e.path().filename().string();
        if (leaf.starts_with(std::to_string(peer.id()) + ".") && leaf.ends_with(".sock"))
            return e.path();
    }
    return {};
}

// An attach request for the class's active object, as a client sends it
// first: a frame of its length, the kind and the payload.
std::vector<std::uint8_t> attachRequest(const CLSID& clsid)
{
    plat::WireWriter attach;
    attach.u32(0);
    attach.u8(1);
    attach.text("class:" + plat::guidToString(clsid));
    attach.u32(1);
    std::vector<std::uint8_t> request = attach.bytes();
    const auto length = static_cast<std::uint32_t>(request.size() - sizeof(std::uint32_t));
    std::memcpy(request.data(), &length, sizeof length);
    return request;
}

TEST(RunningObjects, AHostileMessageClosesOnlyItsConnection)
{
    plat::Process peer = startPeer(kHostileClass);
    fs::path socketPath;
    for (const auto& e : fs::directory_iterator(plat::runningObjectFolder()))
        if (e.path().filename().string().starts_with(std::to_string(peer.id()) + "."))
            socketPath = e.path();
    ASSERT_FALSE(socketPath.empty());

    // Frames: length, kind, payload.
    auto frame = [](std::uint8_t kind, const plat::WireWriter& payload) {
        plat::WireWriter out;
        out.u32(static_cast<std::uint32_t>(payload.size() + 1));
        out.u8(kind);
        auto copy = payload;
        out.raw(copy.bytes().data(), copy.size());
        return out.bytes();
    };
    auto invokeWith = [&](auto writeArguments) {
        plat::WireWriter p;
        p.u32(1);     // object
        p.i32(1);     // member
        p.u32(0);     // locale
        p.u16(1);     // flags
        writeArguments(p);
        return frame(3, p);
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty frame", {0, 0, 0, 0}},
        {"frame longer than allowed", {0xFF, 0xFF, 0xFF, 0x7F, 3}},
        {"unknown kind", frame(99, {})},
        {"release of an object never handed out", [&] {
             plat::WireWriter p;
             p.u32(5);
             p.u32(1);
             return frame(4, p);
         }()},
        {"argument count beyond the bytes", invokeWith([](plat::WireWriter& p) {
             p.u32(0x40000000);
             p.u32(0);
         })},
        {"array count beyond the bytes", invokeWith([](plat::WireWriter& p) {
             p.u32(1);
             p.u32(0);
             p.u16(VT_ARRAY | VT_UI1);
             p.u8(1);
             p.u16(VT_UI1);
             p.u16(1);
             p.u32(0xFFFFFFF0u);
             p.i32(0);
         })},
        {"text longer than the bytes", invokeWith([](plat::WireWriter& p) {
             p.u32(1);
             p.u32(0);
             p.u16(VT_BSTR);
             p.u32(1000);
             p.u16(0x41);
         })},
        {"unknown type", invokeWith([](plat::WireWriter& p) {
             p.u32(1);
             p.u32(0);
             p.u16(0x0FFF);
         })},
        {"nesting without end", invokeWith([](plat::WireWriter& p) {
             p.u32(1);
             p.u32(0);
             for (int i = 0; i < 100; ++i)
                 p.u16(VT_BYREF | VT_VARIANT);
             p.u16(VT_I4);
             p.i32(1);
             p.u8(0);
             p.u8(0);
         })},
        {"object of the server's table it does not hold", invokeWith([](plat::WireWriter& p) {
             p.u32(1);
             p.u32(0);
             p.u16(VT_DISPATCH);
             p.u8(1);
             p.u8(2);
             p.u32(77);
             p.u8(0);
             p.u8(0);
         })},
    };
    for (const Case& c : cases) {
        const int fd = connectRaw(socketPath);
        ASSERT_EQ(::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()))
            << c.what;
        EXPECT_TRUE(closedByServer(fd)) << c.what;
        ::close(fd);
    }

    // The peer still serves everybody else.
    IDispatch* remote = activeDispatch(kHostileClass);
    ASSERT_NE(remote, nullptr);
    RotCall c;
    call(c, remote, u"Echo", {Variant::ofI4(5)});
    EXPECT_EQ(c.hr, S_OK);
    EXPECT_EQ(c.result.lVal, 5);
    remote->Release();
    peer.terminate(1);
}

// Peers that connect and say nothing are waited on beside the others, a
// thousand of them; peers that send request after request and read no
// answer wait for their own answers (each held the whole table for the
// send time-out of an answer, so that a look-up behind three of them gave
// up); and a table whose process has no descriptor free for a newcomer
// waits for one without spinning (the newcomer stays queued, so the
// listener read ready again at once and took a whole processor), then
// serves it.
TEST(RunningObjects, PeersThatSayNothingReadNothingOrFindNoDescriptorHoldNoCallerBack)
{
    plat::Process peer = startPeer(kHostileClass);
    const fs::path socketPath = socketOf(peer);
    ASSERT_FALSE(socketPath.empty());
    auto echoes = [](int value) {
        IDispatch* remote = activeDispatch(kHostileClass);
        if (!remote)
            return false;
        RotCall c;
        call(c, remote, u"Echo", {Variant::ofI4(value)});
        remote->Release();
        return c.hr == S_OK && c.result.lVal == value;
    };
    std::vector<int> silent;
    for (int i = 0; i < 1000; ++i)
        silent.push_back(connectRaw(socketPath));
    EXPECT_TRUE(echoes(1)) << "behind a thousand silent peers";
    for (int fd : silent)
        ::close(fd);

    const std::vector<std::uint8_t> one = attachRequest(kHostileClass);
    std::vector<std::uint8_t> requests;
    for (int i = 0; i < 64; ++i)
        requests.insert(requests.end(), one.begin(), one.end());
    std::vector<int> unread;
    for (int i = 0; i < 3; ++i) {
        const int fd = connectRaw(socketPath);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        // Until neither its answers nor its requests find room any more.
        int full = 0;
        for (int tries = 0; tries < 200000 && full < 20; ++tries)
            if (::send(fd, requests.data(), requests.size(), MSG_NOSIGNAL) < 0)
                ++full, std::this_thread::sleep_for(std::chrono::milliseconds(5));
        unread.push_back(fd);
    }
    EXPECT_TRUE(echoes(3)) << "behind peers that read no answer";
    for (int fd : unread)
        ::close(fd);
    ASSERT_TRUE(qantest::descriptorsSettle(static_cast<int>(peer.id()), 100));

    const int newcomer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    {
        const qantest::DescriptorsUsedUp usedUp(static_cast<int>(peer.id()));
        ASSERT_TRUE(usedUp.ok());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::connect(newcomer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const std::uint8_t emptyFrame[4] = {};
        ASSERT_EQ(::send(newcomer, emptyFrame, sizeof emptyFrame, MSG_NOSIGNAL), 4);
        const double before = qantest::processorSeconds(static_cast<int>(peer.id()));
        std::this_thread::sleep_for(std::chrono::seconds(2));
        EXPECT_LT(qantest::processorSeconds(static_cast<int>(peer.id())) - before, 0.5)
            << "the table spun over its queue";
    }
    // Its empty frame is refused once it is taken: the connection closes.
    pollfd p{newcomer, POLLIN, 0};
    char byte;
    EXPECT_TRUE(::poll(&p, 1, 30000) == 1 && ::recv(newcomer, &byte, 1, 0) == 0) << "the newcomer was never taken";
    ::close(newcomer);
    EXPECT_TRUE(echoes(2));
    peer.terminate(1);
}

// Another user's program that reaches a peer's socket (its way left open to
// it here) is refused before its first request: the peer closes the
// connection instead of answering, and goes on serving its own user.
TEST(RunningObjects, AnotherUsersConnectionIsClosedUnanswered)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to act as another user";
    enum Outcome { kRefused = 0, kNoWay = 11, kAnswered = 12, kNoAnswer = 13 };
    plat::Process peer = startPeer(kOtherUserClass);
    const fs::path socketPath = socketOf(peer);
    ASSERT_FALSE(socketPath.empty());
    const std::vector<std::uint8_t> request = attachRequest(kOtherUserClass);

    const int outcome = qantest::exitCodeAsAnotherUser(socketPath, [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return kNoWay;
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        // Closed with the request unread, the connection may read as reset.
        pollfd p{fd, POLLIN, 0};
        char byte;
        if (::poll(&p, 1, 30000) != 1)
            return kNoAnswer;
        return ::recv(fd, &byte, 1, 0) > 0 ? kAnswered : kRefused;
    });
    EXPECT_EQ(outcome, kRefused);

    IDispatch* remote = activeDispatch(kOtherUserClass);
    ASSERT_NE(remote, nullptr) << "the peer still serves its own user";
    RotCall c;
    call(c, remote, u"Echo", {Variant::ofI4(7)});
    EXPECT_EQ(c.result.lVal, 7);
    remote->Release();
    peer.terminate(1);
}

} // namespace

// The frame fuzzer's seeds and finds, sent down a connection to this
// process's server (tests/fuzz/rotframes_input.h aborts on a stream not
// answered in whole frames, a connection held, or counts kept).
TEST(RunningObjects, EverySeedFrameStreamIsAnsweredAndLetGo)
{
    int seeds = 0;
    for (const auto& entry : fs::directory_iterator(QAN_ROTFRAMES_SEEDS)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        rotframesfuzz::sendFrames(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 5);
}
