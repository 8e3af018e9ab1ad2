// imaging/rasterformats/bmp/bmppar.h — the bitmap reader: bitmap files with
// the 12-byte core header or a longer info header, and bitmap arrays that
// chain several of them (their icons and pointers are passed over). Each
// bitmap becomes one image whose pixels stay in the file behind a window.
#pragma once

#include "imaging/rasterformats/rasterparser.h"

namespace vexa {

struct DsBmpState;

class DsBmpPar : public SharedStateParser<DsBmpState> {
public:
    // Takes the source (also when it fails).
    explicit DsBmpPar(ByteSrc* source);
    ~DsBmpPar() override;
    MOPipe* clone() override;

protected:
    Error step(Metaobj*& made) override;

private:
    DsBmpPar(const DsBmpPar& other);
    Error buildImage(const std::uint8_t* fileHeader, Metaobj*& made);
};

} // namespace vexa
