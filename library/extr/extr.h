// library/extr/extr.h — the link extraction program's parts: the control
// file, the scan of one document, the extraction file and the reference list
// it is merged into, and the XML reader for Word XML documents and schemas.
//
// A scan writes what it finds as lines of an extraction file ("{key}value"),
// reads them back into a reference list that merges files of the same name,
// and appends the list to the report file: one line per reference holding its
// path, followed by a line of its user data where it has some.
//
// Links are followed (opened and read in turn) only to local files: never to
// a URL or a UNC name, and the XML reader loads no external entity, DTD or
// network resource. A relative link is taken from the folder of the document
// that names it.
#pragma once

#include "platform/types.h"

#include <string>
#include <string_view>
#include <vector>

namespace extr {

// The keys of the extraction file.
inline constexpr const char* kKeyXrefName = "Xref_Name";
inline constexpr const char* kKeyXrefFilePath = "Xref_FilePath";
inline constexpr const char* kKeyImageFilePath = "Image_FilePath";
inline constexpr const char* kKeyXrefUserData = "Xref_UserData";
// What Xref_Name values start with, and schema user data.
inline constexpr const char* kEmbedPrefix = "EMBED_";
inline constexpr const char* kWordMlUriPrefix = "WORDMLURI_";

// The longest path a reference may have (the report's readers take no more).
inline constexpr std::size_t kMaxPath = 260;
// The longest user data kept with a reference.
inline constexpr std::size_t kMaxUserData = 256;

// File types of the classification in QanCadF that the scan tells apart.
inline constexpr LONG kFileTypeDesignFile = 1;
inline constexpr LONG kFileTypeSkipped = 2;
inline constexpr LONG kFileTypeWordXml = 15;
inline constexpr LONG kFileTypeXml = 16;

// The [Control] section of the control file.
struct Control {
    std::string scanFile;
    std::string reportFile;
    int wordMlSchemaMgmt = 0;   // not 0: no lookup in the Office schema library
    bool debug = false;
    std::string debugFile;      // where the start line goes when debug is on
};

// The control file path from the program's arguments (argv[1] on, joined by
// blanks; argv[0] alone when there are none), trimmed and unquoted.
std::string controlPathFromArguments(int argc, const char* const* argv);

// Reads the control file. E_FAIL when it is not an existing plain file, when
// the document or report path is empty or longer than kMaxPath.
HRESULT readControl(const char* controlPath, Control* control);
// Appends the start line to the debug log.
void writeDebugStart(const Control& control);

// The scan of control.scanFile into control.reportFile.
HRESULT scan(const Control& control);
// The same once the file type is known (the classification's result).
HRESULT scanFileOfType(const Control& control, LONG fileType);

// ---- paths ---------------------------------------------------------------------

// True for a path the program may open: not empty, not a URL ("scheme:" of
// two or more characters), not a UNC name ("\\server" or "//server").
bool isLocalPath(std::string_view path);
// The path as the file system takes it: '\' becomes '/', and a relative
// path is joined to folder (which ends with a separator or is empty).
std::string resolvePath(std::string_view path, std::string_view folder);
// The folder part of a path, with its trailing separator ("" for none).
std::string folderOf(std::string_view path);
// The name part of a path (after its last '\', '/' or ':').
std::string_view nameOf(std::string_view path);

// ---- the reference list ----------------------------------------------------------

struct Reference {
    std::string name;       // file name, matched ignoring case
    std::string folder;
    std::string fullPath;
    std::string userData;
};

class ReferenceList {
public:
    // documentFolder: the folder that relative paths are judged from.
    explicit ReferenceList(std::string documentFolder) : documentFolder_(std::move(documentFolder)) {}

    // Merges one value ("path" or "path|user data").
    void merge(std::string_view value);
    // Reads an extraction file and merges every value it holds.
    void mergeExtractionFile(const char* path);

    const std::vector<Reference>& entries() const { return entries_; }

private:
    bool exists(std::string_view path) const;

    std::string documentFolder_;
    std::vector<Reference> entries_;
};

// Appends the references to the report file. E_FAIL when it cannot be written.
HRESULT appendReport(const char* reportFile, const std::vector<Reference>& references);

// ---- the XML reader -------------------------------------------------------------------

// Scans a Word XML document (wordXml) or an XML document and every local file
// it includes, writing the extraction file's lines.
void scanXml(const std::string& document, bool wordXml, int wordMlSchemaMgmt, const std::string& extractionFile);

} // namespace extr

// The whole program: control file, debug log, scan. The exit code.
HRESULT vyxextr_main(int argc, const char* const* argv);
