// server/commands/areas/cdreqs/cdprs.cpp — QanCdPrS, the print command
// server: one print request per document that may be printed.

#include "server/commands/areas/cdreqs/cdreqs.h"
#include "server/commands/areas/cdreqs/vyxcdreqs.h"

#include "core/objects/records/cfgrecords2.h"

namespace {

QanTraceLog& traceLog()
{
    static QanTraceLog log("QanCdPrS");   // goes with the library when it is unloaded
    return log;
}

constexpr LONG kPrintCmd = 28;
constexpr cdreqs::RequestCommand kPrint{"QanCdPrS", kPrintCmd, vyxDmObjTypePrintRequest, sizeof(PrintRequest)};

}  // namespace

HRESULT vyxcdprs_submitPrintRequest(DmCmd* cmd, utlVyxList* docIds, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "vyxcdprs_submitPrintRequest");
    try {
        return cdreqs::submitRequests(traceLog(), kPrint, cmd, docIds, driver);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT VyxDmCmdServerDocIdCmd(DmCmd* cmd, utlVyxList* docIds, VARIANT*, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "VyxDmCmdServerDocIdCmd");
    if (!cmd || cmd->cmdId != kPrintCmd)
        return E_FAIL;
    return vyxcdprs_submitPrintRequest(cmd, docIds, driver);
}
