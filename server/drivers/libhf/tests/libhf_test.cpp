// server/drivers/libhf/tests/libhf_test.cpp — the Holdfast library driver
// made through the COM stand-in by its class id and driven as its callers
// drive it, on scratch repositories on disk.

#include "interfaces/vyxcfgstamp.h"
#include "interfaces/vyxdms.h"
#include "interfaces/vyxplaincmd.h"

#include "core/objects/commands/dmcmd.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/encryption.h"
#include "core/util/fileprogram.h"
#include "core/util/safestring.h"
#include "core/util/zipvariant.h"
#include "library/libmg.h"
#include "server/commands/dispatch/vyxcmds.h"
#include "server/commands/utilities/cduts.h"
#include "server/commands/utilities/cfuts/vyxcfuts.h"
#include "server/repository/holdfast/holdfast.h"
#include "server/repository/holdfast/objhf/objhf.h"

#include "platform/bstr.h"
#include "platform/bytearray.h"
#include "platform/com.h"
#include "platform/comref.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/slot.h"
#include "platform/system.h"
#include "platform/variant.h"
#include "server/drivers/common/tests/driverrecord.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Drives the Holdfast library driver from outside: a test usually creates a scratch repository,
// gets the driver by its class id, sends it commands and then checks both the result code and what
// the repository holds. A command is a record packed into a variant; the driver writes its answer
// into that variant, and readBack brings it into the record again. Library supplies a logged-in
// administrator and a direct repository connection, LibraryWithUser adds an ordinary user, and
// forgedCall hands a driver a session altered by its client. The login normally follows
// put_Session, because without it the connection is closed again after the check.
constexpr const char* kAdmin = "admin";
constexpr const char* kAdminPassword = "first-admin-secret";
constexpr const char* kClassKey = "CLSID\\{51414E71-524B-11D3-A495-00104BF94A28}";
constexpr const char* kAppIdKey = "AppID\\{51414E71-524B-11D3-A495-00104BF94A28}";

// The counter goes up with each call, giving libhf_0, libhf_1 and so on, so two Library objects in
// one test get separate repositories. It starts at 0 again in another process, and the increment
// is not synchronized between threads.
std::string scratchName()
{
    static int counter = 0;
    return "libhf_" + std::to_string(counter++);
}

using drvtest::setText;
using Record = drvtest::Record<vyxLibTypeHoldfastMgr>;

// Writes through a byte offset, for record words that are reached by offset constants and not by a
// struct member. memcpy avoids any demand on alignment; the caller must leave four bytes of the
// record after the offset, as nothing here checks it.
void setWord(void* record, std::size_t offset, std::uint32_t value)
{
    std::memcpy(static_cast<BYTE*>(record) + offset, &value, sizeof value);
}
std::uint32_t wordOf(const void* record, std::size_t offset)
{
    std::uint32_t value = 0;
    std::memcpy(&value, static_cast<const BYTE*>(record) + offset, sizeof value);
    return value;
}

// An empty initializer gives a variant holding a list of zero objects, which is not the same as an
// empty variant; several tests depend on that. The temporary list is freed once it has been
// written to the variant. The check is an EXPECT because gtest's ASSERT macros cannot be used in a
// function that returns a value.
plat::Variant listOf(std::initializer_list<DmObj*> objects)
{
    utlVyxList list{};
    vyxdmobj_ObjectListCreate(&list, 0);
    for (DmObj* o : objects)
        vyxdmobj_ObjectListAddObject(&list, o);
    plat::Variant v;
    EXPECT_EQ(vyxdmobj_ObjectListWriteToVariant(&v, &list), S_OK);
    vyxdmobj_ObjectListFree(&list);
    return v;
}

// The session of a user of a repository, with the password as the client
// keeps it (encrypted with the configured key).
plat::Variant sessionFor(const std::string& repository, const std::string& user, const std::string& password)
{
    Record s(vyxDmObjTypeSession, "LibHfTest");
    auto* session = s.as<LibSession>();
    setText(session->holdfast.achLibrarySystem, repository);
    setText(session->holdfast.achUser, user);
    // Goes in as the capacity of the password field, so the encrypted text is bounded by the
    // record and not by the length of the password.
    DWORD size = sizeof session->holdfast.achPassword;
    EXPECT_TRUE(vyxutil_utlStringEncrypt(session->holdfast.achPassword, &size, password.data(),
                                         static_cast<DWORD>(password.size()), nullptr, 0));
    return s.variant();
}

// A snapshot of what the driver reports at this moment; later logins or switches do not change it.
// LibSession is returned by value without cleaning up after itself here, so the caller passes it
// to vyxdmobj_ObjectFree when done.
LibSession sessionOf(IVyxDmsLibrary* driver)
{
    plat::Variant v;
    EXPECT_EQ(driver->get_Session(&v), S_OK);
    LibSession s;
    EXPECT_EQ(vyxdmobj_ObjectCreateFromVariant(reinterpret_cast<DmObj*>(&s), &v), S_OK);
    return s;
}

// Holds one reference to a driver and gives it back in the destructor. The servers are registered
// before CoCreateInstance, which finds a class through its registration. If creation fails, p
// stays null and the test goes on, so a test that wants to stop there asserts p. The implicit copy
// would release the same reference twice, so pass this by reference.
struct DriverRef {
    IVyxDmsLibrary* p = nullptr;
    DriverRef()
    {
        qantest::registerComServer("QanTrans");
        qantest::registerComServer("QanLibHf");
        EXPECT_EQ(plat::CoCreateInstance(CLSID_VyxDmsLibraryHoldfast, nullptr, plat::CLSCTX_INPROC_SERVER,
                                         IID_IVyxDmsLibrary, reinterpret_cast<void**>(&p)),
                  S_OK);
    }
    ~DriverRef()
    {
        if (p)
            p->Release();
    }
    IVyxDmsLibrary* operator->() const { return p; }
};

// A fresh repository and a driver logged in to it as its administrator,
// with the session handed over (the connection stays open between calls).
struct Library {
    // Members are built in this order and destroyed in reverse: the direct connection goes first,
    // then the driver. The setup connection shows what the repository really holds without asking
    // the driver under test.
    std::string repository = scratchName();
    DriverRef driver;
    hf::Connection setup;

    // The repository has to exist before either login. put_Session comes before SessionLogin so
    // that the driver keeps the session and its connection for the commands that follow.
    Library()
    {
        hf::Connection::createRepository(repository, {kAdmin, kAdminPassword});
        setup.connect(repository, kAdmin, kAdminPassword);
        plat::Variant s = sessionFor(repository, kAdmin, kAdminPassword);
        EXPECT_EQ(driver->put_Session(&s), S_OK);
        EXPECT_EQ(driver->SessionLogin(&s), S_OK);
    }

    // The library's documents: the item type "Drawing" (a document with
    // parts) of one attribute, the file's name.
    void defineDrawings()
    {
        // The attribute is defined before the item type, which refers to it by the name FileName.
        auto defs = setup.definitions();
        defs.addAttribute({"FileName", "File name", hf::kAttrVarChar, 254});
        hf::ItemTypeDef drawing;
        drawing.name = "Drawing";
        drawing.classification = 2;
        drawing.attributes = {{"FileName"}};
        defs.addItemType(drawing);
    }

    // The objects variant goes in and out: a read leaves its answer there, which classText then
    // unpacks. When the caller passes a record of its own, the operation is set in it and the
    // driver's answer, error block included, is read back into it even when the call fails;
    // otherwise a local record is used and dropped.
    HRESULT objectCmd(LONG operation, plat::Variant& objects, Record* command = nullptr)
    {
        Record own(vyxDmObjTypeObjectCmd);
        Record& cmd = command ? *command : own;
        cmd.as<::ObjectCmd>()->lOperation = operation;
        plat::Variant c = cmd.variant();
        const HRESULT hr = driver->ObjectCmd(&c, &objects);
        cmd.readBack(c);
        return hr;
    }

    // The class object of that name as the repository holds it, or "" when
    // it holds none.
    std::string classText(const char* name)
    {
        // A record with nothing but a kind and a name serves as the key of the read. The empty
        // string is returned for a failed read alone. A read that succeeds but brings an object
        // without text, or a list of some length other than one, gives "(empty)", so a test can
        // tell a missing object from a blank one.
        Record blank(vyxDmObjTypeClassCfg, name);
        plat::Variant objects = listOf({blank.obj()});
        if (FAILED(objectCmd(kObjCmdRead, objects)))
            return "";
        utlVyxList back{};
        EXPECT_EQ(vyxdmobj_ObjectListCreateFromVariant(&back, &objects), S_OK);
        // The text is copied into a string here because the item belongs to the list, which is
        // freed two statements later.
        std::string text = back.dwNumInList == 1
                               ? reinterpret_cast<ClassCfg*>(vyxutil_utlVyxListItem(&back, 0, kDmObjLargestSize))->achText1008
                               : "";
        vyxdmobj_ObjectListFree(&back);
        return text.empty() ? "(empty)" : text;
    }
};

// An error of any sort counts as absent, so a key that exists but cannot be opened for reading
// also gives false.
bool keyExists(const std::string& key)
{
    plat::RegistryKey opened{};
    if (plat::regOpenKey(plat::HKEY_CLASSES_ROOT, key.c_str(), plat::KEY_READ, &opened) != 0)
        return false;
    plat::regCloseKey(opened);
    return true;
}

// Whether a command's error block says why it failed: a code, or the
// object store's own words.
bool saysWhy(const void* errorDesc)
{
    // A nonzero code is enough by itself. With a code of 0 both other conditions must hold: the
    // source is the object store and the text is not empty. A text from another source does not
    // count.
    const auto* block = static_cast<const VyxErrorBlock*>(errorDesc);
    return block->hrCode != 0 || (block->dwSource == kVyxErrorSourceComponent3 && block->achText[0] != '\0');
}

// A file that cannot be opened yields an empty string and no error, so a missing file shows up as
// a failed comparison with the expected content.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// Follows one driver through its identity, a good login and two bad ones. The same variant carries
// the session in and the reply out, so each login attempt gets a variant of its own.
TEST(HoldfastDriver, IsMadeByItsClassIdAndLogsInOnlyWithTheRightPassword)
{
    const std::string repository = scratchName();
    hf::Connection::createRepository(repository, {kAdmin, kAdminPassword});
    DriverRef driver;
    ASSERT_TRUE(driver.p);
    LONG type = 0;
    EXPECT_EQ(driver->get_LibraryType(&type), S_OK);
    EXPECT_EQ(type, 3);
    LONG version[4] = {};
    ASSERT_EQ(driver->GetVersion(&version[0], &version[1], &version[2], &version[3]), S_OK);
    // The library manager accepts exactly the driver whose first three
    // numbers are its own.
    const plat::ModuleHandle manager = plat::loadModule("QanLibMg");
    EXPECT_EQ(vyxutil_fileCheckIfVersionMatches(manager, version[0], version[1], version[2]), 1);
    // Raising just the third number by one must break the match, which shows that this number is
    // compared too and not only the first two.
    EXPECT_EQ(vyxutil_fileCheckIfVersionMatches(manager, version[0], version[1], version[2] + 1), 0);
    plat::unloadModule(manager);
    EXPECT_EQ(driver->GetVersion(nullptr, &version[1], &version[2], &version[3]), E_POINTER);

    // Without put_Session the login is checked, the user's data returned and
    // the connection closed again.
    plat::Variant s = sessionFor(repository, kAdmin, kAdminPassword);
    ASSERT_EQ(driver->SessionLogin(&s), S_OK);
    LibSession back;
    ASSERT_EQ(vyxdmobj_ObjectCreateFromVariant(reinterpret_cast<DmObj*>(&back), &s), S_OK);
    EXPECT_STREQ(back.holdfast.achUser, kAdmin);
    EXPECT_EQ(back.holdfast.lFullAccess, 1) << "the repository's administrator";
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&back));

    // A wrong password: the failure comes back in an emptied session.
    plat::Variant wrong = sessionFor(repository, kAdmin, "not-the-password");
    // Failures are tested with a less-than-zero check, since a failing HRESULT has its top bit
    // set. The exact code is left open, and the reason is looked for in the returned session
    // instead.
    EXPECT_LT(driver->SessionLogin(&wrong), 0);
    LibSession failed;
    ASSERT_EQ(vyxdmobj_ObjectCreateFromVariant(reinterpret_cast<DmObj*>(&failed), &wrong), S_OK);
    EXPECT_EQ(failed.lLoggedIn, 0);
    EXPECT_STREQ(failed.holdfast.achUser, "");
    EXPECT_STREQ(failed.holdfast.achPassword, "") << "nothing of the password is kept";
    EXPECT_NE(reinterpret_cast<const VyxErrorBlock*>(failed.errorDesc)->hrCode, 0) << "the reason travels back";
    EXPECT_EQ(failed.hdr.libType, 3);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&failed));
    // Asks the driver itself, after looking at the reply, whether the refused login left anything
    // logged in on its side.
    LibSession after = sessionOf(driver.p);
    EXPECT_EQ(after.lLoggedIn, 0);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&after));

    // A password encrypted with another key than the configured one is no
    // password.
    Record other(vyxDmObjTypeSession, "LibHfTest");
    setText(other.as<LibSession>()->holdfast.achLibrarySystem, repository);
    setText(other.as<LibSession>()->holdfast.achUser, kAdmin);
    DWORD size = sizeof other.as<LibSession>()->holdfast.achPassword;
    const char otherKey[] = "another key";
    // The user and the password are right here, so the key alone makes this login fail. The key
    // length is sizeof, which counts the closing zero: 12 bytes for the 11 characters of the text.
    ASSERT_TRUE(vyxutil_utlStringEncrypt(other.as<LibSession>()->holdfast.achPassword, &size, kAdminPassword,
                                         std::strlen(kAdminPassword), otherKey, sizeof otherKey));
    plat::Variant otherSession = other.variant();
    EXPECT_LT(driver->SessionLogin(&otherSession), 0);
}

// Write, read and delete go through ObjectCmd one after the other on the same class record, so
// each step checks the one before: the text appears after the write and the read fails after the
// delete.
TEST(HoldfastDriver, ObjectsAreWrittenReadAndDeletedThroughTheObjectLayer)
{
    Library lib;
    Record klass(vyxDmObjTypeClassCfg, "Drawing");
    setText(klass.as<ClassCfg>()->achText1008, "a class text");
    plat::Variant objects = listOf({klass.obj()});
    ASSERT_EQ(lib.objectCmd(kObjCmdWrite, objects), S_OK);
    EXPECT_EQ(lib.classText("Drawing"), "a class text");

    plat::Variant none = listOf({});
    EXPECT_EQ(lib.objectCmd(99, none), S_OK) << "an empty list does nothing";

    plat::Variant gone = listOf({klass.obj()});
    ASSERT_EQ(lib.objectCmd(kObjCmdDelete, gone), S_OK);
    EXPECT_EQ(lib.classText("Drawing"), "");

    // A session whose login fails: the command comes back with the reason.
    DriverRef refused;
    plat::Variant s = sessionFor(lib.repository, kAdmin, "not-the-password");
    // put_Session accepts the session although its password is wrong. The login is tried when a
    // command needs it, so the refusal first shows up in the ObjectCmd call below.
    ASSERT_EQ(refused->put_Session(&s), S_OK);
    Record command(vyxDmObjTypeObjectCmd);
    command.as<::ObjectCmd>()->lOperation = kObjCmdRead;
    plat::Variant c = command.variant();
    plat::Variant read = listOf({klass.obj()});
    EXPECT_LT(refused->ObjectCmd(&c, &read), 0);
    command.readBack(c);
    EXPECT_NE(command.as<::ObjectCmd>()->errorDesc.hrCode, 0) << "the error travels back in the command";
}

TEST(HoldfastDriver, ConfigurationCommandsReachTheDispatcherAndClientSlotsDoNot)
{
    // Two libraries mean two repositories and two drivers, so an object found in the destination
    // can only have been carried there by a replication.
    Library lib;
    Library destination;
    Record klass(vyxDmObjTypeClassCfg, "Drawing");
    setText(klass.as<ClassCfg>()->achText1008, "through the dispatcher");

    // A put through the configuration dispatcher.
    Record put(vyxDmObjTypeCfgCmd);
    setWord(put.obj(), kCfgCmdOperation, vyxDmCfgCmdPut);
    plat::Variant c = put.variant();
    plat::Variant objects = listOf({klass.obj()});
    IUnknown* download = nullptr;
    ASSERT_EQ(lib.driver->CfgCmd(&c, &objects, &download, nullptr), S_OK);
    EXPECT_EQ(lib.classText("Drawing"), "through the dispatcher");

    // A replication whose record names a live driver of this process: the
    // client's word is not the destination.
    auto forged = plat::Slot<IVyxDmsLibrary>::adopt(destination.driver.p);
    Record replicate(vyxDmObjTypeCfgCmd);
    setWord(replicate.obj(), kCfgCmdOperation, vyxDmCfgCmdReplicate);
    setWord(replicate.obj(), kCfgCmdReplDestination, forged.id());
    plat::Variant r = replicate.variant();
    plat::Variant again = listOf({klass.obj()});
    EXPECT_LT(lib.driver->CfgCmd(&r, &again, &download, nullptr), 0);
    EXPECT_EQ(destination.classText("Drawing"), "") << "nothing reached the forged destination";
    replicate.readBack(r);
    // The driver clears the destination word in the record it returns, so a slot number does not
    // travel back to the client.
    EXPECT_EQ(wordOf(replicate.obj(), kCfgCmdReplDestination), 0u);
    forged.release();

    // CfgReplicate names the destination itself.
    plat::Variant r2 = replicate.variant();
    plat::Variant copies = listOf({klass.obj()});
    ASSERT_EQ(lib.driver->CfgReplicate(&r2, &copies, destination.driver.p), S_OK);
    EXPECT_EQ(destination.classText("Drawing"), "through the dispatcher");
    EXPECT_EQ(copies.vt, plat::VT_EMPTY) << "the list is consumed";
}

TEST(HoldfastDriver, DocumentsAreAddedAndCheckedOutThroughTheObjectLayer)
{
    Library lib;
    lib.defineDrawings();

    const fs::path in = qantest::freshFolder("in");
    // The closing of this temporary stream at the end of the statement is what puts the content on
    // disk before the driver reads the file.
    std::ofstream(in / "plan.dwg") << "first";
    Record add(vyxDmObjTypeDocCmd);
    auto* cmd = add.as<::DocCmd>();
    cmd->docCmd = vyxDmDocCmdAdd;
    setText(cmd->args.achItemType, "Drawing");
    setText(cmd->achWorkingFolder, in.string());
    setText(cmd->achFileName, "plan.dwg");
    setText(cmd->achFullFileSpec, (in / "plan.dwg").string());
    plat::Variant v = add.variant();
    plat::Variant results;
    ASSERT_EQ(lib.driver->DocCmd(&v, &results), S_OK);
    add.readBack(v);
    // The add is told no item id; the repository assigns one and the driver returns it in the
    // command. The later check-out needs it to name the document.
    const std::string item = add.as<::DocCmd>()->docId.id.holdfast.achItemId;
    ASSERT_EQ(item.size(), 26u);

    // A second folder, so that a plan.dwg found in it was written by the check-out and is not the
    // source file of the add.
    const fs::path work = qantest::freshFolder("work");
    Record out(vyxDmObjTypeDocCmd);
    auto* o = out.as<::DocCmd>();
    o->docCmd = vyxDmDocCmdCheckout;
    o->docId.lLibType = vyxLibTypeHoldfastMgr;
    setText(o->docId.id.holdfast.achItemId, item);
    setText(o->docId.id.holdfast.achVersion, "1");
    setText(o->achWorkingFolder, work.string());
    plat::Variant ov = out.variant();
    plat::Variant more;
    ASSERT_EQ(lib.driver->DocCmd(&ov, &more), S_OK);
    EXPECT_EQ(readFile(work / "plan.dwg"), "first");
    // Checked through the setup connection, so the lock is seen in the repository itself and not
    // merely reported by the driver.
    EXPECT_TRUE(lib.setup.itemFromPid(item, "")->isCheckedOut());

    // A second check-out fails and says why in the command.
    plat::Variant again = out.variant();
    EXPECT_LT(lib.driver->DocCmd(&again, &more), 0);
    out.readBack(again);
    EXPECT_TRUE(saysWhy(out.as<::DocCmd>()->errorDesc));
}

// The whole path of a user's document commands (driver, object layer,
// repository) answers to the document's access-control list: a list that
// grants him nothing refuses his check-out and delete and leaves the
// document as it was; one that grants him editing lets him do both.
TEST(HoldfastDriver, AccessListsGuardTheDocumentCommandsOfAUser)
{
    Library lib;
    lib.defineDrawings();
    // The user has the same privilege set, ClientUserEdit, that the list KeeperEdits grants him.
    // With his general rights fixed, the list on the document is what decides between the cases.
    lib.setup.users().addUser({"keeper", "Keeper", "", "", "ClientUserEdit"}, "keeper-secret-1");
    auto auth = lib.setup.authorization();
    auth.addAcl({0, "KeeperEdits", "", {{"keeper", hf::kPatronUser, "ClientUserEdit"}}});
    auth.addAcl({0, "AdminOnly", "", {{kAdmin, hf::kPatronUser, "AllPrivs"}}});
    DriverRef keeper;
    plat::Variant login = sessionFor(lib.repository, "keeper", "keeper-secret-1");
    ASSERT_EQ(keeper->put_Session(&login), S_OK);
    ASSERT_EQ(keeper->SessionLogin(&login), S_OK);

    const fs::path in = qantest::freshFolder("in");
    std::ofstream(in / "plan.dwg") << "content";
    // One builder for the add, check-out, cancel and delete commands: it fills every field that
    // one of them needs. The second value of the pair is the item id read back from the record,
    // which matters for the add, where the id goes in empty and comes back assigned.
    auto command = [](DriverRef& driver, LONG code, const std::string& item, const fs::path& folder) {
        Record r(vyxDmObjTypeDocCmd);
        auto* c = r.as<::DocCmd>();
        c->docCmd = code;
        c->docId.lLibType = vyxLibTypeHoldfastMgr;
        setText(c->docId.id.holdfast.achItemId, item);
        setText(c->docId.id.holdfast.achVersion, "1");
        setText(c->args.achItemType, "Drawing");
        setText(c->achWorkingFolder, folder.string());
        setText(c->achFileName, "plan.dwg");
        setText(c->achFullFileSpec, (folder / "plan.dwg").string());
        plat::Variant v = r.variant();
        plat::Variant results;
        const HRESULT hr = driver->DocCmd(&v, &results);
        r.readBack(v);
        return std::pair{hr, std::string(r.as<::DocCmd>()->docId.id.holdfast.achItemId)};
    };
    // The test defines the first two lists itself and uses the third by name alone. For AdminOnly,
    // for example, the check-out must fail, no file may appear in the work folder, the delete must
    // fail and the document must still be found.
    const struct {
        const char* acl;
        bool reaches;
    } cases[] = {{"KeeperEdits", true}, {"AdminOnly", false}, {"PublicReadACL", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.acl);
        // The administrator adds the document in each round, so the user is not its creator and
        // gets no access that way.
        const auto [added, item] = command(lib.driver, vyxDmDocCmdAdd, "", in);
        ASSERT_EQ(added, S_OK);
        auto stored = lib.setup.itemFromPid(item, "");
        // The list is put on the document through the direct connection, after the add and before
        // the user's first command; update stores the changed property.
        stored->setProperty(hf::kAclCodeProperty, hf::Value::text(c.acl));
        stored->update();

        // Requested anew in each round, so a file checked out in an earlier round is not taken for
        // one that a refused user received.
        const fs::path work = qantest::freshFolder("work");
        const HRESULT out = command(keeper, vyxDmDocCmdCheckout, item, work).first;
        EXPECT_EQ(SUCCEEDED(out), c.reaches) << std::hex << out;
        EXPECT_EQ(stored->isCheckedOut(), c.reaches);
        EXPECT_EQ(fs::exists(work / "plan.dwg"), c.reaches) << "no content for a refused user";
        if (c.reaches) {
            // Undoes the check-out so that the delete meets a document that is not locked, as it
            // does in the refused cases. The result of the delete then depends on the access list
            // alone.
            EXPECT_EQ(command(keeper, vyxDmDocCmdCancelCheckout, item, work).first, S_OK);
        }

        const HRESULT deleted = command(keeper, vyxDmDocCmdDelete, item, work).first;
        EXPECT_EQ(SUCCEEDED(deleted), c.reaches) << std::hex << deleted;
        if (c.reaches) {
            EXPECT_THROW(lib.setup.itemFromPid(item, ""), hf::Exception) << "deleted";
        } else {
            EXPECT_NO_THROW(lib.setup.itemFromPid(item, "")) << "the document stays";
        }
    }
}

// The count and the flag are separate things. The switches here take the count from 0 to 1, 2, 1,
// 0, 1 and back to 0; the session shown is the administrator's while the count is above 0, while
// get_AdminEnabled follows the last switch. So after the first switch back the flag reads 0 with
// the administrator still in place.
TEST(HoldfastDriver, AdministratorSwitchingIsCounted)
{
    Library lib;
    VARIANT_BOOL flag = 0;
    // The administrator state holds a login of its own.
    ASSERT_EQ(lib.driver->put_AdminEnabled(VARIANT_TRUE), S_OK);
    plat::Variant s = sessionFor(lib.repository, kAdmin, kAdminPassword);
    // Library has already logged in the user's state, but the administrator state starts without a
    // login, so it needs this one before it can be seen as logged in.
    ASSERT_EQ(lib.driver->SessionLogin(&s), S_OK);
    ASSERT_EQ(lib.driver->put_AdminEnabled(VARIANT_TRUE), S_OK);
    ASSERT_EQ(lib.driver->get_AdminEnabled(&flag), S_OK);
    // VARIANT_TRUE is -1 in COM, so a caller comparing this answer with VARIANT_TRUE would take it
    // for false. Test it against zero.
    EXPECT_EQ(flag, 1) << "1, not VARIANT_TRUE";

    ASSERT_EQ(lib.driver->put_AdminEnabled(VARIANT_FALSE), S_OK);
    ASSERT_EQ(lib.driver->get_AdminEnabled(&flag), S_OK);
    EXPECT_EQ(flag, 0);
    LibSession stillAdmin = sessionOf(lib.driver.p);
    EXPECT_EQ(stillAdmin.lLoggedIn, 1) << "one switch is still open";
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&stillAdmin));

    // Takes the count from 1 to 0, so the logout that follows acts on the user's state and leaves
    // the administrator's login alone.
    ASSERT_EQ(lib.driver->put_AdminEnabled(1), S_OK);   // not VARIANT_TRUE: counts as false
    ASSERT_EQ(lib.driver->SessionLogout(), S_OK);
    LibSession user = sessionOf(lib.driver.p);
    EXPECT_EQ(user.lLoggedIn, 0) << "the user's state logged out";
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&user));
    ASSERT_EQ(lib.driver->put_AdminEnabled(VARIANT_TRUE), S_OK);
    LibSession admin = sessionOf(lib.driver.p);
    EXPECT_EQ(admin.lLoggedIn, 1) << "the administrator's state kept its login";
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&admin));
    EXPECT_EQ(lib.driver->put_AdminEnabled(VARIANT_FALSE), S_OK);
}

// Checks the registry after registration, then calls the module's own exported functions to remove
// the entries and write them again.
TEST(HoldfastDriver, RegistrationWritesAndRemovesTheClassKeys)
{
    qantest::registerComServer("QanLibHf");
    for (const std::string& key : std::vector<std::string>{"ORV.TLXQAN.Library.Holdfast.1\\CLSID", "ORV.TLXQAN.Library.Holdfast\\CurVer",
          std::string(kClassKey) + "\\InprocServer32", std::string(kClassKey) + "\\Programmable",
          std::string(kClassKey) + "\\TypeLib", std::string(kAppIdKey), std::string("AppID\\qanlibhf.dll")})
        EXPECT_TRUE(keyExists(key)) << key;
    // An absent value is read as an empty string, so it fails the comparison with a message and
    // does not end the test by an exception.
    EXPECT_EQ(plat::regReadText(plat::HKEY_CLASSES_ROOT, kAppIdKey, "RunAs").value_or(""), "Interactive User");
    // Only a part of the name is looked for, because the registered value begins with the folder
    // of the module, which differs from one build to the next.
    EXPECT_NE(plat::regReadText(plat::HKEY_CLASSES_ROOT, kAppIdKey, "DllSurrogate").value_or("").find("qansur"),
              std::string::npos);
    EXPECT_EQ(plat::regReadText(plat::HKEY_CLASSES_ROOT, (std::string(kClassKey) + "\\InprocServer32").c_str(),
                                "ThreadingModel")
                  .value_or(""),
              "Apartment");

    // The two functions are taken from the loaded module by name, so the module must stay loaded
    // until the last call through either pointer; that is why it is unloaded at the very end.
    const plat::ModuleHandle module = plat::loadModule("QanLibHf");
    auto unregisterServer = plat::moduleFunction<HRESULT (*)()>(module, "DllUnregisterServer");
    auto registerServer = plat::moduleFunction<HRESULT (*)()>(module, "DllRegisterServer");
    ASSERT_TRUE(unregisterServer && registerServer);
    ASSERT_EQ(unregisterServer(), S_OK);
    for (const std::string& key : {std::string("ORV.TLXQAN.Library.Holdfast"), std::string(kClassKey),
                                  std::string(kAppIdKey), std::string("AppID\\qanlibhf.dll")})
        EXPECT_FALSE(keyExists(key)) << key;
    // Registers the class again, which tests the second registration and also leaves the registry
    // in the state in which the later tests expect it.
    ASSERT_EQ(registerServer(), S_OK);
    EXPECT_TRUE(keyExists(kClassKey));
    plat::unloadModule(module);
}

TEST(HoldfastDriver, TheLibraryManagerActivatesItAndAcceptsItsVersion)
{
    const std::string repository = scratchName();
    hf::Connection::createRepository(repository, {kAdmin, kAdminPassword});
    qantest::registerComServer("QanLibHf");
    auto lib = std::make_unique<ClientLib>();
    // The structure is cleared before its two sessions are initialized, so flags and pointers that
    // activation looks at start as zero. The cast to void pointer tells the compiler that clearing
    // a type with class members is intended.
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    for (LibSession* s : {&lib->login, &lib->session}) {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
        setText(s->hdr.achName, "LibHfTest");
        // The library machine is this computer, and neither session gets a user or password:
        // activation makes the driver and compares its version without logging in.
        setText(s->achVyxLibraryMachine, plat::computerName());
        setText(s->holdfast.achLibrarySystem, repository);
    }
    ASSERT_EQ(vyxlibmg_libraryObjectActivate(lib.get(), 0, {}), S_OK)
        << "neither 0x80044D02 (no version) nor 0x80044D03 (another version)";
    EXPECT_TRUE(lib->dwFlags & kClientLibVersionChecked);
    // A borrowed pointer: the structure keeps the reference, so it is not released here, and it is
    // no longer valid after vyxdmobj_ClientLibFree.
    IVyxDmsLibrary* driver = lib->pIVyxDmsLibrary.get();
    ASSERT_TRUE(driver);
    LONG type = 0;
    EXPECT_EQ(driver->get_LibraryType(&type), S_OK);
    EXPECT_EQ(type, 3);
    vyxdmobj_ClientLibFree(lib.get());
}

// Turns the library log on through the session record and then looks for the start and end lines
// of the calls in the file.
TEST(HoldfastDriver, CallsWriteTimingLinesIntoTheLibraryLogWithoutThePassword)
{
    const std::string repository = scratchName();
    hf::Connection::createRepository(repository, {kAdmin, kAdminPassword});
    DriverRef driver;
    plat::Variant s = sessionFor(repository, kAdmin, kAdminPassword);
    LibSession logged;
    ASSERT_EQ(vyxdmobj_ObjectCreateFromVariant(reinterpret_cast<DmObj*>(&logged), &s), S_OK);
    logged.lSessionLog = 1;
    setText(logged.achSessionLogFile, "timing.log");
    // The old content is freed before the variant is written again, as the changed session would
    // otherwise replace an array that nobody frees.
    plat::VariantClear(&s);
    ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&s, reinterpret_cast<DmObj*>(&logged)), S_OK);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&logged));
    ASSERT_EQ(driver->put_Session(&s), S_OK);
    VARIANT_BOOL on = 0;
    EXPECT_EQ(driver->get_LoggingEnabled(&on), S_OK);
    EXPECT_EQ(on, VARIANT_TRUE);

    Record command(vyxDmObjTypeObjectCmd);
    command.as<::ObjectCmd>()->lOperation = kObjCmdRead;
    plat::Variant c = command.variant();
    plat::Variant none = listOf({});
    // The test does not call SessionLogin. This first command makes the driver log in, which is
    // why a SessionLogin line is expected in the log next to those of ObjectCmd. The empty list is
    // enough, since timing lines are written even when there is nothing to do.
    ASSERT_EQ(driver->ObjectCmd(&c, &none), S_OK);

    const std::string log = readFile(qantest::dataHome() / "log" / "timing.log");
    for (const char* line : {"CVyxDmLibraryHoldfastMgr::SessionLogin - start", "CVyxDmLibraryHoldfastMgr::ObjectCmd - start",
                             "CVyxDmLibraryHoldfastMgr::ObjectCmd - end, result 0x0"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // Searches the whole log and not just the expected lines, so the password must not turn up in
    // any other line either.
    EXPECT_EQ(log.find(kAdminPassword), std::string::npos);
}

// The slot word of a command is set by its client and names an object that belongs to another
// driver. The test follows that word three ways: to the transfer returned, to the record written
// back and to the object itself.
TEST(HoldfastDriver, AClientsTransferSlotNeverReachesTheDispatcher)
{
    Library lib;
    // The record names a live object of this process in its transfer slot.
    DriverRef stranger;
    IUnknown* unknown = stranger.p;
    auto forged = plat::Slot<IUnknown>::adopt(unknown);
    Record command(vyxDmObjTypeDmCmd);
    command.as<DmCmd>()->cmdId = 11;
    setWord(command.obj(), kDmCmdTransferSlot, forged.id());
    plat::Variant c = command.variant();
    plat::Variant ids, extra;
    IUnknown* transfer = nullptr;
    // The result code is not checked, as the test is about the slot and holds whether the command
    // succeeds or fails.
    lib.driver->DocIdCmd(&c, &ids, &extra, &transfer, nullptr);
    EXPECT_EQ(transfer, nullptr) << "the slot word came back as nobody's transfer";
    command.readBack(c);
    EXPECT_EQ(wordOf(command.obj(), kDmCmdTransferSlot), 0u) << "the record written back carries no slot";
    EXPECT_EQ(forged.get(), unknown) << "the object the word names was not taken";
    forged.release();
    // The place for the transfer is required even though this command returns none; the file list
    // may be null, as the call above shows.
    EXPECT_EQ(lib.driver->DocIdCmd(&c, &ids, &extra, nullptr, nullptr), E_POINTER);
}

// The calls for a caller in this process answer with the record the
// ordinary calls give, only left uncompressed: compressed, it is byte for
// byte their answer. The ordinary calls still answer compressed.
TEST(HoldfastDriver, PlainCallsAnswerTheSameRecordUncompressed)
{
    Library lib;
    plat::ComRef<IVyxDmsPlainCmd> plain;
    ASSERT_EQ(lib.driver->QueryInterface(IID_IVyxDmsPlainCmd, plain.out()), S_OK);
    ASSERT_NE(plain.p, nullptr);
    // Copies the bytes out, because the span refers to memory of the variant and two answers have
    // to be compared as values.
    const auto bytes = [](const VARIANT& v) {
        const auto span = plat::bytesOf(&v);
        return std::vector<BYTE>(span.begin(), span.end());
    };
    // Expanding must succeed for the ordinary answer and fail for the plain one, which shows that
    // they really differ in form. The plain bytes are then compressed and compared. This needs
    // compression to give the same output for the same input, and it makes a single different byte
    // in the record count.
    const auto sameOnceCompressed = [&](const plat::Variant& compressed, const plat::Variant& uncompressed) {
        plat::Variant expanded;
        EXPECT_EQ(vyxutil_zipExpandVariantSafearray(&expanded, &compressed), S_OK) << "the ordinary answer is compressed";
        EXPECT_NE(vyxutil_zipExpandVariantSafearray(&expanded, &uncompressed), S_OK) << "the plain answer is not";
        plat::Variant packed = plat::byteArrayVariant(bytes(uncompressed));
        ASSERT_EQ(vyxutil_zipCompressVariantSafearray(&packed), S_OK);
        EXPECT_EQ(bytes(packed), bytes(compressed));
    };

    // A check-out of a document that does not exist: both fail alike.
    Record out(vyxDmObjTypeDocCmd);
    auto* o = out.as<::DocCmd>();
    o->docCmd = vyxDmDocCmdCheckout;
    o->docId.lLibType = vyxLibTypeHoldfastMgr;
    // The id has the 26 characters of a real item id, so the command gets as far as looking for
    // the document, which the fresh repository does not have.
    setText(o->docId.id.holdfast.achItemId, "A1001001A99A99A99A99999999");
    setText(o->docId.id.holdfast.achVersion, "1");
    // Both variants are made from the record before either call, so the two ways start from the
    // same input and their answers can be compared byte for byte.
    plat::Variant ordinary = out.variant(), uncompressed = out.variant();
    plat::Variant results, moreResults;
    const HRESULT failed = lib.driver->DocCmd(&ordinary, &results);
    EXPECT_LT(failed, 0);
    EXPECT_EQ(plain.p->DocCmdPlain(&uncompressed, &moreResults), failed);
    sameOnceCompressed(ordinary, uncompressed);
    out.readBack(uncompressed);
    EXPECT_TRUE(saysWhy(out.as<::DocCmd>()->errorDesc));

    // A document id command, from a record in either form.
    Record command(vyxDmObjTypeDmCmd);
    command.as<DmCmd>()->cmdId = 11;
    plat::Variant c = command.variant();
    plat::Variant p;
    // This request goes in uncompressed while its twin goes in compressed, so the test also covers
    // reading both forms.
    ASSERT_EQ(vyxdmobj_ObjectWriteToPlainVariant(&p, command.obj()), S_OK);
    plat::Variant ids, moreIds, extra, moreExtra;
    IUnknown* transfer = nullptr;
    IUnknown* moreTransfer = nullptr;
    const HRESULT hr = lib.driver->DocIdCmd(&c, &ids, &extra, &transfer, nullptr);
    EXPECT_EQ(plain.p->DocIdCmdPlain(&p, &moreIds, &moreExtra, &moreTransfer, nullptr), hr);
    // Each call may return a transfer of its own, and a returned one is a reference that the
    // caller has to release.
    for (IUnknown* t : {transfer, moreTransfer})
        if (t)
            t->Release();
    sameOnceCompressed(c, p);
}

// A caller in this process that holds the document command's record has the
// command run on that record: the answer is in it, and the objects it lends
// (here the profile) are filled where they are, neither freed nor replaced.
// A failure says why in the record, with the ordinary call's result.
TEST(HoldfastDriver, ARecordHandedOverIsAnsweredInPlace)
{
    Library lib;
    lib.defineDrawings();
    plat::ComRef<IVyxDmsRecordCmd> direct;
    ASSERT_EQ(lib.driver->QueryInterface(IID_IVyxDmsRecordCmd, direct.out()), S_OK);
    ASSERT_NE(direct.p, nullptr);

    // One profile is lent to both commands in the loop. It lives outside the loop because the add
    // needs what the blank-profile command put into it.
    Record profile(vyxDmObjTypeDocProfile);
    setText(profile.as<DocProfileHoldfast>()->achItemType, "Drawing");
    const fs::path in = qantest::freshFolder("in");
    std::ofstream(in / "plan.dwg") << "first";
    plat::Variant results;
    std::string item;
    // The order matters: the blank profile is filled first and the add then stores a document
    // described by it. The item id is overwritten in each round, so after the loop it is the one
    // the add returned.
    for (const LONG code : {vyxDmDocCmdCreateBlankProfile, vyxDmDocCmdAdd}) {
        Record command(vyxDmObjTypeDocCmd);
        auto* cmd = command.as<::DocCmd>();
        cmd->docCmd = code;
        setText(cmd->args.achItemType, "Drawing");
        setText(cmd->achWorkingFolder, in.string());
        setText(cmd->achFileName, "plan.dwg");
        setText(cmd->achFullFileSpec, (in / "plan.dwg").string());
        cmd->pProfile = plat::Slot<DmObj>::adopt(profile.obj());
        ASSERT_EQ(direct.p->DocCmdRecord(command.obj(), &results), S_OK) << code;
        // Compares addresses, not content: a driver that freed the profile and put an equal one in
        // its place would fail here.
        EXPECT_EQ(cmd->pProfile.get(), profile.obj()) << "the lent profile stays the caller's: " << code;
        // Takes the profile out of the command before the command record is destroyed at the end
        // of the round. The profile belongs to the record outside the loop and is used again.
        cmd->pProfile.release();
        item = cmd->docId.id.holdfast.achItemId;
    }
    ASSERT_EQ(item.size(), 26u) << "the add's answer is in the record";
    EXPECT_STREQ(profile.as<DocProfileHoldfast>()->achItemId, item.c_str()) << "and in the lent profile";
    EXPECT_EQ(lib.setup.itemFromPid(item, "")->attribute("FileName").asText(), "plan.dwg");

    // The same check-out twice: the second fails alike both ways, the reason in the record.
    const fs::path work = qantest::freshFolder("work");
    Record out(vyxDmObjTypeDocCmd);
    auto* o = out.as<::DocCmd>();
    o->docCmd = vyxDmDocCmdCheckout;
    o->docId.lLibType = vyxLibTypeHoldfastMgr;
    setText(o->docId.id.holdfast.achItemId, item);
    setText(o->docId.id.holdfast.achVersion, "1");
    setText(o->achWorkingFolder, work.string());
    Record again(vyxDmObjTypeDocCmd);
    // The copy is made before the first run, because DocCmdRecord answers inside the record it is
    // given and would change the request. The copied record then gives the ordinary call the same
    // check-out to refuse.
    std::memcpy(again.obj(), out.obj(), sizeof(::DocCmd));
    ASSERT_EQ(direct.p->DocCmdRecord(out.obj(), &results), S_OK);
    EXPECT_EQ(readFile(work / "plan.dwg"), "first");
    plat::Variant ordinary = again.variant();
    const HRESULT refused = lib.driver->DocCmd(&ordinary, &results);
    EXPECT_LT(refused, 0);
    // Emptied so that a reason found after the next call must have been written by that call.
    std::memset(o->errorDesc, 0, sizeof o->errorDesc);
    EXPECT_EQ(direct.p->DocCmdRecord(out.obj(), &results), refused);
    EXPECT_TRUE(saysWhy(o->errorDesc));

    // A record of another kind is not taken for a document command.
    Record other(vyxDmObjTypeDmCmd);
    // The record's kind is checked before it is used, since the call receives a bare pointer and a
    // record of another kind has other fields at the same offsets.
    EXPECT_EQ(direct.p->DocCmdRecord(other.obj(), &results), E_INVALIDARG);
    EXPECT_EQ(direct.p->DocCmdRecord(out.obj(), nullptr), E_POINTER);
}

// An upload list the transfer refuses fails the command before it runs,
// with the transfer's answer: run without its files, it would report
// success for files it never took.
TEST(HoldfastDriver, AnUploadListTheTransferRefusesFailsTheCommand)
{
    Library lib;
    Record command(vyxDmObjTypeDmCmd);
    command.as<DmCmd>()->cmdId = 11;
    plat::Variant c = command.variant();
    plat::Variant ids, extra;
    IUnknown* transfer = nullptr;
    // Two names, each closed by a bar. The first is an ordinary file name and the second leads out
    // of its folder; that one name is enough to refuse the whole list.
    plat::Bstr uploads(plat::bstrFromUtf8("report.txt|../../outside.txt|"));
    EXPECT_EQ(lib.driver->DocIdCmd(&c, &ids, &extra, &transfer, uploads.get()), E_INVALIDARG);
    EXPECT_EQ(transfer, nullptr);
    // Reached even when the expectation above fails, since EXPECT does not stop the test, and a
    // transfer returned by mistake is then still released.
    if (transfer)
        transfer->Release();
}

TEST(HoldfastDriver, ItsFolderIsOnThePathOnce)
{
    // Loading comes before PATH is read, because the module adds its folder when it enters the
    // process. It also means that PATH is set by then, which the string built below relies on.
    const plat::ModuleHandle module = plat::loadModule("QanLibHf");
    ASSERT_TRUE(module);
    const std::string folder = fs::path(plat::moduleFileName(module)).parent_path().string();
    // A colon at both ends lets the first and last entries match like the others, and keeps a
    // folder from matching a longer name that begins with it. With PATH "/bin:/d" the text is
    // ":/bin:/d:" and the entry ":/d:" is found at 5.
    const std::string path = std::string(":") + std::getenv("PATH") + ":";
    const std::string entry = ":" + folder + ":";
    const std::size_t first = path.find(entry);
    EXPECT_NE(first, std::string::npos) << path;
    // The search goes on one character further and not after the whole entry, because neighbouring
    // entries share a colon. In ":/d:/d:" the first match is at 0 and the second at 3, which a
    // longer step would miss.
    EXPECT_EQ(path.find(entry, first + 1), std::string::npos) << "once only";
    plat::unloadModule(module);
}

TEST(HoldfastDriver, SearchScopesOutsideTheLibrarysOwnAreRefusedWithClearedResults)
{
    Library lib;
    struct Case {
        LONG scope;
        // The table separates two refusals: scopes 0, 12 and 23 are invalid arguments, while 1 and
        // 9 fail with E_FAIL.
        HRESULT expected;
    } cases[] = {{0, E_INVALIDARG}, {23, E_INVALIDARG}, {12, E_INVALIDARG}, {1, E_FAIL}, {9, E_FAIL}};
    for (const Case& c : cases) {
        Record search(vyxDmObjTypeVyxSearch);
        search.as<::VyxSearch>()->lSearchType = c.scope;
        plat::Variant s = search.variant();
        // Starts as a list and not as an empty variant, so that finding it empty afterwards shows
        // that the driver cleared it.
        plat::Variant results = listOf({});
        EXPECT_EQ(lib.driver->VyxSearch(&s, &results), c.expected) << c.scope;
        EXPECT_EQ(results.vt, plat::VT_EMPTY) << c.scope;
        EXPECT_NE(s.vt, plat::VT_EMPTY) << "the search comes back: " << c.scope;
    }
    plat::Variant command, objects;
    EXPECT_EQ(lib.driver->CfgArchive(&command, &objects), E_FAIL);
    BSTR name = nullptr;
    ASSERT_EQ(lib.driver->get_LogFileName(&name), S_OK);
    // The driver allocates this string even when there is no name, and the caller frees it.
    EXPECT_NE(name, nullptr) << "an empty text, not a null one";
    plat::SysFreeString(name);
}

// Three sessions are handed over in turn. The first is encrypted anew and ends the login, the
// second is used to log in again, and the third is the driver's own session given back, which
// leaves the login at 1.
TEST(HoldfastDriver, TheSameLoginHandedOverAgainChangesNothing)
{
    Library lib;
    plat::Variant same = sessionFor(lib.repository, kAdmin, kAdminPassword);
    LibSession before = sessionOf(lib.driver.p);
    ASSERT_EQ(before.lLoggedIn, 1);
    // Encrypted anew, the text differs: only the same text counts as the same login.
    ASSERT_EQ(lib.driver->put_Session(&same), S_OK);
    LibSession replaced = sessionOf(lib.driver.p);
    EXPECT_EQ(replaced.lLoggedIn, 0) << "another password text is another login";
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&replaced));
    ASSERT_EQ(lib.driver->SessionLogin(&same), S_OK);
    plat::Variant kept;
    // Takes the session from the driver itself, so its password text is exactly the one the driver
    // holds and the next put_Session finds nothing changed.
    ASSERT_EQ(lib.driver->get_Session(&kept), S_OK);
    ASSERT_EQ(lib.driver->put_Session(&kept), S_OK);
    LibSession after = sessionOf(lib.driver.p);
    EXPECT_EQ(after.lLoggedIn, 1) << "the same login keeps its connection and flags";
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&after));
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&before));
}

// A record of another kind handed over as the session is no session: it is
// not read into the session's place (a larger one would run past it), and
// the login the driver holds stays as it was.
TEST(HoldfastDriver, ARecordOfAnotherKindIsNoSession)
{
    Library lib;
    DmObj* other = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&other, vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd, nullptr), S_OK);
    // Fills 9000 bytes after the header with a visible letter. Had the driver copied the record
    // into its session, the user name checked below would be a run of x.
    std::memset(reinterpret_cast<BYTE*>(other) + sizeof(DmObjHeader), 'x', 9000);
    plat::Variant foreign;
    ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&foreign, other), S_OK);
    vyxdmobj_ObjectAllocFree(&other);
    // The returned code is not checked; what counts is that the session the driver had before is
    // still there, logged in and with the same user.
    lib.driver->put_Session(&foreign);
    LibSession after = sessionOf(lib.driver.p);
    EXPECT_EQ(after.lLoggedIn, 1);
    EXPECT_STREQ(after.holdfast.achUser, kAdmin);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&after));
}

TEST(HoldfastDriver, ASessionHandedToLoginIsCheckedWhateverItsLoggedInFlagSays)
{
    // The server command utilities log the administrator in with a copy of
    // the user's session, logged-in flag and all: the copy's login is the
    // one that counts.
    Library lib;
    lib.setup.users().addUser({"keeper", "Keeper", "", "", "ClientUserEdit"}, "keeper-secret-1");
    // The wrong password comes first, then the right one. Both copies arrive with the logged-in
    // flag at 1, so a driver that believed the flag would accept the first round too.
    for (const char* password : {"not-the-password", "keeper-secret-1"}) {
        LibSession copy = sessionOf(lib.driver.p);
        ASSERT_EQ(copy.lLoggedIn, 1);
        setText(copy.holdfast.achUser, "keeper");
        // Set again in every round to the full size of the field, so the second password is not
        // limited by what the first encryption left in the variable.
        DWORD size = sizeof copy.holdfast.achPassword;
        ASSERT_TRUE(vyxutil_utlStringEncrypt(copy.holdfast.achPassword, &size, password, std::strlen(password),
                                             nullptr, 0));
        plat::Variant v;
        ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&v, reinterpret_cast<DmObj*>(&copy)), S_OK);
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&copy));
        // The login is made in the administrator state, so the session that the driver holds for
        // the user is not replaced by the copy.
        ASSERT_EQ(lib.driver->put_AdminEnabled(VARIANT_TRUE), S_OK);
        const HRESULT hr = lib.driver->SessionLogin(&v);
        LibSession admin = sessionOf(lib.driver.p);
        if (std::strcmp(password, "keeper-secret-1") == 0) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_STREQ(admin.holdfast.achUser, "keeper");
            EXPECT_EQ(admin.lLoggedIn, 1);
        } else {
            EXPECT_LT(hr, 0) << "a wrong password is no login";
            EXPECT_EQ(admin.lLoggedIn, 0);
        }
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&admin));
        // Switches back to the user's state. The next round copies its session from there and
        // asserts that it is logged in, which the administrator state is not after the wrong
        // password.
        ASSERT_EQ(lib.driver->put_AdminEnabled(VARIANT_FALSE), S_OK);
    }
}

namespace {

constexpr const char* kUser = "keeper";
constexpr const char* kUserPassword = "keeper-secret-1";

// The library with a second user, who holds no administrator right, logged
// in on a driver of his own.
struct LibraryWithUser : Library {
    DriverRef userDriver;
    // The base class is built first, so the repository exists and setup is connected when the user
    // is added. The group Admins starts without members and stays so until a test adds one. The
    // user's driver gets no put_Session, so its login does not keep a connection open between
    // calls.
    LibraryWithUser()
    {
        setup.users().addUser({kUser, "Keeper", "", "", "ClientUserEdit"}, kUserPassword);
        setup.users().addGroup({"Admins", "the library's administrators", {}});
        plat::Variant s = sessionFor(repository, kUser, kUserPassword);
        EXPECT_EQ(userDriver->SessionLogin(&s), S_OK);
    }
};

// Takes the driver as an argument, so that the same call can be made for the administrator and for
// the user. Only the result code is returned; the answer in the record and the list are dropped.
HRESULT objectCmdOn(IVyxDmsLibrary* driver, LONG operation, DmObj* object)
{
    Record command(vyxDmObjTypeObjectCmd);
    command.as<::ObjectCmd>()->lOperation = operation;
    plat::Variant c = command.variant();
    plat::Variant objects = listOf({object});
    return driver->ObjectCmd(&c, &objects);
}

HRESULT cfgCmdOn(IVyxDmsLibrary* driver, LONG code, DmObj* object)
{
    Record command(vyxDmObjTypeCfgCmd);
    setWord(command.obj(), kCfgCmdOperation, static_cast<std::uint32_t>(code));
    plat::Variant c = command.variant();
    plat::Variant objects = listOf({object});
    IUnknown* download = nullptr;
    const HRESULT hr = driver->CfgCmd(&c, &objects, &download, nullptr);
    // A command may hand back a download object. The tests using this helper care about the result
    // alone, so the reference is released here.
    if (download)
        download->Release();
    return hr;
}

// A fresh driver handed the user's session as the client keeps it, with one
// field changed by the client.
HRESULT forgedCall(const std::string& repository, const std::function<void(LibSession&)>& forge,
                   const std::function<HRESULT(IVyxDmsLibrary*)>& call)
{
    // The first driver serves to obtain a session as a client would get it after a real login. The
    // changed session goes to a second, fresh driver, which has no login of its own yet and must
    // make one for the command.
    DriverRef login;
    plat::Variant s = sessionFor(repository, kUser, kUserPassword);
    EXPECT_EQ(login->SessionLogin(&s), S_OK);
    LibSession session;
    EXPECT_EQ(vyxdmobj_ObjectCreateFromVariant(reinterpret_cast<DmObj*>(&session), &s), S_OK);
    forge(session);
    plat::Variant forged;
    EXPECT_EQ(vyxdmobj_ObjectWriteToVariant(&forged, reinterpret_cast<DmObj*>(&session)), S_OK);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&session));
    DriverRef driver;
    EXPECT_EQ(driver->put_Session(&forged), S_OK);
    // The rights word is read after the call and not before it, because the driver's own login for
    // that command is what replaces the values the client sent.
    const HRESULT hr = call(driver.p);
    LibSession after = sessionOf(driver.p);
    EXPECT_EQ(after.holdfast.lFullAccess, 0) << "the rights are the repository's";
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&after));
    return hr;
}

}  // namespace

// Who may change what: configuration needs the administrator right; what
// users file themselves (requests, their own preferences) stays open to
// them. Every operation that writes, deletes, replicates or archives.
TEST(HoldfastDriver, ConfigurationChangesNeedTheAdministrator)
{
    // Runs five kinds of object through six operations for two callers, 60 calls in all. The
    // user's round comes before the administrator's, so his configuration changes are refused
    // without the object having been stored first.
    LibraryWithUser lib;
    Library destination;
    struct Kind {
        const char* what;
        LONG kind;
        const char* name;
        bool userFiles;
    } kinds[] = {
        {"library configuration", vyxDmObjTypeLibCfg, "Library Configuration", false},
        {"class", vyxDmObjTypeClassCfg, "Drawing", false},
        {"print request", vyxDmObjTypePrintRequest, "job-1", true},
        {"his own preferences", vyxDmObjTypeClientPrefsCfg, kUser, true},
        {"another user's preferences", vyxDmObjTypeClientPrefsCfg, kAdmin, false},
    };
    struct Operation {
        const char* what;
        std::function<HRESULT(IVyxDmsLibrary*, DmObj*)> run;
    } operations[] = {
        {"ObjectCmd write", [](IVyxDmsLibrary* d, DmObj* o) { return objectCmdOn(d, kObjCmdWrite, o); }},
        {"CfgCmd put", [](IVyxDmsLibrary* d, DmObj* o) { return cfgCmdOn(d, vyxDmCfgCmdPut, o); }},
        {"CfgReplicate",
         [&](IVyxDmsLibrary* d, DmObj* o) {
             // The destination's driver is logged in as an administrator, yet the user's
             // replication of configuration must be refused: the rights of the source driver's
             // user decide.
             Record command(vyxDmObjTypeCfgCmd);
             setWord(command.obj(), kCfgCmdOperation, vyxDmCfgCmdReplicate);
             setWord(command.obj(), kCfgCmdOperation + 12, 1);   // overwrite
             plat::Variant c = command.variant();
             plat::Variant objects = listOf({o});
             return d->CfgReplicate(&c, &objects, destination.driver.p);
         }},
        {"CfgArchive",
         [](IVyxDmsLibrary* d, DmObj* o) {
             Record command(vyxDmObjTypeCfgCmd);
             plat::Variant c = command.variant();
             plat::Variant objects = listOf({o});
             return d->CfgArchive(&c, &objects);
         }},
        {"CfgCmd delete", [](IVyxDmsLibrary* d, DmObj* o) { return cfgCmdOn(d, vyxDmCfgCmdDelete, o); }},
        {"ObjectCmd delete", [](IVyxDmsLibrary* d, DmObj* o) { return objectCmdOn(d, kObjCmdDelete, o); }},
    };
    for (const Kind& k : kinds) {
        for (const bool administrator : {false, true}) {
            IVyxDmsLibrary* driver = administrator ? lib.driver.p : lib.userDriver.p;
            for (const Operation& op : operations) {
                Record object(k.kind, k.name);
                const HRESULT hr = op.run(driver, object.obj());
                const std::string which = std::string(op.what) + " of " + k.what + (administrator ? " by the administrator" : " by a user");
                if (std::string(op.what) == "CfgArchive") {
                    EXPECT_TRUE(FAILED(hr)) << which << ": nothing is archived";
                } else if (administrator || k.userFiles) {
                    // Tests for anything but a refusal, not for success, because an operation may
                    // fail for other reasons, such as the second delete of an object that the
                    // first one removed.
                    EXPECT_NE(hr, E_ACCESSDENIED) << which;
                } else {
                    EXPECT_EQ(hr, E_ACCESSDENIED) << which;
                }
            }
        }
    }
    // What the administrator stored, a user's refused change left alone.
    Record klass(vyxDmObjTypeClassCfg, "Drawing");
    setText(klass.as<ClassCfg>()->achText1008, "the administrator's");
    // Here success is asserted, so there is a known text in the repository before the user tries
    // to overwrite and then delete it. Reading that text back proves that his refused calls
    // changed nothing.
    ASSERT_EQ(objectCmdOn(lib.driver.p, kObjCmdWrite, klass.obj()), S_OK);
    setText(klass.as<ClassCfg>()->achText1008, "the user's");
    EXPECT_EQ(objectCmdOn(lib.userDriver.p, kObjCmdWrite, klass.obj()), E_ACCESSDENIED);
    EXPECT_EQ(objectCmdOn(lib.userDriver.p, kObjCmdDelete, klass.obj()), E_ACCESSDENIED);
    EXPECT_EQ(lib.classText("Drawing"), "the administrator's");
}

// A user who sets a rights field in his own session record gains nothing:
// the driver reads the user, his groups and rights from the repository for
// its own login.
TEST(HoldfastDriver, RightsFieldsOfAHandedOverSessionCountForNothing)
{
    LibraryWithUser lib;
    // [Admin, group Admins] makes the group's members administrators.
    Record link(vyxDmObjTypeCfgLink);
    auto* path = link.as<CfgLink>();
    // A path of two nodes: the administrator entry first, then the group attached to it. The link
    // is stored while the group is still empty, so at this point it gives nobody the right.
    path->lNodeCount = 2;
    path->aNodes[0].objType = vyxDmObjTypeAdminLibCfg;
    setText(path->aNodes[0].achName, "Admin");
    path->aNodes[1].objType = vyxDmObjTypeGroupCfg;
    setText(path->aNodes[1].achName, "Admins");
    ASSERT_EQ(objectCmdOn(lib.driver.p, kObjCmdWrite, link.obj()), S_OK);

    const auto groupsOf = [](LibSession& s, const char* name) {
        // The list that came with the session is freed before the new entry is added, so the
        // client's list holds just the one forged group.
        vyxdmobj_NameListFree(&s.holdfast.groups);
        NameEntry entry{};
        setText(entry.achName, name);
        vyxutil_utlVyxListAdd(&s.holdfast.groups, &entry, sizeof entry);
    };
    struct Field {
        const char* what;
        std::function<void(LibSession&)> forge;
    } fields[] = {
        {"full access", [](LibSession& s) { s.holdfast.lFullAccess = 1; }},
        {"active group", [](LibSession& s) { setText(s.holdfast.achGroup, "Admins"); }},
        {"group list and active group",
         [&](LibSession& s) {
             groupsOf(s, "Admins");
             setText(s.holdfast.achGroup, "Admins");
         }},
        {"every rights word",
         [](LibSession& s) {
             s.holdfast.lFullAccess = 1;
             s.holdfast.lAclOwner = 1;
             s.lLoggedIn = 1;
         }},
    };
    Record klass(vyxDmObjTypeClassCfg, "Drawing");
    setText(klass.as<ClassCfg>()->achText1008, "forged");
    Record library(vyxDmObjTypeLibCfg, "Library Configuration");
    // Each altered session is tried on two ways into the repository, a put through CfgCmd and a
    // write through ObjectCmd, because a check in one of them says nothing about the other.
    for (const Field& f : fields) {
        EXPECT_EQ(forgedCall(lib.repository, f.forge,
                             [&](IVyxDmsLibrary* d) { return cfgCmdOn(d, vyxDmCfgCmdPut, klass.obj()); }),
                  E_ACCESSDENIED)
            << "class configuration through CfgCmd, " << f.what;
        EXPECT_EQ(forgedCall(lib.repository, f.forge,
                             [&](IVyxDmsLibrary* d) { return objectCmdOn(d, kObjCmdWrite, library.obj()); }),
                  E_ACCESSDENIED)
            << "library configuration through ObjectCmd, " << f.what;
    }
    EXPECT_EQ(lib.classText("Drawing"), "");

    // A member of Admins is an administrator by the link, through his own
    // record as the repository gives it.
    lib.setup.users().updateGroup({"Admins", "the library's administrators", {kUser}});
    // The same session change as the "active group" case, which was refused above. The difference
    // is that the repository now lists the user in Admins. forgedCall still expects full access to
    // be 0, so the right comes from the link and not from that field.
    EXPECT_EQ(forgedCall(lib.repository, [](LibSession& s) { setText(s.holdfast.achGroup, "Admins"); },
                         [&](IVyxDmsLibrary* d) { return cfgCmdOn(d, vyxDmCfgCmdPut, klass.obj()); }),
              S_OK);
    EXPECT_EQ(lib.classText("Drawing"), "forged");
}

namespace {

// The stamp the driver gives of the kind's objects ("" for none).
std::string configStamp(IVyxDmsLibrary* driver, LONG kind)
{
    plat::ComRef<IVyxDmsConfigStamp> stamps;
    if (FAILED(driver->QueryInterface(IID_IVyxDmsConfigStamp, stamps.out())) || !stamps.p)
        return "";
    plat::Bstr stamp;
    return stamps.p->GetConfigStamp(kind, stamp.out()) == S_OK ? stamp.utf8() : "";
}

// The class property of the library configuration as a command reads it
// (cache first), or "(failed)".
std::string libraryClassProperty(IVyxDmsLibrary* driver)
{
    Record cfg(vyxDmObjTypeLibCfg, "Library Configuration");
    // Anything but S_OK counts as failed, so an empty class property is told apart from a
    // configuration that could not be read.
    if (vyxcduts_cfgRead(cfg.obj(), driver, 1) != S_OK)
        return "(failed)";
    return cfg.as<LibCfg>()->properties.achClass;
}

std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    // The search moves on by one character after each match, so overlapping matches count too:
    // "aa" occurs twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

}  // namespace

TEST(HoldfastDriver, ConfigurationKeptAcrossCommandsNeverOutlivesAChangeByAnyServer)
{
    const std::string repository = scratchName();
    hf::Connection::createRepository(repository, {kAdmin, kAdminPassword});
    // This server's driver, with its library log on to count what reaches the repository.
    DriverRef driver;
    plat::Variant s = sessionFor(repository, kAdmin, kAdminPassword);
    LibSession logged;
    ASSERT_EQ(vyxdmobj_ObjectCreateFromVariant(reinterpret_cast<DmObj*>(&logged), &s), S_OK);
    // Logging is switched on for this driver alone. The other driver's calls leave no lines in
    // stamps.log, so the count below measures what this one sends.
    logged.lSessionLog = 1;
    setText(logged.achSessionLogFile, "stamps.log");
    plat::VariantClear(&s);
    ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&s, reinterpret_cast<DmObj*>(&logged)), S_OK);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&logged));
    EXPECT_EQ(configStamp(driver.p, vyxDmObjTypeLibCfg), "") << "no stamp before the login";
    ASSERT_EQ(driver->put_Session(&s), S_OK);
    ASSERT_EQ(driver->SessionLogin(&s), S_OK);
    // Another server's driver on the same repository.
    DriverRef other;
    plat::Variant o = sessionFor(repository, kAdmin, kAdminPassword);
    ASSERT_EQ(other->put_Session(&o), S_OK);
    ASSERT_EQ(other->SessionLogin(&o), S_OK);
    // Writes through ObjectCmd, which the count of CfgCmd lines does not include, so the writes do
    // not disturb it. A failed ASSERT inside a lambda leaves the lambda only, and the test then
    // continues.
    const auto writeClassProperty = [&](IVyxDmsLibrary* through, const char* value) {
        Record cfg(vyxDmObjTypeLibCfg, "Library Configuration");
        setText(cfg.as<LibCfg>()->properties.achClass, value);
        Record command(vyxDmObjTypeObjectCmd);
        command.as<::ObjectCmd>()->lOperation = kObjCmdWrite;
        plat::Variant c = command.variant();
        plat::Variant objects = listOf({cfg.obj()});
        ASSERT_EQ(through->ObjectCmd(&c, &objects), S_OK);
    };
    // A configuration read that the kept copy cannot answer goes to the driver as a CfgCmd, so the
    // number of start lines is the number of reads that reached the repository.
    const auto reads = [&] {
        return countOf(readFile(qantest::dataHome() / "log" / "stamps.log"),
                       "CVyxDmLibraryHoldfastMgr::CfgCmd - start");
    };

    writeClassProperty(driver.p, "DocClass");
    // The stamp is kept to be compared twice: the other driver must report the same one now, and
    // this driver must report another one after the next write.
    const std::string first = configStamp(driver.p, vyxDmObjTypeLibCfg);
    ASSERT_NE(first, "");
    EXPECT_EQ(configStamp(other.p, vyxDmObjTypeLibCfg), first) << "one repository, one stamp";
    EXPECT_EQ(configStamp(driver.p, vyxDmObjTypeDocPropDef), "") << "kinds kept elsewhere have none";

    EXPECT_EQ(libraryClassProperty(driver.p), "DocClass");
    EXPECT_EQ(libraryClassProperty(driver.p), "DocClass");
    EXPECT_EQ(reads(), 1u) << "the second command takes what the first read";

    // From here the copy kept after the first read is out of date. The changed stamp makes the
    // next read go to the repository, which brings "Drawings" and raises the count from 1 to 2.
    writeClassProperty(other.p, "Drawings");
    EXPECT_NE(configStamp(driver.p, vyxDmObjTypeLibCfg), first);
    EXPECT_EQ(libraryClassProperty(driver.p), "Drawings") << "another server's change is seen at once";
    EXPECT_EQ(reads(), 2u);

    Record gone(vyxDmObjTypeLibCfg, "Library Configuration");
    Record command(vyxDmObjTypeObjectCmd);
    command.as<::ObjectCmd>()->lOperation = kObjCmdDelete;
    plat::Variant c = command.variant();
    plat::Variant objects = listOf({gone.obj()});
    // The delete also goes through the other driver, so this one learns of it from the repository
    // alone. The read must then fail and not answer with the kept "Drawings".
    ASSERT_EQ(other->ObjectCmd(&c, &objects), S_OK);
    EXPECT_EQ(libraryClassProperty(driver.p), "(failed)") << "nor is a deleted object kept";
}
