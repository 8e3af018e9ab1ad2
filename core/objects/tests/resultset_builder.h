// core/objects/tests/resultset_builder.h — result sets made from tables of
// texts, for the tests of result sets, document ids and profiles.
#pragma once

#include "core/objects/session/searchresults.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qantest {

using Row = std::vector<std::string>;

// A result set that frees itself.
struct ResultSet {
    DocSearchResults set{};
    ResultSet() = default;
    ResultSet(const ResultSet&) = delete;
    ResultSet& operator=(const ResultSet&) = delete;
    ~ResultSet() { vyxdmobj_DocSearchResultsFree(&set); }
    DocSearchResults* operator->() { return &set; }
    DocSearchResults* get() { return &set; }
};

// Fills a zeroed set: one row per table row (7 fixed columns, then one per
// property name), one item per row pointing at it, row flags 100 + row.
inline void buildResults(DocSearchResults* set, LONG libType, const std::vector<std::string>& properties,
                         const std::vector<Row>& rows)
{
    std::memset(static_cast<void*>(set), 0, sizeof *set);
    set->lLibType = libType;
    set->dwNumPropColumns = static_cast<DWORD>(properties.size());
    for (std::size_t i = 0; i < properties.size(); ++i)
        std::strncpy(set->achPropColumns + i * kSearchColumnDescSize, properties[i].c_str(), kSearchColumnDescSize - 1);
    set->dwNumColumns = kSearchFixedColumns + set->dwNumPropColumns;
    set->dwNumRows = static_cast<DWORD>(rows.size());
    set->dwNumItems = static_cast<DWORD>(rows.size());
    for (const Row& row : rows) {
        ASSERT_EQ(row.size(), set->dwNumColumns);
        for (const std::string& text : row)
            set->dwTextSize += static_cast<DWORD>(text.size() + 1);
    }
    ASSERT_EQ(vyxdmobj_DocSearchResultsAlloc(set), S_OK);
    DWORD cursor = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            std::memcpy(set->pText.get() + cursor, rows[r][c].c_str(), rows[r][c].size() + 1);
            set->pOffsets.get()[r * set->dwNumColumns + c] = cursor;
            cursor += static_cast<DWORD>(rows[r][c].size() + 1);
        }
        set->pRowValues.get()[r] = static_cast<DWORD>(100 + r);
        set->pItems.get()[r].lRow = static_cast<LONG>(r);
        set->pItems.get()[r].lParent = -1;
    }
}

// The texts of a row, as read back through the field reader.
inline Row rowOf(const DocSearchResults* set, DWORD row)
{
    Row texts;
    for (DWORD c = 0; c < set->dwNumColumns; ++c) {
        const char* text = nullptr;
        EXPECT_EQ(vyxdmobj_DocSearchResultsGetDocFieldString(&text, nullptr, row, c, 0, set, nullptr), S_OK);
        texts.emplace_back(text ? text : "<null>");
    }
    return texts;
}

} // namespace qantest
