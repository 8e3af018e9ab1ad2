// server/soap/support/soapvariants.cpp — byte arrays between VARIANTs,
// SAFEARRAYs and attachments.
#include "server/soap/support/soapsupport.h"

#include "platform/bytearray.h"

using plat::soap::ISoapByteArrayAttachment;
using plat::soap::ISoapReceivedAttachment;

namespace {

// A byte array by value or by reference: the VT_ARRAY bit and VT_UI1 in the
// low 12 bits.
bool isByteArrayType(const VARIANT* v) noexcept
{
    // VT_TYPEMASK drops the array and by-reference flags, so both 0x2011 (by value) and 0x6011 (by
    // reference) pass with element type 0x11, VT_UI1.
    return v && (v->vt & VT_ARRAY) && (v->vt & VT_TYPEMASK) == VT_UI1;
}

// The array is borrowed: it still belongs to the variant, so callers copy it and must not destroy
// it. Null stands for a variant of another type as well as for a missing array.
SAFEARRAY* arrayOf(const VARIANT* v) noexcept
{
    if (!isByteArrayType(v))
        return nullptr;
    return (v->vt & VT_BYREF) ? (v->pparray ? *v->pparray : nullptr) : v->parray;
}

} // namespace

QAN_EXPORT_C void* vyxsoap_CreateRefVariant(VARIANT* out, VARIANT* source)
{
    if (out == nullptr || source == nullptr)
        return nullptr;
    plat::VariantClear(out);
    // out owns nothing and points into source, which must outlive it. A source of type 0x2011
    // gives 0x6011 with pparray at source's parray, so an array stored through out lands in
    // source.
    out->vt = static_cast<VARTYPE>(source->vt | VT_BYREF);
    // Every member of the value union starts at the union's start.
    out->byref = &source->llVal;
    return out->byref;
}

QAN_EXPORT_C HRESULT vyxsoap_VariantFromSafeArray(VARIANT* out, SAFEARRAY* array)
{
    if (out == nullptr)
        return E_POINTER;
    plat::VariantClear(out);
    // Set before the null check, so a null array gives a byte-array variant without an array, not
    // VT_EMPTY.
    out->vt = VT_ARRAY | VT_UI1;
    out->parray = nullptr;
    if (array == nullptr)
        return S_OK;
    return plat::SafeArrayCopy(array, &out->parray);
}

QAN_EXPORT_C HRESULT vyxsoap_UpdateSafeArrayFromVariant(SAFEARRAY** array, const VARIANT* source)
{
    if (array == nullptr)
        return E_POINTER;
    // The old array goes before source is read, so source must not refer to that same array. A
    // source without a byte array leaves null and S_OK.
    if (*array) {
        plat::SafeArrayDestroy(*array);
        *array = nullptr;
    }
    SAFEARRAY* from = arrayOf(source);
    return from ? plat::SafeArrayCopy(from, array) : S_OK;
}

QAN_EXPORT_C HRESULT vyxsoap_GetByteArrayAttachment(VARIANT* out, ISoapReceivedAttachments* attachments, LONG index)
{
    if (out == nullptr || attachments == nullptr)
        return E_POINTER;
    qansoap::Ref<ISoapReceivedAttachment> item;
    const HRESULT hr = attachments->get_Item(plat::Variant::ofI4(index), &item.p);
    if (FAILED(hr))
        return hr;
    // Cleared only once the item is found, so a bad index leaves out as it was.
    plat::VariantClear(out);
    return item->get_Contents(out);
}

QAN_EXPORT_C HRESULT vyxsoap_AddByteArrayAttachment(ISoapSentAttachments* attachments, const VARIANT* value)
{
    if (attachments == nullptr)
        return E_POINTER;
    qansoap::Ref<ISoapByteArrayAttachment> item;
    HRESULT hr = plat::CoCreateInstance(plat::soap::CLSID_SoapByteArrayAttachment, nullptr, plat::CLSCTX_INPROC_SERVER,
                                        plat::soap::IID_ISoapByteArrayAttachment, item.out());
    if (FAILED(hr))
        return hr;
    if (isByteArrayType(value)) {
        hr = item->put_Contents(*value);
    } else {
        // Any other value still adds an attachment, an empty one, so those added after it keep
        // their positions.
        hr = item->put_Contents(plat::byteArrayVariant({}));
    }
    return FAILED(hr) ? hr : attachments->Add(item.p);
}
