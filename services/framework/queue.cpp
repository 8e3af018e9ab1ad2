// services/framework/queue.cpp — the request queue of a library session:
// the standard, scheduled and errored passes, the stop check, and the lock
// and lease of the request in hand.

#include "services/framework/vyxqueue.h"

#include "services/framework/servcinternal.h"

#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/session/clientlib.h"
#include "core/objects/session/docid.h"
#include "core/util/safestring.h"
#include "core/util/sysutil.h"
#include "platform/module.h"
#include "platform/namedlock.h"
#include "platform/systemtime.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>
#include <strings.h>
#include <vector>

namespace {

// ---- The library's commands, loaded by name ------------------------------------------

using CfgSearchFunction = HRESULT (*)(utlVyxList*, VyxSearch*, plat::HWND, ClientLib*);
using CfgCmdFunction = HRESULT (*)(DmObj*, CfgCmd*, plat::HWND, ClientLib*);
using DisplayModeFunction = void (*)(SHORT);

struct LibraryCommands {
    CfgSearchFunction search = nullptr;
    CfgCmdFunction command = nullptr;
    DisplayModeFunction displayMode = nullptr;
};

const LibraryCommands& libraryCommands()
{
    static LibraryCommands commands;
    static std::once_flag once;
    std::call_once(once, [] {
        if (plat::ModuleHandle lbcmd = plat::loadModuleBeside(reinterpret_cast<const void*>(&libraryCommands), "QanLbCmd")) {
            commands.search = plat::moduleFunction<CfgSearchFunction>(lbcmd, "vyxlbcmd_cmdProcessCfgSearch");
            commands.command = plat::moduleFunction<CfgCmdFunction>(lbcmd, "vyxlbcmd_cmdProcessCfgCmd");
        }
        if (plat::ModuleHandle msg = plat::loadModuleBeside(reinterpret_cast<const void*>(&libraryCommands), "QanMsg"))
            commands.displayMode = plat::moduleFunction<DisplayModeFunction>(msg, "vyxdmmsg_dialogsStatusMsgSetDisplayMode");
    });
    return commands;
}

// Status display of the message library: into the status only, never a window.
void statusDisplayOnly()
{
    constexpr SHORT kStatusOnly = 3;
    if (const auto f = libraryCommands().displayMode)
        f(kStatusOnly);
}

// ---- Records -----------------------------------------------------------------------------

constexpr std::size_t kRequestDocId = 500;
constexpr std::size_t kProcessorSize = 65;
constexpr std::size_t kErrorTextSize = 256;
// The entry of a request search's list, as the libraries fill it.
constexpr std::size_t kEntryConfigName = 0;
constexpr std::size_t kEntryRequestId = 65;
constexpr std::size_t kEntryState = 152;
constexpr std::size_t kEntryDocId = 160;
constexpr std::size_t kConfigNameSize = 65;
// The request search's parameters.
constexpr std::size_t kSearchKindAt = 1844;
constexpr std::size_t kSearchConfigNameAt = 1852;
constexpr std::size_t kSortByKeyAt = 1920;
constexpr std::size_t kSortByCreationAt = 1924;
constexpr std::size_t kSortByStatusAt = 1928;
constexpr std::size_t kTimeFilterAt = 1932;
constexpr std::size_t kTimeAt = 1936;
constexpr LONG kSearchTypeConfiguration = 1;
// The service configuration: bit 0 of its flags word (after the service
// type) runs the queue.
constexpr std::size_t kServiceCfgFlags = 504;
constexpr DWORD kServiceCfgQueueRuns = 1;

enum CommandCode : LONG {
    kCmdRead = 1,
    kCmdNew = 3,
    kCmdModify = 5,
    kCmdRelease = 8,
    kCmdDelete = 9,
    kCmdLock = 18,
};

enum SearchKind : LONG { kSearchStandard = 0, kSearchByConfig = 2, kSearchErrored = 3, kSearchScheduled = 4 };

constexpr DWORD kStandardBatch = 10;
constexpr DWORD kScheduledBatch = 1000;
constexpr DWORD kErroredBatch = 20;
constexpr int kStandardPasses = 3;
constexpr LONG kReleaseBackdating = 1000;

enum : unsigned {
    kMsgQuerying = 11570,
    kMsgPending = 11571,
    kMsgQueryFailed = 11640,
    kMsgCycleComplete = 11601,
    kMsgQueueStopped = 11596,
    kMsgQueryingScheduled = 11597,
    kMsgScheduled = 11598,
    kMsgScheduledFailed = 11647,
    kMsgReadingConfig = 11577,
    kMsgReadConfigFailed = 11643,
    kMsgConfigInactive = 11670,
    kMsgQueryingConfig = 11599,
    kMsgConfigRequests = 11600,
    kMsgQueryingErrored = 11609,
    kMsgResetting = 11610,
};

BYTE* bytes(DmObj* o) { return reinterpret_cast<BYTE*>(o); }

DWORD wordAt(const void* record, std::size_t at)
{
    DWORD w = 0;
    std::memcpy(&w, static_cast<const BYTE*>(record) + at, sizeof w);
    return w;
}

void setWordAt(void* record, std::size_t at, DWORD w) { std::memcpy(static_cast<BYTE*>(record) + at, &w, sizeof w); }

std::string textAt(const void* record, std::size_t at, std::size_t size)
{
    const char* p = static_cast<const char*>(record) + at;
    return std::string(p, strnlen(p, size));
}

LONG stateOf(const DmObj* request, const ServiceRequestKind& k)
{
    return static_cast<LONG>((wordAt(request, k.stateOffset) >> k.stateShift) & 0xF);
}

void setState(DmObj* request, const ServiceRequestKind& k, LONG state)
{
    DWORD w = wordAt(request, k.stateOffset);
    w = (w & ~(0xFu << k.stateShift)) | ((static_cast<DWORD>(state) & 0xF) << k.stateShift);
    setWordAt(request, k.stateOffset, w);
}

LONG nowSeconds() { return static_cast<LONG>(std::time(nullptr)); }

// A zeroed object of a kind in a buffer of the largest size, freed with it.
class ObjectBuffer {
public:
    ObjectBuffer(LONG libType, LONG kind, void* argument = nullptr) : buffer_(kDmObjLargestSize)
    {
        vyxdmobj_ObjectInitialize(get(), libType, kind, argument);
    }
    ~ObjectBuffer() { vyxdmobj_ObjectFree(get()); }
    ObjectBuffer(const ObjectBuffer&) = delete;
    ObjectBuffer& operator=(const ObjectBuffer&) = delete;
    DmObj* get() { return reinterpret_cast<DmObj*>(buffer_.data()); }

private:
    std::vector<BYTE> buffer_;
};

LONG libTypeOf(ServiceThread* session) { return session->library.session.hdr.libType; }

// From the session's first run on, its queue's bell is watched, before the
// run's first search: a request stored after that search rings it, and the
// session then runs again at once. Only a Holdfast store rings its queues'
// bells; the sessions of other libraries look on their timer alone.
void watchQueueBell(ServiceThread* session, const ServiceQueue* queue)
{
    if (!session->state || session->state->queueBell || libTypeOf(session) != vyxLibTypeHoldfastMgr)
        return;
    const char* store = libSessionText(&session->library.login, kSessionHoldfastSystem);
    const std::string name(store, strnlen(store, kSessionHoldfastSystem.size));
    if (!name.empty())
        session->state->queueBell =
            std::make_unique<plat::QueueBellWatch>(plat::queueBellName(name, queue->kind->requestKind));
}

class EntryList {
public:
    explicit EntryList(DWORD entrySize) : size_(entrySize) {}
    ~EntryList() { vyxutil_utlVyxListFree(&list_, nullptr, size_); }
    EntryList(const EntryList&) = delete;
    EntryList& operator=(const EntryList&) = delete;
    utlVyxList* get() { return &list_; }
    DWORD count() const { return vyxutil_utlVyxListHeldCount(&list_, size_); }
    const BYTE* at(DWORD i) const { return static_cast<const BYTE*>(vyxutil_utlVyxListItem(&list_, i, size_)); }

private:
    utlVyxList list_{};
    DWORD size_;
};

constexpr ServiceRequestKind kRequestKinds[] = {
    // kind, selector, member, entry, configuration kind, state word, shift, delayed, process-after,
    // processor, error text
    {vyxDmObjTypePrintRequest, 5, 2, 980, vyxDmObjTypePrintCfg, 1140, 9, 0x2000, 1472, 1997, 2062},
    {vyxDmObjTypeRendRequest, 6, 3, 912, vyxDmObjTypeRenditionCfg, 1140, 0, 0x10, 1340, 1861, 1926},
    {vyxDmObjTypeNotificationRequest, 11, 11, 912, vyxDmObjTypeNotification, 1140, 0, 0x10, 1340, 2532, 2597},
    // Lifecycle requests are queued to no configuration (no scheduled pass).
    {vyxDmObjTypeWipRequest, 13, 10, 912, vyxDmObjTypeClassCfg, 1140, 0, 0x10, 1372, 2088, 2153},
};

// ---- Holders of requests ------------------------------------------------------------------

std::string machinePart(const std::string& processor)
{
    const auto underscore = processor.rfind('_');
    return underscore == std::string::npos ? processor : processor.substr(0, underscore);
}

// Whether a processor of this machine still works: its session holds the
// lock of its name for as long as it runs.
bool processorOfThisMachineRuns(ServiceThread* session, const std::string& processor)
{
    const std::string library = textAt(&session->entry->library->login.hdr.achName, 0,
                                       sizeof session->entry->library->login.hdr.achName);
    const std::string name = std::string("QanProcessor.") + session->entry->descriptor->serviceName + "."
                             + library + "." + processor;
    std::uint32_t lock = 0;
    if (plat::namedLockOpen(name, &lock) != 0)
        return true;   // cannot tell: taken for alive
    const plat::LockWait wait = plat::namedLockWait(lock, 0);
    const bool gone = wait == plat::LockWait::kAcquired || wait == plat::LockWait::kAbandoned;
    if (gone)
        plat::namedLockRelease(lock);
    plat::namedLockClose(lock);
    return !gone;
}

bool isThisMachine(const std::string& processor)
{
    char machine[kServicePathSize] = {};
    vyxutil_utlGetLocalMachineName(machine, sizeof machine);
    return strcasecmp(machinePart(processor).c_str(), machine) == 0;
}

// ---- Lease of the request in hand -----------------------------------------------------------

// The lease: the holder's last word, in the request's process-after time,
// which command 8 writes alone.
HRESULT stampLease(ServiceThread* session, const ServiceQueue* queue, const std::vector<BYTE>& held)
{
    ObjectBuffer request(libTypeOf(session), queue->kind->requestKind);
    std::memcpy(bytes(request.get()), held.data(), std::min<std::size_t>(held.size(), kDmObjLargestSize));
    setWordAt(request.get(), queue->kind->processAfterOffset, static_cast<DWORD>(nowSeconds()));
    return vyxservc_queueCfgCmd(request.get(), kCmdRelease, session);
}

} // namespace

namespace servc {

// The library answers a read of a configuration it lacks as any failed
// read; just after the session's login that is what a failure means.
void keepServiceCfg(ServiceThread* session, LONG serviceType)
{
    if (!session || !session->entry || !session->entry->state
        || session->entry->state->serviceCfgChecked.exchange(true))
        return;
    ObjectBuffer config(libTypeOf(session), vyxDmObjTypeServiceCfg, &serviceType);
    if (SUCCEEDED(vyxservc_queueCfgCmd(config.get(), kCmdRead, session)))
        return;
    ObjectBuffer written(libTypeOf(session), vyxDmObjTypeServiceCfg, &serviceType);
    setWordAt(written.get(), kServiceCfgFlags, kServiceCfgQueueRuns);
    const std::string name = textAt(written.get()->hdr.achName, 0, sizeof written.get()->hdr.achName);
    if (SUCCEEDED(vyxservc_queueCfgCmd(written.get(), kCmdNew, session)))
        vyxservc_LogEvent(4, kEventPlainText, ("The library had no service configuration " + name
                                          + "; it now has one, with its queue running.").c_str(), nullptr, nullptr);
    else
        vyxservc_LogEvent(2, kEventPlainText, ("The library has no service configuration " + name
                                          + ", and it could not be written: the queue runs without it.").c_str(),
                          nullptr, nullptr);
}

} // namespace servc

// ---- Exports --------------------------------------------------------------------------------

const ServiceRequestKind* vyxservc_queueRequestKind(LONG requestKind)
{
    for (const ServiceRequestKind& k : kRequestKinds)
        if (k.requestKind == requestKind)
            return &k;
    return nullptr;
}

HRESULT vyxservc_queueCfgCmd(DmObj* object, LONG code, ServiceThread* session)
{
    if (!session)
        return E_POINTER;
    const auto command = libraryCommands().command;
    if (!command)
        return E_FAIL;
    ObjectBuffer cmd(libTypeOf(session), vyxDmObjTypeCfgCmd);
    setWordAt(cmd.get(), kCfgCmdOperation, static_cast<DWORD>(code));
    statusDisplayOnly();
    return command(object, reinterpret_cast<CfgCmd*>(cmd.get()), {}, &session->library);
}

namespace {

// ---- Searches ----------------------------------------------------------------------------

// The request search of a kind (as the queue passes read it: sorted by date
// added and by state, filtered by the process-after time except by
// configuration).
void fillSearch(DmObj* search, const ServiceRequestKind& k, LONG searchKind, DWORD maximum, const std::string& config)
{
    auto* s = reinterpret_cast<VyxSearch*>(search);
    s->lSearchType = kSearchTypeConfiguration;
    s->lSubType = k.searchSelector;
    s->lObjKind = k.requestKind;
    s->lLimit2 = static_cast<LONG>(maximum);
    s->dwCriteriaFlags = static_cast<DWORD>(k.searchMember);
    setWordAt(search, kSearchKindAt, static_cast<DWORD>(searchKind));
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(bytes(search) + kSearchConfigNameAt), kConfigNameSize, config.c_str());
    setWordAt(search, kSortByKeyAt, 0);
    setWordAt(search, kSortByCreationAt, 1);
    setWordAt(search, kSortByStatusAt, 1);
    const bool byTime = searchKind != kSearchByConfig;
    setWordAt(search, kTimeFilterAt, byTime ? 1 : 0);
    setWordAt(search, kTimeAt, byTime ? static_cast<DWORD>(nowSeconds()) : 0);
}

HRESULT search(EntryList* out, ServiceThread* session, const ServiceQueue* queue, LONG searchKind, DWORD maximum,
               const std::string& config = {})
{
    const auto run = libraryCommands().search;
    if (!run)
        return E_FAIL;
    ObjectBuffer s(libTypeOf(session), vyxDmObjTypeVyxSearch);
    fillSearch(s.get(), *queue->kind, searchKind, maximum, config);
    statusDisplayOnly();
    return run(out->get(), reinterpret_cast<VyxSearch*>(s.get()), {}, &session->library);
}

// The batch of a pass, less the requests of configurations that the
// library's process entries exclude from this service.
HRESULT buildList(std::vector<std::vector<BYTE>>* batch, ServiceThread* session, const ServiceQueue* queue,
                  LONG searchKind, DWORD size)
{
    batch->clear();
    const utlVyxList* processes = &session->entry->processes;
    const DWORD n = vyxutil_utlVyxListHeldCount(processes, sizeof(ServiceProcess));
    EntryList found(queue->kind->entrySize);
    const HRESULT hr = search(&found, session, queue, searchKind, n > 0 ? kScheduledBatch : size);
    for (DWORD i = 0; SUCCEEDED(hr) && i < found.count() && batch->size() < size; ++i) {
        const BYTE* entry = found.at(i);
        const std::string config = textAt(entry, kEntryConfigName, kConfigNameSize);
        bool excluded = false;
        for (DWORD p = 0; p < n && !excluded; ++p) {
            const auto* process = static_cast<const ServiceProcess*>(vyxutil_utlVyxListItem(processes, p, sizeof(ServiceProcess)));
            excluded = process->lActive == 0
                       && strcasecmp(textAt(process->achName, 0, sizeof process->achName).c_str(), config.c_str()) == 0;
        }
        if (!excluded)
            batch->emplace_back(entry, entry + queue->kind->entrySize);
    }
    return hr;
}

// The service type whose configuration (kind 43) tells whether a queue
// runs, by the queue's request kind; the configuration is named by it. A
// kind without one reads the configuration of the empty name.
const LONG* serviceTypeOf(const ServiceQueue* queue)
{
    static constexpr struct {
        LONG requestKind;
        LONG serviceType;
    } kTypes[] = {
        {vyxDmObjTypeRendRequest, vyxServiceTypeRendition},
        {vyxDmObjTypeNotificationRequest, vyxServiceTypeNotification},
        {vyxDmObjTypeWipRequest, vyxServiceTypeWip},
    };
    for (const auto& t : kTypes)
        if (queue && queue->kind && queue->kind->requestKind == t.requestKind)
            return &t.serviceType;
    return nullptr;
}

bool queueStopped(ServiceThread* session, const ServiceQueue* queue)
{
    LONG type = 0;
    const LONG* named = serviceTypeOf(queue);
    if (named)
        type = *named;
    ObjectBuffer config(libTypeOf(session), vyxDmObjTypeServiceCfg, named ? &type : nullptr);
    if (FAILED(vyxservc_queueCfgCmd(config.get(), kCmdRead, session)))
        return false;
    return !(wordAt(config.get(), kServiceCfgFlags) & kServiceCfgQueueRuns);
}

// The stop check, telling apart a stopped queue.
bool stopNow(ServiceThread* session, const ServiceQueue* queue, bool* byQueue)
{
    if (byQueue)
        *byQueue = false;
    if (session->bStoppingProcess)
        return true;
    vyxutil_utlPeekMessage();
    bool stop = vyxservc_CheckForShutdown(0) || vyxservc_CheckForBlackout(0, nullptr);
    if (!stop && queueStopped(session, queue)) {
        stop = true;
        if (byQueue)
            *byQueue = true;
    }
    session->bStoppingProcess = stop ? 1 : 0;
    return stop;
}

// ---- Passes ---------------------------------------------------------------------------------

// A standard pass: true when its batch was full.
bool standardPass(ServiceThread* session, const ServiceQueue* queue)
{
    if (vyxservc_queueCheckForStop(session, queue, 1)) {
        vyxservc_PostRscStatusMsg(kMsgCycleComplete, {}, 0, 1);
        return false;
    }
    vyxservc_PostRscStatusMsg(kMsgQuerying, {}, 0, 1);
    std::vector<std::vector<BYTE>> batch;
    const HRESULT hr = buildList(&batch, session, queue, kSearchStandard, kStandardBatch);
    if (FAILED(hr)) {
        vyxservc_PostRscStatusMsg(kMsgQueryFailed, {}, 0, 1, static_cast<unsigned>(hr));
        vyxservc_PostRscStatusMsg(kMsgCycleComplete, {}, 0, 1);
        return false;
    }
    vyxservc_PostRscStatusMsg(kMsgPending, {}, 1, 1, static_cast<unsigned>(batch.size()));
    for (const auto& entry : batch) {
        if (vyxservc_queueCheckForStop(session, queue, 1))
            break;
        if (queue->ProcessRequestFunc)
            queue->ProcessRequestFunc(session, entry.data());
        vyxservc_queueReleaseRequest(session);
    }
    vyxservc_PostRscStatusMsg(kMsgCycleComplete, {}, 0, 1);
    return batch.size() >= kStandardBatch;
}

// An errored request that its service dated to the latest time the record
// holds is one it must not take up again (a mail already sent to some of its
// recipients): a release leaves it where it is.
bool settledForGood(ServiceThread* session, const ServiceQueue* queue, const BYTE* entry)
{
    if (static_cast<LONG>(wordAt(entry, kEntryState)) != kRequestStateErrored)
        return false;
    ObjectBuffer request(libTypeOf(session), queue->kind->requestKind);
    if (FAILED(vyxservc_queueReadRequest(request.get(), entry, session, queue)))
        return false;
    return wordAt(bytes(request.get()), queue->kind->processAfterOffset) == kProcessNeverAgain;
}

// Releases the delayed requests of one configuration, dated back so that the
// next standard pass finds them.
void releaseDelayed(ServiceThread* session, const ServiceQueue* queue, const std::string& config)
{
    vyxservc_PostRscStatusMsg(kMsgQueryingConfig, {}, 0, 1, config.c_str());
    EntryList found(queue->kind->entrySize);
    search(&found, session, queue, kSearchByConfig, kScheduledBatch, config);
    vyxservc_PostRscStatusMsg(kMsgConfigRequests, {}, 1, 1, config.c_str(), static_cast<unsigned>(found.count()));
    const LONG release = nowSeconds() - kReleaseBackdating;
    for (DWORD i = 0; i < found.count(); ++i) {
        if (vyxservc_queueCheckForStop(session, queue, 1))
            break;
        if (settledForGood(session, queue, found.at(i)))
            continue;
        ObjectBuffer request(libTypeOf(session), queue->kind->requestKind);
        std::memcpy(bytes(request.get()) + kRequestDocId, found.at(i) + kEntryDocId, sizeof(DocId));
        vyxutil_utlSafeStrcpy(request.get()->hdr.achShortId, sizeof request.get()->hdr.achShortId,
                              textAt(found.at(i), kEntryRequestId, sizeof request.get()->hdr.achShortId).c_str());
        setWordAt(request.get(), queue->kind->processAfterOffset, static_cast<DWORD>(release));
        vyxservc_queueCfgCmd(request.get(), kCmdRelease, session);
    }
}

// The scheduled pass: true when it released a configuration.
bool scheduledPass(ServiceThread* session, const ServiceQueue* queue)
{
    if (vyxservc_queueCheckForStop(session, queue, 1))
        return false;
    vyxservc_PostRscStatusMsg(kMsgQueryingScheduled, {}, 0, 1);
    EntryList found(queue->kind->entrySize);
    const HRESULT hr = search(&found, session, queue, kSearchScheduled, kScheduledBatch);
    if (FAILED(hr)) {
        vyxservc_PostRscStatusMsg(kMsgScheduledFailed, {}, 0, 1, static_cast<unsigned>(hr));
        return false;
    }
    vyxservc_PostRscStatusMsg(kMsgScheduled, {}, 1, 1, static_cast<unsigned>(found.count()));
    bool released = false;
    for (DWORD i = 0; i < found.count(); ++i) {
        if (vyxservc_queueCheckForStop(session, queue, 1))
            break;
        const std::string name = textAt(found.at(i), kEntryConfigName, kConfigNameSize);
        vyxservc_PostRscStatusMsg(kMsgReadingConfig, {}, 0, 1, name.c_str());
        ObjectBuffer config(libTypeOf(session), queue->kind->configKind);
        vyxutil_utlSafeStrcpy(config.get()->hdr.achName, sizeof config.get()->hdr.achName, name.c_str());
        const HRESULT read = vyxservc_queueCfgCmd(config.get(), kCmdRead, session);
        if (FAILED(read)) {
            vyxservc_PostRscStatusMsg(kMsgReadConfigFailed, {}, 0, 1, static_cast<unsigned>(read));
            continue;
        }
        ServiceQueueSchedule schedule{};
        if (queue->ReadScheduleFunc && queue->ReadScheduleFunc(config.get(), &schedule) != 0) {
            vyxservc_PostRscStatusMsg(kMsgReadConfigFailed, {}, 0, 1, static_cast<unsigned>(E_FAIL));
            continue;
        }
        if (schedule.inactive) {
            vyxservc_PostRscStatusMsg(kMsgConfigInactive, {}, 0, 1);
            continue;
        }
        const SYSTEMTIME t = plat::currentLocalTime();
        const LONG now = nowSeconds();
        if (!vyxservc_queueScheduleIsDue(&schedule, now, t.wDayOfWeek, t.wDay, t.wHour))
            continue;
        releaseDelayed(session, queue, name);
        if (schedule.freqMode == 1 && queue->SetLastReleaseFunc) {
            queue->SetLastReleaseFunc(config.get(), now);
            vyxservc_queueCfgCmd(config.get(), kCmdModify, session);
        }
        released = true;
    }
    return released;
}

// Whether the errored pass puts a request back: errored, left in process by
// this session, or held by a processor that is gone or whose lease ran out.
bool shouldReset(ServiceThread* session, const ServiceQueue* queue, const DmObj* request)
{
    const ServiceRequestKind& k = *queue->kind;
    const LONG state = stateOf(request, k);
    if (state == kRequestStateErrored)
        return true;
    if (state != kRequestStateInProcess)
        return false;
    const std::string holder = textAt(request, k.processorOffset, kProcessorSize);
    return vyxservc_queueHolderIsGone(session, holder.c_str(), static_cast<LONG>(wordAt(request, k.processAfterOffset)));
}

} // namespace

BOOL vyxservc_queueRequestAbandoned(ServiceThread* session, const ServiceQueue* queue, const DmObj* request)
{
    if (!session || !queue || !queue->kind || !request || !session->entry || !session->entry->state)
        return 0;
    return shouldReset(session, queue, request) ? 1 : 0;
}

namespace {

// An errored request goes back at the first errored pass that finds it,
// and then after a wait that doubles with every try up to the holders'
// lease (RequestLeaseSecs): a request that fails for good (an output that
// leads out of its folder, say) is not tried again on every pass for ever,
// while one that failed for a passing cause is soon tried again. The
// sessions of one library share the count; a new run of the service starts
// it again.
bool erroredRetryDue(ServiceThread* session, const BYTE* entry)
{
    ServiceLibraryState* library = session->entry ? session->entry->state : nullptr;
    if (!library)
        return true;
    const std::string name = textAt(entry, kEntryRequestId, sizeof(DmObj::hdr.achShortId))
                             + std::string(reinterpret_cast<const char*>(entry) + kEntryDocId, sizeof(DocId));
    const std::int64_t now = servc::nowMs();
    const std::int64_t most = std::int64_t{library->leaseSeconds} * 1000;
    std::lock_guard<std::mutex> hold(library->erroredLock);
    auto& retries = library->erroredRetries;
    // Requests no longer seen errored for a while are forgotten.
    for (auto it = retries.begin(); it != retries.end();)
        it = now - it->second.seenMs > 2 * most + 60'000 ? retries.erase(it) : std::next(it);
    ServiceLibraryState::ErroredRetry& retry = retries[name];
    retry.seenMs = now;
    if (now < retry.nextMs)
        return false;
    retry.delayMs = std::min(most, retry.delayMs == 0 ? std::int64_t{1000} : retry.delayMs * 2);
    retry.nextMs = now + retry.delayMs;
    return true;
}

// Puts a request the errored pass read back to normal. Between the read and
// the write another session may have reset the request and taken it, and
// even finished and deleted it: a plain write of the copy read would take it
// from its holder or bring it back, and it would be worked on twice. So the
// request is first locked in the name of the holder it was read with (empty
// for most errored ones), which the library refuses when someone else holds
// it now or it is gone; the lock's write also stamps a fresh lease, so that
// no other session's errored pass takes it for abandoned meanwhile. Only then
// is it written back to normal. A lock the library refuses for the request's
// document (gone, or without its file) is refused to every session alike:
// such a request is put back as it was before, so that the standard pass
// meets it and its service does what it does with one (the print service
// deletes it).
HRESULT resetRequest(DmObj* request, ServiceThread* session, const ServiceQueue* queue)
{
    constexpr HRESULT kLockDocumentMissing = static_cast<HRESULT>(0x8004481A);
    constexpr HRESULT kLockDocumentNoFile = static_cast<HRESULT>(0x8004481B);
    const ServiceRequestKind& k = *queue->kind;
    const auto command = libraryCommands().command;
    if (!command)
        return E_FAIL;
    const LONG state = stateOf(request, k);
    const DWORD processAfter = wordAt(bytes(request), k.processAfterOffset);
    setState(request, k, kRequestStateInProcess);
    setWordAt(request, k.processAfterOffset, static_cast<DWORD>(nowSeconds()));
    ObjectBuffer lock(libTypeOf(session), vyxDmObjTypeCfgCmd);
    setWordAt(lock.get(), kCfgCmdOperation, static_cast<DWORD>(kCmdLock));
    setWordAt(lock.get(), kCfgCmdLockStoresRequest, 1);
    statusDisplayOnly();
    if (const HRESULT hr = command(request, reinterpret_cast<CfgCmd*>(lock.get()), {}, &session->library); FAILED(hr)) {
        setState(request, k, state);
        setWordAt(request, k.processAfterOffset, processAfter);
        if (hr != kLockDocumentMissing && hr != kLockDocumentNoFile)
            return hr;
    }
    setState(request, k, kRequestStateNormal);
    setWordAt(request, k.processAfterOffset, processAfter);
    std::memset(bytes(request) + k.errorTextOffset, 0, kErrorTextSize);
    std::memset(bytes(request) + k.processorOffset, 0, kProcessorSize);
    return vyxservc_queueCfgCmd(request, kCmdModify, session);
}

// The errored pass: true when its batch was full.
bool erroredPass(ServiceThread* session, const ServiceQueue* queue)
{
    if (vyxservc_queueCheckForStop(session, queue, 1))
        return false;
    vyxservc_PostRscStatusMsg(kMsgQueryingErrored, {}, 0, 1);
    std::vector<std::vector<BYTE>> batch;
    const HRESULT hr = buildList(&batch, session, queue, kSearchErrored, kErroredBatch);
    if (FAILED(hr)) {
        vyxservc_PostRscStatusMsg(kMsgQueryFailed, {}, 0, 1, static_cast<unsigned>(hr));
        return false;
    }
    vyxservc_PostRscStatusMsg(kMsgPending, {}, 1, 1, static_cast<unsigned>(batch.size()));
    for (const auto& entry : batch) {
        if (vyxservc_queueCheckForStop(session, queue, 1))
            break;
        const LONG listed = static_cast<LONG>(wordAt(entry.data(), kEntryState));
        if (listed != kRequestStateErrored && listed != kRequestStateInProcess)
            continue;
        ObjectBuffer request(libTypeOf(session), queue->kind->requestKind);
        if (FAILED(vyxservc_queueReadRequest(request.get(), entry.data(), session, queue)))
            continue;
        if (!shouldReset(session, queue, request.get()))
            continue;
        if (stateOf(request.get(), *queue->kind) == kRequestStateErrored && !erroredRetryDue(session, entry.data()))
            continue;
        vyxservc_PostRscStatusMsg(kMsgResetting, {}, 0, 1);
        resetRequest(request.get(), session, queue);
    }
    return batch.size() >= kErroredBatch;
}

} // namespace

BOOL vyxservc_queueCheckForStop(ServiceThread* session, const ServiceQueue* queue, BOOL checkQueue)
{
    if (!session || !queue)
        return 0;
    // The holder's lease, renewed well before it runs out.
    ServiceSessionState* state = session->state;
    if (state && !state->heldRequest.empty()) {
        const std::int64_t every = std::int64_t{session->entry->state->leaseSeconds} * 1000 / 3;
        if (servc::nowMs() - state->leaseRenewedMs >= every) {
            stampLease(session, queue, state->heldRequest);
            state->leaseRenewedMs = servc::nowMs();
        }
    }
    if (session->bStoppingProcess)
        return 1;
    if (!checkQueue) {
        vyxutil_utlPeekMessage();
        const bool stop = vyxservc_CheckForShutdown(0) || vyxservc_CheckForBlackout(0, nullptr);
        session->bStoppingProcess = stop ? 1 : 0;
        return stop ? 1 : 0;
    }
    return stopNow(session, queue, nullptr) ? 1 : 0;
}

int vyxservc_queueProcessService(int* more, ServiceThread* session, const ServiceQueue* queue)
{
    if (more)
        *more = 0;
    if (!session || !queue || !queue->kind)
        return 0;
    session->bStoppingProcess = 0;
    statusDisplayOnly();
    watchQueueBell(session, queue);
    // The stop check of a pass's head, telling a stopped queue.
    const auto stopAtHead = [&] {
        bool byQueue = false;
        const bool stop = session->bStoppingProcess || stopNow(session, queue, &byQueue);
        if (stop && byQueue)
            vyxservc_PostRscStatusMsg(kMsgQueueStopped, {}, 0, 1);
        return stop;
    };
    for (;;) {
        bool moreWaiting = false;
        for (int pass = 0; pass < kStandardPasses; ++pass) {
            if (stopAtHead())
                break;
            moreWaiting = standardPass(session, queue);
            if (!moreWaiting)
                break;
        }
        if (session->bStoppingProcess)
            return 0;
        if (queue->scheduledPass) {
            for (;;) {
                if (stopAtHead())
                    break;
                if (!scheduledPass(session, queue))
                    break;
                moreWaiting = true;
            }
        }
        if (moreWaiting)
            continue;
        if (session->bStoppingProcess || !queue->erroredPass)
            return 0;
        if (!erroredPass(session, queue))
            return 0;
    }
}

HRESULT vyxservc_queueReadRequest(DmObj* request, const void* entry, ServiceThread* session, const ServiceQueue* queue)
{
    if (!request || !entry || !session || !queue)
        return E_POINTER;
    vyxdmobj_ObjectInitialize(request, libTypeOf(session), queue->kind->requestKind, nullptr);
    const auto* e = static_cast<const BYTE*>(entry);
    std::memcpy(bytes(request) + kRequestDocId, e + kEntryDocId, sizeof(DocId));
    vyxutil_utlSafeStrcpy(request->hdr.achShortId, sizeof request->hdr.achShortId,
                          textAt(e, kEntryRequestId, sizeof request->hdr.achShortId).c_str());
    return vyxservc_queueCfgCmd(request, kCmdRead, session);
}

namespace {

// The lock, and the lease stamped: by a write of the lease alone, or with
// store by one write of the caller's whole request with its lease in it
// (the lease alone when that write fails: S_FALSE).
HRESULT lockAndStamp(DmObj* request, ServiceThread* session, const ServiceQueue* queue, bool store)
{
    if (!request || !session || !queue)
        return E_POINTER;
    const ServiceRequestKind& k = *queue->kind;
    setState(request, k, kRequestStateInProcess);
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(bytes(request) + k.processorOffset), kProcessorSize,
                          session->processorName);
    // The lease is stamped, and what the caller set stored, in the lock's
    // own write where the library does that; else by a write of its own.
    setWordAt(request, k.processAfterOffset, static_cast<DWORD>(nowSeconds()));
    const auto command = libraryCommands().command;
    if (!command)
        return E_FAIL;
    ObjectBuffer lock(libTypeOf(session), vyxDmObjTypeCfgCmd);
    setWordAt(lock.get(), kCfgCmdOperation, static_cast<DWORD>(kCmdLock));
    setWordAt(lock.get(), kCfgCmdLockStoresRequest, 1);
    statusDisplayOnly();
    const HRESULT hr = command(request, reinterpret_cast<CfgCmd*>(lock.get()), {}, &session->library);
    if (FAILED(hr))
        return hr;
    bool stored = wordAt(lock.get(), kCfgCmdLockStoredRequest) == 1;
    if (store && !stored) {
        setWordAt(request, k.processAfterOffset, static_cast<DWORD>(nowSeconds()));
        stored = SUCCEEDED(vyxservc_queueCfgCmd(request, kCmdModify, session));
    }
    ServiceSessionState* state = session->state;
    state->heldRequest.assign(bytes(request), bytes(request) + kDmObjLargestSize);
    if (!stored)
        stampLease(session, queue, state->heldRequest);
    state->leaseRenewedMs = servc::nowMs();
    return store && !stored ? S_FALSE : S_OK;
}

} // namespace

HRESULT vyxservc_queueLockRequest(DmObj* request, ServiceThread* session, const ServiceQueue* queue)
{
    return lockAndStamp(request, session, queue, false);
}

HRESULT vyxservc_queueLockAndStoreRequest(DmObj* request, ServiceThread* session, const ServiceQueue* queue)
{
    return lockAndStamp(request, session, queue, true);
}

void vyxservc_queueReleaseRequest(ServiceThread* session)
{
    if (session && session->state)
        session->state->heldRequest.clear();
}

BOOL vyxservc_queueScheduleIsDue(const ServiceQueueSchedule* s, LONG now, int dayOfWeek, int dayOfMonth, int hour)
{
    if (!s)
        return 0;
    switch (s->freqMode) {
    case 0:
        return 1;
    case 1: {
        const LONG unit = s->intervalUnit == 1 ? 60 : s->intervalUnit == 2 ? 3600 : 0;
        if (unit == 0)
            return 0;   // a unit of no defined length never releases
        return static_cast<long long>(s->lastRelease) + static_cast<long long>(s->interval) * unit <= now ? 1 : 0;
    }
    case 2: {
        // The editors offer weekdays 1 to 7 where the queue counts 0 to 6
        // from Sunday: 7 is Sunday too, so every day of the week can be set.
        const bool weekday = s->day >= 0 && s->day % 7 == dayOfWeek;
        const bool day = s->dateMode == 0 || (s->dateMode == 1 && weekday) || (s->dateMode == 2 && dayOfMonth == s->day);
        return day && s->startHour <= hour && hour <= s->startHour + s->hours ? 1 : 0;
    }
    default:
        return 0;
    }
}

BOOL vyxservc_queueHolderIsGone(ServiceThread* session, const char* holderName, LONG stamp)
{
    if (!session || !holderName)
        return 0;
    const std::string holder = holderName;
    if (strcasecmp(holder.c_str(), session->processorName) == 0)
        return 1;
    if (!holder.empty() && isThisMachine(holder))
        return processorOfThisMachineRuns(session, holder) ? 0 : 1;
    return nowSeconds() - stamp > static_cast<LONG>(vyxservc_queueLeaseSeconds(session)) ? 1 : 0;
}

DWORD vyxservc_queueLeaseSeconds(ServiceThread* session)
{
    return session && session->entry && session->entry->state ? session->entry->state->leaseSeconds : 300;
}
