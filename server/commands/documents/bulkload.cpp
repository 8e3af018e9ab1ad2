// server/commands/documents/bulkload.cpp — the bulk load (63): one item of a
// client's load becomes a new document, a new version of the one document
// whose key properties it shares, or an update of that document's data, as
// the command's existing-document policy decides; afterwards the print and
// rendition requests and the add's lifecycle transition follow.

#include "server/commands/documents/renditions.h"

#include "server/commands/documents/cdlinks.h"
#include "server/commands/documents/checkin.h"
#include "server/commands/documents/docdata.h"
#include "server/commands/documents/numbering.h"

#include "core/objects/errors/dmerror.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/queries/query.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/records.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/util/file.h"
#include "core/util/filedir.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "core/util/textutil.h"
#include "platform/servercall.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "server/commands/utilities/cduts.h"
#include "server/commands/utilities/cfuts/vyxcfuts.h"
#include "server/drivers/librarylog.h"

#include <chrono>
#include <cstring>
#include <optional>
#include <string>

using namespace cdtws;
using cdlinks::kChildrenMask;

namespace {

// Also ends the load under policies 5 to 7, which would add in any case: the search runs for every
// policy above 0, and its failure is returned before the policy is applied.
constexpr HRESULT kNoCriteria = plat::hresult(0x80044803);
constexpr HRESULT kSearchFailed = plat::hresult(0x80044806);
constexpr HRESULT kNoMatch = plat::hresult(0x8004480B);
// Given when more documents match than the policy takes: one or more under policy 1, two or more
// under policies 3 and 4.
constexpr HRESULT kMatchRefused = plat::hresult(0x8004480C);
// A positive value, so SUCCEEDED holds for it: the new version is already checked in when its
// template fails. processLoad therefore still goes on to the requests, and the caller receives 1
// as the result.
constexpr HRESULT kTemplateUnread = 1;

// The argument area of command 63.
constexpr std::size_t kBulkArgOptions = kDmCmdArguments;
// The value 2 skips the load and runs just the requests and the transition for the document id the
// command already carries; other values run the load.
constexpr std::size_t kBulkArgOperation = kDmCmdArguments + 4;
constexpr std::size_t kBulkArgMatchProperties = kDmCmdArguments + 16;   // 6 × char[40]
constexpr std::size_t kMatchPropertySize = 40;
constexpr int kMatchPropertyCount = 6;
constexpr std::size_t kBulkArgRenditionCfg = kDmCmdArguments + 252;     // char[65]
// The name fields lie back to back at 65 bytes each: 317 + 65 = 382, 382 + 65 = 447, 447 + 65 =
// 512. Changing the size of one moves all those behind it.
constexpr std::size_t kBulkArgPrintCfg = kDmCmdArguments + 317;         // char[65]
constexpr std::size_t kBulkArgTemplate = kDmCmdArguments + 382;         // char[65]
constexpr std::size_t kBulkArgNumberingCfg = kDmCmdArguments + 447;     // char[65]
constexpr std::size_t kBulkArgNumberProperty = kDmCmdArguments + 512;   // char[65]
constexpr LONG kOpSubmitOnly = 2;

// Load options.
constexpr DWORD kOptTransition = 1u << 0;
constexpr DWORD kOptRendition = 1u << 1;
constexpr DWORD kOptPrint = 1u << 2;
constexpr DWORD kOptNumber = 1u << 3;
// Has an effect only together with kOptNumber, because drawNumber is the one place that reads it.
constexpr DWORD kOptRenameToNumber = 1u << 4;
// The policy fills bits 5 to 7: options of 0x60 shifted right by 5 give policy 3.
constexpr unsigned kPolicyShift = 5;
constexpr DWORD kPolicyMask = 0x7;
// This bit and the next three apply to a new version alone. An add takes the profile, security and
// folder actions without asking, and an update takes whichever of them the command carries.
constexpr DWORD kOptVersionProfile = 1u << 8;
constexpr DWORD kOptVersionSecurity = 1u << 9;
constexpr DWORD kOptVersionFolderActions = 1u << 10;
constexpr DWORD kOptVersionRequests = 1u << 11;
// A result rather than a request: the actions write it back into the command's options. An add
// that succeeds sets it, a checked-in version clears it, and an update clears it whatever its
// outcome.
constexpr DWORD kOptAdded = 1u << 12;

// Shares the folder with the uploaded file and the checked-out copy, so it has to differ from both
// of their names.
constexpr const char* kSetAsideName = "BulkLoad.tmp";

// Request fields (the records cross processes as raw bytes).
constexpr DWORD kPrintStatusCleared = (1u << 10) | (1u << 12) | (1u << 13);
constexpr DWORD kPrintStatusSet = (1u << 9) | (1u << 11);
constexpr DWORD kRenditionStatusCleared = (1u << 1) | (1u << 3) | (1u << 4);
constexpr DWORD kRenditionStatusSet = (1u << 0) | (1u << 2);

DWORD optionsOf(DmCmd* cmd) { return field<DWORD>(cmd, kBulkArgOptions); }

// What an existing-document policy does with the number of matches found.
enum class BulkAction { Add, NewVersion, Update, RefuseMatches, RefuseNoMatch };

// Only an exact count of one leads to NewVersion or Update, which is what lets processLoad use the
// first match without looking further. Under policy 3, for example, 0 matches add, 1 match makes a
// version and 2 are refused; policy 4 differs in refusing 0 matches too.
BulkAction bulkLoadPolicyAction(DWORD policy, LONG matches)
{
    switch (policy) {
    case 1: return matches > 0 ? BulkAction::RefuseMatches : BulkAction::Add;
    case 3: return matches == 1 ? BulkAction::NewVersion : matches > 1 ? BulkAction::RefuseMatches : BulkAction::Add;
    case 4: return matches == 1 ? BulkAction::Update : matches > 1 ? BulkAction::RefuseMatches : BulkAction::RefuseNoMatch;
    default: return BulkAction::Add;   // 0, 2 and 5 to 7
    }
}

// A new request stored with configuration command 3 (new); failures are not
// reported.
void submitRequest(DmObj* request, IVyxDmsLibrary* driver)
{
    OwnedObject command(libraryType(driver), vyxDmObjTypeCfgCmd);
    if (!command.object)
        return;
    field<LONG>(command.object, kCfgCmdOperation) = vyxDmCfgCmdNew;
    vyxlbcmd_cmdProcessServiceCfgCmd(request, command.as<CfgCmd>(), driver);
}

// ---- the match search --------------------------------------------------------------------

struct Matches {
    // The destructor frees the id list on every return path of processLoad. The pointer from
    // first() is good only while this object lives and the list holds at least one id.
    LONG count = 0;
    utlVyxList ids{};
    ~Matches() { vyxdmobj_DocIdListFree(&ids); }
    DocId* first() { return static_cast<DocId*>(ids.pArray.get()); }
};

// The documents whose match properties equal the item's; 0x80044803 when no
// match property has a value, 0x80044806 when the search fails.
HRESULT searchMatches(Matches& out, DmCmd* cmd, DmObj* profile, const std::string& file, IVyxDmsLibrary* driver)
{
    // Written before the criteria are read, so that a match property naming the file name finds
    // the item's own value. The profile is the command's, so the value stays in it for the action
    // that follows.
    if (profile && !file.empty())
        vyxdmobj_DocProfileSetAttrValue(fileNamePart(file.c_str()).c_str(),
                                        libraryType(driver) == vyxLibTypeBrixomDS ? "brxVerFileName" : "FileName",
                                        profile);
    Criteria criteria;
    for (int i = 0; i < kMatchPropertyCount; ++i) {
        // One byte longer than the field and zeroed, so a name that fills all 40 characters still
        // ends in a null.
        char name[kMatchPropertySize + 1] = {};
        std::memcpy(name, &field<char>(cmd, kBulkArgMatchProperties + i * kMatchPropertySize), kMatchPropertySize);
        // The first empty slot ends the list, and names in later slots are not looked at.
        if (!name[0])
            break;
        vyxutil_utlTrimSpace(name);
        char value[257] = {};
        if (profile)
            vyxdmobj_DocProfileGetAttrValue(value, sizeof value, name, profile);
        vyxutil_utlTrimSpace(value);
        // A property without a value is left out instead of being searched for as empty, so the
        // search runs on the remaining ones. With two names of which one has a value, there is one
        // criterion. Without a profile no value can be found, and the result is kNoCriteria.
        if (name[0] && value[0])
            criteria.emplace_back(name, value);
    }
    if (criteria.empty())
        return kNoCriteria;
    const HRESULT hr = countDocuments(&out.count, &out.ids, criteria, librarySettings(driver), driver);
    return FAILED(hr) ? kSearchFailed : S_OK;
}

// ---- numbering ---------------------------------------------------------------------------

// One number of the numbering configuration into the profile; *drawn is
// false when the configuration gave none.
HRESULT drawNumber(DmCmd* cmd, OwnedCmd& work, DmObj* profile, bool* drawn, IVyxDmsLibrary* driver)
{
    *drawn = false;
    OwnedObject numbering(libraryType(driver), vyxDmObjTypeDocNumberCfg);
    if (!numbering.object)
        return E_OUTOFMEMORY;
    vyxutil_utlSafeStrcpy(numbering.object->hdr.achName, sizeof numbering.object->hdr.achName,
                          text(&field<char>(cmd, kBulkArgNumberingCfg), kNameSize).c_str());
    vyxcduts_cfgRead(numbering.object, driver, 1);
    // Cut to its low 32 bits, so it wraps after about 49.7 days. The same value has to go to both
    // the lock and the unlock below, which is why it is kept.
    const auto owner = static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());   // the tick count of the load
    VyxErrorBlock* error = errorBlockOf(cmd);
    auto* cfg = reinterpret_cast<DocNumberCfg*>(numbering.object);
    // The fifth argument is 1 to lock and 0 to unlock. After a successful lock nothing may return
    // before the unlock, so the result of the draw is held in hr and judged only afterwards.
    HRESULT hr = vyxcdtws_docnumberLockObject(error, cfg, owner, kNumberingAttempts, 1, driver);
    if (FAILED(hr))
        return hr;
    utlVyxList numbers{};
    hr = vyxcdtws_docnumberGetNumber(error, &numbers, 1, cfg, driver);
    // The unlock's own error block: a failed draw keeps its error.
    VyxErrorBlock unlockError{};
    vyxcdtws_docnumberLockObject(&unlockError, cfg, owner, kNumberingAttempts, 0, driver);
    std::string number;
    // The drawn number arrives in the file name field of a document id. It is copied into a string
    // here because the list is freed before the number is used.
    if (SUCCEEDED(hr) && numbers.dwNumInList > 0) {
        const DocId* first = static_cast<const DocId*>(numbers.pArray.get());
        number = text(first->achFileName, sizeof first->achFileName);
    }
    vyxdmobj_DocIdListFree(&numbers);
    if (FAILED(hr) || number.empty())
        return hr;
    *drawn = true;
    // Without a profile the number has no property to go to and can serve only for the file rename
    // below.
    if (profile)
        vyxdmobj_DocProfileSetAttrValue(number.c_str(),
                                        text(&field<char>(cmd, kBulkArgNumberProperty), kNameSize).c_str(), profile);
    if (optionsOf(cmd) & kOptRenameToNumber) {
        // The rename goes into the work command, since that is the record the add or the check-in
        // receives.
        field<LONG>(work.get(), kDmCmdRenameFile) = 1;
        vyxutil_utlSafeStrcpy(&field<char>(work.get(), kDmCmdNewFileBase), kPathSize, number.c_str());
    }
    return S_OK;
}

// ---- the actions -------------------------------------------------------------------------

HRESULT addItem(DmCmd* cmd, OwnedCmd& work, VARIANT* extra, IVyxDmsLibrary* driver)
{
    work->cmdId = kCmdAdd;
    vyxutil_utlSafeStrcpy(&field<char>(work.get(), kDmCmdTemplateName), kClassSize,
                          text(&field<char>(cmd, kBulkArgTemplate), kNameSize).c_str());
    vyxutil_utlSafeStrcpy(localFileOf(work.get()), kPathSize, localFileOf(cmd));
    // Lent, not handed over: the profile, security and folder actions remain the command's, and
    // processLoad empties these slots of the work command before it goes out of scope.
    work.lendProfile(cmd->pProfile);
    work.lendSecurity(cmd->pSecurity);
    work->pFolderActions = cmd->pFolderActions;
    // Only bit 0 of the index options passes to the add: 7 becomes 1, and 6 becomes 0.
    field<DWORD>(work.get(), kDmCmdIndexOptions) = field<DWORD>(cmd, kDmCmdIndexOptions) & 1u;
    const HRESULT hr = vyxcdtws_documentAdd(work.get(), 0, extra, driver);
    if (SUCCEEDED(hr)) {
        // The new document's id has to be back in the bulk command, because processLoad and the
        // requests take it from there.
        std::memcpy(&currentDocId(cmd), &currentDocId(work.get()), sizeof(DocId));
        field<DWORD>(cmd, kBulkArgOptions) |= kOptAdded;
    }
    return hr;
}

// Makes the version by checking the match out, discarding the copy that brings, and checking the
// uploaded file in over it. The match is taken by value because its row flags may change here.
// Check-out errors go straight into the command's error block, while check-in errors are copied
// from the work command.
HRESULT newVersion(DmCmd* cmd, OwnedCmd& work, DocId match, VARIANT* extra, IVyxDmsLibrary* driver)
{
    const DWORD options = optionsOf(cmd);
    const std::string file = localFileOf(cmd);
    // Without a file the check-out goes to a working folder of its own.
    std::optional<WorkingFolder> scratch;
    if (file.empty())
        scratch.emplace();
    const std::string folder =
        scratch ? std::string(scratch->path) : file.substr(0, file.size() - fileNamePart(file.c_str()).size());
    const std::string setAside = folder + kSetAsideName;

    // The match's children stay linked as they are.
    Links children(libraryType(driver));
    listChildLinks(children, match, LinkSelection{kChildrenMask, true, false, false}, extra, driver);
    for (DWORD i = 0; i < children.count(); ++i)
        children.at(i)->lOperation = kCpDocKeep;

    // The check-out writes into the same folder and may use the same file name, for instance when
    // a.pdf is loaded over a stored a.pdf. Under its set-aside name the upload is neither
    // overwritten by the copy nor deleted with it.
    if (!file.empty())
        vyxutil_fileRenameFile(setAside.c_str(), file.c_str());
    char checkedOut[kPathSize] = {};
    HRESULT hr = vyxcdtws_documentGetFromLibrary(errorBlockOf(cmd), checkedOut, folder.c_str(), &match, -1,
                                                 vyxDmDocCmdCheckout, driver);
    if (SUCCEEDED(hr)) {
        // The copy must go before the upload is renamed back, since it may occupy that very name.
        if (checkedOut[0])
            vyxutil_fileDeleteFile(checkedOut);
        if (!file.empty())
            vyxutil_fileRenameFile(file.c_str(), setAside.c_str());
        work->cmdId = kCmdCheckin;
        // Tells the check-in that the version comes without a file; it has to be set before the id
        // is copied into the work command.
        if (file.empty())
            match.dwRowFlags |= kDocIdNoContent;
        std::memcpy(&currentDocId(work.get()), &match, sizeof(DocId));
        vyxutil_utlSafeStrcpy(localFileOf(work.get()), kPathSize, file.c_str());
        if (options & kOptVersionProfile)
            work.lendProfile(cmd->pProfile);
        if (options & kOptVersionSecurity)
            work.lendSecurity(cmd->pSecurity);
        if (options & kOptVersionFolderActions)
            work->pFolderActions = cmd->pFolderActions;
        // The link tree belongs to children, and the slot only borrows it for the check-in.
        // Afterwards the work command's slot is emptied and the borrowed one released, so that
        // children alone frees the tree.
        auto lentChildren = plat::Slot<DmObj>::adopt(reinterpret_cast<DmObj*>(children.node()));
        work.lendCpDoc(lentChildren);
        hr = vyxcdtws_documentCheckin(work.get(), 0, extra, driver);
        work->pCpDoc = {};
        lentChildren.release();
        std::memcpy(cmd->errorDesc, work->errorDesc, sizeof cmd->errorDesc);
        if (SUCCEEDED(hr)) {
            std::memcpy(&currentDocId(cmd), &currentDocId(work.get()), sizeof(DocId));
            field<DWORD>(cmd, kBulkArgOptions) &= ~kOptAdded;
            const std::string templateName = text(&field<char>(cmd, kBulkArgTemplate), kNameSize);
            if (!templateName.empty() &&
                FAILED(applyDocumentTemplate(templateName.c_str(), &currentDocId(cmd), cmd->pProfile.get(), extra,
                                             driver)))
                hr = kTemplateUnread;
        }
    }
    // Runs after a failed check-out or check-in too, so a set-aside file does not stay behind. It
    // empties the whole folder, so the upload can't be read after this function.
    if (!file.empty())
        vyxutil_fileDeleteAllContainedFilesAndDirs(folder.c_str());
    return hr;
}

// Runs the document data command as a write on the match. Content is not touched: no file path is
// passed on.
HRESULT updateItem(DmCmd* cmd, OwnedCmd& work, const DocId& match, VARIANT* extra, IVyxDmsLibrary* driver)
{
    work->cmdId = kCmdDocumentData;
    field<LONG>(work.get(), kDmCmdArguments) = docdata::kDataWrite;
    DWORD flags = 0;
    // The flags name just the parts that came with the item, so a missing profile or security is
    // not written as an empty one.
    if (cmd->pProfile.get()) {
        work.lendProfile(cmd->pProfile);
        flags |= docdata::kDataProfile | docdata::kDataLatest;
    }
    if (cmd->pSecurity.get()) {
        work.lendSecurity(cmd->pSecurity);
        flags |= docdata::kDataSecurity;
    }
    field<DWORD>(work.get(), kDmCmdArguments + 4) = flags;
    std::memcpy(&currentDocId(work.get()), &match, sizeof(DocId));
    const HRESULT hr = vyxcdtws_documentData(work.get(), extra, driver);
    DocId* id = &currentDocId(work.get());
    // The folder actions are carried out here one by one, because they are not lent to the data
    // command as they are to an add or a check-in.
    if (utlVyxList* actions = cmd->pFolderActions.get()) {
        const DWORD count = vyxutil_utlVyxListHeldCount(actions, kFolderActionSize);
        for (DWORD i = 0; i < count; ++i)
            vyxcdtws_processFolderAction(
                static_cast<const FolderAction*>(vyxutil_utlVyxListItem(actions, i, kFolderActionSize)), id,
                cmd->pProfile.get(), driver);
    }
    std::memcpy(&currentDocId(cmd), id, sizeof(DocId));
    field<DWORD>(cmd, kBulkArgOptions) &= ~kOptAdded;
    return hr;
}

// Works in a fixed order: take the uploaded file, search for matches, settle the action, draw a
// number, run the action, then validate the id and submit the requests. Refusals come before the
// draw, so a refused item uses up no number.
HRESULT processLoad(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver)
{
    OwnedCmd work(libraryType(driver), 0);
    if (!work)
        return E_OUTOFMEMORY;
    // Kept because the command's local file is switched to the upload; the client's own path is
    // needed for the error text and is put back after a successful load.
    const std::string clientPath = localFileOf(cmd);
    if (!clientPath.empty() && FAILED(useUploadedFileOnly(cmd))) {
        vyxdmerror_formatArgs(errorBlockOf(cmd), kLocalFileMissing, clientPath.c_str());
        return kLocalFileMissing;
    }
    DmObj* profile = cmd->pProfile.get();
    if (profile)
        vyxdmobj_DocProfileSetApplyFlag(profile, 0, 1);

    BulkAction action = BulkAction::Add;
    Matches matches;
    const DWORD options = optionsOf(cmd);
    // True exactly when one of the policy bits 5 to 7 is set, as the lower five reach at most 31.
    // Policy 0 therefore adds without any search.
    if ((options & 0xFFu) > 31u) {
        const HRESULT found = searchMatches(matches, cmd, profile, localFileOf(cmd), driver);
        if (FAILED(found))
            return found;
        action = bulkLoadPolicyAction((options >> kPolicyShift) & kPolicyMask, matches.count);
        const HRESULT refusal = action == BulkAction::RefuseMatches   ? kMatchRefused
                                : action == BulkAction::RefuseNoMatch ? kNoMatch
                                                                      : S_OK;
        if (refusal != S_OK) {
            vyxdmerror_formatArgs(errorBlockOf(cmd), refusal);
            return refusal;
        }
        if (matches.count > 0 && action == BulkAction::Add && ((options >> kPolicyShift) & kPolicyMask) == 2)
            vyxdmerror_formatArgs(errorBlockOf(cmd), kMatchRefused);
    }

    // An update keeps the number it has. A new version gets one only if its profile is written,
    // since otherwise the number would not reach the document's properties. The draw comes before
    // the action because the add or check-in stores the profile it changes.
    if ((options & kOptNumber) &&
        (action == BulkAction::Add || (action == BulkAction::NewVersion && (options & kOptVersionProfile)))) {
        bool drawn = false;
        const HRESULT hr = drawNumber(cmd, work, profile, &drawn, driver);
        if (FAILED(hr) || !drawn)
            return hr;
    }

    HRESULT hr = S_OK;
    switch (action) {
    case BulkAction::NewVersion: hr = newVersion(cmd, work, *matches.first(), extra, driver); break;
    case BulkAction::Update: hr = updateItem(cmd, work, *matches.first(), extra, driver); break;
    default: {
        // The uploaded file belongs to the transfer's working folder and
        // nothing after the add reads it: handed to the store, it is moved
        // into the library as the add command's upload is, rather than
        // copied, synced and then deleted with the folder.
        const bool handOver = !clientPath.empty() && uploadIsSoleFile(cmd);
        // Has to live until addItem returns, hence the block around both. A null path means that
        // nothing is handed over, as when the item has no file or the upload is not the only one.
        plat::UploadHandOver handed(handOver ? localFileOf(cmd) : nullptr);
        hr = addItem(cmd, work, extra, driver);
        break;
    }
    }
    // A new version has put its check-in's error block in place already,
    // and a failed check-out's own stays.
    if (action != BulkAction::NewVersion)
        std::memcpy(cmd->errorDesc, work->errorDesc, sizeof cmd->errorDesc);
    if (SUCCEEDED(hr)) {
        DocId* id = &currentDocId(cmd);
        vyxcdtws_validateDocIdData(id, profile, 1, 1, 1, 1, 0, nullptr, driver);
        vyxutil_utlSafeStrcpy(localFileOf(cmd), kPathSize, clientPath.c_str());
        // An update never submits requests here, whatever the option bits say; a new version does
        // so only with its own bit, and an add always gets this far.
        if (action == BulkAction::Add || (action == BulkAction::NewVersion && (options & kOptVersionRequests)))
            vyxcdtws_documentBulkLoadSubmitRequests(id, cmd, extra, driver);
    }
    // Nothing lent may remain in the work command when it is destroyed. The earlier returns need
    // no such step, as the lending starts only inside the actions.
    work->pProfile = {};
    work->pSecurity = {};
    work->pFolderActions = {};
    return hr;
}

}  // namespace

HRESULT vyxcdtws_documentBulkLoad(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_documentBulkLoad", cmd, [&]() -> HRESULT {
        if (field<LONG>(cmd, kBulkArgOperation) == kOpSubmitOnly)
            return vyxcdtws_documentBulkLoadSubmitRequests(&currentDocId(cmd), cmd, extra, driver);
        return vyxcdtws_documentBulkLoadProcessLoad(cmd, extra, driver);
    });
}

// The transfer is released here rather than in processLoad, so that each of its many returns,
// early refusals included, passes through it.
HRESULT vyxcdtws_documentBulkLoadProcessLoad(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_documentBulkLoadProcessLoad", cmd, [&]() -> HRESULT {
        const HRESULT hr = processLoad(cmd, extra, driver);
        releaseTransfer(cmd);
        return hr;
    });
}

// Takes the three steps independently of one another: a request that can't be created is passed
// over, and the result is still S_OK. Only a missing command or an empty document id is reported
// as an error.
HRESULT vyxcdtws_documentBulkLoadSubmitRequests(DocId* docId, DmCmd* cmd, VARIANT*, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_documentBulkLoadSubmitRequests");
    if (!cmd || !docId || vyxdmobj_DocIdIsEmpty(docId)) {
        timing.end(kNoCommandRecord);
        return kNoCommandRecord;
    }
    const LONG libType = libraryType(driver);
    const DWORD options = optionsOf(cmd);
    if (options & kOptPrint) {
        OwnedObject object(libType, vyxDmObjTypePrintRequest);
        if (auto* request = object.as<PrintRequest>()) {
            std::memcpy(&request->docId, docId, sizeof(DocId));
            vyxutil_utlSafeStrcpy(request->achName3, sizeof request->achName3,
                                  text(&field<char>(cmd, kBulkArgPrintCfg), kNameSize).c_str());
            // Bits 10, 12 and 13 are cleared and bits 9 and 11 set, with the rest kept: 0x3401
            // becomes 0x0A01.
            request->dwOptions = (request->dwOptions & ~kPrintStatusCleared) | kPrintStatusSet;
            request->lValue3 = 1;
            request->lValue2 = 0;
            submitRequest(object.object, driver);
        }
    }
    if (options & kOptRendition) {
        OwnedObject object(libType, vyxDmObjTypeRendRequest);
        if (auto* request = object.as<RendRequest>()) {
            std::memcpy(&request->docId, docId, sizeof(DocId));
            vyxutil_utlSafeStrcpy(request->achName3, sizeof request->achName3,
                                  text(&field<char>(cmd, kBulkArgRenditionCfg), kNameSize).c_str());
            // The status bits of a rendition request sit in a signed field, so they are changed as
            // a DWORD and cast back. A status of 0x3A loses 0x1A, gains 0x05 and ends as 0x25.
            const auto status = static_cast<DWORD>(request->lValue3);
            request->lValue3 = static_cast<LONG>((status & ~kRenditionStatusCleared) | kRenditionStatusSet);
            request->lValue2 = 0;
            submitRequest(object.object, driver);
        }
    }
    if (options & kOptTransition) {
        // The flag is set in the caller's id itself, so it is still there after the return. The
        // transition is run as that of an add, even when the load made a new version.
        docId->dwRowFlags |= kDocIdLifecycleControl;
        vyxcdtws_transitionDocId(docId, 0, kCmdAdd, driver);
    }
    timing.end(S_OK);
    return S_OK;
}
