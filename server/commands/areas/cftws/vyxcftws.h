// server/commands/areas/cftws/vyxcftws.h — QanCfTwS, the configuration
// server of the general domain: library configuration, classes, states,
// roles, lifecycle maps and history, work-in-progress requests, client and
// view configurations, item types and XML maps. The configuration
// dispatcher links it.
#pragma once

#include "server/commands/dispatch/cfgs/vyxcfgs.h"

#include <type_traits>

QAN_EXPORT_C HRESULT VyxTarrowCfgServerObjectCmd(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT VyxTarrowCfgServerSearchCmd(VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver);
// The class search: the generic search, in a library of type 3 filtered by
// the item type the search names (when it asks for that).
QAN_EXPORT_C HRESULT VyxCfgServerClassSearchCmd(VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver);
// The item type search: one entry per item type of the repository, its
// configuration when there is one.
QAN_EXPORT_C HRESULT VyxCfgServerCMItemTypeCfgSearchCmd(VyxSearch* search, utlVyxList* results,
                                                        IVyxDmsLibrary* driver);

// Route types (bits 0-2 of a route's settings in a
// lifecycle map) and the dynamic-voter mode
// that reads the voters from a document property.
enum vyxWFMapRouteType : DWORD {
    vyxWFMapRouteTypeTransition = 0,
    vyxWFMapRouteTypeVote = 1,
};
inline constexpr DWORD vyxDynamicUserByDocProperty = 3;

// Results of a vote (the lifecycle command's sub-command 3).
inline constexpr HRESULT kVyxVoteRecorded = static_cast<HRESULT>(0x80045113);
inline constexpr HRESULT kVyxVoteApproved = static_cast<HRESULT>(0x80045114);
inline constexpr HRESULT kVyxVoteRejected = static_cast<HRESULT>(0x80045115);

// The dispatcher binds these entries by name with the contract's signatures.
static_assert(std::is_same_v<decltype(&VyxTarrowCfgServerObjectCmd), VyxCfgServerObjectCmdFn>);
static_assert(std::is_same_v<decltype(&VyxTarrowCfgServerSearchCmd), VyxCfgServerSearchCmdFn>);
static_assert(std::is_same_v<decltype(&VyxCfgServerClassSearchCmd), VyxCfgServerSearchCmdFn>);
static_assert(std::is_same_v<decltype(&VyxCfgServerCMItemTypeCfgSearchCmd), VyxCfgServerSearchCmdFn>);
