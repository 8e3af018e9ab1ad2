// client/automation/search.cpp — searches for scripts: a search record whose
// property and content criteria are kept as text, run, saved as a saved-search
// item and written back through the client's search command; and the
// criteria objects with their collections.

#include "client/automation/apimodel.h"
#include "client/automation/apiobjects.h"

#include "client/commands/vyxclcmd.h"
#include "core/objects/dmobj.h"
#include "core/objects/queries/query.h"
#include "core/util/oleauto.h"
#include "core/util/safestring.h"
#include "platform/file.h"
#include "platform/safearray.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace qanapi {

namespace {

constexpr DWORD kSearchAskCriteria = 1u << 1;
constexpr DWORD kSearchShowInDesktop = 1u << 2;
constexpr DWORD kScopeMask = 0x7;
constexpr DWORD kScopeCriteria = 1;
constexpr std::size_t kViewNameSize = 65;
constexpr std::size_t kPropertyNameSize = 257;
constexpr std::size_t kValueSize = 257;
constexpr const char* kSearchDefaultView = "<Default View>";

struct OpText {
    LONG value;
    const char* text;
};
constexpr OpText kCompareOps[] = {
    {0, "="}, {1, "<>"}, {2, ">"}, {3, ">="}, {4, "<"}, {5, "<="}, {6, "like"}, {7, "not like"},
};
constexpr OpText kLogicalOps[] = {{0, "and"}, {1, "or"}};

HRESULT opTextOf(const OpText* table, std::size_t n, LONG value, const char** text) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
        if (table[i].value == value) {
            *text = table[i].text;
            return S_OK;
        }
    return E_INVALIDARG;
}

// A BSTR that fits a record field (size includes the terminator); longer
// text would name something else once cut, and is refused.
HRESULT fittingText(BSTR text, std::size_t size, std::string* out)
{
    *out = ansiOf(text);
    return out->size() < size ? S_OK : E_INVALIDARG;
}

} // namespace

HRESULT compareOpText(LONG op, const char** text) noexcept
{
    return opTextOf(kCompareOps, std::size(kCompareOps), op, text);
}
HRESULT logicalOpText(LONG op, const char** text) noexcept
{
    return opTextOf(kLogicalOps, std::size(kLogicalOps), op, text);
}
HRESULT compareOpOfText(const char* text, LONG* op) noexcept
{
    for (const OpText& o : kCompareOps)
        if (vyxutil_utlStricmp(o.text, text) == 0) {
            *op = o.value;
            return S_OK;
        }
    return E_UNEXPECTED;
}
HRESULT logicalOpOfText(const char* text, LONG* op) noexcept
{
    if (text[0] == '\0' || vyxutil_utlStricmp(text, "and") == 0) {
        *op = 0;
        return S_OK;
    }
    if (vyxutil_utlStricmp(text, "or") == 0) {
        *op = 1;
        return S_OK;
    }
    return E_UNEXPECTED;
}

// ---- Criteria --------------------------------------------------------------------------------

const plat::DispatchTable& propertyCriterionTable()
{
    using T = plat::DispatchTableOf<IDMPropertyCriterion>;
    using C = IDMPropertyCriterion;
    static const plat::DispatchTable table(IID_IDMPropertyCriterion, {
        T::propget<&C::get_PropertyName>("PropertyName", 0),
        T::propput<&C::put_PropertyName>("PropertyName", 0),
        T::propget<&C::get_CompareOp>("CompareOp", 1),
        T::propput<&C::put_CompareOp>("CompareOp", 1),
        T::propget<&C::get_LogicalOp>("LogicalOp", 2),
        T::propput<&C::put_LogicalOp>("LogicalOp", 2),
        T::propget<&C::get_PropertyValue>("PropertyValue", 3),
        T::propput<&C::put_PropertyValue>("PropertyValue", 3),
    });
    return table;
}

const plat::DispatchTable& contentCriterionTable()
{
    using T = plat::DispatchTableOf<IDMContentCriterion>;
    using C = IDMContentCriterion;
    static const plat::DispatchTable table(IID_IDMContentCriterion, {
        T::propget<&C::get_SearchString>("SearchString", 0),
        T::propput<&C::put_SearchString>("SearchString", 0),
        T::propget<&C::get_LogicalOp>("LogicalOp", 1),
        T::propput<&C::put_LogicalOp>("LogicalOp", 1),
    });
    return table;
}

HRESULT PropertyCriterionObject::get_PropertyName(BSTR* name) { return giveText(name, name_.c_str(), name_.size()); }
HRESULT PropertyCriterionObject::put_PropertyName(BSTR name)
{
    try {
        name_ = ansiOf(name);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
HRESULT PropertyCriterionObject::get_CompareOp(LONG* op) { return giveLong(op, compareOp_); }
HRESULT PropertyCriterionObject::put_CompareOp(LONG op)
{
    compareOp_ = op;   // checked when the criterion goes into a search
    return S_OK;
}
HRESULT PropertyCriterionObject::get_LogicalOp(LONG* op) { return giveLong(op, logicalOp_); }
HRESULT PropertyCriterionObject::put_LogicalOp(LONG op)
{
    logicalOp_ = op;
    return S_OK;
}
HRESULT PropertyCriterionObject::get_PropertyValue(VARIANT* value)
{
    if (value == nullptr)
        return E_POINTER;
    plat::VariantInit(value);
    return plat::VariantCopy(value, &value_);
}
HRESULT PropertyCriterionObject::put_PropertyValue(VARIANT value)
{
    plat::Variant copy;
    if (const HRESULT hr = plat::VariantCopy(&copy, &value); FAILED(hr))
        return hr;
    value_ = std::move(copy);
    return S_OK;
}

HRESULT ContentCriterionObject::get_SearchString(BSTR* text) { return giveText(text, text_.c_str(), text_.size()); }
HRESULT ContentCriterionObject::put_SearchString(BSTR text)
{
    try {
        text_ = ansiOf(text);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
HRESULT ContentCriterionObject::get_LogicalOp(LONG* op) { return giveLong(op, logicalOp_); }
HRESULT ContentCriterionObject::put_LogicalOp(LONG op)
{
    logicalOp_ = op;
    return S_OK;
}

// ---- The search ----------------------------------------------------------------------------------

const plat::DispatchTable& searchTable()
{
    using T = plat::DispatchTableOf<IDMSearch>;
    using S = IDMSearch;
    static const plat::DispatchTable table(IID_IDMSearch, {
        T::propget<&S::get_ContentCriteria>("ContentCriteria", 1),
        T::propputref<&S::put_ContentCriteria>("ContentCriteria", 1),
        T::propget<&S::get_IsCaseSensitive>("IsCaseSensitive", 2),
        T::propput<&S::put_IsCaseSensitive>("IsCaseSensitive", 2),
        T::propget<&S::get_ItemTypeList>("ItemTypeList", 3),
        T::propput<&S::put_ItemTypeList>("ItemTypeList", 3),
        T::propget<&S::get_Library>("Library", 4),
        T::propget<&S::get_LibraryQueryString>("LibraryQueryString", 5),
        T::propput<&S::put_LibraryQueryString>("LibraryQueryString", 5),
        T::propget<&S::get_PropertyCriteria>("PropertyCriteria", 6),
        T::propputref<&S::put_PropertyCriteria>("PropertyCriteria", 6),
        T::propget<&S::get_SearchAllItemTypes>("SearchAllItemTypes", 7),
        T::propput<&S::put_SearchAllItemTypes>("SearchAllItemTypes", 7),
        T::propget<&S::get_SearchType>("SearchType", 8),
        T::method<&S::Execute>("Execute", 9, {.optional = 1, .result = true}),
        T::method<&S::Save>("Save", 10),
        T::method<&S::Update>("Update", 11),
    });
    return table;
}

SearchObject::SearchObject()
{
    if (SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&search_, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr)) &&
        search_) {
        record().lSearchType = kVyxSearchByCriteria;
        record().lSubType = kVyxSearchSubRows;
    }
}

SearchObject::~SearchObject()
{
    if (search_)
        vyxdmobj_ObjectAllocFree(&search_);
    if (library_)
        library_->Release();
}

HRESULT SearchObject::setLibrary(IDMLibrary* library) noexcept { return holdLibrary(&library_, library); }

HRESULT SearchObject::setSearchType(LONG type) noexcept
{
    if (!search_)
        return E_OUTOFMEMORY;
    if (type == dmSearchTypeCriteria)
        record().dwLibCriteriaFlags &= ~kLibCriteriaUseQueryString;
    else if (type == dmSearchTypeQueryString)
        record().dwLibCriteriaFlags |= kLibCriteriaUseQueryString;
    else
        return E_INVALIDARG;
    return S_OK;
}

HRESULT SearchObject::setSearchRecord(const DmObj* search) noexcept
{
    if (!search_ || !search)
        return E_FAIL;
    vyxdmobj_ObjectFree(search_);
    return SUCCEEDED(vyxdmobj_ObjectCopy(search_, search)) ? S_OK : E_FAIL;
}

DocId& SearchObject::savedSearch() noexcept
{
    return *reinterpret_cast<DocId*>(reinterpret_cast<BYTE*>(search_) + kSearchSavedDocument);
}

HRESULT SearchObject::getFlag(DWORD bit, LONG* on) const noexcept
{
    if (on == nullptr)
        return E_POINTER;
    *on = (reinterpret_cast<const VyxSearch*>(search_)->dwLibCriteriaFlags & bit) ? plat::VARIANT_TRUE
                                                                                  : plat::VARIANT_FALSE;
    return S_OK;
}
void SearchObject::putFlag(DWORD bit, LONG on) noexcept
{
    // Only VARIANT_TRUE sets the flag.
    if ((static_cast<DWORD>(on) & 0xFFFF) == 0xFFFF)
        record().dwLibCriteriaFlags |= bit;
    else
        record().dwLibCriteriaFlags &= ~bit;
}

HRESULT SearchObject::get_IsCaseSensitive(LONG* on) { return getFlag(kLibCriteriaCaseInsensitive, on); }
HRESULT SearchObject::put_IsCaseSensitive(LONG on)
{
    putFlag(kLibCriteriaCaseInsensitive, on);
    return S_OK;
}
HRESULT SearchObject::get_SearchAllItemTypes(LONG* on) { return getFlag(kLibCriteriaAll, on); }
HRESULT SearchObject::put_SearchAllItemTypes(LONG on)
{
    putFlag(kLibCriteriaAll, on);
    return S_OK;
}
HRESULT SearchObject::get_SearchType(LONG* type)
{
    return giveLong(type, (record().dwLibCriteriaFlags & kLibCriteriaUseQueryString) ? dmSearchTypeQueryString
                                                                                      : dmSearchTypeCriteria);
}

HRESULT SearchObject::get_Library(IDMLibrary** library) { return giveLibrary(library_, library); }

HRESULT SearchObject::get_LibraryQueryString(BSTR* query)
{
    if (query == nullptr)
        return E_POINTER;
    if (!(record().dwLibCriteriaFlags & kLibCriteriaUseQueryString))
        return E_INVALIDARG;
    return giveText(query, textAt(search_, kVyxSearchQueryString), kLibCriteriaQueryStringSize);
}
HRESULT SearchObject::put_LibraryQueryString(BSTR query)
{
    if (!(record().dwLibCriteriaFlags & kLibCriteriaUseQueryString))
        return E_INVALIDARG;
    copyToField(textAt(search_, kVyxSearchQueryString), kLibCriteriaQueryStringSize, query);
    return S_OK;
}

HRESULT SearchObject::get_ItemTypeList(VARIANT* names)
{
    if (names == nullptr)
        return E_POINTER;
    plat::VariantClear(names);
    const char* slots = reinterpret_cast<const char*>(record().libCriteria);
    ULONG count = 0;
    while (count < kLibCriteriaItemTypes && slots[count * kLibCriteriaItemTypeSize] != '\0')
        ++count;
    plat::SAFEARRAY* array = plat::SafeArrayCreateVector(plat::VT_VARIANT, 0, count);
    if (array == nullptr)
        return E_OUTOFMEMORY;
    for (LONG i = 0; i < static_cast<LONG>(count); ++i) {
        plat::Variant text;
        text.vt = plat::VT_BSTR;
        text.bstrVal = newBstr(slots + i * kLibCriteriaItemTypeSize, kLibCriteriaItemTypeSize);
        if (FAILED(plat::SafeArrayPutElement(array, &i, &text))) {
            plat::SafeArrayDestroy(array);
            return E_OUTOFMEMORY;
        }
    }
    names->vt = plat::VT_ARRAY | plat::VT_VARIANT;
    names->parray = array;
    return S_OK;
}

HRESULT SearchObject::put_ItemTypeList(VARIANT names)
{
    if (names.vt != (plat::VT_ARRAY | plat::VT_VARIANT) &&
        names.vt != (plat::VT_BYREF | plat::VT_ARRAY | plat::VT_VARIANT))
        return E_INVALIDARG;
    plat::SAFEARRAY* given = (names.vt & plat::VT_BYREF) ? (names.pparray ? *names.pparray : nullptr) : names.parray;
    if (given == nullptr || plat::SafeArrayGetDim(given) != 1)
        return E_INVALIDARG;
    LONG low = 0, high = -1;
    plat::SafeArrayGetLBound(given, 1, &low);
    plat::SafeArrayGetUBound(given, 1, &high);
    const LONG count = high - low + 1;
    if (count > kLibCriteriaItemTypes)
        return E_INVALIDARG;
    char slots[kLibCriteriaItemTypes][kLibCriteriaItemTypeSize] = {};
    for (LONG i = 0; i < count; ++i) {
        const LONG at = low + i;
        plat::Variant element;
        if (FAILED(plat::SafeArrayGetElement(given, &at, &element)))
            return E_INVALIDARG;
        char name[kLibCriteriaItemTypeSize + 1] = {};
        int present = 0;
        if (const HRESULT hr = getOptionalString(name, sizeof name, element, &present); FAILED(hr))
            return hr;
        // A missing element, and a name longer than a slot holds, are refused.
        if (!present || std::strlen(name) >= kLibCriteriaItemTypeSize)
            return E_INVALIDARG;
        std::memcpy(slots[i], name, std::strlen(name));
    }
    std::memcpy(record().libCriteria, slots, sizeof slots);   // the list is replaced as a whole
    return S_OK;
}

// ---- Criteria into and out of the record ---------------------------------------------------------

namespace {

// The logical operator joining a criterion to the next one; the last of a
// set joins nothing.
template <class Criterion>
HRESULT joinTo(Criterion* criterion, bool last, VyxCriteria& c)
{
    if (last)
        return S_OK;
    LONG logical = 0;
    const char* op = nullptr;
    HRESULT hr = criterion->get_LogicalOp(&logical);
    if (SUCCEEDED(hr))
        hr = logicalOpText(logical, &op);
    if (SUCCEEDED(hr))
        vyxutil_utlSafeStrcpy(c.achLogical1, sizeof c.achLogical1, op);
    return hr;
}

// Appends one record per criterion of the collection, in order, each filled
// by fill; the first failure ends it with E_INVALIDARG unless fill gives a
// code of its own to pass on (the criteria before it stay).
template <class Collection, class Criterion, class Fill>
HRESULT appendCriteria(Collection* criteria, utlVyxList& list, Fill fill)
{
    if (criteria == nullptr)
        return E_POINTER;
    LONG count = 0;
    if (FAILED(criteria->get_Count(&count)))
        return E_INVALIDARG;
    for (LONG i = 1; i <= count; ++i) {
        VyxCriteria c{};
        Criterion* criterion = nullptr;
        if (FAILED(criteria->get_Item(plat::Variant::ofI4(i), &criterion)) || !criterion)
            return E_INVALIDARG;
        HRESULT passOn = S_OK;
        HRESULT hr = S_OK;
        try {
            hr = fill(criterion, c, &passOn);
            if (SUCCEEDED(hr))
                hr = joinTo(criterion, i == count, c);
        } catch (...) {
            hr = E_OUTOFMEMORY;
        }
        criterion->Release();
        if (FAILED(passOn))
            return passOn;
        if (SUCCEEDED(hr))
            hr = vyxdmobj_VyxQueryCriteriaListAdd(&list, &c);
        if (FAILED(hr))
            return E_INVALIDARG;
    }
    return S_OK;
}

} // namespace

HRESULT SearchObject::put_PropertyCriteria(IDMPropertyCriteria* criteria)
{
    return appendCriteria<IDMPropertyCriteria, IDMPropertyCriterion>(
        criteria, record().criteria, [](IDMPropertyCriterion* criterion, VyxCriteria& c, HRESULT* passOn) {
            BSTR name = nullptr;
            std::string text;
            HRESULT hr = criterion->get_PropertyName(&name);
            if (SUCCEEDED(hr))
                hr = fittingText(name, kPropertyNameSize, &text);
            plat::SysFreeString(name);
            if (FAILED(hr))
                return hr;
            vyxutil_utlSafeStrcpy(c.achPropertyName, sizeof c.achPropertyName, text.c_str());
            plat::Variant value;
            if (FAILED(hr = criterion->get_PropertyValue(&value)))
                return hr;
            char valueText[kValueSize + 1] = {};
            if (const HRESULT converted = vyxutil_oleGetStringFromVariant(valueText, sizeof valueText, &value);
                FAILED(converted)) {
                *passOn = converted;   // the conversion's own code
                return converted;
            }
            if (std::strlen(valueText) >= kValueSize)
                return E_INVALIDARG;   // a value the record cannot hold
            vyxutil_utlSafeStrcpy(c.achValue, sizeof c.achValue, valueText);
            LONG compare = 0;
            const char* op = nullptr;
            if (FAILED(hr = criterion->get_CompareOp(&compare)) || FAILED(hr = compareOpText(compare, &op)))
                return hr;
            vyxutil_utlSafeStrcpy(c.achSearchOp, sizeof c.achSearchOp, op);
            return S_OK;
        });
}

HRESULT SearchObject::put_ContentCriteria(IDMContentCriteria* criteria)
{
    return appendCriteria<IDMContentCriteria, IDMContentCriterion>(
        criteria, record().contents, [](IDMContentCriterion* criterion, VyxCriteria& c, HRESULT*) {
            BSTR text = nullptr;
            std::string phrase;
            HRESULT hr = criterion->get_SearchString(&text);
            if (SUCCEEDED(hr))
                hr = fittingText(text, kValueSize, &phrase);
            plat::SysFreeString(text);
            if (FAILED(hr))
                return hr;
            vyxutil_utlSafeStrcpy(c.achValue, sizeof c.achValue, phrase.c_str());
            vyxutil_utlSafeStrcpy(c.achSearchOp, sizeof c.achSearchOp, "like");
            return S_OK;
        });
}

namespace {

// A new collection with one criterion object per record of the list, in
// order, each filled by fill from its record; the first failure ends it and
// hands out no collection.
template <class CollectionObj, class Collection, class CriterionObj, class Criterion, class Fill>
HRESULT criteriaOf(const utlVyxList& list, Collection** out, Fill fill)
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    Collection* collection = nullptr;
    if (const HRESULT hr = createObject<CollectionObj>(&collection); FAILED(hr))
        return hr;
    HRESULT hr = S_OK;
    const DWORD count = vyxutil_utlVyxListHeldCount(&list, sizeof(VyxCriteria));
    for (DWORD i = 0; i < count && SUCCEEDED(hr); ++i) {
        const auto* c = static_cast<const VyxCriteria*>(vyxutil_utlVyxListItem(&list, i, sizeof(VyxCriteria)));
        LONG logical = 0;
        hr = logicalOpOfText(fieldString(c->achLogical1, sizeof c->achLogical1).c_str(), &logical);
        Criterion* criterion = nullptr;
        if (SUCCEEDED(hr))
            hr = createObject<CriterionObj>(&criterion);
        if (FAILED(hr))
            break;
        criterion->put_LogicalOp(logical);
        hr = fill(criterion, *c);
        if (SUCCEEDED(hr))
            hr = collection->Add(criterion);
        criterion->Release();
    }
    if (FAILED(hr)) {
        collection->Release();
        return hr;
    }
    *out = collection;
    return S_OK;
}

} // namespace

HRESULT SearchObject::get_PropertyCriteria(IDMPropertyCriteria** criteria)
{
    return criteriaOf<PropertyCriteriaObject, IDMPropertyCriteria, PropertyCriterionObject, IDMPropertyCriterion>(
        record().criteria, criteria, [](IDMPropertyCriterion* criterion, const VyxCriteria& c) {
            LONG compare = 0;
            if (const HRESULT hr = compareOpOfText(fieldString(c.achSearchOp, sizeof c.achSearchOp).c_str(), &compare);
                FAILED(hr))
                return hr;
            plat::Bstr name = plat::Bstr::fromUtf8(fieldString(c.achPropertyName, sizeof c.achPropertyName));
            plat::Variant value;
            value.vt = plat::VT_BSTR;
            value.bstrVal = newBstr(c.achValue, sizeof c.achValue);
            criterion->put_PropertyName(name.get());
            criterion->put_CompareOp(compare);
            return criterion->put_PropertyValue(value);
        });
}

HRESULT SearchObject::get_ContentCriteria(IDMContentCriteria** criteria)
{
    return criteriaOf<ContentCriteriaObject, IDMContentCriteria, ContentCriterionObject, IDMContentCriterion>(
        record().contents, criteria, [](IDMContentCriterion* criterion, const VyxCriteria& c) {
            plat::Bstr text = plat::Bstr::fromUtf8(fieldString(c.achValue, sizeof c.achValue));
            return criterion->put_SearchString(text.get());
        });
}

// ---- Running, saving and writing back ------------------------------------------------------------

DmCmd* SearchObject::buildExecuteCommand(LONG libType, DocSearchResults* results) noexcept
{
    Command cmd(libType, kCmdSearch);
    if (!cmd)
        return nullptr;
    DmCmd* c = cmd.get();
    const DWORD set = opt::kWholeList | opt::kOption6 | opt::kOption7 | opt::kSilent;
    const DWORD clear = opt::kPerDocument | opt::kRefreshAll | opt::kActionConfig | opt::kLibraryOptions |
                        opt::kStatusWindow | opt::kOption12;
    setWordAt(c, kCmdOptions, (wordAt(c, kCmdOptions) & ~clear) | set);
    setWordAt(c, kCmdDocsPerBatch, 0);
    setWordAt(c, kCmdData, kSearchActionRun);
    // No search dialog, and the results stay with the caller.
    setWordAt(c, kCmdData2, wordAt(c, kCmdData2) & ~(kSearchAskCriteria | kSearchShowInDesktop));
    c->pVyxSearch = plat::Slot<DmObj>::adopt(search_);
    c->pResults = plat::Slot<DocSearchResults>::adopt(results);
    return cmd.release();
}

HRESULT SearchObject::Execute(VARIANT viewName, IDMSearchResults** results)
{
    if (results == nullptr)
        return E_POINTER;
    *results = nullptr;
    ClientLib* lib = libraryRecordOf(library_);
    if (!lib || !search_)
        return E_UNEXPECTED;
    VyxSearch& s = record();
    s.dwCriteriaFlags = (s.dwCriteriaFlags & ~kScopeMask) | kScopeCriteria;
    char view[kViewNameSize] = {};
    int viewGiven = 0;
    if (const HRESULT hr = getOptionalString(view, sizeof view, viewName, &viewGiven); FAILED(hr))
        return hr;
    setText(search_, kVyxSearchViewName, kViewNameSize, viewGiven ? view : kSearchDefaultView);

    DocSearchResults found{};
    Command cmd(buildExecuteCommand(commandLibType(lib), &found));
    if (!cmd)
        return E_OUTOFMEMORY;
    utlVyxList none{};
    const int answer = vyxmaincmd_cmdProcess(&none, cmd.get(), nullptr, {}, lib);
    HRESULT hr = answer == 0 ? S_OK : reportCommand(answer, cmd.get(), lib);
    cmd.reset(nullptr);
    if (SUCCEEDED(hr)) {
        const std::string shown = view;
        hr = makeSearchResults(found, library_, viewGiven ? &shown : nullptr, results);
    }
    vyxdmobj_DocSearchResultsFree(&found);
    return hr;
}

HRESULT SearchObject::Save(IDMItem* savedSearchItem)
{
    if (savedSearchItem == nullptr)
        return E_POINTER;
    if (!library_ || !search_)
        return E_UNEXPECTED;
    // The file is written into a folder of its own, made for this call, so
    // that no other file of the temporary folder can be met or replaced.
    std::string pattern = plat::tempFolder();
    if (!pattern.empty() && pattern.back() != '/')
        pattern += '/';
    pattern += "qansearch-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return report(E_FAIL);
    const std::string folder = pattern;
    struct FolderScope {
        std::string folder;
        ~FolderScope()
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } folderScope{folder};
    char path[kPathSize] = {};
    if (const HRESULT hr = vyxdmobj_SavedSearchCreateDataFile(path, nullptr, folder.c_str(), search_); FAILED(hr))
        return report(hr);
    plat::Variant file;
    file.vt = plat::VT_BSTR;
    file.bstrVal = plat::bstrFromUtf8(path);
    const HRESULT hr = savedSearchItem->Add(file, plat::Variant::ofBool(false), plat::Variant::ofBool(false));
    if (hr == S_OK) {
        DocId stored{};
        if (SUCCEEDED(documentIdOf(savedSearchItem, &stored)))
            savedSearch() = stored;
    }
    return hr;
}

HRESULT SearchObject::Update()
{
    ClientLib* lib = libraryRecordOf(library_);
    if (!search_)
        return E_UNEXPECTED;
    DocId saved = savedSearch();
    if (vyxdmobj_DocIdIsEmpty(&saved))
        return E_INVALIDARG;
    if (!lib)
        return E_UNEXPECTED;
    Command cmd(commandLibType(lib), kCmdSearch);
    if (!cmd)
        return E_OUTOFMEMORY;
    DmCmd* c = cmd.get();
    setWordAt(c, kCmdOptions, opt::kSilent);
    setWordAt(c, kCmdData, kSearchActionSave);
    c->pVyxSearch = plat::Slot<DmObj>::adopt(search_);
    utlVyxList none{};
    const int answer = vyxmaincmd_cmdProcess(&none, c, nullptr, {}, lib);
    return answer == 0 ? S_OK : reportCommand(answer, c, lib);
}

HRESULT newSearch(SearchObject** object, IDMSearch** search) noexcept
{
    if (const HRESULT hr = createObject<SearchObject>(search); FAILED(hr))
        return hr;
    auto* made = static_cast<SearchObject*>(*search);
    if (!made->hasRecord()) {
        (*search)->Release();
        *search = nullptr;
        return E_OUTOFMEMORY;
    }
    if (object)
        *object = made;
    return S_OK;
}

} // namespace qanapi
