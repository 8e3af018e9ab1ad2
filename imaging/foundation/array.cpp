// imaging/foundation/array.cpp — segmented arrays.

#include "imaging/foundation/array.h"

#undef VEXA_UNIT
// Stores slots in segments of one size, reached through a table of pointers, so growth replaces
// the table and leaves the segments in place. The constructor cannot return an error, so it leaves
// one in pending_, which setCapacity, insert and remove return before doing anything else. The
// destructor works out from capacity_ how many segments to free, so that field has to stay in step
// with the table.
#define VEXA_UNIT "array"

namespace vexa {

namespace {

ArraySlot gScratch;   // where an access outside the capacity lands

// The zeros matter twice: a fresh slot reads 0, and a table entry without a segment is null, which
// operator[] and clearSlots test for.
Error allocateCleared(std::uint32_t bytes, void** block)
{
    if (Error e = vexamem_Allocate(bytes, block, __LINE__, VEXA_UNIT))
        return e;
    vexamem_Fill(*block, 0, bytes);
    return 0;
}

} // namespace

// With shift 4 a segment has 16 slots, so a capacity of 20 takes (20 + 15) >> 4 = 2 segments, and
// index 18 is slot 2 of segment 1.
Array::Array(std::uint16_t capacity, std::uint16_t shift)
    : shift_(shift), segmentSize_(static_cast<std::uint16_t>(shift <= kMaxShift ? 1u << shift : 0))
{
    if (shift > kMaxShift || capacity == 0) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    const std::uint16_t n = segmentCount(capacity);
    void* table = nullptr;
    if (Error e = allocateCleared(n * sizeof(ArraySlot*), &table)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    segments_ = static_cast<ArraySlot**>(table);
    for (std::uint16_t i = 0; i < n; ++i) {
        void* segment = nullptr;
        if (Error e = allocateCleared(segmentSize_ * sizeof(ArraySlot), &segment)) {
            pending_ = VEXA_SITE(e);
            return;
        }
        segments_[i] = static_cast<ArraySlot*>(segment);
        // Counting each segment as it is attached lets the destructor free exactly those if a
        // later allocation fails.
        capacity_ = static_cast<std::uint16_t>(capacity_ + segmentSize_);
    }
    capacity_ = capacity;
}

Array::~Array()
{
    if (!segments_)
        return;
    const std::uint16_t n = segmentCount(capacity_);
    for (std::uint16_t i = 0; i < n; ++i) {
        void* segment = segments_[i];
        vexamem_Free(&segment, __LINE__, VEXA_UNIT);
    }
    void* table = segments_;
    vexamem_Free(&table, __LINE__, VEXA_UNIT);
}

ArraySlot& Array::operator[](std::uint32_t index)
{
    if (index >= capacity_ || !segments_ || !segments_[index >> shift_]) {
        VEXA_ERROR(kErrBadValue);
        gScratch = 0;
        return gScratch;
    }
    if (index >= count_)
        count_ = static_cast<std::uint16_t>(index + 1);
    return segments_[index >> shift_][index & (segmentSize_ - 1u)];
}

Error Array::setCapacity(std::uint16_t capacity)
{
    if (pending_)
        return pending_;
    if (count_ > capacity)
        count_ = capacity;
    if (capacity == 0)
        capacity = 1;
    const std::uint16_t oldSegments = segmentCount(capacity_);
    const std::uint16_t newSegments = segmentCount(capacity);
    if (oldSegments == newSegments) {
        capacity_ = capacity;
        return 0;
    }
    for (std::uint16_t i = oldSegments; i > newSegments; --i) {
        void* segment = segments_[i - 1];
        vexamem_Free(&segment, __LINE__, VEXA_UNIT);
        // If the table allocation below fails, the old capacity still stands, and this null is
        // what keeps operator[] and clearSlots off the freed segment.
        segments_[i - 1] = nullptr;
    }
    void* table = nullptr;
    if (Error e = allocateCleared(newSegments * sizeof(ArraySlot*), &table))
        return VEXA_SITE(e);
    const std::uint16_t kept = oldSegments < newSegments ? oldSegments : newSegments;
    // The capacity may cover only segments that exist. Growing from 5 to 9 slots with shift 2 sets
    // it to 8, then 12 once the third segment is in, and finally 9; a failure in between leaves 8.
    capacity_ = static_cast<std::uint16_t>(
        capacity < static_cast<std::uint32_t>(oldSegments) * segmentSize_ ? capacity : oldSegments * segmentSize_);
    auto** grown = static_cast<ArraySlot**>(table);
    for (std::uint16_t i = 0; i < kept; ++i)
        grown[i] = segments_[i];
    void* old = segments_;
    vexamem_Free(&old, __LINE__, VEXA_UNIT);
    segments_ = grown;
    for (std::uint16_t i = oldSegments; i < newSegments; ++i) {
        void* segment = nullptr;
        if (Error e = allocateCleared(segmentSize_ * sizeof(ArraySlot), &segment))
            return VEXA_SITE(e);
        segments_[i] = static_cast<ArraySlot*>(segment);
        capacity_ = static_cast<std::uint16_t>(capacity_ + segmentSize_);
    }
    capacity_ = capacity;
    return 0;
}

Error Array::insert(std::uint32_t index, ArraySlot value)
{
    if (pending_)
        return pending_;
    if (index > count_)
        return VEXA_ERROR(kErrBadArgument);
    if (count_ == capacity_) {
        // The capacity is 16-bit: a full array of 65535 slots cannot grow.
        if (capacity_ == kMaxSlots)
            return VEXA_ERROR(kErrBadArgument);
        if (Error e = setCapacity(static_cast<std::uint16_t>(capacity_ + 1)))
            return VEXA_SITE(e);
    }
    // Runs from the top down so that no slot is overwritten before it is copied. The first write,
    // at the old count, makes operator[] raise the count; when appending, the loop is skipped and
    // the final write raises it.
    for (std::uint32_t k = count_; k > index; --k)
        (*this)[k] = (*this)[k - 1];
    (*this)[index] = value;
    return 0;
}

Error Array::remove(std::uint32_t index)
{
    if (pending_)
        return pending_;
    if (index >= count_)
        return VEXA_ERROR(kErrBadArgument);
    // The last slot is zeroed after the shift because clearSlots also visits slots beyond the
    // count and would otherwise dispose of the same element twice.
    for (std::uint32_t k = index + 1; k < count_; ++k)
        (*this)[k - 1] = (*this)[k];
    (*this)[count_ - 1u] = 0;
    --count_;
    return 0;
}

void Array::clearSlots(void (*dispose)(ArraySlot))
{
    if (dispose && segments_) {
        const std::uint16_t n = segmentCount(capacity_);
        for (std::uint16_t i = 0; i < n; ++i) {
            if (!segments_[i])
                continue;
            for (std::uint16_t k = 0; k < segmentSize_; ++k) {
                ArraySlot& slot = segments_[i][k];
                if (slot) {
                    dispose(slot);
                    slot = 0;
                }
            }
        }
    }
    count_ = 0;
}

void disposeBlock(ArraySlot slot)
{
    void* block = reinterpret_cast<void*>(slot);
    vexamem_Free(&block, __LINE__, VEXA_UNIT);
}

void disposeBufferRecord(ArraySlot slot)
{
    // The slot must not be null, and clearSlots passes only nonzero ones. The data goes first,
    // since its pointer is lost with the record.
    auto* record = reinterpret_cast<BufferRecord*>(slot);
    if (record->data && record->ownsData) {
        void* data = record->data;
        vexamem_Free(&data, __LINE__, VEXA_UNIT);
    }
    disposeBlock(slot);
}

} // namespace vexa
