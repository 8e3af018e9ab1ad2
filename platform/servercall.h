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

}  // namespace plat
