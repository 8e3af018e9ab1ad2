// server/repository/brixom/objp/objpsearch.h — what the searches of the
// object layer share: the search record as clients fill it, the query a
// search text is built from, the paging state a search carries between
// calls, and the result set built row by row.
#pragma once

#include "server/repository/brixom/objp/objpinternal.h"

// The search record (kind 77) is laid out once for every repository layer.
#include "server/repository/holdfast/objhf/searchrecord.h"

#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/searchresults.h"

#include <string>
#include <utility>
#include <vector>

namespace objp {

using objhf::DocSearchArea;
using objhf::DocViewDef;
using objhf::SearchHead;

inline constexpr std::size_t kViewColumnDescriptionsSize = objhf::kViewDisplayPropsSize;
// The restarted flag of a continued search: the word behind the more-rows flag.
inline constexpr std::size_t kSearchRestarted = 1548;
// Criteria searches of library type 2 name the folder they search in (a
// folder id of at most 10 characters) where other types keep their own criteria.
inline constexpr std::size_t kSearchFolderIdBrixom = offsetof(VyxSearch, libCriteria);

// Tables of the provider.
enum SearchTable : int { kTableCustomObject = 0, kTableDocument = 1, kTableVersion = 2 };

struct SearchQuery {
    int table = kTableDocument;
    std::string keyColumn = "brxId";
    std::vector<std::string> fields;
    std::vector<VyxCriteria> criteria;
    std::vector<VyxCriteria> contents;
    std::vector<std::pair<std::string, bool>> sort;   // name, descending
    std::vector<std::pair<std::string, plat::Variant>> providerProperties;
};

// The paging block of a search record, as one call reads and leaves it.
struct SearchPaging {
    LONG lMore = 0;
    LONG lRestarted = 0;
    DWORD dwMax = 0;
    DWORD dwPage = 0;
    LONG lFound = 0;
    DWORD dwPosition = 0;
    LONG lWindow = 0;
    LONG lReturned = 0;
    char achResumeKey[257] = {};
};
void pagingFromRecord(SearchPaging* paging, DmObj* search);
void pagingToRecord(DmObj* search, const SearchPaging& paging);

// The search text of a query; E_INVALIDARG for a name, operator or link
// that is none, or no fields.
HRESULT buildSearchStatement(std::string* text, const SearchQuery& query, ObjpContext* context);
// Runs one page of the query on the context's search connection; rows is a
// two-dimensional array, columns by rows, or empty.
HRESULT vyxsearchp_AdoQueryExec(plat::Variant* rows, SearchPaging* paging, const SearchQuery& query,
                                ObjpContext* context, const char* traceName);
LONG searchRowCount(const VARIANT& rows);
// Reads a criterion's value out of a search text from pos: a quoted value
// to its closing quote (doubled quotes are one), else the next blank-separated
// token; closing parentheses after it are counted. The position after it.
std::size_t vyxsearchp_SQLQueryReadValue(VyxCriteria* criterion, const std::string& text, std::size_t pos);
// The type of a document property by its description; 0 when it has none.
LONG searchPropertyType(const std::string& name, ObjpContext* context);
std::string searchRowText(const VARIANT& rows, LONG column, LONG row);

// A result set built row by row: the seven fixed fields (3 is the library
// name) and the property columns, texts packed when it is finished.
class ResultRows {
public:
    ResultRows(const void* columnDescriptions, DWORD propertyColumns, LONG libType);
    ~ResultRows();
    ResultRows(const ResultRows&) = delete;
    ResultRows& operator=(const ResultRows&) = delete;
    DWORD propertyColumns() const { return propertyColumns_; }
    void add(std::vector<std::string> fields, DWORD flags);
    std::size_t size() const { return rows_.size(); }
    HRESULT finish(DocSearchResults* out, const std::string& libraryName);

private:
    struct Row {
        std::vector<std::string> fields;
        DWORD flags;
    };
    DocSearchResults results_;
    DWORD propertyColumns_;
    std::vector<Row> rows_;
};

// Row flags of a document row.
inline constexpr DWORD kRowCheckedOut = 1u << 0;
inline constexpr DWORD kRowNoContent = kDocIdSettingNoContent;
inline constexpr DWORD kRowStatusShift = 10;
inline constexpr DWORD kRowLocked = 1u << 12;

// Adds a criterion joined to the ones before with "and".
void addCriterion(SearchQuery* query, const char* name, const char* op, const std::string& value);
// The configuration-search base query: custom objects of class "VYXCO" and
// the record's type name (filled in from its kind when empty).
HRESULT vyxobjp_CfgSearchBaseQuery(SearchQuery* query, DmObj* search);

}  // namespace objp
