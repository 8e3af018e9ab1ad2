// platform/globalmem.h — global memory blocks: blocks of bytes handed between
// components by handle, as clipboard and drag-and-drop data travel.
//
// A block's handle is a 32-bit id in the process-wide Slot table: a freed or
// stale handle is refused (null, 0 or false) instead of reaching freed memory.
// Blocks live in this process only. GlobalLock gives the block's bytes and
// counts one lock; the address stays valid until the block is freed (blocks
// never move here, so "moveable" only names what the caller may expect).
#pragma once

#include "platform/export.h"
#include "platform/types.h"

#include <cstddef>
#include <cstdint>

namespace plat {

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GMEM_DDESHARE = 0x2000;

// The handle of a global memory block; the empty handle (id 0) names none.
struct HGLOBAL {
    std::uint32_t id = 0;

    explicit operator bool() const noexcept { return id != 0; }
    bool operator==(const HGLOBAL&) const = default;
};
static_assert(sizeof(HGLOBAL) == 4);

// A new block of size bytes, zeroed whatever the flags; the empty handle when
// the memory or the handle table runs out.
QAN_EXPORT HGLOBAL GlobalAlloc(UINT flags, std::size_t size) noexcept;
// The block's bytes, one lock more; null for a stale handle or an empty block.
QAN_EXPORT void* GlobalLock(HGLOBAL block) noexcept;
// One lock less; true while locks remain, false when none remain or the
// handle is stale.
QAN_EXPORT bool GlobalUnlock(HGLOBAL block) noexcept;
// The block's size; 0 for a stale handle.
QAN_EXPORT std::size_t GlobalSize(HGLOBAL block) noexcept;
// Frees the block: the empty handle on success, the handle itself when it
// was stale.
QAN_EXPORT HGLOBAL GlobalFree(HGLOBAL block) noexcept;

} // namespace plat
