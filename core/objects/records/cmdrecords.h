// core/objects/records/cmdrecords.h — the command record (kind 76), the
// document command record (kind 78), the search record (kind 77), and the
// criteria and query records that searches are described by.
//
// A command record carries attached blocks by slot. Each attached block
// belongs to the record: it is a separate zeroed block from
// vyxutil_utlMemAlloc and is released only by vyxdmobj_DmCmdAllocFree (or
// vyxdmobj_DocCmdAllocFree); freeing the record empties the blocks and keeps
// them attached.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/searchresults.h"

#include <cstddef>
#include <cstring>

inline constexpr std::size_t kCmdErrorDescSize = 860;

// ---- Criteria and queries ----------------------------------------------------

// One search condition, 732 bytes; property criteria and contents criteria alike.
struct VyxCriteria {
    LONG lOpenParens;
    char achPropertyName[257];
    char achSearchOp[65];
    char achValue[257];          // value, or the phrase of contents criteria
    BYTE pad1[5];
    LONG lCloseParens;
    char achLogical1[65];        // connector to the next condition ("and" ...)
    char achLogical2[65];
    BYTE pad2[2];
    LONG lOrder;                 // contents criteria of library type 2: 1 range, 0 exact
    LONG lDistance;              // contents criteria of library type 2: word distance
};
static_assert(sizeof(VyxCriteria) == 732);
static_assert(offsetof(VyxCriteria, achPropertyName) == 4);
static_assert(offsetof(VyxCriteria, achSearchOp) == 261);
static_assert(offsetof(VyxCriteria, achValue) == 326);
static_assert(offsetof(VyxCriteria, lCloseParens) == 588);
static_assert(offsetof(VyxCriteria, achLogical1) == 592);
static_assert(offsetof(VyxCriteria, achLogical2) == 657);
static_assert(offsetof(VyxCriteria, lOrder) == 724);
static_assert(offsetof(VyxCriteria, lDistance) == 728);

// A field list entry: a property name to return.
struct VyxQueryField {
    char achName[65];
};
static_assert(sizeof(VyxQueryField) == 65);

// A sort field list entry.
struct VyxQuerySortField {
    LONG lSortOrder;
    char achName[65];
    BYTE pad[3];
};
static_assert(sizeof(VyxQuerySortField) == 72);

// A query, 192 bytes. The settings after the lists belong to the repository
// layers that build queries.
struct VyxQuery {
    utlVyxList criteria;         // VyxCriteria
    utlVyxList criteria2;        // VyxCriteria
    utlVyxList fields;           // VyxQueryField
    utlVyxList sortFields;       // VyxQuerySortField
    BYTE settings[160];
};
static_assert(sizeof(VyxQuery) == 192);
static_assert(offsetof(VyxQuery, criteria2) == 8);
static_assert(offsetof(VyxQuery, fields) == 16);
static_assert(offsetof(VyxQuery, sortFields) == 24);

// ---- Search record (kind 77) -------------------------------------------------

inline constexpr LONG kVyxSearchByCriteria = 7;
inline constexpr LONG kVyxSearchConfigObjects = 10;
inline constexpr LONG kVyxSearchSubSaved = 4;
// The result kind of a search that answers rows of properties.
inline constexpr LONG kVyxSearchSubRows = 4;
inline constexpr LONG kVyxSearchSubFolderAccess = 17;
// Bits 0 to 2 of the flags word hold the search type; 1 is a criteria search.
inline constexpr DWORD kVyxSearchTypeMask = 0x7;
inline constexpr DWORD kVyxSearchCriteriaFlags = 0x1;

// Library criteria flags (offset 9420).
inline constexpr DWORD kLibCriteriaAll = 1u << 0;            // every cabinet or every item type
inline constexpr DWORD kLibCriteriaCaseInsensitive = 1u << 1;
inline constexpr DWORD kLibCriteriaUseQueryString = 1u << 2;

inline constexpr int kLibCriteriaCabinets = 10;              // library type 1: folder ids
inline constexpr int kLibCriteriaItemTypes = 20;             // library type 3: item type names
inline constexpr std::size_t kLibCriteriaItemTypeSize = 16;
inline constexpr std::size_t kLibCriteriaQueryStringSize = 2049;
inline constexpr std::size_t kViewSettingsSize = 6656;

// A search view (SearchDocumentsView), the 6656 bytes of a search's view
// settings: offsets from its start.
namespace viewsettings {
inline constexpr std::size_t kSize = kViewSettingsSize;
inline constexpr std::size_t kName = 260;              // char[65]
inline constexpr std::size_t kSettings = 328;          // 20 bytes from the view configuration's 824
inline constexpr std::size_t kSettingsSize = 20;
inline constexpr std::size_t kMaxResults = 336;
inline constexpr std::size_t kSecondCount = 340;
inline constexpr std::size_t kPropertyList = 348;      // count, 40 names of char[65]
inline constexpr std::size_t kPropertyListSize = 2604;
inline constexpr std::size_t kDisplayList = 2952;      // count, 80-byte entries
inline constexpr std::size_t kDisplayListSize = 3336;
inline constexpr std::size_t kDisplayEntrySize = 80;   // each starting with its column's name, char[65]
inline constexpr std::size_t kDisplayNameSize = 65;
inline constexpr std::size_t kDisplayWidth = 68;
inline constexpr std::size_t kDisplayOption = 72;
inline constexpr std::size_t kDisplayDataType = 76;
inline constexpr DWORD kDisplayCount = (kDisplayListSize - 4) / kDisplayEntrySize;
inline constexpr std::size_t kSortFields = 6288;       // 364 bytes from the view configuration's 3448
inline constexpr std::size_t kSortFieldsSize = 364;
inline constexpr std::size_t kTotalWidth = 6652;
static_assert(kPropertyList + kPropertyListSize == kDisplayList);
static_assert(kDisplayList + kDisplayListSize == kSortFields);
static_assert(kSortFields + kSortFieldsSize == kTotalWidth);
} // namespace viewsettings

struct VyxSearch {
    DmObjHeader hdr;
    BYTE reserved1[76];
    LONG lSearchType;            // 500: kVyxSearch…
    LONG lSubType;               // 504
    BYTE reserved2[772];
    LONG lObjKind;               // 1280: the kind searched for (configuration searches)
    BYTE reserved3[260];
    LONG lLimit1;                // 1544
    BYTE reserved4[8];
    LONG lLimit2;                // 1556
    BYTE reserved5[280];
    DWORD dwCriteriaFlags;       // 1840: criteria searches; folder searches keep a folder id here
    BYTE viewSettings[kViewSettingsSize];   // 1844; the view configuration name at 260 of it
    BYTE reserved6[264];
    utlVyxList criteria;         // 8764: VyxCriteria
    utlVyxList contents;         // 8772: VyxCriteria
    BYTE reserved7[640];
    DWORD dwLibCriteriaFlags;    // 9420: kLibCriteria…
    BYTE libCriteria[7720];      // 9424: by library type (below)
};
static_assert(sizeof(VyxSearch) == 17144);
static_assert(offsetof(VyxSearch, lSearchType) == 500);
static_assert(offsetof(VyxSearch, lSubType) == 504);
static_assert(offsetof(VyxSearch, lObjKind) == 1280);
static_assert(offsetof(VyxSearch, lLimit1) == 1544);
static_assert(offsetof(VyxSearch, lLimit2) == 1556);
static_assert(offsetof(VyxSearch, dwCriteriaFlags) == 1840);
static_assert(offsetof(VyxSearch, viewSettings) == 1844);
static_assert(offsetof(VyxSearch, criteria) == 8764);
static_assert(offsetof(VyxSearch, contents) == 8772);
static_assert(offsetof(VyxSearch, dwLibCriteriaFlags) == 9420);
static_assert(offsetof(VyxSearch, libCriteria) == 9424);

// Offsets inside the search record of the fields kept in byte areas.
inline constexpr std::size_t kVyxSearchViewName = 2104;     // char[65]
inline constexpr std::size_t kVyxSearchQueryString = 9755;  // library type 3
// A folder-content search (search type 7 with the document-id result kind)
// keeps its folder id (FolderId, 488 bytes) where criteria searches keep
// their two lists; the folder mode is the low three bits of dwCriteriaFlags.
inline constexpr std::size_t kVyxSearchFolderId = 8764;
inline constexpr DWORD kVyxSearchFolderModeMask = 0x7;
static_assert(kVyxSearchFolderId == offsetof(VyxSearch, criteria) &&
              kVyxSearchFolderId + 488 <= offsetof(VyxSearch, dwLibCriteriaFlags));
// A folder member search (search type 11) names the folder or the document
// whose memberships it lists where the library's object layer reads them: a
// Brixom library the FolderId or DocId itself at 1844, the others the
// folder's id and the document's item id as texts at 1844 and 1909.
inline constexpr LONG kVyxSearchFolderMembers = 11;
inline constexpr std::size_t kVyxSearchMemberObject = 1844;      // FolderId or DocId
inline constexpr std::size_t kVyxSearchMemberFolderText = 1844;  // char[65]
inline constexpr std::size_t kVyxSearchMemberItemId = 1909;      // char[65]
inline constexpr std::size_t kVyxSearchMemberTextSize = 65;
static_assert(kVyxSearchMemberObject + sizeof(DocId) <= offsetof(VyxSearch, criteria) &&
              kVyxSearchMemberItemId + kVyxSearchMemberTextSize <= offsetof(VyxSearch, criteria));

// Sets the document whose folder memberships a member search lists, in the
// form the search's library type reads.
inline void vyxSearchSetMemberDocument(VyxSearch* search, const DocId& document)
{
    BYTE* bytes = reinterpret_cast<BYTE*>(search);
    if (search->hdr.libType == vyxLibTypeBrixomDS)
        std::memcpy(bytes + kVyxSearchMemberObject, &document, sizeof document);
    else
        vyxdmobj_DocIdGetIdAndVersion(reinterpret_cast<char*>(bytes + kVyxSearchMemberItemId),
                                      kVyxSearchMemberTextSize, nullptr, 0, &document);
}

// The document-id result kind (lSubType) of a folder-content search.
inline constexpr LONG kVyxSearchSubDocIds = 21;

// Whether a search record is a criteria search that owns its two lists.
inline bool vyxSearchOwnsCriteria(const VyxSearch* search)
{
    return search->lSearchType == kVyxSearchByCriteria && search->lSubType != kVyxSearchSubDocIds
        && (search->dwCriteriaFlags & kVyxSearchTypeMask) == kVyxSearchCriteriaFlags;
}

// Whether a search record is a folder-content search, whose folder id lies
// where criteria searches keep their list handles, whatever result kind it
// asks for (document ids or rows).
inline bool vyxSearchCarriesFolderId(const VyxSearch* search)
{
    return search->lSearchType == kVyxSearchByCriteria
        && (search->dwCriteriaFlags & kVyxSearchTypeMask) != kVyxSearchCriteriaFlags;
}

// ---- Command record (kind 76) --------------------------------------------------

inline constexpr DWORD kCmdBlockSize = 376;
inline constexpr DWORD kExternalFileChildList = 804;

struct DmCmd {
    DmObjHeader hdr;
    BYTE reserved1[76];
    LONG cmdId;                                  // 500
    BYTE commandData1[3284];
    plat::Slot<DmObj> pCpDoc;                    // 3788: compound-document tree root (kind 4)
    plat::Slot<BYTE> pBlock;                     // 3792: kCmdBlockSize bytes
    plat::Slot<BYTE> pExternalFiles;             // 3796: external file tree root (kExternalFileSize)
    plat::Slot<DmObj> pProfile;                  // 3800: document profile (kind 73)
    plat::Slot<utlVyxList> pSecurity;            // 3804: AccessEntry list head
    plat::Slot<utlVyxList> pFolderActions;       // 3808: folder action list head
    BYTE reserved2[4];
    plat::Slot<DmObj> pVyxSearch;                // 3816: search record (kind 77)
    plat::Slot<DocSearchResults> pResults;       // 3820: result set
    plat::Slot<utlVyxList> pDocIds;              // 3824: result ids of a folder-content search; not sent
    BYTE commandData[6724];                      // 3828: filled by the command layers
    BYTE errorDesc[kCmdErrorDescSize];           // 10552
};
static_assert(sizeof(DmCmd) == 11412);
static_assert(offsetof(DmCmd, cmdId) == 500);
static_assert(offsetof(DmCmd, pCpDoc) == 3788);
static_assert(offsetof(DmCmd, pBlock) == 3792);
static_assert(offsetof(DmCmd, pExternalFiles) == 3796);
static_assert(offsetof(DmCmd, pProfile) == 3800);
static_assert(offsetof(DmCmd, pSecurity) == 3804);
static_assert(offsetof(DmCmd, pFolderActions) == 3808);
static_assert(offsetof(DmCmd, pVyxSearch) == 3816);
static_assert(offsetof(DmCmd, pResults) == 3820);
static_assert(offsetof(DmCmd, pDocIds) == 3824 && sizeof(DmCmd::pDocIds) == 4);
static_assert(offsetof(DmCmd, commandData) == 3828);
static_assert(offsetof(DmCmd, errorDesc) == 10552);

// Fields of the command's per-document area, by offset (byte areas above).
inline constexpr std::size_t kDmCmdDocId = 2328;            // DocId, the current document
inline constexpr std::size_t kDmCmdCpDocCmdId = 2968;       // LONG, command placing compound children
inline constexpr std::size_t kDmCmdLocalFile = 2972;        // char[261], the document's local file
inline constexpr std::size_t kDmCmdWorkingFolder = 3233;    // char[261], local folder of downloads
// 3756 is one word read two ways: check-in and update take it as their upload
// flags, downloads as whether to ask the folder of compound children.
inline constexpr std::size_t kDmCmdUploadFlags = 3756;      // DWORD, 2: check-in and update send no file
inline constexpr std::size_t kDmCmdPromptChildren = 3756;   // LONG, ask the folder of compound children
inline constexpr std::size_t kDmCmdCompound = 3760;         // LONG, 1: the command carries a tree
// 3764 to 3772 are the add's options, read by the server (rename the file,
// check work in progress, check uniqueness); no client field shares them.
inline constexpr std::size_t kDmCmdAutoCompress = 3776;     // DWORD, bit 0: compress transfers
inline constexpr std::size_t kDmCmdCompressK = 3784;        // DWORD, threshold in KB (0: always)
inline constexpr std::size_t kDmCmdSubCommand = 3828;       // LONG, sub-command (52, 216, 229)
inline constexpr std::size_t kDmCmdModeFlags = 3832;        // DWORD, mode value (52, 216, 229)
inline constexpr std::size_t kDmCmdErrorCode = 10556;       // HRESULT, the server's error

// ---- Document command record (kind 78) -----------------------------------------

// Document command codes (the record's docCmd field).
enum vyxDmDocCmd : LONG {
    vyxDmDocCmdAdd = 1,
    vyxDmDocCmdCopy = 2,
    vyxDmDocCmdCheckout = 3,
    vyxDmDocCmdCheckin = 4,
    vyxDmDocCmdCancelCheckout = 5,
    vyxDmDocCmdDelete = 6,
    vyxDmDocCmdArchive = 7,
    vyxDmDocCmdIndex = 8,
    vyxDmDocCmdMakePermanent = 9,
    vyxDmDocCmdGetView = 10,
    vyxDmDocCmdCreateBlankProfile = 11,
    vyxDmDocCmdGetProfile = 12,
    vyxDmDocCmdSetProfile = 13,
    vyxDmDocCmdGetSecurity = 14,
    vyxDmDocCmdSetSecurity = 15,
    vyxDmDocCmdGetInfo = 16,
    vyxDmDocCmdDocRendition = 17,
    vyxDmDocCmdChangePassword = 18,
    vyxDmDocCmdVersionHistory = 19,
    vyxDmDocCmdOnlineLimit = 20,
};

inline constexpr std::size_t kDocCmdArgsSize = 6656;
inline constexpr std::size_t kDocCmdPasswordSize = 145;   // an encrypted hex text
inline constexpr std::size_t kDocCmdItemTypeSize = 16;

// The argument area of most commands: a flag word whose meaning belongs to
// each command, the item type of an add, and the passwords of a password
// change.
struct DocCmdArgs {
    LONG lCmdFlags;                              // 1944
    char achItemType[kDocCmdItemTypeSize];       // 1948
    BYTE reserved1[44];
    char achOldPassword[kDocCmdPasswordSize];    // 2008
    char achNewPassword[kDocCmdPasswordSize];    // 2153
    BYTE reserved2[kDocCmdArgsSize - 354];
};
static_assert(sizeof(DocCmdArgs) == kDocCmdArgsSize);

// The argument area of the rendition command.
struct DocCmdRenditionArgs {
    LONG lRenditionType;                         // 1944: 20 thumbnail
    LONG lRenditionOp;                           // 1948: 1 add, 2 get with file, 3 delete, 4 get the id
    DocId renditionDocId;                        // 1952: receives the rendition's identity
    BYTE reserved[kDocCmdArgsSize - 8 - sizeof(DocId)];
};
static_assert(sizeof(DocCmdRenditionArgs) == kDocCmdArgsSize);

// Rendition types and operations of the rendition command.
inline constexpr LONG kDocRenditionThumbnail = 20;
inline constexpr LONG kDocRenditionAdd = 1;
inline constexpr LONG kDocRenditionGetWithFile = 2;
inline constexpr LONG kDocRenditionDelete = 3;
inline constexpr LONG kDocRenditionGetId = 4;

struct DocCmd {
    DmObjHeader hdr;
    BYTE reserved1[76];
    LONG docCmd;                                 // 500: the object layer's operation (vyxDmDocCmd)
    DocId docId;                                 // 504
    char achWorkingFolder[261];                  // 1144: local folder content is written into or read from
    char achFileName[261];                       // 1405
    char achFullFileSpec[261];                   // 1666: folder and file name
    BYTE pad1[1];
    plat::Slot<DmObj> pProfile;                  // 1928: document profile (kind 73)
    plat::Slot<utlVyxList> pSecurity;            // 1932: AccessEntry list head
    LONG lUseIndex;                              // 1936
    LONG lIndex;                                 // 1940
    union {                                      // 1944: read by each command in its own layout
        DocCmdArgs args;
        DocCmdRenditionArgs rendition;
        BYTE viewDefinition[kDocCmdArgsSize];    // the view command's view definition
    };
    BYTE errorDesc[kCmdErrorDescSize];           // 8600
};
static_assert(sizeof(DocCmd) == 9460);
static_assert(offsetof(DocCmd, docCmd) == 500);
static_assert(offsetof(DocCmd, docId) == 504);
static_assert(offsetof(DocCmd, achWorkingFolder) == 1144);
static_assert(offsetof(DocCmd, achFileName) == 1405);
static_assert(offsetof(DocCmd, achFullFileSpec) == 1666);
static_assert(offsetof(DocCmd, pProfile) == 1928);
static_assert(offsetof(DocCmd, pSecurity) == 1932);
static_assert(offsetof(DocCmd, lUseIndex) == 1936);
static_assert(offsetof(DocCmd, lIndex) == 1940);
static_assert(offsetof(DocCmd, args) == 1944);
static_assert(offsetof(DocCmd, args.lCmdFlags) == 1944);
static_assert(offsetof(DocCmd, args.achItemType) == 1948);
static_assert(offsetof(DocCmd, args.achOldPassword) == 2008);
static_assert(offsetof(DocCmd, args.achNewPassword) == 2153);
static_assert(offsetof(DocCmd, rendition.lRenditionType) == 1944);
static_assert(offsetof(DocCmd, rendition.lRenditionOp) == 1948);
static_assert(offsetof(DocCmd, rendition.renditionDocId) == 1952);
static_assert(offsetof(DocCmd, viewDefinition) == 1944);
static_assert(offsetof(DocCmd, errorDesc) == 8600);
