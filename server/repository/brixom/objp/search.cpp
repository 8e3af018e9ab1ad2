// server/repository/brixom/objp/search.cpp — the search connection to the
// repository's provider, the search texts built from a search record, the
// query runner with its retries and paging, and the document search that
// turns rows into a result set.
//
// A search text is built from the record's property names, operators and
// values, so none of them may change what the text says: a property name is
// a plain name the repository describes, an operator one of the provider's,
// and a value goes in quotes with its quotes doubled. The provider parses the
// text again and binds every value; it never runs a text as it comes.

#include "server/repository/brixom/objp/objpinternal.h"
#include "server/repository/brixom/objp/objpsearch.h"

#include "core/objects/queries/query.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/searchresults.h"
#include "core/util/fileprogram.h"
#include "core/util/oleauto.h"
#include "core/util/sysutil.h"
#include "core/util/safestring.h"
#include "core/util/vyxtime.h"
#include "platform/com.h"
#include "platform/safearray.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace objp {

namespace {

constexpr int kQueryOpenAttempts = 5;
constexpr LONG kCacheSizeLimit = 100;
constexpr std::size_t kRowTextExtra = 586;

const char* const kSearchTables[] = {"CustomObject", "Document", "Version"};

// The operators the provider knows, as the text writes them.
const char* const kSearchOperators[] = {"=", "<>", "<", ">", "<=", ">=", "like", "not like"};

std::string searchLower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool searchIsPlainName(const std::string& name)
{
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// The operator as the provider takes it; empty when it is none of them.
std::string searchOperator(const std::string& given)
{
    std::string op = searchLower(given);
    const std::size_t b = op.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    op = op.substr(b, op.find_last_not_of(' ') - b + 1);
    for (const char* known : kSearchOperators)
        if (op == known)
            return op;
    if (op == "!=")
        return "<>";
    return {};
}

// A link between conditions: and, or, either followed by not.
bool searchIsLink(const std::string& link)
{
    const std::string l = searchLower(link);
    return l == "and" || l == "or" || l == "and not" || l == "or not" || l == "not";
}

std::string searchQuoted(const std::string& value)
{
    std::string out = "'";
    for (char c : value) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

template <std::size_t N>
std::string searchText(const char (&field)[N])
{
    return std::string(field, ::strnlen(field, N));
}

HRESULT searchParens(std::string* out, LONG count, char paren)
{
    if (count < 0 || count > 64)
        return E_INVALIDARG;
    out->append(static_cast<std::size_t>(count), paren);
    return S_OK;
}

HRESULT searchLinks(std::string* out, const VyxCriteria& c)
{
    const std::string first = searchText(c.achLogical1);
    const std::string second = searchText(c.achLogical2);
    if (!first.empty()) {
        if (!searchIsLink(first))
            return E_INVALIDARG;
        *out += first + " ";
        if (!second.empty()) {
            if (!searchIsLink(second))
                return E_INVALIDARG;
            *out += second + " ";
        }
    }
    return S_OK;
}

}  // namespace

LONG searchPropertyType(const std::string& name, ObjpContext* context)
{
    plat::ComRef<brx::IBrxPropertyDescription> description;
    plat::ComRef<plat::IDispatch> got;
    LONG type = 0;
    if (context && context->library &&
        SUCCEEDED(context->library->GetObject(brx::kTypePropertyDescription, textArg(name), missingArg(),
                                              missingArg(), &got.p)) &&
        got.p && SUCCEEDED(got->QueryInterface(brx::IID_IBrxPropertyDescription, description.out())))
        description->get_Type(&type);
    return type;
}

HRESULT buildSearchStatement(std::string* text, const SearchQuery& query, ObjpContext* context)
{
    text->clear();
    if (query.fields.empty() || query.table < 0 || query.table > 2)
        return E_INVALIDARG;
    std::string s = "SELECT ";
    for (std::size_t i = 0; i < query.fields.size(); ++i) {
        if (!searchIsPlainName(query.fields[i]))
            return E_INVALIDARG;
        s += (i ? ", " : "") + query.fields[i];
    }
    s += std::string(" FROM ") + kSearchTables[query.table] + " ";
    if (!query.criteria.empty()) {
        s += "WHERE ";
        for (const VyxCriteria& c : query.criteria) {
            const std::string name = searchText(c.achPropertyName);
            const std::string op = searchOperator(searchText(c.achSearchOp));
            if (!searchIsPlainName(name) || op.empty())
                return E_INVALIDARG;
            char value[sizeof c.achValue + 1024] = {};
            vyxutil_utlSafeStrcpy(value, sizeof value, searchText(c.achValue).c_str());
            vyxdmobj_VyxQueryStringSubstituteParams(value, sizeof value,
                                                    context ? &context->session : nullptr);
            std::string v = value;
            const LONG type = query.table == kTableCustomObject ? 0 : searchPropertyType(name, context);
            if (type == brx::kPropertyDate) {
                SYSTEMTIME utc{};
                if (FAILED(vyxutil_timeGetSystemTimeFromVyxTimeString(&utc, v.c_str())))
                    return E_INVALIDARG;
                char stamp[64] = {};
                std::snprintf(stamp, sizeof stamp, "%04u%02u%02uT%02u%02u%02uZ", utc.wYear, utc.wMonth, utc.wDay,
                              utc.wHour, utc.wMinute, utc.wSecond);
                v = stamp;
            } else if ((op == "like" || op == "not like") && v.find_first_of("%_*?") == std::string::npos) {
                v = "%" + v + "%";
            }
            HRESULT hr = searchParens(&s, c.lOpenParens, '(');
            if (FAILED(hr))
                return hr;
            s += "(" + name + " " + op + " " + searchQuoted(v) + ")";
            hr = searchParens(&s, c.lCloseParens, ')');
            if (FAILED(hr))
                return hr;
            s += " ";
            hr = searchLinks(&s, c);
            if (FAILED(hr))
                return hr;
        }
    }
    if (!query.contents.empty()) {
        s += "CONTENTS HAS ";
        for (const VyxCriteria& c : query.contents) {
            HRESULT hr = searchParens(&s, c.lOpenParens, '(');
            if (FAILED(hr))
                return hr;
            s += "(PHRASE=" + searchQuoted(searchText(c.achValue)) + ",ORDERING=" +
                 (c.lOrder == 1 ? "RANDOM," : "INORDER,") + "DISTANCE=" + std::to_string(c.lDistance) + " )";
            hr = searchParens(&s, c.lCloseParens, ')');
            if (FAILED(hr))
                return hr;
            s += " ";
            hr = searchLinks(&s, c);
            if (FAILED(hr))
                return hr;
        }
    }
    if (!query.sort.empty()) {
        s += "ORDER BY ";
        for (std::size_t i = 0; i < query.sort.size(); ++i) {
            if (!searchIsPlainName(query.sort[i].first))
                return E_INVALIDARG;
            s += (i ? ", " : "") + query.sort[i].first + (query.sort[i].second ? " DESC" : " ASC");
        }
    }
    *text = s + " ;";
    return S_OK;
}

namespace {

HRESULT searchRecordset(brx::IBrxRecordset** rs)
{
    return plat::CoCreateInstance(brx::CLSID_BrxRecordset, nullptr, plat::CLSCTX_INPROC_SERVER,
                                  brx::IID_IBrxRecordset, reinterpret_cast<void**>(rs));
}

HRESULT searchSetProperty(brx::IBrxRecordset* rs, const char* name, const plat::Variant& value)
{
    BSTR n = plat::bstrFromUtf8(name);
    const HRESULT hr = rs->SetProperty(n, value);
    plat::SysFreeString(n);
    return hr;
}

// The text of one column of a row array (columns by rows).
std::string searchCell(SAFEARRAY* rows, LONG column, LONG row, plat::Variant* raw = nullptr)
{
    LONG at[2] = {column, row};
    plat::Variant v;
    if (FAILED(plat::SafeArrayGetElement(rows, at, &v)))
        return {};
    std::string text;
    if (v.vt != plat::VT_NULL && v.vt != plat::VT_EMPTY && v.vt != plat::VT_DISPATCH) {
        plat::Variant copy;
        plat::VariantCopy(&copy, &v);
        char buffer[kDocPropertyTextSize] = {};
        if (SUCCEEDED(vyxutil_oleGetStringFromVariant(buffer, sizeof buffer, &copy)))
            text = buffer;
    }
    if (raw)
        *raw = std::move(v);
    return text;
}

}  // namespace

LONG searchRowCount(const VARIANT& rows)
{
    if (rows.vt != (plat::VT_ARRAY | plat::VT_VARIANT) || !rows.parray)
        return 0;
    LONG lo = 0, hi = -1;
    plat::SafeArrayGetLBound(rows.parray, 2, &lo);
    plat::SafeArrayGetUBound(rows.parray, 2, &hi);
    return hi - lo + 1;
}

std::string searchRowText(const VARIANT& rows, LONG column, LONG row)
{
    return rows.parray ? searchCell(rows.parray, column, row) : std::string();
}

HRESULT vyxsearchp_AdoQueryExec(plat::Variant* rows, SearchPaging* paging, const SearchQuery& query,
                                ObjpContext* context, const char* traceName)
{
    paging->lFound = 0;
    paging->lReturned = 0;
    paging->lMore = 0;
    if (!context || !context->searchConnection)
        return E_FAIL;
    plat::ComRef<brx::IBrxRecordset> rs;
    HRESULT hr = searchRecordset(&rs.p);
    if (FAILED(hr))
        return hr;
    hr = rs->putref_ActiveConnection(context->searchConnection);
    if (FAILED(hr))
        return hr;
    for (const auto& [name, value] : query.providerProperties)
        searchSetProperty(rs.p, name.c_str(), value);
    if (paging->dwMax) {
        rs->put_MaxRecords(static_cast<LONG>(paging->dwMax));
        searchSetProperty(rs.p, "Maximum Rows", plat::Variant::ofI4(static_cast<LONG>(paging->dwMax)));
    }
    const LONG page = static_cast<LONG>(paging->dwPage);
    rs->put_CacheSize(page >= 1 && page <= kCacheSizeLimit ? page : kCacheSizeLimit);
    std::string text;
    hr = buildSearchStatement(&text, query, context);
    if (FAILED(hr))
        return hr;
    plat::tracef(traceLog(), plat::kTraceData, "%s: %s", traceName, text.c_str());
    const std::uint32_t started = tickCount();
    for (int attempt = 1;; ++attempt) {
        BSTR t = plat::bstrFromUtf8(text);
        hr = rs->Open(t, 3, 1, 1);
        plat::SysFreeString(t);
        if (SUCCEEDED(hr))
            break;
        plat::tracef(traceLog(), plat::kTraceError, "%s: Query open attempt %d failed. Trying again.", traceName,
                     attempt);
        if (attempt >= kQueryOpenAttempts || hr == brx::BRX_E_SEARCH_SYNTAX)
            return hr;
        vyxutil_utlDelayByRandomMilliseconds(100, 500);
    }
    LONG found = 0;
    rs->get_RecordCount(&found);
    paging->lFound = found;
    if (context->session.lSessionLog == 1)
        plat::tracef(traceLog(), plat::kTraceData, "%s: num found %ld in %lums", traceName, static_cast<long>(found),
                     static_cast<unsigned long>(tickCount() - started));
    if (found == 0) {
        if (paging->dwPosition != 0) {
            paging->dwPosition = 0;
            paging->lWindow = 0;
            std::memset(paging->achResumeKey, 0, sizeof paging->achResumeKey);
            paging->lRestarted = 1;
        }
        return S_OK;
    }
    LONG toFetch = page > 0 ? page : found - static_cast<LONG>(paging->dwPosition);
    if (paging->dwPosition != 0) {
        bool resumed = SUCCEEDED(rs->put_AbsolutePosition(paging->lWindow));
        if (resumed) {
            plat::Variant key;
            resumed = SUCCEEDED(rs->GetRows(1, missingArg(), textArg(query.keyColumn), &key)) &&
                      searchLower(searchRowText(key, 0, 0)) == searchLower(searchText(paging->achResumeKey));
        }
        if (!resumed) {
            rs->MoveFirst();
            toFetch += paging->lWindow;
            paging->lWindow = 0;
            paging->lRestarted = 1;
        }
    }
    if (toFetch <= 0)
        return S_OK;
    if (paging->dwMax && toFetch + paging->lWindow > static_cast<LONG>(paging->dwMax))
        toFetch = static_cast<LONG>(paging->dwMax) - paging->lWindow;
    if (toFetch <= 0)
        return S_OK;
    hr = rs->GetRows(toFetch, missingArg(), missingArg(), rows);
    if (FAILED(hr))
        return hr;
    const LONG got = searchRowCount(*rows);
    if (got <= 0)
        return S_OK;
    paging->dwPosition += static_cast<DWORD>(got);
    paging->lWindow += got;
    paging->lReturned = got;
    std::memset(paging->achResumeKey, 0, sizeof paging->achResumeKey);
    if (static_cast<LONG>(paging->dwPosition) < found && (!paging->dwMax || paging->lWindow < static_cast<LONG>(paging->dwMax))) {
        paging->lMore = 1;
        plat::Variant key;
        if (SUCCEEDED(rs->Move(-1)) && SUCCEEDED(rs->GetRows(1, missingArg(), textArg(query.keyColumn), &key)))
            vyxutil_utlSafeStrcpy(paging->achResumeKey, sizeof paging->achResumeKey, searchRowText(key, 0, 0).c_str());
    }
    return S_OK;
}

// ---- Result sets -----------------------------------------------------------------------------

ResultRows::ResultRows(const void* columnDescriptions, DWORD propertyColumns, LONG libType)
    : propertyColumns_(std::min(propertyColumns, kSearchMaxPropColumns))
{
    std::memset(static_cast<void*>(&results_), 0, sizeof results_);
    results_.lLibType = libType;
    if (columnDescriptions)
        std::memcpy(&results_.dwNumPropColumns, columnDescriptions, kViewColumnDescriptionsSize);
    results_.dwNumPropColumns = propertyColumns_;
}

ResultRows::~ResultRows() { vyxdmobj_DocSearchResultsFree(&results_); }

void ResultRows::add(std::vector<std::string> fields, DWORD flags)
{
    fields.resize(kSearchFixedColumns + propertyColumns_);
    rows_.push_back({std::move(fields), flags});
}

HRESULT ResultRows::finish(DocSearchResults* out, const std::string& libraryName)
{
    vyxdmobj_DocSearchResultsFree(out);
    std::memcpy(static_cast<void*>(out), &results_, sizeof *out);
    std::memset(static_cast<void*>(&results_), 0, sizeof results_);
    if (rows_.empty())
        return S_OK;
    const DWORD columns = kSearchFixedColumns + propertyColumns_;
    // Texts: an empty one at 0, the library name at 1, then each row's
    // values; a column reuses an equal one among its last five values.
    std::string text(1, '\0');
    const DWORD libraryAt = static_cast<DWORD>(text.size());
    text += libraryName + '\0';
    std::vector<DWORD> offsets(rows_.size() * columns, 0);
    std::vector<std::vector<std::pair<std::string, DWORD>>> recent(columns);
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        for (DWORD c = 0; c < columns; ++c) {
            const std::string& value = rows_[r].fields[c];
            DWORD at = 0;
            if (c == 3) {
                at = libraryAt;
            } else if (!value.empty()) {
                auto& seen = recent[c];
                const auto same = std::find_if(seen.begin(), seen.end(), [&](const auto& p) { return p.first == value; });
                if (same != seen.end()) {
                    at = same->second;
                } else {
                    at = static_cast<DWORD>(text.size());
                    text += value + '\0';
                    if (seen.size() == 5)
                        seen.erase(seen.begin());
                    seen.emplace_back(value, at);
                }
            }
            offsets[r * columns + c] = at;
        }
    }
    out->dwNumRows = static_cast<DWORD>(rows_.size());
    out->dwNumItems = out->dwNumRows;
    out->dwNumColumns = columns;
    out->dwTextSize = static_cast<DWORD>(text.size());
    HRESULT hr = vyxdmobj_DocSearchResultsAlloc(out);
    if (FAILED(hr)) {
        vyxdmobj_DocSearchResultsFree(out);
        return hr;
    }
    std::memcpy(out->pText.get(), text.data(), text.size());
    std::memcpy(out->pOffsets.get(), offsets.data(), offsets.size() * sizeof(DWORD));
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        out->pRowValues.get()[r] = rows_[r].flags;
        DocSearchResultItem& item = out->pItems.get()[r];
        item.lRow = static_cast<LONG>(r);
        item.lLink = -1;
        item.lParent = -1;
    }
    return S_OK;
}

}  // namespace objp

// ---- The connection --------------------------------------------------------------------------

namespace {

// A part of a connection string holds none of its separators.
bool searchConnectionPart(const char* text)
{
    if (!text || !*text)
        return false;
    for (const char* p = text; *p; ++p)
        if (*p == ';' || *p == '=' || static_cast<unsigned char>(*p) < 0x20)
            return false;
    return true;
}

}  // namespace

HRESULT vyxsearchp_SearchConnectionOpen(plat::IDispatch** connection, LONG libType, const char* libraryName,
                                        const char* user)
{
    using namespace objp;
    Operation op(nullptr, "vyxobjp_SearchConnectionOpen");
    if (!connection || libType != vyxLibTypeBrixomDS)
        return op.finish(E_INVALIDARG);
    if (!searchConnectionPart(libraryName) || !searchConnectionPart(user))
        return op.finish(E_INVALIDARG);
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        plat::ComRef<brx::IBrxConnection> made;
        if (*connection) {
            HRESULT hr = (*connection)->QueryInterface(brx::IID_IBrxConnection, made.out());
            if (FAILED(hr))
                return hr;
        } else {
            HRESULT hr = plat::CoCreateInstance(brx::CLSID_BrxConnection, nullptr, plat::CLSCTX_INPROC_SERVER,
                                                brx::IID_IBrxConnection, made.out());
            if (FAILED(hr))
                return hr;
        }
        char text[1024] = {};
        std::snprintf(text, sizeof text, "provider=%s;SystemType=%ld;data source=%s;LogonID=%s;prompt=%d",
                      brx::kProviderProgId, static_cast<long>(libType), libraryName, user, 4);
        BSTR s = plat::bstrFromUtf8(text);
        BSTR empty = plat::bstrFromUtf8("");
        const HRESULT hr = made->Open(s, empty, empty, -1);
        plat::SysFreeString(s);
        plat::SysFreeString(empty);
        if (FAILED(hr))
            return hr;
        if (!*connection)
            *connection = made.release();
        return S_OK;
    }));
}

HRESULT vyxsearchp_SearchConnectionClose(plat::IDispatch** connection)
{
    if (!connection)
        return E_FAIL;
    if (!*connection)
        return S_OK;
    plat::ComRef<brx::IBrxConnection> open;
    if (SUCCEEDED((*connection)->QueryInterface(brx::IID_IBrxConnection, open.out())))
        open->Close();
    (*connection)->Release();
    *connection = nullptr;
    return S_OK;
}

HRESULT vyxobjp_SearchConnectionOpen(plat::IDispatch** connection, LONG libType, const char* libraryName,
                                     const char* user)
{
    return vyxsearchp_SearchConnectionOpen(connection, libType, libraryName, user);
}

HRESULT vyxobjp_SearchConnectionClose(plat::IDispatch** connection)
{
    return vyxsearchp_SearchConnectionClose(connection);
}
