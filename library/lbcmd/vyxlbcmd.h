// library/lbcmd/vyxlbcmd.h — the library command runner: document commands
// run against a library driver, with the document files uploaded before the
// call and downloaded into the local working folder after it.
#pragma once

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/session/session.h"
#include "platform/control.h"
#include "platform/export.h"
#include "platform/types.h"
#include "platform/variant.h"

struct IVyxDmsLibrary;

// The argument block of the local file check.
struct LbCmdLocalFileSpec {
    char* path;              // out, 261 bytes
    const char* folder;
    const char* fileName;
    LONG cmdId;
    plat::HWND parent;
    LONG prompt;             // 1: ask before an existing file is overwritten
};

// A document command on the library of the record, activated for the call
// when the record holds no driver. docIds may be null; extra may be null.
// With ui 1 the command's error is shown. The command's error HRESULT, or the
// first local failure.
QAN_EXPORT_C HRESULT vyxlbcmd_cmdProcessDocumentCmd(utlVyxList* docIds, DmCmd* cmd, VARIANT* extra, LONG ui,
                                                    plat::HWND parent, ClientLib* lib);
// The same on a given driver, whose session is read from it. E_FAIL without
// a driver.
QAN_EXPORT_C HRESULT vyxlbcmd_cmdProcessServiceDocumentCmd(utlVyxList* docIds, DmCmd* cmd, IVyxDmsLibrary* driver,
                                                           LONG ui);
// Shows a command's 860-byte error block through the client dialogs.
QAN_EXPORT_C void vyxlbcmd_cmdProcessDocumentCmdDisplayError(const void* errorBlock, plat::HWND parent,
                                                             ClientLib* lib);
// Builds folder/fileName into spec->path and checks it for the command.
QAN_EXPORT_C HRESULT vyxlbcmd_fileBuildLocalFileSpecAndCheckIfExists(LbCmdLocalFileSpec* spec);
// Sets a compound node's local path from the parent folder and the node's
// relative folder for the command id. 0; E_ABORT when the user cancels the
// folder picker; E_INVALIDARG for a node file name that is not a plain name.
QAN_EXPORT_C HRESULT vyxlbcmd_cpdocBuildPathFromlinkObject(CpDoc* node, const DmCmd* cmd, const char* parentFolder,
                                                           LONG cmdId, LONG prompt, LONG create, plat::HWND parent);

// A configuration command on the library of the record, with the object (may
// be null) as its one-entry list; the object is replaced by the returned one.
QAN_EXPORT_C HRESULT vyxlbcmd_cmdProcessCfgCmd(DmObj* obj, CfgCmd* cmd, plat::HWND parent, ClientLib* lib);
// The same on a given driver. E_FAIL without a driver.
QAN_EXPORT_C HRESULT vyxlbcmd_cmdProcessServiceCfgCmd(DmObj* obj, CfgCmd* cmd, IVyxDmsLibrary* driver);
// A configuration command over a whole object list, replaced by the returned
// one (E_FAIL when that is empty).
QAN_EXPORT_C HRESULT vyxlbcmd_cmdProcessObjListCfgCmd(utlVyxList* objects, CfgCmd* cmd, plat::HWND parent,
                                                      ClientLib* lib);
// Reads the objects of the list back from the library in one call.
QAN_EXPORT_C HRESULT vyxlbcmd_getMultiObjectListFromLibrary(utlVyxList* objects, ClientLib* lib);
// A configuration search on the library of the record: the search record is
// replaced by the returned one and the results are read into the list of the
// search's type.
QAN_EXPORT_C HRESULT vyxlbcmd_cmdProcessCfgSearch(utlVyxList* results, VyxSearch* search, plat::HWND parent,
                                                  ClientLib* lib);
// The same on a given driver. E_FAIL without a driver.
QAN_EXPORT_C HRESULT vyxlbcmd_cmdProcessServiceCfgSearch(utlVyxList* results, VyxSearch* search,
                                                         IVyxDmsLibrary* driver);
// Reads (sub-command 1) or writes (5) a document's data with command 216:
// the source command's compound tree and filter, profile and security list
// travel with it and are filled in place. flagA goes with the profile,
// flagB is the option. The command's result.
QAN_EXPORT_C HRESULT vyxlbcmd_cmdProcessDocumentDataCmd(const DocId* docId, DmCmd* source, LONG subCommand,
                                                        LONG flagA, LONG flagB, LONG ui, plat::HWND parent,
                                                        ClientLib* lib);
// A folder-content search: the command's search record (type 7, document-id
// results) and its id list, which is emptied and filled with the documents
// of the folder. The library is not asked when the folder is missing (mode
// 1), is the root, or is a repository folder of type 1 that holds no
// documents (mode 0). E_FAIL without a search of that kind or an id list.
QAN_EXPORT_C HRESULT vyxlbcmd_cmdProcessDocIdSearch(DmCmd* cmd, ClientLib* lib);
// A document search answered in rows (search type 7, result kind 4), asked
// of the library of the record: its criteria travel with it. rows is freed
// and filled; the search record is replaced by the returned one.
QAN_EXPORT_C HRESULT vyxlbcmd_cmdProcessSearchRows(VyxSearch* search, DocSearchResults* rows, ClientLib* lib);
