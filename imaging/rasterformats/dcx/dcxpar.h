// imaging/rasterformats/dcx/dcxpar.h — the DCX reader: a directory of up to
// 1024 PCX pages, each read by a PCX reader over its stretch of the file.
#pragma once

#include "imaging/rasterformats/rasterparser.h"

namespace vexa {

struct DcxParState;

class DsDcxPar : public SharedStateParser<DcxParState> {
public:
    // Takes the source (also when it fails).
    explicit DsDcxPar(ByteSrc* source);
    ~DsDcxPar() override;
    MOPipe* clone() override;

protected:
    Error step(Metaobj*& made) override;

private:
    DsDcxPar(const DsDcxPar& other);
    Error readDirectory(Metaobj*& made);
    Error openPage();
    Error passOnPage(Metaobj*& made);
};

} // namespace vexa
