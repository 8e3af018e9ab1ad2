// viewer/engines/text/fit.h — the geometry of a page shown: the fit codes
// 100 to 107 over a page of W by H pixels.
#pragma once

#include "viewer/engines/manager/imageeng.h"

#include <cstdint>

namespace lumotext {

enum class Fit {
    draw,            // the record holds what to copy where
    nothingToDraw,   // the source origin lies outside the page
    zeroExtent,      // a width or height to divide by is 0
    unknownCode,     // not a fit code
    outside,         // the source rectangle reaches outside the page
};

// Fits the record's rectangles and scale for its fit code (a fit code 100
// with a scale of 0 is the caller's to refuse).
Fit fitPage(QzShowRecord& r, std::int32_t W, std::int32_t H);

} // namespace lumotext
