// platform/soap/soaphttp.h — the listener's HTTP/1.1 server: one thread
// waits on every connection at once (epoll, non-blocking reads and writes)
// and a pool of workers runs only requests that have fully arrived, so a
// client that sends slowly, or keeps its connection open and sends nothing,
// holds no worker.
//
// What one client can take is bounded: the head of a request must arrive
// within a time-out, the body may pause at most as long as another, a kept
// connection with no request is closed after an idle time, a body above a
// threshold goes to a file in a working folder of its own (removed once the
// request is answered), an answer's files are sent from them a block at a
// time, bodies above a limit are refused (413) before they
// are read, and connections beyond a number are answered 503 and closed —
// unless some connection holds its place without a request running (one on
// its first request, silent or still sending, else a kept one waiting for
// its next): one of those is closed to make room, so that silent or slow
// connections that fill every place cannot lock the other callers out.
#pragma once

#include "platform/soap/soapbody.h"
#include "platform/types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat::soap::detail {

struct HttpLimits {
    int threads = 0;                        // requests served at once; 0: from the machine (soap.h)
    std::size_t maxConnections = 256;       // open connections; more are answered 503
    int headerTimeoutMs = 10000;            // from the first byte of a request to the end of its head
    int bodyTimeoutMs = 30000;              // longest pause within a body (and within sending an answer)
    // A body may come no slower than this on average (bytes a second; 0:
    // any rate), reckoned from one body time-out after its first byte.
    std::size_t minBodyBytesPerSecond = 1024;
    int idleTimeoutMs = 5000;               // a kept connection waiting for its next request
    std::size_t memoryBodyBytes = 1u << 20; // larger bodies go to a file
    std::string spoolRoot;                  // where the working folders of those files are made
    // Plain HTTP: a large attachment's bytes go from the socket into its file
    // within the kernel (splice), not read into this process; else, and
    // where the socket refuses, they are read and written.
    bool spliceBodies = true;
    // The answer to a request whose body finds no room on the disk, in the
    // served protocol's words (500 with this body); empty: a bare 503.
    std::string diskFullContentType;
    std::string diskFullBody;
    // Told, in one line each, of the connections a limit ended: a head or a
    // body that did not come in time, an answer the peer did not take, a
    // request refused as too large or as no HTTP, a connection refused at
    // the bound or closed to make room. Lines of one kind come at most eight
    // times a second; of those held back, the last is told once the second
    // has passed, with their number. Empty: nobody is told.
    std::function<void(const std::string&)> note;
};

struct HttpRequest {
    std::string method;
    std::string path;    // without the query
    std::string query;   // after '?', undecoded
    std::vector<std::pair<std::string, std::string>> headers;
    std::string remoteAddress;
    int remotePort = 0;
    // The connection's end on this side: with the remote end it names the
    // peer's socket in the machine's tables (platform/peerowner.h).
    std::string localAddress;
    int localPort = 0;
    std::string body;          // the body, when held in memory
    std::vector<std::string> bodyFiles;   // else the files holding it, end to end
    std::uint64_t bodyLength = 0;

    // The first header of the name, ignoring case; "" when there is none.
    std::string header(std::string_view name) const;
    // Whether the query holds the key ("wsdl" in "?wsdl" or "?wsdl=1").
    bool hasQueryKey(std::string_view key) const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType;
    std::string body;
    std::string etag;   // sent as the ETag header (quoted) when set
    // When it has pieces, the body is sent from them instead (files a
    // block at a time as the connection takes them).
    OutgoingBody streamed;
    bool close = false;   // the connection ends with this answer
    // Runs once the answer has been sent, or could not be.
    std::function<void()> afterSending;
};

class HttpServer {
public:
    using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;
    // The most body bytes the request whose head is given may send.
    using BodyLimit = std::function<std::uint64_t(const HttpRequest&)>;

    HttpServer(HttpLimits limits, Handler handler, BodyLimit bodyLimit);
    ~HttpServer();   // stops
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds the address (port 0: a free one); TLS when a certificate is
    // given. E_FAIL when the address cannot be bound or the certificate and
    // key not loaded.
    HRESULT bind(const std::string& address, int port, const std::string& certificateFile,
                 const std::string& privateKeyFile);
    int port() const;
    // Serves on threads of its own.
    void start();
    // Stops taking connections, answers the requests being run and ends.
    void stop();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace plat::soap::detail
