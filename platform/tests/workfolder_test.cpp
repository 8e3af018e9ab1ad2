// platform/tests/workfolder_test.cpp — working folders named after their
// maker, and the removal of those whose maker no longer runs.
#include "platform/workfolder.h"

#include "platform/keptfiles.h"

#include "platform/process.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Field 22 of the process's stat line: its start time.
std::string startTimeOf(int pid)
{
    // The second field of the stat line is the program's name in parentheses, which may itself
    // hold spaces and parentheses. Cutting after the last ')' leaves text that begins with field
    // 3, whatever the name is.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string field;
    // Counting starts at 3 because fields 1 and 2 were cut off. The twenty reads from 3 to 22 each
    // overwrite field, so the last one leaves the start time. For a process that is gone the file
    // does not open and the result is an empty string.
    for (int i = 3; i <= 22; ++i)
        fields >> field;
    return field;
}

// A folder's name carries the id and start time of its maker, and the start time tells a process
// from a later one that got the same id. The table below varies one part of that rule at a time.
TEST(WorkingFolders, OnlyThoseOfProcessesThatNoLongerRunAreRemoved)
{
    const fs::path root = qantest::freshFolder() / "daveruva" / "tmp";
    const fs::path outside = qantest::freshFolder();
    std::ofstream(outside / "kept.txt") << "not in the root";

    std::string ours;
    ASSERT_EQ(plat::createWorkingFolder(root.string(), &ours), 0u);
    std::string second;
    ASSERT_EQ(plat::createWorkingFolder(root.string(), &second), 0u);
    EXPECT_NE(ours, second);
    EXPECT_EQ(ours.back(), '/');
    // The path ends in '/', so the first parent_path() drops just the slash and the second drops
    // the folder's own name, leaving the root.
    EXPECT_EQ(fs::path(ours).parent_path().parent_path(), root);

    plat::Process child;
    ASSERT_EQ(child.start({"sleep", "30"}), 0u);
    // This must be read while the child still runs: its /proc entry goes once it has ended and
    // been waited for. With id 4321 and start time 98765 the names below begin with "4321-98765".
    const std::string ended = std::to_string(child.id()) + "-" + startTimeOf(child.id());
    child.terminate(1);
    ASSERT_TRUE(child.wait(5000));
    // This process's id followed by a start time of 1 gives a name whose id is in use but whose
    // time does not match, so the folder counts as abandoned.
    const std::string self = std::to_string(::getpid()) + "-";

    // The file and the link carry the ended process's id and start time just as the first folder
    // does, so it is their kind alone that must save them.
    struct Case {
        const char* what;
        std::string name;
        enum { kFolder, kFile, kLink } kind;
        bool removed;
    } cases[] = {
        {"of a process that ended, with files", ended + "-0", Case::kFolder, true},
        {"of this id, started at another time", self + "1-a", Case::kFolder, true},
        {"named otherwise", "1a2b3c", Case::kFolder, false},
        {"two fields only", "12-34", Case::kFolder, false},
        {"a file, not a folder", ended + "-1", Case::kFile, false},
        {"a link to a folder elsewhere", ended + "-2", Case::kLink, false},
    };
    for (const Case& c : cases) {
        const fs::path path = root / c.name;
        if (c.kind == Case::kFolder) {
            // The file lies two levels down, so the removal has to go through the tree and not
            // merely delete an empty folder.
            fs::create_directories(path / "inner");
            std::ofstream(path / "inner" / "upload.bin") << "user's file";
        } else if (c.kind == Case::kFile) {
            std::ofstream(path) << "a file";
        } else {
            fs::create_directory_symlink(outside, path);
        }
    }
    // Six entries were added beside this process's two folders. The count is of the two that match
    // the rule; the entries passed over are not in it.
    EXPECT_EQ(plat::removeAbandonedWorkingFolders(root.string()), 2u);
    // symlink_status looks at the link itself. Plain exists would follow it and report on the
    // folder it leads to.
    for (const Case& c : cases)
        EXPECT_EQ(!fs::exists(fs::symlink_status(root / c.name)), c.removed) << c.what;
    EXPECT_TRUE(fs::is_directory(ours)) << "this process's own";
    EXPECT_TRUE(fs::is_directory(second));
    EXPECT_TRUE(fs::exists(outside / "kept.txt")) << "nothing outside the root";
}

// A set, because directory_iterator gives entries in no particular order and two listings are
// compared below.
std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Counts direct entries of any kind, hidden ones too, without going into subfolders. It throws
// when the folder is missing, so a caller's folder must exist.
std::size_t entriesOf(const fs::path& folder)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++n;
    return n;
}

// A folder handed back is gone from its path at once and serves, empty and
// under a name never handed out, as the next working folder; one with files
// stays with them; one that is not this process's is removed, not kept.
TEST(WorkingFolders, AnEmptiedFolderServesAgainUnderANewName)
{
    const fs::path root = qantest::freshFolder() / "daveruva" / "tmp";
    std::string emptied, busy;
    ASSERT_EQ(plat::createWorkingFolder(root.string(), &emptied), 0u);
    ASSERT_EQ(plat::createWorkingFolder(root.string(), &busy), 0u);
    std::ofstream(busy + "upload.bin") << "user's file";

    EXPECT_EQ(plat::recycleWorkingFolder(emptied), 0u);
    EXPECT_FALSE(fs::exists(emptied));
    EXPECT_EQ(plat::recycleWorkingFolder(emptied), 0u) << "a second user's hand-back finds it gone";
    EXPECT_NE(plat::recycleWorkingFolder(busy), 0u);
    EXPECT_TRUE(fs::exists(busy + "upload.bin")) << "nothing is lost";
    // One entry is the busy folder. The other is the emptied one, kept in the same root under
    // another name, since its old path is gone.
    ASSERT_EQ(entriesOf(root), 2u);

    std::string next;
    ASSERT_EQ(plat::createWorkingFolder(root.string(), &next), 0u);
    EXPECT_EQ(entriesOf(root), 2u) << "the kept folder serves; none is made";
    EXPECT_NE(next, emptied);
    EXPECT_NE(next, busy);
    EXPECT_TRUE(fs::is_directory(next));
    EXPECT_TRUE(fs::is_empty(next));
    EXPECT_EQ(fs::path(next).parent_path().parent_path(), root);
    EXPECT_EQ(plat::removeAbandonedWorkingFolders(root.string()), 0u) << "all of them are this process's";
    EXPECT_EQ(plat::recycleWorkingFolder(next), 0u);
    // Taken while the folder is back in keeping, so it holds the kept folder's name. The
    // comparison after the next round shows that it returns to that same name, although each path
    // handed out is new.
    const auto listing = namesIn(root);
    std::string again;
    ASSERT_EQ(plat::createWorkingFolder(root.string(), &again), 0u);
    EXPECT_NE(again, next) << "never the same path twice";
    EXPECT_EQ(plat::recycleWorkingFolder(again), 0u);
    EXPECT_EQ(namesIn(root), listing) << "handing out and back leaves the root as it was";

    // The second name has the three-field form of a working folder but gives process id 1, so its
    // shape alone must not get it kept.
    const struct {
        const char* what;
        std::string name;
    } foreign[] = {
        {"named otherwise", "1a2b3c"},
        {"of another process", "1-1-0"},
    };
    for (const auto& c : foreign) {
        fs::create_directory(root / c.name);
        // Counted after the folder is made. Keeping it for reuse would merely rename it and leave
        // the count unchanged, so one fewer shows that it was deleted.
        const std::size_t before = entriesOf(root);
        EXPECT_EQ(plat::recycleWorkingFolder((root / c.name).string() + "/"), 0u) << c.what;
        EXPECT_EQ(entriesOf(root), before - 1) << c.what;
    }
}

// Threads that make and hand back folders at once never share one.
TEST(WorkingFolders, ThreadsNeverShareAFolder)
{
    const fs::path root = qantest::freshFolder() / "daveruva" / "tmp";
    std::atomic<int> shared{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                std::string folder;
                // A failed creation stops the test before is_empty, which would throw on an empty
                // path. Failures are counted rather than asserted here, and the total is checked
                // after the threads are joined.
                if (plat::createWorkingFolder(root.string(), &folder) != 0 || !fs::is_empty(folder)) {
                    ++shared;
                    continue;
                }
                const std::string mine = folder + "thread" + std::to_string(t);
                // The temporary stream is closed at the end of this statement, so the file is in
                // place before the entries are counted. A second entry would be another thread's
                // file.
                std::ofstream(mine) << i;
                shared += entriesOf(folder) != 1;
                // The folder must be empty before it is handed back, because one with files in it
                // is refused and would not serve again.
                fs::remove(mine);
                plat::recycleWorkingFolder(folder);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(shared, 0);
    // Each thread holds one folder at a time, so eight threads need at most eight, though 800 are
    // handed out in all.
    EXPECT_LE(entriesOf(root), 8u) << "no more folders than threads at once";
}

// Folders kept for reuse are removed when the process ends; a forked child
// does not take its parent's. A process of its own does the forking: this
// one runs threads that a forked child would not have.
TEST(WorkingFolders, KeptFoldersEndWithTheirProcess)
{
    const fs::path root = qantest::freshFolder() / "daveruva" / "tmp";
    // The root is made here so that the count at the end has a folder to read even if the helper
    // left none.
    fs::create_directories(root);
    plat::Process helper;
    ASSERT_EQ(helper.start({QAN_TEST_HELPER, "workfolders", root.string()}), 0u);
    ASSERT_TRUE(helper.wait(30000));
    EXPECT_EQ(helper.exitCode(), 0u) << "2: no folder kept; 4: the child took its parent's; 6: the child's stayed";
    EXPECT_EQ(entriesOf(root), 0u) << "the folders kept went with their processes";
}

// An inode number stays with a file when it is renamed, so equal numbers before and after show
// that the same file was moved and no new one made. 0 stands for a path that cannot be looked up.
ino_t keptInodeOf(const fs::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::string contentsOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary and closes before the return. That matters to the callers, since a
// file still open somewhere is refused by keepFileForReuse.
fs::path writtenFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(KeptFiles, AFileDoneWithIsEmptiedAndTakesTheNextNewOnesPlace)
{
    std::string done, next;
    ASSERT_EQ(plat::createWorkingFolder(plat::workingFolderRoot(), &done), 0u);
    ASSERT_EQ(plat::createWorkingFolder(plat::workingFolderRoot(), &next), 0u);
    const fs::path file = writtenFile(fs::path(done) / "plan.dwg", "sent already");
    // The file is made read-only so that its old mode differs from a new file's; the check of
    // permissions below would otherwise pass without any change being made.
    fs::permissions(file, fs::perms::owner_read);
    const ino_t inode = keptInodeOf(file);
    ASSERT_TRUE(plat::keepFileForReuse(file.string()));
    EXPECT_FALSE(fs::exists(file)) << "it left its folder at once";

    const fs::path taken = writtenFile(fs::path(next) / "taken.txt", "mine");
    // The two refusals here must not use up the kept file: the placement after them still has to
    // find it.
    EXPECT_FALSE(plat::placeKeptFile(taken.string())) << "never over a file";
    EXPECT_EQ(contentsOf(taken), "mine");
    const fs::path outside = qantest::freshFolder() / "new.bin";
    EXPECT_FALSE(plat::placeKeptFile(outside.string())) << "only into working folders of this process";
    EXPECT_FALSE(fs::exists(outside));

    const fs::path placed = fs::path(next) / "new.bin";
    ASSERT_TRUE(plat::placeKeptFile(placed.string()));
    EXPECT_EQ(keptInodeOf(placed), inode);
    EXPECT_EQ(fs::file_size(placed), 0u);
    // A file made in the ordinary way in the same folder serves as the measure, so the check holds
    // under any umask.
    const fs::path fresh = writtenFile(fs::path(next) / "fresh.bin", "");
    EXPECT_EQ(fs::status(placed).permissions(), fs::status(fresh).permissions()) << "as a new file's";
    EXPECT_FALSE(plat::placeKeptFile((fs::path(next) / "another.bin").string())) << "each kept file serves once";
}

// A file a client received, kept once copied out, serves only a file the
// client receives later; the files of working folders serve each other.
// A server keeps a file it has just sent. sendfile queues the file's pages
// themselves, and on this machine's own connections they wait in the
// client's receive queue until it reads them: the file's next writer must
// not write into those pages, or the client reads the next request's bytes.
TEST(KeptFiles, BytesSentFromAKeptFileAreThoseItHeldWhenSent)
{
    std::string done, next;
    ASSERT_EQ(plat::createWorkingFolder(plat::workingFolderRoot(), &done), 0u);
    ASSERT_EQ(plat::createWorkingFolder(plat::workingFolderRoot(), &next), 0u);
    // 64 << 10 is 65536 bytes.
    const std::string sentBytes(64 << 10, 'A');
    const fs::path file = writtenFile(fs::path(done) / "answer.bin", sentBytes);

    sockaddr_in address{};
    const int listener = qantest::loopbackListener(address);
    ASSERT_GE(listener, 0);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // 1 << 20 asks for 1048576 bytes, sixteen times what is sent. One thread plays both ends and
    // the client reads nothing until the file is rewritten, so the bytes must fit in the sockets'
    // buffers or the blocking sendfile would wait forever.
    const int room = 1 << 20;
    ::setsockopt(client, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(server, 0);

    // This descriptor has to be closed before the file is offered for keeping, because a file open
    // elsewhere is refused.
    const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    off_t from = 0;
    // The whole length must go out in this one call; after a short send the reading loop at the
    // end would wait for bytes that never come.
    ASSERT_EQ(::sendfile(server, in, &from, sentBytes.size()), static_cast<ssize_t>(sentBytes.size()));
    ::close(in);
    ASSERT_TRUE(plat::keepFileForReuse(file.string()));
    const fs::path placed = fs::path(next) / "next.bin";
    ASSERT_TRUE(plat::placeKeptFile(placed.string()));
    // Its writer writes from the start without emptying it, as one writing
    // a whole file may.
    const int out = ::open(placed.c_str(), O_WRONLY | O_CLOEXEC);
    // As long as the first text, so that it covers each page of it: any page shared with the
    // socket would show up as 'B'.
    const std::string nextBytes(sentBytes.size(), 'B');
    ASSERT_EQ(::pwrite(out, nextBytes.data(), nextBytes.size(), 0), static_cast<ssize_t>(nextBytes.size()));
    ::close(out);

    std::string received(sentBytes.size(), '\0');
    std::size_t got = 0;
    // A stream may deliver the bytes in pieces, so they are gathered until all have come. An error
    // or an early close gives n of 0 or less and ends the test instead of looping.
    while (got < received.size()) {
        const ssize_t n = ::recv(client, received.data() + got, received.size() - got, 0);
        ASSERT_GT(n, 0);
        got += static_cast<std::size_t>(n);
    }
    EXPECT_TRUE(received == sentBytes) << "the client read the next writer's bytes";
    for (const int fd : {client, server, listener})
        ::close(fd);
}

TEST(KeptFiles, AReceivedFileServesOnlyTheNextOneReceived)
{
    // Declared first, so that the setting is in force for all calls below and is undone after
    // them.
    const qantest::ScopedEnvironment data("QAN_HOME", qantest::freshFolder().string());
    std::string done, next;
    ASSERT_EQ(plat::createWorkingFolder(plat::workingFolderRoot(), &done), 0u);
    ASSERT_EQ(plat::createWorkingFolder(plat::workingFolderRoot(), &next), 0u);
    const fs::path received = writtenFile(fs::path(done) / "received.dwg", "copied out");
    const ino_t receivedInode = keptInodeOf(received);
    ASSERT_TRUE(plat::keepFileForReuse(received.string(), plat::KeptFileUse::kReceived));
    // A kept file exists at this point, but of the other use, so the request finds nothing.
    EXPECT_FALSE(plat::placeKeptFile((fs::path(next) / "working.bin").string()));
    const fs::path sent = writtenFile(fs::path(done) / "sent.dwg", "sent");
    const ino_t sentInode = keptInodeOf(sent);
    ASSERT_TRUE(plat::keepFileForReuse(sent.string()));

    const fs::path again = fs::path(next) / "received again.dwg";
    ASSERT_TRUE(plat::placeKeptFile(again.string(), plat::KeptFileUse::kReceived));
    EXPECT_EQ(keptInodeOf(again), receivedInode);
    EXPECT_EQ(fs::file_size(again), 0u);
    // The sent file is still in keeping here. The refusal shows that it does not stand in for a
    // received one, and the placement after it shows that it was not used up.
    EXPECT_FALSE(plat::placeKeptFile((fs::path(next) / "received more.dwg").string(), plat::KeptFileUse::kReceived));
    const fs::path made = fs::path(next) / "made.bin";
    ASSERT_TRUE(plat::placeKeptFile(made.string()));
    EXPECT_EQ(keptInodeOf(made), sentInode);
}

TEST(KeptFiles, FilesOpenElsewhereOrWithOtherNamesOrOutsideWorkingFoldersStay)
{
    std::string folder;
    ASSERT_EQ(plat::createWorkingFolder(plat::workingFolderRoot(), &folder), 0u);
    const fs::path open = writtenFile(fs::path(folder) / "open.bin", "being read");
    // Held open across the attempt to keep the file, then read from, to show that the refusal came
    // before any change to the contents.
    const int reader = ::open(open.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(plat::keepFileForReuse(open.string()));
    EXPECT_EQ(contentsOf(open), "being read") << "a reader never sees it emptied";
    char first = 0;
    EXPECT_EQ(::read(reader, &first, 1), 1);
    ::close(reader);

    const fs::path linked = writtenFile(fs::path(folder) / "linked.bin", "shared");
    // Both names lead to one inode, so emptying the file under this name would empty it under the
    // other too. A hard link cannot cross filesystems, so both folders must be on the same one.
    fs::create_hard_link(linked, qantest::freshFolder() / "other name.bin");
    EXPECT_FALSE(plat::keepFileForReuse(linked.string()));
    EXPECT_EQ(contentsOf(linked), "shared");

    const fs::path outside = writtenFile(qantest::freshFolder() / "mine.txt", "the user's");
    EXPECT_FALSE(plat::keepFileForReuse(outside.string()));
    EXPECT_EQ(contentsOf(outside), "the user's");
    fs::create_directory(fs::path(folder) / "sub");
    EXPECT_FALSE(plat::keepFileForReuse((fs::path(folder) / "sub").string()));
    EXPECT_TRUE(fs::is_directory(fs::path(folder) / "sub"));
}

TEST(KeptFiles, KeptFilesEndWithTheirProcess)
{
    const fs::path home = qantest::freshFolder();
    // Set before the helper starts, because a process receives its environment at its start.
    const qantest::ScopedEnvironment data("QAN_HOME", home.string());
    plat::Process helper;
    ASSERT_EQ(helper.start({QAN_TEST_HELPER, "keptfile"}), 0u);
    ASSERT_TRUE(helper.wait(30000));
    EXPECT_EQ(helper.exitCode(), 0u) << "2: no folder; 3: the file was not kept; 4: its folder not handed back";
    // The root itself must still be there, since counting the entries of a missing folder throws.
    EXPECT_EQ(entriesOf(home / "daveruva" / "tmp"), 0u) << "the kept file and its folder went with the process";
}

} // namespace

