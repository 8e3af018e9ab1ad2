// core/objects/variants/objvariant.cpp — records and mixed lists as compressed
// byte-array VARIANTs.

#include "core/objects/variants/objvariant.h"

#include "core/util/vyxutil.h"
#include "core/util/zipvariant.h"
#include "platform/bytearray.h"
#include "platform/variant_detail.h"

#include <algorithm>
#include <cstring>

namespace {

DWORD formSize(const DmObj* obj, const DmObjKind& row)
{
    return row.serializedSize ? row.serializedSize(obj) : static_cast<DWORD>(row.size);
}

HRESULT writeForm(DmObjStreamOut& out, const DmObj* obj, const DmObjKind& row)
{
    if (row.serialize)
        return row.serialize(out, obj);
    return out.put(obj, static_cast<std::size_t>(row.size)) ? S_OK : E_FAIL;
}

// Reads one object form into obj: the first word names the kind.
HRESULT readForm(DmObj* obj, DmObjStreamIn& in)
{
    LONG kind;
    if (in.left() < sizeof kind)
        return E_FAIL;
    std::memcpy(&kind, in.at, sizeof kind);
    const DmObjKind* row = nullptr;
    HRESULT hr = vyxdmobj_ObjectKindLookup(&row, kind);
    if (FAILED(hr))
        return hr;
    if (row->deserialize)
        return row->deserialize(obj, in);
    return in.take(obj, static_cast<std::size_t>(row->size)) ? S_OK : E_FAIL;
}

DmObj* element(const utlVyxList* list, DWORD i)
{
    return static_cast<DmObj*>(vyxutil_utlVyxListItem(list, i, kDmObjLargestSize));
}

// Moves an object list's elements into a new block of room elements. Only
// each record's own bytes are copied: the rest of its slot is zero in both
// blocks, and a fresh block's pages stay untouched until a record is read
// into them (a grown block would be zero-filled whole). The old block was
// made by the same reading, under the thread's budget if one lives: its
// bytes go back to it.
HRESULT growElements(utlVyxList* list, DWORD room)
{
    void* old = list->pArray.get();
    if (!old)
        return vyxutil_utlMemAlloc(&list->pArray, room, 1, kDmObjLargestSize);
    void* grown = nullptr;
    if (const HRESULT hr = vyxutil_utlMemAlloc(&grown, room, 1, kDmObjLargestSize); FAILED(hr))
        return hr;
    const DWORD held = vyxutil_utlVyxListHeldCount(list, kDmObjLargestSize);
    for (DWORD i = 0; i < held; ++i) {
        const DmObj* obj = element(list, i);
        const DmObjKind* row = nullptr;
        const std::size_t bytes = SUCCEEDED(vyxdmobj_ObjectKindLookup(&row, obj->hdr.objType))
                                      ? static_cast<std::size_t>(row->size)
                                      : std::size_t{kDmObjLargestSize};
        std::memcpy(static_cast<BYTE*>(grown) + std::size_t{i} * kDmObjLargestSize, obj, bytes);
    }
    list->pArray.repoint(grown);
    const std::size_t freed = vyxutil_utlMemSize(old);
    vyxutil_utlMemFree(&old);
    if (UtlMemBudget* budget = UtlMemBudget::current())
        budget->giveBack(freed);
    return S_OK;
}

} // namespace

HRESULT vyxdmobj_VariantBufferCreate(VARIANT* variant, DWORD bytes)
{
    if (!variant)
        return E_INVALIDARG;
    plat::VariantClear(variant);
    SAFEARRAY* array = plat::SafeArrayCreateVector(VT_UI1, 0, bytes);
    if (!array)
        return E_OUTOFMEMORY;
    variant->vt = VT_ARRAY | VT_UI1;
    variant->parray = array;
    return S_OK;
}

namespace {

enum class VariantFormPacking { Compressed, Plain };

HRESULT writeVariantFormPacked(VARIANT* variant, DWORD size, const std::function<HRESULT(DmObjStreamOut&)>& write,
                               VariantFormPacking packing)
{
    // The writers put their bytes one after another from the start, so the
    // buffer is not cleared first: only what they leave after the last byte
    // put is (a form's size may be reckoned larger than what is written).
    if (!variant)
        return E_INVALIDARG;
    plat::VariantClear(variant);
    SAFEARRAY* array = plat::detail::createByteVectorToFill(size);
    if (!array)
        return E_OUTOFMEMORY;
    variant->vt = VT_ARRAY | VT_UI1;
    variant->parray = array;
    auto bytes = plat::bytesOf(variant);
    DmObjStreamOut out{bytes.data(), bytes.data() + bytes.size()};
    HRESULT hr = write(out);
    std::memset(out.at, 0, static_cast<std::size_t>(out.end - out.at));
    if (packing == VariantFormPacking::Compressed)
        vyxutil_zipCompressVariantSafearray(variant);
    return hr;
}

HRESULT writeObjectForm(VARIANT* variant, const DmObj* obj, VariantFormPacking packing)
{
    const DmObjKind* row = nullptr;
    HRESULT hr = vyxdmobj_ObjectKindLookup(&row, obj ? obj->hdr.objType : 0);
    if (FAILED(hr))
        return hr;
    const DWORD size = formSize(obj, *row);
    if (size == 0)
        return E_FAIL;
    return writeVariantFormPacked(
        variant, size, [&](DmObjStreamOut& out) { return writeForm(out, obj, *row); }, packing);
}

} // namespace

HRESULT vyxdmobj_WriteVariantForm(VARIANT* variant, DWORD size, const std::function<HRESULT(DmObjStreamOut&)>& write)
{
    return writeVariantFormPacked(variant, size, write, VariantFormPacking::Compressed);
}

namespace {

// The reader of a variant form of at most `most` bytes: a compressed form
// stating more is not expanded, and is read as it stands, as a damaged one is.
HRESULT readVariantFormAtMost(const VARIANT* variant, std::size_t most,
                              const std::function<HRESULT(DmObjStreamIn&)>& read)
{
    if (!variant || (variant->vt & VT_ARRAY) == 0 || (variant->vt & VT_TYPEMASK) != VT_UI1 ||
        (variant->vt & VT_BYREF) != 0)
        return E_INVALIDARG;
    // An array that is not in the compressed form is read as it stands, in
    // place: the expansion leaves the empty variant as it is.
    plat::Variant local;
    vyxutil_zipExpandVariantSafearrayAtMost(&local, variant, most);
    const auto bytes = plat::bytesOf(local.vt == VT_EMPTY ? variant : static_cast<const VARIANT*>(&local));
    DmObjStreamIn in{bytes.data(), bytes.data() + bytes.size()};
    return read(in);
}

} // namespace

HRESULT vyxdmobj_ReadVariantForm(const VARIANT* variant, const std::function<HRESULT(DmObjStreamIn&)>& read)
{
    return readVariantFormAtMost(variant, plat::kSafeArrayMaxBytes, read);
}

HRESULT vyxdmobj_ObjectWriteToVariant(VARIANT* variant, const DmObj* obj)
{
    return writeObjectForm(variant, obj, VariantFormPacking::Compressed);
}

HRESULT vyxdmobj_ObjectWriteToPlainVariant(VARIANT* variant, const DmObj* obj)
{
    return writeObjectForm(variant, obj, VariantFormPacking::Plain);
}

HRESULT vyxdmobj_ObjectCreateFromVariant(DmObj* obj, const VARIANT* variant)
{
    if (!obj)
        return E_INVALIDARG;
    return vyxdmobj_ReadVariantForm(variant, [&](DmObjStreamIn& in) { return readForm(obj, in); });
}

HRESULT vyxdmobj_ObjectCreateFromVariantOfKind(DmObj* obj, const VARIANT* variant, LONG kind)
{
    if (!obj)
        return E_INVALIDARG;
    // A kind whose form is its record's bytes holds no more than they do.
    const DmObjKind* row = nullptr;
    const std::size_t most = SUCCEEDED(vyxdmobj_ObjectKindLookup(&row, kind)) && !row->serializedSize
                                 ? static_cast<std::size_t>(row->size)
                                 : std::size_t{plat::kSafeArrayMaxBytes};
    return readVariantFormAtMost(variant, most, [&](DmObjStreamIn& in) {
        return in.nextRecordIs({kind}) ? readForm(obj, in) : E_FAIL;
    });
}

HRESULT vyxdmobj_ObjectCopy(DmObj* destination, const DmObj* source)
{
    // Through the form the record would cross in, left uncompressed: the
    // copy is read straight back here, and compressing it would only cost.
    plat::Variant form;
    if (destination && SUCCEEDED(vyxdmobj_ObjectWriteToPlainVariant(&form, source)))
        vyxdmobj_ObjectCreateFromVariant(destination, &form);
    return S_OK;
}

HRESULT vyxdmobj_ObjectListCreate(utlVyxList* list, DWORD count)
{
    if (!list)
        return E_OUTOFMEMORY;
    *list = {};
    return FAILED(vyxutil_utlVyxListCreate(list, count, kDmObjLargestSize)) ? E_OUTOFMEMORY : S_OK;
}

HRESULT vyxdmobj_ObjectListExtend(utlVyxList* list, DWORD n)
{
    return vyxutil_utlVyxListExtend(list, n, kDmObjLargestSize);
}

HRESULT vyxdmobj_ObjectListAddObject(utlVyxList* list, const DmObj* obj)
{
    HRESULT hr = vyxdmobj_ObjectListExtend(list, 1);
    if (FAILED(hr))
        return hr;
    return vyxdmobj_ObjectCopy(element(list, list->dwNumInList - 1), obj);
}

HRESULT vyxdmobj_ObjectListFree(utlVyxList* list)
{
    if (!list)
        return E_FAIL;
    vyxutil_utlVyxListFree(list, [](void* e) { vyxdmobj_ObjectFree(static_cast<DmObj*>(e)); }, kDmObjLargestSize);
    return S_OK;
}

HRESULT vyxdmobj_ObjectListWriteToVariant(VARIANT* variant, const utlVyxList* list)
{
    if (!list)
        return E_FAIL;
    // Size: the head, then each element's form up to the first kind 0.
    const DWORD count = vyxutil_utlVyxListHeldCount(list, kDmObjLargestSize);
    DWORD size = 8;
    const DmObjKind* row = nullptr;
    for (DWORD i = 0; i < count; ++i) {
        const DmObj* obj = element(list, i);
        if (obj->hdr.objType == vyxDmObjTypeNone)
            break;
        if (!row || row->kind != obj->hdr.objType) {
            HRESULT hr = vyxdmobj_ObjectKindLookup(&row, obj->hdr.objType);
            if (FAILED(hr))
                return hr;
        }
        size += formSize(obj, *row);
    }
    return vyxdmobj_WriteVariantForm(variant, size, [&](DmObjStreamOut& out) -> HRESULT {
        if (!out.putListHead(list->dwNumInList))
            return E_FAIL;
        if (count < list->dwNumInList)
            return E_FAIL;   // the head counts elements its block does not hold
        for (DWORD i = 0; i < count; ++i) {
            const DmObj* obj = element(list, i);
            const DmObjKind* r = nullptr;
            HRESULT hr = vyxdmobj_ObjectKindLookup(&r, obj->hdr.objType);
            if (FAILED(hr))
                return hr;
            hr = writeForm(out, obj, *r);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    });
}

HRESULT vyxdmobj_ObjectListCreateFromVariant(utlVyxList* list, const VARIANT* variant)
{
    if (!list)
        return E_INVALIDARG;
    return vyxdmobj_ReadVariantForm(variant, [&](DmObjStreamIn& in) -> HRESULT {
        DWORD count, ignored;
        if (!in.takeLong(&count) || !in.takeLong(&ignored))
            return E_FAIL;
        // Every element's form starts with at least its header.
        if (!in.canHold(count, sizeof(DmObjHeader)))
            return E_FAIL;
        HRESULT hr = vyxdmobj_ObjectListCreate(list, 0);
        if (FAILED(hr))
            return hr;
        // The block grows as the elements arrive, doubling up to the count:
        // a count that the forms after it do not bear out makes room for no
        // more than the elements that came, and the list never holds more
        // room than its count.
        for (DWORD i = 0; i < count; ++i) {
            if (i >= vyxutil_utlMemSize(list->pArray.get()) / kDmObjLargestSize) {
                if (hr = growElements(list, std::min<DWORD>(count, std::max<DWORD>(8, 2 * i))); FAILED(hr))
                    return hr;
            }
            list->dwNumInList = i + 1;
            hr = readForm(element(list, i), in);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    });
}

HRESULT vyxdmobj_ObjectListCopy(utlVyxList* destination, const utlVyxList* source)
{
    plat::Variant form;
    HRESULT hr = vyxdmobj_ObjectListWriteToVariant(&form, source);
    if (FAILED(hr))
        return hr;
    return vyxdmobj_ObjectListCreateFromVariant(destination, &form);
}

HRESULT vyxdmobj_StringWriteToVariant(VARIANT* variant, const char* text)
{
    if (!text)
        text = "";
    const std::size_t n = std::strlen(text) + 1;
    if (n > plat::kSafeArrayMaxBytes)
        return E_INVALIDARG;
    return vyxdmobj_WriteVariantForm(variant, static_cast<DWORD>(n),
                                     [&](DmObjStreamOut& out) { return out.put(text, n) ? S_OK : E_FAIL; });
}

HRESULT vyxdmobj_StringCreateFromVariant(char** text, const VARIANT* variant)
{
    if (!text)
        return E_INVALIDARG;
    return vyxdmobj_ReadVariantForm(variant, [&](DmObjStreamIn& in) -> HRESULT {
        // One byte more than the stream, zero: a text without its NUL still ends.
        void* block = nullptr;
        HRESULT hr = vyxutil_utlMemAlloc(&block, static_cast<DWORD>(in.left()) + 1, 1, 1);
        if (FAILED(hr))
            return hr;
        std::memcpy(block, in.at, in.left());
        *text = static_cast<char*>(block);
        return S_OK;
    });
}
