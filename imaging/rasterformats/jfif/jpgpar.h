// imaging/rasterformats/jfif/jpgpar.h — the JFIF reader: the marker
// segments up to the frame header give the image's size, components and
// (from the "JFIF" APP0 segment) its density; the image's data are the
// whole file, still compressed, decoded only when the image is opened.
// After the frame the reader only looks for the end-of-image marker.
#pragma once

#include "imaging/rasterformats/rasterparser.h"

namespace vexa {

struct JpgParState;

class DsJpgPar : public SharedStateParser<JpgParState> {
public:
    // Takes the source (also when it fails).
    explicit DsJpgPar(ByteSrc* source);
    ~DsJpgPar() override;
    MOPipe* clone() override;

protected:
    Error step(Metaobj*& made) override;

private:
    DsJpgPar(const DsJpgPar& other);
    Error readMarker(std::int32_t& consumed);
    // Past the rest of the segment, of which read bytes were read after its
    // consumed marker and length bytes.
    Error skipSegment(std::int32_t start, std::int32_t consumed, std::int32_t read);
    Error readApp0(std::int32_t start);
    Error readFrame(Metaobj*& made);
    Error scanToEnd(Metaobj*& made);
};

} // namespace vexa
