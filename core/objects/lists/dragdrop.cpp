// core/objects/lists/dragdrop.cpp — drag-and-drop item lists and the
// application-integration operation record.

#include "core/objects/lists/dragdrop.h"

#include "core/objects/lists/listcore.h"
#include "core/util/file.h"
#include "core/util/safestring.h"
#include "platform/bytearray.h"
#include "platform/dataobject.h"

#include <algorithm>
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

namespace {

// A medium received from a data object, given back when it goes.
struct ReceivedMedium {
    plat::STGMEDIUM medium{};
    ~ReceivedMedium() { plat::ReleaseStgMedium(&medium); }
    bool holdsBlock() const { return medium.tymed == plat::TYMED_HGLOBAL && medium.hGlobal; }
};

HRESULT getData(plat::IDataObject* data, UINT format, ReceivedMedium& received)
{
    plat::FORMATETC asked{static_cast<plat::CLIPFORMAT>(format), nullptr, plat::DVASPECT_CONTENT, -1,
                          plat::TYMED_HGLOBAL};
    return data->GetData(&asked, &received.medium);
}

// The bytes of a global block as a byte array.
plat::Variant blockBytes(plat::HGLOBAL block)
{
    const std::size_t size = plat::GlobalSize(block);
    const BYTE* bytes = static_cast<const BYTE*>(plat::GlobalLock(block));
    plat::Variant value = plat::byteArrayVariant(std::span<const BYTE>(bytes, bytes ? size : 0));
    if (bytes)
        plat::GlobalUnlock(block);
    return value;
}

} // namespace

HRESULT vyxdmobj_DragDropItemListCreateFromDropSourceData(utlVyxList* list, plat::IDataObject* data, UINT format)
{
    if (!list)
        return E_FAIL;
    *list = {};
    if (!data)
        return E_FAIL;
    try {
        if (format != 0 && format <= 0xFFFF) {
            ReceivedMedium suite;
            if (SUCCEEDED(getData(data, format, suite)) && suite.holdsBlock()) {
                const plat::Variant bytes = blockBytes(suite.medium.hGlobal);
                return vyxdmobj_DragDropItemListCreateFromVariant(list, &bytes) == S_OK ? S_OK : E_FAIL;
            }
        }
        ReceivedMedium dropped;
        if (const HRESULT hr = getData(data, plat::CF_HDROP, dropped); FAILED(hr))
            return hr;
        if (!dropped.holdsBlock())
            return plat::DV_E_TYMED;
        const std::vector<std::string> paths = plat::dropFileNames(dropped.medium.hGlobal);
        if (paths.empty())
            return S_OK;
        // A path cut to the item's field would name another file.
        const auto tooLong = [](const std::string& path) { return path.size() >= sizeof DragDropItem::achPath; };
        if (paths.size() > kDragDropMaxFiles || std::any_of(paths.begin(), paths.end(), tooLong) ||
            FAILED(create(list, static_cast<DWORD>(paths.size()), kDragDropItems)))
            return E_FAIL;
        auto* items = static_cast<DragDropItem*>(list->pArray.get());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            DragDropItem& item = items[i];
            item.dwFlags = (item.dwFlags & ~kDragDropFileMask) | kDragDropFromFile;
            vyxutil_utlSafeStrcpy(item.achPath, sizeof item.achPath, paths[i].c_str());
            if (vyxutil_fileIsDirectory(item.achPath))
                item.dwKind |= kDragDropIsFolder;
        }
        return S_OK;
    } catch (...) {
        vyxdmobj_DragDropItemListFree(list);
        return E_OUTOFMEMORY;
    }
}

HRESULT vyxdmobj_DragDropItemListWriteToStgMedium(plat::STGMEDIUM* medium, const utlVyxList* list)
{
    if (!medium || !list)
        return E_FAIL;
    *medium = plat::STGMEDIUM{};
    medium->tymed = plat::TYMED_HGLOBAL;
    plat::Variant form;   // released on every way out
    if (const HRESULT hr = vyxdmobj_DragDropItemListWriteToVariant(&form, list); FAILED(hr))
        return hr;
    const auto bytes = plat::bytesOf(&form);
    const plat::HGLOBAL block = plat::GlobalAlloc(plat::GMEM_MOVEABLE | plat::GMEM_DDESHARE, bytes.size());
    BYTE* to = static_cast<BYTE*>(plat::GlobalLock(block));
    if (!to) {
        plat::GlobalFree(block);
        return E_OUTOFMEMORY;
    }
    std::memcpy(to, bytes.data(), bytes.size());
    plat::GlobalUnlock(block);
    medium->hGlobal = block;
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
