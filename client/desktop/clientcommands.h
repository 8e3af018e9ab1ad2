// client/desktop/clientcommands.h — what the desktop runs of the client
// commands (QanClCmd) and the client dialogs (QanClDlg).
//
// Each call binds its entry by name in the module, loaded once for the
// process. Where a module or an entry is missing, the call traces that and
// does nothing (the result says so); an error meant for the client dialogs'
// window is then shown with the message library's error box instead, so that
// the user still learns of it.
#pragma once

#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/session/session.h"
#include "interfaces/vyxdesktop.h"
#include "platform/window.h"

namespace qandsk::clcmd {

// The result of a call whose module or entry is missing.
inline constexpr HRESULT kCommandsMissing = plat::hresult(0x8007007E);   // the module cannot be found

HRESULT startupDesktop(HWND owner, const char* pageUrl);
HRESULT closeDesktop(HWND owner);
// Runs a system command for a library; the desktop interface is the running one.
HRESULT command(LONG commandId, HWND owner, utlVyxList* docIds, ClientLib* lib, IVyxDmsDesktop* desktop);
// Runs a menu item's command on the desktop's selection.
HRESULT menuCommand(IVyxDmsDesktop* desktop, const MenuEntry* item, HWND owner);
void loadLibraryTreeImages(HWND tree);
void initializeDocList(HWND list, BOOL multipleSelection);

// The client dialogs' error window for a product code (its message with the
// texts, then the cause) or any other code (its system text).
void fillOutAndDisplayError(HRESULT code, HRESULT cause, const ClientLib* lib, HWND owner, const char* first,
                            const char* second);

} // namespace qandsk::clcmd
