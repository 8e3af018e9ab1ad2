// services/engines/print/preng.cpp — QanPrEng: the print methods, the
// configuration reads with the client cache first, and the PDF writer's
// settings.

#include "services/engines/print/vyxpreng.h"

#include "services/engines/print/cadplot.h"
#include "services/engines/print/prenginternal.h"
#include "services/framework/vyxqueue.h"

#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/session/docprofile.h"
#include "core/util/fileprogram.h"
#include "core/util/memory.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/file.h"
#include "platform/killpoint.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/spooler/spooler.h"
#include "platform/statuswindow.h"
#include "platform/association.h"
#include "platform/windowlist.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <memory>
#include <strings.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

using namespace preng;

constexpr SHORT kDisplayStatusOnly = 3;
constexpr SHORT kDisplayRestored = 4;
constexpr LONG kCfgCmdRead = 1;
constexpr int kPollMs = 250;
constexpr int kJobWaitSeconds = 300;
constexpr int kBusyJobWaitSeconds = 600;
constexpr int kSubmitEndSeconds = 10;
constexpr int kSubmitWaitSeconds = 599;
constexpr int kApplicationEndSeconds = 10;
constexpr int kOldOutputDeleteSeconds = 600;
constexpr int kMinimumCadVersion = 15;
constexpr const char* kPdfWriterKey = "Software\\Adobe\\Acrobat PDFWriter";
constexpr const char* kRenditionIni = "QanRnSrv.Ini";
constexpr const char* kCadDrawingVersionKey = "AutoCAD.Drawing\\CurVer";
constexpr const char* kCadApplication16Key = "AutoCAD.Application.16";
// Bits of the plot options word: a plot into a file, and the two options
// that such a plot leaves out.
constexpr DWORD kPlotOption21 = 1u << 21;
constexpr DWORD kPlotToFile = 1u << 23;
constexpr DWORD kPlotOption24 = 1u << 24;

bool stopRequested(ServiceStopCheck stopCheck) { return stopCheck && stopCheck(0); }

// A command the engine runs (in a process group of its own) when the service
// stops: the group is asked to end, so that the command and what it runs end
// together and a script removes its working files (qanpdffile its split pages
// and its partial PDF), and it is ended at once when it has not ended within
// kStopGraceMs.
constexpr DWORD kStopGraceMs = 10000;
void endOnStop(plat::Process& process)
{
    if (process.askGroupToEnd() == 0)
        process.wait(kStopGraceMs);
    if (!process.wait(0))
        process.terminateGroup(1);
}

void sleepPoll() { std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs)); }

// Jobs of a page or two end within a fraction of the poll: the first
// seconds of a job's wait look more often. Each look is a request to the
// print system, which also prints the jobs: the sessions of the process that
// wait for their jobs at once share one quick rate between them, so that ten
// waiting sessions ask no more often than one.
constexpr int kQuickPollMs = 5;
constexpr auto kQuickPollFor = std::chrono::seconds(2);
// A job still printing after this long gets its id into the request's record
// in the library, where someone may look for it; the record of a job that
// ends sooner goes with the request's next write (its delete, or the error).
constexpr auto kJobRecordAfter = std::chrono::seconds(1);
std::atomic<int> gJobsWaitedFor{0};
void sleepJobPoll(std::chrono::steady_clock::duration waited)
{
    const int sharing = std::max(1, gJobsWaitedFor.load());
    std::this_thread::sleep_for(
        std::chrono::milliseconds(waited < kQuickPollFor ? std::min(kQuickPollMs * sharing, kPollMs) : kPollMs));
}
struct JobWaitCount {
    JobWaitCount() { ++gJobsWaitedFor; }
    ~JobWaitCount() { --gJobsWaitedFor; }
    JobWaitCount(const JobWaitCount&) = delete;
    JobWaitCount& operator=(const JobWaitCount&) = delete;
};

bool fileExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

bool openableExclusively(const std::string& path)
{
    plat::File file;
    return file.open(path.c_str(), plat::File::kRead | plat::File::kWrite, plat::File::kShareNone,
                     plat::File::Disposition::kOpenExisting)
           == 0;
}

std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- Method 2: a printer of the print system ------------------------------------------

struct JobPlan {
    plat::SpoolerJobOptions options;
    std::string paperLabel, sourceLabel, orientationLabel, collateLabel, duplexLabel, colourLabel;
};

bool sameIgnoringCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The printer's own entry of a name, matched ignoring case; empty when it
// offers none of that name.
std::string offered(const std::vector<std::string>& names, const std::string& wanted)
{
    if (wanted.empty())
        return {};
    for (const std::string& n : names)
        if (sameIgnoringCase(n, wanted))
            return n;
    return {};
}

// The job's settings from the request, each only where the printer offers
// it; what cannot be matched keeps the printer's value.
JobPlan planJob(const plat::PrinterDetails& printer, const PrintCfg& cfg, const PrintRequest& request,
                int paperIndex, const std::string& document)
{
    JobPlan plan;
    const std::string notOffered = messageText(kMsgNotOffered);
    auto& o = plan.options;
    o.title = fileNameOf(document);
    o.media = offered(printer.paperNames, requestPaperSize(request));
    plan.paperLabel = o.media.empty() ? notOffered : o.media;
    std::string source = requestPaperSource(request);
    if (source.empty())
        source = configuredPaperSource(cfg);
    o.mediaSource = offered(printer.sourceNames, source);
    plan.sourceLabel = o.mediaSource.empty() ? notOffered : o.mediaSource;

    const DWORD options = request.dwOptions;
    const DWORD orientation = options & kOrientationMask;
    bool landscape = false;
    bool keep = orientation >= 4;
    if (orientation == kOrientationByPaper)
        landscape = (cfg.printers[paperIndex].dwFlags & kPaperLandscape) != 0;
    else if (orientation == kOrientationPortrait)
        landscape = false;
    else if (!keep)
        landscape = true;
    if (!keep)
        o.orientation = landscape ? "4" : "3";
    plan.orientationLabel = keep ? notOffered : messageText(landscape ? kMsgLandscape : kMsgPortrait);

    o.copies = requestCopies(request) > 0 ? requestCopies(request) : 1;
    if (printer.collate) {
        o.collate = (options & kCollateBit) ? 1 : 0;
        plan.collateLabel = messageText(o.collate ? kMsgCollated : kMsgOff);
    } else {
        plan.collateLabel = notOffered;
    }
    const DWORD duplex = (options >> kDuplexShift) & 0x7;
    if (printer.duplex && duplex >= 1 && duplex <= 3) {
        o.sides = duplex == 1 ? "one-sided" : duplex == 2 ? "two-sided-short-edge" : "two-sided-long-edge";
        plan.duplexLabel = messageText(duplex == 1 ? kMsgOff : duplex == 2 ? kMsgShortEdge : kMsgLongEdge);
    } else {
        plan.duplexLabel = notOffered;
    }
    if (configSupportsColour(cfg) && printer.colour) {
        const bool colour = ((options >> kColourShift) & 0x3) == 2;
        o.colorMode = colour ? "color" : "monochrome";
        plan.colourLabel = messageText(colour ? kMsgColour : kMsgMonochrome);
    } else {
        plan.colourLabel = notOffered;
    }
    return plan;
}

// The file a file: device writes into; empty for other devices.
std::string devicePath(const std::string& port)
{
    if (port.rfind("file://", 0) == 0)
        return port.substr(7);
    if (port.rfind("file:", 0) == 0)
        return port.substr(5);
    return {};
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The configuration command that writes the request back.
constexpr LONG kCfgCmdModify = 5;

// The request's key as its print job carries it at the end of the job's
// name: the request id, unique in its library.
std::string requestKey(const PrintRequest& request)
{
    return text(request.hdr.achShortId);
}

std::string jobNameSuffix(const std::string& key) { return " [" + key + "]"; }

// A job of this request that the print system holds or has printed: an
// earlier run handed it over and ended before it deleted the request. A
// job cancelled or aborted without printing does not count.
int jobHandedOverBefore(const std::string& printer, const std::string& key)
{
    if (key.empty())
        return 0;
    const std::string suffix = jobNameSuffix(key);
    for (const plat::SpoolerJob& job : plat::spoolerJobs(printer, true)) {
        const bool named = job.title.size() >= suffix.size()
                           && job.title.compare(job.title.size() - suffix.size(), suffix.size(), suffix) == 0;
        if (named && job.state != plat::SpoolerJobState::kCancelled && job.state != plat::SpoolerJobState::kAborted)
            return job.id;
    }
    return 0;
}

std::string handOffText(const std::string& printer, int jobId, const std::string& key)
{
    return "Printer " + printer + (jobId ? ", job " + std::to_string(jobId) : std::string(", job to come"))
           + jobNameSuffix(key);
}

// Whether the library holds the request with this record already (its
// service stored it ahead, with the request's lock).
bool recordStored(const PrintRequest& request, ServiceThread* session, const std::string& what)
{
    std::vector<BYTE> stored(kDmObjLargestSize);
    std::memcpy(stored.data(), &request, sizeof request);
    auto* copy = reinterpret_cast<PrintRequest*>(stored.data());
    return SUCCEEDED(vyxservc_queueCfgCmd(reinterpret_cast<DmObj*>(copy), kCfgCmdRead, session))
           && text(copy->achText) == what;
}

// Whether the library holds the request: one that another service made up
// to print through this engine (the rendition service's) has no request id,
// and its record stays in it alone; a change of it would store a print
// request nobody queued.
bool heldByLibrary(const PrintRequest& request) { return request.hdr.achShortId[0] != '\0'; }

// What the request records of its job before and after the job goes to the
// print system, so that the library shows where a request left in process
// went (the job's name, not this record, is what a later run goes by): the
// library's answer. Not stored: the record in the request alone, for its
// next write. A record the library holds already is not written again.
HRESULT recordHandOff(PrintRequest* request, ServiceThread* session, const std::string& printer, int jobId,
                      const std::string& key, bool store = true)
{
    if (!session)
        return S_OK;
    const std::string what = handOffText(printer, jobId, key);
    vyxutil_utlSafeStrcpy(request->achText, sizeof request->achText, what.c_str());
    if (!store || !heldByLibrary(*request) || recordStored(*request, session, what))
        return S_OK;
    return vyxservc_queueCfgCmd(reinterpret_cast<DmObj*>(request), kCfgCmdModify, session);
}

// Whether an earlier run may have handed the request's job over. A session's
// run records the hand-over in the library before it hands the job over, so a
// request that does not carry that record was never handed over; without a
// session there is no record, and the print system is asked.
bool mayHaveHandedOverBefore(const PrintRequest& request, const ServiceThread* session, const std::string& key)
{
    return !session || text(request.achText).find(jobNameSuffix(key)) != std::string::npos;
}

std::string lastLineOf(const std::string& path);

// One PDF of all the pages of a TIFF, made as the configuration "PDF file"
// makes its PDFs (qanpdffile beside the programs: the TIFF split into its
// pages, each printed by the print system's filters, the pages joined in
// their order). S_OK with the PDF at pdf; a failure with the command's own
// reason in why; kPrintStopped when the service stops meanwhile.
HRESULT pdfOfAllPages(const std::string& tiff, const std::string& pdf, ServiceStopCheck stopCheck, std::string* why)
{
    const std::string submitFile = tiff + ".pages.Ini";
    const std::string said = submitFile + ".said";
    struct Removed {
        const std::string& a;
        const std::string& b;
        ~Removed()
        {
            std::error_code ec;
            fs::remove(a, ec);
            fs::remove(b, ec);
        }
    } removed{submitFile, said};
    if (plat::profileWriteStrings({{"FileData", "FullFileSpec", tiff}, {"FileData", "OutputFile", pdf}},
                                  submitFile.c_str())
        != 0) {
        *why = "the file that names its pages cannot be written";
        return E_FAIL;
    }
    const std::string command = plat::moduleFolder() + "/qanpdffile";
    plat::Process process;
    if (const DWORD error = process.start({command, submitFile}, nullptr, true, true, said.c_str())) {
        *why = command + " cannot be started (error " + std::to_string(error) + ")";
        return plat::hresultFromWin32(error);
    }
    while (!process.wait(kPollMs))
        if (stopRequested(stopCheck)) {
            endOnStop(process);
            return kPrintStopped;
        }
    if (process.exitCode() != 0 || !fileExists(pdf)) {
        const std::string last = lastLineOf(said);
        *why = last.empty() ? command + " ended with code " + std::to_string(process.exitCode()) : last;
        return E_FAIL;
    }
    return S_OK;
}

// An output file left by an earlier print is gone before this print starts,
// so that only this print's pages are taken as its output (the document
// itself is never removed as one). False, with 11651 posted, when it stays.
bool removedOldOutput(const std::string& path, const std::string& document)
{
    std::error_code ec;
    if (fs::equivalent(path, document, ec))
        return true;
    if (SUCCEEDED(vyxpreng_fileTryToDeleteByDelay(path.c_str(), kOldOutputDeleteSeconds)))
        return true;
    post(kMsgOldOutputKept, 0, 1, path.c_str());
    return false;
}

HRESULT printOnPrinter(const char* outputFile, const std::string& document, PrintCfg* cfg, PrintRequest* request,
                       ServiceThread* session, ServiceStopCheck stopCheck)
{
    // 1. The request's paper must be one of the configuration's.
    const int paperIndex = configuredPaperIndex(*cfg, requestPaperSize(*request));
    if (paperIndex < 0) {
        post(kMsgPaperNotConfigured, 1, 1);
        return E_FAIL;
    }
    const std::string printerName = text(cfg->print.type2.achText1);
    post(kMsgPrinter, 1, 2, printerName.c_str());
    post(kMsgDriverName, 1, 2, text(cfg->print.type2.achText2).c_str());
    post(kMsgPortName, 1, 2, text(cfg->print.type2.achText3).c_str());
    vyx3scmn_setDefaultPrinter(printerName.c_str(), text(cfg->print.type2.achText2).c_str(),
                               text(cfg->print.type2.achText3).c_str());

    // 3. The printer as the print system knows it.
    plat::PrinterDetails printer;
    if (const DWORD error = plat::spoolerPrinterDetails(printerName, &printer)) {
        post(kMsgPrinterNotOpened, 1, 1, static_cast<unsigned>(error), printerName.c_str());
        return plat::hresultFromWin32(error);
    }

    // 4. Pages into a file: the printer's device writes the file of that name.
    std::string portFile;
    if (outputFile && *outputFile) {
        if (!printer.server.empty()) {
            post(kMsgNetworkPrinterRefused, 1, 2, printer.server.c_str());
            return E_FAIL;
        }
        portFile = devicePath(printer.port);
        if (portFile.empty() || lower(portFile).find(lower(fileNameOf(outputFile))) == std::string::npos) {
            post(kMsgNoOutputPort, 1, 2, fileNameOf(outputFile).c_str());
            return E_FAIL;
        }
        if (printer.driver.find("PDFWriter") != std::string::npos)
            vyxpreng_setPDFWriterRegistrySettings(outputFile);
        std::vector<std::string> old{portFile};
        if (portFile.find(".pdf") != std::string::npos)
            old.push_back(portFile + ".pdf");
        if (outputFile != portFile)
            old.push_back(outputFile);
        for (const std::string& f : old)
            if (!removedOldOutput(f, document))
                return E_FAIL;
    }

    // 5. The job's settings.
    const JobPlan plan = planJob(printer, *cfg, *request, paperIndex, document);
    post(kMsgPaperSourceOrientation, 1, 2, plan.paperLabel.c_str(), plan.sourceLabel.c_str(),
         plan.orientationLabel.c_str());
    post(kMsgCopiesCollateDuplexColour, 1, 2, static_cast<unsigned>(plan.options.copies), plan.collateLabel.c_str(),
         plan.duplexLabel.c_str(), plan.colourLabel.c_str());

    const std::string folder = fs::path(document).parent_path().string();

    // 8. The print program: the print system itself (the document's "print"
    // verb), or the configuration's application.
    int jobId = 0;
    bool submitted = false;
    bool jobRecordPending = false;
    plat::Process application;
    HRESULT result = E_FAIL;
    bool haveProgram = true;
    // The print system takes jobs from several sessions at once. What needs
    // the printer to one session is the process's default printer and a job
    // found by watching the queue: a job handed over by its id, whose pages
    // do not come back through the printer's file, lets the session's
    // printer lock go while it is handed over and printed, so that the next
    // session hands its job over meanwhile. The wait below asks for this job
    // alone.
    bool lockLent = false;
    if ((cfg->print.type2.dwFlag & kUseShellPrint) && portFile.empty() && vyx3scmn_systemPrinterHeld()) {
        vyx3scmn_systemPrinterRelease();
        lockLent = true;
    }
    if (cfg->print.type2.dwFlag & kUseShellPrint) {
        post(kMsgShellPrint, 1, 2, printerName.c_str());
        const std::string key = requestKey(*request);
        const int earlier = mayHaveHandedOverBefore(*request, session, key) ? jobHandedOverBefore(printerName, key) : 0;
        if (earlier) {
            // Printed, or being printed: it is waited for, not printed again.
            jobId = earlier;
            submitted = true;
            post(kMsgJobHandedOverBefore, 1, 1, printerName.c_str(), static_cast<unsigned>(jobId));
        } else {
            plat::SpoolerJobOptions options = plan.options;
            if (!key.empty())
                options.title += jobNameSuffix(key);
            // Not handed over unless the record of it is kept: a later run
            // goes by it.
            if (const HRESULT recorded = recordHandOff(request, session, printerName, 0, key); FAILED(recorded)) {
                post(kMsgShellPrintFailed, 1, 1, static_cast<unsigned>(recorded),
                     (printerName + ": the request's record cannot be written").c_str());
                return recorded;
            }
            // A TIFF of several pages goes as one PDF of them all, or not at all.
            std::string printed = document;
            struct PagesRemoved {
                std::string path;
                ~PagesRemoved()
                {
                    std::error_code ec;
                    if (!path.empty())
                        fs::remove(path, ec);
                }
            } pagesRemoved;
            if (tiffOfSeveralPages(document)) {
                pagesRemoved.path = document + ".pages.pdf";
                std::string why;
                if (const HRESULT made = pdfOfAllPages(document, pagesRemoved.path, stopCheck, &why); FAILED(made)) {
                    if (made == kPrintStopped)
                        return made;
                    post(kMsgShellPrintFailed, 1, 1, static_cast<unsigned>(made),
                         (printerName + ": the pages of " + fileNameOf(document) + " cannot be printed: " + why)
                             .c_str());
                    return made;
                }
                printed = pagesRemoved.path;
            }
            std::string why;
            DWORD error = plat::spoolerSubmitFile(printerName, printed, options, &jobId, &why);
            // The scheduler went silent after the file was sent: a job it
            // made of it is this request's, and is not printed again.
            if (error == plat::kSpoolerNotConnected)
                if (const int made = jobHandedOverBefore(printerName, key)) {
                    jobId = made;
                    error = 0;
                }
            if (error == 0) {
                submitted = true;
                recordHandOff(request, session, printerName, jobId, key, false);
                jobRecordPending = session != nullptr && heldByLibrary(*request);
                plat::killPoint("print-handed-off");
                post(kMsgShellPrintStarted, 1, 2, printerName.c_str());
            } else {
                post(kMsgShellPrintFailed, 1, 1, static_cast<unsigned>(error), (printerName + ": " + why).c_str());
            }
        }
    }
    // The print verb refused: the application's job is found by watching
    // the queue, with the printer (and the default printer) this session's
    // again. A stop meanwhile leaves nothing printed.
    if (!submitted && lockLent) {
        if (!vyx3scmn_systemPrinterLock(stopCheck))
            return kPrintStopped;
        vyx3scmn_setDefaultPrinter(printerName.c_str(), text(cfg->print.type2.achText2).c_str(),
                                   text(cfg->print.type2.achText3).c_str());
    }
    // 7. Watch the queue for the job the application adds (from now on: a
    // job the print verb was refused is not the application's).
    std::uint32_t watch = 0;
    struct WatchEnd {
        std::uint32_t* w;
        ~WatchEnd()
        {
            if (*w)
                vyx3scmn_endJobQueueDetection(*w);
        }
    } watchEnd{&watch};
    if (!submitted) {
        vyx3scmn_initJobQueueDetection(&watch, printerName.c_str());
        const std::string configured = text(cfg->print.type2.achPath1);
        std::string program = fileExists(configured) ? configured : plat::searchPath(fileNameOf(configured));
        if (configured.empty() || program.empty()) {
            post(kMsgApplicationNotFound, 1, 1, 2u, configured.c_str());
            haveProgram = false;
        } else {
            std::vector<std::string> arguments;
            if (!printArguments(&arguments, text(cfg->print.type2.achPath2), document, plan.options.copies)) {
                post(kMsgUnsafeValue, 1, 1, "arguments");
                haveProgram = false;
            } else {
                std::string shown;
                for (const std::string& a : arguments)
                    shown += (shown.empty() ? "" : " ") + a;
                post(kMsgPrintApplication, 1, 2, program.c_str());
                post(kMsgPrintArguments, 1, 2, shown.c_str());
                arguments.insert(arguments.begin(), program);
                if (const DWORD error = application.start(arguments, folder.c_str(), true)) {
                    post(kMsgApplicationStartFailed, 1, 1, static_cast<unsigned>(error), program.c_str());
                    haveProgram = false;
                }
            }
        }
    }

    // 9. Wait for the job to end.
    if (haveProgram) {
        post(kMsgWaitingForJob, 1, 2);
        const JobWaitCount counted;
        bool queued = false;
        bool outputPosted = false;
        BOOL added = submitted ? 1 : 0;
        const auto start = std::chrono::steady_clock::now();
        for (int limit = kJobWaitSeconds;;) {
            if (stopRequested(stopCheck)) {
                if (jobId)
                    plat::spoolerCancelJob(printerName, jobId);
                result = kPrintStopped;
                break;
            }
            if (!added) {
                BOOL spooled = 0, gone = 0;
                vyx3scmn_checkForPrintNotifications(&jobId, &added, &spooled, &gone, printerName.c_str(), watch,
                                                    document.c_str());
            }
            if (added) {
                if (!queued) {
                    post(kMsgJobQueued, 1, 2);
                    queued = true;
                }
                std::string reason;
                const plat::SpoolerJobState state = plat::spoolerJobState(printerName, jobId, &reason);
                if (state == plat::SpoolerJobState::kCompleted) {
                    if (!portFile.empty()) {
                        if (!outputPosted) {
                            post(kMsgWaitingForOutput, 1, 2);
                            outputPosted = true;
                        }
                        result = takeOutput(portFile, outputFile);
                    } else {
                        result = S_OK;
                    }
                    if (result == S_OK)
                        break;
                    limit = kBusyJobWaitSeconds;
                } else if (plat::spoolerJobEnded(state)) {
                    post(kMsgJobNotPrinted, 1, 1, static_cast<unsigned>(jobId),
                         state == plat::SpoolerJobState::kCancelled ? "cancelled" : "aborted", reason.c_str());
                    result = E_FAIL;
                    break;
                }
            }
            const auto waited = std::chrono::steady_clock::now() - start;
            if (jobRecordPending && waited >= kJobRecordAfter) {
                jobRecordPending = false;
                vyxservc_queueCfgCmd(reinterpret_cast<DmObj*>(request), kCfgCmdModify, session);
            }
            if (waited > std::chrono::seconds(limit)) {
                post(kMsgJobTimedOut, 1, 1, static_cast<unsigned>(limit));
                if (jobId)
                    plat::spoolerCancelJob(printerName, jobId);
                result = E_FAIL;
                break;
            }
            sleepJobPoll(waited);
        }
    }

    // 10. Let the printing program end.
    if (application.started()) {
        post(kMsgWaitingForApplication, 1, 2);
        for (int waited = 0; waited < kApplicationEndSeconds * 1000 && !application.wait(0); waited += kPollMs) {
            if (stopRequested(stopCheck))
                break;
            sleepPoll();
        }
    }
    return result;
}

// ---- Method 3: the customer's submit command ---------------------------------------------

// The last line a program wrote into a file that is not blank, trimmed; empty when none.
std::string lastLineOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string line, last;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        line = trimmed(line);
        if (!line.empty())
            last = line;
    }
    return last;
}

HRESULT printBySubmitCommand(const char* outputFile, const std::string& document, PrintCfg* cfg,
                             PrintRequest* request, ServiceThread* session, ServiceStopCheck stopCheck)
{
    post(kMsgSubmitCommand, 0, 1);
    if (outputFile && *outputFile && !removedOldOutput(outputFile, document))
        return E_FAIL;
    const std::string submitFile = submitFilePath(document);
    std::string refused;
    const HRESULT written = writeSubmitFile(submitFile, outputFile, document, *cfg, *request, session, &refused);
    if (written == E_INVALIDARG) {
        post(kMsgUnsafeValue, 0, 1, refused.c_str());
        return written;
    }
    if (FAILED(written))
        return written;
    const std::string command = text(cfg->print.type3.achText);
    post(kMsgSubmitFile, 0, 1, submitFile.c_str());
    post(kMsgSubmitCommandLine, 0, 1, command.c_str());
    post(kMsgSubmitFileAgain, 0, 1, submitFile.c_str());

    // What the command says on its standard error is kept, so that a command
    // that fails can tell why in the request's error.
    const std::string said = submitFile + ".said";
    struct Removed {
        const std::string& path;
        ~Removed() { std::error_code ec; fs::remove(path, ec); }
    } removed{said};
    plat::Process process;
    if (const DWORD error = process.start({command, submitFile},
                                          fs::path(document).parent_path().string().c_str(), true, true, said.c_str())) {
        post(kMsgSubmitStartFailed, 0, 1, static_cast<unsigned>(error), (command + " " + submitFile).c_str());
        return plat::hresultFromWin32(error);
    }
    for (int waited = 0; waited < kSubmitEndSeconds * 1000 && !process.wait(kPollMs); waited += kPollMs)
        if (stopRequested(stopCheck)) {
            endOnStop(process);
            return kPrintStopped;
        }

    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (stopRequested(stopCheck)) {
            endOnStop(process);
            return kPrintStopped;
        }
        // A command that ended with a failure printed nothing, whatever files
        // lie where they did before.
        if (process.wait(0) && process.exitCode() != 0) {
            const std::string why = lastLineOf(said);
            post(kMsgProgramFailed, 0, 1, static_cast<unsigned>(process.exitCode()),
                 (why.empty() ? command + " " + submitFile : why).c_str());
            return E_FAIL;
        }
        const std::string done = outputFile && *outputFile && fileExists(outputFile) ? std::string(outputFile) : document;
        if (openableExclusively(done))
            return S_OK;
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(kSubmitWaitSeconds))
            return E_FAIL;
        sleepPoll();
    }
}

// ---- Method 0: the CAD plot engine ---------------------------------------------------------

// The CAD program's major version from its drawing class; -1 unknown.
int cadVersion()
{
    char value[261] = {};
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    plat::RegistryKey key{};
    if (plat::regOpenKey(HKEY_CLASSES_ROOT, kCadDrawingVersionKey, plat::KEY_READ, &key) != 0)
        return -1;
    const DWORD read = plat::regQueryValue(key, nullptr, &type, value, &size);
    plat::regCloseKey(key);
    if (read != 0)
        return -1;
    const char* dot = std::strrchr(value, '.');
    return dot && dot[1] ? std::atoi(dot + 1) : -1;
}

// The CAD program's main window: a title "AutoCAD", a blank and a digit
// (its text window aside).
std::optional<plat::TopLevelWindow> cadMainWindow()
{
    for (const plat::TopLevelWindow& w : plat::listTopLevelWindows()) {
        const std::string& title = w.title;
        if (title.rfind("AutoCAD ", 0) == 0 && title.size() > 8 && std::isdigit(static_cast<unsigned char>(title[8]))
            && title.rfind("AutoCAD Text Window", 0) != 0)
            return w;
    }
    return std::nullopt;
}

std::optional<plat::TopLevelWindow> plotEngineWindow()
{
    for (const plat::TopLevelWindow& w : plat::listTopLevelWindows())
        if (w.className == cadplot::kPlotWindowClass)
            return w;
    return std::nullopt;
}

// Sends a message to a window of another program and waits for its answer.
DWORD sendToWindow(const plat::TopLevelWindow& window, std::uint32_t message, std::uint32_t data, const void* bytes,
                   std::size_t size, std::int32_t* answer)
{
    constexpr DWORD kAnswerMs = 10000;
    auto record = std::make_unique<cadplot::WindowRecord>();
    std::memset(record.get(), 0, sizeof *record);
    record->message = message;
    record->data = data;
    record->size = static_cast<std::uint32_t>(std::min(size, sizeof record->bytes));
    if (bytes)
        std::memcpy(record->bytes, bytes, record->size);
    return plat::statusWindowSendForAnswer(std::to_string(window.processId) + "." + window.className, record.get(),
                                           sizeof *record, kAnswerMs, answer);
}

// Looks for a window every 250 ms until found, the limit or a stop; every
// `again` (when given) calls `repeat`.
template <class Find>
std::optional<plat::TopLevelWindow> waitForWindow(Find find, ServiceStopCheck stopCheck, bool* stopped,
                                                  const std::function<void()>& repeat = {})
{
    constexpr auto kLimit = std::chrono::seconds(120);
    constexpr auto kAgain = std::chrono::seconds(6);
    const auto start = std::chrono::steady_clock::now();
    auto last = start;
    for (;;) {
        if (auto w = find())
            return w;
        if (stopRequested(stopCheck)) {
            *stopped = true;
            return std::nullopt;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - start > kLimit)
            return std::nullopt;
        if (repeat && now - last >= kAgain) {
            repeat();
            last = now;
        }
        sleepPoll();
    }
}

// The plot file's name from a pattern: %name% fields filled from the
// document's profile. A name that would leave the document's folder is
// refused (false).
bool plotFileName(std::string* name)
{
    if (name->empty())
        return true;
    if (*name == "." || *name == ".." || name->find_first_of("/\\") != std::string::npos)
        return false;
    for (const char c : *name)
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

// Fills the %name% fields of the two name patterns from the document's
// profile; the "filename" property is left out, so that its field stays for
// the plot engine.
HRESULT fillNamePatterns(PrintType0* plot, const PrintRequest& request, ServiceThread* session)
{
    if (!session)
        return E_POINTER;
    const LONG libType = session->library.session.hdr.libType;
    // An attached profile lives in the utilities' heap, as commands measure it.
    void* block = nullptr;
    if (FAILED(vyxutil_utlMemAlloc(&block, 1, 1, sizeof(DocProfile))))
        return E_OUTOFMEMORY;
    auto* profile = static_cast<DmObj*>(block);
    vyxdmobj_ObjectInitialize(profile, libType, vyxDmObjTypeDocProfile, nullptr);
    std::vector<BYTE> commandBytes(kDmObjLargestSize);
    auto* cmd = reinterpret_cast<DmCmd*>(commandBytes.data());
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(cmd), libType, vyxDmObjTypeDmCmd, nullptr);
    constexpr LONG kDocumentData = 216;
    constexpr LONG kRead = 1;
    cmd->cmdId = kDocumentData;
    std::memcpy(commandBytes.data() + kDmCmdDocId, &request.docId, sizeof(DocId));
    cmd->pProfile = plat::Slot<DmObj>::adopt(profile);
    HRESULT hr = vyxlbcmd_cmdProcessDocumentDataCmd(&request.docId, cmd, kRead, 1, 0, 0, {}, &session->library);
    cmd->pProfile.release();
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(cmd));
    if (SUCCEEDED(hr)) {
        ProfileAttr* fileName = nullptr;
        if (SUCCEEDED(vyxdmobj_DocProfileGetAttrPtr(&fileName, "filename", profile)) && fileName) {
            fileName->achName[0] = '\0';
            fileName->achDisplayName[0] = '\0';
        }
        vyxdmobj_DocProfileModifyString(plot->achPath1, sizeof plot->achPath1, profile);
        vyxdmobj_DocProfileModifyString(plot->achPath2, sizeof plot->achPath2, profile);
        hr = S_OK;
    }
    vyxdmobj_ObjectFree(profile);
    vyxutil_utlMemFree(&block);
    return hr;
}

HRESULT plotThroughCad(const char* outputFile, const std::string& document, const PrintCfg& cfg,
                       const PrintRequest& request, ServiceThread* session, ServiceStopCheck stopCheck)
{
    static_assert(sizeof(PrintCfg) == cadplot::kJobRequest - cadplot::kJobConfig);
    static_assert(sizeof(PrintRequest) == cadplot::kJobStatusWindow - cadplot::kJobRequest);
    // 1. The CAD program's window, or its version to start it.
    post(kMsgPlotEngine, 0, 1);
    bool stopped = false;
    std::optional<plat::TopLevelWindow> cad = cadMainWindow();
    if (!cad) {
        const int version = cadVersion();
        if (version >= 0 && version < kMinimumCadVersion) {
            post(kMsgCadTooOld, 0, 1, static_cast<unsigned>(version));
            return E_FAIL;
        }
        char program[261] = {};
        if (version >= 0 && SUCCEEDED(vyxutil_fileGetExecutable(program, "1.DWG")) && program[0]
            && plat::startUserProgram({program, "/t"}) == 0) {
            post(kMsgCadStarted, 0, 1);
            cad = waitForWindow(cadMainWindow, stopCheck, &stopped);
            if (stopped)
                return kPrintStopped;
        }
        if (!cad) {
            post(kMsgCadNotAvailable, 0, 1);
            return E_FAIL;
        }
    }

    // 2. The plot engine module, loaded by the CAD program until its window is there.
    plat::RegistryKey probe{};
    const bool release16 = plat::regOpenKey(HKEY_CLASSES_ROOT, kCadApplication16Key, plat::KEY_READ, &probe) == 0;
    if (release16)
        plat::regCloseKey(probe);
    const std::string load = std::string("(arxload \"") + engineFolder() + (release16 ? "QanAc2K4P.arx" : "QanAc2KP.arx")
                             + "\")\n";
    const auto sendLoad = [&] { sendToWindow(*cad, cadplot::kMsgCopyData, cadplot::kLoadCommandData, load.c_str(),
                                             load.size() + 1, nullptr); };
    std::optional<plat::TopLevelWindow> plot = plotEngineWindow();
    if (!plot) {
        sendLoad();
        plot = waitForWindow(plotEngineWindow, stopCheck, &stopped, sendLoad);
        if (stopped)
            return kPrintStopped;
    }
    if (!plot) {
        post(kMsgPlotWindowMissing, 0, 1);
        return E_FAIL;
    }

    // 3. The plot job record.
    std::vector<BYTE> job(cadplot::kPlotJobSize);
    auto* cfgCopy = reinterpret_cast<PrintCfg*>(job.data() + cadplot::kJobConfig);
    std::memcpy(cfgCopy, &cfg, sizeof cfg);
    std::memcpy(job.data() + cadplot::kJobRequest, &request, sizeof request);
    PrintType0& options = cfgCopy->print.type0;
    if (outputFile && *outputFile) {
        options.dwOptions = (options.dwOptions | kPlotToFile) & ~(kPlotOption21 | kPlotOption24);
        vyxutil_utlSafeStrcpy(options.achPath1, sizeof options.achPath1, fileNameOf(outputFile).c_str());
    }
    if (std::strchr(options.achPath1, '%') || std::strchr(options.achPath2, '%')) {
        post(kMsgReadingProperties, 0, 1);
        if (const HRESULT hr = fillNamePatterns(&options, request, session); FAILED(hr))
            post(kMsgReadingPropertiesFailed, 0, 1, static_cast<unsigned>(hr));
    }
    std::string plotName = text(options.achPath1);
    if (!plotFileName(&plotName)) {
        post(kMsgPlotFileOutside, 0, 1, plotName.c_str());
        return E_FAIL;
    }
    const std::string plotFile =
        plotName.empty() ? fs::path(document).replace_extension("plt").string()
                         : (fs::path(document).parent_path() / plotName).string();
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(job.data() + cadplot::kJobDocument), cadplot::kPathSize,
                          document.c_str());
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(job.data() + cadplot::kJobPlotFile), cadplot::kPathSize,
                          plotFile.c_str());
    const std::int32_t statusWindow =
        session ? static_cast<std::int32_t>(std::strtol(session->statusWindow, nullptr, 10)) : 0;
    std::memcpy(job.data() + cadplot::kJobStatusWindow, &statusWindow, sizeof statusWindow);

    // 4. The plot, asked every 250 ms whether it is busy; a stop cancels it.
    if (sendToWindow(*plot, cadplot::kMsgCopyData, cadplot::kPlotJobData, job.data(), job.size(), nullptr) != 0) {
        post(kMsgPlotWindowMissing, 0, 1);
        return E_FAIL;
    }
    for (bool cancelled = false;;) {
        if (!cancelled && stopRequested(stopCheck)) {
            sendToWindow(*plot, cadplot::kMsgPlotCancel, 0, nullptr, 0, nullptr);
            cancelled = true;
        }
        std::int32_t busy = 0;
        if (sendToWindow(*plot, cadplot::kMsgPlotBusy, 0, nullptr, 0, &busy) != 0) {
            // Gone before it said the plot had ended: nothing says it was plotted.
            post(kMsgPlotEngineGone, 0, 1);
            return cancelled ? kPrintStopped : E_FAIL;
        }
        if (busy != 1)
            return cancelled ? kPrintStopped : S_OK;
        sleepPoll();
    }
}

} // namespace

// ---- Exports -------------------------------------------------------------------------------

BOOL vyxpreng_handOffRecord(char* record, DWORD size, const PrintCfg* cfg, const PrintRequest* request)
{
    if (!record || size == 0 || !cfg || !request)
        return 0;
    record[0] = '\0';
    const std::string key = requestKey(*request);
    if ((cfg->dwType & 0xF) != kPrintMethodPrinter || !(cfg->print.type2.dwFlag & kUseShellPrint) || key.empty())
        return 0;
    vyxutil_utlSafeStrcpy(record, size, handOffText(text(cfg->print.type2.achText1), 0, key).c_str());
    return 1;
}

HRESULT vyxpreng_processPrint(const char* outputFile, const char* documentFile, PrintCfg* cfg, PrintRequest* request,
                              ServiceThread* session, ServiceStopCheck stopCheck)
{
    if (!documentFile || !cfg || !request)
        return E_POINTER;
    try {
        post(kMsgPrintStarts, 0, 1);
        switch (cfg->dwType & 0xF) {
        case kPrintMethodPlot: return plotThroughCad(outputFile, documentFile, *cfg, *request, session, stopCheck);
        case kPrintMethodNone: post(kMsgNoPrintMethod, 0, 1); return S_OK;
        case kPrintMethodPrinter: return printOnPrinter(outputFile, documentFile, cfg, request, session, stopCheck);
        case kPrintMethodSubmit: return printBySubmitCommand(outputFile, documentFile, cfg, request, session, stopCheck);
        default: return E_FAIL;
        }
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT vyxpreng_cfgRead(DmObj* object, ClientLib* library, BOOL tryCache)
{
    if (!object || !library)
        return E_POINTER;
    try {
        vyxdmmsg_dialogsStatusMsgSetDisplayMode(kDisplayStatusOnly);
        std::vector<BYTE> copy(kDmObjLargestSize);
        const DmObjKind* kind = nullptr;
        const std::size_t size = SUCCEEDED(vyxdmobj_ObjectKindLookup(&kind, object->hdr.objType)) && kind->size > 0
                                     ? std::min<std::size_t>(static_cast<std::size_t>(kind->size), copy.size())
                                     : sizeof(DmObjHeader);
        std::memcpy(copy.data(), object, size);
        char cacheName[261] = {};
        const bool cached = SUCCEEDED(vyxdmobj_ObjectGetCacheName(cacheName, sizeof cacheName, object->hdr.objType))
                            && cacheName[0];
        const std::string name = text(object->hdr.achName);
        const LibSession& login = library->login;
        if (tryCache) {
            if (SUCCEEDED(vyxcache_clientReadObject(object, text(login.hdr.achName).c_str(),
                                                    login.achClientCacheServer, login.achSOAPServerURL,
                                                    object->hdr.objType, name.c_str()))) {
                vyxdmmsg_dialogsStatusMsgSetDisplayMode(kDisplayRestored);
                return S_OK;
            }
            if (cached) {
                post(kMsgNotInCache, 0, 2, name.c_str(), cacheName);
                post(kMsgReadingFromLibrary, 0, 2);
            }
            std::memcpy(object, copy.data(), size);
        }
        std::vector<BYTE> command(kDmObjLargestSize);
        auto* cmd = reinterpret_cast<DmObj*>(command.data());
        vyxdmobj_ObjectInitialize(cmd, login.hdr.libType, vyxDmObjTypeCfgCmd, nullptr);
        const LONG read = kCfgCmdRead;
        std::memcpy(command.data() + kCfgCmdOperation, &read, sizeof read);
        const HRESULT hr = vyxlbcmd_cmdProcessCfgCmd(object, reinterpret_cast<CfgCmd*>(cmd), {}, library);
        vyxdmobj_ObjectFree(cmd);
        if (FAILED(hr) && cached)
            post(kMsgLibraryReadFailed, 0, 2, static_cast<unsigned>(hr), name.c_str(), cacheName);
        vyxdmmsg_dialogsStatusMsgSetDisplayMode(kDisplayRestored);
        return hr;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT vyxpreng_fileTryToDeleteByDelay(const char* path, int seconds)
{
    if (!path)
        return E_POINTER;
    if (seconds < 0)
        return fileExists(path) ? E_FAIL : S_OK;
    const auto start = std::chrono::steady_clock::now();
    while (fileExists(path)) {
        std::error_code ec;
        fs::remove(path, ec);
        if (!fileExists(path))
            break;
        sleepPoll();
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds))
            break;
    }
    return fileExists(path) ? E_FAIL : S_OK;
}

HRESULT vyxpreng_setPDFWriterRegistrySettings(const char* pdfFileName)
{
    try {
        plat::RegistryKey key{};
        if (plat::regCreateKey(HKEY_CURRENT_USER, kPdfWriterKey, plat::KEY_ALL_ACCESS, &key, nullptr) != 0)
            return E_FAIL;
        if (pdfFileName)
            plat::regSetValue(key, "PDFFileName", plat::REG_SZ, pdfFileName,
                              static_cast<DWORD>(std::strlen(pdfFileName) + 1));
        // The section is read once: a file read again for every number
        // would make a long list cost the square of its length.
        const std::string ini = engineFolder() + kRenditionIni;
        const plat::ProfileSection section("PDFWriter", ini.c_str());
        // A value as a buffer of size characters holds it: a zero byte ends it.
        const auto valueOf = [&](const std::string& key, std::size_t size) -> std::optional<std::string> {
            const std::string* found = section.find(key);
            if (!found)
                return std::nullopt;
            return std::string(found->c_str()).substr(0, size - 1);
        };
        for (int n = 0;; ++n) {
            const std::optional<std::string> name = valueOf("Variable_" + std::to_string(n), 261);
            const std::optional<std::string> value = valueOf("Value_" + std::to_string(n), 1024);
            const std::string k = trimmed(name.value_or(""));
            if (k.empty() || !value || *value == "\x01")
                break;
            const std::string v = trimmed(*value);
            plat::regSetValue(key, k.c_str(), plat::REG_SZ, v.c_str(), static_cast<DWORD>(v.size() + 1));
        }
        plat::regCloseKey(key);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT vyxpreng_generateVyxPrintPrintCfgForSystemPrinter(const char* outputFile, const void*, PrintRequest* request,
                                                           PrintCfg* cfg, const void*, const DmObj* source,
                                                           BOOL refuseNetworkPrinter)
{
    if (!cfg || !source)
        return E_POINTER;
    if (source->hdr.objType != vyxDmObjTypePrintCfg)
        return E_INVALIDARG;
    try {
        const auto* from = reinterpret_cast<const PrintCfg*>(source);
        // 1. A method-2 configuration with the source's printer and program.
        cfg->dwType = (cfg->dwType & ~0xFu) | kPrintMethodPrinter;
        cfg->print.type2.dwFlag = (cfg->print.type2.dwFlag & ~kUseShellPrint) | (from->print.type2.dwFlag & kUseShellPrint);
        std::memmove(cfg->print.type2.achText1, from->print.type2.achText1, sizeof cfg->print.type2.achText1);
        std::memmove(cfg->print.type2.achPath1, from->print.type2.achPath1, sizeof cfg->print.type2.achPath1);
        std::memmove(cfg->print.type2.achPath2, from->print.type2.achPath2, sizeof cfg->print.type2.achPath2);
        const std::string printerName = text(cfg->print.type2.achText1);
        // 2. The printer.
        plat::PrinterDetails printer;
        if (const DWORD error = plat::spoolerPrinterDetails(printerName, &printer)) {
            post(kMsgPrinterNotOpened, 1, 1, static_cast<unsigned>(error), printerName.c_str());
            return plat::hresultFromWin32(error);
        }
        // 3. Another machine's printer may be refused.
        if (refuseNetworkPrinter && !printer.server.empty()) {
            post(kMsgNetworkPrinterRefused, 1, 2, printer.server.c_str());
            return E_FAIL;
        }
        // 4. Port and driver.
        if (outputFile && *outputFile
            && lower(printer.port).find(lower(fileNameOf(outputFile))) == std::string::npos) {
            post(kMsgNoOutputPort, 1, 2, fileNameOf(outputFile).c_str());
            return E_FAIL;
        }
        vyxutil_utlSafeStrcpy(cfg->print.type2.achText3, sizeof cfg->print.type2.achText3, printer.port.c_str());
        vyxutil_utlSafeStrcpy(cfg->print.type2.achText2, sizeof cfg->print.type2.achText2, printer.driver.c_str());
        // 5. Its papers and sources, the ones in use selected.
        if (!printer.paperNames.empty()) {
            std::memset(cfg->printers, 0, sizeof cfg->printers);
            const std::size_t n = std::min<std::size_t>(printer.paperNames.size(), kPrinterEntryCount);
            cfg->lValue = 0;
            for (std::size_t i = 0; i < n; ++i) {
                vyxutil_utlSafeStrcpy(cfg->printers[i].achName, kPaperNameSize, printer.paperNames[i].c_str());
                if (printer.paperNames[i] == printer.paperInUse)
                    cfg->lValue = static_cast<LONG>(i);
            }
            cfg->lNextPrinter = static_cast<LONG>(n);
            if (request)
                setRequestPaperSize(request, text(cfg->printers[cfg->lValue].achName));
        }
        if (!printer.sourceNames.empty()) {
            std::memset(cfg->print.type2.aachNames, 0, sizeof cfg->print.type2.aachNames);
            const std::size_t n = std::min<std::size_t>(printer.sourceNames.size(), kPrintType2NameCount);
            cfg->print.type2.lValue3 = 0;
            for (std::size_t i = 0; i < n; ++i) {
                vyxutil_utlSafeStrcpy(cfg->print.type2.aachNames[i], sizeof cfg->print.type2.aachNames[i],
                                      printer.sourceNames[i].c_str());
                if (printer.sourceNames[i] == printer.sourceInUse)
                    cfg->print.type2.lValue3 = static_cast<LONG>(i);
            }
            setSourceCount(cfg, static_cast<LONG>(n));
        }
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}
