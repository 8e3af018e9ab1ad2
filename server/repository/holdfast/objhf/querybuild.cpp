// server/repository/holdfast/objhf/querybuild.cpp — wildcard patterns,
// criteria, field and sort lists, query texts of configuration searches and
// the query runner.

#include "server/repository/holdfast/objhf/querybuild.h"

#include "server/repository/holdfast/objhf/docprops.h"

#include "core/objects/files/tracelogfile.h"
#include "core/objects/queries/query.h"
#include "core/util/safestring.h"
#include "core/util/vyxtime.h"

#include <cctype>
#include <cstdio>
#include <cstring>

using namespace objhf;

namespace {

#define SEARCHHF_FAIL(text) plat::traceError(traceLog(), "QanSearchHf", __LINE__, (text))

// Positions in the search record (kind 77) shared by every search.
constexpr std::size_t kSearchObjType = 1280;
constexpr std::size_t kSearchMaxResults = 1556;
constexpr std::size_t kSearchNumFound = 1564;
// The field kind of a criterion sits in the bytes after its value.
constexpr std::size_t kCriteriaFieldKind = 584;
static_assert(kCriteriaFieldKind >= offsetof(VyxCriteria, achValue) + sizeof(VyxCriteria::achValue) &&
              kCriteriaFieldKind + sizeof(LONG) <= offsetof(VyxCriteria, lCloseParens));

constexpr std::size_t kValueMax = 256;
constexpr std::size_t kOperatorMax = 64;
// Parentheses a criterion may open or close: as deep as the query language nests.
constexpr LONG kMaxParentheses = 64;

// The escape candidates, in the order they are tried; after them every
// other single-byte character that has no meaning in a pattern or a literal,
// control characters last, so that only a text holding nearly every ASCII
// character finds none.
constexpr const char* kEscapeCandidates =
    "^~`!@#$-|0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ&'()+,./:;<=>[]{}\\ "
    "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16"
    "\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f\x7f";

constexpr const char* kOperators[] = {"=", "!=", "<>", "<", "<=", ">", ">=", "like", "not like"};
constexpr const char* kConjunctions[] = {"and", "or"};
constexpr const char* kSecondConnectives[] = {"not"};

template <std::size_t N>
bool inList(const char* const (&list)[N], const char* text)
{
    for (const char* entry : list)
        if (vyxutil_utlStricmp(entry, text) == 0)
            return true;
    return false;
}

template <class T>
T fieldAt(const DmObj* search, std::size_t offset)
{
    T value{};
    std::memcpy(&value, reinterpret_cast<const BYTE*>(search) + offset, sizeof value);
    return value;
}

bool isNumber(const std::string& text)
{
    std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    std::size_t digits = 0, point = 0;
    for (; i < text.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i])))
            ++digits;
        else if (text[i] == '.' && point == 0 && digits > 0)
            point = i;
        else
            return false;
    }
    return digits > 0 && (point == 0 || point + 1 < text.size());
}

// The query text of a value compared with an attribute of the given type;
// false when the value cannot stand for that type.
bool writeValue(std::string* out, const std::string& value, const char* op, LONG type)
{
    if (value.empty()) {
        *out += "NULL";
        return true;
    }
    switch (type) {
    case 1:
    case 2: {
        char pattern[kValueMax + 1] = {};
        vyxutil_utlSafeStrcpy(pattern, sizeof pattern, value.c_str());
        char escape[kHfEscapeSize] = {};
        std::string text = pattern;
        if (vyxutil_utlStricmp(op, "like") == 0 || vyxutil_utlStricmp(op, "not like") == 0) {
            if (!vyxsearchhf_TranslateWildcards(pattern, escape, sizeof escape))
                text = std::string("%") + pattern + "%";   // a LIKE without wildcards finds the value anywhere
            else
                text = pattern;
        }
        *out += hfQueryLiteral(text);
        if (escape[0])
            *out += " ESCAPE " + hfQueryLiteral(escape);
        return true;
    }
    case 7:
    case 8:
    case 9: {
        SYSTEMTIME t{};
        if (FAILED(vyxutil_timeGetSystemTimeFromVyxTimeString(&t, value.c_str())))
            return false;
        char text[64];
        if (type == 7)
            std::snprintf(text, sizeof text, "%04u-%02u-%02u", t.wYear, t.wMonth, t.wDay);
        else if (type == 8)
            std::snprintf(text, sizeof text, "%02u.%02u.%02u", t.wHour, t.wMinute, t.wSecond);
        else
            std::snprintf(text, sizeof text, "%04u-%02u-%02u-%02u.%02u.%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                          t.wMinute, t.wSecond);
        *out += hfQueryLiteral(text);
        return true;
    }
    default:
        if (!isNumber(value))
            return false;
        *out += value;
        return true;
    }
}

// One criterion: "((@name op value) )" and its connectives.
HRESULT writeCriterion(std::string* out, const VyxCriteria& c, HfConnection* connection)
{
    const char* name = c.achPropertyName;
    if (!hfIsQueryName(name)) {
        plat::tracef(traceLog(), plat::kTraceError, "Attribute name not allowed in a query: %s", name);
        return E_INVALIDARG;
    }
    if (!hfIsQueryOperator(c.achSearchOp)) {
        plat::tracef(traceLog(), plat::kTraceError, "Operator not allowed in a query: %s", c.achSearchOp);
        return E_INVALIDARG;
    }
    if (c.lOpenParens > kMaxParentheses || c.lCloseParens > kMaxParentheses ||
        (c.achLogical1[0] && !inList(kConjunctions, c.achLogical1)) ||
        (c.achLogical1[0] && c.achLogical2[0] && !inList(kSecondConnectives, c.achLogical2))) {
        plat::tracef(traceLog(), plat::kTraceError, "Connective not allowed in a query: %s %s", c.achLogical1,
                     c.achLogical2);
        return E_INVALIDARG;
    }
    const std::string value(c.achValue, strnlen(c.achValue, sizeof c.achValue));
    const bool different = vyxutil_utlStricmp(c.achSearchOp, "<>") == 0 || vyxutil_utlStricmp(c.achSearchOp, "!=") == 0;
    for (LONG i = 0; i < c.lOpenParens; ++i)
        *out += "(";
    const LONG type = vyxdocumenthf_GetPropertyType(name, connection);
    *out += std::string("(@") + name + " ";
    if (!value.empty())
        *out += different ? std::string("!=") : std::string(c.achSearchOp);
    else
        *out += different ? "IS NOT" : "IS";
    *out += " ";
    if (!writeValue(out, value, c.achSearchOp, type)) {
        plat::tracef(traceLog(), plat::kTraceError, "Value not valid for %s: %s", name, value.c_str());
        return E_INVALIDARG;
    }
    *out += ")";
    for (LONG i = 0; i < c.lCloseParens; ++i)
        *out += ")";
    if (c.achLogical1[0]) {
        *out += std::string(" ") + c.achLogical1 + " ";
        if (c.achLogical2[0])
            *out += std::string(c.achLogical2) + " ";
    }
    return S_OK;
}

// The attribute of a field number; the failure of the field table's lookup.
HRESULT fieldInfo(const HfFieldInfo** row, LONG field)
{
    const HRESULT hr = vyxobjhf_VyxObjGetFieldInfo(row, field);
    if (FAILED(hr) || !*row)
        SEARCHHF_FAIL("Error getting field info");
    return FAILED(hr) ? hr : (*row ? S_OK : E_FAIL);
}

std::string searchNameOf(const char* name)
{
    char searchName[65] = {};
    vyxdocumenthf_DocPropGetSearchName(searchName, sizeof searchName, name);
    return searchName;
}

}  // namespace

bool hfIsQueryName(const char* text)
{
    if (!text || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_'))
        return false;
    for (const char* p = text + 1; *p; ++p)
        if (!(std::isalnum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '.' || *p == '-'))
            return false;
    return true;
}

bool hfIsQueryOperator(const char* op) { return op && inList(kOperators, op); }

LONG vyxsearchhf_SearchObjType(const DmObj* search) { return fieldAt<LONG>(search, kSearchObjType); }
DWORD vyxsearchhf_SearchMaxResults(const DmObj* search) { return fieldAt<DWORD>(search, kSearchMaxResults); }
LONG vyxsearchhf_SearchNumFound(const DmObj* search) { return fieldAt<LONG>(search, kSearchNumFound); }

// ---- Wildcards ---------------------------------------------------------------------------

void vyxsearchhf_getEscapeChar(const char* text, char* escape, std::size_t size)
{
    if (!text || !text[0] || !escape || size < 2) {
        plat::traceDetail(traceLog(), "Empty input string or invalid input parameter");
        return;
    }
    std::memset(escape, 0, size);
    for (const char* c = kEscapeCandidates; *c; ++c) {
        if (!std::strchr(text, *c)) {
            escape[0] = *c;
            return;
        }
    }
}

int vyxsearchhf_TranslateWildcards(char* text, char* escape, std::size_t size)
{
    if (!text || !text[0] || !escape || size < 2) {
        plat::traceDetail(traceLog(), "Empty input string or invalid input parameter");
        return 0;
    }
    std::memset(escape, 0, size);
    const std::string original = text;
    std::string out;
    int wildcard = 0;
    for (std::size_t i = 0; i < original.size(); ++i) {
        const char c = original[i];
        const bool doubled = i + 1 < original.size() && original[i + 1] == c;
        switch (c) {
        case '*':
        case '?':
            if (doubled) {
                out += c;
                ++i;
            } else {
                out += c == '*' ? '%' : '_';
                wildcard = 1;
            }
            break;
        case '%':
        case '_':
            if (doubled) {
                if (!escape[0])
                    vyxsearchhf_getEscapeChar(original.c_str(), escape, size);
                if (!escape[0]) {
                    // The text holds every candidate: the character then
                    // matches any one character, so that nothing after it is lost.
                    plat::tracef(traceLog(), plat::kTraceError,
                                 "Cannot find an Escape character for string %s. The literal %c matches any one "
                                 "character.",
                                 original.c_str(), c);
                    out += '_';
                    wildcard = 1;
                    ++i;
                    break;
                }
                out += escape;
                out += c;
                ++i;
            } else {
                out += c;
                wildcard = 1;
            }
            break;
        default:
            out += c;
            break;
        }
    }
    // A pair becomes at most the one-byte escape and the character: never longer.
    std::memcpy(text, out.c_str(), out.size() + 1);
    return wildcard;
}

// ---- Criteria, fields, sort fields ------------------------------------------------------------

HRESULT vyxsearchhf_CriteriaListAddCriteria(utlVyxList* criteria, LONG field, const char* value, const char* op,
                                            const char* conjunction, const char* second, LONG open, LONG close)
{
    const HfFieldInfo* row = nullptr;
    const HRESULT hr = fieldInfo(&row, field);
    if (FAILED(hr))
        return hr;
    if (!criteria)
        return E_INVALIDARG;
    VyxCriteria c{};
    vyxutil_utlSafeStrcpy(c.achPropertyName, row->name);
    vyxutil_utlSafeStrcpy(c.achValue, std::string(value ? value : "").substr(0, kValueMax).c_str());
    vyxutil_utlSafeStrcpy(c.achSearchOp, std::string(op ? op : "").substr(0, kOperatorMax).c_str());
    const LONG kind = row->valueKind;
    std::memcpy(reinterpret_cast<BYTE*>(&c) + kCriteriaFieldKind, &kind, sizeof kind);
    if (conjunction && conjunction[0])
        vyxutil_utlSafeStrcpy(c.achLogical1, conjunction);
    if (second && second[0])
        vyxutil_utlSafeStrcpy(c.achLogical2, second);
    c.lOpenParens = open;
    c.lCloseParens = close;
    vyxdmobj_VyxQueryCriteriaListAdd(criteria, &c);
    return hr;
}

HRESULT vyxsearchhf_FieldListAddCfgField(utlVyxList* fields, LONG field)
{
    const HfFieldInfo* row = nullptr;
    if (const HRESULT hr = fieldInfo(&row, field); FAILED(hr))
        return hr;
    return vyxdmobj_VyxQueryFieldListAdd(fields, searchNameOf(row->name).c_str());
}

HRESULT vyxsearchhf_SortListAddCfgField(utlVyxList* sortFields, LONG field, LONG descending)
{
    const HfFieldInfo* row = nullptr;
    if (const HRESULT hr = fieldInfo(&row, field); FAILED(hr))
        return hr;
    return vyxdmobj_VyxQuerySortFieldListAdd(sortFields, searchNameOf(row->name).c_str(), descending);
}

// ---- Query text and running -------------------------------------------------------------------

HRESULT vyxsearchhf_CfgQueryBuildString(std::string* query, DmObj* search, VyxQuery* vyxQuery,
                                        HfConnection* connection)
{
    if (!query || !search || !vyxQuery)
        return E_INVALIDARG;
    const char* itemType = nullptr;
    if (const HRESULT hr = vyxobjhf_GetVyxItemType(&itemType, vyxsearchhf_SearchObjType(search));
        FAILED(hr) || !itemType) {
        SEARCHHF_FAIL("Error getting item type");
        return FAILED(hr) ? hr : E_FAIL;
    }
    std::string text = std::string("/") + itemType + " ";
    const DWORD count = vyxQuery->criteria.dwNumInList;
    const VyxCriteria* criteria = vyxutil_utlVyxListItems<VyxCriteria>(vyxQuery->criteria);
    if (count > 0 && criteria) {
        text += "[";
        for (DWORD i = 0; i < count; ++i)
            if (const HRESULT hr = writeCriterion(&text, criteria[i], connection); FAILED(hr))
                return hr;
        text += "]";
    }
    const VyxQuerySortField* sort = vyxutil_utlVyxListItems<VyxQuerySortField>(vyxQuery->sortFields);
    if (vyxQuery->sortFields.dwNumInList > 0 && sort) {
        if (!hfIsQueryName(sort[0].achName)) {
            plat::tracef(traceLog(), plat::kTraceError, "Attribute name not allowed in a query: %s",
                         sort[0].achName);
            return E_INVALIDARG;
        }
        text += std::string(" SORTBY (@") + sort[0].achName + (sort[0].lSortOrder ? " DESCENDING" : " ASCENDING") +
                ")";
    }
    plat::tracef(traceLog(), plat::kTraceData, "Query string: %s", text.c_str());
    *query = std::move(text);
    return S_OK;
}

HRESULT vyxsearchhf_QueryExec(std::vector<hf::ItemPtr>* results, const char* query, DmObj* search,
                              VyxQuery* vyxQuery, HfConnection* connection)
{
    constexpr const char* kName = "vyxsearchhf_QueryExec";
    plat::traceEntered(traceLog(), kName);
    HRESULT result = OBJHF_GUARDED(connection, [&]() -> HRESULT {
        if (!results) {
            SEARCHHF_FAIL("Invalid YRResults pointer");
            return E_INVALIDARG;
        }
        if (vyxQuery && vyxQuery->fields.dwNumInList == 0) {
            SEARCHHF_FAIL("pVyxQuery is not NULL and some results are not specified");
            return E_INVALIDARG;
        }
        hf::Connection* repository = datastoreOf(connection);
        if (!search || !query || !repository)
            return E_INVALIDARG;
        hf::QueryOptions options;
        if (const DWORD max = vyxsearchhf_SearchMaxResults(search); max > 0)
            options.emplace_back("MAX_RESULTS", hf::Value::text(std::to_string(max)));
        options.emplace_back("RETRIEVE_OPTION", hf::Value::longInt(hf::kRetrieveAttributes));
        if (vyxQuery) {
            const char* itemType = nullptr;
            if (const HRESULT hr = vyxobjhf_GetVyxItemType(&itemType, vyxsearchhf_SearchObjType(search));
                FAILED(hr) || !itemType) {
                SEARCHHF_FAIL("Error getting item type");
                return FAILED(hr) ? hr : E_FAIL;
            }
            // The projection: the item type and the names of its fields.
            std::string projection = std::string(itemType) + ":";
            const VyxQueryField* fields = vyxutil_utlVyxListItems<VyxQueryField>(vyxQuery->fields);
            for (DWORD i = 0; fields && i < vyxQuery->fields.dwNumInList; ++i)
                projection += (i ? "," : "") + std::string(fields[i].achName);
            options.emplace_back("PROJECTION_LIST_SIZE", hf::Value::longInt(1));
            options.emplace_back("PROJECTION_LIST", hf::Value::text(projection));
        }
        options.emplace_back("End", hf::Value::longInt(0));

        const LibSession* session = connection ? &connection->session : nullptr;
        vyxdmobj_TraceLogPrintfMessageSession(2, session, "%s: %s\n", kName, query);
        plat::tracef(traceLog(), plat::kTraceDetail, "Query to execute: %s", query);
        const std::uint32_t start = tickCount();
        results->clear();
        *results = repository->evaluate(query, hf::kQueryLanguage, options);
        const LONG found = static_cast<LONG>(results->size());
        std::memcpy(reinterpret_cast<BYTE*>(search) + kSearchNumFound, &found, sizeof found);
        const unsigned long elapsed = tickCount() - start;
        if (session && session->lSessionLog == 1)
            vyxdmobj_TraceLogPrintfMessageSession(2, session, "%s: num found %ld in %lums\n", kName,
                                                  static_cast<long>(found), elapsed);
        plat::tracef(traceLog(), plat::kTraceDetail, "Num found: %ld in %lums", static_cast<long>(found), elapsed);
        return S_OK;
    });
    plat::tracef(traceLog(), plat::kTraceDetail, "Return: %d", static_cast<int>(result));
    plat::traceExiting(traceLog(), kName);
    return result;
}

HRESULT vyxsearchhf_CfgQueryExec(std::vector<hf::ItemPtr>* results, DmObj* search, VyxQuery* vyxQuery,
                                 HfConnection* connection)
{
    Operation op(connection, "vyxsearchhf_CfgQueryExec");
    std::string query;
    HRESULT hr = vyxsearchhf_CfgQueryBuildString(&query, search, vyxQuery, connection);
    if (FAILED(hr)) {
        SEARCHHF_FAIL("Error building HF query string");
        return op.finish(hr);
    }
    return op.finish(vyxsearchhf_QueryExec(results, query.c_str(), search, vyxQuery, connection));
}
