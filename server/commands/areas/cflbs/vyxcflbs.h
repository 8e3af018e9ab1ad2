// server/commands/areas/cflbs/vyxcflbs.h — QanCfLbS, the configuration
// server of the library domain: property definitions, configuration links,
// compound-document nodes, folders, notifications, property modifications,
// plug-ins, value lists, users and groups, templates, administration and
// service configurations. The configuration dispatcher links it.
#pragma once

#include "server/commands/dispatch/cfgs/vyxcfgs.h"

QAN_EXPORT_C HRESULT VyxLibraryCfgServerObjectCmd(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT VyxLibraryCfgServerSearchCmd(VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver);
