// core/objects/entrytext.h — building and reading the entries that kind
// codecs put inside one keyed-text value: 0x06 opens an entry, 0x07 ends each
// of its elements. Internal to QanObj.
#pragma once

#include "core/objects/keyedtext.h"

#include <string>
#include <string_view>

// Builds one value of entries. Texts taken from a record are checked: one
// holding a control byte spoils the value, and the codec refuses the field.
class EntryText {
public:
    // 0x06: a new entry.
    void open() { value_ += kKeyedEntryStart; }
    void text(std::string_view element)
    {
        if (dataObjHasControlChar(element))
            refused_ = true;
        value_ += element;
        value_ += kKeyedElementEnd;
    }
    template <std::size_t N>
    void text(const char (&field)[N])
    {
        text(dataObjFieldText(field));
    }
    void number(LONG element) { raw(std::to_string(element)); }
    void unsignedNumber(DWORD element) { raw(std::to_string(element)); }
    void bits(DWORD word, unsigned shift, unsigned width = 1) { number(static_cast<LONG>(dataObjBits(word, shift, width))); }
    // Writes the value into the field, or refuses it.
    void writeTo(KeyedTextWriter& out, LONG tag) const
    {
        if (refused_)
            out.refuse(kDataObjControlCharRefused);
        else
            out.entry(tag, value_);
    }
    const std::string& value() const { return value_; }
    bool refused() const { return refused_; }

private:
    void raw(const std::string& element)
    {
        value_ += element;
        value_ += kKeyedElementEnd;
    }

    std::string value_;
    bool refused_ = false;
};

// Reads the entries of one value in order: leading 0x06 bytes are skipped and
// an entry runs to the next 0x06; inside it, each element runs to its 0x07.
// An element without its 0x07 is not an element: reading the entry stops.
class EntryReader {
public:
    explicit EntryReader(std::string_view value) : rest_(value) {}

    // Moves to the next entry; false when the value holds no more.
    bool nextEntry()
    {
        while (!rest_.empty() && rest_.front() == kKeyedEntryStart)
            rest_.remove_prefix(1);
        if (rest_.empty())
            return false;
        const std::size_t end = rest_.find(kKeyedEntryStart);
        entry_ = rest_.substr(0, end);
        rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end);
        return true;
    }
    // The next element of the current entry; false at its end.
    bool next(std::string_view& element)
    {
        const std::size_t end = entry_.find(kKeyedElementEnd);
        if (end == std::string_view::npos)
            return false;
        element = entry_.substr(0, end);
        entry_.remove_prefix(end + 1);
        return true;
    }
    // Conveniences over next(): false (field untouched) without an element.
    template <std::size_t N>
    bool text(char (&field)[N])
    {
        std::string_view element;
        if (!next(element))
            return false;
        dataObjStoreText(field, element);
        return true;
    }
    template <class Number>
    bool number(Number& field)
    {
        std::string_view element;
        if (!next(element))
            return false;
        dataObjStoreNumber(field, element);
        return true;
    }
    bool bits(DWORD& word, unsigned shift, unsigned width = 1)
    {
        std::string_view element;
        if (!next(element))
            return false;
        dataObjStoreBits(word, shift, width, element);
        return true;
    }

private:
    std::string_view rest_;
    std::string_view entry_;
};
