// TEMPORARY stand-ins for the query builder, document properties and
// document retrieval, so that the searches build and run until those
// modules are merged; this file goes when they are. Each is weak: the real
// definition wins wherever it is linked in.

#include "server/repository/holdfast/objhf/querypending.h"

#include "core/objects/queries/query.h"
#include "core/util/safestring.h"
#include "platform/asciitext.h"

#include <cstring>
#include <string>

using namespace objhf;

namespace {

std::string searchNameOf(const char* name)
{
    std::string n = name ? name : "";
    const std::string prefix = "SYSROOTATTRS.";
    if (n.compare(0, prefix.size(), prefix) == 0)
        n = n.substr(prefix.size());
    return n;
}

}  // namespace

[[gnu::weak]] HRESULT vyxsearchhf_CriteriaListAddCriteria(utlVyxList* criteria, LONG field, const char* value, const char* op,
                                            const char* conjunction, const char* second, LONG open, LONG close)
{
    const HfFieldInfo* row = nullptr;
    HRESULT hr = vyxobjhf_VyxObjGetFieldInfo(&row, field);
    if (FAILED(hr))
        return hr;
    VyxCriteria c{};
    vyxutil_utlSafeStrcpy(c.achPropertyName, sizeof c.achPropertyName, row->name);
    vyxutil_utlSafeStrcpy(c.achValue, sizeof c.achValue, value ? value : "");
    vyxutil_utlSafeStrcpy(c.achSearchOp, sizeof c.achSearchOp, op ? op : "");
    if (conjunction)
        vyxutil_utlSafeStrcpy(c.achLogical1, sizeof c.achLogical1, conjunction);
    if (second)
        vyxutil_utlSafeStrcpy(c.achLogical2, sizeof c.achLogical2, second);
    c.lOpenParens = open;
    c.lCloseParens = close;
    return vyxdmobj_VyxQueryCriteriaListAdd(criteria, &c);
}

[[gnu::weak]] HRESULT vyxsearchhf_FieldListAddCfgField(utlVyxList* fields, LONG field)
{
    const HfFieldInfo* row = nullptr;
    HRESULT hr = vyxobjhf_VyxObjGetFieldInfo(&row, field);
    return FAILED(hr) ? hr : vyxdmobj_VyxQueryFieldListAdd(fields, searchNameOf(row->name).c_str());
}

[[gnu::weak]] HRESULT vyxsearchhf_SortListAddCfgField(utlVyxList* sortFields, LONG field, LONG descending)
{
    const HfFieldInfo* row = nullptr;
    HRESULT hr = vyxobjhf_VyxObjGetFieldInfo(&row, field);
    return FAILED(hr) ? hr : vyxdmobj_VyxQuerySortFieldListAdd(sortFields, searchNameOf(row->name).c_str(), descending);
}

[[gnu::weak]] HRESULT vyxsearchhf_QueryExec(std::vector<hf::ItemPtr>* results, const char* query, DmObj* search, VyxQuery*,
                              HfConnection* connection)
{
    auto* head = reinterpret_cast<BYTE*>(search);
    DWORD maximum = 0;
    std::memcpy(&maximum, head + 1556, sizeof maximum);
    hf::QueryOptions options;
    if (maximum > 0)
        options.push_back({"MAX_RESULTS", hf::Value::text(std::to_string(maximum))});
    options.push_back({"RETRIEVE_OPTION", hf::Value::longInt(2)});
    options.push_back({"End", hf::Value::longInt(0)});
    *results = datastoreOf(connection)->evaluate(query, hf::kQueryLanguage, options);
    const LONG found = static_cast<LONG>(results->size());
    std::memcpy(head + 1564, &found, sizeof found);
    return S_OK;
}

[[gnu::weak]] HRESULT vyxsearchhf_CfgQueryExec(std::vector<hf::ItemPtr>* results, DmObj* search, VyxQuery* vyxQuery,
                                 HfConnection* connection)
{
    LONG objType = 0;
    std::memcpy(&objType, reinterpret_cast<BYTE*>(search) + 1280, sizeof objType);
    const char* itemType = nullptr;
    HRESULT hr = vyxobjhf_GetVyxItemType(&itemType, objType);
    if (FAILED(hr))
        return hr;
    std::string query = "/" + std::string(itemType) + " ";
    const auto* criteria = static_cast<const VyxCriteria*>(vyxQuery->criteria.pArray.get());
    if (vyxQuery->criteria.dwNumInList > 0) {
        query += "[";
        for (DWORD i = 0; i < vyxQuery->criteria.dwNumInList; ++i) {
            const VyxCriteria& c = criteria[i];
            const std::string name = c.achPropertyName;
            const bool number = name.compare(0, 9, "VYXNumber") == 0;
            std::string op = c.achSearchOp;
            std::string value = c.achValue;
            query += "(@" + name + " ";
            if (value.empty()) {
                query += op == "<>" ? "IS NOT NULL" : "IS NULL";
            } else {
                query += (op == "<>" ? std::string("!=") : op) + " ";
                query += number ? value : hfQueryLiteral(value);
            }
            query += ")";
            if (c.achLogical1[0])
                query += std::string(" ") + c.achLogical1 + " ";
        }
        query += "]";
    }
    if (vyxQuery->sortFields.dwNumInList > 0) {
        const auto& s = static_cast<const VyxQuerySortField*>(vyxQuery->sortFields.pArray.get())[0];
        query += std::string(" SORTBY (@") + s.achName + (s.lSortOrder ? " DESCENDING)" : " ASCENDING)");
    }
    return vyxsearchhf_QueryExec(results, query.c_str(), search, vyxQuery, connection);
}

[[gnu::weak]] int vyxsearchhf_TranslateWildcards(char* text, char* escape, std::size_t size)
{
    if (!text || !text[0] || !escape || size < 2)
        return 0;
    escape[0] = '\0';
    const std::string in = text;
    std::string out;
    int wildcard = 0;
    auto pickEscape = [&] {
        if (escape[0])
            return true;
        for (char c : std::string("^~`!@#$-|0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"))
            if (in.find(c) == std::string::npos) {
                escape[0] = c;
                escape[1] = '\0';
                return true;
            }
        return false;
    };
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        const bool pair = i + 1 < in.size() && in[i + 1] == c;
        if (c == '*' || c == '?') {
            if (pair) {
                out += c;
                ++i;
            } else {
                out += c == '*' ? '%' : '_';
                wildcard = 1;
            }
        } else if (c == '%' || c == '_') {
            if (pair) {
                if (!pickEscape())
                    break;
                out += escape[0];
                out += c;
                ++i;
            } else {
                out += c;
                wildcard = 1;
            }
        } else {
            out += c;
        }
    }
    std::memcpy(text, out.c_str(), out.size() + 1);
    return wildcard;
}

[[gnu::weak]] LONG vyxdocumenthf_GetPropertyType(const char* name, HfConnection* connection)
{
    const std::string n = searchNameOf(name);
    if (n == "CREATETS" || n == "LASTCHANGEDTS")
        return 9;
    const auto def = datastoreOf(connection)->definitions().attribute(n);
    return def ? def->type : 2;
}

[[gnu::weak]] void vyxdocumenthf_DocPropGetSearchName(char* searchName, std::size_t size, const char* name)
{
    vyxutil_utlSafeStrcpy(searchName, size, searchNameOf(name).c_str());
}

[[gnu::weak]] HRESULT vyxdocumenthf_DocumentGet(hf::ItemPtr* item, const char* itemId, const char* versionId, BOOL,
                                  VyxErrorBlock*, HfConnection* connection)
{
    try {
        *item = datastoreOf(connection)->itemFromPid(itemId, versionId ? versionId : "");
        (*item)->retrieve(hf::kRetrieveAttributes);
        return S_OK;
    } catch (const hf::Exception&) {
        item->reset();
        return E_FAIL;
    }
}

[[gnu::weak]] std::string hfPidToString(const hf::PersistentId& pid)
{
    return pid.itemId + " " + pid.versionId + " " + pid.itemType;
}

[[gnu::weak]] HRESULT vyxdocumenthf_DocumentGetFileName(char* name, std::size_t size, const hf::ItemPtr& item, HfConnection*)
{
    name[0] = '\0';
    if (item->dataId(hf::kNameSpaceAttr, "FileName") == 0)
        return E_FAIL;
    const hf::Value v = item->attribute("FileName");
    vyxutil_utlSafeStrcpy(name, size, v.isNull() ? "" : v.asText().c_str());
    return S_OK;
}
