// Drag-and-drop item lists and the application-integration operation record.

#include "core/objects/lists/dragdrop.h"

#include "platform/bytearray.h"
#include "platform/slot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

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
    ASSERT_EQ(bytes.size(), 8u + 3 * 968u) << "the head form and the items, as they stand";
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
    vyxdmobj_VyxDragDropEventFree(&event);
    EXPECT_EQ(event.items.dwNumInList, 0u);
    EXPECT_EQ(event.item.achPath[0], '\0');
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
    operation->node = plat::Slot<CpDoc>::adopt(node.get());
    plat::Slot<CpDoc> owner = operation->node;
    ASSERT_EQ(vyxdmobj_AppIntDocListCreate(&operation->documents, 2), S_OK);
    vyxdmobj_AppIntOperationFree(operation.get());
    EXPECT_EQ(node->children.dwNumInList, 0u);
    EXPECT_EQ(operation->documents.dwNumInList, 0u);
    EXPECT_EQ(operation->node.get(), nullptr);
    owner.release();
}

} // namespace
