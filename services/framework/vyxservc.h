// services/framework/vyxservc.h — the service framework QanServc: what a
// background service program fills in and calls, and the records the
// framework hands to its callbacks.
//
// A service program's main fills one ServiceDescriptor and returns what
// vyxservc_ExecuteService returns:
//
//     int main(int argc, char** argv) {
//         ServiceDescriptor d{};
//         strcpy(d.serviceName, "ORVDMPrintPlotManager");
//         strcpy(d.displayName, "ORV Tq5 RZ Print Plot Services");
//         d.serviceType = kServiceTypeOwnInteractive;
//         d.ServiceSettingsFunc = settings; d.LibSettingsFunc = libSettings;
//         d.RecoverFunc = recover; d.RunFunc = run;
//         return vyxservc_ExecuteService(argc, argv, &d);
//     }
//
// "-v" prints the version and whether the service is installed, "-i"
// installs it (the service table, the event source and a systemd unit
// file), "-u" removes it. Without an argument the program runs as the
// service: started by the supervisor (qansvc) or by systemd. It reads the
// libraries configured under SOFTWARE\ORV\Tq5 Corvane\<service>\Libraries,
// runs "Sessions" session threads per library, and calls RunFunc on each
// session again and again: at once while it returns non-zero, otherwise
// after "CheckEverySecs" seconds; pause, continue, stop and blackout periods
// are carried into the sessions by the framework.
//
// Everything but vyxservc_ExecuteService is called from the callbacks, on
// the framework's session threads.
#pragma once

#include "core/objects/session/session.h"
#include "core/util/vyxlist.h"
#include "platform/export.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/types.h"

#include <cstddef>
#include <cstdint>

inline constexpr DWORD kServiceTypeOwnInteractive = 0x110;
inline constexpr std::size_t kServiceNameSize = 257;
inline constexpr std::size_t kServiceStatusTextSize = 2049;
inline constexpr std::size_t kServicePathSize = 261;

struct ServiceLibraryEntry;
struct ServiceThread;
struct ServiceSessionState;   // the framework's own part of a session
struct ServiceLibraryState;   // the framework's own part of a library

using ServiceSettingsFunction = int (*)();
using ServiceLibSettingsFunction = int (*)(ServiceLibraryEntry* entry, HKEY libraryKey);
using ServiceRecoverFunction = int (*)(ServiceLibraryEntry* entry);
using ServiceRunFunction = int (*)(ServiceThread* session);

struct ServiceDescriptor {
    char serviceName[kServiceNameSize];
    char displayName[kServiceNameSize];
    DWORD serviceType;
    ServiceSettingsFunction ServiceSettingsFunc;   // never called by the framework
    ServiceLibSettingsFunction LibSettingsFunc;    // may be null
    ServiceRecoverFunction RecoverFunc;            // may be null; 0 = recovered
    ServiceRunFunction RunFunc;                    // non-zero: the next pass at once
};

// One configured library, shared by its sessions.
struct ServiceLibraryEntry {
    const ServiceDescriptor* descriptor;
    ClientLib* library;                // the record in the service's library list
    DWORD CheckEverySecs;
    DWORD sessionCount;
    ServiceThread* sessions;           // sessionCount records
    utlVyxList blackouts;              // ServiceBlackout (core/objects/session/session.h)
    utlVyxList processes;              // ServiceProcess
    BOOL recovered;
    BOOL recoveryFailed;
    void* serviceData;                 // LibSettingsFunc may hang a block here (vyxutil_utlMemAlloc);
                                       // freed by the framework when the run ends
    ServiceLibraryState* state;
};

// One library session: what RunFunc receives and vyxservc_GetServiceThreadData
// returns on the session's thread.
struct ServiceThread {
    ServiceLibraryEntry* entry;
    ClientLib library;                 // the session's own copy; it logs in on this one
    char lastStatus[kServiceStatusTextSize];   // last posted status text, without indent
    char processorName[kServicePathSize];      // <machine>_<session number from 1>
    char workingFolder[kServicePathSize];
    char logFile[kServicePathSize];
    DWORD sessionIndex;                // from 0
    DWORD threadId;
    BOOL bStoppingProcess;             // owned by the service's own stop check
    char statusWindow[kServicePathSize];   // the handle text of the session's status window,
                                           // for the job files of helper programs
    ServiceSessionState* state;
};

// The record that other programs send to a session's status window.
struct StatusMessageData {
    char text[512];
    std::int32_t indent;
    std::int32_t logLevel;
};
static_assert(sizeof(StatusMessageData) == 520);
static_assert(offsetof(StatusMessageData, indent) == 512);
static_assert(offsetof(StatusMessageData, logLevel) == 516);

// Runs the service program (see above); the exit code of the service's
// status record, 0 after a command-line action.
QAN_EXPORT_C int vyxservc_ExecuteService(int argc, char** argv, ServiceDescriptor* descriptor);

// The calling session's record: S_OK, or E_FAIL with a null result on a
// thread that is not a session's.
QAN_EXPORT_C HRESULT vyxservc_GetServiceThreadData(ServiceThread** session);
// Returns once the service runs (not paused); at once outside a session.
QAN_EXPORT_C void vyxservc_WaitIfPaused();
// Waits up to ms for the library to stop: TRUE when it stops (and outside a
// session), FALSE when the time ran out.
QAN_EXPORT_C BOOL vyxservc_CheckForShutdown(unsigned milliseconds);
// TRUE when now lies in one of the session's blackout periods. secondsLeft
// (may be null) gets the seconds to the period's end plus one, else 0; with
// postStatus the end is posted as status 11532.
QAN_EXPORT_C BOOL vyxservc_CheckForBlackout(BOOL postStatus, unsigned* secondsLeft);
// An event-log entry under the service's name (type 1 error, 2 warning, 4
// information): to the journal with the service, library, session and
// message id as fields, and always to the service's event log file.
QAN_EXPORT_C BOOL vyxservc_LogEvent(WORD type, DWORD eventId, const char* s1, const char* s2, const char* s3);
// A request marked errored, told as a warning in the service's event log,
// which is written whether or not the library's session log is on: "A
// <work> by <configuration> failed: <why>".
QAN_EXPORT_C void vyxservc_LogRequestFailed(const char* work, const char* configuration, const char* why);

// Logs the session in to its library (loginKind as vyxlibmg_libraryLogin
// takes it) and activates it. A failure is posted as status 11535 at every
// try; the first of a row also goes to the service's event log with the
// library's reason, and the session then waits longer before each next try
// (its check interval, doubled with every failure, at most five minutes),
// so that a login that cannot succeed neither floods the logs nor costs a
// full password check a second. The first login after failures is told in
// the event log too. Each try after a failure logs in with the user,
// password and group the library's key holds then, so that a login the
// administrator has changed since the service started is taken at the next
// try. While a session is refused, the running service's status carries
// ERROR_SERVICE_SPECIFIC_ERROR with the refusal's code as its
// service-specific exit code (the service console shows it). With
// serviceType, a library that lacks the service configuration of that type
// (one made before new libraries were given theirs) is given one with its
// queue running, looked for once in a run of the service; one that is there
// is never written.
QAN_EXPORT_C HRESULT vyxservc_LibraryLogin(ServiceThread* session, LONG loginKind, const LONG* serviceType);

// ---- Status -------------------------------------------------------------------------

// Formats message id of the module (empty module: the language library
// QanMsgs, id 0 becomes 11533) with its arguments and posts it with an indent
// (steps of five blanks) and a log level (0 never logged, 1 with
// "EnableLogging", 2 with "EnableVerboseLogging" too). The formatter's failure
// code when the text cannot be built; nothing is posted outside a session.
QAN_EXPORT_C HRESULT vyxservc_PostRscStatusMsg(unsigned messageId, plat::ModuleHandle module, int indent,
                                               int logLevel, ...);
// Appends one line to the session's log file when the level allows it.
QAN_EXPORT_C void vyxservc_LogWrite(const char* text, int logLevel);
// The session's last posted text (without indent), cut to size; empty
// outside a session.
QAN_EXPORT_C void vyxservc_GetLastPostedStatusMessage(char* buffer, unsigned size);
// Sends a StatusMessageData (the text cut to 511 characters) to the status
// window of that handle text (ServiceThread::statusWindow, as a helper
// program finds it in its job file) and waits until the session has posted
// it as its own status. Nothing for a null or unknown window.
QAN_EXPORT_C void vyxservc_externalPostStatusMsg(const char* window, const char* text, int indent, int logLevel);
// A descriptor that is readable while records that helper programs sent to
// the calling session's status window wait to be taken (by the session's
// next stop check, vyxservc_CheckForShutdown), so that a session waiting for
// a helper to end wakes for its records at once; -1 outside a session.
QAN_EXPORT_C int vyxservc_StatusWindowReadyHandle(void);

// Message ids of the framework.
enum : unsigned {
    kMsgRecoveryCheck = 11520,
    kMsgRecoveryFailed = 11521,
    kMsgRecoveryRunning = 11522,
    kMsgRecoveryDone = 11523,
    kMsgRecoveryFailedNote = 11524,
    kMsgCacheServer = 11525,
    kMsgNoCacheServer = 11526,
    kMsgLogFileNotOpened = 11527,
    kMsgSessionStarted = 11528,
    kMsgPaused = 11529,
    kMsgResumed = 11530,
    kMsgSessionEnds = 11531,
    kMsgBlackout = 11532,
    kMsgPlainText = 11533,
    kMsgVersion = 11538,
    kMsgInstalled = 11539,
    kMsgNotInstalled = 11540,
    kMsgAlreadyInstalled = 11541,
    kMsgInstallDone = 11542,
    kMsgRemoveNotInstalled = 11543,
    kMsgRemoveDone = 11544,
    kMsgInstallFailed = 11545,
    kMsgRemoveFailed = 11546,
};
