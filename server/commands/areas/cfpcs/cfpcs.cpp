// server/commands/areas/cfpcs/cfpcs.cpp — QanCfPcS: the configuration and
// request commands of the process domain and the alarm requests of jobs.

#include "server/commands/areas/cfpcs/vyxcfpcs.h"

#include "core/objects/keyed/dataobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "platform/tracelog.h"
#include "server/commands/utilities/cfuts/vyxcfreq.h"
#include "server/commands/utilities/cfuts/vyxcfuts.h"

#include <cstddef>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

namespace {

QanTraceLog& traceLog()
{
    static QanTraceLog log("QanCfPcS");   // goes with the library when it is unloaded
    return log;
}

#define CFPCS_ERROR(text) ::plat::traceError(traceLog(), "QanCfPcS", __LINE__, (text))

constexpr std::size_t kNameSize = 65;

// The alarm request search (class 1, alarm request list 8, the alarm member 4).
constexpr std::size_t kSearchResultKind = 504;
constexpr std::size_t kSearchKeyPattern = 508;    // char[257]
constexpr std::size_t kSearchTypeName = 1284;     // char[65]
constexpr std::size_t kSearchMore = 1544;
constexpr std::size_t kSearchMode = 1840;
constexpr std::size_t kSearchState = 1844;
constexpr std::size_t kSearchKeyText = 1852;      // char[65]
constexpr std::size_t kSearchAction = 1924;
constexpr std::size_t kSearchSourceKind = 1928;
constexpr std::size_t kSearchSourceName = 1932;   // char[65]
constexpr std::size_t kSearchSort = 2000;         // four words
constexpr LONG kAlarmList = 8;
constexpr LONG kAlarmMember = 4;
constexpr LONG kBySource = 6;
constexpr LONG kByKeyText = 2;
constexpr LONG kAlarmRows = 10;
constexpr LONG kSortWords[] = {0, 1, 1, 0};
// An alarm request list entry: the alarm configuration's name and the
// request's short id.
constexpr std::size_t kAlarmEntrySize = 288;
constexpr std::size_t kAlarmEntryShortId = 65;

// A due alarm: schedule kind 3 runs at once.
constexpr LONG kAlarmDueAtOnce = 3;
constexpr LONG kAlarmStateNew = 0x5;   // bits 0 and 2 set, 1 and 3 cleared
constexpr LONG kAlarmStateCleared = 0xA;

enum class AlarmMode { Remove = 0, Create = 1 };

struct ObjectDeleter {
    void operator()(DmObj* obj) const noexcept { vyxdmobj_ObjectAllocFree(&obj); }
};
using ObjectPtr = std::unique_ptr<DmObj, ObjectDeleter>;

ObjectPtr makeObject(LONG kind, IVyxDmsLibrary* driver)
{
    LONG libType = 0;
    if (driver)
        driver->get_LibraryType(&libType);
    DmObj* obj = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&obj, libType, kind, nullptr)))
        return nullptr;
    return ObjectPtr(obj);
}

LONG longAt(const void* record, std::size_t offset)
{
    LONG value;
    std::memcpy(&value, static_cast<const BYTE*>(record) + offset, sizeof value);
    return value;
}
void setLongAt(void* record, std::size_t offset, LONG value)
{
    std::memcpy(static_cast<BYTE*>(record) + offset, &value, sizeof value);
}
void setTextAt(void* record, std::size_t offset, const char* value, std::size_t size = kNameSize)
{
    vyxutil_utlSafeStrcpy(static_cast<char*>(record) + offset, size, value);
}

LONG codeOf(const CfgCmd* command) { return longAt(command, kCfgCmdOperation); }

ObjectPtr commandWithCode(LONG code, IVyxDmsLibrary* driver)
{
    ObjectPtr command = makeObject(vyxDmObjTypeCfgCmd, driver);
    if (command)
        setLongAt(command.get(), kCfgCmdOperation, code);
    return command;
}

bool processCfgKind(LONG kind) { return kind >= vyxDmObjTypeAlarmCfg && kind <= vyxDmObjTypeJobCfg; }
bool processRequestKind(LONG kind) { return kind >= vyxDmObjTypeAlarmRequest && kind <= vyxDmObjTypeHoldRequest; }

HRESULT objectCommand(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver);

// ---- Counters and decisions under the request lock ---------------------------------------------

// Where a kind keeps its counters: the count needed, then the two counted.
namespace pq = processrec::process;
namespace aq = processrec::approval;
struct RequestCounters {
    LONG kind;
    std::size_t needed;
    std::size_t counted;
    std::size_t removed;
};
constexpr RequestCounters kRequestCounters[] = {
    {vyxDmObjTypeProcessRequest, pq::kNumChildren, pq::kCompletedChildren, pq::kKilledChildren},
    {vyxDmObjTypeApprovalRequest, aq::kNeeded, aq::kApproved, aq::kRemoved},
};
const RequestCounters* countersOf(LONG kind)
{
    for (const RequestCounters& c : kRequestCounters)
        if (c.kind == kind)
            return &c;
    return nullptr;
}

ObjectPtr copyOf(const DmObj* object, IVyxDmsLibrary* driver)
{
    ObjectPtr copy = makeObject(object->hdr.objType, driver);
    if (copy && FAILED(vyxdmobj_ObjectCopy(copy.get(), object)))
        return nullptr;
    return copy;
}

HRESULT storedCommand(LONG code, DmObj* object, IVyxDmsLibrary* driver)
{
    ObjectPtr command = commandWithCode(code, driver);
    if (!command)
        return E_OUTOFMEMORY;
    return vyxcfuts_CfgCommand(reinterpret_cast<CfgCmd*>(command.get()), object, driver);
}

// The stored request of the caller's record's key.
HRESULT readStored(const DmObj* request, IVyxDmsLibrary* driver, ObjectPtr* stored)
{
    *stored = copyOf(request, driver);
    if (!*stored)
        return E_OUTOFMEMORY;
    return storedCommand(vyxDmCfgCmdGet, stored->get(), driver);
}

// Runs change under the lock of the request's kind.
template <class Change>
HRESULT underRequestLock(DmObj* request, IVyxDmsLibrary* driver, Change change)
{
    auto step = [](void* context) -> HRESULT { return (*static_cast<Change*>(context))(); };
    return vyxcfuts_requestUnderLock(request->hdr.objType, driver, step, &change);
}

HRESULT countRequest(LONG code, DmObj* request, IVyxDmsLibrary* driver)
{
    const RequestCounters* at = countersOf(request->hdr.objType);
    if (!at)
        return E_INVALIDARG;
    return underRequestLock(request, driver, [&]() -> HRESULT {
        ObjectPtr stored;
        HRESULT hr = readStored(request, driver, &stored);
        if (FAILED(hr))
            return hr;
        const LONG counted = longAt(stored.get(), at->counted) + longAt(request, at->counted);
        const LONG removed = longAt(stored.get(), at->removed) + longAt(request, at->removed);
        setLongAt(stored.get(), at->counted, counted);
        setLongAt(stored.get(), at->removed, removed);
        const bool complete = counted + removed >= longAt(stored.get(), at->needed);
        if (code == kCfPcsCountRequestOrDelete && complete) {
            hr = storedCommand(vyxDmCfgCmdDelete, stored.get(), driver);
            if (SUCCEEDED(hr))
                hr = S_FALSE;
        } else {
            hr = storedCommand(vyxDmCfgCmdModify, stored.get(), driver);
        }
        if (SUCCEEDED(hr))
            vyxdmobj_ObjectCopy(request, stored.get());
        return hr;
    });
}

HRESULT decideApproval(DmObj* request, IVyxDmsLibrary* driver)
{
    if (request->hdr.objType != vyxDmObjTypeApprovalRequest)
        return E_INVALIDARG;
    return underRequestLock(request, driver, [&]() -> HRESULT {
        ObjectPtr stored;
        HRESULT hr = readStored(request, driver, &stored);
        if (FAILED(hr))
            return hr;
        const LONG before = longAt(stored.get(), aq::kStatus);
        const LONG decided = longAt(request, aq::kStatus);
        const LONG change = (decided == aq::kStatusApproved ? 1 : 0) - (before == aq::kStatusApproved ? 1 : 0);
        // The approval it belongs to, by the parent reference.
        ObjectPtr owner = makeObject(vyxDmObjTypeApprovalRequest, driver);
        if (!owner)
            return E_OUTOFMEMORY;
        if (change != 0) {
            setLongAt(owner.get(), aq::kObjType, longAt(stored.get(), aq::kParentType));
            setTextAt(owner.get(), aq::kObjName, reinterpret_cast<const char*>(stored.get()) + aq::kParentName,
                      processrec::process::kNameSize);
            setTextAt(owner->hdr.achShortId, 0, reinterpret_cast<const char*>(stored.get()) + aq::kParentKey,
                      sizeof owner->hdr.achShortId);
            hr = storedCommand(vyxDmCfgCmdGet, owner.get(), driver);
            if (FAILED(hr))
                return hr;   // nothing changed: the decision needs its count
        }
        setLongAt(stored.get(), aq::kStatus, decided);
        hr = storedCommand(vyxDmCfgCmdModify, stored.get(), driver);
        if (FAILED(hr))
            return hr;
        vyxdmobj_ObjectCopy(request, stored.get());
        if (change == 0)
            return S_FALSE;
        const RequestCounters* at = countersOf(vyxDmObjTypeApprovalRequest);
        setLongAt(owner.get(), at->counted, longAt(owner.get(), at->counted) + change);
        hr = storedCommand(vyxDmCfgCmdModify, owner.get(), driver);
        return FAILED(hr) ? hr : S_OK;
    });
}

// ---- Who may change a request -----------------------------------------------------------------

// The commands that change a stored request or its lock.
bool changesRequest(LONG code)
{
    switch (code) {
    case vyxDmCfgCmdPut: case vyxDmCfgCmdModify: case vyxDmCfgCmdSetStatus: case vyxDmCfgCmdSetField:
    case vyxDmCfgCmdCopyField: case vyxDmCfgCmdDelete: case kCfgCmdRequestLock: case kCfgCmdRequestUnlock:
    case kCfPcsCountRequest: case kCfPcsCountRequestOrDelete: case kCfPcsDecideApproval:
        return true;
    default:
        return false;
    }
}

// Where a kind of request keeps its key's parent kind and name, and the
// reference to the request it belongs to (none for alarm requests).
struct OwnerPlaces {
    LONG kind;
    std::size_t keyKind, keyName, nameSize;
    std::size_t refKind, refName, refKey;
};
constexpr std::size_t kNoPlace = 0;
constexpr OwnerPlaces kOwnerPlaces[] = {
    {vyxDmObjTypeAlarmRequest, offsetof(AlarmRequest, lValue6), offsetof(AlarmRequest, achText1), kNameSize,
     kNoPlace, kNoPlace, kNoPlace},
    {vyxDmObjTypeProcessRequest, pq::kObjType, pq::kObjName, pq::kNameSize, pq::kParentType, pq::kParentName,
     pq::kParentKey},
    {vyxDmObjTypeApprovalRequest, aq::kObjType, aq::kObjName, pq::kNameSize, aq::kParentType, aq::kParentName,
     aq::kParentKey},
};
const OwnerPlaces* ownerPlacesOf(LONG kind)
{
    for (const OwnerPlaces& p : kOwnerPlaces)
        if (p.kind == kind)
            return &p;
    return nullptr;
}

std::string textOf(const DmObj* record, std::size_t offset, std::size_t size)
{
    const char* at = reinterpret_cast<const char*>(record) + offset;
    return std::string(at, strnlen(at, size));
}

// The job a stored request works for: the parent name of a job's own
// request (parent kind 50); a document's request or an approval follows its
// reference to the stored request it belongs to (a job's request for a
// reference of kind 50 or 62, a collective approval for 63), a few levels
// at most. Empty when the chain ends elsewhere.
std::string jobOf(ObjectPtr request, IVyxDmsLibrary* driver)
{
    constexpr int kOwnerLevels = 4;
    for (int level = 0; request && level < kOwnerLevels; ++level) {
        const OwnerPlaces* at = ownerPlacesOf(request->hdr.objType);
        if (!at)
            return {};
        if (longAt(request.get(), at->keyKind) == vyxDmObjTypeJobCfg)
            return textOf(request.get(), at->keyName, at->nameSize);
        if (at->refKind == kNoPlace)
            return {};
        const LONG refKind = longAt(request.get(), at->refKind);
        if (refKind != vyxDmObjTypeJobCfg && refKind != vyxDmObjTypeProcessRequest
            && refKind != vyxDmObjTypeApprovalRequest)
            return {};
        const bool toApproval = refKind == vyxDmObjTypeApprovalRequest;
        ObjectPtr owner = makeObject(toApproval ? vyxDmObjTypeApprovalRequest : vyxDmObjTypeProcessRequest, driver);
        if (!owner)
            return {};
        const OwnerPlaces* ownerAt = ownerPlacesOf(owner->hdr.objType);
        setLongAt(owner.get(), ownerAt->keyKind, toApproval ? vyxDmObjTypeApprovalRequest : vyxDmObjTypeJobCfg);
        setTextAt(owner.get(), ownerAt->keyName, textOf(request.get(), at->refName, pq::kNameSize).c_str(),
                  pq::kNameSize);
        setTextAt(owner->hdr.achShortId, 0, textOf(request.get(), at->refKey, pq::kShortSize).c_str(),
                  sizeof owner->hdr.achShortId);
        if (FAILED(storedCommand(vyxDmCfgCmdGet, owner.get(), driver)))
            return {};
        request = std::move(owner);
    }
    return {};
}

// Whether the driver's login may create the request, or change it with the
// command: an administrator of the library may create and change every
// request; another user only the requests of the jobs given to him or one of
// his groups, judged from the stored request and the job's links, never from
// what the caller's record says. A new request or a write must leave the
// request in such a job: a job's own request by the job it names, a
// document's request or an approval by the stored request it belongs to.
// E_ACCESSDENIED when refused.
HRESULT requestChangeAllowed(const CfgCmd* command, const DmObj* request, IVyxDmsLibrary* driver)
{
    const LONG code = codeOf(command);
    const bool creates = code == vyxDmCfgCmdNew;
    if (!request || !ownerPlacesOf(request->hdr.objType) || !(creates || changesRequest(code)))
        return S_OK;
    if (vyxcfuts_sessionIsLibraryAdmin(driver))
        return S_OK;
    auto given = [&](ObjectPtr r) {
        const std::string job = jobOf(std::move(r), driver);
        return !job.empty() && vyxcfuts_IsObjectGivenToUser(vyxDmObjTypeJobCfg, job.c_str(), driver) == S_OK;
    };
    bool allowed = true;
    if (!creates) {
        ObjectPtr stored;
        if (const HRESULT hr = readStored(request, driver, &stored); FAILED(hr))
            return hr;
        allowed = given(std::move(stored));
    }
    if (allowed && (creates || code == vyxDmCfgCmdPut || code == vyxDmCfgCmdModify))
        allowed = given(copyOf(request, driver));
    if (allowed)
        return S_OK;
    CFPCS_ERROR(creates ? "Request refused: its job is not given to the user."
                        : "Request change refused: the request's job is not given to the user.");
    return E_ACCESSDENIED;
}

// VyxCfgServerRequestCmd.
HRESULT VyxCfgServerRequestCmd(CfgCmd* command, DmObj* request, IVyxDmsLibrary* driver)
{
    switch (codeOf(command)) {
    case vyxDmCfgCmdGet: case vyxDmCfgCmdPut: case vyxDmCfgCmdModify: case vyxDmCfgCmdDelete: case vyxDmCfgCmdExists:
        return vyxcfuts_CfgCommand(command, request, driver);
    case vyxDmCfgCmdNew: case vyxDmCfgCmdSetStatus: case vyxDmCfgCmdSetField: case vyxDmCfgCmdCopyField:
    case kCfgCmdRequestLock: case kCfgCmdRequestUnlock:
        return vyxcfuts_requestCmd(command, request, driver);
    case kCfPcsCountRequest: case kCfPcsCountRequestOrDelete:
        return countRequest(codeOf(command), request, driver);
    case kCfPcsDecideApproval:
        return decideApproval(request, driver);
    default:
        return E_FAIL;
    }
}

// The alarm request search of a job's alarm requests or of those that name
// an alarm configuration.
ObjectPtr alarmRequestSearch(const DmObj* object, IVyxDmsLibrary* driver)
{
    ObjectPtr search = makeObject(vyxDmObjTypeVyxSearch, driver);
    ObjectPtr named = makeObject(vyxDmObjTypeAlarmRequest, driver);
    if (!search || !named)
        return nullptr;
    auto* s = reinterpret_cast<VyxSearch*>(search.get());
    s->lSearchType = 1;
    setLongAt(s, kSearchResultKind, kAlarmList);
    setLongAt(s, kSearchMode, kAlarmMember);
    s->lLimit2 = kAlarmRows;
    setLongAt(s, kSearchMore, 0);
    s->lObjKind = vyxDmObjTypeAlarmRequest;
    auto* alarm = reinterpret_cast<AlarmRequest*>(named.get());
    if (object->hdr.objType == vyxDmObjTypeJobCfg) {
        const auto* job = reinterpret_cast<const JobCfg*>(object);
        setLongAt(s, kSearchState, kBySource);
        setLongAt(s, kSearchAction, kCfPcsJobAlarmAction);
        setLongAt(s, kSearchSourceKind, vyxDmObjTypeJobCfg);
        setTextAt(s, kSearchSourceName, job->hdr.achName);
        vyxutil_utlSafeStrcpy(alarm->achAlarmName, sizeof alarm->achAlarmName, job->achName5);
    } else {
        setLongAt(s, kSearchState, kByKeyText);
        setTextAt(s, kSearchKeyText, object->hdr.achName);
        vyxutil_utlSafeStrcpy(alarm->achAlarmName, sizeof alarm->achAlarmName, object->hdr.achName);
    }
    for (std::size_t i = 0; i < std::size(kSortWords); ++i)
        setLongAt(s, kSearchSort + i * sizeof(LONG), kSortWords[i]);
    char text[257] = {};
    vyxdataobj_DataObjBuildKeyFromDmObj(text, named.get(), 0, vyxDmObjTypeAlarmRequest, kDataObjKeyLetter,
                                        vyxDataObjKeyPattern);
    setTextAt(s, kSearchKeyPattern, text, sizeof text);
    char typeName[257] = {};
    vyxdataobj_DmObjTypeStringFromDmObjType(typeName, vyxDmObjTypeAlarmRequest);
    setTextAt(s, kSearchTypeName, typeName);
    return search;
}

// Mode 0: deletes the alarm requests of a job or of an alarm configuration
// (at most ten a command); the search's result. Mode 1: gives a job its
// alarm request, unless the job wants none.
HRESULT vyxcfpcs_setAlarmRequests(AlarmMode mode, LONG /*code*/, DmObj* object, IVyxDmsLibrary* driver)
{
    if (mode == AlarmMode::Remove) {
        ObjectPtr search = alarmRequestSearch(object, driver);
        if (!search)
            return E_OUTOFMEMORY;
        utlVyxList found{};
        const HRESULT hr = vyxcfuts_libraryObjectsSearch(reinterpret_cast<VyxSearch*>(search.get()), &found, driver);
        if (SUCCEEDED(hr)) {
            ObjectPtr remove = commandWithCode(vyxDmCfgCmdDelete, driver);
            for (DWORD i = 0; remove && i < vyxutil_utlVyxListHeldCount(&found, kAlarmEntrySize); ++i) {
                const auto* entry = static_cast<const char*>(vyxutil_utlVyxListItem(&found, i, kAlarmEntrySize));
                ObjectPtr alarm = makeObject(vyxDmObjTypeAlarmRequest, driver);
                if (!alarm)
                    break;
                auto* a = reinterpret_cast<AlarmRequest*>(alarm.get());
                vyxutil_utlSafeStrcpy(a->achAlarmName, sizeof a->achAlarmName, entry);
                vyxutil_utlSafeStrcpy(a->hdr.achShortId, sizeof a->hdr.achShortId, entry + kAlarmEntryShortId);
                if (FAILED(objectCommand(reinterpret_cast<CfgCmd*>(remove.get()), alarm.get(), driver)))
                    CFPCS_ERROR("An alarm request of the object could not be deleted.");
            }
        }
        vyxdmobj_AlarmRequestObjectListFree(&found);
        return hr;
    }

    const auto* job = reinterpret_cast<const JobCfg*>(object);
    if (job->alValues[0] != 0)
        return S_OK;
    ObjectPtr alarm = makeObject(vyxDmObjTypeAlarmRequest, driver);
    ObjectPtr schedule = makeObject(vyxDmObjTypeAlarmCfg, driver);
    ObjectPtr read = commandWithCode(vyxDmCfgCmdGet, driver);
    ObjectPtr create = commandWithCode(vyxDmCfgCmdNew, driver);
    if (!alarm || !schedule || !read || !create)
        return E_OUTOFMEMORY;
    auto* a = reinterpret_cast<AlarmRequest*>(alarm.get());
    const LONG now = static_cast<LONG>(std::time(nullptr));
    vyxutil_utlSafeStrcpy(a->achAlarmName, sizeof a->achAlarmName, job->achName5);
    a->lValue3 = (a->lValue3 | kAlarmStateNew) & ~kAlarmStateCleared;
    a->lValue4 = 1;
    a->lValue5 = kCfPcsJobAlarmAction;
    a->lValue6 = vyxDmObjTypeJobCfg;
    vyxutil_utlSafeStrcpy(a->achText1, sizeof a->achText1, job->hdr.achName);
    a->lValue1 = now;
    vyxutil_utlSafeStrcpy(schedule->hdr.achName, sizeof schedule->hdr.achName, job->achName5);
    const bool atOnce = SUCCEEDED(objectCommand(reinterpret_cast<CfgCmd*>(read.get()), schedule.get(), driver))
                        && reinterpret_cast<const AlarmCfg*>(schedule.get())->lAlarmType == kAlarmDueAtOnce;
    a->lValue2 = atOnce ? now : 0;
    return objectCommand(reinterpret_cast<CfgCmd*>(create.get()), alarm.get(), driver);
}

// vyxcfpcs_CfgPrepWork: the alarm requests that a job's change or an alarm
// configuration's delete leaves without purpose go first.
HRESULT vyxcfpcs_CfgPrepWork(LONG code, DmObj* object, IVyxDmsLibrary* driver)
{
    const LONG kind = object->hdr.objType;
    const bool jobChange = kind == vyxDmObjTypeJobCfg
                           && (code == vyxDmCfgCmdPut || code == vyxDmCfgCmdNew || code == vyxDmCfgCmdCopy
                               || code == vyxDmCfgCmdModify || code == vyxDmCfgCmdDelete || code == vyxDmCfgCmdReplicate);
    const bool alarmGone = kind == vyxDmObjTypeAlarmCfg && code == vyxDmCfgCmdDelete;
    return jobChange || alarmGone ? vyxcfpcs_setAlarmRequests(AlarmMode::Remove, code, object, driver) : S_OK;
}

// vyxcfpcs_CfgPostWork: a job written gets its new alarm request.
HRESULT vyxcfpcs_CfgPostWork(LONG code, DmObj* object, IVyxDmsLibrary* driver)
{
    const bool written = code == vyxDmCfgCmdPut || code == vyxDmCfgCmdNew || code == vyxDmCfgCmdCopy
                         || code == vyxDmCfgCmdModify || code == vyxDmCfgCmdReplicate;
    if (object->hdr.objType != vyxDmObjTypeJobCfg || !written)
        return S_OK;
    return vyxcfpcs_setAlarmRequests(AlarmMode::Create, code, object, driver);
}

// VyxCfgServerCfgCmd.
HRESULT VyxCfgServerCfgCmd(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    const LONG code = codeOf(command);
    switch (code) {
    case vyxDmCfgCmdGet: case vyxDmCfgCmdPut: case vyxDmCfgCmdNew: case vyxDmCfgCmdCopy: case vyxDmCfgCmdModify:
    case vyxDmCfgCmdDelete: case vyxDmCfgCmdExists: case vyxDmCfgCmdReplicate: case vyxDmCfgCmdClearReplicate:
        break;
    default:
        return E_FAIL;
    }
    HRESULT hr = vyxcfuts_CfgCommand(command, object, driver);
    if (FAILED(hr) || !object)
        return hr;
    hr = vyxcfpcs_CfgPrepWork(code, object, driver);
    if (FAILED(hr)) {
        CFPCS_ERROR("The alarm requests of the object could not be removed.");
        return hr;
    }
    const HRESULT post = vyxcfpcs_CfgPostWork(code, object, driver);
    if (FAILED(post))
        CFPCS_ERROR("The job's alarm request could not be created.");
    return post == S_OK ? hr : post;
}

HRESULT objectCommand(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    if (!command || !object)
        return E_FAIL;
    const LONG kind = object->hdr.objType;
    if (processCfgKind(kind))
        return VyxCfgServerCfgCmd(command, object, driver);
    if (processRequestKind(kind))
        return VyxCfgServerRequestCmd(command, object, driver);
    CFPCS_ERROR("The object type is not one of the process domain.");
    return E_FAIL;
}

}  // namespace

HRESULT VyxCfgServerObjectCmd(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "VyxCfgServerObjectCmd");
    try {
        // What the server does inside a command (a job's alarm requests) goes
        // past this; a caller's new request or change of one is judged here.
        if (const HRESULT allowed = requestChangeAllowed(command, object, driver); FAILED(allowed))
            return allowed;
        return objectCommand(command, object, driver);
    } catch (...) {
        CFPCS_ERROR("Exception in the process configuration server.");
        return E_FAIL;
    }
}

HRESULT VyxCfgServerSearchCmd(VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "VyxCfgServerSearchCmd");
    if (!search)
        return E_FAIL;
    if (!processCfgKind(search->lObjKind) && !processRequestKind(search->lObjKind))
        return E_FAIL;
    try {
        return vyxcfuts_CfgSearch(search, results, driver);
    } catch (...) {
        CFPCS_ERROR("Exception in the process configuration search.");
        return E_FAIL;
    }
}
