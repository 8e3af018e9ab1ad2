// server/commands/areas/cftws/cftws.cpp — QanCfTwS: the object command and
// search entries of the general domain.

#include "server/commands/areas/cftws/vyxcftws.h"

#include "platform/tracelog.h"
#include "server/commands/utilities/cfuts/vyxcfuts.h"

namespace {

QanTraceLog& traceLog()
{
    static QanTraceLog* log = new QanTraceLog("QanCfTwS");   // kept for the life of the process
    return *log;
}

}  // namespace

HRESULT VyxTarrowCfgServerObjectCmd(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "VyxTarrowCfgServerObjectCmd");
    return command ? vyxcfuts_CfgCommand(command, object, driver) : E_POINTER;
}

HRESULT VyxTarrowCfgServerSearchCmd(VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "VyxTarrowCfgServerSearchCmd");
    return search ? vyxcfuts_CfgSearch(search, results, driver) : E_POINTER;
}
