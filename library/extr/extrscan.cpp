// library/extr/extrscan.cpp — the scan of one document: design files through
// the design-file reader of QanCadF, Word XML documents and XML schemas
// through the program's own XML reader, every other file through the outside
// CAD text-extraction library.

#include "library/extr/extr.h"

#include "core/util/vyxlist.h"
#include "library/cache/vyxcache.h"
#include "library/cadf/extfile.h"
#include "library/cadf/vyxcadf.h"
#include "library/cadf/vyxreff.h"
#include "platform/asciitext.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/tracelog.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace extr {
namespace {

QanTraceLog& traceLog()
{
    static QanTraceLog log("QanExtr");
    return log;
}

constexpr const char* kSkippedExtensions[] = {".mpt", ".mpp"};
constexpr int kReadableDesignFormat = 1;

// The classification and the reference listing of QanCadF, and the outside
// text-extraction library, are bound by name: a module that lacks one leaves
// that way of finding references unused.
using ExtractReferenceFileList = decltype(&vyxcadf_ustnExtractReferenceFileList);
// The outside library's entry is no export of the suite: its type is the
// library's documented one.
using CadExtract = HRESULT (*)(const char* document, const char* extractionFile);

template <class Function>
Function boundFunction(const char* module, plat::ExportName<Function> function)
{
    const plat::ModuleHandle handle = plat::loadModule(module);
    const Function bound = handle ? plat::moduleFunction(handle, function) : nullptr;
    if (!bound)
        plat::tracef(traceLog(), plat::kTraceError, "%s is not offered by %s", function.name, module);
    return bound;
}

LONG classify(const std::string& path)
{
    static const auto verify = boundFunction("QanCadF", QAN_EXPORT_NAME(vyxcadf_reffVerifyFileIsCADFile));
    LONG fileType = 0;
    if (verify)
        verify(&fileType, path.c_str());
    return fileType;
}

// The desktop preference that turns design-file references off.
bool designFileReferencesWanted()
{
    char value[261] = {};
    vyxcache_clientGetDesktopIniValue(value, sizeof value, "Preferences", "MicroStationJRasterRefSupport");
    const std::string_view text(value);
    return !plat::equalsIgnoringCase(text.substr(0, 2), "no") && !plat::equalsIgnoringCase(text.substr(0, 1), "0");
}

void copyField(char* field, std::size_t size, const std::string& text)
{
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

ExtractReferenceFileList designFileReader()
{
    static const auto extract =
        boundFunction("QanCadF", QAN_EXPORT_NAME(vyxcadf_ustnExtractReferenceFileList));
    return extract;
}

// The references that the design-file reader lists, one report line each.
HRESULT scanDesignFile(const Control& control, ExtractReferenceFileList extract)
{
    auto entry = std::make_unique<ExternalFileEntry>();
    copyField(entry->fileName, sizeof entry->fileName, std::string(nameOf(control.scanFile)));
    copyField(entry->directory, sizeof entry->directory, folderOf(control.scanFile));
    copyField(entry->fullPath, sizeof entry->fullPath, control.scanFile);
    entry->firstOccurrence = 1;
    const HRESULT result = extract(entry.get(), entry.get());

    // The list is read no further than its block holds, whatever its count says.
    auto* children = static_cast<ExternalFileEntry*>(entry->children.pArray.get());
    const std::size_t held = children ? vyxutil_utlMemSize(children) / sizeof(ExternalFileEntry) : 0;
    const std::size_t count = std::min<std::size_t>(entry->children.dwNumInList, held);
    std::vector<Reference> references;
    for (std::size_t i = 0; i < count; ++i) {
        Reference& reference = references.emplace_back();
        reference.fullPath.assign(children[i].fullPath, strnlen(children[i].fullPath, sizeof children[i].fullPath));
        children[i].firstEntry.release();
    }
    const HRESULT written = appendReport(control.reportFile.c_str(), references);
    vyxutil_utlVyxListFree(&entry->children, nullptr, sizeof(ExternalFileEntry));
    return FAILED(result) ? result : written;
}

// Extraction into a temporary file, read back into the reference list.
HRESULT extractGeneric(const Control& control, LONG fileType)
{
    std::string extractionFile;
    if (plat::createTempFile(plat::tempFolder(), "vyx", &extractionFile) != 0)
        return S_OK;
    if (fileType == kFileTypeWordXml || fileType == kFileTypeXml) {
        scanXml(control.scanFile, fileType == kFileTypeWordXml, control.wordMlSchemaMgmt, extractionFile);
    } else {
        static const auto extract = boundFunction("vyxcadex", plat::ExportName<CadExtract>{"vyxCadExtract"});
        if (extract)
            extract(control.scanFile.c_str(), extractionFile.c_str());
    }
    if (plat::fileAttributes(extractionFile) == plat::kInvalidAttributes)
        return S_OK;
    ReferenceList references(folderOf(control.scanFile));
    references.mergeExtractionFile(extractionFile.c_str());
    const HRESULT result = appendReport(control.reportFile.c_str(), references.entries());
    plat::deleteFile(extractionFile);
    return result;
}

} // namespace

HRESULT scan(const Control& control)
{
    for (const char* extension : kSkippedExtensions)
        if (plat::endsWithIgnoringCase(control.scanFile, extension))
            return S_OK;
    return scanFileOfType(control, classify(control.scanFile));
}

HRESULT scanFileOfType(const Control& control, LONG fileType)
{
    if (fileType == kFileTypeDesignFile) {
        int format = 0;
        const ExtractReferenceFileList reader = designFileReader();
        if (reader && SUCCEEDED(vyxcadf_ustnGetFileFormat(&format, control.scanFile.c_str())) &&
            format == kReadableDesignFormat && designFileReferencesWanted())
            return scanDesignFile(control, reader);
        return extractGeneric(control, fileType);
    }
    if (fileType == kFileTypeSkipped)
        return S_OK;
    return extractGeneric(control, fileType);
}

} // namespace extr
