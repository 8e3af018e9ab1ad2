// platform/globalmem.cpp — global memory blocks in the Slot table.

#include "platform/globalmem.h"

#include "platform/slot.h"

#include <atomic>
#include <new>
#include <vector>

namespace plat {
namespace {

struct GlobalBlock {
    std::vector<BYTE> bytes;
    std::atomic<DWORD> locks{0};
};

GlobalBlock* blockOf(HGLOBAL handle) noexcept { return Slot<GlobalBlock>::fromId(handle.id).get(); }

} // namespace

HGLOBAL GlobalAlloc(UINT, std::size_t size) noexcept
{
    try {
        auto* block = new GlobalBlock;
        block->bytes.resize(size);
        const Slot<GlobalBlock> slot = Slot<GlobalBlock>::adopt(block);
        if (slot.empty()) {
            delete block;
            return {};
        }
        return HGLOBAL{slot.id()};
    } catch (...) {
        return {};
    }
}

void* GlobalLock(HGLOBAL handle) noexcept
{
    GlobalBlock* block = blockOf(handle);
    if (!block || block->bytes.empty())
        return nullptr;
    ++block->locks;
    return block->bytes.data();
}

bool GlobalUnlock(HGLOBAL handle) noexcept
{
    GlobalBlock* block = blockOf(handle);
    if (!block)
        return false;
    DWORD locks = block->locks.load();
    while (locks > 0 && !block->locks.compare_exchange_weak(locks, locks - 1)) {
    }
    return locks > 1;
}

std::size_t GlobalSize(HGLOBAL handle) noexcept
{
    const GlobalBlock* block = blockOf(handle);
    return block ? block->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL handle) noexcept
{
    Slot<GlobalBlock> slot = Slot<GlobalBlock>::fromId(handle.id);
    GlobalBlock* block = slot.release();
    if (!block)
        return handle;
    delete block;
    return {};
}

} // namespace plat
