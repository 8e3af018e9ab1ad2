// designer/areas/rendition/cfgrnarea.h — the rendition area inside
// QanCfgRn: rendition configurations and their outputs, the library area's
// folders below them, the rendition requests node, their command tables,
// routing and drops.
#pragma once

#include "designer/areas/common/queuearea.h"
#include "designer/areas/common/requestmonitor.h"

namespace cfgrn {

using namespace cfgarea;

inline constexpr SHORT kAreaRendition = 3;
inline constexpr SHORT kNodeRenditionFolder = 2100;
inline constexpr SHORT kNodeOutputFolder = 2101;
inline constexpr SHORT kNodeRenditionCfg = 2102;
inline constexpr SHORT kNodeOutputCfg = 2103;
inline constexpr SHORT kNodeRequests = 2110;

// The types whose configurations send their results to outputs.
bool typeHasOutputs(LONG renditionType);
// The rendition type of the configuration the node stands for, read from
// its library; E_FAIL when no library is found above it. A failed read
// gives type 0.
HRESULT renditionTypeOf(CfgNode* node, LONG* type);

CommandTable buildCommandTable(CfgNode* node);
void expandNode(CVyxCfgTreeCtrl* tree, plat::TreeItem item, CfgNode* node);
int routeCommand(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
int routeDrop(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target);
// One output configuration dropped: a link within a library, a replicate
// across libraries.
int dropOutput(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target, LONG last, LONG* states);
void listRenditions(CfgNode* folder);
void listOutputs(CfgNode* folder);

// The rendition requests as the requests node's monitor shows them.
const cfgarea::MonitorKind& renditionMonitorKind();

} // namespace cfgrn
