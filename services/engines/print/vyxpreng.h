// services/engines/print/vyxpreng.h — QanPrEng, the print engine: one
// document file printed as a print configuration (kind 23) and a print
// request (kind 24) say, on a service session's thread.
//
// The configuration's print method chooses how: 0 the CAD plot engine
// inside a running CAD program, 1 nothing, 2 a printer of the print system
// (the file submitted to CUPS, or printed by the configuration's
// application), 3 the customer's submit command with a submit file beside
// the document. Progress goes to the session's status; every wait asks the
// caller's stop check.
#pragma once

#include "services/common/vyx3scmn.h"
#include "services/framework/vyxservc.h"

#include "core/objects/dmobj.h"
#include "core/objects/records/cfgrecords2.h"
#include "platform/export.h"
#include "platform/types.h"

// What vyxpreng_processPrint answers when a stop cut the print short: the
// job was cancelled, nothing was printed, and the request stays to be
// printed again (HRESULT_FROM_WIN32(ERROR_CANCELLED)).
inline constexpr HRESULT kPrintStopped = static_cast<HRESULT>(0x800704C7);

// Print methods (bits 0 to 3 of the configuration's type word).
enum : DWORD {
    kPrintMethodPlot = 0,
    kPrintMethodNone = 1,
    kPrintMethodPrinter = 2,
    kPrintMethodSubmit = 3,
    kPrintMethodGroup = 4,
};

// Prints the document file. outputFile (may be null) asks for the pages in
// that file: the printer's device must write into a file of that name (a
// PDF queue), from where the pages are moved there. S_OK once printed,
// kPrintStopped on a stop, else a failure with its status text posted.
QAN_EXPORT_C HRESULT vyxpreng_processPrint(const char* outputFile, const char* documentFile, PrintCfg* cfg,
                                           PrintRequest* request, ServiceThread* session, ServiceStopCheck stopCheck);
// The record a request of a session carries in the library from before its
// job goes to the print system (the job named by the request's key, which a
// later run looks for): 1 and the record for a configuration that hands its
// jobs over so, else 0. A service that stores it ahead (with the request's
// lock) spares the engine its own write of it.
QAN_EXPORT_C BOOL vyxpreng_handOffRecord(char* record, DWORD size, const PrintCfg* cfg, const PrintRequest* request);
// Fills a configuration or request object named by its kind and name: the
// library's client cache first with tryCache, else the library.
QAN_EXPORT_C HRESULT vyxpreng_cfgRead(DmObj* object, ClientLib* library, BOOL tryCache);
// Deletes a file, trying again every 250 ms for up to seconds: S_OK once it
// no longer exists, else E_FAIL (a negative limit makes no attempt).
QAN_EXPORT_C HRESULT vyxpreng_fileTryToDeleteByDelay(const char* path, int seconds);
// The PDF writer's settings of the current user: "PDFFileName" (when a name
// is given) and the Variable_n / Value_n pairs of [PDFWriter] in QanRnSrv.Ini
// beside the engine. S_OK when the key could be opened.
QAN_EXPORT_C HRESULT vyxpreng_setPDFWriterRegistrySettings(const char* pdfFileName);
// Makes cfg a method-2 configuration for the printer that source (a print
// configuration) names: its paper sizes and sources as the printer offers
// them, the one in use selected (and its name in request, when given).
// With refuseNetworkPrinter a printer on another machine is refused; with
// an output file the printer's device must write into a file of its name.
QAN_EXPORT_C HRESULT vyxpreng_generateVyxPrintPrintCfgForSystemPrinter(const char* outputFile, const void* unused1,
                                                                        PrintRequest* request, PrintCfg* cfg,
                                                                        const void* unused2, const DmObj* source,
                                                                        BOOL refuseNetworkPrinter);

// Status messages of the engine (QanMsgs).
enum : unsigned {
    kMsgPrintStarts = 12020,
    kMsgPlotEngine = 12030,
    kMsgCadStarted = 12031,
    kMsgNoPrintMethod = 12080,
    kMsgCadNotAvailable = 12110,
    kMsgCadTooOld = 12111,
    kMsgPlotWindowMissing = 12112,
    kMsgPrinter = 12040,
    kMsgNotOffered = 12041,
    kMsgPortrait = 12042,
    kMsgLandscape = 12043,
    kMsgPaperSourceOrientation = 12044,
    kMsgCollated = 12045,
    kMsgOff = 12046,
    kMsgShortEdge = 12047,
    kMsgLongEdge = 12048,
    kMsgColour = 12049,
    kMsgMonochrome = 12050,
    kMsgCopiesCollateDuplexColour = 12051,
    kMsgShellPrint = 12052,
    kMsgShellPrintStarted = 12053,
    kMsgShellPrintFailed = 12100,
    kMsgPrintApplication = 12054,
    kMsgPrintArguments = 12055,
    kMsgApplicationNotFound = 12122,
    kMsgApplicationStartFailed = 12123,
    kMsgWaitingForJob = 12056,
    kMsgJobQueued = 12057,
    kMsgWaitingForOutput = 12059,
    kMsgWaitingForApplication = 12058,
    kMsgPaperNotConfigured = 12120,
    kMsgPrinterNotOpened = 12121,
    kMsgNetworkPrinterRefused = 12131,
    kMsgNoOutputPort = 12132,
    kMsgOldOutputKept = 11651,
    kMsgSubmitCommand = 12090,
    kMsgSubmitFile = 12091,
    kMsgSubmitCommandLine = 12092,
    kMsgSubmitFileAgain = 12093,
    kMsgSubmitStartFailed = 12133,
    kMsgJobNotPrinted = 12134,       // the job ended unprinted [job, state, reason]
    kMsgJobTimedOut = 12135,         // no job ended in time [seconds]
    kMsgUnsafeValue = 12136,         // a value would change the submit file or the command [name]
    kMsgJobHandedOverBefore = 12137, // an earlier run handed the request's job over already [printer, job]
    kMsgPlotFileOutside = 40100,     // the plot file name leaves the document's folder [name]
    kMsgPlotEngineGone = 40101,      // the plot engine window went during the plot
    kMsgProgramFailed = 40403,       // a program ended with a failure [exit code, its words or its command]
    kMsgReadingProperties = 11602,
    kMsgReadingPropertiesFailed = 11648,
    kMsgNotInCache = 11672,
    kMsgReadingFromLibrary = 11673,
    kMsgLibraryReadFailed = 11650,
};
