// server/commands/utilities/cfuts/vyxcfuts.h — QanCfUtS, what the
// configuration servers share: configuration commands on one object carried
// out through the calling driver, the configuration links around an object
// kept with it (copied, deleted, replicated), replication marks, the
// administrator test, and the marking of cached configuration data as
// pending after a change.
//
// Every function takes the calling driver last and works only through it;
// records it allocates take the driver's library type. Nothing is kept
// between calls.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/session/docid.h"
#include "platform/export.h"
#include "platform/module.h"
#include "interfaces/vyxdms.h"

// Configuration command codes (the command record's code at offset 1036).
enum vyxDmCfgCmd : LONG {
    vyxDmCfgCmdGet = 1,
    vyxDmCfgCmdPut = 2,
    vyxDmCfgCmdNew = 3,
    vyxDmCfgCmdCopy = 4,
    vyxDmCfgCmdModify = 5,
    vyxDmCfgCmdSetStatus = 6,
    vyxDmCfgCmdSetField = 7,
    vyxDmCfgCmdCopyField = 8,
    vyxDmCfgCmdDelete = 9,
    vyxDmCfgCmdCfgLink = 11,
    vyxDmCfgCmdFolder = 12,
    vyxDmCfgCmdExists = 14,
    vyxDmCfgCmdReplicate = 15,
    vyxDmCfgCmdClearReplicate = 16,
    vyxDmCfgCmdIsUserAdmin = 17,
};

// Fields of the configuration command record used here (offsets in the record).
inline constexpr std::size_t kCfgCmdServerDownloadFolder = 500;   // char[261]
inline constexpr std::size_t kCfgCmdArguments = 1040;             // the command's arguments
// Copy (4): the source object's name, char[65].
inline constexpr std::size_t kCfgCmdCopySourceName = 1040;
// Modify (5): 1 = do not mark the cache.
inline constexpr std::size_t kCfgCmdModifyNoCacheUpdate = 1040;
// Replicate (15): the destination driver (a slot the server fills), then
// 1 = without the replication mark, 1 = overwrite, 1 = links below, 1 = links
// to users and groups.
inline constexpr std::size_t kCfgCmdReplDestination = 1040;
inline constexpr std::size_t kCfgCmdReplNoMark = 1044;
inline constexpr std::size_t kCfgCmdReplOverwrite = 1048;
inline constexpr std::size_t kCfgCmdReplLinks = 1052;
inline constexpr std::size_t kCfgCmdReplUsersAndGroups = 1056;
// Administrator test (17): result (1 = administrator), kind asked (35 or 36),
// the administration area's name char[65].
inline constexpr std::size_t kCfgCmdAdminResult = 1040;
inline constexpr std::size_t kCfgCmdAdminKind = 1044;
inline constexpr std::size_t kCfgCmdAdminArea = 1048;

// Object request flags (kObjectCmdFilesTravel, kObjectCmdStoredOnly).
inline constexpr std::size_t kObjectCmdFlags = kObjectCmdFlagsAt;
inline constexpr std::size_t kObjectCmdFileFolder = 508;   // char[261]

// Search record fields used by the configuration searches here.
inline constexpr std::size_t kSearchClass = 500;
inline constexpr std::size_t kSearchResultKind = 504;
inline constexpr std::size_t kSearchObjectKind = 1280;
inline constexpr std::size_t kSearchMore = 1544;
inline constexpr std::size_t kSearchLimit = 1556;
inline constexpr std::size_t kSearchPathMark = 1840;
inline constexpr std::size_t kSearchPathCount = 1844;
inline constexpr std::size_t kSearchPath = 1848;   // 424-byte headers
inline constexpr std::size_t kSearchRequestAll = 1864;
inline constexpr std::size_t kSearchLinkEnd = 4484;
inline constexpr std::size_t kSearchLinkStart = 4488;
inline constexpr int kSearchPathMax = 5;
// A Holdfast library reads its own link search mode after the five path
// elements: 0 the links below the path, 2 the links that end in its object.
inline constexpr std::size_t kSearchHoldfastLinkMode = kSearchPath + kSearchPathMax * sizeof(DmObjHeader);
inline constexpr LONG kHoldfastLinksBelow = 0;
inline constexpr LONG kHoldfastLinksEndingIn = 2;
inline constexpr std::size_t kSearchObjectLayerIncludeAll = 1856;

// Document command fields (kind 78).
inline constexpr std::size_t kDocCmdDocId = 504;
inline constexpr std::size_t kDocCmdTargetFolder = 1144;   // char[261]
inline constexpr std::size_t kDocCmdFileName = 1405;       // char[261]
inline constexpr std::size_t kDocCmdFilePath = 1666;       // char[261]

// Cache data types and the "refresh" mark of their update time.
inline constexpr LONG vyxCacheServerUpdatePending = 0;
inline constexpr int kCacheDataTypeCount = 30;

// ---- Library access ------------------------------------------------------------

QAN_EXPORT_C HRESULT vyxcfuts_libraryObjectGet(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcfuts_libraryObjectPut(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcfuts_libraryObjectDelete(DmObj* object, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcfuts_libraryObjectArchive(DmObj* object, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcfuts_libraryObjectsSearch(VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcfuts_libraryFolderCmd(utlVyxList* folders, FolderCmd* command, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcfuts_documentGetFromLibrary(char* filePath, const char* targetFolder, DocId* docId,
                                                     LONG docCmd, IVyxDmsLibrary* driver);

// ---- Configuration commands on one object ----------------------------------------

QAN_EXPORT_C HRESULT vyxcfuts_ObjectGet(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcfuts_ObjectPut(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcfuts_ObjectModify(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcfuts_ObjectNew(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcfuts_ObjectCheckIfExists(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcfuts_ObjectCopy(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcfuts_ObjectDelete(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcfuts_ObjectReplicate(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcfuts_ObjectClearReplicateFlag(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcfuts_ObjectReplicateInternal(CfgCmd* command, DmObj* object, CfgLink* link,
                                                      IVyxDmsLibrary* source);
QAN_EXPORT_C HRESULT vyxcfuts_ObjectSetReplicateDate(DmObj* object, IVyxDmsLibrary* driver, LONG mode);
QAN_EXPORT_C HRESULT vyxcfuts_ObjectProcessCfgLinks(CfgCmd* command, CfgLink* link, CfgLink* destination,
                                                    IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcfuts_ObjectDeleteParentCfgLinks(DmObj* object, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcfuts_parseParentPath(CfgLink* link, const char* pathText);
QAN_EXPORT_C HRESULT vyxcfuts_IsUserLibraryAdmin(CfgCmd* command, IVyxDmsLibrary* driver);
// Whether the driver's login is an administrator of the library (the
// administrator test above, asked for the library administration).
QAN_EXPORT_C BOOL vyxcfuts_sessionIsLibraryAdmin(IVyxDmsLibrary* driver);
// Whether the object of the kind and name is given to the driver's login:
// its user, its active group or one of the groups the driver found it in
// at login is linked directly below the object. S_OK when it is, S_FALSE
// when not; a failure when the login's session cannot be read.
QAN_EXPORT_C HRESULT vyxcfuts_IsObjectGivenToUser(LONG kind, const char* name, IVyxDmsLibrary* driver);
// The driver's login's level on a folder from the folder's access entries
// (the user's own, else his group's; a repository administrator's 4), found
// false when none names him.
QAN_EXPORT_C HRESULT vyxcfuts_folderGetSecurityList(const FolderId* folder, LONG* level, BOOL* found,
                                                     IVyxDmsLibrary* driver);
// The same, with the stored folder's default level where no entry names
// him, and 4 for an administrator of the library; S_FALSE (level 0) when
// neither an entry nor a stored folder knows the folder.
QAN_EXPORT_C HRESULT vyxcfuts_folderLevelOf(LONG* level, const FolderId* folder, IVyxDmsLibrary* driver);
// Whether the driver's login may carry out the configuration code (the
// folder command's own sub-code when code is 12 and the command is given)
// on a folder (7), folder link (57), access entry (58) or member (59):
// level 2 on the folder a folder, a link or a document is placed in; 3 on
// a folder deleted, unlinked or changed, or whose access entries change.
// Other kinds, reads and an administrator's login pass; the caller leaves
// out what the server stores for a command it accepted. E_ACCESSDENIED when
// refused.
QAN_EXPORT_C HRESULT vyxcfuts_folderChangeAllowed(LONG code, const CfgCmd* command, const DmObj* object,
                                                  IVyxDmsLibrary* driver);
// The document's current profile as the library gives it to the driver's
// login (the document data command through the driver), into profile, a
// profile record of the library's type; the library's refusal when the
// login may not read the document.
QAN_EXPORT_C HRESULT vyxcfuts_documentReadProfile(DmObj* profile, const DocId* docId, IVyxDmsLibrary* driver);
// Whether the driver's login may read the document: S_OK for an
// administrator of the library and where the library gives it the
// document's profile, E_ACCESSDENIED otherwise.
QAN_EXPORT_C HRESULT vyxcfuts_documentReadAllowed(const DocId* docId, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcfuts_cfgRead(DmObj* object, IVyxDmsLibrary* driver, LONG source);
QAN_EXPORT_C HRESULT vyxcfuts_createServerTempDir(char* folder, DWORD size, plat::ModuleHandle module);

// The generic configuration command of the configuration servers, by code: 1
// get, 2 put, 3 new, 4 copy, 5 modify, 9 delete, 14 exists, 15 replicate, 16
// clear the replication mark, 17 administrator test; E_FAIL for any other.
QAN_EXPORT_C HRESULT vyxcfuts_CfgCommand(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver);
// The generic configuration search: the search's stored type name and key
// prefix from its object type, then the search through the driver.
QAN_EXPORT_C HRESULT vyxcfuts_CfgSearch(VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver);

// Makes a configuration object search ask for every object of its kind: the
// words the configuration servers set (1 at 1844 and at 1864) and, in a
// Holdfast or Brixom library, whose object layers read the object search's
// own "include all" word at 1856, that word too.
QAN_EXPORT_C void vyxcfuts_searchAllObjects(VyxSearch* search, IVyxDmsLibrary* driver);

// ---- Cache configurations ------------------------------------------------------

QAN_EXPORT_C LONG vyxcfcas_cachecfgGetCacheTypeFromDmType(LONG objType);   // -1: none
QAN_EXPORT_C HRESULT vyxcfcas_cachecfgSetUpdate(DmObj* object, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcfcas_cachecfgSetPendingForAllCacheCfgs(LONG cacheType, LONG time, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcfcas_cachecfgSetUpdateTimeByType(const char* cacheCfgName, LONG cacheType, LONG time,
                                                          IVyxDmsLibrary* driver);

// The library server's administrator account names: the setting
// "AdministratorAccounts" of [Library Server] in QanServer.ini of the data
// home, names separated by ";" (none by default).
QAN_EXPORT_C HRESULT vyxcfuts_getAdministratorAccounts(char* names, DWORD size);
