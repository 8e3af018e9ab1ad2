// core/objects/variants/listvariants.cpp — typed lists as compressed byte-array
// VARIANTs.
//
// A flat list is the list head form followed by its entries byte for byte;
// value and name lists carry each text NUL-terminated instead. Readers check
// every count against the bytes they were given before they allocate, and
// refuse a form that does not end where its entries do: a list written by one
// family and read by another with a different entry size is refused rather
// than read into entries it was not made of.

#include "core/objects/session/docid.h"
#include "core/objects/lists/listcore.h"
#include "core/objects/variants/objvariant.h"

#include "core/util/vyxutil.h"

#include <cstdint>
#include <cstring>

using namespace typedlists;

namespace {

constexpr DWORD kHeadFormSize = 8;

// The count to write: the head's, when its array really holds that many.
bool countToWrite(const utlVyxList* list, DWORD entrySize, DWORD* count)
{
    if (!list || vyxutil_utlVyxListHeldCount(list, entrySize) < list->dwNumInList)
        return false;
    *count = list->dwNumInList;
    return true;
}

HRESULT writeFlat(VARIANT* variant, const utlVyxList* list, const ListFamily& family) noexcept
{
    DWORD count = 0;
    if (!countToWrite(list, family.entrySize, &count))
        return E_FAIL;
    const std::uint64_t size = kHeadFormSize + std::uint64_t{count} * family.entrySize;
    if (size > UINT32_MAX)
        return E_OUTOFMEMORY;
    try {
        return vyxdmobj_WriteVariantForm(variant, static_cast<DWORD>(size), [&](DmObjStreamOut& out) {
            const bool written
                = out.putListHead(count) && out.put(list->pArray.get(), std::size_t{count} * family.entrySize);
            return written ? S_OK : E_FAIL;
        });
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT readFlat(utlVyxList* list, const VARIANT* variant, const ListFamily& family) noexcept
{
    if (!list)
        return E_INVALIDARG;
    try {
        return vyxdmobj_ReadVariantForm(variant, [&](DmObjStreamIn& in) {
            DWORD count = 0;
            DWORD pointerWord = 0;
            if (!in.takeLong(&count) || !in.takeLong(&pointerWord))
                return E_FAIL;
            if (!in.canHold(count, family.entrySize) || in.left() != std::size_t{count} * family.entrySize)
                return E_FAIL;
            HRESULT hr = create(list, count, family);
            if (FAILED(hr))
                return hr;
            return in.take(list->pArray.get(), in.left()) ? S_OK : E_FAIL;
        });
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// ---- Text lists: the head form, then each entry's texts NUL-terminated.

// The fixed text fields of one entry of a text list.
struct TextField {
    std::size_t offset;
    std::size_t size;
};

template <std::size_t N>
HRESULT writeTexts(VARIANT* variant, const utlVyxList* list, const ListFamily& family,
                   const TextField (&fields)[N]) noexcept
{
    DWORD count = 0;
    if (!countToWrite(list, family.entrySize, &count))
        return E_FAIL;
    auto fieldOf = [&](DWORD i, const TextField& f) {
        return static_cast<const char*>(vyxutil_utlVyxListItem(list, i, family.entrySize)) + f.offset;
    };
    std::uint64_t size = kHeadFormSize;
    for (DWORD i = 0; i < count; ++i) {
        for (const auto& f : fields)
            size += fieldLength(fieldOf(i, f), f.size) + 1;
    }
    if (size > UINT32_MAX)
        return E_OUTOFMEMORY;
    try {
        return vyxdmobj_WriteVariantForm(variant, static_cast<DWORD>(size), [&](DmObjStreamOut& out) {
            if (!out.putListHead(count))
                return E_FAIL;
            for (DWORD i = 0; i < count; ++i) {
                for (const auto& f : fields) {
                    const char* text = fieldOf(i, f);
                    if (!out.put(text, fieldLength(text, f.size)) || !out.put("", 1))
                        return E_FAIL;
                }
            }
            return S_OK;
        });
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

template <std::size_t N>
HRESULT readTexts(utlVyxList* list, const VARIANT* variant, const ListFamily& family,
                  const TextField (&fields)[N]) noexcept
{
    if (!list)
        return E_INVALIDARG;
    try {
        return vyxdmobj_ReadVariantForm(variant, [&](DmObjStreamIn& in) {
            DWORD count = 0;
            DWORD pointerWord = 0;
            if (!in.takeLong(&count) || !in.takeLong(&pointerWord))
                return E_FAIL;
            if (!in.canHold(count, N)) // every text takes at least its NUL
                return E_FAIL;
            HRESULT hr = create(list, count, family);
            if (FAILED(hr))
                return hr;
            for (DWORD i = 0; i < count; ++i) {
                char* entry = static_cast<char*>(vyxutil_utlVyxListItem(list, i, family.entrySize));
                for (const auto& f : fields) {
                    const char* text = in.takeText();
                    if (!text)
                        return E_FAIL;
                    vyxutil_utlSafeStrcpy(entry + f.offset, f.size, text); // cut to the field
                }
            }
            return in.left() == 0 ? S_OK : E_FAIL;
        });
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

constexpr TextField kValueFields[] = {{offsetof(ValueEntry, achValue), sizeof(ValueEntry::achValue)}};
constexpr TextField kNameFields[] = {{offsetof(NameEntry, achName), sizeof(NameEntry::achName)},
                                     {offsetof(NameEntry, achDisplayName), sizeof(NameEntry::achDisplayName)}};

} // namespace

// ---- Flat lists

HRESULT vyxdmobj_SecurityListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    return writeFlat(variant, list, kSecurity);
}
HRESULT vyxdmobj_SecurityListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    return readFlat(list, variant, kSecurity);
}

HRESULT vyxdmobj_FolderActionListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    return writeFlat(variant, list, kFolderAction);
}
HRESULT vyxdmobj_FolderActionListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    return readFlat(list, variant, kFolderAction);
}

HRESULT vyxdmobj_PluginFileListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    return writeFlat(variant, list, kPluginFile);
}
HRESULT vyxdmobj_PluginFileListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    return readFlat(list, variant, kPluginFile);
}

HRESULT vyxdmobj_PartialObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    return writeFlat(variant, list, kPartialObject);
}
HRESULT vyxdmobj_PartialObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    return readFlat(list, variant, kPartialObject);
}
HRESULT vyxdmobj_PartialObjectListCopy(utlVyxList* destination, const utlVyxList* source)
{
    plat::Variant form;
    HRESULT hr = writeFlat(&form, source, kPartialObject);
    return FAILED(hr) ? hr : readFlat(destination, &form, kPartialObject);
}

// ---- Request queues

HRESULT vyxdmobj_PrintRequestObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    return writeFlat(variant, list, kPrintRequest);
}
HRESULT vyxdmobj_PrintRequestObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    return readFlat(list, variant, kPrintRequest);
}

HRESULT vyxdmobj_RendRequestObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    return writeFlat(variant, list, kRendRequest);
}
HRESULT vyxdmobj_RendRequestObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    return readFlat(list, variant, kRendRequest);
}

HRESULT vyxdmobj_AlarmRequestObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    return writeFlat(variant, list, kAlarmRequest);
}
HRESULT vyxdmobj_AlarmRequestObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    return readFlat(list, variant, kAlarmRequest);
}

HRESULT vyxdmobj_ApprovalRequestObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    return writeFlat(variant, list, kApprovalRequest);
}
HRESULT vyxdmobj_ApprovalRequestObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    return readFlat(list, variant, kApprovalRequest);
}

HRESULT vyxdmobj_ProcessRequestObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    return writeFlat(variant, list, kProcessRequest);
}
HRESULT vyxdmobj_ProcessRequestObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    return readFlat(list, variant, kProcessRequest);
}

HRESULT vyxdmobj_HoldRequestObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    return writeFlat(variant, list, kHoldRequest);
}
HRESULT vyxdmobj_HoldRequestObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    return readFlat(list, variant, kHoldRequest);
}

HRESULT vyxdmobj_NotificationRequestObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    return writeFlat(variant, list, kNotificationRequest);
}
HRESULT vyxdmobj_NotificationRequestObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    return readFlat(list, variant, kNotificationRequest);
}

HRESULT vyxdmobj_WipRequestObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    return writeFlat(variant, list, kWipRequest);
}
HRESULT vyxdmobj_WipRequestObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    return readFlat(list, variant, kWipRequest);
}

HRESULT vyxdmobj_LifeCycleObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    return writeFlat(variant, list, kLifeCycle);
}
HRESULT vyxdmobj_LifeCycleObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    return readFlat(list, variant, kLifeCycle);
}

HRESULT vyxdmobj_PublishRequestObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    return writeFlat(variant, list, kPublishRequest);
}
HRESULT vyxdmobj_PublishRequestObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    return readFlat(list, variant, kPublishRequest);
}

HRESULT vyxdmobj_PublishCfgObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    return writeFlat(variant, list, kPublishCfg);
}
HRESULT vyxdmobj_PublishCfgObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    return readFlat(list, variant, kPublishCfg);
}

HRESULT vyxdmobj_TxtFltRequestObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    return writeFlat(variant, list, kTxtFltRequest);
}
HRESULT vyxdmobj_TxtFltRequestObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    return readFlat(list, variant, kTxtFltRequest);
}

// ---- Document and folder lists

HRESULT vyxdmobj_DocIdListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    return writeFlat(variant, list, kDocId);
}
HRESULT vyxdmobj_FolderIdListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    return writeFlat(variant, list, kFolderId);
}
HRESULT vyxdmobj_DesktopFolderListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    return writeFlat(variant, list, kDesktopFolder);
}
HRESULT vyxdmobj_CacheFolderListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    return writeFlat(variant, list, kCacheFolder);
}
HRESULT vyxdmobj_FolderAccessListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    return writeFlat(variant, list, kFolderAccess);
}
HRESULT vyxdmobj_FolderMemberListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    return writeFlat(variant, list, kFolderMember);
}

HRESULT vyxdmobj_DocIdListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    return readFlat(list, variant, kDocId);
}
HRESULT vyxdmobj_FolderIdListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    return readFlat(list, variant, kFolderId);
}
HRESULT vyxdmobj_DesktopFolderListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    return readFlat(list, variant, kDesktopFolder);
}
HRESULT vyxdmobj_CacheFolderListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    return readFlat(list, variant, kCacheFolder);
}
HRESULT vyxdmobj_FolderAccessListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    return readFlat(list, variant, kFolderAccess);
}
HRESULT vyxdmobj_FolderMemberListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    return readFlat(list, variant, kFolderMember);
}

// ---- Text lists

HRESULT vyxdmobj_ValueListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    return writeTexts(variant, list, kValue, kValueFields);
}
HRESULT vyxdmobj_ValueListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    return readTexts(list, variant, kValue, kValueFields);
}

HRESULT vyxdmobj_NameListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    return writeTexts(variant, list, kName, kNameFields);
}
HRESULT vyxdmobj_NameListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    return readTexts(list, variant, kName, kNameFields);
}

const VyxSearchListForm* vyxdmobj_SearchListFormOf(LONG resultKind)
{
    static constexpr VyxSearchListForm kForms[] = {
        {1, vyxdmobj_ObjectListWriteToVariant, vyxdmobj_ObjectListFree},
        {2, vyxdmobj_PartialObjectListWriteToVariant, vyxdmobj_PartialObjectListFree},
        {5, vyxdmobj_PrintRequestObjectListWriteToVariant, vyxdmobj_PrintRequestObjectListFree},
        {6, vyxdmobj_RendRequestObjectListWriteToVariant, vyxdmobj_RendRequestObjectListFree},
        {7, vyxdmobj_HoldRequestObjectListWriteToVariant, vyxdmobj_HoldRequestObjectListFree},
        {8, vyxdmobj_AlarmRequestObjectListWriteToVariant, vyxdmobj_AlarmRequestObjectListFree},
        {9, vyxdmobj_ApprovalRequestObjectListWriteToVariant, vyxdmobj_ApprovalRequestObjectListFree},
        {10, vyxdmobj_ProcessRequestObjectListWriteToVariant, vyxdmobj_ProcessRequestObjectListFree},
        {11, vyxdmobj_PublishRequestObjectListWriteToVariant, vyxdmobj_PublishRequestObjectListFree},
        {12, vyxdmobj_PublishCfgObjectListWriteToVariant, vyxdmobj_PublishCfgObjectListFree},
        {13, vyxdmobj_WipRequestObjectListWriteToVariant, vyxdmobj_WipRequestObjectListFree},
        {14, vyxdmobj_NotificationRequestObjectListWriteToVariant, vyxdmobj_NotificationRequestObjectListFree},
        {15, vyxdmobj_LifeCycleObjectListWriteToVariant, vyxdmobj_LifeCycleObjectListFree},
        {16, vyxdmobj_FolderIdListWriteToVariant, vyxdmobj_FolderIdListFree},
        {17, vyxdmobj_FolderAccessListWriteToVariant, vyxdmobj_FolderAccessListFree},
        {18, vyxdmobj_DesktopFolderListWriteToVariant, vyxdmobj_DesktopFolderListFree},
        {19, vyxdmobj_FolderMemberListWriteToVariant, vyxdmobj_FolderMemberListFree},
        {22, vyxdmobj_TxtFltRequestObjectListWriteToVariant, vyxdmobj_TxtFltRequestObjectListFree},
    };
    for (const VyxSearchListForm& form : kForms)
        if (form.resultKind == resultKind)
            return &form;
    return nullptr;
}
