// server/drivers/libp/tests/libpsoap_test.cpp — a type-2 library reached the
// way a client reaches it: the library manager logs in through the SOAP
// client driver, the library service on loopback runs the real Brixom driver
// on a repository on disk, and one document lives its whole life through
// that wire.

#include "server/drivers/libp/tests/brixomlife.h"
#include "server/repository/brixom/tests/brxtest.h"
#include "server/soap/soapservices.h"

#include "core/objects/session/clientlib.h"
#include "core/util/encryption.h"
#include "core/objects/session/session.h"
#include "library/libmg.h"
#include "platform/com.h"
#include "platform/soap/soap.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

using namespace brxtest;

namespace {

constexpr const char* kLibrary = "Brixom Library";

class BrixomOverSoap : public Repository {
protected:
    void startService()
    {
        for (const char* module : {"QanTrans", "QanLibP", "QanPlatformSoap", "QanLbSpC", "QanLbSpS"})
            qantest::registerComServer(module);
        ASSERT_EQ(listener.addService(
                      qansoap::libraryServiceRegistration(std::string(QAN_SOURCE_DIR) + "/resources/soap")),
                  S_OK);
        ASSERT_EQ(listener.start(), S_OK);
    }
    void TearDown() override { listener.stop(); }

    plat::soap::SoapListener listener{plat::soap::SoapListenerOptions{}};
};

// A client's library list holding the type-2 library on the listener, with
// the user's login.
struct ClientLibrary {
    utlVyxList libraries{};
    ClientLib* lib = nullptr;
    ClientLibrary(const std::string& system, const std::string& url, const char* user, const char* password)
    {
        auto record = std::make_unique<ClientLib>();
        std::memset(static_cast<void*>(record.get()), 0, sizeof *record);
        LibSession& s = record->login;
        vyxdmobj_ObjectInitialize(asDmObj(&s), vyxLibTypeBrixomDS, vyxDmObjTypeSession, nullptr);
        brixomlife::setText(s.hdr.achName, kLibrary);
        brixomlife::setText(s.achSOAPServerURL, url);
        brixomlife::setText(s.brixom.achSystemAndMachine, system);
        brixomlife::setText(s.brixom.achLibrarySystem, system);
        EXPECT_EQ(vyxdmobj_SessionSetUserGroupPassword(&s, user, nullptr, password, 0), S_OK);
        vyxdmobj_ObjectCopy(asDmObj(&record->session), asDmObj(&s));
        vyxdmobj_ClientLibListAddLib(&libraries, record.get());
        vyxdmobj_ClientLibFree(record.get());
        EXPECT_EQ(vyxlibmg_libraryListGetLibByName(&lib, &libraries, kLibrary), S_OK);
    }
    ~ClientLibrary()
    {
        if (lib && lib->session.lLoggedIn == 1)
            vyxlibmg_libraryLogout(lib);
        vyxdmobj_ClientLibListFree(&libraries);
    }
    IVyxDmsLibrary* driver()
    {
        EXPECT_EQ(vyxlibmg_libraryObjectActivate(lib, 0, {}), S_OK);
        return lib->pIVyxDmsLibrary.get();
    }
};

}  // namespace

TEST_F(BrixomOverSoap, ADocumentLivesAndDiesThroughTheLibraryService)
{
    ASSERT_NO_FATAL_FAILURE(startService());

    // The client's library list holds one type-2 library on this server.
    auto record = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(record.get()), 0, sizeof *record);
    LibSession& s = record->login;
    vyxdmobj_ObjectInitialize(asDmObj(&s), vyxLibTypeBrixomDS, vyxDmObjTypeSession, nullptr);
    brixomlife::setText(s.hdr.achName, kLibrary);
    brixomlife::setText(s.achSOAPServerURL, listener.baseUrl());
    brixomlife::setText(s.brixom.achSystemAndMachine, name);
    brixomlife::setText(s.brixom.achLibrarySystem, name);
    ASSERT_EQ(vyxdmobj_SessionSetUserGroupPassword(&s, kAdmin, nullptr, kAdminPassword, 0), S_OK);
    vyxdmobj_ObjectCopy(asDmObj(&record->session), asDmObj(&s));
    utlVyxList libraries{};
    vyxdmobj_ClientLibListAddLib(&libraries, record.get());
    vyxdmobj_ClientLibFree(record.get());
    ClientLib* lib = nullptr;
    ASSERT_EQ(vyxlibmg_libraryListGetLibByName(&lib, &libraries, kLibrary), S_OK);
    EXPECT_EQ(lib->login.hdr.libType, vyxLibTypeBrixomDS);

    ASSERT_EQ(vyxlibmg_libraryLogin(lib, 0, {}), S_OK);
    EXPECT_EQ(lib->session.lLoggedIn, 1);
    ASSERT_EQ(vyxlibmg_libraryObjectActivate(lib, 0, {}), S_OK);
    IVyxDmsLibrary* driver = lib->pIVyxDmsLibrary.get();
    ASSERT_NE(driver, nullptr);
    LONG type = 0;
    EXPECT_EQ(driver->get_LibraryType(&type), S_OK);
    EXPECT_EQ(type, vyxLibTypeBrixomDS);

    brixomlife::documentLife(driver);

    EXPECT_EQ(vyxlibmg_libraryLogout(lib), S_OK);
    EXPECT_EQ(lib->session.lLoggedIn, 0);
    vyxdmobj_ClientLibListFree(&libraries);
}

// The library configuration keeps the login that the server's commands take
// as the administrator, its password encrypted with the installation's key,
// which every client holds: over the library service a user who is no
// administrator of the library reads it without the password, an
// administrator (one the server's settings name) whole, and a configuration
// an administrator writes back with the password empty keeps the stored one.
TEST_F(BrixomOverSoap, TheServiceLoginsPasswordReachesTheAdministratorAlone)
{
    addUser("clerk", "clerk-secret");
    brixomlife::writeFile(qantest::dataHome() / "QanServer.ini",
                          "[Library Server]\r\nAdministratorAccounts=" + std::string(kAdmin) + "\r\n");
    ASSERT_NO_FATAL_FAILURE(startService());
    char encrypted[145] = {};
    DWORD size = sizeof encrypted;
    ASSERT_TRUE(vyxutil_utlStringEncrypt(encrypted, &size, kAdminPassword,
                                         static_cast<DWORD>(std::strlen(kAdminPassword)), nullptr, 0));
    ClientLibrary administrator(name, listener.baseUrl(), kAdmin, kAdminPassword);
    ClientLibrary clerk(name, listener.baseUrl(), "clerk", "clerk-secret");
    ASSERT_EQ(vyxlibmg_libraryLogin(administrator.lib, 0, {}), S_OK);
    ASSERT_EQ(vyxlibmg_libraryLogin(clerk.lib, 0, {}), S_OK);

    using Login = std::pair<std::string, std::string>;   // the service login's name and password
    const auto write = [](IVyxDmsLibrary* driver, const Login& login) {
        brixomlife::Rec cfg(vyxDmObjTypeLibCfg, "Library Configuration");
        brixomlife::setText(cfg.as<LibCfg>()->achAdminUserId, login.first.c_str());
        brixomlife::setText(cfg.as<LibCfg>()->achAdminPassword, login.second.c_str());
        return brixomlife::objectCmd(driver, 1, cfg.obj());
    };
    const auto read = [](IVyxDmsLibrary* driver) {
        brixomlife::Rec cfg(vyxDmObjTypeLibCfg, "Library Configuration");
        EXPECT_EQ(brixomlife::objectCmd(driver, 2, cfg.obj()), S_OK);
        return Login{cfg.as<LibCfg>()->achAdminUserId, cfg.as<LibCfg>()->achAdminPassword};
    };
    const Login whole{kAdmin, encrypted}, withoutPassword{kAdmin, ""};
    ASSERT_EQ(write(administrator.driver(), whole), S_OK);
    EXPECT_EQ(read(clerk.driver()), withoutPassword);
    EXPECT_EQ(read(administrator.driver()), whole);

    ASSERT_EQ(write(administrator.driver(), withoutPassword), S_OK);
    EXPECT_EQ(read(administrator.driver()), whole);
    EXPECT_EQ(read(clerk.driver()), withoutPassword);
}
