// Helpers of the keyed-text codec tests: stored forms and records that free
// themselves, records filled with distinctive values, storing and reading
// them back through the exported conversions, and looking at the keyed text
// they give.
#pragma once

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/keyed/dataobj.h"
#include "core/util/vyxutil.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace codectest {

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
    // Puts text in the text buffer, giving a text kind's data object a buffer
    // of the usual size first when it has none.
    void setText(const std::string& text) const
    {
        if (!data->pchText.get()) {
            ASSERT_EQ(vyxutil_utlMemAlloc(&data->pchText, 1, 1, static_cast<DWORD>(kDataObjTextBufferSize)), S_OK);
            data->lTextSize = kDataObjTextBufferSize;
        }
        char* buffer = data->pchText.get();
        ASSERT_LT(text.size(), vyxutil_utlMemSize(buffer));
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    }
    // A text kind's data object holding the given keyed text, as a
    // repository layer hands it over.
    void setText(LONG kind, const std::string& text) const
    {
        data->hdr.objType = kind;
        setText(text);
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
};

// A record of a kind (initialised as the kind initialises it), or an emptied
// record of the largest size when kind is 0; freed with its lists.
class Record {
public:
    explicit Record(LONG kind = 0, LONG libType = 0)
    {
        EXPECT_EQ(vyxdmobj_ObjectAllocInitialize(&obj_, libType, kind, nullptr), S_OK);
    }
    ~Record() { vyxdmobj_ObjectAllocFree(&obj_); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    DmObj* obj() const { return obj_; }
    template <class T>
    T& as() const
    {
        return *reinterpret_cast<T*>(obj_);
    }

private:
    DmObj* obj_ = nullptr;
};

// A record of a kind, as many bytes as the kind's record (heap: some are
// nearly 100 KB).
struct RecordBytes {
    std::vector<BYTE> bytes;

    explicit RecordBytes(LONG kind)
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
inline RecordBytes newRecordBytes(LONG kind, LONG libType)
{
    RecordBytes r(kind);
    EXPECT_EQ(vyxdmobj_ObjectInitialize(r.obj(), libType, kind, nullptr), S_OK);
    return r;
}

// A zeroed record on the heap (some records are 65 KB).
template <class Record>
std::unique_ptr<Record> zeroed()
{
    auto record = std::make_unique<Record>();
    std::memset(static_cast<void*>(record.get()), 0, sizeof(Record));
    return record;
}

// A zeroed record of the kind with a header that every conversion keeps.
template <class Record>
std::unique_ptr<Record> newRecord(LONG kind, LONG libType, const char* name)
{
    auto record = zeroed<Record>();
    record->hdr.objType = kind;
    record->hdr.libType = libType;
    vyxutil_utlSafeStrcpy(record->hdr.achName, name);
    return record;
}

// A record on the heap with the kind's header as an initialised record has it.
template <class Record>
std::unique_ptr<Record> newRecord(LONG kind, LONG libType = vyxLibTypeBrixomDS)
{
    auto record = std::make_unique<Record>();
    vyxdmobj_ObjectInitialize(asDmObj(record.get()), libType, kind, nullptr);
    return record;
}

// prefix followed by the number (written so, not as literal + string, which
// g++ 12 wrongly warns about in optimised builds).
inline std::string numbered(std::string prefix, long n)
{
    prefix += std::to_string(n);
    return prefix;
}

// Fills a text field, starting with the seed, to the given length (its full
// width by default), so that a field written or read at the wrong place or
// with the wrong width shows.
inline void fill(char* field, std::size_t size, std::string_view seed, std::size_t length)
{
    ASSERT_LT(length, size);
    std::string text(seed);
    for (char c = 'a'; text.size() < length; c = c == 'z' ? 'a' : static_cast<char>(c + 1))
        text += c;
    text.resize(length);
    std::memcpy(field, text.data(), text.size());
    field[text.size()] = '\0';
}
template <std::size_t N>
void fill(char (&field)[N], std::string_view seed, std::size_t length = N - 1)
{
    fill(field, N, seed, length);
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

// A text of exactly width - 1 characters starting with seed, so that a field
// filled with it is full and a cut by one byte shows.
template <std::size_t N>
void fillText(char (&field)[N], const char* seed)
{
    std::string text = seed;
    for (char c = 'a'; text.size() < N - 1; c = c == 'z' ? 'a' : static_cast<char>(c + 1))
        text += c;
    text.resize(N - 1);
    std::memcpy(field, text.c_str(), N);
}

template <std::size_t N>
void setText(char (&field)[N], const char* text)
{
    vyxutil_utlSafeStrcpy(field, text);
}

// A description of full width with line breaks, as an editor leaves it.
template <std::size_t N>
void fillDescription(char (&field)[N])
{
    std::string text;
    for (int line = 1; text.size() < N - 1; ++line)
        text += "Line " + std::to_string(line) + " of the description\r\n";
    text.resize(N - 1);
    if (text.back() == '\r')
        text.back() = '.';   // a break is kept whole or not at all
    std::memcpy(field, text.c_str(), N);
}

// Header fields the header block carries, all set.
inline void fillHeader(DmObjHeader& hdr, const char* name)
{
    setText(hdr.achName, name);
    setText(hdr.achShortId, "S-12345678");
    fillText(hdr.achName2, "second name ");
    hdr.dwFlags |= kDmObjFlagStored | kDmObjFlagHasFile | kDmObjFlagFileKind | kDmObjFlagBit4;
    hdr.lStoreTime = 1700000123;
}

inline void fillCommon(DmObjCfgBlock& cfg)
{
    fillText(cfg.achReplicatedFrom, "Library East ");
    cfg.lReplicatedTime = -2;
}

// The bytes of a record, with the element handles of its lists zeroed: they
// name memory of this process and differ between two equal records.
inline std::vector<BYTE> recordBytes(const DmObj* obj, std::size_t size, const std::vector<std::size_t>& lists = {})
{
    const BYTE* start = reinterpret_cast<const BYTE*>(obj);
    std::vector<BYTE> bytes(start, start + size);
    for (std::size_t offset : lists)
        std::memset(bytes.data() + offset + offsetof(utlVyxList, pArray), 0, sizeof(plat::Slot<void>));
    return bytes;
}

// The elements of a list, as bytes.
inline std::vector<BYTE> listBytes(const utlVyxList& list, DWORD entrySize)
{
    const DWORD count = vyxutil_utlVyxListHeldCount(&list, entrySize);
    const BYTE* first = count ? static_cast<const BYTE*>(vyxutil_utlVyxListItem(&list, 0, entrySize)) : nullptr;
    return first ? std::vector<BYTE>(first, first + std::size_t{count} * entrySize) : std::vector<BYTE>();
}

// Keyed text from (tag, value) pairs.
inline std::string keyed(std::initializer_list<std::pair<LONG, std::string>> fields)
{
    std::string text;
    for (const auto& [tag, value] : fields)
        text += std::to_string(tag) + '\x05' + (value.empty() ? std::string(" ") : value) + '\x04';
    return text;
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
// The first byte at which two byte runs differ, 0 when their sizes differ,
// or -1.
inline long firstDifference(const std::vector<BYTE>& a, const std::vector<BYTE>& b)
{
    if (a.size() != b.size())
        return 0;
    return firstDifference(a.data(), b.data(), a.size());
}

// Stores the record for the library type and reads it back into a record
// that starts as start (zeroed when null). The formatter must leave the
// record as it was. Returns the record read; the stored form stays in form.
template <class Record>
std::unique_ptr<Record> storeAndRead(StoredForm& form, Record& record, LONG libType, HRESULT stored = S_OK,
                                     const Record* start = nullptr)
{
    record.hdr.libType = libType;
    auto before = zeroed<Record>();
    std::memcpy(static_cast<void*>(before.get()), &record, sizeof(Record));
    EXPECT_EQ(vyxdataobj_DataObjFromDmObj(form.data, asDmObj(&record), libType), stored);
    EXPECT_EQ(firstDifference(before.get(), &record, sizeof(Record)), -1) << "the formatter changed the record";
    auto back = zeroed<Record>();
    if (start)
        std::memcpy(static_cast<void*>(back.get()), start, sizeof(Record));
    EXPECT_EQ(vyxdataobj_DmObjFromDataObj(asDmObj(back.get()), form.data, libType), S_OK);
    return back;
}
template <class Record>
std::unique_ptr<Record> storeAndRead(StoredForm& form, Record& record, LONG libType, const Record* start)
{
    return storeAndRead(form, record, libType, S_OK, start);
}

// Stores the record and reads it back into an emptied record of its kind.
// The conversion must not change the record (its tick field is already
// set). Returns the record read.
inline RecordBytes storeAndRead(StoredForm& form, RecordBytes& record, LONG libType, HRESULT expected = S_OK)
{
    const std::vector<BYTE> before = record.bytes;
    EXPECT_EQ(vyxdataobj_DataObjFromDmObj(form.data, record.obj(), libType), expected);
    EXPECT_EQ(firstDifference(before, record.bytes), -1) << "the conversion changed the record";
    RecordBytes back(record.obj()->hdr.objType);
    EXPECT_EQ(vyxdataobj_DmObjFromDataObj(back.obj(), form.data, libType), S_OK);
    return back;
}

// A round trip of a byte record: its kind, the library type and what fills
// the record beyond its blocks.
struct RoundTrip {
    const char* what;
    LONG kind;
    LONG libType;
    std::function<void(RecordBytes&)> fill;
};

// Fills the blocks and the case's fields, stores and reads back; the record
// read must equal the one stored. The stored form stays in form.
inline void expectRoundTrip(StoredForm& form, const RoundTrip& c)
{
    RecordBytes record = newRecordBytes(c.kind, c.libType);
    fillBlocks(record.obj());
    c.fill(record);
    RecordBytes back = storeAndRead(form, record, c.libType);
    EXPECT_EQ(firstDifference(record.bytes, back.bytes), -1) << c.what;
}

// Stores and reads back; the record read must equal the one stored.
template <class Record>
void expectRoundTrip(Record& record, LONG libType, const std::string& what, const Record* start = nullptr)
{
    StoredForm form;
    auto back = storeAndRead(form, record, libType, S_OK, start);
    EXPECT_EQ(firstDifference(&record, back.get(), sizeof(Record)), -1) << what;
}

// Reads a keyed text into a record that starts as start (zeroed when null).
template <class Record>
std::unique_ptr<Record> readText(LONG kind, LONG libType, const std::string& text, const Record* start = nullptr,
                                 HRESULT read = S_OK)
{
    StoredForm form;
    form.data->hdr.libType = libType;
    form.setText(kind, text);
    auto back = zeroed<Record>();
    if (start)
        std::memcpy(static_cast<void*>(back.get()), start, sizeof(Record));
    EXPECT_EQ(vyxdataobj_DmObjFromDataObj(asDmObj(back.get()), form.data, libType), read);
    return back;
}
// The same with the text first and the library type defaulted.
template <class Record>
std::unique_ptr<Record> readText(LONG kind, const std::string& text, LONG libType = vyxLibTypeBrixomDS,
                                 HRESULT read = S_OK)
{
    return readText<Record>(kind, libType, text, nullptr, read);
}

// Reads a text kind's keyed text into an emptied record of the kind.
inline RecordBytes readText(LONG kind, LONG libType, const std::string& text)
{
    StoredForm form;
    form.setText(kind, text);
    RecordBytes back(kind);
    EXPECT_EQ(vyxdataobj_DmObjFromDataObj(back.obj(), form.data, libType), S_OK);
    return back;
}

// The keyed text of the record stored for the library type.
template <class Record>
std::string storedText(Record& record, LONG libType = vyxLibTypeBrixomDS, HRESULT stored = S_OK)
{
    StoredForm form;
    EXPECT_EQ(vyxdataobj_DataObjFromDmObj(form.data, asDmObj(&record), libType), stored);
    return form.text();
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

inline LONG tagOf(const std::string& field) { return std::stol(field.substr(0, field.find('='))); }

// The tags of a keyed text in order.
inline std::vector<LONG> tagsOf(const std::string& text)
{
    std::vector<LONG> tags;
    for (const auto& field : fieldsOf(text))
        tags.push_back(tagOf(field));
    return tags;
}

inline int countTag(const std::string& text, LONG tag)
{
    int n = 0;
    for (LONG t : tagsOf(text))
        n += t == tag;
    return n;
}

// The kind's own fields: those after the header block (1 to 14) and the
// common block (20, 21).
inline std::vector<std::string> ownFieldsOf(const std::string& text)
{
    std::vector<std::string> own;
    for (const auto& field : fieldsOf(text)) {
        const LONG tag = tagOf(field);
        if (!(tag >= 1 && tag <= 14) && tag != 20 && tag != 21)
            own.push_back(field);
    }
    return own;
}

inline std::vector<LONG> ownTagsOf(const std::string& text)
{
    std::vector<LONG> tags;
    for (const auto& field : ownFieldsOf(text))
        tags.push_back(tagOf(field));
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

} // namespace codectest
