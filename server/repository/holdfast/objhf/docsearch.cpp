// server/repository/holdfast/objhf/docsearch.cpp — document searches: by the
// suite's criteria, of a suite folder's contents, and the rows of a list of
// document ids.
//
// A result row holds seven fixed columns (item id, version id, identity
// string, library name, the two name properties, file name) and then the
// view's fields, all texts in one text area. Up to 500 rows are asked for at
// once; more come through a cursor in batches of at most 500.
//
// Criteria come from clients: attribute and item type names must be names
// of the query language and operators one of a fixed list, and every value
// is written as a quoted literal, so that no criterion changes the form of
// the query.

#include "server/repository/holdfast/objhf/compound.h"
#include "server/repository/holdfast/objhf/doccmd.h"
#include "server/repository/holdfast/objhf/docprops.h"
#include "server/repository/holdfast/objhf/docsearch.h"
#include "server/repository/holdfast/objhf/querybuild.h"

#include "core/objects/files/tracelogfile.h"
#include "core/objects/compound/cpdoctree.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/queries/query.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/searchresults.h"
#include "core/util/fileprogram.h"
#include "core/util/safestring.h"
#include "core/util/vyxtime.h"
#include "platform/asciitext.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace objhf;

namespace {

constexpr DWORD kBatchLimit = 500;
constexpr DWORD kRowTextOverhead = 586;   // fixed columns of one row
constexpr LONG kRetrieveAllVersions = 2;
constexpr std::size_t kValueSize = 257;
constexpr std::size_t kFileNameSize = 261;
constexpr std::size_t kFieldValueSize = 257;

// Fixed columns of a row.
enum Column : DWORD {
    kColItemId = 0,
    kColVersionId = 1,
    kColPid = 2,
    kColLibrary = 3,
    kColName1 = 4,
    kColName2 = 5,
    kColFileName = 6,
    kFixedColumns = 7,
};

// Row flags.
constexpr DWORD kRowCheckedOut = 1u << 0;
constexpr DWORD kRowUnprotected = 1u << 1;
constexpr unsigned kRowStateShift = 10;   // bits 10 and 11
constexpr DWORD kRowFlagged = 1u << 12;

std::string doubled(const std::string& text, char quote)
{
    std::string out;
    for (char c : text) {
        out.push_back(c);
        if (c == quote)
            out.push_back(c);
    }
    return out;
}

// The operator as the query writes it ("<>" as "!="); null for one outside
// the fixed list.
const char* queryOperator(const char* op)
{
    if (!hfIsQueryOperator(op))
        return nullptr;
    return std::strcmp(op, "<>") == 0 ? "!=" : op;
}

bool isLike(const char* op)
{
    return plat::equalsIgnoringCase(op, "like") || plat::equalsIgnoringCase(op, "not like");
}

// A suite time string as the query language writes a date (7), a time (8)
// or a timestamp (9).
std::string queryTime(const std::string& value, LONG dataType)
{
    SYSTEMTIME when{};
    if (FAILED(vyxutil_timeGetSystemTimeFromVyxTimeString(&when, value.c_str())))
        return {};
    char date[64] = {};
    char time[64] = {};
    vyxutil_timeFormatDateTimeStringFromSystemTime(date, sizeof date,
                                                   dataType == 9 ? "yyyy'-'MM'-'dd'-'" : "yyyy'-'MM'-'dd", nullptr,
                                                   1, 0, 0, &when, 0);
    vyxutil_timeFormatDateTimeStringFromSystemTime(time, sizeof time, nullptr, "HH'.'mm'.'ss", 0, 1, 0,
                                                   &when, 0);
    switch (dataType) {
    case 7: return date;
    case 8: return time;
    default: return std::string(date) + time;
    }
}

// One property criterion, or false when it cannot be written safely.
bool writePropertyCriterion(std::string& query, const VyxCriteria& criterion, bool caseOption,
                            HfConnection* connection)
{
    char value[kValueSize] = {};
    vyxutil_utlSafeStrcpy(value, sizeof value, criterion.achValue);
    vyxdmobj_VyxQueryStringSubstituteParams(value, sizeof value, &connection->session);
    const std::string attribute = textOf(criterion.achPropertyName);
    char searchName[kValueSize] = {};
    vyxdocumenthf_DocPropGetSearchName(searchName, sizeof searchName, attribute.c_str());
    const std::string opText = textOf(criterion.achSearchOp);
    const char* op = queryOperator(opText.c_str());
    if (!hfIsQueryName(searchName) || !op) {
        plat::tracef(traceLog(), plat::kTraceError, "Criterion refused: %s", attribute.c_str());
        return false;
    }
    const LONG dataType = vyxdocumenthf_GetPropertyType(attribute.c_str(), connection);
    const bool textType = dataType == 1 || dataType == 2;
    const bool folded = caseOption && textType;
    const std::string v = value;

    query.append(static_cast<std::size_t>(std::clamp<LONG>(criterion.lOpenParens, 0, 64)), '(');
    query += "(";
    query += folded ? std::string("UPPER(@") + searchName + ")" : std::string("@") + searchName;
    query += " ";
    if (v.empty()) {
        query += std::strcmp(op, "!=") == 0 ? "IS NOT" : "IS";
        query += " NULL";
    } else {
        query += op;
        query += " ";
        if (textType) {
            // Folded before the translation, so that the escape character is
            // chosen against the text as written.
            std::string text = v.substr(0, kValueSize - 1);
            if (folded)
                text = upper(text);
            char escape[kHfEscapeSize] = {};
            if (isLike(op)) {
                std::vector<char> pattern(text.begin(), text.end());
                pattern.push_back('\0');
                if (!vyxsearchhf_TranslateWildcards(pattern.data(), escape, sizeof escape))
                    text = "%" + std::string(pattern.data()) + "%";
                else
                    text = pattern.data();
            }
            query += "\"" + doubled(text, '"') + "\"";
            if (escape[0])
                query += std::string(" ESCAPE \"") + doubled(escape, '"') + "\"";
        } else if (dataType == 7 || dataType == 8 || dataType == 9) {
            query += "\"" + doubled(queryTime(v, dataType), '"') + "\"";
        } else {
            // Numbers stand bare; anything else is no number and is refused.
            char* end = nullptr;
            std::strtod(v.c_str(), &end);
            if (!end || *end != '\0') {
                plat::tracef(traceLog(), plat::kTraceError, "Criterion refused: %s", attribute.c_str());
                return false;
            }
            query += v;
        }
    }
    query += ")";
    query.append(static_cast<std::size_t>(std::clamp<LONG>(criterion.lCloseParens, 0, 64)), ')');
    const std::string conjunction = textOf(criterion.achLogical1);
    const std::string second = textOf(criterion.achLogical2);
    auto connective = [](const std::string& word) {
        return plat::equalsIgnoringCase(word, "and") || plat::equalsIgnoringCase(word, "or") ||
               plat::equalsIgnoringCase(word, "not");
    };
    if (!conjunction.empty()) {
        if (!connective(conjunction) || (!second.empty() && !connective(second)))
            return false;
        query += " " + conjunction + " ";
        if (!second.empty())
            query += second + " ";
    }
    return true;
}

void writeContentsCriteria(std::string& query, const utlVyxList& contents, LONG databaseType,
                           HfConnection* connection)
{
    query += databaseType == 1 ? "contains-text-oracle(.//TLXPARTS/@TIEREF, \"" : "contains-text(.//TLXPARTS/@TIEREF, \"";
    const auto* criteria = static_cast<const VyxCriteria*>(contents.pArray.get());
    for (DWORD i = 0; i < contents.dwNumInList; ++i) {
        char phrase[kValueSize] = {};
        vyxutil_utlSafeStrcpy(phrase, sizeof phrase, criteria[i].achValue);
        vyxdmobj_VyxQueryStringSubstituteParams(phrase, sizeof phrase, &connection->session);
        char translated[kValueSize] = {};
        std::memcpy(translated, phrase, sizeof phrase);
        char escape[kHfEscapeSize] = {};
        const bool wildcard = vyxsearchhf_TranslateWildcards(translated, escape, sizeof escape) != 0;
        // A phrase whose literal wildcard needed an escape goes translated too,
        // or its ESCAPE clause would not match it.
        const std::string text = wildcard || escape[0] ? translated : phrase;
        query += "'" + doubled(doubled(text, '"'), '\'') + "'";
        if (escape[0])
            query += " ESCAPE '" + doubled(doubled(escape, '"'), '\'') + "'";
        const std::string connective = textOf(criteria[i].achLogical1);
        if (i + 1 < contents.dwNumInList) {
            // Phrases are joined by "&" unless the connective says "or".
            query += plat::equalsIgnoringCase(connective, "or") ? " | " : " & ";
        }
    }
    query += databaseType == 1 ? "\")>0" : "\")=1";
}

// The item types of a criteria search, in the order given, up to the first empty name.
std::vector<std::string> itemTypesOf(const DocSearchArea* area)
{
    std::vector<std::string> types;
    for (const auto& name : area->aachItemTypes) {
        const std::string type = textOf(name);
        if (type.empty())
            break;
        types.push_back(type);
    }
    return types;
}

bool singleType(const DocSearchArea* area)
{
    return !(area->dwOptions & kDocSearchAllItemTypes) && itemTypesOf(area).size() == 1;
}

}  // namespace

HRESULT vyxsearchhf_DocCriteriaQueryBuildString(std::string* query, VyxQuery* vyxQuery, DocSearchArea* area,
                                                HfConnection* connection)
{
    query->clear();
    query->reserve(1024);
    if (area->dwOptions & kDocSearchRawQuery) {
        *query = textOf(area->achRawQuery);
        return S_OK;
    }
    const LONG databaseType = 0;   // the embedded repository answers the first product's dialect
    const std::vector<std::string> types = itemTypesOf(area);
    for (const auto& type : types)
        if (!hfIsQueryName(type.c_str())) {
            plat::tracef(traceLog(), plat::kTraceError, "Item type refused: %s", type.c_str());
            return E_INVALIDARG;
        }
    const bool anyType = (area->dwOptions & kDocSearchAllItemTypes) || types.empty();
    if (anyType)
        *query = "/*";
    else if (types.size() == 1)
        *query = "/" + types[0];
    else {
        *query = "(";
        for (std::size_t i = 0; i < types.size(); ++i)
            *query += (i ? " | /" : "/") + types[i];
        *query += ")";
    }
    const utlVyxList& criteria = vyxQuery->criteria;
    const utlVyxList& contents = vyxQuery->criteria2;
    if (criteria.dwNumInList > 0 || contents.dwNumInList > 0) {
        *query += " [";
        if (anyType)
            *query += "(@SEMANTICTYPE = " + std::to_string(hf::kSemanticDocument) + ") AND ";
        const auto* list = static_cast<const VyxCriteria*>(criteria.pArray.get());
        const bool caseOption = (area->dwOptions & kDocSearchCaseInsensitive) != 0;
        for (DWORD i = 0; i < criteria.dwNumInList; ++i)
            if (!writePropertyCriterion(*query, list[i], caseOption, connection))
                return E_INVALIDARG;
        if (contents.dwNumInList > 0) {
            if (criteria.dwNumInList > 0)
                *query += " AND ";
            writeContentsCriteria(*query, contents, databaseType, connection);
        }
        *query += "]";
    }
    const utlVyxList& sorts = vyxQuery->sortFields;
    if (singleType(area) && sorts.dwNumInList > 0) {
        const auto& first = static_cast<const VyxQuerySortField*>(sorts.pArray.get())[0];
        char searchName[kValueSize] = {};
        vyxdocumenthf_DocPropGetSearchName(searchName, sizeof searchName, first.achName);
        if (hfIsQueryName(searchName))
            *query += std::string(" SORTBY (@") + searchName + (first.lSortOrder ? " DESCENDING)" : " ASCENDING)");
    }
    plat::tracef(traceLog(), plat::kTraceData, "Query string: %s", query->c_str());
    return S_OK;
}

namespace {

// ---- Result sets ----------------------------------------------------------------------------------

// A result set being filled: the text position and the view's shared columns.
struct Filling {
    DocSearchResults* results;
    const DocViewDef* view;
    LONG flags;                  // search flags: the exclude bit
    std::string extensions;      // lower-cased
    LONG columnMap[kViewMaxFields];
    DWORD textPos = 0;
    // The attribute each view field reads, found at the first row.
    std::vector<std::string> fieldAttributes;
};

DWORD rowTextSize(const DocViewDef* view)
{
    return static_cast<DWORD>(std::max<LONG>(view->lFieldTextSize, 0)) + kRowTextOverhead;
}

DWORD fieldCount(const DocViewDef* view) { return static_cast<DWORD>(std::clamp<LONG>(view->lFieldCount, 0, kViewMaxFields)); }

// Clears the set and takes the view's display properties.
void startResults(DocSearchResults* results, const DocViewDef* view)
{
    vyxdmobj_DocSearchResultsFree(results);
    std::memset(static_cast<void*>(results), 0, sizeof *results);
    results->lLibType = vyxLibTypeHoldfastMgr;
    std::memcpy(&results->dwNumPropColumns, view->displayProps, kViewDisplayPropsSize);
    results->dwNumPropColumns = std::min<DWORD>(results->dwNumPropColumns, kSearchMaxPropColumns);
}

// The column map and sort list of a view.
void buildVyxQuery(VyxQuery* query, LONG* columnMap, const DocViewDef* view)
{
    const std::string name1 = textOf(view->achName1Prop);
    const std::string name2 = textOf(view->achName2Prop);
    for (DWORD i = 0; i < kViewMaxFields; ++i)
        columnMap[i] = -1;
    for (DWORD i = 0; i < fieldCount(view); ++i) {
        const std::string field = textOf(view->aachFields[i]);
        if (field == "ITEMID")
            columnMap[i] = kColItemId;
        else if (field == "VERSIONID")
            columnMap[i] = kColVersionId;
        else if (field == "PID")
            columnMap[i] = kColPid;
        else if (!name1.empty() && field == name1)
            columnMap[i] = kColName1;
        else if (!name2.empty() && field == name2)
            columnMap[i] = kColName2;
        else if (field == "FileName")
            columnMap[i] = kColFileName;
    }
    const LONG sorts = std::clamp<LONG>(view->lSortCount, 0, kViewMaxSortFields);
    for (LONG i = 0; i < sorts; ++i) {
        const std::string name = textOf(view->aSort[i].achName);
        bool present = false;
        const auto* list = static_cast<const VyxQuerySortField*>(query->sortFields.pArray.get());
        for (DWORD j = 0; j < query->sortFields.dwNumInList && !present; ++j)
            present = plat::equalsIgnoringCase(textOf(list[j].achName), name);
        if (!present && !name.empty())
            vyxdmobj_VyxQuerySortFieldListAdd(&query->sortFields, name.c_str(), view->aSort[i].lDescending);
    }
}

// Sizes the set for rows rows and stores the library name at the start of the text.
HRESULT preAllocate(Filling& f, DWORD rows, HfConnection* connection)
{
    DocSearchResults* r = f.results;
    r->dwNumRows = rows;
    r->dwTextSize = rows * rowTextSize(f.view);
    r->dwNumColumns = r->dwNumPropColumns + kFixedColumns;
    r->dwNumItems = rows;
    HRESULT hr = vyxdmobj_DocSearchResultsAlloc(r);
    r->dwNumRows = 0;
    r->dwNumItems = 0;
    if (FAILED(hr))
        return hr;
    const std::string library = textOf(connection->session.hdr.achName);
    vyxutil_utlSafeStrcpy(r->pText.get(), r->dwTextSize, library.c_str());
    f.textPos = static_cast<DWORD>(std::min<std::size_t>(library.size() + 1, r->dwTextSize));
    return S_OK;
}

// Grows the set by rows rows, keeping the rows filled so far.
HRESULT extend(Filling& f, DWORD rows)
{
    DocSearchResults* r = f.results;
    const DWORD filled = r->dwNumRows;
    HRESULT hr = vyxdmobj_DocSearchResultsExtend(r, rows, rowTextSize(f.view));
    r->dwNumRows = filled;
    r->dwNumItems = filled;
    return hr;
}

// Stores text at the text position as column column of the row.
void storeField(Filling& f, DWORD rowBase, DWORD column, const std::string& text)
{
    DocSearchResults* r = f.results;
    char* area = r->pText.get();
    r->pOffsets.get()[rowBase + column] = f.textPos;
    const DWORD left = f.textPos < r->dwTextSize ? r->dwTextSize - f.textPos : 0;
    if (left == 0)
        return;
    vyxutil_utlSafeStrcpy(area + f.textPos, left, text.c_str());
    f.textPos += static_cast<DWORD>(std::strlen(area + f.textPos)) + 1;
    f.textPos = std::min(f.textPos, r->dwTextSize);
}

// The attributes the view's fields read. A field names an attribute; one
// that names none of the library's attributes (the desktop's own view asks
// for "Title" whatever a library calls its title) reads the attribute the
// library shows under that name, its description, as a profile's attributes
// are found by display name: a library whose title attribute has another
// name still shows its titles there.
std::vector<std::string> fieldAttributes(const DocViewDef* view, HfConnection* connection)
{
    std::vector<std::string> names;
    for (DWORD i = 0; i < fieldCount(view); ++i)
        names.push_back(textOf(view->aachFields[i]));
    hf::Connection* repository = datastoreOf(connection);
    if (!repository)
        return names;
    try {
        auto defs = repository->definitions();
        std::vector<hf::AttributeDef> all;
        for (std::string& name : names) {
            if (name.empty() || defs.attribute(name))
                continue;
            if (all.empty())
                all = defs.attributes();
            for (const hf::AttributeDef& a : all)
                if (plat::equalsIgnoringCase(a.description, name)) {
                    name = a.name;
                    break;
                }
        }
    } catch (const std::exception& e) {
        plat::tracef(traceLog(), plat::kTraceError, "The view's attributes cannot be read: %s", e.what());
    }
    return names;
}

std::string itemValue(const char* name, const hf::ItemPtr& item, HfConnection* connection)
{
    if (!name || !name[0])
        return {};
    char value[kFieldValueSize] = {};
    vyxobjhf_DdoPropGetStringValue(name, value, sizeof value, item, connection);
    return value;
}

// One row for the item, unless the extension list leaves it out.
HRESULT addRow(Filling& f, const hf::ItemPtr& item, HfConnection* connection)
{
    char fileName[kFileNameSize] = {};
    vyxdocumenthf_DocumentGetFileName(fileName, sizeof fileName, item, connection);
    if (!f.extensions.empty() &&
        !vyxutil_fileValidateExtension(fileName, f.extensions.c_str(), (f.flags & kDocSearchExcludeExtensions) != 0)) {
        plat::traceDetail(traceLog(), "File extension did not pass validation");
        return S_OK;
    }
    DocSearchResults* r = f.results;
    const DWORD row = r->dwNumRows;
    const DWORD base = row * r->dwNumColumns;
    const hf::PersistentId& pid = item->pid();
    const std::string identity = hfPidToString(pid);
    storeField(f, base, kColItemId, pid.itemId);
    storeField(f, base, kColVersionId, pid.versionId);
    storeField(f, base, kColPid, identity);
    r->pOffsets.get()[base + kColLibrary] = 0;
    const std::string checkedOut = itemValue("Checked_Out_UserID", item, connection);
    storeField(f, base, kColName1, itemValue(f.view->achName1Prop, item, connection));
    storeField(f, base, kColName2, itemValue(f.view->achName2Prop, item, connection));
    const LONG state = std::atoi(itemValue(f.view->achStateProp, item, connection).c_str());
    const std::string flag = itemValue(f.view->achFlagProp, item, connection);
    DWORD flags = 0;
    if (!checkedOut.empty())
        flags |= kRowCheckedOut;
    if (!fileName[0])
        flags |= kRowUnprotected;
    flags |= (static_cast<DWORD>(state) & 0x3u) << kRowStateShift;
    if (plat::equalsIgnoringCase(flag, "YES"))
        flags |= kRowFlagged;
    r->pRowValues.get()[row] = flags;
    storeField(f, base, kColFileName, fileName);
    const DWORD columns = std::min<DWORD>(fieldCount(f.view), r->dwNumPropColumns);
    if (f.fieldAttributes.size() != fieldCount(f.view))
        f.fieldAttributes = fieldAttributes(f.view, connection);
    for (DWORD i = 0; i < columns; ++i) {
        const DWORD column = kFixedColumns + i;
        if (f.columnMap[i] >= 0) {
            r->pOffsets.get()[base + column] = r->pOffsets.get()[base + static_cast<DWORD>(f.columnMap[i])];
            continue;
        }
        const std::string field = textOf(f.view->aachFields[i]);
        if (plat::equalsIgnoringCase(field, "item-type"))
            storeField(f, base, column, item->itemTypeName());
        else if (plat::equalsIgnoringCase(field, "PID"))
            storeField(f, base, column, identity);
        else
            storeField(f, base, column, itemValue(f.fieldAttributes[i].c_str(), item, connection));
    }
    // Display columns without a view field share one empty text.
    for (DWORD column = kFixedColumns + columns; column < r->dwNumColumns; ++column) {
        if (column == kFixedColumns + columns)
            storeField(f, base, column, "");
        else
            r->pOffsets.get()[base + column] = r->pOffsets.get()[base + kFixedColumns + columns];
    }
    DocSearchResultItem& entry = r->pItems.get()[row];
    entry.lParent = -1;
    entry.lRow = static_cast<LONG>(row);
    r->dwNumItems = row + 1;
    r->dwNumRows = row + 1;
    return S_OK;
}

// After a search: the counters, and the resume key when more rows exist.
void updateSearch(SearchHead* head, Filling& f, bool more)
{
    DocSearchResults* r = f.results;
    head->lReturned = static_cast<LONG>(r->dwNumRows);
    head->lRunningTotal += static_cast<LONG>(r->dwNumRows);
    r->dwTextSize = r->pText.get() ? f.textPos : 0;
    const bool underMaximum = head->dwMaxResults == 0 ||
                              static_cast<DWORD>(head->lRunningTotal) < head->dwMaxResults;
    if (more && underMaximum) {
        head->lMoreResults = 1;
        const char* last = "";
        if (r->dwNumRows > 0) {
            const DWORD offset = r->pOffsets.get()[(r->dwNumRows - 1) * r->dwNumColumns + kColItemId];
            last = offset < r->dwTextSize ? r->pText.get() + offset : "";
        }
        vyxutil_utlSafeStrcpy(head->achResumeKey, sizeof head->achResumeKey, last);
    } else {
        std::memset(head->achResumeKey, 0, sizeof head->achResumeKey);
    }
}

struct Prepared {
    VyxQuery query{};
    Filling fill{};
    ~Prepared() { vyxdmobj_VyxQueryFree(&query); }
};

// Clears the set and the call's counters and builds the query record from the view.
void prepare(Prepared& p, DmObj* search, DocSearchResults* results)
{
    SearchHead* head = searchHead(search);
    DocSearchArea* area = docSearchArea(search);
    startResults(results, &area->view);
    head->lFound = 0;
    head->lReturned = 0;
    head->lMoreResults = 0;
    for (char& c : area->achExtensions)
        c = plat::asciiLower(c);
    p.fill.results = results;
    p.fill.view = &area->view;
    p.fill.flags = area->lFlags;
    p.fill.extensions = textOf(area->achExtensions);
    buildVyxQuery(&p.query, p.fill.columnMap, &area->view);
}

// Runs a query for the requested rows: at once up to one batch, else through a cursor.
HRESULT runQuery(Prepared& p, DmObj* search, const std::string& query, LONG retrieve, HfConnection* connection)
{
    static constexpr const char* kName = "vyxsearchhf_DocSearch";
    SearchHead* head = searchHead(search);
    DWORD requested = head->dwRequested;
    if (head->dwMaxResults != 0 && requested > head->dwMaxResults)
        requested = head->dwMaxResults;
    hf::Connection* datastore = datastoreOf(connection);
    if (requested <= kBatchLimit) {
        plat::traceDetail(traceLog(), "Amount requested is less than the max fetch size, use evaluate()");
        // One more than requested tells whether more rows exist.
        const hf::QueryOptions options = {
            {"MAX_RESULTS", hf::Value::text(std::to_string(requested + 1))},
            {"RETRIEVE_OPTION", hf::Value::longInt(retrieve)},
            {"End", hf::Value::longInt(0)},
        };
        vyxdmobj_TraceLogPrintfMessageSession(2, &connection->session, "%s: %s max results %d\n", kName,
                                              query.c_str(), static_cast<int>(requested));
        std::vector<hf::ItemPtr> items = datastore->evaluate(query, hf::kQueryLanguage, options);
        const bool more = items.size() > requested;
        if (more)
            items.resize(requested);
        // The number found is that of the rows taken: the one row more only
        // tells that more exist (the more-results flag); counted as found,
        // it would have the desktop's list tell of rows not listed that the
        // library does not hold.
        head->lFound = static_cast<LONG>(items.size());
        if (!items.empty()) {
            HRESULT hr = preAllocate(p.fill, static_cast<DWORD>(items.size()), connection);
            if (FAILED(hr))
                return hr;
            for (const auto& item : items) {
                hr = addRow(p.fill, item, connection);
                if (FAILED(hr))
                    return hr;
                ++head->dwProcessed;
            }
        }
        updateSearch(head, p.fill, more);
        return S_OK;
    }
    plat::traceDetail(traceLog(), "Amount requested is greater than the max fetch size. Use execute()");
    // The cursor takes its results when it is opened: it is asked for the
    // rows the loop below takes and the one that tells whether more exist,
    // within the maximum, so that a search of a few thousand rows reads no
    // more of a large library than those (the rows handed back are the same).
    DWORD rowsNeeded = requested + 1;
    if (head->dwMaxResults != 0 && rowsNeeded > head->dwMaxResults)
        rowsNeeded = head->dwMaxResults;
    const hf::QueryOptions options = {
        {"MAX_RESULTS", hf::Value::text(std::to_string(rowsNeeded))},
        {"PREFETCH_SIZE", hf::Value::longInt(static_cast<std::int32_t>(kBatchLimit))},
        {"RETRIEVE_OPTION", hf::Value::longInt(retrieve)},
        {"End", hf::Value::longInt(0)},
    };
    vyxdmobj_TraceLogPrintfMessageSession(2, &connection->session, "%s: %s\n", kName, query.c_str());
    auto cursor = datastore->execute(query, hf::kQueryLanguage, options);
    struct Close {
        hf::Cursor* cursor;
        ~Close() { cursor->close(); }
    } close{cursor.get()};
    DWORD taken = 0;
    bool first = true;
    bool more = false;
    for (;;) {
        if (taken >= requested) {
            more = !cursor->fetchNext(1).empty();   // one more tells whether more rows exist
            break;
        }
        const DWORD ask = std::min(requested - taken, kBatchLimit);
        std::vector<hf::ItemPtr> batch = cursor->fetchNext(ask);
        if (batch.empty())
            break;
        HRESULT hr = first ? preAllocate(p.fill, static_cast<DWORD>(batch.size()), connection)
                           : extend(p.fill, static_cast<DWORD>(batch.size()));
        if (FAILED(hr))
            return hr;
        first = false;
        for (const auto& item : batch) {
            hr = addRow(p.fill, item, connection);
            if (FAILED(hr))
                return hr;
            ++head->dwProcessed;
            ++taken;
        }
        if (batch.size() < ask)
            break;
    }
    head->lFound = static_cast<LONG>(taken);
    updateSearch(head, p.fill, more);
    return S_OK;
}

LONG retrieveOption(const DocSearchArea* area)
{
    return (area->lFlags & kDocSearchAllVersions) ? kRetrieveAllVersions : kRetrieveLatest;
}

HRESULT searchByCriteria(DmObj* search, DocSearchResults* results, HfConnection* connection)
{
    Prepared p;
    prepare(p, search, results);
    DocSearchArea* area = docSearchArea(search);
    if (area->criteria.dwNumInList == 0 && area->contents.dwNumInList == 0 &&
        !(area->dwOptions & kDocSearchRawQuery)) {
        plat::traceData(traceLog(), "Field list empty, contents list empty, and do not use HF query string");
        return S_OK;
    }
    vyxdmobj_VyxQueryCriteriaListAppendList(&p.query.criteria, &area->criteria);
    vyxdmobj_VyxQueryCriteriaListAppendList(&p.query.criteria2, &area->contents);
    std::string query;
    HRESULT hr = vyxsearchhf_DocCriteriaQueryBuildString(&query, &p.query, area, connection);
    if (FAILED(hr))
        return hr;
    vyxdmobj_TraceLogPrintfMessageSession(2, &connection->session, "%s: %s\n", "vyxsearchhf_DocSearchByCriteria",
                                          query.c_str());
    return runQuery(p, search, query, retrieveOption(area), connection);
}

HRESULT searchFolder(DmObj* search, DocSearchResults* results, HfConnection* connection)
{
    Prepared p;
    prepare(p, search, results);
    const FolderId* folder = docSearchFolder(search);
    char name[sizeof folder->achLocalId] = {};
    vyxutil_utlSafeStrcpy(name, sizeof name, folder->achLocalId);
    const std::string query = "/" + std::string(kFolderType) + " [@VYXObjKey = " +
                              hfQueryLiteral(folderItemKey(name)) + "] /OUTBOUNDLINK[@LINKTYPE = " +
                              hfQueryLiteral(hf::kFolderLinkType) + "] /@TARGETITEMREF => *";
    plat::tracef(traceLog(), plat::kTraceDetail, "Query string: %s", query.c_str());
    // Every path honours the all-versions bit.
    HRESULT hr = runQuery(p, search, query, retrieveOption(docSearchArea(search)), connection);
    plat::tracef(traceLog(), plat::kTraceDetail, "Num returned: %ld", static_cast<long>(results->dwNumRows));
    return hr;
}

}  // namespace

HRESULT vyxsearchhf_DocSearchExec(DmObj* search, DocSearchResults* results, HfConnection* connection)
{
    if (!search || !results || !datastoreOf(connection))
        return E_INVALIDARG;
    SearchHead* head = searchHead(search);
    if (head->lSearchKind != kSearchKindDocuments)
        return E_FAIL;
    const LONG type = docSearchArea(search)->lFlags & kDocSearchTypeMask;
    switch (type) {
    case kDocSearchCriteria: {
        Operation op(connection, "vyxsearchhf_DocSearchByCriteria");
        return op.finish(OBJHF_GUARDED(connection, [&] { return searchByCriteria(search, results, connection); }));
    }
    case kDocSearchNothing:
        return S_OK;
    case kDocSearchFolder: {
        const FolderId* folder = docSearchFolder(search);
        if ((folder->dwFlags & kFolderIdRepository) || folder->lLibType != vyxLibTypeHoldfastMgr)
            return E_FAIL;
        Operation op(connection, "vyxsearchhf_DocSearchByVyxFolder");
        return op.finish(OBJHF_GUARDED(connection, [&] { return searchFolder(search, results, connection); }));
    }
    default:
        return E_FAIL;
    }
}

HRESULT vyxsearchhf_GetDocResultsFromDocIdList(DocSearchResults* results, const utlVyxList* docIds,
                                               const DocViewDef* view, HfConnection* connection)
{
    if (!results || !view)
        return E_INVALIDARG;
    vyxdmobj_DocSearchResultsFree(results);
    std::memset(static_cast<void*>(results), 0, sizeof *results);
    if (!docIds || docIds->dwNumInList == 0 || !docIds->pArray.get()) {
        plat::traceDetail(traceLog(), "Doc Id list is empty");
        return S_OK;
    }
    return OBJHF_GUARDED(connection, [&]() -> HRESULT {
        startResults(results, view);
        Prepared p;
        p.fill.results = results;
        p.fill.view = view;
        buildVyxQuery(&p.query, p.fill.columnMap, view);
        HRESULT hr = preAllocate(p.fill, docIds->dwNumInList, connection);
        if (FAILED(hr))
            return S_OK;
        const auto* ids = static_cast<const DocId*>(docIds->pArray.get());
        for (DWORD i = 0; i < docIds->dwNumInList; ++i) {
            const DocIdHoldfast& id = ids[i].id.holdfast;
            char itemId[sizeof id.achItemId] = {};
            char versionId[sizeof id.achVersion] = {};
            vyxutil_utlSafeStrcpy(itemId, sizeof itemId, id.achItemId);
            if (view->lUseVersion)
                vyxutil_utlSafeStrcpy(versionId, sizeof versionId, id.achVersion);
            hf::ItemPtr item;
            hr = vyxdocumenthf_DocumentGet(&item, itemId, versionId, 0, nullptr, connection);
            if (SUCCEEDED(hr) && item) {
                try {
                    item->retrieve(hf::kRetrieveAttributes);
                } catch (const hf::Exception&) {
                    item.reset();
                }
            }
            if (FAILED(hr) || !item) {
                // A document that is gone leaves no row; the others still get theirs.
                OBJHF_FAIL(view->lUseVersion ? "Error getting old version of document"
                                             : "Error getting current version of document");
                continue;
            }
            addRow(p.fill, item, connection);
        }
        results->dwTextSize = p.fill.textPos;
        return S_OK;
    });
}

// ---- Compound-document lists ------------------------------------------------------------------

namespace {

// The settings of a compound-document list search, after the copy of the node.
struct CpDocSearchSettings {
    LONG lDirection;             // 0: the children of the node's parent document
    LONG lUnused;
    LONG lRepeat;                // 1: no check against repeated documents
    LONG lVersions;              // 1: keep every version of a document
    LONG lRemoved;               // 1: keep links whose sequence number is negative
};
constexpr std::size_t kCpDocNodeCopy = offsetof(SearchHead, lSearchMode);
constexpr std::size_t kCpDocSettings = kCpDocNodeCopy + sizeof(CpDoc);
static_assert(offsetof(CpDocFilter, lFilterByCmd) == sizeof(CpDocSearchSettings));
static_assert(kCpDocSettings + sizeof(CpDocFilter) <= sizeof(VyxSearch));
constexpr DWORD kCpDocFirstLevelOnly = 0x3;   // bits 0 and 1 of the filter's depth word

const CpDocFilter* cpDocFilter(DmObj* search)
{
    return reinterpret_cast<const CpDocFilter*>(reinterpret_cast<const BYTE*>(search) + kCpDocSettings);
}
const CpDocSearchSettings* cpDocSettings(DmObj* search)
{
    return reinterpret_cast<const CpDocSearchSettings*>(reinterpret_cast<const BYTE*>(search) + kCpDocSettings);
}


// The query of the links below the node's parent document (direction 0) or
// of the links that refer to its child document; empty when there is none.
HRESULT cpDocQuery(std::string* query, const CpDoc* node, bool children, HfConnection* connection)
{
    const DocIdHoldfast& id = children ? node->parent.id.holdfast : node->child.id.holdfast;
    const std::string itemId = textOf(id.achItemId);
    const std::string versionId = textOf(id.achVersion);
    const std::string which = versionId.empty()
                                  ? "/*[(@ITEMID = " + hfQueryLiteral(itemId) + ")]"
                                  : "/*[(@ITEMID = " + hfQueryLiteral(itemId) + ") AND (@VERSIONID = " +
                                        std::to_string(std::atol(versionId.c_str())) + ")]";
    if (!children) {
        *query = which + "/REFERENCEDBY/@REFERENCER => *";
        return S_OK;
    }
    // The links below a document are stored with it: a document that is no
    // longer stored (a delete tidying its links away) has none.
    hf::ItemPtr parent;
    HRESULT hr = objhf::documentIfStored(&parent, itemId.c_str(), versionId.c_str(), connection);
    if (hr == S_FALSE) {
        plat::traceDetail(traceLog(), "The document is not stored: no links");
        return S_FALSE;
    }
    if (FAILED(hr) || !parent) {
        OBJHF_FAIL("Error getting document");
        return FAILED(hr) ? hr : E_FAIL;
    }
    parent->retrieve(hf::kRetrieveAttributes);
    const auto type = datastoreOf(connection)->definitions().itemType(parent->itemTypeName());
    if (!type) {
        OBJHF_FAIL("Error getting itemtype def");
        return S_FALSE;
    }
    char component[kCpDocComponentNameSize] = {};
    if (FAILED(vyxobjhf_CpDocLinkComponentBuildName(component, sizeof component, *type, connection)) ||
        !hfIsQueryName(component)) {
        OBJHF_FAIL("Error building the cpdoc link component name");
        return S_FALSE;
    }
    // A library whose link component was never made (no document of the
    // type was ever given a link) has no link rows to look in: the document
    // has no children, which is an empty list and no failure.
    if (!datastoreOf(connection)->definitions().componentType(component)) {
        plat::traceDetail(traceLog(), "The item type has no link component: no links");
        return S_FALSE;
    }
    *query = which + "/" + component;
    return S_OK;
}

// A document as the id comparisons of the tree see it: its library type and
// its item id with ASCII letters folded (vyxdmobj_DocIdsAreSame); empty for
// an id that names no repository's document, which is the same as none.
std::string docKey(const DocId& id)
{
    const auto field = [](const auto& text) { return std::string_view(text, strnlen(text, sizeof text)); };
    std::string_view item;
    switch (id.lLibType) {
    case vyxLibTypeVelcorDoc: item = field(id.id.velcor.achDocId); break;
    case vyxLibTypeBrixomDS: item = field(id.id.brixom.achItemId); break;
    case vyxLibTypeHoldfastMgr: item = field(id.id.holdfast.achItemId); break;
    default: return {};
    }
    std::string key = std::to_string(id.lLibType) + ":";
    for (char c : item)
        key += plat::asciiUpper(c);
    return key;
}

// What one list search knows while it runs. A much-used document has
// hundreds or thousands of links a level: each link is checked against the
// node's entries and the whole tree, and a document may be searched in more
// than one branch. The documents of the tree are counted by key, so that a
// check is one lookup rather than a walk of the tree, and each query's links
// are read from the repository once a search.
class CpDocSearchState {
public:
    CpDocSearchState(const CpDoc* root, bool children) : children_(children)
    {
        countTree(root);
    }
    ~CpDocSearchState()
    {
        for (auto& [query, links] : queries_)
            for (std::vector<BYTE>& link : links.records)
                vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(link.data()));
    }
    CpDocSearchState(const CpDocSearchState&) = delete;
    CpDocSearchState& operator=(const CpDocSearchState&) = delete;

    // The document whose links a node's search reads: its parent in
    // direction 0, its child otherwise.
    DocId& searched(CpDoc& node) const { return cpDocSearchedId(node, children_); }
    const DocId& searched(const CpDoc& node) const { return cpDocSearchedId(node, children_); }

    // Whether a document is anywhere in the tree (vyxdmobj_CpDocIsAlreadyNodeInTree),
    // and whether it is the searched document of a node (in direction 0
    // vyxdmobj_CpDocIsAlreadyParentNodeInTree), by key.
    bool inTree(const std::string& key) const { return holds(documents_, key); }
    bool searchedInTree(const DocId& id) const { return holds(searched_, docKey(id)); }

    // A node joins the tree (with its children), or its searched document changes.
    void added(const CpDoc* node) { countTree(node); }
    void searchedChanging(const CpDoc& node, const DocId& to)
    {
        count(searched(node), -1);
        count(to, +1);
    }

    // The first entry of the node's list that names the document of the key
    // (the child in direction 0, the parent otherwise); -1 for none.
    LONG entryFor(CpDoc* node, const std::string& key, bool children)
    {
        Entries& entries = entries_[node];
        for (; entries.indexed < cpDocChildCount(node); ++entries.indexed) {
            const CpDoc* entry = cpDocChild(node, entries.indexed);
            std::string entryKey = docKey(children ? entry->child : entry->parent);
            if (!entryKey.empty())
                entries.first.emplace(std::move(entryKey), static_cast<LONG>(entries.indexed));
        }
        if (key.empty())
            return -1;
        const auto found = entries.first.find(key);
        return found == entries.first.end() ? -1 : found->second;
    }

    // The links a query found that were read and that the filters keep, in
    // the rows' order, each with the key of its new document (the child in
    // direction 0, the parent otherwise), and the number the query found.
    struct QueryLinks {
        LONG found = 0;
        std::vector<std::vector<BYTE>> records;
        std::vector<std::string> keys;
    };
    QueryLinks* known(const std::string& query)
    {
        const auto found = queries_.find(query);
        return found == queries_.end() ? nullptr : &found->second;
    }
    QueryLinks& remember(const std::string& query) { return queries_[query]; }

private:
    struct Entries {
        DWORD indexed = 0;
        std::unordered_map<std::string, LONG> first;
    };

    static bool holds(const std::unordered_map<std::string, int>& counts, const std::string& key)
    {
        if (key.empty())
            return false;
        const auto found = counts.find(key);
        return found != counts.end() && found->second > 0;
    }
    void count(const DocId& searchedId, int by)
    {
        const std::string key = docKey(searchedId);
        if (!key.empty()) {
            documents_[key] += by;
            searched_[key] += by;
        }
    }
    void countTree(const CpDoc* node)
    {
        count(searched(*node), +1);
        if (const std::string key = docKey(cpDocBroughtId(*node, children_)); !key.empty())
            documents_[key] += 1;
        for (DWORD i = 0; i < cpDocChildCount(node); ++i)
            countTree(cpDocChild(node, i));
    }

    bool children_;
    std::unordered_map<std::string, int> documents_;   // parent and child ids of every node
    std::unordered_map<std::string, int> searched_;    // searched ids of every node
    std::unordered_map<const CpDoc*, Entries> entries_;
    std::map<std::string, QueryLinks> queries_;
};

// Whether the link joins the node's list; may instead keep the later
// version in an entry that names the same document.
bool joinsList(CpDoc* node, CpDoc* root, const CpDoc* link, const std::string& linkedKey, bool children,
               const CpDocSearchSettings* settings, CpDocSearchState& state)
{
    if (link->lRelationFromFlag != 0)
        return true;
    const DocId& linked = children ? link->child : link->parent;
    if (settings->lVersions != 1) {
        if (const LONG i = state.entryFor(node, linkedKey, children); i >= 0) {
            DocId& known = children ? cpDocChild(node, static_cast<DWORD>(i))->child
                                    : cpDocChild(node, static_cast<DWORD>(i))->parent;
            vyxdmobj_IfDocIdsAreSameGetLatestVersion(&known, &known, &linked);
            return false;
        }
    }
    if (settings->lRepeat != 1) {
        if (children && node != root && vyxdmobj_DocIdsAreSame(&node->parent, &link->child) &&
            vyxdmobj_DocIdsAreSame(&node->child, &link->parent))
            return false;
        if (state.inTree(linkedKey))
            return false;
    }
    return true;
}

// Below this depth a tree is not searched further, whatever the switches say:
// a document that keeps referring to itself must not run away.
constexpr int kCpDocMaxDepth = 64;

// The links the query finds, read from its rows and kept by the filters, as
// the search's state remembers them (read from the repository the first time).
HRESULT queryLinks(CpDocSearchState::QueryLinks** links, const std::string& query, DmObj* search,
                   const CpDocSearchSettings* settings, CpDocSearchState& state, HfConnection* connection)
{
    if ((*links = state.known(query)) != nullptr) {
        searchHead(search)->lFound = (*links)->found;
        return S_OK;
    }
    std::vector<hf::ItemPtr> rows;
    const HRESULT hr = vyxsearchhf_QueryExec(&rows, query.c_str(), search, nullptr, connection);
    if (FAILED(hr))
        return hr;
    CpDocSearchState::QueryLinks& kept = state.remember(query);
    kept.found = searchHead(search)->lFound;
    for (const auto& row : rows) {
        if (!plat::equalsIgnoringCase(row->itemTypeName().substr(0, 9), "VYXCpDocs"))
            continue;
        std::vector<BYTE> bytes(sizeof(CpDoc));
        DmObj* link = reinterpret_cast<DmObj*>(bytes.data());
        vyxdmobj_ObjectInitialize(link, vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink, nullptr);
        const bool read = SUCCEEDED(vyxobjhf_CpDocLinkObjReadFromCpDocObj(link, row, connection));
        const CpDoc* cpDoc = reinterpret_cast<const CpDoc*>(link);
        if (read && (cpDoc->lSequence >= 0 || settings->lRemoved == 1) &&
            vyxdmobj_CpDocFilterApplyAllFilters(cpDoc, cpDocFilter(search)) == 1) {
            kept.keys.push_back(docKey(settings->lDirection == 0 ? cpDoc->child : cpDoc->parent));
            kept.records.push_back(std::move(bytes));
        } else {
            vyxdmobj_ObjectFree(link);
        }
    }
    *links = &kept;
    return S_OK;
}

HRESULT cpDocListSearch(DmObj* search, CpDoc* node, CpDoc* root, int depth, CpDocSearchState& state,
                        HfConnection* connection)
{
    Operation op(connection, "vyxsearchhf_CpDocListSearchExecInternal");
    // The record carries a copy of the node, without its children.
    CpDoc* copy = reinterpret_cast<CpDoc*>(reinterpret_cast<BYTE*>(search) + kCpDocNodeCopy);
    std::memcpy(static_cast<void*>(copy), node, offsetof(CpDoc, children));
    copy->hdr.objType = vyxDmObjTypeCpDocLink;
    copy->hdr.libType = vyxLibTypeHoldfastMgr;
    const CpDocSearchSettings* settings = cpDocSettings(search);
    const bool children = settings->lDirection == 0;
    if (!children && node->lRelationFromFlag != 0)
        return op.finish(E_FAIL);
    std::string query;
    HRESULT hr = cpDocQuery(&query, node, children, connection);
    if (hr != S_OK)
        return op.finish(FAILED(hr) ? hr : S_OK);
    plat::tracef(traceLog(), plat::kTraceDetail, "Query string: %s", query.c_str());

    CpDocSearchState::QueryLinks* links = nullptr;
    hr = queryLinks(&links, query, search, settings, state, connection);
    if (FAILED(hr)) {
        OBJHF_FAIL("Error executing query");
        return op.finish(hr);
    }
    if (links->found == 0) {
        plat::traceDetail(traceLog(), "No results found");
        return op.finish(S_OK);
    }
    for (std::size_t k = 0; k < links->records.size(); ++k) {
        const CpDoc* link = reinterpret_cast<const CpDoc*>(links->records[k].data());
        if (!joinsList(node, root, link, links->keys[k], children, settings, state))
            continue;
        // A link read from a row owns nothing but its list of children,
        // which is empty: the copy is the record's bytes.
        vyxdmobj_CpDocListAddObject(&node->children, reinterpret_cast<const DmObj*>(link));
        state.added(cpDocChild(node, cpDocChildCount(node) - 1));
    }
    searchHead(search)->lReturned = static_cast<LONG>(cpDocChildCount(node));

    // Each entry is searched in turn for the document it brings into the
    // tree; the tree's counts follow its searched document as it changes.
    if (!(cpDocFilter(search)->dwDepthMode & kCpDocFirstLevelOnly) && depth < kCpDocMaxDepth) {
        hr = cpDocSearchEachEntry(
            node, children, [&](const DocId& next) { return node != root && state.searchedInTree(next); },
            [&](CpDoc& entry, const DocId& id) {
                state.searchedChanging(entry, id);
                state.searched(entry) = id;
            },
            [&](CpDoc* entry) { return cpDocListSearch(search, entry, root, depth + 1, state, connection); });
        if (FAILED(hr))
            return op.finish(hr);
    }
    return op.finish(S_OK);
}

}  // namespace

HRESULT vyxsearchhf_CpDocListSearchExec(DmObj* search, DmObj* node, HfConnection* connection)
{
    if (!search || !node || !datastoreOf(connection))
        return E_INVALIDARG;
    CpDoc* tree = reinterpret_cast<CpDoc*>(node);
    return OBJHF_GUARDED(connection, [&] {
        CpDocSearchState state(tree, cpDocSettings(search)->lDirection == 0);
        return cpDocListSearch(search, tree, tree, 0, state, connection);
    });
}
