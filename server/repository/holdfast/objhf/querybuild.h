// server/repository/holdfast/objhf/querybuild.h — the query builder of the
// layer: the suite's wildcard syntax as LIKE patterns with an escape
// character, criteria, field and sort lists of configuration fields, the
// query text of a VyxQuery for the item type of an object kind, and the
// query runner that stores the number found in the search record.
//
// Nothing from a record changes what a query asks: values are quoted
// literals or checked numbers and times, attribute names must be names of
// the query language, and operators and connectives come from fixed lists.
#pragma once

#include "server/repository/holdfast/objhf/objhfinternal.h"

#include "core/objects/records/cmdrecords.h"

#include <cstddef>
#include <string>
#include <vector>

// The escape string buffers of the builder: one character and a terminator
// need two bytes.
inline constexpr std::size_t kHfEscapeSize = 33;

// Fills escape with the first candidate character that does not occur in
// text, or leaves it empty. Missing or empty arguments change nothing.
void vyxsearchhf_getEscapeChar(const char* text, char* escape, std::size_t size);

// Rewrites text in place as a LIKE pattern: "*" and "%" any run, "?" and "_"
// any one character, a doubled wildcard character stands for itself. 1 when
// the pattern holds a wildcard. escape receives the escape character when a
// literal "%" or "_" needed one, else it is empty. The result is never
// longer than the text and never cut: in a text that holds every candidate
// a doubled "%" or "_" matches any one character.
int vyxsearchhf_TranslateWildcards(char* text, char* escape, std::size_t size);

HRESULT vyxsearchhf_CriteriaListAddCriteria(utlVyxList* criteria, LONG field, const char* value, const char* op,
                                            const char* conjunction, const char* second, LONG open, LONG close);
HRESULT vyxsearchhf_FieldListAddCfgField(utlVyxList* fields, LONG field);
HRESULT vyxsearchhf_SortListAddCfgField(utlVyxList* sortFields, LONG field, LONG descending);

// "/<item type> [criteria] SORTBY (...)" for the search's object kind.
HRESULT vyxsearchhf_CfgQueryBuildString(std::string* query, DmObj* search, VyxQuery* vyxQuery,
                                        HfConnection* connection);
// Runs query with the search's maximum (and, with a VyxQuery, its fields as
// the projection); stores the number found in the search.
HRESULT vyxsearchhf_QueryExec(std::vector<hf::ItemPtr>* results, const char* query, DmObj* search,
                              VyxQuery* vyxQuery, HfConnection* connection);
HRESULT vyxsearchhf_CfgQueryExec(std::vector<hf::ItemPtr>* results, DmObj* search, VyxQuery* vyxQuery,
                                 HfConnection* connection);

// The search record's fields that the runner reads and writes.
LONG vyxsearchhf_SearchObjType(const DmObj* search);
DWORD vyxsearchhf_SearchMaxResults(const DmObj* search);
LONG vyxsearchhf_SearchNumFound(const DmObj* search);

// True when text may stand as an attribute name in a query.
bool hfIsQueryName(const char* text);
// True when op is one of the comparison operators a criterion may use.
bool hfIsQueryOperator(const char* op);
