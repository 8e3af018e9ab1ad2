// One input of the reader of VARIANTs that cross processes (the
// running-object table's calls): the bytes are read as one value and what
// is left after it; a value the reader accepts must write out again and read
// back to the same bytes, so that nothing the reader lets in is a value the
// rest of the suite cannot hold.
#pragma once

#include "platform/variantwire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace variantwirefuzz {

// A channel without objects: what a peer sends for one is refused.
class NoObjects final : public plat::ObjectCodec {
public:
    plat::HRESULT writeObject(plat::WireWriter&, plat::IUnknown*) noexcept override { return plat::DISP_E_TYPEMISMATCH; }
    plat::HRESULT readObject(plat::WireReader&, plat::IDispatch**) noexcept override
    {
        return plat::RPC_E_INVALID_DATAPACKET;
    }
};

// The reader's answer for the first value; aborts when an accepted value
// does not survive writing and reading again, or a refused one left
// something in *out.
inline plat::HRESULT readValues(const std::uint8_t* data, std::size_t size)
{
    NoObjects none;
    plat::WireReader in(std::span(data, size));
    plat::HRESULT first = plat::S_OK;
    for (int n = 0; n < 4 && !in.atEnd(); ++n) {
        plat::Variant value;
        plat::VARTYPE type = 0;
        const plat::HRESULT hr = plat::readWireVariant(in, &value, &type, none);
        if (n == 0)
            first = hr;
        if (hr != plat::S_OK) {
            if (value.vt != plat::VT_EMPTY)
                std::abort();
            break;
        }
        plat::WireWriter once;
        if (plat::writeWireVariant(once, value, none) != plat::S_OK)
            std::abort();
        plat::WireReader again(std::span<const std::uint8_t>(once.bytes()));
        plat::Variant back;
        plat::VARTYPE typeBack = 0;
        if (plat::readWireVariant(again, &back, &typeBack, none) != plat::S_OK || !again.atEnd())
            std::abort();
        plat::WireWriter twice;
        if (plat::writeWireVariant(twice, back, none) != plat::S_OK || twice.bytes() != once.bytes())
            std::abort();
    }
    return first;
}

} // namespace variantwirefuzz
