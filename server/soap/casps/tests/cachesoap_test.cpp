// server/soap/casps/tests/cachesoap_test.cpp — the cache manager on cache
// files in the data home's "daveruva/", and the same manager reached over
// loopback: the cache SOAP client sends each call to the cache SOAP service
// hosted by a real listener, which forwards it to the manager.

#include "core/objects/session/session.h"
#include "core/util/callersession.h"
#include "core/util/cperm.h"
#include "core/util/filelist.h"
#include "core/util/vyxlist.h"
#include "library/cache/vyxcache.h"
#include "platform/comref.h"
#include "platform/bstr.h"
#include "platform/bytearray.h"
#include "platform/com.h"
#include "platform/registry.h"
#include "platform/soap/soap.h"
#include "platform/system.h"
#include "platform/tracelog.h"
#include "platform/variant.h"
#include "interfaces/vyxdms.h"
#include "interfaces/vyxtransfer.h"
#include "server/soap/soapservices.h"
#include "server/soap/vyxsoap.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <algorithm>
#include <cctype>
#include <memory>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr const char* kSettingsKey = "SOFTWARE\\ORV\\TLXQAN\\SOAP";
constexpr DWORD kWriteTime = 0x5F00AB12;
constexpr const char* kDrawing = "cache/libs/lib1/09_classes/0a1_drawing.dat";

using Files = std::map<std::string, std::string>;   // file name -> content

template <class Interface>
using Ref = plat::ComRef<Interface>;

fs::path serverFolder() { return qantest::dataHome() / "daveruva"; }

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A cache file: the 80-byte header and the payload.
std::string cacheFile(DWORD writeTime, DWORD flags, const std::string& payload)
{
    CacheFileHeader header{};
    std::memcpy(header.magic, kCacheFileMagic, sizeof header.magic);
    header.formatVersion = kCacheFileFormat;
    header.headerSize = kCacheFileHeaderSize;
    header.writeTime = writeTime;
    header.payloadLength = static_cast<DWORD>(payload.size());
    header.flags = flags;
    return std::string(reinterpret_cast<const char*>(&header), sizeof header) + payload;
}

plat::Variant bytesVariant(const std::string& bytes)
{
    plat::Variant v;
    plat::replaceWithByteArray(&v, bytes.data(), bytes.size());
    return v;
}

plat::Variant nameList(std::initializer_list<const char*> names)
{
    utlVyxList list{};
    for (const char* name : names)
        vyxutil_fileFileNameListAddFile(&list, name);
    plat::Variant v;
    vyxutil_fileFileNameListWriteToVariant(&v, &list);
    vyxutil_fileFileNameListFree(&list);
    return v;
}

Files filesOf(IVyxDmsTransferMulti* transfer)
{
    Files files;
    SHORT count = 0;
    transfer->get_NumFiles(&count);
    for (SHORT i = 0; i < count; ++i) {
        BSTR path = nullptr;
        transfer->GetFileName(&path, i);
        const fs::path file = plat::bstrToUtf8(path);
        plat::SysFreeString(path);
        files[file.filename().string()] = readFile(file);
    }
    return files;
}

Files filesOf(IUnknown* unknown)
{
    Ref<IVyxDmsTransferMulti> transfer;
    EXPECT_EQ(unknown->QueryInterface(IID_IVyxDmsTransferMulti, transfer.out()), S_OK);
    return transfer.p ? filesOf(transfer.p) : Files{};
}

// The logins of the library service the calls over SOAP are made for.
constexpr ServiceLogin kReader{0, "Lib1", "reader"};
constexpr ServiceLogin kAdministrator{1, "Lib1", "admin"};

void registerModules()
{
    for (const char* module : {"QanTrans", "QanPlatformSoap", "QanCaMgr", "QanCaSpC", "QanCaSpS"})
        qantest::registerComServer(module);
}

class CacheManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerModules();
        fs::remove_all(serverFolder());
        fs::create_directories(serverFolder());
        ASSERT_EQ(makeCache(&cache_.p), S_OK);
    }

    // The object the calls go to; the real manager here.
    virtual HRESULT makeCache(IVyxDmsCache** cache)
    {
        plat::MULTI_QI entry{&IID_IVyxDmsCache, nullptr, S_OK};
        const HRESULT hr = vyxutil_cpermCreateRemoteInstanceAnonymous(&CLSID_VyxDmsCache,
                                                                       plat::computerName().c_str(), 1, &entry);
        *cache = static_cast<IVyxDmsCache*>(entry.pItf);
        return hr;
    }

    // The calls that follow are made for the login: in-process the calling
    // thread's session for the life of the scope returned, over SOAP the
    // service's login the calls present.
    virtual std::unique_ptr<CallerSessionScope> actFor(const ServiceLogin& who)
    {
        return std::make_unique<CallerSessionScope>(nullptr, who.lFullAccess, who.achLibrary, who.achUser);
    }

    HRESULT isCurrent(const std::string& name, LONG time, VARIANT_BOOL* current)
    {
        const plat::Bstr text = plat::Bstr::fromUtf8(name);
        return cache_->IsCacheFileCurrent(text.get(), time, current);
    }
    HRESULT get(const std::string& name, Files* files)
    {
        const plat::Bstr text = plat::Bstr::fromUtf8(name);
        Ref<IVyxDmsTransferMulti> transfer;
        const HRESULT hr = cache_->GetCacheFile(text.get(), &transfer.p);
        if (SUCCEEDED(hr) && transfer.p)
            *files = filesOf(transfer.p);
        return hr;
    }
    HRESULT set(const std::string& name, const std::string& bytes)
    {
        const plat::Bstr text = plat::Bstr::fromUtf8(name);
        const plat::Variant data = bytesVariant(bytes);
        return cache_->SetCacheFile(text.get(), &data);
    }
    HRESULT support(const plat::Variant& names, Files* files)
    {
        Ref<IUnknown> transfer;
        const HRESULT hr = cache_->GetSupportFiles(&names, &transfer.p);
        if (transfer.p)
            *files = filesOf(transfer.p);
        return hr;
    }

    Ref<IVyxDmsCache> cache_;
};

// Runs every test of the manager again through the cache SOAP client, the
// listener and the cache SOAP service.
class CacheOverSoapTest : public CacheManagerTest {
protected:
    static void SetUpTestSuite()
    {
        plat::soap::SoapListenerOptions options;
        listener_ = new plat::soap::SoapListener(options);
        ASSERT_EQ(listener_->addService(qansoap::cacheServiceRegistration(std::string(QAN_SOURCE_DIR) + "/resources/soap")),
                  S_OK);
        ASSERT_EQ(listener_->start(), S_OK);
    }
    static void TearDownTestSuite()
    {
        delete listener_;
        listener_ = nullptr;
    }

    // Every call over SOAP is made for a login to the library service of the
    // listener's process: a reader's, recorded as this process's login there.
    void SetUp() override
    {
        ASSERT_EQ(vyxsoap_ServiceSessionAdd(kReaderToken, &kReader, nullptr), S_OK);
        vyxutil_callerAddServiceLogin(listener_->baseUrl().c_str(), kReaderToken, "Lib1");
        CacheManagerTest::SetUp();
    }
    void TearDown() override
    {
        vyxutil_callerEndServiceLogin(kReaderToken);
        vyxsoap_ServiceSessionEnd(kReaderToken);
    }

    HRESULT makeCache(IVyxDmsCache** cache) override { return makeClient(cache, plat::computerName()); }

    static constexpr const char* kReaderToken = "reader-login-token";

    std::unique_ptr<CallerSessionScope> actFor(const ServiceLogin& who) override
    {
        EXPECT_EQ(vyxsoap_ServiceSessionAdd(kReaderToken, &who, nullptr), S_OK);
        return nullptr;
    }

    static HRESULT makeClient(IVyxDmsCache** cache, const std::string& machine)
    {
        HRESULT hr = plat::CoCreateInstance(CLSID_QanCacheSoapClient, nullptr, plat::CLSCTX_INPROC_SERVER,
                                            IID_IVyxDmsCache, reinterpret_cast<void**>(cache));
        if (FAILED(hr))
            return hr;
        Ref<IQanCacheSoapClient> setup;
        if (hr = (*cache)->QueryInterface(IID_IQanCacheSoapClient, setup.out()); FAILED(hr))
            return hr;
        const plat::Bstr host = plat::Bstr::fromUtf8(machine);
        const plat::Bstr url = plat::Bstr::fromUtf8(listener_->baseUrl());
        return setup->Initialize(host.get(), url.get());
    }

    static plat::soap::SoapListener* listener_;
};

plat::soap::SoapListener* CacheOverSoapTest::listener_ = nullptr;

// The same tests for both: the manager in-process and over SOAP.
template <class Base>
class Both : public Base {};
using Kinds = ::testing::Types<CacheManagerTest, CacheOverSoapTest>;
TYPED_TEST_SUITE(Both, Kinds);

TYPED_TEST(Both, AnswersWhetherACopyIsCurrentByItsWriteTime)
{
    writeFile(serverFolder() / kDrawing, cacheFile(kWriteTime, 0, "payload"));
    VARIANT_BOOL current = plat::VARIANT_FALSE;
    ASSERT_EQ(this->isCurrent(kDrawing, static_cast<LONG>(kWriteTime), &current), S_OK);
    EXPECT_EQ(current, plat::VARIANT_TRUE);
    ASSERT_EQ(this->isCurrent(kDrawing, static_cast<LONG>(kWriteTime - 1), &current), S_OK);
    EXPECT_EQ(current, plat::VARIANT_FALSE);
    // Names are the cache's lower-cased names, however the caller spells them.
    ASSERT_EQ(this->isCurrent("CACHE\\libs\\LIB1\\09_classes\\0A1_drawing.dat", static_cast<LONG>(kWriteTime), &current), S_OK);
    EXPECT_EQ(current, plat::VARIANT_TRUE);
    // A file the server does not have is no "not current".
    EXPECT_EQ(this->isCurrent("cache/libs/lib1/none.dat", 0, &current), VYXCACHE_E_NOT_AVAILABLE);
    fs::remove_all(serverFolder());
    EXPECT_EQ(this->isCurrent(kDrawing, 0, &current), VYXCACHE_E_NOT_AVAILABLE);
}

TYPED_TEST(Both, HandsOutACopyWithItsAttachedFile)
{
    const std::string withAttached = cacheFile(kWriteTime, kCacheFlagAttachedFile, "object");
    writeFile(serverFolder() / kDrawing, withAttached);
    writeFile(serverFolder() / "cache/libs/lib1/09_classes/drawing.dwg", "drawing bytes");
    writeFile(serverFolder() / "cache/libs/lib1/09_classes/drawing.v2.zip", "another object's file");
    Files files;
    ASSERT_EQ(this->get(kDrawing, &files), S_OK);
    EXPECT_EQ(files, (Files{{"0a1_drawing.dat", withAttached}, {"drawing.dwg", "drawing bytes"}}));

    // Without hexadecimal digits the name after its first character is the
    // attached file's; without the flag nothing is attached.
    writeFile(serverFolder() / "cache/x_plan.dat", cacheFile(1, kCacheFlagAttachedFile, "p"));
    writeFile(serverFolder() / "cache/_plan.dat", cacheFile(1, 0, "q"));
    writeFile(serverFolder() / "cache/plan.tif", "plan bytes");
    files.clear();
    ASSERT_EQ(this->get("cache/x_plan.dat", &files), S_OK);
    // "x" is no hexadecimal digit: the stem is "_plan", not "plan".
    EXPECT_EQ(files, (Files{{"x_plan.dat", cacheFile(1, kCacheFlagAttachedFile, "p")}, {"_plan.dat", cacheFile(1, 0, "q")}}));
    files.clear();
    ASSERT_EQ(this->get("cache/_plan.dat", &files), S_OK);
    EXPECT_EQ(files, (Files{{"_plan.dat", cacheFile(1, 0, "q")}}));

    EXPECT_EQ(this->get("cache/libs/none.dat", &files), VYXCACHE_E_NOT_AVAILABLE);
}

TYPED_TEST(Both, RefusesNamesThatLeaveTheCacheFolderAndTouchesNoFile)
{
    const fs::path outside = qantest::dataHome() / "outside.dat";
    writeFile(outside, cacheFile(kWriteTime, 0, "keep"));
    const CallerSessionScope administrator(nullptr, 1);
    for (const char* name : {"../outside.dat", "..\\outside.dat", "cache/../../outside.dat", "cache\\..\\..\\outside.dat",
                             "/etc/passwd", "\\outside.dat", "c:\\outside.dat"}) {
        VARIANT_BOOL current = plat::VARIANT_FALSE;
        Files files;
        EXPECT_EQ(this->isCurrent(name, static_cast<LONG>(kWriteTime), &current), E_FAIL) << name;
        EXPECT_EQ(this->get(name, &files), E_FAIL) << name;
        EXPECT_EQ(this->set(name, "overwritten"), E_FAIL) << name;
    }
    EXPECT_EQ(readFile(outside), cacheFile(kWriteTime, 0, "keep"));
}

TYPED_TEST(Both, StoresTheBytesItIsGivenForAdministratorsOnly)
{
    const fs::path target = serverFolder() / "usrprefs/lib1/u1.ini";
    writeFile(target, "an older and longer file than the one that replaces it");
    const std::string stored = cacheFile(kWriteTime, 0, std::string(3000, 'a') + "tail");

    // No session (over SOAP: a reader's login), no right.
    EXPECT_EQ(this->set("usrprefs/lib1/u1.ini", stored), E_ACCESSDENIED);
    {
        const CallerSessionScope user(nullptr, 0);
        EXPECT_EQ(this->set("usrprefs/lib1/u1.ini", stored), E_ACCESSDENIED);
    }
    EXPECT_EQ(readFile(target), "an older and longer file than the one that replaces it");
    if (std::is_same_v<TypeParam, CacheOverSoapTest>) {
        // Over SOAP the right is the service's login's, not the caller's claim.
        const CallerSessionScope claim("no-such-login", 1);
        EXPECT_EQ(this->set("usrprefs/lib1/u1.ini", stored), E_ACCESSDENIED);
        ASSERT_EQ(vyxsoap_ServiceSessionAdd("admin-login-token", &kAdministrator, nullptr), S_OK);
        const CallerSessionScope administrator("admin-login-token", 0);
        EXPECT_EQ(this->set("usrprefs/lib1/u1.ini", stored), S_OK);
        vyxsoap_ServiceSessionEnd("admin-login-token");
        EXPECT_EQ(this->set("usrprefs/lib1/u1.ini", "late"), E_ACCESSDENIED);
    } else {
        const CallerSessionScope administrator(nullptr, 1);
        EXPECT_EQ(this->set("usrprefs/lib1/u1.ini", stored), S_OK);
        plat::Variant text = plat::Variant::ofText("not bytes");
        const plat::Bstr name = plat::Bstr::fromUtf8("usrprefs/lib1/u1.ini");
        EXPECT_EQ(this->cache_->SetCacheFile(name.get(), &text), VYXCACHE_E_LENGTH);
    }
    // Stored as sent (uncompressed), whole, with no temporary file left.
    EXPECT_EQ(readFile(target), stored);
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}

// A login without the administrator right stores the preference file of its
// own user in its own library, under any cache-server level the client
// names, and nothing else.
TYPED_TEST(Both, AUserStoresHisOwnPreferenceFileOnly)
{
    const ServiceLogin user{0, "Lib1", "dom\\jsmith"};
    const auto session = this->actFor(user);
    const struct {
        const char* name;
        HRESULT expected;
    } cases[] = {
        {"usrprefs/cachehost/libs/lib1/16_clientprefs/16_dom_jsmith.dat", S_OK},
        {"usrprefs/libs/lib1/16_clientprefs/16_dom_jsmith.dat", S_OK},
        {"UsrPrefs\\CacheHost\\libs\\Lib1\\16_clientprefs\\16_DOM_JSmith.dat", S_OK},
        {"usrprefs/cachehost/libs/lib1/16_clientprefs/16_bob.dat", E_ACCESSDENIED},
        {"usrprefs/cachehost/libs/lib1/16_clientprefs/16_dom_jsmith2.dat", E_ACCESSDENIED},
        {"usrprefs/cachehost/libs/lib2/16_clientprefs/16_dom_jsmith.dat", E_ACCESSDENIED},
        {"usrprefs/a/b/libs/lib1/16_clientprefs/16_dom_jsmith.dat", E_ACCESSDENIED},
        {"usrprefs/cachehost/libs/lib1/09_classes/09_dom_jsmith.dat", E_ACCESSDENIED},
        {"cache/libs/lib1/16_clientprefs/16_dom_jsmith.dat", E_ACCESSDENIED},
        {"libs/lib1/16_clientprefs/16_dom_jsmith.dat", E_ACCESSDENIED},
        {"usrprefs/cachehost/libs/lib1/16_clientprefs/16_dom_jsmith.dat.more", E_ACCESSDENIED},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(this->set(c.name, "[Prefs]"), c.expected) << c.name;
        std::string stored = c.name;
        std::transform(stored.begin(), stored.end(), stored.begin(), [](char ch) {
            return ch == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        });
        EXPECT_EQ(fs::exists(serverFolder() / stored), c.expected == S_OK) << c.name;
    }
    // A login with no user has no preference file of its own.
    const auto nobody = this->actFor(ServiceLogin{0, "Lib1", ""});
    EXPECT_EQ(this->set("usrprefs/cachehost/libs/lib1/16_clientprefs/16_.dat", "[Prefs]"), E_ACCESSDENIED);
}

// User names tell letter cases apart while cache paths are lower-cased:
// "Bob", "bob" and "BOB" once shared one preference file, and each read and
// stored the others'. Each now has a file of his own, the one a name without
// capitals always had; a login without the administrator right reads and
// stores his own only, the administrator reads every one.
TYPED_TEST(Both, EachUserReadsAndStoresHisOwnPreferenceFileOnly)
{
    const std::string folder = "usrprefs/cachehost/libs/lib1/16_clientprefs/";
    const struct {
        const char* user;
        const char* file;
    } users[] = {{"bob", "16_bob.dat"}, {"Bob", "16_^bob.dat"}, {"BOB", "16_^b^o^b.dat"}, {"b^b", "16_b^^b.dat"}};
    const auto content = [](const char* user) { return "[Prefs]\r\nOwner=" + std::string(user) + std::string(80, ' '); };
    const auto loginOf = [](const char* user) {
        ServiceLogin login{0, "Lib1", ""};
        std::snprintf(login.achUser, sizeof login.achUser, "%s", user);
        return login;
    };
    for (const auto& u : users) {
        EXPECT_EQ(vyxcache_fileIsUserPrefsFileOf((folder + u.file).c_str(), "Lib1", u.user), 1) << u.user;
        const auto session = this->actFor(loginOf(u.user));
        for (const auto& other : users) {
            const HRESULT expected = &other == &u ? S_OK : E_ACCESSDENIED;
            EXPECT_EQ(this->set(folder + other.file, content(u.user)), expected) << u.user << " " << other.file;
        }
    }
    for (const auto& u : users) {
        EXPECT_EQ(readFile(serverFolder() / (folder + u.file)), content(u.user)) << u.user;
        const auto session = this->actFor(loginOf(u.user));
        for (const auto& other : users) {
            Files files;
            VARIANT_BOOL current = plat::VARIANT_FALSE;
            const HRESULT got = this->get(folder + other.file, &files);
            const HRESULT checked = this->isCurrent(folder + other.file, 0, &current);
            if (&other == &u) {
                EXPECT_NE(got, E_ACCESSDENIED) << u.user;
                EXPECT_NE(checked, E_ACCESSDENIED) << u.user;
            } else {
                EXPECT_EQ(got, E_ACCESSDENIED) << u.user << " " << other.file;
                EXPECT_EQ(checked, E_ACCESSDENIED) << u.user << " " << other.file;
                EXPECT_TRUE(files.empty()) << u.user << " " << other.file;
            }
            // However the name is spelt.
            EXPECT_EQ(this->get("./" + folder + "/" + other.file, &files) == E_ACCESSDENIED, &other != &u)
                << u.user << " " << other.file;
        }
    }
    const auto administrator = this->actFor(kAdministrator);
    for (const auto& u : users) {
        VARIANT_BOOL current = plat::VARIANT_FALSE;
        EXPECT_NE(this->isCurrent(folder + u.file, 0, &current), E_ACCESSDENIED) << u.user;
    }
}

// A login reads and stores in its own library only, with the administrator
// right as without it, however the name is spelled; what lies outside every
// library any login reads. The server's own code, acting for no login,
// reads everything.
TYPED_TEST(Both, ALoginReachesTheFilesOfItsOwnLibraryOnly)
{
    const std::string kept = cacheFile(kWriteTime, 0, "payload");
    for (const char* file : {"cache/libs/lib1/09_classes/0a1_drawing.dat", "cache/libs/lib2/09_classes/0a1_drawing.dat",
                             "cache/libs/lib2/libs/lib1/0a1_drawing.dat", "cache/classes/09_drawing.dat"})
        writeFile(serverFolder() / file, kept);
    const auto session = this->actFor(kAdministrator);
    const struct {
        const char* name;
        HRESULT read;
    } cases[] = {
        {"cache/libs/lib1/09_classes/0a1_drawing.dat", S_OK},
        {"CACHE\\LIBS\\Lib1\\09_classes\\0A1_drawing.dat", S_OK},
        {"cache/classes/09_drawing.dat", S_OK},
        {"cache/libs/0a1_drawing.dat", VYXCACHE_E_NOT_AVAILABLE},
        {"cache/libs/lib2/09_classes/0a1_drawing.dat", E_ACCESSDENIED},
        {"CACHE\\libs\\LIB2\\09_classes\\0a1_drawing.dat", E_ACCESSDENIED},
        {"cache/libs//lib2/09_classes/0a1_drawing.dat", E_ACCESSDENIED},
        {"cache/libs/./lib2/09_classes/0a1_drawing.dat", E_ACCESSDENIED},
        {"cache/libs/lib2/libs/lib1/0a1_drawing.dat", E_ACCESSDENIED},
        {"cache/libs/lib2/09_classes/none.dat", E_ACCESSDENIED},
        {"cache/libs/", E_ACCESSDENIED},
    };
    for (const auto& c : cases) {
        VARIANT_BOOL current = plat::VARIANT_FALSE;
        Files files;
        EXPECT_EQ(this->isCurrent(c.name, static_cast<LONG>(kWriteTime), &current), c.read) << c.name;
        EXPECT_EQ(this->get(c.name, &files), c.read) << c.name;
        EXPECT_EQ(files.empty(), c.read != S_OK) << c.name;
        if (c.read == E_ACCESSDENIED) {
            EXPECT_EQ(this->set(c.name, "forged"), E_ACCESSDENIED) << c.name;
        }
    }
    EXPECT_EQ(readFile(serverFolder() / "cache/libs/lib2/09_classes/0a1_drawing.dat"), kept);
    EXPECT_EQ(this->set("cache/libs/lib1/09_classes/0a2_new.dat", kept), S_OK);
    if (std::is_same_v<TypeParam, CacheManagerTest>) {
        const CallerSessionScope server(nullptr, 0);
        Files files;
        EXPECT_EQ(this->get("cache/libs/lib2/09_classes/0a1_drawing.dat", &files), S_OK);
    }
}

TYPED_TEST(Both, HandsOutTheSupportFilesThatExist)
{
    Files files;
    EXPECT_EQ(this->support(nameList({"qanview.dll"}), &files), VYXCACHE_E_NOT_AVAILABLE);   // no support folder
    writeFile(serverFolder() / "support/qanview.dll", "view");
    writeFile(serverFolder() / "support/fonts/plot.shx", "font");
    writeFile(serverFolder() / "secret.dat", "not a support file");
    EXPECT_EQ(this->support(nameList({"missing.dll", "../secret.dat"}), &files), E_FAIL);
    EXPECT_TRUE(files.empty());
    ASSERT_EQ(this->support(nameList({"qanview.dll", "missing.dll", "fonts/plot.shx", "../secret.dat", "/etc/hosts"}),
                            &files),
              S_OK);
    EXPECT_EQ(files, (Files{{"qanview.dll", "view"}, {"plot.shx", "font"}}));
}

TEST_F(CacheManagerTest, AnEmptySupportListGivesNoTransfer)
{
    fs::create_directories(serverFolder() / "support");
    Ref<IUnknown> transfer;
    const plat::Variant names = nameList({});
    EXPECT_EQ(cache_->GetSupportFiles(&names, &transfer.p), S_OK);
    EXPECT_EQ(transfer.p, nullptr);
    VARIANT_BOOL current = 0;
    const plat::Bstr name = plat::Bstr::fromUtf8("x");
    EXPECT_EQ(cache_->IsSupportFileCurrent(name.get(), name.get(), name.get(), &current), E_NOTIMPL);
}

// A file the cache manager has not made yet (a new library's clients ask
// for a score of them before its first pass, and read them from the
// library) is no error in the cache service's log; a read that fails is.
TEST_F(CacheOverSoapTest, AFileNotMadeYetIsNoErrorInTheLogAndAFailedReadIs)
{
    const fs::path log = qantest::dataHome() / "logs" / "QanCaSpS.log";
    const auto loggedAfter = [&](std::size_t from) {
        const std::string text = fs::exists(log) ? readFile(log) : "";
        return text.substr(std::min(from, text.size()));   // a log moved aside starts anew
    };
    const std::size_t start = fs::exists(log) ? readFile(log).size() : 0;
    Files files;
    EXPECT_EQ(get("cache/libs/lib1/09_classes/none.dat", &files), VYXCACHE_E_NOT_AVAILABLE);
    const std::string notMade = loggedAfter(start);
    EXPECT_EQ(notMade.find(" L1 "), std::string::npos) << notMade;

    const std::size_t before = fs::exists(log) ? readFile(log).size() : 0;
    EXPECT_EQ(get("../outside.dat", &files), E_FAIL);
    const std::string failed = loggedAfter(before);
    if (plat::traceLevel() >= plat::kTraceError) {
        EXPECT_NE(failed.find("Failed to get cache file."), std::string::npos) << failed;
    }
}

TEST_F(CacheOverSoapTest, AnswersOnlyForALiveLogin)
{
    writeFile(serverFolder() / kDrawing, cacheFile(kWriteTime, 0, "payload"));
    writeFile(serverFolder() / "support/qanview.dll", "view");
    const auto everyCall = [&](HRESULT expected, const char* when) {
        VARIANT_BOOL current = 0;
        Files files;
        EXPECT_EQ(isCurrent(kDrawing, static_cast<LONG>(kWriteTime), &current), expected) << when;
        EXPECT_EQ(get(kDrawing, &files), expected) << when;
        EXPECT_EQ(support(nameList({"qanview.dll"}), &files), expected) << when;
        if (FAILED(expected)) {
            EXPECT_TRUE(files.empty()) << when;
        }
    };
    everyCall(S_OK, "the process's login");
    {
        // The thread's own session goes first, even when it is no login.
        const CallerSessionScope stranger("no-such-login", 0);
        everyCall(E_ACCESSDENIED, "a token the service never gave");
    }
    vyxsoap_ServiceSessionEnd(kReaderToken);
    everyCall(E_ACCESSDENIED, "a login the service ended");
    ASSERT_EQ(vyxsoap_ServiceSessionAdd(kReaderToken, &kReader, nullptr), S_OK);
    vyxutil_callerEndServiceLogin(kReaderToken);
    everyCall(E_ACCESSDENIED, "after the logout: no token");
    // A login to another server is not presented here.
    vyxutil_callerAddServiceLogin("http://elsewhere.example:8080/", kReaderToken, "Lib1");
    everyCall(E_ACCESSDENIED, "a login to another server");
    vyxutil_callerEndServiceLogin(kReaderToken);
    vyxutil_callerAddServiceLogin((listener_->baseUrl() + "/").c_str(), kReaderToken, "Lib1");
    everyCall(S_OK, "the login again, its URL with a trailing slash");
}

// What a client reads before it logs in anywhere (the library lists and
// the desktop's menus) comes without a login; nothing of a library does, nor
// a name that only starts like one of those folders, nor a store.
TEST_F(CacheOverSoapTest, WithoutALoginOnlyTheFilesOfNoLibraryAreRead)
{
    writeFile(serverFolder() / "cache/liblists/00_default.dat", cacheFile(kWriteTime, 0, "libraries"));
    writeFile(serverFolder() / "cache/menus/14_mainmenu.dat", cacheFile(kWriteTime, 0, "menu"));
    writeFile(serverFolder() / kDrawing, cacheFile(kWriteTime, 0, "payload"));
    writeFile(serverFolder() / "cache/liblists/old/00_default.dat", cacheFile(kWriteTime, 0, "kept"));
    vyxutil_callerEndServiceLogin(kReaderToken);
    struct Case {
        const char* name;
        HRESULT expected;
    } cases[] = {
        {"cache/liblists/00_default.dat", S_OK},
        {"CACHE\\LibLists\\00_Default.dat", S_OK},
        {"cache/menus/14_mainmenu.dat", S_OK},
        {kDrawing, E_ACCESSDENIED},
        {"cache/liblists/../libs/lib1/09_classes/0a1_drawing.dat", E_ACCESSDENIED},
        {"cache/liblists/old/00_default.dat", E_ACCESSDENIED},
        {"cache/liblists/", E_ACCESSDENIED},
        {"cache/liblistsx/00_default.dat", E_ACCESSDENIED},
    };
    for (const Case& c : cases) {
        VARIANT_BOOL current = 0;
        Files files;
        EXPECT_EQ(isCurrent(c.name, static_cast<LONG>(kWriteTime), &current), c.expected) << c.name;
        EXPECT_EQ(get(c.name, &files), c.expected) << c.name;
        EXPECT_EQ(files.empty(), FAILED(c.expected)) << c.name;
    }
    EXPECT_EQ(set("cache/liblists/00_default.dat", cacheFile(kWriteTime + 1, 0, "changed")), E_ACCESSDENIED);
    EXPECT_EQ(readFile(serverFolder() / "cache/liblists/00_default.dat"), cacheFile(kWriteTime, 0, "libraries"));
    vyxutil_callerAddServiceLogin(listener_->baseUrl().c_str(), kReaderToken, "Lib1");
}

// A library list in the server cache is read with no login, with a token no
// login holds and with a live one, and none of the three gets a saved login
// from it: the password and the tokens a record carried are not there, the
// user's name is. A library's own files still need the live login.
TEST_F(CacheOverSoapTest, ALibraryListNeverHandsOutASavedLogin)
{
    ClientLib lib{};
    lib.login.hdr.libType = vyxLibTypeHoldfastMgr;
    std::strcpy(lib.login.hdr.achName, "Lib1");
    std::strcpy(lib.login.holdfast.achUser, "reader");
    std::strcpy(lib.login.holdfast.achPassword, "0123456789ABCDEF-saved-password");
    std::strcpy(lib.login.achServiceToken, "login-settings-token");
    lib.session.hdr.libType = vyxLibTypeHoldfastMgr;
    std::strcpy(lib.session.achServiceToken, "live-session-token");
    std::strcpy(lib.session.holdfast.achPassword, "0123456789ABCDEF-live-password");
    utlVyxList list{};
    ASSERT_EQ(vyxdmobj_ClientLibListCreate(&list, 0), S_OK);
    ASSERT_EQ(vyxdmobj_ClientLibListAddLib(&list, &lib), S_OK);
    static constexpr ClientCheck kEveryRead{0, 1, 0};
    ASSERT_EQ(vyxcache_serverWriteLibList("Default", &list, &kEveryRead, 0), S_OK);
    vyxdmobj_ClientLibListFree(&list);
    writeFile(serverFolder() / kDrawing, cacheFile(kWriteTime, 0, "payload"));

    const auto read = [&](const char* who, HRESULT libraryFile) {
        Files files;
        ASSERT_EQ(get("cache/liblists/00_Default.dat", &files), S_OK) << who;
        ASSERT_EQ(files.size(), 1u) << who;
        const fs::path served = qantest::freshFolder("served-list") / "00_default.dat";
        writeFile(served, files.begin()->second);
        plat::Variant form;
        CacheFileHeader header{};
        ASSERT_EQ(vyxcache_fileCacheFileRead(&form, &header, served.string().c_str()), S_OK) << who;
        utlVyxList got{};
        ASSERT_EQ(vyxdmobj_ClientLibListCreateFromVariant(&got, &form), S_OK) << who;
        ASSERT_EQ(got.dwNumInList, 1u) << who;
        const ClientLib& back = *vyxutil_utlVyxListItems<ClientLib>(got);
        EXPECT_STREQ(back.login.hdr.achName, "Lib1") << who;
        EXPECT_STREQ(back.login.holdfast.achUser, "reader") << who;
        EXPECT_STREQ(back.login.holdfast.achPassword, "") << who;
        EXPECT_STREQ(back.login.achServiceToken, "") << who;
        EXPECT_STREQ(back.session.achServiceToken, "") << who;
        EXPECT_STREQ(back.session.holdfast.achPassword, "") << who;
        vyxdmobj_ClientLibListFree(&got);
        Files other;
        EXPECT_EQ(get(kDrawing, &other), libraryFile) << who;
    };
    read("a live login", S_OK);
    {
        const CallerSessionScope forged("forged-login-token", 1);
        read("a token no login holds", E_ACCESSDENIED);
    }
    vyxutil_callerEndServiceLogin(kReaderToken);
    read("no token", E_ACCESSDENIED);
    vyxutil_callerAddServiceLogin(listener_->baseUrl().c_str(), kReaderToken, "Lib1");
}

TEST_F(CacheOverSoapTest, AsksTheServiceNothingBeforeInitializeAndOnlyConfiguredMachines)
{
    Ref<IVyxDmsCache> bare;
    ASSERT_EQ(plat::CoCreateInstance(CLSID_QanCacheSoapClient, nullptr, plat::CLSCTX_INPROC_SERVER, IID_IVyxDmsCache,
                                     bare.out()),
              S_OK);
    VARIANT_BOOL current = 0;
    const plat::Bstr name = plat::Bstr::fromUtf8(kDrawing);
    EXPECT_EQ(bare->IsCacheFileCurrent(name.get(), 0, &current), E_INVALIDARG);
    EXPECT_EQ(cache_->IsSupportFileCurrent(name.get(), name.get(), name.get(), &current), E_NOTIMPL);

    // A machine the configuration does not name is never reached: the
    // failure comes back through the service's Hr, with no files.
    writeFile(serverFolder() / kDrawing, cacheFile(kWriteTime, 0, "payload"));
    Ref<IVyxDmsCache> elsewhere;
    ASSERT_EQ(makeClient(&elsewhere.p, "cache-host.example"), S_OK);
    Ref<IVyxDmsTransferMulti> transfer;
    EXPECT_EQ(elsewhere->GetCacheFile(name.get(), &transfer.p), E_ACCESSDENIED);
    EXPECT_EQ(transfer.p, nullptr);
    {
        // Named in the configuration but not reachable: the activation's failure.
        const std::string machines = "cache-host.example;" + plat::computerName();
        ASSERT_EQ(plat::regWriteText(plat::HKEY_LOCAL_MACHINE, kSettingsKey, "CacheMachines", machines), 0u);
        EXPECT_EQ(elsewhere->IsCacheFileCurrent(name.get(), 0, &current),
                  plat::RPC_E_SERVER_UNAVAILABLE);
        EXPECT_EQ(cache_->IsCacheFileCurrent(name.get(), static_cast<LONG>(kWriteTime), &current), S_OK);
        plat::regWriteText(plat::HKEY_LOCAL_MACHINE, kSettingsKey, "CacheMachines", "cache-host.example");
        EXPECT_EQ(cache_->IsCacheFileCurrent(name.get(), static_cast<LONG>(kWriteTime), &current), E_ACCESSDENIED);
        plat::regWriteText(plat::HKEY_LOCAL_MACHINE, kSettingsKey, "CacheMachines", plat::computerName());
    }
}

TEST_F(CacheOverSoapTest, TheCacheClientReachesTheManagerBySoapOrDirectly)
{
    ULONG soap[4] = {}, direct[4] = {};
    ASSERT_EQ(vyxcache_clientGetCacheServerVersion(&soap[0], &soap[1], &soap[2], &soap[3], 0,
                                                   plat::computerName().c_str(), listener_->baseUrl().c_str()),
              S_OK);
    ASSERT_EQ(vyxcache_clientGetCacheServerVersion(&direct[0], &direct[1], &direct[2], &direct[3], 0,
                                                   plat::computerName().c_str(), ""),
              S_OK);
    // The service answers its own module's version; the suite's modules share one.
    EXPECT_EQ(std::vector<ULONG>(soap, soap + 4), std::vector<ULONG>(direct, direct + 4));
    EXPECT_NE(soap[0] + soap[1] + soap[2] + soap[3], 0u);
}

}  // namespace
