// server/drivers/libp/tests/libp_test.cpp — the Brixom library driver made
// through the COM stand-in by its class id and driven as its callers drive
// it, on a scratch repository on disk.

#include "interfaces/vyxdms.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/queries/query.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/session/searchresults.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/encryption.h"
#include "core/util/safestring.h"
#include "server/drivers/common/tests/driverrecord.h"
#include "server/repository/brixom/tests/brxtest.h"

#include "platform/com.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace brxtest;

namespace {

constexpr const char* kClerk = "clerk";
constexpr const char* kClerkPassword = "clerk-secret-1";

using drvtest::setText;
using Rec = drvtest::Record<vyxLibTypeBrixomDS>;

LONG wordOf(const void* record, std::size_t offset)
{
    LONG value = 0;
    std::memcpy(&value, static_cast<const BYTE*>(record) + offset, sizeof value);
    return value;
}

plat::Variant sessionFor(const std::string& repository, const std::string& user, const std::string& password,
                         LONG forgedAdministrator = 0)
{
    Rec s(vyxDmObjTypeSession, "BrixomLib");
    auto* session = s.as<LibSession>();
    setText(session->brixom.achSystemAndMachine, repository);
    setText(session->brixom.achLibrarySystem, repository);
    setText(session->brixom.achUser, user);
    DWORD size = sizeof session->brixom.achPassword;
    EXPECT_TRUE(vyxutil_utlStringEncrypt(session->brixom.achPassword, &size, password.data(),
                                         static_cast<DWORD>(password.size()), nullptr, 0));
    session->brixom.lFullAccess = forgedAdministrator;
    return s.variant();
}

class BrixomDriver : public Repository {
protected:
    void SetUp() override
    {
        Repository::SetUp();
        addUser(kClerk, kClerkPassword);
        qantest::registerComServer("QanTrans");
        qantest::registerComServer("QanLibP");
        ASSERT_EQ(plat::CoCreateInstance(CLSID_VyxDmsLibraryBrixom, nullptr, plat::CLSCTX_INPROC_SERVER,
                                         IID_IVyxDmsLibrary, driver.out()),
                  S_OK);
    }

    LibSession loginAs(const std::string& user, const std::string& password, HRESULT expected, LONG forged = 0)
    {
        plat::Variant s = sessionFor(name, user, password, forged);
        EXPECT_EQ(driver->SessionLogin(&s), expected);
        LibSession back;
        EXPECT_EQ(vyxdmobj_ObjectCreateFromVariant(reinterpret_cast<DmObj*>(&back), &s), S_OK);
        return back;
    }

    HRESULT docCmd(DmObj* command, VARIANT* results)
    {
        plat::Variant c;
        EXPECT_EQ(vyxdmobj_ObjectWriteToVariant(&c, command), S_OK);
        const HRESULT hr = driver->DocCmd(&c, results);
        vyxdmobj_ObjectFree(command);
        EXPECT_EQ(vyxdmobj_ObjectCreateFromVariant(command, &c), S_OK);
        return hr;
    }

    plat::ComRef<IVyxDmsLibrary> driver;
};

TEST_F(BrixomDriver, LoginReadsTheUserAndHisRightsFromTheRepository)
{
    LONG type = 0;
    EXPECT_EQ(driver->get_LibraryType(&type), S_OK);
    EXPECT_EQ(type, 2);

    LibSession admin = loginAs(kAdmin, kAdminPassword, S_OK);
    EXPECT_EQ(admin.lLoggedIn, 1);
    EXPECT_STREQ(admin.brixom.achUser, kAdmin);
    EXPECT_EQ(wordOf(&admin, 2236), 1) << "his current group is the administrator group";
    EXPECT_STREQ(reinterpret_cast<const char*>(&admin) + 2093, "Administrators");
    EXPECT_STREQ(reinterpret_cast<const char*>(&admin) + 2158, "Users");
    EXPECT_EQ(admin.brixom.groups.dwNumInList, 2u);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&admin));

    // A clerk who claims to be an administrator in his record is not one.
    LibSession clerk = loginAs(kClerk, kClerkPassword, S_OK, 1);
    EXPECT_EQ(wordOf(&clerk, 2236), 0);
    EXPECT_EQ(clerk.brixom.groups.dwNumInList, 1u);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&clerk));

    LibSession refused = loginAs(kClerk, "wrong", plat::hresult(0x80044D05));
    EXPECT_EQ(refused.lLoggedIn, 0);
    EXPECT_EQ(reinterpret_cast<const VyxErrorBlock*>(refused.errorDesc)->hrCode, plat::hresult(0x80044D05));
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&refused));
}

TEST_F(BrixomDriver, CommandsRunThroughTheObjectLayer)
{
    plat::Variant s = sessionFor(name, kAdmin, kAdminPassword);
    ASSERT_EQ(driver->put_Session(&s), S_OK);
    ASSERT_EQ(driver->SessionLogin(&s), S_OK);

    // A document added, then found by the library's own search.
    const auto file = qantest::freshFolder() / "spec.txt";
    writeFile(file, "driver content");
    std::vector<BYTE> bytes(sizeof(DocCmd));
    auto* add = reinterpret_cast<DocCmd*>(bytes.data());
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(add), vyxLibTypeBrixomDS, vyxDmObjTypeDocCmd, nullptr);
    add->docCmd = vyxDmDocCmdAdd;
    setText(add->achFullFileSpec, file.string());
    plat::Variant none;
    ASSERT_EQ(docCmd(reinterpret_cast<DmObj*>(add), &none), S_OK);
    const std::string id = add->docId.id.brixom.achItemId;
    ASSERT_FALSE(id.empty());

    auto* copy = add;
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(copy));
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(copy), vyxLibTypeBrixomDS, vyxDmObjTypeDocCmd, nullptr);
    copy->docCmd = vyxDmDocCmdCopy;
    copy->docId.lLibType = vyxLibTypeBrixomDS;
    setText(copy->docId.id.brixom.achItemId, id);
    setText(copy->achWorkingFolder, qantest::freshFolder().string());
    ASSERT_EQ(docCmd(reinterpret_cast<DmObj*>(copy), &none), S_OK);
    EXPECT_EQ(readFile(copy->achFullFileSpec), "driver content");
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(copy));

    Rec search(vyxDmObjTypeVyxSearch);
    auto* v = search.as<::VyxSearch>();
    v->lSearchType = 7;
    v->lSubType = 4;   // rows; a criteria search answers with a result set
    v->dwCriteriaFlags = 1;
    VyxCriteria criterion{};
    setText(criterion.achPropertyName, "brxVerFileName");
    setText(criterion.achSearchOp, "=");
    setText(criterion.achValue, "spec.txt");
    ASSERT_EQ(vyxdmobj_VyxQueryCriteriaListAdd(&v->criteria, &criterion), S_OK);
    plat::Variant sv = search.variant();
    plat::Variant found;
    ASSERT_EQ(driver->VyxSearch(&sv, &found), S_OK);
    DocSearchResults rows{};
    ASSERT_EQ(vyxdmobj_DocSearchResultsCreateFromVariant(&rows, &found), S_OK);
    ASSERT_EQ(rows.dwNumRows, 1u);
    DocId hit;
    ASSERT_EQ(vyxdmobj_DocIdGetFromDocSearchResults(&hit, &rows, 0), S_OK);
    EXPECT_EQ(std::string(hit.id.brixom.achItemId), id);
    EXPECT_STREQ(hit.achFileName, "spec.txt");
    vyxdmobj_DocSearchResultsFree(&rows);

    // A configuration object written and read back.
    Rec cls(vyxDmObjTypeClassCfg, "Drawings");
    setText(cls.as<ClassCfg>()->achText1008, "class text");
    utlVyxList list{};
    vyxdmobj_ObjectListCreate(&list, 0);
    vyxdmobj_ObjectListAddObject(&list, cls.obj());
    plat::Variant objects;
    ASSERT_EQ(vyxdmobj_ObjectListWriteToVariant(&objects, &list), S_OK);
    vyxdmobj_ObjectListFree(&list);
    Rec command(vyxDmObjTypeObjectCmd);
    command.as<::ObjectCmd>()->lOperation = 1;
    plat::Variant c = command.variant();
    ASSERT_EQ(driver->ObjectCmd(&c, &objects), S_OK);
    Rec blank(vyxDmObjTypeClassCfg, "Drawings");
    vyxdmobj_ObjectListCreate(&list, 0);
    vyxdmobj_ObjectListAddObject(&list, blank.obj());
    plat::Variant read;
    ASSERT_EQ(vyxdmobj_ObjectListWriteToVariant(&read, &list), S_OK);
    vyxdmobj_ObjectListFree(&list);
    command.as<::ObjectCmd>()->lOperation = 2;
    c = command.variant();
    ASSERT_EQ(driver->ObjectCmd(&c, &read), S_OK);
    ASSERT_EQ(vyxdmobj_ObjectListCreateFromVariant(&list, &read), S_OK);
    ASSERT_EQ(list.dwNumInList, 1u);
    EXPECT_STREQ(reinterpret_cast<ClassCfg*>(vyxutil_utlVyxListItem(&list, 0, kDmObjLargestSize))->achText1008,
                 "class text");
    vyxdmobj_ObjectListFree(&list);

    // What this driver does not offer.
    Rec security(vyxDmObjTypeVyxSearch);
    security.as<::VyxSearch>()->lSearchType = 21;
    plat::Variant secv = security.variant();
    EXPECT_EQ(driver->VyxSearch(&secv, &found), E_INVALIDARG);
    Rec archive(vyxDmObjTypeCfgCmd);
    plat::Variant av = archive.variant();
    plat::Variant empty;
    EXPECT_EQ(driver->CfgArchive(&av, &empty), S_OK);
    EXPECT_EQ(driver->SessionLogout(), S_OK);
}

// The files the library keeps for its objects (thumbnails of documents,
// files of configuration objects) with no administrator log-in configured:
// every user finds the one document of a key, a second user's file replaces
// it, and a lookup deletes nothing that another user stored.
TEST_F(BrixomDriver, StoredFilesAreOnePerKeyForEveryUserAndNoneIsLost)
{
    plat::Variant adminSession = sessionFor(name, kAdmin, kAdminPassword);
    ASSERT_EQ(driver->put_Session(&adminSession), S_OK);
    ASSERT_EQ(driver->SessionLogin(&adminSession), S_OK);
    plat::ComRef<IVyxDmsLibrary> clerk;
    ASSERT_EQ(plat::CoCreateInstance(CLSID_VyxDmsLibraryBrixom, nullptr, plat::CLSCTX_INPROC_SERVER,
                                     IID_IVyxDmsLibrary, clerk.out()),
              S_OK);
    plat::Variant clerkSession = sessionFor(name, kClerk, kClerkPassword);
    ASSERT_EQ(clerk->put_Session(&clerkSession), S_OK);
    ASSERT_EQ(clerk->SessionLogin(&clerkSession), S_OK);

    const auto command = [](LONG code, const std::string& item) {
        auto bytes = std::make_shared<std::vector<BYTE>>(sizeof(DocCmd));
        auto* c = reinterpret_cast<DocCmd*>(bytes->data());
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(c), vyxLibTypeBrixomDS, vyxDmObjTypeDocCmd, nullptr);
        c->docCmd = code;
        c->docId.lLibType = vyxLibTypeBrixomDS;
        setText(c->docId.id.brixom.achItemId, item);
        return bytes;
    };
    const auto send = [](IVyxDmsLibrary* through, std::vector<BYTE>& bytes) {
        DmObj* c = reinterpret_cast<DmObj*>(bytes.data());
        plat::Variant v, none;
        EXPECT_EQ(vyxdmobj_ObjectWriteToVariant(&v, c), S_OK);
        const HRESULT hr = through->DocCmd(&v, &none);
        vyxdmobj_ObjectFree(c);
        EXPECT_EQ(vyxdmobj_ObjectCreateFromVariant(c, &v), S_OK);
        return hr;
    };
    // A drawing the library's users may change, and its thumbnail as each
    // user stores and fetches it.
    const auto drawing = qantest::freshFolder() / "pump.dwg";
    writeFile(drawing, "the drawing");
    auto add = command(vyxDmDocCmdAdd, "");
    auto* a = reinterpret_cast<DocCmd*>(add->data());
    setText(a->achFullFileSpec, drawing.string());
    a->args.lCmdFlags = 1 | (brx::kLevelEdit << 1);
    ASSERT_EQ(send(driver.p, *add), S_OK);
    const std::string item = reinterpret_cast<DocCmd*>(add->data())->docId.id.brixom.achItemId;
    const auto thumbnail = [&](IVyxDmsLibrary* through, LONG op, const std::string& image, std::string* fetched) {
        auto c = command(vyxDmDocCmdDocRendition, item);
        auto* t = reinterpret_cast<DocCmd*>(c->data());
        t->rendition.lRenditionType = kDocRenditionThumbnail;
        t->rendition.lRenditionOp = op;
        if (!image.empty()) {
            const auto file = qantest::freshFolder() / "thumb.png";
            writeFile(file, image);
            setText(t->achFullFileSpec, file.string());
        }
        setText(t->achWorkingFolder, qantest::freshFolder().string());
        const HRESULT hr = send(through, *c);
        if (fetched)
            *fetched = readFile(reinterpret_cast<DocCmd*>(c->data())->achFullFileSpec);
        return hr;
    };
    const std::string titleKey = std::string("VyxObject\x05" "DocThumbnail\x05") + item + "\x05";
    const auto documentsTitled = [&](const std::string& title) {
        VyxCriteria byTitle{};
        setText(byTitle.achPropertyName, "brxName");
        setText(byTitle.achSearchOp, "=");
        setText(byTitle.achValue, title);
        Rec search(vyxDmObjTypeVyxSearch);
        auto* v = search.as<::VyxSearch>();
        v->lSearchType = 7;
        v->lSubType = 4;
        v->dwCriteriaFlags = 1;
        vyxdmobj_VyxQueryCriteriaListAdd(&v->criteria, &byTitle);
        plat::Variant sv = search.variant();
        plat::Variant found;
        EXPECT_EQ(driver->VyxSearch(&sv, &found), S_OK);
        DocSearchResults rows{};
        DWORD n = 0;
        if (SUCCEEDED(vyxdmobj_DocSearchResultsCreateFromVariant(&rows, &found)))
            n = rows.dwNumRows;
        vyxdmobj_DocSearchResultsFree(&rows);
        return n;
    };

    std::string seen;
    ASSERT_EQ(thumbnail(driver.p, kDocRenditionAdd, "the administrator's image", nullptr), S_OK);
    ASSERT_EQ(thumbnail(clerk.p, kDocRenditionGetWithFile, "", &seen), S_OK) << "the clerk finds it";
    EXPECT_EQ(seen, "the administrator's image");
    ASSERT_EQ(thumbnail(clerk.p, kDocRenditionAdd, "the clerk's image", nullptr), S_OK);
    ASSERT_EQ(thumbnail(driver.p, kDocRenditionGetWithFile, "", &seen), S_OK);
    EXPECT_EQ(seen, "the clerk's image") << "the clerk's replaced it";
    EXPECT_EQ(documentsTitled(titleKey), 1u) << "one document of the key";

    // A document of the same title that only its maker may see, as a library
    // kept them before: the lookups of others leave it.
    Logon byClerk = logon(name, kClerk, kClerkPassword);
    ASSERT_EQ(byClerk.result, S_OK);
    plat::ComRef<brx::IBrxDocument> own;
    own.p = newDocument(byClerk.get(), titleKey, "kept by the clerk alone");
    ASSERT_EQ(documentsTitled(titleKey), 2u);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(thumbnail(driver.p, kDocRenditionGetWithFile, "", &seen), S_OK);
    EXPECT_EQ(documentsTitled(titleKey), 2u) << "no lookup deleted the clerk's document";

    // The file of a configuration object, stored by the administrator, is
    // fetched with the object by the clerk.
    const auto form = qantest::freshFolder() / "form.xml";
    writeFile(form, "<form/>");
    const auto objectCommand = [](IVyxDmsLibrary* through, LONG operation, DmObj* object, const std::string& folder) {
        utlVyxList list{};
        vyxdmobj_ObjectListCreate(&list, 0);
        vyxdmobj_ObjectListAddObject(&list, object);
        plat::Variant objects;
        EXPECT_EQ(vyxdmobj_ObjectListWriteToVariant(&objects, &list), S_OK);
        vyxdmobj_ObjectListFree(&list);
        Rec request(vyxDmObjTypeObjectCmd);
        request.as<::ObjectCmd>()->lOperation = operation;
        BYTE* files = reinterpret_cast<BYTE*>(request.obj()) + 504;   // files travel, into this folder
        const DWORD travel = 1;
        std::memcpy(files, &travel, sizeof travel);
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(files + 4), 261, folder.c_str());
        plat::Variant c = request.variant();
        const HRESULT hr = through->ObjectCmd(&c, &objects);
        if (SUCCEEDED(hr) && SUCCEEDED(vyxdmobj_ObjectListCreateFromVariant(&list, &objects))) {
            if (list.dwNumInList == 1) {
                vyxdmobj_ObjectFree(object);
                vyxdmobj_ObjectCopy(object, static_cast<DmObj*>(vyxutil_utlVyxListItem(&list, 0, kDmObjLargestSize)));
            }
            vyxdmobj_ObjectListFree(&list);
        }
        return hr;
    };
    Rec cls(vyxDmObjTypeClassCfg, "Forms");
    cls.obj()->hdr.dwFlags |= kDmObjFlagHasFile;
    setText(cls.obj()->hdr.achFilePath, form.string());
    ASSERT_EQ(objectCommand(driver.p, 1, cls.obj(), ""), S_OK);
    Rec back(vyxDmObjTypeClassCfg, "Forms");
    back.obj()->hdr.dwFlags |= kDmObjFlagHasFile;
    ASSERT_EQ(objectCommand(clerk.p, 2, back.obj(), qantest::freshFolder().string()), S_OK);
    EXPECT_EQ(readFile(back.obj()->hdr.achFilePath), "<form/>");
    EXPECT_EQ(clerk->SessionLogout(), S_OK);
    EXPECT_EQ(driver->SessionLogout(), S_OK);
}

}  // namespace
