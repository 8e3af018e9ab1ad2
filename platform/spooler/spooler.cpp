// platform/spooler/spooler.cpp — the print spooler over libcups.

#include "platform/spooler/spooler.h"

#include "platform/spooler/printformat.h"
#include "platform/spooler/spooleranswers.h"

#include <cups/cups.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace plat {
namespace {

constexpr std::size_t kCopyBlock = 64 * 1024;

std::string text(const char* value) { return value ? value : ""; }

struct HttpClose {
    void operator()(http_t* http) const noexcept { httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;

// The scheduler's connection of this thread, kept from call to call (a job
// and the looks at it cost a request each, not a connection each). libcups
// keeps its last error per thread, and a connection is never shared between
// threads. One the scheduler has closed meanwhile (it lets idle ones go), or
// one to another server than CUPS's choice now, is made afresh.
class KeptConnection {
public:
    http_t* get()
    {
        // libcups reads CUPS_SERVER once a thread and keeps what it read; a
        // scheduler named there since (a private one, started and ended
        // within the process) is taken up when the name changes.
        const std::string named = text(std::getenv("CUPS_SERVER"));
        if (named != named_) {
            cupsSetServer(nullptr);
            named_ = named;
        }
        const std::string server = text(cupsServer());
        const int port = ippPort();
        if (http_ && (server != server_ || port != port_ || closedByPeer()))
            http_.reset();
        if (!http_) {
            http_.reset(httpConnect2(server.c_str(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr));
            server_ = server;
            port_ = port;
        }
        return http_.get();
    }
    // After a request the scheduler did not answer: the next call connects again.
    void drop() { http_.reset(); }

private:
    bool closedByPeer() const
    {
        const int fd = httpGetFd(http_.get());
        if (fd < 0)
            return true;
        char c;
        const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        // Nothing is due between requests: bytes waiting are as stale as an end.
        return n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }

    Connection http_;
    std::string named_;
    std::string server_;
    int port_ = 0;
};

KeptConnection& kept()
{
    thread_local KeptConnection connection;
    return connection;
}

http_t* connect() { return kept().get(); }

// The printers of the scheduler, freed with them.
class DestList {
public:
    explicit DestList(http_t* http) { count_ = cupsGetDests2(http, &dests_); }
    ~DestList() { cupsFreeDests(count_, dests_); }
    DestList(const DestList&) = delete;
    DestList& operator=(const DestList&) = delete;
    cups_dest_t* find(const std::string& name) const
    {
        return cupsGetDest(name.c_str(), nullptr, count_, dests_);
    }
    cups_dest_t* begin() const { return dests_; }
    cups_dest_t* end() const { return dests_ + count_; }

private:
    int count_ = 0;
    cups_dest_t* dests_ = nullptr;
};

int addOption(const char* name, const std::string& value, int count, cups_option_t** options)
{
    return value.empty() ? count : cupsAddOption(name, value.c_str(), count, options);
}

std::string lastError() { return text(cupsLastErrorString()); }

// A request on the kept connection; its response (null when the scheduler
// did not answer, and the connection is let go), which the caller deletes.
ipp_t* ask(http_t* http, ipp_t* request, const char* resource)
{
    ipp_t* response = cupsDoRequest(http, request, resource);
    if (!response)
        kept().drop();
    return response;
}

// An operation on one job; its response (null when the scheduler did not
// answer), which the caller deletes.
ipp_t* jobRequest(http_t* http, ipp_op_t operation, int jobId, const char* const* wanted = nullptr, int wantedCount = 0)
{
    ipp_t* request = ippNewRequest(operation);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    if (wanted)
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", wantedCount, nullptr, wanted);
    return ask(http, request, "/jobs/");
}

// A request about one printer (or, with no name, the scheduler's every
// printer), addressed by its name: the scheduler finds printers and classes
// alike by it, so the printer's attributes need not be asked first.
ipp_t* printerRequest(ipp_op_t operation, const std::string& printer)
{
    ipp_t* request = ippNewRequest(operation);
    char uri[HTTP_MAX_URI];
    if (printer.empty())
        httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/");
    else
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                         printer.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return request;
}

// The type the scheduler found for the job's document.
std::string detectedFormat(http_t* http, int jobId)
{
    static const char* const wanted[] = {"document-format-detected", "document-format"};
    ipp_t* response = jobRequest(http, IPP_OP_GET_JOB_ATTRIBUTES, jobId, wanted, 2);
    std::string format = spooleranswers::detectedFormatOf(response);
    ippDelete(response);
    return format;
}

// The type of the open file (its first block read, the file put back at its
// start); empty when it cannot be read or its type is left to the scheduler.
std::string knownFormatOf(int fd)
{
    unsigned char head[printformat::kSniffBytes];
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    return n > 0 ? printformat::knownFormat(head, static_cast<std::size_t>(n)) : std::string();
}

} // namespace

std::string spoolerUserName() { return text(cupsUser()); }

std::vector<std::string> spoolerPrinterNames()
{
    std::vector<std::string> names;
    http_t* const http = connect();
    if (!http)
        return names;
    DestList dests(http);
    for (const cups_dest_t& d : dests)
        if (!d.instance)
            names.emplace_back(d.name);
    return names;
}

DWORD spoolerDefaultPrinter(std::string* name)
{
    if (!name)
        return kSpoolerInvalidPrinter;
    http_t* const http = connect();
    if (!http)
        return kSpoolerNotConnected;
    DestList dests(http);
    for (const cups_dest_t& d : dests) {
        if (d.is_default) {
            *name = d.name;
            return 0;
        }
    }
    return kSpoolerInvalidPrinter;
}

DWORD spoolerPrinterDetails(const std::string& printer, PrinterDetails* details)
{
    if (!details)
        return kSpoolerInvalidPrinter;
    http_t* const http = connect();
    if (!http)
        return kSpoolerNotConnected;
    if (printer.empty())
        return kSpoolerInvalidPrinter;
    // One request for just what the details hold: the scheduler builds each
    // attribute it answers with, and its whole list is long.
    static const char* const wanted[] = {"printer-name", "printer-make-and-model", "device-uri", "media-supported",
                                         "media-default", "media-source-supported", "media-source-default",
                                         "media-col-default", "sides-supported", "print-color-mode-supported",
                                         "copies-supported", "multiple-document-handling-supported"};
    ipp_t* request = printerRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printer);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(wanted)), nullptr, wanted);
    ipp_t* response = ask(http, request, "/");
    struct ResponseFree {
        ipp_t* response;
        ~ResponseFree() { ippDelete(response); }
    } freeResponse{response};
    if (!response)
        return kSpoolerNotConnected;
    if (!spooleranswers::answered(response))
        return kSpoolerInvalidPrinter;
    *details = spooleranswers::printerDetailsOf(response, printer);
    return 0;
}

DWORD spoolerSubmitFile(const std::string& printer, const std::string& file, const SpoolerJobOptions& options,
                        int* jobId, std::string* message)
{
    std::string ignored;
    std::string& why = message ? *message : ignored;
    if (jobId)
        *jobId = 0;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return 2;   // ERROR_FILE_NOT_FOUND
    }
    struct FdClose {
        int fd;
        ~FdClose() { ::close(fd); }
    } closer{fd};
    http_t* const http = connect();
    if (!http) {
        why = "the print scheduler cannot be reached";
        return kSpoolerNotConnected;
    }
    if (printer.empty()) {
        why = "no such printer";
        return kSpoolerInvalidPrinter;
    }
    cups_option_t* list = nullptr;
    int count = 0;
    count = cupsAddIntegerOption(CUPS_COPIES, options.copies > 0 ? options.copies : 1, count, &list);
    count = addOption(CUPS_MEDIA, options.media, count, &list);
    count = addOption(CUPS_MEDIA_SOURCE, options.mediaSource, count, &list);
    count = addOption(CUPS_SIDES, options.sides, count, &list);
    count = addOption(CUPS_PRINT_COLOR_MODE, options.colorMode, count, &list);
    count = addOption(CUPS_ORIENTATION, options.orientation, count, &list);
    if (options.collate >= 0)
        count = cupsAddOption("multiple-document-handling",
                              options.collate ? "separate-documents-collated-copies"
                                              : "separate-documents-uncollated-copies",
                              count, &list);
    struct OptionsFree {
        int& count;
        cups_option_t*& list;
        ~OptionsFree() { cupsFreeOptions(count, list); }
    } freeOptions{count, list};

    const auto named = [&](ipp_t* request) {
        if (!options.title.empty())
            ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, options.title.c_str());
        cupsEncodeOptions2(request, count, list, IPP_TAG_OPERATION);
        cupsEncodeOptions2(request, count, list, IPP_TAG_JOB);
    };
    const std::size_t slash = file.find_last_of('/');
    const std::string documentName = slash == std::string::npos ? file : file.substr(slash + 1);

    // A file of a type known here goes as one job in one request, as lp
    // sends it: the scheduler takes the type as told and refuses one its
    // queue has no filters for.
    if (const std::string format = knownFormatOf(fd); !format.empty()) {
        ipp_t* request = printerRequest(IPP_OP_PRINT_JOB, printer);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr, documentName.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, format.c_str());
        named(request);   // last: its job attributes close the operation's
        const std::string resource = "/printers/" + printer;
        ipp_t* response = cupsDoIORequest(http, request, resource.c_str(), fd, -1);
        const ipp_status_t status = response ? ippGetStatusCode(response) : cupsLastError();
        const int id = spooleranswers::jobIdOf(response);
        ippDelete(response);
        if (id > 0) {
            if (jobId)
                *jobId = id;
            return 0;
        }
        why = lastError();
        if (!response) {
            // Whether the scheduler made the job is not known: the caller
            // looks for it before it prints the file another way.
            kept().drop();
            return kSpoolerNotConnected;
        }
        if (status == IPP_STATUS_ERROR_NOT_FOUND) {
            why = "no such printer";
            return kSpoolerInvalidPrinter;
        }
        return status == IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED ? kSpoolerFormatRefused : kSpoolerJobFailed;
    }

    // Any other file: the job is held until the scheduler has typed its
    // document, so that a file it does not know is never sent to the
    // printer as it is (four requests: made, its document, its type asked,
    // released).
    count = cupsAddOption("job-hold-until", "indefinite", count, &list);
    ipp_t* create = printerRequest(IPP_OP_CREATE_JOB, printer);
    named(create);
    ipp_t* created = ask(http, create, "/jobs/");
    const int id = spooleranswers::jobIdOf(created);
    const ipp_status_t createStatus = created ? ippGetStatusCode(created) : cupsLastError();
    ippDelete(created);
    if (id <= 0) {
        why = lastError();
        if (createStatus == IPP_STATUS_ERROR_NOT_FOUND) {
            why = "no such printer";
            return kSpoolerInvalidPrinter;
        }
        return kSpoolerJobFailed;
    }
    const auto cancel = [&] {
        ipp_t* cancelled = jobRequest(http, IPP_OP_CANCEL_JOB, id);
        ippDelete(cancelled);
    };
    // The scheduler types the file itself and refuses one its queue has no
    // filters for.
    bool sent = cupsStartDocument(http, printer.c_str(), id, documentName.c_str(), CUPS_FORMAT_AUTO, 1)
                == HTTP_STATUS_CONTINUE;
    std::vector<char> block(kCopyBlock);
    for (ssize_t n; sent && (n = ::read(fd, block.data(), block.size())) > 0;)
        sent = cupsWriteRequestData(http, block.data(), static_cast<std::size_t>(n)) == HTTP_STATUS_CONTINUE;
    const ipp_status_t finished = cupsFinishDocument(http, printer.c_str());
    if (!sent || finished > IPP_STATUS_OK_CONFLICTING) {
        why = lastError();
        if (!sent)
            kept().drop();
        const DWORD error = finished == IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED ? kSpoolerFormatRefused
                                                                                       : kSpoolerJobFailed;
        cancel();
        return error;
    }
    const std::string format = detectedFormat(http, id);
    if (format.empty() || format == CUPS_FORMAT_AUTO) {
        why = "the print system does not know the type of " + documentName;
        cancel();
        return kSpoolerFormatRefused;
    }
    ipp_t* released = jobRequest(http, IPP_OP_RELEASE_JOB, id);
    const bool go = spooleranswers::answered(released);
    ippDelete(released);
    if (!go) {
        why = lastError();
        cancel();
        return kSpoolerJobFailed;
    }
    if (jobId)
        *jobId = id;
    return 0;
}

std::vector<SpoolerJob> spoolerJobs(const std::string& printer, bool ended)
{
    http_t* const http = connect();
    if (!http)
        return {};
    // Only what a job entry holds is asked for: the scheduler keeps the
    // printer's ended jobs, and the answer grows with them. (It names an
    // ended job whose record it has put away only when it reads the record
    // back, which "document-format" makes it do.)
    static const char* const wanted[] = {"job-id", "job-name", "job-originating-user-name", "job-state",
                                         "document-format"};
    ipp_t* request = printerRequest(IPP_OP_GET_JOBS, printer);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, ended ? "all" : "not-completed");
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 5, nullptr, wanted);
    ipp_t* response = ask(http, request, "/");
    std::vector<SpoolerJob> out = spooleranswers::jobsOf(response);
    ippDelete(response);
    return out;
}

SpoolerJobState spoolerJobState(const std::string& printer, int jobId, std::string* reason)
{
    http_t* const http = connect();
    if (!http)
        return SpoolerJobState::kUnknown;
    static const char* const wanted[] = {"job-state", "job-state-reasons", "job-printer-state-message",
                                         "job-printer-uri"};
    ipp_t* response = jobRequest(http, IPP_OP_GET_JOB_ATTRIBUTES, jobId, wanted, 4);
    const SpoolerJobState state = spooleranswers::jobStateOf(response, printer, reason);
    ippDelete(response);
    return state;
}

bool spoolerCancelJob(const std::string& printer, int jobId)
{
    http_t* const http = connect();
    if (!http)
        return false;
    return cupsCancelJob2(http, printer.c_str(), jobId, 0) <= IPP_STATUS_OK_CONFLICTING;
}

} // namespace plat
