// messaging/services/core/plynstream.h — the byte stream in which the
// messaging services build and take apart their payloads.
//
// Numbers are big-endian but for writeInt32 and writeInt64, which write the
// bytes as they lie in memory (floats and doubles travel so). Strings are a
// 16-bit length and their bytes, at most 65,535 of them and never half a
// character; streams a 32-bit length and their bytes. A read that finds too
// few bytes puts the stream in its failure state, as a standard stream does,
// and every later read fails until the state is cleared.
#pragma once

#include "messaging/toolkit/ozmistr.h"

#include <cstdint>
#include <string>

namespace prly {

class PLYNStream {
public:
    PLYNStream() = default;
    PLYNStream(const void* bytes, std::int64_t length);
    explicit PLYNStream(const OzmiOpaque& bytes) : PLYNStream(bytes.data(), bytes.length()) {}
    PLYNStream(const PLYNStream& other) : bytes_(other.bytes_) {}
    PLYNStream& operator=(const PLYNStream& other);
    virtual ~PLYNStream() = default;

    // The bytes written so far.
    std::size_t size() const { return bytes_.size(); }
    const std::string& bytes() const { return bytes_; }
    OzmiOpaque toOpaque() const;
    // All of other's bytes at the end; the error state is cleared.
    PLYNStream& append(const PLYNStream& other);

    bool good() const { return !failed_; }
    void clear() { failed_ = false; }
    std::size_t readPosition() const { return read_; }

    PLYNStream& writeByte(std::uint8_t v);
    PLYNStream& writeBool(bool v) { return writeByte(v ? 1 : 0); }
    PLYNStream& writeShort(std::uint16_t v);
    PLYNStream& writeLong(std::uint32_t v);
    PLYNStream& writeULong(std::uint32_t v) { return writeLong(v); }
    PLYNStream& writeInt32(std::uint32_t bits);
    PLYNStream& writeFloat(float v);
    PLYNStream& writeInt64(std::uint64_t bits);
    PLYNStream& writeDouble(double v);
    PLYNStream& writeString(const OzmiRcString& s);
    PLYNStream& writeWideString(const std::u16string& s) { return writeString(OzmiRcString(s)); }
    PLYNStream& writeStream(const PLYNStream& s);

    PLYNStream& readByte(std::uint8_t& v);
    PLYNStream& readBool(bool& v);
    PLYNStream& readShort(std::uint16_t& v);
    PLYNStream& readLong(std::uint32_t& v);
    PLYNStream& readULong(std::uint32_t& v) { return readLong(v); }
    PLYNStream& readInt32(std::uint32_t& bits);
    PLYNStream& readFloat(float& v);
    PLYNStream& readInt64(std::uint64_t& bits);
    PLYNStream& readDouble(double& v);
    // A length of 0 leaves the target as it was.
    PLYNStream& readString(OzmiRcString& s);
    PLYNStream& readWideString(std::u16string& s);
    PLYNStream& readStream(PLYNStream& s);

private:
    bool take(void* out, std::size_t n);
    std::string bytes_;
    std::size_t read_ = 0;
    bool failed_ = false;
};

} // namespace prly
