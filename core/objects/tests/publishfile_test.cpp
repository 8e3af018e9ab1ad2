// Publish configuration files and publish state files.

#include "core/objects/files/publishfile.h"
#include "core/objects/tests/fuzz/publish_input.h"

#include "core/util/archive.h"
#include "core/util/memory.h"
#include "platform/file.h"
#include "platform/profile.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// The field size is deduced from the array, so a plain pointer does not compile here. Clearing
// first and copying at most N - 1 characters leaves a terminator and zeros behind the text.
template <std::size_t N>
void setText(char (&field)[N], const char* text)
{
    std::memset(field, 0, N);
    std::strncpy(field, text, N - 1);
}

DocId brixomDoc(const char* id, const char* version)
{
    DocId doc{};
    vyxdmobj_DocIdSetIdAndVersion(&doc, vyxLibTypeBrixomDS, id, version);
    return doc;
}

FolderId folderId(const char* id)
{
    FolderId f{};
    vyxdmobj_FolderIdSet(&f, 1, vyxLibTypeBrixomDS, 0, id);
    return f;
}

// A configuration owning its entry blocks, as the fuzzer's, with a reach into
// its fields and entries.
struct Cfg : publishfuzz::Cfg {
    // Lets a test write c->documents for a field of the owned configuration, while c.item reaches
    // into the entry blocks.
    PublishCfg* operator->() { return cfg.get(); }
    template <class T>
    T& item(utlVyxList& list, DWORD i)
    {
        // The list holds an untyped block, so nothing checks T or i. T must be the type whose size
        // was given when the list was created, and i must be below dwNumInList.
        return static_cast<T*>(list.pArray.get())[i];
    }
};

// Works on a reference and returns nothing because the ASSERT macros need a void function.
void fill(Cfg& c)
{
    c->hdr.objType = vyxDmObjTypePublishCfg;
    c->hdr.libType = vyxLibTypeBrixomDS;
    setText(c->hdr.achName, "Web site");
    setText(c->achDescription, "Everything for the web");
    c->dwSource = 4;
    c->lValue346 = 346;
    // The four lists must exist before item is called on them, since it indexes straight into
    // their blocks.
    ASSERT_EQ(vyxutil_utlVyxListCreate(&c->documents, 2, sizeof(PublishDocEntry)), S_OK);
    ASSERT_EQ(vyxutil_utlVyxListCreate(&c->searches, 1, sizeof(PublishDocEntry)), S_OK);
    ASSERT_EQ(vyxutil_utlVyxListCreate(&c->folders, 1, sizeof(PublishFolderEntry)), S_OK);
    ASSERT_EQ(vyxutil_utlVyxListCreate(&c->newDocuments, 1, sizeof(PublishNewDocSetting)), S_OK);
    c.item<PublishDocEntry>(c->documents, 0).document = brixomDoc("B0001", "2");
    c.item<PublishDocEntry>(c->documents, 1).document = brixomDoc("B0002", "1");
    // Just the second document gets a settings text, so finding it at index 1 after a read also
    // shows that the order was kept.
    setText(c.item<PublishDocEntry>(c->documents, 1).settings.achText, "/out/two");
    c.item<PublishDocEntry>(c->searches, 0).document = brixomDoc("S0009", "1");
    auto& folder = c.item<PublishFolderEntry>(c->folders, 0);
    folder.folder = folderId("F-3");
    // The count says how many path slots are in use and has to agree with the two filled below.
    folder.lPathCount = 2;
    folder.path[0] = folderId("F-1");
    folder.path[1] = folderId("F-2");
    setText(c.item<PublishNewDocSetting>(c->newDocuments, 0).achText426, "new documents");
}

// Turns the buffer into a string so that EXPECT_EQ compares characters and not addresses.
std::string pathText(const char* p) { return p; }

TEST(PublishCfgFile, PackedFileReadsBackAndTheArchiveStays)
{
    const fs::path folder = qantest::freshFolder();
    Cfg written;
    fill(written);
    // The path is input and output at once: the writer replaces it with the name of the file it
    // made, and the reader with the name of the unpacked file.
    char path[261] = {};
    std::strcpy(path, (folder / "site.cfg").string().c_str());
    // The last argument asks for packing. The text goes to site.tmp first, is packed into
    // site.Vpl, and the path then names the archive instead of site.cfg.
    ASSERT_EQ(vyxdmobj_PublishCfgWriteToFile(path, nullptr, nullptr, written.cfg.get(), 0, 1), S_OK);
    EXPECT_EQ(pathText(path), (folder / "site.Vpl").string());
    EXPECT_FALSE(fs::exists(folder / "site.tmp")) << "the INI file is removed once packed";

    Cfg read;
    read->hdr.libType = vyxLibTypeBrixomDS;   // the reader's library gives the entries their type
    // These three local fields get marks before the read and must still carry them afterwards: the
    // reader fills the record without clearing it as a whole.
    read->dwLocal = 0x55;
    read->lLocal2540 = 2540;
    setText(read->achLocalText2281, "kept");
    ASSERT_EQ(vyxdmobj_PublishCfgReadFromFile(read.cfg.get(), path), S_OK);
    // The path now names the unpacked text, so it has to be set to the archive again before
    // another read.
    EXPECT_EQ(pathText(path), (folder / "site.tmp").string());
    EXPECT_TRUE(fs::exists(folder / "site.Vpl")) << "reading leaves the archive";
    EXPECT_STREQ(read->hdr.achName, "Web site");
    EXPECT_STREQ(read->achDescription, "Everything for the web");
    EXPECT_EQ(read->lValue346, 346);
    EXPECT_EQ(read->dwLocal, 0x55u);
    EXPECT_EQ(read->lLocal2540, 2540);
    EXPECT_STREQ(read->achLocalText2281, "kept");
    ASSERT_EQ(read->documents.dwNumInList, 2u);
    ASSERT_EQ(read->searches.dwNumInList, 1u);
    ASSERT_EQ(read->folders.dwNumInList, 1u);
    ASSERT_EQ(read->newDocuments.dwNumInList, 1u);
    EXPECT_STREQ(read.item<PublishDocEntry>(read->documents, 1).document.id.brixom.achItemId, "B0002");
    EXPECT_STREQ(read.item<PublishDocEntry>(read->documents, 1).settings.achText, "/out/two");
    EXPECT_STREQ(read.item<PublishDocEntry>(read->searches, 0).document.id.brixom.achItemId, "S0009");
    const auto& folderBack = read.item<PublishFolderEntry>(read->folders, 0);
    EXPECT_EQ(folderBack.lPathCount, 2);
    // Index 1 is the last path slot in use, which shows that the path came back complete and in
    // order.
    char id[100] = {};
    ASSERT_EQ(vyxdmobj_FolderIdGet(id, sizeof id, &folderBack.path[1]), S_OK);
    EXPECT_STREQ(id, "F-2");
    EXPECT_STREQ(read.item<PublishNewDocSetting>(read->newDocuments, 0).achText426, "new documents");

    // Reading again works: the archive is still there.
    std::strcpy(path, (folder / "site.Vpl").string().c_str());
    Cfg again;
    EXPECT_EQ(vyxdmobj_PublishCfgReadFromFile(again.cfg.get(), path), S_OK);
    EXPECT_EQ(again->documents.dwNumInList, 2u);
}

TEST(PublishCfgFile, TargetNames)
{
    const fs::path folder = qantest::freshFolder();
    // The last case gives neither path, name nor place, and then the temporary folder decides
    // where the file goes. Pointing TMPDIR here keeps it inside the test's folder.
    qantest::ScopedEnvironment tmp("TMPDIR", (folder / "").string());
    // With an empty path the target is put together from place and name. In each case just the
    // last extension is replaced, so a.b.c becomes a.b.Vpl, and a name without one gets it added.
    struct Case {
        std::string path;
        const char* name;
        std::string place;
        // Decides what the caller gets back: the archive with 1, the plain .tmp text with 0.
        BOOL pack;
        std::string expected;
    } cases[] = {
        {(folder / "plain").string(), nullptr, "", 1, (folder / "plain.Vpl").string()},
        {(folder / "plain").string(), nullptr, "", 0, (folder / "plain.tmp").string()},
        {(folder / "a.b.c").string(), nullptr, "", 1, (folder / "a.b.Vpl").string()},
        {"", "named.txt", folder.string(), 1, (folder / "named.Vpl").string()},
    };
    Cfg cfg;
    fill(cfg);
    for (const Case& c : cases) {
        char path[261] = {};
        std::strcpy(path, c.path.c_str());
        ASSERT_EQ(vyxdmobj_PublishCfgWriteToFile(path, c.name, c.place.c_str(), cfg.cfg.get(), 0, c.pack), S_OK) << c.path;
        EXPECT_EQ(pathText(path), c.expected);
        EXPECT_TRUE(fs::exists(c.expected));
    }
    // Nothing given: the seconds since 1970 in the temporary folder.
    char path[261] = {};
    // Taken before the call, so the number in the file name can be equal or later but not earlier.
    const auto before = std::time(nullptr);
    ASSERT_EQ(vyxdmobj_PublishCfgWriteToFile(path, nullptr, nullptr, cfg.cfg.get(), 0, 1), S_OK);
    const fs::path made = path;
    EXPECT_EQ(made.parent_path(), folder);
    EXPECT_EQ(made.extension(), ".Vpl");
    EXPECT_GE(std::stoll(made.stem().string()), before);
    EXPECT_FALSE(fs::exists(fs::path(made).replace_extension(".tmp")));
    EXPECT_EQ(vyxdmobj_PublishCfgWriteToFile(nullptr, nullptr, nullptr, cfg.cfg.get(), 0, 1), E_FAIL);
}

// Entries are stored under numbered keys starting at DOC0. Removing DOC1, the second of three,
// leaves one document and not two, because the reader stops at the first missing number. The other
// groups are counted separately and keep their entries.
TEST(PublishCfgFile, MissingEntriesEndTheirGroup)
{
    const fs::path folder = qantest::freshFolder();
    Cfg written;
    fill(written);
    ASSERT_EQ(vyxutil_utlVyxListExtend(&written->documents, 1, sizeof(PublishDocEntry)), S_OK);   // three
    char path[261] = {};
    std::strcpy(path, (folder / "gap").string().c_str());
    // Written without packing, so path names the plain text, which can be edited before it is
    // packed by hand.
    ASSERT_EQ(vyxdmobj_PublishCfgWriteToFile(path, nullptr, nullptr, written.cfg.get(), 0, 0), S_OK);
    // A null value deletes the key.
    ASSERT_EQ(plat::profileWriteString("Configuration", "DOC1", nullptr, path), 0u);
    ASSERT_EQ(vyxutil_zipAddFileSpec((folder / "gap.Vpl").string().c_str(), path, 1), S_OK);
    std::strcpy(path, (folder / "gap.Vpl").string().c_str());
    Cfg read;
    ASSERT_EQ(vyxdmobj_PublishCfgReadFromFile(read.cfg.get(), path), S_OK);
    EXPECT_EQ(read->documents.dwNumInList, 1u);
    EXPECT_EQ(read->searches.dwNumInList, 1u);
    EXPECT_EQ(read->folders.dwNumInList, 1u);

    // A count far beyond the file's keys allocates no more than the file holds.
    ASSERT_EQ(plat::profileWriteString("Configuration", "CFG", "404\x05" "4000000000\x04", (folder / "gap.tmp").string().c_str()), 0u);
    // The reader takes its text from the archive, so each edit of gap.tmp has to be packed again
    // before it counts.
    ASSERT_EQ(vyxutil_zipAddFileSpec((folder / "gap.Vpl").string().c_str(), (folder / "gap.tmp").string().c_str(), 1), S_OK);
    Cfg huge;
    std::strcpy(path, (folder / "gap.Vpl").string().c_str());
    ASSERT_EQ(vyxdmobj_PublishCfgReadFromFile(huge.cfg.get(), path), S_OK);
    // DOC1 is still missing, so the reading ends after one entry whatever the stored count says.
    EXPECT_EQ(huge->documents.dwNumInList, 1u);

    // No configuration, or no archive.
    ASSERT_EQ(plat::profileWriteString("Configuration", "CFG", nullptr, (folder / "gap.tmp").string().c_str()), 0u);
    ASSERT_EQ(vyxutil_zipAddFileSpec((folder / "gap.Vpl").string().c_str(), (folder / "gap.tmp").string().c_str(), 1), S_OK);
    Cfg none;
    std::strcpy(path, (folder / "gap.Vpl").string().c_str());
    // Without the CFG key the whole read fails, whereas a missing entry key merely shortens its
    // list.
    EXPECT_EQ(vyxdmobj_PublishCfgReadFromFile(none.cfg.get(), path), E_FAIL);
    std::strcpy(path, (folder / "missing.Vpl").string().c_str());
    EXPECT_EQ(vyxdmobj_PublishCfgReadFromFile(none.cfg.get(), path), E_FAIL);
    // A file that is not an archive is reported as damaged.
    std::strcpy(path, (folder / "gap.tmp").string().c_str());
    // The separate code lets a caller tell a damaged archive from a missing one, which gives
    // E_FAIL.
    EXPECT_EQ(vyxdmobj_PublishCfgReadFromFile(none.cfg.get(), path), VYXUTIL_ARCHIVE_DAMAGED);
}

// The four numbers differ by steps of four, so a swapped field shows up: base 100 gives 100, 104,
// 108 and 112.
PublishState state(DWORD base, const char* text)
{
    PublishState s{};
    s.dwValue0 = base;
    s.dwValue4 = base + 4;
    s.dwValue8 = base + 8;
    s.dwValue12 = base + 12;
    setText(s.achText, text);
    return s;
}

void expectState(const PublishState& s, DWORD base, const char* text)
{
    EXPECT_EQ(s.dwValue0, base);
    EXPECT_EQ(s.dwValue4, base + 4);
    EXPECT_EQ(s.dwValue8, base + 8);
    EXPECT_EQ(s.dwValue12, base + 12);
    EXPECT_STREQ(s.achText, text);
}

TEST(PublishStateFile, EveryFormRoundTripsUnderItsSectionAndKey)
{
    const std::string file = (qantest::freshFolder() / "state.ini").string();
    PublishDocState doc{brixomDoc("B0001", "2"), state(100, "done")};
    PublishDocState search{brixomDoc("S0009", "1"), state(200, "searched")};
    // The folder record carries its own id, the link nodes and the state. The id and the nodes
    // form the key, so they must be set before a write or a read.
    auto folder = std::make_unique<PublishFolderState>();
    std::memset(static_cast<void*>(folder.get()), 0, sizeof *folder);
    folder->folder = folderId("F-3");
    folder->link.lNodeCount = 2;
    folder->link.aNodes[0] = folderId("F-1");
    folder->link.aNodes[1] = folderId("F-2");
    folder->state = state(300, "folder");

    ASSERT_EQ(vyxdmobj_PublishCfgWriteDocUpdate(&doc, file.c_str()), S_OK);
    ASSERT_EQ(vyxdmobj_PublishCfgWriteSearchUpdate(&search, file.c_str()), S_OK);
    ASSERT_EQ(vyxdmobj_PublishCfgWriteFolderUpdate(folder.get(), file.c_str()), S_OK);
    // The same document is stored three times with different bases: 100 on its own, 400 under the
    // search and 500 under the folder. The number read back therefore tells which section it came
    // from.
    doc.state = state(400, "found");
    ASSERT_EQ(vyxdmobj_PublishCfgWriteSearchDocUpdate(&doc, &search, file.c_str()), S_OK);
    doc.state = state(500, "in folder");
    ASSERT_EQ(vyxdmobj_PublishCfgWriteFolderDocUpdate(&doc, &folder->folder, &folder->link, file.c_str()), S_OK);

    // The sections, keys and the keyed text as the publishing service reads them.
    char text[600];
    // Each field is a tag, \x05, the value and \x04. Tags 440 to 443 hold dwValue8, dwValue12,
    // dwValue4 and dwValue0, so base 100 appears as 108, 112, 104, 100. The literal is split
    // because a \x escape swallows the hex digits that follow it.
    plat::profileGetString("PROCDOC", "B0001", "", text, sizeof text, file.c_str());
    EXPECT_STREQ(text, "440\x05" "108\x04" "441\x05" "112\x04" "442\x05" "104\x04" "443\x05" "100\x04" "444\x05" "done\x04");
    EXPECT_GT(plat::profileGetString("PROCLISTSEARCH", "S0009", "", text, sizeof text, file.c_str()), 0u);
    // With the nodes F-1 and F-2, the folder's own state is keyed by F-3;F-1, while the section
    // for documents inside the folder names all three ids.
    EXPECT_GT(plat::profileGetString("PROCLISTFOLDER", "F-3;F-1", "", text, sizeof text, file.c_str()), 0u);
    EXPECT_GT(plat::profileGetString("PROCSEARCH_S0009", "B0001", "", text, sizeof text, file.c_str()), 0u);
    EXPECT_GT(plat::profileGetString("PROCFOLDER_F-3;F-1;F-2", "B0001", "", text, sizeof text, file.c_str()), 0u);

    // The caller supplies the document id, which selects the key, and the reader fills in the
    // state.
    PublishDocState back{brixomDoc("B0001", "2"), {}};
    ASSERT_EQ(vyxdmobj_PublishCfgReadDocUpdate(&back, file.c_str()), S_OK);
    expectState(back.state, 100, "done");
    ASSERT_EQ(vyxdmobj_PublishCfgReadSearchDocUpdate(&back, &search, file.c_str()), S_OK);
    expectState(back.state, 400, "found");
    ASSERT_EQ(vyxdmobj_PublishCfgReadFolderDocUpdate(&back, &folder->folder, &folder->link, file.c_str()), S_OK);
    expectState(back.state, 500, "in folder");
    PublishDocState searchBack{search.document, {}};
    ASSERT_EQ(vyxdmobj_PublishCfgReadSearchUpdate(&searchBack, file.c_str()), S_OK);
    expectState(searchBack.state, 200, "searched");
    // Clears the state alone; the folder id and the link must stay, as the read finds its key
    // through them.
    folder->state = {};
    ASSERT_EQ(vyxdmobj_PublishCfgReadFolderUpdate(folder.get(), file.c_str()), S_OK);
    expectState(folder->state, 300, "folder");

    // A missing key leaves the state as it was.
    PublishDocState unknown{brixomDoc("B0404", "1"), state(7, "as it was")};
    // The result is S_OK although nothing was found, so it does not tell a caller whether a state
    // exists.
    ASSERT_EQ(vyxdmobj_PublishCfgReadDocUpdate(&unknown, file.c_str()), S_OK);
    expectState(unknown.state, 7, "as it was");
    EXPECT_EQ(vyxdmobj_PublishCfgReadDocUpdate(nullptr, file.c_str()), E_FAIL);
    // A state file that cannot be written is reported.
    EXPECT_NE(vyxdmobj_PublishCfgWriteDocUpdate(&doc, "/nonexistent-folder/state.ini"), S_OK);
}

// The refresh looks up each entry's state by its id and copies dwValue8 into lValues[4] and
// dwValue12 into lValues[5]. For document B0002 with base 10 that gives 18 and 22.
TEST(PublishStateFile, RefreshCopiesStateValuesIntoTheEntries)
{
    const std::string file = (qantest::freshFolder() / "state.ini").string();
    Cfg c;
    fill(c);
    PublishDocState doc{brixomDoc("B0002", "1"), state(10, "")};
    PublishDocState search{brixomDoc("S0009", "1"), state(20, "")};
    auto folder = std::make_unique<PublishFolderState>();
    std::memset(static_cast<void*>(folder.get()), 0, sizeof *folder);
    // Copies the leading part of the folder entry, up to the state, as raw bytes. This relies on
    // both structures having the same layout there, so a change to one has to be made in the
    // other.
    std::memcpy(static_cast<void*>(folder.get()), &c.item<PublishFolderEntry>(c->folders, 0),
                offsetof(PublishFolderState, state));
    folder->state = state(30, "");
    ASSERT_EQ(vyxdmobj_PublishCfgWriteDocUpdate(&doc, file.c_str()), S_OK);
    ASSERT_EQ(vyxdmobj_PublishCfgWriteSearchUpdate(&search, file.c_str()), S_OK);
    ASSERT_EQ(vyxdmobj_PublishCfgWriteFolderUpdate(folder.get(), file.c_str()), S_OK);
    // Document B0001 has no state in the file. Its old value must become zero, unlike in the
    // single read, which leaves a state without a key untouched.
    c.item<PublishDocEntry>(c->documents, 0).settings.lValues[4] = 99;
    ASSERT_EQ(vyxdmobj_PublishCfgReadDocUpdateList(c.cfg.get(), file.c_str()), S_OK);
    EXPECT_EQ(c.item<PublishDocEntry>(c->documents, 0).settings.lValues[4], 0) << "no state: zeros";
    EXPECT_EQ(c.item<PublishDocEntry>(c->documents, 1).settings.lValues[4], 18);
    EXPECT_EQ(c.item<PublishDocEntry>(c->documents, 1).settings.lValues[5], 22);
    EXPECT_EQ(c.item<PublishDocEntry>(c->searches, 0).settings.lValues[4], 28);
    EXPECT_EQ(c.item<PublishFolderEntry>(c->folders, 0).settings.lValues[4], 38);
}

// Seeded mutations of a state file's text and of a packed configuration: the
// readers stay inside what they hold.
TEST(PublishFiles, ReadersSurviveSeededMutations)
{
    const fs::path folder = qantest::freshFolder();
    Cfg written;
    fill(written);
    char path[261] = {};
    std::strcpy(path, (folder / "sound").string().c_str());
    ASSERT_EQ(vyxdmobj_PublishCfgWriteToFile(path, nullptr, nullptr, written.cfg.get(), 0, 1), S_OK);
    std::ifstream in(path, std::ios::binary);
    const std::string sound((std::istreambuf_iterator<char>(in)), {});
    const std::string stateFile = (folder / "state.ini").string();
    PublishDocState doc{brixomDoc("B0001", "2"), state(100, "done")};
    ASSERT_EQ(vyxdmobj_PublishCfgWriteDocUpdate(&doc, stateFile.c_str()), S_OK);
    std::ifstream stateIn(stateFile, std::ios::binary);
    const std::string soundState((std::istreambuf_iterator<char>(stateIn)), {});

    // A fixed seed repeats the same mutations on each run, so a failing round can be reproduced.
    std::mt19937 random(4402);
    for (int round = 0; round < 200; ++round) {
        // Odd rounds damage the packed configuration, even rounds the state text.
        std::string bytes = round % 2 ? sound : soundState;
        for (int k = 1 + static_cast<int>(random() % 4); k > 0; --k) {
            const std::size_t at = random() % bytes.size();
            // About one step in five cuts the text, but to no less than one byte, because the next
            // step takes a remainder by its size. The others overwrite one byte, about a third of
            // the time with a separator, a line break or a digit that the readers act on.
            if (random() % 5 == 0)
                bytes.resize(std::max<std::size_t>(at, 1));
            else
                bytes[at] = static_cast<char>(random() % 3 == 0 ? "\x04\x05=\n0"[random() % 5] : random());
        }
        if (round % 2) {
            const fs::path mutated = folder / "m.Vpl";
            // The temporary stream is destroyed at the end of the statement, which flushes and
            // closes the file before the reader opens it.
            std::ofstream(mutated, std::ios::binary) << bytes;
            std::strcpy(path, mutated.string().c_str());
            Cfg read;
            // The result is ignored, since a damaged archive may be read or refused; the call just
            // has to return.
            vyxdmobj_PublishCfgReadFromFile(read.cfg.get(), path);
        } else {
            std::ofstream(stateFile, std::ios::binary) << bytes;
            PublishDocState back{doc.document, {}};
            // A damaged state file must still give S_OK, as a key that can't be found is no error,
            // and the text must end inside its field.
            ASSERT_EQ(vyxdmobj_PublishCfgReadDocUpdate(&back, stateFile.c_str()), S_OK);
            ASSERT_LT(std::strlen(back.state.achText), sizeof back.state.achText);
        }
    }
}

// The fuzzer's seeds and finds of configuration and state files
// (tests/fuzz/publish_input.h aborts on a wrong answer).
TEST(PublishFiles, EverySeedIsReadOrRefused)
{
    const fs::path folder = qantest::freshFolder("publish");
    int seeds = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(QAN_OBJECTS_TEST_DATA) / "publish-seeds")) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        publishfuzz::readFile(folder, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    // Keeps the test from passing on an empty seed folder.
    EXPECT_GE(seeds, 2);
}

} // namespace
