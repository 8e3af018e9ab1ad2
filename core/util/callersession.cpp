// core/util/callersession.cpp — the calling thread's session (token and
// administrator right), kept per thread.

#include "core/util/callersession.h"

#include "platform/types.h"

#include <cstring>

namespace {

struct CallerSession {
    char token[kCallerTokenSize] = {};
    LONG fullAccess = 0;
};

thread_local CallerSession caller;

}  // namespace

void vyxutil_callerSetSession(const char* serviceToken, LONG fullAccess)
{
    std::memset(caller.token, 0, sizeof caller.token);
    if (serviceToken)
        std::strncpy(caller.token, serviceToken, sizeof caller.token - 1);
    caller.fullAccess = fullAccess == 1 ? 1 : 0;
}

LONG vyxutil_callerFullAccess() { return caller.fullAccess; }

HRESULT vyxutil_callerServiceToken(char* token, DWORD size)
{
    const std::size_t length = std::strlen(caller.token);
    if (!token || size <= length)
        return E_INVALIDARG;
    std::memcpy(token, caller.token, length + 1);
    return length ? S_OK : S_FALSE;
}
