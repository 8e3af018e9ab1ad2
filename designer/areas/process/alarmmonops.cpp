// designer/areas/process/alarmmonops.cpp — the alarm monitor's searches and
// request commands over the library's configuration commands.

#include "designer/areas/process/alarmmonops.h"

#include "designer/areas/process/editorbase.h"

#include "core/objects/dmobj.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/processrecords.h"
#include "core/objects/session/session.h"
#include "core/util/vyxlist.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstring>

namespace cfgpc {
namespace {

namespace rs = processrec::search;

// The alarm request record.
constexpr std::size_t kFlags = 500;
constexpr std::size_t kAlarmName = 634;     // char[65], with the request id the key
constexpr std::size_t kState = 700;
constexpr std::size_t kParentKind = 708;
constexpr std::size_t kParent = 712;        // char[65]
constexpr std::size_t kBase = 780;
constexpr std::size_t kCreated = 784;
constexpr std::size_t kLockOwner = 1301;    // char[65]
// The alarm request queue entry.
constexpr std::size_t kEntrySize = 288;
constexpr std::size_t kEntryId = 65;
constexpr std::size_t kEntryState = 196;
constexpr std::size_t kEntryParentKind = 204;
constexpr std::size_t kEntryParent = 208;
constexpr std::size_t kEntryCreated = 276;
constexpr std::size_t kEntryBase = 280;
constexpr std::size_t kEntryFlags = 284;
// The alarm request search.
constexpr LONG kAlarmQueue = 8, kAlarmClass = 4;
constexpr std::size_t kSearchAlarm = 1852;       // char[65]
constexpr std::size_t kSearchState = 1920;
constexpr std::size_t kSearchTag = 1924;
constexpr std::size_t kSearchParentKind = 1928;
constexpr std::size_t kSearchParent = 1932;      // char[65]
constexpr std::size_t kSortAlarm = 2000, kSortDate = 2004, kSortPriority = 2008;
constexpr LONG kJobAlarmTag = 225;
constexpr LONG kJobKind = 50;

constexpr LONG kRead = 1, kWrite = 5, kSetPriority = 6, kSetState = 7, kDelete = 9, kLock = 18, kUnlock = 19;
constexpr LONG kWaiting = 1, kSuspended = 2, kFailed = 4;
constexpr DWORD kPriorityBits = 0xF;

HRESULT send(DmObj* request, LONG code, ClientLib* lib)
{
    RecordBuffer cmd(lib->session.hdr.libType, vyxDmObjTypeCfgCmd);
    setWordAt<LONG>(cmd.obj(), kCfgCmdOperation, code);
    return vyxlbcmd_cmdProcessCfgCmd(request, cmd.as<CfgCmd>(), {}, lib);
}

// The request of a row: its id and alarm configuration, the current user as
// lock owner.
void requestOf(RecordBuffer* request, const AlarmQueueRow& row, ClientLib* lib)
{
    DmObj* r = request->obj();
    putField(r->hdr.achShortId, row.id);
    setTextAt(r, kAlarmName, 65, row.alarm);
    char user[257] = {};
    char group[257] = {};
    vyxdmobj_SessionGetUserAndGroup(user, 256, group, 256, &lib->session);
    setTextAt(r, kLockOwner, 65, user);
}

// The row's other fields from the stored request; false when it cannot be read.
bool readRow(AlarmQueueRow* row, ClientLib* lib)
{
    RecordBuffer r(lib->session.hdr.libType, vyxDmObjTypeAlarmRequest);
    putField(r.obj()->hdr.achShortId, row->id);
    setTextAt(r.obj(), kAlarmName, 65, row->alarm);
    if (FAILED(send(r.obj(), kRead, lib)))
        return false;
    row->state = wordAt<LONG>(r.obj(), kState);
    row->parentKind = wordAt<LONG>(r.obj(), kParentKind);
    row->parent = textAt(r.obj(), kParent, 65);
    row->created = wordAt<LONG>(r.obj(), kCreated);
    row->base = wordAt<LONG>(r.obj(), kBase);
    row->priority = static_cast<LONG>(static_cast<DWORD>(wordAt<LONG>(r.obj(), kFlags)) & kPriorityBits);
    return true;
}

} // namespace

HRESULT alarmMonitorRows(std::vector<AlarmQueueRow>* rows, LONG view, LONG value, const std::string& text,
                         LONG maximum, const std::vector<std::string>& jobs, ClientLib* lib)
{
    rows->clear();
    if ((view == kAlarmViewByAlarm || view == kAlarmViewByJob) && text.empty())
        return S_FALSE;
    RecordBuffer search(lib->session.hdr.libType, vyxDmObjTypeVyxSearch);
    DmObj* s = search.obj();
    setWordAt<LONG>(s, rs::kType, 1);
    setWordAt<LONG>(s, rs::kSelector, kAlarmQueue);
    setWordAt<LONG>(s, rs::kObjectKind, vyxDmObjTypeAlarmRequest);
    setWordAt<LONG>(s, rs::kFirst, 0);
    setWordAt<LONG>(s, rs::kMaximum, maximum);
    setWordAt<LONG>(s, rs::kCfgType, kAlarmClass);
    setWordAt<LONG>(s, rs::kKind, view);
    const bool byName = view == kAlarmViewByPriority || view == kAlarmViewByState;
    setWordAt<LONG>(s, kSortAlarm, byName ? 1 : 0);
    setWordAt<LONG>(s, kSortDate, 1);
    setWordAt<LONG>(s, kSortPriority, byName ? 0 : 1);
    if (view == kAlarmViewByPriority) {
        setWordAt<LONG>(s, rs::kPriority, value ? value : 5);
    } else if (view == kAlarmViewByAlarm) {
        setTextAt(s, kSearchAlarm, 65, text);
    } else if (view == kAlarmViewByState) {
        setWordAt<LONG>(s, kSearchState, value ? value : kWaiting);
    } else if (view == kAlarmViewByJob) {
        setWordAt<LONG>(s, kSearchTag, kJobAlarmTag);
        setWordAt<LONG>(s, kSearchParentKind, kJobKind);
        setTextAt(s, kSearchParent, 65, text);
    }
    utlVyxList found{};
    const HRESULT hr = vyxlbcmd_cmdProcessCfgSearch(&found, reinterpret_cast<VyxSearch*>(s), {}, lib);
    if (SUCCEEDED(hr)) {
        const DWORD n = vyxutil_utlVyxListHeldCount(&found, kEntrySize);
        for (DWORD i = 0; i < n; ++i) {
            const auto* e = static_cast<const BYTE*>(vyxutil_utlVyxListItem(&found, i, kEntrySize));
            AlarmQueueRow row;
            row.alarm = textAt(e, 0, 65);
            row.id = textAt(e, kEntryId, 11);
            row.state = wordAt<LONG>(e, kEntryState);
            row.parentKind = wordAt<LONG>(e, kEntryParentKind);
            row.parent = textAt(e, kEntryParent, 65);
            row.created = wordAt<LONG>(e, kEntryCreated);
            row.base = wordAt<LONG>(e, kEntryBase);
            row.priority = static_cast<LONG>(static_cast<DWORD>(wordAt<LONG>(e, kEntryFlags)) & kPriorityBits);
            // A repository that lists only the key (configuration name and
            // request id) leaves the rest to the request itself.
            if (row.parentKind == 0 && !readRow(&row, lib))
                continue;
            const bool users = row.parentKind == kJobKind &&
                               std::any_of(jobs.begin(), jobs.end(),
                                           [&](const std::string& j) { return equalNoCase(j, row.parent); });
            if (users)
                rows->push_back(std::move(row));
        }
    }
    vyxutil_utlVyxListFree(&found, nullptr, kEntrySize);
    return hr;
}

HRESULT lockAlarmRequest(const AlarmQueueRow& row, bool lock, ClientLib* lib)
{
    RecordBuffer request(lib->session.hdr.libType, vyxDmObjTypeAlarmRequest);
    requestOf(&request, row, lib);
    return send(request.obj(), lock ? kLock : kUnlock, lib);
}

HRESULT changeAlarmRequest(const AlarmQueueRow& row, AlarmChange change, LONG value, ClientLib* lib,
                           plat::HWND window)
{
    LONG state = 0;
    if (change == AlarmChange::SuspendOrResume) {
        if (row.state == kWaiting)
            state = kSuspended;
        else if (row.state == kSuspended || row.state == kFailed)
            state = kWaiting;
        else
            return S_FALSE;
    }
    const LONG libType = lib->session.hdr.libType;
    RecordBuffer lock(libType, vyxDmObjTypeAlarmRequest);
    requestOf(&lock, row, lib);
    HRESULT hr = send(lock.obj(), kLock, lib);
    if (FAILED(hr))
        return hr;
    RecordBuffer request(libType, vyxDmObjTypeAlarmRequest);
    requestOf(&request, row, lib);
    switch (change) {
    case AlarmChange::Delete:
        // A delete the library refuses shows the library's own error text.
        hr = vyxcfgutil_cfgobjDelete(request.obj(), lib, 0, window) == 1 ? S_OK : E_FAIL;
        if (SUCCEEDED(hr))
            return hr;   // a deleted request has no lock to give back
        break;
    case AlarmChange::Reset:
        hr = send(request.obj(), kRead, lib);
        if (SUCCEEDED(hr)) {
            setWordAt<LONG>(request.obj(), kState, kWaiting);
            setWordAt<LONG>(request.obj(), kBase, 0);
            hr = send(request.obj(), kWrite, lib);
        }
        break;
    case AlarmChange::Priority:
        setWordAt<LONG>(request.obj(), kFlags, value & static_cast<LONG>(kPriorityBits));
        hr = send(request.obj(), kSetPriority, lib);
        break;
    case AlarmChange::SuspendOrResume:
        setWordAt<LONG>(request.obj(), kState, state);
        hr = send(request.obj(), kSetState, lib);
        break;
    }
    send(lock.obj(), kUnlock, lib);
    return hr;
}

} // namespace cfgpc
