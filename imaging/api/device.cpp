// imaging/api/device.cpp — device contexts, the shared drawing resource and
// device descriptions.

#include "imaging/api/device.h"

#include "platform/gdisurface.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <strings.h>

#undef VEXA_UNIT
// Hands out device contexts under a lock and derives from them the descriptions that displays draw
// by. SysRes wraps either the shared context, built from the desktop capabilities, or one the
// caller owns; acquire and release bracket its use. DevInfo acquires a context through SysRes,
// records its depth, resolution and palette, and reuses one global description when the context is
// the one that description was made from. The shared and global bodies are held by plain pointer,
// so they must be stopped after their last user is done.
#define VEXA_UNIT "devinfo"

namespace vexa {

namespace {

constexpr const char* kSysResUnit = "sysres";
constexpr std::uint16_t kErrBusy = 15;
constexpr std::uint32_t kScaleToGrayAll = 0x1F;
constexpr std::uint32_t kTrueColour = 16777216;

// Guards gDesktopCaps, which is copied when the shared context is made; a later setDesktopCaps
// takes effect at the next startShared.
std::mutex gDesktopLock;
DeviceCaps gDesktopCaps;

// The flags byte of the entries is dropped, as the surface's palette takes colours alone.
void realiseInto(plat::gdi::Dc& dc, const std::vector<PaletteEntry>& entries)
{
    std::vector<plat::gdi::PaletteColour> colours;
    colours.reserve(entries.size());
    for (const PaletteEntry& e : entries)
        colours.push_back(plat::gdi::PaletteColour{e.red, e.green, e.blue});
    dc.realizePalette(colours.data(), static_cast<int>(colours.size()));
}

} // namespace

// Keeps the first paletteSize entries: 256 logical colours on a device with 236 slots leave 236,
// and a device with paletteSize 0 takes none. The result is remembered even when no memory context
// exists yet, so that gdi() can apply it later.
std::vector<PaletteEntry> DeviceContext::realise(const std::vector<PaletteEntry>& logical)
{
    // The device takes as many entries as its palette holds.
    realised_.assign(logical.begin(),
                     logical.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(logical.size(), caps_.paletteSize)));
    ++realiseCount_;
    if (gdi_)
        realiseInto(*gdi_, realised_);
    return realised_;
}

DeviceContext::~DeviceContext() { delete gdi_; }

plat::gdi::Dc* DeviceContext::gdi()
{
    if (gdi_)
        return gdi_;
    using plat::gdi::DeviceKind;
    // Depth is bits times planes. A device of 8 bits or fewer counts as a palette device only with
    // palette support; without it, it gets a true-colour surface.
    const DeviceKind kind = caps_.paletteSupport && caps_.bitsPerPixel * caps_.planes <= 8 ? DeviceKind::palette8
                            : caps_.bitsPerPixel * caps_.planes == 16                      ? DeviceKind::highColour
                                                                                           : DeviceKind::trueColour;
    std::vector<plat::gdi::PaletteColour> palette;
    for (const PaletteEntry& e : caps_.systemPalette)
        palette.push_back(plat::gdi::PaletteColour{e.red, e.green, e.blue});
    gdi_ = plat::gdi::Dc::createMemory(kind, palette.data(), static_cast<int>(palette.size()));
    // A palette realised before the surface existed is applied now; without this the new surface
    // would keep the system palette.
    if (gdi_ && !realised_.empty())
        realiseInto(*gdi_, realised_);
    return gdi_;
}

void setDesktopCaps(const DeviceCaps& caps)
{
    std::lock_guard<std::mutex> hold(gDesktopLock);
    gDesktopCaps = caps;
}

// System resources.

struct SysRes::Body {
    // ownedContext is set for the shared body alone; context is what acquire hands out, and for a
    // caller's own device it is merely borrowed.
    std::uint32_t value = 0;
    std::unique_ptr<DeviceContext> ownedContext;
    DeviceContext* context = nullptr;
    BedSem lock;
};

namespace {
SysRes::Body* gShared = nullptr;
} // namespace

Error SysRes::startShared()
{
    // Any earlier shared body is destroyed first, along with its context, so nobody may still hold
    // either when this is called.
    stopShared();
    auto* body = new (std::nothrow) Body;
    DeviceCaps caps;
    {
        std::lock_guard<std::mutex> hold(gDesktopLock);
        caps = gDesktopCaps;
    }
    if (body)
        body->ownedContext.reset(new (std::nothrow) DeviceContext(caps));
    if (!body || !body->ownedContext) {
        delete body;
        return makeError(kErrNoMemory, kSysResUnit, __LINE__);
    }
    body->context = body->ownedContext.get();
    gShared = body;
    return 0;
}

void SysRes::stopShared()
{
    delete gShared;
    gShared = nullptr;
}

SysRes::SysRes(DeviceContext* own)
{
    // On failure gShared stays null, so body_ is null and pending_ carries the error that acquire
    // then returns.
    if (!own) {
        if (!gShared)
            pending_ = startShared();
        body_ = gShared;
        return;
    }
    // Such a body has its own lock, so exclusion holds among users of this SysRes object. The
    // caller's context must outlive it.
    body_ = new (std::nothrow) Body;
    if (!body_) {
        pending_ = makeError(kErrNoMemory, kSysResUnit, __LINE__);
        return;
    }
    body_->context = own;
    ownBody_ = true;
}

SysRes::~SysRes()
{
    if (ownBody_)
        delete body_;
}

// Waits up to 20 seconds for the lock. On success the caller holds it until release; on error
// context stays null and there is nothing to release.
Error SysRes::acquire(DeviceContext*& context)
{
    context = nullptr;
    if (pending_)
        return pending_;
    if (!body_)
        return makeError(kErrBadValue, kSysResUnit, __LINE__);
    if (Error e = body_->lock.request(kAcquireTimeoutMs))
        return e;
    context = body_->context;
    return 0;
}

Error SysRes::release(DeviceContext*& context)
{
    // Checking the pointer keeps a caller with a null or foreign context from unlocking the
    // resource; since release clears the pointer, a second release with it is refused too.
    if (!body_ || context != body_->context)
        return makeError(kErrBadArgument, kSysResUnit, __LINE__);
    context = nullptr;
    return body_->lock.release();
}

// Device descriptions.

struct DevInfo::Body {
    DeviceContext* context = nullptr;
    bool paletteDevice = false;
    bool hasPalette = false;
    std::vector<PaletteEntry> logicalPalette;
    std::int32_t width = 0, height = 0;
    std::uint16_t planes = 0, bitsPerPixel = 0;
    std::uint32_t colours = 0;
    std::unique_ptr<ColInfo> colour;
    std::vector<std::uint8_t> entries;   // 4 bytes a colour
    Resolution x, y;
    bool pixelScaleToGray = false;
    std::uint32_t scaleToGray = 0;
};

namespace {

DevInfo::Body* gGlobal = nullptr;

// Fills the description while the caller holds the context. Deep devices get a BGR description and
// no entries; palette devices realise a palette; the rest get a grey description if their system
// palette is entirely grey.
Error describe(DevInfo::Body& b, DeviceContext& dc)
{
    const DeviceCaps& caps = dc.caps();
    b.context = &dc;
    b.width = caps.width;
    b.height = caps.height;
    b.planes = caps.planes;
    b.bitsPerPixel = caps.bitsPerPixel;
    const std::uint32_t depth = std::uint32_t{caps.bitsPerPixel} * caps.planes;
    // Shifting a 32-bit value by 32 or more is undefined, hence the test. Depth 8 gives 256
    // colours, depth 24 gives 16777216; depth 0 gives 1, which the next test turns into true
    // colour.
    b.colours = depth >= 32 ? 0 : (1u << depth);
    if (b.colours < 2)
        b.colours = kTrueColour;
    // Pixels per centimetre: 1920 pixels over 508 mm give about 37.8, which is 96 an inch. An
    // unknown size gives 0 instead of a division by zero.
    b.x = Resolution(caps.widthMm > 0 ? caps.width * 10.0 / caps.widthMm : 0.0, 0);
    b.y = Resolution(caps.heightMm > 0 ? caps.height * 10.0 / caps.heightMm : 0.0, 0);
    b.paletteDevice = caps.paletteSupport && caps.paletteSize != 0;
    if (b.colours >= 65536) {
        b.colour.reset(new (std::nothrow) ColInfo(kColourBgr));
        return b.colour ? b.colour->pendingError() : makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    }
    // Zeroed up front, because the loops below may fill fewer: a palette device can take fewer
    // colours than asked for, and a device with neither a palette nor all-grey colours keeps zeros
    // throughout.
    b.entries.assign(std::size_t{b.colours} * 4, 0);
    b.colour.reset(new (std::nothrow) ColInfo(b.colours == 16 ? kColourFixed16 : kColourCube666));
    if (!b.colour)
        return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    if (Error e = b.colour->pendingError())
        return e;
    const std::uint8_t* rgb = nullptr;
    std::uint32_t n = 0;
    b.colour->getRGBPalette(rgb, n);
    if (b.paletteDevice) {
        b.logicalPalette.clear();
        // Bounded by both counts, as a 4-colour device uses just the first 4 of the cube's 256
        // entries.
        for (std::uint32_t i = 0; i < b.colours && i < n; ++i)
            b.logicalPalette.push_back(PaletteEntry{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 0});
        const std::vector<PaletteEntry> taken = dc.realise(b.logicalPalette);
        for (std::size_t i = 0; i < taken.size() && i < b.colours; ++i) {
            b.entries[4 * i] = taken[i].red;
            b.entries[4 * i + 1] = taken[i].green;
            b.entries[4 * i + 2] = taken[i].blue;
            b.entries[4 * i + 3] = taken[i].flags;
        }
        b.hasPalette = true;
        return 0;
    }
    const std::vector<PaletteEntry>& system = caps.systemPalette;
    // The system palette must cover every colour of the device; a shorter or empty one does not
    // count as grey.
    bool allGrey = !system.empty() && system.size() >= b.colours;
    for (std::uint32_t i = 0; allGrey && i < b.colours; ++i)
        allGrey = system[i].red == system[i].green && system[i].green == system[i].blue;
    if (allGrey) {
        b.colour.reset(new (std::nothrow) ColInfo(b.colours == 16 ? kColourGrey16 : kColourGrey256));
        if (!b.colour)
            return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
        // Fetched again because rgb and n still refer to the colour palette of the description
        // just replaced.
        b.colour->getRGBPalette(rgb, n);
        for (std::uint32_t i = 0; i < b.colours && i < n; ++i) {
            b.entries[4 * i] = rgb[3 * i + 2];   // blue, green, red
            b.entries[4 * i + 1] = rgb[3 * i + 1];
            b.entries[4 * i + 2] = rgb[3 * i];
        }
    }
    return 0;
}

// The scale-to-gray options, zeroed when they are disabled.
void scaleToGray(DevInfo::Body& b)
{
    b.pixelScaleToGray = false;
    b.scaleToGray = 0;
    // The variable's mere presence disables the options, whatever its value; the pixel option
    // below needs the value "true", in any case.
    if (std::getenv("VEXADISABLESCALETOGRAY"))
        return;
    b.scaleToGray = kScaleToGrayAll;
    const char* pixel = std::getenv("VEXA_USEPIXEL_SCALETOGRAY");
    b.pixelScaleToGray = pixel && strcasecmp(pixel, "true") == 0;
}

Error describeAcquired(DevInfo::Body& b, SysRes& resource)
{
    DeviceContext* dc = nullptr;
    // A lock timeout is reported as busy, with the timeout code as detail; other errors pass
    // unchanged. From here on the context is released even when describe fails.
    if (Error e = resource.acquire(dc))
        return codeOf(e) == kErrLockTimeout ? makeError(kErrBusy, VEXA_UNIT, __LINE__, kErrLockTimeout) : e;
    Error e = describe(b, *dc);
    scaleToGray(b);
    resource.release(dc);
    return e;
}

} // namespace

Error DevInfo::startGlobal(SysRes& resource)
{
    stopGlobal();
    auto* b = new (std::nothrow) Body;
    if (!b)
        return makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
    // The global pointer is set only after a complete description, so a failure leaves it null and
    // the next DevInfo tries again.
    if (Error e = describeAcquired(*b, resource)) {
        delete b;
        return e;
    }
    gGlobal = b;
    return 0;
}

void DevInfo::stopGlobal()
{
    delete gGlobal;
    gGlobal = nullptr;
}

DevInfo::DevInfo(SysRes& resource)
{
    if (resource.pendingError()) {
        pending_ = makeError(kErrBadValue, VEXA_UNIT, __LINE__);
        return;
    }
    // The first DevInfo makes the global description from whatever resource it was given, a
    // private one included. It does not own that body.
    if (!gGlobal) {
        pending_ = startGlobal(resource);
        body_ = gGlobal;
        return;
    }
    DeviceContext* dc = nullptr;
    if (Error e = resource.acquire(dc)) {
        pending_ = codeOf(e) == kErrLockTimeout ? makeError(kErrBusy, VEXA_UNIT, __LINE__, kErrLockTimeout) : e;
        return;
    }
    // Compared before the release, which clears dc. The release itself must come before
    // describeAcquired, which acquires the same resource again.
    const bool shared = dc == gGlobal->context;
    resource.release(dc);
    if (shared) {
        body_ = gGlobal;
        return;
    }
    body_ = new (std::nothrow) Body;
    if (!body_) {
        pending_ = makeError(kErrNoMemory, VEXA_UNIT, __LINE__);
        return;
    }
    ownBody_ = true;
    if (Error e = describeAcquired(*body_, resource)) {
        pending_ = e;
        delete body_;
        body_ = nullptr;
        ownBody_ = false;
    }
}

DevInfo::~DevInfo()
{
    if (ownBody_)
        delete body_;
}

// buffer needs room for colours() entries when colours() is below 65536. Above that there are no
// entries, so nothing is written and the call still succeeds.
Error DevInfo::getPaletteEntries(PaletteEntry* buffer) const
{
    if (!buffer)
        return makeError(kErrBadArgument, VEXA_UNIT, __LINE__);
    if (!body_)
        return makeError(kErrBadValue, VEXA_UNIT, __LINE__);
    for (std::size_t i = 0; i * 4 < body_->entries.size(); ++i)
        buffer[i] = PaletteEntry{body_->entries[4 * i], body_->entries[4 * i + 1], body_->entries[4 * i + 2],
                                 body_->entries[4 * i + 3]};
    return 0;
}

std::uint32_t DevInfo::colours() const { return body_ ? body_->colours : 0; }
std::uint16_t DevInfo::planes() const { return body_ ? body_->planes : 0; }
std::uint16_t DevInfo::bitsPerPixel() const { return body_ ? body_->bitsPerPixel : 0; }
// The pointer belongs to the body: it ends with this DevInfo or, for the shared description, with
// stopGlobal.
const ColInfo* DevInfo::colourDescription() const { return body_ ? body_->colour.get() : nullptr; }
bool DevInfo::paletteDevice() const { return body_ && body_->paletteDevice; }
Resolution DevInfo::xResolution() const { return body_ ? body_->x : Resolution(); }
Resolution DevInfo::yResolution() const { return body_ ? body_->y : Resolution(); }
bool DevInfo::pixelScaleToGray() const { return body_ && body_->pixelScaleToGray; }
std::uint32_t DevInfo::scaleToGrayOptions() const { return body_ ? body_->scaleToGray : 0; }

bool DevInfoPaletteActive() { return gGlobal && gGlobal->paletteDevice; }
std::uint32_t DevInfoScaleToGrayOptions() { return gGlobal ? gGlobal->scaleToGray : 0; }

void DevInfoRealizePalette(DeviceContext* context)
{
    // hasPalette is tested as well because a device can support palettes yet be too deep to have
    // had one built.
    if (gGlobal && gGlobal->paletteDevice && gGlobal->hasPalette && context)
        context->realise(gGlobal->logicalPalette);
}

// Passes the whole logical palette straight to the surface; the DeviceContext overload cuts it to
// the device's palette size, remembers it and counts the call.
void DevInfoRealizePalette(plat::gdi::Dc* context)
{
    if (gGlobal && gGlobal->paletteDevice && gGlobal->hasPalette && context)
        realiseInto(*context, gGlobal->logicalPalette);
}

} // namespace vexa
