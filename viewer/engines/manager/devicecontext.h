// viewer/engines/manager/devicecontext.h — the device context a page is
// shown into, as the manager sees it: a live object with a size in pixels
// (its horizontal and vertical resolution) whose drawing state can be saved
// and restored. A device context id in a record is its Slot id; an id whose
// context is gone cannot be saved, which is how an unusable one is told.
#pragma once

#include "platform/slot.h"

#include <cstdint>

namespace plat::gdi {
class Dc;
}

namespace qzimg {

struct DeviceContext {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t savedStates = 0;
    std::uint32_t window = 0;    // the window it belongs to, for a window's own context
    plat::gdi::Dc* surface = nullptr;   // where an engine draws, when it is drawn on
    std::int32_t dpiX = 96, dpiY = 96;  // logical pixels per inch
};

// Saves the state of a live context: false for 0 or a stale id.
inline bool saveDeviceContext(std::uint32_t id)
{
    DeviceContext* dc = plat::Slot<DeviceContext>::fromId(id).get();
    if (!dc)
        return false;
    ++dc->savedStates;
    return true;
}

inline void restoreDeviceContext(std::uint32_t id)
{
    if (DeviceContext* dc = plat::Slot<DeviceContext>::fromId(id).get(); dc && dc->savedStates > 0)
        --dc->savedStates;
}

} // namespace qzimg
