// integration/groupware/client/nkesto.cpp — the stand-in's nKESTO.

#include "integration/groupware/client/nkesto.h"

#include "integration/groupware/ordinals.h"

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

struct IdTable {
    std::vector<uint32_t> ids;
    std::size_t next = 0;
};

std::mutex gLock;
std::map<uint32_t, IdTable> gTables;
uint32_t gLastHandle = 0;

uint16_t translate(uint16_t mode, const char* source, uint16_t sourceLength, char* destination, uint16_t destinationSize)
{
    if (destination == nullptr || destinationSize == 0)
        return 0;
    destination[0] = '\0';
    if (source == nullptr || mode != 0)
        return 0;
    std::size_t n = ::strnlen(source, sourceLength);
    if (n > static_cast<std::size_t>(destinationSize) - 1)
        n = static_cast<std::size_t>(destinationSize) - 1;
    // Never end inside a UTF-8 sequence.
    while (n > 0 && n < ::strnlen(source, sourceLength) && (static_cast<unsigned char>(source[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(destination, source, n);
    destination[n] = '\0';
    return static_cast<uint16_t>(n);
}

int32_t idScan(uint32_t table, int32_t first, uint32_t* id)
{
    std::lock_guard<std::mutex> hold(gLock);
    auto it = gTables.find(table);
    if (it == gTables.end() || id == nullptr)
        return 0;
    if (first)
        it->second.next = 0;
    if (it->second.next >= it->second.ids.size())
        return 0;
    *id = it->second.ids[it->second.next++];
    return 1;
}

}  // namespace

extern "C" {

NKESTO_API uint32_t nkesto_idTableCreate(const uint32_t* ids, uint32_t count)
{
    std::lock_guard<std::mutex> hold(gLock);
    IdTable t;
    if (ids)
        t.ids.assign(ids, ids + count);
    do
        ++gLastHandle;
    while (gLastHandle == 0 || gTables.count(gLastHandle));
    gTables[gLastHandle] = std::move(t);
    return gLastHandle;
}

NKESTO_API void nkesto_idTableFree(uint32_t table)
{
    std::lock_guard<std::mutex> hold(gLock);
    gTables.erase(table);
}

__attribute__((visibility("default"))) extern const QanOrdinalExport QanOrdinalExports[];
const QanOrdinalExport QanOrdinalExports[] = {
    {NKESTO_ORDINAL_TRANSLATE, reinterpret_cast<void*>(&translate)},
    {NKESTO_ORDINAL_IDSCAN, reinterpret_cast<void*>(&idScan)},
    {0, nullptr},
};

}
