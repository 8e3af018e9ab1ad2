// server/repository/holdfast/tests/sharedwriter_test.cpp — the connections
// of a process to one database file write through one shared writer: each
// still reads its own writes within its transaction and nobody else's
// before they commit, a rollback or a connection gone mid-write leaves
// nothing, what a transaction read is known to have changed, and a file
// made anew at the same path is never written through the old file's writer.

#include "server/repository/holdfast/sqlstore.h"

#include "server/repository/holdfast/exception.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>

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
