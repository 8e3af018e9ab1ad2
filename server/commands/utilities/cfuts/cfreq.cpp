// server/commands/utilities/cfuts/cfreq.cpp — the request protocol: fresh
// short ids, locks for one processor, status and retry fields, driven by one
// table of request kinds.

#include "server/commands/utilities/cfuts/vyxcfreq.h"

#include "server/commands/utilities/cfuts/cfutsinternal.h"

#include "core/objects/keyed/dataobj.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "core/util/fileini.h"
#include "platform/module.h"
#include "platform/sharedsyncs.h"
#include "platform/winerror.h"
#include "server/commands/utilities/librarylock.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <strings.h>
#include <thread>

using namespace cfuts;

namespace {

constexpr LONG kNone = -1;
constexpr LONG kNoCode7 = -2;
constexpr std::size_t kRequestFlags = 1140;
constexpr std::size_t kRequestDocId = 500;
constexpr std::size_t kUserNameSize = 65;
constexpr DWORD kSubTypeMask = 0x7u << 5;
constexpr LONG kDocInfoCommand = 228;
constexpr std::size_t kDocInfoFlags = 3828;
constexpr DWORD kDocInfoAsk = 1u << 0;
constexpr DWORD kDocInfoMissing = 1u << 1;
constexpr DWORD kDocIdNoContentFile = 1u << 1;
// How long a step waits for another process's step on the same kind; each
// step is one read and one write.
constexpr DWORD kRequestLockWaitMs = 30000;

constexpr HRESULT kConflict = kCfRequestLockedByAnother;
// A settle time beyond this is taken as this (a minute).
constexpr long kLockSettleMaxMs = 60000;

// kind, status word, mask, locked status, owner, code 8 field, flag word,
// flag, code 7 field, user, attempts, sub-types 0/1 only, status clears owner,
// lock mode, document check, conflict.
constexpr VyxCfRequestRow kRequestTable[] = {
    {vyxDmObjTypeNotificationRequest, 1140, 0xF, 3, 2532, 1340, 1140, 0x10, kNoCode7, 1144, 20, 0, 1,
     vyxCfRequestLockStatus, vyxCfRequestDocCheckNone, kConflict},
    {vyxDmObjTypePrintRequest, 1140, 0x1E00, 0x600, 1997, 1472, 1140, 0x2000, kNoCode7, 1144, 10, 0, 1,
     vyxCfRequestLockStatus, vyxCfRequestDocCheckMissingOrNoFile, kConflict},
    {vyxDmObjTypeRendRequest, 1140, 0xF, 3, 1861, 1340, 1140, 0x10, kNoCode7, 1144, 10, 0, 1,
     vyxCfRequestLockStatus, vyxCfRequestDocCheckMissingOrNoFile, kConflict},
    {vyxDmObjTypeWipRequest, 1140, 0xF, 3, 2088, 1372, 1140, 0x10, kNoCode7, 1144, 10, 1, 0,
     vyxCfRequestLockStatus, vyxCfRequestDocCheckMissing, kConflict},
    {vyxDmObjTypeAlarmRequest, 500, 0xF, kNone, 1301, 780, kNone, 0, 700, kNone, 10, 0, 0,
     vyxCfRequestLockOwner, vyxCfRequestDocCheckNone, E_FAIL},
    {vyxDmObjTypeProcessRequest, 500, 0xF, kNone, 2356, 1492, kNone, 0, 1488, kNone, 10, 0, 0,
     vyxCfRequestLockOwner, vyxCfRequestDocCheckNone, E_FAIL},
    {vyxDmObjTypeApprovalRequest, 500, 0xF, kNone, kNone, 904, kNone, 0, 900, kNone, 10, 0, 0,
     vyxCfRequestLockNone, vyxCfRequestDocCheckNone, E_FAIL},
    {vyxDmObjTypeHoldRequest, 1140, 0xF, kNone, kNone, 1348, 1140, 0x10, kNone, 1144, 10, 0, 0,
     vyxCfRequestLockNone, vyxCfRequestDocCheckNone, E_FAIL},
};

// The lock of one library's requests of one kind, held for one step: the
// library's own lock, which every server and machine of the library shares
// (vyxcduts_libraryLockTake), so that a step's read and its write back are one
// conditional write for all of them.
class RequestKindLock {
public:
    RequestKindLock(LONG kind, IVyxDmsLibrary* driver) : hold_(driver, lockName(kind, driver).c_str(), kRequestLockWaitMs)
    {
        // An abandoned lock is owned all the same; the request it guarded is
        // one repository row written in one transaction, never half written.
        if (!hold_.held())
            CFUTS_ERROR("The request lock could not be taken.");
    }
    bool held() const { return hold_.held(); }

private:
    static std::string lockName(LONG kind, IVyxDmsLibrary* driver)
    {
        std::string library;
        if (auto session = sessionOf(driver))
            library.assign(session->hdr.achName, strnlen(session->hdr.achName, sizeof session->hdr.achName));
        return "QanCfRequest." + library + "." + std::to_string(kind);
    }
    cduts::LibraryLock hold_;
};

// Runs step under the kind's lock, and makes its commits durable once the
// lock is given back: the next step on the kind reads what this one
// committed (the store's log keeps a commit read before its sync behind the
// writes that follow), so the lock is held for the read and the write, not
// for the disk, and the syncs of steps that follow one another can be one.
// The caller hears of the step's success only once it is on the disk.
template <class Step>
HRESULT underKindLock(LONG kind, IVyxDmsLibrary* driver, Step step)
{
    plat::SharedSyncs syncs;
    HRESULT hr = E_FAIL;
    {
        RequestKindLock lock(kind, driver);
        if (!lock.held())
            return E_FAIL;
        hr = step();
    }
    if (syncs.sync() != 0 && SUCCEEDED(hr))
        hr = plat::hresultFromWin32(plat::ERROR_CANTWRITE);
    return hr;
}

// The settle time of a lock, from "RequestLockSettleMs" of [Library Server]
// in QanServer.ini of the data home: 0 (the default) confirms nothing, since
// the lock's write is conditional for every server of the library; any other
// value N waits a random N/5 to N ms and reads the request again (500: the
// 100 to 500 ms of a store without conditional writes).
int settleMs()
{
    const std::string file = plat::dataHome() + "/QanServer.ini";
    char value[32] = {};
    vyxutil_fileGetIniFileSetting(value, sizeof value, "Library Server", "RequestLockSettleMs", file.c_str());
    const long ms = std::strtol(value, nullptr, 10);
    return ms <= 0 ? 0 : static_cast<int>(std::min<long>(ms, kLockSettleMaxMs));
}

std::string ownerOf(const DmObj* request, const VyxCfRequestRow& row)
{
    const char* owner = text(request, static_cast<std::size_t>(row.ownerOffset));
    return std::string(owner, strnlen(owner, kCfRequestOwnerSize));
}

void setOwner(DmObj* request, const VyxCfRequestRow& row, const std::string& owner)
{
    vyxutil_utlSafeStrcpy(text(request, static_cast<std::size_t>(row.ownerOffset)), kCfRequestOwnerSize, owner.c_str());
}

LONG statusOf(const DmObj* request, const VyxCfRequestRow& row)
{
    return static_cast<LONG>(static_cast<DWORD>(field(request, static_cast<std::size_t>(row.statusOffset))) & row.statusMask);
}

void copyStatus(DmObj* to, const DmObj* from, const VyxCfRequestRow& row)
{
    const auto at = static_cast<std::size_t>(row.statusOffset);
    const DWORD word = (static_cast<DWORD>(field(to, at)) & ~row.statusMask) | static_cast<DWORD>(statusOf(from, row));
    setField(to, at, static_cast<LONG>(word));
}

void copyLong(DmObj* to, const DmObj* from, LONG offset)
{
    setField(to, static_cast<std::size_t>(offset), field(from, static_cast<std::size_t>(offset)));
}

// Reads the stored request under the kind's lock, lets change edit it and
// writes it back with code 5. A failed read gives readFailure (or the read's
// own failure when readFailure is S_OK); change returning a failure ends the
// step without writing.
template <class Change>
HRESULT readChangeWrite(CfgCmd* command, DmObj* request, IVyxDmsLibrary* driver, HRESULT readFailure, Change change)
{
    if (!command || !request || !driver)
        return E_POINTER;
    return underKindLock(request->hdr.objType, driver, [&]() -> HRESULT {
        ObjectPtr stored = copyObject(request);
        if (!stored)
            return E_OUTOFMEMORY;
        HRESULT hr = vyxcfuts_ObjectGet(command, stored.get(), driver);
        if (FAILED(hr))
            return readFailure == S_OK ? hr : readFailure;
        hr = change(stored.get());
        if (FAILED(hr))
            return hr;
        return vyxcfuts_ObjectModify(command, stored.get(), driver);
    });
}

// Asks the library about the request's document before a lock: a missing
// document, or (for kinds that check it) one without a content file.
HRESULT checkDocument(const DmObj* request, const VyxCfRequestRow& row, IVyxDmsLibrary* driver)
{
    if (row.docCheck == vyxCfRequestDocCheckNone)
        return S_OK;
    ObjectPtr command = makeObject(vyxDmObjTypeDmCmd, driver);
    if (!command)
        return E_OUTOFMEMORY;
    auto* cmd = as<DmCmd>(command);
    cmd->cmdId = kDocInfoCommand;
    setField(cmd, kDocInfoFlags, static_cast<LONG>(kDocInfoAsk));
    utlVyxList ids{};
    DocId id{};
    std::memcpy(&id, text(request, kRequestDocId), sizeof id);
    // The command asks about its own document, the request's.
    std::memcpy(reinterpret_cast<BYTE*>(cmd) + kDmCmdDocId, &id, sizeof id);
    HRESULT hr = vyxdmobj_DocIdListCreate(&ids, 0);
    if (SUCCEEDED(hr))
        hr = vyxdmobj_DocIdListAddObject(&ids, &id);
    if (SUCCEEDED(hr))
        hr = vyxlbcmd_cmdProcessServiceDocumentCmd(&ids, cmd, driver, 0);
    HRESULT result = S_OK;
    if (static_cast<DWORD>(field(cmd, kDocInfoFlags)) & kDocInfoMissing) {
        result = kCfRequestDocumentMissing;
    } else if (row.docCheck == vyxCfRequestDocCheckMissingOrNoFile
               && vyxutil_utlVyxListHeldCount(&ids, sizeof(DocId)) > 0) {
        const auto* back = static_cast<const DocId*>(vyxutil_utlVyxListItem(&ids, 0, sizeof(DocId)));
        if (back && (back->dwRowFlags & kDocIdNoContentFile))
            result = kCfRequestDocumentNoFile;
    }
    vyxdmobj_DocIdListFree(&ids);
    return result;
}

// The lock's second look, with a settle time: after a random wait the stored
// request must still name the caller.
HRESULT confirmOwner(CfgCmd* command, const DmObj* request, IVyxDmsLibrary* driver, const VyxCfRequestRow& row,
                     const std::string& owner)
{
    const int settle = settleMs();
    if (settle <= 0)
        return S_OK;
    static thread_local std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delay(settle / 5, settle);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
    RequestKindLock lock(request->hdr.objType, driver);
    if (!lock.held())
        return E_FAIL;
    ObjectPtr stored = copyObject(request);
    if (!stored)
        return E_OUTOFMEMORY;
    if (FAILED(vyxcfuts_ObjectGet(command, stored.get(), driver)))
        return row.lockConflict;
    return strcasecmp(ownerOf(stored.get(), row).c_str(), owner.c_str()) == 0 ? S_OK : row.lockConflict;
}

// The driver's session user into the request's 65-byte field at offset (and
// with group its group into the field after it); nothing for a field of -1.
// E_FAIL without a session, and without a user where only the user goes.
HRESULT putSessionUser(DmObj* request, LONG offset, bool withGroup, IVyxDmsLibrary* driver)
{
    if (offset < 0)
        return S_OK;
    char user[257];
    char group[257];
    if (!sessionUserAndGroup(driver, user, group) || (!withGroup && !user[0]))
        return E_FAIL;
    const auto at = static_cast<std::size_t>(offset);
    vyxutil_utlSafeStrcpy(text(request, at), kUserNameSize, user);
    if (withGroup)
        vyxutil_utlSafeStrcpy(text(request, at + kUserNameSize), kUserNameSize, group);
    return S_OK;
}

// The notification origins whose block begins with the user and group who
// queued the request it tells of: print 0, rendition 1, lifecycle 2, publish
// 4 and text filter 7.
bool namesWhoQueued(LONG origin)
{
    return origin == 0 || origin == 1 || origin == 2 || origin == 4 || origin == 7;
}

// Runs one step of the protocol on the row of the request's kind, traced.
template <class Step>
HRESULT onRow(const char* name, const DmObj* request, Step step)
{
    plat::TraceScope scope(trace(), name);
    if (!request)
        return E_POINTER;
    const VyxCfRequestRow* row = vyxcfuts_requestRow(request->hdr.objType);
    return row ? step(*row) : E_INVALIDARG;
}

}  // namespace

const VyxCfRequestRow* vyxcfuts_requestRow(LONG kind)
{
    for (const VyxCfRequestRow& row : kRequestTable)
        if (row.kind == kind)
            return &row;
    return nullptr;
}

HRESULT vyxcfuts_requestNew(CfgCmd* command, DmObj* request, IVyxDmsLibrary* driver)
{
    if (!command || !driver)
        return E_POINTER;
    return onRow("vyxcfuts_requestNew", request, [&](const VyxCfRequestRow& row) -> HRESULT {
        if (row.newOnlySubTypes01) {
            const DWORD subType = (static_cast<DWORD>(field(request, kRequestFlags)) & kSubTypeMask) >> 5;
            if (subType > 1)
                return vyxcfuts_ObjectNew(command, request, driver);
        }
        // Whose request it is: a library administrator's login (the services,
        // queueing the request of a user whose work they carry out) names the
        // requester; any other login files it under its own user and group,
        // whoever the record names.
        if (row.userOffset >= 0 && !vyxcfuts_sessionIsLibraryAdmin(driver))
            if (const HRESULT hr = vyxcfuts_requestSetSessionUser(request, driver); FAILED(hr))
                return hr;
        // The check and the creation are one step: two creators that draw the
        // same tick can never both find the id free and overwrite each other.
        return underKindLock(request->hdr.objType, driver, [&]() -> HRESULT {
            ObjectPtr scratch = makeObject(request->hdr.objType, driver);
            if (!scratch)
                return E_OUTOFMEMORY;
            for (LONG attempt = 0; attempt < row.newAttempts; ++attempt) {
                char key[kDataObjNameSize] = {};
                vyxdataobj_DataObjBuildKeyFromDmObj(key, request, 0, request->hdr.objType, 'D', vyxDataObjKeyFull);
                vyxdmobj_ObjectFree(scratch.get());
                vyxdmobj_ObjectCopy(scratch.get(), request);
                if (FAILED(vyxcfuts_ObjectCheckIfExists(command, scratch.get(), driver)))
                    return vyxcfuts_ObjectNew(command, request, driver);
                // Taken: the next id is a later tick, so wait for the tick to move
                // rather than draw the same number again within one millisecond.
                request->hdr.achShortId[0] = '\0';
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            CFUTS_ERROR("No free short id for a new request.");
            return E_FAIL;
        });
    });
}

HRESULT vyxcfuts_requestSetStatus(CfgCmd* command, DmObj* request, IVyxDmsLibrary* driver)
{
    return onRow("vyxcfuts_requestSetStatus", request, [&](const VyxCfRequestRow& row) -> HRESULT {
        return readChangeWrite(command, request, driver, E_FAIL, [&](DmObj* stored) {
            copyStatus(stored, request, row);
            if (row.statusClearsOwner && row.ownerOffset >= 0)
                setOwner(stored, row, "");
            return S_OK;
        });
    });
}

HRESULT vyxcfuts_requestCopyField(CfgCmd* command, DmObj* request, IVyxDmsLibrary* driver)
{
    return onRow("vyxcfuts_requestCopyField", request, [&](const VyxCfRequestRow& row) -> HRESULT {
        return readChangeWrite(command, request, driver, E_FAIL, [&](DmObj* stored) {
            copyLong(stored, request, row.copyFieldOffset);
            if (row.clearFlagMask) {
                const auto at = static_cast<std::size_t>(row.clearFlagOffset);
                setField(stored, at, static_cast<LONG>(static_cast<DWORD>(field(stored, at)) & ~row.clearFlagMask));
            }
            return S_OK;
        });
    });
}

HRESULT vyxcfuts_requestSetField(CfgCmd* command, DmObj* request, IVyxDmsLibrary* driver)
{
    return onRow("vyxcfuts_requestSetField", request, [&](const VyxCfRequestRow& row) -> HRESULT {
        if (row.setFieldOffset == kNoCode7)
            return E_FAIL;
        if (row.setFieldOffset == kNone)
            return vyxcfuts_requestCopyField(command, request, driver);
        return readChangeWrite(command, request, driver, E_FAIL, [&](DmObj* stored) {
            copyLong(stored, request, row.setFieldOffset);
            return S_OK;
        });
    });
}

HRESULT vyxcfuts_requestLock(CfgCmd* command, DmObj* request, IVyxDmsLibrary* driver)
{
    return onRow("vyxcfuts_requestLock", request, [&](const VyxCfRequestRow& row) -> HRESULT {
        if (!command || !driver)
            return E_POINTER;
        const std::string owner = row.ownerOffset >= 0 ? ownerOf(request, row) : std::string();
        switch (row.lockMode) {
        case vyxCfRequestLockStatus: {
            if (const HRESULT hr = checkDocument(request, row, driver); FAILED(hr))
                return hr;
            const bool locking = statusOf(request, row) == row.lockedStatus;
            // A holder that would write the request again at once (its lease,
            // its notes) has it stored whole with the lock: one write, one sync.
            const bool whole = locking && field(command, kCfgCmdLockStoresRequest) == kCfgCmdLockStoresWhole;
            setField(command, kCfgCmdLockStoredRequest, 0);
            const HRESULT hr = readChangeWrite(command, request, driver, S_OK, [&](DmObj* stored) {
                const std::string held = ownerOf(stored, row);
                if (locking && !held.empty() && strcasecmp(held.c_str(), owner.c_str()) != 0)
                    return row.lockConflict;
                if (whole && FAILED(vyxdmobj_ObjectCopy(stored, request)))
                    return E_FAIL;
                copyStatus(stored, request, row);
                setOwner(stored, row, owner);
                return S_OK;
            });
            if (hr == S_OK && whole)
                setField(command, kCfgCmdLockStoredRequest, 1);
            return hr == S_OK && locking ? confirmOwner(command, request, driver, row, owner) : hr;
        }
        case vyxCfRequestLockOwner: {
            // A holder that would stamp its lease at once has it stored with
            // the lock: one step of the kind, one write.
            const bool lease = field(command, kCfgCmdLockStoresRequest) == kCfgCmdLockStoresLease
                               && row.copyFieldOffset >= 0;
            setField(command, kCfgCmdLockStoredRequest, 0);
            const HRESULT hr = readChangeWrite(command, request, driver, S_OK, [&](DmObj* stored) {
                const std::string held = ownerOf(stored, row);
                if (!held.empty() && strcasecmp(held.c_str(), owner.c_str()) != 0)
                    return row.lockConflict;
                setOwner(stored, row, owner);
                if (lease)
                    copyLong(stored, request, row.copyFieldOffset);
                return S_OK;
            });
            if (hr == S_OK && lease)
                setField(command, kCfgCmdLockStoredRequest, 1);
            return hr == S_OK ? confirmOwner(command, request, driver, row, owner) : hr;
        }
        default:
            return E_FAIL;
        }
    });
}

HRESULT vyxcfuts_requestUnlock(CfgCmd* command, DmObj* request, IVyxDmsLibrary* driver)
{
    return onRow("vyxcfuts_requestUnlock", request, [&](const VyxCfRequestRow& row) -> HRESULT {
        if (row.lockMode != vyxCfRequestLockOwner)
            return E_FAIL;
        const std::string owner = ownerOf(request, row);
        return readChangeWrite(command, request, driver, S_OK, [&](DmObj* stored) {
            const std::string held = ownerOf(stored, row);
            if (!held.empty() && strcasecmp(held.c_str(), owner.c_str()) != 0)
                return row.lockConflict;
            setOwner(stored, row, "");
            return S_OK;
        });
    });
}

HRESULT vyxcfuts_requestCmd(CfgCmd* command, DmObj* request, IVyxDmsLibrary* driver)
{
    if (!command)
        return E_POINTER;
    switch (field(command, kCfgCmdOperation)) {
    case vyxDmCfgCmdNew: return vyxcfuts_requestNew(command, request, driver);
    case vyxDmCfgCmdSetStatus: return vyxcfuts_requestSetStatus(command, request, driver);
    case vyxDmCfgCmdSetField: return vyxcfuts_requestSetField(command, request, driver);
    case vyxDmCfgCmdCopyField: return vyxcfuts_requestCopyField(command, request, driver);
    case kCfgCmdRequestLock: return vyxcfuts_requestLock(command, request, driver);
    case kCfgCmdRequestUnlock: return vyxcfuts_requestUnlock(command, request, driver);
    default: return E_FAIL;
    }
}

HRESULT vyxcfuts_requestSetSessionUser(DmObj* request, IVyxDmsLibrary* driver)
{
    return onRow("vyxcfuts_requestSetSessionUser", request, [&](const VyxCfRequestRow& row) -> HRESULT {
        HRESULT hr = putSessionUser(request, row.userOffset, true, driver);
        // A notification about a print, rendition, lifecycle, publish or text
        // filter request names who queued it, which its mail tells as "Queued
        // By User": the caller, as the request is his.
        if (SUCCEEDED(hr) && request->hdr.objType == vyxDmObjTypeNotificationRequest &&
            namesWhoQueued(reinterpret_cast<const NotifyRequest*>(request)->lNotifyType))
            hr = putSessionUser(request, static_cast<LONG>(offsetof(NotifyRequest, area.common.achText1)), true, driver);
        return hr;
    });
}

HRESULT vyxcfuts_requestSetSessionOwner(DmObj* request, IVyxDmsLibrary* driver)
{
    return onRow("vyxcfuts_requestSetSessionOwner", request, [&](const VyxCfRequestRow& row) -> HRESULT {
        return putSessionUser(request, row.ownerOffset, false, driver);
    });
}

HRESULT vyxcfuts_requestFiledUnderCaller(const DmObj* request, IVyxDmsLibrary* driver)
{
    return onRow("vyxcfuts_requestFiledUnderCaller", request, [&](const VyxCfRequestRow& row) -> HRESULT {
        if (row.userOffset < 0)
            return S_OK;
        ObjectPtr stored = copyObject(request);
        if (!stored)
            return E_OUTOFMEMORY;
        if (FAILED(vyxcfuts_libraryObjectGet(nullptr, stored.get(), driver)))
            return S_OK;   // a request of its own, filed under the caller as it is written
        char user[257];
        char group[257];
        if (!sessionUserAndGroup(driver, user, group))
            return E_ACCESSDENIED;
        const char* filed = text(stored.get(), static_cast<std::size_t>(row.userOffset));
        return user[0] && strncasecmp(filed, user, kUserNameSize - 1) == 0 ? S_OK : E_ACCESSDENIED;
    });
}

HRESULT vyxcfuts_requestUnderLock(LONG kind, IVyxDmsLibrary* driver, HRESULT (*step)(void* context), void* context)
{
    if (!driver || !step)
        return E_POINTER;
    return underKindLock(kind, driver, [&] { return step(context); });
}
