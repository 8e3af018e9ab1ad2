// platform/variantwire.h — VARIANTs as bytes, for calls that cross processes.
//
// A value is written as its type code followed by its content, little-endian:
// numbers as their bytes, texts as a byte length (0xFFFFFFFF for the null
// text) and UTF-16 code units, arrays as element type, dimensions and
// elements, objects through the caller's ObjectCodec (the channel decides
// what stands for an object on its wire). A by-reference value is written as
// the value it refers to, with VT_BYREF kept in the type code, so the reader
// learns that the caller wants it back.
//
// The reader trusts nothing: every length and count is checked against the
// bytes it holds, arrays are bounded, nesting stops at kWireMaxDepth, and
// unknown types are refused. On failure nothing is left allocated.
#pragma once

#include "platform/export.h"
#include "platform/types.h"
#include "platform/variant.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace plat {

// How deep VARIANTs may nest inside arrays of VARIANTs and references.
inline constexpr int kWireMaxDepth = 8;
// The most dimensions an array on the wire may have.
inline constexpr USHORT kWireMaxDimensions = 8;

class QAN_EXPORT WireWriter {
public:
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u16(std::uint16_t v) { raw(&v, sizeof v); }
    void u32(std::uint32_t v) { raw(&v, sizeof v); }
    void i32(std::int32_t v) { raw(&v, sizeof v); }
    void raw(const void* data, std::size_t size);
    // A BSTR: its byte length, or 0xFFFFFFFF for null, then its bytes.
    void bstr(BSTR text);
    // A UTF-8 text: its byte length, then its bytes.
    void text(std::string_view utf8);

    std::vector<std::uint8_t>& bytes() noexcept { return bytes_; }
    std::size_t size() const noexcept { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

class QAN_EXPORT WireReader {
public:
    explicit WireReader(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

    bool u8(std::uint8_t* v) noexcept { return raw(v, sizeof *v); }
    bool u16(std::uint16_t* v) noexcept { return raw(v, sizeof *v); }
    bool u32(std::uint32_t* v) noexcept { return raw(v, sizeof *v); }
    bool i32(std::int32_t* v) noexcept { return raw(v, sizeof *v); }
    bool raw(void* out, std::size_t size) noexcept;
    // A new BSTR (null for the null text) into *out; false when the bytes do
    // not hold it or memory runs out.
    bool bstr(BSTR* out) noexcept;
    // A UTF-8 text of at most maxBytes bytes.
    bool text(std::string* out, std::size_t maxBytes);

    std::size_t remaining() const noexcept { return bytes_.size() - pos_; }
    bool atEnd() const noexcept { return pos_ == bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// What stands for an object on a channel's wire.
class ObjectCodec {
public:
    // Writes the (non-null) object; a failure stops the value's writing.
    virtual HRESULT writeObject(WireWriter& out, IUnknown* object) noexcept = 0;
    // Reads what writeObject of the other side wrote into a new reference.
    virtual HRESULT readObject(WireReader& in, IDispatch** object) noexcept = 0;

protected:
    ~ObjectCodec() = default;
};

// Writes the value (by reference: the value referred to, VT_BYREF kept in the
// type code). DISP_E_BADVARTYPE for a type the wire does not carry (VT_CY,
// VT_DECIMAL, arrays of objects), or the codec's failure.
QAN_EXPORT HRESULT writeWireVariant(WireWriter& out, const VARIANT& value, ObjectCodec& objects) noexcept;

// Reads a value into *out (by value, owned) and its type code as written into
// *wireType (VT_BYREF set when the writer wants the value back).
// RPC_E_INVALID_DATAPACKET for bytes that do not hold a value; *out is then
// empty.
QAN_EXPORT HRESULT readWireVariant(WireReader& in, VARIANT* out, VARTYPE* wireType, ObjectCodec& objects) noexcept;

// Stores an owned value of the type the by-reference VARIANT refers to into
// what it refers to, releasing what was there, and takes the value over (it
// is left empty). DISP_E_TYPEMISMATCH when the types differ (nothing changes).
QAN_EXPORT HRESULT storeThroughReference(const VARIANT& reference, VARIANT* value) noexcept;

// A by-reference VARIANT that refers to the value held in storage (of type
// VT_VARIANT when asVariant, else of storage's own type).
QAN_EXPORT VARIANT referenceTo(VARIANT* storage, bool asVariant) noexcept;

inline constexpr HRESULT RPC_E_INVALID_DATAPACKET = hresult(0x80010009);

} // namespace plat
