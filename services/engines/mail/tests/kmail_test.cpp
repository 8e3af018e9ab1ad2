// services/engines/mail/tests/kmail_test.cpp — the groupware mail sender
// against a real SMTP server on loopback: what arrives (headers, body,
// attachments, envelope), what is posted, refused recipients, missing
// settings and a server that is down.

#include "services/engines/mail/vyxnmail.h"

#include "services/engines/mail/client/mailclient.h"
#include "services/engines/mail/tests/smtpsink.h"

#include "services/framework/vyxservc.h"

#include "core/util/encryption.h"
#include "core/util/safestring.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/statuswindow.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <fstream>
#include <map>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Mail requests go through vyxnmail_SendMessage or the QanSmtp program to an SMTP sink running as
// a child process, and the tests compare what the sink stored with what was asked for. The record
// callback gathers the posted messages in g_posted, which Request::send empties first, so
// idsPosted and posted speak of the latest send alone. The fixture shares one sink across its
// tests, so a test notes the message count before sending and waits for one more. Settings live in
// the registry and tests change them, which is why SetUp writes the basic ones again each time.
struct Posted {
    int level;
    unsigned id;
    std::string first;   // the first insert, when it is a text
};

std::vector<Posted> g_posted;

// Handed to vyxnmail_SendMessage as its posting callback. The inserts are variadic, so the type
// read by va_arg has to be the one the sender passes for that id; a new id with an insert needs
// its own case here. Numbers are kept as text, a count of 2 as "2", and an id outside the cases
// leaves first empty.
void record(MailRequest*, int level, unsigned id, ...)
{
    va_list args;
    va_start(args, id);
    std::string first;
    switch (id) {
    case kMailMsgReady: case kMailMsgRecipient: case kMailMsgAttachment: case kMailMsgRefused:
        first = va_arg(args, const char*);
        break;
    case kMailMsgRecipientCount: case kMailMsgWriteFailed:
        first = std::to_string(va_arg(args, unsigned));
        break;
    default:
        break;
    }
    va_end(args);
    g_posted.push_back({level, id, first});
}

std::vector<unsigned> idsPosted()
{
    std::vector<unsigned> ids;
    for (const Posted& p : g_posted)
        ids.push_back(p.id);
    return ids;
}

bool posted(unsigned id) { return std::find(idsPosted().begin(), idsPosted().end(), id) != idsPosted().end(); }

// An empty value deletes the entry instead of storing an empty text, which is how a test gets a
// setting that is missing. A key that cannot be opened counts as nothing to delete. The ASSERT
// leaves only this function: the calling test goes on, marked as failed.
void setMail(const char* name, const std::string& value)
{
    if (value.empty()) {
        plat::RegistryKey key{};
        if (plat::regOpenKey(HKEY_LOCAL_MACHINE, mailclient::kSettingsKey, plat::KEY_ALL_ACCESS, &key) == 0) {
            plat::regDeleteValue(key, name);
            plat::regCloseKey(key);
        }
        return;
    }
    ASSERT_EQ(plat::regWriteText(HKEY_LOCAL_MACHINE, mailclient::kSettingsKey, name, value), 0u);
}

// A request with recipients, attachments, body, subject and priority.
class Request {
public:
    // Copies the texts into the fixed-size fields of the records and points the request at the
    // arrays. An empty address is kept as it is, so a test can see how the sender treats such a
    // recipient.
    Request(std::vector<std::pair<std::string, std::string>> recipients, std::vector<std::string> attachments,
            const std::string& subject, const std::string& body, int priority)
    {
        for (const auto& [name, address] : recipients) {
            MailRecipient r{};
            vyxutil_utlSafeStrcpy(r.achName, sizeof r.achName, name.c_str());
            vyxutil_utlSafeStrcpy(r.achAddress, sizeof r.achAddress, address.c_str());
            recipients_.push_back(r);
        }
        for (const std::string& a : attachments) {
            MailAttachment m{};
            vyxutil_utlSafeStrcpy(m.achPath, sizeof m.achPath, a.c_str());
            attachments_.push_back(m);
        }
        request_.dwRecipientCount = static_cast<std::uint32_t>(recipients_.size());
        // Taken only after the loops, since push_back may move a vector's storage. The request
        // points straight into the vectors, so they must not grow from here on. No entries give a
        // null pointer beside a count of 0.
        request_.pRecipients = plat::Slot<MailRecipient>::adopt(recipients_.empty() ? nullptr : recipients_.data());
        request_.dwAttachmentCount = static_cast<std::uint32_t>(attachments_.size());
        request_.pAttachments = plat::Slot<MailAttachment>::adopt(attachments_.empty() ? nullptr : attachments_.data());
        vyxutil_utlSafeStrcpy(request_.achSubject, sizeof request_.achSubject, subject.c_str());
        vyxutil_utlSafeStrcpy(request_.achBody, sizeof request_.achBody, body.c_str());
        request_.lPriority = priority;
    }
    ~Request()
    {
        // The vectors own the arrays and free them when the members are destroyed after this body,
        // so the slots have to let go of them first.
        request_.pRecipients.release();
        request_.pAttachments.release();
    }
    std::uint16_t send()
    {
        g_posted.clear();
        return vyxnmail_SendMessage(&request_, record);
    }

private:
    std::vector<MailRecipient> recipients_;
    std::vector<MailAttachment> attachments_;
    MailRequest request_{};
};

class MailSender : public ::testing::Test {
protected:
    // Runs once for the suite, as starting the server means starting an interpreter. The address
    // listed here is the one the sink refuses with 550; all the others used with it are accepted.
    static void SetUpTestSuite()
    {
        sink_ = new smtptest::Sink(qantest::dataHome() / "smtp-inbox", {"nobody@example.org"});
        ASSERT_TRUE(sink_->running()) << sink_->output();
    }
    static void TearDownTestSuite()
    {
        delete sink_;
        sink_ = nullptr;
    }
    // Also called by hand from a test that removes settings between its cases. It leaves Password
    // alone, so a test that stores one must remove it itself.
    void SetUp() override
    {
        setMail("MailServer", sink_->url());
        setMail("MailFile", "notices@example.org");
        setMail("UserName", "Notice Service");
        plat::RegistryKey key{};
        plat::regCreateKey(HKEY_LOCAL_MACHINE, mailclient::kSettingsKey, plat::KEY_ALL_ACCESS, &key, nullptr);
        const DWORD plain = 0;
        // Security is a number in the registry, not a text, so setMail cannot write it.
        plat::regSetValue(key, "Security", plat::REG_DWORD, &plain, sizeof plain);
        plat::regCloseKey(key);
    }
    static smtptest::Sink* sink_;
};

smtptest::Sink* MailSender::sink_ = nullptr;

TEST_F(MailSender, DeliversTheMemoWithItsBodyAttachmentsAndRecipients)
{
    const fs::path folder = qantest::freshFolder("kmail-attach");
    const fs::path report = folder / "report.pdf";
    std::string content(100 * 1024, '\0');
    // The pattern starts 3, 10, 17 and, as 7 is odd, takes each of the 256 byte values once in
    // every 256 bytes. Zero bytes, carriage returns and line feeds are thus all in the file, and a
    // transfer that cut at a zero or changed line ends would show in the comparison.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + 3);
    std::ofstream(report, std::ios::binary) << content;
    // Two lines of six characters joined by a line feed: 13 bytes.
    Request request({{"Alice", "alice@example.org"}, {"No address", ""}, {"Bob", "bob@example.org"}},
                    {report.string(), (folder / "missing.txt").string()}, "Drawing A-100 released", "line01\nline02", 2);
    const std::size_t before = sink_->messages().size();
    // Neither the recipient without an address nor the attachment that does not exist makes the
    // send fail; both are left out of the mail.
    ASSERT_EQ(request.send(), 0);

    ASSERT_TRUE(sink_->waitForMessages(before + 1, std::chrono::seconds(10)));
    const smtptest::Received mail = sink_->messages().back();
    EXPECT_EQ(mail.from, "notices@example.org");
    EXPECT_EQ(mail.recipients, (std::vector<std::string>{"alice@example.org", "bob@example.org"}));
    EXPECT_EQ(mail.header("Subject"), "Drawing A-100 released");
    EXPECT_EQ(mail.header("To"), "alice@example.org, bob@example.org");
    EXPECT_EQ(mail.header("From"), "\"Notice Service\" <notices@example.org>");
    EXPECT_EQ(mail.header("X-Priority"), "1");
    // The blank line before the text shows that the body starts right after its part's headers.
    // The lone line feed given in the request arrives as CR LF.
    EXPECT_NE(mail.raw.find("\r\n\r\nline01\r\nline02"), std::string::npos) << mail.raw.substr(0, 2000);
    EXPECT_EQ(mail.attachment("report.pdf"), content);
    EXPECT_EQ(mail.raw.find("missing.txt"), std::string::npos);

    // What was posted: the two recipients with an address, the one
    // attachment that exists, and no error.
    std::map<unsigned, std::vector<std::string>> by;
    // Grouping by id lets each kind be checked without fixing the order between kinds. A send that
    // succeeds posts at level 2 throughout; the failures in the tests below post at level 1.
    for (const Posted& p : g_posted) {
        EXPECT_EQ(p.level, 2) << p.id;
        by[p.id].push_back(p.first);
    }
    EXPECT_EQ(by[kMailMsgReady], (std::vector<std::string>{"Notice Service"}));
    EXPECT_EQ(by[kMailMsgRecipientCount], (std::vector<std::string>{"2"}));
    EXPECT_EQ(by[kMailMsgRecipient], (std::vector<std::string>{"Alice", "Bob"}));
    EXPECT_EQ(by[kMailMsgAttachment], (std::vector<std::string>{report.string()}));
    EXPECT_EQ(by[kMailMsgSending].size(), 1u);
}

TEST_F(MailSender, PriorityBecomesTheDeliveryPriorityLetter)
{
    const struct {
        int priority;
        // X-Priority runs the other way from the request's number: 0 gives 5, the lowest, and 2
        // gives 1, the highest. The 7 lies outside the range 0 to 2 and is mailed like 1, as
        // normal.
        const char* xPriority;
    } cases[] = {{0, "5"}, {1, "3"}, {2, "1"}, {7, "3"}};
    for (const auto& c : cases) {
        Request request({{"Alice", "alice@example.org"}}, {}, "priority " + std::to_string(c.priority), "text", c.priority);
        const std::size_t before = sink_->messages().size();
        ASSERT_EQ(request.send(), 0) << c.priority;
        ASSERT_TRUE(sink_->waitForMessages(before + 1, std::chrono::seconds(10)));
        EXPECT_EQ(sink_->messages().back().header("X-Priority"), c.xPriority) << c.priority;
    }
}

TEST_F(MailSender, ARefusedRecipientDoesNotKeepTheMailFromTheOthersButFailsTheSend)
{
    Request request({{"Alice", "alice@example.org"}, {"Nobody", "nobody@example.org"}}, {}, "Partly", "body", 1);
    const std::size_t before = sink_->messages().size();
    // The error does not mean that nothing was sent: Alice's copy still arrives, as the next
    // checks show. A caller that simply repeated the request on this result would mail her again.
    EXPECT_EQ(request.send(), mailclient::kErrRefused);
    ASSERT_TRUE(sink_->waitForMessages(before + 1, std::chrono::seconds(10)));
    EXPECT_EQ(sink_->messages().back().recipients, (std::vector<std::string>{"alice@example.org"}));
    std::vector<std::string> refused;
    for (const Posted& p : g_posted)
        if (p.id == kMailMsgRefused) {
            EXPECT_EQ(p.level, 1);
            refused.push_back(p.first);
        }
    // The insert is the refused address, not the recipient's name "Nobody".
    EXPECT_EQ(refused, (std::vector<std::string>{"nobody@example.org"}));
    EXPECT_TRUE(posted(kMailMsgWriteFailed));
}

TEST_F(MailSender, MissingSettingsOrRecipientsFailWithTheirMessage)
{
    const struct {
        const char* what;
        const char* unset;
        bool addresses;
        unsigned message;
    } cases[] = {
        {"no mail server", "MailServer", true, kMailMsgNoMailServer},
        {"no mail file", "MailFile", true, kMailMsgNoMailFile},
        {"no recipient with an address", nullptr, false, kMailMsgNoRecipients},
    };
    for (const auto& c : cases) {
        // The case before may have deleted a setting. Without this the second case would still
        // lack MailServer and fail with the first case's message.
        SetUp();
        // The last case has no setting to remove; there only the recipient's address is empty.
        if (c.unset)
            setMail(c.unset, "");
        Request request({{"Alice", c.addresses ? "alice@example.org" : ""}}, {}, "s", "b", 1);
        const std::size_t before = sink_->messages().size();
        EXPECT_NE(request.send(), 0) << c.what;
        // The reason has to be the last message posted, with nothing after it.
        EXPECT_EQ(idsPosted().back(), c.message) << c.what;
        EXPECT_EQ(g_posted.back().level, 1) << c.what;
        EXPECT_EQ(sink_->messages().size(), before) << c.what;
    }
}

TEST_F(MailSender, AServerThatIsDownFailsTheWrite)
{
    // Port 1 on loopback, where no server is expected to listen, so the connection itself fails
    // and the error is kErrDelivery, unlike the kErrRefused of a server that answers.
    setMail("MailServer", "smtp://127.0.0.1:1");
    Request request({{"Alice", "alice@example.org"}}, {}, "s", "b", 1);
    EXPECT_EQ(request.send(), mailclient::kErrDelivery);
    EXPECT_EQ(idsPosted().back(), kMailMsgWriteFailed);
}

TEST_F(MailSender, ThePasswordIsStoredOnlyEncrypted)
{
    const std::string secret = "s3cr3t-smtp-pass";
    // The password reaches the program on its standard input, not as an argument. The shell's
    // single quotes hold only while the secret has no single quote in it.
    std::string out = "printf '%s\\n' '" + secret + "' | " + (fs::path(plat::moduleFolder()) / "QanSmtp").string()
                      + " --set-password >/dev/null";
    ASSERT_EQ(std::system(out.c_str()), 0);
    const std::string stored = plat::regReadText(HKEY_LOCAL_MACHINE, mailclient::kSettingsKey, "Password").value_or("");
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.find(secret), std::string::npos);
    char plain[64] = {};
    DWORD size = sizeof plain;
    // size goes in as the room in the buffer and comes back as the length of the text. Comparing
    // exactly that many bytes also shows that the line feed added by printf was not stored.
    ASSERT_TRUE(vyxutil_utlStringDecrypt(plain, &size, stored.c_str(), nullptr, 0));
    EXPECT_EQ(std::string(plain, size), secret);
    // Nor does the registry store hold it in the clear anywhere.
    plat::registryCloseStore();
    for (const auto& e : fs::recursive_directory_iterator(qantest::dataHome() / "registry")) {
        std::ifstream f(e.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(f)), {});
        EXPECT_EQ(bytes.find(secret), std::string::npos) << e.path();
    }
    // SetUp would not remove it, and the next test expects to find no Password at all.
    setMail("Password", "");
}

TEST_F(MailSender, TheSenderStoresThePlainSettingsButNotThePassword)
{
    const std::string program = (fs::path(plat::moduleFolder()) / "QanSmtp").string();
    // std::system returns a wait status, not an exit code. A program ended by a signal gives -1,
    // which matches none of the expected codes.
    const auto run = [&](const std::string& args) {
        const int status = std::system((program + " " + args + " >/dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("--set MailFile 'robot@example.org'"), 0);
    // The name is accepted in lower case and the value is found below under "Security". It must
    // still be 2 there, so the refused "two" that follows may not overwrite it.
    EXPECT_EQ(run("--set security 2"), 0);
    EXPECT_EQ(run("--set Security two"), 2);
    EXPECT_EQ(run("--set Password plain"), 2);
    EXPECT_EQ(plat::regReadText(HKEY_LOCAL_MACHINE, mailclient::kSettingsKey, "MailFile").value_or(""), "robot@example.org");
    EXPECT_EQ(plat::regReadDword(HKEY_LOCAL_MACHINE, mailclient::kSettingsKey, "Security").value_or(0), 2u);
    EXPECT_FALSE(plat::regReadText(HKEY_LOCAL_MACHINE, mailclient::kSettingsKey, "Password").has_value());
}

// The sender program as the notification service runs it: every recipient
// of the request file in one message (one SMTP transaction, so one
// connection), its progress in the session's status window.
TEST_F(MailSender, TheSenderProgramMailsEveryRecipientOfTheFileInOneMessage)
{
    const fs::path folder = qantest::freshFolder("qansmtp-file");
    plat::StatusWindowEndpoint window;
    ASSERT_EQ(window.create("smtptest", sizeof(StatusMessageData)), 0u);
    const fs::path file = folder / "request.Ini";
    // The \x04 stands for a line break in the file's value and arrives as CR LF. In the literal it
    // ends only because S is no hex digit; a following A to F or digit would be read as part of
    // the escape. The window's handle goes into the file, so the window has to be created first.
    std::ofstream(file, std::ios::binary)
        << "[Message]\r\nSubject=Three readers\r\nMessage=First\x04Second\r\nPriority=High\r\nCompId=3\r\nCode=0\r\n"
        << "[Recipients]\r\nRecipient_1=alice@example.org;Recipient_Specified;Address_None\r\n"
        << "Recipient_2=bob@example.org;Recipient_LibUser;Address_None\r\n"
        << "Recipient_3=carol@example.org;Recipient_Specified;Address_None\r\n"
        << "[System]\r\nExternalMsgs=" << window.handleText() << "\r\n";
    const std::size_t before = sink_->messages().size();
    // -1 means that the program is still running. It runs on a thread of its own because this one
    // has to dispatch the window's messages meanwhile.
    std::atomic<int> status{-1};
    std::thread sender([&] {
        status = std::system(((fs::path(plat::moduleFolder()) / "QanSmtp").string() + " " + file.string()).c_str());
    });
    std::vector<std::string> posted;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (status == -1 && std::chrono::steady_clock::now() < until) {
        window.dispatch([&](const void* record, std::size_t) {
            posted.emplace_back(static_cast<const StatusMessageData*>(record)->text);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    sender.join();
    ASSERT_TRUE(WIFEXITED(status.load()));
    EXPECT_EQ(WEXITSTATUS(status.load()), 0);
    ASSERT_TRUE(sink_->waitForMessages(before + 1, std::chrono::seconds(10)));
    // waitForMessages returns as soon as one message is there. The pause gives a second one, sent
    // separately for another recipient, time to arrive and fail the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(sink_->messages().size(), before + 1) << "one message for all three";
    const smtptest::Received mail = sink_->messages().back();
    EXPECT_EQ(mail.recipients, (std::vector<std::string>{"alice@example.org", "bob@example.org", "carol@example.org"}));
    EXPECT_EQ(mail.header("Subject"), "Three readers");
    EXPECT_NE(mail.raw.find("First\r\nSecond"), std::string::npos);
    EXPECT_FALSE(posted.empty()) << "the sender's progress reaches the session";
}

} // namespace

namespace {

// A sender killed after the server's answer to the end of the data, while
// it waits for the answer to its goodbye, has recorded who took the
// message: started again on the same request it sends nothing.
TEST(MailSenderKilled, AfterTheServerTookTheMessageItIsNotSentAgain)
{
    // The sink appends its list of refused addresses to the script's arguments, so an option can
    // be passed the same way. This server gets the test to itself, since it holds back its answer
    // to QUIT.
    smtptest::Sink hanging(qantest::dataHome() / "smtp-hanging", {"--hold-quit"});
    ASSERT_TRUE(hanging.running()) << hanging.output();
    // No fixture runs here, so the test writes the settings it depends on itself.
    setMail("MailServer", hanging.url());
    setMail("MailFile", "notices@example.org");
    const fs::path file = qantest::freshFolder("qansmtp-killed") / "request.Ini";
    // The delivered log is kept by Message-ID, so the request needs one for the second run to
    // recognise it. The process id in it keeps a log left by an earlier run from matching.
    std::ofstream(file, std::ios::binary)
        << "[Message]\r\nSubject=Once\r\nMessage=Only once\r\n"
        << "[Recipients]\r\nRecipient_1=dave@example.org;Recipient_Specified;Address_None\r\n"
        << "[System]\r\nMessage-ID=notification.killed" << ::getpid() << ".Default@test\r\n";
    const std::string program = (fs::path(plat::moduleFolder()) / "QanSmtp").string();
    {
        qantest::Child first({program, file.string()}, qantest::environmentWith({}));
        ASSERT_TRUE(hanging.waitForMessages(1, std::chrono::seconds(30)));
        // The message is taken; the sender waits for the answer to QUIT.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        first.end(SIGKILL);
    }
    qantest::Child again({program, file.string()}, qantest::environmentWith({}));
    EXPECT_EQ(again.endWithin(10, SIGKILL), 0) << again.output();
    // The exit code 0 alone would also fit a second delivery; only the count shows that nothing
    // was sent again.
    EXPECT_EQ(hanging.messages().size(), 1u) << "sent once";
}

} // namespace
