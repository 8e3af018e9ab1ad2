// server/commands/areas/cftws/vyxcftws.h — QanCfTwS, the configuration
// server of the general domain: library configuration, classes, states,
// roles, lifecycle maps and history, work-in-progress requests, client and
// view configurations, item types and XML maps. The configuration
// dispatcher links it.
#pragma once

#include "server/commands/dispatch/cfgs/vyxcfgs.h"

QAN_EXPORT_C HRESULT VyxTarrowCfgServerObjectCmd(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT VyxTarrowCfgServerSearchCmd(VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver);
