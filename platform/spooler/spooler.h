// platform/spooler/spooler.h — the print spooler: the system's printers and
// their capabilities, print jobs of files, and the jobs' states, over CUPS.
//
// The printer's settings of a job (copies, paper, paper source, sides,
// colour, orientation, collation) travel as the job's IPP options; a file is
// printed as CUPS types it, through the filters of its queue, so a queue
// prints what its filters take and refuses the rest. The server is CUPS's
// own choice (CUPS_SERVER, the client configuration, the local scheduler).
// libcups stays inside this library.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

#include <string>
#include <vector>

namespace plat {

// What a printer offers, as its queue tells it.
struct PrinterDetails {
    std::string name;
    std::string driver;          // the make and model of its driver
    std::string port;            // its device URI
    std::string server;          // the host of a queue that prints on another machine; empty when local
    std::vector<std::string> paperNames;    // media names the printer takes
    std::string paperInUse;                 // its default medium
    std::vector<std::string> sourceNames;   // its paper sources
    std::string sourceInUse;
    bool duplex = false;
    bool colour = false;
    bool copies = false;
    bool collate = false;
    int maxCopies = 1;
};

// The settings of one job; an empty text keeps the printer's own.
struct SpoolerJobOptions {
    std::string title;
    int copies = 1;
    std::string media;
    std::string mediaSource;
    std::string sides;            // "one-sided", "two-sided-long-edge", "two-sided-short-edge"
    std::string colorMode;        // "color", "monochrome"
    std::string orientation;      // "3" portrait, "4" landscape
    int collate = -1;             // -1 the printer's; 0 uncollated; 1 collated copies
};

enum class SpoolerJobState {
    kPending = 3,
    kHeld = 4,
    kProcessing = 5,
    kStopped = 6,
    kCancelled = 7,
    kAborted = 8,
    kCompleted = 9,
    kUnknown = 0,   // not found, or the scheduler cannot be asked
};

struct SpoolerJob {
    int id = 0;
    std::string title;
    std::string user;
    SpoolerJobState state = SpoolerJobState::kUnknown;
};

// Windows error numbers of the spooler's answers.
inline constexpr DWORD kSpoolerInvalidPrinter = 1801;   // ERROR_INVALID_PRINTER_NAME
inline constexpr DWORD kSpoolerNotConnected = 1722;     // RPC_S_SERVER_UNAVAILABLE
inline constexpr DWORD kSpoolerFormatRefused = 50;      // ERROR_NOT_SUPPORTED
inline constexpr DWORD kSpoolerJobFailed = 63;          // ERROR_PRINT_CANCELLED

// The user name this process's jobs carry.
QAN_EXPORT std::string spoolerUserName();
// The names of the printers; empty when none or the scheduler cannot be asked.
QAN_EXPORT std::vector<std::string> spoolerPrinterNames();
// The default printer: 0, or an error when there is none.
QAN_EXPORT DWORD spoolerDefaultPrinter(std::string* name);
// What a printer offers: 0, kSpoolerInvalidPrinter for one that does not
// exist, kSpoolerNotConnected when the scheduler cannot be reached.
QAN_EXPORT DWORD spoolerPrinterDetails(const std::string& printer, PrinterDetails* details);
// Submits a file as one job: 0 with its job id, or an error with CUPS's
// message (kSpoolerFormatRefused for a file type the queue cannot print; a
// job made before the document was refused is cancelled).
QAN_EXPORT DWORD spoolerSubmitFile(const std::string& printer, const std::string& file,
                                   const SpoolerJobOptions& options, int* jobId, std::string* message);
// The jobs of a printer: those not yet ended, or with ended all of them.
QAN_EXPORT std::vector<SpoolerJob> spoolerJobs(const std::string& printer, bool ended);
// The state of one job, with the scheduler's reason for a job that did not
// complete (may be null).
QAN_EXPORT SpoolerJobState spoolerJobState(const std::string& printer, int jobId, std::string* reason = nullptr);
// Cancels a job; true when the scheduler took the request.
QAN_EXPORT bool spoolerCancelJob(const std::string& printer, int jobId);
// True for the states a job does not leave.
inline bool spoolerJobEnded(SpoolerJobState state)
{
    return state == SpoolerJobState::kCancelled || state == SpoolerJobState::kAborted
           || state == SpoolerJobState::kCompleted;
}

} // namespace plat
