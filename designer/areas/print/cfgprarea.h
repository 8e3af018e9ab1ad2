// designer/areas/print/cfgprarea.h — the print area inside QanCfgPr: the
// print settings folder, one node per print configuration with the library
// area's three folders below it, the print monitor node, their command
// tables, routing and drops.
#pragma once

#include "designer/areas/common/queuearea.h"
#include "designer/areas/common/requestmonitor.h"

namespace cfgpr {

using namespace cfgarea;

inline constexpr SHORT kAreaPrint = 2;
inline constexpr SHORT kNodePrintFolder = 2000;
inline constexpr SHORT kNodePrintCfg = 2001;
inline constexpr SHORT kNodePrintMonitor = 2010;

CommandTable buildCommandTable(CfgNode* node);
void expandNode(CVyxCfgTreeCtrl* tree, plat::TreeItem item, CfgNode* node);
int routeCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
int routeDrop(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target);
// The print configurations of a print settings folder, added as its children.
void listPrintConfigurations(CfgNode* folder);

// The print requests as the monitor node's monitor shows them.
const cfgarea::MonitorKind& printMonitorKind();

} // namespace cfgpr
