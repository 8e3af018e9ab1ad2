// Helpers of the stored-form tests of requests and client configuration:
// records of a kind filled with distinctive values, stored and read back
// through the exported conversions.
#pragma once

#include "core/objects/dataobj.h"
#include "core/util/vyxutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace storedform {

// A DataObj that frees itself.
struct StoredForm {
    DataObj* data = nullptr;
    StoredForm() { vyxdataobj_DataObjAlloc(&data); }
    ~StoredForm() { vyxdataobj_DataObjAllocFree(&data); }
    StoredForm(const StoredForm&) = delete;
    StoredForm& operator=(const StoredForm&) = delete;

    BYTE* at(std::size_t offset) const { return reinterpret_cast<BYTE*>(data) + offset; }
    // The keyed text of a text kind.
    std::string text() const
    {
        const char* buffer = data->pchText.get();
        return buffer ? std::string(buffer, ::strnlen(buffer, vyxutil_utlMemSize(buffer))) : std::string();
    }
    // A text at a fixed place of the DataObj, up to its NUL or its size.
    std::string textAt(std::size_t offset, std::size_t size) const
    {
        const char* text = reinterpret_cast<const char*>(at(offset));
        return std::string(text, ::strnlen(text, size));
    }
    LONG longAt(std::size_t offset) const
    {
        LONG value;
        std::memcpy(&value, at(offset), sizeof value);
        return value;
    }
    void setLongAt(std::size_t offset, LONG value) const { std::memcpy(at(offset), &value, sizeof value); }
    // A text kind's data object holding the given keyed text, as a
    // repository layer hands it over.
    void setText(LONG kind, const std::string& text) const
    {
        data->hdr.objType = kind;
        data->lTextSize = kDataObjTextBufferSize;
        ASSERT_EQ(vyxutil_utlMemAlloc(&data->pchText, 1, 1, static_cast<DWORD>(kDataObjTextBufferSize)), S_OK);
        ASSERT_LT(text.size(), static_cast<std::size_t>(kDataObjTextBufferSize));
        std::memcpy(data->pchText.get(), text.c_str(), text.size() + 1);
    }
};

// A record of a kind, as many bytes as the kind's record (heap: some are
// nearly 100 KB).
struct Record {
    std::vector<BYTE> bytes;

    explicit Record(LONG kind)
    {
        const DmObjKind* row = nullptr;
        EXPECT_EQ(vyxdmobj_ObjectKindLookup(&row, kind), S_OK);
        bytes.assign(row ? static_cast<std::size_t>(row->size) : sizeof(DmObjHeader), 0);
    }
    DmObj* obj() { return reinterpret_cast<DmObj*>(bytes.data()); }
    template <class T>
    T& as()
    {
        EXPECT_EQ(sizeof(T), bytes.size());
        return *reinterpret_cast<T*>(bytes.data());
    }
};

// A new record of the kind, initialised as a client makes one.
inline Record newRecord(LONG kind, LONG libType)
{
    Record r(kind);
    EXPECT_EQ(vyxdmobj_ObjectInitialize(r.obj(), libType, kind, nullptr), S_OK);
    return r;
}

// Fills a text field, starting with the seed, to the given length (its full
// width by default), so that a field written or read at the wrong place or
// with the wrong width shows.
inline void fill(char* field, std::size_t size, std::string_view seed, std::size_t length)
{
    std::string text(seed);
    for (char c = 'a'; text.size() < length; c = c == 'z' ? 'a' : static_cast<char>(c + 1))
        text += c;
    text.resize(length);
    std::memcpy(field, text.data(), text.size());
    field[text.size()] = '\0';
    (void)size;
}
template <std::size_t N>
void fill(char (&field)[N], std::string_view seed, std::size_t length = N - 1)
{
    ASSERT_LT(length, N);
    fill(field, N, seed, length);
}

// The header fields the header block carries, and the common block.
inline void fillBlocks(DmObj* obj)
{
    fill(obj->hdr.achName, "Name-");
    fill(obj->hdr.achShortId, "4000000001");
    fill(obj->hdr.achName2, "Second-");
    obj->hdr.dwFlags |= 0x1D;   // bits 0, 2, 3, 4
    obj->hdr.lStoreTime = -1234567;
    auto* cfg = reinterpret_cast<DmObjCfgBlock*>(obj + 1);
    fill(cfg->achReplicatedFrom, "Lib-");
    cfg->lReplicatedTime = -7654321;
}

// The first byte at which two byte runs differ, or -1.
inline long firstDifference(const std::vector<BYTE>& a, const std::vector<BYTE>& b)
{
    if (a.size() != b.size())
        return 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return static_cast<long>(i);
    return -1;
}

// Stores the record and reads it back into an emptied record of its kind.
// The conversion must not change the record (its tick field is already
// set). Returns the record read.
inline Record storeAndRead(StoredForm& form, Record& record, LONG libType, HRESULT expected = S_OK)
{
    const std::vector<BYTE> before = record.bytes;
    EXPECT_EQ(vyxdataobj_DataObjFromDmObj(form.data, record.obj(), libType), expected);
    EXPECT_EQ(firstDifference(before, record.bytes), -1) << "the conversion changed the record";
    Record back(record.obj()->hdr.objType);
    EXPECT_EQ(vyxdataobj_DmObjFromDataObj(back.obj(), form.data, libType), S_OK);
    return back;
}

// Reads a text kind's keyed text into an emptied record of the kind.
inline Record readText(LONG kind, LONG libType, const std::string& text)
{
    StoredForm form;
    form.setText(kind, text);
    Record back(kind);
    EXPECT_EQ(vyxdataobj_DmObjFromDataObj(back.obj(), form.data, libType), S_OK);
    return back;
}

// The fields of a keyed text as "tag=value", 0x06 and 0x07 shown as '{'
// and '|'.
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

// The tags after the header block (1 to 14) and the common block (20, 21).
inline std::vector<LONG> ownTagsOf(const std::string& text)
{
    std::vector<LONG> tags;
    for (LONG tag : tagsOf(text))
        if (tag > 21)
            tags.push_back(tag);
    return tags;
}

// The value of the first field with the tag, or "(none)".
inline std::string valueOf(const std::string& text, LONG tag)
{
    const std::string prefix = std::to_string(tag) + "=";
    for (const auto& field : fieldsOf(text))
        if (field.compare(0, prefix.size(), prefix) == 0)
            return field.substr(prefix.size());
    return "(none)";
}

} // namespace storedform
