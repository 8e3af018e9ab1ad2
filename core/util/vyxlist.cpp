// core/util/vyxlist.cpp — the counted list.

#include "core/util/vyxlist.h"

#include <cstring>
#include <vector>

namespace {

constexpr DWORD kGrowthStep = 10;
// Elements larger than this grow the block to the next power of two of the
// count instead: an object list's entries are 95,000 bytes each, and ten of
// them made, zero-filled and dropped for the list of one a command carries
// cost more than the command's own work.
constexpr DWORD kLargeElement = 8 * 1024;

DWORD growthStep(std::uint64_t count, DWORD size)
{
    if (size <= kLargeElement || count > (std::uint64_t{1} << 31))
        return kGrowthStep;
    DWORD step = 1;
    while (step < count)
        step <<= 1;
    return step;
}

// The block's tag, reckoned once when compiling: a slot's own look-up
// reckons it at every call, which cost more than the look-up itself in the
// loops that walk a list through its items.
constexpr plat::slots::Tag kBlockTag = plat::slots::tagOf<void>();

char* bytesOf(const utlVyxList* list)
{
    const std::uint32_t id = list->pArray.id();
    return id ? static_cast<char*>(plat::slots::lookup(id, kBlockTag)) : nullptr;
}

} // namespace

DWORD vyxutil_utlVyxListHeldCount(const utlVyxList* list, DWORD size)
{
    if (!list)
        return 0;
    const void* block = bytesOf(list);
    if (!block)
        return 0;
    if (size == 0)
        return list->dwNumInList;
    const std::size_t capacity = vyxutil_utlMemSize(block) / size;
    return list->dwNumInList <= capacity ? list->dwNumInList : static_cast<DWORD>(capacity);
}

void* vyxutil_utlVyxListItem(const utlVyxList* list, DWORD index, DWORD size)
{
    if (index >= vyxutil_utlVyxListHeldCount(list, size))
        return nullptr;
    return bytesOf(list) + std::size_t{index} * size;
}

HRESULT vyxutil_utlVyxListCreate(utlVyxList* list, DWORD n, DWORD size)
{
    if (!list)
        return E_FAIL;
    *list = {};
    if (n == 0)
        return S_OK;
    HRESULT hr = vyxutil_utlMemAlloc(&list->pArray, n, 1, size);
    if (SUCCEEDED(hr))
        list->dwNumInList = n;
    return hr;
}

HRESULT vyxutil_utlVyxListExtend(utlVyxList* list, DWORD n, DWORD size)
{
    if (!list)
        return E_FAIL;
    const std::uint64_t count = std::uint64_t{list->dwNumInList} + n;
    if (count > UINT32_MAX)
        return E_FAIL;
    HRESULT hr = vyxutil_utlMemAlloc(&list->pArray, static_cast<DWORD>(count), growthStep(count, size), size);
    if (SUCCEEDED(hr))
        list->dwNumInList = static_cast<DWORD>(count);
    return hr;
}

HRESULT vyxutil_utlVyxListAdd(utlVyxList* list, const void* element, DWORD size)
{
    if (!list || !element)
        return E_FAIL;
    // An element taken from the list itself must be read before growth moves it.
    std::vector<char> own;
    const char* block = bytesOf(list);
    if (block && element >= block && element < block + vyxutil_utlMemSize(block)) {
        own.assign(static_cast<const char*>(element), static_cast<const char*>(element) + size);
        element = own.data();
    }
    HRESULT hr = vyxutil_utlVyxListExtend(list, 1, size);
    if (FAILED(hr))
        return hr;
    std::memcpy(bytesOf(list) + std::size_t{list->dwNumInList - 1} * size, element, size);
    return S_OK;
}

HRESULT vyxutil_utlVyxListAppend(utlVyxList* destination, const utlVyxList* source, DWORD size)
{
    if (!destination || !source)
        return E_FAIL;
    const DWORD sourceCount = source->dwNumInList;
    if (sourceCount == 0 || !bytesOf(source))
        return S_OK;
    // A count that the source's block cannot back is refused, not read past.
    if (vyxutil_utlVyxListHeldCount(source, size) < sourceCount)
        return E_FAIL;
    const DWORD oldCount = destination->dwNumInList;
    HRESULT hr = vyxutil_utlVyxListExtend(destination, sourceCount, size);
    if (FAILED(hr))
        return hr;
    // Read the source only now: appending a list to itself may have moved it.
    std::memmove(bytesOf(destination) + std::size_t{oldCount} * size, bytesOf(source),
                 std::size_t{sourceCount} * size);
    return S_OK;
}

HRESULT vyxutil_utlVyxListDeleteItem(utlVyxList* list, DWORD index, DWORD size)
{
    if (!list || list->dwNumInList == 0 || index >= list->dwNumInList)
        return E_FAIL;
    if (vyxutil_utlVyxListHeldCount(list, size) < list->dwNumInList)
        return E_FAIL;
    char* items = bytesOf(list);
    const DWORD last = list->dwNumInList - 1;
    if (index < last)
        std::memmove(items + std::size_t{index} * size, items + (std::size_t{index} + 1) * size,
                     std::size_t{last - index} * size);
    std::memset(items + std::size_t{last} * size, 0, size);
    list->dwNumInList = last;
    return S_OK;
}

void vyxutil_utlVyxListProcess(utlVyxList* list, utlVyxListProcessRoutine routine, DWORD size, void* parameter)
{
    if (!list || !routine)
        return;
    const DWORD count = vyxutil_utlVyxListHeldCount(list, size);
    for (DWORD i = 0; i < count; ++i) {
        if (!routine(bytesOf(list) + std::size_t{i} * size, parameter))
            return;
    }
}

void vyxutil_utlVyxListFree(utlVyxList* list, utlVyxListFreeRoutine routine, DWORD size)
{
    if (!list)
        return;
    if (routine) {
        const DWORD count = vyxutil_utlVyxListHeldCount(list, size);
        for (DWORD i = 0; i < count; ++i)
            routine(bytesOf(list) + std::size_t{i} * size);
    }
    vyxutil_utlMemFree(&list->pArray);
    *list = {};
}

HRESULT vyxutil_utlVyxListCopy(utlVyxList* destination, const utlVyxList* source, utlVyxListCopyRoutine routine,
                               DWORD size)
{
    if (!destination || !source)
        return E_FAIL;
    const DWORD count = source->dwNumInList;
    if (count == 0 || !bytesOf(source)) {
        *destination = {};
        return S_OK;
    }
    if (vyxutil_utlVyxListHeldCount(source, size) < count)
        return E_FAIL;
    HRESULT hr = vyxutil_utlVyxListCreate(destination, count, size);
    if (FAILED(hr))
        return hr;
    if (!routine) {
        std::memcpy(bytesOf(destination), bytesOf(source), std::size_t{count} * size);
        return S_OK;
    }
    for (DWORD i = 0; i < count; ++i)
        routine(bytesOf(destination) + std::size_t{i} * size, bytesOf(source) + std::size_t{i} * size);
    return S_OK;
}

DWORD vyxutil_utlVyxListGetArrayBufferSize(const utlVyxList* list, DWORD size, utlVyxListSizeRoutine routine)
{
    if (!list || !bytesOf(list))
        return 0;
    if (!routine)
        return list->dwNumInList * size;
    DWORD total = 0;
    const DWORD count = vyxutil_utlVyxListHeldCount(list, size);
    for (DWORD i = 0; i < count; ++i)
        total += routine(bytesOf(list) + std::size_t{i} * size);
    return total;
}

HRESULT vyxutil_utlVyxListCreateDebug(utlVyxList* list, DWORD n, DWORD size)
{
    return vyxutil_utlVyxListCreate(list, n, size);
}

HRESULT vyxutil_utlVyxListExtendDebug(utlVyxList* list, DWORD n, DWORD size)
{
    return vyxutil_utlVyxListExtend(list, n, size);
}

HRESULT vyxutil_utlVyxListAddDebug(utlVyxList* list, const void* element, DWORD size)
{
    return vyxutil_utlVyxListAdd(list, element, size);
}
