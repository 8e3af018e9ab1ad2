// core/objects/lists/dragdrop.cpp — drag-and-drop item lists and the
// application-integration operation record.

#include "core/objects/lists/dragdrop.h"

#include "core/objects/lists/listcore.h"
#include "platform/bytearray.h"

#include <cstring>
#include <vector>

using namespace typedlists;

namespace {

constexpr ListFamily kDragDropItems{sizeof(DragDropItem)};
constexpr std::size_t kHeadSize = 8;   // count and the pointer word

} // namespace

HRESULT vyxdmobj_DragDropItemListCreate(utlVyxList* list, DWORD count) { return create(list, count, kDragDropItems); }

HRESULT vyxdmobj_DragDropItemListAddItem(utlVyxList* list, const DragDropItem* item)
{
    return add(list, item, kDragDropItems);
}

HRESULT vyxdmobj_DragDropItemListFree(utlVyxList* list) { return release(list, kDragDropItems); }

HRESULT vyxdmobj_DragDropItemListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    if (!variant || !list)
        return E_FAIL;
    try {
        const DWORD count = vyxutil_utlVyxListHeldCount(list, sizeof(DragDropItem));
        std::vector<BYTE> bytes(kHeadSize + std::size_t{count} * sizeof(DragDropItem));
        std::memcpy(bytes.data(), &count, sizeof count);
        if (count)
            std::memcpy(bytes.data() + kHeadSize, list->pArray.get(), std::size_t{count} * sizeof(DragDropItem));
        return plat::replaceWithByteArray(variant, bytes.data(), bytes.size());
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT vyxdmobj_DragDropItemListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    if (!list)
        return E_INVALIDARG;
    *list = {};
    if (!plat::isByteArray(variant))
        return E_INVALIDARG;
    const auto bytes = plat::bytesOf(variant);
    DWORD count = 0;
    if (bytes.size() < kHeadSize)
        return E_FAIL;
    std::memcpy(&count, bytes.data(), sizeof count);
    if ((bytes.size() - kHeadSize) % sizeof(DragDropItem) != 0 ||
        (bytes.size() - kHeadSize) / sizeof(DragDropItem) != count)
        return E_FAIL;
    if (const HRESULT hr = create(list, count, kDragDropItems); FAILED(hr))
        return hr;
    if (count)
        std::memcpy(list->pArray.get(), bytes.data() + kHeadSize, bytes.size() - kHeadSize);
    return S_OK;
}

void vyxdmobj_VyxDragDropEventFree(VyxDragDropEvent* event)
{
    if (!event)
        return;
    release(&event->items, kDragDropItems);
    std::memset(static_cast<void*>(event), 0, sizeof *event);
}

void vyxdmobj_AppIntOperationFree(AppIntOperation* operation)
{
    if (!operation)
        return;
    if (CpDoc* node = operation->node.get())
        vyxdmobj_CpDocListFree(&node->children);
    vyxdmobj_AppIntDocListFree(&operation->documents);
    std::memset(static_cast<void*>(operation), 0, sizeof *operation);
}
