// The messenger component on its own: its registration, members that need
// no server, the formats it reads and writes, and what it does with the
// answers its services hand its listener.

#include "messaging/messenger/tests/messenger.h"
#include "messaging/toolkit/tests/community.h"
#include "platform/registry.h"
#include "messaging/toolkit/ozmictl.h"
#include "platform/utf16.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Declared here because the registration test calls the module's exported entry points directly.
QAN_EXPORT_C HRESULT DllRegisterServer();
QAN_EXPORT_C HRESULT DllUnregisterServer();

namespace {

using namespace prly;
using namespace prly::messenger;
using prly::test::EventSink;
using prly::test::TestMessenger;

// Stands for the references argument where a message has none.
plat::Variant emptyVariant() { return plat::Variant(); }

// The one name ResolveUsers is asked for, as automation passes it: an array
// of VARIANTs from 1.
plat::Variant namesToResolve(const char* name)
{
    plat::Variant list;
    list.vt = VT_ARRAY | VT_VARIANT;
    list.parray = plat::SafeArrayCreateVector(VT_VARIANT, 1, 1);
    plat::Variant text = plat::Variant::ofText(name);
    const LONG first = 1;
    plat::SafeArrayPutElement(list.parray, &first, &text);
    return list;
}

// Registers, reads the keys back one by one, then unregisters. The checks in between do not stop
// the test, so a wrong key still leads on to the unregistering.
TEST(MessengerComponent, RegistersItsClassAndTypeLibrary)
{
    ASSERT_EQ(DllRegisterServer(), S_OK);
    const std::string cls = "CLSID\\{51414E51-524B-11D3-A495-00104BF94A28}";
    // A key or value that is absent reads as "(missing)", which lets the same helper prove that
    // unregistering removed it.
    auto read = [](const std::string& key, const char* name = nullptr) {
        return plat::regReadText(plat::HKEY_CLASSES_ROOT, key.c_str(), name).value_or("(missing)");
    };
    EXPECT_EQ(read(cls), "ORV TLXQAN Parleyon Messenger Class");
    EXPECT_EQ(read(cls + "\\ProgID"), "ORV.TLXQAN.Messaging.Parleyon.1");
    EXPECT_EQ(read(cls + "\\VersionIndependentProgID"), "ORV.TLXQAN.Messaging.Parleyon");
    EXPECT_EQ(read("ORV.TLXQAN.Messaging.Parleyon\\CurVer"), "ORV.TLXQAN.Messaging.Parleyon.1");
    EXPECT_EQ(read("ORV.TLXQAN.Messaging.Parleyon.1\\CLSID"), "{51414E51-524B-11D3-A495-00104BF94A28}");
    // The server path must be that of the module which contains DllRegisterServer, found here
    // through the function's address.
    EXPECT_EQ(read(cls + "\\InprocServer32"), plat::comModulePath(reinterpret_cast<const void*>(&DllRegisterServer)));
    EXPECT_EQ(read(cls + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(read(cls + "\\TypeLib"), "{51414E50-524B-11D3-A495-00104BF94A28}");
    plat::RegistryKey programmable;
    // Only the key's presence is checked; it has no text to compare.
    EXPECT_EQ(plat::regOpenKey(plat::HKEY_CLASSES_ROOT, (cls + "\\Programmable").c_str(), plat::KEY_READ, &programmable), 0u);
    plat::regCloseKey(programmable);
    EXPECT_EQ(read("TypeLib\\{51414E50-524B-11D3-A495-00104BF94A28}\\1.0"), "ORV TLXQAN Parleyon Type Library");
    EXPECT_EQ(read("Interface\\{51414E53-524B-11D3-A495-00104BF94A28}"), "_IVyxMessengerEvents");
    CLSID found{};
    EXPECT_EQ(plat::clsidFromProgId("ORV.TLXQAN.Messaging.Parleyon", &found), S_OK);
    EXPECT_EQ(found, CLSID_VyxMessenger);

    ASSERT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_EQ(read(cls), "(missing)");
    EXPECT_EQ(read("TypeLib\\{51414E50-524B-11D3-A495-00104BF94A28}\\1.0"), "(missing)");
}

TEST(MessengerComponent, StartsWithFormatsOffAndChecksItsArguments)
{
    TestMessenger t;
    IVyxMessenger* m = t.m;
    // Starts as 5, neither automation true nor false, so a call that leaves it untouched is
    // noticed.
    VARIANT_BOOL on = 5;
    for (SHORT format : {0, 1}) {
        ASSERT_EQ(m->GetReceiveFormat(0, format, &on), S_OK);
        EXPECT_EQ(on, 0) << format;
    }
    // Only the automation true value switches a format on.
    const struct {
        VARIANT_BOOL value;
        VARIANT_BOOL after;
    } switches[] = {{-1, -1}, {1, 0}, {-1, -1}, {0, 0}};
    // The order of the rows counts: each value expected to switch the format off comes right after
    // a -1 that switched it on. So 1 is shown to switch off and not merely to be ignored.
    for (const auto& s : switches) {
        ASSERT_EQ(m->SetReceiveFormat(0, 1, s.value), S_OK);
        m->GetReceiveFormat(0, 1, &on);
        EXPECT_EQ(on, s.after) << s.value;
    }
    // The calls run while the table is being filled, and the loop below only compares their
    // results. Queue 0 receives and queue 1 sends, formats are 0 and 1, and proxy types run from 0
    // to 4; the rows mostly step just outside those ranges. Null pointers do not matter here,
    // since the bad argument is to be refused first.
    const struct {
        const char* what;
        HRESULT result;
    } refused[] = {
        {"receive format of queue 1", m->SetReceiveFormat(1, 0, -1)},
        {"receive format 2", m->SetReceiveFormat(0, 2, -1)},
        {"get format of queue 1", m->GetReceiveFormat(1, 0, &on)},
        {"delete from queue 2", m->DeleteMessageFromQ(2, 0, 0)},
        {"originator of queue 1", m->GetOriginatorName(1, 0, 5, nullptr)},
        {"originator of message 0", m->GetOriginatorName(0, 0, 0, nullptr)},
        {"send on queue 0", m->SendMessagingMessage(0, 1, 0, 1, 0, 3, nullptr, nullptr, 0, 0, emptyVariant())},
        {"send format 2", m->SendMessagingMessage(1, 1, 2, 1, 0, 3, nullptr, nullptr, 0, 0, emptyVariant())},
        {"proxy type 5", m->SetProxy(5, 0, nullptr, 0, 0, nullptr, nullptr)},
        {"proxy type -1", m->SetProxy(-1, 0, nullptr, 0, 0, nullptr, nullptr)},
    };
    for (const auto& r : refused)
        EXPECT_EQ(r.result, E_INVALIDARG) << r.what;

    // Starts as 17 to show that the failing call still sets its result to 0.
    LONG component = 17;
    EXPECT_EQ(m->GetDefaultComponentId(&component), E_FAIL);
    EXPECT_EQ(component, 0);
    EXPECT_EQ(m->get_IsLoggedIn(&on), S_OK);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(m->get_TextHeaderOn(&on), S_OK);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(m->put_TextHeaderOn(-1), S_OK);
    EXPECT_EQ(m->get_TextHeaderOn(&on), S_OK);
    EXPECT_EQ(on, -1);
    EXPECT_EQ(m->get_DirectorySupport(&on), S_OK);
    EXPECT_EQ(on, 0);

    // Rich error information is offered for the messenger's own interface only. S_FALSE is the
    // regular answer for another one, not an error.
    plat::ComRef<plat::ISupportErrorInfo> errors;
    ASSERT_EQ(m->QueryInterface(plat::IID_ISupportErrorInfo, errors.out()), S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IVyxMessenger), S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(plat::IID_IDispatch), S_FALSE);

    // Late binding reaches the same members.
    plat::Bstr name = plat::Bstr::fromUtf8("IsLoggedIn");
    LPOLESTR names[] = {name.get()};
    DISPID id = 0;
    ASSERT_EQ(m->GetIDsOfNames(plat::GUID_NULL, names, 1, 0, &id), S_OK);
    // Automation clients may store this number instead of looking the name up each time, so a
    // change to it breaks them.
    EXPECT_EQ(id, 6);
    plat::Variant result;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ASSERT_EQ(m->Invoke(id, plat::GUID_NULL, 0, plat::DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    // None of the calls above, refused or accepted, may raise an event.
    EXPECT_TRUE(t.sink->lines().empty());
}

TEST(MessengerComponent, KeepsTheServerPortAndTheProxyForTheNextLogin)
{
    TestMessenger t;
    plat::Bstr host = plat::Bstr::fromUtf8("proxy.example"), user = plat::Bstr::fromUtf8("pat"),
               secret = plat::Bstr::fromUtf8("pw");
    plat::Bstr login = plat::Bstr::fromUtf8("alice");
    // The SOCKS4 row depends on this: that proxy is given the login name, while the others get the
    // proxy user "pat".
    t.m->put_Login(login.get());
    // Server port 0 selects the default 1533. Automation has only a signed 16-bit number here, so
    // higher ports arrive negative: -25536 + 65536 = 40000.
    const struct {
        SHORT type, serverPort;
        std::uint16_t port;
        std::uint32_t kind;
        const char16_t* proxyUser;
    } cases[] = {
        {0, 0, 1533, kProxyNone, u""},   {0, 80, 80, kProxyNone, u""},       {0, -25536, 40000, kProxyNone, u""},
        {1, 80, 80, kProxySocks4, u"alice"}, {2, 80, 80, kProxySocks5, u"pat"}, {3, 80, 80, kProxyHttps, u"pat"},
        {4, 80, 80, kProxyTunnel, u"pat"},
    };
    for (const auto& c : cases) {
        // Each call replaces the settings of the one before, on the same messenger. Host, user and
        // secret are passed for type 0 too, which must still give no proxy.
        ASSERT_EQ(t.m->SetProxy(c.type, c.serverPort, host.get(), 1080, 1, user.get(), secret.get()), S_OK) << c.type;
        EXPECT_EQ(t.inner().serverPort(), c.port) << c.type;
        const auto proxy = t.inner().proxyForLogin();
        EXPECT_EQ(proxy->getKind(), c.kind) << c.type;
        // Without a proxy, only its kind and the server port are compared.
        if (c.type == 0)
            continue;
        EXPECT_EQ(proxy->getProxyHost(), u"proxy.example") << c.type;
        EXPECT_EQ(proxy->getProxyPort(), 1080) << c.type;
        EXPECT_EQ(proxy->getUser(), c.proxyUser) << c.type;
    }
}

// The failure is learnt on the dispatcher thread; the sinks hear it on the
// thread that made the messenger.
TEST(MessengerComponent, AFailedLoginReportsTheSessionInactiveToEverySinkInAdviseOrder)
{
    TestMessenger t;
    // Both extra sinks write into this one log under their names, which makes the order between
    // them visible. Separate logs could not show it.
    const auto order = std::make_shared<prly::test::SharedLog>();
    auto* first = new EventSink("first", order);
    auto* second = new EventSink("second", order);
    t.advise(first);
    t.advise(second);
    // The port comes from freePort, where no server has been started, so the login has to fail.
    EXPECT_FALSE(t.login("alice", prly::test::freePort()));
    // A returned login does not mean that both sinks have heard of it, so the loop runs until two
    // lines are there.
    EXPECT_TRUE(t.inner().loop()->runUntil([&] { return order->lines().size() >= 2; }, 30000));
    // Exactly one line: the failure must not be reported twice.
    EXPECT_EQ(t.sink->lines(), std::vector<std::string>{"2 "});
    EXPECT_EQ(order->lines(), (std::vector<std::string>{"first 2 ", "second 2 "}));
    // Counts calls that reached a sink on a thread other than its own; the dispatcher thread must
    // not call it directly.
    for (EventSink* s : std::initializer_list<EventSink*>{t.sink, first, second})
        EXPECT_EQ(s->callsElsewhere(), 0);
    // Gives up the references this test has held since creating the sinks, after the last use of
    // both.
    first->Release();
    second->Release();
}

TEST(MessageFormats, ReadsTheTextHeaderOrTakesTheTextWhole)
{
    // A header is seven bracketed fields. The first two are type and subtype, the third must be a
    // decimal number, and the last three are component, priority and code. If a field is
    // malformed, a number does not fit or no text follows, nothing is taken from the header: the
    // whole text becomes the body, the component is 99 and the rest 0. Blanks before a number are
    // accepted, as in "[ -9]", and a blank after the header stays in the body.
    const struct {
        const char* text;
        int type, subtype, component, priority, code;
        const char* body;
    } cases[] = {
        {"[1][0][1.0][5][7][2][300]Build done", 1, 0, 7, 2, 300, "Build done"},
        {"[1][0][1.0][5][7][2][300]", 0, 0, 99, 0, 0, "[1][0][1.0][5][7][2][300]"},
        {"hello", 0, 0, 99, 0, 0, "hello"},
        {"[2][1][ 1.5e0][-1][ -9][3][0] x", 2, 1, -9, 3, 0, " x"},
        {"[1][0][1.0][5][7][2]300]no", 0, 0, 99, 0, 0, "[1][0][1.0][5][7][2]300]no"},
        {"[1][0][x][5][7][2][300]b", 0, 0, 99, 0, 0, "[1][0][x][5][7][2][300]b"},
        {"[1][0][1][5][99999999999][2][3]b", 0, 0, 99, 0, 0, "[1][0][1][5][99999999999][2][3]b"},
    };
    for (const auto& c : cases) {
        const TextHeader h = readTextHeader(c.text);
        EXPECT_EQ(h.msgType, c.type) << c.text;
        EXPECT_EQ(h.msgSubType, c.subtype) << c.text;
        EXPECT_EQ(h.componentId, c.component) << c.text;
        EXPECT_EQ(h.priority, c.priority) << c.text;
        EXPECT_EQ(h.code, c.code) << c.text;
        EXPECT_EQ(h.body, c.body) << c.text;
    }
    // A text is cut to its buffer, never in the middle of a character.
    const std::string longText = std::string(1022, 'a') + "\xC3\xA9" + "tail";
    EXPECT_EQ(readTextHeader(longText).body, std::string(1022, 'a'));
}

TEST(MessageFormats, ComposesTheSentTextWithTheTableLabels)
{
    const TextLabels labels = loadTextLabels();
    EXPECT_EQ(labels.text, "Message:");
    // With the header off, priority and code are left out although they are passed. With it on,
    // priority 2 reads "Medium", and 9, which has no label of its own, reads "Other".
    EXPECT_EQ(composeText("Build done", false, 2, 300, labels), "\nMessage:\nBuild done");
    EXPECT_EQ(composeText("Build done", true, 2, 300, labels), "\nPriority: Medium\nCode: 300\nMessage:\nBuild done");
    EXPECT_EQ(composeText("x", true, 9, -1, labels), "\nPriority: Other\nCode: -1\nMessage:\nx");
    // The labels count towards the limit as well, so the result stays one byte below the buffer
    // size however long the text is.
    EXPECT_EQ(composeText(std::string(2000, 'z'), false, 0, 0, labels).size(), kTextBuffer - 1);
}

// Makes one fixed-size record with a text such as "f1r2" at each field's offset. The rest remains
// zero, which ends every text, so a text has to be shorter than its field.
std::string reference(int i)
{
    std::string r(kReferenceSize, '\0');
    for (std::size_t k = 0; k < kReferenceFieldCount; ++k) {
        const std::string text = "f" + std::to_string(k + 1) + "r" + std::to_string(i);
        // Replaces as many bytes as it writes, which keeps the record's length and the offsets
        // after it intact.
        r.replace(kReferenceFields[k].offset, text.size(), text);
    }
    return r;
}

TEST(MessageFormats, TheDataBlockCarriesItsReferencesAndTrustsNoCount)
{
    DataBlock sent;
    sent.componentId = 7;
    sent.priority = 2;
    sent.code = 300;
    sent.text = "Build done";
    sent.references = reference(1) + reference(2);
    // Written and read back first. The damaged blocks below are then cut from these same bytes.
    const PLYNStream bytes = writeDataBlock(sent);
    // The leading float is in little-endian memory order, unlike the reference count further on,
    // whose highest byte comes first.
    EXPECT_EQ(bytes.bytes().substr(0, 4), std::string("\x00\x00\x80\x3F", 4));   // 1.0 as it lies in memory
    DataBlock read;
    ASSERT_TRUE(readDataBlock(bytes, read));
    EXPECT_EQ(read.componentId, 7u);
    EXPECT_EQ(read.priority, 2);
    EXPECT_EQ(read.code, 300u);
    EXPECT_EQ(read.text, "Build done");
    EXPECT_EQ(read.references, sent.references);

    const std::string& b = bytes.bytes();
    // The references end the block and their four-byte count stands right before them, so its
    // position is found from the end.
    const std::size_t countAt = b.size() - sent.references.size() - 4;
    // Each case damages the good block in one place. A count of 2147483647 with one record behind
    // it yields that one record, and a second record short of ten bytes is dropped. A block that
    // ends before the count is still readable, with no references; one that ends inside the text
    // is not.
    struct Case {
        const char* what;
        std::string bytes;
        bool readable;
        std::size_t references;
    } cases[] = {
        {"count beyond the block", b.substr(0, countAt) + std::string("\x7F\xFF\xFF\xFF", 4) + reference(1), true, 1},
        {"a part record", b.substr(0, b.size() - 10), true, 1},
        {"no count", b.substr(0, countAt), true, 0},
        {"cut in the text", b.substr(0, 16), false, 0},
        {"nothing", std::string(), false, 0},
    };
    for (const Case& c : cases) {
        // A fresh block for every case, so no reference can be left over from the case before.
        DataBlock d;
        EXPECT_EQ(readDataBlock(PLYNStream(c.bytes.data(), static_cast<std::int64_t>(c.bytes.size())), d), c.readable)
            << c.what;
        EXPECT_EQ(d.references.size(), c.references * kReferenceSize) << c.what;
    }
}

TEST(MessageFormats, ReferenceArraysRoundTripWhateverTheirBounds)
{
    plat::Variant array;
    ASSERT_EQ(referenceArray(reference(1) + reference(2), &array), S_OK);
    // The first dimension is the field, the second the record; the two corners checked below would
    // differ if they were swapped.
    EXPECT_EQ(EventSink::describe(array), "[9 x 2]");
    EXPECT_EQ(prly::test::text(array, 1, 1), "f1r1");
    EXPECT_EQ(prly::test::text(array, 9, 2), "f9r2");
    std::string records;
    ASSERT_TRUE(referenceRecords(array, records));
    EXPECT_EQ(records, reference(1) + reference(2));

    // From 0 in both dimensions, with a field wider than its record has room for.
    const plat::SAFEARRAYBOUND bounds[2] = {{9, 0}, {1, 0}};
    plat::Variant zero;
    zero.vt = VT_ARRAY | VT_VARIANT;
    zero.parray = plat::SafeArrayCreate(VT_VARIANT, 2, bounds);
    for (LONG k = 0; k < 9; ++k) {
        // The fifth field gets 100 characters, more than the 64 that fit before its closing zero.
        plat::Variant field = plat::Variant::ofText(k == 4 ? std::string(100, 'x') : "z" + std::to_string(k));
        const LONG at[2] = {k, 0};
        plat::SafeArrayPutElement(zero.parray, at, &field);
    }
    // The string still holds the two records from above. The size check shows that they are
    // replaced and not added to.
    ASSERT_TRUE(referenceRecords(zero, records));
    ASSERT_EQ(records.size(), kReferenceSize);
    EXPECT_EQ(records.substr(0, 3), std::string("z0\0", 3));
    // Cut to 64 characters and still ended by a zero, so the text cannot run on into the next
    // field.
    EXPECT_EQ(records.substr(kReferenceFields[4].offset, 65), std::string(64, 'x') + '\0');
    EXPECT_FALSE(referenceRecords(emptyVariant(), records));
    plat::Variant none;
    // No records give an empty variant, not an array without elements.
    EXPECT_EQ(referenceArray("", &none), S_OK);
    EXPECT_EQ(none.vt, VT_EMPTY);
}

TEST(StoredLists, TheListTextIsWrittenAndReadBothWays)
{
    TestMessenger t;
    plat::Variant text;
    plat::Bstr jdoe = plat::Bstr::fromUtf8("jdoe"), john = plat::Bstr::fromUtf8("John Doe"),
               jd = plat::Bstr::fromUtf8("JD"), friends = plat::Bstr::fromUtf8("friends"),
               myFriends = plat::Bstr::fromUtf8("My Friends");
    // Each successful call appends a line to the same variant; the first also writes the version
    // line. A group needs no nick, so null is passed for it.
    ASSERT_EQ(t.m->AddToListStorageFmt(3, 2, 1, friends.get(), myFriends.get(), nullptr, &text), S_OK);
    ASSERT_EQ(t.m->AddToListStorageFmt(3, 1, 1, jdoe.get(), john.get(), jd.get(), &text), S_OK);
    ASSERT_EQ(t.m->AddToListStorageFmt(10, 1, 2, jdoe.get(), john.get(), jd.get(), &text), S_OK);
    ASSERT_EQ(text.vt, VT_BSTR);
    const std::string written = plat::bstrToUtf8(text.bstrVal);
    // Blanks separate the fields, so those inside a name are written as semicolons. A group's
    // digit is its type plus one, "friends2" for type 1, while a person's digit is the type
    // itself. The person of type 2 also carries the name of the community.
    EXPECT_EQ(written, "Version=3.1.3\nG friends2 My;Friends O\nU jdoe1:: John;Doe,JD\n"
                       "U jdoe2::AOL;Instant;Messenger John;Doe,JD\n");

    // Lists of other types and unknown pairs leave the text as it was.
    ASSERT_EQ(t.m->AddToListStorageFmt(7, 1, 1, jdoe.get(), john.get(), jd.get(), &text), S_OK);
    ASSERT_EQ(t.m->AddToListStorageFmt(3, 3, 1, jdoe.get(), john.get(), jd.get(), &text), S_OK);
    EXPECT_EQ(plat::bstrToUtf8(text.bstrVal), written);
    // Even if nothing is added, an empty variant comes back as an empty string, so the caller can
    // rely on its type.
    plat::Variant empty;
    ASSERT_EQ(t.m->AddToListStorageFmt(7, 1, 1, jdoe.get(), john.get(), jd.get(), &empty), S_OK);
    EXPECT_EQ(empty.vt, VT_BSTR);
    EXPECT_EQ(plat::SysStringLen(empty.bstrVal), 0u);
    // Only text or an empty variant can be appended to; a number is refused.
    plat::Variant number = plat::Variant::ofI4(3);
    EXPECT_EQ(t.m->AddToListStorageFmt(3, 1, 1, jdoe.get(), john.get(), jd.get(), &number), E_FAIL);

    std::vector<StoredEntry> entries;
    ASSERT_TRUE(readStoredList(written, entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0].group);
    // Reading undoes the shift of the group's digit: 2 in the text is type 1 again.
    EXPECT_EQ(entries[0].type, 1);
    EXPECT_EQ(entries[0].id, "friends");
    EXPECT_EQ(entries[0].name, "My Friends");
    EXPECT_EQ(entries[1].type, 1);
    EXPECT_EQ(entries[1].id, "jdoe");
    EXPECT_EQ(entries[1].name, "John Doe");
    EXPECT_EQ(entries[1].nick, "JD");
    // The person belongs to the group line before it, named by that group's position among the
    // entries.
    EXPECT_EQ(entries[1].groupIndex, 0);
    EXPECT_EQ(entries[2].type, 2);
    EXPECT_EQ(entries[2].community, "AOL Instant Messenger");

    // A version that is no number makes the whole text count as empty. In the third text the
    // carriage returns are tolerated and incomplete or unknown lines are skipped one by one, which
    // leaves the first group and the last person. An empty id does not cost an entry its place.
    const struct {
        const char* text;
        std::size_t entries;
    } hostile[] = {
        {"", 0},
        {"Version=x\nU a1:: b,c\n", 0},
        {"Version=3.1.3\r\nG g3 Server;Group O\r\nU\r\nG\nU onlyone\nX y z\nU u1:: nocomma\n", 2},
        {"Version=3\nU ::odd name\n", 1},
    };
    for (const auto& h : hostile) {
        std::vector<StoredEntry> e;
        // The result is not looked at, because only the number of entries matters for these texts.
        readStoredList(h.text, e);
        EXPECT_EQ(e.size(), h.entries) << h.text;
    }
    // A group's id of stray UTF-8 bytes longer than its field is cut to nothing.
    std::vector<StoredEntry> cut;
    // All 300 bytes are continuation bytes, so the cut, stepping back to the start of a character,
    // finds none. The entry itself remains, with its name.
    ASSERT_TRUE(readStoredList("Version=3\nG " + std::string(300, '\x8f') + " Name O\n", cut));
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].id, "");
    EXPECT_EQ(cut[0].name, "Name");
    std::vector<StoredEntry> e;
    readStoredList("Version=3.1.3\nG g3 Server;Group O\nU u1:: nocomma\n", e);
    ASSERT_EQ(e.size(), 2u);
    // The digit 3 in "g3" is read as type 2, and the name of a person without a comma is the whole
    // text with an empty nick.
    EXPECT_EQ(e[0].type, 2);
    EXPECT_EQ(e[0].name, "Server Group");
    EXPECT_EQ(e[1].name, "nocomma");
    EXPECT_EQ(e[1].nick, "");
}

TEST(StoredLists, RefusesWhatTheListMembersCannotDo)
{
    TestMessenger t;
    // Six different lists take up all the places there are. A further type is refused until one of
    // them is deleted.
    for (SHORT type : {3, 10, 11, 12, 13, 14})
        EXPECT_EQ(t.m->InitList(type), S_OK) << type;
    EXPECT_EQ(t.m->InitList(3), S_OK);   // again: the same list
    EXPECT_EQ(t.m->InitList(99), E_FAIL);   // a seventh
    EXPECT_EQ(t.m->DeleteList(14), S_OK);
    EXPECT_EQ(t.m->DeleteList(14), E_FAIL);
    EXPECT_EQ(t.m->InitList(99), S_OK);
    // Type 42 was never initialised, so there is no list to update.
    EXPECT_EQ(t.m->UpdateList(42, -1), E_FAIL);
    EXPECT_EQ(t.m->UpdateList(3, -1), S_OK);   // marked, loaded at the next login
    plat::Variant text = plat::Variant::ofText("Version=3.1.3\n");
    plat::Variant nothing;
    EXPECT_EQ(t.m->StoreList(3, &text), E_FAIL);      // logged out
    EXPECT_EQ(t.m->StoreList(3, &nothing), E_FAIL);   // no text
    BSTR out = nullptr;
    // On failure the result stays null, so there is nothing to free.
    EXPECT_EQ(t.m->GetListOfLists(&out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    plat::Bstr none = plat::Bstr::fromUtf8("");
    EXPECT_EQ(t.m->StoreListOfLists(none.get()), E_FAIL);
    EXPECT_EQ(t.m->StoreListOfLists(nullptr), E_FAIL);
    plat::Bstr who = plat::Bstr::fromUtf8("jdoe");
    // A refused send leaves its record in queue 1, and the caller has to remove it.
    EXPECT_EQ(t.m->SendMessagingMessage(1, 4, 0, 1, 0, 12, who.get(), who.get(), 0, 0, emptyVariant()), E_FAIL);
    EXPECT_EQ(t.inner().queueSize(1), 1u);   // the record stays
    // The record goes although the 5 given here differs from the component 4 it was sent under.
    EXPECT_EQ(t.m->DeleteMessageFromQ(1, 5, 0), S_OK);
    EXPECT_EQ(t.inner().queueSize(1), 0u);
}

// What the services report, handed to the component's listener as they
// would: a loaded list, statuses, sends to persons who cannot be reached,
// and directory listings.
class HeardFromServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        hub = t.inner().hub();
        ASSERT_NE(hub, nullptr);
        // No server takes part: the hub is told of the login directly, and the events of that are
        // dropped so each test starts with an empty sink.
        hub->loggedIn(LoginEvent(kEventLoggedIn));
        t.sink->take();
    }
    // Ends the session while the messenger still exists, as the member t is destroyed only
    // afterwards.
    void TearDown() override { hub->loggedOut(LoginEvent(kEventLoggedOut)); }

    // Activates list 3 and answers its load with text.
    void loadList(const std::string& text)
    {
        ASSERT_EQ(t.m->InitList(3), S_OK);
        ASSERT_EQ(t.m->UpdateList(3, -1), S_OK);
        StorageEvent loaded(kStorageLoadedEvent);
        // The answer must carry the number of the request that UpdateList has just made, so
        // nothing may draw another number in between.
        loaded.requestId = lastStorageRequest();
        loaded.value = 0;
        loaded.attributes = {PLYNAttribute(0, plat::toUtf16(text))};
        hub->attrLoaded(loaded);
    }
    // Draws a new number and steps back by one, giving the last number handed out before the call.
    // Each call uses up a number, so a second one in a row gives a different result.
    std::int32_t lastStorageRequest() { return t.inner().registry()->nextRequestId() - 1; }
    // Reports a status for a person whose id and name are both the given text, on the test's own
    // thread.
    void status(const char16_t* user, std::uint16_t type)
    {
        StatusEvent e(kUserStatusChanged, nullptr, 1);
        e.watchedUser = PLYNWatchedUser(PLYNUser(ObjectIdRef(user, u""), user, u""), PLYNGroup(),
                                        UserStatusRef(type, u"", 0));
        hub->userStatusChanged(e);
    }

    TestMessenger t;
    // Belongs to the messenger and is not deleted here.
    CVyxCommunityService* hub = nullptr;
};

TEST_F(HeardFromServices, ALoadedListReportsEachEntryAndFollowsStatuses)
{
    loadList("Version=3.1.3\nG friends2 My;Friends O\nU jdoe1:: John;Doe,JD\n");
    // The second field is 0 for a group and 1 for a person. A group line has no status and no
    // person's fields, and the person starts with status 1.
    EXPECT_EQ(t.sink->take(), (std::vector<std::string>{"9 3,0,0,1,My Friends,,,", "9 3,1,1,1,My Friends,jdoe,John Doe,JD"}));
    // Maps the service's status types to the component's own: 64 and 96 give 2, 1 and 32 give 4,
    // 128 gives 3, and 0x8000 gives 1.
    const struct {
        std::uint16_t statusType;
        int status;
    } statuses[] = {{64, 2}, {96, 2}, {1, 4}, {32, 4}, {128, 3}, {0x8000, 1}};
    for (const auto& s : statuses) {
        // The person is stored as "jdoe", so this also shows that the match ignores case. The
        // event keeps the stored spelling.
        status(u"JDOE", s.statusType);
        EXPECT_EQ(t.sink->take(), std::vector<std::string>{"9 3,1," + std::to_string(s.status) +
                                                           ",1,My Friends,jdoe,John Doe,JD"})
            << s.statusType;
    }
    // A name that does not resolve reaches the person asked for, and no other.
    ResolveEvent failed(kEventResolveFailed, nullptr, 77, NameList{u"jdoe"}, kResolveNoMatch);
    failed.setOptions(true, false, true, false);
    hub->resolveFailed(failed);
    EXPECT_EQ(t.sink->take(), std::vector<std::string>{"9 3,1,1,1,My Friends,jdoe,John Doe,JD"});
    ResolveEvent other(kEventResolveFailed, nullptr, 78, NameList{u"nobody"}, kResolveNoMatch);
    other.setOptions(true, false, true, false);
    hub->resolveFailed(other);
    EXPECT_TRUE(t.sink->take().empty());

    // A person not online, or not resolved, is not sent to: the message stays queued.
    plat::Bstr jdoe = plat::Bstr::fromUtf8("jdoe");
    // The two types give the statuses 1 and 3. Neither allows a send.
    for (std::uint16_t type : {std::uint16_t(0x8000), std::uint16_t(128)}) {
        status(u"jdoe", type);
        t.sink->take();
        EXPECT_EQ(t.m->SendMessagingMessage(1, 42, 0, 1, 0, 3, jdoe.get(), jdoe.get(), 0, 0, emptyVariant()), S_OK);
        // The refusal is there as soon as the call returns. Its message id is 0, because nothing
        // was sent, and 42 is the sender's component.
        EXPECT_EQ(t.sink->take(), std::vector<std::string>{"5 1,0,42"});
    }
    // One record from each round; a refused message is not removed.
    EXPECT_EQ(t.inner().queueSize(1), 2u);
    EXPECT_EQ(t.inner().lastMessageId(1), 0);
}

// Holds the dispatcher in one event until opened, so that the lookup
// service's own answer waits behind the ones a test hands in.
class DispatcherGate : public PLYNComponentPart {
public:
    static constexpr std::int32_t kHold = 0x7FFF0001;
    explicit DispatcherGate(ComponentRegistry* registry) : PLYNComponentPart(u"gate", registry) {}
    void processEvent(PLYNEvent& e) override
    {
        // Both type and source must match, so an event of the same number from elsewhere goes on
        // to the base class.
        if (e.isPlain() && e.getType() == kHold && e.getSource() == this) {
            std::unique_lock<std::mutex> hold(lock_);
            entered_ = true;
            changed_.notify_all();
            // Waiting releases the lock, so open() can take it, while the dispatcher thread stays
            // here and handles nothing else.
            changed_.wait(hold, [&] { return open_; });
            return;
        }
        PLYNComponentPart::processEvent(e);
    }
    // Returns only when the dispatcher has really stopped inside processEvent. Events queued after
    // that wait until open().
    void close()
    {
        queueEvent(new PLYNEvent(kHold, this));
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return entered_; });
    }
    void open()
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Set under the lock, so the change cannot slip in between the waiter's check and its
        // sleep.
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool entered_ = false, open_ = false;
};

TEST_F(HeardFromServices, AWaitingCallerTakesOnlyTheAnswerToItsOwnRequest)
{
    // Builds a successful answer for a given request number, with a single user whose id and name
    // are the same.
    auto answer = [](std::uint32_t reqId, const char16_t* name) {
        const PLYNUser user(ObjectIdRef(name, u""), name, u"");
        ResolveEvent e(kEventResolved, nullptr, reqId, name, std::vector<const PLYNObject*>{&user});
        e.setOptions(true, false, true, false);
        return e;
    };
    DispatcherGate gate(t.inner().registry());
    gate.close();
    // ResolveUsers blocks the test's thread, so the answers have to come from a second one.
    std::thread server([&] {
        std::vector<std::uint32_t> awaited;
        // Polls for up to about five seconds until the caller has registered its wait; an answer
        // handed in earlier would meet nobody waiting.
        for (int i = 0; i < 5000 && awaited.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            awaited = t.inner().awaitedResolutions();
        }
        if (!awaited.empty()) {
            // Another resolution ends first (a list's, nobody waits for it): not this caller's answer.
            hub->resolved(answer(awaited.front() + 1000, u"carol"));
            // Gives the waiting caller time to wake on the wrong answer, if it were to take it.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            hub->resolved(answer(awaited.front(), u"bob"));
        }
        // Opened even if no wait was seen, or the dispatcher would stay blocked.
        gate.open();
    });
    EXPECT_EQ(t.m->ResolveUsers(namesToResolve("bob")), S_OK);
    server.join();
    const plat::Variant result = t.sink->lastArgument();
    EXPECT_EQ(prly::test::text(result, 2, 1), "-1");
    // "carol" here would mean that the caller had taken the other request's answer.
    EXPECT_EQ(prly::test::text(result, 3, 1), "bob");
    EXPECT_TRUE(t.inner().awaitedResolutions().empty());
    // Lets the dispatcher work off what the gate held back before the gate is destroyed at the end
    // of the test.
    t.inner().registry()->getDispatcher()->waitIdle(std::chrono::milliseconds(2000));
}

// A session lost while a caller waits for a name: the sinks hear the end of
// the session, on the caller's thread, before the caller gets its answer.
TEST_F(HeardFromServices, ASessionLostDuringAWaitIsHeardBeforeTheWaitEnds)
{
    DispatcherGate gate(t.inner().registry());
    gate.close();   // the lookup service's own answer cannot end the wait first
    std::thread dispatcher([&] {
        // The session must end during the wait and not before it, hence the poll.
        for (int i = 0; i < 5000 && t.inner().awaitedResolutions().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        hub->loggedOut(LoginEvent(kEventLoggedOut));
        gate.open();
    });
    // The call still succeeds and delivers an answer array, even though the session has ended.
    EXPECT_EQ(t.m->ResolveUsers(namesToResolve("bob")), S_OK);
    dispatcher.join();
    // The exact order is the point: the end of the session first, the caller's answer second.
    EXPECT_EQ(t.sink->lines(), (std::vector<std::string>{"2 ", "6 [4 x 1]"}));
    EXPECT_EQ(t.sink->callsElsewhere(), 0);
    t.inner().registry()->getDispatcher()->waitIdle(std::chrono::milliseconds(2000));
}

// A name of a loaded list that does not resolve while a caller waits for it:
// the list's update reaches the sinks before the caller's own answer, in
// every run, though the answer comes on the dispatcher's thread.
TEST_F(HeardFromServices, AnUnresolvedNamesListUpdateIsHeardBeforeTheWaitingCallersAnswer)
{
    loadList("Version=3.1.3\nG friends2 My;Friends O\nU jdoe1:: John;Doe,JD\n");
    t.sink->take();
    // Repeated because the order could depend on how the two threads happen to run, and a single
    // pass might hide that.
    for (int round = 0; round < 20; ++round) {
        // Each round needs a gate of its own, as an opened one does not close again.
        DispatcherGate gate(t.inner().registry());
        gate.close();   // the lookup service's own answer cannot end the wait first
        std::thread dispatcher([&] {
            std::vector<std::uint32_t> awaited;
            for (int i = 0; i < 5000 && awaited.empty(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                awaited = t.inner().awaitedResolutions();
            }
            if (!awaited.empty()) {
                // The failure carries the awaited number and also names a person of the list, so
                // this one event both ends the wait and updates the list.
                ResolveEvent failed(kEventResolveFailed, nullptr, awaited.front(), NameList{u"jdoe"}, kResolveNoMatch);
                failed.setOptions(true, false, true, false);
                hub->resolveFailed(failed);
            }
            gate.open();
        });
        EXPECT_EQ(t.m->ResolveUsers(namesToResolve("jdoe")), S_OK);
        dispatcher.join();
        // Everything held back must be done before the events are compared and the gate goes out
        // of scope.
        t.inner().registry()->getDispatcher()->waitIdle(std::chrono::milliseconds(2000));
        ASSERT_EQ(t.sink->take(), (std::vector<std::string>{"9 3,1,1,1,My Friends,jdoe,John Doe,JD", "6 [4 x 1]"}))
            << "round " << round;
    }
}

TEST_F(HeardFromServices, AWaitWithoutAnAnswerGivesUpAfterItsTimeOut)
{
    // Sets the wait to one second. It has to be written before the send that reads it.
    if (std::FILE* f = std::fopen(prly::settingsPath().c_str(), "wb")) {
        std::fputs("[Messenger]\r\nPLYN_MESSENGER_WAIT=1\r\n", f);
        std::fclose(f);
    }
    DispatcherGate gate(t.inner().registry());
    gate.close();   // no answer gets through
    plat::Bstr bob = plat::Bstr::fromUtf8("bob");
    const auto start = std::chrono::steady_clock::now();
    // The receiver is given by name, so the send must resolve it first, and that is the wait which
    // runs out.
    EXPECT_EQ(t.m->SendMessagingMessage(1, 3, 0, 1, 0, 2, bob.get(), bob.get(), 0, 0, plat::Variant()), E_FAIL);
    const auto waited = std::chrono::steady_clock::now() - start;
    gate.open();
    // Removed so that later tests do not run with the short wait.
    std::remove(prly::settingsPath().c_str());
    // The lower bound leaves some room below the full second for timer inaccuracy; the upper one
    // is wide enough for a slow machine.
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(20));
    // A wait that has timed out must also withdraw its number, or a late answer would still find
    // it listed.
    EXPECT_TRUE(t.inner().awaitedResolutions().empty());
    EXPECT_EQ(t.inner().queueSize(1), 1u);   // the message stays queued
    t.inner().registry()->getDispatcher()->waitIdle(std::chrono::milliseconds(2000));
}

TEST_F(HeardFromServices, KeepsTenDirectoriesAndFindsThemIgnoringCase)
{
    VARIANT_BOOL support = 0;
    AttributeEvent attribute(kAttributeChanged, nullptr);
    attribute.key = kServerDirectoryAttribute;
    // Directory support is not asked for but follows from this attribute, so it has to be reported
    // first.
    hub->attributeChanged(attribute);
    t.m->get_DirectorySupport(&support);
    EXPECT_EQ(support, -1);

    plat::Variant names;
    ASSERT_EQ(t.m->GetDirectories(&names), S_OK);
    // Before any listing arrives the call succeeds with an array of no elements.
    EXPECT_EQ(EventSink::describe(names), "[0]");
    // The first vector owns the directories; the second only points to them for the event.
    std::vector<std::unique_ptr<Directory>> made;
    std::vector<const Directory*> listed;
    // Twelve are offered, and just the first ten are to be kept.
    for (int i = 1; i <= 12; ++i) {
        made.push_back(std::make_unique<Directory>(t.inner().registry(), u"d", u"", u"", u"",
                                                   u"Book " + plat::toUtf16(std::to_string(i))));
        listed.push_back(made.back().get());
    }
    hub->onDirectoryList(DirectoryEvent(kEventDirectoryList, nullptr, 1, listed));
    // Destroys the originals, so the names read from here on must be the component's own.
    made.clear();
    plat::Variant ten;
    ASSERT_EQ(t.m->GetDirectories(&ten), S_OK);
    EXPECT_EQ(EventSink::describe(ten), "[10]");
    // The array counts from 1, so index 10 is the last element.
    const LONG last[1] = {10};
    plat::Variant tenth;
    plat::SafeArrayGetElement(ten.parray, last, &tenth);
    EXPECT_EQ(EventSink::describe(tenth), "Book 10");

    // "book 3" differs from the kept name in case only, while "Book 11" was listed but came after
    // the tenth.
    plat::Bstr lower = plat::Bstr::fromUtf8("book 3"), unknown = plat::Bstr::fromUtf8("Book 11"),
               start = plat::Bstr::fromUtf8("");
    EXPECT_EQ(t.m->GetDirectoryContent(unknown.get(), start.get()), E_FAIL);
    // Success means just that the request was made; the sink hears nothing until the directory
    // answers.
    EXPECT_EQ(t.m->GetDirectoryContent(lower.get(), start.get()), S_OK);
    EXPECT_TRUE(t.sink->take().empty());
    // Its open fails: the caller hears it with the slot's name.
    hub->onOpenFailed(DirectoryEvent(kEventDirectoryOpenFailed, nullptr, 2, -1));
    // The event gives the name as it was listed, "Book 3", and not as the caller spelled it.
    EXPECT_EQ(t.sink->take(), std::vector<std::string>{"11 Book 3,0,-"});

    hub->loggedOut(LoginEvent(kEventLoggedOut));
    // Releases the first array before the variant is filled again.
    ten.clear();
    ASSERT_EQ(t.m->GetDirectories(&ten), S_OK);
    EXPECT_EQ(EventSink::describe(ten), "[0]");
    t.m->get_DirectorySupport(&support);
    EXPECT_EQ(support, 0);
    // Logs in again, so that TearDown ends a live session as it does in other tests.
    hub->loggedIn(LoginEvent(kEventLoggedIn));
}

} // namespace
