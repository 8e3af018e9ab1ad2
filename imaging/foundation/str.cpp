// imaging/foundation/str.cpp — byte strings and code-paged strings.

#include "imaging/foundation/str.h"

#include "imaging/api/codepage.h"

#include <cstring>

#undef VEXA_UNIT
#define VEXA_UNIT "str"

namespace vexa {

bool Str::reserve(std::uint32_t needed)
{
    if (needed <= kInline) {
        data_ = inline_;
        capacity_ = kInline;
        return true;
    }
    data_ = static_cast<char*>(vexamem_StringMemory(needed, __LINE__, VEXA_UNIT));
    if (!data_) {
        data_ = inline_;
        capacity_ = kInline;
        return false;
    }
    capacity_ = static_cast<std::uint16_t>(needed);
    return true;
}

void Str::freeBlock()
{
    if (data_ != inline_)
        vexamem_Release(data_);
    data_ = inline_;
    capacity_ = kInline;
}

Str::Str(const char* text) : data_(inline_)
{
    inline_[0] = '\0';
    const std::size_t n = text ? std::strlen(text) : 0;
    if (n > kMaxLength) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    if (!reserve(static_cast<std::uint32_t>(n) + 1)) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    appendBytes(text, static_cast<std::uint32_t>(n));
}

Str::Str(const char* text, std::uint16_t length) : data_(inline_)
{
    inline_[0] = '\0';
    if (!text && length) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    if (length > kMaxLength) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    if (!reserve(length + 1u)) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    appendBytes(text, length);
}

Str::Str(Capacity, std::uint32_t capacity) : data_(inline_)
{
    inline_[0] = '\0';
    if (capacity > kMaxLength) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return;
    }
    if (!reserve(capacity + 1)) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    data_[0] = '\0';
}

Str Str::withCapacity(std::uint32_t capacity) { return Str(Capacity{}, capacity); }

Str::Str(const Str& other) : data_(inline_), length_(0), pending_(other.pending_)
{
    inline_[0] = '\0';
    if (pending_)
        return;
    if (!reserve(other.length_ + 1u)) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        return;
    }
    appendBytes(other.data_, other.length_);
}

Str::~Str() { freeBlock(); }

void Str::appendBytes(const char* text, std::uint32_t length)
{
    if (length)
        std::memcpy(data_ + length_, text, length);
    length_ = static_cast<std::uint16_t>(length_ + length);
    data_[length_] = '\0';
}

Error Str::assign(const char* text, std::uint32_t n)
{
    if (pending_)
        return pending_;
    if (n == 0) {
        if (!text) {
            length_ = 0;
            data_[0] = '\0';
            return 0;
        }
        n = static_cast<std::uint32_t>(std::strlen(text));
    } else if (!text) {
        length_ = 0;
        pending_ = VEXA_ERROR(kErrBadArgument);
        return pending_;
    }
    if (n > kMaxLength) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return pending_;
    }
    if (n >= capacity_) {
        // The text may lie in the block being replaced: take the new one first.
        char* block = static_cast<char*>(vexamem_StringMemory(n + 1, __LINE__, VEXA_UNIT));
        if (!block) {
            pending_ = VEXA_ERROR(kErrNoMemory);
            return pending_;
        }
        std::memcpy(block, text, n);
        if (data_ != inline_)
            vexamem_Release(data_);
        data_ = block;
        capacity_ = static_cast<std::uint16_t>(n + 1);
    } else {
        std::memmove(data_, text, n);
    }
    length_ = static_cast<std::uint16_t>(n);
    data_[n] = '\0';
    return 0;
}

Str& Str::operator=(const Str& other)
{
    if (this == &other)
        return *this;
    pending_ = other.pending_;
    if (!pending_)
        assign(other.data_, other.length_);
    return *this;
}

Str& Str::operator+=(const char* text)
{
    if (!text || pending_)
        return *this;
    const std::size_t more = std::strlen(text);
    if (length_ + more > kMaxLength) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return *this;
    }
    const std::uint32_t total = length_ + static_cast<std::uint32_t>(more);
    if (total >= capacity_) {
        char* block = static_cast<char*>(vexamem_StringMemory(total + 1, __LINE__, VEXA_UNIT));
        if (!block) {
            pending_ = VEXA_ERROR(kErrNoMemory);
            return *this;
        }
        std::memcpy(block, data_, length_);
        if (data_ != inline_)
            vexamem_Release(data_);
        data_ = block;
        capacity_ = static_cast<std::uint16_t>(total + 1);
    }
    appendBytes(text, static_cast<std::uint32_t>(more));
    return *this;
}

Str& Str::operator+=(const Str& other)
{
    if (other.pending_) {
        length_ = 0;
        data_[0] = '\0';
        pending_ = other.pending_;
        return *this;
    }
    if (pending_)
        return *this;
    const std::uint32_t total = length_ + other.length_;
    if (total > kMaxLength) {
        pending_ = VEXA_ERROR(kErrBadArgument);
        return *this;
    }
    if (total >= capacity_) {
        char* block = static_cast<char*>(vexamem_StringMemory(total + 1, __LINE__, VEXA_UNIT));
        if (!block) {
            pending_ = VEXA_ERROR(kErrNoMemory);
            return *this;
        }
        std::memcpy(block, data_, length_);
        std::memcpy(block + length_, other.data_, other.length_);   // other may be this string
        if (data_ != inline_)
            vexamem_Release(data_);
        data_ = block;
        capacity_ = static_cast<std::uint16_t>(total + 1);
        length_ = static_cast<std::uint16_t>(total);
        data_[total] = '\0';
        return *this;
    }
    std::memmove(data_ + length_, other.data_, other.length_);
    length_ = static_cast<std::uint16_t>(total);
    data_[total] = '\0';
    return *this;
}

bool Str::operator==(const Str& other) const
{
    if (pending_ || other.pending_)
        return false;
    return length_ == other.length_ && std::memcmp(data_, other.data_, length_) == 0;
}

Str Str::joined(const char* a, std::uint32_t na, Error ea, const char* b, std::uint32_t nb, Error eb)
{
    const bool nullOperand = !a || !b;
    const std::uint32_t total = (a ? na : 0) + (b ? nb : 0);
    if (total > kMaxLength) {
        Str refused = withCapacity(0);
        refused.pending_ = VEXA_ERROR(kErrBadArgument);
        return refused;
    }
    Str out = withCapacity(total);
    if (out.pending_)
        return out;
    if (ea || eb) {
        out.pending_ = ea ? ea : eb;
        return out;
    }
    if (nullOperand) {
        out.pending_ = VEXA_ERROR(kErrBadArgument);
        return out;
    }
    out.appendBytes(a, na);
    out.appendBytes(b, nb);
    return out;
}

Str operator+(const Str& a, const char* b)
{
    return Str::joined(a.data_, a.length_, a.pending_, b, b ? static_cast<std::uint32_t>(std::strlen(b)) : 0, 0);
}
Str operator+(const char* a, const Str& b)
{
    return Str::joined(a, a ? static_cast<std::uint32_t>(std::strlen(a)) : 0, 0, b.data_, b.length_, b.pending_);
}
Str operator+(const Str& a, char b) { return Str::joined(a.data_, a.length_, a.pending_, &b, 1, 0); }
Str operator+(char a, const Str& b) { return Str::joined(&a, 1, 0, b.data_, b.length_, b.pending_); }
Str operator+(const Str& a, const Str& b)
{
    return Str::joined(a.data_, a.length_, a.pending_, b.data_, b.length_, b.pending_);
}

// Code-paged strings.

Error NLStr::assign(const char* text, std::uint32_t length, std::uint32_t codePage)
{
    codePage_ = codePage;
    return Str::assign(text, length);
}

NLStr& NLStr::operator=(const NLStr& other)
{
    codePage_ = other.codePage_;
    Str::operator=(other);
    return *this;
}

Error NLStr::convertTo(std::uint32_t codePage)
{
    if (Error e = pendingError())
        return e;
    if (Error e = CodePage::translate(codePage_, codePage, bytes(), length()))
        return VEXA_SITE(e);
    codePage_ = codePage;
    return 0;
}

bool NLStr::operator==(const NLStr& other) const
{
    if (codePage_ == other.codePage_)
        return Str::operator==(other);
    NLStr converted(other);
    if (converted.pendingError() || converted.convertTo(codePage_))
        return false;
    return Str::operator==(converted);
}

NLStr& NLStr::operator+=(const NLStr& other)
{
    if (codePage_ == other.codePage_) {
        Str::operator+=(other);
        return *this;
    }
    NLStr converted(other);
    Error e = converted.pendingError();
    if (!e)
        e = converted.convertTo(codePage_);
    Error chain = 0;
    if (e && VEXA_PASS(chain, e)) {
        setPendingError(chain);
        return *this;
    }
    Str::operator+=(static_cast<const Str&>(converted));
    if (chain && !pendingError())
        setPendingError(chain);   // the warning of the translation
    return *this;
}

} // namespace vexa
