// imaging/raster/s2gbuf.h — the scale-to-gray surface: one bilevel image
// handed to the outside renderer with its scale as fractions, drawn by the
// renderer into the window; and the process-wide loader of that renderer.
//
// The renderer is loaded from the toolkit's own folder by full path only
// when "VEXA_USEPIXEL_SCALETOGRAY" is "true" (any case); the first surface
// loads it, the last one closed releases it.
#pragma once

#include "imaging/raster/imgacl.h"
#include "imaging/raster/s2grec.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vexa {

enum : std::uint16_t { kErrScaleToGray = 15 };

namespace ScaleToGray {
enum : std::int32_t { kNotTried = -1, kUnavailable = 0, kLoaded = 1 };
void load();
void unload();
std::int32_t loadState();
std::uint32_t openBuffers();
// Back to not tried with no buffer open, so that the next surface looks for
// the renderer again (an unavailable renderer is otherwise final).
void forget();
// Whether the renderer is there, looking for it when not tried yet.
bool available();
// Where the renderer is looked for.
std::string modulePath();
} // namespace ScaleToGray

struct Fraction {
    std::uint32_t numerator = 1, denominator = 1;
};

// A scale as a fraction whose terms stay within the device's scale-to-gray
// option bits (31 when none).
Fraction scaleFraction(double scale, std::uint32_t limitBits);

class S2GBuffer : public ImgAcl {
public:
    // data: 1-bit lines (dataKind 0) of (imageRect.width + 7) / 8 bytes, owned
    // from here on; area: the surface's place in display pixels.
    S2GBuffer(SysRes* sysRes, std::vector<std::uint8_t> data, std::uint32_t dataKind, const Rect& imageRect,
              const Rect& area, Fraction x, Fraction y, std::int32_t mix);
    ~S2GBuffer() override;

    Error draw(plat::gdi::Dc* dc, plat::gdi::Window* window, const Rect& destination, const Rect& source) override;
    Error rotate(std::uint16_t angle) override;

    std::uint32_t bufferHandle() const { return bufferHandle_; }
    std::uint16_t angle() const { return angle_; }
    const std::array<std::uint32_t, s2g::kRenderWords>& renderRecord() const { return renderRecord_; }
    const std::array<std::uint32_t, s2g::kDrawWords>& drawRecord() const { return drawRecord_; }

private:
    Error render();
    Error close();

    std::vector<std::uint8_t> data_;
    std::uint32_t dataKind_;
    Rect imageRect_;
    Fraction x_, y_;
    std::uint32_t bufferHandle_ = 0;
    std::array<std::uint32_t, s2g::kRenderWords> renderRecord_{};
    std::array<std::uint32_t, s2g::kDrawWords> drawRecord_{};
    std::uint16_t angle_ = 0;
};

} // namespace vexa
