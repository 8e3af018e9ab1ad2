// core/objects/files/dochistory.cpp — document history files.

#include "core/objects/files/dochistory.h"

#include "core/objects/errors/errorinternal.h"
#include "core/objects/keyed/keyedcfgfields.h"
#include "core/objects/keyed/keyedtext.h"
#include "core/objects/variants/kindforms.h"
#include "core/objects/records/records.h"
#include "core/util/vyxutil.h"
#include "platform/asciitext.h"
#include "platform/file.h"
#include "platform/profile.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

using qanobj::guarded;

namespace {

// Keeps a document's history in an INI file with the sections Document, Options, Profile, History
// and Workflow. Writers collect key and value pairs in HistoryWrites and send them with one flush;
// record readers load a section into HistorySection and look their keys up there. Events, states
// and routes are found by a number built into their keys, so the reader and writer of a record
// must agree on key texts, bit positions and the empty entry that ends a list. Writers that depend
// on what the file already holds, and the writer of a whole map, keep a HistoryLock until after
// the flush.
constexpr const char* kDocument = "Document";
constexpr const char* kOptions = "Options";
constexpr const char* kProfile = "Profile";
constexpr const char* kHistory = "History";
constexpr const char* kWorkflow = "Workflow";

// Counts the terminator, so 260 characters of path. vyxdochistory_buildFileName writes up to this
// many bytes, so its caller's buffer must be at least this large.
constexpr std::size_t kHistoryPathSize = 261;
constexpr std::size_t kNumberTextSize = 257;     // numbers are read as texts of up to 256 characters
constexpr std::size_t kNextNumberTextSize = 30;
constexpr std::size_t kProfileValueSize = 257;
constexpr const char* kExtension = ".Vht";
constexpr LONG kNewFileCompressEvents = 1;

// Declared apart from its definition to carry the attribute, which lets the compiler check the
// arguments against the pattern.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...)
{
    // vsnprintf cuts at 511 characters and still terminates. The keys built here are short
    // literals and ints, far below that; names of free length are joined as std::string in
    // profileKey and valueKey instead.
    char text[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

// A name with its line breaks as blanks, as the INI writer stores it; the
// history's reader looks its keys up among those stored.
std::string oneLine(std::string_view text)
{
    std::string line(text);
    std::replace(line.begin(), line.end(), '\r', ' ');
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
}

// A key built from names: one line, and '=' written '_' as keys cannot hold it.
std::string keyOf(std::string key)
{
    key = oneLine(key);
    std::replace(key.begin(), key.end(), '=', '_');
    return key;
}

// Writes collected for one rewrite of the file: a map or an event of a few
// hundred keys is written at once, not key by key.
class HistoryWrites {
public:
    explicit HistoryWrites(const char* file) : file_(file) {}

    void text(const char* section, std::string key, std::string_view value)
    {
        // The INI writer keeps the value on one line.
        writes_.push_back({section, std::move(key), std::string(value)});
    }
    // Takes the array by reference so that N is its real size; a plain pointer does not match this
    // template and has to go through text().
    template <std::size_t N>
    void field(const char* section, std::string key, const char (&field)[N])
    {
        text(section, std::move(key), dataObjFieldText(field));
    }
    void number(const char* section, std::string key, LONG value)
    {
        text(section, std::move(key), std::to_string(value));
    }
    void flush()
    {
        plat::profileWriteStrings(writes_, file_);
        // Emptied after the write, so a second flush would send only what was added since.
        writes_.clear();
    }

private:
    const char* file_;
    std::vector<plat::ProfileWrite> writes_;
};

// Folds ASCII letters only. The same folding is applied when a section is loaded and when a key is
// looked up, which is what makes the search ignore case.
std::string foldedKey(std::string_view key)
{
    std::string folded(key);
    for (char& c : folded)
        c = plat::asciiLower(c);
    return folded;
}

// The values of one section, read once. Keys are found ignoring case, the
// first of two keys of one name wins, and a missing key reads as empty.
class HistorySection {
public:
    HistorySection(const char* file, const char* section)
    {
        // emplace leaves an entry that is already there alone, and this is how the first of two
        // equal keys wins. Assigning with [] would let the last one win.
        for (auto& [key, value] : plat::profileGetSection(section, file))
            values_.emplace(foldedKey(key), std::move(value));
    }

    // The value cut to size - 1 characters.
    std::string text(const std::string& key, std::size_t size) const
    {
        const auto found = values_.find(foldedKey(key));
        if (found == values_.end() || size == 0)
            return {};
        return found->second.substr(0, size - 1);
    }
    // N is both the size of the target and the limit of the cut, so a stored text longer than the
    // field is shortened to N - 1 characters.
    template <std::size_t N>
    void field(const std::string& key, char (&field)[N]) const
    {
        dataObjStoreText(field, text(key, N));
    }
    LONG number(const std::string& key, std::size_t size = kNumberTextSize) const
    {
        return dataObjDecimalSigned(text(key, size));
    }

private:
    std::unordered_map<std::string, std::string> values_;
};

// The named lock of a history file, held for a read-modify-write. An
// abandoned lock (its holder ended) is given up by the first wait; the
// second takes it.
class HistoryLock {
public:
    explicit HistoryLock(const char* file) : name_(plat::profilePath(file))
    {
        // The second call runs only if the first one fails, and its timeout of 0 means that it
        // does not add another wait.
        held_ = SUCCEEDED(vyxutil_fileGetLock(&lock_, name_.c_str())) ||
                SUCCEEDED(vyxutil_fileGetLockTimeout(&lock_, name_.c_str(), 0));
    }
    // Runs whether or not the lock was obtained; lock_ starts as VYXUTIL_NO_LOCK for the case
    // where no wait filled it in.
    ~HistoryLock() { vyxutil_fileReleaseLock(&lock_); }
    // A copy would release the same lock a second time, and the first release would end the
    // protection while the other object still counts on it.
    HistoryLock(const HistoryLock&) = delete;
    HistoryLock& operator=(const HistoryLock&) = delete;

    bool held() const { return held_; }

private:
    std::string name_;
    DWORD lock_ = VYXUTIL_NO_LOCK;
    bool held_ = false;
};

bool isEmpty(const char* text) { return !text || !*text; }

// ---- Events ---------------------------------------------------------------------

std::string eventKey(LONG n, const char* name) { return format("Event_%d_%s", static_cast<int>(n), name); }

struct ClassifyWord {
    LONG type;
    const char* word;
};
// Serves both directions: writeEventFields turns a type into its word and readEventFields turns
// the word back. A new type needs one line here and no change in either function.
constexpr ClassifyWord kClassifyWords[] = {
    {vyxDocHistoryClassifyAuto, "Auto"},
    {vyxDocHistoryClassifySelected, "Selected"},
    {vyxDocHistoryClassifyByProperty, "ByProperty"},
};

// Writes the common fields of an event and then those that belong to its command. Keys carry
// lNumber, so it must be set before the call: event 3 stores its time as "Event_3_Time". Each case
// has a counterpart in readEventFields that must use the same key texts.
void writeEventFields(HistoryWrites& w, const DocHistoryEvent& e)
{
    const LONG n = e.lNumber;
    w.number(kHistory, eventKey(n, "Time"), e.lTime);
    w.number(kHistory, eventKey(n, "CmdId"), e.lCmdId);
    w.field(kHistory, eventKey(n, "User"), e.achUser);
    w.field(kHistory, eventKey(n, "Group"), e.achGroup);
    w.field(kHistory, eventKey(n, "DocVersion"), e.achDocVersion);
    const auto& f = e.fields;
    switch (e.lCmdId) {
    case vyxDocHistoryCmdPrint: w.field(kHistory, eventKey(n, "PrintCfg"), f.achPrintCfg); break;
    case vyxDocHistoryCmdRendition: w.field(kHistory, eventKey(n, "RenditionCfg"), f.achRenditionCfg); break;
    case vyxDocHistoryCmdTransition:
    case vyxDocHistoryCmdStateChange:
        w.field(kHistory, eventKey(n, "SourceState"), f.transition.achSourceState);
        w.field(kHistory, eventKey(n, "DestinationState"), f.transition.achDestinationState);
        // The role name is a member of the event itself, not of e.fields like the two states
        // beside it.
        w.field(kHistory, eventKey(n, "RoleName"), e.achRoleName);
        break;
    case vyxDocHistoryCmdDeclareRecord:
        // A type that is not in the table writes no word at all, so the key is simply not part of
        // this write.
        for (const ClassifyWord& c : kClassifyWords)
            if (c.type == f.declaration.lClassifyType)
                w.text(kHistory, eventKey(n, "QuickDeclareClassifyType"), c.word);
        w.field(kHistory, eventKey(n, "QuickDeclareClassification"), f.declaration.achClassification);
        w.field(kHistory, eventKey(n, "QuickDeclareRecordType"), f.declaration.achRecordType);
        w.field(kHistory, eventKey(n, "QuickDeclareRecordId"), f.declaration.achRecordId);
        break;
    case vyxDocHistoryCmdNotification:
        w.field(kHistory, eventKey(n, "NotificationCfg"), f.notification.achNotificationCfg);
        w.field(kHistory, eventKey(n, "NotificationRecipientList"), f.notification.achRecipientList);
        break;
    case vyxDocHistoryCmdJobTask:
        w.field(kHistory, eventKey(n, "JobName"), f.job.achJobName);
        w.field(kHistory, eventKey(n, "JobId"), f.job.achJobId);
        w.field(kHistory, eventKey(n, "TaskType"), f.job.achTaskType);
        w.field(kHistory, eventKey(n, "TaskName"), f.job.achTaskName);
        w.number(kHistory, eventKey(n, "TaskStatus"), f.job.lTaskStatus);
        break;
    default:
        break;
    }
}

// The caller sets e.lNumber first, as it selects the keys. The event is not cleared here: fields
// belonging to other commands keep what the caller had in them.
void readEventFields(const HistorySection& h, DocHistoryEvent& e)
{
    const LONG n = e.lNumber;
    e.lTime = h.number(eventKey(n, "Time"));
    // Has to be read before the switch, which uses it to decide which further fields the event
    // has.
    e.lCmdId = h.number(eventKey(n, "CmdId"));
    h.field(eventKey(n, "User"), e.achUser);
    h.field(eventKey(n, "Group"), e.achGroup);
    h.field(eventKey(n, "DocVersion"), e.achDocVersion);
    auto& f = e.fields;
    switch (e.lCmdId) {
    case vyxDocHistoryCmdPrint: h.field(eventKey(n, "PrintCfg"), f.achPrintCfg); break;
    case vyxDocHistoryCmdRendition: h.field(eventKey(n, "RenditionCfg"), f.achRenditionCfg); break;
    case vyxDocHistoryCmdTransition:
    case vyxDocHistoryCmdStateChange:
        h.field(eventKey(n, "SourceState"), f.transition.achSourceState);
        h.field(eventKey(n, "DestinationState"), f.transition.achDestinationState);
        h.field(eventKey(n, "RoleName"), e.achRoleName);
        break;
    case vyxDocHistoryCmdDeclareRecord: {
        const std::string word = h.text(eventKey(n, "QuickDeclareClassifyType"), kNumberTextSize);
        // The word is compared ignoring case. A missing or unknown word matches no row and leaves
        // lClassifyType as the caller passed it.
        for (const ClassifyWord& c : kClassifyWords)
            if (plat::equalsIgnoringCase(word, c.word))
                f.declaration.lClassifyType = c.type;
        h.field(eventKey(n, "QuickDeclareClassification"), f.declaration.achClassification);
        h.field(eventKey(n, "QuickDeclareRecordType"), f.declaration.achRecordType);
        h.field(eventKey(n, "QuickDeclareRecordId"), f.declaration.achRecordId);
        break;
    }
    case vyxDocHistoryCmdNotification:
        h.field(eventKey(n, "NotificationCfg"), f.notification.achNotificationCfg);
        h.field(eventKey(n, "NotificationRecipientList"), f.notification.achRecipientList);
        break;
    case vyxDocHistoryCmdJobTask:
        h.field(eventKey(n, "JobName"), f.job.achJobName);
        h.field(eventKey(n, "JobId"), f.job.achJobId);
        h.field(eventKey(n, "TaskType"), f.job.achTaskType);
        h.field(eventKey(n, "TaskName"), f.job.achTaskName);
        f.job.lTaskStatus = h.number(eventKey(n, "TaskStatus"));
        break;
    default:
        break;
    }
}

constexpr const char* kNextEventNumber = "NextEventNumber";

// Reads this one key directly instead of loading the History section, which grows with the events.
// A result below 1 becomes 1, so event numbers start at 1.
LONG nextEventNumber(const char* file)
{
    char text[kNextNumberTextSize] = {};
    plat::profileGetString(kHistory, kNextEventNumber, "", text, sizeof text, file);
    const LONG n = dataObjDecimalSigned(text);
    return n < 1 ? 1 : n;
}

// ---- Profiles -------------------------------------------------------------------------

// The version a profile is saved under, and the repository type whose
// attribute lists it holds.
struct ProfileVersion {
    std::string text;
    LONG repositoryType = vyxLibTypeNone;
};

// An explicit version wins and brings the caller's repository type with it. Only without one are
// both taken from the document, and then the repositoryType argument is ignored. With neither, the
// text stays empty and the type stays vyxLibTypeNone.
ProfileVersion profileVersion(const DocId* document, const char* version, LONG repositoryType)
{
    ProfileVersion v;
    if (!isEmpty(version)) {
        v.text = version;
        v.repositoryType = repositoryType;
    } else if (document) {
        char text[kHistoryPathSize] = {};
        vyxdmobj_DocIdGetIdAndVersion(nullptr, 0, text, sizeof text, document);
        v.text = text;
        v.repositoryType = document->lLibType;
    }
    return v;
}

std::string profileKey(const ProfileVersion& v) { return keyOf("Profile_" + v.text); }
// Extends the marker key of the profile by the attribute name: version "2" has the marker
// "Profile_2", and its attribute "Title" is stored under "Profile_2_Title".
std::string valueKey(const ProfileVersion& v, const ProfileAttr& attr)
{
    return keyOf("Profile_" + v.text + "_" + std::string(dataObjFieldText(attr.achName)));
}

// "1" marks a saved profile; a value that sorts after it counts the same.
bool profileExists(const ProfileVersion& v, const char* file)
{
    char saved[kProfileValueSize] = {};
    plat::profileGetString(kProfile, profileKey(v).c_str(), "", saved, sizeof saved, file);
    // A missing key reads as "" and a profile without values is marked "0"; both sort before "1"
    // and count as not saved.
    return vyxutil_utlStricmp(saved, "1") >= 0;
}

// Calls visit(attribute) for every attribute of the profile's lists of the
// repository type. A profile of another type holds other lists at those
// places, so it has none here.
template <class Visit>
void forEachAttribute(const DmObj* profile, LONG repositoryType, Visit visit)
{
    if (!profile || profile->hdr.libType != repositoryType)
        return;
    for (std::size_t offset : kindforms::profileListOffsets(repositoryType)) {
        const auto* list = reinterpret_cast<const utlVyxList*>(reinterpret_cast<const BYTE*>(profile) + offset);
        const DWORD count = vyxutil_utlVyxListHeldCount(list, sizeof(ProfileAttr));
        for (DWORD i = 0; i < count; ++i)
            visit(*static_cast<ProfileAttr*>(vyxutil_utlVyxListItem(list, i, sizeof(ProfileAttr))));
    }
}

// The room of an attribute's value buffer, terminator included.
std::size_t valueRoom(const ProfileAttr& attr)
{
    const char* value = attr.pchValue.get();
    if (!value)
        return 0;
    const std::size_t held = vyxutil_utlMemSize(value);
    return attr.lValueSize >= 0 ? std::min(held, static_cast<std::size_t>(attr.lValueSize) + 1) : held;
}

// ---- Options and workflow ---------------------------------------------------------------------

void writeOptions(HistoryWrites& w, DWORD options, LONG compressTime)
{
    // Only bit 0 of the options word is stored; its other bits do not reach the file.
    w.number(kOptions, "CompressEvents", static_cast<LONG>(dataObjBits(options, 0, 1)));
    w.number(kOptions, "CompressTime", compressTime);
}

void readOptions(const char* file, DWORD& options, LONG& compressTime)
{
    const HistorySection o(file, kOptions);
    // Changes bit 0 alone, so the other bits keep the values the caller passed in. options must
    // therefore be initialised before the call.
    dataObjSetBits(options, 0, 1, static_cast<DWORD>(o.number("CompressEvents")));
    compressTime = o.number("CompressTime");
}

std::string stateKey(LONG n, const char* name) { return format("State_%d_%s", static_cast<int>(n), name); }
std::string routeKey(LONG n, const char* name) { return format("Route_%d_%s", static_cast<int>(n), name); }
// The route number is used as given, while the role index counts from 0 and is written from 1:
// route 2, index 0, "Name" gives "Route_2_Role_1_Name".
std::string roleKey(LONG n, std::size_t r, const char* name)
{
    return format("Route_%d_Role_%d_%s", static_cast<int>(n), static_cast<int>(r + 1), name);
}
// line is the prefix of a RouteLine. Route 2, index 0, axis X gives "Route_2_Pt_1_X" for the
// forward line and "Route_2_Backward_Pt_1_X" for the backward one.
std::string pointKey(LONG n, const char* line, std::size_t p, char axis)
{
    return format("Route_%d_%sPt_%d_%c", static_cast<int>(n), line, static_cast<int>(p + 1), axis);
}
std::string authorKey(std::size_t i, const char* name)
{
    return format("Author_%d_%s", static_cast<int>(i + 1), name);
}

constexpr DWORD kRouteTransition = 0;
constexpr DWORD kRouteVote = 1;

// A line of a route: colour, style, width and four points, the forward line
// with no prefix, the backward one with "Backward_".
struct RouteLine {
    const char* prefix;
    LONG WorkflowRoute::*colour;
    LONG WorkflowRoute::*style;
    LONG WorkflowRoute::*width;
    WorkflowPoint (WorkflowRoute::*points)[kWorkflowPointCount];
};
constexpr RouteLine kForwardLine = {"", &WorkflowRoute::lColor, &WorkflowRoute::lStyle, &WorkflowRoute::lWidth,
                                    &WorkflowRoute::points};
constexpr RouteLine kBackwardLine = {"Backward_", &WorkflowRoute::lBackwardColor, &WorkflowRoute::lBackwardStyle,
                                     &WorkflowRoute::lBackwardWidth, &WorkflowRoute::backwardPoints};

// The prefix goes before the field name, so the backward colour of route 2 is stored as
// "Route_2_Backward_Color". readLineLook must build the same keys.
void writeLineLook(HistoryWrites& w, LONG n, const RouteLine& line, const WorkflowRoute& r)
{
    const std::string prefix = line.prefix;
    w.number(kWorkflow, routeKey(n, (prefix + "Color").c_str()), r.*line.colour);
    w.number(kWorkflow, routeKey(n, (prefix + "Style").c_str()), r.*line.style);
    w.number(kWorkflow, routeKey(n, (prefix + "Width").c_str()), r.*line.width);
}

void readLineLook(const HistorySection& h, LONG n, const RouteLine& line, WorkflowRoute& r)
{
    const std::string prefix = line.prefix;
    r.*line.colour = h.number(routeKey(n, (prefix + "Color").c_str()));
    r.*line.style = h.number(routeKey(n, (prefix + "Style").c_str()));
    r.*line.width = h.number(routeKey(n, (prefix + "Width").c_str()));
}

void writeLinePoints(HistoryWrites& w, LONG n, const RouteLine& line, const WorkflowRoute& r)
{
    for (std::size_t p = 0; p < kWorkflowPointCount; ++p) {
        // The parentheses are needed: [] binds tighter than .* and would otherwise be applied to
        // the member pointer.
        const WorkflowPoint& point = (r.*line.points)[p];
        w.number(kWorkflow, pointKey(n, line.prefix, p, 'X'), point.lX);
        w.number(kWorkflow, pointKey(n, line.prefix, p, 'Y'), point.lY);
        w.number(kWorkflow, pointKey(n, line.prefix, p, 'Z'), point.lZ);
    }
}

void readLinePoints(const HistorySection& h, LONG n, const RouteLine& line, WorkflowRoute& r)
{
    for (std::size_t p = 0; p < kWorkflowPointCount; ++p) {
        WorkflowPoint& point = (r.*line.points)[p];
        point.lX = h.number(pointKey(n, line.prefix, p, 'X'));
        point.lY = h.number(pointKey(n, line.prefix, p, 'Y'));
        point.lZ = h.number(pointKey(n, line.prefix, p, 'Z'));
    }
}

// Writes even an empty state in full, which writeMap uses to close its list. The number goes into
// the keys unchanged, and lists count from 1.
void writeState(HistoryWrites& w, const WorkflowState& s, LONG n)
{
    w.field(kWorkflow, stateKey(n, "Name"), s.achName);
    w.number(kWorkflow, stateKey(n, "Color"), s.lColor);
    w.number(kWorkflow, stateKey(n, "UpperLeft_X"), s.lX);
    w.number(kWorkflow, stateKey(n, "UpperLeft_Y"), s.lY);
    w.number(kWorkflow, stateKey(n, "UpperLeft_Z"), s.lZ);
}

HRESULT readState(const HistorySection& h, WorkflowState& s, LONG n)
{
    // Clears what an earlier call left, as readMap passes the same object for each state.
    s = {};
    h.field(stateKey(n, "Name"), s.achName);
    // An empty name means that there is no state under this number. The failure is also the normal
    // end of the state loop in readMap, so a state saved without a name ends the list there.
    if (s.achName[0] == '\0')
        return E_FAIL;
    s.lColor = h.number(stateKey(n, "Color"));
    s.lX = h.number(stateKey(n, "UpperLeft_X"));
    s.lY = h.number(stateKey(n, "UpperLeft_Y"));
    s.lZ = h.number(stateKey(n, "UpperLeft_Z"));
    return S_OK;
}

void writeRoute(HistoryWrites& w, const WorkflowRoute& r, LONG n)
{
    // Three values share dwFlags: type in bits 0 to 2, priority in bits 3 to 6, authentication in
    // bit 7. A word of 0x91 gives type 1, priority 2 and authentication 1. readRoute puts them
    // back at the same positions.
    const DWORD type = dataObjBits(r.dwFlags, 0, 3);
    w.number(kWorkflow, routeKey(n, "Type"), static_cast<LONG>(type));
    w.number(kWorkflow, routeKey(n, "Priority"), static_cast<LONG>(dataObjBits(r.dwFlags, 3, 4)));
    w.number(kWorkflow, routeKey(n, "RequireAuthentication"), static_cast<LONG>(dataObjBits(r.dwFlags, 7, 1)));
    // All role slots are written, used or not. An empty name overwrites one saved earlier under
    // the same key, and it is the mark at which readRoute stops.
    for (std::size_t i = 0; i < kWorkflowRoleCount; ++i) {
        const WorkflowRole& role = r.roles[i];
        w.field(kWorkflow, roleKey(n, i, "Name"), role.achName);
        w.number(kWorkflow, roleKey(n, i, "ObjType"), role.lObjType);
        w.number(kWorkflow, roleKey(n, i, "VoteAnswer"), role.lVoteAnswer);
        w.number(kWorkflow, roleKey(n, i, "VoteTime"), role.lVoteTime);
    }
    // Only the keys of the route's own type are written. A type other than these two stores just
    // its flags and roles.
    if (type == kRouteTransition) {
        w.field(kWorkflow, routeKey(n, "Transition_Prompt"), r.achPrompt);
        w.field(kWorkflow, routeKey(n, "Transition_SourceState"), r.achSourceState);
        w.field(kWorkflow, routeKey(n, "Transition_DestState"), r.achDestState);
        writeLineLook(w, n, kForwardLine, r);
        writeLinePoints(w, n, kForwardLine, r);
    } else if (type == kRouteVote) {
        // A vote route uses these members differently from a transition: achPrompt carries the
        // Vote_SourceState text, achSourceState the forward state and achDestState the forward
        // prompt. readRoute has the same pairing, so the two must be changed together.
        w.field(kWorkflow, routeKey(n, "Vote_SourceState"), r.achPrompt);
        w.field(kWorkflow, routeKey(n, "Vote_ForwardState"), r.achSourceState);
        w.field(kWorkflow, routeKey(n, "Vote_ForwardPrompt"), r.achDestState);
        w.field(kWorkflow, routeKey(n, "Vote_BackwardState"), r.achBackwardState);
        w.field(kWorkflow, routeKey(n, "Vote_BackwardPrompt"), r.achBackwardPrompt);
        w.field(kWorkflow, routeKey(n, "Vote_ElapsedTimeState"), r.achElapsedTimeState);
        w.field(kWorkflow, routeKey(n, "Vote_CvlList"), r.achCvlList);
        // dwVote is packed like the flags: user selection in bits 0 to 2, vote type in bits 3 to
        // 5, vote number in bits 6 to 10. A word of 0xD1 gives 1, 2 and 3.
        w.number(kWorkflow, routeKey(n, "Vote_DynamicUserSelection"), static_cast<LONG>(dataObjBits(r.dwVote, 0, 3)));
        w.number(kWorkflow, routeKey(n, "Vote_Type"), static_cast<LONG>(dataObjBits(r.dwVote, 3, 3)));
        w.number(kWorkflow, routeKey(n, "Vote_Number"), static_cast<LONG>(dataObjBits(r.dwVote, 6, 5)));
        w.number(kWorkflow, routeKey(n, "Vote_ElpasedTime"), r.lElapsedTime);
        writeLineLook(w, n, kForwardLine, r);
        writeLineLook(w, n, kBackwardLine, r);
        writeLinePoints(w, n, kForwardLine, r);
        writeLinePoints(w, n, kBackwardLine, r);
    }
}

HRESULT readRoute(const HistorySection& h, WorkflowRoute& r, LONG n)
{
    // Starts from zero, so roles after the last named one, and members the route's type does not
    // use, come back empty.
    r = {};
    // Reads one number and stores it in a bit field of the word, leaving the bits beside it alone,
    // so several calls can build up one word.
    auto bits = [&](DWORD& word, unsigned shift, unsigned width, const char* name) {
        dataObjSetBits(word, shift, width, static_cast<DWORD>(h.number(routeKey(n, name))));
    };
    bits(r.dwFlags, 0, 3, "Type");
    bits(r.dwFlags, 3, 4, "Priority");
    bits(r.dwFlags, 7, 1, "RequireAuthentication");
    for (std::size_t i = 0; i < kWorkflowRoleCount; ++i) {
        WorkflowRole& role = r.roles[i];
        h.field(roleKey(n, i, "Name"), role.achName);
        // Roles are taken up to the first empty name; a named role behind a gap is not read.
        if (role.achName[0] == '\0')
            break;
        role.lObjType = h.number(roleKey(n, i, "ObjType"));
        role.lVoteAnswer = h.number(roleKey(n, i, "VoteAnswer"));
        role.lVoteTime = h.number(roleKey(n, i, "VoteTime"));
    }
    // Depends on the type bits set above, which is why the flags are read before anything that
    // belongs to one type.
    switch (dataObjBits(r.dwFlags, 0, 3)) {
    case kRouteTransition:
        h.field(routeKey(n, "Transition_Prompt"), r.achPrompt);
        h.field(routeKey(n, "Transition_SourceState"), r.achSourceState);
        // The test that ends the list in readMap: the empty route written there has type 0, so it
        // arrives in this case with no source state.
        if (r.achSourceState[0] == '\0')
            return E_FAIL;
        h.field(routeKey(n, "Transition_DestState"), r.achDestState);
        readLineLook(h, n, kForwardLine, r);
        readLinePoints(h, n, kForwardLine, r);
        return S_OK;
    case kRouteVote:
        h.field(routeKey(n, "Vote_SourceState"), r.achPrompt);
        // The vote counterpart of the source state test: for this type the text under
        // Vote_SourceState sits in achPrompt.
        if (r.achPrompt[0] == '\0')
            return E_FAIL;
        h.field(routeKey(n, "Vote_ForwardState"), r.achSourceState);
        h.field(routeKey(n, "Vote_ForwardPrompt"), r.achDestState);
        h.field(routeKey(n, "Vote_BackwardState"), r.achBackwardState);
        h.field(routeKey(n, "Vote_BackwardPrompt"), r.achBackwardPrompt);
        h.field(routeKey(n, "Vote_ElapsedTimeState"), r.achElapsedTimeState);
        h.field(routeKey(n, "Vote_CvlList"), r.achCvlList);
        bits(r.dwVote, 0, 3, "Vote_DynamicUserSelection");
        bits(r.dwVote, 3, 3, "Vote_Type");
        bits(r.dwVote, 6, 5, "Vote_Number");
        r.lElapsedTime = h.number(routeKey(n, "Vote_ElpasedTime"));
        readLineLook(h, n, kForwardLine, r);
        readLineLook(h, n, kBackwardLine, r);
        readLinePoints(h, n, kForwardLine, r);
        readLinePoints(h, n, kBackwardLine, r);
        return S_OK;
    default:
        // Other types have nothing more to read and no name to test, so they succeed with flags
        // and roles alone.
        return S_OK;
    }
}

// Only collects; the caller flushes, so the map, its options and its lists go out as one write.
// The options land in the Options section, the one vyxdochistory_writeWorkflowOptions also uses,
// and the rest in Workflow.
void writeMap(HistoryWrites& w, const WFMapCfg& map)
{
    w.number(kWorkflow, "HighlightTextColor", map.lHighlightTextColor);
    w.number(kWorkflow, "HighlightRouteColor", map.lHighlightRouteColor);
    w.number(kWorkflow, "HighlightRouteStyle", map.lHighlightRouteStyle);
    w.number(kWorkflow, "HighlightRouteWidth", map.lHighlightRouteWidth);
    writeOptions(w, map.dwOptions, map.lCompressTime);
    for (std::size_t i = 0; i < kWFMapAuthorCount; ++i) {
        w.field(kWorkflow, authorKey(i, "Name"), map.authors[i].achName);
        w.number(kWorkflow, authorKey(i, "ObjType"), map.authors[i].lObjType);
    }
    // An empty state and an empty route after the lists end them for the reader.
    const DWORD states = vyxutil_utlVyxListHeldCount(&map.states, sizeof(WorkflowState));
    for (DWORD i = 0; i < states; ++i)
        writeState(w, *static_cast<const WorkflowState*>(vyxutil_utlVyxListItem(&map.states, i, sizeof(WorkflowState))),
                   static_cast<LONG>(i + 1));
    // With three states this writes an empty State_4_Name. If an earlier map had five, the fourth
    // name is blanked and the reader stops there, so entries left under number 5 are not reached.
    writeState(w, WorkflowState{}, static_cast<LONG>(states + 1));
    const DWORD routes = vyxutil_utlVyxListHeldCount(&map.routes, sizeof(WorkflowRoute));
    for (DWORD i = 0; i < routes; ++i)
        writeRoute(w, *static_cast<const WorkflowRoute*>(vyxutil_utlVyxListItem(&map.routes, i, sizeof(WorkflowRoute))),
                   static_cast<LONG>(i + 1));
    // The zeroed route has type 0, a transition, and so writes an empty Transition_SourceState,
    // the field readRoute tests for that type.
    writeRoute(w, WorkflowRoute{}, static_cast<LONG>(routes + 1));
}

// States and routes are appended to the lists in the map, and nothing here empties them, so the
// caller passes a map whose lists are ready to be filled. If an append fails its error is
// returned, and the items added before it remain in the map.
HRESULT readMap(WFMapCfg& map, const char* file)
{
    readOptions(file, map.dwOptions, map.lCompressTime);
    const HistorySection h(file, kWorkflow);
    map.lHighlightTextColor = h.number("HighlightTextColor");
    map.lHighlightRouteColor = h.number("HighlightRouteColor");
    map.lHighlightRouteStyle = h.number("HighlightRouteStyle");
    map.lHighlightRouteWidth = h.number("HighlightRouteWidth");
    for (std::size_t i = 0; i < kWFMapAuthorCount; ++i) {
        WFMapAuthor& author = map.authors[i];
        h.field(authorKey(i, "Name"), author.achName);
        if (author.achName[0] == '\0')
            break;
        author.lObjType = h.number(authorKey(i, "ObjType"));
    }
    WorkflowState state;
    // Numbers run from 1 without gaps: the first one without a state ends the loop, and that
    // failure is not passed on.
    for (LONG n = 1; SUCCEEDED(readState(h, state, n)); ++n) {
        const HRESULT hr = vyxutil_utlVyxListAdd(&map.states, &state, sizeof state);
        if (FAILED(hr))
            return hr;
    }
    WorkflowRoute route;
    for (LONG n = 1; SUCCEEDED(readRoute(h, route, n)); ++n) {
        const HRESULT hr = vyxutil_utlVyxListAdd(&map.routes, &route, sizeof route);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

} // namespace

// ---- File name and header -------------------------------------------------------------

HRESULT vyxdochistory_buildFileName(char* path, const char* folder, const DocId* document)
{
    return guarded([&]() -> HRESULT {
        if (!path)
            return E_FAIL;
        char id[kHistoryPathSize] = {};
        if (document)
            vyxdmobj_DocIdGetIdAndVersion(id, sizeof id, nullptr, 0, document);
        std::string name = id;
        // Without a document, or with an empty id, the current time in seconds serves as the name,
        // so the name is not just the extension.
        if (name.empty())
            name = std::to_string(static_cast<long>(std::time(nullptr)));
        // The id names a file in the folder, never another folder.
        std::replace(name.begin(), name.end(), '/', '_');
        std::replace(name.begin(), name.end(), '\\', '_');
        std::string full;
        if (!isEmpty(folder)) {
            full = folder;
            // back() needs a non-empty string, which the isEmpty test around it ensures. A
            // separator of either kind is accepted as it is.
            if (full.back() != '/' && full.back() != '\\')
                full += '/';
        }
        full += name + kExtension;
        vyxutil_utlSafeStrcpy(path, kHistoryPathSize, full.c_str());
        return S_OK;
    });
}

HRESULT vyxdochistory_initializeFile(char* path, const char* folder, const DocId* document, const char* user)
{
    return guarded([&]() -> HRESULT {
        if (!path)
            return E_FAIL;
        // Held in a named variable because its c_str() is passed on below and has to stay valid
        // during the call.
        const std::string temporary = plat::tempFolder();
        HRESULT hr = vyxdochistory_buildFileName(path, isEmpty(folder) ? temporary.c_str() : folder, document);
        if (FAILED(hr))
            return hr;
        // Zeroed first, so a missing document or user leaves its fields empty, and the new file
        // starts with no last modified user or time.
        DocHistoryHeader header{};
        if (document)
            header.document = *document;
        if (user)
            vyxutil_utlSafeStrcpy(header.achCreateUser, user);
        vyxdochistory_writeHeader(&header, path);
        const DocHistoryOptions options = {kNewFileCompressEvents, kWFMapDefaultCompressTime};
        return vyxdochistory_writeWorkflowOptions(&options, path);
    });
}

HRESULT vyxdochistory_readHeader(DocHistoryHeader* header, const char* file)
{
    return guarded([&]() -> HRESULT {
        if (!header || isEmpty(file))
            return E_FAIL;
        const HistorySection d(file, kDocument);
        // Uses the same size as the id buffer in vyxdochistory_writeHeader, so an id written there
        // is read back uncut.
        const std::string id = d.text("DocId", kCfgDocIdTextSize);
        vyxdmobj_DocIdSetIdAndVersion(&header->document, d.number("LibType"), id.c_str(), nullptr);
        d.field("DocCreateUser", header->achCreateUser);
        d.field("LastModifiedUser", header->achLastModifiedUser);
        header->lLastModifiedTime = d.number("LastModifiedTime");
        return S_OK;
    });
}

HRESULT vyxdochistory_writeHeader(const DocHistoryHeader* header, const char* file)
{
    return guarded([&]() -> HRESULT {
        if (!header || isEmpty(file))
            return E_FAIL;
        char id[kCfgDocIdTextSize] = {};
        vyxdmobj_DocIdGetIdAndVersion(id, sizeof id, nullptr, 0, &header->document);
        HistoryWrites w(file);
        w.number(kDocument, "LibType", header->document.lLibType);
        w.field(kDocument, "DocId", id);
        w.field(kDocument, "DocCreateUser", header->achCreateUser);
        w.field(kDocument, "LastModifiedUser", header->achLastModifiedUser);
        w.number(kDocument, "LastModifiedTime", header->lLastModifiedTime);
        w.flush();
        return S_OK;
    });
}

// ---- Options and events ------------------------------------------------------------------

HRESULT vyxdochistory_readWorkflowOptions(DocHistoryOptions* options, const char* file)
{
    return guarded([&]() -> HRESULT {
        if (!options || isEmpty(file))
            return E_FAIL;
        readOptions(file, options->dwOptions, options->lCompressTime);
        return S_OK;
    });
}

// Stores bit 0 of dwOptions and the compress time. The Workflow section is not touched, though
// vyxdochistory_writeWorkflow writes these same two keys from its map.
HRESULT vyxdochistory_writeWorkflowOptions(const DocHistoryOptions* options, const char* file)
{
    return guarded([&]() -> HRESULT {
        if (!options || isEmpty(file))
            return E_FAIL;
        HistoryWrites w(file);
        writeOptions(w, options->dwOptions, options->lCompressTime);
        w.flush();
        return S_OK;
    });
}

HRESULT vyxdochistory_readNextEventNumber(LONG* number, const char* file)
{
    return guarded([&]() -> HRESULT {
        if (!number || isEmpty(file))
            return E_FAIL;
        *number = nextEventNumber(file);
        return S_OK;
    });
}

HRESULT vyxdochistory_writeNextEventNumber(LONG number, const char* file)
{
    return guarded([&]() -> HRESULT {
        if (isEmpty(file))
            return E_FAIL;
        HistoryWrites w(file);
        // Raised to at least 1, the same floor that nextEventNumber applies when reading.
        w.number(kHistory, kNextEventNumber, std::max<LONG>(number, 1));
        w.flush();
        return S_OK;
    });
}

// Changes the caller's event: on success lNumber holds the number it was saved under, and a time
// of 0 or less is replaced by the current one.
HRESULT vyxdochistory_writeEvent(DocHistoryEvent* event, const char* file)
{
    return guarded([&]() -> HRESULT {
        if (!event || isEmpty(file))
            return E_FAIL;
        // The number is read and advanced by one writer at a time.
        HistoryLock lock(file);
        if (!lock.held())
            return E_FAIL;
        const LONG n = nextEventNumber(file);
        // Must come before writeEventFields, which takes the number for its keys from the event.
        event->lNumber = n;
        if (event->lTime <= 0)
            event->lTime = static_cast<LONG>(std::time(nullptr));
        HistoryWrites w(file);
        // The counter goes into the same flush as the event. For n = 7 one write stores
        // NextEventNumber 8 together with the Event_7 keys.
        w.number(kHistory, kNextEventNumber, n + 1);
        writeEventFields(w, *event);
        w.flush();
        return S_OK;
    });
}

// There is no test that the event exists: for a number with no keys the texts come back empty and
// the result is still S_OK.
HRESULT vyxdochistory_readEventByNumber(DocHistoryEvent* event, LONG number, const char* file)
{
    return guarded([&]() -> HRESULT {
        if (!event || isEmpty(file))
            return E_FAIL;
        event->lNumber = number;
        readEventFields(HistorySection(file, kHistory), *event);
        return S_OK;
    });
}

// ---- Profiles -------------------------------------------------------------------------------

LONG vyxdochistory_verifyVersionProfileExists(const DocId* document, const char* version, const char* file)
{
    // Returns a LONG answer instead of an HRESULT, so it does not use guarded: it catches
    // exceptions itself and answers 0, the same as for a profile that is not there.
    try {
        if (isEmpty(file))
            return 0;
        // The repository type plays no part here, as only the marker key is read and no attribute
        // list is visited.
        return profileExists(profileVersion(document, version, vyxLibTypeNone), file) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

HRESULT vyxdochistory_writeVersionProfile(const DmObj* profile, const DocId* document, const char* version,
                                          LONG repositoryType, const char* file)
{
    return guarded([&]() -> HRESULT {
        if (isEmpty(file))
            return E_FAIL;
        const ProfileVersion v = profileVersion(document, version, repositoryType);
        // Tested and saved by one writer at a time, so a profile is saved once.
        HistoryLock lock(file);
        if (!lock.held())
            return E_FAIL;
        // A saved version is left as it is and counts as success; later calls for the same version
        // do not update its values.
        if (profileExists(v, file))
            return S_OK;
        HistoryWrites w(file);
        w.text(kProfile, profileKey(v), "1");
        bool saved = false;
        forEachAttribute(profile, v.repositoryType, [&](const ProfileAttr& attr) {
            const char* value = attr.pchValue.get();
            if (!value || attr.achName[0] == '\0')
                return;
            // The length is bounded by the size of the memory block, so a value without a
            // terminator is not read past its end.
            const std::string_view text(value, ::strnlen(value, vyxutil_utlMemSize(value)));
            // Empty values are not stored. A missing key reads as empty, so
            // vyxdochistory_readVersionProfileByNumber returns the same result for them.
            if (text.empty())
                return;
            w.text(kProfile, valueKey(v, attr), text);
            saved = true;
        });
        // The marker "1" is already in the batch at this point. This second entry for the same key
        // follows it, so the order of the entries matters.
        if (!saved)
            w.text(kProfile, profileKey(v), "0");   // nothing to keep: may be saved again later
        w.flush();
        return S_OK;
    });
}

HRESULT vyxdochistory_readVersionProfileByNumber(DmObj* profile, const DocId* document, const char* version,
                                                 LONG repositoryType, const char* file)
{
    return guarded([&]() -> HRESULT {
        if (!profile || isEmpty(file))
            return E_FAIL;
        const ProfileVersion v = profileVersion(document, version, repositoryType);
        // An unsaved version is no error: the call succeeds and the profile keeps the values it
        // came with.
        if (!profileExists(v, file))
            return S_OK;
        const HistorySection saved(file, kProfile);
        forEachAttribute(profile, v.repositoryType, [&](ProfileAttr& attr) {
            const std::size_t room = valueRoom(attr);
            if (attr.achName[0] == '\0' || room == 0)
                return;
            const std::string value = saved.text(valueKey(v, attr), kProfileValueSize);
            // Every named attribute with a buffer is overwritten, also with an empty text when the
            // version has no value for it. The copy is limited by the room of that buffer.
            vyxutil_utlSafeStrcpy(attr.pchValue.get(), room, value.c_str());
        });
        return S_OK;
    });
}

// ---- Workflow --------------------------------------------------------------------------------

HRESULT vyxdochistory_writeWorkflowState(const WorkflowState* state, LONG number, const char* file)
{
    return guarded([&]() -> HRESULT {
        if (!state || isEmpty(file))
            return E_FAIL;
        HistoryWrites w(file);
        writeState(w, *state, number);
        w.flush();
        return S_OK;
    });
}

HRESULT vyxdochistory_readWorkflowState(WorkflowState* state, LONG number, const char* file)
{
    return guarded([&]() -> HRESULT {
        if (!state || isEmpty(file))
            return E_FAIL;
        // Here E_FAIL can also mean that no named state is stored under this number; the caller's
        // state has been cleared by then.
        return readState(HistorySection(file, kWorkflow), *state, number);
    });
}

HRESULT vyxdochistory_writeWorkflowRoute(const WorkflowRoute* route, LONG number, const char* file)
{
    return guarded([&]() -> HRESULT {
        if (!route || isEmpty(file))
            return E_FAIL;
        HistoryWrites w(file);
        writeRoute(w, *route, number);
        w.flush();
        return S_OK;
    });
}

HRESULT vyxdochistory_readWorkflowRoute(WorkflowRoute* route, LONG number, const char* file)
{
    return guarded([&]() -> HRESULT {
        if (!route || isEmpty(file))
            return E_FAIL;
        // The whole section is loaded for one route. To read a complete map,
        // vyxdochistory_readWorkflow loads it once for all of them.
        return readRoute(HistorySection(file, kWorkflow), *route, number);
    });
}

HRESULT vyxdochistory_writeWorkflow(const WFMapCfg* map, const char* file)
{
    return guarded([&]() -> HRESULT {
        if (!map || isEmpty(file))
            return E_FAIL;
        // Written whole by one writer at a time, never a mixture of two maps.
        HistoryLock lock(file);
        if (!lock.held())
            return E_FAIL;
        HistoryWrites w(file);
        writeMap(w, *map);
        w.flush();
        return S_OK;
    });
}

HRESULT vyxdochistory_readWorkflow(WFMapCfg* map, const char* file)
{
    return guarded([&]() -> HRESULT {
        if (!map || isEmpty(file))
            return E_FAIL;
        return readMap(*map, file);
    });
}
