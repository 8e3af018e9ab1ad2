// imaging/model/tests/scriptpipe.h — a metaobject pipe that plays a script,
// standing in for the format parsers: it hands out clones of its
// metaobjects in order, then end metaobjects; on demand it answers 1105
// (data in no known format) or ends early. Clones share the script and
// start where their original stands.
#pragma once

#include "imaging/model/mopipe.h"

#include <memory>
#include <vector>

namespace vexa::test {

class ScriptPipe : public MOPipe {
public:
    using Script = std::vector<std::shared_ptr<Metaobj>>;

    // unknownAt: the place in the script that answers 1105 instead of its
    // metaobject (-1 never); endAfter: how many metaobjects are given before
    // the end comes early (-1 all).
    explicit ScriptPipe(Script script, int unknownAt = -1, int endAfter = -1)
        : script_(std::make_shared<const Script>(std::move(script))), unknownAt_(unknownAt), endAfter_(endAfter)
    {
    }
    Error getNext(Metaobj*& next) override
    {
        next = nullptr;
        ++requests_;
        if (unknownAt_ >= 0 && position_ == std::size_t(unknownAt_))
            return makeError(kErrUnknownFormat, "scriptpipe", __LINE__);
        const bool ended = position_ >= script_->size() || (endAfter_ >= 0 && position_ >= std::size_t(endAfter_));
        next = ended ? new EndMetaobj(0) : (*script_)[position_++]->clone();
        return 0;
    }
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override
    {
        const std::int64_t base = origin == 0   ? 0
                                  : origin == 1 ? std::int64_t(position_)
                                                : std::int64_t(script_->size());
        const std::int64_t target = base + offset;
        if (target < 0 || target > std::int64_t(script_->size()))
            return makeError(kErrBadArgument, "scriptpipe", __LINE__);
        position_ = std::size_t(target);
        position = std::int32_t(target);
        return 0;
    }
    MOPipe* clone() override { return new ScriptPipe(script_, unknownAt_, endAfter_, position_); }
    int requests() const { return requests_; }

private:
    ScriptPipe(std::shared_ptr<const Script> script, int unknownAt, int endAfter, std::size_t position)
        : script_(std::move(script)), unknownAt_(unknownAt), endAfter_(endAfter), position_(position)
    {
    }

    std::shared_ptr<const Script> script_;
    int unknownAt_, endAfter_;
    std::size_t position_ = 0;
    int requests_ = 0;
};

} // namespace vexa::test
