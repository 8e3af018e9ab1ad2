/*
 * Packs known files into product archives and ZIPs, expands them again, and compares bytes, names,
 * times and result codes. Many tests start from Sources, whose two files are packed by
 * productArchive or the ZIP writer; damage is then made by editing the packed bytes at known
 * header offsets and writing them out with writeFile. The product format is read from files and
 * from memory, and both ways must agree. Where an entry might leave its folder, the output folder
 * lies inside a fresh root, so that filesBelow can show a file that landed beside it. A list of
 * names filled by an expansion belongs to the test, which must free it, as takeNames does.
 */
#include "core/util/archive.h"

#include "core/util/filelist.h"
#include "core/util/tests/fuzz/archive_input.h"
#include "core/util/tests/runtool.h"
#include "core/util/zipvariant.h"
#include "platform/file.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <set>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using qantest::Bytes;

// An existing file is cut to nothing first, so it ends up holding exactly these bytes. The folder
// must exist, since a stream makes no folders.
void writeFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A file that is missing or cannot be opened gives empty bytes, so a comparison with known content
// fails instead of throwing.
Bytes readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Copied rather than read through a pointer, because the second header starts wherever the first
// entry's data ends and may be unaligned. The offset must leave four bytes in the buffer.
std::uint32_t word(const Bytes& b, std::size_t offset)
{
    std::uint32_t v;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
}

// Writes in the machine's own byte order, as word reads. The caller keeps offset + 4 within the
// buffer; nothing is checked here.
void setWord(Bytes& b, std::size_t offset, std::uint32_t v) { std::memcpy(b.data() + offset, &v, 4); }

// Every file below a folder, as paths relative to it.
std::set<std::string> filesBelow(const fs::path& folder)
{
    // Folders are not reported, so an empty folder left behind does not show. A set makes
    // comparisons independent of the order in which the folder is walked.
    std::set<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            found.insert(fs::relative(e.path(), folder).generic_string());
    return found;
}

// Names of a file-name list, freed.
std::vector<std::string> takeNames(utlVyxList& list)
{
    std::vector<std::string> names;
    for (DWORD i = 0; i < list.dwNumInList; ++i)
        names.push_back(vyxutil_fileFileNameListEntry(&list, i));
    // Freed only after each name has been copied into a string, as the entries belong to the list.
    vyxutil_fileFileNameListFree(&list);
    return names;
}

// A source folder with two files of known content (one compressible).
struct Sources {
    // The constructor body uses all three members, which are ready by then. The random bytes come
    // from a fixed seed, so the content is the same in each run.
    fs::path folder = qantest::freshFolder("sources");
    Bytes first = qantest::randomBytes(5000, 1);
    Bytes second = Bytes(20000, 'z');
    Sources()
    {
        writeFile(folder / "first.bin", first);
        writeFile(folder / "second.txt", second);
        // Set after the contents are written, as writing would move the last-write time again. The
        // round trips look for this value, 1300000000, on the expanded file.
        const FILETIME stamp = plat::fileTimeFromUnix(1300000000, 0);
        plat::File f;
        f.open((folder / "first.bin").string(), plat::File::kWrite, plat::File::kShareRead,
               plat::File::Disposition::kOpenExisting);
        f.setTimes(nullptr, nullptr, &stamp);
    }
    // The pattern also matches an archive written into this folder, which is how the tests check
    // that an archive leaves itself out.
    std::string spec() const { return (folder / "*").string(); }
};

// A product archive of the two sources, written into their own folder.
Bytes productArchive(const Sources& s, fs::path* where = nullptr)
{
    // The archive lies among the files its own pattern matches. The final 1 starts a new archive;
    // 0 would append to the one there.
    const fs::path archive = s.folder / "pack.arc";
    EXPECT_EQ(vyxutil_zipAddFileSpec(archive.string().c_str(), s.spec().c_str(), 1), S_OK);
    if (where)
        *where = archive;
    return readFile(archive);
}

TEST(ProductArchive, RoundTripsFilesWithTheirTimesAndSkipsItself)
{
    Sources s;
    fs::path archive;
    const Bytes packed = productArchive(s, &archive);
    // Two entries, the archive not among them; the header as laid out.
    ASSERT_GE(packed.size(), 2 * 324u);
    // The offsets used throughout this file: header size at 20, name from 24 in 264 bytes,
    // compressed length at 288, expanded length at 292, check value at 296, data from 324.
    EXPECT_EQ(word(packed, 16), 0x00010000u);
    EXPECT_EQ(word(packed, 20), 324u);
    const std::uint32_t compressed = word(packed, 288);
    Crc32Register crc;
    crc.add(packed.data() + 324, compressed);
    // The check value is the complement of the register and covers the compressed bytes alone.
    // Tests can therefore change a name or a length in the header without upsetting it.
    EXPECT_EQ(word(packed, 296), ~crc.value());
    // Entries come in the folder listing's order.
    const std::string firstName = reinterpret_cast<const char*>(packed.data() + 24);
    // The second header follows the first entry's data directly, at 324 + compressed, and its name
    // starts 24 bytes further on.
    const std::string secondName = reinterpret_cast<const char*>(packed.data() + 324 + compressed + 24);
    EXPECT_EQ((std::set<std::string>{firstName, secondName}), (std::set<std::string>{"first.bin", "second.txt"}));
    EXPECT_EQ(word(packed, 292), firstName == "first.bin" ? 5000u : 20000u);
    // Two headers and two runs of data account for each byte: there is no padding, directory or
    // trailer.
    EXPECT_EQ(packed.size(), 2 * 324u + compressed + word(packed, 324 + compressed + 288));

    // Adding again appends; a new archive starts over.
    ASSERT_EQ(vyxutil_zipAddFileSpec(archive.string().c_str(), (s.folder / "second.txt").string().c_str(), 0), S_OK);
    EXPECT_GT(readFile(archive).size(), packed.size());
    // A pattern without a match fails and must leave the old archive alone, even when asked to
    // start a new one: the expansion below still finds three entries.
    EXPECT_EQ(vyxutil_zipAddFileSpec(archive.string().c_str(), (s.folder / "none*").string().c_str(), 1), E_FAIL);

    const fs::path out = qantest::freshFolder("out");
    utlVyxList names{};
    ASSERT_EQ(vyxutil_zipExpand(archive.string().c_str(), out.string().c_str(), &names), S_OK);
    // second.txt was packed twice, so it is listed twice although the later entry lands on the
    // same path as the earlier.
    EXPECT_EQ(takeNames(names), (std::vector<std::string>{(out / firstName).string(), (out / secondName).string(),
                                                          (out / "second.txt").string()}));
    EXPECT_EQ(readFile(out / "first.bin"), s.first);
    EXPECT_EQ(readFile(out / "second.txt"), s.second);
    plat::FileStatus st;
    ASSERT_EQ(plat::fileStatus((out / "first.bin").string(), &st), 0u);
    EXPECT_EQ(st.lastWriteSeconds, 1300000000);
    EXPECT_EQ(vyxutil_zipExpand((s.folder / "missing.arc").string().c_str(), out.string().c_str(), nullptr), E_FAIL);
}

TEST(ProductArchive, ReportsDamageAndKeepsEverythingInsideTheFolder)
{
    Sources s;
    const Bytes packed = productArchive(s);
    // Start of the second header, so most cases damage the second entry and can check that the
    // first still comes out.
    const std::size_t second = 324 + word(packed, 288);
    // Clears the whole 264-byte field before copying, so nothing of the old name remains behind
    // the new one. Data and check value stay sound, which leaves the name as the only ground for
    // refusal.
    auto withName = [&](const char* name) {
        Bytes b = packed;
        std::memset(b.data() + second + 24, 0, 264);
        std::memcpy(b.data() + second + 24, name, std::strlen(name));
        return b;
    };
    // firstExtracted tells which entry survives. Only the flipped check value at offset 296 hits
    // the first entry; its header still gives the length, so the reader must go on and extract the
    // second.
    struct Case {
        const char* what;
        Bytes bytes;
        bool firstExtracted;
    } cases[] = {
        {"wrong magic of the second header", [&] { Bytes b = packed; b[second] ^= 1; return b; }(), true},
        {"header size under 324", [&] { Bytes b = packed; setWord(b, second + 20, 100); return b; }(), true},
        {"compressed length past the end", [&] { Bytes b = packed; setWord(b, second + 288, 0x7FFFFFFF); return b; }(), true},
        {"flipped compressed byte", [&] { Bytes b = packed; b[second + 330] ^= 0x55; return b; }(), true},
        {"flipped check value", [&] { Bytes b = packed; b[296] ^= 1; return b; }(), false},
        {"truncated header", Bytes(packed.begin(), packed.begin() + second + 100), true},
        {"parent folder", withName(".."), true},
        {"escape", withName("../escaped.txt"), true},
        {"absolute", withName("/tmp/escaped.txt"), true},
        {"backslash folder", withName("..\\escaped.txt"), true},
        {"folder", withName("sub/escaped.txt"), true},
        {"name without end", [&] { Bytes b = packed; std::memset(b.data() + second + 24, 'a', 264); return b; }(), true},
    };
    for (const Case& c : cases) {
        const fs::path root = qantest::freshFolder("root");
        const fs::path out = root / "out";
        // The output folder sits one level below root, so an entry named "../escaped.txt" would
        // land in root and be counted there.
        fs::create_directory(out);
        writeFile(root / "bad.arc", c.bytes);
        utlVyxList names{};
        EXPECT_EQ(vyxutil_zipExpand((root / "bad.arc").string().c_str(), out.string().c_str(), &names),
                  VYXUTIL_ARCHIVE_DAMAGED)
            << c.what;
        const auto listed = takeNames(names);
        EXPECT_EQ(listed.size(), 1u) << c.what;
        // Offset of the surviving entry's header: 0 for the first entry, otherwise the second
        // header. Its name, 24 bytes in, is the single file expected.
        const std::size_t kept = c.firstExtracted ? 0 : second;
        const std::set<std::string> expected = {reinterpret_cast<const char*>(packed.data() + kept + 24)};
        EXPECT_EQ(filesBelow(out), expected) << c.what;
        EXPECT_EQ(filesBelow(root).size(), 2u) << c.what;   // the archive and one extracted file
        EXPECT_FALSE(fs::exists("/tmp/escaped.txt")) << c.what;

        // The same bytes read from memory meet the same fate.
        const fs::path inMemory = qantest::freshFolder("memory");
        // The list can be passed again because takeNames has already freed what the expansion from
        // the file put into it.
        EXPECT_EQ(archive::expandInMemory(c.bytes.data(), c.bytes.size(), inMemory.string().c_str(), &names),
                  VYXUTIL_ARCHIVE_DAMAGED)
            << c.what;
        EXPECT_EQ(takeNames(names).size(), 1u) << c.what;
        EXPECT_EQ(filesBelow(inMemory), expected) << c.what;
        EXPECT_FALSE(fs::exists("/tmp/escaped.txt")) << c.what;
    }
}

// A sound entry whose name would make a path below the folder longer than
// the suite's paths is refused with a code of its own, which tells the
// person what stood in the way where "damaged" told nothing: the same name
// below a shorter folder is made.
TEST(ProductArchive, ANameTooLongForTheFolderIsRefusedAsSuch)
{
    const fs::path source = qantest::freshFolder("long-source");
    const std::string name = std::string(200, 'n') + ".txt";
    writeFile(source / name, Bytes(10, 'x'));
    std::string packed;
    ASSERT_EQ(archive::addFileSpecInMemory(&packed, (source / "set.arc").string().c_str(), (source / name).string().c_str()),
              S_OK);
    const fs::path shallow = qantest::freshFolder("short");
    fs::path deep = qantest::freshFolder("deep");
    // The name has 204 characters, so the loop stops once the folder has 56 or more: 56 + 1 + 204
    // = 261, one past the limit of 260. Each step adds 7 characters, which keeps the folder's own
    // path well inside the limit.
    while (deep.string().size() + 1 + name.size() <= 260)
        deep /= "folder";
    fs::create_directories(deep);
    for (const auto& [folder, expected] : {std::pair{shallow, S_OK}, std::pair{deep, VYXUTIL_ARCHIVE_NAME_TOO_LONG}}) {
        utlVyxList names{};
        EXPECT_EQ(archive::expandInMemory(packed.data(), packed.size(), folder.string().c_str(), &names), expected)
            << folder;
        // A refused entry leaves neither a listed name nor a file behind.
        EXPECT_EQ(takeNames(names).size(), expected == S_OK ? 1u : 0u) << folder;
        EXPECT_EQ(filesBelow(folder).size(), expected == S_OK ? 1u : 0u) << folder;
    }
}

TEST(ProductArchive, InMemoryHoldsTheBytesOfTheFile)
{
    Sources s;
    // Reading a file may move its access time; one in the future stays, so
    // that both archives take the same.
    const FILETIME later = plat::fileTimeFromUnix(4102444800, 0);
    for (const char* name : {"first.bin", "second.txt"}) {
        plat::File f;
        ASSERT_EQ(f.open((s.folder / name).string(), plat::File::kWrite, plat::File::kShareRead,
                         plat::File::Disposition::kOpenExisting),
                  0u);
        f.setTimes(nullptr, &later, nullptr);
    }
    fs::path archive;
    const Bytes file = productArchive(s, &archive);   // the pattern now matches the archive too
    std::string memory;
    // The archive's name is given in another case and without a folder, yet pack.arc in the source
    // folder must still be skipped; otherwise a third entry would make the bytes differ.
    ASSERT_EQ(archive::addFileSpecInMemory(&memory, "PACK.arc", s.spec().c_str()), S_OK);
    EXPECT_EQ(Bytes(memory.begin(), memory.end()), file) << "its own name skipped, entries alike";

    // Appending, as to the file; a pattern without a file, or no name, fails and adds nothing.
    const std::string second = (s.folder / "second.txt").string();
    ASSERT_EQ(vyxutil_zipAddFileSpec(archive.string().c_str(), second.c_str(), 0), S_OK);
    ASSERT_EQ(archive::addFileSpecInMemory(&memory, "pack.arc", second.c_str()), S_OK);
    EXPECT_EQ(Bytes(memory.begin(), memory.end()), readFile(archive));
    const std::size_t size = memory.size();
    EXPECT_EQ(archive::addFileSpecInMemory(&memory, "pack.arc", (s.folder / "none*").string().c_str()), E_FAIL);
    EXPECT_EQ(archive::addFileSpecInMemory(&memory, "", second.c_str()), E_FAIL);
    EXPECT_EQ(memory.size(), size);

    // Expanding from memory makes what expanding the file makes, times and all.
    const fs::path fromFile = qantest::freshFolder("from-file");
    const fs::path fromMemory = qantest::freshFolder("from-memory");
    utlVyxList fileNames{}, memoryNames{};
    ASSERT_EQ(vyxutil_zipExpand(archive.string().c_str(), fromFile.string().c_str(), &fileNames), S_OK);
    ASSERT_EQ(archive::expandInMemory(memory.data(), memory.size(), fromMemory.string().c_str(), &memoryNames), S_OK);
    // Compares counts, as the names themselves carry different folders; the relative paths are
    // compared next.
    EXPECT_EQ(takeNames(memoryNames).size(), takeNames(fileNames).size());
    EXPECT_EQ(filesBelow(fromMemory), filesBelow(fromFile));
    EXPECT_EQ(readFile(fromMemory / "first.bin"), s.first);
    EXPECT_EQ(readFile(fromMemory / "second.txt"), s.second);
    plat::FileStatus st;
    ASSERT_EQ(plat::fileStatus((fromMemory / "first.bin").string(), &st), 0u);
    EXPECT_EQ(st.lastWriteSeconds, 1300000000);
    // No bytes at all is an archive without entries: it succeeds and makes nothing, and neither
    // the null data nor the null list is an error.
    EXPECT_EQ(archive::expandInMemory(nullptr, 0, fromMemory.string().c_str(), nullptr), S_OK);
}

// A file's inode number: which file a path names, whatever it holds.
ino_t fileId(const fs::path& path)
{
    // Zeroed so that a failed stat gives 0 rather than an undefined number, besides failing the
    // check.
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

TEST(ProductArchive, LargeEntriesAndFilesTheCallerPutsInPlace)
{
    // Entries larger than one write of a file, packed and expanded through
    // files and in memory alike.
    const fs::path folder = qantest::freshFolder("large");
    // Random bytes hardly compress, so the packed entry stays large too; the check on
    // memory.size() below makes sure of it.
    const Bytes large = qantest::randomBytes(150000, 7);
    writeFile(folder / "large.bin", large);
    writeFile(folder / "small.txt", Bytes(10, 's'));
    // Reading a file may move its access time; one in the future stays.
    const FILETIME later = plat::fileTimeFromUnix(4102444800, 0);
    for (const char* name : {"large.bin", "small.txt"}) {
        plat::File f;
        ASSERT_EQ(f.open((folder / name).string(), plat::File::kWrite, plat::File::kShareRead,
                         plat::File::Disposition::kOpenExisting),
                  0u);
        f.setTimes(nullptr, &later, nullptr);
    }
    const fs::path archive = folder / "pack.arc";
    const std::string pattern = (folder / "*").string();
    ASSERT_EQ(vyxutil_zipAddFileSpec(archive.string().c_str(), pattern.c_str(), 1), S_OK);
    std::string memory;
    ASSERT_EQ(archive::addFileSpecInMemory(&memory, "pack.arc", pattern.c_str()), S_OK);
    ASSERT_GT(memory.size(), 65536u);
    EXPECT_EQ(Bytes(memory.begin(), memory.end()), readFile(archive));
    const fs::path fromFile = qantest::freshFolder("large-from-file");
    ASSERT_EQ(vyxutil_zipExpand(archive.string().c_str(), fromFile.string().c_str(), nullptr), S_OK);
    EXPECT_EQ(readFile(fromFile / "large.bin"), large);

    // Each file's path is given before it is made; a file left there (here
    // longer than the entry) is written over in place with the entry alone.
    struct Placing {
        std::set<std::string> asked;
        ino_t placed = 0;
    } placing;
    archive::BeforeMaking beforeMaking;
    beforeMaking.context = &placing;
    // The function captures nothing and gets its state through context, so placing must outlive
    // the expansion.
    beforeMaking.call = [](const char* path, void* context) {
        auto* p = static_cast<Placing*>(context);
        p->asked.insert(fs::path(path).filename().string());
        if (fs::path(path).filename() == "large.bin") {
            // 200000 bytes stand where 150000 will be written. If the file were not cut to the
            // entry's length, 50000 of these would remain at its end.
            writeFile(path, Bytes(200000, 'x'));
            p->placed = fileId(path);
        }
    };
    const fs::path into = qantest::freshFolder("large-into-placed");
    utlVyxList names{};
    ASSERT_EQ(archive::expandInMemory(memory.data(), memory.size(), into.string().c_str(), &names, beforeMaking), S_OK);
    vyxutil_fileFileNameListFree(&names);
    EXPECT_EQ(placing.asked, (std::set<std::string>{"large.bin", "small.txt"}));
    EXPECT_EQ(readFile(into / "large.bin"), large);
    EXPECT_EQ(readFile(into / "small.txt"), Bytes(10, 's'));
    // The same inode shows that the file was written in place; removing it and making a new one,
    // or renaming another over it, would break what the caller set up.
    EXPECT_EQ(fileId(into / "large.bin"), placing.placed);
}

TEST(ProductArchive, SkipsTheExcessOfALargerHeader)
{
    Sources s;
    Bytes packed = productArchive(s);
    // The first header now states 340 bytes, with 16 filler bytes put in after the usual 324. The
    // reader must find the data by the stated size, while the second header still states 324.
    setWord(packed, 20, 324 + 16);
    packed.insert(packed.begin() + 324, 16, 0xAB);
    const fs::path root = qantest::freshFolder();
    writeFile(root / "big.arc", packed);
    // Joining an empty name leaves a separator at the end of the path, so this also covers an
    // output folder given with one.
    ASSERT_EQ(vyxutil_zipExpand((root / "big.arc").string().c_str(), (root / "").string().c_str(), nullptr), S_OK);
    EXPECT_EQ(readFile(root / "first.bin"), s.first);
    EXPECT_EQ(readFile(root / "second.txt"), s.second);
}

// A few KiB of an entry can expand to a hundred times as many bytes: an
// entry that makes more than its header states writes no more than that
// before it is removed as damaged, from a file as from memory. A second
// name of the file the entry writes over shows what it wrote.
TEST(ProductArchive, AnEntryWritesNoMoreThanItsHeaderStates)
{
    const fs::path source = qantest::freshFolder("stated-source");
    writeFile(source / "big.txt", Bytes(4u << 20, 'z'));
    std::string packed;
    ASSERT_EQ(archive::addFileSpecInMemory(&packed, (source / "set.arc").string().c_str(),
                                           (source / "big.txt").string().c_str()),
              S_OK);
    // Makes sure the case is what it should be: 4 MiB of one letter packed into less than 64 KiB.
    ASSERT_LT(packed.size(), 64u << 10);
    constexpr std::uint32_t kStated = 1000;
    // Offset 292 holds the expanded length. The header now states 1000 bytes while the data still
    // makes 4194304, and the check value still holds because it covers only the compressed bytes.
    std::memcpy(packed.data() + 292, &kStated, sizeof kStated);
    const fs::path root = qantest::freshFolder("stated");
    writeFile(root / "set.arc", Bytes(packed.begin(), packed.end()));
    for (const bool fromMemory : {false, true}) {
        const fs::path out = qantest::freshFolder("stated-out");
        writeFile(out / "big.txt", Bytes(10, 'x'));
        // Lies beside the output folder, not in it, so the removal of the damaged entry does not
        // touch it. One left from an earlier run is removed first, since making the link fails
        // when the name exists.
        const fs::path watch = out.string() + "-watch";
        fs::remove(watch);
        fs::create_hard_link(out / "big.txt", watch);
        utlVyxList names{};
        const HRESULT hr =
            fromMemory ? archive::expandInMemory(packed.data(), packed.size(), out.string().c_str(), &names)
                       : vyxutil_zipExpand((root / "set.arc").string().c_str(), out.string().c_str(), &names);
        EXPECT_EQ(hr, VYXUTIL_ARCHIVE_DAMAGED) << fromMemory;
        EXPECT_TRUE(takeNames(names).empty()) << fromMemory;
        EXPECT_FALSE(fs::exists(out / "big.txt")) << fromMemory;
        // The entry's own name is gone by now, but the link keeps the same file reachable, so its
        // size is what was written before the removal.
        EXPECT_LE(fs::file_size(watch), kStated) << fromMemory;
        fs::remove(watch);
    }
}

TEST(ZipArchive, OthersListExtractAndTestWhatTheSuiteWrites)
{
    Sources s;
    const fs::path zip = qantest::freshFolder("zip") / "two.zip";
    ASSERT_EQ(vyxutil_zipNativeAddFileSpec(zip.string().c_str(), s.spec().c_str(), 1), S_OK);
    // ZIP entries carry the full source path without its leading separator, so /a/b becomes a/b/
    // before the file name.
    const std::string base = s.folder.relative_path().generic_string() + "/";

    const auto listing = qantest::runTool({"unzip", "-Z1", zip.string()});
    ASSERT_EQ(listing.exitCode, 0);
    // Either order is accepted, because entries follow the folder listing, whose order is not
    // fixed.
    EXPECT_TRUE(listing.out == base + "first.bin\n" + base + "second.txt\n" ||
                listing.out == base + "second.txt\n" + base + "first.bin\n")
        << listing.out;
    const fs::path out = qantest::freshFolder("unzipped");
    ASSERT_EQ(qantest::runTool({"unzip", "-q", zip.string(), "-d", out.string()}).exitCode, 0);
    EXPECT_EQ(readFile(out / base / "first.bin"), s.first);
    EXPECT_EQ(readFile(out / base / "second.txt"), s.second);

    // testzip reads each entry and gives None when all check values hold. The script then prints
    // name, method, stated size and the number of bytes really read, so the last two must agree.
    const char* script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "for i in z.infolist(): print(i.filename, i.compress_type, i.file_size, len(z.read(i)))\n";
    const auto py = qantest::runTool({"python3", "-I", "-c", script, zip.string()});
    ASSERT_EQ(py.exitCode, 0);
    // The 8 is the ZIP method number for deflate, expected even for the random file that gains
    // nothing from it.
    const std::string a = base + "first.bin 8 5000 5000\n", b = base + "second.txt 8 20000 20000\n";
    EXPECT_TRUE(py.out == a + b || py.out == b + a) << py.out;

    // And the suite reads it back.
    const fs::path back = qantest::freshFolder("back");
    ASSERT_EQ(vyxutil_zipNativeExpand(zip.string().c_str(), back.string().c_str(), nullptr), S_OK);
    EXPECT_EQ(readFile(back / base / "second.txt"), s.second);
}

// Writes a ZIP with Python's zipfile: each argument "name=content" (a name
// ending in "/" is a folder), stored when the name starts with "s:".
void pythonZip(const fs::path& zip, const std::vector<std::string>& entries)
{
    // Each content is written 50 times, so "hello" becomes 250 bytes. Splitting at the first '='
    // lets content hold that sign but not a name. Names go in as given, ".." and backslashes
    // included.
    std::vector<std::string> args = {"python3", "-I", "-c",
                                     "import sys, zipfile\n"
                                     "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                     "  for a in sys.argv[2:]:\n"
                                     "    n, c = a.split('=', 1)\n"
                                     "    m = zipfile.ZIP_STORED if n.startswith('s:') else zipfile.ZIP_DEFLATED\n"
                                     "    n = n[2:] if n.startswith('s:') else n\n"
                                     "    i = zipfile.ZipInfo(n); i.compress_type = m\n"
                                     "    z.writestr(i, c * 50)\n",
                                     zip.string()};
    args.insert(args.end(), entries.begin(), entries.end());
    // A fatal check returns from this function only, which must therefore be void; the caller goes
    // on and fails at its own checks.
    ASSERT_EQ(qantest::runTool(args).exitCode, 0);
}

TEST(ZipArchive, ReadsWhatPythonWrites)
{
    const fs::path root = qantest::freshFolder();
    // The three entries cover a deflated file, a stored file whose parent folders have no entries
    // of their own and must be made, and a folder alone.
    pythonZip(root / "py.zip", {"top.txt=hello", "s:sub/deep/stored.txt=plain", "empty/="});
    const fs::path out = root / "out";
    fs::create_directory(out);
    utlVyxList names{};
    ASSERT_EQ(vyxutil_zipNativeExpand((root / "py.zip").string().c_str(), out.string().c_str(), &names), S_OK);
    // Two names for three entries: the folder is made but not listed.
    EXPECT_EQ(takeNames(names).size(), 2u);
    std::string hello;
    for (int i = 0; i < 50; ++i)
        hello += "hello";
    EXPECT_EQ(readFile(out / "top.txt"), Bytes(hello.begin(), hello.end()));
    EXPECT_EQ(readFile(out / "sub/deep/stored.txt").size(), 250u);
    EXPECT_TRUE(fs::is_directory(out / "empty"));
}

TEST(ZipArchive, RefusesEntriesThatLeaveTheFolder)
{
    const fs::path root = qantest::freshFolder();
    // The good entry comes last, so its extraction shows that refused entries do not stop the
    // rest. The third name first enters a folder and then climbs out by two levels.
    pythonZip(root / "evil.zip", {"../escaped1.txt=x", "/tmp/escaped2.txt=x", "a/../../escaped3.txt=x",
                                  "a\\..\\..\\escaped4.txt=x", "C:/escaped5.txt=x", "good.txt=ok"});
    const fs::path out = root / "out";
    fs::create_directory(out);
    EXPECT_EQ(vyxutil_zipNativeExpand((root / "evil.zip").string().c_str(), out.string().c_str(), nullptr),
              VYXUTIL_ARCHIVE_DAMAGED);
    // Looks below root rather than out, so that a file one level too high is seen.
    EXPECT_EQ(filesBelow(root), (std::set<std::string>{"evil.zip", "out/good.txt"}));
    EXPECT_FALSE(fs::exists("/tmp/escaped2.txt"));
}

TEST(ZipArchive, ReportsDamagedEntries)
{
    Sources s;
    const fs::path root = qantest::freshFolder();
    const fs::path zip = root / "two.zip";
    ASSERT_EQ(vyxutil_zipNativeAddFileSpec(zip.string().c_str(), s.spec().c_str(), 1), S_OK);
    Bytes bytes = readFile(zip);
    // In a ZIP local header the name length is two bytes at offset 26, low byte first, and the
    // name starts at 30: bytes 0x2C 0x01 would mean 300.
    const std::uint16_t nameLength = static_cast<std::uint16_t>(bytes[26] | (bytes[27] << 8));
    const std::string damagedName(bytes.begin() + 30, bytes.begin() + 30 + nameLength);
    bytes[30 + nameLength + 3] ^= 0x40;    // inside the first entry's data
    writeFile(zip, bytes);
    const fs::path out = root / "out";
    fs::create_directory(out);
    EXPECT_EQ(vyxutil_zipNativeExpand(zip.string().c_str(), out.string().c_str(), nullptr), VYXUTIL_ARCHIVE_DAMAGED);
    const std::string base = s.folder.relative_path().generic_string() + "/";
    // Which file comes first depends on the folder listing, so the name read from the damaged
    // entry decides which of the two must survive.
    const std::string kept = damagedName == base + "first.bin" ? base + "second.txt" : base + "first.bin";
    EXPECT_EQ(filesBelow(out), (std::set<std::string>{kept}));
    // Ten zero bytes are no ZIP at all, and this too must be reported as damaged rather than taken
    // for an empty archive.
    writeFile(zip, Bytes(10, 0));
    EXPECT_EQ(vyxutil_zipNativeExpand(zip.string().c_str(), out.string().c_str(), nullptr), VYXUTIL_ARCHIVE_DAMAGED);
}

// Seeded mutations of sound archives: the readers fail or succeed, but never
// read or write outside what they hold, and never outside the folder.
TEST(ArchiveReaders, SurviveSeededMutations)
{
    Sources s;
    const Bytes product = productArchive(s);
    const fs::path zipPath = qantest::freshFolder("zipsource") / "two.zip";
    ASSERT_EQ(vyxutil_zipNativeAddFileSpec(zipPath.string().c_str(), s.spec().c_str(), 1), S_OK);
    const Bytes zip = readFile(zipPath);
    const fs::path root = qantest::freshFolder("mutations");
    const fs::path out = root / "out";
    // A fixed seed makes the sequence of edits the same in each run, so the round number in a
    // failure message is enough to find it again.
    std::mt19937 random(20261217);
    for (int round = 0; round < 300; ++round) {
        // Odd rounds take the ZIP and even ones the product archive, 150 of each.
        const bool isZip = round % 2;
        Bytes b = isZip ? zip : product;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < edits; ++k) {
            const std::size_t at = random() % b.size();
            // The four edits flip one bit, replace one byte, cut off the end, or overwrite a word
            // with all ones or a value below 1024, which strikes lengths and offsets hard.
            switch (random() % 4) {
            case 0: b[at] ^= static_cast<BYTE>(1u << (random() % 8)); break;
            case 1: b[at] = static_cast<BYTE>(random()); break;
            case 2: b.resize(at); break;
            default: setWord(b, std::min(at, b.size() - 4), random() % 2 ? 0xFFFFFFFFu : random() % 1024); break;
            }
            // A cut can leave nothing at all. Growing back to 8 bytes keeps the remainder by
            // b.size() defined and b.size() - 4 from wrapping in the next edit.
            if (b.size() < 8)
                b.resize(8);
        }
        // Clearing root each round means that a stray file can only come from the round that
        // reports it.
        fs::remove_all(root);
        fs::create_directories(out);
        writeFile(root / "m.bin", b);
        // The result is not checked, as an edit may leave the archive readable; only surviving the
        // call and staying in the folder count.
        if (isZip)
            vyxutil_zipNativeExpand((root / "m.bin").string().c_str(), out.string().c_str(), nullptr);
        else
            vyxutil_zipExpand((root / "m.bin").string().c_str(), out.string().c_str(), nullptr);
        // The walk meets m.bin, the output folder and what lies below it. The rfind from position
        // 0 tests whether a path begins with the output folder's path; any other entry fails the
        // round.
        for (const auto& e : fs::recursive_directory_iterator(root))
            ASSERT_TRUE(e.path() == root / "m.bin" || e.path().string().rfind(out.string(), 0) == 0)
                << "round " << round << ": " << e.path();
    }
}

// The fuzzer's seeds and the inputs it found wrong, through the same readers:
// each stays inside its folder (archive_input.h aborts when one does not).
TEST(ArchiveSeeds, EverySeedStaysInsideItsFolder)
{
    int files = 0;
    for (const auto& entry : fs::directory_iterator(QAN_ARCHIVE_SEEDS)) {
        const fs::path work = qantest::freshFolder("seed");
        const Bytes bytes = readFile(entry.path());
        archivefuzz::readAll(bytes.data(), bytes.size(), work);
        // After all readers have run, the work folder must be empty again, so leftovers of an
        // expansion fail the seed as well.
        EXPECT_TRUE(fs::is_empty(work)) << entry.path();
        ++files;
    }
    // Without a lower bound, a folder that had lost its seeds would let the loop run over nothing
    // and pass.
    EXPECT_GE(files, 6);
}

} // namespace
