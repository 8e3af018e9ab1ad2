// server/soap/lbspc/librecords.h — the records the library SOAP client and
// service pass, as far as both look into them: a record of one kind decoded
// from its object variant, the HRESULT of its error block read and set, and
// the record written back.
#pragma once

#include "core/objects/commands/dmcmd.h"
#include "core/objects/dmobj.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/zipvariant.h"
#include "platform/bytearray.h"
#include "platform/variant.h"

#include <cstddef>
#include <cstring>
#include <optional>

namespace libsoap {

// Where the HRESULT of the error block lies in each record that carries one.
inline std::size_t errorCodeOffset(LONG kind)
{
    switch (kind) {
    case vyxDmObjTypeSession: return 2596;
    case vyxDmObjTypeObjectCmd: return 776;
    case vyxDmObjTypeCfgCmd: return 9432;
    case vyxDmObjTypeDocCmd: return 8604;
    case vyxDmObjTypeDmCmd: return 10556;
    default: return 0;
    }
}

// A byte-array VARIANT holding at least one byte.
inline bool holdsBytes(const VARIANT* v)
{
    return v && v->vt == (plat::VT_ARRAY | plat::VT_UI1) && v->parray && !plat::bytesOf(v).empty();
}

// Whether a byte array holds a record in the compressed form (its header's
// magic first), rather than the record's own bytes, which every reader of
// records takes as they stand.
inline bool inCompressedForm(const VARIANT* v)
{
    if (!holdsBytes(v))
        return false;
    const auto bytes = plat::bytesOf(v);
    return bytes.size() >= sizeof kVyxCompressedMagic &&
           std::memcmp(bytes.data(), kVyxCompressedMagic, sizeof kVyxCompressedMagic) == 0;
}

// The kind a record's form names in its first word (compressed or not);
// none when the variant holds no form that long.
inline std::optional<LONG> formKind(const VARIANT* v)
{
    if (!holdsBytes(v))
        return std::nullopt;
    std::optional<LONG> kind;
    vyxdmobj_ReadVariantForm(v, [&](DmObjStreamIn& in) {
        LONG word;
        if (in.left() >= sizeof word) {
            std::memcpy(&word, in.at, sizeof word);
            kind = word;
        }
        return S_OK;
    });
    return kind;
}

// One record of a kind, owned.
class Record {
public:
    explicit Record(LONG kind, LONG libType = vyxLibTypeNone) : kind_(kind), libType_(libType) {}
    ~Record() { reset(); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    HRESULT decode(const VARIANT* variant)
    {
        reset();
        HRESULT hr;
        if (kind_ == vyxDmObjTypeDmCmd) {
            hr = vyxdmobj_DmCmdAllocCreateFromVariant(&object_, variant);
        } else if (kind_ == vyxDmObjTypeDocCmd) {
            hr = vyxdmobj_DocCmdAllocCreateFromVariant(&object_, variant);
        } else {
            // A peer's form of another kind is not this record, and a larger
            // one would run past the record made for this kind.
            hr = vyxdmobj_ObjectAllocInitialize(&object_, libType_, kind_, nullptr);
            if (SUCCEEDED(hr))
                hr = vyxdmobj_ObjectCreateFromVariantOfKind(object_, variant, kind_);
        }
        if (FAILED(hr) || !object_) {
            reset();
            return FAILED(hr) ? hr : E_FAIL;
        }
        return S_OK;
    }
    HRESULT makeEmpty()
    {
        reset();
        return vyxdmobj_ObjectAllocInitialize(&object_, libType_, kind_, nullptr);
    }
    DmObj* get() const { return object_; }
    template <class T>
    T* as() const { return reinterpret_cast<T*>(object_); }

    HRESULT errorCode() const
    {
        LONG code = 0;
        if (object_ && errorCodeOffset(kind_))
            std::memcpy(&code, reinterpret_cast<const BYTE*>(object_) + errorCodeOffset(kind_), sizeof code);
        return static_cast<HRESULT>(code);
    }
    // The failure goes in unless the record holds one already.
    void setFailure(HRESULT hr)
    {
        if (!object_ || !errorCodeOffset(kind_) || FAILED(errorCode()))
            return;
        const LONG code = static_cast<LONG>(hr);
        std::memcpy(reinterpret_cast<BYTE*>(object_) + errorCodeOffset(kind_), &code, sizeof code);
    }
    HRESULT write(VARIANT* variant) const
    {
        if (!object_)
            return E_FAIL;
        plat::VariantClear(variant);
        return vyxdmobj_ObjectWriteToVariant(variant, object_);
    }

private:
    void reset()
    {
        if (kind_ == vyxDmObjTypeDmCmd)
            vyxdmobj_DmCmdAllocFree(&object_);
        else if (kind_ == vyxDmObjTypeDocCmd)
            vyxdmobj_DocCmdAllocFree(&object_);
        else
            vyxdmobj_ObjectAllocFree(&object_);
        object_ = nullptr;
    }

    LONG kind_;
    LONG libType_;
    DmObj* object_ = nullptr;
};

// The failure code the record in the variant carries, S_OK when it carries
// none or cannot be read.
inline HRESULT failureIn(LONG kind, const VARIANT* variant)
{
    Record record(kind);
    if (FAILED(record.decode(variant)))
        return S_OK;
    const HRESULT code = record.errorCode();
    return FAILED(code) ? code : S_OK;
}

}  // namespace libsoap
