// imaging/model/docmosrc.h — a document read as one stream of metaobjects:
// the document metaobject, its resources' streams in a group, its pages'
// streams, and the closing metaobjects. Produced lazily, kept for seeking
// back, and shared by clones.
#pragma once

#include "imaging/model/mopipe.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vexa {

class Resource;

class DocMOSrc : public MOPipe {
public:
    // Takes over the document metaobject; the resources and pages stay
    // their owner's and must outlive every clone.
    DocMOSrc(Metaobj* document, std::vector<Resource*> resources, std::vector<Resource*> pages,
             std::uint32_t option);
    Error getNext(Metaobj*& next) override;
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    // The type of the next metaobject, without taking it.
    Error nextType(std::uint32_t& type) override;
    MOPipe* clone() override;

    struct State;

private:
    DocMOSrc(std::shared_ptr<State> state, std::int32_t position);
    // Produces until position is held or the stream has ended.
    Error reach(std::int32_t position);

    std::shared_ptr<State> state_;
    std::int32_t position_ = 0;
};

} // namespace vexa
