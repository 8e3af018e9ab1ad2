// platform/soap/soapclient.cpp — the SOAP client object: a port read from a
// WSDL, its operations called by name through IDispatch, one HTTP POST each.
#include "platform/soap/soapinternal.h"

#include "platform/answerwatch.h"
#include "platform/httpclient.h"
#include "platform/callwait.h"
#include "platform/comserver.h"
#include "platform/errorinfo.h"
#include "platform/file.h"
#include "platform/portnumber.h"

#include <httplib.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace plat::soap {

namespace detail {
QAN_EXPORT std::atomic<bool> clientSendsFilesByKernel{true};
} // namespace detail

namespace {

using detail::Operation;
using detail::PartValue;

constexpr LCID kLocale = 0x400;

struct Url {
    std::string schemeHostPort;   // "https://host:port"
    std::string path;             // "/QANLibrary"
};

// Splits an http or https URL. User names and passwords have no place in a
// URL (they would end up in logs and proxies): such a URL is refused, and so
// is one whose port is no port.
HRESULT splitUrl(std::string_view url, Url* out)
{
    std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return E_INVALIDARG;
    const std::string_view scheme = url.substr(0, schemeEnd);
    if (!detail::equalsIgnoringCase(scheme, "http") && !detail::equalsIgnoringCase(scheme, "https"))
        return E_INVALIDARG;
    const std::size_t hostStart = schemeEnd + 3;
    const std::size_t pathStart = url.find('/', hostStart);
    const std::string_view authority = url.substr(hostStart, pathStart == std::string_view::npos ? std::string_view::npos
                                                                                                 : pathStart - hostStart);
    if (authority.empty() || authority.find('@') != std::string_view::npos)
        return E_INVALIDARG;
    if (const std::size_t colon = authority.rfind(':');
        colon != std::string_view::npos && authority.back() != ']' && plat::portNumber(authority.substr(colon + 1)) == 0)
        return E_INVALIDARG;
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return E_INVALIDARG;
    out->schemeHostPort = std::string(url.substr(0, pathStart == std::string_view::npos ? url.size() : pathStart));
    out->path = pathStart == std::string_view::npos ? "/" : std::string(url.substr(pathStart));
    return S_OK;
}

// The descriptions fetched by this process, each kept under its URL with
// the tag its server gave it. A client made anew asks the server only
// whether the description is still the one tagged (If-None-Match): a 304
// costs no body and no read of a changed file, and a server restarted with
// another description answers with that one.
class KeptDescriptions {
public:
    struct Entry {
        std::string tag;   // the ETag header as the server sent it
        std::string text;
    };

    static KeptDescriptions& process()
    {
        static KeptDescriptions kept;
        return kept;
    }

    std::optional<Entry> find(const std::string& url)
    {
        std::lock_guard guard(lock_);
        const auto it = entries_.find(url);
        return it == entries_.end() ? std::nullopt : std::optional<Entry>(it->second);
    }

    void keep(const std::string& url, std::string tag, std::string text)
    {
        std::lock_guard guard(lock_);
        if (entries_.size() >= kMostKept && !entries_.contains(url))
            entries_.clear();
        entries_[url] = Entry{std::move(tag), std::move(text)};
    }

    void forget(const std::string& url)
    {
        std::lock_guard guard(lock_);
        entries_.erase(url);
    }

private:
    static constexpr std::size_t kMostKept = 32;
    std::mutex lock_;
    std::map<std::string, Entry> entries_;
};

// The ports read from the descriptions this process was given, each kept
// under the service, port and text it was read from: a client made anew for
// the same description (unchanged, as its server's tag said) takes the port
// as read before instead of reading the text once more.
class ReadPorts {
public:
    static ReadPorts& process()
    {
        static ReadPorts ports;
        return ports;
    }

    HRESULT read(const std::string& text, const std::string& service, const std::string& port,
                 detail::PortModel* model)
    {
        std::string key = service + '\n' + port + '\n' + text;
        {
            std::lock_guard guard(lock_);
            if (const auto it = ports_.find(key); it != ports_.end()) {
                *model = it->second;
                return S_OK;
            }
        }
        if (const HRESULT hr = detail::readWsdl(text, service, port, model); FAILED(hr))
            return hr;
        std::lock_guard guard(lock_);
        if (ports_.size() >= kMostKept)
            ports_.clear();
        ports_.emplace(std::move(key), *model);
        return S_OK;
    }

private:
    static constexpr std::size_t kMostKept = 32;
    std::mutex lock_;
    std::map<std::string, detail::PortModel> ports_;
};

// The connections that clients of this process no longer use, left open
// under the settings they were made with (server, time-outs, proxy,
// certificate file) for the next client made with the same: a library
// driver made anew for every command then calls over the connection the one
// before it used instead of connecting and closing once more. A connection
// handed over is one whose last exchange ended whole; the server may still
// close it as it idles, which a client meets as a kept connection cut before
// it answered, and connects anew.
class IdleConnections {
public:
    struct Idle {
        std::string key;
        std::unique_ptr<httplib::ClientImpl> client;
        int socket = -1;
        bool plainHttp = false;
    };

    static IdleConnections& process()
    {
        static IdleConnections idle;
        return idle;
    }

    std::optional<Idle> take(const std::string& key)
    {
        std::lock_guard guard(lock_);
        for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
            if (it->key != key)
                continue;
            Idle taken = std::move(*it);
            idle_.erase(std::next(it).base());
            return taken;
        }
        return std::nullopt;
    }

    void give(Idle idle)
    {
        std::unique_ptr<httplib::ClientImpl> dropped;
        std::lock_guard guard(lock_);
        if (idle_.size() >= kMostIdle) {
            dropped = std::move(idle_.front().client);   // the longest idle is closed
            idle_.erase(idle_.begin());
        }
        idle_.push_back(std::move(idle));
    }

private:
    static constexpr std::size_t kMostIdle = 8;
    std::mutex lock_;
    std::vector<Idle> idle_;
};

bool isFileUrlOrPath(std::string_view url)
{
    return url.find("://") == std::string_view::npos || detail::equalsIgnoringCase(url.substr(0, 7), "file://");
}

// "Name: value" lines separated by CR LF. A header without a value is left
// out; a line without a colon or a name is refused.
HRESULT parseHeaders(std::string_view text, httplib::Headers* headers)
{
    headers->clear();
    while (!text.empty()) {
        const std::size_t eol = text.find("\r\n");
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 2);
        if (line.empty())
            continue;
        const std::size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos)
            return E_INVALIDARG;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
        for (char c : line)
            if (c == '\r' || c == '\n' || c == '\0')
                return E_INVALIDARG;
        if (!value.empty())
            headers->emplace(std::string(line.substr(0, colon)), std::string(value));
    }
    return S_OK;
}

// Hands a body to the connection a block at a time, from the offset it
// asks for; a file read into one buffer of the sender's own. Over a plain
// connection the body may go to the socket itself instead (toSocket), a
// file's bytes handed over by the kernel.
class BodySender {
public:
    explicit BodySender(detail::OutgoingBody&& body) : body_(std::make_shared<detail::OutgoingBody>(std::move(body))) {}
    // Sends the block at offset; false when the request is cut short.
    // *wrote: the bytes the connection took; *sinkFailed: the connection
    // refused them (else a file failed).
    bool send(std::size_t offset, std::size_t length, httplib::DataSink& sink, std::size_t* wrote, bool* sinkFailed)
    {
        detail::BodyPiece* piece = pieceAt(offset);
        if (!piece)
            return false;
        const std::uint64_t at = offset - pieceStart_;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>({length, kBlock, piece->size() - at}));
        if (!piece->inFile())
            return written(sink.write(piece->bytes.data() + at, want), want, wrote, sinkFailed);
        std::size_t got = 0;
        if (!readFile(*piece, at, want, &got))
            return false;
        return written(sink.write(buffer_.get(), got), got, wrote, sinkFailed);
    }

    // Whether some of the body lies in files.
    bool holdsFiles() const
    {
        return std::any_of(body_->pieces.begin(), body_->pieces.end(),
                           [](const detail::BodyPiece& p) { return p.inFile(); });
    }

    // As send, but to the socket of a plain connection, which must not
    // block: at most length bytes from offset on, each write waiting for
    // the socket as long as timeoutMs. A file's bytes go by sendfile, or
    // are read and written where the kernel refuses that.
    bool toSocket(int socket, std::uint64_t offset, std::uint64_t length, int timeoutMs, std::size_t* wrote,
                  bool* socketFailed)
    {
        *wrote = 0;
        *socketFailed = false;
        detail::BodyPiece* piece = pieceAt(offset);
        if (!piece)
            return false;
        const std::uint64_t at = offset - pieceStart_;
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>({length, kSocketBlock, piece->size() - at}));
        if (!piece->inFile())
            return writeAll(socket, piece->bytes.data() + at, want, timeoutMs, wrote, socketFailed);
        if (!detail::openPieceFile(*piece))
            return false;
        while (kernelCopies_ && detail::clientSendsFilesByKernel) {
            if (!writable(socket, timeoutMs)) {
                *socketFailed = true;
                return false;
            }
            off_t from = static_cast<off_t>(piece->offset + at);
            const ssize_t n = ::sendfile(socket, piece->file->fd(), &from, want);
            if (n > 0) {
                *wrote = static_cast<std::size_t>(n);
                return true;
            }
            if (n == 0)
                return false;   // the file became shorter: the request is cut short
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
                *socketFailed = errno != EIO;
                return false;
            }
            kernelCopies_ = false;   // this file system cannot: read and write from now on
        }
        std::size_t got = 0;
        if (!readFile(*piece, at, want, &got))
            return false;
        return writeAll(socket, buffer_.get(), got, timeoutMs, wrote, socketFailed);
    }

private:
    static constexpr std::size_t kBlock = 256u << 10;
    static constexpr std::size_t kSocketBlock = 4u << 20;

    // The piece the offset lies in, its start in pieceStart_ (offsets only
    // grow, but a retried request starts again at 0); null past the end.
    detail::BodyPiece* pieceAt(std::uint64_t offset)
    {
        if (offset < pieceStart_) {
            piece_ = 0;
            pieceStart_ = 0;
        }
        while (piece_ < body_->pieces.size() && offset >= pieceStart_ + body_->pieces[piece_].size()) {
            detail::closePieceFile(body_->pieces[piece_]);
            pieceStart_ += body_->pieces[piece_++].size();
        }
        return piece_ == body_->pieces.size() ? nullptr : &body_->pieces[piece_];
    }

    // Reads up to want bytes of a file's piece from at into buffer_; false
    // when the file is gone, shorter than it was or unreadable: the request
    // is then cut short.
    bool readFile(detail::BodyPiece& piece, std::uint64_t at, std::size_t want, std::size_t* got)
    {
        want = std::min(want, kBlock);
        if (!detail::openPieceFile(piece))
            return false;
        if (bufferSize_ < want) {   // as large as the files need, up to a block; never cleared
            buffer_ = std::make_unique_for_overwrite<char[]>(want);
            bufferSize_ = want;
        }
        return detail::readPieceBytes(piece, at, buffer_.get(), want, got) && *got > 0;
    }

    static bool writable(int socket, int timeoutMs)
    {
        for (;;) {
            pollfd ready{socket, POLLOUT, 0};
            const int n = ::poll(&ready, 1, timeoutMs);
            if (n < 0 && errno == EINTR)
                continue;
            return n > 0 && !(ready.revents & (POLLERR | POLLHUP | POLLNVAL));
        }
    }

    static bool writeAll(int socket, const char* data, std::size_t size, int timeoutMs, std::size_t* wrote,
                         bool* socketFailed)
    {
        *wrote = 0;
        while (*wrote < size) {
            if (!writable(socket, timeoutMs)) {
                *socketFailed = true;
                return false;
            }
            const ssize_t n = ::send(socket, data + *wrote, size - *wrote, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (n <= 0) {
                *socketFailed = true;
                return false;
            }
            *wrote += static_cast<std::size_t>(n);
        }
        return true;
    }

    static bool written(bool ok, std::size_t size, std::size_t* wrote, bool* sinkFailed)
    {
        *wrote = ok ? size : 0;
        *sinkFailed = !ok;
        return ok;
    }

    std::shared_ptr<detail::OutgoingBody> body_;
    std::size_t piece_ = 0;
    std::uint64_t pieceStart_ = 0;
    std::shared_ptr<char[]> buffer_;
    std::size_t bufferSize_ = 0;
    bool kernelCopies_ = true;
};

// While it lives, the socket does not block and a peer gone away makes a
// write fail with EPIPE rather than end the program (sendfile raises
// SIGPIPE, which is held back and dropped).
class QuietSocket {
public:
    explicit QuietSocket(int socket) : socket_(socket), flags_(::fcntl(socket, F_GETFL))
    {
        if (flags_ >= 0 && !(flags_ & O_NONBLOCK))
            ::fcntl(socket_, F_SETFL, flags_ | O_NONBLOCK);
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, &old_);
    }
    ~QuietSocket()
    {
        if (!sigismember(&old_, SIGPIPE)) {
            sigset_t pending;
            sigemptyset(&pending);
            if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
                sigset_t pipe;
                sigemptyset(&pipe);
                sigaddset(&pipe, SIGPIPE);
                const timespec now{0, 0};
                sigtimedwait(&pipe, nullptr, &now);
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
        if (flags_ >= 0 && !(flags_ & O_NONBLOCK))
            ::fcntl(socket_, F_SETFL, flags_);
    }
    QuietSocket(const QuietSocket&) = delete;
    QuietSocket& operator=(const QuietSocket&) = delete;

private:
    int socket_;
    int flags_;
    sigset_t old_{};
};

// The files a large answer is kept in, in the temporary folder with no
// name (they go with the process, however it ends), each large
// attachment's bytes in a file of their own: saving such an attachment
// gives its file the saved file's name instead of copying the bytes.
class AnswerFiles final : public detail::CutBodyWriter {
public:
    explicit AnswerFiles(std::string_view contentType) : CutBodyWriter(contentType, false) {}
    detail::SharedBody body() { return detail::storedBodyOfNameless(std::move(files_)); }

private:
    int nextFile(bool) override
    {
        const std::string folder = plat::tempFolder();
        int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0) {
            // A file system without such files: a file removed at once
            // serves, which a save copies.
            std::string pattern = folder + "qan-soap-answer.XXXXXX";
            fd = ::mkostemp(pattern.data(), O_CLOEXEC);
            if (fd < 0)
                return -1;
            ::unlink(pattern.c_str());
        }
        files_.push_back(std::make_shared<const detail::OpenedFile>(fd));
        return fd;
    }

    std::vector<detail::SharedFile> files_;
};

// A fault the server answered with words leaves them as the thread's error
// object (source "SOAP"), so that whoever shows the failure can say what the
// server said; the call's result is the fault's code all the same.
class SoapClient : public ISoapClient, public ISupportErrorInfo {
public:
    SoapClient() = default;
    ~SoapClient() { leaveConnection(); }
    SoapClient(const SoapClient&) = delete;
    SoapClient& operator=(const SoapClient&) = delete;

    void* findInterface(REFIID iid) noexcept
    {
        return interfaceOf(iid, {{&IID_ISoapClient, static_cast<ISoapClient*>(this)},
                                 {&IID_IDispatch, static_cast<ISoapClient*>(this)},
                                 {&IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)}});
    }

    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override
    {
        return iid == IID_IDispatch || iid == IID_ISoapClient ? S_OK : S_FALSE;
    }

    HRESULT Init(VARIANT wsdl, VARIANT, VARIANT service, VARIANT port, VARIANT namespaceUri) override
    {
        initialised_ = false;
        model_ = detail::PortModel();
        const std::string url = detail::textOfVariant(wsdl);
        std::string text;
        if (url.empty())
            return E_INVALIDARG;
        if (isFileUrlOrPath(url)) {
            const std::string path = url.find("://") == std::string::npos ? url : url.substr(7);
            if (FAILED(detail::readWholeFile(path, &text)))
                return SOAP_E_BADWSDL;
        } else if (const HRESULT hr = fetch(url, &text); FAILED(hr)) {
            return hr;
        }
        detail::PortModel model;
        if (const HRESULT hr =
                ReadPorts::process().read(text, detail::textOfVariant(service), detail::textOfVariant(port), &model);
            FAILED(hr))
            return hr;
        if (model.namespaceUri != detail::textOfVariant(namespaceUri))
            return SOAP_E_BADWSDL;
        Url address;
        if (FAILED(splitUrl(model.address, &address)))
            return SOAP_E_BADWSDL;
        model_ = std::move(model);
        address_ = std::move(address);
        initialised_ = true;
        return S_OK;
    }

    HRESULT put_ConnectorProperty(BSTR name, VARIANT value) override
    {
        const std::string key = bstrToUtf8(name);
        if (detail::equalsIgnoringCase(key, "Abandon")) {
            Variant number;
            if (const HRESULT hr = VariantChangeType(&number, &value, 0, VT_I4); FAILED(hr))
                return hr;
            if (number.lVal < kAbandonNever || number.lVal > kAbandonAnyTime)
                return E_INVALIDARG;
            abandon_ = number.lVal;
            return S_OK;
        }
        const bool connecting = detail::equalsIgnoringCase(key, "ConnectTimeout");
        if (connecting || detail::equalsIgnoringCase(key, "Timeout")) {
            Variant number;
            if (const HRESULT hr = VariantChangeType(&number, &value, 0, VT_I4); FAILED(hr))
                return hr;
            if (connecting)
                connectTimeoutMs_ = number.lVal > 0 ? number.lVal : 0;
            else
                timeoutMs_ = number.lVal > 0 ? number.lVal : detail::kDefaultTimeoutMs;
            return S_OK;
        }
        std::string text = detail::textOfVariant(value);
        if (detail::equalsIgnoringCase(key, "RequestHTTPHeader")) {
            httplib::Headers headers;
            if (const HRESULT hr = parseHeaders(text, &headers); FAILED(hr))
                return hr;
            headers_ = std::move(headers);
            headerText_ = std::move(text);
        } else if (detail::equalsIgnoringCase(key, "ProxyServer")) {
            proxy_ = std::move(text);
        } else if (detail::equalsIgnoringCase(key, "CACertificateFile")) {
            caFile_ = std::move(text);
        } else {
            return E_INVALIDARG;
        }
        return S_OK;
    }

    HRESULT get_ConnectorProperty(BSTR name, VARIANT* value) override
    {
        if (value == nullptr)
            return E_POINTER;
        VariantInit(value);
        const std::string key = bstrToUtf8(name);
        if (detail::equalsIgnoringCase(key, "Timeout") || detail::equalsIgnoringCase(key, "ConnectTimeout")) {
            value->vt = VT_I4;
            value->lVal = detail::equalsIgnoringCase(key, "Timeout") ? timeoutMs_ : connectTimeoutMs();
            return S_OK;
        }
        if (detail::equalsIgnoringCase(key, "Abandon")) {
            value->vt = VT_I4;
            value->lVal = abandon_;
            return S_OK;
        }
        if (detail::equalsIgnoringCase(key, "RequestBytes") || detail::equalsIgnoringCase(key, "RequestLimit")) {
            value->vt = VT_UI8;
            value->ullVal = detail::equalsIgnoringCase(key, "RequestBytes") ? requestBytes_.load() : requestLimit_;
            return S_OK;
        }
        const std::string* text = detail::equalsIgnoringCase(key, "RequestHTTPHeader") ? &headerText_
                                  : detail::equalsIgnoringCase(key, "ProxyServer")      ? &proxy_
                                  : detail::equalsIgnoringCase(key, "CACertificateFile") ? &caFile_
                                                                                         : nullptr;
        if (text == nullptr)
            return E_INVALIDARG;
        *value = Variant::ofText(*text).detach();
        return S_OK;
    }

    // ---- IDispatch: the port's operations --------------------------------------------

    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (count == nullptr)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info)
            *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        if (names == nullptr || ids == nullptr || count == 0)
            return E_INVALIDARG;
        for (UINT i = 0; i < count; ++i)
            ids[i] = DISPID_UNKNOWN;
        if (!initialised_ || names[0] == nullptr)
            return DISP_E_UNKNOWNNAME;
        const detail::Operation* op = model_.find(toUtf8(std::u16string_view(names[0])));
        if (op == nullptr)
            return DISP_E_UNKNOWNNAME;
        ids[0] = static_cast<DISPID>(op - model_.operations.data()) + 1;
        return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
    }

    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   UINT* argumentError) override
    {
        if (!initialised_)
            return SOAP_E_NOTINITIALIZED;
        // A call made while this object waits for an answer (its waiter pumps
        // the thread's messages) would share the connection: refused.
        if (busy_)
            return SOAP_E_BUSY;
        struct Busy {
            bool& flag;
            explicit Busy(bool& f) : flag(f) { flag = true; }
            ~Busy() { flag = false; }
        } busy(busy_);
        SetErrorInfo(0, nullptr);   // what an earlier call left is not this call's
        if (id < 1 || static_cast<std::size_t>(id) > model_.operations.size() || !(flags & DISPATCH_METHOD))
            return DISP_E_MEMBERNOTFOUND;
        const Operation& op = model_.operations[static_cast<std::size_t>(id) - 1];
        const UINT argc = params ? params->cArgs : 0;
        if (params && params->cNamedArgs != 0)
            return DISP_E_NONAMEDARGS;
        if (argc != op.parameterOrder.size())
            return DISP_E_BADPARAMCOUNT;
        // Argument i of the call (in the order of the WSDL) is rgvarg[argc - 1 - i].
        auto argument = [&](std::size_t i) { return &params->rgvarg[argc - 1 - i]; };

        detail::Message request;
        request.operation = op.name;
        request.ns = model_.namespaceUri;
        detail::FilesToDelete deleteAfter;
        for (const detail::Part& part : op.input) {
            std::size_t index = 0;
            while (op.parameterOrder[index] != part.name)
                ++index;
            PartValue value;
            if (const HRESULT hr = detail::partFromVariant(part, argument(index), &value, &deleteAfter); FAILED(hr)) {
                if (argumentError)
                    *argumentError = argc - 1 - static_cast<UINT>(index);
                return hr;
            }
            request.parts.push_back(std::move(value));
        }

        detail::Message answer;
        if (const HRESULT hr = post(op, request, deleteAfter, &answer); FAILED(hr))
            return hr;
        if (answer.fault) {
            if (answer.faultString.empty())
                return answer.faultCode;
            return reportError(IID_ISoapClient, "SOAP", answer.faultString.c_str(), answer.faultCode);
        }
        // An answer without the operation's return value answers no call of
        // it: the caller would take an empty value for the server's word.
        if (!op.resultPart.empty() &&
            std::none_of(answer.parts.begin(), answer.parts.end(),
                         [&](const PartValue& part) { return part.name == op.resultPart; }))
            return SOAP_E_BADRESPONSE;

        for (const PartValue& part : answer.parts) {
            Variant value;
            if (const HRESULT hr = detail::variantFromPart(part, &value); FAILED(hr))
                return hr;
            if (part.name == op.resultPart) {
                if (result) {
                    VariantClear(result);
                    *result = value.detach();
                }
                continue;
            }
            for (std::size_t i = 0; i < op.parameterOrder.size(); ++i) {
                VARIANT* target = argument(i);
                if (op.parameterOrder[i] != part.name || !(target->vt & VT_BYREF))
                    continue;
                VARIANT taken = value.detach();
                if (const HRESULT hr = detail::storeByReference(target, &taken); FAILED(hr))
                    return hr;
            }
        }
        return S_OK;
    }

private:
    // The connection to the server stays open from one call to the next
    // (the server closes it when it idles); a change of server, time-out,
    // proxy or certificate file makes a new one.
    // *kept: the connection served a call before.
    HRESULT connectionTo(const std::string& schemeHostPort, httplib::ClientImpl** out, bool* kept)
    {
        // "<CURRENT_USER>" asks for no proxy of its own, as an empty name does.
        const std::string proxy = proxy_ == kNoOwnProxy ? std::string() : proxy_;
        const std::string key = schemeHostPort + '\n' + std::to_string(timeoutMs_) + '\n' +
                                std::to_string(connectTimeoutMs()) + '\n' + proxy + '\n' + caFile_;
        *kept = client_ && clientKey_ == key;
        if (*kept) {
            *out = client_.get();
            return S_OK;
        }
        leaveConnection();
        if (std::optional<IdleConnections::Idle> idle = IdleConnections::process().take(key)) {
            client_ = std::move(idle->client);
            client_->set_socket_options([this](socket_t socket) { socket_ = socket; });
            socket_ = idle->socket;
            plainHttp_ = idle->plainHttp;
            clientKey_ = key;
            *kept = true;
            *out = client_.get();
            return S_OK;
        }
        std::unique_ptr<httplib::ClientImpl> client = plat::makeHttpClient(schemeHostPort);
        if (!client || !client->is_valid())
            return E_INVALIDARG;
        const auto timeout = std::chrono::milliseconds(timeoutMs_);
        client->set_connection_timeout(std::chrono::milliseconds(connectTimeoutMs()));
        client->set_read_timeout(timeout);
        client->set_write_timeout(timeout);
        client->set_keep_alive(true);
        client->set_tcp_nodelay(true);   // a call is one request and one answer: nothing to gather
        // The connection's socket, for reading a large answer in large blocks.
        client->set_socket_options([this](socket_t socket) { socket_ = socket; });
        socket_ = -1;
        plainHttp_ = detail::equalsIgnoringCase(std::string_view(schemeHostPort).substr(0, 7), "http://");
        client->set_follow_location(false);
        client->enable_server_certificate_verification(true);
        if (!caFile_.empty())
            client->set_ca_cert_path(caFile_.c_str());
        if (!proxy.empty()) {
            const std::size_t colon = proxy.rfind(':');
            if (colon == std::string::npos)
                return E_INVALIDARG;
            const int port = plat::portNumber(std::string_view(proxy).substr(colon + 1));
            if (port == 0)
                return E_INVALIDARG;
            client->set_proxy(proxy.substr(0, colon), port);
        }
        client_ = std::move(client);
        clientKey_ = key;
        *out = client_.get();
        return S_OK;
    }

    // The connection, open, for the next client made with the same settings.
    void leaveConnection()
    {
        if (client_ && socket_ >= 0)
            IdleConnections::process().give({clientKey_, std::move(client_), socket_, plainHttp_});
        client_.reset();
        socket_ = -1;
    }

    // Connecting is bounded by its own time-out when one is set, and never
    // by more than the time-out of the whole exchange.
    LONG connectTimeoutMs() const
    {
        return connectTimeoutMs_ > 0 && connectTimeoutMs_ < timeoutMs_ ? connectTimeoutMs_ : timeoutMs_;
    }

    template <class Configure>
    HRESULT withClient(const std::string& schemeHostPort, Configure use)
    {
        const auto timeout = std::chrono::milliseconds(timeoutMs_);
        const auto started = std::chrono::steady_clock::now();
        httplib::Result response(nullptr, httplib::Error::Unknown);
        // A kept connection may be closed by the server, as it idles, just
        // as the request goes out: the request then reached no one, and goes
        // once more on a new connection. (The server closes a connection only
        // between requests or after answering; an answer of which nothing
        // came is no answer.)
        for (bool again = true; again;) {
            httplib::ClientImpl* connection = nullptr;
            bool kept = false;
            if (const HRESULT hr = connectionTo(schemeHostPort, &connection, &kept); FAILED(hr))
                return hr;
            received_.clear();
            abandoned_ = false;
            sendFailed_ = false;
            receivedFiles_.reset();
            answerPending_.clear();
            takeOver_ = TakeOver::kNone;
            refusal_ = httplib::Response();
            earlyGivenUp_ = false;
            receivedBytes_ = 0;
            answerBytes_ = 0;
            sentBytes_ = 0;
            response = exchange(*connection, use, started);
            if (refusal_.status > 0 || answerOverrun_)
                break;   // answered before the request went out whole, or refused as it came
            const bool cut = !response && (response.error() == httplib::Error::Read ||
                                           response.error() == httplib::Error::Write || sendFailed_);
            again = kept && cut && !abandoned_ && receivedBytes_ == 0 && answerBytes_ == 0 &&
                    std::chrono::steady_clock::now() - started < timeout / 2;
            if (again)
                client_.reset();
        }
        if (abandoned_) {
            client_.reset();   // the connection was cut in the middle of the exchange
            return SOAP_E_CANCELLED;
        }
        if (answerOverrun_) {
            client_.reset();   // the server sent a head or framing without end
            return SOAP_E_BADRESPONSE;
        }
        if (refusal_.status > 0) {
            // The server refused the request before it was sent whole, and
            // closes the connection.
            client_.reset();
            response_ = std::move(refusal_);
            received_.clear();
            receivedFiles_.reset();
            return S_OK;
        }
        if (takeOver_ != TakeOver::kNone) {
            // The answer's body was read here, past the connection object,
            // which left the connection when it was: it is not used again.
            client_.reset();
            if (takeOver_ == TakeOver::kTimedOut)
                return SOAP_E_TIMEOUT;
            if (takeOver_ == TakeOver::kCut)
                return SOAP_E_CONNECT;
            if (receivedFiles_ && !flushAnswerFile())
                return SOAP_E_BADRESPONSE;
            response_ = std::move(answerHead_);
            response_.body = std::move(received_);
            return S_OK;
        }
        if (!response) {
            client_.reset();   // a failed exchange leaves the connection in no known state
            const httplib::Error error = response.error();
            if (error == httplib::Error::Canceled && !sendFailed_)
                return SOAP_E_BADRESPONSE;   // larger than an answer may be
            const bool late = std::chrono::steady_clock::now() - started >= timeout - std::chrono::milliseconds(50);
            if (error == httplib::Error::ConnectionTimeout ||
                (late && (error == httplib::Error::Read || error == httplib::Error::Write || sendFailed_)))
                return SOAP_E_TIMEOUT;
            return SOAP_E_CONNECT;
        }
        if (receivedFiles_ && !flushAnswerFile()) {
            client_.reset();
            return SOAP_E_BADRESPONSE;   // the answer could not be kept whole
        }
        response_ = std::move(response.value());
        response_.body = std::move(received_);
        return S_OK;
    }

    // Runs the exchange: on this thread when it has no waiter, else on a
    // helper thread while this one asks its waiter, which may abandon it.
    template <class Configure>
    httplib::Result exchange(httplib::ClientImpl& client, Configure& use, std::chrono::steady_clock::time_point started)
    {
        // The connection library reads an answer's head lines, and a chunk's
        // size line, without a bound on their number: a server sending one
        // without end is stopped by the watch. A line too long for the head
        // ends the exchange where it is read (platform/httpclient.h).
        struct Watched {
            SoapClient& owner;
            Watched(SoapClient& o, httplib::ClientImpl& c) : owner(o), client(c)
            {
                owner.answerOverrun_ = false;
                owner.answerWatch_.begin({[&o] { return o.socket_.load(); }, [&o] { return o.receivedBytes_.load(); },
                                          [&c] { c.stop(); }});
            }
            ~Watched() { owner.answerOverrun_ = owner.answerWatch_.end() || plat::httpAnswerHeadOverran(client); }
            httplib::ClientImpl& client;
        } watched(*this, client);
        void* context = nullptr;
        const CallWaiter waiter = callWaiter(&context);
        if (!waiter)
            return use(client);

        struct Shared {
            std::mutex lock;
            std::condition_variable ended;
            bool done = false;
        } shared;
        std::optional<httplib::Result> result;
        std::thread helper([&] {
            result.emplace(use(client));
            std::lock_guard guard(shared.lock);
            shared.done = true;
            shared.ended.notify_all();
        });
        CallProgress progress;
        // Whether the waiter may still abandon the call (the "Abandon" property).
        const auto mayAbandon = [&] {
            return abandon_ == kAbandonAnyTime ||
                   (abandon_ == kAbandonWhileSending && (requestBytes_ == 0 || sentBytes_ < requestBytes_));
        };
        auto report = [&](CallProgress::Phase phase) {
            progress.phase = phase;
            progress.mayAbandon = mayAbandon();
            progress.elapsedMs = static_cast<DWORD>(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                    .count());
            progress.sent = sentBytes_;
            progress.toSend = requestBytes_;
            progress.received = receivedBytes_;
            progress.toReceive = answerBytes_;
            return waiter(progress, context);
        };
        bool goOn = report(CallProgress::kStarted);
        for (;;) {
            if (!goOn && !abandoned_ && mayAbandon()) {
                abandoned_ = true;
                client.stop();   // a read or write in progress ends at once
            }
            std::unique_lock guard(shared.lock);
            if (shared.ended.wait_for(guard, std::chrono::milliseconds(kCallWaitStepMs), [&] { return shared.done; }))
                break;
            guard.unlock();
            // Asked on after it abandoned the call as well: a connection
            // being made is not cut, and the thread's windows go on meanwhile.
            goOn = report(CallProgress::kWaiting) && goOn;
        }
        helper.join();
        report(CallProgress::kEnded);
        return std::move(*result);
    }

    // A request whose answer's body is gathered in received_, refused past
    // kMaxAnswerBytes: a server cannot make the client hold more. With
    // spill, an answer larger than kMemoryAnswerBytes goes on into files
    // of no name (receivedFiles_), which its attachments are read from.
    httplib::Request boundedRequest(const char* method, const std::string& path, const httplib::Headers& headers,
                                    bool spill = false)
    {
        httplib::Request out;
        out.method = method;
        out.path = path;
        out.headers = headers;
        if (spill)
            out.response_handler = [this](const httplib::Response& head) {
                answerHead_ = httplib::Response();
                answerHead_.status = head.status;
                answerHead_.headers = head.headers;
                return true;
            };
        out.content_receiver = [this, spill](const char* data, std::size_t length, std::uint64_t offset,
                                             std::uint64_t total) {
            if (abandoned_ || length > detail::kMaxAnswerBytes - receivedBytes_)
                return false;
            answerBytes_ = total;
            if (!receivedFiles_ && (!spill || received_.size() + length <= kMemoryAnswerBytes)) {
                received_.append(data, length);
                receivedBytes_ += length;
                return true;
            }
            if (!receivedFiles_) {
                if (!openAnswerFile() || !writeAnswerFile(received_.data(), received_.size()))
                    return false;
                received_ = std::string();
            }
            if (!writeAnswerFile(data, length))
                return false;
            receivedBytes_ += length;
            // The rest of a large answer is read here in large blocks (the
            // connection object reads 4 KiB at a time, which costs more than
            // the bytes), and the exchange ends as cut short by the receiver.
            if (offset > 0 && mayTakeOver(total)) {
                takeOver_ = readRestOfAnswer(total);
                return false;
            }
            return true;
        };
        return out;
    }

    // Whether the rest of the answer whose body holds total bytes may be read
    // straight from the socket: a plain connection, an answer of a length
    // known and neither coded nor in chunks, of which more than a megabyte
    // is left. Asked from the second block of the body on: the connection
    // object holds none of it by then (it hands over the bytes it read with
    // the head first, then reads each block on demand).
    bool mayTakeOver(std::uint64_t total) const
    {
        return kLargeBlockReads && plainHttp_ && socket_ >= 0 && total > receivedBytes_ &&
               total - receivedBytes_ > kMemoryAnswerBytes && total <= detail::kMaxAnswerBytes &&
               answerHead_.status > 0 && answerHead_.has_header("Content-Length") &&
               !answerHead_.has_header("Content-Encoding") && !answerHead_.has_header("Transfer-Encoding") &&
               declaredLength() == total;
    }

    std::uint64_t declaredLength() const
    {
        const std::string text = answerHead_.get_header_value("Content-Length");
        std::uint64_t n = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        return ec == std::errc() && end == text.data() + text.size() && !text.empty() ? n : UINT64_MAX;
    }

    enum class TakeOver { kNone, kWhole, kTimedOut, kCut };

    // Whether the server answered while the request was still being sent:
    // it refused it (as too large, say) and reads no more of it. On a plain
    // connection its answer is read here, into refusal_; over TLS the
    // request goes out whole and the answer is read as usual (the server
    // reads and drops what follows a refusal).
    bool answeredEarly()
    {
        const int socket = socket_;
        if (!plainHttp_ || socket < 0 || earlyGivenUp_)
            return false;
        pollfd ready{socket, POLLIN, 0};
        if (::poll(&ready, 1, 0) <= 0 || !(ready.revents & (POLLIN | POLLHUP | POLLERR)))
            return false;
        // The refusal's head and its short body; it comes at once, and the
        // server shuts the connection after it.
        std::string answer;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        std::size_t headEnd = std::string::npos;
        std::uint64_t bodyLength = 0;
        while (std::chrono::steady_clock::now() < until && answer.size() < kMaxRefusalBytes) {
            if (headEnd == std::string::npos && (headEnd = answer.find("\r\n\r\n")) != std::string::npos) {
                httplib::Response head;
                if (!parseAnswerHead(std::string_view(answer).substr(0, headEnd), &head))
                    return false;
                bodyLength = declaredLengthOf(head);
                refusal_ = std::move(head);
            }
            if (headEnd != std::string::npos && answer.size() - headEnd - 4 >= bodyLength)
                break;
            pollfd more{socket, POLLIN, 0};
            if (::poll(&more, 1, 100) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            answer.append(buffer, static_cast<std::size_t>(n));
        }
        if (refusal_.status <= 0) {
            earlyGivenUp_ = true;   // no answer to tell: the request goes on, and fails as cut
            return false;
        }
        // Its body too: a fault says why the request was not taken (the
        // server's disk is full, say).
        refusal_.body = answer.substr(headEnd + 4, static_cast<std::size_t>(bodyLength));
        return true;
    }

    // The status line and headers of an answer; false when they are none.
    static bool parseAnswerHead(std::string_view head, httplib::Response* out)
    {
        const std::size_t eol = head.find("\r\n");
        const std::string_view status = head.substr(0, eol);
        if (status.size() < 12 || status.substr(0, 7) != "HTTP/1.")
            return false;
        int code = 0;
        const auto [end, ec] = std::from_chars(status.data() + 9, status.data() + 12, code);
        if (ec != std::errc() || end != status.data() + 12)
            return false;
        out->status = code;
        for (head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2); !head.empty();) {
            const std::size_t next = head.find("\r\n");
            const std::string_view line = head.substr(0, next);
            head = next == std::string_view::npos ? std::string_view() : head.substr(next + 2);
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos || colon == 0)
                continue;
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            out->headers.emplace(std::string(line.substr(0, colon)), std::string(value));
        }
        return true;
    }

    static std::uint64_t declaredLengthOf(const httplib::Response& head)
    {
        const std::string text = head.get_header_value("Content-Length");
        std::uint64_t n = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        return ec == std::errc() && end == text.data() + text.size() && !text.empty() ? n : 0;
    }

    // Reads the answer's body from receivedBytes_ to total from the socket
    // into the answer's file; each read may wait as long as the time-out.
    TakeOver readRestOfAnswer(std::uint64_t total)
    {
        const int socket = socket_;
        if (!flushAnswerFile())
            return TakeOver::kCut;
        static constexpr std::size_t kBlock = 1u << 20;
        auto block = std::make_unique_for_overwrite<char[]>(kBlock);
        while (receivedBytes_ < total) {
            if (abandoned_)
                return TakeOver::kCut;
            pollfd ready{socket, POLLIN, 0};
            const int polled = ::poll(&ready, 1, timeoutMs_);
            if (polled < 0 && errno == EINTR)
                continue;
            if (polled == 0)
                return TakeOver::kTimedOut;
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, total - receivedBytes_));
            const ssize_t n = polled < 0 ? -1 : ::recv(socket, block.get(), want, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (n <= 0 || !writeAnswerBytes(block.get(), static_cast<std::size_t>(n)))
                return TakeOver::kCut;
            receivedBytes_ += static_cast<std::uint64_t>(n);
        }
        return TakeOver::kWhole;
    }

    // The files for an answer: its attachments are read from them.
    bool openAnswerFile()
    {
        receivedFiles_ = std::make_unique<AnswerFiles>(answerHead_.get_header_value("Content-Type"));
        return true;
    }

    // The bytes go out to the file a megabyte at a time: the connection
    // hands them over a few kilobytes at a time, and a write of each would
    // cost more than the bytes themselves.
    bool writeAnswerFile(const char* data, std::size_t size)
    {
        if (answerPending_.size() + size < kAnswerWriteBytes) {
            answerPending_.append(data, size);
            return true;
        }
        if (!answerPending_.empty()) {
            answerPending_.append(data, size);
            const bool written = writeAnswerBytes(answerPending_.data(), answerPending_.size());
            answerPending_.clear();
            return written;
        }
        return writeAnswerBytes(data, size);
    }

    // What writeAnswerFile holds back, written: false when the disk is full.
    bool flushAnswerFile()
    {
        const bool written = answerPending_.empty() || writeAnswerBytes(answerPending_.data(), answerPending_.size());
        answerPending_.clear();
        return written;
    }

    // False when the disk is full: the exchange fails.
    bool writeAnswerBytes(const char* data, std::size_t size)
    {
        return receivedFiles_->append(std::string_view(data, size));
    }

    HRESULT fetch(const std::string& url, std::string* text)
    {
        Url parts;
        if (const HRESULT hr = splitUrl(url, &parts); FAILED(hr))
            return hr;
        requestBytes_ = 0;
        KeptDescriptions& descriptions = KeptDescriptions::process();
        const std::optional<KeptDescriptions::Entry> kept = descriptions.find(url);
        httplib::Headers headers = headers_;
        if (kept) {
            headers.erase("If-None-Match");
            headers.emplace("If-None-Match", kept->tag);
        }
        if (const HRESULT hr = withClient(parts.schemeHostPort,
                                          [&](httplib::ClientImpl& c) { return c.send(boundedRequest("GET", parts.path, headers)); });
            FAILED(hr))
            return hr == SOAP_E_BADRESPONSE ? SOAP_E_BADWSDL : hr;
        if (response_.status == 304 && kept) {
            *text = kept->text;
            return S_OK;
        }
        if (response_.status != 200) {
            descriptions.forget(url);
            return SOAP_E_BADWSDL;
        }
        *text = std::move(response_.body);
        if (std::string tag = response_.get_header_value("ETag"); !tag.empty())
            descriptions.keep(url, std::move(tag), *text);
        else
            descriptions.forget(url);
        return S_OK;
    }

    HRESULT post(const Operation& op, const detail::Message& request, const detail::FilesToDelete& deleteAfter,
                 detail::Message* answer)
    {
        detail::OutgoingMessage body;
        if (const HRESULT hr = detail::composeMessage(request, &body); FAILED(hr))
            return hr;
        httplib::Request post = boundedRequest("POST", address_.path, headers_, true);
        post.set_header("SOAPAction", "\"" + op.soapAction + "\"");
        post.set_header("Content-Type", body.contentType);
        // The body goes out a block at a time from its pieces: files are
        // read as they are sent, never held whole. The bytes sent can be
        // told, and an abandoned call stops sending.
        requestBytes_ = body.body.size();
        requestLimit_ = 0;
        const std::uint64_t total = requestBytes_;
        auto sender = std::make_shared<BodySender>(std::move(body.body));
        const auto throughConnection = [this, sender](std::size_t offset, std::size_t length,
                                                      httplib::DataSink& sink) {
            if (abandoned_ || answeredEarly())
                return false;
            std::size_t wrote = 0;
            bool sinkFailed = false;
            if (!sender->send(offset, std::min(length, kSendPieceBytes), sink, &wrote, &sinkFailed)) {
                sendFailed_ = sendFailed_ || sinkFailed;
                return false;
            }
            sentBytes_ = offset + wrote;
            return true;
        };
        // Over a plain connection a body with files goes to the socket here,
        // all but its last byte, which the connection object sends as the
        // whole of the body it knows of (the request's head declares the
        // whole body's length).
        const auto toSocket = [this, sender, total](std::size_t, std::size_t, httplib::DataSink& sink) {
            const int socket = socket_;
            if (socket < 0)
                return false;
            {
                QuietSocket quiet(socket);
                for (std::uint64_t at = 0; at + 1 < total;) {
                    if (abandoned_ || answeredEarly())
                        return false;
                    std::size_t wrote = 0;
                    bool socketFailed = false;
                    if (!sender->toSocket(socket, at, total - 1 - at, timeoutMs_, &wrote, &socketFailed)) {
                        sendFailed_ = sendFailed_ || socketFailed;
                        return false;
                    }
                    at += wrote;
                    sentBytes_ = at;
                }
            }
            std::size_t wrote = 0;
            bool sinkFailed = false;
            if (abandoned_ || !sender->send(total - 1, 1, sink, &wrote, &sinkFailed)) {
                sendFailed_ = sendFailed_ || sinkFailed;
                return false;
            }
            sentBytes_ = total;
            return true;
        };
        const bool holdsFiles = sender->holdsFiles();
        const HRESULT sent = withClient(address_.schemeHostPort, [&](httplib::ClientImpl& c) {
            if (plainHttp_ && holdsFiles && total > 1) {
                post.set_header("Content-Length", std::to_string(total));
                post.content_length_ = 1;
                post.content_provider_ = toSocket;
            } else {
                post.headers.erase("Content-Length");
                post.content_length_ = static_cast<std::size_t>(total);
                post.content_provider_ = throughConnection;
            }
            return c.send(post);
        });
        if (FAILED(sent))
            return sent;
        if (response_.status == 413) {
            // Refused as too large, before the server read it whole (its
            // files are not sent: those to be removed after sending stay).
            const std::string limit = response_.get_header_value(std::string(detail::kRequestLimitHeader));
            std::uint64_t n = 0;
            const auto [end, ec] = std::from_chars(limit.data(), limit.data() + limit.size(), n);
            requestLimit_ = ec == std::errc() && end == limit.data() + limit.size() ? n : 0;
            return SOAP_E_TOOLARGE;
        }
        // The message went out: files given to be removed after sending go.
        for (const std::string& path : deleteAfter)
            deleteFile(path);
        if (response_.status != 200 && response_.status != 500)
            return SOAP_E_BADRESPONSE;
        const std::string response = op.name + "Response";
        const detail::PartsOf partsOf = [&](std::string_view element) -> const std::vector<detail::Part>* {
            return detail::equalsIgnoringCase(element, response) ? &op.output : nullptr;
        };
        const std::string contentType = response_.get_header_value("Content-Type");
        const HRESULT read = receivedFiles_ ? detail::readMessageStored(contentType, receivedFiles_->body(),
                                                                        detail::kMaxAnswerBytes, partsOf, answer)
                                           : detail::readMessage(contentType, response_.body, partsOf, answer);
        receivedFiles_.reset();   // the answer's attachments hold its files while they are read
        if (FAILED(read))
            return SOAP_E_BADRESPONSE;
        if (response_.status == 500 && !answer->fault)
            return SOAP_E_BADRESPONSE;
        return S_OK;
    }

    bool initialised_ = false;
    detail::PortModel model_;
    Url address_;
    static constexpr std::size_t kSendPieceBytes = 64u << 10;

    // The "Abandon" property: when the waiter may abandon a call.
    static constexpr LONG kAbandonNever = 0, kAbandonWhileSending = 1, kAbandonAnyTime = 2;
    LONG abandon_ = kAbandonAnyTime;
    LONG timeoutMs_ = detail::kDefaultTimeoutMs;
    LONG connectTimeoutMs_ = 0;   // 0: the time-out of the exchange
    bool busy_ = false;
    // Shared with the helper thread of a call that has a waiter.
    std::atomic<bool> abandoned_{false};
    std::atomic<bool> sendFailed_{false};
    std::atomic<std::uint64_t> sentBytes_{0};
    std::atomic<std::uint64_t> requestBytes_{0};
    std::atomic<std::uint64_t> receivedBytes_{0};
    std::atomic<std::uint64_t> answerBytes_{0};
    httplib::Headers headers_;
    std::string headerText_;
    std::string proxy_;
    std::string caFile_;
    static constexpr std::string_view kNoOwnProxy = "<CURRENT_USER>";
    // Answers larger than this are kept in a file.
    static constexpr std::size_t kMemoryAnswerBytes = 1u << 20;
    static constexpr std::size_t kAnswerWriteBytes = 1u << 20;
    std::string answerPending_;   // bytes of the answer's file not yet written
    // The connection library whose reading of a body readRestOfAnswer may
    // take over, as mayTakeOver describes it: the cpp-httplib of Debian 12.
    static constexpr bool kLargeBlockReads = std::string_view(CPPHTTPLIB_VERSION).starts_with("0.11.");
    std::atomic<int> socket_{-1};   // of the connection, once made
    plat::AnswerWatch answerWatch_;
    bool answerOverrun_ = false;    // the watch stopped the last exchange
    bool plainHttp_ = false;
    httplib::Response answerHead_;  // the status and headers of the answer being read
    TakeOver takeOver_ = TakeOver::kNone;
    httplib::Response refusal_;     // an answer that came while the request was being sent
    bool earlyGivenUp_ = false;     // what came then was no answer: not looked at again
    static constexpr std::size_t kMaxRefusalBytes = 16384;
    std::uint64_t requestLimit_ = 0;   // the most a request may hold, as a server that refused one said

    httplib::Response response_;
    std::string received_;
    std::unique_ptr<AnswerFiles> receivedFiles_;
    std::unique_ptr<httplib::ClientImpl> client_;
    std::string clientKey_;
};

} // namespace

HRESULT createSoapClient(REFIID iid, void** object) noexcept
{
    return ComObject<SoapClient>::create(nullptr, iid, object);
}

} // namespace plat::soap
