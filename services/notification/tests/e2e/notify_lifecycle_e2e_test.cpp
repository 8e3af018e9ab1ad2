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

TEST(NotificationOfALifecycle, ADocumentCheckedInAndReleasedIsAnnouncedByMail)
{
    smtptest::Sink sink(qantest::dataHome() / "inbox");
    ASSERT_TRUE(sink.running()) << sink.output();
    Server server;
    ASSERT_FALSE(server.url().empty()) << server.output();
    XmlLibrary l("Releases", server.url());
    ASSERT_NE(l.driver(), nullptr);
    configureLifecycle(l);
    releaseNotice(l, kByMail, "alice@example.org");
    serveLibrary(l, server.url(), kLifecycle);
    serveLibrary(l, server.url(), kNotify);
    setMail("MailServer", sink.url());
    setMail("MailFile", "notices@example.org");
    plat::RegistryKey key{};
    ASSERT_EQ(plat::regCreateKey(HKEY_LOCAL_MACHINE, mailclient::kSettingsKey, plat::KEY_ALL_ACCESS, &key, nullptr), 0u);
    const DWORD plain = 0;
    plat::regSetValue(key, "Security", plat::REG_DWORD, &plain, sizeof plain);
    plat::regCloseKey(key);
    plat::registryCloseStore();

    const DocId id = checkedIn(l, "Pump housing", "pump.dwg");
    ASSERT_EQ(transition(l, id, "InWork", "Released"), S_OK);

    qantest::Child lifecycle({plat::moduleFolder() + "/QanWpSrv"},
                             qantest::environmentWith({{"QAN_SERVICE_NAME", kLifecycle}}));
    qantest::Child notify({plat::moduleFolder() + "/QanNtSrv"}, qantest::environmentWith({{"QAN_SERVICE_NAME", kNotify}}));
    const auto log = [&] {
        return sessionLog(l.name(), kLifecycle) + lifecycle.output() + sessionLog(l.name(), kNotify) + notify.output();
    };
    ASSERT_TRUE(sink.waitForMessages(1, 60s)) << log();
    const smtptest::Received mail = sink.messages().at(0);
    EXPECT_EQ(mail.recipients, (std::vector<std::string>{"alice@example.org"}));
    EXPECT_EQ(mail.header("Subject"), std::string("Pump housing was released by ") + kAdmin) << log();
    EXPECT_NE(mail.raw.find("The drawing Pump housing (pump.dwg) is released."), std::string::npos) << mail.raw;
    const auto at = mail.raw.find(".Vml\"");
    ASSERT_NE(at, std::string::npos) << mail.raw;
    const auto nameStart = mail.raw.rfind('"', at - 1) + 1;
    const std::string pointer = mail.attachment(mail.raw.substr(nameStart, at + 4 - nameStart));
    EXPECT_NE(pointer.find(l.name()), std::string::npos) << pointer;
    EXPECT_NE(pointer.find(id.id.holdfast.achItemId), std::string::npos) << pointer;

    // Both requests are done and gone; one mail went.
    EXPECT_TRUE(eventually([&] {
        return lifecycleRequests(l) == 0 && requestsFor(l, vyxDmObjTypeNotificationRequest, 912, 11, 11, id) == 0;
    }, 30s)) << log();
    EXPECT_EQ(lifecycle.end(SIGTERM), 0);
    EXPECT_EQ(notify.end(SIGTERM), 0);
    EXPECT_EQ(sink.messages().size(), 1u);
    EXPECT_EQ(l.value(id, kStateProperty), "Released");
}

// The same release announced by instant message: the message sender logs in
// as "notices" and alice's messenger, here, gets the text with the released
// drawing as its document reference; both requests go.
TEST(NotificationOfALifecycle, AReleaseAnnouncedByInstantMessageReachesTheMessengerWithItsDocument)
{
    msgtest::Listener alice("alice");
    ASSERT_TRUE(alice.receiver && alice.receiver->active);
    const fs::path settings = qantest::dataHome() / "QANMSGTO.INI";
    std::ofstream(settings, std::ios::binary | std::ios::trunc)
        << "[Control]\r\nProfile=notices\r\nPassword=" << msgtest::kPassword
        << "\r\nServer=127.0.0.1:" << msgtest::Community::get().port() << "\r\n";
    Server server;
    ASSERT_FALSE(server.url().empty()) << server.output();
    XmlLibrary l("Announced", server.url());
    ASSERT_NE(l.driver(), nullptr);
    configureLifecycle(l);
    releaseNotice(l, kByMessage, "alice");
    serveLibrary(l, server.url(), kLifecycle);
    serveLibrary(l, server.url(), kNotify);

    const DocId id = checkedIn(l, "Pump housing", "pump.dwg");
    ASSERT_EQ(transition(l, id, "InWork", "Released"), S_OK);
    qantest::Child lifecycle({plat::moduleFolder() + "/QanWpSrv"},
                             qantest::environmentWith({{"QAN_SERVICE_NAME", kLifecycle}}));
    qantest::Child notify({plat::moduleFolder() + "/QanNtSrv"}, qantest::environmentWith({{"QAN_SERVICE_NAME", kNotify}}));
    const auto log = [&] {
        return sessionLog(l.name(), kLifecycle) + lifecycle.output() + sessionLog(l.name(), kNotify) + notify.output();
    };
    // Alice's messenger takes the conversation in while the services work,
    // so the sender hears that its message arrived.
    bool gone = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!gone && std::chrono::steady_clock::now() < until) {
        alice.pumpUntil([] { return false; }, 500);
        std::lock_guard<std::mutex> hold(alice.receiver->lock);
        gone = !alice.receiver->heard.empty();
    }
    gone = false;
    while (!gone && std::chrono::steady_clock::now() < until) {
        alice.pumpUntil([] { return false; }, 500);
        gone = lifecycleRequests(l) == 0 && requestsFor(l, vyxDmObjTypeNotificationRequest, 912, 11, 11, id) == 0;
    }
    fs::remove(settings);
    EXPECT_TRUE(gone) << "both requests done and deleted\n" << log();
    const std::vector<msgtest::Heard> heard = alice.take();
    ASSERT_EQ(heard.size(), 1u) << log();
    EXPECT_NE(heard[0].text.find("The drawing Pump housing (pump.dwg) is released.\nIts link is attached."),
              std::string::npos)
        << heard[0].text;
    EXPECT_EQ(heard[0].componentId, 1) << "from the lifecycle";
    EXPECT_EQ(heard[0].msgSubType, 1) << "with document references";
    ASSERT_EQ(heard[0].references.size(), 1u);
    const std::vector<std::string>& drawing = heard[0].references[0];
    EXPECT_EQ(drawing[0], l.name());
    EXPECT_EQ(drawing[1], "HoldfastMgr");
    EXPECT_EQ(drawing[3], l.name()) << "the library's system";
    EXPECT_EQ(drawing[4], id.id.holdfast.achItemId);
    EXPECT_EQ(drawing[7], "pump.dwg");
    EXPECT_EQ(lifecycle.end(SIGTERM), 0);
    EXPECT_EQ(notify.end(SIGTERM), 0);
    EXPECT_EQ(l.value(id, kStateProperty), "Released");
}

} // namespace
