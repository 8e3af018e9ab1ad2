// platform/window.h — the handle types of the window layer.
//
// Windows and cursors are 32-bit ids in the process-wide Slot table, like
// every opaque handle (platform/slot.h): four bytes in a record, and a stale
// handle is refused instead of reaching a window that is gone. The empty
// handle (id 0) names nothing, as a null HWND does.
#pragma once

#include "platform/types.h"

#include <cstdint>

namespace plat {

struct WindowHandle {
    std::uint32_t id = 0;

    explicit operator bool() const noexcept { return id != 0; }
    bool operator==(const WindowHandle&) const = default;
};
static_assert(sizeof(WindowHandle) == 4);

struct CursorHandle {
    std::uint32_t id = 0;

    explicit operator bool() const noexcept { return id != 0; }
    bool operator==(const CursorHandle&) const = default;
};
static_assert(sizeof(CursorHandle) == 4);

// A width and height in pixels.
struct SIZE {
    LONG cx;
    LONG cy;
};
static_assert(sizeof(SIZE) == 8);

} // namespace plat

using HWND = plat::WindowHandle;
using HCURSOR = plat::CursorHandle;
using plat::SIZE;
