// core/objects/records/requestrecords.h — the records of the requests that clients
// and services queue for the background services (work in progress,
// notification, publishing, alarm, process, approval, hold and text-filter
// requests) and of the document life cycle, which is stored the same way.
//
// A request travels as its record and is stored field by field in fixed
// places of its DataObj, so every offset is fixed. What the numbered fields
// mean is up to the service that creates and carries out each request; the
// names here say only where a field is stored. Areas that the stored form
// does not carry are reserved bytes: they read back as zero.
#pragma once

#include "core/objects/session/docid.h"
#include "core/objects/dmobj.h"

#include <cstddef>

// ---- Publishing and text-filter requests (kinds 52 and 68) ----------------------

struct PublishRequest {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    DocId docId;
    DWORD dwFlags;
    char achTextA[65];          // keyed: 80 (publishing), 90 (text filter)
    char achTextB[65];          // keyed: 81, 91
    char achText1[65];
    BYTE pad1[1];
    LONG lValue2;
    LONG lValue1;
    char achLongText[513];      // keyed: 100, 99
    char achText2[65];
    char achText3[256];
    BYTE pad2[2];
};
static_assert(sizeof(PublishRequest) == 2184);
static_assert(offsetof(PublishRequest, docId) == 500);
static_assert(offsetof(PublishRequest, dwFlags) == 1140);
static_assert(offsetof(PublishRequest, achTextA) == 1144);
static_assert(offsetof(PublishRequest, achTextB) == 1209);
static_assert(offsetof(PublishRequest, achText1) == 1274);
static_assert(offsetof(PublishRequest, lValue2) == 1340);
static_assert(offsetof(PublishRequest, lValue1) == 1344);
static_assert(offsetof(PublishRequest, achLongText) == 1348);
static_assert(offsetof(PublishRequest, achText2) == 1861);
static_assert(offsetof(PublishRequest, achText3) == 1926);

// The text-filter request has the publishing request's layout.
using TxtFltRequest = PublishRequest;

// ---- Work-in-progress request (kind 28) ----------------------------------------------

// Bits 5-7 of WipRequest::dwFlags: the sub-type, which selects the texts at
// 1893 to 2087 and the shape of the storage key.
inline constexpr unsigned kWipSubTypeShift = 5;
inline constexpr unsigned kWipSubTypeWidth = 3;

// One request of a request list (the print, rendition, notification,
// publish, text filter and lifecycle lists): the request's key text, the id
// of its header, the submitting user, its times, its status and (lifecycle
// requests) its whole state word, and the document where the list holds it.
struct RequestListEntry {
    char achKeyText[65];
    char achRequestId[11];
    char achUser[65];
    BYTE pad1[3];
    LONG lRequestTime;           // 144
    LONG lDueTime;               // the request's second number
    LONG lStatus;                // 152
    LONG lState;                 // the whole state word (lifecycle requests) or 0
    DocId document;              // 160: only in the lists whose entries hold it
};
static_assert(offsetof(RequestListEntry, lRequestTime) == 144);
static_assert(offsetof(RequestListEntry, lStatus) == 152);
static_assert(offsetof(RequestListEntry, document) == 160);
inline constexpr std::size_t kRequestListEntrySize = 912;
static_assert(sizeof(RequestListEntry) <= kRequestListEntrySize);

struct WipRequest {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    DocId docId;
    DWORD dwFlags;              // bits 5-7: the sub-type
    char achTextA[65];          // keyed: 80
    char achTextB[65];          // keyed: 81
    char achTextC[33];          // keyed: 83
    char achText1[65];          // also written as tag 82
    LONG lValue2;
    LONG lValue1;
    char achLongText[513];      // keyed: 100
    char achSubText1[65];       // sub-type 1: keyed 110; sub-type 0: 120
    char achSubText2[65];       // sub-type 0: keyed 121
    char achSubText3[65];       // sub-type 0: keyed 122
    char achText2[65];
    char achText3[256];
    BYTE pad1[3];
};
static_assert(sizeof(WipRequest) == 2412);
static_assert(offsetof(WipRequest, docId) == 500);
static_assert(offsetof(WipRequest, dwFlags) == 1140);
static_assert(offsetof(WipRequest, achTextA) == 1144);
static_assert(offsetof(WipRequest, achTextB) == 1209);
static_assert(offsetof(WipRequest, achTextC) == 1274);
static_assert(offsetof(WipRequest, achText1) == 1307);
static_assert(offsetof(WipRequest, lValue2) == 1372);
static_assert(offsetof(WipRequest, lValue1) == 1376);
static_assert(offsetof(WipRequest, achLongText) == 1380);
static_assert(offsetof(WipRequest, achSubText1) == 1893);
static_assert(offsetof(WipRequest, achSubText2) == 1958);
static_assert(offsetof(WipRequest, achSubText3) == 2023);
static_assert(offsetof(WipRequest, achText2) == 2088);
static_assert(offsetof(WipRequest, achText3) == 2153);

// ---- Notification request (kind 29) -----------------------------------------------------

// The notification-type area (1868 to 2531) as notification types 0, 1, 4
// and 7 use it.
struct NotifyAreaCommon {
    char achText1[65];
    char achText2[65];
    char achText3[65];
    char achLongText[256];
    char achText4[65];
    LONG alValues[4];
    BYTE reserved[132];
};
// As notification type 2 uses it.
struct NotifyAreaType2 {
    char achText1[65];
    char achText2[65];
    char achText3[65];
    char achText4[65];
    char achText5[65];
    char achLongText[256];
    char achText6[65];
    BYTE pad1[2];
    LONG alValues[4];
};
// As notification type 6 uses it.
struct NotifyAreaType6 {
    char achText1[65];
    char achLongText[256];
    char achText2[65];
    BYTE pad1[2];
    LONG alValues[4];
    BYTE reserved[260];
};
union NotifyArea {
    NotifyAreaCommon common;
    NotifyAreaType2 type2;
    NotifyAreaType6 type6;
    BYTE raw[664];
};
static_assert(sizeof(NotifyAreaCommon) == 664 && sizeof(NotifyAreaType2) == 664 && sizeof(NotifyAreaType6) == 664);
static_assert(sizeof(NotifyArea) == 664);

struct NotifyRequest {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    DocId docId;
    DWORD dwFlags;
    char achTextA[65];          // keyed: 80
    char achTextB[65];          // keyed: 81
    char achText1[65];
    BYTE pad1[1];
    LONG lValue2;
    LONG lValue1;
    char achLongText[513];      // keyed: 100
    BYTE pad2[3];
    LONG lNotifyType;           // keyed: 199; selects the use of area
    NotifyArea area;
    char achText2[65];
    char achText3[256];
    BYTE pad3[3];
};
static_assert(sizeof(NotifyRequest) == 2856);
static_assert(offsetof(NotifyRequest, docId) == 500);
static_assert(offsetof(NotifyRequest, dwFlags) == 1140);
static_assert(offsetof(NotifyRequest, achTextA) == 1144);
static_assert(offsetof(NotifyRequest, achTextB) == 1209);
static_assert(offsetof(NotifyRequest, achText1) == 1274);
static_assert(offsetof(NotifyRequest, lValue2) == 1340);
static_assert(offsetof(NotifyRequest, lValue1) == 1344);
static_assert(offsetof(NotifyRequest, achLongText) == 1348);
static_assert(offsetof(NotifyRequest, lNotifyType) == 1864);
static_assert(offsetof(NotifyRequest, area.common.achText1) == 1868);
static_assert(offsetof(NotifyRequest, area.common.achText2) == 1933);
static_assert(offsetof(NotifyRequest, area.common.achText3) == 1998);
static_assert(offsetof(NotifyRequest, area.common.achLongText) == 2063);
static_assert(offsetof(NotifyRequest, area.common.achText4) == 2319);
static_assert(offsetof(NotifyRequest, area.common.alValues) == 2384);
static_assert(offsetof(NotifyRequest, area.type2.achText4) == 2063);
static_assert(offsetof(NotifyRequest, area.type2.achText5) == 2128);
static_assert(offsetof(NotifyRequest, area.type2.achLongText) == 2193);
static_assert(offsetof(NotifyRequest, area.type2.achText6) == 2449);
static_assert(offsetof(NotifyRequest, area.type2.alValues) == 2516);
static_assert(offsetof(NotifyRequest, area.type6.achLongText) == 1933);
static_assert(offsetof(NotifyRequest, area.type6.achText2) == 2189);
static_assert(offsetof(NotifyRequest, area.type6.alValues) == 2256);
static_assert(offsetof(NotifyRequest, achText2) == 2532);
static_assert(offsetof(NotifyRequest, achText3) == 2597);

// ---- Hold request (kind 64) ------------------------------------------------------------------

// Hold types whose hold text is part of the storage key.
inline constexpr LONG kHoldTypeText4 = 4;   // HoldRequest::achHoldText4
inline constexpr LONG kHoldTypeText5 = 5;   // HoldRequest::achHoldText5

struct HoldRequest {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    DocId docId;
    DWORD dwFlags;
    char achHoldText4[65];
    char achHoldText5[65];
    BYTE pad1[2];
    LONG lHoldType;
    char achHoldName[65];       // last part of the storage key
    BYTE pad2[3];
    LONG lValue2;
    LONG lValue1;
    BYTE reserved1[513];
    char achText2[65];
    char achText3[256];
    BYTE pad3[2];
};
static_assert(sizeof(HoldRequest) == 2192);
static_assert(offsetof(HoldRequest, docId) == 500);
static_assert(offsetof(HoldRequest, dwFlags) == 1140);
static_assert(offsetof(HoldRequest, achHoldText4) == 1144);
static_assert(offsetof(HoldRequest, achHoldText5) == 1209);
static_assert(offsetof(HoldRequest, lHoldType) == 1276);
static_assert(offsetof(HoldRequest, achHoldName) == 1280);
static_assert(offsetof(HoldRequest, lValue2) == 1348);
static_assert(offsetof(HoldRequest, lValue1) == 1352);
static_assert(offsetof(HoldRequest, achText2) == 1869);
static_assert(offsetof(HoldRequest, achText3) == 1934);

// ---- Document life cycle (kind 56) -------------------------------------------------------

struct DocLifeCycle {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    DocId docId;                // stored as the id text only, without version
    LONG lValue;
    BYTE reserved1[4];
};
static_assert(sizeof(DocLifeCycle) == 1148);
static_assert(offsetof(DocLifeCycle, docId) == 500);
static_assert(offsetof(DocLifeCycle, lValue) == 1140);

// ---- Alarm request (kind 61) ---------------------------------------------------------------

struct AlarmRequest {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    LONG lValue3;
    BYTE reserved1[130];
    char achAlarmName[65];      // part of the storage key
    BYTE pad1[1];
    LONG lValue4;
    LONG lValue5;
    LONG lValue6;
    char achText1[65];
    BYTE pad2[3];
    LONG lValue2;
    LONG lValue1;
    BYTE reserved2[513];
    char achText2[65];
    char achText3[256];
    BYTE pad3[2];
};
static_assert(sizeof(AlarmRequest) == 1624);
static_assert(offsetof(AlarmRequest, lValue3) == 500);
static_assert(offsetof(AlarmRequest, achAlarmName) == 634);
static_assert(offsetof(AlarmRequest, lValue4) == 700);
static_assert(offsetof(AlarmRequest, lValue5) == 704);
static_assert(offsetof(AlarmRequest, lValue6) == 708);
static_assert(offsetof(AlarmRequest, achText1) == 712);
static_assert(offsetof(AlarmRequest, lValue2) == 780);
static_assert(offsetof(AlarmRequest, lValue1) == 784);
static_assert(offsetof(AlarmRequest, achText2) == 1301);
static_assert(offsetof(AlarmRequest, achText3) == 1366);

// ---- Process request (kind 62) -------------------------------------------------------------

struct ProcessRequest {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    LONG lValue3;
    LONG lValue4;
    BYTE reserved1[132];
    LONG lKeyNumber;            // number N of the storage key
    char achKeyText[257];       // text X of the storage key
    BYTE pad1[3];
    LONG lValue5;
    char achText4[65];
    char achText5[257];
    char achText6[257];
    BYTE pad2[1];
    LONG lValue6;
    LONG lValue2;
    LONG lValue1;
    BYTE reserved2[516];
    LONG lValue7;
    char achText7[257];
    char achText1[65];
    BYTE pad3[2];
    LONG alKeyed[3];            // keyed: 90, 91, 92
    char achText2[65];
    char achText3[256];
    BYTE pad4[3];
};
static_assert(sizeof(ProcessRequest) == 2680);
static_assert(offsetof(ProcessRequest, lValue3) == 500);
static_assert(offsetof(ProcessRequest, lValue4) == 504);
static_assert(offsetof(ProcessRequest, lKeyNumber) == 640);
static_assert(offsetof(ProcessRequest, achKeyText) == 644);
static_assert(offsetof(ProcessRequest, lValue5) == 904);
static_assert(offsetof(ProcessRequest, achText4) == 908);
static_assert(offsetof(ProcessRequest, achText5) == 973);
static_assert(offsetof(ProcessRequest, achText6) == 1230);
static_assert(offsetof(ProcessRequest, lValue6) == 1488);
static_assert(offsetof(ProcessRequest, lValue2) == 1492);
static_assert(offsetof(ProcessRequest, lValue1) == 1496);
static_assert(offsetof(ProcessRequest, lValue7) == 2016);
static_assert(offsetof(ProcessRequest, achText7) == 2020);
static_assert(offsetof(ProcessRequest, achText1) == 2277);
static_assert(offsetof(ProcessRequest, alKeyed) == 2344);
static_assert(offsetof(ProcessRequest, achText2) == 2356);
static_assert(offsetof(ProcessRequest, achText3) == 2421);

// ---- Approval request (kind 63) ------------------------------------------------------------

// Bit 7 of ApprovalRequest::dwFlags, also carried by the keyed text.
inline constexpr unsigned kApprovalKeyedFlagBit = 7;

struct ApprovalRequest {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    DWORD dwFlags;
    BYTE reserved1[132];
    LONG lKeyNumber;            // number N of the storage key
    char achKeyText[257];       // text X of the storage key
    BYTE pad1[3];
    LONG lValue3;
    LONG lValue2;
    LONG lValue1;
    BYTE reserved2[516];
    LONG lValue4;
    char achText4[257];
    char achText1[65];
    BYTE pad2[2];
    LONG alKeyed[3];            // keyed: 90, 91, 92
    char achText2[65];
    char achText3[256];
    BYTE pad3[3];
};
static_assert(sizeof(ApprovalRequest) == 2092);
static_assert(offsetof(ApprovalRequest, dwFlags) == 500);
static_assert(offsetof(ApprovalRequest, lKeyNumber) == 636);
static_assert(offsetof(ApprovalRequest, achKeyText) == 640);
static_assert(offsetof(ApprovalRequest, lValue3) == 900);
static_assert(offsetof(ApprovalRequest, lValue2) == 904);
static_assert(offsetof(ApprovalRequest, lValue1) == 908);
static_assert(offsetof(ApprovalRequest, lValue4) == 1428);
static_assert(offsetof(ApprovalRequest, achText4) == 1432);
static_assert(offsetof(ApprovalRequest, achText1) == 1689);
static_assert(offsetof(ApprovalRequest, alKeyed) == 1756);
static_assert(offsetof(ApprovalRequest, achText2) == 1768);
static_assert(offsetof(ApprovalRequest, achText3) == 1833);
