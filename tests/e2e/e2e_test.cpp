// tests/e2e/e2e_test.cpp — the life of one document through the real pieces
// only: the client's library list and login, the Holdfast driver made
// through the COM stand-in, the command runner with its transfers, the
// dispatchers, the document commands, the object layer and a repository on
// disk. The repository and the client's folders are looked at after each step.

#include "core/objects/dmobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/session/searchresults.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/libmg.h"
#include "platform/com.h"
#include "platform/module.h"
#include "platform/slot.h"
#include "platform/system.h"
#include "platform/variant.h"
#include "server/commands/documents/tests/cdtwstest.h"
#include "interfaces/vyxdms.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using cdtwstest::Command;
using cdtwstest::readFile;
using cdtwstest::TitleProfile;
using cdtwstest::writeObject;

namespace {

constexpr const char* kLibrary = "Plant Library";
constexpr const char* kAdmin = "admin";
constexpr const char* kPassword = "e2e-admin-secret";
constexpr const char* kItemType = "Drawing";
constexpr const char* kClass = "Spec";
constexpr LONG kAdd = 4, kCheckin = 10, kCheckout = 11, kCopy = 13, kDelete = 18, kHistory = 46;
constexpr std::size_t kClassField = 4545;    // the class a new document goes into
constexpr std::size_t kHistoryCount = 3828;  // how many versions the history lists

template <std::size_t N>
void setText(char (&field)[N], const std::string& text)
{
    vyxutil_utlSafeStrcpy(field, N, text.c_str());
}

// A text field of a command record (261 bytes: a path or a name).
void setText(Command& command, std::size_t offset, const std::string& text)
{
    vyxutil_utlSafeStrcpy(command.text(offset), 261, text.c_str());
}

void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The client's library list of one Holdfast library, as kept in an INI file.
struct LibraryList {
    utlVyxList list{};
    ~LibraryList() { vyxdmobj_ClientLibListFree(&list); }
};

void describeLibrary(ClientLib* lib, const std::string& repository)
{
    std::memset(static_cast<void*>(lib), 0, sizeof *lib);
    LibSession& s = lib->login;
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
    setText(s.hdr.achName, kLibrary);
    setText(s.achVyxLibraryMachine, plat::computerName());
    setText(s.holdfast.achLibrarySystem, repository);
    vyxdmobj_ObjectCopy(reinterpret_cast<DmObj*>(&lib->session), reinterpret_cast<const DmObj*>(&s));
}

}  // namespace

TEST(EndToEnd, ADocumentLivesAndDiesThroughTheRealPieces)
{
    // The command library stays loaded for the program: the modules it
    // links keep trace logs for the life of the process.
    static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
    ASSERT_TRUE(pinned) << plat::moduleErrorText();
    qantest::registerComServer("QanTrans");
    qantest::registerComServer("QanLibHf");

    // A repository on disk with a document item type.
    const std::string repository = "e2e_repository";
    hf::Connection::createRepository(repository, {kAdmin, kPassword});
    hf::Connection repo;
    repo.connect(repository, kAdmin, kPassword);
    cdtwstest::defineDrawings(repo);
    const auto stored = [&](const DocId& id) {
        auto item = repo.itemFromPid(id.id.holdfast.achItemId, id.id.holdfast.achVersion);
        item->retrieve(hf::kRetrieveAttributes);
        return item;
    };
    const auto exists = [&](const DocId& id) {
        return !repo.evaluate(std::string("/") + kItemType + "[@ITEMID = \"" + id.id.holdfast.achItemId + "\"]",
                              hf::kQueryLanguage, {})
                    .empty();
    };

    // The library list: written to the client's INI file, read back, the
    // library found by its name and logged in with the stored password.
    const fs::path client = qantest::freshFolder("client");
    const std::string ini = (client / "libraries.ini").string();
    {
        LibraryList written;
        auto lib = std::make_unique<ClientLib>();
        describeLibrary(lib.get(), repository);
        ASSERT_EQ(vyxdmobj_ClientLibListAddLib(&written.list, lib.get()), S_OK);
        vyxdmobj_ClientLibFree(lib.get());
        ASSERT_EQ(vyxlibmg_libraryListWriteToIni(ini.c_str(), "Libraries", &written.list), S_OK);
    }
    LibraryList libraries;
    ASSERT_EQ(vyxlibmg_libraryListReadFromIni(&libraries.list, ini.c_str(), "Libraries"), S_OK);
    ClientLib* lib = nullptr;
    ASSERT_EQ(vyxlibmg_libraryListGetLibByName(&lib, &libraries.list, kLibrary), S_OK);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->login.hdr.libType, vyxLibTypeHoldfastMgr);
    EXPECT_STREQ(lib->login.holdfast.achLibrarySystem, repository.c_str());
    ASSERT_EQ(vyxdmobj_SessionSetUserGroupPassword(&lib->login, kAdmin, nullptr, kPassword, 0), S_OK);
    ASSERT_EQ(vyxlibmg_libraryLogin(lib, 0, {}), S_OK);
    ASSERT_EQ(lib->session.lLoggedIn, 1);
    EXPECT_EQ(lib->session.holdfast.lFullAccess, 1) << "the repository's administrator";

    // The driver, made through the COM stand-in for the library, holds the
    // configuration: the class Spec keeps its documents in Drawing.
    ASSERT_EQ(vyxlibmg_libraryObjectActivate(lib, 0, {}), S_OK);
    IVyxDmsLibrary* driver = lib->pIVyxDmsLibrary.get();
    ASSERT_NE(driver, nullptr);
    {
        plat::Variant session;
        vyxdmobj_ObjectWriteToVariant(&session, reinterpret_cast<DmObj*>(&lib->session));
        ASSERT_EQ(driver->put_Session(&session), S_OK);
        DmObj* library = nullptr;
        ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&library, vyxLibTypeHoldfastMgr, vyxDmObjTypeLibCfg, nullptr), S_OK);
        setText(reinterpret_cast<LibCfg*>(library)->properties.achClass, "DocClass");
        writeObject(driver, library);
        vyxdmobj_ObjectAllocFree(&library);
        DmObj* cls = nullptr;
        ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&cls, vyxLibTypeHoldfastMgr, vyxDmObjTypeClassCfg, nullptr), S_OK);
        setText(cls->hdr.achName, kClass);
        setText(reinterpret_cast<ClassCfg*>(cls)->lib.achHoldfast, kItemType);
        reinterpret_cast<ClassCfg*>(cls)->dwMode = 2;   // no lifecycle control
        writeObject(driver, cls);
        vyxdmobj_ObjectAllocFree(&cls);
    }
    const auto run = [&](Command& command, utlVyxList* ids = nullptr, VARIANT* extra = nullptr) {
        return vyxlbcmd_cmdProcessDocumentCmd(ids, command.cmd(), extra, 0, {}, lib);
    };
    // What a copy of the document (13) brings into a fresh folder.
    const auto contentOf = [&](const DocId& id) {
        Command copy(kCopy);
        copy.docId() = id;
        const fs::path into = qantest::freshFolder("copy");
        setText(copy, kDmCmdWorkingFolder, into.string());
        EXPECT_EQ(run(copy), S_OK);
        return readFile(into / id.achFileName);
    };

    // Add: the client's file goes up with the command.
    const fs::path in = client / "in" / "plan.dwg";
    writeFile(in, "version one");
    DocId id{};
    {
        Command add(kAdd);
        setText(add, kClassField, kClass);
        setText(add, kDmCmdLocalFile, in.string());
        TitleProfile profile(add, "pump layout");
        ASSERT_EQ(run(add), S_OK);
        id = add.docId();
    }
    ASSERT_EQ(std::strlen(id.id.holdfast.achItemId), 26u);
    EXPECT_STREQ(id.achFileName, "plan.dwg");
    ASSERT_TRUE(exists(id));
    EXPECT_EQ(stored(id)->itemTypeName(), kItemType);
    EXPECT_EQ(stored(id)->attribute("DcTitle").asText(), "pump layout");
    EXPECT_FALSE(stored(id)->isCheckedOut());
    EXPECT_EQ(readFile(in), "version one") << "the client's own file stays";
    EXPECT_EQ(contentOf(id), "version one");

    // Check-out into a working folder.
    const fs::path work = client / "work";
    {
        Command out(kCheckout);
        out.docId() = id;
        setText(out, kDmCmdWorkingFolder, work.string());
        ASSERT_EQ(run(out), S_OK);
    }
    EXPECT_EQ(readFile(work / "plan.dwg"), "version one");
    EXPECT_TRUE(stored(id)->isCheckedOut());

    // Changed and checked in as a new version.
    writeFile(work / "plan.dwg", "version two");
    const DocId first = id;
    {
        Command in2(kCheckin);
        in2.docId() = id;
        setText(in2, kDmCmdLocalFile, (work / "plan.dwg").string());
        ASSERT_EQ(run(in2), S_OK);
        id = in2.docId();
    }
    EXPECT_STREQ(id.id.holdfast.achItemId, first.id.holdfast.achItemId);
    EXPECT_STRNE(id.id.holdfast.achVersion, first.id.holdfast.achVersion) << "a new version";
    EXPECT_FALSE(stored(id)->isCheckedOut());
    EXPECT_EQ(contentOf(id), "version two");
    EXPECT_EQ(contentOf(first), "version one") << "the first version is kept";

    // Search: the document is found by its title, in rows of title and
    // file name (a criteria search carries its criteria only when it asks
    // for rows).
    {
        DocSearchResults rows{};
        ASSERT_EQ(cdtwstest::searchTitles(driver, kItemType, "pump", &rows), S_OK);
        ASSERT_EQ(rows.dwNumRows, 1u);
        EXPECT_STREQ(rows.pText.get() + rows.pOffsets.get()[4], "pump layout");
        utlVyxList found{};
        vyxdmobj_DocIdListFromDocSearchResults(&found, &rows);
        ASSERT_EQ(found.dwNumInList, 1u);
        EXPECT_STREQ(vyxutil_utlVyxListItems<DocId>(found)[0].id.holdfast.achItemId, id.id.holdfast.achItemId);
        vyxdmobj_DocIdListFree(&found);
        vyxdmobj_DocSearchResultsFree(&rows);
    }

    // History: the command runs through the dispatcher; the driver lists both versions.
    {
        Command history(kHistory);
        history.docId() = id;
        history.at<LONG>(kHistoryCount) = 10;
        plat::Variant extra;
        EXPECT_EQ(run(history, nullptr, &extra), S_OK);

        DmObj* object = nullptr;
        ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocCmd, nullptr), S_OK);
        auto* command = reinterpret_cast<::DocCmd*>(object);
        command->docCmd = vyxDmDocCmdVersionHistory;
        command->docId = id;
        command->args.lCmdFlags = 10;
        plat::Variant c, versions;
        vyxdmobj_ObjectWriteToVariant(&c, object);
        vyxdmobj_ObjectAllocFree(&object);
        ASSERT_EQ(driver->DocCmd(&c, &versions), S_OK);
        utlVyxList list{};
        ASSERT_EQ(vyxdmobj_DocIdListCreateFromVariant(&list, &versions), S_OK);
        EXPECT_EQ(list.dwNumInList, 2u);
        vyxdmobj_DocIdListFree(&list);
    }

    // Delete: gone from the repository; the client's folders keep their files.
    {
        Command remove(kDelete);
        utlVyxList ids{};
        vyxdmobj_DocIdListAddObject(&ids, &id);
        EXPECT_EQ(run(remove, &ids), S_OK);
        vyxdmobj_DocIdListFree(&ids);
    }
    EXPECT_FALSE(exists(id));
    EXPECT_EQ(readFile(work / "plan.dwg"), "version two");

    vyxlibmg_libraryObjectRelease(lib);
    EXPECT_EQ(vyxlibmg_libraryLogout(lib), S_OK);
    EXPECT_EQ(lib->session.lLoggedIn, 0);
}
