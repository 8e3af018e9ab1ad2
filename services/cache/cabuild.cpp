// services/cache/cabuild.cpp — the update procedures of the cache items: each
// reads one configuration area of the library through its driver and writes
// it into the library's folder of the server cache: objects with their names
// lists, the configuration links below them, the reverse user and group
// links, name lists, object lists and the folder lists of the desktop.
//
// A search that answers in batches is written once over all of them: the
// names list (or link list) that follows a type holds every batch, and the
// clean-up after it removes only what no batch listed.

#include "services/cache/caprc.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/session/session.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/foldersecurity.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/asciitext.h"
#include "platform/system.h"
#include "platform/tracelog.h"
#include "platform/variant.h"
#include "services/framework/vyxservc.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace casrv {

namespace {

enum : UINT {
    kMsgItemType = 11752,
    kMsgSubListError = 11756,
    kMsgLinkListRemoved = 11758,
    kMsgUserLinksRemoved = 11759,
    kMsgFolderList = 11865,
};

// Fields of the search record that the searches here fill.
constexpr std::size_t kSearchScope = 500;        // 1 objects, 2 users, 3 groups, 4 properties
constexpr std::size_t kSearchResultType = 504;   // 1 full records, 2 partial objects
constexpr std::size_t kSearchObjectType = 1280;
constexpr std::size_t kSearchMoreResults = 1544;
constexpr std::size_t kSearchMaxResults = 1556;
constexpr std::size_t kSearchSubKind = 1840;     // objects 0, links 1; name searches: the selector
constexpr std::size_t kSearchPathCount = 1844;
// Five headers of 424 bytes fill the record from 1848 up to 3968, which is where the parents flag
// begins. A sixth element would therefore overwrite that flag and the link list flag behind it.
constexpr std::size_t kSearchPath = 1848;        // five 424-byte headers
// This offset, like the two item type offsets after it, lies inside the first path element (1848
// to 2271). A search that sets one of them must not also fill element 0 through setPathNode:
// ObjectSearch and nameSearch write no path, and linkSearch leaves these fields alone.
constexpr std::size_t kSearchAllObjects = 1856;
constexpr std::size_t kSearchItemTypeFlag = 1928;
constexpr std::size_t kSearchItemTypeName = 1932;
constexpr std::size_t kSearchParentsFlag = 3968;
constexpr std::size_t kSearchLinkListFlag = 3972;
constexpr LONG kScopeObjects = 1;
constexpr LONG kResultPartial = 2;
constexpr LONG kSubKindLinks = 1;

// The batch sizes limit one answer, not the whole result: ObjectSearch and linkSearch ask again
// while the record says that more is waiting. With 6000 objects and full batches of 2500, a kind
// arrives as 2500, 2500 and 1000.
constexpr LONG kObjectBatch = 2500;
constexpr LONG kLinkBatch = 1000;
constexpr LONG kLibCfgBatch = 500;
constexpr LONG kFolderBatch = 2000;
// Matches the number of path elements in the search record. It also ends the recursion of
// cfgLinksUpdate, so objects linked in a circle are followed for five levels at the most.
constexpr int kMaxLinkNodes = 5;
constexpr int kMaxFolderNodes = 14;
constexpr LONG kCmdRead = 1;
constexpr LONG kCmdRefreshValues = 21;
constexpr LONG kUsers = 31;
constexpr LONG kGroups = 30;
constexpr LONG kRoles = 8;
constexpr LONG kActions = 13;
// Serves as the root folder's id in both folder trees and as the cache key of the product tree's
// root. vyxFolderChildren recognises the root by comparing the key with this text.
constexpr char kRootKey[] = "{VYXROOT}";

// Kinds linked below a configuration object that have nothing linked below them.
constexpr LONG kLeafKinds[] = {4, 6, 11, 12, 16, 17, 18, 19, 20, 30, 31, 32, 34, 58, 59};
// Kinds whose names list carries a summary, read even when unchanged.
constexpr LONG kSummaryKinds[] = {7, 10, 13, 19, 20, 45};

// Milliseconds since the machine started, 32 bits wide, as the tick count.
std::uint32_t tickCount()
{
    // 12 s and 345,678,901 ns give 12 * 1000 + 345 = 12345. The sum is made in 64 bits and then
    // cut to 32, so the value starts again from 0 after about 49.7 days of running time. It gives
    // no date and no order across restarts.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u + now.tv_nsec / 1000000);
}

bool contains(const LONG* begin, const LONG* end, LONG kind) { return std::find(begin, end, kind) != end; }

// Record fields are reached by byte offset and copied with memcpy, which needs no alignment and
// breaks no aliasing rule. The offset is not checked, so it must belong to the kind of record
// passed: 1840 and 1844, for instance, are meaningful here on a search record.
void setLong(DmObj* record, std::size_t offset, LONG value)
{
    std::memcpy(reinterpret_cast<BYTE*>(record) + offset, &value, sizeof value);
}

LONG getLong(const DmObj* record, std::size_t offset)
{
    LONG value = 0;
    std::memcpy(&value, reinterpret_cast<const BYTE*>(record) + offset, sizeof value);
    return value;
}

// A null text is stored as an empty one. The size is that of the field in the record, including
// its terminator, not the length of the text.
void setText(DmObj* record, std::size_t offset, std::size_t size, const char* text)
{
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(record) + offset, size, text ? text : "");
}

// strnlen stops at the field's size, so a name that fills its field without a terminator is still
// read within bounds.
std::string fieldText(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

// An object record of a kind, freed with its owner.
struct ObjectHold {
    // Null when the allocation failed, since the constructor reports no error. Users of this type
    // test the pointer before they touch the record.
    DmObj* object = nullptr;
    ObjectHold(LONG libType, LONG kind) { vyxdmobj_ObjectAllocInitialize(&object, libType, kind, nullptr); }
    ~ObjectHold() { vyxdmobj_ObjectAllocFree(&object); }
    // A copy would leave two owners freeing the same record.
    ObjectHold(const ObjectHold&) = delete;
    ObjectHold& operator=(const ObjectHold&) = delete;
};

// Builds the record that the searches here start from, or returns null when it can't be allocated.
// The caller owns the result and frees it with vyxdmobj_ObjectAllocFree. The same record must be
// passed again to get the next batch, because the library reports through it whether more results
// wait; that field therefore starts at 0.
DmObj* newSearchRecord(ClientLib* lib, LONG scope, LONG resultType, LONG subKind, LONG objectType, LONG maximum)
{
    DmObj* search = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&search, libraryTypeOf(lib), vyxDmObjTypeVyxSearch, nullptr)))
        return nullptr;
    setLong(search, kSearchScope, scope);
    setLong(search, kSearchResultType, resultType);
    setLong(search, kSearchSubKind, subKind);
    setLong(search, kSearchObjectType, objectType);
    setLong(search, kSearchMaxResults, maximum);
    setLong(search, kSearchMoreResults, 0);
    return search;
}

// Writes one path element in place: index 0 lands at 1848 and index 1 at 2272. The caller keeps
// the index below five and sets the path count itself. Type and name come from the node, while the
// library type is that of the library searched, whatever the node carries.
void setPathNode(DmObj* search, int index, const DmObjHeader& node, LONG libType)
{
    auto* element = reinterpret_cast<DmObjHeader*>(reinterpret_cast<BYTE*>(search) + kSearchPath) + index;
    element->objType = node.objType;
    element->libType = libType;
    vyxutil_utlSafeStrcpy(element->achName, sizeof element->achName, node.achName);
}

// Turns the names that a cache clean-up reported as removed into detail messages, one for each
// entry. The list stays the caller's to free.
void postRemoved(const utlVyxList& removed, UINT message, int indent)
{
    for (DWORD i = 0; i < removed.dwNumInList; ++i)
        vyxservc_PostRscStatusMsg(message, {}, indent, kDetail,
                                  vyxutil_utlVyxListItems<PartialObject>(removed)[i].hdr.achName);
}

// The node count has to be 0 before the first pushNode, which uses it as the index to write at.
void initLink(CfgLink* link, LONG libType)
{
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(link), libType, vyxDmObjTypeCfgLink, nullptr);
    link->lNodeCount = 0;
}

// Appends a node and raises the count without checking for room. Code that extends an existing
// path compares the count with kMaxLinkNodes first, and takes the node off again by lowering the
// count. A null name gives an unnamed node, which stands for the kind as a whole in the reverse
// link lists.
void pushNode(CfgLink* link, LONG kind, const char* name, LONG libType)
{
    DmObjHeader& node = link->aNodes[link->lNodeCount++];
    // The slot may still hold a node that was popped by lowering the count, so it is cleared
    // before it is filled.
    std::memset(static_cast<void*>(&node), 0, sizeof node);
    node.objType = kind;
    node.libType = libType;
    vyxutil_utlSafeStrcpy(node.achName, sizeof node.achName, name ? name : "");
}

const PartialObject* entriesOf(const utlVyxList& list) { return vyxutil_utlVyxListItems<PartialObject>(list); }

// ---- Reverse user and group links ---------------------------------------------------------

// An entry of the valid users or groups of a clean-up: 76 bytes, the name at 8.
struct UserGroupName {
    utlVyxList links;
    char achName[65];
    BYTE pad[3];
};
// The cache library reads these entries by their size and offsets, so the layout must not shift: 8
// bytes of list, 65 of name and 3 of padding make 76.
static_assert(sizeof(UserGroupName) == 76);
static_assert(offsetof(UserGroupName, achName) == 8);

// Tells the cache which users, and then which groups, still have a reverse list below the path, so
// that it can drop the others. Both kinds are handled even when their names are empty: an empty
// list of valid names is what clears out the last remaining ones. With post set, the removed names
// are also reported as status messages.
void cleanupUsersAndGroups(ClientLib* lib, const CfgLink& path, const std::vector<std::string>& users,
                           const std::vector<std::string>& groups, bool post)
{
    for (const auto& [kind, names] : {std::pair{kUsers, &users}, std::pair{kGroups, &groups}}) {
        utlVyxList valid{};
        for (const std::string& name : *names) {
            UserGroupName entry{};
            vyxutil_utlSafeStrcpy(entry.achName, sizeof entry.achName, name.c_str());
            vyxutil_utlVyxListAdd(&valid, &entry, sizeof entry);
        }
        utlVyxList removed{};
        vyxcache_serverCleanupUsersGroupsLinks(&removed, &valid, cacheLibraryName(lib),
                                               reinterpret_cast<const DmObj*>(&path), kind);
        if (post)
            postRemoved(removed, kMsgUserLinksRemoved, 3);
        vyxdmobj_PartialObjectListFree(&removed);
        vyxutil_utlVyxListFree(&valid, nullptr, sizeof(UserGroupName));
    }
}

// The client configurations (21), jobs (50) or holds (45) of the batch, seen
// from their users and groups: for each user or group linked below one of
// them, the list of the objects of that kind it is linked to.
void reverseLinksUpdate(ClientLib* lib, const utlVyxList& batch, LONG parentKind, const ClientCheck* policy)
{
    // Works in two steps: search downwards from each object of the batch to find its users and
    // groups, then search upwards from each of those to find the objects that lead to it. The
    // upward result may name objects outside this batch as well.
    const LONG libType = libraryTypeOf(lib);
    // Names are compared in lower case, so "Anna" below one job and "ANNA" below the next are
    // handled once, under the spelling met first. Without this the same upward search and write
    // would be repeated for each object the user is linked to.
    std::set<std::string> handled[2];   // users, groups
    std::vector<std::string> users, groups;
    for (DWORD i = 0; i < batch.dwNumInList; ++i) {
        const PartialObject& object = entriesOf(batch)[i];
        if (!object.hdr.achName[0])
            continue;
        auto path = std::make_unique<CfgLink>();
        initLink(path.get(), libType);
        pushNode(path.get(), object.hdr.objType, object.hdr.achName, libType);
        utlVyxList children{};
        if (FAILED(linkSearch(&children, lib, *path, false, kLinkBatch))) {
            plat::traceError(trace(), "QanCaPrc", __LINE__, "Search failed");
            continue;
        }
        for (DWORD k = 0; k < children.dwNumInList; ++k) {
            const DmObjHeader& child = entriesOf(children)[k].hdr;
            if (child.objType != kUsers && child.objType != kGroups)
                continue;
            const int which = child.objType == kUsers ? 0 : 1;
            const std::string name = fieldText(child.achName, sizeof child.achName);
            if (name.empty() || !handled[which].insert(plat::asciiLowered(name)).second)
                continue;
            (which == 0 ? users : groups).push_back(name);
            auto node = std::make_unique<CfgLink>();
            initLink(node.get(), libType);
            pushNode(node.get(), child.objType, name.c_str(), libType);
            utlVyxList parents{};
            if (FAILED(linkSearch(&parents, lib, *node, true, kLinkBatch))) {
                plat::traceError(trace(), "QanCaPrc", __LINE__, "Search failed");
                continue;
            }
            utlVyxList kept{};
            for (DWORD p = 0; p < parents.dwNumInList; ++p) {
                const DmObjHeader& parent = entriesOf(parents)[p].hdr;
                // The upward search returns linked objects of different kinds, and one user may be
                // linked to a job as well as to a hold. The list written here is for a single
                // parent kind.
                if (parent.objType != parentKind)
                    continue;
                PartialObject entry{};
                entry.hdr.objType = parentKind;
                entry.hdr.libType = libType;
                vyxutil_utlSafeStrcpy(entry.hdr.achName, sizeof entry.hdr.achName, parent.achName);
                // The entries of an upward search are rebuilt from type and name alone, so a
                // hold's summary is taken over from the batch. configurationUpdate has filled it
                // there by way of copySummary, which is why this function runs after its loop over
                // the batch.
                if (parentKind == 45)
                    for (DWORD b = 0; b < batch.dwNumInList; ++b)
                        if (plat::equalsIgnoringCase(entriesOf(batch)[b].hdr.achName, parent.achName))
                            std::memcpy(entry.summary, entriesOf(batch)[b].summary, sizeof entry.summary);
                vyxdmobj_PartialObjectListAddObject(&kept, &entry);
            }
            if (kept.dwNumInList > 0) {
                // The list is filed under a path with one unnamed node of the parent kind,
                // followed by the user or group: "the jobs of Anna" rather than "the links of job
                // X".
                auto top = std::make_unique<CfgLink>();
                initLink(top.get(), libType);
                pushNode(top.get(), parentKind, nullptr, libType);
                vyxcache_serverWriteCfgLinksList(nullptr, &kept, cacheLibraryName(lib),
                                                 reinterpret_cast<const DmObj*>(top.get()), child.objType,
                                                 name.c_str(), policy, 0);
            }
            vyxdmobj_PartialObjectListFree(&kept);
            vyxdmobj_PartialObjectListFree(&parents);
        }
        vyxdmobj_PartialObjectListFree(&children);
    }
    auto top = std::make_unique<CfgLink>();
    initLink(top.get(), libType);
    pushNode(top.get(), parentKind, nullptr, libType);
    cleanupUsersAndGroups(lib, *top, users, groups, false);
}

// The users and groups below the links of one child kind (roles, actions),
// each with the list of those links that lead to it.
void cfgLinkUsersGroupsUpdate(ClientLib* lib, CfgLink* path, const utlVyxList& links, LONG childKind,
                              const ClientCheck* policy)
{
    const LONG libType = libraryTypeOf(lib);
    // Collects, for each user or group, the links that lead to it. If Eve is below roles A and B,
    // her entry ends up with the list A, B. The key is lower-cased so that differing spellings
    // share one list, and the name kept beside it is the one written to the cache.
    std::map<std::string, std::pair<std::string, utlVyxList>> found[2];   // lower-cased name: name, links
    for (DWORD i = 0; i < links.dwNumInList; ++i) {
        const PartialObject& link = entriesOf(links)[i];
        // Each link is pushed onto the path for one search, so there has to be a free node. With a
        // full path the loop ends before anything is collected.
        if (path->lNodeCount >= kMaxLinkNodes)
            break;
        pushNode(path, link.hdr.objType, link.hdr.achName, libType);
        utlVyxList children{};
        const HRESULT hr = linkSearch(&children, lib, *path, false, kLinkBatch);
        // The node is popped before the result is looked at, so the path is back to its former
        // length on the failure way out too. The caller goes on using the same path object.
        --path->lNodeCount;
        if (FAILED(hr))
            break;
        for (DWORD k = 0; k < children.dwNumInList; ++k) {
            const DmObjHeader& child = entriesOf(children)[k].hdr;
            if (child.objType != kUsers && child.objType != kGroups)
                continue;
            const std::string name = fieldText(child.achName, sizeof child.achName);
            auto& slot = found[child.objType == kUsers ? 0 : 1][plat::asciiLowered(name)];
            slot.first = name;
            // The role or action itself is added, not the user: the finished list answers which of
            // these links lead to this user.
            vyxdmobj_PartialObjectListAddObject(&slot.second, &link);
        }
        vyxdmobj_PartialObjectListFree(&children);
    }
    if (path->lNodeCount >= kMaxLinkNodes)
        return;
    // The reverse lists are stored below the path plus an unnamed node of the child kind. This
    // node stays on for the writes and the clean-up, which must name the same place, and is popped
    // at the end.
    pushNode(path, childKind, nullptr, libType);
    std::vector<std::string> names[2];
    for (int which = 0; which < 2; ++which)
        for (auto& [key, value] : found[which]) {
            vyxcache_serverWriteCfgLinksList(nullptr, &value.second, cacheLibraryName(lib),
                                             reinterpret_cast<const DmObj*>(path), which == 0 ? kUsers : kGroups,
                                             value.first.c_str(), policy, 0);
            names[which].push_back(value.first);
            vyxdmobj_PartialObjectListFree(&value.second);
        }
    cleanupUsersAndGroups(lib, *path, names[0], names[1], true);
    --path->lNodeCount;
}

// ---- Configuration data and its variants --------------------------------------------------

enum class ReadRule {
    kChanged,    // configuration data: changed objects (and those with summaries)
    kValueList,  // value lists: every list read; a sourced one refreshed every time
    kMessages,   // error and status messages: every object read with its files
};

// Store and build times are whole seconds, and the build time is the pass's
// start: an object saved in that second, after the pass had read it, is
// rewritten at the next pass, not taken for one the cache already holds.
bool isChanged(const CacheScheduleEntry& item, const DmObjHeader& object)
{
    // Reads as "at or after the last build". With a build time of 1000, an object stored at 1000
    // or 1001 counts as changed and one stored at 999 does not. A requested rebuild makes each
    // object count as changed.
    return item.lValue28 == kRebuildNow || object.lStoreTime >= item.lValue32;
}

// Reads a message object with its files into its folder of the server cache.
HRESULT readWithFiles(DmObj* object, ClientLib* lib)
{
    // The folder is derived from the object's own header, so the caller must have set the name and
    // the kind before this call. The library then puts the object's files straight into the cache
    // folder, while the record itself comes back to the caller to be written.
    char folder[261] = {};
    vyxcache_serverGetCacheFileDir(folder, sizeof folder, object, cacheLibraryName(lib));
    ObjectHold command(libraryTypeOf(lib), vyxDmObjTypeCfgCmd);
    if (!command.object)
        return E_OUTOFMEMORY;
    setLong(command.object, kCfgCmdOperation, kCmdRead);
    setLong(command.object, kCfgCmdFileTransfer, 1);
    setText(command.object, kCfgCmdWorkingFolder, 261, folder);
    return vyxlbcmd_cmdProcessCfgCmd(object, reinterpret_cast<CfgCmd*>(command.object), {}, lib);
}

// The common pass for cfgDataUpdate, cvlListUpdate and the two message updates: fetch partial
// objects in batches, read the full records the rule asks for, write the changed ones, and finally
// write the names list of the kind. The rule decides whether a record is read at all and whether
// it counts as changed. A failure with one object is passed over and the rest go on; a failed
// search ends the pass.
HRESULT configurationUpdate(const UpdateContext& c, const UpdateEntry& e, ReadRule rule)
{
    const LONG kind = e.objectType;
    const LONG libType = libraryTypeOf(c.lib);
    const ClientCheck* policy = policyOf(*c.item);
    if (e.startMessage)
        vyxservc_PostRscStatusMsg(e.startMessage, {}, 1, kDetail);
    ObjectSearch search(c.lib, kind, kObjectBatch);
    utlVyxList names{};
    HRESULT hr = S_OK;
    while (search.more()) {
        utlVyxList batch{};
        hr = search.next(&batch);
        if (FAILED(hr)) {
            plat::tracef(trace(), plat::kTraceError, "Search failed with error code %d", static_cast<int>(hr));
            // Leaving here skips the names list on purpose of its clean-up: the names gathered so
            // far are incomplete, and objects in batches not yet seen would be taken for deleted.
            // Objects already written stay in the cache.
            vyxdmobj_PartialObjectListFree(&names);
            return hr;
        }
        // The entries are changed in place. The summaries put in here travel on with the batch, to
        // reverseLinksUpdate and into the names list, so no copy must be used instead.
        auto* entries = const_cast<PartialObject*>(entriesOf(batch));
        for (DWORD i = 0; i < batch.dwNumInList; ++i) {
            PartialObject& entry = entries[i];
            if (!entry.hdr.achName[0])
                continue;
            bool changed = isChanged(*c.item, entry.hdr);
            // An unchanged object is normally not even read. Kinds with a summary are the
            // exception, because the names list is rewritten as a whole in each pass and needs the
            // summaries of unchanged objects too. The kinds in kSummaryKinds and those handled by
            // copySummary have to stay the same.
            if (rule == ReadRule::kChanged && !changed && !contains(std::begin(kSummaryKinds), std::end(kSummaryKinds), kind))
                continue;
            ObjectHold object(libType, kind);
            if (!object.object)
                continue;
            vyxutil_utlSafeStrcpy(object.object->hdr.achName, sizeof object.object->hdr.achName, entry.hdr.achName);
            // Messages are fetched with their files whether they changed or not, so their files
            // are requested in each pass. The record itself is still subject to the test for
            // changes further down.
            const HRESULT read = rule == ReadRule::kMessages ? readWithFiles(object.object, c.lib)
                                                             : cfgCommand(object.object, c.lib, kCmdRead);
            if (FAILED(read)) {
                if (rule == ReadRule::kValueList)
                    plat::tracef(trace(), plat::kTraceError, "CfgCmd failed with error code %d", static_cast<int>(read));
                // The object's name stays in the batch and so in the names list. A record that
                // can't be read at the moment therefore keeps its cached form instead of being
                // cleaned away.
                continue;
            }
            if (!object.object->hdr.achName[0])
                continue;
            if (rule == ReadRule::kChanged) {
                // Must come before the test for changes below, or unchanged objects would enter
                // the names list without their summary.
                copySummary(&entry, object.object);
            } else if (rule == ReadRule::kValueList) {
                // The low four bits of the flags mark a list whose values come from a source
                // outside the record. Its store time says nothing about those values, so it counts
                // as changed each time and its values are fetched again. If that fails, the list
                // is not written and the cached one stays.
                const bool sourced = (reinterpret_cast<const CvlListCfg*>(object.object)->dwFlags & 0xFu) != 0;
                if (sourced) {
                    changed = true;
                    if (FAILED(cfgCommand(object.object, c.lib, kCmdRefreshValues)))
                        continue;
                }
            }
            if (!changed)
                continue;
            if (e.perObjectMessage)
                vyxservc_PostRscStatusMsg(e.perObjectMessage, {}, 2, kDetail, object.object->hdr.achName);
            // An output into another library reaches the clients without its
            // login's password.
            if (kind == vyxDmObjTypeRenditionOutputCfg)
                vyxdmobj_RendOutputClearPassword(&reinterpret_cast<RenditionOutputCfg*>(object.object)->output.type1);
            // A failed write is reported but doesn't stop the pass and doesn't change the result
            // returned, which comes from the names list.
            const HRESULT written = vyxcache_serverWriteObject(object.object, cacheLibraryName(c.lib), policy, 0);
            if (FAILED(written))
                vyxservc_PostRscStatusMsg(kMsgWriteError, {}, 2, kLogged, static_cast<unsigned>(written),
                                          object.object->hdr.achName);
            // The links below an object are walked again for changed objects alone. Unchanged ones
            // with a summary have already left the loop above.
            if (e.links && rule == ReadRule::kChanged) {
                auto path = std::make_unique<CfgLink>();
                initLink(path.get(), libType);
                pushNode(path.get(), kind, object.object->hdr.achName, libType);
                cfgLinksUpdate(c.lib, path.get(), policy);
            }
        }
        // For client configurations, holds and jobs the cache also answers the opposite question,
        // which of them a user or group has. This runs per batch, after the loop has filled the
        // summaries and before the batch is freed.
        if (rule == ReadRule::kChanged && (kind == 21 || kind == 45 || kind == 50))
            reverseLinksUpdate(c.lib, batch, kind, policy);
        vyxdmobj_PartialObjectListAppend(&names, &batch);
        vyxdmobj_PartialObjectListFree(&batch);
    }
    // One names list over every batch: its clean-up removes what none listed.
    utlVyxList removed{};
    hr = vyxcache_serverWriteObjectNamesList(&removed, &names, cacheLibraryName(c.lib), kind, policy, 0);
    if (FAILED(hr)) {
        plat::traceError(trace(), "QanCaPrc", __LINE__, "Error occured updating the object list");
        vyxservc_PostRscStatusMsg(kMsgFailed, {}, 2, kLogged, static_cast<unsigned>(hr));
    } else {
        postRemoved(removed, kMsgObjectRemoved, 2);
    }
    // An empty kind is reported but isn't an error. The names list was written above all the same,
    // since an empty list is what removes the last objects of the kind from the cache.
    if (names.dwNumInList == 0) {
        vyxservc_PostRscStatusMsg(kMsgNothingDefined, {}, 2, kLogged);
        if (kind == 66)
            plat::traceDetail(trace(), "No items defined");
    }
    vyxdmobj_PartialObjectListFree(&removed);
    vyxdmobj_PartialObjectListFree(&names);
    return SUCCEEDED(hr) ? S_OK : hr;
}

// ---- Folders --------------------------------------------------------------------------------

constexpr std::size_t kFolderSearchKind = 500;
constexpr std::size_t kFolderSearchPathLength = 1844;
constexpr std::size_t kFolderSearchPath = 1848;
constexpr std::size_t kFolderSearchTime = 9168;
constexpr std::size_t kFolderSearchMode = 1840;
constexpr std::size_t kAccessSearchFolder = 1848;   // the folder's local id
constexpr LONG kSearchFolders = 8;
constexpr LONG kSearchFolderAccess = 10;
constexpr LONG kFolderModeChildren = 0;
constexpr LONG kFolderModeChangedSince = 2;

// The name by which the desktop's folder record names its list (at 492).
constexpr std::size_t kDescriptorName = 492;
// The name tells one folder's cached list from another's. vyxFolderChildren sets it to the
// folder's key, while nativeFolderProcess leaves it empty and identifies the folder by its id.
void setDescriptorName(DesktopFolder* descriptor, const std::string& name)
{
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(descriptor) + kDescriptorName, 65, name.c_str());
}

// The folders below a folder path (or those changed since a time).
HRESULT folderSearch(utlVyxList* results, ClientLib* lib, const std::vector<FolderId>& path, LONG mode, LONG since)
{
    // The mode goes in as the sub kind, since both live at 1840. An empty path means the root, or
    // the whole library when the search is for changes since a time.
    DmObj* search = newSearchRecord(lib, kSearchFolders, 0, mode, vyxDmObjTypeFolderLink, kFolderBatch);
    if (!search)
        return E_OUTOFMEMORY;
    setLong(search, kFolderSearchKind, kSearchFolders);
    setLong(search, kFolderSearchMode, mode);
    setLong(search, kFolderSearchPathLength, static_cast<LONG>(path.size()));
    for (std::size_t i = 0; i < path.size(); ++i)
        std::memcpy(reinterpret_cast<BYTE*>(search) + kFolderSearchPath + i * sizeof(FolderId), &path[i],
                    sizeof(FolderId));
    setLong(search, kFolderSearchTime, since);
    const HRESULT hr = vyxlbcmd_cmdProcessCfgSearch(results, reinterpret_cast<VyxSearch*>(search), {}, lib);
    vyxdmobj_ObjectAllocFree(&search);
    return hr;
}

// Reads who may do what on one folder, found by its local id. The caller frees the entries and
// usually hands them to fillAccessBlock first.
HRESULT folderAccessList(utlVyxList* access, const FolderId& folder, ClientLib* lib)
{
    DmObj* search = newSearchRecord(lib, kSearchFolderAccess, 0, 0, vyxDmObjTypeFolderAccess, kFolderBatch);
    if (!search)
        return E_OUTOFMEMORY;
    setLong(search, kFolderSearchKind, kSearchFolderAccess);
    setText(search, kAccessSearchFolder, sizeof folder.achLocalId, folder.achLocalId);
    const HRESULT hr = vyxlbcmd_cmdProcessCfgSearch(access, reinterpret_cast<VyxSearch*>(search), {}, lib);
    vyxdmobj_ObjectAllocFree(&search);
    return hr;
}

// The cache key of a folder below a path: its link read from the library,
// given a key when it has none (written back).
HRESULT folderKey(std::string* key, const std::vector<FolderId>& path, const FolderId& folder, ClientLib* lib)
{
    // The path and the folder together must fit the 14 nodes of a folder link. vyxFolderChildren
    // skips a child without a key, so this is also what ends its walk without a depth limit: below
    // a path of 14 folders no child gets a key.
    if (path.size() + 1 > static_cast<std::size_t>(kMaxFolderNodes))
        return E_FAIL;
    auto link = std::make_unique<FolderLink>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(link.get()), libraryTypeOf(lib), vyxDmObjTypeFolderLink,
                              nullptr);
    link->lNodeCount = 0;
    for (const FolderId& node : path)
        link->aNodes[link->lNodeCount++] = node;
    link->aNodes[link->lNodeCount++] = folder;
    utlVyxList list{};
    vyxdmobj_ObjectListCreate(&list, 0);
    vyxdmobj_ObjectListAddObject(&list, reinterpret_cast<DmObj*>(link.get()));
    HRESULT hr = libraryObjectsGet(&list, lib);
    if (SUCCEEDED(hr) && list.dwNumInList > 0) {
        // The link is looked at in the list, not in the local record, because the list is what the
        // library call filled and what is written back below.
        auto* read = static_cast<FolderLink*>(vyxutil_utlVyxListItem(&list, 0, kDmObjLargestSize));
        bool made = false;
        *key = folderLinkKey(read, &made);
        // A new key must be stored in the library before it is used, or the next pass would make
        // another one and the cached list would be filed under a name that nobody looks up. If
        // storing fails, the key is cleared and the folder is left out.
        if (made) {
            hr = libraryObjectsPut(&list, lib);
            if (FAILED(hr))
                key->clear();
        }
    } else if (SUCCEEDED(hr)) {
        hr = E_FAIL;
    }
    vyxdmobj_ObjectListFree(&list);
    return hr;
}

// Processes the children of a folder whose key is known.
HRESULT vyxFolderChildren(const FolderId& folder, const std::vector<FolderId>& parents, int depth,
                          const std::string& key, ClientLib* lib, const ClientCheck* policy)
{
    // Depth counts the levels whose lists are written. With 1 this folder's list is written and
    // its children return here at once; a negative depth is handed on unchanged and so walks the
    // whole tree.
    if (depth == 0)
        return S_OK;   // a folder at depth 0 only has its key settled, by its parent
    const bool root = key == kRootKey;
    if (depth != 0)
        vyxservc_PostRscStatusMsg(11785, {}, 2, kDetail, root ? kRootKey : folder.achName);
    std::vector<FolderId> path = parents;
    // The root has no node of its own in a path: its children are searched with an empty path, and
    // a first-level folder is the first node.
    if (!root)
        path.push_back(folder);
    utlVyxList children{};
    HRESULT hr = folderSearch(&children, lib, path, kFolderModeChildren, 0);
    if (FAILED(hr))
        return hr;
    const DWORD count = vyxutil_utlVyxListHeldCount(&children, sizeof(CacheFolder));
    const auto* found = vyxutil_utlVyxListItems<CacheFolder>(children);
    utlVyxList list{};
    for (DWORD i = 0; i < count; ++i) {
        std::string childKey;
        // Without a key the child's own list could not be named, so the child is left out of its
        // parent's list as well. The other children are still processed.
        if (FAILED(folderKey(&childKey, path, found[i].desktop.folder, lib)) || childKey.empty())
            continue;
        if (depth != 0) {
            const int next = depth < 0 ? depth : depth - 1;
            // The child's lists are written before its parent's. Its result is not looked at, so
            // trouble in one branch doesn't keep the parent's list from being written.
            vyxFolderChildren(found[i].desktop.folder, path, next, childKey, lib, policy);
            CacheFolder entry = found[i];
            // The entry is a copy of the one found, changed to name this library and to count as a
            // product folder instead of a repository folder. The found entry has to keep its
            // original id, which the access search below still uses.
            entry.desktop.folder.lLibType = libraryTypeOf(lib);
            entry.desktop.folder.dwFlags &= ~kFolderIdRepository;
            utlVyxList access{};
            if (SUCCEEDED(folderAccessList(&access, found[i].desktop.folder, lib)))
                fillAccessBlock(&entry, &access);
            vyxutil_utlVyxListFree(&access, nullptr, sizeof(FolderAccessEntry));
            vyxutil_utlVyxListAdd(&list, &entry, sizeof entry);
        }
    }
    if (depth != 0) {
        vyxservc_PostRscStatusMsg(kMsgFolderList, {}, 3, kDetail, key.c_str());
        // The desktop names a product folder's list by the folder's key.
        DesktopFolder descriptor{};
        descriptor.folder = folder;
        descriptor.folder.dwFlags &= ~kFolderIdRepository;
        setDescriptorName(&descriptor, key);
        hr = vyxcache_serverWriteCacheFolderList(&list, cacheLibraryName(lib), &descriptor, policy, 0);
    }
    vyxutil_utlVyxListFree(&list, nullptr, sizeof(CacheFolder));
    vyxutil_utlVyxListFree(&children, nullptr, sizeof(CacheFolder));
    return depth == 0 ? S_OK : hr;
}

// The repository's own folder tree, depth first: each folder's children
// from the driver's folder command, then the folder's list.
HRESULT nativeFolderProcess(const FolderId& folder, ClientLib* lib, const ClientCheck* policy)
{
    constexpr LONG kListChildren = 2;
    IVyxDmsLibrary* driver = lib->pIVyxDmsLibrary.get();
    if (!driver)
        return E_FAIL;
    ObjectHold command(libraryTypeOf(lib), vyxDmObjTypeFolderCmd);
    if (!command.object)
        return E_OUTOFMEMORY;
    auto* cmd = reinterpret_cast<FolderCmd*>(command.object);
    cmd->lOperation = kListChildren;
    // The whole folder id goes into the command as bytes. The driver answers with a variant, from
    // which the list of children is made.
    std::memcpy(cmd->folderId, &folder, sizeof folder);
    plat::Variant form, result;
    HRESULT hr = vyxdmobj_ObjectWriteToVariant(&form, command.object);
    if (SUCCEEDED(hr))
        hr = driver->FolderCmd(&form, &result);
    utlVyxList children{};
    if (SUCCEEDED(hr))
        hr = vyxdmobj_CacheFolderListCreateFromVariant(&children, &result);
    if (FAILED(hr)) {
        plat::traceError(trace(), "QanCaPrc", __LINE__, "Failed executing the folder cmd");
        // On a failed command the folder's list is not written, so the one already in the cache
        // stays as it is. An empty answer, in contrast, goes on and writes an empty list.
        return hr;
    }
    const DWORD count = vyxutil_utlVyxListHeldCount(&children, sizeof(CacheFolder));
    const auto* found = vyxutil_utlVyxListItems<CacheFolder>(children);
    // Children come first and their results are not looked at, so a branch that can't be read
    // doesn't hold up the list of this folder. The recursion ends at folders without children.
    for (DWORD i = 0; i < count; ++i)
        nativeFolderProcess(found[i].desktop.folder, lib, policy);
    DesktopFolder descriptor{};
    descriptor.folder = folder;
    hr = vyxcache_serverWriteCacheFolderList(&children, cacheLibraryName(lib), &descriptor, policy, 0);
    vyxdmobj_CacheFolderListFree(&children);
    return hr;
}

} // namespace

// ---- The searches -----------------------------------------------------------------------

ObjectSearch::ObjectSearch(ClientLib* lib, LONG objectType, LONG batch) : lib_(lib)
{
    // The record lives as long as the search, since each call of next continues from what the
    // library left in it. A failed allocation isn't visible here; the first call of next reports
    // it as E_OUTOFMEMORY.
    search_ = newSearchRecord(lib, kScopeObjects, kResultPartial, 0, objectType, batch);
    if (search_) {
        setLong(search_, kSearchPathCount, 1);
        setLong(search_, kSearchAllObjects, 1);
    }
}

ObjectSearch::~ObjectSearch() { vyxdmobj_ObjectAllocFree(&search_); }

HRESULT ObjectSearch::next(utlVyxList* batch)
{
    *batch = {};
    if (!search_)
        return E_OUTOFMEMORY;
    if (!more_)
        return S_OK;
    const HRESULT hr = vyxlbcmd_cmdProcessCfgSearch(batch, reinterpret_cast<VyxSearch*>(search_), {}, lib_);
    // The search goes on only after a successful answer that had entries and announced more. The
    // test for entries keeps a caller that loops on more() from turning forever if the library
    // announces more but sends nothing.
    more_ = SUCCEEDED(hr) && getLong(search_, kSearchMoreResults) == 1 && batch->dwNumInList > 0;
    return FAILED(hr) ? hr : S_OK;
}

// Lists the links below a path, or with parents set those that lead to its end. The pages are
// gathered into one list, which the caller frees. After a failure the list can already hold the
// pages that came before it.
HRESULT linkSearch(utlVyxList* links, ClientLib* lib, const CfgLink& path, bool parents, LONG maximum)
{
    *links = {};
    DmObj* search = newSearchRecord(lib, kScopeObjects, kResultPartial, kSubKindLinks, vyxDmObjTypeCfgLink, maximum);
    if (!search)
        return E_OUTOFMEMORY;
    // The count comes from the caller's record and serves as the limit for reading its nodes and
    // filling the search, so it is held between 0 and 5.
    const LONG count = std::clamp<LONG>(path.lNodeCount, 0, kMaxLinkNodes);
    setLong(search, kSearchParentsFlag, parents ? 1 : 0);
    setLong(search, kSearchLinkListFlag, 1);
    for (LONG i = 0; i < count; ++i)
        setPathNode(search, i, path.aNodes[i], libraryTypeOf(lib));
    // The library lists what lies below a path ending in an element for the
    // children: of any kind and unnamed. A full path has nothing below it.
    LONG searched = count;
    if (!parents) {
        if (count >= kMaxLinkNodes) {
            vyxdmobj_ObjectAllocFree(&search);
            // No room is left for the element that stands for the children, so a path of five
            // nodes answers with success and an empty list. Callers can thus treat it like an
            // object without links.
            return S_OK;
        }
        DmObjHeader anyChild{};
        anyChild.objType = -1;
        // For the children of one object the search carries two elements, the object and the
        // unnamed one of type -1, and a count of 2. The same path searched for parents has a count
        // of 1.
        setPathNode(search, searched++, anyChild, libraryTypeOf(lib));
    }
    setLong(search, kSearchPathCount, searched);
    HRESULT hr = S_OK;
    do {
        utlVyxList page{};
        hr = vyxlbcmd_cmdProcessCfgSearch(&page, reinterpret_cast<VyxSearch*>(search), {}, lib);
        if (SUCCEEDED(hr))
            vyxdmobj_PartialObjectListAppend(links, &page);
        vyxdmobj_PartialObjectListFree(&page);
    } while (SUCCEEDED(hr) && getLong(search, kSearchMoreResults) == 1);
    vyxdmobj_ObjectAllocFree(&search);
    return FAILED(hr) ? hr : S_OK;
}

// Returns a plain list of names for a scope: 2 for users, 3 for groups, 4 for properties. The
// selector picks among the lists of that scope, and an item type, when given, narrows the
// properties to that type. The caller frees the list with vyxdmobj_NameListFree.
HRESULT nameSearch(utlVyxList* names, ClientLib* lib, LONG scope, LONG selector, const char* itemType)
{
    *names = {};
    DmObj* search = newSearchRecord(lib, scope, 0, selector, 0, 0);
    if (!search)
        return E_OUTOFMEMORY;
    if (itemType) {
        setLong(search, kSearchItemTypeFlag, 1);
        setText(search, kSearchItemTypeName, 65, itemType);
    }
    const HRESULT hr = vyxlbcmd_cmdProcessCfgSearch(names, reinterpret_cast<VyxSearch*>(search), {}, lib);
    vyxdmobj_ObjectAllocFree(&search);
    return FAILED(hr) ? hr : S_OK;
}

// Runs one command on the object in place: the object's kind and name say what is meant, and the
// answer is written over the same record. A caller that needs the name afterwards must allow for
// it to have been changed.
HRESULT cfgCommand(DmObj* object, ClientLib* lib, LONG command)
{
    ObjectHold cmd(libraryTypeOf(lib), vyxDmObjTypeCfgCmd);
    if (!cmd.object)
        return E_OUTOFMEMORY;
    setLong(cmd.object, kCfgCmdOperation, command);
    return vyxlbcmd_cmdProcessCfgCmd(object, reinterpret_cast<CfgCmd*>(cmd.object), {}, lib);
}

// Puts into the names list entry what the list shows beside the name, so that it can be displayed
// without opening the full record. For kinds not handled here the summary stays as the search
// delivered it.
void copySummary(PartialObject* entry, const DmObj* object)
{
    struct Summary {
        LONG kind;
        std::size_t offset;   // the display name in the record
        std::size_t size;
    };
    static constexpr Summary kDisplayNames[] = {
        {7, offsetof(FolderCfg, achName), 65},
        {10, offsetof(StateCfg, achStateName), 65},
        {19, offsetof(ViewCfg, achName), 65},
        {20, offsetof(MenuCfg, achName), 65},
    };
    char* display = reinterpret_cast<char*>(entry->summary);
    const LONG kind = object->hdr.objType;
    for (const Summary& s : kDisplayNames)
        if (s.kind == kind) {
            std::memset(entry->summary, 0, 256);
            std::memcpy(display, reinterpret_cast<const char*>(object) + s.offset, s.size);
            // The source field is copied by its full size, so the last byte is set to 0 in case
            // the field had no terminator.
            display[s.size - 1] = '\0';
            return;
        }
    if (kind == kActions) {
        // The action code, as a one-character text.
        std::memset(entry->summary, 0, 256);
        display[0] = static_cast<char>(reinterpret_cast<const ActionCfg*>(object)->dwAction & 0xFFu);
    } else if (kind == 45) {
        const auto* hold = reinterpret_cast<const HoldCfg*>(object);
        // A hold's summary has three parts: its text in bytes 0 to 255, its name from 256 to 319,
        // and its value from 320. reverseLinksUpdate copies the block as a whole.
        std::memset(entry->summary, 0, sizeof entry->summary);
        vyxutil_utlSafeStrcpy(display, 256, hold->achText);
        vyxutil_utlSafeStrcpy(display + 256, 64, hold->hdr.achName);
        std::memcpy(entry->summary + 320, &hold->lValue1, sizeof hold->lValue1);
    }
}

// Replaces the folder's access block with the list given. Count, flag and entries are reset first,
// because the folder is a copy of a search result and may carry old ones.
void fillAccessBlock(CacheFolder* folder, const utlVyxList* accessList)
{
    folder->dwAccessCount = 0;
    folder->bFlags = static_cast<BYTE>(folder->bFlags & ~kCacheFolderAskLibrary);
    std::memset(folder->aAccess, 0, sizeof folder->aAccess);
    const DWORD count = vyxutil_utlVyxListHeldCount(accessList, sizeof(FolderAccessEntry));
    const auto* entries = vyxutil_utlVyxListItems<FolderAccessEntry>(*accessList);
    for (DWORD i = 0; i < count; ++i) {
        // Tested before an entry is added, so a list that fits exactly is complete and gets no
        // flag. With one entry more, the block holds the first ones and the flag says that the
        // library has to be asked, since the cached block alone would give a wrong answer.
        if (folder->dwAccessCount == kCacheFolderMaxAccessEntries) {
            folder->bFlags |= kCacheFolderAskLibrary;
            break;
        }
        AccessEntry& entry = folder->aAccess[folder->dwAccessCount++];
        vyxutil_utlSafeStrcpy(entry.achName, sizeof entry.achName, entries[i].hdr.achName);
        const DWORD kindBits = entries[i].hdr.objType == kUsers ? kAccessEntryKindUser : kAccessEntryKindGroup;
        // Kind and level share one value: the level is shifted to its place and masked, so that a
        // level out of range can't change the kind bits. An entry that isn't a user counts as a
        // group.
        entry.dwAccess = kindBits | ((static_cast<DWORD>(entries[i].lLevel) << kAccessEntryLevelShift) &
                                     kAccessEntryLevelMask);
    }
}

// Returns the key stored in the link, making one from the tick count when the field is empty. An
// existing key is kept, because the cached lists are filed under it. keyMade tells the caller that
// the link was changed and has to be written back.
std::string folderLinkKey(FolderLink* link, bool* keyMade)
{
    *keyMade = false;
    if (link->achText[0] == '\0') {
        char key[16] = {};
        std::snprintf(key, sizeof key, "%lu", static_cast<unsigned long>(tickCount()));
        vyxutil_utlSafeStrcpy(link->achText, sizeof link->achText, key);
        *keyMade = true;
    }
    return fieldText(link->achText, sizeof link->achText);
}

// ---- The update procedures ------------------------------------------------------------------

HRESULT cfgDataUpdate(const UpdateContext& c, const UpdateEntry& e) { return configurationUpdate(c, e, ReadRule::kChanged); }

HRESULT cfgDataUpdateType3(const UpdateContext& c, const UpdateEntry& e)
{
    return libraryTypeOf(c.lib) == vyxLibTypeHoldfastMgr ? cfgDataUpdate(c, e) : S_OK;
}

HRESULT noOpUpdate(const UpdateContext&, const UpdateEntry&) { return S_OK; }

HRESULT cvlListUpdate(const UpdateContext& c, const UpdateEntry& e) { return configurationUpdate(c, e, ReadRule::kValueList); }
HRESULT errorMsgUpdate(const UpdateContext& c, const UpdateEntry& e) { return configurationUpdate(c, e, ReadRule::kMessages); }
HRESULT statusMsgUpdate(const UpdateContext& c, const UpdateEntry& e) { return configurationUpdate(c, e, ReadRule::kMessages); }

HRESULT usersAndGroupsUpdate(const UpdateContext& c, const UpdateEntry& e)
{
    vyxservc_PostRscStatusMsg(e.startMessage, {}, 1, kDetail);
    // The kind selects both the search scope and the cached list, so anything but users or groups
    // is refused before a search is made.
    if (e.objectType != kUsers && e.objectType != kGroups) {
        vyxservc_PostRscStatusMsg(kMsgFailed, {}, 2, kLogged, static_cast<unsigned>(E_FAIL));
        return E_FAIL;
    }
    utlVyxList names{};
    HRESULT hr = nameSearch(&names, c.lib, e.objectType == kUsers ? 2 : 3, 0);
    if (SUCCEEDED(hr))
        hr = vyxcache_serverWriteNameList(&names, cacheLibraryName(c.lib), e.objectType, nullptr, policyOf(*c.item), 0);
    if (FAILED(hr))
        vyxservc_PostRscStatusMsg(kMsgFailed, {}, 2, kLogged, static_cast<unsigned>(hr));
    vyxdmobj_NameListFree(&names);
    return hr;
}

HRESULT libCfgUpdate(const UpdateContext& c, const UpdateEntry& e)
{
    ObjectSearch search(c.lib, e.objectType, kLibCfgBatch);
    utlVyxList batch{};
    HRESULT hr = search.next(&batch);
    // The library configuration is a single object, so the first entry of the first batch is
    // enough. The search gives just a partial object, from which a record with the same name is
    // set up and then read in full. No entry at all counts as success.
    if (SUCCEEDED(hr) && batch.dwNumInList > 0) {
        ObjectHold object(libraryTypeOf(c.lib), e.objectType);
        utlVyxList list{};
        vyxdmobj_ObjectListCreate(&list, 0);
        if (object.object) {
            object.object->hdr = entriesOf(batch)[0].hdr;
            object.object->hdr.version = 0;
            vyxdmobj_ObjectInitialize(object.object, libraryTypeOf(c.lib), e.objectType, nullptr);
            vyxutil_utlSafeStrcpy(object.object->hdr.achName, sizeof object.object->hdr.achName,
                                  entriesOf(batch)[0].hdr.achName);
            vyxdmobj_ObjectListAddObject(&list, object.object);
        }
        hr = libraryObjectsGet(&list, c.lib);
        if (SUCCEEDED(hr) && list.dwNumInList > 0) {
            const auto* read = static_cast<const DmObj*>(vyxutil_utlVyxListItem(&list, 0, kDmObjLargestSize));
            vyxservc_PostRscStatusMsg(e.perObjectMessage, {}, 1, kDetail, read->hdr.achName);
            const HRESULT written = vyxcache_serverWriteObject(read, cacheLibraryName(c.lib), policyOf(*c.item), 0);
            if (FAILED(written)) {
                plat::traceError(trace(), "QanCaPrc", __LINE__, "Error occured while updating the list of items");
                vyxservc_PostRscStatusMsg(kMsgWriteError, {}, 2, kLogged, static_cast<unsigned>(written),
                                          read->hdr.achName);
            }
        } else {
            plat::traceError(trace(), "QanCaPrc", __LINE__, "Error retrieving library onjects configuration");
        }
        vyxdmobj_ObjectListFree(&list);
    }
    vyxdmobj_PartialObjectListFree(&batch);
    return hr;
}

HRESULT docPropDefsUpdate(const UpdateContext& c, const UpdateEntry& e)
{
    const LONG libType = libraryTypeOf(c.lib);
    const ClientCheck* policy = policyOf(*c.item);
    const char* library = cacheLibraryName(c.lib);
    vyxservc_PostRscStatusMsg(e.startMessage, {}, 1, kDetail);
    // The definitions of a name list, read from the library.
    auto definitions = [&](const utlVyxList& names, bool view, utlVyxList* out) {
        // Builds one record per name and has the library fill them all in a single call, instead
        // of one call for each property. An empty name list gives an empty list of definitions and
        // success, with no call made.
        vyxdmobj_ObjectListCreate(out, 0);
        const auto* entries = vyxutil_utlVyxListItems<NameEntry>(names);
        for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&names, sizeof(NameEntry)); ++i) {
            ObjectHold def(libType, vyxDmObjTypeDocPropDef);
            if (!def.object)
                continue;
            vyxutil_utlSafeStrcpy(def.object->hdr.achName, sizeof def.object->hdr.achName, entries[i].achName);
            vyxdmobj_ObjectListAddObject(out, def.object);
        }
        const HRESULT hr = out->dwNumInList ? libraryObjectsGet(out, c.lib) : S_OK;
        if (view)
            for (DWORD i = 0; i < out->dwNumInList; ++i) {
                auto* def = static_cast<DocPropDef*>(vyxutil_utlVyxListItem(out, i, kDmObjLargestSize));
                // Bit 0 is cleared and bit 1 set, with the other flags kept: 5 becomes 6. This
                // marks the definitions as those of a view.
                def->dwFlags = (def->dwFlags & ~1u) | 2u;
            }
        return hr;
    };
    const LONG selector = libType == vyxLibTypeBrixomDS ? 0 : libType == vyxLibTypeVelcorDoc ? 1 : 2;
    utlVyxList names{};
    HRESULT hr = nameSearch(&names, c.lib, 4, selector);
    if (FAILED(hr)) {
        vyxservc_PostRscStatusMsg(kMsgFailed, {}, 2, kLogged, static_cast<unsigned>(hr));
        return hr;
    }
    utlVyxList list{};
    hr = definitions(names, false, &list);
    if (SUCCEEDED(hr))
        hr = vyxcache_serverWriteObjectList(&list, library, vyxDmObjTypeDocPropDef, nullptr, policy, 0);
    vyxdmobj_ObjectListFree(&list);
    vyxdmobj_NameListFree(&names);
    if (FAILED(hr)) {
        plat::tracef(trace(), plat::kTraceError, "An error occured while writing object list to cache server %d",
                     static_cast<int>(hr));
        // The general list is the one that counts: if it can't be written, the view list and the
        // lists per item type are not attempted.
        return hr;
    }
    if (libType == vyxLibTypeVelcorDoc) {
        utlVyxList viewNames{}, views{};
        hr = nameSearch(&viewNames, c.lib, 4, 0);
        if (SUCCEEDED(hr))
            hr = definitions(viewNames, true, &views);
        if (SUCCEEDED(hr))
            hr = vyxcache_serverWriteViewPropDefList(&views, library, policy, 0);
        if (FAILED(hr))
            vyxservc_PostRscStatusMsg(kMsgFailed, {}, 2, kLogged, static_cast<unsigned>(hr));
        vyxdmobj_ObjectListFree(&views);
        vyxdmobj_NameListFree(&viewNames);
        return hr;
    }
    if (libType == vyxLibTypeHoldfastMgr) {
        utlVyxList itemTypes{};
        if (SUCCEEDED(nameSearch(&itemTypes, c.lib, 4, 200))) {
            const auto* types = vyxutil_utlVyxListItems<NameEntry>(itemTypes);
            // Each item type gets its own list of definitions, stored under the type's name. An
            // error is reported for that type, the next type follows, and the result of the update
            // stays S_OK.
            for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&itemTypes, sizeof(NameEntry)); ++i) {
                const std::string itemType = fieldText(types[i].achName, 132);
                vyxservc_PostRscStatusMsg(kMsgItemType, {}, 2, kDetail, itemType.c_str());
                utlVyxList typeNames{}, typeList{};
                HRESULT typeHr = nameSearch(&typeNames, c.lib, 4, 1, itemType.c_str());
                if (SUCCEEDED(typeHr))
                    typeHr = definitions(typeNames, false, &typeList);
                if (SUCCEEDED(typeHr))
                    typeHr = vyxcache_serverWriteObjectList(&typeList, library, vyxDmObjTypeDocPropDef,
                                                            itemType.c_str(), policy, 0);
                if (FAILED(typeHr))
                    vyxservc_PostRscStatusMsg(kMsgSubListError, {}, 2, kLogged, static_cast<unsigned>(typeHr),
                                              itemType.c_str());
                vyxdmobj_ObjectListFree(&typeList);
                vyxdmobj_NameListFree(&typeNames);
            }
        }
        vyxdmobj_NameListFree(&itemTypes);
    }
    return S_OK;
}

HRESULT docPropValuesUpdate(const UpdateContext& c, const UpdateEntry& e)
{
    if (libraryTypeOf(c.lib) != vyxLibTypeBrixomDS)
        return S_OK;
    vyxservc_PostRscStatusMsg(e.startMessage, {}, 1, kDetail);
    utlVyxList names{};
    const HRESULT hr = nameSearch(&names, c.lib, 4, 0);
    if (FAILED(hr)) {
        vyxservc_PostRscStatusMsg(kMsgFailed, {}, 2, kLogged, static_cast<unsigned>(hr));
        return hr;
    }
    // Each property's library value list, read as the value list of its name.
    const auto* entries = vyxutil_utlVyxListItems<NameEntry>(names);
    for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&names, sizeof(NameEntry)); ++i) {
        vyxservc_PostRscStatusMsg(e.perObjectMessage, {}, 2, kDetail, entries[i].achDisplayName);
        ObjectHold list(vyxLibTypeBrixomDS, vyxDmObjTypeCvlListCfg);
        if (!list.object)
            continue;
        vyxutil_utlSafeStrcpy(list.object->hdr.achName, 65, entries[i].achName);
        // The list record has just a name so far; this command fills in the values that the
        // library holds for the property. If it fails, the property is passed over and its cached
        // list remains.
        if (FAILED(cfgCommand(list.object, c.lib, kCmdRefreshValues)))
            continue;
        const HRESULT written = vyxcache_serverWriteLibPropCvlList(list.object, cacheLibraryName(c.lib),
                                                                   policyOf(*c.item), 0);
        if (FAILED(written)) {
            plat::tracef(trace(), plat::kTraceError, "Error updating item with error code %d", static_cast<int>(written));
            vyxservc_PostRscStatusMsg(kMsgWriteError, {}, 2, kLogged, static_cast<unsigned>(written),
                                      list.object->hdr.achName);
        }
    }
    vyxdmobj_NameListFree(&names);
    return S_OK;
}

HRESULT vyxFoldersUpdate(const UpdateContext& c, const UpdateEntry& e)
{
    vyxservc_PostRscStatusMsg(e.startMessage, {}, 1, kDetail);
    FolderId root{};
    vyxutil_utlSafeStrcpy(root.achLocalId, sizeof root.achLocalId, kRootKey);
    root.lLibType = libraryTypeOf(c.lib);
    HRESULT hr = S_OK;
    // A rebuild walks the whole tree. Otherwise a single search for folders changed since the last
    // build decides whether there is work, which spares the key and access searches for each
    // folder when nothing has changed.
    if (c.item->lValue28 == kRebuildNow) {
        hr = vyxFolderChildren(root, {}, -1, kRootKey, c.lib, policyOf(*c.item));
    } else {
        utlVyxList changed{};
        hr = folderSearch(&changed, c.lib, {}, kFolderModeChangedSince, c.item->lValue32);
        if (FAILED(hr)) {
            plat::traceError(trace(), "QanCaPrc", __LINE__, "Failed to get search list");
        } else if (changed.dwNumInList > 0) {
            // A changed folder's own list and that of the root are rebuilt.
            hr = vyxFolderChildren(root, {}, 1, kRootKey, c.lib, policyOf(*c.item));
        }
        vyxutil_utlVyxListFree(&changed, nullptr, sizeof(CacheFolder));
    }
    if (FAILED(hr)) {
        plat::traceError(trace(), "QanCaPrc", __LINE__, "Error updating list");
        vyxservc_PostRscStatusMsg(kMsgFailed, {}, 2, kLogged, static_cast<unsigned>(hr));
    }
    return hr;
}

HRESULT nativeFoldersUpdate(const UpdateContext& c, const UpdateEntry& e)
{
    vyxservc_PostRscStatusMsg(e.startMessage, {}, 1, kDetail);
    FolderId root{};
    // The flag and the repository id mark this as the root of the repository's own tree. The
    // product tree's root in vyxFoldersUpdate carries the same text as its local id and has no
    // such flag.
    root.dwFlags = kFolderIdRepository;
    root.lLibType = libraryTypeOf(c.lib);
    root.dwKind = 0;
    vyxutil_utlSafeStrcpy(root.achRepositoryId, sizeof root.achRepositoryId, kRootKey);
    const HRESULT hr = nativeFolderProcess(root, c.lib, policyOf(*c.item));
    if (FAILED(hr)) {
        plat::traceError(trace(), "QanCaPrc", __LINE__, "Error updating the list");
        vyxservc_PostRscStatusMsg(kMsgFailed, {}, 2, kLogged, static_cast<unsigned>(hr));
    }
    return hr;
}

// Writes the link lists below the object at the end of the path, one list per kind of child, and
// then descends into the children. One path object is shared by the whole recursion: whoever
// pushes a node must pop it before returning, or the lists that follow would be filed in the wrong
// place.
HRESULT cfgLinksUpdate(ClientLib* lib, CfgLink* path, const ClientCheck* policy)
{
    if (path->lNodeCount < 1 || path->lNodeCount > kMaxLinkNodes)
        return S_OK;
    utlVyxList links{};
    const HRESULT hr = linkSearch(&links, lib, *path, false, kLinkBatch);
    if (FAILED(hr)) {
        plat::tracef(trace(), plat::kTraceError, "Search failed with error code %d", static_cast<int>(hr));
        return hr;
    }
    // This is the path itself and not a copy, so it shows the nodes present at the time of a call.
    // It names the right source in the loops below because cfgLinkUsersGroupsUpdate restores the
    // path.
    const DmObj* source = reinterpret_cast<const DmObj*>(path);
    const char* library = cacheLibraryName(lib);
    if (links.dwNumInList > 0) {
        // The links come mixed, but the cache holds one list per kind. Links to 4 "A", 8 "R" and 4
        // "B" give the kinds 4 and 8, and so one list with A and B and another with R.
        std::vector<LONG> kinds;
        for (DWORD i = 0; i < links.dwNumInList; ++i)
            if (std::find(kinds.begin(), kinds.end(), entriesOf(links)[i].hdr.objType) == kinds.end())
                kinds.push_back(entriesOf(links)[i].hdr.objType);
        utlVyxList kindList{};
        for (LONG k : kinds) {
            PartialObject entry{};
            entry.hdr.objType = k;
            vyxdmobj_PartialObjectListAddObject(&kindList, &entry);
        }
        utlVyxList removed{};
        // Removes the lists of kinds that no longer occur at all below this object. The writes
        // that follow deal just with kinds still present and would leave such a list behind.
        vyxcache_serverCleanupLinkLists(&removed, &kindList, library, source);
        vyxdmobj_PartialObjectListFree(&removed);
        vyxdmobj_PartialObjectListFree(&kindList);
        for (LONG k : kinds) {
            utlVyxList ofKind{};
            for (DWORD i = 0; i < links.dwNumInList; ++i)
                if (entriesOf(links)[i].hdr.objType == k)
                    vyxdmobj_PartialObjectListAddObject(&ofKind, &entriesOf(links)[i]);
            utlVyxList gone{};
            vyxcache_serverWriteCfgLinksList(&gone, &ofKind, library, source, k, nullptr, policy, 0);
            // Roles and actions lead on to users and groups, so these two kinds also get the
            // reverse lists that say through which of them a user is reached.
            if (k == kRoles || k == kActions)
                cfgLinkUsersGroupsUpdate(lib, path, ofKind, k, policy);
            else
                postRemoved(gone, kMsgLinkListRemoved, 3);
            vyxdmobj_PartialObjectListFree(&gone);
            vyxdmobj_PartialObjectListFree(&ofKind);
        }
    } else {
        // With no links left there is no kind to write a list for. The empty list is written with
        // kind 0, and what disappears from the cache by that is reported.
        utlVyxList gone{};
        vyxcache_serverWriteCfgLinksList(&gone, &links, library, source, 0, nullptr, policy, 0);
        postRemoved(gone, kMsgLinkListRemoved, 3);
        vyxdmobj_PartialObjectListFree(&gone);
    }
    for (DWORD i = 0; i < links.dwNumInList; ++i) {
        const DmObjHeader& child = entriesOf(links)[i].hdr;
        // Roles are not descended into, as their users and groups were handled through the reverse
        // lists above. Actions are followed further, because other objects may be linked below
        // them.
        if (!child.achName[0] || child.objType == kRoles)
            continue;
        if (path->lNodeCount >= kMaxLinkNodes)
            break;
        if (contains(std::begin(kLeafKinds), std::end(kLeafKinds), child.objType))
            continue;
        pushNode(path, child.objType, child.achName, libraryTypeOf(lib));
        cfgLinksUpdate(lib, path, policy);
        // Popping the child makes the path name this object again before the next sibling is
        // pushed. The result of the descent is not looked at, so a failed search below one child
        // doesn't keep its siblings from being updated.
        --path->lNodeCount;
    }
    vyxdmobj_PartialObjectListFree(&links);
    return S_OK;
}

} // namespace casrv
