// services/automation/pcdoc.cpp — document requests: one step of a
// document's task list under the locks of its lock set (the request, its
// parent, and for the last child of a collective step all its siblings),
// the collective progress of a job's documents, the hold check, and the
// recovery of requests whose holder died while it worked on them.

#include "services/automation/pcinternal.h"
#include "services/framework/vyxqueue.h"

#include "core/objects/records/cfgrecords2.h"
#include "core/objects/session/docid.h"
#include "core/util/formatmsg.h"
#include "core/util/safestring.h"

#include <algorithm>
#include <strings.h>

namespace pcsrv {

namespace {

constexpr LONG kChildrenMax = 5000;
constexpr LONG kHoldOption = 3;

// The requests one call works on, each with whether this call holds its lock.
struct LockSet {
    std::vector<Request> members;
    std::vector<bool> held;
    std::unique_ptr<Request> parent;
    bool parentHeld = false;
    bool parentLockFailed = false;   // read, but held by another
};

bool sameRequest(const Request& a, const Request& b)
{
    return a.objType() == b.objType() && strcasecmp(a.objName().c_str(), b.objName().c_str()) == 0
           && a.key() == b.key();
}

void clearHeld(LockSet* set, const Request& r)
{
    for (std::size_t i = 0; i < set->members.size(); ++i)
        if (set->held[i] && sameRequest(set->members[i], r)) {
            set->held[i] = false;
            return;
        }
}

HRESULT getParent(const Request& r, Request* parent, ClientLib* lib)
{
    const std::string kind = kindName(r.word(pr::kParentType));
    if (kind.empty()) {
        QAN_TRACE_ERROR(trace(), "vyxdataobj_DmObjTypeStringFromDmObjType call failed");
        return E_FAIL;
    }
    parent->setKey(r.text(pr::kParentKey, pr::kShortSize));
    parent->setWord(pr::kObjType, r.word(pr::kParentType));
    parent->setText(pr::kObjName, pr::kNameSize, r.text(pr::kParentName, pr::kNameSize));
    post(kMsgReadingParent, r.level(), kind.c_str(), parent->objName().c_str(), parent->key().c_str());
    const HRESULT hr = readRequest(parent, lib);
    if (FAILED(hr))
        post(kMsgParentReadFailed, r.level(), static_cast<unsigned>(hr), kind.c_str(), parent->objName().c_str(),
             parent->key().c_str());
    return hr;
}

HRESULT getChildren(const Request& parent, std::vector<Request>* children, ServiceThread* session)
{
    post(kMsgSearchingChildren, parent.level());
    children->clear();
    std::vector<std::vector<BYTE>> entries;
    const HRESULT hr = searchRequests(&entries, session, 6, kChildrenMax, &parent);
    if (FAILED(hr)) {
        post(kMsgChildSearchFailed, parent.level(), static_cast<unsigned>(hr));
        return hr;
    }
    for (const auto& e : entries) {
        Request c(session->library.session.hdr.libType);
        requestFromEntry(&c, e.data());
        children->push_back(c);
    }
    post(kMsgChildrenFound, parent.level(), static_cast<unsigned>(children->size()));
    return hr;
}

// The parent locked by this call and read again under its lock, so that no
// count another holder wrote in between is lost.
HRESULT lockParent(LockSet* set, const Request& r, ServiceThread* session)
{
    ClientLib* lib = &session->library;
    set->parent = std::make_unique<Request>(lib->session.hdr.libType);
    HRESULT hr = getParent(r, set->parent.get(), lib);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = lockRequest(session, set->parent.get(), r.level()))) {
        set->parentLockFailed = true;
        return hr;
    }
    set->parentHeld = true;
    return readRequest(set->parent.get(), lib);
}

// Whether the parent the request names is gone from the library, as a search
// of the requests of its type and name shows: not when it is listed, nor
// when the search fails or its list may have left it out.
bool parentGone(const Request& r, ServiceThread* session)
{
    constexpr LONG kNamesakesMost = 1000;
    Request parent(session->library.session.hdr.libType);
    parent.setWord(pr::kObjType, r.word(pr::kParentType));
    parent.setText(pr::kObjName, pr::kNameSize, r.text(pr::kParentName, pr::kNameSize));
    std::vector<std::vector<BYTE>> namesakes;
    if (FAILED(searchRequests(&namesakes, session, 2, kNamesakesMost, &parent))
        || namesakes.size() >= static_cast<std::size_t>(kNamesakesMost))
        return false;
    const std::string key = r.text(pr::kParentKey, pr::kShortSize);
    return std::none_of(namesakes.begin(), namesakes.end(),
                        [&](const std::vector<BYTE>& e) { return textAt(e.data(), pr::kEntryKey, 11) == key; });
}

// A request whose parent is gone (its job ended without it) can never take
// its next step: it is marked errored, with the failed read of its parent as
// its reason, rather than locked and let go again by every pass.
void markOrphan(Request* r, HRESULT readFailure, ClientLib* lib)
{
    const std::string kind = kindName(r->word(pr::kParentType));
    const std::string name = r->text(pr::kParentName, pr::kNameSize);
    const std::string key = r->text(pr::kParentKey, pr::kShortSize);
    char text[256] = {};
    vyxutil_utlRscFormatMsg(text, sizeof text, messageModule(), kMsgParentReadFailed,
                            static_cast<unsigned>(readFailure), kind.c_str(), name.c_str(), key.c_str());
    markAsError(lib, r, text);
}

void release(LockSet* set, ServiceThread* session, int level)
{
    if (set->parent && set->parentHeld)
        unlockRequest(session, set->parent.get(), level);
    for (std::size_t i = 0; i < set->members.size(); ++i)
        if (set->held[i])
            unlockRequest(session, &set->members[i], level);
}

std::string stampPropertyOf(const Request& parent, ClientLib* lib, HRESULT* hr)
{
    *hr = S_OK;
    if (parent.objType() != vyxDmObjTypeJobCfg)
        return {};
    std::vector<BYTE> buffer(kDmObjLargestSize);
    auto* job = reinterpret_cast<DmObj*>(buffer.data());
    vyxdmobj_ObjectInitialize(job, lib->session.hdr.libType, vyxDmObjTypeJobCfg, nullptr);
    vyxutil_utlSafeStrcpy(job->hdr.achName, sizeof job->hdr.achName, parent.objName().c_str());
    *hr = cfgRead(job, lib, true);
    std::string property = SUCCEEDED(*hr) ? textAt(reinterpret_cast<const JobCfg*>(job)->achText, 0, 257) : "";
    vyxdmobj_ObjectFree(job);
    if (FAILED(*hr))
        post(kMsgCfgReadFailed, parent.level(), static_cast<unsigned>(*hr), kindName(parent.objType()).c_str(),
             parent.objName().c_str());
    return property;
}

HRESULT setChildrenStatus(const Request& parent, LONG status, ServiceThread* session)
{
    std::vector<Request> children;
    HRESULT hr = getChildren(parent, &children, session);
    if (FAILED(hr))
        return hr;
    for (Request& c : children) {
        if (FAILED(hr = readRequest(&c, &session->library))) {
            post(kMsgReadFailed, parent.level(), static_cast<unsigned>(hr));
            break;
        }
        c.setWord(pr::kStatus, status);
        if (FAILED(hr = updateRequest(&c, &session->library)))
            break;
    }
    return hr;
}

HRESULT deleteChildren(Request* parent, LockSet* set, ServiceThread* session)
{
    if (set->members.empty())
        return S_OK;
    HRESULT hr = S_OK;
    const std::string stamp = stampPropertyOf(*parent, &session->library, &hr);
    if (FAILED(hr))
        return hr;
    for (std::size_t i = 0; i < set->members.size(); ++i) {
        Request c(set->members[i]);
        if (FAILED(hr = deleteProcessRequest(&c, session, stamp.c_str())))
            return hr;
        forgetLock(session, &c);
        set->held[i] = false;
    }
    return S_OK;
}

// The parent of a collective step, its count written; the group moves on
// (or ends) when every child has finished the step.
HRESULT updateCollectiveParent(Request* parent, LockSet* set, ServiceThread* session)
{
    ClientLib* lib = &session->library;
    HRESULT hr = updateRequest(parent, lib);
    if (FAILED(hr) || !parent->allChildrenDone())
        return hr;
    addCurrentToCompleted(parent);
    if (FAILED(hr = updateRequest(parent, lib)))
        return hr;
    if (!parent->toDo().empty()) {
        setNextStep(parent);
        if (FAILED(hr = updateRequest(parent, lib)))
            return hr;
        return setChildrenStatus(*parent, kStatusReady, session);
    }
    if (FAILED(hr = deleteChildren(parent, set, session)))
        return hr;
    if (SUCCEEDED(hr = deleteProcessRequest(parent, session, nullptr))) {
        forgetLock(session, parent);
        set->parentHeld = false;
    }
    return hr;
}

bool docHoldsExist(Request* r, ServiceThread* session, bool* failed)
{
    ClientLib* lib = &session->library;
    *failed = false;
    post(kMsgSearchingHolds, r->level(), r->objName().c_str());
    std::vector<BYTE> buffer(kDmObjLargestSize);
    auto* search = reinterpret_cast<DmObj*>(buffer.data());
    vyxdmobj_ObjectInitialize(search, lib->session.hdr.libType, vyxDmObjTypeVyxSearch, nullptr);
    put<LONG>(search, 500, 1);
    put<LONG>(search, 504, 7);
    put<LONG>(search, 1280, vyxDmObjTypeHoldRequest);
    put<LONG>(search, 1544, 0);
    put<LONG>(search, 1556, 1000);
    put<LONG>(search, 1840, 7);
    put<LONG>(search, 1844, 4);   // the hold requests of one document
    DocId id{};
    vyxdmobj_DocIdFromString(lib->session.hdr.libType, &id, r->objName().c_str(), kDocIdSeparator);
    std::memcpy(reinterpret_cast<BYTE*>(search) + 1844 + 76, &id, sizeof id);
    utlVyxList holds{};
    const HRESULT hr = cfgSearch(&holds, reinterpret_cast<VyxSearch*>(search), lib);
    const DWORD count = holds.dwNumInList;
    vyxdmobj_HoldRequestObjectListFree(&holds);
    vyxdmobj_ObjectFree(search);
    if (FAILED(hr)) {
        *failed = true;
        errorAndMark(lib, r, kMsgHoldSearchFailed, static_cast<unsigned>(hr), r->objName().c_str());
        return false;
    }
    post(kMsgHoldsFound, r->level(), static_cast<unsigned>(count));
    return count != 0;
}

std::string shownName(const Request& r)
{
    std::string name = r.objName();
    std::replace(name.begin(), name.end(), kTaskSeparator, '-');
    return name;
}

// A document request that is gone from the job (a plug-in deleted it):
// counted in its parent so that the job still completes.
void countRemovedChild(Request* r, LockSet* set, ServiceThread* session)
{
    if (!set->parentHeld && FAILED(lockParent(set, *r, session)))
        return;
    Request* parent = set->parent.get();
    parent->setWord(pr::kKilledChildren, parent->killedChildren() + 1);
    if (parent->collective()) {
        updateCollectiveParent(parent, set, session);
        return;
    }
    if (SUCCEEDED(updateRequest(parent, &session->library)) && parent->allChildrenDone()
        && SUCCEEDED(deleteProcessRequest(parent, session, nullptr))) {
        forgetLock(session, parent);
        set->parentHeld = false;
    }
}

// The document's last task is done: it goes, and its parent counts it (and
// goes too after the last document).
HRESULT finishDocument(Request* r, LockSet* set, ServiceThread* session)
{
    Request* parent = set->parent.get();
    HRESULT hr = S_OK;
    const std::string stamp = stampPropertyOf(*parent, &session->library, &hr);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = deleteProcessRequest(r, session, stamp.c_str())))
        return hr;
    forgetLock(session, r);
    clearHeld(set, *r);
    parent->setWord(pr::kCompletedChildren, parent->completedChildren() + 1);
    if (FAILED(hr = updateRequest(parent, &session->library)))
        return hr;
    if (parent->allChildrenDone() && SUCCEEDED(hr = deleteProcessRequest(parent, session, nullptr))) {
        forgetLock(session, parent);
        set->parentHeld = false;
    }
    return hr;
}

HRESULT runTask(Request* r, LockSet* set, ServiceThread* session)
{
    ClientLib* lib = &session->library;
    const int level = r->level();
    if (r->processOption() == kHoldOption) {
        bool failed = false;
        if (docHoldsExist(r, session, &failed)) {
            post(kMsgHoldsWait, level, shownName(*r).c_str());
            return S_OK;
        }
        if (failed)
            return S_OK;
    }
    r->setWord(pr::kStatus, kStatusWorking);
    if (const HRESULT hr = updateRequest(r, lib); FAILED(hr)) {
        post(kMsgStatusUpdateFailed, level, static_cast<unsigned>(hr), 3u);
        return hr;
    }
    setCurrentRequest(r);
    if (r->taskType() == kTaskAction) {
        if (const HRESULT hr = doAction(r, session); FAILED(hr)) {
            post(kMsgActionFailed, level, static_cast<unsigned>(hr), kindName(r->taskType()).c_str(),
                 r->taskName().c_str());
            r->setWord(pr::kStatus, kStatusErrored);
            tellErrored(r);
            updateRequest(r, lib);
            return hr;
        }
    } else if (processCallback(nullptr, r, session) == 1) {
        // The plug-in had its request deleted.
        forgetLock(session, r);
        clearHeld(set, *r);
        post(kMsgAfterTaskFailed, level, static_cast<unsigned>(E_FAIL));
        countRemovedChild(r, set, session);
        return S_OK;
    }
    addCurrentToCompleted(r);
    if (const HRESULT hr = updateRequest(r, lib); FAILED(hr)) {
        post(kMsgAfterTaskFailed, level, static_cast<unsigned>(hr));
        return hr;
    }
    if (r->collective()) {
        Request* parent = set->parent.get();
        parent->setWord(pr::kCompletedChildren, parent->completedChildren() + 1);
        return updateCollectiveParent(parent, set, session);
    }
    if (!r->toDo().empty()) {
        setNextStep(r);
        r->setWord(pr::kStatus, kStatusReady);
        const HRESULT hr = updateRequest(r, lib);
        if (FAILED(hr))
            post(kMsgStatusUpdateFailed, level, static_cast<unsigned>(hr), 3u);
        return hr;
    }
    return finishDocument(r, set, session);
}

HRESULT nextTaskDue(Request* r, LockSet* set, ClientLib* lib)
{
    if (r->collective()) {
        LONG kind = 0;
        std::string name;
        firstTask(r->toDo(), &kind, &name);
        if (!set->parent || strcasecmp(name.c_str(), set->parent->taskName().c_str()) != 0)
            return S_OK;   // waits until the group reaches that task
    }
    setNextStep(r);
    const HRESULT hr = updateRequest(r, lib);
    if (FAILED(hr))
        post(kMsgRequestUpdateFailed, r->level(), static_cast<unsigned>(hr), kindName(r->taskType()).c_str(),
             r->taskName().c_str());
    return hr;
}

} // namespace

int workOnDoc(const BYTE* entry, ServiceThread* session, Turn* turn)
{
    ClientLib* lib = &session->library;
    LockSet set;
    set.members.emplace_back(lib->session.hdr.libType);
    set.held.push_back(false);
    Request* self = &set.members[0];
    requestFromEntry(self, entry);
    const int entryLevel = (get<DWORD>(entry, pr::kEntryFlags) & pr::kLogActivity) ? 1 : 0;
    if (const HRESULT hr = lockRequest(session, self, entryLevel); FAILED(hr))
        return hr;
    set.held[0] = true;
    HRESULT result = S_OK;
    post(kMsgReadingRequest, entryLevel);
    if (const HRESULT hr = readRequest(self, lib); FAILED(hr)) {
        post(kMsgReadFailed, entryLevel, static_cast<unsigned>(hr));
        release(&set, session, entryLevel);
        return hr;
    }
    Request r(*self);
    const int level = r.level();
    post(kMsgRequestRead, level, r.objName().c_str());
    if (r.status() != kStatusReady) {
        // Listed while it was ready, and moved on by another holder since (a
        // task under way, a collective step waiting for its group): left be.
        release(&set, session, entryLevel);
        return S_OK;
    }
    noteParentNeed(r);
    const bool alone = !r.collective() && !r.toDo().empty();
    bool built = true;
    if (!alone) {
        built = SUCCEEDED(result = lockParent(&set, r, session));
        if (!built && !set.parentHeld && !set.parentLockFailed && !kindName(r.word(pr::kParentType)).empty()
            && parentGone(r, session)) {
            markOrphan(&r, result, lib);
            turn->stepped = true;
        }
        if (built && set.parent->collective()
            && set.parent->killedChildren() + set.parent->completedChildren() + 1 == set.parent->children()
            && r.taskType() != kTaskNone) {
            // The last child of the step: every sibling under lock too.
            std::vector<Request> children;
            built = SUCCEEDED(result = getChildren(*set.parent, &children, session));
            for (const Request& c : children) {
                if (!built || sameRequest(c, r))
                    continue;
                set.members.push_back(c);
                set.held.push_back(false);
            }
            for (std::size_t i = 1; built && i < set.members.size(); ++i) {
                built = SUCCEEDED(result = lockRequest(session, &set.members[i], level));
                set.held[i] = built;
            }
        }
    }
    if (set.parentLockFailed)
        turn->parentHeldElsewhere = set.parent->key();
    const bool stop = !session->bStoppingProcess && checkForStop(session, false);
    if (built && !stop && !kindName(r.word(pr::kParentType)).empty()) {
        turn->stepped = true;
        post(kMsgWorkingOnDoc, level, shownName(r).c_str());
        switch (r.taskType()) {
        case kTaskNone: result = nextTaskDue(&r, &set, lib); break;
        case kTaskPlugin: case kTaskAction: result = runTask(&r, &set, session); break;
        default:
            post(kMsgTaskNotHandled, level, static_cast<unsigned>(E_FAIL), kindName(r.word(pr::kParentType)).c_str(),
                 shownName(r).c_str());
            result = E_FAIL;
            break;
        }
        // What its next step needs, unless the step deleted the request.
        if (set.held[0])
            noteParentNeed(r);
    }
    release(&set, session, level);
    return result;
}

// ---- Recovery ---------------------------------------------------------------------------------

namespace {

LONG taskCount(const std::string& list)
{
    return list.empty() ? 0 : static_cast<LONG>(std::count(list.begin(), list.end(), kTaskSeparator)) + 1;
}

// Sets a job's counts from its children as they stand, and moves it on
// where they show that it is due. Runs under the locks of the job and all
// its children.
void reconcileJob(Request* parent, ServiceThread* session)
{
    ClientLib* lib = &session->library;
    LockSet set;
    std::vector<Request> children;
    if (FAILED(getChildren(*parent, &children, session)))
        return;
    bool locked = true;
    for (Request& c : children) {
        set.members.push_back(c);
        set.held.push_back(false);
    }
    for (std::size_t i = 0; locked && i < set.members.size(); ++i) {
        locked = SUCCEEDED(lockRequest(session, &set.members[i], parent->level()));
        set.held[i] = locked;
        locked = locked && SUCCEEDED(readRequest(&set.members[i], lib));
    }
    if (locked) {
        const LONG existing = static_cast<LONG>(set.members.size());
        if (!parent->collective()) {
            // Every document that is gone was finished: it counts.
            const LONG done = std::max<LONG>(parent->children() - parent->killedChildren() - existing, 0);
            parent->setWord(pr::kCompletedChildren, done);
            if (existing == 0) {
                if (SUCCEEDED(deleteProcessRequest(parent, session, nullptr)))
                    forgetLock(session, parent);
            } else {
                updateRequest(parent, lib);
            }
        } else {
            // A child that finished the job's step counts; one left waiting
            // when the group had already moved on is made ready.
            const LONG stepsDone = taskCount(parent->completed());
            LONG finished = 0;
            for (Request& c : set.members) {
                const LONG childDone = taskCount(c.completed());
                if (c.status() == kStatusWorking && c.taskType() == kTaskNone && childDone == stepsDone + 1)
                    ++finished;
                else if (c.status() == kStatusWorking && c.taskType() == kTaskNone && childDone == stepsDone) {
                    c.setWord(pr::kStatus, kStatusReady);
                    updateRequest(&c, lib);
                }
            }
            parent->setWord(pr::kCompletedChildren, finished);
            set.parent = std::make_unique<Request>(*parent);
            set.parentHeld = false;   // the caller holds and releases it
            updateCollectiveParent(set.parent.get(), &set, session);
        }
    }
    release(&set, session, parent->level());
}

} // namespace

void recoverStaleRequests(ServiceThread* session)
{
    ClientLib* lib = &session->library;
    std::vector<std::vector<BYTE>> entries;
    if (FAILED(searchRequests(&entries, session, 3, 1000, nullptr, kStatusWorking)))
        return;
    // The requests whose holder is gone, found before any is taken up: the
    // recovery of a job locks and releases its documents, which leaves a
    // document its dead holder had without a holder, as a live one would
    // leave it, and a look after that would pass it by for ever.
    std::vector<Request> stale;
    for (const auto& e : entries) {
        if (checkForStop(session, true))
            return;
        Request r(lib->session.hdr.libType);
        requestFromEntry(&r, e.data());
        if (FAILED(readRequest(&r, lib)))
            continue;
        const std::string holder = r.text(pr::kLockId, pr::kShortSize);
        if (!holder.empty() && vyxservc_queueHolderIsGone(session, holder.c_str(), r.word(pr::kProcessAfter)))
            stale.push_back(r);
    }
    for (Request& r : stale) {
        if (checkForStop(session, true))
            break;
        if (FAILED(readRequest(&r, lib)))
            continue;
        // Still held by the one that is gone, or released since by this
        // recovery; a live holder keeps it.
        const std::string holder = r.text(pr::kLockId, pr::kShortSize);
        if (!holder.empty() && !vyxservc_queueHolderIsGone(session, holder.c_str(), r.word(pr::kProcessAfter)))
            continue;
        if (FAILED(lockRequest(session, &r, 1)))
            continue;
        if (FAILED(readRequest(&r, lib)) || r.status() != kStatusWorking) {
            unlockRequest(session, &r, 1);
            continue;
        }
        post(kMsgStaleRequestResumed, 1, kindName(r.objType()).c_str(), shownName(r).c_str(), r.key().c_str());
        if (r.objType() == vyxDmObjTypeJobCfg) {
            reconcileJob(&r, session);
        } else if (r.taskType() == kTaskPlugin || r.taskType() == kTaskAction) {
            // The task did not report back: it runs again.
            r.setWord(pr::kStatus, kStatusReady);
            updateRequest(&r, lib);
        } else if (r.taskType() == kTaskNone && !r.collective() && !r.toDo().empty()) {
            // A task was done and recorded; the next one had not been made current.
            setNextStep(&r);
            r.setWord(pr::kStatus, kStatusReady);
            updateRequest(&r, lib);
        } else if (r.taskType() == kTaskNone && !r.collective() && r.toDo().empty()) {
            // Its last task was done; it had not gone yet.
            LockSet set;
            set.members.push_back(r);
            set.held.push_back(true);
            if (SUCCEEDED(lockParent(&set, r, session)))
                finishDocument(&set.members[0], &set, session);
            release(&set, session, 1);
            continue;
        } else if (r.taskType() == kTaskNone && r.collective()) {
            Request parent(lib->session.hdr.libType);
            if (SUCCEEDED(getParent(r, &parent, lib)) && SUCCEEDED(lockRequest(session, &parent, 1))) {
                if (SUCCEEDED(readRequest(&parent, lib)))
                    reconcileJob(&parent, session);
                unlockRequest(session, &parent, 1);
            }
        }
        unlockRequest(session, &r, 1);
    }
}

} // namespace pcsrv
