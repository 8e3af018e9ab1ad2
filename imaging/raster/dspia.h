// imaging/raster/dspia.h — the display of a device that scales bilevel pages
// to grey: a bilevel page of scanned images is rendered bilevel at the
// images' own grid and handed to the scale-to-gray renderer with the scale
// as fractions; every other page is rendered as a plain display renders it.
#pragma once

#include "imaging/raster/dsp.h"

namespace vexa {

class DspIA : public Dsp {
public:
    using Dsp::Dsp;

    struct Survey {
        std::uint16_t maxBits = 0;
        std::uint32_t images = 0;
        bool plainRefs = false;   // a reference of type 2
        bool boxRefs = false;     // a reference of type 3
    };
    // The objects of the filter when one is given, else the page's, and what
    // referenced resources hold.
    static Error survey(Resource& page, Array* filter, std::uint16_t value1, std::uint16_t value2,
                        std::uint16_t value3, Survey& out);

    Error render(DevInfo& devInfo, Resource& page, const Rect& view, const DspParams& params, double factor1,
                 double factor2) override;

private:
    // One image: the page's surface tree, each object handed to the renderer
    // at its own resolution; given up for renderScaled when the fractions
    // stray beyond the tolerances.
    Error renderSingleImage(DevInfo& devInfo, Resource& page, const Rect& view, const DspParams& params,
                            double factor1, double factor2, std::uint32_t images);
    Error renderScaled(DevInfo& devInfo, Resource& page, const Rect& view, const DspParams& params,
                       double factor1, double factor2);
};

} // namespace vexa
