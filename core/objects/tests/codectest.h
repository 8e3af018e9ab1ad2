// Helpers of the kind codec tests: filling records with distinctive values,
// storing and reading them back through the exported conversions.
#pragma once

#include "core/objects/cfgrecords.h"
#include "core/objects/dataobj.h"
#include "core/util/vyxutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace codectest {

// A DataObj that frees itself.
struct StoredForm {
    DataObj* data = nullptr;
    StoredForm() { vyxdataobj_DataObjAlloc(&data); }
    ~StoredForm() { vyxdataobj_DataObjAllocFree(&data); }
    StoredForm(const StoredForm&) = delete;
    StoredForm& operator=(const StoredForm&) = delete;

    std::string text() const
    {
        const char* buffer = data->pchText.get();
        return buffer ? std::string(buffer, ::strnlen(buffer, vyxutil_utlMemSize(buffer))) : std::string();
    }
    void setText(const std::string& text) const
    {
        char* buffer = data->pchText.get();
        ASSERT_NE(buffer, nullptr);
        ASSERT_LT(text.size(), vyxutil_utlMemSize(buffer));
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    }
    // A fixed field of the data object from offset 940 on.
    std::string textAt(std::size_t offset, std::size_t size) const
    {
        const char* at = reinterpret_cast<const char*>(data) + offset;
        return std::string(at, ::strnlen(at, size));
    }
    LONG longAt(std::size_t offset) const
    {
        LONG value;
        std::memcpy(&value, reinterpret_cast<const BYTE*>(data) + offset, sizeof value);
        return value;
    }
};

// prefix followed by the number (written so, not as literal + string, which
// g++ 12 wrongly warns about in optimised builds).
inline std::string numbered(std::string prefix, long n)
{
    prefix += std::to_string(n);
    return prefix;
}

// A zeroed record on the heap (some records are 65 KB).
template <class Record>
std::unique_ptr<Record> zeroed()
{
    auto record = std::make_unique<Record>();
    std::memset(static_cast<void*>(record.get()), 0, sizeof(Record));
    return record;
}

// A record of the kind with a header that every conversion keeps.
template <class Record>
std::unique_ptr<Record> newRecord(LONG kind, LONG libType, const char* name)
{
    auto record = zeroed<Record>();
    record->hdr.objType = kind;
    record->hdr.libType = libType;
    vyxutil_utlSafeStrcpy(record->hdr.achName, name);
    return record;
}

// Fills a text field to its full width, starting with the seed, so that a
// field written or read at the wrong place or with the wrong width shows.
template <std::size_t N>
void fill(char (&field)[N], std::string_view seed, std::size_t length = N - 1)
{
    std::string text(seed);
    for (char c = 'a'; text.size() < length; c = c == 'z' ? 'a' : static_cast<char>(c + 1))
        text += c;
    text.resize(length);
    std::memcpy(field, text.data(), text.size());
    field[text.size()] = '\0';
}

// The header fields the header block carries, distinctive.
template <class Record>
void fillHeaderBlock(Record& r)
{
    fill(r.hdr.achName, "Name-");
    fill(r.hdr.achShortId, "S");
    fill(r.hdr.achName2, "Second-");
    r.hdr.dwFlags |= 0x1D;   // bits 0, 2, 3, 4
    r.hdr.lStoreTime = -1234567;
}
template <class Record>
void fillCommonBlock(Record& r)
{
    fill(r.cfg.achReplicatedFrom, "Lib-");
    r.cfg.lReplicatedTime = -7654321;
}

// Bits of a flag word for a round trip: run once with alt false and once
// with alt true, so that every carried bit is seen set and clear and a bit
// stored at its neighbour's place shows.
inline DWORD bitsPattern(DWORD mask, bool alt) { return (alt ? 0x5A5A5A5Au : 0xA5A5A5A5u) & mask; }

// The first byte at which two records differ, or -1.
inline long firstDifference(const void* a, const void* b, std::size_t size)
{
    const auto* x = static_cast<const BYTE*>(a);
    const auto* y = static_cast<const BYTE*>(b);
    for (std::size_t i = 0; i < size; ++i)
        if (x[i] != y[i])
            return static_cast<long>(i);
    return -1;
}

// Stores the record for the library type and reads it back into a record
// that starts as start (zeroed unless given). The formatter must leave the
// record as it was. Returns the record read; the stored form stays in form.
template <class Record>
std::unique_ptr<Record> storeAndRead(StoredForm& form, Record& record, LONG libType, const Record* start = nullptr)
{
    record.hdr.libType = libType;
    auto before = zeroed<Record>();
    std::memcpy(static_cast<void*>(before.get()), &record, sizeof(Record));
    EXPECT_EQ(vyxdataobj_DataObjFromDmObj(form.data, asDmObj(&record), libType), S_OK);
    EXPECT_EQ(firstDifference(before.get(), &record, sizeof(Record)), -1) << "the formatter changed the record";
    auto back = zeroed<Record>();
    if (start)
        std::memcpy(static_cast<void*>(back.get()), start, sizeof(Record));
    EXPECT_EQ(vyxdataobj_DmObjFromDataObj(asDmObj(back.get()), form.data, libType), S_OK);
    return back;
}

// Stores and reads back; the record read must equal the one stored.
template <class Record>
void expectRoundTrip(Record& record, LONG libType, const char* what, const Record* start = nullptr)
{
    StoredForm form;
    auto back = storeAndRead(form, record, libType, start);
    EXPECT_EQ(firstDifference(&record, back.get(), sizeof(Record)), -1) << what;
}

// Reads a keyed text into a record that starts as start (zeroed when null).
template <class Record>
std::unique_ptr<Record> readText(LONG kind, LONG libType, const std::string& text, const Record* start = nullptr)
{
    StoredForm form;
    form.data->hdr.objType = kind;
    form.data->hdr.libType = libType;
    form.data->lTextSize = kDataObjTextBufferSize;
    vyxutil_utlMemAlloc(&form.data->pchText, 1, 1, static_cast<DWORD>(kDataObjTextBufferSize));
    form.setText(text);
    auto back = zeroed<Record>();
    if (start)
        std::memcpy(static_cast<void*>(back.get()), start, sizeof(Record));
    EXPECT_EQ(vyxdataobj_DmObjFromDataObj(asDmObj(back.get()), form.data, libType), S_OK);
    return back;
}

// The fields of a keyed text as "tag=value" in order, 0x06 and 0x07 shown
// as '{' and '|'.
inline std::vector<std::string> fieldsOf(const std::string& text)
{
    std::vector<std::string> fields;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\x04', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string field = text.substr(pos, end - pos);
        for (char& c : field)
            c = c == '\x05' ? '=' : c == '\x06' ? '{' : c == '\x07' ? '|' : c;
        fields.push_back(field);
        pos = end + 1;
    }
    return fields;
}

// The tags of a keyed text in order.
inline std::vector<LONG> tagsOf(const std::string& text)
{
    std::vector<LONG> tags;
    for (const auto& field : fieldsOf(text))
        tags.push_back(std::stol(field.substr(0, field.find('='))));
    return tags;
}

inline int countTag(const std::string& text, LONG tag)
{
    int n = 0;
    for (LONG t : tagsOf(text))
        n += t == tag;
    return n;
}

} // namespace codectest
