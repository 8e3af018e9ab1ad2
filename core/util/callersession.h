// core/util/callersession.h — the session the calling thread acts for, as far
// as the servers it calls in this process need to know it: the token of its
// login to the library SOAP service, whether that login holds the
// administrator right of its library, and the library and user it is.
//
// Servers reached in-process (the cache manager on this machine) read the
// right from here; the cache SOAP client sends the token so that the service
// can find the login it stands for and act for it with the right the service
// recorded at login, never with one the request claims.
//
// A caller that holds a logged-in session sets it around its calls with
// CallerSessionScope; a thread that set nothing acts for no session (no token,
// no administrator right). The token is a secret: it is never traced.
//
// A client process knows its logins to library SOAP services as well: the
// library SOAP client driver records each login's token with the service's
// URL and the login's library, and removes it at logout. A request to a SOAP
// service of that server made by a thread that acts for no session of its
// own carries the token of the latest login there to the library the request
// is for (vyxutil_callerTokenForService), so that a desktop logged in to two
// libraries of one server reads the cache of each with that library's login:
// the server answers a login for its own library only.
#pragma once

#include "platform/export.h"
#include "platform/types.h"

#include <string>

// Sets the calling thread's session: token (null for none; cut to 75
// characters), fullAccess (1: the administrator right), and the library and
// user of the login (null for none; cut to 64 characters).
QAN_EXPORT_C void vyxutil_callerSetSession(const char* serviceToken, LONG fullAccess, const char* library,
                                           const char* user);
// 1 when the calling thread's session holds the administrator right, else 0.
QAN_EXPORT_C LONG vyxutil_callerFullAccess();
// The library and user of the calling thread's session into the buffers
// (kCallerNameSize each; "" for a thread that acts for no session); E_INVALIDARG
// for a null or too small buffer.
QAN_EXPORT_C HRESULT vyxutil_callerLibraryAndUser(char* library, DWORD librarySize, char* user, DWORD userSize);
// The calling thread's token into the buffer: S_OK, S_FALSE with "" when it
// has none, E_INVALIDARG for a null or too small buffer.
QAN_EXPORT_C HRESULT vyxutil_callerServiceToken(char* token, DWORD size);

inline constexpr DWORD kCallerTokenSize = 76;
inline constexpr DWORD kCallerNameSize = 65;

// Records a login of this process to the library (null: none named) at the
// SOAP service at the URL (a trailing "/" is not part of it); nothing for a
// null or empty URL or token. A token recorded again becomes the latest.
QAN_EXPORT_C void vyxutil_callerAddServiceLogin(const char* serviceUrl, const char* serviceToken,
                                                const char* library);
// Forgets the login that holds the token.
QAN_EXPORT_C void vyxutil_callerEndServiceLogin(const char* serviceToken);
// The token a request to the SOAP service at the URL carries: the calling
// thread's own, else the latest recorded login's to that URL and, when the
// request is for a library (null or "": for none), to that library (its name
// compared ignoring case). S_OK, S_FALSE with "" when there is none,
// E_INVALIDARG for a null or too small buffer.
QAN_EXPORT_C HRESULT vyxutil_callerTokenForService(const char* serviceUrl, const char* library, char* token,
                                                   DWORD size);

// Sets the thread's session for the life of the object and puts back the one
// it found.
class CallerSessionScope {
public:
    CallerSessionScope(const char* serviceToken, LONG fullAccess, const char* library = nullptr,
                       const char* user = nullptr)
    {
        previousFullAccess_ = vyxutil_callerFullAccess();
        vyxutil_callerServiceToken(previousToken_, sizeof previousToken_);
        vyxutil_callerLibraryAndUser(previousLibrary_, sizeof previousLibrary_, previousUser_, sizeof previousUser_);
        vyxutil_callerSetSession(serviceToken, fullAccess, library, user);
    }
    ~CallerSessionScope()
    {
        vyxutil_callerSetSession(previousToken_, previousFullAccess_, previousLibrary_, previousUser_);
    }
    CallerSessionScope(const CallerSessionScope&) = delete;
    CallerSessionScope& operator=(const CallerSessionScope&) = delete;

private:
    char previousToken_[kCallerTokenSize] = {};
    char previousLibrary_[kCallerNameSize] = {};
    char previousUser_[kCallerNameSize] = {};
    LONG previousFullAccess_ = 0;
};
