// imaging/rasterformats/bmp/bmpsrc.cpp — the coded window of a raster file.

#include "imaging/rasterformats/bmp/bmpsrc.h"

#include "imaging/model/metaobj.h"
#include "imaging/rasterformats/rasterio.h"

#include <algorithm>
#include <memory>

#undef VEXA_UNIT
#define VEXA_UNIT "dsbmpsrc"

namespace vexa {

DsBmpSrc::DsBmpSrc(ByteSrc* source, std::int32_t offset, std::int32_t size, const EncDesc& encoding)
    : CodedSrc(encoding), source_(source), offset_(offset), size_(std::max(size, 0))
{
    if (!source_) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    if (pending_)
        return;
    std::int32_t at = 0;
    if (Error e = source_->seek(offset_, kSeekStart, at))
        pending_ = VEXA_SITE(e);
}

DsBmpSrc::DsBmpSrc(const DsBmpSrc& other, ByteSrc* source)
    : CodedSrc(&other), source_(source), offset_(other.offset_), size_(other.size_), position_(other.position_)
{
    if (!source_ && !pending_)
        pending_ = VEXA_ERROR(kErrNoMemory);
}

DsBmpSrc::~DsBmpSrc() { delete source_; }

Error DsBmpSrc::read(void* buffer, std::int32_t count, std::int32_t& delivered)
{
    delivered = 0;
    if (!source_)
        return VEXA_ERROR(kErrNoMemory);
    const std::int32_t n = std::clamp(count, 0, size_ - position_);
    if (n == 0)
        return 0;
    std::int32_t got = 0;
    Error chain = 0;
    if (VEXA_PASS(chain, source_->read(buffer, n, got)))
        return chain;
    delivered = got;
    position_ += got;
    return chain;
}

Error DsBmpSrc::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    position = position_;
    if (!source_)
        return VEXA_ERROR(kErrNoMemory);
    std::int64_t target = 0;
    switch (origin) {
    case kSeekStart:
        if (offset < 0)
            return VEXA_ERROR(kErrBadArgument);
        target = offset;
        break;
    case kSeekCurrent:
        target = std::int64_t(position_) + offset;
        break;
    case kSeekEnd:
        if (offset > 0)
            return VEXA_ERROR(kErrBadArgument);
        target = std::int64_t(size_) + offset;
        break;
    default:
        return VEXA_ERROR(kErrBadArgument);
    }
    const auto wanted = static_cast<std::int32_t>(std::clamp<std::int64_t>(target, 0, size_));
    if (wanted != position_) {
        std::int32_t at = 0;
        Error chain = 0;
        if (VEXA_PASS(chain, source_->seek(offset_ + wanted, kSeekStart, at)))
            return chain;
        position_ = std::clamp(at - offset_, 0, size_);
    }
    position = position_;
    return 0;
}

ByteSrc* DsBmpSrc::clone()
{
    ByteSrc* copy = source_ ? source_->clone() : nullptr;
    auto* made = new DsBmpSrc(*this, copy);
    if (!made) {
        delete copy;
        return nullptr;
    }
    if (!made->pending_ && made->source_) {
        // The clone's source stands where this one's did; the window's
        // position is the clone's from here on.
        std::int32_t at = 0;
        if (Error e = made->source_->seek(offset_ + position_, kSeekStart, at))
            made->pending_ = VEXA_SITE(e);
    }
    return made;
}

Error makeWindowImage(ByteSrc& source, EncDesc* encoding, std::int32_t offset, std::int32_t size, std::int32_t width,
                      std::int32_t height, const Resolution& x, const Resolution& y, Metaobj*& image)
{
    image = nullptr;
    std::unique_ptr<EncDesc> first(encoding);
    if (!first)
        return VEXA_ERROR(kErrNoMemory);
    if (Error e = first->pendingError())
        return VEXA_SITE(e);
    Error chain = 0;
    EncDesc* copy = nullptr;
    if (VEXA_PASS(chain, first->clone(copy)))
        return chain;
    std::unique_ptr<EncDesc> second(copy);
    ByteSrc* data = nullptr;
    if (VEXA_PASS(chain, raster::cloneOf(source, data, VEXA_UNIT, __LINE__)))
        return chain;
    auto* window = new DsBmpSrc(data, offset, size, *first);
    if (!window)
        return VEXA_ERROR(kErrNoMemory);
    if (Error e = window->pendingError()) {
        delete window;
        return VEXA_SITE(e);
    }
    image = new ImageMetaobj(NLStr("", 850), width, height, x, y, width, height, x, y, window, second.release());
    if (!image)
        return VEXA_ERROR(kErrNoMemory);
    VEXA_PASS(chain, image->queryError());
    return chain;
}

} // namespace vexa
