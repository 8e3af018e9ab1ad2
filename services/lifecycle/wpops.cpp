// services/lifecycle/wpops.cpp — the operations of a transition: the
// document's other versions and lifecycle requests (step 5), the transition
// actions (step 7), what only one repository type offers (step 10) and the
// print and rendition requests (step 11).

#include "services/lifecycle/wpprc.h"

#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/util/safestring.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/module.h"
#include "platform/tracelog.h"
#include "server/commands/documents/folderactions.h"

namespace wp {

namespace {

QanTraceLog& trace()
{
    static QanTraceLog log("QanTraceLog");
    return log;
}

enum : unsigned {
    kMsgFolderActions = 13127,
    kMsgStateProperty = 13128,
    kMsgFolderAdd = 13129,
    kMsgFolderRemove = 13130,
    kMsgFolderCreate = 13131,
    kMsgFolderRemoveAll = 13132,
    kMsgFolderRemoveDelete = 13133,
    kMsgVersion = 13134,
    kMsgWorkflow = 13135,
    kMsgPrints = 13136,
    kMsgRenditions = 13137,
    kMsgNumbering = 13138,
    kMsgRevision = 13139,
    kMsgPreviousVersions = 13140,
    kMsgRequestsToState = 13141,
    kMsgDeleting = 13143,
    kMsgSinglePrevious = 13147,
    kMsgDeletingLifecycle = 13148,
    kMsgDeletingRenditions = 13149,
    kMsgOnlineLimit = 13151,
    kMsgLinkMode7 = 13152,
    kMsgLinkMode8 = 13153,
    kMsgDeclaring = 13154,
    kMsgPrintRequest = 13155,
    kMsgRenditionRequest = 13156,
    kMsgOptionAddAsNew = 13160,
    kMsgOptionTransitionPrevious = 13161,
    kMsgOptionDelete = 13162,
    kMsgOptionThisDocument = 13163,
    kMsgOptionMerge = 13164,
    kMsgOptionParents = 13165,
    kMsgFolderAnswered = 13175,
    kMsgVersionFailed = 13176,
    kMsgWorkflowFailed = 13177,
    kMsgNumberingFailed = 13178,
    kMsgRevisionFailed = 13179,
    kMsgPreviousFailed = 13180,
    kMsgRequestsFailed = 13181,
    kMsgDeleteFailed = 13182,
    kMsgNoState = 13183,
    kMsgLinkFailed = 13185,
    kMsgDeclareFailed = 13186,
    kMsgNoRecordsSettings = 13187,
    kMsgNoRecordClass = 13188,
};

constexpr std::size_t kArgs = 3828;
constexpr LONG kCmdDeleteCfg = 9;

// Commands 221 and 222.
constexpr std::size_t kArgState = 3828;
constexpr std::size_t kArgClass = 3893;
constexpr std::size_t kArgTarget = 3958;
constexpr std::size_t kArgUser = 4024;
constexpr std::size_t kArgGroup = 4089;
constexpr std::size_t kArgFurther = 4154;
constexpr std::size_t kArgOptions = 4224;
constexpr DWORD kReturnedReprocess = 1u << 11;
constexpr DWORD kReturnedDeleted = 1u << 12;

// Commands 55 and 213.
constexpr std::size_t kNumberOptions = 3828;
constexpr std::size_t kNumberCount = 4472;
constexpr std::size_t kNumberCfgName = 4737;
constexpr std::size_t kNumberClass = 4802;
constexpr std::size_t kRevisionValue = 3828;
constexpr std::size_t kRevisionClass = 3893;
constexpr std::size_t kRevisionOptions = 3960;

// Command 52 (renditions) and 16 (compound-document links).
constexpr LONG kRenditionsEvery = -100;
constexpr LONG kRenditionsDelete = 3;

// The embedded requests of commands 28 and 35.
constexpr std::size_t kPrintReqOptions = 1140;
constexpr std::size_t kPrintReqCfgName = 1274;
constexpr std::size_t kPrintReqSource = 1339;
constexpr std::size_t kPrintReqPaper = 1404;
constexpr std::size_t kPrintReqTime = 1472;
constexpr std::size_t kPrintReqCopies = 1480;
constexpr std::size_t kPrintReqSize = 2576;
constexpr unsigned kPrintPriorityShift = 9;
constexpr DWORD kPrintDelayed = 1u << 13;
constexpr DWORD kPrintOptionBits = 0x1FF;   // colour, duplex, orientation, collate
constexpr std::size_t kRendReqSize = 2184;
// The print configuration (kind 23) of method 2.
constexpr std::size_t kPcOptions = 1848;
constexpr std::size_t kPcPaperIndex = 1856;
constexpr std::size_t kPcPapers = 1860;
constexpr std::size_t kPcPaperSize = 33;
constexpr std::size_t kPcPaperCount = 10;
constexpr std::size_t kPcMethod = 11728;
constexpr std::size_t kPcSourceIndex = 11740;
constexpr std::size_t kPcSources = 11744;
constexpr std::size_t kPcSourceEntry = 72;
constexpr std::size_t kPcSourceName = 65;
constexpr std::size_t kPcSourceCount = 200;
constexpr DWORD kPrintMethodPrinter = 2;

enum DocCommand : LONG {
    kCmdLinks = 16,
    kCmdDelete = 18,
    kCmdPrint = 28,
    kCmdVersion = 32,
    kCmdWorkflow = 33,
    kCmdRendition = 35,
    kCmdRenditions = 52,
    kCmdNumber = 55,
    kCmdDeclare = 65,
    kCmdRevision = 213,
    kCmdPreviousVersions = 221,
    kCmdWipsToState = 222,
    kCmdOnlineLimit = 227,
};

DWORD bit(DWORD word, unsigned n) { return (word >> n) & 1u; }

LONG libTypeOf(Run& run) { return run.session->library.session.hdr.libType; }

// A document command record of the run's library, with the request's
// document as its current document.
class Command {
public:
    Command(Run& run, LONG id) : object_(libTypeOf(run), vyxDmObjTypeDmCmd)
    {
        cmd()->cmdId = id;
        std::memcpy(object_.bytes() + kDmCmdDocId, &run.request->docId, sizeof(DocId));
    }
    DmCmd* cmd() { return object_.as<DmCmd>(); }
    DmObj* get() { return object_.get(); }
    BYTE* bytes() { return object_.bytes(); }
    void word(std::size_t at, DWORD value) { setWordAt(bytes(), at, value); }
    void textField(std::size_t at, std::size_t size, const std::string& value) { setTextAt(bytes(), at, size, value); }
    void attach(DmObj* profile) { cmd()->pProfile = plat::Slot<DmObj>::adopt(profile); }
    ~Command() { cmd()->pProfile.release(); }

private:
    Object object_;
};

// The documents a command returned.
class Returned {
public:
    ~Returned() { vyxdmobj_DocIdListFree(&list_); }
    utlVyxList* get() { return &list_; }
    DWORD count() const { return vyxutil_utlVyxListHeldCount(&list_, sizeof(DocId)); }
    const DocId* at(DWORD i) const { return static_cast<const DocId*>(vyxutil_utlVyxListItem(&list_, i, sizeof(DocId))); }

private:
    utlVyxList list_{};
};

HRESULT send(Command& c, Run& run, utlVyxList* returned = nullptr)
{
    return documentCommand(c.get(), &run.request->docId, run.session, returned);
}

// ---- Step 5 -----------------------------------------------------------------------------------

HRESULT previousVersions(int* reprocess, int* deleted, int* more, Run& run)
{
    const DWORD pv = previousVersionOptions(run.state);
    if (bit(pv, 5)) {
        post(kMsgSinglePrevious, 0, 1);
        if (bit(pv, 6)) {
            post(kMsgOptionAddAsNew, 1, 1);
            if (bit(pv, 9))
                post(kMsgOptionDelete, 1, 1);
            if (bit(pv, 10) && thisDocumentState(run.state)[0])
                post(kMsgOptionThisDocument, 1, 1, text(thisDocumentState(run.state)).c_str());
            if (bit(pv, 8))
                post(kMsgOptionTransitionPrevious, 1, 1, text(run.state->hdr.achName).c_str());
            if (bit(pv, 11))
                post(kMsgOptionMerge, 1, 1);
        }
        if (bit(pv, 12))
            post(kMsgOptionParents, 1, 1);
    }
    if (bit(pv, 0)) {
        if (previousTransitionState(run.state)[0]) {
            post(kMsgPreviousVersions, 0, 1, text(previousTransitionState(run.state)).c_str());
        } else {
            trace().logMessage("no state specified", plat::kTraceDetail);
            post(kMsgNoState, 0, 1);
            if (!bit(pv, 5))
                return 0;
        }
    }
    Command c(run, kCmdPreviousVersions);
    c.attach(run.profile);
    c.textField(kArgState, 65, text(run.state->hdr.achName));
    c.textField(kArgClass, 65, text(run.cls->hdr.achName));
    if (bit(pv, 0))
        c.textField(kArgTarget, 65, text(previousTransitionState(run.state)));
    c.textField(kArgUser, 65, text(requestUser(run.request)));
    c.textField(kArgGroup, 65, text(requestGroup(run.request)));
    c.textField(kArgFurther, 65, text(requestRole(run.request)));
    c.word(kArgOptions, previousVersionsCommandOptions(pv));
    Returned returned;
    const HRESULT hr = send(c, run, returned.get());
    if (FAILED(hr))
        post(kMsgPreviousFailed, 0, 1, static_cast<unsigned>(hr));
    // The current document is not among the documents it transitioned.
    DWORD moved = 0;
    for (DWORD i = 0; i < returned.count(); ++i)
        if (std::memcmp(returned.at(i), &run.request->docId, sizeof(DocId)) != 0)
            ++moved;
    if (moved > 0)
        *more = 1;
    if (SUCCEEDED(hr) && moved == 1 && bit(pv, 5) && bit(pv, 6)) {
        const DWORD back = wordAt(c.bytes(), kArgOptions);
        *reprocess = (back & kReturnedReprocess) ? 1 : 0;
        *deleted = (back & kReturnedDeleted) ? 1 : 0;
        if (*reprocess)
            setText(destState(run.request), text(thisDocumentState(run.state)));
    }
    return hr;
}

HRESULT wipsToState(int* more, Run& run)
{
    if (!requestsTargetState(run.state)[0]) {
        post(kMsgNoState, 0, 1);
        trace().logMessage("no state specified", plat::kTraceDetail);
        return 0;
    }
    post(kMsgRequestsToState, 0, 1, text(requestsTargetState(run.state)).c_str());
    Command c(run, kCmdWipsToState);
    c.attach(run.profile);
    c.textField(kArgState, 65, text(run.state->hdr.achName));
    c.textField(kArgClass, 65, text(run.cls->hdr.achName));
    c.textField(kArgTarget, 65, text(requestsTargetState(run.state)));
    c.textField(kArgUser, 65, text(requestUser(run.request)));
    c.textField(kArgGroup, 65, text(requestGroup(run.request)));
    c.textField(kArgFurther, 65, text(requestRole(run.request)));
    c.word(kArgOptions, wipsToStateCommandOptions(previousVersionOptions(run.state)));
    Returned returned;
    const HRESULT hr = send(c, run, returned.get());
    if (FAILED(hr)) {
        trace().logMessage("command failed", plat::kTraceDetail);
        post(kMsgRequestsFailed, 0, 1, static_cast<unsigned>(hr));
    }
    for (DWORD i = 0; i < returned.count(); ++i)
        if (std::memcmp(returned.at(i), &run.request->docId, sizeof(DocId)) != 0)
            *more = 1;
    return hr;
}

// ---- Step 7 -----------------------------------------------------------------------------------

HRESULT documentNumbering(Run& run)
{
    post(kMsgNumbering, 0, 1);
    if (!run.cls->hdr.achName[0]) {
        trace().logMessage("invalid pClassCfg->hdr.achName", plat::kTraceDetail);
        return E_FAIL;
    }
    if (!docNumberCfg(run.cls)[0]) {
        trace().logMessage("invalid pClassCfg->numbering.achDocNumberCfg", plat::kTraceDetail);
        return E_FAIL;
    }
    // Taken up again after a stop that came once the number was stored in
    // the profile: the document keeps it.
    char stored[65] = {};
    if (run.resumed && numberProperty(run.cls)[0] &&
        SUCCEEDED(vyxdmobj_DocProfileGetAttrValue(stored, sizeof stored, numberProperty(run.cls), run.profile)) &&
        stored[0]) {
        trace().logMessage("the document is numbered already", plat::kTraceDetail);
        return 0;
    }
    Command c(run, kCmdNumber);
    c.word(kNumberOptions, 0);
    c.word(kNumberCount, 1);   // generate one number
    c.textField(kNumberClass, 65, text(run.cls->hdr.achName));
    c.textField(kNumberCfgName, 65, text(docNumberCfg(run.cls)));
    Returned returned;
    const HRESULT hr = send(c, run, returned.get());
    if (FAILED(hr)) {
        post(kMsgNumberingFailed, 0, 1, static_cast<unsigned>(hr));
        return hr;
    }
    // The number comes back as the last document id of the list.
    if (returned.count() > 0 && numberProperty(run.cls)[0]) {
        const DocId* number = returned.at(returned.count() - 1);
        vyxdmobj_DocProfileSetAttrValue(text(number->achFileName).c_str(), text(numberProperty(run.cls)).c_str(),
                                        run.profile);
    }
    return 0;
}

HRESULT revisionNumbering(Run& run)
{
    post(kMsgRevision, 0, 1);
    Command c(run, kCmdRevision);
    c.attach(run.profile);
    c.textField(kRevisionClass, 65, text(run.cls->hdr.achName));
    c.word(kRevisionOptions, revisionCommandOptions(transitionOptions(run.state)));
    const HRESULT hr = send(c, run);
    if (FAILED(hr)) {
        post(kMsgRevisionFailed, 0, 1, static_cast<unsigned>(hr));
        return hr;
    }
    const int role = revisionPropertyRole(run.cls);
    if (role >= 0)
        vyxdmobj_DocProfileSetAttrValue(textAt(c.bytes(), kRevisionValue, 65).c_str(),
                                        text(propertyRoles(run.cls)[role].achName).c_str(), run.profile);
    return hr;
}

// The folder actions of the server command library. It is found by name,
// not linked: linked into the program, its exports of the server command
// entry points would stand in for the dispatcher's in every library driver
// that runs in this process.
using FolderActionFunction = HRESULT (*)(const FolderAction*, DocId*, DmObj*, IVyxDmsLibrary*);

FolderActionFunction folderActionFunction()
{
    static const FolderActionFunction function = [] {
        const plat::ModuleHandle module = plat::loadModuleBeside(reinterpret_cast<const void*>(&trace), "QanCdTwS");
        return module ? plat::moduleFunction<FolderActionFunction>(module, "vyxcdtws_processFolderAction") : nullptr;
    }();
    return function;
}

void folderActionsRun(Run& run)
{
    IVyxDmsLibrary* driver = run.session->library.pIVyxDmsLibrary.get();
    const FolderActionFunction processFolderAction = folderActionFunction();
    if (!processFolderAction)
        QAN_TRACE_ERROR(trace(), "QanCdTwS not loaded: no folder actions");
    for (GroupEntry& entry : folderActions(run.state)) {
        const auto* action = reinterpret_cast<const FolderAction*>(&entry);
        const std::string path = text(action->achFolderPath);
        const std::string id = text(action->achFolderId);
        switch (action->dwAction & kFolderActionMask) {
        case kFolderActionAssign: post(kMsgFolderAdd, 0, 1, path.c_str(), id.c_str()); break;
        case kFolderActionCreateAndAssign: post(kMsgFolderCreate, 0, 1, path.c_str()); break;
        case kFolderActionRemove: post(kMsgFolderRemove, 0, 1, path.c_str(), id.c_str()); break;
        case kFolderActionRemoveFromAll: post(kMsgFolderRemoveAll, 0, 1); break;
        case kFolderActionRemoveAndDeleteEmpty: post(kMsgFolderRemoveDelete, 0, 1, path.c_str(), id.c_str()); break;
        default: break;
        }
        if (processFolderAction)
            processFolderAction(action, &run.request->docId, run.profile, driver);
    }
}

} // namespace

HRESULT docTransitions(int* reprocess, int* deleted, int* more, Run& run)
{
    *reprocess = 0;
    *deleted = 0;
    const DWORD pv = previousVersionOptions(run.state);
    if (bit(pv, 0) || bit(pv, 5)) {
        const HRESULT hr = previousVersions(reprocess, deleted, more, run);
        if (FAILED(hr)) {
            trace().logMessage("vyxwpprc_processTransitionPreviousVersions failed", plat::kTraceDetail);
            return hr;
        }
    }
    if (bit(pv, 1))
        return wipsToState(more, run);
    return 0;
}

HRESULT transitionActions(int* deleted, Run& run)
{
    *deleted = 0;
    const DWORD options = transitionOptions(run.state);
    if (options & kTransDelete) {
        post(kMsgDeleting, 0, 1);
        Command c(run, kCmdDelete);
        const HRESULT hr = send(c, run);
        if (FAILED(hr)) {
            post(kMsgDeleteFailed, 0, 1, static_cast<unsigned>(hr));
            return hr;
        }
        *deleted = 1;
        return 0;
    }
    if (options & kTransDeleteLifecycle) {
        post(kMsgDeletingLifecycle, 0, 1);
        Object history(libTypeOf(run), vyxDmObjTypeDocLifeCycle);
        history.as<DocLifeCycle>()->docId = run.request->docId;
        const HRESULT hr = cfgCommand(history.get(), kCmdDeleteCfg, &run.session->library);
        if (FAILED(hr)) {
            trace().logMessage("failed to delete documentlifecycle object", plat::kTraceDetail);
            return hr;
        }
    }
    if (options & kTransDeleteRenditions) {
        post(kMsgDeletingRenditions, 0, 1);
        Command c(run, kCmdRenditions);
        c.word(kArgs, static_cast<DWORD>(kRenditionsEvery));
        c.word(kArgs + 4, static_cast<DWORD>(kRenditionsDelete));
        const HRESULT hr = send(c, run);
        if (FAILED(hr)) {
            post(kMsgLinkFailed, 0, 1, static_cast<unsigned>(hr));
            trace().logMessage("failed to delete document renditions", plat::kTraceDetail);
            return hr;
        }
    }
    if (options & kTransLinkVersions) {
        const bool mode7 = (options & kTransLinkMode7) != 0;
        post(mode7 ? kMsgLinkMode7 : kMsgLinkMode8, 0, 1);
        Command c(run, kCmdLinks);
        c.word(kArgs, mode7 ? 7 : 8);
        const HRESULT hr = send(c, run);
        if (FAILED(hr)) {
            post(kMsgLinkFailed, 0, 1, static_cast<unsigned>(hr));
            trace().logMessage("failed to process cpdoclinkversion", plat::kTraceDetail);
            return hr;
        }
    }
    const std::string shown = text(stateDisplayName(run.state));
    post(kMsgStateProperty, 0, 1, shown.c_str());
    const std::string property = text(reinterpret_cast<LibCfg*>(run.libCfg)->properties.achState);
    char value[65] = {};
    vyxdmobj_DocProfileGetAttrValue(value, sizeof value, property.c_str(), run.profile);
    if (shown != value)
        vyxdmobj_DocProfileSetAttrValue(shown.c_str(), property.c_str(), run.profile);
    if (options & kTransNumbering) {
        const HRESULT hr = documentNumbering(run);
        if (FAILED(hr)) {
            trace().logMessage("failed to process document numbering", plat::kTraceDetail);
            return hr;
        }
    }
    if (options & (kTransRevisionMajor | kTransRevisionMinor)) {
        const HRESULT hr = revisionNumbering(run);
        if (FAILED(hr)) {
            trace().logMessage("failed to apply revision numbering", plat::kTraceDetail);
            return hr;
        }
    }
    if (options & kTransFolderActions) {
        post(kMsgFolderActions, 0, 1);
        folderActionsRun(run);
    }
    return 0;
}

HRESULT libraryOptionsStep(Run& run)
{
    const DWORD options = libraryOptions(run.state);
    switch (libTypeOf(run)) {
    case vyxLibTypeBrixomDS:
        if (options & 1u) {
            post(kMsgOnlineLimit, 0, 1);
            Command c(run, kCmdOnlineLimit);
            c.word(kArgs, 1);
            c.word(kArgs + 4, (options >> 1) & 0x1Fu);
            send(c, run);
        }
        return 0;
    case vyxLibTypeVelcorDoc: {
        if (options & 1u) {
            post(kMsgVersion, 0, 1);
            Command c(run, kCmdVersion);
            c.word(kArgs, static_cast<DWORD>(versionValue(run.state)));
            c.word(kArgs + 4, (options >> 2) & 0x3u);
            const HRESULT hr = send(c, run);
            if (FAILED(hr))
                post(kMsgVersionFailed, 0, 1, static_cast<unsigned>(hr));
        }
        if (options & 2u) {
            post(kMsgWorkflow, 0, 1);
            Command c(run, kCmdWorkflow);
            c.textField(kArgs, 65, text(workflowName(run.state)));
            const HRESULT hr = send(c, run);
            if (FAILED(hr))
                post(kMsgWorkflowFailed, 0, 1, static_cast<unsigned>(hr));
        }
        return 0;
    }
    case vyxLibTypeHoldfastMgr: {
        if (!(options & 1u))
            return 0;
        post(kMsgDeclaring, 0, 1);
        const RecordsDeclaration d = recordsDeclaration(run.state, run.cls);
        if (d.choice == RecordsChoice::kNoSettings) {
            trace().logMessage("record mngt config not available", plat::kTraceDetail);
            post(kMsgNoRecordsSettings, 0, 1, run.cls->hdr.achName);
        } else if (d.choice == RecordsChoice::kNoneSelected) {
            trace().logMessage("error occurred", plat::kTraceDetail);
            post(kMsgNoRecordClass, 0, 1, run.cls->hdr.achName);
        }
        Command c(run, kCmdDeclare);
        recordsdecl::fillCommand(c.bytes(), d);
        const HRESULT hr = send(c, run);
        if (FAILED(hr))
            post(kMsgDeclareFailed, 0, 1);
        return hr;
    }
    default:
        trace().logMessage("invalid", plat::kTraceDetail);
        return E_FAIL;
    }
}

HRESULT printRequests(Run& run)
{
    HRESULT hr = 0;
    for (const auto& name : printConfigurations(run.state)) {
        const std::string cfgName = text(name);
        if (cfgName.empty())
            break;
        Object cfg(libTypeOf(run), vyxDmObjTypePrintCfg);
        setText(cfg.get()->hdr.achName, cfgName);
        if (FAILED(cfgRead(cfg.get(), &run.session->library, 1)))
            continue;
        Command c(run, kCmdPrint);
        BYTE* request = c.bytes() + kArgs;
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(request), libTypeOf(run), vyxDmObjTypePrintRequest, nullptr);
        setTextAt(request, kPrintReqCfgName, 65, cfgName);
        setWordAt(request, kPrintReqTime, 0);
        DWORD options = 5u << kPrintPriorityShift;   // normal priority, not delayed
        options &= ~kPrintDelayed;
        setWordAt(request, kPrintReqCopies, 1);
        const BYTE* pc = cfg.bytes();
        if ((wordAt(pc, kPcMethod) & 0xFu) == kPrintMethodPrinter) {
            // Each index is bounded by the size of its own table.
            setTextAt(request, kPrintReqPaper, kPcPaperSize,
                      nameByIndex(reinterpret_cast<const char*>(pc + kPcPapers), kPcPaperSize, kPcPaperSize,
                                  kPcPaperCount, static_cast<LONG>(wordAt(pc, kPcPaperIndex))));
            setTextAt(request, kPrintReqSource, 65,
                      nameByIndex(reinterpret_cast<const char*>(pc + kPcSources), kPcSourceEntry, kPcSourceName,
                                  kPcSourceCount, static_cast<LONG>(wordAt(pc, kPcSourceIndex))));
            options |= wordAt(pc, kPcOptions) & kPrintOptionBits;
        }
        setWordAt(request, kPrintReqOptions, options);
        static_assert(kPrintReqSize <= sizeof(DmCmd) - kArgs);
        post(kMsgPrintRequest, 0, 1, cfgName.c_str());
        if (takeItem(run, vyxDmObjTypePrintRequest, cfgName))
            hr = send(c, run);
    }
    return hr;
}

HRESULT renditionRequests(Run& run)
{
    HRESULT hr = 0;
    for (const auto& name : renditionConfigurations(run.state)) {
        const std::string cfgName = text(name);
        if (cfgName.empty())
            break;
        Command c(run, kCmdRendition);
        auto* request = reinterpret_cast<RendRequest*>(c.bytes() + kArgs);
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(request), libTypeOf(run), vyxDmObjTypeRendRequest, nullptr);
        setText(request->achName3, cfgName);   // CfgName
        request->lValue2 = 0;                  // ProcessAfterTime
        request->lValue3 = (request->lValue3 & ~0x1F) | 5;   // normal priority, not delayed
        static_assert(kRendReqSize <= sizeof(DmCmd) - kArgs);
        post(kMsgRenditionRequest, 0, 1, cfgName.c_str());
        if (takeItem(run, vyxDmObjTypeRendRequest, cfgName))
            hr = send(c, run);
    }
    return hr;
}

HRESULT queueOptionsStep(Run& run)
{
    const DWORD options = transitionOptions(run.state);
    if (options & kTransPrints) {
        post(kMsgPrints, 0, 1);
        printRequests(run);
    }
    if (options & kTransRenditions) {
        post(kMsgRenditions, 0, 1);
        renditionRequests(run);
    }
    return 0;
}

} // namespace wp
