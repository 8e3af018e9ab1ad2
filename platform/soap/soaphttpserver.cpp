// platform/soap/soaphttpserver.cpp — the listener's HTTP/1.1 server (see
// soaphttp.h): one epoll thread for every connection's reading and writing,
// workers for requests that have arrived whole.
#include "platform/soap/soaphttp.h"
#include "platform/soap/soapinternal.h"

#include "platform/asciitext.h"
#include "platform/file.h"
#include "platform/servingthreads.h"
#include "platform/workfolder.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace plat::soap::detail {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxHeadBytes = 16384;
constexpr std::size_t kMaxHeaders = 100;
constexpr std::size_t kReadBlock = 65536;
constexpr int kMaxEvents = 64;
// The most of a file sent in one step, so that one large answer does not
// keep the loop from the other connections.
constexpr std::size_t kSendBlock = 1u << 20;
// A TLS connection's buffer for the file it is sending.
constexpr std::size_t kStageBytes = 64u << 10;

std::string_view trimmedValue(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool isTokenChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

const char* reasonOf(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Unknown";
    }
}

// The status line and headers of the answer whose body has length bytes.
std::string responseHead(const HttpResponse& response, std::uint64_t length, bool close)
{
    std::string text = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonOf(response.status) + "\r\n";
    if (!response.contentType.empty())
        text += "Content-Type: " + response.contentType + "\r\n";
    if (!response.etag.empty())
        text += "ETag: \"" + response.etag + "\"\r\n";
    text += "Content-Length: " + std::to_string(length) + "\r\n";
    text += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    text += "\r\n";
    return text;
}

int portOf(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return 0;
}

// A refusal's whole text; one of a body too large (413) names the most a
// request may hold when it is known, for the client to tell its user.
std::string refusal(int status, std::uint64_t limit = 0)
{
    HttpResponse response;
    response.status = status;
    response.contentType = "text/plain";
    response.body = std::string(reasonOf(status)) + "\n";
    if (status == 413 && limit > 0)
        response.body = "Payload Too Large: a request may hold at most " + std::to_string(limit) + " bytes\n";
    std::string head = responseHead(response, response.body.size(), true);
    if (status == 413 && limit > 0)   // before the blank line that ends the head
        head.insert(head.size() - 2, std::string(kRequestLimitHeader) + ": " + std::to_string(limit) + "\r\n");
    return head + response.body;
}

std::string addressText(const sockaddr_storage& address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    else if (address.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
    return text;
}

// The files that a large request body is kept in, end to end, in a working
// folder of its own: each large attachment's bytes go to a file of their
// own as they arrive, so that the service can take that file as it is
// rather than copy the bytes out. They are made, written and removed on the
// file threads (or by the worker that ran the request), never on the thread
// that serves every connection: a disk that is slow to take bytes or to
// remove a file holds up only the one request.
class SpoolFile final : public CutBodyWriter {
public:
    // The service keeps most such files, and syncs them soon.
    SpoolFile(std::string root, std::string_view contentType)
        : CutBodyWriter(contentType, true), root_(std::move(root))
    {
    }
    ~SpoolFile() override
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!folder_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(folder_, ec);
        }
    }

    // The bytes to be added next. The serving thread swaps its bytes in
    // while no file thread writes, so that the two buffers go back and
    // forth instead of being made anew.
    std::string& toWrite() { return toWrite_; }

    // Adds the bytes to be written at the end, making the files first; false
    // when one cannot be made or the disk is full.
    bool write()
    {
        const bool ok = append(toWrite_);
        toWrite_.clear();
        return ok;
    }
    // Adds the n bytes the pipe holds, all of them an attachment's (see
    // CutBodyWriter::appendFromPipe).
    bool writeFromPipe(int pipe, std::uint64_t n) { return appendFromPipe(pipe, n); }
    // The files, in the body's order.
    const std::vector<std::string>& paths() const { return paths_; }

private:
    int nextFile(bool) override
    {
        if (folder_.empty()) {
            std::string folder;
            if (createWorkingFolder(root_, &folder) != 0)
                return -1;
            folder_ = folder;
        }
        if (fd_ >= 0)
            ::close(fd_);
        const std::string path = folder_ + "body" + (paths_.empty() ? std::string() : "." + std::to_string(paths_.size()));
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            paths_.push_back(path);
        return fd_;
    }

    std::string root_;
    std::string toWrite_;
    std::string folder_;
    std::vector<std::string> paths_;
    int fd_ = -1;
};

// A pipe through which an attachment's bytes go from the socket to its file
// within the kernel (splice): the serving thread fills one while a file
// thread empties the other into the file.
struct SplicePipe {
    int read = -1;
    int write = -1;
    SplicePipe()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        read = ends[0];
        write = ends[1];
        // As much as the system lets a pipe hold, up to the size of a file thread's step.
        ::fcntl(write, F_SETPIPE_SZ, static_cast<int>(kSpliceStep));
    }
    ~SplicePipe()
    {
        if (read >= 0)
            ::close(read);
        if (write >= 0)
            ::close(write);
    }
    SplicePipe(const SplicePipe&) = delete;
    SplicePipe& operator=(const SplicePipe&) = delete;
    bool open() const { return read >= 0; }
    // The bytes it holds at most.
    std::uint64_t capacity() const
    {
        const int size = ::fcntl(write, F_GETPIPE_SZ);
        return size > 0 ? static_cast<std::uint64_t>(size) : 65536;
    }
    static constexpr std::size_t kSpliceStep = 1u << 20;
};

struct SplicePipes {
    SplicePipe filling;
    SplicePipe emptying;
};

// After a refusal: what is read and dropped of a request of unknown length,
// and the longest pause of the peer meanwhile.
constexpr std::uint64_t kDrainUnknownBytes = 1u << 20;
constexpr int kDrainPauseMs = 5000;

// Body bytes handed to a file thread at a time: a connection reads on only
// while no more than this waits besides what is being written.
constexpr std::size_t kSpoolChunk = 256u << 10;

// kDraining: a refusal is sent and the writing side shut; what the peer
// still sends of the refused request is read and dropped, so that closing
// does not reset the connection before the peer has read the refusal.
enum class Phase { kHead, kBody, kWorking, kWriting, kDraining };
enum class Io { kProgress, kWait, kClosed };

struct Connection {
    int fd = -1;
    SSL* tls = nullptr;
    std::uint64_t serial = 0;   // tells a reused descriptor from this connection
    std::string remote;
    int remotePort = 0;
    std::string local;   // this side's end
    int localPort = 0;
    Phase phase = Phase::kHead;
    bool idle = true;           // no byte of the next request yet
    bool served = false;        // a request of it has been answered
    Clock::time_point opened;   // accepted
    Clock::time_point bodyBegun;   // its body's first byte (moved on by waits for the disk)
    Clock::time_point spoolSince;  // a file thread was given its bytes
    bool waitsForOther = false; // TLS: a read waits for writability, or a write for readability
    bool registered = false;
    std::uint32_t events = 0;
    Clock::time_point deadline;
    std::string in;             // bytes received and not yet used
    std::unique_ptr<HttpRequest> request;
    std::uint64_t bodyLeft = 0;
    std::shared_ptr<SpoolFile> spool;  // a large body's file, else null
    std::string spoolPending;          // its bytes read and not yet handed to a file thread
    bool spoolBusy = false;            // a file thread is writing some of it
    // Plain HTTP: an attachment's bytes that go from the socket into its
    // file through pipes, never read into this process.
    std::shared_ptr<SplicePipes> pipes;
    std::uint64_t spliceLeft = 0;      // of the body still to come, those that go so
    std::uint64_t piped = 0;           // in the filling pipe, not yet handed to a file thread
    bool pipeFull = false;             // the filling pipe takes no more until it is handed on
    bool spliceRefused = false;        // the socket takes no splice: bytes are read as ever
    std::uint64_t pipeCapacity = 0;    // what each pipe holds
    bool keepAlive = true;
    std::string out;            // what is to be sent: the answer's head (or a whole refusal) ...
    OutgoingBody outBody;       // ... and its body
    std::size_t outAt = 0;      // sent so far, of the head
    std::size_t outPiece = 0;   // the piece of the body being sent
    std::uint64_t pieceAt = 0;  // and how much of it is sent
    std::unique_ptr<char[]> stage;  // TLS: bytes of a file read and not yet sent ...
    std::size_t stageAt = 0, stageEnd = 0;   // ... those between these
    bool closeAfter = false;
    bool drainAfter = false;    // a refusal: the rest of the request is read and dropped before closing
    std::uint64_t drainLeft = 0;   // the most that is read and dropped
    std::function<void()> afterSending;
};

struct Job {
    int fd;
    std::uint64_t serial;
    std::unique_ptr<HttpRequest> request;
    std::shared_ptr<SpoolFile> spool;
    HttpResponse response;
    // The connection, which the serving thread leaves alone while the
    // request runs (it neither watches nor closes it): the worker may start
    // sending the answer itself.
    Connection* connection = nullptr;
    bool answerSet = false;    // the answer is set up on the connection, and some of it may be sent
    bool sendFailed = false;   // the peer took none of it: the connection is to be closed
};

// A file thread's word on what it wrote of a connection's body.
struct SpoolWritten {
    int fd;
    std::uint64_t serial;
    bool ok;
};

// Parses the head (without its closing blank line) into the request. 0, or
// the status to refuse it with.
int parseHead(std::string_view head, HttpRequest* request, bool* keepAlive, std::uint64_t* bodyLength,
              bool* expectsContinue)
{
    std::size_t eol = head.find("\r\n");
    const std::string_view line = head.substr(0, eol);
    head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
    const std::size_t sp1 = line.find(' ');
    const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
        return 400;
    request->method = std::string(line.substr(0, sp1));
    const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string_view version = line.substr(sp2 + 1);
    if (request->method.empty() || target.empty() || target.front() != '/' || !version.starts_with("HTTP/1."))
        return 400;
    for (char c : request->method)
        if (!isTokenChar(c))
            return 400;
    const std::size_t question = target.find('?');
    request->path = std::string(target.substr(0, question));
    request->query = question == std::string_view::npos ? std::string() : std::string(target.substr(question + 1));
    *keepAlive = version == "HTTP/1.1";
    *bodyLength = 0;
    *expectsContinue = false;
    bool lengthSeen = false;
    while (!head.empty()) {
        eol = head.find("\r\n");
        const std::string_view field = head.substr(0, eol);
        head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
        const std::size_t colon = field.find(':');
        if (colon == 0 || colon == std::string_view::npos || request->headers.size() == kMaxHeaders)
            return colon == std::string_view::npos || colon == 0 ? 400 : 431;
        const std::string_view name = field.substr(0, colon);
        for (char c : name)
            if (!isTokenChar(c))
                return 400;   // also a folded line, which starts with a blank
        const std::string_view value = trimmedValue(field.substr(colon + 1));
        request->headers.emplace_back(std::string(name), std::string(value));
        if (equalsIgnoringCase(name, "Content-Length")) {
            std::uint64_t length = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
            if (value.empty() || ec != std::errc() || end != value.data() + value.size() ||
                (lengthSeen && length != *bodyLength))
                return ec == std::errc::result_out_of_range ? 413 : 400;
            lengthSeen = true;
            *bodyLength = length;
        } else if (equalsIgnoringCase(name, "Transfer-Encoding")) {
            return 501;   // requests carry their length
        } else if (equalsIgnoringCase(name, "Connection")) {
            if (equalsIgnoringCase(value, "close"))
                *keepAlive = false;
            else if (equalsIgnoringCase(value, "keep-alive"))
                *keepAlive = true;
        } else if (equalsIgnoringCase(name, "Expect")) {
            if (!equalsIgnoringCase(value, "100-continue"))
                return 400;
            *expectsContinue = true;
        }
    }
    return 0;
}

} // namespace

std::string HttpRequest::header(std::string_view name) const
{
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name))
            return value;
    return {};
}

bool HttpRequest::hasQueryKey(std::string_view key) const
{
    std::string_view rest = query;
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view item = rest.substr(0, amp);
        if (item.substr(0, item.find('=')) == key)
            return true;
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    }
    return false;
}

// What the listener tells of the connections its limits end. A flood of
// connections ends many of one kind within a moment: each kind is told at
// most kBurst times a second, and of those held back the last is told once
// the second has passed, with how many there were, so that a peer's
// thousands of connections make a few lines, not thousands, while a
// connection alone is always told.
class ConnectionNotes {
public:
    enum Kind { kHeadLate, kBodyLate, kAnswerNotTaken, kRefused, kBusy, kMadeRoom, kKinds };

    explicit ConnectionNotes(std::function<void(const std::string&)> tell) : tell_(std::move(tell)) {}

    void operator()(Kind kind, std::string line)
    {
        if (!tell_)
            return;
        Held& held = held_[kind];
        const auto now = Clock::now();
        if (now - held.windowBegun >= kWindow)
            tellHeld(held, now);
        if (held.told == kBurst) {
            ++held.count;
            held.last = std::move(line);
            return;
        }
        ++held.told;
        tell_(line);
    }

    // Tells what was held back in seconds that have passed.
    void tellDue()
    {
        const auto now = Clock::now();
        for (Held& held : held_)
            if (held.count > 0 && now - held.windowBegun >= kWindow)
                tellHeld(held, now);
    }

    // Tells what is held back, its second passed or not: as the listener
    // ends, so that a flood just before a stop is still told of.
    void tellAll()
    {
        for (Held& held : held_)
            if (held.count > 0)
                tellHeld(held, Clock::now());
    }

    // When tellDue has something to tell; max() when nothing is held.
    Clock::time_point due() const
    {
        auto next = Clock::time_point::max();
        for (const Held& held : held_)
            if (held.count > 0)
                next = std::min(next, held.windowBegun + kWindow);
        return next;
    }

private:
    static constexpr std::chrono::seconds kWindow{1};
    static constexpr int kBurst = 8;
    struct Held {
        Clock::time_point windowBegun;
        int told = 0;
        std::uint64_t count = 0;   // held back in this window ...
        std::string last;          // ... the last of them
    };

    // The window's last line held back, with their number; a new window.
    void tellHeld(Held& held, Clock::time_point now)
    {
        if (held.count > 0)
            tell_(held.last + " (the last of " + std::to_string(held.count) +
                  " such in a second, the others not told one by one)");
        held = {now, 0, 0, {}};
    }

    std::function<void(const std::string&)> tell_;
    Held held_[kKinds];
};

// "the connection from 127.0.0.1:40312"
std::string connectionFrom(const std::string& address, int port)
{
    return "the connection from " + (address.find(':') == std::string::npos ? address : "[" + address + "]") + ":" +
           std::to_string(port);
}

struct HttpServer::State {
    HttpLimits limits;
    ConnectionNotes notes{nullptr};
    Handler handler;
    BodyLimit bodyLimit;
    int listenFd = -1;
    int epollFd = -1;
    int wakeFd = -1;
    int port = 0;
    SSL_CTX* tls = nullptr;
    std::thread loop;
    std::vector<std::thread> workers;
    std::vector<std::thread> fileThreads;
    std::atomic<bool> stopping{false};
    bool running = false;

    std::unordered_map<int, std::unique_ptr<Connection>> connections;
    std::uint64_t nextSerial = 1;

    // The requests to run, from the serving thread to the workers.
    std::mutex lock;
    std::condition_variable jobReady;
    std::deque<Job> jobs;
    bool workersEnd = false;

    // What comes back to the serving thread: run requests and written
    // bodies. A lock of its own, so that handing back never waits for the
    // serving thread or a worker taking a request.
    std::mutex doneLock;
    std::deque<Job> done;
    std::deque<SpoolWritten> spoolWritten;

    std::mutex fileLock;
    std::condition_variable fileWorkReady;
    std::deque<std::function<void()>> fileWork;
    bool fileThreadsEnd = false;

    ~State()
    {
        if (listenFd >= 0)
            ::close(listenFd);
        if (epollFd >= 0)
            ::close(epollFd);
        if (wakeFd >= 0)
            ::close(wakeFd);
        if (tls)
            SSL_CTX_free(tls);
    }

    void wake()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
    }

    // Hands something back to the serving thread (add puts it in its
    // queue). Only the first of a batch wakes it: it reads the wake-up
    // before it takes the queues, so what comes meanwhile is taken with
    // them or wakes it again.
    template <class Add>
    void handBack(Add add)
    {
        bool first = false;
        {
            const std::lock_guard<std::mutex> held(doneLock);
            first = done.empty() && spoolWritten.empty();
            add();
        }
        if (first)
            wake();
    }

    // ---- the workers ---------------------------------------------------------------------

    void work()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> held(lock);
                jobReady.wait(held, [&] { return workersEnd || !jobs.empty(); });
                if (jobs.empty())
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            try {
                handler(*job.request, job.response);
            } catch (...) {
                job.response = HttpResponse();
                job.response.status = 500;
            }
            job.request.reset();
            job.spool.reset();   // its file goes
            startSending(job);
            handBack([&] { done.push_back(std::move(job)); });
        }
    }

    // ---- the file threads ------------------------------------------------------------------

    void workOnFiles()
    {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock<std::mutex> held(fileLock);
                fileWorkReady.wait(held, [&] { return fileThreadsEnd || !fileWork.empty(); });
                if (fileWork.empty())
                    return;
                work = std::move(fileWork.front());
                fileWork.pop_front();
            }
            try {
                work();
            } catch (...) {
            }
            work = nullptr;   // what it held (a body's file) goes here
        }
    }

    void onFileThread(std::function<void()> work)
    {
        {
            const std::lock_guard<std::mutex> held(fileLock);
            fileWork.push_back(std::move(work));
        }
        fileWorkReady.notify_one();
    }

    // Runs what is to follow an answer (removing its files) on a file thread.
    void afterOnFileThread(std::function<void()>& after)
    {
        if (after)
            onFileThread(std::move(after));
        after = nullptr;
    }

    // Lets go of a connection's body file: it is removed on a file thread,
    // after any write still running.
    void dropSpool(Connection& c)
    {
        if (c.spool)
            onFileThread([spool = std::move(c.spool)] {});
        c.spool.reset();
        c.spoolPending.clear();
        c.spoolBusy = false;
        c.pipes.reset();
        c.spliceLeft = 0;
        c.piped = 0;
        c.pipeFull = false;
    }

    // While no file thread writes the body (its writer is the serving
    // thread's to ask): whether the bytes still to come of an attachment
    // that has a file of its own may go there through pipes, and how many.
    // Those read already and not yet handed on (spoolPending) come first.
    void planSplice(Connection& c)
    {
        if (!limits.spliceBodies || c.tls != nullptr || c.spliceRefused || c.spliceLeft > 0 || c.piped > 0 ||
            !c.spool)
            return;
        const std::uint64_t ofFile = c.spool->ownFileLeft();
        const std::uint64_t read = c.spoolPending.size();
        if (ofFile <= read || ofFile - read < kReadBlock || c.bodyLeft < kReadBlock)
            return;   // too little to be worth the pipes
        if (!c.pipes) {
            c.pipes = std::make_shared<SplicePipes>();
            c.pipeCapacity = std::min(c.pipes->filling.capacity(), c.pipes->emptying.capacity());
        }
        if (!c.pipes->filling.open() || !c.pipes->emptying.open()) {
            c.pipes.reset();
            c.spliceRefused = true;
            return;
        }
        c.spliceLeft = std::min(ofFile - read, c.bodyLeft);
    }

    // Hands the body bytes read so far, or those in the filling pipe, to a
    // file thread, when none is writing for the connection and a chunk is
    // there (with any: whatever there is, as at the end of the body or when
    // the peer has sent no more for now). Bytes read and bytes in the pipe
    // never wait both: bytes read wait only until a splice is planned (they
    // are handed on at once then), and the socket is read again only once
    // the pipe's bytes are handed on.
    void flushSpool(Connection& c, bool any)
    {
        if (c.spoolBusy)
            return;
        planSplice(c);
        if (!c.spoolPending.empty()) {
            if (!any && c.spliceLeft == 0 && c.spoolPending.size() < kSpoolChunk)
                return;
            c.spoolBusy = true;
            c.spoolSince = Clock::now();
            c.spool->toWrite().swap(c.spoolPending);
            onFileThread([this, fd = c.fd, serial = c.serial, spool = c.spool] {
                const bool ok = spool->write();
                handBack([&] { spoolWritten.push_back({fd, serial, ok}); });
            });
            c.spoolPending.clear();
            return;
        }
        if (c.piped == 0 || (!any && c.spliceLeft > 0 && !c.pipeFull && c.piped < kSpoolChunk))
            return;
        c.spoolBusy = true;
        c.spoolSince = Clock::now();
        std::swap(c.pipes->filling.read, c.pipes->emptying.read);
        std::swap(c.pipes->filling.write, c.pipes->emptying.write);
        onFileThread([this, fd = c.fd, serial = c.serial, spool = c.spool, pipes = c.pipes, n = c.piped] {
            const bool ok = spool->writeFromPipe(pipes->emptying.read, n);
            handBack([&] { spoolWritten.push_back({fd, serial, ok}); });
        });
        c.piped = 0;
        c.pipeFull = false;
    }

    // A connection that waits for a file thread reads nothing meanwhile.
    static bool spoolHeld(const Connection& c)
    {
        return c.spoolBusy && (c.bodyLeft == 0 || c.spoolPending.size() >= kSpoolChunk || c.pipeFull ||
                               (c.piped > 0 && c.spliceLeft == 0));
    }

    // The whole body has been read: the request runs once its file holds it.
    void bodyRead(Connection& c)
    {
        if (c.spool) {
            flushSpool(c, true);
            if (c.spoolBusy) {
                watch(c);
                return;
            }
        }
        dispatch(c);
    }

    // The time a body has for its next bytes: a pause of at most the body
    // time-out, and no slower on average than the least rate once one body
    // time-out has passed.
    void extendBodyTime(Connection& c, Clock::time_point now)
    {
        c.deadline = now + std::chrono::milliseconds(limits.bodyTimeoutMs);
        if (limits.minBodyBytesPerSecond == 0)
            return;
        const std::uint64_t got = c.request->bodyLength - c.bodyLeft;
        const auto byRate = c.bodyBegun + std::chrono::milliseconds(limits.bodyTimeoutMs) +
                            std::chrono::milliseconds(got * 1000 / limits.minBodyBytesPerSecond);
        c.deadline = std::min(c.deadline, byRate);
    }

    void spoolWrote(const SpoolWritten& written)
    {
        const auto found = connections.find(written.fd);
        if (found == connections.end() || found->second->serial != written.serial)
            return;
        Connection& c = *found->second;
        if (c.phase != Phase::kBody || !c.spool)
            return;
        c.spoolBusy = false;
        if (!written.ok) {
            // The disk is full: nothing of the request is kept. Said in the
            // served protocol's words where they are given; a bare 503 reads
            // as busy.
            if (limits.diskFullBody.empty()) {
                refuse(c, 503);
            } else {
                HttpResponse answer;
                answer.status = 500;
                answer.contentType = limits.diskFullContentType;
                answer.body = limits.diskFullBody;
                noteRefusal(c, 500, 0);
                refuseWith(c, responseHead(answer, answer.body.size(), true) + answer.body, 500);
            }
            return;
        }
        // The time spent on this side's disk is not the sender's.
        const auto now = Clock::now();
        c.bodyBegun += now - c.spoolSince;
        extendBodyTime(c, now);
        if (c.bodyLeft == 0) {
            bodyRead(c);
            return;
        }
        flushSpool(c, false);
        onReadable(c);   // reads on (TLS may hold bytes already)
    }

    // Moves some of the attachment's bytes from the socket into the filling
    // pipe. kWait: the socket has none for now, or the pipe is full
    // (pipeFull); kClosed: the peer is gone; kProgress with nothing moved:
    // the socket takes no splice, and is read as ever from now on.
    Io spliceSome(Connection& c)
    {
        const std::uint64_t room = c.pipeCapacity > c.piped ? c.pipeCapacity - c.piped : 0;
        if (room == 0) {
            c.pipeFull = true;
            return Io::kWait;
        }
        for (;;) {
            const ssize_t n = ::splice(c.fd, nullptr, c.pipes->filling.write, nullptr,
                                       static_cast<std::size_t>(std::min(c.spliceLeft, room)),
                                       SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
            if (n > 0) {
                c.piped += static_cast<std::uint64_t>(n);
                c.spliceLeft -= static_cast<std::uint64_t>(n);
                c.bodyLeft -= static_cast<std::uint64_t>(n);
                return Io::kProgress;
            }
            if (n == 0)
                return Io::kClosed;
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // The socket has no bytes, or the pipe no room for them.
                int waiting = 0;
                c.pipeFull = ::ioctl(c.fd, FIONREAD, &waiting) == 0 && waiting > 0;
                return Io::kWait;
            }
            if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
                c.spliceRefused = true;
                c.spliceLeft = 0;
                return Io::kProgress;
            }
            return Io::kClosed;
        }
    }

    // ---- reading and writing one connection -------------------------------------------

    Io readSome(Connection& c, char* buffer, std::size_t size, std::size_t* got)
    {
        *got = 0;
        if (c.tls) {
            ERR_clear_error();
            const int n = SSL_read(c.tls, buffer, static_cast<int>(size));
            if (n > 0) {
                *got = static_cast<std::size_t>(n);
                return Io::kProgress;
            }
            const int error = SSL_get_error(c.tls, n);
            c.waitsForOther = error == SSL_ERROR_WANT_WRITE;
            return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? Io::kWait : Io::kClosed;
        }
        for (;;) {
            const ssize_t n = ::recv(c.fd, buffer, size, 0);
            if (n > 0) {
                *got = static_cast<std::size_t>(n);
                return Io::kProgress;
            }
            if (n < 0 && errno == EINTR)
                continue;
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Io::kWait : Io::kClosed;
        }
    }

    Io writeSome(Connection& c, const char* data, std::size_t size, std::size_t* put)
    {
        *put = 0;
        if (c.tls) {
            ERR_clear_error();
            const int n = SSL_write(c.tls, data, static_cast<int>(std::min<std::size_t>(size, 1u << 30)));
            if (n > 0) {
                *put = static_cast<std::size_t>(n);
                return Io::kProgress;
            }
            const int error = SSL_get_error(c.tls, n);
            c.waitsForOther = error == SSL_ERROR_WANT_READ;
            return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? Io::kWait : Io::kClosed;
        }
        for (;;) {
            const ssize_t n = ::send(c.fd, data, size, MSG_NOSIGNAL);
            if (n >= 0) {
                *put = static_cast<std::size_t>(n);
                return Io::kProgress;
            }
            if (errno == EINTR)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? Io::kWait : Io::kClosed;
        }
    }

    void watch(Connection& c)
    {
        std::uint32_t wanted = 0;
        if ((c.phase == Phase::kHead || c.phase == Phase::kBody) && !spoolHeld(c))
            wanted = c.waitsForOther ? EPOLLOUT : EPOLLIN;
        else if (c.phase == Phase::kDraining)
            wanted = EPOLLIN;
        else if (c.phase == Phase::kWriting)
            wanted = c.waitsForOther ? EPOLLIN : EPOLLOUT;
        if (wanted == 0) {
            // A connection whose request is being run is not watched: a peer
            // that hangs up meanwhile must not wake the loop again and again.
            if (c.registered)
                ::epoll_ctl(epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
            c.registered = false;
            return;
        }
        if (c.registered && c.events == wanted)
            return;
        epoll_event event{};
        event.events = wanted;
        event.data.fd = c.fd;
        ::epoll_ctl(epollFd, c.registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, c.fd, &event);
        c.registered = true;
        c.events = wanted;
    }

    void close(int fd)
    {
        const auto found = connections.find(fd);
        if (found == connections.end())
            return;
        Connection& c = *found->second;
        afterOnFileThread(c.afterSending);
        dropSpool(c);
        if (c.registered)
            ::epoll_ctl(epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
        if (c.tls) {
            SSL_shutdown(c.tls);
            SSL_free(c.tls);
        }
        ::close(c.fd);
        connections.erase(found);
    }

    // Answers with a refusal and closes once it is sent, after reading
    // what the peer still sends of the request.
    void refuse(Connection& c, int status, std::uint64_t limit = 0)
    {
        noteRefusal(c, status, limit);
        refuseWith(c, refusal(status, limit), status);
    }

    // Tells why the connection's request is refused.
    void noteRefusal(const Connection& c, int status, std::uint64_t limit)
    {
        const std::string who = connectionFrom(c.remote, c.remotePort) + ": ";
        const std::string answered = ": answered " + std::to_string(status) + " and closed";
        switch (status) {
        case 408:
            if (c.phase == Phase::kBody)
                notes(ConnectionNotes::kBodyLate,
                      who + "the body of its request paused longer than " + std::to_string(limits.bodyTimeoutMs) +
                          " ms or came slower than " + std::to_string(limits.minBodyBytesPerSecond) + " bytes a second" +
                          answered);
            else
                notes(ConnectionNotes::kHeadLate, who + "the head of its request did not come within " +
                                                      std::to_string(limits.headerTimeoutMs) + " ms" + answered);
            return;
        case 413:
            notes(ConnectionNotes::kRefused,
                  who + (limit > 0 ? "a request larger than the " + std::to_string(limit) + " bytes it may send"
                                   : std::string("a request whose length no number holds")) +
                      answered);
            return;
        case 431:
            notes(ConnectionNotes::kRefused, who + "a request whose head is larger than " + std::to_string(kMaxHeadBytes) +
                                                 " bytes or has more than " + std::to_string(kMaxHeaders) + " fields" +
                                                 answered);
            return;
        case 501:
            notes(ConnectionNotes::kRefused, who + "a request sent in chunks, which carry no length" + answered);
            return;
        case 400:
            notes(ConnectionNotes::kRefused, who + "a request that is no HTTP/1 request" + answered);
            return;
        default:
            notes(ConnectionNotes::kRefused, who + "its request's body found no room on the disk" + answered);
        }
    }

    // The same with the answer's whole text.
    void refuseWith(Connection& c, std::string answer, int status)
    {
        dropSpool(c);
        c.request.reset();
        c.out = std::move(answer);
        resetOutput(c);
        c.closeAfter = true;
        c.drainAfter = true;
        // What the peer may still send: the rest of a body of known length,
        // else a little (it is dropped, and the connection closed, after it).
        c.drainLeft = (c.phase == Phase::kBody || status == 413) && c.bodyLeft > 0 ? c.bodyLeft : kDrainUnknownBytes;
        c.phase = Phase::kWriting;
        c.waitsForOther = false;
        c.deadline = Clock::now() + std::chrono::milliseconds(limits.bodyTimeoutMs);
        watch(c);
        onWritable(c);
    }

    void dispatch(Connection& c)
    {
        if (c.spool)
            c.request->bodyFiles = c.spool->paths();   // written whole by now
        c.phase = Phase::kWorking;
        watch(c);
        Job job{c.fd, c.serial, std::move(c.request), std::move(c.spool), {}, &c};
        c.spool.reset();
        {
            const std::lock_guard<std::mutex> held(lock);
            jobs.push_back(std::move(job));
        }
        jobReady.notify_one();
    }

    // The head is whole in c.in: parse it and set up the body.
    bool beginBody(Connection& c, std::size_t headEnd)
    {
        c.request = std::make_unique<HttpRequest>();
        c.request->remoteAddress = c.remote;
        c.request->remotePort = c.remotePort;
        c.request->localAddress = c.local;
        c.request->localPort = c.localPort;
        std::uint64_t length = 0;
        bool expectsContinue = false;
        const int status =
            parseHead(std::string_view(c.in).substr(0, headEnd), c.request.get(), &c.keepAlive, &length, &expectsContinue);
        c.in.erase(0, headEnd + 4);
        if (status != 0) {
            refuse(c, status);
            return false;
        }
        if (const std::uint64_t limit = bodyLimit(*c.request); length > limit) {
            c.bodyLeft = length - std::min<std::uint64_t>(length, c.in.size());   // still to come, read and dropped
            refuse(c, 413, limit);
            return false;
        }
        c.request->bodyLength = length;
        c.bodyLeft = length;
        if (length > limits.memoryBodyBytes) {
            c.spool = std::make_shared<SpoolFile>(limits.spoolRoot, c.request->header("Content-Type"));
            c.spoolPending.reserve(kSpoolChunk);
        } else {
            c.request->body.reserve(static_cast<std::size_t>(length));
        }
        if (expectsContinue && length > 0 && c.in.empty()) {
            const std::string go = "HTTP/1.1 100 Continue\r\n\r\n";
            std::size_t put = 0;
            if (writeSome(c, go.data(), go.size(), &put) != Io::kProgress || put != go.size()) {
                close(c.fd);
                return false;
            }
        }
        c.phase = Phase::kBody;
        c.bodyBegun = Clock::now();
        extendBodyTime(c, c.bodyBegun);
        return true;
    }

    // Takes body bytes: into memory, or towards the body's file.
    void takeBody(Connection& c, const char* data, std::size_t size)
    {
        if (c.spool) {
            c.spoolPending.append(data, size);
            flushSpool(c, false);
        } else {
            c.request->body.append(data, size);
        }
    }

    void onReadable(Connection& c)
    {
        static thread_local char buffer[kReadBlock];
        for (;;) {
            if (c.phase == Phase::kHead) {
                const std::size_t headEnd = c.in.find("\r\n\r\n");
                if (headEnd == std::string::npos) {
                    if (c.in.size() > kMaxHeadBytes) {
                        refuse(c, 431);
                        return;
                    }
                } else {
                    if (!beginBody(c, headEnd))
                        return;
                    continue;
                }
            } else if (c.phase == Phase::kBody) {
                if (!c.in.empty()) {
                    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(c.bodyLeft, c.in.size()));
                    c.bodyLeft -= take;   // before the bytes are taken: what is left bounds a splice
                    takeBody(c, c.in.data(), take);
                    c.in.erase(0, take);
                }
                if (c.bodyLeft == 0) {
                    bodyRead(c);
                    return;
                }
                if (spoolHeld(c)) {
                    watch(c);   // reads on once a file thread has written
                    return;
                }
                if (c.spliceLeft > 0 || (c.piped > 0 && !c.spoolBusy)) {
                    if (c.spliceLeft == 0) {
                        flushSpool(c, true);   // the pipe's bytes go before the socket is read again
                        continue;
                    }
                    const Io io = spliceSome(c);
                    if (io == Io::kClosed) {
                        close(c.fd);
                        return;
                    }
                    if (io == Io::kWait) {
                        const bool full = c.pipeFull;
                        flushSpool(c, true);   // what came so far is on disk before more comes
                        if (full && !c.pipeFull)
                            continue;   // handed on: the other pipe has room for what waits
                        watch(c);
                        return;
                    }
                    extendBodyTime(c, Clock::now());
                    flushSpool(c, false);
                    continue;
                }
            } else {
                return;
            }

            std::size_t want = kReadBlock;
            if (c.phase == Phase::kBody)
                want = static_cast<std::size_t>(std::min<std::uint64_t>(want, c.bodyLeft));
            std::size_t got = 0;
            const Io io = readSome(c, buffer, want, &got);
            if (io == Io::kClosed) {
                close(c.fd);
                return;
            }
            if (io == Io::kWait) {
                if (c.phase == Phase::kBody && c.spool)
                    flushSpool(c, true);   // what came so far is on disk before more comes
                watch(c);
                return;
            }
            const auto now = Clock::now();
            if (c.phase == Phase::kHead) {
                if (c.idle) {
                    c.idle = false;
                    c.deadline = now + std::chrono::milliseconds(limits.headerTimeoutMs);
                }
                c.in.append(buffer, got);
            } else {
                c.bodyLeft -= got;
                takeBody(c, buffer, got);
                extendBodyTime(c, now);
            }
        }
    }

    static void resetOutput(Connection& c)
    {
        c.outBody = OutgoingBody();
        c.outAt = 0;
        c.outPiece = 0;
        c.pieceAt = 0;
        c.stage.reset();
        c.stageAt = c.stageEnd = 0;
    }

    // Sends some of a file piece: straight from the file without TLS, else
    // through the connection's stage buffer.
    Io sendFromFile(Connection& c, const BodyPiece& piece, std::size_t* put)
    {
        *put = 0;
        const std::uint64_t left = piece.length - c.pieceAt;
        if (c.tls == nullptr) {
            for (;;) {
                off_t from = static_cast<off_t>(piece.offset + c.pieceAt);
                const ssize_t n = ::sendfile(c.fd, piece.file->fd(), &from,
                                             static_cast<std::size_t>(std::min<std::uint64_t>(left, kSendBlock)));
                if (n > 0) {
                    *put = static_cast<std::size_t>(n);
                    return Io::kProgress;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    return Io::kWait;
                return Io::kClosed;   // an error, or the file is shorter than it was: the answer is cut
            }
        }
        if (c.stageAt == c.stageEnd) {
            if (!c.stage)
                c.stage = std::make_unique<char[]>(kStageBytes);
            std::size_t got = 0;
            if (!readPieceBytes(piece, c.pieceAt, c.stage.get(), kStageBytes, &got) || got == 0)
                return Io::kClosed;
            c.stageAt = 0;
            c.stageEnd = got;
        }
        const Io io = writeSome(c, c.stage.get() + c.stageAt, c.stageEnd - c.stageAt, put);
        c.stageAt += *put;
        return io;
    }

    // Whether what is to be sent next lies in memory (the head, or a piece
    // held in memory): it goes out with one call, together with the pieces
    // in memory that follow it.
    static bool gatherable(const Connection& c)
    {
        if (c.tls != nullptr)
            return false;
        if (c.outAt < c.out.size())
            return true;
        if (c.outPiece >= c.outBody.pieces.size())
            return false;
        const BodyPiece& piece = c.outBody.pieces[c.outPiece];
        return !piece.inFile() && c.pieceAt < piece.bytes.size();
    }

    // Sends the rest of the head and the pieces in memory after it with one
    // call, so that a small answer leaves as one write rather than one per
    // part, and moves on by what was taken.
    Io sendGathered(Connection& c)
    {
        constexpr int kMaxGather = 16;
        iovec parts[kMaxGather];
        int n = 0;
        if (c.outAt < c.out.size())
            parts[n++] = {c.out.data() + c.outAt, c.out.size() - c.outAt};
        std::size_t at = static_cast<std::size_t>(c.pieceAt);
        for (std::size_t i = c.outPiece; i < c.outBody.pieces.size() && n < kMaxGather; ++i, at = 0) {
            BodyPiece& piece = c.outBody.pieces[i];
            if (piece.inFile())
                break;
            if (at < piece.bytes.size())
                parts[n++] = {piece.bytes.data() + at, piece.bytes.size() - at};
        }
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = static_cast<std::size_t>(n);
        ssize_t sent = 0;
        do {
            sent = ::sendmsg(c.fd, &message, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        if (sent < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK ? Io::kWait : Io::kClosed;
        auto left = static_cast<std::size_t>(sent);
        const std::size_t ofHead = std::min(left, c.out.size() - c.outAt);
        c.outAt += ofHead;
        left -= ofHead;
        while (left > 0) {   // only pieces in memory were sent
            BodyPiece& piece = c.outBody.pieces[c.outPiece];
            const std::size_t rest = piece.bytes.size() - static_cast<std::size_t>(c.pieceAt);
            if (left < rest) {
                c.pieceAt += left;
                break;
            }
            left -= rest;
            closePieceFile(piece);
            ++c.outPiece;
            c.pieceAt = 0;
        }
        return Io::kProgress;
    }

    void onWritable(Connection& c)
    {
        for (;;) {
            std::size_t put = 0;
            Io io;
            if (gatherable(c)) {
                io = sendGathered(c);
            } else if (c.outAt < c.out.size()) {
                io = writeSome(c, c.out.data() + c.outAt, c.out.size() - c.outAt, &put);
                c.outAt += put;
            } else if (c.outPiece < c.outBody.pieces.size()) {
                BodyPiece& piece = c.outBody.pieces[c.outPiece];
                if (c.pieceAt == piece.size()) {
                    closePieceFile(piece);
                    ++c.outPiece;
                    c.pieceAt = 0;
                    continue;
                }
                if (piece.inFile() && !openPieceFile(piece)) {
                    close(c.fd);   // gone since the answer was made: the answer is cut
                    return;
                }
                io = piece.inFile() ? sendFromFile(c, piece, &put)
                                    : writeSome(c, piece.bytes.data() + c.pieceAt,
                                                static_cast<std::size_t>(piece.size() - c.pieceAt), &put);
                c.pieceAt += put;
            } else {
                break;
            }
            if (io == Io::kClosed) {
                close(c.fd);
                return;
            }
            if (io == Io::kWait) {
                watch(c);
                return;
            }
            c.deadline = Clock::now() + std::chrono::milliseconds(limits.bodyTimeoutMs);
        }
        afterOnFileThread(c.afterSending);
        if (c.drainAfter && !stopping) {
            drain(c);
            return;
        }
        if (c.closeAfter || stopping) {
            close(c.fd);
            return;
        }
        c.out.clear();
        resetOutput(c);
        c.phase = Phase::kHead;
        c.idle = true;
        c.waitsForOther = false;
        c.deadline = Clock::now() + std::chrono::milliseconds(limits.idleTimeoutMs);
        if (!c.in.empty()) {
            c.idle = false;
            c.deadline = Clock::now() + std::chrono::milliseconds(limits.headerTimeoutMs);
        }
        watch(c);
        onReadable(c);   // a request that came along with the last one, or waits in TLS's buffer
    }

    // After a refusal: the writing side shut, the rest of the refused
    // request read and dropped until the peer closes, has sent all it said
    // it would, or pauses longer than a body may; then closed.
    void drain(Connection& c)
    {
        if (c.phase != Phase::kDraining) {
            if (c.tls)
                SSL_shutdown(c.tls);
            ::shutdown(c.fd, SHUT_WR);
            c.phase = Phase::kDraining;
            c.waitsForOther = false;
            c.deadline = Clock::now() + std::chrono::milliseconds(std::min(limits.bodyTimeoutMs, kDrainPauseMs));
            watch(c);
        }
        static thread_local char dropped[kReadBlock];
        for (;;) {
            const ssize_t n = ::recv(c.fd, dropped, sizeof dropped, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;   // watched for more
            if (n <= 0 || static_cast<std::uint64_t>(n) >= c.drainLeft) {
                close(c.fd);
                return;
            }
            c.drainLeft -= static_cast<std::uint64_t>(n);
            c.deadline = Clock::now() + std::chrono::milliseconds(std::min(limits.bodyTimeoutMs, kDrainPauseMs));
        }
    }

    // Sets the answer up on the connection to be sent.
    void setAnswer(Connection& c, HttpResponse& response)
    {
        c.closeAfter = !c.keepAlive || response.close;
        resetOutput(c);
        if (response.streamed.pieces.empty())
            c.outBody.pieces.emplace_back().bytes = std::move(response.body);
        else
            c.outBody = std::move(response.streamed);
        c.out = responseHead(response, c.outBody.size(), c.closeAfter || stopping);
        c.afterSending = std::move(response.afterSending);
    }

    // On the worker that ran the request: sets the answer up and sends of
    // its head and of the parts held in memory what the socket takes at
    // once, so that the peer has its answer without waiting for the serving
    // thread, which goes on from there (files, TLS, a peer slow to take it).
    // Only the output of the connection is touched here; its phase and time
    // are the serving thread's.
    void startSending(Job& job)
    {
        Connection& c = *job.connection;
        if (c.tls != nullptr)
            return;
        setAnswer(c, job.response);
        job.answerSet = true;
        while (gatherable(c)) {
            const Io io = sendGathered(c);
            if (io == Io::kClosed)
                job.sendFailed = true;
            if (io != Io::kProgress)
                break;
        }
    }

    // The requests the workers ran and the spooled writes the file threads
    // made, handed back since the last look; false when there were none.
    bool takeInHandedBack()
    {
        std::deque<Job> finished;
        std::deque<SpoolWritten> written;
        {
            const std::lock_guard<std::mutex> held(doneLock);
            finished.swap(done);
            written.swap(spoolWritten);
        }
        for (const SpoolWritten& w : written)
            spoolWrote(w);
        for (Job& job : finished)
            answered(job);
        return !finished.empty() || !written.empty();
    }

    void answered(Job& job)
    {
        const auto found = connections.find(job.fd);
        if (found == connections.end() || found->second->serial != job.serial) {
            afterOnFileThread(job.response.afterSending);
            return;
        }
        Connection& c = *found->second;
        if (job.sendFailed) {
            close(c.fd);
            return;
        }
        c.served = true;
        if (!job.answerSet)
            setAnswer(c, job.response);
        c.phase = Phase::kWriting;
        c.waitsForOther = false;
        c.deadline = Clock::now() + std::chrono::milliseconds(limits.bodyTimeoutMs);
        // Watched only if the answer does not go out at once: onWritable
        // watches the connection for what it waits for, or for the next
        // request.
        onWritable(c);
    }

    void accept()
    {
        for (;;) {
            sockaddr_storage address{};
            socklen_t length = sizeof address;
            const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&address), &length,
                                     SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return;   // no more waiting, or out of descriptors until some close
            }
            // A worker sends its answer before it hands the connection back,
            // so a peer may come again for the place its answer freed before
            // this thread has taken that in: what was handed back is taken
            // in before the caller is refused.
            if (connections.size() >= limits.maxConnections && !makeRoom() && !(takeInHandedBack() && makeRoom())) {
                if (!tls) {
                    static const std::string busy = refusal(503);
                    [[maybe_unused]] const ssize_t n = ::send(fd, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                }
                ::close(fd);
                notes(ConnectionNotes::kBusy,
                      connectionFrom(addressText(address), portOf(address)) + ": refused" + (tls ? "" : " with 503") +
                          ", as " + std::to_string(connections.size()) +
                          " connections are open, each with a request running or being answered");
                continue;
            }
            const int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            auto c = std::make_unique<Connection>();
            c->fd = fd;
            c->serial = nextSerial++;
            c->remote = addressText(address);
            c->remotePort = portOf(address);
            sockaddr_storage own{};
            socklen_t ownLength = sizeof own;
            if (::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownLength) == 0) {
                c->local = addressText(own);
                c->localPort = portOf(own);
            }
            c->opened = Clock::now();
            c->deadline = c->opened + std::chrono::milliseconds(limits.headerTimeoutMs);
            c->idle = false;   // the first head's time runs from the connection (and its handshake)
            if (tls) {
                c->tls = SSL_new(tls);
                if (c->tls == nullptr || SSL_set_fd(c->tls, fd) != 1) {
                    if (c->tls)
                        SSL_free(c->tls);
                    ::close(fd);
                    continue;
                }
                SSL_set_accept_state(c->tls);
            }
            Connection& added = *c;
            connections.emplace(fd, std::move(c));
            watch(added);
        }
    }

    // At the bound: closes a connection that holds its place without a
    // request running, so that one peer's connections, silent or slow,
    // cannot keep every other caller out. The one that has been on its first
    // request the longest goes first (silent since it was accepted, sending
    // bytes of its head, or a body no file thread is writing), answered 503;
    // when there is none, the kept connection that has waited longest for
    // its next request, whose client sends that on a new connection.
    // Connections whose request runs, or whose answer or refusal is being
    // sent, stay. False when there is none to close.
    bool makeRoom()
    {
        Connection* oldest = nullptr;
        bool oldestKept = false;
        for (const auto& [fd, c] : connections) {
            const bool kept = c->served && c->phase == Phase::kHead && c->idle && c->in.empty();
            const bool first = !c->served && (c->phase == Phase::kHead || (c->phase == Phase::kBody && !c->spoolBusy));
            if (!kept && !first)
                continue;
            // A kept connection's deadline is its idle time's end: the
            // earliest has waited longest.
            const bool before = oldest == nullptr || (!kept && oldestKept) ||
                                (kept == oldestKept && (kept ? c->deadline < oldest->deadline : c->opened < oldest->opened));
            if (before) {
                oldest = c.get();
                oldestKept = kept;
            }
        }
        if (oldest == nullptr)
            return false;
        if (!oldest->tls && !oldestKept) {
            static const std::string busy = refusal(503);
            [[maybe_unused]] const ssize_t n =
                ::send(oldest->fd, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        if (!oldestKept)
            notes(ConnectionNotes::kMadeRoom, connectionFrom(oldest->remote, oldest->remotePort) +
                                                  ": closed to make room at the bound of " +
                                                  std::to_string(limits.maxConnections) +
                                                  " connections, its first request not come whole");
        close(oldest->fd);
        return true;
    }

    int millisecondsToNextDeadline() const
    {
        auto next = notes.due();
        for (const auto& [fd, c] : connections)
            if (c->phase != Phase::kWorking && !c->spoolBusy)
                next = std::min(next, c->deadline);
        if (next == Clock::time_point::max())
            return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(left + 1, 0, 60000));
    }

    // Has the peer sent bytes that this side has not read yet?
    static bool waitingBytes(const Connection& c)
    {
        if (c.tls && SSL_pending(c.tls) > 0)
            return true;
        char byte = 0;
        return ::recv(c.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
    }

    void expire()
    {
        const auto now = Clock::now();
        std::vector<int> late;
        for (const auto& [fd, c] : connections)
            if (c->phase != Phase::kWorking && !c->spoolBusy && c->deadline <= now)
                late.push_back(fd);
        for (int fd : late) {
            Connection& c = *connections.at(fd);
            if (c.phase == Phase::kHead && c.idle && waitingBytes(c)) {
                onReadable(c);   // the next request came as its time ran out: it is served
                continue;
            }
            if (c.phase == Phase::kWriting && !c.drainAfter)
                notes(ConnectionNotes::kAnswerNotTaken, connectionFrom(c.remote, c.remotePort) +
                                                            ": closed, as it took nothing of its answer for " +
                                                            std::to_string(limits.bodyTimeoutMs) + " ms");
            if (c.phase == Phase::kWriting || c.phase == Phase::kDraining || (c.phase == Phase::kHead && c.idle))
                close(fd);
            else
                refuse(c, 408);
        }
    }

    void run()
    {
        // A peer that goes away while TLS writes to it must not end the
        // program; writes then fail with EPIPE.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

        bool listening = true;
        epoll_event events[kMaxEvents];
        for (;;) {
            if (stopping && listening) {
                ::epoll_ctl(epollFd, EPOLL_CTL_DEL, listenFd, nullptr);
                ::close(listenFd);
                listenFd = -1;
                listening = false;
                std::vector<int> waiting;
                for (const auto& [fd, c] : connections)
                    if (c->phase == Phase::kHead || c->phase == Phase::kBody || c->phase == Phase::kDraining)
                        waiting.push_back(fd);
                for (int fd : waiting)
                    close(fd);
            }
            if (stopping && connections.empty()) {
                notes.tellAll();
                break;
            }
            const int n = ::epoll_wait(epollFd, events, kMaxEvents, millisecondsToNextDeadline());
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                if (fd == listenFd) {
                    accept();
                } else if (fd == wakeFd) {
                    std::uint64_t count = 0;
                    [[maybe_unused]] const ssize_t r = ::read(wakeFd, &count, sizeof count);
                    takeInHandedBack();
                } else if (const auto found = connections.find(fd); found != connections.end()) {
                    Connection& c = *found->second;
                    if (c.phase == Phase::kWriting)
                        onWritable(c);
                    else if (c.phase == Phase::kHead || c.phase == Phase::kBody)
                        onReadable(c);
                    else if (c.phase == Phase::kDraining)
                        drain(c);
                }
            }
            expire();
            notes.tellDue();
            if (stopping) {
                std::vector<int> waiting;
                for (const auto& [fd, c] : connections)
                    if (c->phase == Phase::kHead)
                        waiting.push_back(fd);   // kept connections between requests
                for (int fd : waiting)
                    close(fd);
            }
        }
    }
};

HttpServer::HttpServer(HttpLimits limits, Handler handler, BodyLimit bodyLimit) : state_(std::make_unique<State>())
{
    state_->limits = std::move(limits);
    state_->notes = ConnectionNotes(state_->limits.note);
    if (state_->limits.threads <= 0)
        state_->limits.threads = plat::defaultServingThreads();
    state_->limits.maxConnections = std::max<std::size_t>(1, state_->limits.maxConnections);
    state_->handler = std::move(handler);
    state_->bodyLimit = std::move(bodyLimit);
}

HttpServer::~HttpServer() { stop(); }

HRESULT HttpServer::bind(const std::string& address, int port, const std::string& certificateFile,
                         const std::string& privateKeyFile)
{
    State& s = *state_;
    if (s.listenFd >= 0 || s.running)
        return E_UNEXPECTED;
    if (!certificateFile.empty()) {
        s.tls = SSL_CTX_new(TLS_server_method());
        if (s.tls == nullptr || SSL_CTX_set_min_proto_version(s.tls, TLS1_2_VERSION) != 1 ||
            SSL_CTX_use_certificate_chain_file(s.tls, certificateFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(s.tls, privateKeyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(s.tls) != 1) {
            ERR_clear_error();
            return E_FAIL;
        }
        SSL_CTX_set_mode(s.tls, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr)
        return E_FAIL;
    int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // One listener per port: SO_REUSEADDR only (no SO_REUSEPORT, which would
    // let a second program of the same user take a share of the requests).
    const int yes = 1;
    const bool bound = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0 &&
                       ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0;
    ::freeaddrinfo(found);
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (!bound || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return E_FAIL;
    }
    s.port = ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(local).sin6_port
                                               : reinterpret_cast<sockaddr_in&>(local).sin_port);
    s.listenFd = fd;
    return S_OK;
}

int HttpServer::port() const { return state_->port; }

void HttpServer::start()
{
    State& s = *state_;
    if (s.running || s.listenFd < 0)
        return;
    s.epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    s.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    for (int fd : {s.listenFd, s.wakeFd}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        ::epoll_ctl(s.epollFd, EPOLL_CTL_ADD, fd, &event);
    }
    s.running = true;
    for (int i = 0; i < s.limits.threads; ++i)
        s.workers.emplace_back([&s] { s.work(); });
    plat::addServingThreads(s.limits.threads);   // what the requests that wait long may hold of them
    const int cores = std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
    for (int i = 0; i < std::clamp(cores / 2, 2, 4); ++i)
        s.fileThreads.emplace_back([&s] { s.workOnFiles(); });
    s.loop = std::thread([&s] { s.run(); });
}

void HttpServer::stop()
{
    State& s = *state_;
    if (!s.running)
        return;
    s.stopping = true;
    s.wake();
    if (s.loop.joinable())
        s.loop.join();
    {
        const std::lock_guard<std::mutex> held(s.lock);
        s.workersEnd = true;
    }
    s.jobReady.notify_all();
    for (std::thread& worker : s.workers)
        worker.join();
    plat::addServingThreads(-static_cast<int>(s.workers.size()));
    s.workers.clear();
    // What the file threads were given runs before they end.
    {
        const std::lock_guard<std::mutex> held(s.fileLock);
        s.fileThreadsEnd = true;
    }
    s.fileWorkReady.notify_all();
    for (std::thread& thread : s.fileThreads)
        thread.join();
    s.fileThreads.clear();
    s.fileThreadsEnd = false;
    s.running = false;
}

} // namespace plat::soap::detail
