// messaging/services/core/ozmiattr.h — attributes: a 32-bit key with a byte
// value, as the server keeps them for users and servers, and their wire form.
//
// A marshalled attribute is a block (its end offset first), so a reader
// skips what it does not know. The extended attribute adds the has-value
// word: content may exist on the server although its bytes are not here.
#pragma once

#include "messaging/toolkit/ozmindr.h"

#include <cstdint>
#include <vector>

namespace prly {

class OzmiAttribute : public OzmiLongEntry {
public:
    explicit OzmiAttribute(std::uint32_t key = 0, const OzmiOpaque& value = OzmiOpaque())
        : OzmiLongEntry(key), value_(value)
    {
    }
    OzmiAttribute(const OzmiAttribute& other) : OzmiLongEntry(other.key()), value_(other.value_) {}
    OzmiAttribute& operator=(const OzmiAttribute&) = delete;

    const OzmiOpaque& value() const { return value_; }
    virtual void setValue(const OzmiOpaque& value) { value_ = value; }

    // Block end, key, and with useValue the value's length (0 unless
    // useOwnValue) and, with useOwnValue, its bytes.
    void marshal(OzmiNdr& writer, bool useValue, bool useOwnValue) const;
    // 1 when all was read; the key is taken over only while in no table. The
    // block is left at its end in every case.
    int unmarshal(OzmiNdr& reader, bool expectValue);

private:
    OzmiOpaque value_;
};

class OzmiAttributeEx : public OzmiAttribute {
public:
    OzmiAttributeEx() = default;
    OzmiAttributeEx(std::uint32_t key, const OzmiOpaque& value) : OzmiAttribute(key, value), hasValue_(value.length()) {}
    OzmiAttributeEx(std::uint32_t key, std::uint32_t hasValue) : OzmiAttribute(key), hasValue_(hasValue) {}
    OzmiAttributeEx(const OzmiAttributeEx& other) : OzmiAttribute(other), hasValue_(other.hasValue_) {}

    void setValue(const OzmiOpaque& value) override
    {
        OzmiAttribute::setValue(value);
        hasValue_ = value.length();
    }
    std::uint32_t hasValue() const { return hasValue_; }
    void setHasValue(std::uint32_t word) { hasValue_ = word; }
    bool complete() const { return hasValue_ == value().length(); }

    // Block end, the has-value word, and the inner attribute with a value
    // exactly when the word is not 0.
    void marshal(OzmiNdr& writer, bool useOwnValue) const;
    int unmarshal(OzmiNdr& reader);

private:
    std::uint32_t hasValue_ = 0;
};

// The storage service's list: a count, then each attribute with its value.
void marshalAttributes(OzmiNdr& writer, const std::vector<const OzmiAttribute*>& attributes);
bool unmarshalAttributes(OzmiNdr& reader, std::vector<OzmiAttribute>& attributes);

} // namespace prly
