// Helpers of the codec tests of the value-list, output and process kinds:
// distinctive records, storing and reading them back through the exported
// conversions, and looking at the keyed text they give.
#pragma once

#include "core/objects/cfgrecords2.h"
#include "core/objects/dataobj.h"
#include "core/util/vyxutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace keyedtest {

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
    // Gives a text kind's data object a buffer of the usual size holding text.
    void setText(const std::string& text) const
    {
        if (!data->pchText.get()) {
            vyxutil_utlMemAlloc(&data->pchText, 1, 1, static_cast<DWORD>(kDataObjTextBufferSize));
            data->lTextSize = kDataObjTextBufferSize;
        }
        char* buffer = data->pchText.get();
        ASSERT_LT(text.size(), vyxutil_utlMemSize(buffer));
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    }
};

// A zeroed record on the heap (some are 64 KB), with the kind's header as
// an initialised record has it.
template <class Record>
std::unique_ptr<Record> newRecord(LONG kind, LONG libType = vyxLibTypeBrixomDS)
{
    auto record = std::make_unique<Record>();
    vyxdmobj_ObjectInitialize(asDmObj(record.get()), libType, kind, nullptr);
    return record;
}

// Distinctive values: each call gives a text or number no other call gives.
class Filler {
public:
    // A text of the given length (default: the whole field) that starts with
    // a number of its own and holds an inner blank.
    template <std::size_t N>
    void operator()(char (&field)[N], std::size_t length = N - 1)
    {
        std::string text = std::to_string(++n_) + " ";
        for (char c = 'a'; text.size() < length; c = c == 'z' ? 'a' : static_cast<char>(c + 1))
            text += c;
        text.resize(length);
        if (!text.empty() && text.back() == ' ')
            text.back() = '_';   // readers trim a trailing blank
        std::memcpy(field, text.data(), text.size());
        field[text.size()] = '\0';
    }
    // Large, negative as a LONG, different each time.
    LONG number() { return static_cast<LONG>(0x80000000u + 7919u * static_cast<DWORD>(++n_)); }

private:
    int n_ = 0;
};

// Two lines joined by CR LF, as a multi-line text reads back.
template <std::size_t N>
void twoLines(char (&field)[N])
{
    vyxutil_utlSafeStrcpy(field, "First line\r\nsecond line");
}

template <class Record>
void fillBlocks(Record& r, Filler& fill)
{
    fill(r.hdr.achName);
    fill(r.hdr.achShortId);
    fill(r.hdr.achName2);
    r.hdr.dwFlags = 0x1D;   // the bits the header block carries
    r.hdr.lStoreTime = fill.number();
    fill(r.cfg.achReplicatedFrom);
    r.cfg.lReplicatedTime = fill.number();
}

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

// Stores the record for the library type (the formatter must leave it as it
// was) and reads it back into a zeroed record.
template <class Record>
std::unique_ptr<Record> storeAndRead(StoredForm& form, Record& record, LONG libType, HRESULT stored = S_OK)
{
    record.hdr.libType = libType;
    auto before = std::make_unique<Record>(record);
    EXPECT_EQ(vyxdataobj_DataObjFromDmObj(form.data, asDmObj(&record), libType), stored);
    EXPECT_EQ(firstDifference(before.get(), &record, sizeof(Record)), -1) << "the formatter changed the record";
    auto back = std::make_unique<Record>();
    std::memset(static_cast<void*>(back.get()), 0, sizeof(Record));
    EXPECT_EQ(vyxdataobj_DmObjFromDataObj(asDmObj(back.get()), form.data, libType), S_OK);
    return back;
}

template <class Record>
void expectRoundTrip(Record& record, LONG libType, const std::string& what)
{
    StoredForm form;
    auto back = storeAndRead(form, record, libType);
    EXPECT_EQ(firstDifference(&record, back.get(), sizeof(Record)), -1) << what;
}

// Reads a keyed text into a record that starts as start (zeroed when null).
template <class Record>
std::unique_ptr<Record> readText(LONG kind, const std::string& text, LONG libType = vyxLibTypeBrixomDS,
                                 HRESULT read = S_OK)
{
    StoredForm form;
    form.data->hdr.objType = kind;
    form.data->hdr.libType = libType;
    form.setText(text);
    auto back = std::make_unique<Record>();
    std::memset(static_cast<void*>(back.get()), 0, sizeof(Record));
    EXPECT_EQ(vyxdataobj_DmObjFromDataObj(asDmObj(back.get()), form.data, libType), read);
    return back;
}

// The fields of a keyed text as "tag=value", 0x06 and 0x07 shown as '{' and
// '|'.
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

// The kind's own fields: those after the header and common blocks.
inline std::vector<std::string> ownFieldsOf(const std::string& text)
{
    std::vector<std::string> own;
    for (const auto& field : fieldsOf(text)) {
        const long tag = std::stol(field.substr(0, field.find('=')));
        if (!(tag >= 1 && tag <= 14) && tag != 20 && tag != 21)
            own.push_back(field);
    }
    return own;
}

inline std::vector<LONG> ownTagsOf(const std::string& text)
{
    std::vector<LONG> tags;
    for (const auto& field : ownFieldsOf(text))
        tags.push_back(std::stol(field.substr(0, field.find('='))));
    return tags;
}

// The keyed text of the record stored for the library type.
template <class Record>
std::string storedText(Record& record, LONG libType = vyxLibTypeBrixomDS, HRESULT stored = S_OK)
{
    StoredForm form;
    EXPECT_EQ(vyxdataobj_DataObjFromDmObj(form.data, asDmObj(&record), libType), stored);
    return form.text();
}

} // namespace keyedtest
