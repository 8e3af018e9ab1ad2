// Document tracking records.

#include "core/objects/files/tracking.h"
#include "core/objects/tests/fuzz/tracking_input.h"

#include "platform/module.h"
#include "platform/process.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path trackFolder() { return fs::path(plat::dataHome()) / "zevozizi" / "doctrack"; }

// Every test starts with an empty tracking folder.
class Tracking : public ::testing::Test {
protected:
    // Only the records are cleared. The folder itself is gone afterwards, so a test must add a
    // record or create the folder before it calls recordNames, whose directory_iterator throws on
    // a missing folder.
    void SetUp() override { fs::remove_all(trackFolder()); }
    fs::path local = qantest::freshFolder("local");

    // Creates the file with its parent folders, which ofstream would not make, and returns the
    // full path to use as file spec. The content matters where a test checks the recorded size:
    // "12345" is expected back as 5, "mm" as 2.
    std::string file(const std::string& relative, const std::string& content = "x")
    {
        const fs::path p = local / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
};

// Version and draft are joined with a dot, so "3" and "2" are passed as "3.2". The tests read them
// back as two separate fields, achVersion and achDraft.
DocId velcorDoc(const char* id, const char* version, const char* draft)
{
    DocId doc{};
    vyxdmobj_DocIdSetIdAndVersion(&doc, vyxLibTypeVelcorDoc, id, (std::string(version) + "." + draft).c_str());
    return doc;
}

// Here the version is passed as it is, with no draft part.
DocId trackedBrixomDoc(const char* id, const char* version)
{
    DocId doc{};
    vyxdmobj_DocIdSetIdAndVersion(&doc, vyxLibTypeBrixomDS, id, version);
    return doc;
}

// The names come back as a set, so the order in which the folder lists its files does not matter
// when they are compared.
std::set<std::string> recordNames()
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(trackFolder()))
        names.insert(e.path().filename().string());
    return names;
}

// The buffer starts as "unchanged", so a call that reports success without writing a value is
// noticed. A name the record does not have gives S_OK and an empty text, not a failure.
std::string value(const char* name, const std::string& spec)
{
    char text[300] = "unchanged";
    EXPECT_EQ(vyxtracking_objectGetValueByFileSpec(text, sizeof text, name, spec.c_str()), S_OK) << name;
    return text;
}

TEST_F(Tracking, SameNamesFromTwoFoldersGetTwoRecords)
{
    const std::string a = file("a/plan.dwg", "12345"), b = file("b/plan.dwg"), plain = file("c/plan");
    const DocId doc = velcorDoc("DOC-1", "3", "2");
    ASSERT_EQ(vyxtracking_objectAdd(a.c_str(), "Plan A", &doc, "Library", 11), S_OK);
    ASSERT_EQ(vyxtracking_objectAdd(b.c_str(), nullptr, &doc, "Library", 11), S_OK);
    ASSERT_EQ(vyxtracking_objectAdd(plain.c_str(), nullptr, &doc, "Library", 11), S_OK);
    // The record name is the file name with its dot turned into an underscore, followed by a
    // number that goes up when the name is taken: the two plan.dwg files get .0 and .1. "plan" has
    // no extension and so starts its own row at plan.0.
    EXPECT_EQ(recordNames(), (std::set<std::string>{"plan_dwg.0", "plan_dwg.1", "plan.0"}));

    // The file form: names and values each ended by a zero, nothing else.
    std::ifstream in(trackFolder() / "plan_dwg.0", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The file spec is stored with backslashes, so the expected text is converted before it is
    // compared with the raw bytes.
    std::string spec = a;
    std::replace(spec.begin(), spec.end(), '/', '\\');
    // The length 12 keeps the zero after the 11 letters of the name, which would otherwise end the
    // string. Searching backwards from position 0 can match only at the start, so this is a prefix
    // test.
    EXPECT_EQ(bytes.rfind(std::string("VYXFileSpec\0", 12) + spec + '\0' + "VYXLibraryType\0Velcor.Doc\0", 0), 0u);

    char title[100] = {}, library[100] = {};
    DocId back{};
    LONG size = 0, date = 0, operation = 0;
    ASSERT_EQ(vyxtracking_objectGetDataByFileSpec(title, sizeof title, &back, library, sizeof library, &size, &date,
                                                  &operation, a.c_str()),
              S_OK);
    EXPECT_STREQ(title, "Plan A");
    EXPECT_STREQ(library, "Library");
    EXPECT_EQ(size, 5);
    EXPECT_GT(date, 0);
    EXPECT_EQ(operation, 11);
    EXPECT_EQ(back.lLibType, vyxLibTypeVelcorDoc);
    EXPECT_STREQ(back.id.velcor.achDocId, "DOC-1");
    EXPECT_STREQ(back.id.velcor.achVersion, "3");
    EXPECT_STREQ(back.id.velcor.achDraft, "2");
    // This record was added with a null title, which reads back as an empty text.
    EXPECT_EQ(value("VYXTitle", b), "");
    EXPECT_EQ(value("VYXId", b), "DOC-1");
}

TEST_F(Tracking, OperationsAccumulateAndTheFirstIsCompared)
{
    const std::string a = file("plan.dwg");
    const DocId doc = trackedBrixomDoc("B0001", "2");
    ASSERT_EQ(vyxtracking_objectAdd(a.c_str(), nullptr, &doc, "Library", 11), S_OK);
    // Adding the same file and document again extends the existing record with the new operation
    // instead of making a second one.
    ASSERT_EQ(vyxtracking_objectAdd(a.c_str(), nullptr, &doc, "Library", 13), S_OK);
    EXPECT_EQ(recordNames().size(), 1u);
    // The operations are kept in order with the byte 0x04 between them. The literal is split
    // because the hex escape would otherwise take the digits 1 and 3 as part of itself.
    EXPECT_EQ(value("VYXOperation", a), "11\x04" "13");
    char spec[300] = {};
    LONG operation = 0;
    // Outputs that are not wanted are passed as null, texts with size 0. The history is now 11, 13
    // and only its first entry is compared, so 11 finds the record and 13, asked for next, does
    // not.
    ASSERT_EQ(vyxtracking_objectGetDataByDocId(nullptr, 0, spec, sizeof spec, nullptr, 0, nullptr, nullptr,
                                               &operation, &doc, 11),
              S_OK);
    EXPECT_EQ(operation, 11);
    EXPECT_EQ(vyxtracking_objectGetDataByDocId(nullptr, 0, spec, sizeof spec, nullptr, 0, nullptr, nullptr,
                                               &operation, &doc, 13),
              E_FAIL);
    // Deleting follows the same comparison: 13 finds nothing and leaves the record in place, 11
    // removes it.
    EXPECT_EQ(vyxtracking_objectDeleteByDocId(&doc, 13), E_FAIL);
    EXPECT_EQ(recordNames().size(), 1u);
    EXPECT_EQ(vyxtracking_objectDeleteByDocId(&doc, 11), S_OK);
    EXPECT_TRUE(recordNames().empty());
    // A file without a record gives E_FAIL, while an empty file spec, or a document id that is all
    // zero as below, gives E_INVALIDARG.
    EXPECT_EQ(vyxtracking_objectDeleteByFileSpec(a.c_str()), E_FAIL);
    EXPECT_EQ(vyxtracking_objectDeleteByFileSpec(""), E_INVALIDARG);
    DocId none{};
    EXPECT_EQ(vyxtracking_objectDeleteByDocId(&none, 0), E_INVALIDARG);
    // An empty library name is refused even though the file and the document are valid.
    EXPECT_EQ(vyxtracking_objectAdd(a.c_str(), nullptr, &doc, "", 11), E_FAIL);
}

// A record changed is written back where it was read, even when the change
// is its first operation (or a history that was no number is extended): a
// lookup by the operation it then has once wrote it a second time beside
// itself, and deleting one left the other.
TEST_F(Tracking, AChangedRecordStaysOneRecord)
{
    const std::string a = file("plan.dwg");
    const DocId doc = trackedBrixomDoc("B0001", "2");
    ASSERT_EQ(vyxtracking_objectAdd(a.c_str(), nullptr, &doc, "Library", 11), S_OK);
    // Setting the value replaces the history rather than extending it, so the record no longer
    // starts with 11 and must still be written back to plan_dwg.0.
    ASSERT_EQ(vyxtracking_objectSetValueByFileSpec("42", "VYXOperation", a.c_str()), S_OK);
    EXPECT_EQ(recordNames(), (std::set<std::string>{"plan_dwg.0"}));
    // With the history emptied, the next add supplies its first operation. The value is then plain
    // "13", with no separator in front.
    ASSERT_EQ(vyxtracking_objectSetValueByFileSpec("", "VYXOperation", a.c_str()), S_OK);
    ASSERT_EQ(vyxtracking_objectAdd(a.c_str(), nullptr, &doc, "Library", 13), S_OK);
    // Only the two file specs are given here. The markup goes into the parent's record, so no
    // record of its own appears.
    ASSERT_EQ(vyxtracking_markupAddByParentFileSpec(file("mark.rdl").c_str(), nullptr, nullptr, nullptr, nullptr,
                                                    a.c_str()),
              S_OK);
    EXPECT_EQ(recordNames(), (std::set<std::string>{"plan_dwg.0"}));
    EXPECT_EQ(value("VYXOperation", a), "13");
    // One delete has to empty the folder; a duplicate of the record would remain and show in the
    // next check.
    EXPECT_EQ(vyxtracking_objectDeleteByFileSpec(a.c_str()), S_OK);
    EXPECT_TRUE(recordNames().empty());
}

TEST_F(Tracking, SetAndGetValues)
{
    const std::string a = file("plan.dwg");
    const DocId doc = trackedBrixomDoc("B0001", "2");
    ASSERT_EQ(vyxtracking_objectAdd(a.c_str(), nullptr, &doc, "Library", 11), S_OK);
    // Blanks at both ends of the value are dropped, and the lookup below finds the name "Custom"
    // as "custom", so case does not matter.
    ASSERT_EQ(vyxtracking_objectSetValueByFileSpec("  mine  ", "Custom", a.c_str()), S_OK);
    EXPECT_EQ(value("custom", a), "mine");
    EXPECT_EQ(value("Absent", a), "");
    EXPECT_EQ(vyxtracking_objectSetValueByFileSpec(nullptr, "Custom", a.c_str()), E_FAIL);
    // Eight bytes are exactly enough for "Library" and its zero, so this also tests a text that
    // just fits. The operation 0 finds the record although its history starts with 11.
    char text[8] = {};
    EXPECT_EQ(vyxtracking_objectGetValueByDocId(text, sizeof text, "VYXLibraryName", &doc, 0), S_OK);
    EXPECT_STREQ(text, "Library");
    // A file without a record is a failure, unlike the missing name in an existing record above.
    EXPECT_EQ(vyxtracking_objectGetValueByFileSpec(text, sizeof text, "VYXId", file("other.dwg").c_str()), E_FAIL);
}

TEST_F(Tracking, FortyMarkupSlots)
{
    const std::string parent = file("plan.dwg");
    const DocId doc = velcorDoc("DOC-1", "3", "2");
    ASSERT_EQ(vyxtracking_objectAdd(parent.c_str(), nullptr, &doc, "Library", 11), S_OK);
    const DocId markup = velcorDoc("MK-1", "1", "0");
    // Fills the slots in order, so markup number i lies in slot i. The checks below rely on that
    // for slot 3 and for markup7.rdl.
    for (int i = 0; i < kTrackingMarkupSlots; ++i) {
        const std::string m = file("markup" + std::to_string(i) + ".rdl", "mm");
        ASSERT_EQ(vyxtracking_markupAddByParentFileSpec(m.c_str(), "Red", &markup, &doc, "ann", parent.c_str()), S_OK) << i;
    }
    const std::string extra = file("extra.rdl");
    // With the slots all taken a further markup is refused. Emptying the file spec of slot 3 is
    // enough to free it, and the next add uses that slot.
    EXPECT_EQ(vyxtracking_markupAddByParentFileSpec(extra.c_str(), nullptr, &markup, &doc, nullptr, parent.c_str()), E_FAIL);
    ASSERT_EQ(vyxtracking_objectSetValueByFileSpec("", "VYXMarkupFileSpec_3", parent.c_str()), S_OK);
    ASSERT_EQ(vyxtracking_markupAddByParentFileSpec(extra.c_str(), nullptr, &markup, &doc, nullptr, parent.c_str()), S_OK);

    char path[300] = {}, title[50] = {}, author[50] = {};
    DocId markupBack{}, parentBack{};
    parentBack.lLibType = vyxLibTypeVelcorDoc;
    LONG size = 0, date = 0;
    ASSERT_EQ(vyxtracking_markupGetByParentFileSpecAndSlotNum(path, sizeof path, title, sizeof title, &markupBack,
                                                              &parentBack, author, sizeof author, &size, &date,
                                                              parent.c_str(), 3),
              S_OK);
    EXPECT_EQ(std::string(path), extra);
    // The markup is found by its file name alone, without regard to case: "/elsewhere/MARKUP7.RDL"
    // matches markup7.rdl in another folder.
    ASSERT_EQ(vyxtracking_markupGetByParentFileSpecAndMarkupFileName(title, sizeof title, &markupBack, &parentBack,
                                                                     author, sizeof author, &size, &date,
                                                                     parent.c_str(), "/elsewhere/MARKUP7.RDL"),
              S_OK);
    EXPECT_STREQ(title, "Red");
    EXPECT_STREQ(author, "ann");
    EXPECT_EQ(size, 2);
    EXPECT_STREQ(markupBack.id.velcor.achDocId, "MK-1");
    EXPECT_STREQ(parentBack.id.velcor.achVersion, "3");
    EXPECT_STREQ(parentBack.id.velcor.achDraft, "2");
    EXPECT_EQ(vyxtracking_markupGetByParentFileSpecAndMarkupFileName(title, sizeof title, nullptr, nullptr, nullptr, 0,
                                                                     nullptr, nullptr, parent.c_str(), "none.rdl"),
              E_FAIL);
    // Slots count from 0, so 39 is the last and 40 is already out of range.
    EXPECT_EQ(vyxtracking_markupGetByParentFileSpecAndSlotNum(path, sizeof path, nullptr, 0, nullptr, nullptr, nullptr,
                                                              0, nullptr, nullptr, parent.c_str(), 40),
              E_FAIL);
}

TEST_F(Tracking, CompoundDocumentTreeRecordsDownloadedFilesAndMarkups)
{
    // Builds a node of the tree from zeroed memory, so fields not set here are 0 and the list of
    // children starts empty. The relation is 0 for the root, 1 for the child document and 3 for
    // the markup.
    auto make = [](LONG relation, LONG flag, const std::string& path, const DocId& id) {
        auto node = std::make_unique<CpDoc>();
        std::memset(static_cast<void*>(node.get()), 0, sizeof(CpDoc));
        node->lCommandId = relation;
        node->lOperation = flag;
        std::strncpy(reinterpret_cast<char*>(node->processText), path.c_str(), 260);
        node->child = id;
        return node;
    };
    const DocId rootId = trackedBrixomDoc("B0001", "1"), childId = trackedBrixomDoc("B0002", "1"), markId = trackedBrixomDoc("B0003", "1");
    auto root = make(0, 1, file("root.dwg"), rootId);
    // The title is placed at byte 597 of the node, and the check of VYXTitle below shows that it
    // is taken from there.
    std::strcpy(reinterpret_cast<char*>(root.get()) + 597, "Root title");
    auto child = make(1, 1, file("part.dwg"), childId);
    auto markup = make(3, 2, file("root.rdl"), markId);
    ASSERT_EQ(vyxutil_utlVyxListAdd(&root->children, child.get(), sizeof(CpDoc)), S_OK);
    ASSERT_EQ(vyxutil_utlVyxListAdd(&root->children, markup.get(), sizeof(CpDoc)), S_OK);
    EXPECT_EQ(vyxtracking_cpdocCreateTrackingObjects(root.get(), 11, "Library"), S_OK);
    // Three nodes give two records: the markup gets none of its own but fills slot 0 of the root,
    // the node it hangs under.
    EXPECT_EQ(recordNames(), (std::set<std::string>{"root_dwg.0", "part_dwg.0"}));
    EXPECT_EQ(value("VYXTitle", (local / "root.dwg").string()), "Root title");
    EXPECT_EQ(value("VYXMarkupId_0", (local / "root.dwg").string()), "B0003");
    // The array that the list calls set up is released by hand, while root is still there to reach
    // it.
    vyxutil_utlMemFree(&root->children.pArray);
}

TEST_F(Tracking, RecordsWrittenByTwoProcessesAtOnceAllSurvive)
{
    constexpr int kEach = 40;
    plat::Process helper;
    ASSERT_EQ(helper.start({QAN_OBJECTS_TEST_HELPER, "track", local.string(), std::to_string(kEach), "h"}), 0u);
    // Record for as long as the helper does, so that the two really overlap.
    DocId doc = trackedBrixomDoc("B0001", "1");
    int mine = 0;
    // The increment stands in the loop header, so mine ends as the number of records added here,
    // and the checks below can count from 0 up to it.
    for (bool helperDone = false; !helperDone || mine < kEach; ++mine) {
        helperDone = helperDone || helper.wait(0);
        // Each path has its own folder but the same file name, so both processes compete for the
        // numbers of plan_dwg. The file is not created here; adding a record succeeds without it.
        const std::string path = (local / ("m" + std::to_string(mine)) / "plan.dwg").string();
        ASSERT_EQ(vyxtracking_objectAdd(path.c_str(), nullptr, &doc, "Library", 11), S_OK);
        ASSERT_LT(mine, 2000) << "the helper does not end";
    }
    ASSERT_EQ(helper.exitCode(), 0u);
    // If both processes took the same number, one record would overwrite the other and the count
    // would fall short.
    EXPECT_EQ(recordNames().size(), static_cast<std::size_t>(kEach + mine));
    for (auto [tag, count] : {std::pair<const char*, int>{"h", kEach}, {"m", mine}})
        for (int i = 0; i < count; ++i) {
            // The count alone would not show which record was lost, so each path of both writers
            // is looked up again: h0 to h39 and m0 up to mine - 1.
            const std::string path = (local / (tag + std::to_string(i)) / "plan.dwg").string();
            char id[20] = {};
            EXPECT_EQ(vyxtracking_objectGetValueByFileSpec(id, sizeof id, "VYXId", path.c_str()), S_OK) << path;
        }
}

TEST_F(Tracking, DamagedRecordFilesAreReadWithinTheirBytes)
{
    // SetUp removed the folder, and writing the record file directly does not create it.
    fs::create_directories(trackFolder());
    // The fixed seed gives the same damage in each run, so a failing round can be repeated by its
    // number.
    std::mt19937 random(161);
    const std::string sound = std::string("VYXFileSpec\0", 12) + "\\x\\plan.dwg" + '\0' + "VYXId\0B1\0";
    for (int round = 0; round < 200; ++round) {
        std::string bytes = sound;
        // Three places are overwritten, and about one time in four with a zero. Zeros separate
        // names from values, so this shifts the borders between them and not just the letters.
        for (int k = 0; k < 3; ++k)
            bytes[random() % bytes.size()] = static_cast<char>(random() % 4 ? random() : 0);
        // The new length lies between 0 and the full size, both included, so a record may break
        // off inside a name or be empty.
        bytes.resize(random() % (bytes.size() + 1));
        std::ofstream(trackFolder() / "plan_dwg.0", std::ios::binary) << bytes;
        char value[40] = {};
        const HRESULT hr = vyxtracking_objectGetValueByFileSpec(value, sizeof value, "VYXId", "/x/plan.dwg");
        // Damage may or may not reach the parts the lookup needs, so found and not found are both
        // accepted, but no other result.
        ASSERT_TRUE(hr == S_OK || hr == E_FAIL) << round;
        ASSERT_LT(std::strlen(value), sizeof value);
    }
}

// The fuzzer's seeds and finds (tests/fuzz/tracking_input.h aborts on a
// wrong answer).
TEST_F(Tracking, EverySeedIsReadOrRefused)
{
    int seeds = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(QAN_OBJECTS_TEST_DATA) / "tracking-seeds")) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // There is no result to compare here. The file name traced above tells which seed was
        // being read when a check fails.
        trackingfuzz::readRecord(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    // An empty seed folder would otherwise pass without having tested a single record.
    EXPECT_GE(seeds, 6);
}

} // namespace
