// server/commands/documents/entry.cpp — the exports of QanCdTwS: the document
// command entry with its command-code switch, the folder command entry
// (no folder command is handled here) and the search command entry.
//
// Whatever a handler returns reaches the caller; a failure is also put into
// the command record's failure HRESULT unless a handler or the driver has
// stored one already. No exception leaves an export.

#include "server/commands/documents/cdtws.h"
#include "server/commands/documents/lifecycle.h"
#include "server/commands/utilities/cduts.h"

#include "server/drivers/librarylog.h"

namespace cdtws {

// Routes numbered document commands to their handlers and wraps each call in tracing and
// library-log timing. A document command passes from the export into the switch on the record's
// cmdId, and the handler's HRESULT comes back through the export, which may copy it into the
// record. The search export hands its request straight to one handler, and the folder export
// answers with a fixed result. The trace log is shared by the three entries and is built on first
// use.
QanTraceLog& traceLog()
{
    static QanTraceLog log("QanCdTwS");
    return log;
}

plat::ModuleHandle ownModule()
{
    // The function's own address is the lookup key, so the answer follows the binary this code is
    // linked into. The static keeps the first result, and later calls do no lookup.
    static const plat::ModuleHandle self = plat::moduleOfAddress(reinterpret_cast<const void*>(&ownModule));
    return self;
}

namespace {

// The handler of a command id; E_FAIL for an id without one.
HRESULT runCommand(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver)
{
    // Ids that share a handler are not told apart here; the handler still gets the whole record.
    // An id without a case, such as 7, ends in default and yields E_FAIL.
    switch (cmd->cmdId) {
    case 4:
    case 6:
        return vyxcdtws_documentAddFromTransfer(cmd, extra, driver);
    case 5:
    case 59:
        return vyxcdtws_documentAddFromLibrary(cmd, extra, driver);
    case 8:
        return vyxcdtws_cancelCheckoutDocId(cmd, extra, driver);
    case 9:
        return vyxcdtws_changePasswordCmd(cmd, extra, driver);
    case 10:
        return vyxcdtws_checkinByTransfer(cmd, 1, extra, driver);
    case 11:
    case 12:
        return vyxcdtws_checkoutDocId(cmd, extra, driver);
    case 13:
    case 14:
        return vyxcdtws_copyDocId(cmd, 1, extra, driver);
    case 16:
        return vyxcdtws_cpdocmanagerDocId(cmd, docIds, extra, driver);
    case 18:
        return vyxcdtws_deleteDocIdList(cmd, docIds, extra, driver);
    case 19:
    // Both ids run the same code: the folder handler chooses between assign, remove and copy by
    // the mode field of the record, not by cmdId.
    case 20:
        return vyxcdtws_folderassignDocIdList(cmd, docIds, extra, driver);
    case 26:
    case 38:
        return vyxcdtws_savedsearchCmd(cmd, extra, driver);
    case 30:
        return vyxcdtws_propertiesDocIdList(cmd, docIds, extra, driver);
    case 32:
        return vyxcdtws_velcorDocVersionDocIdList(cmd, docIds, extra, driver);
    case 33:
        return vyxcdtws_velcorDocWorkflowDocIdList(cmd, docIds, extra, driver);
    case 34:
        return vyxcdtws_renameDocId(cmd, extra, driver);
    case 37:
        return vyxcdtws_reviseDocId(cmd, extra, driver);
    case 39:
        return vyxcdtws_securityactionDocIdList(cmd, docIds, extra, driver);
    case 40:
        return lifecycle::transitionAsFiled(cmd, docIds, extra, driver);
    case 42:
        return vyxcdtws_viewDocId(cmd, extra, driver);
    case 44:
    case 49:
        return vyxcdtws_versionarchiveDocIdList(cmd, docIds, extra, driver);
    case 45:
    case 47:
        return vyxcdtws_versionindexDocIdList(cmd, docIds, extra, driver);
    case 46:
        return vyxcdtws_versionHistory(cmd, extra, driver);
    case 48:
    case 61:
        return vyxcdtws_versionpermanentDocIdList(cmd, docIds, extra, driver);
    case 50:
        return vyxcdtws_documentUpdateLibrary(cmd, extra, driver);
    case 52:
        return vyxcdtws_docrenditionCmd(cmd, docIds, extra, driver);
    case 53:
        return vyxcdtws_validateDocIdDataByList(cmd, docIds, extra, driver);
    // Commands 55, 213, 221 and 222 are called without extra, so what the caller passes there does
    // not reach them.
    case 55:
        return vyxcdtws_docnumberGenerateCmd(cmd, docIds, driver);
    case 63:
        return vyxcdtws_documentBulkLoad(cmd, extra, driver);
    case 65:
        return vyxcdtws_declareDORDocIdList(cmd, docIds, extra, driver);
    case 68:
        return vyxcdtws_documentXMLImport(cmd, extra, driver);
    case 69:
        return vyxcdtws_documentXMLExport(cmd, extra, driver);
    case 200:
        return vyxcdtws_transitionDocIdListByVote(cmd, docIds, extra, driver);
    case 210:
        return vyxcdtws_retrieveDocIdListViewData(cmd, docIds, extra, driver);
    case 213:
        return vyxcdtws_revisionnumberGenerateCmd(cmd, driver);
    case 215:
        return vyxcdtws_retrieveCpDocList(cmd, extra, driver);
    case 216:
        return vyxcdtws_documentData(cmd, extra, driver);
    case 217:
        return vyxcdtws_attributeModify(cmd, extra, driver);
    case 221:
        return vyxcdtws_transitionPreviousVersionsCmd(cmd, docIds, driver);
    case 222:
        return vyxcdtws_transitionWipsToStateCmd(cmd, driver);
    case 223:
        return vyxcdtws_indexDocIdList(cmd, docIds, extra, driver);
    case 227:
        return vyxcdtws_onlinelimitDocIdList(cmd, docIds, extra, driver);
    case 228:
        return vyxcdtws_getdocinfoCmd(cmd, extra, driver);
    case 229:
        return vyxcdtws_pluginCmd(cmd, extra, driver);
    case 231:
        return vyxcdtws_docprofilesDocIdList(cmd, docIds, extra, driver);
    case 232:
        return vyxcdtws_verifyuniquenessCmd(cmd, extra, driver);
    case 234:
        return vyxcdtws_getSupportFilesCmd(cmd, extra, driver);
    case 235:
        return vyxcdtws_csvfileFromSearchAndViewCmd(cmd, extra, driver);
    default:
        return E_FAIL;
    }
}

} // namespace
} // namespace cdtws

// Command 33 succeeds without reading the record or the id list. Having its own case is what makes
// it S_OK instead of the default E_FAIL.
HRESULT vyxcdtws_velcorDocWorkflowDocIdList(DmCmd*, utlVyxList*, VARIANT*, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_velcorDocWorkflowDocIdList");
    timing.end(S_OK);
    return S_OK;
}

HRESULT VyxDmCmdServerDocIdCmd(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(cdtws::traceLog(), "VyxDmCmdServerDocIdCmd");
    qan::LibraryLogTiming timing(driver, "VyxDmCmdServerDocIdCmd");
    // This value stands when cmd is null: no handler runs and there is no record to store a
    // failure in, but the result is still timed, traced and returned.
    HRESULT hr = cdtws::kNoCommandRecord;
    if (cmd) {
        // Enter and leave must stay paired. The try block holds no return and the catch swallows
        // the exception, so a throwing handler still reaches the leave call below.
        vyxcduts_commandScopeEnter();
        try {
            hr = cdtws::runCommand(cmd, docIds, extra, driver);
        } catch (...) {
            CDTWS_ERROR("ERROR: exception in a document command");
            hr = E_FAIL;
        }
        vyxcduts_commandScopeLeave();
        // The first stored failure wins, since a handler's own entry is more specific than the
        // returned code. The test is against S_OK, not FAILED, so a success code such as S_FALSE
        // is stored too. Example: command 20 refused with E_ACCESSDENIED while the field is S_OK
        // leaves E_ACCESSDENIED in the record.
        if (hr != S_OK && cdtws::failureOf(cmd) == S_OK)
            cdtws::failureOf(cmd) = hr;
    }
    timing.end(hr);
    // The code is printed as a signed decimal, so E_FAIL (0x80004005) appears as -2147467259.
    plat::tracef(cdtws::traceLog(), plat::kTraceDetail, "Return: %d", static_cast<int>(hr));
    return hr;
}

// Folder assignment does not come through here; it arrives as document commands 19 and 20.
HRESULT VyxDmCmdServerFolderIdCmd(DmCmd*, utlVyxList*, VARIANT*, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(cdtws::traceLog(), "VyxDmCmdServerFolderIdCmd");
    qan::LibraryLogTiming timing(driver, "VyxDmCmdServerFolderIdCmd");
    timing.end(E_FAIL);
    return E_FAIL;
}

HRESULT VyxDmCmdServerVyxSearchCmd(VyxSearch* search, VARIANT* result, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(cdtws::traceLog(), "VyxDmCmdServerVyxSearchCmd");
    // There is no command record on this path, so the return value alone carries a failure.
    try {
        return vyxcdtws_vyxSearchCmd(search, result, driver);
    } catch (...) {
        CDTWS_ERROR("ERROR: exception in a search command");
        return E_FAIL;
    }
}
