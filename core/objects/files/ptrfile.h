// core/objects/files/ptrfile.h — pointer files (".Vml"): small INI files that name
// a library and one or more documents in it, written when documents are
// mailed or dropped and read by the handler of mailed pointer files.
//
//   [Library]          Name, Type ("Brixom", "VelcorDoc" or "HoldfastMgr")
//                      and the type's server, system or database keys
//   [DocReference]     Count
//   [DocReference_n]   FileName, Title, and the type's id and version keys
//
// A file with several documents is written as the library, the count, then
// one reference per document with n = 0, 1, ... The writers take the
// library from the record's live session; the reader fills both of its
// sessions. Writes do not report INI failures.
#pragma once

#include "core/objects/session/clientlib.h"
#include "core/objects/session/docid.h"

#include <cstddef>

inline constexpr char kPtrFileExtension[] = ".Vml";

// E_FAIL for a null argument.
QAN_EXPORT_C HRESULT vyxdmobj_PtrFileWriteLibrary(const ClientLib* library, const char* file);
// Clears the whole record, then reads it. E_FAIL for a null argument or an
// unknown Type.
QAN_EXPORT_C HRESULT vyxdmobj_PtrFileReadLibrary(ClientLib* library, const char* file);
QAN_EXPORT_C HRESULT vyxdmobj_PtrFileWriteDocReferenceCount(LONG count, const char* file);
// A missing count reads as 0.
QAN_EXPORT_C HRESULT vyxdmobj_PtrFileReadDocReferenceCount(LONG* count, const char* file);
// Writes reference index by the library's type; title may be null.
QAN_EXPORT_C HRESULT vyxdmobj_PtrFileWriteDocReference(const DocId* id, const char* title, LONG index,
                                                       const ClientLib* library, const char* file);
// Clears the id, gives it the library's type and reads reference index;
// title (may be null) is cut to titleSize.
QAN_EXPORT_C HRESULT vyxdmobj_PtrFileReadDocReference(DocId* id, char* title, std::size_t titleSize, LONG index,
                                                      const ClientLib* library, const char* file);
// Reads a whole pointer file: the library into the record and every document
// reference into a new list of document ids (its head zeroed first). E_FAIL
// for a null argument or a file without references; the readers' errors. The
// count is bounded by the reference sections the file holds.
QAN_EXPORT_C HRESULT vyxdmobj_PtrFileReadDocIdListAndLibrary(utlVyxList* docIds, ClientLib* library, const char* file);
// The name of a new pointer file in folder (the temporary folder when null or
// empty): from the title (the first name not yet taken: title, title_2,
// title_3 ...), else from the library name and the id, else a new unique
// name; cut to size.
QAN_EXPORT_C HRESULT vyxdmobj_PtrFileBuildFileName(char* fileName, std::size_t size, const char* folder,
                                                   const char* title, const DocId* id, const ClientLib* library);
// Builds the name (from the title only when titleNamesFile is not 0) and
// writes the library, reference 0 and a count of 1.
QAN_EXPORT_C HRESULT vyxdmobj_PtrFileCreateFromDocId(char* fileName, std::size_t size, const char* folder,
                                                     const DocId* id, const char* title, LONG titleNamesFile,
                                                     const ClientLib* library);
// Reads the library and reference 0.
QAN_EXPORT_C HRESULT vyxdmobj_PtrFileReadDocId(DocId* id, char* title, std::size_t titleSize, ClientLib* library,
                                               const char* file);
