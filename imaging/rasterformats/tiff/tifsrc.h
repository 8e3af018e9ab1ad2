// imaging/rasterformats/tiff/tifsrc.h — the coded bytes of one TIFF image:
// its strips in table order as one stream, read on demand from the file,
// with the bytes of extra samples taken out of every pixel when it has them.
#pragma once

#include "imaging/codecs/codedsrc.h"
#include "imaging/rasterformats/tiff/tifdir.h"

#include <memory>
#include <vector>

namespace vexa {

class DsTifSrc : public CodedSrc {
public:
    // Takes the source (also when it fails) and carries a copy of the
    // encoding. colourBytes and extraBytes are both 0 for an image without
    // extra samples.
    DsTifSrc(ByteSrc* source, std::vector<TifStrip> strips, const EncDesc& encoding, std::uint16_t colourBytes,
             std::uint16_t extraBytes);
    ~DsTifSrc() override;

    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override;
    // Positions count the bytes delivered.
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    ByteSrc* clone() override;
    // The current strip's next bytes where the file's source or the bytes
    // read ahead hold them; none for an image with extra samples, or at a
    // strip's end (the read moves on to the next).
    bool view(std::int32_t count, const std::uint8_t*& data, std::int32_t& delivered) override;

    const std::vector<TifStrip>& strips() const { return *strips_; }

private:
    DsTifSrc(const DsTifSrc& other, ByteSrc* source);
    Error rawRead(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& delivered);
    Error rawSeek(std::int64_t position);
    std::int64_t rawToOutput(std::int64_t raw) const;
    std::int64_t outputToRaw(std::int64_t output) const;

    ByteSrc* source_;
    std::shared_ptr<const std::vector<TifStrip>> strips_;
    std::uint32_t colourBytes_;
    std::uint32_t extraBytes_;
    std::int64_t raw_ = 0;            // position in the strips joined
    std::uint32_t strip_ = 0;         // the strip holding it
    std::uint32_t inStrip_ = 0;       // bytes of that strip before it
    std::int64_t total_ = 0;          // the strips' bytes
    std::int64_t sourceAt_ = -1;      // where the source stands, when known: no seek is needed there
    std::vector<std::uint8_t> ahead_;   // bytes of the current strip read ahead, from file offset aheadAt_
    std::int64_t aheadAt_ = 0;
};

} // namespace vexa
