// server/repository/holdfast/tests/sharedwriter_test.cpp — the connections
// of a process to one database file write through one shared writer: each
// still reads its own writes within its transaction and nobody else's
// before they commit, a rollback or a connection gone mid-write leaves
// nothing, what a transaction read is known to have changed, and a file
// made anew at the same path is never written through the old file's writer.
// Item writes that wait for one another share one commit, and one of them
// that fails takes only its own work with it.

#include "server/repository/holdfast/sqlstore.h"

#include "server/repository/holdfast/exception.h"
#include "server/repository/holdfast/tests/countedlogsyncs.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using hf::sql::Store;
using hftest::CountedLogSyncs;

std::optional<std::string> metaRead(Store& store, const char* name)
{
    Store::Transaction tx(store, false);
    auto value = store.meta(name);
    tx.commit();
    return value;
}

void metaWritten(Store& store, const char* name, const char* value)
{
    Store::Transaction tx(store, true);
    store.setMeta(name, value);
    tx.commit();
}

// The transactions committed into the database file's log so far: its
// frames of the log's current round that end a transaction.
int loggedCommits(const std::filesystem::path& file)
{
    std::ifstream in(file.string() + "-wal", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto word = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i)
            v = (v << 8) | static_cast<unsigned char>(log[at + i]);
        return v;
    };
    constexpr std::size_t kHeader = 32, kFrameHeader = 24;
    if (log.size() < kHeader)
        return 0;
    const std::size_t frame = kFrameHeader + word(8);
    int commits = 0;
    for (std::size_t at = kHeader; at + frame <= log.size(); at += frame) {
        if (word(at + 8) != word(16) || word(at + 12) != word(20))
            break;   // a frame of an earlier round
        commits += word(at + 4) != 0;
    }
    return commits;
}

TEST(SharedWriter, EachConnectionSeesItsOwnWritesAndOnlyCommittedOnesOfOthers)
{
    const auto file = qantest::freshFolder() / "shared.db";
    auto a = Store::open(file, true);
    auto b = Store::open(file, false);
    metaWritten(*b, "k", "first");   // a writes after another: through the shared writer

    {
        Store::Transaction tx(*a, true);
        a->setMeta("k", "second");
        EXPECT_EQ(a->meta("k"), "second") << "a writer reads what it wrote";
        EXPECT_EQ(metaRead(*b, "k"), "first") << "nobody else does before the commit";
        // A refused change fails as on the connection itself.
        try {
            a->select("INSERT INTO hf_meta(name, value) VALUES ('k', 'again')", {}, {});
            ADD_FAILURE() << "a second row of one name was taken";
        } catch (const hf::Exception& e) {
            EXPECT_EQ(e.errorId(), hf::kErrInvalidValue) << e.what();
        }
        tx.commit();
    }
    EXPECT_EQ(metaRead(*b, "k"), "second");
    EXPECT_EQ(metaRead(*a, "k"), "second");

    {
        Store::Transaction tx(*b, true);
        b->setMeta("k", "dropped");
    }   // rolled back
    EXPECT_EQ(metaRead(*a, "k"), "second");

    // Gone in the middle of a write: nothing of it stays, and the others write on.
    auto c = Store::open(file, false);
    alignas(Store::Transaction) unsigned char never[sizeof(Store::Transaction)];
    new (never) Store::Transaction(*c, true);   // never ended ...
    c->setMeta("k", "lost");
    c.reset();   // ... as its connection goes
    metaWritten(*b, "other", "1");
    EXPECT_EQ(metaRead(*a, "k"), "second");
    EXPECT_EQ(metaRead(*a, "other"), "1");
}

// What a write transaction read is stamped with a version that changes when
// another connection commits or the transaction rolls back, and stays while
// nobody writes.
TEST(SharedWriter, AWritersSnapshotVersionFollowsOtherConnectionsCommits)
{
    const auto file = qantest::freshFolder() / "version.db";
    auto a = Store::open(file, true);
    auto b = Store::open(file, false);
    auto versionInWrite = [&](Store& s) {
        Store::Transaction tx(s, true);
        const auto v = s.snapshotVersion();
        EXPECT_EQ(s.snapshotVersion(), v) << "steady within the transaction";
        tx.commit();
        return v;
    };
    metaWritten(*b, "w", "0");   // a writes after another: through the shared writer
    const auto before = versionInWrite(*a);
    ASSERT_TRUE(before);
    metaWritten(*b, "k", "v");
    const auto after = versionInWrite(*a);
    ASSERT_TRUE(after);
    EXPECT_NE(*after, *before);

    // What a rolled-back write read (its own writes) is gone after it.
    metaWritten(*b, "w", "1");
    std::optional<std::uint64_t> rolledBack;
    {
        Store::Transaction tx(*a, true);
        a->setMeta("w", "never");
        rolledBack = a->snapshotVersion();
    }
    ASSERT_TRUE(rolledBack);
    EXPECT_NE(versionInWrite(*a), rolledBack);

    Store::Transaction read(*a, false);
    const auto inRead = a->snapshotVersion();
    ASSERT_TRUE(inRead);
    EXPECT_NE(*inRead, *after) << "a read and a write are never taken for one another";
    read.commit();
}

// Item writes on the shared writer read the definitions' generation once
// for those after them: each still finds it as last committed by a write of
// anything else, by an item write that wrote it, or by another process, and
// a transaction that writes it reads its own.
TEST(SharedWriter, AnItemWriteFindsTheDefinitionsGenerationAsLastCommittedByAnyone)
{
    const auto file = qantest::freshFolder() / "generation.db";
    auto a = Store::open(file, true);
    auto b = Store::open(file, false);
    const auto inItemWrite = [](Store& s) {
        Store::Transaction tx(s, Store::Kind::ItemWrite);
        auto v = s.meta("defs_generation");
        tx.commit();
        return v;
    };
    metaWritten(*b, "defs_generation", "1");   // a writes after another: through the shared writer
    EXPECT_EQ(inItemWrite(*a), "1");
    EXPECT_EQ(inItemWrite(*b), "1");

    {
        // A write of something other than items, by a statement of its own.
        Store::Transaction tx(*b, true);
        b->select("UPDATE hf_meta SET value = '2' WHERE name = 'defs_generation'", {}, {});
        tx.commit();
    }
    EXPECT_EQ(inItemWrite(*a), "2");

    {
        Store::Transaction tx(*a, Store::Kind::ItemWrite);
        a->setMeta("defs_generation", "3");
        EXPECT_EQ(a->meta("defs_generation"), "3") << "a transaction reads what it wrote";
        tx.commit();
    }
    EXPECT_EQ(inItemWrite(*b), "3");

    {
        Store::Transaction tx(*b, Store::Kind::ItemWrite);
        b->setMeta("defs_generation", "never");
    }   // rolled back
    EXPECT_EQ(inItemWrite(*a), "3");

    // Another process, whose commits only the file shows.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "UPDATE hf_meta SET value = '4' WHERE name = 'defs_generation'", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(inItemWrite(*b), "4");
    EXPECT_EQ(inItemWrite(*a), "4");
}

// Item writes that come while another holds the writer go on in its
// transaction, each in a savepoint of its own, and the last of them commits
// for all: a write is told it is stored only once that commit is made, one
// that fails takes back its own work alone, and a writer of anything else
// commits what the group holds before it begins. Where a write ends the
// whole transaction itself, the writes that waited for it hear it failed.
TEST(SharedWriter, ItemWritesThatWaitTogetherShareACommitAndAFailedOneLeavesNothing)
{
    enum class Failing { ThrowsAfterWriting, EndsTheTransaction };
    for (const Failing failing : {Failing::ThrowsAfterWriting, Failing::EndsTheTransaction}) {
        SCOPED_TRACE(failing == Failing::ThrowsAfterWriting ? "a write throws" : "a write ends the transaction");
        const auto file = qantest::freshFolder() / "group.db";
        auto holder = Store::open(file, true);
        metaWritten(*holder, "first", "1");
        constexpr int kWriters = 6, kFails = 2, kPlain = 4;
        std::vector<std::unique_ptr<Store>> stores;
        for (int i = 0; i < kWriters; ++i)
            stores.push_back(Store::open(file, false));
        const int commitsBefore = loggedCommits(file);
        std::vector<std::string> outcomes(kWriters);
        std::optional<Store::Transaction> held(std::in_place, *holder, Store::Kind::ItemWrite);
        holder->setMeta("held", "1");
        std::vector<std::thread> threads;
        std::atomic<int> started{0};
        for (int i = 0; i < kWriters; ++i)
            threads.emplace_back([&, i] {
                Store& s = *stores[static_cast<std::size_t>(i)];
                try {
                    ++started;
                    Store::Transaction tx(s, i == kPlain ? Store::Kind::Write : Store::Kind::ItemWrite);
                    s.setMeta("w" + std::to_string(i), "v");
                    if (i == kFails) {
                        if (failing == Failing::EndsTheTransaction)
                            s.select("ROLLBACK", {}, {});
                        else
                            throw std::runtime_error("refused");
                    }
                    tx.commit();
                    outcomes[static_cast<std::size_t>(i)] = "stored";
                } catch (const std::exception& e) {
                    outcomes[static_cast<std::size_t>(i)] = e.what();
                }
            });
        // Meanwhile they all wait for the writer that the holder has.
        while (started.load() < kWriters)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::string heldOutcome = "stored";
        try {
            held->commit();
        } catch (const std::exception& e) {
            heldOutcome = e.what();
        }
        held.reset();
        for (std::thread& t : threads)
            t.join();

        auto reader = Store::open(file, false);
        EXPECT_EQ(metaRead(*reader, "held").has_value(), heldOutcome == "stored") << heldOutcome;
        EXPECT_NE(outcomes[kFails], "stored");
        for (int i = 0; i < kWriters; ++i) {
            const auto stored = metaRead(*reader, ("w" + std::to_string(i)).c_str());
            EXPECT_EQ(stored.has_value(), outcomes[static_cast<std::size_t>(i)] == "stored")
                << i << ": " << outcomes[static_cast<std::size_t>(i)];
            if (failing == Failing::ThrowsAfterWriting && i != kFails) {
                EXPECT_EQ(heldOutcome, "stored");
                EXPECT_EQ(outcomes[static_cast<std::size_t>(i)], "stored") << i;
            }
        }
        // Seven writes, five kept: at most one commit before the plain
        // writer, its own, and one after it.
        if (failing == Failing::ThrowsAfterWriting) {
            EXPECT_LE(loggedCommits(file) - commitsBefore, 3);
        }
        metaWritten(*holder, "after", "1");
        EXPECT_EQ(metaRead(*reader, "after"), "1") << "the writer goes on";
    }
}

// The item write that begins a group's transaction holds no savepoint of
// its own: taken back, the whole transaction goes, which holds nothing but
// its work, and the write waiting behind it is stored on its own.
TEST(SharedWriter, AnItemWriteThatBeginsTheWritersTransactionAndFailsTakesNothingElseWithIt)
{
    enum class Failing { ThrowsAfterWriting, EndsTheTransaction, EndsTheTransactionAndCommits };
    for (const Failing failing :
         {Failing::ThrowsAfterWriting, Failing::EndsTheTransaction, Failing::EndsTheTransactionAndCommits}) {
        SCOPED_TRACE(failing == Failing::ThrowsAfterWriting   ? "it throws"
                     : failing == Failing::EndsTheTransaction ? "it ends the transaction"
                                                              : "it ends the transaction and commits");
        const auto file = qantest::freshFolder() / "first.db";
        auto last = Store::open(file, true);
        metaWritten(*last, "before", "1");   // so that the others write through the shared writer
        auto first = Store::open(file, false);
        auto next = Store::open(file, false);
        std::string outcome;
        {
            std::optional<Store::Transaction> tx(std::in_place, *first, Store::Kind::ItemWrite);
            first->setMeta("first", "1");
            std::thread waiting([&] {
                try {
                    Store::Transaction behind(*next, Store::Kind::ItemWrite);
                    next->setMeta("next", "1");
                    behind.commit();
                    outcome = "stored";
                } catch (const std::exception& e) {
                    outcome = e.what();
                }
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(200));   // it waits at the gate
            if (failing != Failing::ThrowsAfterWriting)
                first->select("ROLLBACK", {}, {});
            if (failing == Failing::EndsTheTransactionAndCommits) {
                EXPECT_THROW(tx->commit(), hf::Exception) << "nothing of it is stored";
            }
            tx.reset();   // taken back
            waiting.join();
        }
        EXPECT_EQ(outcome, "stored");
        auto reader = Store::open(file, false);
        EXPECT_FALSE(metaRead(*reader, "first").has_value());
        EXPECT_EQ(metaRead(*reader, "next"), "1");
        EXPECT_EQ(metaRead(*reader, "before"), "1");
        metaWritten(*first, "after", "1");
        EXPECT_EQ(metaRead(*reader, "after"), "1") << "the writer goes on";
    }
}

// Item writes whose work one commit holds are answered by one sync of the
// log, also those that woke only after it began: they wait for the commit
// of their group, not each for a sync begun after it woke. Where that sync
// fails, every one of them hears that it was not stored, those that left
// their work to the group as well as the one that committed it; once the
// disk syncs again, a write is stored.
TEST(SharedWriter, ItemWritesCommittedTogetherAreAnsweredByOneSync)
{
    for (const bool syncsFail : {false, true}) {
        SCOPED_TRACE(syncsFail ? "the log's syncs fail" : "the log's syncs succeed");
        CountedLogSyncs counted;
        const auto file = qantest::freshFolder() / "together.db";
        auto holder = Store::open(file, true);
        metaWritten(*holder, "first", "1");
        constexpr int kWriters = 6;
        std::vector<std::unique_ptr<Store>> stores;
        for (int i = 0; i < kWriters; ++i)
            stores.push_back(Store::open(file, false));
        std::optional<Store::Transaction> held(std::in_place, *holder, Store::Kind::ItemWrite);
        holder->setMeta("held", "1");
        std::atomic<int> started{0}, stored{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kWriters; ++i)
            threads.emplace_back([&, i] {
                Store& s = *stores[static_cast<std::size_t>(i)];
                ++started;
                try {
                    Store::Transaction tx(s, Store::Kind::ItemWrite);
                    s.setMeta("w" + std::to_string(i), "v");
                    tx.commit();
                    ++stored;
                } catch (const std::exception&) {
                }
            });
        while (started.load() < kWriters)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const int commitsBefore = loggedCommits(file), syncsBefore = counted.syncs();
        counted.failSyncs(syncsFail);
        bool heldStored = true;
        try {
            held->commit();
        } catch (const std::exception&) {
            heldStored = false;
        }
        held.reset();
        for (std::thread& t : threads)
            t.join();
        if (syncsFail) {
            EXPECT_FALSE(heldStored);
            EXPECT_EQ(stored.load(), 0) << "writes told they were stored while their log was not synced";
            counted.failSyncs(false);
            metaWritten(*stores[0], "after", "1");
            EXPECT_EQ(metaRead(*holder, "after"), "1");
            continue;
        }
        EXPECT_TRUE(heldStored);
        EXPECT_EQ(stored.load(), kWriters);
        const int commits = loggedCommits(file) - commitsBefore, syncs = counted.syncs() - syncsBefore;
        EXPECT_GE(commits, 1);
        EXPECT_LE(syncs, commits) << "a sync for each write woken after the first began";
    }
}

// A commit's frames reach the log in a few writes, not two for each page
// (the frame's header and its page), also a commit larger than the file
// layer beneath writes at a call; and the log so written reads back, in
// this process and after the file is opened again.
TEST(SharedWriter, ACommitsLogFramesAreWrittenTogether)
{
    const CountedLogSyncs counted;   // beneath the module's own file layer
    const auto file = qantest::freshFolder() / "frames.db";
    auto store = Store::open(file, true);
    metaWritten(*store, "first", "1");
    const int before = counted.writes();
    const std::string big(300000, 'y');
    {
        Store::Transaction tx(*store, true);
        for (int i = 0; i < 40; ++i)
            store->setMeta("k" + std::to_string(i), std::string(900, 'x'));
        store->setMeta("big", big);
        tx.commit();
    }
    EXPECT_LE(counted.writes() - before, 12) << "writes to the log for a commit of some 340 pages";
    auto other = Store::open(file, false);
    EXPECT_EQ(metaRead(*other, "big"), big);
    EXPECT_EQ(metaRead(*other, "k39"), std::string(900, 'x'));
    metaWritten(*store, "after", "1");
    store.reset();
    other.reset();
    auto reopened = Store::open(file, false);
    EXPECT_EQ(metaRead(*reopened, "big"), big);
    EXPECT_EQ(metaRead(*reopened, "after"), "1");
}

// Readers that overlap all the while, as a busy server's requests do: the
// next is in the log before the last one leaves it, until stopped.
class ReadersInTheLog {
public:
    explicit ReadersInTheLog(const std::filesystem::path& file)
        : thread_([this, file] {
              std::unique_ptr<Store> stores[2] = {Store::open(file, false), Store::open(file, false)};
              std::optional<Store::Transaction> reading[2];
              for (int turn = 0; !done_; ++turn) {
                  const int next = turn % 2;
                  reading[next].emplace(*stores[next], false);
                  stores[next]->meta("k");
                  if (reading[1 - next]) {
                      reading[1 - next]->commit();
                      reading[1 - next].reset();
                  }
                  std::this_thread::sleep_for(std::chrono::microseconds(500));
              }
              for (auto& r : reading)
                  if (r)
                      r->commit();
          })
    {
    }
    ~ReadersInTheLog() { stop(); }
    void stop()
    {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// A copy that begins the log again holds every writer of the file while it
// copies and syncs. This process's writers then wait for it at the writers'
// gate, each called as the one before ends, rather than one of them taking
// the gate only to knock at the log's write lock in SQLite's busy handler
// (the others waiting behind it until a knock finds the lock free), and the
// copy does not knock while a writer holds the lock: with readers in the log
// all the while, writers of one process (the copies run on their threads)
// never find the lock taken by one another. (A reader that meets the log's
// header as a writer rewrites it takes the lock a moment to read it again;
// the knocks count leaves those moments out.)
TEST(SharedWriter, WritersAndTheCopiesThatBeginTheLogAgainTakeTurnsAtTheGate)
{
    CountedLogSyncs counted;
    const auto file = qantest::freshFolder() / "turns.db";
    auto store = Store::open(file, true);
    metaWritten(*store, "k", "0");
    ReadersInTheLog readers(file);
    // Some 8,000 pages of a kilobyte from four writers, eight copies' worth.
    constexpr int kWriters = 4, kWrites = 120;
    const std::string value(16000, 'v');
    std::atomic<int> stored{0}, knocks{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            auto own = Store::open(file, false);
            const int takenBefore = CountedLogSyncs::takenWriteLocksHere();
            for (int i = 0; i < kWrites; ++i) {
                metaWritten(*own, ("w" + std::to_string(w)).c_str(), (value + std::to_string(i)).c_str());
                ++stored;
            }
            knocks += CountedLogSyncs::takenWriteLocksHere() - takenBefore;
        });
    for (std::thread& t : writers)
        t.join();
    readers.stop();
    EXPECT_EQ(stored.load(), kWriters * kWrites);
    EXPECT_EQ(knocks.load(), 0) << "tries at the log's write lock that found it taken";
    EXPECT_LT(std::filesystem::file_size(file.string() + "-wal"), 4'000'000u) << "the log was not begun again";
    for (int w = 0; w < kWriters; ++w)
        EXPECT_EQ(metaRead(*store, ("w" + std::to_string(w)).c_str()), value + std::to_string(kWrites - 1));
}

// Readers that overlap all the while, as a busy server's requests do, leave
// no moment without a reader in the log; a log that was only copied back
// would then never begin again from its start and grow by every commit. It
// stays within a few copies' worth.
TEST(SharedWriter, ALogWithReadersInItAllTheWhileIsBegunAgain)
{
    const auto file = qantest::freshFolder() / "readers.db";
    auto store = Store::open(file, true);
    metaWritten(*store, "k", "0");
    ReadersInTheLog readers(file);
    // Some 8,000 pages of a kilobyte, eight copies' worth.
    const std::string value(16000, 'v');
    for (int i = 0; i < 500; ++i)
        metaWritten(*store, "k", (value + std::to_string(i)).c_str());
    readers.stop();
    const auto logBytes = std::filesystem::file_size(file.string() + "-wal");
    EXPECT_LT(logBytes, 3500u * (1024 + 24)) << "the log grew past three copies' worth";
    EXPECT_EQ(metaRead(*store, "k"), value + "499");
}

// Pages that a transaction wrote to the log before its commit, and then
// rolled back, are not written later over what another connection has
// committed in their place.
TEST(SharedWriter, LoggedPagesOfATransactionRolledBackAreNotWrittenLater)
{
    const auto file = qantest::freshFolder() / "rolled.db";
    auto store = Store::open(file, true);
    metaWritten(*store, "first", "1");
    {
        Store::Transaction tx(*store, true);
        // On the connection that writes: its pages go to the log long
        // before the commit.
        store->select("PRAGMA cache_size=4", {}, {});
        for (int i = 0; i < 200; ++i)
            store->setMeta("gone" + std::to_string(i), std::string(900, 'g'));
    }
    // Another writer's commit where those pages went.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "BEGIN IMMEDIATE; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150) "
                           "INSERT INTO hf_meta(name, value) SELECT 'kept' || i, printf('%.900c', 'k') FROM n; COMMIT;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(other);
    sqlite3_close(other);
    metaWritten(*store, "later", "1");
    store.reset();

    auto reopened = Store::open(file, false);
    EXPECT_EQ(metaRead(*reopened, "kept150"), std::string(900, 'k'));
    EXPECT_EQ(metaRead(*reopened, "later"), "1");
    EXPECT_FALSE(metaRead(*reopened, "gone0"));
    std::string check;
    reopened->select("PRAGMA integrity_check", {}, [&](const hf::sql::ResultRow& r) {
        check += r.text(0);
        return true;
    });
    EXPECT_EQ(check, "ok");
}

// A database file made anew where another was, while a connection to the
// old one is still open: the new file's writes land in the new file.
TEST(SharedWriter, AFileMadeAnewAtThePathIsWrittenInItself)
{
    const auto folder = qantest::freshFolder();
    const auto file = folder / "anew.db";
    auto old = Store::open(file, true);
    metaWritten(*old, "k", "old");
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(file.string() + suffix);

    auto made = Store::open(file, true);
    metaWritten(*made, "k", "new");
    metaWritten(*old, "k", "old again");
    made.reset();
    EXPECT_EQ(metaRead(*Store::open(file, false), "k"), "new");
    old.reset();
    auto reopened = Store::open(file, false);
    EXPECT_EQ(metaRead(*reopened, "k"), "new");
    metaWritten(*reopened, "k", "newer");
    EXPECT_EQ(metaRead(*Store::open(file, false), "k"), "newer");
}

// ---- the values' trigrams ----------------------------------------------------------

using hf::sql::SqlValue;

std::int64_t rowCount(Store& store, const std::string& sql, const std::vector<SqlValue>& params = {})
{
    std::int64_t n = -1;
    store.select(sql, params, [&](const hf::sql::ResultRow& r) {
        n = r.integer(0);
        return false;
    });
    return n;
}

// A repository with a text attribute and an item type for titledItem.
std::unique_ptr<Store> titledRepository(const std::filesystem::path& file)
{
    auto store = Store::open(file, true);
    Store::Transaction tx(*store, true);
    store->select("INSERT INTO hf_attr_def(name, type_code) VALUES ('Title', 1)", {}, {});
    store->select("INSERT INTO hf_item_type(name) VALUES ('Doc')", {}, {});
    tx.commit();
    return store;
}

// An item with one version titled so, written inside the caller's transaction.
void titledItem(Store& store, const std::string& id, const std::string& title)
{
    store.select("INSERT INTO hf_item(item_id, type_id, created_ts, created_user) "
                 "SELECT ?1, id, 'now', 'u' FROM hf_item_type WHERE name = 'Doc'",
                 {id}, {});
    store.select("INSERT INTO hf_version(item_row, version_no, is_latest, changed_ts, changed_user) "
                 "SELECT id, 1, 1, 'now', 'u' FROM hf_item WHERE item_id = ?1",
                 {id}, {});
    store.select("INSERT INTO hf_value(version_id, attr_id, tval) SELECT v.id, a.id, ?2 FROM hf_version v "
                 "JOIN hf_item i ON i.id = v.item_row JOIN hf_attr_def a ON a.name = 'Title' WHERE i.item_id = ?1",
                 {id, title}, {});
}

// The values whose trigrams hold the text, as a title search finds them.
std::int64_t titlesHolding(Store& store, const std::string& text)
{
    return rowCount(store, "SELECT count(*) FROM hf_value_gram WHERE hf_value_gram MATCH ?1", {"\"" + text + "\""});
}

// Item writes committed together put their values' trigrams into the index
// in one statement: the index gains one piece for the group, not one for
// each write (each piece is written while every other writer waits, and
// merged with the others later).
TEST(SharedWriter, ItemWritesCommittedTogetherWriteTheTrigramIndexOnce)
{
    const auto file = qantest::freshFolder() / "grams.db";
    auto holder = titledRepository(file);
    constexpr int kWriters = 6;
    std::vector<std::unique_ptr<Store>> stores;
    for (int i = 0; i < kWriters; ++i)
        stores.push_back(Store::open(file, false));
    const auto pieces = [&] { return rowCount(*holder, "SELECT count(*) FROM hf_value_gram_data"); };
    const std::int64_t before = pieces();
    std::optional<Store::Transaction> held(std::in_place, *holder, Store::Kind::ItemWrite);
    titledItem(*holder, "held", "pump layout held");
    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kWriters; ++i)
        threads.emplace_back([&, i] {
            Store& s = *stores[static_cast<std::size_t>(i)];
            ++started;
            Store::Transaction tx(s, Store::Kind::ItemWrite);
            titledItem(s, "w" + std::to_string(i), "pump layout " + std::to_string(i));
            tx.commit();
        });
    while (started.load() < kWriters)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    held->commit();
    held.reset();
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(titlesHolding(*holder, "layout"), kWriters + 1);
    EXPECT_EQ(titlesHolding(*holder, "layout 3"), 1);
    EXPECT_LE(pieces() - before, 2) << "pieces of the index written for " << kWriters + 1 << " writes";
    EXPECT_EQ(rowCount(*holder, "SELECT count(*) FROM hf_value_gram_waiting"), 0);
}

// Inside a write, a search of the trigrams finds what the write has written
// so far; a value changed or taken out, before or after its trigrams went
// into the index, leaves none of its old text there; a write rolled back
// leaves nothing; and the index stays whole.
TEST(SharedWriter, AWritesTrigramsAreSearchedChangedAndTakenOutWithItsValues)
{
    const auto file = qantest::freshFolder() / "waiting.db";
    auto store = titledRepository(file);
    {
        Store::Transaction tx(*store, Store::Kind::ItemWrite);
        titledItem(*store, "a", "first title");
        titledItem(*store, "b", "second title");
        titledItem(*store, "c", "third title");
        EXPECT_EQ(titlesHolding(*store, "title"), 3) << "the write's own, before it commits";
        titledItem(*store, "d", "fleeting name");
        store->select("UPDATE hf_value SET tval = 'fleeting word' WHERE tval = 'fleeting name'", {}, {});
        store->select("DELETE FROM hf_version WHERE item_row = (SELECT id FROM hf_item WHERE item_id = 'd')", {}, {});
        store->select("UPDATE hf_value SET tval = 'changed name' WHERE tval = 'second title'", {}, {});
        store->select("DELETE FROM hf_value WHERE tval = 'third title'", {}, {});
        tx.commit();
    }
    {
        Store::Transaction tx(*store, Store::Kind::ItemWrite);
        titledItem(*store, "e", "rolled back title");
    }
    auto reader = Store::open(file, false);
    const std::pair<const char*, std::int64_t> cases[] = {
        {"title", 1}, {"first", 1}, {"second", 0}, {"changed name", 1}, {"third", 0}, {"fleeting", 0}, {"rolled", 0},
    };
    for (const auto& [text, n] : cases)
        EXPECT_EQ(titlesHolding(*reader, text), n) << text;
    EXPECT_EQ(rowCount(*reader, "SELECT count(*) FROM hf_value_gram_waiting"), 0);
    Store::Transaction tx(*store, true);
    EXPECT_NO_THROW(store->select("INSERT INTO hf_value_gram(hf_value_gram) VALUES ('integrity-check')", {}, {}));
    tx.commit();
}

}  // namespace
