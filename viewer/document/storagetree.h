// viewer/document/storagetree.h — the trees of compound storage the viewer
// keeps of a document.
//
// A comment file (or the storage of one embedded file) holds the summary and
// one storage per page, "Page<n>" from 1, with the page's information, its
// annotations, its thumbnail "ThumbNail" and its OLE items ("OLEOBJECTS",
// stream "Contents"). The storage an OLE container gives an embedded
// document holds "FILEINFO" (version 0x00010000 and the number of files) and
// one storage per file, "File <n>" from 0, each with "FILEINFO" (version
// and page count), "FILENAME" (the file's title as an archive string),
// "CONTENTS" (the file's bytes) and the comment-file elements of that file.
// Integers are 32-bit little-endian.
#pragma once

#include "platform/storage.h"

#include <cstdint>
#include <functional>
#include <string>

namespace viewer {

inline constexpr std::uint32_t kFileInfoVersion = 0x00010000;
inline constexpr std::uint32_t kPageInfoVersion = 0x00020001;
inline constexpr std::size_t kFileTitleSize = 256;     // a title holds at most 255 characters
inline constexpr std::size_t kCopyChunk = 20480;

// Resource strings that name elements of the page storages.
inline constexpr plat::UINT kStrPageStorage = 535, kStrPageInfo = 541, kStrOleObjects = 542, kStrThumbnail = 543;

// The names, from the resource library (the fixed names when it has none).
std::string pageStorageName(std::uint32_t page);       // "Page<n>"
std::string pageInfoStreamName();
std::string oleObjectsStorageName();                    // "OLEOBJECTS"
std::string thumbnailStreamName();                      // "ThumbNail"
inline constexpr const char* kOleContentsStream = "Contents";

// Storage element names as the storage interface takes them.
std::u16string storageName(const std::string& name);

// A page's storage in a comment file or a file storage: opened (transacted,
// exclusive, read-write), made when missing and create is set.
HRESULT openPageStorage(IStorage* parent, std::uint32_t page, bool create, IStorage** storage);

// ---- the storage of an embedded document ---------------------------------------

// Writes one file into its storage: "FILEINFO" (version, pageCount),
// "FILENAME" (title, cut to 255 characters), "CONTENTS" (the bytes of the
// file at path); then writePage for each page from 1 with that page's own
// storage "Page<n>" (made when missing, committed after it), where reading
// looks for it. Nothing here commits or releases fileStorage.
using PageWriter = std::function<bool(std::uint32_t page, IStorage* pageStorage)>;
bool SaveFileToStorage(IStorage* fileStorage, const std::string& path, const std::string& title,
                       std::uint32_t pageCount, const PageWriter& writePage);

// Takes one file out of its storage: checks "FILEINFO", reads the title of
// "FILENAME" (only its last name counts: no folder of the title is followed)
// and writes "CONTENTS" to the temporary folder under it, or under a free
// temporary name with its extension when one of that name exists. path is
// the file made (to be deleted when its file object goes).
bool LoadFileFromStorage(IStorage* fileStorage, std::string& path, std::string& title);

// The whole document storage: each file n written into "File <n>" by
// saveFile (stopping at the first that is missing: saveFile answers no
// file), committed, then "FILEINFO" with count, and the root committed.
// A file whose saveFile fails leaves its result false but is still counted.
enum class SavedFile : std::uint8_t { saved, failed, missing };
using FileSaver = std::function<SavedFile(std::uint32_t index, IStorage* fileStorage)>;
HRESULT SaveDocumentStorage(IStorage* root, std::uint32_t count, const FileSaver& saveFile);

// Reads "FILEINFO" and hands each "File <n>" to loadFile in order, stopping
// at the first that answers false. S_OK with files = the number loaded
// (0 for a storage without "FILEINFO" or of another version), or the code
// of a storage that cannot be opened. complete tells that all were loaded.
using FileLoader = std::function<bool(std::uint32_t index, IStorage* fileStorage)>;
HRESULT LoadDocumentStorage(IStorage* root, const FileLoader& loadFile, std::uint32_t& files, bool& complete);

// ---- temporary files and comment files -------------------------------------------

// The folder of TEMP, else of TMP, else the system's temporary folder; a
// folder from the environment counts only when it is a folder that can be
// entered.
void GetTempFolder(std::string& folder);
bool FolderExists(const std::string& path);
bool FileExists(const std::string& path);
// path becomes a free name "QZC<n>" in path's folder with path's extension.
bool MakeUniqueTempName(std::string& path);

// A compound file whose summary carries the viewer's document class or the
// viewer's application name. The file is only read, never changed.
bool IsCommentFile(const std::string& path);

} // namespace viewer
