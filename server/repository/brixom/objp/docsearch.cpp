// server/repository/brixom/objp/docsearch.cpp — document searches by
// criteria or by folder into a result set, the one-row result set of the view
// command, and the base query of the configuration searches.

#include "server/repository/brixom/objp/objpsearch.h"

#include "core/objects/session/docid.h"
#include "core/util/fileprogram.h"
#include "core/util/oleauto.h"
#include "platform/safearray.h"
#include "core/util/safestring.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace objp {

void pagingFromRecord(SearchPaging* paging, DmObj* search)
{
    const SearchHead* head = objhf::searchHead(search);
    paging->lMore = head->lMoreResults;
    std::memcpy(&paging->lRestarted, reinterpret_cast<BYTE*>(search) + kSearchRestarted, sizeof(LONG));
    paging->dwMax = head->dwMaxResults;
    paging->dwPage = head->dwRequested;
    paging->lFound = head->lFound;
    paging->dwPosition = head->dwProcessed;
    paging->lWindow = head->lRunningTotal;
    paging->lReturned = head->lReturned;
    std::memcpy(paging->achResumeKey, head->achResumeKey, sizeof paging->achResumeKey);
    paging->achResumeKey[sizeof paging->achResumeKey - 1] = 0;
}

void pagingToRecord(DmObj* search, const SearchPaging& paging)
{
    SearchHead* head = objhf::searchHead(search);
    head->lMoreResults = paging.lMore;
    std::memcpy(reinterpret_cast<BYTE*>(search) + kSearchRestarted, &paging.lRestarted, sizeof(LONG));
    head->lFound = paging.lFound;
    head->dwProcessed = paging.dwPosition;
    head->lRunningTotal = paging.lWindow;
    head->lReturned = paging.lReturned;
    std::memcpy(head->achResumeKey, paging.achResumeKey, sizeof head->achResumeKey);
}

namespace {

template <std::size_t N>
std::string dsText(const char (&field)[N])
{
    return std::string(field, ::strnlen(field, N));
}

bool dsSameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

void dsDescription(plat::ComRef<brx::IBrxPropertyDescription>* description, brx::IBrxCollection* descriptions,
                   const std::string& name)
{
    plat::ComRef<plat::IDispatch> item;
    if (descriptions && SUCCEEDED(descriptions->get_Item(textArg(name), &item.p)) && item.p)
        item->QueryInterface(brx::IID_IBrxPropertyDescription, description->out());
}

// How a query field reaches its row: a fixed field, a column of the rows,
// the row's document, or nothing.
struct FieldPlan {
    int fixed = -1;
    int column = -1;
    bool multiValued = false;
    bool displayText = false;
    plat::ComRef<brx::IBrxPropertyDescription> description;
};

struct DisplayProperties {
    std::string title, subtitle, status, lock;
};

DisplayProperties dsDisplay(const DocViewDef& view)
{
    return {dsText(view.achName1Prop), dsText(view.achName2Prop), dsText(view.achStateProp),
            dsText(view.achFlagProp)};
}

int dsFixedField(const std::string& name, const DisplayProperties& d)
{
    if (name == "brxId")
        return 0;
    if (name == "brxDocCurVerNum")
        return 1;
    if (!d.title.empty() && name == d.title)
        return 4;
    if (!d.subtitle.empty() && name == d.subtitle)
        return 5;
    if (name == "brxVerFileName")
        return 6;
    return -1;
}

// The row of one document: fixed fields and flags from the values given.
struct DocRowValues {
    std::string id, version, title, subtitle, fileName;
    bool checkedOut = false, noContent = false;
    long status = 0, lock = 0;
    bool hasStatus = false, hasLock = false;
};

DWORD dsRowFlags(const DocRowValues& v)
{
    DWORD flags = 0;
    if (v.checkedOut)
        flags |= kRowCheckedOut;
    if (v.noContent)
        flags |= kRowNoContent;
    if (v.hasStatus)
        flags |= (static_cast<DWORD>(v.status) & 3u) << kRowStatusShift;
    if (v.hasLock && (v.lock & 1))
        flags |= kRowLocked;
    return flags;
}

std::vector<std::string> dsFixed(const DocRowValues& v, DWORD propertyColumns)
{
    std::vector<std::string> f(kSearchFixedColumns + propertyColumns);
    f[0] = v.id;
    f[1] = v.version;
    f[4] = v.title;
    f[5] = v.subtitle;
    f[6] = v.fileName;
    return f;
}

DWORD dsFieldCount(const DocViewDef& view)
{
    return static_cast<DWORD>(std::clamp<LONG>(view.lFieldCount, 0, objhf::kViewMaxFields));
}

// Stored searches filed in the folder, as rows of "<id>.Vx4" files.
HRESULT dsStoredSearchRows(ResultRows* rows, LONG* found, const std::string& folderId, const DocViewDef& view,
                           const std::string& extensions, bool exclude, ObjpContext* context)
{
    plat::ComRef<plat::IDispatch> got;
    plat::ComRef<brx::IBrxFolder> folder;
    HRESULT hr = context->library->GetObject(brx::kTypeFolder, textArg(folderId), missingArg(), missingArg(), &got.p);
    if (SUCCEEDED(hr) && got.p)
        hr = got->QueryInterface(brx::IID_IBrxFolder, folder.out());
    plat::ComRef<brx::IBrxCollection> searches;
    if (SUCCEEDED(hr))
        hr = folder->GetContents(2, &searches.p);
    LONG count = 0;
    if (SUCCEEDED(hr) && searches.p)
        hr = searches->get_Count(&count);
    if (FAILED(hr))
        return hr;
    *found += count;
    for (LONG i = 1; i <= count; ++i) {
        plat::ComRef<plat::IDispatch> item;
        plat::ComRef<brx::IBrxStoredSearch> search;
        if (FAILED(searches->get_Item(plat::Variant::ofI4(i), &item.p)) || !item.p ||
            FAILED(item->QueryInterface(brx::IID_IBrxStoredSearch, search.out())))
            continue;
        VARIANT_BOOL shown = VARIANT_FALSE;
        if (FAILED(search->GetFlag(2, &shown)) || shown != VARIANT_TRUE)
            continue;
        plat::Variant kind;
        BSTR propertyName = plat::bstrFromUtf8("brxSearch");
        search->GetSearchProperty(propertyName, &kind);
        plat::SysFreeString(propertyName);
        char kindText[24] = {};
        if (kind.vt != plat::VT_NULL && kind.vt != plat::VT_EMPTY)
            vyxutil_oleGetStringFromVariant(kindText, sizeof kindText, &kind);
        long type = std::atol(kindText);
        if (!kindText[0]) {
            VARIANT_BOOL libraryOnly = VARIANT_TRUE;
            if (FAILED(search->GetFlag(4, &libraryOnly)) || libraryOnly == VARIANT_TRUE)
                continue;
            type = 3;
        }
        if (type != 3 || !vyxutil_fileValidateExtension(".Vx4", extensions.c_str(), exclude ? 1 : 0))
            continue;
        plat::Variant idValue;
        search->get_Id(&idValue);
        char idText[64] = {};
        vyxutil_oleGetStringFromVariant(idText, sizeof idText, &idValue);
        BSTR nameText = nullptr;
        search->get_Name(&nameText);
        const std::string name = takeText(nameText);
        std::vector<std::string> fields(kSearchFixedColumns + rows->propertyColumns());
        fields[0] = idText;
        fields[6] = std::string(idText) + ".Vx4";
        for (DWORD c = 0; c < dsFieldCount(view) && c < rows->propertyColumns(); ++c) {
            const std::string field = dsText(view.aachFields[c]);
            if (field == "brxName")
                fields[kSearchFixedColumns + c] = name;
            else if (field == "brxId")
                fields[kSearchFixedColumns + c] = idText;
        }
        rows->add(std::move(fields), 0);
    }
    return S_OK;
}

}  // namespace

void addCriterion(SearchQuery* query, const char* name, const char* op, const std::string& value)
{
    if (!query->criteria.empty())
        vyxutil_utlSafeStrcpy(query->criteria.back().achLogical1, sizeof query->criteria.back().achLogical1, "and");
    VyxCriteria c{};
    vyxutil_utlSafeStrcpy(c.achPropertyName, sizeof c.achPropertyName, name);
    vyxutil_utlSafeStrcpy(c.achSearchOp, sizeof c.achSearchOp, op);
    vyxutil_utlSafeStrcpy(c.achValue, sizeof c.achValue, value.c_str());
    query->criteria.push_back(c);
}

HRESULT vyxobjp_CfgSearchBaseQuery(SearchQuery* query, DmObj* search)
{
    *query = SearchQuery{};
    query->table = kTableCustomObject;
    query->keyColumn = "brxCustObjKey";
    SearchHead* head = objhf::searchHead(search);
    if (head->lObjType == vyxDmObjTypeCpDocLink)
        vyxutil_utlSafeStrcpy(head->achObjTypeName, sizeof head->achObjTypeName, "VYX_REL");
    else
        objhf::fillTypeName(head);
    addCriterion(query, "brxCustObjClassName", "=", kCustomClass);
    addCriterion(query, "brxCustObjType", "=", dsText(head->achObjTypeName));
    query->fields.push_back("brxCustObjKey");
    return S_OK;
}

}  // namespace objp

using namespace objp;

HRESULT vyxsearchp_CfgSearchInitQuery(objp::SearchQuery* query, DmObj* search)
{
    if (!query || !search)
        return E_INVALIDARG;
    return OBJP_GUARDED([&] { return vyxobjp_CfgSearchBaseQuery(query, search); });
}

HRESULT vyxobjp_DocSearch(DmObj* search, DocSearchResults* results, LibSession* session, ObjpContext* context)
{
    Operation op(context, "vyxsearchp_DocSearchExec");
    if (!search || !results || !context || !context->library)
        return op.finish(E_INVALIDARG);
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        vyxdmobj_DocSearchResultsFree(results);
        SearchHead* head = objhf::searchHead(search);
        if (head->lSearchKind != objhf::kSearchKindDocuments)
            return E_FAIL;
        DocSearchArea* area = objhf::docSearchArea(search);
        const DocViewDef& view = area->view;
        const DisplayProperties display = dsDisplay(view);
        SearchQuery query;
        const LONG mode = area->lFlags & objhf::kDocSearchTypeMask;
        std::string folderId;
        if (mode == objhf::kDocSearchCriteria) {
            plat::tracef(traceLog(), plat::kTraceData, "Search by criteria.");
            if (!area->criteria.dwNumInList && !area->contents.dwNumInList)
                return S_OK;
            char searchFolder[11] = {};
            std::memcpy(searchFolder, reinterpret_cast<BYTE*>(search) + kSearchFolderIdBrixom, 10);
            if (searchFolder[0])
                query.providerProperties.emplace_back("SearchFolderName", textArg(searchFolder));
            const auto* criteria = vyxutil_utlVyxListItems<VyxCriteria>(area->criteria);
            for (DWORD i = 0; criteria && i < area->criteria.dwNumInList; ++i)
                query.criteria.push_back(criteria[i]);
            const auto* contents = vyxutil_utlVyxListItems<VyxCriteria>(area->contents);
            for (DWORD i = 0; contents && i < area->contents.dwNumInList; ++i)
                query.contents.push_back(contents[i]);
        } else if (mode == objhf::kDocSearchFolder) {
            plat::tracef(traceLog(), plat::kTraceData, "Search by folder.");
            FolderId* folder = objhf::docSearchFolder(search);
            folderId = (folder->dwFlags & kFolderIdRepository) ? dsText(folder->achRepositoryId)
                                                                : dsText(folder->achLocalId);
            query.providerProperties.emplace_back("SearchFolderName", textArg(folderId));
        } else {
            return S_OK;
        }

        // The query fields: how each reaches the row.
        plat::ComRef<brx::IBrxCollection> descriptions;
        context->library->GetPropertyDescriptions(brx::kTypeDocument, missingArg(), &descriptions.p);
        const DWORD fieldCount = dsFieldCount(view);
        std::vector<FieldPlan> plans(fieldCount);
        bool anyMulti = false;
        for (DWORD i = 0; i < fieldCount; ++i) {
            dsDescription(&plans[i].description, descriptions.p, dsText(view.aachFields[i]));
            if (!plans[i].description.p)
                continue;
            VARIANT_BOOL several = VARIANT_FALSE;
            if (FAILED(plans[i].description->GetState(14, &several)))
                break;
            VARIANT_BOOL b9 = VARIANT_FALSE, b10 = VARIANT_FALSE, b33 = VARIANT_FALSE;
            plans[i].description->GetState(9, &b9);
            plans[i].description->GetState(10, &b10);
            plans[i].description->GetState(33, &b33);
            plans[i].multiValued = several == VARIANT_TRUE;
            plans[i].displayText = b33 == VARIANT_TRUE;
            anyMulti = anyMulti || plans[i].multiValued;
            if (b10 == VARIANT_TRUE)
                plans[i].column = 0;   // a column of its own, placed below
        }
        if (anyMulti)
            query.providerProperties.emplace_back("SupportsObjSet", plat::Variant::ofBool(true));
        query.fields = {"brxId", "brxDocCurVerNum", "brxDocCurVerCheckedOut"};
        int titleAt = -1, subtitleAt = -1, statusAt = -1, lockAt = -1;
        const auto addField = [&](const std::string& name) {
            query.fields.push_back(name);
            return static_cast<int>(query.fields.size() - 1);
        };
        if (!display.title.empty())
            titleAt = addField(display.title);
        if (!display.subtitle.empty())
            subtitleAt = addField(display.subtitle);
        if (!display.status.empty())
            statusAt = addField(display.status);
        if (!display.lock.empty())
            lockAt = addField(display.lock);
        const int fileAt = addField("brxVerFileName");
        for (DWORD i = 0; i < fieldCount; ++i) {
            const std::string name = dsText(view.aachFields[i]);
            plans[i].fixed = dsFixedField(name, display);
            if (plans[i].fixed >= 0)
                plans[i].column = -1;
            else if (plans[i].column == 0)
                plans[i].column = addField(name);
        }
        const LONG sorts = std::clamp<LONG>(view.lSortCount, 0, objhf::kViewMaxSortFields);
        for (LONG i = 0; i < sorts; ++i) {
            const std::string name = dsText(view.aSort[i].achName);
            if (name.empty())
                continue;
            if (std::none_of(query.fields.begin(), query.fields.end(), [&](const auto& f) { return dsSameName(f, name); }))
                addField(name);
            if (std::none_of(query.sort.begin(), query.sort.end(), [&](const auto& s) { return dsSameName(s.first, name); }))
                query.sort.emplace_back(name, view.aSort[i].lDescending != 0);
        }
        std::string extensions = dsText(area->achExtensions);
        for (char& c : extensions)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool exclude = (area->lFlags & objhf::kDocSearchExcludeExtensions) != 0;

        SearchPaging paging;
        pagingFromRecord(&paging, search);
        paging.lRestarted = 0;
        plat::Variant rows;
        HRESULT hr = vyxsearchp_AdoQueryExec(&rows, &paging, query, context, "vyxsearchp_DocSearchExec");
        if (FAILED(hr)) {
            pagingToRecord(search, paging);
            return hr;
        }
        const LONG libType = session ? session->hdr.libType : context->session.hdr.libType;
        ResultRows built(view.displayProps, *reinterpret_cast<const DWORD*>(view.displayProps), vyxLibTypeBrixomDS);
        const LONG returned = searchRowCount(rows);
        if (returned > 0 && libType == vyxLibTypeBrixomDS) {
            plat::ComRef<brx::IBrxCollection> objects;
            if (anyMulti) {
                plat::Variant set;
                LONG at[2] = {static_cast<LONG>(query.fields.size()), 0};
                if (SUCCEEDED(plat::SafeArrayGetElement(rows.parray, at, &set)) && set.vt == plat::VT_DISPATCH &&
                    set.pdispVal)
                    set.pdispVal->QueryInterface(brx::IID_IBrxCollection, objects.out());
            }
            for (LONG r = 0; r < returned; ++r) {
                DocRowValues v;
                v.fileName = searchRowText(rows, fileAt, r);
                if (!vyxutil_fileValidateExtension(v.fileName.c_str(), extensions.c_str(), exclude ? 1 : 0))
                    continue;
                v.id = searchRowText(rows, 0, r);
                v.version = searchRowText(rows, 1, r);
                v.checkedOut = std::atol(searchRowText(rows, 2, r).c_str()) == 1;
                // A document without content has no file: the rows' no-content bit.
                v.noContent = v.fileName.empty();
                if (titleAt >= 0)
                    v.title = searchRowText(rows, titleAt, r);
                if (subtitleAt >= 0)
                    v.subtitle = searchRowText(rows, subtitleAt, r);
                if (statusAt >= 0) {
                    v.hasStatus = true;
                    v.status = std::atol(searchRowText(rows, statusAt, r).c_str());
                }
                if (lockAt >= 0) {
                    v.hasLock = true;
                    v.lock = std::atol(searchRowText(rows, lockAt, r).c_str());
                }
                std::vector<std::string> fields = dsFixed(v, built.propertyColumns());
                for (DWORD c = 0; c < fieldCount && c < built.propertyColumns(); ++c) {
                    std::string& out = fields[kSearchFixedColumns + c];
                    const FieldPlan& plan = plans[c];
                    if (plan.fixed >= 0) {
                        out = fields[static_cast<std::size_t>(plan.fixed)];
                    } else if (plan.column >= 0) {
                        out = searchRowText(rows, plan.column, r);
                        if (plan.displayText && plan.description.p && !out.empty()) {
                            BSTR shown = nullptr;
                            if (SUCCEEDED(plan.description->GetDisplayText(textArg(out), &shown)))
                                out = takeText(shown);
                        }
                    } else if (plan.multiValued && objects.p) {
                        plat::ComRef<plat::IDispatch> item;
                        plat::ComRef<brx::IBrxDocument> document;
                        char text[kDocPropertyTextSize] = {};
                        if (SUCCEEDED(objects->get_Item(plat::Variant::ofI4(r + 1), &item.p)) && item.p &&
                            SUCCEEDED(item->QueryInterface(brx::IID_IBrxDocument, document.out())) &&
                            SUCCEEDED(documentPropertyGetText(text, sizeof text, document.p,
                                                              dsText(view.aachFields[c]).c_str(), false)))
                            out = text;
                    }
                }
                built.add(std::move(fields), dsRowFlags(v));
            }
        }
        LONG storedRows = 0;
        if (mode == objhf::kDocSearchFolder && !folderId.empty() && folderId != "0") {
            const std::size_t before = built.size();
            dsStoredSearchRows(&built, &paging.lFound, folderId, view, extensions, exclude, context);
            storedRows = static_cast<LONG>(built.size() - before);
        }
        paging.lReturned += storedRows;
        pagingToRecord(search, paging);
        built.finish(results, dsText(context->session.hdr.achName));
        return S_OK;
    }));
}

HRESULT objp::vyxdocumentp_docCmdGetView(DocSearchResults* results, DocCmd* command, ObjpContext* context)
{
    Operation op(context, "vyxdocumentp_docCmdGetView");
    if (!results || !command)
        return op.finish(E_INVALIDARG);
    return op.finish(OBJP_GUARDED([&]() -> HRESULT {
        vyxdmobj_DocSearchResultsFree(results);
        const auto* view = reinterpret_cast<const DocViewDef*>(command->viewDefinition);
        const DocIdBrixom& id = command->docId.id.brixom;
        plat::ComRef<brx::IBrxDocument> document;
        HRESULT hr = vyxdocumentp_DocumentObjectGet(&document.p, id.achItemId, id.achVersionId, context);
        if (FAILED(hr)) {
            vyxobjp_SetVyxError(reinterpret_cast<VyxErrorBlock*>(command->errorDesc), hr, context);
            return hr;
        }
        const DisplayProperties display = dsDisplay(*view);
        const auto read = [&](const std::string& name, bool pick) {
            char text[kDocPropertyTextSize] = {};
            if (!name.empty())
                documentPropertyGetText(text, sizeof text, document.p, name.c_str(), pick);
            return std::string(text);
        };
        DocRowValues v;
        v.id = read("brxId", false);
        const bool useCommandVersion = view->lUseVersion != 0 && id.achVersionId[0];
        v.version = useCommandVersion ? std::string(id.achVersionId) : read("brxDocCurVerNum", false);
        v.checkedOut = documentFlagProperty(document.p, "brxDocCurVerCheckedOut");
        v.noContent = withoutContent(document.p);
        v.title = read(display.title, false);
        v.subtitle = read(display.subtitle, false);
        v.fileName = read("brxVerFileName", false);
        if (!display.status.empty()) {
            v.hasStatus = true;
            v.status = std::atol(read(display.status, false).c_str());
        }
        if (!display.lock.empty()) {
            v.hasLock = true;
            v.lock = std::atol(read(display.lock, false).c_str());
        }
        ResultRows built(view->displayProps, *reinterpret_cast<const DWORD*>(view->displayProps), vyxLibTypeBrixomDS);
        std::vector<std::string> fields = dsFixed(v, built.propertyColumns());
        for (DWORD c = 0; c < dsFieldCount(*view) && c < built.propertyColumns(); ++c) {
            const std::string name = dsText(view->aachFields[c]);
            int fixed = dsFixedField(name, display);
            if (fixed == 1 && useCommandVersion)
                fixed = -1;
            fields[kSearchFixedColumns + c] = fixed >= 0 ? fields[static_cast<std::size_t>(fixed)] : read(name, true);
        }
        built.add(std::move(fields), dsRowFlags(v));
        return built.finish(results, dsText(context->session.hdr.achName));
    }));
}
