// services/engines/snapshot/pctl/qtimage.h — inside pctlimage: an image in
// memory, whichever reader made it, and how it is drawn and let go.
#pragma once

#include "services/engines/snapshot/pctl/raster.h"

#include <QImage>

namespace pctl {

struct RasterImage {
    QImage image;   // RGB32
};

void draw(RasterImage* raster, std::uint32_t* canvas, int width, int height, const double target[4],
          const double clip[4]);
void close(RasterImage* raster);

} // namespace pctl

// The module's entry for the documents only the viewer's engines read.
extern "C" const pctl::RasterApi* pctl_EngineApi();
