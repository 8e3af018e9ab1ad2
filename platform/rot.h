// platform/rot.h — the running-object table: objects that a process offers
// to the other processes of the same user.
//
// A process registers an object under its class id (the active object of the
// class) or under a name, and gets a cookie to revoke it with. A lookup in
// the registering process gives the object itself. A lookup in another
// process gives a proxy that implements IDispatch (and IUnknown) and carries
// GetIDsOfNames and Invoke over a Unix-domain socket to the registering
// process, whose server thread answers them one at a time. Arguments and
// results travel as VARIANTs (platform/variantwire.h): numbers, booleans,
// dates, errors, texts, arrays (byte arrays among them), and objects, which
// arrive as further proxies; by-reference arguments come back updated, and a
// failing call's HRESULT and EXCEPINFO come back as they were given. An object
// that the server handed out stays alive until the proxies for it are
// released or the process holding them goes away. Objects of the calling
// process cannot travel to the server, except proxies of that server's own
// objects (DISP_E_TYPEMISMATCH).
//
// Runtime files live in <dataHome>/run/rot, a folder of mode 0700: each
// registration is an entry file that its process holds locked while it is
// registered, so the entry of a process that ended, however it ended, is
// seen as stale and removed by the next lookup; each registering process has
// one socket there, mode 0600. Both ends of every connection check that the
// peer runs as the same user. A malformed message closes its connection.
#pragma once

#include "platform/export.h"
#include "platform/guid.h"
#include "platform/types.h"
#include "platform/unknown.h"

#include <string>

namespace plat {

// The registration keeps a reference on the object (strong) or not (weak).
inline constexpr DWORD ACTIVEOBJECT_STRONG = 0;
inline constexpr DWORD ACTIVEOBJECT_WEAK = 1;

// No object is registered under the class id or name.
inline constexpr HRESULT MK_E_UNAVAILABLE = hresult(0x800401E3);
// The call's object went away with the process or connection that served it.
inline constexpr HRESULT RPC_E_DISCONNECTED = hresult(0x80010108);

// Registers the object as the active object of the class. S_OK and the
// cookie; E_INVALIDARG for a null object or cookie pointer or unknown flags;
// E_ACCESSDENIED when the runtime folder is not the user's own; E_FAIL when
// the folder, entry or socket cannot be made. Several registrations of one
// class may stand; a lookup gives one of them.
QAN_EXPORT HRESULT RegisterActiveObject(IUnknown* object, REFCLSID clsid, DWORD flags, DWORD* cookie) noexcept;

// Ends the registration of the cookie, from this process. E_INVALIDARG for a
// cookie that names none. Proxies already handed out keep working.
QAN_EXPORT HRESULT RevokeActiveObject(DWORD cookie, void* reserved) noexcept;

// The active object of the class with one reference, or MK_E_UNAVAILABLE.
// E_POINTER for a null out pointer, which is otherwise null on failure.
QAN_EXPORT HRESULT GetActiveObject(REFCLSID clsid, void* reserved, IUnknown** object) noexcept;

// The same under a name (a path, as file monikers of the table name their
// objects; compared exactly). E_INVALIDARG for a null, empty or over-long
// name, or one holding a line break. Revoked with RevokeActiveObject.
QAN_EXPORT HRESULT registerRunningObject(IUnknown* object, const OLECHAR* name, DWORD flags, DWORD* cookie) noexcept;
QAN_EXPORT HRESULT getRunningObject(const OLECHAR* name, IUnknown** object) noexcept;

// The folder of the table's runtime files.
QAN_EXPORT std::string runningObjectFolder();

} // namespace plat

using plat::ACTIVEOBJECT_STRONG;
using plat::ACTIVEOBJECT_WEAK;
using plat::GetActiveObject;
using plat::MK_E_UNAVAILABLE;
using plat::RegisterActiveObject;
using plat::RevokeActiveObject;
using plat::RPC_E_DISCONNECTED;
