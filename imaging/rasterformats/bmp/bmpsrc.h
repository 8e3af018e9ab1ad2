// imaging/rasterformats/bmp/bmpsrc.h — a window of a raster file's bytes
// that carries their encoding: the bitmap, GIF and PCX readers hand one to
// each image, and the decoders read the window as the whole coded image.
#pragma once

#include "imaging/codecs/codedsrc.h"

namespace vexa {

class DsBmpSrc : public CodedSrc {
public:
    // Takes the source (also when it fails) and carries a copy of the
    // encoding; the window is [offset, offset + size) of the source.
    DsBmpSrc(ByteSrc* source, std::int32_t offset, std::int32_t size, const EncDesc& encoding);
    ~DsBmpSrc() override;

    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override;
    // Positions are the window's; from the start a negative offset and from
    // the end a positive one are bad arguments; others clamp to the window.
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    ByteSrc* clone() override;

    std::int32_t windowOffset() const { return offset_; }
    std::int32_t windowSize() const { return size_; }

private:
    DsBmpSrc(const DsBmpSrc& other, ByteSrc* source);

    ByteSrc* source_;
    std::int32_t offset_;
    std::int32_t size_;
    std::int32_t position_ = 0;
};

class Metaobj;
class Resolution;

// The image of a window: the encoding (taken, also when it fails) is checked
// and carried by a window over a clone of the source, and a copy of it by
// the image; the name is empty and the image's size and resolutions are
// also its presentation's.
Error makeWindowImage(ByteSrc& source, EncDesc* encoding, std::int32_t offset, std::int32_t size, std::int32_t width,
                      std::int32_t height, const Resolution& x, const Resolution& y, Metaobj*& image);

} // namespace vexa
