// designer/areas/process/reqdetails.h — the details of a process request as
// the library stores it: the request details of a request of the process
// monitor's main list, and the document request details of a document's
// request behind a row of its approval or document request list.
#pragma once

#include "platform/types.h"
#include "platform/window.h"

#include <string>
#include <vector>

struct ClientLib;
struct DmObj;

namespace cfgpc {

inline constexpr UINT kRequestDetailsDialog = 27500;
inline constexpr UINT kDocumentRequestDetailsDialog = 27600;

enum RequestDetailsControl : int {
    kRdLockedBy = 27510, kRdCreated, kRdProcessTime, kRdPriority, kRdStatus, kRdParentName, kRdRequestId, kRdParent,
    kRdChildren, kRdApprovals, kRdChildrenDone, kRdCollective, kRdCurrentStep, kRdCompleted, kRdRemaining,
    kRdLabels = 27540,   // the labels, each at its field's id + 30
};
enum DocumentDetailsControl : int {
    kDdDocumentId = 27610, kDdVersion1, kDdVersion2, kDdItemId, kDdVersion, kDdTitle, kDdFile, kDdLockedBy,
    kDdCreated, kDdProcessTime, kDdPriority, kDdStatus, kDdRequestId, kDdParent, kDdCurrentStep, kDdCompleted,
    kDdRemaining,
    kDdLabels = 27640,   // the labels, each at its field's id + 30
};

// A time as the monitors show it; for 0 the string zeroText when given.
std::string requestTimeText(LONG seconds, UINT zeroText = 0);
// The stored request read into the record (configuration command 1).
HRESULT readStoredRequest(DmObj* request, ClientLib* lib);

// The label of an object kind put in front of its name ("Job: "); empty
// for a kind without one.
std::string kindLabel(LONG kind);
// Label and name together; the name alone when both exceed 256 characters.
std::string labelledName(LONG kind, const std::string& name);
// The entries of a step list ("kind" 0x05 "name", separated by 0x04).
std::vector<std::string> stepEntries(const std::string& steps);

// The texts the request details show of a stored request and the held
// collective approval (null: none), by field control.
std::vector<std::pair<int, std::string>> requestDetailTexts(const DmObj* request, const DmObj* heldApproval);

// The request of the entry (and the collective approval held, null when
// none) read from the library and shown.
void showRequestDetails(ClientLib* lib, const BYTE* entry, const BYTE* heldApproval, plat::HWND owner);
// The document's request behind a row: the row itself in the document
// request list, the child entry of the same document for an approval row
// (found in the library when none is listed).
void showDocumentRequestDetails(ClientLib* lib, const BYTE* entry, bool approvalRow,
                                const std::vector<std::vector<BYTE>>& children, const BYTE* heldApproval,
                                plat::HWND owner);

} // namespace cfgpc
