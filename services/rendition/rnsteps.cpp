// services/rendition/rnsteps.cpp — one rendition request, step by step:
// take it (a lock in the library), read its configuration, the pre-
// processing, fetch the document, make the rendition, the post-processing,
// then remove it from the queue or mark it errored. The closing steps
// (unlock, error, cleanup, end callbacks) leave the request, the printer
// lock and the temporary folder in a known state on every path.

#include "services/rendition/rnprc.h"

#include "services/common/vyx3scmn.h"

#include "core/objects/variants/objvariant.h"
#include "core/util/filedir.h"
#include "core/util/safestring.h"

#include <filesystem>

namespace rn {

namespace {

// The values are the order of the run and are compared as numbers: below kStepUnlock a stop may
// cut the run short, and below kStepRendition the request can be handed back. A new step must keep
// both borders and take an even number, because odd ones do nothing.
enum Step : int {
    kStepLock = 0,
    kStepConfiguration = 2,
    kStepGroup = 4,
    kStepParents = 6,
    kStepPreCallbacks = 8,
    kStepExistingCheck = 10,
    kStepModifyBefore = 12,
    kStepDocumentSet = 14,
    kStepPrinterLock = 16,
    kStepCallbacks = 18,
    kStepRendition = 20,
    kStepPrinterRelease = 22,
    kStepModifyAfter = 24,
    kStepLifecycle = 26,
    kStepPostCallbacks = 28,
    kStepDelete = 30,
    kStepUnlock = 32,
    kStepError = 34,
    kStepCleanup = 36,
    kStepEndCallbacks = 38,
    kStepEnd = kStepEndCallbacks,
};
constexpr int kStepIncrement = 2;

constexpr LONG kModifyBefore = 54;
constexpr LONG kModifyAfter = 55;

constexpr HRESULT kRefusedMissing = static_cast<HRESULT>(0x8004481A);
constexpr HRESULT kRefusedNoFile = static_cast<HRESULT>(0x8004481B);
constexpr HRESULT kHeldByAnother = static_cast<HRESULT>(0x8004481F);

// Rests on the waiting states being numbered without gaps. lock() passes 0 for a request it could
// not read, so 0 must stay outside the range.
bool waiting(LONG state) { return state >= kRequestStateHigh && state <= kRequestStateGroup; }

BOOL stopCheck(BOOL checkQueue) { return vyxrnprc_serviceCheckForStop(checkQueue); }

// A request in a buffer of the largest record size, as the queue's calls
// take it.
class RequestRecord {
public:
    explicit RequestRecord(LONG libType) : buffer_(kDmObjLargestSize)
    {
        vyxdmobj_ObjectInitialize(get(), libType, vyxDmObjTypeRendRequest, nullptr);
    }
    ~RequestRecord() { vyxdmobj_ObjectFree(get()); }
    // The destructor frees the object inside the buffer, so a plain copy of the bytes would be
    // freed twice; copyFrom() goes through the library's object copy instead.
    RequestRecord(const RequestRecord&) = delete;
    RequestRecord& operator=(const RequestRecord&) = delete;
    DmObj* get() { return reinterpret_cast<DmObj*>(buffer_.data()); }
    RendRequest& as() { return *reinterpret_cast<RendRequest*>(buffer_.data()); }
    explicit operator bool() const { return true; }
    void copyFrom(RequestRecord& other) { vyxdmobj_ObjectCopy(get(), other.get()); }

private:
    std::vector<BYTE> buffer_;
};

// Holds one request for the length of one run. Steps pick their successor by return value, and
// what they leave for the closing steps (printer lock, folder, error text, last step) lives in the
// members.
class Machine {
public:
    Machine(const void* entry, ServiceThread* session)
        : entry_(entry), session_(session), lib_(&session->library), stored_(libTypeOf(lib_)), working_(libTypeOf(lib_)), cfg_(libTypeOf(lib_), vyxDmObjTypeRenditionCfg)
    {
    }

    HRESULT run();

private:
    RendRequest& request() { return working_.as(); }
    RenditionCfg& cfg() { return cfg_.as<RenditionCfg>(); }
    RequestWork work() { return RequestWork{session_, &request(), &cfg()}; }
    // Each path to kStepError calls this first, at the point of failure, since markErrored() posts
    // a message of its own before it stores the text.
    void keepStatus() { keepLastStatus(error_, sizeof error_); }
    // Runs one step; returns the step it chose, or -1 for the next one.
    int step(int number);
    int lock();
    int configuration();
    int documentSet();
    void unlock();
    void markErrored();
    void cleanup();

    const void* entry_;
    ServiceThread* session_;
    // Must stay declared above the three objects below: members are initialised in declaration
    // order, and their constructors read the library type through it.
    ClientLib* lib_;
    // The request as read before the lock, never changed afterwards; unlock() writes it back to
    // undo the lock. The steps change working_ only.
    RequestRecord stored_;
    RequestRecord working_;
    Object cfg_;
    // The last even step that finished, not the one running.
    int last_ = 0;
    // Stays E_FAIL unless the request was deleted, refused for its document or set inactive; a
    // stopped, errored or already held request therefore returns failure.
    HRESULT result_ = E_FAIL;
    char error_[512] = {};
    bool printerLock_ = false;
    bool ended_ = false;
    std::string tempFolder_;
    std::string documentFile_;
};

HRESULT Machine::run()
{
    if (!stored_ || !working_ || !cfg_)
        return E_OUTOFMEMORY;
    // The id is read in place from the queue entry, which is not copied and has to outlive the
    // run.
    const auto* entryId = reinterpret_cast<const DocId*>(static_cast<const BYTE*>(entry_) + 160);
    char id[65] = {}, version[33] = {};
    vyxdmobj_DocIdGetIdAndVersion(id, sizeof id, version, sizeof version, entryId);
    if (libTypeOf(lib_) == vyxLibTypeBrixomDS)
        post(11572, 0, id, version);
    else
        post(11573, 0, id);

    int number = kStepLock;
    while (number <= kStepEnd && !ended_) {
        // Asked before odd steps too, so a stop is seen on both sides of each real step. From
        // kStepUnlock on it is not asked, so the closing steps run to their end.
        if (number < kStepUnlock && !session_->bStoppingProcess && stopCheck(0))
            number = kStepUnlock;
        const int chosen = step(number);
        // Set after the step, so unlock() still sees the one before it: a stop found ahead of step
        // 16 enters unlock() with 14.
        if (number % kStepIncrement == 0)
            last_ = number;
        // A step that returns -1 moves on by one: 12 leads to 13, which does nothing, then 14. A
        // chosen step is a direct jump, as from 10 to 30 when the rendition exists.
        if (chosen >= 0) {
            number = chosen;
        } else if (session_->bStoppingProcess && number < kStepUnlock && number % kStepIncrement == 0) {
            number = kStepUnlock;   // a stop noticed inside the step
        } else {
            ++number;
        }
        if (ended_ && number <= kStepEnd)
            break;
    }
    plat::tracef(processLog(), plat::kTraceData, "dwProcessStep > STEP_END...");
    // Reached on each way out of the loop, also when lock() gave up without a lock.
    vyxservc_queueReleaseRequest(session_);
    return result_;
}

int Machine::step(int number)
{
    RequestWork w = work();
    switch (number) {
    case kStepLock: return lock();
    case kStepConfiguration: return configuration();
    case kStepGroup:
        // A group renders nothing itself: the member requests are queued and its own request is
        // removed.
        if (renditionType(cfg()) == kTypeGroup) {
            processGroupCfg(w);
            return kStepDelete;
        }
        return -1;
    case kStepParents: {
        const LONG mode = parentsMode(cfg());
        if (mode < 1 || mode > 3)
            return -1;
        DWORD queued = 0;
        queueParents(&queued, w);
        // Mode 2 renders this document as well as its parents. In modes 1 and 3 the parents'
        // requests replace this one, but only if there are any: mode 1 with two queued deletes,
        // mode 1 with none goes on.
        return queued > 0 && mode != 2 ? kStepDelete : -1;
    }
    case kStepPreCallbacks:
        // An empty first string in the slot means that no callback is configured.
        if (!callbackSlot(cfg(), 0)[0][0])
            return -1;
        post(11579, 0);
        return processCallback(w, 0, nullptr, 0) != 0 ? kStepUnlock : -1;
    case kStepExistingCheck: {
        const LONG type = renditionType(cfg());
        // With kCfgRenderAgain set, an earlier rendition does not count and the work is done anew.
        if (type == kTypeThumbnail || type == kTypeGroup || (cfg().dwFlags1 & kCfgRenderAgain))
            return -1;
        post(12338, 0);
        BOOL exists = 0;
        if (FAILED(checkForExistingRendition(&exists, w))) {
            keepStatus();
            return kStepError;
        }
        if (exists) {
            post(12339, 0);
            return kStepDelete;
        }
        return -1;
    }
    case kStepModifyBefore:
        post(11591, 0);
        if (FAILED(attributeModifications(w, kModifyBefore))) {
            QAN_TRACE_ERROR(processLog(), "Attribute modifications before the rendition failed.");
            keepStatus();
            return kStepError;
        }
        return -1;
    case kStepDocumentSet: return documentSet();
    case kStepPrinterLock: {
        const LONG type = renditionType(cfg());
        if (type == kTypeThumbnail || type == kTypeXmlPublish)
            return -1;
        post(11583, 0);
        // Failing to get the lock does not end the run. The flag stays false, so neither release
        // below gives back a lock that is not held.
        printerLock_ = vyx3scmn_systemPrinterLock(stopCheck) != 0;
        if (!printerLock_) {
            post(11646, 0);
            keepStatus();
        }
        return -1;
    }
    case kStepCallbacks: {
        if (!callbackSlot(cfg(), 1)[0][0])
            return -1;
        post(12330, 0);
        char path[261] = {};
        vyxutil_utlSafeStrcpy(path, sizeof path, documentFile_.c_str());
        const LONG answer = processCallback(w, 1, path, sizeof path);
        // The callback may put another file in the buffer, and the later steps use that one. The
        // post callbacks get such a buffer too, but changes to it are dropped.
        documentFile_ = path;
        return answer != 0 ? kStepUnlock : -1;
    }
    case kStepRendition:
        if (FAILED(processRendition(documentFile_, w))) {
            QAN_TRACE_ERROR(processLog(), "vyxrnprc_processRendition() failed.");
            keepStatus();
            return kStepError;
        }
        return -1;
    case kStepPrinterRelease:
        // Released right after the rendition so that the later steps do not hold it; runs that
        // jump past this step release it in cleanup().
        if (printerLock_) {
            vyx3scmn_systemPrinterRelease();
            printerLock_ = false;
        }
        return -1;
    case kStepModifyAfter:
        post(11592, 0);
        if (FAILED(attributeModifications(w, kModifyAfter))) {
            QAN_TRACE_ERROR(processLog(), "Attribute modifications after the rendition failed.");
            keepStatus();
            return kStepError;
        }
        return -1;
    case kStepLifecycle: updateDocLifecycle(w); return -1;
    case kStepPostCallbacks: {
        if (!callbackSlot(cfg(), 2)[0][0])
            return -1;
        post(12331, 0);
        char path[261] = {};
        vyxutil_utlSafeStrcpy(path, sizeof path, documentFile_.c_str());
        return processCallback(w, 2, path, sizeof path) != 0 ? kStepUnlock : -1;
    }
    case kStepDelete:
        post(11586, 0);
        cfgCmd(working_.get(), kCmdDelete, lib_);
        // Also the result of requests that needed no rendition here, such as a group or an
        // existing one. With 30 as the last step, unlock() then does not write the deleted request
        // back.
        result_ = S_OK;
        return -1;
    // The jump is needed: going on by -1 would pass through 33 to 34 and mark the request errored.
    case kStepUnlock: unlock(); return kStepCleanup;
    case kStepError: markErrored(); return kStepCleanup;
    case kStepCleanup: cleanup(); return -1;
    case kStepEndCallbacks:
        // Skipped when the process is stopping; the callback's answer is not used, as nothing
        // follows.
        if (!session_->bStoppingProcess && callbackSlot(cfg(), 3)[0][0]) {
            post(11580, 0);
            processCallback(w, 3, nullptr, 0);
        }
        ended_ = true;
        return -1;
    default: return -1;   // the odd steps
    }
}

int Machine::lock()
{
    post(11574, 0);
    HRESULT hr = vyxservc_queueReadRequest(stored_.get(), entry_, session_, &renditionQueue());
    if (FAILED(hr)) {
        QAN_TRACE_ERROR(processLog(), "The request could not be read.");
        post(11641, 0, static_cast<unsigned>(hr));
        keepStatus();
    } else {
        working_.copyFrom(stored_);
    }
    const LONG state = SUCCEEDED(hr) ? requestState(request()) : 0;
    if (!waiting(state)) {
        post(11575, 0, static_cast<unsigned>(state));
        ended_ = true;
        return -1;
    }
    post(11576, 0);
    hr = vyxservc_queueLockRequest(working_.get(), session_, &renditionQueue());
    // Only S_OK counts as locked; another success code is treated like a failure.
    if (hr == S_OK)
        return -1;
    if (hr == kRefusedMissing || hr == kRefusedNoFile) {
        QAN_TRACE_ERROR(processLog(), "The library refuses the request for its document.");
        post(hr == kRefusedMissing ? 11611 : 11612, 0);
        // The document cannot be rendered later either, so the request is deleted rather than
        // marked errored.
        result_ = S_OK;
        return kStepDelete;
    }
    if (hr == kHeldByAnother)
        post(11613, 0);
    else
        post(11642, 0, static_cast<unsigned>(hr));
    // Nothing to clean up yet: no folder or printer lock exists at step 0, so the loop ends
    // directly.
    ended_ = true;
    return -1;
}

int Machine::configuration()
{
    const std::string name = text(requestCfgName(request()));
    post(11577, 0, name.c_str());
    // cfgRead() gets the name only through the object, so it has to be set first.
    put(cfg().hdr.achName, name);
    const HRESULT hr = cfgRead(cfg_.get(), lib_, true);
    if (FAILED(hr)) {
        QAN_TRACE_ERROR(processLog(), "The rendition configuration could not be read.");
        post(11643, 0, static_cast<unsigned>(hr));
        keepStatus();
        return kStepError;
    }
    if (cfgState(cfg()) == kRequestStateInactive) {
        post(11670, 0);
        // An inactive configuration is no error: the request is stored as inactive, with no
        // processor named.
        setRequestState(request(), kRequestStateInactive);
        requestProcessor(request())[0] = '\0';
        post(11671, 0);
        if (FAILED(cfgCmd(working_.get(), kCmdUpdate, lib_)))
            keepStatus();
        result_ = S_OK;
        return kStepUnlock;
    }
    return -1;
}

int Machine::documentSet()
{
    char folder[261] = {};
    if (FAILED(vyxutil_fileCreateUniqueTempDir(folder, sizeof folder, session_->workingFolder))) {
        post(11645, 0, static_cast<unsigned>(E_FAIL));
        keepStatus();
        return kStepError;
    }
    // Recorded before the fetch, so that cleanup() deletes the folder when the fetch fails.
    tempFolder_ = folder;
    post(11581, 0, folder);
    if (renditionType(cfg()) == kTypeXmlPublish) {
        // This type fetches no file; the later steps get the folder itself as the document path.
        documentFile_ = tempFolder_;
        return -1;
    }
    post(11582, 0);
    RequestWork w = work();
    const HRESULT hr = getDocumentSet(documentFile_, tempFolder_, w);
    // A success code is not enough: an empty name or a path that is no regular file fails too, and
    // as hr then holds no error, E_FAIL is reported.
    if (FAILED(hr) || documentFile_.empty() || !std::filesystem::is_regular_file(documentFile_)) {
        QAN_TRACE_ERROR(processLog(), "The document could not be fetched.");
        // A full disk is told as the system tells it, not as a code.
        char cause[256] = {};
        vyx3scmn_fileFailureCause(cause, sizeof cause, hr);
        if (cause[0])
            post(11652, 0, tempFolder_.c_str(), cause);
        else
            post(11645, 0, static_cast<unsigned>(FAILED(hr) ? hr : E_FAIL));
        keepStatus();
        return kStepError;
    }
    return -1;
}

void Machine::unlock()
{
    // Hands the request back only for a stop that came before the rendition: last step 14 restores
    // it, 20 does not, since outputs may already exist.
    if (stopCheck(0) && last_ < kStepRendition && requestState(stored_.as()) != 0) {
        post(11584, 0);
        cfgCmd(stored_.get(), kCmdUpdate, lib_);
    }
}

void Machine::markErrored()
{
    post(11614, 0);
    setRequestState(request(), kRequestStateErrored);
    vyxutil_utlSafeStrcpy(requestError(request()), sizeof requestError(request()), error_);
    vyxservc_LogRequestFailed("rendition", text(requestCfgName(request())).c_str(), error_);
    cfgCmd(working_.get(), kCmdUpdate, lib_);
}

void Machine::cleanup()
{
    // Both parts reset what they release, so a second call would do nothing.
    if (printerLock_) {
        vyx3scmn_systemPrinterRelease();
        printerLock_ = false;
    }
    if (!tempFolder_.empty()) {
        post(11585, 0);
        vyxutil_fileDeleteDirAndAllFiles(tempFolder_.c_str());
        tempFolder_.clear();
    }
}

} // namespace

HRESULT processRenditionRequest(const void* entry, ServiceThread* session)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_processRenditionRequest");
    Machine machine(entry, session);
    return machine.run();
}

} // namespace rn
