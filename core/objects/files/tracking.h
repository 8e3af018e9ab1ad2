// core/objects/files/tracking.h — document tracking records: which library
// document a local file came from, and the markup files attached to it.
//
// One record per local file, in the folder "zevozizi/doctrack/" of the data
// home, named after the local file's base name and extension ("plan.dwg" →
// "plan_dwg.0", the number the smallest free one). A record file is its
// name/value pairs in order, every string ended by a zero byte, nothing else.
// Names compare ignoring case; "VYXFileSpec" holds the local path with '\'
// separators, "VYXOperation" the command ids of the operations that made the
// file, joined by the character 4 (the first is the one compared).
//
// Writers (adding, setting, deleting) hold the folder's named lock across
// their read-modify-write, and a record is written under a temporary name and
// renamed into place, so that records written by several processes at once
// all survive and a reader never sees half of one.
#pragma once

#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/docid.h"

#include <cstddef>

inline constexpr int kTrackingMarkupSlots = 40;

// Adds (or extends) the record of a local file. S_OK; E_FAIL for an empty
// library name or path.
QAN_EXPORT_C HRESULT vyxtracking_objectAdd(const char* fileSpec, const char* title, const DocId* docId,
                                           const char* libraryName, LONG operation);
// Deletes the record found. S_OK; E_FAIL when its file cannot be deleted; the
// search's error (E_INVALIDARG for an empty path or id, E_FAIL when none).
QAN_EXPORT_C HRESULT vyxtracking_objectDeleteByFileSpec(const char* fileSpec);
QAN_EXPORT_C HRESULT vyxtracking_objectDeleteByDocId(const DocId* docId, LONG operation);
// Sets one pair of a record and saves it. S_OK; E_FAIL for a null value or name.
QAN_EXPORT_C HRESULT vyxtracking_objectSetValueByFileSpec(const char* value, const char* name, const char* fileSpec);
// One value (trimmed, cut to size; empty when the pair is absent).
QAN_EXPORT_C HRESULT vyxtracking_objectGetValueByFileSpec(char* value, std::size_t size, const char* name,
                                                          const char* fileSpec);
QAN_EXPORT_C HRESULT vyxtracking_objectGetValueByDocId(char* value, std::size_t size, const char* name,
                                                       const DocId* docId, LONG operation);
// The record's data; every output may be null.
QAN_EXPORT_C HRESULT vyxtracking_objectGetDataByFileSpec(char* title, std::size_t titleSize, DocId* docId,
                                                         char* libraryName, std::size_t libraryNameSize,
                                                         LONG* fileSize, LONG* fileDate, LONG* operation,
                                                         const char* fileSpec);
QAN_EXPORT_C HRESULT vyxtracking_objectGetDataByDocId(char* title, std::size_t titleSize, char* fileSpec,
                                                      std::size_t fileSpecSize, char* libraryName,
                                                      std::size_t libraryNameSize, LONG* fileSize, LONG* fileDate,
                                                      LONG* operation, const DocId* docId, LONG wantedOperation);

// Adds a markup to the first free slot of the parent's record. S_OK; E_FAIL
// for an empty markup path, a parent without record, or no free slot.
QAN_EXPORT_C HRESULT vyxtracking_markupAddByParentFileSpec(const char* markupPath, const char* title,
                                                           const DocId* markupId, const DocId* parentId,
                                                           const char* author, const char* parentFileSpec);
// A markup slot (0 to 39); the parent id's type selects its fields. E_FAIL
// when the slot's path is empty or the slot number is outside the slots.
QAN_EXPORT_C HRESULT vyxtracking_markupGetByParentFileSpecAndSlotNum(
    char* markupPath, std::size_t markupPathSize, char* title, std::size_t titleSize, DocId* markupId,
    DocId* parentId, char* author, std::size_t authorSize, LONG* fileSize, LONG* fileDate, const char* parentFileSpec,
    LONG slot);
// The slot whose file name is that of markupPath (ignoring case). E_FAIL when none.
QAN_EXPORT_C HRESULT vyxtracking_markupGetByParentFileSpecAndMarkupFileName(
    char* title, std::size_t titleSize, DocId* markupId, DocId* parentId, char* author, std::size_t authorSize,
    LONG* fileSize, LONG* fileDate, const char* parentFileSpec, const char* markupPath);

// Records the downloaded files of a compound-document tree and their markups.
// Always S_OK.
QAN_EXPORT_C HRESULT vyxtracking_cpdocCreateTrackingObjects(const CpDoc* node, LONG operation,
                                                            const char* libraryName);
