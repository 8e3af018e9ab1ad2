// One input of the compound-file reader: the bytes are read as a file; what
// they give is written out again and must read back to the same tree.
#pragma once

#include "platform/compoundfile_internal.h"
#include "platform/storage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace docfilefuzz {

inline bool sameTree(const plat::cfb::Node& a, const plat::cfb::Node& b)
{
    if (a.storage != b.storage || a.data != b.data || a.children.size() != b.children.size())
        return false;
    for (std::size_t i = 0; i < a.children.size(); ++i) {
        const plat::cfb::Node* match = nullptr;
        for (const auto& c : b.children)
            if (c->name == a.children[i]->name)
                match = c.get();
        if (!match || !sameTree(*a.children[i], *match))
            return false;
    }
    return true;
}

// The reader's answer; aborts when a tree it accepted does not survive
// writing and reading again.
inline plat::HRESULT readWholeFile(const std::uint8_t* data, std::size_t size)
{
    plat::cfb::NodePtr root;
    std::uint32_t signature = 0;
    const plat::HRESULT hr = plat::cfb::readCompoundFile(data, size, root, signature);
    if (hr != plat::S_OK)
        return hr;
    const std::vector<std::uint8_t> again = plat::cfb::writeCompoundFile(*root, signature);
    plat::cfb::NodePtr back;
    std::uint32_t signatureBack = 0;
    if (plat::cfb::readCompoundFile(again.data(), again.size(), back, signatureBack) != plat::S_OK ||
        signatureBack != signature || !sameTree(*root, *back))
        std::abort();
    return hr;
}

} // namespace docfilefuzz
