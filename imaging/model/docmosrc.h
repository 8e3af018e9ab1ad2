// imaging/model/docmosrc.h — a document read as one stream of metaobjects
// for the format generators: the document metaobject, its resources' streams
// in a group, its pages' streams, and the closing metaobjects. Like the page's
// source (pgmosrc.h) it produces lazily, keeps every metaobject it made so
// that a reader can seek back, and shares what it made with its clones, each
// clone reading at its own position.
#pragma once

#include "imaging/model/mopipe.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vexa {

class Resource;
struct ObjEntry;

// What both sources share: the store of made metaobjects and the reading.
class StoredMOSrc : public MOPipe {
public:
    Error getNext(Metaobj*& next) override;
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    // The type of the next metaobject, without taking it.
    Error nextType(std::uint32_t& type) override;

    struct State {
        virtual ~State();
        // One metaobject more, or none once the stream has ended.
        virtual Error step(Metaobj*& out) = 0;
        // The next metaobject of current's stream; null (and current
        // destroyed) at its end metaobject, which is left out. A failure
        // keeps current, so the next call resumes with it.
        static Error pull(MOPipe*& current, Metaobj*& out);

        // Every metaobject made so far, the head first; a 32-bit count, so
        // a long stream never wraps round to its start.
        std::vector<Metaobj*> produced;
        int phase = 0;
        MOPipe* current = nullptr;
        std::size_t index = 0;
        std::uint32_t option = 0;
    };

protected:
    StoredMOSrc() = default;
    StoredMOSrc(std::shared_ptr<State> state, std::int32_t position)
        : state_(std::move(state)), position_(position)
    {
    }
    // Takes over the head; a null head is refused with 2.
    void start(std::shared_ptr<State> state, Metaobj* head, std::uint32_t option);
    // Produces until position is held or the stream has ended.
    Error reach(std::int32_t position);

    std::shared_ptr<State> state_;
    std::int32_t position_ = 0;
};

class DocMOSrc : public StoredMOSrc {
public:
    // Takes over the document metaobject; the resources and pages stay
    // their owner's and must outlive every clone.
    DocMOSrc(Metaobj* document, std::vector<Resource*> resources, std::vector<Resource*> pages,
             std::uint32_t option);
    MOPipe* clone() override;

private:
    using StoredMOSrc::StoredMOSrc;
};

} // namespace vexa
