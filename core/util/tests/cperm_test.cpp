#include "core/util/cperm.h"
#include "core/util/encryption.h"
#include "core/util/sysutil.h"
#include "platform/registry.h"
#include "platform/tests/counted_object.h"
#include "platform/tests/test_com_support.h"
#include "platform/winerror.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace plat;
using namespace plattest;

class RemoteActivation : public RegisteredCalc {};

struct Blanket {
    LONG authnLevel = -1, impLevel = -1;
    bool operator==(const Blanket&) const = default;
};

Blanket blanketOf(ITestCalc* calc, IUnknown* proxy)
{
    Blanket b;
    calc->Blanket(proxy, &b.authnLevel, &b.impLevel);
    return b;
}

bool moduleHasLiveObjects()
{
    const ModuleHandle module = loadModule("QanTestComModule");
    auto canUnload = moduleFunction<DllCanUnloadNowFunction>(module, "DllCanUnloadNow");
    const bool live = canUnload && canUnload() != S_OK;
    unloadModule(module);
    return live;
}

TEST_F(RemoteActivation, LocalNamesCreateHereAndCarryTheChosenBlanket)
{
    struct Case {
        const char* server;
        HRESULT (*create)(const CLSID*, const char*, LONG, MULTI_QI*);
        Blanket expected;
    } cases[] = {
        {"localhost", vyxutil_cpermCreateRemoteInstanceImpersonate, {RPC_C_AUTHN_LEVEL_CONNECT, RPC_C_IMP_LEVEL_IMPERSONATE}},
        {"127.0.0.1", vyxutil_cpermCreateRemoteInstanceAnonymous, {RPC_C_AUTHN_LEVEL_NONE, RPC_C_IMP_LEVEL_IDENTIFY}},
    };
    for (const Case& c : cases) {
        MULTI_QI entry{&IID_ITestCalc, nullptr, 0};
        ASSERT_EQ(c.create(&CLSID_TestCalc, c.server, 1, &entry), S_OK) << c.server;
        ASSERT_EQ(entry.hr, S_OK);
        auto* calc = static_cast<ITestCalc*>(entry.pItf);
        IUnknown* identity = nullptr;
        ASSERT_EQ(calc->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
        EXPECT_EQ(blanketOf(calc, calc), c.expected) << c.server << ": the interface asked for";
        EXPECT_EQ(blanketOf(calc, identity), c.expected) << c.server << ": the object's IUnknown";
        EXPECT_EQ(lastActivation().authInfo.dwAuthnLevel, static_cast<DWORD>(c.expected.authnLevel));
        identity->Release();
        calc->Release();
    }
}

TEST_F(RemoteActivation, FailuresLeaveNoEntryHoldingAnInterface)
{
    // An empty name is refused before any activation; an entry the caller
    // had set to S_OK comes back with E_NOINTERFACE.
    MULTI_QI preset{&IID_ITestCalc, nullptr, S_OK};
    EXPECT_EQ(vyxutil_cpermCreateRemoteInstanceImpersonate(&CLSID_TestCalc, "", 1, &preset), CO_E_BAD_SERVER_NAME);
    EXPECT_EQ(preset.hr, E_NOINTERFACE);
    const std::string overlong(300, 'a');
    MULTI_QI entry{&IID_ITestCalc, nullptr, 0};
    EXPECT_EQ(vyxutil_cpermCreateRemoteInstanceAnonymous(&CLSID_TestCalc, overlong.c_str(), 1, &entry),
              CO_E_BAD_SERVER_NAME);

    // Another machine answers as an unreachable server.
    entry = {&IID_ITestCalc, nullptr, 0};
    EXPECT_EQ(vyxutil_cpermCreateRemoteInstanceImpersonate(&CLSID_TestCalc, "fileserver.example.com", 1, &entry),
              RPC_E_SERVER_UNAVAILABLE);
    EXPECT_EQ(entry.pItf, nullptr);

    // One of two interfaces: the missing one's code, the other released.
    MULTI_QI two[2] = {{&IID_ITestCalc, nullptr, 0}, {&IID_IClassFactory, nullptr, 0}};
    EXPECT_EQ(vyxutil_cpermCreateRemoteInstanceImpersonate(&CLSID_TestCalc, "LOCALHOST", 2, two), E_NOINTERFACE);
    for (const MULTI_QI& q : two) {
        EXPECT_EQ(q.pItf, nullptr);
        EXPECT_EQ(q.hr, E_NOINTERFACE);
    }
    EXPECT_FALSE(moduleHasLiveObjects()) << "the interface obtained was released";
}

TEST_F(RemoteActivation, BlanketsPassObjectsThatAreNoProxyAndRefuseAWeakerIdentity)
{
    for (auto setIdentity : {vyxutil_cpermSetIdentityOnInterfaceToImpersonate, vyxutil_cpermSetIdentityOnInterfaceToAnonymous,
                             vyxutil_cpermSetIdentityOnInterfaceAndProxyToAnonymous}) {
        EXPECT_EQ(setIdentity(nullptr), E_POINTER);
        auto* plain = new CountedObject();
        EXPECT_EQ(setIdentity(plain), S_OK) << "an in-process object has no proxy";
        plain->Release();
    }

    // A proxy that refuses the impersonating blanket: the call fails rather
    // than going on anonymously; the anonymous blanket asks for nothing.
    ITestCalc* calc = createCalc();
    ASSERT_NE(calc, nullptr);
    calc->put_RefuseBlankets(VARIANT_TRUE);
    EXPECT_EQ(vyxutil_cpermSetIdentityOnInterfaceToImpersonate(calc), E_ACCESSDENIED);
    EXPECT_EQ(vyxutil_cpermSetIdentityOnInterfaceToAnonymous(calc), S_OK);
    calc->put_RefuseBlankets(VARIANT_FALSE);
    EXPECT_EQ(vyxutil_cpermSetIdentityOnInterfaceAndProxyToAnonymous(calc), S_OK);
    IUnknown* identity = nullptr;
    calc->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    EXPECT_EQ(blanketOf(calc, identity), (Blanket{RPC_C_AUTHN_LEVEL_NONE, RPC_C_IMP_LEVEL_IDENTIFY}));
    identity->Release();
    calc->Release();
}

TEST(ServerNameValidation, OnlyNamesOfThisComputerMayChange)
{
    char computer[16] = {};
    vyxutil_utlGetLocalMachineName(computer, sizeof computer);
    DWORD platform = 0, major = 0, minor = 0, servicePack = 0;
    vyxutil_utlGetSystemVersion(&platform, &major, &minor, &servicePack);
    const bool toLoopback = major == 5 || (major == 4 && minor == 0 && servicePack >= 4 && servicePack <= 6);

    char other[256] = "fileserver";
    vyxutil_cpermValidateServerName(other);
    EXPECT_STREQ(other, "fileserver");
    char local[256] = "LocalHost";
    vyxutil_cpermValidateServerName(local);
    EXPECT_STREQ(local, toLoopback ? "127.0.0.1" : "LocalHost");
    std::string upper = computer;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
    upper.resize(255, '\0');
    vyxutil_cpermValidateServerName(upper.data());
    if (!toLoopback) {
        EXPECT_STRCASEEQ(upper.c_str(), computer);
    }
    vyxutil_cpermValidateServerName(nullptr);
}

// ---- server registration -----------------------------------------------------

std::vector<BYTE> readBinary(HKEY root, const std::string& key, const char* name)
{
    HKEY k{};
    std::vector<BYTE> data;
    if (regOpenKey(root, key.c_str(), KEY_READ, &k) != 0)
        return data;
    DWORD type = 0, size = 0;
    if (regQueryValue(k, name, &type, nullptr, &size) == 0) {
        data.resize(size);
        regQueryValue(k, name, &type, data.data(), &size);
    }
    regCloseKey(k);
    return data;
}

std::string sidText(const BYTE* sid)
{
    std::uint64_t authority = 0;
    for (int i = 2; i < 8; ++i)
        authority = (authority << 8) | sid[i];
    std::string text = "S-1-" + std::to_string(authority);
    for (int i = 0; i < sid[1]; ++i) {
        const BYTE* sub = sid + 8 + 4 * i;
        text += "-" + std::to_string(sub[0] | sub[1] << 8 | sub[2] << 16 | static_cast<std::uint32_t>(sub[3]) << 24);
    }
    return text;
}

// The access list of a self-relative descriptor as "type mask SID" lines.
std::vector<std::string> accessEntries(const std::vector<BYTE>& sd)
{
    std::vector<std::string> entries;
    if (sd.size() < 20 || sd[0] != 1)
        return {"not a descriptor"};
    const std::size_t dacl = sd[16] | sd[17] << 8;
    const std::size_t count = sd[dacl + 4] | sd[dacl + 5] << 8;
    std::size_t at = dacl + 8;
    for (std::size_t i = 0; i < count && at + 8 <= sd.size(); ++i) {
        const std::size_t size = sd[at + 2] | sd[at + 3] << 8;
        entries.push_back(std::to_string(sd[at]) + " " + std::to_string(sd[at + 4]) + " " + sidText(&sd[at + 8]));
        at += size;
    }
    return entries;
}

std::vector<std::string> rightsOf(const std::string& sid)
{
    const auto data = readBinary(HKEY_LOCAL_MACHINE, "SECURITY\\Policy\\Accounts\\" + sid, "Rights");
    std::vector<std::string> rights;
    std::string current;
    for (BYTE b : data) {
        if (b)
            current += static_cast<char>(b);
        else if (!current.empty())
            rights.push_back(current), current.clear();
    }
    return rights;
}

std::string computerName16()
{
    char name[16] = {};
    vyxutil_utlGetLocalMachineName(name, sizeof name);
    return name;
}

TEST(ServerRegistration, OpensTheApplicationToEveryoneOnceAndRunsAsTheInteractiveUser)
{
    const std::string id = "{6B1D6B60-2B8E-4C8F-9E0A-7A1C3F0D4E21}";
    const std::string key = "APPID\\" + id;
    ASSERT_EQ(regWriteText(HKEY_LOCAL_MACHINE, ("SOFTWARE\\Classes\\AppID\\" + id).c_str(), "RemoteServerName", "far"), 0u);

    for (int run = 0; run < 2; ++run)
        vyxutil_cpermSetDefaultTARROWSecurity("6B1D6B60-2B8E-4C8F-9E0A-7A1C3F0D4E21");   // braces added

    const std::string user = "S-1-22-1-" + std::to_string(geteuid());
    const std::vector<std::string> expected = {"0 1 " + user, "0 1 S-1-5-18", "0 1 S-1-5-4", "0 1 S-1-1-0"};
    for (const char* value : {"LaunchPermission", "AccessPermission"}) {
        const auto sd = readBinary(HKEY_CLASSES_ROOT, key, value);
        EXPECT_EQ(accessEntries(sd), expected) << value;
        EXPECT_EQ(sidText(&sd[sd[4] | sd[5] << 8]), user) << value << ": owned by the registering user";
    }
    EXPECT_EQ(regReadText(HKEY_CLASSES_ROOT, key.c_str(), "RunAs").value_or(""), "Interactive User");
    EXPECT_FALSE(regReadText(HKEY_LOCAL_MACHINE, ("SOFTWARE\\Classes\\AppID\\" + id).c_str(), "RemoteServerName"));
    HKEY secret{};
    EXPECT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, ("SECURITY\\Policy\\Secrets\\SCM:" + id).c_str(), KEY_READ, &secret),
              ERROR_FILE_NOT_FOUND)
        << "no password without the service account";

    // A damaged descriptor is not overwritten with a new one.
    HKEY app{};
    ASSERT_EQ(regOpenKey(HKEY_CLASSES_ROOT, key.c_str(), KEY_WRITE, &app), 0u);
    const BYTE damaged[] = {1, 0, 0x04, 0x80, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0, 2, 0, 0xFF, 0xFF};
    ASSERT_EQ(regSetValue(app, "AccessPermission", REG_BINARY, damaged, sizeof damaged), 0u);
    regCloseKey(app);
    vyxutil_cpermSetDefaultTARROWSecurity(id.c_str());
    EXPECT_EQ(readBinary(HKEY_CLASSES_ROOT, key, "AccessPermission"), std::vector<BYTE>(std::begin(damaged), std::end(damaged)));
    regDeleteTree(HKEY_CLASSES_ROOT, key.c_str());
}

TEST(ServerRegistration, TheServiceAccountRunsItWithItsPasswordKeptEncrypted)
{
    const std::string id = "{6B1D6B61-2B8E-4C8F-9E0A-7A1C3F0D4E21}";
    const std::string accountSid = "S-1-5-21-7-8-9-1001";
    ASSERT_EQ(regWriteText(HKEY_LOCAL_MACHINE, "SAM\\Accounts\\RZ_User", "SID", accountSid), 0u);
    qantest::ScopedEnvironment password("QAN_SERVICE_ACCOUNT_PASSWORD", "pa55-w0rd!Xy9z");

    for (int run = 0; run < 2; ++run)
        vyxutil_cpermSetDefaultTARROWSecurity(id.c_str());

    EXPECT_EQ(regReadText(HKEY_CLASSES_ROOT, ("APPID\\" + id).c_str(), "RunAs").value_or(""),
              computerName16() + "\\RZ_User");
    const auto stored = regReadText(HKEY_LOCAL_MACHINE, ("SECURITY\\Policy\\Secrets\\SCM:" + id).c_str(), "CurrVal");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->find("pa55"), std::string::npos);
    char16_t clear[64] = {};
    DWORD size = sizeof clear;
    ASSERT_TRUE(vyxutil_utlStringDecrypt(clear, &size, stored->c_str(), nullptr, 0));
    EXPECT_EQ(std::u16string(clear), u"pa55-w0rd!Xy9z");
    EXPECT_EQ(size, 15 * sizeof(char16_t)) << "the counted text holds its zero";
    EXPECT_EQ(rightsOf(accountSid), (std::vector<std::string>{"SeBatchLogonRight", "SeTakeOwnershipPrivilege"}))
        << "one entry per right however often it runs";

    regDeleteTree(HKEY_CLASSES_ROOT, ("APPID\\" + id).c_str());
    regDeleteTree(HKEY_LOCAL_MACHINE, "SAM");
    regDeleteTree(HKEY_LOCAL_MACHINE, "SECURITY");
}

TEST(ServerRegistration, AccountRightsNeedAKnownAccountAndRight)
{
    EXPECT_EQ(vyxutil_cpermSetAccountRights("nobody-here-at-all", "SeBatchLogonRight"), static_cast<LONG>(ERROR_NONE_MAPPED));
    EXPECT_EQ(vyxutil_cpermSetAccountRights("otherhost\\SYSTEM", "SeBatchLogonRight"), static_cast<LONG>(ERROR_NONE_MAPPED));
    EXPECT_EQ(vyxutil_cpermSetAccountRights("SYSTEM", "MakeMeAdmin"), static_cast<LONG>(0xC0000060u));
    EXPECT_EQ(vyxutil_cpermSetAccountRights(".\\SYSTEM", "SeServiceLogonRight"), 0);
    EXPECT_EQ(vyxutil_cpermSetAccountRights("NT AUTHORITY\\SYSTEM", "SeServiceLogonRight"), 0);
    EXPECT_EQ(rightsOf("S-1-5-18"), std::vector<std::string>{"SeServiceLogonRight"});
    regDeleteTree(HKEY_LOCAL_MACHINE, "SECURITY");
}

TEST(ServerRegistration, ComPlusApplicationGainsAndLosesComponents)
{
    const std::string first = "{6B1D6B70-2B8E-4C8F-9E0A-7A1C3F0D4E21}", second = "{6B1D6B71-2B8E-4C8F-9E0A-7A1C3F0D4E21}";
    for (const std::string& clsid : {first, second})
        ASSERT_EQ(regWriteText(HKEY_CLASSES_ROOT, ("CLSID\\" + clsid + "\\InprocServer32").c_str(), nullptr, "x"), 0u);
    const std::string app = "SOFTWARE\\COMPlus\\Applications\\{51414EB0-524B-11D3-A495-00104BF94A28}";

    EXPECT_EQ(vyxutil_cpermCOMPlusRegister(nullptr, first.c_str()), S_OK);
    HKEY key{};
    ASSERT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, app.c_str(), KEY_READ, &key), 0u);
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[64];
        DWORD size = sizeof name;
        if (regEnumValue(key, i, name, &size, nullptr, nullptr, nullptr) != 0)
            break;
        names.push_back(name);
    }
    regCloseKey(key);
    EXPECT_EQ(names, (std::vector<std::string>{"ApplicationAccessChecksEnabled", "AccessChecksLevel", "Activation",
                                               "Authentication", "Changeable", "Deleteable", "ID", "Identity",
                                               "ImpersonationLevel", "Name", "ShutdownAfter"}))
        << "in their order, no password without the service account";
    EXPECT_EQ(regReadText(HKEY_LOCAL_MACHINE, app.c_str(), "Identity").value_or(""), "Interactive User");

    // The second server joins the same application, twice over, once.
    EXPECT_EQ(vyxutil_cpermCOMPlusRegister("", second.c_str()), S_OK);
    EXPECT_EQ(vyxutil_cpermCOMPlusRegister("51414EB0-524B-11D3-A495-00104BF94A28", second.c_str()), S_OK);
    for (const std::string& clsid : {first, second})
        EXPECT_EQ(regReadText(HKEY_LOCAL_MACHINE, (app + "\\Components\\" + clsid).c_str(), "CLSID").value_or(""), clsid);

    EXPECT_EQ(vyxutil_cpermCOMPlusRegister(nullptr, "{6B1D6B7F-2B8E-4C8F-9E0A-7A1C3F0D4E21}"), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(vyxutil_cpermCOMPlusRegister(nullptr, "not a class id"), E_INVALIDARG);

    EXPECT_EQ(vyxutil_cpermCOMPlusUnregister(nullptr, first.c_str()), S_OK);
    EXPECT_TRUE(regReadText(HKEY_LOCAL_MACHINE, app.c_str(), "Name")) << "one component is left";
    EXPECT_EQ(vyxutil_cpermCOMPlusUnregister(nullptr, first.c_str()), S_OK) << "a component not there";
    EXPECT_EQ(vyxutil_cpermCOMPlusUnregister(nullptr, second.c_str()), S_OK);
    EXPECT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, app.c_str(), KEY_READ, &key), ERROR_FILE_NOT_FOUND)
        << "the last component takes the application with it";
    EXPECT_EQ(vyxutil_cpermCOMPlusUnregister(nullptr, second.c_str()), E_FAIL);
    EXPECT_EQ(vyxutil_cpermCOMPlusApplicationUnregister(nullptr), S_OK);
    for (const std::string& clsid : {first, second})
        regDeleteTree(HKEY_CLASSES_ROOT, ("CLSID\\" + clsid).c_str());
}

} // namespace
