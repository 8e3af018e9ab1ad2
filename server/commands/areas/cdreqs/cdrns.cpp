// server/commands/areas/cdreqs/cdrns.cpp — QanCdRnS, the rendition command
// server: one rendition request per document.

#include "server/commands/areas/cdreqs/cdreqs.h"
#include "server/commands/areas/cdreqs/vyxcdreqs.h"

#include "core/objects/records/cfgrecords2.h"

namespace {

QanTraceLog& traceLog()
{
    static QanTraceLog log("QanCdRnS");   // goes with the library when it is unloaded
    return log;
}

constexpr LONG kRenderCmd = 35;
// The size is the whole template record: submitRequests copies that many bytes from the command's
// arguments over a fresh request of this kind, so kind and size must name the same record.
constexpr cdreqs::RequestCommand kRender{"QanCdRnS", kRenderCmd, vyxDmObjTypeRendRequest, sizeof(RendRequest)};

}  // namespace

HRESULT vyxcdrns_submitRendRequest(DmCmd* cmd, utlVyxList* docIds, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "vyxcdrns_submitRendRequest");
    // S_OK from the call does not mean that every document was queued; each DocId in docIds
    // carries its own result.
    try {
        return cdreqs::submitRequests(traceLog(), kRender, cmd, docIds, driver);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT VyxDmCmdServerDocIdCmd(DmCmd* cmd, utlVyxList* docIds, VARIANT*, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "VyxDmCmdServerDocIdCmd");
    // With another command id the DocIds keep the results they came with.
    if (!cmd || cmd->cmdId != kRenderCmd)
        return E_FAIL;
    return vyxcdrns_submitRendRequest(cmd, docIds, driver);
}
