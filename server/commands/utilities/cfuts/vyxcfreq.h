// server/commands/utilities/cfuts/vyxcfreq.h — the request protocol that the
// request-processing services rely on, shared by every configuration server
// that keeps requests: a new request with a fresh short id, lock and unlock
// for one processor, the status set (which releases the lock for most kinds)
// and the retry field copied.
//
// One table row per request kind says where the protocol's fields are; every
// function below takes the request kind from the request's header and works
// from its row. A kind without a row gives E_INVALIDARG.
//
// Every step that reads a stored request and writes it back runs under the
// library's lock of the request kind, which every server and machine of the
// library shares (the repository's lock: a lock file beside its database, or
// the database's own on PostgreSQL): two processors can never both win a
// lock, and no write of one processor is lost under another's. A lock is
// one such step, a write on the condition that no other processor holds the
// request. Lock writes change only the status bits and the lock owner of the
// stored request; the stored form is unchanged. With a settle time
// ("RequestLockSettleMs" of [Library Server] in QanServer.ini, 0 by default)
// the lock is confirmed by a second read after a random wait, for a library
// whose other servers this one cannot lock out.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/records/cmdrecords.h"
#include "platform/export.h"
#include "interfaces/vyxdms.h"

// Request command codes beyond the configuration command codes.
inline constexpr LONG kCfgCmdRequestLock = 18;
inline constexpr LONG kCfgCmdRequestUnlock = 19;

// How code 18 locks a request of a kind.
enum vyxCfRequestLockMode : LONG {
    vyxCfRequestLockNone = 0,     // lock and unlock give E_FAIL
    vyxCfRequestLockStatus = 1,   // the locked status with a lock owner
    vyxCfRequestLockOwner = 2,    // the lock owner alone, unlocked by code 19
};

// What a lock of a kind asks about the request's document first.
enum vyxCfRequestDocCheck : LONG {
    vyxCfRequestDocCheckNone = 0,
    vyxCfRequestDocCheckMissing = 1,             // a missing document: 0x8004481A
    vyxCfRequestDocCheckMissingOrNoFile = 2,     // also no content file: 0x8004481B
};

inline constexpr HRESULT kCfRequestDocumentMissing = static_cast<HRESULT>(0x8004481A);
inline constexpr HRESULT kCfRequestDocumentNoFile = static_cast<HRESULT>(0x8004481B);
inline constexpr HRESULT kCfRequestLockedByAnother = static_cast<HRESULT>(0x8004481F);

// One row of the request table. Offsets are record offsets; -1: none.
struct VyxCfRequestRow {
    LONG kind;
    LONG statusOffset;        // the int32 word holding the status bits
    DWORD statusMask;
    LONG lockedStatus;        // the locked status as it stands in the word; -1: none
    LONG ownerOffset;         // the lock owner, char[kCfRequestOwnerSize]
    LONG copyFieldOffset;     // the int32 copied by code 8
    LONG clearFlagOffset;     // the word whose clearFlagMask code 8 clears
    DWORD clearFlagMask;      // 0: none
    LONG setFieldOffset;      // the int32 copied by code 7; -1: code 7 is code 8; -2: no code 7
    LONG userOffset;          // the requesting user's name, char[65]; the group's follows at +65
    LONG newAttempts;         // attempts at a fresh short id
    LONG newOnlySubTypes01;   // 1: the fresh id only for sub-types 0 and 1 (bits 5-7 at 1140)
    LONG statusClearsOwner;   // 1: code 6 clears the stored lock owner
    LONG lockMode;            // vyxCfRequestLockMode
    LONG docCheck;            // vyxCfRequestDocCheck
    HRESULT lockConflict;     // the result of a lock held by another
};

inline constexpr int kCfRequestOwnerSize = 65;

// The row of a request kind, or null.
QAN_EXPORT_C const VyxCfRequestRow* vyxcfuts_requestRow(LONG kind);

// Code 3: creates the request with a fresh short id (the tick count, tried
// again while taken, up to the kind's attempts). E_FAIL when every id was
// taken; nothing is created then.
QAN_EXPORT_C HRESULT vyxcfuts_requestNew(CfgCmd* command, DmObj* request, IVyxDmsLibrary* driver);
// Code 6: the caller's status bits into the stored request (and, for the
// kinds that say so, its lock owner cleared: the request is released).
// E_FAIL when the stored request cannot be read.
QAN_EXPORT_C HRESULT vyxcfuts_requestSetStatus(CfgCmd* command, DmObj* request, IVyxDmsLibrary* driver);
// Code 8: the caller's retry field into the stored request, the kind's flag
// cleared. E_FAIL when the stored request cannot be read.
QAN_EXPORT_C HRESULT vyxcfuts_requestCopyField(CfgCmd* command, DmObj* request, IVyxDmsLibrary* driver);
// Code 7: the kind's second field into the stored request (as code 8 for the
// kinds that say so). E_FAIL for a kind without code 7 or when the stored
// request cannot be read.
QAN_EXPORT_C HRESULT vyxcfuts_requestSetField(CfgCmd* command, DmObj* request, IVyxDmsLibrary* driver);
// Code 18: locks the request for the caller's lock owner, by the kind's lock
// mode. 0 when the caller holds it; the kind's conflict result when another
// does; E_FAIL for a kind without locks.
QAN_EXPORT_C HRESULT vyxcfuts_requestLock(CfgCmd* command, DmObj* request, IVyxDmsLibrary* driver);
// Code 19: gives up an owner lock (an empty stored owner). E_FAIL when another
// owns it or the kind has no owner locks.
QAN_EXPORT_C HRESULT vyxcfuts_requestUnlock(CfgCmd* command, DmObj* request, IVyxDmsLibrary* driver);
// Codes 3, 6, 7, 8, 18 and 19 by the functions above; any other code E_FAIL.
QAN_EXPORT_C HRESULT vyxcfuts_requestCmd(CfgCmd* command, DmObj* request, IVyxDmsLibrary* driver);
// Runs step(context) while holding the lock under which every step above
// reads and writes a stored request of the kind, so that a read, change and
// write of the caller's own is never interleaved with another's. E_FAIL when
// the lock cannot be taken; otherwise what step gave.
QAN_EXPORT_C HRESULT vyxcfuts_requestUnderLock(LONG kind, IVyxDmsLibrary* driver, HRESULT (*step)(void* context),
                                               void* context);
// Files the request under the driver's session user and group (the kind's
// user fields), whatever the client's record named. E_FAIL without a session;
// a kind without user fields is left as it is.
QAN_EXPORT_C HRESULT vyxcfuts_requestSetSessionUser(DmObj* request, IVyxDmsLibrary* driver);
// The driver's session user as the request's lock owner, whatever the
// client's record named. E_FAIL without a session user; a kind without a lock
// owner is left as it is.
QAN_EXPORT_C HRESULT vyxcfuts_requestSetSessionOwner(DmObj* request, IVyxDmsLibrary* driver);
// Whether the driver's session user may change the request stored under the
// request's key, for a kind whose requests are filed under their user: 0
// when none is stored there or the stored one is filed under him (user names
// ignoring case), E_ACCESSDENIED when it is another's or there is no session.
// A kind without user fields gives 0.
QAN_EXPORT_C HRESULT vyxcfuts_requestFiledUnderCaller(const DmObj* request, IVyxDmsLibrary* driver);
