// client/desktop/tests/resultrows.h — rows of a Holdfast result set as a
// library answers them, and the document ids a caller gets back.
#pragma once

#include "core/objects/session/docid.h"
#include "core/objects/tests/resultset_builder.h"
#include "core/objects/session/searchresults.h"
#include "platform/variant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace desktoptest {

// Rows of a Holdfast result set, one item per row as the document list
// takes them: item id, version and file name per row (the item id with
// ".dwg", unless it names its own extension), then the properties Title
// ("Title " and the item id) and Status; settings, when given, the rows'
// settings words (bit 0 checked out).
inline void writeRows(VARIANT* out, const std::vector<std::string>& items, const std::vector<DWORD>& settings = {})
{
    std::vector<qantest::Row> table;
    for (const std::string& item : items) {
        const std::string file = item.find('.') == std::string::npos ? item + ".dwg" : item;
        table.push_back({item, "1", "", "", "", "", file, "Title " + item, "Draft"});
    }
    qantest::ResultSet set;
    qantest::buildResults(set.get(), vyxLibTypeHoldfastMgr, {"Title", "Status"}, table);
    for (std::size_t r = 0; r < settings.size() && r < items.size(); ++r)
        set->pRowValues.get()[r] = settings[r];
    ASSERT_EQ(vyxdmobj_DocSearchResultsWriteToVariant(out, set.get()), S_OK);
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
