// client/automation/searchresults.cpp — search results for scripts: the
// view's column titles, and one item per row with a descriptor of the row's
// document and the row's values typed by their columns.

#include "client/automation/apimodel.h"

#include "core/objects/session/docid.h"
#include "platform/safearray.h"

#include <algorithm>
#include <cstring>

namespace qanapi {

namespace {

constexpr std::size_t kColumnTitleSize = 65;
constexpr std::size_t kColumnAttrType = 76;

LONG columnAttrType(const DocSearchResults& results, DWORD column) noexcept
{
    LONG type = 0;
    std::memcpy(&type, results.achPropColumns + column * kSearchColumnDescSize + kColumnAttrType, sizeof type);
    return type;
}

DWORD columnCount(const DocSearchResults& results) noexcept
{
    return std::min(results.dwNumPropColumns, kSearchMaxPropColumns);
}

} // namespace

plat::SAFEARRAY* buildViewValues(const DocSearchResults& results, DWORD row) noexcept
{
    const DWORD columns = columnCount(results);
    plat::SAFEARRAY* array = plat::SafeArrayCreateVector(plat::VT_VARIANT, 0, columns);
    if (array == nullptr)
        return plat::SafeArrayCreateVector(plat::VT_VARIANT, 0, 0);
    // The field reader formats dates and times by the set's column
    // descriptions, laid out from their count on as a view's display columns.
    const void* layout = &results.dwNumPropColumns;
    static_assert(offsetof(DocSearchResults, achPropColumns) == offsetof(DocSearchResults, dwNumPropColumns) + 4);
    static_assert(offsetof(DocSearchResults, dwNumPropColumns) + kColumnLayoutSize <= sizeof(DocSearchResults));
    for (DWORD c = 0; c < columns; ++c) {
        const char* text = "";
        vyxdmobj_DocSearchResultsGetDocFieldString(&text, nullptr, row, c, 1, &results, layout);
        const LONG type = columnAttrType(results, c);
        plat::Variant value;
        if ((type == 7 || type == 8 || type == 9) && (!text || !text[0]))
            value.vt = plat::VT_NULL;
        else
            variantFromAttrString(text, type, &value);
        const LONG at = static_cast<LONG>(c);
        if (FAILED(plat::SafeArrayPutElement(array, &at, &value))) {
            plat::SafeArrayDestroy(array);
            return plat::SafeArrayCreateVector(plat::VT_VARIANT, 0, 0);
        }
    }
    return array;
}

// ---- One row ---------------------------------------------------------------------------------

const plat::DispatchTable& searchResultItemTable()
{
    using T = plat::DispatchTableOf<IDMSearchResultItem>;
    using I = IDMSearchResultItem;
    static const plat::DispatchTable table(IID_IDMSearchResultItem, {
        T::propget<&I::get_ItemDescriptor>("ItemDescriptor", 0),
        T::propget<&I::get_ViewValues>("ViewValues", 1),
    });
    return table;
}

SearchResultItemObject::~SearchResultItemObject()
{
    if (descriptor_)
        descriptor_->Release();
    if (values_)
        plat::SafeArrayDestroy(values_);
}

void SearchResultItemObject::set(IDMItemDescriptor* descriptor, plat::SAFEARRAY* values) noexcept
{
    if (descriptor_)
        descriptor_->Release();
    if (values_)
        plat::SafeArrayDestroy(values_);
    descriptor_ = descriptor;
    values_ = values;
}

HRESULT SearchResultItemObject::get_ItemDescriptor(IDMItemDescriptor** descriptor)
{
    if (descriptor == nullptr)
        return E_POINTER;
    *descriptor = nullptr;
    if (!descriptor_)
        return E_UNEXPECTED;
    return descriptor_->QueryInterface(IID_IDMItemDescriptor, reinterpret_cast<void**>(descriptor));
}

HRESULT SearchResultItemObject::get_ViewValues(VARIANT* values)
{
    if (values == nullptr)
        return E_POINTER;
    plat::VariantClear(values);
    plat::SAFEARRAY* copy = nullptr;
    if (values_) {
        if (const HRESULT hr = plat::SafeArrayCopy(values_, &copy); FAILED(hr))
            return hr;
    } else if ((copy = plat::SafeArrayCreateVector(plat::VT_VARIANT, 0, 0)) == nullptr) {
        return E_OUTOFMEMORY;
    }
    values->vt = plat::VT_ARRAY | plat::VT_VARIANT;
    values->parray = copy;
    return S_OK;
}

// ---- The results ---------------------------------------------------------------------------------

const plat::DispatchTable& searchResultsTable()
{
    using T = plat::DispatchTableOf<IDMSearchResults>;
    using R = IDMSearchResults;
    static const plat::DispatchTable table(IID_IDMSearchResults, {
        T::propget<&R::get_PropertyDisplayNames>("PropertyDisplayNames", 1),
        T::propget<&R::get_SearchResultItems>("SearchResultItems", 2),
        T::propget<&R::get_ViewName>("ViewName", 3),
    });
    return table;
}

SearchResultsObject::~SearchResultsObject()
{
    vyxdmobj_DocSearchResultsFree(&results_);
    if (library_)
        library_->Release();
}

HRESULT SearchResultsObject::setResults(const DocSearchResults& results) noexcept
{
    vyxdmobj_DocSearchResultsFree(&results_);
    return vyxdmobj_DocSearchResultsCopy(&results_, &results);
}

HRESULT SearchResultsObject::setLibrary(IDMLibrary* library) noexcept { return holdLibrary(&library_, library); }

HRESULT SearchResultsObject::get_PropertyDisplayNames(VARIANT* names)
{
    if (names == nullptr)
        return E_POINTER;
    plat::VariantClear(names);
    const DWORD columns = columnCount(results_);
    plat::SAFEARRAY* array = plat::SafeArrayCreateVector(plat::VT_VARIANT, 0, columns);
    if (array == nullptr)
        return E_OUTOFMEMORY;
    for (DWORD c = 0; c < columns; ++c) {
        plat::Variant title;
        title.vt = plat::VT_BSTR;
        title.bstrVal = newBstr(results_.achPropColumns + c * kSearchColumnDescSize, kColumnTitleSize);
        const LONG at = static_cast<LONG>(c);
        if (FAILED(plat::SafeArrayPutElement(array, &at, &title))) {
            plat::SafeArrayDestroy(array);
            return E_OUTOFMEMORY;
        }
    }
    names->vt = plat::VT_ARRAY | plat::VT_VARIANT;
    names->parray = array;
    return S_OK;
}

HRESULT SearchResultsObject::get_SearchResultItems(IDMSearchResultItems** items)
{
    if (items == nullptr)
        return E_POINTER;
    *items = nullptr;
    utlVyxList ids{};
    vyxdmobj_DocIdListFromDocSearchResults(&ids, &results_);
    IDMSearchResultItems* made = nullptr;
    HRESULT hr = createObject<SearchResultItemsObject>(&made);
    const DWORD count = SUCCEEDED(hr) ? vyxutil_utlVyxListHeldCount(&ids, sizeof(DocId)) : 0;
    for (DWORD row = 0; row < count && SUCCEEDED(hr); ++row) {
        const auto* id = static_cast<const DocId*>(vyxutil_utlVyxListItem(&ids, row, sizeof(DocId)));
        IDMItemDescriptor* descriptor = nullptr;
        // A row without a descriptor is not handed out: the collection fails as a whole.
        hr = makeItemDescriptor(*id, library_, &descriptor);
        IDMSearchResultItem* item = nullptr;
        if (SUCCEEDED(hr))
            hr = createObject<SearchResultItemObject>(&item);
        if (FAILED(hr)) {
            if (descriptor)
                descriptor->Release();
            break;
        }
        static_cast<SearchResultItemObject*>(item)->set(descriptor, buildViewValues(results_, row));
        hr = static_cast<SearchResultItemsObject*>(made)->append(item);
        item->Release();
    }
    vyxdmobj_DocIdListFree(&ids);
    if (FAILED(hr)) {
        if (made)
            made->Release();
        return hr;
    }
    *items = made;
    return S_OK;
}

HRESULT SearchResultsObject::get_ViewName(BSTR* name) { return giveText(name, viewName_.c_str(), viewName_.size()); }

HRESULT makeSearchResults(const DocSearchResults& results, IDMLibrary* library, const std::string* viewName,
                          IDMSearchResults** out) noexcept
{
    if (out == nullptr)
        return E_POINTER;
    if (const HRESULT hr = createObject<SearchResultsObject>(out); FAILED(hr))
        return hr;
    auto* made = static_cast<SearchResultsObject*>(*out);
    HRESULT hr = made->setResults(results);
    if (SUCCEEDED(hr) && library)
        hr = made->setLibrary(library);
    if (SUCCEEDED(hr) && viewName) {
        try {
            made->setViewName(*viewName);
        } catch (...) {
            hr = E_OUTOFMEMORY;
        }
    }
    if (FAILED(hr)) {
        (*out)->Release();
        *out = nullptr;
    }
    return hr;
}

} // namespace qanapi
