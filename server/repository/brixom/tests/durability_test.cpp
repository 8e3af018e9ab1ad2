// server/repository/brixom/tests/durability_test.cpp — two processes writing
// at once, and a process killed while it stores content.

#include "server/repository/brixom/tests/brxtest.h"

#include <sqlite3.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

using namespace brxtest;
using namespace brx;

namespace {

// Runs body in a child process: exit code 0 when it returns, 1 when it fails.
pid_t spawnWriter(const std::function<bool()>& body)
{
    // The child starts as a copy of the test process, and _exit ends it without running the
    // parent's exit handlers or flushing its copied output buffers. Only the exit code reaches the
    // parent, so an EXPECT that fails in body would go uncounted; body has to return false
    // instead.
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body() ? 0 : 1);
    return pid;
}

// Blocks until the child has ended, and reaps it. A normal exit gives spawnWriter's 0 or 1; a
// child ended by a signal gives -1, so it can't be taken for a success.
int waitExit(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One entry for each line that isn't empty, in file order, so the size of the result is the number
// of documents recorded so far.
std::vector<std::string> linesOf(const std::filesystem::path& file)
{
    std::istringstream in(readFile(file));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

// The file is opened, written and closed for each line, so the line is visible to other processes
// once this returns. Writers call it after the store has succeeded, which makes a recorded id a
// promise that the document exists.
void appendLine(const std::filesystem::path& file, const std::string& line)
{
    std::ofstream out(file, std::ios::app);
    out << line << "\n";
}

// A document with content, made in the calling process; its id or "".
std::string storeDocument(IBrxLibrary* lib, const std::filesystem::path& file, const std::string& title)
{
    // Failures are returned as "" rather than asserted, unlike in newDocument, because this also
    // runs in child processes whose assertions the parent never sees.
    plat::IDispatch* made = nullptr;
    if (lib->CreateObject(kTypeDocument, text("Document"), missing(), &made) != S_OK)
        return {};
    plat::ComRef<IBrxDocument> doc;
    if (made->QueryInterface(IID_IBrxDocument, doc.out()) != S_OK)
        return {};
    // QueryInterface gave doc a reference of its own, so the one from CreateObject is dropped
    // here.
    made->Release();
    plat::ComRef<IBrxProperties> props;
    doc->get_Properties(&props.p);
    if (setProperty(props.p, "brxName", text(title)) != S_OK)
        return {};
    if (doc->SaveWithContent(text(file.string()), kSaveWithContent) != S_OK)
        return {};
    return propertyText(props.p, "brxId");
}

// What the database says about stored content, to be held against the content folder. Versions
// without a content file are left out of files, while documents counts every document row.
struct ContentRows {
    std::vector<std::pair<std::string, std::int64_t>> files;   // content file, size
    int documents = 0;
};

// Reads through a read-only connection of its own and not through the COM classes, so the test
// sees the stored rows themselves. A database that can't be opened gives an empty result with zero
// documents.
ContentRows readContentRows(const std::string& repository)
{
    const auto file = qantest::dataHome() / "repositories" / repository / "repository.db";
    sqlite3* db = nullptr;
    ContentRows out;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT content_file, size FROM brx_version WHERE content_file IS NOT NULL", -1, &st, nullptr);
    // SQLite's text pointer is good only until the next step, so each name is copied into the
    // vector at once. It can't be null here, as the WHERE clause leaves such rows out.
    while (sqlite3_step(st) == SQLITE_ROW)
        out.files.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_int64(st, 1));
    // st is used again for the next query, so the first statement is finalized before its handle
    // is overwritten. sqlite3_close also refuses to close while a statement is still open.
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "SELECT count(*) FROM brx_document", -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW)
        out.documents = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

class BrixomDurability : public Repository {};

// Runs sql on the repository's database as another tool would, beside the
// repository; the first column of the last row it gives.
std::string runOnDatabase(const std::string& repository, const std::string& sql)
{
    const auto file = qantest::dataHome() / "repositories" / repository / "repository.db";
    sqlite3* db = nullptr;
    std::string answer;
    // Opened for writing, unlike in readContentRows, because the tests send UPDATE as well as
    // SELECT through here.
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // Called once per row and overwrites the answer each time; a null becomes "". Having no
    // captures, it converts to the plain function pointer sqlite3_exec takes, and answer travels
    // through the void pointer. Returning anything but 0 would abort the statement. A statement
    // without rows, such as UPDATE, leaves the answer empty.
    const auto keep = [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) = values[0] ? values[0] : "";
        return 0;
    };
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), keep, &answer, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    return answer;
}

}  // namespace

// Two children store 15 documents each from one content file, titled p0-0 to p0-14 and p1-0 to
// p1-14. The parent then looks up each recorded id through its own library, so the results are
// read by a process that wrote none of them, and the title shows that the id leads to the right
// document.
TEST_F(BrixomDurability, TwoProcessesWritingAtOnceLoseNothing)
{
    constexpr int kPerProcess = 15;
    const auto dir = qantest::freshFolder("writers");
    writeFile(dir / "content.txt", "shared words");
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        children.push_back(spawnWriter([&, p] {
            auto mine = logon(name, kAdmin, kAdminPassword);
            if (mine.result != S_OK)
                return false;
            for (int i = 0; i < kPerProcess; ++i) {
                const std::string title = "p" + std::to_string(p) + "-" + std::to_string(i);
                const std::string id = storeDocument(mine.get(), dir / "content.txt", title);
                if (id.empty())
                    return false;
                // Each process records into its own file, so the two compete for the repository
                // alone and not for the record the parent checks against.
                appendLine(dir / ("ids" + std::to_string(p)), id + " " + title);
            }
            return true;
        }));
    }
    // Both records are complete only once the children have ended, so the wait comes before the
    // files are read. Exit code 1 means that a logon or a store was refused.
    for (pid_t c : children)
        EXPECT_EQ(waitExit(c), 0);
    std::set<std::string> all;
    for (int p = 0; p < 2; ++p) {
        const auto lines = linesOf(dir / ("ids" + std::to_string(p)));
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(kPerProcess));
        for (const auto& line : lines) {
            // A line is the id, a space and the title. The cut is at the first space, so "12 p0-3"
            // splits into 12 and p0-3.
            const std::string id = line.substr(0, line.find(' '));
            all.insert(id);
            plat::IDispatch* found = nullptr;
            ASSERT_EQ(admin->GetObject(kTypeDocument, text(id), missing(), missing(), &found), S_OK) << id;
            plat::ComRef<IBrxDocument> doc;
            doc.p = as<IBrxDocument>(found, IID_IBrxDocument);
            plat::ComRef<IBrxProperties> props;
            doc->get_Properties(&props.p);
            EXPECT_EQ(propertyText(props.p, "brxName"), line.substr(line.find(' ') + 1));
        }
    }
    // The set drops repeats: a single id given to both processes would leave 29 entries instead of
    // 30.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(2 * kPerProcess)) << "no id handed out twice";
}

// Each round kills a writer in its endless loop, logs on again, and compares the database rows,
// the content folder and the ids the child recorded. The first round's documents stay, so the
// second round checks them again along with its own.
TEST_F(BrixomDurability, KilledWhileStoringContentLeavesBothOrNeither)
{
    const auto dir = qantest::freshFolder("killed");
    // One mebibyte, 1,048,576 bytes. The larger the content, the longer a store takes and the more
    // likely the kill falls inside one.
    writeFile(dir / "big.bin", std::string(1 << 20, 'b'));
    for (int round = 0; round < 2; ++round) {
        const pid_t child = spawnWriter([&] {
            auto mine = logon(name, kAdmin, kAdminPassword);
            if (mine.result != S_OK)
                return false;
            // The loop has no end of its own: the child leaves it when a store fails, or is killed
            // in it.
            for (int i = 0;; ++i) {
                const std::string id = storeDocument(mine.get(), dir / "big.bin", "big" + std::to_string(i));
                if (id.empty())
                    return false;
                appendLine(dir / "ids", id);
            }
        });
        // Killed once it has stored at least one more document, part way into a later one.
        const std::size_t stored = linesOf(dir / "ids").size();
        // Waits for a line beyond those already counted, so lines left by round 0 don't satisfy
        // round 1. The limit of 3000 pauses of 10 ms, some 30 seconds, keeps a child that failed
        // early from hanging the test.
        for (int wait = 0; wait < 3000 && linesOf(dir / "ids").size() <= stored; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // 15 ms in the first round and 40 ms in the second, so the two kills fall at different
        // points of the writer's work.
        std::this_thread::sleep_for(std::chrono::milliseconds(15 + 25 * round));
        // SIGKILL can't be caught, so no destructor or rollback code runs in the child. Waiting
        // for it next makes sure it is gone, with its open files and locks, before the repository
        // is opened again.
        kill(child, SIGKILL);
        waitExit(child);

        auto again = logon(name, kAdmin, kAdminPassword);   // opens and cleans the content folder
        ASSERT_EQ(again.result, S_OK);
        const ContentRows rows = readContentRows(name);
        const auto content = qantest::dataHome() / "repositories" / name / "content";
        std::set<std::string> present;
        for (const auto& entry : std::filesystem::directory_iterator(content))
            present.insert(entry.path().filename().string());
        // The writer saves each document once, with content, so there must be as many content rows
        // as documents. A document row without its version, or the reverse, makes the counts
        // differ.
        EXPECT_EQ(rows.files.size(), static_cast<std::size_t>(rows.documents)) << "round " << round;
        EXPECT_EQ(present.size(), rows.files.size()) << "no orphan and no missing file, round " << round;
        for (const auto& [file, size] : rows.files) {
            // Equal counts alone would pass if one orphan made up for one missing file, so each
            // name is looked up too. Comparing the size with the row's catches a file that was
            // only partly written.
            ASSERT_TRUE(present.count(file)) << file;
            EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(content / file)), size);
        }
        const auto copies = qantest::freshFolder("copies" + std::to_string(round));
        BSTR folder = bstr(copies.string());
        // These ids were recorded after their store had returned, so each document must be there
        // and copy out whole. One stored but not yet recorded when the kill came is covered only
        // by the comparisons above.
        for (const auto& id : linesOf(dir / "ids")) {
            plat::IDispatch* found = nullptr;
            ASSERT_EQ(again->GetObject(kTypeDocument, text(id), missing(), missing(), &found), S_OK) << id;
            plat::ComRef<IBrxDocument> doc;
            doc.p = as<IBrxDocument>(found, IID_IBrxDocument);
            plat::ComRef<IBrxVersion> v;
            doc->get_CurrentVersion(&v.p);
            BSTR leaf = bstr(id + ".bin");
            BSTR path = nullptr;
            ASSERT_EQ(v->Copy(folder, leaf, 4, &path), S_OK);
            // str takes path over and frees it, so only leaf and folder are left to free.
            EXPECT_EQ(std::filesystem::file_size(str(path)), 1u << 20);
            plat::SysFreeString(leaf);
        }
        plat::SysFreeString(folder);
    }
    // Keeps the test from passing on nothing: an unreadable database would give zero rows, and
    // zero rows agree with an empty folder.
    EXPECT_GT(readContentRows(name).documents, 0);
}

// A database that names a content file beyond the content folder (damaged,
// or written by another tool): a copy of its version fails as one of a
// missing file does, and its deletion leaves that file where it is.
TEST_F(BrixomDurability, ANameBeyondTheContentFolderReadsAsMissingAndStays)
{
    const auto repository = qantest::dataHome() / "repositories" / name;
    const auto out = qantest::freshFolder("copies");
    BSTR folder = bstr(out.string());
    // Returns Copy's HRESULT instead of asserting on it, so that the code for a truly missing file
    // can be compared with the code for a name beyond the folder. The steps before Copy must
    // succeed in both cases.
    const auto copyOf = [&](const std::string& id) {
        plat::IDispatch* found = nullptr;
        EXPECT_EQ(admin->GetObject(kTypeDocument, text(id), missing(), missing(), &found), S_OK);
        plat::ComRef<IBrxDocument> doc;
        doc.p = as<IBrxDocument>(found, IID_IBrxDocument);
        plat::ComRef<IBrxVersion> version;
        EXPECT_EQ(doc->get_CurrentVersion(&version.p), S_OK);
        BSTR leaf = bstr("copy.txt");
        BSTR copied = nullptr;
        const HRESULT hr = version->Copy(folder, leaf, 4, &copied);
        // copied starts as null, which SysFreeString accepts, so a failed copy needs no branch of
        // its own.
        plat::SysFreeString(copied);
        plat::SysFreeString(leaf);
        lastError();   // clears it
        return hr;
    };
    writeFile(out / "in.txt", "repository content");
    const auto add = [&] { return storeDocument(admin.get(), out / "in.txt", "Plan"); };
    // The yardstick comes first: a document whose content file is really removed. It is the only
    // version in the repository at this point, so the SELECT below needs no WHERE to find its
    // file.
    const std::string missingId = add();
    const std::string missingFile = runOnDatabase(name, "SELECT content_file FROM brx_version");
    std::filesystem::remove(repository / "content" / missingFile);
    const HRESULT missingHr = copyOf(missingId);
    // The code has to be a failure, or finding the same code again further down would prove
    // nothing.
    ASSERT_TRUE(FAILED(missingHr));

    // Both targets exist and hold known text, so a copy can't fail merely because the file isn't
    // there, and any change to them would show. From the content folder, "../beside.txt" leads to
    // the first one; the second is named by its absolute path.
    writeFile(repository / "beside.txt", "beside the content folder");
    writeFile(out / "elsewhere.txt", "anywhere on the machine");
    for (const std::string& hostile : {std::string("../beside.txt"), (out / "elsewhere.txt").string()}) {
        SCOPED_TRACE(hostile);
        const std::string id = add();
        // The WHERE clause spares the yardstick's row and reaches the version just added. The name
        // is put between single quotes as it stands, so the path must not contain a quote.
        runOnDatabase(name, "UPDATE brx_version SET content_file = '" + hostile + "' WHERE content_file <> '" +
                                missingFile + "'");
        EXPECT_EQ(copyOf(id), missingHr);
        // The failure must also leave nothing behind under the copy's name.
        EXPECT_FALSE(std::filesystem::exists(out / "copy.txt"));
        plat::IDispatch* found = nullptr;
        ASSERT_EQ(admin->GetObject(kTypeDocument, text(id), missing(), missing(), &found), S_OK);
        plat::ComRef<IBrxDocument> doc;
        doc.p = as<IBrxDocument>(found, IID_IBrxDocument);
        EXPECT_EQ(doc->Delete(), S_OK) << lastError();
    }
    // Read after both documents are deleted. Comparing the text and not just the existence also
    // catches a file that was emptied or overwritten.
    EXPECT_EQ(readFile(repository / "beside.txt"), "beside the content folder");
    EXPECT_EQ(readFile(out / "elsewhere.txt"), "anywhere on the machine");
    plat::SysFreeString(folder);
}

// A version's content file cut short or replaced on disk is refused with the
// file named: no copy of it is written as the document, and indexing it
// indexes nothing.
TEST_F(BrixomDurability, ADamagedContentFileIsNamedAndNotCopiedOut)
{
    const auto content = qantest::dataHome() / "repositories" / name / "content";
    const auto out = qantest::freshFolder("copies");
    writeFile(out / "in.txt", std::string(2000, 'p'));
    // Each case damages the stored file in one way and names a fragment the error text must hold.
    // Cutting the 2000 byte file to 10 bytes, for instance, has to be reported as "holds 10
    // bytes".
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> damage;
        const char* says;
    } cases[] = {
        {"cut short", [](const auto& file) { std::filesystem::resize_file(file, 10); }, "holds 10 bytes"},
        {"a folder in its place",
         [](const auto& file) {
             // The file has to go first, since create_directory fails when a file already has that
             // name. Afterwards the path still exists, so this case differs from a missing file.
             std::filesystem::remove(file);
             std::filesystem::create_directory(file);
         },
         "not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = storeDocument(admin.get(), out / "in.txt", "Plan");
        // The first case's document is still there in the second, so the query is narrowed to this
        // document. The id is a number and goes into the SQL without quotes.
        const std::string stored = runOnDatabase(name, "SELECT content_file FROM brx_version WHERE document_id = " + id);
        c.damage(content / stored);
        plat::IDispatch* found = nullptr;
        ASSERT_EQ(admin->GetObject(kTypeDocument, text(id), missing(), missing(), &found), S_OK);
        plat::ComRef<IBrxDocument> doc;
        doc.p = as<IBrxDocument>(found, IID_IBrxDocument);
        plat::ComRef<IBrxVersion> version;
        ASSERT_EQ(doc->get_CurrentVersion(&version.p), S_OK);
        BSTR folder = bstr(out.string());
        BSTR leaf = bstr("copy.txt");
        BSTR copied = nullptr;
        EXPECT_EQ(version->Copy(folder, leaf, 4, &copied), BRX_E_STORAGE);
        // lastError clears the error object, so its text is kept for the two checks below: one for
        // the full path of the damaged file, one for the kind of damage.
        const std::string error = lastError();
        EXPECT_NE(error.find((content / stored).string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::exists(out / "copy.txt"));
        // Nor are its words indexed from what the file now holds.
        const std::string words = "SELECT group_concat(body) FROM brx_word WHERE rowid IN "
                                  "(SELECT row_id FROM brx_version WHERE document_id = " + id + ")";
        // Taken after the damage but before indexing is asked for, and compared again afterwards.
        // The test asks only that the indexed words stay the same, whatever they were.
        const std::string indexed = runOnDatabase(name, words);
        // Switching indexing on for this version must end in the same storage error as the copy,
        // again with the file's path in its text.
        EXPECT_EQ(version->put_Indexed(VARIANT_TRUE), BRX_E_STORAGE);
        const std::string indexError = lastError();
        EXPECT_NE(indexError.find((content / stored).string()), std::string::npos) << indexError;
        EXPECT_EQ(runOnDatabase(name, words), indexed);
        plat::SysFreeString(copied);
        plat::SysFreeString(leaf);
        plat::SysFreeString(folder);
    }
}

