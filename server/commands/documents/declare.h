// server/commands/documents/declare.h — declaring documents as records in
// the outside records-management system (command 65): the work record of
// each document, the result of a declaration and the helpers that collect a
// record's items, queue a missing PDF, split the records server's reply and
// write the declaration into the documents' lifecycle history.
#pragma once

#include "server/commands/documents/cdtws.h"
#include "server/commands/documents/docdata.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/session.h"
#include "core/util/vyxlist.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace declare {

// Failures of the declaration.
inline constexpr HRESULT kErrWorkRecords = plat::hresult(0x80044825);   // work records not allocated
inline constexpr HRESULT kErrLoad = plat::hresult(0x80044826);          // records client not loaded
inline constexpr HRESULT kErrExport = plat::hresult(0x80044827);        // an export of it is missing
inline constexpr HRESULT kErrServer = plat::hresult(0x80045201);        // the server answered with an error
inline constexpr HRESULT kErrLifecycle = plat::hresult(0x80045202);     // history after a declaration
inline constexpr HRESULT kErrRequest = plat::hresult(0x80045203);       // building or sending the request
inline constexpr HRESULT kErrRefused = plat::hresult(0x80045205);       // the server refused
inline constexpr HRESULT kErrRendition = plat::hresult(0x80045206);     // queuing the missing PDF
// A document's result before it is processed.
inline constexpr HRESULT kNotProcessed = -99;

// Declaration modes (first word of the command's argument area).
inline constexpr LONG kModeAutomatic = 0;
inline constexpr LONG kModeGiven = 1;        // the record's texts and creation values from the command
inline constexpr LONG kModeByProperty = 2;   // the record's texts from two properties of the document

// What the records server answered for a declaration, and the record's texts.
struct DeclarationResult {
    char achRecordId[257];
    char achFirstText[261];
    char achSecondText[257];
};
static_assert(sizeof(DeclarationResult) == 775);

// One document of the command: its class configuration (the declaration
// settings) and what is declared for it.
struct WorkRecord {
    ClassCfg settings;
    utlVyxList items;     // DocId entries of the record
    LONG lPdfMissing;     // 1: the class wants a PDF that the document lacks
    DeclarationResult result;
    BYTE pad[1];
};
static_assert(sizeof(WorkRecord) == 9384);
static_assert(offsetof(WorkRecord, items) == 8596);
static_assert(offsetof(WorkRecord, lPdfMissing) == 8604);
static_assert(offsetof(WorkRecord, result) == 8608);

// The declaration settings of a class configuration.
inline constexpr int kRelationSwitchCount = 11;
// Relation types of the eleven switches, in order, and their link mask bits.
inline constexpr DWORD kRelationMaskBits[kRelationSwitchCount] = {0x20,  0x40,    0x80,  0x400, 0x100, 0x8000,
                                                                   0x10000, 0x200, 0x800, 0x1000, 0x2000};
inline constexpr int kPdfSwitch = 9;            // relation type 21, the PDF rendition of the document
inline constexpr DWORD kPdfMask = 0x1000;
inline constexpr DWORD kHistoryFlag = 1u << 1;  // ClassCfg::dwLifeCycle: keep a declaration history

inline DWORD relationMask(const ClassCfg& c)
{
    DWORD mask = 0;
    for (int i = 0; i < kRelationSwitchCount; ++i)
        if (c.alValues[i])
            mask |= kRelationMaskBits[i];
    return mask;
}
inline DWORD childrenDepth(const ClassCfg& c) { return static_cast<DWORD>(c.lValue2944) & 0x3u; }
inline bool pdfRequired(const ClassCfg& c) { return c.lValue2828 != 0; }
inline bool declarePdf(const ClassCfg& c) { return c.alValues[kPdfSwitch] != 0; }
inline const char* renditionName(const ClassCfg& c) { return c.achText2832; }
inline bool keepsHistory(const ClassCfg& c) { return (c.dwLifeCycle & kHistoryFlag) != 0; }
// The properties whose values give the record's first and second text (mode 2).
inline const char* firstTextProperty(const ClassCfg& c) { return c.map.texts.achText1; }
inline const char* secondTextProperty(const ClassCfg& c) { return c.map.texts.achText2; }

// The 32-bit result field of a document id.
using docdata::resultOf;

// Configuration reads look in the server cache first.
inline constexpr LONG kCfgReadCacheFirst = 1;

// The document's profile, read with document data (216) through the driver
// into a new profile of the read command.
HRESULT readProfile(docdata::Command& read, const DocId& docId, IVyxDmsLibrary* driver);
// The document id's repository item reference from its profile.
HRESULT fillItemReference(DocId* docId, IVyxDmsLibrary* driver);
// The class configuration named by the class property of the profile.
HRESULT readClass(ClassCfg* settings, const DmObj* profile, const char* classProperty, IVyxDmsLibrary* driver);
// The driver's session record (freed by the caller with vyxdmobj_ObjectFree).
bool readSession(LibSession& session, IVyxDmsLibrary* driver);
// The pieces of a reply of the records server (its first 2048 characters
// cut at every ","), and whether a piece is an error of the records server.
std::vector<std::string> replyPieces(const char16_t* reply);
bool isServerError(std::string_view piece);

} // namespace declare

// ---- helpers of the declaration -------------------------------------------------------

// Appends the document to the list (its repository item reference filled
// from its profile first), with related children and its PDF as asked.
// pdfMissing is 1 when the class requires a PDF and the document has none.
HRESULT vyxcdtws_declareAddItem(LONG withRelated, LONG withPdf, LONG* pdfMissing, const ClassCfg* settings,
                                utlVyxList* docIds, DocId* docId, IVyxDmsLibrary* driver);
// Appends the children of the relation types the class declares with the document.
HRESULT vyxcdtws_declareGetNonPDFRelatedItems(DocId* docId, const ClassCfg* settings, utlVyxList* docIds,
                                              IVyxDmsLibrary* driver);
// Appends the children of a link tree depth first, each filled from its profile.
HRESULT vyxcdtws_declareAddChildrenToList(CpDoc* tree, utlVyxList* docIds, IVyxDmsLibrary* driver);
// The document's PDF rendition (its first relation-type-21 child), or an
// all-zero id when it has none.
HRESULT vyxcdtws_declareGetPDF(DocId* docId, DocId* pdf, IVyxDmsLibrary* driver);
// Queues a rendition of the document with the class's rendition configuration.
HRESULT vyxcdtws_cmdManualDeclareQueueRendition(const ClassCfg* settings, DocId* docId, const void* reserved,
                                                IVyxDmsLibrary* driver);
// Splits the reply at "," into the results of the documents of the list, in
// order; the record identifier goes to result.
HRESULT vyxcdtws_declareParseResults(utlVyxList* docIds, const char16_t* reply,
                                     declare::DeclarationResult* result);
// Adds the declaration event to the document's lifecycle history; the texts
// are written when the record flag is non-zero.
HRESULT vyxcdtws_declareUpdateLifeCycle(DocId* docId, LONG recordFlag, const char* firstText,
                                        const char* secondText, const char* thirdText, IVyxDmsLibrary* driver);
// The declaration event for every document of the list whose class keeps a
// declaration history.
HRESULT vyxcdtws_declareUpdateLifeCycleList(utlVyxList* docIds, LONG recordFlag,
                                            const declare::DeclarationResult* result, const LibCfg* libCfg,
                                            IVyxDmsLibrary* driver);
