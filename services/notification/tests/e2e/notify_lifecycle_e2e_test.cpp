// services/notification/tests/e2e/notify_lifecycle_e2e_test.cpp — a
// document checked in and released on a library that qanserver serves: the
// server queues the release, the lifecycle service carries it out and queues
// the notification linked to the state it reached, and the notification
// service mails it to an SMTP server on loopback, or sends it as an instant
// message through the community server to a messenger of this process.
// Nothing here queues a notification itself.

#include "client/messages/tests/community.h"
#include "services/engines/mail/client/mailclient.h"
#include "services/engines/mail/tests/smtpsink.h"
#include "services/lifecycle/tests/lifecycleserved.h"

using namespace lifetest;

namespace {

constexpr const char* kNotify = "ORVDMNotificationManager";

void setMail(const char* name, const std::string& value)
{
    ASSERT_EQ(plat::regWriteText(HKEY_LOCAL_MACHINE, mailclient::kSettingsKey, name, value), 0u);
}

constexpr DWORD kByMail = 0, kByMessage = 1;

// The release's notice to alice: the document's title and who released it
// in the subject, a link to the document attached (a pointer file).
void releaseNotice(XmlLibrary& l, DWORD type, const char* alice)
{
    Cfg notice(vyxDmObjTypeNotification, "ReleaseNotice");
    auto& c = notice.as<NotifyCfg>();
    c.dwFlags = type << 2;
    c.dwFlags1152 = 6;
    put(c.achSubject, "%DcTitle% was released by %Queued By User%");
    put(c.achMessage, "The drawing %DcTitle% (%FileName%) is released.\r\nIts link is attached.");
    c.dwMessageFlags = 1 | (1u << 4) | (1u << 7) | (1u << 9);
    put(c.aRecipients[0].achName, alice);
    l.store(notice);
}

// A document added, checked out and checked in again: its new version.
DocId checkedIn(XmlLibrary& l, const std::string& title, const std::string& file)
{
    DocId id = l.add("Drawing", {{"DcTitle", title}, {kStateProperty, "InWork"}}, file, "first");
    const fs::path work = qantest::freshFolder("work-" + file);
    cdtwstest::Command checkout(kCheckout);
    checkout.docId() = id;
    vyxutil_utlSafeStrcpy(checkout.text(kDmCmdWorkingFolder), 261, work.c_str());
    EXPECT_EQ(runCmd(l, checkout), S_OK);
    writeText(work / file, "second");
    cdtwstest::Command checkin(kCheckin);
    checkin.docId() = id;
    vyxutil_utlSafeStrcpy(checkin.text(kDmCmdLocalFile), 261, (work / file).c_str());
    EXPECT_EQ(runCmd(l, checkin), S_OK);
    return checkin.docId();
}

// A library served by its own qanserver with the lifecycle of "Drawing"
// and the release's notice; a drawing checked in and released on it, then
// the lifecycle and notification services started on the library.
class NotificationOfALifecycle : public ::testing::Test {
protected:
    void released(const std::string& library, DWORD type, const char* alice)
    {
        server = std::make_unique<Server>();
        ASSERT_FALSE(server->url().empty()) << server->output();
        l = std::make_unique<XmlLibrary>(library, server->url());
        ASSERT_NE(l->driver(), nullptr);
        configureLifecycle(*l);
        releaseNotice(*l, type, alice);
        serveLibrary(*l, server->url(), kLifecycle);
        serveLibrary(*l, server->url(), kNotify);
        id = checkedIn(*l, "Pump housing", "pump.dwg");
        ASSERT_EQ(transition(*l, id, "InWork", "Released"), S_OK);
        lifecycle = std::make_unique<qantest::Child>(std::vector<std::string>{plat::moduleFolder() + "/QanWpSrv"},
                                                     qantest::environmentWith({{"QAN_SERVICE_NAME", kLifecycle}}));
        notify = std::make_unique<qantest::Child>(std::vector<std::string>{plat::moduleFolder() + "/QanNtSrv"},
                                                  qantest::environmentWith({{"QAN_SERVICE_NAME", kNotify}}));
    }
    std::string log() const
    {
        return sessionLog(l->name(), kLifecycle) + lifecycle->output() + sessionLog(l->name(), kNotify) +
               notify->output();
    }
    // Both requests done and deleted.
    bool requestsGone() const
    {
        return lifecycleRequests(*l) == 0 && requestsFor(*l, vyxDmObjTypeNotificationRequest, 912, 11, 11, id) == 0;
    }
    // Both services stop as asked; the drawing is released.
    void servicesStop() const
    {
        EXPECT_EQ(lifecycle->end(SIGTERM), 0);
        EXPECT_EQ(notify->end(SIGTERM), 0);
        EXPECT_EQ(l->value(id, kStateProperty), "Released");
    }

    std::unique_ptr<Server> server;
    std::unique_ptr<XmlLibrary> l;
    DocId id{};
    std::unique_ptr<qantest::Child> lifecycle, notify;
};

TEST_F(NotificationOfALifecycle, ADocumentCheckedInAndReleasedIsAnnouncedByMail)
{
    smtptest::Sink sink(qantest::dataHome() / "inbox");
    ASSERT_TRUE(sink.running()) << sink.output();
    setMail("MailServer", sink.url());
    setMail("MailFile", "notices@example.org");
    plat::RegistryKey key{};
    ASSERT_EQ(plat::regCreateKey(HKEY_LOCAL_MACHINE, mailclient::kSettingsKey, plat::KEY_ALL_ACCESS, &key, nullptr), 0u);
    const DWORD plain = 0;
    plat::regSetValue(key, "Security", plat::REG_DWORD, &plain, sizeof plain);
    plat::regCloseKey(key);
    plat::registryCloseStore();
    ASSERT_NO_FATAL_FAILURE(released("Releases", kByMail, "alice@example.org"));

    ASSERT_TRUE(sink.waitForMessages(1, 60s)) << log();
    const smtptest::Received mail = sink.messages().at(0);
    EXPECT_EQ(mail.recipients, (std::vector<std::string>{"alice@example.org"}));
    EXPECT_EQ(mail.header("Subject"), std::string("Pump housing was released by ") + kAdmin) << log();
    EXPECT_NE(mail.raw.find("The drawing Pump housing (pump.dwg) is released."), std::string::npos) << mail.raw;
    const auto at = mail.raw.find(".Vml\"");
    ASSERT_NE(at, std::string::npos) << mail.raw;
    const auto nameStart = mail.raw.rfind('"', at - 1) + 1;
    const std::string pointer = mail.attachment(mail.raw.substr(nameStart, at + 4 - nameStart));
    EXPECT_NE(pointer.find(l->name()), std::string::npos) << pointer;
    EXPECT_NE(pointer.find(id.id.holdfast.achItemId), std::string::npos) << pointer;

    // Both requests are done and gone; one mail went.
    EXPECT_TRUE(eventually([&] { return requestsGone(); }, 30s)) << log();
    servicesStop();
    EXPECT_EQ(sink.messages().size(), 1u);
}

// The same release announced by instant message: the message sender logs in
// as "notices" and alice's messenger, here, gets the text with the released
// drawing as its document reference; both requests go.
TEST_F(NotificationOfALifecycle, AReleaseAnnouncedByInstantMessageReachesTheMessengerWithItsDocument)
{
    msgtest::Listener alice("alice");
    ASSERT_TRUE(alice.receiver && alice.receiver->active);
    const fs::path settings = msgtest::writeSenderSettings(qantest::dataHome(), msgtest::Community::get().port());
    ASSERT_NO_FATAL_FAILURE(released("Announced", kByMessage, "alice"));

    // Alice's messenger takes the conversation in while the services work,
    // so the sender hears that its message arrived.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    const auto pumpUntil = [&](const std::function<bool()>& done) {
        bool now = false;
        while (!now && std::chrono::steady_clock::now() < until) {
            alice.pumpUntil([] { return false; }, 500);
            now = done();
        }
        return now;
    };
    pumpUntil([&] {
        std::lock_guard<std::mutex> hold(alice.receiver->lock);
        return !alice.receiver->heard.empty();
    });
    EXPECT_TRUE(pumpUntil([&] { return requestsGone(); })) << log();
    fs::remove(settings);
    const std::vector<msgtest::Heard> heard = alice.take();
    ASSERT_EQ(heard.size(), 1u) << log();
    EXPECT_NE(heard[0].text.find("The drawing Pump housing (pump.dwg) is released.\nIts link is attached."),
              std::string::npos)
        << heard[0].text;
    EXPECT_EQ(heard[0].componentId, 1) << "from the lifecycle";
    EXPECT_EQ(heard[0].msgSubType, 1) << "with document references";
    ASSERT_EQ(heard[0].references.size(), 1u);
    const std::vector<std::string>& drawing = heard[0].references[0];
    EXPECT_EQ(drawing[0], l->name());
    EXPECT_EQ(drawing[1], "HoldfastMgr");
    EXPECT_EQ(drawing[3], l->name()) << "the library's system";
    EXPECT_EQ(drawing[4], id.id.holdfast.achItemId);
    EXPECT_EQ(drawing[7], "pump.dwg");
    servicesStop();
}

} // namespace
