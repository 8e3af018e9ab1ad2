// imaging/rasterformats/bmp/bmpgen.h — the bitmap writer: the first image of
// a document, turned by the area before it, as a bitmap file with the
// 36-byte info header, in a compression the format holds. The whole file is
// made when the writer is made, and then only read out.
#pragma once

#include "imaging/api/bytesrc.h"

#include <memory>

namespace vexa {

class MOPipe;

class DsBmpGen : public ByteSrc {
public:
    // Takes the pipe; what went wrong is the pending error. A document
    // without an image gives a file of no bytes.
    explicit DsBmpGen(MOPipe* document);
    ~DsBmpGen() override;

    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override;
    // From the start (not before it), the current position or the end;
    // positions are kept within the file.
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    ByteSrc* clone() override;
    std::uint32_t isComplete() override { return 1; }
    Error setComplete() override { return 0; }

private:
    struct File;
    DsBmpGen(std::unique_ptr<MOPipe> document, std::shared_ptr<const File> file, std::int64_t position);
    Error build();

    std::unique_ptr<MOPipe> document_;
    std::shared_ptr<const File> file_;
    std::int64_t position_ = 0;
};

} // namespace vexa
