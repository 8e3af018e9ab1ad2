// imaging/api/filesrc.cpp — file and store sources.

#include "imaging/api/filesrc.h"

#include <algorithm>
#include <new>

#undef VEXA_UNIT
#define VEXA_UNIT "filesrc"

namespace vexa {

namespace {

constexpr const char* kStoreUnit = "vmsrc";
constexpr std::int32_t kFillStep = 65524;
constexpr std::uint16_t kTableCapacity = 64;
constexpr std::uint16_t kTableShift = 4;

} // namespace

struct FileBody {
    Error error = 0;
    std::uint32_t references = 1;
    File* file = nullptr;
    bool ownsFile = true;
    bool open = false;
    BedSem lock;
    std::uint8_t* buffer = nullptr;
    std::int32_t size = 0;
    std::int32_t buffered = 0;

    FileBody(File* f, std::uint32_t openFlag) : file(f), open(openFlag != 0) { create(); }

    ~FileBody()
    {
        if (open && file)
            file->close();
        if (ownsFile)
            delete file;
        void* block = buffer;
        vexamem_Free(&block, __LINE__, VEXA_UNIT);
    }

    Error openForReading()
    {
        std::uint16_t result = 0;
        if (Error e = file->open(result, 0, kOpenExisting, kAccessReadShareRead))
            return e;
        open = true;
        return 0;
    }

    void create()
    {
        if ((error = lock.pendingError()))
            return;
        if (!file) {
            error = makeError(kErrBadArgument, VEXA_UNIT, __LINE__);
            return;
        }
        if (!open && (error = openForReading()))
            return;
        std::int32_t end = 0;
        if ((error = file->seek(0, kSeekEnd, end)))
            return;
        if (end <= 0) {
            // Some files tell their size only once opened afresh.
            file->close();
            open = false;
            if ((error = openForReading()) || (error = file->seek(0, kSeekStart, end)) ||
                (error = file->seek(0, kSeekEnd, end)))
                return;
        }
        size = end;
        std::int32_t start = 0;
        if ((error = file->seek(0, kSeekStart, start)))
            return;
        if (start != 0)
            makeError(kErrBadValue, VEXA_UNIT, __LINE__);
        if (size > 0) {
            void* block = nullptr;
            if ((error = vexamem_Allocate(static_cast<std::uint32_t>(size), &block, __LINE__, VEXA_UNIT)))
                return;
            buffer = static_cast<std::uint8_t*>(block);
        }
    }

    // Reads up to want more bytes of the file into the buffer.
    Error fill(std::int64_t want)
    {
        if (Error e = lock.request(BedSem::kNoLimit))
            return VEXA_SITE(e);
        Error result = 0;
        if (buffered < size && open) {
            const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(want, size - buffered));
            std::int32_t got = 0;
            result = file->read(buffer + buffered, n, got);
            if (!result) {
                buffered += got;
                if (got == 0 && buffered < size)
                    size = buffered;   // the file shrank while it was read: what is there is all
                if (buffered >= size) {
                    result = file->close();
                    open = false;
                }
            }
        }
        lock.release();
        return result ? VEXA_SITE(result) : 0;
    }
};

FileSrc::FileSrc(File* file, std::uint32_t openFlag) : Source(kSimKindFileSource)
{
    body_ = new (std::nothrow) FileBody(file, openFlag);
    if (!body_) {
        delete file;
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    if (body_->error)
        pending_ = VEXA_SITE(body_->error);
}

FileSrc::FileSrc(FileBody* shared, std::int32_t position) : Source(kSimKindFileSource), body_(shared), position_(position)
{
    ++body_->references;
}

FileSrc::~FileSrc()
{
    if (body_ && --body_->references == 0)
        delete body_;
}

std::int32_t FileSrc::buffered() const { return body_ ? body_->buffered : 0; }
bool FileSrc::fileOpen() const { return body_ && body_->open; }

Error FileSrc::checkState()
{
    if (!body_ || !body_->file || (!body_->open && body_->buffered != body_->size))
        VEXA_ERROR(kErrBadValue);
    return pending_;
}

Error FileSrc::read(void* buffer, std::int32_t count, std::int32_t& delivered)
{
    delivered = 0;
    if (Error e = checkState())
        return e;
    if (!buffer || count < 0)
        return VEXA_ERROR(kErrBadArgument);
    if (std::int64_t{position_} + count > body_->buffered) {
        if (Error e = body_->fill(std::max<std::int64_t>(std::int64_t{position_} + count - body_->buffered, kFillStep)))
            return VEXA_SITE(e);
    }
    const std::int32_t n = std::max(0, std::min(count, body_->buffered - position_));
    if (n > 0)
        vexamem_Copy(buffer, body_->buffer + position_, static_cast<std::uint32_t>(n));
    position_ += n;
    delivered = n;
    return 0;
}

Error FileSrc::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    if (Error e = checkState())
        return e;
    Error refused = 0;
    if ((origin == kSeekStart && offset < 0) || (origin == kSeekEnd && offset > 0))
        refused = VEXA_ERROR(kErrBadArgument);   // reported, but the seek goes on
    std::int64_t target = offset;
    if (origin == kSeekCurrent)
        target = std::int64_t{position_} + offset;
    else if (origin == kSeekEnd)
        target = std::int64_t{body_->size} + offset;
    target = std::clamp<std::int64_t>(target, 0, body_->size);
    if (body_->buffered < target) {
        if (Error e = body_->fill(target - body_->buffered + kFillStep))
            return VEXA_SITE(e);
    }
    position_ = static_cast<std::int32_t>(std::min<std::int64_t>(target, body_->buffered));
    position = position_;
    return refused;
}

ByteSrc* FileSrc::clone()
{
    auto* copy = new FileSrc(body_, position_);
    if (!copy)
        VEXA_ERROR(kErrNoMemory);
    return copy;
}

// Store sources.

struct StoreBody {
    std::int32_t total = 0;
    std::uint16_t references = 1;
    std::uint32_t complete = 0;
    Array blocks{kTableCapacity, kTableShift};

    ~StoreBody()
    {
        for (std::uint32_t i = 0; i < blocks.count(); ++i) {
            void* block = reinterpret_cast<void*>(blocks[i]);
            vexamem_Free(&block, __LINE__, kStoreUnit);
        }
    }
    std::uint8_t* block(std::uint32_t i) { return reinterpret_cast<std::uint8_t*>(blocks[i]); }

    Error addBlock()
    {
        if (blocks.count() == blocks.capacity()) {
            if (blocks.capacity() > Array::kMaxSlots - kTableCapacity)
                return makeError(kErrBadArgument, kStoreUnit, __LINE__);   // the table is full
            if (Error e = blocks.setCapacity(static_cast<std::uint16_t>(blocks.capacity() + kTableCapacity)))
                return e;
        }
        void* block = nullptr;
        if (Error e = vexamem_Allocate(VMSrc::kBlockSize, &block, __LINE__, kStoreUnit))
            return e;
        if (Error e = blocks.insert(blocks.count(), reinterpret_cast<ArraySlot>(block))) {
            vexamem_Free(&block, __LINE__, kStoreUnit);
            return e;
        }
        return 0;
    }
};

VMSrc::VMSrc()
{
    body_ = new (std::nothrow) StoreBody;
    if (!body_) {
        pending_ = makeError(kErrNoMemory, kStoreUnit, __LINE__);
        return;
    }
    if (Error e = body_->blocks.pendingError())
        pending_ = e;
    else if (Error e2 = body_->addBlock())
        pending_ = e2;
}

VMSrc::VMSrc(StoreBody* shared, std::int32_t position) : body_(shared), position_(position) { ++body_->references; }

VMSrc::~VMSrc()
{
    if (body_ && --body_->references == 0)
        delete body_;
}

Error VMSrc::write(const void* data, std::int32_t length)
{
    if (pending_)
        return pending_;
    if (!data || length < 0 || std::int64_t{body_->total} + length > INT32_MAX)
        return makeError(kErrBadArgument, kStoreUnit, __LINE__);
    const auto* in = static_cast<const std::uint8_t*>(data);
    while (length > 0) {
        const std::int64_t n = body_->blocks.count();
        if (body_->total == n * kBlockSize) {
            if (Error e = body_->addBlock())
                return e;
        }
        const std::uint32_t last = body_->blocks.count() - 1u;
        const std::int32_t offset = body_->total - static_cast<std::int32_t>(last) * kBlockSize;
        const std::int32_t chunk = std::min(length, kBlockSize - offset);
        vexamem_Copy(body_->block(last) + offset, in, static_cast<std::uint32_t>(chunk));
        in += chunk;
        length -= chunk;
        body_->total += chunk;
    }
    return 0;
}

Error VMSrc::read(void* buffer, std::int32_t count, std::int32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    if (!buffer || count < 0)
        return makeError(kErrBadArgument, kStoreUnit, __LINE__);
    if (count > 0xFFFF)
        makeError(kErrBadValue, kStoreUnit, __LINE__);   // reported only; the read goes on
    std::int32_t left = std::max(0, std::min(count, body_->total - position_));
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (left > 0) {
        const std::int32_t offset = position_ % kBlockSize;
        const std::int32_t chunk = std::min(left, kBlockSize - offset);
        vexamem_Copy(out, body_->block(static_cast<std::uint32_t>(position_ / kBlockSize)) + offset,
                     static_cast<std::uint32_t>(chunk));
        out += chunk;
        position_ += chunk;
        delivered += chunk;
        left -= chunk;
    }
    return 0;
}

Error VMSrc::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    if (pending_)
        return pending_;
    const std::int32_t total = body_->total;
    switch (origin) {
    case kSeekStart: position_ = std::clamp(offset, 0, total); break;
    case kSeekCurrent:
        position_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{position_} + offset, 0, total));
        break;
    case kSeekEnd: position_ = offset > 0 ? total : std::max(0, total + offset); break;
    default: makeError(kErrBadValue, kStoreUnit, __LINE__); break;
    }
    position = position_;
    return 0;
}

ByteSrc* VMSrc::clone()
{
    if (!body_)
        return nullptr;
    auto* copy = new (std::nothrow) VMSrc(body_, position_);
    if (!copy)
        makeError(kErrNoMemory, kStoreUnit, __LINE__);
    return copy;
}

std::uint32_t VMSrc::isComplete() { return body_ ? body_->complete : 1; }

Error VMSrc::setComplete()
{
    if (body_)
        body_->complete = 1;
    return 0;
}

} // namespace vexa
