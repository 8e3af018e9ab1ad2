// messaging/toolkit/tests/fuzz/messengerany.h — any bytes through what a
// messenger reads of a peer and of the server: a received text with or
// without the suite's header, the binary block of the suite's format with
// its references, and a stored contact list; the first byte picks the
// reader. Shared by the libFuzzer program and the sanitized test that runs
// it over mutations.
#pragma once

#include "messaging/messenger/msgformats.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace prly::test {

inline void readMessengerAnything(const std::uint8_t* data, std::size_t size)
{
    using namespace prly::messenger;

    if (size == 0)
        return;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0: {
        const TextHeader h = readTextHeader(rest);
        if (h.body.size() >= kTextBuffer || (!h.present && h.componentId != kNoHeaderComponent))
            __builtin_trap();
        break;
    }
    case 1: {
        DataBlock block;
        if (readDataBlock(prly::PLYNStream(rest.data(), static_cast<std::int64_t>(rest.size())), block)) {
            if (block.references.size() % kReferenceSize != 0 || block.references.size() > rest.size())
                __builtin_trap();
            plat::Variant array;
            referenceArray(block.references, &array);
            std::string again;
            if (array.vt != VT_EMPTY && (!referenceRecords(array, again) || again.size() != block.references.size()))
                __builtin_trap();
        }
        break;
    }
    default: {
        std::vector<StoredEntry> entries;
        readStoredList(rest, entries);
        for (const StoredEntry& e : entries)
            if (e.id.size() > kStoredValueLimit || e.name.size() > kStoredValueLimit ||
                e.groupIndex >= static_cast<int>(entries.size()))
                __builtin_trap();
        break;
    }
    }
}

} // namespace prly::test
