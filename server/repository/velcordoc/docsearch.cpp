// server/repository/velcordoc/docsearch.cpp — document searches: the
// contents of a folder, searches by criteria and the checked-out documents,
// each answered a page at a time from the document view of the cabinet's
// document databases, and the full-text query text of criteria searches.
//
// A document is found by its 64-character item id: the cabinet id, then the
// key of the document in one of the cabinet's document databases. The
// cabinets, their databases and the columns of their document views are
// kept for the session in a cache of bounded size.

#include "server/repository/velcordoc/objdinternal.h"

#include "core/objects/queries/query.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/searchresults.h"
#include "core/util/fileprogram.h"
#include "core/util/vyxtime.h"
#include "platform/bstr.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

// ---- The cabinet cache ----------------------------------------------------------------

namespace objd {
namespace {

// These two limits bound what a session holds open: twenty cabinets with up to twenty databases
// apiece make at most 400 cached views. Paths past the twentieth database are kept as text only,
// so a lookup that gets as far as them pays for opening the database again.
constexpr std::size_t kCachedCabinets = 20;
constexpr std::size_t kCachedDatabases = 20;

// The place of a ViewColumn in its vector is also the index of its value in an entry's column
// values. Columns must therefore not be dropped or sorted, even when both texts are empty.
struct ViewColumn {
    std::string title;
    std::string item;
};

// An entry is in one of three states: not yet tried, tried with a view that can be read, or tried
// without one. The last is passed over for as long as the entry lives.
struct CachedDatabase {
    std::string path;
    bool tried = false;       // opened once; view stays empty when that failed
    Disp view;
    std::vector<ViewColumn> columns;
};

struct CachedCabinet {
    std::string id;
    std::vector<CachedDatabase> databases;   // at most kCachedDatabases held open
    std::vector<std::string> uncached;       // further databases, opened for each lookup
    // Index into databases of the one that answered last, or -1 until one has. A hit in an
    // uncached database does not set it, since that database is gone after the lookup.
    int lastUsed = -1;
    // The value of the cache's clock at the last use. The clock only counts up, so the smallest
    // stamp marks the entry to replace.
    unsigned long long stamp = 0;
};

}  // namespace
}  // namespace objd

// Declared outside the unnamed namespaces because ObjdContext holds a pointer to it. The context
// owns it: it is made on first use and deleted by releaseSearchCache.
struct ObjdSearchCache {
    std::vector<objd::CachedCabinet> cabinets;
    unsigned long long clock = 0;
};

namespace objd {
namespace {

constexpr const char* kDocumentView = "Quorl View";
constexpr std::size_t kIdSize = 64;
// An item id splits in the middle: characters 0 to 31 name the cabinet and characters 32 to 63 are
// the document's key in the view.
constexpr std::size_t kIdHalf = 32;

// ---- The search record as this layer reads it ---------------------------------------------

constexpr LONG kTypeMask = 0x7;
// The search type sits in the low three bits of lFlags, and single-bit switches follow it. A value
// of 0x19, for example, is 1 + 8 + 16: a criteria search over all versions with the extension list
// used to exclude.
constexpr LONG kTypeFolder = 0;
constexpr LONG kTypeCriteria = 1;
constexpr LONG kTypeCheckedOut = 2;
constexpr LONG kAllVersions = 1 << 3;
constexpr LONG kExcludeExtensions = 1 << 4;
constexpr DWORD kOptionAllCabinets = 1u << 0;
constexpr DWORD kOptionUpdateIndexes = 1u << 1;
constexpr int kCabinetSlots = 10;
constexpr int kViewColumns = 40;

// The view definition of a search, also the argument area of the get-view
// command: the search documents view the clients build, whose offsets are
// fixed because it travels inside search and command records.
struct ViewDefinition {
    char achNameColumn[65];
    char achName2Column[65];
    char achFlagColumn[65];
    char achFlag2Column[65];
    char achViewName[65];                       // 260
    BYTE pad1[3];
    BYTE settings[16];                          // 328: the view configuration's width and result limits
    // The source of a get-view row: 0 the document views, 1 the
    // document-library API. The view that the view-data command sends
    // leaves it 0.
    LONG lGetViewSource;                        // 344
    LONG lColumnCount;                          // 348
    char aachColumns[kViewColumns][65];         // 352
    BYTE columnDescriptions[3336];              // 2952: copied to the result set's head
    BYTE sortFields[364];                       // 6288
    LONG lRowTextSize;                          // 6652
};
// The offsets add up as follows. Five names of 65 bytes take 325, three bytes of padding reach 328
// and the settings end at 344. Forty columns of 65 bytes run from 352 to 2952, and the last field
// ends at 6656. A change to a field fails the build here instead of shifting what is read from a
// record.
static_assert(sizeof(ViewDefinition) == kViewSettingsSize);
static_assert(offsetof(ViewDefinition, lGetViewSource) == 344);
static_assert(offsetof(ViewDefinition, lColumnCount) == 348);
static_assert(offsetof(ViewDefinition, columnDescriptions) == 2952);
static_assert(offsetof(ViewDefinition, sortFields) == 6288);
static_assert(offsetof(ViewDefinition, lRowTextSize) == 6652);
constexpr LONG kGetViewThroughApi = 1;

// A second reading of the caller's VyxSearch, laid over the same memory. The paging fields are
// both input and output: a search writes its position, counts and last key back here, and the next
// page continues from them, so the caller must pass the same record again unchanged.
struct SearchRecord {
    DmObjHeader hdr;
    BYTE reserved1[76];
    LONG lSearchKind;           // 500
    LONG lResultKind;
    BYTE reserved2[1036];
    LONG lMore;                 // 1544
    LONG lRestart;              // 1548
    BYTE reserved3[4];
    DWORD dwMaximum;            // 1556: 0 none
    DWORD dwPageSize;           // 1560: 0 all remaining
    LONG lTotal;                // 1564
    // Counts matches read, not rows returned. Matches that gave no row move it on as well, so it
    // can run ahead of lReturned.
    DWORD dwPosition;           // 1568: the next match to read
    LONG lReturned;             // 1572: rows over all pages
    LONG lInPage;               // 1576
    char achLastKey[257];       // 1580
    BYTE pad1[3];
    LONG lFlags;                // 1840
    ViewDefinition view;        // 1844
    char achExtensions[264];    // 8500
    utlVyxList criteria;        // 8764; a folder-contents search keeps its folder id here
    utlVyxList contents;        // 8772
    BYTE reserved4[640];
    DWORD dwOptions;            // 9420
    FolderId cabinets[kCabinetSlots];   // 9424
};
// These checks pin the fields of this layout to their places, and where VyxSearch declares the
// same field, to that declaration. The size check keeps the overlay from reaching past the
// caller's record.
static_assert(offsetof(SearchRecord, lMore) == 1544);
static_assert(offsetof(SearchRecord, dwMaximum) == 1556);
static_assert(offsetof(SearchRecord, achLastKey) == 1580);
static_assert(offsetof(SearchRecord, lFlags) == 1840);
static_assert(offsetof(SearchRecord, achExtensions) == 8500);
static_assert(offsetof(SearchRecord, criteria) == offsetof(VyxSearch, criteria));
static_assert(offsetof(SearchRecord, contents) == offsetof(VyxSearch, contents));
static_assert(offsetof(SearchRecord, dwOptions) == offsetof(VyxSearch, dwLibCriteriaFlags));
static_assert(sizeof(SearchRecord) <= sizeof(VyxSearch));

// ---- Rows ---------------------------------------------------------------------------------

enum RowField : int { kFieldId = 0, kFieldVersion = 1, kFieldLibrary = 3, kFieldName = 4, kFieldName2 = 5, kFieldFile = 6 };
// The fixed fields come first in a row, and requested column i follows at kFixedFields + i. Field
// 2 is never filled, and the library in field 3 is supplied by fillResults because it is the same
// for every row.
constexpr int kFixedFields = static_cast<int>(kSearchFixedColumns);
constexpr DWORD kRowCheckedOut = 1u << 0;
constexpr DWORD kRowNoContent = 1u << 1;

struct Row {
    std::vector<std::string> fields;
    DWORD flags = 0;
};

// What one search asks of its rows.
struct RowPlan {
    // Points into the caller's view definition and is not a copy, so a plan must not outlive the
    // record it was made from.
    const ViewDefinition* view = nullptr;
    std::vector<std::string> requested;   // the requested column names
    std::vector<int> shared;              // per requested column: the fixed field it shares, or -1
    std::string extensions;
    bool exclude = false;
    std::vector<Row> rows;
};

// Works out once per search which requested columns repeat a fixed field. With a name column of
// "Subject" and the requested columns "Version", "Subject" and "Author", shared becomes 1, 4 and
// -1, and only the last has to be looked up in the document.
RowPlan planOf(const ViewDefinition& view, const char* extensions, bool exclude)
{
    RowPlan plan;
    plan.view = &view;
    plan.extensions = extensions ? fieldText(extensions, 264) : std::string();
    plan.exclude = exclude;
    // The count comes from the caller's record. Clamping it keeps the loop inside aachColumns, and
    // a negative count means no requested columns.
    const LONG count = std::clamp<LONG>(view.lColumnCount, 0, kViewColumns);
    const std::string name = fieldText(view.achNameColumn), name2 = fieldText(view.achName2Column);
    for (LONG i = 0; i < count; ++i) {
        const std::string column = fieldText(view.aachColumns[i]);
        int field = -1;
        if (equalNoCase(column, "Doc Id"))
            field = kFieldId;
        else if (equalNoCase(column, "Version"))
            field = kFieldVersion;
        else if (!name.empty() && equalNoCase(column, name))
            field = kFieldName;
        else if (!name2.empty() && equalNoCase(column, name2))
            field = kFieldName2;
        else if (equalNoCase(column, "File Name"))
            field = kFieldFile;
        // Both lists grow together, also for a column that shares nothing, so that one index
        // serves requested, shared and later ViewMap::requested.
        plan.requested.push_back(column);
        plan.shared.push_back(field);
    }
    return plan;
}

bool passesExtensions(const RowPlan& plan, const std::string& file)
{
    // An empty list lets everything through, including documents without a file. Otherwise the
    // same list either admits or excludes, depending on the plan.
    return plan.extensions.empty() ||
           vyxutil_fileValidateExtension(file.c_str(), plan.extensions.c_str(), plan.exclude ? 1 : 0) != 0;
}

// Text that does not start with a number gives 0, so a missing or unreadable flag column leaves
// its bits clear.
LONG numberOf(const std::string& text) { return static_cast<LONG>(std::strtol(text.c_str(), nullptr, 10)); }

DWORD flagBits(const std::string& checkedOut, const std::string& file, const std::string& flag, const std::string& flag2)
{
    DWORD flags = 0;
    if (!checkedOut.empty())
        flags |= kRowCheckedOut;
    if (file.empty())
        flags |= kRowNoContent;
    // The first flag keeps its low two bits, at bits 10 and 11, and the second keeps one, at bit
    // 12. For a checked-in document with a file, the flags "3" and "1" give 0xC00 + 0x1000 =
    // 0x1C00. Masking before the shift keeps a larger number from spilling into neighbouring bits.
    flags |= (static_cast<DWORD>(numberOf(flag)) & 0x3u) << 10;
    flags |= (static_cast<DWORD>(numberOf(flag2)) & 0x1u) << 12;
    return flags;
}

// Where the columns of one document view hold what the rows need.
struct ViewMap {
    // Each value is a column index, or -1 when the view has no such column. A -1 is not an error
    // except for id; the field then reads as empty text.
    int id = -1, version = -1, checkedOut = -1, name = -1, name2 = -1, flag = -1, flag2 = -1, file = -1, state = -1;
    std::vector<int> requested;
};

// The caller may name a column by its item or by the system property that stands for that item. An
// empty name matches nothing, otherwise an unset name column could claim a column without an item
// name.
bool itemMatches(const ViewColumn& c, const std::string& name)
{
    return !name.empty() && (equalNoCase(c.item, name) || equalNoCase(systemPropertyOfItem(c.item), name));
}

// Columns are counted by their place in the view, so that they line up
// with an entry's column values also when a column has no title.
HRESULT mapView(ViewMap* map, const std::vector<ViewColumn>& columns, const RowPlan& plan)
{
    *map = ViewMap{};
    const ViewDefinition& v = *plan.view;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ViewColumn& c = columns[i];
        if (c.title.empty() && c.item.empty())
            continue;
        const int at = static_cast<int>(i);
        // The first matching column keeps the slot, so later columns with the same title or item
        // change nothing. One column may still fill several slots, for instance when both name
        // columns are set alike.
        auto claim = [&](int& slot, bool match) {
            if (slot < 0 && match)
                slot = at;
        };
        claim(map->id, equalNoCase(c.item, "DocID"));
        claim(map->version, equalNoCase(c.title, "Version"));
        claim(map->checkedOut, equalNoCase(c.title, "Check Out User"));
        claim(map->name, itemMatches(c, fieldText(v.achNameColumn)));
        claim(map->name2, itemMatches(c, fieldText(v.achName2Column)));
        claim(map->flag, itemMatches(c, fieldText(v.achFlagColumn)));
        claim(map->flag2, itemMatches(c, fieldText(v.achFlag2Column)));
        claim(map->file, equalNoCase(c.item, "Filename"));
        claim(map->state, equalNoCase(c.item, "LCState"));
    }
    // The result gets one entry per requested column, found or not, to stay in step with
    // plan.requested. Unlike the fixed fields, a match here needs a column that has both a title
    // and an item.
    for (const std::string& name : plan.requested) {
        int found = -1;
        for (std::size_t i = 0; i < columns.size() && found < 0; ++i)
            if (!columns[i].title.empty() && !columns[i].item.empty() &&
                (equalNoCase(columns[i].title, name) || equalNoCase(systemPropertyOfItem(columns[i].item), name)))
                found = static_cast<int>(i);
        map->requested.push_back(found);
    }
    // Without the id column a row could not say which document it shows, so such a view counts as
    // unusable and the caller goes on to another database.
    return map->id < 0 ? E_FAIL : S_OK;
}

// A column value as the result set shows it; a date carries the time marker.
std::string valueText(const Variant& value)
{
    if (value.vt == plat::VT_DATE) {
        Variant date;
        char buffer[64] = {};
        if (SUCCEEDED(vyxutil_oleGetDateVariantFromTime(&date, static_cast<LONG>(std::llround(value.date)))) &&
            SUCCEEDED(vyxutil_oleGetVyxTimeStringFromDateVariant(buffer, sizeof buffer, &date)))
            return std::string(buffer) + kSearchTimeMarker;
        return {};
    }
    if (value.vt == plat::VT_EMPTY || value.vt == plat::VT_NULL)
        return {};
    // Other types go through the platform's conversion to text. A value that cannot be converted
    // shows as empty rather than failing the row.
    Variant t;
    if (FAILED(plat::VariantChangeType(&t, &value, 0, plat::VT_BSTR)))
        return {};
    return plat::bstrToUtf8(t.bstrVal);
}

// Adds the row of a view entry; a file name outside the extension filter
// leaves the document out without error.
HRESULT addRowFromEntry(RowPlan& plan, const Disp& entry, const std::string& prefix, const ViewMap& map,
                        ObjdContext* context)
{
    Disp values;
    HRESULT hr = callObject(&values, entry, "getColumnValues");
    if (FAILED(hr))
        return hr;
    const Disp bridge = held(context->bridge);
    // Reads one column as text. A missing column and a failed read both give empty text, so one
    // bad value does not cost the document its row.
    auto cell = [&](int column) -> std::string {
        Disp element;
        if (column < 0 || FAILED(callObject(&element, values, "elementAt", args(integer(column)))))
            return {};
        const Outcome r = invoke(bridge, "objectToVariant", args(object(element)));
        return FAILED(r.hr) ? std::string() : valueText(r.value);
    };
    // The file name is read before the other cells, so that a document outside the filter is given
    // up before their calls are made.
    const std::string file = cell(map.file);
    if (!passesExtensions(plan, file))
        return S_FALSE;
    Row row;
    row.fields.resize(kFixedFields + plan.requested.size());
    // The view holds only the document's half of the id. Putting the cabinet id in front restores
    // the full form that callers pass back and that paging compares.
    row.fields[kFieldId] = prefix + cell(map.id);
    row.fields[kFieldVersion] = cell(map.version);
    row.fields[kFieldName] = cell(map.name);
    row.fields[kFieldName2] = cell(map.name2);
    row.fields[kFieldFile] = file;
    row.flags = flagBits(cell(map.checkedOut), file, cell(map.flag), cell(map.flag2));
    for (std::size_t i = 0; i < plan.requested.size(); ++i) {
        std::string& out = row.fields[kFixedFields + i];
        // A shared column is copied from the fixed field filled above, so those fields must be set
        // before this loop. The life cycle state comes last: it is worked out from the state
        // column only when no view column answers to the requested name.
        if (plan.shared[i] >= 0)
            out = row.fields[static_cast<std::size_t>(plan.shared[i])];
        else if (map.requested[i] >= 0)
            out = cell(map.requested[i]);
        else if (equalNoCase(plan.requested[i], "Life Cycle State"))
            out = lifeCycleStateName(cell(map.state));
    }
    plan.rows.push_back(std::move(row));
    return S_OK;
}

// The columns of a document view.
HRESULT documentViewColumns(std::vector<ViewColumn>* out, const Disp& view)
{
    out->clear();
    Disp columns;
    LONG count = 0;
    HRESULT hr = callObject(&columns, view, "getColumns");
    if (SUCCEEDED(hr))
        hr = callLong(&count, columns, "size");
    for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
        Disp column;
        ViewColumn c;
        hr = callObject(&column, columns, "elementAt", args(integer(i)));
        if (SUCCEEDED(hr))
            hr = callText(&c.title, column, "getTitle");
        if (SUCCEEDED(hr))
            hr = callText(&c.item, column, "getItemName");
        // A column whose reading failed is still added, but the loop then ends with the error. The
        // vector is therefore only fit for use when S_OK is returned.
        out->push_back(std::move(c));
    }
    return hr;
}

// Opens a document database by path with its document view and that view's columns.
HRESULT openDocumentDatabase(CachedDatabase& d, ObjdContext* context)
{
    // Set before anything can fail, so that a database that cannot be opened is not tried again
    // for every document looked up.
    d.tried = true;
    Disp database, view;
    HRESULT hr = callObject(&database, held(context->gwSession), "getDatabase",
                            args(text(""), text(d.path), boolean(false)));
    if (SUCCEEDED(hr))
        hr = callObject(&view, database, "getView", args(text(kDocumentView)));
    // Columns are gathered in a local and stored together with the view only at the end. A failure
    // part way leaves the entry without a view, which is how addRowById recognises it as unusable.
    std::vector<ViewColumn> columns;
    if (SUCCEEDED(hr))
        hr = documentViewColumns(&columns, view);
    bool hasId = false;
    // The same id column is required by mapView. Checking it here as well keeps a view that could
    // never answer from being held.
    for (const ViewColumn& c : columns)
        hasId = hasId || equalNoCase(c.item, "DocID");
    if (FAILED(hr) || !hasId)
        return FAILED(hr) ? hr : E_FAIL;
    d.view = view;
    d.columns = std::move(columns);
    return S_OK;
}

// The cabinet gives its binder database by replica id and not by path, so the database is opened
// through a directory object instead of getDatabase.
HRESULT binderDatabaseOf(Disp* out, const Disp& cabinet, ObjdContext* context)
{
    std::string replica;
    Disp directory;
    HRESULT hr = callText(&replica, cabinet, "BinderDatabase");
    if (SUCCEEDED(hr))
        hr = callObject(&directory, held(context->gwSession), "getDbDirectory", args(text("")));
    return FAILED(hr) ? hr : callObject(out, directory, "openDatabaseByReplicaID", args(text(replica)));
}

// The paths of a cabinet's document databases from its binder database.
HRESULT databasePaths(std::vector<std::string>* out, const Disp& cabinet, ObjdContext* context)
{
    Disp binders, view, entries, entry;
    HRESULT hr = binderDatabaseOf(&binders, cabinet, context);
    if (SUCCEEDED(hr))
        hr = callObject(&view, binders, "getView", args(text("DocDbs")));
    if (FAILED(hr))
        return hr;
    // A failure in the walk keeps the databases found so far.
    if (FAILED(callObject(&entries, view, "getAllEntries")))
        return S_OK;
    const Disp bridge = held(context->bridge);
    for (WORD code = 0; SUCCEEDED(callObject(&entry, entries, "getFirstEntry", {}, &code)) && entry;) {
        Disp values, element;
        if (SUCCEEDED(callObject(&values, entry, "getColumnValues")) &&
            SUCCEEDED(callObject(&element, values, "elementAt", args(integer(1))))) {
            const Outcome r = invoke(bridge, "objectToVariant", args(object(element)));
            const std::string path = SUCCEEDED(r.hr) ? valueText(r.value) : std::string();
            if (!path.empty())
                out->push_back(path);
        }
        Disp next;
        if (FAILED(callObject(&next, entries, "getNextEntry", args(object(entry)))))
            break;
        entry = next;
    }
    return S_OK;
}

ObjdSearchCache& cacheOf(ObjdContext* context)
{
    // Made on first need, so a session that never looks up a document by id through the views
    // carries no cache.
    if (context->searchCache == nullptr)
        context->searchCache = new ObjdSearchCache;
    return *context->searchCache;
}

// The cabinet's cache entry, made on first use. A full cache gives up the
// cabinet used longest ago, so that the cache never grows past its room.
HRESULT cachedCabinet(CachedCabinet** out, const std::string& cabinetId, ObjdContext* context)
{
    ObjdSearchCache& cache = cacheOf(context);
    // A hit also renews the stamp, which is what keeps a cabinet in steady use from being
    // replaced. The pointer handed out refers into the vector and holds only until the next call
    // that adds or replaces a cabinet.
    for (CachedCabinet& c : cache.cabinets)
        if (equalNoCase(c.id, cabinetId)) {
            c.stamp = ++cache.clock;
            *out = &c;
            return S_OK;
        }
    Disp cabinet;
    std::vector<std::string> paths;
    HRESULT hr = callObject(&cabinet, held(context->library), "GetCabinetById", args(text(cabinetId)));
    if (SUCCEEDED(hr))
        hr = databasePaths(&paths, cabinet, context);
    // Nothing is cached on failure, so the next lookup asks the library again.
    if (FAILED(hr))
        return hr;
    CachedCabinet entry;
    entry.id = cabinetId;
    // Only the paths are recorded here; databases are opened when a lookup reaches them. Of 23
    // paths, the first 20 become cached entries and the other 3 go to uncached.
    for (std::string& p : paths) {
        if (entry.databases.size() < kCachedDatabases) {
            entry.databases.push_back({});
            entry.databases.back().path = std::move(p);
        } else {
            entry.uncached.push_back(std::move(p));
        }
    }
    entry.stamp = ++cache.clock;
    // The new entry is complete before the old one is overwritten, so a failure above leaves the
    // cache as it was. Assigning over the oldest also drops the views it held.
    if (cache.cabinets.size() >= kCachedCabinets) {
        auto oldest = std::min_element(cache.cabinets.begin(), cache.cabinets.end(),
                                       [](const CachedCabinet& a, const CachedCabinet& b) { return a.stamp < b.stamp; });
        *oldest = std::move(entry);
        *out = &*oldest;
    } else {
        cache.cabinets.push_back(std::move(entry));
        *out = &cache.cabinets.back();
    }
    return S_OK;
}

// The entry of a document in a view; a document with response entries
// shows its last one.
HRESULT entryByKey(Disp* out, const Disp& view, const std::string& key)
{
    Disp entry;
    HRESULT hr = callObject(&entry, view, "getEntryByKey", args(text(key), boolean(true)));
    if (FAILED(hr) || !entry)
        return FAILED(hr) ? hr : E_FAIL;
    // The child count and the navigator only refine the answer. If one of these calls fails, the
    // entry found by key stands.
    LONG children = 0;
    if (SUCCEEDED(callLong(&children, entry, "getChildCount")) && children > 0) {
        Disp navigator, last;
        if (SUCCEEDED(callObject(&navigator, view, "createViewNavFromChildren", args(object(entry), integer(128)))) &&
            SUCCEEDED(callObject(&last, navigator, "getLast")) && last)
            entry = last;
    }
    *out = entry;
    return S_OK;
}

// The row of a document by its item id, through the document views.
HRESULT addRowById(RowPlan& plan, const std::string& itemId, ObjdContext* context)
{
    // Both halves are cut at fixed places below, so an id of any other length is refused before it
    // reaches the cache or the library.
    if (itemId.size() != kIdSize)
        return E_INVALIDARG;
    const std::string cabinetId = itemId.substr(0, kIdHalf), key = itemId.substr(kIdHalf);
    CachedCabinet* cabinet = nullptr;
    HRESULT hr = cachedCabinet(&cabinet, cabinetId, context);
    if (FAILED(hr))
        return hr;
    ViewMap map;
    // Returns true once the document's entry is found, whatever comes of its row; hr then carries
    // the result, including S_FALSE for a filtered file. Returning false means only that another
    // database should be tried. The map is rebuilt on each attempt because column places differ
    // between views.
    auto tryDatabase = [&](CachedDatabase& d) -> bool {
        if (!d.tried)
            openDocumentDatabase(d, context);
        Disp entry;
        if (!d.view || FAILED(mapView(&map, d.columns, plan)) || FAILED(entryByKey(&entry, d.view, key)))
            return false;
        hr = addRowFromEntry(plan, entry, cabinetId, map, context);
        return true;
    };
    // Trying the last successful database first spares runs of documents from one database the
    // walk through the others. The loop below skips that index so that it is not asked twice.
    if (cabinet->lastUsed >= 0 && tryDatabase(cabinet->databases[static_cast<std::size_t>(cabinet->lastUsed)]))
        return hr;
    for (std::size_t i = 0; i < cabinet->databases.size(); ++i)
        if (static_cast<int>(i) != cabinet->lastUsed && tryDatabase(cabinet->databases[i])) {
            cabinet->lastUsed = static_cast<int>(i);
            return hr;
        }
    // These databases live in a local entry that is dropped after the attempt, which keeps the
    // number held open within the limit.
    for (const std::string& path : cabinet->uncached) {
        CachedDatabase d;
        d.path = path;
        if (tryDatabase(d))
            return hr;
    }
    // The error is explicit because hr still holds the success of cachedCabinet when no database
    // had the document.
    return E_FAIL;
}

// The row of a document read from its latest revision through the
// document-library API; a file name outside the extension filter leaves it
// out without error.
HRESULT addRowThroughApi(RowPlan& plan, const std::string& itemId, ObjdContext* context)
{
    Disp document;
    HRESULT hr = openLatestDocument(&document, itemId, context);
    if (FAILED(hr))
        return hr;
    // A property that cannot be read counts as empty, in the same way as a missing view column.
    auto property = [&](const std::string& name) {
        std::string value;
        return SUCCEEDED(readDocumentProperty(&value, document, name)) ? value : std::string();
    };
    const ViewDefinition& v = *plan.view;
    const std::string file = property("FileName");
    if (!passesExtensions(plan, file))
        return S_FALSE;
    Row row;
    row.fields.resize(kFixedFields + plan.requested.size());
    row.fields[kFieldId] = property("Id");
    // The version is put together from two properties: version 2 with draft 1 reads "2.1". Here
    // the id comes whole from the document, so no cabinet prefix is added.
    row.fields[kFieldVersion] = property("VersionNumber") + "." + property("DraftNumber");
    row.fields[kFieldName] = property(fieldText(v.achNameColumn));
    row.fields[kFieldName2] = property(fieldText(v.achName2Column));
    row.fields[kFieldFile] = file;
    row.flags = flagBits(property("CheckedOutUserName"), file, property(fieldText(v.achFlagColumn)),
                         property(fieldText(v.achFlag2Column)));
    for (std::size_t i = 0; i < plan.requested.size(); ++i)
        row.fields[kFixedFields + i] = plan.shared[i] >= 0 ? row.fields[static_cast<std::size_t>(plan.shared[i])]
                                                           : property(plan.requested[i]);
    plan.rows.push_back(std::move(row));
    return S_OK;
}

// ---- Paging ---------------------------------------------------------------------------------

// A collection of matches read by index from 0: the key of a match and the
// row it gives.
struct Matches {
    LONG total = 0;
    // The key must be readable without adding a row, because page also uses it to look back at a
    // match that an earlier page has already read.
    std::function<HRESULT(LONG, std::string*)> key;
    std::function<HRESULT(LONG, const std::string&)> addRow;
};

void finishPaging(SearchRecord& s, const RowPlan& plan, std::size_t added)
{
    // lReturned adds up over the pages while lInPage is for this one only. With 25 matches that
    // all give rows and a page size of 10, the first call ends at position 10 with lMore 1, and
    // the third ends at 25 with lMore 0.
    s.lReturned += static_cast<LONG>(added);
    s.lInPage = static_cast<LONG>(added);
    // Without a maximum a page that stops short of the total still has more.
    const bool underMaximum = s.dwMaximum == 0 || static_cast<DWORD>(s.lReturned) < s.dwMaximum;
    if (static_cast<LONG>(s.dwPosition) < s.lTotal && underMaximum) {
        // Page stops right after the match that filled it, so the id of the last row belongs to
        // the match just before dwPosition. That is the one the next call compares.
        s.lMore = 1;
        storeText(s.achLastKey, plan.rows.empty() ? std::string() : plan.rows.back().fields[kFieldId]);
    } else {
        s.lMore = 0;
        std::memset(s.achLastKey, 0, sizeof s.achLastKey);
    }
}

HRESULT page(SearchRecord& s, RowPlan& plan, const Matches& m)
{
    s.lTotal = m.total;
    s.lMore = 0;
    // An empty list ends the search. If earlier pages had been read, the matches have gone since,
    // so the position and counts go back to the start and lRestart tells the caller.
    if (m.total <= 0) {
        if (s.dwPosition != 0) {
            s.dwPosition = 0;
            s.lReturned = 0;
            std::memset(s.achLastKey, 0, sizeof s.achLastKey);
            s.lRestart = 1;
        }
        s.lInPage = 0;
        return S_OK;
    }
    const DWORD total = static_cast<DWORD>(m.total);
    // A page size of 0 asks for what is left. The comparison before the subtraction keeps a
    // position beyond the total from wrapping round to a huge unsigned count.
    DWORD wanted = s.dwPageSize ? s.dwPageSize : (total > s.dwPosition ? total - s.dwPosition : 0);
    // Tests whether the list changed between two calls: the match just before the position must
    // still have the id stored in achLastKey. A difference is reported through lRestart.
    if (s.dwPosition != 0) {
        std::string key;
        if (s.dwPosition > total || FAILED(m.key(static_cast<LONG>(s.dwPosition - 1), &key)) ||
            !equalNoCase(key, fieldText(s.achLastKey))) {
            wanted += static_cast<DWORD>(std::max<LONG>(s.lReturned, 0));
            s.lReturned = 0;
            s.lRestart = 1;
        }
    }
    // The maximum covers all pages together. With a maximum of 15, 10 rows already returned and a
    // page size of 10, only 5 are wanted, and finishPaging then reports no more although matches
    // may remain. The test against done also keeps the subtraction from going below zero.
    if (s.dwMaximum != 0) {
        const DWORD done = static_cast<DWORD>(std::max<LONG>(s.lReturned, 0));
        wanted = done >= s.dwMaximum ? 0 : std::min(wanted, s.dwMaximum - done);
    }
    const std::size_t before = plan.rows.size();
    // The page is measured in rows added, not in matches read. A match that is filtered out, has
    // no key or cannot be found is passed over and the next one takes its place, so a page falls
    // short only when the matches run out.
    while (plan.rows.size() - before < wanted && s.dwPosition < total) {
        const LONG at = static_cast<LONG>(s.dwPosition++);
        std::string key;
        // The result of addRow is dropped on purpose: one document that cannot be shown must not
        // end the page.
        if (SUCCEEDED(m.key(at, &key)) && !key.empty())
            m.addRow(at, key);
    }
    finishPaging(s, plan, plan.rows.size() - before);
    return S_OK;
}

// A collection of the document library (Count, ItemByIndex from 0, Id).
Matches libraryMatches(const Disp& collection, RowPlan& plan, ObjdContext* context, HRESULT* hr)
{
    Matches m;
    *hr = callLong(&m.total, collection, "Count");
    // The collection is captured by value, which keeps it alive for as long as the Matches. The
    // plan in addRow is captured by reference and has to outlive it.
    m.key = [collection](LONG i, std::string* key) {
        Disp item;
        HRESULT r = callObject(&item, collection, "ItemByIndex", args(integer(i)));
        return FAILED(r) ? r : callText(key, item, "Id");
    };
    m.addRow = [&plan, context](LONG, const std::string& key) { return addRowById(plan, key, context); };
    return m;
}

// ---- The result set -----------------------------------------------------------------------

HRESULT fillResults(DocSearchResults* results, const ViewDefinition& view, const std::vector<Row>& rows,
                    ObjdContext* context)
{
    // Clears what the caller's result set held before, so that a set used for an earlier page can
    // be filled again.
    vyxdmobj_DocSearchResultsFree(results);
    results->lLibType = vyxLibTypeVelcorDoc;
    // The copy starts at dwNumPropColumns and runs over the column descriptions that follow it, so
    // it sets the count too. The cap must come after the copy and before the count is used to size
    // the rows.
    std::memcpy(&results->dwNumPropColumns, view.columnDescriptions, sizeof view.columnDescriptions);
    results->dwNumPropColumns = std::min<DWORD>(results->dwNumPropColumns, kSearchMaxPropColumns);
    const std::string library = fieldText(context->session->hdr.achName);
    const DWORD columns = kSearchFixedColumns + results->dwNumPropColumns;
    // The texts are sized to what the rows hold, so no field is ever cut.
    std::size_t size = library.size() + 2;
    for (const Row& r : rows)
        for (const std::string& f : r.fields)
            size += f.size() + 1;
    results->dwNumColumns = columns;
    results->dwNumRows = static_cast<DWORD>(rows.size());
    results->dwNumItems = static_cast<DWORD>(rows.size());
    results->dwTextSize = static_cast<DWORD>(size);
    HRESULT hr = vyxdmobj_DocSearchResultsAlloc(results);
    if (FAILED(hr)) {
        vyxdmobj_DocSearchResultsFree(results);
        return E_FAIL;
    }
    char* text = results->pText.get();
    std::memcpy(text, library.c_str(), library.size() + 1);
    // For a library named "Lib" the name fills bytes 0 to 3, byte 4 is the empty text and the
    // first field starts at 5. Cells store offsets into this buffer, so cells without a value can
    // all point to the same byte.
    DWORD at = static_cast<DWORD>(library.size() + 1);
    const DWORD empty = at++;   // fields a row does not set
    text[empty] = '\0';
    for (DWORD row = 0; row < rows.size(); ++row) {
        DWORD* offsets = results->pOffsets.get() + row * columns;
        for (DWORD column = 0; column < columns; ++column) {
            offsets[column] = empty;
            // Every row points to the one library name at offset 0.
            if (column == kFieldLibrary) {
                offsets[column] = 0;
                continue;
            }
            // Column 2 and columns beyond the row's fields keep the empty offset set above. Fields
            // beyond the result set's columns are simply not copied.
            if (column >= rows[row].fields.size() || column == 2)
                continue;
            const std::string& f = rows[row].fields[column];
            offsets[column] = at;
            std::memcpy(text + at, f.c_str(), f.size() + 1);
            at += static_cast<DWORD>(f.size() + 1);
        }
        results->pRowValues.get()[row] = rows[row].flags;
        // The list is flat: each item refers to its own row and has no parent or link.
        DocSearchResultItem& item = results->pItems.get()[row];
        item.lParent = -1;
        item.lRow = static_cast<LONG>(row);
        item.lLink = -1;
    }
    // The size computed earlier also counted fields that were not copied, so it is replaced by the
    // length really written.
    results->dwTextSize = at;
    return S_OK;
}

// ---- The searches ---------------------------------------------------------------------------

HRESULT checkedOutSearch(SearchRecord& s, RowPlan& plan, ObjdContext* context)
{
    Disp collection;
    HRESULT hr = callObject(&collection, held(context->library), "CheckedOutDocuments");
    if (FAILED(hr))
        return hr;
    const Matches m = libraryMatches(collection, plan, context, &hr);
    return FAILED(hr) ? hr : page(s, plan, m);
}

// The members of a folder of the suite, from the folder database.
HRESULT suiteFolderSearch(SearchRecord& s, const FolderId& folder, RowPlan& plan, ObjdContext* context)
{
    Disp database, view, entries;
    HRESULT hr = openDatabase(&database, kObjdFolderDatabase, context);
    if (SUCCEEDED(hr))
        hr = callObject(&view, database, "getView", args(text("VyxFolderMemberObjectsByFolderId")));
    if (SUCCEEDED(hr))
        hr = callObject(&entries, view, "getAllEntriesByKey", args(text(fieldText(folder.achLocalId)), boolean(true)));
    Matches m;
    if (SUCCEEDED(hr))
        hr = callLong(&m.total, entries, "getCount");
    if (FAILED(hr))
        return hr;
    const Disp bridge = held(context->bridge);
    // Matches count from 0 while getNthEntry counts from 1, so match 0 is entry 1. The id of the
    // member is the value at index 2 of the entry.
    m.key = [entries, bridge](LONG i, std::string* key) {
        Disp entry, values, element;
        HRESULT r = callObject(&entry, entries, "getNthEntry", args(integer(i + 1)));
        if (SUCCEEDED(r))
            r = callObject(&values, entry, "getColumnValues");
        if (SUCCEEDED(r))
            r = callObject(&element, values, "elementAt", args(integer(2)));
        if (FAILED(r))
            return r;
        const Outcome o = invoke(bridge, "objectToVariant", args(object(element)));
        *key = SUCCEEDED(o.hr) ? valueText(o.value) : std::string();
        return o.hr;
    };
    m.addRow = [&plan, context](LONG, const std::string& key) { return addRowById(plan, key, context); };
    return page(s, plan, m);
}

// The documents of a binder, from the binder's document database.
HRESULT binderSearch(SearchRecord& s, const FolderId& folder, RowPlan& plan, ObjdContext* context)
{
    const Disp library = held(context->library);
    Disp binder, cabinet, documents, directory, database;
    std::string cabinetId, replica;
    HRESULT hr = callObject(&binder, library, "GetBinderById", args(text(fieldText(folder.achRepositoryId))));
    if (SUCCEEDED(hr))
        hr = callObject(&cabinet, binder, "Cabinet");
    if (SUCCEEDED(hr))
        hr = callText(&cabinetId, cabinet, "Id");
    if (SUCCEEDED(hr))
        hr = callText(&replica, binder, "DocumentDatabase");
    if (SUCCEEDED(hr))
        hr = callObject(&directory, held(context->gwSession), "getDbDirectory", args(text("")));
    if (SUCCEEDED(hr))
        hr = callObject(&database, directory, "openDatabaseByReplicaID", args(text(replica)));
    if (SUCCEEDED(hr))
        hr = callObject(&documents, binder, "Documents");
    // The binder names its document database, so this search opens that one itself, in a local
    // entry, and neither uses nor fills the cabinet cache.
    CachedDatabase d;
    ViewMap map;
    if (SUCCEEDED(hr))
        hr = callObject(&d.view, database, "getView", args(text(kDocumentView)));
    if (SUCCEEDED(hr))
        hr = documentViewColumns(&d.columns, d.view);
    if (SUCCEEDED(hr))
        hr = mapView(&map, d.columns, plan);
    if (FAILED(hr))
        return hr;
    Matches m = libraryMatches(documents, plan, context, &hr);
    if (FAILED(hr))
        return hr;
    // Replaces the library-wide lookup: the entry is fetched straight from the binder's own view
    // by the second half of the id. An id too short to have that half gives an empty key. View,
    // map and cabinet id are captured by value so that the function does not depend on these
    // locals.
    m.addRow = [&plan, view = d.view, map, cabinetId, context](LONG, const std::string& key) {
        Disp entry;
        HRESULT r = entryByKey(&entry, view, key.size() > kIdHalf ? key.substr(kIdHalf) : std::string());
        return FAILED(r) ? r : addRowFromEntry(plan, entry, cabinetId, map, context);
    };
    return page(s, plan, m);
}

HRESULT folderSearch(SearchRecord& s, RowPlan& plan, ObjdContext* context)
{
    FolderId folder;
    // The bytes at the criteria list are a FolderId in this kind of search. Copying them out gives
    // a properly typed object instead of reading the list through another type.
    std::memcpy(&folder, &s.criteria, sizeof folder);
    if (folder.lLibType != vyxLibTypeVelcorDoc)
        return E_FAIL;
    // A repository folder is known by its flag or, from callers that set
    // only the repository id, by that id.
    const bool repository = (folder.dwFlags & kFolderIdRepository) || !fieldText(folder.achRepositoryId).empty();
    if (!repository)
        return suiteFolderSearch(s, folder, plan, context);
    // Of the repository's folder kinds only binders can be listed. Other kinds are refused before
    // the library is asked.
    if ((folder.dwKind & kFolderIdKindMask) != kBinder)
        return E_FAIL;
    return binderSearch(s, folder, plan, context);
}

// Brings the full-text index of each of the cabinet's document databases up to date.
void updateIndexes(const Disp& cabinet, ObjdContext* context)
{
    std::vector<std::string> paths;
    // Index updates are best effort. A cabinet or database that cannot be reached is skipped and
    // the search goes ahead with the index as it stands.
    if (FAILED(databasePaths(&paths, cabinet, context)))
        return;
    for (const std::string& path : paths) {
        Disp database;
        // Starts as false so that a database without a full-text index is passed over.
        bool indexed = false;
        if (SUCCEEDED(callObject(&database, held(context->gwSession), "getDatabase",
                                 args(text(""), text(path), boolean(false)))) &&
            SUCCEEDED(callBool(&indexed, database, "isFTIndexed")) && indexed)
            callVoid(database, "updateFTIndex", args(boolean(false)));
    }
}

// The ids of the matches of the query in the library, or in the cabinets
// the record names, in that order; the pages run over them as one list.
HRESULT criteriaSearch(SearchRecord& s, RowPlan& plan, ObjdContext* context)
{
    // A search with neither criteria nor content terms finds nothing, instead of matching every
    // current document through the version condition alone.
    if (s.criteria.dwNumInList == 0 && s.contents.dwNumInList == 0) {
        s.lTotal = 0;
        s.lInPage = 0;
        s.lMore = 0;
        return S_OK;
    }
    std::string query;
    HRESULT hr = buildQueryText(&query, (s.lFlags & kAllVersions) != 0, s.criteria, s.contents, context->session);
    if (FAILED(hr))
        return hr;
    const Disp library = held(context->library);
    std::vector<Disp> scopes;   // cabinets, or the library itself
    // The first slot decides: when it is empty the whole library is searched, even if later slots
    // are filled. Otherwise empty slots and cabinets that cannot be opened are left out, and if
    // none is left the result is an empty list and not an error.
    const bool everywhere = (s.dwOptions & kOptionAllCabinets) || fieldText(s.cabinets[0].achRepositoryId).empty();
    if (everywhere) {
        if (s.dwOptions & kOptionUpdateIndexes) {
            Disp cabinets;
            LONG count = 0;
            if (SUCCEEDED(callObject(&cabinets, library, "Cabinets")) && SUCCEEDED(callLong(&count, cabinets, "Count")))
                for (LONG i = 0; i < count; ++i) {
                    Disp cabinet;
                    if (SUCCEEDED(callObject(&cabinet, cabinets, "ItemByIndex", args(integer(i)))))
                        updateIndexes(cabinet, context);
                }
        }
        scopes.push_back(library);
    } else {
        for (const FolderId& slot : s.cabinets) {
            const std::string id = fieldText(slot.achRepositoryId);
            Disp cabinet;
            if (id.empty() || FAILED(callObject(&cabinet, library, "GetCabinetById", args(text(id)))))
                continue;
            if (s.dwOptions & kOptionUpdateIndexes)
                updateIndexes(cabinet, context);
            scopes.push_back(cabinet);
        }
    }
    std::vector<Disp> found;
    for (const Disp& scope : scopes) {
        Disp collection;
        // The maximum goes to each scope separately, so several cabinets together can return more
        // than it allows. The limit over the whole search is applied in page.
        hr = callObject(&collection, scope, "SearchDocuments",
                        args(text(query), integer(static_cast<LONG>(s.dwMaximum)), integer(8), integer(0)));
        if (FAILED(hr))
            return hr;
        found.push_back(collection);
    }
    // One list over the scopes' collections, in order.
    std::vector<std::pair<std::size_t, LONG>> places;
    for (std::size_t c = 0; c < found.size(); ++c) {
        LONG count = 0;
        hr = callLong(&count, found[c], "Count");
        if (FAILED(hr))
            return hr;
        for (LONG i = 0; i < count; ++i)
            places.emplace_back(c, i);
    }
    Matches m;
    m.total = static_cast<LONG>(places.size());
    // Captures places and found by reference, which holds because page finishes before this
    // function returns.
    m.key = [&](LONG i, std::string* key) {
        Disp item;
        const auto& p = places[static_cast<std::size_t>(i)];
        HRESULT r = callObject(&item, found[p.first], "ItemByIndex", args(integer(p.second)));
        return FAILED(r) ? r : callText(key, item, "Id");
    };
    m.addRow = [&plan, context](LONG, const std::string& key) { return addRowById(plan, key, context); };
    return page(s, plan, m);
}

HRESULT runDocSearch(SearchRecord& s, DocSearchResults* results, ObjdContext* context)
{
    RowPlan plan = planOf(s.view, s.achExtensions, (s.lFlags & kExcludeExtensions) != 0);
    // Page only ever sets this mark, so it is cleared here, or one restart would be reported again
    // on later pages.
    s.lRestart = 0;
    HRESULT hr;
    switch (s.lFlags & kTypeMask) {
    case kTypeFolder: hr = folderSearch(s, plan, context); break;
    case kTypeCriteria: hr = criteriaSearch(s, plan, context); break;
    case kTypeCheckedOut: hr = checkedOutSearch(s, plan, context); break;
    default: return E_FAIL;
    }
    // The caller's result set is first touched by fillResults, so a search that fails before that
    // leaves it as it was.
    if (FAILED(hr))
        return hr;
    return fillResults(results, s.view, plan.rows, context);
}

// ---- Query text ----------------------------------------------------------------------------

// Names go into brackets, so they may not hold a bracket, a quote or a control character.
bool isItemName(const std::string& name)
{
    if (name.empty())
        return false;
    // The unsigned type matters: as signed characters, the bytes of UTF-8 text above 0x7F would be
    // negative and be refused as control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == '[' || c == ']' || c == '"' || c == 0x7F)
            return false;
    return true;
}

// The query language's operator for the criterion's, and whether NOT goes before it.
const char* queryOperator(const std::string& op, bool* negate)
{
    *negate = equalNoCase(op, "<>") || equalNoCase(op, "not like");
    if (*negate || equalNoCase(op, "like"))
        return "=";
    static const char* const kAllowed[] = {"=", "<", ">", "<=", ">="};
    for (const char* allowed : kAllowed)
        if (op == allowed)
            return allowed;
    // An operator outside the list gives null, which criterionText turns into E_INVALIDARG, so no
    // unknown text gets into the query.
    return nullptr;
}

// A number in the language's number form, written without quotes.
bool isPlainNumber(const std::string& value)
{
    if (value.empty())
        return false;
    // The character test comes first because strtod also accepts forms such as "1e5", "0x10" and
    // "inf", which are to be quoted as text.
    for (char c : value)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    char* end = nullptr;
    // The whole text must be one number: "1-2" passes the character test, but strtod stops at the
    // minus sign. Digits too many for a double become infinite and are treated as text as well.
    const double n = std::strtod(value.c_str(), &end);
    return end && *end == '\0' && std::isfinite(n);
}

std::string quoted(const std::string& value)
{
    std::string out = "\"";
    // A quote inside the value is doubled so that it does not end the string: a"b becomes "a""b".
    for (char c : value) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

HRESULT queryDateText(std::string* out, const std::string& value)
{
    // The time reader takes anything and reads what it cannot as a date in
    // 1601; only a time text of the product or a number of seconds is a date.
    bool seconds = !value.empty();
    for (std::size_t i = 0; i < value.size(); ++i)
        seconds = seconds && (std::isdigit(static_cast<unsigned char>(value[i])) || (i == 0 && value[i] == '-'));
    const bool timeText = value.size() == 26 && vyxutil_timeStringIsVyxTimeString(value.c_str());
    SYSTEMTIME when{};
    char buffer[32] = {};
    if ((!seconds && !timeText) || FAILED(vyxutil_timeGetSystemTimeFromVyxTimeString(&when, value.c_str())) ||
        FAILED(vyxutil_timeFormatDateTimeStringFromSystemTime(buffer, sizeof buffer, "MM'/'dd'/'yyyy'", nullptr, 1,
                                                              0, 0, &when, 0)))
        return E_INVALIDARG;
    *out = buffer;
    return S_OK;
}

// The connector to the next criterion. The last criterion of a list has
// nothing to connect to and none is written; between two criteria without
// one, AND is meant.
HRESULT connectors(std::string* out, const VyxCriteria& c, bool last)
{
    std::string first = fieldText(c.achLogical1);
    const std::string second = fieldText(c.achLogical2);
    // Returns before the connectors are checked, so whatever the last criterion holds there is
    // ignored and cannot make the query fail.
    if (last)
        return S_OK;
    if (first.empty())
        first = "AND";
    // Only these words get into the query, written in the caller's case. "or" followed by "not"
    // adds " or not ", and an empty first connector adds " AND ".
    if (!equalNoCase(first, "and") && !equalNoCase(first, "or"))
        return E_INVALIDARG;
    *out += " " + first + " ";
    if (!second.empty()) {
        if (!equalNoCase(second, "not"))
            return E_INVALIDARG;
        *out += second + " ";
    }
    return S_OK;
}

// Bounds the number of brackets one criterion may open or close, since the counts come from the
// record and decide how long the text grows.
constexpr LONG kMostParens = 32;

HRESULT criterionText(std::string* out, const VyxCriteria& c, bool content, bool last, const LibSession* session)
{
    if (c.lOpenParens < 0 || c.lOpenParens > kMostParens || c.lCloseParens < 0 || c.lCloseParens > kMostParens)
        return E_INVALIDARG;
    // A local copy with a fixed size, because parameter substitution rewrites the value in place
    // and the caller's criterion must stay unchanged.
    char value[257] = {};
    storeText(value, fieldText(c.achValue));
    // Only property values take parameters. The words of a content search are used as they were
    // typed.
    if (!content)
        vyxdmobj_VyxQueryStringSubstituteParams(value, sizeof value, session);
    bool negate = false;
    const char* op = queryOperator(fieldText(c.achSearchOp), &negate);
    // Content criteria always search this item. For the others the system item of the property is
    // used, or the property name itself when it has none.
    std::string item = "$FILE";
    bool isDate = false;
    if (!content) {
        const std::string property = fieldText(c.achPropertyName);
        item = systemItemName(property, &isDate);
        if (item.empty())
            item = property;
    }
    // Checked before anything is appended. For a property Colour that is neither a system item nor
    // a date, "<>" with the value Red and no extra brackets gives (NOT [Colour] = "Red").
    if (op == nullptr || !isItemName(item))
        return E_INVALIDARG;
    *out += std::string(static_cast<std::size_t>(c.lOpenParens), '(') + "(";
    if (negate)
        *out += "NOT ";
    *out += "[" + item + "] " + op + " ";
    const std::string v = value;
    // The date case has to come before the number test, because a date given as seconds would
    // otherwise be written as a plain number. An empty date value skips it and becomes an empty
    // quoted string, which allows a test for documents without a date.
    if (content) {
        *out += quoted(v);
    } else if (isDate && !v.empty()) {
        std::string date;
        if (FAILED(queryDateText(&date, v)))
            return E_INVALIDARG;
        *out += date;
    } else {
        *out += isPlainNumber(v) ? v : quoted(v);
    }
    *out += ")" + std::string(static_cast<std::size_t>(c.lCloseParens), ')');
    return connectors(out, c, last);
}

HRESULT listText(std::string* out, const utlVyxList& list, bool content, const LibSession* session)
{
    const auto* entries = static_cast<const VyxCriteria*>(list.pArray.get());
    // A list of several criteria may be joined with OR. The brackets hold it together when
    // buildQueryText puts AND beside it.
    const bool group = list.dwNumInList > 1;
    if (group)
        *out += "(";
    for (DWORD i = 0; i < list.dwNumInList; ++i) {
        const HRESULT hr = criterionText(out, entries[i], content, i + 1 == list.dwNumInList, session);
        if (FAILED(hr))
            return hr;
    }
    if (group)
        *out += ")";
    return S_OK;
}

}  // namespace

HRESULT buildQueryText(std::string* out, bool allVersions, const utlVyxList& criteria, const utlVyxList& contents,
                       const LibSession* session)
{
    // The text is built in a local and moved out at the end, so after a failure the caller has an
    // empty string and never half a query.
    out->clear();
    // A list counts as present only when it has both entries and an array, because listText reads
    // the array without a check of its own.
    const bool hasC = criteria.dwNumInList > 0 && criteria.pArray.get();
    const bool hasF = contents.dwNumInList > 0 && contents.pArray.get();
    std::string text;
    if (!allVersions) {
        text = "([IsCurrentVer] = 1)";
        if (hasC || hasF)
            text += " AND ";
    }
    // With both lists present the result has the form ([IsCurrentVer] = 1) AND (criteria AND
    // contents). For all versions the first condition and its AND are left out.
    if (hasC && hasF)
        text += "(";
    HRESULT hr = hasC ? listText(&text, criteria, false, session) : S_OK;
    if (SUCCEEDED(hr) && hasC && hasF)
        text += " AND ";
    if (SUCCEEDED(hr) && hasF)
        hr = listText(&text, contents, true, session);
    if (FAILED(hr))
        return hr;
    if (hasC && hasF)
        text += ")";
    *out = std::move(text);
    return S_OK;
}

std::size_t cachedCabinetCount(const ObjdContext* context)
{
    return context->searchCache ? context->searchCache->cabinets.size() : 0;
}

void releaseSearchCache(ObjdContext* context)
{
    // Deleting the cache lets go of the views it held. Since the pointer is cleared, a second call
    // does nothing and a later lookup starts a new cache.
    delete context->searchCache;
    context->searchCache = nullptr;
}

HRESULT getViewRow(DocSearchResults* results, const std::string& itemId, const BYTE* viewDefinition,
                   ObjdContext* context)
{
    // The bytes are read in place, so the caller must pass a whole view definition of
    // kViewSettingsSize bytes and keep it until the call returns.
    const auto& view = *reinterpret_cast<const ViewDefinition*>(viewDefinition);
    // No extension filter is given, so a document that is found always gets its row.
    RowPlan plan = planOf(view, nullptr, false);
    HRESULT hr = view.lGetViewSource == kGetViewThroughApi ? addRowThroughApi(plan, itemId, context)
                                                           : addRowById(plan, itemId, context);
    if (FAILED(hr))
        return hr;
    return fillResults(results, view, plan.rows, context);
}

}  // namespace objd

HRESULT vyxobjd_DocSearch(DmObj* search, DocSearchResults* results, ObjdContext* context)
{
    if (search == nullptr || results == nullptr || context == nullptr || context->library == nullptr ||
        context->session == nullptr)
        return E_POINTER;
    // Paging results are written straight into the caller's search record through this reference,
    // which is how the next call knows where to go on.
    auto& s = *reinterpret_cast<objd::SearchRecord*>(search);
    return objd::guarded([&] { return objd::runDocSearch(s, results, context); });
}
