// designer/areas/rendition/exports.cpp — the entry points through which the
// designer framework and the service manager console reach the rendition
// area.

#include "designer/areas/rendition/cfgrnarea.h"

namespace {

const cfgarea::AreaParts kParts{cfgrn::kAreaRendition, cfgrn::buildCommandTable, cfgrn::expandNode, cfgrn::routeCommand,
                                cfgrn::routeDrop, vyxDmObjTypeRenditionCfg,
                                {28900, "Rendition Service", cfgarea::kSvFirst, 28680, 28681, 28682, 28683, 28684}};

} // namespace

QAN_AREA_ENTRY_POINTS(kParts)
