// imaging/rasterformats/pcx/pcxpar.h — the PCX reader: one page holding one
// image whose run-length coded scan lines stay in the file behind a window.
#pragma once

#include "imaging/rasterformats/rasterparser.h"

namespace vexa {

struct PcxParState;

class DsPcxPar : public SharedStateParser<PcxParState> {
public:
    // Takes the source (also when it fails).
    explicit DsPcxPar(ByteSrc* source);
    ~DsPcxPar() override;
    MOPipe* clone() override;

protected:
    Error step(Metaobj*& made) override;

private:
    DsPcxPar(const DsPcxPar& other);
    Error readHeader(Metaobj*& made);
    Error makeImage(Metaobj*& made);
};

} // namespace vexa
