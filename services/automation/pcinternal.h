// services/automation/pcinternal.h — the automation service QanPcSrv: the
// fields of the records it works with, and the functions its sources share.
//
// A process request (kind 62) stands for a job (object type 50) or for one
// document taking part in a job (object type 5). The service finds the ready
// ones, locks each with configuration command 18 under the session's
// processor name, moves it one step (job phases, document tasks) and unlocks
// it with command 19.
#pragma once

#include "services/framework/vyxservc.h"

#include "core/objects/dmobj.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/processrecords.h"
#include "core/objects/records/requestrecords.h"
#include "platform/module.h"
#include "platform/tracelog.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace pcsrv {

// ---- Record fields ---------------------------------------------------------------------

// Field places in records the suite keeps as generic layouts.
template <class T>
T get(const void* record, std::size_t at)
{
    T v{};
    std::memcpy(&v, static_cast<const BYTE*>(record) + at, sizeof v);
    return v;
}
template <class T>
void put(void* record, std::size_t at, T v)
{
    std::memcpy(static_cast<BYTE*>(record) + at, &v, sizeof v);
}
std::string textAt(const void* record, std::size_t at, std::size_t size);
void setTextAt(void* record, std::size_t at, std::size_t size, const std::string& text);

// The process request (kind 62), with its queue entry.
namespace pr {
using namespace ::processrec::process;
inline constexpr std::size_t kEntrySize = ::processrec::entry::kProcessSize;
inline constexpr std::size_t kEntryObjType = ::processrec::entry::kObjType;
inline constexpr std::size_t kEntryObjName = ::processrec::entry::kObjName;
inline constexpr std::size_t kEntryKey = ::processrec::entry::kKey;
inline constexpr std::size_t kEntryStatus = ::processrec::entry::kStatus;
inline constexpr std::size_t kEntryFlags = ::processrec::entry::kFlags;
} // namespace pr

// Configuration command codes.
enum : LONG {
    kCmdRead = 1,
    kCmdAdd = 3,
    kCmdModify = 5,
    kCmdCopyField = 8,
    kCmdDelete = 9,
    kCmdLock = 18,
    kCmdUnlock = 19,
    kCmdLifecycleHistory = 22,
};

// ProcessStatus values.
inline constexpr LONG kStatusReady = 1;
inline constexpr LONG kStatusWorking = 3;
inline constexpr LONG kStatusErrored = 4;

// Object types of process requests and kinds of tasks.
inline constexpr LONG kObjTypeDocument = 5;
inline constexpr LONG kTaskNone = 0;
inline constexpr LONG kTaskPlugin = vyxDmObjTypePluginCfg;        // 14
inline constexpr LONG kTaskRule = vyxDmObjTypeRuleCfg;            // 46
inline constexpr LONG kTaskRuleSet = vyxDmObjTypeRuleSetCfg;      // 47
inline constexpr LONG kTaskAction = vyxDmObjTypeXActionCfg;       // 48
inline constexpr LONG kTaskActionSet = vyxDmObjTypeActionSetCfg;  // 49
inline constexpr LONG kTaskApproval = vyxDmObjTypeApprovalRequest; // 63

// A process request held in memory: the record in a buffer of the largest size.
class Request {
public:
    explicit Request(LONG libType);
    ~Request();
    Request(const Request& other);
    Request& operator=(const Request&) = delete;
    DmObj* obj() { return reinterpret_cast<DmObj*>(buffer_.data()); }
    const DmObj* obj() const { return reinterpret_cast<const DmObj*>(buffer_.data()); }

    LONG word(std::size_t at) const { return get<LONG>(buffer_.data(), at); }
    void setWord(std::size_t at, LONG v) { put<LONG>(buffer_.data(), at, v); }
    std::string text(std::size_t at, std::size_t size) const { return textAt(buffer_.data(), at, size); }
    void setText(std::size_t at, std::size_t size, const std::string& t) { setTextAt(buffer_.data(), at, size, t); }

    std::string key() const;
    void setKey(const std::string& key);
    LONG objType() const { return word(pr::kObjType); }
    std::string objName() const { return text(pr::kObjName, pr::kNameSize); }
    DWORD flags() const { return static_cast<DWORD>(word(pr::kFlags)); }
    LONG priority() const { return static_cast<LONG>(flags() & 0xF); }
    void setPriority(LONG p) { setWord(pr::kFlags, static_cast<LONG>((flags() & ~0xFu) | (static_cast<DWORD>(p) & 0xF))); }
    bool collective() const { return (flags() & pr::kCollective) != 0; }
    bool docHistory() const { return (flags() & pr::kDocHistory) != 0; }
    int level() const { return (flags() & pr::kLogActivity) ? 1 : 0; }
    LONG processOption() const { return static_cast<LONG>((flags() >> pr::kOptionShift) & 0x7); }
    LONG status() const { return word(pr::kStatus); }
    LONG taskType() const { return word(pr::kTaskType); }
    std::string taskName() const { return text(pr::kTaskName, pr::kShortSize); }
    std::string toDo() const { return text(pr::kToDo, pr::kNameSize); }
    std::string completed() const { return text(pr::kCompleted, pr::kNameSize); }
    LONG children() const { return word(pr::kNumChildren); }
    LONG completedChildren() const { return word(pr::kCompletedChildren); }
    LONG killedChildren() const { return word(pr::kKilledChildren); }
    bool allChildrenDone() const { return killedChildren() + completedChildren() == children(); }

private:
    std::vector<BYTE> buffer_;
};

// ---- Task lists -------------------------------------------------------------------------

inline constexpr char kTaskSeparator = '\x04';
inline constexpr char kKindSeparator = '\x05';
inline constexpr std::size_t kTaskListMax = 256;
// Between the parts of a document request's document id text (its ObjName),
// as the process monitor's document details read it.
inline constexpr char kDocIdSeparator = '\x04';

// Appends one task to a task list; false when the list would be longer
// than its field holds (the list is left as it was).
bool appendTask(std::string* list, LONG kind, const std::string& name);
// The first task of a list: its kind and name; false for an empty list.
bool firstTask(const std::string& list, LONG* kind, std::string* name);
// The list without its first task.
std::string restOfList(const std::string& list);
// The first task of ToDoTasks becomes the current task (CompletedChildren 0).
void setNextStep(Request* r);
// The current task goes to CompletedTasks; no task is current then. False
// when CompletedTasks would overflow.
bool addCurrentToCompleted(Request* r);

// ---- Selection rules -------------------------------------------------------------------

// The rule, rule set and criteria forms the translation works on.
struct RuleData {
    std::string property;
    LONG op = 0;               // 1 "<" ... 8 "not like"
    LONG valueType = 0;        // 1 text, 2 date
    std::string text;
    bool currentTime = false;
    LONG fixedTime = 0;
    LONG adjustType = 0;       // 0 none, 9 subtract, other add
    DWORD adjustAmount = 0;
    LONG adjustUnit = 0;       // 4 day, 5 week, 6 month, 7 year
};
struct RuleSetMember {
    std::string name;
    LONG kind = 1;             // 1 rule, else rule set
    bool negated = false;
    LONG connector = 0;        // 1 "and", 2 "or"
};
// Reads a rule (kind 46) or rule set (47) by name: 0 or the read's failure.
struct RuleSource {
    std::function<HRESULT(const std::string& name, RuleData* rule)> readRule;
    std::function<HRESULT(const std::string& name, std::vector<RuleSetMember>* members)> readRuleSet;
    LONG libType = 0;
    LONG now = 0;              // the current time, seconds since 1970
};
// Appends the criteria of a rule (kind 46) or rule set (47) to criteria.
HRESULT buildDocsSearch(std::vector<VyxCriteria>* criteria, LONG kind, const std::string& name, LONG open,
                        LONG close, const RuleSource& source);
LONG adjustTimeForOperator(LONG time, LONG op);
LONG adjustAsSpecified(LONG time, LONG type, DWORD amount, LONG unit);
RuleData ruleFromRecord(const DmObj* rule);
std::vector<RuleSetMember> membersFromRecord(const DmObj* ruleSet);

// ---- Plug-in answers and priorities -----------------------------------------------------

// What a plug-in's answer does to its request.
struct PluginAnswerEffect {
    LONG newPriority;   // 0: unchanged
    LONG command;       // 0 none, 5 update, 9 delete
    unsigned message;   // 0 none
};
PluginAnswerEffect pluginAnswerEffect(LONG answer);
// The priority of the lifecycle request a transition task queues.
LONG transitionPriority(LONG processPriority);

// ---- The service -----------------------------------------------------------------------

// The message module (QanMsgs, else the program's own).
plat::ModuleHandle messageModule();
void setMessageModule(plat::ModuleHandle module);
// The role of the transitions the service submits: the name of its own
// service configuration object.
std::string roleName();

// Posting a status message of the message module.
void post(unsigned id, int level, ...);
// Marks the request errored with the text of message id (and its arguments).
void errorAndMark(ClientLib* lib, Request* r, unsigned id, ...);

struct Session {
    ServiceThread* thread;
    ClientLib* lib() { return &thread->library; }
    LONG libType() { return thread->library.session.hdr.libType; }
};

HRESULT cfgCmd(DmObj* object, LONG code, ClientLib* lib);
HRESULT cfgRead(DmObj* object, ClientLib* lib, bool fromCache);
HRESULT cfgSearch(utlVyxList* results, VyxSearch* search, ClientLib* lib);
HRESULT updateRequest(Request* r, ClientLib* lib);
void markAsError(ClientLib* lib, Request* r, const std::string& text);
// Tells a request marked errored in the service's event log with its reason
// (why; empty: the status just posted).
void tellErrored(const Request* r, const std::string& why = {});
// The stop check of the queue (checkQueue also asks the service configuration).
bool checkForStop(ServiceThread* session, bool checkQueue);

// Locks: take a request's lock for the session, taking over from a holder
// that is gone; give it up.
HRESULT lockRequest(ServiceThread* session, Request* r, int level);
HRESULT unlockRequest(ServiceThread* session, Request* r, int level);
// A request record from a queue entry (key, object type and name).
void requestFromEntry(Request* r, const BYTE* entry);
// Reads a request from the library by its key.
HRESULT readRequest(Request* r, ClientLib* lib);

// The process request search: kind 0 ready ones, 3 by status, 6 children of a parent.
HRESULT searchRequests(std::vector<std::vector<BYTE>>* entries, ServiceThread* session, LONG searchKind,
                       LONG maximum, const Request* parent = nullptr, LONG statusValue = 0);

QanTraceLog& trace();
int processService(int* more, ServiceThread* session);

// What one request's turn came to: whether its step ran (its lock set was
// held), and the parent whose lock another holder had, when that stopped it.
struct Turn {
    bool stepped = false;
    std::string parentHeldElsewhere;
};
int workOnJob(const BYTE* entry, ServiceThread* session, Turn* turn);
int workOnDoc(const BYTE* entry, ServiceThread* session, Turn* turn);
HRESULT deleteProcessRequest(Request* r, ServiceThread* session, const char* stampProperty);
void submitNextJob(const std::string& name, Request* finished, ServiceThread* session);
// Recovery of requests whose holder died while it worked on them.
void recoverStaleRequests(ServiceThread* session);

// The session no longer holds the request (it was deleted under its lock).
void forgetLock(ServiceThread* session, Request* r);
// Whether another session of this process holds the request of that key.
bool heldByAnotherHere(ServiceThread* session, const std::string& key);
// Notes, from a document request as it now stands, whether its next step
// takes its parent's lock (a collective request, or one at its last task),
// so that the sessions of this process pass it by while another of them
// holds that parent.
void noteParentNeed(const Request& r);
// The parent a document request's next step locks, as last noted; empty
// when none is noted.
std::string parentNeeded(const std::string& key);
// Writes the execution time into the document's stamp property.
HRESULT stampExecutionOnDoc(ClientLib* lib, const std::string& docIdText, const std::string& property);
void setCurrentRequest(Request* r);
// The values of the named properties of a document (its profile, command 216).
HRESULT readProperties(ClientLib* lib, const DocId& doc, const std::vector<std::string>& names,
                       std::vector<std::string>* values);

HRESULT doAction(Request* r, ServiceThread* session);
LONG processCallback(const char* name, Request* r, ServiceThread* session);
HRESULT cmdXmlImport(const std::string& cfgName, const std::string& path1, const std::string& path2, ClientLib* lib);
// The import through the plug-in module of that name (the import's own is "QanXMLIn.dll").
HRESULT xmlImportWith(const char* module, const std::string& cfgName, const std::string& path1,
                      const std::string& path2, ClientLib* lib);
HRESULT cmdXmlExport(const std::string& cfgName, const DocId* doc, const std::string& path1,
                     const std::string& path2, ClientLib* lib);

// Message ids.
enum : unsigned {
    kMsgLogoutFailed = 11536,
    kMsgStandardPass = 11570,
    kMsgReadingRequest = 11574,
    kMsgLocking = 11576,
    kMsgPluginDelete = 11586,
    kMsgQueueOff = 11596,
    kMsgPassEnds = 11601,
    kMsgPluginErrored = 11614,
    kMsgPluginInactive = 11615,
    kMsgPluginLow = 11616,
    kMsgPluginNormal = 11617,
    kMsgPluginHigh = 11618,
    kMsgPluginSubmitAgain = 11619,
    kMsgRunningPlugin = 11620,
    kMsgListFailed = 11640,
    kMsgReadFailed = 11641,
    kMsgLockFailed = 11642,
    kMsgLibraryReadFailed = 11650,
    kMsgNotInCache = 11672,
    kMsgFromLibrary = 11673,
    kMsgRequestsFound = 13020,
    kMsgRequestRead = 13022,
    kMsgWorkingOnJob = 13031,
    kMsgReadingCfg = 13036,
    kMsgBuildingTasks = 13037,
    kMsgSearchingDocs = 13038,
    kMsgSelection = 13039,
    kMsgDocsFound = 13040,
    kMsgTaskAdded = 13041,
    kMsgWorkingOnDoc = 13042,
    kMsgReadingParent = 13043,
    kMsgHoldsWait = 13044,
    kMsgRunningTask = 13045,
    kMsgUpdated = 13046,
    kMsgDeleted = 13047,
    kMsgChildrenFound = 13048,
    kMsgSearchingChildren = 13049,
    kMsgSearchingHolds = 13050,
    kMsgHoldsFound = 13051,
    kMsgStamping = 13052,
    kMsgJobFinished = 13053,
    kMsgApprovalNotice = 13056,
    kMsgNextTask = 13057,
    kMsgActionEvent = 13058,
    kMsgPluginEvent = 13059,
    kMsgAlreadyQueued = 13061,
    kMsgQueuingNext = 13062,
    kMsgPluginText = 13063,
    kMsgWordNotifyEach = 13064,
    kMsgWordNotifyNone = 13065,
    kMsgNoSelectionRule = 13066,
    kMsgCfgReadFailed = 13070,
    kMsgUpdateFailed = 13071,
    kMsgTaskNotHandled = 13072,
    kMsgTaskListFailed = 13073,
    kMsgRequestUpdateFailed = 13074,
    kMsgParentReadFailed = 13075,
    kMsgTaskListUpdateFailed = 13076,
    kMsgStatusUpdateFailed = 13077,
    kMsgActionFailed = 13078,
    kMsgAfterTaskFailed = 13079,
    kMsgDeleteFailed = 13080,
    kMsgChildSearchFailed = 13081,
    kMsgHoldSearchFailed = 13082,
    kMsgSelectionFailed = 13083,
    kMsgStampFailed = 13084,
    kMsgSearchFailed = 13085,
    kMsgApprovalNoticeFailed = 13086,
    kMsgApprovalAddFailed = 13087,
    kMsgAddFailed = 13088,
    kMsgUnlocking = 13060,
    kMsgUnlockFailed = 13089,
    kMsgDeclareFailed = 13090,
    kMsgNoRecordsSettings = 13091,
    kMsgNoRecordClass = 13092,
    kMsgTaskListTooLong = 13093,
    kMsgStaleLockReleased = 13094,
    kMsgStaleRequestResumed = 13095,
};

// Object kind name (the stored type name) of a kind; empty when unknown.
std::string kindName(LONG kind);

} // namespace pcsrv
