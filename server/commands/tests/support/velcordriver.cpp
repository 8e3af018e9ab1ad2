// server/commands/tests/support/velcordriver.cpp — the real document-library
// driver on a scratch groupware server.

#include "server/commands/tests/support/velcordriver.h"

#include "server/repository/velcor/setup.h"

#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/encryption.h"
#include "core/util/fileini.h"
#include "core/util/safestring.h"
#include "platform/com.h"
#include "platform/module.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <string>

namespace cmdtest {

namespace {

// The product databases' base name of the scratch libraries.
constexpr const char* kBaseName = "Eng";

} // namespace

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
        qantest::registerComServer("QanTrans");
        qantest::registerComServer("velcorstore");
        qantest::registerComServer("QanLibD");
        return plat::loadModule("QanLibD");
    }();
    static const plat::ModuleHandle store = plat::loadModule("velcorstore");
    EXPECT_TRUE(pinned) << plat::moduleErrorText();
    EXPECT_TRUE(store) << plat::moduleErrorText();
    auto* driver = new VelcorDriver(library, server);
    driver->make(CLSID_VyxDmsLibraryVelcorDoc, logIn);
    return driver;
}

VelcorDriver::VelcorDriver(std::string library, std::string server)
    : RealDriver(std::move(library), std::move(server))
{
}

std::string VelcorDriver::personName(const std::string& user) { return "CN=" + user + "/O=Scratch"; }

void VelcorDriver::addUser(const std::string& user, const std::string& password)
{
    velcor::Server s(repository_);
    velcor::addPerson(s, {personName(user)}, user, password);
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
    return writeLoginSession(v, &s, s.velcorDoc.achPassword, sizeof s.velcorDoc.achPassword, password);
}

} // namespace cmdtest
