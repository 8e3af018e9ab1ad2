// server/repository/holdfast/objhf/docsearch.h — the document searches'
// query text and the rows of a list of document ids (the view command's).
#pragma once

#include "server/repository/holdfast/objhf/search.h"

#include <string>

struct DocSearchResults;

// The query text of a criteria search from the query record's two criteria
// lists and sort list and the search's options and item types.
// E_INVALIDARG when a name or operator is not one the query language allows.
HRESULT vyxsearchhf_DocCriteriaQueryBuildString(std::string* query, VyxQuery* vyxQuery, objhf::DocSearchArea* area,
                                                HfConnection* connection);
// One row per document of the list that still exists, in list order; 0.
HRESULT vyxsearchhf_GetDocResultsFromDocIdList(DocSearchResults* results, const utlVyxList* docIds,
                                               const objhf::DocViewDef* view, HfConnection* connection);
