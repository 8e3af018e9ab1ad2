// client/commands/macrocmd.cpp — application-integration operations: the one
// entry through which add-ins, bridges and the mail-attachment handler hand
// an operation record to the client; the map from operation codes to command
// ids; and the document operations on the add-ins' road (add, return, fetch,
// document selection, add option).

#include "client/commands/macrocmd.h"

#include "client/commands/dropcmd.h"

#include "core/objects/files/tracking.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/util/file.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/sysutil.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"

#include <array>

using namespace clcmd;
using namespace clcmd::appint;

namespace {

constexpr DWORD kIntegShowProfileForm = 0x100;        // bit 0 of byte +1265
constexpr std::size_t kActionOptionWord = 2252;  // the action's third option word in the command
constexpr DWORD kActionOfferCheckinOptions = 0x400;
constexpr std::size_t kDocAreaTemplateName = 4480;
// These values are the operation a tracking record holds for a local file, as entryFromTracking
// returns it. They match command ids: a file fetched with operation 8 or 9 maps to command 11 or
// 12.
constexpr LONG kTrackedView = 42;
constexpr LONG kTrackedCheckout = 11;
constexpr LONG kTrackedCheckoutOpen = 12;
constexpr UINT kCheckinCaption = 2050;
constexpr UINT kCheckoutEndedText = 8137;
constexpr LONG kCompoundModeAll = 7;
// Byte offsets into the client configuration. Each block is kFolderSettingsSize long, so the view
// block takes bytes 1360 to 1619 and the check-out block 1880 to 2139; fetchEach copies one of
// them into the command.
constexpr std::size_t kClientViewFolders = 1360;       // client configuration: view folder settings
constexpr std::size_t kClientCheckoutFolders = 1880;   // check-out folder settings
constexpr std::size_t kClientValidateWord = 6036;
constexpr std::size_t kIntegLibraryOptionWord = 500;
constexpr std::size_t kFolderSettingsSize = 260;
// Bit in the first word of the copied folder settings. fetchEach clears it when the caller names a
// target folder.
constexpr DWORD kAskForFolder = 0x1;

// The operation code's command id; 0 for codes without one.
constexpr std::array<std::pair<LONG, LONG>, 41> kOpCommands{{
    {1, 4},   {2, 6},   {3, 7},   {4, 8},   {6, 9},   {7, 10},  {8, 11},  {9, 12},  {10, 13}, {11, 14}, {12, 16},
    {13, 18}, {14, 19}, {15, 20}, {22, 51}, {24, 23}, {25, 24}, {26, 25}, {28, 26}, {29, 27}, {30, 28}, {32, 30},
    {33, 54}, {34, 31}, {35, 35}, {36, 36}, {37, 37}, {39, 38}, {40, 39}, {46, 40}, {48, 41}, {49, 44}, {50, 45},
    {51, 46}, {52, 47}, {53, 48}, {54, 49}, {55, 42}, {57, 43}, {61, 60}, {62, 50},
}};
// This pair stands outside kOpCommands, so vyxmacrocmd_opIdToCmdId tests for it after the table
// has been searched without a match.
constexpr LONG kViewSecondVariant = 64;
constexpr LONG kViewSecondVariantCmd = 233;

// How the dispatcher branches on an operation code.
enum class Branch { kRefused, kAdd, kReturn, kFetch, kRunCommand, kRunGiven, kChooser, kAddOption, kSelect,
                    kCompound, kProfiles, kGetTracking, kSelectLibrary, kPointerFile, kMultiFile, kSetTracking,
                    kPlugin };

// Each code listed under kRunCommand needs a row in kOpCommands, because the dispatcher passes the
// mapped id straight to opRunCommand and an unmapped code would give 0, the value the chooser
// branch passes. Code 13, for instance, comes out as command 18. A new code therefore needs a case
// here and, if it runs a command directly, a row there.
Branch branchOf(LONG opId) noexcept
{
    switch (opId) {
    case 1: case 2: return Branch::kAdd;
    case 4: case 7: case 56: case 62: return Branch::kReturn;
    case 8: case 9: case 10: case 11: case 55: case 64: return Branch::kFetch;
    case 5: case 18: case 31: case 38: case 41: case 44: case 47: return Branch::kChooser;
    case 21: return Branch::kRunGiven;
    case 16: return Branch::kAddOption;
    case 42: return Branch::kSelect;
    case 12: return Branch::kCompound;
    case 19: return Branch::kProfiles;
    case 20: return Branch::kGetTracking;
    case 23: return Branch::kSelectLibrary;
    case 26: return Branch::kPointerFile;
    case 43: return Branch::kMultiFile;
    case 45: return Branch::kSetTracking;
    case 63: return Branch::kPlugin;
    case 3: case 6: case 13: case 14: case 15: case 22: case 24: case 25: case 28: case 29: case 30: case 32:
    case 33: case 34: case 35: case 36: case 37: case 39: case 40: case 46: case 48: case 49: case 50: case 51:
    case 52: case 53: case 54: case 57: case 61:
        return Branch::kRunCommand;
    default: return Branch::kRefused;   // 17, 27, 58 to 60 and every code outside 1 to 64
    }
}

// A counter rather than a flag, so that an operation started inside another on the same thread
// does not end the outer one's replacement. Each thread has its own count, and
// messageFilterReplaced reports on the calling thread alone.
thread_local int tFilterDepth = 0;

// The thread's message filter stays replaced while an operation runs.
class FilterScope {
public:
    // The choice is kept in replace_ so that the destructor takes back exactly what was counted
    // here; a scope built with false leaves the depth alone both times.
    explicit FilterScope(bool replace) : replace_(replace)
    {
        if (replace_)
            ++tFilterDepth;
    }
    ~FilterScope()
    {
        if (replace_)
            --tFilterDepth;
    }
    // A copy would lower the depth a second time when it is destroyed.
    FilterScope(const FilterScope&) = delete;
    FilterScope& operator=(const FilterScope&) = delete;

private:
    bool replace_;
};

// The status window's Cancel option for a loop over several entries,
// cleared on every way out.
class CancelOption {
public:
    // The address of cancelled_ is handed to the status window, so the object has to stay in place
    // until the destructor withdraws it. That is also why copying is deleted.
    explicit CancelOption(bool offer)
    {
        if (offer)
            vyxdmmsg_dialogsStatusMsgSetCancelOption(&cancelled_, 1);
    }
    // Withdraws the pointer before the member it points to goes away, then closes the status
    // window. Both happen even when no Cancel was offered, so a loop over one entry closes its
    // status window here too.
    ~CancelOption()
    {
        vyxdmmsg_dialogsStatusMsgSetCancelOption(nullptr, 0);
        vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
    }
    CancelOption(const CancelOption&) = delete;
    CancelOption& operator=(const CancelOption&) = delete;
    bool cancelled() const noexcept { return cancelled_ == 1; }

private:
    SHORT cancelled_ = 0;
};


// ---- Add ----------------------------------------------------------------------------------

// A document added from the word processor, the spreadsheet or the
// presentation program goes where the person is in the desktop's tree, as
// one added on the desktop does: into the folder selected there, when the
// desktop shows the library it was added to.
void fileWhereTheDesktopIs(const AppIntOperation* op, const std::string& libraryName, const DocId* added,
                           HWND window, ClientLib* lib)
{
    // The test is a range, 4 to 6, and relies on the three application types being consecutive.
    // Type 7, Outlook, falls outside it and its documents are not filed here.
    const LONG appType = opWord(op, kAppType);
    if (appType < kAppTypeWordProcessor || appType > kAppTypePresentation)
        return;
    // The record is zeroed before it is filled, so that the free below meets zeros and not random
    // bytes when the desktop gives no library.
    auto shown = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(shown.get()), 0, sizeof *shown);
    // The name is compared only after the desktop's library was read. Case does not count in
    // library names, here as in OperationLibrary::change.
    const bool same = vyxdsktpcmd_libraryGetClientLib(shown.get(), nullptr, nullptr) == S_OK &&
                      equalsIgnoringCase(fieldText(shown.get(), offsetof(ClientLib, session.hdr.achName), 65),
                                         libraryName);
    vyxdmobj_ClientLibFree(shown.get());
    // Filed, the document is in the list of the folder the desktop shows:
    // the desktop reads its list again, as after an add of its own (there
    // the filing comes before the add command's refresh; here the add's
    // refresh ran before, and the list stayed as it was).
    if (same && fileIntoSelectedFolder(nullptr, added, window, lib) == S_OK)
        vyxdsktpcmd_refreshDocList(nullptr, 1, nullptr);
}

// Runs the add command once for each entry that names a library and writes the new document id
// back into the entry. A library that cannot be read ends the operation at once, while a failed
// add lets the loop go on; the value returned is that of the last add run, or S_OK when there was
// none.
int opAddDocuments(AppIntOperation* op)
{
    const HWND window = operationParent(op);
    OperationLibrary library;
    HRESULT result = S_OK;
    for (DWORD i = 0; i < op->documents.dwNumInList; ++i) {
        AppIntDoc* entry = entryAt(op, i);
        const std::string libraryName = entryLibrary(entry);
        if (libraryName.empty())
            continue;
        if (const HRESULT hr = library.change(libraryName, false, window); hr != S_OK)
            return hr;
        ClientLib* lib = library.get();
        CommandRecord cmd(libraryType(lib), 4);
        if (!cmd)
            return E_OUTOFMEMORY;
        setIntegrationOptions(cmd.get(), false);
        setFieldText(cmd.get(), kDmCmdLocalFile, kPathSize, entryFile(entry));
        DWORD data = 0;
        if (DmObj* profile = entry->profile.get()) {
            // The command only borrows the entry's profile for the run. The release() after the
            // command takes it out of the slot again whatever the result, so the entry stays its
            // one owner when cmd goes out of scope.
            cmd.get()->pProfile = plat::Slot<DmObj>::adopt(profile);
            data |= 0x2;
        }
        if (wordAt(op, kOpFlags) & kOpAskCopy)
            data |= 0x8;
        setWordAt(cmd.get(), kCmdData1, data);
        // The bit is added to the word already there, which keeps the command's other action
        // flags.
        setWordAt(cmd.get(), kCmdActionFlags, wordAt(cmd.get(), kCmdActionFlags) | kIntegShowProfileForm);
        result = vyxmaincmd_cmdProcess(nullptr, cmd.get(), nullptr, window, lib);
        cmd.get()->pProfile.release();
        if (result == S_OK) {
            // The add leaves the new id in the command. It is copied into the caller's entry only
            // on success, so a failed add leaves the entry's id as it was.
            std::memcpy(entry->docId, textAt(cmd.get(), kDmCmdDocId), sizeof entry->docId);
            fileWhereTheDesktopIs(op, libraryName, reinterpret_cast<const DocId*>(textAt(cmd.get(), kDmCmdDocId)),
                                  window, lib);
        }
    }
    return result;
}

// ---- Add option ----------------------------------------------------------------------------

int opAddOption(AppIntOperation* op)
{
    const DWORD flags = wordAt(op, kOpFlags);
    // The question is asked only when kOpQuiet is set; without it the operation succeeds and
    // kAddOption keeps the caller's value. returnUntracked sets the bit first for this reason.
    if (!(flags & kOpQuiet))
        return S_OK;
    const std::string file = opText(op, kFileSpec, kPathSize);
    const LONG answer = vyxutilcmd_utlGetAddOption(opText(op, kTargetDir, kTargetDirSize).c_str(), file.c_str(),
                                                   opWord(op, kAddReason), (flags & kOpSelectOption4) ? 1 : 0,
                                                   operationParent(op));
    // The answer goes back through the record and not through the return value, which is S_OK in
    // either case.
    setWordAt(op, kAddOption, static_cast<DWORD>(answer));
    // Answer 2 deletes the local file here only if the caller also set kOpSelectWhenNone;
    // returnUntracked deletes it on answer 2 without looking at that bit.
    if (answer == 2 && (flags & kOpSelectWhenNone))
        vyxutil_fileDeleteFile(file.c_str());
    return S_OK;
}

// ---- Return -------------------------------------------------------------------------------

// The untracked file of a return: offered for adding.
int returnUntracked(AppIntOperation* op, AppIntDoc* entry, HWND window, bool* skip)
{
    *skip = true;
    // Only an entry without a library leads to questions; one that already names its library goes
    // straight to the add.
    if (entryLibrary(entry).empty()) {
        setWordAt(op, kOpFlags, wordAt(op, kOpFlags) | kOpQuiet);
        setFieldText(op, kFileSpec, kPathSize, entryFile(entry));
        opAddOption(op);
        // Answer 1 goes on to the choice of a library, 2 deletes the file, and any other value
        // leaves the file where it is. In the last two cases *skip stays true, so the caller keeps
        // its earlier result.
        const LONG answer = opWord(op, kAddOption);
        if (answer == 2)
            vyxutil_fileDeleteFile(entryFile(entry).c_str());
        if (answer != 1)
            return S_OK;
        char chosen[kLibraryNameSize] = {};
        if (vyxutilcmd_librarySelect(chosen, nullptr, 0, window) != S_OK || !chosen[0])
            return S_OK;
        // The chosen name has to be in the entry before the add, because opAddDocuments passes
        // over entries without a library.
        setFieldText(entry, kDocLibrary, kLibraryNameSize, chosen);
    }
    *skip = false;
    return opAddDocuments(op);
}

// Takes each entry from its local file to its document through the tracking record, reads the
// document's present state from the library, and then picks the way back: the end of a view, a
// profile update for operation 62, or a check-in. Documents a return command handled are collected
// in processed, and the desktop's list is refreshed once for all of them after the loop.
int opReturnDocuments(AppIntOperation* op)
{
    const HWND window = operationParent(op);
    const LONG opId = opWord(op, kOpId);
    const DWORD opFlags = wordAt(op, kOpFlags);
    CancelOption cancel(op->documents.dwNumInList > 1);
    OperationLibrary library;
    HRESULT result = S_OK;
    IdList processed;
    for (DWORD i = 0; i < op->documents.dwNumInList; ++i) {
        // Pumping messages lets a click on Cancel arrive before it is tested. A cancelled loop
        // still reaches the refresh below for the documents already done.
        vyxutil_utlPeekMessage();
        if (cancel.cancelled())
            break;
        AppIntDoc* entry = entryAt(op, i);
        // Zero stands both for an entry without a local file and for a file without a tracking
        // record.
        LONG tracked = 0;
        if (!entryFile(entry).empty())
            tracked = entryFromTracking(entry);
        // Asked only after entryFromTracking, which may just have filled in the id.
        const bool hasId = hasDocumentId(entryDocId(entry));
        if (entryFile(entry).empty() && !hasId)
            continue;
        if (!hasId) {
            // Operations 56 and 62 never offer an unknown file for adding; they pass over it.
            if (opId == 56 || opId == 62)
                continue;
            bool skip = false;
            const int added = returnUntracked(op, entry, window, &skip);
            if (!skip)
                result = added;
            continue;
        }
        // With an id but no library there is nowhere to return the document to, so the file's
        // tracking record is dropped and the entry counts as failed.
        if (entryLibrary(entry).empty()) {
            vyxtracking_objectDeleteByFileSpec(entryFile(entry).c_str());
            result = E_FAIL;
            continue;
        }
        // Unlike the add and the fetch, the return asks for a login here, since the document's
        // current state is read from the library next.
        if (library.change(entryLibrary(entry), true, window) != S_OK)
            continue;
        ClientLib* lib = library.get();
        ObjectRecord profile(libraryType(lib), vyxDmObjTypeDocProfile);
        CommandRecord cmd(libraryType(lib), 10);
        if (!profile || !cmd)
            return E_OUTOFMEMORY;
        bool dataRead = false;
        // This must come before copyActionConfiguration: it writes the document's current class
        // into the entry's id, and the next line picks the action configuration by that class.
        const HRESULT read = readCurrentData(entry, profile.get(), window, lib, &dataRead);
        copyActionConfiguration(cmd.get(), fieldText(entryDocId(entry), kDocClass, 65).c_str(), 10, lib);
        // Both kinds of check-out return alike, so 12 becomes 11 and the tests below need compare
        // with one value only.
        if (tracked == kTrackedCheckoutOpen)
            tracked = kTrackedCheckout;
        // A checked-out copy whose document cannot be read is left as it is:
        // without its state it would be taken for a view and deleted.
        if (tracked == kTrackedCheckout && read != S_OK) {
            // The library gave the document but its check-out is no longer
            // the person's: he is told so, the holder named, as the check-in
            // itself tells him, instead of a return that silently did nothing.
            vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
            // Checked out to nobody, the check-out ended with a check-in
            // made since: most often the person's own, which the library
            // finished after this computer had stopped waiting for its
            // answer. He is told so, and that his file is kept as it is.
            // The file is no longer recorded as a check-out of this
            // computer, as the library no longer holds one: he is told
            // once, and a later close or check-in of it meets a file that
            // is no library document's copy (as one copied from the
            // library), where each one told him again. The file stays.
            if (dataRead && !(entryDocId(entry)->dwRowFlags & kDocIdSettingCheckedOut)) {
                vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_ICONSTOP, kCheckinCaption,
                                           kCheckoutEndedText, entryFile(entry).c_str());
                vyxtracking_objectDeleteByFileSpec(entryFile(entry).c_str());
            } else if (dataRead)
                vyxutilcmd_getCheckoutStatusData(nullptr, nullptr, entryDocId(entry), profile.get(), 10, lib, 1,
                                                 window);
            result = read;
            continue;
        }
        setIntegrationOptions(cmd.get(), true);
        setFieldText(cmd.get(), kDmCmdLocalFile, kPathSize, entryFile(entry));
        std::memcpy(textAt(cmd.get(), kDmCmdDocId), entry->docId, sizeof entry->docId);
        // Read from the entry's id after readCurrentData has asked for the check-out state, so it
        // reflects the library and not just the local record.
        const bool checkedOut = (entryDocId(entry)->dwRowFlags & kDocIdSettingCheckedOut) != 0;
        DmObj* given = entry->profile.get();

        // A file tracked as anything but a check-out ends as a view: 42 goes this way, while 11
        // and 0 go on to the tests below.
        if (tracked != kTrackedCheckout && tracked != 0) {
            result = viewExit(entryDocId(entry), cmd.get(), window, lib);
        } else if (opId == 62) {
            if (!given)
                continue;   // the caller supplies the profile to write
            // The word at 500 is taken from the profile just read, so the value the caller's
            // record carried there is not the one written.
            setWordAt(given, 500, wordAt(profile.get(), 500));
            cmd.get()->pProfile = plat::Slot<DmObj>::adopt(given);
            // A checked-out document takes the update command, 50; one that is not takes the
            // properties command, 30. The caller's profile is borrowed for the run and released
            // afterwards.
            result = runReturnCommand(checkedOut ? 50 : 30, cmd.get(), entryDocId(entry), window, lib);
            cmd.get()->pProfile.release();
            if (result == S_OK)
                vyxdmobj_DocIdListAddObject(&processed.list, entryDocId(entry));
        } else if (checkedOut) {
            // Size and date come from the entry, where entryFromTracking put the recorded values
            // if the file is tracked. The profile supplied by the caller goes before the one read
            // from the library.
            const CheckedOutCopy copy{entryDocId(entry), entryFile(entry),
                                      static_cast<LONG>(wordAt(entry, kDocFileSize)),
                                      static_cast<LONG>(wordAt(entry, kDocFileDate)), given ? given : profile.get()};
            bool returned = false;
            result = returnCheckedOutCopy(cmd.get(), copy, (opFlags & kOpCheckinOptions) != 0, window, lib, &returned);
            if (returned)
                vyxdmobj_DocIdListAddObject(&processed.list, entryDocId(entry));
        } else {
            result = viewExit(entryDocId(entry), cmd.get(), window, lib);
        }
    }
    // Views that ended are not in this list, so a run made only of views causes no refresh here.
    // Display mode 3 covers the refresh alone; mode 4 is set right after it.
    if (processed.list.dwNumInList > 0) {
        vyxdmmsg_dialogsStatusMsgSetDisplayMode(3);
        vyxdsktpcmd_refreshDocList(&processed.list, 1, nullptr);
        vyxdmmsg_dialogsStatusMsgSetDisplayMode(4);
    }
    return result;
}

// ---- Fetch -------------------------------------------------------------------------------

int fetchEach(AppIntOperation* op)
{
    const HWND window = operationParent(op);
    const LONG opId = opWord(op, kOpId);
    const LONG mapped = opId == kViewSecondVariant ? kViewSecondVariantCmd : vyxmacrocmd_opIdToCmdId(opId);
    // At least 1 is passed on: a caller's 0 or negative number becomes 1, and 5 stays 5.
    const LONG count = std::max<LONG>(opWord(op, kMaxDocs), 1);
    const std::string target = opText(op, kTargetDir, kTargetDirSize);
    CancelOption cancel(op->documents.dwNumInList > 1);
    OperationLibrary library;
    // Stays E_FAIL when no entry names a library or the person cancels before the first one.
    HRESULT result = E_FAIL;
    for (DWORD i = 0; i < op->documents.dwNumInList; ++i) {
        AppIntDoc* entry = entryAt(op, i);
        if (entryLibrary(entry).empty())
            continue;
        vyxutil_utlPeekMessage();
        if (cancel.cancelled())
            break;
        if (const HRESULT hr = library.change(entryLibrary(entry), false, window); hr != S_OK)
            return hr;
        ClientLib* lib = library.get();
        ObjectRecord libraryCfg(libraryType(lib), vyxDmObjTypeLibCfg);
        ObjectRecord clientCfg(libraryType(lib), vyxDmObjTypeClientCfg);
        CommandRecord cmd(libraryType(lib), mapped);
        if (!libraryCfg || !clientCfg || !cmd)
            return E_OUTOFMEMORY;
        vyxdsktpcmd_clientLibraryGetLibAndClientCfg(libraryCfg.get(), clientCfg.get(), lib, nullptr);
        DmCmd* c = cmd.get();
        // Has to come before the flag assignments below. It turns kValidate on and the library
        // options off as a starting point, and the branches then set them from the client and
        // library configurations.
        setIntegrationOptions(c, true);
        setWordAt(c, kCmdData2, static_cast<DWORD>(-2));
        setWordAt(c, kCmdData3, static_cast<DWORD>(count));
        const DWORD validate = wordAt(clientCfg.get(), kClientValidateWord);
        const DWORD libOptions = wordAt(libraryCfg.get(), kIntegLibraryOptionWord);
        // Fills the command's options block with one of the two folder settings. The captured c
        // must already be set, and the target folder test further down changes the block after
        // this copy.
        const auto folders = [&](std::size_t from) {
            std::memcpy(textAt(c, kCmdOptionsBlock), textAt(clientCfg.get(), from), kFolderSettingsSize);
        };
        // Commands 11 and 12 run as one command with a switch. Operation 9 maps to 12, which runs
        // as command 11 with kCmdData1 = 1; operation 8 maps to 11 and runs with 0. Check-outs
        // read bit 0x2 of the validate word and library bits 0x4 and 0x8, where the view branch
        // reads 0x1, 0x1 and 0x2.
        if (mapped == 11 || mapped == 12) {
            setWordAt(c, kCmdData1, mapped == 12 ? 1 : 0);
            c->cmdId = 11;
            assignCmdFlag(c, flag::kValidate, (validate & 0x2) != 0);
            assignCmdFlag(c, flag::kLibraryOption1, (libOptions & 0x4) != 0);
            assignCmdFlag(c, flag::kLibraryOption2, (libOptions & 0x8) != 0);
            folders(kClientCheckoutFolders);
        } else if (mapped == 13 || mapped == 14) {
            // Operations 10 and 11 map to 13 and 14, and both run as command 13 with kCmdData1 0
            // or 1. No folder settings are copied, and the flags stay as setIntegrationOptions
            // left them.
            setWordAt(c, kCmdData1, mapped == 14 ? 1 : 0);
            c->cmdId = 13;
        } else {
            // Operation 55 arrives as command 42 and gets 1, operation 64 as 233 and gets 0. The
            // command keeps its mapped id here.
            setWordAt(c, kCmdData1, mapped == 42 ? 1 : 0);
            assignCmdFlag(c, flag::kValidate, (validate & 0x1) != 0);
            assignCmdFlag(c, flag::kLibraryOption1, (libOptions & 0x1) != 0);
            assignCmdFlag(c, flag::kLibraryOption2, (libOptions & 0x2) != 0);
            folders(kClientViewFolders);
        }
        if (!target.empty()) {
            setFieldText(c, kDmCmdWorkingFolder, kPathSize, target);
            setFieldText(c, kCmdDefaultFolder, kPathSize, target);
            // Done after the folder settings were copied, which would otherwise bring the bit
            // back. With it cleared, the folder named by the caller is used without the settings
            // asking for another.
            setWordAt(c, kCmdOptionsBlock, wordAt(c, kCmdOptionsBlock) & ~kAskForFolder);
        }
        IdList one(entryDocId(entry));
        result = vyxmaincmd_cmdProcess(&one.list, c, nullptr, window, lib);
        // The path is copied back before the markups are attached, because attachRecordedMarkups
        // looks them up by the entry's file.
        setFieldText(entry, kDocFileSpec, kPathSize, fieldText(c, kDmCmdLocalFile, kPathSize));
        if (mapped == 42 || mapped == kViewSecondVariantCmd)
            attachRecordedMarkups(entry);
    }
    return result;
}

int opFetchDocuments(AppIntOperation* op)
{
    // A pointer-file request leaves before any selection is made in this function.
    if (wordAt(op, kOpFlags) & kOpPointerFile)
        return opFetchAsPointerFile(op);
    bool done = false;
    const int selected = fetchSelection(op, &done);
    if (done)
        return selected;
    const LONG opId = opWord(op, kOpId);
    // Choosing a copy rewrites the operation code in the record itself, 8 to 10 or 9 to 11.
    // fetchEach reads the code again, so the change must be made before it is called. Leaving the
    // dialog any other way keeps the check-out.
    if ((opId == 8 || opId == 9) && (wordAt(op, kOpFlags) & kOpAskCopy)) {
        CheckoutOrCopyDialog dialog;
        if (dialog.doModal(operationParent(op)) == plat::IDOK && dialog.copy)
            setWordAt(op, kOpId, opId == 8 ? 10 : 11);
    }
    return fetchEach(op);
}

} // namespace

// ---- Shared steps ------------------------------------------------------------------------------

namespace clcmd {

bool hasDocumentId(const DocId* id) noexcept
{
    // A null id counts as no document. The cast is there because the list function takes a pointer
    // to non-const.
    return id && !vyxdmobj_DocIdIsEmpty(const_cast<DocId*>(id));
}

HWND operationParent(const AppIntOperation* op) noexcept
{
    return ownerOr(HWND{wordAt(op, kParent)});
}

bool messageFilterReplaced() noexcept
{
    return tFilterDepth > 0;
}

void attachRecordedMarkups(AppIntDoc* entry)
{
    // Emptied first, so calling this twice for one entry does not list its markups twice.
    vyxdmobj_AppIntDocListFree(&entry->children);
    const std::string parent = entryFile(entry);
    // A slot without a record is passed over and does not end the search, as later slots may still
    // be filled.
    for (LONG slot = 0; slot < kTrackingMarkupSlots; ++slot) {
        AppIntDoc markup{};
        char path[kPathSize] = {};
        DocId parentId{};
        if (vyxtracking_markupGetByParentFileSpecAndSlotNum(path, sizeof path, nullptr, 0, entryDocId(&markup),
                                                            &parentId, nullptr, 0, nullptr, nullptr,
                                                            parent.c_str(), slot) != S_OK)
            continue;
        setFieldText(&markup, kDocFileSpec, kPathSize, path);
        // Child entries carry the file name part as well.
        const std::string file(path);
        // When the path has no separator, find_last_of gives npos and adding 1 wraps to 0, so the
        // whole text is taken. "/tmp/a.mrk" gives "a.mrk", and "a.mrk" stays as it is.
        setFieldText(&markup, kDocFileName, kDocFileNameSize, file.substr(file.find_last_of("/\\") + 1));
        setFieldText(&markup, kDocLibrary, kLibraryNameSize, entryLibrary(entry));
        vyxdmobj_AppIntDocListAddDoc(&entry->children, &markup);
    }
}

HRESULT runReturnCommand(LONG cmdId, DmCmd* cmd, const DocId* docId, HWND window, ClientLib* lib)
{
    IdList one(docId);
    // The command is lent another id for the run and gets its own back whatever the result. A
    // record built for command 10 can so run as 50 and still be 10 afterwards. kCmdData1 is not
    // put back.
    const LONG kept = cmd->cmdId;
    cmd->cmdId = cmdId;
    setWordAt(cmd, kCmdData1, kCompoundModeAll);
    const HRESULT hr = runHandler(cmdId, {nullptr, &one.list, 0, cmd, nullptr, window, lib});
    cmd->cmdId = kept;
    return hr;
}

HRESULT returnCheckedOutCopy(DmCmd* cmd, const CheckedOutCopy& copy, bool offerOptions, HWND window, ClientLib* lib,
                             bool* returned)
{
    *returned = false;
    if (copy.profile)
        cmd->pProfile = plat::Slot<DmObj>::adopt(copy.profile);
    // Without the dialog the answer stays 1, which means a plain check-in.
    int answer = 1;
    const DWORD actionOptions = wordAt(cmd, kActionOptionWord);
    // The dialog needs both the caller's wish and the action's bit 10. Bits 11, 13, 14 and 12 then
    // go in, in that order: a word of 0x2C00 shows the dialog with 1, 1, 0, 0.
    if (offerOptions && (actionOptions & kActionOfferCheckinOptions))
        answer = vyxutilcmd_cmdDisplayCheckinOptions(copy.docId, copy.profile, nullptr, copy.file.c_str(), copy.size,
                                                     copy.date, (actionOptions >> 11) & 1, (actionOptions >> 13) & 1,
                                                     (actionOptions >> 14) & 1, (actionOptions >> 12) & 1, window);
    // Check-in, cancelled check-out and update, in that order. Any other answer gives 0: nothing
    // runs, *returned stays false and the result is S_OK.
    const LONG chosen = answer == 1 ? 10 : answer == 2 ? 8 : answer == 3 ? 50 : 0;
    HRESULT result = S_OK;
    if (chosen != 0) {
        // *returned tells that a command ran, not that it succeeded; the result carries the
        // success.
        result = runReturnCommand(chosen, cmd, copy.docId, window, lib);
        *returned = true;
    }
    // Gives the profile back to its owner before the command record can be destroyed with it.
    cmd->pProfile.release();
    return result;
}

void startEntry(AppIntDoc* entry)
{
    vyxutil_utlPeekMessage();
    vyxdmobj_AppIntDocListFree(&entry->children);
    if (!entryFile(entry).empty())
        entryFromTracking(entry);
}

LONG entryFromTracking(AppIntDoc* entry)
{
    char library[kLibraryNameSize] = {};
    LONG size = 0, date = 0, operation = 0;
    DocId id{};
    // The record is read into locals first, so an untracked file leaves the entry unchanged.
    if (vyxtracking_objectGetDataByFileSpec(nullptr, 0, &id, library, sizeof library, &size, &date, &operation,
                                            entryFile(entry).c_str()) != S_OK)
        return 0;
    std::memcpy(entry->docId, &id, sizeof id);
    setFieldText(entry, kDocLibrary, kLibraryNameSize, library);
    setWordAt(entry, kDocFileSize, static_cast<DWORD>(size));
    setWordAt(entry, kDocFileDate, static_cast<DWORD>(date));
    return operation;
}

OperationLibrary::OperationLibrary() : lib_(std::make_unique<ClientLib>())
{
    std::memset(static_cast<void*>(lib_.get()), 0, sizeof *lib_);
}

OperationLibrary::~OperationLibrary()
{
    release();
}

void OperationLibrary::release()
{
    // Only a record that was read is freed. It is zeroed in both cases so that the next read
    // starts from an empty one; name_ may stay old, because change looks at held_ first.
    if (held_)
        vyxdmobj_ClientLibFree(lib_.get());
    std::memset(static_cast<void*>(lib_.get()), 0, sizeof *lib_);
    held_ = false;
}

HRESULT OperationLibrary::change(const std::string& name, bool logIn, HWND window)
{
    // An empty name is read again each time, as the desktop's current library may have changed
    // since. Names differing only in case keep the record held: "Sales" followed by "SALES" reads
    // nothing.
    if (!held_ || name.empty() || !equalsIgnoringCase(name, name_)) {
        release();
        // On failure held_ stays false after the release, so the next call reads again even for
        // the same name.
        if (const HRESULT hr = vyxdsktpcmd_libraryGetClientLib(lib_.get(), name.empty() ? nullptr : name.c_str(),
                                                              nullptr);
            hr != S_OK)
            return hr;
        held_ = true;
        name_ = name;
    }
    // Also tested for a library already held, which may have been read earlier without a login.
    return logIn ? logInWhenNeeded(lib_.get(), window) : S_OK;
}

HRESULT logInWhenNeeded(ClientLib* lib, HWND window)
{
    if (isLoggedIn(lib))
        return S_OK;
    const HRESULT hr = loginBeforeCommand(window, lib);
    // Only a login made here is handed back to the desktop. The value returned is the login's,
    // whatever the hand-back gives.
    if (hr == S_OK)
        vyxdsktpcmd_librarySetClientLib(lib, 1, nullptr);
    return hr;
}

void setIntegrationOptions(DmCmd* cmd, bool perDocument)
{
    setCmdFlags(cmd,
                (perDocument ? flag::kPerDocument : 0) | flag::kInteractive | flag::kFromMenu | flag::kValidate |
                    flag::kStatusWindow | flag::kShowErrors,
                flag::kWholeList | flag::kLibraryOption1 | flag::kLibraryOption2 | flag::kLibraryOption3);
    setCmdFlags(cmd, flag::kRefresh, flag::kHandBackLibrary | flag::kAfterCommand);
    setWordAt(cmd, kCmdDocsPerBatch, 1);
}

HRESULT readCurrentData(AppIntDoc* entry, DmObj* profile, HWND window, ClientLib* lib, bool* dataRead)
{
    if (dataRead)
        *dataRead = false;
    ObjectRecord libraryCfg(libraryType(lib), vyxDmObjTypeLibCfg);
    ObjectRecord clientCfg(libraryType(lib), vyxDmObjTypeClientCfg);
    CommandRecord cmd(libraryType(lib), 216);
    // A missing profile is answered like a failed allocation, so callers must pass a record.
    if (!libraryCfg || !clientCfg || !cmd || !profile)
        return E_OUTOFMEMORY;
    vyxdsktpcmd_clientLibraryGetLibAndClientCfg(libraryCfg.get(), clientCfg.get(), lib, nullptr);
    // The command below fills this blank profile, which must therefore exist first. The slot
    // borrows it, and the caller keeps it after the release.
    vyxcache_clientCreateBlankDocProfile(profile, 0, lib);
    std::memcpy(textAt(cmd.get(), kDmCmdDocId), entry->docId, sizeof entry->docId);
    setFieldText(cmd.get(), kDmCmdLocalFile, kPathSize, entryFile(entry));
    cmd.get()->pProfile = plat::Slot<DmObj>::adopt(profile);
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentDataCmd(entryDocId(entry), cmd.get(), 1, 1, 0, 1, window, lib);
    cmd.get()->pProfile.release();
    if (hr != S_OK)
        return hr;
    // Set between the two library steps, so that a caller seeing a failure can tell whether the
    // data or the check-out state was at fault.
    if (dataRead)
        *dataRead = true;
    char className[65] = {}, stateName[65] = {};
    // A class or state that cannot be read is no failure; the entry keeps the names it had.
    if (vyxutilcmd_readClassAndStateFromProfile(className, stateName, profile, lib) == S_OK) {
        setFieldText(entry->docId, kDocClass, 65, className);
        setFieldText(entry->docId, kDocState, 65, stateName);
    }
    return vyxutilcmd_getCheckoutStatusData(nullptr, nullptr, entryDocId(entry), profile, 10, lib, 0, window);
}

int fetchSelection(AppIntOperation* op, bool* done)
{
    *done = false;
    int result = S_OK;
    const DWORD flags = wordAt(op, kOpFlags);
    // A list counts only if the caller also set kCallerDocumentsGiven. Without that bit the
    // entries are dropped and the person selects anew, provided kOpSelectWhenNone allows it.
    if (!(wordAt(op, kCallerFlags) & kCallerDocumentsGiven) || op->documents.dwNumInList == 0) {
        if (flags & kOpSelectWhenNone) {
            result = selectDocuments(op, true);
        } else {
            *done = true;
            return (flags & kOpQuiet) ? S_OK : E_FAIL;
        }
        // Nothing was chosen: S_OK after a cancel, E_FAIL when the selection failed.
        if (op->documents.dwNumInList == 0) {
            *done = true;
            return result;
        }
    }
    // Local files need no fetch, as their entries already carry the path. The result word is reset
    // to 0 and the operation ends here with success.
    if (opWord(op, kResult) == kSelectionLocalFiles) {
        setWordAt(op, kResult, 0);
        *done = true;
        return S_OK;
    }
    return result;
}

int selectDocuments(AppIntOperation* op, bool /*fromFetch*/)
{
    // The old list goes first, so a cancelled or failed selection leaves the operation without
    // documents.
    vyxdmobj_AppIntDocListFree(&op->documents);
    const std::string filter = opText(op, kFileSpec, kPathSize);
    const LONG maxDocs = opWord(op, kMaxDocs);
    const DWORD opFlags = wordAt(op, kOpFlags);
    // Bit 0x1 is set when more than one document may be chosen. Bit 0x4 depends on kOpQuiet as
    // well: flags 0x06 with a maximum of 5 give 0x7, while 0x04 alone with a maximum of 1 gives 0.
    LONG options = maxDocs > 1 ? 0x1 : 0;
    if (opFlags & kOpQuiet)
        options |= 0x2 | ((opFlags & kOpSelectOption4) ? 0x4 : 0);
    auto lib = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    IdList chosen;
    LONG status = 0;
    const HRESULT hr = vyxdsktpcmd_documentSelectDocuments(&chosen.list, lib.get(), maxDocs, nullptr,
                                                           filter.empty() ? nullptr : filter.c_str(), options,
                                                           &status, operationParent(op), nullptr);
    // Stored before any return, so the caller can tell a cancel from a choice although both end in
    // S_OK.
    setWordAt(op, kResult, static_cast<DWORD>(status));
    // Copied out before the library record is freed on the next line.
    const std::string libraryName = fieldText(&lib->session.hdr, offsetof(DmObjHeader, achName), kLibraryNameSize);
    vyxdmobj_ClientLibFree(lib.get());
    // Tested before hr and the list, since a cancel also leaves nothing chosen and would otherwise
    // count as a failure.
    if (status == kSelectionCancelled)
        return S_OK;
    if (hr != S_OK || chosen.list.dwNumInList == 0)
        return E_FAIL;
    vyxdmobj_AppIntDocListFromDocIdList(&op->documents, &chosen.list, maxDocs);
    for (DWORD i = 0; i < op->documents.dwNumInList; ++i) {
        AppIntDoc* entry = entryAt(op, i);
        // For local files the path is taken from the id's file name field; library documents get
        // the name of the library they were chosen in.
        if (status == kSelectionLocalFiles)
            setFieldText(entry, kDocFileSpec, kPathSize, fieldText(entry->docId, offsetof(DocId, achFileName), kPathSize));
        else
            setFieldText(entry, kDocLibrary, kLibraryNameSize, libraryName);
    }
    if (status != kSelectionLocalFiles)
        setFieldText(op, kLibraryName, kLibraryNameSize, libraryName);
    return S_OK;
}

} // namespace clcmd

// ---- Exports -------------------------------------------------------------------------------------

LONG vyxmacrocmd_opIdToCmdId(LONG opId)
{
    // Returns 0 for a code without a command, so callers must not take 0 for a command id.
    for (const auto& [op, cmd] : kOpCommands)
        if (op == opId)
            return cmd;
    return opId == kViewSecondVariant ? kViewSecondVariantCmd : 0;
}

int vyxmacrocmd_appIntOpProcess(AppIntOperation* op)
{
    if (!op)
        return E_FAIL;
    const plat::TraceScope scope(trace(), "vyxmacrocmd_appIntOpProcess");
    vyxutil_utlPeekMessage();
    // Only the answer 0 lets the operation go on; any other ends it before the record is changed.
    if (vyxmacrocmd_desktopIsRunning() != 0)
        return E_FAIL;
    // In place until the function returns, and so during every branch below, dialogs included.
    // Groupware callers, type 10, keep their own filter.
    const FilterScope filter(opWord(op, kAppType) != kAppTypeGroupware);
    // Filled in before the dispatch, because the operations take the owner of their dialogs from
    // this field through operationParent. If the desktop gives no window, the field stays 0.
    if (wordAt(op, kParent) == 0) {
        HWND desktop{};
        if (vyxdsktpcmd_getDesktopWindow(&desktop) == S_OK)
            setWordAt(op, kParent, desktop.id);
    }
    const LONG opId = opWord(op, kOpId);
    int result = E_FAIL;
    switch (branchOf(opId)) {
    case Branch::kRefused: result = E_FAIL; break;
    case Branch::kAdd: result = opAddDocuments(op); break;
    case Branch::kReturn: result = opReturnDocuments(op); break;
    case Branch::kFetch: result = opFetchDocuments(op); break;
    case Branch::kRunCommand: result = opRunCommand(op, nullptr, vyxmacrocmd_opIdToCmdId(opId)); break;
    case Branch::kRunGiven:
        // Operation 21 brings its own command: the id is the first word of the block, and the two
        // texts follow it in the same block.
        result = opRunCommand(op, reinterpret_cast<const BYTE*>(op) + kCommandBlock, opWord(op, kCommandBlock));
        break;
    // Passes command 0, which no row of kOpCommands uses, so it cannot be confused with a mapped
    // command.
    case Branch::kChooser: result = opRunCommand(op, nullptr, 0); break;
    case Branch::kAddOption: result = opAddOption(op); break;
    case Branch::kSelect: result = selectDocuments(op, false); break;
    case Branch::kCompound: result = opCompoundDocument(op); break;
    case Branch::kProfiles: result = opGetProfiles(op); break;
    case Branch::kGetTracking: result = opGetTrackingValue(op); break;
    case Branch::kSelectLibrary: result = opSelectLibrary(op); break;
    case Branch::kPointerFile: result = opOpenPointerFile(op); break;
    case Branch::kMultiFile: result = opMultiFileOpen(op); break;
    case Branch::kSetTracking: result = opSetTrackingValue(op); break;
    case Branch::kPlugin: result = opPlugin(op); break;
    }
    plat::tracef(trace(), plat::kTraceData, "Return: %d", result);
    return result;
}
