// platform/servercall.h — whether the running thread is carrying out a
// command that the library server has already accepted.
//
// A server command (run by the command dispatcher for a client whose rights
// it checked) may itself store configuration objects through the driver, on
// the same thread: the numbering counter, lifecycle history, requests. The
// configuration dispatcher checks the administrator right only for commands
// that come from a client directly, and asks this to tell them apart.
#pragma once

#include "platform/export.h"

#include <string>

namespace plat {

// Marks the thread for the life of the scope; scopes nest.
class QAN_EXPORT ServerCommandScope {
public:
    ServerCommandScope() noexcept;
    ~ServerCommandScope();
    ServerCommandScope(const ServerCommandScope&) = delete;
    ServerCommandScope& operator=(const ServerCommandScope&) = delete;
};

QAN_EXPORT bool insideServerCommand() noexcept;

// The uploaded file that the running server command hands to the store: a
// file in a working folder of the server's own that nothing reads once it
// is stored, so that the store may move it into place instead of copying
// it. One file per thread for the life of the scope; an inner scope hands
// over its own file until it ends.
class QAN_EXPORT UploadHandOver {
public:
    explicit UploadHandOver(const char* path) noexcept;
    ~UploadHandOver();
    UploadHandOver(const UploadHandOver&) = delete;
    UploadHandOver& operator=(const UploadHandOver&) = delete;

private:
    std::string outer_;
};

// Whether path (the same text) is the file handed over on this thread.
QAN_EXPORT bool isUploadHandedOver(const char* path) noexcept;

}  // namespace plat
