// services/print/prsteps.cpp — QanPrSrv: the print steps of one request
// (lock it, check its configuration, plug-ins, copy the document, the
// printer lock, print, notifications, delete it or mark it errored), group
// configurations, and the schedule of a print configuration.

#include "services/print/prsrvinternal.h"

#include "core/objects/files/dochistory.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/docprofile.h"
#include "core/util/filedir.h"
#include "core/util/formatmsg.h"
#include "core/util/langdll.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/plugin/vyxdmplg.h"
#include "platform/file.h"
#include "platform/slot.h"
#include "platform/statuswindow.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace prsrv {
namespace {

// Configuration commands.
enum : LONG { kCmdRead = 1, kCmdModify = 5, kCmdDelete = 9 };
// Document commands.
constexpr LONG kCmdCopyToFolder = 13;
constexpr LONG kCmdSubmitPrint = 28;
constexpr LONG kCmdDocumentData = 216;
constexpr LONG kCmdAttributeModify = 217;
constexpr LONG kProfileRead = 1;
constexpr LONG kProfileWrite = 5;
// The history event of a print: configuration command 22, adding an event.
constexpr LONG kCfgCmdLifecycle = 22;
constexpr LONG kLifecycleAddEvent = 2;
constexpr LONG kEventPrint = 28;
// Byte offsets into the configuration command, where addHistoryEvent copies the document id and
// the event. They must match the record's layout; the compiler cannot check them.
constexpr std::size_t kLifecycleDocId = 1040;
constexpr std::size_t kLifecycleEvent = 1680;
// The class's command word: bit 9 (print) asks for a history event.
constexpr DWORD kClassHistoryOnPrint = 1u << 9;
// The command's arguments of a property modification: its name, the
// request's user, group and configuration, its time, and whether the
// library stores the profile itself.
constexpr std::size_t kModifyName = 3828;
// The four names take 65 bytes each, terminator included, so the time follows at 3828 + 4 * 65 =
// 4088 and the save flag four bytes later at 4092. runModification fills them by these offsets.
constexpr std::size_t kModifyUser = kModifyName + 65;
constexpr std::size_t kModifyGroup = kModifyName + 130;
constexpr std::size_t kModifyConfig = kModifyName + 195;
constexpr std::size_t kModifyTime = kModifyName + 260;
constexpr std::size_t kModifySave = kModifyName + 264;
// Answers of the lock.
constexpr HRESULT kDocumentGone = static_cast<HRESULT>(0x8004481A);
constexpr HRESULT kDocumentUnprotected = static_cast<HRESULT>(0x8004481B);
constexpr HRESULT kLockedElsewhere = static_cast<HRESULT>(0x8004481F);
// Request fields beside those of the record's names.
constexpr DWORD kStateShift = 9;
// The state takes bits 9 to 12 of the options word and this flag the bit right above, so setState
// leaves it alone.
constexpr DWORD kDelayedFlag = 1u << 13;
constexpr std::size_t kErrorTextSize = 256;
constexpr std::size_t kFailureTextSize = 512;
constexpr std::size_t kPluginTextSize = 512;
constexpr std::size_t kPathSize = 261;
// Configuration fields.
constexpr DWORD kIncludeRelatedFiles = 1u << 0;   // the first options word (500)
constexpr DWORD kStateInactive = 2;
constexpr int kGroupMembers = 20;
constexpr int kPaperSourceCount = 10;
constexpr int kPaperSizeCount = 200;
// Bits 0 to 8, right below the state. submitToMember can therefore replace the print options
// without disturbing the state or the delayed flag.
constexpr DWORD kPrintOptionBits = 0x1FF;
// The arguments of a document command (the request a print command carries).
constexpr std::size_t kCmdArguments = 3828;
// The copy command: related files with the main one.
constexpr std::size_t kCmdCopyOptions = 2252;
constexpr DWORD kCopyRelatedFiles = 0x1;

// Message numbers that post looks up in the message library. The arguments given to post have to
// fit the text of the number in count and type, since they travel as varargs.
enum : unsigned {
    kMsgProcessingItem = 11572,
    kMsgProcessingDocument = 11573,
    kMsgReadingRequest = 11574,
    kMsgNotWaiting = 11575,
    kMsgLocking = 11576,
    kMsgReadingConfig = 11577,
    kMsgPluginText = 11578,
    kMsgPreProcess = 11579,
    kMsgPostProcess = 11580,
    kMsgWorkingFolder = 11581,
    kMsgRetrievingDocument = 11582,
    kMsgLockingPrinter = 11583,
    kMsgSettingBack = 11584,
    kMsgRemovingFolder = 11585,
    kMsgRemovingRequest = 11586,
    kMsgCheckingMember = 11587,
    kMsgMemberQualifies = 11588,
    kMsgDefaultMember = 11589,
    kMsgGroup = 11590,
    kMsgQueryingNotifications = 11593,
    kMsgQueryingPreModifications = 11591,
    kMsgQueryingPostModifications = 11592,
    kMsgModification = 11594,
    kMsgReadingProperties = 11602,
    kMsgWritingProperties = 11603,
    kMsgHistoryEvent = 11608,
    kMsgWritePropertiesFailed = 11649,
    kMsgPropertyValue = 11606,
    kMsgConfigValue = 11607,
    kMsgDocumentGone = 11611,
    kMsgDocumentUnprotected = 11612,
    kMsgLockedElsewhere = 11613,
    kMsgMarkingErrored = 11614,
    kMsgPluginInactive = 11615,
    kMsgPluginHigh = 11616,
    kMsgPluginNormal = 11617,
    kMsgPluginGroup = 11618,
    kMsgPluginEnded = 11619,
    kMsgProcessingPlugin = 11620,
    kMsgReadRequestFailed = 11641,
    kMsgLockFailed = 11642,
    kMsgReadConfigFailed = 11643,
    kMsgRetrieveFailed = 11645,
    kMsgCopyFailedBecause = 11652,
    kMsgPrinterLockFailed = 11646,
    kMsgReadPropertiesFailed = 11648,
    kMsgConfigInactive = 11670,
    kMsgMarkingInactive = 11671,
    kMsgPrePrint = 11920,
    kMsgPostPrint = 11921,
};

// The numbers carry meaning: most steps answer step + 1, and the walk compares steps by size, for
// example to tell whether printing was reached. A new step has to be placed where it runs, and the
// comparisons with kStepCopy, kStepPrint and kStepLast checked again.
enum Step : int {
    kStepLock = 0,
    kStepConfig = 1,
    kStepGroup = 2,
    kStepPreProcess = 3,
    kStepPreModify = 4,
    kStepCopy = 5,
    kStepPrinterLock = 6,
    kStepPrePrint = 7,
    kStepPrint = 8,
    kStepPrinterRelease = 9,
    kStepPostModify = 10,
    kStepHistory = 11,
    kStepPostPrint = 12,
    kStepNotify = 13,
    kStepDelete = 14,
    kStepLast = 15,
    kStepErrored = 16,
    kStepCleanUp = 17,
    kStepPostProcess = 18,
    kStepEnd = 19,
};

enum Callback : int { kPreProcess = 0, kPrePrint = 1, kPostPrint = 2, kPostProcessCallback = 3 };

// A zeroed object of a kind in a buffer of the largest size, freed with it.
class Object {
public:
    // The buffer has the largest object size whatever the kind, so one class serves
    // configurations, commands and plug-ins, and as<T>() is a plain view of the same bytes. The
    // caller must ask for the type that matches the kind.
    Object(LONG libType, LONG kind) : bytes_(kDmObjLargestSize) { vyxdmobj_ObjectInitialize(get(), libType, kind, nullptr); }
    ~Object() { vyxdmobj_ObjectFree(get()); }
    // Not copyable, because two copies would both free what the object refers to.
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    DmObj* get() { return reinterpret_cast<DmObj*>(bytes_.data()); }
    BYTE* bytes() { return bytes_.data(); }
    template <class T>
    T* as() { return reinterpret_cast<T*>(bytes_.data()); }

private:
    std::vector<BYTE> bytes_;
};

LONG libTypeOf(ServiceThread* session) { return session->library.session.hdr.libType; }

// State 3, for example, is stored as 3 << 9 = 0x600, and reading shifts it back and masks four
// bits.
LONG stateOf(const PrintRequest& r) { return static_cast<LONG>((r.dwOptions >> kStateShift) & 0xF); }
void setState(PrintRequest* r, LONG state)
{
    // Clears the four state bits before setting the new ones; without that, old and new state
    // would be merged by the OR. The mask on the state keeps a larger value from spilling into the
    // delayed flag.
    r->dwOptions = (r->dwOptions & ~(0xFu << kStateShift)) | ((static_cast<DWORD>(state) & 0xF) << kStateShift);
}

// Returns a pointer to the first of the 65-byte names for the given point in the walk. A kind
// outside the first three gets the post-process names.
const char (*callbackNames(const PrintCfg& cfg, int kind))[65]
{
    switch (kind) {
    case kPreProcess: return cfg.names1;
    case kPrePrint: return cfg.names2;
    case kPostPrint: return cfg.names3;
    default: return cfg.names4;
    }
}

// Looks at the first name alone. This agrees with runCallbacks, which stops at the first empty
// name, so a name behind an empty first one is not run.
bool hasCallback(const PrintCfg& cfg, int kind) { return callbackNames(cfg, kind)[0][0] != '\0'; }

// A list holding a single document id, in the form the document commands take, freed when it goes
// out of scope.
struct DocIdList {
    utlVyxList list{};
    explicit DocIdList(const DocId& id) { vyxutil_utlVyxListAdd(&list, &id, sizeof(DocId)); }
    ~DocIdList() { vyxutil_utlVyxListFree(&list, nullptr, sizeof(DocId)); }
    DocIdList(const DocIdList&) = delete;
    DocIdList& operator=(const DocIdList&) = delete;
};

std::string lower(std::string s)
{
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char above 127 can be.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The per-request working data.
struct Work {
    ServiceThread* session;
    // Kept unchanged after the read: a stopped request is restored from it, and the notifications
    // take the process-after time from it, which the lock overwrites in the copy.
    std::vector<BYTE> original = std::vector<BYTE>(kDmObjLargestSize);   // the request as read
    std::vector<BYTE> copy = std::vector<BYTE>(kDmObjLargestSize);       // the one locked, updated, deleted
    Object cfg;
    // The step run last, or -1 before the lock. The later steps use it to see how far the request
    // came.
    int lastStep = -1;
    // Guards readConfiguration against a second read; set only after a successful one.
    bool configRead = false;
    bool printerLocked = false;
    bool folderMade = false;
    std::string folder;
    std::string document;
    // Text of the last failure, as keepFailure found it. The errored step stores it in the request
    // and logs it.
    std::string failure;
    HRESULT result = S_OK;

    explicit Work(ServiceThread* s) : session(s), cfg(libTypeOf(s), vyxDmObjTypePrintCfg) {}
    // The request in hand is the copy; what the steps change and write back goes through here and
    // does not touch the original.
    PrintRequest* request() { return reinterpret_cast<PrintRequest*>(copy.data()); }
    DmObj* requestObject() { return reinterpret_cast<DmObj*>(copy.data()); }
    PrintCfg* config() { return cfg.as<PrintCfg>(); }
    void keepFailure()
    {
        // Fetches the status message posted last, so it must be called after the failure is posted
        // and before another message takes its place.
        char text[kFailureTextSize] = {};
        vyxservc_GetLastPostedStatusMessage(text, sizeof text);
        failure = text;
    }
};

bool stopping(ServiceThread* session) { return session->bStoppingProcess || vyxprprc_serviceCheckForStop(0); }

// The configuration of the request, read once for the request (ahead of
// the lock, or in the configuration step).
HRESULT readConfiguration(Work& w)
{
    // lockWithRecord may have read the configuration already, in which case the configuration step
    // finds it here without a second library call.
    if (w.configRead)
        return S_OK;
    vyxutil_utlSafeStrcpy(w.cfg.get()->hdr.achName, sizeof w.cfg.get()->hdr.achName, fieldText(w.request()->achName3).c_str());
    const HRESULT hr = vyxpreng_cfgRead(w.cfg.get(), &w.session->library, 1);
    // A failed read leaves the flag unset. A failure ahead of the lock thus stays silent, and the
    // configuration step tries again and marks the request errored if that fails too.
    w.configRead = SUCCEEDED(hr);
    return hr;
}

// ---- The work folder ---------------------------------------------------------------------

// The folder a session's requests copy their documents into: made once under
// the session's working folder (which goes with the session) and emptied
// after each request, so that a request makes, locks and removes no folder
// of its own. Each session runs on a thread of its own.
struct SessionFolder {
    // Compared with the current session, so that a folder kept for one session is not handed to
    // another that runs on the same thread.
    const ServiceThread* session = nullptr;
    std::string path;
};
thread_local SessionFolder tSessionFolder;

// The session's work folder, empty; made when there is none (or the one
// there was has gone). Empty when no folder can be made.
std::string sessionFolder(ServiceThread* session)
{
    SessionFolder& kept = tSessionFolder;
    std::error_code ec;
    // The kept folder is reused only if it belongs to this session, still exists and is empty. The
    // error_code overloads turn a file system error into a false instead of an exception, and the
    // code then makes a new folder.
    if (kept.session == session && !kept.path.empty() && fs::is_directory(kept.path, ec)
        && fs::is_empty(kept.path, ec))
        return kept.path;
    char folder[kPathSize] = {};
    // The empty string returned on failure is what the copy step tests to mark the request
    // errored.
    if (FAILED(vyxutil_fileCreateUniqueTempDir(folder, sizeof folder, session->workingFolder)))
        return {};
    kept = {session, folder};
    return kept.path;
}

// Empties the session's work folder after a request. One that cannot be
// emptied (a program still holds a file in it) is removed as far as it can
// be and not used again: the next request gets a new one.
void emptySessionFolder(const std::string& folder)
{
    if (SUCCEEDED(vyxutil_fileDeleteAllContainedFilesAndDirs(folder.c_str())))
        return;
    // The result is not checked, since the folder is given up either way; clearing the kept entry
    // makes the next request create a fresh one.
    vyxutil_fileDeleteDirAndAllFiles(folder.c_str());
    if (tSessionFolder.path == folder)
        tSessionFolder = {};
}

// ---- Plug-ins ----------------------------------------------------------------------------

LONG runCallbacks(Work& w, int kind, bool withDocument)
{
    // Runs up to three plug-ins in order and stops at the first that answers other than 0. In that
    // case the request has already been deleted or written back here, so the caller must not carry
    // on with the print steps.
    DocIdList ids(w.request()->docId);
    const auto* names = callbackNames(*w.config(), kind);
    for (int i = 0; i < 3 && names[i][0]; ++i) {
        const std::string name = fieldText(names[i]);
        Object plugin(libTypeOf(w.session), vyxDmObjTypePluginCfg);
        vyxutil_utlSafeStrcpy(plugin.get()->hdr.achName, sizeof plugin.get()->hdr.achName, name.c_str());
        // A plug-in whose configuration cannot be read is passed over, and the next name is tried.
        if (FAILED(vyxpreng_cfgRead(plugin.get(), &w.session->library, 1)))
            continue;
        post(kMsgProcessingPlugin, 0, 1, name.c_str());
        char text[kPluginTextSize] = {};
        char file[kPathSize] = {};
        // The path is given only at the points around the print. Pre-processing runs before the
        // document is copied and post-processing after the folder was emptied, so there is no file
        // to name then.
        if (withDocument)
            vyxutil_utlSafeStrcpy(file, sizeof file, w.document.c_str());
        const LONG status = vyxdmplg_servicePluginWriteIniFileAndProcess(
            text, sizeof text, plugin.as<PluginCfg>(), w.requestObject(), &ids.list, withDocument ? file : nullptr,
            withDocument ? sizeof file : 0, w.session->workingFolder, w.session->logFile, &w.session->library,
            static_cast<LONG>(plat::statusWindowNumber(w.session->statusWindow)));
        // The plug-in's text is posted even when it answers 0.
        if (text[0])
            post(kMsgPluginText, 0, 1, text);
        if (status == 0)
            continue;
        // A plug-in's answer other than 0 is final for the request.
        vyxutil_utlSafeStrcpy(w.request()->achText2, kErrorTextSize, text);
        // Maps an answer to the state the request is stored with and the message that tells it.
        // Answer 4, for example, sets kRequestStateHigh, so the request is stored as waiting
        // again.
        struct Answer {
            LONG status;
            LONG state;
            unsigned message;
        };
        static constexpr Answer kAnswers[] = {
            {3, kRequestStateInactive, kMsgPluginInactive}, {4, kRequestStateHigh, kMsgPluginHigh},
            {5, kRequestStateNormal, kMsgPluginNormal},     {6, kRequestStateGroup, kMsgPluginGroup},
            {-1, kRequestStateErrored, kMsgMarkingErrored},
        };
        // Answer 1 deletes the request and returns at once, ahead of the write below, which is for
        // requests that stay in the queue.
        if (status == 1) {
            post(kMsgRemovingRequest, 0, 1);
            vyxservc_queueCfgCmd(w.requestObject(), kCmdDelete, w.session);
            return status;
        }
        // Answer 2 has no row in the table, so the request keeps its state and is written back
        // with the plug-in's text. An answer the table does not know, such as 9, goes the same way
        // without a message.
        if (status == 2)
            post(kMsgPluginEnded, 0, 1);
        for (const Answer& a : kAnswers) {
            if (a.status == status) {
                setState(w.request(), a.state);
                post(a.message, 0, 1);
            }
        }
        vyxservc_queueCfgCmd(w.requestObject(), kCmdModify, w.session);
        return status;
    }
    // Reached when no plug-in objected, or when there was none to run; the caller goes on to the
    // next step.
    return 0;
}

// ---- Group configurations ----------------------------------------------------------------

// The value of a document property from its profile; empty when unknown.
std::string propertyValue(DmObj* profile, LONG libType, const std::string& name)
{
    // The attribute lists sit in different places for the three kinds of library, and the last
    // kind has several. Gathering pointers to them first lets one loop search them all. The
    // pointers are good as long as the profile lives.
    std::vector<const utlVyxList*> lists;
    if (libType == vyxLibTypeHoldfastMgr)
        lists.push_back(&reinterpret_cast<DocProfileHoldfast*>(profile)->attributes);
    else if (libType == vyxLibTypeVelcorDoc)
        lists.push_back(&reinterpret_cast<DocProfileVelcor*>(profile)->attributes);
    else
        for (const utlVyxList& g : reinterpret_cast<DocProfileBrixom*>(profile)->groups)
            lists.push_back(&g);
    // The first list that knows the name decides, so with several groups an earlier group wins.
    for (const utlVyxList* list : lists) {
        char value[1024] = {};
        if (SUCCEEDED(vyxdmobj_ProfileAttrListGetAttrValue(value, sizeof value, name.c_str(), list)))
            return value;
    }
    return {};
}

// A profile record of the session's library type, freed with it.
class Profile {
public:
    explicit Profile(LONG libType)
    {
        // A failed allocation leaves the pointer null, so get() has to be checked before use, as
        // both users of this class do.
        void* block = nullptr;
        if (SUCCEEDED(vyxutil_utlMemAlloc(&block, 1, 1, sizeof(DocProfile)))) {
            profile_ = static_cast<DmObj*>(block);
            vyxdmobj_ObjectInitialize(profile_, libType, vyxDmObjTypeDocProfile, nullptr);
        }
    }
    ~Profile()
    {
        if (!profile_)
            return;
        // The contents are freed before the block that holds them; the other order would read
        // freed memory.
        vyxdmobj_ObjectFree(profile_);
        void* block = profile_;
        vyxutil_utlMemFree(&block);
    }
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;
    DmObj* get() { return profile_; }

private:
    DmObj* profile_ = nullptr;
};

// Reads the document's profile into profile (a record of kind 73), or
// writes it back (kProfileWrite).
HRESULT documentProfile(DmObj* profile, const DocId& id, ServiceThread* session, LONG mode = kProfileRead)
{
    Object cmd(libTypeOf(session), vyxDmObjTypeDmCmd);
    auto* c = cmd.as<DmCmd>();
    c->cmdId = kCmdDocumentData;
    std::memcpy(cmd.bytes() + kDmCmdDocId, &id, sizeof id);
    // The command only borrows the profile, which the caller goes on owning. The release below has
    // to come before cmd is destroyed, so that the profile is left to its owner to free.
    c->pProfile = plat::Slot<DmObj>::adopt(profile);
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentDataCmd(&id, c, mode, 1, 0, 0, {}, &session->library);
    c->pProfile.release();
    return hr;
}

// Queues a copy of the request to a group member.
HRESULT submitToMember(Work& w, const std::string& member)
{
    // The member's own configuration supplies paper and print options, so it is read first; if
    // that fails, nothing is submitted.
    Object memberCfg(libTypeOf(w.session), vyxDmObjTypePrintCfg);
    vyxutil_utlSafeStrcpy(memberCfg.get()->hdr.achName, sizeof memberCfg.get()->hdr.achName, member.c_str());
    if (HRESULT hr = vyxpreng_cfgRead(memberCfg.get(), &w.session->library, 1); FAILED(hr))
        return hr;
    const PrintCfg& m = *memberCfg.as<PrintCfg>();
    Object cmd(libTypeOf(w.session), vyxDmObjTypeDmCmd);
    cmd.as<DmCmd>()->cmdId = kCmdSubmitPrint;
    // The new request is built in place in the argument area of the command. It starts as a full
    // copy of the current one, and the lines below change what must differ for the member.
    auto* r = reinterpret_cast<PrintRequest*>(cmd.bytes() + kCmdArguments);
    std::memcpy(r, w.request(), sizeof(PrintRequest));
    vyxutil_utlSafeStrcpy(r->achName3, sizeof r->achName3, member.c_str());
    setState(r, kRequestStateGroup);
    // The copy must not wait: the delayed flag goes, and so does the process-after time, which in
    // the locked request holds the time of the lock.
    r->dwOptions &= ~kDelayedFlag;
    r->lValue2 = 0;
    r->lValue3 = 1;
    // The low four bits of the type word are the print method. Paper source and size are filled in
    // for a printer alone, because the type2 part of the configuration is read for that method.
    if ((m.dwType & 0xF) == kPrintMethodPrinter) {
        // An index outside the table falls back to entry 0: with ten sources, both -1 and 10
        // become 0. The paper size gets the same treatment with its 200 entries.
        LONG source = m.print.type2.lValue3;
        if (source < 0 || source >= kPaperSourceCount)
            source = 0;
        LONG paper = m.lValue;
        if (paper < 0 || paper >= kPaperSizeCount)
            paper = 0;
        vyxutil_utlSafeStrcpy(r->achName5, sizeof r->achName5, fieldText(m.print.type2.aachNames[source]).c_str());
        vyxutil_utlSafeStrcpy(r->achName4, sizeof r->achName4, fieldText(m.printers[paper].achName).c_str());
        // Swaps bits 0 to 8 for the member's options and keeps the rest, including the group state
        // set above.
        r->dwOptions = (r->dwOptions & ~kPrintOptionBits) | (m.print.type2.dwOptions2 & kPrintOptionBits);
    }
    DocIdList ids(w.request()->docId);
    return vyxlbcmd_cmdProcessDocumentCmd(&ids.list, cmd.as<DmCmd>(), nullptr, 0, {}, &w.session->library);
}

// Hands the request on to the members of a group. Each member names a document property and a
// wanted value, and a copy goes to every member that matches, so two matches make two requests.
// The default member is used when none matched.
void processGroup(Work& w)
{
    post(kMsgGroup, 0, 1);
    const LONG libType = libTypeOf(w.session);
    Profile record(libType);
    DmObj* profile = record.get();
    if (!profile)
        return;
    if (HRESULT hr = documentProfile(profile, w.request()->docId, w.session); FAILED(hr)) {
        post(kMsgReadPropertiesFailed, 0, 1, static_cast<unsigned>(hr));
        return;
    }
    const PrintType4& group = w.config()->print.type4;
    bool matched = false;
    // The list ends at the first entry without a member name, or after twenty.
    for (int i = 0; i < kGroupMembers && group.entries[i].achText1[0]; ++i) {
        const PrintMapEntry& e = group.entries[i];
        const std::string member = fieldText(e.achText1);
        post(kMsgCheckingMember, 0, 1, member.c_str());
        const std::string value = propertyValue(profile, libType, fieldText(e.achText2));
        const std::string wanted = fieldText(e.achText3);
        post(kMsgPropertyValue, 0, 2, value.c_str());
        post(kMsgConfigValue, 0, 2, wanted.c_str());
        // Comparison ignores case. Kind 0 wants equality, so "Draft" matches "draft"; kind 1 wants
        // the value to contain the text, so "Final Draft" matches too. An empty wanted text is
        // contained in every value, and under kind 0 it matches a property that is empty or
        // unknown.
        const bool match = (e.lValue == 0 && lower(value) == lower(wanted))
                           || (e.lValue == 1 && lower(value).find(lower(wanted)) != std::string::npos);
        if (match) {
            post(kMsgMemberQualifies, 0, 1, member.c_str());
            matched = true;
            submitToMember(w, member);
        }
    }
    // The default is an index into the same table. One outside 0 to 19, such as -1, means that
    // there is no default.
    if (!matched && group.lValue >= 0 && group.lValue < kGroupMembers) {
        post(kMsgDefaultMember, 0, 1);
        submitToMember(w, fieldText(group.entries[group.lValue].achText1));
    }
}

// ---- The document set --------------------------------------------------------------------

HRESULT copyDocument(Work& w)
{
    Object cmd(libTypeOf(w.session), vyxDmObjTypeDmCmd);
    auto* c = cmd.as<DmCmd>();
    c->cmdId = kCmdCopyToFolder;
    std::memcpy(cmd.bytes() + kDmCmdDocId, &w.request()->docId, sizeof(DocId));
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(cmd.bytes() + kDmCmdWorkingFolder), kPathSize, w.folder.c_str());
    // Related files are copied along with the main one only if the configuration asks for it;
    // otherwise the option stays zero from the object's initialisation.
    if (w.config()->dwFlags1 & kIncludeRelatedFiles) {
        const DWORD options = kCopyRelatedFiles;
        std::memcpy(cmd.bytes() + kCmdCopyOptions, &options, sizeof options);
    }
    DocIdList ids(w.request()->docId);
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(&ids.list, c, nullptr, 0, {}, &w.session->library);
    if (FAILED(hr))
        return hr;
    // The length is bounded by the field size, so a path that fills the field without a terminator
    // is not read past its end.
    std::string path(reinterpret_cast<const char*>(cmd.bytes() + kDmCmdLocalFile),
                     strnlen(reinterpret_cast<const char*>(cmd.bytes() + kDmCmdLocalFile), kPathSize));
    // Without a path from the copy, the document's own file name in the
    // working folder; a document without one has no file to print, and the
    // working folder itself is none.
    const std::string name = fieldText(w.request()->docId.achFileName);
    // The name is checked before it is joined to the folder, because the / operator of fs::path
    // drops the left side when the right one is absolute.
    if (path.empty() && plat::isPlainFileName(name))
        path = (fs::path(w.folder) / name).string();
    w.document = path;
    std::error_code ec;
    // The library's success is not enough: without a regular file at the path the step fails with
    // E_FAIL, and the printing never starts.
    return !path.empty() && fs::is_regular_file(path, ec) ? S_OK : E_FAIL;
}

// ---- Property modifications and the history event ---------------------------------------

// One property modification on the request's document: stored by the
// library (no profile), or applied to the profile in memory.
HRESULT runModification(Work& w, const std::string& name, DmObj* profile)
{
    const PrintRequest& r = *w.request();
    Object cmd(libTypeOf(w.session), vyxDmObjTypeDmCmd);
    auto* c = cmd.as<DmCmd>();
    c->cmdId = kCmdAttributeModify;
    std::memcpy(cmd.bytes() + kDmCmdDocId, &r.docId, sizeof(DocId));
    // Writes a name into its 65-byte slot in the command, bounded so that a long one cannot run
    // into the next slot.
    const auto put = [&](std::size_t at, const std::string& value) {
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(cmd.bytes() + at), 65, value.c_str());
    };
    put(kModifyName, name);
    put(kModifyUser, fieldText(r.achName1));
    put(kModifyGroup, fieldText(r.achName2));
    put(kModifyConfig, fieldText(r.achName3));
    const LONG time = r.lValue1;
    // Without a profile the library is told to store the change itself (1). With one it changes
    // the profile in memory (0), and applyModifications writes it later.
    const LONG save = profile ? 0 : 1;
    std::memcpy(cmd.bytes() + kModifyTime, &time, sizeof time);
    std::memcpy(cmd.bytes() + kModifySave, &save, sizeof save);
    if (profile)
        c->pProfile = plat::Slot<DmObj>::adopt(profile);
    DocIdList ids(r.docId);
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(&ids.list, c, nullptr, 0, {}, &w.session->library);
    // Must come before cmd is destroyed, since the profile belongs to the caller.
    c->pProfile.release();
    return hr;
}

// The property modifications linked to the configuration with a link kind
// (54 before printing, 55 after): one is run and stored by the library;
// several are applied to the profile one after the other, which is then
// written once.
HRESULT applyModifications(Work& w, LONG linkKind)
{
    utlVyxList links{};
    HRESULT hr = vyx3scmn_readConfigurationLinks(&links, vyxDmObjTypePrintCfg, w.config()->hdr.achName, linkKind,
                                                 &w.session->library);
    // The names are copied out because the list of links is freed before they are used.
    std::vector<std::string> names;
    if (SUCCEEDED(hr)) {
        const DWORD n = vyxutil_utlVyxListHeldCount(&links, sizeof(PartialObject));
        for (DWORD i = 0; i < n; ++i)
            names.push_back(fieldText(
                static_cast<const PartialObject*>(vyxutil_utlVyxListItem(&links, i, sizeof(PartialObject)))->hdr.achName));
    }
    // Runs whether or not the read succeeded, which is why the return on failure comes after it.
    vyx3scmn_freeConfigurationLinks(&links);
    // No linked modification is no error: the successful result goes back and the walk continues.
    if (FAILED(hr) || names.empty())
        return hr;
    // One modification costs a single command. With three, there is one read of the profile, three
    // changes in memory and one write, and later modifications see what earlier ones set.
    if (names.size() == 1) {
        post(kMsgModification, 0, 1, names[0].c_str());
        return runModification(w, names[0], nullptr);
    }
    post(kMsgReadingProperties, 0, 1);
    Profile profile(libTypeOf(w.session));
    if (!profile.get())
        return E_OUTOFMEMORY;
    if (hr = documentProfile(profile.get(), w.request()->docId, w.session); FAILED(hr)) {
        post(kMsgReadPropertiesFailed, 0, 1, static_cast<unsigned>(hr));
        return hr;
    }
    for (const std::string& name : names) {
        if (name.empty())
            continue;
        post(kMsgModification, 0, 1, name.c_str());
        runModification(w, name, profile.get());
    }
    post(kMsgWritingProperties, 0, 1);
    if (hr = documentProfile(profile.get(), w.request()->docId, w.session, kProfileWrite); FAILED(hr))
        post(kMsgWritePropertiesFailed, 0, 1, static_cast<unsigned>(hr));
    return hr;
}

// The print's event in the document's history, when the document's class
// asks for one.
HRESULT addHistoryEvent(Work& w)
{
    const PrintRequest& r = *w.request();
    const std::string className = fieldText(r.docId.achDisplay2);
    // A document without a class has no setting to ask for an event, which counts as success.
    if (className.empty())
        return S_OK;
    Object cls(libTypeOf(w.session), vyxDmObjTypeClassCfg);
    vyxutil_utlSafeStrcpy(cls.get()->hdr.achName, sizeof cls.get()->hdr.achName, className.c_str());
    if (HRESULT hr = vyxpreng_cfgRead(cls.get(), &w.session->library, 1); FAILED(hr))
        return hr;
    if (!(cls.as<ClassCfg>()->dwLifeCycle & kClassHistoryOnPrint))
        return S_OK;
    post(kMsgHistoryEvent, 0, 1);
    DocHistoryEvent event{};
    event.lCmdId = kEventPrint;
    // The event carries the time of the request, not the moment of printing.
    event.lTime = r.lValue1;
    vyxutil_utlSafeStrcpy(event.achUser, sizeof event.achUser, fieldText(r.achName1).c_str());
    vyxutil_utlSafeStrcpy(event.achGroup, sizeof event.achGroup, fieldText(r.achName2).c_str());
    // Only the version is wanted, so the buffer for the id is passed as null with size 0.
    vyxdmobj_DocIdGetIdAndVersion(nullptr, 0, event.achDocVersion, sizeof event.achDocVersion, &r.docId);
    vyxutil_utlSafeStrcpy(event.fields.achPrintCfg, sizeof event.fields.achPrintCfg, w.config()->hdr.achName);
    Object life(libTypeOf(w.session), vyxDmObjTypeDocLifeCycle);
    life.as<DocLifeCycle>()->docId = r.docId;
    Object cmd(libTypeOf(w.session), vyxDmObjTypeCfgCmd);
    // The command is filled by copying bytes to offsets, operation and mode first and then the
    // document id and the event. The life cycle object beside it names the document as well.
    std::memcpy(cmd.bytes() + kCfgCmdOperation, &kCfgCmdLifecycle, sizeof kCfgCmdLifecycle);
    std::memcpy(cmd.bytes() + kCfgCmdMode2, &kLifecycleAddEvent, sizeof kLifecycleAddEvent);
    std::memcpy(cmd.bytes() + kLifecycleDocId, &r.docId, sizeof(DocId));
    std::memcpy(cmd.bytes() + kLifecycleEvent, &event, sizeof event);
    return vyxlbcmd_cmdProcessCfgCmd(life.get(), cmd.as<CfgCmd>(), {}, &w.session->library);
}

void queueNotifications(Work& w)
{
    post(kMsgQueryingNotifications, 0, 1);
    const PrintRequest& r = *w.request();
    // These strings have to live until the call at the end, because the source record holds bare
    // pointers into them.
    const std::string config = fieldText(r.achName3);
    const std::string user = fieldText(r.achName1);
    const std::string group = fieldText(r.achName2);
    NotificationSource source{};
    source.source = 0;
    source.configKind = vyxDmObjTypePrintCfg;
    source.configName = config.c_str();
    source.docId = &r.docId;
    source.processor = w.session->processorName;
    source.user = user.c_str();
    source.group = group.c_str();
    source.failureText = w.failure.c_str();
    source.lastResult = w.result;
    source.processAfter = reinterpret_cast<const PrintRequest*>(w.original.data())->lValue2;   // as queued
    source.requestTime = r.lValue1;
    vyx3scmn_queueNotificationRequests(&source, &w.session->library, nullptr);
}

// One step; the next step.
int runStep(Work& w, int step)
{
    PrintRequest* r = w.request();
    switch (step) {
    case kStepConfig: {
        const std::string name = fieldText(r->achName3);
        post(kMsgReadingConfig, 0, 1, name.c_str());
        if (HRESULT hr = readConfiguration(w); FAILED(hr)) {
            post(kMsgReadConfigFailed, 0, 1, static_cast<unsigned>(hr));
            w.keepFailure();
            w.result = hr;
            return kStepErrored;
        }
        // The state is in bits 4 to 7 of the type word, above the method. A word of 0x21 means
        // method 1 and state 2, which is inactive. The request is then stored as inactive and not
        // as errored.
        if (((w.config()->dwType >> 4) & 0xF) == kStateInactive) {
            post(kMsgConfigInactive, 0, 1);
            setState(r, kRequestStateInactive);
            r->achName6[0] = '\0';
            post(kMsgMarkingInactive, 0, 1);
            if (FAILED(vyxservc_queueCfgCmd(w.requestObject(), kCmdModify, w.session)))
                w.keepFailure();
            return kStepLast;
        }
        return step + 1;
    }
    case kStepGroup:
        // A group configuration prints nothing itself. The members' copies take the place of this
        // request, so it is deleted without going through the copy and print steps.
        if ((w.config()->dwType & 0xF) == kPrintMethodGroup) {
            processGroup(w);
            return kStepDelete;
        }
        return step + 1;
    case kStepPreProcess:
        if (hasCallback(*w.config(), kPreProcess)) {
            post(kMsgPreProcess, 0, 1);
            // A plug-in's answer has already settled the request in the library, so the walk goes
            // to the last step and not to the errored one, which would store another state over
            // it.
            if (runCallbacks(w, kPreProcess, false) != 0)
                return kStepLast;
        }
        return step + 1;
    // One case serves both points and tells them apart by the step number. The first runs ahead of
    // the copy, so that its changes are stored before the document is retrieved.
    case kStepPreModify:
    case kStepPostModify: {
        const bool before = step == kStepPreModify;
        post(before ? kMsgQueryingPreModifications : kMsgQueryingPostModifications, 0, 1);
        if (HRESULT hr = applyModifications(w, before ? vyxDmObjTypePropMod2 : vyxDmObjTypePropMod3); FAILED(hr)) {
            w.keepFailure();
            w.result = hr;
            return kStepErrored;
        }
        return step + 1;
    }
    case kStepHistory:
        // The result is not looked at: the document has been printed by now, and a missing history
        // entry does not turn the request into a failed one.
        addHistoryEvent(w);
        return step + 1;
    case kStepCopy: {
        w.folder = sessionFolder(w.session);
        if (w.folder.empty()) {
            post(kMsgRetrieveFailed, 0, 1, static_cast<unsigned>(E_FAIL));
            w.keepFailure();
            return kStepErrored;
        }
        // Tells the clean-up that there is a folder to empty, even if the copy below fails
        // halfway.
        w.folderMade = true;
        post(kMsgWorkingFolder, 0, 1, w.folder.c_str());
        post(kMsgRetrievingDocument, 0, 1);
        if (HRESULT hr = copyDocument(w); FAILED(hr)) {
            // A full disk is told as the system tells it, not as a code.
            char cause[256] = {};
            vyx3scmn_fileFailureCause(cause, sizeof cause, hr);
            if (cause[0])
                post(kMsgCopyFailedBecause, 0, 1, w.folder.c_str(), cause);
            else
                post(kMsgRetrieveFailed, 0, 1, static_cast<unsigned>(hr));
            w.keepFailure();
            w.result = hr;
            return kStepErrored;
        }
        return step + 1;
    }
    case kStepPrinterLock:
        post(kMsgLockingPrinter, 0, 1);
        // The stop check is passed in so that waiting for the lock can be given up. After a
        // refusal the check is asked again: a stop leads to the last step, which sets the request
        // back, while another cause marks it errored.
        if (!vyx3scmn_systemPrinterLock(vyxprprc_serviceCheckForStop)) {
            post(kMsgPrinterLockFailed, 0, 1);
            w.keepFailure();
            return vyxprprc_serviceCheckForStop(0) ? kStepLast : kStepErrored;
        }
        w.printerLocked = true;
        return step + 1;
    case kStepPrePrint:
        if (hasCallback(*w.config(), kPrePrint)) {
            post(kMsgPrePrint, 0, 1);
            if (runCallbacks(w, kPrePrint, true) != 0)
                return kStepLast;
        }
        return step + 1;
    case kStepPrint: {
        const HRESULT hr = vyxpreng_processPrint(nullptr, w.document.c_str(), w.config(), r, w.session,
                                                 vyxprprc_serviceCheckForStop);
        // The result has to be kept here. After this step lastStep is 8, which is no longer below
        // kStepPrint, so the last step recognises this case by the result alone.
        if (hr == kPrintStopped) {
            // Nothing was printed: the request waits to be printed again.
            w.result = hr;
            return kStepLast;
        }
        if (FAILED(hr)) {
            w.keepFailure();
            w.result = hr;
            return kStepErrored;
        }
        return step + 1;
    }
    case kStepPrinterRelease:
        // Released right after the print, so that the steps that follow do not hold up other users
        // of the printer. Clearing the flag keeps the clean-up from releasing it a second time.
        if (w.printerLocked) {
            vyx3scmn_systemPrinterRelease();
            w.printerLocked = false;
        }
        return step + 1;
    case kStepPostPrint:
        if (hasCallback(*w.config(), kPostPrint)) {
            post(kMsgPostPrint, 0, 1);
            if (runCallbacks(w, kPostPrint, true) != 0)
                return kStepLast;
        }
        return step + 1;
    case kStepNotify:
        queueNotifications(w);
        return step + 1;
    case kStepDelete:
        // Goes straight to the clean-up, past steps 15 and 16, which write to a request that has
        // just been deleted here.
        post(kMsgRemovingRequest, 0, 1);
        vyxservc_queueCfgCmd(w.requestObject(), kCmdDelete, w.session);
        return kStepCleanUp;
    case kStepLast:
        // A request whose printing did not happen goes back as it was read.
        if ((stopping(w.session) && w.lastStep < kStepPrint) || w.result == kPrintStopped) {
            post(kMsgSettingBack, 0, 1);
            // Restores the whole record, including the state and the process-after time, so that
            // changes made since the lock are not written back.
            std::memcpy(w.copy.data(), w.original.data(), w.copy.size());
            vyxservc_queueCfgCmd(w.requestObject(), kCmdModify, w.session);
        }
        return kStepCleanUp;
    case kStepErrored:
        post(kMsgMarkingErrored, 0, 1);
        setState(r, kRequestStateErrored);
        // The failure buffer holds 512 bytes and the request's field 256, so a long text is
        // shortened in the request while the log below gets it in full.
        vyxutil_utlSafeStrcpy(r->achText2, kErrorTextSize, w.failure.c_str());
        vyxservc_LogRequestFailed("print", fieldText(r->achName3).c_str(), w.failure.c_str());
        vyxservc_queueCfgCmd(w.requestObject(), kCmdModify, w.session);
        return step + 1;
    case kStepCleanUp:
        // Still set when the walk left between taking the lock and the release step, for example
        // after a failed print. Every walk past the lock of the request comes through here.
        if (w.printerLocked) {
            vyx3scmn_systemPrinterRelease();
            w.printerLocked = false;
        }
        // A request that ended before the copy has no folder, and its empty path must not reach
        // the deletion.
        if (w.lastStep >= kStepCopy && w.folderMade) {
            post(kMsgRemovingFolder, 0, 1);
            emptySessionFolder(w.folder);
        }
        return step + 1;
    case kStepPostProcess:
        // Skipped when the session is stopping or no configuration was named. The answer does not
        // steer the walk, since just the end follows.
        if (!w.session->bStoppingProcess && w.cfg.get()->hdr.achName[0] && hasCallback(*w.config(), kPostProcessCallback)) {
            post(kMsgPostProcess, 0, 1);
            runCallbacks(w, kPostProcessCallback, false);
        }
        return step + 1;
    default: return kStepEnd;
    }
}

// The lock. A request whose job goes to the print system named by its key
// carries the record of that hand-over in the library from the lock on: it
// is stored in the write that stamps the lock's lease (the engine then has
// none of its own to make), while the request in hand keeps its record as
// read, by which the engine tells whether an earlier run may have handed the
// job over.
HRESULT lockWithRecord(Work& w)
{
    PrintRequest* r = w.request();
    // A second copy, so that the hand-over record is written into what the library stores and not
    // into the request in hand.
    std::vector<BYTE> ahead = w.copy;
    auto* stored = reinterpret_cast<PrintRequest*>(ahead.data());
    // The configuration decides whether there is a record, so a failed read means a plain lock.
    // The failure is reported later by the configuration step.
    const bool withRecord = SUCCEEDED(readConfiguration(w))
                            && vyxpreng_handOffRecord(stored->achText, sizeof stored->achText, w.config(), r);
    if (!withRecord) {
        const HRESULT hr = vyxservc_queueLockRequest(w.requestObject(), w.session, &printQueue());
        // The lock stamped the holder's lease into the stored process-after
        // time: the request's own writes while it is held keep it there.
        if (SUCCEEDED(hr))
            r->lValue2 = static_cast<LONG>(std::time(nullptr));
        return hr;
    }
    const HRESULT hr = vyxservc_queueLockAndStoreRequest(reinterpret_cast<DmObj*>(ahead.data()), w.session, &printQueue());
    // The request in hand is unchanged at this point, as just the second copy was passed to the
    // lock.
    if (FAILED(hr))
        return hr;
    // The order matters: the record text as read is put back first, and then the whole copy
    // becomes the request in hand. It thus takes over what the lock changed, but not the new
    // record.
    std::memcpy(stored->achText, r->achText, sizeof r->achText);
    std::memcpy(w.copy.data(), ahead.data(), w.copy.size());
    return hr;
}

// Step 0: read and lock; the next step, or kStepEnd to leave the request.
int lockRequest(Work& w, const void* entry)
{
    post(kMsgReadingRequest, 0, 1);
    auto* read = reinterpret_cast<DmObj*>(w.original.data());
    if (HRESULT hr = vyxservc_queueReadRequest(read, entry, w.session, &printQueue()); FAILED(hr)) {
        post(kMsgReadRequestFailed, 0, 1, static_cast<unsigned>(hr));
        w.keepFailure();
        return kStepEnd;
    }
    // Has to come before the lock, because lockWithRecord and readConfiguration work on the copy.
    std::memcpy(w.copy.data(), w.original.data(), w.copy.size());
    PrintRequest* r = w.request();
    const DocId& id = r->docId;
    if (libTypeOf(w.session) == vyxLibTypeBrixomDS)
        post(kMsgProcessingItem, 0, 1, fieldText(id.id.brixom.achItemId).c_str(), fieldText(id.id.brixom.achVersionId).c_str());
    else
        post(kMsgProcessingDocument, 0, 1, fieldText(id.achFileName).c_str());
    const LONG state = stateOf(*r);
    // A state outside the range from kRequestStateHigh to kRequestStateGroup is not waiting to be
    // printed, so the request is left as it is and unlocked. The test relies on the waiting states
    // having consecutive numbers.
    if (state < kRequestStateHigh || state > kRequestStateGroup) {
        post(kMsgNotWaiting, 0, 1, static_cast<int>(state));
        return kStepEnd;
    }
    post(kMsgLocking, 0, 1);
    const HRESULT hr = lockWithRecord(w);
    if (SUCCEEDED(hr))
        return kStepConfig;
    // A request whose document is gone or no longer protected cannot be carried out later either,
    // so it is deleted and not marked errored.
    if (hr == kDocumentGone || hr == kDocumentUnprotected) {
        post(hr == kDocumentGone ? kMsgDocumentGone : kMsgDocumentUnprotected, 0, 2);
        return kStepDelete;
    }
    // Another holder has the request. It is left alone without an error text.
    if (hr == kLockedElsewhere)
        post(kMsgLockedElsewhere, 0, 1);
    else
        post(kMsgLockFailed, 0, 1, static_cast<unsigned>(hr));
    return kStepEnd;
}

} // namespace

void post(unsigned id, int indent, int logLevel, ...)
{
    char text[kServiceStatusTextSize] = {};
    va_list args;
    va_start(args, logLevel);
    // A nonzero answer means the text could not be formatted; the number is then posted in its
    // place, so the event still shows up in the log.
    const DWORD error = vyxutil_utlRscVFormatMsg(text, sizeof text, vyxutil_utilGetLanguageDllHandle("QanMsgs"), id, args);
    va_end(args);
    if (error != 0)
        std::snprintf(text, sizeof text, "Print service message %u.", id);
    vyxservc_PostRscStatusMsg(0, {}, indent, logLevel, text);
}

int processPrintRequest(ServiceThread* session, const void* entry)
{
    Work w(session);
    // Without the lock the function returns before the release call below, since there is nothing
    // to release.
    int step = lockRequest(w, entry);
    if (step == kStepEnd)
        return 0;
    w.lastStep = kStepLock;
    while (step < kStepEnd) {
        // A stop seen at the top of a step goes to the last step once.
        if (!session->bStoppingProcess && step < kStepLast && vyxprprc_serviceCheckForStop(0))
            step = kStepLast;
        // A plain print runs steps 1 to 14 and then 17 and 18. A group goes 1, 2, 14, 17, 18, and
        // a failed copy goes 1 to 5, 16, 17, 18. Steps from 15 on are not cut short by a stop, so
        // the clean-up still happens.
        const int next = runStep(w, step);
        if (step != kStepPostProcess)
            w.lastStep = step;
        step = next;
    }
    vyxservc_queueReleaseRequest(session);
    return 0;
}

int readSchedule(const DmObj* config, ServiceQueueSchedule* s)
{
    const auto* c = reinterpret_cast<const PrintCfg*>(config);
    // Three fields packed in one word: bits 0 to 2, 4 to 7 and 8 to 10. A word of 0x123 gives
    // frequency mode 3, interval unit 2 and date mode 1.
    const DWORD schedule = c->dwFlags4;
    s->freqMode = static_cast<LONG>(schedule & 0x7);
    s->intervalUnit = static_cast<LONG>((schedule >> 4) & 0xF);
    s->dateMode = static_cast<LONG>((schedule >> 8) & 0x7);
    s->interval = c->alValues[0];
    s->lastRelease = c->alValues[1];
    s->day = c->alValues[2];
    s->startHour = c->alValues[3];
    s->hours = c->alValues[4];
    // The same test as in the configuration step, so the schedule and the walk agree on what
    // inactive means.
    s->inactive = ((c->dwType >> 4) & 0xF) == kStateInactive;
    return 0;
}

// Writes the slot that readSchedule reads back as lastRelease. It changes the record in memory;
// storing it is up to the caller.
void setLastRelease(DmObj* config, LONG when) { reinterpret_cast<PrintCfg*>(config)->alValues[1] = when; }

} // namespace prsrv
