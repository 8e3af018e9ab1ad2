// server/repository/velcordoc/cfgsearch.cpp — configuration searches over
// the product databases: configuration objects by key, and the members of
// a folder of the suite. Every search is answered from a sorted view of the
// database, never by scanning documents.

#include "server/repository/velcordoc/objdinternal.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/records.h"
#include "core/objects/session/docid.h"
#include "core/objects/variants/objvariant.h"

#include <cstdlib>
#include <cstring>

namespace objd {
namespace {

// The search record as the configuration searches read it.
struct CfgSearchRecord {
    DmObjHeader hdr;
    BYTE reserved1[76];
    LONG lSearchKind;            // 500: 1 configuration, 8 folder links, 10 folder access, 11 folder members
    LONG lResultKind;            // 504: 1 whole objects
    char achKeyText[257];        // 508
    BYTE reserved2[515];
    LONG lObjKind;               // 1280
    char achObjTypeName[65];     // 1284
    BYTE reserved3[195];
    LONG lMore;                  // 1544
    LONG lCountOnly;             // 1548
    BYTE reserved4[4];
    DWORD dwMaximum;             // 1556
    BYTE reserved5[4];
    LONG lTotal;                 // 1564
    BYTE reserved6[4];
    LONG lRunningTotal;          // 1572
    LONG lInPage;                // 1576
    BYTE reserved7[260];
    LONG lSelector;              // 1840: the list searched; the sub-mode in its low three bits
    BYTE filter[256];            // 1844
};
static_assert(offsetof(CfgSearchRecord, achKeyText) == 508);
static_assert(offsetof(CfgSearchRecord, lObjKind) == 1280);
static_assert(offsetof(CfgSearchRecord, lMore) == 1544);
static_assert(offsetof(CfgSearchRecord, dwMaximum) == 1556);
static_assert(offsetof(CfgSearchRecord, lTotal) == 1564);
static_assert(offsetof(CfgSearchRecord, lInPage) == 1576);
static_assert(offsetof(CfgSearchRecord, lSelector) == 1840);

// The configuration object filter: the three acceptance flags and the second name.
struct CfgObjectFilter {
    LONG lSort;
    LONG lIncludeUnnamed;
    LONG lIncludeNamed;
    LONG lIncludeAll;
    char achName2[65];
};

// The folder member filter: the folder's short id, or the document's item id.
struct FolderMemberFilter {
    char achFolderId[65];
    char achItemId[65];
};

constexpr LONG kKindConfiguration = 1;
constexpr LONG kKindFolderLinks = 8;
constexpr LONG kKindFolderAccess = 10;
constexpr LONG kKindFolderMembers = 11;
constexpr LONG kSubModeMask = 0x7;
constexpr LONG kSelectorObjects = 0;
constexpr LONG kSelectorNothing = 12;
constexpr LONG kResultWhole = 1;

template <class T>
const T& filterOf(const CfgSearchRecord& s)
{
    static_assert(sizeof(T) <= sizeof s.filter);
    return *reinterpret_cast<const T*>(s.filter);
}

// A key ending in "%" is matched as a prefix without it; any other exactly.
HRESULT entriesByKey(Disp* out, const Disp& view, std::string key)
{
    bool exact = true;
    if (!key.empty() && key.back() == '%') {
        key.pop_back();
        exact = false;
    }
    return callObject(out, view, "getAllEntriesByKey", args(text(key), boolean(exact)));
}

std::string columnText(const Disp& entry, int column, ObjdContext* context)
{
    Disp values, element;
    if (FAILED(callObject(&values, entry, "getColumnValues")) ||
        FAILED(callObject(&element, values, "elementAt", args(integer(column)))))
        return {};
    const Outcome r = invoke(held(context->bridge), "objectToVariant", args(object(element)));
    if (FAILED(r.hr) || r.value.vt == plat::VT_EMPTY || r.value.vt == plat::VT_NULL)
        return {};
    Variant t;
    if (FAILED(plat::VariantChangeType(&t, &r.value, 0, plat::VT_BSTR)))
        return {};
    return plat::bstrToUtf8(t.bstrVal);
}

// Walks a view's entries for a key; visit returns false to stop.
template <class Visit>
HRESULT walkEntries(LONG* count, const Disp& view, const std::string& key, Visit visit)
{
    Disp entries, entry;
    HRESULT hr = entriesByKey(&entries, view, key);
    if (SUCCEEDED(hr))
        hr = callLong(count, entries, "getCount");
    if (FAILED(hr) || *count <= 0)
        return hr;
    if (FAILED(callObject(&entry, entries, "getFirstEntry")))
        return S_OK;
    while (entry && visit(entry)) {
        Disp next;
        if (FAILED(callObject(&next, entries, "getNextEntry", args(object(entry)))))
            break;
        entry = next;
    }
    return S_OK;
}

HRESULT openView(Disp* view, int database, const char* name, ObjdContext* context)
{
    Disp db;
    HRESULT hr = openDatabase(&db, database, context);
    return FAILED(hr) ? hr : callObject(view, db, "getView", args(text(name)));
}

// Configuration objects of the searched kind by key, as whole objects to be
// read or as headers.
HRESULT searchObjects(CfgSearchRecord& s, utlVyxList* list, ObjdContext* context)
{
    if (!s.achObjTypeName[0]) {
        char name[kDataObjNameSize] = {};
        vyxdataobj_DmObjTypeStringFromDmObjType(name, s.lObjKind);
        storeText(s.achObjTypeName, name);
    }
    const std::string typeName = fieldText(s.achObjTypeName);
    if (typeName.empty())
        return E_FAIL;
    std::string keyText = fieldText(s.achKeyText);
    if (keyText.empty())
        keyText = "%";   // every object of the kind
    Disp view;
    HRESULT hr = openView(&view, kObjdCfgDatabase, "VyxCfgObjects", context);
    if (FAILED(hr))
        return hr;
    const CfgObjectFilter& f = filterOf<CfgObjectFilter>(s);
    const std::string wanted = fieldText(f.achName2);
    std::vector<DmObjHeader> taken;
    LONG count = 0;
    hr = walkEntries(&count, view, typeName + kKeyJoin + keyText, [&](const Disp& entry) {
        const std::string name = columnText(entry, 1, context);
        const std::size_t join = name.find(kKeyJoin);
        const std::string first = name.substr(0, join);
        const std::string second = join == std::string::npos ? std::string() : name.substr(join + 1);
        const bool accept = f.lIncludeAll == 1 || (second.empty() ? f.lIncludeUnnamed == 1
                                                                  : f.lIncludeNamed == 1 && equalNoCase(second, wanted));
        if (accept) {
            DmObjHeader h{};
            h.objType = s.lObjKind;
            h.libType = vyxLibTypeVelcorDoc;
            storeText(h.achName, first);
            storeText(h.achName2, second);
            h.dwFlags = static_cast<DWORD>(std::strtoul(columnText(entry, 3, context).c_str(), nullptr, 10));
            h.lStoreTime = std::atol(columnText(entry, 2, context).c_str());
            taken.push_back(h);
        }
        return true;
    });
    if (FAILED(hr))
        return hr;
    s.lTotal = count;
    const bool whole = s.lResultKind == kResultWhole;
    const DWORD n = static_cast<DWORD>(taken.size());
    if (n == 0)
        return S_OK;
    // A list that cannot be made ends the search with nothing found.
    if (FAILED(whole ? vyxdmobj_ObjectListCreate(list, n) : vyxdmobj_PartialObjectListCreate(list, n)))
        return S_OK;
    for (DWORD i = 0; i < n; ++i) {
        if (whole) {
            auto* slot = reinterpret_cast<DmObj*>(static_cast<BYTE*>(list->pArray.get()) +
                                                  static_cast<std::size_t>(i) * kDmObjLargestSize);
            vyxdmobj_ObjectInitialize(slot, vyxLibTypeVelcorDoc, s.lObjKind, nullptr);
            const SHORT version = slot->hdr.version;
            std::memcpy(&slot->hdr, &taken[i], sizeof taken[i]);
            slot->hdr.version = version;
        } else {
            auto* entry = static_cast<PartialObject*>(list->pArray.get()) + i;
            std::memcpy(&entry->hdr, &taken[i], sizeof taken[i]);
        }
    }
    list->dwNumInList = n;
    s.lInPage = static_cast<LONG>(n);
    return S_OK;
}

// The members of a folder of the suite (sub-mode 0) or the folders of a
// document (sub-mode 1), up to the maximum.
HRESULT searchFolderMembers(CfgSearchRecord& s, utlVyxList* list, ObjdContext* context)
{
    const LONG mode = s.lSelector & kSubModeMask;
    if (mode != 0 && mode != 1)
        return E_FAIL;
    const FolderMemberFilter& f = filterOf<FolderMemberFilter>(s);
    const std::string key = mode == 0 ? fieldText(f.achFolderId) : fieldText(f.achItemId);
    Disp view;
    HRESULT hr = openView(&view, kObjdFolderDatabase,
                          mode == 0 ? "VyxFolderMemberObjectsByFolderId" : "VyxFolderMemberObjectsByDocId", context);
    if (FAILED(hr))
        return hr;
    Disp entries;
    LONG total = 0;
    hr = callObject(&entries, view, "getAllEntriesByKey", args(text(key), boolean(true)));
    if (SUCCEEDED(hr))
        hr = callLong(&total, entries, "getCount");
    if (FAILED(hr))
        return hr;
    s.lTotal = total;
    s.lMore = 0;
    DWORD room = static_cast<DWORD>(std::max<LONG>(total, 0));
    if (s.dwMaximum != 0 && s.dwMaximum < room)
        room = s.dwMaximum;
    if (room == 0 || FAILED(vyxdmobj_FolderMemberListCreate(list, room)))
        return S_OK;
    DWORD filled = 0;
    Disp entry;
    if (SUCCEEDED(callObject(&entry, entries, "getFirstEntry")))
        while (entry && filled < room) {
            auto* e = static_cast<FolderMemberEntry*>(list->pArray.get()) + filled++;
            storeText(e->achLocalFolderId, columnText(entry, 1, context));
            storeText(e->achItemId, columnText(entry, 2, context));
            Disp next;
            if (FAILED(callObject(&next, entries, "getNextEntry", args(object(entry)))))
                break;
            entry = next;
        }
    list->dwNumInList = filled;
    s.lMore = static_cast<LONG>(filled) < total ? 1 : 0;
    s.lInPage = static_cast<LONG>(filled);
    s.lRunningTotal += static_cast<LONG>(filled);
    return S_OK;
}

HRESULT runCfgSearch(CfgSearchRecord& s, utlVyxList* list, ObjdContext* context)
{
    s.lTotal = 0;
    s.lInPage = 0;
    switch (s.lSearchKind) {
    case kKindConfiguration:
        if (s.lSelector == kSelectorObjects)
            return searchObjects(s, list, context);
        if (s.lSelector == kSelectorNothing)
            return S_OK;
        // Configuration links and the request queues are answered by views
        // not read here yet.
        return s.lSelector >= 1 && s.lSelector <= 13 ? E_NOTIMPL : E_FAIL;
    case kKindFolderMembers:
        return searchFolderMembers(s, list, context);
    case kKindFolderLinks:
    case kKindFolderAccess:
        return E_NOTIMPL;
    default:
        return E_FAIL;
    }
}

}  // namespace
}  // namespace objd

HRESULT vyxobjd_CfgSearch(DmObj* search, utlVyxList* objects, ObjdContext* context)
{
    if (search == nullptr || objects == nullptr || context == nullptr)
        return E_POINTER;
    *objects = {};
    auto& s = *reinterpret_cast<objd::CfgSearchRecord*>(search);
    HRESULT hr = objd::guarded([&] { return objd::runCfgSearch(s, objects, context); });
    if (FAILED(hr) || s.lSearchKind != objd::kKindConfiguration || s.lSelector != objd::kSelectorObjects ||
        s.lResultKind != objd::kResultWhole || objects->dwNumInList == 0)
        return hr;
    // Whole objects are read in place from their documents.
    ObjectCmd request{};
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&request), vyxLibTypeVelcorDoc, vyxDmObjTypeObjectCmd, nullptr);
    request.lOperation = 2;
    hr = vyxobjd_ObjectListRead(&request, objects, context);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&request));
    return hr;
}

HRESULT vyxobjd_CpDocListSearch(DmObj* search, DmObj* compound, ObjdContext* context)
{
    if (search == nullptr || compound == nullptr || context == nullptr)
        return E_POINTER;
    return E_NOTIMPL;
}
