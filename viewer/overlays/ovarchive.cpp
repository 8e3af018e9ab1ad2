// viewer/overlays/ovarchive.cpp — the little-endian archive and the
// library's exceptions.

#include "viewer/overlays/ovarchive.h"

#include "platform/stream.h"

#include <cstring>

namespace qzov {

// Moves integers, strings and raw bytes between memory or a stream and a little-endian form, and
// turns failures into OvException values. The integer and string methods funnel into writeBytes or
// readBytes, which check the direction set at construction and throw on the wrong one. With a
// stream, memory_ is a buffer that flush empties and fill reloads; without one, it holds the whole
// content. The object count and tag functions build on these calls, and a reader must repeat the
// writer's calls in the same order.
void throwArchive(int cause) { throw OvException{OvException::archive, cause, 0}; }
void throwFile(int cause) { throw OvException{OvException::file, cause, 0}; }
void throwOle(plat::HRESULT result) { throw OvException{OvException::ole, 0, result}; }
void throwMemory() { throw OvException{OvException::memory, 0, 0}; }

OvArchive::OvArchive() : loading_(false) {}

OvArchive::OvArchive(std::vector<plat::BYTE> bytes) : loading_(true), memory_(std::move(bytes)) {}

OvArchive::OvArchive(plat::IStream* stream, bool loading) : loading_(loading), stream_(stream)
{
    memory_.reserve(kBufferSize);
}

// Writes out the bytes still buffered. The exception is swallowed because one leaving a destructor
// would end the program.
OvArchive::~OvArchive()
{
    if (stream_ && !loading_) {
        try {
            flush();
        } catch (const OvException&) {
            // what could not be written is lost with the archive; close it with CloseArchive to learn of it
        }
    }
}

void OvArchive::writeU16(std::uint16_t v)
{
    const plat::BYTE b[2] = {plat::BYTE(v), plat::BYTE(v >> 8)};
    writeBytes(b, 2);
}

void OvArchive::writeU32(std::uint32_t v)
{
    const plat::BYTE b[4] = {plat::BYTE(v), plat::BYTE(v >> 8), plat::BYTE(v >> 16), plat::BYTE(v >> 24)};
    writeBytes(b, 4);
}

// The length prefix grows with the string: one byte below 255, else 0xFF and two bytes, else 0xFF,
// 0xFFFF and four bytes. A length of 300 is written as FF 2C 01. Length 65534 already takes the
// longest form.
void OvArchive::writeString(const std::string& s)
{
    const std::size_t n = s.size();
    if (n < 0xFF) {
        writeU8(static_cast<std::uint8_t>(n));
    } else if (n < 0xFFFE) {
        writeU8(0xFF);
        writeU16(static_cast<std::uint16_t>(n));
    } else {
        writeU8(0xFF);
        writeU16(0xFFFF);
        writeU32(static_cast<std::uint32_t>(n));
    }
    writeBytes(s.data(), n);
}

void OvArchive::writeBytes(const void* data, std::size_t size)
{
    if (loading_)
        throwArchive(kArchiveGeneric);
    const auto* p = static_cast<const plat::BYTE*>(data);
    while (size) {
        // A full buffer is flushed only when more bytes arrive, so the last block stays in memory
        // until flush or the destructor runs.
        if (stream_ && memory_.size() >= kBufferSize)
            flush();
        // Without a stream there is no limit, and the loop ends after one pass.
        const std::size_t room = stream_ ? kBufferSize - memory_.size() : size;
        const std::size_t n = std::min(room, size);
        memory_.insert(memory_.end(), p, p + n);
        p += n;
        size -= n;
    }
}

void OvArchive::flush()
{
    if (!stream_ || loading_ || memory_.empty())
        return;
    plat::ULONG done = 0;
    const plat::HRESULT hr = stream_->Write(memory_.data(), plat::ULONG(memory_.size()), &done);
    const bool complete = hr >= 0 && done == memory_.size();
    // Cleared before the throw, so a failed block is dropped and the destructor does not try to
    // write it again.
    memory_.clear();
    if (!complete)
        throwFile(1);
}

// A failed read leaves the buffer empty, just as the end of the stream does; readBytes reports
// both as end of file.
void OvArchive::fill()
{
    memory_.resize(kBufferSize);
    plat::ULONG done = 0;
    const plat::HRESULT hr = stream_->Read(memory_.data(), plat::ULONG(kBufferSize), &done);
    memory_.resize(hr >= 0 ? done : 0);
    position_ = 0;
}

void OvArchive::readBytes(void* data, std::size_t size)
{
    if (!loading_)
        throwArchive(kArchiveGeneric);
    auto* p = static_cast<plat::BYTE*>(data);
    while (size) {
        if (position_ >= memory_.size()) {
            if (!stream_)
                throwArchive(kArchiveEndOfFile);
            fill();
            if (memory_.empty())
                throwArchive(kArchiveEndOfFile);
        }
        const std::size_t n = std::min(size, memory_.size() - position_);
        std::memcpy(p, memory_.data() + position_, n);
        position_ += n;
        p += n;
        size -= n;
    }
}

std::uint8_t OvArchive::readU8()
{
    std::uint8_t v = 0;
    readBytes(&v, 1);
    return v;
}

std::uint16_t OvArchive::readU16()
{
    plat::BYTE b[2];
    readBytes(b, 2);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

std::uint32_t OvArchive::readU32()
{
    plat::BYTE b[4];
    readBytes(b, 4);
    // Each byte is widened to unsigned first, since shifting a promoted int by 24 could reach its
    // sign bit.
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

std::string OvArchive::readString()
{
    std::uint32_t n = readU8();
    if (n == 0xFF) {
        n = readU16();
        if (n == 0xFFFF)
            n = readU32();
    }
    // A length beyond what a memory archive still holds is damage, not a reason to allocate.
    if (!stream_ && n > memory_.size() - position_)
        throwArchive(kArchiveEndOfFile);
    std::string s;
    // A stream's remaining size is not known here, so the string grows by at most 64 KB at a time
    // and a damaged length fails at the end of the data before its full size is allocated.
    constexpr std::uint32_t kChunk = 1u << 16;
    while (n) {
        const std::uint32_t take = std::min(n, kChunk);
        const std::size_t at = s.size();
        s.resize(at + take);
        readBytes(s.data() + at, take);
        n -= take;
    }
    return s;
}

int ovExceptionStringId(const OvException* e) noexcept
{
    if (!e)
        return 1277;
    switch (e->kind) {
    case OvException::memory: return 1273;
    case OvException::notSupported: return 1274;
    case OvException::archive: return 2300 + e->cause;
    case OvException::file: return 2400 + e->cause;
    case OvException::resource: return 1275;
    case OvException::ole:
        // The mask keeps the facility bits and drops the severity: 0x80030005 gives facility 3 and
        // code 5, hence id 2405.
        if (((std::uint32_t(e->result) >> 16) & 0x1FFF) == 3)   // the storage facility
            return 2400 + int(std::uint32_t(e->result) & 0xFFFF);
        return 1276;
    default: return 1277;
    }
}

namespace {

constexpr std::uint16_t kObjectNewClassTag = 0xFFFF;
constexpr std::uint16_t kObjectClassIndexTag = 0x8001;
constexpr std::uint16_t kObjectCountEscape = 0xFFFF;

} // namespace

void writeObjectCount(OvArchive& ar, std::size_t n)
{
    if (n < kObjectCountEscape) {
        ar.writeU16(static_cast<std::uint16_t>(n));
    } else {
        ar.writeU16(kObjectCountEscape);
        ar.writeU32(static_cast<std::uint32_t>(n));
    }
}

// Mirrors writeObjectCount: 0xFFFF itself is never a count in the short form, so 65535 objects are
// written as FFFF followed by four bytes.
std::uint32_t readObjectCount(OvArchive& ar)
{
    const std::uint32_t n = ar.readU16();
    return n == kObjectCountEscape ? ar.readU32() : n;
}

// Only the object at index 0 carries the schema and class name. Later ones refer back to the first
// class by a fixed index, so this suits a list whose objects share one class, tagged from index 0
// upwards.
void writeObjectTag(OvArchive& ar, std::size_t index, int schema, const char* className)
{
    if (index > 0) {
        ar.writeU16(kObjectClassIndexTag);
        return;
    }
    const std::string name = className;
    ar.writeU16(kObjectNewClassTag);
    ar.writeU16(static_cast<std::uint16_t>(schema));
    ar.writeU16(static_cast<std::uint16_t>(name.size()));
    ar.writeBytes(name.data(), name.size());
}

void readObjectTag(OvArchive& ar, std::size_t index, int schema, const char* className)
{
    const std::uint16_t tag = ar.readU16();
    // A later object may also repeat the full class description; it is then checked like the
    // first.
    if (index > 0 && tag != kObjectNewClassTag) {
        if (tag != kObjectClassIndexTag)
            throwArchive(kArchiveBadClass);
        return;
    }
    if (tag != kObjectNewClassTag)
        throwArchive(kArchiveBadClass);
    if (ar.readU16() != schema)
        throwArchive(kArchiveBadSchema);
    const std::uint16_t length = ar.readU16();
    std::string name(length, '\0');
    ar.readBytes(name.data(), length);
    if (name != className)
        throwArchive(kArchiveBadClass);
}

} // namespace qzov
