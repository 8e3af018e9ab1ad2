/* integration/api/vyxapint.h — the integration API for programs outside the
 * suite: the operation record and its document entries, their codes, and the
 * exports of QanApInt and QanApLdr.
 *
 * Plain C (C99), no other header of the suite. A program that is not
 * installed beside the suite loads QanApLdr by name, calls
 * vyxapldr_AppIntLoad, then loads QanApInt by name and binds the exports it
 * uses (the VYXAPINT_FN_* types give each one's pointer type).
 *
 * Every record is the suite's own, byte for byte: the library checks this
 * layout against its records when it is built. Pointer fields of a record are
 * 32-bit handles (a list's array, an entry's profile, the compound-document
 * node): they mean something only inside the process that made them. A list
 * is read with QanUtil's vyxutil_utlVyxListItem (VYXAPINT_FN_ListItem) and
 * built with vyxapint_appIntDocListAddDoc. Texts are 8-bit, UTF-8 here.
 *
 * Calling order of one operation: zero-fill a VyxAppIntOperation; set opCmd,
 * callFlags (bit 0 always, bit 1 when documents are given), hWndParent,
 * achAppName and appType; fill the operation's view of u; add the entries;
 * call vyxapint_appIntOperationProcess; read the results; clear pProfile of
 * every entry whose profile is still the caller's; call
 * vyxapint_appIntOperationFree. The record may be used again only once
 * freed and zero-filled.
 */
#ifndef QAN_INTEGRATION_VYXAPINT_H
#define QAN_INTEGRATION_VYXAPINT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Codes ------------------------------------------------------------------ */

enum VyxAppIntOpCmd {
    vyxAppIntOpCmdAddDocument = 1,
    vyxAppIntOpCmdCreateDocument = 2,
    vyxAppIntOpCmdPurgeCache = 3,
    vyxAppIntOpCmdCancelCheckout = 4,
    vyxAppIntOpCmdChangePassword = 6,
    vyxAppIntOpCmdCheckin = 7,
    vyxAppIntOpCmdCheckout = 8,
    vyxAppIntOpCmdCheckout2 = 9,
    vyxAppIntOpCmdCopy = 10,
    vyxAppIntOpCmdCopy2 = 11,
    vyxAppIntOpCmdCpDoc = 12,
    vyxAppIntOpCmdDelete = 13,
    vyxAppIntOpCmdFolderAdmin = 14,
    vyxAppIntOpCmdFolderAssign = 15,
    vyxAppIntOpCmdAskAddOption = 16,
    vyxAppIntOpCmdGetProfile = 19,
    vyxAppIntOpCmdGetTrackingValue = 20,
    vyxAppIntOpCmdRunCommand = 21,
    vyxAppIntOpCmdLifecycle = 22,
    vyxAppIntOpCmdLibrarySelect = 23,
    vyxAppIntOpCmdLogin = 24,
    vyxAppIntOpCmdLogout = 25,
    vyxAppIntOpCmdOpenPointerFile = 26,
    vyxAppIntOpCmdPowerSearch = 28,
    vyxAppIntOpCmdDocWindow = 29,
    vyxAppIntOpCmdPrint = 30,
    vyxAppIntOpCmdProperties = 32,
    vyxAppIntOpCmdRender = 35,
    vyxAppIntOpCmdReport = 36,
    vyxAppIntOpCmdRevise = 37,
    vyxAppIntOpCmdSearch = 39,
    vyxAppIntOpCmdSecurity = 40,
    vyxAppIntOpCmdChooseCommand = 41,
    vyxAppIntOpCmdSelectDocuments = 42,
    vyxAppIntOpCmdGetChildren = 43,
    vyxAppIntOpCmdSetTrackingValue = 45,
    vyxAppIntOpCmdTransition = 46,
    vyxAppIntOpCmdPreferences = 48,
    vyxAppIntOpCmdView = 55,
    vyxAppIntOpCmdViewerClose = 56,
    vyxAppIntOpCmdRefresh = 57,
    vyxAppIntOpCmdUpdateLibrary = 62,
    vyxAppIntOpCmdPluginCfg = 63,
    vyxAppIntOpCmdView2 = 64
};

enum VyxAppIntOpStatus {
    vyxAppIntOpStatusSuccess = 0,
    vyxAppIntOpStatusCancel = 2,
    vyxAppIntOpStatusUseHostOpen = 3,
    vyxAppIntOpStatusLocalFiles = 4,
    vyxAppIntOpStatusFailed = -1,
    vyxAppIntOpStatusNotRunning = -2,
    vyxAppIntOpStatusTimeOut = -3,
    vyxAppIntOpStatusBadFileType = -5
};

enum VyxAppIntAppType {
    vyxAppIntAppTypeCadEditor = 2,
    vyxAppIntAppTypeCadSecond = 3,
    vyxAppIntAppTypeWordProcessor = 4,
    vyxAppIntAppTypeSpreadsheet = 5,
    vyxAppIntAppTypePresentation = 6,
    vyxAppIntAppTypeMailClient = 7,
    vyxAppIntAppTypeAutoVue = 8,
    vyxAppIntAppTypeMyriad = 9,
    vyxAppIntAppTypeGroupware = 10
};

enum VyxAppIntHostDocCode {
    vyxAppIntHostDocCadEditor = 1,
    vyxAppIntHostDocWordProcessor = 10,
    vyxAppIntHostDocSpreadsheet = 11,
    vyxAppIntHostDocPresentation = 12,
    vyxAppIntHostDocMailClient = 13,
    vyxAppIntHostDocGroupware = 14
};

/* callFlags */
#define VYXAPPINT_CALL_SET 0x01u
#define VYXAPPINT_CALL_DOCS_GIVEN 0x02u
/* u.doc.opFlags */
#define VYXAPPINT_OP_OPEN 0x01u
#define VYXAPPINT_OP_OTHER_FILES 0x02u     /* also: quiet without documents; op 16: ask */
#define VYXAPPINT_OP_LOCAL_FILES 0x04u     /* op 16: offer Delete */
#define VYXAPPINT_OP_SELECT 0x08u          /* op 16: delete on the Delete answer */
#define VYXAPPINT_OP_CHECKIN_OPTIONS 0x10u
#define VYXAPPINT_OP_ASK_COPY 0x20u
#define VYXAPPINT_OP_POINTER_FILE 0x40u
#define VYXAPPINT_OP_MAIL_KIND_MASK 0x0Fu
/* u.doc.closeChoice */
#define VYXAPPINT_CLOSE_NOTHING 0
#define VYXAPPINT_CLOSE_ADD 1
#define VYXAPPINT_CLOSE_DELETE 2

#define VYXAPPINT_E_FAIL ((int32_t)0x80004005u)
#define VYXAPPINT_E_OUTOFMEMORY ((int32_t)0x8007000Eu)

/* ---- Records ---------------------------------------------------------------- */

typedef uint32_t VyxHandle; /* a window, list array, profile or node of this process */

typedef struct VyxList {    /* a counted list: count and the handle of its array */
    uint32_t dwNumInList;
    VyxHandle pArray;
} VyxList;

typedef struct VyxAppIntDoc { /* 1800 bytes */
    uint8_t docId[640];       /* the library's document id */
    VyxHandle pProfile;       /* document profile (kind 73) owned by the entry, or 0 */
    uint8_t reserved1[261];
    char achFileName[282];    /* file name part (child entries) */
    char achFileSpec[261];    /* local file */
    char achTitle[257];
    char achLibrary[65];
    uint8_t reserved2[2];
    int32_t fileSize;
    uint8_t reserved3[4];
    int32_t fileDate;
    int32_t hostDocCode;      /* VyxAppIntHostDocCode */
    uint8_t reserved4[4];
    VyxList children;         /* VyxAppIntDoc entries */
} VyxAppIntDoc;

typedef struct VyxAppIntDocView { /* u.doc: 1, 2, 4, 7 to 11, 16, 42, 55, 56, 62, 64 */
    uint32_t opFlags;
    char achFileSpec[261];    /* op 16: the file; selection: extensions; 1/2 with type 10: form */
    char achPrompt[259];      /* op 16: the question; open: folder for the local copy */
    int32_t closeReason;
    int32_t closeChoice;      /* out, op 16 */
    uint32_t maxDocs;
} VyxAppIntDocView;

typedef struct VyxAppIntTrackingView { /* u.tracking: 20, 45 */
    char achFileSpec[261];
    char achValueName[257];
    char achValue[513];
} VyxAppIntTrackingView;

typedef struct VyxAppIntMenuItemView { /* u.menuItem: 21 (a 252-byte menu entry) */
    int32_t itemType;
    uint8_t style;
    char achLabel[100];
    uint8_t reserved[11];
    int32_t cmdId;
    char achText1[65];
    char achText2[67];
} VyxAppIntMenuItemView;

typedef struct VyxAppIntChildrenView { /* u.children: 43 */
    uint8_t reserved[272];
    int32_t pickMode;
} VyxAppIntChildrenView;

typedef struct VyxAppIntCpDocView { /* u.cpdoc: 12 */
    uint32_t cpdocOp;
    uint8_t cpDoc[5908];      /* compound-document node */
    VyxHandle pCpDocExtra;
} VyxAppIntCpDocView;

typedef struct VyxAppIntPointerFileView { /* u.pointerFile: 26 */
    uint32_t mode;
    char achFileSpec[261];
} VyxAppIntPointerFileView;

typedef struct VyxAppIntPluginView { /* u.plugin: 63 */
    uint32_t mode;
    uint32_t kind;
    int32_t productArg;
    uint32_t productId;
    char achPluginCfg[65];
} VyxAppIntPluginView;

typedef struct VyxAppIntOperation { /* 6656 bytes */
    int32_t opCmd;            /* VyxAppIntOpCmd */
    uint32_t callFlags;
    int32_t opStatus;         /* VyxAppIntOpStatus, written by the client */
    VyxHandle hWndParent;     /* 0: the desktop's window */
    char achAppName[264];
    int32_t appType;          /* VyxAppIntAppType */
    VyxList docList;          /* VyxAppIntDoc entries */
    VyxHandle pCpDoc;
    uint8_t reserved1[4];
    char achLibrary[65];      /* out: library of the chosen documents */
    uint8_t reserved2[3];
    union {
        VyxAppIntDocView doc;
        VyxAppIntTrackingView tracking;
        struct {
            char achLibrary[65];
        } library;            /* 23 */
        VyxAppIntMenuItemView menuItem;
        VyxAppIntChildrenView children;
        VyxAppIntCpDocView cpdoc;
        VyxAppIntPointerFileView pointerFile;
        VyxAppIntPluginView plugin;
        uint8_t bytes[6288];
    } u;
} VyxAppIntOperation;

#if defined(__cplusplus)
static_assert(sizeof(VyxAppIntDoc) == 1800, "AppIntDoc is 1800 bytes");
static_assert(sizeof(VyxAppIntOperation) == 6656, "AppIntOperation is 6656 bytes");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(VyxAppIntDoc) == 1800, "AppIntDoc is 1800 bytes");
_Static_assert(sizeof(VyxAppIntOperation) == 6656, "AppIntOperation is 6656 bytes");
#endif

struct DmObj; /* an object record of the suite (profile, configuration) */

/* ---- QanApInt --------------------------------------------------------------- */

#if defined(QAN_BUILDING_APINT)
#define VYXAPINT_API __attribute__((visibility("default")))
#else
#define VYXAPINT_API
#endif

VYXAPINT_API int32_t vyxapint_appIntOperationProcess(VyxAppIntOperation* operation);
VYXAPINT_API void vyxapint_appIntOperationFree(VyxAppIntOperation* operation);
VYXAPINT_API void vyxapint_appIntDocFree(VyxAppIntDoc* document);
VYXAPINT_API int32_t vyxapint_appIntDocListCreate(VyxList* list, uint32_t count);
VYXAPINT_API int32_t vyxapint_appIntDocListAddDoc(VyxList* list, const VyxAppIntDoc* document);
VYXAPINT_API void vyxapint_appIntDocListFree(VyxList* list);
VYXAPINT_API int32_t vyxapint_desktopIsRunning(void);
VYXAPINT_API int32_t vyxapint_desktopWaitForLogin(VyxHandle window, int32_t seconds, int32_t showMessage);
VYXAPINT_API int32_t vyxapint_desktopStart(VyxHandle owner);
VYXAPINT_API int32_t vyxapint_desktopGetDocList(VyxList* documents);
VYXAPINT_API int32_t vyxapint_PropertyExchangeGetListByLibraryAndAppType(VyxList* list, const char* library,
                                                                         int32_t appType);
VYXAPINT_API int32_t vyxapint_PropertyExchangeGetCfg(struct DmObj* cfg, const char* library, const char* cfgName);
VYXAPINT_API int32_t vyxapint_AppIntegrationGetCfg(struct DmObj* cfg, const char* fileSpec, const char* library,
                                                   int32_t appType);
VYXAPINT_API void vyxapint_PartialObjectListFree(VyxList* list);
VYXAPINT_API void vyxapint_ProfileFree(struct DmObj* profile);
VYXAPINT_API void vyxapint_BuildValueFromProfile(char* text, const struct DmObj* profile);
/* Marks every attribute of the source that has a value to be applied, then
 * copies the values into the destination. */
VYXAPINT_API int32_t vyxapint_ProfileDuplicate(struct DmObj* destination, struct DmObj* source);
VYXAPINT_API int32_t vyxapint_ProfileSetAttrValue(const char* value, const char* name, struct DmObj* profile);
VYXAPINT_API int32_t vyxapint_ProfileGetAttrValue(char* buffer, uint32_t size, const char* name,
                                                  const struct DmObj* profile);
VYXAPINT_API int32_t vyxapint_objectAllocInitialize(struct DmObj** object, int32_t libType, int32_t objType,
                                                    void* initial);
VYXAPINT_API void vyxapint_objectAllocFree(struct DmObj** object);
VYXAPINT_API int32_t vyxapint_objectCopy(struct DmObj* destination, const struct DmObj* source);
VYXAPINT_API int32_t vyxapint_DisplayError(const void* errorRecord, const char* library, int32_t value);
/* entry: a property-exchange entry (flags word, add setting, then the
 * library attribute in 65 characters, by name or as a reference). */
VYXAPINT_API int32_t vyxapint_AssignValueToProfile(int32_t* changed, struct DmObj* profile, const void* entry,
                                                   int32_t appType, const char* value);

/* The text buffer of vyxapint_BuildValueFromProfile holds at least this. */
#define VYXAPINT_SPEC_TEXT_SIZE 2049

/* ---- QanApLdr --------------------------------------------------------------- */

/* 0, or the platform's error code of the first library that did not load. */
VYXAPINT_API int32_t vyxapldr_AppIntLoad(void);
VYXAPINT_API void vyxapldr_AppIntUnload(void);

/* ---- Pointer types for binding by name -------------------------------------- */

typedef int32_t (*VYXAPINT_FN_appIntOperationProcess)(VyxAppIntOperation*);
typedef void (*VYXAPINT_FN_appIntOperationFree)(VyxAppIntOperation*);
typedef int32_t (*VYXAPINT_FN_appIntDocListAddDoc)(VyxList*, const VyxAppIntDoc*);
typedef int32_t (*VYXAPINT_FN_desktopIsRunning)(void);
typedef int32_t (*VYXAPINT_FN_desktopWaitForLogin)(VyxHandle, int32_t, int32_t);
typedef int32_t (*VYXAPLDR_FN_AppIntLoad)(void);
typedef void (*VYXAPLDR_FN_AppIntUnload)(void);
/* QanUtil's element of a list: its address, or null past the end. */
typedef void* (*VYXAPINT_FN_ListItem)(const VyxList* list, uint32_t index, uint32_t elementSize);

#ifdef __cplusplus
}
#endif

#endif
