// core/objects/files/publishfile.h — the publish configuration file and the
// publish state file.
//
// Publish configuration file (".Vpl"): an INI file with one section
// [Configuration] holding keyed texts — "CFG" (the configuration), "DOC"n,
// "SEARCH"n, "FOLDER"n and "NEWDOC"n (its entries, n = 0, 1 …) — normally
// packed as the only entry of a product archive (core/util/archive.h),
// named like the archive with the extension ".tmp".
//
// Publish state file: an INI file of publish states (keyed texts), one per
// processed item:
//   [PROCDOC]                 key: document id       the document's state
//   [PROCSEARCH_<search id>]  key: document id       a document a search found
//   [PROCFOLDER_<path text>]  key: document id       a document in a folder
//   [PROCLISTSEARCH]          key: search id         the search's state
//   [PROCLISTFOLDER]          key: folder path text  the folder's state
// A folder path text is the folder's id text, then ";" and the id text of each
// folder of its link's path ([PROCLISTFOLDER] leaves the last one out).
#pragma once

#include "core/objects/records/wfpublishrecords.h"

inline constexpr char kPublishCfgExtension[] = ".Vpl";

// Writes a configuration file. path (261 bytes) names the target (its
// extension made ".Vpl"); when empty, the target is fileName (or the seconds
// since 1970) with ".Vpl" in folder (or the temporary folder). The INI file
// is the target with ".tmp"; it is emptied first unless keep is set. With pack
// it is packed into the target and removed, and path receives the target;
// otherwise path receives the INI file. E_FAIL for a null path or an archive
// that was not made; a keyed-text error; the system error of an INI write; the
// archive's error.
QAN_EXPORT_C HRESULT vyxdmobj_PublishCfgWriteToFile(char* path, const char* fileName, const char* folder,
                                                    const PublishCfg* cfg, BOOL keep, BOOL pack);
// Expands the archive at path into its folder (the archive stays) and sets
// path to the INI file extracted; with a record, reads the configuration and
// its entries into it (new entry blocks; the blocks it held are not freed).
// The record's local values (bytes 2204 to 2539, and 2540) are kept. The
// archive's error; E_FAIL when it held nothing or the configuration is
// missing; a keyed-text error.
QAN_EXPORT_C HRESULT vyxdmobj_PublishCfgReadFromFile(PublishCfg* cfg, char* path);

// Publish states of the state file at path. Reads leave the state as it was
// when the key is missing. S_OK; E_FAIL for a null argument; the system error
// of a failed write.
QAN_EXPORT_C HRESULT vyxdmobj_PublishCfgWriteDocUpdate(const PublishDocState* doc, const char* path);
QAN_EXPORT_C HRESULT vyxdmobj_PublishCfgReadDocUpdate(PublishDocState* doc, const char* path);
QAN_EXPORT_C HRESULT vyxdmobj_PublishCfgWriteSearchDocUpdate(const PublishDocState* doc,
                                                             const PublishDocState* search, const char* path);
QAN_EXPORT_C HRESULT vyxdmobj_PublishCfgReadSearchDocUpdate(PublishDocState* doc, const PublishDocState* search,
                                                            const char* path);
QAN_EXPORT_C HRESULT vyxdmobj_PublishCfgWriteFolderDocUpdate(const PublishDocState* doc, const FolderId* folder,
                                                             const FolderLink* link, const char* path);
QAN_EXPORT_C HRESULT vyxdmobj_PublishCfgReadFolderDocUpdate(PublishDocState* doc, const FolderId* folder,
                                                            const FolderLink* link, const char* path);
QAN_EXPORT_C HRESULT vyxdmobj_PublishCfgWriteSearchUpdate(const PublishDocState* search, const char* path);
QAN_EXPORT_C HRESULT vyxdmobj_PublishCfgReadSearchUpdate(PublishDocState* search, const char* path);
QAN_EXPORT_C HRESULT vyxdmobj_PublishCfgWriteFolderUpdate(const PublishFolderState* folder, const char* path);
QAN_EXPORT_C HRESULT vyxdmobj_PublishCfgReadFolderUpdate(PublishFolderState* folder, const char* path);

// Refreshes the configuration's entries from the state file: a document entry
// takes values 8 and 12 of its [PROCDOC] state (entry offsets 924 and 928), a
// search entry value 8 of its [PROCLISTSEARCH] state (924), a folder entry
// value 8 of its [PROCLISTFOLDER] state (8664). S_OK; E_FAIL for a null argument.
QAN_EXPORT_C HRESULT vyxdmobj_PublishCfgReadDocUpdateList(PublishCfg* cfg, const char* path);
