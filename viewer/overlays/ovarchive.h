// viewer/overlays/ovarchive.h — the archive the annotations and the defaults
// store themselves in, and the exceptions the library's storage code throws.
//
// An archive is little-endian; strings are written as a length (one byte
// below 255, else 0xFF and a 16-bit length below 0xFFFF, else 0xFF 0xFFFF
// and a 32-bit length) followed by the bytes. An archive over a stream
// reads and writes through a 4096-byte buffer; one over memory keeps its
// bytes in a vector. A read past the end throws the archive exception with
// cause kArchiveEndOfFile.
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat {
struct IStream;
}

namespace qzov {

struct OvException {
    enum Kind : std::uint8_t { memory, notSupported, archive, file, resource, ole, other };
    Kind kind = other;
    int cause = 0;                  // archive and file exceptions
    plat::HRESULT result = 0;       // OLE exceptions
};

// Causes of the archive exception.
inline constexpr int kArchiveGeneric = 1;
inline constexpr int kArchiveBadSchema = 4;   // an object of another version
inline constexpr int kArchiveBadClass = 5;
inline constexpr int kArchiveEndOfFile = 3;

// The resource string that tells of a caught exception (the viewer's
// exception report and the library's messages share this table).
int ovExceptionStringId(const OvException* exception) noexcept;

[[noreturn]] void throwArchive(int cause);
[[noreturn]] void throwFile(int cause);
[[noreturn]] void throwOle(plat::HRESULT result);
[[noreturn]] void throwMemory();

class OvArchive {
public:
    static constexpr std::size_t kBufferSize = 4096;

    // A storing archive into memory, or a loading one over the given bytes.
    OvArchive();
    explicit OvArchive(std::vector<plat::BYTE> bytes);
    // An archive over a stream (the stream stays the caller's).
    OvArchive(plat::IStream* stream, bool loading);
    ~OvArchive();
    OvArchive(const OvArchive&) = delete;
    OvArchive& operator=(const OvArchive&) = delete;

    bool isLoading() const noexcept { return loading_; }
    bool isStoring() const noexcept { return !loading_; }

    void writeU8(std::uint8_t v) { writeBytes(&v, 1); }
    void writeU16(std::uint16_t v);
    void writeU32(std::uint32_t v);
    void writeI32(std::int32_t v) { writeU32(static_cast<std::uint32_t>(v)); }
    void writeString(const std::string& s);
    void writeBytes(const void* data, std::size_t size);

    std::uint8_t readU8();
    std::uint16_t readU16();
    std::uint32_t readU32();
    std::int32_t readI32() { return static_cast<std::int32_t>(readU32()); }
    std::string readString();
    void readBytes(void* data, std::size_t size);

    // Writes what is buffered to the stream (a no-op for memory).
    void flush();
    // The bytes of a memory archive.
    const std::vector<plat::BYTE>& bytes() const noexcept { return memory_; }
    plat::IStream* stream() const noexcept { return stream_; }

private:
    void fill();

    bool loading_;
    plat::IStream* stream_ = nullptr;
    std::vector<plat::BYTE> memory_;   // a memory archive's bytes, or a stream archive's buffer
    std::size_t position_ = 0;         // read position in memory_
};

// The framework's object-list form of a list of one class: the count (a
// 16-bit one, or 0xFFFF and a 32-bit one), then before each object a tag:
// the first announces the class by schema and name, the later ones name its
// index. Reading refuses another class or schema (archive exceptions).
void writeObjectCount(OvArchive& archive, std::size_t count);
std::uint32_t readObjectCount(OvArchive& archive);
void writeObjectTag(OvArchive& archive, std::size_t index, int schema, const char* className);
void readObjectTag(OvArchive& archive, std::size_t index, int schema, const char* className);

} // namespace qzov
