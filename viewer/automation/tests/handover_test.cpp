// The hand-over between two starts of the viewer, as two real processes, and
// the command socket's refusals.
#include "viewer/automation/handover.h"

#include "platform/process.h"
#include "platform/profile.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using viewer::automation::HandOverServer;

std::vector<std::string> linesOf(const fs::path& file)
{
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool waitFor(const fs::path& file)
{
    for (int i = 0; i < 1000 && !fs::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(file);
}

// One start of the viewer; ended at the end of the test, however it goes.
struct Start {
    plat::Process process;
    ~Start()
    {
        if (process.started() && !process.wait(0)) {
            process.askToEnd();
            if (!process.wait(5000))
                process.terminate(9);
        }
    }
};

struct Folder {
    fs::path root = qantest::freshFolder();
    std::string profile = (root / "lumoview.ini").string();
    std::string received = (root / "received").string();
    std::vector<std::string> args(const std::string& ready, const char* commandLine) const
    {
        return {QAN_HANDOVER_PEER, "start", profile, received, (root / ready).string(), commandLine};
    }
};

TEST(HandOver, SecondStartHandsItsFileToTheRunningViewerAndEnds)
{
    Folder f;
    Start first;
    ASSERT_EQ(first.process.start(f.args("ready", "/docs/a.tif")), 0u);
    ASSERT_TRUE(waitFor(f.root / "ready"));

    for (const char* path : {"/docs/b one.tif", ""}) {
        Start second;
        ASSERT_EQ(second.process.start(f.args("ready-2", path)), 0u);
        ASSERT_TRUE(second.process.wait(20000));
        EXPECT_EQ(second.process.exitCode(), 3u) << "the second start hands over and ends";
        EXPECT_FALSE(fs::exists(f.root / "ready-2")) << "it never became a viewer";
    }
    // A start for automation or embedding has nothing to hand over.
    Start automated;
    ASSERT_EQ(automated.process.start({QAN_HANDOVER_PEER, "start-automated", f.profile, f.received,
                                       (f.root / "ready-3").string()}),
              0u);
    ASSERT_TRUE(automated.process.wait(20000));
    EXPECT_EQ(automated.process.exitCode(), 3u);
    EXPECT_FALSE(fs::exists(f.root / "ready-3"));
    // The empty command line arrives as an empty path: the viewer asks for a file.
    EXPECT_EQ(linesOf(f.received), (std::vector<std::string>{"/docs/b one.tif", ""}));
    EXPECT_TRUE(plat::profileGetSection(viewer::automation::kLoadFilesSection, f.profile.c_str()).empty());
    EXPECT_FALSE(first.process.wait(0)) << "the running viewer goes on";
}

TEST(HandOver, OfTwoStartingAtOnceOneBecomesTheViewer)
{
    Folder f;
    Start a, b;
    ASSERT_EQ(a.process.start(f.args("ready-a", "/docs/a.tif")), 0u);
    ASSERT_EQ(b.process.start(f.args("ready-b", "/docs/b.tif")), 0u);
    // The one that hands over ends; the other stays the viewer.
    bool aEnded = false, bEnded = false;
    for (int i = 0; i < 2000 && !aEnded && !bEnded; ++i) {
        aEnded = a.process.wait(0);
        bEnded = b.process.wait(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(aEnded, bEnded) << "exactly one start ends";
    Start& ended = aEnded ? a : b;
    EXPECT_EQ(ended.process.exitCode(), 3u);
    EXPECT_TRUE(waitFor(f.root / (aEnded ? "ready-b" : "ready-a")));
    EXPECT_EQ(linesOf(f.received), (std::vector<std::string>{aEnded ? "/docs/a.tif" : "/docs/b.tif"}));
}

// A viewer that hangs, with or without the lock, or is stopped as a whole,
// keeps the next start waiting only for the time-out; then that start
// becomes the viewer, and a third start hands its file to it. A stopped one
// once kept the next start waiting for good on its running-object table.
TEST(HandOver, AHungViewerLetsTheNextStartServeAfterTheTimeOut)
{
    for (const char* holds : {"lock", "no lock", "stopped"}) {
        Folder f;
        Start hung;
        // In a process group of its own, which the test program ties to the
        // session: a group of the test program's left without a tie while it
        // holds a stopped process is sent SIGHUP, which would end the hung
        // viewer (RunningObjects.AStoppedProcessIsPassedOverAndFoundOnceItRunsAgain).
        const bool ownGroup = std::strcmp(holds, "stopped") == 0;
        ASSERT_EQ(hung.process.start({QAN_HANDOVER_PEER, "hang", (f.root / "hung").string(), holds}, nullptr, false,
                                     ownGroup), 0u);
        ASSERT_TRUE(waitFor(f.root / "hung")) << holds;
        if (std::strcmp(holds, "stopped") == 0) {
            ASSERT_TRUE(qantest::stopProcess(static_cast<int>(hung.process.id())));
        }
        const auto began = std::chrono::steady_clock::now();
        Start second;
        ASSERT_EQ(second.process.start(f.args("ready", "/docs/a.tif")), 0u);
        while (!fs::exists(f.root / "ready") && !second.process.wait(0) &&
               std::chrono::steady_clock::now() - began < std::chrono::seconds(60))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto took = std::chrono::steady_clock::now() - began;
        ASSERT_TRUE(fs::exists(f.root / "ready")) << holds << ": the second start serves";
        EXPECT_GE(took, std::chrono::milliseconds(viewer::automation::kHandOverWaitMs - 500)) << holds;
        EXPECT_LT(took, std::chrono::milliseconds(viewer::automation::kHandOverWaitMs * 2)) << holds << ": waited twice";
        EXPECT_TRUE(plat::profileGetSection(viewer::automation::kLoadFilesSection, f.profile.c_str()).empty());
        // The hung viewer holds no lock any more for the next start to wait on.
        hung.process.terminate(9);
        ASSERT_TRUE(hung.process.wait(5000));
        Start third;
        ASSERT_EQ(third.process.start(f.args("ready-3", "/docs/c.tif")), 0u);
        ASSERT_TRUE(third.process.wait(20000)) << holds;
        EXPECT_EQ(third.process.exitCode(), 3u) << holds;
        EXPECT_EQ(linesOf(f.received), std::vector<std::string>{"/docs/c.tif"}) << holds;
    }
}

// While the viewer works on a command it has begun (a box of the files waits
// for the person), the start that sent it waits, and so does every start
// after it, past the wait for a hung viewer: each hands its file to the one
// viewer once the box is answered. The start after it once took the viewer
// for hung and became a second viewer, and did so too when the start whose
// command the viewer had begun was killed meanwhile (its files were taken).
TEST(HandOver, StartsBehindABegunCommandWaitTheirTurnAndHandOver)
{
    for (const bool secondKilled : {false, true}) {
        SCOPED_TRACE(secondKilled ? "the second start killed" : "the second start waits");
        Folder f;
        Start busy;
        const fs::path go = f.root / "go";
        ASSERT_EQ(busy.process.start({QAN_HANDOVER_PEER, "busy", f.profile, f.received,
                                      (f.root / "ready").string(), go.string()}),
                  0u);
        ASSERT_TRUE(waitFor(f.root / "ready"));
        Start second, third;
        ASSERT_EQ(second.process.start(f.args("ready-2", "/docs/a.tif")), 0u);
        // The third comes once the second waits on its begun command: a third
        // started after a fixed pause could come first on a loaded machine.
        bool secondWaits = false;
        for (int i = 0; i < 6000 && !(secondWaits = viewer::automation::aSenderWaitsOnABegunCommand()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(secondWaits) << "the second start does not wait on the begun command";
        if (secondKilled) {
            second.process.terminate(9);
            ASSERT_TRUE(second.process.wait(5000));
        }
        ASSERT_EQ(third.process.start(f.args("ready-3", "/docs/b.tif")), 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(viewer::automation::kHandOverWaitMs + 2000));
        EXPECT_TRUE(secondKilled || !second.process.wait(0)) << "the second start gave up";
        EXPECT_FALSE(third.process.wait(0)) << "the third start gave up";
        EXPECT_FALSE(fs::exists(f.root / "ready-3")) << "the third start became a viewer";
        std::ofstream(go) << "answered\n";
        for (Start* s : secondKilled ? std::vector<Start*>{&third} : std::vector<Start*>{&second, &third}) {
            ASSERT_TRUE(s->process.wait(20000));
            EXPECT_EQ(s->process.exitCode(), 3u) << "each start hands over and ends";
        }
        // This viewer takes the files once the person has answered: the
        // killed start's were still there and the third start's took their
        // place.
        const std::vector<std::string> taken =
            secondKilled ? std::vector<std::string>{"/docs/b.tif"} : std::vector<std::string>{"/docs/a.tif", "/docs/b.tif"};
        EXPECT_EQ(linesOf(f.received), taken);
    }
}

TEST(HandOver, HandWrittenSectionGivesItsPresentFilesAndGoes)
{
    const std::string profile = (qantest::freshFolder() / "lumoview.ini").string();
    struct Case {
        const char* lines;
        std::vector<std::string> files;
    } cases[] = {
        {"COUNT=3\r\nFILE 2=/x/two.tif\r\n", {"/x/two.tif"}},
        {"COUNT=2\r\nFILE 1=NO FILE\r\nFILE 2=/x/b\r\n", {"/x/b"}},
        {"COUNT=2\r\nFILE 1=no file\r\n", {"no file"}},   // the marker counts only as written
        {"FILE 1=/x/a\r\n", {}},                           // no count: nothing
        {"COUNT=99999999\r\nFILE 1=/x/a\r\n", {"/x/a"}},
    };
    for (const Case& c : cases) {
        std::ofstream(profile) << "[OTHER]\r\nKEY=1\r\n[LOAD FILES]\r\n" << c.lines;
        EXPECT_EQ(viewer::automation::takeLoadFiles(profile.c_str()), c.files) << c.lines;
        EXPECT_TRUE(plat::profileGetSection("LOAD FILES", profile.c_str()).empty()) << c.lines;
        char kept[8];
        plat::profileGetString("OTHER", "KEY", "", kept, sizeof kept, profile.c_str());
        EXPECT_STREQ(kept, "1");
    }
}

// A viewer served in this process, counting what reaches its handler.
struct LocalViewer {
    HandOverServer server;
    std::atomic<int> commands{0};
    LocalViewer()
    {
        std::string error;
        EXPECT_TRUE(server.start([this](std::uint32_t) { return ++commands, true; }, &error)) << error;
    }
};

sockaddr_un viewerAddress()
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = viewer::automation::handOverSocketPath();
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// What the viewer answers to these bytes: its 4-byte reply, -1 when it
// closed without one, -2 when it could not be reached. System calls only,
// so that a forked child may use it.
long replyTo(const sockaddr_un& address, const char* bytes, std::size_t size)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -2;
    }
    ::send(fd, bytes, size, MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    std::uint32_t reply = 0;
    const ssize_t got = ::recv(fd, &reply, sizeof reply, MSG_WAITALL);
    ::close(fd);
    return got == sizeof reply ? static_cast<long>(reply) : -1;
}

long replyTo(const std::string& bytes) { return replyTo(viewerAddress(), bytes.data(), bytes.size()); }

std::string frame(std::uint32_t magic, std::uint32_t command)
{
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &magic, 4);
    std::memcpy(bytes.data() + 4, &command, 4);
    return bytes;
}

// A viewer that has begun the command (a box of the file handed over waits
// for the person) keeps its sender waiting past the wait for a hung viewer,
// where the sender became a second viewer showing the same box; one that
// never begins it is still taken for hung when the wait ends.
TEST(HandOver, ASenderWaitsForACommandTheViewerHasBegunHoweverLongItTakes)
{
    constexpr int kWaitMs = 1000;
    for (const bool begins : {true, false}) {
        HandOverServer server;
        std::string error;
        ASSERT_TRUE(server.start(
                        [begins](std::uint32_t) {
                            if (begins)
                                viewer::automation::handOverTaken();
                            std::this_thread::sleep_for(std::chrono::milliseconds(3 * kWaitMs));
                            return true;
                        },
                        &error))
            << error;
        const bool handled = viewer::automation::sendViewerCommand(viewer::automation::kLoadFilesCommand, &error, kWaitMs);
        EXPECT_EQ(handled, begins) << begins << ": " << error;
        server.stop();
    }
}

TEST(HandOver, MalformedCommandsAreRefusedUnhandled)
{
    LocalViewer viewer;
    ASSERT_TRUE(viewer::automation::viewerIsRunning());
    struct stat folder {}, socket {};
    ASSERT_EQ(::stat(viewer::automation::handOverFolder().c_str(), &folder), 0);
    ASSERT_EQ(::stat(viewer::automation::handOverSocketPath().c_str(), &socket), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(socket.st_mode & 0777, 0600u);

    const std::uint32_t magic = 0x4F48564Cu;
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"cut short", frame(magic, viewer::automation::kLoadFilesCommand).substr(0, 5)},
        {"another magic", frame(0x12345678u, viewer::automation::kLoadFilesCommand)},
        {"an unknown command", frame(magic, 57665)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replyTo(c.bytes), 0) << c.what;
    EXPECT_EQ(viewer.commands, 0);
    EXPECT_EQ(replyTo(frame(magic, viewer::automation::kLoadFilesCommand)), 1);
    EXPECT_EQ(viewer.commands, 1);

    viewer.server.stop();
    EXPECT_FALSE(viewer::automation::viewerIsRunning());
    EXPECT_FALSE(fs::exists(viewer::automation::handOverSocketPath()));
}

// Another user: a socket left open to everybody lets them connect, but the
// viewer refuses them; a socket that is not the user's own is not sent to.
TEST(HandOver, AnotherUsersPeerIsRefusedBothWays)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to act as another user";
    constexpr uid_t kNobody = 65534;
    LocalViewer viewer;
    const std::string path = viewer::automation::handOverSocketPath();
    const std::string bytes = frame(0x4F48564Cu, viewer::automation::kLoadFilesCommand);
    const sockaddr_un address = viewerAddress();
    const int outcome = qantest::exitCodeAsAnotherUser(path, [&] {
        const long reply = replyTo(address, bytes.data(), bytes.size());
        return reply == 0 ? 0 : reply == -2 ? 11 : 12;
    });
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(viewer.commands, 0) << "another user's command reaches nothing";
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);

    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    std::string error;
    EXPECT_FALSE(viewer::automation::sendViewerCommand(viewer::automation::kLoadFilesCommand, &error));
    EXPECT_NE(error.find("not the user's own"), std::string::npos) << error;
    ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
    EXPECT_TRUE(viewer::automation::sendViewerCommand(viewer::automation::kLoadFilesCommand, &error)) << error;
    EXPECT_EQ(viewer.commands, 1);
}

} // namespace
