// messaging/services/core/tests/attrany.h — any bytes through the readers of
// attributes, attribute lists and the stream forms of the community
// objects. Shared by the libFuzzer program and the sanitized test.
#pragma once

#include "messaging/services/core/plynobj.h"

namespace prly::test {

inline void readAttributesAnything(const std::uint8_t* data, std::size_t size)
{
    const auto n = static_cast<std::uint32_t>(size);
    {
        OzmiNdr r(n, data);
        OzmiAttributeEx ex;
        ex.unmarshal(r);
        OzmiAttribute plain;
        plain.unmarshal(r, true);
        std::vector<OzmiAttribute> list;
        unmarshalAttributes(r, list);
        const PLYNExtendedAttribute typed(ex);
        typed.getString();
        typed.getLong();
        typed.getStream();
    }
    {
        PLYNStream s(data, static_cast<std::int64_t>(size));
        PLYNUserInstance user;
        read(s, user);
        UserStatusRef status;
        read(s, status);
        PLYNStream inner;
        s.readStream(inner);
    }
}

} // namespace prly::test
