// viewer/document/itemobject.h — what an object placed on a page offers the
// viewer: it draws itself in an aspect, tells its size, runs a verb and
// keeps its own data as bytes. Servers of such objects (the note server and
// the like) are classes of the COM layer (platform/com.h) that answer
// IID_IItemObject; the viewer makes them by class id.
#pragma once

#include "platform/gdisurface.h"
#include "platform/guid.h"
#include "platform/types.h"
#include "platform/unknown.h"

#include <cstdint>

namespace viewer {

// Draw aspects.
inline constexpr plat::DWORD kAspectContent = 1;
inline constexpr plat::DWORD kAspectThumbnail = 2;
inline constexpr plat::DWORD kAspectIcon = 4;

// Verbs.
inline constexpr plat::LONG kVerbPrimary = 0;
inline constexpr plat::LONG kVerbShow = -1;
inline constexpr plat::LONG kVerbOpen = -2;

// Sizes in HIMETRIC (0.01 mm).
struct ItemSize {
    std::int32_t cx = 0, cy = 0;
    bool operator==(const ItemSize&) const = default;
};

struct IItemObject : plat::IUnknown {
    virtual plat::HRESULT Draw(plat::gdi::Dc& dc, const plat::gdi::RECT& rect, plat::DWORD aspect) = 0;
    virtual plat::HRESULT GetExtent(plat::DWORD aspect, ItemSize* size) = 0;
    virtual plat::HRESULT DoVerb(plat::LONG verb) = 0;
    // The object's data: with a null buffer the size it needs in *size;
    // else writes *size bytes at most and answers in *size how many.
    virtual plat::HRESULT Save(std::uint8_t* buffer, std::uint32_t* size) = 0;
    // Takes data Save wrote; E_FAIL for bytes it cannot read.
    virtual plat::HRESULT Load(const std::uint8_t* data, std::uint32_t size) = 0;

protected:
    ~IItemObject() = default;
};

inline constexpr plat::IID IID_IItemObject = plat::guidLiteral("{5B0C2E61-7A3D-4F1B-9E27-3C4D8A6B1F05}");

} // namespace viewer
