// services/lifecycle/wpprc.h — the lifecycle service QanWpSrv: its request
// loop, the step engines of a lifecycle request and the operations of a
// transition. Internal to the program but for the exports it offers by name.
//
// A lifecycle request (kind 28) asks for a transition of one document into a
// state of its class's lifecycle, or for the follow-up work of a document
// command that the class watches (an action request). The service finds the
// ready requests of its library, locks one at a time and runs it through the
// numbered steps below; a request it finishes is deleted, a failed one marked
// errored, one interrupted before its point of no return put back as it was.
//
// A request is never carried out twice. Its progress is kept in the stored
// request itself: each step that changes the library (the profile written,
// prints, renditions and notifications queued, numbers drawn) records the
// last finished step in the request's stored step word before the next one
// starts, so that a session that takes over a request whose holder stopped
// half way resumes after that step.
#pragma once

#include "services/common/recordsdecl.h"
#include "services/framework/vyxservc.h"

#include "core/objects/dmobj.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/session/docid.h"
#include "platform/export.h"
#include "platform/types.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

// ---- Exports of the program ---------------------------------------------------------------

QAN_EXPORT_C int vyxwpsrv_RunFunc(ServiceThread* session);
QAN_EXPORT_C int vyxwpsrv_RecoverFunc(ServiceLibraryEntry* entry);
QAN_EXPORT_C BOOL vyxwpprc_serviceCheckForStop(BOOL checkQueue);
QAN_EXPORT_C BOOL vyxwpprc_verifyServiceCheckForQueueStop(ClientLib* lib);
QAN_EXPORT_C int vyxwpprc_processService(int* more, ServiceThread* session);

namespace wp {

// ---- Records -------------------------------------------------------------------------------

// A record of one kind in a block of the suite's allocator (the largest
// size), freed with it: it may travel attached to a command.
class Object {
public:
    Object(LONG libType, LONG kind, void* argument = nullptr);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    DmObj* get() { return reinterpret_cast<DmObj*>(block_); }
    const DmObj* get() const { return reinterpret_cast<const DmObj*>(block_); }
    template <class T> T* as() { return reinterpret_cast<T*>(block_); }
    template <class T> const T* as() const { return reinterpret_cast<const T*>(block_); }
    BYTE* bytes() { return block_; }
    // A fresh record of the same kind and library type, as initialised.
    void reset();
    void copyFrom(const DmObj* other);

private:
    BYTE* block_ = nullptr;
    LONG libType_;
    LONG kind_;
};

template <std::size_t N> std::string text(const char (&field)[N]) { return std::string(field, strnlen(field, N)); }
template <std::size_t N> void setText(char (&field)[N], const std::string& value)
{
    std::memset(field, 0, N);
    std::memcpy(field, value.data(), std::min(value.size(), N - 1));
}
inline DWORD wordAt(const void* record, std::size_t at)
{
    DWORD w = 0;
    std::memcpy(&w, static_cast<const BYTE*>(record) + at, sizeof w);
    return w;
}
inline void setWordAt(void* record, std::size_t at, DWORD w) { std::memcpy(static_cast<BYTE*>(record) + at, &w, sizeof w); }
inline void setTextAt(void* record, std::size_t at, std::size_t size, const std::string& value)
{
    char* p = static_cast<char*>(record) + at;
    std::memset(p, 0, size);
    std::memcpy(p, value.data(), std::min(value.size(), size - 1));
}
inline std::string textAt(const void* record, std::size_t at, std::size_t size)
{
    const char* p = static_cast<const char*>(record) + at;
    return std::string(p, strnlen(p, size));
}
bool sameIgnoringCase(const std::string& a, const std::string& b);

// The lifecycle request's fields by their meaning.
inline constexpr DWORD kPriorityMask = 0xF;
inline constexpr DWORD kProcessDelayed = 1u << 4;
inline constexpr unsigned kRequestTypeShift = 5;
inline constexpr unsigned kActionCmdShift = 8;
inline constexpr LONG kRequestTypeTransition = 0;
inline constexpr LONG kRequestTypeAction = 1;

inline LONG requestState(const WipRequest* r) { return static_cast<LONG>(r->dwFlags & kPriorityMask); }
inline void setRequestState(WipRequest* r, LONG state)
{
    r->dwFlags = (r->dwFlags & ~kPriorityMask) | (static_cast<DWORD>(state) & kPriorityMask);
}
inline LONG requestType(const WipRequest* r) { return static_cast<LONG>((r->dwFlags >> kRequestTypeShift) & 0x7); }
inline LONG actionCmdId(const WipRequest* r) { return static_cast<LONG>((r->dwFlags >> kActionCmdShift) & 0xFF); }
inline char (&requestUser(WipRequest* r))[65] { return r->achTextA; }
inline char (&requestGroup(WipRequest* r))[65] { return r->achTextB; }
inline char (&requestVersion(WipRequest* r))[33] { return r->achTextC; }
inline char (&requestClass(WipRequest* r))[65] { return r->achText1; }
inline LONG& processAfterTime(WipRequest* r) { return r->lValue2; }
inline LONG& requestTime(WipRequest* r) { return r->lValue1; }
inline char (&sourceState(WipRequest* r))[65] { return r->achSubText1; }
inline char (&destState(WipRequest* r))[65] { return r->achSubText2; }
inline char (&requestRole(WipRequest* r))[65] { return r->achSubText3; }
inline char (&serviceLockId(WipRequest* r))[65] { return r->achText2; }
inline char (&errorMsg(WipRequest* r))[256] { return r->achText3; }

// Where a transition's progress is kept while its request is in process: the
// last finished step, in the high byte of the request's status word (bits
// 24-31, which nothing else of the request uses). 0: none yet.
inline constexpr unsigned kDoneStepShift = 24;
inline LONG doneStep(const WipRequest* r) { return static_cast<LONG>(r->dwFlags >> kDoneStepShift); }
inline void setDoneStep(WipRequest* r, LONG step)
{
    r->dwFlags = (r->dwFlags & 0x0000FFFFu) | (static_cast<DWORD>(step & 0xFF) << kDoneStepShift);
}
// Within the step after it, the requests already queued (bits 16-23): each
// is counted before it is sent, so that a resumed step never queues one
// again.
inline constexpr unsigned kItemsShift = 16;
inline LONG itemsQueued(const WipRequest* r) { return static_cast<LONG>((r->dwFlags >> kItemsShift) & 0xFF); }
inline void setItemsQueued(WipRequest* r, LONG n)
{
    r->dwFlags = (r->dwFlags & ~(0xFFu << kItemsShift)) | (static_cast<DWORD>(n & 0xFF) << kItemsShift);
}

// The state configuration's fields by their meaning.
inline DWORD& libraryOptions(StateCfg* s) { return s->dwLibFlags; }
inline LONG& versionValue(StateCfg* s) { return s->lValue504; }
inline char (&workflowName(StateCfg* s))[65] { return s->achText508; }
inline char (&preProcessCallbacks(StateCfg* s))[3][65] { return s->aachNames576; }
inline char (&postProcessCallbacks(StateCfg* s))[3][65] { return s->aachNames771; }
inline DWORD& securityOptions(StateCfg* s) { return s->dwFlags968; }
inline StepEntry (&securityActions(StateCfg* s))[kStepEntryCount] { return s->aSteps; }
inline DWORD& transitionOptions(StateCfg* s) { return s->dwFlags3692; }
inline DWORD& previousVersionOptions(StateCfg* s) { return s->dwFlags3696; }
inline char (&previousTransitionState(StateCfg* s))[33] { return s->achText3700; }
inline char (&requestsTargetState(StateCfg* s))[33] { return s->achText3733; }
inline char (&thisDocumentState(StateCfg* s))[33] { return s->achText3766; }
inline char (&stateDisplayName(StateCfg* s))[65] { return s->achStateName; }
inline GroupEntry (&folderActions(StateCfg* s))[kGroupEntryCount] { return s->aGroups; }
inline char (&printConfigurations(StateCfg* s))[3][65] { return s->aachNames64048; }
inline char (&renditionConfigurations(StateCfg* s))[3][65] { return s->aachNames64243; }
inline LONG& recordsClassSpecific(StateCfg* s) { return s->lValue64440; }
inline BYTE* recordsBlock(StateCfg* s) { return reinterpret_cast<BYTE*>(s->achText64444); }
inline constexpr std::size_t kRecordsBlockSize = recordsdecl::kBlockSize;

// Bits of the state's transition options.
inline constexpr DWORD kTransFolderActions = 1u << 0;
inline constexpr DWORD kTransCaseModification = 1u << 1;
inline constexpr DWORD kTransLowerCase = 1u << 2;
inline constexpr DWORD kTransRenditions = 1u << 3;
inline constexpr DWORD kTransPrints = 1u << 4;
inline constexpr DWORD kTransDelete = 1u << 5;
inline constexpr DWORD kTransRevisionMajor = 1u << 6;
inline constexpr DWORD kTransRevisionMinor = 1u << 7;
inline constexpr DWORD kTransNumbering = 1u << 8;
inline constexpr DWORD kTransDeleteLifecycle = 1u << 9;
inline constexpr DWORD kTransDeleteRenditions = 1u << 10;
inline constexpr DWORD kTransLinkVersions = 1u << 11;
inline constexpr DWORD kTransLinkMode7 = 1u << 12;

// The class configuration's fields by their meaning.
inline DWORD& actionOptions(ClassCfg* c) { return c->dwLifeCycle; }
inline char (&logActivityCallback(ClassCfg* c))[65] { return c->achName2432; }
inline char (&actionCallbacks(ClassCfg* c))[3][65] { return c->aachNames2497; }
inline char (&docNumberCfg(ClassCfg* c))[65] { return c->achText2692; }
inline char (&numberProperty(ClassCfg* c))[65] { return c->achText2757; }
inline ClassKeyProperty (&propertyRoles(ClassCfg* c))[kClassKeyPropertyCount] { return c->aKeyProperties; }
inline LONG& classifyType(ClassCfg* c) { return c->lMapMode; }
inline ClassMapEntry (&recordClasses(ClassCfg* c))[kClassMapCount] { return c->map.aMap; }
// Bit 17 of the action options: the class carries records-management settings.
inline constexpr DWORD kClassRecordsSettings = recordsdecl::kClassRecordsSettings;
inline constexpr DWORD kActionLogActivity = 1u << 1;
inline constexpr DWORD kActionCallbacks = 1u << 2;
inline constexpr DWORD kRoleRevision = 1u << 1;

// ---- Step numbers ------------------------------------------------------------------------------

enum Step : int {
    STEP_READCLASSCFG = 1,
    STEP_READSTATECFG = 2,
    STEP_PREPROCESSCALLBACK = 3,
    STEP_READDOCUMENTDATA = 4,
    STEP_PROCESSDOCTRANSITIONS = 5,
    STEP_PREPROCESSATTRMODS = 6,
    STEP_PROCESSWIPOPERATION = 7,
    STEP_POSTPROCESSATTRMODS = 8,
    STEP_WRITEDOCUMENTDATA = 9,
    STEP_LIBRARYOPTIONS = 10,
    STEP_QUEUEOPTIONS = 11,
    STEP_NOTIFICATIONS = 12,
    STEP_PROCESSWIPACTIONS = 13,
    STEP_SECURITYACTIONS = 14,
    STEP_DELETEREQUEST = 15,
    STEP_LAST = 16,
    STEP_ERROR = 17,
    STEP_CLEANUP = 18,
    STEP_POSTPROCESSCALLBACK = 19,
    STEP_END = 19,
};

// ---- The service's fixed rules, as tables ----------------------------------------------------

// What a plug-in callback's return code does to the request.
struct CallbackOutcome {
    bool deleteRequest;   // return code 1
    bool update;          // the request is written back
    LONG newState;        // 0: unchanged
    unsigned message;     // 0: none
};
CallbackOutcome callbackOutcome(LONG returnCode);

// Whether the class watches the request's command (its action options).
bool commandWatched(LONG actionCmdId, DWORD actionOptions);
// Whether the action engine's attribute work needs the document's state
// read first: the watched-attribute commands and the bit that asks for each.
bool attributeCommandAsked(LONG actionCmdId, DWORD actionOptions, bool* isAttributeCommand);

// The options word of command 221 from the state's previous version options.
DWORD previousVersionsCommandOptions(DWORD previousVersionOptions);
// The options word of command 222.
DWORD wipsToStateCommandOptions(DWORD previousVersionOptions);
// The options word of command 213 from the state's transition options.
DWORD revisionCommandOptions(DWORD transitionOptions);
// The entry of the six property roles that receives the revision number; -1.
int revisionPropertyRole(const ClassCfg* cls);

// What the records declaration sends: the classify type and the 532-byte
// block, or why nothing suitable was found.
using recordsdecl::RecordsChoice;
using recordsdecl::RecordsDeclaration;
RecordsDeclaration recordsDeclaration(StateCfg* state, ClassCfg* cls);

// A name of a table of names, selected by an index: the first name when
// the index lies outside the table.
std::string nameByIndex(const char* table, std::size_t entrySize, std::size_t nameSize, std::size_t count, LONG index);

// ---- The request loop (wpqueue.cpp) ---------------------------------------------------------

struct Context {
    ServiceThread* session;
    WipRequest* request;
    DmObj* libCfg;
};

HRESULT cfgRead(DmObj* object, ClientLib* lib, BOOL fromCache);
HRESULT cfgSearch(utlVyxList* results, DmObj* search, ClientLib* lib, BOOL fromCache);
// A link search: children of the given kind below the path of (kind, name)
// nodes, at most 500.
HRESULT linkSearch(utlVyxList* results, ClientLib* lib, const std::vector<std::pair<LONG, std::string>>& path,
                   LONG childKind, BOOL fromCache);
HRESULT cfgCommand(DmObj* object, LONG code, ClientLib* lib);
HRESULT processWipRequest(int* more, const BYTE* entry, DmObj* libCfg, ServiceThread* session);

// ---- Status ----------------------------------------------------------------------------------

plat::ModuleHandle messageModule();
// Posts a status message of the service's messages (texts as arguments are
// C strings, numbers unsigned).
template <class... Args> void post(unsigned id, int indent, int level, Args... args)
{
    vyxservc_PostRscStatusMsg(id, messageModule(), indent, level, args...);
}
// The framework's own texts.
template <class... Args> void postFramework(unsigned id, int indent, int level, Args... args)
{
    vyxservc_PostRscStatusMsg(id, {}, indent, level, args...);
}
// The session's last posted status text.
std::string lastStatus();

// ---- Steps (wpsteps.cpp) ---------------------------------------------------------------------

HRESULT processTransition(int* more, WipRequest* request, WipRequest* saved, DmObj* libCfg, ServiceThread* session);
HRESULT processAction(WipRequest* request, WipRequest* saved, DmObj* libCfg, ServiceThread* session);
HRESULT cmdDocProfile(DmObj* profile, const DocId* docId, LONG mode, StateCfg* state, ServiceThread* session);
// A document command on the request's document; its error block posted as
// 13142 when it holds a text. The command's result.
HRESULT documentCommand(DmObj* cmd, const DocId* docId, ServiceThread* session, utlVyxList* returned = nullptr,
                        bool withList = true);
HRESULT stateNameFromDisplayName(std::string* out, const std::string& className, const std::string& displayName,
                                 ClientLib* lib);

// ---- Transition operations (wpops.cpp) ---------------------------------------------------------

struct Run {
    ServiceThread* session;
    WipRequest* request;
    DmObj* libCfg;
    ClassCfg* cls;
    StateCfg* state;
    DmObj* profile;
    bool resumed = false;   // the step runs again after a stop in it
    LONG skipItems = 0;     // requests the step queued before the stop
};
// Whether the next request of the step (of a kind, for a configuration) is
// to be queued; counts it in the stored request first. Of the requests a
// stopped step had counted, the last may not have reached the library: it
// is queued again only when the library holds none like it.
bool takeItem(Run& run, LONG kind, const std::string& config);
HRESULT docTransitions(int* reprocess, int* deleted, int* more, Run& run);
HRESULT transitionActions(int* deleted, Run& run);
HRESULT libraryOptionsStep(Run& run);
HRESULT queueOptionsStep(Run& run);
HRESULT printRequests(Run& run);
HRESULT renditionRequests(Run& run);

} // namespace wp
