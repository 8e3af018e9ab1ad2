// integration/groupware/tests/groupware_send_test.cpp — sending groupware
// mail after saving it (received by a private SMTP server and read back with
// Python's email package), attaching library documents and importing a
// whole groupware document, on the stand-in over a real groupware server.

#include "integration/groupware/tests/gwfixture.h"

#include "integration/groupware/client/mailsend.h"
#include "integration/groupware/kestoi/savedoc.h"

#include "core/objects/session/docid.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "platform/module.h"
#include "platform/safearray.h"
#include "platform/window.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

namespace gwsend {
namespace {

namespace fs = std::filesystem;
using namespace gwtest;
using namespace kestoi;

template <class... V>
std::vector<plat::Variant> vars(V&&... v)
{
    // Filled by push_back because the elements of an initializer list are const and would have to
    // be copied; forwarding lets temporaries be moved in.
    std::vector<plat::Variant> out;
    (out.push_back(std::forward<V>(v)), ...);
    return out;
}

// The two recipients cover both kinds: a directory name that must be turned into an address, and a
// text that is an address already.
MailSpec mail(const std::string& subject, std::vector<FileAttachment> files)
{
    MailSpec m;
    m.items["Form"] = {"Memo"};
    m.items["Subject"] = {subject};
    m.items["From"] = {"CN=Ann Lee/O=Acme"};
    m.items["SendTo"] = {"CN=John Smith/O=Acme", "bob.doe@example.org"};
    m.body = "First line\nSecond line";
    m.files = std::move(files);
    return m;
}

// The first flags of a mail mapping with the send fields.
DWORD sendFlags(DWORD deleteAfter, DWORD saveType, DWORD saveBefore, DWORD sentAttachments)
{
    // The save-before field starts at bit 19 and the sent-attachments field at bit 21, so the
    // first has two bits: a value above 3 would spill into the second. A sent value of 3 adds
    // 0x600000.
    return mappingFlags(1, 0, 2, deleteAfter, saveType) | (saveBefore << 19) | (sentAttachments << 21);
}

long long documentCount()
{
    return static_cast<long long>(
        kesto::callNumber(kesto::callObject(GroupwareServer::get().mail, "getAllDocuments"), "getCount"));
}

// The sources of the embedded files of a document's Body, in order.
std::vector<std::string> bodyFiles(uint32_t id)
{
    // The document is fetched by its id, so a caller needs no object left over from the call under
    // test.
    Dispatch doc = standInDocument(id);
    std::vector<plat::Variant> a;
    a.push_back(textArg("Body"));
    Dispatch item;
    EXPECT_EQ(callObject(doc.get(), "GetFirstItem", &item, std::move(a)), S_OK);
    plat::Variant objects;
    std::vector<std::string> out;
    // A document without a Body item, or without embedded objects, gives an empty list and no
    // failure. Only a GetFirstItem call that itself fails is reported.
    if (item.get() == nullptr || FAILED(getProperty(item.get(), "EmbeddedObjects", &objects)))
        return out;
    for (plat::Variant& v : arrayElements(objects)) {
        Dispatch f;
        std::string source;
        // An object whose source cannot be read is left out, so it shows up in the caller's
        // comparison as a missing name.
        if (SUCCEEDED(getDispatchFromVariant(f.out(), &v)) && SUCCEEDED(getText(f.get(), "Source", &source, 260)))
            out.push_back(source);
    }
    return out;
}

class GroupwareSending : public ::testing::Test {
protected:
    // One server serves the whole suite. Its port is known only once it runs, so the address goes
    // into the environment here, before any test sends.
    static void SetUpTestSuite()
    {
        smtp_ = new SmtpServer(qantest::freshFolder("groupware-smtp"));
        ::setenv("QAN_KESTO_SMTP_SERVER", ("127.0.0.1:" + smtp_->port()).c_str(), 1);
        ::setenv("QAN_KESTO_MAIL_DOMAIN", "acme.test", 1);
    }
    static void TearDownTestSuite()
    {
        delete smtp_;
        smtp_ = nullptr;
        ::unsetenv("QAN_KESTO_SMTP_SERVER");
    }
    void SetUp() override
    {
        // Checked for each test because a fatal assertion in SetUp keeps the test body from
        // running, so no mail is sent to an address without a port.
        ASSERT_FALSE(smtp_->port().empty()) << "the SMTP server did not start";
        GroupwareServer::get();
        setModuleFolder(plat::moduleFolder() + "/");
        openDatabase(kMailPath);
        // The mark from which newMail counts. Mails of earlier tests stay in the shared server and
        // must not be taken for this test's own.
        received_ = smtp_->messages().size();
    }
    void TearDown() override { setModuleFolder({}); }
    // The messages received since the test began.
    std::vector<ReadMail> newMail() const
    {
        std::vector<ReadMail> out;
        const auto all = smtp_->messages();
        // With three messages at the mark and five now, the fourth and the fifth are returned, in
        // the server's order.
        for (std::size_t i = received_; i < all.size(); ++i)
            out.push_back(readMail(all[i]));
        return out;
    }

    static SmtpServer* smtp_;
    std::size_t received_ = 0;
    // One script lasts for the whole test, so its message boxes add up over the steps; tests look
    // at the last one or compare counts.
    qantest::UiScript ui;
};
SmtpServer* GroupwareSending::smtp_ = nullptr;

// Each row gives a mapping, the attachments chosen in the dialog and what must follow in the
// library, in the mail and in the original. The added count tells the cases apart: 0 when nothing
// is saved, 1 for the mail alone, 3 for the mail and two chosen attachments.
TEST_F(GroupwareSending, TheSaveBeforeSendingDecidesWhatTheSentMailCarries)
{
    const std::vector<FileAttachment> files = {{"a.txt", "alpha"}, {"b.txt", "beta"}, {"c.txt", "gamma"}};
    const struct {
        const char* what;
        DWORD deleteAfter, saveType, saveBefore, sent;
        std::vector<int> selected;   // in the options dialog; none: no dialog
        std::size_t added;
        std::vector<std::string> mailFiles;
        const char* closing;
        std::vector<std::string> keptOnOriginal;
    } cases[] = {
        {"asked with no dialog: the original as it is", 0, kSaveBoth, kAsk, kYes, {}, 0, {"a.txt", "b.txt", "c.txt"}, "",
         {"a.txt", "b.txt", "c.txt"}},
        {"the document only: no link, the copy as it is", 0, kSaveDocumentOnly, kYes, kYes, {}, 1,
         {"a.txt", "b.txt", "c.txt"}, "", {"a.txt", "b.txt", "c.txt"}},
        {"two of three replaced by the link", kAsk, kSaveBoth, kYes, kYes, {0, 1}, 3,
         {"c.txt", "Library Link.Vml"}, "([a.txt] [b.txt] ) ", {"a.txt", "b.txt", "c.txt"}},
        {"two of three kept beside the link", kAsk, kSaveBoth, kYes, 3, {0, 1}, 3,
         {"a.txt", "b.txt", "c.txt", "Library Link.Vml"}, "([a.txt] [b.txt] ) ", {"a.txt", "b.txt", "c.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Desktop desktop;
        desktop.setMapping(0, "Mail", "Memo", sendFlags(c.deleteAfter, c.saveType, c.saveBefore, c.sent), 0, "%Subject%");
        // The case's description is also the mail's subject, which ties the received message to
        // its row.
        const uint32_t id = makeDocument(mail(c.what, files));
        // Counted after the original was made, so the equal count at the end means that the copy
        // made for sending is gone again.
        const long long before = documentCount();
        // The fixture's mark is not moved between cases, so each case needs its own count of the
        // mails so far.
        const std::size_t mailsBefore = newMail().size();
        // Queued before sendDoc, which opens the dialog and returns only when it is done. Rows
        // that choose nothing queue no answer because no dialog should come.
        if (!c.selected.empty())
            ui.answerOnce(kSaveOptionsDialog, [&](plat::DialogDriver& d) {
                d.selectItems(kAttachList, c.selected);
                d.press(kOptionsOk);
            });
        IdArray ids({id});
        ASSERT_EQ(sendDoc({}, ids.v, missing()), S_OK);
        EXPECT_TRUE(desktop.errors.empty()) << desktop.errors.front();
        EXPECT_EQ(desktop.added.size(), c.added);
        const std::vector<ReadMail> sent = newMail();
        ASSERT_EQ(sent.size(), mailsBefore + 1);
        const ReadMail& m = sent.back();
        EXPECT_EQ(m.subject, c.what);
        EXPECT_EQ(m.from, "ann.lee@acme.test");
        EXPECT_EQ(m.to, "john.smith@acme.test, bob.doe@example.org");
        EXPECT_EQ(m.fileNames(), c.mailFiles);
        // Searching backwards from position 0 can match only at the very start, so this tests how
        // the body begins; a closing text may follow.
        EXPECT_EQ(m.body.rfind("First line\nSecond line", 0), 0u) << m.body;
        if (*c.closing) {
            // Compares the end of the body over the length of the closing text, which is 19
            // characters for the two names with their brackets and spaces.
            EXPECT_EQ(m.body.substr(m.body.size() - std::strlen(c.closing)), c.closing) << m.body;
            ASSERT_EQ(desktop.copies.size(), 1u);
            EXPECT_EQ(desktop.copies[0].opFlags, 0x49u);
            EXPECT_EQ(desktop.copies[0].maxDocs, 50u);
            EXPECT_EQ(desktop.copies[0].callFlags, 3u) << "the documents are given";
            // The first document added is the mail itself. The link must name only the two
            // attachments, so the comparison starts at index 1.
            EXPECT_EQ(desktop.copies[0].itemIds, (std::vector<std::string>{desktop.added[1].itemId, desktop.added[2].itemId}));
            EXPECT_EQ(m.files.back().second.find(desktop.added[1].itemId) != std::string::npos, true);
            for (const std::string& w : desktop.written)
                EXPECT_FALSE(fs::exists(w)) << "the pointer file is deleted: " << w;
        } else {
            EXPECT_TRUE(desktop.copies.empty());
            EXPECT_EQ(m.body, "First line\nSecond line");
        }
        // The library's own link file is skipped; the other files must arrive with the content
        // they were made with, not just under the right names.
        for (const auto& [name, content] : m.files) {
            if (name != "Library Link.Vml") {
                EXPECT_EQ(content, name == "a.txt" ? "alpha" : name == "b.txt" ? "beta" : "gamma");
            }
        }
        EXPECT_EQ(bodyFiles(id), c.keptOnOriginal) << "the original keeps its attachments";
        EXPECT_EQ(documentCount(), before) << "the sent copy is removed";
    }
}

// The files a sent mail carries are read back through a file of the
// process's own folder, not one of a foreseeable name in the folder of
// temporary files, where anyone may have put a link to a file of the user's.
TEST_F(GroupwareSending, TheMailsFilesAreReadThroughAFileOfTheProcesssOwn)
{
    const fs::path foreseen = fs::temp_directory_path() / ("kesto-send-" + std::to_string(::getpid()));
    const fs::path victim = qantest::freshFolder("keys") / "id_rsa";
    std::ofstream(victim) << "secret";
    std::error_code ec;
    // Clears what an earlier process with the same id may have left, so the folder and the link in
    // it are made anew.
    fs::remove_all(foreseen, ec);
    fs::create_directory(foreseen);
    fs::create_symlink(victim, foreseen / "part");
    // Removes the folder on every way out, including the early return of a failed ASSERT. Removing
    // the tree deletes the link itself and not the file it points to.
    struct Removed {
        fs::path path;
        ~Removed() { std::error_code ignored; fs::remove_all(path, ignored); }
    } removed{foreseen};

    Desktop desktop;
    desktop.setMapping(0, "Mail", "Memo", sendFlags(0, kSaveBoth, kAsk, kYes), 0, "%Subject%");
    IdArray ids({makeDocument(mail("Keys", {{"a.txt", "alpha"}}))});
    ASSERT_EQ(sendDoc({}, ids.v, missing()), S_OK);
    const std::vector<ReadMail> sent = newMail();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].files.size(), 1u);
    EXPECT_EQ(sent[0].files[0].second, "alpha");
    // The two comparisons belong together: the mail's content shows that nothing was read through
    // the link, and the unchanged file shows that nothing was written through it.
    EXPECT_EQ(readFile(victim), "secret");
}

// The pointer file links only what reached the library: an entry whose save
// failed (no library id) keeps its attachment on the sent copy.
TEST_F(GroupwareSending, OnlyAttachmentsStoredInTheLibraryAreLinkedAndTakenOff)
{
    Desktop desktop;
    const uint32_t id = makeDocument(mail("Mixed", {{"a.txt", "alpha"}, {"b.txt", "beta"}, {"c.txt", "gamma"}}));
    Dispatch doc = standInDocument(id);
    SaveOptions o;
    setField(o.flags, kSentAttachments, kYes);
    o.library = "Default";
    // Fills the entries in the order of the document's files, so the indexes 0 to 2 below stand
    // for a.txt, b.txt and c.txt.
    ASSERT_EQ(getDocAttachments(o, doc.get(), missing()), S_OK);
    ASSERT_EQ(o.attachments.size(), 3u);
    DocId stored{};
    vyxutil_utlSafeStrcpy(stored.id.holdfast.achItemId, sizeof stored.id.holdfast.achItemId, "G7");
    o.attachments[0].docId = stored;   // a.txt stored; b.txt selected, its save failed
    o.attachments[2].selected = false;
    Dispatch workspace;
    ASSERT_EQ(getDispatchFromProgId(workspace.out(), "Kesto.KestoUIWorkspace"), S_OK);
    // Called directly and not through sendDoc, so that an entry with a failed save can be set up
    // by hand.
    ASSERT_EQ(processAttachment(o, doc.get(), workspace.get(), {}), S_OK);
    ASSERT_EQ(desktop.copies.size(), 1u);
    EXPECT_EQ(desktop.copies[0].itemIds, std::vector<std::string>{"G7"});
    // Only a.txt is both selected and stored, so it alone leaves the copy. b.txt has no library
    // id, c.txt was not selected, and the link is added last.
    EXPECT_EQ(bodyFiles(id), (std::vector<std::string>{"b.txt", "c.txt", "Library Link.Vml"}));
    EXPECT_TRUE(desktop.errors.empty());

    std::vector<const AttachmentEntry*> none;
    EXPECT_EQ(closingTextOf(none), "() ");
    AttachmentEntry longName;
    longName.source = std::string(300, 'x');
    // The full entry would be 303 characters: two brackets, 300 letters and a space. Cut to 270 it
    // keeps the opening bracket and 269 letters, and the closing parenthesis still follows.
    EXPECT_EQ(closingTextOf({&longName}), "([" + std::string(269, 'x') + ") ") << "an entry is cut to 270 characters";
}

TEST_F(GroupwareSending, CancelInTheStatusWindowStopsBeforeTheNextMailAndNoRecipientsSendNothing)
{
    Desktop desktop;
    desktop.setMapping(0, "Mail", "Memo", sendFlags(0, kSaveDocumentOnly, kYes, 0), 0, "%Subject%");
    std::vector<uint32_t> list;
    for (const char* subject : {"one", "two", "three", "four"})
        list.push_back(makeDocument(mail(subject, {})));
    plat::Window parent;
    ASSERT_TRUE(parent.create());
    // Runs inside sendDoc for each document added, counted from zero: 1 is the second mail. Cancel
    // is thus pressed while a save is under way, which a step after the call could not do.
    desktop.onAdd = [&](std::size_t n) {
        if (n != 1)
            return;
        const HWND status = ui.liveWindow(VYXDMMSG_IDD_STATUS);
        ASSERT_TRUE(status) << "the status window is open while the second mail is saved";
        EXPECT_TRUE(ui.driver(status)->press(plat::IDCANCEL));
    };
    const std::size_t before = newMail().size();
    IdArray ids(list);
    EXPECT_EQ(sendDoc(parent.handle(), ids.v, missing()), S_OK);
    const std::vector<ReadMail> sent = newMail();
    ASSERT_EQ(sent.size(), before + 2);
    EXPECT_EQ(sent[before].subject, "one");
    EXPECT_EQ(sent[before + 1].subject, "two") << "the mail under way when Cancel came is finished";
    // The mapping saves the document only, so each mail adds one document: two of the four were
    // handled before the loop stopped.
    EXPECT_EQ(desktop.added.size(), 2u);

    MailSpec nobody = mail("nobody", {});
    // The item exists but holds an empty text, which must count as having no recipient.
    nobody.items["SendTo"] = {""};   // and no item of the other name
    Desktop second;
    second.setMapping(0, "Mail", "Memo", sendFlags(0, kSaveDocumentOnly, kYes, 0), 0, "%Subject%");
    ui.answerMessageBoxes(plat::IDOK);
    IdArray lone({makeDocument(nobody)});
    // The result is still S_OK; the person learns of the missing recipients from the message box
    // alone, so that is what the next lines check.
    EXPECT_EQ(sendDoc({}, lone.v, missing()), S_OK);
    ASSERT_FALSE(ui.messageBoxes().empty());
    EXPECT_EQ(ui.messageBoxes().back().text, rscText(14120));
    EXPECT_TRUE(second.added.empty()) << "nothing saved";
    EXPECT_EQ(newMail().size(), before + 2) << "nothing sent";
}

TEST(GroupwareMailAddresses, NamesBecomeAddressesAndRecipientTextsSplitOutsideQuotes)
{
    // A name gives its common part in lower case, with the gaps turned into dots: the comma and
    // the space in "Smith, John" become a single dot. A text with an @ keeps its own domain and is
    // only trimmed.
    const struct {
        const char* name;
        const char* address;
    } names[] = {
        {"CN=John Smith/O=Acme", "john.smith@acme.test"},
        {"Bob Doe/Acme", "bob.doe@acme.test"},
        {"  mary@example.org ", "mary@example.org"},
        {"Smith, John", "smith.john@acme.test"},
    };
    for (const auto& n : names)
        EXPECT_EQ(kesto::mailAddressOf(n.name, "acme.test"), n.address) << n.name;
    // A comma inside quotes does not split, the empty piece between two commas is dropped, and a
    // doubled quote inside quotes stands for one.
    EXPECT_EQ(kesto::recipientNames("\"Smith, John\", Doe,, \"a \"\"b\"\"\""),
              (std::vector<std::string>{"Smith, John", "Doe", "a \"b\""}));
    EXPECT_TRUE(kesto::recipientNames(" , ").empty());
}

// An SMTP server on loopback that answers every command until the client
// begins the message's data, then reads no more of it (as one hung, or
// whose disk filled): once the sockets' buffers are full the client can
// send nothing. Its end closes the connection, which frees a client still
// held.
class StalledSmtpServer {
public:
    // Any step that fails leaves port() at 0 and starts no thread, so a user must check the port
    // before connecting.
    StalledSmtpServer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        // Set on the listening socket before listen, because an accepted connection takes its
        // buffer size from there.
        const int smallBuffer = 64 * 1024;   // what the connection takes in unread stays small
        // The port was left at 0 for the kernel to choose a free one, and getsockname reads the
        // choice back into the same structure.
        if (listener_ < 0 || ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &smallBuffer, sizeof smallBuffer) != 0
            || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), size) != 0 || ::listen(listener_, 1) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) != 0 || ::pipe(stop_) != 0)
            return;
        port_ = ntohs(a.sin_port);
        // Started last, since serve uses the listener and the stop pipe from its first line.
        thread_ = std::thread([this] { serve(); });
    }
    ~StalledSmtpServer()
    {
        // The thread is joined before the descriptors are closed; otherwise it could still be
        // polling them. The byte in the pipe wakes it, as its poll has no timeout.
        if (thread_.joinable()) {
            [[maybe_unused]] const ssize_t n = ::write(stop_[1], "x", 1);
            thread_.join();
        }
        for (int fd : {listener_, stop_[0], stop_[1]})
            if (fd >= 0)
                ::close(fd);
    }
    int port() const { return port_; }
    bool dataBegun() const { return dataBegun_; }

private:
    // Waits for the connection or a line while not told to stop.
    bool readable(int fd) const
    {
        pollfd p[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        // A stop wins even when data has arrived too. The byte is never read from the pipe, so
        // once told to stop, every later call returns false at once.
        return ::poll(p, 2, -1) > 0 && !p[1].revents;
    }
    void serve()
    {
        if (!readable(listener_))
            return;
        const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // With MSG_NOSIGNAL a client that has gone away gives a failed send and not a SIGPIPE that
        // would end the test process.
        const auto say = [peer](const char* line) { return ::send(peer, line, std::strlen(line), MSG_NOSIGNAL) > 0; };
        std::string lines;
        bool talking = peer >= 0 && say("220 stalled ESMTP\r\n");
        while (talking && readable(peer)) {
            char chunk[4096];
            const ssize_t n = ::recv(peer, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            // A line may arrive in pieces, so the text is gathered here. Of "EHLO x\r\nMAIL" the
            // first line is answered and "MAIL" waits for its rest.
            lines.append(chunk, static_cast<std::size_t>(n));
            for (std::size_t end; talking && (end = lines.find('\n')) != std::string::npos; lines.erase(0, end + 1)) {
                if (strncasecmp(lines.c_str(), "DATA", 4) == 0) {
                    // Set only if the reply went out, so a true value means that the client was
                    // invited to send its data. Clearing talking then ends both loops.
                    dataBegun_ = say("354 go on\r\n");
                    talking = false;
                } else {
                    talking = say("250 OK\r\n");
                }
            }
        }
        // The stop pipe is passed as the descriptor to wait for as well, so this sleeps until the
        // destructor writes its byte.
        readable(stop_[0]);   // the data is left unread until the end
        if (peer >= 0)
            ::close(peer);
    }

    int listener_ = -1;
    int stop_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> dataBegun_{false};
    std::thread thread_;
};

// More than the sender's socket can hold unread: three times the largest
// buffer the kernel gives it (4 MiB here), 12 MiB at least.
std::size_t moreThanASendBufferHolds()
{
    // The file holds the least, the usual and the largest size. If it cannot be read the numbers
    // stay 0 and the floor of 12 MiB is used; a largest size of 6 MiB would give 18 MiB.
    std::ifstream limits("/proc/sys/net/ipv4/tcp_wmem");
    std::size_t least = 0, usual = 0, most = 0;
    limits >> least >> usual >> most;
    return std::max<std::size_t>(12u << 20, 3 * most);
}

// A mail larger than the sockets' buffers meets a server that stops reading
// its data: the send fails once nothing moved for the stall limit (two
// seconds here; libcurl judges the rate over its last five seconds), where
// it was held for as long as the server lived.
TEST(GroupwareMailDelivery, AServerThatStopsReadingTheMessageFailsTheSendInsteadOfHoldingIt)
{
    // Held in an optional so that the server can be ended in the middle of the test, before the
    // sending thread is joined.
    std::optional<StalledSmtpServer> server(std::in_place);
    // Checked before the thread exists: a fatal return past a thread not yet joined would
    // terminate the process.
    ASSERT_NE(server->port(), 0) << "the server could not listen";
    kesto::OutgoingMail mail;
    mail.from = "ann.lee@acme.test";
    mail.to = {"john.smith@acme.test"};
    mail.subject = "Too much for a hung server";
    mail.body = "See the file";
    mail.files.push_back({"large.bin", std::string(moreThanASendBufferHolds(), 'x')});
    const std::string address = "127.0.0.1:" + std::to_string(server->port());
    // The future lets the test wait with a time limit, which a plain join cannot do.
    std::promise<std::pair<bool, std::string>> sent;
    auto outcome = sent.get_future();
    std::thread sender([&] {
        std::string error;
        const bool ok = kesto::sendMail(address, mail, &error, std::chrono::seconds(2));
        sent.set_value({ok, error});
    });
    // Far longer than the two seconds given to the send, so a loaded machine does not fail the
    // test, while a send that never ends is reported and not waited for without end.
    const bool ended = outcome.wait_for(std::chrono::seconds(90)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the send was still held by the server 90 seconds on";
    EXPECT_TRUE(server->dataBegun()) << "the send ended before the message's data";
    // Must come before the join: if the send is still held, only the closing of the connection
    // frees its thread.
    server.reset();   // closes the connection: a send still held ends now
    sender.join();
    // Looked at only when the send ended by itself. Otherwise its result came from the closed
    // connection and says nothing about the stall limit.
    if (ended) {
        const auto [ok, error] = outcome.get();
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.empty());
    }
}

// ---- Attaching and importing -----------------------------------------------------------------

TEST_F(GroupwareSending, LibraryDocumentsAreAttachedAsOnePointerFileOrAsCopies)
{
    // Both rows have 2 in the low bits, which attaches without asking; bit 3 chooses between the
    // words 2 for one pointer file and 10 for copies.
    const struct {
        const char* what;
        DWORD word;   // the configuration's attach word
        std::vector<std::string> attached;
    } cases[] = {
        {"a pointer file", 2 | (0 << 3), {"Library Link.Vml"}},
        {"copies", 2 | (1 << 3), {"plan.pdf", "notes.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Desktop desktop;
        desktop.cfg->area.settings.dwFlags1 = c.word;
        desktop.cfg->area.settings.dwFlags2 = 1;
        vyxutil_utlSafeStrcpy(desktop.cfg->area.settings.achText, sizeof desktop.cfg->area.settings.achText, ".pdf;.txt");
        desktop.picks = {{"plan.pdf", "%PDF plan"}, {"notes.txt", "notes"}};
        MailSpec withBody = mail("body", {});
        MailSpec otherItem = mail("other", {});
        otherItem.bodyItem = "Notes";
        const uint32_t first = makeDocument(withBody), second = makeDocument(otherItem);
        // A document without any rich-text item stays as it is.
        Ref plain = kesto::callObject(GroupwareServer::get().mail, "createDocument");
        kesto::call(plain, "replaceItemValue", vars(plat::Variant::ofText("Subject"), plat::Variant::ofText("plain")));
        kesto::call(plain, "save");
        // The note id is text in hexadecimal, hence base 16: "1A2" is 418.
        const uint32_t third = static_cast<uint32_t>(std::stoul(kesto::callText(plain, "getNoteID"), nullptr, 16));
        IdArray ids({first, second, third});
        EXPECT_EQ(attachDoc({}, ids.v, missing()), S_OK);
        EXPECT_TRUE(desktop.errors.empty()) << desktop.errors.front();
        // One request serves all three documents: the person picks once and the same files go into
        // each document that can take them.
        ASSERT_EQ(desktop.copies.size(), 1u);
        EXPECT_EQ(desktop.copies[0].callFlags, 1u) << "the user picks the documents";
        EXPECT_EQ(desktop.copies[0].opFlags, c.attached.size() == 1 ? 0x49u : 0x09u);
        EXPECT_EQ(desktop.copies[0].fileSpec, ".pdf;.txt");
        EXPECT_EQ(desktop.copies[0].maxDocs, 50u);
        EXPECT_EQ(bodyFiles(first), c.attached);
        Dispatch doc = standInDocument(second);
        std::vector<plat::Variant> a;
        a.push_back(textArg("Notes"));
        Dispatch notes;
        plat::Variant objects;
        ASSERT_EQ(callObject(doc.get(), "GetFirstItem", &notes, std::move(a)), S_OK);
        ASSERT_EQ(getProperty(notes.get(), "EmbeddedObjects", &objects), S_OK);
        EXPECT_EQ(arrayElements(objects).size(), c.attached.size()) << "the first rich-text item when Body is missing";
        // Attaching must not create a Body where the document had no rich-text item.
        EXPECT_FALSE(kesto::call(kesto::callObject(GroupwareServer::get().mail, "getDocumentByID",
                                                   vars(plat::Variant::ofText(noteIdText(third)))),
                                 "hasItem", vars(plat::Variant::ofText("Body")))
                         .boolVal);
        for (const std::string& w : desktop.written) {
            EXPECT_FALSE(fs::exists(w)) << "picked files are deleted: " << w;
            if (c.attached.size() > 1) {
                EXPECT_FALSE(fs::exists(fs::path(w).parent_path())) << "and their folder";
            }
        }
    }

    // Switched off, a cancelled choice, a cancelled pick: nothing attached.
    for (DWORD word : {1u, 0u, 2u | (1u << 3)}) {
        Desktop desktop;
        desktop.cfg->area.settings.dwFlags1 = word;
        desktop.copyAnswer = 2;
        if (word == 0)
            ui.answerOnce(kAttachChoiceDialog, [](plat::DialogDriver& d) {
                EXPECT_EQ(d.checked(kChoicePointer), 1);
                d.press(plat::IDCANCEL);
            });
        const uint32_t id = makeDocument(mail("off", {}));
        IdArray ids({id});
        EXPECT_EQ(attachDoc({}, ids.v, missing()), S_OK) << word;
        EXPECT_EQ(desktop.copies.size(), word == 2u + 8u ? 1u : 0u) << word;
        EXPECT_TRUE(bodyFiles(id).empty()) << word;
    }
    // Asked: copies chosen in the dialog.
    Desktop desktop;
    desktop.picks = {{"one.txt", "1"}};
    ui.answerOnce(kAttachChoiceDialog, [](plat::DialogDriver& d) {
        d.press(kChoiceCopies);
        d.press(plat::IDOK);
    });
    const uint32_t id = makeDocument(mail("asked", {}));
    IdArray ids({id});
    EXPECT_EQ(attachDoc({}, ids.v, missing()), S_OK);
    ASSERT_EQ(desktop.copies.size(), 1u);
    EXPECT_EQ(desktop.copies[0].opFlags, 0x09u);
    EXPECT_EQ(desktop.copies[0].fileSpec, "") << "no restriction, no filter";
    EXPECT_EQ(bodyFiles(id), std::vector<std::string>{"one.txt"});
}

// In a temporary folder other users can write to, a pointer file of a name
// anyone can foresee would go where they may have put a link: the desktop is
// given the user's own folder in it.
TEST_F(GroupwareSending, APointerFileIsAskedForInTheUsersOwnTemporaryFolder)
{
    const fs::path shared = qantest::freshFolder("shared");
    // Everyone may write here, with the sticky bit set, as is usual for a system's shared
    // temporary folder.
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    qantest::ScopedEnvironment tmpdir("TMPDIR", shared.string());
    Desktop desktop;
    desktop.cfg->area.settings.dwFlags1 = 2;
    desktop.cfg->area.settings.dwFlags2 = 1;
    IdArray ids({makeDocument(mail("body", {}))});
    EXPECT_EQ(attachDoc({}, ids.v, missing()), S_OK);
    ASSERT_EQ(desktop.copies.size(), 1u);
    const fs::path folder = desktop.copies[0].folder;
    // The folder given to the desktop must lie directly in the shared one and be open to its owner
    // alone, so both its parent and its exact permission bits are compared.
    EXPECT_EQ(folder.parent_path(), shared);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    fs::permissions(shared, fs::perms::owner_all);
}

TEST_F(GroupwareSending, AWholeGroupwareDocumentComesBackFromTheLibraryAndOpens)
{
    // The library's copy: a whole-note file the save wrote.
    const uint32_t id = makeDocument(mail("Imported report", {{"plan.txt", "plan body"}}));
    const fs::path folder = qantest::freshFolder("groupware-import");
    char err[512] = {};
    Dispatch workspace;
    ASSERT_EQ(getDispatchFromProgId(workspace.out(), "Kesto.KestoUIWorkspace"), S_OK);
    Dispatch doc = standInDocument(id);
    const std::string note = (folder / "note.Vnd").string();
    ASSERT_EQ(saveKestoDocument(err, sizeof err, note.c_str(), doc.get(), true, workspace.get(), {}), S_OK) << err;
    // The note is kept as bytes, so the same content can be offered below under three different
    // names.
    const std::string bytes = readFile(note);

    // The name alone decides: "report.VND" matches ".Vnd" whatever the case, while the same bytes
    // named .txt, or with no extension, are refused with a message and add no document.
    for (const char* name : {"report.VND", "report.txt", "report"}) {
        SCOPED_TRACE(name);
        Desktop desktop;
        desktop.picks = {{name, bytes}};
        const long long before = documentCount();
        callLog(true);
        ui.answerMessageBoxes(plat::IDOK);
        // The script keeps the boxes of the earlier names, so each round compares with the count
        // at its own start.
        const std::size_t boxes = ui.messageBoxes().size();
        EXPECT_EQ(importDoc({}), S_OK);
        const std::string calls = callLogText();
        callLog(false);
        ASSERT_EQ(desktop.copies.size(), 1u);
        EXPECT_EQ(desktop.copies[0].opFlags, 0x0Bu);
        EXPECT_EQ(desktop.copies[0].fileSpec, ".Vnd");
        EXPECT_EQ(desktop.copies[0].maxDocs, 1u);
        ASSERT_EQ(desktop.written.size(), 1u);
        EXPECT_FALSE(fs::exists(desktop.written[0])) << "the copied file is deleted";
        if (std::string(name) == "report.VND") {
            EXPECT_EQ(documentCount(), before + 1);
            EXPECT_NE(calls.find("EditDocument"), std::string::npos) << calls;
            EXPECT_EQ(ui.messageBoxes().size(), boxes);
        } else {
            EXPECT_EQ(documentCount(), before);
            ASSERT_EQ(ui.messageBoxes().size(), boxes + 1);
            EXPECT_EQ(ui.messageBoxes().back().text, rscText(14119));
        }
        EXPECT_TRUE(desktop.errors.empty()) << desktop.errors.front();
    }
    Desktop cancelled;
    cancelled.copyAnswer = 2;
    EXPECT_EQ(importDoc({}), S_OK);
    cancelled.running = false;
    // A cancelled pick is a normal end and gives S_OK, but a desktop that is not running has its
    // code handed through to the caller unchanged.
    EXPECT_EQ(importDoc({}), -2) << "no desktop: its answer as it is";
}

// An imported note may name a form of the support database: opened from the
// mail database it runs no form logic (no file is taken into it).
TEST_F(GroupwareSending, ADocumentOutsideTheSupportDatabaseRunsNoFormLogic)
{
    const fs::path folder = qantest::freshFolder("groupware-outside");
    std::ofstream(folder / "secret.txt") << "secret";
    MailSpec m;
    // Form, folder and file list are filled so that the form's logic, if it ran, would have a real
    // file to take in; an empty result then means that it did not run.
    m.items = {{"Form", {"VYXTempForm"}}, {"fFilePath", {folder.string()}}, {"fFilesToAttach", {"secret.txt"}}};
    const uint32_t id = makeDocument(m);
    Dispatch workspace, ui2;
    ASSERT_EQ(getDispatchFromProgId(workspace.out(), "Kesto.KestoUIWorkspace"), S_OK);
    Dispatch doc = standInDocument(id);
    std::vector<plat::Variant> edit;
    // The arguments go by position, so the two leading ones are passed as missing to bring the
    // document into third place.
    edit.push_back(missingArg());
    edit.push_back(missingArg());
    edit.push_back(objectArg(doc.get()));
    edit.push_back(plat::Variant::ofBool(false));
    ASSERT_EQ(callObject(workspace.get(), "EditDocument", &ui2, std::move(edit)), S_OK);
    plat::Variant has;
    std::vector<plat::Variant> a;
    a.push_back(textArg("fAttachments"));
    // The form's logic would leave its trace in this item, so its absence after the document was
    // opened is the proof.
    ASSERT_EQ(callMethod(doc.get(), "HasItem", &has, 1, a.data()), S_OK);
    EXPECT_EQ(has.boolVal, 0);
}

}  // namespace
}  // namespace gwsend
