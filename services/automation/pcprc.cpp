// services/automation/pcprc.cpp — the automation service's queue: the stop
// checks, the standard passes over the ready process requests, the request
// list, the locks of process requests with their leases, and the helpers
// that every step uses (configuration read and search, update, error mark).

#include "services/automation/pcinternal.h"

#include "services/framework/vyxqueue.h"

#include "core/objects/keyed/dataobj.h"
#include "core/objects/records/records.h"
#include "core/util/formatmsg.h"
#include "core/util/safestring.h"
#include "core/util/sysutil.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/tracelog.h"

#include <chrono>
#include <cstdarg>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <strings.h>

namespace pcsrv {

QanTraceLog& trace()
{
    static QanTraceLog log("QanPcPrc");
    return log;
}

std::string textAt(const void* record, std::size_t at, std::size_t size)
{
    const char* p = static_cast<const char*>(record) + at;
    return std::string(p, strnlen(p, size));
}

void setTextAt(void* record, std::size_t at, std::size_t size, const std::string& text)
{
    vyxutil_utlSafeStrcpy(static_cast<char*>(record) + at, size, text.c_str());
}

// ---- Request records --------------------------------------------------------------------

Request::Request(LONG libType) : buffer_(kDmObjLargestSize)
{
    vyxdmobj_ObjectInitialize(obj(), libType, vyxDmObjTypeProcessRequest, nullptr);
}

Request::~Request() { vyxdmobj_ObjectFree(obj()); }

// A process request owns no lists: its bytes are the whole record.
Request::Request(const Request& other) : buffer_(other.buffer_) {}

std::string Request::key() const { return textAt(obj()->hdr.achShortId, 0, sizeof obj()->hdr.achShortId); }

void Request::setKey(const std::string& key)
{
    vyxutil_utlSafeStrcpy(obj()->hdr.achShortId, sizeof obj()->hdr.achShortId, key.c_str());
}

void requestFromEntry(Request* r, const BYTE* entry)
{
    r->setKey(textAt(entry, pr::kEntryKey, sizeof r->obj()->hdr.achShortId));
    r->setWord(pr::kObjType, get<LONG>(entry, pr::kEntryObjType));
    r->setText(pr::kObjName, pr::kNameSize, textAt(entry, pr::kEntryObjName, pr::kNameSize));
}

std::string kindName(LONG kind)
{
    char name[257] = {};
    if (FAILED(vyxdataobj_DmObjTypeStringFromDmObjType(name, kind)))
        return {};
    return name;
}

// ---- Messages -----------------------------------------------------------------------------

namespace {
plat::ModuleHandle gMessages;
}

plat::ModuleHandle messageModule() { return gMessages; }
void setMessageModule(plat::ModuleHandle module) { gMessages = module; }

// Formats a message with up to six arguments passed as machine words; the
// messages of the service take texts and numbers only.
void postArgs(unsigned id, int level, va_list args)
{
    std::uintptr_t a[6];
    for (auto& v : a)
        v = va_arg(args, std::uintptr_t);
    vyxservc_PostRscStatusMsg(id, messageModule(), 0, level, a[0], a[1], a[2], a[3], a[4], a[5]);
}

void post(unsigned id, int level, ...)
{
    va_list args;
    va_start(args, level);
    postArgs(id, level, args);
    va_end(args);
}

void errorAndMark(ClientLib* lib, Request* r, unsigned id, ...)
{
    va_list args;
    va_start(args, id);
    va_list again;
    va_copy(again, args);
    postArgs(id, r->level(), args);
    std::uintptr_t a[6];
    for (auto& v : a)
        v = va_arg(again, std::uintptr_t);
    va_end(again);
    va_end(args);
    char text[256] = {};
    vyxutil_utlRscFormatMsg(text, sizeof text, messageModule(), id, a[0], a[1], a[2], a[3], a[4], a[5]);
    markAsError(lib, r, text);
}

std::string roleName() { return "VYXProcessServiceCfg"; }

// ---- Configuration commands ------------------------------------------------------------------

namespace {

// A configuration command on the object; for a lock, lockStores asks the
// library to store more of the record with it, and *lockStored says whether
// it did.
HRESULT runCfgCmd(DmObj* object, LONG code, ClientLib* lib, LONG lockStores = 0, bool* lockStored = nullptr)
{
    std::vector<BYTE> buffer(kDmObjLargestSize);
    auto* cmd = reinterpret_cast<DmObj*>(buffer.data());
    vyxdmobj_ObjectInitialize(cmd, lib->session.hdr.libType, vyxDmObjTypeCfgCmd, nullptr);
    put<LONG>(cmd, kCfgCmdOperation, code);
    put<LONG>(cmd, kCfgCmdLockStoresRequest, lockStores);
    const HRESULT hr = vyxlbcmd_cmdProcessCfgCmd(object, reinterpret_cast<CfgCmd*>(cmd), {}, lib);
    if (lockStored)
        *lockStored = SUCCEEDED(hr) && get<LONG>(cmd, kCfgCmdLockStoredRequest) == 1;
    vyxdmobj_ObjectFree(cmd);
    return hr;
}

} // namespace

HRESULT cfgCmd(DmObj* object, LONG code, ClientLib* lib) { return runCfgCmd(object, code, lib); }

HRESULT cfgRead(DmObj* object, ClientLib* lib, bool fromCache)
{
    const std::string name = textAt(object->hdr.achName, 0, sizeof object->hdr.achName);
    char folder[65] = {};
    const bool cached = SUCCEEDED(vyxdmobj_ObjectGetCacheName(folder, sizeof folder, object->hdr.objType)) && folder[0];
    const LibSession& s = lib->session;
    const std::string cacheServer = textAt(s.achClientCacheServer, 0, sizeof s.achClientCacheServer);
    if (fromCache && !cacheServer.empty()) {
        if (SUCCEEDED(vyxcache_clientReadObject(object, s.hdr.achName, cacheServer.c_str(), s.achSOAPServerURL,
                                                object->hdr.objType, name.c_str())))
            return S_OK;
        if (cached) {
            post(kMsgNotInCache, 2, name.c_str(), folder);
            post(kMsgFromLibrary, 2);
        }
    }
    const HRESULT hr = cfgCmd(object, kCmdRead, lib);
    if (FAILED(hr) && cached)
        post(kMsgLibraryReadFailed, 2, static_cast<unsigned>(hr), name.c_str(), folder);
    return hr;
}

HRESULT cfgSearch(utlVyxList* results, VyxSearch* search, ClientLib* lib)
{
    return vyxlbcmd_cmdProcessCfgSearch(results, search, {}, lib);
}

HRESULT readRequest(Request* r, ClientLib* lib) { return cfgCmd(r->obj(), kCmdRead, lib); }

HRESULT updateRequest(Request* r, ClientLib* lib)
{
    const HRESULT hr = cfgCmd(r->obj(), kCmdModify, lib);
    const std::string kind = kindName(r->objType());
    if (FAILED(hr))
        post(kMsgUpdateFailed, r->level(), static_cast<unsigned>(hr), kind.c_str(), r->objName().c_str(),
             r->key().c_str());
    else
        post(kMsgUpdated, r->level(), kind.c_str(), r->objName().c_str(), r->key().c_str());
    return hr;
}

void markAsError(ClientLib* lib, Request* r, const std::string& text)
{
    r->setWord(pr::kStatus, kStatusErrored);
    r->setText(pr::kErrorMsg, pr::kErrorSize, text);
    tellErrored(r, text);
    updateRequest(r, lib);
}

// Written whether or not the library's session log is on (the request's
// own messages are logged only with its LogActivity): a job request by its
// job's name, a document request by the job that made it.
void tellErrored(const Request* r, const std::string& why)
{
    const bool job = r->objType() == vyxDmObjTypeJobCfg;
    const std::string jobName = job ? r->objName() : r->text(pr::kParentName, pr::kNameSize);
    std::string reason = why;
    if (reason.empty()) {
        char last[kServiceStatusTextSize] = {};
        vyxservc_GetLastPostedStatusMessage(last, sizeof last);
        reason = last;
    }
    vyxservc_LogRequestFailed(job ? "job request" : "document request", jobName.c_str(), reason.c_str());
}

// ---- Leases of held requests --------------------------------------------------------------------

namespace {

// The requests a session holds, by key, and when each lease was stamped; a
// request the session is taking the lock of is there already, without its
// record, so that no other session of this process tries it meanwhile.
struct HeldLock {
    std::vector<BYTE> request;
    std::chrono::steady_clock::time_point stamped;
};
std::mutex gHeldLock;
std::map<ServiceThread*, std::map<std::string, HeldLock>> gHeld;
// Document request key to the key of the parent its next step locks, as the
// sessions of this process last left the request (under gHeldLock). Notes
// are hints, of requests that other machines may finish too: past this many
// they are dropped and made again as the requests are read.
std::map<std::string, std::string> gParentNeeded;
constexpr std::size_t kParentNotesMost = 10000;

// Whether a session of this process other than this one holds the request
// of that key or is taking its lock (under gHeldLock).
bool anotherHolds(ServiceThread* session, const std::string& key)
{
    for (const auto& [holder, held] : gHeld)
        if (holder != session && held.count(key))
            return true;
    return false;
}

// The lease: the holder's last word, in the request's process-after time
// (which this service's searches never filter by), written alone by command 8.
void stampLease(ClientLib* lib, const std::vector<BYTE>& held)
{
    std::vector<BYTE> copy(held);
    auto* request = reinterpret_cast<DmObj*>(copy.data());
    put<LONG>(request, pr::kProcessAfter, static_cast<LONG>(std::time(nullptr)));
    cfgCmd(request, kCmdCopyField, lib);
}

void renewLeases(ServiceThread* session)
{
    const auto every = std::chrono::milliseconds(std::int64_t{vyxservc_queueLeaseSeconds(session)} * 1000 / 3);
    std::vector<std::vector<BYTE>> due;
    {
        std::lock_guard<std::mutex> guard(gHeldLock);
        for (auto& [key, held] : gHeld[session])
            if (!held.request.empty() && std::chrono::steady_clock::now() - held.stamped >= every) {
                due.push_back(held.request);
                held.stamped = std::chrono::steady_clock::now();
            }
    }
    for (const auto& request : due)
        stampLease(&session->library, request);
}

bool queueSwitchedOff(ClientLib* lib)
{
    if (!lib) {
        QAN_TRACE_ERROR(trace(), "pVyxLib == NULL");
        return false;
    }
    std::vector<BYTE> buffer(kDmObjLargestSize);
    auto* config = reinterpret_cast<DmObj*>(buffer.data());
    constexpr LONG kProcessService = 4;
    LONG service = kProcessService;
    vyxdmobj_ObjectInitialize(config, lib->session.hdr.libType, vyxDmObjTypeServiceCfg, &service);
    const HRESULT hr = cfgRead(config, lib, false);
    // The queue's flags are the word after the service type (at 500).
    const DWORD flags = get<DWORD>(config, offsetof(ServiceCfg, reserved));
    vyxdmobj_ObjectFree(config);
    if (FAILED(hr)) {
        QAN_TRACE_ERROR(trace(), "vyxpcprc_cfgRead call failed");
        return false;
    }
    return (flags & 1u) == 0;
}

} // namespace

bool checkForStop(ServiceThread* session, bool checkQueue)
{
    if (!session)
        return false;
    renewLeases(session);
    if (session->bStoppingProcess)
        return true;
    vyxutil_utlPeekMessage();
    bool stop = vyxservc_CheckForShutdown(0) || vyxservc_CheckForBlackout(0, nullptr);
    if (!stop && checkQueue)
        stop = queueSwitchedOff(&session->library);
    session->bStoppingProcess = stop ? 1 : 0;
    return stop;
}

// ---- Locks ---------------------------------------------------------------------------------

namespace {

HRESULT lockAs(Request* r, const std::string& owner, LONG code, ClientLib* lib)
{
    Request command(*r);
    command.setText(pr::kLockId, pr::kShortSize, owner);
    return cfgCmd(command.obj(), code, lib);
}

// The session's lock of the request, its lease stamped in the same write
// where the library does that (*leaseStored); else the lease is the
// caller's to write.
HRESULT lockWithLease(Request* r, const std::string& owner, ClientLib* lib, bool* leaseStored)
{
    Request request(*r);
    request.setText(pr::kLockId, pr::kShortSize, owner);
    request.setWord(pr::kProcessAfter, static_cast<LONG>(std::time(nullptr)));
    return runCfgCmd(request.obj(), kCmdLock, lib, kCfgCmdLockStoresLease, leaseStored);
}

// The request's key marked as this session's before its lock is taken:
// false when another session of this process has it (or is taking it),
// whose lock the library would refuse this session in any case.
bool claimHere(ServiceThread* session, const std::string& key, bool* claimedNow)
{
    std::lock_guard<std::mutex> guard(gHeldLock);
    *claimedNow = false;
    if (anotherHolds(session, key))
        return false;
    *claimedNow = gHeld[session].emplace(key, HeldLock{}).second;
    return true;
}

} // namespace

HRESULT lockRequest(ServiceThread* session, Request* r, int level)
{
    ClientLib* lib = &session->library;
    post(kMsgLocking, level);
    bool claimedNow = false;
    if (!claimHere(session, r->key(), &claimedNow)) {
        post(kMsgLockFailed, level, static_cast<unsigned>(E_FAIL));
        return E_FAIL;
    }
    bool leaseStored = false;
    HRESULT hr = lockWithLease(r, session->processorName, lib, &leaseStored);
    if (FAILED(hr)) {
        // Held by another: taken over only when that holder is gone, so that
        // a crashed session's requests do not wait for ever.
        Request stored(*r);
        if (SUCCEEDED(readRequest(&stored, lib))) {
            const std::string holder = stored.text(pr::kLockId, pr::kShortSize);
            if (!holder.empty()
                && vyxservc_queueHolderIsGone(session, holder.c_str(), stored.word(pr::kProcessAfter))
                && SUCCEEDED(lockAs(&stored, holder, kCmdUnlock, lib))) {
                post(kMsgStaleLockReleased, 1, holder.c_str(), r->key().c_str());
                hr = lockWithLease(r, session->processorName, lib, &leaseStored);
            }
        }
    }
    if (FAILED(hr)) {
        if (claimedNow) {
            std::lock_guard<std::mutex> guard(gHeldLock);
            gHeld[session].erase(r->key());
        }
        post(kMsgLockFailed, level, static_cast<unsigned>(hr));
        return hr;
    }
    r->setText(pr::kLockId, pr::kShortSize, session->processorName);
    std::vector<BYTE> held(reinterpret_cast<const BYTE*>(r->obj()),
                           reinterpret_cast<const BYTE*>(r->obj()) + kDmObjLargestSize);
    if (!leaseStored)
        stampLease(lib, held);
    std::lock_guard<std::mutex> guard(gHeldLock);
    gHeld[session][r->key()] = {std::move(held), std::chrono::steady_clock::now()};
    return S_OK;
}

void forgetLock(ServiceThread* session, Request* r)
{
    std::lock_guard<std::mutex> guard(gHeldLock);
    gHeld[session].erase(r->key());
    gParentNeeded.erase(r->key());
}

bool heldByAnotherHere(ServiceThread* session, const std::string& key)
{
    std::lock_guard<std::mutex> guard(gHeldLock);
    return anotherHolds(session, key);
}

void noteParentNeed(const Request& r)
{
    const bool needed = r.collective() || r.toDo().empty();
    std::lock_guard<std::mutex> guard(gHeldLock);
    if (needed && gParentNeeded.size() >= kParentNotesMost)
        gParentNeeded.clear();
    if (needed)
        gParentNeeded[r.key()] = r.text(pr::kParentKey, pr::kShortSize);
    else
        gParentNeeded.erase(r.key());
}

std::string parentNeeded(const std::string& key)
{
    std::lock_guard<std::mutex> guard(gHeldLock);
    const auto it = gParentNeeded.find(key);
    return it == gParentNeeded.end() ? std::string() : it->second;
}

HRESULT unlockRequest(ServiceThread* session, Request* r, int level)
{
    post(kMsgUnlocking, level);
    {
        std::lock_guard<std::mutex> guard(gHeldLock);
        gHeld[session].erase(r->key());
    }
    const HRESULT hr = lockAs(r, session->processorName, kCmdUnlock, &session->library);
    if (FAILED(hr))
        post(kMsgUnlockFailed, level, static_cast<unsigned>(hr));
    return hr;
}

// ---- Searches ----------------------------------------------------------------------------

namespace {

// The process request search (kind 77 record).
namespace rs = ::processrec::search;

// Where the head of a queue entry holds its name text, request id and state.
constexpr std::size_t kHeadName = 0, kHeadKey = 65, kHeadState = 152;

// A repository that lists its process requests by the head of its queue
// entries (name text, request id, state) leaves out the object type: it is
// found by reading the request under each of the two types it can have.
bool completeEntry(std::vector<BYTE>* entry, ServiceThread* session)
{
    BYTE* e = entry->data();
    if (!textAt(e, pr::kEntryKey, 11).empty())
        return true;
    const std::string name = textAt(e, kHeadName, 65);
    const std::string key = textAt(e, kHeadKey, 11);
    const LONG state = get<LONG>(e, kHeadState);
    if (key.empty())
        return false;
    for (const LONG type : {LONG{vyxDmObjTypeJobCfg}, kObjTypeDocument}) {
        Request r(session->library.session.hdr.libType);
        r.setKey(key);
        r.setWord(pr::kObjType, type);
        r.setText(pr::kObjName, pr::kNameSize, name);
        if (SUCCEEDED(readRequest(&r, &session->library))) {
            std::fill(entry->begin(), entry->end(), BYTE{0});
            put<LONG>(e, pr::kEntryObjType, type);
            setTextAt(e, pr::kEntryObjName, pr::kNameSize, r.objName());
            setTextAt(e, pr::kEntryKey, 11, key);
            put<LONG>(e, pr::kEntryStatus, r.status());
            put<DWORD>(e, pr::kEntryFlags, r.flags() | (static_cast<DWORD>(state) & 0xF));
            return true;
        }
    }
    return false;
}

// The request key of an entry, completed or not.
std::string entryKey(const std::vector<BYTE>& entry)
{
    const std::string key = textAt(entry.data(), pr::kEntryKey, 11);
    return key.empty() ? textAt(entry.data(), kHeadKey, 11) : key;
}

// The search, its entries as the library lists them: complete reads what
// their heads leave out, for all of them.
HRESULT listRequests(std::vector<std::vector<BYTE>>* entries, ServiceThread* session, LONG searchKind, LONG maximum,
                     const Request* parent, LONG statusValue, bool complete);

} // namespace

HRESULT searchRequests(std::vector<std::vector<BYTE>>* entries, ServiceThread* session, LONG searchKind,
                       LONG maximum, const Request* parent, LONG statusValue)
{
    return listRequests(entries, session, searchKind, maximum, parent, statusValue, true);
}

namespace {

HRESULT listRequests(std::vector<std::vector<BYTE>>* entries, ServiceThread* session, LONG searchKind, LONG maximum,
                     const Request* parent, LONG statusValue, bool complete)
{
    entries->clear();
    std::vector<BYTE> buffer(kDmObjLargestSize);
    auto* search = reinterpret_cast<DmObj*>(buffer.data());
    vyxdmobj_ObjectInitialize(search, session->library.session.hdr.libType, vyxDmObjTypeVyxSearch, nullptr);
    put<LONG>(search, rs::kType, 1);
    put<LONG>(search, rs::kSelector, rs::kSelectorProcessRequests);
    put<LONG>(search, rs::kObjectKind, vyxDmObjTypeProcessRequest);
    put<LONG>(search, rs::kFirst, 0);
    put<LONG>(search, rs::kMaximum, maximum);
    put<LONG>(search, rs::kCfgType, rs::kCfgTypeProcessRequests);
    put<LONG>(search, rs::kKind, searchKind);
    put<LONG>(search, rs::kStatus, statusValue);
    const bool byObject = searchKind == 2;
    put<LONG>(search, rs::kSortName, byObject ? 1 : 0);
    put<LONG>(search, rs::kSortDate, 1);
    put<LONG>(search, rs::kSortPriority, byObject ? 0 : 1);
    if (parent && byObject) {
        put<LONG>(search, rs::kObjType, parent->objType());
        setTextAt(search, rs::kObjName, 65, parent->objName());
    } else if (parent) {
        put<LONG>(search, rs::kParentType, parent->objType());
        setTextAt(search, rs::kParentName, 257, parent->objName());
        setTextAt(search, rs::kParentKey, 65, parent->key());
    }
    utlVyxList found{};
    const HRESULT hr = cfgSearch(&found, reinterpret_cast<VyxSearch*>(search), &session->library);
    const DWORD n = vyxutil_utlVyxListHeldCount(&found, pr::kEntrySize);
    for (DWORD i = 0; SUCCEEDED(hr) && i < n; ++i) {
        const auto* e = static_cast<const BYTE*>(vyxutil_utlVyxListItem(&found, i, pr::kEntrySize));
        std::vector<BYTE> entry(e, e + pr::kEntrySize);
        if (!complete || completeEntry(&entry, session))
            entries->push_back(std::move(entry));
    }
    vyxutil_utlVyxListFree(&found, nullptr, pr::kEntrySize);
    vyxdmobj_ObjectFree(search);
    return hr;
}

} // namespace

// ---- The queue run -------------------------------------------------------------------------

namespace {

constexpr LONG kBatch = 10;
constexpr int kStandardPasses = 3;
// How far past the head of the queue a run looks, in one pass, for requests
// it can take while those of the head are held by others.
constexpr LONG kLookAhead = 100;

int processProcessRequest(const BYTE* entry, ServiceThread* session, Turn* turn)
{
    if (!session->bStoppingProcess && checkForStop(session, false))
        return 0;
    switch (get<LONG>(entry, pr::kEntryObjType)) {
    case kObjTypeDocument: return workOnDoc(entry, session, turn);
    case vyxDmObjTypeJobCfg: return workOnJob(entry, session, turn);
    default: return 0;   // not this service's
    }
}

// Whether a request's turn may come: not while another holder is known to
// have it, or the parent its next step needs; its lock, or its parent's,
// would fail, so it is passed by without a try. Another session of this
// process is seen here at no cost; another process's hold is known once a
// lock of this pass found it. The noted parent is taken for the turn in this
// process before the request's own lock (the library's locks still go
// request, then parent), so that no two sessions lock two documents of one
// job only for one of them to find the job taken; reserved names it then.
bool startTurn(const std::string& key, ServiceThread* session, const std::set<std::string>& parentsHeld,
               std::string* reserved)
{
    if (heldByAnotherHere(session, key))
        return false;
    const std::string parent = parentNeeded(key);   // noted of document requests only
    if (parent.empty())
        return true;
    bool claimedNow = false;
    if (parentsHeld.count(parent) || !claimHere(session, parent, &claimedNow))
        return false;
    if (claimedNow)
        *reserved = parent;
    return true;
}

// The parent taken for a turn is let go, unless the turn holds its lock.
void endTurn(ServiceThread* session, const std::string& reserved)
{
    if (reserved.empty())
        return;
    std::lock_guard<std::mutex> guard(gHeldLock);
    auto& mine = gHeld[session];
    const auto it = mine.find(reserved);
    if (it != mine.end() && it->second.request.empty())
        mine.erase(it);
}

struct PassEnd {
    bool full = false;      // the batch was full: more requests may wait
    bool stepped = false;   // at least one request's step ran
};

// One batch of ready requests: the head of the queue, or, when the pass
// before found the head held by others (passedBy of them), the requests
// after it, as far as the look-ahead goes.
PassEnd standardPass(ServiceThread* session, LONG passedBy)
{
    const LONG wanted = passedBy + (passedBy ? kLookAhead : kBatch);
    PassEnd end;
    if (!checkForStop(session, true)) {
        post(kMsgStandardPass, 1);
        // Entries are completed (where the library lists only their heads)
        // when their turn comes: those passed by cost no reads.
        std::vector<std::vector<BYTE>> batch;
        const HRESULT hr = listRequests(&batch, session, 0, wanted, nullptr, 0, false);
        if (FAILED(hr)) {
            post(kMsgListFailed, 1, static_cast<unsigned>(hr));
        } else {
            const std::size_t first = std::min(batch.size(), static_cast<std::size_t>(passedBy));
            post(kMsgRequestsFound, 1, static_cast<unsigned>(batch.size() - first));
            std::set<std::string> parentsHeld;
            for (std::size_t i = first; i < batch.size(); ++i) {
                // The stop (and the queue's switch, a read of the library) is
                // looked at before each request whose turn comes, not before
                // those passed by without a word to the library.
                std::string reserved;
                if (!startTurn(entryKey(batch[i]), session, parentsHeld, &reserved))
                    continue;
                if (checkForStop(session, true)) {
                    endTurn(session, reserved);
                    break;
                }
                if (!completeEntry(&batch[i], session)) {
                    endTurn(session, reserved);
                    continue;
                }
                Turn turn;
                processProcessRequest(batch[i].data(), session, &turn);
                endTurn(session, reserved);
                end.stepped = end.stepped || turn.stepped;
                if (!turn.parentHeldElsewhere.empty())
                    parentsHeld.insert(turn.parentHeldElsewhere);
            }
            end.full = batch.size() >= static_cast<std::size_t>(wanted);
        }
    }
    post(kMsgPassEnds, 1);
    return end;
}

} // namespace

int processService(int* more, ServiceThread* session)
{
    session->bStoppingProcess = 0;
    *more = 0;
    // Requests left in work by a holder that is gone: looked for when the
    // session starts and then once a minute, not on every cycle.
    {
        static std::mutex lock;
        static std::map<ServiceThread*, std::chrono::steady_clock::time_point> lastLook;
        bool look = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            const auto now = std::chrono::steady_clock::now();
            auto it = lastLook.find(session);
            look = it == lastLook.end() || now - it->second >= std::chrono::seconds(60);
            if (look)
                lastLook[session] = now;
        }
        if (look)
            recoverStaleRequests(session);
    }
    // A pass of which no request could be taken (each held by another
    // session, or waiting for a parent another holds) is not made again on
    // the same requests at once: the next looks at those after them, and
    // when nothing can be taken there either the run ends, to wait for the
    // next cycle.
    bool passMore = false;
    LONG passedBy = 0;
    do {
        for (int pass = 0; pass < kStandardPasses; ++pass) {
            passMore = false;
            if (checkForStop(session, true)) {
                if (queueSwitchedOff(&session->library))
                    post(kMsgQueueOff, 1);
                break;
            }
            const PassEnd end = standardPass(session, passedBy);
            const bool lookedAhead = passedBy != 0;
            passedBy = end.stepped ? 0 : kBatch;
            // After a step the head comes again while there may be more (a
            // step past the head: at once); after none, what lies past the
            // head once.
            passMore = end.stepped ? end.full || lookedAhead : end.full && !lookedAhead;
            if (!passMore)
                break;
        }
    } while (session->bStoppingProcess != 1 && passMore);
    return 0;
}

} // namespace pcsrv
