// services/notification/tests/e2e/notify_e2e_test.cpp — notifications end to
// end: a library served by qanserver, a document checked in through it and a
// notification its user submits for it, QanNtSrv running as a service on the
// library, QanSmtp and QanKMail delivering to an SMTP server on loopback. One
// server of each for the program.

#include "client/messages/tests/community.h"
#include "services/common/vyx3scmn.h"
#include "services/engines/mail/client/mailclient.h"
#include "services/engines/mail/tests/smtpsink.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/keyed/dataobj.h"
#include "core/objects/records/requestrecords.h"
#include "core/util/safestring.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/libmg.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "server/commands/documents/tests/cdtwstest.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kService = "ORVDMNotificationManager";
constexpr const char* kLibrary = "Notices";
constexpr const char* kAdmin = "admin";
constexpr const char* kPassword = "notify-admin-secret";
constexpr const char* kClass = "Spec";
constexpr LONG kAdd = 4, kCheckin = 10, kCheckout = 11;
constexpr LONG kCmdRead = 1, kCmdNew = 3, kCmdModify = 5;
constexpr LONG kOriginUser = 5;
constexpr DWORD kErrored = 1;

template <std::size_t N>
void put(char (&field)[N], const std::string& text)
{
    vyxutil_utlSafeStrcpy(field, N, text.c_str());
}

template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

std::string slurp(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void setMail(const char* name, const std::string& value)
{
    ASSERT_EQ(plat::regWriteText(HKEY_LOCAL_MACHINE, mailclient::kSettingsKey, name, value), 0u);
}

void setDword(HKEY root, const std::string& key, const char* name, DWORD value)
{
    plat::RegistryKey k{};
    ASSERT_EQ(plat::regCreateKey(root, key.c_str(), plat::KEY_ALL_ACCESS, &k, nullptr), 0u);
    plat::regSetValue(k, name, plat::REG_DWORD, &value, sizeof value);
    plat::regCloseKey(k);
}

// The library record of the served library, with the login kept.
std::unique_ptr<ClientLib> servedLibrary(const std::string& url)
{
    auto lib = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    for (LibSession* s : {&lib->login, &lib->session}) {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
        put(s->hdr.achName, kLibrary);
        put(s->achVyxLibraryMachine, plat::computerName());
        put(s->holdfast.achLibrarySystem, kLibrary);
        put(s->achSOAPServerURL, url);
    }
    vyxdmobj_SessionSetUserGroupPassword(&lib->login, kAdmin, nullptr, kPassword, 0);
    lib->dwFlags = kClientLibSaveLogin | kClientLibEnableLogging | kClientLibEnableVerboseLogging;
    lib->dwMaxLogFileSizeK = 1024;
    return lib;
}

class NotificationEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sink_ = new smtptest::Sink(qantest::dataHome() / "inbox", {"nobody@example.org"});
        ASSERT_TRUE(sink_->running()) << sink_->output();
        server_ = new qantest::Child({plat::moduleFolder() + "/qanserver"},
                                     qantest::environmentWith({{"QAN_HOME", qantest::dataHome().string()},
                                                               {"QAN_LISTENER_PORT", "0"},
                                                               {"QAN_LISTENER_ADDRESS", "127.0.0.1"},
                                                               {"QAN_HOLDFAST_ADMIN_USER", kAdmin},
                                                               {"QAN_HOLDFAST_ADMIN_PASSWORD", kPassword}}));
        url_ = server_->waitFor("listening on (http://[0-9.:]+)/ ", 240);
        ASSERT_FALSE(url_.empty()) << server_->output();
        for (const char* module : {"QanPlatformSoap", "QanTrans", "QanLbSpC", "QanCaMgr", "QanCaSpC"})
            qantest::registerComServer(module);

        // A library of drawings, its class without lifecycle.
        hf::Connection::createRepository(kLibrary, {kAdmin, kPassword});
        {
            hf::Connection repo;
            repo.connect(kLibrary, kAdmin, kPassword);
            cdtwstest::defineDrawings(repo);
        }
        lib_ = servedLibrary(url_).release();
        ASSERT_EQ(vyxlibmg_libraryLogin(lib_, 0, {}), S_OK);
        ASSERT_EQ(vyxlibmg_libraryObjectActivate(lib_, 0, {}), S_OK);
        {
            Object cls(vyxDmObjTypeClassCfg, kClass);
            put(cls.as<ClassCfg>().lib.achHoldfast, cdtwstest::kDocType);
            cls.as<ClassCfg>().dwMode = 2;
            ASSERT_TRUE(SUCCEEDED(configCommand(cls.get(), kCmdNew)));
        }
        addNotification("CheckedIn", {"alice@example.org"});
        addNotification("Partly", {"alice@example.org", "nobody@example.org"});
        addNotification("Refused", {"nobody@example.org"});
        addNotification("ByMessage", {"alice"}, 1);
        addNotification("Silent", {"alice@example.org"}, 2);
        addNotification("Messaged", {"alice"}, 1);

        // The service's library and the mail settings.
        const std::string serviceKey = std::string("SOFTWARE\\ORV\\Tq5 Corvane\\") + kService;
        plat::regDeleteTree(HKEY_LOCAL_MACHINE, serviceKey.c_str());
        auto record = servedLibrary(url_);
        utlVyxList list{};
        vyxutil_utlVyxListAdd(&list, record.get(), sizeof(ClientLib));
        ASSERT_EQ(vyxlibmg_libraryListWriteToRegistry(HKEY_LOCAL_MACHINE, serviceKey.c_str(), &list), S_OK);
        vyxutil_utlVyxListFree(&list, nullptr, sizeof(ClientLib));
        const std::string libraryKey = serviceKey + "\\Libraries\\" + kLibrary;
        setDword(HKEY_LOCAL_MACHINE, libraryKey, "Sessions", 1);
        setDword(HKEY_LOCAL_MACHINE, libraryKey, "CheckEverySecs", 1);
        setDword(HKEY_LOCAL_MACHINE, libraryKey, "SessionStartDelayMs", 0);   // nothing reads its pipe
        setMail("MailServer", sink_->url());
        setMail("MailFile", "notices@example.org");
        setMail("UserName", "Notices");
        setDword(HKEY_LOCAL_MACHINE, mailclient::kSettingsKey, "Security", 0);
        plat::registryCloseStore();

        service_ = new qantest::Child({plat::moduleFolder() + "/QanNtSrv"},
                                      qantest::environmentWith({{"QAN_HOME", qantest::dataHome().string()},
                                                                {"QAN_SERVICE_NAME", kService}}));
    }

    static void TearDownTestSuite()
    {
        if (service_) {
            EXPECT_EQ(service_->end(SIGTERM), 0) << service_->output();
        }
        delete service_;
        if (lib_) {
            vyxlibmg_libraryLogout(lib_);
            vyxdmobj_ClientLibFree(lib_);
            delete lib_;
        }
        if (server_)
            server_->end(SIGINT);
        delete server_;
        delete sink_;
    }

    class Object {
    public:
        Object(LONG kind, const std::string& name) : bytes_(kDmObjLargestSize)
        {
            vyxdmobj_ObjectInitialize(get(), vyxLibTypeHoldfastMgr, kind, nullptr);
            put(get()->hdr.achName, name);
        }
        ~Object() { vyxdmobj_ObjectFree(get()); }
        DmObj* get() { return reinterpret_cast<DmObj*>(bytes_.data()); }
        template <class T>
        T& as()
        {
            return *reinterpret_cast<T*>(bytes_.data());
        }

    private:
        std::vector<BYTE> bytes_;
    };

    static HRESULT configCommand(DmObj* object, LONG code)
    {
        Object cmd(vyxDmObjTypeCfgCmd, "");
        std::memcpy(reinterpret_cast<BYTE*>(cmd.get()) + kCfgCmdOperation, &code, sizeof code);
        return vyxlbcmd_cmdProcessCfgCmd(object, reinterpret_cast<CfgCmd*>(cmd.get()), {}, lib_);
    }

    // A mail notification: the title in the subject and the text, a
    // pointer file to the document attached.
    static void addNotification(const std::string& name, const std::vector<std::string>& recipients,
                                DWORD type = 0)
    {
        Object n(vyxDmObjTypeNotification, name);
        auto& c = n.as<NotifyCfg>();
        c.dwFlags = type << 2;   // active
        put(c.aachNames761[0], "Stamp");    // call-backs before and after sending
        put(c.aachNames956[0], "Archive");
        c.dwFlags1152 = 5;
        put(c.achSubject, "%DcTitle% was checked in");
        put(c.achMessage, "The document %DcTitle% (%FileName%) has a new version.\r\nIts link is attached.");
        c.dwMessageFlags = 1 | (1u << 4) | (1u << 7) | (1u << 9);
        for (std::size_t i = 0; i < recipients.size(); ++i)
            put(c.aRecipients[i].achName, recipients[i]);
        ASSERT_TRUE(SUCCEEDED(configCommand(n.get(), kCmdNew))) << name;
    }

    // A document added, checked out and checked in again: its new version.
    static DocId checkedInDocument(const std::string& title, const std::string& file)
    {
        const fs::path folder = qantest::freshFolder("client-" + file);
        cdtwstest::writeFile(folder / file, "first");
        DocId id{};
        {
            cdtwstest::Command add(kAdd);
            put(*reinterpret_cast<char(*)[65]>(add.text(cdtwstest::kClassField)), kClass);
            vyxutil_utlSafeStrcpy(add.text(kDmCmdLocalFile), 261, (folder / file).c_str());
            cdtwstest::TitleProfile profile(add, title);
            EXPECT_EQ(vyxlbcmd_cmdProcessDocumentCmd(nullptr, add.cmd(), nullptr, 0, {}, lib_), S_OK);
            id = add.docId();
        }
        const fs::path work = folder / "work";
        {
            cdtwstest::Command out(kCheckout);
            out.docId() = id;
            vyxutil_utlSafeStrcpy(out.text(kDmCmdWorkingFolder), 261, work.c_str());
            EXPECT_EQ(vyxlbcmd_cmdProcessDocumentCmd(nullptr, out.cmd(), nullptr, 0, {}, lib_), S_OK);
        }
        cdtwstest::writeFile(work / file, "second");
        cdtwstest::Command in(kCheckin);
        in.docId() = id;
        vyxutil_utlSafeStrcpy(in.text(kDmCmdLocalFile), 261, (work / file).c_str());
        EXPECT_EQ(vyxlbcmd_cmdProcessDocumentCmd(nullptr, in.cmd(), nullptr, 0, {}, lib_), S_OK);
        return in.docId();
    }

    // The stored request of a key, or nothing once it is gone. The library
    // answers a read of a request that is not there with the same failure as
    // one it could not make, so a failed read counts as "gone" only when the
    // repository on disk holds no item of the request's key. Any other
    // failure is the test's failure, said once with its result (lookFailure_),
    // and the request counts as still there: a wait never ends as if it were
    // gone.
    static std::optional<NotifyRequest> stored(const std::string& key, const DocId& id)
    {
        Object r(vyxDmObjTypeNotificationRequest, "");
        nameRequest(r, key, id);
        const HRESULT hr = configCommand(r.get(), kCmdRead);
        if (SUCCEEDED(hr))
            return r.as<NotifyRequest>();
        std::string why;
        if (repositoryHolds(r.get(), &why) == Holds::kNo)
            return std::nullopt;
        if (lookFailure_.empty()) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
            lookFailure_ = "reading request " + key + " through the library failed with " + code + " while " + why;
            ADD_FAILURE() << lookFailure_;
        }
        return NotifyRequest{};
    }

    static void nameRequest(Object& r, const std::string& key, const DocId& id)
    {
        r.as<NotifyRequest>().docId = id;
        put(r.get()->hdr.achShortId, key);
    }

    enum class Holds { kYes, kNo, kUnknown };
    // Whether the repository holds the stored item of the request, asked of
    // the repository itself, as the server stores it: an item of the queue
    // type whose object key is the request's type name and key.
    static Holds repositoryHolds(DmObj* request, std::string* why)
    {
        DataObj* data = nullptr;
        if (FAILED(vyxdataobj_DataObjAlloc(&data)) || FAILED(vyxdataobj_DataObjFromDmObj(data, request, vyxLibTypeHoldfastMgr))) {
            vyxdataobj_DataObjAllocFree(&data);
            *why = "its key could not be made";
            return Holds::kUnknown;
        }
        const std::string itemKey = std::string(data->achTypeName) + '\x05' + data->achKey;
        vyxdataobj_DataObjAllocFree(&data);
        try {
            hf::Connection repo;
            repo.connect(kLibrary, kAdmin, kPassword);
            const auto found = repo.evaluate("/VYXQueue [@VYXObjKey = \"" + itemKey + "\"]", hf::kQueryLanguage, {});
            *why = found.empty() ? "the repository holds no such item" : "the repository holds it";
            return found.empty() ? Holds::kNo : Holds::kYes;
        } catch (const std::exception& e) {
            *why = std::string("the repository could not be asked: ") + e.what();
            return Holds::kUnknown;
        }
    }

    static std::string queue(const char* config, const DocId& id)
    {
        char key[65] = {};
        EXPECT_EQ(vyx3scmn_QueueNotificationRequest(lib_, config, &id, kOriginUser, nullptr, kAdmin, "", key), S_OK);
        EXPECT_NE(key[0], '\0');
        return key;
    }

    static std::string sessionLog()
    {
        return slurp(qantest::dataHome() / "logs" / (std::string(kService) + "_" + kLibrary + "_1.log"));
    }
    static std::string eventLog() { return slurp(qantest::dataHome() / "logs" / (std::string(kService) + ".events.log")); }

    static std::size_t occurrences(const std::string& text, const std::string& part)
    {
        std::size_t n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
    // Whether the service ran that many errored passes after the log's
    // first bytes.
    static bool erroredPassesRun(std::size_t logged, std::size_t passes)
    {
        const std::size_t marked = sessionLog().find("The request is marked as errored.", logged);
        return marked != std::string::npos && eventually([&] {
            return occurrences(sessionLog().substr(marked), "Querying the library for errored requests.") >= passes;
        }, 60s);
    }
    static smtptest::Sink* sink_;
    static qantest::Child* server_;
    static qantest::Child* service_;
    static ClientLib* lib_;
    static std::string url_;
    static std::string lookFailure_;   // the first look at a request that failed, and why
};

smtptest::Sink* NotificationEndToEnd::sink_ = nullptr;
qantest::Child* NotificationEndToEnd::server_ = nullptr;
qantest::Child* NotificationEndToEnd::service_ = nullptr;
ClientLib* NotificationEndToEnd::lib_ = nullptr;
std::string NotificationEndToEnd::url_;
std::string NotificationEndToEnd::lookFailure_;

TEST_F(NotificationEndToEnd, AUserSubmittedNotificationIsMailedWithTheDocumentsNameAndLink)
{
    const DocId id = checkedInDocument("Pump housing", "pump.dwg");
    const std::size_t before = sink_->messages().size();
    const std::string key = queue("CheckedIn", id);

    ASSERT_TRUE(sink_->waitForMessages(before + 1, 60s)) << sessionLog();
    const smtptest::Received mail = sink_->messages().at(before);
    EXPECT_EQ(mail.recipients, (std::vector<std::string>{"alice@example.org"}));
    EXPECT_EQ(mail.header("Subject"), "Pump housing was checked in");
    EXPECT_NE(mail.raw.find("The document Pump housing (pump.dwg) has a new version.\r\nIts link is attached."),
              std::string::npos)
        << mail.raw;
    // The link: a pointer file naming the library and the document.
    const auto at = mail.raw.find(".Vml\"");
    ASSERT_NE(at, std::string::npos) << mail.raw;
    const auto nameStart = mail.raw.rfind('"', at - 1) + 1;
    const std::string pointer = mail.attachment(mail.raw.substr(nameStart, at + 4 - nameStart));
    EXPECT_NE(pointer.find(kLibrary), std::string::npos) << pointer;
    EXPECT_NE(pointer.find(id.id.holdfast.achItemId), std::string::npos) << pointer;

    // Sent, the request is gone (so nothing sends it again); one mail went,
    // and each call-back ran once for it.
    EXPECT_TRUE(eventually([&] { return !stored(key, id); }, 30s));
    EXPECT_EQ(sink_->messages().size(), before + 1);
    const std::string log = sessionLog();
    const auto count = [&](const std::string& text) {
        std::size_t n = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("Running the pre-processing call-back."), 1u) << log;
    EXPECT_EQ(count("Running the post-processing call-back."), 1u) << log;
}

TEST_F(NotificationEndToEnd, ANotificationOfTypeNoneSendsNothingButRunsItsCallBacksAndGoes)
{
    const DocId id = checkedInDocument("Shaft", "shaft.dwg");
    const std::size_t before = sink_->messages().size();
    const std::size_t logged = sessionLog().size();
    const std::string key = queue("Silent", id);
    ASSERT_TRUE(eventually([&] { return !stored(key, id); }, 60s)) << sessionLog().substr(logged);
    const std::string log = sessionLog().substr(logged);
    EXPECT_NE(log.find("Running the pre-processing call-back."), std::string::npos) << log;
    EXPECT_NE(log.find("Running the post-processing call-back."), std::string::npos) << log;
    EXPECT_EQ(log.find("Notification request file"), std::string::npos) << log;
    EXPECT_EQ(sink_->messages().size(), before);
}

TEST_F(NotificationEndToEnd, AnInstantMessageFailsWhileNoMessagingServerTakesTheLogin)
{
    const DocId id = checkedInDocument("Flange", "flange.dwg");
    const std::size_t logged = sessionLog().size();
    const std::string key = queue("ByMessage", id);
    ASSERT_TRUE(eventually([&] {
        return sessionLog().find("The request is marked as errored.", logged) != std::string::npos;
    }, 60s)) << sessionLog().substr(logged);
    // The message sender ran and said why it could not send.
    const std::string log = sessionLog().substr(logged);
    EXPECT_NE(log.find("QanMsgTo"), std::string::npos) << log;
    EXPECT_NE(log.find("The login to the messaging server failed."), std::string::npos) << log;
    // The errored pass takes the request up again at once, and a try under
    // way clears its text: the stored request carries the reason between tries.
    std::string reason;
    EXPECT_TRUE(eventually([&] {
        const auto r = stored(key, id);
        reason = r ? std::string(r->achText3) : std::string("(no request)");
        return reason.find("The login to the messaging server failed.") != std::string::npos;
    }, 30s)) << reason;
    Object message(vyxDmObjTypeNotification, "ByMessage");
    ASSERT_EQ(configCommand(message.get(), kCmdRead), S_OK);
    message.as<NotifyCfg>().dwFlags |= 1;   // inactive: no more tries
    ASSERT_EQ(configCommand(message.get(), kCmdModify), S_OK);
}

// A recipient the server refuses errors the request; the errored pass
// tries it again, and every try mails the refused recipient only: the one
// who took the message has it once (by the mail's Message-ID).
// Through the community server: the sender logs in as "notices", alice's
// messenger, here, gets the message with the document as its reference
// (the pointer file the request file names), and the request is gone.
TEST_F(NotificationEndToEnd, AnInstantMessageReachesTheRecipientsMessengerAndTheRequestGoes)
{
    msgtest::Listener alice("alice");
    ASSERT_TRUE(alice.receiver && alice.receiver->active);
    const fs::path settings = msgtest::writeSenderSettings(qantest::dataHome(), msgtest::Community::get().port());
    const DocId id = checkedInDocument("Bearing", "bearing.dwg");
    const std::string key = queue("Messaged", id);
    EXPECT_TRUE(alice.pumpUntil([&] { return !alice.receiver->heard.empty() && !stored(key, id); }, 90000))
        << sessionLog();
    fs::remove(settings);
    const std::vector<msgtest::Heard> heard = alice.take();
    ASSERT_EQ(heard.size(), 1u) << sessionLog();
    EXPECT_NE(heard[0].text.find("The document Bearing (bearing.dwg) has a new version."), std::string::npos)
        << heard[0].text;
    EXPECT_EQ(heard[0].msgSubType, 1);
    ASSERT_EQ(heard[0].references.size(), 1u);
    EXPECT_EQ(heard[0].references[0][0], kLibrary);
    EXPECT_EQ(heard[0].references[0][4], id.id.holdfast.achItemId);
    EXPECT_EQ(heard[0].references[0][7], "bearing.dwg");
    EXPECT_EQ(heard[0].references[0][8], "Bearing");
}

TEST_F(NotificationEndToEnd, ARefusedRecipientIsTriedAgainAndTheOtherHasItsMailOnce)
{
    const DocId id = checkedInDocument("Gear box", "gear.dwg");
    const std::size_t before = sink_->messages().size();
    const std::size_t logged = sessionLog().size();
    const std::string key = queue("Partly", id);
    ASSERT_TRUE(sink_->waitForMessages(before + 1, 60s)) << sessionLog();
    const smtptest::Received mail = sink_->messages().at(before);
    EXPECT_EQ(mail.recipients, (std::vector<std::string>{"alice@example.org"}));
    EXPECT_EQ(mail.header("Message-ID").rfind("<notification." + key + ".", 0), 0u) << mail.header("Message-ID");
    // The request failed with the refused recipient in its error text.
    ASSERT_TRUE(eventually([&] { return sessionLog().find("The request is marked as errored.", logged) != std::string::npos; }, 30s));
    const std::string first = sessionLog().substr(logged);
    EXPECT_NE(first.find("The mail server refused the recipient nobody@example.org: 550"), std::string::npos) << first;
    EXPECT_NE(first.find("did not take the message: refused: nobody@example.org (550"), std::string::npos) << first;
    // Passes later it has been tried again, the refused recipient alone.
    ASSERT_TRUE(erroredPassesRun(logged, 3)) << sessionLog().substr(logged);
    ASSERT_TRUE(eventually([&] {
        return occurrences(sessionLog().substr(logged), "The mail server refused the recipient nobody@example.org: 550") >= 2;
    }, 60s)) << sessionLog().substr(logged);
    // Between two tries it is errored with the refusal in its error text.
    EXPECT_TRUE(eventually([&] {
        const auto r = stored(key, id);
        return r && (r->dwFlags & 0xF) == kErrored && std::string(r->achText3).find("refused") != std::string::npos;
    }, 30s));
    EXPECT_EQ(sink_->messages().size(), before + 1) << "alice has it once";
}

// Every recipient refused for good: errored with the server's answer, and
// tried again as the errored pass does with every errored request; no mail
// goes anywhere.
TEST_F(NotificationEndToEnd, ARequestWhoseEveryRecipientIsRefusedIsErroredAndTriedAgain)
{
    const DocId id = checkedInDocument("Bearing", "bearing.dwg");
    const std::size_t before = sink_->messages().size();
    const std::size_t logged = sessionLog().size();
    const std::string key = queue("Refused", id);
    ASSERT_TRUE(eventually([&] { return sessionLog().find("The request is marked as errored.", logged) != std::string::npos; }, 60s))
        << sessionLog().substr(logged);
    ASSERT_TRUE(erroredPassesRun(logged, 3)) << sessionLog().substr(logged);
    ASSERT_TRUE(eventually([&] {
        return occurrences(sessionLog().substr(logged), "The mail server refused the recipient nobody@example.org: 550") >= 2;
    }, 60s)) << sessionLog().substr(logged);
    const std::string log = sessionLog().substr(logged);
    EXPECT_NE(log.find("refused every recipient for good"), std::string::npos) << log;
    EXPECT_TRUE(eventually([&] {
        const auto r = stored(key, id);
        return r && (r->dwFlags & 0xF) == kErrored
               && std::string(r->achText3).find("every recipient was refused") != std::string::npos;
    }, 30s));
    EXPECT_EQ(sink_->messages().size(), before);
}

TEST_F(NotificationEndToEnd, AMailServerThatIsDownErrorsTheRequestUntilItIsBack)
{
    const DocId id = checkedInDocument("Valve seat", "valve.dwg");
    setMail("MailServer", "smtp://127.0.0.1:1");
    plat::registryCloseStore();
    const std::size_t before = sink_->messages().size();
    const std::size_t logged = sessionLog().size();
    const std::size_t told = eventLog().size();
    const std::string key = queue("CheckedIn", id);

    ASSERT_TRUE(eventually([&] {
        return sessionLog().find("did not take the message", logged) != std::string::npos
               && sessionLog().find("The request is marked as errored.", logged) != std::string::npos;
    }, 60s)) << sessionLog().substr(logged);
    EXPECT_NE(sessionLog().find("Couldn't connect to server", logged), std::string::npos);
    // The administrator is told where the service tells its failures, also
    // where the library's session log is off (as under make run).
    ASSERT_TRUE(eventually([&] { return eventLog().find("A notification by CheckedIn failed: ", told) != std::string::npos; },
                           30s))
        << eventLog().substr(told);
    const std::string event = eventLog().substr(eventLog().find("A notification by CheckedIn failed: ", told));
    EXPECT_NE(event.substr(0, event.find('\n')).find("Couldn't connect to server"), std::string::npos) << event;
    ASSERT_TRUE(stored(key, id).has_value()) << "an errored request is kept";
    EXPECT_EQ(sink_->messages().size(), before);

    // Back again: the next pass sends it.
    setMail("MailServer", sink_->url());
    plat::registryCloseStore();
    ASSERT_TRUE(sink_->waitForMessages(before + 1, 60s)) << sessionLog().substr(logged);
    EXPECT_EQ(sink_->messages().at(before).header("Subject"), "Valve seat was checked in");
    EXPECT_TRUE(eventually([&] { return !stored(key, id); }, 30s));
}

// The service killed three times right after a mail went, before its
// request was deleted, and started again each time (as the service monitor
// starts it): every request is mailed, none twice. QAN_TEST_KILLED_REQUESTS
// sets how many requests (12).
TEST_F(NotificationEndToEnd, AKillBetweenTheHandOffAndTheDeleteMailsNothingTwice)
{
    // The suite's service stops (once at work) and runs again at the end.
    ASSERT_TRUE(eventually([&] { return sessionLog().find("Querying the library for errored requests.") != std::string::npos; }, 60s));
    ASSERT_EQ(service_->end(SIGTERM), 0) << service_->output();
    delete service_;
    service_ = nullptr;
    const char* wanted = std::getenv("QAN_TEST_KILLED_REQUESTS");
    const std::size_t count = wanted ? std::strtoul(wanted, nullptr, 10) : 12;
    const DocId id = checkedInDocument("Impeller", "impeller.dwg");
    const std::size_t before = sink_->messages().size();
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i)
        keys.push_back(queue("CheckedIn", id));
    // No service runs: each is there to be mailed, and the repository, which
    // tells a request gone from a failed read, says so.
    for (const std::string& key : keys) {
        ASSERT_TRUE(stored(key, id).has_value()) << key;
        Object r(vyxDmObjTypeNotificationRequest, "");
        nameRequest(r, key, id);
        std::string why;
        ASSERT_EQ(repositoryHolds(r.get(), &why), Holds::kYes) << key << ": " << why;
    }
    const fs::path budget = qantest::dataHome() / "mail-kills";
    std::ofstream(budget) << "3\n";
    const auto killsLeft = [&] { return std::atoi(slurp(budget).c_str()); };
    // A request once gone stays gone: each look asks the server only about
    // those still there.
    std::set<std::string> waiting(keys.begin(), keys.end());
    const auto allGone = [&] {
        for (auto key = waiting.begin(); key != waiting.end(); key = waiting.erase(key))
            if (stored(*key, id))
                return false;
        return true;
    };
    const auto environment = qantest::environmentWith({{"QAN_HOME", qantest::dataHome().string()},
                                                       {"QAN_SERVICE_NAME", kService},
                                                       {"QAN_TEST_KILL_AT", "mail-handed-off"},
                                                       {"QAN_TEST_KILL_BUDGET", budget.string()}});
    int starts = 0;
    for (int left = killsLeft(); !allGone() && starts < 10; ++starts) {
        qantest::Child service({plat::moduleFolder() + "/QanNtSrv"}, environment);
        ASSERT_TRUE(eventually([&] { return allGone() || killsLeft() != left || !lookFailure_.empty(); }, 600s))
            << sessionLog();
        ASSERT_TRUE(lookFailure_.empty());
        if (killsLeft() != left) {
            service.end(0);   // killed at the point
            left = killsLeft();
            continue;
        }
        EXPECT_EQ(service.end(SIGTERM), 0);
    }
    EXPECT_EQ(killsLeft(), 0);
    EXPECT_EQ(starts, 4) << "three kills, then a run to the end";
    waiting.insert(keys.begin(), keys.end());   // the last look at every one
    EXPECT_TRUE(allGone());
    // One mail a request, each with its request's Message-ID. No service
    // runs now, and the sink keeps a mail before it takes it: all are there.
    const auto mails = sink_->messages();
    ASSERT_EQ(mails.size(), before + count);
    std::set<std::string> ids;
    for (std::size_t i = before; i < mails.size(); ++i)
        ids.insert(mails[i].header("Message-ID"));
    EXPECT_EQ(ids.size(), count);
    for (const std::string& key : keys)
        EXPECT_EQ(std::count_if(ids.begin(), ids.end(),
                                [&](const std::string& m) { return m.rfind("<notification." + key + ".", 0) == 0; }),
                  1)
            << key;
    std::printf("%zu requests, 3 kills at the hand-off: %zu mails\n", count, mails.size() - before);
    const std::size_t logged = sessionLog().size();
    service_ = new qantest::Child({plat::moduleFolder() + "/QanNtSrv"},
                                  qantest::environmentWith({{"QAN_HOME", qantest::dataHome().string()},
                                                            {"QAN_SERVICE_NAME", kService}}));
    // At work again before the suite ends it.
    EXPECT_TRUE(eventually([&] { return sessionLog().find("Querying the library for errored requests.", logged) != std::string::npos; }, 60s));
}

} // namespace
