// core/objects/dmobj.h — the object record `DmObj`, its kinds and the calls
// that allocate, initialise, free and describe records.
//
// Every configuration object, request, command, document profile and library
// session is one fixed-size record of plain data: the 424-byte header below
// followed by the fields of its kind. The kind number selects a row of the
// object-kind table: record size, record version, cache folder name and the
// kind's own functions. Records keep their 32-bit layout byte for byte: they
// are copied, cached and sent as they are.
#pragma once

#include "core/util/vyxlist.h"
#include "platform/export.h"
#include "platform/types.h"

#include <cstddef>

// Object kinds.
enum vyxDmObjType : LONG {
    vyxDmObjTypeNone = 0,
    vyxDmObjTypeLibCfg = 1,
    vyxDmObjTypeDocPropDef = 2,
    vyxDmObjTypeCfgLink = 3,
    vyxDmObjTypeCpDocLink = 4,
    vyxDmObjTypeDocument = 5,
    vyxDmObjTypeProfUpdateCfg = 6,
    vyxDmObjTypeFolder = 7,
    vyxDmObjTypeRole = 8,
    vyxDmObjTypeClassCfg = 9,
    vyxDmObjTypeStateCfg = 10,
    vyxDmObjTypeNotification = 11,
    vyxDmObjTypePropMod = 12,
    vyxDmObjTypeActionCfg = 13,
    vyxDmObjTypePluginCfg = 14,
    vyxDmObjTypeRenditionOutputCfg = 15,
    vyxDmObjTypeCvlListCfg = 16,
    vyxDmObjTypeCvlLinkCfg = 17,
    vyxDmObjTypeSearchCfg = 18,
    vyxDmObjTypeViewCfg = 19,
    vyxDmObjTypeMenuCfg = 20,
    vyxDmObjTypeClientCfg = 21,
    vyxDmObjTypeClientPrefsCfg = 22,
    vyxDmObjTypePrintCfg = 23,
    vyxDmObjTypePrintRequest = 24,
    vyxDmObjTypeRenditionCfg = 25,
    vyxDmObjTypeRendRequest = 26,
    vyxDmObjTypeWFMapCfg = 27,
    vyxDmObjTypeWipRequest = 28,
    vyxDmObjTypeNotificationRequest = 29,
    vyxDmObjTypeGroupCfg = 30,
    vyxDmObjTypeUserCfg = 31,
    vyxDmObjTypeCacheCfg = 32,
    vyxDmObjTypeAppIntegrationCfg = 33,
    vyxDmObjTypeDocTemplateCfg = 34,
    vyxDmObjTypeAdminLibCfg = 35,
    vyxDmObjTypeAdminTarrowCfg = 36,
    vyxDmObjTypeHFItemTypeCfg = 37,
    vyxDmObjTypeDTDCfg = 38,
    vyxDmObjTypeDTDCompCfg = 39,
    vyxDmObjTypeAdminUp3Cfg = 40,
    vyxDmObjTypeAdminUp3Cfg2 = 41,
    vyxDmObjTypeAdminUp3Cfg3 = 42,
    vyxDmObjTypeServiceCfg = 43,
    vyxDmObjTypeAlarmCfg = 44,
    vyxDmObjTypeHoldCfg = 45,
    vyxDmObjTypeRuleCfg = 46,
    vyxDmObjTypeRuleSetCfg = 47,
    vyxDmObjTypeXActionCfg = 48,
    vyxDmObjTypeActionSetCfg = 49,
    vyxDmObjTypeJobCfg = 50,
    vyxDmObjTypePublishCfg = 51,
    vyxDmObjTypePublishRequest = 52,
    vyxDmObjTypeReplCfg = 53,
    vyxDmObjTypePropMod2 = 54,
    vyxDmObjTypePropMod3 = 55,
    vyxDmObjTypeDocLifeCycle = 56,
    vyxDmObjTypeFolderLink = 57,
    vyxDmObjTypeFolderAccess = 58,
    vyxDmObjTypeFolderMember = 59,
    vyxDmObjTypeDocNumberCfg = 60,
    vyxDmObjTypeAlarmRequest = 61,
    vyxDmObjTypeProcessRequest = 62,
    vyxDmObjTypeApprovalRequest = 63,
    vyxDmObjTypeHoldRequest = 64,
    vyxDmObjTypeErrorMsgCfg = 65,
    vyxDmObjTypeStatusMsgCfg = 66,
    vyxDmObjTypeTxtFltCfg = 67,
    vyxDmObjTypeTxtFltRequest = 68,
    vyxDmObjTypeAdminEnvCfg = 69,
    vyxDmObjTypeXMLImportCfg = 70,
    vyxDmObjTypeXMLMapCfg = 71,
    vyxDmObjTypeXMLExportCfg = 72,
    vyxDmObjTypeDocProfile = 73,
    vyxDmObjTypeSession = 74,
    vyxDmObjTypeCfgCmd = 75,
    vyxDmObjTypeDmCmd = 76,
    vyxDmObjTypeVyxSearch = 77,
    vyxDmObjTypeDocCmd = 78,
    vyxDmObjTypeFolderCmd = 79,
    vyxDmObjTypeObjectCmd = 80,
    vyxDmObjTypeErrorDisplay = 81,
    vyxDmObjTypeUnused82 = 82,
    vyxDmObjTypeUnused83 = 83,
    vyxDmObjTypeUnused84 = 84,
};

inline constexpr LONG vyxDmObjTypeFirst = vyxDmObjTypeLibCfg;
inline constexpr LONG vyxDmObjTypeLast = vyxDmObjTypeUnused84;

// Library types: the repository behind a library.
enum vyxLibType : LONG {
    vyxLibTypeNone = 0,
    vyxLibTypeVelcorDoc = 1,     // document library of the groupware server
    vyxLibTypeBrixomDS = 2,      // Brixom repository
    vyxLibTypeHoldfastMgr = 3,   // Holdfast repository
};

// Bits of the header's flags word.
inline constexpr DWORD kDmObjFlagStored = 1u << 0;     // "replicated" in the stored form
inline constexpr DWORD kDmObjFlagHasFile = 1u << 2;    // an attached file, path in achFilePath
inline constexpr DWORD kDmObjFlagFileKind = 1u << 3;   // set with kDmObjFlagHasFile by some kinds
inline constexpr DWORD kDmObjFlagBit4 = 1u << 4;       // cleared by those kinds

// The common header at offset 0 of every record (member `hdr`).
struct DmObjHeader {
    LONG objType;               // vyxDmObjType, 1 to 84
    LONG libType;               // vyxLibType of the library the object belongs to
    DWORD dwFlags;              // kDmObjFlag… bits
    char achName[65];           // object name
    char achShortId[11];        // short identifier; requests put a unique number here
    char achName2[65];          // second name, stored after the name
    BYTE pad1;
    SHORT version;              // record version, from the kind table
    char achFilePath[261];      // attached file, meaningful with kDmObjFlagHasFile
    BYTE pad2[3];
    LONG lStoreTime;            // last store, seconds since 1970 UTC
};
static_assert(sizeof(DmObjHeader) == 424);
static_assert(offsetof(DmObjHeader, libType) == 4);
static_assert(offsetof(DmObjHeader, dwFlags) == 8);
static_assert(offsetof(DmObjHeader, achName) == 12);
static_assert(offsetof(DmObjHeader, achShortId) == 77);
static_assert(offsetof(DmObjHeader, achName2) == 88);
static_assert(offsetof(DmObjHeader, version) == 154);
static_assert(offsetof(DmObjHeader, achFilePath) == 156);
static_assert(offsetof(DmObjHeader, lStoreTime) == 420);

// A record of any kind, seen through its header. The memory behind it is the
// kind's record size.
struct DmObj {
    DmObjHeader hdr;
};

// The common configuration block at offset 424 of every configuration kind
// that has a keyed text form.
struct DmObjCfgBlock {
    DWORD dwReserved;              // not carried by the keyed text
    char achReplicatedFrom[65];    // library the object was replicated from
    BYTE pad[3];
    LONG lReplicatedTime;          // seconds since 1970 UTC
};
static_assert(sizeof(DmObjCfgBlock) == 76);
static_assert(offsetof(DmObjCfgBlock, achReplicatedFrom) == 4);
static_assert(offsetof(DmObjCfgBlock, lReplicatedTime) == 72);

// A kind record seen as a DmObj: every kind record has `hdr` first.
template <class Record>
DmObj* asDmObj(Record* record)
{
    static_assert(offsetof(Record, hdr) == 0);
    return reinterpret_cast<DmObj*>(record);
}
template <class Record>
const DmObj* asDmObj(const Record* record)
{
    static_assert(offsetof(Record, hdr) == 0);
    return reinterpret_cast<const DmObj*>(record);
}

// The byte-array form of records is written and read through bounded cursors
// (the object variant); the kind table carries each kind's functions for it.
struct DmObjStreamOut;
struct DmObjStreamIn;

using DmObjInitFn = HRESULT (*)(DmObj* obj, void* argument);
using DmObjSizeFn = DWORD (*)(const DmObj* obj);
using DmObjSerializeFn = HRESULT (*)(DmObjStreamOut& out, const DmObj* obj);
using DmObjDeserializeFn = HRESULT (*)(DmObj* obj, DmObjStreamIn& in);
using DmObjFreeFn = void (*)(DmObj* obj);

// One row of the object-kind table. An empty function slot means: nothing to
// initialise beyond the header; the serialised form is the record bytes; free
// zeroes the record.
struct DmObjKind {
    LONG kind;
    SHORT version;
    LONG size;
    const char* cacheName;   // empty where the kind is not cached
    DmObjInitFn initialize;
    DmObjSizeFn serializedSize;
    DmObjSerializeFn serialize;
    DmObjDeserializeFn deserialize;
    DmObjFreeFn free;
};

// The largest record; also the element size of the mixed-kind object list.
inline constexpr LONG kDmObjLargestSize = 95000;

// The table row of a kind 1 to 84; E_FAIL (row untouched) otherwise.
QAN_EXPORT_C HRESULT vyxdmobj_ObjectKindLookup(const DmObjKind** row, LONG kind);

QAN_EXPORT_C HRESULT vyxdmobj_ObjectInitialize(DmObj* obj, LONG libType, LONG objType, void* argument);
QAN_EXPORT_C HRESULT vyxdmobj_ObjectAllocInitialize(DmObj** obj, LONG libType, LONG objType, void* argument);
QAN_EXPORT_C HRESULT vyxdmobj_ObjectAllocInitializeDebug(DmObj** obj, LONG libType, LONG objType, void* argument);
QAN_EXPORT_C void vyxdmobj_ObjectFree(DmObj* obj);
QAN_EXPORT_C void vyxdmobj_ObjectAllocFree(DmObj** obj);
QAN_EXPORT_C HRESULT vyxdmobj_ObjectGetVersion(SHORT* version, LONG objType);
QAN_EXPORT_C HRESULT vyxdmobj_ObjectGetCacheName(char* name, std::size_t size, LONG objType);

#include "core/objects/lists/typedlists.h"
