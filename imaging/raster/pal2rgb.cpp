// imaging/raster/pal2rgb.cpp — palette expansion to grey, YCrCb and RGB.

#include "imaging/raster/pal2rgb.h"

#include "imaging/raster/colkern.h"

#include <algorithm>
#include <cstring>

#undef VEXA_UNIT
// Turns palette indexes into direct pixels by table lookup. The constructor does the costly work
// once: it checks the upstream's depth and line length, converts the palette into the output's
// byte order and, for bilevel input, expands the 256 possible bytes in advance. Reads then pull
// upstream lines into a private buffer and expand them into the caller's memory. An error met
// while building stays in pending_, and readLines answers with it before it uses a table that may
// not exist.
#define VEXA_UNIT "pal2rgb"

namespace vexa {

namespace {

// Takes the pointer by reference and clears it; a null pointer is skipped, which lets the
// destructor run on a filter whose constructor stopped halfway.
void release(std::uint8_t*& memory)
{
    if (memory) {
        void* block = memory;
        vexamem_Free(&block, __LINE__, VEXA_UNIT);
        memory = nullptr;
    }
}

inline std::uint8_t* put(std::uint8_t* out, const std::uint8_t* entry)
{
    out[0] = entry[0];
    out[1] = entry[1];
    out[2] = entry[2];
    return out + 3;
}

} // namespace

void ExpandPal4ToRGB(const std::uint8_t* source, std::uint8_t* destination, std::uint32_t pixels,
                     std::uint32_t sourceStride, std::uint32_t destinationStride, const std::uint8_t* palette,
                     std::uint32_t lines)
{
    // Pixels go two to a byte. Byte 0x2A gives entries 2 and 10, at palette offsets 6 and 30. With
    // 5 pixels there are 2 pairs, and the fifth pixel is the high nibble of the third byte, where
    // the pointer then stands.
    const std::uint32_t pairs = pixels / 2;
    for (std::uint32_t line = 0; line < lines; ++line) {
        const std::uint8_t* in = source;
        std::uint8_t* out = destination;
        for (std::uint32_t i = 0; i < pairs; ++i, ++in) {
            out = put(out, palette + 3 * (*in >> 4));
            out = put(out, palette + 3 * (*in & 0x0F));
        }
        if (pixels & 1)
            put(out, palette + 3 * (*in >> 4));
        source += sourceStride;
        destination += destinationStride;
    }
}

PalExpand::PalExpand(RasFilt* upstream, Table table, std::uint32_t outputSpace, bool acceptsBilevel)
    : RasFiltForward(upstream), entryBytes_(table == Table::Grey ? 1 : 3), colour_(outputSpace)
{
    pending_ = colour_.pendingError();
    if (!upstream_ || pending_)
        return;
    const ColInfo* in = upstream_->getColInfo();
    const std::uint32_t space = in ? in->colourSpace() : kColourRgb;
    if ((space >= kColourBgr && space <= kColourYCbCr) || (space == kColourBilevel && !acceptsBilevel))
        VEXA_DIAGNOSE();
    Error chain = 0;
    if (VEXA_PASS(chain, upstream_->getBitsPerPixel(depth_))) {
        pending_ = chain;
        return;
    }
    if (depth_ != 1 && depth_ != 4 && depth_ != 8) {
        // Any other depth would be read as a depth it is not.
        VEXA_DIAGNOSE();
        pending_ = VEXA_ERROR(kErrBadValue);
        return;
    }
    if (VEXA_PASS(chain, upstream_->getExtent(extent_)) ||
        VEXA_PASS(chain, upstream_->getBytesPerLine(inBytesPerLine_))) {
        pending_ = chain;
        return;
    }
    width_ = static_cast<std::uint32_t>(std::max(extent_.width, 0));
    const auto height = static_cast<std::uint32_t>(std::max(extent_.height, 0));
    // Output lines are padded to 4 bytes: 5 pixels take 16 bytes at 3 bytes a pixel and 8 bytes in
    // grey.
    if (VEXA_PASS(chain, ImgUtl::bytesPerLine(static_cast<std::uint16_t>(8 * entryBytes_), width_, outBytesPerLine_, 4))) {
        pending_ = chain;
        return;
    }
    std::uint32_t packed = 0;
    ImgUtl::packedBytesPerLine(depth_, width_, packed);
    // The separate test for 0 matters at width 0, where the packed length is 0 too and the
    // division below would be by zero.
    if (inBytesPerLine_ < packed || inBytesPerLine_ == 0) {
        // Lines shorter than their pixels would be read past their end.
        pending_ = VEXA_ERROR(kErrBadValue);
        return;
    }
    // The buffer never holds more lines than the image has. A height of 0 gives no buffer at all,
    // and readLines then delivers 0 lines without an error.
    linesPerBuffer_ = std::min(height, ImgUtl::kLineLimit / inBytesPerLine_);
    void* block = nullptr;
    if (linesPerBuffer_ > 0) {
        if (Error e = vexamem_Allocate(linesPerBuffer_ * inBytesPerLine_, &block, __LINE__, VEXA_UNIT)) {
            pending_ = VEXA_SITE(e);
            return;
        }
        lineBuffer_ = static_cast<std::uint8_t*>(block);
    }
    // Every index a line can hold has an entry: those the palette lacks are black.
    block = nullptr;
    // Sized for 3-byte entries in the grey case too, where only the first 256 bytes are looked up.
    if (Error e = vexamem_Allocate(256 * 3, &block, __LINE__, VEXA_UNIT)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    table_ = static_cast<std::uint8_t*>(block);
    std::memset(table_, 0, 256 * 3);
    const std::uint8_t* entries = nullptr;
    std::uint32_t count = 0;
    // A missing description or a failed palette call is not an error here: the table stays all
    // zero, and so does each pixel made from it.
    if (in && !isError(in->getRGBPalette(entries, count)) && entries) {
        // A longer palette would be written past the table's 256 entries.
        count = std::min<std::uint32_t>(count, 256);
        switch (table) {
        case Table::Grey: kernel::RgbToGrayKernel(count, table_, entries); break;
        case Table::YCrCb: kernel::RgbToYCrCbKernel(count, table_, entries); break;
        case Table::Rgb: std::memcpy(table_, entries, 3 * std::size_t{count}); break;
        case Table::Bgr:
            // An entry stored as 10, 20, 30 becomes 30, 20, 10.
            for (std::size_t i = 0; i < count; ++i) {
                table_[3 * i] = entries[3 * i + 2];
                table_[3 * i + 1] = entries[3 * i + 1];
                table_[3 * i + 2] = entries[3 * i];
            }
            break;
        }
    }
    if (depth_ != 1)
        return;
    // Bilevel lines are mostly whole bytes of pixels: each byte value's 8
    // pixels are expanded once and copied as one piece.
    const std::size_t octet = 8 * std::size_t{entryBytes_};
    block = nullptr;
    if (Error e = vexamem_Allocate(static_cast<std::uint32_t>(256 * octet), &block, __LINE__, VEXA_UNIT)) {
        pending_ = VEXA_SITE(e);
        return;
    }
    octets_ = static_cast<std::uint8_t*>(block);
    // The highest bit is the leftmost pixel: value 0xA0 expands to entries 1, 0, 1 and then five
    // times 0. The block takes 6,144 bytes with 3-byte entries and 2,048 in grey.
    for (std::size_t value = 0; value < 256; ++value)
        for (std::size_t bit = 0; bit < 8; ++bit)
            std::memcpy(octets_ + value * octet + bit * entryBytes_,
                        table_ + entryBytes_ * ((value >> (7 - bit)) & 1u), entryBytes_);
}

PalExpand::~PalExpand()
{
    release(table_);
    release(octets_);
    release(lineBuffer_);
}

Error PalExpand::getBitsPerPixel(std::uint16_t& depth)
{
    depth = static_cast<std::uint16_t>(8 * entryBytes_);
    return pending_;
}

Error PalExpand::getBytesPerLine(std::uint32_t& bytes)
{
    bytes = outBytesPerLine_;
    return pending_;
}

Error PalExpand::getExtent(Rect& extent)
{
    extent = extent_;
    return pending_;
}

// Writes width_ pixels per line and leaves the padding behind them as the caller had it. Source
// and destination advance by their own line lengths.
void PalExpand::expand(const std::uint8_t* source, std::uint8_t* destination, std::uint32_t lines) const
{
    if (depth_ == 1 && octets_) {
        const std::size_t octet = 8 * std::size_t{entryBytes_};
        const std::uint32_t whole = width_ / 8;
        for (std::uint32_t line = 0; line < lines; ++line) {
            const std::uint8_t* in = source + std::size_t{line} * inBytesPerLine_;
            std::uint8_t* out = destination + std::size_t{line} * outBytesPerLine_;
            for (std::uint32_t i = 0; i < whole; ++i, out += octet)
                std::memcpy(out, octets_ + in[i] * octet, octet);
            // The last byte's pixels up to the width.
            if (const std::uint32_t rest = width_ % 8)
                std::memcpy(out, octets_ + in[whole] * octet, rest * std::size_t{entryBytes_});
        }
        return;
    }
    if (entryBytes_ == 1) {
        for (std::uint32_t line = 0; line < lines; ++line) {
            const std::uint8_t* in = source + std::size_t{line} * inBytesPerLine_;
            std::uint8_t* out = destination + std::size_t{line} * outBytesPerLine_;
            for (std::uint32_t i = 0; i < width_; ++i) {
                // At depth 4 an odd pixel is the low nibble: pixel 3 is the low half of byte 1,
                // pixel 2 its high half.
                const std::uint32_t index = depth_ == 8   ? in[i]
                                            : depth_ == 4 ? (i & 1 ? in[i >> 1] & 0x0Fu : in[i >> 1] >> 4)
                                                          : (in[i >> 3] >> (7 - (i & 7))) & 1u;
                out[i] = table_[index];
            }
        }
        return;
    }
    if (depth_ == 4) {
        // The table already has the output's byte order, so this call serves the RGB, BGR and
        // YCrCb tables alike.
        ExpandPal4ToRGB(source, destination, width_, inBytesPerLine_, outBytesPerLine_, table_, lines);
        return;
    }
    for (std::uint32_t line = 0; line < lines; ++line) {
        const std::uint8_t* in = source + std::size_t{line} * inBytesPerLine_;
        std::uint8_t* out = destination + std::size_t{line} * outBytesPerLine_;
        if (depth_ == 8) {
            for (std::uint32_t i = 0; i < width_; ++i)
                out = put(out, table_ + 3 * in[i]);
        } else {
            for (std::uint32_t i = 0; i < width_; ++i)
                out = put(out, table_ + 3 * ((in[i >> 3] >> (7 - (i & 7))) & 1));
        }
    }
}

Error PalExpand::readLines(void* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    if (count == 0)
        return 0;
    if (!lineBuffer_ || !buffer)
        return lineBuffer_ ? VEXA_ERROR(kErrBadValue) : 0;   // no buffer: an image without lines
    if (count > linesPerBuffer_)
        VEXA_DIAGNOSE();   // more than the line buffer holds: read in turns
    auto* out = static_cast<std::uint8_t*>(buffer);
    // With a buffer of 40 lines, a read of 100 goes in turns of 40, 40 and 20. If a turn fails,
    // delivered still counts the lines expanded before it.
    while (delivered < count) {
        std::uint32_t got = 0;
        Error chain = 0;
        if (VEXA_PASS(chain, upstream_->readLines(lineBuffer_, std::min(linesPerBuffer_, count - delivered), got)))
            return chain;
        if (got == 0)
            break;
        expand(lineBuffer_, out + std::size_t{delivered} * outBytesPerLine_, got);
        delivered += got;
    }
    return 0;
}

} // namespace vexa
