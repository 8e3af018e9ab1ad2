#include "core/objects/session/session.h"

#include "core/objects/records/cfgrecords2.h"

#include "core/objects/variants/objvariant.h"
#include "core/objects/tests/fake_driver.h"
#include "core/util/vyxutil.h"
#include "core/util/zipvariant.h"
#include "platform/bytearray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using objtest::FakeDriver;
using Bytes = std::vector<BYTE>;

DmObj* asObj(LibSession* s) { return reinterpret_cast<DmObj*>(s); }

// Records are large: tests keep them on the heap.
std::unique_ptr<LibSession> newSession(LONG libType)
{
    auto s = std::make_unique<LibSession>();
    EXPECT_EQ(vyxdmobj_ObjectInitialize(asObj(s.get()), libType, vyxDmObjTypeSession, nullptr), S_OK);
    return s;
}

void addGroups(LibSession* s, int count)
{
    for (int i = 0; i < count; ++i) {
        NameEntry e{};
        std::snprintf(e.achName, sizeof e.achName, "group%d", i);
        std::snprintf(e.achDisplayName, sizeof e.achDisplayName, "Group %d", i);
        ASSERT_EQ(vyxdmobj_NameListAdd(vyxdmobj_SessionGroupList(s), &e), S_OK);
    }
}

std::string groupName(const LibSession* s, DWORD i)
{
    const utlVyxList* list = vyxdmobj_SessionGroupList(s);
    return static_cast<const NameEntry*>(vyxutil_utlVyxListItem(list, i, sizeof(NameEntry)))->achName;
}

struct LibRecord {
    LibRecord() : lib(std::make_unique<ClientLib>()) {}
    ~LibRecord() { vyxdmobj_ClientLibFree(lib.get()); }
    ClientLib* operator->() { return lib.get(); }
    ClientLib* get() { return lib.get(); }
    std::unique_ptr<ClientLib> lib;
};

void initLib(ClientLib* lib, LONG libType, const char* name)
{
    ASSERT_EQ(vyxdmobj_ObjectInitialize(asObj(&lib->login), libType, vyxDmObjTypeSession, nullptr), S_OK);
    ASSERT_EQ(vyxdmobj_ObjectInitialize(asObj(&lib->session), libType, vyxDmObjTypeSession, nullptr), S_OK);
    vyxutil_utlSafeStrcpy(lib->login.hdr.achName, name);
    vyxutil_utlSafeStrcpy(lib->session.hdr.achName, name);
    lib->dwFlags = kClientLibAutoLogin | kClientLibSaveLogin;
    lib->dwMaxLogFileSizeK = 128;
}

Bytes sessionExpandedForm(const VARIANT* v)
{
    plat::Variant out;
    EXPECT_EQ(vyxutil_zipExpandVariantSafearray(&out, v), S_OK);
    auto span = plat::bytesOf(&out);
    return Bytes(span.begin(), span.end());
}

plat::Variant byteVariant(const Bytes& bytes)
{
    plat::Variant v;
    EXPECT_EQ(vyxdmobj_VariantBufferCreate(&v, static_cast<DWORD>(bytes.size())), S_OK);
    std::memcpy(plat::bytesOf(&v).data(), bytes.data(), bytes.size());
    return v;
}

TEST(LibSession, UserAndGroupComeFromTheFieldsOfTheLibraryType)
{
    struct Case {
        LONG type;
        bool folder;
        const char* user;
        const char* group;
    } cases[] = {
        {vyxLibTypeBrixomDS, false, "b-user", "b-group"},
        {vyxLibTypeHoldfastMgr, false, "h-user", "h-group"},
        {vyxLibTypeVelcorDoc, false, "library-user", "v-group"},
        {vyxLibTypeVelcorDoc, true, "login-user", "v-group"},
        {vyxLibTypeBrixomDS, true, "b-user", "b-group"},
    };
    for (const auto& c : cases) {
        auto s = newSession(c.type);
        std::strcpy(s->brixom.achUser, "b-user");   // the same bytes as the Holdfast user
        std::strcpy(s->brixom.achGroup, "b-group");
        if (c.type == vyxLibTypeHoldfastMgr) {
            std::strcpy(s->holdfast.achUser, "h-user");
            std::strcpy(s->holdfast.achGroup, "h-group");
        }
        if (c.type == vyxLibTypeVelcorDoc) {
            s->velcorDoc = LibSessionVelcorDoc{};
            std::strcpy(s->velcorDoc.achUser, "configured");
            std::strcpy(s->velcorDoc.achLibraryUser, "library-user");
            std::strcpy(s->velcorDoc.achLoginUser, "login-user");
            std::strcpy(s->velcorDoc.achGroup, "v-group");
        }
        char user[100], group[100];
        const auto get = c.folder ? vyxdmobj_SessionGetFolderUserAndGroup : vyxdmobj_SessionGetUserAndGroup;
        ASSERT_EQ(get(user, sizeof user, group, sizeof group, s.get()), S_OK);
        EXPECT_STREQ(user, c.user) << c.type << c.folder;
        EXPECT_STREQ(group, c.group) << c.type << c.folder;
        // Null buffers are skipped; short ones cut the text.
        char shortUser[4];
        EXPECT_EQ(get(shortUser, sizeof shortUser, nullptr, 0, s.get()), S_OK);
        EXPECT_EQ(std::string(shortUser), std::string(c.user).substr(0, 3));
    }

    // Another type: both buffers are emptied over their whole sizes.
    auto none = newSession(vyxLibTypeNone);
    char user[100], group[100];
    std::memset(user, 'x', sizeof user);
    std::memset(group, 'x', sizeof group);
    EXPECT_EQ(vyxdmobj_SessionGetUserAndGroup(user, sizeof user, group, sizeof group, none.get()), S_OK);
    EXPECT_EQ(std::string(user, sizeof user), std::string(sizeof user, '\0'));
    EXPECT_EQ(std::string(group, sizeof group), std::string(sizeof group, '\0'));
}

TEST(LibSession, SetUserGroupPasswordEncryptsIntoTheFieldsOfTheType)
{
    struct Case {
        LONG type;
        std::size_t user, group, password;   // offsets
    } cases[] = {
        {vyxLibTypeBrixomDS, 1548, 1726, 1581},
        {vyxLibTypeVelcorDoc, 2018, 2279, 1612},
        {vyxLibTypeHoldfastMgr, 1548, 1855, 1710},
    };
    for (const auto& c : cases) {
        auto s = newSession(c.type);
        const char* bytes = reinterpret_cast<const char*>(s.get());
        ASSERT_EQ(vyxdmobj_SessionSetUserGroupPassword(s.get(), "alice", "staff", "s3cret", 0), S_OK);
        EXPECT_STREQ(bytes + c.user, "alice") << c.type;
        EXPECT_STREQ(bytes + c.group, "staff") << c.type;

        // The password is only there as its encrypted text, which fills the field.
        const char* stored = bytes + c.password;
        EXPECT_EQ(std::strlen(stored), 144u) << c.type;
        EXPECT_EQ(std::string(stored).find("s3cret"), std::string::npos);
        char clear[64];
        DWORD size = sizeof clear;
        ASSERT_TRUE(vyxutil_utlStringDecrypt(clear, &size, stored, nullptr, 0)) << c.type;
        EXPECT_STREQ(clear, "s3cret");

        // Null user and group are kept; with the copy flag the text is stored as given.
        const std::string text(stored);
        auto other = newSession(c.type);
        ASSERT_EQ(vyxdmobj_SessionSetUserGroupPassword(other.get(), nullptr, nullptr, text.c_str(), 1), S_OK);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(other.get()) + c.password), text);
        EXPECT_STREQ(reinterpret_cast<const char*>(other.get()) + c.user, "");
    }
    auto none = newSession(vyxLibTypeNone);
    EXPECT_EQ(vyxdmobj_SessionSetUserGroupPassword(none.get(), "a", "b", "c", 0), E_FAIL);
    EXPECT_EQ(vyxdmobj_SessionSetUserGroupPassword(nullptr, "a", "b", "c", 0), E_FAIL);
}

TEST(LibSession, CompareUserKnowsEveryNameOfADocumentLibraryUser)
{
    auto doc = newSession(vyxLibTypeVelcorDoc);
    std::strcpy(doc->velcorDoc.achUser, "Configured");
    std::strcpy(doc->velcorDoc.achLibraryUser, "CN=Alice/O=Org");
    std::strcpy(doc->velcorDoc.achLoginUser, "alice");
    for (const char* name : {"configured", "cn=alice/o=org", "ALICE"})
        EXPECT_EQ(vyxdmobj_SessionCompareUser(name, doc.get()), 1) << name;
    EXPECT_EQ(vyxdmobj_SessionCompareUser("bob", doc.get()), 0);

    auto brixom = newSession(vyxLibTypeBrixomDS);
    std::strcpy(brixom->brixom.achUser, "Bob");
    EXPECT_EQ(vyxdmobj_SessionCompareUser("bob", brixom.get()), 1);
    EXPECT_EQ(vyxdmobj_SessionCompareUser("", brixom.get()), 0);
    EXPECT_EQ(vyxdmobj_SessionCompareUser(nullptr, brixom.get()), 0);
    EXPECT_EQ(vyxdmobj_SessionCompareUser("bob", nullptr), 0);
}

TEST(LibSession, LogoutFreesTheGroupListAndKeepsOnlyTheType)
{
    auto s = newSession(vyxLibTypeBrixomDS);
    std::strcpy(s->brixom.achUser, "someone");
    s->lLoggedIn = 1;
    addGroups(s.get(), 3);
    ASSERT_EQ(vyxdmobj_SessionLogout(s.get()), S_OK);
    EXPECT_EQ(s->hdr.objType, vyxDmObjTypeSession);
    EXPECT_EQ(s->hdr.libType, vyxLibTypeBrixomDS);
    auto empty = newSession(vyxLibTypeBrixomDS);
    EXPECT_EQ(std::memcmp(s.get(), empty.get(), sizeof(LibSession)), 0);
}

TEST(LibSession, ObjectFormCarriesTheGroupListOfItsType)
{
    for (LONG type : {vyxLibTypeBrixomDS, vyxLibTypeVelcorDoc, vyxLibTypeHoldfastMgr}) {
        auto s = newSession(type);
        std::strcpy(s->hdr.achName, "Lib");
        s->lSessionLog = 1;
        addGroups(s.get(), 3);

        plat::Variant form;
        ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&form, asObj(s.get())), S_OK);
        const Bytes bytes = sessionExpandedForm(&form);
        ASSERT_EQ(bytes.size(), 3452u + 3 * 514) << type;

        auto back = std::make_unique<LibSession>();
        ASSERT_EQ(vyxdmobj_ObjectCreateFromVariant(asObj(back.get()), &form), S_OK) << type;
        EXPECT_STREQ(back->hdr.achName, "Lib");
        EXPECT_EQ(back->lSessionLog, 1);
        ASSERT_EQ(vyxdmobj_SessionGroupList(back.get())->dwNumInList, 3u);
        EXPECT_NE(vyxdmobj_SessionGroupList(back.get())->pArray.get(), vyxdmobj_SessionGroupList(s.get())->pArray.get());
        EXPECT_EQ(groupName(back.get(), 2), "group2");

        // A count that the bytes cannot hold is refused.
        Bytes cut(bytes.begin(), bytes.end() - 1);
        plat::Variant damaged = byteVariant(cut);
        auto refused = std::make_unique<LibSession>();
        EXPECT_EQ(vyxdmobj_ObjectCreateFromVariant(asObj(refused.get()), &damaged), E_FAIL) << type;
        vyxdmobj_ObjectFree(asObj(refused.get()));

        vyxdmobj_ObjectFree(asObj(back.get()));
        vyxdmobj_ObjectFree(asObj(s.get()));
    }
}

TEST(ClientLib, EachCopyHoldsAndGivesBackItsOwnDriverReference)
{
    bool destroyed = false;
    auto* driver = new FakeDriver(&destroyed);
    LibRecord source;
    initLib(source.get(), vyxLibTypeBrixomDS, "Lib");
    addGroups(&source->session, 2);
    ASSERT_EQ(vyxdmobj_ClientLibSetDriver(source.get(), driver), S_OK);
    EXPECT_EQ(driver->refs(), 1u);

    {
        LibRecord copy;
        ASSERT_EQ(vyxdmobj_ClientLibCopy(copy.get(), source.get()), S_OK);
        EXPECT_EQ(driver->refs(), 2u);
        EXPECT_EQ(copy->pIVyxDmsLibrary.get(), driver);
        EXPECT_NE(copy->pIVyxDmsLibrary.id(), source->pIVyxDmsLibrary.id());
        // The live session is a deep copy: its own group list.
        EXPECT_NE(vyxdmobj_SessionGroupList(&copy->session)->pArray.get(),
                  vyxdmobj_SessionGroupList(&source->session)->pArray.get());
        EXPECT_EQ(groupName(&copy->session, 1), "group1");

        // Freeing twice gives back exactly one reference.
        const std::uint32_t copyId = copy->pIVyxDmsLibrary.id();
        vyxdmobj_ClientLibFree(copy.get());
        EXPECT_EQ(driver->refs(), 1u);
        copy->pIVyxDmsLibrary = VyxDmsLibrarySlot::fromId(copyId);   // a stale id names nothing
        EXPECT_EQ(copy->pIVyxDmsLibrary.get(), nullptr);
        vyxdmobj_ClientLibFree(copy.get());
        EXPECT_EQ(driver->refs(), 1u);
    }
    EXPECT_EQ(source->pIVyxDmsLibrary.get(), driver);
    EXPECT_FALSE(destroyed);
    vyxdmobj_ClientLibFree(source.get());
    EXPECT_TRUE(destroyed);
    Bytes zero(sizeof(ClientLib), 0);
    EXPECT_EQ(std::memcmp(source.get(), zero.data(), zero.size()), 0);
}

TEST(ClientLib, TransportFormRoundTripsAndNeverCarriesHandles)
{
    bool destroyed = false;
    auto* driver = new FakeDriver(&destroyed);
    LibRecord lib;
    initLib(lib.get(), vyxLibTypeHoldfastMgr, "Holdfast");
    std::strcpy(lib->login.holdfast.achUser, "alice");
    addGroups(&lib->session, 2);
    lib->session.lLoggedIn = 1;
    ASSERT_EQ(vyxdmobj_ClientLibSetDriver(lib.get(), driver), S_OK);

    plat::Variant form;
    ASSERT_EQ(vyxdmobj_ClientLibWriteToVariant(&form, lib.get()), S_OK);
    Bytes bytes = sessionExpandedForm(&form);
    ASSERT_EQ(bytes.size(), 3460u + 3452 + 2 * 514 + 4);

    LibRecord back;
    ASSERT_EQ(vyxdmobj_ClientLibCreateFromVariant(back.get(), &form), S_OK);
    EXPECT_STREQ(back->login.hdr.achName, "Holdfast");
    EXPECT_STREQ(back->login.holdfast.achUser, "alice");
    EXPECT_EQ(back->dwFlags, lib->dwFlags);
    EXPECT_EQ(back->dwMaxLogFileSizeK, 128u);
    EXPECT_EQ(back->session.lLoggedIn, 1);
    EXPECT_EQ(groupName(&back->session, 1), "group1");
    EXPECT_TRUE(back->pIVyxDmsLibrary.empty()) << "a carried slot is never used";
    EXPECT_EQ(driver->refs(), 1u);

    // Handles planted in the bytes (the driver slot, a list handle in the
    // login record) name nothing once read.
    const std::uint32_t liveSlot = lib->pIVyxDmsLibrary.id();
    const std::uint32_t liveList = vyxdmobj_SessionGroupList(&lib->session)->pArray.id();
    std::memcpy(&bytes[bytes.size() - 4], &liveSlot, 4);
    const DWORD one = 1;
    std::memcpy(&bytes[2340], &one, 4);
    std::memcpy(&bytes[2344], &liveList, 4);
    plat::Variant planted = byteVariant(bytes);
    LibRecord forged;
    ASSERT_EQ(vyxdmobj_ClientLibCreateFromVariant(forged.get(), &planted), S_OK);
    EXPECT_TRUE(forged->pIVyxDmsLibrary.empty());
    EXPECT_TRUE(vyxdmobj_SessionGroupList(&forged->login)->pArray.empty());
    vyxdmobj_ClientLibFree(forged.get());
    EXPECT_EQ(driver->refs(), 1u);

    // Damaged forms are refused and leave a zeroed record.
    struct Damage {
        const char* what;
        std::size_t keep;
        LONG sessionKind;
    } damages[] = {
        {"cut in the login", 3000, vyxDmObjTypeSession},
        {"cut in the group list", 3460 + 3452 + 100, vyxDmObjTypeSession},
        {"no slot word", bytes.size() - 2, vyxDmObjTypeSession},
        {"another kind in the session area", bytes.size(), vyxDmObjTypeCpDocLink},
    };
    for (const auto& d : damages) {
        Bytes b(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(d.keep));
        if (b.size() >= 3464)
            std::memcpy(&b[3460], &d.sessionKind, 4);
        plat::Variant v = byteVariant(b);
        LibRecord r;
        EXPECT_EQ(vyxdmobj_ClientLibCreateFromVariant(r.get(), &v), E_FAIL) << d.what;
        EXPECT_EQ(r->session.hdr.objType, 0) << d.what;
    }
}

TEST(ClientLib, ListsHoldCopiesAndTravelAsOneForm)
{
    bool destroyed = false;
    auto* driver = new FakeDriver(&destroyed);
    utlVyxList list{};
    {
        LibRecord a, b;
        initLib(a.get(), vyxLibTypeBrixomDS, "First");
        initLib(b.get(), vyxLibTypeVelcorDoc, "Second");
        addGroups(&b->session, 4);
        ASSERT_EQ(vyxdmobj_ClientLibSetDriver(a.get(), driver), S_OK);
        ASSERT_EQ(vyxdmobj_ClientLibListAddLib(&list, a.get()), S_OK);
        ASSERT_EQ(vyxdmobj_ClientLibListAddLib(&list, b.get()), S_OK);
        EXPECT_EQ(driver->refs(), 2u);
    }
    EXPECT_EQ(driver->refs(), 1u) << "the list holds its own reference";

    plat::Variant form;
    ASSERT_EQ(vyxdmobj_ClientLibListWriteToVariant(&form, &list), S_OK);
    utlVyxList back{};
    ASSERT_EQ(vyxdmobj_ClientLibListCreateFromVariant(&back, &form), S_OK);
    ASSERT_EQ(back.dwNumInList, 2u);
    auto* libs = vyxutil_utlVyxListItems<ClientLib>(back);
    EXPECT_STREQ(libs[0].login.hdr.achName, "First");
    EXPECT_STREQ(libs[1].session.hdr.achName, "Second");
    EXPECT_EQ(groupName(&libs[1].session, 3), "group3");
    EXPECT_TRUE(libs[0].pIVyxDmsLibrary.empty());

    // A count larger than the bytes is refused before anything is made.
    Bytes bytes = sessionExpandedForm(&form);
    const DWORD huge = 1000;
    std::memcpy(bytes.data(), &huge, 4);
    plat::Variant damaged = byteVariant(bytes);
    utlVyxList refused{};
    EXPECT_EQ(vyxdmobj_ClientLibListCreateFromVariant(&refused, &damaged), E_FAIL);
    EXPECT_EQ(refused.dwNumInList, 0u);

    EXPECT_EQ(vyxdmobj_ClientLibListFree(&back), S_OK);
    EXPECT_EQ(vyxdmobj_ClientLibListFree(&list), S_OK);
    EXPECT_TRUE(destroyed);
}

TEST(ServiceLib, CopiesAndFreesItsListsAndDriver)
{
    bool destroyed = false;
    auto* driver = new FakeDriver(&destroyed);
    auto source = std::make_unique<ServiceLib>();
    initLib(&source->lib, vyxLibTypeBrixomDS, "Service");
    ASSERT_EQ(vyxdmobj_ClientLibSetDriver(&source->lib, driver), S_OK);
    source->dwSessions = 3;
    ServiceBlackout blackout{1, 2, 3600, 60};
    ASSERT_EQ(vyxutil_utlVyxListAdd(&source->blackouts, &blackout, sizeof blackout), S_OK);
    ServiceProcess process{};
    std::strcpy(process.achName, "p");
    ASSERT_EQ(vyxdmobj_ServiceProcessListAdd(&source->processes, &process), S_OK);

    utlVyxList list{};
    ASSERT_EQ(vyxdmobj_ServiceLibListCreate(&list, 1), S_OK);
    auto* entry = vyxutil_utlVyxListItems<ServiceLib>(list);
    ASSERT_EQ(vyxdmobj_ServiceLibCopy(entry, source.get()), S_OK);
    EXPECT_EQ(driver->refs(), 2u);
    EXPECT_EQ(entry->dwSessions, 3u);
    EXPECT_NE(entry->blackouts.pArray.get(), source->blackouts.pArray.get());
    EXPECT_EQ(vyxutil_utlVyxListItems<ServiceBlackout>(entry->blackouts)[0].dwStartSeconds, 3600u);

    EXPECT_EQ(vyxdmobj_ServiceLibListFree(&list), S_OK);
    EXPECT_EQ(driver->refs(), 1u);
    vyxdmobj_ServiceLibFree(source.get());
    EXPECT_TRUE(destroyed);
}

TEST(LibraryType, WordsAndNumbers)
{
    struct Case {
        const char* text;
        LONG type;
    } cases[] = {{"Velcor.Doc", 1}, {"brixomds", 2}, {"HOLDFASTMGR", 3}, {"Brixom", 0}, {"", 0}};
    for (const auto& c : cases) {
        LONG type = 99;
        EXPECT_EQ(vyxdmobj_LibraryGetTypeFromString(&type, c.text), c.type ? S_OK : E_FAIL) << c.text;
        EXPECT_EQ(type, c.type) << c.text;
    }
    char text[6] = "xxxxx";
    EXPECT_EQ(vyxdmobj_LibraryGetStringFromType(text, sizeof text, 3), S_OK);
    EXPECT_STREQ(text, "Holdf");
    EXPECT_EQ(vyxdmobj_LibraryGetStringFromType(text, sizeof text, 4), E_FAIL);
    EXPECT_STREQ(text, "");
}

// The login of another library an output names, for each library type:
// the library record made from the output carries the same fields, the
// password as the protected text it is, and clearing it leaves the rest.
TEST(RendOutputLibrary, EachTypeRoundTripsItsLoginAndClearsOnlyThePassword)
{
    struct Case {
        LONG type;
        char* (*user)(LibSession&);
        char* (*password)(LibSession&);
        char* (*system)(LibSession&);
    };
    const Case cases[] = {
        {vyxLibTypeVelcorDoc, [](LibSession& s) { return s.velcorDoc.achUser; },
         [](LibSession& s) { return s.velcorDoc.achPassword; }, [](LibSession& s) { return s.velcorDoc.achLibrarySystem; }},
        {vyxLibTypeBrixomDS, [](LibSession& s) { return s.brixom.achUser; },
         [](LibSession& s) { return s.brixom.achPassword; }, [](LibSession& s) { return s.brixom.achLibrarySystem; }},
        {vyxLibTypeHoldfastMgr, [](LibSession& s) { return s.holdfast.achUser; },
         [](LibSession& s) { return s.holdfast.achPassword; }, [](LibSession& s) { return s.holdfast.achLibrarySystem; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto from = newSession(c.type);
        std::strcpy(from->hdr.achName, "Other");
        std::strcpy(from->achVyxLibraryMachine, "host-7");
        std::strcpy(c.user(*from), "clerk");
        std::strcpy(c.password(*from), "0A1B2C3D");
        std::strcpy(c.system(*from), "store");
        auto out = std::make_unique<RendOutputType1>();
        ASSERT_EQ(vyxdmobj_RendOutputFromSession(out.get(), from.get()), S_OK);
        EXPECT_EQ(out->lDestinationKind, c.type);

        auto lib = std::make_unique<ClientLib>();
        ASSERT_EQ(vyxdmobj_RendOutputToLibrary(lib.get(), out.get()), S_OK);
        for (LibSession* s : {&lib->login, &lib->session}) {
            EXPECT_EQ(s->hdr.libType, c.type);
            EXPECT_STREQ(s->hdr.achName, "Other");
            EXPECT_STREQ(s->achVyxLibraryMachine, "host-7");
            EXPECT_STREQ(c.user(*s), "clerk");
            EXPECT_STREQ(c.password(*s), "0A1B2C3D");
            EXPECT_STREQ(c.system(*s), "store");
        }
        EXPECT_EQ(lib->dwFlags & (kClientLibAllowNetworkLogin | kClientLibAutoLogin), kClientLibAutoLogin);

        vyxdmobj_RendOutputClearPassword(out.get());
        ASSERT_EQ(vyxdmobj_RendOutputToLibrary(lib.get(), out.get()), S_OK);
        EXPECT_STREQ(c.password(lib->login), "");
        EXPECT_STREQ(c.user(lib->login), "clerk");
    }
    EXPECT_EQ(vyxdmobj_RendOutputToLibrary(nullptr, nullptr), E_POINTER);
}

} // namespace
