// imaging/api/device.h — the devices the toolkit draws for: device contexts
// over memory surfaces with readable pixels, their capabilities and
// palettes; the shared drawing resource handed to one user at a time; and
// the description of a device the displays draw by.
//
// The desktop's device is a memory surface like any other; its
// capabilities are those of the display the toolkit runs on (true colour
// unless set otherwise, e.g. by a test describing a palette display).
#pragma once

#include "imaging/api/bedsem.h"
#include "imaging/api/colinfo.h"
#include "imaging/foundation/map.h"

#include <cstdint>
#include <vector>

namespace plat::gdi {
class Dc;
}

namespace vexa {

struct PaletteEntry {
    std::uint8_t red, green, blue, flags;
};

struct DeviceCaps {
    std::int32_t width = 1920;      // pixels
    std::int32_t height = 1080;
    std::int32_t widthMm = 508;     // 96 pixels an inch
    std::int32_t heightMm = 286;
    std::uint16_t bitsPerPixel = 24;
    std::uint16_t planes = 1;
    bool paletteSupport = false;
    std::uint32_t paletteSize = 0;
    std::vector<PaletteEntry> systemPalette;
};

// A device context over a memory surface.
class DeviceContext {
public:
    explicit DeviceContext(const DeviceCaps& caps) : caps_(caps) {}
    ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;
    const DeviceCaps& caps() const { return caps_; }
    // The memory context with the device's pixel form that bitmaps are
    // selected into and drawn from; made on first use, null without memory.
    plat::gdi::Dc* gdi();
    // A logical palette selected and realised: the entries the device took.
    std::vector<PaletteEntry> realise(const std::vector<PaletteEntry>& logical);
    const std::vector<PaletteEntry>& realised() const { return realised_; }
    std::uint32_t realiseCount() const { return realiseCount_; }

private:
    DeviceCaps caps_;
    std::vector<PaletteEntry> realised_;
    std::uint32_t realiseCount_ = 0;
    plat::gdi::Dc* gdi_ = nullptr;
};

// The capabilities the desktop's device takes when the toolkit starts.
void setDesktopCaps(const DeviceCaps& caps);

class SysRes {
public:
    static constexpr std::int32_t kAcquireTimeoutMs = 20000;
    // Without a device context: the shared resource (made when missing).
    explicit SysRes(DeviceContext* own = nullptr);
    ~SysRes();
    SysRes(const SysRes&) = delete;
    SysRes& operator=(const SysRes&) = delete;

    Error pendingError() const { return pending_; }
    Error acquire(DeviceContext*& context);
    // The context must be the one handed out; it is cleared.
    Error release(DeviceContext*& context);

    static Error startShared();
    static void stopShared();

    struct Body;

private:
    Error pending_ = 0;
    Body* body_ = nullptr;
    bool ownBody_ = false;
};

class DevInfo {
public:
    explicit DevInfo(SysRes& resource);
    ~DevInfo();
    DevInfo(const DevInfo&) = delete;
    DevInfo& operator=(const DevInfo&) = delete;

    Error pendingError() const { return pending_; }
    Error getPaletteEntries(PaletteEntry* buffer) const;
    std::uint32_t colours() const;
    std::uint16_t planes() const;
    std::uint16_t bitsPerPixel() const;
    const ColInfo* colourDescription() const;
    bool paletteDevice() const;
    Resolution xResolution() const;
    Resolution yResolution() const;
    bool pixelScaleToGray() const;
    std::uint32_t scaleToGrayOptions() const;

    static Error startGlobal(SysRes& resource);
    static void stopGlobal();

    struct Body;

private:
    Error pending_ = 0;
    Body* body_ = nullptr;
    bool ownBody_ = false;
};

bool DevInfoPaletteActive();
std::uint32_t DevInfoScaleToGrayOptions();
void DevInfoRealizePalette(DeviceContext* context);
// The same for a context the displays draw into.
void DevInfoRealizePalette(plat::gdi::Dc* context);

} // namespace vexa
