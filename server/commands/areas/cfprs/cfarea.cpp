// server/commands/areas/cfprs/cfarea.cpp — the object command and search of
// an area with configurations and one request kind.

#include "server/commands/areas/cfprs/cfarea.h"

#include "server/commands/utilities/cfuts/vyxcfreq.h"
#include "server/commands/utilities/cfuts/vyxcfuts.h"

#include <algorithm>
#include <cstring>

namespace cfarea {

namespace {

LONG codeOf(const CfgCmd* command)
{
    LONG code;
    std::memcpy(&code, reinterpret_cast<const BYTE*>(command) + kCfgCmdOperation, sizeof code);
    return code;
}

bool isCfgKind(const Area& area, LONG kind)
{
    return std::find(area.cfgKinds.begin(), area.cfgKinds.end(), kind) != area.cfgKinds.end();
}

// VyxCfgServerPrintCfgCmd, VyxCfgServerRendCfgCmd.
HRESULT cfgCmd(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    switch (codeOf(command)) {
    case vyxDmCfgCmdGet: case vyxDmCfgCmdPut: case vyxDmCfgCmdNew: case vyxDmCfgCmdCopy: case vyxDmCfgCmdModify:
    case vyxDmCfgCmdDelete: case vyxDmCfgCmdExists: case vyxDmCfgCmdReplicate: case vyxDmCfgCmdClearReplicate:
        return vyxcfuts_CfgCommand(command, object, driver);
    default:
        return E_FAIL;
    }
}

// VyxCfgServerPrintRequestCmd, VyxCfgServerRendRequestCmd.
HRESULT requestCmd(CfgCmd* command, DmObj* request, IVyxDmsLibrary* driver)
{
    switch (codeOf(command)) {
    case vyxDmCfgCmdGet: case vyxDmCfgCmdPut: case vyxDmCfgCmdModify: case vyxDmCfgCmdDelete: case vyxDmCfgCmdExists:
        return vyxcfuts_CfgCommand(command, request, driver);
    case vyxDmCfgCmdNew: case vyxDmCfgCmdSetStatus: case vyxDmCfgCmdCopyField: case kCfgCmdRequestLock:
        return vyxcfuts_requestCmd(command, request, driver);
    default:
        return E_FAIL;
    }
}

}  // namespace

HRESULT objectCmd(QanTraceLog& log, const Area& area, CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(log, "VyxCfgServerObjectCmd");
    if (!command || !object)
        return E_FAIL;
    try {
        if (isCfgKind(area, object->hdr.objType))
            return cfgCmd(command, object, driver);
        if (object->hdr.objType == area.requestKind)
            return requestCmd(command, object, driver);
        plat::traceError(log, area.source, __LINE__, "The object type is not one of this library.");
        return E_FAIL;
    } catch (...) {
        plat::traceError(log, area.source, __LINE__, "Exception in the configuration server.");
        return E_FAIL;
    }
}

HRESULT searchCmd(QanTraceLog& log, const Area& area, VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(log, "VyxCfgServerSearchCmd");
    if (!search || (!isCfgKind(area, search->lObjKind) && search->lObjKind != area.requestKind))
        return E_FAIL;
    try {
        return vyxcfuts_CfgSearch(search, results, driver);
    } catch (...) {
        plat::traceError(log, area.source, __LINE__, "Exception in the configuration search.");
        return E_FAIL;
    }
}

}  // namespace cfarea
