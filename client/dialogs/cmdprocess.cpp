// client/dialogs/cmdprocess.cpp — what a document command shows before it
// goes to the library: the action's plug-ins, its client form, or the
// profile form; and the designer's preview of an action's form.

#include "client/dialogs/clientdlg.h"

#include "client/dialogs/doclistform.h"
#include "client/dialogs/newdocform.h"
#include "client/dialogs/profileform.h"
#include "client/dialogs/libraryfields.h"
#include "core/util/msg/dmmsg.h"
#include "library/cache/vyxcache.h"
#include "library/plugin/vyxdmplg.h"
#include "platform/winuser.h"

#include <cstring>

namespace cldlg {

namespace {

constexpr HRESULT kCancelled = 2;

constexpr int kDocumentListCommand = 46;

HRESULT readAction(DmObj* action, ClientLib* lib, const char* name)
{
    if (!lib)
        return E_FAIL;
    return vyxcache_clientReadObject(action, lib->session.hdr.achName, lib->session.achClientCacheServer, lib->session.achSOAPServerURL,
                                     vyxDmObjTypeActionCfg, name);
}

void closeStatusWindow()
{
    vyxdmmsg_dialogsStatusMsgDisplay(plat::HWND{}, nullptr, plat::ModuleHandle{}, kVyxStatusClose, 0, 0);
}

// The default profile form of a command.
HRESULT runDefaultProfileForm(DocId* docId, DmObj* profile, LONG cmdId, DmCmd* cmd, const char* actionName,
                              ClientLib* lib, plat::HWND parent, const ClientDisplaySettings& settings)
{
    closeStatusWindow();
    if (!actionName || !*actionName)
        return E_FAIL;
    if (!parent)
        parent = plat::activeWindow();
    ProfileForm form(parent);
    const HRESULT hr = readAction(form.actionObject(), lib, actionName);
    if (hr != S_OK)
        return hr;
    if (cmd) {
        copyText(form.dialogMenuName, sizeof form.dialogMenuName, textAt(cmd, kCmdDialogMenuName));
        std::memcpy(form.options, reinterpret_cast<const BYTE*>(cmd) + kCmdOptions, kActionOptionsSize);
    } else {
        std::memcpy(form.options, form.action().adwOptions, kActionOptionsSize);
    }
    std::memcpy(form.action().adwOptions, form.options, kActionOptionsSize);
    form.formDef = &form.action().form;
    form.commandId = cmdId;
    form.docId = docId;
    form.cmd = cmd;
    form.lib = lib;
    form.profile = profile;
    form.settings = settings;
    form.hasSettings = true;
    if (form.doModal(parent) != plat::IDOK)
        return kCancelled;
    if (cmd) {
        BYTE* c = reinterpret_cast<BYTE*>(cmd);
        std::memcpy(c + kCmdOptions, form.options, kActionOptionsSize);
        std::memcpy(c + kCmdActionHeader, &form.action().hdr, sizeof(DmObjHeader));
        std::memcpy(c + kCmdActionWord, &form.action().dwAction, sizeof(DWORD));
        std::memcpy(c + kCmdPluginNames, form.action().aachPlugins, kActionPluginBlockSize);
    }
    return S_OK;
}

// The new-document form: the class is chosen first, and its action
// configuration gives the fields.
HRESULT runNewDocumentForm(DocId* docId, DmObj* profile, LONG cmdId, DmCmd* cmd, ClientLib* lib, plat::HWND parent,
                           const ClientDisplaySettings& settings)
{
    closeStatusWindow();
    if (!parent)
        parent = plat::activeWindow();
    NewDocForm form(parent);
    form.docId = docId;
    form.profile = profile;
    form.cmd = cmd;
    form.lib = lib;
    form.commandId = cmdId;
    form.settings = settings;
    if (cmd)
        std::memcpy(form.options, reinterpret_cast<const BYTE*>(cmd) + kCmdOptions, kActionOptionsSize);
    if (form.doModal(parent) != plat::IDOK)
        return kCancelled;
    if (cmd)
        std::memcpy(reinterpret_cast<BYTE*>(cmd) + kCmdOptions, form.options, kActionOptionsSize);
    return S_OK;
}

// The document-list form of the history command: its own profile for the
// selected version; nothing goes back into the command record.
HRESULT runDocumentListForm(DocId* docId, LONG cmdId, DmCmd* cmd, const char* actionName, ClientLib* lib,
                            plat::HWND parent, const ClientDisplaySettings& settings)
{
    closeStatusWindow();
    if (!actionName || !*actionName)
        return E_FAIL;
    if (!parent)
        parent = plat::activeWindow();
    DocListForm form(parent);
    const HRESULT hr = readAction(form.actionObject(), lib, actionName);
    if (hr != S_OK)
        return hr;
    if (cmd)
        std::memcpy(form.options, reinterpret_cast<const BYTE*>(cmd) + kCmdOptions, kActionOptionsSize);
    form.docId = docId;
    form.cmd = cmd;
    form.lib = lib;
    form.commandId = cmdId;
    form.settings = settings;
    return form.doModal(parent) == plat::IDOK ? S_OK : kCancelled;
}

} // namespace

} // namespace cldlg

using namespace cldlg;

HRESULT vyxclientdlg_cmdProcess(DocId* docId, DmObj* profile, LONG cmdId, DmCmd* cmd, const char* actionName,
                                ClientLib* lib, plat::HWND parent)
{
    try {
        PluginExitReturn result{};
        bool clientForm = false;
        bool pluginsAsked = false;
        if (actionName && *actionName) {
            DmObj* action = nullptr;
            vyxdmobj_ObjectAllocInitialize(&action, lib ? lib->session.hdr.libType : 0, vyxDmObjTypeActionCfg, nullptr);
            if (action) {
                copyText(action->hdr.achName, sizeof action->hdr.achName, actionName);
                const HRESULT read = readAction(action, lib, actionName);
                const auto* cfg = reinterpret_cast<const ActionCfg*>(action);
                if (read == S_OK && (cfg->dwAction & (kActionShowsForm | kActionClientForm)) ==
                                        (kActionShowsForm | kActionClientForm))
                    clientForm = true;
                if (cmd && (fieldAt<DWORD>(cmd, kCmdFlags) & kCmdFlagClientPlugins)) {
                    pluginsAsked = true;
                    // A configuration that could not be read has no names: nothing runs.
                    vyxdmplg_clientsideProcessPluginSet(&result, docId, profile, cfg->aachPlugins[0][0], 3, parent,
                                                        lib);
                    if (result.lRan && result.achMessage[0])
                        showPluginMessage(result.achMessage, parent, lib);
                }
                vyxdmobj_ObjectAllocFree(&action);
            }
            if (pluginsAsked && result.lRan) {
                if (result.lStatus == 1)
                    return E_FAIL;
                if (result.lStatus == 2)
                    return S_OK;
            }
            if (clientForm)
                return vyxclientdlg_cmdProcessClientForm(docId, profile, cmdId, cmd, actionName, lib, parent);
        }
        ClientDisplaySettings settings{};
        readClientDisplaySettings(settings, lib);
        if (isNewDocumentCommand(cmdId))
            return runNewDocumentForm(docId, profile, cmdId, cmd, lib, parent, settings);
        if (cmdId == kDocumentListCommand)
            return runDocumentListForm(docId, cmdId, cmd, actionName, lib, parent, settings);
        return runDefaultProfileForm(docId, profile, cmdId, cmd, actionName, lib, parent, settings);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT vyxclientdlg_cmdPreview(DmObj* actionCfg, ClientLib* lib, plat::HWND parent)
{
    if (!actionCfg)
        return E_FAIL;
    try {
        if (!parent)
            parent = plat::activeWindow();
        ProfileForm form(parent);
        std::memcpy(form.actionObject(), actionCfg, sizeof(ActionCfg));
        form.formDef = &form.action().form;
        form.commandId = static_cast<int>(form.action().dwAction & kActionTypeMask);
        form.lib = lib;
        std::memcpy(form.options, form.action().adwOptions, kActionOptionsSize);
        form.doModal(parent);
        // The preview hands back what it changed: the window size and, after
        // OK, the options.
        std::memcpy(form.action().adwOptions, form.options, kActionOptionsSize);
        std::memcpy(actionCfg, form.actionObject(), sizeof(ActionCfg));
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}
