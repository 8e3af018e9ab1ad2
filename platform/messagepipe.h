// platform/messagepipe.h — outbound message pipes (named message pipes on
// Windows) as Unix domain sockets.
//
// A pipe named N is the socket <dataHome>/run/pipes/N (characters other than
// letters, digits, '.', '_' and '-' in N are written as '_', so a name never
// reaches another folder). The folder is the owner's alone (0700) and the
// socket is 0600; a reader whose peer credentials name another user (and not
// the administrator) is refused at once. Each message keeps its bounds
// (SOCK_SEQPACKET): a reader receives what one send gave, whole.
//
// The writing side serves at most a fixed number of readers at a time; a
// reader beyond them finds its connection closed at once. A reader that does
// not take its messages within a second is dropped, so that one slow reader
// never holds up the others.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

#include <memory>
#include <string>

namespace plat {

// The socket path of a pipe name.
QAN_EXPORT std::string messagePipePath(const std::string& name);

class QAN_EXPORT MessagePipeServer {
public:
    MessagePipeServer();
    ~MessagePipeServer();
    MessagePipeServer(const MessagePipeServer&) = delete;
    MessagePipeServer& operator=(const MessagePipeServer&) = delete;

    // Makes the pipe (an old socket of that name is replaced). 0, or the
    // error of the socket; ERROR_FILENAME_EXCED_RANGE for a path too long
    // for a socket.
    DWORD create(const std::string& name, int maxReaders);
    // Waits up to timeoutMs for a reader to come or go, or for wake();
    // connects the readers that came. True when woken.
    bool wait(DWORD timeoutMs);
    // Ends a wait of another thread at once (any thread).
    void wake();
    // Sends one message to every reader; a reader that cannot take it is
    // dropped. The number of readers that got it.
    int send(const void* data, std::size_t size);
    int readerCount() const;
    // Closes the readers and removes the socket.
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class QAN_EXPORT MessagePipeReader {
public:
    MessagePipeReader() = default;
    ~MessagePipeReader();
    MessagePipeReader(const MessagePipeReader&) = delete;
    MessagePipeReader& operator=(const MessagePipeReader&) = delete;

    // Connects to the pipe, trying again until timeoutMs has passed while it
    // does not exist yet. 0; ERROR_FILE_NOT_FOUND; ERROR_ACCESS_DENIED.
    DWORD connect(const std::string& name, DWORD timeoutMs);
    // The next message, waiting up to timeoutMs. 0; WAIT_TIMEOUT (258);
    // ERROR_BROKEN_PIPE once the writer closed this reader.
    DWORD read(std::string* message, DWORD timeoutMs);
    void close();

private:
    int fd_ = -1;
};

} // namespace plat
