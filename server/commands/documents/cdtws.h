// server/commands/documents/cdtws.h — what the handlers of QanCdTwS share:
// the library's trace log and module, the command-code switch's handlers
// and the fields of the command record and document id they read.
//
// Every handler has the form handler(command record, [id list], [extra
// VARIANT], driver) -> HRESULT and runs inside the library's exports; a
// handler may call a sibling, or VyxDmCmdServerDocIdCmd itself, with a
// record of its own.
//
// The handlers of the switch are declared here with their arguments.
#pragma once

#include "server/commands/dispatch/vyxcmds.h"
#include "interfaces/vyxdms.h"
#include "interfaces/vyxtransfer.h"

#include "core/objects/errors/dmerror.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docid.h"
#include "core/util/vyxlist.h"
#include "platform/module.h"
#include "platform/tracelog.h"
#include "platform/types.h"
#include "platform/variant.h"

#include <chrono>
#include <cstring>
#include <string>

namespace cdtws {

// The library's trace log ("QanCdTwS").
QanTraceLog& traceLog();
// The library's own module (server working folders are placed by it).
plat::ModuleHandle ownModule();

// Failures shared by the handlers.
inline constexpr HRESULT kNoCommandRecord = plat::hresult(0x80044807);
inline constexpr HRESULT kNoIdList = plat::hresult(0x80044808);

// Sizes of the path and name fields of records and commands.
inline constexpr std::size_t kPathSize = 261;
inline constexpr std::size_t kNameSize = 65;

// Document command codes the handlers send or test for.
inline constexpr LONG kCmdAdd = 4;
inline constexpr LONG kCmdCheckin = 10;
inline constexpr LONG kCmdCpDocs = 16;
inline constexpr LONG kCmdDelete = 18;
inline constexpr LONG kCmdFolderAssign = 20;
inline constexpr LONG kCmdRename = 34;
inline constexpr LONG kCmdRevise = 37;
inline constexpr LONG kCmdSecurityAction = 39;
inline constexpr LONG kCmdDocumentData = 216;

// Attempts at a unique number, and the compound-document operation that
// keeps a document's links.
inline constexpr LONG kNumberingAttempts = 2000;
inline constexpr LONG kCpDocKeep = 5;

// Milliseconds since an arbitrary start, as a tick count.
inline DWORD tickCount()
{
    using namespace std::chrono;
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The text without the blanks, tabs and line ends around it.
inline std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// A fixed text field, without reading past its size.
inline std::string text(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

// The failure into an error block, when there is one.
inline void fail(VyxErrorBlock* error, HRESULT code, const void* arg1 = nullptr, const void* arg2 = nullptr)
{
    if (error)
        vyxdmerror_formatArgs(error, code, arg1, arg2);
}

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
// The command's error block.
inline VyxErrorBlock* errorBlockOf(DmCmd* cmd) { return reinterpret_cast<VyxErrorBlock*>(cmd->errorDesc); }

// Fields of the command record read by several handlers.
inline constexpr std::size_t kDmCmdIndexOptions = 2244;      // DWORD, bit 0: index the content
inline constexpr std::size_t kDmCmdAddOptions = 2248;        // DWORD, add and check-in options
inline constexpr std::size_t kDmCmdRetrieveOptions = 2252;   // DWORD, view, check-out and copy
inline constexpr std::size_t kDmCmdFilterCmdId = 2968;       // LONG, copy: the command of the filter
inline constexpr std::size_t kDmCmdSecondPath = 3233;        // char[261]
inline constexpr std::size_t kDmCmdNewFileBase = 3494;       // char[261]

// Bit of a document id's status flags: the command just run is under
// lifecycle control for the document (set by the authority check).
inline constexpr DWORD kDocIdLifecycleControl = 1u << 4;

// The library type the driver reports; 0 when it cannot say.
LONG libraryType(IVyxDmsLibrary* driver);

// A record of the driver's library type, freed when it goes.
struct Record {
    DmObj* object = nullptr;
    Record(IVyxDmsLibrary* driver, LONG kind)
    {
        if (FAILED(vyxdmobj_ObjectAllocInitialize(&object, libraryType(driver), kind, nullptr)))
            vyxdmobj_ObjectAllocFree(&object);
    }
    ~Record() { vyxdmobj_ObjectAllocFree(&object); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    template <class T>
    T* as() const { return reinterpret_cast<T*>(object); }
};

// A document command record (kind 78) of the driver's library type for one
// operation, freed with whatever it was lent when it goes.
//
// send() is the round trip of every handler: the record, with the lent
// profile and security list, goes as an object variant to the driver's
// DocCmd and is rebuilt from what comes back, so that profile and security
// results land in the lent objects. The lent objects always stay with their
// owner.
class DocCommand {
public:
    DocCommand(IVyxDmsLibrary* driver, LONG code, const DocId* docId = nullptr);
    ~DocCommand();
    DocCommand(const DocCommand&) = delete;
    DocCommand& operator=(const DocCommand&) = delete;

    // False when the record could not be made (send then fails).
    explicit operator bool() const { return record_ != nullptr; }
    DocCmd* operator->() const { return reinterpret_cast<DocCmd*>(record_); }
    DocCmd* get() const { return reinterpret_cast<DocCmd*>(record_); }
    VyxErrorBlock* errorBlock() const { return reinterpret_cast<VyxErrorBlock*>(get()->errorDesc); }

    // Lends a profile and a security list (either may be empty) for the call.
    void lend(plat::Slot<DmObj> profile, plat::Slot<utlVyxList> security);
    // The round trip; second is the VARIANT passed along (a local empty one
    // when null). The driver's result.
    HRESULT send(VARIANT* second = nullptr);
    // The returned record's error block into the command record's.
    void copyErrorTo(DmCmd* cmd) const;

private:
    IVyxDmsLibrary* driver_;
    DmObj* record_ = nullptr;
    plat::Slot<DmObj> profile_;
    plat::Slot<utlVyxList> security_;
};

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
// Folder assignment (19, 20), judged for the driver's login: level 2 on
// each folder a document goes into or out of, and for a copy to a revision
// the old document's read right.
QAN_EXPORT_C HRESULT vyxcdtws_folderassignDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver);
namespace cdtws {
// The same as a step of a change the server accepted already (a deleted
// document taken out of every folder, a new revision given the old one's
// folders): not judged again.
HRESULT folderassignAccepted(DmCmd* cmd, utlVyxList* docIds, IVyxDmsLibrary* driver);
}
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

// Handlers of the second group of commands: records declaration (65),
// compound-document links (16, 215), numbering (55, 213), uniqueness (232),
// lifecycle transitions (40, 200, 221, 222), renditions (52), bulk load (63),
// XML import and export (68, 69), plug-in downloads (229), support files
// (234), view data (210), saved searches (26, 38) and CSV files (235).
HRESULT vyxcdtws_declareDORDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_retrieveCpDocList(DmCmd* cmd, VARIANT* reserved, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_docnumberGenerateCmd(DmCmd* cmd, utlVyxList* docIds, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_revisionnumberGenerateCmd(DmCmd* cmd, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_verifyuniquenessCmd(DmCmd* cmd, VARIANT* reserved, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_transitionDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT* reserved, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_transitionDocIdListByVote(DmCmd* cmd, utlVyxList* docIds, VARIANT* reserved, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_transitionPreviousVersionsCmd(DmCmd* cmd, utlVyxList* docIds, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_transitionWipsToStateCmd(DmCmd* cmd, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_docrenditionCmd(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_documentBulkLoad(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_documentXMLImport(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_documentXMLExport(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_pluginCmd(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_getSupportFilesCmd(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_retrieveDocIdListViewData(DmCmd* cmd, utlVyxList* docIds, VARIANT* result, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_savedsearchCmd(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_csvfileFromSearchAndViewCmd(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver);

// ---- routines of the handlers -------------------------------------------------------------

// Fills a document id from its profile (read with command 216 when none is
// given): status bits, and as wanted class, state, version, file name and the
// check-out bit. The class and state property names come from the command's
// argument area, else from the library configuration. Always 0.
HRESULT vyxcdtws_validateDocIdData(DocId* docId, DmObj* profile, LONG wantClass, LONG wantState, LONG wantVersion,
                                   LONG wantFileName, LONG wantCheckout, DmCmd* cmd, IVyxDmsLibrary* driver);

// A server download transfer: a multi-file transfer object made in this
// process (one reference, the caller's, also on failure once made) and its
// working folder. E_FAIL when the folder does not fit into capacity.
HRESULT vyxcdtws_transferCreateServerDownload(IVyxDmsTransferMulti** transfer, char* folder, DWORD capacity,
                                              IVyxDmsLibrary* driver);
// Adds a file to a transfer; the transfer's result.
HRESULT vyxcdtws_transferAddFile(IVyxDmsTransferMulti* transfer, const char* path, IVyxDmsLibrary* driver);
// Hands a transfer back in the command record's transfer slot (an IUnknown
// reference of its own); the result of the query.
HRESULT vyxcdtws_transferHandBack(DmCmd* cmd, IVyxDmsTransferMulti* transfer);

// Copies (vyxDmDocCmdCopy) or checks out (vyxDmDocCmdCheckout) one document
// into the folder: the error block of the driver's command and its document
// id come back; the path of the fetched file is written to path (261).
// Naming mode 3 gives the file a name that is unique in the folder.
HRESULT vyxcdtws_documentGetFromLibrary(VyxErrorBlock* error, char* path, const char* folder, DocId* docId,
                                        LONG namingMode, LONG docCmdCode, IVyxDmsLibrary* driver);
// Fetches the nodes of a compound-document set that are marked for it
// (operation 1: check out, 2: copy) into a new server download transfer,
// handed to the caller in transfer. On failure the error block holds the
// code, the partial download is removed and no transfer is handed out.
HRESULT vyxcdtws_cpdocGetDocumentSet(VyxErrorBlock* error, const char* subFolder, IVyxDmsTransferMulti** transfer,
                                     CpDoc* root, IVyxDmsLibrary* driver);

// ---- routines the handlers call across their groups ---------------------------------------

// The lifecycle transition tied to a command on a document.
HRESULT vyxcdtws_transitionDocId(DocId* docId, LONG mode, LONG cmdId, IVyxDmsLibrary* driver);
// The compound-document link manager (command 16).
HRESULT vyxcdtws_cpdocmanagerDocId(DmCmd* cmd, utlVyxList* docIds, VARIANT* reserved, IVyxDmsLibrary* driver);
// Checks that every child of the set has a single parent.
QAN_EXPORT_C HRESULT vyxcdcpdocs_verifySingleParentsForCpDocSet(CpDoc* set, LONG operation, IVyxDmsLibrary* driver);
// Removes the compound-document links of the document that lead nowhere.
QAN_EXPORT_C HRESULT vyxcdcpdocs_deleteOrphanedLinks(DocId* docId, IVyxDmsLibrary* driver);
// Appends an event (an 844-byte history event record) to the document's lifecycle history.
HRESULT vyxcddochists_lifecycleAddEvent(const BYTE* event, DocId* docId, IVyxDmsLibrary* driver);
