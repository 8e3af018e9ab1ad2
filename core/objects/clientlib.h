// core/objects/clientlib.h — the library session record (kind 74) and the
// library record `ClientLib` that embeds two of them: the configured login
// settings and the live session.
//
// Only the fields that the object layer itself reads are named here; the
// login fields by library type overlap one another and are reached through
// the offsets below. The library manager and the drivers give the other
// bytes their meaning.
#pragma once

#include "core/objects/dmobj.h"

#include <cstddef>

// The library driver interface; the record only carries its slot.
struct IVyxDmsLibrary;

// Kind 74, 3452 bytes.
struct LibSession {
    DmObjHeader hdr;                   // hdr.libType: library type; hdr.achName: library name
    BYTE reserved1[76];
    char achSOAPServerURL[261];        // empty: the library is reached in-process
    BYTE reserved2[76];
    char achVyxLibraryMachine[257];
    char achServerCacheMachine[65];
    char achClientCacheServer[65];
    char achClientComputer[257];       // set at each login
    BYTE reserved3[67];
    BYTE loginFields[940];             // by library type: kSession… offsets
    LONG lLoggedIn;
    BYTE reserved4[4];
    LONG lNetworkLogin;
    LONG lInactivityMonitor;
    DWORD dwLastActivity;
    LONG lInactivityMinutes;
    LONG lSessionLog;
    char achSessionLogFile[64];
    LONG lSessionLogLevel;
    BYTE reserved5[8];
    BYTE errorDesc[860];               // the last library call's failure
};
static_assert(sizeof(LibSession) == 3452);
static_assert(offsetof(LibSession, achSOAPServerURL) == 500);
static_assert(offsetof(LibSession, achVyxLibraryMachine) == 837);
static_assert(offsetof(LibSession, achServerCacheMachine) == 1094);
static_assert(offsetof(LibSession, achClientCacheServer) == 1159);
static_assert(offsetof(LibSession, achClientComputer) == 1224);
static_assert(offsetof(LibSession, loginFields) == 1548);
static_assert(offsetof(LibSession, lLoggedIn) == 2488);
static_assert(offsetof(LibSession, lNetworkLogin) == 2496);
static_assert(offsetof(LibSession, achSessionLogFile) == 2516);
static_assert(offsetof(LibSession, lSessionLogLevel) == 2580);
static_assert(offsetof(LibSession, errorDesc) == 2592);

// A text field of the session's login fields: its offset in the record and
// its size with the terminator.
struct LibSessionField {
    std::size_t offset;
    std::size_t size;
};

// Library system and library machine of a Brixom repository (type 2).
inline constexpr LibSessionField kSessionBrixomSystem{1759, 65};
inline constexpr LibSessionField kSessionBrixomMachine{1824, 65};
// Library database and server of a document library (type 1).
inline constexpr LibSessionField kSessionVelcorSystem{2417, 65};
inline constexpr LibSessionField kSessionVelcorMachine{2352, 65};
// Database of a Holdfast repository (type 3).
inline constexpr LibSessionField kSessionHoldfastSystem{2274, 65};

inline char* libSessionText(LibSession* session, const LibSessionField& field)
{
    return reinterpret_cast<char*>(session) + field.offset;
}
inline const char* libSessionText(const LibSession* session, const LibSessionField& field)
{
    return reinterpret_cast<const char*>(session) + field.offset;
}

// The library record, 6916 bytes.
struct ClientLib {
    LibSession login;                              // configured login settings
    DWORD dwFlags;                                 // list settings
    DWORD dwMaxLogFileSizeK;
    LibSession session;                            // the live session
    plat::Slot<IVyxDmsLibrary> pIVyxDmsLibrary;    // the activated driver, or empty
};
static_assert(sizeof(ClientLib) == 6916);
static_assert(offsetof(ClientLib, dwFlags) == 3452);
static_assert(offsetof(ClientLib, dwMaxLogFileSizeK) == 3456);
static_assert(offsetof(ClientLib, session) == 3460);
static_assert(offsetof(ClientLib, pIVyxDmsLibrary) == 6912);
