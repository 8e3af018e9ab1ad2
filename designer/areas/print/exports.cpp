// designer/areas/print/exports.cpp — the entry points through which the
// designer framework and the service manager console reach the print
// area.

#include "designer/areas/print/cfgprarea.h"

namespace {

const cfgarea::AreaParts kParts{cfgpr::kAreaPrint, cfgpr::buildCommandTable, cfgpr::expandNode, cfgpr::routeCommand,
                                cfgpr::routeDrop, vyxDmObjTypePrintCfg,
                                {26950, "Print Service", cfgarea::kSvFirst, 26680, 26681, 26682, 26683, 26684}};

} // namespace

QAN_AREA_ENTRY_POINTS(kParts)
