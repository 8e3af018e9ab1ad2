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
#include "tests/support/testing.h"

#include <gtest/gtest.h>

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

}  // namespace
