// client/commands/vyxclcmd.h — the client command library QanClCmd: every
// user command of the desktop client, whatever starts it, runs through one
// processor with a command record (kind 76).
//
// The desktop control, the add-ins, automation and the client dialogs bind
// these exports by name or link them. Results are HRESULT-style: 0 success,
// E_FAIL (0x80004005) for refused or failed steps, the library's codes passed
// on. The running desktop is reached only through the running-object table
// (interfaces/vyxdesktop.h); a desktop pointer argument may be null, and the
// desktop is then looked up for the call and released again.
#pragma once

#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/session.h"
#include "interfaces/clcmdexports.h"
#include "interfaces/vyxdesktop.h"
#include "platform/export.h"
#include "platform/types.h"
#include "platform/variant.h"
#include "platform/window.h"

// One entry of a menu configuration (252 bytes, twenty to a menu).
using MenuItem = MenuEntry;
inline constexpr LONG vyxMenuItemTypeCommand = 1;
inline constexpr LONG vyxMenuItemTypeMenu = 2;
inline constexpr LONG vyxMenuItemTypeUserDefined = 3;
inline constexpr LONG vyxMenuItemTypeSeperator = 4;

// ---- Menus and command entry points -----------------------------------------------

QAN_EXPORT_C int vyxDmMenuCmd(IVyxDmsDesktop* desktop, const MenuItem* item, HWND parent);
QAN_EXPORT_C int vyxDmCmdCommand(LONG cmdId, HWND parent, DmCmd* cmd, ClientLib* lib, IVyxDmsDesktop* desktop);
QAN_EXPORT_C int vyxDmCmdPopupMenu(IVyxDmsDesktop* desktop, const VyxPoint* point, const void* tpmParams,
                                   const char* library, const char* cacheMachine, const char* soapUrl,
                                   const char* menuName, BOOL runDefault, BOOL rowHit, LONG rowKind,
                                   const DocId* rowDocId, HWND parent);
QAN_EXPORT_C void vyxDmDocumentRightMouseMenu(const VyxPoint* point, utlVyxList* docIds, const ClientLib* reference,
                                              HWND parent);
// Command images: the language library's icons "VYXDMCMD_ICON_<id>" (the
// alternate picture of a command is id + 100, tried first when asked for).
// GetCommandImageById gives a 23 × 23 bitmap on the button face, owned by the
// caller (plat::deleteBitmap), or 0 when the command has no icon.
// AddCmdImageToImageListById appends the icon at size × size to the list,
// making one (size × size) when *imageList is 0; the index, or -1.
QAN_EXPORT_C void vyxDmCmdGetCommandImageById(DWORD* bitmap, LONG cmdId, BOOL alternate);
QAN_EXPORT_C int vyxDmCmdAddCmdImageToImageListById(DWORD* imageList, LONG cmdId, int size, BOOL alternate);

// The desktop control, once its window and menus are made: remembers its
// page (desktop INI [Startup] DefaultPage) for the next start; E_FAIL
// without a page. At its close: nothing to do but trace.
QAN_EXPORT_C HRESULT vyxDmCmdStartupDesktop(HWND parent, const char* desktopUrl);
QAN_EXPORT_C HRESULT vyxDmCmdCloseDesktop(HWND parent);

// ---- The processor ---------------------------------------------------------------------

QAN_EXPORT_C int vyxmaincmd_cmdHoldfastMgrFilter(utlVyxList* refresh, DocId* docId, DmCmd* cmd, HWND parent,
                                                 ClientLib* lib);
QAN_EXPORT_C int vyxmaincmd_getHoldfastMgrBaseItemType(LONG* baseType, const DocId* docId, HWND parent,
                                                       ClientLib* lib);
QAN_EXPORT_C int vyxutilcmd_dmcmdSetVyxCommandData(DmCmd* cmd, const utlVyxList* docIds, ClientLib* lib);

// ---- Desktop access ----------------------------------------------------------------------

QAN_EXPORT_C HRESULT vyxdsktpcmd_getDesktop(IVyxDmsDesktop** desktop);
QAN_EXPORT_C BOOL vyxdsktpcmd_desktopIsRunning();
QAN_EXPORT_C HRESULT vyxdsktpcmd_getDesktopWindow(HWND* window);
QAN_EXPORT_C HRESULT vyxdsktpcmd_getDesktopServerNames(char* group, DWORD groupSize, char* cacheServer,
                                                       DWORD cacheServerSize, char* soapServer, DWORD soapServerSize);
QAN_EXPORT_C HRESULT vyxdsktpcmd_setDesktop();
QAN_EXPORT_C HRESULT vyxdsktpcmd_libraryGetClientLib(ClientLib* lib, const char* libraryName,
                                                     IVyxDmsDesktop* desktop);
QAN_EXPORT_C HRESULT vyxdsktpcmd_libraryGetList(utlVyxList* libraries, LONG mode, IVyxDmsDesktop* desktop);
QAN_EXPORT_C HRESULT vyxdsktpcmd_libraryGetValidatedList(utlVyxList* libraries, LONG mode, DWORD minimum,
                                                         DWORD maximum, BOOL showMessages,
                                                         IVyxDmsDesktop* desktop);
QAN_EXPORT_C BOOL vyxdsktpcmd_libraryIsDesktopSession(const ClientLib* lib, IVyxDmsDesktop* desktop);
QAN_EXPORT_C HRESULT vyxdsktpcmd_libraryGetLibAndClientCfgFromCache(DmObj* libraryCfg, DmObj* clientCfg,
                                                                    const char* library, const char* cacheMachine,
                                                                    const char* soapUrl, const char* user,
                                                                    const char* group);
QAN_EXPORT_C HRESULT vyxdsktpcmd_libraryGetLibAndClientCfgFromDesktop(DmObj* libraryCfg, DmObj* clientCfg,
                                                                      const char* library,
                                                                      IVyxDmsDesktop* desktop);
QAN_EXPORT_C HRESULT vyxdsktpcmd_appintegrationGetByLibAndAppType(DmObj* appIntCfg, const char* library,
                                                                  char* cacheMachine, char* soapUrl, LONG appType);
QAN_EXPORT_C HRESULT vyxdsktpcmd_libraryGetViewData(DmObj* viewCfg, VARIANT* userSort, VARIANT* displayProperties,
                                                    HWND* listWindow, const char* library, IVyxDmsDesktop* desktop);
QAN_EXPORT_C HRESULT vyxdsktpcmd_documentGetDesktopDocList(utlVyxList* docIds, LONG mode, const DocId* parent,
                                                           LONG childType, const char* componentCfgName,
                                                           IVyxDmsDesktop* desktop);
QAN_EXPORT_C HRESULT vyxdsktpcmd_folderGetDesktopFolderList(utlVyxList* folderIds, LONG mode,
                                                            IVyxDmsDesktop* desktop);
QAN_EXPORT_C HRESULT vyxdsktpcmd_folderGetSelectedFolderLink(DmObj* folderLink, IVyxDmsDesktop* desktop);
QAN_EXPORT_C HRESULT vyxdsktpcmd_refreshDocList(const utlVyxList* docIds, BOOL reread, IVyxDmsDesktop* desktop);
QAN_EXPORT_C HRESULT vyxdsktpcmd_cmdRefresh(DmCmd* cmd, HWND parent);
QAN_EXPORT_C HRESULT vyxdsktpcmd_userprefsAddRecentDocuments(const utlVyxList* docIds, BOOL sendToServer,
                                                             HWND parent, ClientLib* lib);

// ---- Login, logout, password ----------------------------------------------------------------

QAN_EXPORT_C HRESULT vyxlogincmd_cmdLogin(DmCmd* cmd, HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxlogincmd_cmdLogout(DmCmd* cmd, HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxlogincmd_cmdChangePassword(DmCmd* cmd, HWND parent, ClientLib* lib);

// ---- Validation --------------------------------------------------------------------------------


// ---- Document status, support files, library selection ----------------------------------------

QAN_EXPORT_C HRESULT vyxutilcmd_cmdGetSupportFiles(utlVyxList* fileNames, LONG unused, HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxutilcmd_getCheckoutStatusData(char* user, char* group, DocId* docId, DmObj* profile,
                                                      LONG cmdId, ClientLib* lib, BOOL showMessages, HWND parent);
QAN_EXPORT_C HRESULT vyxutilcmd_cmdGetReturnStatusStringForDocId(char* text, DWORD size, const DocId* docId);
QAN_EXPORT_C HRESULT vyxutilcmd_inifileGetPathByCmdId(char* folder, LONG cmdId, HWND parent);
QAN_EXPORT_C HRESULT vyxutilcmd_librarySelect(char* libraryName, const char* prompt, BOOL logIn, HWND parent);
QAN_EXPORT_C HRESULT vyxutilcmd_cmdFullyValidateDocIdList(utlVyxList* docIds, HWND parent, ClientLib* lib);

// ---- Utilities -------------------------------------------------------------------------------------

QAN_EXPORT_C HRESULT vyxutilcmd_inifileGetLastDirectoryByCmdId(char* folder, LONG cmdId, LONG direction);
QAN_EXPORT_C HRESULT vyxutilcmd_userprefGetPathByCmdId(char* folder, LONG* ask, LONG cmdId, HWND parent,
                                                       ClientLib* lib);
QAN_EXPORT_C HRESULT vyxutilcmd_multidocBuildProcessList(utlVyxList* batch, DWORD* position, DWORD batchSize,
                                                         const utlVyxList* master);
// The batched run of the command's library document command over the master
// list: status texts textId, textId + 1, textId + 2; after each batch the
// caller's step (may be null) with its context; the number of documents sent
// (may be null).
using VyxBatchStep = void (*)(utlVyxList* batch, void* context);
QAN_EXPORT_C HRESULT vyxutilcmd_multidocProcessDocumentCmd(utlVyxList* master, DmCmd* cmd, HWND parent,
                                                           ClientLib* lib, UINT textId, BOOL showErrors,
                                                           VyxBatchStep step, void* context, DWORD* processed);
QAN_EXPORT_C HRESULT vyxutilcmd_readClassAndStateFromProfile(char* className, char* stateName, const DmObj* profile,
                                                             ClientLib* lib);
QAN_EXPORT_C HRESULT vyxutilcmd_setClassAndStateFromProfile(const char* className, const char* stateName,
                                                            DmObj* profile, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxutilcmd_fileCADFileCleanup(const char* path);
QAN_EXPORT_C HRESULT vyxutilcmd_checkFileExclusive(const char* path, LONG unused1, LONG unused2, LONG unused3);
QAN_EXPORT_C HRESULT vyxutilcmd_cmdGetRMOpenCheckStatus(DocId* docId, HWND parent, const DmObj* libraryCfg,
                                                        ClientLib* lib, LONG* status);
// The records-management open check: 0 to go on, E_FAIL to leave the document
// unopened (a refusal, a cancel, or a records server that cannot be asked).
QAN_EXPORT_C HRESULT vyxutilcmd_cmdRMOpenCheck(UINT commandNameId, DocId* docId, HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxutilcmd_cmdPerformRMOpenCheck(UINT commandNameId, DocId* docId, HWND parent,
                                                      const DmObj* libraryCfg, ClientLib* lib, LONG* cancelled);
QAN_EXPORT_C HRESULT vyxutilcmd_GetRMRecordOpenData(const DmObj* libraryCfg, ClientLib* lib, const DocId* docId,
                                                    utlVyxList* records, char* reply);

// ---- Option dialogs ----------------------------------------------------------------------------------

inline constexpr int vyxAddOptionNothing = 0;
inline constexpr int vyxCheckinOptionNothing = 0;

QAN_EXPORT_C HRESULT vyxutilcmd_authenticateUser(ClientLib* lib, LONG limitMode, HWND parent);
QAN_EXPORT_C int vyxutilcmd_cmdDisplayLinkToDocumentOptions(DocId* outDocId, const utlVyxList* candidates,
                                                            const char* localPath, BOOL mayAddLocal,
                                                            BOOL showDeleteLocal, BOOL mayLink, ClientLib* lib,
                                                            LONG reserved, HWND parent);
QAN_EXPORT_C int vyxutilcmd_cmdDisplayCheckinOptions(const DocId* docId, const DmObj* profile, const char* text,
                                                     const char* localPath, LONG sizeAtCheckout, LONG timeAtCheckout,
                                                     BOOL showCheckin, BOOL showCancelCheckout, BOOL showNothing,
                                                     BOOL showUpdateLibrary, HWND parent);
QAN_EXPORT_C int vyxutilcmd_utlGetAddOption(const char* message, const char* fileName, LONG reason, BOOL showDelete,
                                            HWND parent);
QAN_EXPORT_C HRESULT vyxutilcmd_cmdDisplayDmCmdConfirmation(const DocId* docId, LONG cmdId, HWND parent);
QAN_EXPORT_C HRESULT vyxutilcmd_cmdSelectFromList(utlVyxList* outList, const utlVyxList* inList, LONG maximum,
                                                  BOOL enableDone, const char* title, HWND parent, LONG unused);
QAN_EXPORT_C HRESULT vyxutilcmd_cmdGetNewFileName(char* newName, const char* currentName, HWND parent);
QAN_EXPORT_C HRESULT vyxutilcmd_cmdDisplayRevNumber(char* revision, BOOL editable, HWND parent);
QAN_EXPORT_C HRESULT vyxutilcmd_cmdGetLaunchOption(LONG* result, HWND parent);

// ---- Launching -------------------------------------------------------------------------------------

inline constexpr LONG vyxLaunchModeView = 0;
inline constexpr LONG vyxLaunchModeEdit = 1;

QAN_EXPORT_C HRESULT vyxlaunchcmd_launchDocument(DmCmd* cmd, LONG mode, BOOL showErrors, const ClientToolEntry* table,
                                                 ClientLib* lib, HWND parent);
// Launches the downloaded compound children below the node, depth first.
QAN_EXPORT_C HRESULT vyxlaunchcmd_launchChildren(const DmObj* node, LONG mode, BOOL showErrors,
                                                 const ClientToolEntry* table, ClientLib* lib, HWND parent);
QAN_EXPORT_C HRESULT vyxlaunchcmd_launchFile(const char* path, const DocId* docId, const DmObj* profile,
                                             const DmObj* cpDocTree, LONG mode, const ClientToolEntry* table,
                                             ClientLib* lib, BOOL showErrors, HWND parent);
QAN_EXPORT_C HRESULT vyxlaunchcmd_getApplication(char* program, char* arguments, const char* path, LONG mode,
                                                 const ClientToolEntry* table);
QAN_EXPORT_C HRESULT vyxlaunchcmd_getCadApplication(char* program, char* arguments, const char* path, LONG mode,
                                                    const ClientToolEntry* table);
QAN_EXPORT_C HRESULT vyxlaunchcmd_isIntegratedApplication(LONG* integrated, const char* path, LONG mode,
                                                          const ClientToolEntry* table);
// Hands the file to the outside viewer: to its integration window
// "VYXAutoVueWindow" (WM_COPYDATA, data 5500, the path in 528 bytes; sent
// again while it answers busy, for at most 30 s) when one of this process is
// there, else to the viewer program with the argument text and the path. The
// viewer is started first when neither its window nor the integration is
// there (message 10103 when it does not start). E_FAIL for a path of 528
// bytes or more.
QAN_EXPORT_C HRESULT vyxlaunchcmd_openInViewer(const char* path, const char* program, const char* arguments,
                                               BOOL showErrors, const ClientToolEntry* table, const DmObj* profile,
                                               HWND parent);
QAN_EXPORT_C HRESULT vyxlaunchcmd_cmdPluginProduct(DmCmd* cmd, HWND parent, ClientLib* lib);

// ---- Document commands: add, update library, delete, properties, revise, links, markups --

struct AppIntDoc;

// Add and create (commands 4, 5, 6, 59, 66); every add ends in addDocument:
// 0, 2 when the user cancelled the profile form, or the failure.
QAN_EXPORT_C HRESULT vyxaddcmd_cmdAddFile(utlVyxList* refresh, DmCmd* cmd, HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxaddcmd_cmdAddFiles(utlVyxList* refresh, DmCmd* cmd, const char* presetClass, HWND parent,
                                           ClientLib* lib);
QAN_EXPORT_C HRESULT vyxaddcmd_cmdAddFromDocument(utlVyxList* refresh, const DocId* source, DmCmd* cmd,
                                                  HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxaddcmd_cmdCreate(utlVyxList* refresh, DmCmd* cmd, const char* presetClass, HWND parent,
                                         ClientLib* lib);
QAN_EXPORT_C HRESULT vyxaddcmd_cmdAddFromTemplate(DmCmd* cmd, HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxaddcmd_cmdAddByClass(utlVyxList* refresh, DmCmd* cmd, HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxaddcmd_addDocument(utlVyxList* refresh, DocId* newId, DmCmd* cmd, LONG compoundMode,
                                           HWND parent, ClientLib* lib);

// Update library (command 50): the local copy of a checked-out document
// sent as its new content while it stays checked out.
QAN_EXPORT_C HRESULT vyxupdatelcmd_cmdUpdateLibrary(utlVyxList* refresh, DocId* docId, DmCmd* cmd, HWND parent,
                                                    ClientLib* lib);
QAN_EXPORT_C HRESULT vyxupdatelcmd_cmdProcessVyxUpdateLibrary(utlVyxList* refresh, DocId* docId, DmCmd* cmd,
                                                              HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxupdatelcmd_cmdDocumentUpdateLibrary(utlVyxList* refresh, DocId* docId, DmCmd* cmd,
                                                            LONG compoundFlags, HWND parent, ClientLib* lib);
// Delete (command 18) and the user-defined menu entries.
QAN_EXPORT_C HRESULT vyxdeletecmd_cmdDelete(utlVyxList* refresh, utlVyxList* docIds, DmCmd* cmd, HWND parent,
                                            ClientLib* lib);
QAN_EXPORT_C HRESULT vyxusercmd_cmdUserDefined(const MenuItem* item, utlVyxList* docIds, HWND parent, DmCmd* cmd,
                                               ClientLib* lib, IVyxDmsDesktop* desktop);
// Properties (command 30, or 42 to view them) and the update of properties
// of several documents (54).
QAN_EXPORT_C HRESULT vyxpropertiescmd_cmdProperties(utlVyxList* refresh, DocId* docId, LONG mode, DmCmd* cmd,
                                                    HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxpropertiescmd_cmdMultiProperties(utlVyxList* refresh, utlVyxList* docIds, DmCmd* cmd,
                                                         HWND parent, ClientLib* lib);
// Revise (command 37).
QAN_EXPORT_C HRESULT vyxrevisecmd_cmdRevise(utlVyxList* refresh, DocId* docId, DmCmd* cmd, HWND parent,
                                            ClientLib* lib);
QAN_EXPORT_C HRESULT vyxrevisecmd_cmdProcessVyxRevise(utlVyxList* refresh, DocId* docId, DmCmd* cmd, HWND parent,
                                                      ClientLib* lib);
QAN_EXPORT_C HRESULT vyxrevisecmd_cmdDocumentRevise(utlVyxList* refresh, DocId* docId, DmCmd* cmd, HWND parent,
                                                    ClientLib* lib);
// Compound-document links (command 16) and the names of relation types
// (100 characters).
QAN_EXPORT_C HRESULT vyxcpdoccmd_cmdCpDocManager(utlVyxList* refresh, utlVyxList* docIds, DmCmd* cmd, HWND parent,
                                                 ClientLib* lib);
QAN_EXPORT_C HRESULT vyxcpdocmgrcmd_cmdCpDocMgrProcess(utlVyxList* docIds, DmCmd* cmd, HWND parent, ClientLib* lib);
QAN_EXPORT_C void vyxcpdoccmd_relTypeGetName(char* name, LONG type);
// Markups of a document: the tracked ones, or the user's choice (mode 1).
QAN_EXPORT_C HRESULT vyxmaincmd_markupListGet(utlVyxList* entries, const AppIntDoc* doc, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxmaincmd_markupSelect(utlVyxList* entries, const AppIntDoc* doc, LONG mode, LONG unused,
                                             HWND parent, ClientLib* lib);

// ---- Reports: interfaces/clcmdexports.h ------------------------------------------------------------

// ---- About -----------------------------------------------------------------------------------------

// The about dialog over the parent (command 3); 0.
QAN_EXPORT_C HRESULT vyxaboutcmd_cmdAbout(DmCmd* cmd, HWND parent, ClientLib* lib);
