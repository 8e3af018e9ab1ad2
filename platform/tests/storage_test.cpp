/*
 * Tests compound files through the IStorage and IStream interfaces and, for damage and directory
 * layout, through the in-memory reader and writer in plat::cfb. Most interface tests make a file
 * with known content, change it through a root storage, and compare what reached the disk with
 * text built by line(). That disk content is read by olefile in a separate Python process, so a
 * mistake shared by this reader and writer still shows. Sharing is also tried against helper
 * processes, and a commit is made to fail by limiting the file size.
 */
#include "platform/comref.h"
#include "platform/compoundfile_internal.h"
#include "platform/com.h"
#include "platform/process.h"
#include "platform/storage.h"
#include "platform/tests/fuzz/docfile_input.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using plat::ComRef;
namespace fs = std::filesystem;

// Direct mode: startingFile() never calls Commit, so it relies on content written this way being
// in the file once the root is released.
constexpr plat::DWORD kWriteExclusive = plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE;
// In this mode changes wait for Commit, and releasing the root without one drops them.
constexpr plat::DWORD kTransacted = kWriteExclusive | plat::STGM_TRANSACTED;

std::u16string u(const std::string& s) { return plat::toUtf16(s); }

// What olefile reads: one line per stream, "path=size:sum of bytes", sorted;
// it refuses files with defects it counts as incorrect.
std::string oleListing(const fs::path& file)
{
    // The script stands inside double quotes on a shell command line, so it may use single quotes
    // only, and the file path must hold no single quote. Standard error is merged in, so a Python
    // failure turns up in the compared text instead of passing as an empty listing.
    const std::string script =
        "import olefile,sys\n"
        "o=olefile.OleFileIO(sys.argv[1],raise_defects=olefile.DEFECT_INCORRECT)\n"
        "for e in sorted(o.listdir(streams=True,storages=False)):\n"
        "  d=o.openstream(e).read()\n"
        "  print('/'.join(e)+'='+str(len(d))+':'+str(sum(d)))\n";
    return qantest::commandOutput("/usr/bin/python3 -c \"" + script + "\" '" + file.string() + "' 2>&1");
}

// Builds the text the Python script prints for one stream: line("A", "a") gives "A=1:97". Keep the
// two formats in step.
std::string line(const std::string& path, const std::string& content)
{
    unsigned sum = 0;
    // Bytes are summed as unsigned, as Python does; a signed char would subtract those above 127.
    // The largest stream here sums to at most 7500000 * 255 = 1912500000, which fits in 32 bits.
    for (unsigned char c : content)
        sum += c;
    return path + "=" + std::to_string(content.size()) + ":" + std::to_string(sum) + "\n";
}

// STGM_CREATE replaces a stream that already has the name, which the cases that rewrite "B" need.
// A failed ASSERT leaves only this function, and the calling test runs on.
void writeStream(IStorage* storage, const std::string& name, const std::string& content)
{
    ComRef<IStream> s;
    ASSERT_EQ(storage->CreateStream(u(name).c_str(), kWriteExclusive | plat::STGM_CREATE, 0, 0, &s.p), plat::S_OK)
        << name;
    plat::ULONG done = 0;
    ASSERT_EQ(s->Write(content.data(), plat::ULONG(content.size()), &done), plat::S_OK);
    EXPECT_EQ(done, content.size());
}

std::string readStream(IStorage* storage, const std::string& name)
{
    ComRef<IStream> s;
    if (storage->OpenStream(u(name).c_str(), nullptr, plat::STGM_READ | plat::STGM_SHARE_EXCLUSIVE, 0, &s.p) !=
        plat::S_OK)
        return "<none>";
    std::string out(1 << 16, '\0');
    std::string all;
    plat::ULONG done = 0;
    // A short read is still S_OK, so the end is recognised by a count of zero.
    while (s->Read(out.data(), plat::ULONG(out.size()), &done) == plat::S_OK && done)
        all.append(out.data(), done);
    return all;
}

// A file holding stream "A" ("a") and storage "S" with stream "B" ("b").
fs::path startingFile()
{
    const fs::path path = qantest::freshFolder() / "start.stg";
    ComRef<IStorage> root;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one.
    EXPECT_EQ(plat::createDocfile(path.c_str(), kWriteExclusive, &root.p), plat::S_OK);
    writeStream(root.p, "A", "a");
    // Declared after root, so it is destroyed first and the storage closes before the file that
    // holds it.
    ComRef<IStorage> sub;
    EXPECT_EQ(root->CreateStorage(u"S", kWriteExclusive, 0, 0, &sub.p), plat::S_OK);
    writeStream(sub.p, "B", "b");
    return path;
}

std::string startingListing() { return line("A", "a") + line("S/B", "b"); }

TEST(CompoundFile, EveryStreamSizeReadsBackHereAndInOtherReaders)
{
    // Sizes around the mini-stream cutoff and the sector sizes, one large
    // enough for a second FAT sector and one for DIFAT sectors; a storage of
    // many members spreads the directory over several sectors.
    const fs::path path = qantest::freshFolder() / "sizes.stg";
    std::map<std::string, std::string> written;
    {
        ComRef<IStorage> root;
        ASSERT_EQ(plat::createDocfile(path.c_str(), kWriteExclusive, &root.p), plat::S_OK);
        // With 512-byte sectors, 70000 bytes take 137 sectors, more than the 128 one FAT sector
        // maps. 7500000 bytes take 14649 sectors and so 115 FAT sectors, more than the 109 the
        // header can list, which forces a DIFAT sector. Streams below 4096 bytes go to the mini
        // stream in 64-byte pieces.
        for (std::size_t n : {0u, 1u, 63u, 64u, 65u, 511u, 4095u, 4096u, 4097u, 70000u, 7500000u}) {
            const auto bytes = qantest::randomBytes(n, std::uint32_t(n));
            const std::string content(bytes.begin(), bytes.end());
            writeStream(root.p, "s" + std::to_string(n), content);
            written["s" + std::to_string(n)] = content;
        }
        // A directory entry takes 128 bytes, four to a sector, so 300 members fill at least 75
        // directory sectors.
        ComRef<IStorage> many;
        ASSERT_EQ(root->CreateStorage(u"Page1", kWriteExclusive, 0, 0, &many.p), plat::S_OK);
        for (int i = 0; i < 300; ++i) {
            writeStream(many.p, "ThumbNail" + std::to_string(i), std::to_string(i));
            written["Page1/ThumbNail" + std::to_string(i)] = std::to_string(i);
        }
    }
    // The map's byte order equals Python's sort order for these names: capitals come first, so the
    // Page1 members precede "s0".
    std::string expected;
    for (const auto& [name, content] : written)
        expected += line(name, content);
    EXPECT_EQ(oleListing(path), expected);
    const std::string gsf = qantest::commandOutput("gsf list '" + path.string() + "' 2>&1");
    EXPECT_NE(gsf.find("s7500000"), std::string::npos) << gsf;
    EXPECT_NE(gsf.find("ThumbNail299"), std::string::npos) << gsf;
    EXPECT_EQ(plat::StgIsStorageFile(u(path.string()).c_str()), plat::S_OK);

    ComRef<IStorage> root;
    ASSERT_EQ(plat::openDocfile(path.c_str(), plat::STGM_READ | plat::STGM_SHARE_DENY_WRITE, &root.p), plat::S_OK);
    for (const auto& [name, content] : written) {
        // Members of Page1 are reached only through their own storage, opened below.
        if (name.find('/') == std::string::npos) {
            EXPECT_EQ(readStream(root.p, name), content) << name;
        }
    }
    ComRef<IStorage> many;
    ASSERT_EQ(root->OpenStorage(u"Page1", nullptr, plat::STGM_READ | plat::STGM_SHARE_EXCLUSIVE, nullptr, 0, &many.p),
              plat::S_OK);
    EXPECT_EQ(readStream(many.p, "thumbnail299"), "299") << "names compare ignoring case";
    // The enumerator lists members in the format's order: shorter names first.
    ComRef<IEnumSTATSTG> members;
    ASSERT_EQ(root->EnumElements(0, nullptr, 0, &members.p), plat::S_OK);
    std::vector<std::string> names;
    plat::STATSTG st{};
    while (members->Next(1, &st, nullptr) == plat::S_OK) {
        names.push_back(plat::toUtf8(st.pwcsName) + (st.type == plat::STGTY_STORAGE ? "/" : "") + ":" +
                        std::to_string(st.cbSize));
        // Each name is allocated for the caller, so it has to be freed before the next round
        // overwrites the pointer.
        plat::CoTaskMemFree(st.pwcsName);
    }
    // Length decides first and letters, compared without case, second. Page1 has five characters
    // like s4095, so it follows s511, and P before S puts it ahead of s4095.
    EXPECT_EQ(names, (std::vector<std::string>{"s0:0", "s1:1", "s63:63", "s64:64", "s65:65", "s511:511", "Page1/:0",
                                               "s4095:4095", "s4096:4096", "s4097:4097", "s70000:70000",
                                               "s7500000:7500000"}));
}

TEST(CompoundFile, CommitsRevertsRenamesAndDestroysReachTheFileAsAsked)
{
    // Each change gets a transacted root on a fresh starting file; the listing is taken after that
    // root is released, so it shows only what was committed.
    struct Case {
        const char* what;
        std::function<void(IStorage* root)> change;
        std::string listing;   // what olefile reads afterwards
    };
    const Case cases[] = {
        {"stream created and committed",
         [](IStorage* root) {
             writeStream(root, "C", "ccc");
             EXPECT_EQ(root->Commit(plat::STGC_ONLYIFCURRENT), plat::S_OK);
         },
         line("A", "a") + line("C", "ccc") + line("S/B", "b")},
        {"stream created, root released without commit", [](IStorage* root) { writeStream(root, "C", "ccc"); },
         startingListing()},
        {"stream created then reverted",
         [](IStorage* root) {
             writeStream(root, "C", "ccc");
             EXPECT_EQ(root->Revert(), plat::S_OK);
             // The commit after the revert shows that nothing of "C" was left pending.
             EXPECT_EQ(root->Commit(plat::STGC_DEFAULT), plat::S_OK);
         },
         startingListing()},
        {"renamed and committed",
         [](IStorage* root) {
             // The listing has "Z" with the content of "A", so a rename must carry the data along.
             EXPECT_EQ(root->RenameElement(u"A", u"Z"), plat::S_OK);
             EXPECT_EQ(root->Commit(plat::STGC_DEFAULT), plat::S_OK);
         },
         line("S/B", "b") + line("Z", "a")},
        {"storage destroyed and committed",
         [](IStorage* root) {
             // Destroying a storage takes its members with it: S/B is gone from the listing too.
             EXPECT_EQ(root->DestroyElement(u"S"), plat::S_OK);
             EXPECT_EQ(root->Commit(plat::STGC_DEFAULT), plat::S_OK);
         },
         line("A", "a")},
        {"refused rename, destroy and create leave everything",
         [](IStorage* root) {
             EXPECT_EQ(root->RenameElement(u"A", u"s"), plat::STG_E_FILEALREADYEXISTS) << "the names differ in case only";
             EXPECT_EQ(root->RenameElement(u"Q", u"R"), plat::STG_E_FILENOTFOUND);
             EXPECT_EQ(root->RenameElement(u"A", u"a:b"), plat::STG_E_INVALIDNAME);
             EXPECT_EQ(root->DestroyElement(u"Q"), plat::STG_E_FILENOTFOUND);
             // Kept open to the end of the case, since the refusals that follow depend on "A"
             // being in use.
             ComRef<IStream> open;
             ASSERT_EQ(root->OpenStream(u"A", nullptr, kWriteExclusive, 0, &open.p), plat::S_OK);
             EXPECT_EQ(root->RenameElement(u"A", u"Z"), plat::STG_E_ACCESSDENIED) << "while it is open";
             ComRef<IStream> again;
             EXPECT_EQ(root->OpenStream(u"A", nullptr, kWriteExclusive, 0, &again.p), plat::STG_E_ACCESSDENIED);
             // Without STGM_CREATE an existing name is refused, not replaced.
             EXPECT_EQ(root->CreateStream(u"A", kWriteExclusive, 0, 0, &again.p), plat::STG_E_FILEALREADYEXISTS);
             // Streams must be opened with STGM_SHARE_EXCLUSIVE; leaving it out is answered as a
             // bad flag, even though "A" is also in use here.
             EXPECT_EQ(root->OpenStream(u"A", nullptr, plat::STGM_READ, 0, &again.p), plat::STG_E_INVALIDFLAG);
             EXPECT_EQ(root->Commit(plat::STGC_DEFAULT), plat::S_OK);
         },
         startingListing()},
        {"a transacted storage's revert drops its changes before the root commits",
         [](IStorage* root) {
             // Transactions nest: a commit of sub hands its changes to the root, and only the
             // root's commit takes them to the file. "changed" is reverted, "D" is handed up, and
             // "E" comes after sub's last commit, so the root's commit does not include it.
             ComRef<IStorage> sub;
             ASSERT_EQ(root->OpenStorage(u"S", nullptr, kTransacted, nullptr, 0, &sub.p), plat::S_OK);
             writeStream(sub.p, "B", "changed");
             EXPECT_EQ(sub->Revert(), plat::S_OK);
             writeStream(sub.p, "D", "d");
             EXPECT_EQ(sub->Commit(plat::STGC_DEFAULT), plat::S_OK);
             writeStream(sub.p, "E", "not committed");
             EXPECT_EQ(root->Commit(plat::STGC_DEFAULT), plat::S_OK);
         },
         line("A", "a") + line("S/B", "b") + line("S/D", "d")},
        {"a storage's commit is lost when the root reverts",
         [](IStorage* root) {
             ComRef<IStorage> sub;
             ASSERT_EQ(root->OpenStorage(u"S", nullptr, kTransacted, nullptr, 0, &sub.p), plat::S_OK);
             writeStream(sub.p, "B", "changed");
             EXPECT_EQ(sub->Commit(plat::STGC_DEFAULT), plat::S_OK);
             // The root's revert discards what sub had handed up and also cuts sub off, so from
             // then on sub answers STG_E_REVERTED. The last commit shows that "changed" did not
             // survive.
             EXPECT_EQ(root->Revert(), plat::S_OK);
             plat::STATSTG st{};
             EXPECT_EQ(sub->Stat(&st, plat::STATFLAG_NONAME), plat::STG_E_REVERTED);
             EXPECT_EQ(root->Commit(plat::STGC_DEFAULT), plat::S_OK);
         },
         startingListing()},
        {"a destroyed open stream answers that it was reverted",
         [](IStorage* root) {
             ComRef<IStream> open;
             ASSERT_EQ(root->OpenStream(u"A", nullptr, kWriteExclusive, 0, &open.p), plat::S_OK);
             // Unlike a rename, destroying succeeds while the stream is open; it is the open
             // stream that stops working.
             EXPECT_EQ(root->DestroyElement(u"A"), plat::S_OK);
             EXPECT_EQ(open->Write("x", 1, nullptr), plat::STG_E_REVERTED);
             EXPECT_EQ(root->Commit(plat::STGC_DEFAULT), plat::S_OK);
         },
         line("S/B", "b")},
    };
    for (const Case& c : cases) {
        const fs::path path = startingFile();
        {
            // The inner scope releases the root before the listing. The case without a commit
            // depends on this, as it checks that release alone writes nothing.
            ComRef<IStorage> root;
            ASSERT_EQ(plat::openDocfile(path.c_str(), kTransacted, &root.p), plat::S_OK) << c.what;
            c.change(root.p);
        }
        EXPECT_EQ(oleListing(path), c.listing) << c.what;
    }
}

TEST(CompoundFile, CommitOnlyIfCurrentRefusesAfterAnotherCommit)
{
    const fs::path path = startingFile();
    // Both roots write, so neither may deny anything to the other; any other share mode would
    // refuse the second open.
    constexpr plat::DWORD kShared = plat::STGM_READWRITE | plat::STGM_SHARE_DENY_NONE | plat::STGM_TRANSACTED;
    ComRef<IStorage> first, second;
    ASSERT_EQ(plat::openDocfile(path.c_str(), kShared, &first.p), plat::S_OK);
    ASSERT_EQ(plat::openDocfile(path.c_str(), kShared, &second.p), plat::S_OK);
    writeStream(first.p, "First", "1");
    writeStream(second.p, "Second", "2");
    EXPECT_EQ(first->Commit(plat::STGC_ONLYIFCURRENT), plat::S_OK);
    EXPECT_EQ(first->Commit(plat::STGC_ONLYIFCURRENT), plat::S_OK) << "its own commit keeps it current";
    // The second root was opened before the first one committed, so its starting point is no
    // longer what the file holds.
    EXPECT_EQ(second->Commit(plat::STGC_ONLYIFCURRENT), plat::STG_E_NOTCURRENT);
    EXPECT_EQ(oleListing(path), line("A", "a") + line("First", "1") + line("S/B", "b"));
    EXPECT_EQ(second->Commit(plat::STGC_DEFAULT), plat::S_OK) << "an ordinary commit overwrites";
    // The second root still works from the file as it was when opened, so its commit writes A, S/B
    // and "Second", and "First" disappears.
    EXPECT_EQ(oleListing(path), line("A", "a") + line("S/B", "b") + line("Second", "2"));
}

TEST(CompoundFile, ACommitTheDiskCannotHoldLeavesTheFileAsLastCommitted)
{
    const fs::path path = startingFile();
    const std::string before = oleListing(path);
    const auto size = fs::file_size(path);
    // Both modes run on the same file, so the first round must leave it exactly as found for the
    // second to match the saved size and listing.
    for (const plat::DWORD mode : {kTransacted, kWriteExclusive}) {
        ComRef<IStorage> root;
        ASSERT_EQ(plat::openDocfile(path.c_str(), mode, &root.p), plat::S_OK);
        writeStream(root.p, "Big", std::string(100000, 'x'));
        // Files may grow by a kilobyte only, as on a disk that is nearly full.
        struct rlimit limit {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
        // Only the soft limit is lowered afterwards, so the process may raise it back to the saved
        // value without privileges.
        const struct rlimit old = limit;
        // Writing past the limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored the write fails with an error instead, and Commit can report it.
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        limit.rlim_cur = size + 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        // The result is kept and checked only after the limit is restored. Child processes inherit
        // the limit, so the Python reader must not start under it, and a test log that is itself a
        // file could hit it.
        const plat::HRESULT committed = root->Commit(plat::STGC_DEFAULT);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
        EXPECT_EQ(committed, plat::STG_E_WRITEFAULT) << mode;
        EXPECT_EQ(fs::file_size(path), size) << mode;
        EXPECT_EQ(oleListing(path), before) << mode;
        // Asks for the uncommitted "Big" to be dropped before the root is released, as the limit
        // is lifted by now and a write would succeed.
        root->Revert();
    }
}

TEST(CompoundFile, ShareModesHoldWithinAndAcrossProcesses)
{
    using plat::STGM_READ, plat::STGM_READWRITE, plat::STGM_SHARE_DENY_NONE, plat::STGM_SHARE_DENY_WRITE,
        plat::STGM_SHARE_EXCLUSIVE, plat::STGM_SHARE_DENY_READ, plat::STGM_TRANSACTED;
    // A pair is allowed when neither open asks for an access the other denies, in either order. A
    // transacted writer that denies writing admits a plain reader, but not a reader that itself
    // denies writing, because the writer already holds that access.
    struct Case {
        plat::DWORD first, second;
        bool allowed;
    } cases[] = {
        {STGM_READWRITE | STGM_SHARE_EXCLUSIVE, STGM_READ | STGM_SHARE_DENY_NONE | STGM_TRANSACTED, false},
        {STGM_READ | STGM_SHARE_DENY_WRITE, STGM_READ | STGM_SHARE_DENY_WRITE, true},
        {STGM_READ | STGM_SHARE_DENY_WRITE, STGM_READWRITE | STGM_SHARE_DENY_NONE | STGM_TRANSACTED, false},
        {STGM_READWRITE | STGM_SHARE_DENY_WRITE | STGM_TRANSACTED, STGM_READ | STGM_SHARE_DENY_NONE | STGM_TRANSACTED,
         true},
        {STGM_READWRITE | STGM_SHARE_DENY_WRITE | STGM_TRANSACTED, STGM_READ | STGM_SHARE_DENY_WRITE, false},
        {STGM_READ | STGM_SHARE_DENY_READ, STGM_READ | STGM_SHARE_DENY_NONE, false},
        {STGM_READ | STGM_SHARE_DENY_NONE | STGM_TRANSACTED, STGM_READWRITE | STGM_SHARE_DENY_NONE | STGM_TRANSACTED,
         true},
    };
    const fs::path path = startingFile();
    for (const Case& c : cases) {
        // Both are released at the end of each round, so no lock from one pair affects the next.
        ComRef<IStorage> first, second;
        ASSERT_EQ(plat::openDocfile(path.c_str(), c.first, &first.p), plat::S_OK) << std::hex << c.first;
        EXPECT_EQ(plat::openDocfile(path.c_str(), c.second, &second.p),
                  c.allowed ? plat::S_OK : plat::STG_E_SHAREVIOLATION)
            << std::hex << c.first << " then " << c.second;
    }

    // Another process holds it exclusively: this one is refused, and the
    // other way round.
    const std::string ready = (qantest::freshFolder() / "ready").string();
    plat::Process holder;
    ASSERT_EQ(holder.start({QAN_TEST_HELPER, "holddocfile", path.string(), "12", ready}), 0u);
    // The wait inside the condition does the pausing: up to 1000 times 10 ms, about ten seconds,
    // ending early when the file appears or the helper exits.
    for (int i = 0; i < 1000 && !fs::exists(ready) && !holder.wait(10); ++i) {
    }
    ASSERT_TRUE(fs::exists(ready)) << "the helper did not open the file";
    ComRef<IStorage> refused;
    EXPECT_EQ(plat::openDocfile(path.c_str(), STGM_READ | STGM_SHARE_DENY_NONE | STGM_TRANSACTED, &refused.p),
              plat::STG_E_SHAREVIOLATION);
    // The helper is killed without closing the document, and waiting for its end makes sure its
    // lock is gone before the next open.
    EXPECT_EQ(holder.terminate(1), 0u);
    EXPECT_TRUE(holder.wait(5000));
    {
        // Held open across both helper runs; their exit codes tell whether the open was let in, 0
        // for yes and 1 for refused.
        ComRef<IStorage> mine;
        ASSERT_EQ(plat::openDocfile(path.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, &mine.p), plat::S_OK)
            << "the lock went with the other process";
        plat::Process writer;
        ASSERT_EQ(writer.start({QAN_TEST_HELPER, "docfile", path.string(), "10012"}), 0u);
        ASSERT_TRUE(writer.wait(10000));
        EXPECT_EQ(writer.exitCode(), 1u) << "a writer is refused while this process denies writing";
        plat::Process reader;
        ASSERT_EQ(reader.start({QAN_TEST_HELPER, "docfile", path.string(), "20"}), 0u);
        ASSERT_TRUE(reader.wait(10000));
        EXPECT_EQ(reader.exitCode(), 0u) << "a reader that also denies writing is let in";
    }
}

TEST(CompoundFile, StreamsSeekSizeAndTellTheirState)
{
    const fs::path path = qantest::freshFolder() / "stream.stg";
    ComRef<IStorage> root;
    ASSERT_EQ(plat::createDocfile(path.c_str(), kWriteExclusive, &root.p), plat::S_OK);
    // The file made just above already exists, and creating it again without STGM_CREATE must not
    // wipe it.
    ComRef<IStorage> existing;
    EXPECT_EQ(plat::createDocfile(path.c_str(), kWriteExclusive, &existing.p),
              plat::STG_E_FILEALREADYEXISTS);
    ComRef<IStream> s;
    ASSERT_EQ(root->CreateStream(u"\u0005SummaryInformation", kWriteExclusive, 0, 0, &s.p), plat::S_OK);
    ASSERT_EQ(s->Write("0123456789", 10, nullptr), plat::S_OK);
    std::uint64_t at = 0;
    // Four back from the end of ten bytes is position 6.
    EXPECT_EQ(s->Seek(-4, plat::STREAM_SEEK_END, &at), plat::S_OK);
    EXPECT_EQ(at, 6u);
    char got[8] = {};
    plat::ULONG done = 0;
    // Eight bytes are asked for and four are left: the read succeeds and only the count tells that
    // it was short.
    EXPECT_EQ(s->Read(got, sizeof got, &done), plat::S_OK);
    EXPECT_EQ(std::string(got, done), "6789");
    EXPECT_EQ(s->Seek(-1, plat::STREAM_SEEK_SET, &at), plat::STG_E_INVALIDFUNCTION);
    // Cuts the ten bytes to "012", which is what the reopened file must give further down.
    EXPECT_EQ(s->SetSize(3), plat::S_OK);
    plat::STATSTG st{};
    ASSERT_EQ(s->Stat(&st, plat::STATFLAG_DEFAULT), plat::S_OK);
    EXPECT_EQ(st.cbSize, 3u);
    EXPECT_EQ(st.type, plat::STGTY_STREAM);
    // The \x05 escape ends at S because S is no hex digit; a name starting with A to F would be
    // taken into the escape.
    EXPECT_EQ(plat::toUtf8(st.pwcsName), "\x05SummaryInformation");
    plat::CoTaskMemFree(st.pwcsName);
    const plat::CLSID cls = plat::guidLiteral("{F29F85E0-4FF9-1068-AB91-08002B27B3D9}");
    EXPECT_EQ(root->SetClass(cls), plat::S_OK);
    // release() hands the raw pointer out of the reference, and the Release() on it gives up the
    // count, so the stream is closed before the commit.
    s.release()->Release();
    ASSERT_EQ(root->Commit(plat::STGC_DEFAULT), plat::S_OK);
    ComRef<IStorage> missing;
    EXPECT_EQ(plat::openDocfile((path.string() + "-none").c_str(), plat::STGM_READ | plat::STGM_SHARE_DENY_WRITE,
                                &missing.p),
              plat::STG_E_FILENOTFOUND);
    EXPECT_EQ(plat::createDocfile((path.parent_path() / "no-folder" / "x.stg").c_str(), kWriteExclusive, &missing.p),
              plat::STG_E_PATHNOTFOUND);
    // The root holds the file exclusively, so it has to be given up before the file can be opened
    // again below.
    root.release()->Release();
    ComRef<IStorage> back;
    ASSERT_EQ(plat::openDocfile(path.c_str(), plat::STGM_READ | plat::STGM_SHARE_DENY_WRITE, &back.p), plat::S_OK);
    // STATFLAG_NONAME leaves out the name, so there is nothing to free this time. The class id now
    // comes from the file.
    ASSERT_EQ(back->Stat(&st, plat::STATFLAG_NONAME), plat::S_OK);
    EXPECT_EQ(st.clsid, cls);
    EXPECT_EQ(readStream(back.p, "\x05SummaryInformation"), "012");
    ComRef<IStream> readOnly;
    ASSERT_EQ(back->OpenStream(u"\u0005SummaryInformation", nullptr, plat::STGM_READ | plat::STGM_SHARE_EXCLUSIVE, 0,
                               &readOnly.p),
              plat::S_OK);
    // The storage was opened for reading, so both the stream and the storage refuse changes.
    EXPECT_EQ(readOnly->Write("x", 1, nullptr), plat::STG_E_ACCESSDENIED);
    EXPECT_EQ(back->DestroyElement(u"\u0005SummaryInformation"), plat::STG_E_ACCESSDENIED);
}

// Damaged files are refused, never read past their end or followed round.
TEST(CompoundFile, DamagedFilesAreRefused)
{
    std::vector<std::uint8_t> good;
    {
        // Two streams cover both kinds of storage: 5000 bytes are above the 4096 cutoff and get
        // sectors of their own, ten of them, while 100 bytes go to the mini stream.
        plat::cfb::Node root;
        root.storage = true;
        auto big = std::make_shared<plat::cfb::Node>();
        big->name = u"Big";
        big->data.assign(5000, 7);
        auto small = std::make_shared<plat::cfb::Node>();
        small->name = u"Small";
        small->data.assign(100, 9);
        root.children = {big, small};
        good = plat::cfb::writeCompoundFile(root, 0);
    }
    // Layout of that file: sector 0 the FAT, 1 the directory, 2 the mini
    // FAT, 3 the mini stream, 4.. the large stream.
    const auto put32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
        // Low byte first, the byte order of the format.
        for (int i = 0; i < 4; ++i)
            b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    // Sector n starts at (n + 1) * 512 because the header takes the first 512 bytes. FAT links are
    // four bytes, so fat + 4 * 5 is the link out of sector 5, the second sector of "Big"; writing
    // 5 there makes it follow itself.
    const std::size_t fat = 512, dir = 1024;
    // Directory entries are 128 bytes: entry 1 is "Big" and entry 2 "Small". Within an entry, 68
    // is the left sibling, 116 the first sector and 120 the size. In the header, 0x1E is the
    // sector size as a power of two, 0x2C the number of FAT sectors and 0x30 the first directory
    // sector.
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        // A wrong signature or a missing header means no compound file at all, answered with
        // STG_E_FILEALREADYEXISTS; damage behind a good signature is STG_E_DOCFILECORRUPT.
        plat::HRESULT expected;
    } cases[] = {
        {"not a compound file", [](auto& b) { b[0] = 'X'; }, plat::STG_E_FILEALREADYEXISTS},
        {"shorter than a header", [](auto& b) { b.resize(100); }, plat::STG_E_FILEALREADYEXISTS},
        {"cut inside the large stream", [](auto& b) { b.resize(512 * 6); }, plat::STG_E_DOCFILECORRUPT},
        {"FAT chain looping on itself", [&](auto& b) { put32(b, fat + 4 * 5, 5); }, plat::STG_E_DOCFILECORRUPT},
        {"FAT chain leaving the file", [&](auto& b) { put32(b, fat + 4 * 5, 90000); }, plat::STG_E_DOCFILECORRUPT},
        {"directory sector out of range", [&](auto& b) { put32(b, 0x30, 0x7FFFFFF0); }, plat::STG_E_DOCFILECORRUPT},
        {"FAT count past the file", [&](auto& b) { put32(b, 0x2C, 4000000); }, plat::STG_E_DOCFILECORRUPT},
        {"stream size past the file", [&](auto& b) { put32(b, dir + 128 * 1 + 120, 0x7FFFFFFF); },
         plat::STG_E_DOCFILECORRUPT},
        {"small stream size past its mini chain", [&](auto& b) { put32(b, dir + 128 * 2 + 120, 4000); },
         plat::STG_E_DOCFILECORRUPT},
        {"directory tree looping", [&](auto& b) { put32(b, dir + 128 * 1 + 68, 1); }, plat::STG_E_DOCFILECORRUPT},
        {"a stream's chain running into the mini FAT", [&](auto& b) { put32(b, dir + 128 * 1 + 116, 2); },
         plat::STG_E_DOCFILECORRUPT},
        {"sector size of another version", [](auto& b) { b[0x1E] = 12; }, plat::STG_E_DOCFILECORRUPT},
    };
    plat::cfb::NodePtr tree;
    std::uint32_t signature = 0;
    // The undamaged bytes must read first, otherwise the refusals below would prove nothing about
    // the damage.
    ASSERT_EQ(plat::cfb::readCompoundFile(good.data(), good.size(), tree, signature), plat::S_OK);
    ASSERT_EQ(tree->children.size(), 2u);
    for (const Case& c : cases) {
        // Each case damages its own copy, so the defects do not add up.
        std::vector<std::uint8_t> bad = good;
        c.damage(bad);
        EXPECT_EQ(plat::cfb::readCompoundFile(bad.data(), bad.size(), tree, signature), c.expected) << c.what;
    }
    // Through the file functions the same refusal arrives.
    const fs::path path = qantest::freshFolder() / "bad.stg";
    {
        std::vector<std::uint8_t> bad = good;
        put32(bad, fat + 4 * 5, 5);
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before it is opened below.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), std::streamsize(bad.size()));
    }
    ComRef<IStorage> root;
    EXPECT_EQ(plat::openDocfile(path.c_str(), plat::STGM_READ | plat::STGM_SHARE_DENY_WRITE, &root.p),
              plat::STG_E_DOCFILECORRUPT);
}

// The directory's sibling trees are search trees in the format's name order
// and valid red-black trees (no red node with a red child, the same number
// of black nodes on every path), whatever the number of members.
TEST(CompoundFile, DirectoryTreesAreOrderedRedBlackTrees)
{
    // Sizes at and next to full trees (1, 3, 7, 15), where the lowest level is just filled or just
    // begun, and one large tree.
    for (int members : {1, 2, 3, 4, 6, 7, 8, 15, 16, 300}) {
        plat::cfb::Node root;
        root.storage = true;
        for (int i = 0; i < members; ++i) {
            auto s = std::make_shared<plat::cfb::Node>();
            // The run of x varies from none to six, so names differ in length as well as letters:
            // 0 gives "m0" and 8 gives "mx8". The number keeps them unique.
            s->name = u("m" + std::string(std::size_t(i % 7), 'x') + std::to_string(i));
            root.children.push_back(s);
        }
        const std::vector<std::uint8_t> file = plat::cfb::writeCompoundFile(root, 0);
        const auto le32 = [&](std::size_t at) {
            return std::uint32_t(file[at]) | std::uint32_t(file[at + 1]) << 8 | std::uint32_t(file[at + 2]) << 16 |
                   std::uint32_t(file[at + 3]) << 24;
        };
        // The directory is contiguous in what this writer lays out.
        const std::size_t dir = (std::size_t(le32(0x30)) + 1) * 512;
        const auto entry = [&](std::uint32_t id) { return dir + std::size_t(id) * 128; };
        const auto name = [&](std::uint32_t id) {
            std::u16string n;
            // The length at offset 64 counts bytes including the two of the closing zero. For "m0"
            // it is 6, so k takes 0 and 2 and stops before the zero.
            for (std::size_t k = 0; k + 2 < std::size_t(file[entry(id) + 64] | file[entry(id) + 65] << 8); k += 2)
                n.push_back(char16_t(file[entry(id) + k] | file[entry(id) + k + 1] << 8));
            return n;
        };
        std::vector<std::u16string> inOrder;
        bool redRed = false;
        std::set<int> blackHeights;
        // Goes through the left subtree, the node and the right subtree, passing down the parent's
        // colour and the black nodes met so far. One pass collects the name order and both colour
        // rules.
        std::function<void(std::uint32_t, bool, int)> walk = [&](std::uint32_t id, bool parentRed, int blacks) {
            if (id == 0xFFFFFFFFu) {
                // 0xFFFFFFFF marks a missing sibling. Each such end records its count of black
                // nodes, and a valid tree leaves a single value in the set.
                blackHeights.insert(blacks);
                return;
            }
            // A colour byte of 0 is red and 1 is black, so !red below adds one for each black
            // node.
            const bool red = file[entry(id) + 67] == 0;
            redRed |= red && parentRed;
            walk(le32(entry(id) + 68), red, blacks + !red);
            inOrder.push_back(name(id));
            walk(le32(entry(id) + 72), red, blacks + !red);
        };
        // Starts at the child link of entry 0, the root storage. The parent is passed as red so
        // that a red top node is counted as a violation too.
        walk(le32(entry(0) + 76), true, 0);
        // Ordering alone would not notice members that were never linked into the tree.
        EXPECT_EQ(inOrder.size(), std::size_t(members));
        EXPECT_TRUE(std::is_sorted(inOrder.begin(), inOrder.end(), plat::cfb::nameLess)) << members;
        EXPECT_FALSE(redRed) << members;
        EXPECT_EQ(blackHeights.size(), 1u) << members;
    }
}

TEST(CompoundFile, FuzzSeedsReadWithoutFault)
{
    int files = 0;
    for (const auto& entry : fs::directory_iterator(QAN_DOCFILE_SEEDS)) {
        const std::string bytes = qantest::fileContent(entry.path());
        const plat::HRESULT hr =
            docfilefuzz::readWholeFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        // Seeds may be intact or damaged, so any of the three answers will do; what matters is
        // that reading ends with one of them.
        EXPECT_TRUE(hr == plat::S_OK || hr == plat::STG_E_DOCFILECORRUPT || hr == plat::STG_E_FILEALREADYEXISTS)
            << entry.path();
        ++files;
    }
    // Without a minimum, an empty seed folder would let the test pass with nothing read.
    EXPECT_GE(files, 3);
}

} // namespace
