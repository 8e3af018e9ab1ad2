// server/repository/holdfast/tests/durability_test.cpp — several processes at
// once, and a process killed while it stores a large object.

#include "server/repository/holdfast/tests/hftest.h"
#include "server/repository/holdfast/tests/countedlogsyncs.h"

#include "server/repository/common/contentfiles.h"

#include "platform/file.h"
#include "platform/keptfiles.h"
#include "platform/workfolder.h"
#include "tests/support/smalldisk.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <future>
#include <set>
#include <sstream>
#include <thread>

using namespace hftest;

namespace {

// Runs body in a child process; returns its pid. The child ends with 0 when
// body returns, 1 when it throws.
pid_t spawn(const std::function<void()>& body)
{
    pid_t pid = fork();
    if (pid == 0) {
        int rc = 0;
        try {
            body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
            rc = 1;
        }
        _exit(rc);
    }
    return pid;
}

int waitFor(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

std::vector<std::string> lines(const std::filesystem::path& file)
{
    std::istringstream in(readFile(file));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

void appendLine(const std::filesystem::path& file, const std::string& line)
{
    std::ofstream out(file, std::ios::app);
    out << line << "\n";
}

// Large-object rows and their files, read straight from the database.
struct LobRows {
    std::vector<std::pair<std::string, std::int64_t>> files;   // content file, size
    int items = 0;
};

LobRows readLobRows(const std::string& repository)
{
    LobRows out;
    for (const auto& r : sqlRows(repository, "SELECT content_file, size FROM hf_lob"))
        out.files.emplace_back(r.text(0), r.integer(1));
    out.items = static_cast<int>(sqlRows(repository, "SELECT count(*) FROM hf_item").at(0).integer(0));
    return out;
}

// An add (or with checkIn, a check-in of that item, which the user has
// checked out) that reads its content from a pipe written only once
// released, so that every store made meanwhile runs beside another store
// however the machine schedules the threads.
class HeldStore {
public:
    HeldStore(const std::string& repository, const std::filesystem::path& dir, const std::string& checkIn = {})
        : pipe_(dir / "held.pipe")
    {
        if (::mkfifo(pipe_.c_str(), 0600) != 0) {
            failure_ = "no pipe";
            return;
        }
        connection_.connect(repository, kAdmin, kAdminPassword);
        thread_ = std::thread([this, checkIn] {
            try {
                if (!checkIn.empty()) {
                    auto item = connection_.itemFromPid(checkIn);
                    item->setContentFile(pipe_);
                    item->update(hf::kUpdateNewVersion | hf::kUpdateCheckIn);
                    id_ = checkIn;
                    return;
                }
                auto res = connection_.createItem("Res", hf::kSemanticItem);
                res->setContentFile(pipe_);
                res->add();
                id_ = res->pid().itemId;
            } catch (const std::exception& e) {
                failure_ = e.what();
            }
        });
        for (int tries = 0; writer_ < 0 && tries < 3000; ++tries) {   // until the held store opens the pipe
            writer_ = ::open(pipe_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer_ < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (writer_ < 0)
            thread_.join();
    }
    ~HeldStore()
    {
        if (thread_.joinable())
            release("");
    }
    // True while the store waits for its content.
    bool holding() const { return writer_ >= 0; }
    // Writes its content and waits for the add: its failure, "" once added.
    std::string release(const std::string& text)
    {
        if (writer_ >= 0) {
            ::fcntl(writer_, F_SETFL, 0);
            if (::write(writer_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
                failure_ = "the pipe took less";
            ::close(writer_);
            writer_ = -1;
        }
        if (thread_.joinable())
            thread_.join();
        return failure_;
    }
    const std::string& failure() const { return failure_; }
    const std::string& id() const { return id_; }

private:
    std::filesystem::path pipe_;
    hf::Connection connection_;
    std::thread thread_;
    int writer_ = -1;
    std::string id_, failure_;
};

// The folder of the repository of that name, on the disk: a link to a
// folder there.
void placeOnDisk(const qantest::SmallDisk& disk, const std::string& library)
{
    std::filesystem::create_directories(disk.folder() / library);
    std::filesystem::create_directories(hf::Connection::repositoryFolder(library).parent_path());
    std::filesystem::create_directory_symlink(disk.folder() / library, hf::Connection::repositoryFolder(library));
}

}  // namespace

class Durability : public Repository {
protected:
    void SetUp() override
    {
        Repository::SetUp();
        defineSchema();
    }
    // Adds an item with text for content (written to in.bin in dir); its id.
    std::string addWithContent(const std::filesystem::path& dir, const std::string& text)
    {
        writeFile(dir / "in.bin", text);
        auto res = connection.createItem("Res", hf::kSemanticItem);
        res->setContentFile(dir / "in.bin");
        res->add();
        return res->pid().itemId;
    }
    // The item as stored now: its version, whether it is checked out, its
    // content (read through out.bin in dir).
    hf::ItemPtr expectStored(const std::string& id, const char* version, bool checkedOut, const std::string& text,
                             const std::filesystem::path& dir)
    {
        auto item = connection.itemFromPid(id);
        EXPECT_EQ(item->pid().versionId, version);
        EXPECT_EQ(item->isCheckedOut(), checkedOut);
        item->writeContentToFile(dir / "out.bin");
        EXPECT_EQ(readFile(dir / "out.bin"), text);
        return item;
    }
};

TEST_F(Durability, TwoProcessesAddingAndUpdatingAtOnceLoseNothing)
{
    constexpr int kPerProcess = 25;
    auto dir = qantest::freshFolder();
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        children.push_back(spawn([&, p] {
            hf::Connection mine;
            mine.connect(name, kAdmin, kAdminPassword);
            for (int i = 0; i < kPerProcess; ++i) {
                auto item = mine.createItem("Doc", hf::kSemanticItem);
                item->setAttribute("Title", hf::Value::text("p" + std::to_string(p) + "-" + std::to_string(i)));
                item->add();
                item->setAttribute("Number", hf::Value::longInt(i + 1));
                item->update(hf::kUpdateNewVersion);
                appendLine(dir / ("ids" + std::to_string(p)), item->pid().itemId);
            }
        }));
    }
    for (pid_t c : children)
        EXPECT_EQ(waitFor(c), 0);
    for (int p = 0; p < 2; ++p) {
        auto ids = lines(dir / ("ids" + std::to_string(p)));
        ASSERT_EQ(ids.size(), static_cast<std::size_t>(kPerProcess));
        for (int i = 0; i < kPerProcess; ++i) {
            auto item = connection.itemFromPid(ids[static_cast<std::size_t>(i)]);
            EXPECT_EQ(item->attribute("Title").asText(), "p" + std::to_string(p) + "-" + std::to_string(i));
            EXPECT_EQ(item->attribute("Number").asLong(), i + 1);
            EXPECT_EQ(item->pid().versionId, "2");
        }
    }
}

TEST_F(Durability, KilledDuringLargeObjectStoreLeavesBothOrNeither)
{
    auto dir = qantest::freshFolder();
    writeFile(dir / "big.bin", std::string(1 << 20, 'b'));
    connection.disconnect();
    for (int round = 0; round < 2; ++round) {
        pid_t child = spawn([&] {
            hf::Connection mine;
            mine.connect(name, kAdmin, kAdminPassword);
            for (;;) {
                auto res = mine.createItem("Res", hf::kSemanticItem);
                res->setMimeType("application/octet-stream");
                res->setContentFile(dir / "big.bin");
                res->add();
                appendLine(dir / "ids", res->pid().itemId);
            }
        });
        // Killed once it has stored at least one more object, part way into
        // a later one: a loaded machine may take long to start the child.
        const std::size_t stored = lines(dir / "ids").size();
        for (int wait = 0; wait < 3000 && lines(dir / "ids").size() <= stored; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 30 * round));
        kill(child, SIGKILL);
        waitFor(child);

        hf::Connection again;
        again.connect(name, kAdmin, kAdminPassword);   // opens and cleans
        LobRows rows = readLobRows(name);
        auto content = hf::Connection::repositoryFolder(name) / "content";
        const std::set<std::string> present = contentFiles(content);
        EXPECT_EQ(rows.files.size(), static_cast<std::size_t>(rows.items)) << "round " << round;
        EXPECT_EQ(present.size(), rows.files.size()) << "no orphan and no missing file, round " << round;
        for (const auto& [file, size] : rows.files) {
            ASSERT_TRUE(present.count(file)) << file;
            EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(content / file)), size);
        }
        for (const auto& id : lines(dir / "ids"))
            EXPECT_EQ(again.itemFromPid(id)->contentSize(), 1 << 20);
    }
    EXPECT_GT(readLobRows(name).items, 0);
}

// After this process first cleaned the content folder, an opening cleans it
// again only when a change stopped part way: its mark in content-changes/
// held by nobody. A mark still held (a change running) cleans nothing.
TEST_F(Durability, AnOpeningCleansContentAgainOnlyAfterAChangeStoppedPartWay)
{
    const auto folder = hf::Connection::repositoryFolder(name);
    const auto stray = folder / "content" / "stray.lob";
    const auto changes = folder / "content-changes";
    std::filesystem::create_directories(changes);
    const auto opens = [&] {
        hf::Connection again;
        again.connect(name, kAdmin, kAdminPassword);
    };
    writeFile(stray, "no row names it");
    opens();
    EXPECT_TRUE(std::filesystem::exists(stray)) << "an opening with no stopped change read the folder";

    const int running = ::open((changes / "running").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(running, 0);
    ASSERT_EQ(::flock(running, LOCK_EX), 0);
    opens();
    EXPECT_TRUE(std::filesystem::exists(stray)) << "a running change's mark counted as stopped";
    EXPECT_TRUE(std::filesystem::exists(changes / "running"));

    ::close(running);   // as the change's process stopping part way
    opens();
    EXPECT_FALSE(std::filesystem::exists(stray)) << "a stopped change's orphan was kept";
    EXPECT_FALSE(std::filesystem::exists(changes / "running")) << "the stopped change's mark was kept";
    EXPECT_TRUE(std::filesystem::is_empty(changes)) << "a finished change left its mark";

    auto dir = qantest::freshFolder();
    writeFile(dir / "kept.bin", "kept");
    auto res = connection.createItem("Res", hf::kSemanticItem);
    res->setContentFile(dir / "kept.bin");
    res->add();
    res->update(hf::kUpdateNewVersion);
    res->del();
    // What stays is this process's one mark, held while it lives.
    std::vector<std::filesystem::path> marks;
    for (const auto& entry : std::filesystem::directory_iterator(changes))
        marks.push_back(entry.path());
    ASSERT_EQ(marks.size(), 1u) << "a mark a change, not one a process";
    const int mine = ::open(marks[0].c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(mine, 0);
    EXPECT_NE(::flock(mine, LOCK_EX | LOCK_NB), 0) << "the process's mark is not held";
    ::close(mine);
}

// An add creates one file in the repository's folders for the file it
// keeps, and removes none: no mark of its own, no file beside the content.
TEST_F(Durability, AnAddCreatesAndRemovesNoFileBeyondTheContentItKeeps)
{
    const auto folder = hf::Connection::repositoryFolder(name);
    auto dir = qantest::freshFolder();
    const auto addOne = [&](int i) {
        writeFile(dir / "kept.bin", "kept " + std::to_string(i));
        auto res = connection.createItem("Res", hf::kSemanticItem);
        res->setContentFile(dir / "kept.bin");
        res->add();
    };
    addOne(0);   // the process's first change makes its mark
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    std::vector<std::filesystem::path> watched = {folder, folder / "content", folder / "content-changes"};
    // Every subfolder the content may go to, made beforehand to be watched.
    for (int i = 0; i < 256; ++i) {
        char sub[3];
        std::snprintf(sub, sizeof sub, "%02x", i);
        std::filesystem::create_directories(folder / "content" / sub);
        watched.push_back(folder / "content" / sub);
    }
    for (const auto& path : watched)
        ASSERT_GE(::inotify_add_watch(watch, path.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_TO), 0) << path;
    constexpr int kAdds = 5;
    for (int i = 1; i <= kAdds; ++i)
        addOne(i);
    int created = 0, removed = 0, renamed = 0;
    alignas(inotify_event) char events[64 * 1024];
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
        for (char* at = events; at < events + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(at);
            created += (e->mask & IN_CREATE) != 0;
            removed += (e->mask & IN_DELETE) != 0;
            renamed += (e->mask & IN_MOVED_TO) != 0;
            at += sizeof(inotify_event) + e->len;
        }
    ::close(watch);
    EXPECT_LE(created, kAdds) << "files created beyond the content kept";
    EXPECT_LE(renamed, kAdds);
    EXPECT_EQ(removed, 0) << "files created and removed again";
}

// Each add takes the content lock shared; the lock file is opened once, not
// created again at every add (a create takes the repository folder's lock
// exclusively). The descriptor kept must lock the file of that name: one
// removed and made again excludes writers as before.
TEST_F(Durability, AddsOpenTheContentLockOnceAndTheLockMadeAgainStillExcludes)
{
    const auto folder = hf::Connection::repositoryFolder(name);
    auto dir = qantest::freshFolder();
    const auto addOne = [&](int i) {
        writeFile(dir / "kept.bin", "kept " + std::to_string(i));
        auto res = connection.createItem("Res", hf::kSemanticItem);
        res->setContentFile(dir / "kept.bin");
        res->add();
    };
    addOne(0);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_OPEN), 0);
    for (int i = 1; i <= 5; ++i)
        addOne(i);
    int lockOpens = 0;
    alignas(inotify_event) char events[64 * 1024];
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
        for (char* at = events; at < events + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(at);
            lockOpens += e->len > 0 && std::string(e->name) == "content.lock";
            at += sizeof(inotify_event) + e->len;
        }
    ::close(watch);
    EXPECT_EQ(lockOpens, 0) << "the content lock opened again by adds";

    std::filesystem::remove(folder / "content.lock");
    addOne(6);
    ASSERT_TRUE(std::filesystem::exists(folder / "content.lock"));
    const int cleaner = ::open((folder / "content.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(cleaner, 0);
    ASSERT_EQ(::flock(cleaner, LOCK_EX | LOCK_NB), 0);
    std::atomic<bool> added{false};
    std::thread writer([&] {
        addOne(7);
        added = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(added.load()) << "an add ran while cleaning held the content lock";
    ::close(cleaner);
    writer.join();
    EXPECT_TRUE(added.load());
}

// New content goes into subfolders of content/ by the first two characters
// of its name, so that adds at once do not meet on one folder. A file
// stored flat by an earlier version still reads, and cleaning keeps it,
// removing what no row names in either place.
TEST_F(Durability, NewContentGoesIntoSubfoldersAndFilesStoredFlatStillRead)
{
    const auto folder = hf::Connection::repositoryFolder(name);
    const auto content = folder / "content";
    auto dir = qantest::freshFolder();
    const auto add = [&](const std::string& text) { return connection.itemFromPid(addWithContent(dir, text)); };
    const auto spread = add("spread");
    const std::string spreadName = *spread->storedContentFile();
    ASSERT_EQ(spreadName.size(), 2 + 1 + 32 + 4u) << spreadName;
    EXPECT_EQ(spreadName.substr(0, 2), spreadName.substr(3, 2)) << spreadName;
    EXPECT_EQ(spreadName[2], '/');
    EXPECT_TRUE(std::filesystem::is_regular_file(content / spreadName));

    // As an earlier version stored it: flat in content/.
    const auto flat = add("stored flat");
    const std::string was = *flat->storedContentFile();
    const std::string flatName = was.substr(3);
    std::filesystem::rename(content / was, content / flatName);
    sqlScript(name, "UPDATE hf_lob SET content_file = '" + flatName + "' WHERE content_file = '" + was + "'");

    writeFile(content / "stray.lob", "no row names it");
    writeFile(content / spreadName.substr(0, 2) / "stray.lob", "nor this");
    const auto changes = folder / "content-changes";
    writeFile(changes / "stopped", "");   // a stopped change's mark: the next opening cleans
    hf::Connection again;
    again.connect(name, kAdmin, kAdminPassword);
    EXPECT_EQ(contentFiles(content), (std::set<std::string>{spreadName, flatName}));
    again.itemFromPid(flat->pid().itemId)->writeContentToFile(dir / "flat.out");
    EXPECT_EQ(readFile(dir / "flat.out"), "stored flat");
    again.itemFromPid(spread->pid().itemId)->writeContentToFile(dir / "spread.out");
    EXPECT_EQ(readFile(dir / "spread.out"), "spread");
}

// The names a database may give back: those stores make, spread or flat,
// and none that would reach beyond the content folder or into a folder the
// layout does not make.
TEST(ContentFileNames, OnlyNamesOfTheLayoutAreContentFileNames)
{
    const std::vector<std::string> good{
        "3f/3fa0c2d9e1b4f6a8c0d2e4f6a8b0c2d4.lob", "3fa0c2d9e1b4f6a8c0d2e4f6a8b0c2d4.lob",
        "3fa0c2d9e1b4f6a8c0d2e4f6a8b0c2d4", "ab/x..y", ".hidden"};
    for (const std::string& name : good)
        EXPECT_TRUE(repo::isContentFileName(name)) << name;
    const std::vector<std::string> bad{
        "", ".", "..", "../x.lob", "../../x", "/etc/passwd", "/ab/x", "ab/../x", "ab/..", "ab/.", "../ab",
        "ab/cd/x", "ab/", "/", "abc/x", "a/x", "ab//x", "ab/x/", std::string("ab/x\0y", 6), std::string("x\0", 2)};
    for (const std::string& name : bad) {
        EXPECT_FALSE(repo::isContentFileName(name)) << name;
        EXPECT_TRUE(repo::storedContentPath("/library/content", name).empty()) << name;
    }
    EXPECT_EQ(repo::storedContentPath("/library/content", good[0]), "/library/content/" + good[0]);
}

// A database that names a file beyond the content folder (damaged, or
// written by another tool): the item reads as one whose file is missing, and
// dropping it leaves that file where it is.
TEST_F(Durability, ANameBeyondTheContentFolderReadsAsMissingAndStays)
{
    const auto folder = hf::Connection::repositoryFolder(name);
    const auto content = folder / "content";
    auto dir = qantest::freshFolder();
    const auto add = [&](const std::string& text) { return addWithContent(dir, text); };
    const auto missing = add("its file goes");
    std::filesystem::remove(content / *connection.itemFromPid(missing)->storedContentFile());
    std::int32_t missingError = 0;
    try {
        connection.itemFromPid(missing)->writeContentToFile(dir / "missing.out");
    } catch (const hf::Exception& e) {
        missingError = e.errorId();
    }
    ASSERT_NE(missingError, 0);

    writeFile(folder / "beside.lob", "beside the content folder");
    writeFile(dir / "elsewhere.lob", "anywhere on the machine");
    for (const std::string& hostile : {std::string("../beside.lob"), (dir / "elsewhere.lob").string()}) {
        SCOPED_TRACE(hostile);
        const auto id = add("stored");
        const std::string stored = *connection.itemFromPid(id)->storedContentFile();
        sqlScript(name, "UPDATE hf_lob SET content_file = '" + hostile + "' WHERE content_file = '" + stored + "'");
        const auto item = connection.itemFromPid(id);
        ASSERT_EQ(item->storedContentFile(), hostile);
        expectError(missingError, [&] { item->writeContentToFile(dir / "out.bin"); }, "read");
        EXPECT_FALSE(std::filesystem::exists(dir / "out.bin"));
        EXPECT_FALSE(item->linkContentToFile(dir / "linked.bin"));
        EXPECT_FALSE(std::filesystem::exists(dir / "linked.bin"));
        item->del();
    }
    EXPECT_EQ(readFile(folder / "beside.lob"), "beside the content folder");
    EXPECT_EQ(readFile(dir / "elsewhere.lob"), "anywhere on the machine");
}

// A content file damaged on disk (a crash, a copy cut short, another program
// writing into it) is named with its path and how it is damaged, and is
// neither copied nor linked out as the document: the item's reader gets no
// file at all, and the library's other items still read.
TEST_F(Durability, ADamagedContentFileIsNamedAndNeverHandedOutAsTheDocument)
{
    using Damage = std::function<void(const std::filesystem::path&)>;
    const std::string text(3000, 'q');
    struct Case {
        const char* what;
        Damage damage;
        const char* says;
    } cases[] = {
        {"missing", [](const auto& file) { std::filesystem::remove(file); }, "cannot be read"},
        {"cut short", [](const auto& file) { std::filesystem::resize_file(file, 1000); }, "holds 1000 bytes"},
        {"emptied", [](const auto& file) { std::filesystem::resize_file(file, 0); }, "holds 0 bytes"},
        {"written past its end", [](const auto& file) { std::ofstream(file, std::ios::app) << "more"; },
         "holds 3004 bytes"},
        {"a folder in its place",
         [](const auto& file) {
             std::filesystem::remove(file);
             std::filesystem::create_directory(file);
         },
         "not a file"},
    };
    const auto content = hf::Connection::repositoryFolder(name) / "content";
    auto dir = qantest::freshFolder();
    const std::string sound = addWithContent(dir, "a sound neighbour");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = addWithContent(dir, text);
        const auto stored = content / *connection.itemFromPid(id)->storedContentFile();
        c.damage(stored);
        const auto item = connection.itemFromPid(id);
        try {
            item->writeContentToFile(dir / "out.bin");
            ADD_FAILURE() << "the damaged file was handed out";
        } catch (const hf::Exception& e) {
            EXPECT_EQ(e.errorId(), hf::kErrStorage);
            EXPECT_NE(std::string(e.what()).find(stored.string()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(id), std::string::npos) << e.what();
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "out.bin"));
        EXPECT_FALSE(item->linkContentToFile(dir / "linked.bin"));
        EXPECT_FALSE(std::filesystem::exists(dir / "linked.bin"));
        connection.itemFromPid(sound)->writeContentToFile(dir / "sound.out");
        EXPECT_EQ(readFile(dir / "sound.out"), "a sound neighbour");
    }
}

// A check-in's content is stored while its writer waits for the database
// to lock and read the item: a store that fails there fails the check-in
// with the storage error and keeps nothing of it (the item as it was, still
// checked out, no file left), and the connection serves the next check-in.
TEST_F(Durability, ACheckInWhoseContentFailsToStoreKeepsNothingAndTheNextOneIsKept)
{
    const auto dir = qantest::freshFolder();
    const auto content = hf::Connection::repositoryFolder(name) / "content";
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
    } cases[] = {
        {"a file that is not there", [](const auto&) {}},
        {"a folder", [](const auto& source) { std::filesystem::create_directory(source); }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = addWithContent(dir, "its first version");
        auto item = connection.itemFromPid(id);
        item->checkOut();
        const std::set<std::string> filesBefore = contentFiles(content);
        const auto source = dir / ("source" + std::to_string(n++));
        c.make(source);
        item->setContentFile(source);
        try {
            item->update(hf::kUpdateNewVersion | hf::kUpdateCheckIn);
            ADD_FAILURE() << "the check-in was told it was stored";
        } catch (const hf::Exception& e) {
            EXPECT_EQ(e.errorId(), hf::kErrStorage) << e.what();
        }
        EXPECT_EQ(contentFiles(content), filesBefore) << "the failed check-in left a file";
        auto stored = expectStored(id, "1", true, "its first version", dir);

        writeFile(dir / "in.bin", "its second version");
        stored->setContentFile(dir / "in.bin");
        stored->update(hf::kUpdateNewVersion | hf::kUpdateCheckIn);
        expectStored(id, "2", false, "its second version", dir);
    }
}

// A check-in whose content is still being stored has sent nothing that
// shows: its new version appears only once its file is whole.
TEST_F(Durability, ACheckInWaitingForItsContentShowsNothingOfItsNewVersion)
{
    const auto dir = qantest::freshFolder();
    const std::string id = addWithContent(dir, "its first version");
    connection.itemFromPid(id)->checkOut();
    HeldStore held(name, dir, id);
    ASSERT_TRUE(held.holding()) << held.failure();
    expectStored(id, "1", true, "its first version", dir);
    EXPECT_EQ(sqlRows(name, "SELECT count(*) FROM hf_version").at(0).integer(0), 1);
    ASSERT_EQ(held.release("its second version"), "");
    expectStored(id, "2", false, "its second version", dir);
}

// A disk that fills while documents are added and checked in: each change
// either fails with the database named or is kept whole, so once there is
// room again every change acknowledged reads back as it was, and the library
// goes on. (A file size limit stands in for the full disk: writes past it
// fail as writes to a full disk do.)
TEST_F(Durability, AFullDiskFailsTheChangeAndLosesNothingAcknowledged)
{
    if (onPostgres())
        GTEST_SKIP() << "the embedded database's file";
    auto dir = qantest::freshFolder();
    const auto acknowledged = dir / "acknowledged";
    const auto database = hf::Connection::repositoryFolder(name) / "repository.db";
    const auto textOf = [](int i) { return std::to_string(i) + std::string(static_cast<std::size_t>(i % 7) * 9000, 'x'); };
    const std::string seed = addWithContent(dir, "before the disk filled");
    const std::string revised = addWithContent(dir, "its first version");
    const pid_t child = spawn([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const auto room = static_cast<rlim_t>(std::filesystem::file_size(database) + 96 * 1024);
        const rlimit limit{room, room};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        hf::Connection writer;
        writer.connect(name, kAdmin, kAdminPassword);
        for (int i = 0;; ++i) {
            writeFile(dir / "in.bin", textOf(i));
            try {
                if (i % 2 == 0) {
                    auto res = writer.createItem("Res", hf::kSemanticItem);
                    res->setContentFile(dir / "in.bin");
                    res->add();
                    appendLine(acknowledged, "added " + std::to_string(i) + " " + res->pid().itemId);
                } else {
                    auto res = writer.itemFromPid(revised);
                    if (!res->isCheckedOut())
                        res->checkOut();
                    res->setContentFile(dir / "in.bin");
                    res->update(hf::kUpdateNewVersion | hf::kUpdateCheckIn);
                    appendLine(acknowledged, "checked in " + std::to_string(i));
                }
            } catch (const hf::Exception& e) {
                appendLine(acknowledged, std::string("failed ") + e.what());
                break;
            }
        }
    });
    ASSERT_EQ(waitFor(child), 0);
    const auto written = lines(acknowledged);
    ASSERT_GE(written.size(), 4u) << "few changes were acknowledged before the disk filled";
    EXPECT_EQ(written.back().rfind("failed ", 0), 0u) << written.back();
    EXPECT_NE(written.back().find("the database " + database.string()), std::string::npos) << written.back();
    std::string lastCheckIn = "its first version";
    for (std::size_t n = 0; n + 1 < written.size(); ++n) {
        std::istringstream line(written[n]);
        std::string what, id;
        int i = 0;
        line >> what;
        if (what == "checked") {
            line >> what >> i;
            lastCheckIn = textOf(i);
            continue;
        }
        line >> i >> id;
        connection.itemFromPid(id)->writeContentToFile(dir / "out.bin");
        EXPECT_EQ(readFile(dir / "out.bin"), textOf(i)) << written[n];
    }
    connection.itemFromPid(revised)->writeContentToFile(dir / "out.bin");
    EXPECT_EQ(readFile(dir / "out.bin"), lastCheckIn) << "the last check-in acknowledged";
    connection.itemFromPid(seed)->writeContentToFile(dir / "out.bin");
    EXPECT_EQ(readFile(dir / "out.bin"), "before the disk filled");
    const std::string after = addWithContent(dir, "after there was room again");
    connection.itemFromPid(after)->writeContentToFile(dir / "out.bin");
    EXPECT_EQ(readFile(dir / "out.bin"), "after there was room again");
}

// A write whose commit is in the log but whose sync of the log then fails
// is not told it was stored; yet its rows may outlast the failure (other
// connections read them at once, and they may reach the disk), so the
// content files they name stay: after the library is opened again, the add
// and the check-in read back whole. A write whose commit itself fails (the
// log cannot be written) leaves neither a row nor a file.
TEST_F(Durability, AWriteWhoseLogSyncFailsAfterItsCommitKeepsItsContentOneWhoseCommitFailsKeepsNone)
{
    if (onPostgres())
        GTEST_SKIP() << "the embedded database's log";
    const auto dir = qantest::freshFolder();
    const auto content = hf::Connection::repositoryFolder(name) / "content";
    const std::string revised = addWithContent(dir, "its first version");
    // The library's connections are opened again beneath the failing layer.
    connection.disconnect();
    std::string added;
    std::set<std::string> filesBefore;
    {
        CountedLogSyncs failing;
        hf::Connection writer;
        writer.connect(name, kAdmin, kAdminPassword);
        auto checkedIn = writer.itemFromPid(revised);
        checkedIn->checkOut();
        const auto refused = [&](const char* what, const std::function<void()>& write) {
            try {
                write();
                ADD_FAILURE() << what << " was told it was stored";
            } catch (const hf::Exception& e) {
                EXPECT_EQ(e.errorId(), hf::kErrStorage) << what << ": " << e.what();
            }
        };

        failing.failSyncs(true);
        writeFile(dir / "in.bin", "an add whose sync failed");
        auto res = writer.createItem("Res", hf::kSemanticItem);
        res->setAttribute("Title", hf::Value::text("unconfirmed"));
        res->setContentFile(dir / "in.bin");
        refused("the add", [&] { res->add(); });
        writeFile(dir / "in.bin", "a check-in whose sync failed");
        checkedIn->setContentFile(dir / "in.bin");
        refused("the check-in", [&] { checkedIn->update(hf::kUpdateNewVersion | hf::kUpdateCheckIn); });
        failing.failSyncs(false);
        ASSERT_GT(failing.syncs(), 0) << "the library's log was not synced through the failing layer";
        const auto found = writer.evaluate("/Res[@Title = \"unconfirmed\"]", hf::kQueryLanguage,
                                           {{"End", hf::Value::longInt(0)}});
        ASSERT_EQ(found.size(), 1u) << "the add's commit was made";
        added = found.front()->pid().itemId;

        filesBefore = contentFiles(content);
        failing.failWrites(true);
        writeFile(dir / "in.bin", "an add whose commit failed");
        auto lost = writer.createItem("Res", hf::kSemanticItem);
        lost->setAttribute("Title", hf::Value::text("not committed"));
        lost->setContentFile(dir / "in.bin");
        refused("the add whose commit failed", [&] { lost->add(); });
        failing.failWrites(false);
        EXPECT_EQ(contentFiles(content), filesBefore) << "the add whose commit failed left a file";
    }

    connection.connect(name, kAdmin, kAdminPassword);
    connection.itemFromPid(added)->writeContentToFile(dir / "out.bin");
    EXPECT_EQ(readFile(dir / "out.bin"), "an add whose sync failed");
    auto checkedIn = connection.itemFromPid(revised);
    EXPECT_EQ(checkedIn->pid().versionId, "2");
    EXPECT_FALSE(checkedIn->isCheckedOut());
    checkedIn->writeContentToFile(dir / "out.bin");
    EXPECT_EQ(readFile(dir / "out.bin"), "a check-in whose sync failed");
    EXPECT_TRUE(connection
                    .evaluate("/Res[@Title = \"not committed\"]", hf::kQueryLanguage,
                              {{"End", hf::Value::longInt(0)}})
                    .empty());
    std::set<std::string> named;
    for (const auto& row : sqlRows(name, "SELECT content_file FROM hf_lob WHERE content_file IS NOT NULL"))
        named.insert(row.text(0));
    EXPECT_EQ(named, contentFiles(content)) << "a row names a missing file, or a file is left that no row names";
    const std::string after = addWithContent(dir, "once the disk answers again");
    connection.itemFromPid(after)->writeContentToFile(dir / "out.bin");
    EXPECT_EQ(readFile(dir / "out.bin"), "once the disk answers again");
}

// Adds that meet a disk that is full for real (a small filesystem of its
// own holding the database; the content goes elsewhere, so that it is the
// commit that finds no room): every one of them, however the writers were
// grouped into commits, fails with the database named and the disk's words,
// none is kept, and once there is room again the next adds are kept.
TEST_F(Durability, AGroupCommitOnAFullDiskAcknowledgesNoneAndTheNextOnesAreKept)
{
    if (onPostgres())
        GTEST_SKIP() << "the embedded database's file";
    const std::string library = freshRepositoryName();
    const auto dir = qantest::freshFolder();
    const qantest::SmallDiskRun run = qantest::SmallDiskRun::of(4 << 20, [&](qantest::SmallDisk& disk) {
        placeOnDisk(disk, library);
        hf::CreateSettings settings = createSettings();
        settings.contentFolder = (dir / "content").string();
        hf::Connection::createRepository(library, settings);
        {
            hf::Connection admin;
            admin.connect(library, kAdmin, kAdminPassword);
            auto defs = admin.definitions();
            hf::ItemTypeDef res;
            res.name = "Res";
            res.classification = 1;
            defs.addItemType(res);
        }
        constexpr int kWriters = 8;
        std::vector<std::unique_ptr<hf::Connection>> writers;
        for (int w = 0; w < kWriters; ++w) {
            writers.push_back(std::make_unique<hf::Connection>());
            writers.back()->connect(library, kAdmin, kAdminPassword);
            writeFile(dir / ("in" + std::to_string(w)), "content of writer " + std::to_string(w));
        }
        // Each writer adds at once beside the others; its item's id, or why not.
        const auto addTogether = [&] {
            std::vector<std::string> outcomes(kWriters);
            std::atomic<int> ready{0};
            std::vector<std::thread> threads;
            for (int w = 0; w < kWriters; ++w)
                threads.emplace_back([&, w] {
                    ++ready;
                    while (ready.load() < kWriters)
                        std::this_thread::yield();
                    try {
                        auto item = writers[w]->createItem("Res", hf::kSemanticItem);
                        item->setContentFile(dir / ("in" + std::to_string(w)));
                        item->add();
                        outcomes[w] = item->pid().itemId;
                    } catch (const hf::Exception& e) {
                        outcomes[w] = std::string("failed: ") + e.what();
                    }
                });
            for (auto& t : threads)
                t.join();
            return outcomes;
        };
        const auto itemCount = [&] { return sqlRows(library, "SELECT count(*) FROM hf_item").at(0).integer(0); };
        ASSERT_EQ(addTogether()[0].rfind("failed", 0), std::string::npos);
        const std::int64_t before = itemCount();

        disk.fill(0);
        const std::string database = (disk.folder() / library / "repository.db").string();   // as the link leads
        for (const std::string& outcome : addTogether()) {
            EXPECT_EQ(outcome.rfind("failed: ", 0), 0u) << "acknowledged on a full disk: " << outcome;
            EXPECT_NE(outcome.find("(the database " + database + ": the disk is full)"), std::string::npos)
                << outcome;
        }
        disk.makeRoom();
        EXPECT_EQ(itemCount(), before) << "an add that failed was kept";

        const std::vector<std::string> kept = addTogether();
        for (int w = 0; w < kWriters; ++w) {
            ASSERT_EQ(kept[w].rfind("failed", 0), std::string::npos) << kept[w];
            writers[w]->itemFromPid(kept[w])->writeContentToFile(dir / "out.bin");
            EXPECT_EQ(readFile(dir / "out.bin"), "content of writer " + std::to_string(w));
        }
        EXPECT_EQ(itemCount(), before + kWriters);
    });
    std::filesystem::remove(hf::Connection::repositoryFolder(library));   // the link, into a disk gone
    if (run.mountRefused)
        GTEST_SKIP() << run.whyNot;
    EXPECT_TRUE(run.ran) << run.whyNot;
}

// A repository made on a disk that fills while it is made, at every moment
// of the making: it is made whole or not at all (a creation that is told
// as done opens and takes an item; one that fails leaves nothing that a
// later creation with room would take for a repository or read into it).
TEST_F(Durability, ARepositoryMadeOnAFillingDiskIsWholeOrNotThere)
{
    if (onPostgres())
        GTEST_SKIP() << "the embedded database's file";
    const qantest::SmallDiskRun run = qantest::SmallDiskRun::of(4 << 20, [&](qantest::SmallDisk& disk) {
        const auto takesAnItem = [&](const std::string& library) {
            hf::Connection admin;
            admin.connect(library, kAdmin, kAdminPassword);
            hf::ItemTypeDef note;
            note.name = "Note";
            admin.definitions().addItemType(note);
            admin.createItem("Note", hf::kSemanticItem)->add();
        };
        // What a whole repository takes of the disk; while it is made, its
        // log takes as much again and more.
        const std::uintmax_t empty = disk.freeBytes();
        // Names of the child's own, which the test program's later
        // repositories do not take again.
        int named = 0;
        const auto nameOnDisk = [&] { return "OnDisk" + std::to_string(::getpid()) + "_" + std::to_string(named++); };
        const std::string whole = nameOnDisk();
        placeOnDisk(disk, whole);
        hf::Connection::createRepository(whole, createSettings());
        const std::uintmax_t needed = empty - disk.freeBytes();
        int failures = 0;
        for (std::uintmax_t room = 0; room < 4 * needed; room += 16 * 1024) {
            SCOPED_TRACE("room " + std::to_string(room / 1024) + " KiB of the " + std::to_string(needed / 1024) +
                         " KiB a repository takes");
            const std::string library = nameOnDisk();
            placeOnDisk(disk, library);
            disk.fill(room);
            bool made = false;
            try {
                hf::Connection::createRepository(library, createSettings());
                made = true;
            } catch (const hf::Exception& e) {
                ++failures;
                EXPECT_NE(std::string(e.what()).find("the disk is full"), std::string::npos) << e.what();
            }
            disk.makeRoom();
            if (!made) {
                EXPECT_NO_THROW(hf::Connection::createRepository(library, createSettings()));
            }
            EXPECT_NO_THROW(takesAnItem(library));
            std::filesystem::remove_all(disk.folder() / library);
            std::filesystem::remove(hf::Connection::repositoryFolder(library));
        }
        std::filesystem::remove(hf::Connection::repositoryFolder(whole));
        EXPECT_GT(failures, 2);
    });
    if (run.mountRefused)
        GTEST_SKIP() << run.whyNot;
    EXPECT_TRUE(run.ran) << run.whyNot;
}

// A repository lock taken by one process keeps another out (the same name
// only), and goes with its holder when that is killed.
TEST_F(Durability, ARepositoryLockHoldsAcrossProcessesAndGoesWithAKilledHolder)
{
    using std::chrono::milliseconds;
    const auto taken = qantest::freshFolder() / "taken";
    const pid_t holder = spawn([&] {
        hf::RepositoryLock lock(name, "step", milliseconds(5000));
        if (!lock.held())
            throw std::runtime_error("no lock");
        appendLine(taken, "held");
        pause();
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (lines(taken).empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(milliseconds(20));
    ASSERT_FALSE(lines(taken).empty());
    EXPECT_FALSE(hf::RepositoryLock(name, "step", milliseconds(100)).held());
    EXPECT_TRUE(hf::RepositoryLock(name, "other step", milliseconds(100)).held());
    kill(holder, SIGKILL);
    waitFor(holder);
    EXPECT_TRUE(hf::RepositoryLock(name, "step", milliseconds(10000)).held());
}

// Writers of one process queue for the database one after another; a
// refused change (its transaction rolled back) lets the next writer in.
TEST_F(Durability, ThreadsAddingAtOnceLoseNothingAndARefusedChangeBlocksNoOne)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 10;
    addDoc("taken");
    std::vector<std::unique_ptr<hf::Connection>> connections;
    for (int t = 0; t < kThreads; ++t) {
        connections.push_back(std::make_unique<hf::Connection>());
        connections.back()->connect(name, kAdmin, kAdminPassword);
    }
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            hf::Connection& mine = *connections[static_cast<std::size_t>(t)];
            try {
                for (int i = 0; i < kPerThread; ++i) {
                    auto refused = mine.createItem("Doc", hf::kSemanticItem);
                    refused->setAttribute("Title", hf::Value::text("taken"));
                    EXPECT_THROW(refused->add(), hf::Exception) << "the title is unique";
                    auto item = mine.createItem("Doc", hf::kSemanticItem);
                    item->setAttribute("Title", hf::Value::text("t" + std::to_string(t) + "-" + std::to_string(i)));
                    item->add();
                    item->setAttribute("Number", hf::Value::longInt(i + 1));
                    item->update(hf::kUpdateNewVersion);
                }
            } catch (const std::exception& e) {
                failures[static_cast<std::size_t>(t)] = e.what();
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (const std::string& failure : failures)
        EXPECT_EQ(failure, "");
    EXPECT_EQ(sqlRows(name, "SELECT count(*) FROM hf_item").at(0).integer(0), 1 + kThreads * kPerThread);
    EXPECT_EQ(sqlRows(name, "SELECT count(*) FROM hf_version WHERE version_no = 2").at(0).integer(0),
              kThreads * kPerThread);
}

// Ten adds with content that arrive together, and beside them one that is
// refused: the ten are kept, content and all, the refused one fails alone,
// and the ten share their content folder's syncs (each file still has its
// own) instead of paying one each.
TEST_F(Durability, AddsArrivingTogetherShareTheirSyncsAndARefusedOneFailsAlone)
{
    constexpr int kAdds = 10;
    addDoc("taken");
    auto dir = qantest::freshFolder();
    std::vector<std::unique_ptr<hf::Connection>> connections;
    for (int t = 0; t <= kAdds; ++t) {
        connections.push_back(std::make_unique<hf::Connection>());
        connections.back()->connect(name, kAdmin, kAdminPassword);
        writeFile(dir / ("in" + std::to_string(t)), std::string(64 * 1024, static_cast<char>('a' + t)));
    }
    std::vector<std::string> failures(kAdds + 1);
    std::vector<std::string> ids(kAdds);
    std::atomic<int> ready{0};
    const std::uint64_t folderSyncsBefore = repo::contentFolderSyncs();
    std::vector<std::thread> threads;
    for (int t = 0; t <= kAdds; ++t)
        threads.emplace_back([&, t] {
            hf::Connection& mine = *connections[static_cast<std::size_t>(t)];
            ++ready;
            while (ready.load() <= kAdds)
                std::this_thread::yield();
            try {
                if (t == kAdds) {
                    auto refused = mine.createItem("Doc", hf::kSemanticItem);
                    refused->setAttribute("Title", hf::Value::text("taken"));
                    refused->add();
                    return;
                }
                auto res = mine.createItem("Res", hf::kSemanticItem);
                res->setContentFile(dir / ("in" + std::to_string(t)));
                res->add();
                ids[static_cast<std::size_t>(t)] = res->pid().itemId;
            } catch (const std::exception& e) {
                failures[static_cast<std::size_t>(t)] = e.what();
            }
        });
    for (std::thread& t : threads)
        t.join();
    const std::uint64_t folderSyncs = repo::contentFolderSyncs() - folderSyncsBefore;
    for (int t = 0; t < kAdds; ++t)
        EXPECT_EQ(failures[static_cast<std::size_t>(t)], "") << t;
    EXPECT_NE(failures[kAdds], "") << "the title is unique";
    hf::Connection again;
    again.connect(name, kAdmin, kAdminPassword);
    for (int t = 0; t < kAdds; ++t) {
        again.itemFromPid(ids[static_cast<std::size_t>(t)])->writeContentToFile(dir / "out");
        EXPECT_EQ(readFile(dir / "out"), std::string(64 * 1024, static_cast<char>('a' + t))) << t;
    }
    EXPECT_EQ(sqlRows(name, "SELECT count(*) FROM hf_item").at(0).integer(0), 1 + kAdds);
    EXPECT_LT(folderSyncs, static_cast<std::uint64_t>(kAdds)) << "content folder syncs for " << kAdds << " adds";
}

// Adds with content that run together pay the sync of their own file
// only: its folder's entry was made and synced ahead, for a batch of files
// at once. Files made ahead that a cleaning removed meanwhile (as another
// process's opening does while nobody writes) are passed over, and every
// add keeps its content.
TEST_F(Durability, AddsRunningTogetherShareOneFolderSyncABatch)
{
    constexpr int kThreads = 10, kEach = 4;
    auto dir = qantest::freshFolder();
    std::mutex lock;
    std::vector<std::pair<std::string, std::string>> added;   // id, content
    const auto addOne = [&](hf::Connection& c, int t, int i) {
        const std::string text(1000 + 10 * i + t, static_cast<char>('a' + (t + i) % 26));
        const auto in = dir / ("in" + std::to_string(t));
        writeFile(in, text);
        auto res = c.createItem("Res", hf::kSemanticItem);
        res->setContentFile(in);
        res->add();
        const std::lock_guard<std::mutex> held(lock);
        added.emplace_back(res->pid().itemId, text);
    };
    std::vector<std::unique_ptr<hf::Connection>> connections;
    for (int t = 0; t < kThreads; ++t) {
        connections.push_back(std::make_unique<hf::Connection>());
        connections.back()->connect(name, kAdmin, kAdminPassword);
    }
    // One more add reads its content from a pipe that is written only once
    // the others are done, so that every one of them runs beside another
    // store however the machine schedules the threads.
    HeldStore held(name, dir);
    if (!held.holding())
        FAIL() << "the held add never read its pipe: " << held.failure();
    std::atomic<int> ready{0};
    std::vector<std::string> failures(kThreads);
    const std::uint64_t before = repo::contentFolderSyncs();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < kThreads)
                std::this_thread::yield();
            try {
                for (int i = 0; i < kEach; ++i)
                    addOne(*connections[static_cast<std::size_t>(t)], t, i);
            } catch (const std::exception& e) {
                failures[static_cast<std::size_t>(t)] = e.what();
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (const std::string& failure : failures)
        EXPECT_EQ(failure, "");
    EXPECT_LE(repo::contentFolderSyncs() - before, static_cast<std::uint64_t>(kThreads * kEach / 10))
        << "content folder syncs for " << kThreads * kEach << " adds";
    const std::string heldText(5000, 'h');
    ASSERT_EQ(held.release(heldText), "");
    added.emplace_back(held.id(), heldText);

    // What no transaction names goes, as a cleaning removes it.
    const auto content = hf::Connection::repositoryFolder(name) / "content";
    std::set<std::string> named;
    for (const auto& row : sqlRows(name, "SELECT content_file FROM hf_lob WHERE content_file IS NOT NULL"))
        named.insert(row.text(0));
    int removed = 0;
    for (const std::string& file : contentFiles(content))
        if (!named.count(file))
            removed += std::filesystem::remove(content / file);
    EXPECT_GT(removed, 0) << "no file made ahead";
    for (int i = kEach; i < kEach + 3; ++i)
        addOne(connection, 0, i);
    for (const auto& [id, text] : added) {
        connection.itemFromPid(id)->writeContentToFile(dir / "out.bin");
        EXPECT_EQ(readFile(dir / "out.bin"), text) << id;
    }
}

// Adds that start together before any file is made ahead wait for the
// first batch and take from it: none makes an entry of its own in the
// content folder (a file renamed into it), which would cost a sync of the
// folder besides the batch's. On a loaded machine most of them came while
// the batch was being made and each stored its file alone.
TEST_F(Durability, AddsStartingTogetherTakeFilesOfTheFirstBatchAndRenameNone)
{
    constexpr int kThreads = 12;
    auto dir = qantest::freshFolder();
    HeldStore held(name, dir);
    ASSERT_TRUE(held.holding()) << "the held add never read its pipe: " << held.failure();
    // The held add stores alone, into the subfolder that the next files of
    // this process go to as well.
    const auto content = hf::Connection::repositoryFolder(name) / "content";
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, content.c_str(), IN_MOVED_TO), 0);
    for (const auto& entry : std::filesystem::directory_iterator(content)) {
        if (entry.is_directory()) {
            ASSERT_GE(::inotify_add_watch(watch, entry.path().c_str(), IN_MOVED_TO), 0);
        }
    }
    std::vector<std::unique_ptr<hf::Connection>> connections;
    for (int t = 0; t < kThreads; ++t) {
        connections.push_back(std::make_unique<hf::Connection>());
        connections.back()->connect(name, kAdmin, kAdminPassword);
        writeFile(dir / ("in" + std::to_string(t)), std::string(2000 + t, static_cast<char>('a' + t)));
    }
    std::atomic<int> ready{0};
    std::vector<std::string> ids(kThreads), failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < kThreads)
                std::this_thread::yield();
            try {
                auto res = connections[static_cast<std::size_t>(t)]->createItem("Res", hf::kSemanticItem);
                res->setContentFile(dir / ("in" + std::to_string(t)));
                res->add();
                ids[static_cast<std::size_t>(t)] = res->pid().itemId;
            } catch (const std::exception& e) {
                failures[static_cast<std::size_t>(t)] = e.what();
            }
        });
    for (std::thread& t : threads)
        t.join();
    std::vector<std::string> renamed;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            renamed.emplace_back(e->len ? e->name : "?");
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    ::close(watch);
    EXPECT_EQ(renamed, std::vector<std::string>{}) << "stores that made their own entry";
    ASSERT_EQ(held.release("held"), "");
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(failures[static_cast<std::size_t>(t)], "") << t;
        connection.itemFromPid(ids[static_cast<std::size_t>(t)])->writeContentToFile(dir / "out");
        EXPECT_EQ(readFile(dir / "out"), std::string(2000 + t, static_cast<char>('a' + t))) << t;
    }
}

// Adds beside another that run on past half a batch of files made ahead
// find the next batch made for them: they keep taking made files, every one
// keeps its content, and no batch is made over and over.
TEST_F(Durability, AddsPastHalfABatchFindTheNextBatchMadeForThem)
{
    constexpr int kAdds = 150;   // past the first batch's half, short of the second's
    auto dir = qantest::freshFolder();
    HeldStore held(name, dir);
    ASSERT_TRUE(held.holding()) << "the held add never read its pipe: " << held.failure();
    const auto content = hf::Connection::repositoryFolder(name) / "content";
    std::vector<std::pair<std::string, std::string>> added;   // id, content
    for (int i = 0; i < kAdds; ++i) {
        const std::string text(100 + i, static_cast<char>('a' + i % 26));
        added.emplace_back(addWithContent(dir, text), text);
    }
    ASSERT_EQ(held.release("held"), "");
    added.emplace_back(held.id(), "held");
    std::set<std::string> named;
    for (const auto& row : sqlRows(name, "SELECT content_file FROM hf_lob WHERE content_file IS NOT NULL"))
        named.insert(row.text(0));
    EXPECT_EQ(named.size(), added.size());
    // The second batch lands beside the adds, not after them: wait for it
    // rather than for a time.
    std::size_t made = 0;
    for (int tries = 0; tries < 1000; ++tries) {
        made = 0;
        for (const std::string& file : contentFiles(content))
            made += named.count(file) == 0 ? 1 : 0;
        if (made > 64)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(made, 64u) << "the stock of files made ahead ran down";
    EXPECT_LE(made, 2u * 128u) << "batches made over and over";
    for (const auto& [id, text] : added) {
        connection.itemFromPid(id)->writeContentToFile(dir / "out.bin");
        EXPECT_EQ(readFile(dir / "out.bin"), text) << id;
    }
}

// An upload that an add gives up (as the server's expanded attachments are)
// and that is copied into a file made ahead goes from its place as a move
// would leave it, but is kept for the next file made in a working folder of
// this process rather than removed: that file then needs no new inode, and
// the file system has no freed one to pass over. An add that fails after
// the copy puts the upload back.
TEST_F(Durability, AnUploadCopiedIntoTheLibraryIsKeptForTheNextFileMade)
{
    auto dir = qantest::freshFolder();
    std::string work;
    ASSERT_EQ(plat::createWorkingFolder(plat::workingFolderRoot(), &work), 0u);
    const std::filesystem::path upload = plat::nativePath(work) + "upload.bin";
    const std::filesystem::path next = plat::nativePath(work) + "next.bin";
    HeldStore held(name, dir);
    ASSERT_TRUE(held.holding()) << held.failure();

    const std::string text(3000, 'u');
    writeFile(upload, text);
    auto res = connection.createItem("Res", hf::kSemanticItem);
    res->takeContentFile(upload);
    res->add();
    EXPECT_FALSE(std::filesystem::exists(upload)) << "the upload stays where it was";
    EXPECT_TRUE(plat::placeKeptFile(next.string())) << "the upload was removed, not kept";
    EXPECT_EQ(std::filesystem::file_size(next), 0u) << "a kept file is handed out empty";

    // Refused after its copy (its unique title taken): the upload is back.
    addDoc("taken");
    writeFile(upload, text);
    auto refused = connection.createItem("Doc", hf::kSemanticItem);
    refused->setAttribute("Title", hf::Value::text("taken"));
    refused->takeContentFile(upload);
    EXPECT_ANY_THROW(refused->add());
    ASSERT_TRUE(std::filesystem::exists(upload)) << "the refused add's upload";
    EXPECT_EQ(readFile(upload), text) << "the refused add's upload";

    EXPECT_EQ(held.release("held"), "");
    res->writeContentToFile(dir / "out.bin");
    EXPECT_EQ(readFile(dir / "out.bin"), text);
    std::filesystem::remove_all(plat::nativePath(work));
}

// On PostgreSQL writers of different items do not wait for each other, on
// every server alike; a writer of one item waits for the one holding it and
// then sees what that one committed.
TEST_F(Durability, WritersOfDifferentItemsRunAtOnceAndOfOneItemInTurn)
{
    if (!onPostgres())
        GTEST_SKIP() << "PostgreSQL only: a SQLite repository has one writer at a time";
    const std::string held = addDoc("held")->pid().itemId;
    const std::string free = addDoc("free")->pid().itemId;
    hf::Connection other;
    other.connect(name, kAdmin, kAdminPassword);
    auto store = hf::sql::Store::open(hf::detail::repositoryLocation(name), false);
    auto holding = std::make_unique<hf::sql::Store::Transaction>(*store, hf::sql::Store::Kind::ItemWrite);
    store->lockItem(held);
    const auto row = sqlRows(name, "SELECT id FROM hf_item WHERE item_id = '" + held + "'").at(0).integer(0);
    store->setCheckout(row, std::string("someone"), std::string("2024-01-01-00.00.00.000000"));

    auto checkOut = [&](const std::string& itemId) {
        return std::async(std::launch::async, [&other, itemId]() -> std::string {
            try {
                other.itemFromPid(itemId)->checkOut();
                return "checked out";
            } catch (const hf::Exception& e) {
                return e.what();
            }
        });
    };
    auto ofFree = checkOut(free);
    ASSERT_EQ(ofFree.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "a writer of another item does not wait";
    EXPECT_EQ(ofFree.get(), "checked out");
    auto ofHeld = checkOut(held);
    EXPECT_EQ(ofHeld.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout)
        << "the writer of the same item waits";
    holding->commit();
    holding.reset();
    ASSERT_EQ(ofHeld.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_NE(ofHeld.get().find("checked out by someone"), std::string::npos) << "and sees the first one's change";

    // A writer of one item linking to another: the other item's writer,
    // linking back, does not wait for it; the other item's deletion does.
    const std::string linked = addDoc("linked")->pid().itemId;
    holding = std::make_unique<hf::sql::Store::Transaction>(*store, hf::sql::Store::Kind::ItemWrite);
    store->lockItem(free);
    store->lockItemThere(linked, true);
    auto linkBack = std::async(std::launch::async, [&other, &linked, &free]() -> std::string {
        try {
            auto item = other.itemFromPid(linked);
            const std::int16_t id = item->addData("LINK", "Related");
            item->setValue(id, hf::Value::links(nullptr));
            item->value(id).asLinks()->add(std::make_shared<hf::Link>("Related", item, other.itemFromPid(free)));
            item->update();
            return "linked";
        } catch (const hf::Exception& e) {
            return e.what();
        }
    });
    ASSERT_EQ(linkBack.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "linking back waits for no one";
    EXPECT_EQ(linkBack.get(), "linked");
    auto deletion = std::async(std::launch::async, [&other, &linked] { other.itemFromPid(linked)->del(); });
    EXPECT_EQ(deletion.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout)
        << "the deletion of an item being linked to waits";
    holding->commit();
    holding.reset();
    ASSERT_EQ(deletion.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_NO_THROW(deletion.get());
}

// Writers at once never both take one value of a unique attribute, nor lose
// a count of changes.
TEST_F(Durability, WritersAtOnceShareNoUniqueValueAndLoseNoCount)
{
    constexpr int kThreads = 4, kRounds = 6;
    connection.definitions().countItemChanges("Doc");
    const auto countOf = [&] {
        const std::string stamp = connection.changeStamp("Doc").value_or("");
        return std::stoll(stamp.substr(stamp.rfind('\n') + 1));
    };
    const long long before = countOf();
    std::vector<std::unique_ptr<hf::Connection>> connections;
    for (int t = 0; t < kThreads; ++t) {
        connections.push_back(std::make_unique<hf::Connection>());
        connections.back()->connect(name, kAdmin, kAdminPassword);
    }
    std::atomic<int> added{0}, refused{0};
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            try {
                for (int r = 0; r < kRounds; ++r) {
                    auto item = connections[static_cast<std::size_t>(t)]->createItem("Doc", hf::kSemanticItem);
                    item->setAttribute("Title", hf::Value::text("round " + std::to_string(r)));
                    try {
                        item->add();
                        ++added;
                    } catch (const hf::Exception& e) {
                        if (e.errorId() != hf::kErrInvalidValue)
                            throw;
                        ++refused;
                    }
                }
            } catch (const std::exception& e) {
                failures[static_cast<std::size_t>(t)] = e.what();
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (const std::string& failure : failures)
        EXPECT_EQ(failure, "");
    EXPECT_EQ(added.load(), kRounds) << "each title once";
    EXPECT_EQ(refused.load(), (kThreads - 1) * kRounds);
    for (int r = 0; r < kRounds; ++r)
        EXPECT_EQ(sqlRows(name, "SELECT count(*) FROM hf_value WHERE tval = 'round " + std::to_string(r) + "'")
                      .at(0)
                      .integer(0),
                  1);
    EXPECT_EQ(countOf() - before, kRounds) << "every add counted";
}

// An item write takes the item as read before it came to the writers' gate
// only where nothing can have changed the item since: a write of the item
// by another connection of the process, committed or still open in the
// transaction the write goes on in; a plain write of anything; and a
// commit through a connection outside the process's gate (as another
// process's) each make the write read the item again.
TEST_F(Durability, AnItemReadAheadOfItsWriteStandsOnlyWhileNothingCanHaveChangedIt)
{
    if (onPostgres())
        GTEST_SKIP() << "the other engine reads an item inside its write";
    const std::string id = addDoc("read ahead")->pid().itemId;
    const auto location = hf::detail::repositoryLocation(name);
    auto ahead = hf::sql::Store::open(location, false);
    auto other = hf::sql::Store::open(location, false);
    const auto checkedOutBy = [&](hf::sql::Store& s, const std::optional<std::string>& user) {
        hf::sql::Store::Transaction tx(s, hf::sql::Store::Kind::ItemWrite);
        const auto row = s.lockAndLoadItem(id, std::nullopt, {}, std::nullopt).value().itemRow;
        s.setCheckout(row, user, user ? std::optional<std::string>("2027-01-02 10:00:00.000") : std::nullopt);
        tx.commit();
    };
    const auto outsideTheGate = [&](const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(location.file.c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    };
    // A write after a read ahead and a change: whether the read ahead held,
    // and the check-out the write found.
    struct Found {
        bool held = false;
        std::optional<std::string> user;
    };
    const auto writeAfterReadAhead = [&](const std::function<void()>& between) {
        Found found;
        auto read = ahead->readItemAhead(id, std::nullopt);
        EXPECT_TRUE(read && *read);
        between();
        hf::sql::Store::Transaction tx(*ahead, hf::sql::Store::Kind::ItemWrite);
        found.held = ahead->backend().readAheadHolds(id);
        read = ahead->readItemAhead(id, std::nullopt);   // outside the write: the engine declines
        EXPECT_FALSE(read);
        found.user = ahead->lockAndLoadItem(id, std::nullopt, {}, std::nullopt).value().checkoutUser;
        tx.commit();
        return found;
    };

    struct Case {
        const char* what;
        std::function<void()> change;   // made between the read ahead and the write
        bool changes;
    };
    const std::string outTs = "', checkout_ts = '2027-01-02 10:00:00.000' WHERE item_id = '" + id + "'";
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"another item written", [&] { addDoc("another"); }, false},
        {"the item written by another connection", [&] { checkedOutBy(*other, "other"); }, true},
        {"a plain write of another connection",
         [&] {
             hf::sql::Store::Transaction tx(*other, true);
             other->select("UPDATE hf_item SET checkout_user = 'other" + outTs, {}, {});
             tx.commit();
         },
         true},
        {"a commit outside the gate", [&] { outsideTheGate("UPDATE hf_item SET checkout_user = 'other" + outTs); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        checkedOutBy(*other, std::nullopt);
        const Found found = writeAfterReadAhead(c.change);
        EXPECT_EQ(found.user, c.changes ? std::optional<std::string>("other") : std::nullopt);
        if (c.changes) {
            EXPECT_FALSE(found.held);
        } else if (c.what == std::string("nothing")) {
            EXPECT_TRUE(found.held) << "the read ahead stands where nothing was written";
        }
    }

    // The item written in a group of item writes whose transaction is still
    // open when the read ahead is made, which the write then goes on in:
    // the other write ends while a third holds the gate, which ends while
    // this one waits for it; the last of them commits all three.
    SCOPED_TRACE("the item written in a group still open");
    checkedOutBy(*other, std::nullopt);
    auto third = hf::sql::Store::open(location, false);
    std::optional<hf::sql::Store::Transaction> open(std::in_place, *other, hf::sql::Store::Kind::ItemWrite);
    other->setCheckout(other->lockAndLoadItem(id, std::nullopt, {}, std::nullopt).value().itemRow, "other",
                       "2027-01-02 10:00:00.000");
    std::atomic<bool> thirdIn{false}, thirdEnds{false};
    std::thread thirdWriter([&] {
        hf::sql::Store::Transaction tx(*third, hf::sql::Store::Kind::ItemWrite);
        thirdIn = true;
        while (!thirdEnds)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        tx.commit();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));   // the third waits at the gate
    std::thread otherEnds([&] {
        open->commit();   // into the group, for the third to go on with
        open.reset();
    });
    while (!thirdIn)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto read = ahead->readItemAhead(id, std::nullopt);
    ASSERT_TRUE(read && *read);
    EXPECT_FALSE((*read)->checkoutUser) << "not committed yet";
    std::optional<std::string> user;
    std::thread writer([&] {
        hf::sql::Store::Transaction tx(*ahead, hf::sql::Store::Kind::ItemWrite);
        user = ahead->lockAndLoadItem(id, std::nullopt, {}, std::move(read)).value().checkoutUser;
        tx.commit();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));   // the writer waits at the gate
    thirdEnds = true;
    for (std::thread* t : {&thirdWriter, &otherEnds, &writer})
        t->join();
    EXPECT_EQ(user, "other");
}

// Check-outs of one item by several users at once give it to one of them:
// each writer locks the item before it reads whether it is checked out,
// so the others read the check-out that the first stored and are refused.
TEST_F(Durability, CheckOutsAtOnceGiveTheItemToOneUser)
{
    constexpr int kUsers = 4, kRounds = 8;
    std::vector<std::unique_ptr<hf::Connection>> users;
    for (int u = 0; u < kUsers; ++u) {
        const std::string user = "out" + std::to_string(u);
        connection.users().addUser({user, user, "", "", "ClientUserEdit"}, "check-out-secret");
        users.push_back(std::make_unique<hf::Connection>());
        users.back()->connect(name, user, "check-out-secret");
    }
    for (int r = 0; r < kRounds; ++r) {
        auto item = connection.createItem("Doc", hf::kSemanticItem);
        item->setAttribute("Title", hf::Value::text("wanted " + std::to_string(r)));
        item->add();
        std::vector<hf::ItemPtr> theirs;
        for (auto& c : users)
            theirs.push_back(c->itemFromPid(item->pid().itemId));
        std::atomic<int> ready{0}, held{0}, refused{0};
        std::vector<std::string> failures(kUsers);
        std::vector<std::thread> threads;
        for (int u = 0; u < kUsers; ++u)
            threads.emplace_back([&, u] {
                ++ready;
                while (ready.load() < kUsers)
                    std::this_thread::yield();
                try {
                    theirs[static_cast<std::size_t>(u)]->checkOut();
                    ++held;
                } catch (const hf::Exception& e) {
                    if (e.errorId() == hf::kErrCheckedOutByOther)
                        ++refused;
                    else
                        failures[static_cast<std::size_t>(u)] = e.what();
                }
            });
        for (std::thread& t : threads)
            t.join();
        for (const std::string& failure : failures)
            EXPECT_EQ(failure, "") << "round " << r;
        EXPECT_EQ(held.load(), 1) << "round " << r;
        EXPECT_EQ(refused.load(), kUsers - 1) << "round " << r;
    }
}
