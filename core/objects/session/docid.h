// core/objects/session/docid.h — document ids, folder ids, owner texts and the
// lists of document and folder records.
//
// A document id names one document version in one library whatever its
// repository type; a folder id names a repository folder or a local
// (desktop) folder. Both are fixed-size records that travel inside commands,
// lists, keyed texts and cache files, so they keep their layout byte for
// byte. The repository type (1 document library, 2 Brixom, 3 Holdfast)
// selects which of the overlapping id fields are meaningful.
//
// Tests answer 1 or 0; the other calls S_OK or E_FAIL. Text fields are read
// up to their first NUL and never past their size; texts stored into them
// are cut to fit.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/records/records.h"

#include <cstddef>

struct ClientLib;
struct DocSearchResults;

// ---- Records ------------------------------------------------------------------

// The id fields of a document library document (type 1).
struct DocIdVelcor {
    char achDocId[65];
    char achVersion[10];
    char achDraft[10];
};
// The id fields of a Brixom item (type 2).
struct DocIdBrixom {
    BYTE reserved[4];
    char achItemId[10];
    char achVersionId[10];   // may be empty
};
// The id fields of a Holdfast item (type 3).
struct DocIdHoldfast {
    char achItemId[27];
    char achVersion[10];
    char achIdentity[129];      // the item's persistent identifier; fixed result column 2 of the search row
    BYTE pad[2];
    LONG lAnnotation;           // 1: the document has annotations (the record's last word)
};

// A document id, 640 bytes.
struct DocId {
    LONG lLibType;               // 1, 2 or 3; anything else: no id
    char achDisplay1[65];        // fixed result columns 3, 4 and 5 of the search row
    char achDisplay2[65];
    char achDisplay3[65];
    char achFileName[261];
    DWORD dwRowFlags;            // settings word, from the search row the id came from (kDocIdSetting…)
    BYTE reserved[4];
    union {
        DocIdVelcor velcor;
        DocIdBrixom brixom;
        DocIdHoldfast holdfast;
        BYTE raw[172];
    } id;
};
static_assert(sizeof(DocId) == 640 && sizeof(DocId) == kDocIdSize);
static_assert(offsetof(DocId, achDisplay1) == 4);
static_assert(offsetof(DocId, achDisplay2) == 69);
static_assert(offsetof(DocId, achDisplay3) == 134);
static_assert(offsetof(DocId, achFileName) == 199);
static_assert(offsetof(DocId, dwRowFlags) == 460);
static_assert(offsetof(DocId, id.velcor.achDocId) == 468);
static_assert(offsetof(DocId, id.velcor.achVersion) == 533);
static_assert(offsetof(DocId, id.velcor.achDraft) == 543);
static_assert(offsetof(DocId, id.brixom.achItemId) == 472);
static_assert(offsetof(DocId, id.brixom.achVersionId) == 482);
static_assert(offsetof(DocId, id.holdfast.achItemId) == 468);
static_assert(offsetof(DocId, id.holdfast.achVersion) == 495);
static_assert(offsetof(DocId, id.holdfast.achIdentity) == 505);
static_assert(offsetof(DocId, id.holdfast.lAnnotation) == 636);

// Bits of a document id's settings word. Bit 1 means "no content file" for
// every library type: the document is a profile without a file, and nothing
// is transferred for it. A Brixom document's "protected" property is the
// repository's own and is not carried in this word.
inline constexpr DWORD kDocIdSettingCheckedOut = 1u << 0;
inline constexpr DWORD kDocIdSettingNoContent = 1u << 1;
inline constexpr DWORD kDocIdSettingAvailableOnline = 1u << 9;

// Bit 0 of a folder id's flags: a repository folder (else a local one).
inline constexpr DWORD kFolderIdRepository = 1u << 0;
// Bits 0 and 1 of a type-1 repository folder's kind word.
inline constexpr DWORD kFolderIdKindMask = 0x3;

// A folder id, 488 bytes.
struct FolderId {
    DWORD dwFlags;               // kFolderIdRepository
    BYTE reserved1[4];
    char achLocalId[11];
    BYTE reserved2[325];
    LONG lLibType;               // repository type of a repository folder
    DWORD dwKind;                // type 1 only: kFolderIdKindMask
    char achRepositoryId[65];
    BYTE pad1[3];
    char achName[65];
    BYTE pad2[3];
};
static_assert(sizeof(FolderId) == 488);
static_assert(offsetof(FolderId, achLocalId) == 8);
static_assert(offsetof(FolderId, lLibType) == 344);
static_assert(offsetof(FolderId, dwKind) == 348);
static_assert(offsetof(FolderId, achRepositoryId) == 352);
static_assert(offsetof(FolderId, achName) == 420);

// A folder member: the local folder and the member document's item id.
struct FolderMemberEntry {
    char achLocalFolderId[11];
    char achItemId[65];
};
static_assert(sizeof(FolderMemberEntry) == 76);
static_assert(offsetof(FolderMemberEntry, achItemId) == 11);

// The id of the root folder, local or in a repository (compared ignoring case).
inline constexpr char kFolderRootId[] = "{VYXROOT}";
// Precedes every folder id in a folder path.
inline constexpr char kFolderPathMark = 0x05;
// Separates owner kind and owner name in the owner text.
inline constexpr char kOwnerSeparator = 0x04;
// Size of the library-and-id name text.
inline constexpr std::size_t kLibraryAndIdNameSize = 512;

// ---- Document ids ---------------------------------------------------------------

// 1 for a null id, a type outside 1 to 3, or an id field that is empty once
// trimmed of spaces (the field is trimmed in place).
QAN_EXPORT_C BOOL vyxdmobj_DocIdIsEmpty(DocId* id);
// 1 for a null id, another type, or no version (type 1: neither version nor
// draft); the version fields are trimmed in place.
QAN_EXPORT_C BOOL vyxdmobj_DocIdVersionIsEmpty(DocId* id);
// 1 when both are given, of one type 1 to 3, and their id fields are equal
// ignoring case; versions are not compared.
QAN_EXPORT_C BOOL vyxdmobj_DocIdsAreSame(const DocId* a, const DocId* b);
// 0 when a and b are not the same item; else 1, with the later version (a
// on a tie) copied to latest when that is given.
QAN_EXPORT_C BOOL vyxdmobj_IfDocIdsAreSameGetLatestVersion(DocId* latest, const DocId* a, const DocId* b);
// The id and the version text ("version.draft" for type 1), each cut to its
// size; either buffer may be null. Another type empties both: E_FAIL.
QAN_EXPORT_C HRESULT vyxdmobj_DocIdGetIdAndVersion(char* idText, std::size_t idSize, char* versionText,
                                                   std::size_t versionSize, const DocId* id);
// Stores the type, then the id and version texts (each may be null); a type-1
// version text is split at its first '.' into version and draft. Another
// type: E_FAIL, with the type stored.
QAN_EXPORT_C HRESULT vyxdmobj_DocIdSetIdAndVersion(DocId* id, LONG libType, const char* idText,
                                                   const char* versionText);
// One piece of the id: 1 = id, 2 = version (version id for type 2), 3 = draft (type 1). E_FAIL
// for null arguments, size 0, another part or type, or a text that does not fit.
QAN_EXPORT_C HRESULT vyxdmobj_DocIdGetPart(char* text, std::size_t size, const DocId* id, LONG part);
// "id<sep>version<sep>draft" (type 1) or "id<sep>version" (types 2 and 3);
// E_FAIL when it does not fit. Another type: S_OK, text unchanged.
QAN_EXPORT_C HRESULT vyxdmobj_DocIdToString(const DocId* id, char* text, std::size_t size, char separator);
// Cuts the text at the separator into up to three parts and stores the type
// and the parts of that type; the rest of the record is left as it was.
// E_FAIL for a null argument, or a type outside 1 to 3 (type stored).
QAN_EXPORT_C HRESULT vyxdmobj_DocIdFromString(LONG libType, DocId* id, const char* text, char separator);
// "library-id" (library part "2:system:server", "1:database:server" or
// "3:database") or the id part alone ("id:version", "id:version.draft", or
// "id" without a version) into a text of kLibraryAndIdNameSize bytes.
QAN_EXPORT_C HRESULT vyxdmobj_DocIdBuildLibraryAndIdNameString(char* text, const DocId* id, const ClientLib* library);
// The thumbnail file name of the document, after the folder when one is given.
QAN_EXPORT_C HRESULT vyxdmobj_DocIdBuildThumbnailFileName(char* text, std::size_t size, const char* folder,
                                                          LONG archive, LONG layout, LONG section, const DocId* id);
// Saved search (".Vxl"), stored search (".Vx1" to ".Vx4"), either (the file
// name is trimmed in place); extensions ignoring case.
QAN_EXPORT_C BOOL vyxdmobj_DocIdIsVyxSavedSearch(const DocId* id);
QAN_EXPORT_C BOOL vyxdmobj_DocIdIsBrixomStoredSearch(const DocId* id);
QAN_EXPORT_C BOOL vyxdmobj_DocIdIsSearch(DocId* id);
// The id of one search result row; the id is cleared first. E_FAIL for a
// null argument or a row at or beyond the row count.
QAN_EXPORT_C HRESULT vyxdmobj_DocIdGetFromDocSearchResults(DocId* id, const DocSearchResults* results, DWORD row);
// A new list (the head is zeroed first) of the ids of every row; the number
// of ids.
QAN_EXPORT_C LONG vyxdmobj_DocIdListFromDocSearchResults(utlVyxList* list, const DocSearchResults* results);
// A new list of the document ids of application-integration documents; the
// number of ids (0, list empty, for an empty list).
QAN_EXPORT_C LONG vyxdmobj_DocIdListFromAppIntDocList(utlVyxList* list, const utlVyxList* documents);
// Index of the first id that vyxdmobj_DocIdsAreSame with id; E_FAIL when none.
QAN_EXPORT_C LONG vyxdmobj_DocIdListInList(const utlVyxList* list, const DocId* id);

// ---- Owners ----------------------------------------------------------------------

// "<kind><separator><name>" for kind 4 or 5 and a non-empty name; E_FAIL when
// it does not fit size with its terminator.
QAN_EXPORT_C HRESULT vyxdmobj_OwnerToString(LONG kind, const char* name, char* text, std::size_t size,
                                            char separator);
// Splits at 0x04: the kind from the first part, the name from the second.
// E_FAIL for a null argument, size 0, or a name that does not fit.
QAN_EXPORT_C HRESULT vyxdmobj_OwnerFromString(LONG* kind, char* name, std::size_t size, const char* text);

// ---- Folder ids --------------------------------------------------------------------

// Stores the type and, for a local folder (repository 0), the local id; for
// a repository folder the kind (type 1) and the repository id (types 1 to 3,
// else E_FAIL). Ids are trimmed and cut to their fields.
QAN_EXPORT_C HRESULT vyxdmobj_FolderIdSet(FolderId* folder, LONG repository, LONG libType, LONG kind,
                                          const char* idText);
QAN_EXPORT_C HRESULT vyxdmobj_FolderIdGet(char* text, std::size_t size, const FolderId* folder);
// The id fields are trimmed in place.
QAN_EXPORT_C BOOL vyxdmobj_FolderIdIsEmpty(FolderId* folder);
QAN_EXPORT_C BOOL vyxdmobj_FolderIdIsRoot(const FolderId* folder);
QAN_EXPORT_C BOOL vyxdmobj_FolderIdsAreSame(const FolderId* a, const FolderId* b);
// 1 when the path holds 0x05 followed by the id text (cut to 10 characters).
QAN_EXPORT_C BOOL vyxdmobj_FolderIdInFolderPath(const char* path, const char* idText);

// ---- Lists ---------------------------------------------------------------------------
// Flat typed lists (see typedlists.h); the readers are declared there.

QAN_EXPORT_C HRESULT vyxdmobj_DocIdListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_DocIdListExtend(utlVyxList* list, DWORD n);
QAN_EXPORT_C HRESULT vyxdmobj_DocIdListAddObject(utlVyxList* list, const DocId* id);
QAN_EXPORT_C HRESULT vyxdmobj_DocIdListAppend(utlVyxList* destination, const utlVyxList* source);
QAN_EXPORT_C HRESULT vyxdmobj_DocIdListDeleteObject(utlVyxList* list, DWORD index);
QAN_EXPORT_C HRESULT vyxdmobj_DocIdListFree(utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_DocIdListWriteToVariant(VARIANT* variant, const utlVyxList* list);

QAN_EXPORT_C HRESULT vyxdmobj_FolderIdListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_FolderIdListExtend(utlVyxList* list, DWORD n);
QAN_EXPORT_C HRESULT vyxdmobj_FolderIdListAddObject(utlVyxList* list, const FolderId* folder);
QAN_EXPORT_C HRESULT vyxdmobj_FolderIdListDeleteObject(utlVyxList* list, DWORD index);
QAN_EXPORT_C HRESULT vyxdmobj_FolderIdListFree(utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_FolderIdListWriteToVariant(VARIANT* variant, const utlVyxList* list);

// 828-byte desktop folder records.
QAN_EXPORT_C HRESULT vyxdmobj_DesktopFolderListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_DesktopFolderListExtend(utlVyxList* list, DWORD n);
QAN_EXPORT_C HRESULT vyxdmobj_DesktopFolderListFree(utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_DesktopFolderListWriteToVariant(VARIANT* variant, const utlVyxList* list);

// 6276-byte cache folder records.
QAN_EXPORT_C HRESULT vyxdmobj_CacheFolderListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_CacheFolderListExtend(utlVyxList* list, DWORD n);
QAN_EXPORT_C HRESULT vyxdmobj_CacheFolderListFree(utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_CacheFolderListWriteToVariant(VARIANT* variant, const utlVyxList* list);

// 428-byte folder access records.
QAN_EXPORT_C HRESULT vyxdmobj_FolderAccessListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_FolderAccessListExtend(utlVyxList* list, DWORD n);
QAN_EXPORT_C HRESULT vyxdmobj_FolderAccessListAddObject(utlVyxList* list, const void* entry);
QAN_EXPORT_C HRESULT vyxdmobj_FolderAccessListDeleteObject(utlVyxList* list, DWORD index);
QAN_EXPORT_C HRESULT vyxdmobj_FolderAccessListFree(utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_FolderAccessListWriteToVariant(VARIANT* variant, const utlVyxList* list);

QAN_EXPORT_C HRESULT vyxdmobj_FolderMemberListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_FolderMemberListExtend(utlVyxList* list, DWORD n);
QAN_EXPORT_C HRESULT vyxdmobj_FolderMemberListAddObject(utlVyxList* list, const FolderMemberEntry* entry);
QAN_EXPORT_C HRESULT vyxdmobj_FolderMemberListDeleteObject(utlVyxList* list, DWORD index);
QAN_EXPORT_C HRESULT vyxdmobj_FolderMemberListFree(utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_FolderMemberListWriteToVariant(VARIANT* variant, const utlVyxList* list);
