// server/repository/brixom/objp/cfgsearch.cpp — configuration searches over
// the custom objects: configuration objects by key and configuration links
// by their path.
//
// A configuration object is stored in chunks that share its type; a search
// answers for its first chunk only, so that each object is listed once.

#include "server/repository/brixom/objp/objpsearch.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"

#include <algorithm>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace objp {

namespace {

constexpr LONG kCfgKindObjects = 0;
constexpr LONG kCfgKindLinks = 1;
constexpr LONG kSearchNothing = 10;
constexpr LONG kLinkKind = 3;
constexpr std::size_t kLinkKeyPartLimit = 77;
// The link-mode words the configuration servers set: 2 at the first, links
// that end in the criterion; 1 at the second, links that start with the path.
constexpr std::size_t kLinkEndWord = 4484;
constexpr std::size_t kLinkStartWord = 4488;
constexpr LONG kKeyModeStartsWith = 0;
constexpr LONG kKeyModeEndsIn = 2;

template <std::size_t N>
std::string csText(const char (&field)[N])
{
    return std::string(field, ::strnlen(field, N));
}

// "like" for a key with a wildcard that is not doubled, else "=".
const char* csKeyOperator(const std::string& key)
{
    for (std::size_t i = 0; i < key.size(); ++i)
        if (key[i] == '%' || key[i] == '_') {
            if (i + 1 < key.size() && key[i + 1] == key[i]) {
                ++i;
                continue;
            }
            return "like";
        }
    return "=";
}

// The stored key is the first chunk's: its number is "00".
bool csFirstChunk(const std::string& storedKey)
{
    const std::size_t mark = storedKey.find(kKeyNumber);
    return mark == std::string::npos || storedKey.compare(mark + 1, 2, "00") == 0;
}

void csResetCounts(SearchHead* head)
{
    head->lFound = 0;
    head->lReturned = 0;
    head->lMoreResults = 0;
}

HRESULT csRun(plat::Variant* rows, DmObj* search, const SearchQuery& query, ObjpContext* context,
              const char* trace)
{
    SearchPaging paging;
    pagingFromRecord(&paging, search);
    const HRESULT hr = vyxsearchp_AdoQueryExec(rows, &paging, query, context, trace);
    pagingToRecord(search, paging);
    return hr;
}

HRESULT csObjects(DmObj* search, utlVyxList* results, ObjpContext* context)
{
    Operation op(context, "vyxsearchp_CfgSearchExecFolders");
    SearchHead* head = objhf::searchHead(search);
    csResetCounts(head);
    const auto* p = objhf::searchParameters<objhf::CfgObjectSearchParams>(search);
    SearchQuery query;
    vyxobjp_CfgSearchBaseQuery(&query, search);
    std::string key = csText(head->achKeyPattern);
    if (key.empty()) {
        char pattern[kDataObjNameSize] = {};
        vyxdataobj_DataObjBuildKeyFromDmObj(pattern, nullptr, 0, head->lObjType, kDataObjKeyLetter,
                                            vyxDataObjKeyPattern);
        key = pattern;
    }
    addCriterion(&query, "brxCustObjKey", csKeyOperator(key), key);
    for (const char* field : {"brxCustObjLongString1", "brxCustObjString3", "brxCustObjString8"})
        query.fields.push_back(field);
    if (p->lSortByName)
        query.sort.emplace_back("brxCustObjLongString1", false);
    plat::Variant rows;
    HRESULT hr = csRun(&rows, search, query, context, "vyxsearchp_CfgSearchExecFolders");
    const LONG count = searchRowCount(rows);
    if (FAILED(hr) || count <= 0)
        return op.finish(hr);
    const bool full = head->lResultKind == 1;
    const DWORD entrySize = full ? kDmObjLargestSize : sizeof(PartialObject);
    hr = full ? vyxdmobj_ObjectListCreate(results, static_cast<DWORD>(count))
              : vyxdmobj_PartialObjectListCreate(results, static_cast<DWORD>(count));
    if (FAILED(hr))
        return op.finish(hr);
    const std::string wanted = csText(p->achName2);
    DWORD kept = 0;
    for (LONG r = 0; r < count; ++r) {
        if (!csFirstChunk(searchRowText(rows, 0, r)))
            continue;
        const std::string stored = searchRowText(rows, 1, r);
        const std::size_t separator = stored.find(kNameJoin);
        const std::string owner = separator == std::string::npos ? std::string() : stored.substr(separator + 1);
        const bool keep = p->lIncludeAll == 1 || (owner.empty() && p->lIncludeUnnamed == 1) ||
                          (p->lIncludeMatching == 1 && !owner.empty() && strcasecmp(owner.c_str(), wanted.c_str()) == 0);
        if (!keep)
            continue;
        DmObjHeader header{};
        header.objType = head->lObjType;
        header.libType = vyxLibTypeBrixomDS;
        vyxutil_utlSafeStrcpy(header.achName, sizeof header.achName, stored.substr(0, separator).c_str());
        vyxutil_utlSafeStrcpy(header.achName2, sizeof header.achName2, owner.c_str());
        header.dwFlags = static_cast<DWORD>(std::strtoul(searchRowText(rows, 2, r).c_str(), nullptr, 10));
        header.lStoreTime = std::atol(searchRowText(rows, 3, r).c_str());
        BYTE* slot = static_cast<BYTE*>(results->pArray.get()) + std::size_t{kept} * entrySize;
        if (full)
            vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(slot), vyxLibTypeBrixomDS, head->lObjType, nullptr);
        std::memcpy(slot, &header, sizeof header);
        ++kept;
    }
    results->dwNumInList = kept;
    head->lReturned = static_cast<LONG>(kept);
    return op.finish(S_OK);
}

HRESULT csLinks(DmObj* search, utlVyxList* results, ObjpContext* context)
{
    Operation op(context, "vyxsearchp_CfgSearchExecCfgLink");
    SearchHead* head = objhf::searchHead(search);
    csResetCounts(head);
    const auto* p = objhf::searchParameters<objhf::CfgLinkSearchParams>(search);
    std::vector<BYTE> linkBytes(kDmObjLargestSize);
    DmObj* link = reinterpret_cast<DmObj*>(linkBytes.data());
    vyxdmobj_ObjectInitialize(link, vyxLibTypeBrixomDS, kLinkKind, nullptr);
    auto* path = reinterpret_cast<CfgLink*>(link);
    path->lNodeCount = std::clamp<LONG>(p->lNodeCount, 0, kCfgLinkMaxNodes);
    for (LONG i = 0; i < path->lNodeCount; ++i)
        std::memcpy(&path->aNodes[i], &p->aNodes[i], sizeof(DmObjHeader));
    const auto linkKey = [&](LONG mode) {
        char key[kDataObjNameSize] = {};
        vyxdataobj_DataObjBuildKeyFromDmObj(key, link, 0, kLinkKind, kDataObjKeyLetter, mode);
        return std::string(key);
    };
    // The servers ask by the link-mode words; a search without them keeps
    // its own key mode.
    LONG linkEnd = 0, linkStart = 0;
    std::memcpy(&linkEnd, reinterpret_cast<const BYTE*>(search) + kLinkEndWord, sizeof linkEnd);
    std::memcpy(&linkStart, reinterpret_cast<const BYTE*>(search) + kLinkStartWord, sizeof linkStart);
    const LONG mode = linkEnd == 2 ? kKeyModeEndsIn : linkStart == 1 ? kKeyModeStartsWith : p->lMode;
    SearchQuery query;
    vyxobjp_CfgSearchBaseQuery(&query, search);
    switch (mode) {
    case 1: addCriterion(&query, "brxCustObjString1", "=", linkKey(vyxDataObjKeyChild)); break;
    case 0: {
        const std::string key = linkKey(vyxDataObjKeyFullToo);
        if (key.size() > kLinkKeyPartLimit) {
            std::size_t start = 0;
            while (start <= key.size()) {
                const std::size_t end = key.find(kNameJoin, start);
                const std::string part = key.substr(start, end == std::string::npos ? std::string::npos : end - start);
                if (!part.empty())
                    addCriterion(&query, "brxCustObjKey", "like", "%" + part + "%");
                if (end == std::string::npos)
                    break;
                start = end + 1;
            }
        } else {
            addCriterion(&query, "brxCustObjKey", "like", key + kNameJoin + "*");
        }
        addCriterion(&query, "brxCustObjLongString1", "=", linkKey(vyxDataObjKeyParent));
        addCriterion(&query, "brxCustObjString1", "like", linkKey(vyxDataObjKeyPattern));
        break;
    }
    default: addCriterion(&query, "brxCustObjKey", "like", "*" + linkKey(vyxDataObjKeyChild) + "*"); break;
    }
    query.fields.push_back("brxCustObjLongString1");
    query.fields.push_back("brxCustObjString1");
    if (p->lSortFlag)
        query.sort.emplace_back("brxCustObjLongString1", false);
    plat::Variant rows;
    HRESULT hr = csRun(&rows, search, query, context, "vyxsearchp_CfgSearchExecCfgLink");
    const LONG count = searchRowCount(rows);
    if (SUCCEEDED(hr) && count > 0)
        hr = vyxdmobj_PartialObjectListCreate(results, static_cast<DWORD>(count));
    if (FAILED(hr) || count <= 0) {
        vyxdmobj_ObjectFree(link);
        return op.finish(hr);
    }
    auto* entries = static_cast<PartialObject*>(results->pArray.get());
    for (LONG r = 0; r < count; ++r) {
        const std::string parent = searchRowText(rows, 1, r);
        const std::string child = searchRowText(rows, 2, r);
        PartialObject& entry = entries[r];
        if (mode == 0) {
            // The linked object is the last node of the stored path.
            DataObjPtr data = newDataObj();
            std::vector<BYTE> parsed(kDmObjLargestSize);
            DmObj* parsedLink = reinterpret_cast<DmObj*>(parsed.data());
            bool ok = data && SUCCEEDED(vyxdataobj_DataObjFromDmObj(data.get(), link, vyxLibTypeBrixomDS));
            if (ok) {
                DataObjCfgLinkView* view = cfgLinkView(data.get());
                vyxutil_utlSafeStrcpy(view->achParent, sizeof view->achParent, parent.c_str());
                vyxutil_utlSafeStrcpy(view->achChild, sizeof view->achChild, child.c_str());
                ok = SUCCEEDED(vyxdataobj_DmObjFromDataObj(parsedLink, data.get(), vyxLibTypeBrixomDS));
            }
            const auto* form = reinterpret_cast<const CfgLink*>(parsedLink);
            if (ok && form->lNodeCount > 0 && form->lNodeCount <= kCfgLinkMaxNodes)
                std::memcpy(&entry.hdr, &form->aNodes[form->lNodeCount - 1], sizeof entry.hdr);
            vyxdmobj_ObjectFree(parsedLink);
        } else {
            entry.hdr.libType = vyxLibTypeBrixomDS;
            const std::string summary = mode == 1 ? parent : parent + kNameJoin + child;
            vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(entry.summary), sizeof entry.summary, summary.c_str());
        }
    }
    results->dwNumInList = static_cast<DWORD>(count);
    head->lReturned = count;
    vyxdmobj_ObjectFree(link);
    return op.finish(S_OK);
}

// ---- Request searches --------------------------------------------------------------------------

// The entries of the request lists (the summary of one request), and of the
// hold request list.
struct CsQueueEntry {
    char achKeyText[65];
    char achRequestId[11];
    char achUser[65];
    BYTE pad1[3];
    LONG lRequestTime;   // 144
    LONG lDueTime;
    LONG lStatus;
    LONG lState;         // the whole state word (work in progress) or 0
    DocId document;      // 160: only in the lists whose entries hold it
};
static_assert(offsetof(CsQueueEntry, lRequestTime) == 144);
static_assert(offsetof(CsQueueEntry, document) == 160);

struct CsHoldEntry {
    char achUser[65];
    char achGroup[65];
    BYTE pad1[2];
    LONG lHolderKind;    // 132: 4 the user, 5 the group
    char achHoldName[65];
    char achRequestId[11];
    LONG lRequestTime;   // 212
    LONG lDueTime;
    LONG lStatus;
    DocId document;      // 224
};
static_assert(offsetof(CsHoldEntry, lHolderKind) == 132);
static_assert(offsetof(CsHoldEntry, document) == 224);

enum class CsFamily { Standard, Wip, Alarm, Approval, Process, Hold };

struct CsRequestSearch {
    LONG type;
    const char* trace;
    CsFamily family;
    HRESULT (*create)(utlVyxList*, DWORD);
    HRESULT (*add)(utlVyxList*, const void*);
    DWORD entrySize;
};

constexpr CsRequestSearch kCsRequestSearches[] = {
    {2, "vyxsearchp_CfgSearchExecPrintRequest", CsFamily::Standard, vyxdmobj_PrintRequestObjectListCreate,
     vyxdmobj_PrintRequestObjectListAddObject, 980},
    {3, "vyxsearchp_CfgSearchExecRendRequest", CsFamily::Standard, vyxdmobj_RendRequestObjectListCreate,
     vyxdmobj_RendRequestObjectListAddObject, 912},
    {4, "vyxsearchp_CfgSearchExecAlarmRequest", CsFamily::Alarm, vyxdmobj_AlarmRequestObjectListCreate,
     vyxdmobj_AlarmRequestObjectListAddObject, 288},
    {5, "vyxsearchp_CfgSearchExecApprovalRequest", CsFamily::Approval, vyxdmobj_ApprovalRequestObjectListCreate,
     vyxdmobj_ApprovalRequestObjectListAddObject, 480},
    {6, "vyxsearchp_CfgSearchExecProcessRequest", CsFamily::Process, vyxdmobj_ProcessRequestObjectListCreate,
     vyxdmobj_ProcessRequestObjectListAddObject, 484},
    {7, "vyxsearchp_CfgSearchExecHoldRequest", CsFamily::Hold, vyxdmobj_HoldRequestObjectListCreate,
     vyxdmobj_HoldRequestObjectListAddObject, 920},
    {8, "vyxsearchp_CfgSearchExecPublishRequest", CsFamily::Standard, vyxdmobj_PublishRequestObjectListCreate,
     vyxdmobj_PublishRequestObjectListAddObject, 912},
    {10, "vyxsearchp_CfgSearchExecWipRequest", CsFamily::Wip, vyxdmobj_WipRequestObjectListCreate,
     vyxdmobj_WipRequestObjectListAddObject, 912},
    {11, "vyxsearchp_CfgSearchExecNotifyRequest", CsFamily::Standard, vyxdmobj_NotificationRequestObjectListCreate,
     vyxdmobj_NotificationRequestObjectListAddObject, 912},
    {13, "vyxsearchp_CfgSearchExecTxtFltRequest", CsFamily::Standard, vyxdmobj_TxtFltRequestObjectListCreate,
     vyxdmobj_TxtFltRequestObjectListAddObject, 912},
};

const CsRequestSearch* csRequestSearch(LONG type)
{
    for (const CsRequestSearch& r : kCsRequestSearches)
        if (r.type == type)
            return &r;
    return nullptr;
}

std::string csDecimal(long value) { return std::to_string(value); }
LONG csNow() { return static_cast<LONG>(std::time(nullptr)); }

// The fields after the key, by family; the positions below follow them.
std::vector<std::string> csRequestFields(CsFamily family)
{
    switch (family) {
    case CsFamily::Standard:
        return {"brxCustObjString1", "brxCustObjString2", "brxCustObjString3", "brxCustObjString4",
                "brxCustObjLongString2", "brxCustObjLongString1", "brxAddedByUser", "brxDateAdded"};
    case CsFamily::Wip:
        return {"brxCustObjString1", "brxCustObjString2", "brxCustObjString3", "brxCustObjString4",
                "brxCustObjInteger2", "brxCustObjLongString2", "brxCustObjLongString1", "brxAddedByUser",
                "brxDateAdded"};
    case CsFamily::Alarm:
        return {"brxCustObjString1", "brxCustObjString3", "brxCustObjString4", "brxCustObjString5",
                "brxCustObjLongString2", "brxCustObjInteger1", "brxCustObjInteger2", "brxCustObjString6",
                "brxAddedByUser", "brxDateAdded"};
    case CsFamily::Approval:
    case CsFamily::Process: {
        std::vector<std::string> f = {"brxCustObjString1", "brxCustObjInteger2", "brxCustObjInteger3",
                                      "brxCustObjInteger4", "brxCustObjInteger6", "brxCustObjString3",
                                      "brxCustObjString4", "brxCustObjString5", "brxCustObjString6",
                                      "brxCustObjString7"};
        if (family == CsFamily::Process) {
            f.push_back("brxCustObjString8");
            f.push_back("brxCustObjString9");
        }
        f.push_back("brxAddedByUser");
        f.push_back("brxDateAdded");
        return f;
    }
    case CsFamily::Hold:
        return {"brxCustObjString3", "brxCustObjString4", "brxCustObjLongString1", "brxCustObjString6",
                "brxCustObjLongString2", "brxAddedByUser", "brxDateAdded"};
    }
    return {};
}

// The mode's criteria of a request search; none for a mode the family does not list.
void csRequestCriteria(SearchQuery* query, CsFamily family, DmObj* search)
{
    const auto add = [&](const char* name, const char* op, const std::string& value) {
        addCriterion(query, name, op, value);
    };
    switch (family) {
    case CsFamily::Standard:
    case CsFamily::Wip: {
        const auto* p = objhf::searchParameters<objhf::RequestSearchParams>(search);
        switch (p->lState) {
        case 0: add("brxCustObjString1", ">=", "4"); add("brxCustObjString2", "<>", "1"); break;
        case 1: add("brxCustObjString1", "=", csDecimal(p->lStatus)); break;
        case 2: add("brxCustObjLongString2", "=", csText(p->achKeyText)); break;
        case 3: add("brxCustObjString1", ">=", "-100"); break;
        case 4: add("brxCustObjString1", ">=", "4"); add("brxCustObjString2", "=", "1"); break;
        default: break;
        }
        return;
    }
    case CsFamily::Alarm: {
        const auto* a = objhf::searchParameters<objhf::AlarmSearchParams>(search);
        const auto texts = [&] {
            add("brxCustObjInteger1", "=", csDecimal(a->lText5));
            add("brxCustObjInteger2", "=", csDecimal(a->lText6));
            add("brxCustObjString6", "=", csText(a->achText7));
        };
        switch (a->lState) {
        case 0:
        case 4: add("brxCustObjString1", ">=", "4"); break;
        case 1: add("brxCustObjString1", "=", csDecimal(a->lStatus)); break;
        case 2: add("brxCustObjLongString2", "=", csText(a->achKeyText)); break;
        case 3: add("brxCustObjString5", "=", csDecimal(a->lNumber5)); break;
        case 6: texts(); break;
        case 7: add("brxCustObjLongString2", "=", csText(a->achKeyText)); texts(); break;
        default: break;
        }
        return;
    }
    case CsFamily::Approval:
    case CsFamily::Process: {
        const auto* a = objhf::searchParameters<objhf::ApprovalSearchParams>(search);
        const bool process = family == CsFamily::Process;
        switch (a->lState) {
        case 0:
            add("brxCustObjString1", ">=", "4");
            add("brxCustObjString5", process ? "=" : "<>", process ? "1" : "0");
            break;
        case 1: add("brxCustObjString1", "=", csDecimal(a->lStatus)); break;
        case 2: add("brxCustObjString6", "=", csDecimal(a->lText1)); add("brxCustObjString7", "=", csText(a->achText2)); break;
        case 3: add("brxCustObjString5", "=", csDecimal(a->lNumber5)); break;
        case 4: add("brxCustObjString1", ">=", "-100"); break;
        case 5:
            if (process) {
                add("brxCustObjString8", "=", csDecimal(a->lText1));
                add("brxCustObjString9", "=", csText(a->achText2));
            }
            break;
        case 6: {
            const std::string third = csText(a->achPatternSuffix);
            std::string pattern = csDecimal(a->lPatternNumber) + kFieldEnd + csText(a->achPatternText) + kFieldEnd;
            pattern += third.empty() ? std::string("%") : third;
            add("brxCustObjLongString5", "like", pattern);
            break;
        }
        case 7: add("brxCustObjString6", "=", csDecimal(a->lText1)); break;
        case 8: add("brxCustObjString6", "=", csDecimal(a->lText1)); add("brxCustObjString5", "=", csDecimal(a->lNumber5)); break;
        case 9: add("brxCustObjString6", "=", csDecimal(a->lText1)); add("brxCustObjString1", "=", csDecimal(a->lStatus)); break;
        default: break;
        }
        return;
    }
    case CsFamily::Hold: {
        const auto* h = objhf::searchParameters<objhf::HoldSearchParams>(search);
        switch (h->lState) {
        case 0:
        case 3: add("brxCustObjString4", ">=", "0"); break;
        case 2: add("brxCustObjLongString2", "=", csText(h->achKeyText)); break;
        case 4: {
            char id[kDataObjNameSize] = {};
            vyxdmobj_DocIdGetPart(id, sizeof id, &h->document, 1);
            add("brxCustObjLongString1", "like", std::string("%") + id + "%");
            break;
        }
        case 7: {
            char owner[kDataObjNameSize + 16] = {};
            char name[sizeof h->achOwnerName] = {};
            vyxutil_utlSafeStrcpy(name, sizeof name, h->achOwnerName);
            vyxdmobj_OwnerToString(h->lOwnerType, name, owner, sizeof owner, kFieldEnd);
            add("brxCustObjString6", "=", owner);
            break;
        }
        default: break;
        }
        return;
    }
    }
}

void csRequestSorts(SearchQuery* query, CsFamily family, DmObj* search)
{
    LONG byKey = 0, byCreation = 0, byStatus = 0;
    const char* keyField = "brxCustObjLongString2";
    switch (family) {
    case CsFamily::Standard:
    case CsFamily::Wip: {
        const auto* p = objhf::searchParameters<objhf::RequestSearchParams>(search);
        byKey = p->lSortByKey, byCreation = p->lSortByCreation, byStatus = p->lSortByStatus;
        break;
    }
    case CsFamily::Alarm: {
        const auto* p = objhf::searchParameters<objhf::AlarmSearchParams>(search);
        byKey = p->lSortByKey, byCreation = p->lSortByCreation, byStatus = p->lSortByStatus;
        break;
    }
    case CsFamily::Approval:
    case CsFamily::Process: {
        const auto* p = objhf::searchParameters<objhf::ApprovalSearchParams>(search);
        byKey = p->lSortByKey, byCreation = p->lSortByCreation, byStatus = p->lSortByStatus;
        keyField = "brxCustObjString7";
        break;
    }
    case CsFamily::Hold: byCreation = objhf::searchParameters<objhf::HoldSearchParams>(search)->lSortByCreation; break;
    }
    if (byKey)
        query->sort.emplace_back(keyField, true);
    if (byStatus)
        query->sort.emplace_back("brxCustObjString1", true);
    if (byCreation)
        query->sort.emplace_back("brxDateAdded", false);
}

// The request id: the stored key's text after its last 0x05.
std::string csRequestId(const std::string& key)
{
    const std::size_t mark = key.rfind(kNameJoin);
    return mark == std::string::npos ? key : key.substr(mark + 1);
}

LONG csTime(const std::string& text)
{
    const LONG value = std::atol(text.c_str());
    return value <= 0 ? csNow() : value;
}

void csDocument(DocId* id, const std::string& text)
{
    vyxdataobj_readDmDocIdFromString(id, text.c_str());
    id->lLibType = vyxLibTypeBrixomDS;
}

// One row into its list entry.
void csRequestEntry(BYTE* slot, const CsRequestSearch& r, const plat::Variant& rows, LONG row)
{
    const auto column = [&](LONG c) { return searchRowText(rows, c, row); };
    const std::string id = csRequestId(column(0));
    if (r.family == CsFamily::Hold) {
        CsHoldEntry e{};
        LONG kind = 0;
        char name[sizeof e.achUser] = {};
        if (SUCCEEDED(vyxdmobj_OwnerFromString(&kind, name, sizeof name, column(4).c_str()))) {
            e.lHolderKind = kind;
            vyxutil_utlSafeStrcpy(kind == 4 ? e.achUser : e.achGroup, sizeof e.achUser, name);
        }
        vyxutil_utlSafeStrcpy(e.achHoldName, sizeof e.achHoldName, column(5).c_str());
        vyxutil_utlSafeStrcpy(e.achRequestId, sizeof e.achRequestId, id.c_str());
        e.lDueTime = std::atol(column(1).c_str());
        e.lRequestTime = csTime(column(2));
        csDocument(&e.document, column(3));
        std::memcpy(slot, &e, sizeof e);
        return;
    }
    CsQueueEntry e{};
    vyxutil_utlSafeStrcpy(e.achRequestId, sizeof e.achRequestId, id.c_str());
    std::string keyText, user;
    switch (r.family) {
    case CsFamily::Standard:
    case CsFamily::Wip: {
        const bool wip = r.family == CsFamily::Wip;
        e.lStatus = std::atol(column(1).c_str());
        e.lDueTime = std::atol(column(3).c_str());
        e.lRequestTime = csTime(column(4));
        if (wip)
            e.lState = std::atol(column(5).c_str());
        keyText = column(wip ? 6 : 5);
        csDocument(&e.document, column(wip ? 7 : 6));
        user = column(wip ? 8 : 7);
        break;
    }
    case CsFamily::Alarm:
        e.lStatus = std::atol(column(1).c_str());
        e.lDueTime = std::atol(column(2).c_str());
        e.lRequestTime = csTime(column(3));
        keyText = column(5);
        user = column(9);
        break;
    case CsFamily::Approval:
    case CsFamily::Process:
        e.lStatus = std::atol(column(1).c_str());
        e.lDueTime = std::atol(column(6).c_str());
        e.lRequestTime = csTime(column(7));
        keyText = column(10);
        user = column(r.family == CsFamily::Process ? 13 : 11);
        break;
    case CsFamily::Hold: break;
    }
    vyxutil_utlSafeStrcpy(e.achKeyText, sizeof e.achKeyText, keyText.c_str());
    vyxutil_utlSafeStrcpy(e.achUser, sizeof e.achUser, user.c_str());
    std::memcpy(slot, &e, std::min<std::size_t>(sizeof e, r.entrySize));
}

HRESULT csRequests(const CsRequestSearch& r, DmObj* search, utlVyxList* results, ObjpContext* context)
{
    Operation op(context, r.trace);
    SearchHead* head = objhf::searchHead(search);
    csResetCounts(head);
    SearchQuery query;
    vyxobjp_CfgSearchBaseQuery(&query, search);
    const auto* common = objhf::searchParameters<objhf::RequestSearchParams>(search);
    const bool standard = r.family == CsFamily::Standard || r.family == CsFamily::Wip;
    if (standard && common->lDueTimeOn == 1)
        addCriterion(&query, "brxCustObjString3", "<=", csDecimal(common->lDueTime ? common->lDueTime : csNow()));
    csRequestCriteria(&query, r.family, search);
    for (std::string& field : csRequestFields(r.family))
        query.fields.push_back(std::move(field));
    csRequestSorts(&query, r.family, search);
    plat::Variant rows;
    HRESULT hr = csRun(&rows, search, query, context, r.trace);
    const LONG count = searchRowCount(rows);
    if (FAILED(hr) || count <= 0)
        return op.finish(hr);
    // In mode 4 a standard request is listed once by its key text.
    const bool once = standard && common->lState == 4;
    if (!once) {
        hr = r.create(results, static_cast<DWORD>(count));
        if (FAILED(hr))
            return op.finish(hr);
    }
    std::vector<BYTE> entry(r.entrySize);
    DWORD kept = 0;
    for (LONG row = 0; row < count; ++row) {
        std::fill(entry.begin(), entry.end(), BYTE{0});
        csRequestEntry(entry.data(), r, rows, row);
        if (!once) {
            std::memcpy(static_cast<BYTE*>(results->pArray.get()) + std::size_t{kept} * r.entrySize, entry.data(),
                        r.entrySize);
            ++kept;
            continue;
        }
        const char* key = reinterpret_cast<const CsQueueEntry*>(entry.data())->achKeyText;
        bool present = false;
        for (DWORD i = 0; i < kept && !present; ++i) {
            const auto* other = static_cast<const BYTE*>(results->pArray.get()) + std::size_t{i} * r.entrySize;
            present = strcasecmp(reinterpret_cast<const CsQueueEntry*>(other)->achKeyText, key) == 0;
        }
        if (!present && SUCCEEDED(r.add(results, entry.data())))
            ++kept;
    }
    results->dwNumInList = kept;
    head->lReturned = static_cast<LONG>(kept);
    return op.finish(S_OK);
}

// ---- Publish configurations and lifecycles ----------------------------------------------------

HRESULT csPublishCfg(DmObj* search, utlVyxList* results, ObjpContext* context)
{
    constexpr const char* kTrace = "vyxsearchp_CfgSearchExecPublishCfg";
    constexpr DWORD kEntrySize = 80;   // the object header up to its short id
    Operation op(context, kTrace);
    SearchHead* head = objhf::searchHead(search);
    csResetCounts(head);
    auto* p = objhf::searchParameters<objhf::PublishCfgSearchParams>(search);
    const auto nibble = [&](unsigned shift) { return csDecimal(static_cast<long>((p->dwPacked >> shift) & 0xF)); };
    SearchQuery query;
    vyxobjp_CfgSearchBaseQuery(&query, search);
    // Each selection bit is taken off the command once its criterion is made.
    if (p->dwMask & 0x4)
        addCriterion(&query, "brxCustObjString1", "=", nibble(8));
    else
        addCriterion(&query, "brxCustObjString1", ">=", "4");
    p->dwMask &= ~0x4u;
    if (p->dwMask & 0x10)
        addCriterion(&query, "brxCustObjString4", "<=", csDecimal(p->lTime ? p->lTime : csNow()));
    p->dwMask &= ~0x10u;
    if (p->dwMask & 0x2)
        addCriterion(&query, "brxCustObjString6", "=", nibble(4));
    p->dwMask &= ~0x2u;
    if (p->dwMask & 0x1)
        addCriterion(&query, "brxCustObjString5", "=", nibble(0));
    p->dwMask &= ~0x1u;
    if (p->dwMask & 0x8)
        addCriterion(&query, "brxCustObjString7", "=", nibble(12));
    p->dwMask &= ~0x8u;
    for (const char* field : {"brxCustObjLongString1", "brxCustObjString1", "brxCustObjString2", "brxCustObjString10",
                              "brxCustObjString4", "brxCustObjString5", "brxCustObjString6", "brxCustObjString7",
                              "brxAddedByUser", "brxDateAdded"})
        query.fields.push_back(field);
    if (p->lSortByName)
        query.sort.emplace_back("brxCustObjLongString1", true);
    if (p->lSortByStatus)
        query.sort.emplace_back("brxCustObjString1", true);
    if (p->lSortByCreation)
        query.sort.emplace_back("brxDateAdded", false);
    plat::Variant rows;
    HRESULT hr = csRun(&rows, search, query, context, kTrace);
    const LONG count = searchRowCount(rows);
    if (FAILED(hr) || count <= 0)
        return op.finish(hr);
    hr = vyxdmobj_PublishCfgObjectListCreate(results, static_cast<DWORD>(count));
    if (FAILED(hr))
        return op.finish(hr);
    for (LONG r = 0; r < count; ++r) {
        DmObjHeader header{};
        header.objType = vyxDmObjTypePublishCfg;
        header.libType = vyxLibTypeBrixomDS;
        const std::string stored = searchRowText(rows, 1, r);
        vyxutil_utlSafeStrcpy(header.achName, sizeof header.achName, stored.substr(0, stored.find(kNameJoin)).c_str());
        std::memcpy(static_cast<BYTE*>(results->pArray.get()) + std::size_t{static_cast<DWORD>(r)} * kEntrySize,
                    &header, kEntrySize);
    }
    results->dwNumInList = static_cast<DWORD>(count);
    head->lReturned = count;
    return op.finish(S_OK);
}

struct CsLifeCycleEntry {
    LONG lTime;
    DocId document;
};
static_assert(sizeof(CsLifeCycleEntry) == 644);

HRESULT csLifeCycles(DmObj* search, utlVyxList* results, ObjpContext* context)
{
    constexpr const char* kTrace = "vyxsearchp_CfgSearchExecLifeCycle";
    Operation op(context, kTrace);
    SearchHead* head = objhf::searchHead(search);
    csResetCounts(head);
    const auto* p = objhf::searchParameters<objhf::RequestSearchParams>(search);
    SearchQuery query;
    vyxobjp_CfgSearchBaseQuery(&query, search);
    if (p->lDueTimeOn == 1)
        addCriterion(&query, "brxCustObjString3", "<=", csDecimal(p->lDueTime ? p->lDueTime : csNow()));
    for (const char* field : {"brxCustObjString3", "brxCustObjLongString1", "brxDateAdded"})
        query.fields.push_back(field);
    query.sort.emplace_back("brxDateAdded", false);
    plat::Variant rows;
    HRESULT hr = csRun(&rows, search, query, context, kTrace);
    const LONG count = searchRowCount(rows);
    if (FAILED(hr) || count <= 0)
        return op.finish(hr);
    hr = vyxdmobj_LifeCycleObjectListCreate(results, static_cast<DWORD>(count));
    if (FAILED(hr))
        return op.finish(hr);
    auto* entries = static_cast<CsLifeCycleEntry*>(results->pArray.get());
    for (LONG r = 0; r < count; ++r) {
        entries[r] = CsLifeCycleEntry{};
        entries[r].lTime = csTime(searchRowText(rows, 1, r));
        csDocument(&entries[r].document, searchRowText(rows, 2, r));
    }
    results->dwNumInList = static_cast<DWORD>(count);
    head->lReturned = count;
    return op.finish(S_OK);
}

// ---- Folder links (search kind 8) -------------------------------------------------------------

HRESULT csFolderLinks(DmObj* search, utlVyxList* results, ObjpContext* context)
{
    Operation op(context, "vyxsearchp_CfgSearchExecFolderLinks");
    SearchHead* head = objhf::searchHead(search);
    csResetCounts(head);
    head->lObjType = vyxDmObjTypeFolderLink;
    std::memset(head->achObjTypeName, 0, sizeof head->achObjTypeName);
    const auto* p = objhf::searchParameters<objhf::FolderSearchParams>(search);
    std::vector<BYTE> linkBytes(kDmObjLargestSize);
    DmObj* link = reinterpret_cast<DmObj*>(linkBytes.data());
    vyxdmobj_ObjectInitialize(link, vyxLibTypeBrixomDS, vyxDmObjTypeFolderLink, nullptr);
    auto* path = reinterpret_cast<FolderLink*>(link);
    path->lNodeCount = std::clamp<LONG>(p->lPathLength, 0, kFolderLinkMaxNodes);
    for (LONG i = 0; i < path->lNodeCount; ++i)
        path->aNodes[i] = p->aPath[i];
    const auto linkKey = [&](LONG mode) {
        char key[kDataObjNameSize] = {};
        vyxdataobj_DataObjBuildKeyFromDmObj(key, link, 0, vyxDmObjTypeFolderLink, kDataObjKeyLetter, mode);
        return std::string(key);
    };
    SearchQuery query;
    vyxobjp_CfgSearchBaseQuery(&query, search);
    const LONG mode = head->lSearchMode & objhf::kFolderSearchModeMask;
    if (mode == 0)
        addCriterion(&query, "brxCustObjString1", "=", path->lNodeCount > 0 ? csText(path->aNodes[0].achLocalId) : "");
    else if (mode == 2)
        addCriterion(&query, "brxDateAdded", ">", csDecimal(p->lTime));
    else {
        addCriterion(&query, "brxCustObjKey", "like", linkKey(vyxDataObjKeyFullToo) + kNameJoin + "*");
        addCriterion(&query, "brxCustObjLongString1", "=", linkKey(vyxDataObjKeyPattern));
    }
    query.fields.push_back("brxCustObjLongString1");
    query.fields.push_back("brxCustObjString1");
    if (head->lSearchMode & (1 << 5))
        query.sort.emplace_back("brxCustObjString1", false);
    vyxdmobj_ObjectFree(link);
    plat::Variant rows;
    HRESULT hr = csRun(&rows, search, query, context, "vyxsearchp_CfgSearchExecFolderLinks");
    const LONG count = searchRowCount(rows);
    if (FAILED(hr) || count <= 0)
        return op.finish(hr);
    hr = vyxdmobj_FolderIdListCreate(results, static_cast<DWORD>(count));
    if (FAILED(hr))
        return op.finish(hr);
    auto* folders = static_cast<FolderId*>(results->pArray.get());
    for (LONG r = 0; r < count; ++r) {
        FolderId& f = folders[r];
        std::memset(&f, 0, sizeof f);
        f.lLibType = vyxLibTypeBrixomDS;
        vyxutil_utlSafeStrcpy(objhf::folderIdKey(&f), objhf::kFolderIdKeySize, searchRowText(rows, 1, r).c_str());
        vyxutil_utlSafeStrcpy(f.achLocalId, sizeof f.achLocalId, searchRowText(rows, 2, r).c_str());
    }
    results->dwNumInList = static_cast<DWORD>(count);
    head->lReturned = count;
    return op.finish(S_OK);
}

}  // namespace

}  // namespace objp

using namespace objp;

HRESULT vyxsearchp_CfgSearchExec(DmObj* search, utlVyxList* objects, ObjpContext* context)
{
    Operation op(context, "vyxsearchp_CfgSearchExec");
    if (!search || !objects || !context)
        return op.finish(E_INVALIDARG);
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        *objects = {};
        const SearchHead* head = objhf::searchHead(search);
        switch (head->lSearchKind) {
        case objhf::kSearchKindConfiguration:
            if (head->lSearchMode == kCfgKindObjects)
                return csObjects(search, objects, context);
            if (head->lSearchMode == kCfgKindLinks)
                return csLinks(search, objects, context);
            if (const CsRequestSearch* r = csRequestSearch(head->lSearchMode))
                return csRequests(*r, search, objects, context);
            if (head->lSearchMode == 9)
                return csPublishCfg(search, objects, context);
            if (head->lSearchMode == 12)
                return csLifeCycles(search, objects, context);
            return E_FAIL;
        case kSearchNothing: return S_OK;
        case objhf::kSearchKindFolders: return csFolderLinks(search, objects, context);
        default: return E_FAIL;
        }
    }));
}

HRESULT vyxobjp_CfgSearch(DmObj* search, utlVyxList* objects, ObjpContext* context)
{
    return vyxsearchp_CfgSearchExec(search, objects, context);
}
