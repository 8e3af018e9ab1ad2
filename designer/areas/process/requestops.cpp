// designer/areas/process/requestops.cpp — the request operations over the
// library's configuration commands and request searches.

#include "designer/areas/process/requestops.h"

#include "designer/areas/process/editorbase.h"

#include "core/objects/dmobj.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/processrecords.h"
#include "core/objects/session/session.h"
#include "core/objects/lists/typedlists.h"
#include "core/util/vyxlist.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace cfgpc {
namespace {

namespace pq = processrec::process;
namespace aq = processrec::approval;
namespace qe = processrec::entry;
namespace rs = processrec::search;

// Carries out the monitor's operations on process and approval requests through numbered
// configuration commands and searches. List entries come in as raw bytes; fromEntry makes a record
// with just the key, command sends it, and a read brings back the stored fields. Process requests
// and approvals form two trees under a job, tied together by document name and kind, and
// KindPlaces lets the same helpers serve both. Operations that change several requests lock the
// request first and then its children, and give the locks back in the opposite order. S_FALSE is a
// meaningful answer in several methods, so testing with SUCCEEDED alone can miss it.
constexpr LONG kRequestRead = 1, kRequestWrite = 5, kRequestDelete = 9, kRequestLock = 18, kRequestUnlock = 19;
// The most entries one search asks for. Locking a request's children uses the larger limit; the
// tree walks and approval searches use the smaller one.
constexpr LONG kMaxResults = 1000, kMaxChildren = 5000;
constexpr LONG kDocumentKind = 5;   // a document's request below a job's

// The fields of a request's key and parent reference, by kind.
struct KindPlaces {
    LONG kind;
    // Byte offsets into the record of this kind. They differ between process and approval
    // requests, so code for both kinds goes through them.
    std::size_t objType, objName, parentType, parentName, parentKey;
    // Also the step by which runSearch walks the found list; a wrong size would misread the
    // entries after the first.
    std::size_t entrySize;
    // Both go into the search record and choose which kind of request the library looks through.
    LONG selector, cfgType;
};
// The values are given by position and have to follow the order of the members above. Several
// neighbours have the same type, so the compiler would not notice a swap.
constexpr KindPlaces kProcess{vyxDmObjTypeProcessRequest, pq::kObjType, pq::kObjName, pq::kParentType,
                              pq::kParentName, pq::kParentKey, qe::kProcessSize, rs::kSelectorProcessRequests,
                              rs::kCfgTypeProcessRequests};
constexpr KindPlaces kApproval{vyxDmObjTypeApprovalRequest, aq::kObjType, aq::kObjName, aq::kParentType,
                               aq::kParentName, aq::kParentKey, qe::kApprovalSize, rs::kSelectorApprovalRequests,
                               rs::kCfgTypeApprovalRequests};

// Goes by the header's object type, and whatever is not an approval request counts as a process
// request. The type therefore has to be set before keyOf or deleteTree sees the record; fromEntry
// does that.
const KindPlaces& placesOf(const DmObj* request)
{
    return request->hdr.objType == vyxDmObjTypeApprovalRequest ? kApproval : kProcess;
}

// The record is input and output. It goes in with the key and the fields the command needs, and
// after a read it holds the stored request, so a record that is used again for another command is
// usually rebuilt with fromEntry first.
HRESULT command(DmObj* request, LONG code, ClientLib* lib)
{
    RecordBuffer cmd(lib->session.hdr.libType, vyxDmObjTypeCfgCmd);
    setWordAt<LONG>(cmd.obj(), kCfgCmdOperation, code);
    return vyxlbcmd_cmdProcessCfgCmd(request, cmd.as<CfgCmd>(), {}, lib);
}

// Names one request. The same three values also serve as the parent reference when the requests
// below it are searched.
struct Key {
    LONG kind = 0;
    std::string name;
    std::string id;
};

Key keyOf(const DmObj* request)
{
    const KindPlaces& p = placesOf(request);
    return {wordAt<LONG>(request, p.objType), textAt(request, p.objName, pq::kNameSize),
            fieldText(request->hdr.achShortId)};
}

void fromEntry(DmObj* request, const KindPlaces& p, const BYTE* entry, ClientLib* lib);

// A repository that lists requests by the head of their queue entries
// (key name text at 0, request id at 65) leaves out the parent kind: it is
// found by reading the request under each kind it can have, and the entry
// is written in the full form.
bool completeEntry(std::vector<BYTE>* entry, const KindPlaces& p, std::initializer_list<LONG> kinds, ClientLib* lib)
{
    BYTE* e = entry->data();
    // An entry that has its id in the full layout's place is complete and is left as it is.
    if (!textAt(e, qe::kKey, 11).empty())
        return true;
    constexpr std::size_t kHeadName = 0, kHeadKey = 65;
    const std::string name = textAt(e, kHeadName, 65);
    const std::string id = textAt(e, kHeadKey, 11);
    // Without an id there is nothing to read by; runSearch then drops the entry.
    if (id.empty())
        return false;
    RecordBuffer request(lib->session.hdr.libType, p.kind);
    // The order of the kinds counts, as the first one the library can read the request under wins.
    // With job and document given, the job is tried first. The record is rebuilt for each try, so
    // a failed one leaves nothing behind.
    for (LONG kind : kinds) {
        // Starts out zeroed, so fields that are not set below read as 0 or as empty text.
        std::vector<BYTE> full(p.entrySize);
        setWordAt<LONG>(full.data(), qe::kObjType, kind);
        setTextAt(full.data(), qe::kObjName, pq::kNameSize, name);
        setTextAt(full.data(), qe::kKey, 11, id);
        fromEntry(request.obj(), p, full.data(), lib);
        if (SUCCEEDED(command(request.obj(), kRequestRead, lib))) {
            // The status and flags words a monitor shows, from the stored request.
            const bool process = p.kind == vyxDmObjTypeProcessRequest;
            setWordAt<LONG>(full.data(), qe::kStatus, wordAt<LONG>(request.obj(), process ? pq::kStatus : aq::kStatus));
            setWordAt<LONG>(full.data(), qe::kFlags, wordAt<LONG>(request.obj(), process ? pq::kFlags : aq::kFlags));
            *entry = std::move(full);
            return true;
        }
    }
    return false;
}

// The search record of a request kind: type, queue, kind, the first and
// the maximum entry, the request class and the search mode.
void searchHead(DmObj* s, const KindPlaces& p, LONG mode, LONG maximum)
{
    setWordAt<LONG>(s, rs::kType, 1);
    setWordAt<LONG>(s, rs::kSelector, p.selector);
    setWordAt<LONG>(s, rs::kObjectKind, p.kind);
    setWordAt<LONG>(s, rs::kFirst, 0);
    setWordAt<LONG>(s, rs::kMaximum, maximum);
    setWordAt<LONG>(s, rs::kCfgType, p.cfgType);
    setWordAt<LONG>(s, rs::kKind, mode);
}

// Runs the search; each entry is completed with the parent kinds it can
// have, and one that cannot be is left out.
HRESULT runSearch(std::vector<std::vector<BYTE>>* entries, const KindPlaces& p, DmObj* s,
                  std::initializer_list<LONG> kinds, ClientLib* lib)
{
    // Emptied before the search, so that a failing search does not leave the caller with entries
    // of an earlier one.
    entries->clear();
    utlVyxList found{};
    const HRESULT hr = vyxlbcmd_cmdProcessCfgSearch(&found, reinterpret_cast<VyxSearch*>(s), {}, lib);
    if (SUCCEEDED(hr)) {
        const DWORD n = vyxutil_utlVyxListHeldCount(&found, p.entrySize);
        for (DWORD i = 0; i < n; ++i) {
            const auto* e = static_cast<const BYTE*>(vyxutil_utlVyxListItem(&found, i, p.entrySize));
            // Copied, because the library's list is freed before this function returns.
            std::vector<BYTE> entry(e, e + p.entrySize);
            if (completeEntry(&entry, p, kinds, lib))
                entries->push_back(std::move(entry));
        }
    }
    // Freed after a failed search too. The result is the search's own: entries that were left out
    // do not turn it into a failure.
    vyxutil_utlVyxListFree(&found, nullptr, p.entrySize);
    return hr;
}

// The entries of a request search; by parent reference (mode 6) or by
// parent kind and name (mode 2).
HRESULT searchEntries(std::vector<std::vector<BYTE>>* entries, const KindPlaces& p, LONG mode, const Key& key,
                      LONG maximum, ClientLib* lib)
{
    RecordBuffer search(lib->session.hdr.libType, vyxDmObjTypeVyxSearch);
    DmObj* s = search.obj();
    searchHead(s, p, mode, maximum);
    // The two modes read different fields of the search record: the parent reference with kind,
    // name and id, or the object's kind and name. The first sorts by priority and date, the second
    // by name and date.
    const bool byReference = mode == rs::kModeByParentReference;
    setWordAt<LONG>(s, rs::kSortName, byReference ? 0 : 1);
    setWordAt<LONG>(s, rs::kSortDate, 1);
    setWordAt<LONG>(s, rs::kSortPriority, byReference ? 1 : 0);
    if (byReference) {
        setWordAt<LONG>(s, rs::kParentType, key.kind);
        setTextAt(s, rs::kParentName, 257, key.name);
        setTextAt(s, rs::kParentKey, 65, key.id);
        // The requests found can belong to a job or to a document, so an entry without its kind is
        // tried as both.
        if (p.kind == vyxDmObjTypeProcessRequest)
            return runSearch(entries, p, s, {LONG{vyxDmObjTypeJobCfg}, kDocumentKind}, lib);
        // A collective approval's own approvals are its documents'.
        return runSearch(entries, p, s, {LONG{vyxDmObjTypeApprovalRequest}, kDocumentKind}, lib);
    }
    setWordAt<LONG>(s, rs::kObjType, key.kind);
    setTextAt(s, rs::kObjName, 65, key.name);
    // The kind is part of the search here, so it is the one kind an incomplete entry is tried
    // with.
    return runSearch(entries, p, s, {key.kind}, lib);
}

void fromEntry(DmObj* request, const KindPlaces& p, const BYTE* entry, ClientLib* lib)
{
    // Resets the whole record first, which makes it fit for reuse in a loop. Afterwards it holds
    // the key alone: the entry's status and flags are not taken over, and whoever needs stored
    // fields has to read the request.
    vyxdmobj_ObjectInitialize(request, lib->session.hdr.libType, p.kind, nullptr);
    request->hdr.objType = p.kind;
    putField(request->hdr.achShortId, textAt(entry, qe::kKey, sizeof request->hdr.achShortId));
    setWordAt<LONG>(request, p.objType, wordAt<LONG>(entry, qe::kObjType));
    setTextAt(request, p.objName, pq::kNameSize, textAt(entry, qe::kObjName, pq::kNameSize));
}

// Works from the bottom up: the children are searched and deleted with their own trees, then the
// request itself. The kind is kept all the way down, so a process request's tree does not touch
// approvals. The result is that of the request's own delete.
HRESULT deleteTree(DmObj* request, ClientLib* lib)
{
    const KindPlaces& p = placesOf(request);
    std::vector<std::vector<BYTE>> children;
    const HRESULT hr = searchEntries(&children, p, rs::kModeByParentReference, keyOf(request), kMaxResults, lib);
    // When the children cannot be listed nothing has been deleted yet, and the request stays as
    // well, so that they do not lose their parent.
    if (FAILED(hr))
        return hr;
    RecordBuffer child(lib->session.hdr.libType, p.kind);
    for (const auto& e : children) {
        fromEntry(child.obj(), p, e.data(), lib);
        deleteTree(child.obj(), lib);   // a child that stays does not stop the walk
    }
    return command(request, kRequestDelete, lib);
}

void findOfApproval(DmObj* result, const KindPlaces& p, LONG referenceKind, const BYTE* match,
                    const BYTE* approvalEntry, ClientLib* lib)
{
    // Without a match the result keeps this empty state. Callers tell that from the empty id, as
    // releaseFromApproval does.
    vyxdmobj_ObjectInitialize(result, lib->session.hdr.libType, p.kind, nullptr);
    result->hdr.objType = p.kind;
    RecordBuffer approval(lib->session.hdr.libType, vyxDmObjTypeApprovalRequest);
    fromEntry(approval.obj(), kApproval, approvalEntry, lib);
    command(approval.obj(), kRequestRead, lib);   // the search runs whatever the read gives
    // The name and id come from the parent reference in the stored approval, but the kind comes
    // from the caller: a job to find document requests, an approval request to find the approvals
    // under it.
    const Key reference{referenceKind, textAt(approval.obj(), aq::kParentName, pq::kNameSize),
                        textAt(approval.obj(), aq::kParentKey, pq::kShortSize)};
    std::vector<std::vector<BYTE>> found;
    if (FAILED(searchEntries(&found, p, rs::kModeByParentReference, reference, kMaxResults, lib)))
        return;
    // The id cannot be compared, as the two requests have different ones, so name, ignoring case,
    // and kind have to agree. The first match is taken.
    for (const auto& e : found)
        if (equalNoCase(textAt(e.data(), qe::kObjName, pq::kNameSize), textAt(match, qe::kObjName, pq::kNameSize)) &&
            wordAt<LONG>(e.data(), qe::kObjType) == wordAt<LONG>(match, qe::kObjType)) {
            fromEntry(result, p, e.data(), lib);
            return;
        }
}

// The lock commands need to know who holds the lock; it is the user of the session. The field lies
// in the process request's layout, so this is not for approval records.
void setLockOwner(DmObj* request, ClientLib* lib)
{
    char user[65] = {};
    vyxdmobj_SessionGetUserAndGroup(user, sizeof user, nullptr, 0, &lib->session);
    setTextAt(request, pq::kLockId, pq::kShortSize, user);
}

} // namespace

void CVyxProcessRequestOps::processRequestFromEntry(DmObj* request, const BYTE* entry, ClientLib* lib) const
{
    fromEntry(request, kProcess, entry, lib);
}

void CVyxProcessRequestOps::approvalRequestFromEntry(DmObj* request, const BYTE* entry, ClientLib* lib) const
{
    fromEntry(request, kApproval, entry, lib);
}

void CVyxProcessRequestOps::findProcessRequestOfApproval(DmObj* request, const BYTE* match,
                                                         const BYTE* approvalEntry, ClientLib* lib) const
{
    findOfApproval(request, kProcess, vyxDmObjTypeJobCfg, match, approvalEntry, lib);
}

void CVyxProcessRequestOps::findApprovalRequestOfApproval(DmObj* request, const BYTE* match,
                                                          const BYTE* approvalEntry, ClientLib* lib) const
{
    findOfApproval(request, kApproval, vyxDmObjTypeApprovalRequest, match, approvalEntry, lib);
}

// Any kind other than an approval request lists process requests.
HRESULT CVyxProcessRequestOps::listRequestsOf(std::vector<std::vector<BYTE>>* entries, LONG kind, LONG referenceKind,
                                              const std::string& referenceName, const std::string& referenceId,
                                              LONG maximum, ClientLib* lib) const
{
    return searchEntries(entries, kind == vyxDmObjTypeApprovalRequest ? kApproval : kProcess,
                         rs::kModeByParentReference, {referenceKind, referenceName, referenceId}, maximum, lib);
}

HRESULT CVyxProcessRequestOps::deleteProcessRequest(DmObj* request, ClientLib* lib) const
{
    return command(request, kRequestDelete, lib);
}

HRESULT CVyxProcessRequestOps::deleteApprovalRequest(DmObj* request, ClientLib* lib) const
{
    return command(request, kRequestDelete, lib);
}

HRESULT CVyxProcessRequestOps::deleteProcessRequestTree(DmObj* request, ClientLib* lib) const
{
    return deleteTree(request, lib);
}

HRESULT CVyxProcessRequestOps::deleteApprovalRequestTree(DmObj* request, ClientLib* lib) const
{
    return deleteTree(request, lib);
}

// Approvals go first, then the process requests, each with its tree. A request that cannot be
// deleted does not stop the walk and does not show in the result, which tells whether the two
// searches worked.
HRESULT CVyxProcessRequestOps::deleteJobRequests(const std::string& job, ClientLib* lib) const
{
    std::vector<std::vector<BYTE>> approvals;
    HRESULT hr = searchEntries(&approvals, kApproval, rs::kModeByParentKindAndName,
                               {vyxDmObjTypeApprovalRequest, job, {}}, kMaxResults, lib);
    if (FAILED(hr))
        return hr;
    RecordBuffer approval(lib->session.hdr.libType, vyxDmObjTypeApprovalRequest);
    for (const auto& e : approvals) {
        fromEntry(approval.obj(), kApproval, e.data(), lib);
        deleteTree(approval.obj(), lib);
    }
    std::vector<std::vector<BYTE>> processes;
    // A failure here is returned at the end; the list is empty then, and the loop below does
    // nothing.
    hr = searchEntries(&processes, kProcess, rs::kModeByParentKindAndName, {vyxDmObjTypeJobCfg, job, {}},
                       kMaxResults, lib);
    RecordBuffer process(lib->session.hdr.libType, vyxDmObjTypeProcessRequest);
    for (const auto& e : processes) {
        fromEntry(process.obj(), kProcess, e.data(), lib);
        deleteTree(process.obj(), lib);
    }
    return hr;
}

// Builds its own record from the entry, so the caller's records are not disturbed. The value
// behind locked is set on success and otherwise keeps what it had.
HRESULT CVyxProcessRequestOps::lockProcessRequest(const BYTE* entry, LONG lock, LONG* locked, ClientLib* lib) const
{
    RecordBuffer request(lib->session.hdr.libType, vyxDmObjTypeProcessRequest);
    fromEntry(request.obj(), kProcess, entry, lib);
    setLockOwner(request.obj(), lib);
    const HRESULT hr = command(request.obj(), lock ? kRequestLock : kRequestUnlock, lib);
    if (SUCCEEDED(hr) && locked)
        *locked = lock ? 1 : 0;
    return hr;
}

// Locking stops at the first child that fails and leaves the earlier ones locked, so the caller
// has to call again with lock 0 to undo it. Unlocking goes through all the children found and
// returns the last failure, so that one stuck lock does not keep the others held. Without children
// the result is S_OK.
HRESULT CVyxProcessRequestOps::lockChildProcessRequests(const BYTE* entry, LONG lock, ClientLib* lib) const
{
    const Key parent{wordAt<LONG>(entry, qe::kObjType), textAt(entry, qe::kObjName, pq::kNameSize),
                     textAt(entry, qe::kKey, 11)};
    std::vector<std::vector<BYTE>> children;
    HRESULT hr = searchEntries(&children, kProcess, rs::kModeByParentReference, parent, kMaxChildren, lib);
    if (FAILED(hr))
        return hr;
    HRESULT last = S_OK;
    RecordBuffer child(lib->session.hdr.libType, vyxDmObjTypeProcessRequest);
    for (const auto& e : children) {
        fromEntry(child.obj(), kProcess, e.data(), lib);
        setLockOwner(child.obj(), lib);
        hr = command(child.obj(), lock ? kRequestLock : kRequestUnlock, lib);
        if (FAILED(hr)) {
            if (lock)
                return hr;
            last = hr;
        }
    }
    return last;
}

HRESULT CVyxProcessRequestOps::countRequest(DmObj* request, LONG counted, LONG removed, bool deleteWhenComplete,
                                            ClientLib* lib) const
{
    const bool approval = request->hdr.objType == vyxDmObjTypeApprovalRequest;
    const std::size_t needed = approval ? aq::kNeeded : pq::kNumChildren;
    const std::size_t countedAt = approval ? aq::kApproved : pq::kCompletedChildren;
    const std::size_t removedAt = approval ? aq::kRemoved : pq::kKilledChildren;
    // What goes in is the amount to add; the command brings the stored totals back in the same
    // fields. The caller's values are therefore overwritten.
    setWordAt<LONG>(request, countedAt, counted);
    setWordAt<LONG>(request, removedAt, removed);
    const HRESULT hr =
        command(request, deleteWhenComplete ? processrec::code::kCountOrDelete : processrec::code::kCount, lib);
    // On failure the fields still hold the amounts sent, so they are not to be read as totals.
    if (FAILED(hr))
        return hr;
    // The stored request came back; complete counters say it was deleted.
    const LONG done = wordAt<LONG>(request, countedAt) + wordAt<LONG>(request, removedAt);
    const bool complete = done >= wordAt<LONG>(request, needed);
    // With 3 needed, totals of 2 counted and 1 removed make 3, and the request was deleted:
    // S_FALSE. Both answers pass SUCCEEDED, so callers have to compare with S_FALSE. Without
    // deleteWhenComplete the answer is S_OK even when the counters are complete.
    return deleteWhenComplete && complete ? S_FALSE : S_OK;
}

HRESULT CVyxProcessRequestOps::decideApproval(DmObj* approval, LONG status, ClientLib* lib) const
{
    setWordAt<LONG>(approval, aq::kStatus, status);
    return command(approval, processrec::code::kDecide, lib);
}

// Changes the record in memory; the caller writes it. With "48", 0x05, "Sign", 0x04, "50", 0x05,
// "Run" still to do, the current step becomes kind 48 named "Sign", and "50", 0x05, "Run" remains.
// When nothing is left to do, the kind becomes 0 and the name empty, which means no current step.
void advanceToNextStep(DmObj* request)
{
    const std::string remaining = textAt(request, pq::kToDo, pq::kNameSize);
    const std::size_t end = remaining.find('\x04');
    const std::string step = remaining.substr(0, end);
    const std::size_t split = step.find('\x05');
    setWordAt<LONG>(request, pq::kTaskType, static_cast<LONG>(std::strtol(step.substr(0, split).c_str(), nullptr, 10)));
    putField(reinterpret_cast<char*>(request) + pq::kTaskName, pq::kShortSize,
             split == std::string::npos ? std::string() : step.substr(split + 1));
    putField(reinterpret_cast<char*>(request) + pq::kToDo, pq::kNameSize,
             end == std::string::npos ? std::string() : remaining.substr(end + 1));
    // The finished children belonged to the step before; the new step counts its own from 0.
    setWordAt<LONG>(request, pq::kCompletedChildren, 0);
}

HRESULT CVyxProcessRequestOps::searchMonitorView(std::vector<std::vector<BYTE>>* entries, LONG view,
                                                 LONG filterValue, const std::string& filterText, LONG maximum,
                                                 ClientLib* lib) const
{
    entries->clear();
    if (view == kViewByJob && filterText.empty())
        return S_FALSE;   // no job chosen: nothing is searched
    RecordBuffer search(lib->session.hdr.libType, vyxDmObjTypeVyxSearch);
    DmObj* s = search.obj();
    // The view is passed on as the search mode, so the view constants have to be search modes the
    // library knows.
    searchHead(s, kProcess, view, maximum);
    // The view of all requests sorts by priority and date, the others by name and date.
    const bool byPriority = view == kViewAll;
    setWordAt<LONG>(s, rs::kSortName, byPriority ? 0 : 1);
    setWordAt<LONG>(s, rs::kSortDate, 1);
    setWordAt<LONG>(s, rs::kSortPriority, byPriority ? 1 : 0);
    if (view == kViewNoStep) {
        setWordAt<LONG>(s, rs::kObjType, 0);   // the current step's kind and name
        setTextAt(s, rs::kObjName, 65, "");
        return runSearch(entries, kProcess, s, {LONG{vyxDmObjTypeJobCfg}}, lib);
    }
    setWordAt<LONG>(s, rs::kObjType, vyxDmObjTypeJobCfg);
    // The filter value counts for the priority and status views, the filter text for the job view;
    // what does not belong to the view is ignored. A status of 0 stands for no choice and becomes
    // 1.
    if (view == kViewByPriority)
        setWordAt<LONG>(s, rs::kPriority, filterValue);
    else if (view == kViewByStatus)
        setWordAt<LONG>(s, rs::kStatus, filterValue ? filterValue : 1);
    else if (view == kViewByJob)
        setTextAt(s, rs::kObjName, 65, filterText);
    return runSearch(entries, kProcess, s, {LONG{vyxDmObjTypeJobCfg}}, lib);
}

std::vector<std::string> usersJobs(const ClientLib* lib)
{
    char user[257] = {};
    char group[257] = {};
    // One byte less than the arrays is offered, so the last byte stays zero and both texts are
    // terminated.
    vyxdmobj_SessionGetUserAndGroup(user, 256, group, 256, &lib->session);
    const LibSession& s = lib->session;
    // A client cache server that is set takes precedence over the library machine.
    const char* machine = s.achClientCacheServer[0] ? s.achClientCacheServer : s.achVyxLibraryMachine;
    utlVyxList found{};
    std::vector<std::string> jobs;
    if (SUCCEEDED(vyxcache_clientReadUserGroupJobCfgList(&found, s.hdr.achName, machine, s.achSOAPServerURL, user,
                                                         group)))
        for (DWORD i = 0; i < found.dwNumInList; ++i)
            if (const std::string name = fieldText(vyxutil_utlVyxListItems<PartialObject>(found)[i].hdr.achName);
                !name.empty())
                jobs.push_back(name);
    // Freed whether or not the read worked. After a failed read the job list is empty, and
    // keepUsersJobs then removes every entry.
    vyxdmobj_PartialObjectListFree(&found);
    return jobs;
}

void keepUsersJobs(std::vector<std::vector<BYTE>>* entries, const std::vector<std::string>& jobs)
{
    // Case is ignored when job names are compared. With an empty job list no name can match, so
    // nothing is kept.
    std::erase_if(*entries, [&](const std::vector<BYTE>& e) {
        const std::string job = textAt(e.data(), qe::kObjName, pq::kNameSize);
        return std::none_of(jobs.begin(), jobs.end(), [&](const std::string& j) { return equalNoCase(j, job); });
    });
}

// Ends the approval step of a request. The documents' requests get their step cleared and their
// approvals deleted, then the collective approval goes, and last the request itself moves on. That
// order keeps the request where it is until no approval is left. The job is read first, before a
// lock is taken, so JobUnreadable leaves nothing to undo.
CVyxProcessRequestOps::ReleaseResult CVyxProcessRequestOps::releaseFromApproval(const BYTE* currentEntry,
                                                                               const BYTE* collectiveEntry,
                                                                               bool takeJobSetting, bool locksHeld,
                                                                               ClientLib* lib,
                                                                               std::string* libraryError) const
{
    // An approval that cannot be deleted is listed again after each pass:
    // the walk gives up after this many passes instead of going round for ever.
    constexpr int kReleasePasses = 5;
    constexpr std::size_t kJobNoDocumentRequests = 504;
    const LONG libType = lib->session.hdr.libType;
    bool noDocumentRequests = false;
    if (takeJobSetting) {
        RecordBuffer job(libType, vyxDmObjTypeJobCfg);
        job.obj()->hdr.objType = vyxDmObjTypeJobCfg;
        // The entry's object name is the job's name, which is what the job configuration is read
        // by.
        putField(job.obj()->hdr.achName, textAt(currentEntry, qe::kObjName, pq::kNameSize));
        RecordBuffer read(libType, vyxDmObjTypeCfgCmd);
        setWordAt<LONG>(read.obj(), kCfgCmdOperation, kRequestRead);
        constexpr std::size_t kLibraryErrorText = 513;   // the longest error text a library gives
        char error[kLibraryErrorText] = {};
        if (FAILED(vyxcfgutil_cfgobjCmd(error, job.obj(), read.as<CfgCmd>(), lib, {}))) {
            // The caller's text is set on this failure alone; the other results leave it as it
            // was.
            if (libraryError)
                *libraryError = error;
            return ReleaseResult::JobUnreadable;
        }
        noDocumentRequests = wordAt<LONG>(job.obj(), kJobNoDocumentRequests) != 0;
    }
    // decideApprovals comes here with the locks already taken and gives them back itself.
    // Otherwise they are taken here and returned at the end.
    if (!locksHeld) {
        if (FAILED(lockProcessRequest(currentEntry, 1, nullptr, lib)))
            return ReleaseResult::RequestLocked;
        if (FAILED(lockChildProcessRequests(currentEntry, 1, lib))) {
            // Some children may have been locked before the one that failed, so all of them are
            // unlocked, and then the request.
            lockChildProcessRequests(currentEntry, 0, lib);
            lockProcessRequest(currentEntry, 0, nullptr, lib);
            return ReleaseResult::ChildrenLocked;
        }
    }
    RecordBuffer collective(libType, vyxDmObjTypeApprovalRequest);
    fromEntry(collective.obj(), kApproval, collectiveEntry, lib);
    const Key approvals = keyOf(collective.obj());
    RecordBuffer child(libType, vyxDmObjTypeProcessRequest);
    RecordBuffer approval(libType, vyxDmObjTypeApprovalRequest);
    std::vector<std::vector<BYTE>> listed;
    searchEntries(&listed, kApproval, rs::kModeByParentReference, approvals, kMaxResults, lib);
    // One search gives up to 1000 approvals, so the list is fetched again after each pass. With
    // 1500 of them the first pass deletes 1000, the second 500, and the next search finds none,
    // which ends the loop.
    for (int pass = 0; pass < kReleasePasses && !listed.empty(); ++pass) {
        for (const auto& e : listed) {
            findProcessRequestOfApproval(child.obj(), e.data(), collectiveEntry, lib);
            // An empty id means that no document request belongs to this approval. The write below
            // sends the whole record, so the stored request has to be read before its step is
            // cleared.
            if (!fieldText(child.obj()->hdr.achShortId).empty() && SUCCEEDED(command(child.obj(), kRequestRead, lib))) {
                setWordAt<LONG>(child.obj(), pq::kTaskType, 0);
                setTextAt(child.obj(), pq::kTaskName, pq::kShortSize, "");
                setWordAt<LONG>(child.obj(), pq::kStatus, 1);
                command(child.obj(), kRequestWrite, lib);
            }
            fromEntry(approval.obj(), kApproval, e.data(), lib);
            command(approval.obj(), kRequestDelete, lib);
        }
        searchEntries(&listed, kApproval, rs::kModeByParentReference, approvals, kMaxResults, lib);
    }
    ReleaseResult result = ReleaseResult::Released;
    if (!listed.empty()) {
        // The collective approval and the request stay untouched, so the release can be tried
        // again. The locks are still given back below.
        result = ReleaseResult::ApprovalsRemain;   // the step is not left half released
    } else {
        command(collective.obj(), kRequestDelete, lib);
        RecordBuffer current(libType, vyxDmObjTypeProcessRequest);
        fromEntry(current.obj(), kProcess, currentEntry, lib);
        // The record from the entry has just the key; it is read first so that the write does not
        // replace the other stored fields with empty ones.
        if (SUCCEEDED(command(current.obj(), kRequestRead, lib))) {
            const bool collectiveRequest = (static_cast<std::uint32_t>(wordAt<LONG>(current.obj(), pq::kFlags)) &
                                            pq::kCollective) != 0;
            // A collective request, or a job that works without document requests, takes its next
            // step from the list of steps to do. Otherwise the request's current step is just
            // cleared. Status 1 is set when the job setting applies, and in the other cases the
            // stored status stays.
            if (collectiveRequest || noDocumentRequests) {
                advanceToNextStep(current.obj());
                if (noDocumentRequests)
                    setWordAt<LONG>(current.obj(), pq::kStatus, 1);
            } else {
                setWordAt<LONG>(current.obj(), pq::kTaskType, 0);
                setTextAt(current.obj(), pq::kTaskName, pq::kShortSize, "");
            }
            command(current.obj(), kRequestWrite, lib);
        }
    }
    // Locks the caller brought along are left alone here.
    if (!locksHeld) {
        lockChildProcessRequests(currentEntry, 0, lib);
        lockProcessRequest(currentEntry, 0, nullptr, lib);
    }
    return result;
}

int CVyxProcessRequestOps::decideApprovals(const BYTE* currentEntry, const BYTE* collectiveEntry,
                                           const std::vector<std::vector<BYTE>>& approvals, LONG status,
                                           const std::function<bool(const std::string&, bool)>& goOn,
                                           bool* released, ClientLib* lib) const
{
    constexpr LONG kApproved = 1;
    const LONG libType = lib->session.hdr.libType;
    *released = false;
    int decided = 0;
    RecordBuffer approval(libType, vyxDmObjTypeApprovalRequest);
    RecordBuffer collective(libType, vyxDmObjTypeApprovalRequest);
    RecordBuffer child(libType, vyxDmObjTypeProcessRequest);
    for (const auto& e : approvals) {
        fromEntry(approval.obj(), kApproval, e.data(), lib);
        // A decision other than approval does not move a document on, so it needs no lock and does
        // not look at the collective approval. Decisions that fail are skipped and not counted.
        if (status != kApproved) {
            if (SUCCEEDED(decideApproval(approval.obj(), status, lib)))
                ++decided;
            continue;
        }
        // An approval approved already is neither counted again nor taken for the last.
        if (SUCCEEDED(command(approval.obj(), kRequestRead, lib)) &&
            wordAt<LONG>(approval.obj(), aq::kStatus) == kApproved)
            continue;
        // The read above may have filled the record with stored fields; it goes back to the key
        // alone before the decision.
        fromEntry(approval.obj(), kApproval, e.data(), lib);
        findProcessRequestOfApproval(child.obj(), e.data(), collectiveEntry, lib);
        // The lock method takes an entry, not a record, so one is put together from the found
        // request's kind, name and id.
        std::vector<BYTE> childEntry(qe::kProcessSize);
        setWordAt<LONG>(childEntry.data(), qe::kObjType, wordAt<LONG>(child.obj(), pq::kObjType));
        setTextAt(childEntry.data(), qe::kObjName, pq::kNameSize, textAt(child.obj(), pq::kObjName, pq::kNameSize));
        setTextAt(childEntry.data(), qe::kKey, 11, fieldText(child.obj()->hdr.achShortId));
        // The user is asked with the document's name: a no ends the loop, a yes skips this
        // approval. The flag false says that a document's request was locked, true below that it
        // was the request itself or its children.
        if (FAILED(lockProcessRequest(childEntry.data(), 1, nullptr, lib))) {
            if (!goOn(textAt(e.data(), qe::kObjName, pq::kNameSize), false))
                break;
            continue;
        }
        // Read again for each approval, since the counters move with every decision, including
        // those of other users.
        fromEntry(collective.obj(), kApproval, collectiveEntry, lib);
        const bool read = SUCCEEDED(command(collective.obj(), kRequestRead, lib));
        const LONG done = wordAt<LONG>(collective.obj(), aq::kApproved) + wordAt<LONG>(collective.obj(), aq::kRemoved);
        // With 3 needed, 1 approved and 1 removed, this approval makes 3 and is the last. The
        // counters mean something just when the read worked, hence the test of read.
        if (read && done + 1 == wordAt<LONG>(collective.obj(), aq::kNeeded)) {
            // The last approval needed: the request moves on, with it and all
            // its children locked before any of them is written.
            const bool locked = SUCCEEDED(lockProcessRequest(currentEntry, 1, nullptr, lib));
            // When the request itself could not be locked, its children were not tried and there
            // is nothing of theirs to undo. The document's own lock, taken above, is given back in
            // either case.
            if (!locked || FAILED(lockChildProcessRequests(currentEntry, 1, lib))) {
                if (locked) {
                    lockChildProcessRequests(currentEntry, 0, lib);
                    lockProcessRequest(currentEntry, 0, nullptr, lib);
                }
                lockProcessRequest(childEntry.data(), 0, nullptr, lib);
                if (!goOn(textAt(currentEntry, qe::kObjName, pq::kNameSize), true))
                    break;
                continue;
            }
            *released = releaseFromApproval(currentEntry, collectiveEntry, false, true, lib) == ReleaseResult::Released;
            ++decided;
            // releaseFromApproval was told that the locks are held, so it left them in place; they
            // are given back here, children first.
            lockChildProcessRequests(currentEntry, 0, lib);
            lockProcessRequest(currentEntry, 0, nullptr, lib);
            break;
        }
        // When the request goes step by step, the documents wait for each other: the approval is
        // just recorded, and releaseFromApproval moves them on together after the last one.
        // Otherwise each document moves on as soon as it is approved.
        const bool collectiveSteps =
            (static_cast<std::uint32_t>(wordAt<LONG>(collective.obj(), aq::kFlags)) & pq::kCollective) != 0;
        if (read && collectiveSteps) {
            if (SUCCEEDED(decideApproval(approval.obj(), kApproved, lib)))
                ++decided;
        } else if (read && SUCCEEDED(command(child.obj(), kRequestRead, lib))) {
            // The document is released before its approval is decided and deleted. The approval is
            // deleted after a decision that worked, so one that failed stays listed.
            setWordAt<LONG>(child.obj(), pq::kTaskType, 0);
            setTextAt(child.obj(), pq::kTaskName, pq::kShortSize, "");
            setWordAt<LONG>(child.obj(), pq::kStatus, 1);
            command(child.obj(), kRequestWrite, lib);
            if (SUCCEEDED(decideApproval(approval.obj(), kApproved, lib))) {
                ++decided;
                // Rebuilt, because the decision may have brought stored fields back into the
                // record; the delete needs the key alone.
                fromEntry(approval.obj(), kApproval, e.data(), lib);
                command(approval.obj(), kRequestDelete, lib);
            }
        }
        lockProcessRequest(childEntry.data(), 0, nullptr, lib);
    }
    return decided;
}

int CVyxProcessRequestOps::deleteChildRequests(const BYTE* currentEntry, const BYTE* collectiveEntry,
                                               const std::vector<std::vector<BYTE>>& children,
                                               const std::vector<std::vector<BYTE>>& approvals,
                                               const std::function<bool(const std::string&, bool)>& goOn,
                                               bool* currentGone, ClientLib* lib) const
{
    const LONG libType = lib->session.hdr.libType;
    *currentGone = false;
    // Leaves before a lock is taken.
    if (children.empty())
        return 0;
    if (FAILED(lockProcessRequest(currentEntry, 1, nullptr, lib))) {
        // Here the call just reports the lock; there is nothing to go on with, so the answer is
        // not used.
        goOn(textAt(currentEntry, qe::kObjName, pq::kNameSize), true);
        return 0;
    }
    int deleted = 0;
    // Becomes true once the collective approval no longer exists, and starts so when there is
    // none. From then on the children are deleted without looking for approvals.
    bool collectiveGone = collectiveEntry == nullptr;
    RecordBuffer child(libType, vyxDmObjTypeProcessRequest);
    RecordBuffer approval(libType, vyxDmObjTypeApprovalRequest);
    RecordBuffer counted(libType, vyxDmObjTypeApprovalRequest);
    RecordBuffer current(libType, vyxDmObjTypeProcessRequest);
    for (const auto& e : children) {
        const std::string name = textAt(e.data(), qe::kObjName, pq::kNameSize);
        // The request was locked before the loop and stays locked when a child is skipped.
        if (FAILED(lockProcessRequest(e.data(), 1, nullptr, lib))) {
            if (!goOn(name, false))
                break;
            continue;
        }
        if (!collectiveGone) {
            // The child's approval: among those listed, else among the
            // collective approval's own approvals in the library.
            auto sameDocument = [&](const std::vector<BYTE>& a) {
                return equalNoCase(textAt(a.data(), qe::kObjName, pq::kNameSize), name);
            };
            // match can point into this list, so the list has to live as long as match is used.
            std::vector<std::vector<BYTE>> own;
            const std::vector<BYTE>* match = nullptr;
            if (auto at = std::find_if(approvals.begin(), approvals.end(), sameDocument); at != approvals.end()) {
                match = &*at;
            } else {
                fromEntry(counted.obj(), kApproval, collectiveEntry, lib);
                searchEntries(&own, kApproval, rs::kModeByParentReference, keyOf(counted.obj()), kMaxResults, lib);
                if (auto mine = std::find_if(own.begin(), own.end(), sameDocument); mine != own.end())
                    match = &*mine;
            }
            if (match) {
                fromEntry(approval.obj(), kApproval, match->data(), lib);
                deleteApprovalRequestTree(approval.obj(), lib);
            }
            fromEntry(counted.obj(), kApproval, collectiveEntry, lib);
            // The child is counted as removed on the collective approval too. With 2 needed and 1
            // approved, removing the other makes 2, so the library deletes the approval and the
            // answer is S_FALSE.
            collectiveGone = countRequest(counted.obj(), 0, 1, true, lib) == S_FALSE;
        }
        fromEntry(child.obj(), kProcess, e.data(), lib);
        if (SUCCEEDED(deleteProcessRequestTree(child.obj(), lib)))
            ++deleted;
        fromEntry(current.obj(), kProcess, currentEntry, lib);
        // Each child is also counted off on the request itself. Once the counters are complete the
        // library has deleted the request, and the loop ends, as there is nothing left to count
        // on.
        if (countRequest(current.obj(), 0, 1, true, lib) == S_FALSE) {
            *currentGone = true;
            break;
        }
    }
    // A request that is gone has no lock to give back.
    if (!*currentGone)
        lockProcessRequest(currentEntry, 0, nullptr, lib);
    return deleted;
}

// Takes the request's lock, makes the change and gives the lock back. The value matters for a
// priority change alone. S_FALSE means that the stored status did not allow the change and nothing
// was written.
HRESULT CVyxProcessRequestOps::changeProcessRequest(const BYTE* entry, RequestChange change, LONG value,
                                                   ClientLib* lib) const
{
    constexpr LONG kSetPriority = 6, kSetStatus = 7;
    constexpr LONG kWaiting = 1, kSuspended = 2, kFailed = 4;
    constexpr std::uint32_t kPriorityBits = 0xF;
    HRESULT hr = lockProcessRequest(entry, 1, nullptr, lib);
    if (FAILED(hr))
        return hr;
    RecordBuffer request(lib->session.hdr.libType, vyxDmObjTypeProcessRequest);
    fromEntry(request.obj(), kProcess, entry, lib);
    if (change == RequestChange::Delete) {
        hr = deleteProcessRequestTree(request.obj(), lib);
        if (SUCCEEDED(hr))
            return hr;   // a deleted request has no lock to give back
    } else if (change == RequestChange::Priority) {
        // The priority is sent in the flags word, cut to its low four bits: 5 stays 5, and 21
        // would become 5 as well.
        setWordAt<LONG>(request.obj(), pq::kFlags, value & static_cast<LONG>(kPriorityBits));
        hr = command(request.obj(), kSetPriority, lib);
    } else {
        // The status is looked at under the lock: the stored one, not the listed one.
        RecordBuffer stored(lib->session.hdr.libType, vyxDmObjTypeProcessRequest);
        fromEntry(stored.obj(), kProcess, entry, lib);
        hr = command(stored.obj(), kRequestRead, lib);
        const LONG status = wordAt<LONG>(stored.obj(), pq::kStatus);
        LONG next = 0;
        // Retry takes 4 to 1; suspend or resume takes 1 to 2 and 2 back to 1. In any other status
        // next stays 0, so a request that changed since it was listed is left alone.
        if (change == RequestChange::Retry && status == kFailed)
            next = kWaiting;
        else if (change == RequestChange::SuspendOrResume && status == kWaiting)
            next = kSuspended;
        else if (change == RequestChange::SuspendOrResume && status == kSuspended)
            next = kWaiting;
        // A failed read also leads here with some status in the record, so hr is tested first and
        // the failure is returned.
        if (SUCCEEDED(hr) && next == 0) {
            hr = S_FALSE;
        } else if (SUCCEEDED(hr)) {
            // The new status goes into the record that holds the key alone, not into the one just
            // read.
            setWordAt<LONG>(request.obj(), pq::kStatus, next);
            hr = command(request.obj(), kSetStatus, lib);
        }
    }
    // The unlock's result is not looked at, so that the caller gets the result of the change. A
    // delete that failed comes here as well, since the request still exists.
    lockProcessRequest(entry, 0, nullptr, lib);
    return hr;
}

} // namespace cfgpc
