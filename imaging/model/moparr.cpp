// imaging/model/moparr.cpp — record lists.

#include "imaging/model/moparr.h"

#include <cstring>

#undef VEXA_UNIT
// Grows the slot array behind a record list as records are appended, and finds a record by the
// number at its start, walking the list through at.
#define VEXA_UNIT "moparr"

namespace vexa {

namespace {

constexpr std::uint16_t kGrowth = 2;

} // namespace

PtrList::PtrList(std::uint16_t capacity, std::uint16_t shift) : blocks(capacity, shift, true, disposeBlock)
{
    pending = blocks.pendingError();
}

void* PtrList::at(std::uint16_t index)
{
    if (index >= blocks.count())
        return nullptr;
    return reinterpret_cast<void*>(blocks[index]);
}

Error PtrList::append(void* record)
{
    const std::uint16_t index = blocks.count();
    if (index == blocks.capacity()) {
        // Tested before the addition, so the sum stays within kMaxSlots.
        if (blocks.capacity() > Array::kMaxSlots - kGrowth)
            return VEXA_ERROR(kErrListFull);
        Error chain = 0;
        if (VEXA_PASS(chain, blocks.setCapacity(static_cast<std::uint16_t>(blocks.capacity() + kGrowth))))
            return chain;
    }
    blocks[index] = reinterpret_cast<ArraySlot>(record);
    return 0;
}

void* FindRecordById(PtrList& list, std::int16_t id)
{
    for (std::uint16_t i = 0; i < list.count(); ++i) {
        void* record = list.at(i);
        std::int16_t leading = 0;
        if (record) {
            // Copied out byte by byte because the record's type and alignment are unknown here. A
            // null slot is passed over first, so it cannot match id 0.
            std::memcpy(&leading, record, sizeof leading);
            if (leading == id)
                return record;
        }
    }
    return nullptr;
}

} // namespace vexa
