// integration/groupware/tests/groupware_desktop_test.cpp — the integration
// object against a desktop logged in to a library that qanserver made from
// its starter configuration, through the real integration API: the groupware
// client's menu comes from the library, two mails saved by the starter's
// form mapping are three documents of the library (a mail's attachment
// beside it) with the properties its exchange gives them, and a mail sent is
// saved first and reaches an SMTP server with the library's link file beside
// its attachment.

#include "integration/groupware/kestoi/kestoi.h"
#include "integration/groupware/kestoint.h"
#include "integration/groupware/tests/gwfixture.h"

#include "core/objects/session/clientlib.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "integration/api/vyxapint.h"
#include "interfaces/clcmdexports.h"
#include "library/libmg.h"
#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/module.h"
#include "platform/system.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/childprocess.h"
#include "tests/support/ui_script.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <thread>

namespace {

using qantest::Child;
using qantest::environmentWith;

constexpr const char* kLibrary = "Default";
constexpr const char* kAdmin = "admin";
constexpr const char* kPassword = "groupware-admin-secret";
constexpr int kStartSeconds = 300;
// The client's new-document form: its class list, first profile field and OK.
constexpr UINT kNewDocumentForm = 13650;
constexpr int kFormClass = 13691, kFormOk = 13651;
constexpr UINT kStatusWindow = 1280;   // a first start makes the library, slow on a loaded machine

// The address the server serves on, from its first lines; empty when it
// ended or did not say in time.
std::string servedUrl(Child& server)
{
    constexpr std::string_view kListening = "listening on ";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
    while (std::chrono::steady_clock::now() < until) {
        const std::string& out = server.output();
        const auto at = out.find(kListening);
        const auto end = at == std::string::npos ? at : out.find("/ ", at);
        if (end != std::string::npos)
            return out.substr(at + kListening.size(), end - at - kListening.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

bool desktopRuns(int seconds)
{
    for (int attempt = 0; attempt < seconds * 4; ++attempt) {
        if (vyxapint_desktopIsRunning() == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
}

TEST(GroupwareAgainstADesktop, TheStarterLibraryGivesTheMenuSavesTwoMailsAsThreeDocumentsAndSendsALinkedCopy)
{
    for (const char* module : {"QanPlatformSoap", "QanTrans", "QanLbSpC", "QanCaMgr", "QanCaSpC"})
        qantest::registerComServer(module);
    Child server({plat::moduleFolder() + "/qanserver"},
                 environmentWith(qantest::servedLibrarySettings(qantest::dataHome().string(), kAdmin, kPassword)));
    const std::string url = servedUrl(server);
    ASSERT_FALSE(url.empty()) << server.output();
    Child desktop({plat::moduleFolder() + "/qandesktop", "--soap-server-url", url, "--cache-server",
                   plat::computerName()},
                  environmentWith({{"QAN_HOME", qantest::dataHome().string()},
                                   {"QAN_UI", "headless"},
                                   {"QT_QPA_PLATFORM", "offscreen"}}));
    ASSERT_TRUE(desktopRuns(60)) << desktop.output();

    // The administrator logged in and the session handed to the desktop.
    auto lib = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    const std::string machine = plat::computerName();
    for (LibSession* s : {&lib->login, &lib->session}) {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
        vyxutil_utlSafeStrcpy(s->hdr.achName, sizeof s->hdr.achName, kLibrary);
        vyxutil_utlSafeStrcpy(s->achVyxLibraryMachine, sizeof s->achVyxLibraryMachine, machine.c_str());
        vyxutil_utlSafeStrcpy(s->achClientCacheServer, sizeof s->achClientCacheServer, machine.c_str());
        vyxutil_utlSafeStrcpy(s->achServerCacheMachine, sizeof s->achServerCacheMachine, machine.c_str());
        vyxutil_utlSafeStrcpy(s->achSOAPServerURL, sizeof s->achSOAPServerURL, url.c_str());
        vyxutil_utlSafeStrcpy(s->holdfast.achLibrarySystem, sizeof s->holdfast.achLibrarySystem, kLibrary);
        vyxdmobj_SessionSetUserGroupPassword(s, kAdmin, nullptr, kPassword, 0);
    }
    const plat::ModuleHandle libmg = plat::loadModule("QanLibMg"), clcmd = plat::loadModule("QanClCmd");
    ASSERT_EQ(QAN_MODULE_FUNCTION(libmg, vyxlibmg_libraryLogin)(lib.get(), 0, {}), S_OK);
    ASSERT_EQ(QAN_MODULE_FUNCTION(clcmd, vyxdsktpcmd_librarySetClientLib)(lib.get(), 1, nullptr), S_OK);

    groupware::IVyxDmKestoInt* object = nullptr;
    ASSERT_EQ(kestoi::createIntegrationObject(groupware::IID_IVyxDmKestoInt, reinterpret_cast<void**>(&object)), S_OK);
    BSTR menu = nullptr;
    EXPECT_EQ(object->GetMenuConfig(&menu, 0), S_OK) << desktop.output();
    const std::string sep = "\x04";
    std::string expected = "2" + sep + "Save in Library" + sep + "3" + sep + "Send and Save in Library" + sep + "1" +
                           sep + "Attach from Library" + sep + "4" + sep + "Import from Library" + sep + "5" + sep +
                           "Archive" + sep;
    for (int unused = 0; unused < 2; ++unused)
        expected += "0" + sep + sep;
    EXPECT_EQ(menu ? plat::bstrToUtf8(menu) : std::string(), expected);
    plat::SysFreeString(menu);

    // Two mails saved by the starter's mapping: each as its text file, the
    // one attachment beside it, titles and authors from the exchange.
    gwtest::GroupwareServer::get();
    kestoi::setModuleFolder(plat::moduleFolder() + "/");
    gwtest::openDatabase(gwtest::kMailPath);
    gwtest::MailSpec mail;
    mail.items = {{"Form", {"Memo"}}, {"Subject", {"Pump station: weekly report"}}, {"From", {"CN=Ann Lee/O=Acme"}},
                  {"SendTo", {"CN=John Smith/O=Acme"}}};
    mail.dates["PostedDate"] = 1767000000;
    mail.body = "The pumps ran.";
    mail.files.push_back({"plan.txt", "the plan"});
    const uint32_t first = gwtest::makeDocument(mail);
    mail.items["Subject"] = {"Valve order"};
    mail.files.clear();
    const uint32_t second = gwtest::makeDocument(mail);
    std::vector<std::string> notes;
    {
        // The person files each in the new-document form with its first
        // class, and takes note of what the save tells.
        qantest::UiScript ui;
        ui.answer(kNewDocumentForm, [&](plat::DialogDriver& d) {
            d.select(kFormClass, 0);
            d.press(kFormOk);
        });
        ui.answerMessageBox([&](const plat::SeenMessageBox& box) {
            notes.push_back(box.text);
            return plat::IDOK;
        });
        gwtest::IdArray ids({first, second});
        VARIANT field = gwtest::missing();
        EXPECT_EQ(object->SaveDoc(0, ids.v, field), S_OK) << desktop.output();
        for (const plat::SeenWindow& w : ui.windows())
            EXPECT_TRUE(w.templateId == kNewDocumentForm || w.templateId == kStatusWindow) << w.templateId;
    }
    EXPECT_EQ(notes, (std::vector<std::string>{"The document has no attachments to save."}))
        << "the mail without attachments is saved alone";

    // A mail sent from the suite's entry: saved first (the mail and its
    // attachment), then sent with the attachment kept and the library link
    // beside it, as the starter's mapping says.
    gwtest::SmtpServer smtp(qantest::freshFolder("groupware-smtp"));
    ASSERT_FALSE(smtp.port().empty()) << "the SMTP server did not start";
    ::setenv("QAN_KESTO_SMTP_SERVER", ("127.0.0.1:" + smtp.port()).c_str(), 1);
    ::setenv("QAN_KESTO_MAIL_DOMAIN", "acme.test", 1);
    mail.items["Subject"] = {"Gasket drawing"};
    mail.files = {{"gasket.txt", "the gasket"}};
    const uint32_t third = gwtest::makeDocument(mail);
    {
        qantest::UiScript ui;
        ui.answer(kNewDocumentForm, [&](plat::DialogDriver& d) {
            d.select(kFormClass, 0);
            d.press(kFormOk);
        });
        gwtest::IdArray ids({third});
        VARIANT field = gwtest::missing();
        EXPECT_EQ(object->SendDoc(0, ids.v, field), S_OK) << desktop.output();
        for (const plat::SeenWindow& w : ui.windows())
            EXPECT_TRUE(w.templateId == kNewDocumentForm || w.templateId == kStatusWindow) << w.templateId;
    }
    ::unsetenv("QAN_KESTO_SMTP_SERVER");
    ::unsetenv("QAN_KESTO_MAIL_DOMAIN");
    const auto sent = smtp.messages();
    ASSERT_EQ(sent.size(), 1u);
    const gwtest::ReadMail received = gwtest::readMail(sent[0]);
    EXPECT_EQ(received.subject, "Gasket drawing");
    // The desktop names the link file after the title of the document it
    // points to, the first column of the library's default view.
    EXPECT_EQ(received.fileNames(), (std::vector<std::string>{"gasket.txt", "Gasket drawing.Vml"}));
    const std::string& link = received.files.back().second;
    EXPECT_NE(link.find("Name=Default"), std::string::npos) << link;
    EXPECT_NE(link.find("FileName=gasket.txt"), std::string::npos) << link;
    EXPECT_NE(received.body.find("[gasket.txt]"), std::string::npos) << received.body;
    object->Release();
    kestoi::setModuleFolder({});
    std::multiset<std::string> titles, authors, files;
    {
        hf::Connection repository;
        repository.connect(kLibrary, kAdmin, kPassword);
        for (const hf::ItemPtr& item : repository.evaluate("/Document", hf::kQueryLanguage, {})) {
            item->retrieve(hf::kRetrieveAttributes);
            titles.insert(item->attribute("DcTitle").asText());
            authors.insert(item->attribute("Author").asText());
            files.insert(item->attribute("FileName").asText());
        }
    }
    // The attachment is titled by its mail, as the exchange says.
    EXPECT_EQ(titles, (std::multiset<std::string>{"Pump station: weekly report", "Pump station: weekly report",
                                                  "Valve order", "Gasket drawing", "Gasket drawing"}));
    EXPECT_EQ(authors.count("CN=Ann Lee/O=Acme"), 5u);
    EXPECT_EQ(files, (std::multiset<std::string>{"Pump station_ weekly report.txt", "plan.txt", "Valve order.txt",
                                                 "Gasket drawing.txt", "gasket.txt"}));

    QAN_MODULE_FUNCTION(libmg, vyxlibmg_libraryLogout)(lib.get());
    vyxdmobj_ClientLibFree(lib.get());
    desktop.end(SIGINT);
    EXPECT_EQ(server.end(SIGINT), 0) << server.output();
}

}  // namespace
