// Drag-and-drop item lists and the application-integration operation record.

#include "core/objects/lists/dragdrop.h"
#include "core/objects/tests/fuzz/dropfiles_input.h"

#include "platform/bytearray.h"
#include "platform/dataobject.h"
#include "platform/slot.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

// Clearing the record first leaves zeros in the fields not set here. The copy stops one byte
// before the end of achPath, so that last zero terminates the path; a longer path would be cut
// without notice.
DragDropItem item(const char* path, bool folder)
{
    DragDropItem i{};
    i.dwFlags = kDragDropFromFile;
    i.dwKind = folder ? kDragDropIsFolder : 0;
    std::strncpy(i.achPath, path, sizeof i.achPath - 1);
    return i;
}

TEST(DragDropItems, TheFlatFormIsUncompressedAndReadsBack)
{
    utlVyxList list{};
    for (const auto& [path, folder] : {std::pair{"/a/one.txt", false}, {"/a/sub", true}, {"/a/two.txt", false}}) {
        const DragDropItem i = item(path, folder);
        ASSERT_EQ(vyxdmobj_DragDropItemListAddItem(&list, &i), S_OK);
    }
    plat::Variant v;
    ASSERT_EQ(vyxdmobj_DragDropItemListWriteToVariant(&v, &list), S_OK);
    const auto bytes = plat::bytesOf(&v);
    // The expected 2912 bytes are 8 of head and three items of 968, with nothing between them.
    ASSERT_EQ(bytes.size(), 8u + 3 * 968u) << "the head form and the items, as they stand";
    // Skipping the head (8) and the first item (968) lands on the second item, and 332 is where
    // its path starts. The check ties the flat form to the record layout, so a field moved in
    // front of the path breaks it.
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data()) + 8 + 968 + 332, "/a/sub");

    utlVyxList back{};
    ASSERT_EQ(vyxdmobj_DragDropItemListCreateFromVariant(&back, &v), S_OK);
    ASSERT_EQ(back.dwNumInList, 3u);
    const auto* items = static_cast<const DragDropItem*>(back.pArray.get());
    EXPECT_EQ(items[1].dwKind & kDragDropIsFolder, kDragDropIsFolder);
    EXPECT_EQ(items[2].dwKind & kDragDropIsFolder, 0u);
    EXPECT_STREQ(items[2].achPath, "/a/two.txt");
    vyxdmobj_DragDropItemListFree(&back);

    // Bytes that are not a whole list give nothing.
    struct Case {
        const char* what;
        std::size_t keep;
        DWORD count;
    } cases[] = {{"short of the head", 4, 3}, {"a partial item", 8 + 968 + 100, 1}, {"count beyond the items", 8 + 968, 2}};
    // The cases keep 4, 1076 and 976 of the good bytes. The second holds one whole item and 100
    // stray bytes under a count of 1, so a satisfied count does not excuse leftovers; the third
    // holds one item under a count of 2.
    for (const Case& c : cases) {
        std::vector<BYTE> damaged(bytes.begin(), bytes.begin() + c.keep);
        if (damaged.size() >= 4)
            std::memcpy(damaged.data(), &c.count, 4);
        plat::Variant d = plat::byteArrayVariant(damaged);
        EXPECT_EQ(vyxdmobj_DragDropItemListCreateFromVariant(&back, &d), E_FAIL) << c.what;
        EXPECT_EQ(back.dwNumInList, 0u) << c.what;
    }
    plat::Variant text = plat::Variant::ofText("x");
    EXPECT_EQ(vyxdmobj_DragDropItemListCreateFromVariant(&back, &text), E_INVALIDARG);

    VyxDragDropEvent event{};
    event.item = item("/a/one.txt", false);
    event.items = list;
    // Freeing the event has to clear both parts: the single item, seen by its empty path, and the
    // list, which is the one filled at the top of this test.
    vyxdmobj_VyxDragDropEventFree(&event);
    EXPECT_EQ(event.items.dwNumInList, 0u);
    EXPECT_EQ(event.item.achPath[0], '\0');
}

// A data object offering blocks by clipboard format; it keeps the blocks and
// hands out copies, as the source of a drop does.
class TestDataObject : public plat::IDataObject {
public:
    std::map<UINT, std::vector<BYTE>> formats;
    // Requests in the order they came, refused ones included, since GetData notes the format
    // before it looks it up. It grows until a test clears it.
    std::vector<UINT> asked;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The object lives on a test's stack, so the counts are fixed and Release deletes nothing.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetData(plat::FORMATETC* format, plat::STGMEDIUM* medium) override
    {
        asked.push_back(format->cfFormat);
        EXPECT_EQ(format->dwAspect, plat::DVASPECT_CONTENT);
        EXPECT_EQ(format->lindex, -1);
        EXPECT_EQ(format->tymed, plat::TYMED_HGLOBAL);
        const auto found = formats.find(format->cfFormat);
        if (found == formats.end())
            return plat::DV_E_FORMATETC;
        // Each request gets a new block, because the receiver releases what it is given and the
        // bytes in formats must last for later requests. Empty data skips the lock and the copy,
        // as the vector's pointer may then be null.
        const plat::HGLOBAL block = plat::GlobalAlloc(plat::GMEM_MOVEABLE, found->second.size());
        if (!found->second.empty()) {
            std::memcpy(plat::GlobalLock(block), found->second.data(), found->second.size());
            plat::GlobalUnlock(block);
        }
        *medium = {plat::TYMED_HGLOBAL, block, nullptr};
        return S_OK;
    }
};

std::vector<BYTE> blockBytes(plat::HGLOBAL block)
{
    const auto* bytes = static_cast<const BYTE*>(plat::GlobalLock(block));
    std::vector<BYTE> copy(bytes, bytes + plat::GlobalSize(block));
    plat::GlobalUnlock(block);
    return copy;
}

TEST(DragDropItems, DroppedFilesBecomeItemsWithTheirFolderMarks)
{
    const std::filesystem::path folder = qantest::freshFolder("dropped");
    // The folder has to exist for its path to be marked as one. The two text files are not created
    // here, so a path with nothing behind it must still become an item, without the mark.
    std::filesystem::create_directory(folder / "sub");
    const std::vector<std::string> paths{(folder / "one.txt").string(), (folder / "sub").string(),
                                         (folder / "two.txt").string()};
    TestDataObject data;
    const plat::HGLOBAL drop = plat::makeDropFiles(paths);
    data.formats[plat::CF_HDROP] = blockBytes(drop);
    plat::GlobalFree(drop);

    const UINT suite = plat::RegisterClipboardFormat("QuorlDragDrop");
    utlVyxList list{};
    ASSERT_EQ(vyxdmobj_DragDropItemListCreateFromDropSourceData(&list, &data, suite), S_OK);
    EXPECT_EQ(data.asked, (std::vector<UINT>{suite, plat::CF_HDROP})) << "the suite's format first";
    ASSERT_EQ(list.dwNumInList, 3u);
    const auto* items = static_cast<const DragDropItem*>(list.pArray.get());
    for (DWORD i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i].dwFlags, kDragDropFromFile) << i;
        EXPECT_EQ(items[i].achPath, paths[i]) << i;
        EXPECT_EQ(items[i].dwKind, i == 1 ? kDragDropIsFolder : 0u) << i;
    }

    // The list in the suite's format travels as exactly its flat form.
    plat::STGMEDIUM medium{};
    ASSERT_EQ(vyxdmobj_DragDropItemListWriteToStgMedium(&medium, &list), S_OK);
    EXPECT_EQ(medium.tymed, plat::TYMED_HGLOBAL);
    EXPECT_EQ(medium.pUnkForRelease, nullptr);
    plat::Variant flat;
    ASSERT_EQ(vyxdmobj_DragDropItemListWriteToVariant(&flat, &list), S_OK);
    const auto expected = plat::bytesOf(&flat);
    EXPECT_EQ(blockBytes(medium.hGlobal), std::vector<BYTE>(expected.begin(), expected.end()));
    data.formats[suite] = blockBytes(medium.hGlobal);
    plat::ReleaseStgMedium(&medium);
    vyxdmobj_DragDropItemListFree(&list);

    data.formats.erase(plat::CF_HDROP);
    ASSERT_EQ(vyxdmobj_DragDropItemListCreateFromDropSourceData(&list, &data, suite), S_OK);
    EXPECT_EQ(list.dwNumInList, 3u);
    vyxdmobj_DragDropItemListFree(&list);

    // Data in the suite's format that is not a list gives no items, even
    // where files are offered too.
    data.formats[suite].resize(100);
    // The 100 bytes kept are fewer than the head and one item (976), though the head still counts
    // three. The file block offered beside them must not serve as a fallback.
    data.formats[plat::CF_HDROP] = std::vector<BYTE>(20, 0);
    EXPECT_EQ(vyxdmobj_DragDropItemListCreateFromDropSourceData(&list, &data, suite), E_FAIL);
    EXPECT_EQ(list.dwNumInList, 0u);

    // Without the suite's data: no files is an empty list, no file data the
    // data object's error.
    data.asked.clear();
    // Format 0 means that no suite format is asked for: the damaged block is still in formats, yet
    // the single request recorded is for the files.
    EXPECT_EQ(vyxdmobj_DragDropItemListCreateFromDropSourceData(&list, &data, 0), S_OK);
    EXPECT_EQ(data.asked, std::vector<UINT>{plat::CF_HDROP});
    EXPECT_EQ(list.dwNumInList, 0u);
    data.formats.clear();
    EXPECT_EQ(vyxdmobj_DragDropItemListCreateFromDropSourceData(&list, &data, suite), plat::DV_E_FORMATETC);
    EXPECT_EQ(vyxdmobj_DragDropItemListCreateFromDropSourceData(nullptr, &data, suite), E_FAIL);
    EXPECT_EQ(vyxdmobj_DragDropItemListCreateFromDropSourceData(&list, nullptr, suite), E_FAIL);
    EXPECT_EQ(vyxdmobj_DragDropItemListWriteToStgMedium(nullptr, &list), E_FAIL);
}

TEST(DragDropItems, RandomDroppedBytesAreReadWithinTheirBlocks)
{
    // Damaged blocks in either format: whatever the result, nothing is read
    // beyond the block (the sanitizers watch) and a failure leaves no items.
    std::mt19937 random(19);
    const UINT suite = plat::RegisterClipboardFormat("QuorlDragDrop");
    // The generator starts from a fixed seed, so the round number in a failure leads to the same
    // bytes on the next run.
    for (int round = 0; round < 300; ++round) {
        std::vector<BYTE> bytes(random() % 3000);
        for (BYTE& b : bytes)
            b = static_cast<BYTE>(random() % 4 == 0 ? 0 : random());
        // In the suite's format the first four bytes are the count, and a random one would seldom
        // fit the block. Odd rounds get 0 to 3 instead, so that reading can go further than the
        // head.
        if (bytes.size() >= 8 && round % 2) {
            const DWORD head[2] = {static_cast<DWORD>(random() % 4), 20};   // a small count; an offset past DROPFILES
            std::memcpy(bytes.data(), head, sizeof head);
        }
        TestDataObject data;
        data.formats[round % 3 == 0 ? suite : plat::CF_HDROP] = bytes;
        utlVyxList list{};
        const HRESULT hr = vyxdmobj_DragDropItemListCreateFromDropSourceData(&list, &data, suite);
        if (FAILED(hr)) {
            EXPECT_EQ(list.dwNumInList, 0u) << round;
        }
        // A path left without a terminator would make strlen run on, so the limit of 260
        // characters shows that each text was closed.
        for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&list, sizeof(DragDropItem)); ++i)
            EXPECT_LT(std::strlen(static_cast<const DragDropItem*>(list.pArray.get())[i].achPath), 261u);
        vyxdmobj_DragDropItemListFree(&list);
    }
}

TEST(AppIntOperation, FreeLeavesTheNodeToItsOwner)
{
    auto node = std::make_unique<CpDoc>();
    std::memset(static_cast<void*>(node.get()), 0, sizeof(CpDoc));
    auto child = std::make_unique<CpDoc>();
    std::memset(static_cast<void*>(child.get()), 0, sizeof(CpDoc));
    ASSERT_EQ(vyxutil_utlVyxListAdd(&node->children, child.get(), sizeof(CpDoc)), S_OK);
    auto operation = std::make_unique<AppIntOperation>();
    std::memset(static_cast<void*>(operation.get()), 0, sizeof(AppIntOperation));
    // The slot gets the raw pointer while the unique_ptr still owns the node. The free call must
    // therefore empty the node's children and the operation's slot, but leave the node's memory
    // alone.
    operation->node = plat::Slot<CpDoc>::adopt(node.get());
    plat::Slot<CpDoc> owner = operation->node;
    ASSERT_EQ(vyxdmobj_AppIntDocListCreate(&operation->documents, 2), S_OK);
    vyxdmobj_AppIntOperationFree(operation.get());
    // Reading the node after the call is part of the test: had it been deleted, this would touch
    // freed memory.
    EXPECT_EQ(node->children.dwNumInList, 0u);
    EXPECT_EQ(operation->documents.dwNumInList, 0u);
    EXPECT_EQ(operation->node.get(), nullptr);
    owner.release();
}

// The fuzzer's seeds and finds of dropped files (tests/fuzz/dropfiles_input.h
// aborts on a wrong answer): `path-longer-than-the-item-field` is a drop whose
// second path is longer than an item's 260 bytes, which was cut there and
// named another file.
TEST(DragDropItems, EverySeedDropIsReadOrRefused)
{
    const std::filesystem::path folder = qantest::freshFolder("dropfiles");
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(QAN_OBJECTS_TEST_DATA) / "dropfiles-seeds")) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        dropfilesfuzz::readInput(folder, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    // An empty seed folder would pass the loop without checking anything, so a minimum number of
    // files is required.
    EXPECT_GE(seeds, 4);
}

} // namespace
