// platform/mapi/mapi.h — Simple MAPI as the suite's programs call it: the
// mail layer's module "MAPI32", loaded by name, with the logon, address
// dialog, buffer and logoff calls. The address dialog offers the entries of
// the mail layer's address book (platform/mailbook.h).
#pragma once

#include "platform/export.h"
#include "platform/types.h"

namespace plat::mapi {

inline constexpr ULONG kSuccess = 0;
inline constexpr ULONG kUserAbort = 1;
inline constexpr ULONG kFailure = 2;
inline constexpr ULONG kLoginFailure = 3;
inline constexpr ULONG kInsufficientMemory = 5;
inline constexpr ULONG kInvalidSession = 19;

// MAPILogon flags.
inline constexpr ULONG kLogonUi = 0x1;
inline constexpr ULONG kNewSession = 0x2;

inline constexpr ULONG kRecipientTo = 1;

// The dialog the address call shows.
inline constexpr UINT kAddressDialog = 40910;
enum AddressControl : int { kAddressList = 40911, kAddressLabel = 40912 };

struct RecipDesc {
    ULONG ulReserved;
    ULONG ulRecipClass;
    char* lpszName;
    char* lpszAddress;
    ULONG ulEIDSize;
    void* lpEntryID;
};

} // namespace plat::mapi

// uiParam is the id of a window handle (0: none).
QAN_EXPORT_C ULONG MAPILogon(ULONG uiParam, const char* profileName, const char* password, ULONG flags,
                             ULONG reserved, ULONG* session);
QAN_EXPORT_C ULONG MAPIAddress(ULONG session, ULONG uiParam, const char* caption, ULONG editFields,
                               const char* labels, ULONG recipientCount, plat::mapi::RecipDesc* recipients,
                               ULONG flags, ULONG reserved, ULONG* newCount, plat::mapi::RecipDesc** newRecipients);
QAN_EXPORT_C ULONG MAPIFreeBuffer(void* buffer);
QAN_EXPORT_C ULONG MAPILogoff(ULONG session, ULONG uiParam, ULONG flags, ULONG reserved);
