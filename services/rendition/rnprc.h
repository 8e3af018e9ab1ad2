// services/rendition/rnprc.h — what the modules of the rendition service
// QanRnSrv share: the records they hold for one request, the library calls
// they all make, and the rules that are plain functions of their inputs
// (rnrules.cpp, tested on their own).
#pragma once

#include "services/framework/vyxqueue.h"

#include "core/objects/dmobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/session/docid.h"
#include "core/util/safestring.h"
#include "platform/export.h"
#include "platform/module.h"
#include "platform/tracelog.h"

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The stop checks every step asks; exported by name from the program.
QAN_EXPORT_C BOOL vyxrnprc_serviceCheckForStop(BOOL checkQueue);
QAN_EXPORT_C BOOL vyxrnprc_verifyServiceCheckForQueueStop(ClientLib* lib);

namespace rn {

// ---- Process-wide state ---------------------------------------------------------------

QanTraceLog& processLog();   // QanRnPrc: request processing
QanTraceLog& serviceLog();   // QanRnSrv: the program
// The module the status texts come from: QanMsgs, else the program.
plat::ModuleHandle messageModule();
void setMessageModule(plat::ModuleHandle module);

// The rendition queue of the framework.
const ServiceQueue& renditionQueue();

// ---- Records ---------------------------------------------------------------------------

struct ObjectFree {
    void operator()(DmObj* o) const noexcept { vyxdmobj_ObjectAllocFree(&o); }
};

// A record of a kind made for the library type, freed with what it owns.
class Object {
public:
    Object(LONG libType, LONG kind, const char* name = nullptr, void* argument = nullptr);
    DmObj* get() const { return object_.get(); }
    explicit operator bool() const { return object_ != nullptr; }
    template <class T>
    T& as() const
    {
        return *reinterpret_cast<T*>(object_.get());
    }
    // A copy of another record of the same kind, with what it owns.
    HRESULT copyFrom(const DmObj* other);

private:
    std::unique_ptr<DmObj, ObjectFree> object_;
};

template <std::size_t N>
std::string text(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}
template <std::size_t N>
void put(char (&field)[N], const std::string& value)
{
    vyxutil_utlSafeStrcpy(field, N, value.c_str());
}

// Configuration command codes on requests and configurations.
inline constexpr LONG kCmdRead = 1;
inline constexpr LONG kCmdNew = 3;
inline constexpr LONG kCmdUpdate = 5;
inline constexpr LONG kCmdDelete = 9;
// The argument area of a command record.
inline constexpr std::size_t kCmdArgs = 3828;
// Logins of the service may use the network identity.
inline constexpr LONG kLoginNetwork = 4;

inline LONG libTypeOf(const ClientLib* lib) { return lib->session.hdr.libType; }

// Rendition request (kind 26) fields by what they are.
inline constexpr DWORD kRequestStateMask = 0xF;
inline constexpr DWORD kRequestDelayed = 1u << 4;
inline constexpr DWORD kRequestDeclare = 1u << 5;
inline LONG requestState(const RendRequest& r) { return static_cast<LONG>(static_cast<DWORD>(r.lValue3) & kRequestStateMask); }
inline void setRequestState(RendRequest& r, LONG state)
{
    r.lValue3 = static_cast<LONG>((static_cast<DWORD>(r.lValue3) & ~kRequestStateMask) | (static_cast<DWORD>(state) & kRequestStateMask));
}
inline char (&requestUser(RendRequest& r))[65] { return r.achName1; }
inline char (&requestGroup(RendRequest& r))[65] { return r.achName2; }
inline char (&requestCfgName(RendRequest& r))[65] { return r.achName3; }
inline LONG& requestProcessAfter(RendRequest& r) { return r.lValue2; }
inline LONG& requestTime(RendRequest& r) { return r.lValue1; }
inline char (&requestProcessor(RendRequest& r))[65] { return r.achName4; }
inline char (&requestError(RendRequest& r))[256] { return r.achText2; }

// Rendition configuration (kind 25).
inline constexpr DWORD kCfgIncludeChildren = 1u << 0;
inline constexpr DWORD kCfgRenderAgain = 1u << 1;
inline LONG renditionType(const RenditionCfg& c) { return static_cast<LONG>(c.dwType & 0xF); }
inline LONG cfgState(const RenditionCfg& c) { return static_cast<LONG>((c.dwType >> 4) & 0xF); }
inline LONG parentsMode(const RenditionCfg& c) { return static_cast<LONG>((c.dwFlags1 >> 2) & 0xF); }
const NameTriple& callbackSlot(const RenditionCfg& c, int slot);

enum RenditionType : LONG {
    kTypePdf = 0,
    kTypeTif = 1,
    kTypeThumbnail = 2,
    kTypeUserDefined = 4,
    kTypeGroup = 5,
    kTypeNative = 6,
    kTypeXmlPublish = 7,
};

// ---- Library calls ------------------------------------------------------------------------

// vyxrnprc_cfgRead: the object carries its kind and name; cache first with
// fromCache, then the library.
HRESULT cfgRead(DmObj* object, ClientLib* lib, bool fromCache);
// A configuration command (1 read, 3 new, 5 update, 9 delete, 18 lock, 22 ...).
HRESULT cfgCmd(DmObj* object, LONG code, ClientLib* lib);
// A document command on the library; the record keeps what came back.
HRESULT docCmd(DmCmd* cmd, ClientLib* lib, utlVyxList* docIds = nullptr);
// The names that a configuration-link search from (kind, name) to objects
// of the child kind finds, cache first.
HRESULT linkedNames(std::vector<std::string>& names, LONG kind, const std::string& name, LONG childKind,
                    ClientLib* lib);
// Copies the calling session's last status text into the buffer.
void keepLastStatus(char* buffer, std::size_t size);
// The text of a command's error record, formatted; empty when none.
std::string errorTextOf(const DmCmd* cmd);
// Reads (1) or writes (5) a document's profile.
HRESULT cmdDocProfile(DmObj* profile, DocId* docId, LONG mode, ClientLib* lib);
// A profile attribute's value ("" when missing).
std::string profileValue(const DmObj* profile, const std::string& name);
// The command record's text field at an offset.
char* cmdText(DmCmd* cmd, std::size_t offset);
template <class T>
T& cmdField(DmCmd* cmd, std::size_t offset)
{
    return *reinterpret_cast<T*>(reinterpret_cast<BYTE*>(cmd) + offset);
}

// Posts a status text of the service's message module at an indent.
template <class... Args>
void post(unsigned id, int indent, Args... args)
{
    vyxservc_PostRscStatusMsg(id, messageModule(), indent, 1, args...);
}

// ---- One request -----------------------------------------------------------------------

// What the steps of one request hold and hand on.
struct RequestWork {
    ServiceThread* session;
    RendRequest* request;       // the working request
    RenditionCfg* cfg;
    ClientLib* lib() const { return &session->library; }
};

// Pre- and post-processing (rnpre.cpp).
LONG processCallback(RequestWork& w, int slot, char* filePath, DWORD filePathSize);
HRESULT attributeModifications(RequestWork& w, LONG kind);
HRESULT checkForExistingRendition(BOOL* exists, RequestWork& w);
HRESULT getDocumentSet(std::string& filePath, const std::string& folder, RequestWork& w);
HRESULT queueParents(DWORD* count, RequestWork& w);
void processGroupCfg(RequestWork& w);
HRESULT updateDocLifecycle(RequestWork& w);
// Queues rendition requests (document command 35) for the documents, each a
// copy of the template under the session's library.
HRESULT queueRenditionRequests(utlVyxList* docIds, const RendRequest& request, ClientLib* lib);

// Renditions and their outputs (rnout.cpp, rnlib.cpp).
HRESULT processRendition(const std::string& documentFile, RequestWork& w);
HRESULT storeAsNewDocument(DocId* newId, const std::string& renditionFile, const RenditionOutputCfg& output,
                           const DmObj* sourceProfile, RequestWork& w);

// ---- Rules (rnrules.cpp) --------------------------------------------------------------------

// PATH with the program's folder on it: unchanged when the folder is there
// (followed by ';' or at the end), else the folder appended.
std::string pathWithFolder(const std::string& path, const std::string& folder);

// What a plug-in's answer does to the request.
struct PluginAnswer {
    LONG state;        // the new request state; 0 unchanged
    unsigned message;  // 0 none
    LONG command;      // 5 update, 9 delete, 0 none
};
PluginAnswer pluginAnswer(LONG result);

// One security rule applied to a security list.
void applySecurityRule(std::vector<AccessEntry>& list, const AccessEntry& rule);

// Whether a group rule matches a profile value.
bool groupRuleMatches(const std::string& value, const std::string& ruleValue, LONG matchKind);

// The output folder of a folder output: environment variables, then the
// document's %property% fields; a property value that would lead out of the
// configured folder (a "..", an absolute name, a drive or a device) fails,
// and so does a folder that leads out of the one named before the first
// value as the file system resolves it now (a link there that a value names,
// or values that make ".." only together).
// expandEnv and expandFields do the two replacements; refused (may be null)
// receives the value that was refused.
std::optional<std::string> outputFolder(const std::string& configured,
                                        const std::function<std::string(const std::string&)>& expandEnv,
                                        const std::function<std::string(const std::string&)>& expandFields,
                                        std::string* refused = nullptr);

// The distinct parents of compound-document links in link order.
struct ParentLink {
    DocId parent;
    bool skip;
};
std::vector<DocId> distinctParents(const std::vector<ParentLink>& links,
                                   const std::function<bool(const DocId&, const DocId&)>& same);

// ---- Pictures and PDF files (rnrules.cpp) -------------------------------------------------------

// The path with its extension replaced (or, without one, ".ext" appended).
std::string withExtension(const std::string& path, const std::string& extension);

// The thumbnail settings word and its section mask.
struct ThumbnailPlan {
    int width, height;
    int colorDepth;
    std::string background;   // "255,255,255" or "0,0,0"
    int sections;             // 0, 4, 9 or 16
    bool whole;               // the whole picture too
    std::vector<int> sectionRuns;   // the sections made, 1-based
};
ThumbnailPlan thumbnailPlan(DWORD settings, DWORD sectionMask);

// The command file's keys for the renderer, in the order they are written.
using KeyValues = std::vector<std::pair<std::string, std::string>>;
KeyValues thumbnailCommonKeys(const std::string& source, const ThumbnailPlan& plan);
KeyValues tifKeys(const std::string& source, const std::string& output, int width, int height, int subFormat);

// The first size rule that the profile's values match (upper-cased: 0
// equal, 1 contains); rules with no attribute or no value are passed over.
std::optional<std::pair<int, int>> tifSizeFromRules(const RendFileEntry* rules, int count,
                                                    const std::function<std::string(const std::string&)>& valueOf);

// The watermark job file's [Watermarks] keys: the entries up to the first
// whose value is empty, each value through the profile's %fields%.
KeyValues watermarkKeys(const RendChannel* entries, int count,
                        const std::function<std::string(const std::string&)>& withFields);

// A program run to its end or to its time limit; one past the limit is
// asked to end (SIGTERM) and, after graceMs, ended (SIGKILL). While it runs,
// takeRecords (when given) is called as soon as the descriptor recordsReady
// is readable: a helper that sends its status records to the session waits
// on each until the session has taken it.
struct ProgramRun {
    DWORD startError = 0;   // 0 once started
    bool timedOut = false;
    DWORD exitCode = 0;
};
ProgramRun runWithTimeLimit(const std::vector<std::string>& arguments, int timeoutSeconds, DWORD graceMs,
                            int recordsReady = -1, const std::function<void()>& takeRecords = {});

} // namespace rn
