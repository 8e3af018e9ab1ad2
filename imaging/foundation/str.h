// imaging/foundation/str.h — byte strings, and strings that know the code
// page of their bytes.
//
// Texts of up to 14 bytes live inside the object; longer ones in a block of
// the memory library's string memory, of exactly the size needed (no
// doubling). A string holds at most 65534 bytes, always followed by a zero
// byte while no error is pending; bytes are kept as given, zeros included.
// A string that could not get its memory keeps the failure as its pending
// error.
#pragma once

#include "imaging/foundation/vexaerr.h"

#include <cstdint>

namespace vexa {

class Str {
public:
    static constexpr std::uint16_t kInline = 15;
    static constexpr std::uint32_t kMaxLength = 65534;

    Str() : Str(static_cast<const char*>(nullptr)) {}
    Str(const char* text);   // null is the empty string
    Str(const char* text, std::uint16_t length);
    // An empty string with room for capacity bytes.
    static Str withCapacity(std::uint32_t capacity);
    Str(const Str& other);
    virtual ~Str();

    // Replaces the contents; a length of 0 takes the text's C-string length.
    Error assign(const char* text, std::uint32_t length);
    Str& operator=(const Str& other);
    Str& operator+=(const char* text);
    Str& operator+=(const Str& other);

    bool operator==(const Str& other) const;
    bool operator!=(const Str& other) const { return !(*this == other); }

    const char* text() const { return data_; }
    std::uint16_t length() const { return length_; }
    std::uint16_t capacity() const { return capacity_; }
    Error pendingError() const { return pending_; }
    bool isInline() const { return data_ == inline_; }

    friend Str operator+(const Str& a, const char* b);
    friend Str operator+(const char* a, const Str& b);
    friend Str operator+(const Str& a, char b);
    friend Str operator+(char a, const Str& b);
    friend Str operator+(const Str& a, const Str& b);

protected:
    void setPendingError(Error e) { pending_ = e; }
    // The bytes, for translations that keep the length.
    char* bytes() { return data_; }

private:
    struct Capacity {};
    Str(Capacity, std::uint32_t capacity);
    // Storage for needed bytes (text and zero); false when there is none.
    bool reserve(std::uint32_t needed);
    void appendBytes(const char* text, std::uint32_t length);
    void freeBlock();
    static Str joined(const char* a, std::uint32_t na, Error ea, const char* b, std::uint32_t nb, Error eb);

    char inline_[kInline];
    char* data_;
    std::uint16_t length_ = 0;
    std::uint16_t capacity_ = kInline;
    Error pending_ = 0;
};

class NLStr : public Str {
public:
    NLStr() : codePage_(850) {}
    NLStr(const char* text, std::uint32_t codePage) : Str(text), codePage_(codePage) {}
    NLStr(const char* text, std::uint16_t length, std::uint32_t codePage) : Str(text, length), codePage_(codePage) {}
    NLStr(const NLStr& other) = default;

    Error assign(const char* text, std::uint32_t length, std::uint32_t codePage);
    NLStr& operator=(const NLStr& other);
    // Appends the other's text translated into this string's code page.
    NLStr& operator+=(const NLStr& other);
    // Translates the bytes in place; the code page changes only on success.
    Error convertTo(std::uint32_t codePage);
    bool operator==(const NLStr& other) const;
    bool operator!=(const NLStr& other) const { return !(*this == other); }

    std::uint32_t codePage() const { return codePage_; }

private:
    std::uint32_t codePage_;
};

} // namespace vexa
