// imaging/rasterformats/rasterparser.h — what the bitmap, GIF, PCX and DCX
// readers share on the parser skeleton: a state that a reader and its clones
// hold together, and the frame of every step. A step starts where the one
// before ended; one that runs out of data (1105) leaves everything as it was,
// so that it is taken again once more data have come; each metaobject it
// makes is kept in the table and a copy handed out; after the reader's last
// step the end of the stream comes, holding the length of the source.
#pragma once

#include "imaging/datastreams/dsskel.h"

#include <new>

namespace vexa {

class RasterParser : public DsSkel {
protected:
    // Takes the source (also when it fails).
    explicit RasterParser(ByteSrc* source) : DsSkel(source, 3) {}
    RasterParser(const RasterParser& other) = default;

    // One step of the format from the source's position: a metaobject or none.
    virtual Error step(Metaobj*& made) = 0;
    // Where the next step starts and whether the last was taken; null when
    // the state could not be made.
    virtual std::int32_t* resumePosition() = 0;
    virtual bool* done() = 0;

    Error parseNext(Metaobj*& next) final;
    // The pending error for a state that could not be made.
    void noState();
};

// A state with the fields the frame needs (references, resume, done),
// shared by a reader and its clones and freed with the last of them.
template <class Shared>
class SharedStateParser : public RasterParser {
public:
    ~SharedStateParser() override
    {
        if (state_ && --state_->references == 0)
            delete state_;
    }

protected:
    explicit SharedStateParser(ByteSrc* source) : RasterParser(source), state_(new (std::nothrow) Shared)
    {
        if (!state_)
            noState();
    }
    SharedStateParser(const SharedStateParser& other) : RasterParser(other), state_(other.state_)
    {
        if (state_)
            ++state_->references;
    }
    std::int32_t* resumePosition() override { return state_ ? &state_->resume : nullptr; }
    bool* done() override { return state_ ? &state_->done : nullptr; }

    Shared* state_;
};

} // namespace vexa
