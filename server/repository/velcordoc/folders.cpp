// server/repository/velcordoc/folders.cpp — one step down the library's three
// folder levels (rooms, their cabinets, the cabinets' binders) as a cache
// folder list.

#include "server/repository/velcordoc/objdinternal.h"

#include "core/objects/records/records.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/foldersecurity.h"

#include <cstring>

namespace objd {
namespace {

constexpr LONG kListSubFolders = 2;
// The folder command's options word after its folder id; bit 0 spares the
// child counts of long lists.
constexpr std::size_t kFolderCmdOptions = 992;
constexpr LONG kCountsLimited = 1;
constexpr LONG kCountedListLimit = 100;
// The cache folder record's child count, valid with bit 0 of its flags word.

struct Listing {
    utlVyxList list{};
    ~Listing() { vyxdmobj_CacheFolderListFree(&list); }
};

CacheFolder* entryAt(utlVyxList& list, DWORD i) { return static_cast<CacheFolder*>(list.pArray.get()) + i; }

void fillEntry(CacheFolder* e, DWORD kind, const std::string& id, const std::string& name, LONG children, bool known)
{
    std::memset(static_cast<void*>(e), 0, sizeof *e);
    e->desktop.folder.dwFlags = kFolderIdRepository;
    e->desktop.folder.lLibType = vyxLibTypeVelcorDoc;
    e->desktop.folder.dwKind = kind & kFolderIdKindMask;
    storeText(e->desktop.folder.achRepositoryId, id);
    storeText(e->desktop.folder.achName, name);
    if (known) {
        e->desktop.dwAccess |= kDesktopFolderCounted;
        e->desktop.lSubfolders = children;
    }
}

// Lists a collection's items (rooms, cabinets or binders) into the list.
template <class Describe>
HRESULT listItems(utlVyxList& list, const Disp& items, DWORD kind, bool countChildren, Describe describe)
{
    LONG count = 0;
    HRESULT hr = callLong(&count, items, "Count");
    if (FAILED(hr) || count <= 0)
        return hr;
    hr = vyxdmobj_CacheFolderListCreate(&list, static_cast<DWORD>(count));
    if (FAILED(hr))
        return hr;
    DWORD filled = 0;
    for (LONG i = 0; i < count && SUCCEEDED(hr); ++i) {
        Disp item;
        std::string id, name;
        LONG children = 0;
        hr = callObject(&item, items, "ItemByIndex", args(integer(i)));
        if (SUCCEEDED(hr))
            hr = describe(item, &id, &name, countChildren ? &children : nullptr);
        if (SUCCEEDED(hr) && !id.empty())
            fillEntry(entryAt(list, filled++), kind, id, name, children, countChildren || kind == kBinder);
    }
    list.dwNumInList = filled;
    return hr;
}

HRESULT childCount(LONG* out, const Disp& item, const char* collection)
{
    Disp children;
    HRESULT hr = callObject(&children, item, collection);
    return FAILED(hr) ? hr : callLong(out, children, "Count");
}

HRESULT listFolders(const FolderCmd& cmd, utlVyxList& list, ObjdContext* context)
{
    if (cmd.lOperation != kListSubFolders)
        return E_FAIL;
    const auto& parent = *reinterpret_cast<const FolderId*>(cmd.folderId);
    if (parent.lLibType != vyxLibTypeVelcorDoc || fieldText(parent.achRepositoryId).empty())
        return E_INVALIDARG;
    LONG options = 0;
    std::memcpy(&options, reinterpret_cast<const BYTE*>(&cmd) + kFolderCmdOptions, sizeof options);
    const Disp library = held(context->library);
    const bool root = vyxdmobj_FolderIdIsRoot(&parent);
    const DWORD kind = parent.dwKind & kFolderIdKindMask;
    if (!root && kind == kCabinet) {
        Disp cabinets, cabinet, binders;
        HRESULT hr = callObject(&cabinets, library, "Cabinets");
        if (SUCCEEDED(hr))
            hr = callObject(&cabinet, cabinets, "ItemByTitle", args(text(fieldText(parent.achName))));
        if (SUCCEEDED(hr))
            hr = callObject(&binders, cabinet, "Binders");
        if (FAILED(hr))
            return hr;
        return listItems(list, binders, kBinder, false, [](const Disp& binder, std::string* id, std::string* name, LONG*) {
            HRESULT r = callText(id, binder, "Id");
            return FAILED(r) ? r : callText(name, binder, "Title");
        });
    }
    if (!root && kind != kRoom)
        return E_FAIL;
    Disp rooms;
    HRESULT hr = callObject(&rooms, library, "Rooms");
    if (FAILED(hr))
        return hr;
    callVoid(rooms, "CacheRoomsAndCabinets");
    LONG roomCount = 0;
    callLong(&roomCount, rooms, "Count");
    if (root) {
        const bool count = !(options & kCountsLimited) || roomCount < kCountedListLimit;
        hr = listItems(list, rooms, kRoom, count, [](const Disp& room, std::string* id, std::string* name, LONG* children) {
            HRESULT r = callText(id, room, "Title");
            *name = *id;
            return FAILED(r) || children == nullptr || id->empty() ? r : childCount(children, room, "Cabinets");
        });
    } else {
        Disp room, cabinets;
        hr = callObject(&room, rooms, "ItemByTitle", args(text(fieldText(parent.achName))));
        if (SUCCEEDED(hr))
            hr = callObject(&cabinets, room, "Cabinets");
        LONG cabinetCount = 0;
        if (SUCCEEDED(hr))
            hr = callLong(&cabinetCount, cabinets, "Count");
        if (SUCCEEDED(hr)) {
            const bool count = !(options & kCountsLimited) || cabinetCount < kCountedListLimit;
            hr = listItems(list, cabinets, kCabinet, count,
                           [](const Disp& cabinet, std::string* id, std::string* name, LONG* children) {
                               HRESULT r = callText(id, cabinet, "Id");
                               if (SUCCEEDED(r))
                                   r = callText(name, cabinet, "Title");
                               return FAILED(r) || children == nullptr || id->empty() ? r
                                                                                      : childCount(children, cabinet, "Binders");
                           });
        }
    }
    callVoid(rooms, "UncacheRoomsAndCabinets");
    return hr;
}

}  // namespace
}  // namespace objd

HRESULT vyxobjd_FolderCmd(DmObj* folderCmd, VARIANT* result, ObjdContext* context)
{
    if (folderCmd == nullptr || result == nullptr || context == nullptr)
        return E_POINTER;
    plat::VariantClear(result);
    objd::Listing listing;
    const HRESULT hr = objd::guarded(
        [&] { return objd::listFolders(*reinterpret_cast<const FolderCmd*>(folderCmd), listing.list, context); });
    // Whatever was listed goes back, also after a failure.
    vyxdmobj_CacheFolderListWriteToVariant(result, &listing.list);
    return hr;
}
