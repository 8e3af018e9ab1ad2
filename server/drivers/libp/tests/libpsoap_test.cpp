// server/drivers/libp/tests/libpsoap_test.cpp — a type-2 library reached the
// way a client reaches it: the library manager logs in through the SOAP
// client driver, the library service on loopback runs the real Brixom driver
// on a repository on disk, and one document lives its whole life through
// that wire.

#include "server/drivers/libp/tests/brixomlife.h"
#include "server/repository/brixom/tests/brxtest.h"
#include "server/soap/soapservices.h"

#include "core/objects/session/clientlib.h"
#include "core/objects/session/session.h"
#include "library/libmg.h"
#include "platform/com.h"
#include "platform/soap/soap.h"

#include <memory>

using namespace brxtest;

namespace {

constexpr const char* kLibrary = "Brixom Library";

class BrixomOverSoap : public Repository {};

}  // namespace

TEST_F(BrixomOverSoap, ADocumentLivesAndDiesThroughTheLibraryService)
{
    for (const char* module : {"QanTrans", "QanLibP", "QanPlatformSoap", "QanLbSpC", "QanLbSpS"})
        qantest::registerComServer(module);
    plat::soap::SoapListener listener{plat::soap::SoapListenerOptions{}};
    ASSERT_EQ(listener.addService(qansoap::libraryServiceRegistration(std::string(QAN_SOURCE_DIR) + "/resources/soap")),
              S_OK);
    ASSERT_EQ(listener.start(), S_OK);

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
    listener.stop();
}
