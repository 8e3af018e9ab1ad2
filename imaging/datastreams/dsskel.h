// imaging/datastreams/dsskel.h — the skeleton of the parsers that read a
// stream page by page: every metaobject a parser makes is kept in a table
// that its clones share, so reading back costs a copy, not a new parse,
// and a parser parses only as far as a request reaches.
//
// A derived parser supplies parseNext and clone. parseNext is called only
// when the reader stands at the first slot not yet filled and the end has
// not been delivered; it stores what it makes with storePage at
// consecutive positions and delivers a clone of the first of them. After
// the end-of-stream metaobject every request gets another copy of it.
//
// The table holds at most 65,534 metaobjects; storing one more fails with
// 0x250 (table full) rather than letting the positions wrap.
#pragma once

#include "imaging/foundation/array.h"
#include "imaging/model/mopipe.h"

#include <cstdint>

namespace vexa {

class ByteSrc;

class DsSkel : public MOPipe {
public:
    static constexpr std::uint32_t kMaxEntries = Array::kMaxSlots - 1;

    // Takes the source (also when it fails); shift: the table grows in
    // blocks of 2^shift slots (at most 8).
    DsSkel(ByteSrc* source, std::uint16_t shift);
    // A second pipe over the same table and source, at the same position.
    DsSkel(const DsSkel& other);
    ~DsSkel() override;

    Error getNext(Metaobj*& next) override;
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override
    {
        return seekPage(offset, origin, position);
    }
    Error seekPage(std::int32_t offset, std::int32_t origin, std::int32_t& position);
    // Keeps a metaobject in the table at the current position, which must
    // be empty; the table takes it, and destroys it when the store fails.
    Error storePage(Metaobj* metaobject);

    std::uint32_t index() const { return index_; }
    ByteSrc* source() const;
    // The table's slots (one more than the entries) and their room.
    std::uint32_t slotCount() const;
    std::uint32_t tableCapacity() const;
    bool complete() const;

protected:
    virtual Error parseNext(Metaobj*& next) = 0;
    // For a parseNext that stored from position on: a copy of the entry
    // there, the reader moved past it; on failure none, the reader back at
    // position.
    Error deliverStored(std::uint32_t position, Metaobj*& next);

private:
    struct State;
    Metaobj* entry(std::uint32_t i) const;
    Error parseUntil(std::uint32_t target);

    State* state_ = nullptr;
    std::uint32_t index_ = 0;
};

} // namespace vexa
