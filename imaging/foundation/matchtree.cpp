// imaging/foundation/matchtree.cpp — the string key of the match trees.

#include "imaging/foundation/matchtree.h"

#include <cstring>

namespace vexa {

bool StrKey::operator<(const StrKey& o) const
{
    const std::uint16_t n = text.length() < o.text.length() ? text.length() : o.text.length();
    const int c = std::memcmp(text.text(), o.text.text(), n);
    return c < 0 || (c == 0 && text.length() < o.text.length());
}

} // namespace vexa
