// services/common/vyx3scmn.h — QanSCmn, the functions that the printing and
// rendering code of the services shares: the process-wide printer lock,
// waits that keep asking whether to stop, the default printer, the
// arguments of print commands, waiting for an output file, and status texts
// sent to a service session's status window.
#pragma once

#include "platform/export.h"
#include "platform/module.h"
#include "platform/types.h"
#include "platform/winuser.h"

#include <cstddef>
#include <cstdint>

namespace plat {
struct WindowHandle;
}

// A service's stop check (the print service's vyxprprc_serviceCheckForStop
// and its twins): TRUE means stop what you are doing.
using ServiceStopCheck = BOOL (*)(BOOL checkQueue);

// Waits for the printer lock of this process in steps of one second,
// dispatching window messages between steps; after a step that ran out a
// stop check that says stop ends the wait with FALSE. TRUE once the calling
// thread holds the lock. stopCheck may be null (no end).
QAN_EXPORT_C BOOL vyx3scmn_systemPrinterLock(ServiceStopCheck stopCheck);
// Gives the lock up when the calling thread holds it; else nothing.
QAN_EXPORT_C void vyx3scmn_systemPrinterRelease();
// TRUE when the calling thread holds the lock.
QAN_EXPORT_C BOOL vyx3scmn_systemPrinterHeld();
// The same wait for a named lock (platform/namedlock.h) of its handle: TRUE
// once held (also when its holder had ended without releasing it), FALSE when
// the stop check said stop or the wait failed.
QAN_EXPORT_C BOOL vyx3scmn_msgWaitForWithExitCheck(const std::uint32_t* lock, ServiceStopCheck stopCheck);

// Makes the printer the default: [windows] "device" of WIN.INI becomes
// "<printer>,<driver>,<port>"; when that changed, every top-level window is
// told (WM_WININICHANGE). Nothing is written when it is the default already.
QAN_EXPORT_C void vyx3scmn_setDefaultPrinter(const char* printer, const char* driver, const char* port);

// Fills a print command's arguments: a template that holds "%filename%"
// between double quotes gets the bare file path at every %filename%, else the
// path in double quotes; every "%numcopies" becomes the request's number of
// copies. E_FAIL when the result does not fit, E_POINTER for a null argument.
QAN_EXPORT_C HRESULT vyx3scmn_printCmdSubstituteArgs(char* out, std::size_t size, const char* commandTemplate,
                                                     const char* filePath, const void* printRequest);

// Waits for an output file: every 250 ms, until the stop check says stop or
// the limit (maxSeconds, 600 below 1) is reached; once more than minSeconds
// have passed and the file exists, the wait ends when the file can be opened
// exclusively, and the limit becomes 1800 s. S_OK when the wait ended within
// the limit and either the minimum had not passed or the file exists.
QAN_EXPORT_C HRESULT vyx3scmn_delayUntilFileDone(const char* filePath, int maxSeconds, int minSeconds,
                                                 ServiceStopCheck stopCheck);

// Status texts to a session's status window, named by its handle text (the
// "ExternalMsgs" value of a job file): a message of the module (null: the
// language library QanMsgs) formatted into 512 characters, or a ready text.
// Nothing when there is no such window. The string form returns the
// window's answer, 0.
QAN_EXPORT_C void vyx3scmn_externalPostStatusMsg(const char* window, int indent, int logLevel,
                                                 plat::ModuleHandle module, unsigned messageId, ...);
QAN_EXPORT_C LRESULT vyx3scmn_externalPostStatusStringMsg(const char* window, int indent, int logLevel,
                                                          const char* text);

// Joins a folder and a file name with exactly one '/', into 261 characters. 0.
// The cause of a failed copy or write as the system names it ("No space
// left on device" for a full disk or quota), into out; empty when the code
// tells no cause of its own.
QAN_EXPORT_C void vyx3scmn_fileFailureCause(char* out, std::size_t size, HRESULT failure);

QAN_EXPORT_C HRESULT vyx3scmn_getFullFileSpec(char* out, const char* folder, const char* fileName);
// The folder of the module's file, with its trailing '/', into 261 characters.
QAN_EXPORT_C void vyx3scmn_productBuildPath(char* folder, plat::ModuleHandle module);

// ---- Recognising the job of a document in a printer's queue -------------------------

// Whether a job title names the document: the document's file name without
// its extension, in lower case, is contained in the title, or starts with
// it (a program may shorten the title); a name of 31 characters or more must
// have its first 30 in the title, and is then compared without the title's
// last character.
QAN_EXPORT_C BOOL vyx3scmn_isJobTitleOfDocument(const char* jobTitle, const char* documentPath);
// Starts watching a printer's queue for the jobs added from now on: the
// watch's handle, 0 on success.
QAN_EXPORT_C int vyx3scmn_initJobQueueDetection(std::uint32_t* watch, const char* printer);
QAN_EXPORT_C void vyx3scmn_endJobQueueDetection(std::uint32_t watch);
// Looks at the printer's queue for the document's job: until it is known
// (*added), a job added since the watch began, of this user, whose title
// names the document becomes ours (*jobId); then *spooled once the printer
// has taken it and *gone once it has ended (completed, cancelled or
// aborted; the caller asks the spooler how). FALSE when the queue could not
// be read or the watch is not known.
QAN_EXPORT_C BOOL vyx3scmn_checkForPrintNotifications(int* jobId, BOOL* added, BOOL* spooled, BOOL* gone,
                                                      const char* printer, std::uint32_t watch,
                                                      const char* documentPath);

// A job added to the watched queue since the watch began (and not told of
// before) that is ours: of this computer (machineName, leading backslashes
// dropped, names it; null or empty: this one), of this user, its title
// naming the document. TRUE with its id in *jobId.
QAN_EXPORT_C BOOL vyx3scmn_isJobAdded(int* jobId, std::uint32_t watch, const char* machineName,
                                      const char* documentPath);
// Whether the job has left the printer's queue: it has ended (completed,
// cancelled, aborted) or the scheduler no longer knows it. FALSE for a
// watch that is not known.
QAN_EXPORT_C BOOL vyx3scmn_isJobDeleted(const char* printer, std::uint32_t watch, int jobId);

// ---- Submit commands -------------------------------------------------------------------

// Runs a print configuration's submit command for a file: the command line
// is the template with its arguments filled (vyx3scmn_printCmdSubstituteArgs,
// 512 characters), which the status texts show and which must fit; what runs
// is the template split into a program and its arguments as a shell would
// not see it (double quotes group; nothing else is read), each word then
// filled, so that the file path is one argument whatever it holds. First the file
// must be ready (vyx3scmn_delayUntilFileDone with the configuration's output
// wait, its first value word, in seconds); then the command runs (status
// 11550 before, 11551 after, to the status window, which may be null) and
// the file is waited for again. S_OK when done, or when the stop check said
// stop during the first wait; E_FAIL when the file did not become ready;
// the start's error (below 32) when the command could not be run (11560).
QAN_EXPORT_C int vyx3scmn_printExecSubmitCmd(const char* filePath, const char* commandTemplate,
                                             const void* printConfiguration, const void* printRequest,
                                             const char* statusWindow, ServiceStopCheck stopCheck);

// ---- Dialogs of printing programs ------------------------------------------------------

// Dismisses the first visible pop-up window (a dialog of the window model
// in this process) whose title an entry of QanRDlgs.ini [DismissDialogs]
// ("Dialog1", "Dialog2" … up to the first missing number) names, ignoring
// case: "Title, key, key …" with keys escape, tab and return (at most 16, up
// to the first other word). Its keys are pressed into it and the call waits,
// pumping messages, until it closes (at most 10 s). TRUE when one was found.
// The list is read once per process.
QAN_EXPORT_C BOOL vyx3scmn_closePrintingDialogs();
// Presses and releases a key (a virtual-key code) in a visible window of this
// process: it is brought forward and gets WM_KEYDOWN and WM_KEYUP, which it
// acts on when its thread pumps (Return, Esc and Tab as the user's keys).
QAN_EXPORT_C void vyx3scmn_sendDlgKeystroke(plat::WindowHandle window, int virtualKey);
// Whether one of the thread's windows (plat::currentThreadId of that thread)
// is a visible pop-up window (a dialog).
QAN_EXPORT_C BOOL vyx3scmn_isAppWindowBusy(std::uint32_t threadId);

// ---- Notification requests ------------------------------------------------------------

struct ClientLib;
struct utlVyxList;
struct DocId;

// Queues one notification request (object kind 29) for the document in the
// logged-in library: the notification configuration of that name is read
// (client cache first, then the library), and the request takes its name,
// its priority as the request state, the delayed flag when it releases on
// a schedule, the origin type with its 664-byte origin block (null: none),
// the requesting user and group and the time; the library gives it its key
// (configuration command 3), copied into requestKey (65 characters; may be
// null). S_OK, or the read's or the add's failure.
QAN_EXPORT_C HRESULT vyx3scmn_QueueNotificationRequest(ClientLib* library, const char* notificationCfg,
                                                       const DocId* docId, std::int32_t originType,
                                                       const void* originBlock, const char* user, const char* group,
                                                       char* requestKey);

// The configurations of a kind linked to a configuration (kind and name):
// the client cache's links, else those the library finds (at most 500), as
// partial objects appended to links; free them with
// vyx3scmn_freeConfigurationLinks. S_OK also when none is linked.
QAN_EXPORT_C HRESULT vyx3scmn_readConfigurationLinks(utlVyxList* links, LONG configKind, const char* configName,
                                                     LONG childKind, ClientLib* library);
QAN_EXPORT_C void vyx3scmn_freeConfigurationLinks(utlVyxList* links);

// What a service queues a notification about: the request it processed.
struct NotificationSource {
    LONG source;                 // 0 print, 1 rendition, 2 lifecycle
    LONG configKind;             // the kind of the request's configuration (23 print …)
    const char* configName;      // that configuration, whose linked notifications are queued
    const DocId* docId;
    const char* processor;       // the session's processor name
    const char* user;
    const char* group;
    const char* failureText;     // may be null or empty
    HRESULT lastResult;
    LONG processAfter;
    LONG requestTime;
};

// Queues one notification request (kind 29) for every notification
// configuration linked to the source's configuration (the client cache's
// links, else those the library finds), each with that configuration's priority and, when it
// sends on a schedule, delayed. The number queued goes to *queued (may be
// null). S_OK also when none is linked; the failure of the link search, or
// of the last notification that could not be read or queued.
QAN_EXPORT_C HRESULT vyx3scmn_queueNotificationRequests(const NotificationSource* source, ClientLib* library,
                                                        DWORD* queued);
