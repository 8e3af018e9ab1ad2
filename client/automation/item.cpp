// client/automation/item.cpp — the item object: one document of a library,
// its commands built as silent command records for the client command
// processor, and the re-reading of the item after them.

#include "client/automation/apiobjects.h"

#include "client/commands/vyxclcmd.h"
#include "core/objects/dmobj.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/searchresults.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/file.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace qanapi {

namespace {

// Command ids.
constexpr LONG kCmdAdd = 4;
constexpr LONG kCmdAddProfileOnly = 6;
constexpr LONG kCmdCancelCheckout = 8;
constexpr LONG kCmdCheckin = 10;
constexpr LONG kCmdCheckout = 11;
constexpr LONG kCmdCopy = 13;
constexpr LONG kCmdDelete = 18;
constexpr LONG kCmdPrint = 28;
constexpr LONG kCmdPropertyWrite = 30;
constexpr LONG kCmdRename = 34;
constexpr LONG kCmdRender = 35;
constexpr LONG kCmdWriteSecurity = 39;
constexpr LONG kCmdTransition = 40;
constexpr LONG kCmdReplaceContent = 50;
constexpr LONG kCmdVote = 200;
constexpr LONG kCmdViewData = 210;
constexpr LONG kCmdDocumentData = 216;

// Document id settings bits.
constexpr DWORD kDocCheckedOut = 1u << 0;
constexpr DWORD kDocNoContent = 1u << 1;
constexpr DWORD kDocOnline = 1u << 9;
// Bits 10 and 11 hold the compound relation as a number from 0 to 3.
constexpr DWORD kDocCompoundMask = 0x3u << 10;
constexpr DWORD kDocRecord = 1u << 12;

// The profile's flag byte and identity area.
constexpr std::size_t kProfileFlags = 500;
// The identity area is copied as one block of 172 bytes, from offset 520 of the profile to offset
// 468 of the document id. Both offsets and the size depend on the record layouts and have to
// change together with them.
constexpr std::size_t kProfileIdentity = 520;
constexpr std::size_t kDocIdIdentity = 468;
constexpr std::size_t kIdentitySize = 172;
constexpr BYTE kProfileCheckedOut = 1u << 1;
constexpr BYTE kProfileNoContent = 1u << 2;
constexpr BYTE kProfileOnline = 1u << 3;

// Options of the add and the transfers.
constexpr DWORD kFileIndex = 1u << 0;
constexpr DWORD kFileKeepLocal = 1u << 2;
constexpr DWORD kFileOption6 = 1u << 6;
constexpr DWORD kFileFullTarget = 1u << 8;
constexpr DWORD kPromptCancelCheckout = 1u << 0;
constexpr DWORD kPromptAddOptions = 0x7u << 4;
constexpr DWORD kCopyDownloadOptions = 0x7u;
constexpr DWORD kCopyCheckinOptions = 0x7u << 3;
constexpr DWORD kAddNoContent = 1u << 0;
constexpr DWORD kAddOptions123 = 0x7u << 1;

// The document-data command's mode bits.
constexpr DWORD kDataProfile = 1u << 1;
constexpr DWORD kDataSecurity = 1u << 2;
constexpr DWORD kDataCurrentVersion = 1u << 4;
constexpr DWORD kDataRead = 1;

// The request records embedded in a command.
constexpr std::size_t kRequestAt = 3828;
constexpr std::size_t kLifecycleRequestAt = 3836;
constexpr std::size_t kRequestFlags = 1140;
constexpr std::size_t kRequestConfigName = 1274;
constexpr std::size_t kPrintScheduledTime = 1472;
constexpr std::size_t kRenditionScheduledTime = 1340;
// A print request keeps its priority in bits 9 to 12, directly below the scheduled bit 13. A
// rendition request keeps it in bits 0 to 3, below its scheduled bit 4.
constexpr DWORD kPrintPriorityShift = 9;
constexpr DWORD kPrintScheduled = 1u << 13;
constexpr DWORD kRenditionScheduled = 1u << 4;
constexpr std::size_t kLifecycleUser = 1144;
constexpr std::size_t kLifecycleGroup = 1209;
constexpr std::size_t kLifecycleClass = 1307;
constexpr std::size_t kLifecycleFrom = 1893;
constexpr std::size_t kLifecycleTo = 1958;
constexpr std::size_t kLifecycleRole = 2023;
constexpr std::size_t kNameSize = 65;

// The vote fields of command 200.
constexpr std::size_t kVoteUser = 3828;
constexpr std::size_t kVoteGroup = 3893;
constexpr std::size_t kVoteRole = 3968;
constexpr std::size_t kVoteChoice = 4040;
constexpr std::size_t kVoteRoute = 4048;
// Reaches from kVoteFrom to the end of a route: 2592 - 2004 = 588.
constexpr std::size_t kVoteRouteSize = 588;

// Lifecycle map routes.
constexpr std::size_t kRouteSize = 2592;
// The low three bits of a route's first word give its type; the four bits above them are passed on
// to a transition request.
constexpr DWORD kRouteTypeMask = 0x7;
constexpr DWORD kRouteTransition = 0;
constexpr DWORD kRouteVote = 1;
constexpr std::size_t kTransitionFrom = 2069;
constexpr std::size_t kTransitionTo = 2134;
constexpr std::size_t kVoteFrom = 2004;
constexpr std::size_t kVoteFirstTarget = 2069;
constexpr std::size_t kVoteSecondTarget = 2260;

// Lies inside the range that a vote's route block covers, 4048 to 4635, so one command can carry
// only one of the two.
constexpr std::size_t kCmdClassName = 4545;   // char[65]
constexpr std::size_t kOptionalTextSize = 264;
constexpr std::size_t kDirectoryChars = 256;
constexpr const char* kDefaultView = "<Default View>";
constexpr const char* kLibraryConfiguration = "Library Configuration";

// The length stops at size, so a field filled to its last byte without a terminator is still read
// within its bounds.
std::string field(const void* record, std::size_t offset, std::size_t size)
{
    const char* text = static_cast<const char*>(record) + offset;
    return std::string(text, strnlen(text, size));
}

bool sameName(const char* a, const char* b) noexcept { return vyxutil_utlStricmp(a, b) == 0; }

// Null for a missing or empty list, so buildCommand tests the result before touching an entry. The
// pointer goes into the list's own array: changes made through it reach the command processor but
// not docId_.
DocId* firstListed(utlVyxList* list) noexcept
{
    return list && list->dwNumInList > 0 ? static_cast<DocId*>(list->pArray.get()) : nullptr;
}

// The separator of the paths the item builds (the suite's path routines take
// either kind).
constexpr char kSeparator = '/';

// "folder" and the name with one separator between them unless the folder
// already ends in one (a slash or a backslash).
std::string joinedPath(const char* folder, const char* name)
{
    // The folder's own separators stay as they are: "C:\out" and "a.txt" give "C:\out/a.txt",
    // while "C:\out\" and "a.txt" give "C:\out\a.txt".
    std::string path = folder;
    if (path.empty() || (path.back() != '\\' && path.back() != '/'))
        path += kSeparator;
    path += name ? name : "";
    return path;
}

// Whether the library's name of the item's file, joined to a folder, names a
// file in that folder (or there is no name).
bool libraryNameStaysInFolder(const DocId& id)
{
    const std::string_view name(id.achFileName, strnlen(id.achFileName, sizeof id.achFileName));
    return name.empty() || plat::isPlainFileName(name);
}

// Clears first and sets second, so a bit in both masks ends up set. A word of 5 with set 2 and
// clear 4 becomes 3.
void setOptionBits(DmCmd* cmd, std::size_t offset, DWORD set, DWORD clear) noexcept
{
    setWordAt(cmd, offset, (wordAt(cmd, offset) & ~clear) | set);
}

// The session's user and group where its library type keeps them.
void sessionUserGroup(const ClientLib* lib, std::string& user, std::string& group)
{
    // The result of the call is not looked at; the zeroed buffers leave both names empty if it
    // writes nothing.
    char u[kNameSize] = {};
    char g[kNameSize] = {};
    vyxdmobj_SessionGetUserAndGroup(u, sizeof u, g, sizeof g, &lib->session);
    user = u;
    group = g;
}

} // namespace

// The layout of the id depends on lLibType, so its text has to be reached through this switch. The
// returned pointer aims into the caller's record, which lets Delete blank the id in place. A type
// other than the two named ones is read as holdfast.
TextField itemIdField(DocId& id) noexcept
{
    switch (id.lLibType) {
    case vyxLibTypeVelcorDoc: return {id.id.velcor.achDocId, sizeof id.id.velcor.achDocId};
    case vyxLibTypeBrixomDS: return {id.id.brixom.achItemId, sizeof id.id.brixom.achItemId};
    default: return {id.id.holdfast.achItemId, sizeof id.id.holdfast.achItemId};
    }
}

// Chooses the layout as itemIdField does. refreshFromLibrary takes an empty text here to mean that
// no particular version is known.
TextField versionField(DocId& id) noexcept
{
    switch (id.lLibType) {
    case vyxLibTypeVelcorDoc: return {id.id.velcor.achVersion, sizeof id.id.velcor.achVersion};
    case vyxLibTypeBrixomDS: return {id.id.brixom.achVersionId, sizeof id.id.brixom.achVersionId};
    default: return {id.id.holdfast.achVersion, sizeof id.id.holdfast.achVersion};
    }
}

// ---- Lifecycle routes ---------------------------------------------------------------------------

HRESULT applyTransitionRoute(DmCmd* cmd, const WFMapCfg& map, const DocId& item, const char* destination,
                             const char* role, const char* user, const char* group, LONG libType) noexcept
{
    // The first route that leads from the item's state to the destination decides the command. The
    // search ends there, so later routes are not looked at, not even for an unknown type. A list
    // without an array counts as empty and ends in E_FAIL.
    const auto* routes = static_cast<const BYTE*>(map.routes.pArray.get());
    const DWORD count = routes ? map.routes.dwNumInList : 0;
    const BYTE* match = nullptr;
    for (DWORD i = 0; i < count && !match; ++i) {
        const BYTE* route = routes + static_cast<std::size_t>(i) * kRouteSize;
        const DWORD type = wordAt(route, 0) & kRouteTypeMask;
        if (type == kRouteTransition) {
            if (sameName(item.achDisplay3, field(route, kTransitionFrom, kNameSize).c_str()) &&
                sameName(destination, field(route, kTransitionTo, kNameSize).c_str()))
                match = route;
        } else if (type == kRouteVote) {
            // A vote has two possible targets, and either may be the state asked for.
            if (sameName(item.achDisplay3, field(route, kVoteFrom, kNameSize).c_str()) &&
                (sameName(destination, field(route, kVoteFirstTarget, kNameSize).c_str()) ||
                 sameName(destination, field(route, kVoteSecondTarget, kNameSize).c_str())))
                match = route;
        } else {
            // A route of an unknown type would be taken as a vote the map
            // does not describe: the transition is refused instead.
            return E_INVALIDARG;
        }
    }
    if (!match)
        return E_FAIL;

    const DWORD first = wordAt(match, 0);
    if ((first & kRouteTypeMask) == kRouteTransition) {
        BYTE* request = reinterpret_cast<BYTE*>(cmd) + kLifecycleRequestAt;
        // Prepares the request in place before flags and names go in; the flag word read next
        // builds on what this call leaves there.
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(request), libType, vyxDmObjTypeWipRequest, nullptr);
        DWORD flags = wordAt(request, kRequestFlags);
        // The route's bits 3 to 6 become the request's bits 0 to 3, bits 5 to 7 are cleared, and
        // the command id goes into bits 8 to 15. A route word of 0x18 with an empty flag word
        // gives 3 and in the end 0x2803, as 40 is 0x28.
        flags = (flags & ~0xFu) | ((first >> 3) & 0xFu);
        flags &= ~(0x7u << 5);
        flags = (flags & ~0xFF00u) | (static_cast<DWORD>(kCmdTransition) << 8);
        setWordAt(request, kRequestFlags, flags);
        setText(request, kLifecycleRole, kNameSize, role);
        setText(request, kLifecycleFrom, kNameSize, item.achDisplay3);
        setText(request, kLifecycleTo, kNameSize, destination);
        setText(request, kLifecycleClass, kNameSize, item.achDisplay2);
        setText(request, kLifecycleUser, kNameSize, user);
        setText(request, kLifecycleGroup, kNameSize, group);
        return S_OK;
    }
    // The destination is reached through a vote, so the command built as a transition turns into
    // command 200 and carries the vote's fields instead of a request record.
    cmd->cmdId = kCmdVote;
    setText(cmd, kVoteUser, kNameSize, user);
    setText(cmd, kVoteGroup, kNameSize, group);
    setText(cmd, kVoteRole, kNameSize, role);
    // Choice 1 stands for the first target and 2 for the second. The search has matched one of
    // them, so no third case remains; if both name the destination, 1 wins.
    const bool firstTarget = sameName(destination, field(match, kVoteFirstTarget, kNameSize).c_str());
    setWordAt(cmd, kVoteChoice, firstTarget ? 1 : 2);
    // Copies the tail of the route, from its starting state to its last byte, so the command does
    // not depend on the map once fillTransition frees it.
    std::memcpy(reinterpret_cast<BYTE*>(cmd) + kVoteRoute, match + kVoteFrom, kVoteRouteSize);
    return S_OK;
}

// ---- The dispatch table ------------------------------------------------------------------------

const plat::DispatchTable& itemTable()
{
    using T = plat::DispatchTableOf<IDMItem>;
    // Built once, on the first call. The getter and setter of Security share number 2, being one
    // property to a script. The optional counts cover arguments at the end of a parameter list,
    // such as all three of Add.
    static const plat::DispatchTable table(IID_IDMItem, {
        T::propget<&IDMItem::get_ItemDescriptor>("ItemDescriptor", 0),
        T::propget<&IDMItem::get_ItemProperties>("ItemProperties", 1),
        T::propget<&IDMItem::get_Security>("Security", 2),
        T::propputref<&IDMItem::put_Security>("Security", 2),
        T::method<&IDMItem::Add>("Add", 3, {.optional = 3}),
        T::method<&IDMItem::CancelCheckout>("CancelCheckout", 4),
        T::method<&IDMItem::Checkin>("Checkin", 5, {.optional = 2}),
        T::method<&IDMItem::Checkout>("Checkout", 6, {.optional = 3}),
        T::method<&IDMItem::Delete>("Delete", 7),
        T::method<&IDMItem::Print>("Print", 8, {.optional = 1, .types = {0, 0, plat::VT_BOOL, 0}}),
        T::method<&IDMItem::Render>("Render", 9, {.optional = 1, .types = {0, 0, plat::VT_BOOL, 0}}),
        T::method<&IDMItem::Rename>("Rename", 10),
        T::method<&IDMItem::RetrieveContent>("RetrieveContent", 11, {.optional = 2}),
        T::method<&IDMItem::RetrieveCompoundDocLinks>("RetrieveCompoundDocLinks", 12, {.result = true}),
        T::method<&IDMItem::Transition>("Transition", 13),
        T::method<&IDMItem::Update>("Update", 14, {.optional = 2}),
    });
    return table;
}

// ---- The object ----------------------------------------------------------------------------------

ItemObject::ItemObject()
{
    // A constructor cannot return a failure, so a failed allocation leaves its pointer null.
    // library() then returns null, and the methods that begin with it fail with E_INVALIDARG.
    vyxdmobj_ObjectAllocInitialize(&profile_, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocProfile, nullptr);
    void* list = nullptr;
    if (SUCCEEDED(vyxutil_utlMemAlloc(&list, 1, 1, sizeof(utlVyxList))))
        securityList_ = static_cast<utlVyxList*>(list);
}

ItemObject::~ItemObject()
{
    if (profile_)
        vyxdmobj_ObjectAllocFree(&profile_);
    if (securityList_) {
        // The list header was allocated on its own, so the contents go first and the header after
        // them.
        vyxutil_utlVyxListFree(securityList_, nullptr, 0);
        void* list = securityList_;
        vyxutil_utlMemFree(&list);
    }
    if (libCfg_)
        vyxdmobj_ObjectAllocFree(&libCfg_);
    if (library_)
        library_->Release();
}

void ItemObject::setLibrary(IDMLibrary* library) noexcept
{
    if (library)
        library->AddRef();
    // The new reference is taken before this one is dropped, so setting the same library again
    // cannot destroy it.
    if (library_)
        library_->Release();
    library_ = library;
}

// Doubles as the test that the item is usable, because commands are given both the profile and the
// security list.
ClientLib* ItemObject::library() const noexcept
{
    return profile_ && securityList_ ? libraryRecordOf(library_) : nullptr;
}

// Reads the library configuration on first use and keeps it for the life of the item. libCfg_ is
// set only after a successful read, so the next call tries again after a failed one. *cfg points
// into the item's own record, and the caller must not free it.
HRESULT ItemObject::libraryConfiguration(const LibCfg** cfg)
{
    ClientLib* lib = library();
    if (!lib)
        return E_INVALIDARG;
    if (!libCfg_) {
        DmObj* read = nullptr;
        if (FAILED(vyxdmobj_ObjectAllocInitialize(&read, commandLibType(lib), vyxDmObjTypeLibCfg, nullptr)) || !read)
            return E_OUTOFMEMORY;
        if (const HRESULT hr = vyxcache_clientReadObject(read, lib->session.hdr.achName,
                                                          lib->session.achClientCacheServer,
                                                          lib->session.achSOAPServerURL, vyxDmObjTypeLibCfg,
                                                          kLibraryConfiguration);
            FAILED(hr)) {
            vyxdmobj_ObjectAllocFree(&read);
            return report(hr);
        }
        libCfg_ = read;
    }
    *cfg = reinterpret_cast<const LibCfg*>(libCfg_);
    return S_OK;
}

HRESULT ItemObject::withDocList(utlVyxList* list)
{
    if (const HRESULT hr = vyxdmobj_DocIdListAddObject(list, &docId_); FAILED(hr))
        return report(hr);
    return S_OK;
}

// The frame shared by the commands on an existing item: a list with its id, then build, before,
// run and after. The before step adjusts the built command, and the after step runs while that
// command still exists. A failure from building onwards skips the remaining steps but still frees
// the command and the list; an empty step is passed over.
HRESULT ItemObject::runOnItem(LONG cmdId, const char* text1, const char* text2, const CommandStep& before,
                              const CommandStep& after)
{
    ClientLib* lib = library();
    if (!lib)
        return E_INVALIDARG;
    utlVyxList list{};
    if (const HRESULT hr = withDocList(&list); FAILED(hr))
        return hr;
    DmCmd* built = nullptr;
    HRESULT hr = buildCommand(lib, cmdId, &list, text1, text2, &built);
    Command cmd(built);
    if (SUCCEEDED(hr) && before)
        hr = before(cmd.get());
    if (SUCCEEDED(hr))
        hr = runCommand(&list, cmd.get());
    if (SUCCEEDED(hr) && after)
        hr = after(cmd.get());
    cmd.reset(nullptr);
    vyxdmobj_DocIdListFree(&list);
    return hr;
}

// Only zero counts as success: other codes, positive ones included, go to reportCommand, whose
// result the caller gets.
HRESULT ItemObject::runCommand(utlVyxList* docIds, DmCmd* cmd)
{
    ClientLib* lib = library();
    if (!lib)
        return E_INVALIDARG;
    const HRESULT hr = vyxmaincmd_cmdProcess(docIds, cmd, nullptr, {}, lib);
    return hr == 0 ? S_OK : reportCommand(hr, cmd, lib);
}

// Makes the silent command for one command id. What text1 and text2 mean depends on that id:
// folder and file name for a check-in, folder for a check-out or copy, new name for a rename,
// destination state and role for a transition. On S_OK the caller owns *out; otherwise it stays
// null and cmd frees what was built.
HRESULT ItemObject::buildCommand(const ClientLib* lib, LONG cmdId, utlVyxList* docIds, const char* text1,
                                 const char* text2, DmCmd** out)
{
    *out = nullptr;
    const LONG libType = commandLibType(lib);
    Command cmd(libType, cmdId);
    if (!cmd)
        return E_OUTOFMEMORY;
    DmCmd* c = cmd.get();
    const DWORD set = opt::kPerDocument | opt::kWholeList | opt::kOption6 | opt::kOption7 | opt::kSilent;
    const DWORD clear = opt::kRefreshAll | opt::kActionConfig | opt::kLibraryOptions | opt::kStatusWindow |
                        opt::kOption12;
    setOptionBits(c, kCmdOptions, set, clear);
    const DWORD listed = docIds ? docIds->dwNumInList : 0;
    setWordAt(c, kCmdDocsPerBatch, listed);
    DocId* first = firstListed(docIds);
    // A content file named by the library's name of it, in the script's
    // folder: a name with a folder part or ".." would send another file.
    if ((cmdId == kCmdCheckin || cmdId == kCmdReplaceContent) && text1 && !text2 && first &&
        !libraryNameStaysInFolder(*first))
        return E_INVALIDARG;
    // Lends the item's own profile to the command. The item goes on using profile_ after the
    // command and frees it in its destructor.
    auto useProfile = [&] { c->pProfile = plat::Slot<DmObj>::adopt(profile()); };
    // The file name comes from text2, else from the list entry, else stays empty. Setting a path
    // also clears the entry's no-content bit, since a file now goes with it. False means that no
    // folder was given.
    auto checkinPath = [&] {
        if (text1) {
            const std::string path = joinedPath(text1, text2 ? text2 : (first ? first->achFileName : ""));
            setText(c, kCmdLocalPath, kPathSize, path.c_str());
            if (first)
                first->dwRowFlags &= ~kDocNoContent;
            return true;
        }
        return false;
    };

    switch (cmdId) {
    case kCmdCancelCheckout:
        useProfile();
        setOptionBits(c, kCmdPromptOptions, 0, kPromptCancelCheckout);
        break;
    case kCmdCheckin:
        setWordAt(c, kCmdData2, 0);
        // A check-in without a folder sends no file, so the entry is marked as contentless and
        // loses its file name. Only the list entry changes here; checkinItem reads docId_ from the
        // profile afterwards.
        if (!checkinPath() && first) {
            first->dwRowFlags |= kDocNoContent;
            first->achFileName[0] = '\0';
        }
        setOptionBits(c, kCmdCopyOptions, 0, kCopyCheckinOptions);
        break;
    case kCmdCheckout:
        useProfile();
        setWordAt(c, kCmdData, 0);
        setWordAt(c, kCmdData2, static_cast<DWORD>(-2));
        setWordAt(c, kCmdData3, listed);
        setOptionBits(c, kCmdCopyOptions, 0, kCopyDownloadOptions);
        // With no folder there is nowhere to put the file, so the entry is marked as having no
        // content.
        if (text1)
            setText(c, kCmdTargetFolder, kDirectoryChars, text1);
        else if (first)
            first->dwRowFlags |= kDocNoContent;
        break;
    case kCmdCopy:
        useProfile();
        setWordAt(c, kCmdData, 0);
        setWordAt(c, kCmdData2, static_cast<DWORD>(-2));
        setText(c, kCmdTargetFolder, kDirectoryChars, text1);
        setText(c, kCmdCopyFolder, kPathSize, text1);
        setWordAt(c, kCmdData3, listed);
        setOptionBits(c, kCmdCopyOptions, 0, kCopyDownloadOptions);
        break;
    case kCmdDelete:
    case kCmdPropertyWrite:
        break;
    case kCmdPrint:
        // The request record has to be initialised here, before fillRequest writes into it from
        // the before step.
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(reinterpret_cast<BYTE*>(c) + kRequestAt), libType,
                                  vyxDmObjTypePrintRequest, nullptr);
        break;
    case kCmdRename:
        useProfile();
        // kCmdData is a number in the check-in, check-out and copy commands but holds the new name
        // as text in this one.
        setText(c, kCmdData, kPathSize, text1);
        break;
    case kCmdRender:
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(reinterpret_cast<BYTE*>(c) + kRequestAt), libType,
                                  vyxDmObjTypeRendRequest, nullptr);
        break;
    case kCmdWriteSecurity:
        setOptionBits(c, kCmdData, 1u << 1, 1u << 0);
        break;
    case kCmdTransition: {
        // fillTransition may turn the command into a vote, so cmdId is not final until it returns.
        useProfile();
        if (const HRESULT hr = fillTransition(c, lib, first ? *first : docId_, text1 ? text1 : "",
                                              text2 ? text2 : "");
            FAILED(hr))
            return hr;
        break;
    }
    case kCmdReplaceContent:
        setWordAt(c, kCmdData2, 0);
        checkinPath();
        break;
    default:
        return E_UNEXPECTED;
    }
    *out = cmd.release();
    return S_OK;
}

// Reads the lifecycle map stored under the name of the item's class and lets applyTransitionRoute
// fill the command from it, with the session's user and group. The map is freed whether or not a
// route was found.
HRESULT ItemObject::fillTransition(DmCmd* cmd, const ClientLib* lib, const DocId& listed, const char* destination,
                                   const char* role)
{
    DmObj* map = nullptr;
    const LONG libType = commandLibType(lib);
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&map, libType, vyxDmObjTypeWFMapCfg, nullptr)) || !map)
        return E_OUTOFMEMORY;
    HRESULT hr = vyxcache_clientReadObject(map, lib->session.hdr.achName, lib->session.achClientCacheServer,
                                           lib->session.achSOAPServerURL, vyxDmObjTypeWFMapCfg, listed.achDisplay2);
    if (FAILED(hr)) {
        vyxdmobj_ObjectAllocFree(&map);
        return report(hr);
    }
    std::string user, group;
    sessionUserGroup(lib, user, group);
    hr = applyTransitionRoute(cmd, *reinterpret_cast<const WFMapCfg*>(map), listed, destination, role, user.c_str(),
                              group.c_str(), libType);
    vyxdmobj_ObjectAllocFree(&map);
    return hr;
}

// Sends the document-data command with profile_ and, on request, securityList_ attached, then
// derives docId_ from the profile. The command works from the id copied into it and not from a
// list.
HRESULT ItemObject::refreshFromLibrary(bool currentVersion, bool withSecurity)
{
    ClientLib* lib = library();
    if (!lib)
        return E_INVALIDARG;
    Command cmd(commandLibType(lib), kCmdDocumentData);
    if (!cmd)
        return E_OUTOFMEMORY;
    DmCmd* c = cmd.get();
    setWordAt(c, kCmdData, kDataRead);
    c->pProfile = plat::Slot<DmObj>::adopt(profile());
    DWORD mode = kDataProfile;
    // Without a version text no particular version can be named, so the current one is asked for.
    // With both options the mode is 2 + 16 + 4 = 22.
    if (currentVersion || versionField(docId_).text[0] == '\0')
        mode |= kDataCurrentVersion;
    if (withSecurity) {
        mode |= kDataSecurity;
        c->pSecurity = plat::Slot<utlVyxList>::adopt(securityList_);
    }
    setWordAt(c, kCmdData2, mode);
    std::memcpy(reinterpret_cast<BYTE*>(c) + kCmdDocId, &docId_, sizeof docId_);
    // Anything but S_OK is a failure here: a success code such as S_FALSE is handed to
    // reportCommand as E_FAIL.
    if (const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, c, nullptr, 0, {}, lib); hr != S_OK)
        return reportCommand(FAILED(hr) ? hr : E_FAIL, c, lib);
    if (const HRESULT hr = readIdentityFromProfile(); FAILED(hr))
        return report(hr);
    return S_OK;
}

// Rebuilds docId_ from the profile that a command has worked on. The library chooses which
// attributes hold class and state, so their names come from its configuration; where it names
// none, or the attribute cannot be read, the old value stays.
HRESULT ItemObject::readIdentityFromProfile()
{
    if (!library_ || !profile_)
        return E_INVALIDARG;
    const LibCfg* cfg = nullptr;
    if (const HRESULT hr = libraryConfiguration(&cfg); FAILED(hr))
        return hr;
    const BYTE* p = reinterpret_cast<const BYTE*>(profile_);
    std::memcpy(reinterpret_cast<BYTE*>(&docId_) + kDocIdIdentity, p + kProfileIdentity, kIdentitySize);
    char value[257] = {};
    if (cfg->properties.achClass[0] &&
        SUCCEEDED(vyxdmobj_DocProfileGetAttrValue(value, 65, cfg->properties.achClass, profile())))
        vyxutil_utlSafeStrcpy(docId_.achDisplay2, sizeof docId_.achDisplay2, value);
    if (cfg->properties.achState[0] &&
        SUCCEEDED(vyxdmobj_DocProfileGetAttrValue(value, 65, cfg->properties.achState, profile())))
        vyxutil_utlSafeStrcpy(docId_.achDisplay3, sizeof docId_.achDisplay3, value);
    if (cfg->properties.achRecordIndicator[0]) {
        // The result of the call is not looked at, so value is emptied first; otherwise the state
        // read above could be compared with YES. A missing value clears the record bit.
        value[0] = '\0';
        vyxdmobj_DocProfileGetAttrValue(value, sizeof value, cfg->properties.achRecordIndicator, profile());
        if (value[0] && strcasecmp(value, "YES") == 0)
            docId_.dwRowFlags |= kDocRecord;
        else
            docId_.dwRowFlags &= ~kDocRecord;
    }
    char fileName[261] = {};
    vyxdmobj_DocProfileGetAttrValue(fileName, sizeof fileName, "FileName", profile());
    const BYTE flags = p[kProfileFlags];
    // There is no file name, yet the profile does not say that content is missing. The view query
    // then supplies docId_ as a whole, and the flag mapping below is left out. The identity copied
    // above already serves that query.
    if (fileName[0] == '\0' && !(flags & kProfileNoContent))
        return readIdentityFromView();
    vyxutil_utlSafeStrcpy(docId_.achFileName, sizeof docId_.achFileName, fileName);
    // Profile and id keep the same facts in different bits: 1, 2 and 3 there are 0, 1 and 9 here,
    // so profile flags of 0x0A give 0x201. Clearing all three first lets an old flag disappear.
    DWORD settings = docId_.dwRowFlags & ~(kDocCheckedOut | kDocNoContent | kDocOnline);
    if (flags & kProfileCheckedOut)
        settings |= kDocCheckedOut;
    if (flags & kProfileNoContent)
        settings |= kDocNoContent;
    if (flags & kProfileOnline)
        settings |= kDocOnline;
    DWORD compound = 0;
    if (cfg->properties.achCompoundRelation[0]) {
        value[0] = '\0';
        vyxdmobj_DocProfileGetAttrValue(value, sizeof value, cfg->properties.achCompoundRelation, profile());
        // The attribute is decimal text, and only its low two bits count: "2" sets bit 11, "3"
        // sets bits 10 and 11, and "4" or text without a number gives 0.
        compound = value[0] ? static_cast<DWORD>(std::strtol(value, nullptr, 10)) & 0x3u : 0;
    }
    docId_.dwRowFlags = (settings & ~kDocCompoundMask) | (compound << 10);
    // The type picks the layout by which itemIdField and versionField read the identity block
    // copied above.
    docId_.lLibType = profile_->hdr.libType;
    return S_OK;
}

// Asks for the default view of a list that holds just this document and takes row 0 of the answer
// as the new docId_. The command carries no profile, so profile_ is not lent out here.
HRESULT ItemObject::readIdentityFromView()
{
    ClientLib* lib = library();
    if (!lib)
        return E_INVALIDARG;
    utlVyxList list{};
    if (const HRESULT hr = withDocList(&list); FAILED(hr))
        return hr;
    Command cmd(commandLibType(lib), kCmdViewData);
    if (!cmd) {
        vyxdmobj_DocIdListFree(&list);
        return E_OUTOFMEMORY;
    }
    DmCmd* c = cmd.get();
    setOptionBits(c, kCmdOptions, opt::kPerDocument | opt::kWholeList | opt::kActionConfig,
                  opt::kOption6 | opt::kOption7 | opt::kLibraryOptions | opt::kStatusWindow | opt::kOption12);
    setWordAt(c, kCmdDocsPerBatch, 1);
    setText(c, kCmdData, kNameSize, kDefaultView);
    plat::Variant rows;
    HRESULT hr = vyxmaincmd_cmdProcess(&list, c, &rows, {}, lib);
    if (hr != 0) {
        hr = reportCommand(hr, c, lib);
    } else {
        // Zeroed so that the free below has a defined record to work on even when the conversion
        // fails.
        DocSearchResults results{};
        hr = vyxdmobj_DocSearchResultsCreateFromVariant(&results, &rows);
        if (SUCCEEDED(hr))
            hr = vyxdmobj_DocIdGetFromDocSearchResults(&docId_, &results, 0);
        if (FAILED(hr))
            hr = report(hr);
        vyxdmobj_DocSearchResultsFree(&results);
    }
    vyxdmobj_DocIdListFree(&list);
    return hr;
}

// Starts a blank profile and writes class and state both into it and into docId_. The blank has to
// come first, since the attributes are set in the record it prepares. A null name leaves that part
// alone. Where the library names no class property, docId_ still gets the class, and
// buildAddCommand passes it on.
HRESULT ItemObject::setClassAndState(const char* className, const char* stateName)
{
    ClientLib* lib = library();
    if (!lib)
        return E_INVALIDARG;
    if (const HRESULT hr = vyxcache_clientCreateBlankDocProfile(profile(), 0, lib); FAILED(hr))
        return report(hr, reinterpret_cast<const VyxErrorBlock*>(lib->session.errorDesc));
    const LibCfg* cfg = nullptr;
    if (const HRESULT hr = libraryConfiguration(&cfg); FAILED(hr))
        return hr;
    if (className && cfg->properties.achClass[0]) {
        if (const HRESULT hr = vyxdmobj_DocProfileSetAttrValue(className, cfg->properties.achClass, profile());
            FAILED(hr))
            return report(hr);
    }
    if (className)
        vyxutil_utlSafeStrcpy(docId_.achDisplay2, sizeof docId_.achDisplay2, className);
    if (stateName && cfg->properties.achState[0]) {
        if (const HRESULT hr = vyxdmobj_DocProfileSetAttrValue(stateName, cfg->properties.achState, profile());
            FAILED(hr))
            return report(hr);
    }
    if (stateName)
        vyxutil_utlSafeStrcpy(docId_.achDisplay3, sizeof docId_.achDisplay3, stateName);
    docId_.lLibType = commandLibType(lib);
    return S_OK;
}

// Lends profile and security list to the command. After a success docId_ is read from the profile
// as the command left it, without another request through refreshFromLibrary.
HRESULT ItemObject::checkinItem(const char* folder, const char* fileName, bool newVersion, bool keepLocalCopy)
{
    return runOnItem(
        kCmdCheckin, folder, fileName,
        [&](DmCmd* c) {
            c->pProfile = plat::Slot<DmObj>::adopt(profile());
            c->pSecurity = plat::Slot<utlVyxList>::adopt(securityList_);
            // buildCommand leaves kCmdData alone for a check-in; it gets 1 only when no new
            // version is wanted.
            if (!newVersion)
                setWordAt(c, kCmdData, 1);
            setOptionBits(c, kCmdFileOptions, keepLocalCopy ? kFileKeepLocal : 0, keepLocalCopy ? 0 : kFileKeepLocal);
            return S_OK;
        },
        [&](DmCmd*) { return readIdentityFromProfile(); });
}

// The file name goes in through the before step, because the check-out case of buildCommand uses
// text1 only. If just the re-reading afterwards fails, S_FALSE says that the check-out itself went
// through.
HRESULT ItemObject::checkoutItem(const char* folder, const char* fileName, bool overwrite, bool withSecurity)
{
    return runOnItem(
        kCmdCheckout, folder, nullptr,
        [&](DmCmd* c) {
            if (fileName) {
                setOptionBits(c, kCmdFileOptions, kFileFullTarget, 0);
                const std::string path = std::string(folder ? folder : "") + kSeparator + fileName;
                setText(c, kCmdLocalPath, kPathSize, path.c_str());
            }
            setWordAt(c, kCmdNoOverwrite, overwrite ? 0 : 1);
            return S_OK;
        },
        [&](DmCmd*) { return FAILED(refreshFromLibrary(true, withSecurity)) ? S_FALSE : S_OK; });
}

// ---- Members -----------------------------------------------------------------------------------------


HRESULT ItemObject::buildAddCommand(const ClientLib* lib, const VARIANT& contentFilePath, const VARIANT& indexContent,
                                    const VARIANT& keepLocalCopy, DmCmd** out)
{
    *out = nullptr;
    // The defaults stand for omitted arguments: no content file, no indexing, and the local copy
    // is kept.
    char path[kOptionalTextSize] = {};
    int pathGiven = 0;
    int index = 0;
    int keep = 1;
    if (HRESULT hr = getOptionalString(path, sizeof path, contentFilePath, &pathGiven); FAILED(hr))
        return hr;
    if (HRESULT hr = getOptionalBool(&index, indexContent, 0); FAILED(hr))
        return hr;
    if (HRESULT hr = getOptionalBool(&keep, keepLocalCopy, 1); FAILED(hr))
        return hr;
    // The arguments are read before this point because the path decides the command id: 4 with a
    // content file, 6 for the profile alone.
    Command cmd(commandLibType(lib), pathGiven ? kCmdAdd : kCmdAddProfileOnly);
    if (!cmd)
        return E_OUTOFMEMORY;
    DmCmd* c = cmd.get();
    setOptionBits(c, kCmdOptions, opt::kOption6 | opt::kOption7 | opt::kSilent,
                  opt::kPerDocument | opt::kWholeList | opt::kRefreshAll | opt::kActionConfig | opt::kLibraryOptions |
                      opt::kStatusWindow | opt::kOption12);
    setWordAt(c, kCmdDocsPerBatch, 1);
    if (pathGiven) {
        setText(c, kCmdLocalPath, kPathSize, path);
        setOptionBits(c, kCmdData, 0, kAddNoContent);
    } else {
        setOptionBits(c, kCmdData, kAddNoContent, 0);
    }
    // Both choices are written either way, set or cleared, so neither depends on the command's
    // initial flags. With both arguments left out, the call sets 4 and clears 0x41.
    setOptionBits(c, kCmdFileOptions, (index ? kFileIndex : 0) | (keep ? kFileKeepLocal : 0),
                  kFileOption6 | (index ? 0 : kFileIndex) | (keep ? 0 : kFileKeepLocal));
    setOptionBits(c, kCmdPromptOptions, 0, kPromptAddOptions);
    setOptionBits(c, kCmdData, 0, kAddOptions123);
    c->pProfile = plat::Slot<DmObj>::adopt(profile());
    // The class the add falls back on when the library names no class property.
    setText(c, kCmdClassName, kNameSize, docId_.achDisplay2);
    *out = cmd.release();
    return S_OK;
}

HRESULT ItemObject::Add(VARIANT contentFilePath, VARIANT indexContent, VARIANT keepLocalCopy)
{
    ClientLib* lib = library();
    if (!lib)
        return E_INVALIDARG;
    DmCmd* built = nullptr;
    if (const HRESULT hr = buildAddCommand(lib, contentFilePath, indexContent, keepLocalCopy, &built); FAILED(hr))
        return hr;
    Command cmd(built);
    // The document is not in the library yet, so the list is empty. Its new id comes back inside
    // the command and is copied out before cmd frees it.
    utlVyxList none{};
    const HRESULT hr = runCommand(&none, cmd.get());
    if (SUCCEEDED(hr))
        std::memcpy(&docId_, reinterpret_cast<const BYTE*>(cmd.get()) + kCmdDocId, sizeof docId_);
    return hr;
}

HRESULT ItemObject::CancelCheckout()
{
    // As after a check-out, S_FALSE means that the command succeeded but the re-reading did not.
    return runOnItem(kCmdCancelCheckout, nullptr, nullptr, {},
                     [&](DmCmd*) { return FAILED(refreshFromLibrary(true, true)) ? S_FALSE : S_OK; });
}

HRESULT ItemObject::Checkin(VARIANT contentFileDir, VARIANT contentFileName)
{
    char folder[kOptionalTextSize] = {};
    char name[kOptionalTextSize] = {};
    int folderGiven = 0;
    int nameGiven = 0;
    if (HRESULT hr = getOptionalString(folder, sizeof folder, contentFileDir, &folderGiven); FAILED(hr))
        return hr;
    if (HRESULT hr = getOptionalString(name, sizeof name, contentFileName, &nameGiven); FAILED(hr))
        return hr;
    // A script's check-in makes a new version and does not keep the local copy; checkinItem offers
    // the other choices to its callers.
    return checkinItem(folderGiven ? folder : nullptr, nameGiven ? name : nullptr, true, false);
}

HRESULT ItemObject::Checkout(VARIANT contentFileDir, VARIANT contentFileName, VARIANT overwriteExistingFile)
{
    char folder[kOptionalTextSize] = {};
    char name[kOptionalTextSize] = {};
    int folderGiven = 0;
    int nameGiven = 0;
    int overwrite = 0;
    if (HRESULT hr = getOptionalString(folder, sizeof folder, contentFileDir, &folderGiven); FAILED(hr))
        return hr;
    if (HRESULT hr = getOptionalString(name, sizeof name, contentFileName, &nameGiven); FAILED(hr))
        return hr;
    if (HRESULT hr = getOptionalBool(&overwrite, overwriteExistingFile, 0); FAILED(hr))
        return hr;
    return checkoutItem(folderGiven ? folder : nullptr, nameGiven ? name : nullptr, overwrite != 0, true);
}

HRESULT ItemObject::Delete()
{
    return runOnItem(kCmdDelete, nullptr, nullptr, {}, [&](DmCmd*) {
        // A descriptor made from docId_ after this answers false to ExistsInLibrary; one made
        // earlier has its own copy of the id and keeps its answer.
        itemIdField(docId_).text[0] = '\0';   // no longer in the library
        return S_OK;
    });
}

// Serves print and rendition requests, which share the place of the configuration name and the
// flag word but differ in their flag bits and in the offset of the time. buildCommand must have
// initialised the request first.
HRESULT ItemObject::fillRequest(DmCmd* cmd, bool print, BSTR configName, LONG priority, LONG processImmediately,
                                const VARIANT& scheduled)
{
    BYTE* request = reinterpret_cast<BYTE*>(cmd) + kRequestAt;
    copyToField(reinterpret_cast<char*>(request) + kRequestConfigName, kNameSize, configName);
    if (priority < 0 || priority > 2)
        return E_INVALIDARG;
    // Priorities 0 to 2 become levels 4 to 6. From an empty flag word, priority 1 with a scheduled
    // time gives 5 << 9 plus bit 13, or 0x2A00, for a print, and 5 plus bit 4, or 0x15, for a
    // rendition.
    const DWORD level = static_cast<DWORD>(priority) + 4;
    DWORD flags = wordAt(request, kRequestFlags);
    flags = print ? (flags & ~(0xFu << kPrintPriorityShift)) | (level << kPrintPriorityShift) : (flags & ~0xFu) | level;
    const DWORD scheduledBit = print ? kPrintScheduled : kRenditionScheduled;
    if (isVariantTrue(processImmediately)) {
        flags &= ~scheduledBit;
    } else {
        flags |= scheduledBit;
        LONG time = 0;
        int given = 0;
        if (const HRESULT hr = getOptionalDate(&time, scheduled, &given); FAILED(hr))
            return hr;
        // A request that is not immediate needs a time; without one the method fails before the
        // command runs.
        if (!given)
            return E_INVALIDARG;
        setWordAt(request, print ? kPrintScheduledTime : kRenditionScheduledTime, static_cast<DWORD>(time));
    }
    setWordAt(request, kRequestFlags, flags);
    return S_OK;
}

HRESULT ItemObject::Print(BSTR printConfigName, LONG priority, LONG processImmediately,
                          VARIANT scheduledProcessTime)
{
    return runOnItem(kCmdPrint, nullptr, nullptr, [&](DmCmd* c) {
        return fillRequest(c, true, printConfigName, priority, processImmediately, scheduledProcessTime);
    });
}

HRESULT ItemObject::Render(BSTR renditionConfigName, LONG priority, LONG processImmediately,
                           VARIANT scheduledProcessTime)
{
    return runOnItem(kCmdRender, nullptr, nullptr, [&](DmCmd* c) {
        return fillRequest(c, false, renditionConfigName, priority, processImmediately, scheduledProcessTime);
    });
}

HRESULT ItemObject::Rename(BSTR newFileName)
{
    const std::string name = ansiOf(newFileName);
    // The rename command carries the item's profile, so docId_ can be read from it without a new
    // request.
    return runOnItem(kCmdRename, name.c_str(), nullptr, {}, [&](DmCmd*) { return readIdentityFromProfile(); });
}

HRESULT ItemObject::RetrieveContent(BSTR contentFileDir, VARIANT contentFileName, VARIANT overwriteExistingFile)
{
    if (contentFileDir == nullptr)
        return E_POINTER;
    char name[kOptionalTextSize] = {};
    int nameGiven = 0;
    int overwrite = 0;
    if (HRESULT hr = getOptionalString(name, sizeof name, contentFileName, &nameGiven); FAILED(hr))
        return hr;
    if (HRESULT hr = getOptionalBool(&overwrite, overwriteExistingFile, 0); FAILED(hr))
        return hr;
    const std::string folder = ansiOf(contentFileDir);
    // Uses the copy command and not the check-out. There is no after step, so docId_ stays as it
    // was.
    return runOnItem(kCmdCopy, folder.c_str(), nullptr, [&](DmCmd* c) {
        setWordAt(c, kCmdNoOverwrite, overwrite ? 0 : 1);
        if (nameGiven) {
            setOptionBits(c, kCmdFileOptions, kFileFullTarget, 0);
            setText(c, kCmdLocalPath, kPathSize, (folder + kSeparator + name).c_str());
        }
        return S_OK;
    });
}

HRESULT ItemObject::Transition(BSTR destinationStateName, BSTR roleName)
{
    const std::string destination = ansiOf(destinationStateName);
    const std::string role = ansiOf(roleName);
    // When the map holds no route from the current state to the destination, building fails and no
    // command is sent.
    return runOnItem(kCmdTransition, destination.c_str(), role.c_str());
}

HRESULT newItem(ItemObject** object, IDMItem** item) noexcept
{
    if (const HRESULT hr = createObject<ItemObject>(item); FAILED(hr))
        return hr;
    // object is an optional second pointer to the same object and carries no reference of its own;
    // the caller releases through *item.
    if (object)
        *object = static_cast<ItemObject*>(*item);
    return S_OK;
}

} // namespace qanapi
