// imaging/raster/psbmp.h — the device-bitmap surface: a rendering kept as a
// bitmap of the screen's pixel form, so that every repaint is one stretch
// copy from the shared memory device context.
#pragma once

#include "imaging/raster/imgacl.h"

#include <memory>
#include <vector>

namespace plat::gdi {
class Bitmap;
struct BITMAPINFO;
} // namespace plat::gdi

namespace vexa {

class ColInfo;

// The 16 colours a bilevel bitmap's foreground and background indexes pick
// from (0x00BBGGRR).
extern const std::uint32_t kBilevelColours[16];

class PSBmp : public ImgAcl {
public:
    // data: lines of bytesPerLine(depth, size[0], 4) bytes from the top down,
    // copied; rect the part that becomes the surface. Takes over colInfo.
    PSBmp(SysRes* sysRes, std::uint16_t planes, std::uint16_t depth, ColInfo* colInfo, const std::uint8_t* data,
          const std::int32_t size[2], const Rect& rect, std::uint16_t lineAlignment);
    ~PSBmp() override;

    Error draw(plat::gdi::Dc* dc, plat::gdi::Window* window, const Rect& destination, const Rect& source) override;
    Error negate() override;
    Error rotate(std::uint16_t angle) override;

    // The pixels read back (1 bit, 8 bits for 4- and 8-bit bitmaps, else 24),
    // lines 4-byte aligned, bottom-up above 1 bit.
    Error getBits(std::vector<std::uint8_t>& buffer, std::uint32_t& lineBytes, std::uint32_t& size);

    plat::gdi::Bitmap* bitmap() const { return bitmap_; }
    const plat::gdi::BITMAPINFO* info() const;
    const ColInfo* colInfo() const { return colInfo_.get(); }

private:
    std::uint16_t readDepth() const;
    std::vector<std::uint8_t> readingInfo() const;
    Error createBitmap(const std::uint8_t* pixels);

    Error buildError_ = 0;
    std::int32_t blitNegated_ = 0;
    plat::gdi::Bitmap* bitmap_ = nullptr;
    std::vector<std::uint8_t> info_;   // header and colour table
    std::unique_ptr<ColInfo> colInfo_;
    std::uint32_t colourUse_ = 0;
};

} // namespace vexa
