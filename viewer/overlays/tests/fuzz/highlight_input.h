// viewer/overlays/tests/fuzz/highlight_input.h — one input of the annotation
// record reader a script's highlight goes through: the record's 200 bytes,
// then the name (up to a zero byte). The annotation is made, read back, set
// again and destroyed.
#pragma once

#include "viewer/overlays/qzoverlay.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace highlightfuzz {

inline void makeFromRecord(QZOV_HANDLE manager, const std::uint8_t* data, std::size_t size)
{
    qzov::QzOvAttributes record;
    if (!manager || size < sizeof record)
        return;
    std::memcpy(static_cast<void*>(&record), data, sizeof record);
    const char* tail = reinterpret_cast<const char*>(data) + sizeof record;
    const std::string name(tail, ::strnlen(tail, size - sizeof record));
    if (qzOverlayObjCreate(manager, name.c_str(), &record, nullptr)) {
        qzov::QzOvAttributes back;
        std::memset(static_cast<void*>(&back), 0, sizeof back);
        if (qzOverlayObjGetData(manager, name.c_str(), &back))
            qzOverlayObjSetData(manager, name.c_str(), name.c_str(), &record);
    }
    qzOverlayObjDestroy(manager, nullptr);
}

// Valid records: a highlight as a script makes it, opaque and transparent.
inline std::vector<std::vector<std::uint8_t>> seeds()
{
    qzov::QzOvAttributes record;
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    record.typeCode = 6;
    record.objectRect = {10, 10, 200, 100};
    record.movable = record.deletable = record.visible = record.selectable = record.editable = 1;
    record.rotateWithImage = 1;
    record.fillColor = 0xFF;
    record.lineWidth = 1;
    std::vector<std::uint8_t> seed(sizeof record);
    std::memcpy(seed.data(), &record, sizeof record);
    for (char c : std::string("mark"))
        seed.push_back(std::uint8_t(c));
    std::vector<std::uint8_t> transparent = seed;
    transparent[offsetof(qzov::QzOvAttributes, transparent)] = 1;
    transparent[offsetof(qzov::QzOvAttributes, liveTracking)] = 1;
    return {seed, transparent};
}

} // namespace highlightfuzz
