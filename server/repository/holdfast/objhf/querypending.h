// TEMPORARY: declarations of the query builder and runner, written against
// their agreed names until the query builder's own header is merged; this
// file goes when it is.
#pragma once

#include "server/repository/holdfast/objhf/objhfinternal.h"

#include "core/objects/records/cmdrecords.h"

#include <string>
#include <vector>

// Gathers the declarations for searching the repository and for fetching documents from it:
// criteria, fields and sort fields go into utlVyxList lists, and the two runners hand items back
// through a caller's vector. A parameter type that differs from the definition's declares another
// overload, which shows up only as an unresolved symbol at link time.
HRESULT vyxsearchhf_CriteriaListAddCriteria(utlVyxList* criteria, LONG field, const char* value, const char* op,
                                            const char* conjunction, const char* second, LONG open, LONG close);
HRESULT vyxsearchhf_FieldListAddCfgField(utlVyxList* fields, LONG field);
HRESULT vyxsearchhf_SortListAddCfgField(utlVyxList* sortFields, LONG field, LONG descending);
// Takes the query as text, where vyxsearchhf_CfgQueryExec has no text parameter.
HRESULT vyxsearchhf_QueryExec(std::vector<hf::ItemPtr>* results, const char* query, DmObj* search,
                              VyxQuery* vyxQuery, HfConnection* connection);
HRESULT vyxsearchhf_CfgQueryExec(std::vector<hf::ItemPtr>* results, DmObj* search, VyxQuery* vyxQuery,
                                 HfConnection* connection);
// The text parameter is not const, so a string literal cannot be passed.
int vyxsearchhf_TranslateWildcards(char* text, char* escape, std::size_t size);

// Document properties and retrieval.
LONG vyxdocumenthf_GetPropertyType(const char* name, HfConnection* connection);
// Returns no HRESULT, so a caller has no failure code to test.
void vyxdocumenthf_DocPropGetSearchName(char* searchName, std::size_t size, const char* name);
HRESULT vyxdocumenthf_DocumentGet(hf::ItemPtr* item, const char* itemId, const char* versionId, BOOL useCache,
                                  VyxErrorBlock* error, HfConnection* connection);
// Returns by value: keep the string in a variable if its c_str() must outlive the calling
// expression.
std::string hfPidToString(const hf::PersistentId& pid);
HRESULT vyxdocumenthf_DocumentGetFileName(char* name, std::size_t size, const hf::ItemPtr& item,
                                          HfConnection* connection);
