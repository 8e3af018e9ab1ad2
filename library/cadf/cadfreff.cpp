// library/cadf/cadfreff.cpp — what kind of drawing or office file a document
// is, the tree of files it references (through the link extraction program
// and its report), and the reference and smart-text operations on design
// files that callers outside this library reach.

#include "library/cadf/cadfformat.h"
#include "library/cadf/cadfinternal.h"
#include "library/cadf/vyxreff.h"

#include "core/objects/lists/typedlists.h"
#include "core/util/file.h"
#include "core/util/filedir.h"
#include "core/util/memory.h"
#include "platform/asciitext.h"
#include "platform/file.h"
#include "platform/find.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/tracelog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace {

using cadf::copyText;
using cadf::namePart;

// The same limit serves twice: for the normal run and again for the wait after a forced
// termination.
constexpr DWORD kExtractorWaitMs = 150000;
constexpr DWORD kExtractorCloseMs = 10000;
constexpr const char* kExtractorProgram = "QANEXTR.EXE";
constexpr const char* kExtractorModuleName = "QanExtr";
constexpr const char* kControlSection = "Control";
constexpr const char* kControlExtension = ".Ctl";
constexpr const char* kReportExtension = ".Out";
constexpr std::string_view kSchemaLinePrefix = "WORDMLURI_";
// readLine drops the characters of a line past this count but still reads them, so the next line
// starts where it should.
constexpr std::size_t kReportLineMax = 510;
// An inclusive limit: a design path or report line of 260 characters is accepted, one of 261 is
// not.
constexpr std::size_t kPathMax = 260;
// extractTree still handles an entry at depth 256 and returns at 257, which bounds the recursion
// whatever the files refer to.
constexpr int kMaxTreeDepth = 256;

// The log is allocated on the first call and not deleted, so code that runs during program exit
// can still write to it.
QanTraceLog& trace() noexcept
{
    static QanTraceLog* log = new QanTraceLog("QanCadF");   // kept for the life of the process
    return *log;
}

#define CADF_ERROR(text) QAN_TRACE_ERROR(trace(), (text))

// An exported call: traced on entry, exit and result; nothing thrown leaves it.
template <class Body>
HRESULT traced(const char* function, Body&& body) noexcept
{
    // Built before the try block, so the scope still covers the handlers and the line that traces
    // the result.
    plat::TraceScope scope(trace(), function);
    HRESULT hr;
    try {
        // The function is noexcept, so an exception getting past the handlers below would end the
        // process. Lack of memory keeps its own code; everything else becomes E_FAIL.
        hr = body();
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (...) {
        hr = E_FAIL;
    }
    plat::tracef(trace(), plat::kTraceDetail, "Return: %d", static_cast<int>(hr));
    return hr;
}

struct NamedType {
    const char* key;
    LONG type;
};
// The keys carry their dot because vyxcadf_reffVerifyFileIsCADFile compares them with the path
// from its last dot onward.
constexpr NamedType kOfficeExtensions[] = {
    {".DOC", kVyxCadfTypeDoc}, {".XML", kVyxCadfTypeXml}, {".XSD", kVyxCadfTypeXsd},
    {".XLS", kVyxCadfTypeXls}, {".PPT", kVyxCadfTypePpt},
};
// AC1013 and AC1014 map to one type, so code that sees just the type cannot tell them apart.
constexpr NamedType kAcadSignatures[] = {
    {"AC1004", kVyxCadfTypeAcad1004}, {"AC1006", kVyxCadfTypeAcad1006}, {"AC1009", kVyxCadfTypeAcad1009},
    {"AC1012", kVyxCadfTypeAcad1012}, {"AC1013", kVyxCadfTypeAcad1013}, {"AC1014", kVyxCadfTypeAcad1013},
    {"AC1015", kVyxCadfTypeAcad1015}, {"AC1018", kVyxCadfTypeAcad1018},
};
// The keys above all have this length; a longer one would not match, since the text compared with
// it is cut to six characters.
constexpr std::size_t kSignatureBytes = 6;

// Tells whether extractTree runs the extraction program on a type. The middle test is a range, so
// it depends on the numeric order of the constants: a new type valued between its two ends is
// extracted too.
bool extracted(LONG type)
{
    return type == kVyxCadfTypeDesign || (type >= kVyxCadfTypeAcad1004 && type <= kVyxCadfTypePpt)
        || type == kVyxCadfTypeXml || type == kVyxCadfTypeXsd;
}


// The folder part with its trailing separator ("" when there is none).
std::string_view folderPart(std::string_view path)
{
    // Both kinds of separator count, and the last one is kept so that a name can be appended
    // directly: "a/b\c.dgn" gives "a/b\", and "c.dgn" gives an empty view.
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// The entry's fields have a fixed size, and the bounded length keeps a field filled to its last
// byte from being read beyond its end.
std::string_view text(const char* field, std::size_t size) { return {field, strnlen(field, size)}; }


bool isFile(const std::string& path)
{
    plat::FileStatus status;
    return plat::fileStatus(path, &status) == 0 && !(status.attributes & plat::kAttributeDirectory);
}

std::unique_ptr<ExternalFileEntry> clearedEntry()
{
    auto entry = std::make_unique<ExternalFileEntry>();
    std::memset(static_cast<void*>(entry.get()), 0, sizeof *entry);
    return entry;
}


// Ends the links into the child tree and frees it.
void freeChildren(ExternalFileEntry* entry)
{
    // The links have to go while the listed entries still exist, so the list itself is freed last.
    std::size_t count = 0;
    ExternalFileEntry* listed = cadf::childrenOf(entry, &count);
    for (std::size_t i = 0; i < count; ++i)
        vyxcadf_extFileReleaseLinks(&listed[i]);
    vyxdmobj_ExternalFileListFree(&entry->children);
}

// One line of the report, without its line end; false at the end.
bool readLine(std::FILE* file, std::string* line)
{
    // An empty line returns true with empty text, the end of the file returns false, and a last
    // line without a line feed is still delivered. A carriage return stays in the text for the
    // caller to remove.
    line->clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (line->size() < kReportLineMax)
            line->push_back(static_cast<char>(c));
    }
    return any;
}

// The result is a view into the argument's characters and is valid as long as they are.
std::string_view trimmed(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The extractor program in the folder of the modules, matched ignoring case
// and with or without its Windows ending.
std::string extractorPath()
{
    const std::string folder = plat::moduleFolder() + "/";
    for (const char* name : {kExtractorProgram, kExtractorModuleName}) {
        std::vector<plat::FindData> found;
        if (plat::findFiles(folder + name, &found) == 0 && !found.empty())
            return folder + found.front().name;
    }
    // With neither name found the plain one is returned all the same, and the attempt to start it
    // reports the failure.
    return folder + kExtractorModuleName;
}

// A design file listed with its references, for the operations on it.
class ListedDesign {
public:
    // The unique_ptr deletes the entry alone, so its children are freed here first. entry_ is
    // still null when list refused the file name.
    ~ListedDesign()
    {
        if (entry_)
            freeChildren(entry_.get());
    }

    HRESULT list(const char* designFile)
    {
        if (!designFile || !*designFile || strnlen(designFile, kPathMax + 1) > kPathMax)
            return E_FAIL;
        // An object is meant for one call of list: assigning a new entry deletes the old one
        // without freeing its children.
        entry_ = clearedEntry();
        copyText(entry_->fullPath, sizeof entry_->fullPath, designFile);
        copyText(entry_->fileName, sizeof entry_->fileName, namePart(designFile));
        LONG type = kVyxCadfTypeNone;
        // The result is not needed, because the type stays kVyxCadfTypeNone when the check fails.
        vyxcadf_reffVerifyFileIsCADFile(&type, designFile);
        entry_->fileType = type;
        if (type != kVyxCadfTypeDesign) {
            CADF_ERROR(type == kVyxCadfTypeNone ? "File is not a CAD file."
                                                : "File is not a CAD file. Only MicroStation files are supported.");
            return VYXCADF_E_NOTCADFILE;
        }
        return vyxcadf_ustnExtractReferenceFileList(entry_.get(), entry_.get());
    }

    bool lists(const char* path) const
    {
        // File names are compared without their folders and ignoring case, so "x/plan.dgn" counts
        // as listed when "y/PLAN.DGN" is.
        const std::string_view name = namePart(path);
        std::size_t count = 0;
        const ExternalFileEntry* listed = cadf::childrenOf(entry_.get(), &count);
        for (std::size_t i = 0; i < count; ++i)
            if (plat::equalsIgnoringCase(text(listed[i].fileName, sizeof listed[i].fileName), name))
                return true;
        return false;
    }

    ExternalFileEntry* entry() { return entry_.get(); }

private:
    std::unique_ptr<ExternalFileEntry> entry_;
};

// Lists the design file, applies the duplicate rule and hands the filled entry to the operation.
// The entry belongs to the local ListedDesign and is freed on return, so an operation must not
// keep the pointer.
template <class Operation>
HRESULT onListedDesign(const char* designFile, const char* referenceFile, bool refuseListed, Operation operation)
{
    if (!referenceFile || !*referenceFile)
        return E_FAIL;
    ListedDesign design;
    if (HRESULT hr = design.list(designFile); hr != S_OK)
        return hr;
    // The attach calls ask for this refusal; detaching does not, since a listed file is what it
    // works on.
    if (refuseListed && design.lists(referenceFile)) {
        CADF_ERROR("The file is attached already");
        return E_FAIL;
    }
    return operation(design.entry());
}

HRESULT designFileOnly(const char* designFile)
{
    // A null name also ends as VYXCADF_E_NOTCADFILE, because the check then leaves the type
    // untouched.
    LONG type = kVyxCadfTypeNone;
    vyxcadf_reffVerifyFileIsCADFile(&type, designFile);
    if (type == kVyxCadfTypeDesign)
        return S_OK;
    CADF_ERROR("File is not a CAD file.");
    return VYXCADF_E_NOTCADFILE;
}

// Works depth first: determines the type of the entry, replaces its children, then descends into
// each of them. The root is passed down unchanged, because duplicates are looked up against the
// whole tree.
HRESULT extractTree(ExternalFileEntry* entry, ExternalFileEntry* root, LONG recursive, int depth)
{
    // A file that does not exist, or an entry whose repeat is 1, is left without expansion and is
    // not an error.
    if (depth > kMaxTreeDepth || !vyxutil_fileDoesFileExist(entry->fullPath) || entry->repeat == 1)
        return S_OK;
    LONG type = kVyxCadfTypeNone;
    vyxcadf_reffVerifyFileIsCADFile(&type, entry->fullPath);
    entry->fileType = type;
    // Reading a report adds to the list, so without this a second extraction of the same entry
    // would list its references twice.
    freeChildren(entry);
    HRESULT hr = S_OK;
    if (extracted(type))
        hr = vyxcadf_externalExtractReferenceFileList(entry, root);
    if (recursive) {
        std::size_t count = 0;
        // The descent adds to the children of listed[i] and not to this list, so the pointer and
        // the count hold for the whole loop.
        ExternalFileEntry* listed = cadf::childrenOf(entry, &count);
        for (std::size_t i = 0; i < count; ++i)
            hr = extractTree(&listed[i], root, recursive, depth + 1);
    }
    return hr;
}

} // namespace

// An unknown or null signature still returns S_OK with kVyxCadfTypeNone, so callers have to look
// at the type and not just at the result.
HRESULT vyxcadf_acadIsAcadFileType(LONG* fileType, const char* signature)
{
    return traced("vyxcadf_acadIsAcadFileType", [&]() -> HRESULT {
        if (!fileType)
            return E_FAIL;
        *fileType = kVyxCadfTypeNone;
        if (!signature)
            return S_OK;
        // The signature needs no terminator and may be longer: "ac1015xyz" is cut to "ac1015" and
        // matches, while "AC10" matches nothing.
        const std::string_view given(signature, strnlen(signature, kSignatureBytes));
        for (const NamedType& known : kAcadSignatures)
            if (plat::equalsIgnoringCase(given, known.key))
                *fileType = known.type;
        return S_OK;
    });
}

HRESULT vyxcadf_acadVerifyFile(const char* fileName, LONG* fileType, DWORD* fileSize)
{
    // Set before the first return, so a caller that passes fileType gets a defined value on every
    // failure.
    if (fileType)
        *fileType = kVyxCadfTypeNone;
    if (!fileName || !*fileName)
        return VYXCADF_E_NOARGUMENT;
    plat::File file;
    // Sharing for reading and writing lets the check succeed while another program has the drawing
    // open.
    if (file.open(fileName, plat::File::kRead, plat::File::kShareRead | plat::File::kShareWrite,
            plat::File::Disposition::kOpenExisting) != 0)
        return VYXCADF_E_OPEN;
    char signature[kSignatureBytes + 1] = {};
    std::size_t got = 0;
    // One read may deliver fewer bytes than asked for, so reading goes on until all six are there
    // or the file ends. The array's seventh byte stays zero as the terminator.
    while (got < kSignatureBytes) {
        std::size_t done = 0;
        if (file.read(signature + got, kSignatureBytes - got, &done) != 0)
            return -1;
        if (done == 0)
            break;
        got += done;
    }
    if (got < kSignatureBytes)
        return VYXCADF_E_SHORTSIGNATURE;
    LONG type = kVyxCadfTypeNone;
    vyxcadf_acadIsAcadFileType(&type, signature);
    if (fileType)
        *fileType = type;
    if (type == kVyxCadfTypeNone)
        return VYXCADF_E_NOTCADFILE;
    if (fileSize) {
        std::uint64_t size = 0;
        // The size is returned in 32 bits, so a file above 4294967295 bytes fails here, after its
        // type has already been handed out.
        if (file.size(&size) != 0 || size > 0xFFFFFFFFu)
            return E_FAIL;
        *fileSize = static_cast<DWORD>(size);
    }
    return S_OK;
}

// Office and XML types are taken from the extension alone, without opening the file. Other files
// are judged by their content, first as a design file and then by the AutoCAD signature, but they
// too need some extension.
HRESULT vyxcadf_reffVerifyFileIsCADFile(LONG* fileType, const char* fileName)
{
    return traced("vyxcadf_reffVerifyFileIsCADFile", [&]() -> HRESULT {
        if (!fileType || !fileName)
            return E_FAIL;
        *fileType = kVyxCadfTypeNone;
        const std::string_view path(fileName);
        const std::size_t dot = path.rfind('.');
        if (dot == std::string_view::npos) {
            CADF_ERROR("The file name has no extension");
            return E_FAIL;
        }
        for (const NamedType& office : kOfficeExtensions)
            if (plat::equalsIgnoringCase(path.substr(dot), office.key)) {
                *fileType = office.type;
                return S_OK;
            }
        int designType = cadf::kFileTypeNone;
        if (vyxcadf_ustnVerifyFile(fileName, &designType, nullptr) == S_OK) {
            *fileType = designType;
            return S_OK;
        }
        LONG acadType = kVyxCadfTypeNone;
        if (vyxcadf_acadVerifyFile(fileName, &acadType, nullptr) == S_OK) {
            *fileType = acadType;
            return S_OK;
        }
        return VYXCADF_E_NOTCADFILE;
    });
}

HRESULT vyxcadf_reffExtract(ExternalFileEntry* entry, LONG recursive)
{
    return traced("vyxcadf_reffExtract", [&]() -> HRESULT {
        if (!entry)
            return E_FAIL;
        return vyxcadf_reffExtractInternal(entry, entry, recursive);
    });
}

HRESULT vyxcadf_reffExtractInternal(ExternalFileEntry* entry, ExternalFileEntry* root, LONG recursive)
{
    if (!entry)
        return E_FAIL;
    return extractTree(entry, root ? root : entry, recursive, 0);
}

HRESULT vyxcadf_externalExtractReferenceFileList(ExternalFileEntry* entry, ExternalFileEntry* root)
{
    if (!entry)
        return E_FAIL;
    // The base name is a plain file name: the control and report files stay
    // in the temporary folder.
    std::string base(namePart(text(entry->fullPath, sizeof entry->fullPath)));
    // Just the last extension goes: "plan.v2.dgn" becomes "plan.v2", and the control file
    // "plan.v2.Ctl".
    if (const std::size_t dot = base.rfind('.'); dot != std::string::npos)
        base.resize(dot);
    if (!plat::isPlainFileName(base))
        return E_FAIL;
    const std::string folder = plat::tempFolder();
    const std::string control = folder + base + kControlExtension;
    const std::string report = folder + base + kReportExtension;
    vyxutil_fileCreatePathDirs(control.c_str());
    // A report left from an earlier run would be read as this one's if the program wrote nothing.
    plat::deleteFile(control);
    plat::deleteFile(report);
    HRESULT hr = vyxcadf_externalWriteControlFile(control.c_str(), report.c_str(), entry);
    if (hr == S_OK) {
        // The result is not examined: a program that was stopped may still have written part of
        // its report, and a missing report reads as no references.
        vyxcadf_externalExecuteExtraction(control.c_str(), entry);
        hr = vyxcadf_externalReadExtractionFile(report.c_str(), entry, root);
        if (FAILED(hr))
            CADF_ERROR("The extraction report could not be read");
    }
    plat::deleteFile(control);
    plat::deleteFile(report);
    return S_OK;
}

HRESULT vyxcadf_externalWriteControlFile(const char* controlPath, const char* reportPath, const ExternalFileEntry* entry)
{
    if (!controlPath || !reportPath || !entry)
        return E_FAIL;
    // The ReportFileSpec path has to be the one later given to vyxcadf_externalReadExtractionFile,
    // as nothing else connects the two steps.
    const std::vector<plat::ProfileWrite> writes = {
        {kControlSection, "ScanFileSpec", std::string(text(entry->fullPath, sizeof entry->fullPath))},
        {kControlSection, "ReportFileSpec", reportPath},
        {kControlSection, "WordMLSchemaMgmt", entry->manageWordMlSchemas ? "1" : "0"},
    };
    return plat::profileWriteStrings(writes, controlPath) == 0 ? S_OK : E_FAIL;
}

HRESULT vyxcadf_externalExecuteExtraction(const char* controlPath, const ExternalFileEntry*)
{
    return vyxcadf_externalRunExtractor(extractorPath().c_str(), controlPath, kExtractorWaitMs, kExtractorCloseMs);
}

HRESULT vyxcadf_externalRunExtractor(const char* program, const char* controlPath, DWORD timeoutMs, DWORD graceMs)
{
    if (!program || !controlPath)
        return E_FAIL;
    plat::Process extractor;
    // The control path travels as one argument: the quotes of a Windows
    // command line are what an argument vector already is.
    if (const DWORD error = extractor.start({program, controlPath}); error != 0) {
        CADF_ERROR("The link extraction program could not be started");
        // The platform's error number is passed on as it is. Compare the result with S_OK, because
        // a small positive number does not count as FAILED.
        return static_cast<HRESULT>(error);
    }
    // Ending within the limit is success here; the exit code is not looked at.
    if (extractor.wait(timeoutMs))
        return S_OK;
    CADF_ERROR("The link extraction program did not end in time");
    // Asked to close first, so that it can still write what it found; ended
    // when it does not within the grace period.
    if (extractor.askToEnd() == 0 && extractor.wait(graceMs))
        return E_FAIL;
    extractor.terminate(1);
    // The caller goes on to read and delete the report, so the terminated program is given time to
    // be gone first.
    extractor.wait(kExtractorWaitMs);
    return E_FAIL;
}

HRESULT vyxcadf_externalReadExtractionFile(const char* reportPath, ExternalFileEntry* entry, ExternalFileEntry* root)
{
    if (!reportPath || !entry)
        return E_FAIL;
    // No report means no references, not a failure.
    if (!isFile(reportPath))
        return S_OK;
    std::FILE* file = plat::openFileStream(reportPath, "rb");
    if (!file)
        return E_FAIL;
    const std::string_view scanned = text(entry->fullPath, sizeof entry->fullPath);
    const std::string scannedName(namePart(scanned));
    const std::string scannedFolder(folderPart(scanned));
    HRESULT hr = S_OK;
    std::string raw, pending;
    bool havePending = false;
    // Each pass takes one line, either the one read ahead behind a schema file or the next from
    // the report.
    for (;;) {
        if (havePending) {
            raw = pending;
            havePending = false;
        } else if (!readLine(file, &raw)) {
            break;
        }
        const std::string_view line = trimmed(raw);
        // Blank lines, section headings and lines without a dot do not name a file; overlong ones
        // are skipped rather than cut to a wrong path.
        if (line.empty() || line.front() == '[' || line.find('.') == std::string_view::npos || line.size() > kPathMax)
            continue;
        auto child = clearedEntry();
        copyText(child->fullPath, sizeof child->fullPath, line);
        const std::string_view name = namePart(line);
        copyText(child->fileName, sizeof child->fileName, name);
        // The report may name the scanned file itself, which must not become its own child.
        if (plat::equalsIgnoringCase(name, scannedName))
            continue;
        // A file of that name beside the scanned one wins over the reported folder: for "p/a.dgn"
        // and the line "q/b.dgn", an existing "p/b.dgn" is taken and its folder stored in
        // directory.
        const std::string beside = scannedFolder + std::string(name);
        if (beside.size() <= kPathMax && isFile(beside)) {
            copyText(child->fullPath, sizeof child->fullPath, beside);
            copyText(child->directory, sizeof child->directory, scannedFolder);
        }
        // The line after a schema file may carry its URI: "WORDMLURI_abc" gives the logical name
        // "WORDMLURI" and the URI "abc".
        if (plat::endsWithIgnoringCase(name, ".XSD")) {
            std::string next;
            if (readLine(file, &next)) {
                if (std::string_view(next).starts_with(kSchemaLinePrefix)) {
                    const std::size_t underscore = next.find('_');
                    copyText(child->logicalName, sizeof child->logicalName, std::string_view(next).substr(0, underscore));
                    std::string uri = next.substr(underscore + 1);
                    // This line did not go through trimmed, so its carriage return is removed by
                    // hand.
                    if (!uri.empty() && uri.back() == '\r')
                        uri.pop_back();
                    copyText(child->schemaUri, sizeof child->schemaUri, uri);
                } else {
                    // Not a schema line, so it is an ordinary report line and must get its own
                    // pass.
                    pending = next;
                    havePending = true;
                }
            }
        }
        // A bare name, or a path that leads to no file, becomes the place beside the scanned file
        // even when nothing is there. directory then stays empty.
        if (folderPart(line).empty() || !isFile(child->fullPath))
            copyText(child->fullPath, sizeof child->fullPath, beside);
        // Runs once fullPath is final, since the comparison is made with that path.
        vyxcadf_extFileCheckDuplicate(child.get(), child->fullPath, root);
        if (HRESULT added = vyxdmobj_ExternalFileListAddObject(&entry->children, child.get()); FAILED(added)) {
            hr = added;
            // Children added so far stay in the list; the stream is still closed and the report
            // deleted below.
            break;
        }
    }
    std::fclose(file);
    plat::deleteFile(reportPath);
    return hr;
}

HRESULT vyxcadf_reffAttach(const char* designFile, const char* referenceFile)
{
    return traced("vyxcadf_reffAttach", [&] {
        return onListedDesign(designFile, referenceFile, true,
                              [&](ExternalFileEntry* master) { return vyxcadf_ustnRefFileAttach(master, referenceFile); });
    });
}

HRESULT vyxcadf_reffAttachById(const char* designFile, const char* referenceFile, DWORD key)
{
    return traced("vyxcadf_reffAttachById", [&] {
        return onListedDesign(designFile, referenceFile, true, [&](ExternalFileEntry* master) {
            return vyxcadf_ustnRefFileAttachById(master, referenceFile, key);
        });
    });
}

HRESULT vyxcadf_reffRasterAttach(const char* designFile, const char* rasterFile)
{
    return traced("vyxcadf_reffRasterAttach", [&] {
        return onListedDesign(designFile, rasterFile, true, [&](ExternalFileEntry* master) {
            return vyxcadf_ustnRasterRefFileAttach(master, rasterFile, nullptr);
        });
    });
}

HRESULT vyxcadf_reffDetach(const char* designFile, const char* referenceFile)
{
    return traced("vyxcadf_reffDetach", [&] {
        return onListedDesign(designFile, referenceFile, false,
                              [&](ExternalFileEntry* master) { return vyxcadf_ustnRefFileDetach(master, referenceFile); });
    });
}

// The type is checked first, so a file of another kind returns with the caller's buffer untouched.
// Setting and deleting follow the same pattern.
HRESULT vyxcadf_reffSmartTextGet(char* out, DWORD capacity, DWORD key, const char* designFile)
{
    return traced("vyxcadf_reffSmartTextGet", [&] {
        const HRESULT hr = designFileOnly(designFile);
        return hr == S_OK ? vyxcadf_ustnSmartTextGet(out, capacity, key, designFile) : hr;
    });
}

HRESULT vyxcadf_reffSmartTextSet(const char* newText, DWORD key, const char* designFile)
{
    return traced("vyxcadf_reffSmartTextSet", [&] {
        const HRESULT hr = designFileOnly(designFile);
        return hr == S_OK ? vyxcadf_ustnSmartTextSet(newText, key, designFile) : hr;
    });
}

HRESULT vyxcadf_reffSmartTextDelete(DWORD key, const char* designFile)
{
    return traced("vyxcadf_reffSmartTextDelete", [&] {
        const HRESULT hr = designFileOnly(designFile);
        return hr == S_OK ? vyxcadf_ustnSmartTextDelete(key, designFile) : hr;
    });
}
