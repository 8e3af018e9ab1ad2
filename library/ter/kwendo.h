// library/ter/kwendo.h — QanTer, the records-management client: declaration
// requests, automatic declaration, record pages, the file plan and the record
// open data of a records server reached over HTTP.
//
// Callers load QanTer by name and bind the kwendo_ exports they use. Every
// export returns an HRESULT and takes the library driver (or null) first; the
// driver only serves the library-log bracket of each call.
#pragma once

#include "platform/bstr.h"
#include "platform/export.h"
#include "platform/types.h"
#include "platform/unknown.h"

struct IVyxDmsLibrary;
struct LibSession;
struct LibCfg;
struct DocId;
struct utlVyxList;

// Results of the records server exchange.
inline constexpr HRESULT KWENDO_E_OSTRA_ERROR = static_cast<HRESULT>(0x80045201u);     // error answer
inline constexpr HRESULT KWENDO_E_HTTP_FAILED = static_cast<HRESULT>(0x80045204u);     // exchange failed
inline constexpr HRESULT KWENDO_E_HTTP_STATUS = static_cast<HRESULT>(0x80045205u);     // status other than 200

// The request URL holds at most this many characters; a longer one is refused.
inline constexpr unsigned kKwendoUrlMax = 2048;
// Entries the callers' id arrays hold; answers with more are cut there.
inline constexpr unsigned kKwendoMaxIds = 1000;

// One record of the record open data.
struct KwendoRecordOpenData {
    char achRecordId[65];
    char achVersions[2049];   // comma-separated; the record's own id between "<" and ">"
    BYTE pad[2];
    LONG lSeveralVersions;    // 1 when the versions hold a comma
};
static_assert(sizeof(KwendoRecordOpenData) == 2120);

// The security buffer of the record open data: two texts one after the other.
inline constexpr unsigned kKwendoSecurityTextSize = 2049;
inline constexpr unsigned kKwendoSecurityBufferSize = 2 * kKwendoSecurityTextSize;

// ---- Declaration request document ---------------------------------------------
// The document and record handles are COM objects: the caller releases the
// record handle it holds with Release; kwendo_TerminateXML gives up the
// document handle.
QAN_EXPORT_C HRESULT kwendo_InitDeclareXML(IVyxDmsLibrary* driver, plat::IUnknown** document);
QAN_EXPORT_C HRESULT kwendo_CreateRecord(IVyxDmsLibrary* driver, plat::IUnknown* document, plat::IUnknown** record,
                                         LONG recordTypeId, LONG parentComponentId);
QAN_EXPORT_C HRESULT kwendo_CreateRecordByProp(IVyxDmsLibrary* driver, plat::IUnknown* document,
                                               plat::IUnknown** record, const char* recordTypeName,
                                               const char* parentComponentPath);
QAN_EXPORT_C HRESULT kwendo_AddRecordItems(IVyxDmsLibrary* driver, plat::IUnknown* document, plat::IUnknown* record,
                                           const utlVyxList* docIds);
QAN_EXPORT_C HRESULT kwendo_ConvertXMLtoBSTR(IVyxDmsLibrary* driver, plat::IUnknown* document, BSTR* text);
QAN_EXPORT_C HRESULT kwendo_TerminateXML(IVyxDmsLibrary* driver, plat::IUnknown** document);

// ---- Requests whose answer goes back as text -----------------------------------
// The answer is a new BSTR the caller frees with SysFreeString.
QAN_EXPORT_C HRESULT kwendo_Declare(IVyxDmsLibrary* driver, const LibSession* session, const LibCfg* configuration,
                                    BSTR request, BSTR* answer);
QAN_EXPORT_C HRESULT kwendo_AutoDeclare(IVyxDmsLibrary* driver, const LibSession* session,
                                        const LibCfg* configuration, const DocId* docId, BSTR* answer);
QAN_EXPORT_C HRESULT kwendo_AddToExistingRecord(IVyxDmsLibrary* driver, const LibSession* session,
                                                const LibCfg* configuration, const DocId* declared,
                                                const DocId* added, BSTR* answer);
QAN_EXPORT_C HRESULT kwendo_GetManualURL(IVyxDmsLibrary* driver, const LibSession* session,
                                         const LibCfg* configuration, BSTR* url);
QAN_EXPORT_C HRESULT kwendo_GetViewURL(IVyxDmsLibrary* driver, const LibSession* session,
                                       const LibCfg* configuration, BSTR* url);

// ---- File plan and record queries ----------------------------------------------
// Value lists hold ValueEntry texts; id arrays hold kKwendoMaxIds entries.
QAN_EXPORT_C HRESULT kwendo_GetFilePlanViews(IVyxDmsLibrary* driver, const LibSession* session,
                                             const LibCfg* configuration, utlVyxList* names, utlVyxList* second,
                                             LONG* ids);
QAN_EXPORT_C HRESULT kwendo_GetChildComponents(IVyxDmsLibrary* driver, const LibSession* session,
                                               const LibCfg* configuration, utlVyxList* names, utlVyxList* titles,
                                               LONG* ids, LONG parentComponentId, LONG viewId);
QAN_EXPORT_C HRESULT kwendo_GetAllowableRecordTypes(IVyxDmsLibrary* driver, const LibSession* session,
                                                    const LibCfg* configuration, utlVyxList* names, LONG* ids,
                                                    LONG componentId, LONG viewId);
// records: a list of KwendoRecordOpenData, empty on entry; security: a buffer
// of kKwendoSecurityBufferSize bytes.
QAN_EXPORT_C HRESULT kwendo_GetRMRecordOpenData(IVyxDmsLibrary* driver, const LibSession* session,
                                                const LibCfg* configuration, const DocId* docId, utlVyxList* records,
                                                char* security);
