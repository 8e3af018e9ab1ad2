// server/commands/tests/support/titlesearch.h — the criteria search of an
// item type for documents whose title is like a text, as the tests and the
// benchmarks send it: answered in rows of title and file name (a criteria
// search carries its criteria only when it asks for rows), at most 100.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/queries/query.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "interfaces/vyxdms.h"
#include "platform/variant.h"
#include "server/repository/holdfast/holdfast.h"
#include "server/repository/holdfast/objhf/objhf.h"
#include "server/repository/holdfast/objhf/searchrecord.h"

#include <cstring>

namespace cmdtest {

// The search's form, written into `form`.
inline HRESULT titleSearchForm(const char* itemType, const char* like, plat::Variant* form)
{
    DmObj* object = nullptr;
    HRESULT hr = vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr);
    if (FAILED(hr))
        return hr;
    const auto put = [](char* field, std::size_t size, const char* text) { vyxutil_utlSafeStrcpy(field, size, text); };
    auto* search = reinterpret_cast<VyxSearch*>(object);
    search->lSearchType = kVyxSearchByCriteria;
    search->lSubType = kVyxSearchSubRows;
    objhf::searchHead(object)->dwRequested = 100;
    objhf::DocSearchArea* area = objhf::docSearchArea(object);
    area->lFlags = objhf::kDocSearchCriteria;
    objhf::DocViewDef& view = area->view;
    put(view.achName1Prop, sizeof view.achName1Prop, "DcTitle");
    view.lFieldCount = 2;
    put(view.aachFields[0], sizeof view.aachFields[0], "DcTitle");
    put(view.aachFields[1], sizeof view.aachFields[1], "FileName");
    const DWORD columns = 2;
    std::memcpy(view.displayProps, &columns, sizeof columns);
    view.lFieldTextSize = 128;
    put(area->aachItemTypes[0], sizeof area->aachItemTypes[0], itemType);
    VyxCriteria criterion{};
    put(criterion.achPropertyName, sizeof criterion.achPropertyName, "DcTitle");
    put(criterion.achSearchOp, sizeof criterion.achSearchOp, "like");
    put(criterion.achValue, sizeof criterion.achValue, like);
    vyxdmobj_VyxQueryCriteriaListAdd(&area->criteria, &criterion);
    hr = vyxdmobj_ObjectWriteToVariant(form, object);
    vyxdmobj_ObjectAllocFree(&object);
    return hr;
}

// The search sent through a driver; its answer left in `results`.
inline HRESULT searchTitles(IVyxDmsLibrary* driver, const char* itemType, const char* like, plat::Variant* results)
{
    plat::Variant form;
    if (HRESULT hr = titleSearchForm(itemType, like, &form); FAILED(hr))
        return hr;
    return driver->VyxSearchCmd(&form, results);
}

} // namespace cmdtest
