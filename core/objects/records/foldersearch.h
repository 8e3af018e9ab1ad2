// core/objects/records/foldersearch.h — the desktop folder list search: the
// form a library driver's VyxSearchCmd takes to list the folders below one
// folder, and the empty answer it fills.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/variants/objvariant.h"
#include "platform/variant.h"

#include <cstring>

// The search record's scope (the desktop folder list), its answer's kind (a
// desktop folder list), the rows asked at most, and where the least level of
// the folders asked lies.
inline constexpr LONG kVyxFolderListScope = 9;
inline constexpr LONG kVyxFolderListAnswer = 18;
inline constexpr LONG kVyxFolderListRows = 2000;
inline constexpr std::size_t kVyxFolderListMinimumLevel = 2332;
// The read flags every folder list search clears and the one it sets; a
// caller may ask for more (the desktop's tree asks for each folder's count
// of children and its description too).
inline constexpr DWORD kVyxFolderListFlagsCleared = 0x7u | (1u << 4);
inline constexpr DWORD kVyxFolderListFlagsSet = 1u << 3;

// The form of the search for the folders below parent, and the empty
// desktop folder list it is answered into.
inline HRESULT vyxFolderListSearchForm(plat::Variant* form, plat::Variant* answer, LONG libType,
                                       const FolderId& parent, DWORD moreFlags = 0)
{
    DmObj* search = nullptr;
    HRESULT hr = vyxdmobj_ObjectAllocInitialize(&search, libType, vyxDmObjTypeVyxSearch, nullptr);
    if (FAILED(hr))
        return hr;
    auto* s = reinterpret_cast<VyxSearch*>(search);
    s->lSearchType = kVyxFolderListScope;
    s->lSubType = kVyxFolderListAnswer;
    s->lObjKind = vyxDmObjTypeFolder;
    s->lLimit1 = 0;
    s->lLimit2 = kVyxFolderListRows;
    s->dwCriteriaFlags = (s->dwCriteriaFlags & ~kVyxFolderListFlagsCleared) | kVyxFolderListFlagsSet | moreFlags;
    std::memcpy(s->viewSettings, &parent, sizeof parent);
    const LONG minimum = 1;
    std::memcpy(reinterpret_cast<BYTE*>(s) + kVyxFolderListMinimumLevel, &minimum, sizeof minimum);
    utlVyxList empty{};
    vyxdmobj_DesktopFolderListCreate(&empty, 0);
    hr = vyxdmobj_ObjectWriteToVariant(form, search);
    if (SUCCEEDED(hr))
        hr = vyxdmobj_DesktopFolderListWriteToVariant(answer, &empty);
    vyxdmobj_DesktopFolderListFree(&empty);
    vyxdmobj_ObjectAllocFree(&search);
    return hr;
}
