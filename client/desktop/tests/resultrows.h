// client/desktop/tests/resultrows.h — rows of a Holdfast result set as a
// library answers them, and the document ids a caller gets back.
#pragma once

#include "core/objects/session/docid.h"
#include "core/objects/session/searchresults.h"
#include "platform/variant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace desktoptest {

// Rows of a Holdfast result set: item id, version and file name per row
// (the item id with ".dwg", unless it names its own extension).
inline void writeRows(VARIANT* out, const std::vector<std::string>& items)
{
    DocSearchResults results{};
    results.lLibType = vyxLibTypeHoldfastMgr;
    results.dwNumColumns = kSearchFixedColumns;
    ASSERT_EQ(vyxdmobj_DocSearchResultsExtend(&results, static_cast<DWORD>(items.size()), 64), S_OK);
    std::string text;
    std::vector<DWORD> offsets;
    for (const std::string& item : items)
        for (DWORD column = 0; column < kSearchFixedColumns; ++column) {
            offsets.push_back(static_cast<DWORD>(text.size()));
            text += column == 0 ? item : column == 1 ? "1" : column == 6 ? (item.find('.') == std::string::npos ? item + ".dwg" : item) : "";
            text.push_back('\0');
        }
    std::memcpy(results.pOffsets.get(), offsets.data(), offsets.size() * sizeof(DWORD));
    std::memcpy(results.pText.get(), text.data(), text.size());
    ASSERT_EQ(vyxdmobj_DocSearchResultsWriteToVariant(out, &results), S_OK);
    vyxdmobj_DocSearchResultsFree(&results);
}

inline std::vector<std::string> itemIds(const VARIANT* list)
{
    std::vector<std::string> ids;
    utlVyxList read{};
    if (FAILED(vyxdmobj_DocIdListCreateFromVariant(&read, list)))
        return ids;
    const auto* docs = static_cast<const DocId*>(read.pArray.get());
    for (DWORD i = 0; i < read.dwNumInList; ++i)
        ids.emplace_back(docs[i].achFileName[0] && !docs[i].id.holdfast.achItemId[0] ? docs[i].achFileName
                                                                                      : docs[i].id.holdfast.achItemId);
    vyxdmobj_DocIdListFree(&read);
    return ids;
}

} // namespace desktoptest
