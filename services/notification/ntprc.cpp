// services/notification/ntprc.cpp — the notification service's work on one
// library session: the queue, the steps of one request, the senders it
// starts and what it asks of the library.

#include "services/notification/ntprc.h"

#include "services/notification/ntfile.h"
#include "services/notification/ntmessages.h"

#include "core/objects/files/dochistory.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/session/docid.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/filedir.h"
#include "core/util/filepath.h"
#include "core/util/safestring.h"
#include "interfaces/vyxdms.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/libmg.h"
#include "platform/killpoint.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/variant.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <strings.h>
#include <vector>

namespace fs = std::filesystem;

namespace ntsrv {

namespace {

// ---- Records --------------------------------------------------------------------------------

constexpr DWORD kStateMask = 0xF;
// Byte offset of the document id within a queue entry. prepare() takes the id from there before
// the request itself has been read.
constexpr std::size_t kEntryDocId = 272;
// The lock answer for a request that another holder has. It is a failure code as well, so start()
// has to test for it before the general FAILED check.
constexpr LONG kLockRefused = static_cast<LONG>(0x8004481F);
constexpr std::size_t kPathSize = 261;
constexpr std::size_t kAddressSize = 200;
constexpr std::size_t kErrorTextSize = 256;
// Byte offsets into a configuration command block. What lies at 1040 depends on the command: the
// sub-command of a call-back here, the document id of a lifecycle event in kEventDocId. An offset
// is valid only together with its own command code.
constexpr std::size_t kCallbackSubCommand = 1040;
constexpr std::size_t kCallbackResult = 1044;
constexpr LONG kCallbackFailed = -1;
constexpr std::size_t kEventDocId = 1040;
constexpr std::size_t kEventRecord = 1680;
constexpr std::size_t kEventUser = 2604;
constexpr LONG kEventNotification = 214;
constexpr LONG kSubAddEvent = 2;
constexpr DWORD kClassHistoryFlag = 2;
// Offset of the flag word in a class configuration; history() adds an event only if
// kClassHistoryFlag is set in it.
constexpr std::size_t kClassHistoryWord = 2424;
constexpr std::size_t kNameListParameters = 508;   // the name search's parameters
// The link search holds a level count followed by DmObjHeader records back to back, so level i
// starts at 1848 + i * sizeof(DmObjHeader).
constexpr std::size_t kLinkLevelCount = 1844;
constexpr std::size_t kLinkLevels = 1848;
constexpr LONG kSearchNames = 2;
constexpr LONG kSearchLinks = 1;
constexpr LONG kSearchLinkPath = 2;
constexpr LONG kLinkSearchLimit = 500;
// linked() takes this code as a final answer of no links, not as a reason to ask the library.
constexpr HRESULT kNotInCache = static_cast<HRESULT>(0x80044C06);
constexpr const char* kLibraryCfgName = "Library Configuration";

enum CommandCode : LONG {
    kCmdRead = 1,
    kCmdModify = 5,
    kCmdDelete = 9,
    kCmdCallback = 20,
    kCmdLifecycle = 22,
};
enum DocCommand : LONG { kDocCopy = 13, kDocData = 216 };
enum NotifyType : DWORD { kTypeMail = 0, kTypeMessage = 1, kTypeNone = 2, kTypeGroupware = 3 };
// The attachment mode that makes attach() copy the document, held in bits 4 to 6 of
// dwMessageFlags: flags of 0x20 give 2.
constexpr DWORD kAttachDocument = 2;

// The order of the numbers is the order of the work. A step that answers with its own number is
// followed by that number plus one, so the odd values pass through the default case. Steps 10 to
// 18 belong to the loop in actions(); run() jumps over them, because step 6 is answered with 22,
// 24 or 26.
enum Step : int {
    kStepStart = 0,
    kStepReadConfig = 2,
    kStepPre = 4,
    kStepActions = 6,
    kStepAttach = 10,
    kStepProfile = 12,
    kStepSend = 14,
    kStepHistory = 16,
    kStepPostInActions = 18,
    kStepDelete = 22,
    kStepStop = 24,
    kStepError = 26,
    kStepEnd = 28,
    // Last in the order, so that a post-processing call-back which actions() did not reach still
    // runs after a stop or an error.
    kStepPost = 30,
};

// Used when the configuration names no sender; senderPath() drops the ".EXE" and ignores case, so
// a file called "qansmtp" is found.
constexpr const char* kMailSender = "QANSMTP.EXE";
constexpr const char* kMessageSender = "QANMSGTO.EXE";
// A limit on silence, not on running time: a sender that reports something new every 200 seconds
// may run for hours.
constexpr int kSenderQuietSeconds = 300;
constexpr DWORD kSenderLookMs = 200;   // the longest wait between looks at the quiet time
constexpr int kSenderEndGraceMs = 5000;
// The mail sender's exit codes: sent to every recipient, to some only, or
// refused for good by the server (any other code: nothing sent).
constexpr DWORD kSenderSent = 0;
constexpr DWORD kSenderSentToSome = 3;
constexpr DWORD kSenderRefusedForGood = 4;

// strnlen stops at the field's size, so a field filled to its last byte without a terminating null
// is still read correctly.
std::string fieldText(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }
template <std::size_t N>
std::string fieldText(const char (&field)[N])
{
    // The size comes from the array type, so it cannot disagree with the field. A plain pointer
    // does not match this overload and needs its size given.
    return fieldText(field, N);
}

// Copies bytes because the offset need not suit a LONG's alignment. Nothing checks the range: at
// plus sizeof(LONG) must lie inside the record.
void setLongAt(void* record, std::size_t at, LONG value) { std::memcpy(static_cast<BYTE*>(record) + at, &value, sizeof value); }
LONG longAt(const void* record, std::size_t at)
{
    LONG v = 0;
    std::memcpy(&v, static_cast<const BYTE*>(record) + at, sizeof v);
    return v;
}

// A zeroed object of a kind in a block of the largest size, freed with it.
class Object {
public:
    // The vector zeroes the block before the record is initialized in it. The kind chosen here
    // decides which type may later be asked of as<T>().
    Object(LONG libType, LONG kind) : bytes_(kDmObjLargestSize) { vyxdmobj_ObjectInitialize(get(), libType, kind, nullptr); }
    // Runs while the block still exists; bytes_ gives the memory back afterwards.
    ~Object() { vyxdmobj_ObjectFree(get()); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    DmObj* get() { return reinterpret_cast<DmObj*>(bytes_.data()); }
    template <class T>
    T& as()
    {
        // Unchecked: T must be the record type that belongs to the constructor's kind and must fit
        // in kDmObjLargestSize bytes.
        return *reinterpret_cast<T*>(bytes_.data());
    }
    // Copies the full block whatever the record's kind, so the source must also lie in a block of
    // kDmObjLargestSize bytes, as another Object's record does.
    void copyFrom(const DmObj* other) { std::memcpy(bytes_.data(), other, kDmObjLargestSize); }

private:
    std::vector<BYTE> bytes_;
};

LONG libTypeOf(ServiceThread* session) { return session->library.session.hdr.libType; }

// Declared ahead because RequestWork passes the queue to the read and lock calls, while the
// queue's definition names processRequest, which needs RequestWork.
const ServiceQueue& notificationQueue();

// Unpacks three modes from one word and the rest from alValues. A dwFlags1156 of 0x213 gives
// freqMode 3 (bits 0 to 2), intervalUnit 1 (bits 4 to 7) and dateMode 2 (bits 8 to 10).
int readSchedule(const DmObj* config, ServiceQueueSchedule* schedule)
{
    const auto* c = reinterpret_cast<const NotifyCfg*>(config);
    schedule->freqMode = static_cast<LONG>(c->dwFlags1156 & 0x7);
    schedule->intervalUnit = static_cast<LONG>((c->dwFlags1156 >> 4) & 0xF);
    schedule->dateMode = static_cast<LONG>((c->dwFlags1156 >> 8) & 0x7);
    schedule->interval = c->alValues[0];
    schedule->lastRelease = c->alValues[1];
    schedule->day = c->alValues[2];
    schedule->startHour = c->alValues[3];
    schedule->hours = c->alValues[4];
    // The value 1 in the low two bits means inactive; readConfig() makes the same test, and the
    // two must agree.
    schedule->inactive = (c->dwFlags & 0x3) == 1;
    return 0;
}

// Writes the slot that readSchedule() reads as lastRelease. This changes the record in memory;
// storing it is left to the caller.
void setLastRelease(DmObj* config, LONG when) { reinterpret_cast<NotifyCfg*>(config)->alValues[1] = when; }

// ---- What the file asks of the library ---------------------------------------------------------

class ServiceLibrary final : public NotifyLibrary {
public:
    // Borrows the session, which must outlive this object.
    explicit ServiceLibrary(ServiceThread* session) : session_(session) {}

    // Packs a search record into a variant, runs it through the library's driver and unpacks the
    // answer into a name list. Without a driver, or when a call fails, the result is empty, which
    // a caller cannot tell from a group without members.
    std::vector<std::string> groupMembers(const std::string& group) override
    {
        std::vector<std::string> out;
        IVyxDmsLibrary* driver = session_->library.pIVyxDmsLibrary.get();
        if (!driver)
            return out;
        Object search(libTypeOf(session_), vyxDmObjTypeVyxSearch);
        search.as<VyxSearch>().lSearchType = kSearchNames;
        setLongAt(search.get(), kNameListParameters, 1);   // one group's users
        // The group name sits 8 bytes after the selector set above, at offset 516, with 257 bytes
        // as its limit.
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(search.get()) + kNameListParameters + 8, 257, group.c_str());
        plat::Variant form, results;
        if (FAILED(vyxdmobj_ObjectWriteToVariant(&form, search.get())) || FAILED(driver->VyxSearchCmd(&form, &results)))
            return out;
        utlVyxList names{};
        if (SUCCEEDED(vyxdmobj_NameListCreateFromVariant(&names, &results)))
            for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&names, sizeof(NameEntry)); ++i)
                out.push_back(static_cast<const NameEntry*>(vyxutil_utlVyxListItem(&names, i, sizeof(NameEntry)))->achName);
        // Reached whether or not the list was made; names starts zeroed for the case that it was
        // not.
        vyxdmobj_NameListFree(&names);
        return out;
    }

    // Two lookups along the same path that differ in the kind of object wanted at its end. A
    // lookup that fails leaves its list empty and does not affect the other.
    RoleHolders roleHolders(const std::string& className, const std::string& state, const std::string& role) override
    {
        RoleHolders out;
        out.users = linked(className, state, role, vyxDmObjTypeUserCfg);
        out.groups = linked(className, state, role, vyxDmObjTypeGroupCfg);
        return out;
    }

    // Reads the user's record from the library and tries two attributes in order. One that is
    // present but empty counts as missing, so a user with an empty MailAddress gets the
    // InternetAddress.
    std::optional<std::string> userMailAddress(const std::string& user) override
    {
        Object record(libTypeOf(session_), vyxDmObjTypeUserCfg);
        vyxutil_utlSafeStrcpy(record.get()->hdr.achName, sizeof record.get()->hdr.achName, user.c_str());
        if (FAILED(vyxservc_queueCfgCmd(record.get(), kCmdRead, session_)))
            return std::nullopt;
        const utlVyxList* attributes = &record.as<UserCfg>().attributes;
        for (const char* name : {"MailAddress", "InternetAddress"}) {
            char value[kAddressSize] = {};
            if (vyxdmobj_ProfileAttrListGetAttrValue(value, sizeof value, name, attributes) == S_OK && value[0])
                return std::string(value);
        }
        return std::nullopt;
    }

    // The text is split at ":" into the parts of a document id. Text that does not parse and a
    // copy that fails both give an empty path; the status code is dropped here.
    std::string copyDocument(const std::string& docIdText, const std::string& folder) override
    {
        DocId id{};
        if (FAILED(vyxdmobj_DocIdFromString(libTypeOf(session_), &id, docIdText.c_str(), ':')))
            return {};
        std::string path;
        return SUCCEEDED(copyDocumentInto(&session_->library, id, folder, &path)) ? path : std::string();
    }

    // Static, and given the library directly, so that attach() can use it without a ServiceLibrary
    // and gets the status code it has to post. On failure *path is left as it was.
    static HRESULT copyDocumentInto(ClientLib* lib, const DocId& id, const std::string& folder, std::string* path)
    {
        Object cmd(lib->session.hdr.libType, vyxDmObjTypeDmCmd);
        auto& command = cmd.as<DmCmd>();
        command.cmdId = kDocCopy;
        std::memcpy(reinterpret_cast<BYTE*>(&command) + kDmCmdDocId, &id, sizeof id);
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(&command) + kDmCmdWorkingFolder, kPathSize, folder.c_str());
        const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, &command, nullptr, 0, {}, lib);
        // The command reports back in its own block, so the path has to be taken out before cmd
        // goes out of scope.
        if (SUCCEEDED(hr))
            *path = fieldText(reinterpret_cast<const char*>(&command) + kDmCmdLocalFile, kPathSize);
        return hr;
    }

private:
    // The names of the objects of a kind linked below class, state and role.
    std::vector<std::string> linked(const std::string& className, const std::string& state, const std::string& role,
                                    LONG kind)
    {
        // Asks the cache first, and the library's link search only when the cache fails with
        // something other than kNotInCache. Both sources fill the same list, which is filtered in
        // one place at the end.
        std::vector<std::string> out;
        const LONG libType = libTypeOf(session_);
        Object link(libType, vyxDmObjTypeCfgLink);
        auto& l = link.as<CfgLink>();
        // The order is that of the link path: class, then state, then role. The library search
        // below reuses the nodes in this order.
        const std::pair<LONG, const std::string*> path[] = {
            {vyxDmObjTypeClassCfg, &className}, {vyxDmObjTypeStateCfg, &state}, {vyxDmObjTypeRole, &role}};
        for (const auto& [k, name] : path) {
            // lNodeCount starts at 0 in the zeroed record and ends at 3, so the path fills places
            // 0 to 2.
            DmObjHeader& node = l.aNodes[l.lNodeCount++];
            node.objType = k;
            node.libType = libType;
            vyxutil_utlSafeStrcpy(node.achName, sizeof node.achName, name->c_str());
        }
        utlVyxList found{};
        const LibSession& s = session_->library.session;
        HRESULT hr = vyxcache_clientReadCfgLinksList(&found, s.hdr.achName, s.achClientCacheServer, s.achSOAPServerURL,
                                                      link.get(), kind, nullptr);
        // Has to stand before the FAILED test: this code is a failure code too, and would
        // otherwise send each role without links on to the library search.
        if (hr == kNotInCache)
            return out;
        if (FAILED(hr)) {
            // Drops whatever the failed cache read put into the list before the search is given
            // the same list to fill.
            vyxdmobj_PartialObjectListFree(&found);
            Object search(libType, vyxDmObjTypeVyxSearch);
            auto& v = search.as<VyxSearch>();
            v.lSearchType = kSearchLinks;
            v.lSubType = kSearchLinkPath;
            v.lObjKind = vyxDmObjTypeCfgLink;
            v.lLimit2 = kLinkSearchLimit;
            // Four levels: the three named nodes of the path plus the wanted object at its end.
            setLongAt(search.get(), kLinkLevelCount, 4);
            for (LONG i = 0; i < 3; ++i)
                std::memcpy(reinterpret_cast<BYTE*>(search.get()) + kLinkLevels + i * sizeof(DmObjHeader), &l.aNodes[i],
                            sizeof(DmObjHeader));
            // Carries a kind but an empty name, as the names are what the search is to find.
            DmObjHeader target{};
            target.objType = kind;
            target.libType = libType;
            std::memcpy(reinterpret_cast<BYTE*>(search.get()) + kLinkLevels + 3 * sizeof(DmObjHeader), &target,
                        sizeof target);
            hr = vyxlbcmd_cmdProcessCfgSearch(&found, &v, {}, &session_->library);
        }
        if (SUCCEEDED(hr))
            for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&found, sizeof(PartialObject)); ++i) {
                const auto* e = static_cast<const PartialObject*>(vyxutil_utlVyxListItem(&found, i, sizeof(PartialObject)));
                // Entries of another kind or without a name are passed over, whichever source they
                // came from.
                if (e->hdr.objType == kind && e->hdr.achName[0])
                    out.push_back(fieldText(e->hdr.achName));
            }
        vyxdmobj_PartialObjectListFree(&found);
        return out;
    }

    ServiceThread* session_;
};

// ---- One request ------------------------------------------------------------------------------

class RequestWork {
public:
    // The session and the entry are borrowed. The entry must stay valid until run() has finished,
    // since prepare() and start() both read it.
    RequestWork(ServiceThread* session, const void* entry)
        : session_(session), entry_(entry), request_(libTypeOf(session), vyxDmObjTypeNotificationRequest),
          asRead_(libTypeOf(session), vyxDmObjTypeNotificationRequest), config_(libTypeOf(session), vyxDmObjTypeNotification)
    {
    }
    ~RequestWork()
    {
        // Null until readProfile() succeeds; from then on this object owns the profile.
        if (profile_)
            vyxdmobj_ObjectAllocFree(&profile_);
    }

    // Drives the request through the step numbers. The usual route is 0, 2, 4, 6, 22, 24, 28, 30,
    // with the odd numbers between doing nothing; an error goes by 26 to 28 and 30. If start()
    // answers false the run ends there, without even the post-processing call-back.
    void run()
    {
        prepare();
        int step = kStepStart;
        while (step <= kStepPost) {
            // Asked before each step, the idle ones included. Once bStoppingProcess is set it is
            // not asked again, so the steps that follow a stop are not turned back to 24.
            if (!session_->bStoppingProcess && vyxntprc_serviceCheckForStop(0)) {
                stopFired_ = true;
                step = kStepStop;
            }
            int next = step;
            switch (step) {
            case kStepStart:
                if (!start())
                    return;
                // Mailed already: an earlier run ended before the delete.
                if (sentBefore()) {
                    next = kStepDelete;
                    // Keeps a stop that arrives before the delete from writing the request back as
                    // if it were still to be sent.
                    reachedActions_ = true;
                }
                break;
            case kStepReadConfig: next = readConfig(); break;
            case kStepPre: next = preProcess(); break;
            case kStepActions: next = actions(); break;
            case kStepDelete:
                vyxservc_PostRscStatusMsg(kMsgDeletingRequest, {}, 1, 2);
                // Step 24 follows by way of 23. A stop noticed in between cannot bring the deleted
                // request back, because reachedActions_ is set on both ways that lead here.
                vyxservc_queueCfgCmd(request_.get(), kCmdDelete, session_);
                break;
            case kStepStop:
                // asRead_ was taken before the lock, so writing it puts the request back as it was
                // queued. Once the actions have begun a mail may have gone out, and restoring
                // could send it twice. A stop step reached for another reason, such as an inactive
                // configuration, restores nothing.
                if (stopFired_ && !reachedActions_) {
                    vyxservc_PostRscStatusMsg(kMsgStopRestore, {}, 1, 1);
                    vyxservc_queueCfgCmd(asRead_.get(), kCmdModify, session_);
                }
                next = kStepEnd;
                break;
            case kStepError: markErrored(); break;
            case kStepPost: postProcess(); break;
            default: break;   // odd steps and the end do nothing
            }
            // An unchanged step moves on by one, so 30 becomes 31 and ends the loop.
            step = next == step ? step + 1 : next;
        }
    }

private:
    NotifyRequest& request() { return request_.as<NotifyRequest>(); }
    NotifyCfg& config() { return config_.as<NotifyCfg>(); }

    void prepare()
    {
        // The id comes from the queue entry, so the status message can name the document even if
        // reading the request then fails.
        std::memcpy(&request().docId, static_cast<const BYTE*>(entry_) + kEntryDocId, sizeof(DocId));
        char id[65] = {}, version[33] = {};
        vyxdmobj_DocIdGetIdAndVersion(id, sizeof id, version, sizeof version, &request().docId);
        if (libTypeOf(session_) == vyxLibTypeBrixomDS)
            vyxservc_PostRscStatusMsg(kMsgRequestIdVersion, {}, 0, 1, id, version);
        else
            vyxservc_PostRscStatusMsg(kMsgRequestId, {}, 0, 1, id);
    }

    // What the request carries once its mail went: the Message-ID after a
    // fixed word, in a text field the library keeps and no pass clears.
    static constexpr const char* kSentMark = "Sent as ";

    bool sentBefore()
    {
        // rfind from position 0 can match only at the very start, which makes this a prefix test.
        // "Sent as -", left by an instant message, passes like a mark with a Message-ID.
        const std::string mark = fieldText(request().achLongText);
        if (mark.rfind(kSentMark, 0) != 0)
            return false;
        vyxservc_PostRscStatusMsg(kMsgSentBefore, {}, 1, 1, mark.substr(std::strlen(kSentMark)).c_str());
        return true;
    }

    // Recorded before anything else happens to the request, so that a run
    // that ends before the delete leaves a request the next run deletes
    // without sending it again.
    void markSent(const std::string& messageId)
    {
        vyxservc_PostRscStatusMsg(kMsgMarkingSent, {}, 1, 2);
        // An empty id is written as "-", so that sentBefore() still has something to show after
        // the fixed word.
        const std::string mark = std::string(kSentMark) + (messageId.empty() ? std::string("-") : messageId);
        vyxutil_utlSafeStrcpy(request().achLongText, sizeof request().achLongText, mark.c_str());
        const HRESULT hr = vyxservc_queueCfgCmd(request_.get(), kCmdModify, session_);
        // A failure is reported and nothing more. The message has gone, so the run goes on to the
        // history and the delete; the error step would have it tried again.
        if (FAILED(hr))
            vyxservc_PostRscStatusMsg(kMsgUpdateFailed, {}, 1, 1, static_cast<unsigned>(hr));
        plat::killPoint("mail-handed-off");
    }

    // Keeps the text of the failure just posted, for the request's error text.
    int fail()
    {
        // Has to be called right after the failure is posted: it reads back the last posted
        // message, and one posted in between would become the error text.
        char text[kErrorTextSize] = {};
        vyxservc_GetLastPostedStatusMessage(text, sizeof text);
        kept_ = text;
        return kStepError;
    }

    // Reads the request, checks its state and locks it, in that order. On false no error state is
    // written, because the request could not be read, is not in a state to be worked on, or is not
    // locked by this session.
    bool start()
    {
        vyxservc_PostRscStatusMsg(kMsgReadingRequest, {}, 1, 2);
        const HRESULT read = vyxservc_queueReadRequest(request_.get(), entry_, session_, &notificationQueue());
        if (FAILED(read)) {
            vyxservc_PostRscStatusMsg(kMsgReadRequestFailed, {}, 1, 1, static_cast<unsigned>(read));
            vyxservc_PostRscStatusMsg(kMsgRequestStatus, {}, 1, 1, 0);
            return false;
        }
        // Taken before the lock call, so that kStepStop can write back the request as it stood in
        // the queue.
        asRead_.copyFrom(request_.get());
        const LONG state = static_cast<LONG>(request().dwFlags & kStateMask);
        // A range test: it relies on the states that may be worked on being numbered without gaps
        // from kRequestStateHigh to kRequestStateGroup.
        if (state < kRequestStateHigh || state > kRequestStateGroup) {
            vyxservc_PostRscStatusMsg(kMsgRequestStatus, {}, 1, 1, static_cast<int>(state));
            return false;
        }
        vyxservc_PostRscStatusMsg(kMsgLocking, {}, 1, 2);
        const HRESULT lock = vyxservc_queueLockRequest(request_.get(), session_, &notificationQueue());
        if (lock == kLockRefused) {
            vyxservc_PostRscStatusMsg(kMsgLockedElsewhere, {}, 1, 1);
            return false;
        }
        if (FAILED(lock)) {
            vyxservc_PostRscStatusMsg(kMsgLockFailed, {}, 1, 1, static_cast<unsigned>(lock));
            return false;
        }
        return true;
    }

    // Finds the configuration by the name in achText1. It answers with its own number to go on,
    // with the error step when the read fails, or with the stop step after setting the request
    // inactive.
    int readConfig()
    {
        const std::string name = fieldText(request().achText1);
        vyxservc_PostRscStatusMsg(kMsgReadingConfig, {}, 1, 2, name.c_str());
        const HRESULT hr = readConfiguration(config_.get(), vyxDmObjTypeNotification, name);
        if (FAILED(hr)) {
            vyxservc_PostRscStatusMsg(kMsgReadConfigFailed, {}, 1, 1, static_cast<unsigned>(hr));
            return fail();
        }
        if ((config().dwFlags & 0x3) == 1) {
            vyxservc_PostRscStatusMsg(kMsgConfigInactive, {}, 1, 1);
            // Swaps the state in the low four bits and keeps the other flags: 0x35 is first cut to
            // 0x30, then the new state is put in.
            request().dwFlags = (request().dwFlags & ~kStateMask) | kRequestStateInactive;
            // markErrored() writes its error text to this field, so a text from an earlier pass is
            // cleared.
            std::memset(request().achText3, 0, sizeof request().achText3);
            vyxservc_PostRscStatusMsg(kMsgSetInactive, {}, 1, 1);
            const HRESULT update = vyxservc_queueCfgCmd(request_.get(), kCmdModify, session_);
            if (FAILED(update)) {
                vyxservc_PostRscStatusMsg(kMsgUpdateFailed, {}, 1, 1, static_cast<unsigned>(update));
                fail();
            }
            // A stop instead of a delete, so the request stays in the library with its inactive
            // state.
            return kStepStop;
        }
        return kStepReadConfig;
    }

    // Cache first, then the library.
    HRESULT readConfiguration(DmObj* object, LONG kind, const std::string& name)
    {
        const LibSession& s = session_->library.session;
        HRESULT hr = vyxcache_clientReadObject(object, s.hdr.achName, s.achClientCacheServer, s.achSOAPServerURL, kind,
                                               name.c_str());
        if (SUCCEEDED(hr))
            return hr;
        char folder[kPathSize] = {};
        // The folder name serves the messages alone. Without one the library is still read, but
        // the cache messages and the final failure message are left out.
        vyxdmobj_ObjectGetCacheName(folder, sizeof folder, kind);
        if (folder[0]) {
            vyxservc_PostRscStatusMsg(kMsgCacheReadFailed, {}, 2, 2, name.c_str(), folder);
            vyxservc_PostRscStatusMsg(kMsgCacheReadFallback, {}, 2, 2);
        }
        // The failed cache read may have left data in the object, so it is blanked first. The name
        // must then be set again, because the library read looks the record up by it.
        vyxdmobj_ObjectInitialize(object, libTypeOf(session_), kind, nullptr);
        vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, name.c_str());
        hr = vyxservc_queueCfgCmd(object, kCmdRead, session_);
        if (FAILED(hr) && folder[0])
            vyxservc_PostRscStatusMsg(kMsgLibraryReadFailed, {}, 2, 2, static_cast<unsigned>(hr), name.c_str(), folder);
        return hr;
    }

    // A call-back of the configuration (0 before sending, 1 after); the
    // library's answer code in *result.
    HRESULT callback(LONG subCommand, LONG* result)
    {
        // Serves both call-backs, with the request as the object of the command. The answer is
        // read even when the call fails, so a caller that relies on *result must look at the
        // returned status first, as preProcess() does.
        Object cmd(libTypeOf(session_), vyxDmObjTypeCfgCmd);
        setLongAt(cmd.get(), kCfgCmdOperation, kCmdCallback);
        setLongAt(cmd.get(), kCallbackSubCommand, subCommand);
        const HRESULT hr = vyxlbcmd_cmdProcessCfgCmd(request_.get(), reinterpret_cast<CfgCmd*>(cmd.get()), {}, &session_->library);
        *result = longAt(cmd.get(), kCallbackResult);
        return hr;
    }

    // The pre-processing call-back runs once, here, before the actions.
    int preProcess()
    {
        // An empty first entry means that no call-back is configured, and the request goes on to
        // the actions.
        if (!config().aachNames761[0][0])
            return kStepPre;
        vyxservc_PostRscStatusMsg(kMsgPreProcessing, {}, 1, 2);
        LONG result = 0;
        const HRESULT hr = callback(0, &result);
        if (FAILED(hr)) {
            vyxservc_PostRscStatusMsg(kMsgPreFailed, {}, 1, 1, static_cast<unsigned>(hr));
            return fail();
        }
        // An answer of 0 goes on to the actions and -1 marks the request errored, without a kept
        // text. Another value, such as 1, stops the work and leaves the request undeleted.
        if (result == 0)
            return kStepPre;
        return result == kCallbackFailed ? kStepError : kStepStop;
    }

    void postProcess()
    {
        // Called as step 18 inside actions() and again as step 30 of run(); postDone_ lets the
        // first one count. A request that goes through is thus called back before its delete, one
        // that fails on sending after it was marked errored.
        if (postDone_ || !config().aachNames956[0][0])
            return;
        // Set before the call, so that a call-back that fails is not repeated at step 30.
        postDone_ = true;
        vyxservc_PostRscStatusMsg(kMsgPostProcessing, {}, 1, 2);
        LONG result = 0;
        // Neither the status nor the answer is looked at: the call-back cannot change what happens
        // to the request.
        callback(1, &result);
    }

    bool makeFolder()
    {
        // attach() and send() both ask for the folder; whichever comes first makes it and the
        // other uses the same one.
        if (!folder_.empty())
            return true;
        char path[kPathSize] = {};
        // An empty path counts as a failure even when the call reports success, since folder_
        // being empty means that there is no folder.
        if (FAILED(vyxutil_fileCreateUniqueTempDir(path, sizeof path, session_->workingFolder)) || !path[0])
            return false;
        folder_ = path;
        vyxservc_PostRscStatusMsg(kMsgTempFolder, {}, 2, 2, path);
        return true;
    }

    // Steps 10 to 18. A step that returns itself goes on to the next one;
    // any other answer ends the actions there. The pre-processing call-back
    // has run already and is not run a second time.
    int actions()
    {
        reachedActions_ = true;
        // Stands if each step answers with its own number: the request is done and may be deleted.
        // A failing step replaces it with kStepError, a stop with kStepStop.
        int result = kStepDelete;
        for (int step = kStepAttach; step <= kStepPostInActions; ++step) {
            if (!session_->bStoppingProcess && vyxntprc_serviceCheckForStop(0)) {
                stopFired_ = true;
                result = kStepStop;
                break;
            }
            int next = step;
            switch (step) {
            case kStepAttach: next = attach(); break;
            case kStepProfile: next = readProfile(); break;
            case kStepSend: next = send(); break;
            // Its outcome is not asked for: the sending is over, and a missing history entry must
            // not make the request errored and have it sent again.
            case kStepHistory: history(); break;
            case kStepPostInActions: postProcess(); break;
            default: break;
            }
            if (next != step) {
                result = next;
                break;
            }
        }
        // Reached after a break as well as after the last step. The request file and the
        // document's copy may lie in this folder, so it can go only once the sender has ended.
        if (!folder_.empty()) {
            vyxservc_PostRscStatusMsg(kMsgDeletingFolder, {}, 1, 2);
            vyxutil_fileDeleteDirAndAllFiles(folder_.c_str());
            folder_.clear();
        }
        return result;
    }

    int attach()
    {
        if (((config().dwMessageFlags >> 4) & 0x7) != kAttachDocument)
            return kStepAttach;
        if (!makeFolder()) {
            vyxservc_PostRscStatusMsg(kMsgAttachFailed, {}, 1, 1, static_cast<unsigned>(E_FAIL));
            return fail();
        }
        vyxservc_PostRscStatusMsg(kMsgCopyingDocument, {}, 1, 2);
        std::string path;
        const HRESULT hr = ServiceLibrary::copyDocumentInto(&session_->library, request().docId, folder_, &path);
        // A success code is not enough: without a path, or without a file at that path, there is
        // nothing to attach. E_FAIL then stands in for hr, which holds no failure code.
        if (FAILED(hr) || path.empty() || !fs::exists(path)) {
            vyxservc_PostRscStatusMsg(kMsgAttachFailed, {}, 1, 1, static_cast<unsigned>(FAILED(hr) ? hr : E_FAIL));
            return fail();
        }
        attached_ = path;
        return kStepAttach;
    }

    int readProfile()
    {
        vyxservc_PostRscStatusMsg(kMsgReadingProfile, {}, 1, 2);
        DmObj* profile = nullptr;
        HRESULT hr = vyxdmobj_ObjectAllocInitialize(&profile, libTypeOf(session_), vyxDmObjTypeDocProfile, nullptr);
        if (SUCCEEDED(hr)) {
            Object cmd(libTypeOf(session_), vyxDmObjTypeDmCmd);
            auto& command = cmd.as<DmCmd>();
            command.cmdId = kDocData;
            // Lends the profile to the command to be filled. The release() after the call takes it
            // out again before cmd is destroyed, so the profile has one owner and outlives the
            // command.
            command.pProfile = plat::Slot<DmObj>::adopt(profile);
            hr = vyxlbcmd_cmdProcessDocumentDataCmd(&request().docId, &command, 1, 0, 0, 0, {}, &session_->library);
            command.pProfile.release();
        }
        if (FAILED(hr)) {
            // Still null when the allocation itself failed.
            if (profile)
                vyxdmobj_ObjectAllocFree(&profile);
            vyxservc_PostRscStatusMsg(kMsgProfileFailed, {}, 1, 1, static_cast<unsigned>(hr));
            return fail();
        }
        // Ownership passes to this object; send() and history() read the profile later, and the
        // destructor frees it.
        profile_ = profile;
        return kStepProfile;
    }

    // The sender program of the configuration, from the service's own
    // folder: only its file name counts, so that no configuration can start
    // a program from elsewhere. Names are matched ignoring case, and a
    // Windows ".EXE" names the program without it.
    std::string senderPath(const char* defaultName)
    {
        std::string name = fieldText(config().achText3756);
        if (name.empty())
            name = defaultName;
        // Reduces "C:/tools/QANSMTP.EXE" to "QANSMTP.EXE"; the next step cuts that to "QANSMTP",
        // which matches a file "qansmtp" in the service's folder.
        name = fs::path(name).filename().string();
        if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0)
            name.resize(name.size() - 4);
        const fs::path folder = plat::moduleFolder();
        std::error_code ec;
        // With the error code given, a folder that cannot be read yields an empty walk instead of
        // an exception.
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (e.is_regular_file(ec) && strcasecmp(e.path().filename().c_str(), name.c_str()) == 0)
                return e.path().string();
        // No file matched: the path is put together anyway, so that the start failure posted by
        // runSender() can name the program.
        return (folder / name).string();
    }

    // Starts the sender with the file and waits while it keeps reporting;
    // one silent for the whole quiet time is ended. On failure the failure
    // is posted and kept, and the answer says whether a retry may send it.
    enum class Sent { kAll, kRetry };
    // Exit code 0 is the one way to kAll. Each kRetry leaves a text in kept_ where there is one to
    // be had, so send() can go straight to the error step.
    Sent runSender(const std::string& program, const std::string& file)
    {
        plat::Process sender;
        const DWORD error = sender.start({program, file}, nullptr, true);
        if (error != 0) {
            vyxservc_PostRscStatusMsg(kMsgSenderNotStarted, {}, 1, 1, program.c_str(), static_cast<unsigned>(error));
            fail();
            return Sent::kRetry;
        }
        using Clock = std::chrono::steady_clock;
        auto heard = Clock::now();
        // A change of the status text is the sign of life. The same text sent again does not
        // restart the quiet time.
        std::string last = session_->lastStatus;
        // The sender waits on each status record it sends until the session
        // has taken it, so the session wakes for a record as it comes, as for
        // the sender's end, and takes it; the quiet time is looked at between.
        while (!sender.waitOrReadable(vyxservc_StatusWindowReadyHandle(), kSenderLookMs)) {
            vyxservc_CheckForShutdown(0);   // hands the sender's status records to the session
            if (last != session_->lastStatus) {
                last = session_->lastStatus;
                heard = Clock::now();
            }
            if (Clock::now() - heard > std::chrono::seconds(kSenderQuietSeconds)) {
                // Asks first and allows 5000 ms for an orderly end, then terminates by force.
                sender.askToEnd();
                if (!sender.wait(kSenderEndGraceMs))
                    sender.terminate(1);
                vyxservc_PostRscStatusMsg(kMsgSenderTimedOut, {}, 1, 1, program.c_str(),
                                          static_cast<unsigned>(kSenderQuietSeconds));
                fail();
                return Sent::kRetry;
            }
        }
        // Takes in what the sender reported just before it ended; the last message read below
        // depends on it.
        vyxservc_CheckForShutdown(0);
        const DWORD code = sender.exitCode();
        if (code == kSenderSent)
            return Sent::kAll;
        // The sender's own last word names what went wrong (the refused
        // recipients, the server's answer): that is the request's error text.
        char text[kErrorTextSize] = {};
        // Read before this service posts its own verdict, which would otherwise be the last posted
        // message.
        vyxservc_GetLastPostedStatusMessage(text, sizeof text);
        kept_ = text;
        // Sent to some recipients, or refused by the server: the errored
        // pass tries the request again, and the sender leaves out whoever
        // took the message before (by its Message-ID).
        if (code == kSenderSentToSome || code == kSenderRefusedForGood) {
            vyxservc_PostRscStatusMsg(code == kSenderSentToSome ? kMsgSentToSome : kMsgRefusedForGood, {}, 1, 1,
                                      program.c_str());
            // The sender left no text, so the verdict posted just above becomes the error text.
            if (kept_.empty())
                fail();
            return Sent::kRetry;
        }
        vyxservc_PostRscStatusMsg(kMsgSenderFailed, {}, 1, 1, program.c_str(), static_cast<unsigned>(code));
        if (kept_.empty())
            fail();
        return Sent::kRetry;
    }

    int send()
    {
        vyxservc_PostRscStatusMsg(kMsgSending, {}, 1, 2);
        const DWORD type = (config().dwFlags & kNotifyModeMask) >> 2;
        // Nothing to send counts as success: the request goes on to its history and the delete,
        // with an empty recipient list and no sent mark.
        if (type == kTypeNone)
            return kStepSend;
        if (!makeFolder()) {
            vyxservc_PostRscStatusMsg(kMsgSenderNotStarted, {}, 1, 1, "", static_cast<unsigned>(E_FAIL));
            return fail();
        }
        const bool message = type == kTypeMessage;
        // A type number outside the known ones passes like kTypeNone, without a sender being
        // started.
        if (type != kTypeMail && type != kTypeGroupware && !message)
            return kStepSend;
        vyxservc_PostRscStatusMsg(message ? kMsgSendingMessage : type == kTypeGroupware ? kMsgSendingGroupware
                                                                                        : kMsgSendingMail,
                                  {}, 1, 2);
        FileInputs in;
        in.config = &config();
        in.request = &request();
        in.profile = profile_;
        in.library = &session_->library;
        in.processorName = session_->processorName;
        in.statusWindow = session_->statusWindow;
        in.folder = folder_;
        in.attachedFile = attached_;
        // Goes in as a copy that the building of the file may complete, and is put back into the
        // request afterwards, so that history() works with the completed id.
        in.docId = request().docId;
        ServiceLibrary library(session_);
        const BuiltFile built = buildRequestFile(in, library, !message);
        request().docId = in.docId;
        recipients_ = built.recipientList;
        // A file that is not whole is not given to a sender. The error text is set directly,
        // without the path that the posted message carries.
        if (!built.writeError.empty()) {
            vyxservc_PostRscStatusMsg(kMsgFileNotWritten, {}, 1, 1, built.path.c_str(), built.writeError.c_str());
            kept_ = "The notification request file could not be written: " + built.writeError;
            return kStepError;
        }
        // Reported, but no reason to end: the sender is started all the same and its exit code
        // decides.
        if (!built.anyRecipient)
            vyxservc_PostRscStatusMsg(kMsgNoRecipients, {}, 2, 1);
        const std::string program = senderPath(message ? kMessageSender : kMailSender);
        vyxservc_PostRscStatusMsg(message ? kMsgMessageProgram : kMsgMailProgram, {}, 2, 2, program.c_str());
        vyxservc_PostRscStatusMsg(message ? kMsgMessageFile : kMsgMailFile, {}, 2, 2, built.path.c_str());
        if (runSender(program, built.path) != Sent::kAll)
            return kStepError;
        // An instant message passes an empty id and gets the mark "Sent as -"; mail and groupware
        // requests are marked with their Message-ID. This has to follow the sender's success at
        // once, before the history step.
        markSent(message ? std::string() : requestMessageId(request(), session_->library));
        return kStepSend;
    }

    void history()
    {
        // The class name comes from the document id, or else from the profile: the library
        // configuration names the attribute that holds the class, and the profile gives its value.
        // Where the class, its configuration or the history flag is missing, the method ends
        // without an event and the request goes on.
        std::string cls = fieldText(request().docId.achDisplay2);
        if (cls.empty() && profile_) {
            Object libCfg(libTypeOf(session_), vyxDmObjTypeLibCfg);
            if (FAILED(readConfiguration(libCfg.get(), vyxDmObjTypeLibCfg, kLibraryCfgName))) {
                vyxservc_PostRscStatusMsg(kMsgNoLibraryConfig, {}, 1, 1);
                return;
            }
            const std::string attribute = fieldText(libCfg.as<LibCfg>().properties.achClass);
            if (attribute.empty()) {
                vyxservc_PostRscStatusMsg(kMsgNoClassAttribute, {}, 1, 1);
                return;
            }
            char value[257] = {};
            vyxdmobj_DocProfileGetAttrValue(value, sizeof value, attribute.c_str(), profile_);
            cls = value;
        }
        if (cls.empty())
            return;
        Object classCfg(libTypeOf(session_), vyxDmObjTypeClassCfg);
        if (FAILED(readConfiguration(classCfg.get(), vyxDmObjTypeClassCfg, cls)))
            return;
        if (!(static_cast<DWORD>(longAt(classCfg.get(), kClassHistoryWord)) & kClassHistoryFlag))
            return;
        vyxservc_PostRscStatusMsg(kMsgAddingHistory, {}, 1, 2);
        Object lifecycle(libTypeOf(session_), vyxDmObjTypeDocLifeCycle);
        Object cmd(libTypeOf(session_), vyxDmObjTypeCfgCmd);
        setLongAt(cmd.get(), kCfgCmdOperation, kCmdLifecycle);
        setLongAt(cmd.get(), kCfgCmdMode2, kSubAddEvent);
        std::memcpy(reinterpret_cast<BYTE*>(cmd.get()) + kEventDocId, &request().docId, sizeof(DocId));
        DocHistoryEvent event{};
        event.lCmdId = kEventNotification;
        // The time carried by the request, not the time of sending.
        event.lTime = request().lValue1;
        vyxutil_utlSafeStrcpy(event.achUser, sizeof event.achUser, request().achTextA);
        vyxutil_utlSafeStrcpy(event.achGroup, sizeof event.achGroup, request().achTextB);
        char id[65] = {}, version[33] = {};
        vyxdmobj_DocIdGetIdAndVersion(id, sizeof id, version, sizeof version, &request().docId);
        vyxutil_utlSafeStrcpy(event.achDocVersion, sizeof event.achDocVersion, version);
        vyxutil_utlSafeStrcpy(event.fields.notification.achNotificationCfg, sizeof event.fields.notification.achNotificationCfg,
                              config().hdr.achName);
        // 513 bytes: the list's limit of 512 characters plus the terminating null.
        vyxutil_utlSafeStrcpy(event.fields.notification.achRecipientList, 513, recipients_.c_str());
        // The event is copied by value, so its fields must be filled before this line.
        std::memcpy(reinterpret_cast<BYTE*>(cmd.get()) + kEventRecord, &event, sizeof event);
        // The user goes into the command's own field as well as into the event record.
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(cmd.get()) + kEventUser, 65, request().achTextA);
        vyxlbcmd_cmdProcessCfgCmd(lifecycle.get(), reinterpret_cast<CfgCmd*>(cmd.get()), {}, &session_->library);
    }

    void markErrored()
    {
        vyxservc_PostRscStatusMsg(kMsgRequestErrored, {}, 1, 1);
        request().dwFlags = (request().dwFlags & ~kStateMask) | kRequestStateErrored;
        // The field's size may cut the text. The log call below reads the field back, so the log
        // and the stored request show the same words.
        vyxutil_utlSafeStrcpy(request().achText3, sizeof request().achText3, kept_.c_str());
        vyxservc_LogRequestFailed("notification", fieldText(request().achText1).c_str(),
                                  fieldText(request().achText3).c_str());
        vyxservc_queueCfgCmd(request_.get(), kCmdModify, session_);
    }

    ServiceThread* session_;
    // Borrowed from the caller of processRequest().
    const void* entry_;
    Object request_;
    // The request as it was before the lock, for putting it back on a stop.
    Object asRead_;
    Object config_;
    DmObj* profile_ = nullptr;
    // Empty whenever no temporary folder exists; makeFolder() and the clean-up in actions() both
    // rely on that.
    std::string folder_;
    std::string attached_;
    // The text that markErrored() stores as the request's error text.
    std::string kept_;
    // Filled by send() for the history entry.
    std::string recipients_;
    bool stopFired_ = false;
    // Set once the request must not be put back: from the actions on, or when its mail had gone
    // before.
    bool reachedActions_ = false;
    bool postDone_ = false;
};

// Answers 0 however the request fared; the result is in the request's state in the library. When
// an exception ends the run, the destructors still free the records and the profile.
int processRequest(ServiceThread* session, const void* entry)
{
    try {
        RequestWork work(session, entry);
        work.run();
    } catch (...) {
        // The request stays as the library has it; the errored pass takes it up.
    }
    return 0;
}

const ServiceQueue& notificationQueue()
{
    // Built on first use, once even when several session threads arrive together, as the language
    // guarantees for a local static.
    static const ServiceQueue queue{vyxservc_queueRequestKind(vyxDmObjTypeNotificationRequest), 1, 1, processRequest,
                                    readSchedule, setLastRelease};
    return queue;
}

// The sessions of a library start together and log in as one user. The
// library remembers a password once it verified it, for the life of the
// process; so the first login of a library goes alone and the library's
// other sessions wait for it to end, where those that came together would
// each verify the same password in full (64 MiB filled twice over, each).
// Once that first login has ended, logins go as they come, failed or not:
// a library that cannot be reached keeps no session waiting on another.
HRESULT libraryLogin(ServiceThread* session, const std::string& library)
{
    static constexpr LONG kNotificationService = vyxServiceTypeNotification;
    static std::mutex guard;
    static std::condition_variable ended;
    // A library is in trying while its first login runs and in tried once that has ended, failed
    // or not. Both sets are touched only with guard held.
    static std::set<std::string> tried, trying;
    std::unique_lock hold(guard);
    if (!tried.count(library)) {
        // insert() reports true to the one session that put the name in, and that session makes
        // the first login; the others find the name there and wait.
        if (trying.insert(library).second) {
            // The login runs without the lock, so sessions of other libraries are not held up. The
            // destructor of Ended also locks guard, and would block for good if this thread still
            // held it.
            hold.unlock();
            // However the login ends, the waiting sessions are let go.
            struct Ended {
                const std::string& library;
                ~Ended()
                {
                    const std::lock_guard again(guard);
                    tried.insert(library);
                    trying.erase(library);
                    ended.notify_all();
                }
            } done{library};
            // The login finishes before done is destroyed, so the waiting sessions wake after its
            // end, also when it throws.
            return vyxservc_LibraryLogin(session, 4, &kNotificationService);
        }
        // One condition variable serves the sessions of all libraries, so a wake may be meant for
        // another; the test sends those back to waiting.
        ended.wait(hold, [&] { return tried.count(library) > 0; });
    }
    // Released before logging in, so that the logins after the first can run side by side.
    hold.unlock();
    return vyxservc_LibraryLogin(session, 4, &kNotificationService);
}

} // namespace

// Logs in, works through the queue and logs out again. A failed login ends the session before the
// queue is touched; the answer is 0 either way.
int runLibrarySession(ServiceThread* session)
{
    ClientLib* lib = &session->library;
    const std::string name = fieldText(lib->session.hdr.achName);
    if (FAILED(libraryLogin(session, fieldText(lib->login.hdr.achName))))
        return 0;
    int more = 0;
    vyxservc_queueProcessService(&more, session, &notificationQueue());
    // The driver belongs to the library object, so its logout has to come before the release
    // below. A failed logout is posted and the rest of the closing goes on.
    if (IVyxDmsLibrary* driver = lib->pIVyxDmsLibrary.get()) {
        const HRESULT out = driver->SessionLogout();
        if (FAILED(out))
            vyxservc_PostRscStatusMsg(kMsgLogoutFailed, {}, 0, 1, static_cast<unsigned>(out), name.c_str());
    }
    vyxdmobj_SessionLogout(&lib->session);
    vyxlibmg_libraryObjectRelease(lib);
    return 0;
}

// A thread without session data is told to stop, as there is no queue it could go on with.
BOOL checkForStop(BOOL checkQueue)
{
    ServiceThread* session = nullptr;
    if (FAILED(vyxservc_GetServiceThreadData(&session)) || !session)
        return 1;
    return vyxservc_queueCheckForStop(session, &notificationQueue(), checkQueue);
}

} // namespace ntsrv

// The form in which RequestWork asks between its steps, with 0 for checkQueue; the session is
// looked up from the calling thread.
BOOL vyxntprc_serviceCheckForStop(BOOL checkQueue) { return ntsrv::checkForStop(checkQueue); }
