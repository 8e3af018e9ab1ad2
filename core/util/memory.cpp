// core/util/memory.cpp — zero-filled memory blocks.
//
// Each block carries a small header with its size in front of the caller's
// bytes, so that growth can tell whether a block already holds what is asked
// without relying on what the C heap rounds sizes up to.

#include "core/util/memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// size counts the caller's bytes after rounding, without the header. At 16 bytes the header keeps
// the payload on the 16-byte alignment of the block's start.
struct alignas(16) BlockHeader {
    std::size_t size;
    std::size_t magic;
};
static_assert(sizeof(BlockHeader) == 16);

constexpr std::size_t kBlockMagic = 0x51616e426c6f636bull;   // "QanBlock"
// Blocks are addressed with 32-bit sizes throughout the suite.
constexpr std::uint64_t kLargestBlock = std::numeric_limits<std::int32_t>::max();

// Steps back 16 bytes from the caller's pointer and gives null when the magic differs. It reads
// those bytes to decide, so callers rule out null first.
BlockHeader* headerOf(const void* block)
{
    auto* h = reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) - sizeof(BlockHeader));
    return h->magic == kBlockMagic ? h : nullptr;
}

void* payloadOf(BlockHeader* h) { return reinterpret_cast<char*>(h) + sizeof(BlockHeader); }

thread_local UtlByteBudget* memBudget = nullptr;

// Whether the thread's budget, if any, has room for n more bytes (taken).
bool budgetTakes(std::uint64_t n)
{
    // The SIZE_MAX test keeps the cast from cutting a 64-bit count where size_t is narrower.
    return !memBudget || (n <= SIZE_MAX && memBudget->take(static_cast<std::size_t>(n)));
}

} // namespace

UtlByteBudget::UtlByteBudget(std::size_t bytes, UtlByteBudget*& current)
    : left_(bytes), current_(current), previous_(current)
{
    // current_ is a reference, so this changes the thread's variable itself; previous_ has already
    // copied the old value.
    current_ = this;
}

// Budgets of one kind must end in reverse order of their making, or this puts back the wrong one.
UtlByteBudget::~UtlByteBudget() { current_ = previous_; }

bool UtlByteBudget::take(std::size_t n)
{
    // A refusal does not close the budget: with 100 left, take(150) fails, yet take(80) then
    // succeeds and leaves 20.
    if (n > left_) {
        ranShort_ = true;
        return false;
    }
    left_ -= n;
    return true;
}

UtlMemBudget::UtlMemBudget(std::size_t bytes) : UtlByteBudget(bytes, memBudget) {}

// The downcast holds because only UtlMemBudget's constructor hands out memBudget.
UtlMemBudget* UtlMemBudget::current() { return static_cast<UtlMemBudget*>(memBudget); }

HRESULT vyxutil_utlMemAlloc(void** ppv, DWORD count, DWORD step, DWORD size)
{
    if (!ppv)
        return E_FAIL;
    if (step == 0)
        step = 1;
    // For count 5, step 4 and size 10, steps is 2, rounded 80 and needed 50.
    const std::uint64_t steps = (std::uint64_t{count} + step - 1) / step;
    const std::uint64_t rounded = steps * step * size;
    const std::uint64_t needed = std::uint64_t{count} * size;

    if (*ppv == nullptr) {
        if (rounded > kLargestBlock)
            return E_FAIL;
        if (!budgetTakes(rounded))
            return E_OUTOFMEMORY;
        auto* h = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + rounded));
        if (!h)
            return E_FAIL;
        *h = {static_cast<std::size_t>(rounded), kBlockMagic};
        *ppv = payloadOf(h);
        return S_OK;
    }

    BlockHeader* h = headerOf(*ppv);
    if (!h)
        return E_FAIL;
    // Tests needed, not rounded: that 80-byte block serves up to 8 elements, and a ninth grows it
    // to 120.
    if (needed <= h->size)
        return S_OK;
    if (rounded > kLargestBlock)
        return E_FAIL;
    const std::size_t oldSize = h->size;
    // Only the growth is charged, 40 bytes when going from 80 to 120.
    if (!budgetTakes(rounded - oldSize))
        return E_OUTOFMEMORY;
    // The result goes to its own variable because a failed realloc leaves the old block valid and
    // *ppv must still point to it.
    auto* grown = static_cast<BlockHeader*>(std::realloc(h, sizeof(BlockHeader) + rounded));
    if (!grown)
        return E_FAIL;
    grown->size = static_cast<std::size_t>(rounded);
    // realloc leaves the added bytes unset, so they are cleared from the old end on.
    std::memset(static_cast<char*>(payloadOf(grown)) + oldSize, 0, grown->size - oldSize);
    *ppv = payloadOf(grown);
    return S_OK;
}

HRESULT vyxutil_utlMemFree(void** ppv)
{
    if (!ppv)
        return E_FAIL;
    if (*ppv == nullptr)
        return S_OK;
    BlockHeader* h = headerOf(*ppv);
    if (!h)
        return E_FAIL;
    h->magic = 0;
    std::free(h);
    *ppv = nullptr;
    return S_OK;
}

HRESULT vyxutil_utlMemAllocDebug(void** ppv, DWORD count, DWORD step, DWORD size)
{
    return vyxutil_utlMemAlloc(ppv, count, step, size);
}

HRESULT vyxutil_utlMemFreeDebug(void** ppv) { return vyxutil_utlMemFree(ppv); }

// Gives the rounded size, 80 in the example above, and 0 when the magic does not match.
std::size_t vyxutil_utlMemSize(const void* block)
{
    if (!block)
        return 0;
    const BlockHeader* h = headerOf(block);
    return h ? h->size : 0;
}
