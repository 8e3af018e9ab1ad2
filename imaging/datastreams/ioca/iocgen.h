// imaging/datastreams/ioca/iocgen.h — the IOCA writer: the first image of a
// document as one image segment of function set 11, its data cut into image
// data parameters. The image is written in its own coded bytes where the set
// carries them, else coded again (bilevel as G4, grey and colour as JPEG,
// 16 greys uncompressed), turned by the object area before it and, when
// bilevel, widened to whole bytes.
#pragma once

#include "imaging/api/bytesrc.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vexa {

class CodedSrc;
class EncDesc;
class ImageMetaobj;
class MOPipe;

class DsIocGen : public ByteSrc {
public:
    // The most image data one data parameter carries.
    static constexpr std::int32_t kDataLimit = 8185;

    // Takes the pipe (null: an error pending). A document without an image
    // gives no bytes.
    explicit DsIocGen(MOPipe* document);
    ~DsIocGen() override;

    // Reads until count bytes came or the segment is complete; a warning
    // met on the way (a compression the set does not carry) stays the
    // status of every read.
    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override;
    // Only to the start, which gives the same segment again.
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    // A writer over a clone of the pipe, from its start.
    ByteSrc* clone() override;
    std::uint32_t isComplete() override { return 1; }
    Error setComplete() override { return 0; }

private:
    Error begin();
    Error decide();
    Error step();
    Error stepData();
    void put(std::initializer_list<std::uint8_t> bytes);
    void put16(std::uint32_t value);

    std::unique_ptr<MOPipe> document_;
    std::unique_ptr<ImageMetaobj> image_;
    std::unique_ptr<ByteSrc> made_;      // the data coded again, when they are
    ByteSrc* data_ = nullptr;            // the image's coded bytes or made_
    std::unique_ptr<EncDesc> written_;   // what the segment describes
    std::vector<std::uint8_t> segment_;  // the bytes not yet read
    std::size_t sent_ = 0;
    bool started_ = false;
    bool empty_ = false;                 // the document has no image
    std::uint32_t state_ = 0;
    std::int16_t rotation_ = 0;
    std::uint8_t compressionId_ = 0x03;
    std::int32_t width_ = 0, height_ = 0;   // as the segment describes them
    std::uint32_t xUnits_ = 0, yUnits_ = 0;
    std::uint64_t bandSize_ = 0, bandWritten_ = 0;
    Error warnings_ = 0;
};

} // namespace vexa
