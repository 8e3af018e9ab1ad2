// core/util/archive.h — file archives: the product's own compressed archive
// and standard ZIP archives.
//
// Product archive: entries back to back, each a 324-byte header and then the
// entry's implode stream (core/util/implode.h).
//
//   offset   0  16 bytes   magic GUID, the one of the compressed variants
//   offset  16  32 bits    format version 0x00010000
//   offset  20  32 bits    header size, 324 (a reader skips the excess of more)
//   offset  24  264 bytes  file name without folder, zero-padded
//   offset 288  32 bits    compressed length
//   offset 292  32 bits    uncompressed length (low 32 bits)
//   offset 296  32 bits    CRC-32 of the compressed bytes (seeded 0xFFFFFFFF,
//                          inverted at the end)
//   offset 300  3 × 64 bits creation, last access and last write times
//
// ZIP archives are written with deflate (method 8), which every ZIP reader
// knows; the reader takes stored (0), deflated (8) and imploded (10) entries.
//
// Extraction writes only inside the output folder: an entry whose name is
// absolute, holds "..", or (product archive) holds a folder at all is refused.
// Damaged or refused entries are reported (ERROR_INVALID_DATA as an HRESULT,
// ERROR_FILENAME_EXCED_RANGE for a name too long for the folder) after the
// sound entries have been extracted; what a damaged entry began to write is
// removed.
#pragma once

#include "core/util/vyxlist.h"
#include "platform/export.h"
#include "platform/types.h"

#include <cstddef>
#include <string>

// An archive entry that was damaged, or refused because of its name.
inline constexpr HRESULT VYXUTIL_ARCHIVE_DAMAGED = plat::hresultFromWin32(13);   // ERROR_INVALID_DATA
// A sound entry whose name, below the output folder, would make a path
// longer than the suite's paths take.
inline constexpr HRESULT VYXUTIL_ARCHIVE_NAME_TOO_LONG = plat::hresultFromWin32(206);   // ERROR_FILENAME_EXCED_RANGE

// Adds the files a path pattern names (wildcards allowed), in the file-name
// list's order, to a product archive; the archive itself is never added.
// createNew (or a missing archive) starts it empty. 0; E_FAIL when no file
// matches or the archive cannot be opened; the allocator's code. Files that
// cannot be read are left out.
QAN_EXPORT_C HRESULT vyxutil_zipAddFileSpec(const char* archive, const char* spec, int createNew);
// The same, for automation clients that pass a first argument of their own.
QAN_EXPORT_C HRESULT vyxutil_zipVbAddFileSpec(void* ignored, const char* archive, const char* spec, int createNew);
// Expands a product archive into folder (null: the current folder); the paths
// of the files made are added to names when it is given. 0; E_FAIL when the
// archive cannot be opened or sized; VYXUTIL_ARCHIVE_DAMAGED or the system
// error of a file that could not be made, after extracting what was sound.
QAN_EXPORT_C HRESULT vyxutil_zipExpand(const char* archive, const char* folder, utlVyxList* names);

// The same two for an archive held in memory. Appending: archiveName stands
// for the archive's path (its file name is never added, nor is a missing
// name accepted); the bytes appended are those vyxutil_zipAddFileSpec appends
// to a file. Expanding: as vyxutil_zipExpand expands a file of these bytes.
namespace archive {
QAN_EXPORT HRESULT addFileSpecInMemory(std::string* archive, const char* archiveName, const char* spec);
QAN_EXPORT HRESULT expandInMemory(const void* archive, std::size_t size, const char* folder, utlVyxList* names);

// Called with the path of each file just before the expansion makes it: a
// file that the call leaves at that path is written over in place, as any
// file already there would be.
struct BeforeMaking {
    void (*call)(const char* path, void* context) = nullptr;
    void* context = nullptr;
};
QAN_EXPORT HRESULT expandInMemory(const void* archive, std::size_t size, const char* folder, utlVyxList* names,
                                  const BeforeMaking& beforeMaking);
} // namespace archive

// Writes a ZIP archive of the files a path pattern names (overwrite == 1
// deletes an existing ZIP first; it is always made anew). Entry names are the
// paths as given, without drive, leading separators or leading "." and ".."
// folders, with '/' separators. 0; E_FAIL when no file matches or the ZIP
// cannot be made; the allocator's code.
QAN_EXPORT_C HRESULT vyxutil_zipNativeAddFileSpec(const char* zip, const char* spec, int overwrite);
// Extracts a ZIP archive into folder (null: the current folder), making the
// entries' folders; names as for vyxutil_zipExpand. Results as there.
QAN_EXPORT_C HRESULT vyxutil_zipNativeExpand(const char* zip, const char* folder, utlVyxList* names);
