// imaging/rasterformats/tiff/tifgen.h — the TIFF writer: every image of a
// document as one image file directory of a little-endian TIFF 6 file, in
// document order, each with its data in one strip. In its own encoding
// where TIFF holds it, else coded again; in the two fax modes as bilevel G3
// pages of the fax resolutions, fitted to the page.
#pragma once

#include "imaging/api/bytesrc.h"

#include <memory>
#include <vector>

namespace vexa {

class MOPipe;
struct FaxOptions;

class DsTifGen : public ByteSrc {
public:
    // The modes the built-in module sets.
    enum Mode : std::uint32_t { kFaxStandard = 0, kFaxFine = 1, kAsStored = 2 };

    // Takes the pipe and the option block (either may be null).
    DsTifGen(MOPipe* document, FaxOptions* fax, std::uint32_t mode);
    ~DsTifGen() override;

    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override;
    // Only to the start, which writes the file again from its first image.
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    ByteSrc* clone() override;
    std::uint32_t isComplete() override { return 1; }
    Error setComplete() override { return 0; }

private:
    struct Document;
    DsTifGen(std::shared_ptr<Document> document, std::uint32_t mode);
    Error prepare();

    std::shared_ptr<Document> document_;
    std::uint32_t mode_;
    std::uint32_t next_ = 0;          // the image prepared next
    std::uint32_t blockStart_ = 0;    // where the current image's block starts
    std::vector<std::uint8_t> out_;   // the current image's block and data
    std::size_t sent_ = 0;
    bool finished_ = false;
};

} // namespace vexa
