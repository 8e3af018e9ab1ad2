// server/soap/vyxsoap.h — QanSoap: moving byte arrays and files between
// VARIANTs, SOAP attachments (platform/soap/soap.h) and multi-file transfer
// objects, for the library and cache SOAP clients and services.
//
// Files cross SOAP only as file pairs: two consecutive attachments, the
// SoapFileHeader of a file (a byte-array attachment holding the record in the
// compressed byte-array form) followed by a file attachment carrying the file.
// The file so carried is a compressed file set (".vpx"), which the receiving
// side expands into its working folder, unless the header's byte array goes
// on after the record with the form word kSoapFilePlain: then the file
// travels as it is and is saved under the header's name. Files larger than
// kSoapPlainFileBytes travel so: packing them costs far more time than the
// bytes it saves take to cross a network (implode runs at some tens of MB a
// second), and a set of them would be written and read once more at each
// end. A sequence of pairs runs from a given attachment index to the end
// index; files keep their order across it.
//
// The SOAP client transfer (made only by vyxsoap_CreateSoapClientTransfer and
// vyxsoap_CreateClientTransferFromReceivedAttachments) is a multi-file
// transfer whose files live in a local working folder; it answers IsLocal
// true, so that an uploading transfer hands it one packed set by path.
//
// The module keeps no state between calls and writes no trace. Results are
// HRESULTs: the first failure of the toolkit, of the transfer objects or of
// the file functions; a Windows error of the file-time functions becomes
// 0x8007xxxx.
#pragma once

#include "platform/export.h"
#include "platform/safearray.h"
#include "platform/soap/soap.h"
#include "platform/types.h"
#include "platform/variant.h"
#include "interfaces/vyxtransfer.h"

#include <cstddef>
#include <cstdint>

struct IVyxDmsLibrary;

// The wire record describing one file (288 bytes, little-endian).
struct SoapFileHeader {
    char szFileName[264];        // name without folder, 8-bit, NUL-terminated, rest zero
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
};
static_assert(sizeof(SoapFileHeader) == 288);
static_assert(offsetof(SoapFileHeader, ftCreationTime) == 264);
static_assert(offsetof(SoapFileHeader, ftLastAccessTime) == 272);
static_assert(offsetof(SoapFileHeader, ftLastWriteTime) == 280);

// The form word that may follow the record in a header's byte array (32-bit,
// little-endian; a header without it, or with kSoapFileSet, announces a set).
inline constexpr std::uint32_t kSoapFileSet = 0;
inline constexpr std::uint32_t kSoapFilePlain = 1;
// Files larger than this travel as they are, not packed into a set.
inline constexpr std::uint64_t kSoapPlainFileBytes = 1u << 20;

using plat::soap::ISoapReceivedAttachments;
using plat::soap::ISoapSentAttachments;

// Clears out, gives it the source's type with VT_BYREF added and points it at
// the source's value; returns the address of that value (null for a null
// argument). Used to pass a caller's VARIANT by reference in a dispatch call.
QAN_EXPORT_C void* vyxsoap_CreateRefVariant(VARIANT* out, VARIANT* source);
// Clears out and makes it a byte-array VARIANT holding a copy of the array
// (no array: a byte-array VARIANT without array); the copy's result.
QAN_EXPORT_C HRESULT vyxsoap_VariantFromSafeArray(VARIANT* out, SAFEARRAY* array);
// Destroys the array *array holds, if any, and replaces it by a copy of the
// source's array; the copy's result.
QAN_EXPORT_C HRESULT vyxsoap_UpdateSafeArrayFromVariant(SAFEARRAY** array, const VARIANT* source);
// The contents of the received attachment at index, into out.
QAN_EXPORT_C HRESULT vyxsoap_GetByteArrayAttachment(VARIANT* out, ISoapReceivedAttachments* attachments, LONG index);
// Appends a byte-array attachment: the VARIANT when it is a byte array, an
// empty byte array otherwise (also for a null VARIANT).
QAN_EXPORT_C HRESULT vyxsoap_AddByteArrayAttachment(ISoapSentAttachments* attachments, const VARIANT* value);
// Appends a file pair for every name of the "|"-terminated list (a trailing
// name without "|" is not sent) and returns a multi-file transfer listing
// them. Without a list: S_OK, nothing appended, no transfer.
QAN_EXPORT_C HRESULT vyxsoap_ClientStoreTransferFileListInAttachments(ISoapSentAttachments* attachments,
                                                                       IVyxDmsTransferMulti** transfer,
                                                                       BSTR fileList);
// Appends file pairs carrying the files of the transfer in their order: a
// file larger than kSoapPlainFileBytes as it is, each run of the others as
// one compressed set (the file itself when it is the only one and a ".vpx"
// set); what is sent from a file is removed after sending. The collection is made when *attachments is null;
// with no collection argument or no transfer, nothing is done. A machine that
// is not this one has its files downloaded into a local folder first.
QAN_EXPORT_C HRESULT vyxsoap_ServerStoreTransferInAttachments(ISoapSentAttachments** attachments,
                                                               IVyxDmsTransferMulti* transfer, const char* machine);
// Once the transfer's files are in an answer (vyxsoap_ServerStoreTransferInAttachments):
// those lying in the transfer's own working folder on this machine, which
// would go with it, are kept, emptied, for files received later to be
// written into (vyxsoap_ServerCreateTransferFromAttachments), and leave the
// folder. Making and deleting files costs far more than moving them.
QAN_EXPORT_C void vyxsoap_ServerKeepSentFiles(IVyxDmsTransferMulti* transfer, const char* machine);
// Rebuilds the files of the pairs from first up to end (exclusive) into a
// multi-file transfer: locally when the machine is this one, else through an
// upload transfer of the driver on its machine. *fileList receives the
// result's "|" list, also after a failure.
QAN_EXPORT_C HRESULT vyxsoap_ServerCreateTransferFromAttachments(IVyxDmsTransferMulti** transfer, BSTR* fileList,
                                                                  ISoapReceivedAttachments* attachments, LONG first,
                                                                  LONG end, IVyxDmsLibrary* driver,
                                                                  const char* machine);
// A SOAP client transfer holding the files of the pairs from first up to end
// (exclusive); a failing pair ends the loop, what came before stays.
QAN_EXPORT_C HRESULT vyxsoap_CreateClientTransferFromReceivedAttachments(IUnknown** transfer,
                                                                          ISoapReceivedAttachments* attachments,
                                                                          LONG first, LONG end);
// A new SOAP client transfer; E_OUTOFMEMORY when it cannot be made.
QAN_EXPORT_C HRESULT vyxsoap_CreateSoapClientTransfer(IVyxDmsTransferMulti** transfer);

// ---- logins of the services of this process ---------------------------------------
// The library SOAP service adds each token it hands out at login, with who
// logged in and the session as the driver returned it, and ends it at
// logout. Every later call of that login runs with the session kept here,
// whatever the request carries; the other services of the process (the
// cache SOAP service) find the login a request's token stands for. Tokens
// are secrets: never traced.
struct ServiceLogin {
    LONG lFullAccess;      // 1: the administrator right of its library
    char achLibrary[65];   // the library's name
    char achUser[65];      // the user, as the driver named him at login
};
// E_INVALIDARG for an empty or over-long (75 characters) token or a null
// login; session, when given, is a byte array of the session (kind 74).
QAN_EXPORT_C HRESULT vyxsoap_ServiceSessionAdd(const char* token, const ServiceLogin* login, const VARIANT* session);
QAN_EXPORT_C void vyxsoap_ServiceSessionEnd(const char* token);
// S_OK and who the login is (login may be null) and, when session is given,
// the kept session as a byte-array VARIANT (empty when none was kept);
// E_ACCESSDENIED for a token no login holds.
QAN_EXPORT_C HRESULT vyxsoap_ServiceSessionGet(const char* token, ServiceLogin* login, VARIANT* session);
// S_OK and the login's right; E_ACCESSDENIED for a token no login holds.
QAN_EXPORT_C HRESULT vyxsoap_ServiceSessionFind(const char* token, LONG* fullAccess);
// The keeper of logins beyond this process (the library service keeps those
// of Holdfast libraries in their repository, which every server of the
// library shares): Get and Find ask it whether a login found here still
// lives, with the kept session (an empty VARIANT when none was kept). It
// answers S_OK when the login lives or is none of its own, E_ACCESSDENIED
// when it ended (logged out through another server, or unused too long:
// the login then ends here too), or the failure that keeps it from telling,
// which Get answers. Null: none.
typedef HRESULT (*ServiceLoginStillLive)(const char* token, const VARIANT* session);
QAN_EXPORT_C void vyxsoap_ServiceSessionKeeper(ServiceLoginStillLive stillLive);

// The drivers a login's calls run on, kept under its token so that a later
// call neither makes a driver nor logs on again. A driver serves one call at
// a time; calls of one login that overlap (the workers of a load on copies
// of one session) each take one of their own, so that none waits for
// another. Kept drivers are bounded in number (the one longest unused goes
// first) and released once unused for the idle time, at the end of the
// login, or when the token is given again.
//
// Take: S_OK and one of the login's idle drivers (the caller's reference);
// S_FALSE and null when none is idle (the caller makes one); E_ACCESSDENIED
// for a token no login holds. lease names this take. Every S_OK or S_FALSE
// is followed by Keep with the same lease and the driver the call ran on
// (null: none to keep); Keep takes the caller's reference, and releases the
// driver when the login ended or was given again meanwhile.
QAN_EXPORT_C HRESULT vyxsoap_ServiceDriverTake(const char* token, IUnknown** driver, ULONGLONG* lease);
QAN_EXPORT_C void vyxsoap_ServiceDriverKeep(const char* token, ULONGLONG lease, IUnknown* driver);
// Whether a driver is kept for the token, idle or out with a call (1), or
// not (0); drivers unused for the idle time are released first.
QAN_EXPORT_C int vyxsoap_ServiceDriverKept(const char* token);
// The most drivers kept and the idle time (milliseconds) after which one is
// released; values below 1 leave the current one. Defaults: 256 and 10 min.
QAN_EXPORT_C void vyxsoap_ServiceDriverLimits(LONG maxDrivers, LONG idleMs);

// ---- machines the services may reach ------------------------------------------------
// The configured machine a request's name stands for: the setting settingName
// (HKEY_LOCAL_MACHINE "SOFTWARE\ORV\TLXQAN\SOAP", names separated by ";";
// without it, this computer only) must name it, ignoring case; an empty name
// and "localhost" stand for this computer. 1 and the configured name in
// machine, or 0 when no configured machine is meant (or the buffer is short).
// The setting is kept for a moment: a change by another process counts
// within 2 s, one by this process at once.
QAN_EXPORT_C int vyxsoap_ConfiguredMachine(char* machine, DWORD size, const char* settingName, const char* requested);
