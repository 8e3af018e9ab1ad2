// server/commands/tests/support/brixomdriver.cpp — the real Brixom driver on
// a scratch Brixom repository.

#include "server/commands/tests/support/brixomdriver.h"

#include "server/repository/brixom/tests/brxtest.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/encryption.h"
#include "core/util/safestring.h"
#include "platform/com.h"
#include "platform/module.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <string>

namespace cmdtest {

BrixomDriver* BrixomDriver::create(const std::string& library)
{
    const std::string repository = scratchName("brx_");
    // The same administrator name and password are used by addUser and addGroup to log on, so a
    // repository handed to open() needs this account as well.
    brx::CreateSettings settings{kAdminUser, kAdminPassword};
    // The check does not stop the function, which has to return a driver: a failure is recorded
    // and open() is still tried.
    EXPECT_EQ(brx::createRepository(repository, settings), S_OK) << "a scratch Brixom repository";
    return open(repository, library);
}

BrixomDriver* BrixomDriver::open(const std::string& repository, const std::string& library, bool logIn)
{
    // Pinned for the program, as the Holdfast driver is: its modules keep
    // trace logs for the life of the process.
    static const plat::ModuleHandle pinned = [] {
        // This initialiser of a static runs on the first call alone. All three servers are
        // registered before QanLibP is loaded, and later drivers reuse the same handle.
        qantest::registerComServer("QanTrans");
        qantest::registerComServer("brixom");
        qantest::registerComServer("QanLibP");
        return plat::loadModule("QanLibP");
    }();
    // Checked on each call, so after a failed load every test that opens a driver reports it, not
    // just the first.
    EXPECT_TRUE(pinned) << plat::moduleErrorText();
    auto* driver = new BrixomDriver(library, repository);
    // Called on the finished object, because a virtual function such as loginSession would not
    // reach this class's override from the RealDriver constructor.
    driver->make(CLSID_VyxDmsLibraryBrixom, logIn);
    return driver;
}

// Takes the library first and the repository second, the reverse of open(). Both are strings, so
// swapped arguments would still compile.
BrixomDriver::BrixomDriver(std::string library, std::string repository)
    : RealDriver(std::move(library), std::move(repository))
{
}

void BrixomDriver::addUser(const std::string& user, const std::string& password)
{
    // Uses a logon of its own, separate from the driver's session. The ASSERT below leaves the
    // function if it fails, before admin is used.
    brxtest::Logon admin = brxtest::logon(repository_, kAdminUser, kAdminPassword);
    ASSERT_EQ(admin.result, S_OK);
    plat::IDispatch* made = nullptr;
    ASSERT_EQ(admin->CreateObject(brx::kTypeUser, brxtest::text(user), brxtest::missing(), &made), S_OK);
    plat::ComRef<brx::IBrxUser> u;
    u.p = brxtest::as<brx::IBrxUser>(made, brx::IID_IBrxUser);
    BSTR p = brxtest::bstr(password);
    // An EXPECT, so that a refused password still reaches the line that frees the string.
    EXPECT_EQ(u->SetPassword(p), S_OK);
    plat::SysFreeString(p);
    EXPECT_EQ(u->Save(), S_OK);
}

void BrixomDriver::addGroup(const std::string& group)
{
    brxtest::Logon admin = brxtest::logon(repository_, kAdminUser, kAdminPassword);
    ASSERT_EQ(admin.result, S_OK);
    plat::ComRef<plat::IDispatch> made;
    EXPECT_EQ(admin->CreateObject(brx::kTypeGroup, brxtest::text(group), brxtest::missing(), &made.p), S_OK) << group;
}

void BrixomDriver::allowAdministratorConnection()
{
    DmObj* object = nullptr;
    // An ASSERT, because everything after it writes through the pointer.
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeBrixomDS, vyxDmObjTypeLibCfg, nullptr), S_OK);
    auto* cfg = reinterpret_cast<LibCfg*>(object);
    putText(cfg->hdr.achName, "Library Configuration");
    cfg->dwAdminLoginOptions = 1;
    putText(cfg->achAdminUserId, kAdminUser);
    // Starts as the capacity of the password field and is passed by address to the encryption,
    // whose output goes straight into the record.
    DWORD size = sizeof cfg->achAdminPassword;
    const std::string password = kAdminPassword;
    EXPECT_TRUE(vyxutil_utlStringEncrypt(cfg->achAdminPassword, &size, password.data(),
                                         static_cast<DWORD>(password.size()), nullptr, 0));
    EXPECT_EQ(writeObject(object), S_OK) << "the library configuration";
    vyxdmobj_ObjectAllocFree(&object);
}

DocId BrixomDriver::addDocument()
{
    DocId id{};
    DmObj* object = nullptr;
    EXPECT_EQ(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeBrixomDS, vyxDmObjTypeDocCmd, nullptr), S_OK);
    if (!object)
        return id;
    // The leading :: is needed: inside this class, plain DocCmd is the driver's method called
    // below, not the record type.
    auto* add = reinterpret_cast<::DocCmd*>(object);
    add->docCmd = vyxDmDocCmdAdd;
    plat::Variant command, second;
    EXPECT_EQ(vyxdmobj_ObjectWriteToVariant(&command, object), S_OK);
    EXPECT_EQ(DocCmd(&command, &second), S_OK) << "a document added";
    // The driver's answer is in the variant, so the record's old contents are freed and it is
    // filled again from there. The record itself stays allocated, which keeps the add pointer
    // valid.
    vyxdmobj_ObjectFree(object);
    // If the answer cannot be read, the id returned is the zeroed one from the start.
    if (SUCCEEDED(vyxdmobj_ObjectCreateFromVariant(object, &command)))
        id = add->docId;
    vyxdmobj_ObjectAllocFree(&object);
    return id;
}

// The session a client of a type-2 library logs in with: library,
// repository, user and password.
HRESULT BrixomDriver::loginSession(VARIANT* v, const std::string& user, const std::string& password)
{
    LibSession s;
    vyxdmobj_ObjectInitialize(asDmObj(&s), vyxLibTypeBrixomDS, vyxDmObjTypeSession, nullptr);
    putText(s.hdr.achName, library_);
    putText(s.brixom.achSystemAndMachine, repository_);
    putText(s.brixom.achLibrarySystem, repository_);
    putText(s.brixom.achUser, user);
    // The password is not put into the session like the other fields; writeLoginSession gets it
    // together with the field meant for it and that field's size.
    return writeLoginSession(v, &s, s.brixom.achPassword, sizeof s.brixom.achPassword, password);
}

} // namespace cmdtest
