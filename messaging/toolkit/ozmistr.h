// messaging/toolkit/ozmistr.h — the messaging toolkit's texts and byte blocks.
//
// Every text is an OzmiRcString: a reference-counted, copy-on-write string of
// UTF-8 bytes, NUL-terminated after its length. One shared empty body stands
// for every empty string and is never counted. The count is atomic: copies of
// one text may be made and dropped on several threads at once (one string
// object is still used by one thread at a time). Binary payloads are
// OzmiOpaque blocks, owning their bytes or pointing at someone else's.
//
// The toolkit's UTF-8 is that of the wire: 16-bit text units, U+0000 written
// as C0 80 and each surrogate on its own, at most three bytes a unit.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace prly {

class OzmiNdr;

class OzmiRcString {
public:
    OzmiRcString() noexcept;
    OzmiRcString(const char* text);   // null or empty: the empty string
    OzmiRcString(const char* text, std::int64_t n);   // at most n bytes of text
    OzmiRcString(const std::u16string& wide);        // encoded as UTF-8
    static OzmiRcString repeated(char byte, std::int64_t n);   // 0 or n <= 0: empty
    OzmiRcString(const OzmiRcString& other) noexcept;
    OzmiRcString& operator=(const OzmiRcString& other) noexcept;
    ~OzmiRcString();

    OzmiRcString& assign(const char* bytes, std::uint32_t length);
    OzmiRcString& operator=(const char* text);

    std::uint32_t length() const { return body_->length; }
    bool isEmpty() const { return body_->length == 0; }
    const char* c_str() const { return body_->data; }
    char at(std::uint32_t position) const { return position < body_->length ? body_->data[position] : '\0'; }
    // Only within the text and never a zero byte.
    void setAt(std::uint32_t position, char byte);
    // Empty when the bytes are no valid UTF-8.
    std::u16string toWide() const;

    OzmiRcString& operator+=(const OzmiRcString& other);
    OzmiRcString& operator+=(char byte);
    OzmiRcString& operator+=(const char* text);
    friend OzmiRcString operator+(const OzmiRcString& a, const OzmiRcString& b);
    friend OzmiRcString operator+(const OzmiRcString& a, char b);
    friend OzmiRcString operator+(char a, const OzmiRcString& b);
    friend OzmiRcString operator+(const OzmiRcString& a, const char* b);
    friend OzmiRcString operator+(const char* a, const OzmiRcString& b);

    OzmiRcString mid(std::int64_t start, std::int64_t count) const;
    OzmiRcString mid(std::int64_t start) const;
    OzmiRcString left(std::int64_t n) const;
    OzmiRcString right(std::int64_t n) const;
    OzmiRcString& makeUpper();
    OzmiRcString& makeLower();
    OzmiRcString& reverse();
    std::int64_t find(char byte) const;
    std::int64_t reverseFind(char byte) const;
    std::int64_t findOneOf(const char* set) const;
    std::int64_t find(const char* text) const;
    OzmiRcString& trimLeft();
    OzmiRcString& trimRight();
    OzmiRcString& removeWhiteSpace();

    // A private buffer of at least n bytes of capacity; write, then release
    // it (position -1: the C length of what was written).
    char* getBuffer(std::uint32_t n);
    void setLength(std::uint32_t n);
    void releaseBuffer(std::int64_t position = -1);
    void freeExtra();

    // Byte order (unsigned); a null C text equals nothing and orders first.
    int compare(const OzmiRcString& other) const;
    int compare(const char* text) const;
    friend bool operator==(const OzmiRcString& a, const OzmiRcString& b) { return a.compare(b) == 0; }
    friend bool operator!=(const OzmiRcString& a, const OzmiRcString& b) { return a.compare(b) != 0; }
    friend bool operator<(const OzmiRcString& a, const OzmiRcString& b) { return a.compare(b) < 0; }
    friend bool operator<=(const OzmiRcString& a, const OzmiRcString& b) { return a.compare(b) <= 0; }
    friend bool operator>(const OzmiRcString& a, const OzmiRcString& b) { return a.compare(b) > 0; }
    friend bool operator>=(const OzmiRcString& a, const OzmiRcString& b) { return a.compare(b) >= 0; }
    friend bool operator==(const OzmiRcString& a, const char* b) { return a.compare(b) == 0; }
    friend bool operator!=(const OzmiRcString& a, const char* b) { return a.compare(b) != 0; }
    friend bool operator<(const OzmiRcString& a, const char* b) { return a.compare(b) < 0; }
    friend bool operator>(const OzmiRcString& a, const char* b) { return a.compare(b) > 0; }
    friend bool operator==(const char* a, const OzmiRcString& b) { return b.compare(a) == 0; }
    friend bool operator!=(const char* a, const OzmiRcString& b) { return b.compare(a) != 0; }
    friend bool operator<(const char* a, const OzmiRcString& b) { return b.compare(a) > 0; }
    friend bool operator>(const char* a, const OzmiRcString& b) { return b.compare(a) < 0; }

    // For the tests: the reference count of the body (0 for the empty one).
    std::uint32_t references() const { return body_->references.load(std::memory_order_relaxed); }
    bool sharesBodyWith(const OzmiRcString& o) const { return body_ == o.body_; }

private:
    struct Body {
        char* data;
        std::uint32_t length;
        std::uint32_t capacity;
        std::atomic<std::uint32_t> references;   // 0: the shared empty body
    };
    static Body* emptyBody() noexcept;
    static Body* newBody(std::uint32_t capacity);
    void release() noexcept;
    void retain() const noexcept;
    // Only this string holds its body: it may write into it.
    bool sole() const noexcept { return body_->references.load(std::memory_order_acquire) == 1; }
    void makePrivate();
    // this = first + second, in place when the own body allows.
    void join(const char* first, std::uint32_t nFirst, const char* second, std::uint32_t nSecond);
    static OzmiRcString joined(const char* a, std::uint32_t na, const char* b, std::uint32_t nb);

    Body* body_;
};

// A block of bytes; owned bytes go with the block.
class OzmiOpaque {
public:
    OzmiOpaque() = default;
    // With copy the bytes are copied into an owned buffer, else pointed at.
    OzmiOpaque(std::uint32_t length, const void* data, bool copy = true);
    OzmiOpaque(const OzmiOpaque& other);
    OzmiOpaque& operator=(const OzmiOpaque& other);
    ~OzmiOpaque();

    void assignCopy(std::uint32_t length, const void* data);
    // Takes over a buffer made with new[] (allocated set) or points at one.
    void adopt(std::uint32_t length, std::uint8_t* data, bool allocated);
    void pointAt(std::uint32_t length, const void* data);
    // A u32 length and that many bytes; false (the block unchanged) when fewer remain.
    bool unmarshal(OzmiNdr& reader, bool copy = true);
    void marshal(OzmiNdr& writer) const;

    std::uint32_t length() const { return length_; }
    const std::uint8_t* data() const { return data_; }
    bool owned() const { return owned_; }

    // Typed blocks: a type byte, a subtype byte, then the data.
    static OzmiOpaque typed(std::uint8_t type, std::uint8_t subtype, std::uint32_t n, const void* data);
    void splitTyped(std::uint8_t& type, std::uint8_t& subtype, const std::uint8_t*& data, std::uint32_t& n) const;

private:
    void clear();
    bool owned_ = false;
    bool allocated_ = false;
    std::uint32_t length_ = 0;
    const std::uint8_t* data_ = nullptr;
};

namespace utf8 {

// False for a lead byte 0x80 to 0xBF or from 0xF0, or a form cut short or
// with a bad continuation byte.
bool decode(const char* bytes, std::size_t length, std::u16string& units);
std::string encode(const std::u16string& units);
// The longest start of length bytes of text, at most n, that ends on a whole
// character: a cut never leaves half a character behind.
std::uint32_t wholeCharacters(const char* text, std::uint32_t n, std::uint32_t length);

} // namespace utf8

} // namespace prly
