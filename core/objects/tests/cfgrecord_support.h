// Records and stored forms for the codec tests: records that free
// themselves, distinctive field values, and the round trip through the
// stored form.
#pragma once

#include "core/objects/dataobj.h"
#include "core/util/vyxutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace cfgtest {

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

// A DataObj that frees itself.
class StoredForm {
public:
    StoredForm() { vyxdataobj_DataObjAlloc(&data_); }
    ~StoredForm() { vyxdataobj_DataObjAllocFree(&data_); }
    StoredForm(const StoredForm&) = delete;
    StoredForm& operator=(const StoredForm&) = delete;

    DataObj* data() const { return data_; }
    std::string text() const
    {
        const char* buffer = data_->pchText.get();
        return buffer ? std::string(buffer, ::strnlen(buffer, vyxutil_utlMemSize(buffer))) : std::string();
    }
    // A stored form of the kind holding the given keyed text, as a repository
    // layer hands it over.
    void setText(LONG kind, const std::string& text) const
    {
        data_->hdr.objType = kind;
        if (!data_->pchText.get()) {
            ASSERT_EQ(vyxutil_utlMemAlloc(&data_->pchText, 1, 1, kDataObjTextBufferSize), S_OK);
        }
        ASSERT_LT(text.size(), static_cast<std::size_t>(kDataObjTextBufferSize));
        std::memcpy(data_->pchText.get(), text.c_str(), text.size() + 1);
    }

private:
    DataObj* data_ = nullptr;
};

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

} // namespace cfgtest
