// server/commands/documents/viewdata.cpp — the columns of a view for a list of
// documents (command 210), a saved search run with the columns of a view
// configuration (command 235), and the search view built from a view
// configuration and the library's property definitions.

#include "server/commands/documents/cdxml.h"
#include "server/commands/documents/checkin.h"
#include "server/commands/documents/searchcmd.h"

#include "server/commands/utilities/cduts.h"
#include "server/drivers/librarylog.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/queries/query.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/searchresults.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/file.h"
#include "core/util/filedir.h"
#include "core/util/safestring.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

using namespace cdtws;

namespace {

// The view argument of command 210 and its fetch-by-document flag; the
// saved-search document of command 235 and its view configuration name.
constexpr std::size_t kArgView = kDmCmdArguments + 68;
constexpr std::size_t kArgFetchEach = kDmCmdArguments + 412;
constexpr std::size_t kArgSavedSearch = kDmCmdArguments + 0;
constexpr std::size_t kViewCfgName = 4468;

constexpr DWORD kBatchSize = 10;
// The rows a document search returns at once (the page size).
constexpr std::size_t kViewSearchPageSize = 1560;
// The page size is written through a raw offset, so this ties that offset to the record: it must
// be the four bytes directly after lLimit2. If VyxSearch changes so that lLimit2 moves, the build
// stops here instead of rowsBySearch writing into another field.
static_assert(kViewSearchPageSize == offsetof(VyxSearch, lLimit2) + 4);

// A result set, freed when it goes.
struct Results {
    DocSearchResults set{};
    Results() = default;
    ~Results() { vyxdmobj_DocSearchResultsFree(&set); }
    // A copy would hold the same rows and both destructors would free them.
    Results(const Results&) = delete;
    Results& operator=(const Results&) = delete;
    // The results a search or a document command wrote into the variant,
    // appended.
    void append(const VARIANT* variant)
    {
        // The intermediate set is a Results of its own, so it is freed on either path. A variant
        // that cannot be read as results leaves the collected set as it was, and the caller is not
        // told.
        Results read;
        if (SUCCEEDED(vyxdmobj_DocSearchResultsCreateFromVariant(&read.set, variant)))
            vyxdmobj_DocSearchResultsAppend(&set, &read.set);
    }
};

// The view's display columns as the result set's property columns.
void setColumns(DocSearchResults* results, const BYTE* view, LONG libType)
{
    // The count comes out of the view's own bytes, so it is capped before it sizes the copy below.
    const DWORD count = std::min<DWORD>(field<DWORD>(view, kSearchViewDisplayList), kSearchMaxPropColumns);
    results->lLibType = libType;
    results->dwNumPropColumns = count;
    results->dwNumColumns = kSearchFixedColumns + count;
    // The display list is a four-byte count followed by its entries, hence the + 4. With a count
    // of 5, five entries of kDisplayPropertySize bytes are copied and dwNumColumns is
    // kSearchFixedColumns + 5.
    std::memcpy(results->achPropColumns, view + kSearchViewDisplayList + 4, count * kDisplayPropertySize);
}

// The view's word (in its settings) that has an id list's rows read in the
// version each id names.
constexpr std::size_t kSearchViewUseVersion = kSearchViewSettings + 16;
// Keeps the four-byte word inside the settings block, so that setting it cannot spill into the
// part of the view that follows.
static_assert(kSearchViewUseVersion + 4 <= kSearchViewSettings + kSearchViewSettingsSize);

// Rows one document at a time through the object layer's view command.
void rowsByDocument(Results* out, utlVyxList* docIds, const BYTE* view, IVyxDmsLibrary* driver,
                    bool eachVersion = false)
{
    const DWORD total = vyxutil_utlVyxListHeldCount(docIds, sizeof(DocId));
    for (DWORD i = 0; i < total; ++i) {
        auto* id = static_cast<DocId*>(vyxutil_utlVyxListItem(docIds, i, sizeof(DocId)));
        DocCommand doc(driver, vyxDmDocCmdGetView, id);
        // A document whose command cannot be made is passed over and the loop goes on. The same
        // holds for a failed send below, so a caller sees missing rows, not an error code.
        if (!doc)
            continue;
        std::memcpy(doc->viewDefinition, view, kSearchViewSize);
        // This has to follow the memcpy, which would otherwise overwrite the word. It is set in
        // the command's copy, so the caller's view keeps its own value.
        if (eachVersion)
            field<LONG>(doc->viewDefinition, kSearchViewUseVersion) = 1;
        plat::Variant rows;
        if (SUCCEEDED(doc.send(&rows)))
            out->append(&rows);
    }
}

// Rows by searches of at most ten ids each, one id condition per document.
void rowsBySearch(Results* out, utlVyxList* docIds, const BYTE* view, LONG libType, IVyxDmsLibrary* driver)
{
    // The property name and the id field read in the loop below must agree: ITEMID goes with the
    // holdfast item id, brxId with the brixom one.
    const char* property = libType == vyxLibTypeHoldfastMgr ? "ITEMID" : "brxId";
    const DWORD total = vyxutil_utlVyxListHeldCount(docIds, sizeof(DocId));
    for (DWORD first = 0; first < total; first += kBatchSize) {
        // The last batch takes what is left: 23 ids give searches of 10, 10 and 3.
        const DWORD count = std::min(kBatchSize, total - first);
        OwnedObject record(libType, vyxDmObjTypeVyxSearch);
        // Giving up here keeps the rows of the batches already appended; the remaining ids get
        // none.
        if (!record.object)
            return;
        auto* search = record.as<VyxSearch>();
        search->lSearchType = kVyxSearchByCriteria;
        search->lSubType = kVyxSearchSubRows;
        search->dwCriteriaFlags = kVyxSearchCriteriaFlags;
        search->lLimit2 = static_cast<LONG>(count);                 // the result limit
        // Set to the same count as the result limit, so that one call can bring back the whole
        // batch without a second page.
        field<DWORD>(search, kViewSearchPageSize) = count;
        std::memcpy(search->viewSettings, view, kSearchViewSize);
        for (DWORD i = 0; i < count; ++i) {
            const auto* id = static_cast<const DocId*>(vyxutil_utlVyxListItem(docIds, first + i, sizeof(DocId)));
            VyxCriteria criterion{};
            // The first condition opens the parenthesis and the last one closes it, so ids A, B
            // and C become (id = A or id = B or id = C). With a single id, both fall on the same
            // condition.
            criterion.lOpenParens = i == 0 ? 1 : 0;
            criterion.lCloseParens = i + 1 == count ? 1 : 0;
            vyxutil_utlSafeStrcpy(criterion.achPropertyName, sizeof criterion.achPropertyName, property);
            vyxutil_utlSafeStrcpy(criterion.achSearchOp, sizeof criterion.achSearchOp, "=");
            const std::string item = libType == vyxLibTypeHoldfastMgr
                                         ? text(id->id.holdfast.achItemId, sizeof id->id.holdfast.achItemId)
                                         : text(id->id.brixom.achItemId, sizeof id->id.brixom.achItemId);
            vyxutil_utlSafeStrcpy(criterion.achValue, sizeof criterion.achValue, item.c_str());
            // The last condition gets no "or", as nothing follows it to be joined.
            if (i + 1 < count)
                vyxutil_utlSafeStrcpy(criterion.achLogical1, sizeof criterion.achLogical1, "or");
            vyxdmobj_VyxQueryCriteriaListAdd(&search->criteria, &criterion);
        }
        plat::Variant rows;
        // A failed search costs the rows of its own batch; the next batch still runs.
        if (SUCCEEDED(VyxDmCmdServerVyxSearchCmd(search, &rows, driver)))
            out->append(&rows);
    }
}

// True when two ids of the list name one document in different versions. A
// search by item id answers each document once, in its current version, so
// the rows of versions are read one version at a time.
bool namesVersionsOfOneDocument(utlVyxList* docIds, LONG libType)
{
    const DWORD total = vyxutil_utlVyxListHeldCount(docIds, sizeof(DocId));
    std::map<std::string, std::string> seen;   // item: the version first named
    for (DWORD i = 0; i < total; ++i) {
        const auto* id = static_cast<const DocId*>(vyxutil_utlVyxListItem(docIds, i, sizeof(DocId)));
        const bool holdfast = libType == vyxLibTypeHoldfastMgr;
        std::string item = holdfast ? text(id->id.holdfast.achItemId, sizeof id->id.holdfast.achItemId)
                                    : text(id->id.brixom.achItemId, sizeof id->id.brixom.achItemId);
        std::string version = holdfast ? text(id->id.holdfast.achVersion, sizeof id->id.holdfast.achVersion)
                                       : text(id->id.brixom.achVersionId, sizeof id->id.brixom.achVersionId);
        // The map keeps the first version seen for an item, and comparing with that one is enough:
        // if every later version equals it, no two differ. Item 7 in versions 1, 1 and 2 returns
        // true at the third id. The item may be moved because it is not used again, while the
        // version is copied for the comparison below.
        const auto [first, added] = seen.emplace(std::move(item), version);
        if (!added && first->second != version)
            return true;
    }
    // The same id listed twice in the same version also ends here, so plain duplicates do not
    // force the slower reading by version.
    return false;
}

// Chooses one of three ways to gather rows and writes a result set whichever is taken. Even a null
// or empty id list, which returns kNoIdList, fills the variant. Rows that could not be read do not
// change the return code.
HRESULT viewRows(DmCmd* cmd, utlVyxList* docIds, VARIANT* result, IVyxDmsLibrary* driver)
{
    // Points into the command's argument area rather than at a copy, so the view is valid as long
    // as the command is.
    const BYTE* view = &field<BYTE>(cmd, kArgView);
    const LONG libType = libraryType(driver);
    Results rows;
    HRESULT hr = S_OK;
    if (!docIds || vyxutil_utlVyxListHeldCount(docIds, sizeof(DocId)) == 0) {
        hr = kNoIdList;
    } else if (cmd->hdr.libType == vyxLibTypeVelcorDoc || field<LONG>(cmd, kArgFetchEach) != 0) {
        // Tested before the version check, so an explicit fetch-by-document request wins and the
        // view's own version word is passed on unchanged, even if the list names several versions
        // of a document.
        rowsByDocument(&rows, docIds, view, driver);
    } else if (namesVersionsOfOneDocument(docIds, libType)) {
        rowsByDocument(&rows, docIds, view, driver, true);
    } else {
        rowsBySearch(&rows, docIds, view, libType, driver);
    }
    // With no rows gathered, the columns are taken from the view, so the answer still describes
    // them. This covers the empty list as well as searches that found nothing or failed.
    if (rows.set.dwNumRows == 0)
        setColumns(&rows.set, view, libType);
    if (result)
        vyxdmobj_DocSearchResultsWriteToVariant(result, &rows.set);
    return hr;
}


// The steps depend on each other: the configuration is read first, so a bad name fails before any
// document is fetched; then the saved search is loaded, its view replaced by the configuration's,
// and the search run.
HRESULT searchWithView(DmCmd* cmd, IVyxDmsLibrary* driver)
{
    WorkingFolder folder;
    if (FAILED(folder.hr))
        return folder.hr;
    // A local copy is handed to the fetch below, so nothing written to the id there reaches the
    // command.
    DocId document = field<DocId>(cmd, kArgSavedSearch);
    if (vyxdmobj_DocIdIsEmpty(&document))
        return E_FAIL;
    const LONG libType = libraryType(driver);
    OwnedObject viewCfg(libType, vyxDmObjTypeViewCfg);
    OwnedObject search(libType, vyxDmObjTypeVyxSearch);
    if (!viewCfg.object || !search.object)
        return E_OUTOFMEMORY;
    // The name has to be in the record's header before vyxcduts_cfgRead, which is given no other
    // key. At most 65 characters are taken from the command.
    vyxutil_utlSafeStrcpy(viewCfg.object->hdr.achName, sizeof viewCfg.object->hdr.achName,
                          text(&field<char>(cmd, kViewCfgName), 65).c_str());
    HRESULT hr = vyxcduts_cfgRead(viewCfg.object, driver, 1);
    if (FAILED(hr))
        return hr;
    char copied[kPathSize] = {};
    hr = vyxcdtws_documentGetFromLibrary(errorBlockOf(cmd), copied, folder.path, &document, -1, vyxDmDocCmdCopy,
                                         driver);
    if (FAILED(hr))
        return hr;
    hr = vyxdmobj_SavedSearchReadDataFile(search.object, copied);
    // Deleted before the result is checked, so the fetched file does not stay behind when it
    // cannot be read.
    vyxutil_fileDeleteFile(copied);
    if (FAILED(hr))
        return hr;
    // Must come after the saved search is read, or that read could put the old view back. The call
    // clears the view first, so nothing of the saved search's own columns is mixed with the
    // configuration's.
    hr = vyxcdtws_getSearchViewGetFromViewCfg(search.as<VyxSearch>()->viewSettings, viewCfg.object, driver);
    if (FAILED(hr))
        return hr;
    plat::Variant results;
    hr = VyxDmCmdServerVyxSearchCmd(search.as<VyxSearch>(), &results, driver);
    // Other success codes, such as S_FALSE, are reported as S_OK; failures pass through unchanged.
    return SUCCEEDED(hr) ? S_OK : hr;
}

} // namespace

HRESULT vyxcdtws_retrieveDocIdListViewData(DmCmd* cmd, utlVyxList* docIds, VARIANT* result, IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_retrieveDocIdListViewData", cmd,
                        [&] { return viewRows(cmd, docIds, result, driver); });
}

HRESULT vyxcdtws_csvfileFromSearchAndViewCmd(DmCmd* cmd, VARIANT*, IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_csvfileFromSearchAndViewCmd", cmd, [&] { return searchWithView(cmd, driver); });
}

// The view must have room for kSearchViewSize bytes, and viewCfg must really be a ViewCfg record,
// because it is cast without a type check.
HRESULT vyxcdtws_getSearchViewGetFromViewCfg(BYTE* view, const DmObj* viewCfg, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_getSearchViewGetFromViewCfg");
    if (!view || !viewCfg) {
        timing.end(E_POINTER);
        return E_POINTER;
    }
    // Whatever is not filled in below stays zero, which the later steps count on: names that
    // cannot be read are empty and the total width is 0 if the display list fails.
    std::memset(view, 0, kSearchViewSize);
    OwnedObject library(libraryType(driver), vyxDmObjTypeLibCfg);
    // The library configuration is optional here. If it cannot be made or read, the four property
    // names stay blank and the view is still built.
    if (library.object && SUCCEEDED(vyxcduts_cfgRead(library.object, driver, 1))) {
        const LibCfgProperties& names = library.as<LibCfg>()->properties;
        const char* properties[] = {names.achClass, names.achState, names.achCompoundRelation,
                                    names.achRecordIndicator};
        // The names go into consecutive slots from the start of the view, slot i at i *
        // kSearchViewNameSize, so the order of the array above is part of the record's layout.
        for (std::size_t i = 0; i < 4; ++i)
            vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(view) + i * kSearchViewNameSize, kSearchViewNameSize,
                                  text(properties[i], sizeof names.achClass).c_str());
    }
    const auto* cfg = reinterpret_cast<const ViewCfg*>(viewCfg);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(viewCfg);
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(view) + kSearchViewName, kSearchViewNameSize,
                          text(cfg->hdr.achName, sizeof cfg->hdr.achName).c_str());
    std::memcpy(view + kSearchViewSettings, bytes + kViewCfgSettings, kSearchViewSettingsSize);
    // The property list must be in the view before the display list is derived, since the call
    // below reads it from there and not from the configuration.
    std::memcpy(view + kSearchViewPropertyList, bytes + kViewCfgPropertyList, kSearchViewPropertyListSize);
    std::memcpy(view + kSearchViewMoreSettings, bytes + kViewCfgMoreSettings, kSearchViewMoreSettingsSize);
    const HRESULT hr = vyxcdtws_getDisplayPropertiesFromViewProperties(view + kSearchViewDisplayList,
                                                                      view + kSearchViewPropertyList, driver);
    if (SUCCEEDED(hr)) {
        // The widths of the display entries are summed for the whole view: columns of 20, 35 and
        // 10 give 65.
        const DWORD count = field<DWORD>(view, kSearchViewDisplayList);
        LONG total = 0;
        for (DWORD i = 0; i < count; ++i)
            total += field<LONG>(view, kSearchViewDisplayList + 4 + i * kDisplayPropertySize + kDisplayPropertyWidth);
        field<LONG>(view, kSearchViewTotalWidth) = total;
    }
    timing.end(hr);
    return hr;
}

// Fills a list made of a four-byte count and fixed-size entries, each beginning with its name.
// Entries follow the order of the view's properties, not that of the library's definitions.
HRESULT vyxcdtws_getDisplayPropertiesFromViewProperties(BYTE* displayList, const BYTE* viewProperties,
                                                        IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_getDisplayPropertiesFromViewProperties");
    if (!displayList || !viewProperties) {
        timing.end(E_POINTER);
        return E_POINTER;
    }
    std::memset(displayList, 0, kSearchViewDisplayListSize);
    // The definitions come as an object list (elements of the largest record
    // size).
    utlVyxList definitions{};
    if (FAILED(vyxcduts_getDocPropDefList(&definitions, driver))) {
        // The list is freed on failure too, as it may have been partly filled. The caller gets
        // E_FAIL whatever the underlying code was.
        vyxdmobj_ObjectListFree(&definitions);
        timing.end(E_FAIL);
        return E_FAIL;
    }
    const LONG libType = libraryType(driver);
    // The count is read from the record, so it is capped at the number of names the list can hold
    // before it drives the loop.
    const DWORD wanted = std::min<DWORD>(field<DWORD>(viewProperties, 0), kViewPropertyCount);
    const DWORD defined = vyxutil_utlVyxListHeldCount(&definitions, kDmObjLargestSize);
    DWORD count = 0;
    for (DWORD i = 0; i < wanted && count < kDisplayPropertyCount; ++i) {
        const std::string name =
            text(reinterpret_cast<const char*>(viewProperties) + 4 + i * kSearchViewNameSize, kSearchViewNameSize);
        BYTE* entry = displayList + 4 + count * kDisplayPropertySize;
        // The property name is written first as the fallback heading; a matching definition with a
        // display name replaces it below.
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(entry), kSearchViewNameSize, name.c_str());
        for (DWORD d = 0; d < defined; ++d) {
            const auto* def =
                static_cast<const DocPropDef*>(vyxutil_utlVyxListItem(&definitions, d, kDmObjLargestSize));
            // The comparison is exact, including case, and the first definition that matches is
            // used.
            if (text(def->hdr.achName, sizeof def->hdr.achName) != name)
                continue;
            const std::string shown = text(def->achDisplayName, sizeof def->achDisplayName);
            if (!shown.empty())
                vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(entry), kSearchViewNameSize, shown.c_str());
            field<LONG>(entry, kDisplayPropertyWidth) = def->lValueSize;
            // Takes bits 2 to 4 of the flags as a number from 0 to 7: flags of 0x14 give 5.
            field<DWORD>(entry, kDisplayPropertyOption) = (def->dwFlags >> 2) & 0x7;
            // For other library types the data type stays 0 from the memset. The mask has as many
            // one bits as the field is wide, so a width of 3 would give 7.
            if (libType == vyxLibTypeHoldfastMgr)
                field<DWORD>(entry, kDisplayPropertyDataType) =
                    (def->dwTypeWord >> kPropDefDataTypeShift) & ((1u << kPropDefDataTypeWidth) - 1);
            break;
        }
        // Counted whether or not a definition was found, so an unknown property keeps its column,
        // with its own name and a width of 0.
        ++count;
    }
    // Written last; until then the cleared list reads as empty.
    field<DWORD>(displayList, 0) = count;
    vyxdmobj_ObjectListFree(&definitions);
    timing.end(S_OK);
    return S_OK;
}
