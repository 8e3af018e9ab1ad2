// platform/answerwatch.h — a bound on what an HTTP connection library takes
// in of an answer without handing any of it on.
//
// cpp-httplib, as Debian 12 ships it, reads an answer's head and the size
// lines of a chunked body into memory with no bound: a server that sends one
// header line without end, headers without end, or a chunk size that never
// ends grows the client until the machine runs out, and the library's
// interface gives its caller no say until the head is whole. What it does
// offer is stopping an exchange from another thread. The watch does that,
// from one thread of the process for every exchange that runs in it: while
// an exchange runs it looks, every few milliseconds, at how many bytes
// of the connection the library has read (the kernel's count of bytes
// received less those still queued) and at how many body bytes the library
// has handed on; once it has read more than kAllowanceBytes since it last
// handed any on, the watch stops the exchange, once.
//
// A body handed on as it comes (the libraries read a few kilobytes at a time
// and pass them on) never comes near the allowance, whatever the answer's
// length, its chunks or its coding.
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace plat {

class QAN_EXPORT AnswerWatch {
public:
    // What the library may read of a connection beyond what it has handed on.
    static constexpr std::uint64_t kAllowanceBytes = 1u << 20;

    struct Exchange {
        std::function<int()> socket;               // the connection's socket, -1 while there is none
        std::function<std::uint64_t()> handedOn;   // body bytes the library has passed to its caller
        std::function<void()> stop;                // ends the exchange; called on the watch's thread
    };

    AnswerWatch();
    ~AnswerWatch();
    AnswerWatch(const AnswerWatch&) = delete;
    AnswerWatch& operator=(const AnswerWatch&) = delete;

    // Watches the exchange until end (one at a time).
    void begin(Exchange exchange);
    // Ends the watch: stop is not called after it returns. Whether the watch
    // stopped the exchange.
    bool end();

    struct State;   // one exchange's watch, as the process's looker sees it

private:
    std::unique_ptr<State> state_;
};

// The bytes of a TCP socket its owner has read (those received less those
// still queued); none for a socket that is no TCP socket.
QAN_EXPORT std::optional<std::uint64_t> socketBytesRead(int fd);

} // namespace plat
