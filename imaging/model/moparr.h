// imaging/model/moparr.h — lists of owned plain records that start with a
// 16-bit identifier (the font lists of presentation text), and the lookup by
// that identifier.
#pragma once

#include "imaging/foundation/array.h"

#include <cstdint>

namespace vexa {

// Records are blocks of the memory library, kept in the order appended and
// freed as plain memory with the list. The slots grow two at a time.
class PtrList {
public:
    explicit PtrList(std::uint16_t capacity = 2, std::uint16_t shift = 1);
    PtrList(const PtrList&) = delete;
    PtrList& operator=(const PtrList&) = delete;

    Error pendingError() const { return pending; }
    std::uint16_t count() const { return blocks.count(); }
    // The record at index (below count), or null.
    void* at(std::uint16_t index);
    // Stores the record behind the last; a failed growth leaves the list as it was.
    Error append(void* record);

    Error pending = 0;
    OwnArray blocks;
};

// The first record, in index order, whose leading signed 16-bit field is id.
void* FindRecordById(PtrList& list, std::int16_t id);

} // namespace vexa
