// core/objects/queries/query.h — queries, criteria lists, session parameters
// in criteria values, and saved search files.
//
// Criteria lists hold VyxCriteria entries (732 bytes); field lists hold
// property names (65 bytes); sort field lists hold VyxQuerySortField entries.
// Lists are plain caller-owned data.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/records/cmdrecords.h"

struct LibSession;

// Adds a zeroed entry holding the name, cut to 64 characters.
QAN_EXPORT_C HRESULT vyxdmobj_VyxQueryFieldListAdd(utlVyxList* list, const char* name);
QAN_EXPORT_C HRESULT vyxdmobj_VyxQueryFieldListFree(utlVyxList* list);
// Adds a zeroed entry with the order and the name, cut to 64 characters.
QAN_EXPORT_C HRESULT vyxdmobj_VyxQuerySortFieldListAdd(utlVyxList* list, const char* name, LONG sortOrder);
QAN_EXPORT_C HRESULT vyxdmobj_VyxQuerySortFieldListFree(utlVyxList* list);
QAN_EXPORT_C HRESULT vyxdmobj_VyxQueryCriteriaListAdd(utlVyxList* list, const VyxCriteria* criteria);
QAN_EXPORT_C HRESULT vyxdmobj_VyxQueryCriteriaListDelete(utlVyxList* list, DWORD index);
QAN_EXPORT_C HRESULT vyxdmobj_VyxQueryCriteriaListFree(utlVyxList* list);
// The destination head is zeroed (its old array is not released), then
// receives a copy of the source's entries.
QAN_EXPORT_C HRESULT vyxdmobj_VyxQueryCriteriaListCopy(utlVyxList* destination, const utlVyxList* source);
// Joins two condition lists with "and": each side with more than one
// condition is put in parentheses. S_OK (E_FAIL for a null list).
QAN_EXPORT_C HRESULT vyxdmobj_VyxQueryCriteriaListAppendList(utlVyxList* destination, const utlVyxList* source);
// Frees the query's four lists and zeroes it.
QAN_EXPORT_C HRESULT vyxdmobj_VyxQueryFree(VyxQuery* query);

// Replaces the session parameters in a text — the fields %UserName%,
// %UserDescription%, %GroupName%, %GroupDescription%, %Date% and %Time%,
// ignoring case, with an optional [start,length] — by their values. A value
// is put in as it stands and is never read for fields again; other fields
// and doubled percent signs are kept. S_OK (also for a null or empty text or
// a size of 0); STRSAFE_E_INSUFFICIENT_BUFFER when the result was cut to
// size; E_FAIL, the text unchanged, when a value needs a session and there
// is none.
QAN_EXPORT_C HRESULT vyxdmobj_VyxQueryStringSubstituteParams(char* text, DWORD size, const LibSession* session);

// Writes a saved search file (".Vxl") of a criteria search into the folder
// (the temporary folder when null or empty): the name without its last
// extension plus ".Vxl", or the seconds since 1970 when the name is null or
// empty. The path goes to outPath (at least 261 bytes). E_FAIL for a null out
// path or search record, a name that would leave its folder, or a path too
// long; else S_OK.
QAN_EXPORT_C HRESULT vyxdmobj_SavedSearchCreateDataFile(char* outPath, const char* fileName, const char* folder,
                                                        const DmObj* search);
// Reads a saved search file into a search record the caller initialised: it
// becomes a saved criteria search. E_FAIL for a null or empty path, a missing
// file, or a file without conditions (a type 3 search that uses its query
// string reads without them).
QAN_EXPORT_C HRESULT vyxdmobj_SavedSearchReadDataFile(DmObj* search, const char* path);
