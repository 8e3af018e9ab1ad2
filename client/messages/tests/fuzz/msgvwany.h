// client/messages/tests/fuzz/msgvwany.h — the message view reading what it
// did not write: any bytes as its settings file, and any bytes made into the
// reference array a peer's message carries (the first byte chooses).
//
// Array bytes: the first dimension's size, the second's (two bytes, low
// first), then the elements' texts, each ended by a zero byte; a text that
// starts with 0x01 becomes a number instead.
#pragma once

#include "client/messages/msgvw.h"
#include "platform/safearray.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace msgvwtest {

inline void readSettingsAnything(const std::uint8_t* data, std::size_t size)
{
    std::ofstream(msgvw::settingsFilePath(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    msgvw::ViewSettings s;
    msgvw::loadSettings(s);
    // Whatever the file said, the columns stay a table the list can show.
    for (const msgvw::ColumnDescription& c : s.columns)
        if (c.position < 0 || c.position > msgvw::kColumnCount || c.width < 0)
            __builtin_trap();
}

inline void readReferencesAnything(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return;
    const ULONG rows = data[0] % 12, columns = (data[1] | (data[2] << 8)) % (2 * msgvw::kMostReferences);
    const plat::SAFEARRAYBOUND bounds[2] = {{rows, 1}, {columns, 1}};
    plat::Variant array;
    array.vt = VT_ARRAY | VT_VARIANT;
    array.parray = plat::SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (!array.parray)
        return;
    std::size_t at = 3;
    for (ULONG j = 1; j <= columns && at < size; ++j)
        for (ULONG k = 1; k <= rows && at < size; ++k) {
            std::string text;
            while (at < size && data[at] != 0)
                text += static_cast<char>(data[at++]);
            ++at;
            plat::Variant element = !text.empty() && text[0] == '\x01' ? plat::Variant::ofI4(static_cast<LONG>(text.size()))
                                                                        : plat::Variant::ofText(text);
            const LONG index[2] = {static_cast<LONG>(k), static_cast<LONG>(j)};
            plat::SafeArrayPutElement(array.parray, index, &element);
        }
    const LONG n = msgvw::referenceArrayCount(array);
    std::vector<msgvw::DocumentReference> refs(static_cast<std::size_t>(n));
    msgvw::referenceArrayRead(array, refs.data(), n);
    for (msgvw::DocumentReference& r : refs)
        for (int k = 1; k <= msgvw::kReferenceFields; ++k) {
            std::size_t width = 0;
            const char* field = msgvw::referenceField(r, k, &width);
            if (strnlen(field, width) >= width)
                __builtin_trap();   // every field keeps its terminator
        }
}

inline void readViewAnything(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    if (data[0] % 2 == 0)
        readSettingsAnything(data + 1, size - 1);
    else
        readReferencesAnything(data + 1, size - 1);
}

} // namespace msgvwtest
