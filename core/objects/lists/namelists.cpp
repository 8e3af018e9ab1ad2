// core/objects/lists/namelists.cpp — name lists: a name (or id) and the name shown
// for it, looked up and sorted ignoring case.

#include "core/objects/lists/listcore.h"

#include "core/util/vyxutil.h"

#include <cstring>

using namespace typedlists;

namespace {

constexpr std::size_t kNameSize = sizeof(NameEntry::achName);
constexpr std::size_t kDisplayNameSize = sizeof(NameEntry::achDisplayName);

int nameOrder(const void* a, const void* b)
{
    return vyxutil_utlStrnicmp(static_cast<const NameEntry*>(a)->achName, static_cast<const NameEntry*>(b)->achName,
                               kNameSize);
}

int displayNameOrder(const void* a, const void* b)
{
    return vyxutil_utlStrnicmp(static_cast<const NameEntry*>(a)->achDisplayName,
                               static_cast<const NameEntry*>(b)->achDisplayName, kDisplayNameSize);
}

} // namespace

HRESULT vyxdmobj_NameListCreate(utlVyxList* list, DWORD count) { return create(list, count, kName); }
HRESULT vyxdmobj_NameListExtend(utlVyxList* list, DWORD n) { return extend(list, n, kName); }
HRESULT vyxdmobj_NameListAdd(utlVyxList* list, const NameEntry* entry) { return add(list, entry, kName); }
HRESULT vyxdmobj_NameListFree(utlVyxList* list) { return release(list, kName); }
HRESULT vyxdmobj_NameListCopy(utlVyxList* destination, const utlVyxList* source)
{
    return copy(destination, source, kName, false);
}

void vyxdmobj_NameListSortByName(utlVyxList* list) { sort(list, kName.entrySize, nameOrder); }
void vyxdmobj_NameListSortByDisplayName(utlVyxList* list) { sort(list, kName.entrySize, displayNameOrder); }

HRESULT vyxdmobj_NameListGetNamePtr(NameEntry** entry, const char* name, const utlVyxList* list)
{
    if (entry)
        *entry = nullptr;
    const DWORD count = vyxutil_utlVyxListHeldCount(list, kName.entrySize);
    // An empty name names no entry: it equalled the empty display name of the
    // first entry that has none.
    if (!name || !name[0] || count == 0)
        return E_FAIL;
    auto* entries = vyxutil_utlVyxListItems<NameEntry>(*list);
    NameEntry* found = nullptr;
    for (DWORD i = 0; i < count && !found; ++i) {
        if (fieldEqualsIgnoringCase(entries[i].achName, kNameSize, name))
            found = &entries[i];
    }
    for (DWORD i = 0; i < count && !found; ++i) {
        if (fieldEqualsIgnoringCase(entries[i].achDisplayName, kDisplayNameSize, name))
            found = &entries[i];
    }
    if (!found)
        return E_FAIL;
    if (entry)
        *entry = found;
    return S_OK;
}

HRESULT vyxdmobj_NameListGetDisplayNameFromName(char* buffer, std::size_t size, const char* name,
                                                const utlVyxList* list)
{
    if (!buffer)
        return E_FAIL;
    if (size > 0)
        buffer[0] = '\0';
    NameEntry* entry = nullptr;
    if (FAILED(vyxdmobj_NameListGetNamePtr(&entry, name, list)))
        return E_FAIL;
    const HRESULT hr = vyxutil_utlSafeStrncpy(buffer, size, entry->achDisplayName, kDisplayNameSize);
    return hr == E_INVALIDARG ? hr : S_OK;
}

int vyxdmobj_NameListAddUnique(utlVyxList* list, const NameEntry* entry)
{
    if (!list || !entry)
        return 0;
    char name[kNameSize + 1] = {};
    std::memcpy(name, entry->achName, kNameSize);
    if (SUCCEEDED(vyxdmobj_NameListGetNamePtr(nullptr, name, list)))
        return 0;
    return SUCCEEDED(add(list, entry, kName)) ? 1 : 0;
}
