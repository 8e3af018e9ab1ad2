// designer/areas/process/requestops.h — the operations on the automation
// service's queued requests that the job editor and the process monitor
// use: building a request from a queue entry, finding related requests,
// deleting a request with its descendants or all requests of a job, and
// taking or giving up a request's lock.
#pragma once

#include "platform/types.h"

#include <string>

struct ClientLib;
struct DmObj;

namespace cfgpc {

class CVyxProcessRequestOps {
public:
    // A request of kind 62 (or 63) from its queue entry: id, parent kind and name.
    void processRequestFromEntry(DmObj* request, const BYTE* entry, ClientLib* lib) const;
    void approvalRequestFromEntry(DmObj* request, const BYTE* entry, ClientLib* lib) const;
    // Among the requests belonging to the approval's parent, the one for
    // the same parent as the entry to match; an empty request when none.
    void findProcessRequestOfApproval(DmObj* request, const BYTE* match, const BYTE* approvalEntry,
                                      ClientLib* lib) const;
    void findApprovalRequestOfApproval(DmObj* request, const BYTE* match, const BYTE* approvalEntry,
                                       ClientLib* lib) const;
    HRESULT deleteProcessRequest(DmObj* request, ClientLib* lib) const;
    HRESULT deleteApprovalRequest(DmObj* request, ClientLib* lib) const;
    // The request and its descendants of the same kind, children first.
    HRESULT deleteProcessRequestTree(DmObj* request, ClientLib* lib) const;
    HRESULT deleteApprovalRequestTree(DmObj* request, ClientLib* lib) const;
    // Every approval request of the job, then every process request, with their trees.
    HRESULT deleteJobRequests(const std::string& job, ClientLib* lib) const;
    HRESULT lockProcessRequest(const BYTE* entry, LONG lock, LONG* locked, ClientLib* lib) const;
    HRESULT lockChildProcessRequests(const BYTE* entry, LONG lock, ClientLib* lib) const;
    // Adds to a process request's children done and removed, or to a
    // collective approval's approved and removed, in the stored request under
    // its lock; with deleteWhenComplete the request goes once its counters
    // reach its count (S_FALSE then). The record gets the stored request.
    HRESULT countRequest(DmObj* request, LONG counted, LONG removed, bool deleteWhenComplete, ClientLib* lib) const;
    // Sets an approval's status and counts it once in the approval it
    // belongs to: a decision that does not move it into or out of approved
    // leaves the count. The record gets the stored approval.
    HRESULT decideApproval(DmObj* approval, LONG status, ClientLib* lib) const;
};

// Moves a process request on to the first of its remaining steps
// ("kind" 0x05 "name", separated by 0x04): the step becomes its current one,
// the rest stay, and no child of the new step is done yet.
void advanceToNextStep(DmObj* request);

} // namespace cfgpc
