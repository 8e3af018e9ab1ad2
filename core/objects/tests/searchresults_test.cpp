#include "core/objects/variants/objvariant.h"
#include "core/objects/session/searchresults.h"
#include "core/util/vyxutil.h"
#include "platform/bytearray.h"

#include "resultset_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using qantest::ResultSet;
using qantest::Row;
using qantest::rowOf;
using Bytes = std::vector<BYTE>;

Row fixedRow(const std::string& id, const std::vector<std::string>& properties)
{
    Row row = {id, "1", "third " + id, "d1", "d2", "d3", id + ".doc"};
    row.insert(row.end(), properties.begin(), properties.end());
    return row;
}

void setIndexes(DocSearchResults* set, DWORD item, const std::vector<DWORD>& indexes)
{
    for (DWORD index : indexes)
        ASSERT_EQ(vyxdmobj_VyxIndexListAdd(&set->pItems.get()[item].indexes, index), S_OK);
}

std::vector<DWORD> indexesOf(const DocSearchResults* set, DWORD item)
{
    const utlVyxList& list = set->pItems.get()[item].indexes;
    const DWORD* entries = vyxutil_utlVyxListItems<DWORD>(list);
    return entries ? std::vector<DWORD>(entries, entries + list.dwNumInList) : std::vector<DWORD>{};
}

Bytes resultsStreamOf(const VARIANT* variant)
{
    Bytes bytes;
    vyxdmobj_ReadVariantForm(variant, [&](DmObjStreamIn& in) {
        bytes.assign(in.at, in.end);
        return S_OK;
    });
    return bytes;
}

// Three Holdfast rows with two properties; item 0 relates to items 1 and 2,
// item 2 is the child of item 1.
void buildThreeRows(DocSearchResults* set)
{
    qantest::buildResults(set, vyxLibTypeHoldfastMgr, {"Title", "Modified"},
                          {fixedRow("A", {"Alpha", "2024-01-31-13.45.07.000000"}), fixedRow("B", {"Beta", ""}),
                           fixedRow("C", {"Gamma", "x{QAN_TIME}"})});
    setIndexes(set, 0, {1, 2});
    set->pItems.get()[2].lParent = 1;
}

TEST(ResultSets, RoundTripThroughTheVariantFieldByField)
{
    const auto liveBefore = plat::slots::liveCount();
    {
        ResultSet source;
        buildThreeRows(source.get());
        plat::Variant form;
        ASSERT_EQ(vyxdmobj_DocSearchResultsWriteToVariant(&form, source.get()), S_OK);
        const DWORD expectedSize = 3372 + source->dwTextSize + 4 * (9 + 1) * 3 + 172 * 3 + 4 * 2;
        EXPECT_EQ(resultsStreamOf(&form).size(), expectedSize);

        ResultSet read;
        std::memset(static_cast<void*>(read.get()), 0x5A, sizeof read.set);
        ASSERT_EQ(vyxdmobj_DocSearchResultsCreateFromVariant(read.get(), &form), S_OK);
        ASSERT_EQ(read->dwNumRows, 3u);
        ASSERT_EQ(read->dwNumColumns, 9u);
        EXPECT_EQ(read->lLibType, vyxLibTypeHoldfastMgr);
        EXPECT_STREQ(read->achPropColumns + kSearchColumnDescSize, "Modified");
        for (DWORD r = 0; r < 3; ++r) {
            EXPECT_EQ(rowOf(read.get(), r), rowOf(source.get(), r)) << r;
            EXPECT_EQ(read->pRowValues.get()[r], 100 + r);
            EXPECT_EQ(read->pItems.get()[r].lRow, static_cast<LONG>(r));
        }
        EXPECT_EQ(read->pItems.get()[2].lParent, 1);
        EXPECT_EQ(indexesOf(read.get(), 0), (std::vector<DWORD>{1, 2}));
        EXPECT_NE(read->pItems.get()[0].indexes.pArray.get(), source->pItems.get()[0].indexes.pArray.get());
        EXPECT_TRUE(indexesOf(read.get(), 1).empty());

        ResultSet copy;
        ASSERT_EQ(vyxdmobj_DocSearchResultsCopy(copy.get(), source.get()), S_OK);
        EXPECT_EQ(rowOf(copy.get(), 2), rowOf(source.get(), 2));
    }
    EXPECT_EQ(plat::slots::liveCount(), liveBefore) << "every buffer and index list is released";
}

TEST(ResultSets, DamagedFormsAreRefused)
{
    ResultSet source;
    buildThreeRows(source.get());
    plat::Variant form;
    ASSERT_EQ(vyxdmobj_DocSearchResultsWriteToVariant(&form, source.get()), S_OK);
    const Bytes good = resultsStreamOf(&form);
    auto setLong = [](Bytes& b, std::size_t offset, DWORD v) { std::memcpy(b.data() + offset, &v, 4); };
    const std::size_t itemsStart = good.size() - 8 - 3 * 172;
    const struct {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"one byte short", [](Bytes& b) { b.pop_back(); }},
        {"one byte too many", [](Bytes& b) { b.push_back(0); }},
        {"shorter than the record", [](Bytes& b) { b.resize(3000); }},
        {"text size beyond the bytes", [&](Bytes& b) { setLong(b, 3360, 0x7FFFFFFF); }},
        {"rows beyond the bytes", [&](Bytes& b) { setLong(b, 3348, 0x10000000); }},
        {"columns times rows past 32 bits", [&](Bytes& b) { setLong(b, 3352, 0x40000001); }},
        {"items beyond the bytes", [&](Bytes& b) { setLong(b, 4, 0x01000000); }},
        {"an index count beyond the bytes", [&](Bytes& b) { setLong(b, itemsStart + 28, 1000); }},
    };
    const auto liveBefore = plat::slots::liveCount();
    for (const auto& c : cases) {
        Bytes damaged = good;
        c.damage(damaged);
        plat::Variant raw = plat::byteArrayVariant(damaged);
        DocSearchResults read;
        std::memset(static_cast<void*>(&read), 0x5A, sizeof read);
        EXPECT_EQ(vyxdmobj_DocSearchResultsCreateFromVariant(&read, &raw), E_FAIL) << c.what;
        const DocSearchResults zero{};
        EXPECT_EQ(std::memcmp(&read, &zero, sizeof read), 0) << c.what << ": left zeroed";
    }
    EXPECT_EQ(plat::slots::liveCount(), liveBefore) << "nothing is left allocated";
    plat::Variant notBytes;
    DocSearchResults read{};
    EXPECT_EQ(vyxdmobj_DocSearchResultsCreateFromVariant(&read, &notBytes), E_INVALIDARG);
}

TEST(ResultSets, AppendMergesRowsItemsAndIndexes)
{
    ResultSet destination;
    buildThreeRows(destination.get());
    ResultSet source;
    qantest::buildResults(source.get(), vyxLibTypeHoldfastMgr, {"Title", "Modified"},
                          {fixedRow("D", {"Delta", ""}), fixedRow("E", {"Epsilon", ""})});
    setIndexes(source.get(), 1, {0});
    source->pItems.get()[1].lParent = 0;
    const DWORD firstText = destination->dwTextSize;

    ASSERT_EQ(vyxdmobj_DocSearchResultsAppend(destination.get(), source.get()), S_OK);
    ASSERT_EQ(destination->dwNumRows, 5u);
    ASSERT_EQ(destination->dwNumItems, 5u);
    EXPECT_EQ(destination->dwTextSize, firstText + source->dwTextSize);
    for (DWORD c = 0; c < 9; ++c)
        EXPECT_GE(destination->pOffsets.get()[3 * 9 + c], firstText) << "appended offsets point after the first text";
    EXPECT_EQ(rowOf(destination.get(), 0)[7], "Alpha");
    EXPECT_EQ(rowOf(destination.get(), 3), rowOf(source.get(), 0));
    EXPECT_EQ(rowOf(destination.get(), 4), rowOf(source.get(), 1));
    EXPECT_EQ(destination->pRowValues.get()[4], 101u);
    const DocSearchResultItem* items = destination->pItems.get();
    EXPECT_EQ(items[3].lParent, -1);
    EXPECT_EQ(items[3].lRow, 3);
    EXPECT_EQ(items[4].lParent, 3);
    EXPECT_EQ(items[4].lRow, 4);
    EXPECT_EQ(items[2].lParent, 1);
    EXPECT_EQ(indexesOf(destination.get(), 0), (std::vector<DWORD>{1, 2}));
    EXPECT_EQ(indexesOf(destination.get(), 4), (std::vector<DWORD>{3}));
    EXPECT_EQ(indexesOf(source.get(), 1), (std::vector<DWORD>{0})) << "the source keeps its own";

    // A source without items changes nothing.
    ResultSet empty;
    const DocSearchResults before = destination.set;
    ASSERT_EQ(vyxdmobj_DocSearchResultsAppend(destination.get(), empty.get()), S_OK);
    EXPECT_EQ(std::memcmp(&before, destination.get(), sizeof before), 0);

    // A destination without items becomes a copy of the source.
    ResultSet fresh;
    fresh->dwNumColumns = 4;
    ASSERT_EQ(vyxdmobj_DocSearchResultsAppend(fresh.get(), source.get()), S_OK);
    EXPECT_EQ(fresh->dwNumRows, 2u);
    EXPECT_EQ(rowOf(fresh.get(), 1), rowOf(source.get(), 1));

    ResultSet narrow;
    qantest::buildResults(narrow.get(), vyxLibTypeHoldfastMgr, {"Title"}, {fixedRow("F", {"Phi"})});
    const DocSearchResults unchanged = destination.set;
    EXPECT_EQ(vyxdmobj_DocSearchResultsAppend(destination.get(), narrow.get()), E_FAIL);
    EXPECT_EQ(std::memcmp(&unchanged, destination.get(), sizeof unchanged), 0);
}

TEST(ResultSets, CopyingItemsAndRowsStaysWithinTheDestination)
{
    ResultSet source;
    buildThreeRows(source.get());
    source->pItems.get()[1].dwState = 0xFF;
    source->pItems.get()[1].dwState2 = 0xFF;
    source->pItems.get()[1].lLink = 7;
    source->pItems.get()[1].dwLinkData = 9;
    source->pItems.get()[2].lRow = -1;

    ResultSet destination;
    destination->dwNumColumns = 9;
    destination->dwNumRows = 2;
    destination->dwNumItems = 2;
    destination->dwTextSize = 60;
    ASSERT_EQ(vyxdmobj_DocSearchResultsAlloc(destination.get()), S_OK);
    DWORD cursor = 0;
    ASSERT_EQ(vyxdmobj_DocSearchResultsCopyItem(destination.get(), 0, 1, &cursor, source.get(), 1), S_OK);
    EXPECT_EQ(rowOf(destination.get(), 1), rowOf(source.get(), 1));
    EXPECT_GT(cursor, 0u);
    const DocSearchResultItem& copied = destination->pItems.get()[0];
    EXPECT_EQ(copied.dwState, 0x1Fu);
    EXPECT_EQ(copied.dwState2, 0xF8u);
    EXPECT_EQ(copied.lLink, -1);
    EXPECT_EQ(copied.lParent, -1);
    EXPECT_EQ(copied.lRow, 1);
    EXPECT_EQ(copied.dwLinkData, 0u);
    EXPECT_EQ(destination->pRowValues.get()[1], 101u);

    const DWORD before = cursor;
    EXPECT_EQ(vyxdmobj_DocSearchResultsCopyItem(destination.get(), 1, 0, &cursor, source.get(), 2), S_OK)
        << "an item without a row copies no row";
    EXPECT_EQ(cursor, before);
    EXPECT_EQ(destination->pItems.get()[1].lRow, -1);

    EXPECT_EQ(vyxdmobj_DocSearchResultsCopyDoc(destination.get(), 1, 0, &cursor, source.get(), 0), E_FAIL)
        << "the row's texts do not fit what is left of the text";
    EXPECT_EQ(cursor, before);
    for (DWORD c = 0; c < 9; ++c)
        EXPECT_EQ(destination->pOffsets.get()[c], 0u) << "nothing was written";
    EXPECT_EQ(destination->pRowValues.get()[0], 0u);
    EXPECT_EQ(vyxdmobj_DocSearchResultsCopyItem(destination.get(), 2, 0, &cursor, source.get(), 0), E_FAIL);
    EXPECT_EQ(vyxdmobj_DocSearchResultsCopyItem(destination.get(), 0, 0, &cursor, source.get(), 3), E_FAIL);
    EXPECT_EQ(vyxdmobj_DocSearchResultsCopyDoc(destination.get(), 0, 2, &cursor, source.get(), 0), E_FAIL);
    EXPECT_EQ(vyxdmobj_DocSearchResultsCopyDoc(destination.get(), 2, 0, &cursor, source.get(), 0), E_FAIL);
}

TEST(ResultSets, AllocExtendAndFree)
{
    ResultSet set;
    EXPECT_EQ(vyxdmobj_DocSearchResultsAlloc(set.get()), E_FAIL) << "nothing to allocate";
    set->dwNumColumns = 7;
    ASSERT_EQ(vyxdmobj_DocSearchResultsExtend(set.get(), 2, 50), S_OK);
    EXPECT_EQ(set->dwNumRows, 2u);
    EXPECT_EQ(set->dwNumItems, 2u);
    EXPECT_EQ(set->dwTextSize, 100u);
    EXPECT_GE(vyxutil_utlMemSize(set->pOffsets.get()), 2u * 7 * 4);
    EXPECT_GE(vyxutil_utlMemSize(set->pItems.get()), 2u * 172);
    setIndexes(set.get(), 1, {0});
    vyxdmobj_DocSearchResultsFree(set.get());
    const DocSearchResults zero{};
    EXPECT_EQ(std::memcmp(set.get(), &zero, sizeof zero), 0);
}

// Sets TZ for the life of the object.
struct TimeZone {
    explicit TimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            saved = old, had = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone()
    {
        if (had)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::string saved;
    bool had = false;
};

TEST(ResultSets, FieldTextsAndTimes)
{
    ResultSet set;
    buildThreeRows(set.get());
    const char* text = nullptr;
    LONG isTime = -1;
    ASSERT_EQ(vyxdmobj_DocSearchResultsGetDocFieldString(&text, &isTime, 0, 0, 1, set.get(), nullptr), S_OK);
    EXPECT_STREQ(text, "Alpha") << "formatting counts from the first property column";
    EXPECT_EQ(isTime, 0);
    ASSERT_EQ(vyxdmobj_DocSearchResultsGetDocFieldString(&text, &isTime, 0, 1, 1, set.get(), nullptr), S_OK);
    EXPECT_EQ(isTime, 1) << "the shape of a time";
    ASSERT_EQ(vyxdmobj_DocSearchResultsGetDocFieldString(&text, &isTime, 2, 8, 0, set.get(), nullptr), S_OK);
    EXPECT_STREQ(text, "x{QAN_TIME}");
    EXPECT_EQ(isTime, 1) << "the marker alone makes a time";
    for (auto [row, column, format] : {std::tuple{3u, 0u, 0}, std::tuple{0u, 9u, 0}, std::tuple{0u, 2u, 1}}) {
        text = nullptr;
        EXPECT_EQ(vyxdmobj_DocSearchResultsGetDocFieldString(&text, nullptr, row, column, format, set.get(), nullptr),
                  E_FAIL);
        EXPECT_STREQ(text, "");
    }

    std::vector<BYTE> layout(kColumnLayoutSize);
    auto put = [&](std::size_t offset, LONG value) { std::memcpy(layout.data() + offset, &value, sizeof value); };
    std::strcpy(reinterpret_cast<char*>(layout.data()) + kColumnLayoutDatePicture, "yyyy-MM-dd");
    std::strcpy(reinterpret_cast<char*>(layout.data()) + kColumnLayoutTimePicture, "HH:mm:ss");
    put(kSearchColumnDescSize + kColumnLayoutDataType, kColumnTypeDateTime);
    {
        const TimeZone zone("UTC0");
        ASSERT_EQ(vyxdmobj_DocSearchResultsGetDocFieldString(&text, nullptr, 0, 1, 1, set.get(), layout.data()), S_OK);
        EXPECT_STREQ(text, "2024-01-31 13:45:07");
        ASSERT_EQ(vyxdmobj_DocSearchResultsGetDocFieldString(&text, nullptr, 1, 1, 1, set.get(), layout.data()), S_OK);
        EXPECT_STREQ(text, "") << "an empty time stays empty";
    }
    {
        const TimeZone zone("EST5");
        ASSERT_EQ(vyxdmobj_DocSearchResultsGetDocFieldString(&text, nullptr, 0, 1, 1, set.get(), layout.data()), S_OK);
        EXPECT_STREQ(text, "2024-01-31 08:45:07") << "shown in local time";
        put(kSearchColumnDescSize + kColumnLayoutDatePart, kColumnDateOnly);
        ASSERT_EQ(vyxdmobj_DocSearchResultsGetDocFieldString(&text, nullptr, 0, 1, 1, set.get(), layout.data()), S_OK);
        EXPECT_STREQ(text, "2024-01-31") << "a Holdfast date column: the date alone";
        put(kSearchColumnDescSize + kColumnLayoutDatePart, kColumnTimeOnly);
        ASSERT_EQ(vyxdmobj_DocSearchResultsGetDocFieldString(&text, nullptr, 0, 1, 1, set.get(), layout.data()), S_OK);
        EXPECT_STREQ(text, "13:45:07") << "the time alone, not converted";
    }
    ASSERT_EQ(vyxdmobj_DocSearchResultsGetDocFieldString(&text, nullptr, 0, 0, 1, set.get(), layout.data()), S_OK);
    EXPECT_STREQ(text, "Alpha") << "a text column is left as it is";
}

} // namespace
