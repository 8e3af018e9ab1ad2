// library/cadf/tests/references_test.cpp — reference attachments and raster
// references of design files made here: listed, attached, renamed, detached.

#include "library/cadf/tests/designfixture.h"
#include "library/cadf/tests/entryfixture.h"
#include "library/cadf/vyxreff.h"

#include "core/objects/lists/typedlists.h"
#include "core/util/msg/dmmsg.h"
#include "platform/window.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace cadftest;

namespace {

std::filesystem::path referencesFixture(const std::string& name, const Bytes& bytes)
{
    auto path = qantest::freshFolder() / name;
    writeFile(path, bytes);
    return path;
}

// A design file entry listed with its references.
struct Listed : Entry {
    explicit Listed(const std::filesystem::path& path) : Entry(path)
    {
        result = vyxcadf_ustnExtractReferenceFileList(entry.get(), entry.get());
    }
    HRESULT result;
};

Bytes elementAt(const Bytes& file, DWORD offset)
{
    const DWORD length = cadf::elementBytes(cadf::wordsToFollow(file.data() + offset));
    return Bytes(file.begin() + offset, file.begin() + offset + length);
}

std::string fileNameOf(const Bytes& e)
{
    if (cadf::elementType(e.data()) == cadf::kTypeReferenceAttachment)
        return std::string(reinterpret_cast<const char*>(e.data() + cadf::kRasterFile));
    return std::string(reinterpret_cast<const char*>(e.data() + cadf::kRefFile), cadf::word(e.data() + cadf::kRefFileCount));
}

} // namespace

TEST(ReferenceList, ListsLiveAttachmentsAndRasterReferencesWithTheirOffsets) {
    const std::vector<Bytes> elements = {
        line(false, {0, 0, 0}, {10, 10, 0}),
        attachment("C:\\plans\\One.dgn", 1, "one", "the first"),
        attachment("two.dgn", 2),
        deleted(attachment("gone.dgn", 3)),
        attachment("four.dgn", 4, "", "", cadf::kTypeReferenceFileAlt, cadf::kLevelReferenceFileAlt),
        raster("Photo.TIF", 0, "logical", "a photo"),
        raster("skip.tif", 1),
    };
    const Bytes file = designFile(false, elements);
    const auto path = referencesFixture("master.dgn", file);
    Listed listed(path);
    ASSERT_EQ(listed.result, S_OK);
    EXPECT_EQ(listed.entry->endOfDesign, file.size() - 2);

    struct Expected { const char* fullPath; const char* name; int number; const char* logical; const char* description; std::size_t element; };
    const Expected expected[] = {
        {"C:\\plans\\One.dgn", "One.dgn", 1, "one", "the first", 1},
        {"two.dgn", "two.dgn", 2, "", "", 2},
        {"four.dgn", "four.dgn", 4, "", "", 4},
        {"Photo.TIF", "", 0, "logical", "a photo", 5},
    };
    ASSERT_EQ(listed.count(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const ExternalFileEntry& c = listed.child(i);
        const Expected& x = expected[i];
        EXPECT_STREQ(c.fullPath, x.fullPath) << i;
        EXPECT_STREQ(c.fileName, x.name) << i;
        EXPECT_EQ(c.referenceNumber, x.number) << i;
        EXPECT_STREQ(c.logicalName, x.logical) << i;
        EXPECT_STREQ(c.description, x.description) << i;
        DWORD offset = 1536;
        for (std::size_t k = 0; k < x.element; ++k)
            offset += static_cast<DWORD>(elements[k].size());
        EXPECT_EQ(c.attachmentOffset, offset) << i;
    }

    // Numbers 1, 2 and 4 are taken: a new attachment gets 3.
    const auto reference = referencesFixture("ref.dgn", designFile(false, {}));
    std::uint8_t e[cadf::kElementBufferBytes];
    ASSERT_EQ(vyxcadf_ustnRefFileElmInit(e, listed.entry.get(), reference.c_str()), S_OK);
    EXPECT_EQ(e[cadf::kRefFileNumber], 3);

    // With every number of 1..255 taken there is none left.
    auto full = std::make_unique<ExternalFileEntry>();
    std::memset(static_cast<void*>(full.get()), 0, sizeof *full);
    std::strcpy(full->fullPath, path.c_str());
    for (int n = 1; n <= 255; ++n) {
        auto child = std::make_unique<ExternalFileEntry>();
        std::memset(static_cast<void*>(child.get()), 0, sizeof *child);
        child->referenceNumber = static_cast<WORD>(n);
        ASSERT_EQ(vyxdmobj_ExternalFileListAddObject(&full->children, child.get()), S_OK);
    }
    EXPECT_EQ(vyxcadf_ustnRefFileElmInit(e, full.get(), reference.c_str()), E_FAIL);
    vyxdmobj_ExternalFileListFree(&full->children);
}

TEST(ReferenceAttach, AttachesAsTheFormatSaysAndDetachesAgain) {
    for (bool master3d : {false, true}) {
        const std::string what = master3d ? "3-D master" : "2-D master";
        const auto folder = qantest::freshFolder();
        const auto master = folder / "master.dgn";
        writeFile(master, designFile(master3d, {line(master3d, {0, 0, 0}, {5, 5, 5})}));
        std::filesystem::create_directory(folder / "Sub");
        const auto reference = folder / "Sub" / "Ref.DGN";
        writeFile(reference, designFile(false, {}));
        const DWORD before = static_cast<DWORD>(readFile(master).size() - 2);

        ASSERT_EQ(vyxcadf_reffAttach(master.c_str(), reference.c_str()), S_OK) << what;
        const Bytes attached = readFile(master);
        const Bytes e = elementAt(attached, before);
        ASSERT_EQ(e.size(), 534u) << what;
        EXPECT_EQ(cadf::word(e.data()), 0x0509) << what;
        EXPECT_EQ(cadf::word(e.data() + cadf::kAttributeIndex), 251) << what;
        EXPECT_EQ(fileNameOf(e), "ref.dgn") << what;
        EXPECT_EQ(e[cadf::kRefFileNumber], 1) << what;
        EXPECT_EQ(cadf::word(e.data() + cadf::kRefFlags), master3d ? 0x8076 : 0x0076) << what;
        EXPECT_EQ(cadf::word(e.data() + cadf::kRefViews), 0xB2FC) << what;
        EXPECT_EQ(cadf::word(e.data() + cadf::kRefViews + 4), 0xB27C) << what;
        EXPECT_EQ(cadf::scanValue(e.data() + cadf::kRange), INT32_MIN) << what;
        EXPECT_EQ(cadf::scanValue(e.data() + cadf::kRange + 12), INT32_MAX) << what;
        double transform[9];
        std::memcpy(transform, e.data() + cadf::kRefTransform, sizeof transform);
        ASSERT_EQ(vyxcadf_convertTransform(transform, master3d), S_OK);
        const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, master3d ? 1.0 : 0.0};
        EXPECT_EQ(std::vector<double>(transform, transform + 9), std::vector<double>(identity, identity + 9)) << what;
        EXPECT_EQ(cadf::word(e.data() + cadf::kRefScale), 0x4080) << what;   // 1.0 as a VAX double
        EXPECT_EQ(cadf::swappedLong(e.data() + cadf::kRefClipLimit), 0x7FFFFFFF) << what;
        EXPECT_EQ(cadf::word(e.data() + cadf::kRefClipCount), 5) << what;
        EXPECT_EQ(cadf::swappedLong(e.data() + cadf::kRefClipVertices + 8), 0x7FFFFFFF) << what;
        EXPECT_EQ(cadf::swappedLong(e.data() + cadf::kRefClipVertices + 12), static_cast<std::int32_t>(0x80000001u)) << what;

        // A name that differs only in case is attached already.
        EXPECT_EQ(vyxcadf_reffAttach(master.c_str(), (folder / "REF.dgn").c_str()), E_FAIL) << what;

        ASSERT_EQ(vyxcadf_reffDetach(master.c_str(), "C:\\elsewhere\\ref.dgn"), S_OK) << what;
        const Bytes detached = readFile(master);
        EXPECT_EQ(detached.size(), attached.size()) << what;
        EXPECT_TRUE(cadf::isDeleted(detached.data() + before)) << what;
        EXPECT_EQ(Listed(master).count(), 0u) << what;
        EXPECT_EQ(vyxcadf_reffDetach(master.c_str(), "nothing.dgn"), S_OK) << what;
        EXPECT_EQ(readFile(master), detached) << what;
    }
}

TEST(ReferenceAttach, DetachNeverDeletesAtOffsetZeroAndOthersAreRefused) {
    const auto master = referencesFixture("master.dgn", designFile(false, {line(false, {0, 0, 0}, {1, 1, 0})}));
    const Bytes original = readFile(master);
    auto entry = std::make_unique<ExternalFileEntry>();
    std::memset(static_cast<void*>(entry.get()), 0, sizeof *entry);
    std::strcpy(entry->fullPath, master.c_str());
    auto unplaced = std::make_unique<ExternalFileEntry>();
    std::memset(static_cast<void*>(unplaced.get()), 0, sizeof *unplaced);
    std::strcpy(unplaced->fileName, "a.dgn");   // listed without an element offset
    ASSERT_EQ(vyxdmobj_ExternalFileListAddObject(&entry->children, unplaced.get()), S_OK);
    EXPECT_EQ(vyxcadf_ustnRefFileDetach(entry.get(), "a.dgn"), E_FAIL);
    EXPECT_EQ(readFile(master), original);
    // Attaching needs the end of design that a listing fills.
    EXPECT_EQ(vyxcadf_ustnRefFileAttach(entry.get(), master.c_str()), E_FAIL);
    vyxdmobj_ExternalFileListFree(&entry->children);

    const auto cell = referencesFixture("lib.cel", [] { Bytes b = designFile(false, {}); b[0] = 0x08; b[1] = 0x05; return b; }());
    const auto text = referencesFixture("notes.txt", Bytes{'h', 'e', 'l', 'l', 'o', '!', '!'});
    EXPECT_EQ(vyxcadf_reffAttach(cell.c_str(), master.c_str()), VYXCADF_E_NOTCADFILE);
    EXPECT_EQ(vyxcadf_reffDetach(text.c_str(), master.c_str()), VYXCADF_E_NOTCADFILE);
}

TEST(ReferenceRename, RenamesOrStripsThePathOfAnAttachment) {
    struct Case { std::string stored; const char* newName; std::string expected; bool rasterElement; } cases[] = {
        {"C:\\plans\\old.dgn", "new.dgn", "C:\\plans\\new.dgn", false},
        {"C:\\plans\\old.dgn", nullptr, "old.dgn", false},
        {"D:old.dgn", nullptr, "old.dgn", false},
        {"/srv/a/b/old.dgn", "n.dgn", "/srv/a/b/n.dgn", false},
        {"old.dgn", "new.dgn", "new.dgn", false},
        {"old.dgn", nullptr, "old.dgn", false},
        {"C:\\img\\photo.tif", nullptr, "photo.tif", true},
        {"C:\\img\\photo.tif", "pic.tif", "C:\\img\\pic.tif", true},
        {"x\\" + std::string(60, 'p'), "a-new-name-much-longer-than-before.dgn", ("x\\a-new-name-much-longer-than-before.dgn"), false},
        {std::string(55, 'q') + "\\o.dgn", "0123456789abc.dgn", (std::string(55, 'q') + "\\0123456789abc.dgn").substr(0, 65), false},
    };
    for (const Case& c : cases) {
        const Bytes e = c.rasterElement ? raster(c.stored) : attachment(c.stored);
        const auto path = referencesFixture("m.dgn", designFile(false, {e}));
        DWORD offset = 1536, end = static_cast<DWORD>(1536 + e.size());
        const HRESULT hr = c.newName ? vyxcadf_ustnRefFileRename(path.c_str(), &offset, &end, c.newName)
                                     : vyxcadf_ustnRefFileClearFullPath(path.c_str(), &offset, &end);
        ASSERT_EQ(hr, S_OK) << c.stored;
        EXPECT_EQ(offset, 1536u) << c.stored;
        EXPECT_EQ(fileNameOf(elementAt(readFile(path), 1536)), c.expected) << c.stored;
    }
    // Other elements are left as they are.
    const auto path = referencesFixture("m.dgn", designFile(false, {line(false, {0, 0, 0}, {3, 3, 0})}));
    const Bytes before = readFile(path);
    DWORD offset = 1536, end = static_cast<DWORD>(before.size() - 2);
    EXPECT_EQ(vyxcadf_ustnRefFileRename(path.c_str(), &offset, &end, "x.dgn"), S_OK);
    EXPECT_EQ(readFile(path), before);
}

TEST(RasterReference, FoundByNameAndRepointed) {
    const std::vector<Bytes> elements = {raster("first.tif"), deleted(raster("gone.tif")), raster("Second.TIF")};
    const auto path = referencesFixture("m.dgn", designFile(false, elements));
    const DWORD second = static_cast<DWORD>(1536 + elements[0].size() + elements[1].size());
    DWORD offset = 0, end = 0;
    ASSERT_EQ(vyxcadf_ustnRastRefFindFirst(&offset, &end, "second.tif", path.c_str()), S_OK);
    EXPECT_EQ(offset, second);
    EXPECT_EQ(end, readFile(path).size() - 2);
    ASSERT_EQ(vyxcadf_ustnRastRefFindFirst(&offset, &end, nullptr, path.c_str()), S_OK);
    EXPECT_EQ(offset, 1536u);
    EXPECT_EQ(vyxcadf_ustnRastRefFindFirst(&offset, &end, "gone.tif", path.c_str()), E_FAIL);

    // The exported raster attach re-points the first raster reference.
    ASSERT_EQ(vyxcadf_reffRasterAttach(path.c_str(), "C:\\images\\New Photo.TIF"), S_OK);
    const Bytes changed = readFile(path);
    EXPECT_EQ(fileNameOf(elementAt(changed, 1536)), "new photo.tif");
    EXPECT_EQ(fileNameOf(elementAt(changed, second)), "Second.TIF");
}

TEST(ReferenceList, LargeFilesAdvanceAnOpenStatusWindowOncePerChunk) {
    qantest::UiScript ui;
    class Parent : public plat::Window {
    public:
        Parent() { create(); show(true); }
    } parent;
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(4);
    const auto progressMark = [&] {
        const HWND live = ui.liveWindow(VYXDMMSG_IDD_STATUS);
        return live ? ui.driver(live)->text(VYXDMMSG_IDC_STATUS_PROGRESS) : std::string("(no window)");
    };
    // A design file of exactly size bytes: one long line element and padding after the mark.
    const auto sized = [](std::size_t size) {
        Bytes file = designFile(false, {line(false, {0, 0, 0}, {1, 1, 0})});
        file.resize(size, 0);
        return referencesFixture("big.dgn", file);
    };
    for (std::size_t size : {std::size_t{100000}, std::size_t{99999}}) {
        LONG opened = 0;
        vyxdmmsg_dialogsStatusMsgDisplay(parent.handle(), &opened, {}, kVyxStatusSetText, 0, 0);
        ASSERT_EQ(opened, 1);
        vyxdmmsg_dialogsStatusMsgDisplay(parent.handle(), &opened, {}, kVyxStatusProgress, 0, 0);
        const std::string before = progressMark();
        const auto path = sized(size);
        EXPECT_EQ(Listed(path).result, S_OK);
        EXPECT_EQ(progressMark() != before, size >= 100000) << size;
        EXPECT_NE(progressMark(), "(no window)") << "the listing leaves the caller's window open";
        vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, {}, kVyxStatusClose, 0, 0);
    }
    // Without a window nothing shows.
    EXPECT_EQ(Listed(sized(100000)).result, S_OK);
    EXPECT_EQ(progressMark(), "(no window)");
}
