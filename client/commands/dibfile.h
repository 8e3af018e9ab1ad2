// client/commands/dibfile.h — the bitmap files the library hands the client:
// a document's page thumbnails (".Dib" files expanded from the ".Dix" sets)
// and the support files shown as list icons. Both are made elsewhere, so
// every length a file states is checked against what it holds. Internal to
// QanClCmd; its own source, so that the fuzzer builds the reader alone.
#pragma once

#include "platform/imagelist.h"
#include "platform/types.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace clcmd {

// A device-independent bitmap read from a ".Dib" (BMP) file: the 40-byte
// information header with up to 256 colours, and the pixel bits. Every
// length of the file is checked against what the file holds.
class VyxDib {
public:
    static constexpr std::size_t kInfoBlockSize = 1064;   // 40-byte header and 256 colours
    // False (and the holder emptied) for a file that is no bitmap this reads.
    bool read(const std::string& path);
    // The same for the bytes of a file.
    bool read(const BYTE* data, std::size_t size);
    void release();
    bool empty() const noexcept { return bits_.empty(); }
    int width() const noexcept;    // low 16 bits, as the caller is given them
    int height() const noexcept;
    const std::array<BYTE, kInfoBlockSize>& info() const noexcept { return info_; }
    // The picture as RGB pixels; empty when the bits do not hold it.
    plat::Image image() const;

private:
    std::array<BYTE, kInfoBlockSize> info_{};
    std::vector<BYTE> bits_;
};

// The size a bitmap is drawn at within the largest width and height, its
// aspect kept.
struct DibDrawSize {
    int width;
    int height;
};
DibDrawSize dibDrawSize(int bitmapWidth, int bitmapHeight, int largestWidth, int largestHeight) noexcept;

} // namespace clcmd
