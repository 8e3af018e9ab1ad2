// client/commands/mailcmd.h — sending documents by mail (command 25): the
// attachments (a pointer file, or copies of the documents) are prepared in a
// temporary folder and handed with a new message to the user's mail
// program, where the user addresses and sends it. Internal to QanClCmd.
#pragma once

#include "client/commands/clcmdinternal.h"

#include <string>

// One mail program of the mail client table.
struct VyxMailClient {
    LONG index;
    BOOL lookedUp;
    BOOL found;
    char registryName[261];
    UINT stringId;
    char displayName[257];
    char openCommand[261];
    char programPath[261];   // the program that takes a new message with its attachments
};

QAN_EXPORT_C HRESULT vyxmacrocmd_cmdMail(utlVyxList* docIds, DmCmd* cmd, HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxmacrocmd_mailSend(utlVyxList* docIds, DmCmd* cmd, HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxmacrocmd_mapiSendMail(DWORD options, const utlVyxList* files);
QAN_EXPORT_C HRESULT vyxmacrocmd_mailClientLookup(VyxMailClient* entry, LONG index);
QAN_EXPORT_C HRESULT vyxmacrocmd_mailFillClientCombo(plat::Control* combo, int select);

namespace clcmd {

inline constexpr UINT kMailOptionsDialog = 12000;
inline constexpr int kMailClients = 12001;
inline constexpr int kMailPointerFile = 12002;
inline constexpr int kMailCopies = 12003;

// The mail options word.
inline constexpr DWORD kMailShowOptions = 0x1;
inline constexpr DWORD kMailClientMask = 0x1E;
inline constexpr DWORD kMailAttachMask = 0x60;
inline constexpr DWORD kMailCopiesChecked = 0x20;
inline constexpr DWORD kMailCopiesUnchecked = 0x40;

// Where the mail clients are registered.
inline constexpr const char* kMailClientsKey = "SOFTWARE\\Clients\\Mail";

class MailOptionsDialog : public plat::Dialog {
public:
    explicit MailOptionsDialog(DWORD* options);

protected:
    bool onInitDialog() override;
    void onOK() override;

private:
    DWORD* options_;
};

} // namespace clcmd
