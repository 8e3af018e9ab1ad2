// client/messages/tests/msgto_test.cpp — the message sender as the
// notification service starts it: through the community server to a
// messenger of this process, with its control file, address file,
// attachments and archive folder, its debug file and its exit codes.

#include "client/messages/tests/community.h"
#include "platform/module.h"
#include "platform/process.h"
#include "tests/support/testing.h"
#include "tests/support/this_program.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A process hands on only the low eight bits of its exit status, so 0x80004005 arrives as 0x05.
constexpr DWORD kFailed = 0x80004005u & 0xFF;   // E_FAIL as an exit status
// The exit status when the send to one recipient failed and another had the message. A name that
// could not be resolved does not lead to it: with zelda unresolved and alice reached, the sender
// ends with 0.
constexpr DWORD kSentToSome = 3;
// The environment variable that tells the process playing bob where the community server listens.
constexpr const char* kSilentPeerPort = "QAN_TEST_SILENT_PEER_PORT";

// Replaces the file with exactly these bytes; binary mode leaves each \r\n as it is. The stream is
// a temporary and closes at the end of the statement, so the text is written out before a sender
// is started on it.
void write(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// The sender run on a control file while the listener keeps its session.
DWORD runSender(const std::vector<std::string>& arguments, msgtest::Listener* listener = nullptr)
{
    plat::Process sender;
    std::vector<std::string> command{plat::moduleFolder() + "/QanMsgTo"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // EXPECT and not ASSERT here, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(sender.start(command), 0u);
    // The receiving messenger lives in this process and takes messages in only while it is pumped.
    // A plain wait would leave the sender without an answer, so the listener pumps and asks with
    // wait(0) whether the sender has ended. Without a listener, the wait below does all the
    // waiting.
    if (listener)
        listener->pumpUntil([&] { return sender.wait(0); }, 120000);
    EXPECT_TRUE(sender.wait(120000));
    return sender.exitCode();
}

// The same path for every run, so a test removes the file before it starts the sender; otherwise
// it could read what an earlier run wrote.
std::string debugFile() { return (qantest::dataHome() / "sender.dbg").string(); }

// Settings that lead to the community server of this process, with the debug file on. Further
// settings go into more, each line with its own \r\n; another password makes the login fail.
void writeSenderSettings(const std::string& more = {}, const char* password = msgtest::kPassword)
{
    msgtest::writeSenderSettings(qantest::dataHome(), msgtest::Community::get().port(),
                                 "Debug=yes\r\nDebugFile=" + debugFile() + "\r\n" + more, password);
}

TEST(MessageSender, FailsWithoutAControlFileAndSaysNothing)
{
    const fs::path folder = qantest::freshFolder("msgto-none");
    writeSenderSettings();
    // No argument at all, and the path of a file that does not exist.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{(folder / "missing.Ini").string()}}) {
        fs::remove(debugFile());
        EXPECT_EQ(runSender(arguments), kFailed);
        // The settings do ask for a debug file, yet a run without a control file must not even
        // create it.
        EXPECT_FALSE(fs::exists(debugFile()));
    }
}

// All tests of the class share one login of alice, made before the first and ended after the last.
// What a test must not inherit is renewed in SetUp: the folder, and the messages heard so far.
class SenderToAlice : public ::testing::Test {
protected:
    static void SetUpTestSuite() { alice_ = new msgtest::Listener("alice"); }
    static void TearDownTestSuite()
    {
        delete alice_;
        alice_ = nullptr;
    }
    void SetUp() override
    {
        folder = qantest::freshFolder("msgto");
        // The blank in the name is needed: run() splits the path there.
        control = folder / "request file.Ini";
        alice_->take();
    }
    // One whole run: writes the control file, clears the debug file and starts the sender with
    // alice listening. Since the sender may remove or move the control file, it is written anew
    // each time.
    DWORD run(const std::string& controlText)
    {
        write(control, controlText);
        fs::remove(debugFile());
        // The service passes the path unquoted: its blank splits it in two.
        const std::string path = control.string();
        // The last blank is the one in "request file.Ini", so a blank in the folder's path would
        // stay inside the first argument. The sender gets ".../request" and "file.Ini" and has to
        // put them together again.
        const std::size_t blank = path.rfind(' ');
        return runSender({path.substr(0, blank), path.substr(blank + 1)}, alice_);
    }
    std::vector<msgtest::Heard> heard()
    {
        // The condition is never true, so this pumps for the whole 300. Taking the messages also
        // empties the listener: a second call gives only what came since.
        alice_->pumpUntil([] { return false; }, 300);   // what is on its way arrives
        return alice_->take();
    }
    static std::string debug() { return qantest::fileContent(debugFile()); }

    static msgtest::Listener* alice_;
    fs::path folder, control;
};
msgtest::Listener* SenderToAlice::alice_ = nullptr;

TEST_F(SenderToAlice, SendsTheMessageWithItsReferencesAndArchivesTheControlFile)
{
    const fs::path archive = qantest::freshFolder("msgto-archive");
    writeSenderSettings("MoveControlFileToDir=" + archive.string() + "\r\n");
    // The two reference files differ in where they lie: this one beside the control file, the
    // other in a folder of its own. That decides below which of them is removed.
    const fs::path inside = folder / "ref1.ptr";
    const fs::path outsideFolder = qantest::freshFolder("msgto-outside");
    const fs::path outside = outsideFolder / "ref2.ptr";
    write(inside, "[Library]\r\nName=Drawings\r\nType=velcordoc\r\nVelcorDocServer=srv1\r\nVelcorDocLibName=DRW\r\n"
                  "[DocReference_0]\r\nFileName=plan.dwg\r\nTitle=Plan\r\nVelcorDocId=D-7\r\nVelcorDocVersion=2\r\n"
                  "VelcorDocDraft=1\r\n");
    write(outside, "[Library]\r\nName=Parts\r\nType=Brixom\r\nBrixomServer=bx\r\nBrixomSystem=SYS\r\n"
                   "[DocReference_0]\r\nFileName=bolt.txt\r\nTitle=Bolt\r\nBrixomItemId=I9\r\nBrixomVersId=V1\r\n");
    // An INI value is one line, so \x04 stands for the line break and arrives as \n. In the source
    // a hex escape runs on over any hex digits that follow; the V of "Version" ends it, while a
    // word starting with A to F would be swallowed.
    const DWORD code = run("[System]\r\nExternalMsgs=0\r\n[Message]\r\nMessage=Released\x04Version 2\r\nCompId=4\r\n"
                           "Code=77\r\nPriority=high\r\n[Recipients]\r\n"
                           "Recipient_1=alice;Recipient_Specified;Address_None;\r\n"
                           "Recipient_3=bob;Recipient_Specified;Address_None\r\n"
                           "[Attachments]\r\nAttachment_1=" + inside.string() + "\r\nAttachment_2=" + outside.string() +
                           "\r\nAttachment_3=" + (folder / "gone.ptr").string() + "\r\n");
    // Neither the missing third attachment nor the end of the semicolon-closed first entry makes
    // the run fail.
    EXPECT_EQ(code, 0u) << debug() << msgtest::Community::get().output();
    const std::vector<msgtest::Heard> got = heard();
    ASSERT_EQ(got.size(), 1u) << debug();   // bob, as Recipient_3 after a gap, is not read
    EXPECT_NE(got[0].text.find("Released\nVersion 2"), std::string::npos) << got[0].text;
    EXPECT_EQ(got[0].componentId, 4);
    EXPECT_EQ(got[0].code, 77);
    EXPECT_EQ(got[0].priority, 3);
    EXPECT_EQ(got[0].msgSubType, 1);
    ASSERT_EQ(got[0].references.size(), 2u);
    // Nine fields in fixed order: library name, type, server, library or system, id, version,
    // draft mark, file name, title. The library's type decides which keys fill the middle ones;
    // the Brixom file gives no draft mark, so its seventh field is empty.
    EXPECT_EQ(got[0].references[0], (std::vector<std::string>{"Drawings", "velcordoc", "srv1", "DRW", "D-7", "2", "1",
                                                               "plan.dwg", "Plan"}));
    EXPECT_EQ(got[0].references[1],
              (std::vector<std::string>{"Parts", "Brixom", "bx", "SYS", "I9", "V1", "", "bolt.txt", "Bolt"}));
    // The control file went, archived; of the references only the one in its folder went with it.
    EXPECT_FALSE(fs::exists(control));
    EXPECT_TRUE(fs::exists(archive / "request file.Ini"));
    // The archived file is read by crudini, a program of its own, so it must be installed. The
    // quotes hold the path together at its blank.
    EXPECT_EQ(qantest::commandOutput("crudini --get '" + (archive / "request file.Ini").string() + "' Message Code"),
              "77\n");
    EXPECT_FALSE(fs::exists(inside));
    EXPECT_TRUE(fs::exists(outside));
}

TEST_F(SenderToAlice, AddressKindsDecideWhoGetsTheMessageAndTheExitCode)
{
    const fs::path addresses = folder / "addresses.ini";
    write(addresses, "[MsgTo Addresses]\r\nAlice Liddell=alice\r\n");
    writeSenderSettings("AddressControlFile=" + addresses.string() + "\r\n");
    // A recipient without a usable address is named in the debug file and left out. The run fails
    // with kFailed only when nobody is left to send to. "address_parleyon" in small letters shows
    // that the case of the kinds does not matter, and the malformed entry has two parts instead of
    // three.
    struct Case {
        const char* what;
        std::string recipients;
        DWORD exit;
        std::size_t received;
        const char* said;   // in the debug file
    } const cases[] = {
        {"a name in the address file", "Recipient_1=Alice Liddell;Recipient_LibUser;Address_IniFile\r\n", 0, 1,
         "the address control file gives the address alice"},
        {"a name the address file lacks", "Recipient_1=Nobody;Recipient_LibUser;Address_IniFile\r\n", kFailed, 0,
         "Nobody has no messaging address"},
        {"a name the server resolves", "Recipient_1=alice;Recipient_LibGrpMember;address_parleyon\r\n", 0, 1,
         "alice is resolved to"},
        {"one the server cannot resolve beside one it can",
         "Recipient_1=zelda;Recipient_Specified;Address_Parleyon\r\n"
         "Recipient_2=alice;Recipient_Specified;Address_None\r\n",
         0, 1, "zelda could not be resolved"},
        {"a malformed entry ends the list", "Recipient_1=alice;Recipient_Specified\r\n", kFailed, 0,
         "Reading the recipients"},
        {"an unknown kind ends the list", "Recipient_1=alice;Recipient_Somebody;Address_None\r\n", kFailed, 0,
         "Reading the recipients"},
    };
    for (const Case& c : cases) {
        const DWORD code = run("[Message]\r\nMessage=Hello\r\nCompId=1\r\nCode=1\r\n[Recipients]\r\n" + c.recipients);
        EXPECT_EQ(code, c.exit) << c.what << "\n" << debug();
        EXPECT_EQ(heard().size(), c.received) << c.what;
        EXPECT_NE(debug().find(c.said), std::string::npos) << c.what << "\n" << debug();
        // The control file goes in the failing cases too: once the message was read, a bad
        // recipient does not keep it.
        EXPECT_FALSE(fs::exists(control)) << c.what;
    }
}

// Bob, in a process of his own, is logged in but his messenger takes
// nothing in (nothing pumps it), so a conversation with him never opens.
TEST(SilentPeer, DISABLED_Bob)
{
    // The server belongs to the process that starts this one, so its port has to come from
    // outside. Without it, as when disabled tests are run by hand, the test is skipped.
    const char* port = std::getenv(kSilentPeerPort);
    if (!port)
        GTEST_SKIP() << "run by SenderToAlice";
    msgtest::Listener bob("bob", static_cast<std::uint16_t>(std::stoi(port)));
    ASSERT_TRUE(bob.receiver && bob.receiver->active);
    std::printf("peer: ready\n");
    // Output to a pipe is buffered; without the flush the line would stay here while pause()
    // blocks, and the parent would wait for it in vain.
    std::fflush(stdout);
    ::pause();   // until the test ends this process
}

// The send to bob ends with the sender's wait; alice, next, still has her
// message, and the run says that only some recipients had theirs.
TEST_F(SenderToAlice, ARecipientWhoNeverAnswersIsGivenUpAfterTheWaitAndTheNextIsTried)
{
    writeSenderSettings();
    // This same program is started again, limited by the filter to the one test that plays bob.
    // Its DISABLED_ prefix keeps it out of ordinary runs, hence the second option.
    qantest::Child bob({qantest::thisProgram(), "--gtest_filter=SilentPeer.DISABLED_Bob",
                        "--gtest_also_run_disabled_tests"},
                       qantest::environmentWith({{kSilentPeerPort, std::to_string(msgtest::Community::get().port())},
                                                 {"ASAN_OPTIONS", "detect_leaks=0"}}));
    // The sender may start only when bob is logged in; the case wanted is a recipient who is there
    // and silent, not one who is absent.
    ASSERT_FALSE(bob.waitFor("peer: (ready)", 60).empty()) << bob.output();
    const DWORD code = run("[Message]\r\nMessage=Hello\r\nCompId=1\r\nCode=1\r\n[Recipients]\r\n"
                           "Recipient_1=bob;Recipient_Specified;Address_None\r\n"
                           "Recipient_2=alice;Recipient_Specified;Address_None\r\n");
    // Bob sits in pause() and would not end by himself. He is ended before the checks.
    bob.end(SIGKILL);
    EXPECT_EQ(code, kSentToSome) << debug();
    EXPECT_EQ(heard().size(), 1u) << debug();
    const std::string said = debug();
    const std::size_t unanswered = said.find("The wait for the message to bob ended without an answer.");
    ASSERT_NE(unanswered, std::string::npos) << said;
    EXPECT_NE(said.find("The message to bob (bob) failed or was not confirmed in time."), std::string::npos) << said;
    // The search starts at bob's line, so alice's success must be written after it: she was tried
    // once the wait for bob was over.
    EXPECT_NE(said.find("The message was sent to alice (alice).", unanswered), std::string::npos) << said;
}

TEST_F(SenderToAlice, RefusesBadMessagesAndKeepsTheFileWhenTheLoginFails)
{
    writeSenderSettings();
    // The recipient added to each case is a good one, so every refusal comes from the [Message]
    // section alone.
    struct Case {
        const char* what;
        std::string message;
    } const cases[] = {
        {"component 0", "Message=Hello\r\nCompId=0\r\nCode=1\r\n"},
        {"component 9", "Message=Hello\r\nCompId=9\r\nCode=1\r\n"},
        {"no code", "Message=Hello\r\nCompId=1\r\n"},
        {"no text", "CompId=1\r\nCode=1\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run("[Message]\r\n" + c.message + "[Recipients]\r\nRecipient_1=alice;Recipient_Specified;Address_None\r\n"),
                  kFailed)
            << c.what;
        EXPECT_TRUE(heard().empty()) << c.what;
        EXPECT_FALSE(fs::exists(control)) << c.what << ": a control file that was read goes";
    }
    // From here on the message is fine and the login is what fails. The control file then stays,
    // in contrast to the cases above, and the same request can be run again.
    writeSenderSettings({}, "not the password");
    EXPECT_EQ(run("[Message]\r\nMessage=Hello\r\nCompId=1\r\nCode=1\r\n[Recipients]\r\n"
                  "Recipient_1=alice;Recipient_Specified;Address_None\r\n"),
              kFailed);
    EXPECT_NE(debug().find("The login to the messaging server failed"), std::string::npos) << debug();
    EXPECT_TRUE(fs::exists(control));
    // A port past 65535 (the server's own plus 65536, which 16 bits would
    // wrap to it), 0 or of too many digits is refused by name and nothing is
    // sent, where the sender once logged in on the default port.
    for (const std::string& port : {std::to_string(msgtest::Community::get().port() + 65536), std::string("0"),
                                   std::string("99999999999999999999")}) {
        // The helper above always writes the port the server really has, so the whole settings
        // file is written here by hand.
        std::ofstream(qantest::dataHome() / "QANMSGTO.INI", std::ios::binary | std::ios::trunc)
            << "[Control]\r\nProfile=notices\r\nPassword=" << msgtest::kPassword << "\r\nServer=127.0.0.1:" << port
            << "\r\nDebug=yes\r\nDebugFile=" << debugFile() << "\r\n";
        EXPECT_EQ(run("[Message]\r\nMessage=Hello\r\nCompId=1\r\nCode=1\r\n[Recipients]\r\n"
                      "Recipient_1=alice;Recipient_Specified;Address_None\r\n"),
                  kFailed)
            << port;
        EXPECT_TRUE(heard().empty()) << port;
        // The port is quoted as it stands in the settings, so even the one of twenty digits must
        // appear in full and not as a cut or wrapped number.
        EXPECT_NE(debug().find("The messaging server 127.0.0.1:" + port + " names no port from 1 to 65535"),
                  std::string::npos)
            << debug();
        EXPECT_TRUE(fs::exists(control)) << port;
    }
}

} // namespace
