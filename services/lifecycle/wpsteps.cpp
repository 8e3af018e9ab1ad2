// services/lifecycle/wpsteps.cpp — the step engines of a locked lifecycle
// request (transition and action) and the step operations that are not
// transition-specific: plug-in callbacks, action callbacks and the lifecycle
// history, the document's profile, case modification, attribute
// modifications, notifications and security actions.

#include "services/lifecycle/wpprc.h"

#include "services/framework/vyxqueue.h"

#include "core/objects/files/dochistory.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/session/docprofile.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/plugin/vyxdmplg.h"
#include "platform/tracelog.h"
#include "platform/statuswindow.h"

#include <cctype>
#include <new>
#include <ctime>

namespace wp {

namespace {

QanTraceLog& trace()
{
    static QanTraceLog log("QanTraceLog");
    return log;
}

enum : unsigned {
    kMsgPreCallbacks = 11579,
    kMsgPostCallbacks = 11580,
    kMsgDeleted = 11586,
    kMsgAttrBefore = 11591,
    kMsgAttrAfter = 11592,
    kMsgNotifications = 11593,
    kMsgAttrApplied = 11594,
    kMsgNotificationQueued = 11595,
    kMsgReadingData = 11602,
    kMsgWritingData = 11603,
    kMsgErrored = 11614,
    kMsgRunningPlugin = 11620,
    kMsgReadDataFailed = 11648,
    kMsgWriteDataFailed = 11649,
    kMsgReadingClass = 13120,
    kMsgReadingState = 13121,
    kMsgPluginMessage = 13122,
    kMsgActionCallbacks = 13123,
    kMsgLogCallback = 13124,
    kMsgPutBack = 13125,
    kMsgCommandError = 13142,
    kMsgUpperCase = 13144,
    kMsgLowerCase = 13145,
    kMsgDocTransitions = 13146,
    kMsgHistoryEvent = 13150,
    kMsgReprocessed = 13166,
    kMsgClassFailed = 13170,
    kMsgStateFailed = 13171,
};

constexpr LONG kCmdNew = 3;
constexpr LONG kCmdModify = 5;
constexpr LONG kCmdDelete = 9;
constexpr LONG kCmdLifecycle = 22;
constexpr LONG kLifecycleAddEvent = 2;
constexpr std::size_t kLcDocId = 1040;
constexpr std::size_t kLcEvent = 1680;

constexpr LONG kDocDataCmd = 216;
constexpr LONG kAttrModifyCmd = 217;
constexpr LONG kSecurityCmd = 39;
constexpr LONG kDeleteCmd = 18;
constexpr LONG kTransitionCmd = 40;
constexpr std::size_t kArgs = 3828;
constexpr std::size_t kCmdFlags = 504;
constexpr DWORD kDataProfile = 1u << 1;
constexpr DWORD kDataIndex = 1u << 4;        // fileData.bIndex: the profile goes to the index too
constexpr DWORD kLibOptionIndexBrixom = 1u << 6;
constexpr DWORD kLibOptionIndexVelcor = 1u << 4;
// Attribute modification (217): the configuration's name, the class, user
// and group, the request's time.
constexpr std::size_t kModifyName = kArgs;
constexpr std::size_t kModifyClass = kArgs + 65;
constexpr std::size_t kModifyUser = kArgs + 130;
constexpr std::size_t kModifyGroup = kArgs + 195;
constexpr std::size_t kModifyTime = kArgs + 260;
constexpr LONG kModifyBefore = 54;
constexpr LONG kModifyAfter = 55;

// Notification requests of a transition carry the request's data (type 2).
constexpr LONG kNotifyDataTypeWip = 2;

constexpr DWORD kSecurityActionBits = 0x1Fu << 6;

enum CallbackType { kPreProcess = 0, kPostProcess = 1, kAction = 2, kLogActivity = 3 };

LONG libTypeOf(ServiceThread* s) { return s->library.session.hdr.libType; }

void keepError(std::string* error) { *error = lastStatus(); }

// A request marked errored, told in the service's event log with its reason
// (written whether or not the library's session log is on).
void tellErrored(WipRequest* request, const std::string& why)
{
    const char* work = requestType(request) == kRequestTypeAction ? "lifecycle action" : "lifecycle transition";
    vyxservc_LogRequestFailed(work, text(requestClass(request)).c_str(), why.c_str());
}

class DocIds {
public:
    explicit DocIds(const DocId* id)
    {
        vyxdmobj_DocIdListCreate(&list_, 0);
        if (id) {
            DocId one = *id;
            std::memset(one.reserved, 0, sizeof one.reserved);   // its result field
            vyxdmobj_DocIdListAddObject(&list_, &one);
        }
    }
    ~DocIds() { vyxdmobj_DocIdListFree(&list_); }
    utlVyxList* get() { return &list_; }

private:
    utlVyxList list_{};
};

// A list of partial objects (link search results), freed with it.
class Partials {
public:
    ~Partials() { vyxdmobj_PartialObjectListFree(&list_); }
    utlVyxList* get() { return &list_; }
    DWORD count() const { return vyxutil_utlVyxListHeldCount(&list_, sizeof(PartialObject)); }
    std::string name(DWORD i) const
    {
        const auto* p = static_cast<const PartialObject*>(vyxutil_utlVyxListItem(&list_, i, sizeof(PartialObject)));
        return p ? text(p->hdr.achName) : std::string();
    }

private:
    utlVyxList list_{};
};

// The stored request records the step just finished: a request taken over
// after a stop resumes after it.
void markDone(WipRequest* request, int step, ServiceThread* session)
{
    if (doneStep(request) >= step)
        return;
    setDoneStep(request, step);
    setItemsQueued(request, 0);
    cfgCommand(reinterpret_cast<DmObj*>(request), kCmdModify, &session->library);
}

// ---- Plug-in callbacks ------------------------------------------------------------------------

int processCallback(WipRequest* request, int type, ClassCfg* cls, StateCfg* state, ServiceThread* session)
{
    char (*names)[65] = nullptr;
    int count = 3;
    switch (type) {
    case kPreProcess: names = preProcessCallbacks(state); break;
    case kPostProcess: names = postProcessCallbacks(state); break;
    case kAction: names = actionCallbacks(cls); break;
    default: names = &logActivityCallback(cls); count = 1; break;
    }
    LONG last = 0;
    for (int i = 0; i < count; ++i) {
        const std::string name = text(names[i]);
        if (name.empty())
            return 0;
        Object plugin(libTypeOf(session), vyxDmObjTypePluginCfg);
        setText(plugin.get()->hdr.achName, name);
        if (FAILED(cfgRead(plugin.get(), &session->library, 1)))
            continue;
        post(kMsgRunningPlugin, 0, 1, name.c_str());
        char message[512] = {};
        DocIds ids(&request->docId);
        last = vyxdmplg_servicePluginWriteIniFileAndProcess(
            message, sizeof message, plugin.as<PluginCfg>(), reinterpret_cast<DmObj*>(request), ids.get(), nullptr, 0,
            session->workingFolder, session->logFile, &session->library,
            static_cast<LONG>(plat::statusWindowNumber(session->statusWindow)));
        if (message[0])
            post(kMsgPluginMessage, 0, 1, message);
        if (type == kLogActivity)
            return 0;
        if (last != 0) {
            setText(errorMsg(request), message);
            const CallbackOutcome outcome = callbackOutcome(last);
            if (outcome.deleteRequest) {
                cfgCommand(reinterpret_cast<DmObj*>(request), kCmdDelete, &session->library);
            } else {
                if (outcome.newState)
                    setRequestState(request, outcome.newState);
                if (outcome.newState == kRequestStateErrored)
                    tellErrored(request, message);
                cfgCommand(reinterpret_cast<DmObj*>(request), kCmdModify, &session->library);
            }
            if (outcome.message)
                post(outcome.message, 0, 1);
            break;
        }
    }
    return last == 0 || last == 1 ? 0 : E_FAIL;
}

// ---- Lifecycle history and class actions ----------------------------------------------------

HRESULT updateDocLifecycle(WipRequest* request, ServiceThread* session)
{
    post(kMsgHistoryEvent, 0, 1);
    Object history(libTypeOf(session), vyxDmObjTypeDocLifeCycle);
    history.as<DocLifeCycle>()->docId = request->docId;
    Object cmd(libTypeOf(session), vyxDmObjTypeCfgCmd);
    setWordAt(cmd.get(), kCfgCmdOperation, kCmdLifecycle);
    setWordAt(cmd.get(), kCfgCmdMode2, kLifecycleAddEvent);
    std::memcpy(cmd.bytes() + kLcDocId, &request->docId, sizeof(DocId));
    DocHistoryEvent event{};
    event.lCmdId = actionCmdId(request);
    event.lTime = requestTime(request);
    setText(event.achUser, text(requestUser(request)));
    setText(event.achGroup, text(requestGroup(request)));
    setText(event.achDocVersion, text(requestVersion(request)));
    if (actionCmdId(request) == kTransitionCmd) {
        setText(event.fields.transition.achSourceState, text(sourceState(request)));
        setText(event.fields.transition.achDestinationState, text(destState(request)));
        setText(event.achRoleName, text(requestRole(request)));
    }
    std::memcpy(cmd.bytes() + kLcEvent, &event, sizeof event);
    return vyxlbcmd_cmdProcessCfgCmd(history.get(), cmd.as<CfgCmd>(), {}, &session->library);
}

HRESULT processWipActions(WipRequest* request, ClassCfg* cls, ServiceThread* session)
{
    const LONG command = actionCmdId(request);
    const DWORD options = actionOptions(cls);
    if (!commandWatched(command, options))
        return 0;
    HRESULT hr = 0;
    if ((options & kActionCallbacks) && actionCallbacks(cls)[0][0]) {
        post(kMsgActionCallbacks, 0, 1);
        hr = processCallback(request, kAction, cls, nullptr, session) == 0 ? 0 : E_FAIL;
    }
    if ((options & kActionLogActivity) && command != kDeleteCmd) {
        updateDocLifecycle(request, session);
        if (logActivityCallback(cls)[0]) {
            post(kMsgLogCallback, 0, 1);
            processCallback(request, kLogActivity, cls, nullptr, session);
        }
    }
    return hr;
}

// ---- Profile ----------------------------------------------------------------------------------

// Goes through the attribute lists of a profile.
template <class Visit> void forEachAttribute(DmObj* profile, LONG libType, Visit visit)
{
    std::vector<utlVyxList*> lists;
    if (libType == vyxLibTypeBrixomDS) {
        auto* p = reinterpret_cast<DocProfileBrixom*>(profile);
        for (utlVyxList& group : p->groups)
            lists.push_back(&group);
    } else if (libType == vyxLibTypeHoldfastMgr) {
        lists.push_back(&reinterpret_cast<DocProfileHoldfast*>(profile)->attributes);
    } else if (libType == vyxLibTypeVelcorDoc) {
        lists.push_back(&reinterpret_cast<DocProfileVelcor*>(profile)->attributes);
    }
    for (utlVyxList* list : lists) {
        const DWORD n = vyxutil_utlVyxListHeldCount(list, sizeof(ProfileAttr));
        for (DWORD i = 0; i < n; ++i)
            visit(*static_cast<ProfileAttr*>(vyxutil_utlVyxListItem(list, i, sizeof(ProfileAttr))));
    }
}

int caseModification(DmObj* profile, bool lower, ServiceThread* session)
{
    post(lower ? kMsgLowerCase : kMsgUpperCase, 0, 1);
    forEachAttribute(profile, libTypeOf(session), [&](ProfileAttr& attr) {
        char* value = attr.pchValue.get();
        if (!value || !value[0] || (attr.dwFlags & kProfileAttrReadOnly))
            return;
        // ASCII letters only: multibyte sequences are left as they are.
        for (char* p = value; *p; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            if (c < 0x80)
                *p = static_cast<char>(lower ? std::tolower(c) : std::toupper(c));
        }
        attr.dwFlags |= kProfileAttrApply;
    });
    return 0;
}

// ---- Attribute modifications, notifications, security -----------------------------------------

HRESULT attributeModifications(LONG kind, DmObj* profile, ClassCfg* cls, StateCfg* state, WipRequest* request,
                               ServiceThread* session)
{
    Partials found;
    HRESULT hr = linkSearch(found.get(), &session->library,
                            {{vyxDmObjTypeClassCfg, text(cls->hdr.achName)}, {vyxDmObjTypeStateCfg, text(state->hdr.achName)}},
                            kind, 1);
    if (FAILED(hr)) {
        plat::tracef(trace(), plat::kTraceError, "search failed (0x%x)", static_cast<unsigned>(hr));
        return hr;
    }
    Object cmd(libTypeOf(session), vyxDmObjTypeDmCmd);
    auto* c = cmd.as<DmCmd>();
    c->cmdId = kAttrModifyCmd;
    setTextAt(c, kModifyClass, 65, text(requestClass(request)));
    setTextAt(c, kModifyUser, 65, text(requestUser(request)));
    setTextAt(c, kModifyGroup, 65, text(requestGroup(request)));
    setWordAt(c, kModifyTime, static_cast<DWORD>(requestTime(request)));
    c->pProfile = plat::Slot<DmObj>::adopt(profile);
    bool changed = false;
    for (DWORD i = 0; i < found.count(); ++i) {
        const std::string name = found.name(i);
        if (name.empty())
            continue;
        if (vyxwpprc_serviceCheckForStop(0))
            break;
        post(kMsgAttrApplied, 0, 1, name.c_str());
        setTextAt(c, kModifyName, 65, name);
        documentCommand(cmd.get(), &request->docId, session, nullptr, false);
        changed = true;
    }
    c->pProfile.release();
    if (!changed)
        return 0;
    post(kMsgWritingData, 0, 1);
    hr = cmdDocProfile(profile, &request->docId, 5, state, session);
    if (FAILED(hr))
        post(kMsgWriteDataFailed, 0, 1, static_cast<unsigned>(hr));
    return hr;
}

HRESULT notifications(const std::string& error, HRESULT status, ClassCfg* cls, StateCfg* state, WipRequest* request,
                      ServiceThread* session, Run& run)
{
    Partials found;
    HRESULT hr = linkSearch(found.get(), &session->library,
                            {{vyxDmObjTypeClassCfg, text(cls->hdr.achName)}, {vyxDmObjTypeStateCfg, text(state->hdr.achName)}},
                            vyxDmObjTypeNotification, 1);
    if (FAILED(hr)) {
        trace().logMessage("search failed", plat::kTraceDetail);
        return hr;
    }
    if (found.count() == 0)
        return 0;
    Object notice(libTypeOf(session), vyxDmObjTypeNotificationRequest);
    auto* n = notice.as<NotifyRequest>();
    n->lNotifyType = kNotifyDataTypeWip;
    // The fields at the places the stored record and the request file's
    // reader give them.
    auto& wip = n->area.type2;
    setText(wip.achText1, text(requestUser(request)));      // WipRequestUser
    setText(wip.achText2, text(requestGroup(request)));     // WipRequestGrp
    if (!error.empty())
        setText(wip.achLongText, error);                     // WipProcessErrMsg
    setText(wip.achText6, session->processorName);          // WipProcessServiceLockId
    wip.alValues[0] = processAfterTime(request);             // WipProcessAfterTime
    wip.alValues[1] = static_cast<LONG>(std::time(nullptr)); // WipProcessTime
    wip.alValues[2] = requestTime(request);                  // WipRequestTime
    wip.alValues[3] = status;                                // WipProcessStatus
    n->docId = request->docId;
    n->lValue2 = 0;
    for (DWORD i = 0; i < found.count(); ++i) {
        const std::string name = found.name(i);
        if (name.empty())
            continue;
        post(kMsgNotificationQueued, 0, 1, name.c_str());
        Object config(libTypeOf(session), vyxDmObjTypeNotification);
        setText(config.get()->hdr.achName, name);
        if (FAILED(cfgRead(config.get(), &session->library, 1)))
            continue;
        const auto* cfg = config.as<NotifyCfg>();
        setText(n->achText1, name);   // CfgName
        std::memset(n->hdr.achShortId, 0, sizeof n->hdr.achShortId);
        n->dwFlags = (n->dwFlags & ~0x1Fu) | (cfg->dwFlags1152 & 0xFu);
        if (cfg->dwFlags1156 & 0x7u)
            n->dwFlags |= 0x10u;
        if (takeItem(run, vyxDmObjTypeNotificationRequest, name))
            cfgCommand(notice.get(), kCmdNew, &session->library);
    }
    return 0;
}

HRESULT processSecurityActions(WipRequest* request, StateCfg* state, ServiceThread* session)
{
    UtlMemBlock head(sizeof(utlVyxList));   // attached to the command: a block of the allocator
    if (FAILED(head.result()))
        return head.result();
    utlVyxList& list = *new (head.get()) utlVyxList{};
    vyxdmobj_SecurityListCreate(&list, 0);
    DWORD count = 0;
    for (const StepEntry& entry : securityActions(state)) {
        if (!(entry.dwFlags & kSecurityActionBits))
            continue;
        vyxdmobj_SecurityListAddObject(&list, reinterpret_cast<const AccessEntry*>(&entry));
        ++count;
    }
    HRESULT hr = 0;
    if (count > 0) {
        Object cmd(libTypeOf(session), vyxDmObjTypeDmCmd);
        auto* c = cmd.as<DmCmd>();
        c->cmdId = kSecurityCmd;
        setWordAt(c, kArgs, (securityOptions(state) >> 2) & 1u);
        c->pSecurity = plat::Slot<utlVyxList>::adopt(&list);
        hr = documentCommand(cmd.get(), &request->docId, session);
        c->pSecurity.release();
    }
    vyxdmobj_SecurityListFree(&list);
    return hr;
}

// ---- The engines ------------------------------------------------------------------------------

struct Engine {
    ServiceThread* session;
    WipRequest* request;
    WipRequest* saved;
    DmObj* libCfg;
    Object cls;
    Object state;
    Object profile;
    HRESULT result = E_FAIL;
    int last = 0;
    std::string error;
    LONG resumeAfter;

    Engine(ServiceThread* s, WipRequest* r, WipRequest* copy, DmObj* lc)
        : session(s), request(r), saved(copy), libCfg(lc), cls(libTypeOf(s), vyxDmObjTypeClassCfg),
          state(libTypeOf(s), vyxDmObjTypeStateCfg), profile(libTypeOf(s), vyxDmObjTypeDocProfile),
          resumeAfter(doneStep(r))
    {
    }
    ClassCfg* classCfg() { return cls.as<ClassCfg>(); }
    StateCfg* stateCfg() { return state.as<StateCfg>(); }

    // A step that changes the library runs once: not again when the request
    // resumes after it.
    bool done(int step) const { return step <= resumeAfter; }
    // The operations' view of a step; a step that was under way when the
    // request stopped knows what it queued already.
    Run run(int step)
    {
        Run r{session, request, libCfg, classCfg(), stateCfg(), profile.get()};
        r.resumed = step == resumeAfter + 1 && resumeAfter > 0;
        r.skipItems = r.resumed ? itemsQueued(request) : 0;
        setItemsQueued(request, r.skipItems);
        return r;
    }

    int readClass()
    {
        post(kMsgReadingClass, 0, 1, text(requestClass(request)).c_str());
        setText(cls.get()->hdr.achName, text(requestClass(request)));
        const HRESULT hr = cfgRead(cls.get(), &session->library, 1);
        if (FAILED(hr)) {
            post(kMsgClassFailed, 0, 1, static_cast<unsigned>(hr));
            keepError(&error);
            return STEP_ERROR;
        }
        return 0;
    }
    int readState(const std::string& name)
    {
        post(kMsgReadingState, 0, 1, name.c_str());
        setText(state.get()->hdr.achName, name);
        const HRESULT hr = cfgRead(state.get(), &session->library, 1);
        if (FAILED(hr)) {
            post(kMsgStateFailed, 0, 1, static_cast<unsigned>(hr));
            keepError(&error);
            return STEP_ERROR;
        }
        return 0;
    }
    bool profileRead = false;

    int readProfile()
    {
        post(kMsgReadingData, 0, 1);
        const HRESULT hr = cmdDocProfile(profile.get(), &request->docId, 1, stateCfg(), session);
        if (FAILED(hr)) {
            post(kMsgReadDataFailed, 0, 1, static_cast<unsigned>(hr));
            keepError(&error);
            return STEP_ERROR;
        }
        profileRead = true;
        classify();
        return 0;
    }
    // The request's document id as the library's commands expect it:
    // classified, in the state its profile names (the stored request keeps
    // only the id itself).
    void classify()
    {
        if (!request->docId.achDisplay2[0])
            setText(request->docId.achDisplay2, text(requestClass(request)));
        char value[65] = {};
        vyxdmobj_DocProfileGetAttrValue(value, sizeof value,
                                        reinterpret_cast<LibCfg*>(libCfg)->properties.achState, profile.get());
        if (value[0])
            setText(request->docId.achDisplay3, value);
    }
    int writeProfile(bool caseToo = true)
    {
        if (caseToo && (transitionOptions(stateCfg()) & kTransCaseModification))
            caseModification(profile.get(), (transitionOptions(stateCfg()) & kTransLowerCase) != 0, session);
        post(kMsgWritingData, 0, 1);
        const HRESULT hr = cmdDocProfile(profile.get(), &request->docId, 5, stateCfg(), session);
        if (FAILED(hr)) {
            post(kMsgWriteDataFailed, 0, 1, static_cast<unsigned>(hr));
            keepError(&error);
            return STEP_ERROR;
        }
        return 0;
    }
    // Steps 16 to 19, alike in both engines; threshold: the first step after
    // which a stopped request is not put back.
    int finish(int step, int threshold)
    {
        switch (step) {
        case STEP_LAST:
            if (vyxwpprc_serviceCheckForStop(0) && last < threshold) {
                post(kMsgPutBack, 0, 1);
                // Put back as it was before the lock, keeping what is done.
                setDoneStep(saved, doneStep(request));
                cfgCommand(reinterpret_cast<DmObj*>(saved), kCmdModify, &session->library);
            }
            return STEP_CLEANUP;
        case STEP_ERROR:
            post(kMsgErrored, 0, 1);
            setRequestState(request, kRequestStateErrored);
            setText(errorMsg(request), error);
            tellErrored(request, error);
            cfgCommand(reinterpret_cast<DmObj*>(request), kCmdModify, &session->library);
            return 0;
        default:
            return 0;
        }
    }
};

} // namespace

namespace {

// Whether the library holds a request of the kind for the configuration and
// the request's document, in any state.
bool requestQueued(Run& run, LONG kind, const std::string& config)
{
    const ServiceRequestKind* k = vyxservc_queueRequestKind(kind);
    if (!k)
        return false;
    constexpr std::size_t kSearchKindAt = 1844, kEntryDocId = 160;
    constexpr LONG kSearchAny = 3;
    Object search(libTypeOf(run.session), vyxDmObjTypeVyxSearch);
    auto* s = search.as<VyxSearch>();
    s->lSearchType = 1;
    s->lSubType = k->searchSelector;
    s->lObjKind = kind;
    s->lLimit2 = 1000;
    s->dwCriteriaFlags = static_cast<DWORD>(k->searchMember);
    setWordAt(s, kSearchKindAt, static_cast<DWORD>(kSearchAny));
    utlVyxList found{};
    char wanted[65] = {}, version[33] = {};
    vyxdmobj_DocIdGetIdAndVersion(wanted, sizeof wanted, version, sizeof version, &run.request->docId);
    bool queued = false;
    if (SUCCEEDED(cfgSearch(&found, search.get(), &run.session->library, 0))) {
        for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&found, k->entrySize) && !queued; ++i) {
            const auto* entry = static_cast<const BYTE*>(vyxutil_utlVyxListItem(&found, i, k->entrySize));
            char id[65] = {}, v[33] = {};
            vyxdmobj_DocIdGetIdAndVersion(id, sizeof id, v, sizeof v, reinterpret_cast<const DocId*>(entry + kEntryDocId));
            queued = sameIgnoringCase(textAt(entry, 0, 65), config) && std::strcmp(id, wanted) == 0;
        }
    }
    vyxutil_utlVyxListFree(&found, nullptr, k->entrySize);
    return queued;
}

} // namespace

bool takeItem(Run& run, LONG kind, const std::string& config)
{
    if (run.skipItems > 0) {
        --run.skipItems;
        return run.skipItems == 0 && !requestQueued(run, kind, config);
    }
    setItemsQueued(run.request, itemsQueued(run.request) + 1);
    cfgCommand(reinterpret_cast<DmObj*>(run.request), kCmdModify, &run.session->library);
    return true;
}

HRESULT documentCommand(DmObj* cmd, const DocId* docId, ServiceThread* session, utlVyxList* returned, bool withList)
{
    DocIds ids(docId);
    utlVyxList* list = withList ? (returned ? returned : ids.get()) : nullptr;
    if (returned && withList) {
        vyxdmobj_DocIdListFree(returned);
        vyxdmobj_DocIdListCreate(returned, 0);
        DocId one = *docId;
        std::memset(one.reserved, 0, sizeof one.reserved);   // its result field
        vyxdmobj_DocIdListAddObject(returned, &one);
    }
    HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(list, reinterpret_cast<DmCmd*>(cmd), nullptr, 0, {}, &session->library);
    const auto* block = reinterpret_cast<const VyxErrorBlock*>(reinterpret_cast<const BYTE*>(cmd) + offsetof(DmCmd, errorDesc));
    if (SUCCEEDED(hr) && FAILED(block->hrCode))
        hr = block->hrCode;
    // A list command reports the document's own status in its id.
    if (SUCCEEDED(hr) && list && vyxutil_utlVyxListHeldCount(list, sizeof(DocId)) > 0) {
        HRESULT own = S_OK;
        std::memcpy(&own, static_cast<const DocId*>(vyxutil_utlVyxListItem(list, 0, sizeof(DocId)))->reserved, sizeof own);
        if (FAILED(own))
            hr = own;
    }
    if (FAILED(block->hrCode) || block->dwSource != 0) {
        char message[256] = {};
        vyxdmerror_formatVyxMsg(message, sizeof message, block);
        if (message[0])
            post(kMsgCommandError, 0, 1, message);
    }
    if (FAILED(hr))
        plat::tracef(trace(), plat::kTraceError, "document command %d failed (0x%x)",
                     static_cast<int>(reinterpret_cast<DmCmd*>(cmd)->cmdId), static_cast<unsigned>(hr));
    return hr;
}

HRESULT cmdDocProfile(DmObj* profile, const DocId* docId, LONG mode, StateCfg* state, ServiceThread* session)
{
    Object cmd(libTypeOf(session), vyxDmObjTypeDmCmd);
    auto* c = cmd.as<DmCmd>();
    c->cmdId = kDocDataCmd;
    std::memcpy(cmd.bytes() + kDmCmdDocId, docId, sizeof(DocId));
    setWordAt(c, kDmCmdSubCommand, static_cast<DWORD>(mode));
    DWORD flags = 0;
    if (profile) {
        flags |= kDataProfile;
        const LONG type = libTypeOf(session);
        const DWORD options = state ? libraryOptions(state) : 0;
        if ((type == vyxLibTypeBrixomDS && (options & kLibOptionIndexBrixom)) ||
            (type == vyxLibTypeVelcorDoc && (options & kLibOptionIndexVelcor)))
            flags |= kDataIndex;
        c->pProfile = plat::Slot<DmObj>::adopt(profile);
    }
    setWordAt(c, kDmCmdModeFlags, flags);
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, c, nullptr, 0, {}, &session->library);
    c->pProfile.release();
    (void)kCmdFlags;
    return hr;
}

HRESULT stateNameFromDisplayName(std::string* out, const std::string& className, const std::string& displayName,
                                 ClientLib* lib)
{
    if (!out || className.empty() || displayName.empty())
        return E_FAIL;
    Partials found;
    linkSearch(found.get(), lib, {{vyxDmObjTypeClassCfg, className}}, vyxDmObjTypeStateCfg, 1);
    for (DWORD i = 0; i < found.count(); ++i) {
        const std::string name = found.name(i);
        if (name.empty())
            continue;
        Object state(lib->session.hdr.libType, vyxDmObjTypeStateCfg);
        setText(state.get()->hdr.achName, name);
        if (SUCCEEDED(cfgRead(state.get(), lib, 1)) &&
            sameIgnoringCase(text(stateDisplayName(state.as<StateCfg>())), displayName)) {
            *out = name;
            return 0;
        }
    }
    *out = displayName;
    return 0;
}

HRESULT processTransition(int* more, WipRequest* request, WipRequest* saved, DmObj* libCfg, ServiceThread* session)
{
    Engine e(session, request, saved, libCfg);
    int step = STEP_READCLASSCFG;
    while (step <= STEP_END) {
        if (step < STEP_LAST && !session->bStoppingProcess && vyxwpprc_serviceCheckForStop(0))
            step = STEP_LAST;
        int next = 0;
        switch (step) {
        case STEP_READCLASSCFG: next = e.readClass(); break;
        case STEP_READSTATECFG: next = e.readState(text(destState(request))); break;
        case STEP_PREPROCESSCALLBACK:
            if (!e.done(step) && preProcessCallbacks(e.stateCfg())[0][0]) {
                post(kMsgPreCallbacks, 0, 1);
                if (processCallback(request, kPreProcess, e.classCfg(), e.stateCfg(), session) != 0)
                    next = STEP_LAST;
            }
            break;
        case STEP_READDOCUMENTDATA: next = e.readProfile(); break;
        case STEP_PROCESSDOCTRANSITIONS: {
            if (e.done(step))
                break;
            post(kMsgDocTransitions, 0, 1);
            const std::string remembered = text(destState(request));
            int reprocess = 0, deleted = 0;
            Run run{session, request, libCfg, e.classCfg(), e.stateCfg(), e.profile.get()};
            if (FAILED(docTransitions(&reprocess, &deleted, more, run))) {
                keepError(&e.error);
                next = STEP_ERROR;
            }
            if (deleted) {
                next = STEP_DELETEREQUEST;
            } else if (reprocess && !sameIgnoringCase(text(destState(request)), remembered)) {
                post(kMsgReprocessed, 0, 1, text(destState(request)).c_str());
                e.profile.reset();
                e.state.reset();
                next = STEP_READSTATECFG;
            } else if (next == 0) {
                markDone(request, step, session);
            }
            break;
        }
        case STEP_PREPROCESSATTRMODS:
            if (e.done(step))
                break;
            post(kMsgAttrBefore, 0, 1);
            if (FAILED(attributeModifications(kModifyBefore, e.profile.get(), e.classCfg(), e.stateCfg(), request, session))) {
                keepError(&e.error);
                next = STEP_ERROR;
            } else {
                markDone(request, step, session);
            }
            break;
        case STEP_PROCESSWIPOPERATION: {
            if (e.done(step))
                break;
            int deleted = 0;
            Run run = e.run(step);
            if (FAILED(transitionActions(&deleted, run))) {
                keepError(&e.error);
                next = STEP_ERROR;
            }
            if (deleted) {
                next = STEP_DELETEREQUEST;
            } else if (next == 0) {
                // What the actions put into the profile (the state, numbers)
                // is stored before the step counts as done: a resumed
                // request never draws a number again.
                next = e.writeProfile(false);
                e.classify();
                if (next == 0)
                    markDone(request, step, session);
            }
            break;
        }
        case STEP_POSTPROCESSATTRMODS:
            if (e.done(step))
                break;
            post(kMsgAttrAfter, 0, 1);
            if (FAILED(attributeModifications(kModifyAfter, e.profile.get(), e.classCfg(), e.stateCfg(), request, session))) {
                keepError(&e.error);
                next = STEP_ERROR;
            } else {
                markDone(request, step, session);
            }
            break;
        case STEP_WRITEDOCUMENTDATA:
            if (e.done(step))
                break;
            next = e.writeProfile();
            if (next == 0)
                markDone(request, step, session);
            break;
        case STEP_LIBRARYOPTIONS: {
            if (e.done(step))
                break;
            Run run{session, request, libCfg, e.classCfg(), e.stateCfg(), e.profile.get()};
            if (FAILED(libraryOptionsStep(run))) {
                keepError(&e.error);
                next = STEP_ERROR;
            } else {
                markDone(request, step, session);
            }
            break;
        }
        case STEP_QUEUEOPTIONS: {
            if (e.done(step))
                break;
            Run run = e.run(step);
            if (FAILED(queueOptionsStep(run))) {
                keepError(&e.error);
                next = STEP_ERROR;
            } else {
                markDone(request, step, session);
            }
            break;
        }
        case STEP_NOTIFICATIONS:
            if (e.done(step))
                break;
        {
            post(kMsgNotifications, 0, 1);
            Run run = e.run(step);
            e.result = notifications(e.error, e.result, e.classCfg(), e.stateCfg(), request, session, run);
            markDone(request, step, session);
            break;
        }
        case STEP_PROCESSWIPACTIONS:
            if (e.done(step))
                break;
            e.result = processWipActions(request, e.classCfg(), session);
            if (FAILED(e.result)) {
                keepError(&e.error);
                next = STEP_ERROR;
            } else {
                markDone(request, step, session);
            }
            break;
        case STEP_SECURITYACTIONS:
            if (e.done(step))
                break;
            e.result = processSecurityActions(request, e.stateCfg(), session);
            if (FAILED(e.result)) {
                keepError(&e.error);
                next = STEP_ERROR;
            } else {
                markDone(request, step, session);
            }
            break;
        case STEP_DELETEREQUEST:
            post(kMsgDeleted, 0, 1);
            cfgCommand(reinterpret_cast<DmObj*>(request), kCmdDelete, &session->library);
            e.result = 0;
            break;
        case STEP_LAST:
        case STEP_ERROR:
        case STEP_CLEANUP:
            next = e.finish(step, STEP_SECURITYACTIONS);
            break;
        case STEP_POSTPROCESSCALLBACK:
            if (session->bStoppingProcess != 1 && postProcessCallbacks(e.stateCfg())[0][0]) {
                post(kMsgPostCallbacks, 0, 1);
                processCallback(request, kPostProcess, e.classCfg(), e.stateCfg(), session);
            }
            break;
        default: break;
        }
        e.last = step;
        step = next ? next : step + 1;
    }
    return e.result;
}

HRESULT processAction(WipRequest* request, WipRequest* saved, DmObj* libCfg, ServiceThread* session)
{
    Engine e(session, request, saved, libCfg);
    const bool locked = requestState(request) == kRequestStateInProcess;
    bool attributeWork = false;
    const LONG command = actionCmdId(request);
    int step = STEP_READCLASSCFG;
    while (step <= STEP_END) {
        if (step < STEP_LAST && !session->bStoppingProcess && vyxwpprc_serviceCheckForStop(0))
            step = STEP_LAST;
        int next = 0;
        switch (step) {
        case STEP_READCLASSCFG: next = e.readClass(); break;
        case STEP_READDOCUMENTDATA: {
            if (command == kDeleteCmd) {
                next = STEP_PROCESSWIPOPERATION;
                break;
            }
            bool attributeCommand = false;
            const bool asked = attributeCommandAsked(command, actionOptions(e.classCfg()), &attributeCommand);
            if (!attributeCommand) {
                attributeWork = true;
                break;
            }
            if (!asked || !reinterpret_cast<LibCfg*>(libCfg)->properties.achState[0])
                break;
            if (e.readProfile() != 0)
                break;   // no jump: the action goes on without the state
            char value[257] = {};
            vyxdmobj_DocProfileGetAttrValue(value, sizeof value,
                                            reinterpret_cast<LibCfg*>(libCfg)->properties.achState, e.profile.get());
            if (!value[0])
                break;
            std::string name;
            stateNameFromDisplayName(&name, text(requestClass(request)), value, &session->library);
            if (e.readState(name) == 0)
                attributeWork = true;
            break;
        }
        case STEP_PREPROCESSATTRMODS:
            if (!attributeWork || e.done(step))
                break;
            post(kMsgAttrBefore, 0, 1);
            if (FAILED(attributeModifications(kModifyBefore, e.profile.get(), e.classCfg(), e.stateCfg(), request, session))) {
                keepError(&e.error);
                next = STEP_ERROR;
            } else if (locked) {
                markDone(request, step, session);
            }
            break;
        case STEP_PROCESSWIPOPERATION:
            if (e.done(step))
                break;
            e.result = processWipActions(request, e.classCfg(), session);
            if (FAILED(e.result)) {
                keepError(&e.error);
                next = STEP_CLEANUP;
            } else if (command == kDeleteCmd) {
                // A request that this session holds is done: it goes, so that
                // no later pass takes it up again.
                next = locked ? STEP_DELETEREQUEST : STEP_CLEANUP;
            } else if (locked) {
                markDone(request, step, session);
            }
            break;
        case STEP_POSTPROCESSATTRMODS:
            if (!attributeWork || e.done(step))
                break;
            post(kMsgAttrAfter, 0, 1);
            if (FAILED(attributeModifications(kModifyAfter, e.profile.get(), e.classCfg(), e.stateCfg(), request, session))) {
                keepError(&e.error);
                next = STEP_ERROR;
            } else if (locked) {
                markDone(request, step, session);
            }
            break;
        case STEP_WRITEDOCUMENTDATA:
            // A profile that was never read is not written: it would blank
            // the document's properties.
            if (e.done(step) || !e.profileRead)
                break;
            next = e.writeProfile();
            break;
        case STEP_DELETEREQUEST:
            post(kMsgDeleted, 0, 1);
            cfgCommand(reinterpret_cast<DmObj*>(request), kCmdDelete, &session->library);
            e.result = 0;
            break;
        case STEP_LAST:
        case STEP_ERROR:
        case STEP_CLEANUP:
            next = e.finish(step, STEP_PROCESSWIPOPERATION);
            break;
        default: break;
        }
        e.last = step;
        step = next ? next : step + 1;
    }
    return e.result;
}

} // namespace wp
