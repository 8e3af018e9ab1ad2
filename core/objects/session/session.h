// core/objects/session/session.h — the library session (kind 74), the library record
// `ClientLib` that holds a library's login settings, live session and driver,
// and the service library record built on it.
//
// A session's login fields depend on its library type: the repository behind
// the library decides how a user, a password and a group are named. The
// record keeps one area for them, seen through the layout of its type;
// fields of another type are zero. Passwords are held only in their
// encrypted text form (core/util/encryption.h, default key).
//
// A library record holds one reference to its library driver through a slot.
// Each copy of a record takes a reference of its own under a slot id of its
// own, and each free gives exactly that reference back, so a freed copy
// never reaches the driver of the record it came from.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/lists/typedlists.h"
#include "platform/slot.h"
#include "interfaces/vyxdms.h"

#include <cstddef>
#include <cstring>

// The error description record of the last library call.
inline constexpr std::size_t kSessionErrorDescSize = 860;

// Login fields of a Brixom repository session (library type 2).
struct LibSessionBrixom {
    char achUser[33];                // 1548
    char achPassword[145];           // 1581, encrypted text
    char achGroup[33];               // 1726
    char achLibrarySystem[65];       // 1759
    char achLibraryMachine[65];      // 1824
    char achSystemAndMachine[130];   // 1889, "%s^%s"
    BYTE pad1;
    utlVyxList groups;               // 2020, NameEntry list of the user's groups
    char achDriverName[65];          // 2028, filled by the driver at login
    BYTE reserved1[65];
    char achFolderGroup[65];         // 2158, matched against folder access entries
    BYTE pad2[13];
    LONG lFullAccess;                // 2236, 1: full access to every folder
    LONG lGroupListAccess;           // 2240, 1: also the best level of any group in the list
    BYTE reserved2[244];
};

// Login fields of a document library session (library type 1).
struct LibSessionVelcorDoc {
    char achUser[64];                // 1548, as configured
    char achPassword[145];           // 1612, encrypted text
    char achLibraryUser[261];        // 1757, the user as the library knows it
    char achLoginUser[261];          // 2018
    char achGroup[64];               // 2279
    BYTE pad1;
    utlVyxList groups;               // 2344
    char achLibraryMachine[65];      // 2352
    char achLibrarySystem[65];       // 2417
    BYTE reserved[6];
};

// Login fields of a Holdfast repository session (library type 3).
struct LibSessionHoldfast {
    char achUser[33];                // 1548
    char achUserDescription[129];    // 1581
    char achPassword[145];           // 1710, encrypted text
    char achGroup[33];               // 1855
    char achGroupDescription[129];   // 1888
    char achSSOCredentialsURL[257];  // 2017, single sign-on
    char achLibrarySystem[65];       // 2274, the repository (datastore) name
    BYTE pad1;
    utlVyxList groups;               // 2340, NameEntry list of the user's groups
    LONG lFullAccess;                // 2348, 1: the user is an administrator of the library
    LONG lAclOwner;                  // 2352, 1: the user may own access lists
    LONG lKeepSession;               // 2356, 1: the driver keeps the session between calls
    BYTE reserved3[128];
};

// Kind 74: one login to one library.
struct LibSession {
    // The login layouts hold list handles, so the union has no implicit
    // default constructor; a new record is all zero, as every record is.
    LibSession() noexcept { std::memset(static_cast<void*>(this), 0, sizeof *this); }

    DmObjHeader hdr;                 // hdr.libType: the library type; hdr.achName: the library
    char achSignOnUser[64];          // 424, the user a web sign-on named; run time only, never listed
    BYTE reserved1[12];
    char achSOAPServerURL[261];      // 500, empty: the library is reached over DCOM
    char achServiceToken[76];       // 761, the library SOAP service's token of the login
    char achVyxLibraryMachine[257];  // 837
    char achServerCacheMachine[65];  // 1094
    char achClientCacheServer[65];   // 1159
    char achClientComputer[257];     // 1224, set at login
    BYTE reserved3[67];
    union {                          // 1548, by hdr.libType
        LibSessionBrixom brixom;
        LibSessionVelcorDoc velcorDoc;
        LibSessionHoldfast holdfast;
    };
    LONG lLoggedIn;                  // 2488, set by the driver's login
    BYTE reserved4[4];
    LONG lNetworkLogin;              // 2496, the driver runs as the user's own identity
    LONG lInactivityMonitor;         // 2500
    DWORD dwLastActivityTick;        // 2504
    LONG lInactivityTimeoutMinutes;  // 2508
    LONG lSessionLog;                // 2512, 1: the session log is on
    char achSessionLogFile[64];      // 2516
    LONG lSessionLogLevel;           // 2580, highest level written; 0: every level
    DWORD dwLoginTick;               // 2584, tick count at the start of the last log-in
    BYTE reserved5[4];
    BYTE errorDesc[kSessionErrorDescSize];   // 2592
};
static_assert(sizeof(LibSession) == 3452);
static_assert(offsetof(LibSession, achSignOnUser) == 424);
static_assert(offsetof(LibSession, achSOAPServerURL) == 500);
static_assert(offsetof(LibSession, achServiceToken) == 761);
static_assert(offsetof(LibSession, achVyxLibraryMachine) == 837);
static_assert(offsetof(LibSession, achServerCacheMachine) == 1094);
static_assert(offsetof(LibSession, achClientCacheServer) == 1159);
static_assert(offsetof(LibSession, achClientComputer) == 1224);
static_assert(offsetof(LibSession, brixom) == 1548);
static_assert(offsetof(LibSession, brixom.achPassword) == 1581);
static_assert(offsetof(LibSession, brixom.achGroup) == 1726);
static_assert(offsetof(LibSession, brixom.achLibrarySystem) == 1759);
static_assert(offsetof(LibSession, brixom.achLibraryMachine) == 1824);
static_assert(offsetof(LibSession, brixom.achSystemAndMachine) == 1889);
static_assert(offsetof(LibSession, brixom.groups) == 2020);
static_assert(offsetof(LibSession, brixom.achDriverName) == 2028);
static_assert(offsetof(LibSession, brixom.achFolderGroup) == 2158);
static_assert(offsetof(LibSession, brixom.lFullAccess) == 2236);
static_assert(offsetof(LibSession, brixom.lGroupListAccess) == 2240);
static_assert(offsetof(LibSession, velcorDoc.achPassword) == 1612);
static_assert(offsetof(LibSession, velcorDoc.achLibraryUser) == 1757);
static_assert(offsetof(LibSession, velcorDoc.achLoginUser) == 2018);
static_assert(offsetof(LibSession, velcorDoc.achGroup) == 2279);
static_assert(offsetof(LibSession, velcorDoc.groups) == 2344);
static_assert(offsetof(LibSession, velcorDoc.achLibraryMachine) == 2352);
static_assert(offsetof(LibSession, velcorDoc.achLibrarySystem) == 2417);
static_assert(offsetof(LibSession, holdfast.achUserDescription) == 1581);
static_assert(offsetof(LibSession, holdfast.achPassword) == 1710);
static_assert(offsetof(LibSession, holdfast.achGroup) == 1855);
static_assert(offsetof(LibSession, holdfast.achGroupDescription) == 1888);
static_assert(offsetof(LibSession, holdfast.achSSOCredentialsURL) == 2017);
static_assert(offsetof(LibSession, holdfast.achLibrarySystem) == 2274);
static_assert(offsetof(LibSession, holdfast.groups) == 2340);
static_assert(offsetof(LibSession, holdfast.lFullAccess) == 2348);
static_assert(offsetof(LibSession, holdfast.lAclOwner) == 2352);
static_assert(offsetof(LibSession, holdfast.lKeepSession) == 2356);
static_assert(offsetof(LibSession, lLoggedIn) == 2488);
static_assert(offsetof(LibSession, lNetworkLogin) == 2496);
static_assert(offsetof(LibSession, lInactivityMonitor) == 2500);
static_assert(offsetof(LibSession, dwLastActivityTick) == 2504);
static_assert(offsetof(LibSession, lInactivityTimeoutMinutes) == 2508);
static_assert(offsetof(LibSession, lSessionLog) == 2512);
static_assert(offsetof(LibSession, achSessionLogFile) == 2516);
static_assert(offsetof(LibSession, lSessionLogLevel) == 2580);
static_assert(offsetof(LibSession, dwLoginTick) == 2584);
static_assert(offsetof(LibSession, errorDesc) == 2592);

// The group list of the session's library type, or null for another type.
QAN_EXPORT_C const utlVyxList* vyxdmobj_SessionGroupList(const LibSession* session) noexcept;
// The same, writable (C++ callers only).
inline utlVyxList* vyxdmobj_SessionGroupList(LibSession* session) noexcept
{
    return const_cast<utlVyxList*>(vyxdmobj_SessionGroupList(static_cast<const LibSession*>(session)));
}

// Bits of a library record's flags word: list settings of the library.
inline constexpr DWORD kClientLibAllowNetworkLogin = 1u << 1;
inline constexpr DWORD kClientLibAutoLogin = 1u << 2;
inline constexpr DWORD kClientLibSaveLogin = 1u << 3;
inline constexpr DWORD kClientLibVersionChecked = 1u << 4;   // set by activation; never stored
inline constexpr DWORD kClientLibDisabled = 1u << 5;
inline constexpr DWORD kClientLibMarkedForDeletion = 1u << 6;   // never stored
inline constexpr DWORD kClientLibEnableLogging = 1u << 7;
inline constexpr DWORD kClientLibEnableVerboseLogging = 1u << 8;
// The live session is another program part's, lent for one call: it is not
// logged in again, nor out on the library. Never stored.
inline constexpr DWORD kClientLibBorrowedSession = 1u << 9;

// The library log's size limit read back in place of 0.
inline constexpr DWORD kClientLibDefaultMaxLogSizeK = 64;

using VyxDmsLibrarySlot = plat::Slot<IVyxDmsLibrary>;

// One library as a program knows it.
struct ClientLib {
    LibSession login;                     // the configured login settings
    DWORD dwFlags;                        // 3452, kClientLib… bits
    DWORD dwMaxLogFileSizeK;              // 3456, library log limit in KB
    LibSession session;                   // 3460, the live session
    VyxDmsLibrarySlot pIVyxDmsLibrary;    // 6912, the active driver, or empty
};
static_assert(sizeof(ClientLib) == 6916);
static_assert(offsetof(ClientLib, dwFlags) == 3452);
static_assert(offsetof(ClientLib, dwMaxLogFileSizeK) == 3456);
static_assert(offsetof(ClientLib, session) == 3460);
static_assert(offsetof(ClientLib, pIVyxDmsLibrary) == 6912);

// A blackout period of a service: when it does not work.
struct ServiceBlackout {
    DWORD dwStartPeriodType;
    DWORD dwStartDay;
    DWORD dwStartSeconds;   // into the day
    DWORD dwForSeconds;
};
static_assert(sizeof(ServiceBlackout) == 16);

// A process a service runs for a library.
struct ServiceProcess {
    char achName[65];
    char achData[65];
    BYTE pad[2];
    LONG lActive;
};
static_assert(sizeof(ServiceProcess) == 136);
static_assert(offsetof(ServiceProcess, achData) == 65);
static_assert(offsetof(ServiceProcess, lActive) == 132);

inline constexpr DWORD kServiceLibDefaultCheckEverySecs = 30;
inline constexpr DWORD kServiceLibDefaultSessions = 1;

// A library as a background service works for it.
struct ServiceLib {
    ClientLib lib;
    DWORD dwCheckEverySecs;   // 6916
    DWORD dwSessions;         // 6920
    utlVyxList blackouts;     // 6924, ServiceBlackout entries
    utlVyxList processes;     // 6932, ServiceProcess entries
};
static_assert(sizeof(ServiceLib) == kServiceLibSize);
static_assert(offsetof(ServiceLib, dwCheckEverySecs) == 6916);
static_assert(offsetof(ServiceLib, dwSessions) == 6920);
static_assert(offsetof(ServiceLib, blackouts) == 6924);
static_assert(offsetof(ServiceLib, processes) == 6932);

// ---- Sessions ------------------------------------------------------------------

// The user and group of the session's type into the buffers (null buffers
// are skipped, copies cut to size); another type empties both over their
// whole sizes. S_OK.
QAN_EXPORT_C HRESULT vyxdmobj_SessionGetUserAndGroup(char* user, std::size_t userSize, char* group,
                                                     std::size_t groupSize, const LibSession* session);
// The same, but a document library gives its login user name as the user.
QAN_EXPORT_C HRESULT vyxdmobj_SessionGetFolderUserAndGroup(char* user, std::size_t userSize, char* group,
                                                           std::size_t groupSize, const LibSession* session);
// Sets the login fields of the session's type; null user or group are kept.
// A password is encrypted into its field, or with copyPassword set taken as
// the stored text it already is. E_FAIL for a null session or another type.
QAN_EXPORT_C HRESULT vyxdmobj_SessionSetUserGroupPassword(LibSession* session, const char* user, const char* group,
                                                          const char* password, BOOL copyPassword);
// 1 when the name is the session's user (ignoring case), else 0.
QAN_EXPORT_C int vyxdmobj_SessionCompareUser(const char* name, const LibSession* session);
// Frees the session and makes it an empty session of the same type.
QAN_EXPORT_C HRESULT vyxdmobj_SessionLogout(LibSession* session);

// ---- The other library of a rendition output --------------------------------------------

struct RendOutputType1;
// The library record of the library an output into another library names:
// its type, name, machine and the login fields of its type (the password as
// the protected text the output holds) as the login settings and the live
// session, logged in automatically and never by the network login.
// E_POINTER for a null argument.
QAN_EXPORT_C HRESULT vyxdmobj_RendOutputToLibrary(ClientLib* lib, const RendOutputType1* output);
// The reverse: the session's type, name, machine and login fields into the
// output, the password in the protected form the session holds it in.
QAN_EXPORT_C HRESULT vyxdmobj_RendOutputFromSession(RendOutputType1* output, const LibSession* session);
// Empties the password of the other library's login, for copies of the
// record that leave the library (client caches, export files).
QAN_EXPORT_C void vyxdmobj_RendOutputClearPassword(RendOutputType1* output);

// ---- Library type words -----------------------------------------------------------

// "Velcor.Doc" 1, "BrixomDS" 2, "HoldfastMgr" 3, ignoring case; *type is 0
// first. E_FAIL for another text.
QAN_EXPORT_C HRESULT vyxdmobj_LibraryGetTypeFromString(LONG* type, const char* text);
// The word of a type (the buffer is emptied first, the copy cut to size).
// E_FAIL for another type.
QAN_EXPORT_C HRESULT vyxdmobj_LibraryGetStringFromType(char* text, std::size_t size, LONG type);

// "localhost" when this machine runs the cache manager service (its service
// key can be read); the buffer is left as it was otherwise. S_OK, or the
// registry's error as an HRESULT.
QAN_EXPORT_C HRESULT vyxdmobj_LibraryGetLocalCacheServer(char* server, std::size_t size);
// Keeps a non-empty server; otherwise asks for the local cache server and,
// when there is none, takes the default (when not empty). E_FAIL for a null
// buffer, else S_OK.
QAN_EXPORT_C HRESULT vyxdmobj_LibraryGetCacheServer(char* server, std::size_t size, const char* defaultServer);

// Seconds since 1970 of a text. Format 2: its decimal value. Format 1: a local
// date and time "month/day/year hour:minute:second am|pm" (at most 63
// characters). S_OK; E_FAIL (*seconds 0) for a text that does not convert or
// another format.
inline constexpr LONG kTimeStringSeconds = 2;
inline constexpr LONG kTimeStringLocalDateTime = 1;
QAN_EXPORT_C HRESULT vyxdmobj_TimeStringToLong(LONG* seconds, const char* text, LONG format);

// ---- Library records -----------------------------------------------------------------

// Puts a driver into the record's empty slot, taking over one reference of
// the caller's. E_FAIL (the reference released) when the slot table is full.
QAN_EXPORT_C HRESULT vyxdmobj_ClientLibSetDriver(ClientLib* lib, IVyxDmsLibrary* driver) noexcept;
// Gives the record's driver reference back and empties the slot.
QAN_EXPORT_C void vyxdmobj_ClientLibReleaseDriver(ClientLib* lib) noexcept;

// Byte copy, then a deep copy of the live session and a driver reference of
// the destination's own.
QAN_EXPORT_C HRESULT vyxdmobj_ClientLibCopy(ClientLib* destination, const ClientLib* source);
// Frees the live session, gives the driver reference back, zeroes the record.
QAN_EXPORT_C void vyxdmobj_ClientLibFree(ClientLib* lib);
// The transport form: the first 3460 bytes, the live session's object form,
// the slot word. The reader zeroes the record first and never keeps a
// carried slot or list handle.
QAN_EXPORT_C HRESULT vyxdmobj_ClientLibWriteToVariant(VARIANT* variant, const ClientLib* lib);
QAN_EXPORT_C HRESULT vyxdmobj_ClientLibCreateFromVariant(ClientLib* lib, const VARIANT* variant);

QAN_EXPORT_C HRESULT vyxdmobj_ClientLibListCreate(utlVyxList* list, DWORD count);
QAN_EXPORT_C HRESULT vyxdmobj_ClientLibListExtend(utlVyxList* list, DWORD n);
// Adds a copy of the record (its own session copy and driver reference).
QAN_EXPORT_C HRESULT vyxdmobj_ClientLibListAddLib(utlVyxList* list, const ClientLib* lib);
QAN_EXPORT_C HRESULT vyxdmobj_ClientLibListFree(utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_ClientLibListWriteToVariant(VARIANT* variant, const utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_ClientLibListCreateFromVariant(utlVyxList* list, const VARIANT* variant);

// ---- Service library records -----------------------------------------------------------

// Frees the library part, the blackout and process lists; zeroes the record.
QAN_EXPORT_C void vyxdmobj_ServiceLibFree(ServiceLib* lib);
// Frees the destination, then copies: the library part as ClientLibCopy
// does, the lists into arrays of the destination's own.
QAN_EXPORT_C HRESULT vyxdmobj_ServiceLibCopy(ServiceLib* destination, const ServiceLib* source);
// Runs vyxdmobj_ServiceLibFree on each entry, then frees the array.
QAN_EXPORT_C HRESULT vyxdmobj_ServiceLibListFree(utlVyxList* list);
