// server/repository/brixom/objp/cfgsearch.cpp — configuration searches over
// the custom objects: configuration objects by key and configuration links
// by their path.
//
// A configuration object is stored in chunks that share its type; a search
// answers for its first chunk only, so that each object is listed once.

#include "server/repository/brixom/objp/objpsearch.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"

#include <algorithm>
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
    SearchQuery query;
    vyxobjp_CfgSearchBaseQuery(&query, search);
    switch (p->lMode) {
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
        if (p->lMode == 0) {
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
            const std::string summary = p->lMode == 1 ? parent : parent + kNameJoin + child;
            vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(entry.summary), sizeof entry.summary, summary.c_str());
        }
    }
    results->dwNumInList = static_cast<DWORD>(count);
    head->lReturned = count;
    vyxdmobj_ObjectFree(link);
    return op.finish(S_OK);
}

}  // namespace

}  // namespace objp

using namespace objp;

HRESULT vyxobjp_CfgSearch(DmObj* search, utlVyxList* objects, ObjpContext* context)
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
            // Requests, publish settings and lifecycles are not searched here yet.
            if (head->lSearchMode > kCfgKindLinks && head->lSearchMode <= 13)
                return E_NOTIMPL;
            return E_FAIL;
        case kSearchNothing: return S_OK;
        case objhf::kSearchKindFolders: return E_NOTIMPL;
        default: return E_FAIL;
        }
    }));
}
