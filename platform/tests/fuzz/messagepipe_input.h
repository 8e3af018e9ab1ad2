// Messages down a message pipe, as a service writes them and a reader (the
// console's status viewer) takes them: the input is the messages, each a
// length byte and its bytes, or, for a length byte of 0xF0 or more, a long
// message of (low four bits) * 8192 + (next byte) * 32 copies of the byte
// after that (messages after the first 512 KiB are left out). Each message
// the writer sends reaches the reader once, whole and in order; the reader
// stays connected.
#pragma once

#include "platform/messagepipe.h"
#include "platform/winerror.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace messagepipefuzz {

[[noreturn]] inline void wrong(const char* what, std::size_t size)
{
    std::fprintf(stderr, "message pipe: %s (a message of %zu bytes)\n", what, size);
    std::abort();
}

// The messages of one input stop once they hold this much: a few long ones
// say what many would, and each costs the search time.
inline constexpr std::size_t kMostBytes = 512 * 1024;

inline std::vector<std::string> messagesOf(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> out;
    std::size_t total = 0;
    for (std::size_t at = 0; at < size && total < kMostBytes;) {
        const std::uint8_t head = data[at++];
        if (head < 0xF0) {
            const std::size_t n = std::min<std::size_t>(head, size - at);
            out.emplace_back(reinterpret_cast<const char*>(data + at), n);
            at += n;
        } else {
            const std::size_t scale = at < size ? data[at++] : 0;
            const char fill = at < size ? static_cast<char>(data[at++]) : 'x';
            out.emplace_back(static_cast<std::size_t>(head & 0x0F) * 8192 + scale * 32, fill);
        }
        total += out.back().size();
    }
    return out;
}

// A writer and its reader on one pipe, connected once and again after a
// message that cost the reader its connection.
struct Pipe {
    plat::MessagePipeServer writer;
    plat::MessagePipeReader reader;
    Pipe()
    {
        if (writer.create("fuzz", 1) != 0)
            wrong("the pipe cannot be made", 0);
    }
    void connect()
    {
        if (writer.readerCount() == 1)
            return;
        if (reader.connect("fuzz", 1000) != 0)
            wrong("the reader cannot connect", 0);
        writer.wait(0);
    }
};

inline std::size_t passMessages(Pipe& pipe, const std::uint8_t* data, std::size_t size)
{
    pipe.connect();
    const std::vector<std::string> messages = messagesOf(data, size);
    for (const std::string& message : messages) {
        if (pipe.writer.send(message.data(), message.size()) != 1)
            wrong("the reader did not take it", message.size());
        std::string got = "(nothing)";
        const DWORD e = pipe.reader.read(&got, 1000);
        if (e != 0)
            wrong("the reader found no message", message.size());
        if (got != message)
            wrong("the reader took another message", message.size());
    }
    std::string more;
    if (pipe.reader.read(&more, 0) != plat::WAIT_TIMEOUT)
        wrong("the reader found more than was sent", more.size());
    return messages.size();
}

} // namespace messagepipefuzz
