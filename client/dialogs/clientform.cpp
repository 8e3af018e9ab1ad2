// client/dialogs/clientform.cpp — client forms: a document of the library (a
// form template or a program) fetched into a temporary folder, opened in an
// outside program, and, when that program ends, optionally put back.

#include "client/dialogs/clientdlg.h"

#include "client/dialogs/dlginternal.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/util/filedir.h"
#include "core/util/filepath.h"
#include "core/util/fileprogram.h"
#include "core/util/msg/dmmsg.h"
#include "library/cache/vyxcache.h"
#include "platform/process.h"
#include "platform/winuser.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace cldlg {

namespace {

constexpr LONG kCopyCommand = 13;
constexpr LONG kCheckOutCommand = 11;
constexpr LONG kAddCommand = 4;
constexpr LONG kCheckInCommand = 10;
constexpr DWORD kClientFormOpenWithProgram = 1u << 0;
constexpr DWORD kClientFormPutBack = 1u << 1;
constexpr DWORD kCmdFlagSingle = 0x01;
constexpr UINT kStartingMessage = 18321;
constexpr UINT kProgramMessage = 2502;
// The time-out the client form waits for its program: -1 seconds as an
// unsigned number of milliseconds (about 49.7 days).
constexpr DWORD kProgramWaitMs = static_cast<DWORD>(-1) * 1000u;
constexpr DWORD kWaitSliceMs = 50;



// A command record for one document, freed with its list at the end.
struct CommandRecord {
    DmObj* object = nullptr;
    utlVyxList docIds{};
    CommandRecord(LONG libType, LONG commandId, const DocId& id)
    {
        if (FAILED(vyxdmobj_ObjectAllocInitialize(&object, libType, vyxDmObjTypeDmCmd, nullptr)))
            return;
        DmCmd* c = cmd();
        c->cmdId = commandId;
        DWORD flags = fieldAt<DWORD>(c, kCmdFlags);
        flags = (flags & ~kCmdFlagShowForm) | kCmdFlagSingle;
        setFieldAt(c, kCmdFlags, flags);
        setFieldAt<DWORD>(c, kDmCmdUploadFlags, 0);
        setFieldAt<DWORD>(c, kDmCmdCompound, 0);
        setFieldAt<DWORD>(c, kDmCmdAutoCompress, 1);
        setFieldAt<DWORD>(c, kDmCmdCompressK, 5);
        std::memcpy(reinterpret_cast<BYTE*>(c) + kDmCmdDocId, &id, sizeof id);
        vyxdmobj_DocIdListAddObject(&docIds, &id);
    }
    ~CommandRecord()
    {
        if (object) {
            cmd()->pProfile = plat::Slot<DmObj>{};   // the caller's profile is not ours to free
            vyxdmobj_ObjectAllocFree(&object);
        }
        vyxdmobj_DocIdListFree(&docIds);
    }
    CommandRecord(const CommandRecord&) = delete;
    CommandRecord& operator=(const CommandRecord&) = delete;
    DmCmd* cmd() { return reinterpret_cast<DmCmd*>(object); }
};

// Runs a command through the client commands; S_OK when they are not there.
HRESULT runMainCommand(CommandRecord& record, plat::HWND parent, ClientLib* lib)
{
    HRESULT hr = S_OK;
    callClientCommands(QAN_EXPORT_NAME(vyxmaincmd_cmdProcess), [&](auto run) {
        hr = run(&record.docIds, record.cmd(), nullptr, parent, lib);
    });
    return hr;
}

// Starts the program on the file and waits for it, keeping the caller's
// windows working. 0, or the system error of the start.
DWORD startAndWait(const std::string& program, const std::string& file, DWORD timeoutMs, plat::HWND parent)
{
    LONG opened = 0;
    vyxdmmsg_dialogsStatusMsgDisplay(parent, &opened, resources(), kVyxStatusSetText, 0, kStartingMessage);
    vyxdmmsg_dialogsStatusMsgDisplay(parent, &opened, resources(), kVyxStatusAddLine, 0, kProgramMessage,
                                     program.empty() ? file.c_str() : program.c_str());
    // The file reaches the program as one argument, whatever it holds; with
    // no program the fetched file is itself the program.
    std::vector<std::string> arguments;
    if (!program.empty())
        arguments.push_back(program);
    arguments.push_back(file);
    plat::Process process;
    const DWORD error = process.start(arguments);
    vyxdmmsg_dialogsStatusMsgDisplay(parent, &opened, resources(), kVyxStatusClose, 0, 0);
    if (error != 0)
        return error;
    DWORD waited = 0;
    while (!process.wait(0) && waited < timeoutMs) {
        plat::waitForMessages(kWaitSliceMs);
        plat::pumpMessages();
        waited += kWaitSliceMs;
    }
    return 0;
}

} // namespace

} // namespace cldlg

using namespace cldlg;

HRESULT vyxclientdlg_cmdProcessClientForm(DocId* docId, DmObj* profile, LONG cmdId, DmCmd* cmd,
                                          const char* actionName, ClientLib* lib, plat::HWND parent)
{
    (void)cmd;
    try {
        if (!lib)
            return E_FAIL;
        DmObj* actionObject = nullptr;
        if (FAILED(vyxdmobj_ObjectAllocInitialize(&actionObject, lib->session.hdr.libType, vyxDmObjTypeActionCfg, nullptr)))
            return E_OUTOFMEMORY;
        std::unique_ptr<DmObj, void (*)(DmObj*)> actionGuard(actionObject,
                                                               [](DmObj* o) { vyxdmobj_ObjectAllocFree(&o); });
        HRESULT hr = vyxcache_clientReadObject(actionObject, lib->session.hdr.achName, lib->session.achClientCacheServer,
                                               lib->session.achSOAPServerURL, vyxDmObjTypeActionCfg, actionName);
        if (hr != S_OK)
            return hr;
        const auto* action = reinterpret_cast<const ActionCfg*>(actionObject);
        if ((action->dwAction & (kActionShowsForm | kActionClientForm)) != (kActionShowsForm | kActionClientForm))
            return S_OK;
        const DWORD flags = action->dwClientFormFlags;
        const bool putBack = (flags & kClientFormPutBack) != 0;
        DocId fetched{};
        LONG fetchCommand = kCopyCommand;
        if (isNewDocumentCommand(cmdId) || !putBack) {
            fetched = action->clientFormDoc;
        } else {
            if (docId)
                fetched = *docId;
            fetchCommand = kCheckOutCommand;
        }
        char folder[261] = {};
        if (vyxutil_fileCreateUniqueTempDir(folder, sizeof folder, nullptr) != S_OK)
            return E_FAIL;
        // The folder goes at the end, whatever happened after it was made.
        std::unique_ptr<char, void (*)(char*)> folderGuard(folder,
                                                           [](char* f) { vyxutil_fileDeleteDirAndAllFiles(f); });
        std::string filePath;
        {
            CommandRecord fetch(lib->session.hdr.libType, fetchCommand, fetched);
            if (!fetch.object)
                return E_OUTOFMEMORY;
            copyText(textAt(fetch.cmd(), kCmdTargetFolder), 261, (std::string(folder) + "/").c_str());
            hr = runMainCommand(fetch, parent, lib);
            std::memcpy(&fetched, reinterpret_cast<const BYTE*>(fetch.cmd()) + kDmCmdDocId, sizeof fetched);
            const char* path = textAt(fetch.cmd(), kCmdFilePath);
            filePath.assign(path, strnlen(path, 261));
            if (hr != S_OK)
                return hr;
        }
        char program[261] = {};
        if ((flags & kClientFormOpenWithProgram) && !filePath.empty()) {
            char name[261] = {};
            char parentFolder[261] = {};
            vyxutil_utlParseFileName(name, parentFolder, filePath.c_str());
            if (vyxutil_fileGetExecutable(program, name) != S_OK)
                program[0] = '\0';
        }
        const DWORD started = startAndWait(program, filePath, kProgramWaitMs, parent);
        if (started != 0)
            return plat::hresultFromWin32(started);   // an HRESULT, as every other failure of the call
        if (putBack) {
            const LONG applyCommand = fetchCommand == kCopyCommand ? kAddCommand : kCheckInCommand;
            if (applyCommand == kCheckInCommand) {
                fetched.dwRowFlags |= kDocIdSettingCheckedOut;
                if (profile && profile->hdr.libType == vyxLibTypeHoldfastMgr)
                    reinterpret_cast<DocProfileHoldfast*>(profile)->dwFlags |= kDocProfileCheckedOut;
            }
            CommandRecord apply(lib->session.hdr.libType, applyCommand, fetched);
            if (apply.object) {
                copyText(textAt(apply.cmd(), kCmdFilePath), 261, filePath.c_str());
                apply.cmd()->pProfile = plat::Slot<DmObj>::adopt(profile);
                runMainCommand(apply, parent, lib);   // it reports its own errors
                apply.cmd()->pProfile.release();
            }
        }
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}
