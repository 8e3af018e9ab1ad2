// server/repository/holdfast/objhf/searchrecord.h — the search record (kind
// 77) as the searches of this layer read it: the counters that every search
// shares, the parameters of the configuration and folder searches, and the
// view and criteria of the document searches.
//
// The record travels byte for byte between clients, the driver and this
// layer; the positions below are those the clients fill (the more-results
// flag at 1544, the maximum at 1556, the object kind at 1280, the search
// kind or document search flags at 1840, the parameters from 1844).
#pragma once

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/keyed/dataobj.h"
#include "core/objects/session/docid.h"

#include <cstddef>
#include <cstring>

namespace objhf {

// ---- Fields every search shares -------------------------------------------------------

struct SearchHead {
    DmObjHeader hdr;
    BYTE reserved1[76];
    LONG lSearchKind;            // 500: 1 configuration, 7 documents, 8 folders, 10 folder access, 11 members
    LONG lResultKind;            // 504: 1 full records (configuration objects); 4 rows, 21 ids (documents)
    char achKeyPattern[257];     // 508: the storage key searched for (configuration objects)
    BYTE reserved2[515];
    LONG lObjType;               // 1280: the kind searched for
    char achObjTypeName[65];     // 1284: its stored type name
    BYTE reserved3[195];
    LONG lMoreResults;           // 1544
    BYTE reserved4[8];
    DWORD dwMaxResults;          // 1556: 0 = no maximum
    DWORD dwRequested;           // 1560: documents: rows asked for
    LONG lFound;                 // 1564: set by the query
    DWORD dwProcessed;           // 1568: counted across calls
    LONG lRunningTotal;          // 1572: documents: rows over all calls
    LONG lReturned;              // 1576: entries stored by the last call
    char achResumeKey[257];      // 1580: documents: item id of the last row when more exist
    BYTE pad1[3];
    LONG lSearchMode;            // 1840: configuration search kind; documents: the search flags
};
static_assert(offsetof(SearchHead, lSearchKind) == 500);
static_assert(offsetof(SearchHead, achKeyPattern) == 508);
static_assert(offsetof(SearchHead, lObjType) == 1280);
static_assert(offsetof(SearchHead, achObjTypeName) == 1284);
static_assert(offsetof(SearchHead, lMoreResults) == 1544);
static_assert(offsetof(SearchHead, dwMaxResults) == 1556);
static_assert(offsetof(SearchHead, dwRequested) == 1560);
static_assert(offsetof(SearchHead, lFound) == 1564);
static_assert(offsetof(SearchHead, dwProcessed) == 1568);
static_assert(offsetof(SearchHead, lRunningTotal) == 1572);
static_assert(offsetof(SearchHead, lReturned) == 1576);
static_assert(offsetof(SearchHead, achResumeKey) == 1580);
static_assert(offsetof(SearchHead, lSearchMode) == 1840);
static_assert(sizeof(SearchHead) == 1844);

inline constexpr std::size_t kSearchParameters = 1844;
inline constexpr std::size_t kSearchRecordSize = sizeof(VyxSearch);

inline SearchHead* searchHead(DmObj* search) { return reinterpret_cast<SearchHead*>(search); }
// The parameter block of a search, seen as T.
template <class T>
T* searchParameters(DmObj* search)
{
    static_assert(kSearchParameters + sizeof(T) <= kSearchRecordSize);
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(search) + kSearchParameters);
}

// The stored type name of the searched kind, filled in when the caller left it empty.
inline void fillTypeName(SearchHead* head)
{
    if (!head->achObjTypeName[0]) {
        char name[kDataObjNameSize] = {};
        vyxdataobj_DmObjTypeStringFromDmObjType(name, head->lObjType);
        std::memcpy(head->achObjTypeName, name, sizeof head->achObjTypeName - 1);
    }
}

// Search kinds (500).
inline constexpr LONG kSearchKindConfiguration = 1;
inline constexpr LONG kSearchKindDocuments = 7;
inline constexpr LONG kSearchKindFolders = 8;
inline constexpr LONG kSearchKindFolderAccess = 10;
inline constexpr LONG kSearchKindFolderMembers = 11;
// The folder search mode: the low three bits of the configuration search kind.
inline constexpr LONG kFolderSearchModeMask = 0x7;

// ---- Configuration searches (parameters from 1844) ------------------------------------------

// Print, rendition, notification, publish, text filter and work-in-progress
// requests; the alarm, approval, process and hold searches share its head.
struct RequestSearchParams {
    LONG lState;                 // state selector
    LONG lStatus;
    char achKeyText[65];
    BYTE pad1[3];
    LONG lSortByKey;             // 76
    LONG lSortByCreation;
    LONG lSortByStatus;
    LONG lDueTimeOn;             // 88: 1 = only requests due by the due time
    LONG lDueTime;               // seconds since 1970, 0 = now
};
static_assert(offsetof(RequestSearchParams, lSortByKey) == 76);
static_assert(offsetof(RequestSearchParams, lDueTimeOn) == 88);

struct AlarmSearchParams {
    LONG lState;
    LONG lStatus;
    char achKeyText[65];
    BYTE pad1[3];
    LONG lNumber5;               // 76: the value for VYXNumber5
    LONG lText5;                 // the values for VYXText5 and VYXText6
    LONG lText6;
    char achText7[65];           // 88: the value for VYXText7
    BYTE pad2[3];
    LONG lSortByKey;             // 156
    LONG lSortByCreation;
    LONG lSortByStatus;
};
static_assert(offsetof(AlarmSearchParams, achText7) == 88);
static_assert(offsetof(AlarmSearchParams, lSortByKey) == 156);

struct ApprovalSearchParams {
    LONG lState;
    LONG lStatus;
    LONG lText1;                 // the value for VYXText1
    char achText2[65];           // 12: the value for VYXText2
    BYTE pad1[3];
    LONG lNumber5;               // 80: the value for VYXNumber5
    LONG lPatternNumber;
    char achPatternText[257];    // 88
    char achPatternSuffix[65];   // 345
    BYTE pad2[2];
    LONG lSortByKey;             // 412
    LONG lSortByCreation;
    LONG lSortByStatus;
};
static_assert(offsetof(ApprovalSearchParams, lNumber5) == 80);
static_assert(offsetof(ApprovalSearchParams, achPatternSuffix) == 345);
static_assert(offsetof(ApprovalSearchParams, lSortByKey) == 412);

// The hold search keeps the request head's status word unused.
struct HoldSearchParams {
    LONG lState;
    LONG lUnused;
    char achKeyText[65];
    BYTE pad1[3];
    DocId document;              // 76
    LONG lOwnerType;             // 716
    char achOwnerName[257];      // 720
    BYTE pad2[3];
    LONG lSortByKey;             // 980 (not read)
    LONG lSortByCreation;        // 984
    LONG lSortByStatus;          // 988 (not read)
};
static_assert(offsetof(HoldSearchParams, document) == 76);
static_assert(offsetof(HoldSearchParams, lOwnerType) == 716);
static_assert(offsetof(HoldSearchParams, lSortByCreation) == 984);

struct PublishCfgSearchParams {
    DWORD dwMask;                // bits 0 to 4 choose criteria; cleared as they are added
    DWORD dwPacked;              // four 4-bit values
    LONG lTime;                  // 0 = now
    LONG lSortByName;
    LONG lSortByCreation;
    LONG lSortByStatus;
};

struct CfgObjectSearchParams {
    LONG lSortByName;
    LONG lIncludeUnnamed;        // objects without a second name
    LONG lIncludeMatching;       // objects whose second name is achName2
    LONG lIncludeAll;
    char achName2[65];
};

// The path of a configuration link search: common headers along the link.
struct CfgLinkSearchParams {
    LONG lNodeCount;
    DmObjHeader aNodes[kCfgLinkMaxNodes];
    LONG lMode;
    LONG lSortFlag;
};

// ---- Folder searches (parameters from 1844) ------------------------------------------------

inline constexpr LONG kFolderPathMaxNodes = 15;
struct FolderSearchParams {
    LONG lPathLength;
    FolderId aPath[kFolderPathMaxNodes];   // 1848
    LONG lTime;                            // 9168: seconds since 1970
};
static_assert(kSearchParameters + offsetof(FolderSearchParams, lTime) == 9168);

// A folder id as it travels at 1840 puts its local id at 1848: the folder
// name of the access search.
struct FolderAccessSearchParams {
    LONG lSortFlag;
    char achFolderName[65];
};
static_assert(kSearchParameters + offsetof(FolderAccessSearchParams, achFolderName) ==
              1840 + offsetof(FolderId, achLocalId));

struct FolderMemberSearchParams {
    char achFolderName[65];
    char achItemId[65];
};

// The key of a folder id as the folder search fills it (up to 256
// characters, after the short id).
inline constexpr std::size_t kFolderIdKey = offsetof(FolderId, achLocalId) + sizeof(FolderId::achLocalId);
inline constexpr std::size_t kFolderIdKeySize = 257;
static_assert(kFolderIdKey + kFolderIdKeySize <= offsetof(FolderId, lLibType));
inline char* folderIdKey(FolderId* folder) { return reinterpret_cast<char*>(folder) + kFolderIdKey; }

// A folder access entry of a result list: the access entry's first number,
// library type, name and second number.
struct FolderAccessEntry {
    LONG lFirst;
    LONG lLibType;
    BYTE reserved1[4];
    char achName[65];
    BYTE reserved2[347];
    LONG lSecond;
};
static_assert(sizeof(FolderAccessEntry) == 428);
static_assert(offsetof(FolderAccessEntry, lSecond) == sizeof(DmObjHeader));
static_assert(offsetof(FolderAccessEntry, achName) == offsetof(DmObjHeader, achName));


// ---- Document searches ------------------------------------------------------------------------

// Search flags of a document search (1840).
inline constexpr LONG kDocSearchTypeMask = 0x7;          // 0 folder contents, 1 criteria, 2 nothing
inline constexpr LONG kDocSearchFolder = 0;
inline constexpr LONG kDocSearchCriteria = 1;
inline constexpr LONG kDocSearchNothing = 2;
inline constexpr LONG kDocSearchAllVersions = 1 << 3;
inline constexpr LONG kDocSearchExcludeExtensions = 1 << 4;
// Search options (9420).
inline constexpr DWORD kDocSearchAllItemTypes = 1u << 0;
inline constexpr DWORD kDocSearchCaseInsensitive = 1u << 1;
inline constexpr DWORD kDocSearchRawQuery = 1u << 2;

inline constexpr int kViewMaxFields = 40;
inline constexpr int kViewMaxSortFields = 5;
inline constexpr std::size_t kViewDisplayPropsSize = 3336;

struct ViewSortField {
    char achName[65];
    BYTE pad[3];
    LONG lDescending;
};
static_assert(sizeof(ViewSortField) == 72);

// The view definition of a document search (1844), also the argument area of
// the view command: the search documents view the clients build, whose
// offsets are fixed because it travels inside search and command records.
struct DocViewDef {
    char achName1Prop[65];       // first name property
    char achName2Prop[65];       // second name property
    char achStateProp[65];
    char achFlagProp[65];
    char achViewName[65];        // 260
    BYTE pad1[3];
    BYTE settings[16];           // 328: the view configuration's column width and result limits
    LONG lUseVersion;            // 344: rows of an id list in the version the id names
    LONG lFieldCount;            // 348: at most kViewMaxFields
    char aachFields[kViewMaxFields][65];   // 352
    BYTE displayProps[kViewDisplayPropsSize];   // 2952: begins with the column count
    LONG lSortCount;             // 6288: at most kViewMaxSortFields
    ViewSortField aSort[kViewMaxSortFields];   // 6292
    LONG lFieldTextSize;         // 6652: text space of one row's view columns
};
static_assert(sizeof(DocViewDef) == kViewSettingsSize);
static_assert(offsetof(DocViewDef, achViewName) == kVyxSearchViewName - 1844);
static_assert(offsetof(DocViewDef, lFieldCount) == 348);
static_assert(offsetof(DocViewDef, displayProps) == 2952);
static_assert(offsetof(DocViewDef, lSortCount) == 6288);
static_assert(offsetof(DocViewDef, lFieldTextSize) == 6652);

// A document search from its flags word on.
struct DocSearchArea {
    LONG lFlags;                 // 1840: kDocSearch…
    DocViewDef view;             // 1844
    char achExtensions[264];     // 8500: extensions with their dots, separated by ';'
    utlVyxList criteria;         // 8764: VyxCriteria; a folder search keeps a folder id here
    utlVyxList contents;         // 8772
    BYTE reserved[640];
    DWORD dwOptions;             // 9420: kDocSearch… options
    char aachItemTypes[kLibCriteriaItemTypes][kLibCriteriaItemTypeSize];   // 9424
    BYTE pad1[11];
    char achRawQuery[kLibCriteriaQueryStringSize];   // 9755
};
static_assert(1840 + offsetof(DocSearchArea, criteria) == offsetof(VyxSearch, criteria));
static_assert(1840 + offsetof(DocSearchArea, dwOptions) == offsetof(VyxSearch, dwLibCriteriaFlags));
static_assert(1840 + offsetof(DocSearchArea, achRawQuery) == kVyxSearchQueryString);
static_assert(1840 + sizeof(DocSearchArea) <= sizeof(VyxSearch));

inline DocSearchArea* docSearchArea(DmObj* search)
{
    return reinterpret_cast<DocSearchArea*>(reinterpret_cast<BYTE*>(search) + offsetof(SearchHead, lSearchMode));
}
inline FolderId* docSearchFolder(DmObj* search)
{
    return reinterpret_cast<FolderId*>(&docSearchArea(search)->criteria);
}

}  // namespace objhf
