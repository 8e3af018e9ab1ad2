// imaging/rasterformats/pcx/pcxpar.h — the PCX reader: one page holding one
// image whose run-length coded scan lines stay in the file behind a window.
#pragma once

#include "imaging/datastreams/dsskel.h"

namespace vexa {

struct PcxParState;

class DsPcxPar : public DsSkel {
public:
    // Takes the source (also when it fails).
    explicit DsPcxPar(ByteSrc* source);
    ~DsPcxPar() override;
    MOPipe* clone() override;

protected:
    Error parseNext(Metaobj*& next) override;

private:
    DsPcxPar(const DsPcxPar& other);
    Error step(Metaobj*& made);
    Error readHeader(Metaobj*& made);
    Error makeImage(Metaobj*& made);

    PcxParState* state_ = nullptr;
};

} // namespace vexa
