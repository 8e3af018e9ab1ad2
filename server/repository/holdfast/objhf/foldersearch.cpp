// server/repository/holdfast/objhf/foldersearch.cpp — the folder tree's
// searches: the folders below a folder path (or one by its id, or those
// changed after a time), the access entries a folder grants, and the members
// of a folder or the folders that hold a document.
//
// A folder link is a VYXCfg item with its parent path in VYXText1 and its own
// folder in VYXText2; a folder grants an access entry by a VYXAccess link from
// its VYXFolder item; a folder's documents are its folder contents (link type
// YRFolder). The access and member searches write their queries themselves,
// every value quoted; the member search reads through a cursor in batches so
// that a large folder is never held whole.

#include "server/repository/holdfast/objhf/querybuild.h"
#include "server/repository/holdfast/objhf/search.h"

#include "core/objects/files/tracelogfile.h"
#include "core/objects/queries/query.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/util/safestring.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace objhf;

namespace {

constexpr LONG kFolderLinkKind = 57;
constexpr std::size_t kFolderBatchLimit = 500;

// Clears what every folder search returns before it starts.
void clearResults(DmObj* search, utlVyxList* results)
{
    *results = {};
    SearchHead* head = searchHead(search);
    head->lFound = 0;
    head->lReturned = 0;
    head->lMoreResults = 0;
}

// The VYXFolder item of an item key, as the start of a query.
std::string folderRoot(const std::string& itemKey)
{
    return "/" + std::string(kFolderType) + " [@VYXObjKey = " + hfQueryLiteral(itemKey) + "]";
}

// ---- The folders below a path ------------------------------------------------------------------

// The folder link of the search's path, with its keys in the modes asked for.
struct PathLink {
    FolderLink link{};
    PathLink(const FolderSearchParams* params)
    {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&link), vyxLibTypeHoldfastMgr, kFolderLinkKind, nullptr);
        link.lNodeCount = std::clamp<LONG>(params->lPathLength, 0, kFolderPathMaxNodes);
        std::memcpy(link.aNodes, params->aPath, sizeof(FolderId) * static_cast<std::size_t>(link.lNodeCount));
    }
    ~PathLink() { vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&link)); }
    PathLink(const PathLink&) = delete;
    PathLink& operator=(const PathLink&) = delete;
    std::string key(LONG mode)
    {
        char key[kDataObjNameSize] = {};
        vyxdataobj_DataObjBuildKeyFromDmObj(key, reinterpret_cast<DmObj*>(&link), 0, kFolderLinkKind,
                                            kDataObjKeyLetter, mode);
        return key;
    }
};

// The folder links of the search's type: by id and by time the other items
// of the item type would match too.
std::string allLinksPattern(DmObj* search)
{
    return std::string(searchHead(search)->achObjTypeName) + kKeyedTagEnd + "%";
}

HRESULT folderCriteria(VyxQuery* query, DmObj* search, const FolderSearchParams* params)
{
    const LONG mode = searchHead(search)->lSearchMode & kFolderSearchModeMask;
    if (mode == 0 || mode == 2) {
        HRESULT hr = vyxsearchhf_CriteriaListAddCriteria(&query->criteria, kHfFieldObjKey,
                                                         allLinksPattern(search).c_str(), "like", "and", nullptr, 0,
                                                         0);
        if (FAILED(hr))
            return hr;
    }
    if (mode == 0) {
        char shortId[sizeof(FolderId::achLocalId)] = {};
        vyxutil_utlSafeStrcpy(shortId, sizeof shortId, params->aPath[0].achLocalId);
        return vyxsearchhf_CriteriaListAddCriteria(&query->criteria, kHfFieldText2, shortId, "=", nullptr, nullptr, 0,
                                                   0);
    }
    if (mode == 2) {
        const std::string time = std::to_string(params->lTime);
        return vyxsearchhf_CriteriaListAddCriteria(&query->criteria, kHfFieldNumber8, time.c_str(), ">", nullptr,
                                                   nullptr, 0, 0);
    }
    PathLink path(params);
    char itemKey[kKeySize] = {};
    vyxobjhf_BuildItemKeyFromObjTypeAndKey(itemKey, sizeof itemKey, searchHead(search)->achObjTypeName,
                                           path.key(vyxDataObjKeyFullToo).c_str());
    char pattern[kKeySize + 2] = {};
    std::snprintf(pattern, sizeof pattern, "%s%c%%", itemKey, kKeyedTagEnd);
    HRESULT hr = vyxsearchhf_CriteriaListAddCriteria(&query->criteria, kHfFieldObjKey, pattern, "like", "and",
                                                     nullptr, 0, 0);
    if (FAILED(hr))
        return hr;
    return vyxsearchhf_CriteriaListAddCriteria(&query->criteria, kHfFieldText1,
                                               path.key(vyxDataObjKeyPattern).c_str(), "=", nullptr, nullptr, 0, 0);
}

HRESULT searchFolders(DmObj* search, utlVyxList* results, HfConnection* connection)
{
    clearResults(search, results);
    fillTypeName(searchHead(search));
    const auto* params = searchParameters<FolderSearchParams>(search);
    VyxQuery query{};
    std::vector<hf::ItemPtr> found;
    struct Cleanup {
        VyxQuery* query;
        ~Cleanup() { vyxdmobj_VyxQueryFree(query); }
    } cleanup{&query};
    HRESULT hr = folderCriteria(&query, search, params);
    if (FAILED(hr))
        return hr;
    vyxsearchhf_FieldListAddCfgField(&query.fields, kHfFieldText1);
    vyxsearchhf_FieldListAddCfgField(&query.fields, kHfFieldText2);
    if (params->lPathLength > 0)
        vyxsearchhf_SortListAddCfgField(&query.sortFields, kHfFieldText2, 0);
    hr = runSearchQuery(&found, search, &query, nullptr, "No items found", connection);
    if (FAILED(hr) || found.empty() ||
        !createSearchList(results, found.size(), vyxdmobj_FolderIdListCreate, "Error creating folder id list"))
        return hr;
    auto* entries = static_cast<FolderId*>(results->pArray.get());
    StoredCount count{results, searchHead(search)};
    for (const auto& item : found) {
        FolderId& entry = entries[count.n];
        entry.lLibType = vyxLibTypeHoldfastMgr;
        vyxobjhf_VyxObjGetPropStringValue(kHfFieldText1, folderIdKey(&entry), kFolderIdKeySize, item, connection);
        vyxobjhf_VyxObjGetPropStringValue(kHfFieldText2, entry.achLocalId, sizeof entry.achLocalId, item, connection);
        ++count.n;
    }
    return hr;
}

// ---- The access entries of a folder ------------------------------------------------------------

// The three key fields of an access item's VYXText1 ("NN" 0x05 name); false
// when either part is missing.
bool accessKeyFields(const std::string& text, LONG* first, std::string* name)
{
    const std::size_t separator = text.find(kKeyedTagEnd);
    if (text.empty() || separator == std::string::npos || separator == 0 || separator + 1 >= text.size())
        return false;
    *first = static_cast<LONG>(std::strtol(text.substr(0, separator).c_str(), nullptr, 10));
    *name = text.substr(separator + 1);
    return true;
}

HRESULT searchFolderAccess(DmObj* search, utlVyxList* results, HfConnection* connection)
{
    clearResults(search, results);
    const auto* params = searchParameters<FolderAccessSearchParams>(search);
    char folderName[sizeof params->achFolderName] = {};
    vyxutil_utlSafeStrcpy(folderName, sizeof folderName, params->achFolderName);
    const std::string query = folderRoot(folderItemKey(folderName)) +
                              " /OUTBOUNDLINK[@LINKTYPE = " + hfQueryLiteral(kAccessType) + "] /@TARGETITEMREF => " +
                              kAccessType;
    VyxQuery fields{};
    struct Cleanup {
        VyxQuery* query;
        ~Cleanup() { vyxdmobj_VyxQueryFree(query); }
    } cleanup{&fields};
    vyxsearchhf_FieldListAddCfgField(&fields.fields, kHfFieldText1);
    vyxsearchhf_FieldListAddCfgField(&fields.fields, kHfFieldNumber1);
    const std::string sorted = params->lSortFlag ? query + " SORTBY (@VYXText1 ASCENDING)" : query;
    std::vector<hf::ItemPtr> found;
    HRESULT hr = runSearchQuery(&found, search, &fields, sorted.c_str(), "No results found", connection);
    if (FAILED(hr) || found.empty() ||
        !createSearchList(results, found.size(), vyxdmobj_FolderAccessListCreate, "Error creating folder acces list"))
        return hr;
    auto* entries = static_cast<FolderAccessEntry*>(results->pArray.get());
    StoredCount count{results, searchHead(search)};
    for (const auto& item : found) {
        char text[kKeySize] = {};
        vyxobjhf_VyxObjGetPropStringValue(kHfFieldText1, text, sizeof text, item, connection);
        LONG first = 0;
        std::string name;
        if (!accessKeyFields(text, &first, &name))
            continue;
        FolderAccessEntry& entry = entries[count.n];
        entry.lFirst = first;
        entry.lLibType = vyxLibTypeHoldfastMgr;
        vyxutil_utlSafeStrcpy(entry.achName, sizeof entry.achName, name.c_str());
        LONG second = 0;
        vyxobjhf_VyxObjGetPropLongValue(kHfFieldNumber1, &second, item, connection);
        entry.lSecond = second;
        ++count.n;
    }
    return hr;
}

// ---- The members of a folder, the folders of a document -------------------------------------------

std::string memberQuery(LONG mode, const char* folderName, const char* itemId)
{
    if (mode == 0)
        return folderRoot(folderItemKey(folderName)) + " /OUTBOUNDLINK[@LINKTYPE = " +
               hfQueryLiteral(hf::kFolderLinkType) + "] /@TARGETITEMREF => * [@SEMANTICTYPE = " +
               std::to_string(hf::kSemanticDocument) + "]";
    if (mode == 1)
        return "/* [@ITEMID = " + hfQueryLiteral(itemId) + "] /INBOUNDLINK[@LINKTYPE = " +
               hfQueryLiteral(hf::kFolderLinkType) + "] /@SOURCEITEMREF => " + kFolderType;
    return {};
}

HRESULT searchFolderMembers(DmObj* search, utlVyxList* results, HfConnection* connection)
{
    static constexpr const char* kName = "vyxsearchhf_CfgSearchExecFolderMembers";
    clearResults(search, results);
    SearchHead* head = searchHead(search);
    const auto* params = searchParameters<FolderMemberSearchParams>(search);
    const LONG mode = head->lSearchMode & kFolderSearchModeMask;
    char folderName[sizeof params->achFolderName] = {};
    char itemId[sizeof params->achItemId] = {};
    vyxutil_utlSafeStrcpy(folderName, sizeof folderName, params->achFolderName);
    vyxutil_utlSafeStrcpy(itemId, sizeof itemId, params->achItemId);
    const std::string query = memberQuery(mode, folderName, itemId);

    const hf::QueryOptions options = {
        {"MAX_RESULTS", hf::Value::text(std::to_string(head->dwMaxResults))},
        {"PREFETCH_SIZE", hf::Value::longInt(static_cast<std::int32_t>(kFolderBatchLimit))},
        {"RETRIEVE_OPTION", hf::Value::longInt(kRetrieveLatest)},
        {"End", hf::Value::longInt(0)},
    };
    vyxdmobj_TraceLogPrintfMessageSession(2, &connection->session, "%s: %s\n", kName, query.c_str());
    plat::tracef(traceLog(), plat::kTraceDetail, "Query for folder members: %s", query.c_str());

    StoredCount count{results, head};
    DWORD& stored = count.n;
    auto cursor = datastoreOf(connection)->execute(query, hf::kQueryLanguage, options);
    // A maximum of 0 sets no limit: full batches until the cursor runs dry.
    const DWORD left = head->dwMaxResults - head->dwProcessed;
    const DWORD batch = head->dwMaxResults == 0 ? kFolderBatchLimit : std::min<DWORD>(left, kFolderBatchLimit);
    for (;;) {
        std::vector<hf::ItemPtr> items = cursor->fetchNext(batch);
        if (items.empty())
            break;
        const DWORD room = results->dwNumInList;
        if (stored + items.size() > room) {
            const DWORD grow = static_cast<DWORD>(stored + items.size() - room);
            HRESULT hr = vyxdmobj_FolderMemberListExtend(results, grow);
            if (FAILED(hr)) {
                cursor->close();
                return hr;
            }
        }
        auto* entries = static_cast<FolderMemberEntry*>(results->pArray.get());
        for (const auto& item : items) {
            FolderMemberEntry& entry = entries[stored];
            if (mode == 0) {
                vyxutil_utlSafeStrcpy(entry.achLocalFolderId, sizeof entry.achLocalFolderId, folderName);
                vyxutil_utlSafeStrcpy(entry.achItemId, sizeof entry.achItemId, item->pid().itemId.c_str());
            } else {
                vyxobjhf_VyxObjGetPropStringValue(kHfFieldObjName, entry.achLocalFolderId,
                                                  sizeof entry.achLocalFolderId, item, connection);
                vyxutil_utlSafeStrcpy(entry.achItemId, sizeof entry.achItemId, itemId);
            }
            ++stored;
        }
        if (items.size() < batch)
            break;
    }
    cursor->close();
    vyxdmobj_TraceLogPrintfMessageSession(2, &connection->session, "%s: %ld\n", kName, static_cast<long>(stored));
    return S_OK;
}

}  // namespace

HRESULT vyxsearchhf_CfgSearchExecFolders(DmObj* search, utlVyxList* results, HfConnection* connection)
{
    return runSearchMember("vyxsearchhf_CfgSearchExecFolder", search, results, connection,
                           [&] { return searchFolders(search, results, connection); });
}

HRESULT vyxsearchhf_CfgSearchExecFolderAccess(DmObj* search, utlVyxList* results, HfConnection* connection)
{
    return runSearchMember("vyxsearchhf_CfgSearchExecFolderAccess", search, results, connection,
                           [&] { return searchFolderAccess(search, results, connection); });
}

HRESULT vyxsearchhf_CfgSearchExecFolderMembers(DmObj* search, utlVyxList* results, HfConnection* connection)
{
    return runSearchMember("vyxsearchhf_CfgSearchExecFolderMembers", search, results, connection,
                           [&] { return searchFolderMembers(search, results, connection); });
}
