// imaging/rasterformats/gif/gifpar.h — the GIF reader: one page the size of
// the logical screen, and for every image in the file an object area that
// places it and the image, whose LZW data stay in the file behind a window.
#pragma once

#include "imaging/rasterformats/rasterparser.h"

namespace vexa {

struct DsGifState;

class DsGifPar : public SharedStateParser<DsGifState> {
public:
    // Takes the source (also when it fails).
    explicit DsGifPar(ByteSrc* source);
    ~DsGifPar() override;
    MOPipe* clone() override;

protected:
    Error step(Metaobj*& made) override;

private:
    DsGifPar(const DsGifPar& other);
    Error readHeader(Metaobj*& made);
    Error readDescriptor(Metaobj*& made);
    Error readImage(Metaobj*& made);
    Error skipSubBlocks();
};

} // namespace vexa
