// imaging/rasterformats/tiff/tifsrc.cpp — the strips of a TIFF image as one
// coded stream.

#include "imaging/rasterformats/tiff/tifsrc.h"

#include "imaging/rasterformats/rasterio.h"

#include <algorithm>

#undef VEXA_UNIT
#define VEXA_UNIT "dstifsrc"

namespace vexa {

using namespace raster;

namespace {
constexpr std::uint32_t kChunk = 16384;
constexpr std::uint32_t kReadAhead = 4096;
} // namespace

DsTifSrc::DsTifSrc(ByteSrc* source, std::vector<TifStrip> strips, const EncDesc& encoding,
                   std::uint16_t colourBytes, std::uint16_t extraBytes)
    : CodedSrc(encoding), source_(source), colourBytes_(colourBytes), extraBytes_(colourBytes ? extraBytes : 0)
{
    if (!source_) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    for (const TifStrip& s : strips)
        total_ += s.count;
    strips_ = std::make_shared<const std::vector<TifStrip>>(std::move(strips));
    if (strips_->empty())
        VEXA_DIAGNOSE();
    else if (!pending_)
        VEXA_PASS(pending_, rawSeek(0));
}

DsTifSrc::DsTifSrc(const DsTifSrc& other, ByteSrc* source)
    : CodedSrc(&other), source_(source), strips_(other.strips_), colourBytes_(other.colourBytes_),
      extraBytes_(other.extraBytes_), raw_(other.raw_), strip_(other.strip_), inStrip_(other.inStrip_),
      total_(other.total_)
{
    if (!source_ && !pending_)
        pending_ = VEXA_ERROR(kErrNoMemory);
}

DsTifSrc::~DsTifSrc() { delete source_; }

ByteSrc* DsTifSrc::clone()
{
    ByteSrc* copy = source_ ? source_->clone() : nullptr;
    auto* made = new DsTifSrc(*this, copy);
    if (!made)
        delete copy;
    return made;
}

// Reads on from the current strip into the next ones. A strip whose data
// have not arrived yet ends the read where it stands; the next read starts
// there again, so that no byte is given twice.
Error DsTifSrc::rawRead(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& delivered)
{
    delivered = 0;
    const std::vector<TifStrip>& strips = *strips_;
    Error chain = 0;
    while (delivered < count && strip_ < strips.size()) {
        const TifStrip& s = strips[strip_];
        if (inStrip_ >= s.count) {
            if (strip_ + 1 >= strips.size())
                break;
            std::int32_t at = 0;
            sourceAt_ = -1;
            if (VEXA_PASS(chain, source_->seek(std::int32_t(strips[strip_ + 1].offset), kSeekStart, at)))
                return chain;
            sourceAt_ = at;
            if (std::uint32_t(at) != strips[strip_ + 1].offset)
                break;
            ++strip_;
            inStrip_ = 0;
            continue;
        }
        const std::int64_t file = std::int64_t(s.offset) + inStrip_;
        const std::uint32_t take = std::min(count - delivered, s.count - inStrip_);
        std::uint32_t got = 0;
        if (file >= aheadAt_ && file < aheadAt_ + std::int64_t(ahead_.size())) {
            // Small reads (a decoder's control bytes) come from the bytes read ahead.
            got = std::min<std::uint32_t>(take, std::uint32_t(aheadAt_ + std::int64_t(ahead_.size()) - file));
            std::copy_n(ahead_.data() + (file - aheadAt_), got, buffer + delivered);
        } else {
            if (sourceAt_ != file) {
                std::int32_t at = 0;
                sourceAt_ = -1;
                if (VEXA_PASS(chain, source_->seek(std::int32_t(file), kSeekStart, at)))
                    return chain;
                if (at != file)
                    return VEXA_ERROR(kErrShort);
                sourceAt_ = file;
            }
            std::int32_t read = 0;
            if (take >= kReadAhead) {
                if (VEXA_PASS(chain, source_->read(buffer + delivered, std::int32_t(take), read))) {
                    sourceAt_ = -1;
                    return chain;
                }
                got = std::uint32_t(read);
            } else {
                ahead_.resize(std::min(kReadAhead, s.count - inStrip_));
                if (VEXA_PASS(chain, source_->read(ahead_.data(), std::int32_t(ahead_.size()), read))) {
                    sourceAt_ = -1;
                    ahead_.clear();
                    return chain;
                }
                ahead_.resize(std::size_t(read));
                aheadAt_ = file;
                got = std::min(take, std::uint32_t(read));
                std::copy_n(ahead_.data(), got, buffer + delivered);
            }
            sourceAt_ += read;
        }
        delivered += got;
        inStrip_ += got;
        raw_ += got;
        if (got == 0)
            return VEXA_ERROR(kErrShort);   // the strip's data end inside it
    }
    return chain;
}

bool DsTifSrc::view(std::int32_t count, const std::uint8_t*& data, std::int32_t& delivered)
{
    data = nullptr;
    delivered = 0;
    const std::vector<TifStrip>& strips = *strips_;
    if (!source_ || isError(pending_) || extraBytes_ != 0 || count <= 0 || strip_ >= strips.size())
        return false;
    const TifStrip& s = strips[strip_];
    if (inStrip_ >= s.count)
        return false;
    const std::int64_t file = std::int64_t(s.offset) + inStrip_;
    const std::uint32_t take = std::min(std::uint32_t(count), s.count - inStrip_);
    std::int32_t got = 0;
    if (file >= aheadAt_ && file < aheadAt_ + std::int64_t(ahead_.size())) {
        data = ahead_.data() + (file - aheadAt_);
        got = std::int32_t(std::min<std::int64_t>(take, aheadAt_ + std::int64_t(ahead_.size()) - file));
    } else {
        if (sourceAt_ != file) {
            std::int32_t at = 0;
            sourceAt_ = -1;   // a failed seek is reported by the read that follows
            if (isError(source_->seek(std::int32_t(file), kSeekStart, at)) || at != file)
                return false;
            sourceAt_ = file;
        }
        if (!source_->view(std::int32_t(take), data, got))
            return false;
        sourceAt_ += got;
    }
    if (got <= 0)
        return false;
    inStrip_ += std::uint32_t(got);
    raw_ += got;
    delivered = got;
    return true;
}

Error DsTifSrc::read(void* buffer, std::int32_t count, std::int32_t& delivered)
{
    delivered = 0;
    if (!source_ || isError(pending_))
        return pending_ ? pending_ : VEXA_ERROR(kErrNoMemory);
    if (count <= 0)
        return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    Error chain = 0;
    if (extraBytes_ == 0) {
        std::uint32_t got = 0;
        VEXA_PASS(chain, rawRead(out, std::uint32_t(count), got));
        delivered = std::int32_t(got);
        return chain;
    }
    const std::uint32_t c = colourBytes_, p = colourBytes_ + extraBytes_;
    std::uint8_t chunk[kChunk];
    auto wanted = std::uint32_t(count);
    std::uint32_t given = 0;
    while (given < wanted) {
        const auto inPixel = static_cast<std::uint32_t>(raw_ % p);
        std::uint32_t got = 0;
        if (inPixel >= c) {
            // The extra bytes of the pixel in progress are read past.
            if (VEXA_PASS(chain, rawRead(chunk, p - inPixel, got)) || got < p - inPixel)
                break;
            continue;
        }
        if (inPixel > 0 || wanted - given < c) {
            const std::uint32_t take = std::min(c - inPixel, wanted - given);
            if (VEXA_PASS(chain, rawRead(out + given, take, got)))
                break;
            given += got;
            if (got < take)
                break;
            continue;
        }
        const std::uint32_t pixels = std::min((wanted - given) / c, kChunk / p);
        if (VEXA_PASS(chain, rawRead(chunk, pixels * p, got)))
            break;
        const std::uint32_t whole = got / p;
        for (std::uint32_t i = 0; i < whole; ++i)
            std::copy_n(chunk + i * p, c, out + given + i * c);
        given += whole * c;
        const std::uint32_t rest = std::min(got % p, c);
        std::copy_n(chunk + whole * p, rest, out + given);
        given += rest;
        if (got < pixels * p)
            break;
    }
    delivered = std::int32_t(given);
    return chain;
}

std::int64_t DsTifSrc::rawToOutput(std::int64_t raw) const
{
    if (extraBytes_ == 0)
        return raw;
    const std::int64_t p = colourBytes_ + extraBytes_;
    return std::min<std::int64_t>(raw % p, colourBytes_) + colourBytes_ * (raw / p);
}

std::int64_t DsTifSrc::outputToRaw(std::int64_t output) const
{
    if (extraBytes_ == 0)
        return output;
    return output % colourBytes_ + (output / colourBytes_) * (colourBytes_ + extraBytes_);
}

// Moves to a raw position (clamped to the strips' end) when the file
// reaches it; otherwise the position stays.
Error DsTifSrc::rawSeek(std::int64_t position)
{
    const std::vector<TifStrip>& strips = *strips_;
    position = std::clamp<std::int64_t>(position, 0, total_);
    std::int64_t before = 0;
    std::uint32_t index = 0;
    while (index + 1 < strips.size() && before + strips[index].count <= position) {
        before += strips[index].count;
        ++index;
    }
    if (strips.empty())
        return 0;
    const auto within = static_cast<std::uint32_t>(position - before);
    const std::int64_t file = std::int64_t(strips[index].offset) + within;
    std::int32_t at = 0;
    Error chain = 0;
    sourceAt_ = -1;
    if (VEXA_PASS(chain, source_->seek(std::int32_t(std::min<std::int64_t>(file, 0x7FFFFFFF)), kSeekStart, at)))
        return chain;
    sourceAt_ = at;
    if (at != file)
        return VEXA_ERROR(kErrMalformed);
    raw_ = position;
    strip_ = index;
    inStrip_ = within;
    return chain;
}

Error DsTifSrc::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    const std::int64_t current = rawToOutput(raw_);
    position = static_cast<std::int32_t>(current);
    if (!source_ || isError(pending_))
        return pending_ ? pending_ : VEXA_ERROR(kErrNoMemory);
    std::int64_t target = 0;
    switch (origin) {
    case kSeekStart:
        if (offset < 0)
            return VEXA_ERROR(kErrBadArgument);
        target = outputToRaw(offset);
        break;
    case kSeekCurrent:
        target = outputToRaw(std::max<std::int64_t>(0, current + offset));
        break;
    case kSeekEnd:
        if (offset != 0)
            VEXA_DIAGNOSE();
        target = total_;
        break;
    default:
        return VEXA_ERROR(kErrBadArgument);
    }
    Error chain = 0;
    if (VEXA_PASS(chain, rawSeek(target)))
        return chain;
    position = static_cast<std::int32_t>(rawToOutput(raw_));
    return chain;
}

} // namespace vexa
