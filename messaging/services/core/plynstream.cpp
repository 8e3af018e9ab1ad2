// messaging/services/core/plynstream.cpp — the services' byte stream.

#include "messaging/services/core/plynstream.h"

#include <cstring>

namespace prly {

namespace {

// The largest length a 16-bit prefix can hold.
constexpr std::uint32_t kLongestString = 0xFFFF;

} // namespace

// A null pointer or a length of zero or less gives an empty stream that is still good. Otherwise
// the bytes are copied, so the caller's buffer need not outlive the call.
PLYNStream::PLYNStream(const void* bytes, std::int64_t length)
{
    if (bytes && length > 0)
        bytes_.assign(static_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

PLYNStream& PLYNStream::operator=(const PLYNStream& other)
{
    if (this != &other) {
        // A copy is read from its start with no failure set, wherever the other stood. Assigning a
        // stream to itself changes neither its position nor its state.
        bytes_ = other.bytes_;
        read_ = 0;
        failed_ = false;
    }
    return *this;
}

OzmiOpaque PLYNStream::toOpaque() const
{
    // Takes the whole buffer, including bytes that have already been read.
    return OzmiOpaque(static_cast<std::uint32_t>(bytes_.size()), bytes_.data(), true);
}

PLYNStream& PLYNStream::append(const PLYNStream& other)
{
    // A read that failed for lack of bytes may succeed after this. The read position stays, so
    // reading goes on where it stopped.
    failed_ = false;
    bytes_ += other.bytes_;
    return *this;
}

PLYNStream& PLYNStream::writeByte(std::uint8_t v)
{
    bytes_.push_back(static_cast<char>(v));
    return *this;
}

PLYNStream& PLYNStream::writeShort(std::uint16_t v)
{
    bytes_.push_back(static_cast<char>(v >> 8));
    bytes_.push_back(static_cast<char>(v));
    return *this;
}

PLYNStream& PLYNStream::writeLong(std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes_.push_back(static_cast<char>(v >> shift));
    return *this;
}

PLYNStream& PLYNStream::writeInt32(std::uint32_t bits)
{
    // Memory order, so the result depends on the machine: on a little-endian one the float 1.0
    // goes out as 00 00 80 3F.
    bytes_.append(reinterpret_cast<const char*>(&bits), 4);
    return *this;
}

PLYNStream& PLYNStream::writeFloat(float v)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    return writeInt32(bits);
}

PLYNStream& PLYNStream::writeInt64(std::uint64_t bits)
{
    bytes_.append(reinterpret_cast<const char*>(&bits), 8);
    return *this;
}

PLYNStream& PLYNStream::writeDouble(double v)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    return writeInt64(bits);
}

PLYNStream& PLYNStream::writeString(const OzmiRcString& s)
{
    // The cut comes before the prefix is written, so the prefix matches the bytes that follow and
    // n fits in 16 bits.
    const std::uint32_t n = utf8::wholeCharacters(s.c_str(), kLongestString, s.length());
    writeShort(static_cast<std::uint16_t>(n));
    bytes_.append(s.c_str(), n);
    return *this;
}

PLYNStream& PLYNStream::writeStream(const PLYNStream& s)
{
    writeLong(static_cast<std::uint32_t>(s.bytes_.size()));
    bytes_ += s.bytes_;
    return *this;
}

bool PLYNStream::take(void* out, std::size_t n)
{
    // All or nothing: a read that finds too few bytes copies nothing and does not move. read_ does
    // not pass the end of bytes_, so the unsigned subtraction cannot wrap.
    if (failed_ || bytes_.size() - read_ < n) {
        failed_ = true;
        return false;
    }
    std::memcpy(out, bytes_.data() + read_, n);
    read_ += n;
    return true;
}

PLYNStream& PLYNStream::readByte(std::uint8_t& v)
{
    take(&v, 1);
    return *this;
}

PLYNStream& PLYNStream::readBool(bool& v)
{
    std::uint8_t b = 0;
    // On failure v keeps the caller's value; the other number readers do the same.
    if (take(&b, 1))
        v = b != 0;
    return *this;
}

PLYNStream& PLYNStream::readShort(std::uint16_t& v)
{
    std::uint8_t b[2];
    if (take(b, 2))
        v = static_cast<std::uint16_t>(b[0] << 8 | b[1]);
    return *this;
}

PLYNStream& PLYNStream::readLong(std::uint32_t& v)
{
    std::uint8_t b[4];
    // Each of the upper bytes is widened before its shift, since a byte of 0x80 or more moved up
    // by 24 would overflow a signed int.
    if (take(b, 4))
        v = std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
    return *this;
}

PLYNStream& PLYNStream::readInt32(std::uint32_t& bits)
{
    take(&bits, 4);
    return *this;
}

PLYNStream& PLYNStream::readFloat(float& v)
{
    std::uint32_t bits = 0;
    if (take(&bits, 4))
        std::memcpy(&v, &bits, 4);
    return *this;
}

PLYNStream& PLYNStream::readInt64(std::uint64_t& bits)
{
    take(&bits, 8);
    return *this;
}

PLYNStream& PLYNStream::readDouble(double& v)
{
    std::uint64_t bits = 0;
    if (take(&bits, 8))
        std::memcpy(&v, &bits, 8);
    return *this;
}

PLYNStream& PLYNStream::readString(OzmiRcString& s)
{
    std::uint16_t n = 0;
    if (!readShort(n).good() || n == 0)
        return *this;
    // The prefix is already consumed here, so a failure leaves the position after the length, not
    // before it.
    if (failed_ || bytes_.size() - read_ < n) {
        failed_ = true;
        return *this;
    }
    s.assign(bytes_.data() + read_, n);
    read_ += n;
    return *this;
}

PLYNStream& PLYNStream::readWideString(std::u16string& s)
{
    OzmiRcString text;
    std::uint16_t peek = 0;
    const std::size_t mark = read_;
    if (!readShort(peek).good())
        return *this;
    // The length is only peeked at, then read again by readString. An empty string has to be
    // caught here, or the empty local text would overwrite s.
    read_ = mark;
    if (peek == 0) {
        read_ += 2;
        return *this;
    }
    if (readString(text).good())
        s = text.toWide();
    return *this;
}

PLYNStream& PLYNStream::readStream(PLYNStream& s)
{
    std::uint32_t n = 0;
    if (!readLong(n).good() || n == 0)
        return *this;
    // Checked before copying, so a huge length in a short stream fails without any memory being
    // set aside for it.
    if (bytes_.size() - read_ < n) {
        failed_ = true;
        return *this;
    }
    s.clear();
    s.bytes_.append(bytes_.data() + read_, n);
    read_ += n;
    return *this;
}

} // namespace prly
