// services/automation/pctask.cpp — task lists and task execution: the nine
// kinds of external action, plug-in tasks with their answers, the XML
// import and export plug-ins loaded by name for one task.

#include "services/automation/pcinternal.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/files/dochistory.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/records.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/docprofile.h"
#include "core/util/memory.h"
#include "core/objects/session/session.h"
#include "core/util/formatmsg.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/plugin/vyxdmplg.h"
#include "library/plugin/vyxxmlplugin.h"
#include "services/common/recordsdecl.h"
#include "services/common/vyx3scmn.h"
#include "services/framework/vyxqueue.h"
#include "server/commands/documents/folderactions.h"
#include "platform/statuswindow.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <strings.h>

namespace pcsrv {

// ---- Task lists ----------------------------------------------------------------------------

bool appendTask(std::string* list, LONG kind, const std::string& name)
{
    std::string task = std::to_string(kind) + kKindSeparator + name;
    std::string longer = list->empty() ? task : *list + kTaskSeparator + task;
    // A list of exactly kTaskListMax characters still fits. The caller's list is replaced after
    // this check, so a refusal leaves it unchanged.
    if (longer.size() > kTaskListMax)
        return false;
    *list = std::move(longer);
    return true;
}

// An empty list returns false and leaves both outputs untouched, so callers set their defaults
// beforehand. A task without a kind separator gives its number and an empty name.
bool firstTask(const std::string& list, LONG* kind, std::string* name)
{
    if (list.empty())
        return false;
    // With a single task no separator is found, and substr up to npos takes the whole list.
    const std::string task = list.substr(0, list.find(kTaskSeparator));
    const auto at = task.find(kKindSeparator);
    *kind = std::atol(task.substr(0, at).c_str());
    *name = at == std::string::npos ? std::string() : task.substr(at + 1);
    return true;
}

// Counterpart of firstTask: what follows the first separator, or an empty list once the last task
// has been taken.
std::string restOfList(const std::string& list)
{
    const auto at = list.find(kTaskSeparator);
    return at == std::string::npos ? std::string() : list.substr(at + 1);
}

// Moves the head of the to-do list into the current task fields. It overwrites the current task,
// so addCurrentToCompleted has to run first if that task is to be recorded.
void setNextStep(Request* r)
{
    LONG kind = kTaskNone;
    std::string name;
    // The result can be ignored: on an empty list the defaults stand, and the request ends up with
    // kTaskNone and no name.
    firstTask(r->toDo(), &kind, &name);
    r->setWord(pr::kTaskType, kind);
    r->setText(pr::kTaskName, pr::kShortSize, name);
    // Shortened after the head was read from it; the other way round the first task would be
    // skipped.
    r->setText(pr::kToDo, pr::kNameSize, restOfList(r->toDo()));
    // The count belongs to one task, so the next one starts from zero.
    r->setWord(pr::kCompletedChildren, 0);
    post(kMsgNextTask, r->level(), kindName(kind).c_str(), name.c_str());
}

// Returns false when the completed list has no room left; the request is then unchanged and still
// holds its current task.
bool addCurrentToCompleted(Request* r)
{
    std::string completed = r->completed();
    if (!appendTask(&completed, r->taskType(), r->taskName()))
        return false;
    r->setText(pr::kCompleted, pr::kNameSize, completed);
    r->setWord(pr::kTaskType, kTaskNone);
    r->setText(pr::kTaskName, pr::kShortSize, "");
    return true;
}

// ---- Plug-in answers ----------------------------------------------------------------------------

PluginAnswerEffect pluginAnswerEffect(LONG answer)
{
    struct Row {
        LONG answer;
        PluginAnswerEffect effect;
    };
    // Each effect gives the new priority, the command for the request record and the message to
    // post. Zero in a place means that step is left out: answer 2 stores the request again with
    // its priority kept, answer 4 stores it with priority 4.
    static constexpr Row kRows[] = {
        {0, {0, 0, 0}},
        {1, {0, kCmdDelete, kMsgPluginDelete}},
        {2, {0, kCmdModify, kMsgPluginSubmitAgain}},
        {3, {2, kCmdModify, kMsgPluginInactive}},
        {4, {4, kCmdModify, kMsgPluginLow}},
        {5, {5, kCmdModify, kMsgPluginNormal}},
        {6, {6, kCmdModify, kMsgPluginHigh}},
        {-1, {1, kCmdModify, kMsgPluginErrored}},
    };
    for (const Row& row : kRows)
        if (row.answer == answer)
            return row.effect;
    // An answer outside the table, such as 9, still stores the request, with no change of priority
    // and no message.
    return {0, kCmdModify, 0};
}

// Priorities 4 to 6 pass through and other values fall back to 5, so a request at 2 starts its
// transition at 5.
LONG transitionPriority(LONG processPriority)
{
    return processPriority >= 4 && processPriority <= 6 ? processPriority : 5;
}

// ---- Commands on the request's document --------------------------------------------------------

namespace {

// A command record in a buffer of its own, freed with it.
class Command {
public:
    // The buffer has the largest record size because fields are also written at offsets well past
    // the command's header.
    Command(LONG libType, LONG id) : buffer_(kDmObjLargestSize)
    {
        vyxdmobj_ObjectInitialize(obj(), libType, vyxDmObjTypeDmCmd, nullptr);
        cmd()->cmdId = id;
    }
    // The record's attachments are released here, before the vector gives up the memory that holds
    // the record. Something merely lent to the command has to be taken back before this point.
    ~Command() { vyxdmobj_ObjectFree(obj()); }
    // A copy would share the attached pointers, and both destructors would free them.
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    DmObj* obj() { return reinterpret_cast<DmObj*>(buffer_.data()); }
    DmCmd* cmd() { return reinterpret_cast<DmCmd*>(buffer_.data()); }

private:
    std::vector<BYTE> buffer_;
};

// A one-document list, freed with it.
class DocList {
public:
    explicit DocList(const DocId& id)
    {
        vyxdmobj_DocIdListCreate(&list_, 0);
        vyxdmobj_DocIdListAddObject(&list_, &id);
    }
    ~DocList() { vyxdmobj_DocIdListFree(&list_); }
    DocList(const DocList&) = delete;
    DocList& operator=(const DocList&) = delete;
    utlVyxList* get() { return &list_; }
    // Points into the list's own storage and is valid as long as this DocList lives.
    DocId* first() { return static_cast<DocId*>(vyxutil_utlVyxListItem(&list_, 0, sizeof(DocId))); }

private:
    utlVyxList list_{};
};

constexpr LONG kDocCmdDelete = 18;
constexpr LONG kDocCmdTransition = 40;
constexpr LONG kDocCmdClassify = 53;
constexpr std::size_t kDeleteOnHold = 3840;           // also a document with hold requests
// Counted in bytes from the start of the command record, not from one of its fields.
constexpr std::size_t kTransitionTemplate = 3836;     // the lifecycle request of command 40
constexpr std::size_t kClassifyOptions = 3960;        // five words

// The request's object name is the document id in text form. The id starts zeroed, and the result
// of the conversion is not looked at.
DocId docIdOf(const Request* r, LONG libType)
{
    DocId id{};
    vyxdmobj_DocIdFromString(libType, &id, r->objName().c_str(), kDocIdSeparator);
    return id;
}

void userAndGroup(ClientLib* lib, std::string* user, std::string* group)
{
    char u[257] = {}, g[257] = {};
    vyxdmobj_SessionGetUserAndGroup(u, sizeof u, g, sizeof g, &lib->session);
    *user = u;
    *group = g;
}

// The document's class and state: the values of the properties that the
// library configuration names for them, as the library's classification
// (command 53) fills them into a document id.
struct Classification {
    std::string className;
    std::string state;
};

// Works in two reads: the library configuration says which properties stand for class and state,
// then the document supplies their values. The output is cleared first and filled when both reads
// succeed, so callers that ignore the result see empty strings after a failure.
HRESULT classify(DocList* docs, ClientLib* lib, Classification* out)
{
    *out = {};
    std::vector<BYTE> buffer(kDmObjLargestSize);
    auto* libCfg = reinterpret_cast<DmObj*>(buffer.data());
    vyxdmobj_ObjectInitialize(libCfg, lib->session.hdr.libType, vyxDmObjTypeLibCfg, nullptr);
    vyxutil_utlSafeStrcpy(libCfg->hdr.achName, sizeof libCfg->hdr.achName, "Library Configuration");
    HRESULT hr = cfgRead(libCfg, lib, true);
    std::vector<std::string> names;
    if (SUCCEEDED(hr)) {
        const auto* cfg = reinterpret_cast<const LibCfg*>(libCfg);
        // Copied into strings because the record is freed before the names are used. The order,
        // class then state, is the order of the values below.
        names = {textAt(cfg->properties.achClass, 0, sizeof cfg->properties.achClass),
                 textAt(cfg->properties.achState, 0, sizeof cfg->properties.achState)};
    }
    vyxdmobj_ObjectFree(libCfg);
    std::vector<std::string> values;
    if (SUCCEEDED(hr))
        hr = readProperties(lib, *docs->first(), names, &values);
    if (SUCCEEDED(hr) && values.size() == 2)
        *out = {values[0], values[1]};
    return hr;
}

// The caller provides the memory, a buffer of kDmObjLargestSize, since the kind decides how much
// of it the record takes. The record is initialised even when the read then fails.
HRESULT readCfg(DmObj* object, LONG kind, const std::string& name, ClientLib* lib)
{
    vyxdmobj_ObjectInitialize(object, lib->session.hdr.libType, kind, nullptr);
    vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, name.c_str());
    return cfgRead(object, lib, true);
}

} // namespace

HRESULT queueNotificationRequest(const std::string& notification, const DocId& doc, ClientLib* lib)
{
    constexpr std::int32_t kDataTypeAutomation = 8;
    std::string user, group;
    userAndGroup(lib, &user, &group);
    return vyx3scmn_QueueNotificationRequest(lib, notification.c_str(), &doc, kDataTypeAutomation, nullptr,
                                             user.c_str(), group.c_str(), nullptr);
}

// Returns one value per name in the same order, also when the read fails, in which case they are
// empty; an empty name gives an empty value too. Callers can therefore go by position. Running out
// of memory is the exception and leaves the list empty.
HRESULT readProperties(ClientLib* lib, const DocId& doc, const std::vector<std::string>& names,
                       std::vector<std::string>* values)
{
    values->clear();
    constexpr LONG kDocDataRead = 1;
    constexpr LONG kWithProfile = 1 << 1;
    constexpr LONG kDocCmdDocumentData = 216;
    Command c(lib->session.hdr.libType, kDocCmdDocumentData);
    void* block = nullptr;
    if (FAILED(vyxutil_utlMemAlloc(&block, 1, 1, sizeof(DocProfile))))
        return E_OUTOFMEMORY;
    auto* profile = static_cast<DmObj*>(block);
    vyxdmobj_ObjectInitialize(profile, lib->session.hdr.libType, vyxDmObjTypeDocProfile, nullptr);
    // The command only borrows the profile for the call. It is released again below, before the
    // command's destructor runs, so that the profile is freed once, by this function.
    c.cmd()->pProfile = plat::Slot<DmObj>::adopt(profile);
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentDataCmd(&doc, c.cmd(), kDocDataRead, kWithProfile, 0, 0, {}, lib);
    for (const auto& name : names) {
        // Cleared for each name, so a property without a value does not inherit the text of the
        // one before.
        char value[2049] = {};
        if (SUCCEEDED(hr) && !name.empty())
            vyxdmobj_DocProfileGetAttrValue(value, sizeof value, name.c_str(), profile);
        values->push_back(value);
    }
    // Has to come before the profile is freed, or the command would still hold a pointer to it.
    c.cmd()->pProfile.release();
    vyxdmobj_ObjectFree(profile);
    vyxutil_utlMemFree(&block);
    return hr;
}

HRESULT stampExecutionOnDoc(ClientLib* lib, const std::string& docIdText, const std::string& property)
{
    // Command 30 with one assignment: the property set to the time now.
    constexpr LONG kDocCmdProperties = 30;
    // The value field takes 256 bytes and the name follows directly, at 3828 + 256 = 4084.
    constexpr std::size_t kAssignValue = 3828, kAssignName = 3828 + 256, kAssignNameSize = 260;
    DocId id{};
    vyxdmobj_DocIdFromString(lib->session.hdr.libType, &id, docIdText.c_str(), kDocIdSeparator);
    DocList docs(id);
    Command c(lib->session.hdr.libType, kDocCmdProperties);
    // Seconds as decimal text, the same form in which date rules write their search values.
    setTextAt(c.obj(), kAssignValue, 256, std::to_string(static_cast<long>(std::time(nullptr))));
    setTextAt(c.obj(), kAssignName, kAssignNameSize, property);
    return vyxlbcmd_cmdProcessDocumentCmd(docs.get(), c.cmd(), nullptr, 0, {}, lib);
}

// ---- History ---------------------------------------------------------------------------------

namespace {

// Whether the class keeps a history of the activity on its documents.
bool classLogsActivity(const std::string& className, ClientLib* lib)
{
    constexpr DWORD kLogActivity = 1u << 1;
    std::vector<BYTE> buffer(kDmObjLargestSize);
    auto* cfg = reinterpret_cast<DmObj*>(buffer.data());
    // The flag word is looked at after a successful read, and a class that cannot be read counts
    // as keeping no history. The flag is the second bit: a word of 6 has it, a word of 5 does not.
    const bool logs = SUCCEEDED(readCfg(cfg, vyxDmObjTypeClassCfg, className, lib))
                      && (reinterpret_cast<const ClassCfg*>(cfg)->dwLifeCycle & kLogActivity);
    vyxdmobj_ObjectFree(cfg);
    return logs;
}

// Adds the task's event to the document's lifecycle history (configuration
// command 22, sub-command 2).
HRESULT addHistoryEvent(Request* r, const DocId& doc, const std::string& className, LONG taskStatus, ClientLib* lib)
{
    constexpr LONG kEventTask = 225;
    constexpr LONG kAddEvent = 2;
    constexpr std::size_t kHistoryDocId = 1040, kHistoryEvent = 1680;
    // A copy, because the class name is put into it and the caller's id must stay as it is.
    DocId id = doc;
    vyxutil_utlSafeStrcpy(id.achDisplay2, sizeof id.achDisplay2, className.c_str());
    DocHistoryEvent e{};
    e.lCmdId = kEventTask;
    // The event carries the time stored in the request, not the moment at which the history is
    // written.
    e.lTime = r->word(pr::kRequestTime);
    vyxutil_utlSafeStrcpy(e.achUser, sizeof e.achUser, r->text(pr::kRequestUser, pr::kShortSize).c_str());
    vyxutil_utlSafeStrcpy(e.achGroup, sizeof e.achGroup, r->text(pr::kRequestGroup, pr::kShortSize).c_str());
    char idText[261] = {};
    // Called for the version, which goes straight into the event; the id text beside it is not
    // used further.
    vyxdmobj_DocIdGetIdAndVersion(idText, sizeof idText, e.achDocVersion, sizeof e.achDocVersion, &id);
    DocHistoryJobTask& task = e.fields.job;
    vyxutil_utlSafeStrcpy(task.achJobName, sizeof task.achJobName, r->text(pr::kParentName, pr::kNameSize).c_str());
    vyxutil_utlSafeStrcpy(task.achJobId, sizeof task.achJobId, r->text(pr::kParentKey, pr::kShortSize).c_str());
    vyxutil_utlSafeStrcpy(task.achTaskType, sizeof task.achTaskType, kindName(r->taskType()).c_str());
    vyxutil_utlSafeStrcpy(task.achTaskName, sizeof task.achTaskName, r->taskName().c_str());
    // Holds the plug-in's answer for a plug-in and the HRESULT for the other actions, as the two
    // callers pass them in.
    task.lTaskStatus = taskStatus;

    std::vector<BYTE> cmdBuffer(kDmObjLargestSize), lcBuffer(kDmObjLargestSize);
    auto* cmd = reinterpret_cast<DmObj*>(cmdBuffer.data());
    auto* lc = reinterpret_cast<DmObj*>(lcBuffer.data());
    vyxdmobj_ObjectInitialize(cmd, lib->session.hdr.libType, vyxDmObjTypeCfgCmd, nullptr);
    vyxdmobj_ObjectInitialize(lc, lib->session.hdr.libType, vyxDmObjTypeDocLifeCycle, nullptr);
    put<LONG>(cmd, kCfgCmdOperation, kCmdLifecycleHistory);
    put<LONG>(cmd, kCfgCmdMode2, kAddEvent);
    put<DocId>(cmd, kHistoryDocId, id);
    put<DocHistoryEvent>(cmd, kHistoryEvent, e);
    // The document id travels twice, in the command and in the lifecycle record that the command
    // works on.
    reinterpret_cast<DocLifeCycle*>(lc)->docId = id;
    const HRESULT hr = vyxlbcmd_cmdProcessCfgCmd(lc, reinterpret_cast<CfgCmd*>(cmd), {}, lib);
    vyxdmobj_ObjectFree(lc);
    vyxdmobj_ObjectFree(cmd);
    return hr;
}

// History is an extra: a failure here ends quietly and does not alter the task's result. The class
// is read after the task has run, so it is the one the task left behind.
void logDocHistory(Request* r, DocList* docs, ClientLib* lib, LONG taskStatus)
{
    Classification c;
    if (FAILED(classify(docs, lib, &c)))
        return;
    if (c.className.empty() || !classLogsActivity(c.className, lib))
        return;
    if (r->taskType() == kTaskAction)
        post(kMsgActionEvent, r->level(), r->objName().c_str(), r->taskName().c_str());
    else if (r->taskType() == kTaskPlugin)
        post(kMsgPluginEvent, r->level(), r->objName().c_str(), r->taskName().c_str());
    addHistoryEvent(r, *docs->first(), c.className, taskStatus, lib);
}

} // namespace

// ---- Plug-in tasks --------------------------------------------------------------------------

LONG processCallback(const char* name, Request* r, ServiceThread* session)
{
    ClientLib* lib = &session->library;
    std::string plugin = name ? name : "";
    // Without a name the request's task is itself the plug-in task, so it is announced and its
    // task name is the plug-in. doAction passes a name and has already posted the running message.
    if (!name) {
        post(kMsgRunningTask, r->level(), kindName(r->taskType()).c_str(), r->taskName().c_str());
        plugin = r->taskName();
    }
    if (plugin.empty())
        return 0;
    DocList docs(docIdOf(r, lib->session.hdr.libType));
    std::vector<BYTE> buffer(kDmObjLargestSize);
    auto* cfg = reinterpret_cast<DmObj*>(buffer.data());
    // Stays 0, the answer without effect, when the plug-in's configuration cannot be read.
    LONG answer = 0;
    char text[512] = {};
    if (SUCCEEDED(readCfg(cfg, vyxDmObjTypePluginCfg, plugin, lib))) {
        post(kMsgRunningPlugin, 1, plugin.c_str());
        char temp[261] = {};
        answer = vyxdmplg_servicePluginWriteIniFileAndProcess(text, sizeof text, reinterpret_cast<PluginCfg*>(cfg),
                                                              r->obj(), docs.get(), temp, sizeof temp,
                                                              session->workingFolder, session->logFile, lib,
                                                              static_cast<LONG>(plat::statusWindowNumber(
                                                                  session->statusWindow)));
    }
    vyxdmobj_ObjectFree(cfg);
    if (text[0])
        post(kMsgPluginText, 1, text);
    // The steps build on each other: text and priority go into the request record first, and the
    // command that sends that record comes last. Answer 4 sets priority 4, posts kMsgPluginLow and
    // then stores the request with kCmdModify.
    if (answer != 0) {
        const PluginAnswerEffect effect = pluginAnswerEffect(answer);
        r->setText(pr::kErrorMsg, pr::kErrorSize, text);
        if (effect.newPriority)
            r->setPriority(effect.newPriority);
        // Needs the plug-in's text, which would be lost to the one being told if only the priority
        // were changed.
        if (effect.newPriority == kRequestStateErrored)
            tellErrored(r, text);
        if (effect.message)
            post(effect.message, 1);
        if (effect.command)
            cfgCmd(r->obj(), effect.command, lib);
    }
    // A request whose object is a job configuration has no document to write history for.
    if (r->docHistory() && r->objType() != vyxDmObjTypeJobCfg)
        logDocHistory(r, &docs, lib, answer);
    return answer;
}

// ---- External actions -------------------------------------------------------------------------

namespace {

// These numbers are compared with the type stored in the action's configuration, so they must not
// be renumbered.
enum ActionType : LONG {
    kActionDelete = 2,
    kActionPlugin = 3,
    kActionSecurity = 4,
    kActionTransition = 5,
    kActionFolder = 6,
    kActionNotify = 7,
    kActionDeclare = 8,
    kActionXmlImport = 9,
    kActionXmlExport = 10,
};

HRESULT deleteDocument(DocList* docs, ClientLib* lib)
{
    // The library deletes the document even when hold requests exist.
    Command c(lib->session.hdr.libType, kDocCmdDelete);
    put<LONG>(c.obj(), kDeleteOnHold, 1);
    return vyxlbcmd_cmdProcessDocumentCmd(docs->get(), c.cmd(), nullptr, 0, {}, lib);
}

// Fills the lifecycle request embedded in the command with the session's user and group, the
// document's class and present state, the destination state and the role name.
HRESULT transition(Request* r, DocList* docs, const std::string& destState, ClientLib* lib)
{
    Classification classified;
    classify(docs, lib, &classified);   // without class and state the transition goes out without them
    Command c(lib->session.hdr.libType, kDocCmdTransition);
    auto* wip = reinterpret_cast<WipRequest*>(reinterpret_cast<BYTE*>(c.obj()) + kTransitionTemplate);
    constexpr DWORD kActionCmdShift = 8;
    // The priority sits in the low byte and the command number above it: priority 5 with command
    // 40 gives 40 * 256 + 5 = 10245.
    wip->dwFlags = static_cast<DWORD>(transitionPriority(r->priority())) | (DWORD{kDocCmdTransition} << kActionCmdShift);
    std::string user, group;
    userAndGroup(lib, &user, &group);
    vyxutil_utlSafeStrcpy(wip->achTextA, sizeof wip->achTextA, user.c_str());
    vyxutil_utlSafeStrcpy(wip->achTextB, sizeof wip->achTextB, group.c_str());
    vyxutil_utlSafeStrcpy(wip->achText1, sizeof wip->achText1, classified.className.c_str());
    vyxutil_utlSafeStrcpy(wip->achSubText1, sizeof wip->achSubText1, classified.state.c_str());
    vyxutil_utlSafeStrcpy(wip->achSubText2, sizeof wip->achSubText2, destState.c_str());
    vyxutil_utlSafeStrcpy(wip->achSubText3, sizeof wip->achSubText3, roleName().c_str());
    HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(docs->get(), c.cmd(), nullptr, 0, {}, lib);
    return hr;
}

// The document's profile, then the action's folder action with it.
HRESULT folderAction(const XActionCfg* action, DocList* docs, ClientLib* lib)
{
    constexpr LONG kDocDataRead = 1;
    constexpr LONG kWithProfile = 1 << 1;
    constexpr LONG kDocCmdDocumentData = 216;
    // The action keeps the folder entry as a plain block that is copied byte for byte below; a
    // change in either size stops the build here.
    static_assert(sizeof(action->action.group) == sizeof(FolderAction));
    Command c(lib->session.hdr.libType, kDocCmdDocumentData);
    void* block = nullptr;
    if (FAILED(vyxutil_utlMemAlloc(&block, 1, 1, sizeof(DocProfile))))
        return E_OUTOFMEMORY;
    auto* profile = static_cast<DmObj*>(block);
    vyxdmobj_ObjectInitialize(profile, lib->session.hdr.libType, vyxDmObjTypeDocProfile, nullptr);
    c.cmd()->pProfile = plat::Slot<DmObj>::adopt(profile);
    HRESULT hr = vyxlbcmd_cmdProcessDocumentDataCmd(docs->first(), c.cmd(), kDocDataRead, kWithProfile, 0, 0, {}, lib);
    // Taken back from the command but not yet freed, because the folder action still reads the
    // profile.
    c.cmd()->pProfile.release();
    if (SUCCEEDED(hr)) {
        FolderAction entry{};
        std::memcpy(&entry, &action->action.group, sizeof entry);
        hr = vyxcdtws_processFolderAction(&entry, docs->first(), profile, lib->pIVyxDmsLibrary.get());
    }
    vyxdmobj_ObjectFree(profile);
    vyxutil_utlMemFree(&block);
    return hr;
}

// The action's twenty security entries, all of them as stored, on the document.
HRESULT securityActions(const XActionCfg* action, DocList* docs, ClientLib* lib)
{
    constexpr LONG kDocCmdSecurity = 39;
    constexpr std::size_t kSecurityOptions = 3828;
    constexpr DWORD kWithChildren = 1u << 0;
    static_assert(sizeof(StepEntry) == sizeof(AccessEntry));
    Command c(lib->session.hdr.libType, kDocCmdSecurity);
    // Clears one bit and keeps the other options as the initialised command has them: 7 would
    // become 6.
    put<DWORD>(c.obj(), kSecurityOptions, get<DWORD>(c.obj(), kSecurityOptions) & ~kWithChildren);
    // The list travels attached to the command: its head a block of the allocator.
    void* head = nullptr;
    if (FAILED(vyxutil_utlMemAlloc(&head, 1, 1, sizeof(utlVyxList))))
        return E_OUTOFMEMORY;
    auto* entries = static_cast<utlVyxList*>(head);
    HRESULT hr = S_OK;
    for (const StepEntry& step : action->action.steps) {
        AccessEntry entry{};
        std::memcpy(&entry, &step, sizeof entry);
        // A failed add ends the loop, and the command is not sent with part of the entries; the
        // list built so far is still freed below.
        if (FAILED(vyxdmobj_SecurityListAddObject(entries, &entry))) {
            hr = E_OUTOFMEMORY;
            break;
        }
    }
    if (SUCCEEDED(hr)) {
        c.cmd()->pSecurity = plat::Slot<utlVyxList>::adopt(entries);
        hr = vyxlbcmd_cmdProcessDocumentCmd(docs->get(), c.cmd(), nullptr, 0, {}, lib);
        // The list was lent for the call. Taking it back keeps the command's destructor from
        // freeing it as well.
        c.cmd()->pSecurity.release();
    }
    // Entries first, then the head, since the head block is what leads to them.
    vyxdmobj_SecurityListFree(entries);
    vyxutil_utlMemFree(&head);
    return hr;
}

// Declares the document as a record: with the action's own settings, or
// with those of the document's class.
HRESULT declareRecord(const XActionCfg* action, DocList* docs, Request* r, ClientLib* lib)
{
    using recordsdecl::RecordsChoice;
    Classification classified;
    classify(docs, lib, &classified);   // without a class the class's settings cannot be read
    const auto* settings = reinterpret_cast<const BYTE*>(&action->action);
    LONG classSpecific = 0;
    // The settings block starts with a number that chooses the source: non-zero means the action's
    // own settings follow right behind it, zero means those of the document's class. It is copied
    // out because the block is addressed as raw bytes.
    std::memcpy(&classSpecific, settings, sizeof classSpecific);
    const int level = r->level();
    std::vector<BYTE> buffer(kDmObjLargestSize);
    auto* cls = reinterpret_cast<DmObj*>(buffer.data());
    // This choice stands when the class cannot be read. The declaration command is sent even then,
    // and its result is what the caller gets.
    recordsdecl::RecordsDeclaration d{RecordsChoice::kNoSettings, 0, nullptr};
    if (classSpecific) {
        d = recordsdecl::givenDeclaration(settings + sizeof classSpecific);
    } else {
        const std::string& name = classified.className;
        post(kMsgReadingCfg, level, kindName(vyxDmObjTypeClassCfg).c_str(), name.c_str());
        const HRESULT read = readCfg(cls, vyxDmObjTypeClassCfg, name, lib);
        if (FAILED(read)) {
            post(kMsgCfgReadFailed, level, static_cast<unsigned>(read), kindName(vyxDmObjTypeClassCfg).c_str(),
                 name.c_str());
        } else {
            d = recordsdecl::classDeclaration(reinterpret_cast<const ClassCfg*>(cls));
            if (d.choice == RecordsChoice::kNoSettings)
                post(kMsgNoRecordsSettings, level, static_cast<unsigned>(E_FAIL), name.c_str());
            else if (d.choice == RecordsChoice::kNoneSelected)
                post(kMsgNoRecordClass, level, static_cast<unsigned>(E_FAIL), name.c_str());
        }
    }
    Command c(lib->session.hdr.libType, recordsdecl::kDocCmdDeclare);
    recordsdecl::fillCommand(reinterpret_cast<BYTE*>(c.obj()), d);   // the block is copied before the class is freed
    vyxdmobj_ObjectFree(cls);
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(docs->get(), c.cmd(), nullptr, 0, {}, lib);
    if (FAILED(hr))
        post(kMsgDeclareFailed, level, static_cast<unsigned>(hr));
    return hr;
}

HRESULT notify(const std::string& name, const DocId& doc, ClientLib* lib)
{
    return queueNotificationRequest(name, doc, lib);
}

} // namespace

// Reads the action's configuration by the request's task name, runs the one step its type selects
// and then logs it in the document's history. The result is that of the step, or of the read if
// the configuration is not available.
HRESULT doAction(Request* r, ServiceThread* session)
{
    ClientLib* lib = &session->library;
    const int level = r->level();
    post(kMsgRunningTask, level, kindName(r->taskType()).c_str(), r->taskName().c_str());
    std::vector<BYTE> buffer(kDmObjLargestSize);
    auto* action = reinterpret_cast<DmObj*>(buffer.data());
    HRESULT hr = readCfg(action, vyxDmObjTypeXActionCfg, r->taskName(), lib);
    if (FAILED(hr)) {
        post(kMsgCfgReadFailed, level, static_cast<unsigned>(hr), kindName(kTaskAction).c_str(), r->taskName().c_str());
        return hr;
    }
    const auto* a = reinterpret_cast<const XActionCfg*>(action);
    // The meaning depends on the type: a plug-in name, a destination state, a notification name or
    // the name of an XML configuration.
    const std::string data = textAt(a->action.achName, 0, sizeof a->action.achName);
    DocList docs(docIdOf(r, lib->session.hdr.libType));
    switch (a->lActionType) {
    case kActionDelete: hr = deleteDocument(&docs, lib); break;
    // The plug-in's answer has been acted on inside processCallback, so it is not turned into a
    // result here and the action counts as done.
    case kActionPlugin: processCallback(data.c_str(), r, session); hr = S_OK; break;
    case kActionSecurity: hr = securityActions(a, &docs, lib); break;
    case kActionTransition: hr = transition(r, &docs, data, lib); break;
    case kActionNotify: hr = notify(data, *docs.first(), lib); break;
    case kActionFolder: hr = folderAction(a, &docs, lib); break;
    case kActionDeclare: hr = declareRecord(a, &docs, r, lib); break;
    case kActionXmlImport:
        hr = cmdXmlImport(data, textAt(a->action.program.achPath1, 0, sizeof a->action.program.achPath1),
                          textAt(a->action.program.achPath2, 0, sizeof a->action.program.achPath2), lib);
        break;
    case kActionXmlExport:
        hr = cmdXmlExport(data, docs.first(), textAt(a->action.program.achPath1, 0, sizeof a->action.program.achPath1),
                          textAt(a->action.program.achPath2, 0, sizeof a->action.program.achPath2), lib);
        break;
    // A type without a case does nothing and succeeds.
    default: hr = S_OK; break;
    }
    // Plug-in actions are left out because processCallback writes their history itself; otherwise
    // the event would be entered twice.
    if (r->docHistory() && a->lActionType != kActionPlugin && r->objType() != vyxDmObjTypeJobCfg)
        logDocHistory(r, &docs, lib, hr);
    vyxdmobj_ObjectFree(action);
    return hr;
}

// ---- XML plug-ins -------------------------------------------------------------------------------

namespace {

// The status callback has no parameter for a request, so the request being run is kept here for
// it. The pointer is not owned and must be replaced or cleared before that request goes away.
Request* gCurrent = nullptr;

void xmlStatusMsg(plat::HWND, const char* format, ...)
{
    char text[2049] = {};
    va_list args;
    va_start(args, format);
    vyxutil_utlVFormatMsg(text, sizeof text, format, args);
    va_end(args);
    // With no current request the message is posted at level 1.
    post(kMsgPluginText, gCurrent ? gCurrent->level() : 1, text);
}

// A plug-in module loaded for one task: by name, else from the program's folder.
class PluginModule {
public:
    explicit PluginModule(const char* name)
    {
        module_ = plat::loadModule(name);
        if (!module_) {
            std::string path = plat::moduleFileName({});
            // Keeps the folder with its slash: "/a/b/prog" gives "/a/b/" plus the name. Without a
            // slash, npos + 1 wraps to 0 and the bare name remains.
            path = path.substr(0, path.find_last_of('/') + 1) + name;
            module_ = plat::loadModule(path.c_str());
        }
    }
    // Entry points fetched from the module are valid until here, so the object must outlive the
    // call made through them.
    ~PluginModule()
    {
        if (module_)
            plat::unloadModule(module_);
    }
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;
    template <class F>
    F function(const char* name) const
    {
        // A module that did not load and a function it lacks both give null, so callers need one
        // check.
        return module_ ? plat::moduleFunction<F>(module_, name) : nullptr;
    }

private:
    plat::ModuleHandle module_;
};

// Tries the client cache first and asks the library when that fails. The record read is thrown
// away; whether it could be read is the answer.
bool xmlCfgExists(LONG kind, const std::string& name, ClientLib* lib)
{
    std::vector<BYTE> buffer(kDmObjLargestSize);
    auto* cfg = reinterpret_cast<DmObj*>(buffer.data());
    vyxdmobj_ObjectInitialize(cfg, lib->session.hdr.libType, kind, nullptr);
    const LibSession& s = lib->session;
    HRESULT hr = vyxcache_clientReadObject(cfg, s.hdr.achName, s.achClientCacheServer, s.achSOAPServerURL, kind,
                                           name.c_str());
    if (FAILED(hr)) {
        // The cache call takes the name as an argument, while the library read finds it in the
        // record's header.
        vyxutil_utlSafeStrcpy(cfg->hdr.achName, sizeof cfg->hdr.achName, name.c_str());
        hr = cfgCmd(cfg, kCmdRead, lib);
    }
    vyxdmobj_ObjectFree(cfg);
    return SUCCEEDED(hr);
}

} // namespace

// Sets the request whose level the plug-ins' status messages are posted at; null returns them to
// level 1.
void setCurrentRequest(Request* r) { gCurrent = r; }

HRESULT cmdXmlImport(const std::string& cfgName, const std::string& path1, const std::string& path2, ClientLib* lib)
{
    return xmlImportWith("QanXMLIn.dll", cfgName, path1, path2, lib);
}

// Takes the module's name as a parameter; cmdXmlImport is the same call with the usual module. A
// null library, a missing module or entry point and an unknown configuration all give E_FAIL.
HRESULT xmlImportWith(const char* module, const std::string& cfgName, const std::string& path1,
                      const std::string& path2, ClientLib* lib)
{
    if (!lib)
        return E_FAIL;
    // A local object, so the module stays loaded until the import has returned.
    PluginModule plugin(module);
    const auto import = plugin.function<VyxXmlImportEntry>("vyxxml_xmlImport");
    // The entry point is checked first, so no configuration is looked up when there is nothing to
    // run it with.
    if (!import || !xmlCfgExists(vyxDmObjTypeXMLImportCfg, cfgName, lib))
        return E_FAIL;
    return import(lib, {}, xmlStatusMsg, path1.c_str(), path2.c_str(), cfgName.c_str());
}

HRESULT cmdXmlExport(const std::string& cfgName, const DocId* doc, const std::string& path1,
                     const std::string& path2, ClientLib* lib)
{
    if (!lib)
        return E_FAIL;
    // Mirrors the import with its own module and configuration kind, and passes the document on to
    // the plug-in as well.
    PluginModule plugin("QanXMLOt.dll");
    const auto exportFn = plugin.function<VyxXmlExportEntry>("vyxxml_xmlExport");
    if (!exportFn || !xmlCfgExists(vyxDmObjTypeXMLExportCfg, cfgName, lib))
        return E_FAIL;
    return exportFn(lib, {}, xmlStatusMsg, doc, path1.c_str(), path2.c_str(), cfgName.c_str());
}

} // namespace pcsrv
