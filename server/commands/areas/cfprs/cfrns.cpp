// server/commands/areas/cfprs/cfrns.cpp — QanCfRnS, the configuration server
// of renditions: rendition destinations (kind 15), rendition configurations
// (kind 25) and rendition requests (kind 26). Loaded by the configuration
// dispatcher by name.

#include "server/commands/areas/cfprs/cfarea.h"

namespace {

QanTraceLog& traceLog()
{
    static QanTraceLog log("QanCfRnS");   // goes with the library when it is unloaded
    return log;
}

const cfarea::Area kRendition{"QanCfRnS", {vyxDmObjTypeRenditionOutputCfg, vyxDmObjTypeRenditionCfg}, vyxDmObjTypeRendRequest};

}  // namespace

HRESULT VyxCfgServerObjectCmd(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    return cfarea::objectCmd(traceLog(), kRendition, command, object, driver);
}

HRESULT VyxCfgServerSearchCmd(VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver)
{
    return cfarea::searchCmd(traceLog(), kRendition, search, results, driver);
}
