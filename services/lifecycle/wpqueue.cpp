// services/lifecycle/wpqueue.cpp — the lifecycle queue of a library session:
// the stop checks, the standard and errored passes, the request list, one
// request up to its steps, and the configuration reads every step uses.

#include "services/lifecycle/wpprc.h"

#include "services/framework/vyxqueue.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/util/safestring.h"
#include "core/util/sysutil.h"
#include "core/util/langdll.h"
#include "core/util/memory.h"
#include "core/util/msg/dmmsg.h"
#include "core/objects/variants/objvariant.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/tracelog.h"

#include <new>
#include <strings.h>

namespace {

// The log is created on first use and then shared by the whole file, so a call made during static
// initialisation still finds it built.
QanTraceLog& trace()
{
    static QanTraceLog log("QanTraceLog");
    return log;
}

enum : unsigned {
    kMsgStandardPass = 11570,
    kMsgFound = 11571,
    kMsgDocumentType2 = 11572,
    kMsgDocument = 11573,
    kMsgReading = 11574,
    kMsgSkipped = 11575,
    kMsgLocking = 11576,
    kMsgDeleted = 11586,
    kMsgQueueOff = 11596,
    kMsgPassEnds = 11601,
    kMsgErroredPass = 11609,
    kMsgReset = 11610,
    kMsgDocumentGone = 11611,
    kMsgLockedElsewhere = 11613,
    kMsgReadingLibCfg = 11621,
    kMsgListFailed = 11640,
    kMsgReadFailed = 11641,
    kMsgLockFailed = 11642,
    kMsgLibraryReadFailed = 11650,
    kMsgNotCached = 11672,
    kMsgFromLibrary = 11673,
    kMsgLibCfgUnreadable = 13172,
    kMsgNoClassProperty = 13173,
    kMsgNoStateProperty = 13174,
};

constexpr LONG kCmdRead = 1;
constexpr LONG kCmdModify = 5;
constexpr LONG kCmdDelete = 9;
// The three codes have the top bit set, so FAILED() is true for each, and the cast is needed
// because the literals do not fit a signed 32-bit value. Callers compare them exactly and treat
// them as expected outcomes before falling back to general error handling.
constexpr HRESULT kDocumentMissing = static_cast<HRESULT>(0x8004481A);
constexpr HRESULT kLockedByAnother = static_cast<HRESULT>(0x8004481F);
constexpr HRESULT kNoCacheFile = static_cast<HRESULT>(0x80044C06);

// The request search's parameters (search record offsets).
constexpr LONG kSearchTypeConfiguration = 1;
constexpr LONG kSelectorWipEntries = 13;
constexpr DWORD kConfigSearchWip = 10;
// Same offset as kLinkNodeCount: the word at 1844 is the search kind in a request search and the
// node count in a link search. dwCriteriaFlags tells which layout the record has, so it must be
// checked before the word is trusted.
constexpr std::size_t kSearchKindAt = 1844;
constexpr std::size_t kSortByKeyAt = 1920;
constexpr std::size_t kSortByCreationAt = 1924;
constexpr std::size_t kSortByStatusAt = 1928;
constexpr std::size_t kTimeFilterAt = 1932;
constexpr std::size_t kTimeAt = 1936;
// A link search: the path's nodes as headers.
constexpr LONG kSelectorLinkPath = 2;
constexpr DWORD kConfigSearchLinks = 1;
constexpr std::size_t kLinkNodeCount = 1844;
constexpr std::size_t kLinkNodes = 1848;
// The limit counts the child node too, so a link path can name at most three parents.
constexpr LONG kLinkMaxNodes = 4;
constexpr std::size_t kLinkParentsFlag = 3968;
constexpr std::size_t kLinkListFlag = 3972;
constexpr LONG kLinkSearchLimit = 500;

// The entry of the request list.
constexpr std::size_t kEntrySize = 912;
constexpr std::size_t kEntryName = 0;
constexpr std::size_t kEntryKey = 65;
constexpr std::size_t kEntryState = 152;
constexpr std::size_t kEntryDocId = 160;

constexpr LONG kSearchReady = 0;
constexpr LONG kSearchAny = 3;
constexpr DWORD kStandardBatch = 10;
constexpr DWORD kErroredBatch = 20;
// Number of requests asked for when names have to be filtered out here. Asking for just the batch
// size could return ten excluded requests and leave the pass empty while eligible ones wait behind
// them.
constexpr DWORD kFilteredBatch = 1000;
constexpr int kStandardPasses = 3;

// Transitions for these commands, whatever the request's type.
constexpr LONG kTransitionCommands[] = {4, 37, 40, 202, 203, 204};

// One descriptor, built once and handed to the lock, abandoned and stop calls alike, so that they
// all work on the same queue and request kind.
const ServiceQueue& lifecycleQueue()
{
    static const ServiceQueue queue{vyxservc_queueRequestKind(vyxDmObjTypeWipRequest), 0, 1, nullptr, nullptr,
                                    nullptr};
    return queue;
}

LONG libTypeOf(const ClientLib* lib) { return lib->session.hdr.libType; }

// Owns the entries of one search and frees them on every way out of a pass. The pointer from at()
// refers into the list, so it must not be used after the list is gone.
class EntryList {
public:
    ~EntryList() { vyxutil_utlVyxListFree(&list_, nullptr, kEntrySize); }
    utlVyxList* get() { return &list_; }
    DWORD count() const { return vyxutil_utlVyxListHeldCount(&list_, kEntrySize); }
    const BYTE* at(DWORD i) const { return static_cast<const BYTE*>(vyxutil_utlVyxListItem(&list_, i, kEntrySize)); }

private:
    utlVyxList list_{};
};

// A request record from an entry of the list: key, status word, document id.
void requestFromEntry(WipRequest* request, const BYTE* entry)
{
    vyxutil_utlSafeStrcpy(request->hdr.achShortId, sizeof request->hdr.achShortId,
                          wp::textAt(entry, kEntryKey, sizeof request->hdr.achShortId).c_str());
    request->dwFlags = wp::wordAt(entry, kEntryState);
    std::memcpy(&request->docId, entry + kEntryDocId, sizeof(DocId));
}

// The request list of a pass, less the requests whose names the library's
// inactive process entries keep out.
HRESULT requestBuildList(EntryList* list, LONG searchKind, DWORD batchSize, ServiceThread* session)
{
    const utlVyxList* processes = &session->entry->processes;
    const DWORD n = vyxutil_utlVyxListHeldCount(processes, sizeof(ServiceProcess));
    wp::Object search(libTypeOf(&session->library), vyxDmObjTypeVyxSearch);
    auto* s = search.as<VyxSearch>();
    s->lSearchType = kSearchTypeConfiguration;
    s->lSubType = kSelectorWipEntries;
    s->lObjKind = vyxDmObjTypeWipRequest;
    s->lLimit1 = 0;
    // With no process entries the library applies the batch size itself. Otherwise up to 1000 are
    // fetched and the loop below cuts the list down to the batch size.
    s->lLimit2 = static_cast<LONG>(n > 0 ? kFilteredBatch : batchSize);
    s->dwCriteriaFlags = kConfigSearchWip;
    wp::setWordAt(s, kSearchKindAt, static_cast<DWORD>(searchKind));
    wp::setWordAt(s, kSortByKeyAt, 0);
    wp::setWordAt(s, kSortByCreationAt, 1);
    wp::setWordAt(s, kSortByStatusAt, 1);
    wp::setWordAt(s, kTimeFilterAt, 1);
    wp::setWordAt(s, kTimeAt, 0);   // the library takes its own clock
    // Nothing to filter, so the search writes straight into the caller's list.
    if (n == 0)
        return wp::cfgSearch(list->get(), search.get(), &session->library, 0);
    EntryList found;
    const HRESULT hr = wp::cfgSearch(found.get(), search.get(), &session->library, 0);
    // A failed search adds nothing, and its code is returned to the caller. The count test keeps
    // the result within the batch: 12 found with 4 excluded gives 8, below a standard batch of 10,
    // so the pass does not count as full.
    for (DWORD i = 0; SUCCEEDED(hr) && i < found.count() && list->count() < batchSize; ++i) {
        const std::string name = wp::textAt(found.at(i), kEntryName, 65);
        bool excluded = false;
        for (DWORD p = 0; p < n && !excluded; ++p) {
            const auto* process = static_cast<const ServiceProcess*>(vyxutil_utlVyxListItem(processes, p, sizeof(ServiceProcess)));
            // Only an inactive entry excludes, and case is ignored: an inactive "Approve" keeps
            // out a request named "APPROVE". Names without a process entry stay in.
            excluded = process->lActive == 0 && wp::sameIgnoringCase(wp::text(process->achName), name);
        }
        if (!excluded)
            vyxutil_utlVyxListAdd(list->get(), found.at(i), kEntrySize);
    }
    return hr;
}

// A standard pass: passMore when the batch was full or a request asked for
// another pass.
int processStandardService(int* passMore, ServiceThread* session)
{
    *passMore = 0;
    if (vyxwpprc_serviceCheckForStop(1)) {
        trace().logMessage("service stop is true", plat::kTraceDetail);
        wp::post(kMsgPassEnds, 0, 1);
        return 0;
    }
    wp::post(kMsgStandardPass, 0, 1);
    EntryList list;
    const HRESULT hr = requestBuildList(&list, kSearchReady, kStandardBatch, session);
    if (FAILED(hr)) {
        wp::post(kMsgListFailed, 0, 1, static_cast<unsigned>(hr));
        wp::post(kMsgPassEnds, 0, 1);
        return 0;
    }
    wp::post(kMsgFound, 1, 1, static_cast<unsigned>(list.count()));
    if (list.count() > 0) {
        wp::post(kMsgReadingLibCfg, 0, 1);
        wp::Object libCfg(libTypeOf(&session->library), vyxDmObjTypeLibCfg);
        // Read once per pass, from the cache if possible, and shared by all its requests. If it
        // cannot be read, or lacks the class or state property name, no request is touched and
        // passMore stays 0, so the caller does not repeat the pass at once.
        const HRESULT read = wp::cfgRead(libCfg.get(), &session->library, 1);
        const LibCfgProperties& names = libCfg.as<LibCfg>()->properties;
        if (FAILED(read)) {
            wp::post(kMsgLibCfgUnreadable, 0, 1);
        } else if (!names.achClass[0]) {
            wp::post(kMsgNoClassProperty, 0, 1);
        } else if (!names.achState[0]) {
            wp::post(kMsgNoStateProperty, 0, 1);
        } else {
            // The stop check runs before each request, so a stop takes effect between requests and
            // the rest of the list stays in the queue.
            for (DWORD i = 0; i < list.count() && !vyxwpprc_serviceCheckForStop(1); ++i) {
                wp::processWipRequest(passMore, list.at(i), libCfg.get(), session);
                // Runs whatever processWipRequest returned, since that method has several early
                // returns and does not release the request itself.
                vyxservc_queueReleaseRequest(session);
            }
            // A full batch suggests that more are waiting. This only ever sets the flag, so a 1
            // left by a request in a shorter batch survives.
            if (list.count() >= kStandardBatch)
                *passMore = 1;
        }
    }
    wp::post(kMsgPassEnds, 0, 1);
    return 0;
}

// The errored pass: errored requests, and requests in process whose holder
// is this session (left from an earlier cycle) or is gone, back to normal.
int processErroredService(int* passMore, ServiceThread* session)
{
    *passMore = 0;
    if (vyxwpprc_serviceCheckForStop(1)) {
        trace().logMessage("check for stop is true", plat::kTraceDetail);
        return 0;
    }
    wp::post(kMsgErroredPass, 0, 1);
    EntryList list;
    const HRESULT hr = requestBuildList(&list, kSearchAny, kErroredBatch, session);
    if (FAILED(hr)) {
        wp::post(kMsgListFailed, 0, 1, static_cast<unsigned>(hr));
        return 0;
    }
    wp::post(kMsgFound, 1, 1, static_cast<unsigned>(list.count()));
    for (DWORD i = 0; i < list.count() && !vyxwpprc_serviceCheckForStop(1); ++i) {
        // The search asked for any state, so the choice is made here. Masking drops the other bits
        // of the status word before the comparison.
        const LONG listed = static_cast<LONG>(wp::wordAt(list.at(i), kEntryState) & wp::kPriorityMask);
        if (listed != kRequestStateErrored && listed != kRequestStateInProcess)
            continue;
        wp::Object request(libTypeOf(&session->library), vyxDmObjTypeWipRequest);
        auto* r = request.as<WipRequest>();
        requestFromEntry(r, list.at(i));
        // Reads past the cache, because the request may have changed since it was listed and the
        // abandoned check needs its present state and holder.
        if (FAILED(wp::cfgRead(request.get(), &session->library, 0))) {
            trace().logMessage("vyxwpprc_cfgRead failed, so continue", plat::kTraceDetail);
            continue;
        }
        if (!vyxservc_queueRequestAbandoned(session, &lifecycleQueue(), request.get()))
            continue;
        wp::post(kMsgReset, 0, 1);
        trace().logMessage("marking errored request as normal", plat::kTraceDetail);
        // State, error text and lock id are cleared together in memory and then written by one
        // modify command, so the stored request does not go back to normal with an old holder or
        // error still on it.
        wp::setRequestState(r, kRequestStateNormal);
        std::memset(wp::errorMsg(r), 0, sizeof wp::errorMsg(r));
        std::memset(wp::serviceLockId(r), 0, sizeof wp::serviceLockId(r));
        wp::cfgCommand(request.get(), kCmdModify, &session->library);
    }
    // A full list makes vyxwpprc_processService go round again, beginning with standard passes, so
    // requests just set to normal can be picked up in the same call.
    if (list.count() >= kErroredBatch)
        *passMore = 1;
    return 0;
}

} // namespace

namespace wp {

// Every object gets a zeroed block of the largest size whatever its kind, which lets copyFrom put
// another kind into the same block. Throws std::bad_alloc when there is no memory, so a
// constructed Object always has a block.
Object::Object(LONG libType, LONG kind, void* argument) : libType_(libType), kind_(kind)
{
    void* block = nullptr;
    if (FAILED(vyxutil_utlMemAlloc(&block, kDmObjLargestSize, 1, 1)) || !block)
        throw std::bad_alloc();
    block_ = static_cast<BYTE*>(block);
    std::memset(block_, 0, kDmObjLargestSize);
    vyxdmobj_ObjectInitialize(get(), libType, kind, argument);
}

Object::~Object()
{
    vyxdmobj_ObjectFree(get());
    void* block = block_;
    vyxutil_utlMemFree(&block);
}

// Goes back to the library type and kind given at construction, even after copyFrom brought in
// another kind. The constructor's argument is not kept, so initialisation runs here without one.
void Object::reset()
{
    vyxdmobj_ObjectFree(get());
    std::memset(block_, 0, kDmObjLargestSize);
    vyxdmobj_ObjectInitialize(get(), libType_, kind_, nullptr);
}

// The old content is freed before the copy is made, so other must not be this object's own record
// or point into it.
void Object::copyFrom(const DmObj* other)
{
    vyxdmobj_ObjectFree(get());
    std::memset(block_, 0, kDmObjLargestSize);
    vyxdmobj_ObjectCopy(get(), other);
}

// Looked up once and kept. If the language module is not found, the module that contains this
// function serves instead, so the messages are then sought there.
plat::ModuleHandle messageModule()
{
    static const plat::ModuleHandle module = [] {
        plat::ModuleHandle m = vyxutil_utilGetLanguageDllHandle("QanMsgs");
        return m ? m : plat::moduleOfAddress(reinterpret_cast<const void*>(&messageModule));
    }();
    return module;
}

std::string lastStatus()
{
    char text[512] = {};
    vyxservc_GetLastPostedStatusMessage(text, sizeof text);
    return text;
}

// The object goes both ways: it identifies the target, and for a read it also receives the result.
// The command record is temporary and freed on return.
HRESULT cfgCommand(DmObj* object, LONG code, ClientLib* lib)
{
    Object cmd(libTypeOf(lib), vyxDmObjTypeCfgCmd);
    setWordAt(cmd.get(), kCfgCmdOperation, static_cast<DWORD>(code));
    return vyxlbcmd_cmdProcessCfgCmd(object, cmd.as<CfgCmd>(), {}, lib);
}

// With fromCache the cache is tried first and the library second; without it the library is read
// directly. The object must arrive with its type and identifying fields set, and is overwritten
// with what was read.
HRESULT cfgRead(DmObj* object, ClientLib* lib, BOOL fromCache)
{
    if (!object || !lib)
        return E_POINTER;
    // A copy of the request as asked. A failed cache read may leave the object half filled, so it
    // is restored from here before the library is tried, and the final error message takes the
    // name from here too.
    Object asked(object->hdr.libType, object->hdr.objType);
    asked.copyFrom(object);
    char folder[65] = {};
    vyxdmobj_ObjectGetCacheName(folder, sizeof folder, object->hdr.objType);
    if (fromCache) {
        const HRESULT hr = vyxcache_clientReadObject(object, lib->session.hdr.achName, lib->session.achClientCacheServer,
                                                     lib->session.achSOAPServerURL, object->hdr.objType,
                                                     object->hdr.achName);
        // Only S_OK counts as a hit; any other code, including other success codes, leads to the
        // library read.
        if (hr == S_OK)
            return S_OK;
        trace().logMessage("could not read cache", plat::kTraceDetail);
        // A kind without a cache folder name gets no messages, but is still read from the library.
        if (folder[0]) {
            post(kMsgNotCached, 0, 2, object->hdr.achName, folder);
            post(kMsgFromLibrary, 0, 2);
        }
        vyxdmobj_ObjectFree(object);
        vyxdmobj_ObjectCopy(object, asked.get());
    }
    const HRESULT hr = cfgCommand(object, kCmdRead, lib);
    if (FAILED(hr) && folder[0])
        post(kMsgLibraryReadFailed, 0, 2, static_cast<unsigned>(hr), asked.get()->hdr.achName, folder);
    return hr;
}

HRESULT cfgSearch(utlVyxList* results, DmObj* search, ClientLib* lib, BOOL fromCache)
{
    auto* s = reinterpret_cast<VyxSearch*>(search);
    const LONG nodes = static_cast<LONG>(wordAt(search, kLinkNodeCount));
    // The criteria flag keeps request searches out. An "any" request search holds 3 at the same
    // offset, which would otherwise pass as a count of three nodes.
    if (fromCache && s->lSearchType == kSearchTypeConfiguration && s->dwCriteriaFlags == kConfigSearchLinks &&
        nodes >= 1 && nodes <= kLinkMaxNodes) {
        CfgLink link{};
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&link), libTypeOf(lib), vyxDmObjTypeCfgLink, nullptr);
        const auto* node = reinterpret_cast<const DmObjHeader*>(reinterpret_cast<const BYTE*>(search) + kLinkNodes);
        // All nodes but the last become the link's fixed nodes, and the last gives only the kind
        // to look for. With three nodes, 0 and 1 are copied and node 2 supplies objType below.
        for (LONG i = 0; i + 1 < nodes; ++i)
            link.aNodes[link.lNodeCount++] = node[i];
        const HRESULT hr = vyxcache_clientReadCfgLinksList(results, lib->session.hdr.achName,
                                                           lib->session.achClientCacheServer,
                                                           lib->session.achSOAPServerURL,
                                                           reinterpret_cast<const DmObj*>(&link),
                                                           node[nodes - 1].objType, nullptr);
        if (hr == S_OK)
            return S_OK;
        // No cache file is taken to mean no links: the caller gets S_OK and an empty list, and the
        // library is not asked.
        if (hr == kNoCacheFile) {
            vyxdmobj_PartialObjectListFree(results);
            return S_OK;
        }
        // Entries the failed cache read may have added are dropped first, so the library's results
        // do not come on top of them.
        vyxdmobj_PartialObjectListFree(results);
    }
    return vyxlbcmd_cmdProcessCfgSearch(results, s, {}, lib);
}

HRESULT linkSearch(utlVyxList* results, ClientLib* lib, const std::vector<std::pair<LONG, std::string>>& path,
                   LONG childKind, BOOL fromCache)
{
    // The child takes one node, so a path of three gives four nodes and is accepted, while a path
    // of four would need five and is refused. An empty path is refused as well.
    if (path.empty() || static_cast<LONG>(path.size()) + 1 > kLinkMaxNodes)
        return E_INVALIDARG;
    Object search(libTypeOf(lib), vyxDmObjTypeVyxSearch);
    auto* s = search.as<VyxSearch>();
    s->lSearchType = kSearchTypeConfiguration;
    s->lSubType = kSelectorLinkPath;
    s->lObjKind = vyxDmObjTypeCfgLink;
    s->dwCriteriaFlags = kConfigSearchLinks;
    setWordAt(s, kLinkParentsFlag, 0);
    setWordAt(s, kLinkListFlag, 1);
    s->lLimit1 = 0;
    s->lLimit2 = kLinkSearchLimit;
    setWordAt(s, kLinkNodeCount, static_cast<DWORD>(path.size() + 1));
    auto* node = reinterpret_cast<DmObjHeader*>(search.bytes() + kLinkNodes);
    for (std::size_t i = 0; i < path.size(); ++i) {
        node[i].objType = path[i].first;
        node[i].libType = libTypeOf(lib);
        setText(node[i].achName, path[i].second);
    }
    // The child node gets a kind and library type but no name, since the name is what the search
    // is to find.
    node[path.size()].objType = childKind;
    node[path.size()].libType = libTypeOf(lib);
    return cfgSearch(results, search.get(), lib, fromCache);
}

// Identifies the request from its list entry, reads it afresh, checks its state, locks it and
// hands it to the transition or action code. Only processTransition receives more, so only a
// transition can ask for another pass.
HRESULT processWipRequest(int* more, const BYTE* entry, DmObj* libCfg, ServiceThread* session)
{
    ClientLib* lib = &session->library;
    Object held(libTypeOf(lib), vyxDmObjTypeWipRequest);
    auto* request = held.as<WipRequest>();
    requestFromEntry(request, entry);
    char item[65] = {};
    char version[33] = {};
    vyxdmobj_DocIdGetIdAndVersion(item, sizeof item, version, sizeof version, &request->docId);
    if (libTypeOf(lib) == vyxLibTypeBrixomDS)
        post(kMsgDocumentType2, 0, 1, item, version);
    else
        post(kMsgDocument, 0, 1, item);
    post(kMsgReading, 0, 1);
    HRESULT hr = cfgRead(held.get(), lib, 0);
    if (FAILED(hr)) {
        trace().logMessage("error reading request", plat::kTraceDetail);
        post(kMsgReadFailed, 0, 1, static_cast<unsigned>(hr));
        return hr;
    }
    const LONG state = requestState(request);
    // The accepted states form one continuous range from High to Group, so this relies on the
    // order of the kRequestState values. Skipping is not an error and returns 0.
    if (state < kRequestStateHigh || state > kRequestStateGroup) {
        trace().logMessage("Either - Errored, Inactive, or being processed by another service thread",
                           plat::kTraceDetail);
        post(kMsgSkipped, 0, 1, static_cast<unsigned>(state));
        return 0;
    }
    // Must be taken before the lock call, which works on held itself. The steps then get both the
    // locked record and the record as it was read.
    Object saved(libTypeOf(lib), vyxDmObjTypeWipRequest);
    saved.copyFrom(held.get());
    post(kMsgLocking, 0, 1);
    hr = vyxservc_queueLockRequest(held.get(), session, &lifecycleQueue());
    if (SUCCEEDED(hr)) {
        const LONG command = actionCmdId(request);
        bool transition = requestType(request) == kRequestTypeTransition;
        for (LONG c : kTransitionCommands)
            transition = transition || c == command;
        if (transition)
            return processTransition(more, request, saved.as<WipRequest>(), libCfg, session);
        return processAction(request, saved.as<WipRequest>(), libCfg, session);
    }
    if (hr == kDocumentMissing) {
        trace().logMessage("not found in library", plat::kTraceDetail);
        // The request still goes through processAction when its document is missing. The result is
        // not looked at: the request is deleted afterwards either way, so it does not come up in
        // later passes.
        processAction(request, saved.as<WipRequest>(), libCfg, session);
        post(kMsgDocumentGone, 0, 2);
        post(kMsgDeleted, 0, 1);
        cfgCommand(held.get(), kCmdDelete, lib);
        return 0;
    }
    // Another holder has the request, so it is left as it is and nothing is written to it.
    if (hr == kLockedByAnother) {
        trace().logMessage("locked by another thread", plat::kTraceDetail);
        post(kMsgLockedElsewhere, 0, 1);
        return hr;
    }
    trace().logMessage("error locking object", plat::kTraceDetail);
    post(kMsgLockFailed, 0, 1, static_cast<unsigned>(hr));
    return hr;
}

} // namespace wp

// ---- Exports --------------------------------------------------------------------------------

BOOL vyxwpprc_serviceCheckForStop(BOOL checkQueue)
{
    ServiceThread* session = nullptr;
    if (FAILED(vyxservc_GetServiceThreadData(&session)) || !session) {
        trace().logMessage("returning FALSE", plat::kTraceDetail);
        return 0;
    }
    // Once set, the flag answers every later call without asking again, until
    // vyxwpprc_processService clears it at the start of a cycle.
    if (session->bStoppingProcess)
        return 1;
    // Shutdown and blackout; the lease of the request in hand renewed.
    BOOL stop = vyxservc_queueCheckForStop(session, &lifecycleQueue(), 0);
    if (!stop && checkQueue)
        stop = vyxwpprc_verifyServiceCheckForQueueStop(&session->library);
    session->bStoppingProcess = stop ? 1 : 0;
    return stop;
}

// Returns 1 when the queue is switched off. A null library or a failed read returns 0, so a
// passing read error does not stop the service.
BOOL vyxwpprc_verifyServiceCheckForQueueStop(ClientLib* lib)
{
    if (!lib) {
        trace().logMessage("library is null", plat::kTraceDetail);
        return 0;
    }
    LONG serviceType = vyxServiceTypeWip;
    wp::Object config(libTypeOf(lib), vyxDmObjTypeServiceCfg, &serviceType);
    // Read from the library and not the cache, so a change to the setting is seen at the next
    // check.
    if (FAILED(wp::cfgRead(config.get(), lib, 0)))
        return 0;
    // Bit 0 of the word after the service type runs the queue.
    constexpr std::size_t kQueueFlags = offsetof(ServiceCfg, reserved);
    // The bit means "run" and the result means "stop", hence the inversion: a word of 5 has bit 0
    // set and gives 0, a word of 4 gives 1.
    return (wp::wordAt(config.get(), kQueueFlags) & 1u) ? 0 : 1;
}

// Runs one cycle: up to three standard passes, then an errored pass, repeated while the errored
// pass finds a full batch. The repeats happen in here, so more is only ever set to 0.
int vyxwpprc_processService(int* more, ServiceThread* session)
{
    if (more)
        *more = 0;
    if (!session)
        return 0;
    // Without this a stop noted in an earlier cycle would end this one at its first check.
    session->bStoppingProcess = 0;
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(3);
    int passMore = 0;
    do {
        // The limit keeps a busy queue from holding off the errored pass: at 10 requests a pass,
        // at most 30 are handled before it gets its turn.
        for (int pass = 0; pass < kStandardPasses; ++pass) {
            passMore = 0;
            if (vyxwpprc_serviceCheckForStop(1)) {
                // The stop flag does not say why, so the configuration is asked again and the
                // message is posted only when the queue itself is off.
                if (vyxwpprc_verifyServiceCheckForQueueStop(&session->library))
                    wp::post(kMsgQueueOff, 0, 1);
                break;
            }
            processStandardService(&passMore, session);
            if (!passMore)
                break;
        }
        // The break above leaves only the inner loop; this test ends the cycle, and also catches a
        // stop noticed in the middle of a standard pass.
        if (session->bStoppingProcess)
            return 0;
        processErroredService(&passMore, session);
    } while (passMore);
    return 0;
}
