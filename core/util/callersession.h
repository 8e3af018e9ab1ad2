// core/util/callersession.h — the session the calling thread acts for, as far
// as the servers it calls in this process need to know it: the token of its
// login to the library SOAP service, and whether that login holds the
// administrator right of its library.
//
// Servers reached in-process (the cache manager on this machine) read the
// right from here; the cache SOAP client sends the token so that the service
// can find the login it stands for and act for it with the right the service
// recorded at login, never with one the request claims.
//
// A caller that holds a logged-in session sets it around its calls with
// CallerSessionScope; a thread that set nothing acts for no session (no token,
// no administrator right). The token is a secret: it is never traced.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

#include <string>

// Sets the calling thread's session: token (null for none; cut to 75
// characters) and fullAccess (1: the administrator right).
QAN_EXPORT_C void vyxutil_callerSetSession(const char* serviceToken, LONG fullAccess);
// 1 when the calling thread's session holds the administrator right, else 0.
QAN_EXPORT_C LONG vyxutil_callerFullAccess();
// The calling thread's token into the buffer: S_OK, S_FALSE with "" when it
// has none, E_INVALIDARG for a null or too small buffer.
QAN_EXPORT_C HRESULT vyxutil_callerServiceToken(char* token, DWORD size);

inline constexpr DWORD kCallerTokenSize = 76;

// Sets the thread's session for the life of the object and puts back the one
// it found.
class CallerSessionScope {
public:
    CallerSessionScope(const char* serviceToken, LONG fullAccess)
    {
        previousFullAccess_ = vyxutil_callerFullAccess();
        vyxutil_callerServiceToken(previousToken_, sizeof previousToken_);
        vyxutil_callerSetSession(serviceToken, fullAccess);
    }
    ~CallerSessionScope() { vyxutil_callerSetSession(previousToken_, previousFullAccess_); }
    CallerSessionScope(const CallerSessionScope&) = delete;
    CallerSessionScope& operator=(const CallerSessionScope&) = delete;

private:
    char previousToken_[kCallerTokenSize] = {};
    LONG previousFullAccess_ = 0;
};
