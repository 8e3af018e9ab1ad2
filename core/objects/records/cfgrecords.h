// core/objects/records/cfgrecords.h — records of the library, cache, link, folder
// entry, class, state, notification, property-modification, action and search
// configuration kinds.
//
// These records are stored field by field in the repositories (keyed text),
// cached and sent byte for byte, so every offset is fixed. Fields whose use
// is not known here are kept as reserved bytes so that the offsets of the
// fields after them stay right.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/session/docid.h"
#include "core/objects/records/entryrecords.h"
#include "core/objects/records/records.h"

#include <cstddef>
#include <cstdint>

// ---- Library configuration (kind 1) ------------------------------------------

// Names of the profile properties with a fixed meaning in the library.
struct LibCfgProperties {
    char achClass[33];              // the document's class
    char achState[33];              // the document's state
    char achCompoundRelation[33];   // the compound-document relation
    char achRecordIndicator[33];    // records-management indicator
};
static_assert(sizeof(LibCfgProperties) == 132);

// Bits of LibCfg::dwLoginFlags.
inline constexpr DWORD kLibCfgLoginSecurity = 1u << 0;
inline constexpr DWORD kLibCfgInactivityRelogin = 1u << 1;
inline constexpr DWORD kLibCfgSessionLog = 1u << 3;

struct LibCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;                // not carried by the keyed text of this kind
    DWORD dwLibOptions;               // bits 0-1 and 2-3: two library options
    DWORD dwItemOptions;              // bit 0: user access lists allowed on items
    LibCfgProperties properties;
    BYTE reserved1[4];
    DWORD dwAdminLoginOptions;        // bit 0: the server may use the administrator log-in
    char achAdminUserId[64];
    char achAdminPassword[145];       // encrypted, hex text
    BYTE pad1[3];
    DWORD dwLoginFlags;               // kLibCfg… bits; bit 2 and bits 4-6 more options
    LONG lFailedLoginLimit;
    LONG lLockMinutes;
    LONG lInactivityMinutes;
    LONG lLoginValue4;                // a fourth login setting
    DWORD dwRecordsFlags;             // bit 0: records settings read
    char achRecordsServletUrl[261];
    char achRecordsText2[261];
    char achRecordsText3[261];
    char achRecordsAuthKey[2049];     // filled from the repository, not from keyed text
};
static_assert(sizeof(LibCfg) == 3716);
static_assert(offsetof(LibCfg, dwLibOptions) == 500);
static_assert(offsetof(LibCfg, dwItemOptions) == 504);
static_assert(offsetof(LibCfg, properties.achClass) == 508);
static_assert(offsetof(LibCfg, properties.achState) == 541);
static_assert(offsetof(LibCfg, properties.achCompoundRelation) == 574);
static_assert(offsetof(LibCfg, properties.achRecordIndicator) == 607);
static_assert(offsetof(LibCfg, dwAdminLoginOptions) == 644);
static_assert(offsetof(LibCfg, achAdminUserId) == 648);
static_assert(offsetof(LibCfg, achAdminPassword) == 712);
static_assert(offsetof(LibCfg, dwLoginFlags) == 860);
static_assert(offsetof(LibCfg, lFailedLoginLimit) == 864);
static_assert(offsetof(LibCfg, lLockMinutes) == 868);
static_assert(offsetof(LibCfg, lInactivityMinutes) == 872);
static_assert(offsetof(LibCfg, lLoginValue4) == 876);
static_assert(offsetof(LibCfg, dwRecordsFlags) == 880);
static_assert(offsetof(LibCfg, achRecordsServletUrl) == 884);
static_assert(offsetof(LibCfg, achRecordsText2) == 1145);
static_assert(offsetof(LibCfg, achRecordsText3) == 1406);
static_assert(offsetof(LibCfg, achRecordsAuthKey) == 1667);

// ---- Cache configuration (kind 32) --------------------------------------------

// How a client keeps a cached copy fresh.
struct ClientCheck {
    LONG lDropAfterRead;   // non-zero: delete the local copy after reading it
    LONG mode;             // 0 never, 1 every read, 2 new session, 3 interval, 4 schedule
    DWORD dwParameter;     // mode 3: seconds; mode 4: schedule word; mode 2: session id
};
static_assert(sizeof(ClientCheck) == 12);
static_assert(offsetof(ClientCheck, mode) == 4);
static_assert(offsetof(ClientCheck, dwParameter) == 8);

inline constexpr LONG kClientCheckInterval = 3;
inline constexpr LONG kClientCheckSchedule = 4;
// The schedule word of mode 4.
inline constexpr DWORD kScheduleFieldPeriod = 0x3;           // bits 0-1: daily, weekly, monthly, every check
inline constexpr DWORD kScheduleFieldDay = 0x1Fu << 2;       // bits 2-6: day of the week or month

// The cache purge settings, also stored on their own as the purge file.
struct CachePurgeCfg {
    LONG lGeneration;        // a client holding another generation purges at once
    LONG lLastPurgeTime;     // seconds since 1970 UTC
    ClientCheck schedule;    // when the next purge is due
};
static_assert(sizeof(CachePurgeCfg) == 20);

// One row of the cache schedule.
struct CacheScheduleEntry {
    LONG lIndex;             // the entry's own index, 0 to 29
    LONG lEnabled;           // not carried by the keyed text
    LONG lValue8;
    LONG lValue12;
    ClientCheck check;
    LONG lValue28;
    LONG lValue32;
    LONG lValue36;
};
static_assert(sizeof(CacheScheduleEntry) == 40);
static_assert(offsetof(CacheScheduleEntry, lValue8) == 8);
static_assert(offsetof(CacheScheduleEntry, check) == 16);
static_assert(offsetof(CacheScheduleEntry, lValue28) == 28);
static_assert(offsetof(CacheScheduleEntry, lValue36) == 36);

inline constexpr int kCacheScheduleCount = 30;

struct CacheCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    char achDescription[257];                   // lines
    BYTE pad1[3];
    CachePurgeCfg purge;
    BYTE reserved1[4];
    CacheScheduleEntry aSchedule[kCacheScheduleCount];
};
static_assert(sizeof(CacheCfg) == 1984);
static_assert(offsetof(CacheCfg, achDescription) == 500);
static_assert(offsetof(CacheCfg, purge.lGeneration) == 760);
static_assert(offsetof(CacheCfg, purge.lLastPurgeTime) == 764);
static_assert(offsetof(CacheCfg, purge.schedule) == 768);
static_assert(offsetof(CacheCfg, purge.schedule.mode) == 772);
static_assert(offsetof(CacheCfg, purge.schedule.dwParameter) == 776);
static_assert(offsetof(CacheCfg, aSchedule) == 784);

// The schedule's rules, which its editor and the cache manager share. Of a
// row: lEnabled 1 rebuilds on schedule; lValue8 the count of units between
// rebuilds (kCacheNoSchedule: none); lValue12 the unit (1 seconds, 2 minutes,
// 3 hours, 4 days, 5 weeks, 6 months of 30 days); lValue28 the last build
// (kCacheRebuildNow: rebuild at the next pass, 0: never built).
inline constexpr LONG kCacheRebuildNow = -1;
inline constexpr LONG kCacheNoSchedule = -100;
inline constexpr std::int64_t kCacheUnitSeconds[] = {1, 1, 60, 3600, 86400, 604800, 2592000};
inline constexpr int kCacheUnitCount = 6;

// Seconds of one unit; any other unit counts as seconds.
inline std::int64_t cacheUnitSeconds(LONG unit)
{
    return unit >= 1 && unit <= kCacheUnitCount ? kCacheUnitSeconds[unit] : 1;
}

// Whether the cache manager rebuilds the row's cache at a pass at now.
inline bool cacheRebuildDue(const CacheScheduleEntry& item, std::int64_t now)
{
    if (item.lValue28 == kCacheRebuildNow)
        return true;
    if (item.lValue8 == kCacheNoSchedule || item.lValue8 == 0)
        return false;
    if (item.lValue28 <= 0)
        return true;
    if (item.lEnabled == 0)
        return false;
    const auto interval =
        static_cast<std::uint32_t>(static_cast<std::int64_t>(item.lValue8) * cacheUnitSeconds(item.lValue12));
    return now - item.lValue28 >= static_cast<std::int64_t>(interval);
}

// ---- Configuration link (kind 3) ---------------------------------------------

inline constexpr int kCfgLinkMaxNodes = 5;

struct CfgLink {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    LONG lNumber;
    char achText[257];
    BYTE pad1[3];
    LONG lNodeCount;                        // at most kCfgLinkMaxNodes
    DmObjHeader aNodes[kCfgLinkMaxNodes];   // parents from the top down, then the linked object
};
static_assert(sizeof(CfgLink) == 2888);
static_assert(offsetof(CfgLink, lNumber) == 500);
static_assert(offsetof(CfgLink, achText) == 504);
static_assert(offsetof(CfgLink, lNodeCount) == 764);
static_assert(offsetof(CfgLink, aNodes) == 768);

// ---- Compound-document link (kind 4) ------------------------------------------

struct CpDoc {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    DWORD dwFlags;                  // bits 0-7: own download folders and command options
    DWORD dwAllowedCommands;        // bits 0-8: the commands the link allows
    BYTE reserved1[356];
    LONG lTick;                     // tick count of a link that is keyed by it
    char achTickText[257];          // lines
    BYTE reserved2[7];
    char achRelationType[257];
    char achLinkProperty[1791];     // a link property name and value
    DocId parent;
    DocId child;
    LONG lCommandId;
    LONG lRelationFromFlag;         // 1: keyed by the tick count; relation filters answer from flag bit 6
    LONG lSequence;                 // among siblings, 1-based
    LONG lInitMark;
    char achFolder11[261];          // own download folder for commands 11 and 12
    char achFolder13[261];          // for commands 13 and 14
    char achFolder42[261];          // for command 42
    BYTE reserved3[1];
    BYTE processText[624];
    LONG lOperation;
    LONG lCleared;
    BYTE reserved4[8];
    utlVyxList children;            // CpDoc nodes
};
static_assert(sizeof(CpDoc) == 5908);
static_assert(offsetof(CpDoc, dwFlags) == 500);
static_assert(offsetof(CpDoc, dwAllowedCommands) == 504);
static_assert(offsetof(CpDoc, lTick) == 864);
static_assert(offsetof(CpDoc, achTickText) == 868);
static_assert(offsetof(CpDoc, achRelationType) == 1132);
static_assert(offsetof(CpDoc, achLinkProperty) == 1389);
static_assert(offsetof(CpDoc, parent) == 3180);
static_assert(offsetof(CpDoc, child) == 3820);
static_assert(offsetof(CpDoc, lCommandId) == 4460);
static_assert(offsetof(CpDoc, lRelationFromFlag) == 4464);
static_assert(offsetof(CpDoc, lSequence) == 4468);
static_assert(offsetof(CpDoc, lInitMark) == 4472);
static_assert(offsetof(CpDoc, achFolder11) == 4476);
static_assert(offsetof(CpDoc, achFolder13) == 4737);
static_assert(offsetof(CpDoc, achFolder42) == 4998);
static_assert(offsetof(CpDoc, processText) == 5260);
static_assert(offsetof(CpDoc, lOperation) == 5884);
// Fields of a node kept in its byte areas, by offset.
inline constexpr std::size_t kCpDocLocalPath = 5260;     // char[261], the node's full local path
inline constexpr std::size_t kCpDocFileName = 5521;      // char[261], the node's file name
inline constexpr std::size_t kCpDocCheckedOut = 5896;    // LONG, 1: checked out with the command
static_assert(offsetof(CpDoc, lCleared) == 5888);
static_assert(offsetof(CpDoc, children) == 5900);

// ---- Folder entries (kinds 57, 58, 59) -------------------------------------------

inline constexpr int kFolderLinkMaxNodes = 15;

struct FolderLink {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    char achText[65];
    BYTE pad1[3];
    LONG lNodeCount;                        // at most kFolderLinkMaxNodes
    FolderId aNodes[kFolderLinkMaxNodes];   // parents from the top down, then the linked folder
};
static_assert(sizeof(FolderLink) == 7892);
static_assert(offsetof(FolderLink, achText) == 500);
static_assert(offsetof(FolderLink, lNodeCount) == 568);
static_assert(offsetof(FolderLink, aNodes) == 572);
static_assert(offsetof(FolderLink, aNodes[0].achLocalId) == 580);

struct FolderAccess {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    FolderId folder;
    LONG lNumber;
    BYTE reserved1[8];
    char achName[65];
    BYTE reserved2[347];
    LONG lValue;
};
static_assert(sizeof(FolderAccess) == 1416);
static_assert(offsetof(FolderAccess, folder.achLocalId) == 508);
static_assert(offsetof(FolderAccess, lNumber) == 988);
static_assert(offsetof(FolderAccess, achName) == 1000);
static_assert(offsetof(FolderAccess, lValue) == 1412);

struct FolderMember {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    DocId member;
    FolderId folder;   // its repository type is the member's library type
};
static_assert(sizeof(FolderMember) == 1628);
static_assert(offsetof(FolderMember, member) == 500);
static_assert(offsetof(FolderMember, folder.achLocalId) == 1148);
static_assert(offsetof(FolderMember, folder.lLibType) == 1484);

// ---- Class configuration (kind 9) -------------------------------------------------

// A key property of a class.
struct ClassKeyProperty {
    DWORD dwFlags;   // bit 0, bit 1 the revision property
    char achName[33];
    BYTE pad1[3];
};
static_assert(sizeof(ClassKeyProperty) == 40);

// One row of the class's mode-1 table.
struct ClassMapEntry {
    char achText1[257];
    char achText2[257];
    BYTE pad1[2];
    LONG lValue1;   // negative: the row is unused
    LONG lValue2;
    LONG lValue3;
    LONG lValue4;
};
static_assert(sizeof(ClassMapEntry) == 532);
static_assert(offsetof(ClassMapEntry, lValue1) == 516);

inline constexpr int kClassKeyPropertyCount = 6;
inline constexpr int kClassMapCount = 10;
inline constexpr int kClassValueCount = 11;

struct ClassCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    DWORD dwOptions;                                         // bit 0
    ClassKeyProperty aKeyProperties[kClassKeyPropertyCount];
    char achText744[257];
    BYTE pad1[3];
    DWORD dwMajorRevision;                                   // bits 0-3, 4-8, 9
    char achText1008[65];
    char achText1073[257];
    char achText1330[10];
    DWORD dwMinorRevision;                                   // bits 0-3, 4-8, 9
    char achText1344[65];
    BYTE pad2[3];
    union {
        struct {                                             // library type 1
            DWORD dwFlags;                                   // bit 0
            FolderId folder;
            char achText1904[261];
            char achText2165[257];
        } velcor;
        char achHoldfast[256];                               // library type 3
    } lib;
    DWORD dwLifeCycle;                                       // bits 0 to 17
    DWORD dwMode;                                            // bits 0-2 the mode, 3-9, 10, 11
    char achName2432[65];
    char aachNames2497[3][65];
    char achText2692[65];
    char achText2757[65];
    BYTE pad4[2];
    LONG lValue2824;
    LONG lValue2828;
    char achText2832[65];
    BYTE pad5[3];
    LONG alValues[kClassValueCount];
    LONG lValue2944;
    LONG lMapMode;                                           // 1: the table; 2: the two texts
    union {
        ClassMapEntry aMap[kClassMapCount];
        struct {
            char achText1[65];
            char achText2[65];
        } texts;
    } map;
    char achDescription[257];                                // lines
    char achText8529[65];
    BYTE pad6[2];
};
static_assert(sizeof(ClassCfg) == 8596);
static_assert(offsetof(ClassCfg, dwOptions) == 500);
static_assert(offsetof(ClassCfg, aKeyProperties) == 504);
static_assert(offsetof(ClassCfg, achText744) == 744);
static_assert(offsetof(ClassCfg, dwMajorRevision) == 1004);
static_assert(offsetof(ClassCfg, achText1008) == 1008);
static_assert(offsetof(ClassCfg, achText1073) == 1073);
static_assert(offsetof(ClassCfg, achText1330) == 1330);
static_assert(offsetof(ClassCfg, dwMinorRevision) == 1340);
static_assert(offsetof(ClassCfg, achText1344) == 1344);
static_assert(offsetof(ClassCfg, lib.velcor.dwFlags) == 1412);
static_assert(offsetof(ClassCfg, lib.velcor.folder) == 1416);
static_assert(offsetof(ClassCfg, lib.velcor.folder.lLibType) == 1760);
static_assert(offsetof(ClassCfg, lib.velcor.achText1904) == 1904);
static_assert(offsetof(ClassCfg, lib.velcor.achText2165) == 2165);
static_assert(offsetof(ClassCfg, lib.achHoldfast) == 1412);
static_assert(offsetof(ClassCfg, dwLifeCycle) == 2424);
static_assert(offsetof(ClassCfg, dwMode) == 2428);
static_assert(offsetof(ClassCfg, achName2432) == 2432);
static_assert(offsetof(ClassCfg, aachNames2497) == 2497);
static_assert(offsetof(ClassCfg, achText2692) == 2692);
static_assert(offsetof(ClassCfg, achText2757) == 2757);
static_assert(offsetof(ClassCfg, lValue2824) == 2824);
static_assert(offsetof(ClassCfg, lValue2828) == 2828);
static_assert(offsetof(ClassCfg, achText2832) == 2832);
static_assert(offsetof(ClassCfg, alValues) == 2900);
static_assert(offsetof(ClassCfg, lValue2944) == 2944);
static_assert(offsetof(ClassCfg, lMapMode) == 2948);
static_assert(offsetof(ClassCfg, map.aMap) == 2952);
static_assert(offsetof(ClassCfg, map.texts.achText2) == 3017);
static_assert(offsetof(ClassCfg, achDescription) == 8272);
static_assert(offsetof(ClassCfg, achText8529) == 8529);

// ---- State configuration (kind 10) ---------------------------------------------

struct StateCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    DWORD dwLibFlags;                         // meaning by library type
    LONG lValue504;                           // library type 1
    char achText508[65];                      // library type 1
    BYTE pad1[3];
    char aachNames576[3][65];
    char aachNames771[3][65];
    BYTE pad2[2];
    DWORD dwFlags968;                         // bits 0-2: kStateStarts...
    StepEntry aSteps[kStepEntryCount];
    DWORD dwFlags3692;                        // bits 0-12
    DWORD dwFlags3696;                        // bits 0-16
    char achText3700[33];
    char achText3733[33];
    char achText3766[33];
    BYTE pad3[1];
    DWORD dwFlags3800;                        // bits 0-2
    char achStateName[65];                    // the object's name when empty
    char achDescription[257];                 // lines
    BYTE pad4[2];
    GroupEntry aGroups[kGroupEntryCount];
    char aachNames64048[3][65];
    char aachNames64243[3][65];
    BYTE pad5[2];
    LONG lValue64440;                         // library type 3, as are the fields to the end
    char achText64444[257];
    char achText64701[257];
    BYTE pad6[2];
    LONG lValue64960;
    LONG lValue64964;
    LONG lValue64968;
    BYTE reserved1[4];
};
static_assert(sizeof(StateCfg) == 64976);
static_assert(offsetof(StateCfg, dwLibFlags) == 500);
static_assert(offsetof(StateCfg, lValue504) == 504);
static_assert(offsetof(StateCfg, achText508) == 508);
static_assert(offsetof(StateCfg, aachNames576) == 576);
static_assert(offsetof(StateCfg, aachNames771) == 771);
static_assert(offsetof(StateCfg, dwFlags968) == 968);
static_assert(offsetof(StateCfg, aSteps) == 972);
static_assert(offsetof(StateCfg, dwFlags3692) == 3692);
static_assert(offsetof(StateCfg, dwFlags3696) == 3696);
static_assert(offsetof(StateCfg, achText3700) == 3700);
static_assert(offsetof(StateCfg, achText3733) == 3733);
static_assert(offsetof(StateCfg, achText3766) == 3766);
static_assert(offsetof(StateCfg, dwFlags3800) == 3800);
static_assert(offsetof(StateCfg, achStateName) == 3804);
static_assert(offsetof(StateCfg, achDescription) == 3869);
static_assert(offsetof(StateCfg, aGroups) == 4128);
static_assert(offsetof(StateCfg, aachNames64048) == 64048);
static_assert(offsetof(StateCfg, aachNames64243) == 64243);
static_assert(offsetof(StateCfg, lValue64440) == 64440);
static_assert(offsetof(StateCfg, achText64444) == 64444);
static_assert(offsetof(StateCfg, achText64701) == 64701);
static_assert(offsetof(StateCfg, lValue64960) == 64960);
static_assert(offsetof(StateCfg, lValue64964) == 64964);
static_assert(offsetof(StateCfg, lValue64968) == 64968);
// The state's start flags (dwFlags968): a new document may start in it, and
// a revision may.
inline constexpr DWORD kStateStartsNewDocuments = 1u << 0;
inline constexpr DWORD kStateStartsRevisions = 1u << 1;

// ---- Notification configuration (kind 11) ---------------------------------------

struct NotifyRecipient {
    DWORD dwFlags;   // bits 0-3 and 4-7
    char achName[65];
    BYTE pad1[3];
};
static_assert(sizeof(NotifyRecipient) == 72);

inline constexpr int kNotifyRecipientCount = 25;
// Bits 2-4 of NotifyCfg::dwFlags: the notification mode.
inline constexpr DWORD kNotifyModeMask = 0x7u << 2;

struct NotifyCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    DWORD dwFlags;                            // bits 0-1, bits 2-4 the mode
    char achDescription[257];                 // lines
    char aachNames761[3][65];
    char aachNames956[3][65];
    BYTE pad1[1];
    DWORD dwFlags1152;                        // bits 0-3
    DWORD dwFlags1156;                        // bits 0-2, 3, 4-7, 8-10
    LONG alValues[5];
    NotifyRecipient aRecipients[kNotifyRecipientCount];
    DWORD dwMessageFlags;                     // bits 0-3, 4-6, 7-8, 9
    char achSubject[257];                     // lines
    char achMessage[513];                     // lines
    BYTE pad2[2];
    char achText3756[261];
    BYTE pad3[3];
};
static_assert(sizeof(NotifyCfg) == 4020);
static_assert(offsetof(NotifyCfg, achDescription) == 504);
static_assert(offsetof(NotifyCfg, aachNames761) == 761);
static_assert(offsetof(NotifyCfg, aachNames956) == 956);
static_assert(offsetof(NotifyCfg, dwFlags1152) == 1152);
static_assert(offsetof(NotifyCfg, dwFlags1156) == 1156);
static_assert(offsetof(NotifyCfg, alValues) == 1160);
static_assert(offsetof(NotifyCfg, aRecipients) == 1180);
static_assert(offsetof(NotifyCfg, dwMessageFlags) == 2980);
static_assert(offsetof(NotifyCfg, achSubject) == 2984);
static_assert(offsetof(NotifyCfg, achMessage) == 3241);
static_assert(offsetof(NotifyCfg, achText3756) == 3756);

// ---- Property-modification configuration (kinds 12, 54, 55) -----------------------

struct PropModEntry {
    char achName[33];
    char achText33[257];
    char achText290[261];
    BYTE pad1[1];
    DWORD dwFlags;   // bits 0-3 the entry type, bits 4-7 a value of type 1
    LONG lValue556;
    LONG lValue560;
    LONG lValue564;
    LONG lValue568;
};
static_assert(sizeof(PropModEntry) == 572);
static_assert(offsetof(PropModEntry, achText33) == 33);
static_assert(offsetof(PropModEntry, achText290) == 290);
static_assert(offsetof(PropModEntry, dwFlags) == 552);
static_assert(offsetof(PropModEntry, lValue556) == 556);

inline constexpr int kPropModEntryCount = 5;
// Bits 2-5 of PropModCfg::dwFlags: the modification mode.
inline constexpr DWORD kPropModModeMask = 0xFu << 2;

struct PropModCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    DWORD dwFlags;                 // bits 0-1, bits 2-5 the mode
    char achDescription[257];      // lines
    char achText761[257];
    char achText1018[257];
    BYTE pad1[1];
    LONG lValue1276;
    PropModEntry aEntries[kPropModEntryCount];
};
static_assert(sizeof(PropModCfg) == 4140);
static_assert(offsetof(PropModCfg, achDescription) == 504);
static_assert(offsetof(PropModCfg, achText761) == 761);
static_assert(offsetof(PropModCfg, achText1018) == 1018);
static_assert(offsetof(PropModCfg, lValue1276) == 1276);
static_assert(offsetof(PropModCfg, aEntries) == 1280);

// ---- Action configuration (kind 13) ------------------------------------------------

inline constexpr int kFormHeaderFieldCount = 30;
inline constexpr int kFormBodyFieldCount = 80;

// The profile form of an action.
struct FormDef {
    char achTitle[33];
    char achOkCaption[33];
    char achCancelCaption[33];
    BYTE pad1[1];
    LONG lWidth;
    LONG lHeight;
    DWORD dwWindowFlags;        // bit 0: resizable, with a status bar
    DWORD dwHeaderFlags;        // bit 0: a group box frames the header fields
    char achHeaderCaption[33];
    BYTE pad2[3];
    LONG lHeaderColumns;
    PropertyEntry aHeaderFields[kFormHeaderFieldCount];
    DWORD dwBodyFlags;          // bit 0: a group box frames the body fields
    char achBodyCaption[33];
    BYTE pad3[3];
    LONG lBodyColumns;
    PropertyEntry aBodyFields[kFormBodyFieldCount];
};
static_assert(sizeof(FormDef) == 45960);
static_assert(offsetof(FormDef, lWidth) == 100);
static_assert(offsetof(FormDef, dwWindowFlags) == 108);
static_assert(offsetof(FormDef, achHeaderCaption) == 116);
static_assert(offsetof(FormDef, lHeaderColumns) == 152);
static_assert(offsetof(FormDef, aHeaderFields) == 156);
static_assert(offsetof(FormDef, dwBodyFlags) == 12636);
static_assert(offsetof(FormDef, achBodyCaption) == 12640);
static_assert(offsetof(FormDef, lBodyColumns) == 12676);
static_assert(offsetof(FormDef, aBodyFields) == 12680);

// An entry of the action's value table (action types 4, 10 and 42). The
// editors and the client commands place the entries 432 bytes apart; the
// last 4 bytes of each carry nothing.
struct ActionValueEntry {
    LONG lType;   // 1 or 2; 0 ends the table
    union {
        struct {
            char achText[24];
            LONG lValue;
        } one;
        struct {
            char aachNames[20][21];
            LONG lValue;
        } two;
    } u;
    BYTE unused[4];
};
static_assert(sizeof(ActionValueEntry) == 432);
static_assert(offsetof(ActionValueEntry, unused) == 428);
static_assert(offsetof(ActionValueEntry, u.one.lValue) == 28);
static_assert(offsetof(ActionValueEntry, u.two.aachNames[19]) == 403);
static_assert(offsetof(ActionValueEntry, u.two.lValue) == 424);

inline constexpr int kActionValueCount = 10;
inline constexpr int kActionPluginGroups = 5;
// Bits 0-7 of ActionCfg::dwAction: the action type (a command id).
inline constexpr DWORD kActionTypeMask = 0xFF;

struct ActionCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    char achDescription[257];                           // lines
    BYTE pad1[3];
    DWORD dwAction;                                     // bits 0-7 type, bit 8 a form, bit 9 client form
    char aachPlugins[kActionPluginGroups][3][65];
    BYTE pad2[1];
    DWORD adwOptions[3];                                // the third by action type
    FormDef form;
    DocId clientFormDoc;
    char achClientFormText1[261];
    char achClientFormText2[65];
    BYTE pad3[2];
    DWORD dwClientFormFlags;                            // bit 0, bit 1
    ActionValueEntry aValues[kActionValueCount];       // up to the record's end
};
static_assert(sizeof(ActionCfg) == 53004);
static_assert(offsetof(ActionCfg, achDescription) == 500);
static_assert(offsetof(ActionCfg, dwAction) == 760);
static_assert(offsetof(ActionCfg, aachPlugins[1]) == 959);
static_assert(offsetof(ActionCfg, aachPlugins[4]) == 1544);
static_assert(offsetof(ActionCfg, adwOptions) == 1740);
static_assert(offsetof(ActionCfg, form) == 1752);
static_assert(offsetof(ActionCfg, form.aHeaderFields) == 1908);
static_assert(offsetof(ActionCfg, form.dwBodyFlags) == 14388);
static_assert(offsetof(ActionCfg, form.aBodyFields) == 14432);
static_assert(offsetof(ActionCfg, clientFormDoc) == 47712);
static_assert(offsetof(ActionCfg, achClientFormText1) == 48352);
static_assert(offsetof(ActionCfg, achClientFormText2) == 48613);
static_assert(offsetof(ActionCfg, dwClientFormFlags) == 48680);
static_assert(offsetof(ActionCfg, aValues) == 48684);
static_assert(offsetof(ActionCfg, aValues[1]) == 48684 + 432);
static_assert(offsetof(ActionCfg, aValues[9]) + sizeof(ActionValueEntry) == 53004);

// ---- Search configuration (kind 18) ------------------------------------------------

inline constexpr int kSearchFieldCount = 40;
inline constexpr int kSearchFolderCount = 10;
inline constexpr int kSearchItemTypeCount = 20;

struct SearchCfg {
    DmObjHeader hdr;
    DmObjCfgBlock cfg;
    DWORD dwDisplayFlags;              // bits 0-3 buttons and status bar, bits 4-7 value memory
    char achTitle[33];
    char achSearchCaption[33];
    char achCancelCaption[33];
    char achSaveCaption[33];
    char achOpenCaption[33];
    char achClearCaption[33];
    BYTE pad1[2];
    LONG lWidth;
    LONG lHeight;
    DWORD dwFormFlags;                 // bit 0 group box, bit 1 content page
    char achGroupBoxCaption[36];
    PropertyEntry aFields[kSearchFieldCount];
    LONG lColumns;
    DWORD dwLibraryFlags;              // library criteria, meaning by library type
    union {
        FolderId aFolders[kSearchFolderCount];              // library type 1
        char aachItemTypes[kSearchItemTypeCount][65];       // library type 3
    } library;
    char achDescription[257];          // lines
    BYTE pad2[3];
};
static_assert(sizeof(SearchCfg) == 22540);
static_assert(offsetof(SearchCfg, dwDisplayFlags) == 500);
static_assert(offsetof(SearchCfg, achTitle) == 504);
static_assert(offsetof(SearchCfg, achSearchCaption) == 537);
static_assert(offsetof(SearchCfg, achClearCaption) == 669);
static_assert(offsetof(SearchCfg, lWidth) == 704);
static_assert(offsetof(SearchCfg, lHeight) == 708);
static_assert(offsetof(SearchCfg, dwFormFlags) == 712);
static_assert(offsetof(SearchCfg, achGroupBoxCaption) == 716);
static_assert(offsetof(SearchCfg, aFields) == 752);
static_assert(offsetof(SearchCfg, lColumns) == 17392);
static_assert(offsetof(SearchCfg, dwLibraryFlags) == 17396);
static_assert(offsetof(SearchCfg, library) == 17400);
static_assert(offsetof(SearchCfg, achDescription) == 22280);
