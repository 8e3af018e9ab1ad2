// server/commands/tests/support/velcordriver.cpp — the real document-library
// driver on a scratch groupware server.

#include "server/commands/tests/support/velcordriver.h"

#include "server/repository/velcor/library.h"
#include "server/repository/velcor/setup.h"

#include "core/objects/commands/dmcmd.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/encryption.h"
#include "core/util/fileini.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "platform/com.h"
#include "platform/module.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cmdtest {

namespace {

// The product databases' base name of the scratch libraries.
constexpr const char* kBaseName = "Eng";

} // namespace

// The library, the person and the administrator setting must all be in place before open() is
// called, because open() logs kAdminUser in. The inner block ends the Server object first, so
// open() starts its own on the same name. A setting that cannot be written is recorded as a test
// failure, but the login is still tried.
VelcorDriver* VelcorDriver::create(const std::string& library)
{
    const std::string server = scratchName("vlc_");
    {
        velcor::Server s(server);
        velcor::LibrarySetup setup;
        setup.baseName = kBaseName;
        velcor::createTypeOneLibrary(s, setup);
        velcor::addPerson(s, {personName(kAdminUser)}, kAdminUser, kAdminPassword);
    }
    // A document library has no administrators of its own: the library
    // server's setting names them.
    const std::string settings = plat::dataHome() + "/QanServer.ini";
    EXPECT_EQ(vyxutil_filePutIniFileSetting(personName(kAdminUser).c_str(), "Library Server", "AdministratorAccounts",
                                            settings.c_str()),
              S_OK);
    return open(server, library);
}

VelcorDriver* VelcorDriver::open(const std::string& server, const std::string& library, bool logIn)
{
    // Pinned for the program, as the other drivers are; the store too, which
    // the driver's object layer reaches through the COM stand-in and which
    // keeps thread-local data that must not go while the program runs.
    static const plat::ModuleHandle pinned = [] {
        // Initialises a function-local static, so the classes are registered and the module loaded
        // once per process, at the first open(); later calls reuse the handle.
        qantest::registerComServer("QanTrans");
        qantest::registerComServer("velcorstore");
        qantest::registerComServer("QanLibD");
        return plat::loadModule("QanLibD");
    }();
    static const plat::ModuleHandle store = plat::loadModule("velcorstore");
    EXPECT_TRUE(pinned) << plat::moduleErrorText();
    EXPECT_TRUE(store) << plat::moduleErrorText();
    auto* driver = new VelcorDriver(library, server);
    {
        // The library is there already; this only reads its layout.
        velcor::Server s(server);
        velcor::LibrarySetup setup;
        setup.baseName = kBaseName;
        // addDocument() files into this binder. The base name must be the one create() used, so
        // that the existing library is found.
        driver->binderId_ = velcor::createTypeOneLibrary(s, setup).binder.id;
    }
    // Called on the finished object, so a virtual call from it to loginSession() reaches this
    // class's override; from the base constructor it would not.
    driver->make(CLSID_VyxDmsLibraryVelcorDoc, logIn);
    return driver;
}

// The server's name becomes the base class's repository name, so repository_ below is what
// velcor::Server is opened with.
VelcorDriver::VelcorDriver(std::string library, std::string server)
    : RealDriver(std::move(library), std::move(server))
{
}

// For example, "admin" gives "CN=admin/O=Scratch". The address book entry, the administrator
// setting and the direct library access must all use this same form.
std::string VelcorDriver::personName(const std::string& user) { return "CN=" + user + "/O=Scratch"; }

void VelcorDriver::addUser(const std::string& user, const std::string& password)
{
    // Written straight to the server, not through the driver, under both the hierarchical and the
    // plain name. The administrator setting is left as it is.
    velcor::Server s(repository_);
    velcor::addPerson(s, {personName(user)}, user, password);
}

DocId VelcorDriver::addDocument(const std::string& path, const std::string& title)
{
    DocId id{};
    // The vector owns the zeroed memory of the record, so the record is later released with
    // vyxdmobj_ObjectFree and not with an AllocFree call, as `back` is.
    std::vector<BYTE> bytes(sizeof(::DocCmd));
    auto* add = reinterpret_cast<::DocCmd*>(bytes.data());
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(add), vyxLibTypeVelcorDoc, vyxDmObjTypeDocCmd, nullptr);
    add->docCmd = vyxDmDocCmdAdd;
    putText(add->achFullFileSpec, path);
    // A path "/tmp/a/plan.txt" gives the file name "plan.txt" and the working folder "/tmp/a".
    const std::string name = std::filesystem::path(path).filename().string();
    putText(add->achFileName, name);
    if (!path.empty())
        putText(add->achWorkingFolder, std::filesystem::path(path).parent_path().string());
    // The profile block, freed with the command.
    DmObj* profile = nullptr;
    EXPECT_EQ(vyxutil_utlMemAlloc(reinterpret_cast<void**>(&profile), 1, 1, sizeof(DocProfile)), S_OK);
    vyxdmobj_ObjectInitialize(profile, vyxLibTypeVelcorDoc, vyxDmObjTypeDocProfile, nullptr);
    for (const auto& [attribute, value] : {std::pair<const char*, std::string>{"BinderId", binderId_}, {"Title", title}}) {
        ProfileAttr a{};
        putText(a.achName, attribute);
        a.lValueSize = 257;
        a.dwFlags = kProfileAttrApply;
        vyxdmobj_ProfileAttrAllocAndAssignString(&a.pchValue, 256, value.c_str());
        vyxdmobj_ProfileAttrListAddAttr(&reinterpret_cast<DocProfileVelcor*>(profile)->attributes, &a);
    }
    // From here the command owns the profile, which must be attached before the command is written
    // to the variant.
    add->pProfile = plat::Slot<DmObj>::adopt(profile);
    plat::Variant command, second;
    EXPECT_EQ(vyxdmobj_ObjectWriteToVariant(&command, reinterpret_cast<DmObj*>(add)), S_OK);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(add));
    // Inside the class the plain name DocCmd means the driver method, hence ::DocCmd for the
    // record. The record is already freed, so the call works from the variant alone.
    EXPECT_EQ(DocCmd(&command, &second), S_OK) << "add of " << path;
    DmObj* back = nullptr;
    // The new id is read from the command variant, not from `second`. If no record can be read
    // back, the id stays zeroed.
    if (SUCCEEDED(vyxdmobj_DocCmdAllocCreateFromVariant(&back, &command)) && back)
        id = reinterpret_cast<::DocCmd*>(back)->docId;
    vyxdmobj_DocCmdAllocFree(&back);
    return id;
}

bool VelcorDriver::isCheckedOut(const std::string& itemId)
{
    try {
        velcor::Server s(repository_);
        velcor::Library library(s, personName(kAdminUser));
        for (const velcor::LibraryDocument& d : library.checkedOutDocuments())
            if (d.id() == itemId)
                return true;
    } catch (const std::exception& e) {
        // An error also ends in false, but marks the test as failed, so it cannot pass for "not
        // checked out".
        ADD_FAILURE() << "checked-out documents: " << e.what();
    }
    return false;
}

bool VelcorDriver::holdsDocument(const std::string& itemId)
{
    try {
        velcor::Server s(repository_);
        velcor::Library library(s, personName(kAdminUser));
        // The opened document is dropped; only whether open() throws matters.
        library.open(itemId, std::nullopt);
        return true;
    } catch (const std::exception&) {
        return false;   // the library knows no such document
    }
}

// The session a client of a type-1 library logs in with: library, server,
// base name, user and password.
HRESULT VelcorDriver::loginSession(VARIANT* v, const std::string& user, const std::string& password)
{
    LibSession s;
    vyxdmobj_ObjectInitialize(asDmObj(&s), vyxLibTypeVelcorDoc, vyxDmObjTypeSession, nullptr);
    putText(s.hdr.achName, library_);
    putText(s.velcorDoc.achUser, user);
    putText(s.velcorDoc.achLibraryMachine, repository_);
    putText(s.velcorDoc.achLibrarySystem, kBaseName);
    // The password field lies inside `s`, which writeLoginSession() frees, so `s` must not be used
    // afterwards.
    return writeLoginSession(v, &s, s.velcorDoc.achPassword, sizeof s.velcorDoc.achPassword, password);
}

} // namespace cmdtest
