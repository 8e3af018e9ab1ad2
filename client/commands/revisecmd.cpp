// client/commands/revisecmd.cpp — revise (command 37): a new revision of a
// document that is not checked out, with its properties edited in the
// profile form or its state set back to the class's starting state, document
// and revision numbers drawn from the library, a new file name, and the
// follow-up commands of the action configuration.

#include "client/commands/doccmd.h"

#include "client/dialogs/clientdlg.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/session/docprofile.h"
#include "core/util/file.h"
#include "core/util/msg/dmmsg.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"

#include <filesystem>
#include <memory>

using namespace clcmd;

namespace {

constexpr LONG kRvRevise = 37;
constexpr std::size_t kRvNameSize = 65;
// This word is used in both directions: reviseOptionsWord fills it before the library command is
// sent, and bit 0x1 of it is read after that command to learn whether the new revision has
// content.
constexpr std::size_t kRvOptions = kCmdData1;
// The offsets in this group are positions inside raw configuration records, read without any type
// check, so a change in a record's layout has to be followed here by hand.
constexpr std::size_t kRvClassDefaultFolder = 508;
constexpr std::size_t kRvClassRevScheme1 = 1004;
constexpr std::size_t kRvClassRevScheme2 = 1340;
constexpr std::size_t kRvClassMode = 2428;
constexpr std::size_t kRvClassNumbering = 2429;   // bit value 4: the class numbers its documents
constexpr std::size_t kRvClassNumberCfg = 2692;
constexpr std::size_t kRvStateFlags = 968;
constexpr std::size_t kRvStateValue = 3804;
constexpr std::size_t kRvLibraryStateAttribute = 541;
constexpr UINT kRvStatusCheckedOut = 8132;
constexpr UINT kRvStatusRevise = 8166;
constexpr UINT kRvStatusNoLifecycle = 8170;
constexpr UINT kRvStatusLifecycle = 8171;
constexpr UINT kRvStatusFolder = 8172;

// The profile's state becomes the starting state of the document's class.
void reviseSetStartingState(DmObj* profile, const DocId& doc, ClientLib* lib)
{
    // Nothing is reported back: on any failure the profile keeps the state it came with, and
    // vyxrevisecmd_cmdProcessVyxRevise goes on with the revision.
    const LONG type = libraryType(lib);
    const std::string className = doc.achDisplay2;
    ObjectRecord cls(type, vyxDmObjTypeClassCfg);
    if (!cls || !readCachedObject(cls.get(), vyxDmObjTypeClassCfg, className, lib)) {
        traceNotSuccessful("vyxcache_clientReadObject");
        return;
    }
    ObjectRecord library(type, vyxDmObjTypeLibCfg);
    ObjectRecord client(type, vyxDmObjTypeClientCfg);
    if (!library || !client ||
        vyxdsktpcmd_clientLibraryGetLibAndClientCfg(library.get(), client.get(), lib, nullptr) != S_OK)
        return;
    // The state is stored in the profile under an attribute whose name differs by library, so the
    // name is taken from the library configuration.
    const std::string stateAttribute = fieldText(library.get(), kRvLibraryStateAttribute, 33);
    // A link with a single node naming the class serves as the search pattern: the cache answers
    // with the state configurations linked to that class.
    auto link = std::make_unique<CfgLink>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(link.get()), type, vyxDmObjTypeCfgLink, nullptr);
    link->aNodes[0].objType = vyxDmObjTypeClassCfg;
    setFieldText(link->aNodes[0].achName, 0, sizeof link->aNodes[0].achName, className);
    link->lNodeCount = 1;
    const CacheKeys keys = cacheKeys(lib);
    utlVyxList states{};
    if (vyxcache_clientReadCfgLinksList(&states, keys.library, keys.cacheMachine, keys.soapUrl,
                                        reinterpret_cast<const DmObj*>(link.get()), vyxDmObjTypeStateCfg,
                                        nullptr) == S_OK) {
        // The first state in list order with bit 0x2 wins. With flags 0x1, 0x2 and 0x3 in the
        // list, the second state is taken and the third is not read.
        for (DWORD i = 0; i < states.dwNumInList; ++i) {
            ObjectRecord state(type, vyxDmObjTypeStateCfg);
            // The list holds partial objects, used here for their names, so each candidate's full
            // record must be read before its flags can be tested.
            const std::string name = static_cast<const PartialObject*>(states.pArray.get())[i].hdr.achName;
            // A state that cannot be read is passed over like one without the bit, so one bad
            // entry does not end the search.
            if (!state || !readCachedObject(state.get(), vyxDmObjTypeStateCfg, name, lib) ||
                !(wordAt(state.get(), kRvStateFlags) & 0x2))
                continue;
            vyxdmobj_DocProfileSetAttrValue(fieldText(state.get(), kRvStateValue, kRvNameSize).c_str(),
                                            stateAttribute.c_str(), profile);
            break;
        }
    }
    // Reached whether or not the list could be read, which is why the list starts zeroed.
    vyxdmobj_PartialObjectListFree(&states);
}

// The revise options word from the compound mode (action options 3).
DWORD reviseOptionsWord(const DmCmd* cmd, LONG libType)
{
    // Mode bits 0x1, 0x2 and 0x4 become option bits 0x4, 0x8 and 0x20, so the mode cannot simply
    // be shifted into place.
    const DWORD mode = actionOptions3(cmd) & 0x7;
    // The three target bits are cleared first so that values from an earlier use do not survive,
    // while other bits are kept. A word of 0x29 with mode 1 becomes 0x01 and then 0x05.
    DWORD options = wordAt(cmd, kRvOptions) & ~(0x4u | 0x8u | 0x20u);
    if (mode & 0x1)
        options |= 0x4;
    if (mode & 0x2)
        options |= 0x8;
    if (mode & 0x4)
        options |= 0x20;
    // These two library types get 0x8 whatever the mode says, so the example above ends as 0x0D
    // for them.
    if (libType == vyxLibTypeVelcorDoc || libType == vyxLibTypeHoldfastMgr)
        options |= 0x8;
    return options;
}

} // namespace

// Entry point of the command. A command that is not interactive returns S_OK with the document
// untouched; an interactive one is passed on, and its result is handed back unchanged.
HRESULT vyxrevisecmd_cmdRevise(utlVyxList* refresh, DocId* docId, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxrevisecmd_cmdRevise");
    if (!lib || !docId || !cmd) {
        plat::tracef(trace(), plat::kTraceError, "'pVyxLib' or 'pDocId' = NULL.");
        return E_FAIL;
    }
    HRESULT result = S_OK;
    if (isInteractive(cmd))
        result = vyxrevisecmd_cmdProcessVyxRevise(refresh, docId, cmd, parent, lib);
    // Closes the status window for all outcomes past the null check, including the early returns
    // of vyxrevisecmd_cmdDocumentRevise that leave it open.
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
    plat::tracef(trace(), plat::kTraceData, "Return: %d", static_cast<int>(result));
    return result;
}

// Prepares the profile that the revision will carry, then calls vyxrevisecmd_cmdDocumentRevise.
// The profile is a temporary one placed in the command for the length of the call; the caller's
// own profile is put back at the end, so the caller does not see the edited properties there.
HRESULT vyxrevisecmd_cmdProcessVyxRevise(utlVyxList* refresh, DocId* docId, DmCmd* cmd, HWND parent,
                                         ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxrevisecmd_cmdProcessVyxRevise");
    if (!lib || !docId || !cmd)
        return E_FAIL;
    const HWND window = ownerOr(parent);
    DmObj* profile = nullptr;
    if (vyxdmobj_ObjectAllocInitialize(&profile, libraryType(lib), vyxDmObjTypeDocProfile, nullptr) != S_OK)
        return E_OUTOFMEMORY;
    // From here to the restore at the end there must be no early return, or the command would keep
    // a pointer to the temporary profile. Failures therefore travel through the result variable.
    const plat::Slot<DmObj> callers = cmd->pProfile;
    cmd->pProfile = plat::Slot<DmObj>::adopt(profile);
    std::memcpy(textAt(cmd, kCmdDocArea), docId, sizeof *docId);

    HRESULT result = vyxutilcmd_getDocumentData(docId, nullptr, nullptr, profile, nullptr, window, lib);
    if (result == S_OK) {
        vyxdmobj_DocProfileSetApplyFlag(profile, 0, 0);
        // Validating here spares the user from filling in the form for a document that cannot be
        // revised. The check is repeated in vyxrevisecmd_cmdDocumentRevise, which can also be
        // called by itself.
        if (cmdFlags(cmd) & flag::kValidate) {
            result = vyxvalidatecmd_wipcmdValidate(docId, kRvRevise, (cmdFlags(cmd) & flag::kSilent) ? 0 : 1, window,
                                                   lib);
            if (result != S_OK)
                traceNotSuccessful("vyxvalidatecmd_wipcmdValidate");
        }
    }
    if (result == S_OK) {
        // The two ways exclude each other: with the form, the user's entries stand and the
        // starting state is not forced on them.
        if (profileFormAsked(cmd)) {
            result = vyxclientdlg_cmdProcess(docId, profile, kRvRevise, cmd,
                                             fieldText(cmd, kCmdActionName, kRvNameSize).c_str(), lib, window);
            if (result != S_OK)
                traceNotSuccessful("vyxclientdlg_cmdProcess");
        } else {
            reviseSetStartingState(profile, *docId, lib);
        }
    }
    if (result == S_OK) {
        vyxdmobj_DocProfileSetApplyFlag(profile, 0, 0);
        result = vyxrevisecmd_cmdDocumentRevise(refresh, docId, cmd, window, lib);
        if (result != S_OK)
            traceNotSuccessful("vyxrevisecmd_cmdDocumentRevise");
    }
    // The slot must let go of the temporary profile before the caller's is put back and the
    // temporary one freed; otherwise the same object would have two owners.
    cmd->pProfile.release();
    cmd->pProfile = callers;
    vyxdmobj_ObjectAllocFree(&profile);
    return result;
}

// Carries out the revision with whatever profile the command holds, which may be none. On success
// docId is overwritten with the new revision; on failure it still names the old one. Once the
// library has made the revision, the outcome of follow-ups, refresh and launched command no longer
// changes the S_OK returned.
HRESULT vyxrevisecmd_cmdDocumentRevise(utlVyxList* refresh, DocId* docId, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxrevisecmd_cmdDocumentRevise");
    if (!lib || !docId || !cmd)
        return E_FAIL;
    const HWND window = ownerOr(parent);
    const LONG type = libraryType(lib);
    DmObj* profile = cmd->pProfile.get();
    LONG opened = 0;

    // 1. A document marked checked out is asked again; one still checked out
    // cannot be revised.
    if (docId->dwRowFlags & 0x1) {
        vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusSetText, 0, kRvStatusCheckedOut);
        if (const HRESULT hr = vyxutilcmd_getCheckoutStatusData(nullptr, nullptr, docId, nullptr, 11, lib, 1, window);
            hr != S_OK) {
            traceNotSuccessful("vyxutilcmd_getCheckoutStatusData");
            return hr;
        }
        // The row flag may be out of date, so the decision rests on its value after the library
        // has been asked.
        if (docId->dwRowFlags & 0x1)
            return E_FAIL;
    }
    // 2. Validation.
    if (cmdFlags(cmd) & flag::kValidate) {
        if (const HRESULT hr =
                vyxvalidatecmd_wipcmdValidate(docId, kRvRevise, (cmdFlags(cmd) & flag::kSilent) ? 0 : 1, window, lib);
            hr != S_OK) {
            traceNotSuccessful("vyxvalidatecmd_wipcmdValidate");
            return hr;
        }
    }

    // 3. Class and state.
    std::memcpy(textAt(cmd, kCmdDocArea), docId, sizeof *docId);
    vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusSetText, 0, kRvStatusRevise);
    char classBuffer[257] = {};
    // The class in the profile goes first because the form may have changed it; the document's own
    // class is the fallback.
    if (profile)
        vyxutilcmd_readClassAndStateFromProfile(classBuffer, nullptr, profile, lib);
    std::string className = classBuffer[0] ? classBuffer : docId->achDisplay2;
    ObjectRecord cls(type, vyxDmObjTypeClassCfg);
    // An unreadable class is not an error. It skips the numbers and the class folder, and the
    // lifecycle message is then the one shown.
    const bool classRead = cls && readCachedObject(cls.get(), vyxDmObjTypeClassCfg, className, lib);
    const std::string local = fieldText(cmd, kDmCmdLocalFile, kPathSize);
    const bool hasContent = !(docId->dwRowFlags & 0x2);

    // 4. The document number.
    bool numberNamesFile = false;
    if (classRead && (actionOptions2(cmd) & 0x40) && (reinterpret_cast<const BYTE*>(cls.get())[kRvClassNumbering] & 0x4) &&
        !fieldText(cls.get(), kRvClassNumberCfg, kRvNameSize).empty()) {
        bool nothing = false;
        const HRESULT hr = drawDocumentNumber(cmd, profile, cls.get(), local.empty() ? docId->achFileName : local,
                                              &nothing, window, lib);
        if (hr != S_OK) {
            traceNotSuccessful("vyxlbcmd_cmdProcessDocumentCmd");
            return hr;
        }
        // A number that also supplied the file name makes the question in step 6 needless.
        numberNamesFile = wordAt(cmd, kCmdNewFileNameSet) == 1;
    }
    // 5. The revision number; a number the user does not take is not written.
    setWordAt(cmd, kCmdActionOptions2, actionOptions2(cmd) & ~0x40u);
    if (classRead) {
        // A revision scheme counts as present when its low four bits are not zero, and the action
        // must ask for it as well. Bits 0x10 and 0x20 are still intact, since just 0x40 was
        // cleared above.
        const bool first = (actionOptions2(cmd) & 0x10) && (wordAt(cls.get(), kRvClassRevScheme1) & 0xF);
        const bool second = (actionOptions2(cmd) & 0x20) && (wordAt(cls.get(), kRvClassRevScheme2) & 0xF);
        if (first || second) {
            bool declined = false;
            // Neither the result nor the declined mark is looked at, so the revision goes on
            // without a new number.
            drawRevisionNumber(profile, cls.get(), docId, first, second, &declined, window, lib);
        }
    }
    // 6. A new file name.
    if (!numberNamesFile && hasContent && (actionOptions(cmd) & action::kAskNewFileName)) {
        const std::string current =
            local.empty() ? std::string(docId->achFileName) : std::filesystem::path(local).filename().string();
        char answer[kPathSize] = {};
        // Cancelling or leaving the answer empty keeps the present name and does not stop the
        // revision.
        if (vyxutilcmd_cmdGetNewFileName(answer, current.c_str(), window) == S_OK && answer[0]) {
            // The name is checked before it enters the command, so a refused one ends here with
            // nothing sent for the revision.
            if (!isSafeFileName(answer)) {
                vyxclientdlg_FillOutAndDisplayError(plat::hresult(0x80044A2C), 0, lib, window, answer, nullptr,
                                                    nullptr, nullptr, nullptr);
                return plat::hresult(0x80044A2C);
            }
            setFieldText(cmd, kCmdNewFileName, kCmdNewFileNameSize, answer);
            setWordAt(cmd, kCmdNewFileNameSet, 1);
        }
    }

    // 7. The command's revise fields.
    setWordAt(cmd, kDmCmdCpDocCmdId, kRvRevise);
    const bool noLifecycle = classRead && (wordAt(cls.get(), kRvClassMode) & 0x7) == 0;
    const bool classFolder = classRead && !fieldText(cls.get(), kRvClassDefaultFolder, kRvNameSize).empty();
    setWordAt(cmd, kCmdNoLifecycle, noLifecycle ? 1 : 0);
    setWordAt(cmd, kCmdClassFolder, classFolder ? 1 : 0);
    // reviseOptionsWord starts from the word already in the command, so bits it does not manage
    // pass through to the library.
    setWordAt(cmd, kRvOptions, reviseOptionsWord(cmd, type));
    vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusSetText, 0, kRvStatusRevise);
    vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusAddLine, 0,
                                     noLifecycle ? kRvStatusNoLifecycle : kRvStatusLifecycle);
    if (classFolder)
        vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusAddLine, 0, kRvStatusFolder);

    // 8. The revision.
    const HRESULT sent = vyxlbcmd_cmdProcessDocumentCmd(nullptr, cmd, nullptr, 1, window, lib);
    // The error code left in the command outranks the returned value. If the call returns S_OK but
    // the command holds a failure, the failure is the result.
    HRESULT result = static_cast<HRESULT>(wordAt(cmd, kCmdErrorCode));
    if (result == S_OK)
        result = sent;
    if (result != S_OK) {
        traceNotSuccessful("vyxlbcmd_cmdProcessDocumentCmd");
        vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusClose, 0, 0);
        return result;
    }

    // 9. The new revision, the follow-ups and the local file.
    auto* revised = reinterpret_cast<DocId*>(textAt(cmd, kCmdDocArea));
    // Row flag 0x2 marks a document without content. It is set or cleared explicitly, because the
    // steps below decide by it.
    if (wordAt(cmd, kRvOptions) & 0x1)
        revised->dwRowFlags |= 0x2;
    else
        revised->dwRowFlags &= ~0x2u;
    std::memcpy(docId, revised, sizeof *docId);
    // A separate copy, since the command and its document area are handed to the follow-ups while
    // the later steps still need this identity.
    const DocId created = *revised;
    const bool revisionHasContent = !(created.dwRowFlags & 0x2);
    runFollowUps(kAddFollowUps.data(), kAddFollowUps.size(), created, cmd, revisionHasContent, window, lib);
    // A revision without content leaves the local file in place.
    if (revisionHasContent)
        removeLocalCopy(local.c_str(), cmd);

    // 10. Refresh, confirmation and launch option.
    addToRefresh(refresh, created, cmd->pCpDoc.get());
    if (actionOptions2(cmd) & 0x1)
        vyxutilcmd_cmdDisplayDmCmdConfirmation(&created, kRvRevise, window);
    // Bit 0x8 lies outside the 0x7 mask of the compound mode, so both can be set in the same word.
    if (actionOptions3(cmd) & 0x8) {
        LONG next = 0;
        vyxutilcmd_cmdGetLaunchOption(&next, window);
        // Zero means that no further command was chosen.
        if (next != 0) {
            CommandRecord follow(type, next);
            if (follow) {
                // Copying the flags first lets those not named in the next call carry over from
                // the revise command.
                setWordAt(follow.get(), kCmdFlags, cmdFlags(cmd));
                setCmdFlags(follow.get(),
                            flag::kPerDocument | flag::kInteractive | flag::kFromMenu | flag::kValidate |
                                flag::kStatusWindow | flag::kShowErrors,
                            flag::kWholeList | flag::kLibraryOption1 | flag::kLibraryOption2 | flag::kLibraryOption3);
                utlVyxList one{};
                vyxdmobj_DocIdListAddObject(&one, &created);
                vyxutilcmd_dmcmdSetVyxCommandData(follow.get(), &one, lib);
                // The one-element list is both the data of the new command and its refresh list,
                // so it is freed after the command has ended.
                vyxmaincmd_cmdProcess(&one, follow.get(), nullptr, window, lib);
                vyxdmobj_DocIdListFree(&one);
            }
        }
    }
    vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusClose, 0, 0);
    return S_OK;
}
