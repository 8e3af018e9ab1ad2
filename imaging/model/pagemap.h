// imaging/model/pagemap.h — a region of a page as one raster pipe whose
// bytes have a target encoding, turned by a page rotation; or, when the page
// is nothing but one image already so encoded and placed as it stands, a
// copy of that image's own bytes.
#pragma once

#include "imaging/raster/rect.h"
#include "imaging/foundation/vexaerr.h"

#include <cstdint>

namespace vexa {

class ByteSrc;
class EncDesc;
class Page;
struct RasterRequest;

struct PageMap {
    // The request's map takes page pixels to target pixels, its reserved
    // field is the page rotation in degrees, its rect the least target size
    // and its value4 the pipe's dither type. Takes over target in every
    // outcome. passThrough allows handing out the image's bytes.
    static Error buildRaster(Page& page, const Rect& region, const RasterRequest& request, EncDesc* target,
                             ByteSrc*& source, Rect& extent, std::uint32_t passThrough);
};

} // namespace vexa
