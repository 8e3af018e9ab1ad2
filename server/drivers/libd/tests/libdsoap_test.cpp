// server/drivers/libd/tests/libdsoap_test.cpp — a type-1 library reached the
// way a client reaches it: the library manager logs in through the SOAP
// client driver, the library service on loopback runs the real
// document-library driver on a groupware server on disk.

#include "interfaces/vyxdms.h"
#include "server/repository/velcor/setup.h"
#include "server/soap/soapservices.h"

#include "core/objects/commands/dmcmd.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/clientlib.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/encryption.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "library/libmg.h"
#include "platform/com.h"
#include "platform/soap/soap.h"
#include "server/drivers/libd/tests/velcorprofile.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The client's own name for the library, used to find it in the list. The library's name on the
// groupware server is "Eng" and is set separately.
constexpr const char* kLibrary = "Velcor Library";
constexpr const char* kUser = "alee";
constexpr const char* kPassword = "web-secret-1";

using drvtest::setText;

std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A library list of one type-1 library on the groupware server, reached
// through the library service at url, logging in as kUser.
utlVyxList libraryListFor(const std::string& url, const std::string& server, const char* user = kUser,
                          const char* password = kPassword)
{
    // The record is only a template: it is gone when the function returns, while the list lives on
    // with its own entry.
    auto record = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(record.get()), 0, sizeof *record);
    // A reference into the record, so that everything set through s lands directly in its login
    // part.
    LibSession& s = record->login;
    vyxdmobj_ObjectInitialize(asDmObj(&s), vyxLibTypeVelcorDoc, vyxDmObjTypeSession, nullptr);
    setText(s.hdr.achName, kLibrary);
    setText(s.achSOAPServerURL, url);
    // Two addresses are in play: the URL leads the client to the library service, and the machine
    // name tells the driver behind it which groupware server to open.
    setText(s.velcorDoc.achLibraryMachine, server);
    setText(s.velcorDoc.achLibrarySystem, "Eng");
    vyxdmobj_SessionSetUserGroupPassword(&s, user, nullptr, password, 0);
    setText(s.velcorDoc.achUser, user);   // the driver logs in with the user the client configured
    // The working session starts as a copy of the login, so this has to follow every field set
    // above; a later change would be missing from it.
    vyxdmobj_ObjectCopy(asDmObj(&record->session), asDmObj(&s));
    utlVyxList list{};
    vyxdmobj_ClientLibListAddLib(&list, record.get());
    // Frees what the record holds; the memory of the record itself goes with the unique_ptr.
    vyxdmobj_ClientLibFree(record.get());
    return list;
}

}  // namespace

TEST(VelcorDocOverSoap, LoginAddAndCheckOutThroughTheLibraryService)
{
    // Client and service run in this one process, so the modules of both sides are registered
    // here, before anything creates an object from them.
    for (const char* module : {"QanTrans", "velcorstore", "QanLibD", "QanPlatformSoap", "QanLbSpC", "QanLbSpS"})
        qantest::registerComServer(module);
    const std::string server = "soap_groupware";
    velcor::LibraryLayout layout;
    {
        // The set-up's Server object ends with this block, before the service starts. From then on
        // the test reaches the library only through the client.
        velcor::Server s(server);
        layout = velcor::createTypeOneLibrary(s, {});
        velcor::addPerson(s, {"CN=Ann Lee/O=Acme", "Ann Lee/Acme"}, kUser, kPassword);
    }
    plat::soap::SoapListener listener{plat::soap::SoapListenerOptions{}};
    ASSERT_EQ(listener.addService(qansoap::libraryServiceRegistration(std::string(QAN_SOURCE_DIR) + "/resources/soap")),
              S_OK);
    ASSERT_EQ(listener.start(), S_OK);

    // The URL is asked for once the listener has started.
    utlVyxList list = libraryListFor(listener.baseUrl(), server);
    ClientLib* lib = nullptr;
    // lib points to the entry inside list and is never freed on its own, so the list has to
    // outlive every use of it.
    ASSERT_EQ(vyxlibmg_libraryListGetLibByName(&lib, &list, kLibrary), S_OK);

    ASSERT_EQ(vyxlibmg_libraryLogin(lib, 0, {}), S_OK);
    // The outcome of a login is read from lib->session; the full name there shows that the
    // server's answer made its way back to the client.
    EXPECT_EQ(lib->session.lLoggedIn, 1);
    EXPECT_STREQ(lib->session.velcorDoc.achLibraryUser, "CN=Ann Lee/O=Acme");
    ASSERT_EQ(vyxlibmg_libraryObjectActivate(lib, 0, {}), S_OK);
    // Activation supplies the driver interface. The pointer is borrowed from lib: the test does
    // not release it and must not use it once the list is freed.
    IVyxDmsLibrary* driver = lib->pIVyxDmsLibrary.get();
    ASSERT_NE(driver, nullptr);
    LONG type = 0;
    EXPECT_EQ(driver->get_LibraryType(&type), S_OK);
    EXPECT_EQ(type, vyxLibTypeVelcorDoc);

    // The content paths of document commands are the server's own: this
    // server is this machine.
    const fs::path in = qantest::freshFolder("in");
    std::ofstream(in / "spec.txt") << "over the wire";
    // An add gives the file and a profile and leaves the id open; the checkout below does the
    // reverse, giving an id and a working folder.
    plat::Variant add = drvtest::velcorDocCmd(vyxDmDocCmdAdd, "", (in / "spec.txt").string(), "",
                                      {{"BinderId", layout.binder.id}, {"Title", "Spec"}});
    plat::Variant results;
    ASSERT_EQ(driver->DocCmd(&add, &results), S_OK);
    // The id is taken from the command that was sent, so this also checks that the service returns
    // the rewritten command and not just a result code.
    const std::string id = drvtest::velcorDocIdOf(add);
    ASSERT_EQ(id.size(), 64u);

    const fs::path work = qantest::freshFolder("work");
    plat::Variant out = drvtest::velcorDocCmd(vyxDmDocCmdCheckout, id, "", work.string(), {});
    ASSERT_EQ(driver->DocCmd(&out, &results), S_OK);
    EXPECT_EQ(readAll(work / "spec.txt"), "over the wire");

    // The order matters: the logout still needs the running service and the entry in the list, so
    // the list is freed after it and the listener stops last.
    EXPECT_EQ(vyxlibmg_libraryLogout(lib), S_OK);
    vyxdmobj_ClientLibListFree(&list);
    listener.stop();
}

// A login is refused for a groupware server nobody set up, and the refusal
// leaves nothing behind: no server folder, database or attachment folder is
// made for the name a caller sent, be it a new name or a folder of the data
// home that holds no groupware server.
TEST(VelcorDocOverSoap, ALoginNamingNoServerIsRefusedAndMakesNone)
{
    for (const char* module : {"QanTrans", "velcorstore", "QanLibD", "QanPlatformSoap", "QanLbSpC", "QanLbSpS"})
        qantest::registerComServer(module);
    plat::soap::SoapListener listener{plat::soap::SoapListenerOptions{}};
    ASSERT_EQ(listener.addService(qansoap::libraryServiceRegistration(std::string(QAN_SOURCE_DIR) + "/resources/soap")),
              S_OK);
    ASSERT_EQ(listener.start(), S_OK);
    // folderOf only works out the path, so this folder has to be made by hand. It stands for a
    // place that exists in the data home but holds no groupware server.
    const fs::path other = velcor::Server::folderOf("soap_not_groupware");
    fs::create_directories(other);
    std::ofstream(other / "settings.ini") << "kept as it is\n";

    // The first name has no folder at all, the second has one with a foreign file in it. A check
    // that merely asked whether the folder exists would let the second through.
    for (const std::string server : {"soap_never_set_up", "soap_not_groupware"}) {
        utlVyxList list = libraryListFor(listener.baseUrl(), server);
        ClientLib* lib = nullptr;
        ASSERT_EQ(vyxlibmg_libraryListGetLibByName(&lib, &list, kLibrary), S_OK);

        // Only failure is asked for, not a particular code. As no login succeeds, each turn just
        // frees its list without a logout.
        EXPECT_TRUE(FAILED(vyxlibmg_libraryLogin(lib, 0, {}))) << server;
        EXPECT_EQ(lib->session.lLoggedIn, 0) << server;
        vyxdmobj_ClientLibListFree(&list);
    }
    EXPECT_FALSE(fs::exists(velcor::Server::folderOf("soap_never_set_up")));
    std::vector<std::string> kept;
    // Whatever a login had created here would appear as a further name beside settings.ini and
    // break the comparison.
    for (const auto& entry : fs::directory_iterator(other))
        kept.push_back(entry.path().filename().string());
    EXPECT_EQ(kept, std::vector<std::string>{"settings.ini"});
    listener.stop();
}

// A user's password change over the wire changes his own password, whoever
// the command names: naming another user with that user's password (which
// he may have guessed, the change answering at once where a login waits its
// turn) changes no one's, and the other still logs in with his own.
TEST(VelcorDocOverSoap, APasswordChangeNamingAnotherUserChangesOnlyTheCallersOwn)
{
    for (const char* module : {"QanTrans", "velcorstore", "QanLibD", "QanPlatformSoap", "QanLbSpC", "QanLbSpS"})
        qantest::registerComServer(module);
    constexpr const char* kOther = "bsmith";
    constexpr const char* kOtherPassword = "web-secret-2";
    const std::string server = "soap_passwords";
    {
        velcor::Server s(server);
        velcor::createTypeOneLibrary(s, {});
        velcor::addPerson(s, {"CN=Ann Lee/O=Acme", "Ann Lee/Acme"}, kUser, kPassword);
        velcor::addPerson(s, {"CN=Bo Smith/O=Acme", "Bo Smith/Acme"}, kOther, kOtherPassword);
    }
    plat::soap::SoapListener listener{plat::soap::SoapListenerOptions{}};
    ASSERT_EQ(listener.addService(qansoap::libraryServiceRegistration(std::string(QAN_SOURCE_DIR) + "/resources/soap")),
              S_OK);
    ASSERT_EQ(listener.start(), S_OK);
    // Tries a complete login with a client list of its own, so the answer depends on the passwords
    // the server holds at that moment and not on the session opened below. A successful try is
    // logged out again at once.
    const auto logsIn = [&](const char* user, const char* password) {
        utlVyxList list = libraryListFor(listener.baseUrl(), server, user, password);
        ClientLib* lib = nullptr;
        EXPECT_EQ(vyxlibmg_libraryListGetLibByName(&lib, &list, kLibrary), S_OK);
        // A failed EXPECT does not stop the lambda, so lib is checked before use.
        const bool in = lib && SUCCEEDED(vyxlibmg_libraryLogin(lib, 0, {}));
        if (in)
            vyxlibmg_libraryLogout(lib);
        vyxdmobj_ClientLibListFree(&list);
        return in;
    };

    utlVyxList list = libraryListFor(listener.baseUrl(), server);
    ClientLib* lib = nullptr;
    ASSERT_EQ(vyxlibmg_libraryListGetLibByName(&lib, &list, kLibrary), S_OK);
    // This session stays open as the caller for all the changes below, whichever user they name.
    ASSERT_EQ(vyxlibmg_libraryLogin(lib, 0, {}), S_OK);
    ASSERT_EQ(vyxlibmg_libraryObjectActivate(lib, 0, {}), S_OK);
    IVyxDmsLibrary* driver = lib->pIVyxDmsLibrary.get();
    ASSERT_NE(driver, nullptr);
    // Sends one password change through the caller's session: the user named in it, the old
    // password as proof, and the new one.
    const auto change = [&](const char* named, const char* oldPassword, const char* newPassword) {
        DmObj* object = nullptr;
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeVelcorDoc, vyxDmObjTypeDocCmd, nullptr);
        auto* cmd = reinterpret_cast<::DocCmd*>(object);
        cmd->docCmd = vyxDmDocCmdChangePassword;
        // The named user goes to the start of args through a length-limited copy.
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(&cmd->args), 64, named);
        // The pairs hold pointers to the two arrays, not copies of them, so encrypting into field
        // writes straight into the command.
        for (const auto& [field, text] : {std::pair{cmd->args.achOldPassword, oldPassword},
                                          std::pair{cmd->args.achNewPassword, newPassword}}) {
            // Set anew for each password, because the encryption gets it by address and may leave
            // another value in it.
            DWORD size = kDocCmdPasswordSize;
            EXPECT_TRUE(vyxutil_utlStringEncrypt(field, &size, text, static_cast<DWORD>(std::strlen(text)), nullptr,
                                                 0));
        }
        plat::Variant v;
        vyxdmobj_ObjectWriteToVariant(&v, object);
        // The variant holds all that the call needs, so the object can be freed before the command
        // is sent.
        vyxdmobj_ObjectAllocFree(&object);
        plat::Variant results;
        return driver->DocCmd(&v, &results);
    };
    // The old password is held against the caller's own: "web-secret-2" belongs to the user named,
    // not to the caller with "web-secret-1", so the change fails.
    EXPECT_TRUE(FAILED(change(kOther, kOtherPassword, "taken-over-1"))) << "another user's password";
    // Both halves are needed: the other user's password still works, and the proposed one was not
    // taken.
    EXPECT_TRUE(logsIn(kOther, kOtherPassword));
    EXPECT_FALSE(logsIn(kOther, "taken-over-1"));
    // The same user is named, but now with the caller's old password, so the change succeeds and
    // applies to the caller.
    EXPECT_EQ(change(kOther, kPassword, "web-secret-3"), S_OK) << "the caller's own, whoever is named";
    // These two logins show whose password moved: the caller gets in with the new one, the named
    // user still with the old one.
    EXPECT_TRUE(logsIn(kUser, "web-secret-3"));
    EXPECT_TRUE(logsIn(kOther, kOtherPassword));

    EXPECT_EQ(vyxlibmg_libraryLogout(lib), S_OK);
    vyxdmobj_ClientLibListFree(&list);
    listener.stop();
}

// The library configuration keeps the login that the server's commands take
// as the administrator, its password encrypted with the installation's key,
// which every client holds: over the library service a user who is no
// administrator of the library reads it without the password, an
// administrator (one the server's settings name) whole, and a configuration
// an administrator writes back with the password empty keeps the stored one.
TEST(VelcorDocOverSoap, TheServiceLoginsPasswordReachesTheAdministratorAlone)
{
    for (const char* module : {"QanTrans", "velcorstore", "QanLibD", "QanPlatformSoap", "QanLbSpC", "QanLbSpS"})
        qantest::registerComServer(module);
    constexpr const char* kClerk = "bsmith";
    constexpr const char* kClerkPassword = "web-secret-2";
    const std::string server = "soap_service_login";
    {
        velcor::Server s(server);
        velcor::createTypeOneLibrary(s, {});
        velcor::addPerson(s, {"CN=Ann Lee/O=Acme", "Ann Lee/Acme"}, kUser, kPassword);
        velcor::addPerson(s, {"CN=Bo Smith/O=Acme", "Bo Smith/Acme"}, kClerk, kClerkPassword);
    }
    // Written before the service starts, and only the first user is listed. The second has the
    // same kind of account, so this line is the only difference between the two.
    std::ofstream(qantest::dataHome() / "QanServer.ini", std::ios::binary)
        << "[Library Server]\r\nAdministratorAccounts=CN=Ann Lee/O=Acme\r\n";   // as the library names her
    plat::soap::SoapListener listener{plat::soap::SoapListenerOptions{}};
    ASSERT_EQ(listener.addService(qansoap::libraryServiceRegistration(std::string(QAN_SOURCE_DIR) + "/resources/soap")),
              S_OK);
    ASSERT_EQ(listener.start(), S_OK);
    // Owns one client's list and ends its session. The destructor also runs when an ASSERT leaves
    // the test early; it logs out before freeing the list, because lib points into it.
    struct Login {
        utlVyxList list{};
        ClientLib* lib = nullptr;
        ~Login()
        {
            if (lib && lib->session.lLoggedIn == 1)
                vyxlibmg_libraryLogout(lib);
            vyxdmobj_ClientLibListFree(&list);
        }
    } administrator, clerk;
    // The tuples carry pointers, so the loop fills the two variables declared above and not copies
    // of them.
    for (auto [login, user, password] : {std::tuple{&administrator, kUser, kPassword},
                                         std::tuple{&clerk, kClerk, kClerkPassword}}) {
        login->list = libraryListFor(listener.baseUrl(), server, user, password);
        ASSERT_EQ(vyxlibmg_libraryListGetLibByName(&login->lib, &login->list, kLibrary), S_OK);
        ASSERT_EQ(vyxlibmg_libraryLogin(login->lib, 0, {}), S_OK) << user;
        ASSERT_EQ(vyxlibmg_libraryObjectActivate(login->lib, 0, {}), S_OK) << user;
    }
    // Encrypted once and kept, because the configuration is compared as stored: a read must give
    // back exactly this text.
    char encrypted[145] = {};
    DWORD size = sizeof encrypted;
    ASSERT_TRUE(vyxutil_utlStringEncrypt(encrypted, &size, kPassword, static_cast<DWORD>(std::strlen(kPassword)),
                                         nullptr, 0));

    using Account = std::pair<std::string, std::string>;   // the service login's name and password
    // Sends a configuration with one object command and returns the result code together with the
    // account found in objects afterwards. Writing and reading differ only in the operation
    // number.
    const auto objectCmd = [](const Login& login, LONG operation, const Account& account) {
        drvtest::Record<vyxLibTypeVelcorDoc> cfg(vyxDmObjTypeLibCfg, "Library Configuration");
        setText(cfg.as<LibCfg>()->achAdminUserId, account.first);
        setText(cfg.as<LibCfg>()->achAdminPassword, account.second);
        utlVyxList list{};
        // The list starts empty and grows by the add. After being freed it is used again for the
        // answer.
        vyxdmobj_ObjectListCreate(&list, 0);
        vyxdmobj_ObjectListAddObject(&list, cfg.obj());
        plat::Variant objects;
        EXPECT_EQ(vyxdmobj_ObjectListWriteToVariant(&objects, &list), S_OK);
        vyxdmobj_ObjectListFree(&list);
        drvtest::Record<vyxLibTypeVelcorDoc> command(vyxDmObjTypeObjectCmd);
        command.as<::ObjectCmd>()->lOperation = operation;
        plat::Variant c = command.variant();
        // objects goes both ways: it carries the configuration to the driver and holds the
        // driver's answer afterwards.
        const HRESULT hr = login.lib->pIVyxDmsLibrary.get()->ObjectCmd(&c, &objects);
        // This start value equals none of the accounts compared below, so an answer that cannot be
        // decoded, or does not hold exactly one object, fails the test and cannot pass for an
        // empty password.
        Account read{"(unread)", ""};
        if (SUCCEEDED(vyxdmobj_ObjectListCreateFromVariant(&list, &objects)) && list.dwNumInList == 1) {
            // The item is located with the largest object's size, the slot width of object lists,
            // not with the size of LibCfg.
            const auto* back = static_cast<const LibCfg*>(vyxutil_utlVyxListItem(&list, 0, kDmObjLargestSize));
            read = {back->achAdminUserId, back->achAdminPassword};
        }
        vyxdmobj_ObjectListFree(&list);
        return std::pair{hr, read};
    };
    const auto write = [&](const Login& login, const Account& account) { return objectCmd(login, 1, account).first; };
    const auto read = [&](const Login& login) {
        // The configuration sent with a read is blank, so a name or password in the result can
        // only have come from the library.
        const auto [hr, account] = objectCmd(login, 2, {"", ""});
        EXPECT_EQ(hr, S_OK);
        return account;
    };
    const Account whole{kUser, encrypted}, withoutPassword{kUser, ""};
    ASSERT_EQ(write(administrator, whole), S_OK);
    // The clerk's read succeeds and still shows the account name; only the password is left out.
    EXPECT_EQ(read(clerk), withoutPassword);
    EXPECT_EQ(read(administrator), whole);

    // Writes the configuration just as the clerk sees it. The read after it returns the full
    // account, so an empty password means keep the stored one, not clear it.
    ASSERT_EQ(write(administrator, withoutPassword), S_OK);
    EXPECT_EQ(read(administrator), whole);
    // Repeated after the second write, to show that the kept password is still withheld from the
    // clerk.
    EXPECT_EQ(read(clerk), withoutPassword);
    listener.stop();
}
