// core/objects/lists/listcore.cpp — the operations every typed list shares.

#include "core/objects/lists/listcore.h"

#include "core/util/vyxutil.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace typedlists {

HRESULT create(utlVyxList* list, DWORD count, const ListFamily& family) noexcept
{
    return SUCCEEDED(vyxutil_utlVyxListCreate(list, count, family.entrySize)) ? S_OK : E_OUTOFMEMORY;
}

HRESULT extend(utlVyxList* list, DWORD n, const ListFamily& family) noexcept
{
    return vyxutil_utlVyxListExtend(list, n, family.entrySize);
}

HRESULT add(utlVyxList* list, const void* entry, const ListFamily& family) noexcept
{
    return vyxutil_utlVyxListAdd(list, entry, family.entrySize);
}

HRESULT remove(utlVyxList* list, DWORD index, const ListFamily& family) noexcept
{
    if (family.releaseOnDelete && family.releaseEntry) {
        // Only an entry that the helper will really remove gives up what it owns.
        if (!list || index >= list->dwNumInList
            || vyxutil_utlVyxListHeldCount(list, family.entrySize) < list->dwNumInList)
            return E_FAIL;
        family.releaseEntry(vyxutil_utlVyxListItem(list, index, family.entrySize));
    }
    return vyxutil_utlVyxListDeleteItem(list, index, family.entrySize);
}

HRESULT release(utlVyxList* list, const ListFamily& family) noexcept
{
    if (!list)
        return E_FAIL;
    if (family.releaseEntry) {
        const DWORD count = vyxutil_utlVyxListHeldCount(list, family.entrySize);
        for (DWORD i = 0; i < count; ++i)
            family.releaseEntry(vyxutil_utlVyxListItem(list, i, family.entrySize));
    }
    const HRESULT hr = vyxutil_utlMemFree(&list->pArray);
    *list = {};
    return hr;
}

HRESULT copy(utlVyxList* destination, const utlVyxList* source, const ListFamily& family, bool freeDestination) noexcept
{
    if (destination && freeDestination && destination != source)
        release(destination, family);
    return vyxutil_utlVyxListCopy(destination, source, nullptr, family.entrySize);
}

void sort(utlVyxList* list, DWORD entrySize, EntryOrder order) noexcept
{
    const DWORD count = vyxutil_utlVyxListHeldCount(list, entrySize);
    if (count < 2)
        return;
    try {
        auto* entries = static_cast<BYTE*>(list->pArray.get());
        std::vector<DWORD> positions(count);
        std::iota(positions.begin(), positions.end(), 0u);
        // A stable merge sort stays within the array even if the order is not
        // a strict weak ordering (texts compared as numbers and as words).
        std::stable_sort(positions.begin(), positions.end(), [&](DWORD a, DWORD b) {
            return order(entries + std::size_t{a} * entrySize, entries + std::size_t{b} * entrySize) < 0;
        });
        std::vector<BYTE> sorted(std::size_t{count} * entrySize);
        for (DWORD i = 0; i < count; ++i)
            std::memcpy(sorted.data() + std::size_t{i} * entrySize, entries + std::size_t{positions[i]} * entrySize,
                        entrySize);
        std::memcpy(entries, sorted.data(), sorted.size());
    } catch (...) {
        // Out of memory: the list stays in its old order.
    }
}

std::size_t fieldLength(const char* field, std::size_t fieldSize) noexcept
{
    const void* nul = std::memchr(field, '\0', fieldSize);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : fieldSize;
}

bool fieldEqualsIgnoringCase(const char* field, std::size_t fieldSize, const char* text) noexcept
{
    if (vyxutil_utlStrnicmp(field, text, fieldSize) != 0)
        return false;
    // Equal over the whole field: the text must end where the field does.
    return fieldLength(field, fieldSize) < fieldSize || text[fieldSize] == '\0';
}

} // namespace typedlists
