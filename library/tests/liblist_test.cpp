#include "library/libmg.h"

#include "core/objects/tests/fake_driver.h"
#include "core/util/vyxutil.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/window.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Lib {
    Lib() : lib(std::make_unique<ClientLib>()) {}
    ~Lib() { vyxdmobj_ClientLibFree(lib.get()); }
    ClientLib* get() { return lib.get(); }
    ClientLib* operator->() { return lib.get(); }
    std::unique_ptr<ClientLib> lib;
};

struct List {
    ~List() { vyxdmobj_ClientLibListFree(&head); }
    DWORD size() const { return head.dwNumInList; }
    ClientLib& operator[](DWORD i) const { return vyxutil_utlVyxListItems<ClientLib>(head)[i]; }
    utlVyxList head{};
};

// A library as the list dialog would make it: login settings only, the
// password already in its encrypted text form.
void makeLib(ClientLib* lib, LONG type, const char* name, DWORD flags, const char* user = "alice",
             const char* group = "staff")
{
    ASSERT_EQ(vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&lib->login), type, vyxDmObjTypeSession, nullptr),
              S_OK);
    LibSession& s = lib->login;
    vyxutil_utlSafeStrcpy(s.hdr.achName, name);
    vyxutil_utlSafeStrcpy(s.achVyxLibraryMachine, "libhost");
    vyxutil_utlSafeStrcpy(s.achClientCacheServer, "cachehost");
    vyxutil_utlSafeStrcpy(s.achSOAPServerURL, "http://soap.example/lib");
    vyxutil_utlSafeStrcpy(s.achServerCacheMachine, "servercache");
    lib->dwFlags = flags;
    lib->dwMaxLogFileSizeK = 512;
    switch (type) {
    case vyxLibTypeBrixomDS:
        vyxutil_utlSafeStrcpy(s.brixom.achLibrarySystem, "SYS");
        vyxutil_utlSafeStrcpy(s.brixom.achLibraryMachine, "MACH");
        vyxutil_utlSafeStrcpy(s.brixom.achUser, user);
        vyxutil_utlSafeStrcpy(s.brixom.achGroup, group);
        break;
    case vyxLibTypeVelcorDoc:
        vyxutil_utlSafeStrcpy(s.velcorDoc.achLibrarySystem, "names.nsf");
        vyxutil_utlSafeStrcpy(s.velcorDoc.achLibraryMachine, "groupware");
        vyxutil_utlSafeStrcpy(s.velcorDoc.achUser, user);
        vyxutil_utlSafeStrcpy(s.velcorDoc.achGroup, group);
        break;
    case vyxLibTypeHoldfastMgr:
        vyxutil_utlSafeStrcpy(s.holdfast.achLibrarySystem, "HFSYS");
        vyxutil_utlSafeStrcpy(s.holdfast.achUser, user);
        vyxutil_utlSafeStrcpy(s.holdfast.achSSOCredentialsURL, "http://sso.example/");
        break;
    }
    // The password field is set through the session call, which encrypts it.
    LibSession copy = s;
    const char* savedUser = type == vyxLibTypeVelcorDoc ? nullptr : user;
    ASSERT_EQ(vyxdmobj_SessionSetUserGroupPassword(&copy, savedUser, nullptr, "pa55word", 0), S_OK);
    std::memcpy(&s, &copy, sizeof s);
}

std::string passwordText(const LibSession& s)
{
    switch (s.hdr.libType) {
    case vyxLibTypeBrixomDS: return s.brixom.achPassword;
    case vyxLibTypeVelcorDoc: return s.velcorDoc.achPassword;
    default: return s.holdfast.achPassword;
    }
}

// The stored fields of two libraries agree.
void expectSameLibrary(const ClientLib& a, const ClientLib& b, const std::string& what)
{
    SCOPED_TRACE(what);
    const LibSession& x = a.login;
    const LibSession& y = b.login;
    EXPECT_EQ(x.hdr.objType, vyxDmObjTypeSession);
    EXPECT_EQ(x.hdr.libType, y.hdr.libType);
    EXPECT_STREQ(x.hdr.achName, y.hdr.achName);
    EXPECT_STREQ(x.achVyxLibraryMachine, y.achVyxLibraryMachine);
    EXPECT_STREQ(x.achClientCacheServer, y.achClientCacheServer);
    EXPECT_STREQ(x.achSOAPServerURL, y.achSOAPServerURL);
    EXPECT_STREQ(x.achServerCacheMachine, y.achServerCacheMachine);
    EXPECT_EQ(a.dwFlags & ~kClientLibMarkedForDeletion, b.dwFlags & ~kClientLibMarkedForDeletion);
    EXPECT_EQ(a.dwMaxLogFileSizeK, b.dwMaxLogFileSizeK);
    const bool credentials = b.dwFlags & kClientLibSaveLogin;
    switch (x.hdr.libType) {
    case vyxLibTypeBrixomDS:
        EXPECT_STREQ(x.brixom.achLibrarySystem, y.brixom.achLibrarySystem);
        EXPECT_STREQ(x.brixom.achLibraryMachine, y.brixom.achLibraryMachine);
        EXPECT_STREQ(x.brixom.achSystemAndMachine, "SYS^MACH");
        EXPECT_STREQ(x.brixom.achUser, credentials ? y.brixom.achUser : "");
        EXPECT_STREQ(x.brixom.achGroup, credentials ? y.brixom.achGroup : "");
        break;
    case vyxLibTypeVelcorDoc:
        EXPECT_STREQ(x.velcorDoc.achLibrarySystem, y.velcorDoc.achLibrarySystem);
        EXPECT_STREQ(x.velcorDoc.achLibraryMachine, y.velcorDoc.achLibraryMachine);
        EXPECT_STREQ(x.velcorDoc.achUser, credentials ? y.velcorDoc.achUser : "");
        EXPECT_STREQ(x.velcorDoc.achGroup, credentials ? y.velcorDoc.achGroup : "");
        break;
    case vyxLibTypeHoldfastMgr:
        EXPECT_STREQ(x.holdfast.achLibrarySystem, y.holdfast.achLibrarySystem);
        EXPECT_STREQ(x.holdfast.achUser, credentials ? y.holdfast.achUser : "");
        EXPECT_STREQ(x.holdfast.achSSOCredentialsURL, "") << "never written to a store";
        break;
    }
    EXPECT_EQ(passwordText(x), credentials ? passwordText(y) : "");
}

fs::path writeIni(const std::string& text)
{
    const fs::path file = qantest::freshFolder() / "libs.ini";
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

std::string freshKey()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string path = std::string("Software\\QanTests\\Libraries\\") + info->name();
    plat::regDeleteTree(HKEY_CURRENT_USER, path.c_str());
    return path;
}

// Three libraries, one of each type; the second marked for deletion when asked.
void threeLibraries(List& list, bool markSecond)
{
    const DWORD save = kClientLibSaveLogin | kClientLibAutoLogin;
    Lib a, b, c;
    makeLib(a.get(), vyxLibTypeBrixomDS, "Brixom Lib", save | kClientLibEnableLogging, "bob", "engineers");
    makeLib(b.get(), vyxLibTypeVelcorDoc, "Doc Lib", save | kClientLibDisabled | kClientLibEnableVerboseLogging);
    makeLib(c.get(), vyxLibTypeHoldfastMgr, "Holdfast Lib", kClientLibAllowNetworkLogin, "carol");
    if (markSecond)
        b->dwFlags |= kClientLibMarkedForDeletion;
    for (ClientLib* l : {a.get(), b.get(), c.get()})
        ASSERT_EQ(vyxdmobj_ClientLibListAddLib(&list.head, l), S_OK);
}

TEST(LibraryListIni, RoundTripsEveryTypeAndClosesUpDeletedEntries)
{
    for (bool markSecond : {false, true}) {
        List list;
        threeLibraries(list, markSecond);
        const fs::path file = qantest::freshFolder(markSecond ? "marked" : "plain") / "libs.ini";
        ASSERT_EQ(vyxlibmg_libraryListWriteToIni(file.c_str(), nullptr, &list.head), S_OK);

        List back;
        ASSERT_EQ(vyxlibmg_libraryListReadFromIni(&back.head, file.c_str(), nullptr), S_OK);
        const DWORD expected[] = {0, 1, 2};
        const DWORD kept[] = {0, 2};
        const DWORD* which = markSecond ? kept : expected;
        ASSERT_EQ(back.size(), markSecond ? 2u : 3u);
        for (DWORD i = 0; i < back.size(); ++i)
            expectSameLibrary(back[i], list[which[i]], list[which[i]].login.hdr.achName);

        const std::string text = readText(file);
        EXPECT_NE(text.find(markSecond ? "Library2=Holdfast Lib\r\nLibrary3=\r\n" : "Library3=Holdfast Lib\r\n"),
                  std::string::npos)
            << text;
        // Credentials are only there encrypted; no clear user, group or password.
        for (const char* secret : {"bob", "engineers", "alice", "staff", "carol", "pa55word"})
            EXPECT_EQ(text.find(secret), std::string::npos) << secret;
        EXPECT_NE(text.find("Password=" + passwordText(list[0].login)), std::string::npos);
    }
}

// A list or a session that cannot be written (its file a folder here, as a
// full disk or a file without the right to it would) is a failure, never
// reported as saved.
TEST(LibraryListIni, AFileThatCannotBeWrittenIsAFailure)
{
    List list;
    threeLibraries(list, false);
    const fs::path folder = qantest::freshFolder("unwritable") / "libs.ini";
    fs::create_directories(folder);
    EXPECT_EQ(vyxlibmg_libraryListWriteToIni(folder.c_str(), nullptr, &list.head), E_FAIL);
    EXPECT_EQ(vyxlibmg_librarySessionWriteToIni(folder.c_str(), &list[2]), E_FAIL);
    CVyxConfigIni config(folder.c_str());
    config.SetSection("Library");
    EXPECT_EQ(vyxlibmg_libraryWrite(&list[0], &config, 0), E_FAIL);
    EXPECT_EQ(config.Write("MaxLogFileSizeInK", static_cast<ULONG>(64)), 0);
    EXPECT_TRUE(fs::is_empty(folder));
}

// The list and the session files hold saved logins: each is its owner's
// alone, whether the write makes it or finds one left readable by others,
// and a link put in its place is not written through.
TEST(LibraryListIni, FilesHoldingASavedLoginAreTheOwnersAlone)
{
    List list;
    threeLibraries(list, false);
    const struct {
        const char* what;
        std::function<HRESULT(const fs::path&)> write;
    } writers[] = {
        {"list", [&](const fs::path& f) { return vyxlibmg_libraryListWriteToIni(f.c_str(), nullptr, &list.head); }},
        {"session", [&](const fs::path& f) { return vyxlibmg_librarySessionWriteToIni(f.c_str(), &list[0]); }},
    };
    const mode_t umaskBefore = ::umask(022);
    for (const auto& w : writers) {
        const fs::path folder = qantest::freshFolder(w.what);
        const auto modeOf = [](const fs::path& f) { return fs::status(f).permissions() & fs::perms::mask; };
        const fs::path fresh = folder / "fresh.ini";
        ASSERT_EQ(w.write(fresh), S_OK) << w.what;
        EXPECT_EQ(modeOf(fresh), fs::perms::owner_read | fs::perms::owner_write) << w.what;

        const fs::path older = folder / "older.ini";
        std::ofstream(older) << "[Libraries]\r\n";
        fs::permissions(older, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::others_read);
        ASSERT_EQ(w.write(older), S_OK) << w.what;
        EXPECT_EQ(modeOf(older), fs::perms::owner_read | fs::perms::owner_write) << w.what;
        EXPECT_NE(readText(older).find("LibraryType="), std::string::npos) << w.what;

        const fs::path elsewhere = folder / "elsewhere.txt";
        std::ofstream(elsewhere) << "kept";
        fs::create_symlink(elsewhere, folder / "linked.ini");
        EXPECT_EQ(w.write(folder / "linked.ini"), E_FAIL) << w.what;
        EXPECT_EQ(readText(elsewhere), "kept") << w.what;
    }
    ::umask(umaskBefore);
}

TEST(LibraryListIni, ReadsFromKeyZeroOrOneAndStopsAtAGap)
{
    const std::string lib = "LibraryType=HoldfastMgr\r\nLibraryName=";
    struct Case {
        const char* what;
        std::string list;
        std::vector<std::string> names;
    } cases[] = {
        {"first key 0", "Library0=A\r\nLibrary1=B\r\n", {"A", "B"}},
        {"first key 1", "Library1=A\r\nLibrary2=B\r\n", {"A", "B"}},
        {"a gap ends the list", "Library1=A\r\nLibrary3=C\r\n", {"A"}},
        {"an unreadable library keeps the ones after it", "Library1=A\r\nLibrary2=Bad\r\nLibrary3=C\r\n", {"A", "C"}},
        {"a library without a section keeps the ones after it", "Library1=Gone\r\nLibrary2=B\r\n", {"B"}},
    };
    for (const auto& c : cases) {
        const fs::path file = writeIni("[Libraries]\r\n" + c.list + "[Library_A]\r\n" + lib + "A\r\n[Library_B]\r\n" +
                                       lib + "B\r\n[Library_C]\r\n" + lib + "C\r\n[Library_Bad]\r\n" +
                                       "LibraryType=Nonsense\r\nLibraryName=Bad\r\n");
        List list;
        ASSERT_EQ(vyxlibmg_libraryListReadFromIni(&list.head, file.c_str(), nullptr), S_OK) << c.what;
        ASSERT_EQ(list.size(), c.names.size()) << c.what;
        for (DWORD i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i].login.hdr.achName, c.names[i]) << c.what;
    }
    List none;
    EXPECT_EQ(vyxlibmg_libraryListReadFromIni(&none.head, (qantest::freshFolder() / "missing.ini").c_str(), nullptr),
              E_FAIL);
}

TEST(LibraryRead, DefaultsAndRefusals)
{
    struct Case {
        const char* what;
        const char* section;
        HRESULT result;
        DWORD logSize;
    } cases[] = {
        {"stored log size 0", "LibraryType=BrixomDS\r\nMaxLogFileSizeInK=0\r\nAutoLogin=3\r\n", S_OK, 64},
        {"no log size", "LibraryType=velcor.doc\r\n", S_OK, 64},
        {"a log size", "LibraryType=HoldfastMgr\r\nMaxLogFileSizeInK=900\r\n", S_OK, 900},
        {"unknown type", "LibraryType=Other\r\nLibraryName=X\r\n", E_FAIL, 0},
        {"no type", "LibraryName=X\r\n", E_FAIL, 0},
    };
    for (const auto& c : cases) {
        const fs::path file = writeIni(std::string("[L]\r\n") + c.section);
        CVyxConfigIni config(file.c_str());
        config.SetSection("L");
        Lib lib;
        std::memset(static_cast<void*>(lib.get()), 0x5A, sizeof(ClientLib));
        ASSERT_EQ(vyxlibmg_libraryRead(lib.get(), &config), c.result) << c.what;
        if (FAILED(c.result)) {
            EXPECT_EQ(lib->dwFlags, 0x5A5A5A5Au) << c.what << ": the record is untouched";
            std::memset(static_cast<void*>(lib.get()), 0, sizeof(ClientLib));
            continue;
        }
        EXPECT_EQ(lib->dwMaxLogFileSizeK, c.logSize) << c.what;
        EXPECT_EQ(lib->login.hdr.objType, vyxDmObjTypeSession);
    }
}

TEST(LibraryWrite, WithoutSaveLoginNoCredentialStaysInTheStore)
{
    for (LONG type : {vyxLibTypeBrixomDS, vyxLibTypeVelcorDoc, vyxLibTypeHoldfastMgr}) {
        const fs::path file = writeIni("[L]\r\nUser=old\r\nPassword=old\r\nGroup=old\r\n");
        CVyxConfigIni config(file.c_str());
        config.SetSection("L");
        Lib lib;
        makeLib(lib.get(), type, "L", 0);
        ASSERT_EQ(vyxlibmg_libraryWrite(lib.get(), &config, 0), S_OK);
        const std::string text = readText(file);
        EXPECT_NE(text.find("User=\r\n"), std::string::npos) << type << text;
        EXPECT_NE(text.find("Password=\r\n"), std::string::npos) << type;
        EXPECT_EQ(text.find("User=old"), std::string::npos) << type;
        EXPECT_EQ(text.find("Password=old"), std::string::npos) << type;
        // A Holdfast library has no stored group.
        EXPECT_EQ(text.find("Group=old") != std::string::npos, type == vyxLibTypeHoldfastMgr) << type;
        EXPECT_EQ(text.find("SSOCredentialsURL"), std::string::npos) << type;
    }
}

TEST(LibrarySessionIni, WritesTheLiveSessionAndReadsItBackWithoutSaveLogin)
{
    Lib lib;
    makeLib(lib.get(), vyxLibTypeBrixomDS, "Plug", kClientLibSaveLogin);
    // The live session has other credentials than the login settings.
    std::memcpy(&lib->session, &lib->login, sizeof(LibSession));
    vyxutil_utlSafeStrcpy(lib->session.brixom.achUser, "session-user");
    lib->dwFlags = kClientLibAutoLogin;   // SaveLogin off: the session's credentials go all the same

    const fs::path file = qantest::freshFolder() / "plugin.ini";
    ASSERT_EQ(vyxlibmg_librarySessionWriteToIni(file.c_str(), lib.get()), S_OK);
    EXPECT_EQ(readText(file).find("session-user"), std::string::npos);

    Lib back;
    ASSERT_EQ(vyxlibmg_librarySessionReadFromIni(back.get(), file.c_str()), S_OK);
    EXPECT_STREQ(back->login.brixom.achUser, "session-user");
    EXPECT_EQ(passwordText(back->login), passwordText(lib->login));
    EXPECT_EQ(back->dwFlags & kClientLibSaveLogin, 0u);

    // By name: the section "Library_<name>", the name trimmed of blanks.
    std::ofstream(file, std::ios::app) << "[Library_Other]\r\nLibraryType=HoldfastMgr\r\nLibraryName=Other\r\n";
    Lib other;
    ASSERT_EQ(vyxlibmg_librarySessionReadFromIniUsingLibName(other.get(), file.c_str(), "  Other "), S_OK);
    EXPECT_STREQ(other->login.hdr.achName, "Other");
    Lib blank;
    ASSERT_EQ(vyxlibmg_librarySessionReadFromIniUsingLibName(blank.get(), file.c_str(), "   "), S_OK);
    EXPECT_STREQ(blank->login.hdr.achName, "Plug");
}

TEST(LibraryListRegistry, RoundTripsDeletesMarkedLibrariesAndDropsUnreadableOnes)
{
    const std::string path = freshKey();
    List list;
    threeLibraries(list, false);
    ASSERT_EQ(vyxlibmg_libraryListWriteToRegistry(HKEY_CURRENT_USER, path.c_str(), &list.head), S_OK);
    {
        List back;
        ASSERT_EQ(vyxlibmg_libraryListReadFromRegistry(&back.head, HKEY_CURRENT_USER, path.c_str()), S_OK);
        ASSERT_EQ(back.size(), 3u);
        // Sub-keys come back in name order.
        expectSameLibrary(back[0], list[0], "Brixom");
        expectSameLibrary(back[1], list[1], "Doc");
        expectSameLibrary(back[2], list[2], "Holdfast");
    }

    // The password value holds the encrypted text; the user value is encrypted too.
    HKEY key{};
    ASSERT_EQ(plat::regOpenKey(HKEY_CURRENT_USER, (path + "\\Libraries\\Brixom Lib").c_str(), plat::KEY_READ, &key), 0u);
    char value[300] = {};
    DWORD size = sizeof value;
    ASSERT_EQ(plat::regQueryValue(key, "User", nullptr, value, &size), 0u);
    EXPECT_EQ(std::strlen(value), 144u);
    plat::regCloseKey(key);

    // Marking one for deletion removes its key; a key that does not read is left out.
    list[1].dwFlags |= kClientLibMarkedForDeletion;
    ASSERT_EQ(vyxlibmg_libraryListWriteToRegistry(HKEY_CURRENT_USER, (path + "\\").c_str(), &list.head), S_OK);
    HKEY junk{};
    ASSERT_EQ(plat::regCreateKey(HKEY_CURRENT_USER, (path + "\\Libraries\\Aaa broken").c_str(), plat::KEY_ALL_ACCESS,
                                 &junk, nullptr),
              0u);
    plat::regCloseKey(junk);
    List back;
    ASSERT_EQ(vyxlibmg_libraryListReadFromRegistry(&back.head, HKEY_CURRENT_USER, path.c_str()), S_OK);
    ASSERT_EQ(back.size(), 2u);
    expectSameLibrary(back[0], list[0], "Brixom after deletion");
    expectSameLibrary(back[1], list[2], "Holdfast after deletion");

    List missing;
    const HRESULT hr = vyxlibmg_libraryListReadFromRegistry(&missing.head, HKEY_CURRENT_USER, "Software\\QanTests\\None");
    EXPECT_TRUE(FAILED(hr)) << "a missing key is a failure, not a positive code";
}

TEST(LibraryRecords, CopyFindAndVerify)
{
    bool destroyed = false;
    auto* driver = new objtest::FakeDriver(&destroyed);
    Lib source;
    makeLib(source.get(), vyxLibTypeBrixomDS, "Main Library", 0);
    ASSERT_EQ(vyxdmobj_ClientLibSetDriver(source.get(), driver), S_OK);
    {
        Lib copy;
        vyxlibmg_libraryCopy(copy.get(), source.get());
        EXPECT_EQ(copy->pIVyxDmsLibrary.get(), driver);
    }
    EXPECT_EQ(source->pIVyxDmsLibrary.get(), driver) << "freeing the copy leaves the source's driver usable";
    EXPECT_EQ(driver->refs(), 1u);

    List list;
    ASSERT_EQ(vyxdmobj_ClientLibListAddLib(&list.head, source.get()), S_OK);
    ClientLib* found = nullptr;
    ASSERT_EQ(vyxlibmg_libraryListGetLibByName(&found, &list.head, "MAIN library"), S_OK);
    EXPECT_EQ(found, &list[0]);
    EXPECT_EQ(vyxlibmg_libraryListGetLibByName(&found, &list.head, "Main"), E_FAIL);

    struct Case {
        const char* what;
        LONG type;
        DWORD flags;
        const char* name;
        const char* system;
        const char* user;
        HRESULT result;
    } cases[] = {
        {"complete", vyxLibTypeBrixomDS, kClientLibAutoLogin, "L", "SYS", "u", S_OK},
        {"no name", vyxLibTypeBrixomDS, 0, "", "SYS", "u", E_FAIL},
        {"no system", vyxLibTypeBrixomDS, 0, "L", "", "u", E_FAIL},
        {"auto login without user", vyxLibTypeBrixomDS, kClientLibAutoLogin, "L", "SYS", "", E_FAIL},
        {"network login needs no user", vyxLibTypeBrixomDS, kClientLibAutoLogin | kClientLibAllowNetworkLogin, "L",
         "SYS", "", S_OK},
        {"document library", vyxLibTypeVelcorDoc, kClientLibAutoLogin, "L", "", "", S_OK},
        {"Holdfast", vyxLibTypeHoldfastMgr, 0, "L", "", "", S_OK},
        {"no type", vyxLibTypeNone, 0, "L", "", "", E_FAIL},
    };
    for (const auto& c : cases) {
        Lib lib;
        makeLib(lib.get(), c.type == vyxLibTypeNone ? vyxLibTypeHoldfastMgr : c.type, c.name, c.flags, c.user);
        lib->login.hdr.libType = c.type;
        if (c.type == vyxLibTypeBrixomDS)
            vyxutil_utlSafeStrcpy(lib->login.brixom.achLibrarySystem, c.system);
        EXPECT_EQ(vyxlibmg_libraryVerify(lib.get()), c.result) << c.what;
    }
}

TEST(LibraryTraces, NeverHoldACredential)
{
    ::setenv("QAN_TRACE_LEVEL", "6", 1);
    const std::string path = freshKey();
    List list;
    threeLibraries(list, false);
    const fs::path file = qantest::freshFolder() / "libs.ini";
    ASSERT_EQ(vyxlibmg_libraryListWriteToIni(file.c_str(), nullptr, &list.head), S_OK);
    ASSERT_EQ(vyxlibmg_libraryListWriteToRegistry(HKEY_CURRENT_USER, path.c_str(), &list.head), S_OK);
    List a, b;
    ASSERT_EQ(vyxlibmg_libraryListReadFromIni(&a.head, file.c_str(), nullptr), S_OK);
    ASSERT_EQ(vyxlibmg_libraryListReadFromRegistry(&b.head, HKEY_CURRENT_USER, path.c_str()), S_OK);
    ::unsetenv("QAN_TRACE_LEVEL");

    std::string traces;
    for (const auto& entry : fs::directory_iterator(fs::path(plat::dataHome()) / "logs"))
        traces += readText(entry.path());
    ASSERT_NE(traces.find("vyxlibmg_libraryListReadFromRegistry - entered"), std::string::npos);
    const std::string stored = passwordText(list[0].login);
    for (const std::string secret : {"bob", "engineers", "carol", "pa55word", stored.c_str()})
        EXPECT_EQ(traces.find(secret), std::string::npos) << secret;
}

} // namespace

TEST(LibraryCombo, AddsLiveSessionNamesWithTheirIndex)
{
    List list;
    threeLibraries(list, false);
    const char* live[] = {"Live A", "Live B", "Live C"};
    for (DWORD i = 0; i < 3; ++i) {
        vyxutil_utlSafeStrcpy(list[i].session.hdr.achName, live[i]);
        list[i].session.lLoggedIn = i != 1;
    }
    const plat::DialogTemplate tpl{0, "Libraries", {{100, plat::ControlKind::kCombo}}};
    plat::Window window(tpl);
    ASSERT_TRUE(window.create());
    const plat::HWND combo = window.controlHandle(100);

    ASSERT_EQ(vyxlibmg_libraryListAddToComboBox(&list.head, combo, 1, 1), S_OK);
    plat::Control* box = plat::controlFromHandle(combo);
    ASSERT_EQ(box->itemCount(), 2);
    EXPECT_EQ(box->itemText(0), "Live A");
    EXPECT_EQ(box->itemText(1), "Live C");
    EXPECT_EQ(box->itemData(1), 2u) << "the item data is the index in the list";

    box->clearItems();
    ASSERT_EQ(vyxlibmg_libraryListAddToComboBox(&list.head, combo, 0, 0), S_OK);
    EXPECT_EQ(box->itemCount(), 3);
    EXPECT_EQ(box->itemData(2), 0u);

    window.destroy();
    EXPECT_EQ(vyxlibmg_libraryListAddToComboBox(&list.head, combo, 0, 0), E_FAIL) << "stale window";
    EXPECT_EQ(vyxlibmg_libraryListAddToComboBox(&list.head, plat::HWND{}, 0, 0), E_FAIL);
}
