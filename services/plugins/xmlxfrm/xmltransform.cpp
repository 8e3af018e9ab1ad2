// services/plugins/xmlxfrm/xmltransform.cpp — QanXMLXfrm: an XSL style sheet
// applied to XML made from library documents (a document copied out, an
// export through XML export settings, or a file), the result copied to its
// destination.
//
// The transform runs in a process of its own: the XML parser's XSLT
// processor (the program qanxslt beside this module), which may read only
// the folders of the call's inputs, writes nothing but its output, reaches
// no network and is stopped when it takes more time or memory than the
// settings allow; or the outside engine named by the language resources,
// started with an argument vector. A call's working folder goes once its
// output has been copied.
//
// Settings (environment): QAN_XSLT_TIMEOUT_SECONDS (default 150),
// QAN_XSLT_MEMORY_MB (address space of the processor, default 1024).

#include "library/plugin/vyxxmlplugin.h"
#include "services/plugins/xmlcommon/xmlcommon.h"

#include "core/util/filedir.h"
#include "core/util/filepath.h"
#include "core/util/safestring.h"
#include "platform/export.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/tracelog.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace xmlplg;

namespace {

// Turns a source document and a style sheet into file paths, hands both to one of two child
// programs, and delivers the resulting file. The exported entry point wraps the caller's callback
// in a Status and makes one Transform for the call. Its run() makes a working folder, fetches the
// source and then the sheet, lets transform() choose the program, and ends in a switch on the
// destination kind. Results travel as HRESULTs, while progress and error messages go through the
// shared Status. The folder path and the flag for its removal are members, so the destructor does
// the clean-up after run() has returned.
QanTraceLog& trace()
{
    // Built on the first call and then shared by the callers in this module; C++ guarantees that
    // concurrent first calls construct it once.
    static QanTraceLog log("QanXMLXfrm");
    return log;
}

// Message numbers for status_.report(), which takes the values for a message as a list of strings
// beside the number.
constexpr UINT kFolderMade = 15830;
constexpr UINT kReadingSettings = 15831;
constexpr UINT kCopiedOut = 15832;
constexpr UINT kMakingSource = 15833;
constexpr UINT kGettingStyleSheet = 15834;
constexpr UINT kTransforming = 15835;
constexpr UINT kCopyingOutput = 15836;
constexpr UINT kWithParser = 15837;
constexpr UINT kWithEngine = 15838;
constexpr UINT kEngineCommand = 15839;
constexpr UINT kXmlError = 15840;
constexpr UINT kSourceUnparsable = 15841;
constexpr UINT kStyleSheetUnparsable = 15842;
constexpr UINT kTransformFailed = 15843;
constexpr UINT kTooLong = 15844;
constexpr UINT kNoFolder = 15845;
constexpr UINT kCopyFailed = 15847;
// Not a status message: runEngine() looks up this resource text to get the file name of the
// outside program.
constexpr UINT kEngineProgramText = 18012;

// Destination kinds that run() handles beside kVyxXmlDestinationFile; with either of them nothing
// is copied.
constexpr int kDestinationNone = 2;
constexpr int kDestinationKept = 3;
constexpr DWORD kDefaultTimeoutSeconds = 150;
constexpr DWORD kDefaultMemoryMegabytes = 1024;
constexpr const char* kProcessor = "qanxslt";

// Reads a positive whole number from the environment. An unset variable and an empty one both give
// the fallback.
DWORD setting(const char* name, DWORD fallback)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // The whole text must be a number: "90" gives 90, but "90s" leaves end at the "s" and gives
    // the fallback, as do "0" and values from 0x7FFFFFFF up.
    return (end && *end == '\0' && value > 0 && value < 0x7FFFFFFF) ? static_cast<DWORD>(value) : fallback;
}

// Finds the folder of this module through the address of one of its own functions, so the result
// does not depend on the current directory or on where the host program lies.
std::string ownFolder()
{
    return fs::path(plat::moduleFileName(plat::moduleOfAddress(reinterpret_cast<const void*>(&trace))))
        .parent_path()
        .string();
}

// A new file name of eight hexadecimal digits with the extension.
std::string uniqueFile(const std::string& folder, const char* extension)
{
    // One generator for each thread, so that concurrent calls need no lock around it.
    static thread_local std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[16];
        std::snprintf(name, sizeof name, "%08X", static_cast<unsigned>(random()));
        const std::string path = joinPath(folder, std::string(name) + extension);
        std::error_code error;
        if (!fs::exists(path, error)) {
            // Creating the empty file reserves the name: a later call that draws the same digits
            // sees it and draws again. Callers therefore get a path to an existing, empty file, or
            // an empty string after 100 names already in use.
            std::ofstream(path, std::ios::binary);   // taken
            return path;
        }
    }
    return {};
}

// Serves a single call: run() sets folder_ anew, so a second run on the same object would lose
// track of the first folder.
class Transform {
public:
    Transform(ClientLib* lib, const Status& status) : lib_(lib), status_(status) {}
    ~Transform()
    {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        if (removeFolder_ && !folder_.empty())
            fs::remove_all(folder_, ignored);
    }
    HRESULT run(int sourceKind, const DocId* source, const char* sourceName, int xslKind, const void* xsl,
                int destKind, const char* dest, int engine);

private:
    HRESULT copyOut(const DocId& id, const std::string& folder, std::string& path);
    HRESULT exportDoc(const DocId& root, const std::string& settings, const std::string& folder, std::string& path);
    HRESULT transform(int engine, const std::string& source, const std::string& sheet, std::string& output);
    HRESULT runProcessor(const std::string& source, const std::string& sheet, const std::string& output);
    HRESULT runEngine(const std::string& source, const std::string& sheet, const std::string& output);
    HRESULT await(plat::Process& process);

    ClientLib* lib_;
    // Held by reference, so the Status must outlive this object; the entry point declares it
    // first.
    const Status& status_;
    std::string folder_;
    // Starts as false, so the folder stays unless run() reaches a branch that sets it.
    bool removeFolder_ = false;
};

HRESULT Transform::copyOut(const DocId& id, const std::string& folder, std::string& path)
{
    const std::string text = docIdText(id, ':');
    const HRESULT hr = copyContent(path, lib_, id, folder);
    // A success that yields no path counts as a failure too, so S_OK from here means that path is
    // filled.
    if (hr != S_OK || path.empty()) {
        status_.report(kCopyFailed, {text, folder});
        return hr != S_OK ? hr : E_FAIL;
    }
    status_.report(kCopiedOut, {text, path});
    return S_OK;
}

// Runs the export entry of another plugin, loaded for this call only. The path is chosen here and
// the entry receives it in two parts, file name and folder.
HRESULT Transform::exportDoc(const DocId& root, const std::string& settings, const std::string& folder,
                             std::string& path)
{
    path = uniqueFile(folder, ".xml");
    if (path.empty())
        return E_FAIL;
    const plat::ModuleHandle module =
        vyxutil_fileLoadDLL("QanXMLOt.dll", plat::moduleOfAddress(reinterpret_cast<const void*>(&trace)));
    const auto entry = module ? plat::moduleFunction<VyxXmlExportEntry>(module, "vyxxml_xmlExport") : nullptr;
    HRESULT hr = E_FAIL;
    if (entry) {
        Record cfg(libraryType(lib_), vyxDmObjTypeXMLExportCfg);
        status_.report(kReadingSettings, {settings});
        // The record is not passed on. Reading it is a gate: if the settings cannot be read, hr
        // keeps its E_FAIL and the export does not start.
        if (readCached(cfg, lib_, vyxDmObjTypeXMLExportCfg, settings) != S_OK) {
            status_.report(kReadingSettings, {settings});
        } else {
            hr = entry(lib_, status_.context(), status_.callback(), &root, fs::path(path).filename().c_str(),
                       folder.c_str(), settings.c_str());
        }
    }
    if (module)
        plat::unloadModule(module);
    if (hr != S_OK) {
        std::error_code ignored;
        // Takes away the file that uniqueFile() created to hold the name, along with anything the
        // export had written to it.
        fs::remove(path, ignored);
        plat::traceError(trace(), __FILE__, __LINE__, "The export of the source failed");
    }
    return hr;
}

// Waits for a child up to the time limit. A child that overruns is ended and given up to five more
// seconds to go; only exit code 0 counts as success.
HRESULT Transform::await(plat::Process& process)
{
    const DWORD seconds = setting("QAN_XSLT_TIMEOUT_SECONDS", kDefaultTimeoutSeconds);
    if (!process.wait(seconds * 1000)) {
        process.terminate(1);
        process.wait(5000);
        status_.report(kTooLong);
        return E_FAIL;
    }
    return process.exitCode() == 0 ? S_OK : E_FAIL;
}

HRESULT Transform::runProcessor(const std::string& source, const std::string& sheet, const std::string& output)
{
    status_.report(kWithParser);
    const std::string errors = output + ".errors";
    // The arguments carry no option names, so their order is the contract with the processor:
    // source, sheet, output, error file, seconds, megabytes, then the folders.
    std::vector<std::string> args{joinPath(ownFolder(), kProcessor),
                                  source,
                                  sheet,
                                  output,
                                  errors,
                                  std::to_string(setting("QAN_XSLT_TIMEOUT_SECONDS", kDefaultTimeoutSeconds)),
                                  std::to_string(setting("QAN_XSLT_MEMORY_MB", kDefaultMemoryMegabytes)),
                                  folder_};
    for (const std::string& input : {source, sheet}) {
        const std::string parent = fs::path(input).parent_path().string();
        // A bare name such as "a.xml", or the empty path of a call without a source, has no parent
        // folder and adds nothing to the list.
        if (!parent.empty())
            args.push_back(parent);
    }
    plat::Process process;
    if (process.start(args) != 0) {
        status_.report(kXmlError, {"the XSLT processor cannot be started"});
        return E_FAIL;
    }
    const HRESULT hr = await(process);
    if (hr == S_OK)
        return S_OK;
    // The error file holds one record split by tabs: kind, line, position, reason. For example
    // "source", "12", "5", "bad tag" is reported as kSourceUnparsable with the last three. If the
    // file does not exist, all four strings stay empty.
    std::ifstream in(errors, std::ios::binary);
    std::string what, line, position, reason;
    std::getline(in, what, '\t');
    std::getline(in, line, '\t');
    std::getline(in, position, '\t');
    std::getline(in, reason);
    if (what == "source")
        status_.report(kSourceUnparsable, {line, position, reason});
    else if (what == "stylesheet")
        status_.report(kStyleSheetUnparsable, {line, position, reason});
    else if (!what.empty())
        status_.report(kTransformFailed, {reason});
    else if (process.exitCode() != 0 && process.exitCode() != 1)
        status_.report(kTransformFailed, {"the XSLT processor ended with " + std::to_string(process.exitCode())});
    std::error_code ignored;
    // Leaves no partial result, nor the empty reserved file, in a folder that may be kept.
    fs::remove(output, ignored);
    return E_FAIL;
}

HRESULT Transform::runEngine(const std::string& source, const std::string& sheet, const std::string& output)
{
    status_.report(kWithEngine);
    const std::string name = resourceText(kEngineProgramText);
    // The resource must give a plain file name. A separator in it could lead out of this module's
    // folder, where the program is looked for.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos)
        return E_FAIL;
    const std::string program = joinPath(ownFolder(), name);
    // This quoted line is only for the status message. The process gets its arguments as separate
    // strings, so spaces in a path need no quoting there.
    status_.report(kEngineCommand,
                   {program + " -xml \"" + source + "\" -xsl \"" + sheet + "\" -out \"" + output + "\""});
    std::error_code ignored;
    // transform() has just created this file empty. Left in place, it would pass the check below
    // even if the engine wrote nothing.
    fs::remove(output, ignored);   // the engine's own output, or none
    plat::Process process;
    if (process.start({program, "-xml", source, "-xsl", sheet, "-out", output}) != 0)
        return E_FAIL;
    const HRESULT hr = await(process);
    return hr == S_OK && fs::is_regular_file(output, ignored) ? S_OK : E_FAIL;
}

// Reserves the output name before choosing the program. On failure output may still hold a path,
// so callers must look at the result and not at the string.
HRESULT Transform::transform(int engine, const std::string& source, const std::string& sheet, std::string& output)
{
    output = uniqueFile(folder_, ".xml");
    if (output.empty())
        return E_FAIL;
    switch (engine) {
    case kVyxXmlEngineParser: return runProcessor(source, sheet, output);
    case kVyxXmlEngineProgram: return runEngine(source, sheet, output);
    default: return E_FAIL;
    }
}

HRESULT Transform::run(int sourceKind, const DocId* source, const char* sourceName, int xslKind, const void* xsl,
                       int destKind, const char* dest, int engine)
{
    char made[kPathChars + 1] = {};
    if (vyxutil_fileCreateUniqueTempDir(made, sizeof made, plat::tempFolder().c_str()) != S_OK) {
        status_.report(kNoFolder);
        return E_FAIL;
    }
    folder_ = made;
    status_.report(kFolderMade, {joinPath(folder_, "")});
    status_.report(kMakingSource);

    const std::string destination = dest ? fieldText(dest, kPathChars) : std::string();
    std::string sourcePath;
    HRESULT hr = S_OK;
    switch (sourceKind) {
    case kVyxXmlSourceDocument: hr = source ? copyOut(*source, folder_, sourcePath) : E_FAIL; break;
    case kVyxXmlSourceNone: break;
    case kVyxXmlSourceExport: {
        // The export is written beside the destination and not in the working folder, so the
        // destructor's removal does not reach it.
        const std::string folder = fs::path(destination).parent_path().string();
        hr = source && sourceName ? exportDoc(*source, fieldText(sourceName, kNameSize - 1), folder, sourcePath)
                                  : E_FAIL;
        break;
    }
    // A source file is used where it lies and is not copied; a null name or one longer than
    // kPathChars fails.
    case kVyxXmlSourceFile:
        if (!sourceName || std::strlen(sourceName) > kPathChars)
            hr = E_FAIL;
        else
            sourcePath = sourceName;
        break;
    default: hr = E_FAIL; break;
    }
    if (hr != S_OK) {
        removeFolder_ = true;
        return hr;
    }

    status_.report(kGettingStyleSheet);
    std::string sheet;
    if (xslKind == kVyxXmlStyleSheetDocument && xsl)
        copyOut(*static_cast<const DocId*>(xsl), folder_, sheet);
    else if (xslKind == kVyxXmlStyleSheetFile && xsl)
        sheet = fieldText(static_cast<const char*>(xsl), kPathChars);
    status_.report(kTransforming, {sourcePath, sheet});

    std::string output;
    // Kept apart from hr, since the switch below decides how the transform's result becomes the
    // result of the call.
    const HRESULT transformed = transform(engine, sourcePath, sheet, output);
    switch (destKind) {
    case kVyxXmlDestinationFile: {
        status_.report(kCopyingOutput, {output, destination});
        std::error_code error;
        if (transformed != S_OK || output.empty() || !fs::is_regular_file(output, error))
            hr = E_FAIL;
        else {
            // An existing destination is overwritten. Errors come back in the error code and not
            // as an exception, so the folder is still marked for removal below.
            fs::copy_file(output, destination, fs::copy_options::overwrite_existing, error);
            hr = error ? E_FAIL : S_OK;
        }
        removeFolder_ = true;
        break;
    }
    case kDestinationNone:
    case kDestinationKept:
        hr = transformed;   // a failed transform is no success
        removeFolder_ = true;
        break;
    default: hr = transformed; break;   // the output stays in the working folder
    }
    if (hr != S_OK)
        plat::traceError(trace(), __FILE__, __LINE__, "Failed after the switch (vyxXMLDestType) statement.");
    return hr;
}

} // namespace

QAN_EXPORT_C HRESULT vyxxml_xmlTransform(ClientLib* lib, plat::HWND context, VyxXmlStatusCallback status,
                                         int sourceKind, const DocId* source, const char* sourceName, int xslKind,
                                         const void* xsl, int destKind, const char* dest, int engine)
{
    plat::TraceScope scope(trace(), "vyxxml_xmlTransform");
    const Status report(context, status);
    // Nothing may be thrown across the C interface, so exceptions end here as E_FAIL with a status
    // message. The Status is declared outside the try block so that the handlers can still use it.
    try {
        if (!lib && (sourceKind == kVyxXmlSourceDocument || sourceKind == kVyxXmlSourceExport))
            return E_FAIL;
        Transform run(lib, report);
        return run.run(sourceKind, source, sourceName, xslKind, xsl, destKind, dest, engine);
    } catch (const std::exception& e) {
        report.report(kXmlError, {e.what()});
        plat::tracef(trace(), plat::kTraceError, "ERROR: COM Error: %s", e.what());
        return E_FAIL;
    } catch (...) {
        report.report(kXmlError, {""});
        plat::tracef(trace(), plat::kTraceError, "ERROR: COM Error: %s", "");
        return E_FAIL;
    }
}
