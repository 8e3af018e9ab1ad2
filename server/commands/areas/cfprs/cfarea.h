// server/commands/areas/cfprs/cfarea.h — what the print (QanCfPrS) and
// rendition (QanCfRnS) configuration servers share: each serves a few
// configuration kinds with the generic command and one request kind with
// the request protocol.
#pragma once

#include "server/commands/dispatch/cfgs/vyxcfgs.h"

#include "platform/tracelog.h"

#include <initializer_list>

namespace cfarea {

struct Area {
    const char* source;                 // trace source file
    std::initializer_list<LONG> cfgKinds;
    LONG requestKind;
};

// VyxCfgServerObjectCmd of the area: its configuration kinds take codes 1,
// 2, 3, 4, 5, 9, 14, 15 and 16; its request kind codes 1, 2, 5, 9 and 14
// and the protocol's 3 (new), 6 (status), 8 (field copy) and 18 (lock).
HRESULT objectCmd(QanTraceLog& log, const Area& area, CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver);
// VyxCfgServerSearchCmd of the area: the generic search of its kinds.
HRESULT searchCmd(QanTraceLog& log, const Area& area, VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver);

}  // namespace cfarea
