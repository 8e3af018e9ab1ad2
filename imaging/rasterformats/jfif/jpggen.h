// imaging/rasterformats/jfif/jpggen.h — the JFIF writer: the first image of a
// document as a JFIF file. Baseline JPEG data are copied as they are; any
// other image is coded again as baseline JPEG (8-bit grey or YCbCr) and
// given a JFIF header with its resolution. The file is made whole when the
// writer is made, and then only read out.
#pragma once

#include "imaging/api/bytesrc.h"

#include <memory>

namespace vexa {

class MOPipe;

class DsJpgGen : public ByteSrc {
public:
    // Takes the pipe; what went wrong is the pending error.
    explicit DsJpgGen(MOPipe* document);
    ~DsJpgGen() override;

    // A read of 0 bytes is 2; a document without an image has no file, and
    // reading or seeking it is 14.
    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override;
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    // Reads the same file from the same position on.
    ByteSrc* clone() override;
    std::uint32_t isComplete() override { return 1; }
    Error setComplete() override { return 0; }

private:
    struct File;
    DsJpgGen(std::unique_ptr<MOPipe> document, std::shared_ptr<const File> file, ByteSrc* output);
    Error build();

    std::unique_ptr<MOPipe> document_;
    std::shared_ptr<const File> file_;
    std::unique_ptr<ByteSrc> output_;   // this writer's reading of the file
};

} // namespace vexa
