// server/drivers/libd/tests/libd_test.cpp — the document-library driver as
// the library service creates it: by its class id, logged in to a fresh
// groupware server through the store's module, running document and object
// commands through its object layer.

#include "interfaces/vyxdms.h"
#include "server/repository/velcor/setup.h"

#include "core/objects/commands/dmcmd.h"
#include "core/objects/errors/dmerror.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/queries/query.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/searchresults.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/encryption.h"
#include "core/util/memory.h"
#include "platform/com.h"
#include "server/drivers/common/tests/driverrecord.h"
#include "server/drivers/libd/tests/velcorprofile.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The everyday user and the administrator are two separate accounts, so a test can tell from the
// name or the rights which login the driver is working under.
constexpr const char* kUser = "alee";
constexpr const char* kPassword = "web-secret-1";
constexpr const char* kAdminUser = "root";
constexpr const char* kAdminPassword = "root-secret-2";

using drvtest::setText;

// Reads in binary mode so the bytes compare exactly, with no line-end translation. A file that is
// not there reads as an empty string, so a missing checkout shows up as a failed comparison.
std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using Record = drvtest::Record<vyxLibTypeVelcorDoc>;

// A document command read back from the driver's variant, with its blocks.
struct DocCmdBack {
    DmObj* record = nullptr;
    // Uses EXPECT because a googletest ASSERT returns from the function, which a constructor does
    // not allow. The record allocated here belongs to this struct and is freed by its destructor.
    explicit DocCmdBack(const VARIANT& v) { EXPECT_EQ(vyxdmobj_DocCmdAllocCreateFromVariant(&record, &v), S_OK); }
    ~DocCmdBack() { vyxdmobj_DocCmdAllocFree(&record); }
    ::DocCmd* operator->() { return reinterpret_cast<::DocCmd*>(record); }
};

// A fresh server with a type-1 library and one user, and the driver.
struct Library {
    // Process id and test name keep each test's server apart: process 4711 running
    // DocumentSearchesByPropertyAndByContent gets
    // "libd_4711_DocumentSearchesByPropertyAndByContent". googletest knows the current test only
    // while one runs, so a Library has to be made inside a test body.
    std::string server = "libd_" + std::to_string(::getpid()) + "_" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name();
    velcor::LibraryLayout layout;
    // Holds one reference, given back in the destructor. It stays null when the creation fails,
    // hence the check there.
    IVyxDmsLibrary* driver = nullptr;

    Library()
    {
        {
            // The inner block ends the set-up's Server object before the driver is created, so the
            // driver works from what the set-up left behind.
            velcor::Server s(server);
            layout = velcor::createTypeOneLibrary(s, {});
            velcor::addPerson(s, {"CN=Ann Lee/O=Acme", "Ann Lee/Acme"}, kUser, kPassword);
            velcor::addGroup(s, "Drafters", {"CN=Ann Lee/O=Acme"});
            // Nothing here makes this person an administrator. That comes from the
            // AdministratorAccounts line which the object test writes to the settings file.
            velcor::addPerson(s, {"CN=Root Admin/O=Acme"}, kAdminUser, kAdminPassword);
        }
        // The modules have to be registered before the creation below, which finds the driver by
        // its class id.
        qantest::registerComServer("velcorstore");
        qantest::registerComServer("QanTrans");
        qantest::registerComServer("QanLibD");
        EXPECT_EQ(plat::CoCreateInstance(CLSID_VyxDmsLibraryVelcorDoc, nullptr, plat::CLSCTX_INPROC_SERVER,
                                         IID_IVyxDmsLibrary, reinterpret_cast<void**>(&driver)),
                  S_OK);
    }
    ~Library()
    {
        if (driver) {
            // The result of the logout is not checked, so a test that stopped before its login
            // does not report a second failure from here.
            driver->SessionLogout();
            driver->Release();
        }
    }

    // Adds a document with its file through the driver; gives its id.
    std::string add(const fs::path& file, const std::string& title)
    {
        Record add(vyxDmObjTypeDocCmd);
        auto* cmd = add.as<::DocCmd>();
        cmd->docCmd = vyxDmDocCmdAdd;
        setText(cmd->achFullFileSpec, file.string());
        // BinderId decides where the document is filed. The binder search further down counts on
        // both of its documents having gone into this one binder.
        cmd->pProfile = plat::Slot<DmObj>::adopt(drvtest::velcorProfile({{"BinderId", layout.binder.id}, {"Title", title}}));
        plat::Variant v = add.variant();
        plat::Variant results;
        EXPECT_EQ(driver->DocCmd(&v, &results), S_OK);
        DocCmdBack added(v);
        // The new id comes out of the command variant itself, which the driver rewrites during the
        // call, and not out of results.
        return added->docId.id.velcor.achDocId;
    }

    // Builds the login record for either account. The password enters it only in encrypted form;
    // size starts as the room in achPassword and is passed by address.
    plat::Variant session(const std::string& password, const char* user = kUser)
    {
        Record s(vyxDmObjTypeSession, "Velcor library");
        auto* rec = s.as<LibSession>();
        setText(rec->velcorDoc.achUser, user);
        setText(rec->velcorDoc.achLibraryMachine, server);
        setText(rec->velcorDoc.achLibrarySystem, "Eng");
        DWORD size = sizeof rec->velcorDoc.achPassword;
        EXPECT_TRUE(vyxutil_utlStringEncrypt(rec->velcorDoc.achPassword, &size, password.data(),
                                             static_cast<DWORD>(password.size()), nullptr, 0));
        return s.variant();
    }
};

TEST(VelcorDocDriver, LoginIsCheckedByTheGroupwareServer)
{
    Library lib;
    ASSERT_NE(lib.driver, nullptr);
    // Asked before any login: the driver knows its library type without a session.
    LONG type = 0;
    EXPECT_EQ(lib.driver->get_LibraryType(&type), S_OK);
    EXPECT_EQ(type, vyxLibTypeVelcorDoc);

    plat::Variant wrong = lib.session("not-the-password");
    EXPECT_EQ(lib.driver->SessionLogin(&wrong), plat::hresult(0x80044D05));
    Record back(vyxDmObjTypeSession);
    // The driver writes the session back into the variant it was given, so the refusal can be read
    // twice: as the returned code and as the same code in the record's error block.
    back.readBack(wrong);
    EXPECT_EQ(reinterpret_cast<const VyxErrorBlock*>(back.as<LibSession>()->errorDesc)->hrCode, plat::hresult(0x80044D05));
    EXPECT_EQ(back.as<LibSession>()->lLoggedIn, 0);

    // A new session on the same driver object: the refused login before it must not stand in the
    // way of a correct one.
    plat::Variant right = lib.session(kPassword);
    ASSERT_EQ(lib.driver->SessionLogin(&right), S_OK);
    back.readBack(right);
    EXPECT_EQ(back.as<LibSession>()->lLoggedIn, 1);
    EXPECT_STREQ(back.as<LibSession>()->velcorDoc.achLibraryUser, "CN=Ann Lee/O=Acme");
    EXPECT_STREQ(back.as<LibSession>()->velcorDoc.achGroup, "Drafters");   // the client gave none
    EXPECT_EQ(back.as<LibSession>()->velcorDoc.groups.dwNumInList, 1u);
    EXPECT_EQ(lib.driver->CfgArchive(&right, &right), E_FAIL);
}

TEST(VelcorDocDriver, DocumentsAndObjectsGoThroughTheObjectLayer)
{
    Library lib;
    plat::Variant session = lib.session(kPassword);
    ASSERT_EQ(lib.driver->SessionLogin(&session), S_OK);

    const fs::path in = qantest::freshFolder("in");
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the driver reads it.
    std::ofstream(in / "plan.dwg") << "first";
    const std::string id = lib.add(in / "plan.dwg", "Plan");
    plat::Variant results;
    ASSERT_EQ(id.size(), 64u);

    const fs::path work = qantest::freshFolder("work");
    Record out(vyxDmObjTypeDocCmd);
    out.as<::DocCmd>()->docCmd = vyxDmDocCmdCheckout;
    setText(out.as<::DocCmd>()->docId.id.velcor.achDocId, id);
    setText(out.as<::DocCmd>()->achWorkingFolder, work.string());
    plat::Variant ov = out.variant();
    // The command gives only an id and a folder. The name plan.dwg looked for next must therefore
    // come from the library, which kept it from the add.
    ASSERT_EQ(lib.driver->DocCmd(&ov, &results), S_OK);
    EXPECT_EQ(readAll(work / "plan.dwg"), "first");

    // A failing command carries its failure in its error block.
    Record bad(vyxDmObjTypeDocCmd);
    bad.as<::DocCmd>()->docCmd = vyxDmDocCmdDelete;
    plat::Variant bv = bad.variant();
    EXPECT_EQ(lib.driver->DocCmd(&bv, &results), E_INVALIDARG);
    {
        // The failed call has still rewritten bv, so the code is found in the variant as well as
        // in the return value.
        DocCmdBack failed(bv);
        EXPECT_EQ(reinterpret_cast<const VyxErrorBlock*>(failed->errorDesc)->hrCode, E_INVALIDARG);
    }

    Record service(vyxDmObjTypeServiceCfg, "Print service");
    service.as<ServiceCfg>()->lServiceType = vyxServiceTypePrint;
    utlVyxList list{};
    // Object lists give every item a slot of the largest object's size, whatever its type. The
    // smaller ServiceCfg copied in next fills only the start of its slot.
    ASSERT_EQ(vyxutil_utlVyxListCreate(&list, 1, kDmObjLargestSize), S_OK);
    std::memcpy(list.pArray.get(), service.obj(), sizeof(ServiceCfg));
    plat::Variant objects;
    ASSERT_EQ(vyxdmobj_ObjectListWriteToVariant(&objects, &list), S_OK);
    // The list can go as soon as the variant is written; objects is used for the rest of the test
    // without it.
    vyxdmobj_ObjectListFree(&list);
    Record write(vyxDmObjTypeObjectCmd);
    write.as<::ObjectCmd>()->lOperation = 1;
    plat::Variant wv = write.variant();
    // Configuration writes need the administrator right, which this user lacks.
    EXPECT_EQ(lib.driver->ObjectCmd(&wv, &objects), E_ACCESSDENIED);

    // The administrator state logs in on its own with the administrator's
    // name and password (the command utilities take them from the library
    // configuration); the user state stays as it was.
    {
        // The block closes the stream, so the settings are on disk before the administrator logs
        // in. The account is listed by its full name, not by the short name used at login.
        std::ofstream ini(qantest::dataHome() / "QanServer.ini");
        ini << "[Library Server]\nAdministratorAccounts=CN=Root Admin/O=Acme\n";
    }
    // The switch comes before the login, so that SessionLogin fills the administrator state and
    // leaves the user's session alone.
    ASSERT_EQ(lib.driver->put_AdminEnabled(plat::VARIANT_TRUE), S_OK);
    plat::Variant admin = lib.session(kAdminPassword, kAdminUser);
    ASSERT_EQ(lib.driver->SessionLogin(&admin), S_OK);
    VARIANT_BOOL enabled = 0;
    EXPECT_EQ(lib.driver->get_AdminEnabled(&enabled), S_OK);
    // VARIANT_TRUE is -1, so the test is for nonzero and not for 1.
    EXPECT_NE(enabled, 0);
    // The command is made anew from its record before each call, so that none starts with a
    // variant an earlier call has already handled.
    wv = write.variant();
    EXPECT_EQ(lib.driver->ObjectCmd(&wv, &objects), S_OK);
    // Nested switches return to the user only at the last switch back.
    ASSERT_EQ(lib.driver->put_AdminEnabled(plat::VARIANT_TRUE), S_OK);
    // Two switches on and one off leave one outstanding, so the write still passes. The second
    // switch off brings the count to zero, and the same write is refused again.
    ASSERT_EQ(lib.driver->put_AdminEnabled(plat::VARIANT_FALSE), S_OK);
    wv = write.variant();
    EXPECT_EQ(lib.driver->ObjectCmd(&wv, &objects), S_OK);
    ASSERT_EQ(lib.driver->put_AdminEnabled(plat::VARIANT_FALSE), S_OK);
    wv = write.variant();
    EXPECT_EQ(lib.driver->ObjectCmd(&wv, &objects), E_ACCESSDENIED);
    plat::Variant current;
    // With the administrator state left, the driver must report the user's own session, not that
    // of the last login.
    ASSERT_EQ(lib.driver->get_Session(&current), S_OK);
    Record back(vyxDmObjTypeSession);
    back.readBack(current);
    EXPECT_STREQ(back.as<LibSession>()->velcorDoc.achUser, kUser);
    // The settings file is not tied to this test's server name, so it is removed to keep its
    // administrator out of other tests.
    std::filesystem::remove(qantest::dataHome() / "QanServer.ini");
}

// A criteria search through the driver: the ids of its rows.
std::vector<std::string> searchIds(Library& lib, const char* property, const char* value)
{
    plat::Variant v = drvtest::velcorCriteriaSearch(property, value);
    plat::Variant found;
    EXPECT_EQ(lib.driver->VyxSearch(&v, &found), S_OK);
    return drvtest::velcorRowIds(found);
}

TEST(VelcorDocDriver, DocumentSearchesByPropertyAndByContent)
{
    Library lib;
    plat::Variant session = lib.session(kPassword);
    ASSERT_EQ(lib.driver->SessionLogin(&session), S_OK);
    const fs::path in = qantest::freshFolder("in");
    // The two files share no word and have different titles, so each single search below can match
    // only one of them.
    std::ofstream(in / "plan.dwg") << "alpha bravo";
    std::ofstream(in / "budget.xls") << "charlie delta";
    const std::string plan = lib.add(in / "plan.dwg", "Plan");
    const std::string budget = lib.add(in / "budget.xls", "Budget");

    EXPECT_EQ(searchIds(lib, "Title", "Plan"), std::vector<std::string>{plan});
    // The word stands in the text of budget.xls and in neither title, so this hit has to come from
    // the file's content.
    EXPECT_EQ(searchIds(lib, "", "charlie"), std::vector<std::string>{budget});

    // A binder's contents as ids only.
    Record search(vyxDmObjTypeVyxSearch);
    auto* rec = search.as<::VyxSearch>();
    rec->lSearchType = kVyxSearchByCriteria;
    // This sub type makes the driver return a list of DocId records, which is why found is decoded
    // differently here than in searchIds.
    rec->lSubType = kVyxSearchSubDocIds;
    FolderId binder{};
    binder.dwFlags = kFolderIdRepository;
    binder.lLibType = vyxLibTypeVelcorDoc;
    binder.dwKind = 2;
    setText(binder.achRepositoryId, lib.layout.binder.id);
    // The folder goes into the search record at a byte offset. Copying the bytes makes no demand
    // on the alignment of that place.
    std::memcpy(search.bytes.data() + kVyxSearchFolderId, &binder, sizeof binder);
    plat::Variant v = search.variant();
    plat::Variant found;
    ASSERT_EQ(lib.driver->VyxSearch(&v, &found), S_OK);
    // The number of hits is written into the search record, not into found, so the command variant
    // has to be read back first.
    search.readBack(v);
    LONG total = 0;
    std::memcpy(&total, search.bytes.data() + 1564, sizeof total);
    EXPECT_EQ(total, 2);
    utlVyxList list{};
    ASSERT_EQ(vyxdmobj_DocIdListCreateFromVariant(&list, &found), S_OK);
    std::vector<std::string> ids;
    // These items lie one DocId after another and can be indexed as an array, unlike object lists
    // with their largest-size slots.
    for (DWORD i = 0; i < list.dwNumInList; ++i)
        ids.push_back(static_cast<DocId*>(list.pArray.get())[i].id.velcor.achDocId);
    vyxdmobj_DocIdListFree(&list);
    // The test relies on no order of the hits, so both sides are sorted before they are compared.
    std::sort(ids.begin(), ids.end());
    std::vector<std::string> both{plan, budget};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(ids, both);
    // Pasted between quotes into a query, this value would read as Title = "Plan" OR @All OR ""
    // and match both documents. No hits means that it was compared as one literal title.
    EXPECT_TRUE(searchIds(lib, "Title", "Plan\" OR @All OR \"").empty());
}

}  // namespace
