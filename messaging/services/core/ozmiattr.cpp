// messaging/services/core/ozmiattr.cpp — attributes and their wire form.

#include "messaging/services/core/ozmiattr.h"

namespace prly {

void OzmiAttribute::marshal(OzmiNdr& w, bool useValue, bool useOwnValue) const
{
    w.beginBlock();
    w.putLong(key(), true);
    if (useValue) {
        w.putLong(useOwnValue ? value_.length() : 0, true);
        if (useOwnValue)
            w.putBytes(value_.data(), value_.length());
    }
    w.endBlocks(1);
}

int OzmiAttribute::unmarshal(OzmiNdr& r, bool expectValue)
{
    if (!r.enterBlock())
        return 0;
    std::uint32_t k = 0;
    bool ok = r.getLong(k, true);
    if (ok)
        setKey(k);   // refused while a table holds the attribute
    if (ok && expectValue) {
        OzmiOpaque v;
        ok = v.unmarshal(r, true);
        if (ok)
            value_ = v;
    }
    const bool left = r.leaveBlocks(1);
    return ok && left ? 1 : 0;
}

void OzmiAttributeEx::marshal(OzmiNdr& w, bool useOwnValue) const
{
    w.beginBlock();
    w.putLong(hasValue_, true);
    OzmiAttribute::marshal(w, hasValue_ != 0, useOwnValue);
    w.endBlocks(1);
}

int OzmiAttributeEx::unmarshal(OzmiNdr& r)
{
    if (!r.enterBlock())
        return 0;
    std::uint32_t word = 0;
    bool ok = r.getLong(word, true);
    if (ok) {
        hasValue_ = word;
        ok = OzmiAttribute::unmarshal(r, word != 0) == 1;
    }
    const bool left = r.leaveBlocks(1);
    return ok && left ? 1 : 0;
}

void marshalAttributes(OzmiNdr& w, const std::vector<const OzmiAttribute*>& attributes)
{
    w.putLong(static_cast<std::uint32_t>(attributes.size()), true);
    for (const OzmiAttribute* a : attributes)
        a->marshal(w, true, true);
}

bool unmarshalAttributes(OzmiNdr& r, std::vector<OzmiAttribute>& attributes)
{
    std::uint32_t n = 0;
    if (!r.getLong(n, true) || n > r.remaining() / 8)
        return false;
    attributes.clear();
    attributes.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        attributes.emplace_back();
        if (!attributes.back().unmarshal(r, true))
            return false;
    }
    return true;
}

} // namespace prly
