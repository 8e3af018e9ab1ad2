// imaging/rasterformats/tiff/tifpar.h — the TIFF reader: a document whose
// every image file directory is a page holding one object area with one
// image. Only the header, the directories and their tables are read here;
// each image carries a source that reads its strips when it is decoded.
#pragma once

#include "imaging/model/mopipe.h"

namespace vexa {

class ByteSrc;
struct DsTifParState;

class DsTifPar : public MOPipe {
public:
    // Takes the source (also when it fails).
    explicit DsTifPar(ByteSrc* source);
    ~DsTifPar() override;

    Error getNext(Metaobj*& next) override;
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    MOPipe* clone() override;

private:
    DsTifPar(DsTifParState* state, std::uint32_t position);
    Error start();
    Error parsePage(std::uint32_t slot);
    Error skipDirectories(std::uint32_t target);

    DsTifParState* state_ = nullptr;
    std::uint32_t position_ = 0;
};

} // namespace vexa
