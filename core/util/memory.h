// core/util/memory.h — zero-filled memory blocks.
//
// Every record, list and buffer of the suite is allocated here. A block is
// zero-filled when it is made and when it grows, knows its own size, and is
// never shrunk. The allocator and the free routine take the address of the
// caller's pointer variable, so growth can move the block and freeing can
// clear the variable. Pointer fields inside records are Slots; the overloads
// at the end work on those the same way.
#pragma once

#include "platform/export.h"
#include "platform/slot.h"
#include "platform/types.h"

#include <cstddef>

// Makes *ppv hold at least count elements of size bytes. A new block, or a
// block that has to grow, gets ceil(count / step) × step elements (a step of
// 0 counts as 1); a block that already holds count × size bytes is left as it
// is. A failed growth leaves the variable and the old block untouched.
QAN_EXPORT_C HRESULT vyxutil_utlMemAlloc(void** ppv, DWORD count, DWORD step, DWORD size);
// Releases the block and nulls the variable; a null variable is success.
QAN_EXPORT_C HRESULT vyxutil_utlMemFree(void** ppv);
QAN_EXPORT_C HRESULT vyxutil_utlMemAllocDebug(void** ppv, DWORD count, DWORD step, DWORD size);
QAN_EXPORT_C HRESULT vyxutil_utlMemFreeDebug(void** ppv);

// Usable size of a block made here, in bytes; 0 for null.
QAN_EXPORT_C std::size_t vyxutil_utlMemSize(const void* block);

// The bytes a piece of work on this thread may still take. While one lives
// it is its kind's budget of the thread: a take of more than is left is
// refused, taking nothing, and the budget keeps that it ran short. A budget
// made while another of its kind lives stands in for it until it ends. Each
// kind keeps the thread's current budget in a variable of its own, which it
// hands the constructor.
class QAN_EXPORT UtlByteBudget {
public:
    UtlByteBudget(const UtlByteBudget&) = delete;
    UtlByteBudget& operator=(const UtlByteBudget&) = delete;

    std::size_t left() const { return left_; }
    // Whether something was refused for want of room.
    bool ranShort() const { return ranShort_; }
    // Takes n bytes; false, taking nothing and running short, when fewer are left.
    bool take(std::size_t n);
    // Gives back the n bytes of a block made under this budget and freed
    // again, as a reader does that moves what it read into a larger block.
    void giveBack(std::size_t n) { left_ += n; }

protected:
    UtlByteBudget(std::size_t bytes, UtlByteBudget*& current);
    ~UtlByteBudget();

private:
    std::size_t left_;
    bool ranShort_ = false;
    UtlByteBudget*& current_;
    UtlByteBudget* previous_;
};

// While one lives, what this thread makes here (new blocks, and the bytes a
// block grows by) and the compressed values it expands take their bytes from
// it: a block or an expansion that would take more than is left is refused
// before it is made (the allocator gives E_OUTOFMEMORY). Freed bytes are not
// given back: it bounds what a piece of work makes, such as the reading of
// one request, not what it holds.
class QAN_EXPORT UtlMemBudget : public UtlByteBudget {
public:
    explicit UtlMemBudget(std::size_t bytes);
    // The budget of this thread; null while none lives.
    static UtlMemBudget* current();
};

template <class T>
HRESULT vyxutil_utlMemAlloc(plat::Slot<T>* slot, DWORD count, DWORD step, DWORD size)
{
    if (!slot)
        return E_FAIL;
    void* const before = slot->get();
    void* block = before;
    HRESULT hr = vyxutil_utlMemAlloc(&block, count, step, size);
    if (FAILED(hr) || block == before)
        return hr;
    if (before) {
        slot->repoint(static_cast<T*>(block));
        return S_OK;
    }
    *slot = plat::Slot<T>::adopt(static_cast<T*>(block));
    if (slot->empty()) {   // the handle table is full
        vyxutil_utlMemFree(&block);
        return E_FAIL;
    }
    return S_OK;
}

template <class T>
HRESULT vyxutil_utlMemFree(plat::Slot<T>* slot)
{
    if (!slot)
        return E_FAIL;
    void* block = const_cast<void*>(static_cast<const void*>(slot->release()));
    return vyxutil_utlMemFree(&block);
}

// A block of the allocator for the life of a scope (work buffers).
class UtlMemBlock {
public:
    explicit UtlMemBlock(DWORD size) { result_ = vyxutil_utlMemAlloc(&block_, size, 1, 1); }
    ~UtlMemBlock() { vyxutil_utlMemFree(&block_); }
    UtlMemBlock(const UtlMemBlock&) = delete;
    UtlMemBlock& operator=(const UtlMemBlock&) = delete;
    // S_OK, or the allocator's code (E_OUTOFMEMORY when it gave none).
    HRESULT result() const { return block_ ? S_OK : (FAILED(result_) ? result_ : E_OUTOFMEMORY); }
    char* get() { return static_cast<char*>(block_); }
    template <class T>
    T* as() { return static_cast<T*>(block_); }
    // Hands the block to the caller, who frees it with vyxutil_utlMemFree.
    void* release()
    {
        void* block = block_;
        block_ = nullptr;
        return block;
    }

private:
    void* block_ = nullptr;
    HRESULT result_ = S_OK;
};
