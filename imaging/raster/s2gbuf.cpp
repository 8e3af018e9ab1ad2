// imaging/raster/s2gbuf.cpp — the scale-to-gray surface and its renderer's
// loader.

#include "imaging/raster/s2gbuf.h"

#include "imaging/foundation/numbers.h"
#include "platform/gdisurface.h"
#include "platform/module.h"
#include "platform/slot.h"
#include "platform/tracelog.h"

#include <cstdlib>
#include <mutex>
#include <strings.h>

#undef VEXA_UNIT
// Shows pages of one bit per pixel in grey through a renderer library that is loaded at run time
// and shared by the whole process. Constructing an S2GBuffer loads the library if that was not yet
// tried, and render() then passes the page's bits over and keeps the handle it gets back. draw()
// fills a record and has the renderer paint from that handle. One mutex guards the library's
// state, its entry points and the count of open buffers, and stays held during renderer calls. The
// close() that brings the count to zero unloads the library.
#define VEXA_UNIT "s2gbuf"

namespace vexa {

namespace {

constexpr const char* kModuleFile = "libVEXAXS2G.so";

// The loader's state is shared by every display of the process and guarded.
struct Loader {
    // Not recursive: loadHeld and unloadHeld expect it to be held already, while the ScaleToGray
    // functions and the S2GBuffer methods that use the loader take it themselves and would
    // deadlock if called under it.
    std::mutex lock;
    std::int32_t state = ScaleToGray::kNotTried;
    plat::ModuleHandle module;
    s2g::RenderBufferFn renderBuffer = nullptr;
    s2g::DrawPageFromBufferFn drawPage = nullptr;
    s2g::CloseBufferFn closeBuffer = nullptr;
    // Buffers whose render() has run, including those that got no handle.
    std::uint32_t open = 0;
};

Loader& loader()
{
    static Loader l;
    return l;
}

// Why pages are shown from device bitmaps although scale to gray was asked for.
void traceWhy(const std::string& text)
{
    static QanTraceLog log("VEXAAPI");
    QAN_TRACE_ERROR(log, text.c_str());
}

bool wanted()
{
    // Off unless the variable reads "true" in any letter case: "TRUE" switches it on, "1" does
    // not.
    const char* value = std::getenv("VEXA_USEPIXEL_SCALETOGRAY");
    return value && strcasecmp(value, "true") == 0;
}

void loadHeld(Loader& l)
{
    // Taken as failed until all three entry points are found, so every early return leaves
    // kUnavailable. Later buffers do not try again from that state; only kNotTried makes them
    // load.
    l.state = ScaleToGray::kUnavailable;
    l.module = plat::ModuleHandle{};
    if (!wanted())
        return;
    const std::string path = ScaleToGray::modulePath();
    l.module = plat::loadModule(path.c_str());
    if (!l.module) {
        traceWhy("scale to gray: no renderer at " + path + ": " + plat::moduleErrorText() +
                 "; pages are shown from device bitmaps");
        return;
    }
    l.renderBuffer = plat::moduleFunction<s2g::RenderBufferFn>(l.module, "RenderBuffer");
    l.drawPage = plat::moduleFunction<s2g::DrawPageFromBufferFn>(l.module, "DrawPageFromBuffer");
    l.closeBuffer = plat::moduleFunction<s2g::CloseBufferFn>(l.module, "CloseBuffer");
    if (l.renderBuffer && l.drawPage && l.closeBuffer) {
        l.state = ScaleToGray::kLoaded;
        return;
    }
    traceWhy("scale to gray: " + path + " lacks an entry point; pages are shown from device bitmaps");
    // The function pointers found so far keep their values although the library is gone, so
    // callers must test the state before using them.
    plat::unloadModule(l.module);
    l.module = plat::ModuleHandle{};
}

void unloadHeld(Loader& l)
{
    // Without a module the state stays as it is, so kUnavailable outlasts the last close() and the
    // next buffer does not repeat a failed load.
    if (!l.module)
        return;
    plat::unloadModule(l.module);
    l.module = plat::ModuleHandle{};
    l.renderBuffer = nullptr;
    l.drawPage = nullptr;
    l.closeBuffer = nullptr;
    // Lets the next buffer load the library again.
    l.state = ScaleToGray::kNotTried;
}

} // namespace

namespace ScaleToGray {

std::string modulePath() { return plat::moduleFolder() + "/" + kModuleFile; }

void load()
{
    Loader& l = loader();
    std::lock_guard<std::mutex> hold(l.lock);
    loadHeld(l);
}

void unload()
{
    Loader& l = loader();
    std::lock_guard<std::mutex> hold(l.lock);
    unloadHeld(l);
}

// Reports the state without loading, unlike available().
std::int32_t loadState()
{
    Loader& l = loader();
    std::lock_guard<std::mutex> hold(l.lock);
    return l.state;
}

bool available()
{
    Loader& l = loader();
    std::lock_guard<std::mutex> hold(l.lock);
    if (l.state == kNotTried)
        loadHeld(l);
    return l.state == kLoaded;
}

void forget()
{
    Loader& l = loader();
    std::lock_guard<std::mutex> hold(l.lock);
    unloadHeld(l);
    // unloadHeld leaves kUnavailable standing when no module is loaded; setting the state here
    // allows a new attempt in that case too.
    l.state = kNotTried;
    l.open = 0;
}

std::uint32_t openBuffers()
{
    Loader& l = loader();
    std::lock_guard<std::mutex> hold(l.lock);
    return l.open;
}

} // namespace ScaleToGray

// Falls back to 1/limit when a numerator or denominator is not positive, so neither part of the
// result is 0. With limitBits 0 the limit is 31 and the fallback 1/31.
Fraction scaleFraction(double scale, std::uint32_t limitBits)
{
    const std::int32_t limit = std::int32_t(limitBits ? limitBits : 31);
    const Ration r = Float(scale).toRation();
    std::int32_t n = r.numerator(), d = r.denominator();
    if (n <= 0 || d <= 0)
        return Fraction{1, std::uint32_t(limit)};
    if (Ration::approximate(n, limit, d)) {
        if (n == 0)
            return Fraction{1, std::uint32_t(limit)};
        const Ration normal(n, d);   // in lowest terms
        n = normal.numerator();
        d = normal.denominator();
    }
    if (n <= 0 || d <= 0)
        return Fraction{1, std::uint32_t(limit)};
    return Fraction{std::uint32_t(n), std::uint32_t(d)};
}

S2GBuffer::S2GBuffer(SysRes* sysRes, std::vector<std::uint8_t> data, std::uint32_t dataKind, const Rect& imageRect,
                     const Rect& area, Fraction x, Fraction y, std::int32_t mix)
    : ImgAcl(sysRes), data_(std::move(data)), dataKind_(dataKind), imageRect_(imageRect), x_(x), y_(y)
{
    {
        Loader& l = loader();
        std::lock_guard<std::mutex> hold(l.lock);
        if (l.state == ScaleToGray::kNotTried)
            loadHeld(l);
    }
    area_ = area;
    // Other values are ignored and mix_ keeps what it had.
    if (mix >= 0 && mix <= 2)
        mix_ = mix;
    // A missing renderer shows only as handle 0, not as an error from render(), so both are
    // tested.
    const Error e = render();
    if (e || !bufferHandle_)
        error_ = makeError(kErrScaleToGray, VEXA_UNIT, __LINE__, e);
}

Error S2GBuffer::render()
{
    Loader& l = loader();
    std::lock_guard<std::mutex> hold(l.lock);
    // Counted before the state is tested, because close() takes one off whether or not a renderer
    // was there.
    ++l.open;
    if (l.state == ScaleToGray::kUnavailable) {
        bufferHandle_ = 0;
        return 0;
    }
    renderRecord_.fill(0);
    renderRecord_[s2g::kRenderWidth] = std::uint32_t(imageRect_.width);
    renderRecord_[s2g::kRenderHeight] = std::uint32_t(imageRect_.height);
    // Bits are rounded up to whole bytes: 1001 pixels take 126. The sum is 64-bit because a width
    // near the 32-bit limit plus 7 would overflow.
    renderRecord_[s2g::kRenderLineBytes] = std::uint32_t((std::int64_t(imageRect_.width) + 7) / 8);
    // Refers to the bytes in data_ and is itself a local, so its slot id must be removed before
    // this method returns.
    s2g::Image image{data_.data(), std::uint32_t(data_.size())};
    auto slot = plat::Slot<s2g::Image>::adopt(&image);
    renderRecord_[s2g::kRenderData] = slot.id();
    renderRecord_[s2g::kRenderXNumerator] = x_.numerator;
    renderRecord_[s2g::kRenderXDenominator] = x_.denominator;
    renderRecord_[s2g::kRenderYNumerator] = y_.numerator;
    renderRecord_[s2g::kRenderYDenominator] = y_.denominator;
    bufferHandle_ = l.renderBuffer(renderRecord_.data());
    plat::slots::remove(slot.id(), plat::slots::tagOf<s2g::Image>());
    renderRecord_[s2g::kRenderData] = 0;   // the id is gone with the call
    return 0;
}

Error S2GBuffer::draw(plat::gdi::Dc* dc, plat::gdi::Window* window, const Rect& destination, const Rect& source)
{
    if (destination.isEmpty())
        return 0;
    Loader& l = loader();
    // Held through the drawing call, so that another buffer's close() cannot unload the library
    // meanwhile.
    std::lock_guard<std::mutex> hold(l.lock);
    if (l.state == ScaleToGray::kUnavailable)
        return 0;
    // The renderer draws into the window; a caller that has only a device
    // context (a view's own surface, a picture) has it drawn into that.
    plat::Slot<plat::gdi::Window> windowSlot;
    plat::Slot<plat::gdi::Dc> dcSlot;
    if (window)
        windowSlot = plat::Slot<plat::gdi::Window>::adopt(window);
    else if (dc)
        dcSlot = plat::Slot<plat::gdi::Dc>::adopt(dc);
    drawRecord_.fill(0);
    drawRecord_[s2g::kDrawWindow] = window ? windowSlot.id() : dcSlot.id();
    drawRecord_[s2g::kDrawDestX] = std::uint32_t(destination.x);
    drawRecord_[s2g::kDrawDestY] = std::uint32_t(destination.y);
    drawRecord_[s2g::kDrawDestHeight] = std::uint32_t(destination.height);
    drawRecord_[s2g::kDrawDestWidth] = std::uint32_t(destination.width);
    drawRecord_[s2g::kDrawSourceX] = std::uint32_t(source.x);
    drawRecord_[s2g::kDrawSourceY] = std::uint32_t(source.y);
    drawRecord_[s2g::kDrawSourceHeight] = std::uint32_t(source.height);
    drawRecord_[s2g::kDrawSourceWidth] = std::uint32_t(source.width);
    // Rotation takes effect here, when drawing; the rendered buffer is not made again.
    drawRecord_[s2g::kDrawAngle] = angle_;
    drawRecord_[s2g::kDrawOne] = 1;
    drawRecord_[s2g::kDrawNegated] = std::uint32_t(negated_);
    drawRecord_[s2g::kDrawBuffer] = bufferHandle_;
    if (l.drawPage)
        l.drawPage(drawRecord_.data());
    if (window)
        plat::slots::remove(windowSlot.id(), plat::slots::tagOf<plat::gdi::Window>());
    else if (dc)
        plat::slots::remove(dcSlot.id(), plat::slots::tagOf<plat::gdi::Dc>());
    drawRecord_[s2g::kDrawWindow] = 0;
    return 0;
}

Error S2GBuffer::rotate(std::uint16_t a)
{
    // Turns the angle into its complement: a = 90 gives 270, and two such calls bring angle_ from
    // 0 to 270 and then to 180. A multiple of 360 gives 360, which leaves angle_ alone but is
    // still passed to the base class.
    const std::uint16_t c = std::uint16_t(360 - a % 360);
    if (c != 360 && ScaleToGray::loadState() != ScaleToGray::kUnavailable)
        angle_ = std::uint16_t((angle_ + c) % 360);
    return ImgAcl::rotate(c);
}

Error S2GBuffer::close()
{
    Loader& l = loader();
    std::lock_guard<std::mutex> hold(l.lock);
    // The count can already be 0 after forget(), and an unsigned decrement would wrap.
    if (l.open)
        --l.open;
    // Must come before unloadHeld, since closeBuffer is code inside the library.
    if (l.state != ScaleToGray::kUnavailable && l.closeBuffer)
        l.closeBuffer(bufferHandle_);
    if (l.open == 0)
        unloadHeld(l);
    return 0;
}

S2GBuffer::~S2GBuffer()
{
    close();
    bufferHandle_ = 0;
}

} // namespace vexa
