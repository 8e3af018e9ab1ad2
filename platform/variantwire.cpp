// platform/variantwire.cpp — VARIANTs as bytes, for calls that cross processes.

#include "platform/variantwire.h"

#include "platform/safearray.h"

#include <cstring>
#include <limits>

namespace plat {
namespace {

constexpr std::uint32_t kNullText = 0xFFFFFFFFu;

// Bytes of a value of a fixed-size type; 0 for every other type.
std::size_t fixedSize(VARTYPE base) noexcept
{
    switch (base) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR: return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE: return 8;
    default: return 0;
    }
}

bool isObjectType(VARTYPE base) noexcept { return base == VT_DISPATCH || base == VT_UNKNOWN; }

// Bytes of the field a by-reference VARIANT of this type points at.
std::size_t referredSize(VARTYPE type) noexcept
{
    const VARTYPE base = type & VT_TYPEMASK;
    if ((type & VT_ARRAY) || base == VT_BSTR || isObjectType(base))
        return sizeof(void*);
    return fixedSize(base);
}

// The fewest bytes one array element takes on the wire; 0 for element types
// the wire does not carry in arrays.
std::size_t minimumElementBytes(VARTYPE element) noexcept
{
    if (element == VT_BSTR)
        return sizeof(std::uint32_t);
    if (element == VT_VARIANT)
        return sizeof(std::uint16_t);
    return fixedSize(element);
}

// Unlocks the array's data when it goes.
class DataAccess {
public:
    explicit DataAccess(SAFEARRAY* array) noexcept : array_(array)
    {
        if (FAILED(SafeArrayAccessData(array, &data_)))
            array_ = nullptr;
    }
    ~DataAccess()
    {
        if (array_)
            SafeArrayUnaccessData(array_);
    }
    DataAccess(const DataAccess&) = delete;
    DataAccess& operator=(const DataAccess&) = delete;
    void* data() const noexcept { return array_ ? data_ : nullptr; }

private:
    SAFEARRAY* array_;
    void* data_ = nullptr;
};

HRESULT writeVariant(WireWriter& out, const VARIANT& value, ObjectCodec& objects, int depth) noexcept;

HRESULT writeArray(WireWriter& out, SAFEARRAY* array, VARTYPE base, ObjectCodec& objects, int depth) noexcept
{
    if (array == nullptr) {
        out.u8(0);
        return S_OK;
    }
    VARTYPE element = VT_EMPTY;
    const UINT dims = SafeArrayGetDim(array);
    if (FAILED(SafeArrayGetVartype(array, &element)) || element != base || minimumElementBytes(element) == 0 ||
        dims == 0 || dims > kWireMaxDimensions)
        return DISP_E_BADVARTYPE;
    out.u8(1);
    out.u16(element);
    out.u16(static_cast<std::uint16_t>(dims));
    std::size_t total = 1;
    for (UINT d = 1; d <= dims; ++d) {
        LONG low = 0, high = 0;
        SafeArrayGetLBound(array, d, &low);
        SafeArrayGetUBound(array, d, &high);
        const auto count = static_cast<std::uint32_t>(static_cast<std::int64_t>(high) - low + 1);
        out.u32(count);
        out.i32(low);
        total *= count;
    }
    DataAccess access(array);
    if (total != 0 && access.data() == nullptr)
        return E_UNEXPECTED;
    if (const std::size_t size = fixedSize(element)) {
        out.raw(access.data(), total * size);
        return S_OK;
    }
    for (std::size_t i = 0; i < total; ++i) {
        if (element == VT_BSTR) {
            out.bstr(static_cast<BSTR*>(access.data())[i]);
        } else {
            // Elements are values; a reference inside an array has nowhere to come back to.
            const VARIANT& item = static_cast<VARIANT*>(access.data())[i];
            if (item.vt & VT_BYREF)
                return DISP_E_BADVARTYPE;
            if (HRESULT hr = writeVariant(out, item, objects, depth + 1); FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

// Writes the content of a value that is not by reference.
HRESULT writeContent(WireWriter& out, const VARIANT& value, ObjectCodec& objects, int depth) noexcept
{
    const VARTYPE base = value.vt & VT_TYPEMASK;
    if (value.vt & VT_ARRAY)
        return writeArray(out, value.parray, base, objects, depth);
    if (base == VT_EMPTY || base == VT_NULL)
        return S_OK;
    if (const std::size_t size = fixedSize(base)) {
        out.raw(&value.llVal, size);
        return S_OK;
    }
    if (base == VT_BSTR) {
        out.bstr(value.bstrVal);
        return S_OK;
    }
    if (isObjectType(base)) {
        if (value.punkVal == nullptr) {
            out.u8(0);
            return S_OK;
        }
        out.u8(1);
        return objects.writeObject(out, value.punkVal);
    }
    return DISP_E_BADVARTYPE;
}

HRESULT writeVariant(WireWriter& out, const VARIANT& value, ObjectCodec& objects, int depth) noexcept
{
    if (depth > kWireMaxDepth)
        return DISP_E_BADVARTYPE;
    if (!(value.vt & VT_BYREF)) {
        out.u16(value.vt);
        return writeContent(out, value, objects, depth);
    }
    if (value.byref == nullptr)
        return E_INVALIDARG;
    const VARTYPE referred = value.vt & ~VT_BYREF;
    if (referred == VT_VARIANT) {
        if (value.pvarVal->vt & VT_BYREF)
            return E_INVALIDARG;
        out.u16(value.vt);
        return writeVariant(out, *value.pvarVal, objects, depth + 1);
    }
    const std::size_t size = referredSize(referred);
    if (size == 0)
        return DISP_E_BADVARTYPE;
    VARIANT view{};
    view.vt = referred;
    std::memcpy(&view.llVal, value.byref, size);
    out.u16(value.vt);
    return writeContent(out, view, objects, depth);
}

HRESULT readVariant(WireReader& in, VARIANT* out, VARTYPE* wireType, ObjectCodec& objects, int depth) noexcept;

bool readArray(WireReader& in, VARIANT* out, VARTYPE base, ObjectCodec& objects, int depth) noexcept
{
    std::uint8_t present = 0;
    if (!in.u8(&present) || present > 1)
        return false;
    if (present == 0) {
        out->parray = nullptr;
        return true;
    }
    std::uint16_t element = 0, dims = 0;
    if (!in.u16(&element) || !in.u16(&dims) || element != base || dims == 0 || dims > kWireMaxDimensions)
        return false;
    const std::size_t minimum = minimumElementBytes(element);
    if (minimum == 0)
        return false;
    SAFEARRAYBOUND bounds[kWireMaxDimensions]{};
    bool empty = false;
    for (std::uint16_t d = 0; d < dims; ++d) {
        if (!in.u32(&bounds[d].cElements) || !in.i32(&bounds[d].lLbound))
            return false;
        empty = empty || bounds[d].cElements == 0;
    }
    // Every element takes bytes on the wire: a count beyond what is left is
    // a lie, and refusing it step by step keeps the product from overflowing.
    // An array with an empty dimension has no elements whatever the others
    // count (the writer sends such arrays), so it takes no bytes at all.
    std::size_t total = empty ? 0 : 1;
    for (std::uint16_t d = 0; d < dims && !empty; ++d) {
        if (bounds[d].cElements > in.remaining() / minimum / total)
            return false;
        total *= bounds[d].cElements;
    }
    SAFEARRAY* array = SafeArrayCreate(element, dims, bounds);
    if (array == nullptr)
        return false;
    bool ok = true;
    {
        DataAccess access(array);
        if (total != 0 && access.data() == nullptr)
            ok = false;
        else if (const std::size_t size = fixedSize(element))
            ok = in.raw(access.data(), total * size);
        for (std::size_t i = 0; ok && i < total && fixedSize(element) == 0; ++i) {
            if (element == VT_BSTR) {
                ok = in.bstr(&static_cast<BSTR*>(access.data())[i]);
            } else {
                VARTYPE inner = VT_EMPTY;
                VARIANT* slot = &static_cast<VARIANT*>(access.data())[i];
                ok = SUCCEEDED(readVariant(in, slot, &inner, objects, depth + 1)) && !(inner & VT_BYREF);
                if (!ok)
                    VariantClear(slot);
            }
        }
    }
    if (!ok) {
        SafeArrayDestroy(array);
        return false;
    }
    out->parray = array;
    return true;
}

// Reads the content of a value of the type (not by reference) into out,
// whose type is set by the caller on success.
bool readContent(WireReader& in, VARIANT* out, VARTYPE type, ObjectCodec& objects, int depth) noexcept
{
    const VARTYPE base = type & VT_TYPEMASK;
    if (type & VT_ARRAY)
        return readArray(in, out, base, objects, depth);
    if (base == VT_EMPTY || base == VT_NULL)
        return true;
    if (const std::size_t size = fixedSize(base))
        return in.raw(&out->llVal, size);
    if (base == VT_BSTR)
        return in.bstr(&out->bstrVal);
    if (isObjectType(base)) {
        std::uint8_t present = 0;
        if (!in.u8(&present) || present > 1)
            return false;
        IDispatch* object = nullptr;
        if (present == 1 && FAILED(objects.readObject(in, &object)))
            return false;
        out->pdispVal = object;
        return true;
    }
    return false;
}

HRESULT readVariant(WireReader& in, VARIANT* out, VARTYPE* wireType, ObjectCodec& objects, int depth) noexcept
{
    VariantInit(out);
    std::uint16_t type = 0;
    // A type no VARIANT may have is refused before anything is read for it:
    // a value of it could neither be cleared nor written again.
    if (depth > kWireMaxDepth || !in.u16(&type) || !isValidVariantType(type))
        return RPC_E_INVALID_DATAPACKET;
    const VARTYPE held = type & ~VT_BYREF;
    if (held == VT_VARIANT) {
        // Only a reference to a VARIANT is a value; it holds one that is not
        // itself a reference.
        VARTYPE inner = VT_EMPTY;
        if (!(type & VT_BYREF))
            return RPC_E_INVALID_DATAPACKET;
        if (HRESULT hr = readVariant(in, out, &inner, objects, depth + 1); FAILED(hr))
            return hr;
        if (inner & VT_BYREF) {
            VariantClear(out);
            return RPC_E_INVALID_DATAPACKET;
        }
        *wireType = type;
        return S_OK;
    }
    if ((type & VT_BYREF) && referredSize(held) == 0)
        return RPC_E_INVALID_DATAPACKET;
    VARIANT value{};
    if (!readContent(in, &value, held, objects, depth))
        return RPC_E_INVALID_DATAPACKET;
    value.vt = held;
    *out = value;
    *wireType = type;
    return S_OK;
}

} // namespace

void WireWriter::raw(const void* data, std::size_t size)
{
    if (size == 0)
        return;
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
}

void WireWriter::bstr(BSTR text)
{
    if (text == nullptr) {
        u32(kNullText);
        return;
    }
    const UINT size = SysStringByteLen(text);
    u32(size);
    raw(text, size);
}

void WireWriter::text(std::string_view utf8)
{
    u32(static_cast<std::uint32_t>(utf8.size()));
    raw(utf8.data(), utf8.size());
}

bool WireReader::raw(void* out, std::size_t size) noexcept
{
    if (size > remaining())
        return false;
    if (size != 0)
        std::memcpy(out, bytes_.data() + pos_, size);
    pos_ += size;
    return true;
}

bool WireReader::bstr(BSTR* out) noexcept
{
    std::uint32_t size = 0;
    if (!u32(&size))
        return false;
    if (size == kNullText) {
        *out = nullptr;
        return true;
    }
    if (size > remaining() || size > kBstrMaxBytes)
        return false;
    BSTR text = SysAllocStringByteLen(reinterpret_cast<const char*>(bytes_.data() + pos_), size);
    if (text == nullptr)
        return false;
    pos_ += size;
    *out = text;
    return true;
}

bool WireReader::text(std::string* out, std::size_t maxBytes)
{
    std::uint32_t size = 0;
    if (!u32(&size) || size > remaining() || size > maxBytes)
        return false;
    out->assign(reinterpret_cast<const char*>(bytes_.data() + pos_), size);
    pos_ += size;
    return true;
}

HRESULT writeWireVariant(WireWriter& out, const VARIANT& value, ObjectCodec& objects) noexcept
{
    try {
        return writeVariant(out, value, objects, 0);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT readWireVariant(WireReader& in, VARIANT* out, VARTYPE* wireType, ObjectCodec& objects) noexcept
{
    if (out == nullptr || wireType == nullptr)
        return E_POINTER;
    return readVariant(in, out, wireType, objects, 0);
}

HRESULT storeThroughReference(const VARIANT& reference, VARIANT* value) noexcept
{
    if (!(reference.vt & VT_BYREF) || reference.byref == nullptr || value == nullptr)
        return E_INVALIDARG;
    const VARTYPE referred = reference.vt & ~VT_BYREF;
    if (referred == VT_VARIANT) {
        VariantClear(reference.pvarVal);
        *reference.pvarVal = *value;
        VariantInit(value);
        return S_OK;
    }
    const std::size_t size = referredSize(referred);
    if (size == 0 || value->vt != referred)
        return DISP_E_TYPEMISMATCH;
    VARIANT old{};
    old.vt = referred;
    std::memcpy(&old.llVal, reference.byref, size);
    VariantClear(&old);
    std::memcpy(reference.byref, &value->llVal, size);
    VariantInit(value);
    return S_OK;
}

VARIANT referenceTo(VARIANT* storage, bool asVariant) noexcept
{
    VARIANT reference{};
    if (asVariant) {
        reference.vt = VT_BYREF | VT_VARIANT;
        reference.pvarVal = storage;
    } else {
        reference.vt = storage->vt | VT_BYREF;
        reference.byref = &storage->llVal;
    }
    return reference;
}

} // namespace plat
