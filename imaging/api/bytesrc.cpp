// imaging/api/bytesrc.cpp — the source base, buffer sources and windows.

#include "imaging/api/bytesrc.h"

#include <algorithm>
#include <new>
#include <vector>

#undef VEXA_UNIT
// Serves bytes held in memory as positioned sources. The segments sit in a reference-counted body
// that a buffer source shares with its clones, so data appended or completion set through one is
// seen by all of them, while each keeps its own position. The notifying variant shares a second
// counted record, its listeners, in the same way and calls them after the body has changed. A
// window restricts another source to a range and keeps that source's position in step with its
// own.
#define VEXA_UNIT "buffsrc"

namespace vexa {

namespace {

constexpr std::uint16_t kSegmentCapacity = 4;
constexpr std::uint16_t kSegmentShift = 4;

// Frees data that a source was given to own but could not store; borrowed or null data is left
// alone.
void freeOwned(const void* data, bool owns)
{
    if (owns && data) {
        void* block = const_cast<void*>(data);
        vexamem_Free(&block, __LINE__, VEXA_UNIT);
    }
}

std::int32_t clamp(std::int64_t v, std::int32_t high) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, high)); }

// The pointer must have been an Export pointer when it became void, because the static cast
// restores exactly that type; the dynamic cast then yields null for an object that cannot listen.
ExportNfy* asListener(void* data) { return dynamic_cast<ExportNfy*>(static_cast<Export*>(data)); }

} // namespace

// The data shared by a source and its clones. Segment i covers the positions from starts[i] up to
// starts[i] plus its length, and total is the end of the last one, so segments and starts must
// grow together.
struct BufferBody {
    std::uint16_t references = 1;
    std::int32_t total = 0;
    OwnArray segments{kSegmentCapacity, kSegmentShift, true, disposeBufferRecord};
    std::uint32_t complete = 0;
    // Where each segment starts, ascending: a source fed a few bytes at a
    // time has thousands of segments, and its readers find theirs by a
    // binary search rather than a walk from the first on every read.
    std::vector<std::int32_t> starts;

    const BufferRecord& segment(std::uint32_t i) { return *reinterpret_cast<const BufferRecord*>(segments[i]); }

    // The segment holding a position below the total (the last of any empty
    // ones starting there).
    std::uint32_t segmentAt(std::int32_t position) const
    {
        // With starts of 0, 10, 10 and 25, position 10 finds the entry 25 at index 3 and gives 2,
        // stepping over the empty segment 1. There must be at least one segment, or the
        // subtraction wraps.
        const auto after = std::upper_bound(starts.begin(), starts.end(), position);
        return static_cast<std::uint32_t>(after - starts.begin()) - 1;
    }

    // Appends one segment. Whatever can fail comes before starts and total change, so a failure
    // leaves both as they were. The data is never freed here on failure; that is left to the
    // caller.
    Error add(const void* data, std::int32_t length, bool owns)
    {
        if (Error e = segments.pendingError())
            return VEXA_SITE(e);
        // The sum is taken in 64 bits because two valid 32-bit lengths can overflow: 2,147,483,000
        // plus 1,000 is refused.
        if (std::int64_t{total} + length > INT32_MAX)
            return VEXA_ERROR(kErrBadArgument);   // past what a position can name
        if (segments.count() == segments.capacity()) {
            // Checked before growing so that the new capacity neither passes the array's limit nor
            // wraps in the 16-bit cast.
            if (segments.capacity() > Array::kMaxSlots - kSegmentCapacity)
                return VEXA_ERROR(kErrBadArgument);
            if (Error e = segments.setCapacity(static_cast<std::uint16_t>(segments.capacity() + kSegmentCapacity)))
                return VEXA_SITE(e);
        }
        try {
            // Room is made here, where running out of memory can still be reported, so that the
            // push_back at the end cannot throw. Doubling (8, 16, 32) keeps many small appends
            // from copying the whole list each time.
            if (starts.size() == starts.capacity())
                starts.reserve(std::max<std::size_t>(8, 2 * starts.capacity()));
        } catch (const std::bad_alloc&) {
            return VEXA_ERROR(kErrNoMemory);
        }
        void* record = nullptr;
        if (Error e = vexamem_Allocate(sizeof(BufferRecord), &record, __LINE__, VEXA_UNIT))
            return e;
        *static_cast<BufferRecord*>(record) =
            BufferRecord{static_cast<std::uint8_t*>(const_cast<void*>(data)), static_cast<std::uint32_t>(length), owns};
        if (Error e = segments.insert(segments.count(), reinterpret_cast<ArraySlot>(record))) {
            // Ownership is taken back before the record is disposed of, otherwise the data would
            // be freed here and again by the caller.
            static_cast<BufferRecord*>(record)->ownsData = 0;   // the caller frees the data
            disposeBufferRecord(reinterpret_cast<ArraySlot>(record));
            return VEXA_SITE(e);
        }
        starts.push_back(total);   // room reserved above
        total += length;
        return 0;
    }
};

// The listeners of a notifying source and its clones, counted by references. Each listener has a
// flag saying whether the record deletes it and a handle for checking that it still exists.
struct ListenerRecord {
    ExportNfy* appended = nullptr;
    bool ownsAppended = false;
    ExportNfy* completed = nullptr;
    bool ownsCompleted = false;
    std::uint16_t references = 1;
    // A listener the record does not own (a document) may be destroyed while
    // the client still feeds its source: it is told only while its handle
    // still names it.
    SimHandle appendedHandle = 0;
    SimHandle completedHandle = 0;

    static ExportNfy* live(ExportNfy* listener, SimHandle handle)
    {
        // The handle is looked up and compared with the stored pointer, which is not dereferenced,
        // so a destroyed listener is simply skipped.
        return listener && Export::fromHandle(handle) == listener ? listener : nullptr;
    }

    ~ListenerRecord()
    {
        if (ownsAppended)
            delete appended;
        if (ownsCompleted)
            delete completed;
    }
    void replace(ExportNfy*& listener, bool& owns, ExportNfy* with, bool flag)
    {
        // Registering the same listener again must not delete it, since it is about to be stored
        // once more.
        if (owns && listener != with)
            delete listener;
        listener = with;
        owns = flag;
    }
};

// Source.

Error Source::notify(std::uint32_t, void* data, bool flag)
{
    if (!data)
        return makeError(kErrBadArgument, "source", __LINE__);
    // With the flag set the caller has given the object away, so it has to be destroyed even
    // though the event is ignored.
    if (flag)
        delete static_cast<Export*>(data);
    return 0;
}

Source* Source::of(ByteSrc* source) { return dynamic_cast<Source*>(source); }

// Buffer sources.

BuffSrc::BuffSrc(const void* data, std::int32_t length, bool owns) : Source(kSimKindBufferSource)
{
    body_ = new (std::nothrow) BufferBody;
    if (!body_) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        freeOwned(data, owns);
        return;
    }
    if (length < 0) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        freeOwned(data, owns);
        return;
    }
    // Once add succeeds the record carries the ownership flag; only on failure is the data still
    // this constructor's to free.
    if (Error e = body_->add(data, length, owns)) {
        pending_ = VEXA_SITE(e);
        freeOwned(data, owns);
    }
}

BuffSrc::BuffSrc(std::uint32_t kind) : Source(kind)
{
    body_ = new (std::nothrow) BufferBody;
    if (!body_)
        pending_ = VEXA_ERROR(kErrNoMemory);
    else if (Error e = body_->segments.pendingError())
        pending_ = VEXA_SITE(e);
}

BuffSrc::BuffSrc(std::uint32_t kind, BufferBody* shared, std::int32_t position)
    : Source(kind), body_(shared), position_(position)
{
    ++body_->references;
}

BuffSrc::~BuffSrc()
{
    if (body_ && --body_->references == 0)
        delete body_;
}

// Lends bytes from one segment only, so it can deliver fewer than asked before the end of the
// data. With segments of 10 and 15 bytes, position 12 and a count of 20, it gives 13 bytes
// starting at offset 2 of the second.
bool BuffSrc::view(std::int32_t count, const std::uint8_t*& data, std::int32_t& delivered)
{
    data = nullptr;
    delivered = 0;
    if (pending_ || count <= 0 || position_ >= body_->total)
        return false;
    const std::uint32_t i = body_->segmentAt(position_);
    const BufferRecord& s = body_->segment(i);
    const std::int64_t start = body_->starts[i];
    data = s.data + (position_ - start);
    delivered = static_cast<std::int32_t>(std::min<std::int64_t>(count, start + s.length - position_));
    position_ += delivered;
    return true;
}

// Copies across segment borders, unlike view. With segments of 10 and 15 bytes and position 8, a
// read of 5 takes two bytes from the first and three from the second, leaving the position at 13.
Error BuffSrc::read(void* buffer, std::int32_t count, std::int32_t& delivered)
{
    delivered = 0;
    if (!buffer || count < 0)
        return VEXA_ERROR(kErrBadArgument);
    if (pending_)
        return pending_;
    std::int32_t wanted = std::min(count, body_->total - position_);
    // Returning here also keeps segmentAt from being called on a source that has no segments yet.
    if (wanted <= 0)
        return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (std::uint32_t i = body_->segmentAt(position_); i < body_->segments.count() && wanted > 0; ++i) {
        const BufferRecord& s = body_->segment(i);
        const std::int64_t start = body_->starts[i];
        const std::int64_t end = start + s.length;
        if (end > position_) {
            const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(wanted, end - position_));
            vexamem_Copy(out, s.data + (position_ - start), static_cast<std::uint32_t>(n));
            out += n;
            position_ += n;
            delivered += n;
            wanted -= n;
        }
    }
    return 0;
}

// Positions outside the data are pulled to the nearest end without an error: with 100 bytes,
// seeking to 150 gives 100. An unknown origin is an error, but the unchanged position is still
// reported.
Error BuffSrc::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    Error e = 0;
    const std::int32_t total = body_ ? body_->total : 0;
    switch (origin) {
    case kSeekStart: position_ = offset < 0 ? 0 : std::min(offset, total); break;
    // Added in 64 bits so that a large offset is clamped instead of overflowing.
    case kSeekCurrent: position_ = clamp(std::int64_t{position_} + offset, total); break;
    case kSeekEnd: position_ = clamp(std::int64_t{total} + offset, total); break;
    default: e = VEXA_ERROR(kErrBadArgument); break;
    }
    position = position_;
    return e;
}

ByteSrc* BuffSrc::clone()
{
    auto* copy = new BuffSrc(kSimKindBufferSource, body_, position_);
    if (!copy)
        VEXA_ERROR(kErrNoMemory);
    return copy;
}

// A source whose body could not be allocated counts as complete, as nothing can be added to it.
std::uint32_t BuffSrc::isComplete() { return body_ ? body_->complete : 1; }

Error BuffSrc::setComplete()
{
    if (body_)
        body_->complete = 1;
    return 0;
}

Error BuffSrc::append(const void* data, std::int32_t length, bool owns)
{
    if (isError(pending_))
        VEXA_ERROR(kErrBadValue);
    Error e = 0;
    if (!data || length < 0)
        e = VEXA_ERROR(kErrBadArgument);
    else if (!body_)
        e = VEXA_ERROR(kErrBadValue);
    else if (isComplete())
        e = VEXA_ERROR(kErrBadValue);
    else if (Error added = body_->add(data, length, owns))
        e = VEXA_SITE(added);
    // Each refusal ends here, so data passed with owns set is gone after a failed append and the
    // caller must not free it.
    if (e)
        freeOwned(data, owns);
    return e;
}

// Buffer sources with completion.

NfyBufSrc::NfyBufSrc() : BuffSrc(kSimKindBufferSourceWithCompletion)
{
    listeners_ = new (std::nothrow) ListenerRecord;
    if (!listeners_ && !pending_)
        pending_ = VEXA_ERROR(kErrNoMemory);
}

NfyBufSrc::NfyBufSrc(BufferBody* shared, std::int32_t position, ListenerRecord* listeners)
    : BuffSrc(kSimKindBufferSourceWithCompletion, shared, position), listeners_(listeners)
{
    ++listeners_->references;
}

NfyBufSrc::~NfyBufSrc()
{
    if (listeners_ && --listeners_->references == 0)
        delete listeners_;
}

// Registers a listener for event 0 or 7, replacing the earlier one for all clones. Anything else
// handed over with the flag set is deleted, so ownership is settled on each path. Null data is
// accepted and ignored, unlike in the base class.
Error NfyBufSrc::notify(std::uint32_t event, void* data, bool flag)
{
    if (!data)
        return 0;
    ExportNfy* listener = asListener(data);
    if (event == 0 && listeners_ && listener) {
        listeners_->replace(listeners_->appended, listeners_->ownsAppended, listener, flag);
        listeners_->appendedHandle = listener->handle();
    } else if (event == 7 && listeners_ && listener) {
        listeners_->replace(listeners_->completed, listeners_->ownsCompleted, listener, flag);
        listeners_->completedHandle = listener->handle();
    } else if (flag) {
        delete static_cast<Export*>(data);
    }
    return 0;
}

Error NfyBufSrc::append(const void* data, std::int32_t length, bool owns)
{
    // A refused append returns before any listener hears of it. Otherwise the bytes are already
    // readable when the listener is called.
    if (Error e = BuffSrc::append(data, length, owns))
        return e;
    Error chain = 0;
    if (ExportNfy* to = listeners_ ? ListenerRecord::live(listeners_->appended, listeners_->appendedHandle) : nullptr)
        VEXA_PASS(chain, to->notify(0, nullptr, false));
    return chain;
}

Error NfyBufSrc::setComplete()
{
    // The flag is set before the call, so a listener that asks isComplete gets the new answer. A
    // repeated call notifies again.
    BuffSrc::setComplete();
    Error chain = 0;
    if (ExportNfy* to = listeners_ ? ListenerRecord::live(listeners_->completed, listeners_->completedHandle) : nullptr)
        VEXA_PASS(chain, to->notify(7, nullptr, false));
    return chain;
}

ByteSrc* NfyBufSrc::clone()
{
    if (!body_ || !listeners_)
        return nullptr;
    auto* copy = new NfyBufSrc(body_, position(), listeners_);
    if (!copy)
        VEXA_ERROR(kErrNoMemory);
    return copy;
}

// Windows.

BoundSrc::BoundSrc(ByteSrc* inner, std::int32_t offset, std::int32_t length)
    : inner_(inner), offset_(offset), length_(length < 0 ? 0 : length)
{
    if (!inner_) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    std::int32_t at = 0;
    // Reads go on from wherever the inner source stands, so it must start at the window's first
    // byte. From then on its position is meant to be offset_ plus position_.
    inner_->seek(offset, kSeekStart, at);
    if (at != offset)
        VEXA_ERROR(kErrBadValue);
    shared_ = new (std::nothrow) std::uint16_t(1);
    if (!shared_)
        pending_ = VEXA_ERROR(kErrNoMemory);
}

BoundSrc::~BoundSrc()
{
    if (shared_ && --*shared_ == 0)
        delete shared_;
    delete inner_;
}

Error BoundSrc::read(void* buffer, std::int32_t count, std::int32_t& delivered)
{
    delivered = 0;
    if (pending_)
        return pending_;
    if (count < 0)
        return VEXA_ERROR(kErrBadArgument);
    // The count is cut to what is left of the window: at position 40 of 50, a read of 100 asks for
    // 10.
    const Error e = inner_->read(buffer, std::min(count, length_ - position_), delivered);
    if (!isError(e))
        position_ += delivered;
    return e;
}

bool BoundSrc::view(std::int32_t count, const std::uint8_t*& data, std::int32_t& delivered)
{
    data = nullptr;
    delivered = 0;
    if (pending_ || count <= 0 || !inner_->view(std::min(count, length_ - position_), data, delivered))
        return false;
    position_ += delivered;
    return true;
}

// Refuses a negative offset from the start and a positive one from the end, but clamps other
// targets: in a window of 50 at position 40, moving by 20 gives 50.
Error BoundSrc::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    if (pending_)
        return pending_;
    if ((origin == kSeekStart && offset < 0) || (origin == kSeekEnd && offset > 0))
        return VEXA_ERROR(kErrBadArgument);
    std::int64_t target = position_;
    if (origin == kSeekStart)
        target = offset;
    else if (origin == kSeekCurrent)
        target = std::int64_t{position_} + offset;
    else if (origin == kSeekEnd)
        target = std::int64_t{length_} + offset;
    const std::int32_t next = clamp(target, length_);
    if (next != position_) {
        std::int32_t at = 0;
        if (Error e = inner_->seek(offset_ + next, kSeekStart, at))
            return VEXA_SITE(e);
        // Moved only after the inner seek succeeded, so that a failure does not put the two
        // positions out of step.
        position_ = next;
    }
    position = position_;
    return 0;
}

ByteSrc* BoundSrc::clone()
{
    ByteSrc* innerCopy = inner_->clone();
    if (!innerCopy) {
        VEXA_ERROR(kErrNoMemory);
        return nullptr;
    }
    if (isError(innerCopy->pendingError())) {
        delete innerCopy;
        return nullptr;
    }
    auto* copy = new (std::nothrow) BoundSrc(innerCopy, offset_, length_);
    if (!copy) {
        delete innerCopy;
        return nullptr;
    }
    // The copy shares this window's count.
    delete copy->shared_;
    copy->shared_ = shared_;
    ++*shared_;
    std::int32_t at = 0;
    // The constructor left the copied inner source at the window's start, so the copy is moved to
    // this window's position.
    copy->seek(position_, kSeekStart, at);
    return copy;
}

} // namespace vexa
