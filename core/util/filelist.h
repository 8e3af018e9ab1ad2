// core/util/filelist.h — lists of file names, built from a wildcard or a
// folder and an extension, and their byte-array form for passing in VARIANTs.
//
// A file-name list is a counted list (core/util/vyxlist.h) of 4-byte entry
// handles; each entry is a zero-filled 261-byte block of its own holding one
// path. The list owns its entries: vyxutil_fileFileNameListFree frees them.
//
// Byte-array form: a 32-bit count n, a 32-bit zero, then the n names one
// after the other, each with its terminating zero.
#pragma once

#include "core/util/vyxlist.h"
#include "platform/export.h"
#include "platform/slot.h"
#include "platform/types.h"
#include "platform/variant.h"

#include <string_view>

// One entry of a file-name list.
using VyxFileName = plat::Slot<char>;
static_assert(sizeof(VyxFileName) == 4);

inline constexpr DWORD VYXUTIL_FILE_NAME_SIZE = 261;

// A new list of n empty entries. 0, or E_OUTOFMEMORY.
QAN_EXPORT_C HRESULT vyxutil_fileFileNameListCreate(utlVyxList* list, DWORD n);
// n more empty entries at the end. The counted list's result, or E_OUTOFMEMORY.
QAN_EXPORT_C HRESULT vyxutil_fileFileNameListExtend(utlVyxList* list, DWORD n);
// Adds an entry holding path (cut to 260 characters). 0, or the extension's failure.
QAN_EXPORT_C HRESULT vyxutil_fileFileNameListAddFile(utlVyxList* list, const char* path);
QAN_EXPORT_C void vyxutil_fileFileNameFree(VyxFileName* entry);
// Frees every entry and the list's array and zeroes the list.
QAN_EXPORT_C void vyxutil_fileFileNameListFree(utlVyxList* list);
// The path of entry i; null past the end or for an empty entry.
QAN_EXPORT_C const char* vyxutil_fileFileNameListEntry(const utlVyxList* list, DWORD i);

// The list's byte-array form, replacing what the VARIANT held. 0, or E_OUTOFMEMORY.
QAN_EXPORT_C HRESULT vyxutil_fileFileNameListWriteToVariant(plat::VARIANT* value, const utlVyxList* list);
// A new list from a byte-array form. 0; E_INVALIDARG when the VARIANT is not a
// byte array or its bytes are not a whole list; the creation's failure.
QAN_EXPORT_C HRESULT vyxutil_fileFileNameListCreateFromVariant(utlVyxList* list, const plat::VARIANT* value);

// The names of a list's byte-array form read where they lie, one after the
// other, making nothing: for a reader of a form from outside that looks at
// each name once, where a list would make a 261-byte entry and a handle for
// every name the count states (a count of millions costs the form a few
// kilobytes compressed).
class QAN_EXPORT VyxFileNameForm {
public:
    // E_INVALIDARG when the VARIANT is not a byte array or its bytes are not
    // a whole list (every name ending inside them), checked before any name
    // is given; else 0. The VARIANT must outlive the names read.
    HRESULT open(const plat::VARIANT* value);
    DWORD count() const { return count_; }
    // The next name (at most its first 260 characters, as a list's entry
    // keeps it); false after the last.
    bool next(std::string_view* name);

private:
    const BYTE* at_ = nullptr;
    const BYTE* end_ = nullptr;
    DWORD count_ = 0;
    DWORD read_ = 0;
};

// A new list of the files (not folders) matching a wildcard path, each with
// the wildcard's folder part. 0; E_FAIL for a null list or an empty path.
QAN_EXPORT_C HRESULT vyxutil_fileFileNameListCreateFromFileSpec(utlVyxList* list, const char* spec);
// Appends the files (not folders) of a folder with an extension ("dwg",
// ".dwg" and "*.dwg" alike; none: every file). 0; a missing folder adds nothing.
QAN_EXPORT_C HRESULT vyxutil_fileFileNameListCreateFromDirectoryAndFileExt(utlVyxList* list, const char* folder,
                                                                           const char* extension);
QAN_EXPORT_C HRESULT vyxutil_fileFileNameListCreateFromDirectory(utlVyxList* list, const char* folder);
