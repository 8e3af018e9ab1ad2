// server/commands/areas/cflbs/vyxcflbs.h — QanCfLbS, the configuration
// server of the library domain: property definitions, configuration links,
// compound-document nodes, folders, notifications, property modifications,
// plug-ins, value lists, users and groups, templates, administration and
// service configurations. The configuration dispatcher links it.
#pragma once

#include "server/commands/dispatch/cfgs/vyxcfgs.h"

#include <type_traits>

#include "core/objects/session/docid.h"

QAN_EXPORT_C HRESULT VyxLibraryCfgServerObjectCmd(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT VyxLibraryCfgServerSearchCmd(VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT VyxCfgServerDocPropDefCfgSearchCmd(VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT VyxCfgServerCpDocSearchCmd(VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver);

// Folder searches (object types 7 and 57), by the search's result list kind:
// 16 folder ids, 18 desktop folders (the list made here).
QAN_EXPORT_C HRESULT VyxCfgServerFolderListSearchCmd(VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver);
// The ids of the folders one level below a folder.
QAN_EXPORT_C HRESULT vyxcflbs_GetVyxFolderIdList(utlVyxList* folders, const FolderId* folder, IVyxDmsLibrary* driver);
// The ids of the folder links changed after a time (seconds since 1970).
QAN_EXPORT_C HRESULT vyxcflbs_GetVyxFolderIdListModifiedSince(utlVyxList* folders, LONG time, LONG libType,
                                                               IVyxDmsLibrary* driver);

// The dispatcher binds these entries by name with the contract's signatures.
static_assert(std::is_same_v<decltype(&VyxLibraryCfgServerObjectCmd), VyxCfgServerObjectCmdFn>);
static_assert(std::is_same_v<decltype(&VyxLibraryCfgServerSearchCmd), VyxCfgServerSearchCmdFn>);
static_assert(std::is_same_v<decltype(&VyxCfgServerDocPropDefCfgSearchCmd), VyxCfgServerSearchCmdFn>);
static_assert(std::is_same_v<decltype(&VyxCfgServerCpDocSearchCmd), VyxCfgServerSearchCmdFn>);
static_assert(std::is_same_v<decltype(&VyxCfgServerFolderListSearchCmd), VyxCfgServerSearchCmdFn>);
