// core/objects/lists/valuelists.cpp — value lists (fixed 133-byte texts) and the
// value array of controlled-vocabulary list records.

#include "core/objects/lists/listcore.h"

#include "core/util/vyxutil.h"

#include <cstring>

using namespace typedlists;

namespace {

ValueEntry entryOf(const char* value)
{
    ValueEntry entry{};
    vyxutil_utlSafeStrcpy(entry.achValue, value);
    return entry;
}

// The value array of a kind 16 record: a count and text handles.
constexpr std::size_t kCvlValues = 504;
constexpr DWORD kListSlotSize = sizeof(plat::Slot<char>);

int valueOrder(const void* a, const void* b)
{
    return vyxutil_utlSortByNumberAndString(static_cast<const plat::Slot<char>*>(a)->get(),
                                            static_cast<const plat::Slot<char>*>(b)->get());
}

} // namespace

HRESULT vyxdmobj_ValueListCreate(utlVyxList* list, DWORD count) { return create(list, count, kValue); }
HRESULT vyxdmobj_ValueListExtend(utlVyxList* list, DWORD n) { return extend(list, n, kValue); }
HRESULT vyxdmobj_ValueListFree(utlVyxList* list) { return release(list, kValue); }

HRESULT vyxdmobj_ValueListAdd(utlVyxList* list, const char* value)
{
    if (!value)
        return E_FAIL;
    const ValueEntry entry = entryOf(value);
    return add(list, &entry, kValue);
}

// The text is compared as it would be stored, so that a text too long for an
// entry is not added again each time.
int vyxdmobj_ValueListAddUnique(utlVyxList* list, const char* value)
{
    if (!list || !value)
        return 0;
    const ValueEntry entry = entryOf(value);
    const DWORD count = vyxutil_utlVyxListHeldCount(list, kValue.entrySize);
    for (DWORD i = 0; i < count; ++i) {
        const auto* present = static_cast<const ValueEntry*>(vyxutil_utlVyxListItem(list, i, kValue.entrySize));
        if (std::strncmp(present->achValue, entry.achValue, sizeof entry.achValue) == 0)
            return 0;
    }
    return SUCCEEDED(add(list, &entry, kValue)) ? 1 : 0;
}

HRESULT vyxdmobj_CvlListDeleteObject(utlVyxList* values, DWORD index)
{
    if (!values || index >= values->dwNumInList
        || vyxutil_utlVyxListHeldCount(values, kListSlotSize) < values->dwNumInList)
        return S_OK;
    vyxutil_utlMemFree(static_cast<plat::Slot<char>*>(vyxutil_utlVyxListItem(values, index, kListSlotSize)));
    vyxutil_utlVyxListDeleteItem(values, index, kListSlotSize);
    return S_OK;
}

HRESULT vyxdmobj_CvlListStoreValues(utlVyxList* values, const char* const* texts, DWORD count)
{
    if (!values || (count && !texts))
        return E_INVALIDARG;
    if (count == 0)
        return S_OK;
    if (FAILED(vyxutil_utlVyxListCreate(values, count, kListSlotSize)))
        return E_OUTOFMEMORY;
    for (DWORD i = 0; i < count; ++i) {
        const char* text = texts[i] ? texts[i] : "";
        const std::size_t size = std::strlen(text) + 1;
        auto* slot = static_cast<plat::Slot<char>*>(vyxutil_utlVyxListItem(values, i, kListSlotSize));
        if (!slot || FAILED(vyxutil_utlMemAlloc(slot, static_cast<DWORD>(size), 1, 1)))
            return E_OUTOFMEMORY;
        std::memcpy(slot->get(), text, size);
    }
    return S_OK;
}

void vyxdmobj_CvlListSortList(DmObj* cvlList)
{
    if (!cvlList)
        return;
    auto* values = reinterpret_cast<utlVyxList*>(reinterpret_cast<BYTE*>(cvlList) + kCvlValues);
    sort(values, kListSlotSize, valueOrder);
}
