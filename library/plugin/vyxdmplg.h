// library/plugin/vyxdmplg.h — the plug-in support library QanPlg: the
// installed plug-in versions, plug-in programs, the client plug-in INI file
// and the expansion of plug-in command lines.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/session/session.h"
#include "core/util/vyxlist.h"
#include "interfaces/plgexports.h"
#include "platform/export.h"
#include "platform/bstr.h"
#include "platform/control.h"
#include "platform/types.h"
#include "platform/unknown.h"

#include <cstddef>

class CVyxConfigIni;

// What a client-side plug-in answers in "ExitReturn"; the callback record of
// the client dialogs, kept over a set of plug-ins.
struct PluginExitReturn {
    LONG lRan;                  // 0: 1 once a plug-in of a set ran
    LONG lStatus;               // 4
    LONG lRefreshMode;          // 8
    char achMessage[512];       // 12
    char achFocusProperty[256]; // 524
};
static_assert(sizeof(PluginExitReturn) == 780);
static_assert(offsetof(PluginExitReturn, achMessage) == 12);
static_assert(offsetof(PluginExitReturn, achFocusProperty) == 524);

// ---- installed plug-in versions ("QanPlugin.Ini" beside the modules) ----------

// The path of "QanPlugin.Ini" (a buffer of at least 261 bytes). E_FAIL for null.
QAN_EXPORT_C HRESULT vyxdmplg_buildLocalIniFileName(char* path);
// The version last installed of a plug-in configuration: 0 when unknown.
// E_FAIL (version 0) when the file does not exist or an argument is null.
QAN_EXPORT_C HRESULT vyxdmplg_readLocalPluginCfgVersion(LONG* version, const char* cfgName);
QAN_EXPORT_C HRESULT vyxdmplg_writeLocalPluginCfgVersion(LONG version, const char* cfgName);
// The given version minus the installed one (0 when unknown): 0 = installed.
QAN_EXPORT_C LONG vyxdmplg_compareLocalPluginCfgVersion(LONG version, const char* cfgName);

// ---- plug-in programs ------------------------------------------------------------

// Starts the program with the request INI as its one argument (none when the
// path is empty) and does not wait. Program and path are arguments of their
// own: nothing in them adds arguments. S_OK once started; the system's error
// as an HRESULT when it cannot be (E_INVALIDARG for a null or empty program).
QAN_EXPORT_C HRESULT vyxdmplg_processPluginCommand(const char* program, const char* iniFile, void* unused);
// The install folder (the modules' folder, with its trailing separator; the
// buffer holds 261 bytes) and the version of the object library QanObj
// there. Each output may be null.
QAN_EXPORT_C void vyxdmplg_productGetQuorlInstallRootAndVersion(char* folder, DWORD* major, DWORD* minor,
                                                                DWORD* build);

// Appends to the compound-document node's child list one node per module
// file of the product (the full local path and the file name in its process
// text, the name as its child id's file name, the folder as its download
// folder, operation 2). Product 32: the language libraries in use; 8 and 9:
// the configuration files only with cfgFiles 1; ids without files add none.
// S_OK; E_FAIL for a null node or one of another kind.
QAN_EXPORT_C HRESULT vyxdmplg_productGetFileList(DmObj* product, void* unused, LONG cfgFiles, LONG productId);

// ---- the client plug-in INI file and command lines -----------------------------

// Writes a new client plug-in INI in the temporary folder and gives its path
// (261 bytes): section "Library" from the live session without its password,
// "Service" with the configuration's name as "PluginCfgName", and the
// documents as "DocIdList" "DocId_<n>". E_FAIL for a null argument.
QAN_EXPORT_C HRESULT vyxdmplg_clientPluginWriteIniFile(char* path, const PluginCfg* cfg, const utlVyxList* docIds,
                                                       ClientLib* lib);
// Writes "DocId_<number>" (and "DocId_PID_<number>" for a Holdfast id with a
// persistent id) to "DocIdList". S_OK; E_FAIL for a null argument.
QAN_EXPORT_C HRESULT vyxdmplg_servicePluginWriteDocIdToIniFile(const char* iniFile, const DocId* id, LONG number);
// Reads a service request INI: from section "Service" each text asked for
// (256 bytes each) and "ExternalMsgs"; the documents of "DocIdList" appended
// to the list; the section of the request's kind into the request record.
// Missing numbers read as 4, missing texts as empty. Every argument but the
// path may be null. S_OK; E_FAIL when the path is null or names no file.
QAN_EXPORT_C HRESULT vyxdmplg_servicePluginReadIniFile(DmObj* request, utlVyxList* docIds, char* pluginName,
                                                       char* tempFileSpec, char* workingDir, char* logFile,
                                                       ClientLib* lib, LONG* externalMsgs, const char* iniFile);
// Reads "DocId_<number>" of "DocIdList" into id (zeroed first). E_FAIL when
// it is missing or empty, or parses into an empty id.
QAN_EXPORT_C HRESULT vyxdmplg_servicePluginReadDocIdFromIniFile(DocId* id, LONG number, LONG libType,
                                                                const char* iniFile);

// Expands the names in '%' of a command-line template: "DMInstall",
// "DMPlugin", "DMPluginFile", "DMId", else the environment variable of that
// name (unknown names stay as they are). The result is written, cut to size,
// only when it is not empty. S_OK; E_FAIL for a null output or template.
QAN_EXPORT_C HRESULT vyxdmplg_expandCmdLineArgs(char* out, DWORD size, const char* templateText,
                                                const PluginCfg* cfg, const utlVyxList* docIds, ClientLib* lib);

// ---- the client-side plug-in protocol (one INI file, open as ini) ----------------

// Section "LibraryInfo" from the live session of the library record that
// record's first member points to (no credentials). S_OK; E_FAIL for null.
QAN_EXPORT_C HRESULT vyxdmplg_clientsideClientLibInfoWriteToFile(CVyxConfigIni* ini, ClientLib* const* record);
// Section "ExitReturn": Status, Message, RefreshMode, FocusProperty.
QAN_EXPORT_C HRESULT vyxdmplg_clientsideExitReturnWriteToFile(CVyxConfigIni* ini, const PluginExitReturn* exitReturn);
QAN_EXPORT_C HRESULT vyxdmplg_clientsideExitReturnReadFromFile(CVyxConfigIni* ini, PluginExitReturn* exitReturn);
// Section "ItemData_1": the document id's parts by library type, then the
// properties of the profile's attribute lists numbered from 1 with
// "NumberOfProperties". E_FAIL when the profile or the library is null.
QAN_EXPORT_C HRESULT vyxdmplg_clientsideDocProfileWriteToFile(CVyxConfigIni* ini, const DmObj* profile, DocId* id,
                                                              ClientLib* lib);
// The properties of one attribute list (those with a name and a value),
// numbered on from *counter, which ends at the last number written.
QAN_EXPORT_C HRESULT vyxdmplg_clientsideDocAttrListWriteToFile(CVyxConfigIni* ini, const utlVyxList* attributes,
                                                               LONG* counter);
// The properties a plug-in updated ("PropertyUpdateFlag_<k>" not 0) of
// "ItemData_<item>" back into the profile's attributes found by their
// display names, each marked as updated.
QAN_EXPORT_C HRESULT vyxdmplg_clientsideDocProfileReadFromFile(DmObj* profile, LONG item, CVyxConfigIni* ini);

// ---- running plug-ins ------------------------------------------------------------

// Replaces the names in '%' of a path: "DMInstall" (the modules' folder),
// "DMPlugin" (the server plug-in root with server 1, else the client plug-in
// folder), else the environment variable (unknown names stay). The result,
// cut to size, replaces the path when it is not empty. S_OK.
QAN_EXPORT_C HRESULT vyxdmplg_expandEnvVariablesInPath(char* path, DWORD size, LONG server);
// The local (server 0) or library-side (server 1) path of a plug-in file
// (261 bytes). S_OK; E_FAIL for a null argument.
QAN_EXPORT_C HRESULT vyxdmplg_buildPluginFilePath(char* path, const PluginFileEntry* file, LONG server);
// Creates the plug-in base object, registers it in the running-object table
// and gives it (one reference) with its name. The failure of each step.
QAN_EXPORT_C HRESULT vyxdmplg_createPluginServerObject(IUnknown** plugin, BSTR* name);
// Starts a program plug-in: with a request file, the program and the file as
// its two arguments; without one, the program, its configured arguments and
// "/PluginServer" with the name of a plug-in server object made for it. The
// parent window is disabled while the program runs; it is waited for unless
// the record says not to. S_OK once started, else the reason it was not.
QAN_EXPORT_C HRESULT vyxdmplg_processPluginFileEXE(const PluginFileEntry* file, ClientLib* lib,
                                                   const char* requestFile, plat::HWND parent);
// Calls a library plug-in's entry point with the request file, or without
// one with the name of a plug-in server object made for the call: the
// entry's status, or why it could not be called.
QAN_EXPORT_C HRESULT vyxdmplg_processPluginFileDLL(const PluginFileEntry* file, ClientLib* lib,
                                                   const char* requestFile);
// Processes one plug-in configuration: a link or a command, or a file set
// brought up to date from the library and then run. argument is the request
// file of a file set, or the argument text of a link or command.
QAN_EXPORT_C HRESULT vyxdmplg_processPluginCfg(char* message, DWORD messageSize, PluginCfg* cfg, ClientLib* lib,
                                               LONG run, const char* argument, PluginExitReturn* callback,
                                               plat::HWND parent);
// The service side: writes a request file for the request and its documents,
// runs the service plug-in (type 3) with it and gives the plug-in's
// "ReturnStatus" (-1 when it could not run; 0 and nothing written for other
// types). "ReturnMsg" goes to message, and for a rendition "TempFileSpec" to
// tempFileSpec (each may be null).
QAN_EXPORT_C LONG vyxdmplg_servicePluginWriteIniFileAndProcess(char* message, DWORD messageSize, PluginCfg* cfg,
                                                               DmObj* request, const utlVyxList* docIds,
                                                               char* tempFileSpec, DWORD tempFileSpecSize,
                                                               const char* workingDir, const char* logFile,
                                                               ClientLib* lib, LONG externalMsgs);
// A menu or file-set plug-in of the library read through the cache, for the
// documents. E_FAIL for an empty name; the cache's failure.
QAN_EXPORT_C HRESULT vyxdmplg_clientProcessPluginCfg(const char* cfgName, const utlVyxList* docIds, LONG run,
                                                     plat::HWND parent, ClientLib* lib);
// A client callback: the plug-in gets a client file with the document and
// its profile and answers in it; the answer goes to the callback record and
// the profile. S_OK; E_FAIL for an empty name; the cache's failure.
QAN_EXPORT_C HRESULT vyxdmplg_clientsideProcessPluginCfg(PluginExitReturn* callback, const char* cfgName, DocId* id,
                                                         DmObj* profile, LONG unused, plat::HWND parent,
                                                         ClientLib* lib);
// Runs the client callbacks of the names (65 bytes each) in order; an empty
// name ends the set. S_OK.
QAN_EXPORT_C HRESULT vyxdmplg_clientsideProcessPluginSet(PluginExitReturn* callback, DocId* id, DmObj* profile,
                                                         const char* cfgNames, LONG count, plat::HWND parent,
                                                         ClientLib* lib);

// ---- product files ---------------------------------------------------------------

// vyxdmplg_processPluginProduct: interfaces/plgexports.h.
