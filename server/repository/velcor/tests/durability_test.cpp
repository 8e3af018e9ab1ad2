// server/repository/velcor/tests/durability_test.cpp — two processes writing
// at once, and a process killed while it stores embedded files.

#include "server/repository/velcor/tests/vctest.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <set>
#include <thread>

using namespace vctest;

namespace {

// Forks child processes that log in to one server and save queue documents with embedded files,
// then has the parent check that documents and content files still match. writeRequests is the
// child's work; spawnChild and exitStatusOf start a child and collect how it ended, which is how a
// failure inside it reaches the test. expectDocumentsAndFilesAgree opens the server anew, which
// cleans leftovers, before it compares both ways: document to file and file to document. The last
// test stays in one process and uses a named pipe to hold a save between its two files.
const std::string kKeySeparator(1, '\x05');

// Runs body in a child process; the child ends with 0 when body returns.
pid_t spawnChild(const std::function<void()>& body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        int rc = 0;
        try {
            body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
            rc = 1;
        }
        // _exit skips static destructors, exit handlers and the flushing of stdio buffers, all of
        // which the child inherited from the parent. A plain return would carry the child on into
        // the rest of the parent's test.
        _exit(rc);
    }
    return pid;
}

// Reaps the child and gives the raw wait status, not the exit code: 0 means it ended by itself
// with 0, and any other value has to be taken apart with WIFSIGNALED and its like.
int exitStatusOf(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// Saves count queue documents, each with an embedded file, as the user.
void writeRequests(const std::string& server, const std::string& tag, int count, const std::filesystem::path& file,
                   const std::filesystem::path& ready = {})
{
    Ref bridge(velcor::com::makeBridgeObject());
    Ref session = get(bridge, "getSession", vars(text(server), text(kUser), text(kPassword)));
    // Written after the login and before the first document, so a parent that waits for this file
    // counts its delay from the start of the storing.
    if (!ready.empty())
        writeFile(ready, "ready");
    Ref queue = get(session, "getDatabase", vars(text(""), text(velcor::productDatabasePath("QuorlQueue", "Eng")), boolean(false)));
    for (int i = 0; i < count; ++i) {
        Ref doc = get(queue, "createDocument");
        call(doc, "replaceItemValue", vars(text("VYXObjKey"), text("VYXPrintRequest" + kKeySeparator + tag + std::to_string(i))));
        Ref rich = get(doc, "createRichTextItem", vars(text("VYXFileAttachments")));
        if (!call(rich, "embedObject", vars(number(1454), text(""), text(file.string()), text(""))).ok())
            throw std::runtime_error("embed failed");
        Result saved = call(doc, "save", vars(boolean(true), boolean(false), boolean(false)));
        // A COM true is -1, and boolVal means something only when the type is VT_BOOL, so the type
        // is tested first.
        if (saved.value.vt != VT_BOOL || saved.value.boolVal != -1)
            throw std::runtime_error("save failed: " + std::to_string(saved.hr) + " " + std::to_string(saved.code));
    }
}

// Every queue document names a content file that is there and whole, and
// the folder holds no file that no document names.
void expectDocumentsAndFilesAgree(Fixture& f, std::size_t fileSize, std::size_t& documents)
{
    Ref view = get(f.database(velcor::productDatabasePath("QuorlQueue", "Eng")), "getView", vars(text("AllVyxObjects")));
    Ref all = get(view, "getAllEntries");
    // Set before the first assertion: a failed ASSERT returns from this function only, and the
    // caller goes on to use the count.
    documents = static_cast<std::size_t>(call(all, "getCount").number());
    std::set<std::string> named;
    velcor::Server server(f.server);   // opening cleans what died unnamed
    for (Ref e = call(all, "getFirstEntry").object(); e; e = call(all, "getNextEntry", vars(object(e))).object()) {
        Ref doc = get(e, "getDocument");
        auto record = server.load(server.store().documentByUnid(call(doc, "getUniversalID").text()).value_or(0));
        ASSERT_TRUE(record.has_value());
        const velcor::Item* item = record->find("VYXFileAttachments");
        ASSERT_TRUE(item && item->attachments.size() == 1);
        const auto path = server.contentPath(item->attachments.front());
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        EXPECT_EQ(std::filesystem::file_size(path), fileSize);
        named.insert(item->attachments.front().file);
    }
    // The loop above finds documents without a file; this one finds files without a document.
    // Every entry counts, so a half-copied .part file left in the folder fails here too.
    for (const auto& entry : std::filesystem::directory_iterator(server.contentFolder()))
        EXPECT_TRUE(named.count(entry.path().filename().string())) << "unnamed file " << entry.path();
}

}  // namespace

TEST(VelcorDurability, TwoProcessesWritingAtOnceLoseNothing)
{
    Fixture f;
    const auto file = qantest::freshFolder() / "page.tif";
    writeFile(file, std::string(20000, 'p'));
    constexpr int kEach = 25;
    const pid_t a = spawnChild([&] { writeRequests(f.server, "a", kEach, file); });
    // Started before the first child is waited for, so that the two overlap. The tags a and b keep
    // their keys apart.
    const pid_t b = spawnChild([&] { writeRequests(f.server, "b", kEach, file); });
    EXPECT_EQ(exitStatusOf(a), 0);
    EXPECT_EQ(exitStatusOf(b), 0);

    std::size_t documents = 0;
    expectDocumentsAndFilesAgree(f, 20000, documents);
    EXPECT_EQ(documents, 2u * kEach);
    Ref queue = get(f.database(velcor::productDatabasePath("QuorlQueue", "Eng")), "getView", vars(text("VyxPrintQueueObjects")));
    EXPECT_EQ(call(queue, "getTopLevelEntryCount").number(), 2 * kEach);
    Ref keys = get(f.database(velcor::productDatabasePath("QuorlQueue", "Eng")), "getView", vars(text("AllVyxObjects")));
    // Each writer counts from 0 to 24, so these are the first and last key of both.
    for (const char* tag : {"a0", "a24", "b0", "b24"})
        EXPECT_TRUE(call(keys, "getDocumentByKey", vars(text("VYXPrintRequest" + kKeySeparator + tag), boolean(true))).object())
            << tag;
}

TEST(VelcorDurability, AKilledWriterLeavesDocumentAndFileTogether)
{
    Fixture f;
    constexpr std::size_t kBig = 24 * 1024 * 1024;
    const auto file = qantest::freshFolder() / "scan.pdf";
    writeFile(file, std::string(kBig, 's'));
    const auto ready = qantest::freshFolder() / "ready";
    std::size_t before = 0;
    for (int delayMs : {0, 60, 250}) {
        // The file of the round before would end the wait below at once, and the child could be
        // killed before its login.
        std::filesystem::remove(ready);
        // The delay is part of the tag (k0_, k60_, k250_), so no round reuses a key. A thousand
        // copies of 24 MiB keep the child busy until the kill; one that ended by itself fails the
        // WIFSIGNALED check.
        const pid_t child = spawnChild([&] { writeRequests(f.server, "k" + std::to_string(delayMs) + "_", 1000, file, ready); });
        // Killed while it writes: after its login, at several points of its work.
        for (int waited = 0; !std::filesystem::exists(ready) && waited < 30000; waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(child, SIGKILL);
        const int status = exitStatusOf(child);
        EXPECT_TRUE(WIFSIGNALED(status)) << delayMs;

        std::size_t documents = 0;
        expectDocumentsAndFilesAgree(f, kBig, documents);
        // All rounds write to the same server, so the count may only grow. It may also stay equal,
        // as a kill can come before the round's first commit.
        EXPECT_GE(documents, before);
        before = documents;
    }
}

// A save holds the content lock while it stores its files (the first
// stored, the second still being copied in), so that another opening of the
// server cleans nothing of them: the save commits both, whole.
TEST(VelcorDurability, AnOpeningWhileASaveStoresItsFilesKeepsThem)
{
    Fixture f;
    const auto dir = qantest::freshFolder();
    writeFile(dir / "first.tif", "stored first");
    const auto pipe = dir / "second.tif";   // its copy waits for the writer below
    // Opening a named pipe for reading blocks until someone opens it for writing, which stops the
    // save at its second file with the first already stored.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    velcor::Server server(f.server);
    const auto db = server.databaseByPath(velcor::productDatabasePath("QuorlQueue", "Eng"));
    ASSERT_TRUE(db.has_value());
    velcor::DocumentRecord doc = server.newDocument(db->id);
    velcor::Item files;
    files.name = "VYXFileAttachments";
    files.type = velcor::kItemRichText;
    files.attachments = {{"first.tif", "", (dir / "first.tif").string(), 0}, {"second.tif", "", pipe.string(), 0}};
    doc.items.push_back(files);
    // The thread works on doc by reference, so doc is left alone until saving.get() has returned.
    auto saving = std::async(std::launch::async, [&] { server.save(doc); });
    const auto storedFiles = [&] {
        std::size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(server.contentFolder()))
            n += entry.path().extension() != ".part";
        return n;
    };
    for (int waited = 0; storedFiles() == 0 && waited < 30000; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(storedFiles(), 1u) << "the first file is not stored";
    EXPECT_FALSE(velcor::ContentLock(server.folder(), true).held())
        << "a cleaning now would not see that the save is storing files";
    // It cleans at its start, beside the save or once the save let it.
    auto opening = std::async(std::launch::async, [&] { velcor::Server other(f.server); });
    // The result is ignored because both outcomes are allowed. The pause gives an opening that
    // does not wait for the save the time to do its cleaning while the second file is still
    // missing.
    opening.wait_for(std::chrono::milliseconds(300));
    {
        // Opening the pipe lets the blocked copy go on, and closing it at the end of this block
        // gives that copy its end of file. Without the block, saving.get() would wait for good.
        std::ofstream second(pipe);
        second << "stored second";
    }
    // get() also rethrows what the save or the opening threw, so a failure in either thread fails
    // the test.
    saving.get();
    opening.get();

    const auto saved = server.load(doc.id);
    ASSERT_TRUE(saved.has_value());
    const velcor::Item* item = saved->find("VYXFileAttachments");
    ASSERT_TRUE(item && item->attachments.size() == 2);
    EXPECT_EQ(readFile(server.contentPath(item->attachments[0])), "stored first");
    EXPECT_EQ(readFile(server.contentPath(item->attachments[1])), "stored second");
}
