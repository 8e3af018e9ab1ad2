// server/commands/areas/cfprs/cfprs.cpp — QanCfPrS, the configuration server
// of printing: print configurations (kind 23) and print requests (kind 24).
// Loaded by the configuration dispatcher by name.

#include "server/commands/areas/cfprs/cfarea.h"

namespace {

QanTraceLog& traceLog()
{
    static QanTraceLog log("QanCfPrS");   // goes with the library when it is unloaded
    return log;
}

const cfarea::Area kPrint{"QanCfPrS", {vyxDmObjTypePrintCfg}, vyxDmObjTypePrintRequest};

}  // namespace

HRESULT VyxCfgServerObjectCmd(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    return cfarea::objectCmd(traceLog(), kPrint, command, object, driver);
}

HRESULT VyxCfgServerSearchCmd(VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver)
{
    return cfarea::searchCmd(traceLog(), kPrint, search, results, driver);
}
