// Attributes, attribute lists and stream forms from damaged bytes: read
// without reading outside their buffers (the sanitizers watch).

#include "messaging/services/core/tests/attrany.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace prly;

// Builds three well-formed inputs: one extended attribute, a list of two attributes, one without a
// value, and a stream with a user instance and a status. Damage to valid bytes gets deeper into
// the readers than plain noise would.
std::vector<std::vector<std::uint8_t>> attributeSeeds()
{
    std::vector<std::vector<std::uint8_t>> out;
    auto keep = [&](const std::uint8_t* p, std::size_t n) { out.emplace_back(p, p + n); };
    OzmiNdr a;
    OzmiAttributeEx(7, OzmiOpaque(10, "0123456789")).marshal(a, true);
    keep(a.data(), a.offset());
    OzmiNdr b;
    const OzmiAttribute x(1, OzmiOpaque(2, "ab")), y(2, OzmiOpaque());
    marshalAttributes(b, {&x, &y});
    keep(b.data(), b.offset());
    PLYNStream s;
    WdqkLoginInfo info;
    info.userId = OzmiRcString("anna");
    info.community = OzmiRcString("main");
    write(s, PLYNUserInstance(info));
    write(s, UserStatusRef(0x20, u"here", 1));
    keep(reinterpret_cast<const std::uint8_t*>(s.bytes().data()), s.size());
    return out;
}

TEST(HostilePeerInput, AttributesAndStreamForms)
{
    const auto corpus = attributeSeeds();
    // The fixed seed gives the same inputs on every run, so a failure can be repeated.
    std::mt19937 random(23);
    for (const auto& seed : corpus)
        test::readAttributesAnything(seed.data(), seed.size());
    for (int i = 0; i < 4000; ++i) {
        std::vector<std::uint8_t> input = corpus[random() % corpus.size()];
        // Overwrites up to six bytes, about a third with 0xFF to push lengths and counts high; the
        // empty check avoids a modulo by zero.
        for (int k = 0, n = 1 + int(random() % 6); k < n && !input.empty(); ++k)
            input[random() % input.size()] = std::uint8_t(random() % 3 == 0 ? 0xFF : random());
        // The + 1 allows every length from 0 to the full size.
        if (random() % 3 == 0)
            input.resize(random() % (input.size() + 1));
        test::readAttributesAnything(input.data(), input.size());
    }
}

} // namespace
