// designer/areas/process/requestops.h — the operations on the automation
// service's queued requests that the job editor and the process monitor
// use: building a request from a queue entry, finding related requests,
// deleting a request with its descendants or all requests of a job, and
// taking or giving up a request's lock.
#pragma once

#include "platform/types.h"

#include <functional>
#include <string>
#include <vector>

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
    // The requests of a kind (62 or 63) whose parent reference is the
    // given kind, name and request id, as queue entries.
    HRESULT listRequestsOf(std::vector<std::vector<BYTE>>* entries, LONG kind, LONG referenceKind,
                           const std::string& referenceName, const std::string& referenceId, LONG maximum,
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
    // The process requests of jobs a monitor view lists, as queue entries:
    // all of them by priority (view 7), of one status (8, the filter value,
    // 1 for none), of one priority (9), of one job (2, the filter text; an
    // empty one searches nothing: S_FALSE), or those not working on a step (5).
    HRESULT searchMonitorView(std::vector<std::vector<BYTE>>* entries, LONG view, LONG filterValue,
                              const std::string& filterText, LONG maximum, ClientLib* lib) const;

    // Takes a request out of its approval step: every approval of its
    // collective approval (collectiveEntry) lets its document's request wait
    // again and goes, then the collective approval goes, and the request moves
    // on to its next step (collective, or its job makes no document requests:
    // then also waiting) or is left without a step. takeJobSetting reads the
    // job for that setting (when it cannot be read, libraryError gets the
    // library's error text, empty when the library gave none); without
    // locksHeld the request and its children are locked first and given back
    // at the end.
    enum class ReleaseResult {
        Released,
        JobUnreadable,        // nothing changed
        RequestLocked,        // the request is locked by another; nothing changed
        ChildrenLocked,       // a child is locked by another; nothing changed
        ApprovalsRemain,      // approvals that could not be deleted stay; the request keeps its step
    };
    ReleaseResult releaseFromApproval(const BYTE* currentEntry, const BYTE* collectiveEntry, bool takeJobSetting,
                                      bool locksHeld, ClientLib* lib, std::string* libraryError = nullptr) const;

    // Decides the approvals (entries of the collective approval's own
    // approvals) with the status, in order. Open or rejected: the approval
    // takes it. Approved: under the lock of its document's request, the last
    // approval needed releases the request (and ends the walk); another one
    // stays approved (a collective approval) or lets its document's request
    // wait and goes. Each decision is counted once, in the stored approval.
    // When a lock is held by another, goOn(the request's parent name, true
    // for the current request) says whether to go on with the next approval.
    // The number of approvals decided; *released when the request was released.
    // Deletes children of the current request (entries of its child list),
    // each with its approval in the collective approval when one is held
    // (collectiveEntry, or null): the removals are counted in the stored
    // requests under their locks, and a collective approval or the current
    // request whose counters are complete goes with them. The current request
    // and each child are locked first; goOn(parent name, true for the
    // current request) says whether to go on when another holds one (the
    // current request's lock ends the command at once). The number deleted;
    // *currentGone when the current request went too.
    int deleteChildRequests(const BYTE* currentEntry, const BYTE* collectiveEntry,
                            const std::vector<std::vector<BYTE>>& children,
                            const std::vector<std::vector<BYTE>>& approvals,
                            const std::function<bool(const std::string&, bool)>& goOn, bool* currentGone,
                            ClientLib* lib) const;

    // Changes one process request of a monitor list under its lock (given
    // back unless deleted): its priority (value 4 to 6), suspend (status 1 to
    // 2) or resume (2 to 1), retry (a failed one, 4, waits again), or delete
    // it with its descendants. S_FALSE for a status the change leaves alone;
    // the lock's failure when another holds it, or when the server refuses
    // the user a request of a job not given to him (nothing is changed then).
    // Every operation here meets that refusal where it takes a lock, and
    // reports it as it reports a lock held by another.
    enum class RequestChange { Priority, SuspendOrResume, Retry, Delete };
    HRESULT changeProcessRequest(const BYTE* entry, RequestChange change, LONG value, ClientLib* lib) const;

    int decideApprovals(const BYTE* currentEntry, const BYTE* collectiveEntry,
                        const std::vector<std::vector<BYTE>>& approvals, LONG status,
                        const std::function<bool(const std::string&, bool)>& goOn, bool* released,
                        ClientLib* lib) const;
};

// The process monitor's views.
enum MonitorView : LONG { kViewByJob = 2, kViewNoStep = 5, kViewAll = 7, kViewByStatus = 8, kViewByPriority = 9 };

// The jobs given to the session's user or the user's group, as the client
// cache lists them (read from the library record's cache machine or, when
// it names none, its library machine, at its cache location). The server
// judges every change of a request by the same links.
std::vector<std::string> usersJobs(const ClientLib* lib);

// Leaves the entries of the jobs named (ignoring case): a user sees only the
// requests of the jobs given to the user or the user's group.
void keepUsersJobs(std::vector<std::vector<BYTE>>* entries, const std::vector<std::string>& jobs);

// Moves a process request on to the first of its remaining steps
// ("kind" 0x05 "name", separated by 0x04): the step becomes its current one,
// the rest stay, and no child of the new step is done yet.
void advanceToNextStep(DmObj* request);

} // namespace cfgpc
