// services/automation/pcjob.cpp — job processing: a job request is turned
// into its task list, selects its documents by rule and makes one document
// request each (or carries the tasks itself), waits for approvals, and when
// its work is done is deleted and queues its follow-up job.

#include "services/automation/pcinternal.h"

#include "core/objects/queries/query.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/searchresults.h"
#include "core/util/safestring.h"
#include "library/lbcmd/vyxlbcmd.h"

#include <ctime>
#include <strings.h>

namespace pcsrv {

// Defined outside this source. notifyForApproval calls it once per selected document and stops at
// the first failure.
HRESULT queueNotificationRequest(const std::string& notification, const DocId& doc, ClientLib* lib);

namespace {

// Used twice in selectDocuments: as the search's own limit and as the number of rows requested.
constexpr LONG kSearchBatch = 5000;
// The view of the document search's rows (the view settings at 1844).
constexpr std::size_t kSearchRequested = 1560;
// These are byte offsets from the start of the search record, written with put and setTextAt
// because the view settings have no named members here. With the base at 1844, the field count is
// at 2192, the first field name at 2196, the column count at 4796 and the text size at 8496. If
// the record layout changes, they must move with it.
constexpr std::size_t kSearchViewFieldCount = 1844 + 348;
constexpr std::size_t kSearchViewFields = 1844 + 352;
constexpr std::size_t kSearchViewColumns = 1844 + 2952;
constexpr std::size_t kSearchViewTextSize = 1844 + 6652;

// The job configuration (kind 50) as the service reads it.
struct Job {
    std::string name;
    // jobLevel decides who carries the tasks. When set, the job request runs them itself and has
    // no children; otherwise phaseSelection makes one document request per selected document, and
    // the job request waits for them.
    bool jobLevel = false, approval = false, approvalOption = false, allowRequeue = false;
    bool collective = false, logActivity = false, docHistory = false;
    // Only the low three bits of processOption reach a request or an approval. approvalNotifyType
    // 2 queues a notification for each document, 3 only checks that the notification can be read,
    // and other values skip the notice.
    LONG processOption = 0, approvalNotifyType = 0;
    std::string approvalNotification, stampProperty, nextJob, selection, action;
    // selectionKind 1 means selection names a rule, any other value a rule set. actionKind 2 means
    // action names an action set, any other value a single action.
    LONG selectionKind = 0, actionKind = 0;
    // Takes effect only for a job that is not at job level and that names a stamp property; see
    // the filter in phaseSelection.
    bool skipExecuted = false;
    std::vector<std::string> prePlugins, postPlugins;

    // The flag word of a new request for this job, without a priority. submitNextJob adds that
    // from the low four bits of the request it is building. A processOption of 9 goes in as 1,
    // because only three bits are kept.
    DWORD requestFlags() const
    {
        return (collective ? pr::kCollective : 0) | (logActivity ? pr::kLogActivity : 0)
               | (docHistory ? pr::kDocHistory : 0) | ((static_cast<DWORD>(processOption) & 0x7) << pr::kOptionShift);
    }
};

// The names of the filled slots, in slot order. Empty slots are dropped, so "", "P", "" gives just
// "P" and no nameless task gets into a task list.
std::vector<std::string> pluginNames(const NameTriple& names)
{
    std::vector<std::string> out;
    for (const auto& n : names) {
        std::string s = textAt(n, 0, sizeof n);
        if (!s.empty())
            out.push_back(s);
    }
    return out;
}

// Reads the configuration into the plain Job form, so that callers need no record buffer. On
// failure *job is left untouched and the failure has already been posted. A caller that must also
// stop the request marks it errored itself.
HRESULT readJob(Job* job, const std::string& name, ClientLib* lib, int level)
{
    post(kMsgReadingCfg, level, kindName(vyxDmObjTypeJobCfg).c_str(), name.c_str());
    // cfgRead fills the record in place, so the buffer has the largest object size whatever the
    // kind.
    std::vector<BYTE> buffer(kDmObjLargestSize);
    auto* obj = reinterpret_cast<DmObj*>(buffer.data());
    vyxdmobj_ObjectInitialize(obj, lib->session.hdr.libType, vyxDmObjTypeJobCfg, nullptr);
    vyxutil_utlSafeStrcpy(obj->hdr.achName, sizeof obj->hdr.achName, name.c_str());
    const HRESULT hr = cfgRead(obj, lib, true);
    const auto* j = reinterpret_cast<const JobCfg*>(obj);
    if (SUCCEEDED(hr)) {
        job->name = name;
        job->jobLevel = j->alValues[1] != 0;
        job->approval = j->alValues[2] != 0;
        job->approvalOption = j->alValues[3] != 0;
        job->allowRequeue = j->alValues[4] != 0;
        job->collective = j->alValues[5] != 0;
        job->logActivity = j->alValues[6] != 0;
        job->docHistory = j->alValues[7] != 0;
        job->approvalNotifyType = j->alValues[10];
        job->processOption = j->alValues[12];
        // The text fields have fixed sizes, so each is read with its own size as the bound.
        job->stampProperty = textAt(j->achText, 0, sizeof j->achText);
        job->approvalNotification = textAt(j->achName1, 0, sizeof j->achName1);
        job->nextJob = textAt(j->achName2, 0, sizeof j->achName2);
        job->selection = textAt(j->achName3, 0, sizeof j->achName3);
        job->selectionKind = j->lValue1;
        job->action = textAt(j->achName4, 0, sizeof j->achName4);
        job->actionKind = j->lValue2;
        job->skipExecuted = j->lValue3 != 0;
        job->prePlugins = pluginNames(j->names1);
        job->postPlugins = pluginNames(j->names2);
    }
    // Freed on success and failure alike. This is possible because the texts were copied into job
    // before this point.
    vyxdmobj_ObjectFree(obj);
    if (FAILED(hr))
        post(kMsgCfgReadFailed, level, static_cast<unsigned>(hr), kindName(vyxDmObjTypeJobCfg).c_str(), name.c_str());
    return hr;
}

// Reads any configuration kind by name into the caller's buffer. Record pointers taken from it are
// valid only while that buffer lives and is not assigned again.
HRESULT readObject(std::vector<BYTE>* buffer, LONG kind, const std::string& name, ClientLib* lib, int level)
{
    buffer->assign(kDmObjLargestSize, 0);
    auto* obj = reinterpret_cast<DmObj*>(buffer->data());
    vyxdmobj_ObjectInitialize(obj, lib->session.hdr.libType, kind, nullptr);
    vyxutil_utlSafeStrcpy(obj->hdr.achName, sizeof obj->hdr.achName, name.c_str());
    const HRESULT hr = cfgRead(obj, lib, true);
    if (FAILED(hr))
        post(kMsgCfgReadFailed, level, static_cast<unsigned>(hr), kindName(kind).c_str(), name.c_str());
    return hr;
}

// Appends a task; a list that outgrows its field is refused, never cut.
HRESULT addTask(std::string* list, LONG kind, const std::string& name, int level)
{
    // appendTask leaves the list as it was when the task does not fit. The failure returned here
    // ends the whole build, and phaseNew then marks the request errored rather than storing a list
    // with tasks missing.
    if (!appendTask(list, kind, name)) {
        post(kMsgTaskListTooLong, level, kindName(kind).c_str(), name.c_str());
        return E_FAIL;
    }
    post(kMsgTaskAdded, level, kindName(kind).c_str(), name.c_str());
    return S_OK;
}

HRESULT addPlugins(std::string* list, const std::vector<std::string>& names, int level)
{
    for (const auto& n : names)
        if (const HRESULT hr = addTask(list, kTaskPlugin, n, level); FAILED(hr))
            return hr;
    return S_OK;
}

// Adds an action or action set to the list in the order it will run: first plug-ins, then the
// action or the set's members, then last plug-ins. A set with first plug-in P1, members A (first
// plug-in P2) and B, and last plug-in P3 gives P1, P2, A, B, P3. On failure, failedKind and
// failedName tell the caller which object could not be added, which may be a nested member.
HRESULT buildTaskList(int level, std::string* list, LONG kind, const std::string& name, ClientLib* lib,
                      LONG* failedKind, std::string* failedName)
{
    *failedKind = kind;
    *failedName = name;
    if (kind == kTaskActionSet || kind == kTaskAction) {
        std::vector<BYTE> buffer;
        if (const HRESULT hr = readObject(&buffer, kind, name, lib, level); FAILED(hr))
            return hr;
        const auto* obj = reinterpret_cast<const DmObj*>(buffer.data());
        if (kind == kTaskActionSet) {
            const auto* set = reinterpret_cast<const ActionSetCfg*>(obj);
            if (HRESULT hr = addPlugins(list, pluginNames(set->names1), level); FAILED(hr))
                return hr;
            // The count comes from the stored record, so it is held to the size of the entries
            // array before it drives the loop.
            const int count = std::clamp<int>(set->count, 0, kActionSetEntryCount);
            for (int i = 0; i < count; ++i) {
                const auto& e = set->entries[i];
                // An entry value of 2 marks a nested action set, any other value a single action.
                // Nested sets are expanded in place by the recursive call, so the finished list
                // holds no sets.
                const LONG memberKind = e.lValue == 2 ? kTaskActionSet : kTaskAction;
                if (HRESULT hr = buildTaskList(level, list, memberKind, textAt(e.achAction, 0, sizeof e.achAction),
                                               lib, failedKind, failedName);
                    FAILED(hr))
                    return hr;
            }
            *failedKind = kind, *failedName = name;
            return addPlugins(list, pluginNames(set->names2), level);
        }
        const auto* action = reinterpret_cast<const XActionCfg*>(obj);
        if (HRESULT hr = addPlugins(list, pluginNames(action->names1), level); FAILED(hr))
            return hr;
        if (HRESULT hr = addTask(list, kTaskAction, name, level); FAILED(hr))
            return hr;
        return addPlugins(list, pluginNames(action->names2), level);
    }
    return addTask(list, kind, name, level);
}

// Whether a process request for the job exists already. At most one result is asked for, since
// only its existence matters. A failed search counts as "not queued", so submitNextJob goes on and
// adds the job.
bool jobAlreadyQueued(const std::string& name, ServiceThread* session)
{
    Request probe(session->library.session.hdr.libType);
    probe.setWord(pr::kObjType, vyxDmObjTypeJobCfg);
    probe.setText(pr::kObjName, pr::kNameSize, name);
    std::vector<std::vector<BYTE>> found;
    return SUCCEEDED(searchRequests(&found, session, 2, 1, &probe)) && !found.empty();
}

LONG now() { return static_cast<LONG>(std::time(nullptr)); }

// An approval request (kind 63), added; its key.
HRESULT addApproval(std::string* key, LONG objType, const std::string& objName, const Job& job, LONG priority,
                    LONG parentType, const std::string& parentName, const std::string& parentKey, LONG documents,
                    ClientLib* lib)
{
    std::vector<BYTE> buffer(kDmObjLargestSize);
    auto* obj = reinterpret_cast<DmObj*>(buffer.data());
    vyxdmobj_ObjectInitialize(obj, lib->session.hdr.libType, vyxDmObjTypeApprovalRequest, nullptr);
    auto* a = reinterpret_cast<ApprovalRequest*>(obj);
    // The priority takes bits 0 to 3, the four switches bits 4 to 7 and the process option bits 8
    // to 10. Priority 5 with collective, document history and option 3 gives 0x355. These places
    // are the approval record's own and are written out here instead of using the request's flag
    // constants.
    a->dwFlags = (static_cast<DWORD>(priority) & 0xF) | (job.collective ? 1u << 4 : 0) | (job.logActivity ? 1u << 5 : 0)
                 | (job.docHistory ? 1u << 6 : 0) | (job.approvalOption ? 1u << 7 : 0)
                 | ((static_cast<DWORD>(job.processOption) & 0x7) << 8);
    a->lKeyNumber = objType;
    vyxutil_utlSafeStrcpy(a->achKeyText, sizeof a->achKeyText, objName.c_str());
    a->lValue3 = 0;   // open
    // Type, name and key together link the approval to what it belongs to. The job's approval
    // points to the process request, a document's approval to the job's approval.
    a->lValue4 = parentType;
    vyxutil_utlSafeStrcpy(a->achText4, sizeof a->achText4, parentName.c_str());
    vyxutil_utlSafeStrcpy(a->achText1, sizeof a->achText1, parentKey.c_str());
    // Document approvals pass -1 and so leave the count unset; the job's approval passes the
    // number of selected documents, which may be 0.
    if (documents >= 0)
        a->alKeyed[0] = documents;
    // The key is taken from the record after the add and before the record is freed. Callers use
    // it only when the add succeeded.
    const HRESULT hr = cfgCmd(obj, kCmdAdd, lib);
    *key = textAt(obj->hdr.achShortId, 0, sizeof obj->hdr.achShortId);
    vyxdmobj_ObjectFree(obj);
    return hr;
}

// The notification's configuration is read first for every type passed in, so an unreadable one
// fails here before anything is queued. If queuing fails partway, the notifications already queued
// stay queued.
HRESULT notifyForApproval(const std::vector<DocId>& docs, LONG type, const std::string& name, ClientLib* lib)
{
    std::vector<BYTE> buffer(kDmObjLargestSize);
    auto* cfg = reinterpret_cast<DmObj*>(buffer.data());
    vyxdmobj_ObjectInitialize(cfg, lib->session.hdr.libType, vyxDmObjTypeNotification, nullptr);
    vyxutil_utlSafeStrcpy(cfg->hdr.achName, sizeof cfg->hdr.achName, name.c_str());
    HRESULT hr = cfgRead(cfg, lib, true);
    if (SUCCEEDED(hr) && type == 2)
        for (const DocId& d : docs)
            if (FAILED(hr = queueNotificationRequest(name, d, lib)))
                break;
    vyxdmobj_ObjectFree(cfg);
    return hr;
}

// The documents of the selection (document command 38 with the criteria of
// the rule or rule set).
HRESULT selectDocuments(std::vector<DocId>* docs, Request* r, ServiceThread* session)
{
    ClientLib* lib = &session->library;
    const int level = r->level();
    const LONG kind = r->taskType();
    RuleSource source;
    source.libType = lib->session.hdr.libType;
    // Taken once, so that all date rules of one selection are worked out from the same moment,
    // however long reading the rules takes.
    source.now = now();
    // buildDocsSearch knows only names and plain rule forms. These two callbacks do the reading
    // and convert the record while its buffer is still alive.
    source.readRule = [&](const std::string& name, RuleData* rule) {
        std::vector<BYTE> b;
        post(kMsgReadingCfg, level, kindName(kTaskRule).c_str(), name.c_str());
        const HRESULT hr = readObject(&b, kTaskRule, name, lib, level);
        if (SUCCEEDED(hr))
            *rule = ruleFromRecord(reinterpret_cast<const DmObj*>(b.data()));
        return hr;
    };
    source.readRuleSet = [&](const std::string& name, std::vector<RuleSetMember>* members) {
        std::vector<BYTE> b;
        post(kMsgReadingCfg, level, kindName(kTaskRuleSet).c_str(), name.c_str());
        const HRESULT hr = readObject(&b, kTaskRuleSet, name, lib, level);
        if (SUCCEEDED(hr))
            *members = membersFromRecord(reinterpret_cast<const DmObj*>(b.data()));
        return hr;
    };
    std::vector<VyxCriteria> criteria;
    // Builds all criteria before the search record is set up, so an unreadable rule ends the phase
    // without a search having run.
    HRESULT hr = buildDocsSearch(&criteria, kind, r->taskName(), 0, 0, source);
    if (FAILED(hr)) {
        errorAndMark(lib, r, kMsgSelectionFailed, static_cast<unsigned>(hr), kindName(kind).c_str(), r->taskName().c_str());
        return hr;
    }
    post(kMsgSearchingDocs, level, kindName(kind).c_str(), r->taskName().c_str());
    std::vector<BYTE> buffer(kDmObjLargestSize);
    auto* search = reinterpret_cast<VyxSearch*>(buffer.data());
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(search), source.libType, vyxDmObjTypeVyxSearch, nullptr);
    search->lSearchType = kVyxSearchByCriteria;
    search->lSubType = kVyxSearchSubRows;   // rows carry the criteria to the library and the ids back
    search->dwCriteriaFlags = kVyxSearchCriteriaFlags;
    search->lLimit2 = kSearchBatch;
    put<DWORD>(search, kSearchRequested, kSearchBatch);
    if (source.libType == vyxLibTypeVelcorDoc || source.libType == vyxLibTypeHoldfastMgr)
        search->dwLibCriteriaFlags |= kLibCriteriaAll;
    // One view column: the first property the rule tests.
    if (!criteria.empty()) {
        setTextAt(search, kSearchViewFields, 65, criteria.front().achPropertyName);
        put<LONG>(search, kSearchViewFieldCount, 1);
        put<DWORD>(search, kSearchViewColumns, 1);
        put<LONG>(search, kSearchViewTextSize, 256);
    }
    for (const VyxCriteria& c : criteria)
        vyxdmobj_VyxQueryCriteriaListAdd(&search->criteria, &c);
    DocSearchResults rows{};
    hr = vyxlbcmd_cmdProcessSearchRows(search, &rows, lib);
    // A row whose document id cannot be formed is skipped and does not fail the selection. After a
    // failed search the loop does not run, so docs stays as it was.
    for (DWORD i = 0; SUCCEEDED(hr) && i < rows.dwNumRows; ++i) {
        DocId id{};
        if (SUCCEEDED(vyxdmobj_DocIdGetFromDocSearchResults(&id, &rows, i)))
            docs->push_back(id);
    }
    // Rows and search record are released on both outcomes, before the failure is reported.
    vyxdmobj_DocSearchResultsFree(&rows);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(search));
    if (FAILED(hr))
        errorAndMark(lib, r, kMsgSearchFailed, static_cast<unsigned>(hr));
    return hr;
}

// This text becomes the document request's object name, and stampExecutionOnDoc later receives it
// to find the document again. Its separator must therefore stay the one used by those who read it.
std::string docIdText(const DocId& d)
{
    char text[1024] = {};
    vyxdmobj_DocIdToString(&d, text, sizeof text, kDocIdSeparator);
    return text;
}

// Tells workOnJob what to do with the lock. Kept also covers failures: the record still exists, so
// its lock must be given up. Deleted means that there is no record left to unlock.
enum class PhaseEnd { Kept, Deleted };

// First phase, for a request without a current task. It makes the selection rule the current task
// and stores the whole task list as still to do. The status is not changed, so the request stays
// ready and a later turn goes on with phaseSelection.
PhaseEnd phaseNew(Request* r, ServiceThread* session)
{
    ClientLib* lib = &session->library;
    Job job;
    if (const HRESULT hr = readJob(&job, r->objName(), lib, r->level()); FAILED(hr)) {
        errorAndMark(lib, r, kMsgCfgReadFailed, static_cast<unsigned>(hr), kindName(r->objType()).c_str(),
                     r->objName().c_str());
        return PhaseEnd::Kept;
    }
    r->setWord(pr::kTaskType, job.selectionKind == 1 ? kTaskRule : kTaskRuleSet);
    r->setText(pr::kTaskName, pr::kShortSize, job.selection);
    r->setText(pr::kCompleted, pr::kNameSize, "");
    r->setText(pr::kToDo, pr::kNameSize, "");
    post(kMsgBuildingTasks, r->level(), r->objName().c_str());
    std::string list;
    LONG failedKind = 0;
    std::string failedName;
    // The job's own plug-ins enclose everything the action brings, so they are added before and
    // after buildTaskList.
    HRESULT hr = addPlugins(&list, job.prePlugins, r->level());
    if (SUCCEEDED(hr))
        hr = buildTaskList(r->level(), &list, job.actionKind == 2 ? kTaskActionSet : kTaskAction, job.action, lib,
                           &failedKind, &failedName);
    if (SUCCEEDED(hr))
        hr = addPlugins(&list, job.postPlugins, r->level());
    if (FAILED(hr)) {
        errorAndMark(lib, r, kMsgTaskListFailed, static_cast<unsigned>(hr), kindName(failedKind).c_str(),
                     failedName.c_str());
        return PhaseEnd::Kept;
    }
    // The list is written to the request only when complete, and one updateRequest stores it
    // together with the selection task set above.
    r->setText(pr::kToDo, pr::kNameSize, list);
    if (FAILED(hr = updateRequest(r, lib)))
        errorAndMark(lib, r, kMsgTaskListUpdateFailed, static_cast<unsigned>(hr));
    return PhaseEnd::Kept;
}

// A selection may carry a special name meaning that no search is to be done. That name is a text
// of the message module, so it follows the module in use. Case is ignored, and an empty message
// text matches nothing.
bool isNoSelectionRule(const std::string& name)
{
    char text[65] = {};
    vyxutil_utlRscFormatMsg(text, sizeof text, messageModule(), kMsgNoSelectionRule);
    return text[0] && strcasecmp(text, name.c_str()) == 0;
}

// Second phase: selects the documents, then either readies the job request to carry the tasks or
// spreads them over document requests. With an approval configured, the requests wait on approval
// records instead of becoming ready.
PhaseEnd phaseSelection(Request* r, ServiceThread* session)
{
    ClientLib* lib = &session->library;
    const int level = r->level();
    post(kMsgSelection, level, kindName(r->taskType()).c_str(), r->taskName().c_str());
    std::vector<DocId> docs;
    // Only a rule can be the special "no selection" name; a rule set is always searched, whatever
    // it is called.
    if (!(r->taskType() == kTaskRule && isNoSelectionRule(r->taskName()))) {
        if (FAILED(selectDocuments(&docs, r, session)))
            return PhaseEnd::Kept;
        post(kMsgDocsFound, level, static_cast<unsigned>(docs.size()));
        // A search that finds nothing ends the job at once. deleteProcessRequest still queues the
        // follow-up job in that case.
        if (docs.empty())
            return SUCCEEDED(deleteProcessRequest(r, session, nullptr)) ? PhaseEnd::Deleted : PhaseEnd::Kept;
    }
    // Kept before the request's fields change below, since every document request gets this full
    // list.
    const std::string tasks = r->toDo();
    Job job;
    if (const HRESULT hr = readJob(&job, r->objName(), lib, level); FAILED(hr)) {
        errorAndMark(lib, r, kMsgCfgReadFailed, static_cast<unsigned>(hr), kindName(r->objType()).c_str(),
                     r->objName().c_str());
        return PhaseEnd::Kept;
    }
    if (job.skipExecuted && !job.jobLevel && !job.stampProperty.empty()) {
        // Documents that carry the stamp of an earlier run are left out.
        std::vector<DocId> left;
        for (const DocId& d : docs) {
            std::vector<std::string> value;
            readProperties(lib, d, {job.stampProperty}, &value);
            // No value at all and an empty value both count as "not yet run", so such a document
            // stays in the selection.
            if (value.empty() || value[0].empty())
                left.push_back(d);
        }
        docs = std::move(left);
        if (docs.empty())
            return SUCCEEDED(deleteProcessRequest(r, session, nullptr)) ? PhaseEnd::Deleted : PhaseEnd::Kept;
    }
    // The notice goes out before any approval or document request is added, so a failure here
    // leaves none of them behind.
    if (job.approval && (job.approvalNotifyType == 2 || job.approvalNotifyType == 3)) {
        char word[33] = {};
        vyxutil_utlRscFormatMsg(word, sizeof word, messageModule(),
                                job.approvalNotifyType == 2 ? kMsgWordNotifyEach : kMsgWordNotifyNone);
        post(kMsgApprovalNotice, level, word, job.approvalNotification.c_str());
        if (const HRESULT hr = notifyForApproval(docs, job.approvalNotifyType, job.approvalNotification, lib); FAILED(hr)) {
            errorAndMark(lib, r, kMsgApprovalNoticeFailed, static_cast<unsigned>(hr), word, job.approvalNotification.c_str());
            return PhaseEnd::Kept;
        }
    }
    // Called only after the stamp filter, so the count it passes on is that of the documents
    // really left. The approval takes the job request's priority, while document approvals below
    // use 5.
    const auto jobApproval = [&](std::string* key) {
        const HRESULT hr = addApproval(key, kTaskApproval, job.name, job, r->priority(), vyxDmObjTypeProcessRequest,
                                       r->objName(), r->key(), static_cast<LONG>(docs.size()), lib);
        if (FAILED(hr))
            errorAndMark(lib, r, kMsgApprovalAddFailed, static_cast<unsigned>(hr), 50u, job.name.c_str());
        return hr;
    };
    // At job level the selected documents get no requests of their own. They decide whether the
    // job goes ahead at all, and their number goes into the approval.
    if (job.jobLevel) {
        if (job.approval) {
            std::string key;
            if (FAILED(jobApproval(&key)))
                return PhaseEnd::Kept;
            r->setWord(pr::kNumChildren, 0);
            r->setWord(pr::kStatus, kStatusWorking);
            r->setWord(pr::kTaskType, kTaskApproval);
            r->setText(pr::kTaskName, pr::kShortSize, key);
        } else {
            r->setWord(pr::kStatus, kStatusReady);
            r->setWord(pr::kNumChildren, 0);
            // Replaces the selection rule as current task by the first task of the list. Without
            // this, the ready request would run its selection again on the next turn.
            setNextStep(r);
        }
        if (const HRESULT hr = updateRequest(r, lib); FAILED(hr))
            errorAndMark(lib, r, kMsgRequestUpdateFailed, static_cast<unsigned>(hr), kindName(r->taskType()).c_str(),
                         r->taskName().c_str());
        return PhaseEnd::Kept;
    }
    std::string approvalKey;
    for (std::size_t i = 0; i < docs.size(); ++i) {
        Request d(lib->session.hdr.libType);
        // Document requests start at priority 5, whatever priority the job request has. The flags
        // merged below keep these low four bits.
        d.setPriority(5);
        d.setWord(pr::kObjType, kObjTypeDocument);
        d.setText(pr::kObjName, pr::kNameSize, docIdText(docs[i]));
        if (job.approval) {
            // The job's approval must exist before the first document approval, because each of
            // those stores its key as parent key.
            if (i == 0) {
                if (FAILED(jobApproval(&approvalKey)))
                    return PhaseEnd::Kept;
                // The number of children is stored before the first one is added. A job counts as
                // done when completed and killed children add up to it: with 3 documents, 2
                // completed and 1 killed are enough. Were the count stored later, a child could
                // finish while the parent still showed an old number.
                r->setWord(pr::kNumChildren, static_cast<LONG>(docs.size()));
                r->setWord(pr::kStatus, kStatusWorking);
                r->setWord(pr::kTaskType, kTaskApproval);
                r->setText(pr::kTaskName, pr::kShortSize, approvalKey);
                if (const HRESULT hr = updateRequest(r, lib); FAILED(hr)) {
                    errorAndMark(lib, r, kMsgRequestUpdateFailed, static_cast<unsigned>(hr),
                                 kindName(r->taskType()).c_str(), r->taskName().c_str());
                    return PhaseEnd::Kept;
                }
            }
            std::string docKey;
            const HRESULT hr = addApproval(&docKey, kObjTypeDocument, d.objName(), job, 5, kTaskApproval, job.name,
                                           approvalKey, -1, lib);
            if (FAILED(hr)) {
                errorAndMark(lib, r, kMsgApprovalAddFailed, static_cast<unsigned>(hr), 5u, d.objName().c_str());
                return PhaseEnd::Kept;
            }
            // The document request waits for its own approval in the same way as the job request:
            // working, with the approval's key as task name.
            d.setWord(pr::kStatus, kStatusWorking);
            d.setWord(pr::kTaskType, kTaskApproval);
            d.setText(pr::kTaskName, pr::kShortSize, docKey);
        } else {
            if (i == 0) {
                // Working must be stored along with the cleared task below. A ready request
                // without a task would go back to phaseNew and build its list again.
                r->setWord(pr::kStatus, kStatusWorking);
                r->setWord(pr::kNumChildren, static_cast<LONG>(docs.size()));
                // A collective job request follows the tasks along with its documents, so it takes
                // the first task as its current one. Otherwise the documents go through the list
                // on their own and the parent shows no task.
                if (r->collective()) {
                    r->setText(pr::kToDo, pr::kNameSize, tasks);
                    setNextStep(r);
                } else {
                    r->setWord(pr::kTaskType, kTaskNone);
                    r->setText(pr::kTaskName, pr::kShortSize, "");
                }
                if (const HRESULT hr = updateRequest(r, lib); FAILED(hr)) {
                    errorAndMark(lib, r, kMsgRequestUpdateFailed, static_cast<unsigned>(hr),
                                 kindName(r->taskType()).c_str(), r->taskName().c_str());
                    return PhaseEnd::Kept;
                }
            }
            d.setWord(pr::kStatus, kStatusReady);
            d.setWord(pr::kTaskType, kTaskNone);
        }
        d.setWord(pr::kRequestTime, now());
        // Switches and process option come from the job request itself, not from the configuration
        // just read, so the documents match the request they belong to. The priority is left out
        // on purpose.
        const DWORD inherited = r->flags() & (pr::kCollective | pr::kLogActivity | pr::kDocHistory | (0x7u << pr::kOptionShift));
        d.setWord(pr::kFlags, static_cast<LONG>((d.flags() & 0xFu) | inherited));
        d.setText(pr::kToDo, pr::kNameSize, tasks);
        d.setText(pr::kParentName, pr::kNameSize, r->objName());
        // Name, key and type of the parent are set before the add, so no document request is
        // stored without its link to the job.
        d.setText(pr::kParentKey, pr::kShortSize, r->key());
        d.setWord(pr::kParentType, r->objType());
        if (const HRESULT hr = cfgCmd(d.obj(), kCmdAdd, lib); FAILED(hr)) {
            errorAndMark(lib, r, kMsgAddFailed, static_cast<unsigned>(hr), 5u, d.objName().c_str());
            return PhaseEnd::Kept;
        }
    }
    return PhaseEnd::Kept;
}

// Runs one task of a job-level request per turn. With P1 current and A still to do, the first turn
// runs P1, moves it to the completed tasks and makes A current; the second runs A, finds nothing
// left and deletes the request.
PhaseEnd phaseJobTask(Request* r, ServiceThread* session)
{
    ClientLib* lib = &session->library;
    Job job;
    if (const HRESULT hr = readJob(&job, r->objName(), lib, r->level()); FAILED(hr)) {
        errorAndMark(lib, r, kMsgCfgReadFailed, static_cast<unsigned>(hr), kindName(r->objType()).c_str(),
                     r->objName().c_str());
        return PhaseEnd::Kept;
    }
    if (!job.jobLevel)
        return PhaseEnd::Kept;   // the job request waits for its document requests
    // The working status is stored before the task starts, so the library shows the request as
    // busy while the task runs. If it cannot be stored, the task is not started.
    r->setWord(pr::kStatus, kStatusWorking);
    if (const HRESULT hr = updateRequest(r, lib); FAILED(hr)) {
        post(kMsgStatusUpdateFailed, r->level(), static_cast<unsigned>(hr), 3u);
        return PhaseEnd::Kept;
    }
    if (r->taskType() == kTaskAction) {
        if (const HRESULT hr = doAction(r, session); FAILED(hr)) {
            // Must come before tellErrored, which is given no reason of its own and so takes the
            // status just posted.
            post(kMsgActionFailed, r->level(), static_cast<unsigned>(hr), kindName(r->taskType()).c_str(),
                 r->taskName().c_str());
            r->setWord(pr::kStatus, kStatusErrored);
            tellErrored(r);
            updateRequest(r, lib);
            return PhaseEnd::Kept;
        }
    } else if (processCallback(nullptr, r, session) == 1) {
        forgetLock(session, r);   // the plug-in had the request deleted
        return PhaseEnd::Deleted;
    }
    // The finished task has to be moved away first, because setNextStep puts the next one in its
    // place.
    addCurrentToCompleted(r);
    if (!r->toDo().empty()) {
        setNextStep(r);
        r->setWord(pr::kStatus, kStatusReady);
        if (const HRESULT hr = updateRequest(r, lib); FAILED(hr))
            post(kMsgAfterTaskFailed, r->level(), static_cast<unsigned>(hr));
        return PhaseEnd::Kept;
    }
    return SUCCEEDED(deleteProcessRequest(r, session, nullptr)) ? PhaseEnd::Deleted : PhaseEnd::Kept;
}

} // namespace

// Queues the follow-up job with the finished request as its parent. Failures are posted but not
// returned, because the finished request is already deleted and nothing can be taken back.
void submitNextJob(const std::string& name, Request* finished, ServiceThread* session)
{
    ClientLib* lib = &session->library;
    Request next(lib->session.hdr.libType);
    next.setPriority(5);
    next.setWord(pr::kObjType, vyxDmObjTypeJobCfg);
    next.setText(pr::kObjName, pr::kNameSize, name);
    next.setWord(pr::kStatus, kStatusReady);
    next.setWord(pr::kRequestTime, now());
    post(kMsgQueuingNext, finished->level(), name.c_str());
    Job job;
    if (FAILED(readJob(&job, name, lib, finished->level())))
        return;
    // The configuration is read first because it decides whether a second request for the same job
    // may stand in the queue. With allowRequeue set, the search is not made at all.
    if (!job.allowRequeue && jobAlreadyQueued(name, session)) {
        post(kMsgAlreadyQueued, finished->level(), name.c_str());
        return;
    }
    // Keeps the priority 5 set above and takes the rest from the follow-up job's own
    // configuration, not from the finished job.
    next.setWord(pr::kFlags, static_cast<LONG>((next.flags() & 0xFu) | job.requestFlags()));
    next.setWord(pr::kTaskType, kTaskNone);
    next.setText(pr::kParentName, pr::kNameSize, finished->objName());
    next.setText(pr::kParentKey, pr::kShortSize, finished->key());
    next.setWord(pr::kParentType, vyxDmObjTypeJobCfg);
    if (const HRESULT hr = cfgCmd(next.obj(), kCmdAdd, lib); FAILED(hr))
        post(kMsgAddFailed, finished->level(), static_cast<unsigned>(hr), kindName(vyxDmObjTypeJobCfg).c_str(),
             name.c_str());
}

// Deletes the request in the library and, for a job, starts its follow-up. A document is stamped
// first if a property is given. On failure the request still exists and the caller still holds its
// lock, so callers here report Kept.
HRESULT deleteProcessRequest(Request* r, ServiceThread* session, const char* stampProperty)
{
    ClientLib* lib = &session->library;
    const int level = r->level();
    if (r->objType() == kObjTypeDocument && stampProperty && *stampProperty) {
        post(kMsgStamping, level, stampProperty, r->objName().c_str());
        // A failed stamp is only posted; the request is deleted all the same.
        if (const HRESULT hr = stampExecutionOnDoc(lib, r->objName(), stampProperty); FAILED(hr))
            post(kMsgStampFailed, level, static_cast<unsigned>(hr), stampProperty, r->objName().c_str());
    }
    const HRESULT hr = cfgCmd(r->obj(), kCmdDelete, lib);
    const std::string kind = kindName(r->objType());
    if (FAILED(hr)) {
        post(kMsgDeleteFailed, level, static_cast<unsigned>(hr), kind.c_str(), r->objName().c_str(), r->key().c_str());
        return hr;
    }
    post(kMsgDeleted, level, kind.c_str(), r->objName().c_str(), r->key().c_str());
    // Reached only after a successful delete, so a job whose request could not be removed does not
    // start its follow-up. An unreadable configuration or an empty next job ends the chain here.
    if (r->objType() == vyxDmObjTypeJobCfg) {
        post(kMsgJobFinished, level, r->objName().c_str(), r->key().c_str());
        Job job;
        if (SUCCEEDED(readJob(&job, r->objName(), lib, level)) && !job.nextJob.empty())
            submitNextJob(job.nextJob, r, session);
    }
    return hr;
}

// One turn of a job request: lock, read afresh, run the phase its current task calls for, then
// give up the lock. The result is always 0; what happened is told through turn and the posted
// messages.
int workOnJob(const BYTE* entry, ServiceThread* session, Turn* turn)
{
    ClientLib* lib = &session->library;
    Request r(lib->session.hdr.libType);
    requestFromEntry(&r, entry);
    // The request itself is not read yet, so the log level comes from the queue entry's flags. The
    // same level is used for the unlock, which also has to work when the read fails.
    const int level = (get<DWORD>(entry, pr::kEntryFlags) & pr::kLogActivity) ? 1 : 0;
    if (FAILED(lockRequest(session, &r, level))) {
        QAN_TRACE_ERROR(trace(), "vyxpcprc_processLock not successful");
        return 0;
    }
    post(kMsgReadingRequest, level);
    PhaseEnd end = PhaseEnd::Kept;
    // The read follows the lock because the queue entry may be out of date. Only what is read
    // under the lock decides the phase.
    if (const HRESULT hr = readRequest(&r, lib); FAILED(hr)) {
        post(kMsgReadFailed, level, static_cast<unsigned>(hr));
    } else {
        post(kMsgRequestRead, r.level(), r.objName().c_str());
        // One listed while it was ready may have been moved on by another
        // holder since (a job that waits for its documents): its phase is
        // not run again.
        turn->stepped = r.status() == kStatusReady;
        const bool stop = !session->bStoppingProcess && checkForStop(session, false);
        if (turn->stepped && !stop && !kindName(r.objType()).empty()) {
            post(kMsgWorkingOnJob, r.level(), r.objName().c_str());
            // The current task's kind stands for the phase: none yet, selection rule, or a task to
            // run. Sets never reach phaseJobTask, since buildTaskList has expanded them; any other
            // kind marks the request errored.
            switch (r.taskType()) {
            case kTaskNone: end = phaseNew(&r, session); break;
            case kTaskRule: case kTaskRuleSet: end = phaseSelection(&r, session); break;
            case kTaskPlugin: case kTaskAction: end = phaseJobTask(&r, session); break;
            default:
                errorAndMark(lib, &r, kMsgTaskNotHandled, static_cast<unsigned>(E_FAIL), kindName(r.objType()).c_str(),
                             r.objName().c_str());
                break;
            }
        }
    }
    // Also taken after a failed read or when no phase ran, so that the lock taken above does not
    // stay behind. A deleted request has only the session's own note of the lock left to drop.
    if (end == PhaseEnd::Kept)
        unlockRequest(session, &r, level);
    else
        forgetLock(session, &r);
    return 0;
}

} // namespace pcsrv
