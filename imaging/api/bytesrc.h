// imaging/api/bytesrc.h — byte sources: the one interface through which
// every stream of bytes in the toolkit is read, and the sources that hold
// their bytes in memory.
//
// A source reads from its position and moves it on; a short read (possibly
// of nothing) means the end of the data for now. A source that is not
// complete may still grow. Clones read the same data with their own
// position. A source built with an error holds it as its pending error; its
// creator checks it and destroys the source.
#pragma once

#include "imaging/api/export.h"
#include "imaging/foundation/array.h"

#include <cstdint>

namespace vexa {

enum : std::int32_t {
    kSeekStart = 0,
    kSeekCurrent = 1,
    kSeekEnd = 2,
};

class ByteSrc {
public:
    virtual ~ByteSrc() = default;
    ByteSrc() = default;
    ByteSrc(const ByteSrc&) = delete;
    ByteSrc& operator=(const ByteSrc&) = delete;

    virtual Error read(void* buffer, std::int32_t count, std::int32_t& delivered) = 0;
    virtual Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) = 0;
    // A new source over the same data at the same position; null when out
    // of memory (its pending error tells whether it is usable).
    virtual ByteSrc* clone() = 0;
    virtual std::uint32_t isComplete() { return 1; }
    virtual Error setComplete() { return 0; }
    // The next bytes (at most count) where the source holds them, without a
    // copy, and the position moved past them: false, and nothing moved, when
    // it holds none that way (then read them). They stay as they are while
    // the source lives and nothing else is asked of it.
    virtual bool view(std::int32_t count, const std::uint8_t*& data, std::int32_t& delivered)
    {
        (void)count;
        data = nullptr;
        delivered = 0;
        return false;
    }

    // Asks the source to hand out every byte inverted from here on, so that
    // a filter that would invert them next need not pass over them again:
    // true where the source takes that on (a decoder that writes each byte
    // anyway), false where the bytes come as they are.
    virtual bool invertFromHere() { return false; }

    Error pendingError() const { return pending_; }

protected:
    Error pending_ = 0;
};

// A byte source handed to clients: an exported object of its kind.
class Source : public ExportNfy, public ByteSrc {
public:
    explicit Source(std::uint32_t kind) : ExportNfy(kind) {}
    // The source family's default: the event is ignored; a null data is a
    // bad argument; data handed over (flag) is destroyed as an exported object.
    Error notify(std::uint32_t event, void* data, bool flag) override;
    // The Source a clone or a byte source belongs to, or null.
    static Source* of(ByteSrc* source);
};

struct BufferBody;

// Bytes in the caller's memory, in one or more segments; kind 8.
class BuffSrc : public Source {
public:
    // One segment; the source owns the data from here on when owns is set,
    // also when it fails.
    BuffSrc(const void* data, std::int32_t length, bool owns);
    ~BuffSrc() override;

    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override;
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    ByteSrc* clone() override;
    std::uint32_t isComplete() override;
    Error setComplete() override;
    // Up to the end of the segment the position is in.
    bool view(std::int32_t count, const std::uint8_t*& data, std::int32_t& delivered) override;
    // Adds a segment at the end; refused once the source is complete.
    virtual Error append(const void* data, std::int32_t length, bool owns);

    std::int32_t position() const { return position_; }

protected:
    // An empty source of another kind (the one with completion).
    explicit BuffSrc(std::uint32_t kind);
    BuffSrc(std::uint32_t kind, BufferBody* shared, std::int32_t position);
    BufferBody* body_ = nullptr;

private:
    std::int32_t position_ = 0;
};

struct ListenerRecord;

// A buffer source that tells its listeners of appended data (event 0) and of
// its completion (event 7); kind 9.
class NfyBufSrc : public BuffSrc {
public:
    NfyBufSrc();
    ~NfyBufSrc() override;
    Error notify(std::uint32_t event, void* data, bool flag) override;
    Error append(const void* data, std::int32_t length, bool owns) override;
    Error setComplete() override;
    ByteSrc* clone() override;

private:
    NfyBufSrc(BufferBody* shared, std::int32_t position, ListenerRecord* listeners);
    ListenerRecord* listeners_ = nullptr;
};

// A window of another source, which it owns.
class BoundSrc : public ByteSrc {
public:
    BoundSrc(ByteSrc* inner, std::int32_t offset, std::int32_t length);
    ~BoundSrc() override;
    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override;
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    ByteSrc* clone() override;
    bool view(std::int32_t count, const std::uint8_t*& data, std::int32_t& delivered) override;

private:
    ByteSrc* inner_;
    std::int32_t offset_;
    std::int32_t length_;
    std::int32_t position_ = 0;
    std::uint16_t* shared_ = nullptr;
};

} // namespace vexa

namespace vexa {

// Generated data as a source (kind 10): it owns its producer and hands the
// producer's bytes on in pieces of at most 65,524. It is complete from the
// start; its end shows as a short read.
class BytePipX : public Source {
public:
    static constexpr std::int32_t kPiece = 0xFFF4;
    explicit BytePipX(ByteSrc* producer);
    ~BytePipX() override;
    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override;
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    ByteSrc* clone() override;

private:
    ByteSrc* producer_;
};

} // namespace vexa
