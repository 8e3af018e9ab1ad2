// server/commands/documents/cdtws.h — what the handlers of QanCdTwS share:
// the library's trace log and module, the command-code switch's handlers
// and the fields of the command record and document id they read.
//
// Every handler has the form handler(command record, [id list], [extra
// VARIANT], driver) -> HRESULT and runs inside the library's exports; a
// handler may call a sibling, or VyxDmCmdServerDocIdCmd itself, with a
// record of its own.
//
// The handlers of the switch are declared here with their arguments. A
// handler that is not built yet has a stand-in (pending.cpp) that answers
// E_FAIL like a command id without a handler; a file that defines the
// handler replaces the stand-in at link time.
#pragma once

#include "server/commands/dispatch/vyxcmds.h"
#include "server/drivers/vyxdms.h"

#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docid.h"
#include "core/util/vyxlist.h"
#include "platform/module.h"
#include "platform/tracelog.h"
#include "platform/types.h"
#include "platform/variant.h"

#include <cstring>

namespace cdtws {

// The library's trace log ("QanCdTwS").
QanTraceLog& traceLog();
// The library's own module (server working folders are placed by it).
plat::ModuleHandle ownModule();

// Failures shared by the handlers.
inline constexpr HRESULT kNoCommandRecord = plat::hresult(0x80044807);
inline constexpr HRESULT kNoIdList = plat::hresult(0x80044808);

// A field of a record at its byte offset.
template <class T, class R>
T& field(R* record, std::size_t offset)
{
    return *reinterpret_cast<T*>(reinterpret_cast<BYTE*>(record) + offset);
}
template <class T, class R>
const T& field(const R* record, std::size_t offset)
{
    return *reinterpret_cast<const T*>(reinterpret_cast<const BYTE*>(record) + offset);
}
// The command's failure HRESULT (second word of its error block).
inline HRESULT& failureOf(DmCmd* cmd) { return field<HRESULT>(cmd, kDmCmdErrorCode); }
// The command's current document.
inline DocId& currentDocId(DmCmd* cmd) { return field<DocId>(cmd, kDmCmdDocId); }

} // namespace cdtws

#define CDTWS_ERROR(text) ::plat::traceError(::cdtws::traceLog(), "QanCdTwS", __LINE__, (text))

// ---- handlers of the command-code switch ----------------------------------------------

// Add (4, 6) and add from a library document (5, 59).
HRESULT vyxcdtws_documentAddFromTransfer(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_documentAddFromLibrary(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver);
// Cancel check-out (8), check-out (11, 12), copy (13, 14), view (42).
HRESULT vyxcdtws_cancelCheckoutDocId(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_checkoutDocId(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_copyDocId(DmCmd* cmd, LONG postSteps, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_viewDocId(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver);
// Password change (9).
HRESULT vyxcdtws_changePasswordCmd(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver);
// Check-in (10), rename (34), revise (37).
HRESULT vyxcdtws_checkinByTransfer(DmCmd* cmd, LONG postSteps, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_renameDocId(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_reviseDocId(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver);
// Delete (18), library update (50).
HRESULT vyxcdtws_deleteDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_documentUpdateLibrary(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver);
// Folder assignment (19, 20).
QAN_EXPORT_C HRESULT vyxcdtws_folderassignDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver);
// Properties (30), document data (216), attribute modification (217),
// profiles (231).
HRESULT vyxcdtws_propertiesDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_documentData(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_attributeModify(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_docprofilesDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver);
// Security actions (39), document information (228).
HRESULT vyxcdtws_securityactionDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_getdocinfoCmd(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver);
// Version commands (32, 44-49, 61, 223, 227).
HRESULT vyxcdtws_velcorDocVersionDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_versionarchiveDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_versionindexDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_versionHistory(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_versionpermanentDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_indexDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_onlinelimitDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver);
// Workflow of VelcorDoc versions (33): nothing to do.
HRESULT vyxcdtws_velcorDocWorkflowDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver);
// Document ids filled from their profiles (53).
HRESULT vyxcdtws_validateDocIdDataByList(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver);
// The search command (the body of VyxDmCmdServerVyxSearchCmd).
HRESULT vyxcdtws_vyxSearchCmd(VyxSearch* search, VARIANT* result, IVyxDmsLibrary* driver);
