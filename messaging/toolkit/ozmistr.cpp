// messaging/toolkit/ozmistr.cpp — texts and byte blocks of the toolkit.

#include "messaging/toolkit/ozmistr.h"

#include "messaging/toolkit/ozmindr.h"
#include "messaging/toolkit/ozmirt.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

namespace prly {

namespace {

char gEmptyText[1] = {0};

// Lengths are 32-bit; a text longer than that is no text of this toolkit.
std::uint32_t cappedLength(std::size_t n) { return n > 0xFFFFFFF0u ? 0xFFFFFFF0u : static_cast<std::uint32_t>(n); }

} // namespace

// --- bodies ---

OzmiRcString::Body* OzmiRcString::emptyBody() noexcept
{
    static Body empty{gEmptyText, 0, 0, 0};
    return &empty;
}

OzmiRcString::Body* OzmiRcString::newBody(std::uint32_t capacity)
{
    auto* body = new (std::nothrow) Body{nullptr, 0, capacity, 1};
    char* data = body ? new (std::nothrow) char[std::size_t{capacity} + 1] : nullptr;
    if (!data) {
        delete body;
        outOfMemory();
        return emptyBody();   // not reached: the process ends
    }
    data[0] = '\0';
    body->data = data;
    return body;
}

// Only the empty body counts 0, and a held body never drops to 0: a count
// of 0 read here is the empty body's.
void OzmiRcString::release() noexcept
{
    if (body_->references.load(std::memory_order_relaxed) != 0 &&
        body_->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete[] body_->data;
        delete body_;
    }
    body_ = emptyBody();
}

void OzmiRcString::retain() const noexcept
{
    if (body_->references.load(std::memory_order_relaxed) != 0)
        body_->references.fetch_add(1, std::memory_order_relaxed);
}

void OzmiRcString::makePrivate()
{
    if (body_->references.load(std::memory_order_acquire) <= 1)
        return;   // the empty body is never written into: callers replace it
    Body* copy = newBody(body_->capacity);
    std::memcpy(copy->data, body_->data, body_->length + 1u);
    copy->length = body_->length;
    release();   // the other holders may have let go meanwhile
    body_ = copy;
}

// --- construction and assignment ---

OzmiRcString::OzmiRcString() noexcept : body_(emptyBody()) {}

OzmiRcString::OzmiRcString(const char* text) : body_(emptyBody())
{
    if (text)
        assign(text, cappedLength(std::strlen(text)));
}

OzmiRcString::OzmiRcString(const char* text, std::int64_t n) : body_(emptyBody())
{
    if (!text || n <= 0)
        return;
    const std::size_t limit = static_cast<std::size_t>(std::min<std::int64_t>(n, 0xFFFFFFF0));
    assign(text, cappedLength(strnlen(text, limit)));
}

OzmiRcString::OzmiRcString(const std::u16string& wide) : body_(emptyBody())
{
    const std::string bytes = utf8::encode(wide);
    assign(bytes.data(), cappedLength(bytes.size()));
}

OzmiRcString OzmiRcString::repeated(char byte, std::int64_t n)
{
    OzmiRcString out;
    if (byte == 0 || n <= 0)
        return out;
    const std::uint32_t count = cappedLength(static_cast<std::size_t>(std::min<std::int64_t>(n, 0xFFFFFFF0)));
    out.body_ = newBody(count);
    std::memset(out.body_->data, byte, count);
    out.body_->data[count] = '\0';
    out.body_->length = count;
    return out;
}

OzmiRcString::OzmiRcString(const OzmiRcString& other) noexcept : body_(other.body_) { retain(); }

OzmiRcString& OzmiRcString::operator=(const OzmiRcString& other) noexcept
{
    if (other.body_ == body_)
        return *this;
    release();
    body_ = other.body_;
    retain();
    return *this;
}

OzmiRcString::~OzmiRcString() { release(); }

OzmiRcString& OzmiRcString::assign(const char* bytes, std::uint32_t length)
{
    if (length == 0 || !bytes) {
        release();
        return *this;
    }
    if (sole() && bytes >= body_->data && bytes <= body_->data + body_->length) {
        // Part of itself: move within the own buffer.
        std::memmove(body_->data, bytes, length);
    } else if (sole()) {
        if (body_->capacity < length) {
            Body* grown = newBody(length);
            release();
            body_ = grown;
        }
        std::memcpy(body_->data, bytes, length);
    } else {
        Body* fresh = newBody(length);
        std::memcpy(fresh->data, bytes, length);
        release();
        body_ = fresh;
    }
    body_->length = length;
    body_->data[length] = '\0';
    return *this;
}

OzmiRcString& OzmiRcString::operator=(const char* text)
{
    return text ? assign(text, cappedLength(std::strlen(text))) : assign(nullptr, 0);
}

void OzmiRcString::setAt(std::uint32_t position, char byte)
{
    if (position >= body_->length || byte == 0)
        return;
    makePrivate();
    body_->data[position] = byte;
}

std::u16string OzmiRcString::toWide() const
{
    std::u16string units;
    if (!utf8::decode(body_->data, body_->length, units))
        units.clear();
    return units;
}

// --- joining ---

void OzmiRcString::join(const char* first, std::uint32_t nFirst, const char* second, std::uint32_t nSecond)
{
    const std::uint64_t total = std::uint64_t{nFirst} + nSecond;
    if (total == 0) {
        release();
        return;
    }
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFF0u));
    const std::uint32_t take = n - std::min(nFirst, n);
    if (sole() && first == body_->data) {
        // Grown in place; second may lie within the own bytes.
        if (body_->capacity < n) {
            Body* grown = newBody(n);
            std::memcpy(grown->data, body_->data, nFirst);
            std::memcpy(grown->data + nFirst, second, take);
            release();
            body_ = grown;
        } else {
            std::memmove(body_->data + nFirst, second, take);
        }
    } else {
        Body* fresh = newBody(n);
        std::memcpy(fresh->data, first, std::min(nFirst, n));
        std::memcpy(fresh->data + std::min(nFirst, n), second, take);
        release();
        body_ = fresh;
    }
    body_->length = n;
    body_->data[n] = '\0';
}

OzmiRcString OzmiRcString::joined(const char* a, std::uint32_t na, const char* b, std::uint32_t nb)
{
    OzmiRcString out;
    out.join(a, na, b, nb);
    return out;
}

OzmiRcString& OzmiRcString::operator+=(const OzmiRcString& other)
{
    const OzmiRcString keep(other);   // other may be this
    join(body_->data, body_->length, keep.body_->data, keep.body_->length);
    return *this;
}

OzmiRcString& OzmiRcString::operator+=(char byte)
{
    join(body_->data, body_->length, &byte, 1);
    return *this;
}

OzmiRcString& OzmiRcString::operator+=(const char* text)
{
    if (text)
        join(body_->data, body_->length, text, cappedLength(std::strlen(text)));
    return *this;
}

OzmiRcString operator+(const OzmiRcString& a, const OzmiRcString& b)
{
    return OzmiRcString::joined(a.c_str(), a.length(), b.c_str(), b.length());
}
OzmiRcString operator+(const OzmiRcString& a, char b) { return OzmiRcString::joined(a.c_str(), a.length(), &b, 1); }
OzmiRcString operator+(char a, const OzmiRcString& b) { return OzmiRcString::joined(&a, 1, b.c_str(), b.length()); }
OzmiRcString operator+(const OzmiRcString& a, const char* b)
{
    return OzmiRcString::joined(a.c_str(), a.length(), b ? b : "", b ? cappedLength(std::strlen(b)) : 0);
}
OzmiRcString operator+(const char* a, const OzmiRcString& b)
{
    return OzmiRcString::joined(a ? a : "", a ? cappedLength(std::strlen(a)) : 0, b.c_str(), b.length());
}

// --- parts, case, search ---

OzmiRcString OzmiRcString::mid(std::int64_t start, std::int64_t count) const
{
    if (start < 0)
        start = 0;
    if (start >= body_->length || count <= 0)
        return OzmiRcString();
    const std::int64_t n = std::min<std::int64_t>(count, body_->length - start);
    OzmiRcString out;
    out.assign(body_->data + start, static_cast<std::uint32_t>(n));
    return out;
}

OzmiRcString OzmiRcString::mid(std::int64_t start) const { return mid(start, body_->length); }
OzmiRcString OzmiRcString::left(std::int64_t n) const { return mid(0, n); }

OzmiRcString OzmiRcString::right(std::int64_t n) const
{
    const std::int64_t take = std::clamp<std::int64_t>(n, 0, body_->length);
    return mid(body_->length - take, take);
}

OzmiRcString& OzmiRcString::makeUpper()
{
    makePrivate();
    for (std::uint32_t i = 0; i < body_->length; ++i)
        if (body_->data[i] >= 'a' && body_->data[i] <= 'z')
            body_->data[i] = static_cast<char>(body_->data[i] - 'a' + 'A');
    return *this;
}

OzmiRcString& OzmiRcString::makeLower()
{
    makePrivate();
    for (std::uint32_t i = 0; i < body_->length; ++i)
        if (body_->data[i] >= 'A' && body_->data[i] <= 'Z')
            body_->data[i] = static_cast<char>(body_->data[i] - 'A' + 'a');
    return *this;
}

OzmiRcString& OzmiRcString::reverse()
{
    makePrivate();
    std::reverse(body_->data, body_->data + body_->length);
    return *this;
}

std::int64_t OzmiRcString::find(char byte) const
{
    const void* at = std::memchr(body_->data, byte, body_->length);
    return at ? static_cast<const char*>(at) - body_->data : -1;
}

std::int64_t OzmiRcString::reverseFind(char byte) const
{
    for (std::int64_t i = std::int64_t{body_->length} - 1; i >= 0; --i)
        if (body_->data[i] == byte)
            return i;
    return -1;
}

std::int64_t OzmiRcString::findOneOf(const char* set) const
{
    if (!set)
        return -1;
    for (std::uint32_t i = 0; i < body_->length; ++i)
        if (body_->data[i] && std::strchr(set, body_->data[i]))
            return i;
    return -1;
}

std::int64_t OzmiRcString::find(const char* text) const
{
    if (!text)
        return -1;
    const std::string_view hay(body_->data, body_->length);
    const std::size_t at = hay.find(text);
    return at == std::string_view::npos ? -1 : static_cast<std::int64_t>(at);
}

namespace {
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
} // namespace

OzmiRcString& OzmiRcString::trimLeft()
{
    std::uint32_t i = 0;
    while (i < body_->length && isSpace(body_->data[i]))
        ++i;
    if (i > 0)
        *this = mid(i);
    return *this;
}

OzmiRcString& OzmiRcString::trimRight()
{
    std::uint32_t n = body_->length;
    while (n > 0 && isSpace(body_->data[n - 1]))
        --n;
    if (n < body_->length)
        *this = left(n);
    return *this;
}

OzmiRcString& OzmiRcString::removeWhiteSpace()
{
    if (std::none_of(body_->data, body_->data + body_->length, isSpace))
        return *this;
    std::string kept;
    kept.reserve(body_->length);
    for (std::uint32_t i = 0; i < body_->length; ++i)
        if (!isSpace(body_->data[i]))
            kept.push_back(body_->data[i]);
    OzmiRcString out;
    out.assign(kept.data(), cappedLength(kept.size()));
    *this = out;
    return *this;
}

// --- buffers ---

char* OzmiRcString::getBuffer(std::uint32_t n)
{
    if (!sole() || body_->capacity < n) {
        Body* fresh = newBody(std::max(n, body_->capacity));
        std::memcpy(fresh->data, body_->data, body_->length + 1u);
        fresh->length = body_->length;
        release();
        body_ = fresh;
    }
    return body_->data;
}

void OzmiRcString::setLength(std::uint32_t n)
{
    if (n >= body_->length)
        return;
    if (n == 0) {
        release();
        return;
    }
    makePrivate();
    body_->length = n;
    body_->data[n] = '\0';
}

void OzmiRcString::releaseBuffer(std::int64_t position)
{
    if (body_->references.load(std::memory_order_relaxed) == 0)
        return;
    const std::uint32_t n = position < 0 ? cappedLength(strnlen(body_->data, body_->capacity + 1u))
                                         : static_cast<std::uint32_t>(std::min<std::int64_t>(position, body_->capacity));
    if (n == 0) {
        release();
        return;
    }
    body_->length = n;
    body_->data[n] = '\0';
}

void OzmiRcString::freeExtra()
{
    if (!sole() || body_->capacity == body_->length)
        return;
    Body* fitted = newBody(body_->length);
    std::memcpy(fitted->data, body_->data, body_->length + 1u);
    fitted->length = body_->length;
    release();
    body_ = fitted;
}

// --- comparison ---

int OzmiRcString::compare(const OzmiRcString& other) const
{
    const std::uint32_t n = std::min(length(), other.length());
    const int c = std::memcmp(c_str(), other.c_str(), n);
    if (c != 0)
        return c < 0 ? -1 : 1;
    return length() == other.length() ? 0 : length() < other.length() ? -1 : 1;
}

int OzmiRcString::compare(const char* text) const
{
    if (!text)
        return 1;   // a null text orders before every string and equals none
    const int c = std::strcmp(c_str(), text);
    if (c != 0)
        return c < 0 ? -1 : 1;
    // A zero byte can end a C text early; lengths still decide.
    return std::strlen(text) == length() ? 0 : 1;
}

// --- byte blocks ---

OzmiOpaque::OzmiOpaque(std::uint32_t length, const void* data, bool copy)
{
    if (copy)
        assignCopy(length, data);
    else
        pointAt(length, data);
}

OzmiOpaque::OzmiOpaque(const OzmiOpaque& other) { assignCopy(other.length_, other.data_); }

OzmiOpaque& OzmiOpaque::operator=(const OzmiOpaque& other)
{
    if (this != &other) {
        const std::vector<std::uint8_t> keep(other.data_, other.data_ + other.length_);
        assignCopy(static_cast<std::uint32_t>(keep.size()), keep.data());
    }
    return *this;
}

OzmiOpaque::~OzmiOpaque() { clear(); }

void OzmiOpaque::clear()
{
    if (owned_ && allocated_)
        delete[] data_;
    owned_ = allocated_ = false;
    length_ = 0;
    data_ = nullptr;
}

void OzmiOpaque::assignCopy(std::uint32_t length, const void* data)
{
    clear();
    if (length == 0 || !data)
        return;
    auto* bytes = new (std::nothrow) std::uint8_t[length];
    if (!bytes) {
        outOfMemory();
        return;
    }
    std::memcpy(bytes, data, length);
    data_ = bytes;
    length_ = length;
    owned_ = allocated_ = true;
}

void OzmiOpaque::adopt(std::uint32_t length, std::uint8_t* data, bool allocated)
{
    clear();
    data_ = data;
    length_ = data ? length : 0;
    owned_ = data != nullptr;
    allocated_ = allocated;
}

void OzmiOpaque::pointAt(std::uint32_t length, const void* data)
{
    clear();
    data_ = static_cast<const std::uint8_t*>(data);
    length_ = data ? length : 0;
}

bool OzmiOpaque::unmarshal(OzmiNdr& reader, bool copy)
{
    const std::uint32_t mark = reader.offset();
    std::uint32_t n = 0;
    if (!reader.getLong(n, true))
        return false;
    const std::uint8_t* bytes = nullptr;
    if (!reader.getPointer(n, bytes)) {
        reader.setOffset(mark);
        return false;
    }
    if (copy)
        assignCopy(n, bytes);
    else
        pointAt(n, bytes);
    return true;
}

void OzmiOpaque::marshal(OzmiNdr& writer) const
{
    writer.putLong(length_, true);
    writer.putBytes(data_, length_);
}

OzmiOpaque OzmiOpaque::typed(std::uint8_t type, std::uint8_t subtype, std::uint32_t n, const void* data)
{
    std::vector<std::uint8_t> bytes{type, subtype};
    if (data && n)
        bytes.insert(bytes.end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + n);
    return OzmiOpaque(static_cast<std::uint32_t>(bytes.size()), bytes.data(), true);
}

void OzmiOpaque::splitTyped(std::uint8_t& type, std::uint8_t& subtype, const std::uint8_t*& data,
                            std::uint32_t& n) const
{
    type = length_ >= 1 ? data_[0] : 0;
    subtype = length_ >= 2 ? data_[1] : 0;
    data = length_ > 2 ? data_ + 2 : nullptr;
    n = length_ > 2 ? length_ - 2 : 0;
}

// --- UTF-8 ---

namespace utf8 {

bool decode(const char* bytes, std::size_t length, std::u16string& units)
{
    units.clear();
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < length;) {
        const std::uint8_t lead = p[i];
        if (lead < 0x80) {
            units.push_back(lead);
            ++i;
            continue;
        }
        std::size_t extra = 0;
        if (lead >= 0xC0 && lead <= 0xDF)
            extra = 1;
        else if (lead >= 0xE0 && lead <= 0xEF)
            extra = 2;
        else
            return false;
        if (i + extra >= length)
            return false;   // the form is cut short
        std::uint32_t unit = lead & (extra == 1 ? 0x1F : 0x0F);
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            unit = unit << 6 | (p[i + k] & 0x3F);
        }
        units.push_back(static_cast<char16_t>(unit));
        i += extra + 1;
    }
    return true;
}

std::uint32_t wholeCharacters(const char* text, std::uint32_t n, std::uint32_t length)
{
    if (n >= length)
        return length;
    while (n > 0 && (static_cast<std::uint8_t>(text[n]) & 0xC0) == 0x80)
        --n;   // text[n] continues a character the cut would split
    return n;
}

std::string encode(const std::u16string& units)
{
    std::string out;
    out.reserve(units.size() * 3);
    for (char16_t u : units) {
        if (u != 0 && u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

} // namespace utf8

} // namespace prly
